/*
 * Checks two lookups made through a business object space: the persist class of a business class,
 * read from its dummy object, and the version of a stored record, read by running an action. A
 * fake object space supplies the objects and rows and logs the calls, so the tests can pin their
 * order as well as the answers. The last fixture adds a real descriptor, because there the table
 * name has to be found from the persist class.
 */
#include "bo/uKxObjectSpaceHelpers.h"

#include <gtest/gtest.h>

#include "backend/DescriptorFixture.h"
#include "backend/uRepObj.h"
#include "bo/iBusinessServices.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeBusinessLayer.h"

namespace kx {
namespace {

using fakes::TFakeBusinessObjectSpace;

// The two ids must differ, or a helper that merely returned its argument would pass.
const TGUID Invoice = TGUID::FromLiteral("{0EC2BEB3-1493-428F-8ABC-FA19829B53C3}");
const TGUID InvoicePersist = TGUID::FromLiteral("{41A68085-493E-4DCB-80BA-5D29050A5BA1}");

TEST(ObjectSpaceHelpers, PersistClassThroughTheDummyObject) {
  auto space = MakeRef<TFakeBusinessObjectSpace>();
  space->Dummy(Invoice)->persistClassId = InvoicePersist;
  // GetPersistClassId is called between initialization and finalization, while ReadPersistClassId
  // in the next test runs without either.
  InitializeObjectSpaceHelpers();
  EXPECT_EQ(GetPersistClassId(space.get(), Invoice), InvoicePersist);
  FinalizeObjectSpaceHelpers();
  EXPECT_EQ(space->Calls(), std::vector<String>{u"GetDummyObject " + Invoice.ToString()});
}

TEST(ObjectSpaceHelpers, PersistClassFailures) {
  // No object space: an assertion before any call.
  EXPECT_NE(MessageOf<EAssertionFailed>([] { ReadPersistClassId(nullptr, Invoice); }), u"<no exception>");
  // A dummy object without the persistence interface.
  auto space = MakeRef<TFakeBusinessObjectSpace>();
  space->Dummy(Invoice)->Hide(IKxBusinessObjectPersistence::IID);
  EXPECT_EQ(MessageOf<EIntfCastError>([&] { ReadPersistClassId(space.get(), Invoice); }), String(SIntfCastError));
}

TEST(ObjectSpaceHelpers, VersionOfAStoredRecord) {
  auto space = MakeRef<TFakeBusinessObjectSpace>();
  auto action = space->PersistObject(CLSID_ObjectVersionPersistence)->Action(ObjectVersionAction);
  action->AddRow()->NewIntData(u"OBJVER", 7);

  // The start value differs from the stored 7, so the check proves that the version was written.
  std::int32_t version = -5;
  EXPECT_TRUE(CFxDynammicSqlClass::GetObjectVersion(space, u"IssuedInvoices", u"0000000042", version));
  EXPECT_EQ(version, 7);
  EXPECT_EQ(action->input.GetStrData(u"@{TableName}"), u"IssuedInvoices");
  EXPECT_EQ(action->input.GetStrData(u"ID"), u"0000000042");
  EXPECT_EQ(space->Calls(), (std::vector<String>{u"GetPersistObject " + CLSID_ObjectVersionPersistence.ToString(),
                                                 u"GetAction 13 true", u"Execute true", u"ReadLine"}));
}

TEST(ObjectSpaceHelpers, MissingRecordLeavesTheVersionAsItWas) {
  auto space = MakeRef<TFakeBusinessObjectSpace>();
  // No row was added to the fake, so the call returns false; the caller's -5 must survive that.
  std::int32_t version = -5;
  EXPECT_FALSE(CFxDynammicSqlClass::GetObjectVersion(space, u"IssuedInvoices", u"0000000042", version));
  EXPECT_EQ(version, -5);
  EXPECT_NE(MessageOf<EAssertionFailed>([&] {
              CFxDynammicSqlClass::GetObjectVersion(nullptr, u"IssuedInvoices", u"0000000042", version);
            }),
            u"<no exception>");
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

class ObjectVersionByPersistClass : public DescriptorFixture {
 protected:
  void SetUp() override {
    DescriptorFixture::SetUp();
    InitializeRepObj();
  }
};

// The table of the persist class comes from the root application context's repository.
TEST_F(ObjectVersionByPersistClass, TableOfThePersistClass) {
  TKxPersistSQLClassDescriptor sql(Context());
  sql.TableName = u"IssuedInvoices";
  // The descriptor has to be stored before GetObjectVersion is called, since that overload
  // receives no table name.
  ASSERT_TRUE(sql.Open(InvoicePersist, toWriteOnly));
  sql.BeginUpdate();
  sql.EndUpdate();

  auto space = MakeRef<fakes::TFakeBusinessObjectSpace>();
  auto action = space->PersistObject(CLSID_ObjectVersionPersistence)->Action(ObjectVersionAction);
  action->AddRow()->NewIntData(u"OBJVER", 3);
  std::int32_t version = 0;
  EXPECT_TRUE(CFxDynammicSqlClass::GetObjectVersion(space, InvoicePersist, u"0000000042", version));
  EXPECT_EQ(version, 3);
  // The name can only have come from the descriptor, as the call passes just the persist class and
  // the record's ID.
  EXPECT_EQ(action->input.GetStrData(u"@{TableName}"), u"IssuedInvoices");
}

}  // namespace
}  // namespace kx
