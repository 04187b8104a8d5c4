/*
 * Checks the text, number, list and keyboard helpers, for the greater part with tables of inputs
 * and expected results. Cases that depend on the regional settings are written with '_' and '#'
 * and get the current separators from WithSeparators before they are compared. The keyboard tests
 * replace the global keyboard input with a recorder, send key strokes and compare the recorded
 * presses, releases and message pumps. Tests of the typing pause also pin the clock, so that time
 * moves only as the test lets it.
 */
#include "bo/uFrameworkHelpers.h"

#include <gtest/gtest.h>

#include "RecordingKeyboard.h"
#include "core/iFormatSettings.h"

namespace kx {
namespace {

// The current settings' separators, written into a case's text where it has '_' (thousands)
// and '#' (decimal).
String WithSeparators(StringView AText) {
  // Read anew on each call, so the expected texts follow the settings in force at that moment.
  const TFormatSettings settings = KRLFormatSettings::New();
  String result(AText);
  for (char16_t& c : result) {
    if (c == u'_') c = settings.ThousandSeparator;
    if (c == u'#') c = settings.DecimalSeparator;
  }
  return result;
}

TEST(FrameworkHelpers, RemoveThousandSeparators) {
  const struct {
    const char16_t* text;
    // Both columns go through WithSeparators. "1 234" keeps its blank, because a plain blank is
    // not the separator being removed, and a text made of separators alone becomes empty.
    const char16_t* expected;
  } cases[] = {{u"", u""}, {u"1_234_567#50", u"1234567#50"}, {u"1 234", u"1 234"}, {u"___", u""}};
  for (const auto& c : cases)
    EXPECT_EQ(RemoveThousandSeparators(WithSeparators(c.text)), WithSeparators(c.expected)) << StringToUtf8(c.text);
}

TEST(FrameworkHelpers, FormatNumberTextRegroupsTheIntegerDigits) {
  // Only the expected column goes through WithSeparators; commas and full stops in the input are
  // literal. Grouping runs from the right over the integer part and leaves out the sign:
  // "-1234567,891" has the integer digits 1234567 and gives 1_234_567. An 'e' or 'E' ends the
  // integer part as well, so 1234e5 becomes 1_234e5.
  const struct {
    const char16_t* text;
    bool thousands;
    const char16_t* expected;
  } cases[] = {
      {u"-1234567,891", true, u"-1_234_567,891"},
      {u"1234e5", true, u"1_234e5"},
      {u"1234E5", true, u"1_234E5"},
      {u"123", true, u"123"},
      {u"1234", true, u"1_234"},
      {u"123456", true, u"123_456"},
      {u"+1234567.5", true, u"+1_234_567.5"},
      {u"1,234.5", true, u"1,_234.5"},  // "." is the decimal separator; the comma counts as a digit
      {u"+", true, u"+"},
      {u"-", true, u"-"},
      {u"", true, u""},
      {u"12345", false, u"12345"},
      {u"-1234567,891", false, u"-1234567,891"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumberText(c.text, c.thousands), WithSeparators(c.expected)) << StringToUtf8(c.text);
}

TEST(FrameworkHelpers, IsIDFieldNameAndLocalizedBooleansComeWithTheHelpers) {
  // Letter case does not matter. "_ID" at the end is enough, even with nothing before it, and
  // "ObjId" passes without an underscore, while a bare "ID" or a trailing "S" does not.
  const struct {
    const char16_t* name;
    bool expected;
  } cases[] = {{u"_ID", true},   {u"FIRM_ID", true}, {u"firm_Id", true}, {u"ObjId", true},
               {u"ID", false},   {u"OBJIDS", false}, {u"X_IDS", false},  {u"OBJ", false}};
  for (const auto& c : cases) EXPECT_EQ(IsIDFieldName(c.name), c.expected) << StringToUtf8(c.name);
  EXPECT_EQ(BoolToLocalizedText(true), u"Áno");
  EXPECT_EQ(BoolToLocalizedText(false), u"Nie");
}

TEST(FrameworkHelpers, OperationRightsMask) {
  // The mask is a single bit. A negative index counts as 0 and gives 1, and an index above 31
  // wraps round at 32: 33 becomes bit 1 and gives 2.
  const struct {
    std::int32_t index;
    std::uint32_t mask;
  } cases[] = {{0, 1}, {-5, 1}, {1, 2}, {3, 8}, {31, 0x80000000u}, {32, 1}, {33, 2}, {INT32_MIN, 1}};
  for (const auto& c : cases) EXPECT_EQ(OperationRightsMask(c.index), c.mask) << c.index;
}

TEST(FrameworkHelpers, TryTextToFloatAcceptsOnlyNumberCharacters) {
  // Held in variables because the function takes the separator by pointer; a null pointer selects
  // the current decimal separator.
  const char16_t comma = u',';
  const char16_t point = u'.';
  const struct {
    const char16_t* text;
    const char16_t* separator;
    bool converted;
    double value;
  } cases[] = {
      {u"1,5", &comma, true, 1.5},
      {u"1.5", &point, true, 1.5},
      {u"1.5", &comma, false, 0},   // the full stop is no allowed character then
      {u"1 000", &comma, false, 0}, // nor is a blank
      {u"-2,5e3", &comma, true, -2500},
      {u"+7", nullptr, true, 7},
      {u"1,5", nullptr, true, 1.5},  // the current decimal separator is a comma
      {u"1x", &comma, false, 0},
      {u"1,5€", &comma, false, 0},
      {u"1,2,3", &comma, false, 0},  // allowed characters, but no number
      {u"", &comma, false, 0},
  };
  for (const auto& c : cases) {
    // A start value that no case converts to. After a refused text it must still be there, which
    // shows that the output is written on success only.
    double value = -99;
    EXPECT_EQ(TryTextToFloat(c.text, value, c.separator), c.converted) << StringToUtf8(c.text);
    EXPECT_EQ(value, c.converted ? c.value : -99) << StringToUtf8(c.text);
  }
}

TEST(FrameworkHelpers, TryTextToFloatConvertsTheWholeOfALongText) {
  // 200 digits: cutting at 127 characters would read a number 73 decimal places smaller.
  const String digits = u"1" + String(199, u'0');
  double value = 0;
  ASSERT_TRUE(TryTextToFloat(digits, value));
  EXPECT_DOUBLE_EQ(value, 1e199);
  // The 1 stands in decimal place 151, after 150 zeros, hence 1e-151. The comma is read as the
  // current decimal separator, since no separator is passed.
  const String fraction = u"0," + String(150, u'0') + u"1";
  ASSERT_TRUE(TryTextToFloat(fraction, value));
  EXPECT_DOUBLE_EQ(value, 1e-151);
}

TEST(FrameworkHelpers, TextEqualsFoldsAsciiCaseOnly) {
  // '[' and '{' differ by the same bit as an upper and a lower case letter, and so do '@' and '`'.
  // They must stay different, so folding has to be limited to the letters A to Z. The accented
  // pair is not folded either.
  const struct {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  } cases[] = {{u"Abc", u"aBC", true}, {u"", u"", true},      {u"Ábc", u"ábc", false}, {u"Ábc", u"Ábc", true},
               {u"abc", u"abcd", false}, {u"a1[", u"A1{", false}, {u"@", u"`", false}};
  for (const auto& c : cases) EXPECT_EQ(TextEquals(c.a, c.b), c.equal) << StringToUtf8(c.a) << "/" << StringToUtf8(c.b);
}

TEST(FrameworkHelpers, RemoveQuotedParts) {
  // The quotes go together with what they enclose. A quote that is not closed removes the rest of
  // the text: ab"cd leaves ab.
  const struct {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {{u"x\"bc\"y", u"xy"}, {u"ab\"cd", u"ab"}, {u"\"\"", u""}, {u"", u""}, {u"a\"b\"c\"d\"e", u"ace"},
               {u"plain", u"plain"}};
  for (const auto& c : cases) EXPECT_EQ(RemoveQuotedParts(c.text), c.expected) << StringToUtf8(c.text);
}

TEST(FrameworkHelpers, FormatFloatNumberUsesTheCurrentSeparators) {
  EXPECT_EQ(FormatFloatNumber(1234567.891, 15, 2), WithSeparators(u"1_234_567#89"));
  // A half is rounded away from zero, so -0.5 without decimals gives -1. The next case shows
  // missing decimals filled up with zeros.
  EXPECT_EQ(FormatFloatNumber(-0.5, 15, 0), WithSeparators(u"-1"));
  EXPECT_EQ(FormatFloatNumber(12.5, 15, 3), WithSeparators(u"12#500"));
}

TEST(FrameworkHelpers, FillItemsAndIndexes) {
  TStringList list;
  TStringList indexes;
  // Both lists start with an entry, to show that filling replaces the contents and does not
  // append.
  list.Add(u"old");
  indexes.Add(u"9");
  FillItemsAndIndexes({u"a", u"b", u"c"}, &list, &indexes);
  EXPECT_EQ(list.GetTextStr(), u"a\r\nb\r\nc\r\n");
  EXPECT_EQ(indexes.GetTextStr(), u"0\r\n1\r\n2\r\n");

  // Either list may be null and is then skipped. An empty set of items still clears the lists that
  // are given.
  FillItemsAndIndexes({u"x"}, &list, nullptr);
  EXPECT_EQ(list.GetTextStr(), u"x\r\n");
  FillItemsAndIndexes({}, &list, &indexes);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(indexes.Count(), 0);
  EXPECT_NO_THROW(FillItemsAndIndexes({u"a"}, nullptr, nullptr));
}

// Installs a recording keyboard for the length of one test and provides short builders for the
// expected events. The recorder stays reachable through keyboard_, so a test can read or clear its
// events between calls.
class KeyStrokes : public ::testing::Test {
 protected:
  void SetUp() override {
    keyboard_ = MakeRef<TRecordingKeyboard>();
    SetKeyboardInput(keyboard_);
  }
  // The keyboard input is global, so the recorder is taken out again and does not reach the tests
  // that follow.
  void TearDown() override { SetKeyboardInput(nullptr); }

  static TRecordedKey Down(std::uint8_t AKey, std::uint8_t AScan, std::uint32_t AFlags = 0, std::uint64_t ATicks = 0) {
    return {AKey, AScan, AFlags, false, ATicks};
  }
  static TRecordedKey Up(std::uint8_t AKey, std::uint8_t AScan, std::uint32_t AFlags = 0, std::uint64_t ATicks = 0) {
    return {AKey, AScan, AFlags | KEYEVENTF_KEYUP, false, ATicks};
  }
  // A pump entry marks a pause in the typing, in which messages are handled; it carries no key,
  // only the tick count.
  static TRecordedKey Pump(std::uint64_t ATicks) { return {0, 0, 0, true, ATicks}; }
  // Works on a copy with the ticks set to 0, for tests that compare the order of the keys and not
  // their timing.
  std::vector<TRecordedKey> EventsWithoutTicks() const {
    auto events = keyboard_->Events;
    for (auto& e : events) e.Ticks = 0;
    return events;
  }

  Ref<TRecordingKeyboard> keyboard_;
};

TEST_F(KeyStrokes, ModifiersArePressedCtrlShiftAltAndReleasedInReverse) {
  // Ctrl, Shift and Alt go down in this fixed order, whatever order a case lists them in, and come
  // up in reverse. For 0x0141 only the low byte 0x41 counts, which is 'A'.
  const TRecordedKey ctrlDown = Down(VK_CONTROL, 0x1D), shiftDown = Down(VK_SHIFT, 0x2A), altDown = Down(VK_MENU, 0x38);
  const TRecordedKey ctrlUp = Up(VK_CONTROL, 0x1D), shiftUp = Up(VK_SHIFT, 0x2A), altUp = Up(VK_MENU, 0x38);
  const struct {
    const char* what;
    std::uint16_t key;
    TShiftState shift;
    bool extended;
    std::vector<TRecordedKey> expected;
  } cases[] = {
      {"no modifier", 'A', {}, false, {Down('A', 0x1E), Up('A', 0x1E)}},
      {"Shift and Ctrl",
       'A',
       {ssShift, ssCtrl},
       false,
       {ctrlDown, shiftDown, Down('A', 0x1E), Up('A', 0x1E), shiftUp, ctrlUp}},
      {"all three, extended key",
       0x0D,
       {ssAlt, ssShift, ssCtrl},
       true,
       {ctrlDown, shiftDown, altDown, Down(0x0D, 0x1C, KEYEVENTF_EXTENDEDKEY), Up(0x0D, 0x1C, KEYEVENTF_EXTENDEDKEY),
        altUp, shiftUp, ctrlUp}},
      {"only the low byte of the key", 0x0141, {ssAlt}, false, {altDown, Down('A', 0x1E), Up('A', 0x1E), altUp}},
      {"mouse buttons are no modifiers", '1', {ssLeft, ssDouble}, false, {Down('1', 0x02), Up('1', 0x02)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder collects across calls, so each case starts from an empty list.
    keyboard_->Events.clear();
    SendKeyStroke(c.key, c.shift, c.extended);
    EXPECT_EQ(EventsWithoutTicks(), c.expected);
  }
}

TEST_F(KeyStrokes, TextIsTypedKeyByKeyWithAPauseAfterEveryFifthCharacter) {
  TClockPin pin;
  pin.TickCount(1000);
  // Moves the pinned clock on by one full pause at a pump, so that the wait can end.
  keyboard_->AdvanceBy = KeyStrokePauseMilliseconds;
  SendTextKeyStrokes(u"abcdeFghij");

  // The first five characters are typed at tick 1000 and the pump is recorded there too. The clock
  // then stands at 1050 for the capital F, which needs Shift around it, and for the rest.
  std::vector<TRecordedKey> expected;
  for (char c : std::string("abcde")) {
    expected.push_back(Down(static_cast<std::uint8_t>(c - 'a' + 'A'), AsciiScanCode(c - 'a' + 'A'), 0, 1000));
    expected.push_back(Up(static_cast<std::uint8_t>(c - 'a' + 'A'), AsciiScanCode(c - 'a' + 'A'), 0, 1000));
  }
  expected.push_back(Pump(1000));
  expected.push_back(Down(VK_SHIFT, 0x2A, 0, 1050));
  expected.push_back(Down('F', 0x21, 0, 1050));
  expected.push_back(Up('F', 0x21, 0, 1050));
  expected.push_back(Up(VK_SHIFT, 0x2A, 0, 1050));
  for (char c : std::string("ghij")) {
    expected.push_back(Down(static_cast<std::uint8_t>(c - 'a' + 'A'), AsciiScanCode(c - 'a' + 'A'), 0, 1050));
    expected.push_back(Up(static_cast<std::uint8_t>(c - 'a' + 'A'), AsciiScanCode(c - 'a' + 'A'), 0, 1050));
  }
  // The tenth character is followed by a pause as well, although no text is left.
  expected.push_back(Pump(1050));
  EXPECT_EQ(keyboard_->Events, expected);
}

TEST_F(KeyStrokes, APinnedTickCountThatNobodyMovesDoesNotHoldTheTypingForever) {
  TClockPin pin;
  pin.TickCount(7);
  SendTextKeyStrokes(u"abcde");
  // Five characters give 10 key events, and a single pump makes 11. The clock stands still here,
  // so a wait that relied on the tick count alone would not return.
  EXPECT_EQ(keyboard_->Events.size(), 11u);
  EXPECT_TRUE(keyboard_->Events.back().Pump);
}

TEST_F(KeyStrokes, ACharacterTheLayoutCannotProduceIsSkippedButCounts) {
  TClockPin pin;
  pin.TickCount(0);
  keyboard_->AdvanceBy = KeyStrokePauseMilliseconds;
  SendTextKeyStrokes(u"ačb\u20AC!");
  // The text has five characters, but the second and the fourth produce no key. They still count,
  // so the pump comes right after '!', which is typed as Shift and 1.
  EXPECT_EQ(EventsWithoutTicks(), (std::vector<TRecordedKey>{Down('A', 0x1E), Up('A', 0x1E), Down('B', 0x30),
                                                             Up('B', 0x30), Down(VK_SHIFT, 0x2A), Down('1', 0x02),
                                                             Up('1', 0x02), Up(VK_SHIFT, 0x2A), Pump(0)}));
  keyboard_->Events.clear();
  // An empty text sends nothing, not even a pump.
  SendTextKeyStrokes(u"");
  EXPECT_TRUE(keyboard_->Events.empty());
}

}  // namespace
}  // namespace kx
