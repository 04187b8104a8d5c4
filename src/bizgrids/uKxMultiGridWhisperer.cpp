// Suggestions of roll cells in the multi-column grid's in-cell editor: while the user types the
// text of a roll item, a pause restarts with each change; when it ends, the roll's suggestions
// for the text fill the editor's popup list under the cell, and a chosen suggestion's ID is
// written into the field. A forced search (Up or Down while the pause runs) takes a single
// suggestion at once. The choices this build made are in the editor's header.
#include <algorithm>
#include <cstdint>

#include "app/iProfilerACe.h"
#include "bizgrids/uKxMultiGridEditor.h"
#include "bizgrids/uKxMultiGridRollColumns.h"
#include "core/KxAppServices.h"
#include "core/uCoreFunc.h"
#include "data/uKxCustomObjectDataSet.h"
#include "dialogs/uKxRollComboEditPopup.h"
#include "persist/uKxParameters.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

// Fallback pause for GetWhispererDelay, used when the application context offers no client service
// to ask.
constexpr std::int32_t kDefaultWhispererDelayMs = 600;

// Gives null both for no popup and for a popup of another kind, so callers test the result before
// using the list.
TKxRollComboEditPopup* SuggestionList(TKCLPopupWindow* APopup) { return dynamic_cast<TKxRollComboEditPopup*>(APopup); }

}  // namespace

bool TKxInplaceEdit::IsRollCell() {
  return FGrid != nullptr && FEditStyle == TKxEditStyle::esEllipsis &&
         dynamic_cast<TKxMultiGridCustomRollColumn*>(FGrid->SelectedColumn()) != nullptr;
}

bool TKxInplaceEdit::RollListOpen() { return IsRollCell() && TKCLEdit::IsPopupVisible(); }

// A list that exists but is hidden counts as 0, so RollChildKey does not claim an arrow key for
// suggestions the user cannot see.
int TKxInplaceEdit::WhispererItemCount() {
  TKxRollComboEditPopup* list = SuggestionList(Popup());
  return list != nullptr && list->Visible() ? list->ItemCount() : 0;
}

// Returns null when the selected column is no roll column or its roll has no whisperer. Where no
// list comes of it, StartWhisperer and ProcessWhisperer return early.
TKCLPopupWindow* TKxInplaceEdit::CreatePopup() {
  auto* column = FGrid != nullptr ? dynamic_cast<TKxMultiGridCustomRollColumn*>(FGrid->SelectedColumn()) : nullptr;
  if (column == nullptr) return nullptr;
  const Ref<IKxRoll> roll = column->Roll();
  if (!roll || !roll->HasWhisperer()) return nullptr;
  auto* list = new TKxRollComboEditPopup(this);
  // The callback captures this editor, so the list must not call it after the editor is gone.
  static_cast<IKxOnSetTextToEditEventInjection*>(list)->SetOnSetTextToEditEvent(
      [this](TObject* Sender, const String& AText) { SetTextToEdit(Sender, AText); });
  return list;
}

void TKxInplaceEdit::SetTextToEdit(TObject*, const String& AText) {
  SetText(AText);
  // The length is read back from the editor, not from AText, so the caret lands at the end of what
  // the editor really holds.
  const auto end = static_cast<int>(Text().size());
  SetSel(end, end);
}

int TKxInplaceEdit::GetWhispererDelay() {
  const Ref<IKxApplicationContext> context = ApplicationContext();
  Ref<IKxKestrelClientACe> client;
  if (context && TryGetExtension(context.get(), client) && client) return client->GetDelayToShowWhisperer();
  return kDefaultWhispererDelayMs;
}

// The service is looked up until it yields a profiler, which is then cached. The result may be
// null, so each caller tests it.
Ref<IKxProfiler> TKxInplaceEdit::Profiler() {
  if (!fProfiler) {
    const Ref<IKxApplicationContext> context = ApplicationContext();
    Ref<IKxProfilerACe> service;
    if (context && TryGetExtension(context.get(), service) && service) fProfiler = service->GetCPNTProfiler();
  }
  return fProfiler;
}

IKxBusinessObject* TKxInplaceEdit::CurrentDataObject() {
  auto* data = FGrid != nullptr ? dynamic_cast<TKxCustomObjectDataSet*>(FGrid->DataLink().DataSet()) : nullptr;
  return data != nullptr ? data->GetCurrentObject().get() : nullptr;
}

void TKxInplaceEdit::StartWhisperer() {
  if (DisableWhispererWindowUpdate() || GetPopup() == nullptr || !Enabled() || !Visible() || ReadOnly()) return;
  // The list is configured only while closed; changes typed over an open list just restart the
  // pause.
  if (!TKCLEdit::IsPopupVisible()) PrepareWhisperer();
  StartChangeTimer();
}

