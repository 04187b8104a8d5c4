/*
 * Carries data-link events to the grid, turns column widths into setting text and back, and
 * flashes the focused control. The link's constructor binds each event to a private handler, and
 * the handlers pass the event on once a grid is set. Edits flow the other way: the grid marks the
 * link modified, and the link later asks the grid to write its pending text. The width functions
 * walk the grid's columns and take display scaling out on writing and put it back on reading. The
 * start and finish calls are counted and connect the flash to the data set's focus seam.
 */
#include "bizgrids/uKxGridLink.h"

#include <algorithm>

#include "controls/iDPIScaling.h"
#include "controls/uKCLHighlightColors.h"
#include "core/KxAppServices.h"
#include "core/iKRLProperties.h"
#include "core/iKRLStrings.h"
#include "core/uCoreFunc.h"
#include "data/uDataDataSet.h"
#include "dialogs/uCtlFunc.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/win/Threads.h"

namespace kx {

// ---- Grid link ----

TKxGridLink::TKxGridLink() {
  // The events are bound before a grid is known, so every handler checks FGrid first; an event
  // that comes before SetGrid is dropped.
  OnActiveChanged = TNotifyEvent::Of<&TKxGridLink::LinkActiveChanged>(this);
  OnDataSetChanged = TNotifyEvent::Of<&TKxGridLink::LinkDataSetChanged>(this);
  OnDataSetScrolled = [this](int ADistance) { LinkDataSetScrolled(ADistance); };
  OnFocusControl = [this](TField** AField) { LinkFocusControl(AField); };
  OnEditingChanged = TNotifyEvent::Of<&TKxGridLink::LinkEditingChanged>(this);
  OnRecordChanged = [this](TField* AField) { LinkRecordChanged(AField); };
  OnUpdateData = TNotifyEvent::Of<&TKxGridLink::LinkUpdateData>(this);
  SetVisualControl(true);
}

void TKxGridLink::Reset() {
  if (FModified)
    TDataLink::RecordChanged(nullptr);
  else if (DataSet() != nullptr)
    DataSet()->Cancel();
}

void TKxGridLink::LinkActiveChanged(void*) {
  if (FGrid != nullptr) FGrid->LinkActive(Active());
}

void TKxGridLink::LinkDataSetChanged(void*) {
  if (FGrid != nullptr) FGrid->DataChanged();
}

void TKxGridLink::LinkDataSetScrolled(int ADistance) {
  if (FGrid != nullptr) FGrid->Scroll(ADistance);
}

// The field goes on by reference: the grid sets it to null when it has taken the focus, and the
// caller sees that through AField.
void TKxGridLink::LinkFocusControl(TField** AField) {
  if (FGrid != nullptr && AField != nullptr) FGrid->FocusField(*AField);
}

void TKxGridLink::LinkEditingChanged(void*) {
  if (FGrid != nullptr) FGrid->EditingChanged();
}

void TKxGridLink::LinkRecordChanged(TField* AField) {
  if (FGrid != nullptr) FGrid->RecordChanged(AField);
}

void TKxGridLink::LinkUpdateData(void*) {
  FInUpdateData = true;
  try {
    // The modified mark goes only after the grid has written its text. When UpdateData raises, the
    // mark stays, so the next update tries again, while FInUpdateData is cleared on both ways out.
    if (FModified && FGrid != nullptr) FGrid->UpdateData();
    FModified = false;
  } catch (...) {
    FInUpdateData = false;
    throw;
  }
  FInUpdateData = false;
}

// ---- Column-width setting ----

namespace {

bool ScaleUserInterface() {
  const Ref<IKxApplicationContext> context = ApplicationContext();
  return context && CFxDPIScaling::ScaleUI(context.get());
}

void AppendWidth(String& AResult, TKxMultiGridCustomColumn* AColumn, bool AScale) {
  if (AColumn->Elastic()) return;
  // A hidden column gives the width kept from before it was hidden, so that hiding it does not
  // lose its setting.
  int width = AColumn->Visible() ? AColumn->Width() : AColumn->SaveWidth();
  if (AScale) width = CFxDPIScaling::UnscaleValue(width);
  AResult += AColumn->GetName() + u"=" + IntToStr(width) + u";";
}

}  // namespace

String GetColumnWidthsSetting(TKxMultiGrid* AGrid) {
  String result;
  const bool scale = ScaleUserInterface();
  for (int i = 0; i < AGrid->ColumnCount(); ++i) AppendWidth(result, AGrid->Columns(i), scale);
  TKxMultiGrid::IKxColumnList& hidden = AGrid->HiddenColumns();
  for (int i = 0; i < hidden.GetCount(); ++i) AppendWidth(result, hidden.GetItem(i), scale);
  return result;
}

void SetColumnWidthsSetting(TKxMultiGrid* AGrid, const String& ASetting) {
  String rest = ASetting;
  const bool scale = ScaleUserInterface();
  while (!rest.empty()) {
    String entry = KRLToken::GetToken(rest, u";");
    const String name = KRLToken::GetToken(entry, u"=");
    // Equals signs left in front of the value are skipped so that the conversion sees the number
    // alone. An entry without a value gives an empty string, which matters only when a column of
    // that name is found.
    const std::size_t valueStart = entry.find_first_not_of(u'=');
    const String value = valueStart == String::npos ? String() : entry.substr(valueStart);
    if (name.empty()) continue;
    for (int i = 0; i < AGrid->ColumnCount(); ++i) {
      TKxMultiGridCustomColumn* column = AGrid->Columns(i);
      if (!CFxString::AnsiSame(column->GetName(), name)) continue;
      int width = StrToInt(value);
      if (scale) width = CFxDPIScaling::ScaleValue(width);
      column->SetWidth(width);
      break;
    }
  }
}

int GetColumnTextWidth(TKxMultiGrid* AGrid, StringView AText) {
  return ControlTextToPixels(AGrid, AText) + std::max(ControlTextToPixels(AGrid, u"X"), 10);
}

// ---- Flash of the focused control ----

namespace {

TKxFlashPause& FlashPause() {
  static TKxFlashPause pause;
  return pause;
}

void Pause(std::uint32_t AMilliseconds) {
  if (FlashPause())
    FlashPause()(AMilliseconds);
  else
    Sleep(AMilliseconds);
}

bool EditLike(TControl* AControl) {
  return dynamic_cast<TCustomEdit*>(AControl) != nullptr || dynamic_cast<TCustomComboBox*>(AControl) != nullptr ||
         dynamic_cast<TCommonCalendar*>(AControl) != nullptr;
}

}  // namespace

void SetFlashPause(TKxFlashPause APause) { FlashPause() = std::move(APause); }

bool GetGridFlashOnFocus() { return false; }

bool FlashControl(TControl* AControl) {
  if (AControl == nullptr) return false;
  if (EditLike(AControl)) {
    if (!KRLProperty::HasProperty(AControl, u"Color")) return false;
    const std::int32_t old = KRLProperty::GetOrdProp(AControl, u"Color");
    // The rounds 0, 2 and 4 show the validation colour and 1 and 3 the highlight colour. Messages
    // are processed after each change so that it gets painted, and the old colour comes back on
    // both ways out. With 50 ms a round the caller waits about a quarter of a second.
    try {
      for (int i = 0; i < 5; ++i) {
        const TColor color = i % 2 == 0 ? CFxHighlightColors::Validation() : CFxHighlightColors::Highlight();
        KRLProperty::SetOrdProp(AControl, u"Color", static_cast<std::int32_t>(color));
        Application()->ProcessMessages();
        Pause(50);
      }
    } catch (...) {
      KRLProperty::SetOrdProp(AControl, u"Color", old);
      Application()->ProcessMessages();
      throw;
    }
    KRLProperty::SetOrdProp(AControl, u"Color", old);
    Application()->ProcessMessages();
    return true;
  }
  if (auto* container = dynamic_cast<TCustomControl*>(AControl)) {
    for (int i = 0; i < container->ControlCount(); ++i) {
      auto* child = dynamic_cast<TWinControl*>(container->Controls(i));
      if (child != nullptr && FlashControl(child)) break;
    }
  }
  return false;
}

void FlashScreenActiveControl() {
  if (TWinControl* active = Screen()->ActiveControl()) FlashControl(active);
}

namespace {
int gGridLinkInits = 0;
}  // namespace

void InitializeKxGridLink() {
  // Only the first start sets the seam; later ones just raise the count.
  if (gGridLinkInits++ != 0) return;
  SetFocusHighlightSeam({&GetGridFlashOnFocus, &FlashScreenActiveControl});
}

void FinalizeKxGridLink() {
  // A finish without a start is ignored, and the seam is emptied when the last start has been
  // matched.
  if (gGridLinkInits == 0 || --gGridLinkInits != 0) return;
  SetFocusHighlightSeam({});
}

}  // namespace kx
