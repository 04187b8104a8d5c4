/*
 * Parses an edit mask into fPlaces, one entry for each character shown, and edits the text against
 * it. SetEditMask builds the places and a blank text of the same length; the setters and the key
 * handlers here then overwrite characters in place instead of inserting or removing. MaskedText
 * and ValidateEdit read fText and fPlaces by the same index, so the two must keep equal lengths.
 * With no places the edit is unmasked and text and keys go to TCustomEdit.
 */
#include "platform/ui/Mask.h"

#include <cwctype>

#include "platform/ui/SystemServices.h"

namespace kx {

const TClassInfo& TCustomMaskEdit::StaticClassInfo() {
  static const TClassInfo info(u"TCustomMaskEdit", &TCustomEdit::StaticClassInfo());
  return info;
}

const TClassInfo& TMaskEdit::StaticClassInfo() {
  static const TClassInfo info(u"TMaskEdit", &TCustomMaskEdit::StaticClassInfo());
  return info;
}

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

// A new mask discards the text, and an empty one leaves it empty. For ">LL-00;0;*" the tail gives
// fSaveLiterals false and blank '*', the places are two upper-case L, the literal '-' and two 0,
// and the text becomes "**-**".
void TCustomMaskEdit::SetEditMask(const String& AValue) {
  // The same mask again leaves the text as it is.
  if (AValue == fEditMask) return;
  fEditMask = AValue;
  fPlaces.clear();
  fSaveLiterals = true;
  fBlank = u'_';
  // The mask ends at the last ';' but one: "mask;1;_". A mask alone keeps the defaults.
  String mask = AValue;
  const auto last = mask.rfind(u';');
  // last must be above 0, or last - 1 would wrap round and the search would find the same ';'
  // again. With a single ';' nothing is cut off and it becomes a literal of the mask.
  if (last != String::npos && last > 0) {
    const auto previous = mask.rfind(u';', last - 1);
    if (previous != String::npos) {
      const String save = mask.substr(previous + 1, last - previous - 1);
      const String blank = mask.substr(last + 1);
      fSaveLiterals = save != u"0";
      if (!blank.empty()) fBlank = blank[0];
      mask.resize(previous);
    }
  }
  TCase current = TCase::Keep;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const char16_t ch = mask[i];
    // "<>" has to be tested before '<' alone, otherwise its '>' would switch to upper case.
    if (ch == u'<' && i + 1 < mask.size() && mask[i + 1] == u'>') {
      current = TCase::Keep;
      ++i;
      continue;
    }
    if (ch == u'>') {
      current = TCase::Upper;
      continue;
    }
    if (ch == u'<') {
      current = TCase::Lower;
      continue;
    }
    if (ch == u'!') continue;
    TPlace place;
    place.Case = current;
    // A backslash at the very end has nothing to escape and becomes a literal itself.
    if (ch == u'\\' && i + 1 < mask.size()) {
      place.Literal = mask[++i];
    } else if (String(u"LlAa09#Cc").find(ch) != String::npos) {
      place.Kind = ch;
    } else {
      place.Literal = ch;
    }
    fPlaces.push_back(place);
  }
  fText = BlankText();
  SetSel(0, 0);
  Perform(CM_TEXTCHANGED);
}

String TCustomMaskEdit::BlankText() const {
  String text;
  for (const TPlace& place : fPlaces) text += place.Kind == 0 ? place.Literal : fBlank;
  return text;
}

// Both cases of a mask letter accept the same characters; they differ only in TPlace::Required. A
// literal has Kind 0 and accepts nothing.
bool TCustomMaskEdit::Accepts(const TPlace& APlace, char16_t AChar) const {
  switch (APlace.Kind) {
    case u'L':
    case u'l': return std::iswalpha(AChar) != 0;
    case u'A':
    case u'a': return std::iswalnum(AChar) != 0;
    case u'0':
    case u'9': return AChar >= u'0' && AChar <= u'9';
    case u'#': return (AChar >= u'0' && AChar <= u'9') || AChar == u'+' || AChar == u'-';
    case u'C':
    case u'c': return true;
    default: return false;
  }
}

int TCustomMaskEdit::NextInput(int AFrom) const {
  for (int i = AFrom; i < static_cast<int>(fPlaces.size()); ++i)
    if (fPlaces[static_cast<std::size_t>(i)].Kind != 0) return i;
  return -1;
}

// Matches by position: under "00-00" the value "1x-34" gives "1_-34". A short value leaves the
// remaining places blank and surplus characters are dropped.
void TCustomMaskEdit::SetEditText(const String& AValue) {
  if (!IsMasked()) {
    SetText(AValue);
    return;
  }
  // Each place takes the character at its position when it fits; literals stay as the mask has them.
  String text = BlankText();
  for (std::size_t i = 0; i < fPlaces.size() && i < AValue.size(); ++i) {
    const TPlace& place = fPlaces[i];
    // A space counts as empty even for C and c, because MaskedText writes empty places as spaces
    // and its result must read back the same.
    if (place.Kind != 0 && AValue[i] != fBlank && AValue[i] != u' ' && Accepts(place, AValue[i]))
      text[i] = place.Case == TCase::Upper   ? static_cast<char16_t>(std::towupper(AValue[i]))
                : place.Case == TCase::Lower ? static_cast<char16_t>(std::towlower(AValue[i]))
                                             : AValue[i];
  }
  fText = text;
  SetSel(0, 0);
  Perform(CM_TEXTCHANGED);
}

