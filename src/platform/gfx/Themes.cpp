/*
 * Describes, colours and draws themed user-interface elements, and keeps the registries of styles
 * and of the hooks tied to control classes. A detail enumerator goes through EngineDetails to
 * become an element, a part and a state; SystemElementColor picks colours from these three, and
 * the drawing code picks shapes. The public drawing calls record themselves on the context first,
 * then turn recording off while the Do... methods paint. One manager state, made on first use,
 * holds the active style, and a null active pointer there stands for the built-in system style.
 */
#include "platform/gfx/Themes.h"

#include <algorithm>
#include <vector>

#include "platform/gfx/ImgList.h"

namespace kx {

namespace {

// An entry's position is its enumerator's value, because NameOf indexes this table by the
// enumerator and IdentTo casts the index back. Inserting or moving a name without the same change
// in the enumeration shifts the names that follow it. The same holds for the three tables below.
constexpr const char16_t* kElementNames[] = {
  u"Button", u"Clock", u"ComboBox", u"DatePicker", u"Edit", u"ExplorerBar", u"FlyOut", u"Header", u"Link",
  u"ListView", u"Menu", u"MenuBand", u"MonthCal", u"Navigation", u"Page", u"Progress", u"Rebar", u"ScrollBar",
  u"Spin", u"StartPanel", u"Status", u"Tab", u"TaskBand", u"TaskBar", u"TaskDialog", u"TextStyle", u"ToolBar",
  u"ToolTip", u"TrackBar", u"TrayNotify", u"Treeview", u"Window", u"CategoryButtons", u"CategoryPanelGroup",
  u"CheckListBox", u"ControlBar", u"DataNavButtons", u"Grid", u"Hint", u"Panel", u"TextLabel"
};

constexpr const char16_t* kStyleColorNames[] = {
  u"Border", u"ButtonDisabled", u"ButtonFocused", u"ButtonHot", u"ButtonNormal", u"ButtonPressed", u"CategoryButtons",
  u"CategoryButtonsGradientBase", u"CategoryButtonsGradientEnd", u"CategoryPanelGroup", u"ComboBox",
  u"ComboBoxDisabled", u"Edit", u"EditDisabled", u"Grid", u"GenericBackground", u"GenericGradientBase",
  u"GenericGradientEnd", u"HintGradientBase", u"HintGradientEnd", u"ListBox", u"ListBoxDisabled", u"ListView",
  u"Panel", u"PanelDisabled", u"Splitter", u"ToolBarGradientBase", u"ToolBarGradientEnd", u"TreeView", u"Window"
};

// GetStyleFontColor searches these names for words such as "Disabled", "Caption" or "MenuItem", so
// a changed name can change a font's colour as well as its lookup. Lookups go by the exact
// spelling used here.
constexpr const char16_t* kStyleFontNames[] = {
  u"ButtonTextDisabled", u"ButtonTextFocused", u"ButtonTextHot", u"ButtonTextNormal", u"ButtonTextPressed",
  u"CaptionTextInactive", u"CaptionTextNormal", u"CategoryPanelGroupHeaderHot", u"CategoryPanelGroupHeaderNormal",
  u"CatgeoryButtonsCategoryNormal", u"CatgeoryButtonsCategorySelected", u"CatgeoryButtonsHot",
  u"CatgeoryButtonsNormal", u"CatgeoryButtonsSelected", u"CheckBoxTextDisabled", u"CheckBoxTextFocused",
  u"CheckBoxTextHot", u"CheckBoxTextNormal", u"CheckBoxTextPressed", u"ComboBoxItemDisabled", u"ComboBoxItemFocused",
  u"ComboBoxItemHot", u"ComboBoxItemNormal", u"ComboBoxItemSelected", u"EditBoxTextDisabled", u"EditBoxTextFocused",
  u"EditBoxTextHot", u"EditBoxTextNormal", u"EditBoxTextSelected", u"GridItemFixedHot", u"GridItemFixedNormal",
  u"GridItemFixedPressed", u"GridItemNormal", u"GridItemSelected", u"GroupBoxTextDisabled", u"GroupBoxTextNormal",
  u"HeaderSectionTextDisabled", u"HeaderSectionTextHot", u"HeaderSectionTextNormal", u"HeaderSectionTextPressed",
  u"ListItemTextDisabled", u"ListItemTextFocused", u"ListItemTextHot", u"ListItemTextNormal", u"ListItemTextSelected",
  u"MenuItemTextDisabled", u"MenuItemTextHot", u"MenuItemTextNormal", u"MenuItemTextSelected", u"PanelTextDisabled",
  u"PanelTextNormal", u"PopupMenuItemTextDisabled", u"PopupMenuItemTextHot", u"PopupMenuItemTextNormal",
  u"PopupMenuItemTextSelected", u"RadioButtonTextDisabled", u"RadioButtonTextFocused", u"RadioButtonTextHot",
  u"RadioButtonTextNormal", u"RadioButtonTextPressed", u"SmCaptionTextInactive", u"SmCaptionTextNormal",
  u"StatusPanelTextDisabled", u"StatusPanelTextNormal", u"TabTextActiveDisabled", u"TabTextActiveHot",
  u"TabTextActiveNormal", u"TabTextInactiveDisabled", u"TabTextInactiveHot", u"TabTextInactiveNormal",
  u"TextLabelDisabled", u"TextLabelFocused", u"TextLabelHot", u"TextLabelNormal", u"ToolItemTextDisabled",
  u"ToolItemTextHot", u"ToolItemTextNormal", u"ToolItemTextSelected", u"TreeItemTextDisabled", u"TreeItemTextFocused",
  u"TreeItemTextHot", u"TreeItemTextNormal", u"TreeItemTextSelected", u"WindowTextDisabled", u"WindowTextNormal"
};

constexpr const char16_t* kElementColorNames[] = {
  u"BorderColor", u"FillColor", u"TextColor", u"EdgeLightColor", u"EdgeHighLightColor", u"EdgeShadowColor",
  u"EdgeDkShadowColor", u"EdgeFillColor", u"TransparentColor", u"GradientColor1", u"GradientColor2",
  u"GradientColor3", u"GlyphColor"
};

// Walks the table until SameText accepts a name and casts its index to the enumeration. On a miss
// AValue keeps what the caller had in it, so the result must be tested before the value is used.
template <typename E, std::size_t N>
bool IdentTo(const char16_t* const (&names)[N], StringView AName, E& AValue) {
  for (std::size_t i = 0; i < N; ++i) {
    if (SameText(names[i], AName)) {
      AValue = static_cast<E>(i);
      return true;
    }
  }
  return false;
}

// A value outside the table, negative or too large, gives an empty string instead of reading past
// the array.
template <std::size_t N>
String NameOf(const char16_t* const (&names)[N], int AValue) {
  return AValue >= 0 && static_cast<std::size_t>(AValue) < N ? String(names[AValue]) : String();
}

// A non-owning reference for canvases made on a caller's context.
std::shared_ptr<TDeviceContext> Borrow(HDC ADC) { return std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}); }

