// The style services: what every control asks before it paints (is a style active, which colour
// stands for a system colour, a style colour or a style font colour) and what it paints through
// (element details, element drawing, element text, content rectangles, text extents). The system
// look draws flat shapes in the system colours; a custom style (CustomStyles.h) answers from its
// style file. Drawing, text drawing, content rectangles and element details are virtual, so a
// style can replace any of them. The style manager keeps the active style, and the style engine
// the style hooks registered by control class (the hook classes come with the window kernel).
//
// Element details are (element, part, state). The engine numbers them as its custom styles do:
// part 0 and the detail's ordinal as the state, except the push button (part 1; states normal 0,
// hot 1, pressed 2, disabled 3, defaulted 6, defaulted-animating 7), the header's sort arrows
// (part 16; sorted up 0, down 1) and window captions (part 77, small captions 78; states active
// 1, inactive 2, disabled 3). The enumerations keep the platform's order and end with the last
// value this system names. Hover animations are always off on Linux. Styles, the manager and the
// hook registry are used from the main thread only, as painting is.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/TextLayout.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Objects.h"

namespace kx {

class TCustomImageList;

enum TThemedElement : std::uint8_t {
  teButton, teClock, teComboBox, teDatePicker, teEdit, teExplorerBar, teFlyOut, teHeader, teLink, teListView, teMenu,
  teMenuBand, teMonthCal, teNavigation, tePage, teProgress, teRebar, teScrollBar, teSpin, teStartPanel, teStatus,
  teTab, teTaskBand, teTaskBar, teTaskDialog, teTextStyle, teToolBar, teToolTip, teTrackBar, teTrayNotify, teTreeview,
  teWindow, teCategoryButtons, teCategoryPanelGroup, teCheckListBox, teControlBar, teDataNavButtons, teGrid, teHint,
  tePanel, teTextLabel
};
enum TThemedButton : std::uint8_t {
  tbButtonDontCare, tbButtonRoot, tbPushButtonNormal, tbPushButtonHot, tbPushButtonPressed, tbPushButtonDisabled,
  tbPushButtonDefaulted, tbPushButtonDefaultedAnimating, tbRadioButtonUncheckedNormal, tbRadioButtonUncheckedHot,
  tbRadioButtonUncheckedPressed, tbRadioButtonUncheckedDisabled, tbRadioButtonCheckedNormal, tbRadioButtonCheckedHot,
  tbRadioButtonCheckedPressed, tbRadioButtonCheckedDisabled, tbCheckBoxUncheckedNormal, tbCheckBoxUncheckedHot,
  tbCheckBoxUncheckedPressed, tbCheckBoxUncheckedDisabled, tbCheckBoxCheckedNormal, tbCheckBoxCheckedHot,
  tbCheckBoxCheckedPressed, tbCheckBoxCheckedDisabled, tbCheckBoxMixedNormal, tbCheckBoxMixedHot,
  tbCheckBoxMixedPressed, tbCheckBoxMixedDisabled, tbCheckBoxImplicitNormal, tbCheckBoxImplicitHot,
  tbCheckBoxImplicitPressed, tbCheckBoxImplicitDisabled, tbCheckBoxExcludedNormal, tbCheckBoxExcludedHot,
  tbCheckBoxExcludedPressed, tbCheckBoxExcludedDisabled, tbGroupBoxNormal, tbGroupBoxDisabled, tbUserButton,
  tbCommandLinkNormal, tbCommandLinkHot, tbCommandLinkPressed, tbCommandLinkDisabled, tbCommandLinkDefaulted,
  tbCommandLinkDefaultedAnimating, tbCommandLinkGlyphNormal, tbCommandLinkGlyphHot, tbCommandLinkGlyphPressed,
  tbCommandLinkGlyphDisabled, tbCommandLinkGlyphDefaulted
};
enum TThemedComboBox : std::uint8_t {
  tcComboBoxDontCare, tcComboBoxRoot, tcDropDownButtonNormal, tcDropDownButtonHot, tcDropDownButtonPressed,
  tcDropDownButtonDisabled, tcBackground, tcTransparentBackgroundNormal, tcTransparentBackgroundHot,
  tcTransparentBackgroundDisabled, tcTransparentBackgroundFocused, tcBorderNormal, tcBorderHot, tcBorderFocused,
  tcBorderDisabled, tcReadOnlyNormal, tcReadOnlyHot, tcReadOnlyPressed, tcReadOnlyDisabled
};
enum TThemedEdit : std::uint8_t {
  teEditDontCare, teEditRoot, teEditTextNormal, teEditTextHot, teEditTextSelected, teEditTextDisabled,
  teEditTextFocused, teEditTextReadOnly, teEditTextAssist, teEditCaret, teBackgroundNormal, teBackgroundHot,
  teBackgroundDisabled, teBackgroundFocused, teBackgroundReadOnly, teBackgroundAssist, teEditBorderNoScrollNormal,
  teEditBorderNoScrollHot, teEditBorderNoScrollFocused, teEditBorderNoScrollDisabled
};
enum TThemedExplorerBar : std::uint8_t {
  tebExplorerBarDontCare, tebExplorerBarRoot, tebHeaderBackgroundNormal, tebHeaderBackgroundHot,
  tebHeaderBackgroundPressed, tebHeaderCloseNormal, tebHeaderCloseHot, tebHeaderClosePressed, tebHeaderPinNormal,
  tebHeaderPinHot, tebHeaderPinPressed, tebHeaderPinSelectedNormal, tebHeaderPinSelectedHot,
  tebHeaderPinSelectedPressed, tebIEBarMenuNormal, tebIEBarMenuHot, tebIEBarMenuPressed, tebNormalGroupBackground,
  tebNormalGroupCollapseNormal, tebNormalGroupCollapseHot, tebNormalGroupCollapsePressed, tebNormalGroupExpandNormal,
  tebNormalGroupExpandHot, tebNormalGroupExpandPressed, tebNormalGroupHead
};
enum TThemedHeader : std::uint8_t {
  thHeaderDontCare, thHeaderRoot, thHeaderItemNormal, thHeaderItemHot, thHeaderItemPressed, thHeaderItemLeftNormal,
  thHeaderItemLeftHot, thHeaderItemLeftPressed, thHeaderItemRightNormal, thHeaderItemRightHot,
  thHeaderItemRightPressed, thHeaderSortArrowSortedUp, thHeaderSortArrowSortedDown, thHeaderDropDownNormal,
  thHeaderDropDownSoftHot, thHeaderDropDownHot, thHeaderDropDownPressed
};
enum TThemedMenu : std::uint8_t {
  tmMenuDontCare, tmMenuRoot, tmMenuItemNormal, tmMenuItemSelected, tmMenuItemDemoted, tmMenuDropDown, tmMenuBarItem,
  tmMenuBarDropDown, tmChevron, tmSeparator, tmMenuBarBackgroundActive, tmMenuBarBackgroundInactive,
  tmMenuBarItemNormal, tmMenuBarItemHot, tmMenuBarItemPushed, tmMenuBarItemDisabled, tmMenuBarItemDisabledHot,
  tmMenuBarItemDisabledPushed, tmPopupBackground, tmPopupBorders, tmPopupCheckMarkNormal, tmPopupCheckMarkDisabled,
  tmPopupBulletNormal, tmPopupBulletDisabled, tmPopupCheckBackgroundDisabled, tmPopupCheckBackgroundNormal,
  tmPopupCheckBackgroundBitmap, tmPopupGutter, tmPopupItemNormal, tmPopupItemHot, tmPopupItemDisabled,
  tmPopupItemDisabledHot, tmPopupSeparator, tmPopupSubMenuNormal, tmPopupSubMenuDisabled
};
enum TThemedScrollBar : std::uint8_t {
  tsScrollBarDontCare, tsScrollBarRoot, tsArrowBtnUpNormal, tsArrowBtnUpHot, tsArrowBtnUpPressed,
  tsArrowBtnUpDisabled, tsArrowBtnDownNormal, tsArrowBtnDownHot, tsArrowBtnDownPressed, tsArrowBtnDownDisabled,
  tsArrowBtnLeftNormal, tsArrowBtnLeftHot, tsArrowBtnLeftPressed, tsArrowBtnLeftDisabled, tsArrowBtnRightNormal,
  tsArrowBtnRightHot, tsArrowBtnRightPressed, tsArrowBtnRightDisabled, tsArrowBtnUpHover, tsArrowBtnDownHover,
  tsArrowBtnLeftHover, tsArrowBtnRightHover, tsThumbBtnHorzNormal, tsThumbBtnHorzHot, tsThumbBtnHorzPressed,
  tsThumbBtnHorzDisabled, tsThumbBtnVertNormal, tsThumbBtnVertHot, tsThumbBtnVertPressed, tsThumbBtnVertDisabled,
  tsLowerTrackHorzNormal, tsLowerTrackHorzHot, tsLowerTrackHorzPressed, tsLowerTrackHorzDisabled,
  tsUpperTrackHorzNormal, tsUpperTrackHorzHot, tsUpperTrackHorzPressed, tsUpperTrackHorzDisabled,
  tsLowerTrackVertNormal, tsLowerTrackVertHot, tsLowerTrackVertPressed, tsLowerTrackVertDisabled,
  tsUpperTrackVertNormal, tsUpperTrackVertHot, tsUpperTrackVertPressed, tsUpperTrackVertDisabled, tsGripperHorzNormal,
  tsGripperHorzHot, tsGripperHorzPressed, tsGripperHorzDisabled, tsGripperVertNormal, tsGripperVertHot,
  tsGripperVertPressed, tsGripperVertDisabled, tsSizeBoxRightAlign, tsSizeBoxLeftAlign
};
enum TThemedStartPanel : std::uint8_t {
  tspStartPanelDontCare, tspStartPanelRoot, tspUserPane, tspMorePrograms, tspMoreProgramsArrowNormal,
  tspMoreProgramsArrowHot, tspMoreProgramsArrowPressed, tspProgList, tspProgListSeparator, tspPlacesList,
  tspPlacesListSeparator, tspLogOff, tspLogOffButtonsNormal, tspLogOffButtonsHot, tspLogOffButtonsPressed,
  tspUserPicture, tspPreview
};
enum TThemedTab : std::uint8_t {
  ttTabDontCare, ttTabRoot, ttTabItemNormal, ttTabItemHot, ttTabItemSelected, ttTabItemDisabled, ttTabItemFocused,
  ttTabItemLeftEdgeNormal, ttTabItemLeftEdgeHot, ttTabItemLeftEdgeSelected, ttTabItemLeftEdgeDisabled,
  ttTabItemLeftEdgeFocused, ttTabItemRightEdgeNormal, ttTabItemRightEdgeHot, ttTabItemRightEdgeSelected,
  ttTabItemRightEdgeDisabled, ttTabItemRightEdgeFocused, ttTabItemBothEdgeNormal, ttTabItemBothEdgeHot,
  ttTabItemBothEdgeSelected, ttTabItemBothEdgeDisabled, ttTabItemBothEdgeFocused, ttTopTabItemNormal, ttTopTabItemHot,
  ttTopTabItemSelected, ttTopTabItemDisabled, ttTopTabItemFocused, ttTopTabItemLeftEdgeNormal,
  ttTopTabItemLeftEdgeHot, ttTopTabItemLeftEdgeSelected, ttTopTabItemLeftEdgeDisabled, ttTopTabItemLeftEdgeFocused,
  ttTopTabItemRightEdgeNormal, ttTopTabItemRightEdgeHot, ttTopTabItemRightEdgeSelected, ttTopTabItemRightEdgeDisabled,
  ttTopTabItemRightEdgeFocused, ttTopTabItemBothEdgeNormal, ttTopTabItemBothEdgeHot, ttTopTabItemBothEdgeSelected,
  ttTopTabItemBothEdgeDisabled, ttTopTabItemBothEdgeFocused, ttPane, ttBody, ttAeroWizardBody
};
enum TThemedToolBar : std::uint8_t {
  ttbToolbarDontCare, ttbToolbarRoot, ttbButtonNormal, ttbButtonHot, ttbButtonPressed, ttbButtonDisabled,
  ttbButtonChecked, ttbButtonCheckedHot, ttbButtonNearHot, ttbButtonOtherSideHot, ttbDropDownButtonNormal,
  ttbDropDownButtonHot, ttbDropDownButtonPressed, ttbDropDownButtonDisabled, ttbDropDownButtonChecked,
  ttbDropDownButtonCheckedHot, ttbDropDownButtonNearHot, ttbDropDownButtonOtherSideHot, ttbSplitButtonNormal,
  ttbSplitButtonHot, ttbSplitButtonPressed, ttbSplitButtonDisabled, ttbSplitButtonChecked, ttbSplitButtonCheckedHot,
  ttbSplitButtonNearHot, ttbSplitButtonOtherSideHot, ttbSplitButtonDropDownNormal, ttbSplitButtonDropDownHot,
  ttbSplitButtonDropDownPressed, ttbSplitButtonDropDownDisabled, ttbSplitButtonDropDownChecked,
  ttbSplitButtonDropDownCheckedHot, ttbSplitButtonDropDownNearHot, ttbSplitButtonDropDownOtherSideHot,
  ttbSeparatorNormal, ttbSeparatorHot, ttbSeparatorPressed, ttbSeparatorDisabled, ttbSeparatorChecked,
  ttbSeparatorCheckedHot, ttbSeparatorNearHot, ttbSeparatorOtherSideHot, ttbSeparatorVertNormal, ttbSeparatorVertHot,
  ttbSeparatorVertPressed, ttbSeparatorVertDisabled, ttbSeparatorVertChecked, ttbSeparatorVertCheckedHot,
  ttbSeparatorVertNearHot, ttbSeparatorVertOtherSideHot, ttbDropDownButtonGlyphNormal, ttbDropDownButtonGlyphHot,
  ttbDropDownButtonGlyphPressed, ttbDropDownButtonGlyphDisabled, ttbDropDownButtonGlyphChecked,
  ttbDropDownButtonGlyphCheckedHot, ttbDropDownButtonGlyphNearHot, ttbDropDownButtonGlyphOtherSideHot
};
enum TThemedTreeview : std::uint8_t {
  ttTreeviewDontCare, ttTreeviewRoot, ttItemNormal, ttItemHot, ttItemSelected, ttItemDisabled, ttItemSelectedNotFocus,
  ttItemHotSelected, ttGlyphClosed, ttGlyphOpened, ttBranch, ttHotGlyphClosed, ttHotGlyphOpened
};
enum TThemedWindow : std::uint8_t {
  twWindowDontCare, twWindowRoot, twCaptionActive, twCaptionInactive, twCaptionDisabled, twSmallCaptionActive,
  twSmallCaptionInactive, twSmallCaptionDisabled, twMinCaptionActive, twMinCaptionInactive, twMinCaptionDisabled,
  twSmallMinCaptionActive, twSmallMinCaptionInactive, twSmallMinCaptionDisabled, twMaxCaptionActive,
  twMaxCaptionInactive, twMaxCaptionDisabled, twSmallMaxCaptionActive, twSmallMaxCaptionInactive,
  twSmallMaxCaptionDisabled, twFrameLeftActive, twFrameLeftInactive, twFrameRightActive, twFrameRightInactive,
  twFrameBottomActive, twFrameBottomInactive, twSmallFrameLeftActive, twSmallFrameLeftInactive,
  twSmallFrameRightActive, twSmallFrameRightInactive, twSmallFrameBottomActive, twSmallFrameBottomInactive
};
enum TThemedGrid : std::uint8_t {
  tgClassicCellNormal, tgClassicCellSelected, tgClassicCellRowSelectedLeft, tgClassicCellRowSelectedCenter,
  tgClassicCellRowSelectedRight, tgClassicFixedCellNormal, tgClassicFixedCellHot, tgClassicFixedCellPressed,
  tgGradientCellNormal, tgGradientCellSelected, tgGradientCellRowSelectedLeft, tgGradientCellRowSelectedCenter,
  tgGradientCellRowSelectedRight, tgGradientFixedCellNormal, tgGradientFixedCellHot, tgGradientFixedCellPressed,
  tgCellNormal, tgCellSelected, tgCellRowSelectedLeft, tgCellRowSelectedCenter, tgCellRowSelectedRight,
  tgFixedCellNormal, tgFixedCellHot, tgFixedCellPressed, tgDropDownButtonNormal, tgDropDownButtonHot,
  tgDropDownButtonPressed, tgDropDownButtonDisabled, tgEllipsisButtonNormal, tgEllipsisButtonHot,
  tgEllipsisButtonPressed
};
enum TThemedPanel : std::uint8_t {
  tpPanelDontCare, tpPanelRoot, tpPanelBackground, tpPanelBevel, tpDockPanelHorzNormal, tpDockPanelVertNormal
};
enum TThemedTextLabel : std::uint8_t {
  ttlTextLabelDontCare, ttlTextLabelRoot, ttlTextLabelNormal, ttlTextLabelDisabled
};
enum TStyleColor : std::uint8_t {
  scBorder, scButtonDisabled, scButtonFocused, scButtonHot, scButtonNormal, scButtonPressed, scCategoryButtons,
  scCategoryButtonsGradientBase, scCategoryButtonsGradientEnd, scCategoryPanelGroup, scComboBox, scComboBoxDisabled,
  scEdit, scEditDisabled, scGrid, scGenericBackground, scGenericGradientBase, scGenericGradientEnd,
  scHintGradientBase, scHintGradientEnd, scListBox, scListBoxDisabled, scListView, scPanel, scPanelDisabled,
  scSplitter, scToolBarGradientBase, scToolBarGradientEnd, scTreeView, scWindow
};
enum TStyleFont : std::uint8_t {
  sfButtonTextDisabled, sfButtonTextFocused, sfButtonTextHot, sfButtonTextNormal, sfButtonTextPressed,
  sfCaptionTextInactive, sfCaptionTextNormal, sfCategoryPanelGroupHeaderHot, sfCategoryPanelGroupHeaderNormal,
  sfCatgeoryButtonsCategoryNormal, sfCatgeoryButtonsCategorySelected, sfCatgeoryButtonsHot, sfCatgeoryButtonsNormal,
  sfCatgeoryButtonsSelected, sfCheckBoxTextDisabled, sfCheckBoxTextFocused, sfCheckBoxTextHot, sfCheckBoxTextNormal,
  sfCheckBoxTextPressed, sfComboBoxItemDisabled, sfComboBoxItemFocused, sfComboBoxItemHot, sfComboBoxItemNormal,
  sfComboBoxItemSelected, sfEditBoxTextDisabled, sfEditBoxTextFocused, sfEditBoxTextHot, sfEditBoxTextNormal,
  sfEditBoxTextSelected, sfGridItemFixedHot, sfGridItemFixedNormal, sfGridItemFixedPressed, sfGridItemNormal,
  sfGridItemSelected, sfGroupBoxTextDisabled, sfGroupBoxTextNormal, sfHeaderSectionTextDisabled,
  sfHeaderSectionTextHot, sfHeaderSectionTextNormal, sfHeaderSectionTextPressed, sfListItemTextDisabled,
  sfListItemTextFocused, sfListItemTextHot, sfListItemTextNormal, sfListItemTextSelected, sfMenuItemTextDisabled,
  sfMenuItemTextHot, sfMenuItemTextNormal, sfMenuItemTextSelected, sfPanelTextDisabled, sfPanelTextNormal,
  sfPopupMenuItemTextDisabled, sfPopupMenuItemTextHot, sfPopupMenuItemTextNormal, sfPopupMenuItemTextSelected,
  sfRadioButtonTextDisabled, sfRadioButtonTextFocused, sfRadioButtonTextHot, sfRadioButtonTextNormal,
  sfRadioButtonTextPressed, sfSmCaptionTextInactive, sfSmCaptionTextNormal, sfStatusPanelTextDisabled,
  sfStatusPanelTextNormal, sfTabTextActiveDisabled, sfTabTextActiveHot, sfTabTextActiveNormal,
  sfTabTextInactiveDisabled, sfTabTextInactiveHot, sfTabTextInactiveNormal, sfTextLabelDisabled, sfTextLabelFocused,
  sfTextLabelHot, sfTextLabelNormal, sfToolItemTextDisabled, sfToolItemTextHot, sfToolItemTextNormal,
  sfToolItemTextSelected, sfTreeItemTextDisabled, sfTreeItemTextFocused, sfTreeItemTextHot, sfTreeItemTextNormal,
  sfTreeItemTextSelected, sfWindowTextDisabled, sfWindowTextNormal
};
enum TElementColor : std::uint8_t {
  ecBorderColor, ecFillColor, ecTextColor, ecEdgeLightColor, ecEdgeHighLightColor, ecEdgeShadowColor,
  ecEdgeDkShadowColor, ecEdgeFillColor, ecTransparentColor, ecGradientColor1, ecGradientColor2, ecGradientColor3,
  ecGlyphColor
};

struct TThemedElementDetails {
  TThemedElement Element = teButton;
  int Part = 0;
  int State = 0;
  friend bool operator==(const TThemedElementDetails&, const TThemedElementDetails&) = default;
};

// The engine's numbering of the detail with ordinal AOrdinal of AElement's enumeration.
TThemedElementDetails EngineDetails(TThemedElement AElement, int AOrdinal);

// Names without their prefix ("Button", "Edit", "ButtonTextNormal", "FillColor"), as style files
// write them; IdentTo… compares without regard to case.
String ThemedElementName(TThemedElement AElement);
bool IdentToThemedElement(StringView AName, TThemedElement& AElement);
String StyleColorName(TStyleColor AColor);
bool IdentToStyleColor(StringView AName, TStyleColor& AColor);
String StyleFontName(TStyleFont AFont);
bool IdentToStyleFont(StringView AName, TStyleFont& AFont);
String ElementColorName(TElementColor AColor);
bool IdentToElementColor(StringView AName, TElementColor& AColor);

enum TStyleTextFlag : std::uint8_t { stfTextColor, stfBorderColor, stfBorderSize, stfShadowColor, stfShadowOffset, stfGlowSize };
struct TStyleTextOptions {
  std::uint8_t Flags = 0;  // bits of TStyleTextFlag
  TColor TextColor = clNone;
  TColor BorderColor = clNone;
  int BorderSize = 0;
  TColor ShadowColor = clNone;
  TPoint ShadowOffset;
  int GlowSize = 0;
  bool Has(TStyleTextFlag AFlag) const { return (Flags >> AFlag) & 1u; }
};

struct TElementMargins {
  int cxLeftWidth = 0;
  int cxRightWidth = 0;
  int cyTopHeight = 0;
  int cyBottomHeight = 0;
  friend bool operator==(const TElementMargins&, const TElementMargins&) = default;
};

KX_EXCEPTION_CLASS(ECustomStyleException, Exception);

enum TElementSize : std::uint8_t { esMinimum, esActual, esStretch };

class TCustomStyleServices : public TObject {
 public:
  String ClassName() const override { return u"TCustomStyleServices"; }
  virtual String Name() const = 0;
  virtual bool IsSystemStyle() const = 0;
  // Whether controls paint through the style; the system look answers what SetEnabled said
  // (true at first), a custom style always true.
  virtual bool Enabled() const { return true; }
  bool Available() const { return Enabled(); }
  bool AnimationsEnabled() const { return false; }

