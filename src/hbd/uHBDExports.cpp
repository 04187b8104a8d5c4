#include "hbd/uHBDExports.h"

#include <pthread.h>

#include <mutex>
#include <type_traits>

#include "hbd/uHBDriver.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

bool (*HBDModuleEnter)() = nullptr;
void (*HBDModuleLeave)() = nullptr;

}  // namespace kx

namespace {

using kx::HBDriver;

// Every export's call holds it from its entry to its answer: the driver's state (the blob, the
// extra properties, the statement) is one for the process, and hosts overlap their calls. Recursive,
// so that a call made from within a running one on the same thread (a dialog's own loop) goes
// through. Taken before the call counts as in flight: a call that waits for it is not one the
// module's end at the exit waits for, and once it has the lock it finds the end begun and answers 0.
// Its destructor is trivial, so no exit handler ends it under a waiting call.
std::recursive_mutex ExportLock;
static_assert(std::is_trivially_destructible_v<std::recursive_mutex>);

// A host thread cancelled (pthread_cancel) while it is inside an export is cancelled once the
// export has answered: a cancellation acted on inside would unwind through the module's frames,
// whose handlers that catch everything cannot let the unwinding through (the process would be
// ended), and would leave the driver's state, its locks and a running command's group behind. The
// cancel state is the host's again when the call leaves, and a cancel that came meanwhile is acted
// on at the host's next cancellation point. A command the export waits for is therefore waited for
// to its end; a host that must not wait signals the command's process group.
class THeldCancellation {
 public:
  THeldCancellation() noexcept { ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &fState); }
  ~THeldCancellation() { ::pthread_setcancelstate(fState, nullptr); }
  THeldCancellation(const THeldCancellation&) = delete;
  THeldCancellation& operator=(const THeldCancellation&) = delete;

 private:
  int fState = PTHREAD_CANCEL_ENABLE;
};

// One export's call in the module, from its entry to its answer.
class TModuleCall {
 public:
  TModuleCall() noexcept : fLock(ExportLock) {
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
  // Held first and given back last, around the wait for the lock too.
  THeldCancellation fCancellation;
  std::lock_guard<std::recursive_mutex> fLock;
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

KX_HBD_EXPORT std::int32_t GetDriverName(TKxHBDChar* Buffer, std::int32_t BufferSize) {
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
    Driver().InitDriverPropertiesForHost(Data, Size);
    return 1;
  });
}

KX_HBD_EXPORT std::int32_t EditProperties(std::int32_t) {
  return Guarded([] {
    Driver().EditPropertiesForHost();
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

KX_HBD_EXPORT std::int32_t SetExtraProperty(const TKxHBDChar* Name, const TKxHBDChar* Value) {
  return Guarded([&] {
    Driver().SetExtraProperty(Name, Value);
    return 1;
  });
}
