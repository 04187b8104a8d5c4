// A process-wide value that a layer above installs and takes back (a dialogs object, a codec, a
// profiler, a factory): read and replaced under a lock, the previous value let go outside it,
// since releasing it may run code that reads the slot again.
#pragma once

#include <mutex>
#include <utility>

namespace kx {

template <typename T>
class TKxInstalled {
 public:
  T Get() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fValue;
  }
  void Set(T AValue) {
    T previous = std::move(AValue);
    {
      std::lock_guard<std::mutex> guard(fLock);
      std::swap(previous, fValue);
    }
  }

 private:
  mutable std::mutex fLock;
  T fValue{};
};

}  // namespace kx
