// What the business data grid, its columns and their expression extenders see of each other:
// the kinds and display types of user-defined columns, the grid as its expression columns use
// it, the column as its extender uses it, the column as the columns and layouts manager reads
// it, the extender's own interfaces, and the columns and layouts manager with its layouts. The
// grid, the column and the extender implement theirs without reference counting: each lives as
// long as its owner keeps it.
#pragma once

#include <cstdint>

#include "backend/uBackendContext.h"
#include "grids/KVclGrids.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Interfaces.h"
#include "script/uEvalObjResultTypes.h"

namespace kx {

// Declared by name only, since this header uses them through pointers and references. Code that
// calls into them must include their own headers.
class TColumn;
class TDataSet;
class TGridDataLink;
class TKVclCustomDBGrid;
class TKxDBGridColumns;
class TKxQREvaluator;
class TKxParameters;
class IKxContext;

// The numbers are written out and kept in one byte. Append new kinds instead of renumbering, since
// any value converted to or from its ordinal depends on them.
enum TKxUserDefColType : std::uint8_t { udtLinked = 0, udtCounted = 1, udtExpression = 2 };
// Chosen independently of the column type: columns and extenders answer the two through separate
// methods.
enum TKxUserDefColDisplayType : std::uint8_t {
  uddtDefault = 0,
  uddtCheck = 1,
  uddtPercent = 2,
  uddtRol = 3,
  uddtDateTime = 4,
  uddtDifferenceInQuantity = 5
};

// These specializations must be declared before their first use in a source file, otherwise the
// general template would be instantiated there instead.
template <>
PTypeInfo TypeInfoOf<TKxUserDefColType>();
template <>
PTypeInfo TypeInfoOf<TKxUserDefColDisplayType>();

// What expression columns need of their grid.
class IKxGridToColumnConnector : public IInterface {
 public:
  // The identifier is what interface queries match on, so it must stay unique and unchanged.
  KX_INTERFACE(IInterface, "{40459338-D64C-4B58-A6DD-2C57E05C35F5}");
  virtual void DefaultDrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State) = 0;
  virtual bool ActiveRowSelected() = 0;
  virtual bool Focused() = 0;
  virtual bool GetIsColumnFixed(int AColumnIndex) = 0;
  virtual void CreateChannel() = 0;
  virtual TGridDataLink* GetDataLink() = 0;
  // Handed out as a counted reference, unlike the plain pointers around it, which stay valid only
  // as long as their owner keeps the object.
  virtual Ref<IKxObjectSpace> GetObjectSpace() = 0;
  virtual TKxQREvaluator* GetEvaluator() = 0;
  virtual TColor GetColor() = 0;
  virtual TCanvas* GetCanvas() = 0;
  virtual TComponentState GetComponentState() = 0;
  virtual int GetRow() = 0;
  // Leads from the interface to the grid object itself, for calls that this interface does not
  // offer.
  virtual TKVclCustomDBGrid* GetInstance() = 0;
  virtual int GetActiveRecord() = 0;
  virtual TDataSet* GetDataSet() = 0;
};

// What an extender needs of its column.
class IKxColumnToColExtenderConnector : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{433F2F92-A198-4998-B23B-04901495FCE7}");
  // A plain pointer, because the grid is not reference counted: holding it does not keep the grid
  // alive.
  virtual IKxGridToColumnConnector* GetGrid() = 0;
  virtual String GetFieldName() = 0;
  // The setters for field name, alignment and index let an extender change its column, so the link
  // works in both directions.
  virtual void SetFieldName(const String& AValue) = 0;
  virtual TAlignment GetAlignment() = 0;
  virtual void SetAlignment(TAlignment Value) = 0;
  virtual int GetIndex() = 0;
  virtual void SetIndex(int Value) = 0;
  virtual TColumn* GetInstance() = 0;
};

