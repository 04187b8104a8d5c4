/*
 * Exercises the reference-counted lists, maps and boxed values, and the marshaller that turns them
 * into trees and back. An object saves itself as nodes and the marshaller adds the class ID, so
 * Load can create the right class from a tree alone. That works only while the classes are
 * registered, which the fixture arranges by starting the core before the persistence layer and
 * ending them in reverse. Some checks read an object's state through its saved bytes or child
 * nodes, others watch a probe's reference count.
 */
#include "persist/uContainers.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/KxCoreStartup.h"
#include "core/iKRLBuffers.h"
#include "fakes/DataTreeBytes.h"
#include "fakes/ExceptionText.h"
#include "persist/KxPersistStartup.h"

namespace kx {
namespace {

class Containers : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    InitializeKxPersist();
  }
  void TearDown() override {
    FinalizeKxPersist();
    FinalizeKxCore();
  }

  // Goes through the marshaller and not the object's own Save, so the bytes carry the class ID and
  // LoadedFrom can rebuild the object without being told its class.
  static TBytes SavedBytes(const Ref<IKxSerializable>& AObject) {
    Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
    GlobalMarshal().Save(tree, AObject);
    return BytesOfTree(tree);
  }
  static Ref<IKxSerializable> LoadedFrom(const TBytes& ABytes) { return GlobalMarshal().Load(TreeOfBytes(ABytes)); }
  static std::vector<String> ChildNames(const Ref<IKxDataTreeNode>& ANode) {
    std::vector<String> names;
    for (Ref<IKxDataTreeNode> child = ANode->GetFirstChild(); child; child = child->GetNext()) {
      names.push_back(child->GetName() + u"=" + child->GetAsString());
    }
    return names;
  }
};

// Makes a pointer out of a number. The containers here store and compare the pointer value itself,
// so it need not point at anything.
void* P(std::uintptr_t AValue) { return reinterpret_cast<void*>(AValue); }

// ---------------------------------------------------------------------------------------------
// Registration and round trips

struct RoundTripCase {
  const char16_t* classId;
  // Called inside a test and not while the table is built: static initialization runs before the
  // classes are registered.
  std::function<Ref<IKxSerializable>()> make;
};

Ref<IKxSerializable> FilledSerializableMap() {
  // map and typed are two interfaces of one object, so what is added through typed shows up in the
  // returned map.
  Ref<IKxSerializable> map = GlobalMarshal().CreateObject(u"SerializableMap");
  auto typed = As<IKxSerializableMap>(map);
  typed->Add(u"count", TKxInteger::New(-3));
  typed->Add(u"names", TKxStringList::New({u"a", u"b"}));
  typed->Add(u"flag", TKxBoolean::New(true));
  return map;
}

// Order matters: the round-trip test reads entries 0, 3, 8 and 9 by position, so a new case
// belongs at the end. The interface containers are empty because they cannot save an entry.
const RoundTripCase kRoundTrips[] = {
    {u"StringList",
     [] {
       return TKxStringList::New({u"Čaj", u"", u"x y"});
     }},
    {u"GUIDList",
     [] {
       Ref<IKxGUIDList> list = TKxGUIDList::New();
       list->Add(TGUID::FromLiteral("{7660D463-02B1-45BE-8770-E1C5E3EC1232}"));
       list->Add(TGUID());
       return list;
     }},
    {u"PointerList",
     [] {
       Ref<IKxPointerList> list = TKxPointerList::New();
       list->Add(P(7));
       // Saved as 32 bits, this value loads as -1, widened to all one bits on a 64-bit platform.
       // Saving it again gives the same 32 bits, so the byte comparison holds although the pointer
       // has changed.
       list->Add(P(0xFFFFFFFF));
       return list;
     }},
    {u"IntegerList",
     [] {
       return TKxIntegerList::New({-1, 0, 2147483647});
     }},
    {u"InterfaceList", [] { return TKxInterfaceList::New(); }},
    {u"PointerMap",
     [] {
       Ref<IKxPointerMap> map = TKxPointerMap::New();
       map->Add(u"b", P(5));
       map->Add(u"a", P(0));
       return As<IKxSerializable>(map);
     }},
    {u"ClassMap",
     [] {
       Ref<IKxClassMap> map = TKxClassMap::New();
       map->Add(u"none", nullptr);
       return As<IKxSerializable>(map);
     }},
    {u"InterfaceMap", [] { return As<IKxSerializable>(TKxInterfaceMap::New()); }},
    {u"SerializableMap", FilledSerializableMap},
    {u"Integer", [] { return TKxInteger::New(-42); }},
    {u"Int64", [] { return TKxInt64::New(-9007199254740993); }},
    {u"Boolean", [] { return TKxBoolean::New(true); }},
    {u"String", [] { return TKxString::New(u"Ďateľ"); }},
};

