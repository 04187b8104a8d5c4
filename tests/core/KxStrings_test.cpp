/*
 * Exercises string lists that keep one typed value beside each string, their lockable thread
 * variants, and the integer and interface specialisations, through reference-counted interfaces. A
 * typical case fills a list with AddData, applies an operation, then compares ToStringArray with
 * ToDataValuesArray, so a value that drifts away from its string shows up at once. Where the
 * wording of an error matters, MessageOf runs the call and returns the exception's text. In the
 * thread list cases each LockList is matched by an UnlockList, and the inner list is used between
 * the two.
 */
#include "core/KxStrings.h"

#include <gtest/gtest.h>

#include "fakes/ExceptionText.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace kx {
namespace {

using Strings = std::vector<String>;


// Adds in the order given to a list that is not yet Sorted, so the order of the literal is also
// the starting index order. Tests that need Sorted switch it on afterwards.
Ref<IKxStrings<int>> IntStrings(const std::vector<std::pair<String, int>>& items) {
  Ref<IKxStrings<int>> list = TKxStrings<int>::New();
  for (const auto& [s, v] : items) list->AddData(s, v);
  return list;
}

TEST(KxStrings, ValueFollowsItsStringThroughReordering) {
  Ref<IKxStrings<int>> list = IntStrings({{u"c", 3}, {u"a", 1}, {u"b", 2}, {u"d", 4}});
  // Sort orders the list once and leaves Sorted off, which is why the moves and replacements below
  // may break the alphabetical order again.
  list->Sort();
  EXPECT_EQ(list->ToStringArray(), (Strings{u"a", u"b", u"c", u"d"}));
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{1, 2, 3, 4}));
  // a, b, c, d becomes d, b, c, a, so the values 4 and 1 have to turn up at the two ends.
  list->Exchange(0, 3);
  EXPECT_EQ(list->GetString(0), u"d");
  EXPECT_EQ(list->GetDataValue(0), 4);
  EXPECT_EQ(list->GetDataValue(3), 1);
  list->Move(0, 2);  // d, b, c, a -> b, c, d, a
  EXPECT_EQ(list->ToStringArray(), (Strings{u"b", u"c", u"d", u"a"}));
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{2, 3, 4, 1}));
  list->SetString(0, u"B");  // the value stays with the replaced string
  EXPECT_EQ(list->GetDataValue(0), 2);
  list->SetDataValue(0, 20);
  EXPECT_EQ(list->GetDataValue(0), 20);

  // Deleting renumbers the other slots: each string keeps its own value.
  list->Delete(0);
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{3, 4, 1}));
  list->Delete(2);
  EXPECT_EQ(list->ToStringArray(), (Strings{u"c", u"d"}));
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{3, 4}));
  // Add takes no value, so the new string gets the element type's default, 0 for int.
  list->Add(u"e");
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{3, 4, 0}));

  // Turning Sorted on sorts the strings, values included.
  list->SetSorted(true);
  // The list now picks the position itself: a goes in front of c, and 9 must land at index 0 while
  // 3, 4 and 0 each move up by one.
  list->AddData(u"a", 9);
  EXPECT_EQ(list->ToStringArray(), (Strings{u"a", u"c", u"d", u"e"}));
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{9, 3, 4, 0}));
}

// Two strings stand behind the deleted one: "two" moves from index 1 to 0 and "three" from 2 to 1.
// A renumbering that corrected just the nearest neighbour would fail here.
TEST(KxStrings, DeletingTheFirstOfThree) {
  Ref<IKxStrings<String>> list = TKxStrings<String>::New();
  list->AddData(u"a", u"one");
  list->AddData(u"b", u"two");
  list->AddData(u"c", u"three");
  list->Delete(0);
  EXPECT_EQ(list->ToDataValuesArray(), (Strings{u"two", u"three"}));
  EXPECT_EQ(list->GetDataValue(1), u"three");
}

