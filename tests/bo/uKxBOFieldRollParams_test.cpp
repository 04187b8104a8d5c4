/*
 * Exercises a record that gathers named parameters together with two flags, related and exist, and
 * a set of integer field codes. A test makes a record with New, feeds it through one of the Add
 * forms and reads back the parameter set, the flags and the codes. The wider tests are tables
 * whose rows carry the Add call as a lambda, run against a fresh record per row. The last tests
 * look at ownership of the parameter set and at how copies, clones and the equality comparer treat
 * shared and separate contents.
 */
#include "bo/uKxBOFieldRollParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/KxCoreStartup.h"
#include "core/KxDictionary.h"
#include "core/KxInterfacedObjects.h"
#include "fakes/FakeBusinessLayer.h"

namespace kx {
namespace {

// A hash set promises no order, so the codes are sorted before they are compared: fields given as
// {3, 1} come back as {1, 3}, and the expected lists have to be written in ascending order.
std::vector<int> Codes(const TKxBOFieldRollParams& AParams) {
  std::vector<int> codes = AParams.InternalDependsOn->ToArray();
  std::sort(codes.begin(), codes.end());
  return codes;
}

// Puts both flags into one value, so that a single expectation compares the pair and a failure
// shows the two together.
struct TFlags {
  bool related;
  bool exist;
  friend bool operator==(const TFlags&, const TFlags&) = default;
};
TFlags Flags(const TKxBOFieldRollParams& AParams) { return {AParams.IsRelatedFilter(), AParams.IsExistFilter()}; }
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of TFlags. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const TFlags& AFlags, std::ostream* AOut) {
  *AOut << "{related " << AFlags.related << ", exist " << AFlags.exist << "}";
}

// Object parameters hold their objects in the core's counted variants.
class BOFieldRollParams : public ::testing::Test {
 protected:
  // The records are locals of the test bodies, so they are destroyed before TearDown finishes the
  // core.
  void SetUp() override { InitializeKxCore(); }
  void TearDown() override { FinalizeKxCore(); }
};

TEST_F(BOFieldRollParams, ANewRecordIsEmpty) {
  const TKxBOFieldRollParams params = KxBOFieldRollParams::New();
  EXPECT_EQ(params.Params()->Count(), 0);
  EXPECT_EQ(params.InternalDependsOn->GetCount(), 0);
  EXPECT_EQ(Flags(params), (TFlags{false, false}));
}

TEST_F(BOFieldRollParams, KindsSetFlagsThatNothingResets) {
  // A row adds one parameter per kind to a single record. pkUnrelated raises exist, pkRelated
  // raises both flags, and pkNonFilter raises neither but also lowers neither: related, unrelated
  // and non-filter in turn still end as {true, true}.
  struct TCase {
    std::vector<TKxBOFieldRollParamKind> kinds;
    TFlags flags;
  } const cases[] = {
      {{pkNonFilter}, {false, false}},
      {{pkUnrelated}, {false, true}},
      {{pkRelated}, {true, true}},
      {{pkUnrelated, pkNonFilter}, {false, true}},
      {{pkRelated, pkUnrelated, pkNonFilter}, {true, true}},
      {{pkNonFilter, pkUnrelated, pkRelated}, {true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.kinds));
    const TKxBOFieldRollParams params = KxBOFieldRollParams::New();
    int n = 0;
    // The counter gives the names P0, P1 and P2, so a later parameter never replaces an earlier
    // one. Add works on a const record because it changes the contents the record holds and not
    // the record itself.
    for (auto kind : c.kinds) params.Add(u"P" + IntToStr(n++), u"v", kind);
    EXPECT_EQ(Flags(params), c.flags);
  }
}

TEST_F(BOFieldRollParams, EachFormStoresItsDataTypeAndValue) {
  // The rows capture the object and the GUID by reference and the parameter refers to this very
  // object, so both are declared outside the table and outlive it.
  TObject object;
  const TGUID guid = TGUID::FromLiteral("{8B2397C0-C192-4934-B8EC-FED1CF7AABF4}");
  // In each row, add stores a single parameter named P through the form under test, and holds
  // reads it back with the getter that fits its type. The forms that take a kind follow the flag
  // rules of the previous test and leave the codes empty. The forms that take field codes raise
  // exist but not related, whatever the type of the value.
  struct TCase {
    const char* name;
    // The row filled by the caller uses the form that takes a data type and returns the parameter,
    // so the value is set afterwards through the returned pointer.
    std::function<void(const TKxBOFieldRollParams&)> add;
    TKxDataType type;
    std::function<bool(const TKxParameter&)> holds;
    // A kind passed with a value shows up here and not in the parameter: 42 with pkRelated gives
    // {true, true}, while 42 with pkNonFilter gives {false, false}.
    TFlags flags;
    std::vector<int> codes;
  } const cases[] = {
      {"string", [](auto& p) { p.Add(u"P", u"abc", pkNonFilter); }, dtString,
       [](auto& q) { return q.GetAsString() == u"abc"; }, {false, false}, {}},
      {"integer", [](auto& p) { p.Add(u"P", 42, pkRelated); }, dtInteger, [](auto& q) { return q.GetAsInteger() == 42; },
       {true, true}, {}},
      {"integer as Int64", [](auto& p) { p.Add(u"P", 42, pkNonFilter, dtInt64); }, dtInt64,
       [](auto& q) { return q.GetAsInt64() == 42; }, {false, false}, {}},
      {"Boolean", [](auto& p) { p.Add(u"P", true, pkUnrelated); }, dtBoolean,
       [](auto& q) { return q.GetAsBoolean(); }, {false, true}, {}},
      {"date and time", [](auto& p) { p.AddDateTime(u"P", 45000.5, pkNonFilter); }, dtDateTime,
       [](auto& q) { return q.GetAsDateTime() == 45000.5; }, {false, false}, {}},
      {"float", [](auto& p) { p.Add(u"P", 2.25, pkNonFilter); }, dtFloat,
       [](auto& q) { return q.GetAsFloat() == 2.25; }, {false, false}, {}},
      {"object", [&](auto& p) { p.Add(u"P", &object, pkNonFilter); }, dtObject,
       [&](auto& q) { return q.GetAsObject() == &object; }, {false, false}, {}},
      {"GUID", [&](auto& p) { p.Add(u"P", guid, pkNonFilter); }, dtGuid, [&](auto& q) { return q.GetAsGuid() == guid; },
       {false, false}, {}},
      {"filled by the caller",
       [](auto& p) { p.Add(dtSmallint, u"P", pkRelated)->SetAsInteger(-7); }, dtSmallint,
       [](auto& q) { return q.GetAsInteger() == -7; }, {true, true}, {}},
      {"string on fields", [](auto& p) { p.Add(u"P", u"x", std::vector<int>{3, 1}); }, dtString,
       [](auto& q) { return q.GetAsString() == u"x"; }, {false, true}, {1, 3}},
      {"Boolean on fields", [](auto& p) { p.Add(u"P", true, dtBoolean, std::vector<int>{5}); }, dtBoolean,
       [](auto& q) { return q.GetAsBoolean(); }, {false, true}, {5}},
      {"object on fields", [&](auto& p) { p.Add(u"P", &object, std::vector<int>{5}); }, dtObject,
       [&](auto& q) { return q.GetAsObject() == &object; }, {false, true}, {5}},
      {"date on fields", [](auto& p) { p.AddDateTime(u"P", 1.5, std::vector<int>{5}); }, dtDateTime,
       [](auto& q) { return q.GetAsDateTime() == 1.5; }, {false, true}, {5}},
      {"integer on fields", [](auto& p) { p.Add(u"P", 9, std::vector<int>{5}); }, dtInteger,
       [](auto& q) { return q.GetAsInteger() == 9; }, {false, true}, {5}},
      {"float on fields", [](auto& p) { p.Add(u"P", 0.5, std::vector<int>{5}); }, dtFloat,
       [](auto& q) { return q.GetAsFloat() == 0.5; }, {false, true}, {5}},
      {"GUID on fields", [&](auto& p) { p.Add(u"P", guid, std::vector<int>{5}); }, dtGuid,
       [&](auto& q) { return q.GetAsGuid() == guid; }, {false, true}, {5}},
  };
  for (const auto& c : cases) {
    // The check of the value is hidden in a lambda that answers just true or false, so the row's
    // name is what tells a failure apart.
    SCOPED_TRACE(c.name);
    const TKxBOFieldRollParams params = KxBOFieldRollParams::New();
    c.add(params);
    ASSERT_EQ(params.Params()->Count(), 1);
    const TKxParameter* param = params.Params()->ParamByName(u"P");
    // This has to be an ASSERT, because the following lines read through the pointer.
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->DataType(), c.type);
    EXPECT_TRUE(c.holds(*param));
    EXPECT_EQ(Flags(params), c.flags);
    EXPECT_EQ(Codes(params), c.codes);
  }
}

