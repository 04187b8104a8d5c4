// The form-ready string tree: its options are the string tree's, its columns can be shown and
// hidden by index, and it scrolls through the styled scroll bars.
//
// Choices of this build: the platform's scroll-bar hook of the tree pack is the scrolling style
// hook of the window kernel here.
#pragma once

#include "controls/uKALCustVirtualStringTree.h"

namespace kx {

inline constexpr StringView SKALVirtualStringTreeUnit = u"adopted/kal/uKALVirtualStringTree";

class TKALVirtualStringTree : public TKALCustVirtualStringTree {
  KX_PUBLISHED(TKALVirtualStringTree)
 public:
  explicit TKALVirtualStringTree(TComponent* AOwner) : TKALCustVirtualStringTree(AOwner) {}
  TStringTreeOptions& TreeOptions() { return fTreeOptions; }
  void SetTreeOptions(const TStringTreeOptions& AValue) { fTreeOptions.Assign(&AValue); }
  // Index must name a column of the header (assertion).
  void SetColumnVisible(int Index, bool AVisible);

 private:
  TStringTreeOptions fTreeOptions;
};

void InitializeKALVirtualStringTree();
void FinalizeKALVirtualStringTree();

}  // namespace kx
