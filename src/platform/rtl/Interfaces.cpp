#include "platform/rtl/Interfaces.h"

namespace kx {

String TGUID::ToString() const {
  String r = u"{" + IntToHex(D1, 8) + u"-" + IntToHex(D2, 4) + u"-" + IntToHex(D3, 4) + u"-";
  for (int i = 0; i < 8; ++i) {
    if (i == 2) r += u"-";
    r += IntToHex(D4[i], 2);
  }
  return r + u"}";
}

std::size_t TGUIDHash::operator()(const TGUID& g) const noexcept {
  std::uint64_t h = g.D1;
  h = h * 1000003u ^ g.D2;
  h = h * 1000003u ^ g.D3;
  for (auto b : g.D4) h = h * 1000003u ^ b;
  return static_cast<std::size_t>(h);
}

HRESULT TInterfacedObject::QueryInterface(const TGUID& iid, void** obj) {
  if (obj == nullptr) return E_NOINTERFACE;
  *obj = nullptr;
  if (!GetInterface(iid, obj)) return E_NOINTERFACE;
  // The answer may point into a virtually inherited part; count through the object itself.
  _AddRef();
  return S_OK;
}

bool TInterfacedObject::GetInterface(const TGUID& iid, void** obj) {
  if (iid == IInterface::IID) {
    *obj = static_cast<IInterface*>(this);
    return true;
  }
  return false;
}

std::int32_t TInterfacedObject::_AddRef() { return ++refCount_; }

std::int32_t TInterfacedObject::_Release() {
  const std::int32_t r = --refCount_;
  if (r == 0) delete this;
  return r;
}

}  // namespace kx