TEST_F(BOFieldRollParams, OneParameterPerNameAndEachCodeOnce) {
  TKxBOFieldRollParams params = KxBOFieldRollParams::New();
  params.Add(u"Firm", u"first", pkNonFilter);
  // A name used again replaces the value, so Firm ends as "last" and the set holds two parameters.
  // Code 2 arrives three times, twice here and once with Other, yet is kept once, which gives {1,
  // 2, 3}.
  params.Add(u"Firm", u"last", std::vector<int>{1, 2, 2});
  params.Add(u"Other", 5, std::vector<int>{2, 3});
  ASSERT_EQ(params.Params()->Count(), 2);
  EXPECT_EQ(params.Params()->ParamByName(u"Firm")->GetAsString(), u"last");
  EXPECT_EQ(Codes(params), (std::vector<int>{1, 2, 3}));
}

TEST_F(BOFieldRollParams, ProcedureFormsSetFlagsOrCodesBeforeTheProcedureRuns) {
  TKxBOFieldRollParams params = KxBOFieldRollParams::New();
  std::vector<std::string> seen;
  // Builds a procedure that first logs the flags and the number of codes it finds in the record
  // and then adds a parameter under its own name. The inner lambda outlives the call to fill, so
  // it copies AName and refers to seen, which lives as long as the test.
  auto fill = [&](const char* AName) {
    return [&seen, AName](TKxBOFieldRollParams& ARecord) {
      seen.push_back(std::string(AName) + (ARecord.IsRelatedFilter() ? " related" : "") +
                     (ARecord.IsExistFilter() ? " exist" : "") + " codes " +
                     std::to_string(ARecord.InternalDependsOn->GetCount()));
      // pkNonFilter raises no flag, so the flags logged by a later procedure come from the outer
      // Add calls alone.
      ARecord.Add(Utf8ToString(AName), u"v", pkNonFilter);
    };
  };
  // The three calls share one record, so what one leaves behind is seen by the next. The first
  // finds its 2 codes and no flag, the second finds exist raised by its own kind as well as the 2
  // older codes, and the third also finds related, which shows that its kind function was asked
  // before the procedure ran.
  params.Add(fill("codes"), std::vector<int>{7, 8});
  params.Add(fill("unrelated"), pkUnrelated);
  params.Add(fill("asked"), TKxBOFieldRollParams::TKindFunc([] { return pkRelated; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"codes codes 2", "unrelated exist codes 2",
                                            "asked related exist codes 2"}));
  EXPECT_EQ(params.Params()->Count(), 3);
}

