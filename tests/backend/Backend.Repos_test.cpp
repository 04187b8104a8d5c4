/*
 * Runs the repository and password commands against a fake key tree and checks three things: the
 * items they write to the stream, the calls they make on the repository, and the replies or errors
 * that come back. The fixture's tree holds the data and its log records the calls, so a test can
 * prepare keys directly, send a command, and then compare both the outcome and the exact path
 * taken. The log is emptied before each command, so the calls must be read before the next one is
 * sent. The password tests go through the same route, but the value lies under one fixed key.
 */
#include "backend/Backend.Repos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "RowBufferTestUtils.h"
#include "backend/KxBackendStartup.h"
#include "core/KALCrypt.h"
#include "core/KxCoreStartup.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeBackend.h"
#include "fakes/FakeRepository.h"
#include "fakes/FakeTCP.h"
#include "persist/KxPersistStartup.h"
#include "persist/uKxParameters.h"

namespace kx {
namespace {

using fakes::TCallLog;
using fakes::TFakeContext;
using fakes::TFakeReposTree;
using fakes::TFakeSessionRepository;
using fakes::TLoopbackService;
using fakes::TTCPItems;
using test::Written;
using S = std::vector<String>;

// The cast goes sideways from the message interface to the object behind it. As a cast to a
// reference it throws std::bad_cast if the message is not a TObject, so there is no null to check.
String ReplyClass(const Ref<IMsg>& AMsg) { return dynamic_cast<TObject&>(*AMsg).ClassName(); }

std::string Utf8(StringView AText) { return StringToUtf8(AText); }

// A session whose repository works on one key tree; commands go to it and their replies come
// back through the stream writer and reader.
class ReposCmdTest : public ::testing::Test {
 protected:
  // The layers start from core to backend and are finalized in the opposite order. The repository
  // already exists here, made by its member initializer, and is handed to the session, so commands
  // work on the same tree and log that the tests inspect.
  void SetUp() override {
    InitializeKxCore();
    InitializeKxPersist();
    InitializeKxBackend();
    context = MakeRef<TFakeContext>(log);
    context->session->repository = Ref<ISessionRepository>(repository.get());
    service = MakeRef<TLoopbackService>(Ref<IContext>(context.get()));
  }
  void TearDown() override {
    // The service and the context are let go while the three layers are still up, the service
    // first because it was made over the context.
    service = nullptr;
    context = nullptr;
    FinalizeKxBackend();
    FinalizeKxPersist();
    FinalizeKxCore();
  }

  Ref<IMsg> Send(const Ref<ICmd>& ACmd) {
    // Leaves only the calls of this command in the log, so the expected lists need not account for
    // earlier ones.
    log.Clear();
    return service->Execute(ACmd, {});
  }
  // The calls to the repository, without those of the context and session.
  S RepositoryCalls() const {
    // A reverse search from position 0 can match only at the start of the string, so the
    // comparison with 0 is a test for the prefix.
    S calls;
    for (const String& call : log.Calls())
      if (call.rfind(u"Context.", 0) != 0 && call.rfind(u"Session.", 0) != 0) calls.push_back(call);
    return calls;
  }
  fakes::TFakeComStorage& Storage() { return *repository->storage; }
  // Looks into the tree without sending a command, so the log stays as it was. The result is null
  // when the key holds no DATA. The pointer belongs to the tree, so it is fetched anew after a
  // command that may have replaced the value.
  const fakes::TFakeReposValue* StoredPassword() { return tree.Key(ROOT, u"\\SECURITY").FindValue(u"DATA"); }
  // Goes through Send, so a following RepositoryCalls shows the calls of this verification.
  bool Verify(const String& APassword) {
    return VarToBoolean(As<IValueMsg>(Send(TVerifyPasswordCmd::New(APassword)))->GetValue());
  }
  // A wrong old password comes back as false in the reply, not as an exception.
  bool SetPassword(const String& AOld, const String& ANew) {
    return VarToBoolean(As<IValueMsg>(Send(TSetPasswordCmd::New(AOld, ANew)))->GetValue());
  }

