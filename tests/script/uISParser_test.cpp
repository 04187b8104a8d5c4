/*
 * Checks, with GoogleTest, how the Pascal parser turns source text into a tree of entities and how
 * it answers an editor's questions about that tree. Tests typically parse a short script under a
 * module name, then look up entities below the root or ask for completions, parameters or type
 * names at a caret line. The line numbers passed to those queries count lines of the parsed text,
 * so a script and its numbers must change together. Later tests cover the entity class alone,
 * loading and clearing of modules, and finally broken or random text, where the queries need only
 * return.
 */
#include "script/uISParser.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "core/iKRLStrings.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

std::unique_ptr<TStringList> Lines(StringView text) {
  auto lines = std::make_unique<TStringList>();
  lines->SetTextStr(text);
  return lines;
}

// The list dies when this helper returns, so whatever the tests read from the tree afterwards must
// not depend on it. Parse has to report success for any text given here, which includes the
// truncated and random sources near the end.
void ParseText(TIxPasPar& parser, StringView text, StringView module = u"main", bool withImplementation = true) {
  const auto lines = Lines(text);
  EXPECT_TRUE(parser.Parse(lines.get(), module, withImplementation));
}

// Compares names exactly, including case and the quotes of a used file name. With duplicates the
// first child wins: for the children A, B, A it returns the first A. A name that is not there
// gives null.
TIxParEntity* Child(const TIxParEntity* parent, StringView name) {
  for (TIxParEntity* child : parent->KindPars().ToArray())
    if (child->NameEnt() == name) return child;
  return nullptr;
}

// Keeps the order of the child list, so a comparison with the result checks the order of
// declaration as well as the set of names.
std::vector<String> ChildNames(const TIxParEntity* parent) {
  std::vector<String> names;
  for (TIxParEntity* child : parent->KindPars().ToArray()) names.push_back(child->NameEnt());
  return names;
}

std::vector<String> Texts(const TStrings& list) { return list.ToStringArray(); }

using Names = std::vector<String>;

// ---- Recording

TEST(TIxPasPar, ProcedureWithParametersSharingOneTypeAndItsEndLine) {
  TIxPasPar parser;
  ParseText(parser, u"procedure P(a, b: Integer);\r\nbegin\r\n\r\nend;\r\n");
  TIxParEntity* p = Child(parser.RootEntity(), u"P");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->StatementKind(), stProcedure);
  EXPECT_EQ(p->StartLineNumber(), 1);
  // The blank line counts too: heading 1, begin 2, blank 3, end 4.
  EXPECT_EQ(p->EndLineNumber(), 4);
  EXPECT_EQ(p->ModuleName(), u"main");
  ASSERT_EQ(ChildNames(p), (Names{u"a", u"b"}));
  for (TIxParEntity* param : p->KindPars().ToArray()) {
    EXPECT_EQ(param->StatementKind(), stFormalParam);
    EXPECT_EQ(param->TypeEnt(), u"Integer");
  }
}

TEST(TIxPasPar, NamesListedTogetherBecomeSiblingsWithOneType) {
  TIxPasPar parser;
  ParseText(parser,
            u"var x, y: TFoo; z: Integer;\r\n"
            u"const A = 5; B: Integer = 7;\r\n"
            u"procedure P(var u; w: Integer);\r\n"
            u"var i, j: Double;\r\n"
            u"const L = 'a';\r\n"
            u"type TLocal = Integer;\r\n"
            u"begin end;\r\n");
  TIxParEntity* root = parser.RootEntity();
  // Root level holds just what was declared outside the routine. The parameters and the var, const
  // and type sections of P go below P, and the walk returns to no other place for them.
  EXPECT_EQ(ChildNames(root), (Names{u"x", u"y", u"z", u"A", u"B", u"P"}));
  struct Expected {
    const char16_t* name;
    TIxStatementType kind;
    const char16_t* type;
    const char16_t* value;
  };
  // A constant stores its value apart from its type: "A = 5" gives an empty type and the value
  // "5", while "B: Integer = 7" fills both.
  for (const Expected& e : {Expected{u"x", stVar, u"TFoo", u""}, Expected{u"y", stVar, u"TFoo", u""},
                            Expected{u"z", stVar, u"Integer", u""}, Expected{u"A", stConst, u"", u"5"},
                            Expected{u"B", stConst, u"Integer", u"7"}}) {
    TIxParEntity* entity = Child(root, e.name);
    ASSERT_NE(entity, nullptr) << StringToUtf8(e.name);
    EXPECT_EQ(entity->StatementKind(), e.kind) << StringToUtf8(e.name);
    EXPECT_EQ(entity->TypeEnt(), e.type) << StringToUtf8(e.name);
    EXPECT_EQ(entity->ValueEnt(), e.value) << StringToUtf8(e.name);
  }
  TIxParEntity* p = Child(root, u"P");
  // Parameters and local declarations share one child list, parameters first. The statement kind
  // is what tells them apart, for example stLocalVar for i and stLocalConst for L.
  ASSERT_EQ(ChildNames(p), (Names{u"u", u"w", u"i", u"j", u"L", u"TLocal"}));
  // An untyped parameter keeps no type of the group after it.
  EXPECT_EQ(Child(p, u"u")->TypeEnt(), u"");
  EXPECT_EQ(Child(p, u"w")->TypeEnt(), u"Integer");
  EXPECT_EQ(Child(p, u"i")->StatementKind(), stLocalVar);
  EXPECT_EQ(Child(p, u"j")->StatementKind(), stLocalVar);
  EXPECT_EQ(Child(p, u"j")->TypeEnt(), u"Double");
  EXPECT_EQ(Child(p, u"L")->StatementKind(), stLocalConst);
  EXPECT_EQ(Child(p, u"TLocal")->StatementKind(), stLocalType);
}

