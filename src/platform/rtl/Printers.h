// The platform's printer object, as far as the framework uses it: a list of printer names, the
// index of the chosen one and the process-wide printer that printing goes to. Linux has no
// printing here: the list holds what the host (or a test) puts into it, nothing is printed, and
// the device, driver and port of a printer are its name, empty and empty; its device mode is 0.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SPrinterIndexError = u"Printer index out of range";
KX_EXCEPTION_CLASS(EPrinter, Exception);

class TPrinter {
 public:
  TPrinter() = default;
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;
  virtual ~TPrinter() = default;
  virtual String ClassName() const { return u"TPrinter"; }

  std::vector<String>& Printers() { return printers_; }
  const std::vector<String>& Printers() const { return printers_; }
  int PrinterIndex() const { return index_; }
  // -1 chooses the default printer (the first); another index outside the list raises EPrinter.
  virtual void SetPrinterIndex(int Value);
  // Device, driver, port and device-mode handle of the chosen printer.
  void GetPrinter(String& ADevice, String& ADriver, String& APort, std::uintptr_t& ADeviceMode) const;

 private:
  std::vector<String> printers_;
  int index_ = -1;
};

// The process-wide printer; nil until one is installed.
TPrinter* Printer();
// Installs APrinter as the process-wide printer and answers the one installed before.
TPrinter* SetPrinter(TPrinter* APrinter);

}  // namespace kx