String TCustomMaskEdit::MaskedText() const {
  if (!IsMasked()) return fText;
  String result;
  for (std::size_t i = 0; i < fPlaces.size(); ++i) {
    if (fPlaces[i].Kind == 0) {
      if (fSaveLiterals) result += fPlaces[i].Literal;
    } else {
      result += fText[i] == fBlank ? u' ' : fText[i];
    }
  }
  return result;
}

// Under "00-00;0;_" the value "1234" is spread to "12-34" before SetEditText checks it. A
// character that does not fit still uses up its place, so those after it do not shift.
void TCustomMaskEdit::SetMaskedText(const String& AValue) {
  if (!IsMasked() || fSaveLiterals) {
    SetEditText(AValue);
    return;
  }
  // Without literals the value fills the input places in order.
  String edit = BlankText();
  std::size_t next = 0;
  for (std::size_t i = 0; i < fPlaces.size() && next < AValue.size(); ++i)
    if (fPlaces[i].Kind != 0) edit[i] = AValue[next++];
  SetEditText(edit);
}

// Stops at the first empty required place and moves the caret before throwing. Without a mask
// there are no places and nothing is raised.
void TCustomMaskEdit::ValidateEdit() {
  for (std::size_t i = 0; i < fPlaces.size(); ++i)
    if (fPlaces[i].Required() && fText[i] == fBlank) {
      SetSel(static_cast<int>(i), static_cast<int>(i));
      throw EDBEditError(SMaskEditErr);
    }
}

void TCustomMaskEdit::DoEnter() {
  fOldValue = fText;
  TCustomEdit::DoEnter();
}

void TCustomMaskEdit::Reset() {
  if (!Modified()) return;
  SetEditText(fOldValue);
  SetModified(false);
}

// Looks only to the right; past the last input place the caret stays where it is.
void TCustomMaskEdit::CheckCursor() {
  if (!IsMasked() || fSelLength != 0) return;
  const int place = NextInput(fSelStart);
  if (place >= 0) SetSel(place, place);
}

void TCustomMaskEdit::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  if (IsMasked() && AKey == VK_DELETE && !ReadOnly()) {
    if (!EditCanModify()) {
      AKey = 0;
      return;
    }
    // Delete empties the places of the selection (or the one at the caret); nothing moves.
    const int from = fSelStart;
    const int to = fSelLength > 0 ? fSelStart + fSelLength : fSelStart + 1;
    for (int i = from; i < to && i < static_cast<int>(fPlaces.size()); ++i)
      if (fPlaces[static_cast<std::size_t>(i)].Kind != 0) fText[static_cast<std::size_t>(i)] = fBlank;
    SetSel(from, from);
    SetModified(true);
    Perform(CM_TEXTCHANGED);
    // A zeroed key counts as handled, so the inherited edit does not get to remove characters.
    AKey = 0;
    return;
  }
  TCustomEdit::KeyDown(AKey, AShift);
}

void TCustomMaskEdit::KeyPress(char16_t& AKey) {
  if (!IsMasked() || AKey == 0 || (AKey < u' ' && AKey != VK_BACK)) {
    TCustomEdit::KeyPress(AKey);
    return;
  }
  if (ReadOnly()) {
    MessageBeep(0);
    AKey = 0;
    return;
  }
  if (!EditCanModify()) {
    AKey = 0;
    return;
  }
  if (AKey == VK_BACK) {
    // Starts at the first selected place, or left of the caret when nothing is selected, and steps
    // back over literals: with the caret at 3 in "12-34" it skips '-' and leaves "1_-34" with the
    // caret at 1.
    int i = (fSelLength > 0 ? fSelStart + 1 : fSelStart) - 1;
    while (i >= 0 && fPlaces[static_cast<std::size_t>(i)].Kind == 0) --i;
    if (i >= 0) {
      fText[static_cast<std::size_t>(i)] = fBlank;
      SetSel(i, i);
      SetModified(true);
      Perform(CM_TEXTCHANGED);
    }
    AKey = 0;
    return;
  }
  const int place = NextInput(fSelStart);
  if (place < 0 || !Accepts(fPlaces[static_cast<std::size_t>(place)], AKey)) {
    MessageBeep(0);
    AKey = 0;
    return;
  }
  const TCase letterCase = fPlaces[static_cast<std::size_t>(place)].Case;
  fText[static_cast<std::size_t>(place)] = letterCase == TCase::Upper   ? static_cast<char16_t>(std::towupper(AKey))
                                           : letterCase == TCase::Lower ? static_cast<char16_t>(std::towlower(AKey))
                                                                        : AKey;
  // The caret jumps over literals: after place 1 of "00-00" it goes to 3, and after the last input
  // place to the end of the text.
  const int next = NextInput(place + 1);
  const int caret = next < 0 ? static_cast<int>(fPlaces.size()) : next;
  SetSel(caret, caret);
  SetModified(true);
  Perform(CM_TEXTCHANGED);
  AKey = 0;
}

}  // namespace kx
