// The driver module as hbd-host loads and drives it: dlopen, the 13 exports, the blob handed in
// and taken back, the extra properties of a run, and the file the driver writes a failed
// transfer's reasons into.
//
// The host names that file in the extra property "ErrorMessagesFile" (see uHBDriver), a temporary
// file of its own that nothing else reads, and prints its lines after its own line on stderr,
// each under the module's file name.
#pragma once

#include <string>

#include "CommandLine.h"
#include "Files.h"
#include "hbd/uHBDExports.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"

namespace kx::hbdhost {

class THostModule {
 public:
  kx::THBDExports Hbd;

  // Loads the module, or ends the command.
  void Load(const std::string& APath);
  // Loads the module and hands it the blob ABlob read from APath and the options' extra
  // properties, as a transfer or the dialog starts.
  void Start(const std::string& AModule, const kx::TBytes& ABlob, const std::string& APath, const TOptions& AOptions);
  // Hands the stored blob to the driver (none is an empty blob, as on a first run).
  void InitBlob(const kx::TBytes& ABlob, const std::string& APath);
  // The blob as the driver holds it now.
  kx::TBytes Blob();
  void SetExtra(const std::string& AName, const std::string& AValue);
  // The extra properties a transfer or the dialog gets from the options.
  void SetExtras(const TOptions& AOptions);

 private:
  void* fModule = nullptr;
};

// The file the driver writes a failed transfer's reasons into, a line each (see the header).
class TDriverReasons {
 public:
  // Without a file the transfer runs all the same: only its reasons are not told.
  void Ask(THostModule& AHost);
  // Prints them, each after the module's name; whether there was any.
  bool Tell(const std::string& AModule) const;

 private:
  TTemporaryFile fFile;
};

}  // namespace kx::hbdhost
