/*
 * Pins down lists of keys that each carry a data value: how keys compare by data type, how the
 * list sorts and inserts, and what its two binary searches answer. Most tests build a list with
 * MakeList, which sets the comparison rules and then adds the keys, mark it sorted, which puts it
 * in order, and then read or search it. That order is needed, because both searches assert on a
 * list that is not marked sorted. Small helper classes count comparer calls and make a key
 * unreadable, and two sorted tables give the expected index for many queries.
 */
#include "bo/uKeyStringsCollections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/KxCoreStartup.h"
#include "core/iFormatSettings.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

using TKeyList = TKxKeyStrings<std::intptr_t>;
using IKeyList = IKxKeyStrings<std::intptr_t>;

std::string ShownKey(StringView s) { return StringToUtf8(s); }
// The tables hold -1, 0 or 1, while a comparison may answer with any number of the right sign.
int SignOf(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

class KeyStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the format settings are read, and is undone in TearDown after each test.
    InitializeKxCore();
    // The float and date keys below are written with a decimal comma. Under another separator
    // "1,5" would be read differently and the tests would fail for a reason that has nothing to do
    // with the lists, so a mismatch stops the test before its body.
    ASSERT_EQ(KRLFormatSettings::New().DecimalSeparator, u',');
  }
  void TearDown() override { FinalizeKxCore(); }

  // The list comes back unsorted. While it is being filled the duplicates mode does not act, so
  // the keys b, a, b go in under dupError without raising the duplicate error.
  static Ref<IKeyList> MakeList(TKxKeyDataType AType, bool ACaseSensitive, std::vector<String> AKeys,
                                TDuplicates ADuplicates = dupAccept) {
    Ref<IKeyList> list = TKeyList::New();
    list->SetCaseSensitive(ACaseSensitive);
    list->SetKeyDataType(AType);
    list->SetDuplicates(ADuplicates);
    // Each key gets its position in AKeys as its value: 30, 10, 20 carry 0, 1, 2. After a sort the
    // value therefore tells where the key came from.
    std::intptr_t data = 0;
    for (const String& key : AKeys) list->AddData(key, data++);
    return list;
  }

  static std::vector<String> Keys(const Ref<IKeyList>& AList) {
    std::vector<String> keys;
    for (int i = 0; i < AList->GetCount(); ++i) keys.push_back(AList->GetString(i));
    return keys;
  }
};

