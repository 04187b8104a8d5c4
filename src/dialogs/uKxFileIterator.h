// The framework's published file iterator, without additions.
#pragma once

#include "dialogs/uKCLFileIterator.h"

namespace kx {

class TKxFileIterator : public TKCLFileIterator {
 public:
  using TKCLFileIterator::TKCLFileIterator;
  String ClassName() const override { return u"TKxFileIterator"; }
};

}  // namespace kx