// What the columns and layouts manager reads of a column.
class IKxGridColumn : public IInterface {
 public:
  // Offers getters only, so the manager cannot change a column through it. Most of the answers
  // have a counterpart in IKxColExtender.
  KX_INTERFACE(IInterface, "{5CD8BB0A-20EF-4BF8-83D5-93843CFAD391}");
  virtual String CookFieldName() = 0;
  // Layout items answer a text of the same name, and the manager's IndexOfColumn searches by it;
  // that is how a stored entry can be matched to a live column.
  virtual String GetIdentificator() = 0;
  virtual bool GetVisible() = 0;
  virtual int GetRealWidth() = 0;
  virtual String GetTitleCaption() = 0;
  virtual bool GetIsFixed() = 0;
  virtual bool GetActive() = 0;
  virtual bool GetActiveOnSystem() = 0;
  virtual bool GetIsSystem() = 0;
  virtual bool GetIsDesign() = 0;
  virtual TKxUserDefColType GetColumnType() = 0;
  virtual TKxUserDefColDisplayType GetDisplayType() = 0;
  // Separate from CookFieldName above: a caller must choose which of the two field names it wants.
  virtual String GetExtenderFieldName() = 0;
  virtual String GetExpression() = 0;
  virtual String GetDisplayLinkedField() = 0;
  virtual bool GetConditionalFormat() = 0;
  virtual String GetCondition() = 0;
  // The flag and the colour are answered separately, so no colour value has to double as "not
  // set". The back colour and the unconditional colours below follow the same pattern.
  virtual bool GetIsCondForeColor() = 0;
  virtual TColor GetCondForeColor() = 0;
  virtual bool GetIsCondBackColor() = 0;
  virtual TColor GetCondBackColor() = 0;
  virtual String GetExpressionBackColor() = 0;
  virtual bool GetBackFillRectangle() = 0;
  virtual bool GetCondBold() = 0;
  virtual bool GetCondItalic() = 0;
  virtual bool GetIsForeColor() = 0;
  virtual TColor GetForeColor() = 0;
  virtual bool GetIsBackColor() = 0;
  virtual TColor GetBackColor() = 0;
  virtual bool GetBold() = 0;
  virtual bool GetItalic() = 0;
  virtual String GetDisplayMask() = 0;
  virtual bool GetDisplayPercent() = 0;
};

