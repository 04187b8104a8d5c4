// The multi-column grid: a data-aware control that shows one record per row, a row spanning
// several lines of cells. Its columns are components of their own that name their layout, line
// and order; the grid keeps them in typed lists, paints every visible row into a bitmap of its
// own (the active rows) and selects records by bookmarks kept in the data set's order.
//
// Choices of this build where the behaviour is left open or the platform differs:
// - Row bitmaps and the header bitmap are image surfaces; the work device context is a device
//   context over the chosen surface with the active rows' canvas bound to it.
// - Text overhang does not exist here: it counts as 0. Input methods and keyboard layouts do not
//   exist either: the grid keeps them as values (see the focus unit).
// - The bookmark list's one-entry search cache compares bookmarks by value; while the list is
//   unchanged the answers are those of an identity test.
// - Writing EditMode with its present value does nothing.
// - The grid frees, when it is freed, the attached columns that have no owner or that it owns
//   itself; a column owned by a form is only let go (the form frees it).
// - Invalidating one row invalidates the whole control: the window kernel repaints controls
//   as a whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/iProfiler.h"
#include "bo/iBusinessObjects.h"
#include "bo/iKxCore.h"
#include "bo/uDataCol.h"
#include "controls/iCmplKestrel.h"
#include "controls/iControls.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uDataSetLinks.h"
#include "controls/uHelperTComponent.h"
#include "core/KxCollections.h"
#include "core/uKxError.h"
#include "grids/KVclInplaceEdit.h"
#include "platform/db/DB.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/ImgList.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DisplayBackend.h"

namespace kx {

class TKxMultiGrid;
class TKxMultiGridCustomColumn;
class TKxActiveRows;
class TKxInfoGridPanel;
class TPopupMenu;
class TKxGridLink;
class TKxMultiGridColors;
class TKxAutoConfirmationMaster;
class TKxDataDataSet;
class TKxDataItem;
class TList;
class TKxInplaceEdit;

// Framework messages: switch to read-only (the flag in WParam), sent to every control of a
// container after it was docked anew, and the request to make the window anew.
inline constexpr std::uint32_t KxMsgSetReadOnly = 11022;
inline constexpr std::uint32_t KxMsgRedocked = 11023;
inline constexpr std::uint32_t KxMsgRecreateWindow = 17423;

inline constexpr std::int32_t KxErrGridIsNotMultiGrid = 5400;
inline constexpr StringView SKxGridIsNotMultiGrid = u"Grid is not TKxMultiGrid";
inline constexpr std::int32_t KxErrDatasetClosed = 5401;
inline constexpr StringView SKxDatasetClosed = u"Dataset is closed";
inline constexpr std::int32_t KxErrWrongParameter = 6;
inline constexpr StringView SKxWrongParameter = u"Nesprávna hodnota parametra";
inline constexpr StringView SKxMultiGridNilColumn = u"Column must not be nil!";
inline constexpr StringView SKxListIndexOutOfBounds = u"List index out of bounds (%d)";
inline constexpr StringView SKxValueNotAllowed = u"Táto hodnota nie je povolená: %s";
inline constexpr StringView SKxNotValidDate = u"Hodnota \"%s\" nie je platný dátum";
inline constexpr StringView SKxMultiGridError = u"Chyba";
inline constexpr StringView SKxMultiGridVisibleLineHint = u"Prepne zobrazenie riadku (%s)";
inline constexpr StringView SKxMultiGridLineMenuHint = u"Otvorí ponuku (%s)";
inline constexpr StringView SKxVisibleLinePart = u"%d. časť riadku";
inline constexpr StringView SKxVisibleLineWhole = u"Celý riadok";

class EMultiGrid : public Exception {
 public:
  using Exception::Exception;
};
class EMultiGridNilColumn : public EMultiGrid {
 public:
  using EMultiGrid::EMultiGrid;
};

// Scoped: the grid foundations use the same names for their own options.
enum class TKxMultiGridOption : std::uint8_t {
  goHeaders,
  goGap,
  goFixRowLines,
  goFixColLines,
  goRowLines,
  goColLines,
  goAllowDelete,
  goAllowInsert,
  goAllowAppend,
  goAllowEdit,
  goAlwaysShowEditor,
  goAlwaysShowSelection,
  goCancelOnExit,
  goMultiSelect,
  goRepaintAllLines,
  goClearHighlightRowOnLostFocus
};
// The option set, one bit per option.
using TKxMultiGridOptions = std::uint16_t;
constexpr TKxMultiGridOptions MgOption(TKxMultiGridOption AOption) {
  return static_cast<TKxMultiGridOptions>(1u << static_cast<unsigned>(AOption));
}
inline constexpr TKxMultiGridOptions KxMultiGridDefaultOptions = 0x03FF;

// Scoped: the grid foundations use the same names for their own states.
enum class TKxGridState : std::uint8_t { gsNormal, gsColSizing };

enum TKxGridColumtKind : std::uint8_t { ckText, ckLookup, ckCombo, ckUser };
// Scoped: the grid foundations use the same names for their column buttons.
enum class TKxColumnButtonStyle : std::uint8_t { cbsAuto, cbsEllipsis, cbsNone };

using TKxColumnTextEvent = std::function<void(TKxMultiGridCustomColumn* Sender, String& AText)>;
using TKxColumnEvent = std::function<void(TKxMultiGridCustomColumn* Sender)>;
using TKxIsValidCharEvent = std::function<bool(TKxMultiGridCustomColumn* Sender, char16_t InputChar)>;
using TKxOnCompletionEvent = std::function<void(TKxMultiGridCustomColumn* Sender, String& AText)>;
using TKxOnAllowUserActionEvent = std::function<void(TKxMultiGridCustomColumn* Sender, bool& AAllow)>;
using TKxGetLayoutIndexEvent = std::function<void(TObject* Sender, int& Layout)>;
using TKxSelectFirstColumnEvent = std::function<void(TObject* Sender, TKxMultiGridCustomColumn*& Column)>;
using TKxOnGetColumnReadOnlyEvent = std::function<void(TKxMultiGridCustomColumn* Sender, bool& AReadOnly)>;
using TKxOnCellChangeEvent = std::function<void(TKxMultiGridCustomColumn* AOldcolumn, TKxMultiGridCustomColumn* ANewColumn)>;
using TKxGetCellFontPropsEvent = std::function<void(TObject* Sender, TKxMultiGridCustomColumn*& AActColumn, TFont*& AFont)>;
using TKxGetCellAlignmentEvent =
    std::function<void(TObject* Sender, TKxMultiGridCustomColumn*& AActColumn, TAlignment& AAlignment, bool& AToUse)>;
using TKxGetCellDecimalPlacesEvent =
    std::function<void(TObject* Sender, TKxMultiGridCustomColumn*& AActColumn, std::uint8_t& ADecimalPlaces)>;
using TKxGetBoundaryValuesEvent =
    std::function<void(TObject* Sender, TKxMultiGridCustomColumn*& AActColumn, double& aMin, double& aMax)>;
using TKxGetBackgroundColorEvent =
    std::function<void(TObject* Sender, TKxMultiGridCustomColumn* AColumn, int AIndex, bool AMultiSelect,
                       bool ASelectedActiveRow, TColor& ABckColor)>;

// Hears when a grid rebuilt its layouts. The grid keeps registered sinks without owning them:
// whoever registers a sink removes it before freeing it.
class TKxGridEventCustomSink : public TObject {
 public:
  String ClassName() const override { return u"TKxGridEventCustomSink"; }
  virtual void ColumnLayoutChanged() = 0;
};

// ---- Column base ----

class TKxMultiGridCustomColumn : public TComponent {
 public:
  explicit TKxMultiGridCustomColumn(TComponent* AOwner);
  ~TKxMultiGridCustomColumn() override;
  String ClassName() const override { return u"TKxMultiGridCustomColumn"; }

