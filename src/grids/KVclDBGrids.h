// The framework's data-aware grid: TKVclCustomDBGrid shows the records of a data set through a
// data source, one record per row and one field per column, with an indicator column on the left
// and title rows on top. Rows are not records: the grid keeps a window of as many records as it
// can show in its data link's buffer and paints row r from buffer record r. Beside the grid live
// its columns (TColumn with TColumnTitle in TDBGridColumns, each value either assigned or worked
// out from the field or grid), its data link (TGridDataLink, which also holds the field map and
// the typed-text flag) and its in-place editor (TDBGridInplaceEdit with pick list and lookup list).
//
// Choices of this build where the behaviour is left open or the platform differs:
// - The Korean default (dgAlwaysShowEditor) holds when the first of LC_ALL, LC_MESSAGES and LANG
//   that is set begins with "ko".
// - Input methods and keyboard layouts do not exist on Linux: the grid and its columns keep their
//   names and modes as values, with no other effect; the screen's default input method is empty.
// - The multi-selection (TBookmarkList) holds whole bookmarks; its "List index out of bounds (%d)"
//   is raised with the placeholder left unfilled.
// - The delete prompts are the platform's MessageDlg; without an answer they refuse.
// - The wheel has no handlers of its own to ask first on this platform: it always moves a record.
// - A popped-up sub-grid lives on a plain form, not a dock site: dragging it by its top-left cell
//   moves that form with the pointer until the button is released.
// - Input methods hand over on focus changes: the grid's name and mode are values (no input
//   method exists here); the keyboard layout is the kernel's one layout of the process. Gaining
//   the focus from another window than its editor, the grid remembers its own name and mode and
//   the layout, takes the current column's name and mode, and gives them, with whether the layout
//   must come back, to its editor; losing it puts the remembered name and mode back, and the
//   layout too when the column named an input method and the focus goes elsewhere than the editor.
// - GetCellText answers a title caption for a negative row (-1 - title row) and the field text of
//   a data row otherwise (0 for the first data row).
// - The floating window of a nested data set's grid is a plain form holding that grid.
// - A column's width set by hand (a drag, one put back) scales at a change of density while the
//   grid lives, as the grid's own widths do, not only while a form loads: kept at the old pixels
//   it would shrink against its scaled text at every larger density.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/KxCollections.h"
#include "grids/KVclGrids.h"
#include "grids/KVclInplaceEdit.h"
#include "platform/db/DB.h"
#include "platform/gfx/ImgList.h"
#include "platform/rtl/PublishedStrings.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

namespace kx {

inline constexpr StringView STooManyColumns = u"Grid requested to display more than 256 columns";
// The message a data-aware grid posts to itself to run a layout pass later.
inline constexpr std::uint32_t CM_DEFERLAYOUT = 0x464;

class TKVclCustomDBGrid;
class TBookmarkList;
class TColumn;
class TDBGridColumns;

enum TDBGridOption : std::uint8_t {
  dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgRowSelect,
  dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect, dgTitleClick, dgTitleHotTrack,
  dgDisableColumnEditing, dgDisableSorting
};
using TDBGridOptions = TSet<TDBGridOption, std::uint32_t>;

// The options a new grid gets (with dgAlwaysShowEditor under a Korean locale).
TDBGridOptions DefaultDBGridOptions();
// Whether the user's language is Korean (see the header).
bool SystemLanguageIsKorean();

enum TColumnValue : std::uint8_t {
  cvColor, cvWidth, cvFont, cvAlignment, cvReadOnly, cvTitleColor, cvTitleCaption, cvTitleAlignment, cvTitleFont,
  cvImeMode, cvImeName
};
using TColumnValues = TSet<TColumnValue, std::uint16_t>;
enum TColumnButtonStyle : std::uint8_t { cbsAuto, cbsEllipsis, cbsNone };
enum TDBGridColumnsState : std::uint8_t { csDefault, csCustomized };

template <>
PTypeInfo TypeInfoOf<TColumnButtonStyle>();
template <>
PTypeInfo TypeInfoOf<TImeMode>();

using TDrawDataCellEvent = std::function<void(TObject* Sender, const TRect& Rect, TField* Field, TGridDrawState State)>;
using TDrawColumnCellEvent =
    std::function<void(TObject* Sender, const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)>;
using TDBGridClickEvent = std::function<void(TColumn* Column)>;

// ---- Columns ----

class TColumnTitle : public TPersistent {
  KX_PUBLISHED(TColumnTitle)
 public:
  explicit TColumnTitle(TColumn* AColumn);
  ~TColumnTitle() override;