// The expression extender of a column.
class IKxColExtender : public IInterface {
 public:
  // Starts with evaluation, drawing and cache control; the rest is mostly pairs of getter and
  // setter for the column's definition. An extender's user reads and writes the definition here,
  // while the manager reads a column through IKxGridColumn.
  KX_INTERFACE(IInterface, "{5C883AB4-AD47-4665-A85E-759537D014DA}");
  virtual String GetProperDBMeaning() = 0;
  // ADataset nil: the grid's data set.
  virtual TKxEvalDisplayResult GetDisplayValue(TDataSet* ADataset) = 0;
  // The expression comes as an argument and need not be the one GetExpression answers, so other
  // texts of the definition, such as a condition, can be evaluated by the same call.
  virtual TKxEvalDisplayResult Evaluate(const String& AExpression, int ASubKey, TDataSet* ADataset) = 0;
  virtual void Draw(const TRect& ARect, TGridDrawState AState) = 0;
  // The text form of the display value, for callers that do not want to handle a
  // TKxEvalDisplayResult.
  virtual String GetDisplayValueAsString(TDataSet* ADataset) = 0;
  virtual void ClearCache() = 0;
  // Limited to the current row, for a change that touches one record; ClearCache has no such
  // limit.
  virtual void ClearCacheOnCurrentRow() = 0;
  virtual TKxUserDefColType GetColumnType() const = 0;
  virtual void SetColumnType(TKxUserDefColType AValue) = 0;
  virtual TKxUserDefColDisplayType GetDisplayType() const = 0;
  virtual void SetDisplayType(TKxUserDefColDisplayType AValue) = 0;
  virtual String GetFieldName() const = 0;
  virtual void SetFieldName(const String& AValue) = 0;
  virtual String GetExpression() const = 0;
  virtual void SetExpression(const String& AValue) = 0;
  virtual String GetDisplayLinkedField() const = 0;
  virtual void SetDisplayLinkedField(const String& AValue) = 0;
  virtual bool GetActive() const = 0;
  virtual void SetActive(bool AValue) = 0;
  virtual String GetDisplayMask() const = 0;
  virtual void SetDisplayMask(const String& AValue) = 0;
  virtual String GetColumnID() const = 0;
  virtual void SetColumnID(const String& AValue) = 0;
  virtual bool GetIsSystem() const = 0;
  virtual void SetIsSystem(bool AValue) = 0;
  virtual bool GetIsDesign() const = 0;
  virtual void SetIsDesign(bool AValue) = 0;
  virtual bool GetConditionalFormat() const = 0;
  virtual void SetConditionalFormat(bool AValue) = 0;
  virtual String GetCondition() const = 0;
  virtual void SetCondition(const String& AValue) = 0;
  virtual bool GetIsCondForeColor() const = 0;
  virtual void SetIsCondForeColor(bool AValue) = 0;
  virtual TColor GetCondForeColor() const = 0;
  virtual void SetCondForeColor(TColor AValue) = 0;
  virtual bool GetIsCondBackColor() const = 0;
  virtual void SetIsCondBackColor(bool AValue) = 0;
  virtual TColor GetCondBackColor() const = 0;
  virtual void SetCondBackColor(TColor AValue) = 0;
  virtual String GetExpressionBackColor() const = 0;
  virtual void SetExpressionBackColor(const String& AValue) = 0;
  virtual bool GetBackFillRectangle() const = 0;
  virtual void SetBackFillRectangle(bool AValue) = 0;
  virtual bool GetCondBold() const = 0;
  virtual void SetCondBold(bool AValue) = 0;
  virtual bool GetCondItalic() const = 0;
  virtual void SetCondItalic(bool AValue) = 0;
  virtual bool GetIsForeColor() const = 0;
  virtual void SetIsForeColor(bool AValue) = 0;
  virtual TColor GetForeColor() const = 0;
  virtual void SetForeColor(TColor AValue) = 0;
  virtual bool GetIsBackColor() const = 0;
  virtual void SetIsBackColor(bool AValue) = 0;
  virtual TColor GetBackColor() const = 0;
  virtual void SetBackColor(TColor AValue) = 0;
  virtual bool GetBold() const = 0;
  virtual void SetBold(bool AValue) = 0;
  virtual bool GetItalic() const = 0;
  virtual void SetItalic(bool AValue) = 0;
  virtual bool GetDisplayPercent() const = 0;
  virtual void SetDisplayPercent(bool AValue) = 0;
  // This flag and its colour have no counterpart in IKxGridColumn, so the manager does not see
  // them through that interface.
  virtual bool GetIsOver100Color() const = 0;
  virtual void SetIsOver100Color(bool AValue) = 0;
  virtual TColor GetOver100Color() const = 0;
  virtual void SetOver100Color(TColor AValue) = 0;
  // The object behind the interface as a plain pointer; it has no setter, and the caller does not
  // own it.
  virtual TPersistent* GetInstance() = 0;
  // Held as text and not as a TGUID, unlike the site identifier of IKxGridManager, so a caller
  // that needs the identifier must convert it.
  virtual String GetBusinessObjectCLSID() const = 0;
  virtual void SetBusinessObjectCLSID(const String& AValue) = 0;
};

// Ties an extender to its column. It is an interface of its own, so a holder of IKxColExtender has
// to query for it before setting the column.
class IKxColExtenderExt : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{8544715E-9B6E-415D-8AAC-BFE7D2939580}");
  virtual IKxColumnToColExtenderConnector* GetColumn() = 0;
  // The column is passed as an uncounted pointer, so it must outlive the extender's use of it or
  // be replaced before it goes.
  virtual void SetColumn(IKxColumnToColExtenderConnector* AValue) = 0;
};

