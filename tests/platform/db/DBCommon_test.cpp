/*
 * Checks the helpers that the data set code builds on: error texts, conversions between date
 * values, time stamps and milliseconds, exact currency storage in BCD, buffer size arithmetic and
 * the numbering of field types and states. The conversions run both ways, so a loss in either
 * direction shows up. Values at the limits of a type must either survive unchanged or raise an
 * error.
 */
#include <gtest/gtest.h>

#include "platform/db/DBTestSupport.h"
#include "platform/rtl/DateTime.h"

namespace kx::test {
namespace {

TEST(DatabaseErrors, NamedComponentsPrefixTheMessage) {
  TComponent named(nullptr);
  named.SetName(u"Orders");
  TComponent unnamed(nullptr);
  EXPECT_EQ(ExceptionText([&] { DatabaseError(SNotEditing, &named); }),
            u"EDatabaseError: Orders: Dataset not in edit or insert mode");
  EXPECT_EQ(ExceptionText([&] { DatabaseError(SNotEditing, &unnamed); }),
            u"EDatabaseError: Dataset not in edit or insert mode");
  EXPECT_EQ(ExceptionText([&] { DatabaseErrorFmt(SFieldNotFound, {u"X"}); }), u"EDatabaseError: Field 'X' not found");
}

TEST(TimeStamps, ConvertBothWays) {
  struct Case {
    TDateTime value;
    std::int32_t date, time;
  };
  // Date counts days from 1 January of year 1 and Time the milliseconds since midnight:
  // 12:30:15.250 is 43200000 + 1800000 + 15250 = 45015250. For -1.25 the day is one before the
  // epoch and the .25 is six hours forward, 21600000.
  const Case cases[] = {
      {0.0, DateDelta, 0},
      {EncodeDate(2024, 2, 29) + EncodeTime(12, 30, 15, 250), 738945, 45015250},
      {-1.25, DateDelta - 1, 21600000},  // before the epoch the fraction still counts forward
      {EncodeDate(1, 1, 1), 1, 0},
      {EncodeDate(2000, 1, 1) + EncodeTime(23, 59, 59, 999), 730120, 86399999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const TTimeStamp stamp = DateTimeToTimeStamp(c.value);
    EXPECT_EQ(stamp.Date, c.date);
    EXPECT_EQ(stamp.Time, c.time);
    // The value is a floating-point number of days, so it is compared with a tolerance; 1e-9 day
    // is about 0.09 ms, less than one unit of Time.
    EXPECT_NEAR(TimeStampToDateTime(stamp), c.value, 1e-9);
    const TTimeStamp back = MSecsToTimeStamp(TimeStampToMSecs(stamp));
    EXPECT_EQ(back.Date, c.date);
    EXPECT_EQ(back.Time, c.time);
  }
  EXPECT_THROW(MSecsToTimeStamp(0), EConvertError);  // day 0 does not exist
  EXPECT_THROW(MSecsToTimeStamp(-5), EConvertError);
}

TEST(Bcd, CarriesCurrencyExactly) {
  struct Case {
    double value;
    const char16_t* text;
  };
  // Trailing zeros of the four decimals are dropped and the separator is a comma.
  const Case cases[] = {{12.5, u"12,5"}, {-0.0001, u"-0,0001"}, {0, u"0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Currency money = Currency::FromDouble(c.value);
    const TBcd bcd = CurrToBCD(money);
    EXPECT_EQ(BCDToCurr(bcd), money);
    EXPECT_EQ(BcdToStr(bcd), c.text);
  }
  // The smallest value has no positive counterpart in 64 bits, so a conversion that simply negates
  // it would overflow.
  const Currency smallest = Currency::FromScaled(INT64_MIN);
  EXPECT_EQ(BCDToCurr(CurrToBCD(smallest)), smallest);
  const Currency largest = Currency::FromScaled(INT64_MAX);
  EXPECT_EQ(BCDToCurr(CurrToBCD(largest)), largest);
  EXPECT_EQ(BcdToStr(CurrToBCD(largest)), u"922337203685477,5807");
  TBcd tooBig = CurrToBCD(Currency::FromScaled(INT64_MAX));
  tooBig.Precision = 25;  // the same digits, six places further left
  EXPECT_THROW(BCDToCurr(tooBig), EOverflow);
}

TEST(BufferSizes, RefuseToWrap) {
  EXPECT_EQ(AddBufferSize(65535, 1), 65536u);
  EXPECT_THROW(AddBufferSize(SIZE_MAX, 1), ERangeError);
}

TEST(FieldTypes, KeepThePlatformOrderAndNames) {
  // The numbers are pinned because inserting or reordering an enumerator would silently shift the
  // ones after it.
  EXPECT_EQ(static_cast<int>(ftWideString), 24);
  EXPECT_EQ(static_cast<int>(ftGuid), 35);
  EXPECT_EQ(static_cast<int>(ftWideMemo), 39);
  EXPECT_EQ(FieldTypeName(ftLargeint), u"LargeInt");
  EXPECT_EQ(FieldTypeName(ftSingle), u"Single");
  EXPECT_EQ(static_cast<int>(dsBlockRead), 10);
  EXPECT_EQ(static_cast<int>(dsInternalCalc), 11);
}

}  // namespace
}  // namespace kx::test