  // The log and the tree must stay declared before the repository: members are initialized in the
  // order of declaration, and the repository's initializer uses both.
  TCallLog log;
  TFakeReposTree tree;
  Ref<TFakeSessionRepository> repository = MakeRef<TFakeSessionRepository>(tree, log);
  Ref<TFakeContext> context;
  Ref<TLoopbackService> service;
};

// A command starts with its class name. Those with a path go on with the root key as a number, the
// count of path parts and the parts themselves, then their own fields. For CURRENT_USER with the
// path A, B this gives Integer 1, Integer 2, String A, String B. An empty path is just the count
// 0.
TEST_F(ReposCmdTest, CommandsOnTheWireItemByItemAndBack) {
  const struct {
    Ref<ICmd> cmd;
    S items;
  } cases[] = {
      {TGetReposKeysCmd::New(CURRENT_USER, {u"A", u"B"}, true, {u"X"}),
       {u"String TGetReposKeysCmd", u"Integer 1", u"Integer 2", u"String A", u"String B", u"Boolean true", u"Integer 1",
        u"String X"}},
      {TGetReposKeysCmd::New(ROOT, {}, false, {}),
       {u"String TGetReposKeysCmd", u"Integer 0", u"Integer 0", u"Boolean false", u"Integer 0"}},
      {TDeleteReposKeyCmd::New(CLASSES_ROOT, {u"A"}, u"K"),
       {u"String TDeleteReposKeyCmd", u"Integer 3", u"Integer 1", u"String A", u"String K"}},
      {TReposValueExistsCmd::New(ROOT, {u"A"}, u"V"),
       {u"String TReposValueExistsCmd", u"Integer 0", u"Integer 1", u"String A", u"String V"}},
      {TGetReposValueNamesCmd::New(CURRENT_MACHINE, {u"A"}),
       {u"String TGetReposValueNamesCmd", u"Integer 2", u"Integer 1", u"String A"}},
      {TGetReposValuesCmd::New(ROOT, {}), {u"String TGetReposValuesCmd", u"Integer 0", u"Integer 0"}},
      {TReadReposValueCmd::New(ROOT, {u"A"}, u"V"),
       {u"String TReadReposValueCmd", u"Integer 0", u"Integer 1", u"String A", u"String V"}},
      {TWriteReposValueCmd::New(ROOT, {u"A"}, u"V", Variant(5)),
       {u"String TWriteReposValueCmd", u"Integer 0", u"Integer 1", u"String A", u"String V", u"OleVariant"}},
      {TDeleteReposValueCmd::New(ROOT, {}, u"V"),
       {u"String TDeleteReposValueCmd", u"Integer 0", u"Integer 0", u"String V"}},
      {TUpdateReposTimestampCmd::New(), {u"String TUpdateReposTimestampCmd"}},
      {TVerifyPasswordCmd::New(u"heslo"), {u"String TVerifyPasswordCmd", u"String heslo"}},
      {TSetPasswordCmd::New(u"staré", u"nové"), {u"String TSetPasswordCmd", u"String staré", u"String nové"}},
  };
  for (const auto& c : cases) {
    const TTCPItems message = Written([&](IKxTCPWriter* w) { TCmd::SerializeTo(w, c.cmd); });
    EXPECT_EQ(fakes::Describe(message), c.items) << Utf8(c.cmd->GetClassName());
    auto reader = MakeRef<fakes::TFakeTCPReader>(message);
    const Ref<ICmd> back = TCmd::DeserializeFrom(reader.get());
    // The reader must use up exactly what was written; an item left over would mean that the two
    // sides disagree about the fields.
    EXPECT_EQ(reader->Left(), 0u);
    // Writing the command that was read back and comparing it with the same list shows that no
    // field was lost or reordered in reading.
    EXPECT_EQ(fakes::Describe(Written([&](IKxTCPWriter* w) { TCmd::SerializeTo(w, back); })), c.items);
  }

  // A description shows a variant only as OleVariant, without its content, so some commands are
  // also checked through their getters. The indexes 0, 7 and 11 point at the rows for getting
  // keys, writing a value and setting the password; a row inserted before them shifts them.
  const TTCPItems message = Written([&](IKxTCPWriter* w) { TCmd::SerializeTo(w, cases[0].cmd); });
  auto reader = MakeRef<fakes::TFakeTCPReader>(message);
  auto keys = As<IGetReposKeysCmd>(TCmd::DeserializeFrom(reader.get()));
  EXPECT_EQ(keys->GetRoot(), CURRENT_USER);
  EXPECT_EQ(keys->GetPath(), (S{u"A", u"B"}));
  EXPECT_TRUE(keys->GetWithValues());
  EXPECT_EQ(keys->GetNames(), S{u"X"});
  const TTCPItems write = Written([&](IKxTCPWriter* w) { TCmd::SerializeTo(w, cases[7].cmd); });
  auto writeReader = MakeRef<fakes::TFakeTCPReader>(write);
  auto written = As<IWriteReposValueCmd>(TCmd::DeserializeFrom(writeReader.get()));
  EXPECT_EQ(written->GetName(), u"V");
  EXPECT_EQ(VarToInteger(written->GetValue()), 5);
  const TTCPItems set = Written([&](IKxTCPWriter* w) { TCmd::SerializeTo(w, cases[11].cmd); });
  auto setReader = MakeRef<fakes::TFakeTCPReader>(set);
  auto setCmd = As<ISetPasswordCmd>(TCmd::DeserializeFrom(setReader.get()));
  EXPECT_EQ(setCmd->GetOldPassword(), u"staré");
  EXPECT_EQ(setCmd->GetNewPassword(), u"nové");
}

// Lists are written as a count followed by their elements, and they nest: a key with values is its
// name, the count of its values, and then a name and a variant for each value.
TEST_F(ReposCmdTest, RepliesOnTheWireItemByItemAndBack) {
  const struct {
    Ref<IMsg> msg;
    S items;
  } cases[] = {
      {TReposKeysMsg::New({}), {u"String TReposKeysMsg", u"Integer 0"}},
      {TReposKeysMsg::New({u"a", u"b"}), {u"String TReposKeysMsg", u"Integer 2", u"String a", u"String b"}},
      {TReposKeysWithValuesMsg::New({TReposKeyItem::Create(u"K", {TReposValueItem::Create(u"V", Variant(1))})}),
       {u"String TReposKeysWithValuesMsg", u"Integer 1", u"String K", u"Integer 1", u"String V", u"OleVariant"}},
      {TReposValuesMsg::New({TReposValueItem::Create(u"V", Variant(1)), TReposValueItem::Create(u"W", Variant(2))}),
       {u"String TReposValuesMsg", u"Integer 2", u"String V", u"OleVariant", u"String W", u"OleVariant"}},
  };
  for (const auto& c : cases) {
    const TTCPItems message = Written([&](IKxTCPWriter* w) { TMsg::SerializeTo(w, c.msg); });
    EXPECT_EQ(fakes::Describe(message), c.items) << Utf8(ReplyClass(c.msg));
    auto reader = MakeRef<fakes::TFakeTCPReader>(message);
    const Ref<IMsg> back = TMsg::DeserializeFrom(reader.get());
    EXPECT_EQ(reader->Left(), 0u);
    EXPECT_EQ(fakes::Describe(Written([&](IKxTCPWriter* w) { TMsg::SerializeTo(w, back); })), c.items);
  }
}

TEST_F(ReposCmdTest, NegativeCountIsACorruptMessage) {
  TTCPItems message = Written([&](IKxTCPWriter* w) { TCmd::SerializeTo(w, TGetReposValuesCmd::New(ROOT, {})); });
  // The items are the class name, the root key and the count of path parts, so index 2 is that
  // count. Reading must fail on -1 instead of taking it for an empty path.
  message[2].Int = -1;
  auto reader = MakeRef<fakes::TFakeTCPReader>(message);
  EXPECT_THROW(TCmd::DeserializeFrom(reader.get()), ETCPError);
}

TEST_F(ReposCmdTest, TheWalkOpensEachKeyOfThePathInTurn) {
  tree.Key(CURRENT_USER, u"\\A\\B").Put(u"V", kxInteger, Variant(3));
  auto value = As<IValueMsg>(Send(TReadReposValueCmd::New(CURRENT_USER, {u"A", u"B"}, u"V")));
  EXPECT_EQ(VarToInteger(value->GetValue()), 3);
  // The root key is chosen first, then the top key is opened by its absolute name, and from there
  // each part is opened relative to the one before. The false means that a missing key is not to
  // be made.
  EXPECT_EQ(RepositoryCalls(),
            (S{u"Set_RootKey 1", u"OpenKey \\ false", u"OpenKey A false", u"OpenKey B false", u"ReadData V"}));

  // An empty path works on the top key of the root key.
  tree.Root(CLASSES_ROOT).Put(u"T", kxString, Variant::FromOleStr(u"top"));
  value = As<IValueMsg>(Send(TReadReposValueCmd::New(CLASSES_ROOT, {}, u"T")));
  EXPECT_EQ(VarToStr(value->GetValue()), u"top");
  EXPECT_EQ(RepositoryCalls(), (S{u"Set_RootKey 3", u"OpenKey \\ false", u"ReadData T"}));
}

TEST_F(ReposCmdTest, MissingPathsAnswerEmpty) {
  tree.Key(ROOT, u"\\A").Put(u"V", kxInteger, Variant(1));
  // A exists and Missing does not, so the walk succeeds for one step before it fails.
  const S missing = {u"A", u"Missing"};
  const struct {
    Ref<ICmd> cmd;
    const char16_t* replyClass;
  } cases[] = {
      {TDeleteReposKeyCmd::New(ROOT, missing, u"K"), u"TEmptyMsg"},
      {TDeleteReposValueCmd::New(ROOT, missing, u"V"), u"TEmptyMsg"},
      {TReposValueExistsCmd::New(ROOT, missing, u"V"), u"TValueMsg"},
      {TReadReposValueCmd::New(ROOT, missing, u"V"), u"TValueMsg"},
      {TGetReposValueNamesCmd::New(ROOT, missing), u"TReposKeysMsg"},
      {TGetReposValuesCmd::New(ROOT, missing), u"TReposValuesMsg"},
      {TGetReposKeysCmd::New(ROOT, missing, false, {}), u"TReposKeysMsg"},
      {TGetReposKeysCmd::New(ROOT, missing, true, {}), u"TReposKeysWithValuesMsg"},
  };
  for (const auto& c : cases) {
    const Ref<IMsg> reply = Send(c.cmd);
    EXPECT_EQ(ReplyClass(reply), c.replyClass) << Utf8(c.cmd->GetClassName());
    // The calls are the same for all the commands: they end at the key that did not open, and
    // nothing is read, listed or deleted in A, the last key that did.
    EXPECT_EQ(RepositoryCalls(), (S{u"Set_RootKey 0", u"OpenKey \\ false", u"OpenKey A false",
                                    u"OpenKey Missing false"}))
        << Utf8(c.cmd->GetClassName());
    Ref<IValueMsg> value;
    // The reply classes differ by command, so each block below applies only when the reply offers
    // its interface.
    if (Supports<IValueMsg>(reply, value)) {
      // Asking whether a value exists must give a real Boolean False, hence the check of the type
      // too. Reading a value gives Unassigned instead.
      if (c.cmd->GetClassName() == u"TReposValueExistsCmd") {
        EXPECT_EQ(VarType(value->GetValue()), varBoolean);
        EXPECT_FALSE(VarToBoolean(value->GetValue()));
      } else {
        EXPECT_TRUE(VarIsEmpty(value->GetValue()));
      }
    }
    Ref<IReposKeysMsg> keys;
    if (Supports<IReposKeysMsg>(reply, keys)) {
      EXPECT_TRUE(keys->GetKeys().empty());
    }
    Ref<IReposKeysWithValuesMsg> keyItems;
    if (Supports<IReposKeysWithValuesMsg>(reply, keyItems)) {
      EXPECT_TRUE(keyItems->GetKeys().empty());
    }
    Ref<IReposValuesMsg> values;
    if (Supports<IReposValuesMsg>(reply, values)) {
      EXPECT_TRUE(values->GetValues().empty());
    }
  }
  // Nothing was made on the way.
  EXPECT_EQ(tree.Key(ROOT, u"\\A").Keys.size(), 0u);
  // The value put there at the start is still the only one, so the delete commands did not fall
  // back to the parent key.
  EXPECT_EQ(tree.Key(ROOT, u"\\A").Values.size(), 1u);
}

TEST_F(ReposCmdTest, WritingMakesEveryMissingKeyOfThePath) {
  EXPECT_EQ(ReplyClass(Send(TWriteReposValueCmd::New(CURRENT_MACHINE, {u"A", u"B"}, u"V", Variant(5)))), u"TEmptyMsg");
  // The walk is the same as for reading, but with true, which lets each step make its key when it
  // is missing.
  EXPECT_EQ(RepositoryCalls(),
            (S{u"Set_RootKey 2", u"OpenKey \\ true", u"OpenKey A true", u"OpenKey B true", u"WriteData V"}));
  const fakes::TFakeReposValue* value = tree.Key(CURRENT_MACHINE, u"\\A\\B").FindValue(u"V");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(VarToInteger(value->Data), 5);
}

// Where reading answers empty, writing has to report the failure, because the value could not be
// stored. The message gives the path up to and including the key that failed: with B refused in A,
// B, C it ends in A\B, and C does not appear.
TEST_F(ReposCmdTest, AKeyThatCannotBeMadeIsAnError) {
  const struct {
    const char16_t* refused;
    S path;
    const char16_t* message;
  } cases[] = {
      {u"\\", {u"A"}, u"Nepodarilo sa otvoriť kľúč v repozitore: \\"},
      {u"A", {u"A", u"B"}, u"Nepodarilo sa otvoriť kľúč v repozitore: A"},
      {u"B", {u"A", u"B", u"C"}, u"Nepodarilo sa otvoriť kľúč v repozitore: A\\B"},
  };
  for (const auto& c : cases) {
    // The assignment replaces the refusal of the previous case, so just one key is refused at a
    // time.
    Storage().Refused = {c.refused};
    EXPECT_EQ(MessageOf<TError>([&] { Send(TWriteReposValueCmd::New(ROOT, c.path, u"V", Variant(1))); }), c.message);
  }
}

TEST_F(ReposCmdTest, DeletingAKey) {
  // K has a subkey, so this also shows that a key which is not empty can be deleted.
  tree.Key(ROOT, u"\\A\\K\\Sub");
  EXPECT_EQ(ReplyClass(Send(TDeleteReposKeyCmd::New(ROOT, {u"A"}, u"K"))), u"TEmptyMsg");
  EXPECT_EQ(RepositoryCalls(), (S{u"Set_RootKey 0", u"OpenKey \\ false", u"OpenKey A false", u"KeyExists K",
                                  u"DeleteKey K"}));
  EXPECT_EQ(tree.Key(ROOT, u"\\A").Find(u"K"), nullptr);

  // A missing key is not deleted and not an error.
  EXPECT_EQ(ReplyClass(Send(TDeleteReposKeyCmd::New(ROOT, {u"A"}, u"K"))), u"TEmptyMsg");
  EXPECT_EQ(RepositoryCalls(), (S{u"Set_RootKey 0", u"OpenKey \\ false", u"OpenKey A false", u"KeyExists K"}));

  tree.Key(ROOT, u"\\A\\B\\K");
  tree.Key(ROOT, u"\\K");
  // The keys K are made first because a missing one would end quietly at KeyExists and never reach
  // the refused delete. In the message the path parts are joined by a backslash and the key
  // follows a slash, so an empty path leaves just /K.
  Storage().Refused = {u"K"};
  EXPECT_EQ(MessageOf<TError>([&] { Send(TDeleteReposKeyCmd::New(ROOT, {u"A", u"B"}, u"K")); }),
            u"Nepodarilo sa zmazať kľúč v repozitore: A\\B/K");
  EXPECT_EQ(MessageOf<TError>([&] { Send(TDeleteReposKeyCmd::New(ROOT, {}, u"K")); }),
            u"Nepodarilo sa zmazať kľúč v repozitore: /K");
}

TEST_F(ReposCmdTest, ValuesOfAKey) {
  tree.Key(ROOT, u"\\A").Put(u"N", kxInteger, Variant(1)).Put(u"S", kxString, Variant::FromOleStr(u"s"));

  EXPECT_TRUE(VarToBoolean(As<IValueMsg>(Send(TReposValueExistsCmd::New(ROOT, {u"A"}, u"S")))->GetValue()));
  EXPECT_FALSE(VarToBoolean(As<IValueMsg>(Send(TReposValueExistsCmd::New(ROOT, {u"A"}, u"X")))->GetValue()));
  EXPECT_EQ(As<IReposKeysMsg>(Send(TGetReposValueNamesCmd::New(ROOT, {u"A"})))->GetKeys(), (S{u"N", u"S"}));

  const auto values = As<IReposValuesMsg>(Send(TGetReposValuesCmd::New(ROOT, {u"A"})))->GetValues();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].Name, u"N");
  EXPECT_EQ(VarToInteger(values[0].Value), 1);
  EXPECT_EQ(values[1].Name, u"S");
  EXPECT_EQ(VarToStr(values[1].Value), u"s");
  // The names are listed once and then read one by one, which is why the values come in the order
  // of the listing.
  EXPECT_EQ(RepositoryCalls(), (S{u"Set_RootKey 0", u"OpenKey \\ false", u"OpenKey A false", u"GetValueNames",
                                  u"ReadData N", u"ReadData S"}));

