/*
 * Runs profiling for one application context, from handing out area profilers to exporting the
 * results. A data store is set and allowed threads are added while the start counter is zero;
 * StartProfiling then opens the way for reports, which arrive through EnterProc and ExitProc and
 * meet in Record. Record tests the counter and the thread list without the service lock and takes
 * the lock only to fetch the store. The lock guards the store, the cached profilers, the area
 * helpers and the window.
 */
#include "profiler/uProfilerACe.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "app/KxInstalled.h"
#include "profiler/uProfiler.h"

namespace kx {

namespace {

constexpr StringView kServiceUnit = u"kx/profilere/uProfilerACe";
constexpr std::int64_t kCounterFrequency = 1000000000;

TKxInstalled<TKxProfilerControlFormFactory>& ControlFormFactory() {
  // Built on first use, so a factory can be installed even while other static objects are still
  // being initialised.
  static TKxInstalled<TKxProfilerControlFormFactory> factory;
  return factory;
}

// The service lock for one block, also when the block raises.
class TServiceLock {
 public:
  explicit TServiceLock(TKxProfilerACe& AService) : fService(AService) { fService.Lock(); }
  ~TServiceLock() { fService.Unlock(); }
  TServiceLock(const TServiceLock&) = delete;
  TServiceLock& operator=(const TServiceLock&) = delete;

 private:
  TKxProfilerACe& fService;
};

}  // namespace

void SetProfilerControlFormFactory(TKxProfilerControlFormFactory AFactory) {
  ControlFormFactory().Set(std::move(AFactory));
}

std::uint32_t ProfilerCurrentThreadId() {
  // The system call runs once per thread; later calls answer from the thread's own copy.
  static thread_local const auto id = static_cast<std::uint32_t>(::syscall(SYS_gettid));
  return id;
}

void TKxProfilerACe::DoInitialize() {
  TKxApplicationContextExtension::DoInitialize();
  fFrequency.store(kCounterFrequency);
  fEnabled.store(0);
  // An empty list means that no thread filter applies, not that no thread is allowed.
  fEnableThreads.store(std::make_shared<const TThreadList>());
  for (Ref<IKxProfiler>& profiler : fProfilers) profiler = nullptr;
  fAreaHelpers.clear();
}

void TKxProfilerACe::DoFinalize() {
  SetGlobalProfiler(nullptr);
  std::unique_ptr<TKxProfilerControlForm> form;
  {
    TServiceLock guard(*this);
    fAreaHelpers.clear();
    // The window is moved out under the lock but destroyed after it is released, so its destructor
    // does not run while this method holds the lock.
    form = std::move(fControlForm);
    for (Ref<IKxProfiler>& profiler : fProfilers) profiler = nullptr;
    fDataStore = nullptr;
  }
  form.reset();
  TKxApplicationContextExtension::DoFinalize();
}

Ref<IKxProfiler> TKxProfilerACe::Getter(std::size_t AIndex) {
  TServiceLock guard(*this);
  // The slot is filled on the first request and reused until DoInitialize or DoFinalize empties
  // it. CreateAreaProfiler takes the service lock again through GetDataStore, so the lock has to
  // be re-entrant.
  if (!fProfilers[AIndex]) fProfilers[AIndex] = CreateAreaProfiler(String(ProfilerGetterAreas[AIndex]));
  return fProfilers[AIndex];
}

Ref<IKxProfiler> TKxProfilerACe::CreateAreaProfiler(const String& AArea) {
  if (GetDataStore()) return MakeRef<TKxProfiler>(AArea, Ref<IKxProfilerACeController>(this));
  return MakeRef<TKxDummyProfiler>(AArea);
}

Ref<IKxProfilerDataStore> TKxProfilerACe::GetDataStore() {
  TServiceLock guard(*this);
  return fDataStore;
}

void TKxProfilerACe::SetDataStore(const Ref<IKxProfilerDataStore>& ADataStore) {
  {
    TServiceLock guard(*this);
    // StartProfiling raises the counter under the same lock, so the store cannot be exchanged
    // between this test and the assignment by a start on another thread.
    Assert(fEnabled.load() == 0, kServiceUnit, __LINE__);
    fDataStore = ADataStore;
  }
  SetGlobalProfiler(GetEProfiler());
}

void TKxProfilerACe::RegisterArea(const Ref<IKxProfilerArea>& AInstance) {
  Assert(static_cast<bool>(AInstance), SProfilerAreaInstanceRequired, kServiceUnit, __LINE__);
  TServiceLock guard(*this);
  const String area = AInstance->GetArea();
  // The search and the insertion share one lock, so two threads cannot both register the same
  // code. A helper that FindArea made for an unknown code counts as known here too.
  const bool known = std::any_of(fAreaHelpers.begin(), fAreaHelpers.end(),
                                 [&](const Ref<IKxProfilerArea>& helper) { return helper->GetArea() == area; });
  Assert(!known, kServiceUnit, __LINE__);
  fAreaHelpers.push_back(AInstance);
}

Ref<IKxProfilerArea> TKxProfilerACe::FindArea(const String& AArea) {
  Ref<IKxProfilerArea> found;
  {
    TServiceLock guard(*this);
    for (const Ref<IKxProfilerArea>& helper : fAreaHelpers) {
      if (helper->GetArea() == AArea) {
        found = helper;
        break;
      }
    }
    if (!found) {
      // The substitute is stored as well, so later lookups of this code get the same helper. An
      // area's own helper therefore has to be registered before the first lookup of its code.
      found = MakeRef<TKxNullProfilerArea>(AArea, AArea);
      fAreaHelpers.push_back(found);
    }
    found->Initialize();
  }
  return found;
}

std::vector<Ref<IKxProfilerArea>> TKxProfilerACe::AreaHelpers() {
  TServiceLock guard(*this);
  return fAreaHelpers;
}

std::int64_t TKxProfilerACe::GetPerformanceCounter() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds are scaled to nanoseconds: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(now.tv_sec) * kCounterFrequency + now.tv_nsec;
}