TEST_F(Containers, EveryClassIsRegisteredUnderItsClassId) {
  for (const auto& c : kRoundTrips) {
    const String lower = LowerCase(c.classId);
    Ref<IKxSerializable> object = GlobalMarshal().CreateObject(lower);
    ASSERT_TRUE(object) << StringToUtf8(c.classId);
    EXPECT_EQ(object->GetClassID(), c.classId);
    EXPECT_EQ(object->GetDisplayName(), c.classId);
    EXPECT_EQ(GlobalMarshal().GetClassDisplayName(lower), c.classId);
    EXPECT_EQ(c.make()->GetClassID(), c.classId);
  }
  // Ends the registration by hand to show that the marshaller forgets the classes, then restores
  // it so that teardown finds what SetUp left.
  FinalizeKxContainers();
  EXPECT_THROW(GlobalMarshal().CreateObject(u"StringList"), EKxMarshal);
  InitializeKxContainers();
}

TEST_F(Containers, EveryContainerRoundTripsThroughTreeStreamAndSQLiteTable) {
  // Each container's tree travels as a blob of an SQLite table, which itself travels as a tree.
  TSQLite3Database first(nullptr), second(nullptr);
  // Each connection to :memory: has a database of its own, so whatever the second one holds has
  // come through the tree.
  first.SetFileName(u":memory:");
  first.Open();
  second.SetFileName(u":memory:");
  second.Open();
  first.ExecSQL(u"CREATE TABLE boxes (id TEXT, tree BLOB)");
  auto insert = first.CreateStatement(u"INSERT INTO boxes VALUES (:id, :tree)");
  std::vector<TBytes> saved;
  for (const auto& c : kRoundTrips) {
    saved.push_back(SavedBytes(c.make()));
    insert->BindText(u"id", c.classId);
    insert->BindBlobAsBytes(u"tree", saved.back());
    insert->Step();
    // Without the reset the statement could not take new bindings for the next row.
    insert->Reset();
  }
  insert.reset();
  Ref<IKxDataTreeNode> tables = NewBinaryDataTree();
  GlobalMarshal().SaveSQLite3Table(tables, u"Boxes", &first, u"boxes");
  // No CREATE TABLE runs on the second database; loading has to bring the table itself along with
  // its rows.
  GlobalMarshal().LoadSQLite3Table(tables, u"Boxes", &second, u"boxes");

  auto select = second.CreateStatement(u"SELECT id, tree FROM boxes ORDER BY ROWID");
  for (std::size_t i = 0; i < std::size(kRoundTrips); ++i) {
    const RoundTripCase& c = kRoundTrips[i];
    ASSERT_TRUE(select->Step());
    EXPECT_EQ(select->ColumnAsText(0), c.classId);
    Ref<IKxSerializable> loaded = LoadedFrom(select->ColumnAsBlobBytes(1));
    ASSERT_TRUE(loaded) << StringToUtf8(c.classId);
    EXPECT_EQ(loaded->GetClassID(), c.classId);
    // Saved again, the loaded object gives the same bytes, and they hold more than a cleared one.
    EXPECT_EQ(SavedBytes(loaded), saved[i]) << StringToUtf8(c.classId);
  }
  select.reset();
  // Positions in kRoundTrips: 9 is Integer, 3 IntegerList, 0 StringList, 8 SerializableMap. Equal
  // bytes alone would also hold for a class that saves nothing, so these checks look at actual
  // contents.
  EXPECT_EQ(As<IKxInteger>(LoadedFrom(saved[9]))->GetValue(), -42);
  EXPECT_EQ(As<IKxIntegerList>(LoadedFrom(saved[3]))->Join(u",", u"", u""), u"-1,0,2147483647");
  EXPECT_NE(saved[0], SavedBytes(TKxStringList::New()));
  auto map = As<IKxSerializableMap>(LoadedFrom(saved[8]));
  EXPECT_EQ(As<IKxStringList>(map->GetValue(u"NAMES"))->GetTextStr(), u"a\r\nb");
  EXPECT_TRUE(As<IKxBoolean>(map->GetValue(u"flag"))->GetValue());
}

