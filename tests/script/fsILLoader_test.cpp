// Scripts compiled end to end: a small Pascal-like test grammar turns source into the XML-coded
// program, the loader builds the program objects, and the program runs.
#include <gtest/gtest.h>

#include "fakes/FakeDispatch.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variants.h"
#include "script/fsILParser.h"
#include "script/fsClasses.h"
#include "script/fsDesignator.h"
#include "script/fsIndexHelpers.h"
#include "script/fsScript.h"
#include "script/fsStatements.h"
#include "script/fsTools.h"

namespace kx {
namespace {

// Elements with a node attribute become XML elements of the program, and add stores the matched
// text. Terms and factors have no node, so an expr gets its operands and operators as one flat
// sequence. Alternatives that start alike depend on their order: le, ne and ge stand before the
// single < and >, and assign before callstmt. Otherwise <= could be taken as < with a stray =
// after it.
const char16_t* const kPascalGrammar = uR"XML(<?xml version="1.0"?>
<language>
  <parser>
    <keywords><begin/><end/><var/><const/><procedure/><function/><if/><then/><else/><while/><do/><for/><to/>
      <downto/><repeat/><until/><case/><of/><try/><except/><finally/><break/><continue/><exit/><div/><mod/>
      <and/><or/><not/><with/><uses/><in/><step/><vfor/><cfor/><new/><delete/><array/></keywords>
    <errors>
      <e_begin text="'begin' expected"/><e_end text="'end' expected"/><e_dot text="'.' expected"/>
      <e_semi text="';' expected"/><e_ident text="Identifier expected"/><e_expr text="Expression expected"/>
      <e_then text="'then' expected"/>
    </errors>
  </parser>
  <types><integer type="Integer"/><string type="String"/><variant type="Variant"/><double type="Double"/></types>
  <program>
    <optional><keyword text="uses"/><unitlist/><char text=";" err="e_semi"/></optional>
    <optionalloop><declaration/></optionalloop>
    <compound err="e_begin"/>
    <char text="." err="e_dot"/>
  </program>
  <unitlist node="uses"><loop text=","><string add="unit"/></loop></unitlist>
  <declaration><switch><varsection/><constsection/><procdecl/><funcdecl/></switch></declaration>
  <localdecl><switch><varsection/><constsection/></switch></localdecl>
  <varsection><keyword text="var"/><loop><vardecl/><char text=";" err="e_semi"/></loop></varsection>
  <vardecl node="var"><loop text=","><ident add="ident"/></loop><char text=":"/>
    <optional><keyword text="array"/><arraydims/><keyword text="of"/></optional><ident add="type" err="e_ident"/>
    <optional><char text="="/><initvalue/></optional></vardecl>
  <arraydims node="array"><char text="["/><loop text=","><dimension/></loop><char text="]"/></arraydims>
  <dimension node="dim"><expression/><optional><char text="."/><char text="." skip="0"/><expression/></optional></dimension>
  <initvalue node="init"><expression err="e_expr"/></initvalue>
  <constsection><keyword text="const"/><loop><constdecl/><char text=";" err="e_semi"/></loop></constsection>
  <constdecl node="const"><ident add="ident"/><char text="="/><expression err="e_expr"/></constdecl>
  <procdecl node="procedure"><keyword text="procedure"/><ident add="ident" err="e_ident"/><optional><paramlist/></optional>
    <char text=";" err="e_semi"/><optionalloop><localdecl/></optionalloop><compound err="e_begin"/><char text=";" err="e_semi"/></procdecl>
  <funcdecl node="function"><keyword text="function"/><ident add="name" err="e_ident"/><optional><paramlist/></optional>
    <optional><char text=":"/><ident add="type"/></optional>
    <char text=";" err="e_semi"/><optionalloop><localdecl/></optionalloop><compound err="e_begin"/><char text=";" err="e_semi"/></funcdecl>
  <paramlist node="parameters"><char text="("/><loop text=";"><paramgroup/></loop><char text=")"/></paramlist>
  <paramgroup><optional><keyword text="var" add="varparams"/></optional><paramvars/></paramgroup>
  <paramvars node="var"><loop text=","><ident add="ident"/></loop><char text=":"/><ident add="type"/>
    <optional><char text="="/><initvalue/></optional></paramvars>
  <compound node="compoundstmt"><keyword text="begin"/><optionalloop text=";"><statement/></optionalloop>
    <keyword text="end" err="e_end"/></compound>
  <statement><switch><assign/><compound/><ifstmt/><whilestmt/><forstmt/><repeatstmt/><casestmt/><trystmt/><withstmt/><vforstmt/><cforstmt/><deletestmt/>
    <keyword text="break" add="break"/><keyword text="continue" add="continue"/><keyword text="exit" add="exit"/>
    <callstmt/></switch></statement>
  <assign node="assignstmt"><designator/><switch><setop/><compoundop/></switch><expression err="e_expr"/></assign>
  <setop><char text=":"/><char text="=" skip="0"/></setop>
  <compoundop><switch><char text="+" add="modificator"/><char text="-" add="modificator"/><char text="*" add="modificator"/>
    </switch><char text="=" skip="0"/></compoundop>
  <callstmt node="callstmt"><designator/></callstmt>
  <ifstmt node="ifstmt"><keyword text="if"/><expression err="e_expr"/><keyword text="then" err="e_then"/><thenpart/>
    <optional><keyword text="else"/><elsepart/></optional></ifstmt>
  <thenpart node="thenstmt"><statement/></thenpart>
  <elsepart node="elsestmt"><statement/></elsepart>
  <whilestmt node="whilestmt"><keyword text="while"/><expression err="e_expr"/><keyword text="do"/><statement/></whilestmt>
  <forstmt node="forstmt"><keyword text="for"/><ident add="ident"/><char text=":"/><char text="=" skip="0"/><expression/>
    <switch><keyword text="to"/><keyword text="downto" add="downto"/></switch><expression/><keyword text="do"/><statement/></forstmt>
  <vforstmt node="vbforstmt"><keyword text="vfor"/><ident add="ident"/><char text=":"/><char text="=" skip="0"/><expression/>
    <keyword text="to"/><expression/><optional><keyword text="step"/><expression/></optional><keyword text="do"/><statement/></vforstmt>
  <cforstmt node="cppforstmt"><keyword text="cfor"/><char text="("/><statement/><char text=";"/><expression/><char text=";"/>
    <statement/><char text=")"/><statement/></cforstmt>
  <deletestmt node="delete"><keyword text="delete"/><designator/></deletestmt>
  <repeatstmt node="repeatstmt"><keyword text="repeat"/><optionalloop text=";"><statement/></optionalloop>
    <keyword text="until"/><expression err="e_expr"/></repeatstmt>
  <casestmt node="casestmt"><keyword text="case"/><expression/><keyword text="of"/><loop text=";"><caseselector/></loop>
    <optional><keyword text="else"/><statement/></optional><keyword text="end" err="e_end"/></casestmt>
  <caseselector node="caseselector"><caseset/><char text=":"/><statement/></caseselector>
  <caseset node="set"><loop text=","><expression/><optional><char text="."/><char text="." skip="0" add="range"/><expression/></optional></loop></caseset>
  <trystmt node="trystmt"><keyword text="try"/><optionalloop text=";"><statement/></optionalloop>
    <switch><exceptpart/><finallypart/></switch><keyword text="end" err="e_end"/></trystmt>
  <exceptpart node="exceptstmt"><keyword text="except"/><optionalloop text=";"><statement/></optionalloop></exceptpart>
  <finallypart node="finallystmt"><keyword text="finally"/><optionalloop text=";"><statement/></optionalloop></finallypart>
  <withstmt node="with"><keyword text="with"/><loop text=","><designator/></loop><keyword text="do"/><statement/></withstmt>
  <expression node="expr"><simpleexpr/><optional><relop/><simpleexpr/></optional></expression>
  <relop><switch><keyword text="in" add="op"/><le/><ne/><ge/><char text="=" add="op"/><char text="&#60;" add="op"/><char text="&#62;" add="op"/></switch></relop>
  <le><char text="&#60;"/><char text="=" skip="0" add="op" addtext="&#60;="/></le>
  <ne><char text="&#60;"/><char text="&#62;" skip="0" add="op" addtext="&#60;&#62;"/></ne>
  <ge><char text="&#62;"/><char text="=" skip="0" add="op" addtext="&#62;="/></ge>
  <simpleexpr><optional><char text="-" add="op" addtext="unminus"/></optional><term/><optionalloop><addop/><term/></optionalloop></simpleexpr>
  <addop><switch><char text="+" add="op"/><char text="-" add="op"/><keyword text="or" add="op"/></switch></addop>
  <term><factor/><optionalloop><mulop/><factor/></optionalloop></term>
  <mulop><switch><char text="*" add="op"/><char text="/" add="op"/><keyword text="div" add="op"/><keyword text="mod" add="op"/>
    <keyword text="and" add="op"/></switch></mulop>
  <factor><switch><number add="number"/><string add="string"/><setcons/><newexpr/><paren/><notfactor/><designator/></switch></factor>
  <setcons node="set"><char text="["/><optionalloop text=","><expression/>
    <optional><char text="."/><char text="." skip="0" add="range"/><expression/></optional></optionalloop><char text="]"/></setcons>
  <newexpr node="new"><keyword text="new"/><designator/></newexpr>
  <paren><char text="(" add="op"/><expression/><char text=")" add="op"/></paren>
  <notfactor><keyword text="not" add="op"/><factor/></notfactor>
  <designator node="dsgn"><ident add="node"/><optionalloop><switch><member/><index/><args/></switch></optionalloop></designator>
  <member><char text="."/><ident add="node"/></member>
  <index><char text="[" add="node"/><loop text=","><expression/></loop><char text="]"/></index>
  <args><char text="("/><optionalloop text=","><expression/></optionalloop><char text=")"/></args>
</language>)XML";

// Uses two scripts in a chain. registration plays the host and holds types, classes, objects and
// helper items; program is compiled from source and finds those names through its parent. A test
// adds what it needs to registration, calls Compile, then runs program and reads its variables
// back by name.
class TfsILLoaderTest : public ::testing::Test {
 protected:
  // The compiler and the grammar are installed before program names its language, and the types
  // are added before a test compiles. The type names here are the ones the scripts can declare
  // variables with.
  void SetUp() override {
    InitializeScriptTools();
    InstallILCompiler();
    RegisterLanguage(u"PascalScript", kPascalGrammar);
    registration.AddType(u"Integer", fvtInt);
    registration.AddType(u"String", fvtString);
    registration.AddType(u"Variant", fvtVariant);
    registration.AddType(u"Double", fvtFloat);
    registration.AddType(u"Boolean", fvtBool);
    registration.AddType(u"Constructor", fvtConstructor);
    RegisterIndexHelpers(&registration);
    program.SetParent(&registration);
    program.SetSyntaxType(u"PascalScript");
  }
  // Takes the compiler out again and closes the script tools, so the global state set up for one
  // test does not reach the next.
  void TearDown() override {
    SetScriptCompiler({});
    FinalizeScriptTools();
  }

