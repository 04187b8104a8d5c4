// What the fuzz targets share: the framework started once per process, the rule that only the
// framework's own errors may leave a boundary, and small readers that turn the fuzzer's bytes
// into the values a boundary takes.
//
// Each target is one entry function, int Fuzz<Boundary>(const std::uint8_t*, std::size_t), which
// the libFuzzer build wraps into LLVMFuzzerTestOneInput and the regression replay calls for every
// kept input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx::fuzz {

// The core and persistence layers, started on the first call; never stopped in a fuzzing
// process (the replay stops them once at its end). The parsers loaded at run time are kept loaded.
void StartFramework();
// Also removes the process's scratch folders.
void StopFramework();

// Runs a boundary call: the framework's own errors are the expected answer to bad input and are
// swallowed; any other exception leaves, which the fuzzer reports as a failure.
template <typename F>
int Guarded(F&& AAction) {
  try {
    AAction();
  } catch (const Exception&) {
  }
  return 0;
}

// Takes values from the front of the input; past the end every value is zero or empty.
class TFuzzInput {
 public:
  TFuzzInput(const std::uint8_t* AData, std::size_t ASize) : fData(AData), fSize(ASize) {}
  std::size_t Left() const { return fSize - fPosition; }
  std::uint8_t Byte();
  std::uint32_t UInt32();
  // Up to ACount bytes, fewer at the end.
  TBytes Bytes(std::size_t ACount);
  // A length byte, then that many UTF-16 code units (two bytes each, little-endian).
  String ShortText();
  // Everything not taken yet.
  TBytes Rest();

 private:
  const std::uint8_t* fData;
  std::size_t fSize;
  std::size_t fPosition = 0;
};

// Every two bytes one UTF-16 code unit, little-endian; an odd last byte is dropped.
String Utf16Of(const std::uint8_t* AData, std::size_t ASize);

// A folder of this process under the system's temporary folder, made empty on each call;
// StopFramework removes them all.
std::string FreshScratchFolder(const char* AName);

}  // namespace kx::fuzz