TEST(KxStrings, RefusedAdditionsLeaveStringsAndValuesAsTheyWere) {
  Ref<IKxStrings<int>> list = TKxStrings<int>::New();
  list->SetSorted(true);
  list->AddData(u"a", 1);
  list->AddData(u"b", 2);

  list->SetDuplicates(dupIgnore);
  // The list ignores case by default, so A counts as a duplicate of a. The call returns the index
  // of the existing string, 0, and the offered 99 is dropped.
  EXPECT_EQ(list->AddData(u"A", 99), 0);  // the existing string keeps its own value
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{1, 2}));

  list->SetDuplicates(dupError);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list->AddData(u"b", 5); }), u"String list does not allow duplicates");
  // While Sorted is on, the order decides the position, so inserting at a chosen index is refused;
  // z at index 0 would stand before a.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list->InsertData(0, u"z", 5); }),
            u"Operation not allowed on sorted list");
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{1, 2}));
  // Had a slot been left behind, the next value would land in the wrong place.
  list->AddData(u"c", 3);
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{1, 2, 3}));
  // The value 5 was offered in both refused calls, so finding it would mean that one of them had
  // stored it.
  EXPECT_EQ(list->IndexOfData(5), -1);

  // Three strings make 0 to 2 the valid range, so 3 is the first index past the end. The message
  // names the index that was passed.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list->GetDataValue(3); }), u"List index out of bounds (3)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list->Delete(-1); }), u"List index out of bounds (-1)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list->GetString(7); }), u"List index out of bounds (7)");
}

TEST(KxStrings, ReplacingTheTextResetsTheValues) {
  struct Case {
    const char* name;
    std::function<void(IKxStrings<int>&)> replace;
    Strings strings;
  };
  // Each row replaces four strings by two or three, so the number of values has to shrink along
  // with their reset to 0. In the CommaText row the quotes keep the blank inside one item, giving
  // x and y z.
  const Case cases[] = {
      {"Text", [](IKxStrings<int>& l) { l.SetTextStr(u"x\r\ny\r\nz"); }, {u"x", u"y", u"z"}},
      {"CommaText", [](IKxStrings<int>& l) { l.SetCommaText(u"x,\"y z\""); }, {u"x", u"y z"}},
      {"DelimitedText",
       [](IKxStrings<int>& l) {
         // The delimiter has to be set before the text, because the text is split at the moment it
         // is assigned.
         l.SetDelimiter(u'|');
         l.SetDelimitedText(u"p|q");
       },
       {u"p", u"q"}},
  };
  for (const Case& c : cases) {
    Ref<IKxStrings<int>> list = IntStrings({{u"a", 1}, {u"b", 2}, {u"c", 3}, {u"d", 4}});
    c.replace(*list);
    EXPECT_EQ(list->ToStringArray(), c.strings) << c.name;
    EXPECT_EQ(list->ToDataValuesArray(), std::vector<int>(c.strings.size(), 0)) << c.name;
    // Slots now follow list order, so a later delete renumbers correctly.
    list->SetDataValue(1, 7);
    // The 7 stored at index 1 has to answer at index 0 once the string before it is gone.
    list->Delete(0);
    EXPECT_EQ(list->GetDataValue(0), 7) << c.name;
  }

  // A replacement refused part-way still leaves one value per string.
  Ref<IKxStrings<int>> sorted = IntStrings({{u"a", 1}});
  sorted->SetSorted(true);
  sorted->SetDuplicates(dupError);
  // The old content is cleared first, then m and n go in and the second m is refused. Nothing is
  // rolled back, so a is gone and the two new strings stay.
  EXPECT_THROW(sorted->SetCommaText(u"m,n,m"), EStringListError);
  EXPECT_EQ(sorted->ToStringArray(), (Strings{u"m", u"n"}));
  EXPECT_EQ(sorted->ToDataValuesArray(), (std::vector<int>{0, 0}));
}

