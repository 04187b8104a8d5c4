/*
 * Adds typed-ahead completion and tracking of user changes to the combo edit. A key press notes
 * the key, the resulting Change decides whether to complete, and AutoComplete takes the token at
 * the caret, asks FindFirst for an entry and writes it with the untyped rest selected. CM_ENTER
 * stores the text found on entering; KeyUp and BeforeExitUpdate compare against it to tell typing
 * from a change made by code. The lookup operations find nothing here and are meant to be
 * overridden.
 */
#include "dialogs/uKxCustComboEdit.h"

#include "controls/uHelperTControl.h"
#include "dialogs/uKxEdit.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"

namespace kx {

const TClassInfo& TKxCustComboEdit::StaticClassInfo() {
  static const TClassInfo info(u"TKxCustComboEdit", &TKCLCustComboEdit::StaticClassInfo());
  return info;
}

TKxCustComboEdit::TKxCustComboEdit(TComponent* AOwner) : TKCLCustComboEdit(AOwner) {}

bool TKxCustComboEdit::FindFirst(const String&) {
  fTextFirst.clear();
  return false;
}

Ref<IKxContext> TKxCustComboEdit::GetContext() {
  return CFxCmplKestrel::FindContext(OnGetContext, {DataSource()});
}

// Writing the text already shown is ignored, so the previous text is not overwritten by an equal
// one. It is stored before SetText, so change handlers already see it.
void TKxCustComboEdit::SetTextKeepingPrevious(const String& AText) {
  if (Text() == AText) return;
  fPreviousText = Text();
  SetText(AText);
}

bool TKxCustComboEdit::LookUpID(const String&, bool) { return false; }

bool TKxCustComboEdit::AcceptID(const String&, bool) { return false; }

// In "ab,cde" with ASelStart 5, the first token has length 2, so the position becomes 5 - 3 = 2
// and the start 4. The second token covers it: the result is "cd", with start 4 and length 3.
String TKxCustComboEdit::GetCompletionToken(const String& AText, int ASelStart, int& AStart, int& ALength,
                                           bool& ASkipFind) {
  ASkipFind = false;
  AStart = 1;
  int pos = ASelStart;
  if (pos < 1 || pos > static_cast<int>(AText.size())) return String();
  if (AText[static_cast<std::size_t>(pos - 1)] == u',') return String();
  std::size_t from = 0;
  while (from < AText.size()) {
    const std::size_t comma = AText.find(u',', from);
    const std::size_t end = comma == String::npos ? AText.size() : comma;
    const int tokenLength = static_cast<int>(end - from);
    if (tokenLength >= pos) {
      ALength = tokenLength;
      return AText.substr(from, static_cast<std::size_t>(pos));
    }
    pos -= tokenLength + 1;
    AStart += tokenLength + 1;
    if (comma == String::npos) break;
    from = comma + 1;
  }
  return String();
}

void TKxCustComboEdit::AutoComplete() {
  if (CompletesInWindow()) {
    UpdateWhispererWindow();
    return;
  }
  const String text = Text();
  const int selStart = SelStart();
  int start = 1;
  int length = 0;
  bool skipFind = false;
  const String token = GetCompletionToken(text, selStart, start, length, skipFind);
  if (token.empty()) return;
  const bool complete = fComplete;
  // Writing the completed text runs Change again; with fComplete off, that run does not complete a
  // second time.
  fComplete = false;
  try {
    if (!skipFind && !FindFirst(token)) {
      fComplete = complete;
      return;
    }
    if (fAutoLookUp) (void)AcceptID(fIDFirst, false);
    const bool disable = DisableWhispererWindowUpdate();
    SetDisableWhispererWindowUpdate(true);
    try {
      const std::size_t keep = text.size() >= static_cast<std::size_t>(length) ? text.size() - length : 0;
      SetTextKeepingPrevious(text.substr(0, keep) + fTextFirst);
    } catch (...) {
      SetDisableWhispererWindowUpdate(disable);
      throw;
    }
    SetDisableWhispererWindowUpdate(disable);
  } catch (...) {
    fComplete = complete;
    throw;
  }
  fComplete = complete;
  // For "ab,cd" completed to "ab,cdef" with the caret at 5, the start is 4 and the selection spans
  // 7 back to 5. It covers "ef", so the next typed character replaces the suggestion.
  Perform(EM_SETSEL, static_cast<WPARAM>(start + static_cast<int>(fTextFirst.size()) - 1),
          static_cast<LPARAM>(selStart));
}

void TKxCustComboEdit::Change() {
  TKCLCustComboEdit::Change();
  if (ComponentState().Contains(csDesigning)) return;
  const int length = static_cast<int>(Text().size());
  if (!fDoNotFindFirstValid && fComplete) {
    // Completion after a deletion would put back what was just removed, so it needs another key
    // and a text that grew. An edit completing in its window also reacts to deletions.
    const bool wanted = ((fKey != VK_BACK && fKey != VK_DELETE) || CompletesInWindow()) && length >= fMinLength;
    if (wanted && (length > fLastTextLength || CompletesInWindow())) AutoComplete();
  }
  // Read again, because AutoComplete may have lengthened the text.
  fLastTextLength = static_cast<int>(Text().size());
}

bool TKxCustComboEdit::IsValidChar(char16_t AKey) {
  return TKCLCustComboEdit::IsValidChar(AKey) && FieldAcceptsChar(*this, AKey);
}

void TKxCustComboEdit::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  fWasKeyDown = true;
  if (AKey == VK_RETURN && !IsPopupVisible()) UserChanged();
  // The base class may change AKey, so the original key is kept for Change.
  const std::uint16_t key = AKey;
  TKCLCustComboEdit::KeyDown(AKey, AShift);
  fKey = key;
}

void TKxCustComboEdit::KeyPress(char16_t& AKey) {
  if (AKey == u'\t') {
    AKey = 0;
    return;
  }
  TKCLCustComboEdit::KeyPress(AKey);
}

void TKxCustComboEdit::KeyUp(std::uint16_t& AKey, TShiftState AShift) {
  if (!fChangedByUser && Focused() && fWasKeyDown && Text() != fTextBeforeKeyDown && AKey != VK_RETURN &&
      !AShift.Contains(ssCtrl) && !AShift.Contains(ssAlt))
    fChangedByUser = true;
  fWasKeyDown = false;
  TKCLCustComboEdit::KeyUp(AKey, AShift);
}

void TKxCustComboEdit::BeforeExitUpdate() {
  TKCLCustComboEdit::BeforeExitUpdate();
  // Leaving by key can send the key-up to the next control, so a key still held down with a
  // changed text also counts as a user change.
  if (fChangedByUser || (fWasKeyDown && Text() != fTextBeforeKeyDown)) {
    UserChanged();
    fChangedByUser = false;
  }
}

void TKxCustComboEdit::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == CM_ENTER) fTextBeforeKeyDown = Text();
  TKCLCustComboEdit::Dispatch(AMessage);
}

// Asks the owners of the edit and of each parent in turn, since the accepting form may be several
// levels up.
bool TKxCustComboEdit::OwnerAcceptsAsyncAnswer() const {
  for (const TControl* control = this; control != nullptr; control = control->Parent()) {
    TComponent* owner = control->Owner();
    if (owner != nullptr && Supports<IKxSiteFormOwner>(owner)) return true;
  }
  return false;
}

}  // namespace kx
