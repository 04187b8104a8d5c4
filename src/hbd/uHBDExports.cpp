#include "hbd/uHBDExports.h"

#include "hbd/uHBDriver.h"

namespace kx {

void (*HBDModuleEnter)() = nullptr;

}  // namespace kx

namespace {

using kx::HBDriver;

// The driver, or an exception when the module has none (its start failed).
kx::TKxCustomHBDriver& Driver() {
  if (kx::HBDModuleEnter != nullptr) kx::HBDModuleEnter();
  kx::TKxCustomHBDriver* driver = HBDriver();
  if (driver == nullptr) throw kx::EInvalidOperation(u"The driver object does not exist.");
  return *driver;
}

// Runs AOperation and answers its result, or 0 for anything raised.
template <typename TOperation>
std::int32_t Guarded(TOperation AOperation) noexcept {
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