  EXPECT_EQ(ReplyClass(Send(TDeleteReposValueCmd::New(ROOT, {u"A"}, u"N"))), u"TEmptyMsg");
  // The second delete finds no N any more and still gets the same empty reply, so deleting a value
  // can be repeated without an error.
  EXPECT_EQ(ReplyClass(Send(TDeleteReposValueCmd::New(ROOT, {u"A"}, u"N"))), u"TEmptyMsg");
  EXPECT_EQ(tree.Key(ROOT, u"\\A").FindValue(u"N"), nullptr);
}

TEST_F(ReposCmdTest, KeysWithAndWithoutTheirValues) {
  tree.Key(ROOT, u"\\A\\S1").Put(u"a", kxInteger, Variant(1)).Put(u"b", kxInteger, Variant(2));
  tree.Key(ROOT, u"\\A\\S2").Put(u"b", kxInteger, Variant(3));

  // Without values the list of names has no effect: both subkeys come back although neither holds
  // a value called ignored.
  EXPECT_EQ(As<IReposKeysMsg>(Send(TGetReposKeysCmd::New(ROOT, {u"A"}, false, {u"ignored"})))->GetKeys(),
            (S{u"S1", u"S2"}));

  // Each subkey with its own values.
  auto keys = As<IReposKeysWithValuesMsg>(Send(TGetReposKeysCmd::New(ROOT, {u"A"}, true, {})))->GetKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].Key, u"S1");
  ASSERT_EQ(keys[0].Values.size(), 2u);
  EXPECT_EQ(keys[0].Values[1].Name, u"b");
  EXPECT_EQ(VarToInteger(keys[0].Values[1].Value), 2);
  EXPECT_EQ(keys[1].Key, u"S2");
  ASSERT_EQ(keys[1].Values.size(), 1u);
  // Subkeys are opened relative to the current key, so the path is remembered once and reopened
  // after each subkey. Without the return to \A, S2 would be looked for inside S1. The last return
  // leaves the repository at \A again.
  EXPECT_EQ(RepositoryCalls(),
            (S{u"Set_RootKey 0", u"OpenKey \\ false", u"OpenKey A false", u"GetKeyNames", u"Get_CurrentPath",
               u"OpenKey S1 false", u"GetValueNames", u"ReadData a", u"ReadData b", u"OpenKey \\A false",
               u"OpenKey S2 false", u"GetValueNames", u"ReadData b", u"OpenKey \\A false"}));

  // Exactly the listed names, in their order, also those a subkey does not hold.
  keys = As<IReposKeysWithValuesMsg>(Send(TGetReposKeysCmd::New(ROOT, {u"A"}, true, {u"b", u"z"})))->GetKeys();
  ASSERT_EQ(keys.size(), 2u);
  // Both subkeys hold b and neither holds z. A missing value still takes its place in the list
  // with Unassigned, so every subkey has the same names at the same positions; S1's own value a is
  // left out because it was not asked for.
  for (const auto& key : keys) {
    ASSERT_EQ(key.Values.size(), 2u);
    EXPECT_EQ(key.Values[0].Name, u"b");
    EXPECT_EQ(key.Values[1].Name, u"z");
    EXPECT_TRUE(VarIsEmpty(key.Values[1].Value));
  }
  EXPECT_EQ(VarToInteger(keys[1].Values[0].Value), 3);

  // A subkey that was listed but does not open is an error, unlike a missing path, which answers
  // empty. The message names the subkey with its path.
  Storage().Refused = {u"S2"};
  EXPECT_EQ(MessageOf<TError>([&] { Send(TGetReposKeysCmd::New(ROOT, {u"A"}, true, {})); }),
            u"Nepodarilo sa otvoriť kľúč v repozitore: A\\S2");
  // A repository that cannot go back to a key it was just in is broken.
  Storage().Refused = {u"\\A"};
  EXPECT_THROW(Send(TGetReposKeysCmd::New(ROOT, {u"A"}, true, {})), EAssertionFailed);
}

