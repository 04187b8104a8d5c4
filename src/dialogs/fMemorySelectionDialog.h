// The selection dialog over an in-memory data set, shown read-only.
#pragma once

#include "dialogs/fCustomSelectionDialog.h"

namespace kx {

class TKxMemoryDataset;

class TKxMemorySelectionDialog : public TKxCustomSelectionDialog {
 public:
  explicit TKxMemorySelectionDialog(TComponent* AOwner);
  String ClassName() const override { return u"TKxMemorySelectionDialog"; }

  TKxMemoryDataset* dtMain = nullptr;
};

}  // namespace kx
