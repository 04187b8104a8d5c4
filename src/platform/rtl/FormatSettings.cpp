/*
 * Fills the settings record with two fixed tables, Slovak and invariant, and keeps the one
 * process-wide copy. Create and Invariant return a fresh record by value, which a caller may
 * change freely. FormatSettings hands out the shared record itself, so a change made through it
 * reaches every later reader until ResetFormatSettings puts the Slovak values back.
 */
#include "platform/rtl/FormatSettings.h"

namespace kx {

TFormatSettings TFormatSettings::Create(StringView /*localeName*/) {
  TFormatSettings s;
  s.CurrencyString = u"€";
  s.CurrencyFormat = 3;  // "1 €"
  s.CurrencyDecimals = 2;
  s.NegCurrFormat = 8;  // "-1 €"
  s.DateSeparator = u'.';
  s.TimeSeparator = u':';
  s.ListSeparator = u';';
  s.ShortDateFormat = u"d. M. yyyy";
  s.LongDateFormat = u"dddd d. MMMM yyyy";
  s.TimeAMString = u"AM";
  s.TimePMString = u"PM";
  s.ShortTimeFormat = u"H:mm";
  s.LongTimeFormat = u"H:mm:ss";
  s.ShortMonthNames = {u"jan", u"feb", u"mar", u"apr", u"máj", u"jún",
                       u"júl", u"aug", u"sep", u"okt", u"nov", u"dec"};
  s.LongMonthNames = {u"január", u"február", u"marec",     u"apríl",   u"máj",      u"jún",
                      u"júl",    u"august",  u"september", u"október", u"november", u"december"};
  s.ShortDayNames = {u"ne", u"po", u"ut", u"st", u"št", u"pi", u"so"};
  s.LongDayNames = {u"nedeľa", u"pondelok", u"utorok", u"streda", u"štvrtok", u"piatok", u"sobota"};
  // A no-break space, so that a grouped number is not split at a line end; text compared with it
  // must use the same character and not a plain space.
  s.ThousandSeparator = u'\u00A0';
  s.DecimalSeparator = u',';
  s.TwoDigitYearCenturyWindow = 50;
  s.NormalizedLocaleName = u"sk-SK";
  return s;
}

TFormatSettings TFormatSettings::Invariant() {
  TFormatSettings s;
  s.CurrencyString = u"\u00A4";
  s.CurrencyFormat = 0;
  s.CurrencyDecimals = 2;
  // Negative amounts stand in brackets, with the symbol first and no space.
  s.NegCurrFormat = 0;
  s.DateSeparator = u'/';
  s.TimeSeparator = u':';
  s.ListSeparator = u',';
  s.ShortDateFormat = u"MM/dd/yyyy";
  s.LongDateFormat = u"dddd, dd MMMMM yyyy HH:mm:ss";
  s.TimeAMString = u"AM";
  s.TimePMString = u"PM";
  s.ShortTimeFormat = u"HH:mm";
  s.LongTimeFormat = u"HH:mm:ss";
  s.ShortMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  s.LongMonthNames = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                      u"July",    u"August",   u"September", u"October", u"November", u"December"};
  s.ShortDayNames = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  s.LongDayNames = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
  s.ThousandSeparator = u',';
  s.DecimalSeparator = u'.';
  s.TwoDigitYearCenturyWindow = 50;
  s.NormalizedLocaleName = u"";
  return s;
}

namespace {
// Built on the first call, so code that runs during static initialisation can already use it.
TFormatSettings& Global() {
  static TFormatSettings settings = TFormatSettings::Create();
  return settings;
}
}  // namespace

TFormatSettings& FormatSettings() { return Global(); }

// Assigns into the existing record, so references obtained earlier stay valid and see the new
// values.
void ResetFormatSettings() { Global() = TFormatSettings::Create(); }

}  // namespace kx