// Records how often it is asked and orders equal keys by ascending data value.
class DataOrder : public TInterfacedObject, public IKxKeyStringsDataComparer {
  KX_IMPLEMENTS(TInterfacedObject, IKxKeyStringsDataComparer)
 public:
  explicit DataOrder(IKeyList* AList) : fList(AList) {}
  // Reads the values at both positions at the moment of the call, so the order is right only if
  // the sort moves each value together with its key.
  int Compare(int AIndex1, int AIndex2) override {
    ++calls;
    const std::intptr_t a = fList->GetDataValue(AIndex1);
    const std::intptr_t b = fList->GetDataValue(AIndex2);
    // Compared and not subtracted, because the difference of two such values can overflow.
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  int calls = 0;

 private:
  // A plain pointer that does not keep the list alive: the comparer may be used only while the
  // list exists.
  IKeyList* fList;
};

// ---------------------------------------------------------------------------------------------
// Comparison by key data type

TEST_F(KeyStrings, ComparesKeysByTheirDataTypeAndCaseSensitivity) {
  const struct {
    // Picks the rule for both texts. For example, 2147483648 is one above the 32-bit range, so it
    // counts as 2147483647 and compares above 5, while 1.5 under the decimal comma counts as the
    // largest double and compares above 1E300.
    TKxKeyDataType type;
    bool caseSensitive;
    const char16_t* s1;
    const char16_t* s2;
    // The sign of the answer, not its size.
    int expected;
  } cases[] = {
      // Integers: a text that is empty or no integer counts as the largest integer.
      {ktInteger, false, u"9", u"10", -1},
      {ktInteger, false, u"-1", u"0", -1},
      {ktInteger, false, u"abc", u"", 0},
      {ktInteger, false, u"", u"2147483647", 0},
      {ktInteger, true, u"abc", u"2147483647", 0},
      {ktInteger, false, u"2147483646", u"abc", -1},
      {ktInteger, false, u"2147483648", u"5", 1},
      // Floats with the decimal comma: "1.5" is no number and counts as the largest double.
      {ktFloat, false, u"1", u"1,5", -1},
      {ktFloat, false, u"1,5", u"2", -1},
      {ktFloat, false, u"1.5", u"2", 1},
      {ktFloat, false, u"1.5", u"", 0},
      {ktFloat, true, u"1.5", u"1E300", 1},
      // Not a number is no number either: it would compare equal to every key and break the order.
      {ktFloat, false, u"NaN", u"5", 1},
      {ktFloat, false, u"NaN", u"", 0},
      {ktDateTime, false, u"45000,5", u"45000", 1},
      {ktDateTime, false, u"", u"99999", 1},
      // Locale text: case ignored unless the list is case-sensitive (then lower case first).
      {ktString, false, u"abc", u"ABC", 0},
      {ktString, false, u"čaj", u"dom", -1},
      {ktString, false, u"co-op", u"coop", -1},
      {ktString, true, u"abc", u"ABC", -1},
      {ktString, true, u"abc", u"abc", 0},
      // Ordinal text: only ASCII letters fold, and only on a case-insensitive list.
      {ktASCIIString, true, u"Z", u"a", -1},
      {ktASCIIString, false, u"Z", u"a", 1},
      {ktASCIIString, false, u"abc", u"ABC", 0},
      {ktASCIIString, true, u"abc", u"ABC", 1},
      {ktASCIIString, false, u"_", u"z", 1},  // letters fold to upper case
  };
  for (const auto& c : cases) {
    // No keys are needed: KeyCompare works on the two texts it is given, using only the type and
    // case setting of the list.
    Ref<IKeyList> list = MakeList(c.type, c.caseSensitive, {});
    EXPECT_EQ(SignOf(list->KeyCompare(c.s1, c.s2)), c.expected)
        << "type " << int(c.type) << (c.caseSensitive ? " cs '" : " ci '") << ShownKey(c.s1) << "' vs '"
        << ShownKey(c.s2) << "'";
  }
}

TEST_F(KeyStrings, SortsIntegerAndFloatKeysAsNumbersWithUnreadableKeysLast) {
  Ref<IKeyList> ints = MakeList(ktInteger, false, {u"10", u"abc", u"9", u"", u"2147483647", u"-5"});
  ints->SetSorted(true);
  std::vector<String> keys = Keys(ints);
  // Only these three have a fixed place. The other three keys compare equal, so their order among
  // themselves is not promised.
  EXPECT_EQ(std::vector<String>(keys.begin(), keys.begin() + 3), (std::vector<String>{u"-5", u"9", u"10"}));
  std::vector<String> last(keys.begin() + 3, keys.end());
  // Puts the equal keys into plain text order, so the check below does not depend on how the sort
  // left them.
  std::sort(last.begin(), last.end());
  EXPECT_EQ(last, (std::vector<String>{u"", u"2147483647", u"abc"}));

  Ref<IKeyList> floats = MakeList(ktFloat, false, {u"2", u"1.5", u"1,5", u"1"});
  floats->SetSorted(true);
  // As a number 1.5 would stand beside 1,5; it comes last because it cannot be read with the
  // decimal comma.
  EXPECT_EQ(Keys(floats), (std::vector<String>{u"1", u"1,5", u"2", u"1.5"}));

  Ref<IKeyList> ascii = MakeList(ktASCIIString, true, {u"a", u"Z", u"b", u"A"});
  ascii->SetSorted(true);
  // Ordinal order goes by character code, so the capitals A and Z come before a and b.
  EXPECT_EQ(Keys(ascii), (std::vector<String>{u"A", u"Z", u"a", u"b"}));
}

TEST_F(KeyStrings, DataValuesTravelWithTheirKeysThroughTheSort) {
  Ref<IKeyList> list = MakeList(ktInteger, false, {u"30", u"10", u"20"});
  list->SetSorted(true);
  EXPECT_EQ(Keys(list), (std::vector<String>{u"10", u"20", u"30"}));
  // The key 10 was added second and carries 1, 20 was third and carries 2, and 30 was first and
  // carries 0.
  EXPECT_EQ(list->GetDataValue(0), 1);
  EXPECT_EQ(list->GetDataValue(1), 2);
  EXPECT_EQ(list->GetDataValue(2), 0);
}

TEST_F(KeyStrings, AnUnsupportedKeyDataTypeIsAnAssertionAndKeepsThePreviousComparison) {
  for (TKxKeyDataType type : {ktUnknown, ktCurrency}) {
    // Starts from the integer type, so that the comparison which survives the failed change can be
    // recognised.
    Ref<IKeyList> list = MakeList(ktInteger, false, {});
    EXPECT_THROW(list->SetKeyDataType(type), EAssertionFailed) << int(type);
    // The new type is reported although the call has thrown, so after such a failure the reported
    // type and the comparison in use differ. The keys 9 and 10 show which one is active: as text 9
    // would come after 10.
    EXPECT_EQ(list->GetKeyDataType(), type);
    // Still the integer comparison.
    EXPECT_LT(list->KeyCompare(u"9", u"10"), 0);
  }
  Ref<IKeyList> list = MakeList(ktString, false, {});
  EXPECT_EQ(list->GetKeyDataType(), ktString);
}

// ---------------------------------------------------------------------------------------------
// Sorting

class CountingKeyList : public TKeyList {
 public:
  int comparers = 0;

