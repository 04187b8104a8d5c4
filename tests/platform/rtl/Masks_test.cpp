/*
 * Runs MatchesMask over a table of names and masks. A mask has to cover the whole name, and letter
 * case is ignored, also beyond ASCII.
 */
#include "platform/rtl/Masks.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

struct MaskCase {
  const char16_t* name;
  const char16_t* mask;
  bool matches;
};

TEST(MatchesMaskTest, WildcardsSetsAndCase) {
  // A set without its closing bracket stands for its own characters, so "[x" matches itself. The
  // star also crosses a slash, which is why "*.txt" accepts "dir/f.txt".
  const MaskCase cases[] = {
      {u"report.XML", u"*.xml", true},
      {u"report.xml", u"*.XML", true},
      {u"report.xmlx", u"*.xml", false},
      {u"a.txt", u"?.txt", true},
      {u"ab.txt", u"?.txt", false},
      {u".txt", u"*.txt", true},
      {u"anything", u"*", true},
      {u"", u"*", true},
      {u"", u"?", false},
      {u"a*b", u"a*b", true},
      {u"aXXbYYb", u"a*b", true},
      {u"aXXbYYc", u"a*b", false},
      {u"b1.csv", u"[abc]?.csv", true},
      {u"d1.csv", u"[abc]?.csv", false},
      {u"D1.csv", u"[a-e]1.csv", true},
      {u"x1.csv", u"[!a-e]1.csv", true},
      {u"c1.csv", u"[!a-e]1.csv", false},
      {u"[x", u"[x", true},
      {u"Čaj.TXT", u"čaj.txt", true},
      {u"dir/f.txt", u"*.txt", true},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << StringToUtf8(c.name) << " ~ " << StringToUtf8(c.mask);
  }
}

}  // namespace
}  // namespace kx
