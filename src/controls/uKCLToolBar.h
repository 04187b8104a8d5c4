// The component layer's tool bars and the style hook that paints them under a custom style:
// the background (the tool-bar element, or a vertical gradient of the style's tool-bar colours
// in the gradient drawing style), then each button as the style's tool-bar element of its state,
// its drop-down part as the split button's drop-down element, its image and its caption. The
// hook keeps its own hot button (the first enabled button under the mouse) and marks a
// drop-down button whose menu is open, so its face shows hot and its drop-down part pressed
// until the menu closes.
//
// Choices: the non-client edges are the platform's three-dimensional edges (a sunken one around
// the window, a raised one a pixel inside); the child windows of the bar paint themselves after
// the bar, and tool buttons paint nothing of their own. A caption in list layout is centred
// vertically beside its image.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/ImgList.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/StyleHooks.h"
#include "platform/ui/ToolBars.h"

namespace kx {

class TKCLToolBarStyleHook : public TMouseTrackControlStyleHook {
 public:
  explicit TKCLToolBarStyleHook(TWinControl* AControl);
  ~TKCLToolBarStyleHook() override;
  String ClassName() const override { return u"TKCLToolBarStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }

  int HotButtonIndex() const { return FHotButtonIndex; }
  int ArrowDownButtonIndex() const { return FArrowDownButtonIndex; }
  bool RuntimeThemesEnabled() const { return FRuntimeThemesEnabled; }
  // The shared image list, nil until the first paint of a bar with images.
  TCustomImageList* Images() const { return FImages.get(); }

  // The element state of a button of style AStyle (BTNS_ bits) in the given state.
  static TThemedToolBar ButtonElementState(std::uint8_t AStyle, bool ADisabled, bool APressed, bool AChecked, bool AHot,
                                           bool AArrowDown);

 protected:
  void WndProc(TMessage& AMessage) override;
  void Paint(TCanvas& ACanvas) override;
  void PaintNC(TCanvas& ACanvas) override;
  void MouseLeave() override;

 private:
  void PaintButton(TCanvas& ACanvas, TToolBar& ABar, int AIndex);
  std::unique_ptr<TCustomImageList> FImages;
  int FHotButtonIndex = -1;
  int FArrowDownButtonIndex = -1;
  bool FRuntimeThemesEnabled = false;
};

class TKCLCustToolBar : public TToolBar {
  KX_PUBLISHED(TKCLCustToolBar)
 public:
  explicit TKCLCustToolBar(TComponent* AOwner) : TToolBar(AOwner) {}
  void SetName(const String& ANewName) override;
  bool IsCaptionStored() const;
};

class TKCLToolBar : public TKCLCustToolBar {
  KX_PUBLISHED(TKCLToolBar)
 public:
  explicit TKCLToolBar(TComponent* AOwner) : TKCLCustToolBar(AOwner) {}
};

// The style hook of TKCLToolBar is registered with the style engine from here to finalisation.
void InitializeKCLToolBar();
void FinalizeKCLToolBar();

}  // namespace kx