TEST(KxStrings, LoadingResetsTheValuesAndSavingWritesStringsOnly) {
  // The process id in the name keeps test runs that happen at the same time out of each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kx_kxstrings_load_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const String file = Utf8ToString((dir / "list.txt").string());
  Ref<IKxStrings<String>> list = TKxStrings<String>::New();
  list->AddData(u"čaj", u"tea");
  list->AddData(u"ľad", u"ice");
  list->SaveToFile(file, &TEncoding::UTF8());
  {
    std::ifstream in(dir / "list.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file holds the UTF-8 mark and each string followed by CR LF, with no trace of tea or
    // ice. The literal is split before "aj" and "ad" because a is a hexadecimal digit and would
    // otherwise be read as part of the escape in front of it.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF\xC4\x8D" "aj\r\n\xC4\xBE" "ad\r\n");
  }
  // A value that differs from the default, so that a load which forgot to reset the values would
  // be noticed.
  list->SetDataValue(0, u"changed");
  // No encoding is named here; the mark at the start of the file tells the list that the text is
  // UTF-8, and GetEncoding reports it afterwards.
  list->LoadFromFile(file);
  EXPECT_EQ(list->ToStringArray(), (Strings{u"čaj", u"ľad"}));
  EXPECT_EQ(list->ToDataValuesArray(), (Strings{u"", u""}));
  EXPECT_EQ(list->GetEncoding()->CodePage(), CP_UTF8);
  list->LoadFromFile(file, &TEncoding::UTF8());
  EXPECT_EQ(list->GetCount(), 2);
  std::filesystem::remove_all(dir);

  // The stream forms work at the stream's position.
  TMemoryStream stream;
  // One foreign byte in front makes the start of the text differ from the start of the stream, so
  // code that rewinds to 0 would fail.
  const std::uint8_t lead = 0x2A;
  stream.WriteBuffer(&lead, 1);
  list->SaveToStream(stream, &TEncoding::Unicode());
  // Each line is three letters plus CR LF, five UTF-16 units; two lines at two bytes a unit give
  // the 20.
  EXPECT_EQ(stream.Size(), 1 + 2 + 20);  // the mark and "čaj\r\nľad\r\n"
  list->SetDataValue(1, u"ice");
  // Position 1 is where the mark begins. Reading from 0 would put the lead byte in front of it and
  // shift every two-byte unit.
  stream.SetPosition(1);
  list->LoadFromStream(stream);
  EXPECT_EQ(list->ToStringArray(), (Strings{u"čaj", u"ľad"}));
  EXPECT_EQ(list->ToDataValuesArray(), (Strings{u"", u""}));
  EXPECT_EQ(list->GetEncoding()->CodePage(), CP_UTF16LE);
}

TEST(KxStrings, NameValueLinesGetAndDropTheirSlots) {
  Ref<IKxStrings<int>> list = IntStrings({{u"a=1", 10}});
  // No line has the name b, so a new line b=2 is appended, with the default value 0.
  list->SetValue(u"b", u"2");
  EXPECT_EQ(list->ToStringArray(), (Strings{u"a=1", u"b=2"}));
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{10, 0}));
  // Names are matched without regard to case, yet the line is rewritten with the name as passed,
  // so a=1 turns into A=5.
  list->SetValue(u"A", u"5");  // replaces the line, keeps its value
  EXPECT_EQ(list->GetString(0), u"A=5");
  EXPECT_EQ(list->GetDataValue(0), 10);
  // Setting an empty text removes the whole line, and its value 10 goes with it.
  list->SetValue(u"a", u"");
  EXPECT_EQ(list->ToStringArray(), (Strings{u"b=2"}));
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{0}));
  // Index -1 appends a line with an empty name, =x. The call after it passes an empty text for
  // index 0 and so deletes b=2, which leaves =x as the single line.
  list->SetValueFromIndex(-1, u"x");
  list->SetValueFromIndex(0, u"");
  EXPECT_EQ(list->ToStringArray(), (Strings{u"=x"}));
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{0}));
  EXPECT_EQ(list->GetValue(u"b"), u"");
  EXPECT_EQ(list->GetName(0), u"");
  EXPECT_EQ(list->GetValueFromIndex(0), u"x");
}

TEST(KxStrings, IndexOfDataFollowsCreationOrder) {
  Ref<IKxStrings<int>> list = TKxStrings<int>::New();
  list->SetSorted(true);
  list->AddData(u"b", 1);
  list->AddData(u"a", 1);
  EXPECT_EQ(list->ToStringArray(), (Strings{u"a", u"b"}));
  // Both strings carry 1. The search runs through the values in the order they were stored, not in
  // list order, but returns the position of the string, which for b is 1 after sorting.
  EXPECT_EQ(list->IndexOfData(1), 1);  // b's value was stored first
  EXPECT_EQ(list->IndexOfData(2), -1);

  int value = -5;
  // A miss must leave the caller's variable alone. Starting from -5 rather than 0 makes a reset to
  // the default visible.
  EXPECT_FALSE(list->TryGetValue(u"c", value));
  EXPECT_EQ(value, -5);
  list->SetDataValue(0, 8);
  EXPECT_TRUE(list->TryGetValue(u"A", value));  // the list's case-insensitive IndexOf
  EXPECT_EQ(value, 8);
}

