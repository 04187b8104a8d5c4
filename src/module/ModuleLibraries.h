// The module's one start list: every library it carries, in the order of building, each with its
// start and end. The module runs it at its first export (and the end in reverse); a program that
// must stand where the module stands (the visual layer's fuzz target) runs the same list.
#pragma once

#include <cstddef>
#include <span>

#include "platform/rtl/Strings.h"

namespace kx {

struct TModuleLibrary {
  // The library's start writes "Initialize" and its end "Finalize" before this name.
  StringView Name;
  void (*Initialize)();
  void (*Finalize)();
};

std::span<const TModuleLibrary> ModuleLibraries();
// The library that makes logs: the module's log lives from its start to its end.
inline constexpr std::size_t ModuleLogLibrary = 2;
// The driver's library: the driver exists once it has started.
inline constexpr std::size_t ModuleDriverLibrary = 3;

}  // namespace kx
