#include "platform/rtl/ThreadLocal.h"

#include <pthread.h>

#include <cstddef>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_THREAD_END_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KX_THREAD_END_ASAN 1
#endif
#ifdef KX_THREAD_END_ASAN
#include <sanitizer/asan_interface.h>
#endif

// The C library's thread-exit list, which the C++ run time's __cxa_thread_atexit hands a
// thread_local's destructor to. Named directly: a program may wrap __cxa_thread_atexit itself
// (module/ModuleLibraries hands it to AtThreadEnd).
extern "C" {
extern void* __dso_handle;
int __cxa_thread_atexit_impl(void (*AProc)(void*), void* AObject, void* ADso);
}

namespace kx {

namespace {

struct TEnd {
  void (*Proc)(void*);
  void* Argument;
  bool First;
};
using TEnds = std::vector<TEnd>;

// The calling thread's ends to come (nil: none), and whether the C library's thread-exit list was
// asked to run them.
thread_local TEnds* tEnds = nullptr;
thread_local bool tExitListAsked = false;

void RunEnds(TEnds* AEnds);

// A thread ended by its cancellation was unwound by the C library, which AddressSanitizer does not
// see: the frames it left keep their marks on the stack, where the ends' frames come now. The
// stack below this frame is cleared of them, the first stretch by hand, for the sanitizer's own
// clearing runs through a checked call of its own there.
#ifdef KX_THREAD_END_ASAN
__attribute__((no_sanitize("address"), noinline)) void ClearDeadFrames() {
  constexpr std::size_t kFirstStretch = 16384;
  char* here = static_cast<char*>(__builtin_frame_address(0));
  __asan_unpoison_memory_region(here - kFirstStretch, kFirstStretch);
  __asan_handle_no_return();
}
#else
void ClearDeadFrames() {}
#endif

void RunFromKey(void* AEnds) {
  ClearDeadFrames();
  if (AEnds == tEnds) RunEnds(tEnds);
}

// The key whose destructor runs the ends made after the thread-exit list ran; made once, never
// deleted. Nil when the system has no key left: the ends then run from the thread-exit list alone.
struct TKey {
  pthread_key_t Key{};
  bool Made = ::pthread_key_create(&Key, &RunFromKey) == 0;
};
const TKey& EndsKey() {
  static const TNoDestructor<TKey> key;
  return *key;
}

void RunFromExitList(void*) {
  ClearDeadFrames();
  if (tEnds != nullptr) RunEnds(tEnds);
}

// Newest first, those registered as first before the others; an end registered meanwhile joins
// the list and runs in turn.
void RunEnds(TEnds* AEnds) {
  while (!AEnds->empty()) {
    std::size_t next = AEnds->size() - 1;
    for (std::size_t i = AEnds->size(); i-- > 0;)
      if ((*AEnds)[i].First) {
        next = i;
        break;
      }
    const TEnd end = (*AEnds)[next];
    AEnds->erase(AEnds->begin() + static_cast<std::ptrdiff_t>(next));
    end.Proc(end.Argument);
  }
  tEnds = nullptr;
  delete AEnds;
  if (const TKey& key = EndsKey(); key.Made) (void)::pthread_setspecific(key.Key, nullptr);
}

// The calling thread's list, made at its first end; nil when it cannot be had.
TEnds* Ends() {
  if (tEnds != nullptr) return tEnds;
  auto* ends = new (std::nothrow) TEnds;
  if (ends == nullptr) return nullptr;
  const TKey& key = EndsKey();
  bool armed = key.Made && ::pthread_setspecific(key.Key, ends) == 0;
  // Once a thread: the list runs there at the thread's end as plain thread-locals do, and later
  // lists from the key.
  if (!tExitListAsked && ::__cxa_thread_atexit_impl(&RunFromExitList, nullptr, &__dso_handle) == 0) {
    tExitListAsked = true;
    armed = true;
  }
  if (!armed) {
    delete ends;
    return nullptr;
  }
  tEnds = ends;
  return ends;
}

}  // namespace

bool AtThreadEnd(void (*AProc)(void*), void* AArgument, bool AFirst) noexcept {
  TEnds* ends = Ends();
  if (ends == nullptr) return false;
  try {
    ends->push_back({AProc, AArgument, AFirst});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace kx
