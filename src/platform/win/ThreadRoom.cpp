#include "platform/win/ThreadRoom.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>

namespace kx {

// Never inlined: its own frame stands for the caller's.
[[gnu::noinline]] std::size_t StackLeft() noexcept {
  pthread_attr_t attributes;
  if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return SIZE_MAX;
  void* lowest = nullptr;
  std::size_t size = 0;
  std::size_t guard = 0;
  const bool known = ::pthread_attr_getstack(&attributes, &lowest, &size) == 0 &&
                     ::pthread_attr_getguardsize(&attributes, &guard) == 0;
  ::pthread_attr_destroy(&attributes);
  if (!known) return SIZE_MAX;
  // The frame's address, not a local's: a sanitizer may keep locals off the stack.
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const std::uintptr_t floor = reinterpret_cast<std::uintptr_t>(lowest) + guard;
  return frame > floor ? frame - floor : 0;
}

bool AddressSpaceHolds(std::size_t ABytes) noexcept {
  void* probe = ::mmap(nullptr, ABytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return false;
  ::munmap(probe, ABytes);
  return true;
}

}  // namespace kx
