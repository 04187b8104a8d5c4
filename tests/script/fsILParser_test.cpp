/*
 * Checks how TfsILParser turns script source into an XML-coded program, led by a grammar that is
 * itself XML text. Grammar builds that text, the fixture registers it under a language name, and
 * Make compiles a source with a fresh parser. Tests then look at the saved XML, at the item tree,
 * or at the error fields the parser leaves in the shared fProgram. Script tools have to be
 * initialized before a language is registered, and a language registered before it is selected.
 * Some tests register a changed grammar of their own first.
 */
#include "script/fsILParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/rtl/Exceptions.h"
#include "script/fsScript.h"
#include "script/fsTools.h"

namespace kx {
namespace {

// A small grammar: "uses" of string-named units, var declarations with name lists, and a block of
// assignments whose right side is a number, a sum, a string or a bracketed report expression.
String Grammar(StringView ASettings = u"", StringView AIdentAttrs = u"", StringView ALoopAttrs = u"") {
  // ASettings lands at the head of the parser section; AIdentAttrs and ALoopAttrs land on the name
  // and on the loop of a var declaration. In the expression switch the sum stands before the plain
  // number: the other way round, "1 + 2" would match as 1 and leave "+ 2" unread. The ':' of a
  // declaration and the ';' after a statement carry no err, so a miss there gives the rule back
  // without a message; the error tests rely on this.
  return String(u"<?xml version=\"1.0\"?>\r\n<language>\r\n<parser>") + String(ASettings) +
         u"<keywords><begin/><end/><var/><uses/></keywords>"
         u"<errors><err1 text=\"'begin' expected\"/><err2 text=\"Identifier expected\"/>"
         u"<err3 text=\"';' expected\"/><err4 text=\"'end' expected\"/><err5 text=\"Expression expected\"/></errors>"
         u"</parser>"
         u"<types><integer type=\"Integer\"/></types>"
         u"<program>"
         u"<optional><keyword text=\"uses\"/><unitlist/><char text=\";\" err=\"err3\"/></optional>"
         u"<optionalloop><vardecl/></optionalloop>"
         u"<keyword text=\"begin\" err=\"err1\"/>"
         u"<optionalloop><statement/><char text=\";\"/></optionalloop>"
         u"<keyword text=\"end\" err=\"err4\"/><char text=\".\"/>"
         u"</program>"
         u"<unitlist node=\"uses\"><loop text=\",\"><string add=\"unit\"/></loop></unitlist>"
         u"<vardecl node=\"var\"><keyword text=\"var\"/><loop text=\",\" " +
         String(ALoopAttrs) + u"><ident add=\"ident\" err=\"err2\" " + String(AIdentAttrs) +
         u"/></loop>"
         u"<char text=\":\"/><ident add=\"type\"/><char text=\";\" err=\"err3\"/></vardecl>"
         u"<statement node=\"assignstmt\"><ident add=\"dsgn\"/><char text=\":\"/><char text=\"=\" skip=\"0\"/>"
         u"<expression/></statement>"
         u"<expression node=\"expr\"><switch err=\"err5\"><sum/><number add=\"number\"/><string add=\"string\"/>"
         u"<char text=\"[\"><frstring/><char text=\"]\"/></char></switch></expression>"
         u"<sum node=\"expr\"><number add=\"number\"/><char text=\"+\" add=\"op\"/><number add=\"number\"/></sum>"
         u"</language>";
}

// GoogleTest builds a new fixture object for each test, so the program, its include path and its
// unit event start fresh. Calls of Make inside one test share fProgram, though.
class TfsILParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tools come first because RegisterLanguage needs them; each test starts with the plain
    // grammar as "Test", whatever an earlier test registered under that name.
    InitializeScriptTools();
    RegisterLanguage(u"Test", Grammar());
  }
  void TearDown() override { FinalizeScriptTools(); }

