/*
 * Checks that the thread on which the printers were set up shares the process printer while a
 * worker thread gets a printer of its own, and that using or freeing a thread's printer leaves the
 * process printer in place.
 */
#include "app/ThreadPrinters.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/KxCoreStartup.h"
#include "core/KxFinalizers.h"

namespace kx {
namespace {

class ThreadPrinters : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    InitializeThreadPrinters();
  }
  void TearDown() override {
    FinalizeThreadPrinters();
    FinalizeKxCore();
  }
};

TEST_F(ThreadPrinters, IndexOfAWorkerLeavesTheProcessPrinterAlsoWhenItFails) {
  TPrinter* main = Printer();
  ASSERT_EQ(main, TThreadPrinter::ThreadPrinter());
  std::thread worker([&] {
    TThreadPrinter* mine = TThreadPrinter::ThreadPrinter();
    EXPECT_NE(mine, main);
    mine->Printers() = {u"Laser", u"Labels"};
    mine->SetPrinterIndex(1);
    EXPECT_EQ(mine->PrinterIndex(), 1);
    EXPECT_EQ(Printer(), main);
    // Two names are listed, so index 5 is out of range; the call must raise and still leave the
    // process printer current.
    EXPECT_THROW(mine->SetPrinterIndex(5), EPrinter);
    EXPECT_EQ(Printer(), main);
    // The worker's printer is freed by its finalizer (a leak would fail the sanitized run).
    CallFinalizeProcs();
  });
  worker.join();
}

TEST_F(ThreadPrinters, FinalizerNeverFreesTheProcessPrinter) {
  TThreadPrinter* main = TThreadPrinter::ThreadPrinter();
  // Called on the main thread, where it must not free the printer.
  TThreadPrinter::FreeThreadPrinter();
  EXPECT_EQ(TThreadPrinter::ThreadPrinter(), main);
  EXPECT_EQ(Printer(), main);
  int runs = 0;
  TThreadPrinter::LockPrint([&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace kx
