#include "hbd/uHBDExports.h"

#include "hbd/uHBDriver.h"

namespace kx {

bool (*HBDModuleEnter)() = nullptr;
void (*HBDModuleLeave)() = nullptr;

}  // namespace kx

namespace {

using kx::HBDriver;

// One export's call in the module, from its entry to its answer.
class TModuleCall {
 public:
  TModuleCall() noexcept {
    if (kx::HBDModuleEnter == nullptr) return;
    fEntered = kx::HBDModuleEnter();
    fLeave = fEntered && kx::HBDModuleLeave != nullptr;
  }
  ~TModuleCall() {
    if (fLeave) kx::HBDModuleLeave();
  }
  TModuleCall(const TModuleCall&) = delete;
  TModuleCall& operator=(const TModuleCall&) = delete;
  // False once the module's end has begun: nothing of the module may be touched.
  bool Entered() const { return fEntered; }

 private:
  bool fEntered = true;
  bool fLeave = false;
};

// The driver, or an exception when the module has none (its start failed).
kx::TKxCustomHBDriver& Driver() {
  kx::TKxCustomHBDriver* driver = HBDriver();
  if (driver == nullptr) throw kx::EInvalidOperation(u"The driver object does not exist.");
  return *driver;
}

// Runs AOperation as a call in the module and answers its result, or 0 for anything raised and
// when the module's end has begun.
template <typename TOperation>
std::int32_t Guarded(TOperation AOperation) noexcept {
  const TModuleCall call;
  if (!call.Entered()) return 0;
  try {
    return AOperation();
  } catch (...) {
    return 0;
  }
}

}  // namespace

KX_HBD_EXPORT std::int32_t GetDriverName(char16_t* Buffer, std::int32_t BufferSize) {
  return Guarded([&] { return Driver().GetDriverName(Buffer, BufferSize); });
}

KX_HBD_EXPORT TKxHBDGuid GetDriverID() {
  const TModuleCall call;
  if (!call.Entered()) return kx::ToHBDGuid(kx::TGUID{});
  try {
    return kx::ToHBDGuid(Driver().GetDriverID());
  } catch (...) {
    return kx::ToHBDGuid(kx::TGUID{});
  }
}

KX_HBD_EXPORT std::int32_t GetBankInfo() {
  return Guarded([] { return Driver().GetBankInfo(); });
}

KX_HBD_EXPORT std::int32_t GetSupportedStructureID() {
  return Guarded([] { return Driver().GetSupportedStructureID(); });
}

KX_HBD_EXPORT std::int32_t GetWhoIsWho() {
  return Guarded([] { return Driver().GetWhoIsWho(); });
}

KX_HBD_EXPORT std::int32_t InitDriverProperties(const void* Data, std::int32_t Size) {
  return Guarded([&] {
    Driver().InitDriverProperties(Data, Size);
    return 1;
  });
}

KX_HBD_EXPORT std::int32_t EditProperties(std::int32_t) {
  return Guarded([] {
    Driver().EditProperties();
    return 1;
  });
}

KX_HBD_EXPORT std::int32_t GetPropertiesSize() {
  return Guarded([] { return Driver().GetPropertiesSize(); });
}

KX_HBD_EXPORT std::int32_t GetPropertiesData(void* Buffer, std::int32_t Size) {
  return Guarded([&] { return Driver().GetPropertiesData(Buffer, Size); });
}

KX_HBD_EXPORT std::int32_t SendPaymentOrder(const void* Data, std::int32_t Size) {
  return Guarded([&] { return Driver().SendPaymentOrder(Data, Size); });
}

KX_HBD_EXPORT std::int32_t ReceiveBankStatement() {
  return Guarded([] { return Driver().ReceiveBankStatement(); });
}

KX_HBD_EXPORT std::int32_t GetReceivedData(void* Buffer, std::int32_t Size) {
  return Guarded([&] { return Driver().GetReceivedData(Buffer, Size); });
}

KX_HBD_EXPORT std::int32_t SetExtraProperty(const char16_t* Name, const char16_t* Value) {
  return Guarded([&] {
    Driver().SetExtraProperty(Name, Value);
    return 1;
  });
}
