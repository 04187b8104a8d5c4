// The business data grid: the styled data-aware grid placed on forms over a framework data set,
// with its columns (each owning an expression extender that can turn it into a linked, counted
// or expression column) and the result cache that keeps an expression column's values per
// business object so that repainting does not evaluate again.
//
// Choices of this build where the behaviour is left open or the platform differs:
// - A cache slot carries its own in-use flag. A slot whose key is "0000000000" (the empty OID,
//   which a new object may well carry) is therefore cached and unlinked like any other: without
//   the flag its slot would be overwritten without leaving its hash chain, and a later lookup
//   could walk a chain that points to itself.
// - ClearCacheOnCurrentRow over a data set that is not a framework object data set empties the
//   whole cache, as for a row without object, instead of raising from the end of an edit.
// - A counted number below the start value (not 0, with a start value of 0 or more) shows the
//   not-found text "Položka vyúčtovania (%s) nebola nájdená".
// - The window kernel sends no non-client size message: the grid's vertical scroll-bar rule runs
//   when the kernel asks for its non-client edges.
// - The host's report channels are the script layer's IKxReportChannels: opening a channel is
//   its CreateChannel, closing one its DropChannel.
// - The host screens that cGridIdentificator names are not known here: it holds one member.
// - The grid's hint goes through the application's hint stand-in (Forms.h), which records the
//   hint shown and each cancellation instead of opening a hint window.
// - The unit's start-up (its classes registered for streaming, the shared sort arrows loaded)
//   runs with the first grid made, or when InitializeKxDBGrid is called; the sort-arrow strip is
//   the project's own picture (see uKxDBGridImages.cpp). The image column, the record indicator
//   and the hot title cell: see uKxDBGridDrawing.cpp.
// Sound behaviour in place of the original's:
// - One rule for empty dates (IsEmptyDateField): a date-only field holding the null date was
//   drawn as "30. 12. 1899" where a date-time field, the copy and the export showed it empty.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/iProfiler.h"
#include "backend/iBusinessKeys.h"
#include "bizgrids/iKxGridComponents.h"
#include "bo/iKRLDataSetSorter.h"
#include "bo/iObjectSpaces.h"
#include "bo/uKxTempFile.h"
#include "controls/iControls.h"
#include "core/KxAppServices.h"
#include "core/KxCollections.h"
#include "core/KxFunctional.h"
#include "dialogs/fConfirm.h"
#include "grids/uDBGridPainter.h"
#include "grids/uKCLDBGrid.h"
#include "platform/gfx/ImgList.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/HintWindows.h"
#include "script/uEvalObjResultTypes.h"

namespace kx {

class TKxDBGrid;
class TKxColumn;
class TKxQREvaluator;
class TKxDataItem;
class TKxDataDataSet;
class TKxParameters;
class TKxParameter;
class TKxInfoGridPanel;
class IKxBusinessMoniker;
class TList;
class IKxValueList;
class TKxPopupMenu;
class TMenuItem;
class TCustomImageList;

// Cells of a spreadsheet export whose text held line breaks: their own text, at (1-based output
// column, line number).
using TKxLineBreakList = Ref<IKxList<TPair<String, TPoint>>>;
// Such cells in order of text, then line, then column.
template <>
struct KxDefaultCompare<TPair<String, TPoint>> {
  static int Compare(const TPair<String, TPoint>& A, const TPair<String, TPoint>& B) {
    if (const int order = KxDefaultCompare<String>::Compare(A.Key, B.Key); order != 0) return order;
    if (A.Value.Y != B.Value.Y) return A.Value.Y < B.Value.Y ? -1 : 1;
    if (A.Value.X != B.Value.X) return A.Value.X < B.Value.X ? -1 : 1;
    return 0;
  }
};
// Called after the title menu was rebuilt, with the menu and the clicked column (or nil).
using TKxRebuildTitleMenuEvent = std::function<void(TKxPopupMenu* AMenu, TKxColumn* AColumn)>;

// ---- Expression result cache ----

inline constexpr StringView SKxCacheValueNotFound = u"Hodnota v cachi nenájdená";
// The key of an empty slot.
inline constexpr StringView SKxEmptyCacheKey = u"0000000000";

enum TQREvResultCacheFoundState : std::uint8_t { cfsNotFound, cfsValid, cfsNotValid };

struct TQREvResultCacheItem {
  TQREvResultCacheItem* Next = nullptr;
  String Key;
  std::int32_t SubKey = 0;
  std::int32_t ObjVersion = 0;
  TKxEvalDisplayResult Value_R;
  TKxEvaluationConditionResult Value_C = KxECRFalse;
  bool IsValid = false;
  // The slot holds an entry that is linked into its bucket's chain.
  bool InUse = false;
};

class TKxQREvResultCache : public TObject {
 public:
  // ASize slots (and hash buckets); below 1 is a programming error.
  explicit TKxQREvResultCache(int ASize);
  ~TKxQREvResultCache() override;
  String ClassName() const override { return u"TKxQREvResultCache"; }

  void AddResult(const String& AKey, std::int32_t AObjVersion, std::int32_t ASubKey, const TKxEvalDisplayResult& AValue);
  void AddCondition(const String& AKey, std::int32_t AObjVersion, TKxEvaluationConditionResult AValue);
  // Raise "Hodnota v cachi nenájdená" for an entry the cache does not hold.
  void ChangeValueResult(const String& AKey, std::int32_t AObjVersion, std::int32_t ASubKey,
                         const TKxEvalDisplayResult& AValue);
  void ChangeValueCondition(const String& AKey, std::int32_t AObjVersion, TKxEvaluationConditionResult AValue);
  // The stored result; APrevious unchanged when the entry is missing.
  TKxEvalDisplayResult ValueResultOf(const String& AKey, std::int32_t AObjVersion, std::int32_t ASubKey,
                                     TQREvResultCacheFoundState& AFound,
                                     const TKxEvalDisplayResult& APrevious = TKxEvalDisplayResult());
  TKxEvaluationConditionResult ValueConditionOf(const String& AKey, std::int32_t AObjVersion,
                                                TQREvResultCacheFoundState& AFound);
  bool GetIsValid(const String& AKey, std::int32_t AObjVersion, std::int32_t ASubKey);
  void SetIsValid(const String& AKey, std::int32_t AObjVersion, std::int32_t ASubKey, bool AValue);
  void Clear();

  int Size() const { return fSize; }
  int Newest() const { return fNewest; }
  bool IsClear() const { return fIsClear; }
  const TQREvResultCacheItem& Slot(int AIndex) const { return *fItems.at(static_cast<std::size_t>(AIndex)); }
  // The hash of the first three characters and the sub-key; 0 for a key of fewer characters.
  static std::int32_t HashOf(StringView AKey, std::int32_t ASubKey);
  int BucketOf(StringView AKey, std::int32_t ASubKey) const { return HashOf(AKey, ASubKey) % fSize; }
  // The entries of a bucket's chain, from its head.
  std::vector<const TQREvResultCacheItem*> Chain(int ABucket) const;

