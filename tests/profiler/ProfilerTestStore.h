// A data store that keeps its records in memory, so that tests read their bytes.
#pragma once

#include <memory>

#include "profiler/uProfilerDataStore.h"

namespace kx::test {

class TMemoryDataStore : public TKxProfilerDataStore {
 protected:
  std::unique_ptr<TStream> CreateStream() override { return std::make_unique<TMemoryStream>(); }
};

}  // namespace kx::test
