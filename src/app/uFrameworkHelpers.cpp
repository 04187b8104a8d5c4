/*
 * Turns a flag into its localized word and recognises identifier fields by the last letters of
 * their name.
 */
#include "app/uFrameworkHelpers.h"

namespace kx {

namespace {

bool SameAsciiLetter(char16_t AChar, char ALetter) {
  // 'd' (100) becomes 'D' (68); ALetter itself must be given in upper case.
  const char16_t upper = (AChar >= u'a' && AChar <= u'z') ? static_cast<char16_t>(AChar - 32) : AChar;
  return upper == static_cast<char16_t>(ALetter);
}

}  // namespace

String BoolToLocalizedText(bool AValue) { return String(AValue ? SLocalizedTrue : SLocalizedFalse); }

bool IsIDFieldName(StringView AFieldName) {
  const std::size_t length = AFieldName.size();
  if (length < 3) return false;
  // An underscore here settles the answer: "order_id" passes, "ORDER_NO" fails, and "OBJID" has a
  // J in this place.
  if (AFieldName[length - 3] == u'_')
    return SameAsciiLetter(AFieldName[length - 2], 'I') && SameAsciiLetter(AFieldName[length - 1], 'D');
  if (length != 5) return false;
  const char* objid = "OBJID";
  for (std::size_t i = 0; i < 5; ++i)
    if (!SameAsciiLetter(AFieldName[i], objid[i])) return false;
  return true;
}

}  // namespace kx
