/*
 * Tests how a keys definition hands out its key names and how it takes over the descriptions of
 * another definition.
 */
#include "bo/uKeysDefinition.h"

#include <gtest/gtest.h>

#include "core/KxCoreStartup.h"

namespace kx {
namespace {

class KeysDefinition : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxCore(); }
  void TearDown() override { FinalizeKxCore(); }

  static TKxBusinessKeyDescRecord Key(StringView AName, TKxKeyDataType AType) {
    TKxBusinessKeyDescRecord key;
    key.SetName(AName);
    key.DataType = AType;
    return key;
  }
};

TEST_F(KeysDefinition, FillKeyNamesReplacesTheListWithTheNamesInOrder) {
  Ref<IKxKeysDefinition> keys = CfxKeysDefinitionFactory::New();
  TStringList names;
  // The definition has no keys yet, so a count of 0 shows that the list is emptied even when there
  // is nothing to put into it.
  names.Add(u"old");
  keys->FillKeyNames(&names);
  EXPECT_EQ(names.GetCount(), 0);

  keys->GetKeyDescriptions()->Add(Key(u"Number", ktInteger));
  keys->GetKeyDescriptions()->Add(Key(u"Name", ktString));
  names.Add(u"old");
  keys->FillKeyNames(&names);
  ASSERT_EQ(names.GetCount(), 2);
  EXPECT_EQ(names.Get(0), u"Number");
  EXPECT_EQ(names.Get(1), u"Name");
}

TEST_F(KeysDefinition, AssignCopiesTheDescriptions) {
  Ref<IKxKeysDefinition> source = CfxKeysDefinitionFactory::New();
  source->GetKeyDescriptions()->Add(Key(u"Number", ktInteger));
  Ref<IKxKeysDefinition> copy = CfxKeysDefinitionFactory::New();
  copy->GetKeyDescriptions()->Add(Key(u"Other", ktString));

  copy->Assign(source);
  // Added after the copy was made, so the count of 1 below shows both that "Other" was replaced
  // and that the two lists are separate.
  source->GetKeyDescriptions()->Add(Key(u"Later", ktString));
  ASSERT_EQ(copy->GetKeyDescriptions()->Count(), 1);
  EXPECT_EQ(copy->GetKeyDescriptions()->GetItem(0).fName, u"Number");
  EXPECT_EQ(copy->GetKeyDescriptions()->GetItem(0).DataType, ktInteger);
  EXPECT_NE(copy->GetKeyDescriptions(), source->GetKeyDescriptions());

  // Self-assignment must keep the one key, which emptying the target before reading the source
  // would lose. A null source empties the definition.
  copy->Assign(copy);
  EXPECT_EQ(copy->GetKeyDescriptions()->Count(), 1);
  copy->Assign(nullptr);
  EXPECT_EQ(copy->GetKeyDescriptions()->Count(), 0);
}

}  // namespace
}  // namespace kx
