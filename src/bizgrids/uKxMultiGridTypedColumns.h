// The ready-made columns of the multi-column grid beside the general one: the Boolean column shown
// as a two-entry pick list, the lookup column that shows names for stored values through a
// name=value list, the date column with its calendar popup and the numeric time column that
// shows a number of seconds as hours, minutes and seconds.
//
// Deliberately strict: the numeric time column refuses minutes above 59 or seconds above 59.99
// as the column base refuses text ("Táto hodnota nie je povolená: %s", then the silent abort)
// rather than storing 0 over the field's value, which would lose the value without a word.
//
// Choices of this build: without an editor the calendar drops down at the position found for the
// null rectangle.
#pragma once

#include <memory>

#include "bizgrids/uKxMultiGrid.h"
#include "controls/uKCLPopupWindow.h"
#include "platform/rtl/StringList.h"

namespace kx {

inline constexpr StringView SKxBooleanNo = u"Nie";
inline constexpr StringView SKxBooleanYes = u"Áno";
inline constexpr StringView SKxWrongDate = u"Chybne zadaný dátum.";
// The date column's text for no date: the blank edit mask of the framework date.
inline constexpr StringView SKxBlankDateText = u"  .  .    ";
inline constexpr StringView SKxZeroDateText = u"00.00.0000";
inline constexpr StringView SKxNumericTimeMask = u"99\\:99\\:99\\,99;1;0";
inline constexpr StringView SKxNumericTimeShortMask = u"99\\:99\\:99;1;0";

class TKxMultiGridBooleanColumn : public TKxMultiGridCustomColumn {
 public:
  explicit TKxMultiGridBooleanColumn(TComponent* AOwner);
  String ClassName() const override { return u"TKxMultiGridBooleanColumn"; }
  String GetText() override;
  void SetText(const String& AValue) override;
};

class TKxMultiGridLookupColumn;
using TKxMultiGridLookupColumnEvent = std::function<void(TKxMultiGridLookupColumn* Sender)>;

class TKxMultiGridLookupColumn : public TKxMultiGridCustomColumn {
 public:
  explicit TKxMultiGridLookupColumn(TComponent* AOwner);
  ~TKxMultiGridLookupColumn() override;
  String ClassName() const override { return u"TKxMultiGridLookupColumn"; }

  // Created on first access; every change refreshes the pick list.
  TStrings& Values();
  // Nil frees the list; anything else is copied.
  void SetValues(const TStrings* AValue);
  bool HasValues() const { return static_cast<bool>(FValues); }
  bool TextFromField() const { return fTextFromField; }
  void SetTextFromField(bool AValue) { fTextFromField = AValue; }
  bool RefreshValuesInGetText() const { return fRefreshValuesInGetText; }
  void SetRefreshValuesInGetText(bool AValue) { fRefreshValuesInGetText = AValue; }
  TKxMultiGridLookupColumnEvent OnGetValues;

  // Only while the column serves the grid's current row.
  void UpdatePickList();
  // The name of the first line whose value is AText (case-sensitive); empty when none.
  String NameOfValue(const String& AText);

  void Loaded() override;
  // Lets OnGetValues fill Values when the editor comes to the column.
  void AfterSetInplaceEdit() override;
  bool IsValidChar(char16_t AInputChar) override;
  String GetText() override;
  void SetText(const String& AValue) override;

 private:
  void ValuesChanged(void*) { UpdatePickList(); }

  std::unique_ptr<TStringList> FValues;
  bool fTextFromField = false;
  bool fRefreshValuesInGetText = false;
};

class TKxMultiGridDateColumn : public TKxMultiGridCustomColumn {
 public:
  explicit TKxMultiGridDateColumn(TComponent* AOwner);
  ~TKxMultiGridDateColumn() override;
  String ClassName() const override { return u"TKxMultiGridDateColumn"; }

  bool ShowTime() const { return fShowTime; }
  void SetShowTime(bool AValue) { fShowTime = AValue; }
  bool PopupVisible() const { return fPopupVisible; }
  // Created on first use, owned by the grid (which may free it first); nil without a grid.
  TKCLPopupCalendar* PopupWindow();

  String GetText() override;
  // Refuses a text that is no date with "Chybne zadaný dátum." and a silent abort.
  void SetText(const String& AValue) override;
  void EditorHidden() override;
  void UserAction() override;
  // The calendar button's glyphs on the transparent button colours.
  void AfterSetInplaceEdit() override;
  void DropDown();
  void CloseUp(bool AAccept);
  // Closes the popup unless the control that cancelled the mode lies inside it.
  void CancelMode(TControl* ASender);
  // Only while the column's link edits.
  void ApplyDate(TDateTime AValue);
  void SetFieldDate(TDateTime AValue);

 protected:
  // Forgets the calendar when the grid frees it.
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  // The calendar is no longer shown: the column and the editor forget it.
  void EndPopup();

  bool fShowTime = false;
  bool fPopupVisible = false;
  TKCLPopupCalendar* fPopup = nullptr;
};

class TKxMultiGridNumericTimeColumn : public TKxMultiGridCustomColumn {
 public:
  explicit TKxMultiGridNumericTimeColumn(TComponent* AOwner) : TKxMultiGridCustomColumn(AOwner) {}
  String ClassName() const override { return u"TKxMultiGridNumericTimeColumn"; }

  String EditMask() const { return fMask; }
  void SetEditMask(const String& AValue) { fMask = AValue; }
  // EditMask, else hours, minutes, seconds and hundredths.
  String GetEditMask() override;
  String GetText() override;
  // Refuses minutes above 59 and seconds above 59.99 (message box and silent abort).
  void SetText(const String& AValue) override;

 private:
  String fMask;
};

}  // namespace kx
