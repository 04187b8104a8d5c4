/*
 * Supplies the keys by which a collection orders and groups an item that owns its moniker
 * reference. The collection's order and grouping choose the key, and the value comes from the
 * moniker's OID or its key service. A new moniker, or a change made through the base class, ends
 * in DataChanged(), which tells the collection that both keys may differ.
 */
#include "bo/uMonikerStandaloneData.h"

#include "bo/iBusinessServices.h"
#include "bo/uKeysDefinition.h"
#include "core/uCoreFunc.h"
#include "core/uKxError.h"

namespace kx {

namespace {

// The key descriptions of the key service's keys definition; nil when it has none.
TKxKeyDescriptions* KeyDescriptionsOf(IKxMonikerKeyService* AKeyService) {
  // Both pointers are plain ones and take no reference, so the callers hold the key service in a
  // local Ref while they use the descriptions.
  IKxKeysDefinition* definition = AKeyService->GetKeysDefinition();
  return definition != nullptr ? definition->GetKeyDescriptions() : nullptr;
}

}  // namespace

// fMoniker is still empty here, so a null moniker returns early from SetMoniker(). Any other one
// runs this class's DataChanged(), since a virtual call in a constructor does not reach a
// subclass.
TKxMonikerStandaloneData::TKxMonikerStandaloneData(const Ref<IKxBusinessMoniker>& AMoniker) { SetMoniker(AMoniker); }

void TKxMonikerStandaloneData::SetMoniker(const Ref<IKxBusinessMoniker>& Value) {
  if (Value == fMoniker) return;
  fMoniker = Value;
  DataChanged();
}

void TKxMonikerStandaloneData::DataChanged() {
  NotifyCollection(deChangeKey);
  NotifyCollection(deChangeGroupKey);
}

String TKxMonikerStandaloneData::GetKey() {
  if (!Collection()) return String();
  const std::int32_t order = Collection()->GetOrder();
  if (order <= 0) return fMoniker->GetOID();
  // The order counts from 1 and the key index from 0: order 1 reads key 0, order 3 reads key 2.
  return GetAdditionalKey(order - 1);
}

String TKxMonikerStandaloneData::GetGroupKey() {
  if (!Collection() || !Collection()->GetGrouped()) return String();
  return GetAdditionalKeyByName(GetGroupKeyName());
}

String TKxMonikerStandaloneData::GetAdditionalKey(std::int32_t AIndex) {
  return As<IKxMonikerKeyService>(fMoniker)->GetKeyValue(AIndex);
}

String TKxMonikerStandaloneData::GetAdditionalKeyByName(const String& AName) {
  Ref<IKxMonikerKeyService> keyService = As<IKxMonikerKeyService>(fMoniker);
  TKxKeyDescriptions* descriptions = KeyDescriptionsOf(keyService.get());
  // Without descriptions the index is -1, and the key service decides what that gives; the lookup
  // by expression returns an empty string itself.
  return keyService->GetKeyValue(descriptions != nullptr ? descriptions->IndexOfName(AName) : -1);
}

String TKxMonikerStandaloneData::GetAdditionalKeyByExpression(const String& AExpression) {
  Ref<IKxMonikerKeyService> keyService;
  // Supports instead of As: a moniker without a key service gives an empty key here, not the cast
  // error of the other lookups.
  if (!Supports<IKxMonikerKeyService>(fMoniker, keyService)) return String();
  TKxKeyDescriptions* descriptions = KeyDescriptionsOf(keyService.get());
  if (descriptions == nullptr) return String();
  for (std::int32_t i = 0; i < descriptions->Count(); ++i)
    if (CFxString::AnsiSame(descriptions->GetItem(i).fExpression, AExpression)) return keyService->GetKeyValue(i);
  return String();
}

}  // namespace kx