// ---------------------------------------------------------------------------------------------
// String and GUID lists

TEST_F(Containers, SplitJoinAndTextTrimAndSkipAsTheyShould) {
  Ref<IKxStringList> list = TKxStringList::New();
  // One list serves all cases, since Split replaces earlier items. Parts are trimmed; a blank part
  // in front or in the middle counts as an item, but a trailing separator adds none, so the first
  // text gives three items.
  const struct {
    const char16_t* separator;
    const char16_t* text;
    std::vector<String> items;
  } cases[] = {
      {u",", u" a, ,b,", {u"a", u"", u"b"}},
      {u",", u"  ", {}},
      {u",", u",x", {u"", u"x"}},
      {u"--", u"a--b", {u"a", u"b"}},
      {u"", u" whole text ", {u"whole text"}},
  };
  for (const auto& c : cases) {
    list->Split(c.separator, c.text);
    std::vector<String> items;
    for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->GetItem(i));
    EXPECT_EQ(items, c.items) << StringToUtf8(c.text);
  }
  list->Split(u",", u" a, ,b,");
  // Join leaves out the blank middle item that Split kept, and wraps each of the others in prefix
  // and suffix.
  EXPECT_EQ(list->Join(u",", u"[", u"]"), u"[a],[b]");

  Ref<IKxStringList> text = TKxStringList::New({u" x ", u""});
  EXPECT_EQ(text->GetTextStr(), u"x");
  text->SetTextStr(u"one\r\n two \r\n");
  EXPECT_EQ(text->GetCount(), 2);
  EXPECT_EQ(text->GetItem(1), u"two");
}

TEST_F(Containers, StringListsFollowTheirDuplicateRuleAndKeepItWhenCleared) {
  Ref<IKxStringList> list = TKxStringList::New({u"b", u"a"});
  list->SetDuplicates(dupIgnore);
  EXPECT_EQ(list->Add(u"A"), 2);  // unsorted: the count, nothing stored
  EXPECT_EQ(list->GetCount(), 2);
  list->SetSorted(true);
  EXPECT_EQ(list->GetItem(0), u"a");
  // Sorted, the list returns the index of the equal item, found without regard to case: B meets b
  // at 1. The unsorted answer above was the count, which is not the index of an item.
  EXPECT_EQ(list->Add(u"B"), 1);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list->Insert(u"c", 0); }), u"Operation not allowed on sorted list");
  list->SetDuplicates(dupError);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list->Add(u"a"); }), u"String list does not allow duplicates");
  // Clearing drops the items but keeps the duplicate rule and the sorting; an integer list loses
  // its rule instead.
  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetDuplicates(), dupError);
  EXPECT_TRUE(list->GetSorted());

  Ref<IKxStringList> cased = TKxStringList::New({u"Abc"});
  EXPECT_EQ(cased->IndexOf(u"abc"), 0);
  cased->SetCaseSensitive(true);
  EXPECT_EQ(cased->IndexOf(u"abc"), -1);
  EXPECT_EQ(cased->Remove(0), u"Abc");
  cased->RemoveValue(u"missing");
  EXPECT_EQ(cased->GetCount(), 0);
}

TEST_F(Containers, StringListSetOperations) {
  Ref<IKxStringList> mine = TKxStringList::New({u"a", u"b", u"c"});
  Ref<IKxStringList> other = TKxStringList::New({u"B", u"d"});
  // Comparison ignores case, so B takes b out. Complement, Intersection and Union return new lists
  // and leave mine as it was, unlike MergeWith and CopyFrom.
  EXPECT_EQ(mine->Complement(other)->Join(u",", u"", u""), u"a,c");
  EXPECT_EQ(mine->Complement(nullptr)->Join(u",", u"", u""), u"a,b,c");
  EXPECT_EQ(mine->Intersection(other)->Join(u",", u"", u""), u"b");
  EXPECT_EQ(mine->Intersection(nullptr)->GetCount(), 0);
  EXPECT_EQ(mine->Union(other)->Join(u",", u"", u""), u"a,b,c,d");
  mine->MergeWith(other);
  EXPECT_EQ(mine->Join(u",", u"", u""), u"a,b,c,d");
  // CopyFrom appends everything, equal items included, so B and d come in again. MergeWith adds
  // only what is missing.
  mine->CopyFrom(other);
  EXPECT_EQ(mine->Join(u",", u"", u""), u"a,b,c,d,B,d");
  mine->MergeWith(nullptr);
  mine->CopyFrom(nullptr);
  EXPECT_EQ(mine->GetCount(), 6);
  // SameAs does not go by the items here: two lists with the same text count as different, where
  // integer lists count as the same.
  EXPECT_FALSE(TKxStringList::New({u"a"})->SameAs(TKxStringList::New({u"a"})));
}

