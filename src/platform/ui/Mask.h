// The masked edit: an edit whose text follows an edit mask ("mask;save literals;blank"). Each
// mask character is a place for input (L letter, l optional letter, A letter or digit, a optional,
// 0 digit, 9 optional digit, # optional digit or sign, C any character, c optional) or a literal
// (\ makes the next character literal; > and < turn what follows to upper or lower case, <> back).
// Typing fills the places in order and skips the literals; ValidateEdit raises EDBEditError when a
// required place is empty and puts the caret there. A change by a key first asks EditCanModify;
// Reset puts back the text the edit had when it was entered, when it was modified since.
#pragma once

#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

inline constexpr StringView SMaskEditErr = u"Invalid input value.  Use escape key to abandon changes";
KX_EXCEPTION_CLASS(EDBEditError, Exception);

class TCustomMaskEdit : public TCustomEdit {
  KX_PUBLISHED(TCustomMaskEdit)
 public:
  explicit TCustomMaskEdit(TComponent* AOwner);

  String EditMask() const { return fEditMask; }
  void SetEditMask(const String& AValue);
  // The text as shown: literals in their places, the blank character in every empty place.
  String EditText() const { return fText; }
  void SetEditText(const String& AValue);
  // The text as stored: the literals only when the mask saves them, empty places as spaces.
  String MaskedText() const;
  void SetMaskedText(const String& AValue);
  bool IsMasked() const { return !fPlaces.empty(); }
  virtual void ValidateEdit();
  // Asked before a key changes the text; a refusal drops the key.
  virtual bool EditCanModify() { return true; }
  virtual void Reset();
  // The caret of a masked edit goes to the nearest place for input.
  void CheckCursor();

 protected:
  void DoEnter() override;
  void KeyPress(char16_t& AKey) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;

 private:
  enum class TCase : std::uint8_t { Keep, Upper, Lower };
  struct TPlace {
    char16_t Kind = 0;  // the mask character; 0 for a literal
    char16_t Literal = 0;
    TCase Case = TCase::Keep;
    bool Required() const { return Kind == u'L' || Kind == u'A' || Kind == u'0' || Kind == u'C'; }
  };
  bool Accepts(const TPlace& APlace, char16_t AChar) const;
  int NextInput(int AFrom) const;
  String BlankText() const;

  String fEditMask;
  std::vector<TPlace> fPlaces;
  bool fSaveLiterals = true;
  char16_t fBlank = u'_';
  String fOldValue;
};

class TMaskEdit : public TCustomMaskEdit {
  KX_PUBLISHED(TMaskEdit)
 public:
  explicit TMaskEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {}
};

}  // namespace kx