// Does nothing on a null context or one that is not recording. The colours are read from the
// context at the time of the call, so it has to run before the drawing changes pen, brush or text
// colour if the record is to show the caller's settings.
void RecordOn(HDC ADC, StringView AOperation, std::vector<int> AArgs, StringView AText = u"") {
  if (ADC == nullptr || !ADC->Recording()) return;
  TCanvasCall call;
  call.Operation = String(AOperation);
  call.Args = std::move(AArgs);
  call.Text = String(AText);
  call.PenColor = ADC->Pen().Color;
  call.BrushColor = ADC->Brush().Color;
  call.FontColor = ADC->TextColor();
  ADC->Calls().push_back(std::move(call));
}

}  // namespace

String ThemedElementName(TThemedElement AElement) { return NameOf(kElementNames, AElement); }
bool IdentToThemedElement(StringView AName, TThemedElement& AElement) { return IdentTo(kElementNames, AName, AElement); }
String StyleColorName(TStyleColor AColor) { return NameOf(kStyleColorNames, AColor); }
bool IdentToStyleColor(StringView AName, TStyleColor& AColor) { return IdentTo(kStyleColorNames, AName, AColor); }
String StyleFontName(TStyleFont AFont) { return NameOf(kStyleFontNames, AFont); }
bool IdentToStyleFont(StringView AName, TStyleFont& AFont) { return IdentTo(kStyleFontNames, AName, AFont); }
String ElementColorName(TElementColor AColor) { return NameOf(kElementColorNames, AColor); }
bool IdentToElementColor(StringView AName, TElementColor& AColor) { return IdentTo(kElementColorNames, AName, AColor); }

// Turns a detail enumerator into the part and state that the rest of the code tests. Three ranges
// get a part number of their own; what is left keeps part 0 and its raw ordinal as state, which is
// why the colour and drawing code can compare a part 0 state directly with enumerators.
TThemedElementDetails EngineDetails(TThemedElement AElement, int AOrdinal) {
  if (AElement == teButton && AOrdinal >= tbPushButtonNormal && AOrdinal <= tbPushButtonDefaultedAnimating) {
    // The six entries answer six consecutive push button enumerators: the fifth, at offset 4,
    // becomes state 6. The range test above guards the index, so widening the range needs more
    // entries here.
    static constexpr int kStates[] = {0, 1, 2, 3, 6, 7};
    return {AElement, 1, kStates[AOrdinal - tbPushButtonNormal]};
  }
  // The two sort arrows become part 16, with state 0 for the first and 1 for the second when their
  // enumerators are adjacent.
  if (AElement == teHeader && (AOrdinal == thHeaderSortArrowSortedUp || AOrdinal == thHeaderSortArrowSortedDown))
    return {AElement, 16, AOrdinal - thHeaderSortArrowSortedUp};
  if (AElement == teWindow && AOrdinal >= twCaptionActive && AOrdinal <= twSmallCaptionDisabled) {
    // Captions come in two runs of three: offsets 0 to 2 give part 77 and offsets 3 to 5 part 78,
    // with states 1 to 3 in both. Offset 4, for example, gives part 78, state 4 % 3 + 1 = 2.
    const int i = AOrdinal - twCaptionActive;
    return {AElement, i < 3 ? 77 : 78, i % 3 + 1};
  }
  return {AElement, 0, AOrdinal};
}