 protected:
  // Counts how often the list asks for a comparer, which is not the same as how often it sorts.
  // The comparer points back to this list.
  Ref<IKxKeyStringsDataComparer> CreateDataComparer() override {
    ++comparers;
    return MakeRef<DataOrder>(this);
  }
};

TEST_F(KeyStrings, EqualKeysAreOrderedByTheDataComparerOnlyWhileDuplicatesAreAccepted) {
  Ref<IKeyList> list = MakeList(ktString, false, {u"b", u"a", u"b", u"b", u"a", u"b"});
  // The keys b, a, b, b, a, b get the values 10, 9, 8, 7, 6, 5, so equal keys start in descending
  // order of value and the comparer has something to change.
  for (int i = 0; i < list->GetCount(); ++i) list->SetDataValue(i, 10 - i);
  Ref<DataOrder> order = MakeRef<DataOrder>(list.get());
  list->Sort(Ref<IKxKeyStringsDataComparer>(order.get()));
  EXPECT_EQ(Keys(list), (std::vector<String>{u"a", u"a", u"b", u"b", u"b", u"b"}));
  // Ascending within each group of equal keys: 6 and 9 for the two a, then 5, 7, 8 and 10 for the
  // four b.
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<std::intptr_t>{6, 9, 5, 7, 8, 10}));
  EXPECT_GT(order->calls, 0);

  // There are two equal b here as well, so a comparer that was consulted for ties would have been
  // called.
  Ref<IKeyList> unique = MakeList(ktString, false, {u"b", u"a", u"b"}, dupError);
  Ref<DataOrder> unused = MakeRef<DataOrder>(unique.get());
  unique->Sort(Ref<IKxKeyStringsDataComparer>(unused.get()));
  EXPECT_EQ(unused->calls, 0);
  EXPECT_EQ(unique->GetString(0), u"a");
}

TEST_F(KeyStrings, SortedIsSetOnceAndASortedListIsNotSortedAgain) {
  Ref<CountingKeyList> list = MakeRef<CountingKeyList>();
  list->SetKeyDataType(ktASCIIString);
  for (const char16_t* key : {u"c", u"B", u"a"}) list->Add(key);
  list->SetSorted(true);
  list->SetSorted(true);
  // The second SetSorted(true) finds the list already marked and asks for nothing.
  EXPECT_EQ(list->comparers, 1);
  EXPECT_EQ(Keys(list), (std::vector<String>{u"a", u"B", u"c"}));
  // Changing the case sensitivity of a sorted list sorts it again, once, with its comparer.
  list->SetCaseSensitive(true);
  EXPECT_EQ(Keys(list), (std::vector<String>{u"B", u"a", u"c"}));
  EXPECT_EQ(list->comparers, 2);
  // Setting the value it already has asks for no comparer; the step from 2 to 3 comes from the
  // Sort() below alone.
  list->SetCaseSensitive(true);
  list->Sort();
  EXPECT_EQ(list->comparers, 3);  // asked for, but the list marked sorted is not sorted again
  // Unmarking keeps the order; an unsorted list keeps it also when the case sensitivity changes.
  list->SetSorted(false);
  list->SetCaseSensitive(false);
  EXPECT_EQ(Keys(list), (std::vector<String>{u"B", u"a", u"c"}));
  EXPECT_FALSE(list->GetSorted());
  list->SetSorted(true);
  EXPECT_EQ(Keys(list), (std::vector<String>{u"a", u"B", u"c"}));
  // The one further request comes from SetSorted(true); the change of case sensitivity on the
  // unmarked list made none.
  EXPECT_EQ(list->comparers, 4);
}