  void Assign(const TPersistent* ASource) override;
  TColumn* Column() const { return FColumn; }

  TAlignment Alignment() const;
  void SetAlignment(TAlignment AValue);
  String Caption() const;
  virtual void SetCaption(const String& AValue);
  TColor Color() const;
  void SetColor(TColor AValue);
  TFont* Font() const;
  void SetFont(TFont* AValue);
  bool IsFontScaled() const { return FIsFontScaled; }

  TAlignment DefaultAlignment() const { return taLeftJustify; }
  String DefaultCaption() const;
  TColor DefaultColor() const;
  TFont& DefaultFont() const;
  virtual void RestoreDefaults();
  void RefreshDefaultFont();

 protected:
  TPersistent* GetOwner() const override;

 private:
  void FontChanged(void* ASender);

  TColumn* FColumn;
  String FCaption;
  std::unique_ptr<TFont> FFont;
  TColor FColor = clBtnFace;
  TAlignment FAlignment = taLeftJustify;
  bool FIsFontScaled = false;
};

class TColumn : public TCollectionItem {
  KX_PUBLISHED(TColumn)
 public:
  explicit TColumn(TCollection* ACollection);
  ~TColumn() override;

  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override;
  void SetIndex(int AValue) override;

  TKVclCustomDBGrid* Grid() const;
  TField* Field() const;
  virtual void SetField(TField* AValue);
  String FieldName() const { return FFieldName; }
  void SetFieldName(const String& AValue);

  TAlignment Alignment() const;
  virtual void SetAlignment(TAlignment AValue);
  TColor Color() const;
  void SetColor(TColor AValue);
  TFont* Font() const;
  void SetFont(TFont* AValue);
  TImeMode ImeMode() const;
  virtual void SetImeMode(TImeMode AValue);
  String ImeName() const;
  virtual void SetImeName(const String& AValue);
  bool ReadOnly() const;
  virtual void SetReadOnly(bool AValue);
  int Width() const;
  virtual void SetWidth(int AValue);
  int RealWidth() const;
  TColumnTitle* Title() const { return FTitle.get(); }
  TColumnTitle* TitleObject() const { return FTitle.get(); }
  void SetTitle(TColumnTitle* AValue);
  TStrings* PickList() const;
  void SetPickList(TStrings* AValue);
  bool HasPickList() const { return FPickList != nullptr && FPickList->Count() > 0; }
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* AValue);
  int DropDownRows() const { return static_cast<int>(FDropDownRows); }
  void SetDropDownRows(int AValue) { FDropDownRows = static_cast<std::uint32_t>(AValue); }
  TColumnButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TColumnButtonStyle AValue);
  bool Visible() const;
  bool VisibleFlag() const { return FVisible; }
  void SetVisible(bool AValue);
  bool Expanded() const;
  bool ExpandedFlag() const { return FExpanded; }
  void SetExpanded(bool AValue);
  bool Showing() const;
  bool Expandable() const;
  TColumn* ParentColumn() const;
  int Depth() const;
  TColumnValues AssignedValues() const { return FAssignedValues; }
  bool IsStored() const { return FStored; }
  bool IsFontScaled() const { return FIsFontScaled; }
  // Whether the column reads right to left (the field asks for it in a right-to-left grid).
  bool UseRightToLeftReading() const;

  TAlignment DefaultAlignment() const;
  TColor DefaultColor() const;
  TFont& DefaultFont() const;
  TImeMode DefaultImeMode() const;
  String DefaultImeName() const;
  bool DefaultReadOnly() const;
  int DefaultWidth() const;
  virtual void RestoreDefaults();
  void RefreshDefaultFont();

 protected:
  friend class TColumnTitle;
  friend class TDBGridColumns;
  friend class TKVclCustomDBGrid;
  virtual std::unique_ptr<TColumnTitle> CreateTitle();
  // Told that the column (or, with AAllItems, every column) changed.
  void ColumnChanged(bool AAllItems) { Changed(AAllItems); }
  void SetStored(bool AValue) { FStored = AValue; }

  mutable TField* FField = nullptr;
  String FFieldName;
  TColor FColor = clWindow;
  int FWidth = 0;
  // The width set through a run of density changes (see the grid's ChangeScale).
  TScaledValue FWidthScale;
  std::unique_ptr<TColumnTitle> FTitle;
  std::unique_ptr<TFont> FFont;
  TImeMode FImeMode = imDontCare;
  String FImeName;
  // The column being dragged while the titles are nested (nil otherwise).
  TColumn* FDragCol = nullptr;
  mutable std::unique_ptr<TPublishedStringList> FPickList;
  TPopupMenu* FPopupMenu = nullptr;
  std::uint32_t FDropDownRows = 7;
  TColumnButtonStyle FButtonStyle = cbsAuto;
  TAlignment FAlignment = taLeftJustify;
  bool FReadonly = false;
  TColumnValues FAssignedValues;
  bool FVisible = true;
  bool FExpanded = true;
  bool FStored = true;
  bool FIsFontScaled = false;

 private:
  void FontChanged(void* ASender);
  TDataSet* GridDataSet() const;
};