  virtual TColor GetSystemColor(TColor AColor) const = 0;
  virtual TColor GetStyleColor(TStyleColor AColor) const = 0;
  virtual TColor GetStyleFontColor(TStyleFont AFont) const = 0;
  // False (and AColor clNone) when the style has no such colour for the element.
  bool GetElementColor(const TThemedElementDetails& ADetails, TElementColor AElementColor, TColor& AColor) const;

  virtual TThemedElementDetails GetElementDetails(TThemedButton ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedComboBox ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedEdit ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedExplorerBar ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedHeader ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedMenu ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedScrollBar ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedStartPanel ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedTab ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedToolBar ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedTreeview ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedWindow ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedGrid ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedPanel ADetail) const;
  virtual TThemedElementDetails GetElementDetails(TThemedTextLabel ADetail) const;

  bool DrawElement(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect, const TRect* AClipRect = nullptr,
                   int ADPI = 0);
  // Text of an element: in AColor unless it is clNone, else in the element's text colour.
  bool DrawText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect, TTextFormat AFormat,
                TColor AColor = clNone, int ADPI = 0);
  bool DrawText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect, TTextFormat AFormat,
                const TStyleTextOptions& AOptions, int ADPI = 0);
  bool GetElementContentRect(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ABoundingRect, TRect& AContentRect);
  // The distances between an element's edges and its content (all 0 when it has no content
  // rectangle).
  bool GetElementMargins(HDC ADC, const TThemedElementDetails& ADetails, TElementMargins& AMargins);
  // The size an element is drawn in: 13 x 13 for the check and radio boxes in every style;
  // false (and 0 x 0) for an element without a size of its own.
  bool GetElementSize(HDC ADC, const TThemedElementDetails& ADetails, TElementSize AElementSize, TSize& ASize);
  // The extent of AText drawn as the element's text in the context's font.
  bool GetTextExtent(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TTextFormat AFormat, TRect& AExtent,
                     const TRect* ABoundingRect = nullptr);
  // Draws image AIndex of the list into ARect (centred), greyed for a disabled element.
  bool DrawIcon(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect, TCustomImageList& AImages, int AIndex);
  bool HasTransparentParts(const TThemedElementDetails& ADetails) const;

  TNotifyEvent OnThemeChange;

 protected:
  virtual bool DoGetElementColor(const TThemedElementDetails& ADetails, TElementColor AElementColor, TColor& AColor) const;
  virtual bool DoDrawElement(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect, const TRect* AClipRect,
                             int ADPI);
  virtual bool DoDrawText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect,
                          TTextFormat AFormat, const TStyleTextOptions& AOptions, int ADPI);
  virtual bool DoGetElementContentRect(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ABoundingRect,
                                       TRect& AContentRect);
  // The flat look's colours of an element in system colours (clNone: none).
  static TColor SystemElementColor(const TThemedElementDetails& ADetails, TElementColor AElementColor);
};

