// The module's start and end: the one start list of every library the module carries, run in the
// order of building at the first export, then the module's project (log, application object,
// context and extensions); all of it taken down again in reverse once, at the process's exit.
// Each step is guarded on its own: a failing step is logged where a log exists and skipped, and
// the start finishes, so the exports keep answering (with 0 only when the driver itself could not
// be made).
//
// Choices:
// - The start runs at the first export, not in the loader's constructor, which runs before the
//   static initialisers of the libraries linked into the module (they follow the module's own
//   objects). It runs on the calling thread, or on a thread of the module's own where the calling
//   thread's stack is too small for it (StartWithRoom): a host thread of a small stack that calls
//   first must not die of the start.
// - The host calls the exports from any thread, and its threads come and go: the module is one
//   for the whole process, and its exports run one at a time (hbd/uHBDExports). No host thread's end ends it, and the blob, the extra
//   properties and the received data stay until the host replaces them.
// - The end is the start list's end at the process's exit (module/ModuleLibraries): once, after
//   every exit handler of the host's (whenever registered) and the destructors of its globals,
//   before any static of the module is destroyed, on a thread of its own (the exiting thread's
//   thread-locals are destroyed first). It detaches the project, ends the libraries in reverse
//   (each library's end joins the threads it made) and writes the same lines as the start.
// - Every export's call is a call into the list's libraries (EnterModuleLibraries): on Linux a
//   host's exit() leaves its other threads running, and the end must not free what an export on
//   one of them still uses. From the moment the exit starts (an exit handler) another thread's
//   export answers 0 (the zero GUID) without touching the module, and those already inside are
//   waited for, at most ModuleLibrariesExitWait, and do not return to the host: the exit runs on
//   another thread, and a host thread given its answer would go on beside it. The exiting
//   thread's exports (its exit handlers') are answered as ever until the end begins; from then on
//   every export answers 0 and does not start the module again. Where one
//   is still running then (a dialog waiting for its user on a desktop; a command around a
//   transfer is ended as the end begins, see platform/win/Process.h), or the exiting thread
//   itself is inside an export, the module stays as it is (the process's exit gives everything
//   back) and its log says so in one line instead of the end's.
//   An order being written is then whole or absent (it is written without a name and linked in
//   whole), and a statement is handed to the host by GetReceivedData whole or not at all.
// - What `-z nodelete` means for the end: once loaded the module stays mapped (its libraries keep
//   registries that are never destroyed, and the shared libraries below it, glib and Pango, keep
//   what it handed them), so the host's dlclose neither unmaps nor ends it, and a later dlopen
//   finds the same module, started. Its end, the module's ELF destructor, comes at the process's
//   exit.
// - Each host thread that calls an export gets a thread-end hook: when that thread ends, the
//   libraries' per-thread finalizers release what the calls made for it (format settings, its
//   printer, the script context, its fonts, its wait-window manager), before any of the thread's
//   thread-locals of the module is destroyed (module/ModuleLibraries keeps their destructors in
//   order); the thread-locals themselves (a log's buffers) and the thread's message queue go with
//   the thread after it. The module goes on. A call after that (from a host's key destructor,
//   another thread-local's destructor, or an exit handler on the exiting thread) finds them made
//   again (platform/rtl/ThreadLocal.h) and arms the thread end again.
// - The window kernel's main thread is the host thread that calls: each export's thread takes the
//   main thread over (TakeMainThread), with its windows, from the thread that called before, alive
//   or ended; the exports run one at a time, so that thread is outside the module then. A dialog
//   thus shows on whichever thread calls.
// - Each library's start and end is written to the module's log as the name of its function
//   ("InitializeKxCore" ... "FinalizeKxCore"). The log is made by the application layer, so the
//   first three starts, and a failure among them, are written as soon as it exists, and the ends
//   of the application layer and of the two below it just before the log goes with them.
// - The list itself, with its choices, is module/ModuleLibraries.
// - The start first maps the module's code into the process in one request (the pages are in the
//   file cache already): the start runs code from all over the module, and a page fault for every
//   stretch of it cost more than the start's own work. A system that cannot do so starts as before.
// - The module has its own handler of a call to a pure virtual function, saying and doing what the
//   C++ run time's does. The slots of the abstract classes' virtual tables point at it, and so the
//   loader fills them as relative addresses instead of looking the run time's handler up by name
//   some four thousand times at every load.
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "app/uDLLProject.h"
#include "app/uLogs.h"
#include "app/uStartParameters.h"
#include "core/KxFinalizers.h"
#include "hbd/uHBDExports.h"
#include "hbd/uHBDSAProject.h"
#include "hbd/uHBDriver.h"
#include "module/ModuleLibraries.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/ui/MessageQueue.h"
#include "platform/win/Process.h"
#include "platform/win/ThreadRoom.h"