TEST(KxStrings, EqualsComparesStringsExactlyAndValuesByComparer) {
  Ref<IKxStrings<int>> a = IntStrings({{u"x", 1}, {u"y", 2}});
  EXPECT_TRUE(a->Equals(IntStrings({{u"x", 1}, {u"y", 2}})));
  EXPECT_FALSE(a->Equals(IntStrings({{u"y", 2}, {u"x", 1}})));
  EXPECT_FALSE(a->Equals(IntStrings({{u"X", 1}, {u"y", 2}})));  // case counts even without CaseSensitive
  EXPECT_FALSE(a->Equals(IntStrings({{u"x", 1}, {u"y", 3}})));
  EXPECT_FALSE(a->Equals(IntStrings({{u"x", 1}})));
  // The hash has to agree with the equality: values that count as equal must hash alike, hence v %
  // 2 in both. With it 3 matches 1 and 4 matches 2.
  const auto sameParity = TEqualityComparer<int>::Construct([](const int& l, const int& r) { return l % 2 == r % 2; },
                                                            [](const int& v) { return v % 2; });
  EXPECT_TRUE(a->Equals(IntStrings({{u"x", 3}, {u"y", 4}}), sameParity));
}

// Orders by value first and by string where the values tie, and counts its calls so that a test
// can tell whether any comparison took place.
class TCountingComparer : public TInterfacedObject, public IKxStringsComparer<int> {
  KX_IMPLEMENTS(TInterfacedObject, IKxStringsComparer<int>)
 public:
  int Compare(const String& LeftString, const String& RightString, const int& LeftData, const int& RightData) override {
    ++calls;
    // Comparing instead of subtracting keeps the sign right for values so far apart that their
    // difference would overflow an int.
    if (LeftData != RightData) return LeftData < RightData ? -1 : 1;
    return LeftString.compare(RightString);
  }
  int calls = 0;
};

TEST(KxStrings, CustomSortSeesStringsAndValues) {
  Ref<TCountingComparer> comparer(new TCountingComparer);
  Ref<IKxStrings<int>> one = IntStrings({{u"a", 1}});
  // A single string has nothing to be compared with, so the comparer must not be called at all.
  one->CustomSort(comparer);
  EXPECT_EQ(comparer->calls, 0);

  Ref<IKxStrings<int>> list = IntStrings({{u"q", 2}, {u"p", 2}, {u"r", 1}, {u"s", 0}});
  list->SetSorted(true);  // custom order ignores and keeps Sorted
  list->CustomSort(comparer);
  // The values 0 and 1 put s and r first; p and q tie at 2, so their strings decide. The result is
  // not alphabetical although Sorted still answers true.
  EXPECT_EQ(list->ToStringArray(), (Strings{u"s", u"r", u"p", u"q"}));
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<int>{0, 1, 2, 2}));
  EXPECT_TRUE(list->GetSorted());
}

TEST(KxStrings, EnumeratorHandsOutCopiesAndKeepsItsList) {
  // Declared outside the block so that it outlives the test's own reference to the list.
  Ref<IKxStringsPairEnumerator<int>> e;
  {
    Ref<IKxStrings<int>> list = IntStrings({{u"a", 1}, {u"b", 2}});
    e = list->GetEnumerator();
    // A new enumerator stands before the first item, at index -1, so MoveNext has to be called
    // before GetCurrent.
    EXPECT_EQ(MessageOf<EStringListError>([&] { e->GetCurrent(); }), u"List index out of bounds (-1)");
  }
  // The list's last outside reference is gone; the enumerator still walks it safely.
  ASSERT_TRUE(e->MoveNext());
  Ref<IKxStringsPair<int>> pair = e->GetCurrent();
  EXPECT_EQ(pair->GetStr(), u"a");
  EXPECT_EQ(pair->GetData(), 1);
  pair->SetData(100);
  ASSERT_TRUE(e->MoveNext());
  EXPECT_EQ(e->GetCurrent()->GetData(), 2);
  EXPECT_FALSE(e->MoveNext());
  EXPECT_EQ(e->GetCurrent()->GetStr(), u"b");  // stays on the last item

  Ref<IKxStrings<int>> empty = TKxStrings<int>::New();
  EXPECT_FALSE(empty->GetEnumerator()->MoveNext());
}

