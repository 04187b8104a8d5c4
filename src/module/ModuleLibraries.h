// The module's one start list: every library it carries, in the order of building, each with its
// start and end. The module runs it at its first export (and the end in reverse at the process's
// exit); a program that must stand where the module stands (the visual layer's fuzz target) runs
// the same list.
//
// The list keeps which of its libraries are started: an entry's end does nothing for a library
// that is not, and the libraries still started when the process exits are ended then, whether the
// program ended them or not (see SetModuleLibrariesExitEnd).
//
// The exit's end never ends what a call in flight uses. A program's thread that calls into the
// started libraries (the module's exports, each call of a host's) says so (EnterModuleLibraries,
// LeaveModuleLibraries); on Linux exit() leaves the process's other threads running, so such a
// call may still be running when the exit's end begins. The exit's start (an exit handler that
// follows every static destructor the carrier registers) refuses the calls of every thread but
// the exiting one from then on and waits for those in flight to leave, at most
// ModuleLibrariesExitWait; the exiting thread's calls (from the exit handlers) are answered as
// ever. The end, after every exit handler, first marks itself begun (from then on no call
// enters), then waits for the calls in flight to leave, within the same ModuleLibrariesExitWait.
// When they have left it ends the libraries as it always did; when one is still running, or the
// exiting thread itself is inside a call (exit() from within one), it leaves the libraries and the
// statics of the carrier as they are, for the process's exit gives everything back, and runs the
// notice SetModuleLibrariesExitLeft names instead. A call of another thread that leaves once the
// exit has started (LeaveModuleLibraries) does not return to its caller: its thread waits there
// for the process to end, for the caller would go on beside the exit (return from main into a
// second exit, use what the exit destroyed). The exiting thread's calls return as ever.
// quick_exit and _exit run no exit handler: the libraries stay as they are, and running calls
// simply stop with the process.
#pragma once

#include <chrono>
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

// How long the exit's end waits for the calls in flight. A host's call does its own work (an order
// of ten megabytes written, a statement of as many read) well within a second, so a call still
// running after a few is one that waits for something outside it: a command configured around a
// transfer, or a user at a dialog on a desktop. The host's exit must not hang on those for long
// (a session's end would kill it), and the process's exit gives back all they hold.
inline constexpr std::chrono::milliseconds ModuleLibrariesExitWait{3000};

// A call into the started libraries begins: false once the exit's end has begun, or once the exit
// has started on another thread, and the caller
// then answers without touching any library (and calls no LeaveModuleLibraries). Cheap: one
// atomic counter, and a thread-local one for the exiting thread's own calls.
bool EnterModuleLibraries() noexcept;
// The call EnterModuleLibraries let in has left. Once the exit has started on another thread it
// does not return.
void LeaveModuleLibraries() noexcept;
// The library that makes logs: the module's log lives from its start to its end.
inline constexpr std::size_t ModuleLogLibrary = 2;
// The driver's library: the driver exists once it has started.
inline constexpr std::size_t ModuleDriverLibrary = 3;

// The end the process runs at its exit while a library of the list is started: AEnd, or without
// one (nullptr) the ends of the started libraries in reverse order. It runs once, on a thread of
// its own (the exiting thread's thread-locals are destroyed before any exit handler runs), from
// the ELF destructor of the program or module that carries the list: after every exit handler
// (the host's, registered at any time, and the static destructors of the host's program), after
// the program's own destructor functions, and before any static object of the carrier is
// destroyed: the link wraps __cxa_atexit (LINKER:--wrap in src/module/CMakeLists.txt), and every
// static destructor of the carrier joins a list that the same ELF destructor runs after the end.
// A host thread's end never runs it, nor does the exit of a child forked from the process (it has
// none of the libraries' threads to end). The module is linked nodelete and never unmapped, so
// its end comes at the process's exit, never at an unload.
void SetModuleLibrariesExitEnd(void (*AEnd)());
// What the exit's start runs on the exiting thread as it begins, before it waits for the other
// threads' calls in flight (nullptr: nothing): what makes such a call come back (the commands
// around the other threads' transfers).
void SetModuleLibrariesExitStart(void (*AStart)());
// What the exit's end runs as it begins, before it waits for the calls in flight (nullptr:
// nothing): what makes a call that waits for something outside the process (a command around a
// transfer) come back, so that the wait is short and the end runs. It runs on the exiting thread.
void SetModuleLibrariesExitBegin(void (*ABegin)());
// What the exit runs instead of the end when calls are still in flight after the wait (nullptr:
// nothing): ARunning calls, AExitingThreadInside when the exiting thread is inside one of them.
// It runs on a thread of its own, like the end, while those calls go on; from then on no static
// of the carrier is destroyed.
void SetModuleLibrariesExitLeft(void (*ALeft)(std::size_t ARunning, bool AExitingThreadInside));

// What a thread's end runs before any of its thread-local objects of the program or module that
// carries the list is destroyed (nullptr: nothing): the per-thread finalizers of the libraries
// use those objects (a thread's wait-window manager stops its timer in the thread's message
// queue). It runs as a call into the libraries: not once the exit's end has begun (that end, or
// the process's exit, takes care of what the thread made), nor on a thread that ends (or exits
// the process) from inside a call. The link also wraps __cxa_thread_atexit: the destructors of
// the carrier's thread-locals join the thread's ends of the run time (platform/rtl/ThreadLocal.h),
// run newest first after AEnd. A call after the thread's end ran arms it again.
void SetModuleLibrariesThreadEnd(void (*AEnd)());
// Makes sure the calling thread runs the thread end, also when it makes no thread-local object.
void WatchThreadEnd();

}  // namespace kx
