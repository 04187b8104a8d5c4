// The room the calling thread and the process have left, asked before a call into code that does
// not survive the lack of it: GLib (under Pango and cairo) ends the process where an allocation or
// the start of a thread of its own fails, and a thread's stack that overflows ends it too.
//
// What the Linux build answers: the stack is the calling thread's as pthread_getattr_np tells it
// (the process's main thread: its limit, RLIMIT_STACK), less its guard; the address space is
// probed by reserving it without access (PROT_NONE, which RLIMIT_AS counts and memory does not).
#pragma once

#include <cstddef>

namespace kx {

// Bytes of the calling thread's stack below the caller's frame; SIZE_MAX where the system does not
// tell.
std::size_t StackLeft() noexcept;

// Whether the process could map ABytes more of address space now.
bool AddressSpaceHolds(std::size_t ABytes) noexcept;

}  // namespace kx