TEST(TIxPasPar, ClassesWithAncestorsMembersAndVisibility) {
  TIxPasPar parser;
  ParseText(parser,
            u"uses Classes, 'extra.pas';\r\n"
            u"type\r\n"
            u"  TColor = (clRed, clGreen, clBlue);\r\n"
            u"  TShape = class(TBase, IDrawable)\r\n"
            u"  private\r\n"
            u"    FSize: Integer;\r\n"
            u"    procedure Resize(a: Integer); virtual;\r\n"
            u"  public\r\n"
            u"    constructor Create(AOwner: TObject);\r\n"
            u"    destructor Destroy; override;\r\n"
            u"    class function Count: Integer;\r\n"
            u"    class procedure Reset;\r\n"
            u"    function Area: Double;\r\n"
            u"    property Size: Integer read FSize;\r\n"
            u"    property Items[Index: Integer]: TShape read GetItem; default;\r\n"
            u"  end;\r\n"
            u"  TAlias = TShape;\r\n");
  TIxParEntity* root = parser.RootEntity();
  // A file named in a uses clause keeps its quotes as part of the entity name. The module tests
  // below rely on the same spelling when they compare or clear modules.
  EXPECT_EQ(ChildNames(root), (Names{u"Classes", u"'extra.pas'", u"TColor", u"TShape", u"TAlias"}));
  EXPECT_EQ(Child(root, u"Classes")->StatementKind(), stUses);
  EXPECT_EQ(Child(root, u"TColor")->StatementKind(), stType);
  EXPECT_EQ(Child(root, u"TColor")->TypeEnt(), u"(clRed, clGreen, clBlue");
  TIxParEntity* shape = Child(root, u"TShape");
  EXPECT_EQ(shape->StatementKind(), stClass);
  // The ancestors are stored in the type text, joined by a comma without the space of the source.
  // Walking up to an inherited member starts from this text.
  EXPECT_EQ(shape->TypeEnt(), u"TBase,IDrawable");
  // Methods and properties become children of the class, but the field FSize does not. Completion
  // on a class therefore has no fields to offer.
  EXPECT_EQ(ChildNames(shape),
            (Names{u"Resize", u"Create", u"Destroy", u"Count", u"Reset", u"Area", u"Size", u"Items"}));
  // The word "class" before a method changes its kind: Count and Reset become class methods, while
  // Area, a plain function declared after them, stays stFunction. The prefix must not carry over
  // to the next member.
  const std::map<String, TIxStatementType> kinds = {
      {u"Resize", stProcedure},     {u"Create", stConstructor}, {u"Destroy", stDestructor}, {u"Count", stClassFunction},
      {u"Reset", stClassProcedure}, {u"Area", stFunction},      {u"Size", stProperty},      {u"Items", stProperty}};
  for (const auto& [name, kind] : kinds) EXPECT_EQ(Child(shape, name)->StatementKind(), kind) << StringToUtf8(name);
  EXPECT_EQ(Child(shape, u"Area")->TypeEnt(), u"Double");
  EXPECT_EQ(Child(shape, u"Size")->TypeEnt(), u"Integer");
  EXPECT_EQ(Child(shape, u"Items")->TypeEnt(), u"TShape");
  // The index in square brackets becomes a child of the property, just as AOwner becomes a child
  // of Create.
  EXPECT_EQ(ChildNames(Child(shape, u"Items")), Names{u"Index"});
  EXPECT_EQ(ChildNames(Child(shape, u"Create")), Names{u"AOwner"});
  EXPECT_EQ(Child(root, u"TAlias")->StatementKind(), stType);
  EXPECT_EQ(Child(root, u"TAlias")->TypeEnt(), u"TShape");
  // The private and public sections set a state in the parser while it reads. It has to be back at
  // unknown after the text, or declarations read later would start with the visibility of this
  // class.
  EXPECT_EQ(parser.Visibility(), viUnknown);
}

// The word "class" opening a class type does not make the first method a class method.
TEST(TIxPasPar, FirstMethodAfterClassKeywordIsAnOrdinaryMethod) {
  TIxPasPar parser;
  ParseText(parser, u"type TFoo = class\r\n  procedure M;\r\n  function F: Integer;\r\n end;");
  TIxParEntity* foo = Child(parser.RootEntity(), u"TFoo");
  EXPECT_EQ(Child(foo, u"M")->StatementKind(), stProcedure);
  EXPECT_EQ(Child(foo, u"F")->StatementKind(), stFunction);
}

// Headings of a unit's interface part have no body: each stays at the level it was declared on.
TEST(TIxPasPar, HeadingsWithoutBodyDoNotNest) {
  TIxPasPar parser;
  ParseText(parser,
            u"unit U;\r\ninterface\r\nprocedure A(x: Integer);\r\nfunction B: Integer;\r\nvar V: Integer;\r\n"
            u"implementation\r\nprocedure A(x: Integer);\r\nbegin\r\nend;\r\nfunction B: Integer;\r\nbegin\r\nend;\r\n"
            u"end.",
            u"U", false);
  // With the implementation left out, the second headings and their bodies add nothing, so A and B
  // appear once. The end line of A stays 0 because no body was read for it.
  EXPECT_EQ(ChildNames(parser.RootEntity()), (Names{u"A", u"B", u"V"}));
  EXPECT_EQ(Child(parser.RootEntity(), u"A")->EndLineNumber(), 0);

  TIxPasPar withForward;
  ParseText(withForward, u"procedure A; forward;\r\nprocedure B;\r\nbegin\r\nend;\r\nprocedure A;\r\nbegin\r\nend;");
  // Parsing does not merge the forward heading with the later body: A is recorded twice, with B
  // between them. CreateNewEntity, tested below, returns the existing child instead.
  EXPECT_EQ(ChildNames(withForward.RootEntity()), (Names{u"A", u"B", u"A"}));
}

