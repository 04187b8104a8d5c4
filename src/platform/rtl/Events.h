// The platform's method pointers ("procedure of object"): a code address and the object it is
// called on. Events are plain comparable values, so lists of handlers can find and remove one
// handler by identity: two handlers are the same when both the method and the object are.
// The Linux build keeps the code address as a small static thunk per bound member function,
// so one member function always has one address whatever object it is bound to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kx {

// TNotifyEvent = procedure(Sender) of object. Sender is the object that raises the event.
struct TNotifyEvent {
  using TCode = void (*)(void* data, void* sender);

  TCode Code = nullptr;
  void* Data = nullptr;

  constexpr TNotifyEvent() = default;
  constexpr TNotifyEvent(TCode code, void* data) : Code(code), Data(data) {}
  constexpr TNotifyEvent(std::nullptr_t) {}

  // Binds member function Method of Object: TNotifyEvent::Of<&TForm::Changed>(form).
  template <auto Method, typename C>
  static TNotifyEvent Of(C* object) {
    return TNotifyEvent(&Thunk<Method, C>, static_cast<void*>(object));
  }

  // An event is assigned when it has code; calling an unassigned one does nothing.
  explicit operator bool() const { return Code != nullptr; }
  void operator()(void* sender) const {
    if (Code != nullptr) Code(Data, sender);
  }

  // The order of handlers: code addresses first, then the objects, both as signed 64-bit
  // numbers; -1, 0 or 1.
  static int Compare(const TNotifyEvent& left, const TNotifyEvent& right) {
    const auto lc = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(left.Code));
    const auto rc = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(right.Code));
    if (lc != rc) return lc < rc ? -1 : 1;
    const auto ld = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(left.Data));
    const auto rd = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(right.Data));
    if (ld != rd) return ld < rd ? -1 : 1;
    return 0;
  }
  friend bool operator==(const TNotifyEvent& a, const TNotifyEvent& b) {
    return a.Code == b.Code && a.Data == b.Data;
  }
  friend bool operator<(const TNotifyEvent& a, const TNotifyEvent& b) { return Compare(a, b) < 0; }

 private:
  template <auto Method, typename C>
  static void Thunk(void* data, void* sender) {
    (static_cast<C*>(data)->*Method)(sender);
  }
};

}  // namespace kx
