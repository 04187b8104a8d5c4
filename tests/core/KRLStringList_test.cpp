#include "core/KRLStringList.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

class TOrdinalComparer : public TInterfacedObject, public IComparerString {
  KX_IMPLEMENTS(TInterfacedObject, IComparerString)
 public:
  int Compare(StringView left, StringView right) override {
    ++calls;
    return left.compare(right);
  }
  int calls = 0;
};

TEST(KRLStringList, FindComparerFollowsTheDuplicatesPolicy) {
  struct Case {
    std::vector<String> items;
    TDuplicates duplicates;
    String key;
    bool found;
    int index;
  };
  const Case cases[] = {
      {{u"b", u"b", u"b", u"c"}, dupAccept, u"b", true, 0},  // the leftmost equal item
      {{u"b", u"b", u"b", u"c"}, dupIgnore, u"b", true, 1},  // the first one met
      {{u"b", u"b", u"b", u"c"}, dupError, u"b", true, 1},
      {{u"a", u"b", u"b", u"c"}, dupIgnore, u"bb", false, 3},
      {{u"a", u"b", u"b", u"c"}, dupAccept, u"0", false, 0},
      {{u"a", u"b", u"b", u"c"}, dupAccept, u"d", false, 4},
      {{}, dupAccept, u"a", false, 0},
      // Ordinal order, not the list's own: "B" sorts before "a".
      {{u"B", u"a"}, dupIgnore, u"a", true, 1},
  };
  for (const Case& c : cases) {
    TKRLStringList list;
    for (const String& s : c.items) list.Add(s);
    list.SetDuplicates(c.duplicates);
    Ref<TOrdinalComparer> comparer(new TOrdinalComparer);
    int index = -7;
    EXPECT_EQ(list.FindComparer(c.key, index, *comparer), c.found) << StringToUtf8(c.key);
    EXPECT_EQ(index, c.index) << StringToUtf8(c.key);
  }
}

TEST(KRLStringList, ClassNames) {
  TKRLStringList list;
  EXPECT_EQ(list.ClassName(), u"TKRLStringList");
  TKRLStringListBase base;
  EXPECT_EQ(base.ClassName(), u"TKRLStringListBase");
}

TEST(StringsHelper, IntegersInObjectSlots) {
  TStringList list;
  TStringsHelper helper(list);
  EXPECT_EQ(helper.AddInteger(u"a", 7), 0);
  helper.AddInteger(u"b", -1);
  helper.AddInteger(u"c", 7);
  helper.InsertInteger(0, u"z", 2147483647);
  EXPECT_EQ(helper.IndexOfInteger(7), 1);  // the first of two
  EXPECT_EQ(helper.IndexOfInteger(8), -1);
  EXPECT_EQ(helper.ToIntegerArray(), (std::vector<std::int32_t>{2147483647, 7, -1, 7}));
  helper.SetIntegers(2, -2147483647 - 1);
  EXPECT_EQ(helper.GetIntegers(2), -2147483647 - 1);
  // The value survives the platform list's own reordering.
  list.Sort();
  EXPECT_EQ(list.ToStringArray(), (std::vector<String>{u"a", u"b", u"c", u"z"}));
  EXPECT_EQ(helper.ToIntegerArray(), (std::vector<std::int32_t>{7, -2147483647 - 1, 7, 2147483647}));
  EXPECT_THROW(helper.GetIntegers(4), EStringListError);
}

TEST(StringsHelper, AddStringsChecksLengthsFirst) {
  TStringList list;
  int changes = 0;
  struct Counter {
    int* n;
    void Changed(void*) { ++*n; }
  } counter{&changes};
  list.OnChange = TNotifyEvent::Of<&Counter::Changed>(&counter);
  TStringsHelper helper(list);
  try {
    helper.AddStrings({u"a", u"b"}, {1});
    FAIL();
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), u"Length of Strings and Integers arrays must be equal");
  }
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(changes, 0);
  helper.AddStrings({u"a", u"b"}, {1, 2});
  EXPECT_EQ(helper.ToIntegerArray(), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(changes, 1);  // one bracket for all the pairs
  EXPECT_EQ(list.UpdateCount(), 0);

  // A failure part-way still closes the bracket.
  list.SetSorted(true);
  list.SetDuplicates(dupError);
  EXPECT_THROW(helper.AddStrings({u"c", u"a"}, {3, 4}), EStringListError);
  EXPECT_EQ(list.UpdateCount(), 0);
}

TEST(StringsHelper, NameFromValueMatchesExactly) {
  TStringList list;
  list.SetCommaText(u"x=1,y=2,Y=3,z=02");
  TStringsHelper helper(list);
  EXPECT_EQ(helper.GetNameFromValue(u"2"), u"y");
  EXPECT_EQ(helper.GetNameFromValue(2), u"y");
  EXPECT_EQ(helper.GetNameFromValue(u"4"), u"");
  TStringList spaced;
  spaced.Add(u"Y=2 ");
  EXPECT_EQ(TStringsHelper(spaced).GetNameFromValue(u"2"), u"");
}

}  // namespace
}  // namespace kx
