// Runs a function on the main thread and hands its result back: at once on the main thread,
// else through the window kernel's main-thread call, which fails (EMainThreadCallError) rather
// than wait for ever when the main thread pumps no messages. An exception of the function comes
// back to the caller.
#pragma once

#include <functional>
#include <optional>

#include "core/iKRLSystem.h"
#include "platform/ui/MessageQueue.h"

namespace kx {

inline constexpr StringView SCallOnMainThread = u"Call function on main thread...";

template <typename T>
T CallOnMainThread(const std::function<T()>& AFunc) {
  if (KRLSystem::IsMainThread()) return AFunc();
  KRLSystem::ODSD(SCallOnMainThread);
  std::optional<T> result;
  Synchronize([&] { result.emplace(AFunc()); });
  return std::move(*result);
}

}  // namespace kx