 private:
  // The link that points to the entry (a bucket head or a Next), holding nil when there is none.
  TQREvResultCacheItem** FindItem(StringView AKey, std::int32_t AObjVersion, std::int32_t ASubKey);
  TQREvResultCacheItem& NextSlot(StringView AKey, std::int32_t AObjVersion, std::int32_t ASubKey);
  void ResetSlot(TQREvResultCacheItem& AItem);

  std::vector<std::unique_ptr<TQREvResultCacheItem>> fItems;
  int fSize;
  int fNewest = -1;
  std::vector<TQREvResultCacheItem*> fBuckets;
  bool fIsClear = true;
};

// ---- Expression extender ----

inline constexpr StringView SKxCountedItemNotFound = u"Položka vyúčtovania (%s) nebola nájdená";
inline constexpr StringView SKxCannotEvaluateExpression = u"Výraz nie je možné vyhodnotiť";
inline constexpr StringView SKxCellError = u"Chyba (%s)";
inline constexpr StringView SKxValueNotComputed = u"?????";
inline constexpr StringView SKxCheckYes = u"Áno";
inline constexpr StringView SKxCheckNo = u"Nie";

// The [Client] key of the framework configuration file with the number of cache slots of an
// expression column; 0 or less: no cache.
inline constexpr StringView SUserDefinedColumnsCacheKey = u"UserDefinedColumnsCache";
inline constexpr std::int32_t UserDefinedColumnsCacheDefault = 150;
// The configured value (150 until it is read).
std::int32_t UserDefinedColumnsCache();
void SetUserDefinedColumnsCache(std::int32_t AValue);
// Reads the value from the framework configuration file, or from AConfigFileName (the default
// when the file or the key is missing).
void LoadUserDefinedColumnsCache();
void LoadUserDefinedColumnsCache(const String& AConfigFileName);

// A date or date-time field (not a time of day) that holds no value or the framework's null
// date: the grid's cells, its copies and exports and its expression columns show it empty.
bool IsEmptyDateField(TField* AField);

// The host's service that tells whether a class has an answer of its own; the item list of an
// "X_" or "Y_" field is then that of the host's common class.
class IKxCountedItemsClassService : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{85E8A93C-648F-42E2-834B-18721DBBAC5A}");
  virtual Ref<IInterface> FindClassObject(const TGUID& AClass) = 0;
};
// The common class of "X_" and "Y_" item lists.
inline constexpr TGUID KxCountedItemsCommonClass = TGUID::FromLiteral("{E22CC88F-B402-4C0B-801C-B8B45BE13BB0}");

// The definition of a user field with an item list.
class IKxUserFieldItemsDef : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C5A5C76D-1EF2-11D6-BFB7-0020AFF92537}");
  // Kinds 1, 2 and 3 carry an item list.
  virtual std::int32_t GetKind() = 0;
  // One item a line.
  virtual String GetItemsText() = 0;
  virtual std::int32_t GetFirstItemNumber() = 0;
};

class TKxColExtender : public TPersistent, public IKxColExtenderExt, public IKxColExtender {
  KX_PUBLISHED(TKxColExtender)
  KX_UNCOUNTED_INTERFACES(IKxColExtenderExt, IKxColExtender)
 public:
  explicit TKxColExtender(IKxColumnToColExtenderConnector* AColumn);
  ~TKxColExtender() override;

  void Assign(const TPersistent* ASource) override;

  // IKxColExtenderExt
  IKxColumnToColExtenderConnector* GetColumn() override { return fColumn; }
  void SetColumn(IKxColumnToColExtenderConnector* AValue) override { fColumn = AValue; }

  // IKxColExtender
  String GetProperDBMeaning() override;
  TKxEvalDisplayResult GetDisplayValue(TDataSet* ADataset) override;
  TKxEvalDisplayResult Evaluate(const String& AExpression, int ASubKey, TDataSet* ADataset) override;
  // The cell's drawing belongs to the expression-column painter; until it stands the cell is
  // drawn by the grid's default drawing.
  void Draw(const TRect& ARect, TGridDrawState AState) override;
  String GetDisplayValueAsString(TDataSet* ADataset) override { return GetDisplayValue(ADataset).Data; }
  void ClearCache() override;
  void ClearCacheOnCurrentRow() override;

  TKxUserDefColType GetColumnType() const override { return fColumnType; }
  void SetColumnType(TKxUserDefColType AValue) override { fColumnType = AValue; }
  TKxUserDefColDisplayType GetDisplayType() const override { return fDisplayType; }
  void SetDisplayType(TKxUserDefColDisplayType AValue) override { fDisplayType = AValue; }
  String GetFieldName() const override { return fFieldName; }
  void SetFieldName(const String& AValue) override { fFieldName = AValue; }
  String GetExpression() const override { return fExpression; }
  void SetExpression(const String& AValue) override;
  String GetDisplayLinkedField() const override { return fDisplayLinkedField; }
  void SetDisplayLinkedField(const String& AValue) override { fDisplayLinkedField = AValue; }
  bool GetActive() const override { return fActive; }
  void SetActive(bool AValue) override;
  String GetDisplayMask() const override { return fDisplayMask; }
  void SetDisplayMask(const String& AValue) override { fDisplayMask = AValue; }
  String GetColumnID() const override { return fColumnID; }
  void SetColumnID(const String& AValue) override { fColumnID = AValue; }
  bool GetIsSystem() const override { return fIsSystem; }
  void SetIsSystem(bool AValue) override { fIsSystem = AValue; }
  bool GetIsDesign() const override { return fIsDesign; }
  void SetIsDesign(bool AValue) override { fIsDesign = AValue; }
  bool GetConditionalFormat() const override { return fConditionalFormat; }
  void SetConditionalFormat(bool AValue) override { fConditionalFormat = AValue; }
  String GetCondition() const override { return fCondition; }
  void SetCondition(const String& AValue) override { fCondition = AValue; }
  bool GetIsCondForeColor() const override { return fIsCondForeColor; }
  void SetIsCondForeColor(bool AValue) override { fIsCondForeColor = AValue; }
  TColor GetCondForeColor() const override { return fCondForeColor; }
  void SetCondForeColor(TColor AValue) override { fCondForeColor = AValue; }
  bool GetIsCondBackColor() const override { return fIsCondBackColor; }
  void SetIsCondBackColor(bool AValue) override { fIsCondBackColor = AValue; }
  TColor GetCondBackColor() const override { return fCondBackColor; }
  void SetCondBackColor(TColor AValue) override { fCondBackColor = AValue; }
  String GetExpressionBackColor() const override { return fExpressionBackColor; }
  void SetExpressionBackColor(const String& AValue) override { fExpressionBackColor = AValue; }
  bool GetBackFillRectangle() const override { return fBackFillRectangle; }
  void SetBackFillRectangle(bool AValue) override { fBackFillRectangle = AValue; }
  bool GetCondBold() const override { return fCondBold; }
  void SetCondBold(bool AValue) override { fCondBold = AValue; }
  bool GetCondItalic() const override { return fCondItalic; }
  void SetCondItalic(bool AValue) override { fCondItalic = AValue; }
  bool GetIsForeColor() const override { return fIsForeColor; }
  void SetIsForeColor(bool AValue) override { fIsForeColor = AValue; }
  TColor GetForeColor() const override { return fForeColor; }
  void SetForeColor(TColor AValue) override { fForeColor = AValue; }
  bool GetIsBackColor() const override { return fIsBackColor; }
  void SetIsBackColor(bool AValue) override { fIsBackColor = AValue; }
  TColor GetBackColor() const override { return fBackColor; }
  void SetBackColor(TColor AValue) override { fBackColor = AValue; }
  bool GetBold() const override { return fBold; }
  void SetBold(bool AValue) override { fBold = AValue; }
  bool GetItalic() const override { return fItalic; }
  void SetItalic(bool AValue) override { fItalic = AValue; }
  bool GetDisplayPercent() const override { return fDisplayPercent; }
  void SetDisplayPercent(bool AValue) override { fDisplayPercent = AValue; }
  bool GetIsOver100Color() const override { return fIsOver100Color; }
  void SetIsOver100Color(bool AValue) override { fIsOver100Color = AValue; }
  TColor GetOver100Color() const override { return fOver100Color; }
  void SetOver100Color(TColor AValue) override { fOver100Color = AValue; }
  TPersistent* GetInstance() override { return this; }
  String GetBusinessObjectCLSID() const override { return fBusinessObjectCLSID; }
  void SetBusinessObjectCLSID(const String& AValue) override { fBusinessObjectCLSID = AValue; }

