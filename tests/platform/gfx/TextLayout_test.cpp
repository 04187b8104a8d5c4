#include "platform/gfx/TextLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "GfxTestSupport.h"

namespace kx {
namespace {

struct CalcCase {
  const char* name;
  const char16_t* text;
  unsigned flags;
  TRect rect;
  TRect expected;
};

TEST(TextLayoutTest, CalcRectUnderTheFixedMetric) {
  const CalcCase cases[] = {
      {"one line", u"Hello", 0, {0, 0, 100, 100}, {0, 0, 35, 13}},
      {"line breaks", u"Hello\r\nWorld!", 0, {0, 0, 100, 100}, {0, 0, 42, 26}},
      {"lone LF and CR", u"a\nb\rc", 0, {0, 0, 100, 100}, {0, 0, 7, 39}},
      {"single line drops breaks", u"a\r\nb", DT_SINGLELINE, {0, 0, 100, 100}, {0, 0, 14, 13}},
      {"word break", u"aaa bbb ccc", DT_WORDBREAK, {0, 0, 50, 100}, {0, 0, 49, 26}},
      {"a long word stays whole", u"abcdefghij", DT_WORDBREAK, {0, 0, 30, 100}, {0, 0, 70, 13}},
      {"break keeps the left", u"aa bb", DT_WORDBREAK, {10, 5, 30, 100}, {10, 5, 24, 31}},
      {"tabs expand to eight columns", u"a\tb", DT_EXPANDTABS, {0, 0, 100, 100}, {0, 0, 63, 13}},
      {"tab stop from the high byte", u"a\tb", DT_EXPANDTABS | DT_TABSTOP | (4u << 8), {0, 0, 100, 100}, {0, 0, 35, 13}},
      {"prefix hidden", u"&File", 0, {0, 0, 100, 100}, {0, 0, 28, 13}},
      {"double ampersand", u"a&&b", 0, {0, 0, 100, 100}, {0, 0, 21, 13}},
      {"no prefix", u"&File", DT_NOPREFIX, {0, 0, 100, 100}, {0, 0, 35, 13}},
      {"empty text", u"", DT_WORDBREAK, {3, 4, 100, 100}, {3, 4, 3, 4}},
      {"ellipsis never shortens a measurement", u"abcdefghij", DT_END_ELLIPSIS, {0, 0, 20, 100}, {0, 0, 70, 13}},
      {"word break and tabs", u"ab\tc d", DT_WORDBREAK | DT_EXPANDTABS, {0, 0, 60, 100}, {0, 0, 21, 26}},
  };
  TFixedTextMetrics metrics(7, 13);
  for (const CalcCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TTextLayout layout = LayoutText(metrics, TFontData{}, c.text, c.rect, c.flags | DT_CALCRECT);
    EXPECT_EQ(layout.Bounds, c.expected);
    EXPECT_EQ(layout.Height, c.expected.Height());
  }
}

// With the edit control's rule a word wider than the line is broken where it must: after its last
// "/" that fits (a path), else after the longest start of it that fits; such a word after other
// words on a line starts the next one unless a "/" lets a part of it end this one. Without the
// rule it stays whole.
TEST(TextLayoutTest, TheEditControlBreaksAWordWiderThanTheLine) {
  const struct {
    const char* name;
    const char16_t* text;
    unsigned flags;
    int width;
    std::vector<String> lines;
  } cases[] = {
      {"whole without the rule", u"abcdefghij", DT_WORDBREAK, 30, {u"abcdefghij"}},
      {"anywhere without a slash", u"abcdefghij", DT_WORDBREAK | DT_EDITCONTROL, 30, {u"abcd", u"efgh", u"ij"}},
      {"after the last slash that fits", u"/ab/cd/efghij", DT_WORDBREAK | DT_EDITCONTROL, 50,
       {u"/ab/cd/", u"efghij"}},
      {"a slash at the start is no break", u"/abcdefgh", DT_WORDBREAK | DT_EDITCONTROL, 35, {u"/abcd", u"efgh"}},
      {"a name goes on the next line", u"ab cdefghijkl", DT_WORDBREAK | DT_EDITCONTROL, 50, {u"ab", u"cdefghi", u"jkl"}},
      {"a path ends the line at a slash", u"ab cd/efghijkl", DT_WORDBREAK | DT_EDITCONTROL, 50,
       {u"ab cd/", u"efghijk", u"l"}},
      {"a word that fits a line waits", u"abc defgh", DT_WORDBREAK | DT_EDITCONTROL, 50, {u"abc", u"defgh"}},
      {"one character at least", u"abc", DT_WORDBREAK | DT_EDITCONTROL, 3, {u"a", u"b", u"c"}},
  };
  TFixedTextMetrics metrics(7, 13);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TTextLayout layout = LayoutText(metrics, TFontData{}, c.text, Rect(0, 0, c.width, 100), c.flags);
    std::vector<String> lines;
    for (const TTextLine& line : layout.Lines) lines.push_back(line.Text);
    EXPECT_EQ(lines, c.lines);
  }
}

struct PlaceCase {
  const char* name;
  const char16_t* text;
  unsigned flags;
  int x;
  int y;
  int height;
  const char16_t* shown;
};

// The fixed metric, counting the characters it is given to measure: the work of a layout.
class TCountingMetrics : public TFixedTextMetrics {
 public:
  using TFixedTextMetrics::TFixedTextMetrics;
  TSize TextExtent(const TFontData& AFont, StringView AText) override {
    Measured += AText.size();
    return TFixedTextMetrics::TextExtent(AFont, AText);
  }
  std::size_t Measured = 0;
};

// Laying a text out costs in proportion to its length: four times the text, about four times the
// characters measured (not sixteen), for a word of many lines (a pasted path), tabs among words and
// a line cut by the ellipsis as it is drawn.
TEST(TextLayoutTest, LayingATextOutCostsInProportionToItsLength) {
  const auto words = [](std::size_t ALength) {
    String text;
    while (text.size() < ALength) text += u"slovo\t";
    return text;
  };
  const struct {
    const char* name;
    std::function<String(std::size_t)> text;
    unsigned flags;
  } cases[] = {
      {"a path of many lines", [](std::size_t ALength) { return u"/" + String(ALength, u'a'); },
       DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX},
      {"tabs among words", words, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS},
      {"one line cut by the ellipsis", [](std::size_t ALength) { return String(ALength, u'a'); },
       DT_SINGLELINE | DT_END_ELLIPSIS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t measured[2] = {};
    for (int i = 0; i < 2; ++i) {
      TCountingMetrics metrics(7, 13);
      const String text = c.text(i == 0 ? 5000 : 20000);
      LayoutText(metrics, TFontData{}, text, Rect(0, 0, 400, 0), c.flags);
      measured[i] = metrics.Measured;
    }
    EXPECT_LT(measured[1], 6 * measured[0]) << measured[0] << " then " << measured[1];
  }
}

// A text more than a screen's worth long shows its start and its end, half of that each, "…"
// between; neither a pair of surrogates nor "\r\n" is split; a shorter one is kept as it is.
TEST(TextLayoutTest, ATextLongerThanTheAreaHoldsIsCutInItsMiddle) {
  // 70 x 26 pixels at 7 x 13 a character: 10 columns of 2 rows, 20 characters.
  TFixedTextMetrics metrics(7, 13);
  const TSize area{70, 26};
  const String pair{char16_t{0xD83D}, char16_t{0xDE00}};  // U+1F600
  const struct {
    const char* name;
    String text;
    String shown;
  } cases[] = {
      {"as long as the area holds", String(20, u'a'), String(20, u'a')},
      {"longer", u"0123456789abcdefghijKLMNOP", u"0123456789…ghijKLMNOP"},
      {"a pair at the head's end", u"012345678" + pair + u"bcdefghijKLMNOP", u"012345678…ghijKLMNOP"},
      {"a pair at the tail's start", u"0123456789abcde" + pair + u"hijKLMNOP", u"0123456789…hijKLMNOP"},
      {"a line break at the cut", u"012345678\r\nabcdefghijKLMNOP", u"012345678…ghijKLMNOP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CutToArea(metrics, TFontData{}, c.text, area), c.shown);
  }
}

TEST(TextLayoutTest, LinesArePlacedByTheAlignmentFlags) {
  const TRect rect{0, 0, 100, 40};
  const PlaceCase cases[] = {
      {"left top", u"Hello", 0, 0, 0, 13, u"Hello"},
      {"centre", u"Hello", DT_CENTER, 32, 0, 13, u"Hello"},
      {"right", u"Hello", DT_RIGHT, 65, 0, 13, u"Hello"},
      {"vertical centre of a single line", u"Hello", DT_SINGLELINE | DT_VCENTER, 0, 13, 26, u"Hello"},
      {"bottom of a single line", u"Hello", DT_SINGLELINE | DT_BOTTOM, 0, 27, 40, u"Hello"},
      {"vertical centre needs a single line", u"Hello", DT_VCENTER, 0, 0, 13, u"Hello"},
      {"end ellipsis", u"abcdefghijklmnop", DT_END_ELLIPSIS, 0, 0, 13, u"abcdefghijk..."},
      {"prefix removed", u"&Open", DT_CENTER, 36, 0, 13, u"Open"},
  };
  TFixedTextMetrics metrics(7, 13);
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TTextLayout layout = LayoutText(metrics, TFontData{}, c.text, rect, c.flags);
    ASSERT_EQ(layout.Lines.size(), 1u);
    EXPECT_EQ(layout.Lines[0].X, c.x);
    EXPECT_EQ(layout.Lines[0].Y, c.y);
    EXPECT_EQ(layout.Height, c.height);
    EXPECT_EQ(layout.Lines[0].Text, c.shown);
  }
}

TEST(TextLayoutTest, ThePrefixMarksItsCharacterAndIsUnderlinedUnlessHidden) {
  TFixedTextMetrics metrics(7, 13);
  const TTextLayout layout = LayoutText(metrics, TFontData{}, u"Sa&ve", {0, 0, 100, 20}, 0);
  EXPECT_EQ(layout.Lines[0].PrefixIndex, 2);
  EXPECT_EQ(LayoutText(metrics, TFontData{}, u"a&&b", {0, 0, 100, 20}, 0).Lines[0].PrefixIndex, -1);

  FixedMetricsScope fixed;
  for (unsigned extra : {0u, DT_HIDEPREFIX, DT_PREFIXONLY}) {
    SCOPED_TRACE(extra);
    auto canvas = WhiteCanvas(60, 20);
    HDC dc = canvas->Handle();
    dc->SetTextColor(clRed);
    dc->SetBkMode(TRANSPARENT);
    TRect rect{0, 0, 60, 20};
    EXPECT_EQ(DrawText(dc, u"Sa&ve", rect, extra), 13);
    // The underline lies one pixel below the baseline (ascent 10) under the third glyph.
    EXPECT_EQ(canvas->Pixel(15, 11), extra == DT_HIDEPREFIX ? clWhite : clRed);
    EXPECT_EQ(canvas->Pixel(3, 5), extra == DT_PREFIXONLY ? clWhite : clRed) << "the first glyph";
  }
}

TEST(TextLayoutTest, DrawTextClipsToItsRectangleUnlessTold) {
  FixedMetricsScope fixed;
  auto canvas = WhiteCanvas(60, 20);
  HDC dc = canvas->Handle();
  dc->SetTextColor(clBlue);
  dc->SetBkMode(TRANSPARENT);
  TRect rect{0, 0, 10, 20};
  DrawText(dc, u"WW", rect, DT_SINGLELINE);
  EXPECT_EQ(canvas->Pixel(9, 5), clBlue);
  EXPECT_EQ(canvas->Pixel(10, 5), clWhite);
  DrawText(dc, u"WW", rect, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_EQ(canvas->Pixel(10, 5), clBlue);
  TTextMetric tm;
  ASSERT_TRUE(GetTextMetrics(dc, tm));
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmAscent, 10);
  EXPECT_EQ(GetTextExtentPoint(dc, u"abc"), (TSize{21, 13}));
  // The canvas form with text formats measures into the rectangle.
  TRect measure{0, 0, 30, 0};
  canvas->TextRect(measure, u"ab cd ef", {tfWordBreak, tfCalcRect});
  EXPECT_EQ(measure, Rect(0, 0, 14, 39));
}

}  // namespace
}  // namespace kx
