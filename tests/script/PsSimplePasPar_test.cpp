/*
 * Feeds short Pascal sources to TPsSimplePasPar and checks which hooks it passes, in what order
 * and at which token. A recording subclass overrides the hooks, logs each with the token then
 * current, and hands over to the base hook so that reading goes on. Source text reaches the reader
 * as UTF-16 bytes in a memory stream. The tests then filter the log by hook name and compare it,
 * along with the collected messages or the final token. Broken, empty and extremely nested sources
 * must still be read to their end.
 */
#include "script/PsSimplePasPar.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/iKRLStreams.h"

namespace kx {
namespace {

// Stores each UTF-16 unit low byte first, so U+FEFF becomes FF FE. An empty text writes nothing,
// because data() of an empty vector may be null.
void WriteText(TKRLMemoryStream& stream, StringView text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Writes "Hook token" for every hook the reader passes, before the hook's own reading.
class TRecordingParser : public TPsSimplePasPar {
 public:
  // Neither list is cleared between runs, so a test that compares them needs a fresh parser for
  // each source.
  std::vector<std::string> calls;
  std::vector<std::string> messages;

  // The handler captures this, so a copy of the parser would still add its messages to the
  // original. An entry reads like "'type' expected but ';' found @1:8".
  TRecordingParser() {
    OnMessage = [this](StringView message, int line, int column) {
      messages.push_back(StringToUtf8(message) + " @" + std::to_string(line) + ":" + std::to_string(column));
    };
  }

  void RunText(StringView text) {
    TKRLMemoryStream stream;
    WriteText(stream, text);
    Run(u"Test", stream);
  }

  // The calls of the given hooks only, in order.
  std::vector<std::string> Only(std::initializer_list<const char*> hooks) const {
    // The result follows the order of the log, not that of the hooks argument. The name ends at
    // the first space, so a token that itself contains spaces stays whole.
    std::vector<std::string> result;
    for (const std::string& call : calls) {
      const std::string hook = call.substr(0, call.find(' '));
      for (const char* h : hooks)
        if (hook == h) result.push_back(call);
    }
    return result;
  }

 protected:
  void Note(const char* hook) { calls.push_back(std::string(hook) + " " + StringToUtf8(Lexer().Token())); }

// The note must come first, because the base hook moves the lexer past the token the hook started
// at. The qualified call runs the base reading; without it nothing below the hook would be read.
#define KX_RECORD(Hook)      \
  void Hook() override {     \
    Note(#Hook);             \
    TPsSimplePasPar::Hook(); \
  }
  // A hook missing from this list is still read but leaves no trace, so a test expecting no calls
  // of it would pass without checking anything.
  KX_RECORD(UnitFile)
  KX_RECORD(ProgramFile)
  KX_RECORD(InterfaceSection)
  KX_RECORD(ImplementationSection)
  KX_RECORD(InitializationSection)
  KX_RECORD(UsesClause)
  KX_RECORD(UsedUnitName)
  KX_RECORD(ConstSection)
  KX_RECORD(ConstantDeclaration)
  KX_RECORD(ConstantName)
  KX_RECORD(ConstantValue)
  KX_RECORD(TypeSection)
  KX_RECORD(TypeDeclaration)
  KX_RECORD(TypeName)
  KX_RECORD(VarSection)
  KX_RECORD(VarDeclaration)
  KX_RECORD(VarName)
  KX_RECORD(TypeId)
  KX_RECORD(IdentifierList)
  KX_RECORD(ProcedureHeading)
  KX_RECORD(FunctionHeading)
  KX_RECORD(RoutineName)
  KX_RECORD(HeadingWithoutBody)
  KX_RECORD(FormalParameterList)
  KX_RECORD(FormalParameterSection)
  KX_RECORD(ParameterName)
  KX_RECORD(ClassType)
  KX_RECORD(ClassHeritage)
  KX_RECORD(AncestorId)
  KX_RECORD(ClassVisibility)
  KX_RECORD(ClassMethodHeading)
  KX_RECORD(MethodName)
  KX_RECORD(ConstructorName)
  KX_RECORD(DestructorName)
  KX_RECORD(ClassProperty)
  KX_RECORD(PropertyName)
  KX_RECORD(CompoundStatement)
  KX_RECORD(CaseStatement)
  KX_RECORD(TryStatement)
#undef KX_RECORD
};

using Calls = std::vector<std::string>;

// Two tests share this text, and their expected lists depend on its names and their order. Area
// has its heading in the interface and again, with a body, in the implementation.
constexpr StringView kUnit =
    u"unit Shapes;\r\n"
    u"interface\r\n"
    u"uses Classes, 'extra.pas';\r\n"
    u"const Limit = 10; Name: string = 'x';\r\n"
    u"type\r\n"
    u"  TColor = (clRed, clGreen = 5);\r\n"
    u"  TBase = class end;\r\n"
    u"  TShape = class(TBase, IDrawable)\r\n"
    u"  private\r\n"
    u"    FSize, FDepth: Integer;\r\n"
    u"  strict protected\r\n"
    u"    procedure Resize(const a, b: Integer; var c); virtual; abstract;\r\n"
    u"  public\r\n"
    u"    constructor Create(AOwner: TObject);\r\n"
    u"    destructor Destroy; override;\r\n"
    u"    class function Count: Integer;\r\n"
    u"    property Size: Integer read FSize write FSize;\r\n"
    u"    property Items[Index: Integer]: TShape read GetItem; default;\r\n"
    u"  end;\r\n"
    u"var Index, Total: Integer;\r\n"
    u"function Area(s: TShape): Double;\r\n"
    u"implementation\r\n"
    u"function Area(s: TShape): Double;\r\n"
    u"var t: Integer;\r\n"
    u"begin\r\n"
    u"  case t of 1: begin end; end;\r\n"
    u"  try Result := 0; except on E: Exception do ; end;\r\n"
    u"end;\r\n"
    u"end.\r\n";

TEST(PsSimplePasPar, UnitStructureReachesEveryHook) {
  TRecordingParser parser;
  parser.RunText(kUnit);
  // The parentheses around Calls{...} are needed: the preprocessor does not treat braces as
  // grouping, so the commas inside would split the macro's arguments.
  EXPECT_EQ(parser.Only({"UnitFile", "InterfaceSection", "ImplementationSection"}),
            (Calls{"UnitFile unit", "InterfaceSection interface", "ImplementationSection implementation"}));
  // A unit given as a file name keeps its quotes in the token.
  EXPECT_EQ(parser.Only({"UsedUnitName"}), (Calls{"UsedUnitName Classes", "UsedUnitName 'extra.pas'"}));
  EXPECT_EQ(parser.Only({"ConstantName", "ConstantValue"}),
            (Calls{"ConstantName Limit", "ConstantValue 10", "ConstantName Name", "ConstantValue 'x'"}));
  // An enumeration logs one IdentifierList at its first name, so clGreen has no entry, and TColor
  // logs no ClassType.
  EXPECT_EQ(parser.Only({"TypeName", "ClassType", "AncestorId", "IdentifierList"}),
            (Calls{"TypeName TColor", "IdentifierList clRed", "TypeName TBase", "ClassType class", "TypeName TShape",
                   "ClassType class", "AncestorId TBase", "AncestorId IDrawable"}));
  // "strict protected" counts as one visibility and is noted at its first word.
  EXPECT_EQ(parser.Only({"ClassVisibility"}),
            (Calls{"ClassVisibility private", "ClassVisibility strict", "ClassVisibility public"}));
  // For "class function Count" the word class has already been passed when the heading hook runs,
  // so the entry shows function.
  EXPECT_EQ(parser.Only({"ClassMethodHeading", "MethodName", "ConstructorName", "DestructorName", "ClassProperty",
                         "PropertyName"}),
            (Calls{"ClassMethodHeading procedure", "MethodName Resize", "ClassMethodHeading constructor",
                   "ConstructorName Create", "ClassMethodHeading destructor", "DestructorName Destroy",
                   "ClassMethodHeading function", "MethodName Count", "ClassProperty property", "PropertyName Size",
                   "ClassProperty property", "PropertyName Items"}));
  // Index is the parameter of the Items property. The s of Area comes twice, once for each of its
  // headings.
  EXPECT_EQ(parser.Only({"ParameterName"}),
            (Calls{"ParameterName a", "ParameterName b", "ParameterName c", "ParameterName AOwner",
                   "ParameterName Index", "ParameterName s", "ParameterName s"}));
  EXPECT_EQ(parser.Only({"VarName"}), (Calls{"VarName Index", "VarName Total", "VarName t"}));
  // HeadingWithoutBody runs after the heading has been read, so its token is the one that follows:
  // implementation. The second Area has a body and adds no such entry.
  EXPECT_EQ(parser.Only({"FunctionHeading", "RoutineName", "HeadingWithoutBody"}),
            (Calls{"FunctionHeading function", "RoutineName Area", "HeadingWithoutBody implementation",
                   "FunctionHeading function", "RoutineName Area"}));
  EXPECT_EQ(parser.Only({"CompoundStatement", "CaseStatement", "TryStatement"}),
            (Calls{"CompoundStatement begin", "CaseStatement case", "CompoundStatement begin", "TryStatement try"}));
  EXPECT_EQ(parser.messages, Calls{});
}

TEST(PsSimplePasPar, TypesAreNamedOnceByTheirFirstToken) {
  TRecordingParser parser;
  parser.RunText(
      u"type A = array[1..2] of record x: Integer end; B = ^Integer; C = System.TObject; D = 1..5;"
      u" E = procedure(p: Integer) of object; F = class of TBase; G = set of (x, y);"
      u" var v: string[20]; w: array of const;");
  // A qualified name is noted at its last part, so System.TObject gives TObject, and "class of
  // TBase" is noted at TBase. The subrange 1..5 shows its lower bound. Types nested inside
  // another, such as the Integer of the record field, add no entry.
  EXPECT_EQ(parser.Only({"TypeId"}),
            (Calls{"TypeId array", "TypeId ^", "TypeId TObject", "TypeId 1", "TypeId procedure", "TypeId TBase",
                   "TypeId set", "TypeId string", "TypeId array"}));
  // A procedural type has no routine heading and no parameters of a routine.
  EXPECT_EQ(parser.Only({"ProcedureHeading", "ParameterName", "ClassType"}), Calls{});
  EXPECT_EQ(parser.messages, Calls{});
}

TEST(PsSimplePasPar, DirectiveWordsServeAsNames) {
  TRecordingParser parser;
  parser.RunText(u"var Index, Name: Integer; procedure Read(Default: Integer); forward; begin end.");
  // Index, Name, Read and Default are directive words inside a property declaration but plain
  // names here. The forward directive is passed before HeadingWithoutBody runs, hence the token
  // begin.
  EXPECT_EQ(parser.Only({"VarName", "RoutineName", "ParameterName", "HeadingWithoutBody"}),
            (Calls{"VarName Index", "VarName Name", "RoutineName Read", "ParameterName Default",
                   "HeadingWithoutBody begin"}));
  EXPECT_EQ(parser.messages, Calls{});
}

TEST(PsSimplePasPar, InterfaceOnlyStopsAUnitAtItsImplementation) {
  TRecordingParser parser;
  parser.InterfaceOnly = true;
  parser.RunText(kUnit);
  EXPECT_EQ(parser.Only({"ImplementationSection", "CompoundStatement"}), Calls{});
  // Area appears once, from the interface; its second heading lies in the part that is not read.
  EXPECT_EQ(parser.Only({"RoutineName"}), Calls{"RoutineName Area"});

  // A script is no unit: it has no part to leave out.
  TRecordingParser script;
  script.InterfaceOnly = true;
  script.RunText(u"procedure P; begin end; begin P; end.");
  // Text that does not start with unit is read as a program from its first token. The two compound
  // statements are the body of P and the main block.
  EXPECT_EQ(script.Only({"ProgramFile", "RoutineName", "CompoundStatement"}),
            (Calls{"ProgramFile procedure", "RoutineName P", "CompoundStatement begin", "CompoundStatement begin"}));
}

TEST(PsSimplePasPar, SyntaxErrorsAreReportedAndReadingCarriesOn) {
  TRecordingParser parser;
  parser.RunText(
      u"var a: ;\r\n"
      u"procedure P(x: Integer;\r\n"
      u"begin\r\n"
      u"  if x then begin\r\n"
      u"procedure Q; begin end;\r\n"
      u"type T = class procedure M; \r\n"
      u"implementation var z: Integer;");
  // Neither the open parameter list and blocks of P nor the class without an end swallow the
  // declarations after them: Q, M and z are all still found.
  EXPECT_EQ(parser.Only({"RoutineName", "VarName", "MethodName"}),
            (Calls{"VarName a", "RoutineName P", "RoutineName Q", "MethodName M", "VarName z"}));
  ASSERT_FALSE(parser.messages.empty());
  // Line and column count from one: in "var a: ;" the semicolon is the eighth character.
  EXPECT_EQ(parser.messages[0], "'type' expected but ';' found @1:8");
}

TEST(PsSimplePasPar, TextWithoutMeaningIsReadToTheEnd) {
  TRecordingParser parser;
  // The quote and the brace are never closed, so the lexer has to end both at the end of the text.
  // ptNull is the token that marks this end.
  parser.RunText(u"end end . ) ] := 'x begin { unfinished");
  EXPECT_EQ(parser.Lexer().TokenID(), ptNull);
  parser.RunText(u"");
  EXPECT_EQ(parser.Lexer().TokenID(), ptNull);
}

// Nesting far beyond any real script: blocks, brackets, types and routines deeper than the
// reader follows are skipped flat, never by unbounded recursion.
TEST(PsSimplePasPar, DeepNestingEndsWithoutExhaustingTheStack) {
  auto repeat = [](StringView chunk, int count) {
    String s;
    for (int i = 0; i < count; ++i) s += chunk;
    return s;
  };
  const int n = 20000;
  // The first text is balanced, with n + 1 begins and as many ends, while the second opens 40000
  // statements and closes hardly any. An overflowing stack would kill the whole test program, so
  // reaching ptNull is the proof.
  const String texts[] = {
      u"begin " + repeat(u"begin ", n) + repeat(u"end; ", n) + u"end.",
      u"begin " + repeat(u"try case ", n) + u"end.",
      u"const X = " + repeat(u"(", n) + u"1" + repeat(u")", n) + u";",
      u"type T = " + repeat(u"array of ", n) + u"Integer;",
      u"type T = " + repeat(u"record a: ", n) + u"Integer" + repeat(u" end", n) + u";",
      repeat(u"procedure P; ", n) + u"begin end;",
      u"var v: " + repeat(u"^", n) + u"Integer;",
  };
  for (const String& text : texts) {
    TRecordingParser parser;
    parser.RunText(text);
    EXPECT_EQ(parser.Lexer().TokenID(), ptNull);
  }
}

TEST(PsSimplePasPar, ByteOrderMarkAndOddByteAreIgnored) {
  TRecordingParser parser;
  TKRLMemoryStream stream;
  WriteText(stream, u"\uFEFFvar a: Integer;");
  const std::uint8_t odd = 0x41;
  // The marked text fills 16 units, or 32 bytes; this byte makes 33 and leaves half a unit at the
  // end.
  stream.WriteBuffer(&odd, 1);
  parser.Run(u"Test", stream);
  EXPECT_EQ(parser.Only({"VarName"}), Calls{"VarName a"});
  // The text has no unit heading, so the name passed to Run is the one reported.
  EXPECT_EQ(parser.UnitName(), u"Test");
}

}  // namespace
}  // namespace kx
