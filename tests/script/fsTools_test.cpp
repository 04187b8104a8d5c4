/*
 * Checks the engine's message texts, the registry of language grammars, the type compatibility
 * rules and the small parsers for literals, method declarations and source positions. The registry
 * tests create and destroy the global list around each test. The type tests share a script filled
 * with a few types, an enumeration with a set over it, and a script class standing for a native
 * one. Native classes declared here supply the type information from which the class rules climb
 * to a registered ancestor.
 */
#include "script/fsTools.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/TypInfo.h"
#include "script/fsClasses.h"
#include "script/fsScript.h"

namespace kx {
namespace {

// The texts are compared character by character, including the trailing space of those ending in a
// colon and the %s placeholders. The two arrays are matched by index, so a new text must be put at
// the same place in both.
TEST(ScriptEngineTextsTest, Verbatim) {
  const StringView texts[] = {SLangNotFound,    SInvalidLanguage,   SIdRedeclared,     SUnknownType,
                              SIncompatibleTypes, SIdUndeclared,    SClassRequired,    SIndexRequired,
                              SStringError,     SClassError,        SArrayRequired,    SVarRequired,
                              SNotEnoughParams, STooManyParams,     SLeftCantAssigned, SForError,
                              SEventError,      SFunctionError};
  const char16_t* expected[] = {u"Language '%s' not found",
                                u"Invalid language definition",
                                u"Identifier redeclared: ",
                                u"Unknown type: ",
                                u"Incompatible types",
                                u"Undeclared identifier: ",
                                u"Class type required",
                                u"Index required",
                                u"Strings doesn't have properties or methods",
                                u"Class %s does not have a default property",
                                u"Array type required",
                                u"Variable required",
                                u"Not enough actual parameters",
                                u"Too many actual parameters",
                                u"Left side cannot be assigned to",
                                u"For loop variable must be numeric variable",
                                u"Event handler must be a procedure",
                                u"Function with variant result must be assigned to local variable"};
  // Neither array states its size, so this stops the build when an entry is added to only one of
  // them, before the loop could read past the shorter one.
  static_assert(std::size(texts) == 18 && std::size(expected) == 18);
  for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(texts[i], StringView(expected[i]));
}

class LanguageListTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeScriptTools(); }
  // Also runs after a test that has already finalized the tools itself, so FinalizeScriptTools
  // must accept a second call.
  void TearDown() override { FinalizeScriptTools(); }
};

TEST_F(LanguageListTest, RegisteredGrammarsAreFoundIgnoringCase) {
  ASSERT_NE(LanguageList(), nullptr);
  EXPECT_EQ(LanguageList()->Count(), 0);
  // Written as try and catch instead of EXPECT_THROW because the class name and the message text
  // are checked as well.
  try {
    LanguageGrammar(u"PascalScript");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassName(), u"Exception");
    EXPECT_EQ(e.Message(), u"Language 'PascalScript' not found");
  }
  RegisterLanguage(u"PascalScript", u"<language a=\"1\"/>");
  RegisterLanguage(u"JScript", u"<js/>");
  EXPECT_EQ(LanguageGrammar(u"pascalscript"), u"<language a=\"1\"/>");
  // Registering a name that differs only in case replaces the grammar instead of adding an entry,
  // so the count stays at 2 with JScript.
  RegisterLanguage(u"PASCALSCRIPT", u"<v2/>");
  EXPECT_EQ(LanguageList()->Count(), 2);
  EXPECT_EQ(LanguageGrammar(u"PascalScript"), u"<v2/>");
  UnregisterLanguage(u"jscript");
  EXPECT_THROW(LanguageGrammar(u"JScript"), Exception);
  // Once the list is gone, a lookup still has to raise an exception instead of using the null
  // list.
  FinalizeScriptTools();
  EXPECT_EQ(LanguageList(), nullptr);
  EXPECT_THROW(LanguageGrammar(u"PascalScript"), Exception);
}

