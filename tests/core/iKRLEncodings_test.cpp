/*
 * Converts text and bytes between code pages, with the platform's encodings and a table-driven one
 * for code page 895, and checks the start-up state these conversions rest on.
 * InitializeKRLEncodings makes 1250 the default and national code page; FinalizeKRLEncodings puts
 * the earlier default back. NewEncoding creates the encoding for a number or name, and Convert
 * uses it, replacing characters the target lacks. The later tests cover preambles written to a
 * stream, reduction of text to the national code page and removal of diacritics.
 */
#include "core/iKRLEncodings.h"

#include <gtest/gtest.h>

#include <set>

namespace kx {
namespace {

// Runs the start-up of the encodings around each test, as the module's start-up list does.
class KRLEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKRLEncodings(); }
  void TearDown() override { FinalizeKRLEncodings(); }
};

std::string AsText(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A stream as the preamble writer needs one: a position and a buffer write.
class RecordingStream {
 public:
  // The starting position is free so that a test can pass a stream that has already moved on.
  explicit RecordingStream(std::int64_t position = 0) : position_(position) {}
  std::int64_t Position() const { return position_; }
  void WriteBuffer(const void* buffer, std::int64_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    written.insert(written.end(), p, p + count);
    position_ += count;
  }
  TBytes written;

 private:
  std::int64_t position_;
};

// Uses no fixture because it must see the state before start-up.
TEST(KRLEncodingStartUp, SetsTheDefaultCodePageAndNationalEncodingAndUndoesThem) {
  const int saved = DefaultSystemCodePage();
  // A value other than 1250 shows that finalizing restores what was there before. The default is
  // process-wide, so the saved value goes back at the end.
  SetDefaultSystemCodePage(1252);
  EXPECT_EQ(NationalAnsiCodePage(), 0);
  EXPECT_THROW(KRLEncoding::NationalAnsiEncoding(), EAssertionFailed);

  InitializeKRLEncodings();
  EXPECT_EQ(DefaultSystemCodePage(), 1250);
  EXPECT_EQ(NationalAnsiCodePage(), 1250);
  EXPECT_EQ(KRLEncoding::NationalAnsiEncoding().CodePage(), 1250);
  EXPECT_EQ(StringToAnsi(u"č").Bytes(), "\xE8");
  const TEncoding* national = &KRLEncoding::NationalAnsiEncoding();
  InitializeKRLEncodings();  // a second start-up changes nothing
  // The address is compared, not just the code page: references handed out earlier stay valid
  // through a repeated start-up.
  EXPECT_EQ(&KRLEncoding::NationalAnsiEncoding(), national);

  // One call undoes both start-ups, so they are not counted.
  FinalizeKRLEncodings();
  EXPECT_EQ(DefaultSystemCodePage(), 1252);
  EXPECT_EQ(NationalAnsiCodePage(), 0);
  EXPECT_THROW(KRLEncoding::NationalAnsiEncoding(), EAssertionFailed);
  SetDefaultSystemCodePage(saved);
}

TEST_F(KRLEncodingTest, Kamenicky895Vectors) {
  const auto e = KRLEncoding::NewEncoding(895);
  EXPECT_EQ(e->ClassName(), u"TKxEncodingCP895");
  EXPECT_EQ(e->EncodingName(), u"895   (Kamenicky)");
  EXPECT_EQ(e->CodePage(), 895);
  EXPECT_TRUE(e->IsSingleByte());
  EXPECT_TRUE(e->GetPreamble().empty());
  EXPECT_EQ(e->GetMaxByteCount(7), 7);
  EXPECT_EQ(e->GetMaxCharCount(7), 7);
  EXPECT_EQ(e->GetBytes(u"Č"), TBytes{0x80});
  EXPECT_EQ(e->GetBytes(u"ř"), TBytes{0xA9});
  EXPECT_EQ(e->GetBytes(u"\u0159"), TBytes{0xA9});
  EXPECT_EQ(e->GetBytes(u"€"), TBytes{0xAC});  // the low byte of U+20AC
  EXPECT_EQ(e->GetString(TBytes{0xE1}), u"\u03B2");
  EXPECT_EQ(e->GetString(TBytes{0xF8}), u"\u2218");
  // The last entry of each row.
  const String rowEnds = u"\u00C1\u0165\u00BB\u2510\u2567\u2580\u2229\u00A0";
  const TBytes rowEndBytes{0x8F, 0x9F, 0xAF, 0xBF, 0xCF, 0xDF, 0xEF, 0xFF};
  EXPECT_EQ(e->GetString(rowEndBytes), rowEnds);
  EXPECT_EQ(e->GetBytes(rowEnds), rowEndBytes);
}

TEST_F(KRLEncodingTest, Kamenicky895WholeTableRoundTrip) {
  const auto e = KRLEncoding::NewEncoding(895);
  TBytes all(256);
  for (int b = 0; b < 256; ++b) all[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  const String text = e->GetString(all);
  ASSERT_EQ(text.size(), 256u);
  // All 256 characters must differ, or two bytes would share a character and the way back could
  // not restore both.
  EXPECT_EQ(std::set<char16_t>(text.begin(), text.end()).size(), 256u);
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(text[static_cast<std::size_t>(b)], char16_t(b));
  EXPECT_EQ(e->GetBytes(text), all);
  const auto copy = e->Clone();
  EXPECT_NE(copy.get(), e.get());
  EXPECT_EQ(copy->ClassName(), u"TKxEncodingCP895");
  EXPECT_EQ(copy->GetString(all), text);
  // The built-in encodings are told apart from instances created here, whatever their class
  // offers.
  EXPECT_FALSE(TEncoding::IsStandardEncoding(e.get()));
}

// A table encoding whose substitute is a question mark: the hook decides the byte.
class QuestionMarkEncoding : public TKxCustomEncoding {
 public:
  QuestionMarkEncoding() : TKxCustomEncoding(50000, u"test") {}
  std::unique_ptr<TEncoding> Clone() const override { return std::make_unique<QuestionMarkEncoding>(); }
  // The table covers only the upper half: entry 0 belongs to byte 0x80, so U+0100 encodes to 0x80
  // and U+017F to 0xFF. Bytes below 0x80 stand for themselves, which is why 0x41 decodes to 'A'.
  void GetTable(TTable& table) const override {
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char16_t>(0x100 + i);
  }
  // Only the low byte of the result is used: 0x13F becomes 0x3F, '?'. A lookup in the table would
  // give 0xBF instead.
  int Substitute(int) const override { return 0x13F; }
};

TEST_F(KRLEncodingTest, CustomEncodingUsesItsSubstitute) {
  const QuestionMarkEncoding e;
  EXPECT_EQ(e.GetBytes(u"a\u0100\u017F\u4E00"), (TBytes{'a', 0x80, 0xFF, '?'}));
  EXPECT_EQ(e.GetString(TBytes{0x80, 0x41}), u"\u0100A");
}

TEST_F(KRLEncodingTest, NewEncodingByCodePage) {
  struct Case {
    int codePage;
    int expected;
    const char16_t* className;
  };
  // Code page 0 stands for the default one, which the fixture has set to 1250. Only 895 gets the
  // table class; the others come from the platform's classes.
  const Case cases[] = {
      {1250, 1250, u"TMBCSEncoding"},    {1252, 1252, u"TMBCSEncoding"},
      {852, 852, u"TMBCSEncoding"},      {28592, 28592, u"TMBCSEncoding"},
      {20127, 20127, u"TMBCSEncoding"},  {65001, 65001, u"TUTF8Encoding"},
      {1200, 1200, u"TUnicodeEncoding"}, {1201, 1201, u"TBigEndianUnicodeEncoding"},
      {0, 1250, u"TMBCSEncoding"},       {895, 895, u"TKxEncodingCP895"},
      {28591, 28591, u"TMBCSEncoding"},
  };
  for (const Case& c : cases) {
    const auto e = KRLEncoding::NewEncoding(c.codePage);
    EXPECT_EQ(e->CodePage(), c.expected) << c.codePage;
    EXPECT_EQ(e->ClassName(), c.className) << c.codePage;
  }
}

TEST_F(KRLEncodingTest, NewEncodingByName) {
  // The name must match to the character, including its three spaces; with a single space the
  // creation fails.
  EXPECT_EQ(KRLEncoding::NewEncoding(u"895   (Kamenicky)")->ClassName(), u"TKxEncodingCP895");
  EXPECT_EQ(KRLEncoding::NewEncoding(u"utf-8")->CodePage(), 65001);
  EXPECT_EQ(KRLEncoding::NewEncoding(u"windows-1250")->CodePage(), 1250);
  // XML declarations and stream texts name the ISO code pages.
  for (const char16_t* name : {u"ISO-8859-1", u"latin1"}) {
    const auto e = KRLEncoding::NewEncoding(StringView(name));
    EXPECT_EQ(e->CodePage(), 28591) << StringToUtf8(name);
    EXPECT_EQ(e->GetBytes(u"é"), TBytes{0xE9});
  }
  EXPECT_EQ(KRLEncoding::NewEncoding(u"ISO-8859-2")->CodePage(), 28592);
  EXPECT_EQ(KRLEncoding::Convert(TBytes{0xE9, 0xFC}, 28591, 1250), (TBytes{0xE9, 0xFC}));
  EXPECT_EQ(KRLEncoding::Convert(TBytes{0xE8}, 1250, 28591), TBytes{'?'});
}

TEST_F(KRLEncodingTest, CreationFailuresCarryThePlatformText) {
  try {
    KRLEncoding::NewEncoding(12345);
    ADD_FAILURE();
  } catch (const EKRLEncoding& e) {
    // The part in brackets is the platform's own message, kept behind the text that names the code
    // page.
    EXPECT_EQ(e.Message(), u"Nie je možné vytvoriť triedu pre kódovú stránku 12345. [Invalid code page]");
    EXPECT_EQ(e.ClassName(), u"EKRLEncoding");
  }
  for (const char16_t* name : {u"no-such", u"895 (Kamenicky)"}) {
    try {
      KRLEncoding::NewEncoding(StringView(name));
      ADD_FAILURE() << StringToUtf8(name);
    } catch (const EKRLEncoding& e) {
      EXPECT_EQ(e.Message(), u"Nie je možné vytvoriť triedu pre kódovanie " + String(name) + u". [Invalid encoding name]");
    }
  }
}

TEST_F(KRLEncodingTest, ConvertText) {
  const String text = u"Čaj ľ";
  // Two bytes per character with the low one first, so Č (U+010C) gives 0C 01. The result holds no
  // preamble; WritePreamble deals with that separately.
  EXPECT_EQ(KRLEncoding::Convert(text, 1200), (TBytes{0x0C, 0x01, 'a', 0, 'j', 0, ' ', 0, 0x3E, 0x01}));
  EXPECT_EQ(AsText(KRLEncoding::Convert(text, 65001)), "\xC4\x8C" "aj \xC4\xBE");
  EXPECT_EQ(AsText(KRLEncoding::Convert(text, 1250)), "\xC8" "aj \xBE");
  EXPECT_EQ(AsText(KRLEncoding::Convert(text, 0)), "\xC8" "aj \xBE");
  EXPECT_EQ(AsText(KRLEncoding::Convert(text, 895)), "\x80" "aj \x8C");
  EXPECT_EQ(AsText(KRLEncoding::Convert(u"Ж€", 28592)), "??");
  const auto oem = KRLEncoding::NewEncoding(852);
  // An encoding can also be passed ready-made, which spares creating one for each call.
  EXPECT_EQ(AsText(KRLEncoding::Convert(u"č", *oem)), "\x9F");
  EXPECT_THROW(KRLEncoding::Convert(text, 12345), EKRLEncoding);
}

TEST_F(KRLEncodingTest, ConvertToCodePageMinusOneIsAProgrammingError) {
  // Code page -1 trips an assertion, unlike an unknown number such as 12345, which raises
  // EKRLEncoding.
  try {
    KRLEncoding::Convert(u"x", -1);
    ADD_FAILURE();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), u"Assertion failure (kx/krl/iKRLEncodings, line 169)");
  }
}

