// The stack walk of another thread: the return addresses of the thread's stack, read from the
// context it was interrupted in and unwound by the unwinder's own tables, without reading its
// stack memory through a debugging interface. The walk stops at the first frame without unwind
// information.
//
// What the Linux build answers where the original bound two unwind functions of the system's
// kernel library and walked a suspended thread's saved context: the unwinder's "_Unwind_Backtrace"
// and "_Unwind_GetIP" are bound from "libgcc_s.so.1" on first use, and the walk runs on the thread
// itself, interrupted by a signal (platform/win/ThreadContext.h), from the frame it was
// interrupted in.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "platform/rtl/Exceptions.h"
#include "platform/win/Threads.h"

namespace kx {

inline constexpr StringView SStackWalkLibrary = u"libgcc_s.so.1";
inline constexpr StringView SStackWalkBacktrace = u"_Unwind_Backtrace";
inline constexpr StringView SStackWalkGetIP = u"_Unwind_GetIP";
inline constexpr StringView SStackWalkCannotLoadLibrary = u"Cannot load library %0:s";
inline constexpr StringView SStackWalkCannotLocateProcedure = u"Cannot locate procedure %0:s in library %1:s";

KX_EXCEPTION_CLASS(EKxStackWalkException, Exception);

// Stores in ABackTrace the return addresses of AThreadHandle's stack, starting with the one of the
// function the thread is in: at most FramesToCapture - FramesToSkip of them and never more than
// ABackTrace holds. No frame is skipped: FramesToSkip only shortens the walk; ABackTraceHash is not
// written. 0 when the thread's context cannot be read or FramesToSkip >= FramesToCapture.
// Raises EKxStackWalkException when the unwinder cannot be bound.
std::uint16_t CaptureThreadBackTrace(TThreadHandle AThreadHandle, std::uint32_t FramesToSkip,
                                     std::uint32_t FramesToCapture, std::span<void*> ABackTrace,
                                     std::uint32_t* ABackTraceHash);

// Binds AProcedure once: nothing when it is set; else the library (loaded when it is not) and the
// procedure in it, or EKxStackWalkException naming what is missing.
void BindStackWalkProcedure(std::atomic<void*>& AProcedure, StringView ALibraryName, StringView AProcedureName);

// The library the unwinder is bound from; setting it forgets the bound procedures, so the next
// walk binds again. For hosts whose unwinder lives elsewhere, and for tests.
void SetStackWalkLibrary(StringView ALibraryName);

}  // namespace kx