class TDBGridColumns : public TCollection {
  KX_PUBLISHED(TDBGridColumns)
 public:
  TDBGridColumns(TKVclCustomDBGrid* AGrid, TItemClass AColumnClass);

  TColumn* Add() { return static_cast<TColumn*>(TCollection::Add()); }
  TColumn* Items(int AIndex) const { return static_cast<TColumn*>(TCollection::Items(AIndex)); }
  TColumn* operator[](int AIndex) const { return Items(AIndex); }
  void SetItems(int AIndex, TColumn* AValue) { Items(AIndex)->Assign(AValue); }
  TKVclCustomDBGrid* Grid() const { return FGrid; }
  // Adds a column the grid made itself (not stored).
  TColumn* InternalAdd();
  TDBGridColumnsState State() const;
  void SetState(TDBGridColumnsState AValue);
  void RebuildColumns();
  // Every generated column becomes a stored column of the same field, so that a stored column
  // added beside them leaves them in place.
  void StoreGeneratedColumns();
  void RestoreDefaults();
  void LoadFromFile(const String& AFileName);
  void LoadFromStream(TStream& AStream);
  void SaveToFile(const String& AFileName) const;
  void SaveToStream(TStream& AStream) const;

 protected:
  void Update(TCollectionItem* AItem) override;
  TPersistent* GetOwner() const override;

 private:
  TKVclCustomDBGrid* FGrid;
  TItemClass FColumnClass;
};

// A component that only carries a column collection through a component stream.
class TColumnsWrapper : public TComponent {
  KX_PUBLISHED(TColumnsWrapper)
 public:
  explicit TColumnsWrapper(TComponent* AOwner) : TComponent(AOwner) {}
  TDBGridColumns* Columns() const { return FColumns; }
  void SetColumns(TDBGridColumns* AValue) { FColumns = AValue; }

 private:
  TDBGridColumns* FColumns = nullptr;
};

// ---- Data link ----

class TGridDataLink : public TDataLink {
  KX_PUBLISHED(TGridDataLink)
 public:
  static constexpr int MaxMapSize = 268435455;

  explicit TGridDataLink(TKVclCustomDBGrid* AGrid);
  ~TGridDataLink() override;

  bool AddMapping(StringView AFieldName);
  void ClearMapping();
  int GetMappedIndex(int AColIndex) const;
  TField* Fields(int I) const;
  int FieldCount() const { return FFieldCount; }
  // The field map's capacity (its allocated entries).
  int MapCapacity() const { return static_cast<int>(FFieldMap.size()); }
  bool DefaultFields() const;
  bool SparseMap() const { return FSparseMap; }
  void SetSparseMap(bool AValue) { FSparseMap = AValue; }
  TKVclCustomDBGrid* Grid() const { return FGrid; }
  bool IsModified() const { return FModified; }
  void Modified() { FModified = true; }
  void Reset();
  virtual bool IsAggRow(int AValue) const {
    (void)AValue;
    return false;
  }
  void SetBufferCount(int AValue) override;

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int ADistance) override;
  void EditingChanged() override;
  void FocusControl(TField** AField) override;
  void LayoutChanged() override;
  void RecordChanged(TField* AField) override;

 public:
  // Writes the editor's text into the field when it was typed; the grid calls it before it moves.
  void UpdateData() override;

 protected:

  TKVclCustomDBGrid* FGrid;
  int FFieldCount = 0;
  std::vector<std::int32_t> FFieldMap;
  bool FModified = false;
  bool FInUpdateData = false;
  bool FSparseMap = false;
};

// ---- Editor ----