TEST_F(BOFieldRollParams, ARelatedObjectThatChangedTheFieldsMakesTheParameterRelated) {
  const TGUID firmClass = TGUID::FromLiteral("{0E9C4B21-3A57-4F86-B1C2-D3E4F5061728}");
  // Firm has code 7 and Person code 8, and Firm alone is marked as changed. Asking for Firm or 7
  // must therefore raise related, while Person or 8 must not.
  auto object = MakeRef<fakes::TFakeBusinessObject>(firmClass, u"0000000001");
  object->AddField(u"Firm", 7, dtString).AddField(u"Person", 8, dtString);
  object->changedFields = {u"Firm"};
  auto bound = MakeRef<fakes::TFakeMoniker>(object);
  auto unbound = MakeRef<fakes::TFakeMoniker>(firmClass, u"0000000002");
  // This moniker is made over the same changed object, so its {false, true} result is due to
  // isNull and nothing else.
  auto null = MakeRef<fakes::TFakeMoniker>(object);
  null->isNull = true;
  const Ref<IKxBusinessMoniker> related(bound.get()), notBound(unbound.get()), isNull(null.get());

  // Each form given a moniker raises exist. It raises related as well when at least one of the
  // listed fields has changed; the first row lists the unchanged Person before Firm, so the search
  // must go on past a field that did not change. A moniker that is unbound or null counts as
  // unchanged.
  struct TCase {
    const char* name;
    std::function<void(TKxBOFieldRollParams&)> add;
    TFlags flags;
    TKxDataType type;
  } const cases[] = {
      {"changed field by name", [&](auto& p) { p.Add(u"P", u"x", related, std::vector<String>{u"Person", u"Firm"}); },
       {true, true}, dtString},
      {"unchanged field by name", [&](auto& p) { p.Add(u"P", u"x", related, std::vector<String>{u"Person"}); },
       {false, true}, dtString},
      {"changed field by code", [&](auto& p) { p.Add(u"P", u"x", related, std::vector<std::int32_t>{7}); },
       {true, true}, dtString},
      {"unchanged field by code", [&](auto& p) { p.Add(u"P", u"x", related, std::vector<std::int32_t>{8}); },
       {false, true}, dtString},
      {"unbound moniker", [&](auto& p) { p.Add(u"P", u"x", notBound, std::vector<String>{u"Firm"}); },
       {false, true}, dtString},
      {"null moniker", [&](auto& p) { p.Add(u"P", u"x", isNull, std::vector<std::int32_t>{7}); }, {false, true},
       dtString},
      {"Boolean", [&](auto& p) { p.Add(u"P", true, related, std::vector<String>{u"Firm"}); }, {true, true},
       dtBoolean},
      {"integer", [&](auto& p) { p.Add(u"P", 3, related, std::vector<String>{u"Firm"}); }, {true, true}, dtInteger},
      {"object", [&](auto& p) { p.Add(u"P", static_cast<TObject*>(nullptr), notBound, std::vector<String>{u"Firm"}); },
       {false, true}, dtObject},
      {"procedure by name",
       [&](auto& p) {
         // The procedure adds with pkNonFilter, so the raised flags can come only from the test of
         // the related object.
         p.Add([](TKxBOFieldRollParams& r) { r.Add(u"P", u"x", pkNonFilter); }, related, std::vector<String>{u"Firm"});
       },
       {true, true}, dtString},
      {"procedure by code",
       [&](auto& p) {
         p.Add([](TKxBOFieldRollParams& r) { r.Add(u"P", u"x", pkNonFilter); }, notBound,
               std::vector<std::int32_t>{7});
       },
       {false, true}, dtString},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKxBOFieldRollParams params = KxBOFieldRollParams::New();
    c.add(params);
    EXPECT_EQ(Flags(params), c.flags);
    ASSERT_EQ(params.Params()->Count(), 1);
    EXPECT_EQ(params.Params()->Params(0)->DataType(), c.type);
    // Names and codes in these forms pick fields of the related object; they are not recorded
    // among the codes the parameters depend on.
    EXPECT_EQ(Codes(params), std::vector<int>{});
  }
}

