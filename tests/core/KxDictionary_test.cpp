/*
 * Pins down what callers may rely on in the keyed dictionary, its case-insensitive variant and the
 * hash set: exact error texts, the defaults handed out for absent keys, and unchanged contents
 * after a refused call. The containers come from factories as counted references, and their
 * enumerators hold them alive. The two kinds of enumerator differ in one point: a dictionary may
 * be cleared while one walks on, whereas a hash set refuses changes until its last enumerator is
 * released.
 */
#include "core/KxDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/KxCollections.h"

namespace kx {
namespace kx_dictionary_test {

// Runs op and turns an exception of type E into its message, so one comparison checks both type
// and text. A normal return gives the marker, which matches no expected message; an exception of
// another type passes through and fails the test.
template <typename E>
String MessageOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const E& e) {
    return e.Message();
  }
  return u"<no exception>";
}

TEST(TKxDictionary, PlatformErrorsLeaveTheDictionaryUnchanged) {
  auto dict = CFxDictionaryFactory<String, int>::New();
  dict->Add(u"a", 1);
  EXPECT_EQ(MessageOf<EListError>([&] { dict->Add(u"a", 2); }), u"Duplicates not allowed");
  EXPECT_EQ(MessageOf<EListError>([&] { dict->GetItem(u"b"); }), u"Item not found");
  EXPECT_EQ(MessageOf<EListError>([&] { dict->SetItem(u"b", 3); }), u"Item not found");
  EXPECT_EQ(dict->GetCount(), 1);
  // Still 1, not 2: the refused Add must not have overwritten the stored value.
  EXPECT_EQ(dict->GetItem(u"a"), 1);
  EXPECT_FALSE(dict->ContainsKey(u"b"));
}

TEST(TKxDictionary, KeyedOperations) {
  auto dict = CFxDictionaryFactory<int, String>::New(nullptr, 16);
  dict->Add(1, u"one");
  dict->AddOrSetValue(2, u"two");
  dict->AddOrSetValue(1, u"uno");
  dict->SetItem(2, u"dva");
  EXPECT_EQ(dict->GetItem(1), u"uno");
  EXPECT_EQ(dict->GetItem(2), u"dva");
  // Starts non-empty to show that a failed lookup resets the out parameter to the default instead
  // of leaving it alone.
  String value = u"stale";
  EXPECT_FALSE(dict->TryGetValue(3, value));
  EXPECT_EQ(value, u"");
  EXPECT_TRUE(dict->TryGetValue(2, value));
  EXPECT_EQ(value, u"dva");
  EXPECT_TRUE(dict->ContainsValue(u"uno"));
  EXPECT_FALSE(dict->ContainsValue(u"one"));

  // Extracting an absent key is no error: the pair carries the requested key with a default value,
  // and the count stays at 2.
  auto absent = dict->ExtractPair(7);
  EXPECT_EQ(absent.Key, 7);
  EXPECT_EQ(absent.Value, u"");
  EXPECT_EQ(dict->GetCount(), 2);
  auto present = dict->ExtractPair(1);
  EXPECT_EQ(present.Key, 1);
  EXPECT_EQ(present.Value, u"uno");
  EXPECT_EQ(dict->GetCount(), 1);

  dict->Remove(42);  // absent: nothing happens
  dict->Remove(2);
  EXPECT_EQ(dict->GetCount(), 0);
  dict->Add(5, u"x");
  dict->Clear();
  dict->TrimExcess();
  EXPECT_EQ(dict->GetCount(), 0);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_THROW((CFxDictionaryFactory<int, int>::New(nullptr, -1)), EArgumentOutOfRangeException);
}

TEST(TKxDictionary, AGivenEqualityComparerDecidesWhichKeysAreOne) {
  // The equality and the hash must agree, or equal keys could be looked for in different places.
  // Here 13, 23 and 3 all reduce to 3, so they are one key.
  auto byLastDigit = TEqualityComparer<int>::Construct([](const int& a, const int& b) { return a % 10 == b % 10; },
                                                       [](const int& v) { return v % 10; });
  auto dict = CFxDictionaryFactory<int, int>::New(byLastDigit, 0);
  dict->Add(13, 1);
  EXPECT_THROW(dict->Add(23, 2), EListError);
  EXPECT_EQ(dict->GetItem(3), 1);
}