TEST(KxStrings, AddingAndAssigningCollections) {
  Ref<IKxStrings<int>> source = IntStrings({{u"a", 1}, {u"b", 2}});
  Ref<IKxStrings<int>> target = IntStrings({{u"z", 26}});
  int changes = 0;
  // The event pairs an object with one of its methods, hence this small local type; it reaches the
  // tally through a pointer so that the test can reset and read it directly.
  struct Counter {
    int* n;
    void Changed(void*) { ++*n; }
  } counter{&changes};
  target->SetOnChange(TNotifyEvent::Of<&Counter::Changed>(&counter));
  target->AddGenericStrings(source);
  EXPECT_EQ(target->ToStringArray(), (Strings{u"z", u"a", u"b"}));
  EXPECT_EQ(target->ToDataValuesArray(), (std::vector<int>{26, 1, 2}));
  EXPECT_EQ(changes, 1);  // updates suspended meanwhile

  target->Assign(source);
  EXPECT_TRUE(target->Equals(source));
  // An Assign that emptied the target before copying would find its own source empty here.
  target->Assign(target);  // assigning a list to itself keeps it
  EXPECT_EQ(target->GetCount(), 2);

  // Setting a value changes no string and raises no event.
  changes = 0;
  target->SetDataValue(0, 5);
  EXPECT_EQ(changes, 0);
  target->Delete(0);  // one change, however many slots move
  EXPECT_EQ(changes, 1);

  TStringList platform;
  // The number 5 travels in the object pointer itself. It points at nothing and must not be
  // dereferenced.
  platform.AddObject(u"p", reinterpret_cast<TStringsObject>(std::intptr_t{5}));
  Ref<IKxStrings<int>> plain = TKxStrings<int>::New();
  plain->AddStrings(platform);
  EXPECT_EQ(plain->ToDataValuesArray(), (std::vector<int>{0}));  // the base turns objects into nothing
}

