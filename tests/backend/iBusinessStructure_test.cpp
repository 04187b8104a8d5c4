/*
 * Covers the structure helpers and the access to the installed structure manager: which names may
 * go into SQL, what clearing leaves in the field, key and filter records, and how Read and Write
 * reach the manager. The manager is shared global state, so the fixture uninstalls it after each
 * test. The fake manager supplies a keys structure and a call log to check against.
 */
#include "backend/iBusinessStructure.h"

#include <gtest/gtest.h>

#include <string>

#include "BackendFixture.h"
#include "FakeStructures.h"
#include "backend/KxBackendStartup.h"
#include "backend/iStructureManager.h"

namespace kx {
namespace {

class BusinessStructureTest : public BackendFixture {
 protected:
  void TearDown() override {
    // Runs before the base TearDown, so the manager is released while the runtime core is still
    // up, even when a test has failed halfway.
    SetStructureManager(nullptr);
    BackendFixture::TearDown();
  }
};

TEST_F(BusinessStructureTest, ValidNamesForSQL) {
  struct Case {
    StringView name;
    bool valid;
  };
  // A valid name starts with an ASCII letter or an underscore; digits and "$" are accepted only
  // after that, so "_a1$" passes and "$a" does not.
  const Case cases[] = {
      {u"_a1$", true},
      {u"Name", true},
      {u"ID", true},
      {u"x", true},
      {u"1abc", false},
      {u"a-b", false},
      {u"", false},
      {u"a b", false},
      {u"Názov", false},
      {u"$a", false},
      // The whole text is the name: a second line, or a line break after it, never passes.
      {u"ID\r\n; drop table T", false},
      {u"; drop table T\nID", false},
      {u"ID\n", false},
      {u"\nID", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CFxStructure::ValidateNameForSQL(c.name), c.valid) << Shown(c.name);
}

TEST_F(BusinessStructureTest, ClearingRecordsAndFilters) {
  TKxBusinessFieldDescRecord field;
  field.Size = 10;
  field.SetDisplayFormat(u"0");
  CFxStructure::ClearFieldStructure(field);
  EXPECT_EQ(field.Size, -1);
  EXPECT_EQ(field.fDisplayFormat, u"<Default>");

  TKxBusinessKeyDescRecord key;
  key.InitializeIDKey();
  CFxStructure::ClearKeyStructure(key);
  EXPECT_EQ(key.fName, u"");
  EXPECT_EQ(key.DataType, ktUnknown);

  TKxStructureCloneRecord filter;
  filter.IncludedKinds = {fkPersistent};
  filter.ExcludedKinds = {fkHistory};
  filter.FldCodes = {800000, 900000};
  filter.Clear();
  EXPECT_TRUE(filter.IncludedKinds.Empty());
  EXPECT_TRUE(filter.ExcludedKinds.Empty());
  EXPECT_EQ(filter.FldCodes.FromCode, 0);
  EXPECT_EQ(filter.FldCodes.ToCode, 0);
}

TEST_F(BusinessStructureTest, ReadReachesOnlyAnInstalledManager) {
  int reads = 0;
  StructureManager::Read([&](IKxStructureManager*) { ++reads; });
  EXPECT_EQ(reads, 0);
  // A non-null marker that is never dereferenced. Finding it null afterwards proves that Write
  // called the function with no manager installed, whereas Read skips the call altogether.
  IKxStructureManager* written = reinterpret_cast<IKxStructureManager*>(1);
  StructureManager::Write([&](IKxStructureManager* AManager) { written = AManager; });
  EXPECT_EQ(written, nullptr);

  Ref<TFakeStructureManager> manager = MakeRef<TFakeStructureManager>();
  manager->structure->keys.resize(2);
  SetStructureManager(Ref<IKxStructureManager>(manager.get()));
  const TGUID clsid = CreateGUID();
  StructureManager::Read([&](IKxStructureManager* AManager) {
    ++reads;
    Ref<IKxKeysStructure> keys = GetStructure<IKxKeysStructure>(AManager, clsid);
    // Inside the lambda a failed ASSERT leaves only the lambda, which is enough to avoid using an
    // empty reference on the next line.
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->GetCount(), 2);
  });
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(manager->calls, std::vector<String>{u"GetStructure " + clsid.ToString()});
  StructureManager::Write([&](IKxStructureManager* AManager) { written = AManager; });
  EXPECT_EQ(written, manager.get());

  // The layer's shutdown takes back what was installed and not taken back.
  FinalizeKxBackend();
  EXPECT_EQ(GetStructureManager(), nullptr);
  // The one reference left is the test's own, so the shutdown released the installed one.
  EXPECT_EQ(manager->RefCount(), 1);
}

}  // namespace
}  // namespace kx
