// Base types of the framework's stored definitions: the type of a value kept in the repository
// of definitions, as its storage reports it.
#pragma once

#include <cstdint>

namespace kx {

enum TKxStorageDataType : std::uint8_t {
  kxUnknown = 0,
  kxCurrency = 1,
  kxBinary = 2,
  kxBoolean = 3,
  kxDateTime = 4,
  kxFloat = 5,
  kxInteger = 6,
  kxAnsiString = 7,
  kxString = 8,
};

}  // namespace kx