  // A parent that is not a multi-column grid is refused (KxError 5400).
  void SetParentComponent(TComponent* AValue) override;
  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return FGrid != nullptr; }
  void Loaded() override;

  TKxMultiGrid* Grid() const { return FGrid; }
  TKxFieldDataLink& ColumnLink() { return *FColumnLink; }
  TField* Field() const { return FColumnLink->Field(); }

  virtual TAlignment GetAlignment() { return taLeftJustify; }
  virtual void UpdateDataLink();
  // Fires OnRefreshColumnText unless the column is being destroyed.
  virtual void RefreshColumnText();
  virtual void Change();
  virtual String GetText();
  virtual String GetDisplayText() { return GetText(); }
  String Text() { return GetText(); }
  String DisplayText() { return GetDisplayText(); }
  virtual bool IsValidChar(char16_t AInputChar);
  // True when AText changed.
  virtual bool CompleteText(String& AText);
  // Refuses a number or date that does not convert with an error box and a silent abort.
  virtual void SetText(const String& AValue);
  virtual void EditorHidden() {}
  // The field link's handlers.
  virtual void ActiveChanged();
  virtual void UpdateData() {}
  virtual void DataChanged();
  // The column's own flag, then the business object's rule, the loaded flag and the grid's event.
  void UpdateReadOnly();
  virtual bool IsObjectReadOnly(IKxBusinessObject*) { return false; }
  void SetReadOnlyBackup() { fReadOnlyBackup = true; }
  void SetNoReadOnlyBackup() { fReadOnlyBackup = false; }
  virtual void UserAction();
  // The slot in which a column prepares the grid's in-cell editor when the editor is placed on it.
  virtual void AfterSetInplaceEdit();
  // While the link is active and the grid edits, its editor reads its text and settings again.
  void RefreshInplaceEdit();
  virtual String GetEditMask();
  virtual int GetEditLimit();
  TRect GetBoundsRect();
  // Pixels that show AField: 64 without a grid, 100 without a field, else the field's display
  // width in digits of the grid's font, a button's width for kinds with a button, and with
  // headers at least the caption's width.
  int GetDefaultFieldWidth(TField* AField);
  // The field's display name and default width, when the data set has a field of this name.
  void LoadFieldDefaults();

  // The data-aware and data-protection rules of every data-aware component.
  bool IsDBAware(const TDataLink* ADataLink) const { return kx::IsDBAware(this, ADataLink); }
  void DBAwareSetReadOnly(TDataLink* ADataLink, bool AValue) const { kx::DBAwareSetReadOnly(this, ADataLink, AValue); }
  void DBAwareSetReadOnlyRegardCL(TDataLink* ADataLink, bool AValue) const {
    kx::DBAwareSetReadOnlyRegardCL(this, ADataLink, AValue);
  }
  bool DBAwareGetReadOnly(TDataLink* ADataLink, bool AComponentValue) const {
    return kx::DBAwareGetReadOnly(this, ADataLink, AComponentValue);
  }
  bool DfmStoreProperty(const TDataLink* ADataLink, StringView APropValue) const {
    return kx::DfmStoreProperty(this, ADataLink, APropValue);
  }
  bool DfmImprintNameToProperty(const TDataLink* ADataLink, StringView APropValue) const {
    return kx::DfmImprintNameToProperty(this, ADataLink, APropValue);
  }
  Ref<IKxApplicationContext> OwnerAppContext() const { return kx::OwnerAppContext(this); }
  bool DBAwareGetEnabled(TDataLink* ADataLink) const { return kx::DBAwareGetEnabled(this, ADataLink); }
  void DBAwareSetEnabled(TDataLink* ADataLink, bool AValue) const { kx::DBAwareSetEnabled(this, ADataLink, AValue); }
  void HackGetChildren(const std::function<void(TComponent*)>& AProc, TComponent* ARoot) {
    kx::HackGetChildren(this, AProc, ARoot);
  }
  void HackSetDesigning(bool AValue, bool ASetChildren = true) { kx::HackSetDesigning(this, AValue, ASetChildren); }
  bool DataProtectionAccessible(const TDataLink* ADataLink) const { return kx::DataProtectionAccessible(this, ADataLink); }
  static bool DataProtectionAccessible(TDataSet* ADataSet, const String& AFieldName, const String& AObjectLinkField) {
    return kx::DataProtectionAccessible(ADataSet, AFieldName, AObjectLinkField);
  }
  static bool DataProtectionAccessible(TDataSet* ADataSet, TField* AField) {
    return kx::DataProtectionAccessible(ADataSet, AField);
  }

