/*
 * Keeps the code page table as a function-local static, so the first call builds it; start-up
 * writes the system's ANSI code page into its first slot and shutdown zeroes it.
 */
#include "core/aConsts.h"

#include "core/KxLocalization.h"

namespace kx {

namespace kx_consts {
std::array<std::uint32_t, 6>& CodePages() {
  static std::array<std::uint32_t, 6> codePages = {0, 65001, 28592, 852, 895, 1200};
  return codePages;
}
}  // namespace kx_consts

const std::array<std::uint32_t, 6>& HBDEncodingCodePages() { return kx_consts::CodePages(); }

void InitializeAConsts() {
  kx_consts::CodePages()[hbdWINDOWS_1250] = static_cast<std::uint32_t>(CFxLocalization::DefaultAnsiCodePage());
}

void FinalizeAConsts() { kx_consts::CodePages()[hbdWINDOWS_1250] = 0; }

}  // namespace kx