// After the case sensitivity of a sorted list changes, every key is found where it is.
TEST_F(KeyStrings, ASortedListFindsEveryKeyAfterItsCaseSensitivityChanges) {
  const struct {
    TKxKeyDataType type;
    bool caseSensitiveAfter;
  } cases[] = {{ktString, true}, {ktString, false}, {ktASCIIString, true}, {ktASCIIString, false}};
  for (const auto& c : cases) {
    // Built with the opposite case setting, so the call further down is a real change in every
    // row.
    Ref<IKeyList> list = MakeList(c.type, !c.caseSensitiveAfter, {u"b", u"C", u"a", u"B", u"d", u"A"});
    list->SetSorted(true);
    // The order must be renewed here. With ordinal keys the list goes from a and A side by side at
    // the front to A, B, C, a, b, d; a binary search over the old order could turn to the wrong
    // half and miss a key that is present.
    list->SetCaseSensitive(c.caseSensitiveAfter);
    EXPECT_TRUE(list->GetSorted());
    for (const char16_t* key : {u"a", u"A", u"b", u"B", u"C", u"d"}) {
      // Starts below the valid range, so an index that was not set is caught before it is used to
      // read a key.
      int index = -1;
      EXPECT_TRUE(list->Find(key, index)) << int(c.type) << " " << c.caseSensitiveAfter << " " << ShownKey(key);
      ASSERT_GE(index, 0);
      // Compares by the rule of the list and not by text: without case sensitivity a search for
      // "a" may rightly stop at "A".
      EXPECT_EQ(list->KeyCompare(list->GetString(index), key), 0) << ShownKey(key);
    }
    for (int i = 1; i < list->GetCount(); ++i)
      EXPECT_LE(list->KeyCompare(list->GetString(i - 1), list->GetString(i)), 0) << int(c.type) << " at " << i;
  }
}

TEST_F(KeyStrings, ASortedListInsertsEachNewKeyInItsPlaceUnderEachDuplicatesMode) {
  // Accepted: in front of the equal keys.
  Ref<IKeyList> accept = MakeList(ktInteger, false, {u"5", u"1", u"5", u"9", u"5"});
  accept->SetSorted(true);
  // The sorted keys are 1, 5, 5, 5, 9, and the first position that keeps them in order is 1.
  EXPECT_EQ(accept->AddData(u"5", 100), 1);
  EXPECT_EQ(accept->GetDataValue(1), 100);
  EXPECT_EQ(Keys(accept), (std::vector<String>{u"1", u"5", u"5", u"5", u"5", u"9"}));
  // The keys are now 1, 5, 5, 5, 5, 9, so 7 goes in front of the 9 at position 5.
  EXPECT_EQ(accept->AddData(u"7", 101), 5);
  // No integer, so it counts as the largest one and goes behind all seven keys.
  EXPECT_EQ(accept->AddData(u"x", 102), 7);

  // Ignored: not added; the existing key keeps its value.
  Ref<IKeyList> ignore = MakeList(ktInteger, false, {u"5", u"1"}, dupIgnore);
  ignore->SetSorted(true);
  // The index answered is that of the key already there, so a caller cannot tell from it that
  // nothing was added.
  EXPECT_EQ(ignore->AddData(u"5", 100), 1);
  EXPECT_EQ(ignore->GetCount(), 2);
  EXPECT_EQ(ignore->GetDataValue(1), 0);

  // Refused: the platform's duplicate error, and the list as it was.
  Ref<IKeyList> error = MakeList(ktInteger, false, {u"5", u"1"}, dupError);
  error->SetSorted(true);
  EXPECT_EQ(MessageOf<EStringListError>([&] { error->AddData(u"5", 100); }), u"String list does not allow duplicates");
  EXPECT_EQ(Keys(error), (std::vector<String>{u"1", u"5"}));
  EXPECT_EQ(error->ToDataValuesArray(), (std::vector<std::intptr_t>{1, 0}));
  // The list is still usable after the refusal: 3 goes between 1 and 5, and its value 7 between
  // theirs.
  EXPECT_EQ(error->AddData(u"3", 7), 1);
  EXPECT_EQ(error->ToDataValuesArray(), (std::vector<std::intptr_t>{1, 7, 0}));
}

