/*
 * Holds the caption tables that pair each date filter preset with its code, and rewrites a user's
 * wildcard text as a LIKE pattern through a series of replacements whose order decides the result.
 */
#include "data/iDynamicSQL.h"

#include "core/iKRLStrings.h"

namespace kx {

// The order differs from the enum's, so take the code from the entry and don't cast an index:
// index 1 is dftftActualFiscalYear, while enum value 1 is dftftOwnSetting.
const std::array<TKxDateFromToFilterDescription, 15> DateFromToFilterDescriptions = {{
    {u"Podľa zadaných dátumov", dftftSpecifiedDates},
    {u"Aktuálny fiškálny rok", dftftActualFiscalYear},
    {u"Minulý fiškálny rok", dftftLastFiscalYear},
    {u"Aktuálny kalendárny rok", dftftActualYear},
    {u"Minulý kalendárny rok", dftftLastYear},
    {u"Aktuálny mesiac", dftftActualMonth},
    {u"Minulý mesiac", dftftLastMonth},
    {u"Aktuálny týždeň", dftftActualWeek},
    {u"Minulý týždeň", dftftLastWeek},
    {u"Aktuálny štvrťrok", dftftActualQuarter},
    {u"Minulý štvrťrok", dftftLastQuarter},
    {u"Len dnes", dftftToday},
    {u"Včera", dftftYesterday},
    {u"Za posledný rok", dftftInLastYear},
    {u"Vlastné nastavenie", dftftOwnSetting},
}};

const std::array<TKxDateFilterDescription, 4> DateFilterDescriptions = {{
    {u"Podľa zadaného dátumu", dftSpecifiedDates},
    {u"Dnes", dftToday},
    {u"Včera", dftYesterday},
    {u"Vlastné nastavenie", dftOwnSetting},
}};

String ConvertWildCharsToLike(const String& AValue) {
  String result = AValue;
  const bool quoted =
      !KRLString::IsBlank(result) && result.front() == u'\'' && result.back() == u'\'';
  // The outer apostrophes come off before the doubling, so 'O'Neil' ends as 'O''Neil'.
  if (quoted) result = Copy(result, 2, static_cast<int>(result.size()) - 2);
  const auto replaceAll = [&result](StringView AFrom, StringView ATo) {
    result = KRLString::SearchReplace(result, AFrom, ATo, {srAll, srCase});
  };
  replaceAll(u"'", u"''");
  replaceAll(u"~", u"");
  // The escape character goes in first, so the patterns below never meet an escaped mark.
  replaceAll(u"_", u"~_");
  replaceAll(u"%", u"~%");
  // Must follow the escaping, or the new % would be escaped too: 50%* becomes 50~%* and then
  // 50~%%.
  replaceAll(u"*", u"%");
  replaceAll(u"?", u"_");
  if (quoted) result = u"'" + result + u"'";
  return result;
}

}  // namespace kx