  // Public, not streamed; changes only while the extender is not active.
  bool GetActiveOnSystem() const { return fActiveOnSystem; }
  void SetActiveOnSystem(bool AValue);

  // Whether the row's condition holds (every failure counts as not met).
  bool EvalCondition();
  // The background colour of the row's colour expression; $FFFFFF on an error.
  TColor EvalExpressionBackColor();

  // The state of the counted item list: 0 not loaded, 1 load tried, 2 loaded and not empty.
  int HiddenState() const { return fHiddenState; }
  int HiddenStartValue() const { return fHiddenStartValue; }
  const TStringList& HiddenList() const { return *fHiddenList; }
  // The result cache; nil until the first value is cached (and always without one configured).
  TKxQREvResultCache* Cache() const { return fCache.get(); }
  TGridDrawState GridDrawState() const { return fGridDrawState; }

 private:
  IKxGridToColumnConnector* Grid() const;
  TDataSet* DataSetOrGrids(TDataSet* ADataset) const;
  // The cell drawings of Draw (uKxColExtenderDraw.cpp).
  void DrawComposite(IKxGridToColumnConnector& AGrid, const TRect& ARect, TGridDrawState AState);
  void DrawCheckBox(IKxGridToColumnConnector& AGrid, const TRect& ARect, TGridDrawState AState, bool AChecked,
                    bool AEnabled);
  void DrawPercent(IKxGridToColumnConnector& AGrid, const TRect& ARect, double AValue, const String& AText);
  void DrawDifference(IKxGridToColumnConnector& AGrid, const TRect& ARect, TGridDrawState AState, const String& AText);
  void DrawTextCell(IKxGridToColumnConnector& AGrid, const TRect& ARect, TGridDrawState AState, const String& AText);
  TKxQREvResultCache* GetCache();
  void LoadHiddenList();
  String TranslateCounted(const String& AText);
  // The object the row's expression is evaluated on, the field list of a memory data set or the
  // parameters of the other data sets; AMayEvaluate tells an expression column whether to go on.
  struct TEvalSource;
  void PrepareSource(TDataSet* ADataSet, TEvalSource& ASource);
  TKxEvalDisplayResult ComputeValue(const String& AExpression, TEvalSource& ASource);
  TKxEvaluationConditionResult ComputeCondition(TEvalSource& ASource);
  bool Editing(TDataSet* ADataSet) const;

  IKxColumnToColExtenderConnector* fColumn;
  std::unique_ptr<TStringList> fHiddenList;
  int fHiddenState = 0;
  int fHiddenStartValue = 1;
  bool fActive = false;
  bool fActiveOnSystem = false;
  bool fIsSystem = false;
  bool fIsDesign = false;
  String fColumnID;
  TKxUserDefColType fColumnType = udtLinked;
  TKxUserDefColDisplayType fDisplayType = uddtDefault;
  String fFieldName;
  String fExpression;
  String fDisplayLinkedField;
  bool fConditionalFormat = false;
  String fCondition;
  bool fIsCondForeColor = false;
  TColor fCondForeColor = 0;
  bool fIsCondBackColor = false;
  TColor fCondBackColor = 0;
  String fExpressionBackColor;
  bool fBackFillRectangle = false;
  bool fCondBold = false;
  bool fCondItalic = false;
  bool fIsForeColor = false;
  TColor fForeColor = 0;
  bool fIsBackColor = false;
  TColor fBackColor = 0;
  bool fBold = false;
  bool fItalic = false;
  String fDisplayMask;
  bool fDisplayPercent = false;
  bool fIsOver100Color = false;
  TColor fOver100Color = 0;
  String fBusinessObjectCLSID;
  std::unique_ptr<TKxQREvResultCache> fCache;
  TGridDrawState fGridDrawState;
};

// ---- Columns ----

class TKxColumn : public TColumn, public IKxColumnToColExtenderConnector, public IKxGridColumn {
  KX_PUBLISHED(TKxColumn)
  KX_UNCOUNTED_INTERFACES(IKxColumnToColExtenderConnector, IKxGridColumn)
 public:
  explicit TKxColumn(TCollection* ACollection);
  ~TKxColumn() override;

  void Assign(const TPersistent* ASource) override;

  TKxColExtender* ColExtender() const { return fColExtender.get(); }
  // Copies the given extender's properties; the object stays with its owner.
  void SetColExtender(TKxColExtender* AValue);
  String Hint() const { return fHint; }
  void SetHint(const String& AValue) { fHint = AValue; }
  IKxGridToColumnConnector* Grid() const;
  bool IsFixed() const;
  // The extender's answer while it is active; a plain column is a system column.
  bool IsSystem() const;

  // IKxColumnToColExtenderConnector
  IKxGridToColumnConnector* GetGrid() override { return Grid(); }
  String GetFieldName() override { return FieldName(); }
  void SetFieldName(const String& AValue) override { TColumn::SetFieldName(AValue); }
  TAlignment GetAlignment() override { return Alignment(); }
  void SetAlignment(TAlignment Value) override { TColumn::SetAlignment(Value); }
  int GetIndex() override { return Index(); }
  void SetIndex(int Value) override { TColumn::SetIndex(Value); }
  TColumn* GetInstance() override { return this; }

