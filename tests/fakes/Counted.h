// Test helper: an object that counts how many of its kind are alive, so a test can see which
// objects an owning list freed and which it kept.
#pragma once

namespace kx {

struct Counted {
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  ~Counted() { --alive_; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  int& alive_;
};

}  // namespace kx
