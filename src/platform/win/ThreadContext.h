// Another thread's context: its registers and a short procedure run on its own stack, the stand-in
// for reading a suspended thread's context. It is for taking another thread's call stack; it is
// not a way to run general code on a thread.
//
// What the Linux build answers: a thread cannot be suspended from outside, so the thread is
// interrupted by a real-time signal (SIGRTMIN + 6, installed on first use and left in place) and
// the procedure runs in its signal handler, with the registers the signal interrupted. The asker
// waits at most ThreadContextTimeoutMs; a thread that does not answer by then (it blocks the
// signal, or has ended) counts as unreadable, and a late answer is dropped. A handle is refused
// without a signal when it is 0 or does not point into mapped memory, so a stale or made-up handle
// never crashes the asker. Only x86-64 registers are read.
#pragma once

#include <cstdint>

#include "platform/win/Threads.h"

namespace kx {

inline constexpr std::uint32_t ThreadContextTimeoutMs = 2000;

struct TThreadContext {
  std::uintptr_t Rip = 0;
  std::uintptr_t Rsp = 0;
  std::uintptr_t Rbp = 0;
};

// Runs in the interrupted thread's signal handler: may call only what is safe there.
using TThreadContextProc = void (*)(void* AData, const TThreadContext& AContext);

// False (the errno as the last error: ESRCH for a refused handle, ETIMEDOUT for no answer) when
// the thread could not be reached; then AProc has not run and never will for this call.
bool RunOnThreadContext(TThreadHandle AThread, TThreadContextProc AProc, void* AData);
bool GetThreadContext(TThreadHandle AThread, TThreadContext& AContext);
// The highest address of the thread's stack (where it starts); false when it cannot be read.
bool GetThreadStackTop(TThreadHandle AThread, std::uintptr_t& ATop);

}  // namespace kx
