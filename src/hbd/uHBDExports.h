// The module's 13 exported functions, as the host calls them: plain C functions over UTF-16
// strings, byte buffers with signed 32-bit sizes and a 16-byte GUID record returned by value,
// declared once in the hosts' C header (orvano/hbd.h), which the definitions are compiled against.
// Each is a thin shell around one operation of the module's driver: no exception leaves it, and
// any failure answers 0 (the zero GUID for GetDriverID), as does a call made while the module's end
// at the process's exit runs or after it. The calls are serialised by one recursive lock: a call
// waits for the one running, and one made from within it on the same thread goes through.
// Choice left open: a host thread cancelled (pthread_cancel) during an export is not cancelled
// inside it; its cancellation is held off (disabled and deferred) until the export's work is done,
// with the module's lock and state given back, and the caller's cancel state and type are then
// restored. A thread of deferred cancellation is cancelled at its next cancellation point in the
// host, after the export has answered; one of asynchronous cancellation is cancelled at the
// export's end, before it answers, in the export's outermost frame, where nothing of the module
// catches: never inside the module's frames, where it would end the process. One cancelled in the
// export's first instructions, before its cancellation is held off, ends there, before the work.
#pragma once

#include <cstdint>

#include "orvano/hbd.h"
#include "platform/rtl/Interfaces.h"

// The definitions' linkage and visibility; their types come from the declarations in orvano/hbd.h
// (which keeps its own visibility macro to itself).
#define KX_HBD_EXPORT extern "C" __attribute__((visibility("default")))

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
  TKxHBDGetDriverName* GetDriverName = nullptr;
  TKxHBDGetDriverID* GetDriverID = nullptr;
  TKxHBDGetBankInfo* GetBankInfo = nullptr;
  TKxHBDGetSupportedStructureID* GetSupportedStructureID = nullptr;
  TKxHBDGetWhoIsWho* GetWhoIsWho = nullptr;
  TKxHBDInitDriverProperties* InitDriverProperties = nullptr;
  TKxHBDEditProperties* EditProperties = nullptr;
  TKxHBDGetPropertiesSize* GetPropertiesSize = nullptr;
  TKxHBDGetPropertiesData* GetPropertiesData = nullptr;
  TKxHBDSendPaymentOrder* SendPaymentOrder = nullptr;
  TKxHBDReceiveBankStatement* ReceiveBankStatement = nullptr;
  TKxHBDGetReceivedData* GetReceivedData = nullptr;
  TKxHBDSetExtraProperty* SetExtraProperty = nullptr;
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
