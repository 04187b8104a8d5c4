// A keys definition: the named business keys (sort and search keys, each with its key data type)
// by which a data collection or a dataset may be ordered. It is shared by interface reference
// between a dataset, its data collection and the moniker packages; a collection's Order counts
// its key descriptions from 1.
#pragma once

#include "backend/uKeyDescriptions.h"
#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

class IKxKeysDefinition : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{00898F00-BA9A-11D1-950D-0000E8D78F59}");
  // The definition's own list, not a copy: it lives as long as the definition.
  virtual TKxKeyDescriptions* GetKeyDescriptions() = 0;
  // Clears ANames, then adds the name of every key description in order.
  virtual void FillKeyNames(TStrings* ANames) = 0;
  // The descriptions become copies of AKeyDef's; a nil definition leaves none.
  virtual void Assign(const Ref<IKxKeysDefinition>& AKeyDef) = 0;
};

class TKxKeysDefinition : public TKxInterfacedObject, public IKxKeysDefinition {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxKeysDefinition)
 public:
  TKxKeysDefinition() = default;
  String ClassName() const override { return u"TKxKeysDefinition"; }

  TKxKeyDescriptions* GetKeyDescriptions() override { return &fKeyDescriptions; }
  TKxKeyDescriptions* KeyDescriptions() { return &fKeyDescriptions; }
  void FillKeyNames(TStrings* ANames) override;
  void Assign(const Ref<IKxKeysDefinition>& AKeyDef) override;

 private:
  TKxKeyDescriptions fKeyDescriptions;
};

class CfxKeysDefinitionFactory {
 public:
  CfxKeysDefinitionFactory() = delete;
  // A new empty definition.
  static Ref<IKxKeysDefinition> New();
};

}  // namespace kx
