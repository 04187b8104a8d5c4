// The framework's tree views: under a visual style other than the system one they draw no lines,
// draw their own expand buttons (a small triangle, pointing right while collapsed and down-left,
// its right angle at the top right, while expanded, in the style's glyph colours) and colour the
// selected node with the maker's record colours; their drag images can be switched off.
//
// Choices of this build: the platform's tree view has no drag images, no scroll bars and no
// horizontal scrolling, so GetDragImages answers nothing either way, the scroll-bar hit test has
// nothing to turn into a scroll-bar hit and the button stands at the horizontal position 0; the
// tree view's style hook is the scrolling hook of the window kernel.
#pragma once

#include "platform/gfx/Graphics.h"
#include "platform/ui/TreeViews.h"

namespace kx {

// Fills ABitmap with the brush colour (also its transparent colour) and draws the 9-pixel glyph
// centred in it; hot: the focused-record colours, else the glyph face on the blank colour.
void DrawTreeExpandGlyph(TBitmap& ABitmap, bool AExpanded, bool AHot);

class TKCLCustTreeView : public TTreeView {
  KX_PUBLISHED(TKCLCustTreeView)
 public:
  explicit TKCLCustTreeView(TComponent* AOwner) : TTreeView(AOwner) {}
  bool UseDragImages() const { return fUseDragImages; }
  void SetUseDragImages(bool AValue) { fUseDragImages = AValue; }
  // The inherited drag images only with UseDragImages; the platform tree has none.
  void* GetDragImages() { return nullptr; }
  // The rectangle of a node's expand button; empty when the node gets none.
  TRect ExpandButtonRect(TTreeNode* ANode);

 protected:
  void CreateParams(TCreateParams& AParams) override;
  bool IsCustomDrawn(TCustomDrawTarget ATarget, TCustomDrawStage AStage) override;
  bool CustomDrawItem(TTreeNode* ANode, TCustomDrawState AState, TCustomDrawStage AStage, bool& APaintImages) override;
  void DrawExpandButton(TTreeNode* ANode);

 private:
  bool fUseDragImages = false;
};

class TKCLTreeView : public TKCLCustTreeView {
  KX_PUBLISHED(TKCLTreeView)
 public:
  explicit TKCLTreeView(TComponent* AOwner) : TKCLCustTreeView(AOwner) {}
};

void InitializeKCLTreeView();
void FinalizeKCLTreeView();

}  // namespace kx
