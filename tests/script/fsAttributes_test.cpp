/*
 * Checks the Slovak texts that the marks for deprecated, malfunctioning and experimental script
 * items build, and the search for a temporary variable by name. Tables pair each mark with its
 * expected description, version and substitution.
 */
#include "script/fsAttributes.h"

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

TEST(ScriptingAttributeTest, DescriptionsOfTheMarks) {
  using T = TCustomProblematicSA;
  struct Case {
    std::unique_ptr<TCustomProblematicSA> attribute;
    const char16_t* description;
    const char16_t* version;
    const char16_t* substitution;
  };
  // The two constructor forms order their texts differently: after an item type come the
  // substitute and the version, without one come the description, the version and the
  // substitution. An empty description yields the standard sentence about "Položka", while a given
  // one, such as "Own words", replaces it whole.
  Case cases[] = {
      {std::make_unique<TDeprecatedSA>(T::smtProp, u"NewName", u""),
       u"Properta je zastaralá a je určená na zrušenie. Odporúčaná náhrada: NewName.", u"",
       u"Odporúčaná náhrada: NewName."},
      {std::make_unique<TDeprecatedSA>(T::smtFunc, u"", u"5.1"),
       u"Funkcia je zastaralá a je určená na zrušenie. Odporúčaná náhrada: nie je definovaná.", u"5.1",
       u"Odporúčaná náhrada: nie je definovaná."},
      {std::make_unique<TMalfunctionSA>(T::smtClass, u"TOther", u"2"),
       u"Trieda je nefunkčná a je určená na zrušenie. Odporúčaná náhrada: TOther.", u"2", u"Odporúčaná náhrada: TOther."},
      {std::make_unique<TExperimentalSA>(u"", u"3.0", u""),
       u"Položka je experimentálne a rozhranie môže byť v budúcej verzii zmenené.", u"3.0", u""},
      {std::make_unique<TMalfunctionSA>(u"", u"", u"Use X"), u"Položka je nefunkčná a je určená na zrušenie.", u"",
       u"Use X"},
      {std::make_unique<TExperimentalSA>(u"Own words", u"1", u""), u"Own words", u"1", u""},
      {std::make_unique<TExperimentalSA>(T::smtConst, u"C2", u""),
       u"Konštanta je experimentálne a rozhranie môže byť v budúcej verzii zmenené. Odporúčaná náhrada: C2.", u"",
       u"Odporúčaná náhrada: C2."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.attribute->Description(), c.description);
    EXPECT_EQ(c.attribute->ValidFromVersion(), c.version);
    EXPECT_EQ(c.attribute->RecomendedSubstitution(), c.substitution);
  }
  // The value 9 lies outside the named item types and must fall back to the general word.
  const struct {
    T::TScriptingItemType type;
    const char16_t* word;
  } words[] = {{T::smtConst, u"Konštanta"}, {T::smtType, u"Typ"},     {T::smtProc, u"Procedúra"},
               {T::smtFunc, u"Funkcia"},    {T::smtMethod, u"Metóda"}, {T::smtProp, u"Properta"},
               {T::smtClass, u"Trieda"},    {static_cast<T::TScriptingItemType>(9), u"Položka"}};
  for (const auto& w : words) EXPECT_EQ(T::ItemTypeName(w.type), w.word);
}

TEST(KxTempVariablesTest, IndexOfVarNameIsCaseSensitiveAndTakesTheFirst) {
  TKxTempVariables list;
  for (const char16_t* name : {u"Total", u"count", u"Total"}) {
    auto* d = new TKxVariableDescriptor;
    d->Name = name;
    // Count is read before Add, so the value equals the position the entry takes: 0, 1, 2. The
    // second "Total" sits at 2, yet the search must answer 0.
    d->Value = Variant(list.Count());
    list.Add(d);
  }
  EXPECT_EQ(list.IndexOfVarName(u"Total"), 0);
  EXPECT_EQ(list.IndexOfVarName(u"count"), 1);
  EXPECT_EQ(list.IndexOfVarName(u"Count"), -1);
  EXPECT_EQ(list.IndexOfVarName(u"TOTAL"), -1);
}

}  // namespace
}  // namespace kx