// Native classes with type information, for the class rules.
class TToolBase : public TObject {
  KX_PUBLISHED(TToolBase)
};
// A static inside the function is built on first use, so a derived class can ask for its parent's
// information without depending on the order of initialization.
const TClassInfo& TToolBase::StaticClassInfo() {
  static const TClassInfo info(u"TToolBase", nullptr);
  return info;
}
class TToolDerived : public TToolBase {
  KX_PUBLISHED(TToolDerived)
};
const TClassInfo& TToolDerived::StaticClassInfo() {
  // The second argument links to the parent's information. The class rules follow this link when a
  // class itself is not registered.
  static const TClassInfo info(u"TToolDerived", &TToolBase::StaticClassInfo());
  return info;
}
// Has a class name but no published type information, so the class rules find nothing to climb
// from.
class TUnpublished : public TObject {
 public:
  String ClassName() const override { return u"TUnpublished"; }
};

// Scripts hold an object as its address in an integer Variant. The Variant does not keep the
// object alive, so the object must outlive its use.
Variant ObjectValue(const TObject* AObject) {
  return Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(AObject)));
}

class TypeToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddType(u"Integer", fvtInt);
    AddType(u"Double", fvtFloat);
    AddType(u"String", fvtString);
    auto* colors = new TfsEnumVariable(u"TColors", fvtEnum, u"TColors");
    colors->SetNames(u"clRed,clBlue");
    script.Add(u"TColors", colors);
    auto* colorSet = new TfsEnumSetExVariable(u"TColorSet", fvtEnum, u"TColorSet");
    // For a set, SetNames receives the name of its enumeration rather than a list of elements; the
    // "in" rule uses it to decide which elements fit.
    colorSet->SetNames(u"TColors");
    script.Add(u"TColorSet", colorSet);
    // TToolBase is known to scripts as TScriptBase, descending from the script class TScriptRoot.
    auto* root = new TfsClassVariable(nullptr, u"");
    root->SetTypeName(u"TScriptRoot");
    script.Add(u"TScriptRoot", root);
    base = new TfsClassVariable(&TToolBase::StaticClassInfo(), u"TScriptRoot");
    base->SetTypeName(u"TScriptBase");
    base->AddProperty(u"Tag", u"Integer", TfsGetValueEvent());
    script.Add(u"TScriptBase", base);
    // Maps the native class name to the script class. Without this entry neither TToolBase nor
    // TToolDerived could be matched to TScriptBase.
    script.RegisteredClasses()->AddData(u"TToolBase", base);
  }
  void AddType(StringView AName, TfsVarType ATyp) { script.Add(AName, new TfsTypeVariable(AName, ATyp, AName)); }

  TfsScript script{nullptr};
  TfsClassVariable* base = nullptr;
};

TEST_F(TypeToolsTest, TypeCodesOfNames) {
  EXPECT_EQ(VarTypeOfName(u"integer", &script), fvtInt);
  // The two lookups differ only for names the script does not know: the first takes them for
  // classes, the second says that they are unknown.
  EXPECT_EQ(VarTypeOfName(u"Nothing", &script), fvtClass);
  EXPECT_EQ(VarTypeOfNameOrUnknown(u"Nothing", &script), fvtUnknown);
  EXPECT_EQ(VarTypeOfNameOrUnknown(u"TColors", &script), fvtEnum);
}