TEST_F(Containers, StringListsLoadEveryChildWhateverItsName) {
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  TKxStringList::New({u"x", u"y"})->Save(tree);
  EXPECT_EQ(ChildNames(tree), (std::vector<String>{u"Item=x", u"Item=y"}));
  tree->AddChild(u"Other")->SetAsInteger(3);
  // The old item must vanish, since Load replaces the contents. The number in Other is read as the
  // text 3.
  Ref<IKxStringList> list = TKxStringList::New({u"old"});
  list->Load(tree);
  EXPECT_EQ(list->Join(u",", u"", u""), u"x,y,3");
}

TEST_F(Containers, GuidListsKeepPackedTexts) {
  const TGUID guid = TGUID::FromLiteral("{94221745-4338-433E-ABBF-86A077840DAD}");
  Ref<IKxGUIDList> list = TKxGUIDList::New();
  EXPECT_EQ(list->Add(guid), 0);
  list->Insert(TGUID(), 0);
  EXPECT_EQ(list->IndexOf(guid), 1);
  EXPECT_EQ(list->GetItem(1), guid);
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  list->Save(tree);
  EXPECT_EQ(tree->GetLastChild()->GetAsString(), KRLGuid::Pack(guid));
  // Both entries now hold the same GUID, and RemoveValue takes out just one.
  list->SetItem(0, guid);
  list->RemoveValue(guid);
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->Remove(0), guid);
}

// ---------------------------------------------------------------------------------------------
// Pointer-family lists

TEST_F(Containers, SortedListsApplyTheirDuplicateRule) {
  Ref<IKxIntegerList> list = TKxIntegerList::New({7});
  list->SetSorted(true);
  list->SetDuplicates(dupError);
  EXPECT_EQ(MessageOf<EKxList>([&] { list->Add(7); }), u"Zoznam už obsahuje hodnotu 00000007");
  EXPECT_EQ(list->GetCount(), 1);
  list->SetDuplicates(dupIgnore);
  EXPECT_EQ(list->Add(7), 0);
  EXPECT_EQ(list->GetCount(), 1);
  // Here Clear resets the duplicate rule to dupAccept, so a caller has to set it again.
  list->Clear();
  EXPECT_EQ(list->GetDuplicates(), dupAccept);

  // Equal by the comparison (the low 32 bits) but distinct: the new one goes before.
  Ref<IKxPointerList> pointers = TKxPointerList::New();
  pointers->SetSorted(true);
  // Equal items go in front of those already there, so the list becomes 0x300000007, 0x200000007,
  // 7, 9. Adding 0x100000007 puts it at 0, and a search for 7 answers 0 although the pointer 7
  // itself stands at 3.
  for (std::uintptr_t v : {0x7ull, 0x200000007ull, 0x300000007ull, 0x9ull}) pointers->Add(P(v));
  EXPECT_EQ(pointers->Add(P(0x100000007)), 0);
  EXPECT_EQ(pointers->GetItem(0), P(0x100000007));
  EXPECT_EQ(pointers->GetItem(1), P(0x300000007));
  EXPECT_EQ(pointers->IndexOf(P(0x7)), 0);  // the leftmost of the equal items
}

