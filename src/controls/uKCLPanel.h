// The framework's panel: its background follows a small set of named colour roles (PanelColor)
// that the active style resolves through the style manager's acl_ colours, it merges the overlap
// strips of neighbouring controls into its frame, and, marked BottomInModalDialog, it becomes the
// button bar of a modal dialog and lays out its buttons itself (TAdjustInModalDialog).
//
// Choices of this build: "the system look" is the active style being the system's own; the
// bar's arrangement reads the children's sizes as they stand after the defaults were applied
// (the captured values order them); the bar's and its buttons' heights and least width are at
// its form's density (a form made in code is scaled for its monitor after it is built), and a bar
// lays itself out again once scaled. Its gaps (6) and margin (42) are at that density too, where
// the platform keeps them plain pixels: a bar at 192 pixels per inch looks as at 96, twice as
// large, as the rest of its dialog does, and nothing changes at 96.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/iControls.h"
#include "controls/iKCLOverlapControl.h"
#include "controls/iLabelOnPanel.h"
#include "platform/ui/ExtCtrls.h"

namespace kx {

class IKCLCustPanelBackgroundColor : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{54A433A6-D528-479A-8132-ADDD50C2EE6A}");
  virtual TColor GetBackgroundColor() = 0;
};

using TKCLCustPanelOnWndProcPropertyMethod = std::function<void(TMessage& Message)>;

class TKCLCustPanel : public TCustomPanel,
                      public IKCLOverlappedControlInfo,
                      public IKCLOverlappedControl,
                      public IKCLCustPanelBackgroundColor,
                      public IKxWinControl,
                      public IKxLabelOnPanel {
  KX_PUBLISHED(TKCLCustPanel)
  KX_UNCOUNTED_INTERFACES(IKCLOverlappedControlInfo, IKCLOverlappedControl, IKCLCustPanelBackgroundColor,
                          IKxWinControl, IKxLabelOnPanel)
 public:
  enum TKCLPanelColor : std::uint8_t {
    pcDefault, pcCustom, pcWizardWhite, pcTabSheetGray, pcStyleDefined, pcTransparent, pcFormTitleBackground,
    pcCustomStrict
  };

  // The layout of a modal dialog's button bar: one adjuster per control, its children's sorted.
  class TAdjustInModalDialog {
   public:
    TAdjustInModalDialog(TControl* AControl, bool AHasParent);
    bool HasParent() const { return FHasParent; }
    TAlign Align() const { return FAlign; }
    int Top() const { return FTop; }
    int Left() const { return FLeft; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    TControl* Control() const { return FControl; }
    const std::vector<std::unique_ptr<TAdjustInModalDialog>>& Controls() const { return FControls; }

    static void Adjust(TControl* AControl);
    static int GetOptimalWidth(TControl* AControl);

   private:
    void ApplyDefaults();
    void Arrange();
    int OptimalWidth() const;
    void ArrangeRightToLeft();
    void ArrangeLeftToRight();
    bool FHasParent;
    TAlign FAlign;
    int FTop, FLeft, FWidth, FHeight;
    TControl* FControl;
    std::vector<std::unique_ptr<TAdjustInModalDialog>> FControls;
  };

  explicit TKCLCustPanel(TComponent* AOwner);
  ~TKCLCustPanel() override;

  TKCLPanelColor PanelColor() const { return fPanelColor; }
  void SetPanelColor(TKCLPanelColor AValue);
  String ColorStyleDefName() const { return fColorStyleDefName; }
  void SetColorStyleDefName(const String& AValue);
  bool PaintBorder() const { return fPaintBorder; }
  void SetPaintBorder(bool AValue);
  bool DesignFrame() const { return fDesignFrame; }
  void SetDesignFrame(bool AValue) { fDesignFrame = AValue; }
  bool BottomInModalDialog() const { return fBottomInModalDialog; }
  void SetBottomInModalDialog(bool AValue) { fBottomInModalDialog = AValue; }
  bool FormActive() const { return fFormActive; }
  TKCLCustPanelOnWndProcPropertyMethod OnWndProc;

  int GetOptimalWidth();
  void BottomInModalDialogAdjust();
  bool IsCaptionStored() const;

  virtual void PanelColorChanged() {}
  virtual void UpdateStyleDefinedColor();

  // IKCLCustPanelBackgroundColor, IKCLOverlappedControlInfo.
  TColor GetBackgroundColor() override;
  TPoint GetScreenOrigin() override;
  TRect GetOverlapStrip(const TRect& ARect, TKCLOverlappingDirection ADirection) override;
  HWND GetWindowHandle() override { return Handle(); }
  TRect GetClientRectInWindow() override;
  // IKCLOverlappedControl: passed to the panel's executor.
  bool Overlap(HWND AHWND, TRect& ARect, TKCLOverlappingDirection ADirection, TColor AColor) override;
  void RemoveOverlap(HWND AHWND, TKCLOverlappingDirection ADirection) override;
  void ResetOverlaps() override;
  // IKxWinControl.
  TWinControl* GetParent() override { return Parent(); }
  void SetParent(TWinControl* AParent) override { TCustomPanel::SetParent(AParent); }
  TWinControl* GetControl() override { return this; }
  String TabbedParentPath() override;
  bool IsOnVisiblePage() override;
  // IKxLabelOnPanel: only a tab-sheet grey panel gives its labels a colour.
  bool GetLabelFontColor(TColor& AColor) override;

  void WndProc(TMessage& AMessage) override;
  void Loaded() override;

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void Paint() override;
  void Dispatch(TMessage& AMessage) override;
  void ActionChange(TObject* ASender, bool ACheckDefaults) override;
  void ChangeScale(int M, int D) override;

 private:
  TColor ParentColorOf();
  // What the style draws under a transparent panel: the parent's own painting of this place.
  void DrawParentBackground(TCanvas& ACanvas, const TRect& ARect);
  void UpdateStyleDefColor();
  IKCLOverlappedControl& Executor();

  TKCLPanelColor fPanelColor = pcDefault;
  String fColorStyleDefName;
  TColor fStyleDefColor = clNone;
  bool fPaintBorder = false;
  bool fDesignFrame = true;
  bool fFormActive = false;
  bool fBottomInModalDialog = false;
  bool fAdjusting = false;
  Ref<IKCLOverlappedControl> fOverlappedExecutor;
};

class TKCLPanel : public TKCLCustPanel {
  KX_PUBLISHED(TKCLPanel)
 public:
  explicit TKCLPanel(TComponent* AOwner) : TKCLCustPanel(AOwner) {}
};

}  // namespace kx
