#include "profiler/uProfilerArea.h"

namespace kx {

TKxProfilerArea::TKxProfilerArea(const String& AArea, const String& AFullAreaName)
    : fArea(AArea), fFullAreaName(AFullAreaName) {
  Assert(!AArea.empty(), SProfilerAreaNotDefined, u"uProfilerArea", __LINE__);
}

void TKxProfilerArea::Initialize() {
  // The service calls this on every lookup, from any thread; the initialisation runs once.
  std::call_once(fInitialized, [this] { DoInitialize(); });
}

}  // namespace kx
