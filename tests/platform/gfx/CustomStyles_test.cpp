/*
 * Loads a style text into a TCustomStyle and checks the answers a control would get from it:
 * colours, margins, named objects and text drawing. A colour lookup starts at the closest entry of
 * the style, goes on to broader sections or the style's own system colours, and ends at the
 * built-in system look. TStyleManager keeps the address of the active style and hands it out
 * through StyleServices, so a style has to be unregistered, or the manager reset, before the
 * object dies.
 */
#include "platform/gfx/CustomStyles.h"

#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "fakes/TempFolder.h"

namespace kx {
namespace {

// The first three bytes are the UTF-8 mark, which decides how the accented letters of the name are
// read. A hex escape runs on while hex digits follow: \xA1 can stand before the letter o, but
// would swallow one from a to f. The tests rely on the gaps too: clWindow has no entry and the hot
// button has no margins.
const char kStyleFile[] =
    "\xEF\xBB\xBF; a test style\r\n"
    "[Style]\r\n"
    "Name=Sk\xC3\xBA\xC5\xA1obn\xC3\xBD\r\n"
    "[SystemColors]\r\n"
    "clBtnFace=$00102030\r\n"
    "clWindowText=clNavy\r\n"
    "clHighlight=not a colour\r\n"
    "[StyleColors]\r\n"
    "Edit=$0000FF00\r\n"
    "[StyleFonts]\r\n"
    "ButtonTextNormal=clRed\r\n"
    "[Element.Button.1.0]\r\n"
    "FillColor=$00112233\r\n"
    "ContentMargins=3, 2, 4, 1\r\n"
    "[Element.Button.1]\r\n"
    "TextColor=clMaroon\r\n"
    "[Element.Button]\r\n"
    "BorderColor=clBlue\r\n"
    "[Element.TextLabel]\r\n"
    "FillColor=clNone\r\n"
    "[Object.Button]\r\n"
    "Kind=Text\r\n"
    "TextAlignment=4\r\n"
    "Color=clGreen\r\n"
    "[Object.Background]\r\n"
    "Kind=Bitmap\r\n";

class CustomStylesTest : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    // The -1 keeps the literal's closing zero out of the file.
    WriteFile("test.style", TBytes(kStyleFile, kStyleFile + sizeof kStyleFile - 1));
    style.LoadFromFile(PathOf("test.style"));
  }
  void TearDown() override {
    // The manager may still hold the address of style, a member that is destroyed after TearDown,
    // so it has to let go here.
    TStyleManager::Reset();
    TempFolder::TearDown();
  }
  TCustomStyle style;
};