  int Left() const { return FLeft; }
  void SetLeft(int AValue) { FLeft = AValue; }
  int Top() const { return FTop; }
  void SetTop(int AValue) { FTop = AValue; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue);
  int Width() const { return FWidth; }
  void SetWidth(int AValue);
  int SaveWidth() const { return FSaveWidth; }
  int StoredHeight() const { return FHeight; }
  // 19 stands for the grid's default row height; never below the grid's text height.
  int Height();
  void SetHeight(int AValue);
  int Layout() const { return FLayout; }
  void SetLayout(int AValue);
  int Line() const { return FLine; }
  void SetLine(int AValue);
  int Order() const { return FOrder; }
  void SetOrder(int AValue);
  bool ReadOnly() const;
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }
  bool Elastic() const { return FElastic; }
  void SetElastic(bool AValue);
  // The grid's placement: a second elastic column of a line loses the flag, and the elastic
  // column's width is the rest of the line; neither rebuilds the layouts.
  void ClearElasticFlag() { FElastic = false; }
  void SetWidthField(int AValue) { FWidth = AValue; }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool AValue);
  String FieldName() const { return FFieldName; }
  virtual void SetFieldName(const String& AValue);
  TKxGridColumtKind Kind() const { return FKind; }
  void SetKind(TKxGridColumtKind AValue);
  std::uint32_t DropDownRows() const { return FDropDownRows; }
  void SetDropDownRows(std::uint32_t AValue) { FDropDownRows = AValue; }
  TKxColumnButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TKxColumnButtonStyle AValue) { FButtonStyle = AValue; }
  String Hint() const { return fHint; }
  void SetHint(const String& AValue);
  // With AutoSize also raises MaxTextWidth to the caption's measure.
  String Caption();
  void SetCaption(const String& AValue);
  int MaxTextWidth() const { return fMaxTextWidth; }
  void SetMaxTextWidth(int AValue) { fMaxTextWidth = AValue; }
  bool ReadOnlyBackup() const { return fReadOnlyBackup; }

  bool Complete() const { return FComplete; }
  void SetComplete(bool AValue) { FComplete = AValue; }
  // Created on first access.
  TStrings& PickList();
  // Nil frees the list.
  void SetPickList(const TStrings* AValue);

  TNotifyEvent OnRefreshColumnText;
  TKxOnAllowUserActionEvent OnAllowUserAction;
  TKxColumnTextEvent OnGetTextEvent;
  TKxColumnTextEvent OnSetTextEvent;
  TKxColumnEvent OnUserActionEvent;
  TKxColumnEvent OnHeaderClick;
  TKxIsValidCharEvent IsValidCharEvent;
  TKxColumnEvent OnChangeEvent;
  TKxColumnEvent OnDataChangeEvent;
  TKxOnCompletionEvent OnCompletionEvent;

 protected:
  // Tells the grid to rebuild its layouts unless it is loading.
  void Changed();

 private:
  TKxMultiGrid* FGrid = nullptr;
  int FTop = 0;
  int FLeft = 0;
  bool FVisible = true;
  String FCaption;
  std::unique_ptr<TStringList> FPickList;
  int FSaveWidth = 0;
  int FWidth = 100;
  int FHeight = 19;
  int FLayout = 0;
  int FLine = 0;
  int FOrder = 0;
  bool FReadOnly = false;
  bool FElastic = false;
  String FFieldName;
  TKxGridColumtKind FKind = ckText;
  std::unique_ptr<TKxFieldDataLink> FColumnLink;
  std::uint32_t FDropDownRows = 7;
  TKxColumnButtonStyle FButtonStyle = TKxColumnButtonStyle::cbsAuto;
  bool fReadOnlyBackup = false;
  bool FAutoSize = false;
  int fMaxTextWidth = 0;
  String fHint;
  bool FComplete = false;
  TFormatSettings fFS;

  void RefuseText(StringView AMessage, const String& AText);
  // The business object's rule: the current object does not let this column's field change.
  bool ObjectForbidsUpdate();
  void LinkDataChange(void*) { DataChanged(); }
  void LinkUpdateData(void*) { UpdateData(); }
  void LinkActiveChange(void*) { ActiveChanged(); }
  void MeasureText(const String& AText);
};

// The general column: aligned as its field.
class TKxMultiGridColumn : public TKxMultiGridCustomColumn {
 public:
  using TKxMultiGridCustomColumn::TKxMultiGridCustomColumn;
  String ClassName() const override { return u"TKxMultiGridColumn"; }
  TAlignment GetAlignment() override;
};

// Start-up of the unit, run on the first grid or column made: the scrolling style hook of the
// grid class and the classes that forms can store, registered by name from one table (the
// column classes of later units add their rows to it). Counted: only the matching last
// finalisation takes them off again.
void InitializeKxMultiGrid();
void FinalizeKxMultiGrid();
void StartKxMultiGridOnFirstUse();

// ---- Active rows ----

class TKxActiveRow : public TObject {
 public:
  // Registers itself in the owner's rows: appended when AIndex < 0, else inserted at AIndex.
  TKxActiveRow(TKxActiveRows* AOwner, int AIndex);
  ~TKxActiveRow() override;
  String ClassName() const override { return u"TKxActiveRow"; }

  bool Dirty() const { return FDirty || !FBitmap; }
  void SetDirty(bool AValue);
  const TSurfaceRef& Bitmap();
  bool HasBitmap() const { return static_cast<bool>(FBitmap); }
  void CreateBitmap(int AHeight, int AWidth);
  void DropBitmap() { FBitmap = TSurfaceRef(); }
  void ResetLayout();
  void ResetImageIndex() { fImageIndex = -1; }
  int Layout();
  int ImageIndex();

 private:
  // Makes this row's record the link's active one for the call of AStep.
  template <class F>
  void WithRowRecord(F AStep);