// Counts the parameter sets freed, so ownership shows.
class TCountedParameters : public TKxParameters {
 public:
  explicit TCountedParameters(int& AFreed) : fFreed(AFreed) {}
  ~TCountedParameters() override { ++fFreed; }

 private:
  // Refers to a counter in the test, which has to be declared before whatever owns an instance, so
  // that it still exists when the destructor counts.
  int& fFreed;
};

TEST_F(BOFieldRollParams, ForeignParametersStayWithTheCallerAndOwnOnesGoWithTheLastCopy) {
  int freed = 0;
  auto foreign = std::make_unique<TCountedParameters>(freed);
  {
    // New with a pointer makes the record use that set without owning it. Add writes straight into
    // it, and both the record and its copy can go out of scope without freeing it, so "Kept" is
    // still readable after the block.
    TKxBOFieldRollParams params = KxBOFieldRollParams::New(foreign.get());
    EXPECT_EQ(params.Params(), foreign.get());
    params.Add(u"Kept", u"yes", pkNonFilter);
    TKxBOFieldRollParams copy = params;
    EXPECT_EQ(copy.Params(), foreign.get());
  }
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(foreign->ParamAsString(u"Kept", u""), u"yes");

  {
    TKxBOFieldRollParams params = KxBOFieldRollParams::New();
    // Puts a counted set in place of the one New made, so that the end of an owned set can be
    // seen.
    params.InternalParams = TRc<TKxParameters>::New(new TCountedParameters(freed));
    TKxBOFieldRollParams copy = params;
    // Drops one of the two holders; the copy still keeps the set, so nothing is freed. The end of
    // the block drops the last one and the count becomes 1. The foreign set lives until the test
    // ends and adds nothing to it.
    params = TKxBOFieldRollParams();
    EXPECT_EQ(freed, 0);
  }
  EXPECT_EQ(freed, 1);
}