// The system look: flat shapes in the system colours.
class TSystemStyleServices : public TCustomStyleServices {
 public:
  String ClassName() const override { return u"TUxThemeStyle"; }
  String Name() const override { return u"Windows"; }
  bool IsSystemStyle() const override { return true; }
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool AValue) { enabled_ = AValue; }
  TColor GetSystemColor(TColor AColor) const override { return AColor; }
  TColor GetStyleColor(TStyleColor AColor) const override;
  TColor GetStyleFontColor(TStyleFont AFont) const override;

 private:
  bool enabled_ = true;
};

// The platform's style hooks are made by the window kernel; the registry keeps their classes.
class TStyleHook;
class TWinControl;
using TStyleHookFactory = TStyleHook* (*)(TWinControl* AControl);
struct TStyleHookClassInfo {
  const char16_t* ClassName;
  TStyleHookFactory Create;
};
using TStyleHookClass = const TStyleHookClassInfo*;

// The class of the engine that keeps the style hooks, as the platform lets one be chosen and let
// go (the Linux build has the one engine below; the choice is only remembered).
struct TStyleEngineClassInfo {
  const char16_t* ClassName;
};
using TCustomStyleEngineClass = const TStyleEngineClassInfo*;

// Style hooks by the exact class name of a control. A pair registered n times needs n
// unregistrations to go; a class with several hooks answers the one registered last.
class TStyleEngine {
 public:
  static void RegisterStyleHook(StringView AControlClass, TStyleHookClass AHookClass);
  static void UnRegisterStyleHook(StringView AControlClass, TStyleHookClass AHookClass);
  static TStyleHookClass FindStyleHook(StringView AControlClass);
  static int RegistrationCount(StringView AControlClass, TStyleHookClass AHookClass);
  static void Reset();
  static TCustomStyleEngineClass ClassType();
};