  TKxActiveRows* FActiveRows;
  TSurfaceRef FBitmap;
  bool FDirty = true;
  int FLayout = -1;
  int fImageIndex = -1;
};

class TKxActiveRows : public TObject {
 public:
  explicit TKxActiveRows(TKxMultiGrid* AGrid);
  ~TKxActiveRows() override;
  String ClassName() const override { return u"TKxActiveRows"; }

  TKxMultiGrid* Grid() const { return FGrid; }
  int Width() const { return FWidth; }
  void SetWidth(int AValue);
  int Height() const { return FHeight; }
  void SetHeight(int AValue);
  int Count() const { return FCount; }
  void SetCount(int AValue);
  // Rows made so far (at most Count after trimming).
  int RowsMade() const { return FRows->GetCount(); }
  bool GetExists(int AIndex) const { return AIndex < FRows->GetCount(); }
  TKxActiveRow* GetRows(int AIndex);
  // Without making the row.
  TKxActiveRow* RowAt(int AIndex) const { return FRows->GetItem(AIndex); }
  void EnsureRow(int AIndex);
  int WorkBitmapIndex() const { return FWorkBitmapIndex; }
  void SetWorkBitmapIndex(int AValue);
  void ReleaseWorkDC();
  HDC GetWorkDC() const { return FDC.get(); }
  TCanvas& Canvas() { return *FCanvas; }
  const TSurfaceRef& HeaderBitmap() const { return FHeaderBitmap; }
  void Clear();
  void Refresh();
  void Scroll(int ACount);

 private:
  friend class TKxActiveRow;
  void TrimToCount();

  TKxMultiGrid* FGrid;
  Ref<IKxList<TKxActiveRow*>> FRows;
  int FWorkBitmapIndex = -2;
  int FCount = 0;
  int FWidth = 0;
  int FHeight = 0;
  std::shared_ptr<TDeviceContext> FDC;
  std::unique_ptr<TCanvas> FCanvas;
  TSurfaceRef FHeaderBitmap;
};

// ---- The grid ----

class TKxMultiGrid : public TCustomControl, public IKxDataLinkControl {
  KX_UNCOUNTED_INTERFACES(IKxDataLinkControl)
  // The editor hands its keys, key-ups and double clicks to the grid's own handlers.
  friend class TKxInplaceEdit;

 public:
  // The selected rows: bookmarks kept in the data set's bookmark order.
  class TKxBookmarkList : public TObject {
   public:
    explicit TKxBookmarkList(TKxMultiGrid* AGrid) : FGrid(AGrid) {}
    ~TKxBookmarkList() override;
    String ClassName() const override { return u"TKxBookmarkList"; }

    int Count() const { return static_cast<int>(FList.size()); }
    virtual void Clear();
    bool Find(const TBookmark& AItem, int& AIndex);
    int IndexOf(const TBookmark& AItem);
    const TBookmark& GetItem(int AIndex) const { return FList.at(static_cast<std::size_t>(AIndex)); }
    void AddItem(const TBookmark& AItem);
    void DeleteItem(const TBookmark& AItem);
    void InvertItem(const TBookmark& AItem);
    bool CurrentRowSelected();
    void SetCurrentRowSelected(bool AValue);
    TBookmark CurrentBookmark();
    void Delete();
    bool Refresh();
    void LinkActive(bool AValue);
    void InsertAt(int AIndex, const TBookmark& AItem);
    void DeleteAt(int AIndex);
    // Whether the next Find of AItem would answer from the cache.
    bool CachedFor(const TBookmark& AItem) const { return FCacheIndex >= 0 && FCache == AItem; }

   private:
    TDataSet* DataSet() const;
    void ForgetCache() { FCacheIndex = -1; }

    std::vector<TBookmark> FList;
    TKxMultiGrid* FGrid;
    TBookmark FCache;
    int FCacheIndex = -1;
    bool FCacheFind = false;
    bool FLinkActive = false;
  };

  using IKxColumnList = IKxList<TKxMultiGridCustomColumn*>;
  using IKxLayoutList = IKxList<Ref<IKxColumnList>>;
  using IKxSinkList = IKxList<TKxGridEventCustomSink*>;
  // The colour choices of the grid (uKxMultiGridColors.h).
  using TKxMultiGridColors = ::kx::TKxMultiGridColors;

  // Orders columns by layout, then line, then order.
  class TKxColumnComparer : public TInterfacedObject, public IComparer<TKxMultiGridCustomColumn*> {
    KX_IMPLEMENTS(TInterfacedObject, IComparer<TKxMultiGridCustomColumn*>)
   public:
    String ClassName() const override { return u"TKxColumnComparer"; }
    static Ref<IComparer<TKxMultiGridCustomColumn*>> New() {
      return Ref<IComparer<TKxMultiGridCustomColumn*>>(MakeRef<TKxColumnComparer>());
    }
    int Compare(TKxMultiGridCustomColumn* const& ALeft, TKxMultiGridCustomColumn* const& ARight) override;
  };

  explicit TKxMultiGrid(TComponent* AOwner);
  ~TKxMultiGrid() override;
  String ClassName() const override { return u"TKxMultiGrid"; }

  // 17 in grid size mode 1, else 22.
  int DefaultRowHeight() const;
  // The module-wide grid size mode.
  virtual std::uint8_t RowHeightMode() const;

