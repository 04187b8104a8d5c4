// The module's 13 exported functions, as the host calls them: plain C functions over UTF-16
// strings, byte buffers with signed 32-bit sizes and a 16-byte GUID record returned by value.
// Each is a thin shell around one operation of the module's driver: no exception leaves it, and
// any failure answers 0 (the zero GUID for GetDriverID), as does a call made while the module's end
// at the process's exit runs or after it. The type names below are what a host
// (tools/hbd-host, the tests) looks the functions up as.
#pragma once

#include <cstdint>

#include "platform/rtl/Interfaces.h"

#define KX_HBD_EXPORT extern "C" __attribute__((visibility("default")))

// The 16-byte GUID record as a plain C structure, in the Windows layout.
extern "C" struct TKxHBDGuid {
  std::uint32_t D1;
  std::uint16_t D2;
  std::uint16_t D3;
  std::uint8_t D4[8];
};

KX_HBD_EXPORT std::int32_t GetDriverName(char16_t* Buffer, std::int32_t BufferSize);
KX_HBD_EXPORT TKxHBDGuid GetDriverID();
KX_HBD_EXPORT std::int32_t GetBankInfo();
KX_HBD_EXPORT std::int32_t GetSupportedStructureID();
KX_HBD_EXPORT std::int32_t GetWhoIsWho();
KX_HBD_EXPORT std::int32_t InitDriverProperties(const void* Data, std::int32_t Size);
KX_HBD_EXPORT std::int32_t EditProperties(std::int32_t Unused);
KX_HBD_EXPORT std::int32_t GetPropertiesSize();
KX_HBD_EXPORT std::int32_t GetPropertiesData(void* Buffer, std::int32_t Size);
KX_HBD_EXPORT std::int32_t SendPaymentOrder(const void* Data, std::int32_t Size);
KX_HBD_EXPORT std::int32_t ReceiveBankStatement();
KX_HBD_EXPORT std::int32_t GetReceivedData(void* Buffer, std::int32_t Size);
KX_HBD_EXPORT std::int32_t SetExtraProperty(const char16_t* Name, const char16_t* Value);

namespace kx {

inline TGUID ToGUID(const TKxHBDGuid& AGuid) {
  TGUID result;
  result.D1 = AGuid.D1;
  result.D2 = AGuid.D2;
  result.D3 = AGuid.D3;
  for (int i = 0; i < 8; ++i) result.D4[i] = AGuid.D4[i];
  return result;
}

inline TKxHBDGuid ToHBDGuid(const TGUID& AGuid) {
  TKxHBDGuid result{AGuid.D1, AGuid.D2, AGuid.D3, {}};
  for (int i = 0; i < 8; ++i) result.D4[i] = AGuid.D4[i];
  return result;
}

// Run by every export before it does its work: the call counts as in flight (the module's end at
// the process's exit waits for it), the module's start at the first, and the calling thread's
// thread-end hook (module/OrvanoModule). False once the module's end has begun: the export then
// answers 0 (the zero GUID) without touching the module, and HBDModuleLeave is not run. None
// where the driver is started otherwise (a test that links the exports).
extern bool (*HBDModuleEnter)();
// Run by every export that HBDModuleEnter let in when it leaves, whatever it answers.
extern void (*HBDModuleLeave)();

// The exports as function pointers, for hosts that load the module with dlopen.
struct THBDExports {
  std::int32_t (*GetDriverName)(char16_t*, std::int32_t) = nullptr;
  TKxHBDGuid (*GetDriverID)() = nullptr;
  std::int32_t (*GetBankInfo)() = nullptr;
  std::int32_t (*GetSupportedStructureID)() = nullptr;
  std::int32_t (*GetWhoIsWho)() = nullptr;
  std::int32_t (*InitDriverProperties)(const void*, std::int32_t) = nullptr;
  std::int32_t (*EditProperties)(std::int32_t) = nullptr;
  std::int32_t (*GetPropertiesSize)() = nullptr;
  std::int32_t (*GetPropertiesData)(void*, std::int32_t) = nullptr;
  std::int32_t (*SendPaymentOrder)(const void*, std::int32_t) = nullptr;
  std::int32_t (*ReceiveBankStatement)() = nullptr;
  std::int32_t (*GetReceivedData)(void*, std::int32_t) = nullptr;
  std::int32_t (*SetExtraProperty)(const char16_t*, const char16_t*) = nullptr;
};

// The names of the exports, in the order of THBDExports.
inline constexpr const char* HBDExportNames[13] = {
    "GetDriverName",        "GetDriverID",       "GetBankInfo",       "GetSupportedStructureID", "GetWhoIsWho",
    "InitDriverProperties", "EditProperties",    "GetPropertiesSize", "GetPropertiesData",       "SendPaymentOrder",
    "ReceiveBankStatement", "GetReceivedData",   "SetExtraProperty"};

// Looks every export up in a module opened with dlopen; false (AMissing naming the first one not
// found) when one is missing.
bool LoadHBDExports(void* AModule, THBDExports& AExports, const char** AMissing = nullptr);

}  // namespace kx
