// A printer object for every thread, so that threads do not change the index of one shared
// printer under each other; changes of any thread's printer index are serialised, and for their
// duration that thread's printer is the process-wide one.
//
// At shut-down the printer of the initialising thread, which stays the process-wide printer for
// the life of the application layer, is uninstalled and freed, so that a restart finds nothing.
#pragma once

#include <functional>

#include "platform/rtl/Printers.h"

namespace kx {

class TThreadPrinter : public TPrinter {
 public:
  String ClassName() const override { return u"TThreadPrinter"; }

  // Runs AProc holding the class-level lock.
  static void LockPrint(const std::function<void()>& AProc);
  void SetPrinterIndex(int Value) override;
  // The calling thread's printer, created on first use.
  static TThreadPrinter* ThreadPrinter();
  // Per-thread finalizer: frees the thread's printer unless it is the process-wide printer.
  static void FreeThreadPrinter();
};

void InitializeThreadPrinters();
void FinalizeThreadPrinters();

}  // namespace kx
