// A profiler window that counts how often it is shown.
#pragma once

#include "profiler/uProfilerACe.h"

namespace kx::test {

class TCountingForm : public TKxProfilerControlForm {
 public:
  explicit TCountingForm(int& AShown) : fShown(AShown) {}
  void Show() override { ++fShown; }

 private:
  int& fShown;
};

}  // namespace kx::test