TEST_F(ReposCmdTest, TheTimestampIsRenewed) {
  EXPECT_EQ(ReplyClass(Send(TUpdateReposTimestampCmd::New())), u"TEmptyMsg");
  // No root key is chosen and no key is opened, since the timestamp belongs to the repository as a
  // whole.
  EXPECT_EQ(RepositoryCalls(), S{u"SetTimestamp"});
  // Kept as a copy, because the next command overwrites the field and the two values have to be
  // compared.
  const TGUID first = repository->Timestamp;
  Send(TUpdateReposTimestampCmd::New());
  EXPECT_NE(first, TGUID());
  EXPECT_NE(repository->Timestamp, first);
}

TEST_F(ReposCmdTest, EnvironmentsOfTheReplies) {
  // The whole list is offered under the single name Keys, matched with its case, as an array that
  // starts at 0.
  Ref<IEnv> env = TReposKeysMsg::New({u"x", u"y"})->NewEnv();
  Variant keys = env->Apply(u"Keys");
  ASSERT_TRUE(VarIsArray(keys));
  EXPECT_EQ(VarArrayLowBound(keys, 1), 0);
  EXPECT_EQ(VarArrayHighBound(keys, 1), 1);
  EXPECT_EQ(VarToStr(VarArrayGet(keys, {0})), u"x");
  EXPECT_EQ(VarToStr(VarArrayGet(keys, {1})), u"y");
  EXPECT_TRUE(VarIsEmpty(env->Apply(u"keys")));

  keys = TReposKeysMsg::New({})->NewEnv()->Apply(u"Keys");
  ASSERT_TRUE(VarIsArray(keys));
  EXPECT_EQ(VarArrayLowBound(keys, 1), 0);
  // An empty list is still an array, with bounds 0 and -1, so a loop from the low to the high
  // bound runs zero times and needs no special case.
  EXPECT_EQ(VarArrayHighBound(keys, 1), -1);

  // A reply of keys with values does not offer its keys by name: K is in the list and yet the
  // answer is Unassigned.
  EXPECT_TRUE(VarIsEmpty(TReposKeysWithValuesMsg::New({TReposKeyItem::Create(u"K", {})})->NewEnv()->Apply(u"K")));

  env = TReposValuesMsg::New({TReposValueItem::Create(u"A", Variant(1)), TReposValueItem::Create(u"B", Variant(2)),
                              TReposValueItem::Create(u"A", Variant(3))})
            ->NewEnv();
  // A is listed twice, with 1 and with 3, and the first entry wins.
  EXPECT_EQ(VarToInteger(env->Apply(u"A")), 1);
  EXPECT_EQ(VarToInteger(env->Apply(u"B")), 2);
  EXPECT_TRUE(VarIsEmpty(env->Apply(u"C")));
  EXPECT_TRUE(VarIsEmpty(TReposValuesMsg::New({})->NewEnv()->Apply(u"A")));

  // A nested command's child sees the listed keys.
  tree.Key(ROOT, u"\\A\\S1");
  const auto reply = As<INestedMsg>(Send(TNestedCmd::New(u"Repo", TGetReposKeysCmd::New(ROOT, {u"A"}, false, {}),
                                                         TEmptyCmd::New())));
  // The nested reply keeps the reply of the outer command as its parent.
  EXPECT_EQ(ReplyClass(reply->GetParent()), u"TReposKeysMsg");
}

