#include "bo/uKeysDefinition.h"

namespace kx {

void TKxKeysDefinition::FillKeyNames(TStrings* ANames) {
  ANames->Clear();
  for (std::int32_t i = 0; i < fKeyDescriptions.Count(); ++i) ANames->Add(fKeyDescriptions.GetItem(i).fName);
}

void TKxKeysDefinition::Assign(const Ref<IKxKeysDefinition>& AKeyDef) {
  fKeyDescriptions.Assign(AKeyDef ? AKeyDef->GetKeyDescriptions() : nullptr);
}

Ref<IKxKeysDefinition> CfxKeysDefinitionFactory::New() { return MakeRef<TKxKeysDefinition>(); }

}  // namespace kx