void TKxInplaceEdit::PrepareWhisperer() {
  auto* column = dynamic_cast<TKxMultiGridCustomRollColumn*>(FGrid->SelectedColumn());
  const Ref<IKxRoll> roll = column != nullptr ? column->Roll() : Ref<IKxRoll>();
  if (!roll || !roll->HasWhisperer()) {
    // A popup left from a column with suggestions must not serve a roll that has none.
    FreePopup();
    return;
  }
  // The list asks the grid's roll column when it searches, so that it never holds a column the
  // grid may have freed since.
  if (IKxOnGetRollEventInjection* injection = SuggestionList(Popup())) {
    injection->SetOnGetRollEvent([this] {
      auto* now = FGrid != nullptr ? dynamic_cast<TKxMultiGridCustomRollColumn*>(FGrid->SelectedColumn()) : nullptr;
      return now != nullptr ? now->Roll() : Ref<IKxRoll>();
    });
  }
  TKxParameters params;
  column->FillRollParams(&params, vkFindPart);
  // The column's handler runs after the parameters are filled and before the roll reads them, so
  // its changes, including one to _TextField, reach the whisperer.
  column->DoBeforeValidate(false, &params, vkFindPart);
  roll->ConfigWhisperer(params.ParamAsString(u"_TextField", u""), &params);
}

// Each call restarts the whole pause. With a delay of 600 ms, changes at 0 and 400 ms lead to one
// search at about 1000 ms. Blank text cancels the wait and closes the list without accepting
// anything.
void TKxInplaceEdit::StartChangeTimer() {
  if (KRLString::IsBlank(Text())) {
    StopChangeTimer();
    CloseUp(false);
    return;
  }
  // A timer retired inside its own event is deleted here, once no ProcessChangeTimer call is
  // running.
  if (fRetiredTimer != nullptr && !fInChangeTimer) {
    delete fRetiredTimer;
    fRetiredTimer = nullptr;
  }
  if (fChangeTimer != nullptr) {
    fChangeTimer->SetEnabled(false);
  } else {
    fChangeTimer = new TTimer(this);
    fChangeTimer->SetEnabled(false);
    fChangeTimer->SetOnTimer(TNotifyEvent::Of<&TKxInplaceEdit::ProcessChangeTimer>(this));
  }
  // The lower limit of 1 matters twice: an interval of 0 would keep the timer from firing, and a
  // negative delay would turn into a huge unsigned one.
  fChangeTimer->SetInterval(static_cast<std::uint32_t>(std::max<std::int32_t>(1, GetWhispererDelay())));
  fChangeTimer->SetEnabled(true);
}

// Drops the waiting search and also stops the list's own update, even when no timer exists.
void TKxInplaceEdit::StopChangeTimer() {
  if (fChangeTimer != nullptr) {
    TTimer* timer = fChangeTimer;
    fChangeTimer = nullptr;
    timer->SetEnabled(false);
    // While ProcessChangeTimer runs, the timer may be the one whose event is still on the call
    // stack. It is set aside in fRetiredTimer, as deleting it would pull the object from under its
    // own event.
    if (fInChangeTimer) {
      delete fRetiredTimer;
      fRetiredTimer = timer;
    } else {
      delete timer;
    }
  }
  if (TKxRollComboEditPopup* list = SuggestionList(Popup())) list->StopUpdateWhisperer();
}

// Serves both the timer, which passes itself as Sender, and the forced search of RollChildKey,
// which passes null. Null is what allows a single suggestion to be accepted without showing the
// list.
void TKxInplaceEdit::ProcessChangeTimer(void* Sender) {
  const String className = ClassName();
  if (const Ref<IKxProfiler> profiler = Profiler()) profiler->EnterProc(className, u"ProcessChangeTimer", nullptr);
  // The former value is put back on both ways out, so a nested call does not clear the flag while
  // the outer one still runs.
  const bool wasInTimer = fInChangeTimer;
  fInChangeTimer = true;
  try {
    // Stopping first makes the repeating timer fire once per pause. It must follow the setting of
    // fInChangeTimer, which decides between retiring and deleting.
    StopChangeTimer();
    ProcessWhisperer(Sender == nullptr);
  } catch (...) {
    fInChangeTimer = wasInTimer;
    if (const Ref<IKxProfiler> profiler = Profiler()) profiler->ExitProc(className, u"ProcessChangeTimer", nullptr);
    throw;
  }
  fInChangeTimer = wasInTimer;
  if (const Ref<IKxProfiler> profiler = Profiler()) profiler->ExitProc(className, u"ProcessChangeTimer", nullptr);
}