// The grid as its columns and layouts manager sees it.
class IKxGrid : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{F775D3DD-A0A6-433B-AD2C-613C7B7A8957}");
  virtual TKxDBGridColumns* GetColumns() = 0;
  // The same kind of identifier that the layouts storage expects as AGridID in Prepare.
  virtual TGUID GetGridID() = 0;
  virtual bool GetColDefsAreSiteIndependent() = 0;
};

// ---- Columns and layouts manager ----
//
// The host supplies the real manager; only the calls the grid and its title menu make are
// fixed. A layout item's four operations are this build's choice: a layout entry names its
// column, its width, its visibility and its caption.

class IKxGridLayoutItem : public IInterface {
 public:
  // Has no setters, so through this interface an entry is replaced rather than edited.
  KX_INTERFACE(IInterface, "{BD1BC82E-1FC4-462A-9EE8-72B3E13C4651}");
  virtual String GetIdentificator() = 0;
  virtual int GetWidth() = 0;
  virtual bool GetVisible() = 0;
  virtual String GetTitleCaption() = 0;
};

// One named arrangement of columns: its own settings, a list of items reached by index, and
// operations on the whole layout such as copying, applying and packing into a string.
class IKxGridLayout : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{AA5931D3-C625-4275-B463-D66282751F51}");
  virtual String GetName() = 0;
  virtual void SetName(const String& AValue) = 0;
  virtual bool GetGlobal() = 0;
  virtual void SetGlobal(bool AValue) = 0;
  virtual int GetCount() = 0;
  virtual Ref<IKxGridLayoutItem> GetItem(int AIndex) = 0;
  virtual bool GetIsDefault() = 0;
  virtual void SetIsDefault(bool AValue) = 0;
  virtual String GetTag() = 0;
  virtual void SetTag(const String& AValue) = 0;
  virtual Ref<IKxGridLayoutItem> New() = 0;
  // Takes an item as a separate step from New, which only answers one.
  virtual int Add(const Ref<IKxGridLayoutItem>& AItem) = 0;
  virtual void Delete(int AIndex) = 0;
  virtual void Clear() = 0;
  virtual void Assign(const Ref<IKxGridLayout>& ASource) = 0;
  // Takes a whole layout as its source like Assign, but is meant for the columns alone.
  virtual void AssignColumns(const Ref<IKxGridLayout>& ASource) = 0;
  virtual void Use() = 0;
  // Counterpart of SaveToPackedColumns: the string made there is the form expected here, so a
  // change of the format must be made in both.
  virtual void LoadFromPackedColumns(const String& AValue) = 0;
  virtual String SaveToPackedColumns() = 0;
  // Searches by column identifier, not by caption or layout name.
  virtual int IndexOf(const String& AColID) = 0;
};

class IKxGridLayouts : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{759899A6-9BBF-45B1-ADDA-54C8501B35DC}");
  virtual int GetCount() = 0;
  virtual Ref<IKxGridLayout> GetItem(int AIndex) = 0;
  virtual Ref<IKxGridLayout> New() = 0;
  virtual int Add(const Ref<IKxGridLayout>& ALayout) = 0;
  virtual void Delete(int AIndex) = 0;
  // The name alone does not identify a layout: a global one and one that is not global may share
  // it, so both parts are given.
  virtual int IndexOf(const String& AName, bool AGlobal) = 0;
  // Takes no layout, so the caller need not know which one is the default at present.
  virtual void UnsetDefault() = 0;
  virtual Ref<IKxGridLayout> GetDefaultLayout() = 0;
  virtual void Clear() = 0;
};