enum TSystemHook : std::uint8_t { shMenus, shDialogs, shToolTips };
struct TSystemHooks {
  std::uint8_t Bits = (1u << shMenus) | (1u << shDialogs) | (1u << shToolTips);
  bool Contains(TSystemHook AHook) const { return (Bits >> AHook) & 1u; }
  void Include(TSystemHook AHook) { Bits |= static_cast<std::uint8_t>(1u << AHook); }
  void Exclude(TSystemHook AHook) { Bits &= static_cast<std::uint8_t>(~(1u << AHook)); }
};

// The active style. Styles are registered by the caller, who keeps owning them; the system look
// belongs to the manager and is active whenever no other style is.
class TStyleManager {
 public:
  static TCustomStyleServices& ActiveStyle();
  static TSystemStyleServices& SystemStyle();
  static bool IsCustomStyleActive() { return !ActiveStyle().IsSystemStyle(); }
  // Registers the style when it is not yet and makes it active.
  static void SetStyle(TCustomStyleServices* AStyle);
  // By name among the registered styles (and "Windows" for the system look); false when unknown.
  static bool TrySetStyle(StringView AName);
  static void SetStyle(StringView AName);
  static void RegisterStyle(TCustomStyleServices* AStyle);
  // An active style that is unregistered gives way to the system look.
  static void UnRegisterStyle(TCustomStyleServices* AStyle);
  static std::vector<String> StyleNames();
  static TCustomStyleServices* Style(StringView AName);
  static TSystemHooks SystemHooks();
  static void SetSystemHooks(TSystemHooks AHooks);
  // The engine keeping the style hooks (one for the process).
  using TStyleEngineClass = TStyleEngine;
  // The engine class chosen; TStyleEngine's at first, nil once let go.
  static TCustomStyleEngineClass EngineClass();
  static void SetEngineClass(TCustomStyleEngineClass AClass);
  // Called after every change of the active style.
  static TNotifyEvent OnStyleChanged;
  // Back to the system look, enabled, with no registered style, the default hooks and engine.
  static void Reset();
};

// The active style's services, as controls reach them.
TCustomStyleServices& StyleServices();

}  // namespace kx