// ---------------------------------------------------------------------------------------------
// Searching

TEST_F(KeyStrings, SearchingAnUnsortedListIsAnAssertion) {
  // The empty list is tried too, because the assertion depends on the sorted mark and not on there
  // being keys to search.
  for (bool empty : {true, false}) {
    Ref<IKeyList> list = MakeList(ktString, false, empty ? std::vector<String>{} : std::vector<String>{u"a"});
    int index = 5;
    EXPECT_THROW(list->Find(u"a", index), EAssertionFailed);
    EXPECT_THROW(list->FindEx(u"a", index, {}), EAssertionFailed);
    EXPECT_THROW(list->FindEx(u"a", index, {sfApprox}), EAssertionFailed);
  }
}

TEST_F(KeyStrings, FindExOnAnEmptySortedListFindsNothing) {
  Ref<IKeyList> list = MakeList(ktString, false, {});
  list->SetSorted(true);
  for (TKxSeekFlags flags : {TKxSeekFlags{}, TKxSeekFlags{sfApprox}, TKxSeekFlags{sfPartial, sfApprox}}) {
    // Neither a valid index nor -1, so the check below proves that FindEx has written the result
    // itself.
    int index = 5;
    EXPECT_FALSE(list->FindEx(u"a", index, flags));
    EXPECT_EQ(index, -1);
  }
}

TEST_F(KeyStrings, FindExAnswersTheFirstMatchAPrefixOrTheNextGreaterKey) {
  const struct {
    TKxKeyDataType type;
    TDuplicates duplicates;
    std::vector<String> keys;
    const char16_t* search;
    TKxSeekFlags flags;
    // With sfApprox this is true for the next greater key as well, so it does not prove that the
    // searched key is present. Searching 1, 10, 100 for 11 answers true with the position of 100.
    bool found;
    // Position in the sorted list, not in the order of keys above; -1 in each row where nothing is
    // found. With both flags a prefix match is preferred: "b" finds "ba", while "bz", which starts
    // no key, goes on to "c".
    int index;
  } cases[] = {
      // The leftmost of equal keys, whatever the duplicates mode.
      {ktString, dupAccept, {u"a", u"b", u"b", u"b", u"c"}, u"B", {}, true, 1},
      {ktString, dupIgnore, {u"b", u"a", u"b", u"b"}, u"b", {}, true, 1},
      {ktString, dupAccept, {u"a", u"c"}, u"b", {}, false, -1},
      // A prefix on a text key, the first key that starts with it.
      {ktString, dupAccept, {u"a", u"Abc", u"abd", u"b"}, u"Ab", {sfPartial}, true, 1},
      {ktASCIIString, dupAccept, {u"a", u"Abc", u"abd", u"b"}, u"AB", {sfPartial}, true, 1},
      {ktString, dupAccept, {u"a", u"Abc", u"abd"}, u"Ab", {}, false, -1},
      // Numeric keys never compare by prefix.
      {ktInteger, dupAccept, {u"12", u"13", u"2"}, u"1", {sfPartial}, false, -1},
      {ktInteger, dupAccept, {u"1", u"12", u"13"}, u"12", {sfPartial}, true, 1},
      {ktFloat, dupAccept, {u"1,25", u"1,5"}, u"1", {sfPartial}, false, -1},
      {ktDateTime, dupAccept, {u"45000", u"45001"}, u"4", {sfPartial}, false, -1},
      // Approx: the first greater key of a missing one, -1 past the end; a present key as itself.
      {ktString, dupAccept, {u"a", u"b", u"d"}, u"c", {sfApprox}, true, 2},
      {ktString, dupAccept, {u"a", u"b", u"d"}, u"e", {sfApprox}, false, -1},
      {ktString, dupAccept, {u"b", u"d"}, u"a", {sfApprox}, true, 0},
      {ktString, dupAccept, {u"a", u"b", u"b", u"d"}, u"b", {sfApprox}, true, 1},
      {ktInteger, dupAccept, {u"1", u"10", u"100"}, u"11", {sfApprox}, true, 2},
      {ktString, dupAccept, {u"a", u"ba", u"bb", u"c"}, u"b", {sfPartial, sfApprox}, true, 1},
      {ktString, dupAccept, {u"a", u"ba", u"c"}, u"bz", {sfPartial, sfApprox}, true, 2},
  };
  for (const auto& c : cases) {
    // Case-insensitive for all rows, which is why the search for "B" finds "b".
    Ref<IKeyList> list = MakeList(c.type, false, c.keys, c.duplicates);
    list->SetSorted(true);
    int index = 99;
    EXPECT_EQ(list->FindEx(c.search, index, c.flags), c.found) << "'" << ShownKey(c.search) << "'";
    EXPECT_EQ(index, c.index) << "'" << ShownKey(c.search) << "'";
  }
}