class IKxGridLayoutsStorage : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{1A0CA7F9-B285-43AA-B8C7-68B3EA7F1712}");
  // Comes before the other calls: saving, deleting and loading take no context, site or grid, so
  // they depend on what was given here.
  virtual void Prepare(const Ref<IKxContext>& AContext, const TGUID& ASiteCLSID, const TGUID& AGridID) = 0;
  // Adds an explicit user to the same scope; the shorter form leaves the user to the
  // implementation.
  virtual void Prepare(const Ref<IKxContext>& AContext, const TGUID& ASiteCLSID, const TGUID& AGridID,
                       const String& AUserID) = 0;
  virtual void Save(const Ref<IKxGridLayout>& ALayout) = 0;
  virtual void Delete(const Ref<IKxGridLayout>& ALayout) = 0;
  virtual void SaveDefault(const Ref<IKxGridLayout>& ALayout) = 0;
  // Needs no layout, unlike Delete: the prepared scope is enough to find the default.
  virtual void DeleteDefault() = 0;
  // The caller supplies the list and the storage fills that object; the reference itself is
  // constant and cannot be replaced by another list.
  virtual void Load(const Ref<IKxGridLayouts>& ALayouts) = 0;
  virtual void LoadDefault(const Ref<IKxGridLayouts>& ALayouts) = 0;
};

class IKxGridManager : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{DE03856D-670B-4B62-B21C-55557262369C}");
  // The grid arrives as an uncounted pointer, so the manager must not use it after the grid is
  // gone.
  virtual void Init(IKxGrid* AGrid) = 0;
  virtual void EditDialog() = 0;
  // Lets a caller ask before offering EditDialog.
  virtual bool GetSupportsEdit() = 0;
  virtual TGUID GetGridID() = 0;
  virtual TGUID GetSiteCLSID() = 0;
  // The site can be set here while the grid's identifier has only a getter; together they are the
  // two identifiers that the storage's Prepare takes.
  virtual void SetSiteCLSID(const TGUID& ACLSID) = 0;
  virtual Ref<IKxGridLayoutsStorage> GetLayoutStorage() = 0;
  virtual Ref<IKxGridLayouts> GetLayouts() = 0;
  virtual Ref<IKxGridLayouts> GetVolatileLayouts() = 0;
  // Copies from the grid into the given layout; the opposite direction is the layout's own Use.
  virtual void RefillFromGrid(const Ref<IKxGridLayout>& ALayout) = 0;
  virtual void RecreateFactoryLayout() = 0;
  virtual Ref<IKxGridLayout> GetFactoryLayout() = 0;
  virtual Ref<IKxGridLayout> GetCloseLayout() = 0;
  virtual Ref<IKxGridLayout> GetUnsavedColumnsLayout() = 0;
  virtual Ref<IKxGridLayout> GetActiveLayout() = 0;
  virtual Ref<IKxGridLayout> GetProcessingLayout() = 0;
  // Reads from the parameters under the given name; SaveAgendaFinalLayout must be given the same
  // name for its layout to be found again.
  virtual void LoadAgendaInitialLayout(const String& AParamName, TKxParameters* AParams) = 0;
  virtual void SaveAgendaFinalLayout(const String& AParamName, TKxParameters* AParams) = 0;
  virtual void ColumnsChanged() = 0;
  virtual void Reset() = 0;
  virtual bool IsDummy() = 0;
  // A plain flag and not a counter: code that may run nested should read the old value first and
  // put that back instead of simply setting False.
  virtual void SetDisableActiveLayoutChange(bool AValue) = 0;
  virtual bool GetDisableActiveLayoutChange() = 0;
  // Columns are not reference counted, so holding this reference does not keep a column alive
  // after it is deleted.
  virtual Ref<IKxGridColumn> GetColumn(int AIndex) = 0;
  virtual int GetColumnCount() = 0;
  virtual void DeleteColumn(int AIndex) = 0;
  virtual int IndexOfColumn(const String& AIdentificator) = 0;
};

// The key of the host's columns and layouts manager in the application context's services.
inline constexpr TGUID CLSID_KxGridManager = TGUID::FromLiteral("{22D38CFF-0433-4335-A5AD-BCD850E5A762}");

}  // namespace kx
