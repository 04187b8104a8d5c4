#include "hbd/uHBDExports.h"

#include <pthread.h>
#include <signal.h>

#include <mutex>
#include <type_traits>

#include "hbd/uHBDriver.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/Process.h"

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
// Given back before the call counts as left: a call of another thread than the exiting one that
// leaves once the exit has started does not return (module/ModuleLibraries.h), and the exit
// handlers' calls on the exiting thread take the lock after it. Its destructor is trivial, so no
// exit handler ends it under a waiting call.
std::recursive_mutex ExportLock;
static_assert(std::is_trivially_destructible_v<std::recursive_mutex>);

// A host thread cancelled (pthread_cancel) while it is inside an export is cancelled once the
// export has answered: a cancellation acted on inside would unwind through the module's frames,
// whose handlers that catch everything cannot let the unwinding through (the process would be
// ended), and would leave the driver's state, its locks and a running command's group behind. The
// calling thread's cancellation is disabled and deferred for the call; GiveBackCancellation gives
// the host its state and type back once the module's lock and state are given back, outside every
// frame of the module that catches. A host thread of deferred cancellation is cancelled at its next
// cancellation point in the host; one of asynchronous cancellation is cancelled there and then, in
// the export's outermost frame, as the host asked. A command the export waits for is therefore
// waited for to its end; a host that must not wait signals the command's process group.
//
// Asynchronous cancellation acts at any instruction, also at the export's first ones, before its
// cancellation is disabled: the unwinding then begins in the export's own frame, and must find
// there, and in every frame it passes until the disabling, nothing that no exception may leave (a
// noexcept function's frame, or any frame with handlers or objects to destroy, whose personality
// ends the process at an instruction outside its call sites). So the exported function holds no
// object and no handler: it disables the cancellation first (HoldCancellation, a plain function),
// then calls the call's work in a function of its own that is never inlined into it (Guarded), and
// gives the cancellation back last. The thread is then cancelled before the export's work or after
// it, or the export answers; unwinding through these frames relies on the unwind tables being exact
// at every instruction (-fasynchronous-unwind-tables, src/module/CMakeLists.txt).
struct THeldCancellation {
  int State;
  int Type;
};

THeldCancellation HoldCancellation() {
  THeldCancellation held{PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_DEFERRED};
  ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &held.State);
  ::pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &held.Type);
  return held;
}

// Not noexcept, and called from no frame that catches: for a thread of asynchronous cancellation
// with a cancel pending, the unwinding begins here. The state comes back while the type is still
// deferred, and a pending cancel is then acted on by pthread_testcancel, before the type comes
// back: acted on by the state's restoring itself, glibc 2.36 ends the thread with the result NULL
// instead of PTHREAD_CANCELED, and its joiner could not tell it was cancelled.
void GiveBackCancellation(THeldCancellation AHeld) {
  ::pthread_setcancelstate(AHeld.State, nullptr);
  if (AHeld.State == PTHREAD_CANCEL_ENABLE && AHeld.Type == PTHREAD_CANCEL_ASYNCHRONOUS) ::pthread_testcancel();
  ::pthread_setcanceltype(AHeld.Type, nullptr);
}

// One export's call in the module, from its entry to its answer.
class TModuleCall {
 public:
  TModuleCall() noexcept : fLock(ExportLock) {
    if (kx::HBDModuleEnter == nullptr) return;
    fEntered = kx::HBDModuleEnter();
    fLeave = fEntered && kx::HBDModuleLeave != nullptr;
  }
  ~TModuleCall() {
    fLock.unlock();
    if (fLeave) kx::HBDModuleLeave();
  }
  TModuleCall(const TModuleCall&) = delete;
  TModuleCall& operator=(const TModuleCall&) = delete;
  // False once the module's end has begun: nothing of the module may be touched.
  bool Entered() const { return fEntered; }

 private:
  std::unique_lock<std::recursive_mutex> fLock;
  bool fEntered = true;
  bool fLeave = false;
};