TEST(KxStrings, FindWithTheListsOrderOrAComparer) {
  // Compares code unit by code unit, so case counts, in contrast to the list's own order, which
  // finds b when asked for B.
  class TOrdinal : public TInterfacedObject, public IComparerString {
    KX_IMPLEMENTS(TInterfacedObject, IComparerString)
   public:
    int Compare(StringView l, StringView r) override { return l.compare(r); }
  };
  Ref<IKxStrings<int>> list = IntStrings({{u"b", 0}, {u"b", 0}, {u"b", 0}, {u"c", 0}});
  list->SetSorted(true);
  // With dupAccept the search goes on to the first of the equal strings, so index 0 is found
  // although b also stands at 1 and 2.
  list->SetDuplicates(dupAccept);
  int index = -1;
  EXPECT_TRUE(list->Find(u"B", index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(list->Find(u"b", index, Ref<IComparerString>(new TOrdinal)));
  EXPECT_EQ(index, 0);
  // Without dupAccept the search stops at the first hit. A binary search over 0 to 3 looks at (0 +
  // 3) / 2 = 1 first, and that is already a b.
  list->SetDuplicates(dupIgnore);
  EXPECT_TRUE(list->Find(u"b", index, Ref<IComparerString>(new TOrdinal)));
  EXPECT_EQ(index, 1);
  // A null comparer is an error and does not fall back to the list's own order.
  EXPECT_THROW(list->Find(u"b", index, nullptr), EArgumentNilException);
}

TEST(KxThreadStrings, DuplicatePolicyFollowsTheInnerCase) {
  Ref<IKxThreadStrings<int>> list(new TKxThreadStrings<int>(dupError));
  EXPECT_EQ(list->AddData(u"Key", 1), 0);
  // The inner list ignores case by default, so KEY collides with Key.
  EXPECT_EQ(MessageOf<EKRLGenericsCollectionsException>([&] { list->Add(u"KEY"); }),
            u"Pokus o pridanie duplicitnej položky do TKxThreadStrings<Integer> zoznamu.");
  // The failed add left the list unlocked.
  std::thread other([&] { EXPECT_EQ(list->Add(u"other"), 1); });
  other.join();

  Ref<IKxStrings<int>> inner = list->LockList();
  EXPECT_EQ(inner->ToStringArray(), (Strings{u"Key", u"other"}));
  // The case setting belongs to the inner list and is changed under the lock. From then on KEY and
  // Key are different strings, so the next Add succeeds with index 2.
  inner->SetCaseSensitive(true);
  list->UnlockList();
  EXPECT_EQ(list->Add(u"KEY"), 2);

  Ref<IKxThreadStrings<int>> ignoring(new TKxThreadStrings<int>(dupIgnore));
  ignoring->Add(u"a");
  // The thread list answers an ignored duplicate with -1, whereas the plain sorted list above
  // returns the index of the existing string.
  EXPECT_EQ(ignoring->Add(u"A"), -1);
  Ref<IKxThreadStrings<int>> accepting(new TKxThreadStrings<int>(dupAccept));
  accepting->Add(u"a");
  EXPECT_EQ(accepting->Add(u"a"), 1);
}

TEST(KxThreadStrings, RemoveClearAndSorted) {
  Ref<IKxThreadStrings<String>> list(new TKxThreadStrings<String>(dupAccept));
  list->AddData(u"b", u"B");
  list->AddData(u"a", u"A");
  EXPECT_EQ(list->Remove(u"zz"), -1);
  list->SetSorted(true);
  EXPECT_TRUE(list->GetSorted());
  // Sorting has moved b from index 0 to 1, and Remove returns the index the string had when it was
  // removed.
  EXPECT_EQ(list->Remove(u"b"), 1);
  Ref<IKxStrings<String>> inner = list->LockList();
  EXPECT_EQ(inner->ToDataValuesArray(), (Strings{u"A"}));
  list->UnlockList();
  list->Clear();
  // LockList keeps the lock after the check, so the UnlockList on the next line is needed even
  // though the returned list is not stored.
  EXPECT_EQ(list->LockList()->GetCount(), 0);
  list->UnlockList();
}

// Two flags under one mutex fix the order: the holder locks the list and reports it, this thread
// tries the release, then lets the holder unlock. Without them the release could run before the
// lock was taken and succeed.
TEST(KxThreadStrings, ReleaseWhileAnotherThreadHoldsTheLock) {
  Ref<IKxThreadStrings<String>> list(new TKxThreadStrings<String>(dupAccept));
  std::mutex m;
  std::condition_variable cv;
  bool locked = false, release = false;
  std::thread holder([&] {
    list->LockList();
    {
      std::lock_guard<std::mutex> g(m);
      locked = true;
    }
    cv.notify_all();
    std::unique_lock<std::mutex> g(m);
    // The predicate covers wake-ups without a signal and a signal sent before this wait began.
    cv.wait(g, [&] { return release; });
    list->UnlockList();
  });
  {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return locked; });
  }
  EXPECT_EQ(MessageOf<EKRLGenericsCollectionsException>([&] { ReleaseCollection(list); }),
            u"Pokus o uvoľnenie zamknutého TKxThreadStrings<string> zoznamu.");
  EXPECT_TRUE(list);  // kept as it was
  {
    std::lock_guard<std::mutex> g(m);
    release = true;
  }
  cv.notify_all();
  // The join guarantees that the holder has unlocked the list before the second release, which
  // must succeed and empty the reference.
  holder.join();
  ReleaseCollection(list);
  EXPECT_FALSE(list);
}

TEST(KxIntegerStrings, SortDataValuesBySignedValue) {
  Ref<IKxIntegerStrings> list = CFxSpecializedCollectionsFactory::NewIntegerStrings();
  list->AddData(u"b", 3);
  list->AddData(u"a", 1);
  list->AddData(u"c", 2);
  // The values 1, 2, 3 belong to a, c, b, so the result differs from alphabetical order and shows
  // that the values decide.
  list->SortDataValues();
  EXPECT_EQ(list->ToStringArray(), (Strings{u"a", u"c", u"b"}));
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<std::int32_t>{1, 2, 3}));

  Ref<IKxIntegerStrings> signs = CFxSpecializedCollectionsFactory::NewIntegerStrings();
  signs->AddData(u"max", 2147483647);
  signs->AddData(u"minus", -5);
  // Written as a difference because 2147483648 does not fit an int, so the smallest value cannot
  // be spelled as one negated int literal.
  signs->AddData(u"min", -2147483647 - 1);
  signs->AddData(u"zero", 0);
  // Subtracting to compare would overflow between max and min, and an unsigned comparison would
  // put the negative values last.
  signs->SortDataValues();
  EXPECT_EQ(signs->ToStringArray(), (Strings{u"min", u"minus", u"zero", u"max"}));
}

