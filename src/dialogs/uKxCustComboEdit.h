// The combo edit of the business layer: typed-ahead completion of comma-separated entries, the
// difference between a change the user made and one made by code, the remembered previous text,
// the data set's per-field character check and the context lookup. The roll combo edit plugs its
// roll in through the virtual operations, which here do nothing or answer False.
//
// Choices of this build: a caret before the first character has no character before it and so
// gives no token. The completed text is written with the completion switched off and restored
// also when writing it raises.
#pragma once

#include <cstdint>

#include "controls/iCmplKestrel.h"
#include "dialogs/uKCLComboEdit.h"

namespace kx {

class TKxCustComboEdit : public TKCLCustComboEdit {
  KX_PUBLISHED(TKxCustComboEdit)
 public:
  explicit TKxCustComboEdit(TComponent* AOwner);

  virtual void UserChanged() {}
  virtual bool FindFirst(const String& AText);
  virtual Ref<IKxContext> GetContext();
  virtual void SetTextKeepingPrevious(const String& AText);
  virtual bool LookUpID(const String& AID, bool AForce);
  virtual void ClearValue() {}
  // The comma-separated token at the 1-based character position ASelStart (the character just
  // before the caret): its typed part, where the token starts (1-based) and its whole length.
  virtual String GetCompletionToken(const String& AText, int ASelStart, int& AStart, int& ALength, bool& ASkipFind);
  virtual void AutoComplete();
  virtual bool CompletesInWindow() { return false; }
  virtual void UpdateWhispererWindow() {}
  virtual bool AcceptID(const String& AID, bool AForce);

  bool IsValidChar(char16_t AKey) override;
  void BeforeExitUpdate() override;
  // The previous text goes back into the edit, and the current one becomes the previous.
  void UpdatePreviousText() {
    const String previous = fPreviousText;  // the call overwrites the field it would read
    SetTextKeepingPrevious(previous);
  }
  // Whether an owner of the edit or of one of its parents takes asynchronous roll answers.
  bool OwnerAcceptsAsyncAnswer() const;

  bool Complete() const { return fComplete; }
  void SetComplete(bool AValue) { fComplete = AValue; }
  std::uint16_t MinLengthComplete() const { return fMinLength; }
  void SetMinLengthComplete(std::uint16_t AValue) { fMinLength = AValue; }
  bool AutoLookUp() const { return fAutoLookUp; }
  void SetAutoLookUp(bool AValue) { fAutoLookUp = AValue; }
  String PreviousText() const { return fPreviousText; }
  bool ChangedByUser() const { return fChangedByUser; }
  TKxOnGetContextEvent OnGetContext;

 protected:
  void Change() override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void KeyUp(std::uint16_t& AKey, TShiftState AShift) override;
  void Dispatch(TMessage& AMessage) override;

  bool fComplete = true;
  std::uint16_t fKey = 0;
  std::uint16_t fMinLength = 0;
  String fTextFirst;
  String fIDFirst;
  bool fDoNotFindFirstValid = false;
  String fPreviousText;
  bool fChangedByUser = false;
  String fTextBeforeKeyDown;
  bool fWasKeyDown = false;
  bool fAutoLookUp = false;
  std::int32_t fLastTextLength = 0;
};

}  // namespace kx