// A list whose third key cannot be read.
class FailingKeys : public TKxKeys {
 public:
  // Fails for one position only, so the other keys stay readable.
  String Get(int index) const override {
    if (index == 2) throw EStringListError(u"unreadable");
    return TKxKeys::Get(index);
  }
};

TEST_F(KeyStrings, AFailureDuringFindExIsNotFound) {
  FailingKeys keys;
  for (const char16_t* key : {u"a", u"b", u"c", u"d", u"e"}) keys.Add(key);
  keys.SetSorted(true);
  int index = 7;
  // The exception does not reach the caller: the answer is the same as for a missing key, although
  // "c" is in the list. Of the five positions 0 to 4 the middle one is 2, the unreadable key.
  EXPECT_FALSE(keys.FindEx(u"c", index, {}));
  EXPECT_EQ(index, -1);
  // Every search probes the middle key first.
  EXPECT_FALSE(keys.FindEx(u"a", index, {sfApprox}));
  EXPECT_EQ(index, -1);
}

struct BisectCase {
  const char16_t* query;
  // The number of keys that compare below the query, which is where it could be inserted in front
  // of any equal keys.
  int index;
};

// ktInteger keys in ascending order, then (query, bisect_left) pairs
const char16_t* const kIntegerKeys[] = {u"-469", u"-463", u"-452", u"-443", u"-371", u"-365", u"-359", u"-327", u"-327", u"-298", u"-279", u"-266", u"-266", u"-233", u"-148", u"-141", u"-132", u"-131", u"-49", u"-35", u"-33", u"-6", u"7", u"7", u"7", u"14", u"19", u"33", u"131", u"228", u"235", u"245", u"251", u"260", u"264", u"283", u"373", u"378", u"402", u"411", u"433", u"451", u"459", u"abc", u"", u"2147483647"};
// The query 8 has 25 because the three 7 keys take positions 22 to 24, while 7 itself has 22. The
// last three keys count as the largest integer, so "x" lands on the first of them at 43, and so
// does 2147483646, which equals none of them.
const BisectCase kIntegerQueries[] = {{u"-501", 0}, {u"-500", 0}, {u"0", 22}, {u"7", 22}, {u"8", 25}, {u"499", 43}, {u"500", 43}, {u"501", 43}, {u"abc", 43}, {u"x", 43}, {u"", 43}, {u"2147483646", 43}, {u"-2147483648", 0}, {u"131", 28}, {u"305", 36}, {u"-408", 4}, {u"160", 29}, {u"50", 28}, {u"-207", 14}, {u"-335", 7}, {u"324", 36}, {u"272", 35}, {u"379", 38}, {u"-14", 21}, {u"-203", 14}, {u"-414", 4}, {u"396", 38}, {u"463", 43}, {u"-47", 19}, {u"184", 29}, {u"-53", 18}, {u"-226", 14}, {u"-358", 7}};
// ktASCIIString keys (case-insensitive) in ascending order, then (query, bisect_left) pairs
const char16_t* const kASCIIKeys[] = {u"", u"", u"", u"", u"", u"", u"", u"0", u"0", u"00", u"0ZaZ", u"9", u"9X0", u"9Z", u"9Z0", u"ab", u"AB", u"aB", u"aX", u"b9", u"b_", u"b__", u"c", u"c9", u"X", u"X", u"Xa", u"X[0", u"Y", u"Zba9", u"ZccY", u"Zc[", u"Z_b", u"[", u"[", u"[[_X", u"]", u"]", u"][[", u"_", u"_cc", u"_ZYX", u"_]", u"_]Z", u"__a9"};
// Letters fold to upper case, which places them before the bracket and underscore characters. So
// "zzzz" is compared as ZZZZ and gets 32, in front of "Z_b"; folded to lower case it would come
// after "_".
const BisectCase kASCIIQueries[] = {{u"", 0}, {u"a", 15}, {u"AB", 15}, {u"ab", 15}, {u"zzzz", 32}, {u"_", 39}, {u"[", 33}, {u"]", 36}, {u"0", 7}, {u"b_", 20}, {u"Z", 29}, {u"00a", 10}, {u"aa]", 15}, {u"]9", 38}, {u"9", 11}, {u"]c", 38}, {u"]b", 38}, {u"_9", 40}, {u"0", 7}, {u"_", 39}, {u"_X]", 41}, {u"]a_", 38}, {u"YX", 29}, {u"]", 36}, {u"YX", 29}, {u"b0", 19}, {u"X_", 28}, {u"]", 36}, {u"_Yc", 41}, {u"_", 39}, {u"Y[Z", 29}};