  TKxMultiGridOptions Options() const { return FOptions; }
  void SetOptions(TKxMultiGridOptions AValue);
  bool HasOption(TKxMultiGridOption AOption) const { return (FOptions & MgOption(AOption)) != 0; }
  int RowHeight() const { return FRowHeight; }
  void SetRowHeight(int AValue);
  int GapSize() const { return HasOption(TKxMultiGridOption::goGap) ? FGapSize : 0; }
  void SetGapSize(int AValue);
  int VisibleLine() const { return fVisibleLine; }
  int InplaceCol() const { return FInplaceCol; }
  int InplaceRow() const { return FInplaceRow; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  // A change makes the window anew.
  void SetBorderStyle(TFormBorderStyle AValue);
  void SetCtl3D(bool AValue);
  bool ReadOnly() const { return FReadOnly; }
  // Leaves edit mode, or enters it again with goAlwaysShowEditor.
  void SetReadOnly(bool AValue);
  int DefaultLayout() const { return FDefaultLayout; }
  void SetDefaultLayout(int AValue);
  String ImageFieldName() const { return fImageFieldName; }
  void SetImageFieldName(const String& AValue);
  TCustomImageList* Images() const { return fImages; }
  void SetImages(TCustomImageList* AValue);
  // An image list alone reserves no image column: each row names its image by the image field.
  bool HasImages() const { return fImages != nullptr && !fImageFieldName.empty(); }
  TKxInfoGridPanel* InfoGridPanel() const { return fInfoGridPanel; }
  void SetInfoGridPanel(TKxInfoGridPanel* AValue);
  // The panel's total, current and selected numbers, from the data set and the selection.
  void UpdateInfoPanel();
  int RowCount() const { return FRowCount; }
  // Data rows that fit into the height; only while row counting is enabled. A changed count
  // re-synchronises the grid through LinkActive.
  void CalcRowCount();
  // The columns' offsets inside a row; the placement of the layouts unit.
  void CalcColumnPositions();
  void UpdateBufferCount();
  // Every auto-sized column measures its caption anew; the others forget their measure.
  void ClearMaxTextWidths();
  bool LastFindingValueInGridSuccessful() const { return fLastFindingValueInGridSuccessful; }
  void SetLastFindingValueInGridSuccessful(bool AValue) { fLastFindingValueInGridSuccessful = AValue; }

  // Row geometry: visual rows count the header row first.
  static constexpr int EdgeLeft() { return 10; }
  static constexpr int EdgeRight() { return 10; }
  int RowWidth();
  int VisualRow(int AIndex) const { return HasOption(TKxMultiGridOption::goHeaders) ? AIndex + 1 : AIndex; }
  TRect GetRowRect(int AVisualRow);
  TRect GetCellAreaRect(int AVisualRow);
  int DataRowCount() const { return FDataRowCount; }
  void SetDataRowCount(int AValue);
  int RowIndex() const { return FRowIndex; }
  bool MultiSelect() const { return HasOption(TKxMultiGridOption::goMultiSelect); }

  TDataLink& DataLink() { return *FGridLink; }
  // The grid's own link, which hands the data set's notifications to the grid.
  TKxGridLink& GridLink();
  // The column-width setting captured after loading, and its application.
  const String& DefaultSetting() const { return fDefaultSetting; }
  void RestoreFromDefaultSetting();
  TDataSource* DataSource() const { return FGridLink->DataSource(); }
  void SetDataSource(TDataSource* AValue);
  TKxBookmarkList& SelectedRows() { return *FBookmarks; }
  TKxActiveRows& ActiveRows() { return *FActiveRows; }

  // Columns and layouts.
  int ColumnCount() { return FColumns->GetCount(); }
  TKxMultiGridCustomColumn* Columns(int AIndex) { return FColumns->GetItem(AIndex); }
  // The layouts unit: columns on lines, elastic widths, the visible line and column sizing.
  // Attaches the column, or keeps it among the hidden ones while its line is not shown.
  void AddColumn(TKxMultiGridCustomColumn* AColumn);
  // Makes room at the column's order on its line first.
  void InsertColumn(TKxMultiGridCustomColumn* AColumn);
  void IncrementOrders(int ALayout, int ALine, int AFrom);
  void RemoveColumn(TKxMultiGridCustomColumn* AColumn);
  // Frees every attached column (spelled so).
  void ClearColums();
  static void RelocateColumns(const std::vector<TKxMultiGridCustomColumn*>& AColumns, int ANewLine, int ANewOrder,
                              int ANewWidth, bool ANewReadonly, bool ANewElastic);
  // The first attached column of that component name (case-sensitive); hidden lines are not searched.
  TKxMultiGridCustomColumn* ColumnByName(StringView AColumnName);
  void BeginLayout() { ++FLayoutSupressCount; }
  void EndLayout();
  // The columns' own hooks: a column joins or leaves the attached list, or changed its geometry.
  void InternalAddColumn(TKxMultiGridCustomColumn* AColumn);
  void InternalRemoveColumn(TKxMultiGridCustomColumn* AColumn);
  void ColumnChanged();
  void UpdateLayouts();
  void SetVisibleLine(int AValue);
  // The largest line of all columns, hidden ones included; -1 without columns.
  int GetMaxLine();
  bool HasSeveralLines() { return GetMaxLine() > 0; }
  void ShowVisibleLineMenu(int X, int Y);
  TPopupMenu* VisibleLinePopupMenu() const { return fVisibleLinePopupMenu; }
  void ApplyAutoSizeWidths();
  void ResizeColumn(TKxMultiGridCustomColumn* AColumn, int ANewWidth, bool ACtrl);
  bool HitTestColumnBorder(int X, int Y, TKxGridState& AState, TKxMultiGridCustomColumn*& AColumn, int& APos,
                           int& AOriginalSize);
  TKxGridState GridState() const { return fGridState; }
  TKxMultiGridCustomColumn* SizingColumn() const { return fSizingColumn; }
  // Column sizing by mouse in the header row, and by Shift+Alt+Left and Shift+Alt+Right; true
  // when the event was the sizing's.
  bool SizingMouseDown(int X, int Y);
  bool SizingMouseMove(int X, TShiftState AShift);
  bool SizingMouseUp(int X, TShiftState AShift);
  bool SizingKeyDown(std::uint16_t AKey, TShiftState AShift);
  int LayoutCount() { return FLayouts->GetCount(); }
  // Nil outside 0 .. LayoutCount - 1.
  Ref<IKxColumnList> Layouts(int AIndex);
  // The layout of the edit row; nil when there is none.
  Ref<IKxColumnList> ActiveLayout() { return EditRowLayout(); }
  bool IsLoading() const { return ComponentState().Contains(csLoading); }
  // Columns that belong to the grid while their line is not shown; the grid frees them.
  IKxColumnList& HiddenColumns() { return *fHiddenColumns; }
  // A hidden column is listed once and heard of when it is freed by its owner first, so that
  // the grid never frees it a second time.
  void AddHiddenColumn(TKxMultiGridCustomColumn* AColumn);
  void RemoveHiddenColumn(TKxMultiGridCustomColumn* AColumn);
  // Forms store the attached columns as the grid's children.
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) const override;