  // IKxGridColumn
  String CookFieldName() override;
  String GetIdentificator() override;
  bool GetVisible() override { return Visible(); }
  int GetRealWidth() override { return RealWidth(); }
  String GetTitleCaption() override { return Title()->Caption(); }
  bool GetIsFixed() override { return IsFixed(); }
  bool GetActive() override { return fColExtender->GetActive(); }
  bool GetActiveOnSystem() override { return fColExtender->GetActiveOnSystem(); }
  bool GetIsSystem() override { return fColExtender->GetIsSystem(); }
  bool GetIsDesign() override { return fColExtender->GetIsDesign(); }
  TKxUserDefColType GetColumnType() override { return fColExtender->GetColumnType(); }
  TKxUserDefColDisplayType GetDisplayType() override { return fColExtender->GetDisplayType(); }
  String GetExtenderFieldName() override { return fColExtender->GetFieldName(); }
  String GetExpression() override { return fColExtender->GetExpression(); }
  String GetDisplayLinkedField() override { return fColExtender->GetDisplayLinkedField(); }
  bool GetConditionalFormat() override { return fColExtender->GetConditionalFormat(); }
  String GetCondition() override { return fColExtender->GetCondition(); }
  bool GetIsCondForeColor() override { return fColExtender->GetIsCondForeColor(); }
  TColor GetCondForeColor() override { return fColExtender->GetCondForeColor(); }
  bool GetIsCondBackColor() override { return fColExtender->GetIsCondBackColor(); }
  TColor GetCondBackColor() override { return fColExtender->GetCondBackColor(); }
  String GetExpressionBackColor() override { return fColExtender->GetExpressionBackColor(); }
  bool GetBackFillRectangle() override { return fColExtender->GetBackFillRectangle(); }
  bool GetCondBold() override { return fColExtender->GetCondBold(); }
  bool GetCondItalic() override { return fColExtender->GetCondItalic(); }
  bool GetIsForeColor() override { return fColExtender->GetIsForeColor(); }
  TColor GetForeColor() override { return fColExtender->GetForeColor(); }
  bool GetIsBackColor() override { return fColExtender->GetIsBackColor(); }
  TColor GetBackColor() override { return fColExtender->GetBackColor(); }
  bool GetBold() override { return fColExtender->GetBold(); }
  bool GetItalic() override { return fColExtender->GetItalic(); }
  String GetDisplayMask() override { return fColExtender->GetDisplayMask(); }
  bool GetDisplayPercent() override { return fColExtender->GetDisplayPercent(); }

 private:
  std::unique_ptr<TKxColExtender> fColExtender;
  String fHint;
};

class TKxDBGridColumns : public TKCLDBGridColumns {
  KX_PUBLISHED(TKxDBGridColumns)
 public:
  using TKCLDBGridColumns::TKCLDBGridColumns;
  TKxColumn* Items(int AIndex) const { return static_cast<TKxColumn*>(TKCLDBGridColumns::Items(AIndex)); }
  TKxColumn* operator[](int AIndex) const { return Items(AIndex); }
  // Assigns AValue into the column at AIndex, which stays in the collection.
  void SetItems(int AIndex, TKxColumn* AValue) { Items(AIndex)->Assign(AValue); }
  TKxColumn* Add() { return static_cast<TKxColumn*>(TKCLDBGridColumns::Add()); }
  // The first column, by index, whose identifier is exactly AIdentificator; nil when none is.
  TKxColumn* GetColumnByIdentificator(const String& AIdentificator) const;
  void ClearCacheOnColumns();
  void ClearCacheOnCurrentRow();

 protected:
  // Tells the grid when its image column leaves the collection, however it goes.
  void Notify(TCollectionItem* AItem, TCollectionNotification AAction) override;
};

// ---- The grid ----

// Paging data sets, implemented outside the module.
class IKxPagingDataSet : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6B0C7E2A-3D51-4F86-9A27-5E1D84C3B0F9}");
};
class IKxPagingDataSetInfo : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{0D93A6F4-72C8-4E15-B8A1-C4F2579E6D30}");
  virtual int GetRecordCount() = 0;
  virtual int GetRecordPosition() = 0;
};

// A data set that selects and inverts rows of a grid's selection itself, faster than a walk.
class IKxDataSetBulkSelect : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{8E2B4C17-6A39-4D0F-B5E2-93C71A0D4F68}");
  // Adds the bookmarks of the rows whose IDs are listed (every row without IDs) to ABookmarks.
  virtual void SelectRows(TBookmarkList& ABookmarks, TStrings* AIDs) = 0;
  virtual void InvertRows(TBookmarkList& ABookmarks) = 0;
};

enum TKxHowToSelectCommonDataSet : std::uint8_t { hsAll, hsInverse };

// How a keyboard or mouse move marks the rows it passes: not at all, inverting each, or giving
// each the anchor row's state (taking it back when moving towards the anchor).
enum TKxSelectionMarkMode : std::uint8_t { smmNone, smmToggle, smmExtend };

// Fired once a change of the selected rows is complete, with the IDs of the selected rows.
using TKxDbGridAfterSelectionChangedEvent = TMethodEvent<TObject*, TStrings*>;

enum TKxDBGridOption : std::uint8_t { ngoAllowDelete };
using TKxDBGridOptions = TSet<TKxDBGridOption, std::uint8_t>;

enum cGridIdentificator : std::uint8_t { giUnknown };

struct TKxGridIdentification {
  cGridIdentificator GridIdentificator = giUnknown;
  TGUID GridID;
  TGUID BOCLSID;
  String Name;
};

// The private message that sorts by the column whose index it carries, as a title click does.
inline constexpr std::uint32_t KX_DBGRID_TITLECLICK = 17467;

using TKxOnAcceptKeyEvent = std::function<void(std::uint16_t Key, TShiftState Shift, bool& AResult)>;
using TDBGridOnCanVisibleColumnEvent = std::function<bool(TColumn* Column)>;
using TKxOnShowCellHintEvent = std::function<void(String& AText, int AColumnIndex, int ARow)>;

inline constexpr StringView SKxSortArrowsResource = u"THEME_SORTARROWS";
inline constexpr StringView SKxSortArrowsMissing = u"Internal image \"THEME_SORTARROWS\" is missing or corrupt.";

class TKCLImageList;

// The shared image list of the sort arrows, cut from the module's strip "THEME_SORTARROWS" in
// squares as high as the strip, its white, silver, grey and black taken as the system's window,
// face, shadow and text colours. Made by the unit's start-up (the arrows decoded when the list is
// first asked for), emptied by its shut-down; loading is serialised by the unit's own lock.
class CFxUtilityImages {
 public:
  CFxUtilityImages() = delete;
  static void InitImages();
  static void DoneImages();
  // Loads the strip again, as the system colours may have changed; nothing before InitImages. A
  // strip that is missing or does not decode is a programming error.
  static void LoadSortArrows();
  // Nil outside InitImages and DoneImages.
  static TKCLImageList* Images();
};

// The grid's data link: keeps the row selection and the expression caches in step with the data
// set, and opens the editor for a field only while the row is being modified.
class TKxDBGridDataLink : public TGridDataLink {
  KX_PUBLISHED(TKxDBGridDataLink)
 public:
  using TGridDataLink::TGridDataLink;

 protected:
  void DataSetChanged() override;
  void EditingChanged() override;
  void FocusControl(TField** AField) override;
};

// The field definitions of a business class, as the business layer answers them for the grid's
// order identifiers; declared here with the one question the grid asks.
class IKxBOFieldDefs : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6E1F0B3A-52C4-4D7E-9A18-0F3C5B7D2E91}");
  // Whether a field of that name is defined; its order identifier in AOrderID.
  virtual bool FindFieldOrderID(const String& AFieldName, String& AOrderID) = 0;
};