void TKxInplaceEdit::ProcessWhisperer(bool ASingleAccept) {
  TKxRollComboEditPopup* list = SuggestionList(GetPopup());
  if (list == nullptr) return;
  if (list->UpdateWhisperer(Text(), CurrentDataObject())) {
    // A forced search with 1 item accepts it; with 2 items, or when the timer ran out, the list
    // drops down for the user to choose.
    if (ASingleAccept && list->ItemCount() == 1)
      CloseUp(true);
    else
      DropDown(false);
    return;
  }
  StopChangeTimer();
  CloseUp(false);
}

void TKxInplaceEdit::ResetWhisperer() {
  if (TKxRollComboEditPopup* list = SuggestionList(Popup())) list->UpdateWhisperer(String(), nullptr);
}

void TKxInplaceEdit::BeforeSelectAll() {
  TKxRollComboEditPopup* list = SuggestionList(Popup());
  if (list == nullptr) return;
  // Stays null when the list's value is no whisperer item, and ApplyWhispererItem ignores null.
  Ref<IKxWhispererItem> item;
  (void)Supports<IKxWhispererItem>(list->GetValue(), item);
  ApplyWhispererItem(item);
}

// Does nothing without an item, a non-empty ID, a grid or a bound field. The dataset must enter
// edit mode before the field takes the ID.
void TKxInplaceEdit::ApplyWhispererItem(const Ref<IKxWhispererItem>& AItem) {
  if (!AItem || IsEmptyOID(AItem->GetID()) || FGrid == nullptr) return;
  TKxMultiGridCustomColumn* column = FGrid->SelectedColumn();
  TField* field = column != nullptr ? column->Field() : nullptr;
  if (field == nullptr) return;
  field->DataSet()->Edit();
  field->SetAsString(AItem->GetID());
  FGrid->SetSuspendedEditMode(false);
  // The grid is asked for its text again now that the field holds the new ID. Blank text ends the
  // edit without UpdateData and clears the modified flag, which CloseRollList tests.
  const String text = FGrid->GetEditText();
  if (KRLString::IsBlank(text)) {
    FGrid->FEditTextModified = false;
    return;
  }
  FGrid->FEditText = text;
  FGrid->UpdateData();
  Invalidate();
}

void TKxInplaceEdit::CloseRollList(bool AAccept) {
  // Read before StopChangeTimer, which clears fChangeTimer. A pending search means that the open
  // list may still show suggestions for older text, so its selection is not accepted.
  const bool pending = fChangeTimer != nullptr && fChangeTimer->Enabled();
  if (TKCLEdit::IsPopupVisible() && !pending) {
    TKCLEdit::CloseUp(AAccept);
    return;
  }
  if (TKCLEdit::IsPopupVisible()) Popup()->Hide();
  // The list is done with: a search still waiting would open it again after the choice.
  if (pending) StopChangeTimer();
  // From here on the typed text is resolved without the list, and only if it was changed, the
  // close accepts, and the cell may be modified.
  if (!FGrid->FEditTextModified || !AAccept || !EditCanModify()) return;
  auto* column = dynamic_cast<TKxMultiGridCustomRollColumn*>(FGrid->SelectedColumn());
  const Ref<IKxRoll> roll = column != nullptr ? column->Roll() : Ref<IKxRoll>();
  if (!roll) return;
  const Ref<IKxWhispererItems> items = roll->GetWhispererItems(Text(), true, CurrentDataObject());
  // The first suggestion is taken even if more follow; an empty result leaves the field as it is.
  if (items && items->First() && !items->Eof()) ApplyWhispererItem(items->GetItem());
}

// Arrow keys on a roll with full suggestions return true only if more than one item is showing: 3
// items give true, 1 gives false. Enter closes and accepts, and returns true only if the list was
// open.
bool TKxInplaceEdit::RollChildKey(std::uint16_t AKey) {
  if (AKey != VK_RETURN && AKey != VK_UP && AKey != VK_DOWN) return false;
  auto* column = FGrid != nullptr ? dynamic_cast<TKxMultiGridCustomRollColumn*>(FGrid->SelectedColumn()) : nullptr;
  if (column == nullptr) return false;
  // Taken before CloseUp, which would change the answer needed for the return value.
  const bool open = IsPopupVisible();
  const Ref<IKxRoll> roll = column->Roll();
  const bool full = roll && roll->HasWhisperer() && !roll->HasOnlyAutoCompleteDataSource();
  const bool pending = fChangeTimer != nullptr && fChangeTimer->Enabled();
  if (full && (AKey == VK_UP || AKey == VK_DOWN)) {
    // The waiting search runs now, so the count below belongs to the current text.
    if (pending) ProcessChangeTimer(nullptr);
    return WhispererItemCount() > 1;
  }
  if (pending || open) CloseUp(true);
  return open && AKey == VK_RETURN;
}

}  // namespace kx
