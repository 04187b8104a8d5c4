/*
 * Maps each highlighting purpose to a colour name and looks it up through GetTOLLANColor at the
 * time of the call, keeping no colour itself. Validation prefers the platform style's own
 * highlight, and the supplier colours fall back to a fixed value.
 */
#include "controls/uKCLHighlightColors.h"

#include "controls/iKCLStyles.h"
#include "platform/gfx/Themes.h"

namespace kx {

TColor CFxHighlightColors::Highlight() { return GetTOLLANColor(u"acl_ActiveEditedComponentBackgroundColor"); }

TColor CFxHighlightColors::Validation() {
  TCustomStyleServices& style = TStyleManager::ActiveStyle();
  if (style.Enabled()) return style.GetSystemColor(clHighlight);
  return GetTOLLANColor(u"acl_ActiveRecordHavingFocusBack");
}

TColor CFxHighlightColors::GroupingColor() { return GetTOLLANColor(u"acl_GridGroupingColor"); }

TColor CFxHighlightColors::GridDynamicGroupingColor() { return GetTOLLANColor(u"acl_GridDynamicGroupingColor"); }

TColor CFxHighlightColors::SCMSuppliersColors(std::int32_t AColorType) {
  switch (AColorType) {
    case 0:
      return GetTOLLANColor(u"acl_SignalColor_Green");
    case 1:
      return GetTOLLANColor(u"acl_SignalColor_Yellow");
    case 2:
      return GetTOLLANColor(u"acl_SignalColor_Red");
    default:
      // All three bytes are 255, so the byte order of TColor does not matter here.
      return 0xFFFFFF;
  }
}

}  // namespace kx
