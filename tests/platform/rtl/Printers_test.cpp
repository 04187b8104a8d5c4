/*
 * Checks that a refused printer index leaves the selection unchanged, and that SetPrinter hands
 * back the printer it replaces.
 */
#include "platform/rtl/Printers.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(Printers, IndexStaysWithinTheListAndTheProcessPrinterIsSwapped) {
  TPrinter printer;
  printer.Printers() = {u"Laser", u"Labels"};
  printer.SetPrinterIndex(1);
  EXPECT_THROW(printer.SetPrinterIndex(2), EPrinter);
  EXPECT_THROW(printer.SetPrinterIndex(-2), EPrinter);
  EXPECT_EQ(printer.PrinterIndex(), 1);
  String device, driver, port;
  // Starts at 1 so that the zero below proves GetPrinter wrote it.
  std::uintptr_t mode = 1;
  printer.GetPrinter(device, driver, port, mode);
  EXPECT_EQ(device, u"Labels");
  EXPECT_EQ(mode, 0u);

  // The new printer is a local object, so the previous pointer is kept and put back before the
  // test ends.
  TPrinter* before = SetPrinter(&printer);
  EXPECT_EQ(Printer(), &printer);
  EXPECT_EQ(SetPrinter(before), &printer);
}

}  // namespace
}  // namespace kx
