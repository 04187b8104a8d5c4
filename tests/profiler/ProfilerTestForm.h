// A profiler window that counts how often it is shown.
#pragma once

#include "profiler/uProfilerACe.h"

namespace kx::testing {

class TCountingForm : public TKxProfilerControlForm {
 public:
  explicit TCountingForm(int& AShown) : fShown(AShown) {}
  void Show() override { ++fShown; }

 private:
  int& fShown;
};

}  // namespace kx::testing