  // Sinks hear every rebuild of the layouts, in the order they were added.
  void AddSink(TKxGridEventCustomSink* ASink) { fSinks->Add(ASink); }
  void RemoveSink(TKxGridEventCustomSink* ASink) { fSinks->Remove(ASink); }
  int SinkCount() { return fSinks->GetCount(); }

  // Width of AText in the grid's font plus that of "X" (at least 10).
  int TextMeasure(StringView AText);
  // Height of "W" in the grid's font plus 4, measured once per font.
  int GetDefaultTextHeightByFont();
  // Trimmed, the thousand separator dropped (when it differs from the decimal separator), "."
  // and "," as the decimal separator unless either separator is that mark, empty as "0" and a
  // lone "-" as "-0"; with the framework's format settings unless others are given.
  static String NormalizeNumberText(StringView AText);
  static String NormalizeNumberText(StringView AText, const TFormatSettings& AFS);

  // Raises EMultiGridNilColumn for a nil column.
  bool GetColumnReadOnlyByEvent(TKxMultiGridCustomColumn* AColumn);

  // The edit cycle. Without an in-cell editor the cycle keeps the edit cell and the pending text.
  bool EditMode() const { return FEditMode; }
  void SetEditMode(bool AValue);
  void ShowEditor();
  void HideEditor();
  void ResetEditCell();
  void UpdateEdit();
  void EndCellEdit(bool AClearLast);
  // The column of the edit cell, chosen when not yet known.
  TKxMultiGridCustomColumn* SelectedColumn();
  TKxMultiGridCustomColumn* LastSelectedColumn() const { return FLastSelectedColumn; }
  // The column the editor stands on, without choosing one.
  TKxMultiGridCustomColumn* EditColumn() const { return FSelectedColumn; }
  // Fires OnCellChange and ends the edit of the old cell; the present column changes nothing.
  void SetSelectedColumn(TKxMultiGridCustomColumn* AValue);
  TKxMultiGridCustomColumn* ActualColumn() { return SelectedColumn(); }
  void SetActualColumn(TKxMultiGridCustomColumn* AValue) { SetSelectedColumn(AValue); }
  // The in-cell editor, made on the first edit; nil before.
  TKxInplaceEdit* InplaceEdit() const { return FInplaceEdit; }
  // The editor's text; empty while the grid has no editor.
  String InplaceEditText() const;
  // The grid or its editor has the focus.
  bool IsGridFocused() const;
  // The editor's text taken over, then the editor hidden.
  void HideEditorControl();
  // Hands the editor's text to SetEditText.
  void UpdateText();
  bool InPlaceEditUpdating() const { return fInPlaceEditUpdating; }
  // The keys unit: one dispatcher behind keys and scrolling (codes 1 to 29; nothing while the
  // link is inactive), Tab wrapping and the editor's keys as child keys (true: handled).
  void GridAction(int ACode);
  bool CanWrapTab(TShiftState AShift);
  void MoveColumn(bool AForward);
  bool ChildKey(TWinControl* AChild, std::uint16_t AKey);
  // The mouse unit: focus when the form allows it (false only when asked and not got), the data
  // row under a point (-1 for none), the layout index of the column under a point of a row (0 for
  // none), the header column under a point, the wheel (true: handled) and the scroll bar.
  bool FocusGrid();
  int DataRowAtPos(int X, int Y);
  int ColumnAtPos(int ARow, int X, int Y);
  TKxMultiGridCustomColumn* HeaderColumnAtPos(int X, int Y);
  bool MouseWheel(bool ADown);
  void UpdateScrollBar();
  // Counts the data rows that fit and takes a changed count into the link's buffer and the data
  // row count; true when the count changed. Only while row counting is enabled.
  bool RecountRows();
  void ScrollMessage(int ACode, int APosition);
  TKxMultiGridCustomColumn* HintColumn() const { return fHintColumn; }
  bool SuspendedEditMode() const { return FSuspendedEditMode; }
  void SetSuspendedEditMode(bool AValue) { FSuspendedEditMode = AValue; }
  // The focus unit: input methods do not exist here, so the grid keeps the input-method name and
  // mode and the keyboard layout its window is in as values; gaining the focus saves them and
  // hands the grid's to the editor, losing it puts the saved ones back.
  TImeName ImeName;
  TImeMode ImeMode = imDontCare;
  std::uintptr_t KeyboardLayout = 0;
  const TImeName& OriginalImeName() const { return FOriginalImeName; }
  TImeMode OriginalImeMode() const { return FOriginalImeMode; }
  std::uintptr_t OriginalKbLayout() const { return FOriginalKbLayout; }
  bool NeedRestoreImeName() const { return FNeedRestoreImeName; }
  // The last point WM_NCHITTEST was asked about, in client coordinates.
  TPoint HitTestPoint() const { return fHitTest; }
  // Whether the selected column accepts a key typed into the editor's text; in a lookup column
  // whose text is not wholly selected, only a key that keeps the typed text the start of a
  // pick-list entry.
  virtual bool CanEditAcceptKey(char16_t AKey);
  bool CanEditAcceptKey(char16_t AKey, StringView AEditText, int ASelStart, int ASelEnd);
  void SetEditText(TKxMultiGridCustomColumn* AColumn, const String& AText);
  bool EditTextModified() const { return FEditTextModified; }
  void UpdateData();
  bool CanEditGrid();
  bool CanShowEditor();
  bool CanDelete();
  virtual bool CanEditModify();
  virtual void EditButtonClick();
  int FindEditableColumn(bool AForward, int AFrom, int& AWrap);
  void SetFirstColumn();
  // Moves the current record by ADistance; AScroll keeps the cursor's screen row.
  void MoveRow(int ADistance, bool AScroll);
  // A click on data row ARow makes its record current.
  void ClickRow(int ARow);
  // Every plain move only moves the selection anchor.
  virtual void UpdateSelectionAnchor();
  virtual void DoAfterDelete();