TEST_F(CustomStylesTest, ATestStyleFileAnswersItsColours) {
  EXPECT_EQ(style.Name(), u"Skúšobný");
  EXPECT_FALSE(style.IsSystemStyle());
  struct Case {
    const char* name;
    TColor actual;
    TColor expected;
  };
  // scPanel has no entry under [StyleColors] and takes the file's clBtnFace, 0x102030;
  // sfEditBoxTextNormal ends in the same way at the file's clWindowText, clNavy. clHighlight has
  // text that is no colour and so counts as absent, which leaves the plain system colour.
  const Case cases[] = {
      {"system colour from the file", style.GetSystemColor(clBtnFace), 0x102030},
      {"system colour by name", style.GetSystemColor(clWindowText), clNavy},
      {"system colour not in the file", style.GetSystemColor(clWindow), 0xFFFFFF},
      {"a broken value is no value", style.GetSystemColor(clHighlight), ColorToRGB(clHighlight)},
      {"plain colour unchanged", style.GetSystemColor(clRed), clRed},
      {"style colour", style.GetStyleColor(scEdit), 0x00FF00},
      {"style colour through the style's system colours", style.GetStyleColor(scPanel), 0x102030},
      {"style font colour", style.GetStyleFontColor(sfButtonTextNormal), clRed},
      {"style font colour falling back", style.GetStyleFontColor(sfEditBoxTextNormal), clNavy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST_F(CustomStylesTest, ElementColoursComeFromTheMostPreciseSection) {
  // The normal button looks in [Element.Button.1.0] for its part and state, then in
  // [Element.Button.1] for the part, then in [Element.Button]. The search is made per colour, so a
  // section that lacks one colour does not stop it: the hot button finds its text colour at the
  // part and its border would come from the element.
  const TThemedElementDetails normal = style.GetElementDetails(tbPushButtonNormal);
  const TThemedElementDetails hot = style.GetElementDetails(tbPushButtonHot);
  TColor color = 0;
  ASSERT_TRUE(style.GetElementColor(normal, ecFillColor, color));
  EXPECT_EQ(color, 0x112233);
  ASSERT_TRUE(style.GetElementColor(hot, ecTextColor, color));
  EXPECT_EQ(color, clMaroon) << "the part's section";
  ASSERT_TRUE(style.GetElementColor(style.GetElementDetails(tbCheckBoxCheckedNormal), ecBorderColor, color));
  EXPECT_EQ(color, clBlue) << "the element's section";
  ASSERT_TRUE(style.GetElementColor(hot, ecFillColor, color));
  EXPECT_EQ(color, ColorToRGB(cl3DLight)) << "the system look's colour";
  ASSERT_TRUE(style.GetElementColor(style.GetElementDetails(tbGroupBoxNormal), ecBorderColor, color));
  EXPECT_EQ(color, clBlue);
  // clNone written in the file is an answer of its own: the call returns false instead of going on
  // to the system look.
  EXPECT_FALSE(style.GetElementColor(style.GetElementDetails(ttlTextLabelNormal), ecFillColor, color));

  auto canvas = WhiteCanvas(10, 10);
  // One drawing mixes sections: the border comes from [Element.Button] and the fill from
  // [Element.Button.1.0].
  style.DrawElement(canvas->Handle(), normal, Rect(0, 0, 10, 10));
  EXPECT_EQ(canvas->Pixel(0, 0), clBlue);
  EXPECT_EQ(canvas->Pixel(5, 5), 0x112233);
}

TEST_F(CustomStylesTest, ContentRectanglesFollowTheMarginsOrAreEmpty) {
  TRect content;
  EXPECT_TRUE(style.GetElementContentRect(nullptr, style.GetElementDetails(tbPushButtonNormal), Rect(10, 10, 50, 30), content));
  // ContentMargins are read as left, top, right, bottom: 10 + 3 = 13, 10 + 2 = 12, 50 - 4 = 46 and
  // 30 - 1 = 29.
  EXPECT_EQ(content, Rect(13, 12, 46, 29));
  // The call returns true even without margins, so a caller has to look at the rectangle to learn
  // that there are none.
  EXPECT_TRUE(style.GetElementContentRect(nullptr, style.GetElementDetails(tbPushButtonHot), Rect(10, 10, 50, 30), content));
  EXPECT_EQ(content, TRect{}) << "no margins for that state";
  TElementMargins margins;
  EXPECT_TRUE(style.GetElementMargins(nullptr, style.GetElementDetails(tbPushButtonNormal), margins));
  // The structure lists left and right before top and bottom, hence 3, 4, 2, 1 for the file's 3,
  // 2, 4, 1.
  EXPECT_EQ(margins, (TElementMargins{3, 4, 2, 1}));
  EXPECT_TRUE(style.GetElementMargins(nullptr, style.GetElementDetails(tbPushButtonHot), margins));
  EXPECT_EQ(margins, TElementMargins{});
}

TEST_F(CustomStylesTest, TheSourceHoldsTheNamedObjects) {
  const TStyleSource* source = style.Source();
  ASSERT_TRUE(source->HasStyleObjects());
  ASSERT_EQ(source->Objects().size(), 2u);
  // Object names are found without regard to case: the section is [Object.Button].
  const TStyleSourceObject* button = source->FindObject(u"button");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->IsText());
  EXPECT_EQ(button->TextAlignment, 4);
  EXPECT_EQ(button->Color, clGreen);
  EXPECT_FALSE(source->FindObject(u"Background")->IsText());
  EXPECT_EQ(source->FindObject(u"MenuItem"), nullptr);
  // A style that never loaded a file still gives a source to ask, one without objects, so callers
  // need no null check for it.
  TCustomStyle empty;
  EXPECT_FALSE(empty.Source()->HasStyleObjects());
  EXPECT_EQ(empty.Name(), u"");
}

TEST_F(CustomStylesTest, AFileThatIsNoStyleChangesNothing) {
  WriteFile("plain.ini", TBytes{'[', 'a', ']', '\n', 'b', '=', '1', '\n'});
  try {
    style.LoadFromFile(PathOf("plain.ini"));
    FAIL();
  } catch (const ECustomStyleException& e) {
    EXPECT_EQ(e.Message(), u"The style file has no [Style] section");
  }
  // The failed load has left the earlier colours in place.
  EXPECT_EQ(style.GetStyleColor(scEdit), 0x00FF00);
  EXPECT_THROW(style.LoadFromFile(PathOf("missing.style")), EFOpenError);
  // Without a byte-order mark the text is read in code page 1250.
  WriteFile("ansi.style", TBytes{'[', 'S', 't', 'y', 'l', 'e', ']', '\n', 'N', 'a', 'm', 'e', '=', 0x8A, 't', 'y', 'l', '\n'});
  style.LoadFromFile(PathOf("ansi.style"));
  EXPECT_EQ(style.Name(), u"Štyl");
}

TEST_F(CustomStylesTest, TheManagerActivatesRegisteredStylesByObjectOrName) {
  int changes = 0;
  struct Counter {
    int* n;
    void Changed(void*) { ++*n; }
  } counter{&changes};
  TStyleManager::OnStyleChanged = TNotifyEvent::Of<&Counter::Changed>(&counter);
  // Setting a style by its address also registers it, which is why its name appears in the list
  // below, after the system style.
  TStyleManager::SetStyle(&style);
  EXPECT_TRUE(TStyleManager::IsCustomStyleActive());
  EXPECT_EQ(&StyleServices(), &style);
  EXPECT_EQ(StyleServices().GetStyleColor(scEdit), 0x00FF00);
  EXPECT_EQ(TStyleManager::StyleNames(), (std::vector<String>{u"Windows", u"Skúšobný"}));
  EXPECT_TRUE(TStyleManager::TrySetStyle(u"windows"));
  EXPECT_FALSE(TStyleManager::IsCustomStyleActive());
  EXPECT_FALSE(TStyleManager::TrySetStyle(u"Unknown"));
  EXPECT_THROW(TStyleManager::SetStyle(u"Unknown"), ECustomStyleException);
  TStyleManager::SetStyle(u"SKúšOBNý");  // case is folded for a to z only
  EXPECT_EQ(&TStyleManager::ActiveStyle(), &style);
  TStyleManager::UnRegisterStyle(&style);
  EXPECT_TRUE(TStyleManager::ActiveStyle().IsSystemStyle()) << "the active style went: the system look";
  EXPECT_EQ(TStyleManager::Style(u"Skúšobný"), nullptr);
  // The four are the style set by address, the switch to Windows, the style set by name and the
  // fall back when the active style is unregistered. The two attempts with an unknown name notify
  // nobody.
  EXPECT_EQ(changes, 4);
}

// A style that replaces the engine's text drawing and element mapping, as a maker's style does.
class OwnStyle : public TCustomStyle {
 public:
  using TCustomStyleServices::GetElementDetails;
  // An override hides the base overloads for the other element kinds; the using declaration above
  // keeps them callable on this class.
  TThemedElementDetails GetElementDetails(TThemedButton ADetail) const override {
    if (ADetail == tbPushButtonDefaulted) return TCustomStyle::GetElementDetails(tbPushButtonPressed);
    return TCustomStyle::GetElementDetails(ADetail);
  }
  // Counts the calls that reach DoDrawText, whether they draw or measure.
  int texts = 0;

 protected:
  bool DoDrawText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect, TTextFormat AFormat,
                  const TStyleTextOptions& AOptions, int ADPI) override {
    ++texts;
    return TCustomStyle::DoDrawText(ADC, ADetails, AText, ARect, AFormat, AOptions, ADPI);
  }
};

TEST_F(CustomStylesTest, TheVirtualOperationsAreWhatCallersReach) {
  FixedMetricsScope fixed;
  OwnStyle own;
  TStyleManager::SetStyle(&own);
  EXPECT_EQ(StyleServices().GetElementDetails(tbPushButtonDefaulted), (TThemedElementDetails{teButton, 1, 2}));
  auto canvas = WhiteCanvas(20, 20);
  TRect rect{0, 0, 20, 20};
  StyleServices().DrawText(canvas->Handle(), StyleServices().GetElementDetails(tbPushButtonNormal), u"x", rect, {});
  TRect extent;
  StyleServices().GetTextExtent(canvas->Handle(), StyleServices().GetElementDetails(tbPushButtonNormal), u"x", {}, extent);
  EXPECT_EQ(own.texts, 2) << "measuring goes through the same operation";
  // own is a local and dies before TearDown resets the manager, so it has to be unregistered here.
  TStyleManager::UnRegisterStyle(&own);
}

}  // namespace
}  // namespace kx