TEST_F(BOFieldRollParams, ACopyIsEqualAndHashesAlikeWhileACloneIsNot) {
  const auto comparer = TKxBOFieldRollParams::EqualityComparer();
  TKxBOFieldRollParams params = KxBOFieldRollParams::New();
  params.Add(u"A", u"a", pkRelated);
  params.Add(u"B", 2, std::vector<int>{4, 1});

  const TKxBOFieldRollParams copy = params;
  EXPECT_TRUE(comparer->Equals(params, copy));
  EXPECT_EQ(comparer->GetHashCode(params), comparer->GetHashCode(copy));

  // The clone carries the same content in new holders.
  const TKxBOFieldRollParams clone = params.Clone();
  EXPECT_NE(clone.Params(), params.Params());
  EXPECT_TRUE(clone.Params()->IsSame(params.Params(), ckBasic));
  EXPECT_EQ(Codes(clone), (std::vector<int>{1, 4}));
  EXPECT_EQ(Flags(clone), (TFlags{true, true}));
  // The values, codes and flags were just shown to match, so the comparer looks at more than
  // content. A parameter set held elsewhere is not enough to make records unequal, as the next
  // test shows.
  EXPECT_FALSE(comparer->Equals(params, clone));
  // … and changes to it stay with it.
  clone.Add(u"C", u"c", pkNonFilter);
  EXPECT_EQ(params.Params()->Count(), 2);

  // Differences in values or codes make records differ.
  TKxBOFieldRollParams other = params;
  // The clone's set has gained C, so three parameters stand against two. The set is borrowed from
  // the clone, which is declared earlier and so outlives this record.
  other.SetForeignInternalParams(clone.Params());
  EXPECT_FALSE(comparer->Equals(params, other));
  TKxBOFieldRollParams moreCodes = params;
  // The copy shares its codes with the original, so it gets a set of its own first. Adding 5 to
  // the shared set would change both sides and leave them equal.
  moreCodes.InternalDependsOn = CFxHashSetFactory<int>::New();
  moreCodes.AddDependsOn({1, 4, 5});
  EXPECT_FALSE(comparer->Equals(params, moreCodes));
}

TEST_F(BOFieldRollParams, EqualRecordsHashAlikeWhateverTheOrderAndCaseOfTheirParameters) {
  const auto comparer = TKxBOFieldRollParams::EqualityComparer();
  TKxBOFieldRollParams params = KxBOFieldRollParams::New();
  params.Add(u"First", u"1", pkNonFilter);
  params.Add(u"Second", 2, pkNonFilter);

  // The same values under names of another case, in the other order, with another kind.
  TKxParameters reordered;
  reordered.GetOrCreateParam(dtInteger, u"SECOND")->SetAsInteger(2);
  reordered.GetOrCreateParam(dtString, u"first")->SetAsString(u"1");
  reordered.SetKind(pkOutput);
  TKxBOFieldRollParams same = params;
  same.SetForeignInternalParams(&reordered);

  // Equal hashes are required only of equal records, so the rest of the test makes sense only if
  // this holds.
  ASSERT_TRUE(comparer->Equals(params, same));
  // Both hashes start from the same 0, so a difference between them can come only from the two
  // sets.
  std::uint32_t own = 0;
  std::uint32_t theirs = 0;
  params.Params()->UpdateHash(own);
  reordered.UpdateHash(theirs);
  EXPECT_NE(own, theirs);  // the set's own hash would tell them apart
  EXPECT_EQ(comparer->GetHashCode(params), comparer->GetHashCode(same));

  // As a dictionary key: a copy finds the entry, a clone does not.
  auto dictionary = CFxDictionaryFactory<TKxBOFieldRollParams, int>::New(comparer);
  dictionary->Add(params, 1);
  int found = 0;
  // The record looked up holds a different parameter set from the stored key. The comparer's hash
  // leads to the entry and its Equals accepts it.
  EXPECT_TRUE(dictionary->TryGetValue(same, found));
  EXPECT_EQ(found, 1);
  EXPECT_FALSE(dictionary->ContainsKey(params.Clone()));
}

}  // namespace
}  // namespace kx