TEST(TIxPasPar, NestedRoutinesAndBlocksOfARealScript) {
  TIxPasPar parser;
  auto lines = std::make_unique<TStringList>();
  // The macro has to expand to a string literal, since it is joined with the file name by literal
  // concatenation at compile time.
  lines->LoadFromFile(Utf8ToString(KX_SCRIPT_TEST_DATA "/Invoices.pas"));
  // The editor reads the text it shows as the local module.
  parser.Parse(lines.get(), SModuleLocal, true);
  TIxParEntity* root = parser.RootEntity();
  EXPECT_EQ(Child(root, u"'Common.pas'")->StatementKind(), stUses);
  EXPECT_EQ(Child(root, u"MaxOrders")->ValueEnt(), u"500");
  EXPECT_EQ(Child(root, u"Separator")->TypeEnt(), u"string");
  EXPECT_EQ(Child(root, u"TUrgentItem")->TypeEnt(), u"TOrderItem");
  EXPECT_EQ(ChildNames(Child(root, u"TUrgentItem")), Names{u"Escalate"});
  EXPECT_EQ(Child(root, u"Count")->TypeEnt(), u"Double");
  TIxParEntity* sum = Child(root, u"SumOpen");
  ASSERT_NE(sum, nullptr);
  // These are line numbers in Invoices.pas. A line added or removed above a routine in that script
  // shifts them, along with the caret lines used in the queries below.
  EXPECT_EQ(sum->StartLineNumber(), 65);
  EXPECT_EQ(sum->EndLineNumber(), 95);
  EXPECT_EQ(sum->TypeEnt(), u"Double");
  EXPECT_EQ(ChildNames(sum), (Names{u"APartner", u"ACount", u"Query", u"Amount", u"i"}));
  TIxParEntity* writeOrders = Child(root, u"WriteOrders");
  EXPECT_EQ(writeOrders->EndLineNumber(), 112);
  EXPECT_EQ(ChildNames(writeOrders), (Names{u"AFileName", u"WriteLine", u"i", u"Item"}));
  TIxParEntity* writeLine = Child(writeOrders, u"WriteLine");
  EXPECT_EQ(writeLine->StartLineNumber(), 98);
  EXPECT_EQ(writeLine->EndLineNumber(), 101);
  EXPECT_EQ(Child(root, u"Format")->StatementKind(), stFunction);

  // The editor's questions inside WriteOrders, where Item is a local of a parsed class type.
  TStringList list;
  parser.CorrrectCompletion(u"", u"Item", u"", SModuleLocal, 108, false, &list);
  EXPECT_EQ(Texts(list), (Names{u"00Create", u"00Destroy", u"00Describe", u"00Format", u"00Amount", u"00Iban"}));
  // The typed text matches anywhere in a name and ignores case, which is why "ite" finds WriteLine
  // and WriteOrders as well as Item. A leading space marks the locals of the routine at the caret,
  // and they come before the root entities.
  parser.CorrrectCompletion(u"ite", u"", u"", SModuleLocal, 108, false, &list);
  EXPECT_EQ(Texts(list), (Names{u" WriteLine", u" Item", u"TOrderItem", u"TUrgentItem", u"WriteOrders"}));
  EXPECT_EQ(parser.GetParameters(u"Item.Describe", 108), u"(AWithIban: Boolean): String");
  // The text is built from the parameter children only. Query, Amount and i are children of
  // SumOpen too, but being locals they are left out.
  EXPECT_EQ(parser.GetParameters(u"SumOpen", 120), u"(APartner: Integer; ACount: Integer): Double");
  EXPECT_EQ(parser.CorrectTextForNameFull(u"Orders.Add"), u"TStringList.Add");
}

// ---- Completion

constexpr StringView kRoutines =
    u"var Counter: Integer;\r\n"             // 1
    u"const MaxCount = 5;\r\n"               // 2
    u"procedure Work(ACount: Integer);\r\n"  // 3
    u"var LocalCount: Integer;\r\n"          // 4
    u"begin\r\n"                             // 5
    u"  Counter := ACount;\r\n"              // 6
    u"end;\r\n"                              // 7
    u"procedure Other;\r\n"                  // 8
    u"var OtherCount: Integer;\r\n"          // 9
    u"begin\r\n"                             // 10
    u"end;\r\n"                              // 11
    u"begin end.\r\n";

TEST(TIxPasPar, CompletionWithoutIdentifierOffersRootEntitiesAndLocalsAtTheCaret) {
  TIxPasPar parser;
  ParseText(parser, kRoutines);
  TStringList list;
  // The return value does not say whether candidates were found: here it is false with four in the
  // list. It is true further down, where the typed text equals a whole name apart from case.
  EXPECT_FALSE(parser.CorrrectCompletion(u"cOu", u"", u"", u"main", 6, false, &list));
  EXPECT_EQ(Texts(list), (Names{u" ACount", u" LocalCount", u"Counter", u"MaxCount"}));
  // Each entry carries its entity as the attached object, so the list must not be used for
  // entities after the tree has dropped them.
  EXPECT_EQ(list.GetObject(0), Child(Child(parser.RootEntity(), u"Work"), u"ACount"));

  // The flag before the list limits matches to the start of a name. "cou" begins Counter, but sits
  // in the middle of MaxCount, ACount and LocalCount.
  EXPECT_FALSE(parser.CorrrectCompletion(u"cou", u"", u"", u"main", 6, true, &list));
  EXPECT_EQ(Texts(list), Names{u"Counter"});

  // The caret in the other routine, and in another module: other locals, or none.
  parser.CorrrectCompletion(u"cou", u"", u"", u"main", 10, false, &list);
  EXPECT_EQ(Texts(list), (Names{u" OtherCount", u"Counter", u"MaxCount"}));
  parser.CorrrectCompletion(u"cou", u"", u"", u"other", 6, false, &list);
  EXPECT_EQ(Texts(list), (Names{u"Counter", u"MaxCount"}));

  EXPECT_TRUE(parser.CorrrectCompletion(u"COUNTER", u"", u"", u"main", 6, false, &list));
  parser.CorrrectCompletion(u"", u"", u"", u"main", 1, false, &list);
  EXPECT_EQ(Texts(list), (Names{u"Counter", u"MaxCount", u"Work", u"Other"}));
}

// The script has 13 lines, the last being "begin end.". Tests use 13 as a caret outside any
// routine, and 14 as a line past the end.
constexpr StringView kClasses =
    u"type\r\n"
    u"  TBase = class\r\n"
    u"    procedure Show(a: Integer);\r\n"
    u"    procedure BaseMethod;\r\n"
    u"    property BaseProp: Integer read X;\r\n"
    u"  end;\r\n"
    u"  TChild = class(TBase)\r\n"
    u"    procedure Show(b: String);\r\n"
    u"    procedure ChildMethod(AValue: Integer);\r\n"
    u"    property Next: TBase read FNext;\r\n"
    u"  end;\r\n"
    u"var Obj: TChild;\r\n"
    u"begin end.\r\n";

