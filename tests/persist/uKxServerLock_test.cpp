/*
 * Checks how a lock record is reset and how a reference-counted carrier holds it together with a
 * parameter set. The carrier copies the parameters it is given and hands out that one copy on
 * later calls, while the lock record goes out by value. Edits to the returned parameters therefore
 * last, and edits to the returned record do not.
 */
#include "persist/uKxServerLock.h"

#include <gtest/gtest.h>

#include "fakes/FakePersistent.h"

namespace kx {
namespace {

class ServerLockTest : public PersistentFixture {};

// Each field differs from what Init leaves behind, so a field that a reset skips shows up.
TKxLockInfo SomeLock() {
  TKxLockInfo info;
  info.CreatedAt = 46368.5;
  info.TimeOut = 30;
  info.UserName = u"jano";
  info.MachineName = u"PC-01";
  info.TollanLoginUserName = u"JANO";
  info.ClientPID = 4242;
  info.GUID = TGUID::FromLiteral("{29F31291-B427-406E-9F09-6EC8139E2B05}");
  info.IsOwnLock = true;
  return info;
}

TEST_F(ServerLockTest, InitResetsTheRecord) {
  TKxLockInfo info = SomeLock();
  info.Init();
  EXPECT_EQ(info.CreatedAt, 0);
  EXPECT_EQ(info.TimeOut, 0);
  EXPECT_EQ(info.UserName, u"");
  EXPECT_EQ(info.MachineName, u"");
  EXPECT_EQ(info.TollanLoginUserName, u"");
  EXPECT_EQ(info.ClientPID, 0u);
  EXPECT_EQ(info.GUID, TGUID{});
  EXPECT_FALSE(info.IsOwnLock);
}

TEST_F(ServerLockTest, TheCarrierKeepsItsOwnCopies) {
  TKxParameters given;
  given.SetName(u"Lock");
  given.NewFromDataType(dtString, u"Table")->SetAsString(u"Orders");
  const Ref<IKxServerLockParameters> carrier(MakeRef<TKxServerLockParameters>(SomeLock(), &given));

  // Changing the given set afterwards does not reach the carrier.
  given.ParamByName(u"Table")->SetAsString(u"Changed");
  given.NewFromDataType(dtInteger, u"Extra");
  TKxParameters* own = carrier->GetParameters();
  EXPECT_EQ(own->Name(), u"Lock");
  EXPECT_EQ(own->Text(), u"Table=Orders;");
  // The set it returns is its own: changing it is seen next time.
  own->NewFromDataType(dtInteger, u"Row")->SetAsInteger(7);
  // Pointer equality: the second call gives the same object, so the added Row is still in it.
  EXPECT_EQ(carrier->GetParameters(), own);
  EXPECT_EQ(carrier->GetParameters()->Text(), u"Table=Orders;Row=7;");

  // The record comes back as a copy every time.
  TKxLockInfo info = carrier->GetLockInfo();
  EXPECT_EQ(info.UserName, u"jano");
  EXPECT_EQ(info.ClientPID, 4242u);
  info.UserName = u"other";
  info.Init();
  EXPECT_EQ(carrier->GetLockInfo().UserName, u"jano");
  EXPECT_EQ(carrier->GetLockInfo().GUID, SomeLock().GUID);

  // Null is accepted for the parameters; the carrier then holds an empty dtList set.
  const Ref<IKxServerLockParameters> empty(MakeRef<TKxServerLockParameters>(TKxLockInfo(), nullptr));
  EXPECT_EQ(empty->GetParameters()->Count(), 0);
  EXPECT_EQ(empty->GetParameters()->DataType(), dtList);
}

}  // namespace
}  // namespace kx