TEST_F(Containers, SortedListsRefuseInsertAndSetAndSortWhenSwitchedOn) {
  // The two large values lie 4000000000 apart, more than a signed 32-bit number can hold, so a
  // comparison by subtraction would order them wrongly.
  Ref<IKxIntegerList> list = TKxIntegerList::New({5, -2000000000, 2000000000, 1});
  list->SetSorted(true);
  EXPECT_EQ(list->Join(u" ", u"", u""), u"-2000000000 1 5 2000000000");
  EXPECT_EQ(MessageOf<EKxList>([&] { list->Insert(3, 0); }), u"Nie je možné vkladať do zoradeného zoznamu.");
  EXPECT_EQ(MessageOf<EKxList>([&] { list->SetItem(0, 3); }), u"Nie je možné vkladať do zoradeného zoznamu.");
  EXPECT_EQ(list->IndexOf(2000000000), 3);
  EXPECT_EQ(list->IndexOf(4), -1);
  list->Exchange(0, 3);  // allowed, order unchecked
  EXPECT_EQ(list->GetItem(0), 2000000000);
  list->SetSorted(false);
  // Switching sorting off leaves the exchanged order 2000000000, 1, 5, -2000000000. The insert
  // puts 3 in front, and SetItem then replaces 2000000000 with 4.
  list->Insert(3, 0);
  list->SetItem(1, 4);
  EXPECT_EQ(list->Join(u",", u"<", u">"), u"<3>,<4>,<1>,<5>,<-2000000000>");
  EXPECT_EQ(list->Remove(0), 3);
  list->RemoveValue(5);
  EXPECT_EQ(MessageOf<EListError>([&] { list->GetItem(3); }), u"List index out of bounds (3)");
}

TEST_F(Containers, FindFirstAndFindLastInSortedAndUnsortedLists) {
  Ref<IKxPointerList> list = TKxPointerList::New();
  for (std::uintptr_t v : {1, 3, 3, 3, 5}) list->Add(P(v));
  // For a missing value a sorted list still sets the index: FindFirst to the place where the value
  // would go, FindLast to the one before it. With items 1,3,3,3,5 a search for 4 gives 4 and 3, a
  // search for 0 gives 0 and -1. An unsorted list leaves the index as it was, hence the 99.
  const struct {
    bool sorted;
    std::uintptr_t value;
    bool first;
    int firstIndex;
    bool last;
    int lastIndex;
  } cases[] = {
      {true, 3, true, 1, true, 3},  {true, 4, false, 4, false, 3},    {true, 0, false, 0, false, -1},
      {false, 3, true, 1, true, 3}, {false, 4, false, 99, false, 99},
  };
  for (const auto& c : cases) {
    list->SetSorted(c.sorted);
    int first = 99, last = 99;
    EXPECT_EQ(list->FindFirst(P(c.value), first, nullptr), c.first);
    EXPECT_EQ(first, c.firstIndex) << c.value;
    EXPECT_EQ(list->FindLast(P(c.value), last, nullptr), c.last);
    EXPECT_EQ(last, c.lastIndex) << c.value;
    EXPECT_EQ(list->Exist(P(c.value), nullptr), c.first);
  }
  // A compare procedure of the caller's: everything is equal.
  struct AllEqual {
    std::int32_t Compare(void*, void*) { return 0; }
  } allEqual;
  int index = 99;
  // The last case left the list unsorted. The caller's comparison finds every item equal, so the
  // last of the five, at 4, matches 42.
  EXPECT_TRUE(list->FindLast(P(42), index, TKxCompareValuesProcObject::Of<&AllEqual::Compare>(&allEqual)));
  EXPECT_EQ(index, 4);
}

TEST_F(Containers, IntegerListsSaveLowBitsAndCompareItemByItem) {
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  TKxIntegerList::New({-1})->Save(tree);
  EXPECT_EQ(tree->GetFirstChild()->GetName(), u"Item");
  EXPECT_EQ(tree->GetFirstChild()->GetAsInteger(), -1);

  Ref<IKxPointerList> pointers = TKxPointerList::New();
  // Has 33 bits set. Only the low 32 are saved and they load as -1, so the clone differs from the
  // original; a clone of the clone loses nothing more.
  pointers->Add(P(0x1FFFFFFFF));
  Ref<IKxSerializable> loaded = GlobalMarshal().CloneObject(pointers);
  EXPECT_EQ(As<IKxPointerList>(loaded)->GetItem(0), P(~std::uintptr_t{0}));
  EXPECT_FALSE(pointers->SameAs(loaded));
  EXPECT_TRUE(As<IKxPointerList>(loaded)->SameAs(GlobalMarshal().CloneObject(loaded)));

  EXPECT_TRUE(TKxIntegerList::New({1, 2})->SameAs(TKxIntegerList::New({1, 2})));
  EXPECT_FALSE(TKxIntegerList::New({1, 2})->SameAs(TKxIntegerList::New({2, 1})));
  EXPECT_FALSE(TKxIntegerList::New({1, 2})->SameAs(TKxIntegerList::New({1})));

  Ref<IKxIntegerList> mine = TKxIntegerList::New({1, 2, 3});
  Ref<IKxIntegerList> other = TKxIntegerList::New({2, 4});
  EXPECT_EQ(mine->Complement(other)->Join(u",", u"", u""), u"1,3");
  EXPECT_EQ(mine->Intersection(other)->Join(u",", u"", u""), u"2");
  EXPECT_EQ(mine->Union(other)->Join(u",", u"", u""), u"1,2,3,4");
  EXPECT_EQ(mine->Complement(nullptr)->GetCount(), 3);
}

