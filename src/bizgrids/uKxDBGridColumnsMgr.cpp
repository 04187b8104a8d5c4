// The business data grid's link to its columns and layouts manager, its operations on columns
// by field name and its find dialog.
//
// Choices of this build where the behaviour is left open:
// - A context without a service container, or a container without a grid manager (or answering
//   nil), leaves the grid with the dummy manager, initialised like a real one; the next read asks
//   again. Column resizing asks for the manager, so a cast error there would break every grid
//   on a host that offers no manager.
#include <vector>

#include "backend/uBackendContext.h"
#include "bizgrids/iGridFindDialog.h"
#include "bizgrids/oDummyGridColumnsManager.h"
#include "bizgrids/uKxDBGrid.h"
#include "bo/iKxCore.h"
#include "controls/uHelperTControl.h"
#include "core/iKRLBuffers.h"
#include "core/uCoreFunc.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

namespace {

Ref<IKxGridManager> ServiceGridManager(TKxDBGrid& AGrid) {
  Ref<IKxServiceContainer> services;
  if (!Supports<IKxServiceContainer>(AGrid.GetAppContext(), services)) return nullptr;
  Ref<IKxGridManager> manager;
  Supports<IKxGridManager>(services->GetService(CLSID_KxGridManager), manager);
  return manager;
}

bool IsOneOf(const String& AName, const std::vector<String>& ANames) {
  for (const String& name : ANames)
    if (name == AName) return true;
  return false;
}

}  // namespace

Ref<IKxGridManager> TKxDBGrid::GetColumnsMgr() {
  if (ComponentState().Contains(csDesigning)) {
    if (!fColumnsMgr) fColumnsMgr = MakeRef<TKxDummyGridColumnsManager>();
    return fColumnsMgr;
  }
  if (!fColumnsMgr || fColumnsMgr->IsDummy()) {
    const bool hasSpace = static_cast<bool>(GetObjectSpace());
    Ref<IKxGridManager> manager = hasSpace ? ServiceGridManager(*this) : nullptr;
    if (manager) {
      fColumnsMgr = std::move(manager);
      fColumnsMgr->Init(this);
    } else if (!fColumnsMgr) {
      fColumnsMgr = MakeRef<TKxDummyGridColumnsManager>();
      fColumnsMgr->Init(this);
    }
  }
  return fColumnsMgr;
}

void TKxDBGrid::SetColDefsAreSiteIndependent(bool Value) {
  if (Value == fColDefsAreSiteIndependent) return;
  fColDefsAreSiteIndependent = Value;
  GetColumnsMgr()->Reset();
}

void TKxDBGrid::SetGridIdentification(const TKxGridIdentification& Value) {
  if (KRLGuid::Compare(Value.GridID, fGridIdentification.GridID)) return;
  fGridIdentification = Value;
  GetColumnsMgr()->Reset();
}

void TKxDBGrid::DisableCheckColumnsDefinition() { ++fDisableCheckColumnsDefinitionCounter; }

void TKxDBGrid::EnableCheckColumnsDefinition() {
  --fDisableCheckColumnsDefinitionCounter;
  Assert(fDisableCheckColumnsDefinitionCounter >= 0, u"uKxDBGrid", __LINE__);
}

void TKxDBGrid::ColWidthsChanged() {
  TKCLDBGrid::ColWidthsChanged();
  if (fDisableCheckColumnsDefinitionCounter >= 1) return;
  GetColumnsMgr()->ColumnsChanged();
  if (!InProcessLoading(this) && OnChangeColumnsDefinition) OnChangeColumnsDefinition(this);
}

TColumn* TKxDBGrid::GetColumnByFieldName(const String& AFieldName) {
  const String wanted = LowerCase(AFieldName);
  for (int i = 0; i < Columns().Count(); ++i)
    if (LowerCase(Columns()[i]->FieldName()) == wanted) return Columns()[i];
  AssertionFailure(u"Column " + AFieldName + u" not found in grid " + GetName(), u"uKxDBGrid", __LINE__);
}

void TKxDBGrid::HideColumnsByFieldNames(const std::vector<String>& AFieldNames) {
  for (int i = 0; i < Columns().Count(); ++i) {
    TKxColumn* column = Columns()[i];
    if (IsOneOf(column->FieldName(), AFieldNames) || IsOneOf(column->ColExtender()->GetFieldName(), AFieldNames))
      column->SetVisible(false);
  }
}

void TKxDBGrid::DeleteColumnByFieldName(const String& AFieldName) {
  for (int i = 0; i < Columns().Count(); ++i) {
    if (CFxString::AnsiSame(Columns()[i]->FieldName(), AFieldName)) {
      Columns().Delete(i);
      return;
    }
  }
}

void TKxDBGrid::DeleteColumnsByFieldNames(const std::vector<String>& AFieldNames) {
  for (int i = Columns().Count() - 1; i >= 0; --i) {
    TKxColumn* column = Columns()[i];
    if (IsOneOf(column->FieldName(), AFieldNames) || IsOneOf(column->ColExtender()->GetFieldName(), AFieldNames))
      Columns().Delete(i);
  }
}

void TKxDBGrid::DropColumn(const String& AColumnFieldName) { DeleteColumnByFieldName(AColumnFieldName); }

void TKxDBGrid::FindValueInGrid() {
  String addFields;
  if (OnGetAdditionalFieldsForFindDialog) OnGetAdditionalFieldsForFindDialog(this, addFields);
  const Ref<IKxObjectSpace> space = GetObjectSpace();
  const Ref<IKxContext> context = CreateContextFromCache(Ref<IInterface>(static_cast<IInterface*>(space.get())));
  CFxGridFindDialog::ExecuteDBGridFindDialog(context, this, addFields);
}

}  // namespace kx