// Checks the binary searches against the leftmost insertion point of the same keys.
void CheckAgainstBisect(const Ref<IKeyList>& AList, const char16_t* const* ASorted, int ACount,
                        const BisectCase* AQueries, int AQueryCount) {
  // Stops here on a wrong count, because the loops below read the list by positions taken from the
  // table.
  ASSERT_EQ(AList->GetCount(), ACount);
  // Compared by the rule of the list, since equal keys such as "ab" and "AB" may stand in either
  // order after the sort.
  for (int i = 0; i < ACount; ++i)
    EXPECT_EQ(AList->KeyCompare(AList->GetString(i), ASorted[i]), 0) << i << " '" << ShownKey(ASorted[i]) << "'";
  for (int q = 0; q < AQueryCount; ++q) {
    const BisectCase& c = AQueries[q];
    // The bound is tested first: an insertion point equal to the count has no key to read.
    // Otherwise the query is present exactly when the key at that point compares equal to it.
    const bool present = c.index < ACount && AList->KeyCompare(AList->GetString(c.index), c.query) == 0;
    // Neither a position nor the -1 that FindEx uses for nothing found.
    int index = -2;
    EXPECT_EQ(AList->Find(c.query, index), present) << "'" << ShownKey(c.query) << "'";
    // Find gives the insertion point even when it answers false, as with 8, which is missing and
    // yet yields 25. FindEx without flags gives -1 in that case.
    EXPECT_EQ(index, c.index) << "Find '" << ShownKey(c.query) << "'";
    EXPECT_EQ(AList->FindEx(c.query, index, {}), present) << "'" << ShownKey(c.query) << "'";
    EXPECT_EQ(index, present ? c.index : -1) << "FindEx '" << ShownKey(c.query) << "'";
    // The key at the insertion point is either the match itself or the next greater one; behind
    // the last key there is neither, hence -1.
    const int approx = c.index < ACount ? c.index : -1;
    EXPECT_EQ(AList->FindEx(c.query, index, {sfApprox}), approx >= 0) << "'" << ShownKey(c.query) << "'";
    EXPECT_EQ(index, approx) << "FindEx approx '" << ShownKey(c.query) << "'";
  }
}

TEST_F(KeyStrings, BinarySearchesAgreeWithTheLeftmostInsertionPoint) {
  {
    std::vector<String> keys(std::begin(kIntegerKeys), std::end(kIntegerKeys));
    // Handed over in descending order, so the sort has real work to do and the check of the order
    // means something.
    std::reverse(keys.begin(), keys.end());
    Ref<IKeyList> list = MakeList(ktInteger, false, keys);
    list->SetSorted(true);
    CheckAgainstBisect(list, kIntegerKeys, int(std::size(kIntegerKeys)), kIntegerQueries,
                       int(std::size(kIntegerQueries)));
  }
  {
    std::vector<String> keys(std::begin(kASCIIKeys), std::end(kASCIIKeys));
    // Moves the first 17 keys to the end. This splits the equal keys "ab", "AB" and "aB" at
    // positions 15 to 17: the last goes to the front and the other two to the very end, and the
    // sort has to bring them together again.
    std::rotate(keys.begin(), keys.begin() + 17, keys.end());
    Ref<IKeyList> list = MakeList(ktASCIIString, false, keys);
    list->SetSorted(true);
    CheckAgainstBisect(list, kASCIIKeys, int(std::size(kASCIIKeys)), kASCIIQueries, int(std::size(kASCIIQueries)));
  }
}

}  // namespace
}  // namespace kx