// A missing key and a key without DATA both count as the empty password: the empty text verifies
// and x does not.
TEST_F(ReposCmdTest, AnUnsetPasswordVerifiesEmpty) {
  EXPECT_TRUE(Verify(u""));
  // The key is opened in one step by its absolute name, without the walk from the top key that the
  // commands with a path make. When it does not open, the check ends there; once the key exists,
  // the next step is to ask for DATA.
  EXPECT_EQ(RepositoryCalls(), (S{u"Set_RootKey 0", u"OpenKey \\SECURITY false"}));
  EXPECT_FALSE(Verify(u"x"));
  tree.Key(ROOT, u"\\SECURITY");
  EXPECT_TRUE(Verify(u""));
  EXPECT_EQ(RepositoryCalls(), (S{u"Set_RootKey 0", u"OpenKey \\SECURITY false", u"ValueExists DATA"}));
}

TEST_F(ReposCmdTest, SettingAndVerifyingThePassword) {
  // With no password set yet, the empty text is the right old password.
  EXPECT_TRUE(SetPassword(u"", u"Tajné"));
  const fakes::TFakeReposValue* stored = StoredPassword();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Type, kxString);
  EXPECT_EQ(VarType(stored->Data), varOleStr);
  // The text is stored scrambled: it differs from the password but can be turned back into it,
  // which the next line does.
  EXPECT_NE(VarToStr(stored->Data), u"Tajné");
  EXPECT_EQ(KALPassword::Unscramble(VarToStr(stored->Data)), u"Tajné");
  // Setting the password leaves the repository at the top key, not inside \SECURITY.
  EXPECT_EQ(Storage().CurrentPath(), u"\\");

  EXPECT_TRUE(Verify(u"Tajné"));
  EXPECT_FALSE(Verify(u"tajné"));
  EXPECT_FALSE(Verify(u""));

  // A wrong old password changes nothing.
  const String before = VarToStr(StoredPassword()->Data);
  EXPECT_FALSE(SetPassword(u"tajné", u"iné"));
  EXPECT_EQ(VarToStr(StoredPassword()->Data), before);
  EXPECT_TRUE(Verify(u"Tajné"));

  EXPECT_TRUE(SetPassword(u"Tajné", u"nové"));
  EXPECT_TRUE(Verify(u"nové"));
  EXPECT_FALSE(Verify(u"Tajné"));
  // The password lives under ROOT whatever root key the repository was left in.
  Send(TWriteReposValueCmd::New(CURRENT_USER, {u"X"}, u"V", Variant(1)));
  EXPECT_TRUE(Verify(u"nové"));
}