namespace {

using kx::String;
using kx::StringView;

constexpr StringView SModuleLogName = kx::SHbdSAProjectName;
constexpr StringView SModuleStepFailed = u"Nastala chyba (%s)\r\n%s";
constexpr StringView SModuleLeftAsItIs =
    u"The end at the exit leaves the module as it is: %s export call(s) still running";
constexpr StringView SModuleLeftInExitingThread = u", one of them on the exiting thread";

// Plain pointers, for the same reason as the driver's: nothing here may be destroyed by an exit
// handler before the module's end has used it.
kx::TKxCustomLog* ModuleLog = nullptr;
// The module's library event handler, which the project chains itself into.
kx::TKxDLLProcHandler DllProc = nullptr;
// What happened before the module's log existed, written when it comes.
std::vector<std::pair<kx::TKxFineLogLevel, String>>* PendingLines = nullptr;

void WriteLine(kx::TKxFineLogLevel ALevel, const String& AText) {
  if (ModuleLog != nullptr) {
    kx::CFxLog::Log(ModuleLog, ALevel, AText);
    return;
  }
  if (PendingLines == nullptr) PendingLines = new std::vector<std::pair<kx::TKxFineLogLevel, String>>();
  PendingLines->emplace_back(ALevel, AText);
}

void DropPendingLines() {
  delete PendingLines;
  PendingLines = nullptr;
}

// A step's failure goes to the module's log, or waits for it; never further.
template <typename TStep>
void Guarded(TStep AStep) noexcept {
  try {
    try {
      AStep();
    } catch (const kx::Exception& E) {
      WriteLine(kx::llException, kx::Format(SModuleStepFailed, {E.ClassName(), E.Message()}));
    } catch (const std::exception& E) {
      WriteLine(kx::llException, kx::Format(SModuleStepFailed, {String(u"std::exception"), kx::Utf8ToString(E.what())}));
    }
  } catch (...) {
  }
}

// The module's own parts of the library steps.

void OpenModuleLog() {
  ModuleLog = kx::TKxCustomLog::CreateLog<kx::TKxCustomLog>(SModuleLogName, true).release();
  if (PendingLines != nullptr)
    for (const auto& [level, text] : *PendingLines) kx::CFxLog::Log(ModuleLog, level, text);
  DropPendingLines();
}

void CloseModuleLog() {
  delete ModuleLog;
  ModuleLog = nullptr;
}

// The module starts once, at the first export, and ends once; an export after the end does not
// start it again.
std::mutex StartLock;
bool Started = false;
std::atomic<bool> Ended{false};
// A start that ran short of memory (a library's start or the project's raised std::bad_alloc or
// EOutOfMemory) is undone and run again at the next call from outside the module, so that a
// shortage at the start does not outlive it: the driver made then, the exports answer as ever.
bool StartRanShort = false;
// Calls inside the module now (the exports' lock lets one thread in; more calls when one is made
// from within a running one): a start is undone only when none is.
// Counted apart from the exports' lock: a call leaves after it has given that lock back
// (hbd/uHBDExports), while the next call may be entering.
std::atomic<std::size_t> CallsInside{0};

// Runs a step of the start, noting a shortage of memory before it goes on to be logged.
template <typename TStep>
void NotingShortage(TStep AStep) {
  try {
    AStep();
  } catch (const std::bad_alloc&) {
    StartRanShort = true;
    throw;
  } catch (const kx::EOutOfMemory&) {
    StartRanShort = true;
    throw;
  }
}

// The framework's end, in reverse order of its start: the start list's end at the process's exit,
// after the host's exit handlers, on a thread of its own, before any static of the module is
// destroyed.
void EndLibraries() noexcept;

void OrvanoModuleFinalize() noexcept {
  Ended.store(true);
  // The end's log lines beyond the file-size limit fail as the calls' do, never ending the exit.
  const kx::THeldSignal fileSize(SIGXFSZ);
  EndLibraries();
}

// The project detached and every library ended in reverse, with the lines of each end.
void EndLibraries() noexcept {
  Guarded([] {
    if (DllProc != nullptr) DllProc(kx::DLL_PROCESS_DETACH);
    DllProc = nullptr;
  });
  const auto libraries = kx::ModuleLibraries();
  for (std::size_t i = libraries.size(); i-- > 0;) {
    const kx::TModuleLibrary& library = libraries[i];
    if (i == kx::ModuleLogLibrary) {
      // The log goes with this library: the ends still to come are written now.
      for (std::size_t j = i + 1; j-- > 0;)
        Guarded([&] { WriteLine(kx::llText, u"Finalize" + String(libraries[j].Name)); });
      Guarded(CloseModuleLog);
      DropPendingLines();
    } else if (i > kx::ModuleLogLibrary) {
      Guarded([&] { WriteLine(kx::llText, u"Finalize" + String(library.Name)); });
    }
    Guarded(library.Finalize);
  }
  DropPendingLines();
}

// The end's notice when exports are still running after the wait: the module stays as it is.
void OrvanoModuleLeftAsItIs(std::size_t ARunning, bool AExitingThreadInside) {
  Ended.store(true);
  const kx::THeldSignal fileSize(SIGXFSZ);
  Guarded([&] {
    String text = kx::Format(SModuleLeftAsItIs, {kx::IntToStr(static_cast<std::int64_t>(ARunning))});
    if (AExitingThreadInside) text += SModuleLeftInExitingThread;
    WriteLine(kx::llWarning, text);
  });
}

// A host thread's end: the libraries' per-thread finalizers release what the calls on it made for
// it, before any of its thread-locals of the module is destroyed (the finalizers use them).
// Nothing once the module has ended (the finalizers went with it), nor for the framework's own
// threads, which run them themselves.
thread_local bool HostThread = false;

void OrvanoHostThreadEnd() {
  if (!HostThread || Ended.load()) return;
  HostThread = false;
  try {
    kx::CallFinalizeProcs();
  } catch (...) {
  }
}

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

// Maps the pages of the module's code segments (no reading: the loader's file is cached).
void MapModuleCode() noexcept {
  Dl_info self{};
  if (::dladdr(reinterpret_cast<const void*>(&MapModuleCode), &self) == 0) return;
  ::dl_iterate_phdr(
      [](dl_phdr_info* AInfo, size_t, void* ABase) {
        if (reinterpret_cast<void*>(AInfo->dlpi_addr) != ABase) return 0;
        const std::uintptr_t pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        for (int i = 0; i < AInfo->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = AInfo->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
          const std::uintptr_t start = (AInfo->dlpi_addr + segment.p_vaddr) & ~(pageSize - 1);
          const std::uintptr_t end = AInfo->dlpi_addr + segment.p_vaddr + segment.p_memsz;
          (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
        }
        return 1;
      },
      self.dli_fbase);
}

void OrvanoModuleStart() noexcept {
  MapModuleCode();
  // A command around a transfer still running at the exit is ended (its group), so the call that
  // waits for it comes back and the end runs; the command says so in the host's reasons. Another
  // thread's is ended as the exit starts, the exiting thread's own (its exit handlers' calls) at
  // the end.
  kx::SetModuleLibrariesExitStart(&kx::EndOtherThreadsProcessWaits);
  kx::SetModuleLibrariesExitBegin(&kx::EndProcessWaits);
  kx::SetModuleLibrariesExitEnd(&OrvanoModuleFinalize);
  kx::SetModuleLibrariesExitLeft(&OrvanoModuleLeftAsItIs);
  const auto libraries = kx::ModuleLibraries();
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    const kx::TModuleLibrary& library = libraries[i];
    // The line comes first, so that a failure follows the start it belongs to.
    Guarded([&] { WriteLine(kx::llText, u"Initialize" + String(library.Name)); });
    Guarded([&] { NotingShortage(library.Initialize); });
    if (i == kx::ModuleLogLibrary) {
      Guarded(OpenModuleLog);
      Guarded(kx::InitializeStartParameters);
    }
    if (i == kx::ModuleDriverLibrary && kx::HBDriver() != nullptr) Guarded([] { kx::HBDriver()->SetLog(ModuleLog); });
  }
  // The project logs its own failure and disposes what it built; the driver stays.
  try {
    NotingShortage([] {
      kx::TKxDLLProject::RunApp([] { return kx::Ref<kx::TKxDLLProject>(kx::MakeRef<kx::TKxHbdSAProject>()); },
                                DllProc);
    });
  } catch (...) {
  }
}

// What the start needs of the stack it runs on (its libraries' starts, the log's first lines).
constexpr std::size_t kStartStack = std::size_t{128} << 10;

// The start on the calling thread, or, where its stack is too small for it, on a thread of its own
// (or on this one where none can be made); this thread then takes the window kernel's main thread
// over from that one, as any later call does.
void StartWithRoom() noexcept {
  if (kx::StackLeft() >= kStartStack || !kx::OnThreadOfItsOwn([](void*) { OrvanoModuleStart(); }, nullptr)) {
    OrvanoModuleStart();
    return;
  }
  try {
    kx::TakeMainThread();
  } catch (...) {
  }
}

// Before every export's work: the call counts as in flight (false once the end has begun), the
// module starts at the first, and the calling thread gets its thread end.
bool OrvanoModuleEnter() noexcept {
  if (!kx::EnterModuleLibraries()) return false;
  // Again after the thread's end ran: a host may call from a destructor that runs after it.
  HostThread = true;
  kx::WatchThreadEnd();
  std::lock_guard lock(StartLock);
  if (!Started || (StartRanShort && CallsInside.load() == 0 && !Ended.load())) {
    if (Started) {
      const kx::THeldSignal fileSize(SIGXFSZ);
      EndLibraries();
    }
    Started = true;
    StartRanShort = false;
    StartWithRoom();
    ++CallsInside;
    return true;
  }
  // The window kernel's main thread is the thread that calls: the exports run one at a time, so
  // the thread that called before is outside the module, and a dialog shows on any thread.
  // Short of memory, the call goes on: what needs the main thread fails by itself.
  if (!Ended.load()) {
    try {
      kx::TakeMainThread();
    } catch (...) {
    }
  }
  ++CallsInside;
  return true;
}

void OrvanoModuleLeave() noexcept {
  --CallsInside;
  kx::LeaveModuleLibraries();
}

__attribute__((constructor)) void OrvanoModuleLoad() {
  kx::HBDModuleEnter = OrvanoModuleEnter;
  kx::HBDModuleLeave = OrvanoModuleLeave;
  kx::SetModuleLibrariesThreadEnd(&OrvanoHostThreadEnd);
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) void __cxa_pure_virtual() {
  std::fputs("pure virtual method called\n", stderr);
  std::terminate();
}