// The driver, or an exception when the module has none (its start failed).
kx::TKxCustomHBDriver& Driver() {
  kx::TKxCustomHBDriver* driver = HBDriver();
  if (driver == nullptr) throw kx::EInvalidOperation(u"The driver object does not exist.");
  return *driver;
}

// Runs AOperation as a call in the module and answers its result, or AFailure for anything raised
// and when the module's end has begun. A write of the call's beyond the process's file-size limit
// (an order, a reason, a report, the log, a command's output) fails with EFBIG and is answered as
// any failed write, instead of SIGXFSZ ending the host (see THeldSignal); held from before the
// call's entry, which at the first call starts the module and writes its start into the log. Never
// inlined: its handlers stay out of the export's frame.
template <typename TResult, typename TOperation>
[[gnu::noinline]] TResult Guarded(TResult AFailure, TOperation AOperation) noexcept {
  const kx::THeldSignal fileSize(SIGXFSZ);
  const TModuleCall call;
  if (!call.Entered()) return AFailure;
  try {
    return AOperation();
  } catch (...) {
    return AFailure;
  }
}

// An export's whole call: the host's cancellation is held off around the call in the module, the
// wait for its lock included, and given back once the call has left the module. It holds nothing
// to destroy and catches nothing (see HoldCancellation).
template <typename TResult, typename TOperation>
TResult Exported(TResult AFailure, TOperation AOperation) {
  const THeldCancellation held = HoldCancellation();
  const TResult result = Guarded(AFailure, AOperation);
  GiveBackCancellation(held);
  return result;
}

template <typename TOperation>
std::int32_t Exported(TOperation AOperation) {
  return Exported(std::int32_t{0}, AOperation);
}

}  // namespace

KX_HBD_EXPORT std::int32_t GetDriverName(TKxHBDChar* Buffer, std::int32_t BufferSize) {
  return Exported([&] { return Driver().GetDriverName(Buffer, BufferSize); });
}

KX_HBD_EXPORT TKxHBDGuid GetDriverID() {
  return Exported(kx::ToHBDGuid(kx::TGUID{}), [] { return kx::ToHBDGuid(Driver().GetDriverID()); });
}

KX_HBD_EXPORT std::int32_t GetBankInfo() {
  return Exported([] { return Driver().GetBankInfo(); });
}

KX_HBD_EXPORT std::int32_t GetSupportedStructureID() {
  return Exported([] { return Driver().GetSupportedStructureID(); });
}

KX_HBD_EXPORT std::int32_t GetWhoIsWho() {
  return Exported([] { return Driver().GetWhoIsWho(); });
}

KX_HBD_EXPORT std::int32_t InitDriverProperties(const void* Data, std::int32_t Size) {
  return Exported([&] {
    Driver().InitDriverPropertiesForHost(Data, Size);
    return 1;
  });
}

KX_HBD_EXPORT std::int32_t EditProperties(std::int32_t) {
  return Exported([] { return Driver().EditPropertiesForHost() ? 1 : 0; });
}

KX_HBD_EXPORT std::int32_t GetPropertiesSize() {
  return Exported([] { return Driver().GetPropertiesSize(); });
}

KX_HBD_EXPORT std::int32_t GetPropertiesData(void* Buffer, std::int32_t Size) {
  return Exported([&] { return Driver().GetPropertiesData(Buffer, Size); });
}

KX_HBD_EXPORT std::int32_t SendPaymentOrder(const void* Data, std::int32_t Size) {
  return Exported([&] { return Driver().SendPaymentOrder(Data, Size); });
}

KX_HBD_EXPORT std::int32_t ReceiveBankStatement() {
  return Exported([] { return Driver().ReceiveBankStatement(); });
}

KX_HBD_EXPORT std::int32_t GetReceivedData(void* Buffer, std::int32_t Size) {
  return Exported([&] { return Driver().GetReceivedData(Buffer, Size); });
}

KX_HBD_EXPORT std::int32_t SetExtraProperty(const TKxHBDChar* Name, const TKxHBDChar* Value) {
  return Exported([&] {
    Driver().SetExtraProperty(Name, Value);
    return 1;
  });
}
