// The system's styled page control: a flat tab strip drawn by its own style hook in the named
// colours of the active style (an underline marker under the selected tab, a rounded focus
// highlight, a larger tab font), page margins by tab position, a nested look for a page control
// inside another, the tab-sheet side of the page-activation protocol, and the overlap strips that
// let the tab strip's colour run on under neighbouring controls.
//
// Choices of this build: a sheet's three activation operations are the protocol's own
// (IKxFrameControllerTabSheet), so a derived sheet that overrides them keeps the rule that a
// sheet being destroyed is told nothing. The image of a tab comes from the page of that tab
// (found by skipping hidden tabs), so a hidden tab before it cannot lend it another page's image.
// A bottom tab grows by its own height plus 3 downwards (its rectangle's height is the height the
// drawing adds). The mouse wheel reaches the control as WM_MOUSEWHEEL (the kernel sends it to the
// focused control), with the cursor in lParam.
#pragma once

#include <cstdint>

#include "controls/iControls.h"
#include "controls/iKCLOverlapControl.h"
#include "controls/uVclPageControl.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

class TKCLTabSheet;

class TKCLCustPageControl : public TKVclPageControl {
  KX_PUBLISHED(TKCLCustPageControl)
 public:
  explicit TKCLCustPageControl(TComponent* AOwner) : TKVclPageControl(AOwner) {}
  // The page whose tab stands at that position; nil for none.
  TKvclTabSheet* PageOfTab(int ATabIndex);

 protected:
  int VisibleIndexToPageIndex(int AIndex) override;
};

class TKCLPageControl : public TKCLCustPageControl,
                        public IKCLPageControl,
                        public IKCLOverlappedControlInfo,
                        public IKCLOverlappedControl {
  KX_PUBLISHED(TKCLPageControl)
 public:
  explicit TKCLPageControl(TComponent* AOwner);
  ~TKCLPageControl() override;

  HRESULT QueryInterface(const TGUID& AIID, void** AObject) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  TColor TabSpecialColor() const { return fTabSpecialColor; }
  void SetTabSpecialColor(TColor AValue);
  bool ExpandTabsToTop() const { return fExpandTabsToTop; }
  void SetExpandTabsToTop(bool AValue);
  bool ForcedBorderLeft() const { return fForcedBorderLeft; }
  void SetForcedBorderLeft(bool AValue) { fForcedBorderLeft = AValue, Invalidate(); }
  bool ForcedBorderRight() const { return fForcedBorderRight; }
  void SetForcedBorderRight(bool AValue) { fForcedBorderRight = AValue, Invalidate(); }
  bool ForcedBorderTop() const { return fForcedBorderTop; }
  void SetForcedBorderTop(bool AValue) { fForcedBorderTop = AValue, Invalidate(); }
  bool ForcedBorderBottom() const { return fForcedBorderBottom; }
  void SetForcedBorderBottom(bool AValue) { fForcedBorderBottom = AValue, Invalidate(); }
  int StyledTabUnderlineThickness() const { return fStyledTabUnderlineThickness; }
  void SetStyledTabUnderlineThickness(int AValue) { fStyledTabUnderlineThickness = AValue, Invalidate(); }
  int StyledTabUnderlineToClientOffset() const { return fStyledTabUnderlineToClientOffset; }
  void SetStyledTabUnderlineToClientOffset(int AValue) { fStyledTabUnderlineToClientOffset = AValue, Invalidate(); }
  int StyledTabHighlightTopOffset() const { return fStyledTabHighlightTopOffset; }
  void SetStyledTabHighlightTopOffset(int AValue) { fStyledTabHighlightTopOffset = AValue, Invalidate(); }
  int StyledTabTextTopOffset() const { return fStyledTabTextTopOffset; }
  void SetStyledTabTextTopOffset(int AValue) { fStyledTabTextTopOffset = AValue, Invalidate(); }
  int StyledTabFontSize() const { return fStyledTabFontSize; }
  void SetStyledTabFontSize(int AValue) { fStyledTabFontSize = AValue, Invalidate(); }
  int StyledTabUnderlineOverLapPct() const { return fStyledTabUnderlineOverLapPct; }
  void SetStyledTabUnderlineOverLapPct(int AValue) { fStyledTabUnderlineOverLapPct = AValue, Invalidate(); }
  int StyledTabHeight() const { return fStyledTabHeight; }
  void SetStyledTabHeight(int AValue);
  int StyledTabPadding() const { return fStyledTabPadding; }
  void SetStyledTabPadding(int AValue);

  // The inherited setter; PageActivated follows when the index changed.
  void SetActivePageIndex(int AValue);
  // An ancestor control is a page control.
  bool IsNested() const;
  // No active page, or none of its children at any depth is a page control.
  bool Uppermost() const;
  // The active page's tab is hidden.
  bool ActivePageTabHidden() const;
  // An ancestor answers IKxModalDialogLook.
  bool InModalDialogLook() const;
  // The tab strip: StyledTabHeight for each row, scaled, on the tab side.
  int StripHeight();
  TRect StripRect();
  // TabSpecialColor, else acl_UnfocusedControlHighlightLight.
  TColor StripColor();

  virtual bool KxSetActivePage(TKCLTabSheet* APage);
  // Asks every container above for the overlap beside the tab strip on that side.
  void OverlapStrip(TKCLOverlappingDirection ADirection);

  // IKxWinControl.
  TWinControl* GetParent() override { return Parent(); }
  void SetParent(TWinControl* AParent) override { TKCLCustPageControl::SetParent(AParent); }
  TWinControl* GetControl() override { return this; }
  String TabbedParentPath() override;
  bool IsOnVisiblePage() override;
  // IKCLPageControl.
  bool KxSetActivePage(const Ref<IKCLTabSheet>& APage) override;
  Ref<IKCLTabSheet> GetActivePage() override;
  void SetActivePage(const Ref<IKCLTabSheet>& AValue) override;
  using TKCLCustPageControl::SetActivePage;
  // IKCLOverlappedControlInfo.
  TPoint GetScreenOrigin() override;
  TRect GetOverlapStrip(const TRect& ARect, TKCLOverlappingDirection ADirection) override;
  HWND GetWindowHandle() override { return Handle(); }
  TRect GetClientRectInWindow() override;
  TColor GetBackgroundColor() override;
  // IKCLOverlappedControl: the control's executor.
  bool Overlap(HWND AHWND, TRect& ARect, TKCLOverlappingDirection ADirection, TColor AColor) override;
  void RemoveOverlap(HWND AHWND, TKCLOverlappingDirection ADirection) override;
  void ResetOverlaps() override;

 protected:
  std::int16_t DetermineTabHeight() override;
  int DetermineTabPadding() override;
  TKvclTabSheet* GetTabSheetClass(TComponent* AOwner) override;
  void Dispatch(TMessage& AMessage) override;
 private:
  IKCLOverlappedControl& Executor();
  void MouseWheel(TMessage& AMessage);

  TColor fTabSpecialColor = 0;
  bool fExpandTabsToTop = false;
  bool fForcedBorderLeft = false;
  bool fForcedBorderRight = false;
  bool fForcedBorderTop = false;
  bool fForcedBorderBottom = false;
  int fStyledTabUnderlineThickness = 3;
  int fStyledTabUnderlineToClientOffset = 10;
  int fStyledTabHighlightTopOffset = 5;
  int fStyledTabTextTopOffset = 12;
  int fStyledTabFontSize = 10;
  int fStyledTabUnderlineOverLapPct = 20;
  int fStyledTabHeight = 45;
  int fStyledTabPadding = 30;
  Ref<IKCLOverlappedControl> fOverlappedExecutor;
};

