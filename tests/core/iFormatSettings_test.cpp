/*
 * Turns a short date pattern into a date separator plus a pattern that holds '/' in its place,
 * first on a bare TFormatSettings and then through the settings that KRLFormatSettings keeps for
 * each thread. CorrectFormatSettings normalises the process-wide FormatSettings() and the calling
 * thread's settings, while New returns a copy of the latter, built from the locale on first use.
 * CallFinalizeProcs drops the calling thread's settings as long as InitializeKRLFormatSettings is
 * in force.
 */
#include "core/iFormatSettings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/KxFinalizers.h"

namespace kx {
namespace format_settings_test {

inline std::string Show(StringView s) { return StringToUtf8(s); }

TEST(NormalizeShortDateFormat, DerivesSeparatorAndFormatFromEachPattern) {
  struct Case {
    const char16_t* pattern;
    char16_t platformSeparator;
    char16_t separator;
    const char16_t* format;
  };
  // Spaces, plain or no-break, are dropped, and the mark between the parts becomes the separator:
  // "d. M. yyyy" gives '.' and "d/M/yyyy". A '/' in the pattern is already the placeholder, so
  // "MM/dd/yyyy" keeps the platform's '-'.
  const std::vector<Case> cases = {
      {u"dd.MM.yyyy", u'/', u'.', u"dd/MM/yyyy"},
      {u"yyyy-MM-dd", u'/', u'-', u"yyyy/MM/dd"},
      {u"d. M. yyyy", u'/', u'.', u"d/M/yyyy"},
      {u"d.\u00A0M.\u00A0yyyy", u'/', u'.', u"d/M/yyyy"},
      {u"ddMMyyyy", u'.', u'.', u"ddMMyyyy"},  // letters only: the platform's separator stays
      {u"MM/dd/yyyy", u'-', u'-', u"MM/dd/yyyy"},
      {u"gg yyyy.MM.dd", u'/', u'.', u"ggyyyy/MM/dd"},
      {u"DD-MM-YYYY", u'/', u'-', u"DD/MM/YYYY"},
      {u"", u'.', u'.', u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.pattern));
    TFormatSettings s = TFormatSettings::Create();
    s.ShortDateFormat = c.pattern;
    s.DateSeparator = c.platformSeparator;
    NormalizeShortDateFormat(s);
    EXPECT_EQ(s.DateSeparator, c.separator);
    EXPECT_EQ(Show(s.ShortDateFormat), Show(c.format));
  }
}

// Some tests write to the process-wide defaults, so these are reset on both sides of each test;
// otherwise one test's pattern would reach the next.
class KRLFormatSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetFormatSettings();
    InitializeKRLFormatSettings();
  }
  void TearDown() override {
    FinalizeKRLFormatSettings();
    ResetFormatSettings();
  }
};

TEST_F(KRLFormatSettingsTest, NewIsTheNormalisedLocaleTable) {
  const TFormatSettings s = KRLFormatSettings::New();
  const TFormatSettings platform = TFormatSettings::Create();
  EXPECT_EQ(s.DateSeparator, u'.');
  EXPECT_EQ(s.ShortDateFormat, u"d/M/yyyy");
  EXPECT_EQ(s.DecimalSeparator, platform.DecimalSeparator);
  EXPECT_EQ(s.ThousandSeparator, platform.ThousandSeparator);
  EXPECT_EQ(s.LongMonthNames, platform.LongMonthNames);
  EXPECT_EQ(s.LongTimeFormat, platform.LongTimeFormat);
  // The process-wide defaults are left alone until start-up corrects them.
  EXPECT_EQ(Show(FormatSettings().ShortDateFormat), "d. M. yyyy");
}

TEST_F(KRLFormatSettingsTest, CorrectFormatSettingsUpdatesDefaultsAndThisThreadOnly) {
  FormatSettings().ShortDateFormat = u"yyyy-MM-dd";
  KRLFormatSettings::CorrectFormatSettings();
  EXPECT_EQ(FormatSettings().DateSeparator, u'-');
  EXPECT_EQ(FormatSettings().ShortDateFormat, u"yyyy/MM/dd");
  const TFormatSettings here = KRLFormatSettings::New();
  EXPECT_EQ(here.DateSeparator, u'-');
  EXPECT_EQ(here.ShortDateFormat, u"yyyy/MM/dd");
  EXPECT_EQ(here.DecimalSeparator, u',');

  // Another thread builds its own settings from the locale.
  TFormatSettings there;
  std::thread worker([&] {
    there = KRLFormatSettings::New();
    // Run on the worker itself, because the finalizers release the settings of the thread that
    // calls them.
    CallFinalizeProcs();
  });
  worker.join();
  EXPECT_EQ(there.DateSeparator, u'.');
  EXPECT_EQ(there.ShortDateFormat, u"d/M/yyyy");
  // A copy handed out is the caller's own.
  TFormatSettings copy = KRLFormatSettings::New();
  copy.DecimalSeparator = u'#';
  EXPECT_EQ(KRLFormatSettings::New().DecimalSeparator, u',');
}

TEST_F(KRLFormatSettingsTest, FinalizersReleaseTheThreadSettings) {
  FormatSettings().ShortDateFormat = u"yyyy-MM-dd";
  KRLFormatSettings::CorrectFormatSettings();
  ASSERT_EQ(KRLFormatSettings::New().DateSeparator, u'-');
  // Released at the thread's end: the next use builds them again from the locale.
  CallFinalizeProcs();
  // The process-wide default still reads "yyyy/MM/dd" with '-' here, so the '.' shows that a
  // rebuild starts from the locale and not from FormatSettings().
  EXPECT_EQ(KRLFormatSettings::New().DateSeparator, u'.');
  EXPECT_EQ(KRLFormatSettings::New().ShortDateFormat, u"d/M/yyyy");

  // Unregistering releases the calling thread's settings once; afterwards the finalizers no
  // longer reach them.
  KRLFormatSettings::CorrectFormatSettings();
  FinalizeKRLFormatSettings();
  EXPECT_EQ(KRLFormatSettings::New().DateSeparator, u'.');
  // The default pattern holds only '/' by now, so correcting it again keeps '-' as the separator.
  KRLFormatSettings::CorrectFormatSettings();
  CallFinalizeProcs();
  EXPECT_EQ(KRLFormatSettings::New().DateSeparator, u'-');
  // Registered again so that TearDown's unregistering releases the '-' settings this thread still
  // holds.
  InitializeKRLFormatSettings();
}

}  // namespace format_settings_test
}  // namespace kx