  // Compiles ASource in language ALang; the XML-coded program goes into fIL as one line.
  bool Make(StringView ASource, StringView ALang = u"Test") {
    // Each call replaces the parser, so items fetched from an earlier ILScript() must not be used
    // after the next Make.
    fParser = std::make_unique<TfsILParser>(&fProgram);
    fParser->SelectLanguage(ALang);
    const bool result = fParser->MakeILScript(ASource);
    // Cleared before the result is tested, so a failed compile leaves an empty text and not that
    // of the call before. An exception from MakeILScript skips this line.
    fIL.clear();
    if (result) {
      TBytesStream stream;
      fParser->ILScript()->SaveToStream(stream);
      fIL = std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    }
    return result;
  }

  // Unit event in the form of a plain function: AData carries the fixture, as passed to
  // TfsGetUnitEvent. The name is logged before the lookup, so fUnitsAsked shows each request in
  // order, and AText stays as it came in when the unit is not in fUnits.
  static void GetUnit(void* AData, TfsScript*, const String& AName, String& AText) {
    auto* self = static_cast<TfsILParserTest*>(AData);
    self->fUnitsAsked.push_back(AName);
    const auto it = self->fUnits.find(AName);
    if (it != self->fUnits.end()) AText = it->second;
  }

  // Declared before fParser, which holds its address, so it is destroyed after the parser.
  TfsScript fProgram{nullptr};
  std::unique_ptr<TfsILParser> fParser;
  std::string fIL;
  std::map<String, String> fUnits;
  std::vector<String> fUnitsAsked;
};

// The types section of the grammar, which the parser copies behind the statements of a compiled
// program.
constexpr const char* kTypes = "<types><integer type=\"Integer\"/></types>";

TEST_F(TfsILParserTest, BuildsTheProgramWithPositionsAndTheTypes) {
  ASSERT_TRUE(Make(u"var a, b: integer;\r\nbegin\r\n  a := 12;\r\n  b := 1 + 2\r\nend."));
  EXPECT_EQ(fProgram.ErrorMsg(), u"");
  EXPECT_EQ(fProgram.ErrorPos(), u"");
  // A node's pos is where its first token starts, while a text item's pos is just behind the
  // token: in "  a := 12;" the expr starts at 3:8 and the number 12 ends before 3:10. pos1 is the
  // end of the expression. The sum gives two nested expr items, because both the expression rule
  // and the sum rule have node="expr".
  EXPECT_EQ(fIL, std::string("<?xml version=\"1.0\"?><program>"
                             "<var pos=\"1:1\"><ident text=\"a\" pos=\"1:6\"/><ident text=\"b\" pos=\"1:9\"/>"
                             "<type text=\"integer\" pos=\"1:18\"/></var>"
                             "<assignstmt pos=\"3:3\"><dsgn text=\"a\" pos=\"3:4\"/>"
                             "<expr pos=\"3:8\" pos1=\"3:10\"><number text=\"12\" pos=\"3:10\"/></expr></assignstmt>"
                             "<assignstmt pos=\"4:3\"><dsgn text=\"b\" pos=\"4:4\"/>"
                             "<expr pos=\"4:8\" pos1=\"4:13\"><expr pos=\"4:8\" pos1=\"4:13\"><number text=\"1\" pos=\"4:9\"/>"
                             "<op text=\"+\" pos=\"4:11\"/><number text=\"2\" pos=\"4:13\"/></expr></expr></assignstmt>") +
                             kTypes + "</program>");
}

TEST_F(TfsILParserTest, AFailedRuleLeavesNoOutput) {
  // The sum rule reads "7" and fails at ";": its lines go, and the plain number is taken instead.
  ASSERT_TRUE(Make(u"begin x := 7; end."));
  // The 7 stands in column 12, so the expr starts at 1:12 and ends at 1:13. A second expr right
  // inside it would be left over from the failed sum rule.
  EXPECT_NE(fIL.find("<expr pos=\"1:12\" pos1=\"1:13\"><number text=\"7\" pos=\"1:13\"/></expr>"), std::string::npos) << fIL;
  EXPECT_EQ(fIL.find("<expr pos=\"1:12\" pos1=\"1:13\"><expr"), std::string::npos);
}

