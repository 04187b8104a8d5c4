/*
 * Gives threads their own lazily created printer and lends it to the process-wide slot while its
 * index changes. InitializeThreadPrinters fills that slot and registers the per-thread finalizer;
 * FinalizeThreadPrinters undoes both.
 */
#include "app/ThreadPrinters.h"

#include <mutex>

#include "core/KxFinalizers.h"

namespace kx {

namespace {
// Recursive, so AProc may itself call LockPrint or SetPrinterIndex on the same thread.
std::recursive_mutex& PrintLock() {
  static std::recursive_mutex lock;
  return lock;
}
thread_local TThreadPrinter* tPrinter = nullptr;
TThreadPrinter* gMainPrinter = nullptr;
}  // namespace

void TThreadPrinter::LockPrint(const std::function<void()>& AProc) {
  std::lock_guard<std::recursive_mutex> guard(PrintLock());
  AProc();
}

void TThreadPrinter::SetPrinterIndex(int Value) {
  LockPrint([&] {
    TPrinter* previous = SetPrinter(this);
    try {
      TPrinter::SetPrinterIndex(Value);
    } catch (...) {
      // Put back on failure too, or this thread's printer would stay installed process-wide.
      SetPrinter(previous);
      throw;
    }
    SetPrinter(previous);
  });
}

TThreadPrinter* TThreadPrinter::ThreadPrinter() {
  if (tPrinter == nullptr) tPrinter = new TThreadPrinter();
  return tPrinter;
}

void TThreadPrinter::FreeThreadPrinter() {
  // The process-wide printer is left for FinalizeThreadPrinters to delete.
  if (tPrinter == nullptr || tPrinter == Printer()) return;
  delete tPrinter;
  tPrinter = nullptr;
}

void InitializeThreadPrinters() {
  gMainPrinter = TThreadPrinter::ThreadPrinter();
  SetPrinter(gMainPrinter);
  RegisterFinalizeProc(&TThreadPrinter::FreeThreadPrinter);
}

void FinalizeThreadPrinters() {
  UnregisterFinalizeProc(&TThreadPrinter::FreeThreadPrinter);
  if (gMainPrinter == nullptr) return;
  if (Printer() == gMainPrinter) SetPrinter(nullptr);
  if (tPrinter == gMainPrinter) tPrinter = nullptr;
  delete gMainPrinter;
  gMainPrinter = nullptr;
}

}  // namespace kx
