#include "bizgrids/uKxDateTimeScanner.h"

#include <gtest/gtest.h>

#include "core/uCoreFunc.h"
#include "platform/rtl/DateTime.h"

namespace kx::test {
namespace {

struct ScanCase {
  const char16_t* Format;
  TKxDateTimeScannerOption Option;
  const char16_t* Text;
  bool Scanned;      // what Scan answers
  TDateTime Value;   // the value Scan leaves (-1: untouched)
};

TDateTime Date(int Y, int M, int D) { return EncodeDate(Y, M, D); }
TDateTime Time(int H, int N, int S) { return EncodeTime(H, N, S, 0); }

class KxDateTimeScannerTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(KxDateTimeScannerTable, Scan) {
  const ScanCase& c = GetParam();
  TKxDateTimeScanner scanner(c.Format, c.Option);
  TDateTime value = -1;
  EXPECT_EQ(scanner.Scan(c.Text, value), c.Scanned);
  EXPECT_DOUBLE_EQ(value, c.Value);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, KxDateTimeScannerTable,
    ::testing::Values(
        // Order mode: only the order of the numbers counts.
        ScanCase{u"dd.MM.yyyy", dtsoOrder, u"1.2.2024", true, Date(2024, 2, 1)},
        ScanCase{u"dd.MM.yyyy", dtsoOrder, u"01/02/2024", true, Date(2024, 2, 1)},
        ScanCase{u"dd.MM.yyyy", dtsoOrder, u"1 2 2024", true, Date(2024, 2, 1)},
        ScanCase{u"dd.MM.yyyy", dtsoOrder, u"date 1.2.2024", true, Date(2024, 2, 1)},
        ScanCase{u"dd.MM.yyyy", dtsoOrder, u"1.2.", true, -1},
        ScanCase{u"dd.MM.yyyy", dtsoOrder, u"31.02.2024", false, -1},
        // Years of one or two digits take the century of the two-digit year window; four digits
        // are the year as written, also before 1899 with a time.
        ScanCase{u"dd.MM.yyyy", dtsoOrder, u"1.2.24", true, Date(2024, 2, 1)},
        ScanCase{u"dd.MM.yyyy", dtsoOrder, u"1.2.99", true, Date(1999, 2, 1)},
        ScanCase{u"dd.MM.yyyy", dtsoOrder, u"1.2.0024", true, Date(24, 2, 1)},
        ScanCase{u"dd.MM.yyyy HH:nn", dtsoOrder, u"1.2.24 13:05", true, Date(2024, 2, 1) + Time(13, 5, 0)},
        ScanCase{u"dd.MM.yyyy HH:nn", dtsoOrder, u"01.02.0024 13:05", true,
                 ComposeDateTime(Date(24, 2, 1), Time(13, 5, 0))},
        // Exact mode: one text character per format character, numbers of any length.
        ScanCase{u"dd.MM.yyyy", dtsoExact, u"01.02.2024", true, Date(2024, 2, 1)},
        ScanCase{u"dd.MM.yyyy", dtsoExact, u"1.2.2024", true, Date(2024, 2, 1)},
        ScanCase{u"dd.MM.yyyy", dtsoExact, u" 01.02.2024", true, -1},
        // Date and time, date alone, time alone.
        ScanCase{u"dd.MM.yyyy HH:nn", dtsoOrder, u"01.02.2024 13:05", true, Date(2024, 2, 1) + Time(13, 5, 0)},
        ScanCase{u"dd.MM.yyyy HH:nn", dtsoOrder, u"01.02.2024", true, Date(2024, 2, 1)},
        ScanCase{u"dd.MM.yyyy HH:nn:ss", dtsoExact, u"01.02.2024 13:05:07", true,
                 Date(2024, 2, 1) + Time(13, 5, 7)},
        ScanCase{u"HH:nn", dtsoOrder, u"13:05", true, Time(13, 5, 0)},
        ScanCase{u"HH:nn", dtsoOrder, u"25:00", false, -1},
        // Month names: short before long, so a long name is consumed only as far as the short one.
        ScanCase{u"d. mmmm yyyy", dtsoOrder, u"5. február 2024", true, Date(2024, 2, 5)},
        ScanCase{u"d. mmmm yyyy", dtsoExact, u"5. feb 2024", true, Date(2024, 2, 5)},
        ScanCase{u"d. mmmm yyyy", dtsoOrder, u"5. xyz 2024", true, -1},
        // Exact mode skips a day name by the token's length.
        ScanCase{u"ddd dd.mm.yyyy", dtsoExact, u"Pia 02.02.2024", true, Date(2024, 2, 2)},
        // A line break in the format matches no rule: the scan ends instead of looping.
        ScanCase{u"dd\nMM.yyyy", dtsoOrder, u"1.2.2024", true, -1},
        // A run of digits too long for any date.
        ScanCase{u"dd.MM.yyyy", dtsoOrder, u"99999999999999999999.2.2024", false, -1}));

TEST(KxDateTimeScanner, ConvertGivesTheNullDateForNothingOrImpossible) {
  EXPECT_DOUBLE_EQ(TKxDateTimeScanner::ConvertDateTimeFormat(u"31.02.2024", u"dd.MM.yyyy", dtsoOrder),
                   CFxDate::NullDate());
  EXPECT_DOUBLE_EQ(TKxDateTimeScanner::ConvertDateTimeFormat(u"1.2.", u"dd.MM.yyyy", dtsoOrder), CFxDate::NullDate());
  EXPECT_DOUBLE_EQ(TKxDateTimeScanner::ConvertDateTimeFormat(u"1.2.2024", u"dd.MM.yyyy", dtsoOrder), Date(2024, 2, 1));
}

TEST(KxDateTimeScanner, ConvertDateTimeReadsMinutesNotMonthsInTheTimePart) {
  // The framework formats: "d/M/yyyy" (separator ".") and "H:mm", whose "mm" must read minutes.
  EXPECT_DOUBLE_EQ(TKxDateTimeScanner::ConvertDateTime(u"1.2.2024 13:05", dtsoOrder), Date(2024, 2, 1) + Time(13, 5, 0));
  EXPECT_DOUBLE_EQ(TKxDateTimeScanner::ConvertDateTime(u"1.2.2024", dtsoOrder), Date(2024, 2, 1));
}

TEST(KxDateTimeScanner, TokenizerIgnoresCase) {
  TKxDTFormatTokenizer tokenizer(u"DD.Mm/yY hH:Nn:sS");
  const TKxDTFormatToken expected[] = {dttD, dttUnImportant, dttM, dttUnImportant, dttY, dttUnImportant, dttH,
                                       dttUnImportant, dttN, dttUnImportant, dttS, dttEof};
  for (TKxDTFormatToken token : expected) {
    String value;
    EXPECT_EQ(tokenizer.Next(value), token);
  }
}

}  // namespace
}  // namespace kx::test