TEST_F(KRLEncodingTest, ConvertBytesBetweenCodePages) {
  struct Case {
    int from;
    int to;
    std::string input;
    std::string expected;
  };
  // The character is kept, not the byte: 0xE8 is č (U+010D) in 1250, so it becomes 0x9F in 852 and
  // C4 8D in UTF-8. What the target page lacks becomes '?'.
  const Case cases[] = {
      {1250, 852, "\xE8\x9A\x9E", "\x9F\xE7\xA7"},      // č š ž
      {895, 1250, "\x80\xA9\xE1", "\xC8\xF8?"},          // Č ř, β is not in 1250
      {1250, 65001, "\xE8", "\xC4\x8D"},
      {65001, 1200, "\xC4\x8D", "\x0D\x01"},
      {1200, 1201, std::string("\x0D\x01", 2), "\x01\x0D"},
      {28592, 1250, "\xA9\xB5", "\x8A\xBE"},            // Š ľ
  };
  for (const Case& c : cases) {
    const TBytes out = KRLEncoding::Convert(TBytes(c.input.begin(), c.input.end()), c.from, c.to);
    EXPECT_EQ(AsText(out), c.expected) << c.from << " -> " << c.to;
  }
  // An unknown code page raises on either side, source or target.
  EXPECT_THROW(KRLEncoding::Convert(TBytes{0x41}, 1250, 12345), EKRLEncoding);
  EXPECT_THROW(KRLEncoding::Convert(TBytes{0x41}, 12345, 1250), EKRLEncoding);
}