TEST_F(TfsILParserTest, FirstErrorWinsWithItsPosition) {
  struct Case {
    const char16_t* source;
    const char16_t* message;
    const char16_t* pos;
  } cases[] = {
      {u"x := 1;", u"'begin' expected", u"1:1"},
      {u"begin\r\n  x := ;\r\nend.", u"Expression expected", u"2:8"},
      {u"var : integer; begin end.", u"Identifier expected", u"1:5"},
      {u"var a integer; begin end.", u"'begin' expected", u"1:1"},
      {u"begin x := 1 end", u"'end' expected", u"1:7"},  // the statement without its ';' is given back
  };
  // In "x := ;" the switch reports err5 at 2:8; the statement is then given back and 'end' is
  // missed too, but the first message stays. In "var a integer" the missing ':' has no err, so the
  // whole declaration is given back silently and 'begin' is reported at 1:1.
  for (const Case& c : cases) {
    EXPECT_FALSE(Make(c.source)) << std::string(c.source, c.source + 3);
    EXPECT_EQ(fProgram.ErrorMsg(), c.message);
    EXPECT_EQ(fProgram.ErrorPos(), c.pos);
  }
}

TEST_F(TfsILParserTest, ErrorsOfLoopsAreDroppedByTermOrSkip) {
  // Without term or skip, the failed pass after the trailing comma keeps its error.
  EXPECT_FALSE(Make(u"var a, b, : integer; begin end."));
  EXPECT_EQ(fProgram.ErrorMsg(), u"Identifier expected");
  // Column 11 is the ':' behind the trailing comma, where the third name should start. The
  // recorded error alone makes the compile fail.
  EXPECT_EQ(fProgram.ErrorPos(), u"1:11");
  const std::pair<const char16_t*, const char16_t*> variants[] = {{u"term=\"1\"", u""}, {u"", u"skip=\"1\""}};
  for (const auto& [identAttrs, loopAttrs] : variants) {
    // Registering "Test" again replaces its definition, so each variant is tried with only its own
    // attribute set.
    RegisterLanguage(u"Test", Grammar(u"", identAttrs, loopAttrs));
    // The comma stays consumed and the loop still matches.
    ASSERT_TRUE(Make(u"var a, b, : integer; begin end.")) << std::string(fProgram.ErrorMsg().begin(), fProgram.ErrorMsg().end());
    EXPECT_NE(fIL.find("<ident text=\"a\" pos=\"1:6\"/><ident text=\"b\" pos=\"1:9\"/><type"), std::string::npos) << fIL;
  }
}

TEST_F(TfsILParserTest, WithoutErrAFailureHasAnEmptyMessage) {
  RegisterLanguage(u"Bare",
                   u"<?xml version=\"1.0\"?><g><parser/><program><keyword text=\"begin\"/><keyword text=\"end\"/></program></g>");
  // The second "begin" is a real mismatch, so the result is false; only the return value tells of
  // it, as neither message nor position is set.
  EXPECT_FALSE(Make(u"begin begin", u"Bare"));
  EXPECT_EQ(fProgram.ErrorMsg(), u"");
  EXPECT_EQ(fProgram.ErrorPos(), u"");
  // The match ends with the program rule, so text behind it is not an error.
  EXPECT_TRUE(Make(u"begin end and more", u"Bare"));
}

TEST_F(TfsILParserTest, CaseSensitiveGrammarsMatchTheLowerCaseTextOnly) {
  EXPECT_TRUE(Make(u"BEGIN End."));
  RegisterLanguage(u"Strict", Grammar(u"<casesensitive text=\"1\"/>"));
  // The same upper-case BEGIN passes in "Test" above, so the setting alone makes the difference.
  EXPECT_FALSE(Make(u"BEGIN end.", u"Strict"));
  EXPECT_EQ(fProgram.ErrorMsg(), u"'begin' expected");
  EXPECT_TRUE(Make(u"begin end.", u"Strict"));
}

