// Objects that no use can find destroyed: a thread's own (TThreadLocal), made again on demand after
// the thread's end took them, and the process's own (TNoDestructor), never destroyed.
//
// A plain thread_local object with a destructor is destroyed once, at the thread's end, and a use
// after that (from another thread-local's destructor, from a key destructor of pthread_key_create,
// from an exit handler on the exiting thread) finds the destroyed object: the language makes it
// only once per thread. Code that a host may call at any moment keeps its per-thread objects in a
// TThreadLocal instead, which is trivially destroyed itself and holds its object on the heap.
//
// Choices:
// - A thread's end runs its list of ends (AtThreadEnd) from the C++ run time's thread-exit list, where
//   a plain thread_local's destructor would run, the first time; whatever a later use makes again is
//   ended from a key destructor of the thread's end (pthread_key_create), which the C library runs
//   after the thread-locals, round after round while a destructor sets a key again. An object made
//   again in the last round, or on the process's exiting thread after its thread-locals were
//   destroyed, is left to the process's end.
// - Procedures registered as first (a library's per-thread finalizers) run before the others, so
//   that the objects they use are still there; the others run newest first.
// - The list, the key and the objects are reached through plain pointers and flags, which nothing
//   destroys.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

namespace kx {

// Runs AProc(AArgument) on the calling thread when it ends (see above). False when it cannot be
// registered (no memory): AProc then never runs.
bool AtThreadEnd(void (*AProc)(void*), void* AArgument, bool AFirst = false) noexcept;

// The calling thread's object of type T; declared thread_local (namespace scope, a class's static
// member or a function's local: `thread_local TThreadLocal<String> tText;`).
template <typename T>
class TThreadLocal {
 public:
  constexpr TThreadLocal() noexcept = default;
  TThreadLocal(const TThreadLocal&) = delete;
  TThreadLocal& operator=(const TThreadLocal&) = delete;

  // The object, made (T's default constructor) at the first use and again after the thread's end or
  // Reset took it.
  T& Get() {
    if (fObject == nullptr) Make();
    return *fObject;
  }
  T* operator->() { return &Get(); }
  T& operator*() { return Get(); }
  // The object if there is one, without making it.
  T* Find() const noexcept { return fObject; }
  // Destroys the object now, if there is one; the next use makes it anew.
  void Reset() noexcept { delete std::exchange(fObject, nullptr); }

 private:
  void Make() {
    T* object = new T();
    if (!fArmed) fArmed = AtThreadEnd(&End, this);
    // A constructor that used Get itself made one already: that one stays.
    if (fObject != nullptr) {
      delete object;
      return;
    }
    fObject = object;
  }
  // The pointer goes before the object: its destructor may use Get, and gets a new one.
  static void End(void* ASelf) noexcept {
    auto* self = static_cast<TThreadLocal*>(ASelf);
    self->fArmed = false;
    self->Reset();
  }

  T* fObject = nullptr;
  bool fArmed = false;
};

// A process-wide object that is never destroyed: made in place at its definition (a function's
// static: `static TNoDestructor<TState> state;`) and left for the process's end, so that an exit
// handler or a thread that outlives the exit still finds it.
template <typename T>
class TNoDestructor {
 public:
  template <typename... TArgs>
  explicit TNoDestructor(TArgs&&... AArgs) {
    new (fStorage) T(std::forward<TArgs>(AArgs)...);
  }
  TNoDestructor(const TNoDestructor&) = delete;
  TNoDestructor& operator=(const TNoDestructor&) = delete;

  T& Get() noexcept { return *std::launder(reinterpret_cast<T*>(fStorage)); }
  const T& Get() const noexcept { return *std::launder(reinterpret_cast<const T*>(fStorage)); }
  T* operator->() noexcept { return &Get(); }
  const T* operator->() const noexcept { return &Get(); }
  T& operator*() noexcept { return Get(); }
  const T& operator*() const noexcept { return Get(); }

 private:
  alignas(T) unsigned char fStorage[sizeof(T)];
};

static_assert(std::is_trivially_destructible_v<TThreadLocal<int>>);
static_assert(std::is_trivially_destructible_v<TNoDestructor<int>>);

}  // namespace kx