// A list box showing one field of a data set's records, which knows the key of each row.
class TDBLookupListBox : public TCustomListBox {
  KX_PUBLISHED(TDBLookupListBox)
 public:
  explicit TDBLookupListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
  TDataSource* ListSource() const { return FListSource; }
  // Connecting fills the rows from the source's data set (first to last, its position kept).
  void SetListSource(TDataSource* AValue);
  String KeyField() const { return FKeyField; }
  void SetKeyField(const String& AValue) { FKeyField = AValue; }
  String ListField() const { return FListField; }
  void SetListField(const String& AValue) { FListField = AValue; }
  // The key of the chosen row; Null when none is chosen. Setting one chooses its row.
  Variant KeyValue() const;
  void SetKeyValue(const Variant& AValue);
  int RowCount() const { return static_cast<int>(FKeys.size()); }

 private:
  void Fill();
  TDataSource* FListSource = nullptr;
  String FKeyField;
  String FListField;
  Variant FKeyValue;
  std::vector<Variant> FKeys;
};

// The lookup list as the editor drops it down: a top-level tool window that is never activated.
class TPopupDataList : public TDBLookupListBox {
  KX_PUBLISHED(TPopupDataList)
 public:
  explicit TPopupDataList(TComponent* AOwner);
  TKVclInplaceEditList* Editor() const { return FEditor; }
  void SetEditor(TKVclInplaceEditList* AEditor) { FEditor = AEditor; }
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;

 protected:
  void CreateParams(TCreateParams& AParams) override;

 private:
  TKVclInplaceEditList* FEditor = nullptr;
};

class TDBGridInplaceEdit : public TKVclInplaceEditList {
  KX_PUBLISHED(TDBGridInplaceEdit)
 public:
  explicit TDBGridInplaceEdit(TComponent* AOwner);
  ~TDBGridInplaceEdit() override;

  void DropDown() override;
  void CloseUp(bool AAccept) override;
  TDBLookupListBox* DataList() const { return FDataList; }
  bool UseDataList() const { return FUseDataList; }
  void SetUseDataList(bool AValue) { FUseDataList = AValue; }
  TDataSource* LookupSource() const { return FLookupSource; }
  // Whether the editor reads right to left (the column's mode).
  bool RightToLeft() const { return FRightToLeft; }

 protected:
  void UpdateContents() override;
  void DoEditButtonClick() override;

 private:
  TKVclCustomDBGrid* DBGrid() const;
  TPopupDataList* FDataList = nullptr;  // owned as a component of the editor
  bool FUseDataList = false;
  TDataSource* FLookupSource = nullptr;  // owned as a component of the editor
  bool FRightToLeft = false;
};

// ---- Multi-selection ----

// The records selected in a data-aware grid, each held as its data set's bookmark. Membership is
// one hash lookup; stale bookmarks go one at a time or, when the data set can tell them in one
// pass (IKxOwnGetInvalidBookmaks), in one call.
class TBookmarkList : public TObject {
 public:
  explicit TBookmarkList(TKVclCustomDBGrid* AGrid);
  ~TBookmarkList() override;

  void Clear();
  bool Contains(const TBookmark& AValue) const { return FList->Contains(AValue); }
  bool Find(const TBookmark& AItem) const { return FList->Contains(AItem); }
  int Count() const { return FList->GetCount(); }
  bool CurrentRowSelected();
  void SetCurrentRowSelected(bool AValue);
  bool GetSelected(const TBookmark& ABookmark) const { return Find(ABookmark); }
  void SetSelected(const TBookmark& ABookmark, bool AValue);
  // Walks the array form, comparing through the data set; AIndex is the last position tried.
  bool FindInArray(const TBookmark& AItem, int& AIndex);
  int IndexOfInArray(const TBookmark& AItem);
  // The selection as an array, cached until the set changes; its order means nothing.
  const std::vector<TBookmark>& ToArray();
  // Any one selected bookmark; the list must not be empty.
  TBookmark SomeOne();
  Ref<IKxHashSet<TBytes>> List() const { return FList; }
  Ref<IEnumerator<TBytes>> GetEnumerator() { return FList->GetEnumerator(); }
  void BeginUpdate() { ++fUpdates; }
  void EndUpdate();
  void LinkActive(bool AValue);
  // Deletes every selected record from the data set.
  void Delete();
  // Drops the bookmarks of records that no longer exist; true when it dropped any.
  bool Refresh();

  TNotifyEvent OnChange;

