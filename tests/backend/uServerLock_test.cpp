/*
 * Drives TKxServerLock against a fake lock service and checks both the answers it gives and the
 * exact text of the calls that reach the service. The fixture puts the fake into an object
 * factory, the factory into the application context, and each lock object finds its service
 * through that chain when it is constructed. Full keys are the packed lock id, the packed
 * connection id and the caller's key, so the tests build the same prefix by hand and compare it
 * with the recorded calls. The last test runs two threads through the local file access built on
 * these locks.
 */
#include "backend/uServerLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "backend/uBackendContext.h"
#include "core/KALJclUtils.h"
#include "core/KxCoreStartup.h"
#include "core/iKRLBuffers.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeBackend.h"
#include "platform/win/Threads.h"

namespace kx {
namespace {

using fakes::TFakeComServerLock;
using fakes::TFakeObjectFactory;
using S = std::vector<String>;

constexpr TGUID kLock = TGUID::FromLiteral("{11111111-2222-3333-4444-555555555555}");
constexpr TGUID kConnection1 = TGUID::FromLiteral("{A0000000-0000-0000-0000-000000000001}");
constexpr TGUID kConnection2 = TGUID::FromLiteral("{A0000000-0000-0000-0000-000000000002}");

// A hash set promises no order, so the items are sorted before they are compared with a literal
// list.
std::vector<String> Sorted(const Ref<IKxHashSet<String>>& ASet) {
  std::vector<String> items;
  ASet->Each([&](const String& AItem) { items.push_back(AItem); });
  std::sort(items.begin(), items.end());
  return items;
}

Ref<IKxHashSet<String>> SetOf(std::initializer_list<const char16_t*> AItems) {
  auto set = CFxHashSetFactory<String>::New(0);
  for (const char16_t* item : AItems) set->Add(item);
  return set;
}

// A root application context whose object factory hands out the fake lock service.
class ServerLockTest : public ::testing::Test {
 protected:
  // The core must be running before the fake services are installed; TearDown undoes the two in
  // reverse order.
  void SetUp() override {
    InitializeKxCore();
    services = std::make_unique<fakes::InstallFakeAppServices>();
    // The factory is keyed by the class id's text form, so a test can replace or remove the
    // service by editing this map before it constructs a lock.
    factory->objects[CLSID_ComServerLock.ToString()] = Ref<IInterface>(static_cast<IKxComServerLock*>(locks.get()));
    services->context->RegisterExtension(IKxServiceContainer::IID,
                                         Ref<IInterface>(static_cast<IKxServiceContainer*>(factory.get())));
  }
  void TearDown() override {
    services.reset();
    FinalizeKxCore();
  }