class TProbe : public TInterfacedObject {};

TEST_F(Containers, InterfaceListsHoldOneReferencePerEntry) {
  // The variables alone account for two references on each probe; a count above 2 comes from the
  // list or from a returned reference.
  Ref<TProbe> a = MakeRef<TProbe>(), b = MakeRef<TProbe>();
  Ref<IInterface> ia(a.get()), ib(b.get());
  {
    Ref<IKxInterfaceList> list = TKxInterfaceList::New();
    list->Add(ia);
    list->Insert(ib, 0);
    list->Add(ia);
    EXPECT_EQ(a->RefCount(), 4);  // a, ia and two entries
    EXPECT_EQ(list->IndexOf(ia), 1);
    EXPECT_EQ(list->GetItem(0), ib);
    EXPECT_EQ(b->RefCount(), 3);
    Ref<IInterface> removed = list->Remove(2);  // handed over
    // Remove gives the entry's own reference to the caller, so the count drops only when removed
    // lets go.
    EXPECT_EQ(a->RefCount(), 4);
    removed = nullptr;
    list->SetItem(0, ia);  // b's entry released, a's taken
    EXPECT_EQ(b->RefCount(), 2);
    EXPECT_EQ(a->RefCount(), 4);
    list->RemoveValue(ia);
    EXPECT_EQ(a->RefCount(), 3);

    list->SetSorted(true);
    list->Add(ib);
    list->SetDuplicates(dupError);
    EXPECT_THROW(list->Add(ib), EKxList);  // refused: no reference taken
    EXPECT_EQ(b->RefCount(), 3);
    list->SetDuplicates(dupIgnore);
    list->Add(ib);
    EXPECT_EQ(b->RefCount(), 3);
    EXPECT_TRUE(list->Exist(ib, nullptr));
    list->Clear();  // a sorted list releases every entry as well
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_EQ(b->RefCount(), 2);
    // Left in the list so that the count after the block shows what destruction releases.
    list->Add(ia);
  }
  EXPECT_EQ(a->RefCount(), 2);  // released with the list
}

TEST_F(Containers, InterfaceContainersRefuseToBeSavedOrLoaded) {
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  // With no entries there is nothing to refuse, and no node is written.
  TKxInterfaceList::New()->Save(tree);
  As<IKxSerializable>(TKxInterfaceMap::New())->Save(tree);
  EXPECT_FALSE(tree->GetFirstChild());

  Ref<IKxInterfaceList> list = TKxInterfaceList::New();
  list->Add(Ref<IInterface>(MakeRef<TProbe>().get()));
  EXPECT_EQ(MessageOf<EKxList>([&] { list->Save(tree); }), u"Interface objekt nepodporuje serializáciu");
  // The refusal comes after the child node has been added, so a failed save leaves a partial tree
  // behind. The map below does the same with Key and Value.
  EXPECT_EQ(ChildNames(tree), (std::vector<String>{u"Item=0"}));
  EXPECT_EQ(MessageOf<EKxList>([&] { list->Load(tree); }), u"Interface objekt nepodporuje deserializáciu");

  Ref<IKxDataTreeNode> mapTree = NewBinaryDataTree();
  Ref<IKxInterfaceMap> map = TKxInterfaceMap::New();
  map->Add(u"k", Ref<IInterface>(MakeRef<TProbe>().get()));
  EXPECT_EQ(MessageOf<EKxList>([&] { As<IKxSerializable>(map)->Save(mapTree); }),
            u"Interface objekt nepodporuje serializáciu");
  EXPECT_EQ(ChildNames(mapTree), (std::vector<String>{u"Key=k", u"Value=0"}));
  EXPECT_EQ(MessageOf<EKxList>([&] { As<IKxSerializable>(map)->Load(mapTree); }),
            u"Interface objekt nepodporuje deserializáciu");
}

