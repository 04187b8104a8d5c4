// The platform's file information record, as file listings hand it to their callers: name, size,
// modification time and attributes of one file.
//
// Linux answers: Time is the modification time as a local date-time value (the original packed
// it as a DOS date-time); Attr holds faReadOnly when the owner may not write the file, else 0.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Clock.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr std::int32_t faReadOnly = 0x01;
inline constexpr std::int32_t faDirectory = 0x10;

struct TSearchRec {
  String Name;
  std::int64_t Size = 0;
  TDateTime Time = 0;
  std::int32_t Attr = 0;
};

// The record of the file or folder AFileName (Name without its folder); false when it does not exist.
bool GetSearchRec(StringView AFileName, TSearchRec& ARec);
// The same of a path as the file system holds it, whose names need not be UTF-8 text (Name is then
// decoded with U+FFFD for the bytes that are not).
bool GetSearchRecOfBytes(const std::string& APath, TSearchRec& ARec);

}  // namespace kx
