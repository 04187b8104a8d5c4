// Test helper: the calls a fake received, in order, as texts; safe to append from several threads.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kx::fakes {

class TCallLog {
 public:
  void Add(String ACall) {
    std::lock_guard<std::mutex> guard(fLock);
    fCalls.push_back(std::move(ACall));
  }
  std::vector<String> Calls() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fCalls;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(fLock);
    fCalls.clear();
  }

 private:
  mutable std::mutex fLock;
  std::vector<String> fCalls;
};

}  // namespace kx::fakes