// The enumeration type of the argument selects the element, so equal ordinals from two
// enumerations stay apart. A bare integer would lose that; the value must reach these overloads in
// its own type.
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedButton ADetail) const { return EngineDetails(teButton, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedComboBox ADetail) const { return EngineDetails(teComboBox, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedEdit ADetail) const { return EngineDetails(teEdit, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedExplorerBar ADetail) const { return EngineDetails(teExplorerBar, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedHeader ADetail) const { return EngineDetails(teHeader, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedMenu ADetail) const { return EngineDetails(teMenu, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedScrollBar ADetail) const { return EngineDetails(teScrollBar, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedStartPanel ADetail) const { return EngineDetails(teStartPanel, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedTab ADetail) const { return EngineDetails(teTab, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedToolBar ADetail) const { return EngineDetails(teToolBar, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedTreeview ADetail) const { return EngineDetails(teTreeview, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedWindow ADetail) const { return EngineDetails(teWindow, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedGrid ADetail) const { return EngineDetails(teGrid, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedPanel ADetail) const { return EngineDetails(tePanel, ADetail); }
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedTextLabel ADetail) const { return EngineDetails(teTextLabel, ADetail); }

// Settles fill, border and text colour for the element first, then answers the one asked for. The
// results are mostly symbolic system colours, which DoGetElementColor resolves later, and clNone
// means that the element has no such colour and that this piece is not painted.
TColor TCustomStyleServices::SystemElementColor(const TThemedElementDetails& ADetails, TElementColor AElementColor) {
  TColor fill = clBtnFace, border = clBtnShadow, text = clBtnText;
  const int s = ADetails.State;
  switch (ADetails.Element) {
    case teButton:
      // Part 1 is the push button, whose states come from the table in EngineDetails: 1 lightens
      // the face, 2 darkens it and 3 greys the text. States 0, 6 and 7 keep the defaults.
      if (ADetails.Part == 1) {
        if (s == 1) fill = cl3DLight;
        if (s == 2) fill = clBtnShadow;
        if (s == 3) text = clGrayText;
      } else if (s >= tbRadioButtonUncheckedNormal && s <= tbCheckBoxExcludedDisabled) {
        fill = clWindow;
        border = clWindowFrame;
        // Radio button and check box states run in fours with the disabled one last. Offset 7, for
        // example, leaves 7 % 4 = 3 and so gets grey text.
        text = (s - tbRadioButtonUncheckedNormal) % 4 == 3 ? clGrayText : clWindowText;
      } else if (s == tbGroupBoxNormal || s == tbGroupBoxDisabled) {
        // Without a fill a group box is drawn as a frame alone, leaving what lies inside it
        // visible.
        fill = clNone;
        text = s == tbGroupBoxDisabled ? clGrayText : clWindowText;
      }
      break;
    case teEdit:
    case teComboBox:
    case teListView:
    case teTreeview:
    case teCheckListBox:
      fill = clWindow;
      text = clWindowText;
      // These state numbers belong to the tree view's enumeration, so the element is tested along
      // with the state; the same number means something else for the other elements that share
      // this case.
      if (ADetails.Element == teTreeview && (s == ttItemSelected || s == ttItemHotSelected)) {
        fill = clHighlight;
        text = clHighlightText;
      }
      if ((ADetails.Element == teTreeview && s == ttItemDisabled) || (ADetails.Element == teEdit && s == teEditTextDisabled))
        text = clGrayText;
      break;
    case teMenu:
      fill = clMenu;
      border = clNone;
      text = clMenuText;
      if (s == tmPopupItemHot || s == tmMenuBarItemHot) {
        fill = clHighlight;
        text = clHighlightText;
      }
      // Runs after the highlight test and overrides the text colour alone. A disabled item under
      // the pointer is not among the highlighted states, so it keeps the plain menu fill with grey
      // text.
      if (s == tmPopupItemDisabled || s == tmPopupItemDisabledHot || s == tmMenuBarItemDisabled) text = clGrayText;
      break;
    case teScrollBar:
      // The thumb a shade darker than the track, darker under the pointer, darkest pressed: a face
      // of the button colour is hardly told from the track, and a thumb let go under the pointer
      // must not look as if still held.
      if (s >= tsThumbBtnHorzNormal && s <= tsThumbBtnVertDisabled) {
        const int step = (s - tsThumbBtnHorzNormal) % 4;  // normal, hot, pressed, disabled
        if (step == 1) {
          // Symbolic colours have no channels to average, so both are resolved first. The mean is
          // taken for red, green and blue separately: channels of 160 and 100 would give 130.
          const TColor light = ColorToRGB(clBtnShadow), dark = ColorToRGB(cl3DDkShadow);
          fill = static_cast<TColor>(RGB((GetRValue(light) + GetRValue(dark)) / 2, (GetGValue(light) + GetGValue(dark)) / 2,
                                         (GetBValue(light) + GetBValue(dark)) / 2));
        } else {
          fill = step == 2 ? cl3DDkShadow : clBtnShadow;
        }
      } else if (s >= tsArrowBtnUpNormal && s <= tsArrowBtnRightDisabled && (s - tsArrowBtnUpNormal) % 4 == 2) {
        // A held arrow button shows it is held: the pressed thumb's shade, its arrow light on it.
        fill = cl3DDkShadow;
        text = clBtnHighlight;
      } else {
        fill = clScrollBar;
      }
      break;
    case teWindow:
      // Parts 77 and 78 are the two caption runs made by EngineDetails, where state 1 is the
      // active caption. The other two states share the inactive colours.
      if (ADetails.Part == 77 || ADetails.Part == 78) {
        fill = ADetails.State == 1 ? clActiveCaption : clInactiveCaption;
        text = ADetails.State == 1 ? clCaptionText : clInactiveCaptionText;
        border = clNone;
      } else {
        fill = clActiveBorder;
      }
      break;
    case teGrid:
      if (s < tgDropDownButtonNormal) {
        // Below the drop-down buttons the states are read in runs of eight counted from ordinal
        // zero. Remainder 0 looks like a plain cell in window colours, 1 to 4 are highlighted, and
        // 5 to 7 keep the button face defaults.
        const int kind = s % 8;
        if (kind == 0) {
          fill = clWindow;
          text = clWindowText;
          border = clBtnFace;
        } else if (kind <= 4) {
          fill = clHighlight;
          text = clHighlightText;
          border = clNone;
        }
      }
      break;
    case teTextLabel:
      fill = clNone;
      border = clNone;
      text = s == ttlTextLabelDisabled ? clGrayText : clWindowText;
      break;
    case tePanel:
      border = clNone;
      break;
    case teToolBar:
      // A tool button shows an edge while it is hot, pressed or checked and is flat otherwise. The
      // border also decides the content rectangle, so these states have a smaller one than a flat
      // button.
      border = s == ttbButtonHot || s == ttbButtonPressed || s == ttbButtonChecked || s == ttbButtonCheckedHot ? clBtnShadow : clNone;
      if (s == ttbButtonDisabled || s == ttbDropDownButtonDisabled) text = clGrayText;
      break;
    default:
      break;
  }
  switch (AElementColor) {
    case ecBorderColor: return border;
    case ecFillColor: return fill;
    case ecTextColor: return text;
    case ecEdgeLightColor: return cl3DLight;
    case ecEdgeHighLightColor: return clBtnHighlight;
    case ecEdgeShadowColor: return clBtnShadow;
    case ecEdgeDkShadowColor: return cl3DDkShadow;
    case ecEdgeFillColor: return clBtnFace;
    // Both gradient ends are the fill colour, so a gradient drawn between them comes out flat.
    case ecGradientColor1:
    case ecGradientColor2: return fill;
    case ecGlyphColor: return text;
    // Colours not listed above answer clNone, which DoGetElementColor reports as a failure.
    default: return clNone;
  }
}

// Returns true only with a usable colour in AColor. It is set to clNone before the call and again
// on failure, so a caller does not see a leftover value, and a success that yields clNone is also
// reported as false.
bool TCustomStyleServices::GetElementColor(const TThemedElementDetails& ADetails, TElementColor AElementColor,
                                           TColor& AColor) const {
  AColor = clNone;
  if (!DoGetElementColor(ADetails, AElementColor, AColor)) {
    AColor = clNone;
    return false;
  }
  return AColor != clNone;
}

// Resolves the symbolic colour through GetSystemColor and then to plain RGB. On clNone it returns
// before touching AColor, so a direct caller has to initialise the variable, as DoDrawElement
// does.
bool TCustomStyleServices::DoGetElementColor(const TThemedElementDetails& ADetails, TElementColor AElementColor,
                                             TColor& AColor) const {
  const TColor color = SystemElementColor(ADetails, AElementColor);
  if (color == clNone) return false;
  AColor = ColorToRGB(GetSystemColor(color));
  return true;
}

// Draws inside a saved context state, so the clipping and whatever the painting selects are undone
// afterwards, also when the painting throws. A null context returns false before anything is
// recorded.
bool TCustomStyleServices::DrawElement(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect,
                                       const TRect* AClipRect, int ADPI) {
  if (ADC == nullptr) return false;
  // Recorded before recording is switched off below, so one themed element appears as a single
  // call and not as the fills and lines it is made of.
  RecordOn(ADC, u"DrawElement", {ADetails.Element, ADetails.Part, ADetails.State, ARect.Left, ARect.Top, ARect.Right, ARect.Bottom});
  const int saved = ADC->SaveDC();
  if (AClipRect != nullptr) ADC->IntersectClipRect(*AClipRect);
  // The earlier setting is kept and put back, not simply set to true: a context that was not
  // recording must not start to record because an element was drawn on it.
  const bool recording = ADC->Recording();
  ADC->SetRecording(false);
  bool result = false;
  try {
    result = DoDrawElement(ADC, ADetails, ARect, AClipRect, ADPI);
  } catch (...) {
    ADC->SetRecording(recording);
    ADC->RestoreDC(saved);
    throw;
  }
  ADC->SetRecording(recording);
  ADC->RestoreDC(saved);
  return result;
}

bool TCustomStyleServices::DoDrawElement(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect, const TRect*,
                                         int) {
  // The canvas gets a reference with an empty deleter, so its end does not destroy the caller's
  // context.
  TCanvas canvas(Borrow(ADC));
  TColor fill = clNone, border = clNone, text = clNone;
  // The results are ignored on purpose: a failed lookup leaves clNone in the variable, and the
  // code below skips or replaces a piece whose colour is clNone.
  DoGetElementColor(ADetails, ecFillColor, fill);
  DoGetElementColor(ADetails, ecBorderColor, border);
  DoGetElementColor(ADetails, ecTextColor, text);
  const int state = ADetails.State;
  // A radio button is a circle with a dot when checked; a check box's checked mark is a tick, its
  // mixed mark a square.
  if (ADetails.Element == teButton && ADetails.Part == 0 && state >= tbRadioButtonUncheckedNormal &&
      state <= tbRadioButtonCheckedDisabled) {
    // The circle takes the shorter side as its diameter, sits at the left edge and is centred
    // vertically. In a rectangle 13 wide and 21 high the size is 13 and the offset (21 - 13) / 2 =
    // 4, so it spans 4 to 17.
    const int size = std::min(ARect.Width(), ARect.Height());
    const TRect circle = Rect(ARect.Left, ARect.Top + (ARect.Height() - size) / 2, ARect.Left + size,
                              ARect.Top + (ARect.Height() - size) / 2 + size);
    canvas.Brush().SetColor(fill != clNone ? fill : clWindow);
    canvas.Pen().SetColor(border != clNone ? border : clWindowFrame);
    canvas.Ellipse(circle.Left, circle.Top, circle.Right, circle.Bottom);
    // The range test above ends at the last checked radio state, so this comparison is enough to
    // separate checked from unchecked. The dot lies 4 pixels inside the circle, which leaves 5
    // pixels across in a circle of 13.
    if (state >= tbRadioButtonCheckedNormal && text != clNone) {
      canvas.Brush().SetColor(text);
      canvas.Pen().SetColor(text);
      canvas.Ellipse(circle.Left + 4, circle.Top + 4, circle.Right - 4, circle.Bottom - 4);
    }
    // Leaves before the common rectangle fill, which would paint a box over the circle.
    return true;
  }
  if (ADetails.Element == teButton && ADetails.Part == 0 && state >= tbCheckBoxCheckedNormal &&
      state <= tbCheckBoxCheckedDisabled && text != clNone) {
    if (fill != clNone) {
      canvas.Brush().SetColor(fill);
      canvas.FillRect(ARect);
    }
    if (border != clNone) {
      canvas.Brush().SetColor(border);
      canvas.FrameRect(ARect);
    }
    canvas.Pen().SetColor(text);
    // Centres the tick in the box. In a 13 by 13 box at the origin x is 2 and y is 3, so the first
    // stroke runs from (2, 5) down to (4, 7) and up to (9, 2).
    const int x = ARect.Left + (ARect.Width() - 9) / 2;
    const int y = ARect.Top + (ARect.Height() - 7) / 2;
    // Three copies of the stroke, each one pixel lower than the last, give the tick its thickness.
    for (int dy = 0; dy < 3; ++dy)
      canvas.Polyline({Point(x, y + 2 + dy), Point(x + 2, y + 4 + dy), Point(x + 7, y - 1 + dy)});
    return true;
  }
  // The common look of the remaining elements: a filled rectangle with a frame over it. The fill
  // has to come first, since it covers the whole rectangle including the frame's pixels.
  if (fill != clNone) {
    canvas.Brush().SetColor(fill);
    canvas.FillRect(ARect);
  }
  if (border != clNone) {
    canvas.Brush().SetColor(border);
    canvas.FrameRect(ARect);
  }
  const int s = ADetails.State;
  // A tool bar's separator is a line down its middle; its drop-down parts and glyphs show an
  // arrow pointing down, in the element's text colour (the button text's when it has none).
  if (ADetails.Element == teToolBar && ADetails.Part == 0) {
    const TColor ink = text != clNone ? text : ColorToRGB(GetSystemColor(clBtnText));
    if (s >= ttbSeparatorNormal && s <= ttbSeparatorOtherSideHot) {
      const int x = ARect.Left + ARect.Width() / 2;
      canvas.Brush().SetColor(border != clNone ? border : ColorToRGB(GetSystemColor(clBtnShadow)));
      // One pixel wide and three pixels short at both ends: in a bar 22 high the line runs from 3
      // to 19 below the top.
      canvas.FillRect(Rect(x, ARect.Top + 3, x + 1, ARect.Bottom - 3));
    } else if ((s >= ttbDropDownButtonNormal && s <= ttbDropDownButtonOtherSideHot) ||
               (s >= ttbSplitButtonDropDownNormal && s <= ttbSplitButtonDropDownOtherSideHot) ||
               s >= ttbDropDownButtonGlyphNormal) {
      // A whole drop-down button keeps its arrow at its right edge.
      const int cx = s <= ttbDropDownButtonOtherSideHot ? ARect.Right - 8 : ARect.Left + ARect.Width() / 2;
      const int cy = ARect.Top + ARect.Height() / 2;
      canvas.Brush().SetColor(ink);
      // The arrow is built from three one-pixel rows that lose a pixel on both sides: 7, 5 and 3
      // pixels wide, with cx in the middle.
      for (int row = 0; row < 3; ++row) canvas.FillRect(Rect(cx - 3 + row, cy - 1 + row, cx + 4 - row, cy + row));
    }
    return true;
  }
  // What is left of the marks: the mixed box's square in its text colour.
  if (ADetails.Element == teButton && ADetails.Part == 0 && text != clNone &&
      ((s >= tbRadioButtonCheckedNormal && s <= tbRadioButtonCheckedDisabled) ||
       (s >= tbCheckBoxCheckedNormal && s <= tbCheckBoxMixedDisabled))) {
    TRect mark = ARect;
    // A box of 13 pixels leaves a square of 7.
    mark.Inflate(-3, -3);
    canvas.Brush().SetColor(text);
    canvas.FillRect(mark);
  }
  // An arrow button of a scroll bar shows its arrow, in the element's text colour or the button
  // text colour (grey text when disabled).
  if (ADetails.Element == teScrollBar && ADetails.Part == 0) {
    int direction = -1;  // up, down, left, right
    bool disabled = false;
    if (s >= tsArrowBtnUpNormal && s <= tsArrowBtnRightDisabled) {
      // Arrow states run in fours, one run for each direction. Offset 6 gives direction 6 / 4 = 1,
      // down, and 6 % 4 = 2, the pressed state.
      direction = (s - tsArrowBtnUpNormal) / 4;
      disabled = (s - tsArrowBtnUpNormal) % 4 == 3;
    } else if (s >= tsArrowBtnUpHover && s <= tsArrowBtnRightHover) {
      // The hover states hold one entry per direction, so the offset is the direction itself and
      // must follow the same order: up, down, left, right.
      direction = s - tsArrowBtnUpHover;
    }
    if (direction >= 0) {
      const TColor arrow = text != clNone ? text : disabled ? clGrayText : clBtnText;
      const int cx = (ARect.Left + ARect.Right) / 2, cy = (ARect.Top + ARect.Bottom) / 2;
      const int dx = direction == 2 ? -1 : direction == 3 ? 1 : 0;
      const int dy = direction == 0 ? -1 : direction == 1 ? 1 : 0;
      canvas.Pen().SetColor(arrow);
      canvas.Brush().SetColor(arrow);
      // The tip lies 2 pixels from the centre in the arrow's direction and the base 2 pixels
      // behind it, reaching 4 to both sides. For down, dy is 1, giving the tip (cx, cy + 2) and
      // the base from (cx - 4, cy - 2) to (cx + 4, cy - 2).
      if (dx != 0)
        canvas.Polygon({Point(cx + 2 * dx, cy), Point(cx - 2 * dx, cy - 4), Point(cx - 2 * dx, cy + 4)});
      else
        canvas.Polygon({Point(cx, cy + 2 * dy), Point(cx - 4, cy - 2 * dy), Point(cx + 4, cy - 2 * dy)});
    }
  }
  return true;
}

// A colour of clNone leaves the option flag unset, so the element's own text colour applies. Flags
// is a bit set, hence the shift by the option's number.
bool TCustomStyleServices::DrawText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect,
                                    TTextFormat AFormat, TColor AColor, int ADPI) {
  TStyleTextOptions options;
  if (AColor != clNone) {
    options.Flags = 1u << stfTextColor;
    options.TextColor = AColor;
  }
  return DrawText(ADC, ADetails, AText, ARect, AFormat, options, ADPI);
}

// Measuring is not recorded, since it puts nothing on the context. For real drawing the record is
// made first, with the rectangle as the caller passed it, and recording stays off while the text
// is drawn, so it is not recorded a second time.
bool TCustomStyleServices::DrawText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect,
                                    TTextFormat AFormat, const TStyleTextOptions& AOptions, int ADPI) {
  if (ADC == nullptr) return false;
  if (!AFormat.Contains(tfCalcRect))
    RecordOn(ADC, u"DrawElementText", {ADetails.Element, ADetails.Part, ADetails.State, ARect.Left, ARect.Top, ARect.Right, ARect.Bottom}, AText);
  const bool recording = ADC->Recording();
  ADC->SetRecording(false);
  bool result = false;
  try {
    result = DoDrawText(ADC, ADetails, AText, ARect, AFormat, AOptions, ADPI);
  } catch (...) {
    ADC->SetRecording(recording);
    throw;
  }
  ADC->SetRecording(recording);
  return result;
}

// The text colour comes from the options when given, else from the element, else from the window
// text. With tfCalcRect in the format ARect is changed to the text's bounds, as the DrawText it
// ends in does.
bool TCustomStyleServices::DoDrawText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect,
                                      TTextFormat AFormat, const TStyleTextOptions& AOptions, int) {
  TColor color = clNone;
  if (AOptions.Has(stfTextColor) && AOptions.TextColor != clNone) {
    color = ColorToRGB(GetSystemColor(AOptions.TextColor));
  } else if (!DoGetElementColor(ADetails, ecTextColor, color)) {
    color = ColorToRGB(GetSystemColor(clWindowText));
  }
  const int saved = ADC->SaveDC();
  ADC->SetTextColor(color);
  // Keeps the element's painted background visible behind the characters. Mode and colour are both
  // set after SaveDC, so RestoreDC gives the caller's back.
  ADC->SetBkMode(TRANSPARENT);
  // The namespace must be named: inside this class the member DrawText would hide the free
  // function.
  kx::DrawText(ADC, AText, ARect, TextFormatFlags(AFormat));
  ADC->RestoreDC(saved);
  return true;
}

bool TCustomStyleServices::GetElementContentRect(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ABoundingRect,
                                                 TRect& AContentRect) {
  return DoGetElementContentRect(ADC, ADetails, ABoundingRect, AContentRect);
}

// Only radio buttons and check boxes have a fixed size, 13 by 13, found by the range their states
// span. For the rest ASize is zero and the result false, so the caller has to choose a size.
bool TCustomStyleServices::GetElementSize(HDC, const TThemedElementDetails& ADetails, TElementSize, TSize& ASize) {
  ASize = TSize{0, 0};
  if (ADetails.Element != teButton || ADetails.Part != 0 || ADetails.State < tbRadioButtonUncheckedNormal ||
      ADetails.State > tbCheckBoxExcludedDisabled)
    return false;
  ASize = TSize{13, 13};
  return true;
}

// Finds the margins by asking for the content of a 100 by 100 rectangle and measuring what is
// missing at the sides. An element with a border yields a content of 2 to 98 and so margins of 2.
// Empty content counts as success with zero margins. The values are filled in the order left,
// right, top, bottom.
bool TCustomStyleServices::GetElementMargins(HDC ADC, const TThemedElementDetails& ADetails, TElementMargins& AMargins) {
  const TRect bounds{0, 0, 100, 100};
  TRect content;
  AMargins = TElementMargins{};
  if (!DoGetElementContentRect(ADC, ADetails, bounds, content)) return false;
  if (content.IsEmpty()) return true;
  AMargins = {content.Left - bounds.Left, bounds.Right - content.Right, content.Top - bounds.Top, bounds.Bottom - content.Bottom};
  return true;
}

bool TCustomStyleServices::DoGetElementContentRect(HDC, const TThemedElementDetails& ADetails, const TRect& ABoundingRect,
                                                   TRect& AContentRect) {
  AContentRect = ABoundingRect;
  TColor border = clNone;
  // Inside the flat border, with a pixel to spare, as the classic look leaves room for its edge.
  if (DoGetElementColor(ADetails, ecBorderColor, border)) AContentRect.Inflate(-2, -2);
  return true;
}

// Runs the drawing path with tfCalcRect added, so the text is measured exactly as it would be laid
// out and nothing is painted. AExtent starts as the bounding rectangle, whose width matters when
// lines are broken; without one it starts empty. The format is a copy, so the caller's set keeps
// its flags.
bool TCustomStyleServices::GetTextExtent(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TTextFormat AFormat,
                                         TRect& AExtent, const TRect* ABoundingRect) {
  if (ADC == nullptr) return false;
  AExtent = ABoundingRect != nullptr ? *ABoundingRect : TRect{};
  AFormat.Include(tfCalcRect);
  return DoDrawText(ADC, ADetails, AText, AExtent, AFormat, TStyleTextOptions{}, 0);
}

bool TCustomStyleServices::DrawIcon(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect,
                                    TCustomImageList& AImages, int AIndex) {
  if (ADC == nullptr || AIndex < 0 || AIndex >= AImages.Count()) return false;
  TCanvas canvas(Borrow(ADC));
  // Centres the image; one larger than the rectangle sticks out evenly, as a width of 32 in 16
  // starts 8 pixels to the left.
  const int x = ARect.Left + (ARect.Width() - AImages.Width()) / 2;
  const int y = ARect.Top + (ARect.Height() - AImages.Height()) / 2;
  // Compares with the symbolic grey, so it asks SystemElementColor. GetElementColor would return a
  // resolved RGB value that no longer equals clGrayText.
  const bool enabled = SystemElementColor(ADetails, ecTextColor) != clGrayText;
  AImages.Draw(canvas, x, y, AIndex, enabled);
  return true;
}

// Tells callers whether something behind the element can show through. Of the buttons, part 1, the
// push button, is the exception because it fills its whole rectangle.
bool TCustomStyleServices::HasTransparentParts(const TThemedElementDetails& ADetails) const {
  switch (ADetails.Element) {
    case teButton: return ADetails.Part != 1;
    case teTextLabel:
    case teToolBar: return true;
    default: return false;
  }
}

// ---- the system look

TColor TSystemStyleServices::GetStyleColor(TStyleColor AColor) const {
  // The answers are symbolic system colours, not RGB; a caller that needs channels has to resolve
  // them first.
  switch (AColor) {
    case scBorder: return clWindowFrame;
    case scComboBox:
    case scEdit:
    case scGrid:
    case scListBox:
    case scListView:
    case scTreeView: return clWindow;
    case scHintGradientBase:
    case scHintGradientEnd: return clInfoBk;
    case scGenericGradientEnd:
    case scCategoryButtonsGradientEnd: return clBtnShadow;
    default: return clBtnFace;
  }
}

// Derives the colour from words in the font's name instead of a second table, so the order of the
// tests is the rule: disabled wins over the rest, then captions, then selection. A value outside
// the enumeration has an empty name and ends as button text.
TColor TSystemStyleServices::GetStyleFontColor(TStyleFont AFont) const {
  const String name = StyleFontName(AFont);
  auto has = [&](const char16_t* part) { return name.find(part) != String::npos; };
  if (has(u"Disabled")) return clGrayText;
  if (has(u"Caption")) return has(u"Inactive") ? clInactiveCaptionText : clCaptionText;
  const bool listLike = has(u"ListItem") || has(u"TreeItem") || has(u"GridItemNormal") || has(u"GridItemSelected") ||
                        has(u"ComboBoxItem") || has(u"EditBox") || has(u"WindowText");
  const bool menu = has(u"MenuItem");
  // Hot counts as highlighted for menu items alone: "MenuItemTextHot" gets the highlight text
  // colour, while "ListItemTextHot" falls through to window text.
  if ((listLike || menu) && (has(u"Selected") || (menu && has(u"Hot")))) return clHighlightText;
  if (menu) return clMenuText;
  if (listLike) return clWindowText;
  return clBtnText;
}

// ---- hooks

namespace {
// One control class and hook pair with the number of times it was registered; an entry in the list
// has a count of at least 1.
struct HookEntry {
  String control;
  TStyleHookClass hook;
  int count;
};
// A local static is built on first use, so hooks can be registered from the initialisers of other
// static objects, whatever order those run in.
std::vector<HookEntry>& Hooks() {
  static std::vector<HookEntry> hooks;
  return hooks;
}
}  // namespace

// Registering a known pair again raises its count and leaves the entry where it is. It therefore
// does not move ahead of a hook that was registered later for the same class.
void TStyleEngine::RegisterStyleHook(StringView AControlClass, TStyleHookClass AHookClass) {
  for (HookEntry& entry : Hooks()) {
    if (entry.control == AControlClass && entry.hook == AHookClass) {
      ++entry.count;
      return;
    }
  }
  Hooks().push_back({String(AControlClass), AHookClass, 1});
}

// Takes back one registration; the entry goes when its count reaches zero, so a pair registered
// twice survives the first call. An unknown pair changes nothing. The loop must end after the
// erase, which invalidates the iterator.
void TStyleEngine::UnRegisterStyleHook(StringView AControlClass, TStyleHookClass AHookClass) {
  auto& hooks = Hooks();
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (it->control == AControlClass && it->hook == AHookClass) {
      if (--it->count == 0) hooks.erase(it);
      return;
    }
  }
}

// Searches from the back, so the newest entry for a class wins. With A and then B registered for
// one class the answer is B, and A again once B has been removed. The class name must match
// exactly.
TStyleHookClass TStyleEngine::FindStyleHook(StringView AControlClass) {
  const auto& hooks = Hooks();
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
    if (it->control == AControlClass) return it->hook;
  return nullptr;
}

int TStyleEngine::RegistrationCount(StringView AControlClass, TStyleHookClass AHookClass) {
  for (const HookEntry& entry : Hooks())
    if (entry.control == AControlClass && entry.hook == AHookClass) return entry.count;
  return 0;
}

// Drops the hooks whatever their counts, so a later UnRegisterStyleHook for one of them finds
// nothing and does nothing.
void TStyleEngine::Reset() { Hooks().clear(); }

// The class is identified by the address of this static object, which stays the same for the whole
// run and can be compared as a pointer.
TCustomStyleEngineClass TStyleEngine::ClassType() {
  static const TStyleEngineClassInfo info{u"TStyleEngine"};
  return &info;
}

// ---- manager

namespace {
// The styles are held as plain pointers and not deleted here. Their owner must keep a style alive
// while it is registered and unregister it before destroying it.
struct ManagerState {
  TSystemStyleServices system;
  TCustomStyleServices* active = nullptr;
  std::vector<TCustomStyleServices*> styles;
  TSystemHooks hooks;
  TCustomStyleEngineClass engine = TStyleEngine::ClassType();
};
ManagerState& Manager() {
  static ManagerState state;
  return state;
}
// Selecting the style that is already active raises no event. The pointer is stored before the
// event, so a handler that asks for ActiveStyle gets the new style. For null the sender passed is
// the system style.
void Activate(TCustomStyleServices* AStyle) {
  ManagerState& m = Manager();
  if (m.active == AStyle) return;
  m.active = AStyle;
  TStyleManager::OnStyleChanged(AStyle != nullptr ? static_cast<void*>(AStyle) : static_cast<void*>(&m.system));
}
}  // namespace

TNotifyEvent TStyleManager::OnStyleChanged;

TCustomStyleServices& TStyleManager::ActiveStyle() {
  ManagerState& m = Manager();
  return m.active != nullptr ? *m.active : m.system;
}

TSystemStyleServices& TStyleManager::SystemStyle() { return Manager().system; }

// Ignores null, the system style and a style already in the list. The system style is kept out
// because StyleNames and TrySetStyle treat it separately; in the list it would be named twice.
void TStyleManager::RegisterStyle(TCustomStyleServices* AStyle) {
  if (AStyle == nullptr || AStyle == &Manager().system) return;
  auto& styles = Manager().styles;
  if (std::find(styles.begin(), styles.end(), AStyle) == styles.end()) styles.push_back(AStyle);
}

// Both null and the system style are turned into a null active pointer, so the system style has a
// single representation and Activate can tell a real change by comparing pointers. Another style
// is registered first, which makes it findable by name afterwards.
void TStyleManager::SetStyle(TCustomStyleServices* AStyle) {
  if (AStyle == nullptr || AStyle == &Manager().system) {
    Activate(nullptr);
    return;
  }
  RegisterStyle(AStyle);
  Activate(AStyle);
}

// The system style's name is tested first, so a registered style of the same name cannot be
// reached this way. An unknown name returns false and leaves the active style as it was.
bool TStyleManager::TrySetStyle(StringView AName) {
  if (SameText(AName, Manager().system.Name())) {
    Activate(nullptr);
    return true;
  }
  TCustomStyleServices* style = Style(AName);
  if (style == nullptr) return false;
  Activate(style);
  return true;
}

void TStyleManager::SetStyle(StringView AName) {
  if (!TrySetStyle(AName)) throw ECustomStyleException(u"Style '%s' not found", {String(AName)});
}

void TStyleManager::UnRegisterStyle(TCustomStyleServices* AStyle) {
  ManagerState& m = Manager();
  // The style leaves the list before the event is raised, so a handler that reads StyleNames no
  // longer meets it. If it was active, the system style takes over.
  m.styles.erase(std::remove(m.styles.begin(), m.styles.end(), AStyle), m.styles.end());
  if (m.active == AStyle) Activate(nullptr);
}

// The system style comes first, the others follow in the order they were registered.
std::vector<String> TStyleManager::StyleNames() {
  std::vector<String> names{Manager().system.Name()};
  for (TCustomStyleServices* style : Manager().styles) names.push_back(style->Name());
  return names;
}

// Searches the registered styles alone; the system style is not among them, so TrySetStyle checks
// its name before calling this.
TCustomStyleServices* TStyleManager::Style(StringView AName) {
  for (TCustomStyleServices* style : Manager().styles)
    if (SameText(style->Name(), AName)) return style;
  return nullptr;
}

TSystemHooks TStyleManager::SystemHooks() { return Manager().hooks; }

void TStyleManager::SetSystemHooks(TSystemHooks AHooks) { Manager().hooks = AHooks; }

TCustomStyleEngineClass TStyleManager::EngineClass() { return Manager().engine; }

void TStyleManager::SetEngineClass(TCustomStyleEngineClass AClass) { Manager().engine = AClass; }

// Sets the active pointer directly instead of through Activate, so no handler is told, and then
// drops the handler as well. The styles are forgotten, not destroyed. The hooks kept by
// TStyleEngine are a separate list with its own Reset.
void TStyleManager::Reset() {
  ManagerState& m = Manager();
  m.engine = TStyleEngine::ClassType();
  m.active = nullptr;
  m.styles.clear();
  m.hooks = TSystemHooks{};
  m.system.SetEnabled(true);
  OnStyleChanged = nullptr;
}

TCustomStyleServices& StyleServices() { return TStyleManager::ActiveStyle(); }

}  // namespace kx