TEST(TKxDictionary, KeysValuesAndEnumerationAgree) {
  auto dict = CFxDictionaryFactory<String, int>::New();
  dict->Add(u"a", 1);
  dict->Add(u"b", 2);
  dict->Add(u"c", 3);
  auto keys = dict->GetKeys();
  auto values = dict->GetValues();
  ASSERT_EQ(keys.size(), 3u);
  // No particular order is assumed; what counts is that the same index in both arrays belongs to
  // the same entry.
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(dict->GetItem(keys[i]), values[i]);

  auto enumerator = dict->GetEnumerator();
  dict->Clear();  // the enumerator walks the entries it was made with
  dict = nullptr;  // and keeps the dictionary alive
  std::vector<String> seen;
  while (enumerator->MoveNext()) seen.push_back(enumerator->GetCurrent().Key);
  // Compares the order too: the walk must follow the order GetKeys gave before the Clear.
  EXPECT_EQ(seen, keys);
  EXPECT_THROW(enumerator->GetCurrent(), EArgumentOutOfRangeException);
}

TEST(TKxCaseInsensitiveDictionary, KeysDifferingInCaseAreOneKeyStoredUpperCase) {
  auto dict = CFxSpecializedCollectionsFactory::NewCaseInsensitiveDictionary<int>();
  dict->Add(u"abc", 1);
  EXPECT_EQ(MessageOf<EListError>([&] { dict->Add(u"ABC", 2); }), u"Duplicates not allowed");
  dict->Add(u"čaj", 2);
  EXPECT_EQ(MessageOf<EListError>([&] { dict->Add(u"ČAJ", 3); }), u"Duplicates not allowed");
  int value = 0;
  EXPECT_TRUE(dict->TryGetValue(u"Abc", value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(dict->ContainsKey(u"ČaJ"));
  EXPECT_EQ(dict->GetItem(u"ABc"), 1);
  // Both writes reach existing entries whatever the case of the key, so the keys below are still
  // two.
  dict->SetItem(u"abC", 5);
  dict->AddOrSetValue(u"ČAJ", 7);
  auto keys = dict->GetKeys();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, std::vector<String>({u"ABC", u"ČAJ"}));
  EXPECT_TRUE(dict->ContainsValue(5));  // values are not folded
  EXPECT_FALSE(dict->ContainsValue(1));
  auto pair = dict->ExtractPair(u"čaj");
  EXPECT_EQ(pair.Key, u"ČAJ");
  EXPECT_EQ(pair.Value, 7);
  auto absent = dict->ExtractPair(u"xyz");
  // Even for an absent key the pair holds the folded text, not the text passed in.
  EXPECT_EQ(absent.Key, u"XYZ");
  EXPECT_EQ(absent.Value, 0);
  dict->Remove(u"aBc");
  EXPECT_EQ(dict->GetCount(), 0);
}

// ---- TKxHashSet

const String kIterationText =
    u"Nie je možné meniť položky v priebehu iterácie.\r\n"
    u"Bolo nájdené problematické miesto v programe.\r\n\r\n"
    u"Prosím, zavolajte na zákaznícku podporu a povedzte jej, pri akej operácii došlo k tejto chybe.\r\n\r\n"
    u"Zobrazenie tejto chyby súvisí s úpravou vykonanou v Bug (id=69133), ktorá zabezpečuje konzistenciu dát "
    u"priebehu iterácie.";

TEST(TKxHashSet, MembersAreUnique) {
  auto set = CFxHashSetFactory<int>::New();
  set->Add(1);
  set->Add(1);
  EXPECT_EQ(set->GetCount(), 1);
  EXPECT_TRUE(set->Contains(1));
  set->Remove(1);
  set->Remove(1);
  EXPECT_EQ(set->GetCount(), 0);
  EXPECT_TRUE(set->ToArray().empty());
}

TEST(TKxHashSet, ALiveEnumeratorRefusesChanges) {
  auto set = CFxHashSetFactory<String>::New(8);
  set->Add(u"a");
  set->Add(u"b");
  Ref<IEnumerator<String>> enumerator = set->GetEnumerator();
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"Add", [&] { set->Add(u"c"); }},
      {"Remove", [&] { set->Remove(u"a"); }},
      {"Remove when", [&] { set->Remove([](const String&) { return true; }); }},
      {"Clear", [&] { set->Clear(); }},
  };
  // Each change must be refused before it touches the set. The count is checked after every
  // attempt, so a partly applied change shows at once under its own name.
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    const String message = MessageOf<EAssertionFailed>(change);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the source line number at the end of the message may vary.
    EXPECT_EQ(message.rfind(kIterationText + u" (core/KxDictionary.h, line ", 0), 0u) << StringToUtf8(message);
    EXPECT_EQ(set->GetCount(), 2);
  }
  // Reading is allowed, and so is a second enumerator.
  EXPECT_TRUE(set->Contains(u"a"));
  EXPECT_EQ(set->ToArray().size(), 2u);
  int visited = 0;
  set->Each([&](const String&) { ++visited; });
  EXPECT_EQ(visited, 2);
  Ref<IEnumerator<String>> second = set->GetEnumerator();
  EXPECT_EQ(set->Contains(set), 2);

  std::vector<String> seen;
  while (enumerator->MoveNext()) seen.push_back(enumerator->GetCurrent());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, std::vector<String>({u"a", u"b"}));
  EXPECT_FALSE(enumerator->MoveNext());
  EXPECT_THROW(enumerator->GetCurrent(), EArgumentOutOfRangeException);
  EXPECT_EQ(MessageOf<ENotImplemented>([&] { enumerator->Reset(); }), u"not implemented");

  enumerator = nullptr;
  // This enumerator was never advanced: its being alive locks the set, not its position.
  EXPECT_THROW(set->Add(u"c"), EAssertionFailed);  // the second one is still alive
  second = nullptr;
  set->Add(u"c");
  EXPECT_EQ(set->GetCount(), 3);
}

