/*
 * Checks that a list of key descriptions holds records of its own. Records enter through Add or
 * through Assign from another list or a keys structure, and leave as copies, so changing or
 * freeing the source must not show in the list. Lookups by name and by expression ignore case and
 * answer -1 when nothing matches.
 */
#include "backend/uKeyDescriptions.h"

#include <gtest/gtest.h>

#include <memory>

#include "BackendFixture.h"
#include "FakeStructures.h"
#include "platform/rtl/Exceptions.h"

namespace kx {
namespace {

class KeyDescriptionsTest : public BackendFixture {};

TKxBusinessKeyDescRecord Key(StringView AName, StringView AExpression) {
  TKxBusinessKeyDescRecord key;
  key.SetName(AName);
  key.SetExpression(AExpression);
  key.DataType = ktString;
  return key;
}

// Reduces a list to its names in order, so content and sequence are compared in one expectation.
std::vector<String> Names(const TKxKeyDescriptions& AList) {
  std::vector<String> names;
  for (std::int32_t i = 0; i < AList.Count(); ++i) names.push_back(AList.GetItem(i).fName);
  return names;
}

TEST_F(KeyDescriptionsTest, AddStoresCopiesAndGetItemHandsOutCopies) {
  TKxKeyDescriptions list;
  EXPECT_EQ(list.Count(), 0);
  TKxBusinessKeyDescRecord key = Key(u"NAME", u"NAME");
  EXPECT_EQ(list.Add(key), 0);
  EXPECT_EQ(list.Add(Key(u"CODE", u"CODE")), 1);
  // Changes the caller's record after Add, and below the one handed out by Items. Neither may
  // reach the stored record.
  key.SetName(u"CHANGED");
  EXPECT_EQ(list.GetItem(0).fName, u"NAME");
  TKxBusinessKeyDescRecord item = list.Items(1);
  item.SetName(u"CHANGED");
  EXPECT_EQ(list.GetItem(1).fName, u"CODE");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_THROW(list.GetItem(2), EListError);
  EXPECT_THROW(list.GetItem(-1), EListError);
}

TEST_F(KeyDescriptionsTest, FindsNamesAndExpressionsWithoutRegardToCase) {
  TKxKeyDescriptions list;
  list.Add(Key(u"Názov", u"A.NAME"));
  list.Add(Key(u"CODE", u"Code"));
  list.Add(Key(u"code", u"CODE2"));
  struct Case {
    StringView text;
    std::int32_t byName, byExpression;
  };
  // Names and expressions are searched separately. "code" matches the names at 1 and 2 and yields
  // the lower index, while "a.name" is known only as an expression. An empty text finds nothing.
  const Case cases[] = {
      {u"názov", 0, -1}, {u"NÁZOV", 0, -1}, {u"code", 1, 1}, {u"a.name", -1, 0}, {u"code2", -1, 2},
      {u"MISSING", -1, -1}, {u"", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.IndexOfName(c.text), c.byName) << Shown(c.text);
    EXPECT_EQ(list.IndexOfExpression(c.text), c.byExpression) << Shown(c.text);
  }
}

TEST_F(KeyDescriptionsTest, AssignFromAListCopiesTheRecords) {
  auto source = std::make_unique<TKxKeyDescriptions>();
  source->Add(Key(u"A", u"A"));
  source->Add(Key(u"B", u"B"));
  TKxKeyDescriptions copy;
  copy.Add(Key(u"OLD", u"OLD"));
  // Assign replaces the old content, so OLD must be gone.
  copy.Assign(source.get());
  EXPECT_EQ(Names(copy), (std::vector<String>{u"A", u"B"}));
  // The copy holds records of its own: the source changes or goes, the copy stays.
  source->Add(Key(u"C", u"C"));
  source.reset();
  EXPECT_EQ(Names(copy), (std::vector<String>{u"A", u"B"}));
  // Assigning a list to itself must not empty it before the records are copied.
  copy.Assign(&copy);
  EXPECT_EQ(Names(copy), (std::vector<String>{u"A", u"B"}));
  // A null source empties the list. The cast picks one of the two Assign overloads, which a bare
  // nullptr could not.
  copy.Assign(static_cast<const TKxKeyDescriptions*>(nullptr));
  EXPECT_EQ(copy.Count(), 0);
}

TEST_F(KeyDescriptionsTest, AssignFromAKeysStructureCopiesItsRecords) {
  Ref<TFakeKeysStructure> structure = MakeRef<TFakeKeysStructure>();
  structure->keys = {Key(u"ID", u"ID"), Key(u"NAME", u"NAME")};
  TKxKeyDescriptions list;
  list.Add(Key(u"OLD", u"OLD"));
  list.Assign(static_cast<IKxKeysStructure*>(structure.get()));
  EXPECT_EQ(Names(list), (std::vector<String>{u"ID", u"NAME"}));
  // Changes the structure's own record and then releases the test's reference. The list must
  // follow neither.
  structure->GetDesc(0)->SetName(u"CHANGED");
  structure = nullptr;
  EXPECT_EQ(Names(list), (std::vector<String>{u"ID", u"NAME"}));
  list.Assign(static_cast<IKxKeysStructure*>(nullptr));
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace kx
