/*
 * Carries a command to a command service and brings its reply back, with two guards that undo the
 * borrowing and the profiling on return and on exception. The object-space overloads fetch the
 * application context and the session item and pass them on; the Op and Ops overloads gather their
 * operations into one vector for the Ops template, which ends in Cmd again. Cmd is thus the single
 * place where the thread's pool and profiler slots are filled and used.
 */
#include "backend/Backend.Svc.h"

#include "app/iProfilerACe.h"
#include "core/KxFinalizers.h"
#include "platform/rtl/ThreadLocal.h"

namespace kx {

namespace {

// Filled by the first command a thread runs and then reused, whatever application context later
// calls pass, until ClearBackendSvcThreadSlots empties it.
thread_local TThreadLocal<Ref<IServicePool>> tServicePool;
thread_local TThreadLocal<Ref<IKxProfiler>> tProfiler;

// Hands the service back to the pool whatever way the call ends.
class TRunServiceGuard {
 public:
  TRunServiceGuard(Ref<IServicePool> APool, Ref<IService> AService)
      : fService(std::move(AService)), fPool(std::move(APool)) {}
  TRunServiceGuard(const TRunServiceGuard&) = delete;
  TRunServiceGuard& operator=(const TRunServiceGuard&) = delete;
  // Releases whatever fService holds at that moment, so a service that Cmd got from the container
  // goes to the pool as well. The catch is needed because an exception that leaves a destructor
  // ends the program.
  ~TRunServiceGuard() {
    try {
      fPool->Release(fService);
    } catch (...) {
      // A failing release must not hide the call's own outcome.
    }
  }
  Ref<IService> fService;
  Ref<IServicePool> fPool;
};

// Closes the profiler scope also when an exception passes.
class TRunProfilerScope {
 public:
  TRunProfilerScope(Ref<IKxProfiler> AProfiler, String AMethod) : fProfiler(std::move(AProfiler)), fMethod(std::move(AMethod)) {
    // If EnterProc throws, the object was never completed and its destructor does not run, so no
    // ExitProc follows a failed entry.
    if (fProfiler) fProfiler->EnterProc(u"Run", fMethod, nullptr);
  }
  TRunProfilerScope(const TRunProfilerScope&) = delete;
  TRunProfilerScope& operator=(const TRunProfilerScope&) = delete;
  ~TRunProfilerScope() {
    if (!fProfiler) return;
    try {
      fProfiler->ExitProc(u"Run", fMethod, nullptr);
    } catch (...) {
      // The scope's end is bookkeeping; the call's outcome wins.
    }
  }

 private:
  Ref<IKxProfiler> fProfiler;
  String fMethod;
};

}  // namespace

void ClearBackendSvcThreadSlots() {
  tServicePool.Reset();
  tProfiler.Reset();
}

void InitializeBackendSvc() { RegisterFinalizeProc(&ClearBackendSvcThreadSlots); }
void FinalizeBackendSvc() { UnregisterFinalizeProc(&ClearBackendSvcThreadSlots); }

Ref<IKxApplicationContext> Run::AppContextOf(IKxObjectSpace* AObjectSpace) { return AObjectSpace->GetAppContext(); }

TMaybe<TSessionConnectionItem> Run::ConnectionOf(IKxObjectSpace* AObjectSpace) {
  return Maybe::Just(AObjectSpace->GetConnection()->GetSessionItem());
}

Ref<IMsg> Run::Cmd(IKxObjectSpace* AObjectSpace, const Ref<ICmd>& ACmd) {
  return Cmd(AppContextOf(AObjectSpace), ConnectionOf(AObjectSpace), ACmd);
}

Ref<IMsg> Run::Cmd(const Ref<IKxApplicationContext>& AppContext, const TMaybe<TSessionConnectionItem>& AConnection,
                   const Ref<ICmd>& ACmd) {
  if (!ACmd) return nullptr;
  Ref<IServicePool>& threadPool = tServicePool.Get();
  if (!threadPool) threadPool = As<IKxServicePoolProvider>(AppContext)->GetServicePool();
  // A counted copy, not the slot's reference, so the pool outlives the call even if the slots are
  // cleared while the command runs.
  const Ref<IServicePool> pool = threadPool;
  TRunServiceGuard guard(pool, pool->Acquire());
  if (!guard.fService)
    guard.fService = As<IService>(As<IKxServiceContainer>(AppContext)->GetService(CLSID_CommandService));
  Ref<IKxProfiler>& profiler = tProfiler.Get();
  // A context without IKxProfilerACe leaves the slot nil, so the next call asks again and this one
  // runs unprofiled.
  if (!profiler) {
    Ref<IKxProfilerACe> profilers;
    if (Supports<IKxProfilerACe>(AppContext, profilers)) profiler = profilers->GetBackendProfiler();
  }
  // Declared after the guard and therefore destroyed first: the profiler scope closes before the
  // service returns to the pool.
  TRunProfilerScope scope(profiler, ACmd->GetClassName());
  return guard.fService->Execute(ACmd, AConnection);
}

void Run::Op(IKxObjectSpace* AObjectSpace, const TOp<TVoid>& AOp) {
  Ops(AObjectSpace, TVec<TOp<TVoid>>::FromArray({AOp}));
}
void Run::Op(const Ref<IKxApplicationContext>& AppContext, const TMaybe<TSessionConnectionItem>& AConnection,
             const TOp<TVoid>& AOp) {
  Ops(AppContext, AConnection, TVec<TOp<TVoid>>::FromArray({AOp}));
}
void Run::Ops(IKxObjectSpace* AObjectSpace, std::initializer_list<TOp<TVoid>> AOps) {
  Ops(AObjectSpace, TVec<TOp<TVoid>>::FromArray(AOps));
}
// The TVoid values are dropped, but the decoders still run, and an exception from one reaches the
// caller.
void Run::Ops(IKxObjectSpace* AObjectSpace, const TVec<TOp<TVoid>>& AOps) {
  (void)Ops<TVoid>(AppContextOf(AObjectSpace), ConnectionOf(AObjectSpace), AOps);
}
void Run::Ops(const Ref<IKxApplicationContext>& AppContext, const TMaybe<TSessionConnectionItem>& AConnection,
              std::initializer_list<TOp<TVoid>> AOps) {
  Ops(AppContext, AConnection, TVec<TOp<TVoid>>::FromArray(AOps));
}
void Run::Ops(const Ref<IKxApplicationContext>& AppContext, const TMaybe<TSessionConnectionItem>& AConnection,
              const TVec<TOp<TVoid>>& AOps) {
  (void)Ops<TVoid>(AppContext, AConnection, AOps);
}

}  // namespace kx
