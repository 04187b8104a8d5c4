// Test helper: the message of the exception of class E that F raises, so a table of cases can
// compare exact texts; "<no exception>" when F returns normally.
#pragma once

#include <utility>

#include "platform/rtl/Strings.h"

namespace kx {

template <typename E, typename F>
String MessageOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const E& e) {
    return e.Message();
  }
  return u"<no exception>";
}

}  // namespace kx
