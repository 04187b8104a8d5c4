/*
 * Helpers for controls and forms: they switch controls to read-only, measure text in pixels, build
 * panels, search and fill controls, and store and restore form placement. Many controls are
 * recognised by class name and changed through published properties, so the code works on classes
 * it does not include. InitializeCtlFunc hands CFxCtrls::SetReadOnly to the controls layer as its
 * read-only switch, and FinalizeCtlFunc takes it away again. Placement travels from the form
 * through GetFormPlacement into a parameter set, and back through LoadFormPlacement and
 * SetFormPlacement.
 */
#include "dialogs/uCtlFunc.h"

#include <algorithm>
#include <memory>

#include "controls/iDPIScaling.h"
#include "controls/iKCLFunc.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uKCLComboBox.h"
#include "controls/uKxPageControl.h"
#include "controls/uKxPanel.h"
#include "bo/uFrameworkHelpers.h"
#include "data/uKxCustomObjectDataSet.h"
#include "persist/uKxParameters.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TypInfo.h"

namespace kx {

namespace {

// Matches by name along the class's ancestry, so a descendant counts too.
bool Is(const TControl* AControl, StringView AClassName) { return AControl->ClassInfo()->InheritsFrom(AClassName); }

bool IsAny(const TControl* AControl, std::initializer_list<StringView> AClassNames) {
  return std::any_of(AClassNames.begin(), AClassNames.end(),
                     [AControl](StringView AName) { return Is(AControl, AName); });
}

// Sets a published ordinal property when the control has it; false when it has none.
bool SetOrdPropIfAny(TControl* AControl, StringView AName, std::int64_t AValue) {
  PPropInfo prop = GetPropInfo(AControl, AName);
  // A property without a setter is treated like a missing one, so callers can use the result to
  // choose a fallback.
  if (prop == nullptr || !prop->Set) return false;
  SetOrdProp(AControl, prop, AValue);
  return true;
}

bool HasProperty(const TControl* AControl, StringView AName) { return GetPropInfo(AControl, AName) != nullptr; }

void SetReadOnlyColor(TControl* AControl, bool AReadOnly) {
  SetOrdPropIfAny(AControl, u"Color", AReadOnly ? cl3DLight : clWindow);
}

// The canvas on the screen's context for the time of one measurement, with the control's font.
class TScreenCanvasScope {
 public:
  // A 1 by 1 context is enough because text is only measured, not drawn. When the density is to be
  // preserved, the canvas font gets the control's pixels per inch before the font is assigned.
  TScreenCanvasScope(TCanvas& ACanvas, TControl* AControl, bool APreservePixelsPerInch) : fCanvas(ACanvas) {
    fCanvas.SetContext(TDeviceContext::Create(1, 1));
    if (APreservePixelsPerInch) fCanvas.Font().SetPixelsPerInch(AControl->Font().PixelsPerInch());
    fCanvas.Font().Assign(&AControl->Font());
  }
  // The canvas is left without a context, also when the caller supplied it, so it must be given
  // one again before further drawing.
  ~TScreenCanvasScope() { fCanvas.SetContext(nullptr); }
  TScreenCanvasScope(const TScreenCanvasScope&) = delete;
  TScreenCanvasScope& operator=(const TScreenCanvasScope&) = delete;