 protected:
  friend class TKVclCustomDBGrid;
  friend struct TBookmarkListHelper;
  void AddBookmark(const TBookmark& ABookmark);
  void DeleteBookmark(const TBookmark& ABookmark);
  TBookmark CurrentRow() const;
  int CompareBookmarks(const TBookmark& A, const TBookmark& B) const;

 private:
  void Changed() { OnChange(this); }
  Ref<IKxHashSet<TBytes>> FList;
  std::vector<TBookmark> FTempArray;
  TKVclCustomDBGrid* FGrid;
  bool FLinkActive = false;
  int fUpdates = 0;
};

// ---- The grid ----

class TKVclCustomDBGrid : public TKVclCustomGrid {
  KX_PUBLISHED(TKVclCustomDBGrid)
 public:
  explicit TKVclCustomDBGrid(TComponent* AOwner);
  ~TKVclCustomDBGrid() override;

  // Options.
  TDBGridOptions Options() const { return FOptions; }
  void SetOptions(TDBGridOptions AValue);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool AValue) { FDefaultDrawing = AValue; }
  int VerticalRowPadding() const { return FVerticalRowPadding; }
  void SetVerticalRowPadding(int AValue);
  TFont& TitleFont() { return *FTitleFont; }
  TFont* TitleFontObject() const { return FTitleFont.get(); }
  void SetTitleFont(TFont* AValue);
  TImeMode ImeMode() const { return FImeMode; }
  void SetImeMode(TImeMode AValue) { FImeMode = AValue; }
  String ImeName() const { return FImeName; }
  void SetImeName(const String& AValue) { FImeName = AValue; }
  // The input-method values remembered when the focus came from another window.
  const String& OriginalImeName() const { return FOriginalImeName; }
  TImeMode OriginalImeMode() const { return FOriginalImeMode; }
  bool NeedRestoreImeName() const { return FNeedRestoreImeName; }
  bool UpdateFields() const { return FUpdateFields; }
  void SetUpdateFields(bool AValue) { FUpdateFields = AValue; }

  // Data.
  TDataSource* DataSource() const { return FDataLink->DataSource(); }
  void SetDataSource(TDataSource* AValue);
  TGridDataLink* DataLink() const { return FDataLink.get(); }
  TBookmarkList& SelectedRows() const { return *FBookmarks; }
  TDBGridColumns& Columns() const { return *FColumns; }
  TDBGridColumns* ColumnsObject() const { return FColumns.get(); }
  void SetColumns(TDBGridColumns* AValue);
  int FieldCount() const { return FDataLink->FieldCount(); }
  TField* Fields(int I) const { return FDataLink->Fields(I); }
  bool ValidFieldIndex(int I) const { return FDataLink->GetMappedIndex(I) >= 0; }
  int SelectedIndex() const { return RawToDataColumn(Col()); }
  void SetSelectedIndex(int AValue) { MoveCol(DataToRawColumn(AValue), 0); }
  TField* SelectedField() const;
  void SetSelectedField(TField* AValue);
  int RawToDataColumn(int ACol) const { return ACol - FIndicatorOffset; }
  int DataToRawColumn(int ACol) const { return ACol + FIndicatorOffset; }
  bool GetIsColumnFixed(int AColumnIndex) const { return DataToRawColumn(AColumnIndex) < FixedCols(); }
  // The columns that are showing, in order.
  const std::vector<TColumn*>& VisibleColumns() const { return FVisibleColumns; }
  bool EditorMode() const { return TKVclCustomGrid::EditorMode(); }
  void SetEditorMode(bool AValue) { TKVclCustomGrid::SetEditorMode(AValue); }

  // Geometry and state.
  int TitleOffset() const { return FTitleOffset; }
  int IndicatorOffset() const { return FIndicatorOffset; }
  int IndicatorWidth() const { return FIndicatorWidth; }
  TVirtualImageList& Indicators() const { return *FIndicators; }
  int UpdateLock() const { return FUpdateLock; }
  int LayoutLock() const { return FLayoutLock; }
  String EditText() const { return FEditText; }
  int SelRow() const { return FSelRow; }
  bool LayoutFromDataset() const { return FLayoutFromDataset; }
  void SetLayoutFromDataset(bool AValue) { FLayoutFromDataset = AValue; }

  // Update and layout brackets.
  void BeginUpdate();
  void EndUpdate();
  void BeginLayout();
  void EndLayout();
  void CancelLayout();
  bool AcquireLayoutLock();
  virtual void LayoutChanged();
  void DeferLayout();

  // Reactions to the data link.
  virtual void LinkActive(bool AValue);
  virtual void DataChanged();
  virtual void RecordChanged(TField* AField);
  virtual void EditingChanged();
  virtual void UpdateData();
  virtual void Scroll(int ADistance);
  virtual void UpdateScrollBar();
  void UpdateRowCount();
  void UpdateActive();

  virtual int GetIndicatorOffset() { return FIndicatorOffset; }
  virtual bool ActiveRowSelected() { return false; }
  virtual bool RowSelected(int ARow);
  virtual int GetMinRowHeight() { return DefaultRowHeight(); }
  virtual int GetMinTitleHeight() { return 0; }
  virtual bool SuppressEditorRefresh() { return false; }

  bool AcquireFocus();
  void MoveCol(int ARawCol, int ADirection);
  // Shows the floating grid of a nested data-set column; X and Y at INT_MIN are not given.
  virtual void ShowPopupEditor(TColumn* AColumn, int X = INT_MIN, int Y = INT_MIN);
  virtual bool CanEditModifyField(TField* AField);
  void DefaultDrawColumnCell(const TRect& ARect, int ADataCol, TColumn* AColumn, TGridDrawState AState);
  void DefaultDrawDataCell(const TRect& ARect, TField* AField, TGridDrawState AState);
  // The caption's rectangle of column AIndex inside the title rectangle ARect (13 pixels kept
  // for a sort marker when AState holds gdSortMarker).
  TRect CalcTitleTextRect(int AIndex, const TRect& ARect, TGridDrawState AState);
  bool ExecuteAction(TObject* AAction) { return FDataLink->ExecuteAction(AAction); }
  bool UpdateAction(TObject* AAction) { return FDataLink->UpdateAction(AAction); }

  void Loaded() override;
  void ChangeScale(int M, int D) override;
  void Dispatch(TMessage& AMessage) override;
  void DefineProperties(TPropertyFiler& AFiler) override;

  TDBGridClickEvent OnCellClick;
  TNotifyEvent OnColEnter;
  TNotifyEvent OnColExit;
  TMovedEvent OnColumnMoved;
  TDrawDataCellEvent OnDrawDataCell;
  TDrawColumnCellEvent OnDrawColumnCell;
  TNotifyEvent OnEditButtonClick;
  TDBGridClickEvent OnTitleClick;

 protected:
  friend class TGridDataLink;
  friend class TColumn;
  friend class TColumnTitle;
  friend class TDBGridColumns;
  friend class TDBGridInplaceEdit;

  // The factories run in this class's constructor, where C++ calls this class's own: a descendant
  // with columns or a link of its own replaces FColumns and FDataLink in its constructor.
  virtual std::unique_ptr<TDBGridColumns> CreateColumns();
  virtual std::unique_ptr<TGridDataLink> CreateDataLink();
  // The grid that floats a nested data set: a TKVclDBGrid here; descendants make their own class.
  virtual TKVclCustomDBGrid* CreatePopupGrid(TComponent* AOwner);
  virtual void DefineFieldMap();
  virtual void SetColumnAttributes();
  virtual TAlignment ColumnAlignment(int ACol);
  virtual void DrawStyleCellText(TCanvas& ACanvas, TRect ATextRect, const String& AText, bool ATitleText,
                                 TTextFormat ATextFormat);
  virtual String GetCellText(int ARow, int ACol);
  virtual String GetFieldDisplayText(TField* AField) { return AField->DisplayText(); }
  String GetFieldText(TField* AField);
  virtual bool HighlightCell(int ADataCol, int ADataRow, const String& AValue, TGridDrawState AState);
  virtual void GetIndicatorKind(int ARow, TRect& ARect, int& AKind) {
    (void)ARow;
    (void)ARect;
    (void)AKind;
  }
  virtual void DrawIndicator(const TRect& ARect, TGridDrawState AStyle, int AElement, TColor AFontColor, int ALeft);
  virtual void DrawIndicatorFrame(const TRect& ARect, TGridDrawState AStyle) {
    (void)ARect;
    (void)AStyle;
  }
  virtual TColor GetStyledTitleFontColor(TColumn*) { return clNone; }
  virtual TColor GetStyledTitleColor(TColumn*) { return clBtnFace; }
  virtual void CellClick(TColumn* AColumn);
  virtual void ColEnter();
  virtual void ColExit();
  virtual void TitleClick(TColumn* AColumn);
  virtual void EditButtonClick();
  virtual void DrawDataCell(const TRect& ARect, TField* AField, TGridDrawState AState);
  virtual void DrawColumnCell(const TRect& ARect, int ADataCol, TColumn* AColumn, TGridDrawState AState);
  virtual void BeforeDrawColumnCell(TObject*, const TRect&, int, TColumn*, TGridDrawState) {}

  // The grid core's operations.
  // With nested object fields in several title rows: a title cell hot-tracks its master column's
  // whole title band, the indicator part of the title rows the whole top-left block.
  TGridRect CalcHotTrackRect(const TGridCoord& ACoord) override;
  // A column is not sized from the title band of its parent column (rows above its depth).
  void CalcSizingState(int X, int Y, TGridState& AState, int& AIndex, int& ASizingPos, int& ASizingOfs,
                       TGridDrawInfo& ADrawInfo) override;
  // With nested object fields: a drag takes the ancestor column whose title row was pressed, with
  // its children; the drop stays among the siblings under the same parent and, moving right, lands
  // after the whole subtree of the column dropped on.
  bool BeginColumnDrag(int& AOrigin, int& ADestination, const TPoint& AMousePt) override;
  bool CheckColumnDrag(int& AOrigin, int& ADestination, const TPoint& AMousePt) override;
  bool EndColumnDrag(int& AOrigin, int& ADestination, const TPoint& AMousePt) override;
  void ColumnMoved(int AFromIndex, int AToIndex) override;
  // The grid's widths go into its columns (unless loading, with an active link or customised
  // columns, when no layout is under way), so that a width the user dragged is the column's.
  void ColWidthsChanged() override;
  void TopLeftChanged() override;
  void CreateWnd() override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
  void DrawCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, int ACol, int ARow,
                          TKxSortState ASortState) override;
  void DrawCellHighlight(const TRect& ARect, TGridDrawState AState, int ACol, int ARow) override;
  TColor GetEmptyAreaColor() override;
  void FocusChanged(bool AFocused) override;
  int CalcColWidth(int ATextLength, const String& ACaption, TObject* AColumnObj) override;
  TKVclInplaceEdit* CreateEditor() override;
  bool CanShowEditor() override;
  bool CanEditAcceptKey(char16_t AKey) override;
  bool CanEditModify() override;
  String GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const String& AValue) override;
  String GetEditMask(int ACol, int ARow) override;
  int GetEditLimit() override;
  TEditStyle GetEditStyle(int ACol, int ARow) override;

  // Keyboard, mouse, wheel and scroll bar.
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void MouseMove(TShiftState AShift, int X, int Y) override;
  bool DoMouseWheelDown(TShiftState AShift, TPoint AMousePos) override;
  bool DoMouseWheelUp(TShiftState AShift, TPoint AMousePos) override;
  void TimedScroll(TGridScrollDirections ADirection) override;
  void DoExit() override;
  // The vertical scroll bar's request ACode (SB_...) with the thumb position APos.
  void VerticalScroll(int ACode, int APos);
  // A record being inserted that neither the data set nor the editor has changed.
  bool UnchangedInsert() const;
  void ClearSelection();
  void DoSelection(bool ASelect, int ADirection, TShiftState AShift);
  void NextRow(bool ASelect, TShiftState AShift);
  void PriorRow(bool ASelect, TShiftState AShift);
  void Tab(bool AGoForward);
  bool DeletePrompt();
  // Whether the client point lies on the expand button of an object field's title; AMasterCol
  // is the expandable column whose title holds the point.
  bool PtInExpandButton(int X, int Y, TColumn*& AMasterCol);
  // The title rectangle of AColumn in title row ARow, spanning every column under the same
  // master; AMasterCol is that master (nil: none, the rectangle is then empty).
  TRect CalcTitleRect(TColumn* AColumn, int ARow, TColumn*& AMasterCol);

  void InternalLayout();
  void InvalidateTitles();
  // Writes AText into ARect (filled with the brush) at DX, DY in the alignment given, clipped at ARightLimit.
  static void WriteText(TCanvas& ACanvas, TRect ARect, int DX, int DY, const String& AText, TAlignment AAlignment,
                        bool ARightToLeft, int ARightLimit);
  void DrawTitleCell(int ACol, int ARow, TColumn* AColumn, TGridDrawState& AState);
  int RowHeightOfText(TFont& AFont);

  // Fields, in order.
  bool FNeedRestoreImeName = false;
  std::unique_ptr<TVirtualImageList> FIndicators;
  // The indicator's width and images before a run of density changes (see ChangeScale).
  TScaledValue FIndicatorWidthScale;
  TScaledValue FIndicatorsWidthScale;
  TScaledValue FIndicatorsHeightScale;
  // The rows' heights as a layout first worked them out from the text at a density: at another
  // density with the same fonts scaled to it they follow by the ratio, so a density change shows
  // the rows as the start's scaled, not as a text height rounded its own way (relatively taller
  // rows, a row fewer in view), and a change and back gives them as they were.
  struct TTextHeights {
    bool Valid = false;
    int PixelsPerInch = 0;
    std::vector<std::pair<String, int>> Fonts;
    int Padding = 0;
    int LineWidth = 0;
    std::vector<int> Heights;
  };
  TTextHeights FTextHeights;
  // The data-aware window's place before a run of density changes: the current record's row,
  // given back at each change as far as the rows in view allow (see WM_DPICHANGED_AFTERPARENT).
  int FScalingActiveRow = 0;
  int FScalingProducedRow = -1;
  TBookmark FScalingProducedRecord;
  std::unique_ptr<TFont> FTitleFont;
  bool FReadOnly = false;
  String FOriginalImeName;
  TImeMode FOriginalImeMode = imDontCare;
  std::uintptr_t FOriginalKbLayout = 0;
  bool FUserChange = true;
  bool FIsESCKey = false;
  bool FLayoutFromDataset = false;
  TDBGridOptions FOptions;
  std::uint8_t FTitleOffset = 1;
  std::uint8_t FIndicatorOffset = 1;
  int FIndicatorWidth = 17;
  std::uint8_t FUpdateLock = 0;
  std::uint8_t FLayoutLock = 0;
  bool FInColExit = false;
  bool FDefaultDrawing = true;
  bool FSelfChangingTitleFont = false;
  bool FSelecting = false;
  // A popped-up sub-grid dragged by its top-left cell moves its floating form with the pointer:
  // the pointer and the form's top-left where the drag began, in screen coordinates.
  bool FDraggingFloat = false;
  TPoint FFloatDragStart;
  TPoint FFloatFormStart;
  // The floating form of a popped-up sub-grid (nil for any other grid).
  TCustomForm* FloatingForm();
  int FSelRow = 0;
  std::unique_ptr<TGridDataLink> FDataLink;
  String FEditText;
  std::unique_ptr<TDBGridColumns> FColumns;
  std::vector<TColumn*> FVisibleColumns;
  bool FOldScrollBarVisible = false;
  // While UpdateScrollBar runs: the size message it sends does not ask for the bar again.
  bool FUpdatingScrollBar = false;
  // The bar set from the data set (UpdateScrollBar's work).
  void ApplyScrollBar();
  int FVerticalRowPadding = 7;
  std::uint32_t FLastScrollTime = 0;
  bool FUpdateFields = true;
  bool FAcquireFocus = true;
  TGridRect fSelectionOnKillFocus;
  TImeMode FImeMode = imDontCare;
  String FImeName;
  // The column being dragged while the titles are nested (nil otherwise).
  TColumn* FDragCol = nullptr;
  std::unique_ptr<TBookmarkList> FBookmarks;
  TBookmark FSelectionAnchor;

 private:
  void TitleFontChanged(void* ASender);
  void GridFontChanged();
  TColumn* ColumnOfRaw(int ARawCol) const;
  bool DeferredLayoutQueued() const;
  // The popped-up grids of nested data sets, with the forms that float them.
  struct TChildGrid {
    TKVclCustomDBGrid* Grid;
    TForm* Form;
    TDataSet* DataSet;
  };
  std::vector<TChildGrid> FChildGrids;
  void FreeChildGrids();
};

class TKVclDBGrid : public TKVclCustomDBGrid {
  KX_PUBLISHED(TKVclDBGrid)
 public:
  explicit TKVclDBGrid(TComponent* AOwner) : TKVclCustomDBGrid(AOwner) {}
};

// The indicator images every grid shares: "DBGARROW", "DBEDIT", "DBINSERT", "DBMULTIDOT",
// "DBMULTIARROW" with their "_20X" variants, made on first use.
TImageCollection& DBGridIndicatorImages();
// Frees the shared images (the unit's finalisation).
void FinalizeDBGrids();

}  // namespace kx