  // ---- Selection, clipboard and delete (the selection unit) ----
  // The data row's record is selected; the link's active record is moved there and back.
  bool IsRowSelected(int ARow);
  bool IsCurrentRecordSelected();
  // Nil when AIndex is not below the selection's count or the data set holds no data items.
  TKxDataItem* GetSelectedDataItem(int AIndex);
  void BeginSelectedRowsChange();
  // Reports a change once the outermost bracket ends; more ends than begins is an assertion.
  void EndSelectedRowsChange();
  virtual void DoSelectedRowsChange() {}
  void SelectAll();
  void UnselectAll();
  void InvertSelectedRows();
  // Data-item data sets only; the selected count.
  int SelectRows(TKxParameters* AParams);
  int SelectRows(const String& ARows);
  int UnSelectRows(TKxParameters* AParams);
  int SelectRowsInCommonDataSet(bool AHow, TKxParameters* AParams);
  void FillListFromSelectedRows(TStrings* AList, bool AUseRowSelect);
  void FillListFromSelectedRows(TList* AList, bool AUseRowSelect);
  void FillListFromSelectedRows(const Ref<IKxDataItemList>& AList, bool AUseRowSelect);
  void FillListFromSelectedRows(const Ref<IKxBookmarkList>& AList, bool AUseRowSelect);
  void FillSortedListFromSelectedRows(TList* AList);
  void FillSortedListFromSelectedRows(const Ref<IKxDataItemList>& AList);
  void FillSortedStringsFromSelectedRows(TStrings* AList);
  void FillStringsFromSelectedRows(TStrings* AList);
  // AMode 1 inverts the visited rows; AExtend marks a range from the anchor.
  void ExtendSelection(bool AUseSelect, int ADelta, int AMode, bool AExtend, TShiftState AShift);
  // The selection keys; true when the key was one of them.
  bool SelectionKeyDown(std::uint16_t AKey, TShiftState AShift);
  void SaveSelectedRowsToClipboard();
  // The title line; AColumns receives the exported columns, a field shown twice only once.
  String GetTitleForClipboard(std::vector<TKxMultiGridCustomColumn*>& AColumns);
  String GetClipboardRowText(const std::vector<TKxMultiGridCustomColumn*>& AColumns);
  static String FormatClipboardCell(const String& AText, TField* AField);
  void DoDelete();
  void ConfirmObjectDelete(TKxDataDataSet* ADataSet, const String& AMsg, bool& APerform);
  TGUID DeleteDlgIdent() const { return fDeleteDlgIdent; }

  // ---- Painting (the painting unit) ----
  void RepaintCurrentRow() { RefreshRow(FRowIndex); }
  void RepaintSelectedRows();
  // The active rows give up their work device context and their row bitmaps.
  void ReleaseRowBitmaps();
  // The part of the client area the present paint draws; rows and cells outside it are skipped.
  TRect PaintRect() const { return FPaintRect; }
  // The row colours: selected, focused and current follow from the row; the header row takes
  // the background colour as its brush.
  void GetRowColors(int ARow, bool AIsHeader, bool AForcedReadOnly, bool AIsGap, TColor& ABrush, TColor& APen,
                    TColor& AFont);
  bool VisibleLineSwitchShown();
  TRect GetVisibleLineGlyphRect();
  TRect GetVisibleLineButtonRect();
  // The working context: OnGetContext's, else the data source's.
  Ref<IKxContext> Context();
  // Posts a pending edit, then runs the host's find dialog over this grid.
  void FindValueInGrid();
  // The component-area profiler of the application context, fetched once; nil without one.
  Ref<IKxProfiler> GetProfiler();

  // Reactions to the data link.
  void LinkActive(bool AValue);
  void DataChanged();
  void Scroll(int ADistance);
  void UpdateRowIndex();
  void SetRowIndex(int AValue);
  void EditingChanged();
  void RecordChanged(TField* AField);
  // The data set asks to focus AField: the grid edits it in the column that shows it and sets
  // AField nil; a column on a hidden line shows all lines until editing ends.
  void FocusField(TField*& AField);
  // The text the editor shows: the pending one after focus loss, else the column's.
  String GetEditText();

  void InvalidateRow(int AIndex);
  // Marks the row's bitmap dirty and invalidates it.
  void RefreshRow(int AIndex);
  void RepaintGrid();
  void Invalidate() override;

  // IKxDataLinkControl
  bool IsDataLinked() override { return true; }
  bool GetDataLinkEnabled() override { return FGridLink->GetEnabled(); }
  void SetDataLinkEnabled(bool AValue) override { FGridLink->SetEnabled(AValue); }