// ---------------------------------------------------------------------------------------------
// Maps

TEST_F(Containers, MapKeysAreUniqueWithoutCase) {
  Ref<IKxPointerMap> map = TKxPointerMap::New();
  EXPECT_EQ(map->Add(u"A", P(1)), 0);
  EXPECT_EQ(map->Add(u"a", P(2)), 1);  // the count; nothing stored
  EXPECT_EQ(map->GetCount(), 1);
  EXPECT_EQ(map->GetValue(u"a"), P(1));
  map->Add(u"c", P(3));
  map->SetValue(u"b", P(4));  // absent: appended
  EXPECT_EQ(map->GetAllKeys()->Join(u",", u"", u""), u"A,c,b");
  // Sorting reorders the entries already there; from here on SetValue places a new key in order.
  map->SetSorted(true);
  EXPECT_EQ(map->GetAllKeys()->Join(u",", u"", u""), u"A,b,c");
  EXPECT_EQ(map->Add(u"C", P(9)), 2);  // sorted: the existing entry's index
  EXPECT_EQ(map->GetItem(2), P(3));
  map->SetValue(u"ab", P(5));  // absent: in key order
  EXPECT_EQ(map->IndexOfKey(u"AB"), 1);
  // The key exists in another letter case, so its value is replaced and no second entry appears.
  map->SetValue(u"AB", P(6));
  EXPECT_EQ(map->GetValue(u"ab"), P(6));
  map->SetItem(0, P(7));
  EXPECT_EQ(map->GetKey(0), u"A");
  EXPECT_EQ(map->GetValue(u"a"), P(7));

  // A missing key and a stored null both read as null; IndexOfKey tells them apart, with -1 for
  // the missing one.
  EXPECT_EQ(map->GetValue(u"missing"), nullptr);
  EXPECT_EQ(map->Remove(u"missing"), nullptr);
  EXPECT_EQ(map->GetCount(), 4);
  EXPECT_EQ(map->Remove(u"B"), P(4));
  EXPECT_EQ(map->RemoveItem(0), P(7));
  EXPECT_EQ(map->IndexOfKey(u"a"), -1);
  EXPECT_EQ(MessageOf<EStringListError>([&] { map->GetItem(5); }), u"List index out of bounds (5)");
  map->Clear();
  EXPECT_EQ(map->GetAllKeys()->GetCount(), 0);
  EXPECT_FALSE(As<IKxSerializable>(map)->SameAs(As<IKxSerializable>(TKxPointerMap::New())));
}

TEST_F(Containers, MapsSaveKeyValuePairsAndReadThemBack) {
  Ref<IKxPointerMap> map = TKxPointerMap::New();
  map->Add(u"b", P(5));
  // Saved as a signed 32-bit number, so 0xFFFFFFFE is written as -2.
  map->Add(u"neg", P(0xFFFFFFFE));
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  As<IKxSerializable>(map)->Save(tree);
  EXPECT_EQ(ChildNames(tree), (std::vector<String>{u"Key=b", u"Value=5", u"Key=neg", u"Value=-2"}));

  // A key without its value reads 0; an entry node holding both is read as one entry.
  tree->AddChild(u"Key")->SetAsString(u"lonely");
  Ref<IKxDataTreeNode> entry = tree->AddChild(u"Entry");
  entry->WriteString(u"Key", u"nested", u"");
  entry->WriteInteger(u"Value", 9, 0);
  Ref<IKxPointerMap> loaded = TKxPointerMap::New();
  As<IKxSerializable>(loaded)->Load(tree);
  EXPECT_EQ(loaded->GetAllKeys()->Join(u",", u"", u""), u"b,neg,lonely,nested");
  EXPECT_EQ(loaded->GetValue(u"neg"), P(~std::uintptr_t{1}));  // sign-extended
  EXPECT_EQ(loaded->GetValue(u"lonely"), nullptr);
  EXPECT_EQ(loaded->GetValue(u"nested"), P(9));

  Ref<IKxClassMap> classes = TKxClassMap::New();
  // A made-up class reference: the value is stored, saved and compared, but not used as a class.
  classes->Add(u"x", reinterpret_cast<TClass>(std::uintptr_t{12}));
  EXPECT_EQ(As<IKxClassMap>(GlobalMarshal().CloneObject(As<IKxSerializable>(classes)))->GetValue(u"X"),
            reinterpret_cast<TClass>(std::uintptr_t{12}));
}

