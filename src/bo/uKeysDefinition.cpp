/*
 * Fills a list of named business keys, either by copying another definition or by asking a
 * business class. The factory overloads narrow down to one path: text names are split into a list,
 * a nil list is replaced by an empty one, and SetKeys stores what the class's dummy object
 * answers.
 */
#include "bo/uKeysDefinition.h"

#include "bo/iBusinessServices.h"
#include "core/iKRLStrings.h"

namespace kx {

void TKxKeysDefinition::FillKeyNames(TStrings* ANames) {
  ANames->Clear();
  for (std::int32_t i = 0; i < fKeyDescriptions.Count(); ++i) ANames->Add(fKeyDescriptions.GetItem(i).fName);
}

void TKxKeysDefinition::Assign(const Ref<IKxKeysDefinition>& AKeyDef) {
  fKeyDescriptions.Assign(AKeyDef ? AKeyDef->GetKeyDescriptions() : nullptr);
}

void CfxKeysDefinitionFunc::SetKeys(const Ref<IKxKeysDefinition>& AKeysDefinition, const TGUID& ACOMCLSID,
                                    TStrings* AKeyNames, const Ref<IKxObjectSpace>& AObjectSpace) {
  Ref<IInterface> dummy = AObjectSpace->GetDummyObject(ACOMCLSID);
  Ref<IKxKeysStructure> keys = As<IKxBusinessKeyService>(dummy)->GetKeysStructure(AKeyNames);
  // Stands last because it is the only step that changes the definition; an exception from the
  // steps above comes before it.
  AKeysDefinition->GetKeyDescriptions()->Assign(keys.get());
}

Ref<IKxKeysDefinition> CfxKeysDefinitionFactory::New() { return MakeRef<TKxKeysDefinition>(); }

Ref<IKxKeysDefinition> CfxKeysDefinitionFactory::New(const TGUID& ACOMCLSID, TStrings* AKeyNames,
                                                     const Ref<IKxObjectSpace>& AObjectSpace) {
  Ref<IKxKeysDefinition> result = New();
  TStringList empty;
  // The local list serves only for the duration of this call.
  CfxKeysDefinitionFunc::SetKeys(result, ACOMCLSID, AKeyNames != nullptr ? AKeyNames : &empty, AObjectSpace);
  return result;
}

Ref<IKxKeysDefinition> CfxKeysDefinitionFactory::New(const TGUID& ACOMCLSID, StringView AKeyNames,
                                                     const Ref<IKxObjectSpace>& AObjectSpace) {
  TStringList names;
  KRLToken::TokenToStrings(AKeyNames, u';', names, true);
  return New(ACOMCLSID, &names, AObjectSpace);
}

}  // namespace kx