TEST_F(TypeToolsTest, TypeRecsMatchByTargetCode) {
  // For each expected type, the value types it accepts (class, enum rules tested below).
  const struct {
    TfsVarType target;
    std::initializer_list<TfsVarType> accepted;
  } table[] = {
      {fvtInt, {fvtInt, fvtFloat, fvtVariant, fvtEnum, fvtInt64}},
      {fvtInt64, {fvtInt, fvtFloat, fvtVariant, fvtEnum, fvtInt64}},
      {fvtBool, {fvtBool, fvtVariant}},
      {fvtFloat, {fvtInt, fvtFloat, fvtVariant, fvtInt64}},
      {fvtChar, {fvtChar, fvtString, fvtVariant}},
      {fvtString, {fvtChar, fvtString, fvtVariant}},
      {fvtArray, {fvtArray, fvtVariant}},
      {fvtVariant, {fvtInt, fvtBool, fvtFloat, fvtChar, fvtString, fvtClass, fvtArray, fvtVariant, fvtEnum,
                    fvtConstructor, fvtInt64, fvtUnknown}},
      {fvtConstructor, {}},
      {fvtUnknown, {}},
  };
  for (const auto& row : table) {
    // Tries every source code against each target, so a pair that is not listed has to be refused.
    // This relies on the type codes being consecutive from fvtInt to fvtUnknown. Both sides carry
    // the same type name, so a refusal comes from the codes alone; constructors and unknown types
    // refuse even themselves.
    for (int t = fvtInt; t <= fvtUnknown; ++t) {
      const auto source = static_cast<TfsVarType>(t);
      bool expected = false;
      for (TfsVarType a : row.accepted) expected = expected || a == source;
      EXPECT_EQ(TypeRecsMatch({row.target, u"X"}, {source, u"X"}, &script, TfsOperatorType::opNone), expected)
          << static_cast<int>(row.target) << " <- " << t;
    }
  }
}

TEST_F(TypeToolsTest, EnumerationsAndSets) {
  const TfsTypeRec colors{fvtEnum, u"TColors"};
  // Two enumerations match by type name, ignoring case. Integers are accepted without a name
  // check, floats are not.
  EXPECT_TRUE(TypeRecsMatch(colors, {fvtEnum, u"tcolors"}, &script, TfsOperatorType::opNone));
  EXPECT_FALSE(TypeRecsMatch(colors, {fvtEnum, u"TOther"}, &script, TfsOperatorType::opNone));
  EXPECT_TRUE(TypeRecsMatch(colors, {fvtInt64, u""}, &script, TfsOperatorType::opNone));
  EXPECT_FALSE(TypeRecsMatch(colors, {fvtFloat, u""}, &script, TfsOperatorType::opNone));
  // An element tested against a set over its enumeration, only with "in".
  EXPECT_TRUE(TypeRecsMatch(colors, {fvtEnum, u"TColorSet"}, &script, TfsOperatorType::opIn));
  EXPECT_FALSE(TypeRecsMatch(colors, {fvtEnum, u"TColorSet"}, &script, TfsOperatorType::opNone));
  // The set is over TColors, so an element of another enumeration is refused even with "in".
  EXPECT_FALSE(TypeRecsMatch({fvtEnum, u"TOther"}, {fvtEnum, u"TColorSet"}, &script, TfsOperatorType::opIn));
}

TEST_F(TypeToolsTest, AssignmentsAndArguments) {
  TfsVariable i(u"i", fvtInt, u"Integer");
  TfsVariable f(u"f", fvtFloat, u"Double");
  TfsVariable zero(u"z", fvtInt, u"Integer");
  zero.SetValue(Variant(0));
  TfsVariable one(u"o", fvtInt, u"Integer");
  one.SetValue(Variant(1));
  EXPECT_TRUE(TypeRecsMatch({fvtFloat, u""}, {fvtInt, u""}, &script, TfsOperatorType::opNone));
  EXPECT_TRUE(TypeRecsMatch({fvtInt, u""}, {fvtFloat, u""}, &script, TfsOperatorType::opNone));
  EXPECT_TRUE(AssignmentAllowed(&f, &i, &script));
  // Stricter than the type rule above it: a float matches an integer target as a type, but
  // assigning a float variable to an integer one is refused, while the opposite direction is
  // allowed.
  EXPECT_FALSE(AssignmentAllowed(&i, &f, &script));

  TfsParamItem objectParam(u"AObject", fvtClass, u"TScriptBase", false, false);
  TfsParamItem intParam(u"ACount", fvtInt, u"Integer", false, false);
  // The value 0 may stand for a nil object, but only when the last argument permits it. The value
  // 1 is refused in either case of meaning nil, and the flag does not loosen the rule for a float
  // passed to an integer parameter.
  EXPECT_TRUE(ArgumentAllowed(&objectParam, &zero, &script, true));
  EXPECT_FALSE(ArgumentAllowed(&objectParam, &zero, &script, false));
  EXPECT_FALSE(ArgumentAllowed(&objectParam, &one, &script, true));
  EXPECT_FALSE(ArgumentAllowed(&intParam, &f, &script, true));
  EXPECT_TRUE(ArgumentAllowed(&intParam, &one, &script, false));
}