TEST_F(Containers, SerializableMapsSaveTheirValuesThroughTheMarshaller) {
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  Ref<IKxSerializable> map = FilledSerializableMap();
  map->Save(tree);
  // Keys and values alternate as siblings, so the second child is the value of count. Below it
  // stands the Object node, which carries the class ID and the number itself.
  Ref<IKxDataTreeNode> value = tree->GetFirstChild()->GetNext();
  EXPECT_EQ(value->GetName(), u"Value");
  EXPECT_EQ(value->GetChild(u"Object")->ReadStringAttribute(u"ClassID", u""), u"Integer");
  EXPECT_EQ(value->GetChild(u"Object")->GetAsInteger(), -3);

  // A key without a value node has nothing to load the object from.
  tree->AddChild(u"Key")->SetAsString(u"lonely");
  // The map has no fallback for a missing object, so the assertion from the marshaller reaches the
  // caller. The text is compared whole, its line number included.
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { map->Load(tree); }),
            u"Assertion failure (base/lib/Core/uMarshal, line 171)");
}

TEST_F(Containers, InterfaceMapsHoldOneReferencePerValue) {
  Ref<TProbe> a = MakeRef<TProbe>(), b = MakeRef<TProbe>();
  Ref<IInterface> ia(a.get()), ib(b.get());
  // Same bookkeeping as in the list: two references from the variables and one more per entry.
  Ref<IKxInterfaceMap> map = TKxInterfaceMap::New();
  map->Add(u"a", ia);
  map->Add(u"A", ib);  // refused: no reference taken
  map->Add(u"b", ib);
  EXPECT_EQ(a->RefCount(), 3);
  EXPECT_EQ(b->RefCount(), 3);
  map->SetValue(u"a", ib);
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_EQ(b->RefCount(), 4);
  EXPECT_EQ(map->GetItem(0), ib);
  Ref<IInterface> removed = map->Remove(u"b");
  EXPECT_EQ(b->RefCount(), 4);
  removed = nullptr;
  // Letting go of removed brought b to 3; replacing the entry takes it to 2 and a back to 3.
  map->SetItem(0, ia);
  EXPECT_EQ(b->RefCount(), 2);
  map->Add(u"c", ib);
  map->Clear();
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_EQ(b->RefCount(), 2);
}

// ---------------------------------------------------------------------------------------------
// Boxed values

TEST_F(Containers, BoxedValues) {
  // NewOrNil creates nothing when the value equals the given default, so null stands for the
  // default. Text is compared with case: a against A does create an object.
  EXPECT_FALSE(TKxInteger::NewOrNil(0, 0));
  EXPECT_EQ(TKxInteger::NewOrNil(1, 0)->GetValue(), 1);
  EXPECT_FALSE(TKxBoolean::NewOrNil(true, true));
  EXPECT_TRUE(TKxBoolean::NewOrNil(true, false)->GetValue());
  EXPECT_FALSE(TKxString::NewOrNil(u"a", u"a"));
  EXPECT_EQ(TKxString::NewOrNil(u"a", u"A")->GetValue(), u"a");

  EXPECT_TRUE(As<IKxBoolean>(GlobalMarshal().CloneObject(TKxBoolean::New(true)))->GetValue());
  Ref<IKxString> text = TKxString::New(u"x");
  text->Clear();
  EXPECT_EQ(text->GetValue(), u"");
  // Boxed values with equal contents still differ for SameAs, so compare them through GetValue.
  EXPECT_FALSE(TKxInteger::New(5)->SameAs(TKxInteger::New(5)));

  // Another stored type is converted by the tree.
  Ref<IKxDataTreeNode> node = NewBinaryDataTree();
  node->SetAsString(u"42");
  Ref<IKxInteger> integer = TKxInteger::New(0);
  integer->Load(node);
  EXPECT_EQ(integer->GetValue(), 42);
  Ref<IKxInt64> big = TKxInt64::New(1);
  big->Load(node);
  EXPECT_EQ(big->GetValue(), 42);
  TKxInt64::New(-7)->Save(node);
  EXPECT_EQ(node->GetAsInt64(), -7);
}

}  // namespace
}  // namespace kx
