/*
 * Paints list rows in the style manager's colours and tracks the row under the mouse. CreateParams
 * makes a standard list owner-drawn while a custom style is active, which sends its rows through
 * DrawItem; that prepares default colours, lets SetRowColors replace them and paints the row.
 * MouseMove and the mouse-leave message keep fHighLightIndex, which SetRowColors reads, and
 * invalidate the list when it changes.
 */
#include "controls/uKCLListBox.h"

#include <memory>

#include "app/iTollanStyleManagerACe.h"
#include "core/KxAppServices.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

namespace {

// Counts the open InitializeKCLListBox calls, so nested users share one registration of the hook.
int gKCLListBoxInitCount = 0;

bool CustomStyleActive() { return StyleServices().Enabled() && !StyleServices().IsSystemStyle(); }

// The result is empty when there is no application context or it lacks the interface, so callers
// test it before use and have platform colours to fall back on.
Ref<IKxTollanStyleManagerACe> StyleManager() {
  Ref<IKxTollanStyleManagerACe> manager;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (context) Supports<IKxTollanStyleManagerACe>(context.get(), manager);
  return manager;
}

}  // namespace

const TClassInfo& TKCLCustListBox::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustListBox", &TListBox::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLListBox::StaticClassInfo() {
  static const TClassInfo info(u"TKCLListBox", &TKCLCustListBox::StaticClassInfo());
  return info;
}

TKCLCustListBox::TKCLCustListBox(TComponent* AOwner) : TListBox(AOwner) {}

void TKCLCustListBox::CreateParams(TCreateParams& AParams) {
  TListBox::CreateParams(AParams);
  // Worked out afresh for each window, so a change of style takes effect when the window is
  // created again.
  fOwnerDrawn = false;
  if (CustomStyleActive() && Style() == lbStandard) {
    AParams.Style |= LBS_OWNERDRAWFIXED;
    fOwnerDrawn = true;
  }
}

// The highlighted row comes first, then a selected one, then the normal colours. Without a custom
// style an ordinary row returns with the canvas untouched, so the caller must have set its colours
// beforehand.
void TKCLCustListBox::SetRowColors(TCanvas& ACanvas, int AIndex, TOwnerDrawState AState, bool AForceFocused) {
  const Ref<IKxTollanStyleManagerACe> manager = StyleManager();
  const bool highlighted = fHighLightRow && AIndex >= 0 && AIndex == fHighLightIndex;
  if (!CustomStyleActive()) {
    if (!highlighted) return;
    ACanvas.Brush().SetColor(manager ? manager->GetTOLLANColor(u"acl_InactiveSelectedRecordHavingFocusBack")
                                     : clHighlight);
    ACanvas.Font().SetColor(manager ? manager->GetTOLLANColor(u"acl_InactiveSelectedRecordHavingFocusFont")
                                    : clHighlightText);
    return;
  }
  TCustomStyleServices& style = StyleServices();
  if (highlighted) {
    ACanvas.Brush().SetColor(manager ? manager->GetTOLLANColor(u"acl_InactiveSelectedRecordHavingFocusBack")
                                     : style.GetSystemColor(clHighlight));
    ACanvas.Font().SetColor(manager ? manager->GetTOLLANColor(u"acl_InactiveSelectedRecordHavingFocusFont")
                                    : style.GetStyleFontColor(sfListItemTextHot));
  } else if (AIndex >= 0 && AState.Contains(odSelected) && manager) {
    // AForceFocused lets a caller get the focused colours for a list that does not hold the focus
    // itself.
    if (Focused() || AForceFocused) {
      ACanvas.Brush().SetColor(manager->GetTOLLANColor(u"acl_ActiveRecordHavingFocusBack"));
      ACanvas.Font().SetColor(manager->GetTOLLANColor(u"acl_ActiveRecordHavingFocusFont"));
    } else {
      ACanvas.Brush().SetColor(manager->GetTOLLANColor(u"acl_ActiveSelectedRecordWithoutFocusBack"));
      ACanvas.Font().SetColor(manager->GetTOLLANColor(u"acl_InactiveSelectedRecordHavingFocusFont"));
    }
  } else {
    ACanvas.Brush().SetColor(style.GetStyleColor(scListBox));
    ACanvas.Font().SetColor(style.GetStyleFontColor(sfListItemTextNormal));
  }
}

void TKCLCustListBox::DrawItem(HDC ADC, int AIndex, const TRect& ARect, TOwnerDrawState AState) {
  // An owner-drawn list with a handler draws through it; a standard list that CreateParams
  // switched over is painted below.
  if (Style() != lbStandard && OnDrawItem) {
    TListBox::DrawItem(ADC, AIndex, ARect, AState);
    return;
  }
  TCanvas canvas;
  // The empty deleter leaves the device context alive, since it belongs to the caller and not to
  // this canvas.
  canvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
  canvas.Font().Assign(&Font());
  const bool selected = AState.Contains(odSelected);
  canvas.Brush().SetColor(selected ? clHighlight : Color());
  if (selected) canvas.Font().SetColor(clHighlightText);
  SetRowColors(canvas, AIndex, AState, false);
  canvas.Brush().SetStyle(bsSolid);
  canvas.FillRect(ARect);
  // The row is already filled, so the text is drawn without a background of its own.
  canvas.Brush().SetStyle(bsClear);
  canvas.TextOut(ARect.Left + 2, ARect.Top, Items()[static_cast<std::size_t>(AIndex)]);
  if (AState.Contains(odFocused)) canvas.DrawFocusRect(ARect);
}

void TKCLCustListBox::MouseMove(TShiftState AShift, int X, int Y) {
  TListBox::MouseMove(AShift, X, Y);
  if (!fHighLightRow) return;
  const int row = ItemAtPos(Point(X, Y));
  // Repaints only on reaching another row; otherwise every mouse movement would invalidate the
  // whole list.
  if (row == fHighLightIndex) return;
  fHighLightIndex = row;
  Invalidate();
}

void TKCLCustListBox::Dispatch(TMessage& AMessage) {
  TListBox::Dispatch(AMessage);
  if (AMessage.Msg == CM_MOUSELEAVE && fHighLightRow && fHighLightIndex != -1) {
    fHighLightIndex = -1;
    Invalidate();
  }
}

void InitializeKCLListBox() {
  // Only the step from 0 to 1 registers. After two calls here, one FinalizeKCLListBox leaves the
  // hook in place and the second removes it.
  if (gKCLListBoxInitCount++ == 0) TStyleEngine::RegisterStyleHook(u"TKCLListBox", TListBoxStyleHook::Class());
}

void FinalizeKCLListBox() {
  // The test for zero keeps a surplus call from taking the count below zero.
  if (gKCLListBoxInitCount == 0 || --gKCLListBoxInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKCLListBox", TListBoxStyleHook::Class());
}

}  // namespace kx