TEST(KxIntegerStrings, AddStringsTakesTheLow32BitsOfEachObject) {
  TStringList platform;
  platform.AddObject(u"five", reinterpret_cast<TStringsObject>(std::intptr_t{5}));
  platform.AddObject(u"seven", reinterpret_cast<TStringsObject>(std::intptr_t{7}));
  // The number needs 33 bits. Its low 32 bits are FFFFFFFE, which read as a signed integer is -2.
  platform.AddObject(u"wide", reinterpret_cast<TStringsObject>(static_cast<std::uintptr_t>(0x1FFFFFFFEull)));
  Ref<IKxIntegerStrings> list = CFxSpecializedCollectionsFactory::NewIntegerStrings();
  list->AddStrings(platform);
  EXPECT_EQ(list->ToDataValuesArray(), (std::vector<std::int32_t>{5, 7, -2}));
  // The integer list answers as a plain value-carrying list too.
  Ref<IKxStrings<std::int32_t>> asStrings;
  EXPECT_TRUE(Supports<IKxStrings<std::int32_t>>(list, asStrings));
  EXPECT_EQ(asStrings->GetDataValue(1), 7);
}

int g_probeAlive = 0;
// Counts its living instances, so a test can see at which step the last reference to one goes.
class TProbe : public TInterfacedObject {
 public:
  TProbe() { ++g_probeAlive; }
  ~TProbe() override { --g_probeAlive; }
};

TEST(KxInterfaceStrings, EachValueHoldsOneReference) {
  g_probeAlive = 0;
  {
    Ref<IKxInterfaceStrings> list = CFxSpecializedCollectionsFactory::NewInterfaceStrings();
    // The raw pointer adds no reference of its own. It stays usable because the list holds a until
    // the end of the block.
    auto* kept = new TProbe;
    list->AddData(u"a", Ref<IInterface>(kept));
    list->AddData(u"b", Ref<IInterface>(new TProbe));
    list->AddData(u"c", Ref<IInterface>(new TProbe));
    // The temporary Ref passed to AddData has already gone, so the remaining reference is the
    // list's.
    EXPECT_EQ(kept->RefCount(), 1);
    EXPECT_EQ(g_probeAlive, 3);
    list->Delete(1);  // the deleted string's value goes
    EXPECT_EQ(g_probeAlive, 2);
    // c has moved to index 1 after the deletion, so this releases c's probe and leaves the one
    // held for a.
    list->SetDataValue(1, nullptr);  // a replaced value goes
    EXPECT_EQ(g_probeAlive, 1);
    EXPECT_EQ(list->IndexOfData(Ref<IInterface>(kept)), 0);  // identity
  }
  EXPECT_EQ(g_probeAlive, 0);  // releasing the list releases the rest
}

TEST(KxStringsFactories, EachCallMakesAnIndependentList) {
  Ref<IKxStrings<String>> a = CFxCollectionsFactory<String>::NewStrings();
  Ref<IKxStrings<String>> b = CFxCollectionsFactory<String>::NewStrings();
  a->Add(u"x");
  EXPECT_EQ(b->GetCount(), 0);
  Ref<IKxThreadStrings<String>> t = CFxCollectionsFactory<String>::NewThreadStrings(dupError);
  t->Add(u"x");
  EXPECT_THROW(t->Add(u"x"), EKRLGenericsCollectionsException);
  // One GUID for every element type.
  Ref<IKxStrings<int>> ints = TKxStrings<int>::New();
  // The GUID alone therefore cannot tell element types apart, so a query for an interface has to
  // check more than the GUID, as the Supports calls below show.
  EXPECT_TRUE(IKxStrings<int>::IID == IKxStrings<String>::IID);
  EXPECT_TRUE(IKxThreadStrings<int>::IID == IKxThreadList<int>::IID);
  // The shared GUID does not make a thread string list answer as a thread list.
  EXPECT_FALSE((Supports<IKxThreadList<String>>(t)));
  EXPECT_TRUE((Supports<IKxThreadStrings<String>>(t)));
  Ref<IKxStrings<int>> queried;
  EXPECT_TRUE(Supports<IKxStrings<int>>(ints, queried));
  // The relation runs one way: an integer list answers as IKxStrings of a 32-bit integer, but a
  // plain int list does not answer as an integer list.
  Ref<IKxIntegerStrings> notInteger;
  EXPECT_FALSE(Supports<IKxIntegerStrings>(ints, notInteger));
}

}  // namespace
}  // namespace kx
