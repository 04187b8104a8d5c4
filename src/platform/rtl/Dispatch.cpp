/*
 * Keeps a reference-counted dispatch interface inside a Variant by way of a custom variant type.
 * VarFromDispatch fills a raw record and takes one reference for it; from then on the type's Copy
 * adds a reference and its Clear gives one back. VarIsDispatch recognises such a value by its type
 * code alone, and VarToDispatch relies on that test before it casts the stored pointer.
 */
#include "platform/rtl/Dispatch.h"

namespace kx {

namespace dispatch_impl {

// The payload is one counted reference to the interface.
class TDispatchVariantType : public TCustomVariantType {
 public:
  String ClassName() const override { return u"TDispatchVariantType"; }
  void Clear(TVarData& V) override {
    if (auto* p = static_cast<IKxDispatch*>(V.VPointer)) p->_Release();
    V.VPointer = nullptr;
    V.VType = varEmpty;
  }
  // ADest is overwritten without a release, so it must not hold a reference on entry.
  void Copy(TVarData& ADest, const TVarData& ASource, bool /*AIndirect*/) override {
    ADest.VType = ASource.VType;
    ADest.VPointer = ASource.VPointer;
    if (auto* p = static_cast<IKxDispatch*>(ADest.VPointer)) p->_AddRef();
  }
};

TDispatchVariantType& Type() {
  static TDispatchVariantType type;
  return type;
}

}  // namespace dispatch_impl

TVarType varDispatchRef() { return dispatch_impl::Type().VarType(); }

Variant VarFromDispatch(const Ref<IKxDispatch>& ADispatch) {
  TVarData data{};
  data.VType = varDispatchRef();
  data.VPointer = ADispatch.get();
  // Clear will release one reference for this record, so one is taken here; a null interface still
  // gets the dispatch type code.
  if (ADispatch) ADispatch->_AddRef();
  return Variant::Adopt(data);
}

bool VarIsDispatch(const Variant& AValue) { return AValue.VType() == varDispatchRef(); }

Ref<IKxDispatch> VarToDispatch(const Variant& AValue) {
  if (!VarIsDispatch(AValue)) return nullptr;
  return Ref<IKxDispatch>(static_cast<IKxDispatch*>(AValue.Data().VPointer));
}

String DispatchErrorMessage(HRESULT ACode) {
  switch (static_cast<std::uint32_t>(ACode)) {
    case 0x80020003u:
      return u"Member not found.";
    case 0x80020006u:
      return u"Unknown name.";
    case 0x80020009u:
      return u"Exception occurred.";
    case 0x8002000Eu:
      return u"Invalid number of parameters.";
    default:
      return u"Unknown error";
  }
}

std::uint32_t GetThreadLocale() { return 0x041B; }  // Slovak, the framework's fixed locale

}  // namespace kx