  // Replaces the source and compiles it. On failure it returns false and leaves the reason in
  // ErrorMsg, ErrorPos and ErrorUnit. It does not clear the program first: tests that compile
  // several sources call Clear themselves, and one test relies on compiling over a loaded program.
  bool Compile(StringView ASource) {
    program.Lines().SetTextStr(ASource);
    return program.Compile();
  }
  // Find also searches the parents, so items of registration can be read here too. The name must
  // exist, because the result is used without a null test.
  Variant Value(StringView AName) { return program.Find(AName)->Value(); }
  // Runs the program and returns its error text, or an empty string when it ends normally. Only
  // exceptions derived from Exception are turned into text; others pass through to the test.
  String RunError() {
    try {
      program.Execute();
    } catch (const Exception& e) {
      return e.Message();
    }
    return u"";
  }
  std::string Error() const { return StringToUtf8(program.ErrorMsg() + u" at " + program.ErrorPos()); }

  // registration is declared first, so it is destroyed last and program does not outlive its
  // parent.
  TfsScript registration{nullptr};
  TfsScript program{nullptr};
};

TEST_F(TfsILLoaderTest, StatementsRun) {
  ASSERT_TRUE(Compile(uR"(
var i, sum, down, w, r, c, t: Integer;
    s: String = 'a';
begin
  sum := 0;
  for i := 1 to 10 do
    if i mod 2 = 0 then sum := sum + i else sum += 100;
  for i := 3 downto 1 do down := down * 10 + i;
  w := 0;
  while w < 100 do begin w := w + 7; if w > 50 then break end;
  repeat r := r + 1 until r >= 4;
  case sum of 1..10, 20: c := 1; 530: c := 2 else c := 3 end;
  try t := 1; t := t div 0; t := 5 except t := t + 10 end;
  s := s + 'b' + s
end.)")) << Error();
  program.Execute();
  // The even numbers 2 to 10 add 30 and the five odd ones add 100 each, which makes 530. That sum
  // then selects the second branch of the case statement, so c below is 2.
  EXPECT_EQ(VarToInt64(Value(u"sum")), 530);
  // down has no initial value and counts as 0 in the first step: 3, then 32, then 321.
  EXPECT_EQ(VarToInt64(Value(u"down")), 321);
  // w grows by 7 and passes 50 at 56, where break leaves the loop long before its condition of 100
  // fails.
  EXPECT_EQ(VarToInt64(Value(u"w")), 56);
  EXPECT_EQ(VarToInt64(Value(u"r")), 4);
  EXPECT_EQ(VarToInt64(Value(u"c")), 2);
  // t is 1 when the division by zero raises. The assignment of 5 is skipped and the except part
  // adds 10 to the 1.
  EXPECT_EQ(VarToInt64(Value(u"t")), 11);
  EXPECT_EQ(VarToStr(Value(u"s")), u"aba");
}

TEST_F(TfsILLoaderTest, RoutinesBeforeTheirBodiesVarAndDefaultParameters) {
  ASSERT_TRUE(Compile(uR"(
var a, b, f: Integer;
    v: Variant;
procedure Twice(var x: Integer; y: Integer = 5);
begin
  x := x * 2 + y
end;
function Fact(n: Integer): Integer;
begin
  if n <= 1 then Result := 1 else Result := n * Fact(n - 1)
end;
function NoType;
begin
  Result := 'v'
end;
begin
  a := 1;
  Twice(a);
  b := 1;
  Twice(b, 0);
  f := Fact(5);
  v := NoType
end.)")) << Error();
  program.Execute();
  // Twice writes through its var parameter. With the default y it gives 1 * 2 + 5 = 7; for b the
  // explicit 0 replaces the default and gives 2.
  EXPECT_EQ(VarToInt64(Value(u"a")), 7);
  EXPECT_EQ(VarToInt64(Value(u"b")), 2);
  EXPECT_EQ(VarToInt64(Value(u"f")), 120);
  // NoType declares no result type, yet its text result arrives unchanged in the Variant v.
  EXPECT_EQ(VarToStr(Value(u"v")), u"v");
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// The grammar gives each token element the position right after the token; the error stands at
// the element being loaded.
TEST_F(TfsILLoaderTest, LoadErrorsNameWhatAndWhere) {
  // The position need not be at the name one might expect. Assigning to the constant c is reported
  // at 3:9, just after the 2, because the expression has been read by then. The for error stands
  // at 3:3, on the statement itself, and i[1] is reported just after its opening bracket.
  struct Case {
    const char16_t* source;
    const char16_t* message;
    const char16_t* pos;
  } cases[] = {
      {u"begin\r\n  x := 1\r\nend.", u"Undeclared identifier: 'x'", u"2:4"},
      {u"var a: Integer;\r\n    a: String;\r\nbegin end.", u"Identifier redeclared: 'a'", u"2:6"},
      {u"var a: Nothing;\r\nbegin end.", u"Unknown type: 'Nothing'", u"1:15"},
      {u"var s: String;\r\n    i: Integer;\r\nbegin\r\n  i := s\r\nend.", u"Incompatible types: 'Integer', 'String'", u"4:9"},
      {u"const c = 1;\r\nbegin\r\n  c := 2\r\nend.", u"Left side cannot be assigned to", u"3:9"},
      {u"procedure P(a: Integer);\r\nbegin end;\r\nbegin\r\n  P(1, 2)\r\nend.", u"Too many actual parameters", u"4:4"},
      {u"procedure P(a: Integer);\r\nbegin end;\r\nbegin\r\n  P\r\nend.", u"Not enough actual parameters", u"4:4"},
      {u"procedure P(a: Integer);\r\nbegin end;\r\nbegin\r\n  P('x')\r\nend.",
       u"Incompatible types: 'Integer', 'String'", u"4:8"},
      {u"var s: String;\r\nbegin\r\n  for s := 1 to 2 do s := s\r\nend.", u"For loop variable must be numeric variable", u"3:3"},
      {u"var s: String;\r\nbegin\r\n  s.Length := 1\r\nend.", u"Strings doesn't have properties or methods", u"3:11"},
      {u"var i: Integer;\r\nbegin\r\n  i[1] := 1\r\nend.", u"Array type required", u"3:5"},
  };
  for (const Case& c : cases) {
    program.Clear();
    EXPECT_FALSE(Compile(c.source)) << StringToUtf8(c.source);
    EXPECT_EQ(program.ErrorMsg(), c.message) << StringToUtf8(c.source);
    EXPECT_EQ(program.ErrorPos(), c.pos) << StringToUtf8(c.source);
    // The unit name stays empty for an error in the main source; an error inside a used unit names
    // that unit.
    EXPECT_EQ(program.ErrorUnit(), u"");
  }
}

TEST_F(TfsILLoaderTest, UndeclaredNamesBecomeVariantsWhenDeclarationsAreOff) {
  // Replaces the eight characters of <errors> with the declarevars switch followed by <errors>
  // again, so the second language differs from the first in that one setting.
  RegisterLanguage(u"Loose", String(kPascalGrammar).replace(String(kPascalGrammar).find(u"<errors>"), 8,
                                                             u"<declarevars text=\"0\"/><errors>"));
  program.SetSyntaxType(u"Loose");
  ASSERT_TRUE(Compile(u"begin x := 2; y := x * 3 end.")) << Error();
  program.Execute();
  EXPECT_EQ(program.Find(u"y")->Typ(), fvtVariant);
  EXPECT_EQ(VarToInt64(Value(u"y")), 6);
}

TEST_F(TfsILLoaderTest, AFailedLoadLeavesTheEarlierProgram) {
  ASSERT_TRUE(Compile(u"var a: Integer; begin a := 4 end.")) << Error();
  const int items = program.Count();
  const int statements = program.Statement()->Count();
  EXPECT_FALSE(Compile(u"var b: Integer; begin b := 1; c := 2 end."));
  EXPECT_EQ(program.ErrorMsg(), u"Undeclared identifier: 'c'");
  // The failed source had already declared b and loaded an assignment to it before c stopped it.
  // Equal counts and the absent b show that none of this reached the program, which still runs its
  // old statement.
  EXPECT_EQ(program.Count(), items);
  EXPECT_EQ(program.Statement()->Count(), statements);
  EXPECT_EQ(program.Find(u"b"), nullptr);
  program.Execute();
  EXPECT_EQ(VarToInt64(Value(u"a")), 4);
}

TEST_F(TfsILLoaderTest, StoredProgramsLoadAgain) {
  program.Lines().SetTextStr(u"var a: Integer = 3; begin a := a * 5 end.");
  TMemoryStream il;
  ASSERT_TRUE(program.GetILCode(il)) << Error();
  // GetILCode compiles the source into the stream without loading it, so program itself has no
  // items.
  EXPECT_EQ(program.Count(), 0);
  const std::string text(static_cast<const char*>(il.Memory()), static_cast<std::size_t>(il.Size()));
  // rfind with start 0 can match only at the beginning, so this tests a prefix. The position 1:5
  // is the column where a stands after var.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n<program>\r\n  <var pos=\"1:5\">\r\n", 0), 0u) << text;
  // The stream has just been written, so it is set back to its start before the second script
  // reads it.
  il.SetPosition(0);
  // A separate script loads the stored form, so the result 3 * 5 = 15 cannot come from items left
  // in program. It needs the same parent, because the stored program still refers to the type
  // Integer by name.
  TfsScript stored(nullptr);
  stored.SetParent(&registration);
  stored.SetSyntaxType(u"PascalScript");
  ASSERT_TRUE(stored.SetILCode(il)) << StringToUtf8(stored.ErrorMsg());
  stored.Execute();
  EXPECT_EQ(VarToInt64(stored.Find(u"a")->Value()), 15);

  // An unknown language is raised as an exception, unlike a faulty source, for which Compile
  // returns false.
  program.SetSyntaxType(u"Nowhere");
  try {
    program.Compile();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Language 'Nowhere' not found");
  }
}

// Supplies the source text of a used unit. Names are compared exactly, and for an unknown name the
// text is left as it was passed in.
void GetUnit(void*, TfsScript*, const String& AName, String& AText) {
  if (AName == u"lib") AText = u"var shared: Integer;\r\nfunction Triple(n: Integer): Integer;\r\nbegin Result := n * 3 end;\r\nbegin shared := 2 end.";
  if (AName == u"bad") AText = u"begin\r\n  missing := 1\r\nend.";
}

TEST_F(TfsILLoaderTest, UnitsLoadUnderTheirNames) {
  program.SetOnGetUnit(TfsGetUnitEvent(&GetUnit, nullptr));
  ASSERT_TRUE(Compile(u"uses 'lib';\r\nvar r: Integer;\r\nbegin r := Triple(shared) end.")) << Error();
  program.Execute();
  // The unit's own main block has set shared to 2 before the using program reads it, so
  // Triple(shared) is 6.
  EXPECT_EQ(VarToInt64(Value(u"r")), 6);
  EXPECT_EQ(program.Find(u"Triple")->SourceUnit(), u"lib");

  EXPECT_FALSE(Compile(u"uses 'bad';\r\nbegin end."));
  EXPECT_EQ(program.ErrorMsg(), u"Undeclared identifier: 'missing'");
  // The position counts in the unit's text, not in the program that uses it: missing fills columns
  // 3 to 9 of its second line.
  EXPECT_EQ(program.ErrorPos(), u"2:10");
  EXPECT_EQ(program.ErrorUnit(), u"bad");
}

// The registered fake class: a counter with an integer property and a string property.
class TLoaderCounter : public TObject {
  KX_PUBLISHED(TLoaderCounter)
 public:
  int fCount = 0;
  String fCaption;
  Variant fValues;
  // Counts the writes that come through the property setter, so a test can tell a single
  // write-back from several.
  int fValuesWrites = 0;
};
// The static local keeps one description at one address for the whole run, so the pointer given to
// AddClass stays valid.
const TClassInfo& TLoaderCounter::StaticClassInfo() {
  static const TClassInfo info(u"TLoaderCounter", nullptr, {});
  return info;
}

// Serves the properties of the fake class by name. Count is accepted in two spellings, VALUES in
// capitals, and whatever is left returns the caption. A further property needs its own test above
// that last return, or it would read as the caption.
Variant GetCounterProp(void*, TObject* AInstance, TClass, const String& AName) {
  auto* counter = static_cast<TLoaderCounter*>(AInstance);
  if (AName == u"COUNT" || AName == u"Count") return counter->fCount;
  if (AName == u"VALUES") return counter->fValues;
  return counter->fCaption;
}
// The counterpart of GetCounterProp with the same name tests, so the two have to be changed
// together. Here too an unmatched name falls to the caption.
void SetCounterProp(void*, TObject* AInstance, TClass, const String& AName, const Variant& AValue) {
  auto* counter = static_cast<TLoaderCounter*>(AInstance);
  if (AName == u"COUNT" || AName == u"Count") {
    counter->fCount = static_cast<int>(VarToInt64(AValue));
  } else if (AName == u"VALUES") {
    counter->fValues = AValue;
    ++counter->fValuesWrites;
  } else {
    counter->fCaption = VarToStr(AValue);
  }
}

// o is not given an object and the program is not run: this test covers what loading builds. The
// same statements are executed on a real object in PropertiesOfARegisteredObjectRun.
TEST_F(TfsILLoaderTest, MemberChainsAndWithOnARegisteredClass) {
  TfsClassVariable* cls = registration.AddClass(&TLoaderCounter::StaticClassInfo(), u"");
  cls->AddProperty(u"Count", u"Integer", TfsGetValueEvent(&GetCounterProp, nullptr),
                   TfsSetValueEvent(&SetCounterProp, nullptr));
  cls->AddProperty(u"Caption", u"String", TfsGetValueEvent(&GetCounterProp, nullptr),
                   TfsSetValueEvent(&SetCounterProp, nullptr));
  ASSERT_TRUE(Compile(uR"(
var o: TLoaderCounter;
    n: Integer;
begin
  o.Count := 5;
  with o do begin Count := Count + 1; Caption := 'c' end;
  with o, o do n := Count * 10
end.)")) << Error();
  // Nested with statements get their own hidden variables, gone from the with list afterwards.
  EXPECT_NE(program.Find(u"_WithList_0"), nullptr);
  EXPECT_NE(program.Find(u"_WithList_1"), nullptr);
  EXPECT_NE(program.Find(u"_WithList_2"), nullptr);
  EXPECT_EQ(program.Find(u"_WithList_3"), nullptr);
  // Member steps resolve to the class's members at load time.
  auto* assign = dynamic_cast<TfsAssignmentStmt*>(program.Statement()->GetItem(0));
  ASSERT_NE(assign, nullptr);
  // o.Count is two steps, the variable and then the member. The second refers to the item held by
  // the class itself, not to a copy made for this program.
  ASSERT_EQ(assign->Designator()->Count(), 2);
  EXPECT_EQ(assign->Designator()->GetItem(0)->Ref(), program.Find(u"o"));
  EXPECT_EQ(assign->Designator()->GetItem(1)->Ref(), cls->Find(u"Count"));
  auto* with = dynamic_cast<TfsWithStmt*>(program.Statement()->GetItem(1));
  ASSERT_NE(with, nullptr);
  EXPECT_EQ(with->Variable(), program.Find(u"_WithList_0"));

  program.Clear();
  EXPECT_FALSE(Compile(u"var o: TLoaderCounter;\r\nbegin\r\n  o.Size := 1\r\nend."));
  EXPECT_EQ(program.ErrorMsg(), u"Undeclared identifier: 'Size'");
  program.Clear();
  EXPECT_FALSE(Compile(u"var o: TLoaderCounter;\r\nbegin\r\n  o[1] := 1\r\nend."));
  EXPECT_EQ(program.ErrorMsg(), u"Class TLoaderCounter does not have a default property");
  program.Clear();
  EXPECT_FALSE(Compile(u"var i: Integer;\r\nbegin\r\n  with i do i := 1\r\nend."));
  EXPECT_EQ(program.ErrorMsg(), u"Class type required");
}

TEST_F(TfsILLoaderTest, BasicAndCStyleForLoops) {
  ASSERT_TRUE(Compile(uR"(
var i, odd, all, c, k: Integer;
begin
  vfor i := 1 to 9 step 2 do odd := odd + i;
  vfor i := 1 to 4 do all := all + i;
  cfor (k := 0; k < 5; k := k + 1) c := c + 10
end.)")) << Error();
  program.Execute();
  // With step 2 the loop adds 1 + 3 + 5 + 7 + 9 = 25. The next loop gives no step and counts by 1,
  // so it adds up to 10.
  EXPECT_EQ(VarToInt64(Value(u"odd")), 25);
  EXPECT_EQ(VarToInt64(Value(u"all")), 10);
  EXPECT_EQ(VarToInt64(Value(u"c")), 50);
  // The C style loop leaves its variable at the value that ended it: k is 5 after five rounds.
  EXPECT_EQ(VarToInt64(Value(u"k")), 5);
}

// The root class stands in for the host's TObject, which brings Free.
class TLoaderRoot : public TObject {
  KX_PUBLISHED(TLoaderRoot)
};
const TClassInfo& TLoaderRoot::StaticClassInfo() {
  static const TClassInfo info(u"TLoaderRoot", nullptr, {});
  return info;
}

// Goes up when a TLiveCounter is constructed and down when one is destroyed, so 0 after a run
// means that creation and deletion balance.
int gCountersAlive = 0;
class TLiveCounter : public TLoaderCounter {
 public:
  TLiveCounter() { ++gCountersAlive; }
  ~TLiveCounter() override { --gCountersAlive; }
};

// Create ignores the instance passed in and returns a new object as a value; Free destroys the
// instance it is called on. The delete goes through a TObject pointer, and the counter stays right
// because the destructor is virtual. Names are compared without regard to case, unlike in the
// property handlers.
Variant CallCounterMethod(void*, TObject* AInstance, TClass, const String& AName, Variant&) {
  if (SameText(AName, u"Create")) return fsObjectValue(static_cast<TObject*>(new TLiveCounter));
  if (SameText(AName, u"Free")) delete AInstance;
  return Null();
}

TEST_F(TfsILLoaderTest, NewAndDelete) {
  TfsClassVariable* cls = registration.AddClass(&TLoaderCounter::StaticClassInfo(), u"");
  cls->AddConstructor(u"constructor Create", TfsCallMethodEvent(&CallCounterMethod, nullptr));
  cls->AddProperty(u"Count", u"Integer", TfsGetValueEvent(&GetCounterProp, nullptr),
                   TfsSetValueEvent(&SetCounterProp, nullptr));
  const String source = u"var o: TLoaderCounter; n: Integer;\r\nbegin\r\n  o := new TLoaderCounter;\r\n"
                        u"  o.Count := 3; n := o.Count;\r\n  delete o\r\nend.";
  // Without a TObject class there is no Free to call.
  EXPECT_FALSE(Compile(source));
  EXPECT_EQ(program.ErrorMsg(), u"Unknown type: 'TObject'");

  program.Clear();
  TfsClassVariable* root = registration.AddClass(&TLoaderRoot::StaticClassInfo(), u"TObject", u"", {});
  root->AddMethod(u"procedure Free", TfsCallMethodEvent(&CallCounterMethod, nullptr));
  ASSERT_TRUE(Compile(source)) << Error();
  program.Execute();
  // The 3 read back shows that an object really existed; without it, a zero in the counter below
  // would also fit a program that created nothing.
  EXPECT_EQ(VarToInt64(Value(u"n")), 3);
  EXPECT_EQ(gCountersAlive, 0);

  program.Clear();
  EXPECT_FALSE(Compile(u"var i: Integer;\r\nbegin\r\n  i := new i\r\nend."));
  EXPECT_EQ(program.ErrorMsg(), u"Class type required");
}

// The fake class's default property: Cells[i, j] keeps i * 10 + j.
Variant CallCells(void*, TObject* AInstance, TClass, const String& AName, Variant& AParams) {
  auto* counter = static_cast<TLoaderCounter*>(AInstance);
  const std::int64_t cell = VarToInt64(VarArrayGet(AParams, {0})) * 10 + VarToInt64(VarArrayGet(AParams, {1}));
  if (AName == u"CELLS.SET") {
    counter->fCount = static_cast<int>(cell + VarToInt64(VarArrayGet(AParams, {2})));
    return Null();
  }
  return Variant(cell);
}

// Covers declared arrays with explicit bounds, 1..3, and with sizes alone, where array[2, 3] runs
// from 0 to 1 and from 0 to 2. The default property is reached both straight after the object and
// by its name Cells.
TEST_F(TfsILLoaderTest, IndexingArraysAndDefaultProperties) {
  TfsClassVariable* cls = registration.AddClass(&TLoaderCounter::StaticClassInfo(), u"");
  cls->AddDefaultProperty(u"Cells", u"Integer, Integer", u"Integer", TfsCallMethodEvent(&CallCells, nullptr));
  TLoaderCounter counter;
  registration.AddObject(u"Grid", &counter);
  ASSERT_TRUE(Compile(uR"(
var a: array[1..3] of Integer;
    m: array[2, 3] of Integer;
    i, j, sum, corner, cell: Integer;
begin
  for i := 1 to 3 do a[i] := i * i;
  sum := a[1] + a[2] + a[3];
  for i := 0 to 1 do for j := 0 to 2 do m[i, j] := i * 10 + j;
  corner := m[1, 2];
  cell := Grid[4, 2];
  Grid[1, 2] := 100;
  cell := cell + Grid.Cells[0, 1]
end.)")) << Error();
  program.Execute();
  EXPECT_EQ(VarToInt64(Value(u"sum")), 14);
  EXPECT_EQ(VarToInt64(Value(u"corner")), 12);
  // Grid[4, 2] reads 42 and Grid.Cells[0, 1] adds 1. The write Grid[1, 2] := 100 in between leaves
  // 12 + 100 = 112 in the counter.
  EXPECT_EQ(VarToInt64(Value(u"cell")), 43);
  EXPECT_EQ(counter.fCount, 112);
}

TEST_F(TfsILLoaderTest, PropertiesOfARegisteredObjectRun) {
  TfsClassVariable* cls = registration.AddClass(&TLoaderCounter::StaticClassInfo(), u"");
  cls->AddProperty(u"Count", u"Integer", TfsGetValueEvent(&GetCounterProp, nullptr),
                   TfsSetValueEvent(&SetCounterProp, nullptr));
  cls->AddProperty(u"Caption", u"String", TfsGetValueEvent(&GetCounterProp, nullptr),
                   TfsSetValueEvent(&SetCounterProp, nullptr));
  TLoaderCounter counter;
  registration.AddObject(u"Counter", &counter);
  ASSERT_TRUE(Compile(uR"(
var n: Integer;
    s: String;
begin
  Counter.Count := 5;
  with Counter do begin Count := Count + 1; Caption := 'c' + Caption end;
  with Counter, Counter do n := Count * 10;
  s := Counter.Caption
end.)")) << Error();
  program.Execute();
  // Count is set to 5, and the with block raises it to 6. The nested with then reads that 6 from
  // the object and stores 60 in n.
  EXPECT_EQ(counter.fCount, 6);
  EXPECT_EQ(counter.fCaption, u"c");
  EXPECT_EQ(VarToInt64(Value(u"n")), 60);
  EXPECT_EQ(VarToStr(Value(u"s")), u"c");
}

// Evaluate and Modify compile their own small programs from the language's templates, inside the
// running program's names.
TEST_F(TfsILLoaderTest, EvaluateAndModifyThroughTheirTemplates) {
  ASSERT_TRUE(Compile(u"var a: Integer = 4; s: String = 'x'; begin end.")) << Error();
  program.Execute();
  // Evaluate reads the variables of the program that has just run: 4 * 2 + 1 = 9.
  EXPECT_EQ(VarToInt64(program.Evaluate(u"a * 2 + 1")), 9);
  EXPECT_FALSE(program.EvaluteRiseError());
  EXPECT_EQ(VarToStr(program.Evaluate(u"s + s")), u"xx");
  // A failing expression does not raise here. Its message comes back as the value, so a caller
  // must ask EvaluteRiseError to tell an error text from a real text result.
  EXPECT_EQ(VarToStr(program.Evaluate(u"nothing + 1")), u"Undeclared identifier: 'nothing'");
  EXPECT_TRUE(program.EvaluteRiseError());

  // Modify assigns the worked-out value and returns it: 4 + 3 = 7. The mismatched text below is
  // refused with a message as the result, and a keeps that 7.
  EXPECT_EQ(VarToInt64(program.Modify(u"a", u"a + 3")), 7);
  EXPECT_EQ(VarToInt64(Value(u"a")), 7);
  EXPECT_EQ(VarToStr(program.Modify(u"a", u"'text'")), u"Incompatible types: 'Integer', 'String'");
  EXPECT_EQ(VarToInt64(Value(u"a")), 7);
}

TEST_F(TfsILLoaderTest, SetsAsOperands) {
  ASSERT_TRUE(Compile(uR"(
var i, hits, misses, r: Integer;
    b: Boolean;
begin
  for i := 0 to 12 do
    if i in [1, 3..5, 10] then hits := hits + 1 else misses := misses + 1;
  b := 7 in [];
  if not (2 in [1, 3]) then r := 1
end.)")) << Error();
  program.Execute();
  // Of the numbers 0 to 12, the set holds 1, 3, 4, 5 and 10, so 5 of the 13 hit and 8 miss. The
  // empty set is a valid operand and contains nothing, so b is False.
  EXPECT_EQ(VarToInt64(Value(u"hits")), 5);
  EXPECT_EQ(VarToInt64(Value(u"misses")), 8);
  EXPECT_FALSE(VarToBoolean(Value(u"b")));
  EXPECT_EQ(VarToInt64(Value(u"r")), 1);
}

// Members of a Variant that is Null when the program loads, and of a class variable that is nil
// then (with class late binding on), are looked up when the statement first runs.
TEST_F(TfsILLoaderTest, MembersBoundLateResolveWhenExecuted) {
  TfsClassVariable* cls = registration.AddClass(&TLoaderCounter::StaticClassInfo(), u"");
  cls->AddProperty(u"Count", u"Integer", TfsGetValueEvent(&GetCounterProp, nullptr),
                   TfsSetValueEvent(&SetCounterProp, nullptr));
  TLoaderCounter counter;
  registration.AddObject(u"Subject", &counter);
  ASSERT_TRUE(Compile(u"var v: Variant; n: Integer; begin v := Subject; v.Count := 4; n := v.Count + 1 end."))
      << Error();
  program.Execute();
  EXPECT_EQ(counter.fCount, 4);
  EXPECT_EQ(VarToInt64(Value(u"n")), 5);

  // Inside a with over a Variant, a name that is no item of the program is its member.
  program.Clear();
  // Count is no item of the program, so it is taken as a member of v, while n is found as a
  // variable and receives the 9.
  ASSERT_TRUE(Compile(u"var v: Variant; n: Integer; begin v := Subject; with v do begin Count := 9; n := Count end end."))
      << Error();
  program.Execute();
  EXPECT_EQ(counter.fCount, 9);
  EXPECT_EQ(VarToInt64(Value(u"n")), 9);

  // Still no such member when it runs: an error there, and the variable is not overwritten.
  program.Clear();
  ASSERT_TRUE(Compile(u"var v: Variant; begin v := Subject; v.Missing := 1 end.")) << Error();
  EXPECT_EQ(RunError(), u"Undeclared identifier: 'Missing'");
  EXPECT_EQ(fsObjectOfValue(Value(u"v")), &counter);

  // A nil class variable leaves an unknown member to run time only with class late binding on.
  const String nilMember = u"var o: TLoaderCounter;\r\nbegin\r\n  o := Subject;\r\n  o.Extra := 1\r\nend.";
  program.Clear();
  EXPECT_FALSE(Compile(nilMember));
  EXPECT_EQ(program.ErrorMsg(), u"Undeclared identifier: 'Extra'");
  program.Clear();
  // The same source now compiles. The unknown member is still refused, with the same message, but
  // only when the assignment runs.
  program.SetUseClassLateBinding(true);
  ASSERT_TRUE(Compile(nilMember)) << Error();
  EXPECT_EQ(RunError(), u"Undeclared identifier: 'Extra'");
}

// The first invoke of a member of the fake automation object.
const fakes::TFakeDispatch::TCall* FirstCall(const fakes::TFakeDispatch& AObject, StringView AMember) {
  for (const auto& call : AObject.Calls)
    if (call.Member == AMember) return &call;
  return nullptr;
}

// Members of an automation object are reached by name through its dispatch interface when they
// run, whether the object is in a variable when the program loads or reaches a Variant later.
TEST_F(TfsILLoaderTest, AutomationMembersAreCalledByName) {
  Ref<fakes::TFakeDispatch> sheet(new fakes::TFakeDispatch);
  sheet->AddProperty(u"Name", Variant(u"Sheet1"));
  Ref<fakes::TFakeDispatch> app(new fakes::TFakeDispatch);
  app->AddProperty(u"Caption", Variant(u""));
  app->AddProperty(u"Visible", Variant(0));
  // The function sees its arguments in source order: for Sum(4, Next) with Next returning 1 it
  // works out 4 * 10 + 1 = 41. The recorded call, checked further down, holds them reversed.
  app->AddMethod(u"Sum", [](const std::vector<Variant>& AArgs) {
    return Variant(VarToInt64(AArgs[0]) * 10 + VarToInt64(AArgs[1]));
  });
  // The function below captures a plain pointer, so it holds no reference of its own. That lets
  // the count at the end of the test be exactly 1.
  fakes::TFakeDispatch* sheetObject = sheet.get();
  app->AddMethod(u"Sheets", [sheetObject](const std::vector<Variant>&) {
    return VarFromDispatch(Ref<IKxDispatch>(sheetObject));
  });
  app->AddMethod(u"Refresh", [](const std::vector<Variant>&) { return Null(); });
  registration.AddVariable(u"App", u"Variant", VarFromDispatch(Ref<IKxDispatch>(app.get())));

  ASSERT_TRUE(Compile(uR"(
var n, m, calls: Integer;
    s, t: String;
    v: Variant;
function Next: Integer;
begin
  calls := calls + 1;
  Result := calls
end;
begin
  App.Caption := 'Report';
  s := App.Caption;
  n := App.Sum(4, Next);
  App.Sheets(Next).Name := 'Totals';
  t := App.Sheets[1].Name;
  App.Refresh;
  v := App;
  v.Visible := 1;
  m := v.Sum(3, 2);
  with v do Caption := Caption + '!'
end.)")) << Error();
  program.Execute();
  EXPECT_EQ(VarToStr(Value(u"s")), u"Report");
  // The first statement stored Report; the with block over v later read it and appended the
  // exclamation mark. Both reach the same object, once through App and once through the Variant.
  EXPECT_EQ(VarToStr(app->Property(u"Caption")), u"Report!");
  EXPECT_EQ(VarToInt64(Value(u"n")), 41);
  EXPECT_EQ(VarToStr(sheet->Property(u"Name")), u"Totals");
  EXPECT_EQ(VarToStr(Value(u"t")), u"Totals");
  EXPECT_EQ(VarToInt64(app->Property(u"Visible")), 1);
  EXPECT_EQ(VarToInt64(Value(u"m")), 32);
  // Each argument is evaluated once, also in a chain that ends in a write.
  EXPECT_EQ(VarToInt64(Value(u"calls")), 2);
  // An expression evaluated on its own reaches the object the same way.
  EXPECT_EQ(VarToStr(program.Evaluate(u"App.Caption + App.Sheets(1).Name")), u"Report!Totals");

  // The automation conventions: arguments last first, a read asks for the result, a call
  // statement does not, a put names its value.
  const auto* sum = FirstCall(*app, u"Sum");
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->Flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  EXPECT_EQ(sum->Args, (std::vector<Variant>{Variant(1), Variant(4)}));
  EXPECT_TRUE(sum->WantsResult);
  const auto* refresh = FirstCall(*app, u"Refresh");
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->Flags, DISPATCH_METHOD);
  EXPECT_FALSE(refresh->WantsResult);
  // The first recorded use of Caption is the assignment that opens the script, so this entry is a
  // put and not one of the later reads.
  const auto* put = FirstCall(*app, u"Caption");
  ASSERT_NE(put, nullptr);
  EXPECT_EQ(put->Flags, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(put->Named, std::vector<TDispID>{DISPID_PROPERTYPUT});
  // The members let go of the objects they were called on: only the test holds the sheet.
  EXPECT_EQ(sheet->RefCount(), 1);
}

TEST_F(TfsILLoaderTest, UnknownAutomationMembersFailWhenTheyRun) {
  Ref<fakes::TFakeDispatch> app(new fakes::TFakeDispatch);
  app->AddProperty(u"Caption", Variant(u"kept"));
  registration.AddVariable(u"App", u"Variant", VarFromDispatch(Ref<IKxDispatch>(app.get())));
  // App holds an automation object, and its unknown member does not stop the load; the failure
  // comes from the object when the call runs.
  ASSERT_TRUE(Compile(u"var s: String;\r\nbegin\r\n  s := App.Missing(1)\r\nend.")) << Error();
  const String error = RunError();
  EXPECT_EQ(error.substr(0, error.find(u"\r\n")), u"OLE error 80020003: Missing: Member not found.");
  EXPECT_NE(error.find(u"\r\n\r\nscripting callstack:\r\n"), String::npos) << StringToUtf8(error);
  EXPECT_NE(error.find(u" App.Missing (3:"), String::npos) << StringToUtf8(error);
  // No other member answered for the unknown name.
  ASSERT_EQ(app->Calls.size(), 1u);
  EXPECT_EQ(app->Calls[0].Id, DISPID_UNKNOWN);
  EXPECT_EQ(VarToStr(Value(u"s")), u"");

  // An error the object reports carries its exception information.
  program.Clear();
  ASSERT_TRUE(Compile(u"begin App.Caption := 'x' end.")) << Error();
  // The failure is prepared after compiling, so that it meets the assignment made during the run.
  app->FailNext({u"Fake.App", u"Read only", u""});
  const String failure = RunError();
  // The text is cut at the blank line and not at the first line end, because the source and the
  // description stand on lines of their own within the message.
  EXPECT_EQ(failure.substr(0, failure.find(u"\r\n\r\n")),
            u"OLE error 80020009: Caption: Exception occurred.\r\nSource        ::  Fake.App\r\nDescription ::  Read only");
  EXPECT_EQ(VarToStr(app->Property(u"Caption")), u"kept");

  // An index straight after the object belongs to no member.
  program.Clear();
  EXPECT_FALSE(Compile(u"var s: String;\r\nbegin\r\n  s := App[1]\r\nend."));
  EXPECT_EQ(program.ErrorMsg(), u"Too many actual parameters");
}

// The cast needs AInstance to be a TComponent, which holds here because the property is added to
// that class.
Variant GetComponentName(void*, TObject* AInstance, TClass, const String&) {
  return static_cast<TComponent*>(AInstance)->GetName();
}

// A name that is no member of a component's class is the component it owns under that name.
TEST_F(TfsILLoaderTest, OwnedComponentsByName) {
  TfsClassVariable* cls = registration.AddClass(&TComponent::StaticClassInfo(), u"");
  cls->AddProperty(u"Name", u"String", TfsGetValueEvent(&GetComponentName, nullptr));
  TComponent form(nullptr);
  // The form owns the button, so the test does not delete it. The name set on the next line is
  // what the script's Form.Button1 is matched against.
  auto* button = new TComponent(&form);
  button->SetName(u"Button1");
  registration.AddObject(u"Form", &form);
  ASSERT_TRUE(Compile(u"var s: String; begin s := Form.Button1.Name end.")) << Error();
  program.Execute();
  EXPECT_EQ(VarToStr(Value(u"s")), u"Button1");

  program.Clear();
  // The owned components are searched while loading, so a name that none of them has fails in
  // Compile and not in a run.
  EXPECT_FALSE(Compile(u"var s: String; begin s := Form.Button2.Name end."));
  EXPECT_EQ(program.ErrorMsg(), u"Undeclared identifier: 'Button2'");
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// The message of a run-time error without the script call stack that designators append.
String FirstLine(const String& AMessage) { return AMessage.substr(0, AMessage.find(u"\r\n")); }

TEST_F(TfsILLoaderTest, CharactersOfStringsReadAndWritten) {
  ASSERT_TRUE(Compile(uR"(
const k = 'key';
var s, c, d, e, f, g: String;
    v: Variant;
    sa: array[0..1] of String;
begin
  s := 'abc';
  c := s[2];
  s[1] := 'Xyz';
  d := k[3];
  v := 'pqr';
  v[3] := 'Z';
  e := v[1] + v[3];
  s[2][1] := 'Q';
  sa[1] := 'one';
  sa[1][3] := 'E';
  f := sa[1][1] + s[3][1];
  g := sa[1]
end.)")) << Error();
  // Characters count from 1, while sa has its declared bounds 0..1, so sa[1][3] is the third
  // character of the second string.
  ASSERT_EQ(RunError(), u"");
  EXPECT_EQ(VarToStr(Value(u"c")), u"b");
  // Assigning 'Xyz' to s[1] takes just its first character and gives Xbc. s[2][1] := 'Q' then
  // treats the second character as a text of length one and writes it back into s, which gives
  // XQc.
  EXPECT_EQ(VarToStr(Value(u"s")), u"XQc");
  EXPECT_EQ(VarToStr(Value(u"d")), u"y");
  EXPECT_EQ(VarToStr(Value(u"v")), u"pqZ");
  EXPECT_EQ(VarToStr(Value(u"e")), u"pZ");
  EXPECT_EQ(VarToStr(Value(u"g")), u"onE");
  // The o comes from sa[1][1], read after the string was changed to onE, and the c from s[3][1].
  EXPECT_EQ(VarToStr(Value(u"f")), u"oc");
  // A temporary program of Evaluate finds the helpers through its parents.
  EXPECT_EQ(VarToStr(program.Evaluate(u"s[2] + v[3]")), u"QZ");
}

// Nothing is read or written outside the text, and a failed write leaves the text as it was.
TEST_F(TfsILLoaderTest, StringIndexOutsideTheTextIsARangeError) {
  // The cases sit on both sides of the valid range 1..3. Assigning an empty text is a range error
  // too, as there is no character to store. s[1][2] asks for the second character of a text of
  // length one.
  struct Case {
    const char16_t* statement;
    const char16_t* message;
  } cases[] = {
      {u"c := s[0]", u"Range check error"},
      {u"c := s[4]", u"Range check error"},
      {u"s[4] := 'x'", u"Range check error"},
      {u"s[-1] := 'x'", u"Range check error"},
      {u"s[1] := ''", u"Range check error"},
      {u"c := v[4]", u"Range check error"},
      {u"v[0] := 'x'", u"Range check error"},
      {u"c := k[4]", u"Range check error"},
      {u"s[1][2] := 'x'", u"Range check error"},
      {u"k[1] := 'x'", u"Left side cannot be assigned to"},
  };
  for (const Case& c : cases) {
    program.Clear();
    // These statements all compile, even the write to the constant k; the errors appear when they
    // run. The script sets s and v anew for each case, so a change made by one cannot hide in the
    // next.
    ASSERT_TRUE(Compile(u"const k = 'key'; var s, c: String; v: Variant; begin s := 'abc'; v := 'abc'; " +
                        String(c.statement) + u" end."))
        << Error() << " " << StringToUtf8(c.statement);
    EXPECT_EQ(FirstLine(RunError()), c.message) << StringToUtf8(c.statement);
    EXPECT_EQ(VarToStr(Value(u"s")), u"abc") << StringToUtf8(c.statement);
    EXPECT_EQ(VarToStr(Value(u"v")), u"abc") << StringToUtf8(c.statement);
    EXPECT_EQ(VarToStr(Value(u"k")), u"key") << StringToUtf8(c.statement);
  }

  program.Clear();
  // Two indexes on one string are already refused at load, unlike an index that is merely too
  // large.
  EXPECT_FALSE(Compile(u"var s: String;\r\nbegin\r\n  s[1, 2] := 'x'\r\nend."));
  EXPECT_EQ(program.ErrorMsg(), u"Too many actual parameters");
  program.Clear();
  EXPECT_FALSE(Compile(u"var s: String;\r\nbegin\r\n  s[1].Length := 1\r\nend."));
  EXPECT_EQ(program.ErrorMsg(), u"Strings doesn't have properties or methods");
}

TEST_F(TfsILLoaderTest, ElementsOfVariantArraysReadAndWritten) {
  // Bounds are given in pairs of low and high per dimension, so this is 0..1 by 0..2.
  Variant grid = VarArrayCreate({0, 1, 0, 2}, varVariant);
  registration.AddVariable(u"Grid", u"Variant", grid);
  registration.AddVariable(u"Cube", u"Variant", VarArrayCreate({0, 1, 0, 1, 0, 1}, varVariant));
  ASSERT_TRUE(Compile(uR"(
var v, w, m: Variant;
    n, g, nested, i, an: Integer;
    a: array[0..1] of Variant;
begin
  v := [10, 20, 30];
  v[1] := 5;
  n := v[0] + v[1] + v[2];
  for i := 0 to 2 do Grid[1, i] := i * 10;
  g := Grid[1, 2];
  Cube[1, 0, 1] := 7;
  Cube[0, 1, 1] := 3;
  g := g + Cube[1, 0, 1] * 100 + Cube[0, 1, 1] * 1000;
  m := [[1, 2], [3, 4]];
  m[1][0] := 30;
  w := [1];
  m[0][w[0]] := 20;
  nested := m[1][0] + m[0][1];
  a[1] := [7, 8];
  a[1][0] := a[1][1] * 2;
  an := a[1][0] + a[1][1]
end.)")) << Error();
  ASSERT_EQ(RunError(), u"");
  EXPECT_EQ(VarToInt64(Value(u"n")), 45);
  // The sum separates its parts: Grid[1, 2] gives 20, Cube[1, 0, 1] gives 7 * 100 and Cube[0, 1,
  // 1] gives 3 * 1000. Mixing up the order of the indexes would change the digits.
  EXPECT_EQ(VarToInt64(Value(u"g")), 3720);
  EXPECT_TRUE(VarIsEmpty(VarArrayGet(Value(u"Cube"), {1, 1, 0})));
  EXPECT_EQ(VarToInt64(VarArrayGet(Value(u"Grid"), {1, 1})), 10);
  // m[1][0] is 30, and m[0][w[0]] means m[0][1], as w[0] is 1; that element holds 20.
  EXPECT_EQ(VarToInt64(Value(u"nested")), 50);
  // The index of the inner step was worked out through the same helper item: the write still
  // lands in m, and w stays as it was.
  const Variant m = Value(u"m");
  EXPECT_EQ(VarToInt64(VarArrayGet(VarArrayGet(m, {0}), {0})), 1);
  EXPECT_EQ(VarToInt64(VarArrayGet(VarArrayGet(m, {0}), {1})), 20);
  EXPECT_EQ(VarToInt64(VarArrayGet(VarArrayGet(m, {1}), {1})), 4);
  EXPECT_EQ(VarToInt64(VarArrayGet(Value(u"w"), {0})), 1);
  // a[1][0] becomes 8 * 2 = 16, written into the array that element 1 of the declared array holds,
  // and 16 + 8 is 24.
  EXPECT_EQ(VarToInt64(Value(u"an")), 24);
}

TEST_F(TfsILLoaderTest, VariantArrayIndexErrors) {
  const Variant constant = VarArrayOf({Variant(1), Variant(2)});
  registration.AddConst(u"Pair", u"Variant", constant);
  // In the loop case the first round reads v[0] normally; in the second, v has become 5 and the
  // same statement fails. The kind of value is therefore checked on each execution. An extra index
  // on a one-dimensional array counts as out of bounds, but an index on the element 1 as a missing
  // array.
  struct Case {
    const char16_t* statement;
    const char16_t* message;
  } cases[] = {
      {u"n := v[3]", u"Variant or safe array index out of bounds"},
      {u"v[-1] := 1", u"Variant or safe array index out of bounds"},
      {u"n := v[0, 0]", u"Variant or safe array index out of bounds"},
      {u"n := m[0][5]", u"Variant or safe array index out of bounds"},
      {u"for i := 0 to 1 do begin if i = 1 then v := 5; n := v[0] end", u"Array type required"},
      {u"n := v[0][0]", u"Array type required"},
      {u"n := v[0].Count", u"Undeclared identifier: 'Count'"},
      {u"Pair[0] := 5", u"Left side cannot be assigned to"},
  };
  for (const Case& c : cases) {
    program.Clear();
    ASSERT_TRUE(Compile(u"var v, m: Variant; n, i: Integer; begin v := [1, 2, 3]; m := [[1]]; " +
                        String(c.statement) + u" end."))
        << Error() << " " << StringToUtf8(c.statement);
    EXPECT_EQ(FirstLine(RunError()), c.message) << StringToUtf8(c.statement);
  }
  EXPECT_EQ(VarToInt64(VarArrayGet(program.Find(u"Pair")->Value(), {0})), 1);

  program.Clear();
  // Cube is indexed with three values in the test before this one; a fourth is refused at load,
  // before the number of dimensions of Pair matters.
  EXPECT_FALSE(Compile(u"begin\r\n  Pair[0, 1, 2, 3] := 1\r\nend."));
  EXPECT_EQ(program.ErrorMsg(), u"Too many actual parameters");
}

// Running a program again finds its arrays as they were declared: the values of the last run
// are gone, the bounds stay.
TEST_F(TfsILLoaderTest, ArraysKeepTheirBoundsForTheNextRun) {
  ASSERT_TRUE(Compile(u"var a: array[0..1] of Integer; m: array[2, 2] of Variant; n, k: Variant; "
                      u"begin n := a[1]; a[1] := 5; m[1, 1] := [4]; k := m[1, 1][0]; m[1, 1][0] := 6; n := n + a[1] + m[1, 1][0] end."))
      << Error();
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(RunError(), u"") << run;
    // a[1] starts without a value and counts as 0, so n is 0 + 5 + 6 = 11. If the 5 of the first
    // run had stayed in a[1], the second run would give 16.
    EXPECT_EQ(VarToInt64(Value(u"n")), 11) << run;
    EXPECT_EQ(VarToInt64(Value(u"k")), 4) << run;
    EXPECT_EQ(VarArrayHighBound(Value(u"a"), 1), 1) << run;
    // This is read after the run, so the elements of a are already gone once Execute has returned,
    // while n and k still hold their results.
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(Value(u"a"), {1}))) << run;
  }
}

// A character written through a string property goes back through the property's setter.
TEST_F(TfsILLoaderTest, CharactersOfAStringProperty) {
  TfsClassVariable* cls = registration.AddClass(&TLoaderCounter::StaticClassInfo(), u"");
  cls->AddProperty(u"Caption", u"String", TfsGetValueEvent(&GetCounterProp, nullptr),
                   TfsSetValueEvent(&SetCounterProp, nullptr));
  TLoaderCounter counter;
  counter.fCaption = u"abc";
  registration.AddObject(u"Counter", &counter);
  ASSERT_TRUE(Compile(u"var c: String; begin Counter.Caption[2] := 'X'; c := Counter.Caption[3] end.")) << Error();
  program.Execute();
  // The property returns the text as a value, so changing a character takes a read of abc and a
  // write of aXc.
  EXPECT_EQ(counter.fCaption, u"aXc");
  EXPECT_EQ(VarToStr(Value(u"c")), u"c");

  program.Clear();
  ASSERT_TRUE(Compile(u"begin Counter.Caption[4] := 'X' end.")) << Error();
  // The index 4 lies behind the three characters; the error comes before a changed text reaches
  // the setter, so the caption stays.
  EXPECT_EQ(FirstLine(RunError()), u"Range check error");
  EXPECT_EQ(counter.fCaption, u"aXc");
}

// An element written into the array a Variant property holds goes back through the property's
// setter, once a write, also when the element is indexed again.
TEST_F(TfsILLoaderTest, ElementsOfAVariantPropertysArray) {
  TfsClassVariable* cls = registration.AddClass(&TLoaderCounter::StaticClassInfo(), u"");
  cls->AddProperty(u"Values", u"Variant", TfsGetValueEvent(&GetCounterProp, nullptr),
                   TfsSetValueEvent(&SetCounterProp, nullptr));
  struct Case {
    const char16_t* statement;
    Variant initial;
    int first, second;  // the element read back from the property; second -1 for one dimension
    std::int64_t expected;
  } cases[] = {
      {u"Counter.Values[1] := 5", VarArrayOf({Variant(1), Variant(2), Variant(3)}), 1, -1, 5},
      {u"Counter.Values[1, 0] := 7", VarArrayCreate({0, 1, 0, 1}, varVariant), 1, 0, 7},
      {u"Counter.Values[0] := Counter.Values[2] * 10", VarArrayOf({Variant(1), Variant(2), Variant(3)}), 0, -1, 30},
  };
  TLoaderCounter counter;
  registration.AddObject(u"Counter", &counter);
  for (const Case& c : cases) {
    counter.fValues = c.initial;
    // The line above sets the field directly and does not count, but the run of the previous case
    // did, so the counter starts again from 0.
    counter.fValuesWrites = 0;
    program.Clear();
    ASSERT_TRUE(Compile(u"begin " + String(c.statement) + u" end.")) << Error();
    ASSERT_EQ(RunError(), u"") << StringToUtf8(c.statement);
    const Variant element = c.second < 0 ? VarArrayGet(counter.fValues, {c.first})
                                         : VarArrayGet(counter.fValues, {c.first, c.second});
    EXPECT_EQ(VarToInt64(element), c.expected) << StringToUtf8(c.statement);
    // The third case also reads Values[2] on its right side, 3 * 10 = 30, and reading must not add
    // a write.
    EXPECT_EQ(counter.fValuesWrites, 1) << StringToUtf8(c.statement);
  }

  // An element of an element: the inner array changes inside the property's array.
  counter.fValues = VarArrayOf({VarArrayOf({Variant(1), Variant(2)}), Variant(3)});
  counter.fValuesWrites = 0;
  program.Clear();
  // Two levels are changed by one statement: the inner array gets the 20, then the outer array
  // that contains it goes to the setter as a whole, once.
  ASSERT_TRUE(Compile(u"begin Counter.Values[0][1] := 20 end.")) << Error();
  ASSERT_EQ(RunError(), u"");
  EXPECT_EQ(VarToInt64(VarArrayGet(VarArrayGet(counter.fValues, {0}), {1})), 20);
  EXPECT_EQ(counter.fValuesWrites, 1);
}

// A declared array or a string variable indexed once gets the designator made for that shape;
// other indexing runs through the steps.
TEST_F(TfsILLoaderTest, IndexedDesignatorsTakeTheirShape) {
  registration.AddConst(u"Pair", u"Variant", VarArrayOf({Variant(1), Variant(2)}));
  // This program is compiled but not run, since its write to the constant Pair would raise an
  // error.
  ASSERT_TRUE(Compile(u"var a: array[0..1] of Integer; s: String; begin "
                      u"a[1] := 5; s[1] := 'x'; Pair[1] := 3; s[1][1] := 'y' end.")) << Error();
  // The classes follow the order of the four statements. Pair is a constant and s[1][1] is indexed
  // twice, so neither fits a special shape and both get the general class.
  const char16_t* const classes[] = {u"TfsArrayDesignator", u"TfsStringDesignator", u"TfsDesignator",
                                     u"TfsDesignator"};
  for (int i = 0; i < 4; ++i) {
    auto* assign = dynamic_cast<TfsAssignmentStmt*>(program.Statement()->GetItem(i));
    ASSERT_NE(assign, nullptr);
    EXPECT_EQ(assign->Designator()->ClassName(), classes[i]) << i;
  }
}

// The call-stack line of a shared helper does not look at the item it was used on last, which
// may have gone with its program.
TEST_F(TfsILLoaderTest, ACallStackLineOfAHelperOutlivesTheProgramItWasUsedIn) {
  {
    // This script uses the array helper of registration and is destroyed at the end of the block.
    // The helper belongs to registration and lives on.
    TfsScript earlier(nullptr);
    earlier.SetParent(&registration);
    earlier.SetSyntaxType(u"PascalScript");
    earlier.Lines().SetTextStr(u"var v, n: Variant; begin v := [1]; n := v[0] end.");
    ASSERT_TRUE(earlier.Compile()) << StringToUtf8(earlier.ErrorMsg());
    earlier.Execute();
  }
  // i has no value and counts as 0, so working out the index 1 div i raises before the element of
  // the new v is read. The helper's call-stack line is thus written for a step that has not
  // finished.
  ASSERT_TRUE(Compile(u"var v, n: Variant; i: Integer;\r\nbegin\r\n  v := [1];\r\n  n := v[1 div i]\r\nend.")) << Error();
  const String message = RunError();
  EXPECT_EQ(FirstLine(message), u"Division by zero");
  EXPECT_NE(message.find(u"__ArrayHelper (4:"), String::npos) << StringToUtf8(message);
}

// Indexing needs the helper items of the host's registration script.
TEST_F(TfsILLoaderTest, IndexingWithoutTheHelperItems) {
  TfsScript bare(nullptr);
  bare.AddType(u"String", fvtString);
  bare.AddType(u"Variant", fvtVariant);
  // The new parent has the types these sources need but no index helpers, so the missing helper is
  // the first thing the load trips over.
  program.SetParent(&bare);
  EXPECT_FALSE(Compile(u"var s: String;\r\nbegin\r\n  s[1] := 'x'\r\nend."));
  EXPECT_EQ(program.ErrorMsg(), u"Undeclared identifier: '__StringHelper'");
  program.Clear();
  bare.AddConst(u"Pair", u"Variant", VarArrayOf({Variant(1)}));
  EXPECT_FALSE(Compile(u"var n: Variant;\r\nbegin\r\n  n := Pair[0]\r\nend."));
  EXPECT_EQ(program.ErrorMsg(), u"Undeclared identifier: '__ArrayHelper'");

  // Registered once: a script whose parent has them adds none of its own.
  RegisterIndexHelpers(&bare);
  const int count = bare.Count();
  RegisterIndexHelpers(&bare);
  EXPECT_EQ(bare.Count(), count);
  program.Clear();
  RegisterIndexHelpers(&program);
  // FindLocal looks in program alone. Find would also reach the parent and could not show that
  // nothing was added here.
  EXPECT_EQ(program.FindLocal(SStringHelperName), nullptr);
  EXPECT_EQ(program.FindLocal(SArrayHelperName), nullptr);
  // bare is a local and is destroyed when the test ends, before the fixture's program. Putting the
  // old parent back keeps program from pointing at a script that is gone.
  program.SetParent(&registration);
}

}  // namespace
}  // namespace kx
