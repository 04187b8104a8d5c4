/*
 * Resolves the exports by walking a table of field addresses in step with HBDExportNames. Entry i
 * of both lists must mean the same function. The walk stops at the first missing name, so the
 * struct is complete only when the result is true.
 */
#include <dlfcn.h>

#include <cstring>

#include "hbd/uHBDExports.h"

namespace kx {

bool LoadHBDExports(void* AModule, THBDExports& AExports, const char** AMissing) {
  void** slots[13] = {reinterpret_cast<void**>(&AExports.GetDriverName),
                      reinterpret_cast<void**>(&AExports.GetDriverID),
                      reinterpret_cast<void**>(&AExports.GetBankInfo),
                      reinterpret_cast<void**>(&AExports.GetSupportedStructureID),
                      reinterpret_cast<void**>(&AExports.GetWhoIsWho),
                      reinterpret_cast<void**>(&AExports.InitDriverProperties),
                      reinterpret_cast<void**>(&AExports.EditProperties),
                      reinterpret_cast<void**>(&AExports.GetPropertiesSize),
                      reinterpret_cast<void**>(&AExports.GetPropertiesData),
                      reinterpret_cast<void**>(&AExports.SendPaymentOrder),
                      reinterpret_cast<void**>(&AExports.ReceiveBankStatement),
                      reinterpret_cast<void**>(&AExports.GetReceivedData),
                      reinterpret_cast<void**>(&AExports.SetExtraProperty)};
  for (int i = 0; i < 13; ++i) {
    void* symbol = dlsym(AModule, HBDExportNames[i]);
    if (symbol == nullptr) {
      if (AMissing != nullptr) *AMissing = HBDExportNames[i];
      // Fields filled so far stay set: if GetBankInfo is missing, the two before it are already
      // written.
      return false;
    }
    // Copying the pointer's bytes avoids writing a function-pointer field through a void* lvalue.
    std::memcpy(slots[i], &symbol, sizeof(symbol));
  }
  return true;
}

}  // namespace kx