TEST_F(TfsILParserTest, LanguageDirectiveSelectsTheGrammar) {
  RegisterLanguage(u"Strict", Grammar(u"<casesensitive text=\"1\"/>"));
  // The tokenizer counts lines by line feeds, so after a lone CR the source stays on line 1.
  const std::pair<const char16_t*, const char16_t*> lineEnds[] = {{u"\r\n", u"2:1"}, {u"\n", u"2:1"}, {u"\r", u"1:19"}};
  for (const auto& [lineEnd, pos] : lineEnds) {
    // Make selects "Test", where BEGIN would match, so the failure shows that the directive took
    // over. The blank behind the name is not part of it. The directive line still counts for
    // positions: with a lone CR it fills columns 1 to 17, the CR is 18, and BEGIN starts at 19.
    EXPECT_FALSE(Make(u"#language Strict " + String(lineEnd) + u"BEGIN end."));
    EXPECT_EQ(fProgram.ErrorPos(), pos);
    EXPECT_EQ(fParser->LangName(), u"Strict");
    EXPECT_TRUE(Make(u"#LANGUAGE Strict" + String(lineEnd) + u"begin end."));
  }
  // Only at the first character.
  EXPECT_FALSE(Make(u" #language Strict\r\nbegin end."));
  try {
    Make(u"#language Nowhere\r\nbegin end.");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Language 'Nowhere' not found");
  }
}

TEST_F(TfsILParserTest, ReportExpressionBecomesAGetCall) {
  ASSERT_TRUE(Make(u"begin x := [a[1] + ']']; end."));
  // The inner brackets are counted and the ']' inside quotes is passed over, so the expression
  // ends at the bracket in column 23, which is the position all these items get. The text is put
  // in quotes as it stands, without doubling the quotes inside.
  EXPECT_NE(fIL.find("<dsgn pos=\"1:23\"><node text=\"Get\" pos=\"1:23\"/><expr pos=\"1:23\"><string text=\"'a[1] + "
                     "']''\" pos=\"1:23\"/></expr></dsgn>"),
            std::string::npos)
      << fIL;
}

TEST_F(TfsILParserTest, UnitsAreIncludedOnceInReverseOrder) {
  fUnits[u"u1"] = u"uses 'u2'; var a: integer; begin end.";
  fUnits[u"u2"] = u"var b: integer; begin end.";
  fProgram.SetOnGetUnit(TfsGetUnitEvent(&GetUnit, this));
  ASSERT_TRUE(Make(u"uses 'u2', 'u1', 'u2';\r\nbegin end."));
  // The list is worked from its end: the last 'u2' is loaded, then 'u1', and the first 'u2' is
  // dropped as a repeat.
  EXPECT_EQ(fUnitsAsked, (std::vector<String>{u"u2", u"u1"}));
  TfsXMLItem* root = fParser->ILScript()->Root();
  ASSERT_EQ(root->Count(), 3);
  EXPECT_EQ(root->GetItems(0)->Name(), u"uses");
  EXPECT_EQ(root->GetItems(0)->GetProp(u"unit"), u"u2");
  EXPECT_EQ(root->GetItems(1)->GetProp(u"unit"), u"u1");
  EXPECT_EQ(root->GetItems(2)->Name(), u"types");
  // The path goes from the uses item to the unit's program, its var item and the first ident.
  EXPECT_EQ(root->GetItems(0)->GetItems(0)->GetItems(0)->GetItems(0)->GetProp(u"text"), u"b");
  // u1 names u2 itself, but u2 is in already; each unit brings its own program with its types.
  TfsXMLItem* u1 = root->GetItems(1)->GetItems(0);
  EXPECT_EQ(u1->Name(), u"program");
  // Only var and types: the uses of the unit already loaded leaves no item behind.
  ASSERT_EQ(u1->Count(), 2);
  EXPECT_EQ(u1->GetItems(0)->Name(), u"var");
  EXPECT_EQ(u1->GetItems(1)->Name(), u"types");

  // A unit met first inside another unit is not included again at the top.
  fUnitsAsked.clear();
  ASSERT_TRUE(Make(u"uses 'u2', 'u1';\r\nbegin end."));
  // From the end again, u1 comes first and asks for u2 while it is being compiled, so the u2 of
  // the outer list is already in.
  EXPECT_EQ(fUnitsAsked, (std::vector<String>{u"u1", u"u2"}));
  root = fParser->ILScript()->Root();
  ASSERT_EQ(root->Count(), 2);
  EXPECT_EQ(root->GetItems(0)->GetProp(u"unit"), u"u1");
  EXPECT_EQ(root->GetItems(0)->GetItems(0)->GetItems(0)->GetProp(u"unit"), u"u2");
}

