#include "dialogs/uFrameContextContainer.h"

namespace kx {

TKxFrameContextContainer::TKxFrameContextContainer()
    : fItems(CFxCollectionsFactory<Ref<IInterface>>::NewList()) {}

TKxFrameContextContainer::~TKxFrameContextContainer() { fItems = nullptr; }

void TKxFrameContextContainer::Add(const std::vector<Ref<IInterface>>& AArray) {
  for (const Ref<IInterface>& item : AArray) fItems->Add(item);
}

HRESULT TKxFrameContextContainer::QueryInterface(const TGUID& iid, void** obj) {
  if (obj == nullptr) return E_NOINTERFACE;
  if (TKxInterfacedObject::QueryInterface(iid, obj) == S_OK && *obj != nullptr) return S_OK;
  for (int i = 0; i < fItems->GetCount(); ++i) {
    const Ref<IInterface> item = fItems->GetItem(i);
    if (!item) continue;
    *obj = nullptr;
    // The item's own query counts the answer on the item, which is what the caller releases.
    if (item->QueryInterface(iid, obj) == S_OK && *obj != nullptr) return S_OK;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

}  // namespace kx
