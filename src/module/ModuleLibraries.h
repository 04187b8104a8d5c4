// The module's one start list: every library it carries, in the order of building, each with its
// start and end. The module runs it at its first export (and the end in reverse at the process's
// exit); a program that must stand where the module stands (the visual layer's fuzz target) runs
// the same list.
//
// The list keeps which of its libraries are started: an entry's end does nothing for a library
// that is not, and the libraries still started when the process exits are ended then, whether the
// program ended them or not (see SetModuleLibrariesExitEnd).
#pragma once

#include <cstddef>
#include <span>

#include "platform/rtl/Strings.h"

namespace kx {

struct TModuleLibrary {
  // The library's start writes "Initialize" and its end "Finalize" before this name.
  StringView Name;
  // The library's start; from then on the library counts as started (also when the start fails
  // part-way: its end takes down what there is).
  void (*Initialize)();
  // The library's end, when it is started; nothing otherwise.
  void (*Finalize)();
};

std::span<const TModuleLibrary> ModuleLibraries();
// The library that makes logs: the module's log lives from its start to its end.
inline constexpr std::size_t ModuleLogLibrary = 2;
// The driver's library: the driver exists once it has started.
inline constexpr std::size_t ModuleDriverLibrary = 3;

// The end the process runs at its exit while a library of the list is started: AEnd, or without
// one (nullptr) the ends of the started libraries in reverse order. It runs once, on a thread of
// its own (the exiting thread's thread-locals are destroyed before any exit handler runs), and
// before any static object of the program or module that carries the list is destroyed: the link
// wraps __cxa_atexit (LINKER:--wrap in src/module/CMakeLists.txt), and every static destructor
// registered while a library is started registers the end again after it, so that the end is
// always the newest exit handler. A host thread's end never runs it, nor does the exit of a child
// forked from the process (it has none of the libraries' threads to end).
//
// A module carrying the list registers the end with its own handle: were it unmapped, its unload
// would run the end as the exit does. The module is linked nodelete and never unmapped, so its end
// comes at the process's exit.
void SetModuleLibrariesExitEnd(void (*AEnd)());

// What a thread's end runs before any of its thread-local objects of the program or module that
// carries the list is destroyed (nullptr: nothing): the per-thread finalizers of the libraries
// use those objects (a thread's wait-window manager stops its timer in the thread's message
// queue). The link also wraps __cxa_thread_atexit: the destructors of the carrier's thread-locals
// are kept in a list of the thread's own, run newest first after AEnd, from one destructor of the
// C++ run time.
void SetModuleLibrariesThreadEnd(void (*AEnd)());
// Makes sure the calling thread runs the thread end, also when it makes no thread-local object.
void WatchThreadEnd();

}  // namespace kx
