#include "bo/uKxSecurity.h"

#include <memory>

#include "backend/iTCPComm.h"
#include "core/KxInterfacedObjects.h"
#include "core/iKRLBuffers.h"
#include "core/uKxError.h"
#include "bo/KxScripting.h"
#include "persist/uKxVariantHelpers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/InterfaceList.h"

namespace kx {

namespace {

std::unique_ptr<TStringList>& CaptionTable() {
  static std::unique_ptr<TStringList> table;
  return table;
}

// The operations every agenda knows.
void RegisterGeneralOperations() {
  RegisterOperationCaption(OP_Show, u"Zobraziť");
  RegisterOperationCaption(OP_Use, u"Použiť");
  RegisterOperationCaption(OP_StoreClosing, u"Vykonať/zrušiť uzávierku skladu");
  RegisterOperationCaption(OP_Issue, u"Vystaviť");
  RegisterOperationCaption(OP_Process, u"Spracovať");
}

// The operations the agendas share.
void RegisterCommonAgendaOperations() {
  RegisterOperationCaption(OP_Run, u"Spustiť");
  RegisterOperationCaption(OP_Edit, u"Opraviť");
  RegisterOperationCaption(OP_Print, u"Tlačiť");
  RegisterOperationCaption(OP_Export, u"Exportovať");
  RegisterOperationCaption(OP_Delete, u"Vymazať");
  RegisterOperationCaption(OP_Add, u"Pridať");
}

// The operations of the framework's own lists.
void RegisterListOperations() {
  RegisterOperationCaption(OP_CopyListToClipboard, u"Kopírovať zoznam do schránky / exportovať zoznam");
}

Ref<IKxSecurityDefinitionManager> DefinitionManager(const Ref<IKxContext>& AContext) {
  // A check asked without a context (a grid over data of no business layer) fails as a
  // programming error, which the checks handle as any failure of the query, not as a crash.
  Assert(AContext != nullptr, SKxSecurityUnit, __LINE__);
  return AContext->GetCentralCache()->GetSecurityDefinitionManager();
}

// The point of a braced or packed GUID text.
Ref<IKxSecurityPoint> PointOf(const Ref<IKxContext>& AContext, StringView APoint) {
  return GetSecurityPoint(DefinitionManager(AContext), KRLGuid::UnpackEx(APoint));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Caption table

void RegisterOperationCaption(const TGUID& AOperation, StringView ACaption) {
  if (TStringList* table = CaptionTable().get()) table->SetValue(KRLGuid::Pack(AOperation), ACaption);
}

String OperationCaption(const TGUID& AOperation) {
  const TStringList* table = CaptionTable().get();
  if (table == nullptr) return String(SKxUndefinedOperation);
  const int index = table->IndexOfName(KRLGuid::Pack(AOperation));
  if (index < 0) return String(SKxUndefinedOperation);
  return table->GetValueFromIndex(index);
}

TStringList* SecurityOperationCaptions() { return CaptionTable().get(); }

void RegisterFixedAssetOperations(CFxLocalization::TKind AKind) {
  switch (AKind) {
    case CFxLocalization::lkSlovak:
      break;
    case CFxLocalization::lkCzech:
    case CFxLocalization::lkSwitzer:
      // Those builds add the correction of straight-line depreciation of intangible assets; its
      // identifier is not among the operations this module knows.
      break;
    default:
      AssertionFailure(CFxLocalization::UnknownLocalizationText(), SKxSecurityUnit, __LINE__);
  }
}

void InitializeSecurityOperations() {
  CaptionTable() = std::make_unique<TStringList>();
  RegisterGeneralOperations();
  RegisterCommonAgendaOperations();
  RegisterListOperations();
  RegisterFixedAssetOperations(CFxLocalization::Kind());
}

void FinalizeSecurityOperations() { CaptionTable().reset(); }

// ---------------------------------------------------------------------------------------------
// Checks

Ref<IKxSecurityPoint> GetSecurityPoint(const Ref<IKxSecurityDefinitionManager>& ADefinitionManager,
                                       const TGUID& APoint) {
  Ref<IKxSecurityPoint> point;
  try {
    point = ADefinitionManager->GetPoint(KRLGuid::Pack(APoint));
  } catch (const ETCPDisconnected&) {
    throw;
  } catch (const Exception& E) {
    throw KxError::ConvertTo(E, KxErrSecurityPointNotFound, SKxSecurityPointNotFound, esFatal);
  }
  if (!point) throw KxHiddenError(KxErrSecurityPointNotFound, SKxSecurityPointNotFound, esFatal);
  return point;
}

std::int32_t GetOperationIndex(const Ref<IKxContext>& AContext, StringView APoint, const TGUID& AOperation) {
  return PointOf(AContext, APoint)->GetOperationID(AOperation);
}

bool CanPerformOperation(const Ref<IKxContext>& AContext, StringView APoint, const TGUID& AOperation) {
  bool result = false;
  std::int32_t index = -1;
  bool found = false;
  try {
    index = GetOperationIndex(AContext, APoint, AOperation);
    found = true;
  } catch (const ETCPDisconnected&) {
    throw;
  } catch (const KxHiddenError& E) {
    // Only the definitions' answer that the point is not defined leaves it unprotected; a failing
    // definitions manager comes as a plain KxError 3105 and denies, as any other failure.
    result = E.ErrorCode() == KxErrSecurityPointNotFound;
  } catch (const Exception&) {
    result = false;
  }
  if (found) {
    if (index < 0) {
      // An operation the point does not list is not protected there.
      result = true;
    } else {
      // One bit per operation position, as the security manager keeps the rights.
      const auto mask = static_cast<std::int32_t>(1u << (static_cast<std::uint32_t>(index) % 32u));
      try {
        const String login = AContext->GetCompanyCache()->GetLoginID();
        result = AContext->GetCentralCache()->GetSecurityManager()->PointAccessCheck(login, String(APoint), mask);
      } catch (const ETCPDisconnected&) {
        throw;
      } catch (const Exception&) {
        result = false;
      }
    }
  }

  Variant params = VarArrayOf({Variant(KRLGuid::Pack(AOperation)), Variant(result),
                               Variant(GetSecurityOperationText(AContext, APoint, AOperation))});
  CallSysEventHook(AContext, SCanBasePerformOperationHook, params);
  return VarToBoolean(VarArrayGet(params, {1}));
}

bool CanPerformOperation(const Ref<IKxContext>& AContext, const TGUID& APoint, const TGUID& AOperation) {
  return CanPerformOperation(AContext, KRLGuid::Pack(APoint), AOperation);
}

String GetSecurityOperationText(const Ref<IKxContext>& AContext, StringView APoint, const TGUID& AOperation) {
  Ref<IKxSecurityPoint> point;
  try {
    point = PointOf(AContext, APoint);
  } catch (const Exception&) {
    return String();
  }
  try {
    return point->Get_GroupName() + u"->" + point->Get_Name() + u"->" + OperationCaption(AOperation);
  } catch (const Exception&) {
    return String();
  }
}

void CallSysEventHook(const Ref<IKxContext>& AContext, StringView AHookName, Variant& AParams) {
  Assert(AContext != nullptr, SKxSecurityUnit, __LINE__);
  if (!CFxScripting::IsEnabled()) return;
  const Ref<IKxScriptingEngine> engine = AContext->GetCentralCache()->GetScriptEngine();
  // The script receives the context object first.
  IInterface* instance = As<IKxInstance>(AContext)->GetInstance();
  Variant args = CFxVariant::InsertIntoArray(
      AParams, Variant(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(instance))));
  const String scriptID = KRLGuid::Pack(SysEventHookScript);
  if (engine->IsAvailableScript(skService, scriptID)) engine->Run1(skService, scriptID, String(AHookName), args);
  AParams = CFxVariant::DeleteFirstFromArray(args);
}

// ---------------------------------------------------------------------------------------------
// TKxSecurityEnumFunc

void TKxSecurityEnumFunc::SecurityEnumFunc(const Ref<IKxSecurityCommon>& AItem, const Ref<IInterface>& EnumData) {
  auto* list = dynamic_cast<TInterfaceList*>(EnumData.get());
  if (list == nullptr) throw EInvalidCast(SInvalidCast);
  list->Add(Ref<IInterface>(AItem.get()));
}

}  // namespace kx
