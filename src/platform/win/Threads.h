// Threads, ids and timing as the original platform offered them. A thread handle is the
// pthread of a joinable thread: WaitForThread joins it, CloseThreadHandle lets it run on alone.
//
// What the Linux build answers:
// - Thread ids are the kernel's thread ids (gettid); the main thread's id equals the pid.
// - Creation flags have no Linux counterpart (a thread cannot start suspended) and are ignored.
// - The performance counter is CLOCK_MONOTONIC in nanoseconds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kx {

using TThreadFunc = int (*)(void* AParameter);
using TThreadHandle = std::uintptr_t;

std::uint32_t GetCurrentProcessId();
std::uint32_t GetCurrentThreadId();
// The main thread is the process's first thread until the UI layer names the thread that
// initialised it; 0 names the first thread again.
bool IsMainThread();
void SetMainThreadId(std::uint32_t AThreadId);

// 0 (and the errno as the last error) when the thread cannot be created. AStackSize 0 is the
// default size. AThreadId receives the new thread's id before the call returns.
TThreadHandle BeginThread(std::size_t AStackSize, TThreadFunc AThreadFunc, void* AParameter, std::uint32_t& AThreadId);
// Joins the thread and answers its exit code (the function's result or ExitThread's code).
int WaitForThread(TThreadHandle AThread);
void CloseThreadHandle(TThreadHandle AThread);
// Ends the calling thread; the destructors of its frames run as it unwinds.
[[noreturn]] void ExitThread(int AExitCode);

void Sleep(std::uint32_t AMilliseconds);

bool QueryPerformanceCounter(std::int64_t& ACount);
bool QueryPerformanceFrequency(std::int64_t& AFrequency);

}  // namespace kx
