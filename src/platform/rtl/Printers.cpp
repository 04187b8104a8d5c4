/*
 * Keeps a chosen index into a list of printer names, plus one process-wide printer pointer that is
 * read and swapped atomically.
 */
#include "platform/rtl/Printers.h"

#include <atomic>

namespace kx {

namespace {
std::atomic<TPrinter*> gPrinter{nullptr};
}

void TPrinter::SetPrinterIndex(int Value) {
  if (Value < -1 || Value >= static_cast<int>(printers_.size())) throw EPrinter(SPrinterIndexError);
  index_ = Value;
}

void TPrinter::GetPrinter(String& ADevice, String& ADriver, String& APort, std::uintptr_t& ADeviceMode) const {
  // With -1 chosen and the names "A" and "B", index becomes 0 and the device is "A"; an empty list
  // gives an empty device.
  const int index = index_ < 0 && !printers_.empty() ? 0 : index_;
  ADevice = index >= 0 ? printers_[index] : String();
  ADriver.clear();
  APort.clear();
  ADeviceMode = 0;
}

TPrinter* Printer() { return gPrinter.load(); }

TPrinter* SetPrinter(TPrinter* APrinter) { return gPrinter.exchange(APrinter); }

}  // namespace kx