class TKxDBGrid : public TKCLDBGrid,
                  public IKxAppContext2,
                  public IKxAppContext,
                  public IKxGridToColumnConnector,
                  public IKxGrid {
  KX_PUBLISHED(TKxDBGrid)
  KX_UNCOUNTED_INTERFACES(IKxAppContext2, IKxAppContext, IKxGridToColumnConnector, IKxGrid)
 public:
  // Finds the grid data set's sort interface and the field a column sorts by.
  class TKxSorterManager : public TObject {
   public:
    explicit TKxSorterManager(TKxDBGrid* AGrid) : fGrid(AGrid) {}
    // The column's field name; else an active extender's field meaning; else empty.
    static String GetFieldFromColumn(TColumn* AColumn);
    // The data set's sort interface; nil without data source, data set or interface.
    Ref<IKRLDataSetSort> Sorter() const;

   private:
    TKxDBGrid* fGrid;
  };

  // A string list that sorts by a key data type (collation for ktString, numbers for the
  // numeric and date types).
  class TKxTypedStringList : public TStringList {
   public:
    TKxKeyDataType DataType() const { return fDataType; }
    void SetDataType(TKxKeyDataType AValue) { fDataType = AValue; }
    void Sort() override;

   private:
    TKxKeyDataType fDataType = ktString;
  };

  // The cell object: decides whether a title shows a sort marker, and which.
  class TKxCell : public TKCLCell {
   public:
    using TKCLCell::TKCLCell;
    void GetSortProperties(TColumn* ADrawColumn, bool ADown, bool& AShowSortMarker, TKxSortState& ASortState,
                           TSortMarker& ASortMarker, TField* AField, TGridDrawState& AState, int ACol, int ARow);
  };

  explicit TKxDBGrid(TComponent* AOwner);
  ~TKxDBGrid() override;

  TKxSorterManager& GetSorterManager();
  // Enabled: a sorter exists and can sort by column ACol's field.
  void CheckTitleButton(int ACol, bool& Enabled);
  bool IsBusinessFieldOrderID(const String& ASortingField, const String& AOrderID);
  // The order a click on the field's title asks for: the reverse of the first matching sort
  // item, ascending without one.
  TKRLDatasetSorting GetSortDescendingForField(const Ref<IKRLSort>& ASorter, const String& AField);

  TKxDBGridColumns& Columns() const { return static_cast<TKxDBGridColumns&>(TKCLDBGrid::Columns()); }

  // IKxAppContext2, IKxAppContext
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override { fAppContext = std::move(AAppContext); }
  // The connected context; else the object space's, else the root context. Kept once found.
  Ref<IKxApplicationContext> GetAppContext() override;

  // IKxGridToColumnConnector
  using TKCLDBGrid::DefaultDrawColumnCell;
  using TKCLDBGrid::Focused;
  using TKCLDBGrid::GetIsColumnFixed;
  void DefaultDrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State) override {
    TKCLDBGrid::DefaultDrawColumnCell(Rect, DataCol, Column, State);
  }
  bool ActiveRowSelected() override { return TKCLDBGrid::ActiveRowSelected(); }
  bool Focused() override { return TKCLDBGrid::Focused(); }
  bool GetIsColumnFixed(int AColumnIndex) override { return TKCLDBGrid::GetIsColumnFixed(AColumnIndex); }
  // Drops the evaluator's channel, then opens one in the grid's object space (nothing without).
  void CreateChannel() override;
  TGridDataLink* GetDataLink() override { return DataLink(); }
  Ref<IKxObjectSpace> GetObjectSpace() override;
  // Made on first use: over a memory data set a field-list evaluator, else an object evaluator.
  TKxQREvaluator* GetEvaluator() override;
  TColor GetColor() override { return Color(); }
  TCanvas* GetCanvas() override { return &Canvas(); }
  TComponentState GetComponentState() override { return ComponentState(); }
  int GetRow() override { return Row(); }
  TKVclCustomDBGrid* GetInstance() override { return this; }
  int GetActiveRecord() override;
  TDataSet* GetDataSet() override;

  // IKxGrid
  TKxDBGridColumns* GetColumns() override { return &Columns(); }
  TGUID GetGridID() override { return fGridIdentification.GridID; }
  bool GetColDefsAreSiteIndependent() override { return fColDefsAreSiteIndependent; }

  void DropChannel();

  // The columns and layouts manager: the host's service once the grid has an object space, the
  // dummy before that and always while designing (where it is never initialised).
  virtual Ref<IKxGridManager> GetColumnsMgr();
  Ref<IKxGridManager> ColumnsMgr() { return GetColumnsMgr(); }
  void SetColDefsAreSiteIndependent(bool Value);
  void SetGridIdentification(const TKxGridIdentification& Value);
  // Brackets in which column changes are not reported to the manager.
  void DisableCheckColumnsDefinition();
  void EnableCheckColumnsDefinition();
  int DisableCheckColumnsDefinitionCounter() const { return fDisableCheckColumnsDefinitionCounter; }

  // Columns by field name. GetColumnByFieldName raises "Column X not found in grid Y" for a
  // name no column shows; the others do nothing for unknown names.
  TColumn* GetColumnByFieldName(const String& AFieldName);
  void HideColumnsByFieldNames(const std::vector<String>& AFieldNames);
  void DeleteColumnByFieldName(const String& AFieldName);
  void DeleteColumnsByFieldNames(const std::vector<String>& AFieldNames);
  void DropColumn(const String& AColumnFieldName);

  // The host's find dialog over this grid.
  void FindValueInGrid();

  // Paint suppression: each EnablePaint lowers the depth (never below 0) and paints at once.
  void DisablePaint();
  void EnablePaint();
  int PaintCounter() const { return fPaintCounter; }
  bool DisconnectedFromAppServer() const { return fDisconnectedFromAppServer; }

  bool CanGridAcceptKey(std::uint16_t AKey, TShiftState AShift) override;
  bool CanVisibleColumn(TColumn* AColumn);
  bool CheckSelectedRows() { return SelectedRows().Count() > 0; }
  // The selected bookmarks in data-set order, cached until the selection changes; with the
  // current-row flag the current row counts as selected. The data set must be a framework one.
  Ref<IKxBookmarkList> GetSortedSelectedRows();
  bool AddActualBookmarkToSortedSelectedRows() const { return fAddActualBookmartToSortedSelectedRows; }
  void SetAddActualBookmarkToSortedSelectedRows(bool AValue) { fAddActualBookmartToSortedSelectedRows = AValue; }
  void DropSortedSelectedRows() { fSortedSelectedRows = nullptr; }
  // Whether the grid's operations may walk the data set by record number or its collection.
  bool IsDataSetSequenced();
  bool IsDataDataSetDriven();
  bool IsDataDataSetDrivenForMark() { return IsDataSetDriven(); }
  bool IsDataSetDriven();
  TKxDataItem* DataItem(const TBookmark& ABookmark);
  String GetID(const TBookmark& ABookmark);

  // Selection changes; each answers the number of selected rows afterwards.
  int SelectRowsFromParams(TKxParameters* AParams);
  int SelectRows(const String& ARows);
  int SelectRows(TStrings* ARows);
  int SelectAll() { return SelectRowsFromParams(nullptr); }
  int UnselectAll() { return UnSelectRows(nullptr); }
  int UnSelectRows(TKxParameters* AParams);
  void InvertSelectedRows();
  int SelectRowsInCommonDataSet(TKxHowToSelectCommonDataSet AHow, TStrings* AList);

  // The selection as lists; the current row stands in for an empty selection with AUseRowSelect.
  void FillListFromSelectedRows(TStrings* AList, bool AUseRowSelect);
  void FillListFromSelectedRows(const Ref<IKxBookmarkList>& AList, bool AUseRowSelect);
  void FillStringFromSelectedRows(String& AString);
  // In data-set order; the current row when nothing is selected.
  void FillSortedListFromSelectedRows(const Ref<IKxBookmarkList>& AList);
  void FillSortedStringsFromSelectedRows(TStrings* AList);
  // The current row alone.
  void FillListFromCurrentRow(const Ref<IKxList<TKxDataItem*>>& AList);
  void FillListFromCurrentRow(TStrings* AList);
  void FillListFromCurrentRow(const Ref<IKxList<String>>& AList);
  // The data items, IDs or monikers of the selection, in the order the selection yields them.
  void FillListFromSelectedRows(const Ref<IKxList<TKxDataItem*>>& AList, bool AUseRowSelect);
  void FillListFromSelectedRows(const Ref<IKxList<String>>& AList, bool AUseRowSelect);
  void FillListFromSelectedRows(const Ref<IKxHashSet<String>>& AList, bool AUseRowSelect);
  void FillListFromSelectedRows(const Ref<IKxList<Ref<IKxBusinessMoniker>>>& AList, bool AUseRowSelect);
  void FillListFromSelectedRows(TList* AList, bool AUseRowSelect);
  void FillStringsFromSelectedRows(TStrings* AList) { FillListFromSelectedRows(AList, true); }
  // In data-set order; the current row when nothing is selected. The moniker overload only adds.
  void FillSortedListFromSelectedRows(const Ref<IKxList<TKxDataItem*>>& AList);
  void FillSortedListFromSelectedRows(TList* AList);
  void FillSortedListFromSelectedRows(TStrings* AList);
  void FillSortedListFromSelectedRows(const Ref<IKxList<String>>& AList);
  void FillSortedListFromSelectedRows(const Ref<IKxList<Ref<IKxBusinessMoniker>>>& AList);
  Ref<IKxValueList> GetSelectedIDs();
  // The current row when AActiveDetail or nothing is selected, else the selection in data-set order.
  Ref<IKxList<TKxDataItem*>> GetSelectedOrCurrentRows(bool AActiveDetail);
  // Adds one string parameter per selected row, holding its ID, to AParam's members.
  void SelectedToParam(TKxParameter* AParam);

  // The cursor to the next or previous selected row in data-set order; true when it moved.
  bool GotoNextBookmark();
  bool GotoPrevBookmark();
  bool GotoNextBookmarkSequenced() { return GotoSelectedSequenced(1); }
  bool GotoPrevBookmarkSequenced() { return GotoSelectedSequenced(-1); }
  bool GotoNextBookmarkNotSequenced() { return GotoSelectedNotSequenced(1); }
  bool GotoPrevBookmarkNotSequenced() { return GotoSelectedNotSequenced(-1); }

  // The delete command: every selected row after one question (with per-row consent and a result
  // report), else the current row after a simple question. Nothing on a read-only grid or
  // without ngoAllowDelete.
  void DoDelete();
  // Lent to the data set as its OnValidateDelete during a mass delete.
  void ValidateDeleteForSelected(TKxDataDataSet* ADataSet, const String& AMsg, bool& APerform);

  // A nesting bracket around selection changes: leaving the outermost one after at least one
  // change fires AfterSelectionChanged once.
  void BeginSelectedRowsChange();
  void EndSelectedRowsChange();
  bool ScrollBarVerticalIsVisible();
  // Takes and releases the update lock; the view does not move.
  void SetLeftCol(int ALeftCol);

  // The linked record counter panel; not owned, forgotten when it is freed.
  TKxInfoGridPanel* InfoGridPanel() const { return fInfoGridPanel; }
  void SetInfoGridPanel(TKxInfoGridPanel* AValue);
  // Pushes the record count, the position and the selected count to the linked panel.
  void RefreshInfoPanel();
  void Invalidate() override;

  // What the record counter panel asks of the grid.
  bool IsPagingDataSet();
  int InfoRecordCount();
  int InfoRecordPosition();

  // The component-area profiler of the grid's context, asked for once it is there.
  Ref<IKxProfiler> GetProfiler();
  void ProfilerEnter(const String& AName);
  void ProfilerExit(const String& AName);

  TKxDBGridOptions KxOptions() const { return fKxOptions; }
  void SetKxOptions(TKxDBGridOptions AValue) { fKxOptions = AValue; }
  TPoint MouseCoordinates() const { return fMouseCoordinates; }
  TGridCoord MouseCell() const { return fMouseCell; }
  bool ShowMemorySortingMenu() const { return fShowMemorySortingMenu; }
  void SetShowMemorySortingMenu(bool AValue) { fShowMemorySortingMenu = AValue; }
  bool ShowCellHint() const { return fShowCellHint; }
  void SetShowCellHint(bool AValue) { fShowCellHint = AValue; }
  String MultiSelectButtonCaption() const { return fMultiSelectButtonCaption; }
  void SetMultiSelectButtonCaption(const String& AValue);
  String MultiSelectButtonHint() const { return fMultiSelectButtonHint; }
  void SetMultiSelectButtonHint(const String& AValue);
  bool NoAutoColumnRestore() const { return fNoAutoColumnRestore; }
  void SetNoAutoColumnRestore(bool AValue) { fNoAutoColumnRestore = AValue; }
  bool SuppressTitleColumnsSeparators() const { return fSuppressTitleColumnsSeparators; }
  void SetSuppressTitleColumnsSeparators(bool AValue) { fSuppressTitleColumnsSeparators = AValue; }
  void SetSuppressSelectedCountRefresh(bool AValue) { fSuppressSelectedCountRefresh = AValue; }
  const TKxGridIdentification& GridIdentification() const { return fGridIdentification; }
  // The grid's identifier as braced GUID text, and in the 26-character packed form.
  String GridID() const;
  String GridIDPacked() const;
  bool ColDefsAreSiteIndependent() const { return fColDefsAreSiteIndependent; }
  TKxQREvaluator* Evaluator() const { return fEvaluator.get(); }
  TColumn* HintColumn() const { return fHintColumn; }
  int PressedColIndex() const { return fPressedColIndex; }
  TKxColumn* CurrentGridCol() const { return fCurrentGridCol; }
  TKxDBGridPainter& Painter() const { return *fPainter; }
  // The confirmations of a mass delete; made started with the grid.
  TKxAutoConfirmationMaster& DeleteAutoConfirmation() const { return *fDeleteAutoConfirmation; }

  // The image column: a first, fixed column showing per row the picture of Images whose number
  // (from 1) the integer field ImageFieldName holds. It exists while both are set.
  TCustomImageList* Images() const { return fImages; }
  void SetImages(TCustomImageList* AValue);
  String ImageFieldName() const { return fImageFieldName; }
  void SetImageFieldName(const String& AValue);
  void UpdateGridImageColumn();
  TColumn* ImageColumn() const { return fImageColumn; }
  // What the image column is wider than its pictures: 2 with both line options, else 0.
  int GetOffs();
  // Picture AIndex - 1 of Images centred in ARect (none below 1, the last one beyond the list); a
  // fixed cell gets its background first.
  void DrawImage(TCanvas& ACanvas, const TRect& ARect, int AIndex, bool AIsFixed);
  // The inherited offset, one more while the image column exists: it counts as an indicator.
  int GetIndicatorOffset() override;
  // Repaints, without erasing, the marker end of a title cell: the rightmost 10 pixels of its box.
  void InvalidateSortMarker(const TGridCoord& ACoord);
  bool MouseCellPainted() const { return fMouseCellPainted; }
  void Loaded() override;

  void SetMultiSelect(bool AValue) override;
  int GetMinRowHeight() override;
  int GetMinTitleHeight() override;
  // 4 at 96 pixels per inch, at the grid's density.
  int GetEdgeVertical() override;
  TRect NonClientEdges() const override;
  void WndProc(TMessage& AMessage) override;
  void Dispatch(TMessage& AMessage) override;
  void LayoutChanged() override;

  // ---- Grid text, clipboard and spreadsheet transfer ----
  // The header line of the visible columns; AFieldList (cleared by the caller) gets one entry per
  // output column: a field name, an expression column's identificator, or an empty entry.
  void GetTitleLine(String& AText, TStrings* AFieldList, TDataSet* ADataSet);
  // The current record's line for AFieldList; ARow is counted up. Cells whose text holds CR LF
  // are written with a blank instead and, with a list, recorded with their own text.
  void GetRowLine(String& AText, TStrings* AFieldList, TDataSet* ADataSet, const TKxLineBreakList& ALineBreaks,
                  int& ARow);
  void GetRowText(String& AText, TStrings* AFieldList, TDataSet* ADataSet);
  // One value with its trailing TAB.
  String FormatFieldForTransfer(TField* AField, TDataSet* ADataSet);
  // AOwnText is what the list records for the cell: AText itself when empty.
  static void ReplaceLineBreaks(String& AResult, const String& AText, const TKxLineBreakList& ALineBreaks, int ARow,
                                int ACol, const String* AOwnText = nullptr);
  // The selected rows (or the current one) as grid text on the clipboard.
  void SaveDataToClipboard(bool AWithQuestion, int ALimit);
  void SaveDataToClipboardSequenced(TStrings* AList, bool AWithQuestion, int ALimit);
  void SaveDataToClipboardNotSequenced(TStrings* AList, bool AWithQuestion, int ALimit);
  void SaveDataToClipboard2(bool AWithQuestion, int ALimit);
  void SaveDataToClipboard2Sequenced(bool AWithQuestion, int ALimit);
  void SaveDataToClipboard2NotSequenced(bool AWithQuestion, int ALimit);
  // AWithColumnHeading: 0 rows only, 2 the field list alone, else the header line and the rows.
  void SaveDataToStrings(bool AWithQuestion, int AWithColumnHeading, bool ASelectRowsAgain, bool AShowWaitWin,
                         int ALimit, TStrings* AList);
  void SaveDataToStringsSequenced(TStrings* mList, bool AWithQuestion, int AWithColumnHeading, bool ASelectRowsAgain,
                                  bool AShowWaitWin, int ALimit, TStrings* AList);
  void SaveDataToStringsNotSequenced(TStrings* mList, bool AWithQuestion, int AWithColumnHeading,
                                     bool ASelectRowsAgain, bool AShowWaitWin, int ALimit, TStrings* AList);
  void CopyCellContentToClipboard();
  // The selected rows (or the current one) opened in a spreadsheet program.
  void ExportData(bool AWithQuestion, int ALimit);
  void ExportDataSequenced(TStrings* AList, bool AWithQuestion, int ALimit);
  void ExportDataNotSequenced(TStrings* AList, bool AWithQuestion, int ALimit);
  void ExportDataToOffice(TStrings* AColumns, const Ref<IKxTempFile>& AFile, TDataSet* ADataSet,
                          const TKxLineBreakList& ALineBreaks);

  // ---- Title menu ----
  class TKxTitleMenu;
  // Made on first use, owned by the grid.
  TKxTitleMenu& TitleMenu();
  // Rebuilds the title menu's items for no particular column.
  void RebuildTitleMenu();
  // AParentMenu gets copies of the items of the title menu's column display submenu.
  void AddTitleMenuColumnItems(TMenuItem* AParentMenu);
  TKxRebuildTitleMenuEvent AfterRebuildTitleMenu;

  TKxOnAcceptKeyEvent OnAcceptKey;
  TDBGridOnCanVisibleColumnEvent OnCanVisibleColumn;
  TKxOnShowCellHintEvent OnShowCellHint;
  TKxOnGetObjectSpaceEvent OnGetObjectSpace;
  TNotifyEvent OnChangeColumnsDefinition;
  // Fired once a change of the selected rows is complete, with the selected rows' IDs.
  TKxDbGridAfterSelectionChangedEvent AfterSelectionChanged;
  // Further field names (a text) the find dialog offers.
  std::function<void(TObject* Sender, String& AFieldNames)> OnGetAdditionalFieldsForFindDialog;

 protected:
  std::unique_ptr<TDBGridColumns> CreateColumns() override;
  std::unique_ptr<TGridDataLink> CreateDataLink() override;
  void Paint() override;
  bool SuppressEditorRefresh() override { return true; }
  bool ShowVertLines() override;
  bool CanShowEditor() override;
  void ColWidthsChanged() override;
  void TitleClick(TColumn* AColumn) override;
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
  TAlignment ColumnAlignment(int ACol) override;
  void DrawStyleCellText(TCanvas& ACanvas, TRect ATextRect, const String& AText, bool ATitleText,
                         TTextFormat ATextFormat) override;
  String GetFieldDisplayText(TField* AField) override;
  void GetBtnParams(TColumn* AColumn, TFont* AFont, TColor& ABackground, TSortMarker& ASortMarker,
                    bool AIsDown) override;
  std::unique_ptr<TKCLCell> CreateCell() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  // Keyboard and mouse selection (uKxDBGridKeys.cpp). The key handlers answer true when the key
  // is left to the base grid.
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  bool KeyDownSequenced(std::uint16_t& AKey, TShiftState& AShift) { return KeyDownBy(true, AKey, AShift); }
  bool KeyDownNotSequenced(std::uint16_t& AKey, TShiftState& AShift) { return KeyDownBy(false, AKey, AShift); }
  void MoveAndSelectSequenced(bool AExtend, int ADelta, TKxSelectionMarkMode AMode, bool AMark, TShiftState AShift);
  // AOverRows: toggle every row passed and the row reached, as the sequenced strategy does;
  // otherwise the toggle mode toggles the current row and moves on.
  void MoveAndSelectNotSequenced(int ADelta, TKxSelectionMarkMode AMode, TShiftState AShift, bool AOverRows = false);
  void UpdateSelectionAnchor(TShiftState AShift, int ADelta);
  void MarkWhileMoving(int ADelta, TKxSelectionMarkMode AMode, bool AOverRows = false);
  // AKind: 0 by ACount records, 1 to the first, 2 to the last record.
  void MoveWithoutSelection(int ACount, int AKind);
  void MoveCursor(int ACount, int AKind);
  void MoveCursorDirect(int ACount, int AKind);
  void MoveCursorStepwise(int ACount, int AKind);
  void MoveUp(bool AExtend, TKxSelectionMarkMode AMode, bool AMark, TShiftState AShift);
  void MoveDown(bool AExtend, TKxSelectionMarkMode AMode, bool AMark, TShiftState AShift);
  // The selection part of a mouse press, before the base grid's handling.
  void MouseSelection(TMouseButton AButton, TShiftState AShift, int X, int Y);

  // A column whose extender is active has its cell drawn by the extender.
  void DrawColumnCell(const TRect& ARect, int ADataCol, TColumn* AColumn, TGridDrawState AState) override;
  // The record indicator of row ARow: 0 browse, 1 edit, 2 insert for the active row; 3 for a
  // selected row of a multi-select grid, 4 when it is the active one.
  void GetIndicatorKind(int ARow, TRect& ARect, int& AKind) override;
  // Follows the title cell under the mouse while styles are enabled.
  void MouseMove(TShiftState AShift, int X, int Y) override;
  // The grid core's minimum heights, which the size mode replaces.
  virtual std::uint8_t RowHeightMode() const;

 protected:
  // The selection's change notification: forwards to the handler installed before, counts the
  // change and drops the sorted selection, inside a change bracket.
  void BookmarksChanged(void* Sender);
  virtual void DoSelectedRowsChange();

 private:
  void HintMouseMove(TMessage& AMessage);
  // CM_HINTSHOW: whether the pointer is still over what the hint was set for.
  void HintShow(THintInfo& AInfo, LRESULT& AResult);
  void TitleClickMessage(TMessage& AMessage);
  void MouseLeave();
  void ImagesChanged(void* Sender);
  friend class TKxDBGridColumns;
  void UpdateVerticalScrollBar() const;
  int SelectRowsSequenced(TStrings* AIDs);
  int SelectRowsNotSequenced(TStrings* AIDs);
  int UnSelectRowsSequenced(TKxParameters* AParams);
  int UnSelectRowsNotSequenced(TKxParameters* AParams);
  int ClearSelection();
  bool GotoSelectedSequenced(int ADirection);
  bool GotoSelectedNotSequenced(int ADirection);
  // The data items of the selection in data-set order (framework data sets).
  std::vector<TKxDataItem*> SortedSelectedItems();
  // Paints at once on the window's surface (a direct paint, outside the kernel's paint cycle).
  void PaintNow();
  bool KeyDownBy(bool ASequenced, std::uint16_t& AKey, TShiftState& AShift);
  // The move without marking of the strategy (a sequenced move resets the anchor).
  void MoveRows(bool ASequenced, int ADelta, TShiftState AShift);
  // Ends a keyboard move: the shift state remembered, the panel refreshed, the update lock released.
  void EndKeyboardMove(TShiftState AShift);
  // The data items of the selection in the order the selection yields them (framework data sets).
  std::vector<TKxDataItem*> SelectedItems(bool AUseRowSelect, StringView AMethod);
  // The IDs of the selection by the strategy: from the data items, or by bookmark.
  std::vector<String> SelectedIDs(bool AUseRowSelect);
  std::vector<String> SortedSelectedIDs();
  void UnlinkInfoGridPanel();

  TKxInfoGridPanel* fInfoGridPanel = nullptr;
  int fAnchorRecNo = 0;
  TBookmark fAnchorBookmark;
  bool fLastSelection = false;
  int fLastSelectionDirection = 0;
  TBookmark fLastSelectionBookmark;
  TShiftState fLastShift;
  TKxDBGridOptions fKxOptions{ngoAllowDelete};
  TPoint fMouseCoordinates;
  int fPaintCounter = 0;
  std::unique_ptr<TKxQREvaluator> fEvaluator;
  TKxGridIdentification fGridIdentification;
  bool fColDefsAreSiteIndependent = false;
  TColumn* fHintColumn = nullptr;
  bool fShowCellHint = false;
  String fMultiSelectButtonCaption;
  String fMultiSelectButtonHint;
  bool fNoAutoColumnRestore = false;
  TKxColumn* fCurrentGridCol = nullptr;
  int fPressedColIndex = -1;
  bool fDisconnectedFromAppServer = false;
  bool fSuppressSelectedCountRefresh = false;
  std::unique_ptr<TKxDBGridPainter> fPainter;
  TCustomImageList* fImages = nullptr;
  std::unique_ptr<TChangeLink> fImageChangeLink;
  String fImageFieldName;
  TColumn* fImageColumn = nullptr;
  bool fSuppressTitleColumnsSeparators = false;
  bool fShowMemorySortingMenu = true;
  TGridCoord fMouseCell{-1, -1};
  bool fMouseCellPainted = false;
  int fBeginEndSelectedRowsChangeCounter = 0;
  int fSelectedRowsChangeCounter = 0;
  TNotifyEvent fOldOnSelectedRowsChange;
  Ref<IKxBookmarkList> fSortedSelectedRows;
  String fActualConfirmationObjectName;
  bool fCancelDeleteSelected = false;
  bool fAddActualBookmartToSortedSelectedRows = false;
  std::unique_ptr<TKxAutoConfirmationMaster> fDeleteAutoConfirmation;
  Ref<IKxProfiler> fProfiler;
  Ref<IKxApplicationContext> fAppContext;
  mutable bool fInScrollBarRule = false;
  Ref<IKxGridManager> fColumnsMgr;
  std::unique_ptr<TKxSorterManager> fSorterManager;
  int fDisableCheckColumnsDefinitionCounter = 0;
  TKxTitleMenu* fTitleMenu = nullptr;
};

// Writes AText into AFileName (created or overwritten) in code page ACodePage, after that
// encoding's byte-order mark.
void WriteTextToFile(const String& AFileName, const String& AText, int ACodePage);

// Brackets an operation with the grid's profiler, also when it raises.
class TKxDBGridProfilerBracket {
 public:
  TKxDBGridProfilerBracket(TKxDBGrid& AGrid, String AName) : fGrid(AGrid), fName(std::move(AName)) {
    fGrid.ProfilerEnter(fName);
  }
  ~TKxDBGridProfilerBracket() {
    try {
      fGrid.ProfilerExit(fName);
    } catch (...) {
    }
  }
  TKxDBGridProfilerBracket(const TKxDBGridProfilerBracket&) = delete;
  TKxDBGridProfilerBracket& operator=(const TKxDBGridProfilerBracket&) = delete;

 private:
  TKxDBGrid& fGrid;
  String fName;
};

// Start-up of the business grid units, run on the first grid made: the scrolling style hook for
// the grid class and the expression columns' cache size. Counted: only the matching last
// finalisation removes the hook.
void InitializeKxDBGrid();
void FinalizeKxDBGrid();

}  // namespace kx