bool TKxProfilerACe::IsEnabledForCurrentThread() const {
  if (fEnabled.load(std::memory_order_acquire) <= 0) return false;
  // The shared pointer keeps this list alive during the search even if another thread publishes a
  // new one.
  const std::shared_ptr<const TThreadList> threads = fEnableThreads.load();
  if (!threads || threads->empty()) return true;
  return std::find(threads->begin(), threads->end(), ProfilerCurrentThreadId()) != threads->end();
}

template <bool AEnter>
void TKxProfilerACe::Record(const String& AArea, const String& AClass, const String& AMethod,
                            const Ref<IKxMethodData>& AMD, std::int64_t APerfCntr) {
  if (!IsEnabledForCurrentThread()) return;
  // The counter first, so that the store's own work is not measured in the entry.
  const std::int64_t counter = APerfCntr == -1 ? GetPerformanceCounter() : APerfCntr;
  const std::uint32_t thread = ProfilerCurrentThreadId();
  const Ref<IKxProfilerDataStore> registry = GetDataStore();
  if (!registry) return;
  const std::uint32_t id = registry->RegisterMethod(AArea, AClass, AMethod, thread);
  const Ref<IKxProfilerDataStore> store = GetDataStore();
  if (!store) return;
  if constexpr (AEnter)
    store->EnterProc(id, thread, counter, AMD);
  else
    store->ExitProc(id, thread, counter, AMD);
}

void TKxProfilerACe::EnterProc(const String& AArea, const String& AClass, const String& AMethod,
                               const Ref<IKxMethodData>& AMD, std::int64_t APerfCntr) {
  Record<true>(AArea, AClass, AMethod, AMD, APerfCntr);
}

