// The string tree as the framework's forms use it: under a visual style other than the system
// one its selection, drop and button colours are the maker's named colours, its expand buttons
// are the framework's triangles, a change of look repaints it and the paging keys repaint it at
// once.
#pragma once

#include <cstdint>

#include "platform/ui/VirtualTrees.h"

namespace kx {

class TKALVTColors : public TVTColors {
 public:
  using TVTColors::TVTColors;
  String ClassName() const override { return u"TKALVTColors"; }
  // Under the system style or with styles off, the inherited colour.
  TColor GetColor(int AIndex) const override;
};

class TKALCustVirtualStringTree : public TCustomVirtualStringTree {
  KX_PUBLISHED(TKALCustVirtualStringTree)
 public:
  explicit TKALCustVirtualStringTree(TComponent* AOwner) : TCustomVirtualStringTree(AOwner) {}

 protected:
  std::unique_ptr<TVTColors> NewColors() override { return std::make_unique<TKALVTColors>(this); }
  bool HasCustomButtonImages() override;
  void PrepareButtonBitmaps(TBitmap& APlus, TBitmap& AMinus, TBitmap& AHotPlus, TBitmap& AHotMinus) override;
  void Dispatch(TMessage& AMessage) override;
};

}  // namespace kx
