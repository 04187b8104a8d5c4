/*
 * Colours and expand buttons come from the active visual style, with the inherited tree as the
 * fallback. StringTreeStyleOn is the one test behind both: it guards each colour lookup and also
 * tells the tree whether to use button images of its own. The message handler passes every message
 * on to the base tree and only adds repainting, after a change of style colours and after the
 * paging and arrow keys.
 */
#include "controls/uKALCustVirtualStringTree.h"

#include "controls/iKCLStyles.h"
#include "controls/uKCLTreeView.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

bool StringTreeStyleOn() { return StyleServices().Enabled() && !StyleServices().IsSystemStyle(); }

// When the style has no text colour for the element, ADefault itself is returned, so nothing a
// failed lookup left in the local can leak out.
TColor ElementText(TThemedElementDetails ADetails, TColor ADefault) {
  TColor color = ADefault;
  if (!StyleServices().GetElementColor(ADetails, ecTextColor, color)) return ADefault;
  return color;
}

}  // namespace

TColor TKALVTColors::GetColor(int AIndex) const {
  if (!StringTreeStyleOn()) return TVTColors::GetColor(AIndex);
  const auto& style = StyleServices();
  switch (AIndex) {
    case 0:
      return ElementText(style.GetElementDetails(ttItemDisabled), TVTColors::GetColor(AIndex));
    case 1:
    case 2:
    case 3:
    case 9:
    case 12:
    case 13:
      return GetTOLLANColor(u"acl_ActiveRecordHavingFocusBack");
    case 4:
    case 7:
    case 11:
      return style.GetSystemColor(clBtnFace);
    // Starts from the inherited colour, which stands unless the style supplies a border colour for
    // the branch element.
    case 5: {
      TColor color = TVTColors::GetColor(AIndex);
      style.GetElementColor(style.GetElementDetails(ttBranch), ecBorderColor, color);
      return color;
    }
    case 6:
    case 10:
      return GetTOLLANColor(u"acl_ActiveSelectedRecordWithoutFocusBack");
    // The style's hot text colour is taken only when it equals clWindowText. With any other
    // answer, or none, the text keeps the owner's font colour, or clWindowText when there is no
    // owner.
    case 8: {
      TColor color = clNone;
      if (style.GetElementColor(style.GetElementDetails(ttItemHot), ecTextColor, color) && color == clWindowText)
        return color;
      return Owner() != nullptr ? Owner()->Font().Color() : clWindowText;
    }
    case 14:
      return ElementText(style.GetElementDetails(thHeaderItemNormal), TVTColors::GetColor(AIndex));
    case 15:
      return GetTOLLANColor(u"acl_ActiveRecordHavingFocusFont");
    case 16:
      return GetTOLLANColor(u"acl_ActiveRecordWithoutFocusFont");
    default:
      return TVTColors::GetColor(AIndex);
  }
}

const TClassInfo& TKALCustVirtualStringTree::StaticClassInfo() {
  static const TClassInfo info(u"TKALCustVirtualStringTree", &TCustomVirtualStringTree::StaticClassInfo());
  return info;
}

bool TKALCustVirtualStringTree::HasCustomButtonImages() { return StringTreeStyleOn(); }

// The inherited call has to come first, because the triangles are drawn onto the bitmaps it
// prepares.
void TKALCustVirtualStringTree::PrepareButtonBitmaps(TBitmap& APlus, TBitmap& AMinus, TBitmap& AHotPlus,
                                                     TBitmap& AHotMinus) {
  TCustomVirtualStringTree::PrepareButtonBitmaps(APlus, AMinus, AHotPlus, AHotMinus);
  // The hot images are the plain ones: the glyph's normal colours throughout.
  DrawTreeExpandGlyph(APlus, false, false);
  DrawTreeExpandGlyph(AMinus, true, false);
  DrawTreeExpandGlyph(AHotPlus, false, false);
  DrawTreeExpandGlyph(AHotMinus, true, false);
}

void TKALCustVirtualStringTree::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_KX_STYLECOLORSCHANGED) {
    Invalidate();
    TCustomVirtualStringTree::Dispatch(AMessage);
    return;
  }
  // The inherited handling runs before the key is looked at, so Update paints the state the key
  // led to. Update paints the invalid area at once; a WM_PAINT left in the queue would wait behind
  // further key messages while a key is held down.
  TCustomVirtualStringTree::Dispatch(AMessage);
  if (AMessage.Msg == WM_KEYDOWN) {
    switch (static_cast<std::uint16_t>(AMessage.WParam)) {
      case VK_PRIOR:
      case VK_NEXT:
      case VK_END:
      case VK_HOME:
      case VK_UP:
      case VK_DOWN:
        Update();
        break;
      default:
        break;
    }
  }
}

}  // namespace kx