// The older form is a binary value made by a string parameter. The first verification accepts it,
// deletes it and stores the same password as scrambled text, so even a command that only asks
// changes the repository here.
TEST_F(ReposCmdTest, TheOlderPasswordFormIsMovedOnTheFirstRead) {
  TKxStringParameter older;
  older.SetAsString(u"staré heslo");
  tree.Key(ROOT, u"\\SECURITY").Put(u"DATA", kxBinary, older.SaveToVariant());

  EXPECT_TRUE(Verify(u"staré heslo"));
  const S calls = RepositoryCalls();
  // Only the deletion is looked for, so the test does not depend on the full order of calls during
  // the move.
  EXPECT_NE(std::find(calls.begin(), calls.end(), u"DeleteValue DATA"), calls.end());
  const fakes::TFakeReposValue* stored = StoredPassword();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Type, kxString);
  EXPECT_EQ(KALPassword::Unscramble(VarToStr(stored->Data)), u"staré heslo");

  // Later reads find the text form.
  EXPECT_TRUE(Verify(u"staré heslo"));
  // The data type is asked for before the data, which is how the two forms are told apart. With
  // the text form in place, nothing is deleted or written any more.
  EXPECT_EQ(RepositoryCalls(), (S{u"Set_RootKey 0", u"OpenKey \\SECURITY false", u"ValueExists DATA",
                                  u"GetDataType DATA", u"ReadData DATA"}));
}

}  // namespace
}  // namespace kx