 private:
  TCanvas& fCanvas;
};

}  // namespace

// The branches run from specific classes to general ones and the first match ends the work, so
// their order matters. The result is not a plain success flag: a combo box is switched and still
// answers false, and so does an edit that could only be disabled. A null control is accepted and
// answers false.
bool CFxCtrls::SetReadOnly(TControl* AControl, bool AReadOnly) {
  if (AControl == nullptr) return false;
  if (IsAny(AControl, {u"TCustomEdit", u"TCustomListBox", u"TKVclCustomGrid", u"TCustomListView", u"TCustomTreeView",
                       u"TCustomSynEdit"})) {
    bool result = false;
    // With AReadOnly false, TabStop is set to 1 for each class of this group that has it; with
    // true, it is cleared only for the edits. A grid made read-only therefore keeps the TabStop it
    // had.
    if (SetOrdPropIfAny(AControl, u"ReadOnly", AReadOnly ? 1 : 0)) {
      result = true;
      // Lists, grids and trees stay reachable by Tab: they can still be read and scrolled.
      if (HasProperty(AControl, u"TabStop") && (!AReadOnly || IsAny(AControl, {u"TCustomEdit", u"TCustomSynEdit"})))
        SetOrdPropIfAny(AControl, u"TabStop", AReadOnly ? 0 : 1);
    } else {
      // Without a writable ReadOnly property, disabling the control is the only way left to stop
      // input.
      AControl->SetEnabled(!AReadOnly);
    }
    SetReadOnlyColor(AControl, AReadOnly);
    return result;
  }
  if (auto* combo = dynamic_cast<TKCLCustComboBox*>(AControl)) {
    combo->SetReadOnly(AReadOnly);
    return false;
  }
  // The exact class name is compared here. A descendant of TKxDBHistoryEditButton falls through to
  // the next branch and is enabled or disabled like other speed buttons.
  if (Is(AControl, u"TKxSpeedButton") && AControl->ClassName() == u"TKxDBHistoryEditButton") {
    SetOrdPropIfAny(AControl, u"ReadOnly", AReadOnly ? 1 : 0);
    return true;
  }
  if (IsAny(AControl, {u"TButtonControl", u"TCustomGroupBox", u"TCustomUpDown", u"TKxSpeedButton"})) {
    // These group boxes stay enabled, because a disabled parent window would also cut off input to
    // the controls inside it. The answer is still true.
    if (!IsAny(AControl, {u"TGroupBox", u"TKCLCustGroupBox"})) AControl->SetEnabled(!AReadOnly);
    return true;
  }
  if (Is(AControl, u"TDateTimePicker")) {
    AControl->SetEnabled(!AReadOnly);
    const bool result = SetOrdPropIfAny(AControl, u"ReadOnly", AReadOnly ? 1 : 0);
    SetOrdPropIfAny(AControl, u"TabStop", AReadOnly ? 0 : 1);
    SetReadOnlyColor(AControl, AReadOnly);
    return result;
  }
  if (Is(AControl, u"TKxComponentTreeView")) {
    SetOrdPropIfAny(AControl, u"ReadOnly", AReadOnly ? 1 : 0);
    return true;
  }
  // A windowed control may handle the switch itself: a non-zero answer to KM_SETREADONLY ends the
  // work, and its properties and colour are then left alone.
  if (auto* windowed = dynamic_cast<TWinControl*>(AControl))
    if (windowed->Perform(KM_SETREADONLY, AReadOnly ? 1 : 0, 0) != 0) return true;
  // The generic case relies on a published, writable ReadOnly. Without one nothing is changed,
  // neither colour nor TabStop, and the answer is false.
  if (!SetOrdPropIfAny(AControl, u"ReadOnly", AReadOnly ? 1 : 0)) return false;
  SetReadOnlyColor(AControl, AReadOnly);
  if (!Is(AControl, u"TKCLRadioGroup")) SetOrdPropIfAny(AControl, u"TabStop", AReadOnly ? 0 : 1);
  return true;
}

int CFxCtrls::TextToPixels(TControl* AControl, StringView AText, bool APreservePixelsPerInch) {
  if (AControl == nullptr) return 0;
  TCanvas canvas;
  return TextToPixels(canvas, AControl, AText, APreservePixelsPerInch);
}

// Adds one pixel to the measured width, so a text 40 pixels wide gives 41. Unlike the overload
// without a canvas, this one needs a control that is not null.
int CFxCtrls::TextToPixels(TCanvas& ACanvas, TControl* AControl, StringView AText, bool APreservePixelsPerInch) {
  TScreenCanvasScope scope(ACanvas, AControl, APreservePixelsPerInch);
  return ACanvas.TextWidth(AText) + 1;
}

int CFxCtrls::CharsToPixels(TControl* AControl, int ACountChars, TKxAverageSize AAverageSize,
                            bool APreservePixelsPerInch) {
  if (AControl == nullptr) return 0;
  TCanvas canvas;
  return CharsToPixels(canvas, AControl, ACountChars, AAverageSize, APreservePixelsPerInch);
}

int CFxCtrls::CharsToPixels(TCanvas& ACanvas, TControl* AControl, int ACountChars, TKxAverageSize AAverageSize,
                            bool APreservePixelsPerInch) {
  TScreenCanvasScope scope(ACanvas, AControl, APreservePixelsPerInch);
  const TTextMetric metrics = TextMetrics().GetTextMetrics(ACanvas.Font().Data());
  // For 25 characters with an average width of 6 and a maximum of 14, dtMin gives 150 and
  // dtAverage gives 150 + 2 * 14 = 178. The division is a whole-number one, so fewer than ten
  // characters get no extra. dtMax takes the width of a W for each character.
  switch (AAverageSize) {
    case dtMin: return ACountChars * metrics.tmAveCharWidth;
    case dtAverage: return ACountChars * metrics.tmAveCharWidth + (ACountChars / 10) * metrics.tmMaxCharWidth;
    case dtMax: return ACountChars * ACanvas.TextWidth(u"W");
  }
  return 0;
}

TKxPanel* CFxCtrls::CreateBorderedPanel(TComponent* AOwner, TWinControl* AParent, const String& AName,
                                        int ABorderWidth, TAlign AAlign) {
  Assert(AOwner != nullptr, kCtlFuncUnit, 101);
  auto* panel = new TKxPanel(AOwner);
  panel->SetAlign(AAlign);
  panel->SetBevelInner(bvNone);
  panel->SetBevelOuter(bvNone);
  panel->SetBorderStyle(bsNone);
  panel->SetBorderWidth(ABorderWidth);
  panel->SetParent(AParent);
  panel->SetName(AName);
  // Cleared after the name is set, so that a caption taken over from the name does not remain.
  panel->SetCaption(u"");
  return panel;
}

TKxPanel* CFxCtrls::CreateLabelPanel(TComponent* AOwner, TWinControl* AParent, TCustomLabel* ALabel) {
  Assert(AOwner != nullptr, kCtlFuncUnit, 118);
  Assert(AParent != nullptr, kCtlFuncUnit, 119);
  Assert(ALabel != nullptr, kCtlFuncUnit, 120);
  auto* panel = new TKxPanel(AOwner);
  panel->SetParentBackground(true);
  panel->SetAutoSize(true);
  panel->SetBorderStyle(bsNone);
  panel->SetBevelInner(bvNone);
  panel->SetBevelOuter(bvNone);
  panel->SetLeft(ALabel->Left());
  panel->SetTop(ALabel->Top());
  panel->SetParent(AParent);
  const int left = ALabel->Left();
  const int top = ALabel->Top();
  ALabel->SetParent(panel);
  ALabel->SetLeft(left);
  ALabel->SetTop(top);
  return panel;
}

void CFxCtrls::PassPanelUnderAllLabels(TWinControl* AControl) {
  Assert(AControl != nullptr, kCtlFuncUnit, 141);
  if (!StyleServices().Enabled()) return;
  // Labels are collected first and wrapped afterwards, because CreateLabelPanel moves a label to a
  // new parent and adds a panel, which would shift the control list during the walk. Only direct
  // children are considered, and nothing happens while themes are off.
  std::vector<TCustomLabel*> labels;
  for (int i = 0; i < AControl->ControlCount(); ++i) {
    auto* label = dynamic_cast<TCustomLabel*>(AControl->Controls(i));
    if (label == nullptr) continue;
    label->SetBounds(CFxDPIScaling::UnscaleByPPI(label->Left()), CFxDPIScaling::UnscaleByPPI(label->Top()),
                     CFxDPIScaling::UnscaleByPPI(label->Width()), CFxDPIScaling::UnscaleByPPI(label->Height()));
    labels.push_back(label);
  }
  for (TCustomLabel* label : labels) CreateLabelPanel(AControl, AControl, label);
}

int CFxCtrls::GetToolbarMinWidth(TWinControl* AToolbar) {
  Assert(AToolbar != nullptr, kCtlFuncUnit, 160);
  int width = 0;
  for (int i = 0; i < AToolbar->ControlCount(); ++i) {
    TControl* control = AToolbar->Controls(i);
    // The rightmost edge counts, not the sum of widths: visible controls at 0 with width 40 and at
    // 45 with width 25 give 70. Hidden controls are skipped, and with no visible ones the result
    // is 0.
    if (control->Visible()) width = std::max(width, control->Left() + control->Width());
  }
  return width;
}

// Every level from the control up to its form, the form itself excluded, must be visible and
// enabled, and a tab sheet on the way must be its page control's active page. The form's own
// visibility is not examined, and a control without a form counts as not displayed.
bool CFxCtrls::IsDisplayed(TWinControl* AWinControl) {
  if (AWinControl == nullptr) return false;
  TCustomForm* form = GetParentForm(AWinControl);
  if (form == nullptr) return false;
  for (TWinControl* control = AWinControl; control != nullptr && control != form; control = control->Parent()) {
    if (!control->Visible() || !control->Enabled()) return false;
    if (auto* sheet = dynamic_cast<TKxTabSheet*>(control)) {
      TKxPageControl* pages = sheet->PageControl();
      if (pages == nullptr || pages->ActivePage() != sheet) return false;
    }
  }
  return true;
}

void CFxCtrls::ChangeTabStyle(TWinControl*) {}

// Null entries are allowed, since SetReadOnly skips them. SetControlsVisible has no such check and
// needs real controls.
void SetControlsReadOnly(std::initializer_list<TControl*> AControls, bool AReadOnly) {
  for (TControl* control : AControls) CFxCtrls::SetReadOnly(control, AReadOnly);
}

void SetControlsReadOnly(const std::vector<TControl*>& AControls, bool AReadOnly) {
  for (TControl* control : AControls) CFxCtrls::SetReadOnly(control, AReadOnly);
}

void SetControlsVisible(std::initializer_list<TControl*> AControls, bool AVisible) {
  for (TControl* control : AControls) control->SetVisible(AVisible);
}

int ControlTextToPixels(TControl* AControl, StringView AText) { return CFxCtrls::TextToPixels(AControl, AText, false); }

void FocusControlIfAssigned(TWinControl* AControl) {
  if (AControl != nullptr) TrySetFocus(AControl);
}

// Searches depth first and returns the first match; AParent itself is not tested. Names compare
// without regard to case, but AClass must be the exact class, so a descendant does not match. A
// control with the right name and the wrong class is still searched for children.
TControl* FindControlByName(TWinControl* AParent, StringView AName, TClass AClass) {
  if (AParent == nullptr) return nullptr;
  for (int i = 0; i < AParent->ControlCount(); ++i) {
    TControl* control = AParent->Controls(i);
    if (SameText(control->GetName(), AName) && (AClass == nullptr || control->ClassInfo() == AClass)) return control;
    if (auto* windowed = dynamic_cast<TWinControl*>(control))
      if (TControl* found = FindControlByName(windowed, AName, AClass)) return found;
  }
  return nullptr;
}

void FillComboBoxItems(TCustomComboBox* ACombo, const std::vector<String>& AItems, bool AValuesAlways) {
  TStrings* values = nullptr;
  // The index part of the items is kept only when the caller insists or the combo is bound to both
  // a field and a data source. Otherwise, and for other combo classes, a null list is passed on.
  if (auto* combo = dynamic_cast<TKCLComboBox*>(ACombo))
    if (AValuesAlways || (!combo->DataField().empty() && combo->DataSource() != nullptr)) values = combo->Values();
  TStringList items;
  FillItemsAndIndexes(AItems, &items, values);
  ACombo->SetItemsStrings(&items);
}

// Reports the normal bounds, so a maximized or minimized form still gives the rectangle it returns
// to. The show command is 2 for minimized, 3 for maximized and 1 for anything else.
void GetFormPlacement(TCustomForm* AForm, int& ATop, int& ALeft, int& AWidth, int& AHeight, int& AShowCommand) {
  const TWindowPlacement placement = AForm->Placement();
  ATop = placement.NormalBounds.Top;
  ALeft = placement.NormalBounds.Left;
  AWidth = placement.NormalBounds.Width();
  AHeight = placement.NormalBounds.Height();
  switch (placement.State) {
    case wsMinimized: AShowCommand = 2; break;
    case wsMaximized: AShowCommand = 3; break;
    default: AShowCommand = 1; break;
  }
}

void SaveFormPlacement(TCustomForm* AForm, TKxParameters* AParams) {
  int top = 0, left = 0, width = 0, height = 0, state = 0;
  GetFormPlacement(AForm, top, left, width, height, state);
  AParams->GetOrCreateParam(dtInteger, kPlacementTop)->SetAsInteger(top);
  AParams->GetOrCreateParam(dtInteger, kPlacementLeft)->SetAsInteger(left);
  AParams->GetOrCreateParam(dtInteger, kPlacementWidth)->SetAsInteger(width);
  AParams->GetOrCreateParam(dtInteger, kPlacementHeight)->SetAsInteger(height);
  AParams->GetOrCreateParam(dtInteger, kPlacementState)->SetAsInteger(state);
}

// A value missing from the set falls back to the form's current one, so an empty set leaves the
// rectangle as it is. The fallback state 0 does not ask for maximizing.
void LoadFormPlacement(TCustomForm* AForm, TKxParameters* AParams) {
  const int top = AParams->ParamAsInteger(kPlacementTop, AForm->Top());
  const int left = AParams->ParamAsInteger(kPlacementLeft, AForm->Left());
  const int width = AParams->ParamAsInteger(kPlacementWidth, AForm->Width());
  const int height = AParams->ParamAsInteger(kPlacementHeight, AForm->Height());
  const int state = AParams->ParamAsInteger(kPlacementState, 0);
  SetFormPlacement(AForm, top, left, width, height, state);
}

void SetFormPlacement(TCustomForm* AForm, int ATop, int ALeft, int AWidth, int AHeight, int AShowCommand) {
  const TRect bounds = KCLRect::GetScreenBounds();
  // A size larger than the screen in either direction is shown maximized instead. Below, 3 is the
  // only command that has an effect: a form saved as minimized (2) does not come back minimized
  // through it.
  if (bounds.Width() < AWidth || bounds.Height() < AHeight) AShowCommand = 3;
  // The form pulls the rectangle onto its monitor's work area itself (SetPlacement), by the rule
  // a density change places it by.
  TWindowPlacement placement = AForm->Placement();
  TRect& normal = placement.NormalBounds;
  // The form's Position decides which stored values may apply: the whole rectangle, only the size,
  // only the place, or a centred place. On a 1920 by 1080 screen an 800 by 600 form is centred at
  // (560, 240). Other positions keep the form's current rectangle.
  switch (AForm->Position()) {
    case poDesigned: normal = Rect(ALeft, ATop, ALeft + AWidth, ATop + AHeight); break;
    case poDefaultPosOnly: normal = Rect(normal.Left, normal.Top, normal.Left + AWidth, normal.Top + AHeight); break;
    case poDefaultSizeOnly: normal = Rect(ALeft, ATop, ALeft + normal.Width(), ATop + normal.Height()); break;
    case poScreenCenter: {
      const int left = (Screen()->Width() - AWidth) / 2;
      const int top = (Screen()->Height() - AHeight) / 2;
      normal = Rect(left, top, left + AWidth, top + AHeight);
      break;
    }
    default: break;
  }
  if (AForm->Visible()) {
    // A visible form that is already maximized stays so, whatever the command; only its normal
    // rectangle is replaced.
    placement.State = AShowCommand == 3 || AForm->WindowState() == wsMaximized ? wsMaximized : wsNormal;
    AForm->SetPlacement(placement);
    return;
  }
  if (AShowCommand == 3) AForm->SetWindowState(wsMaximized);
  // Hidden: the window keeps its state and stays hidden while it takes the rectangle.
  placement.State = AForm->WindowState();
  const TControlState saved = AForm->ControlState();
  // This replaces the whole control state, not just one flag, so the saved set has to be put back
  // on both the normal and the failing path.
  AForm->SetControlState(TControlState{csRecreating});
  try {
    AForm->SetPlacement(placement);
  } catch (...) {
    AForm->SetControlState(saved);
    throw;
  }
  AForm->SetControlState(saved);
}

void HoldToDesignSize(TCustomForm* AForm) {
  TSizeConstraints& limits = AForm->Constraints();
  // A minimum already set in either direction is respected, and then neither is changed.
  if (limits.MinWidth > 0 || limits.MinHeight > 0) return;
  const TRect area = KCLRect::GetScreenBounds();
  // Less the pixel or two that a size scaled to this density by another way (a place kept at
  // another one) may come out smaller by: that place is the user's, not too small.
  constexpr int kRounding = 2;
  // An 800 by 600 form on a larger screen gets a minimum of 798 by 598. A form 2000 wide on a 1920
  // wide screen gets 1918, so the limit never exceeds the screen. The lower bound of 1 keeps the
  // limit set even for a tiny form.
  limits.MinWidth = std::max(std::min(AForm->Width(), area.Width()) - kRounding, 1);
  limits.MinHeight = std::max(std::min(AForm->Height(), area.Height()) - kRounding, 1);
  AForm->UpdateWindowParams();
}

// Gives the column at AIndex the width at which the grid fills its client area up to the last
// pixel. Widths {100, 80}, index 0, new width 100, indicator and lines on, client width 300: the
// total is 10 + 101 + 81 = 192, so the result is 100 + 300 - 192 - 1 = 207. A total beyond the
// client width returns AWidth unchanged. A total equal to the client width or one less returns -1.
int FitGridColumnWidth(const std::vector<int>& AWidths, int AIndex, int AWidth, bool AIndicator, bool AColLines,
                       int AClientWidth) {
  int total = AIndicator ? 10 : 0;
  for (std::size_t i = 0; i < AWidths.size(); ++i) {
    if (AColLines) total += 1;
    total += static_cast<int>(i) == AIndex ? AWidth : AWidths[i];
  }
  if (total < AClientWidth - 1) return AWidth + AClientWidth - total - 1;
  if (total > AClientWidth) return AWidth;
  return -1;
}

void InitializeCtlFunc() {
  // The switch has no result, so the answer of SetReadOnly is dropped for callers that come this
  // way.
  SetControlReadOnlySwitch([](TControl* AControl, bool AReadOnly) { CFxCtrls::SetReadOnly(AControl, AReadOnly); });
}

void FinalizeCtlFunc() { SetControlReadOnlySwitch(nullptr); }

}  // namespace kx