TEST_F(TypeToolsTest, ClassesMatchThroughTheNearestRegisteredNativeAncestor) {
  // TToolDerived is not registered here, so the search climbs to TToolBase, registered as
  // TScriptBase, and from there along the script ancestors to TScriptRoot.
  EXPECT_TRUE(NativeClassMatches(&TToolDerived::StaticClassInfo(), u"TScriptBase", &script));
  EXPECT_TRUE(NativeClassMatches(&TToolDerived::StaticClassInfo(), u"tscriptroot", &script));
  EXPECT_FALSE(NativeClassMatches(&TToolDerived::StaticClassInfo(), u"TOther", &script));
  TUnpublished unpublished;
  EXPECT_FALSE(NativeClassMatches(&unpublished, u"TScriptBase", &script));

  // The expected class comes first. The second name may be a native one, as here, or a script
  // name, as in the next check.
  EXPECT_TRUE(ClassNamesCompatible(u"TScriptBase", u"TToolBase", &script));
  EXPECT_TRUE(ClassNamesCompatible(u"TScriptRoot", u"TScriptBase", &script));
  EXPECT_FALSE(ClassNamesCompatible(u"TScriptBase", u"TNobody", &script));
  EXPECT_TRUE(TypeRecsMatch({fvtClass, u"TScriptRoot"}, {fvtClass, u"TToolBase"}, &script, TfsOperatorType::opNone));
  EXPECT_FALSE(TypeRecsMatch({fvtClass, u"TScriptRoot"}, {fvtInt, u""}, &script, TfsOperatorType::opNone));

  TToolDerived derived;
  TfsVariable item(u"obj", fvtClass, u"TScriptBase");
  TfsVariable target(u"param", fvtClass, u"TScriptBase");
  TfsVariable variantTarget(u"v", fvtVariant, u"Variant");
  TfsVariable intTarget(u"n", fvtInt, u"Integer");
  EXPECT_TRUE(ValueTypeCompatible(ObjectValue(&derived), &item, &target, &script, TfsOperatorType::opNone));
  // The item holds no object yet, so there is none to fall back on when the value is Null.
  EXPECT_FALSE(ValueTypeCompatible(Null(), &item, &target, &script, TfsOperatorType::opNone));  // nil object
  item.SetValue(ObjectValue(&derived));
  // With Null as the value, the object stored in the item is examined instead, which is why the
  // same call now succeeds.
  EXPECT_TRUE(ValueTypeCompatible(Null(), &item, &target, &script, TfsOperatorType::opNone));
  EXPECT_TRUE(ValueTypeCompatible(Null(), &item, &variantTarget, &script, TfsOperatorType::opNone));
  EXPECT_FALSE(ValueTypeCompatible(Null(), &item, &intTarget, &script, TfsOperatorType::opNone));
  TfsVariable number(u"x", fvtInt, u"Integer");
  // Neither side is a class, so the declared types decide and the Null value does not matter.
  EXPECT_TRUE(ValueTypeCompatible(Null(), &number, &intTarget, &script, TfsOperatorType::opNone));
}

