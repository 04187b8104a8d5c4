// A lenient reader of dates and times that follows a date/time format such as the framework's
// short date format. In order mode it needs only the numbers in the order the format names them,
// whatever stands between them ("1.2.2024", "01/02/2024 13:05" and "1 2 2024" all read with
// "dd.MM.yyyy"); in exact mode every format character stands for one character of the text.
//
// Choices where the behaviour is left open:
// - A format character that no token rule matches (a line break) ends the scan: in order mode the
//   scan would otherwise make no progress and never end.
// - A run of digits too long for an int counts as the largest int, which no date or time accepts.
// Sound behaviour in place of the original's:
// - A date and time before 30 December 1899 counts its time away from zero, as every date-time
//   does: adding the time to the negative date gave an earlier day and the time mirrored.
// - A year of one or two digits takes its century by the framework's two-digit year window (the
//   years before and after the current one), as the framework's own date reading does: "1.2.24"
//   is 2024, not the year 24.
#pragma once

#include <cstdint>

#include "data/uCustomTokenizer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace kx {

enum TKxDTFormatToken : std::uint8_t { dttEof, dttD, dttM, dttY, dttH, dttN, dttS, dttUnImportant };

enum TKxDateTimeScannerOption : std::uint8_t { dtsoExact, dtsoOrder };

// The tokens of a date/time format, case ignored: runs of d, m, y, h, n and s letters, the end,
// and any other single character.
class TKxDTFormatTokenizer : public TKxCustomTokenizer {
 public:
  explicit TKxDTFormatTokenizer(StringView AFormat);
  // Hides the base's Next: the token as the format's token type.
  TKxDTFormatToken Next(String& AValue);
};

class TKxDateTimeScanner {
 public:
  TKxDateTimeScanner(StringView AFormat, TKxDateTimeScannerOption AOption);
  TKxDateTimeScanner(const TKxDateTimeScanner&) = delete;
  TKxDateTimeScanner& operator=(const TKxDateTimeScanner&) = delete;

  // False for an impossible date or time (ADateTime untouched). True otherwise, also when the
  // text held neither a whole date nor a whole time: then ADateTime is not set either.
  bool Scan(StringView ADTString, TDateTime& ADateTime);

  // With the framework's short date format, a blank and its short time format in which "m"
  // stands for minutes ("n"). The null date when nothing was read.
  static TDateTime ConvertDateTime(StringView ADTString, TKxDateTimeScannerOption AOption);
  static TDateTime ConvertDateTimeFormat(StringView ADTString, StringView AFormat, TKxDateTimeScannerOption AOption);

 private:
  int ReadNumber(StringView AText, std::size_t& APos) const;
  // The year read at APos, with a century when it has no more than two digits.
  int ReadYear(StringView AText, std::size_t& APos) const;
  int ReadMonthName(StringView AText, std::size_t& APos) const;

  TKxDTFormatTokenizer fDTTok;
  TKxDateTimeScannerOption fOption;
};

}  // namespace kx
