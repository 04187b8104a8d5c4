/*
 * Checks what a TKxRepository asks of its storage and what it answers from the current path it
 * caches. Fakes stand around it: a key tree holds the data, and a storage and a pool write the
 * calls they receive into one shared log, which the tests compare with expected lists. The fixture
 * wires the fakes into an application context, then a test fills the tree, makes a repository,
 * clears the log and looks at the calls that follow. Clearing the log at the right moment matters,
 * since making and destroying a repository log calls too. The later tests cover typed values and
 * the text dump of a key with its subkeys.
 */
#include "backend/uRepos.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <functional>
#include <memory>
#include <string>

#include "core/KxCoreStartup.h"
#include "core/iKRLSystem.h"
#include "core/uCoreFunc.h"
#include "core/uKxError.h"
#include "platform/rtl/NumberText.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeBackend.h"
#include "fakes/FakeRepository.h"
#include "fakes/TempFolder.h"

namespace kx {
namespace {

using fakes::TCallLog;
using fakes::TFakeComStorage;
using fakes::TFakeLocalStoragePool;
using fakes::TFakeLocalStorageProvider;
using fakes::TFakeObjectFactory;
using fakes::TFakeReposTree;
using S = std::vector<String>;

// The bytes of a UTF-8 text in code page 1250, as the C library's converter makes them.
TBytes Cp1250(const std::string& AUtf8) {
  // iconv_open takes the target code page first and the source second.
  iconv_t cd = iconv_open("CP1250", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = AUtf8;
  // A character of code page 1250 takes one byte and its UTF-8 form at least one, so twice the
  // input plus 16 leaves room to spare, also for an empty text.
  std::string out(in.size() * 2 + 16, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t srcLeft = in.size();
  std::size_t dstLeft = out.size();
  // iconv moves src and dst forward and lowers both counters, so dstLeft ends up as the unused
  // part of the buffer.
  EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<std::size_t>(-1));
  iconv_close(cd);
  // For the input "X" the buffer has 18 bytes, 17 stay unused and the result is cut to 1.
  out.resize(out.size() - dstLeft);
  return TBytes(out.begin(), out.end());
}

// An application context whose local-storage pool and object factory hand out storages over one
// key tree.
class ReposTest : public TempFolder {
 protected:
  // The core is started before the fake services are installed, and TearDown undoes the steps in
  // reverse. The pool starts out holding the pooled storage, so a test that wants an empty pool or
  // no pool has to clear that link itself.
  void SetUp() override {
    TempFolder::SetUp();
    InitializeKxCore();
    services = std::make_unique<fakes::InstallFakeAppServices>();
    pool->storage = Ref<IKxComStorage>(static_cast<IKxComStorage*>(pooled.get()));
    provider->pool = Ref<IKxLocalStoragePool>(pool.get());
    // The casts pick the interface base that matches the registered id, because Ref<IInterface>
    // alone does not say which interface of the fake is meant.
    services->context->RegisterExtension(IKxLocalStorageProvider::IID,
                                         Ref<IInterface>(static_cast<IKxLocalStorageProvider*>(provider.get())));
    services->context->RegisterExtension(IKxServiceContainer::IID,
                                         Ref<IInterface>(static_cast<IKxServiceContainer*>(factory.get())));
  }
  // The services let go of the context and its extensions while the core is still up, so they must
  // be reset before FinalizeKxCore.
  void TearDown() override {
    services.reset();
    FinalizeKxCore();
    TempFolder::TearDown();
  }

  Ref<IKxApplicationContext> Context() {
    return Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(services->context.get()));
  }
  // Makes the object factory hand out the storage for a class id. The map is keyed by the id's
  // text form, and a later offer for the same class replaces the earlier one.
  void Offer(const TGUID& AClass, const Ref<TFakeComStorage>& AStorage) {
    factory->objects[AClass.ToString()] = Ref<IInterface>(static_cast<IKxComStorage*>(AStorage.get()));
  }
  // A repository over the pooled storage, with the calls of its making forgotten.
  std::unique_ptr<TKxRepository> NewRepository() {
    // The true flag sends the constructor to the pool, which logs an acquire and an open. Both are
    // cleared here, so a test sees just the calls it causes itself.
    auto repository = std::make_unique<TKxRepository>(Context(), true);
    log.Clear();
    return repository;
  }
  // The log entry expected when a storage is opened: the repository passes the machine name and
  // the user name of the running system, so the text is built at run time.
  String OpenCall() const { return u"Open " + KRLSystem::GetMachineName() + u" " + KRLSystem::GetUserName(); }

  // The tree and the log come before the fakes because the initializers below use them, and
  // members are built in order of declaration and destroyed in reverse.
  TFakeReposTree tree;
  TCallLog log;
  std::unique_ptr<fakes::InstallFakeAppServices> services;
  Ref<TFakeComStorage> pooled = MakeRef<TFakeComStorage>(tree, log);
  Ref<TFakeLocalStoragePool> pool = MakeRef<TFakeLocalStoragePool>(log);
  Ref<TFakeLocalStorageProvider> provider = MakeRef<TFakeLocalStorageProvider>();
  Ref<TFakeObjectFactory> factory = MakeRef<TFakeObjectFactory>();
};

// Each repository lives in its own block, so its destructor has run by the time the log is
// compared and the list covers the whole life from acquire to release.
TEST_F(ReposTest, StorageComesFromThePoolOrTheObjectFactory) {
  auto made = MakeRef<TFakeComStorage>(tree, log);
  Offer(CLSID_KxLocalComStorage, made);
  Offer(CLSID_KxComStorage, made);

  { TKxRepository repository(Context(), true); }
  EXPECT_EQ(log.Calls(), (S{u"Pool.Acquire", OpenCall(), u"Close", u"Pool.Release pooled"}));

  // An empty pool: a new local storage, handed to the pool all the same.
  log.Clear();
  // The pool still answers the acquire, but with nothing, so the storage comes from the factory.
  // The fake pool logs "other" on release because what it gets back is not the storage it was set
  // up with.
  pool->storage = nullptr;
  { TKxRepository repository(Context(), true); }
  EXPECT_EQ(log.Calls(), (S{u"Pool.Acquire", OpenCall(), u"Close", u"Pool.Release other"}));

  // No pool at all: nothing goes back.
  log.Clear();
  provider->pool = nullptr;
  { TKxRepository repository(Context(), true); }
  EXPECT_EQ(log.Calls(), (S{OpenCall(), u"Close"}));

  // Without the local flag the pool is never asked.
  log.Clear();
  // The pool is put back first, so that its absence from the log can come from the false flag and
  // not from a missing pool.
  provider->pool = Ref<IKxLocalStoragePool>(pool.get());
  { TKxRepository repository(Context(), false); }
  EXPECT_EQ(log.Calls(), (S{OpenCall(), u"Close"}));
}

TEST_F(ReposTest, ObjectOfTheWrongKindIsAnInterfaceCastError) {
  // With the pool empty, the local path also falls through to the object factory, so both flag
  // values meet the wrong object.
  pool->storage = nullptr;
  // A storage provider is a valid object but no IKxComStorage, so the request for that interface
  // fails inside the constructor and the error reaches the caller.
  auto stranger = MakeRef<TFakeLocalStorageProvider>();
  factory->objects[CLSID_KxLocalComStorage.ToString()] = Ref<IInterface>(static_cast<IKxLocalStorageProvider*>(stranger.get()));
  factory->objects[CLSID_KxComStorage.ToString()] = Ref<IInterface>(static_cast<IKxLocalStorageProvider*>(stranger.get()));
  EXPECT_EQ(MessageOf<EIntfCastError>([&] { TKxRepository repository(Context(), true); }), SIntfCastError);
  EXPECT_EQ(MessageOf<EIntfCastError>([&] { TKxRepository repository(Context(), false); }), SIntfCastError);
}

// Neither the pool nor the factory has a storage here. The constructor accepts that without an
// error, and the failure is put off until an operation needs the storage.
TEST_F(ReposTest, WithoutStorageEveryOperationFails) {
  pool->storage = nullptr;
  TKxRepository repository(Context(), true);
  EXPECT_EQ(log.Calls(), (S{u"Pool.Acquire"}));
  // The operations mix root key, path, value and dump calls to show that they share one check.
  // GetCurrentPath is among them, so a missing storage is reported even where a cached path could
  // otherwise be the answer.
  const std::vector<std::function<void()>> operations = {
      [&] { repository.SetRootKey(ROOT); },          [&] { repository.OpenKey(u"\\", false); },
      [&] { repository.GetCurrentPath(); },          [&] { repository.CloseStorage(); },
      [&] { repository.ReadString(u"X"); },          [&] { repository.WriteInteger(u"X", 1); },
      [&] { repository.SaveKeyToText(PathOf("dump.txt")); },
  };
  for (const auto& operation : operations) {
    try {
      operation();
      // ADD_FAILURE records the miss without throwing, so the loop goes on and the remaining
      // operations are still tried.
      ADD_FAILURE() << "no error";
    } catch (const KxError& e) {
      EXPECT_EQ(e.ErrorCode(), KxErrRepositoryStorageMissing);
      EXPECT_EQ(e.Message(), SKxRepositoryStorageMissing);
      EXPECT_EQ(e.Severity(), esFatal);
    }
  }
}

// A close that raises inside the destructor must not escape, and the storage still has to go back
// to the pool afterwards. The log shows both the failed Close and the release that follows it.
TEST_F(ReposTest, AFailingCloseIsIgnoredAndAnApplicationContextIsRequired) {
  pooled->Failing = {u"Close"};
  EXPECT_NO_THROW({ TKxRepository repository(Context(), true); });
  EXPECT_EQ(log.Calls(), (S{u"Pool.Acquire", OpenCall(), u"Close", u"Pool.Release pooled"}));
  // A null context is refused in the constructor by an assertion, before there is a repository to
  // use.
  EXPECT_THROW(TKxRepository(nullptr, true), EAssertionFailed);
}

// The repository remembers one path, the last one opened. An open of that same path returns true
// without a call, while an open of a different path goes to the storage.
TEST_F(ReposTest, TheCachedKeyIsReopenedWithoutAStorageCall) {
  tree.Key(ROOT, u"\\A\\B");
  auto repository = NewRepository();
  EXPECT_TRUE(repository->OpenKey(u"\\A", false));
  EXPECT_TRUE(repository->OpenKey(u"\\A", false));
  EXPECT_EQ(log.Calls(), (S{u"OpenKey \\A false"}));

  // The cache keeps no history: \A was open before, but after \A\B it has to be opened again. The
  // third open then finds it cached, so three opens make two calls.
  log.Clear();
  EXPECT_TRUE(repository->OpenKey(u"\\A\\B", false));
  EXPECT_TRUE(repository->OpenKey(u"\\A", false));
  EXPECT_TRUE(repository->OpenKey(u"\\A", false));
  EXPECT_EQ(log.Calls(), (S{u"OpenKey \\A\\B false", u"OpenKey \\A false"}));

  // Setting the root key makes the root current: opening it costs nothing.
  log.Clear();
  // The new root key resets the cached path to a single backslash. The path query, the open of the
  // root and CloseKey are then answered without the storage, which leaves Set_RootKey as the sole
  // entry.
  repository->SetRootKey(CURRENT_USER);
  EXPECT_EQ(repository->GetRootKey(), CURRENT_USER);
  EXPECT_EQ(repository->GetCurrentPath(), u"\\");
  EXPECT_TRUE(repository->OpenKey(u"\\", false));
  repository->CloseKey();
  EXPECT_EQ(log.Calls(), (S{u"Set_RootKey 1"}));
}

TEST_F(ReposTest, RelativeKeysJoinTheCachedPath) {
  tree.Key(ROOT, u"\\A\\B");
  for (const char16_t* first : {u"\\A", u"\\A\\"}) {
    auto repository = NewRepository();
    ASSERT_TRUE(repository->OpenKey(first, false));
    ASSERT_TRUE(repository->OpenKey(u"B", false));
    log.Clear();
    EXPECT_EQ(repository->GetCurrentPath(), u"\\A\\B") << StringToUtf8(first);
    // Opening the joined path by its absolute name makes no call, which proves that the cache
    // holds the joined form and not the bare name B.
    EXPECT_TRUE(repository->OpenKey(u"\\A\\B", false));
    EXPECT_EQ(log.Calls(), S{}) << StringToUtf8(first);
  }
  auto repository = NewRepository();
  repository->SetRootKey(ROOT);
  ASSERT_TRUE(repository->OpenKey(u"A", false));
  EXPECT_EQ(repository->GetCurrentPath(), u"\\A");
}

// After a failed open, a delete or a move, the repository no longer trusts its cached path. The
// next query asks the storage once and caches the answer. The "fresh" case is the control: nothing
// disturbs the path, so no call is made.
TEST_F(ReposTest, UnsetPathAsksTheStorage) {
  tree.Key(ROOT, u"\\A\\B");
  tree.Key(ROOT, u"\\C");
  struct TCase {
    const char* name;
    std::function<void(TKxRepository&)> action;
  };
  const std::vector<TCase> cases = {
      {"fresh", [](TKxRepository&) {}},
      {"failed open", [](TKxRepository& R) { EXPECT_FALSE(R.OpenKey(u"\\Missing", false)); }},
      {"delete", [](TKxRepository& R) { EXPECT_TRUE(R.DeleteKey(u"\\C")); }},
      {"move", [](TKxRepository& R) { EXPECT_TRUE(R.MoveKey(u"\\A\\B", u"\\D", true)); }},
  };
  // The cases share one tree, so their order and their keys matter: the delete removes \C and the
  // move takes away \A\B, while \A has to stay for the open at the top of each round.
  for (const auto& c : cases) {
    auto repository = NewRepository();
    ASSERT_TRUE(repository->OpenKey(u"\\A", false));
    c.action(*repository);
    log.Clear();
    // The expected path is read straight from the fake storage, since the tree and the action
    // decide where it stands.
    EXPECT_EQ(repository->GetCurrentPath(), c.name == std::string("fresh") ? u"\\A" : pooled->CurrentPath()) << c.name;
    EXPECT_EQ(log.Calls().size(), c.name == std::string("fresh") ? 0u : 1u) << c.name;
    // The answer is cached.
    log.Clear();
    repository->GetCurrentPath();
    EXPECT_EQ(log.Calls(), S{}) << c.name;
  }
}

TEST_F(ReposTest, RelativeOpenWhileUnsetStaysUnset) {
  // The pooled storage was left in another key by its last user.
  tree.Key(ROOT, u"\\X\\A");
  tree.Key(ROOT, u"\\A");
  // This runs before NewRepository, which clears the log, so the call does not show up in the
  // expected list.
  pooled->OpenKey(u"\\X", false);
  auto repository = NewRepository();
  // The new repository does not know that the storage stands in \X, so A opens \X\A and the path
  // has to remain unknown. Were \A cached here, the next open would be skipped and V would be
  // written to \X\A.
  ASSERT_TRUE(repository->OpenKey(u"A", false));
  ASSERT_TRUE(repository->OpenKey(u"\\A", false));
  repository->WriteInteger(u"V", 1);
  EXPECT_EQ(log.Calls(), (S{u"OpenKey A false", u"OpenKey \\A false", u"WriteData V"}));
  EXPECT_NE(tree.Key(ROOT, u"\\A").FindValue(u"V"), nullptr);
  EXPECT_EQ(tree.Key(ROOT, u"\\X\\A").FindValue(u"V"), nullptr);
}

// An open that raises is treated differently from one that returns false: the false result makes
// the cached path unknown, while the exception leaves it as it was. The query still gives \A
// without a call.
TEST_F(ReposTest, ARaisingOpenLeavesTheCachedPath) {
  tree.Key(ROOT, u"\\A");
  auto repository = NewRepository();
  ASSERT_TRUE(repository->OpenKey(u"\\A", false));
  pooled->Failing = {u"OpenKey"};
  EXPECT_THROW(repository->OpenKey(u"\\B", true), Exception);
  log.Clear();
  EXPECT_EQ(repository->GetCurrentPath(), u"\\A");
  EXPECT_EQ(log.Calls(), S{});
}

TEST_F(ReposTest, CloseStorageStepsUpOneLevel) {
  tree.Key(ROOT, u"\\A\\B");
  auto repository = NewRepository();
  repository->SetRootKey(ROOT);
  log.Clear();
  EXPECT_TRUE(repository->CloseStorage());
  EXPECT_EQ(log.Calls(), S{});

  // A trailing backslash must not count as a level: both spellings need two steps to reach the
  // root. The third close is free, so three closes log two calls.
  for (const char16_t* start : {u"\\A\\B", u"\\A\\B\\"}) {
    ASSERT_TRUE(repository->OpenKey(start, false));
    log.Clear();
    EXPECT_TRUE(repository->CloseStorage());
    EXPECT_EQ(repository->GetCurrentPath(), u"\\A\\") << StringToUtf8(start);
    EXPECT_TRUE(repository->CloseStorage());
    EXPECT_EQ(repository->GetCurrentPath(), u"\\") << StringToUtf8(start);
    EXPECT_TRUE(repository->CloseStorage());
    EXPECT_EQ(log.Calls(), (S{u"CloseStorage", u"CloseStorage"})) << StringToUtf8(start);
    EXPECT_EQ(pooled->CurrentPath(), u"\\");
  }

  // Up from a key that is not known: the storage is asked where it went.
  auto fresh = NewRepository();
  // B does not exist under the root, so the failed open leaves the path unknown. The close then
  // returns false, unlike the close at a cached root above.
  ASSERT_TRUE(fresh->OpenKey(u"B", false) == false);
  EXPECT_TRUE(fresh->CloseStorage() == false);
  log.Clear();
  EXPECT_EQ(fresh->GetCurrentPath(), u"\\");
  EXPECT_EQ(log.Calls(), (S{u"Get_CurrentPath"}));
}

// The first flag allows the key to be created and the second makes the storage stay in it. The
// cached path follows only when the call succeeds and the second flag is set.
TEST_F(ReposTest, ValuesExWithStayInMoveTheCachedPath) {
  tree.Key(ROOT, u"\\A").Put(u"N", kxInteger, Variant(7));
  auto repository = NewRepository();
  repository->SetRootKey(ROOT);
  Variant values;
  EXPECT_TRUE(repository->ReadValuesEx(u"\\A", false, false, u"N;", values));
  EXPECT_EQ(repository->GetCurrentPath(), u"\\");
  EXPECT_EQ(VarToInteger(VarArrayGet(values, {0})), 7);
  EXPECT_TRUE(repository->ReadValuesEx(u"\\A", false, true, u"N;", values));
  EXPECT_EQ(repository->GetCurrentPath(), u"\\A");
  // The storage is called even for the cached key.
  EXPECT_TRUE(repository->WriteValuesEx(u"\\A", false, true, u"M;", VarArrayOf({Variant(8)})));
  // \Z does not exist and may not be created, so the write fails. Unlike a failed OpenKey, this
  // leaves the cached path at \A.
  EXPECT_FALSE(repository->WriteValuesEx(u"\\Z", false, true, u"M;", VarArrayOf({Variant(8)})));
  EXPECT_EQ(repository->GetCurrentPath(), u"\\A");
  // The relative name is joined to the cached \A, giving \A\Sub, and the create flag lets the
  // missing key be made.
  EXPECT_TRUE(repository->WriteValuesEx(u"Sub", true, true, u"M;", VarArrayOf({Variant(9)})));
  EXPECT_EQ(repository->GetCurrentPath(), u"\\A\\Sub");
  // One Set_RootKey, two reads and three writes make six. The path queries in between came from
  // the cache and add nothing.
  EXPECT_EQ(log.Calls().size(), 6u);
  EXPECT_EQ(VarToInteger(tree.Key(ROOT, u"\\A\\Sub").FindValue(u"M")->Data), 9);
}

// These methods are passed on one to one: twenty operations give twenty log entries in the same
// order, and the cached path is neither used nor changed. The steps build on each other, so
// reordering them breaks later ones: N is renamed to M before M is checked and deleted.
TEST_F(ReposTest, OtherOperationsGoStraightToTheStorage) {
  tree.Key(ROOT, u"\\A\\B").Put(u"N", kxString, Variant::FromOleStr(u"abc"));
  auto repository = NewRepository();
  repository->SetRootKey(ROOT);
  ASSERT_TRUE(repository->OpenKey(u"\\A\\B", false));
  log.Clear();

  TKxDataInfo dataInfo;
  EXPECT_TRUE(repository->GetDataInfo(u"N", dataInfo));
  EXPECT_EQ(dataInfo.DataType, kxString);
  EXPECT_EQ(dataInfo.DataSize, 3);
  TKxKeyInfo keyInfo;
  EXPECT_TRUE(repository->GetKeyInfo(keyInfo));
  EXPECT_EQ(keyInfo.NumValues, 1);
  EXPECT_EQ(keyInfo.MaxDataLen, 3);
  EXPECT_EQ(repository->GetDataSize(u"N"), 3);
  EXPECT_EQ(repository->GetDataType(u"N"), kxString);
  EXPECT_TRUE(repository->RenameValue(u"N", u"M"));
  EXPECT_TRUE(repository->ValueExists(u"M"));
  EXPECT_TRUE(repository->CreateKey(u"C"));
  EXPECT_TRUE(repository->RenameKey(u"C", u"D"));
  // C was created under the current key, so after the rename it is found by the absolute path
  // \A\B\D.
  EXPECT_TRUE(repository->KeyExists(u"\\A\\B\\D"));
  EXPECT_TRUE(repository->HasSubKeys());
  bool wasUnlocked = false;
  // The out parameter tells whether the key was unlocked before the call, so it turns true on this
  // first lock.
  EXPECT_TRUE(repository->LockKey(wasUnlocked));
  EXPECT_TRUE(wasUnlocked);
  EXPECT_TRUE(repository->UnLockKey());
  EXPECT_TRUE(repository->SaveKey(u"f"));
  EXPECT_TRUE(repository->LoadKey(u"f"));
  EXPECT_TRUE(repository->DeleteValue(u"M"));
  // A semicolon ends each name, and the names pair up with the array by position: P gets 1 and Q
  // gets 2. Reading "Q;" alone gives an array whose element 0 is 2.
  repository->WriteValues(u"P;Q;", VarArrayOf({Variant(1), Variant(2)}));
  Variant values;
  repository->ReadValues(u"Q;", values);
  EXPECT_EQ(VarToInteger(VarArrayGet(values, {0})), 2);
  EXPECT_EQ(repository->GetFileName(), u"definitions.stg");
  EXPECT_EQ(repository->GetCurrentUser(), KRLSystem::GetUserName());
  EXPECT_EQ(repository->GetCurrentMachine(), KRLSystem::GetMachineName());
  EXPECT_EQ(log.Calls(), (S{u"GetDataInfo N", u"GetKeyInfo", u"GetDataSize N", u"GetDataType N", u"RenameValue N M",
                            u"ValueExists M", u"CreateKey C", u"RenameStorage C D", u"KeyExists \\A\\B\\D",
                            u"HasSubKeys", u"LockKey", u"UnLockKey", u"SaveKey f", u"LoadKey f", u"DeleteValue M",
                            u"WriteValues P;Q;", u"ReadValues Q;", u"Get_FileName", u"Get_CurrentUser",
                            u"Get_CurrentMachine"}));
  // None of them touched the cached path.
  EXPECT_EQ(repository->GetCurrentPath(), u"\\A\\B");
}

// Checks the variant type that each typed write hands to the storage, then reads the values back.
// The types matter on their own, because a read that converts could hide a wrong one.
TEST_F(ReposTest, TypedWritesBuildTheirVariantShapes) {
  auto repository = NewRepository();
  repository->SetRootKey(ROOT);
  ASSERT_TRUE(repository->OpenKey(u"\\T", true));
  const std::uint8_t bytes[] = {1, 2, 0xFF};
  repository->WriteBool(u"Bool", true);
  repository->WriteCurrency(u"Curr", Currency::FromScaled(12345));
  // The three date writes share varDate, which counts days with the time as a fraction: 45000.5 is
  // noon and 0.25 is six in the morning.
  repository->WriteDate(u"Date", 45000);
  repository->WriteDateTime(u"DateTime", 45000.5);
  repository->WriteTime(u"Time", 0.25);
  repository->WriteFloat(u"Float", 2.5);
  repository->WriteInteger(u"Int", -7);
  repository->WriteString(u"Str", u"žltý");
  repository->WriteBinaryData(u"Bin", bytes, 3);
  // A null buffer is accepted together with a size of zero and still stores a value, an empty
  // array.
  repository->WriteBinaryData(u"Empty", nullptr, 0);

  const struct {
    const char16_t* name;
    TVarType type;
  } shapes[] = {{u"Bool", varBoolean},   {u"Curr", varCurrency},          {u"Date", varDate},
                {u"DateTime", varDate},  {u"Time", varDate},              {u"Float", varDouble},
                {u"Int", varInteger},    {u"Str", varOleStr},             {u"Bin", varArray | varByte},
                {u"Empty", varArray | varByte}};
  fakes::TFakeReposKey& key = tree.Key(ROOT, u"\\T");
  for (const auto& shape : shapes) {
    const fakes::TFakeReposValue* value = key.FindValue(shape.name);
    ASSERT_NE(value, nullptr) << StringToUtf8(shape.name);
    EXPECT_EQ(VarType(value->Data), shape.type) << StringToUtf8(shape.name);
  }
  // Binary data becomes a byte array that starts at 0, so three bytes have the high bound 2 and no
  // bytes have the high bound -1.
  EXPECT_EQ(VarArrayLowBound(key.FindValue(u"Bin")->Data, 1), 0);
  EXPECT_EQ(VarArrayHighBound(key.FindValue(u"Bin")->Data, 1), 2);
  EXPECT_EQ(VarArrayHighBound(key.FindValue(u"Empty")->Data, 1), -1);

  log.Clear();
  EXPECT_TRUE(repository->ReadBool(u"Bool"));
  EXPECT_EQ(repository->ReadCurrency(u"Curr"), Currency::FromScaled(12345));
  EXPECT_EQ(repository->ReadDate(u"Date"), 45000);
  EXPECT_EQ(repository->ReadDateTime(u"DateTime"), 45000.5);
  EXPECT_EQ(repository->ReadTime(u"Time"), 0.25);
  EXPECT_EQ(repository->ReadFloat(u"Float"), 2.5);
  EXPECT_EQ(repository->ReadInteger(u"Int"), -7);
  EXPECT_EQ(repository->ReadString(u"Str"), u"žltý");
  // Each of the eight typed reads costs one storage call, with no separate query for the type.
  EXPECT_EQ(log.Calls().size(), 8u);
  // The text cannot be turned into a number, so the read raises instead of returning a default.
  EXPECT_THROW(repository->ReadInteger(u"Str"), EVariantTypeCastError);
}

// The method allocates the buffer and passes it to the caller, who must hand in an empty pointer.
// A value that is not binary and a value that does not exist both give size 0 and leave the
// pointer null, so the caller cannot tell them apart by the result.
TEST_F(ReposTest, ReadBinaryData) {
  tree.Key(ROOT, u"\\T").Put(u"Int", kxInteger, Variant(5));
  auto repository = NewRepository();
  repository->SetRootKey(ROOT);
  ASSERT_TRUE(repository->OpenKey(u"\\T", false));
  const std::uint8_t bytes[] = {0x10, 0x20, 0x30};
  repository->WriteBinaryData(u"Bin", bytes, 3);

  std::unique_ptr<std::uint8_t[]> buffer;
  EXPECT_EQ(repository->ReadBinaryData(u"Int", buffer), 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(repository->ReadBinaryData(u"Missing", buffer), 0);
  EXPECT_EQ(buffer, nullptr);
  ASSERT_EQ(repository->ReadBinaryData(u"Bin", buffer), 3);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(TBytes(buffer.get(), buffer.get() + 3), (TBytes{0x10, 0x20, 0x30}));

  // The buffer still holds the bytes of the previous read. The method refuses it before it touches
  // the storage, which the empty log below confirms.
  log.Clear();
  try {
    repository->ReadBinaryData(u"Bin", buffer);
    ADD_FAILURE() << "no error";
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), 1800);
    EXPECT_EQ(e.Message(), u"PointerMustBeNil");
    EXPECT_EQ(e.Severity(), esFatal);
  }
  EXPECT_EQ(log.Calls(), S{});
}

TEST_F(ReposTest, SaveKeyToTextOfOneValue) {
  tree.Key(ROOT, u"\\K").Put(u"X", kxInteger, Variant(5));
  auto repository = NewRepository();
  repository->SetRootKey(ROOT);
  ASSERT_TRUE(repository->OpenKey(u"\\K", false));
  // Clearing the log after the open lets the list below show the dump alone: the value names, then
  // type and data of the value, then the subkey names.
  log.Clear();
  EXPECT_TRUE(repository->SaveKeyToText(PathOf("dump.txt")));
  EXPECT_EQ(ReadFile("dump.txt"), Cp1250("[\\K]\r\nX=integer:5\r\n\r\n\r\n"));
  // The key dumped is the cached one: no open, no reopen.
  EXPECT_EQ(log.Calls(), (S{u"GetValueNames", u"GetDataType X", u"ReadData X", u"GetKeyNames"}));
}

TEST_F(ReposTest, SaveKeyToTextOfTheRootWithEveryType) {
  // Two bytes with the bounds 0 and 1, which the dump writes as the hexadecimal text AB01.
  Variant binary = VarArrayCreate({0, 1}, varByte);
  VarArrayPut(binary, Variant(std::uint8_t{0xAB}), {0});
  VarArrayPut(binary, Variant(std::uint8_t{0x01}), {1});
  // The values are put in a mixed order, with two of unknown type among them, because the dump is
  // expected to keep the order and to write an unknown value with nothing after the colon.
  tree.Root(ROOT)
      .Put(u"Str", kxString, Variant::FromOleStr(u"Ťava \"v\" púšti"))
      .Put(u"Ansi", kxAnsiString, Variant::FromAnsi(u"x"))
      .Put(u"Unk", kxUnknown, Variant(3))
      .Put(u"Bool", kxBoolean, Variant(false))
      .Put(u"Bin", kxBinary, binary)
      .Put(u"Int", kxInteger, Variant(-2))
      .Put(u"Unk2", kxUnknown, Variant(4));
  // \A itself holds no values, so it appears in the dump as a bare header before its subkey.
  tree.Key(ROOT, u"\\A\\B").Put(u"F", kxFloat, Variant(1.5));
  tree.Key(ROOT, u"\\C").Put(u"D", kxDateTime, Variant::FromDate(45000.75)).Put(u"M", kxCurrency,
                                                                                Variant(Currency::FromScaled(25000)));
  auto repository = NewRepository();
  repository->SetRootKey(ROOT);
  log.Clear();
  EXPECT_TRUE(repository->SaveKeyToText(PathOf("dump.txt")));

  // The date, float and currency texts come from the program's own formatting functions, so the
  // expectation follows the format settings in force.
  const String date = CFxDate::DateToStr(45000.75);
  const std::string expected = "[\\]\r\nStr=\"Ťava \"v\" púšti\"\r\nAnsi=ansi:\"x\"\r\nUnk=unknown:\r\n"
                               "Bool=boolean:False\r\nBin=binary:AB01\r\nInt=integer:-2\r\nUnk2=unknown:\r\n\r\n\r\n"
                               "[\\\\A]\r\n\r\n\r\n"
                               "[\\\\A\\B]\r\nF=float:" + StringToUtf8(FloatToStr(1.5)) + "\r\n\r\n\r\n"
                               "[\\\\C]\r\nD=datetime:" + StringToUtf8(date) + "\r\nM=currency:" +
                               StringToUtf8(CurrToStr(Currency::FromScaled(25000))) + "\r\n\r\n\r\n";
  EXPECT_EQ(ReadFile("dump.txt"), Cp1250(expected));
  // The subkeys of the root go to the storage with their two backslashes, and every dump goes
  // back to the key it came from.
  std::vector<String> opens;
  // rfind with position 0 can match only at the start, so it serves as a prefix test.
  for (const String& call : log.Calls())
    if (call.rfind(u"OpenKey", 0) == 0) opens.push_back(call);
  EXPECT_EQ(opens, (S{u"OpenKey \\\\A false", u"OpenKey \\\\A\\B false", u"OpenKey \\\\A false", u"OpenKey \\ false",
                      u"OpenKey \\\\C false", u"OpenKey \\ false"}));
  EXPECT_EQ(repository->GetCurrentPath(), u"\\");
}

// A value that cannot be converted stops the dump with an exception, yet the file is still written
// with what was gathered until then.
TEST_F(ReposTest, SaveKeyToTextKeepsTheLinesBeforeAFailure) {
  tree.Key(ROOT, u"\\K").Put(u"A", kxInteger, Variant(1));
  // Bad is declared as an integer but holds text. It comes after B in the subkey, so the failure
  // strikes one level down, after a good line.
  tree.Key(ROOT, u"\\K\\S").Put(u"B", kxInteger, Variant(2)).Put(u"Bad", kxInteger, Variant::FromOleStr(u"x"));
  auto repository = NewRepository();
  repository->SetRootKey(ROOT);
  ASSERT_TRUE(repository->OpenKey(u"\\K", false));
  EXPECT_THROW(repository->SaveKeyToText(PathOf("dump.txt")), EVariantTypeCastError);
  // The text ends right after B: the failing value leaves no partial line, and the two empty lines
  // that close a key are absent.
  EXPECT_EQ(ReadFile("dump.txt"), Cp1250("[\\K]\r\nA=integer:1\r\n\r\n\r\n[\\K\\S]\r\nB=integer:2\r\n"));
  // The remembered key was opened again on the way out.
  EXPECT_EQ(pooled->CurrentPath(), u"\\K");
  EXPECT_EQ(repository->GetCurrentPath(), u"\\K");
}

TEST_F(ReposTest, SaveKeyToTextFailingToSave) {
  // The key is empty, so the dump itself has nothing to fail on and the error comes from saving
  // into a folder that does not exist. It reaches the caller as an exception, not as a false
  // result.
  tree.Key(ROOT, u"\\K");
  auto repository = NewRepository();
  repository->SetRootKey(ROOT);
  ASSERT_TRUE(repository->OpenKey(u"\\K", false));
  EXPECT_THROW(repository->SaveKeyToText(PathOf("missing/dump.txt")), Exception);
}

}  // namespace
}  // namespace kx
