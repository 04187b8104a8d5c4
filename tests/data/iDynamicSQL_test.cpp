/*
 * Pins down how a search text with user wildcards becomes an SQL LIKE pattern, and which date
 * filter presets are offered in which order. The first test compares the converted text with fixed
 * results. The second puts the result into a statement on an in-memory SQLite database, so that
 * the conversion and the ESCAPE clause are checked together. The last test walks two preset tables
 * by index, which makes a swapped entry fail as well as a wrong one.
 */
#include "data/iDynamicSQL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "persist/SQLite3DB.h"

namespace kx {
namespace {

// The tilde is the escape character of the pattern. A literal % or _ in the value gets one in
// front, so "50%" becomes "50~%", while a tilde typed by the user is dropped and "~*" is still a
// wildcard. A lone apostrophe is doubled, but two apostrophes count as an empty quoted value and
// stay as they are.
TEST(ConvertWildCharsToLike, TurnsWildcardsIntoALikePatternWithTilde) {
  const std::pair<String, String> cases[] = {
      {u"ab*c?", u"ab%c_"},
      {u"50%", u"50~%"},
      {u"a_b", u"a~_b"},
      {u"a~b", u"ab"},
      {u"~*~?", u"%_"},
      {u"O'Neil", u"O''Neil"},
      // A value in apostrophes keeps them; the inner ones are doubled once more.
      {u"'O''Neil*'", u"'O''''Neil%'"},
      {u"'", u"''"},
      {u"''", u"''"},
      {u"", u""},
      {u" ", u" "},
  };
  // Both sides are turned into UTF-8 so that a failure prints readable text.
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(StringToUtf8(value));
    EXPECT_EQ(StringToUtf8(ConvertWildCharsToLike(value)), StringToUtf8(expected));
  }
}

// Random patterns of the user (~ dropped, * and ? wildcards, everything else literal) and
// subjects, with what Python's fnmatch.fnmatchcase says of them; the pattern, put into an SQL
// string constant, must make SQLite's LIKE ... ESCAPE '~' say the same.
TEST(ConvertWildCharsToLike, MatchesAsFnmatchInSQLitesLike) {
  struct Case {
    String pattern;
    String subject;
    bool matches;
  };
  // No pattern here both starts and ends with an apostrophe. Such a value would keep its outer
  // pair single, and that would close the SQL constant too early. Letters are lower case
  // throughout, because SQLite's LIKE ignores ASCII case while fnmatchcase does not.
  const Case cases[] = {
      {u"b~bb?%", u"bbba%", true},
      {u"a?*_?%", u"a'_a%", true},
      {u"*?~~_'", u"aa''", false},
      {u"a", u"a", true},
      {u"a~'a_", u"%'a_", false},
      {u"b??", u"b'_", true},
      {u"a_?~_*", u"a_%_a_b%", true},
      {u"ab", u"ab", true},
      {u"%%b'", u"%%''", false},
      {u"~'bb'_~", u"'bb'_", true},
      {u"%*__", u"%__", true},
      {u"*~'", u"'", true},
      {u"__~_''~", u"___a'", false},
      {u"?*%", u"_%", true},
      {u"~a", u"%", false},
      {u"ab~*%", u"bb%b%", false},
      {u"~?~~*~%", u"'%_b%", true},
      {u"%b_~ba%", u"%b_bab", false},
      {u"%b?%_bb", u"%b%%_bb", true},
      {u"~~", u"", true},
      {u"_?*a*'", u"_'a~aa'%''", true},
      {u"__'_b_", u"_%'_b_~", false},
      {u"b*_%?'~", u"b~%_%_'", true},
      {u"~*~b%", u"'abb%", true},
      {u"?_~", u"a_", true},
      {u"a'b", u"a'b", true},
      {u"*a", u"'ba", true},
      {u"a'~b'ba", u"a'b'b'b", false},
      {u"*'~_~b", u"'a''_b", true},
      {u"bb?'", u"bbb'", true},
      {u"_", u"_b", false},
      {u"~?'", u"~'", true},
      {u"_*b_?b~", u"_''b_bb", true},
      {u"_'?", u"_''", true},
      {u"%%_", u"%%_", true},
      {u"a?_?*", u"'~_b", false},
      {u"''*~__", u"''__", true},
      {u"*_", u"b_", true},
      {u"'_", u"'_", true},
      {u"~", u"", true},
  };
  TSQLite3Database db(nullptr);
  db.SetFileName(u":memory:");
  db.Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.pattern) + " / " + StringToUtf8(c.subject));
    // The statement lives for one pass of the loop, so none is left open when the database is
    // closed.
    const std::unique_ptr<TSQLite3Statement> query =
        db.CreateStatement(u"SELECT ?1 LIKE '" + ConvertWildCharsToLike(c.pattern) + u"' ESCAPE '~'");
    // The subject is bound as a parameter and needs no quoting; only the pattern goes through the
    // SQL text.
    query->BindText(1, c.subject);
    ASSERT_TRUE(query->Step());
    EXPECT_EQ(query->ColumnAsInteger(0) == 1, c.matches);
  }
  db.Close();
}

TEST(DateFilterDescriptions, ThePresetsInDisplayOrder) {
  const std::vector<std::pair<String, TKxDateFromToFilterType>> fromTo = {
      {u"Podľa zadaných dátumov", dftftSpecifiedDates}, {u"Aktuálny fiškálny rok", dftftActualFiscalYear},
      {u"Minulý fiškálny rok", dftftLastFiscalYear},     {u"Aktuálny kalendárny rok", dftftActualYear},
      {u"Minulý kalendárny rok", dftftLastYear},         {u"Aktuálny mesiac", dftftActualMonth},
      {u"Minulý mesiac", dftftLastMonth},                {u"Aktuálny týždeň", dftftActualWeek},
      {u"Minulý týždeň", dftftLastWeek},                 {u"Aktuálny štvrťrok", dftftActualQuarter},
      {u"Minulý štvrťrok", dftftLastQuarter},            {u"Len dnes", dftftToday},
      {u"Včera", dftftYesterday},                        {u"Za posledný rok", dftftInLastYear},
      {u"Vlastné nastavenie", dftftOwnSetting},
  };
  // The sizes must agree before the loop, which indexes both tables with the same i; ASSERT ends
  // the test here if they differ.
  ASSERT_EQ(DateFromToFilterDescriptions.size(), fromTo.size());
  for (std::size_t i = 0; i < fromTo.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(StringToUtf8(String(DateFromToFilterDescriptions[i].Text)), StringToUtf8(fromTo[i].first));
    EXPECT_EQ(DateFromToFilterDescriptions[i].Code, fromTo[i].second);
  }
  const std::vector<std::pair<String, TKxDateFilterType>> single = {
      {u"Podľa zadaného dátumu", dftSpecifiedDates}, {u"Dnes", dftToday}, {u"Včera", dftYesterday},
      {u"Vlastné nastavenie", dftOwnSetting},
  };
  ASSERT_EQ(DateFilterDescriptions.size(), single.size());
  for (std::size_t i = 0; i < single.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(StringToUtf8(String(DateFilterDescriptions[i].Text)), StringToUtf8(single[i].first));
    EXPECT_EQ(DateFilterDescriptions[i].Code, single[i].second);
  }
}

}  // namespace
}  // namespace kx