void TKxProfilerACe::ExitProc(const String& AArea, const String& AClass, const String& AMethod,
                              const Ref<IKxMethodData>& AMD, std::int64_t APerfCntr) {
  Record<false>(AArea, AClass, AMethod, AMD, APerfCntr);
}

void TKxProfilerACe::StartProfiling() {
  TServiceLock guard(*this);
  Assert(static_cast<bool>(fDataStore), kServiceUnit, __LINE__);
  // The stream is prepared before the counter goes up, so no report gets through ahead of it, and
  // if the preparation raises, the counter stays unchanged.
  As<IKxProfilerDataStoreInternals>(fDataStore)->PrepareStream();
  fEnabled.fetch_add(1, std::memory_order_acq_rel);
}

void TKxProfilerACe::StopProfiling() {
  TServiceLock guard(*this);
  Assert(fEnabled.load() > 0, SProfilerStartStopNesting, kServiceUnit, __LINE__);
  // fetch_sub answers the value before the subtraction, so 1 marks the outermost stop. After two
  // starts the first stop takes 2 to 1 and keeps the thread list; the second takes 1 to 0 and
  // clears it, so a later run begins unfiltered.
  if (fEnabled.fetch_sub(1, std::memory_order_acq_rel) == 1) fEnableThreads.store(std::make_shared<const TThreadList>());
}

void TKxProfilerACe::AddEnabledThread(std::uint32_t AThreadId) {
  TServiceLock guard(*this);
  Assert(fEnabled.load() == 0, SProfilerThreadsOnlyWhenStopped, kServiceUnit, __LINE__);
  const std::shared_ptr<const TThreadList> current = fEnableThreads.load();
  if (current && std::find(current->begin(), current->end(), AThreadId) != current->end()) return;
  // The published list is never altered, because reports read it without the lock; a longer copy
  // takes its place. The lock keeps two callers from copying the same list and losing one of the
  // ids.
  auto next = std::make_shared<TThreadList>(current ? *current : TThreadList());
  next->push_back(AThreadId);
  fEnableThreads.store(std::move(next));
}

std::vector<std::uint32_t> TKxProfilerACe::EnabledThreads() const {
  const std::shared_ptr<const TThreadList> current = fEnableThreads.load();
  return current ? *current : TThreadList();
}

void TKxProfilerACe::PrepareOutput(const Ref<IKxProfilerOutput>& AOutput) {
  // The output learns the ticks per second, which it needs to turn counter differences into time,
  // before it is connected to the context.
  AOutput->Init(GetFrequency());
  As<IKxAppContext2>(AOutput)->ConnectToAppContext(AppContext());
}

void TKxProfilerACe::ShowControlForm() {
  TKxProfilerControlForm* form = nullptr;
  {
    TServiceLock guard(*this);
    if (!fControlForm) {
      const TKxProfilerControlFormFactory factory = ControlFormFactory().Get();
      // Without a factory or a window nothing is kept, so the next request tries again.
      if (!factory) return;
      fControlForm = factory(AppContext());
      if (!fControlForm) return;
    }
    form = fControlForm.get();
  }
  // Show runs after the lock is released, so reports on other threads need not wait for the
  // window. The plain pointer relies on DoFinalize not running meanwhile, as that destroys the
  // window.
  form->Show();
}

void TKxProfilerACe::ExportStatistics(const Ref<IKxProfilerOutput>& ADestination, TKxOutputGroupBy AGroupBy) {
  Assert(static_cast<bool>(ADestination), SProfilerDestinationRequired, kServiceUnit, __LINE__);
  // The local reference keeps the store alive through the export, which runs without this method
  // holding the lock.
  const Ref<IKxProfilerDataStore> store = GetDataStore();
  Assert(static_cast<bool>(store), kServiceUnit, __LINE__);
  As<IKxExportStatistics>(store)->ExportStatistics(ADestination, AGroupBy);
}

}  // namespace kx