TEST_F(TypeToolsTest, ScriptAncestryInACircleEndsWithoutAMatch) {
  // TCycleA names TCycleB as its ancestor and TCycleB names TCycleA, so an unguarded climb would
  // go round forever. A name within the circle must still be found; one outside it must end in
  // false.
  auto* a = new TfsClassVariable(nullptr, u"TCycleB");
  a->SetTypeName(u"TCycleA");
  script.Add(u"TCycleA", a);
  auto* b = new TfsClassVariable(nullptr, u"TCycleA");
  b->SetTypeName(u"TCycleB");
  script.Add(u"TCycleB", b);
  script.RegisteredClasses()->AddData(u"TToolDerived", a);
  a->AddProperty(u"M", u"Integer", TfsGetValueEvent());
  EXPECT_FALSE(NativeClassMatches(&TToolDerived::StaticClassInfo(), u"TElsewhere", &script));
  EXPECT_TRUE(NativeClassMatches(&TToolDerived::StaticClassInfo(), u"TCycleB", &script));
}

TEST(LiteralToVariantTest, Literals) {
  EXPECT_TRUE(VarIsNull(LiteralToVariant(u"")));
  const struct {
    const char16_t* text;
    TVarType type;
    Variant value;
  } cases[] = {
      {u"'abc'", varUString, Variant(u"abc")},
      {u"'it's'", varUString, Variant(u"it's")},
      {u"12", varInteger, Variant(12)},
      {u"-2147483648", varInteger, Variant(-2147483647 - 1)},
      {u"2147483648", varInt64, Variant(2147483648LL)},
      {u"4000000000", varInt64, Variant(4000000000LL)},
      {u"-3000000000", varInt64, Variant(-3000000000LL)},
      {u"$FF", varInteger, Variant(255)},
      {u"1.5", varDouble, Variant(1.5)},
      {u"2.5e2", varDouble, Variant(250.0)},
  };
  for (const auto& c : cases) {
    const Variant v = LiteralToVariant(c.text);
    // The type is checked besides the value because the smallest fitting integer type is expected:
    // 2147483648 is one above the 32-bit maximum and becomes varInt64, while -2147483648 still
    // fits varInteger.
    EXPECT_EQ(VarType(v), c.type) << StringToUtf8(c.text);
    EXPECT_TRUE(v == c.value) << StringToUtf8(c.text);
  }
  // A point is read whatever the locale's decimal separator.
  const char16_t separator = FormatSettings().DecimalSeparator;
  FormatSettings().DecimalSeparator = u',';
  const Variant v = LiteralToVariant(u"1.5");
  // The settings are shared, so the separator is restored before the result is checked.
  FormatSettings().DecimalSeparator = separator;
  EXPECT_TRUE(v == Variant(1.5));
  EXPECT_THROW(LiteralToVariant(u"abc"), EConvertError);
}

