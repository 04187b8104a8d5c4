// An object dataset that, when opened, lists the monikers a test put into `seed`.
#pragma once

#include <vector>

#include "bo/iBusinessObjects.h"
#include "data/uKxObjectDataSet.h"

namespace kx::fakes {

class TSeededObjectDataSet : public TKxObjectDataSet {
 public:
  TSeededObjectDataSet() : TKxObjectDataSet(nullptr) {}
  ~TSeededObjectDataSet() override {
    try {
      Close();
    } catch (...) {
    }
  }
  void DoOpen() override {
    TKxObjectDataSet::DoOpen();
    for (const auto& moniker : seed) AddMoniker(moniker);
  }
  std::vector<Ref<IKxBusinessMoniker>> seed;
};

}  // namespace kx::fakes