class TKCLTabSheet : public TKvclTabSheet,
                     public IKCLTabSheet,
                     public IKCLOverlappedControlInfo,
                     public IKCLOverlappedControl,
                     public IKxFrameControllerTabSheet {
  KX_PUBLISHED(TKCLTabSheet)
 public:
  explicit TKCLTabSheet(TComponent* AOwner);
  ~TKCLTabSheet() override;

  HRESULT QueryInterface(const TGUID& AIID, void** AObject) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  // The protocol's operations: nothing here, and nothing at all while the sheet is destroyed.
  void DeactivatePage() override {}
  void ActivatePage() override {}
  bool CanChange() override { return true; }

  // The page control's margin rule for this sheet.
  void ApplyMargins();

  // IKxWinControl.
  TWinControl* GetParent() override { return Parent(); }
  void SetParent(TWinControl* AParent) override { TKvclTabSheet::SetParent(AParent); }
  TWinControl* GetControl() override { return this; }
  String TabbedParentPath() override;
  bool IsOnVisiblePage() override;
  // IKCLTabSheet.
  Ref<IKCLPageControl> GetPageControl() override;
  // IKCLOverlappedControlInfo.
  TPoint GetScreenOrigin() override;
  TRect GetOverlapStrip(const TRect& ARect, TKCLOverlappingDirection ADirection) override;
  HWND GetWindowHandle() override { return Handle(); }
  TRect GetClientRectInWindow() override;
  TColor GetBackgroundColor() override;
  // IKCLOverlappedControl.
  bool Overlap(HWND AHWND, TRect& ARect, TKCLOverlappingDirection ADirection, TColor AColor) override;
  void RemoveOverlap(HWND AHWND, TKCLOverlappingDirection ADirection) override;
  void ResetOverlaps() override;

 protected:
  void Dispatch(TMessage& AMessage) override;
  // The sheet is being destroyed: the protocol tells it nothing then.
  bool BeingDestroyed() const { return ComponentState().Contains(csDestroying); }

 private:
  IKCLOverlappedControl& Executor();
  Ref<IKCLOverlappedControl> fOverlappedExecutor;
};

// Paints TKCLPageControl (and the business page control) under a custom style.
class TKCLPageControlStyleHook : public TTabControlStyleHook {
 public:
  explicit TKCLPageControlStyleHook(TWinControl* AControl) : TTabControlStyleHook(AControl) {}
  String ClassName() const override { return u"TKCLPageControlStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }

 protected:
  void Paint(TCanvas& ACanvas) override;
  void PaintBackground(TCanvas& ACanvas) override;
  void DrawTab(TCanvas& ACanvas, int AIndex) override;

 private:
  TKCLPageControl* PageControl() const { return dynamic_cast<TKCLPageControl*>(fControl); }
};

// The marker's length and start for a caption of ATextWidth in a tab ATabExtent long from
// ATabStart: the caption widened by AOverlapPct per cent, at most the tab, centred on it.
struct TTabMarker {
  int Start;
  int Length;
};
TTabMarker StyledTabMarker(int ATextWidth, int ATabStart, int ATabExtent, int AOverlapPct);

void InitializeKCLPageControl();
void FinalizeKCLPageControl();

}  // namespace kx
