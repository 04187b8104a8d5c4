// The frame context container: a query it cannot answer itself goes to its items in the order
// they were added, so the item added first wins and no item can shadow the container's own
// interfaces.
#pragma once

#include "core/KxCollections.h"
#include "core/KxInterfacedObjects.h"
#include "dialogs/iFrameContextContainer.h"

namespace kx {

class TKxFrameContextContainer : public TKxInterfacedObject, public IKxFrameContextContainer {
  // Written out instead of KX_IMPLEMENTS: the query is the container's own.
 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return FindInterface<TKxFrameContextContainer, IKxFrameContextContainer>(this, iid, obj) ||
           TKxInterfacedObject::GetInterface(iid, obj);
  }

 public:
  std::int32_t _AddRef() override { return TKxInterfacedObject::_AddRef(); }
  std::int32_t _Release() override { return TKxInterfacedObject::_Release(); }
  TKxFrameContextContainer();
  ~TKxFrameContextContainer() override;
  String ClassName() const override { return u"TKxFrameContextContainer"; }

  // Nil items are kept: they hold their place and answer nothing.
  void Add(const std::vector<Ref<IInterface>>& AArray) override;

  // The container's own interfaces first, then the items.
  HRESULT QueryInterface(const TGUID& iid, void** obj) override;

 private:
  Ref<IKxList<Ref<IInterface>>> fItems;
};

}  // namespace kx