TEST_F(TypeToolsTest, MethodDeclarations) {
  // Registered before the parsing because a default value may name a script variable, whose
  // current value, 99, is then taken.
  auto* limit = new TfsVariable(u"MaxCount", fvtInt, u"Integer");
  limit->SetValue(Variant(99));
  script.Add(u"MaxCount", limit);

  // The caller owns the parsed declaration, hence the unique_ptr.
  std::unique_ptr<TfsCustomVariable> f(
      ParseMethodDeclaration(u"function Scale(a, b: Double = 0; var c: Integer): String", &script));
  EXPECT_EQ(f->Name(), u"Scale");
  EXPECT_EQ(f->TypeName(), u"String");
  EXPECT_EQ(f->Typ(), fvtString);
  EXPECT_FALSE(f->IsMacro());
  ASSERT_EQ(f->Count(), 3);
  EXPECT_EQ(f->GetParam(0)->Name(), u"a");
  EXPECT_EQ(f->GetParam(0)->TypeName(), u"Double");
  EXPECT_EQ(f->GetParam(0)->Typ(), fvtFloat);
  // a and b share the type Double, but the default belongs only to b, the name right before the
  // colon. Together with the var parameter c, that leaves two required parameters.
  EXPECT_FALSE(f->GetParam(0)->IsOptional());
  EXPECT_TRUE(VarIsNull(f->GetParam(0)->DefValue()));
  EXPECT_TRUE(f->GetParam(1)->IsOptional());
  EXPECT_TRUE(f->GetParam(1)->DefValue() == Variant(0));
  EXPECT_FALSE(f->GetParam(1)->IsVarParam());
  EXPECT_TRUE(f->GetParam(2)->IsVarParam());
  EXPECT_EQ(f->GetParam(2)->Typ(), fvtInt);
  EXPECT_EQ(f->GetNumberOfRequiredParams(), 2);

  struct Default {
    const char16_t* syntax;
    Variant value;
  };
  const Default defaults[] = {
      {u"procedure P(const s: String = 'it''s')", Variant(u"it's")},
      {u"procedure P(n: Integer = -5)", Variant(-5)},
      {u"procedure P(n: Integer = $10)", Variant(16)},
      {u"procedure P(n: Integer = MaxCount)", Variant(99)},
      {u"procedure P(n: Integer = Unknown)", Null()},
      {u"procedure P(x: Double = 2.5)", Variant(2.5)},
  };
  for (const Default& d : defaults) {
    std::unique_ptr<TfsCustomVariable> p(ParseMethodDeclaration(d.syntax, &script));
    ASSERT_EQ(p->Count(), 1) << StringToUtf8(d.syntax);
    EXPECT_TRUE(p->GetParam(0)->DefValue() == d.value) << StringToUtf8(d.syntax);
    // A default that cannot be resolved gives Null, and Null means no default, so the parameter
    // named with Unknown stays required.
    EXPECT_EQ(p->GetParam(0)->IsOptional(), !VarIsNull(d.value)) << StringToUtf8(d.syntax);
    EXPECT_EQ(p->TypeName(), u"");  // not a function
    // A procedure has an empty type name, and the lookup takes a name it does not know for a
    // class.
    EXPECT_EQ(p->Typ(), fvtClass);
  }

  std::unique_ptr<TfsCustomVariable> m(ParseMethodDeclaration(u"macrofunction Iif(c: Variant): Integer", &script));
  EXPECT_TRUE(m->IsMacro());
  EXPECT_EQ(m->Name(), u"Iif");
  EXPECT_EQ(m->Typ(), fvtInt);
  // A function without a colon takes its result type from the first word.
  std::unique_ptr<TfsCustomVariable> n(ParseMethodDeclaration(u"function Now", &script));
  EXPECT_EQ(n->TypeName(), u"function");
  EXPECT_EQ(n->Count(), 0);
  // Malformed declarations give what could be read.
  std::unique_ptr<TfsCustomVariable> bad(ParseMethodDeclaration(u"procedure Broken(a: Integer", &script));
  ASSERT_EQ(bad->Count(), 1);
  EXPECT_EQ(bad->GetParam(0)->Name(), u"a");
  // Even an empty declaration gives an object, with an empty name, rather than null.
  std::unique_ptr<TfsCustomVariable> empty(ParseMethodDeclaration(u"", &script));
  EXPECT_EQ(empty->Name(), u"");
}

TEST(SourcePosToPointTest, LineAndColumn) {
  // The text gives the line first, but the point holds the column as its first coordinate, so
  // "12:5" becomes (5, 12). Empty text means (0, 0), whereas text without a colon or with a
  // non-numeric line raises an error.
  EXPECT_EQ(SourcePosToPoint(u"12:5"), (TPoint{5, 12}));
  EXPECT_EQ(SourcePosToPoint(u""), (TPoint{0, 0}));
  EXPECT_THROW(SourcePosToPoint(u"x:1"), EConvertError);
  EXPECT_THROW(SourcePosToPoint(u"12"), EConvertError);
}

}  // namespace
}  // namespace kx