  void Loaded() override;
  // A single border takes 2 pixels on each side with Ctl3D (the sunken client edge), else 1.
  TRect NonClientEdges() const override;
  void Dispatch(TMessage& AMessage) override;
  void SetParent(TWinControl* AParent) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  TNotifyEvent OnLayoutsChange;
  TNotifyEvent OnLayoutsChanged;
  TKxOnCellChangeEvent OnCellChange;
  TKxGetLayoutIndexEvent OnLayoutIndexNeeded;
  TKxGetCellFontPropsEvent OnGetCellFontProps;
  TKxGetCellAlignmentEvent OnGetCellAlignment;
  TKxGetCellDecimalPlacesEvent OnGetCellDecimalPlaces;
  TKxGetBoundaryValuesEvent OnGetBoundaryValues;
  TKxOnGetColumnReadOnlyEvent OnGetColumnReadOnly;
  TNotifyEvent OnAfterDelete;
  TKxSelectFirstColumnEvent OnSelectFirstColumn;
  TKxGetBackgroundColorEvent OnGetBackgroundCellColor;
  TKxGetBackgroundColorEvent OnGetBackgroundColor;
  TKxOnGetContextEvent OnGetContext;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void MouseMove(TShiftState AShift, int X, int Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void CreateParams(TCreateParams& AParams) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void PaintWindow(HDC ADC) override;

 private:
  void UpdateDataRowCount();
  // The edit cycle's placement of the editor over the edit cell (the editor unit's).
  void PlaceEditor();
  // The keys unit's messages; true when the message was its own.
  bool DispatchInput(TMessage& AMessage);
  bool DispatchMouse(TMessage& AMessage);
  bool DispatchFocus(TMessage& AMessage);
  void FocusIn(HWND AFrom);
  void FocusOut(HWND ATo);
  bool IsEditorWindow(HWND AWnd) const;
  void LeftButtonDown(int X, int Y);
  void UpdateHint(TMessage& AMessage);
  // The action of a key of the grid's table; 0 for none.
  static int GridKeyAction(std::uint16_t AKey, TShiftState AShift);
  void ToggleVisibleLines();
  Ref<IKxColumnList> EditRowLayout();
  void VisibleLineItemClick(void* ASender);
  void ImageListChange(void*) { RepaintGrid(); }

  Ref<IKxSinkList> fSinks;
  bool FReadOnly = false;
  int FDefaultLayout = 0;
  std::unique_ptr<TKxDataLink> FGridLink;
  TKxMultiGridOptions FOptions = 0;
  TFormBorderStyle FBorderStyle = bsNone;
  int FDataRowCount = 0;
  int FRowCount = 0;
  int FRowHeight = 0;
  int FRowIndex = 0;
  int FGapSize = 12;
  Ref<IKxLayoutList> FLayouts;
  std::unique_ptr<TKxActiveRows> FActiveRows;
  int FInplaceCol = -1;
  int FInplaceRow = -1;
  // 1 / -1 while the edit cell wraps to the next / previous record.
  int FWrapFlag = 0;
  // The line shown alone before a field on another line was focused; -1 none.
  int fHideLinesAfterEdit = -1;
  bool FEditTextModified = false;
  String FEditText;
  bool FClicking = false;
  bool fVisibleLineClick = false;
  TKxMultiGridCustomColumn* fHintColumn = nullptr;
  bool FInserting = false;
  bool FSuspendedEditMode = false;
  TImeName FOriginalImeName;
  TImeMode FOriginalImeMode = imDontCare;
  std::uintptr_t FOriginalKbLayout = 0;
  bool FNeedRestoreImeName = false;
  TPoint fHitTest;
  bool FEditMode = false;
  bool FRecordChanged = false;
  TKxMultiGridCustomColumn* FLastSelectedColumn = nullptr;
  TKxMultiGridCustomColumn* FSelectedColumn = nullptr;
  Ref<IKxProfiler> fProfiler;
  Ref<IKxColumnList> FColumns;
  int fOldRecordCount = 0;
  TCustomImageList* fImages = nullptr;
  std::unique_ptr<TChangeLink> fImageChangeLink;
  String fImageFieldName;
  std::unique_ptr<TKxBookmarkList> FBookmarks;
  TKxInfoGridPanel* fInfoGridPanel = nullptr;
  int fVisibleLine = -1;
  Ref<IKxColumnList> fHiddenColumns;
  bool fEnableCalculateRowCount = true;
  String fDefaultSetting;
  int FLayoutSupressCount = 0;
  TPopupMenu* fVisibleLinePopupMenu = nullptr;
  TKxGridState fGridState = TKxGridState::gsNormal;
  TKxMultiGridCustomColumn* fSizingColumn = nullptr;
  int fSizingPos = 0;
  int fOriginalSize = 0;
  bool fLastFindingValueInGridSuccessful = false;
  bool fDestroying = false;
  int fDefaultTextHeightByFont = 0;
  // The selection unit's state.
  int fAnchorRecNo = 0;
  TBookmark fAnchorBookmark;
  bool fLastSelection = false;
  TShiftState fLastShift;
  int fBeginEndSelectedRowsChangeCounter = 0;
  int fSelectedRowsChangeCounter = 0;
  std::unique_ptr<TKxAutoConfirmationMaster> fDeleteAutoConfirmation;
  bool fCancelDeleteSelected = false;
  String fActualConfirmationObjectName;
  TGUID fDeleteDlgIdent;
  String GetSelectedRowsText(const std::vector<TKxMultiGridCustomColumn*>& AColumns);
  String GetSortedSelectedRowsText(const std::vector<TKxMultiGridCustomColumn*>& AColumns);
  void MarkRangeRow(const TBookmark& ABookmark, int APosition, int ANewPosition, int ADirection, int AMode);
  // The painting unit's steps.
  TRect FPaintRect;
  void PaintRow(TCanvas& ACanvas, int AIndex);
  void PaintHeaderRow(TCanvas& ACanvas);
  void DrawRow(int AIndex, bool AHeader, bool ACurrent);
  void DrawDataCell(TCanvas& ACanvas, TKxMultiGridCustomColumn* AColumn, int AIndex, bool ASelected, TRect ARect,
                    bool ACurrent);
  void DrawHeaderCell(TCanvas& ACanvas, TKxMultiGridCustomColumn* AColumn, bool AFirst, const TRect& AArea, TRect ACell);
  void PaintGapCell(TCanvas& ACanvas, int AVisualRow);
  void DrawIndicatorCell(TCanvas& ACanvas, TRect ARect, int AVisualRow, bool ASelected);
  void DrawGapFrame(TCanvas& ACanvas, TRect& ARect, int AVisualRow);
  void DrawIndicatorImage(TCanvas& ACanvas, const TRect& AGap, bool ACurrent, bool ASelected);
  void DrawVisibleLineButton(TCanvas& ACanvas);
  void DrawVisibleLineArrows(TCanvas& ACanvas);
  void PaintImageCell(TCanvas& ACanvas, int AVisualRow);
  void DrawRowEdgeLines(TCanvas& ACanvas, const TRect& ARect, int ARow, bool AHeader);
  void DrawFocusFrame(TCanvas& ACanvas);
  TKxInplaceEdit* FInplaceEdit = nullptr;
  bool fInPlaceEditUpdating = false;
  bool FCanEditModify = false;
};

}  // namespace kx
