// info: the driver's identity, as the host asks for it.
#include <cstdio>
#include <string>

#include "Commands.h"
#include "Module.h"
#include "Output.h"

namespace kx::hbdhost {
namespace {

std::string GuidText(const TKxHBDGuid& AGuid) {
  char text[40];
  // The text takes 38 characters and a terminating zero, so 40 bytes hold it; D4's first two bytes
  // form the fourth group, the other six the last.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", AGuid.D1, AGuid.D2, AGuid.D3,
                AGuid.D4[0], AGuid.D4[1], AGuid.D4[2], AGuid.D4[3], AGuid.D4[4], AGuid.D4[5], AGuid.D4[6], AGuid.D4[7]);
  return text;
}

}  // namespace

int RunInfo(const TInvocation& AInvocation) {
  THostModule host;
  host.Load(AInvocation.Module);
  char16_t name[256] = {};
  const std::int32_t length = host.Hbd.GetDriverName(name, static_cast<std::int32_t>(sizeof name - 2));
  // A negative length is taken as 0: cast to size_t it would become a huge count.
  Print("Name: " + kx::StringToUtf8(kx::StringView(name, static_cast<std::size_t>(length > 0 ? length : 0))));
  Print("GUID: " + GuidText(host.Hbd.GetDriverID()));
  Print("BankInfo: " + std::to_string(host.Hbd.GetBankInfo()));
  Print("SupportedStructureID: " + std::to_string(host.Hbd.GetSupportedStructureID()));
  Print("WhoIsWho: " + std::to_string(host.Hbd.GetWhoIsWho()));
  // Without a name the command fails, but only after the other lines are printed.
  return length > 0 ? 0 : ExitFailure;
}

}  // namespace kx::hbdhost