TEST_F(KRLEncodingTest, WritePreamble) {
  struct Case {
    int codePage;
    TBytes expected;
  };
  // Only the Unicode encodings have a preamble; for single-byte pages nothing is written and the
  // call still succeeds.
  const Case cases[] = {
      {65001, {0xEF, 0xBB, 0xBF}}, {1200, {0xFF, 0xFE}}, {1201, {0xFE, 0xFF}}, {1250, {}}, {895, {}},
  };
  for (const Case& c : cases) {
    RecordingStream stream;
    KRLEncoding::WritePreamble(&stream, c.codePage);
    EXPECT_EQ(stream.written, c.expected) << c.codePage;
  }
}

TEST_F(KRLEncodingTest, WritePreambleChecksTheStreamFirst) {
  struct Case {
    RecordingStream* stream;
    int codePage;
    const char16_t* message;
  };
  RecordingStream moved(3);
  // The rows with 12345 fix the order of the checks: a missing stream is reported first, then a
  // position other than 0, and only then the unknown code page.
  const Case cases[] = {
      {nullptr, 65001, u"Nie je možné zapísať preamble do nevytvoreného streamu."},
      {nullptr, 12345, u"Nie je možné zapísať preamble do nevytvoreného streamu."},
      {&moved, 65001, u"Pre zápis preamble musí byť stream nastavený na pozíciu 0."},
      {&moved, 12345, u"Pre zápis preamble musí byť stream nastavený na pozíciu 0."},
  };
  for (const Case& c : cases) {
    try {
      KRLEncoding::WritePreamble(c.stream, c.codePage);
      ADD_FAILURE();
    } catch (const EKRLEncoding& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // A refused call leaves the stream untouched.
  EXPECT_TRUE(moved.written.empty());
  RecordingStream fresh;
  EXPECT_THROW(KRLEncoding::WritePreamble(&fresh, 12345), EKRLEncoding);
}

TEST_F(KRLEncodingTest, ConsoleCodePageIsUtf8) { EXPECT_EQ(KRLEncoding::ConsoleCodePage(), 65001); }

TEST_F(KRLEncodingTest, CorrectToAnsiCharacters) {
  struct Case {
    String input;
    String expected;
  };
  // Replacement works on UTF-16 units after composition, so a character outside the basic plane,
  // stored as two units, gives two question marks. À is an ordinary letter but is not in code page
  // 1250.
  const Case cases[] = {
      {u"Žluťoučký kůň úpěl ďábelské ódy", u"Žluťoučký kůň úpěl ďábelské ódy"},
      {u"ĽŠČŤŽÝÁÍÉÄÔŇĹŔ ľščťžýáíéäôňĺŕ", u"ĽŠČŤŽÝÁÍÉÄÔŇĹŔ ľščťžýáíéäôňĺŕ"},
      {u"c\u030C", u"č"},  // composed first, so it survives
      {u"Ж€ß", u"?€ß"},
      {u"À", u"?"},
      {u"\U0001F600", u"??"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KRLEncoding::CorrectToAnsiCharacters(c.input), c.expected) << StringToUtf8(c.input);
    // The same replacement as a conversion to code page 1250.
    const String nfc = TEncodingHelper::NormalizeNFC(c.input);
    EXPECT_EQ(KRLEncoding::NationalAnsiEncoding().GetString(KRLEncoding::Convert(nfc, 1250)), c.expected);
  }
}

TEST_F(KRLEncodingTest, RemoveDiacritics) {
  struct Case {
    String input;
    String expected;
  };
  // Letters are split into base and combining marks and the marks are dropped, so č becomes c.
  // U+1D167 is a mark stored as two units; it has to be recognised as one code point or half of it
  // would remain.
  const Case cases[] = {
      {u"Žluťoučký kůň", u"Zlutoucky kun"},
      {u"ĽŠČŤŽÝÁÍÉÄÔŇ", u"LSCTZYAIEAON"},
      {u"", u""},
      {u"a1-€ ß ø", u"a1-€ ß ø"},  // no canonical decomposition: kept
      {u"e\u0301\U0001D167x", u"ex"},  // combining marks, also outside the basic plane
  };
  for (const Case& c : cases) EXPECT_EQ(KRLEncoding::RemoveDiacritics(c.input), c.expected) << StringToUtf8(c.input);
}

TEST_F(KRLEncodingTest, EncodingHelper) {
  EXPECT_EQ(TEncodingHelper::NormalizeNFC(u"c\u030Ca"), u"ča");
  EXPECT_EQ(TEncodingHelper::NormalizeNFC(u""), u"");
  EXPECT_EQ(TEncodingHelper::ReEncode(KRLEncoding::NationalAnsiEncoding(), u""), u"");
  // Text is encoded and decoded again with the same encoding, so what that encoding cannot hold
  // comes back as '?'.
  EXPECT_EQ(TEncodingHelper::ReEncode(KRLEncoding::NationalAnsiEncoding(), u"čЖ"), u"č?");
  String illFormed = u"ab";
  // A lone surrogate makes the text ill-formed. It is appended as a number because C++ does not
  // allow it as an escape in a literal.
  illFormed += char16_t(0xD800);
  illFormed += u"c";
  try {
    TEncodingHelper::NormalizeNFC(illFormed);
    ADD_FAILURE();
  } catch (const Exception& e) {
    // The plain base class is raised here, so a handler for EKRLEncoding alone would not catch it.
    EXPECT_EQ(e.ClassName(), u"Exception");
    EXPECT_EQ(e.Message(), u"Chyba pri normalizácii reťazca, kód: -2");
  }
  // CorrectToAnsiCharacters composes its input first, so ill-formed text raises there too instead
  // of turning into '?'.
  EXPECT_THROW(KRLEncoding::CorrectToAnsiCharacters(illFormed), Exception);
}

}  // namespace
}  // namespace kx