TEST_F(TfsILParserTest, AnErrorInAUnitNamesTheUnit) {
  fUnits[u"bad"] = u"begin\r\n  x := ;\r\nend.";
  fProgram.SetOnGetUnit(TfsGetUnitEvent(&GetUnit, this));
  EXPECT_FALSE(Make(u"uses 'bad';\r\nbegin end."));
  EXPECT_EQ(fProgram.ErrorMsg(), u"Expression expected");
  EXPECT_EQ(fProgram.ErrorPos(), u"2:8");
  EXPECT_EQ(fProgram.ErrorUnit(), u"bad");
}

TEST_F(TfsILParserTest, UnitsComeFromTheIncludePath) {
  const std::string dir = ::testing::TempDir() + "fsilparser_units";
  std::filesystem::create_directories(dir + "/b");
  {
    TStringList unit;
    unit.Add(u"var c: integer; begin end.");
    unit.SaveToFile(Utf8ToString(dir + "/b/lib.pas"));
  }
  // Folder "a" is never created, so the search has to go on to "b". No unit event is set here,
  // which leaves the files as the source.
  fProgram.IncludePath().Add(Utf8ToString(dir + "/a"));
  fProgram.IncludePath().Add(Utf8ToString(dir + "/b"));
  ASSERT_TRUE(Make(u"uses 'lib.pas'; begin end."));
  EXPECT_EQ(fParser->ILScript()->Root()->GetItems(0)->GetProp(u"unit"), u"lib.pas");
  // A unit in no folder of the path: the runtime's file error.
  EXPECT_ANY_THROW(Make(u"uses 'none.pas'; begin end."));
  std::filesystem::remove_all(dir);
}

TEST_F(TfsILParserTest, GrammarSettingsAndInvalidDefinitions) {
  RegisterLanguage(u"Settings",
                   u"<?xml version=\"1.0\"?><g><parser><keywords><loop/></keywords><identchars text=\"abc\"/>"
                   u"<commentline1 text=\"#\"/><stringquotes text=\"&#34;\"/><declarevars text=\"0\"/>"
                   u"<skipeol text=\"0\"/><specstrchar text=\"1\"/><hexsequence text=\"0x\"/></parser>"
                   u"<program><ident/></program><broken><nosuchrule/></broken></g>");
  TfsILParser parser(&fProgram);
  EXPECT_TRUE(parser.NeedDeclareVars());
  // The name is found whatever its case: it was registered as "Settings".
  parser.SelectLanguage(u"settings");
  EXPECT_FALSE(parser.NeedDeclareVars());
  EXPECT_TRUE(parser.Parser().IsKeyWord(u"loop"));
  EXPECT_TRUE(parser.Parser().IdentifierCharset().test('c'));
  EXPECT_FALSE(parser.Parser().IdentifierCharset().test('d'));
  EXPECT_EQ(parser.Parser().CommentLine1(), u"#");
  EXPECT_EQ(parser.Parser().StringQuotes(), u"\"");
  EXPECT_FALSE(parser.Parser().SkipEOL());
  EXPECT_TRUE(parser.Parser().SpecStrChar());
  EXPECT_EQ(parser.Parser().HexSequence(), u"0x");
  // The grammar supplies what the program lacks: parser, types and program are found or made.
  fProgram.SetExtendedCharset(true);
  parser.SelectLanguage(u"settings");
  // Code 200 is not among the letters a, b and c of the grammar; it is let in by the extended
  // charset flag, set before the language is selected again.
  EXPECT_TRUE(parser.Parser().IdentifierCharset().test(200));

  RegisterLanguage(u"Broken", u"<?xml version=\"1.0\"?><g><program><broken/></program><broken><nosuchrule/></broken></g>");
  TfsILParser broken(&fProgram);
  // Selecting succeeds even though a rule names one that does not exist; the definition is
  // rejected only when compiling reaches that rule.
  broken.SelectLanguage(u"Broken");
  try {
    broken.MakeILScript(u"abc");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid language definition");
  }
  // The exception leaves no partly built items under the root.
  EXPECT_EQ(broken.ILScript()->Root()->Count(), 0);
}

}  // namespace
}  // namespace kx
