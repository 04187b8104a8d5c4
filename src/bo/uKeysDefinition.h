// A keys definition: the named business keys (sort and search keys, each with its key data type)
// by which a data collection or a dataset may be ordered. It is shared by interface reference
// between a dataset, its data collection and the moniker packages; a collection's Order counts
// its key descriptions from 1.
#pragma once

#include "backend/uBackendContext.h"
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

class CfxKeysDefinitionFunc {
 public:
  CfxKeysDefinitionFunc() = delete;
  // The definition's descriptions become the keys AKeyNames of the business class ACOMCLSID, as
  // its dummy object in the object space gives them, in the class's order. A failure of the
  // business layer leaves the descriptions as they were.
  static void SetKeys(const Ref<IKxKeysDefinition>& AKeysDefinition, const TGUID& ACOMCLSID, TStrings* AKeyNames,
                      const Ref<IKxObjectSpace>& AObjectSpace);
};

class CfxKeysDefinitionFactory {
 public:
  CfxKeysDefinitionFactory() = delete;
  // A new empty definition.
  static Ref<IKxKeysDefinition> New();
  // A new definition of the named keys of the class; nil names ask with an empty list.
  static Ref<IKxKeysDefinition> New(const TGUID& ACOMCLSID, TStrings* AKeyNames, const Ref<IKxObjectSpace>& AObjectSpace);
  // The names separated by ";"; blank names are left out.
  static Ref<IKxKeysDefinition> New(const TGUID& ACOMCLSID, StringView AKeyNames, const Ref<IKxObjectSpace>& AObjectSpace);
};

}  // namespace kx