TEST(TKxHashSet, AnEnumeratorKeepsItsSetAlive) {
  auto set = CFxHashSetFactory<int>::New();
  set->Add(7);
  Ref<IEnumerator<int>> enumerator = set->GetEnumerator();
  // Drops the test's only reference to the set, so from here the enumerator's own reference keeps
  // the members valid.
  set = nullptr;
  ASSERT_TRUE(enumerator->MoveNext());
  EXPECT_EQ(enumerator->GetCurrent(), 7);
  EXPECT_FALSE(enumerator->MoveNext());
}

TEST(TKxHashSet, ContainsASetCountsTheIntersection) {
  auto set = CFxHashSetFactory<int>::New();
  for (int v : {1, 2, 3, 4}) set->Add(v);
  struct Case {
    std::vector<int> other;
    int expected;
  };
  // Only shared members count: {2, 9} shares just the 2 with {1, 2, 3, 4}, and the extra 5 in the
  // last row adds nothing to the 4.
  for (const Case& c : std::vector<Case>{{{}, 0}, {{5, 6}, 0}, {{2, 9}, 1}, {{1, 2, 3, 4, 5}, 4}}) {
    auto other = CFxHashSetFactory<int>::New();
    for (int v : c.other) other->Add(v);
    EXPECT_EQ(set->Contains(other), c.expected);
  }
  // A null reference counts as an empty set instead of raising an error.
  EXPECT_EQ(set->Contains(Ref<IKxHashSet<int>>()), 0);
  set->Add(5);  // the argument's enumerators are gone again
}

TEST(TKxHashSet, BulkOperationsWorkOnASnapshot) {
  auto set = CFxHashSetFactory<int>::New();
  for (int v = 0; v < 10; ++v) set->Add(v);
  set->Remove([](const int& v) { return v % 2 == 0; });
  EXPECT_EQ(set->GetCount(), 5);
  EXPECT_FALSE(set->Contains(4));
  // A callback may change the set while no enumerator is alive.
  set->Each([&](const int& v) {
    // Each visits the five odd members present at its start. So 1 becomes 101, and 101 is not
    // visited in its turn, which would have made it 201.
    set->Remove(v);
    set->Add(v + 100);
  });
  auto members = set->ToArray();
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, std::vector<int>({101, 103, 105, 107, 109}));
  set->Remove([](const int&) { return true; });
  EXPECT_EQ(set->GetCount(), 0);
}

}  // namespace kx_dictionary_test
}  // namespace kx
