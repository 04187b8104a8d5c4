/*
 * Replaces the platform tree's lines, expand buttons and selection colours while a custom style is
 * active, and leaves the inherited behaviour alone otherwise. Each drawing override asks
 * TreeViewStyleOn afresh, so they switch over together. Under such a style the post-paint stage
 * leads from CustomDrawItem to DrawExpandButton, which takes its place from ExpandButtonRect and
 * its picture from DrawTreeExpandGlyph. The initialise and finalise functions share a counter, so
 * nested calls register the style hooks once.
 */
#include "controls/uKCLTreeView.h"

#include "controls/iKCLStyles.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

void DrawTreeExpandGlyph(TBitmap& ABitmap, bool AExpanded, bool AHot) {
  constexpr int kSize = 9;
  TCanvas& canvas = ABitmap.Canvas();
  const TColor pen = GetTOLLANColor(AHot ? u"acl_ActiveRecordHavingFocusFont" : u"acl_GlyphFaceEnabled");
  const TColor brush = GetTOLLANColor(AHot ? u"acl_ActiveRecordHavingFocusBack" : u"acl_BlankColor");
  canvas.Pen().SetColor(pen);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(brush);
  ABitmap.SetTransparentColor(brush);
  canvas.FillRect(Rect(0, 0, ABitmap.Width(), ABitmap.Height()));
  int x0 = (ABitmap.Width() - kSize) / 2;
  int y0 = (ABitmap.Height() - kSize) / 2;
  if (AExpanded) {
    ++y0;
    // round(sqrt(9 * 9 / 2)) = 6
    for (int i = 0; i <= 6; ++i) {
      // Row i starts at x0 + 9 - i and ends at x0 + 9, so the rows share their right end and widen
      // downwards; in a 19-pixel-wide bitmap x0 is 5 and row 6 runs from 8 to 14.
      canvas.MoveTo(x0 + kSize - i, y0 + i);
      canvas.LineTo(x0 + kSize, y0 + i);
    }
  } else {
    --x0;
    for (int i = 0; i <= kSize / 2; ++i) {
      // Column i spans y0 + 4 - i to y0 + 5 + i, which puts the tip at the right: i = 0 gives y0 +
      // 4 to y0 + 5, i = 4 gives y0 to y0 + 9.
      canvas.MoveTo(x0 + kSize - i, y0 + 4 - i);
      canvas.LineTo(x0 + kSize - i, y0 + 5 + i);
    }
  }
}

}  // namespace kx

namespace kx {

namespace {

bool TreeViewStyleOn() { return StyleServices().Enabled() && !StyleServices().IsSystemStyle(); }
int gKCLTreeViewInitCount = 0;

}  // namespace

const TClassInfo& TKCLCustTreeView::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustTreeView", &TTreeView::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLTreeView::StaticClassInfo() {
  static const TClassInfo info(
      u"TKCLTreeView", &TKCLCustTreeView::StaticClassInfo(),
      {Published(u"UseDragImages", &TKCLCustTreeView::UseDragImages, &TKCLCustTreeView::SetUseDragImages)});
  return info;
}

void TKCLCustTreeView::CreateParams(TCreateParams& AParams) {
  TTreeView::CreateParams(AParams);
  // The flag is cleared after the inherited call, which would otherwise be free to set it again.
  if (TreeViewStyleOn()) AParams.Style &= ~TVS_HASLINES;
}

bool TKCLCustTreeView::IsCustomDrawn(TCustomDrawTarget ATarget, TCustomDrawStage AStage) {
  if (TreeViewStyleOn()) return true;
  return TTreeView::IsCustomDrawn(ATarget, AStage);
}

bool TKCLCustTreeView::CustomDrawItem(TTreeNode* ANode, TCustomDrawState AState, TCustomDrawStage AStage,
                                      bool& APaintImages) {
  if (TreeViewStyleOn()) {
    if (AStage == cdPostPaint) DrawExpandButton(ANode);
    if (ANode != nullptr && ANode->Selected() && Canvas() != nullptr) {
      if (Focused()) {
        Canvas()->Brush().SetColor(GetTOLLANColor(u"acl_ActiveRecordHavingFocusBack"));
        Canvas()->Font().SetColor(GetTOLLANColor(u"acl_ActiveRecordHavingFocusFont"));
      } else {
        Canvas()->Brush().SetColor(GetTOLLANColor(u"acl_ActiveSelectedRecordWithoutFocusBack"));
        Canvas()->Font().SetColor(GetTOLLANColor(u"acl_InactiveSelectedRecordHavingFocusFont"));
      }
    }
  }
  return TTreeView::CustomDrawItem(ANode, AState, AStage, APaintImages);
}

TRect TKCLCustTreeView::ExpandButtonRect(TTreeNode* ANode) {
  if (ANode == nullptr || (ANode->Level() == 0 && !ShowRoot()) || !ANode->IsVisible()) return TRect{};
  TRect rect = ANode->DisplayRect(false);
  // With the root level hidden, level 1 takes the first column. At an indent of 19, a level 2
  // node's button starts 38 pixels in with the root shown and 19 without.
  const int level = ShowRoot() ? ANode->Level() : ANode->Level() - 1;
  rect.Left += level * Indent();
  rect.Right = rect.Left + Indent();
  return rect;
}

void TKCLCustTreeView::DrawExpandButton(TTreeNode* ANode) {
  const TRect rect = ExpandButtonRect(ANode);
  // The width test must come first: a null node yields an empty rectangle, so ANode is not
  // dereferenced.
  if (rect.Width() <= 0 || !ANode->HasChildren() || Canvas() == nullptr) return;
  TBitmap bitmap;
  bitmap.SetSize(rect.Width(), rect.Height());
  bitmap.Canvas().Brush().SetColor(TreeViewStyleOn() ? StyleServices().GetStyleColor(scTreeView) : Color());
  bitmap.Canvas().FillRect(Rect(0, 0, rect.Width(), rect.Height()));
  DrawTreeExpandGlyph(bitmap, ANode->Expanded(), false);
  // The platform tree does not scroll sideways: its horizontal position is always 0.
  Canvas()->Draw(rect.Left, rect.Top, bitmap);
}

void InitializeKCLTreeView() {
  if (gKCLTreeViewInitCount++ != 0) return;
  TStyleEngine::RegisterStyleHook(u"TKCLCustTreeView", TScrollingStyleHook::Class());
  TStyleEngine::RegisterStyleHook(u"TKCLTreeView", TScrollingStyleHook::Class());
}

void FinalizeKCLTreeView() {
  // The zero test keeps an unmatched finalisation from driving the counter negative.
  if (gKCLTreeViewInitCount == 0 || --gKCLTreeViewInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKCLCustTreeView", TScrollingStyleHook::Class());
  TStyleEngine::UnRegisterStyleHook(u"TKCLTreeView", TScrollingStyleHook::Class());
}

}  // namespace kx