TEST(TIxPasPar, MembersOfTheClassComeBeforeThoseOfItsAncestor) {
  TIxPasPar parser;
  ParseText(parser, kClasses);
  TStringList list;
  parser.CorrrectCompletion(u"", u"Obj", u"", u"main", 13, false, &list);
  // The two digits give the distance from the class asked about: 00 for TChild itself, 01 for its
  // ancestor TBase.
  EXPECT_EQ(Texts(list), (Names{u"00Show", u"00ChildMethod", u"00Next", u"01Show", u"01BaseMethod", u"01BaseProp"}));
  // "Show" of the ancestor has the same name but another level: both are offered.
  parser.CorrrectCompletion(u"sh", u"obj", u"", u"main", 13, false, &list);
  EXPECT_EQ(Texts(list), (Names{u"00Show", u"01Show"}));
  // Through a property typed by the ancestor only the ancestor's members remain.
  parser.CorrrectCompletion(u"", u"Obj.Next", u"", u"main", 13, false, &list);
  // Levels are counted from the type at the end of the dotted path. Next has the type TBase, so
  // the members that were 01 for Obj are 00 here.
  EXPECT_EQ(Texts(list), (Names{u"00Show", u"00BaseMethod", u"00BaseProp"}));
  // The class named directly.
  parser.CorrrectCompletion(u"Base", u"TChild", u"", u"main", 13, true, &list);
  EXPECT_EQ(Texts(list), (Names{u"01BaseMethod", u"01BaseProp"}));
  // Nothing known by that name: no candidates.
  EXPECT_FALSE(parser.CorrrectCompletion(u"", u"Unknown", u"", u"main", 13, false, &list));
  // The list still held two entries from the query before, so a query that finds nothing has to
  // empty it as well.
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(TIxPasPar, TypeChainsStopAfterLevelNineteen) {
  String text = u"type\r\n";
  // Builds a chain in which C1 derives from C2, C2 from C3 and so on. C25 names C26, which is
  // never declared, so the chain would also end by itself, but only after 25 classes.
  for (int i = 1; i <= 25; ++i)
    text += u"  C" + IntToStr(i) + u" = class(C" + IntToStr(i + 1) + u") procedure M" + IntToStr(i) + u"; end;\r\n";
  text += u"  TA = class(TB) procedure InA; end;\r\n  TB = class(TA) procedure InB; end;\r\n";
  text += u"var x: C1; y: TA;\r\nbegin end.";
  TIxPasPar parser;
  ParseText(parser, text);
  TStringList list;
  // The caret line is the last line of the text: "type" is 1, the chain takes 2 to 26, TA and TB
  // 27 and 28, the variables 29 and "begin end." 30.
  parser.CorrrectCompletion(u"", u"x", u"", u"main", 30, false, &list);
  Names expected;
  // Level numbers start at 0, so C1 gives "00M1" and the nineteenth class gives "18M19". M20 to
  // M25 must not appear.
  for (int i = 1; i <= 19; ++i) expected.push_back(KRLString::PadL(IntToStr(i - 1), 2, u'0') + u"M" + IntToStr(i));
  EXPECT_EQ(Texts(list), expected);
  // Classes deriving from each other end too, with each member once per level found first.
  parser.CorrrectCompletion(u"", u"y", u"", u"main", 30, false, &list);
  // From TA the walk goes to TB and from there back to TA. Without a check for members already
  // found, InA would return as "02InA". The two Show methods above are different: they are
  // separate entities, so both stay.
  EXPECT_EQ(Texts(list), (Names{u"00InA", u"01InB"}));
}

TEST(TIxPasPar, RepeatedQueriesAreAnsweredFromTheirCaches) {
  TIxPasPar parser;
  ParseText(parser, kClasses);
  TStringList list;
  parser.CorrrectCompletion(u"", u"Obj", u"", u"main", 13, false, &list);
  const Names first = Texts(list);
  // A change made behind the parser's back does not reach the repeated answer.
  Child(Child(parser.RootEntity(), u"TChild"), u"ChildMethod")->SetNameEnt(u"Renamed");
  // Emptied on purpose, so that the repeated query must fill the list again and cannot pass by
  // leaving the old contents in place.
  list.Clear();
  parser.CorrrectCompletion(u"", u"Obj", u"", u"main", 13, false, &list);
  EXPECT_EQ(Texts(list), first);
  // The type argument is part of the key: another type asks again.
  parser.CorrrectCompletion(u"", u"Obj", u"other", u"main", 13, false, &list);
  EXPECT_EQ(Texts(list)[1], u"00Renamed");

  // This name has not been asked for before, so it is looked up in the tree and finds the renamed
  // method.
  EXPECT_EQ(parser.GetParameters(u"Obj.Renamed", 13), u"(AValue: Integer)");
  EXPECT_EQ(parser.GetParameters(u"Obj.Show", 13), u"(b: String)");
  Child(Child(parser.RootEntity(), u"TChild"), u"Show")->SetNameEnt(u"Hidden");
  // The cached answer is found although the letters differ in case and the method is now called
  // Hidden.
  EXPECT_EQ(parser.GetParameters(u"OBJ.SHOW", 13), u"(b: String)");
  // The line is part of the key, so 14 forces a new search. TChild no longer has a Show, so the
  // search goes on to TBase and returns the parameters of its method.
  EXPECT_EQ(parser.GetParameters(u"Obj.Show", 14), u"(a: Integer)");
}

// The caches hold entities: whatever changes the tree through the parser forgets them.
TEST(TIxPasPar, CachesAreForgottenWhenTheTreeChanges) {
  TIxPasPar parser;
  TStringList list;
  // A first query is never taken for a repetition of "no query yet".
  parser.CreateNewEntity(nullptr, stVar, u"First");
  EXPECT_FALSE(parser.CorrrectCompletion(u"", u"", u"", u"", 0, false, &list));
  EXPECT_EQ(Texts(list), Names{u"First"});

  ParseText(parser, kRoutines);
  parser.CorrrectCompletion(u"cou", u"", u"", u"main", 6, false, &list);
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(parser.GetParameters(u"Work", 6), u"(ACount: Integer)");
  // The two queries after this repeat the ones before it exactly, so a cache that survived would
  // answer with four entries and "(ACount: Integer)" from entities that have left the tree.
  parser.ClearEntitiesByModuleName(u"main");
  parser.CorrrectCompletion(u"cou", u"", u"", u"main", 6, false, &list);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(parser.GetParameters(u"Work", 6), u"");
}

TEST(TIxPasPar, ParametersOfRoutinesAndHeadFunctions) {
  TIxPasPar parser;
  ParseText(parser, kRoutines);
  EXPECT_EQ(parser.GetParameters(u"work", 1), u"(ACount: Integer)");
  // A routine without parameters and an unknown name both give an empty text, so a caller cannot
  // tell them apart by this result.
  EXPECT_EQ(parser.GetParameters(u"Other", 1), u"");
  EXPECT_EQ(parser.GetParameters(u"Missing", 1), u"");
  EXPECT_EQ(parser.GetParameters(u"", 1), u"");
  parser.CreateNewEntityByHeadFunc(SModuleFunc, u"", u"Round(X: Numeric; D: Numeric): Numeric");
  // For an entity made from a head text the answer comes without parentheses and without the
  // result type, unlike the answer for a parsed routine such as Work.
  EXPECT_EQ(parser.GetParameters(u"ROUND", 1), u"X: Numeric; D: Numeric");
}

TEST(TIxPasPar, EntitiesByHeadText) {
  struct Case {
    const char16_t* head;
    const char16_t* name;  // nullptr: no entity
    const char16_t* param;
    const char16_t* type;
  };
  // Type names come out in one fixed spelling, so "string" becomes "String" and "VARIABLE" becomes
  // "Variable"; Nothing is stored as "TRUE". An unclosed parenthesis, as in "Open(A", still yields
  // the name but neither parameters nor type. No entity is made when the head starts with the word
  // function, has no name, or uses a type name as its name.
  const Case cases[] = {
      {u"Round(X: Numeric): Numeric", u"Round", u"(X: Numeric)", u"Numeric"},
      {u"  Upper (S: String) : string", u"Upper", u"(S: String)", u"String"},
      {u"IsNull(V: Variable): Boolean", u"IsNull", u"(V: Variable)", u"Boolean"},
      {u"Pick(V): VARIABLE", u"Pick", u"(V)", u"Variable"},
      {u"Beep(): Nothing", u"Beep", u"()", u"TRUE"},
      {u"Now: Numeric", u"Now", u"", u"Numeric"},
      {u"NoResult(A: Numeric)", u"NoResult", u"(A: Numeric)", u""},
      {u"Open(A", u"Open", u"", u""},
      {u"function F(x): Numeric", nullptr, nullptr, nullptr},
      {u"(x): Numeric", nullptr, nullptr, nullptr},
      {u"Numeric(x)", nullptr, nullptr, nullptr},
      {u"   ", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    TIxPasPar parser;
    // The new parser for each row keeps a rejected head apart from entities of earlier rows, so
    // the count of 0 below really shows that nothing was left in the tree. The expected name comes
    // from the head, not from the second argument.
    TIxParEntity* entity = parser.CreateNewEntityByHeadFunc(SModuleFunc, u"ignored", c.head);
    if (c.name == nullptr) {
      EXPECT_EQ(entity, nullptr) << StringToUtf8(c.head);
      EXPECT_EQ(parser.RootEntity()->KindPars().GetCount(), 0);
      continue;
    }
    ASSERT_NE(entity, nullptr) << StringToUtf8(c.head);
    EXPECT_EQ(entity->Parent(), parser.RootEntity());
    EXPECT_EQ(entity->StatementKind(), stFunction);
    EXPECT_EQ(entity->ModuleName(), SModuleFunc);
    EXPECT_EQ(entity->NameEnt(), c.name);
    EXPECT_EQ(entity->Param(), c.param) << StringToUtf8(c.head);
    EXPECT_EQ(entity->TypeEnt(), c.type) << StringToUtf8(c.head);
  }
}

TEST(TIxPasPar, FindEntityByNameLooksIntoTheRoutineAtTheLine) {
  TIxPasPar parser;
  ParseText(parser, kRoutines);
  TIxParEntity* work = Child(parser.RootEntity(), u"Work");
  EXPECT_EQ(parser.FindEntityByName(nullptr, u"counter", 1), Child(parser.RootEntity(), u"Counter"));
  EXPECT_EQ(parser.FindEntityByName(nullptr, u"LOCALCOUNT", 6), Child(work, u"LocalCount"));
  EXPECT_EQ(parser.FindEntityByName(nullptr, u"LocalCount", 7), Child(work, u"LocalCount"));
  EXPECT_EQ(parser.FindEntityByName(nullptr, u"LocalCount", 8), nullptr);
  // With a parent given, its children are searched directly, so the line does not have to lie in
  // the routine.
  EXPECT_EQ(parser.FindEntityByName(work, u"ACount", 0), Child(work, u"ACount"));
  EXPECT_EQ(parser.FindEntityByName(nullptr, u"", 6), nullptr);
}

TEST(TIxPasPar, DottedNamesRewrittenIntoTypeNames) {
  TIxPasPar parser;
  ParseText(parser, kClasses);
  // Each part before the last is replaced by the type it stands for: obj becomes TChild, Next is
  // looked up in TChild and becomes TBase, and BaseProp stays as written.
  EXPECT_EQ(parser.CorrectTextForNameFull(u"obj.Next.BaseProp"), u"TChild.TBase.BaseProp");
  // The empty part between the two dots is dropped.
  EXPECT_EQ(parser.CorrectTextForNameFull(u"Obj..Next"), u"TChild.Next");
  // A class name stands for itself. Its stored type text is its ancestor, so treating it like a
  // variable would wrongly give TBase.Next.
  EXPECT_EQ(parser.CorrectTextForNameFull(u"TChild.Next"), u"TChild.Next");
  EXPECT_EQ(parser.CorrectTextForNameFull(u"Unknown.Next"), u"Unknown.Next");
  EXPECT_EQ(parser.CorrectTextForNameFull(u"Obj"), u"Obj");
  EXPECT_EQ(parser.CorrectTextForNameFull(u""), u"");
}

// ---- Entities

TEST(TIxParEntity, ReadersOfNamesParentsAndArguments) {
  TIxPasPar parser;
  ParseText(parser,
            u"type TFoo = class\r\n  constructor Create(AOwner: TObject);\r\n  class procedure Reset(x: Integer);\r\n"
            u"  property Size: Integer read FSize;\r\nend;\r\n"
            u"var V: Integer;\r\n"
            u"function F(a: Integer; b: String): Boolean; begin end;\r\n"
            u"procedure P; begin end;\r\n");
  TIxParEntity* root = parser.RootEntity();
  TIxParEntity* foo = Child(root, u"TFoo");
  TIxParEntity* f = Child(root, u"F");
  struct Case {
    TIxParEntity* entity;
    const char16_t* arguments;
    const char16_t* nameWithParent;
    const char16_t* parentClass;
    const char16_t* fullPath;
    int level;
  };
  // Only a class counts as a parent for NameWithParent and ParentClass: parameter b of F reports
  // just "b" and no class, while FullPath still gives "F.b". Arguments joins the parameters and
  // the type, so a variable gives ": Integer" and a procedure without parameters gives nothing.
  const Case cases[] = {
      {f, u"(a: Integer; b: String): Boolean", u"F", u"", u"F", 1},
      {Child(f, u"b"), u": String", u"b", u"", u"F.b", 2},
      {Child(root, u"P"), u"", u"P", u"", u"P", 1},
      {Child(root, u"V"), u": Integer", u"V", u"", u"V", 1},
      {Child(foo, u"Create"), u"(AOwner: TObject)", u"TFoo.Create", u"TFoo", u"TFoo.Create", 2},
      {Child(foo, u"Reset"), u"(x: Integer)", u"TFoo.Reset", u"TFoo", u"TFoo.Reset", 2},
      {Child(foo, u"Size"), u": Integer", u"TFoo.Size", u"TFoo", u"TFoo.Size", 2},
      {foo, u"", u"TFoo", u"", u"TFoo", 1},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.entity, nullptr);
    const std::string name = StringToUtf8(c.entity->NameEnt());
    EXPECT_EQ(c.entity->Arguments(), c.arguments) << name;
    EXPECT_EQ(c.entity->NameWithParent(), c.nameWithParent) << name;
    EXPECT_EQ(c.entity->ParentClass(), c.parentClass) << name;
    EXPECT_EQ(c.entity->FullPath(), c.fullPath) << name;
    EXPECT_EQ(c.entity->Level(), c.level) << name;
    EXPECT_EQ(c.entity->IsFirstLevel(), c.level == 1) << name;
    // Until a result text is set, the name serves in its place; the last lines of the test show
    // the set text taking over.
    EXPECT_EQ(c.entity->ResultText(), c.entity->NameEnt()) << name;
  }
  // The root adds nothing to a path and has level 0, which makes its direct children level 1 and
  // their paths start with their own names.
  EXPECT_EQ(root->FullPath(), u"");
  EXPECT_EQ(root->Level(), 0);
  EXPECT_TRUE(Child(f, u"a")->IsLocalParam());
  EXPECT_FALSE(Child(foo, u"Create")->IsLocalParam());
  f->SetResultText(u"F()");
  EXPECT_EQ(f->ResultText(), u"F()");
}

TEST(TIxParEntity, PartsOfTheHeadText) {
  struct Case {
    const char16_t* param;
    const char16_t* type;
    const char16_t* name;
    const char16_t* formal;
    const char16_t* result;
    const char16_t* arguments;  // of a function entity without parameter children
  };
  // The type is the text before the first space, and the name runs from there to the opening
  // parenthesis. In "Max(A, B):  Numeric " the first space comes after the parenthesis, so the
  // type is "Max(A," and the name is empty. The last two rows have no parentheses, so Arguments
  // falls back to the entity's own type, "TRUE".
  const Case cases[] = {
      {u"function Max(A, B): Numeric", u"function", u"Max", u"A, B", u"", u"(A, B)"},
      {u"procedure Fill(A: String): Dummy", u"procedure", u"Fill", u"A: String", u"Dummy", u"(A: String): Dummy"},
      {u"Max(A, B):  Numeric ", u"Max(A,", u"", u"A, B", u"Numeric", u"(A, B): Numeric"},
      {u"value Now: Numeric", u"value", u"Now: Numeric", u"", u"Numeric", u": TRUE"},
      {u"Plain", u"", u"", u"", u"", u": TRUE"},
  };
  for (const Case& c : cases) {
    // The order of these two locals matters. The entity is destroyed first and leaves the child
    // list of the root; the other way round the root would delete a child that lives on the stack.
    TIxParEntity root(nullptr);
    TIxParEntity entity(&root);
    entity.SetStatementKind(stFunction);
    entity.SetTypeEnt(u"TRUE");
    entity.SetParam(c.param);
    const std::string param = StringToUtf8(c.param);
    EXPECT_EQ(entity.ParamTypeMethod(), c.type) << param;
    EXPECT_EQ(entity.ParamNameMethod(), c.name) << param;
    EXPECT_EQ(entity.ParamFormalParMethod(), c.formal) << param;
    EXPECT_EQ(entity.ParamResultMethod(), c.result) << param;
    EXPECT_EQ(entity.Arguments(), c.arguments) << param;
  }
}

TEST(TIxParEntity, ParentChangesAndDestruction) {
  TIxParEntity root(nullptr);
  root.SetNameEnt(u"anything");
  // An entity without a parent keeps the fixed name ROOT, whatever name is set.
  EXPECT_EQ(root.NameEnt(), u"ROOT");
  // The constructor adds the entity to the parent's list, and the parent owns it from then on.
  // That is why these pointers are not deleted one by one.
  auto* a = new TIxParEntity(&root);
  a->SetNameEnt(u"a");
  auto* b = new TIxParEntity(&root);
  b->SetNameEnt(u"b");
  auto* c = new TIxParEntity(a);
  c->SetNameEnt(u"c");
  EXPECT_EQ(ChildNames(&root), (Names{u"a", u"b"}));
  // Moving takes the entity out of the old parent's list and appends it to the end of the new one.
  c->SetParent(&root);
  EXPECT_EQ(ChildNames(&root), (Names{u"a", u"b", u"c"}));
  EXPECT_EQ(a->KindPars().GetCount(), 0);
  a->SetParent(b);
  EXPECT_EQ(ChildNames(&root), (Names{u"b", u"c"}));
  // Under itself or its own descendant the tree would never end.
  EXPECT_THROW(b->SetParent(a), EAssertionFailed);
  EXPECT_THROW(b->SetParent(b), EAssertionFailed);
  // The refused moves must leave the tree as it was, with a still below b.
  EXPECT_EQ(a->Parent(), b);
  // Deleting b also takes it out of the root's list; otherwise the root would later delete it a
  // second time.
  delete b;  // and with it a
  EXPECT_EQ(ChildNames(&root), Names{u"c"});
}

// The entity keeps its own copy: the editor hands it an icon from a shared image list.
TEST(TIxParEntity, IconIsACopyOwnedByTheEntity) {
  TIxParEntity entity(nullptr);
  EXPECT_EQ(entity.Icon(), nullptr);
  {
    // The bitmap and the given icon live only inside this block. The size checks after it read the
    // entity's icon when both are gone, so a stored pointer or shared image would not pass.
    TBitmap colour(3, 2);
    colour.SetPixelFormat(pf32bit);
    colour.Canvas().SetPixel(1, 1, clRed);
    TIcon given;
    given.SetFromBitmaps(colour, nullptr);
    entity.SetIcon(&given);
    ASSERT_NE(entity.Icon(), nullptr);
    EXPECT_NE(entity.Icon(), &given);
  }
  EXPECT_EQ(entity.Icon()->Width(), 3);
  EXPECT_EQ(entity.Icon()->Height(), 2);
  entity.SetIcon(nullptr);
  EXPECT_EQ(entity.Icon(), nullptr);
}

// ---- Modules

TEST(TIxPasPar, UsedModulesAreLoadedOnceAndNotFollowedFurther) {
  TIxPasPar parser;
  std::map<String, int> asked;
  // Supplies the text of a used module and counts the requests by name. The parser hands over an
  // empty list, and a module the handler does not know simply leaves it empty.
  parser.OnGetUsesStreamEvent = [&asked](StringView module, TStrings& lines) {
    ++asked[String(module)];
    EXPECT_EQ(lines.GetCount(), 0);
    if (module == u"'a.pas'") lines.SetTextStr(u"uses 'c.pas';\r\nvar FromA: Integer;");
    if (module == u"'b.pas'") lines.SetTextStr(u"var FromB: Integer;\r\n\r\n");
    if (module == u"'one.pas'") lines.SetTextStr(u"var FromOne: Integer;");
    if (module == u"'c.pas'") lines.SetTextStr(u"var FromC: Integer;\r\n\r\n");
  };
  ParseText(parser, u"uses 'a.pas', 'b.pas', 'one.pas', 'a.pas';\r\nvar Main: Integer;");
  // 'a.pas' is named twice but asked for once, and 'c.pas', used only by 'a.pas', is not asked for
  // at all.
  EXPECT_EQ(asked, (std::map<String, int>{{u"'a.pas'", 1}, {u"'b.pas'", 1}, {u"'one.pas'", 1}}));
  TIxParEntity* root = parser.RootEntity();
  EXPECT_EQ(Child(root, u"FromA")->ModuleName(), u"'a.pas'");
  EXPECT_EQ(Child(root, u"FromB")->ModuleName(), u"'b.pas'");
  // The uses entry belongs to the module whose text contains it, so 'c.pas' is recorded under
  // 'a.pas'.
  EXPECT_EQ(Child(root, u"'c.pas'")->ModuleName(), u"'a.pas'");
  // A module of a single line is not read.
  EXPECT_EQ(Child(root, u"FromOne"), nullptr);
  EXPECT_EQ(Child(root, u"FromC"), nullptr);
  EXPECT_TRUE(parser.IsModuleLoaded(u"'a.pas'"));
  EXPECT_FALSE(parser.IsModuleLoaded(u"'c.pas'"));
  EXPECT_FALSE(parser.IsModuleLoaded(u"'A.PAS'"));

  // Parsed again, the text asks only for what is not loaded; what the loaded modules use is
  // among the root's uses entries now.
  asked.clear();
  ParseText(parser, u"uses 'a.pas', 'b.pas';");
  // The new text names neither of these two. 'c.pas' was recorded at root level when 'a.pas' was
  // read, and 'one.pas' is still there from the first parse; its single line was not read, so it
  // is asked for again. The root pointer taken before this second parse stays valid.
  EXPECT_EQ(asked, (std::map<String, int>{{u"'c.pas'", 1}, {u"'one.pas'", 1}}));
  EXPECT_EQ(Child(root, u"FromC")->ModuleName(), u"'c.pas'");
}

TEST(TIxPasPar, ClearingByModuleByUnitAndBasics) {
  auto build = [](TIxPasPar& parser) {
    parser.OnGetUsesStreamEvent = [](StringView module, TStrings& lines) {
      if (module == u"'lib.pas'") lines.SetTextStr(u"var FromLib: Integer;\r\n// lib\r\n");
    };
    // The names of the text itself come before those of the modules it uses, which is why Main
    // stands before FromLib in the expected lists.
    ParseText(parser, u"uses 'lib.pas';\r\nvar Main: Integer;", u"main");
    ParseText(parser, u"var Second: Integer;", u"second");
    parser.CreateNewEntity(nullptr, stFunction, u"Sys")->SetModuleName(SModuleSys);
    TIxParEntity* reserved = parser.CreateNewEntity(nullptr, stReserved, u"begin");
    reserved->SetModuleName(SModuleReserved);
    parser.CreateNewEntityByHeadFunc(SModuleFunc, u"", u"Abs(X: Numeric): Numeric");
  };
  struct Case {
    const char* what;
    std::function<void(TIxPasPar&)> clear;
    Names left;
  };
  // Clearing a module removes the entities recorded under its name, so the uses entry of 'lib.pas'
  // survives because it belongs to main. Clearing a unit also clears the modules it uses, so
  // FromLib goes with main. An empty name clears everything, system and reserved entries included.
  // The variant without basics keeps those two groups but drops Abs, which came from a head text.
  const Case cases[] = {
      {"nothing", [](TIxPasPar&) {}, {u"'lib.pas'", u"Main", u"FromLib", u"Second", u"Sys", u"begin", u"Abs"}},
      {"module",
       [](TIxPasPar& p) { p.ClearEntitiesByModuleName(u"'lib.pas'"); },
       {u"'lib.pas'", u"Main", u"Second", u"Sys", u"begin", u"Abs"}},
      {"unit", [](TIxPasPar& p) { p.ClearEntitiesByUnitName(u"main"); }, {u"Second", u"Sys", u"begin", u"Abs"}},
      // A uses entry without a name stands for no module, not for all of them.
      {"unit with an unnamed uses entry",
       [](TIxPasPar& p) {
         p.CreateNewEntity(nullptr, stUses, u"")->SetModuleName(u"second");
         p.ClearEntitiesByUnitName(u"second");
       },
       {u"'lib.pas'", u"Main", u"FromLib", u"Sys", u"begin", u"Abs"}},
      {"all modules", [](TIxPasPar& p) { p.ClearEntitiesByModuleName(u""); }, {}},
      {"all units", [](TIxPasPar& p) { p.ClearEntitiesByUnitName(u""); }, {}},
      {"without basic", [](TIxPasPar& p) { p.ClearEntitiesWithoutBasic(); }, {u"Sys", u"begin"}},
      {"reserved",
       [](TIxPasPar& p) { p.ClearReserved(); },
       {u"'lib.pas'", u"Main", u"FromLib", u"Second", u"Sys", u"Abs"}},
  };
  for (const Case& c : cases) {
    TIxPasPar parser;
    build(parser);
    c.clear(parser);
    EXPECT_EQ(ChildNames(parser.RootEntity()), c.left) << c.what;
  }
}

TEST(TIxPasPar, CreateNewEntityFindsAChildOfTheSameName) {
  TIxPasPar parser;
  TIxParEntity* a = parser.CreateNewEntity(nullptr, stVar, u"A");
  EXPECT_EQ(a->Parent(), parser.RootEntity());
  EXPECT_EQ(a->StartLineNumber(), 1);
  // A match on the name is enough: asking with another kind returns the existing entity, and its
  // kind stays stVar, as the last check shows. A null parent means the root, so both calls search
  // the same list.
  EXPECT_EQ(parser.CreateNewEntity(parser.RootEntity(), stConst, u"A"), a);
  // Case counts here, unlike in completion and FindEntityByName.
  EXPECT_NE(parser.CreateNewEntity(nullptr, stConst, u"a"), a);
  TIxParEntity* unnamed = parser.CreateNewEntity(a, stFormalParam, u"");
  // The empty name is matched like any other, so a parent gets one unnamed child and not a new one
  // for each call.
  EXPECT_EQ(parser.CreateNewEntity(a, stFormalParam, u""), unnamed);
  EXPECT_EQ(a->StatementKind(), stVar);
}

TEST(TIxPasPar, MissingListsAreAssertionFailures) {
  TIxPasPar parser;
  const String parse = MessageOf<EAssertionFailed>([&] { parser.Parse(nullptr, u"main", true); });
  const String complete =
      MessageOf<EAssertionFailed>([&] { parser.CorrrectCompletion(u"", u"", u"", u"", 0, false, nullptr); });
  for (const String& message : {parse, complete}) {
    // Compares only the start of the message, because the number after it changes whenever lines
    // move in the parser's source.
    EXPECT_TRUE(message.starts_with(u"Assertion failure (base/lib/paspar/uISParser, line ")) << StringToUtf8(message);
  }
}

// ---- Robustness

// Every query on a tree made from broken text.
void QueryAll(TIxPasPar& parser) {
  TStringList list;
  // The answers are not checked, since no fixed result exists for broken text; a query passes by
  // returning. The names include an empty one, one made only of dots and one with more parts than
  // the tree is likely to resolve.
  for (const char16_t* identifier : {u"", u"x", u"Item", u"a.b.c", u"..", u"Query.SQL"}) {
    parser.CorrrectCompletion(u"", identifier, u"", u"main", 60, false, &list);
    parser.CorrrectCompletion(u"e", identifier, u"", u"main", 80, true, &list);
    parser.GetParameters(identifier, 70);
    parser.CorrectTextForNameFull(identifier);
    parser.FindEntityByName(nullptr, identifier, 70);
  }
}

TEST(TIxPasPar, PrefixesOfARealScriptParse) {
  TStringList file;
  file.LoadFromFile(Utf8ToString(KX_SCRIPT_TEST_DATA "/Invoices.pas"));
  const String text = file.GetTextStr();
  const int cuts = 200;
  for (int i = 0; i < cuts; ++i) {
    // Multiplying before dividing spreads the cuts evenly from the empty text to the whole script.
    // For 1990 characters the lengths would be 0, 10, 20 and so on up to 1990 at i = 199. A cut
    // may fall inside a word, string or comment.
    const std::size_t length = text.size() * static_cast<std::size_t>(i) / (cuts - 1);
    TIxPasPar parser;
    ParseText(parser, StringView(text).substr(0, length), u"main", i % 2 == 0);
    QueryAll(parser);
  }
}

TEST(TIxPasPar, RandomSourcesParse) {
  // Fragments without a trailing space can fuse with the next one, so "end" and "x" become the
  // name "endx". Openers such as "'s", "{" and "(*" often stay unclosed.
  const StringView fragments[] = {u"begin ",
                                  u"end",
                                  u";",
                                  u"var ",
                                  u"const ",
                                  u"type ",
                                  u"procedure ",
                                  u"function ",
                                  u"class",
                                  u"(",
                                  u")",
                                  u"[",
                                  u"]",
                                  u",",
                                  u":",
                                  u"=",
                                  u".",
                                  u"x",
                                  u"Item",
                                  u"TFoo",
                                  u"Integer",
                                  u"case ",
                                  u"try ",
                                  u"of ",
                                  u"record ",
                                  u"property ",
                                  u"constructor ",
                                  u"uses ",
                                  u"'s",
                                  u"'str'",
                                  u"{",
                                  u"}",
                                  u"(*",
                                  u"//",
                                  u"\r\n",
                                  u"unit ",
                                  u"interface ",
                                  u"implementation ",
                                  u"private ",
                                  u"read ",
                                  u"default ",
                                  u"array ",
                                  u"^",
                                  u"..",
                                  u"#",
                                  u"$",
                                  u"12",
                                  u"except ",
                                  u"finally ",
                                  u"forward;",
                                  u"\u010d",
                                  u"\uFEFF",
                                  u"?",
                                  u"\t"};
  // The fixed seed makes the engine produce the same numbers in each run, so a failing text can be
  // produced again. The standard leaves the mapping done by the distributions open, so another
  // standard library may build other texts.
  std::mt19937 random(20261212);
  // The upper bound is part of the range, hence the size minus one.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
  std::uniform_int_distribution<int> length(0, 400);
  for (int round = 0; round < 300; ++round) {
    String text;
    const int count = length(random);
    for (int i = 0; i < count; ++i) text += fragments[pick(random)];
    TIxPasPar parser;
    ParseText(parser, text, u"main", round % 2 == 0);
    QueryAll(parser);
  }
  // Code units of any value, surrogates and controls among them.
  std::uniform_int_distribution<int> unit(0, 0xFFFF);
  // The distribution works on int because the standard does not allow character types there; each
  // value fits one code unit after the cast.
  for (int round = 0; round < 50; ++round) {
    String text;
    for (int i = 0; i < 300; ++i) text.push_back(static_cast<char16_t>(unit(random)));
    TIxPasPar parser;
    ParseText(parser, text);
    QueryAll(parser);
  }
}

}  // namespace
}  // namespace kx
