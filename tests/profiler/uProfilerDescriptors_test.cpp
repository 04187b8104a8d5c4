/*
 * Checks that names for profiled classes and actions are found through the repository's
 * descriptors. SetUp stores a class descriptor and an SQL descriptor under one id, and the tests
 * query them through the lookup directly and through the globally installed one. A descriptor that
 * cannot be opened gives false and leaves the name alone, whereas an unknown action of an opened
 * descriptor raises an error.
 */
#include "profiler/uProfilerDescriptors.h"

#include <gtest/gtest.h>

#include "backend/DescriptorFixture.h"
#include "backend/uRepObj.h"
#include "core/iKRLBuffers.h"
#include "core/uKxError.h"

namespace kx {
namespace {

constexpr TGUID kBank = TGUID::FromLiteral("{5A1C7E20-3B4D-4C6F-8A9B-0D1E2F3A4B5C}");
// Differs from kBank in the last digit only and is never stored.
constexpr TGUID kMissing = TGUID::FromLiteral("{5A1C7E20-3B4D-4C6F-8A9B-0D1E2F3A4B5D}");

class ProfilerDescriptorLookup_ : public DescriptorFixture {
 protected:
  void SetUp() override {
    DescriptorFixture::SetUp();
    InitializeRepObj();
    TKxClassDescriptor cls(Context());
    cls.Name = u"TKxBank";
    ASSERT_TRUE(cls.Open(kBank, toWriteOnly));
    cls.BeginUpdate();
    cls.EndUpdate();
    // Stored under the same id as the class descriptor but with another name, so a lookup that
    // opens the wrong kind is noticed.
    TKxPersistSQLClassDescriptor sql(Context());
    sql.Name = u"Banka";
    sql.SetCmdObjectAction(7, u"update BANK set X=1 where OBJID=:OBJID");
    sql.SetCmdObjectActionName(7, u"Zaúčtovať");
    sql.SetCmdClassAction(2, u"delete from BANK");
    sql.SetCmdClassActionName(2, u"Vyprázdniť");
    ASSERT_TRUE(sql.Open(kBank, toWriteOnly));
    sql.BeginUpdate();
    sql.EndUpdate();
  }
  Ref<IKxProfilerDescriptorLookup> lookup = NewRepositoryDescriptorLookup();
};

TEST_F(ProfilerDescriptorLookup_, NamesComeFromTheRepositorysDescriptors) {
  String name;
  EXPECT_TRUE(lookup->ClassDescriptorName(kBank, name));
  EXPECT_EQ(name, u"TKxBank");
  EXPECT_TRUE(lookup->PersistClassDescriptorName(kBank, name));
  EXPECT_EQ(name, u"Banka");
  EXPECT_TRUE(lookup->PersistActionName(kBank, true, 7, name));
  EXPECT_EQ(name, u"Zaúčtovať");
  EXPECT_TRUE(lookup->PersistActionName(kBank, false, 2, name));
  EXPECT_EQ(name, u"Vyprázdniť");

  // One marker serves all three failing calls: none of them may write to the output parameter.
  name = u"untouched";
  EXPECT_FALSE(lookup->ClassDescriptorName(kMissing, name));
  EXPECT_FALSE(lookup->PersistClassDescriptorName(kMissing, name));
  EXPECT_FALSE(lookup->PersistActionName(kMissing, true, 7, name));
  EXPECT_EQ(name, u"untouched");

  // Through the installed lookup, as the area helpers ask.
  SetProfilerDescriptorLookup(lookup);
  EXPECT_TRUE(ProfilerClassCaption(KRLGuid::Pack(kBank), name));
  EXPECT_EQ(name, u"TKxBank");
  EXPECT_TRUE(ProfilerPersistClassCaption(KRLGuid::Pack(kBank), name));
  EXPECT_EQ(name, u"Banka");
  // The installed lookup is global, so it is removed before the fixture goes away.
  SetProfilerDescriptorLookup(nullptr);
}

TEST_F(ProfilerDescriptorLookup_, AnUnknownActionOfAnOpenedDescriptorRaisesItsError) {
  String name;
  // Returns 0 when nothing is raised, so a missing error shows as a wrong code.
  const auto codeOf = [&](bool AObjectAction, std::int32_t AIndex) {
    try {
      lookup->PersistActionName(kBank, AObjectAction, AIndex, name);
    } catch (const KxError& E) {
      return E.ErrorCode();
    }
    return 0;
  };
  EXPECT_EQ(codeOf(true, 3), 2802);
  EXPECT_EQ(codeOf(false, 3), 2801);
}

TEST_F(ProfilerDescriptorLookup_, WithoutAReachableRepositoryNothingOpensAndNothingRaises) {
  // Both sources are taken away, the storage and the objects the factory already holds, so nothing
  // can be answered from memory.
  pool->storage = nullptr;
  factory->objects.clear();
  String name = u"untouched";
  EXPECT_FALSE(lookup->ClassDescriptorName(kBank, name));
  EXPECT_FALSE(lookup->PersistClassDescriptorName(kBank, name));
  EXPECT_FALSE(lookup->PersistActionName(kBank, true, 7, name));
  EXPECT_EQ(name, u"untouched");
}

}  // namespace
}  // namespace kx