  std::unique_ptr<fakes::InstallFakeAppServices> services;
  Ref<TFakeComServerLock> locks = MakeRef<TFakeComServerLock>();
  Ref<TFakeObjectFactory> factory = MakeRef<TFakeObjectFactory>();
};

TEST_F(ServerLockTest, KeysAreScopedByLockAndConnection) {
  const String prefix1 = KRLGuid::Pack(kLock) + KRLGuid::Pack(kConnection1);
  const String prefix2 = KRLGuid::Pack(kLock) + KRLGuid::Pack(kConnection2);
  ASSERT_EQ(prefix1.size(), 52u);
  TKxServerLock first(kLock, kConnection1, 30);
  TKxServerLock second(kLock, kConnection2, 30);
  EXPECT_EQ(first.FullKey(u"K"), prefix1 + u"K");
  EXPECT_TRUE(first.Acquire(u"K"));
  EXPECT_TRUE(second.Acquire(u"K"));
  // A held key is refused even to the connection that holds it: a second Acquire does not nest.
  EXPECT_FALSE(first.Acquire(u"K"));
  EXPECT_TRUE(first.IsAcquired(u"K"));
  EXPECT_EQ(locks->Calls(), (S{u"Lock " + prefix1 + u"K 30", u"Lock " + prefix2 + u"K 30", u"Lock " + prefix1 + u"K 30",
                               u"IsLocked " + prefix1 + u"K"}));

  locks->ClearCalls();
  // The argument works as a key prefix: empty asks for the bare 52-character scope and finds K,
  // while X extends it and matches nothing.
  EXPECT_TRUE(first.IsAnyAcquired(u""));
  EXPECT_FALSE(first.IsAnyAcquired(u"X"));
  EXPECT_EQ(locks->Calls(), (S{u"IsAnyLocked " + prefix1, u"IsAnyLocked " + prefix1 + u"X"}));
  first.Release(u"K");
  EXPECT_FALSE(first.IsAcquired(u"K"));
  EXPECT_TRUE(second.IsAcquired(u"K"));
  // The second connection still holds its K, but under another prefix, so it does not count here.
  EXPECT_FALSE(first.IsAnyAcquired(u""));
}

TEST_F(ServerLockTest, EachFormReachesItsServiceOperation) {
  const String prefix = KRLGuid::Pack(kLock) + KRLGuid::Pack(kConnection1);
  TKxServerLock lock(kLock, kConnection1, 5);
  TKxLockInfo info;
  info.GUID = CreateGUID();
  info.UserName = u"jana";
  TKxParameters params;
  // The recorded flag is what tells the two forms apart: Acquire with an info passes true,
  // AcquireWA passes false.
  EXPECT_TRUE(lock.Acquire(u"A", info));
  EXPECT_TRUE(lock.AcquireWA(u"B", info));
  EXPECT_TRUE(lock.Acquire(u"C", info, &params));
  TKxLockInfo found;
  EXPECT_TRUE(lock.IsAcquired(u"A", found, &params));
  EXPECT_EQ(found.UserName, u"jana");
  // A release with a GUID other than the one the lock was taken with leaves the lock in place; the
  // matching GUID below frees it.
  lock.Release(u"A", CreateGUID());
  EXPECT_TRUE(lock.IsAcquired(u"A"));
  lock.Release(u"A", info.GUID);
  EXPECT_FALSE(lock.IsAcquired(u"A"));
  lock.ReleaseAll();
  EXPECT_FALSE(lock.IsAnyAcquired(u""));
  const S calls = locks->Calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(S(calls.begin(), calls.begin() + 4),
            (S{u"Lock " + prefix + u"A 5 info true", u"Lock " + prefix + u"B 5 info false",
               u"Lock " + prefix + u"C 5 info params true", u"IsLocked " + prefix + u"A info params"}));
  // The GUID here was random, so its text is taken from the call itself: the last 38 characters,
  // being 32 digits, 4 hyphens and 2 braces.
  EXPECT_EQ(calls[4], u"Unlock " + prefix + u"A " + calls[4].substr(calls[4].size() - 38));
  // The IsAnyAcquired check after ReleaseAll logged the final call, so UnlockAll is the one before
  // it.
  EXPECT_EQ(calls[calls.size() - 2], u"UnlockAll");
}

TEST_F(ServerLockTest, SetsTravelAsFullKeysAndComeBackShort) {
  TKxServerLock lock(kLock, kConnection1, 0);
  TKxServerLock other(kLock, kConnection2, 0);
  ASSERT_TRUE(lock.Acquire(u"B"));
  EXPECT_EQ(Sorted(other.Acquire(SetOf({u"A", u"B"}))), (S{u"A", u"B"}));
  // The result holds just the keys gained by this call: B was already held by this connection, so
  // A and C come back.
  EXPECT_EQ(Sorted(lock.Acquire(SetOf({u"A", u"B", u"C"}))), (S{u"A", u"C"}));
  EXPECT_TRUE(lock.IsAcquired(u"C"));
  lock.Release(SetOf({u"A", u"C"}));
  EXPECT_FALSE(lock.IsAcquired(u"A"));
  EXPECT_FALSE(lock.IsAcquired(u"C"));
  EXPECT_TRUE(lock.IsAcquired(u"B"));
  EXPECT_TRUE(other.IsAcquired(u"A"));
  EXPECT_EQ(TKxServerLock::ShortKey(lock.FullKey(u"Key 1")), u"Key 1");
  // Text shorter than the 52-character prefix has no key part and gives an empty string.
  EXPECT_EQ(TKxServerLock::ShortKey(u"short"), u"");
}

TEST_F(ServerLockTest, CreationNeedsALockService) {
  factory->objects.clear();
  EXPECT_EQ(MessageOf<EIntfCastError>([] { TKxServerLock lock(kLock, kConnection1, 0); }), SIntfCastError);
  // An object that is not a lock service.
  factory->objects[CLSID_ComServerLock.ToString()] =
      Ref<IInterface>(static_cast<IKxDatabaseConnection*>(MakeRef<fakes::TFakeDatabase>().get()));
  EXPECT_EQ(MessageOf<EIntfCastError>([] { TKxServerLock lock(kLock, kConnection1, 0); }), SIntfCastError);
  // With no application context the factory cannot be reached at all, and the constructor fails
  // with the same exception.
  SetApplicationContext(nullptr);
  EXPECT_EQ(MessageOf<EIntfCastError>([] { TKxServerLock lock(kLock, kConnection1, 0); }), SIntfCastError);
}

TEST_F(ServerLockTest, LocalFileAccessOneAtATime) {
  // The scope is the local file lock id with an empty connection GUID; the computer name keeps
  // equal paths on different machines apart.
  const String key = KRLGuid::Pack(TKxServerLock::LocalFileLockID) + KRLGuid::Pack(TGUID{}) +
                     KALJclUtils::GetLocalComputerName() + u" /data/bank.xml";
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::vector<int> order;
  std::mutex orderLock;
  auto enter = [&](int AWho) {
    const int now = ++inside;
    mostInside = std::max(mostInside.load(), now);
    std::lock_guard<std::mutex> guard(orderLock);
    order.push_back(AWho);
  };
  std::promise<void> firstInside;
  auto first = std::async(std::launch::async, [&] {
    TKxServerLock::ClientAccessToLocalFile(u"/data/bank.xml", [&] {
      enter(1);
      firstInside.set_value();
      // Stay until the second caller has found the file taken.
      while (locks->Refused().empty()) Sleep(1);
      // Counted down while the key is still held; after the callback returns, the second thread
      // could enter and raise the count to 2.
      --inside;
    });
  });
  // The second caller starts once the first is inside, which makes the order 1, 2 certain.
  firstInside.get_future().wait();
  auto second = std::async(std::launch::async, [&] {
    TKxServerLock::ClientAccessToLocalFile(u"/data/bank.xml", [&] {
      enter(2);
      --inside;
    });
  });
  first.get();
  second.get();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(mostInside.load(), 1);
  EXPECT_EQ(locks->Refused().front(), key);
  // How often the second caller was refused depends on timing, so just the first and last calls
  // are compared.
  const S calls = locks->Calls();
  EXPECT_EQ(calls.front(), u"Lock " + key + u" -1");
  EXPECT_EQ(calls.back(), u"Unlock " + key);

  // The key is given back when the work raises.
  locks->ClearCalls();
  EXPECT_EQ(MessageOf<EInOutError>(
                [] { TKxServerLock::ClientAccessToLocalFile(u"/data/bank.xml", [] { throw EInOutError(u"disk full"); }); }),
            u"disk full");
  EXPECT_EQ(locks->Calls(), (S{u"Lock " + key + u" -1", u"Unlock " + key}));
  // Built with the same id and empty connection, this lock shares the file keys' prefix, so an
  // empty key would find one left behind.
  TKxServerLock check(TKxServerLock::LocalFileLockID, TGUID{}, -1);
  EXPECT_FALSE(check.IsAnyAcquired(u""));
}

}  // namespace
}  // namespace kx
