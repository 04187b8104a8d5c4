/*
 * Tests the backend's commands and replies: how they are written to a message and read back, how
 * registries find a class by its name, and what the built-in commands do when run. Wire tests
 * write an object, compare the message item by item, read it back through the registry and write
 * it again. Run tests execute commands directly against a fake context whose log shows the calls
 * they made, while the probe command keeps its own list of runs. The last tests cover commands run
 * under a named lock, including failure, nesting and two threads.
 */
#include "backend/Backend.Types.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "backend/KxBackendStartup.h"
#include "core/KxCoreStartup.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeBackend.h"
#include "fakes/FakeTCP.h"
#include "RowBufferTestUtils.h"
#include "platform/rtl/Clock.h"

namespace kx {
namespace {

using fakes::TCallLog;
using fakes::TFakeContext;
using fakes::TFakeTCPReader;
using fakes::TFakeTCPWriter;
using fakes::TTCPItem;
using fakes::TTCPItems;
using test::Written;

// Answers TValueMsg with its number; the number travels.
class TProbeCmd : public TCmd {
  KX_BACKEND_CMD_CLASS(TProbeCmd)

 public:
  static Ref<ICmd> New(std::int32_t AValue) {
    auto cmd = MakeRef<TProbeCmd>();
    cmd->fValue = AValue;
    return Ref<ICmd>(cmd);
  }
  void Serialize(IKxTCPWriter* AWriter) override { AWriter->WriteInteger(fValue); }
  void Deserialize(IKxTCPReader* AReader) override { fValue = AReader->ReadInteger(); }
  Ref<IMsg> Run(const Ref<IContext>&) override {
    // Leaves a trace of each run, which lets tests prove that a command did not run as well as
    // that it did.
    Ran().Add(u"TProbeCmd " + IntToStr(fValue));
    return TValueMsg::New(fValue);
  }
  // The list is static because a command read from a message is a new object that the test never
  // holds. It outlives a single case, so SetUp clears it.
  static TCallLog& Ran() {
    static TCallLog log;
    return log;
  }

 private:
  std::int32_t fValue = 0;
};

// Its name differs from TProbeCmd's in letter case only.
class TPROBECMD : public TCmd {
  KX_BACKEND_CMD_CLASS(TPROBECMD)

 public:
  Ref<IMsg> Run(const Ref<IContext>&) override { return TEmptyMsg::New(); }
};

// Two replies whose names differ in letter case only, the counterpart of the two probe commands.
class TProbeMsg : public TMsg {
  KX_BACKEND_MSG_CLASS(TProbeMsg)
};
class TPROBEMSG : public TMsg {
  KX_BACKEND_MSG_CLASS(TPROBEMSG)
};

// Answers the value its context's environment gives for a name.
class TEnvProbeCmd : public TCmd {
  KX_BACKEND_CMD_CLASS(TEnvProbeCmd)

 public:
  static Ref<ICmd> New(const String& AName) {
    auto cmd = MakeRef<TEnvProbeCmd>();
    cmd->fName = AName;
    return Ref<ICmd>(cmd);
  }
  void Serialize(IKxTCPWriter* AWriter) override { AWriter->WriteString(fName); }
  void Deserialize(IKxTCPReader* AReader) override { fName = AReader->ReadString(); }
  // An unknown name gives an empty variant, which still comes back inside a value message and not
  // as an empty reply.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override { return TValueMsg::New(AContext->GetEnv()->Apply(fName)); }

 private:
  String fName;
};

// Runs a test's procedure; never sent.
class TCallCmd : public TCmd {
  KX_BACKEND_CMD_CLASS(TCallCmd)

 public:
  using TBody = std::function<Ref<IMsg>(const Ref<IContext>&)>;
  static Ref<ICmd> New(TBody ABody) {
    auto cmd = MakeRef<TCallCmd>();
    cmd->fBody = std::move(ABody);
    return Ref<ICmd>(cmd);
  }
  // An instance made without New has no body, and calling an empty std::function throws
  // std::bad_function_call.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override { return fBody(AContext); }

 private:
  TBody fBody;
};

template <typename T, typename S>
T* ObjectOf(const Ref<S>& AValue) {
  return dynamic_cast<T*>(AValue.get());
}

// Casts across from the interface to the object behind it. The message must not be nil, and the
// reference form of the cast throws std::bad_cast if the object is no TObject.
String ClassOf(const Ref<IMsg>& AMsg) { return dynamic_cast<TObject&>(*AMsg).ClassName(); }

// The message of an assertion without its unit and line.
template <typename F>
String CmdAssertionText(F&& AAction) {
  const String text = MessageOf<EAssertionFailed>(std::forward<F>(AAction));
  const auto cut = text.find(u" (Backend.Types, line ");
  return cut == String::npos ? text : text.substr(0, cut);
}


class BackendTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    InitializeKxBackend();
    // The order matters: of two names that differ only in case the first one registered wins, and
    // the tests expect that to be TProbeCmd. The same holds for the replies below.
    TCmd::Register({TProbeCmd::StaticClass(), TPROBECMD::StaticClass(), TEnvProbeCmd::StaticClass()});
    TMsg::Register({TProbeMsg::StaticClass(), TPROBEMSG::StaticClass()});
    TProbeCmd::Ran().Clear();
    context = MakeRef<TFakeContext>(log);
  }
  void TearDown() override {
    context = nullptr;
    FinalizeKxBackend();
    FinalizeKxCore();
  }

  // Reads the command back from its message; every item must be read.
  Ref<ICmd> ReadCmd(const TTCPItems& AItems) {
    auto reader = MakeRef<TFakeTCPReader>(AItems);
    Ref<ICmd> cmd = TCmd::DeserializeFrom(reader.get());
    // Leftover items mean that reading took less than writing produced, which would shift whatever
    // follows in a longer message.
    EXPECT_EQ(reader->Left(), 0u);
    return cmd;
  }
  Ref<IMsg> ReadMsg(const TTCPItems& AItems) {
    auto reader = MakeRef<TFakeTCPReader>(AItems);
    Ref<IMsg> msg = TMsg::DeserializeFrom(reader.get());
    EXPECT_EQ(reader->Left(), 0u);
    return msg;
  }
  // Gives the fake as the interface that commands expect, while tests keep the concrete type to
  // set its session and environment.
  Ref<IContext> Context() { return Ref<IContext>(context.get()); }
  std::vector<String> SessionCalls() {
    std::vector<String> calls;
    // Keeps calls on the session and the release of it, and drops the rest, such as
    // Context.GetSession. Searching backwards from position 0 can match only at the start, so this
    // is a prefix test.
    for (const String& call : log.Calls())
      if (call.rfind(u"Session.", 0) == 0 || call == u"Context.ReleaseSession") calls.push_back(call);
    return calls;
  }

  // The context logs into this, so it is declared first and destroyed last.
  TCallLog log;
  Ref<TFakeContext> context;
};

using S = std::vector<String>;

TEST_F(BackendTypesTest, CommandsOnTheWireItemByItemAndBack) {
  // Each command starts with its class name, followed by its own items. A batch puts its count
  // before its commands: an empty command and probe 4 make five items, namely the batch name, 2,
  // TEmptyCmd, TProbeCmd and 4.
  const struct {
    Ref<ICmd> cmd;
    S items;
  } cases[] = {
      {TEmptyCmd::New(), {u"String TEmptyCmd"}},
      {TNopeCmd::New(), {u"String TNopeCmd"}},
      {TReleaseSessionCmd::New(), {u"String TReleaseSessionCmd"}},
      {TBatchCmd::New({}), {u"String TBatchCmd", u"Integer 0"}},
      {TBatchCmd::New(TVec<Ref<ICmd>>::FromArray({Ref<ICmd>(TEmptyCmd::New()), TProbeCmd::New(4)})),
       {u"String TBatchCmd", u"Integer 2", u"String TEmptyCmd", u"String TProbeCmd", u"Integer 4"}},
      {TNestedCmd::New(u"Row", TProbeCmd::New(1), TNopeCmd::New()),
       {u"String TNestedCmd", u"String Row", u"String TProbeCmd", u"Integer 1", u"String TNopeCmd"}},
      {TWithLockCmd::New(u"L1", TBatchCmd::New({})),
       {u"String TWithLockCmd", u"String L1", u"String TBatchCmd", u"Integer 0"}},
  };
  for (const auto& c : cases) {
    const TTCPItems message = Written([&](IKxTCPWriter* w) { TCmd::SerializeTo(w, c.cmd); });
    EXPECT_EQ(fakes::Describe(message), c.items);
    const Ref<ICmd> back = ReadCmd(message);
    EXPECT_EQ(back->GetClassName(), c.cmd->GetClassName());
    // Writing the copy again compares the fields too; the class name alone would match even if a
    // field had been lost in reading.
    EXPECT_EQ(fakes::Describe(Written([&](IKxTCPWriter* w) { TCmd::SerializeTo(w, back); })), c.items);
  }
  // Parent and child are of different classes here, so reading them in the wrong order would show.
  const auto nested = As<INestedCmd>(ReadCmd(
      Written([&](IKxTCPWriter* w) { TCmd::SerializeTo(w, TNestedCmd::New(u"Row", TEmptyCmd::New(), TNopeCmd::New())); })));
  EXPECT_EQ(nested->GetVariable(), u"Row");
  EXPECT_TRUE(Supports<IEmptyCmd>(nested->GetParent()));
  EXPECT_TRUE(Supports<INopeCmd>(nested->GetChild()));
  EXPECT_TRUE(TEmptyCmd::New()->GetTriggeredByUser());
}

TEST_F(BackendTypesTest, RepliesOnTheWireItemByItemAndBack) {
  // A variant is described by its type only, without its value. That is why the text of a value
  // message is checked separately after the loop.
  const struct {
    Ref<IMsg> msg;
    S items;
  } cases[] = {
      {TEmptyMsg::New(), {u"String TEmptyMsg"}},
      {TBatchMsg::New({}), {u"String TBatchMsg", u"Integer 0"}},
      {TBatchMsg::New(TVec<Ref<IMsg>>::FromArray({Ref<IMsg>(TCachedMsg::New(u"K")), TEmptyMsg::New()})),
       {u"String TBatchMsg", u"Integer 2", u"String TCachedMsg", u"String K", u"String TEmptyMsg"}},
      {TNestedMsg::New(TValueMsg::New(5), TEmptyMsg::New()),
       {u"String TNestedMsg", u"String TValueMsg", u"OleVariant", u"String TEmptyMsg"}},
      {TOptionalMsg::New(nullptr), {u"String TOptionalMsg", u"Boolean false"}},
      {TOptionalMsg::New(TCachedMsg::New(u"A1")),
       {u"String TOptionalMsg", u"Boolean true", u"String TCachedMsg", u"String A1"}},
      {TCachedMsg::New(u"key"), {u"String TCachedMsg", u"String key"}},
      {TValueMsg::New(u"text"), {u"String TValueMsg", u"OleVariant"}},
  };
  for (const auto& c : cases) {
    const TTCPItems message = Written([&](IKxTCPWriter* w) { TMsg::SerializeTo(w, c.msg); });
    EXPECT_EQ(fakes::Describe(message), c.items);
    const Ref<IMsg> back = ReadMsg(message);
    EXPECT_EQ(ClassOf(back), ClassOf(c.msg));
    EXPECT_EQ(fakes::Describe(Written([&](IKxTCPWriter* w) { TMsg::SerializeTo(w, back); })), c.items);
  }
  const auto value = As<IValueMsg>(ReadMsg(Written([&](IKxTCPWriter* w) { TMsg::SerializeTo(w, TValueMsg::New(u"text")); })));
  EXPECT_EQ(VarToStr(value->GetValue()), u"text");
  // The flag false ends the message, with no reply after it. The environment must still be usable
  // then, and it knows no names.
  const auto none = As<IOptionalMsg>(ReadMsg({TTCPItem::OfString(u"TOptionalMsg"), TTCPItem::OfBoolean(false)}));
  EXPECT_FALSE(none->GetMsg());
  EXPECT_TRUE(VarIsEmpty(none->NewEnv()->Apply(u"Value")));
}

TEST_F(BackendTypesTest, OptionalReplyForgetsItsReplyBeforeReading) {
  // The object starts out holding a reply, so a Deserialize that merely skipped the absent one
  // would leave the old reply in place.
  auto optional = TOptionalMsg::New(TValueMsg::New(1));
  const TTCPItems absent{TTCPItem::OfBoolean(false)};
  auto reader = MakeRef<TFakeTCPReader>(absent);
  // Deserialize is called on the object itself and not through the registry, so the message begins
  // with the flag and has no class name.
  optional->Deserialize(reader.get());
  EXPECT_FALSE(optional->GetMsg());
}

TEST_F(BackendTypesTest, RegistriesFindNamesWithoutRegardToCase) {
  // The first of two names that differ in case keeps its class.
  for (const char16_t* name : {u"TProbeCmd", u"TPROBECMD", u"tprobecmd"}) {
    // All three spellings must give TProbeCmd, even the exact name of the other class. The integer
    // is there for it to read, since ReadCmd expects nothing to be left.
    const Ref<ICmd> cmd = ReadCmd({TTCPItem::OfString(name), TTCPItem::OfInteger(3)});
    EXPECT_EQ(cmd->GetClassName(), u"TProbeCmd") << StringToUtf8(name);
  }
  for (const char16_t* name : {u"TProbeMsg", u"TPROBEMSG", u"TEMPTYMSG"}) {
    const Ref<IMsg> msg = ReadMsg({TTCPItem::OfString(name)});
    // The second letter tells the expected class: TEMPTYMSG has an E there, the two probe names a
    // P. It also shows that built-in names are found in any case.
    EXPECT_EQ(ClassOf(msg), name[1] == u'E' ? u"TEmptyMsg" : u"TProbeMsg") << StringToUtf8(name);
  }
  // Registering again changes nothing.
  TCmd::Register({TPROBECMD::StaticClass()});
  EXPECT_EQ(ReadCmd({TTCPItem::OfString(u"TPROBECMD"), TTCPItem::OfInteger(0)})->GetClassName(), u"TProbeCmd");
}

TEST_F(BackendTypesTest, UnknownClassNamesStopAfterTheName) {
  // The %s in the name must come out unchanged in the error text, so the name may be inserted as
  // data but not treated as a format.
  const TTCPItems message{TTCPItem::OfString(u"TMissing%s"), TTCPItem::OfInteger(1)};
  auto reader = MakeRef<TFakeTCPReader>(message);
  EXPECT_EQ(CmdAssertionText([&] { TCmd::DeserializeFrom(reader.get()); }),
            u"Backend class name TMissing%s not registered.");
  // One item is left: the lookup fails right after the name, before the integer that follows it is
  // touched.
  EXPECT_EQ(reader->Left(), 1u);
  auto msgReader = MakeRef<TFakeTCPReader>(message);
  EXPECT_EQ(CmdAssertionText([&] { TMsg::DeserializeFrom(msgReader.get()); }),
            u"\"TMissing%s\" not register on backend messages.");
  EXPECT_EQ(msgReader->Left(), 1u);

  // The registries go with the unit's end and come back with its start.
  FinalizeBackendTypes();
  // Once the registries are gone, even a built-in command is unknown.
  EXPECT_EQ(CmdAssertionText([&] { ReadCmd({TTCPItem::OfString(u"TEmptyCmd")}); }),
            u"Backend class name TEmptyCmd not registered.");
  // Brings the built-in classes back. The probe classes are not part of this, as they are
  // registered in SetUp only.
  InitializeBackendTypes();
  EXPECT_EQ(ReadCmd({TTCPItem::OfString(u"TEmptyCmd")})->GetClassName(), u"TEmptyCmd");
}

TEST_F(BackendTypesTest, NegativeCountIsACorruptMessage) {
  const TTCPItems batchCmd{TTCPItem::OfString(u"TBatchCmd"), TTCPItem::OfInteger(-1)};
  EXPECT_EQ(MessageOf<ETCPError>([&] { ReadCmd(batchCmd); }), u"Corrupt backend message: a count of -1 items.");
  // The lowest 32-bit integer is written as a subtraction because 2147483648 does not fit an int.
  // It checks that the extreme value is reported correctly and not negated or wrapped.
  const TTCPItems batchMsg{TTCPItem::OfString(u"TBatchMsg"), TTCPItem::OfInteger(-2147483647 - 1)};
  EXPECT_EQ(MessageOf<ETCPError>([&] { ReadMsg(batchMsg); }),
            u"Corrupt backend message: a count of -2147483648 items.");
  // A key record carries no class name in front, so its negative count is the second item. Only
  // the kind of the exception is checked here, not its text.
  const TTCPItems keyItem{TTCPItem::OfString(u"K"), TTCPItem::OfInteger(-5)};
  auto reader = MakeRef<TFakeTCPReader>(keyItem);
  EXPECT_NE(MessageOf<ETCPError>([&] { TReposKeyItem::DeserializeFrom(reader.get()); }), u"<no exception>");
  // A count larger than the message fails on the first missing item, without a buffer of its size.
  const TTCPItems huge{TTCPItem::OfString(u"TBatchCmd"), TTCPItem::OfInteger(2147483647),
                       TTCPItem::OfString(u"TEmptyCmd")};
  // The one item present is read, and the second read meets the end of the message. The count
  // announced 2147483647 items, so reserving room for them up front would fail in quite another
  // way.
  EXPECT_EQ(MessageOf<ETCPError>([&] { ReadCmd(huge); }), u"read past the end of the message");
}

TEST_F(BackendTypesTest, RecordsOnTheWire) {
  const TReposKeyItem key = TReposKeyItem::Create(
      u"Key1", {TReposValueItem::Create(u"A", 1), TReposValueItem::Create(u"B", u"two")});
  const TTCPItems keyMessage = Written([&](IKxTCPWriter* w) { TReposKeyItem::SerializeTo(w, key); });
  // Records are written without a class name: first the key, then the number of values, then a
  // name and a variant for each.
  EXPECT_EQ(fakes::Describe(keyMessage), (S{u"String Key1", u"Integer 2", u"String A", u"OleVariant", u"String B",
                                            u"OleVariant"}));
  auto keyReader = MakeRef<TFakeTCPReader>(keyMessage);
  const TReposKeyItem keyBack = TReposKeyItem::DeserializeFrom(keyReader.get());
  EXPECT_EQ(keyReader->Left(), 0u);
  EXPECT_EQ(keyBack.Key, u"Key1");
  ASSERT_EQ(keyBack.Values.size(), 2u);
  EXPECT_EQ(keyBack.Values[1].Name, u"B");
  EXPECT_EQ(VarToStr(keyBack.Values[1].Value), u"two");
  EXPECT_EQ(VarToInteger(keyBack.Values[0].Value), 1);

  constexpr TGUID kId = TGUID::FromLiteral("{0A0B0C0D-0001-0002-0304-050607080910}");
  const TSessionConnectionItem item = TSessionConnectionItem::Create(kId, true, u"secret", u"client 7", false);
  EXPECT_FALSE(item.SessionID.IsEmpty());
  // Create makes a new session ID on each call, so two items with the same ID still differ in
  // SessionID.
  EXPECT_NE(TSessionConnectionItem::Create(kId, true, u"", u"", false).SessionID, item.SessionID);
  const TTCPItems itemMessage = Written([&](IKxTCPWriter* w) { TSessionConnectionItem::SerializeTo(w, item); });
  // The generated session ID is written ahead of the given ID. Both are GUIDs, so swapping them
  // would still read without an error, and only the comparison of values would show it.
  EXPECT_EQ(fakes::Describe(itemMessage),
            (S{u"Guid " + item.SessionID.ToString(), u"Guid " + kId.ToString(), u"Boolean true", u"String secret",
               u"String client 7", u"Boolean false"}));
  auto itemReader = MakeRef<TFakeTCPReader>(itemMessage);
  const TSessionConnectionItem itemBack = TSessionConnectionItem::DeserializeFrom(itemReader.get());
  EXPECT_EQ(itemReader->Left(), 0u);
  EXPECT_EQ(itemBack.SessionID, item.SessionID);
  EXPECT_EQ(itemBack.ID, kId);
  EXPECT_TRUE(itemBack.ServiceMode);
  EXPECT_EQ(itemBack.Passphrase, u"secret");
  EXPECT_EQ(itemBack.ClientIdentifier, u"client 7");
  EXPECT_FALSE(itemBack.IsSupporting);

  // An optional value: a flag, and the value only when present.
  const auto writeText = [](IKxTCPWriter* w, const String& s) { w->WriteString(s); };
  // The first argument of Create says whether the value is missing, so false means present. The
  // wire uses the opposite sense: the flag true is followed by the value "x".
  const TTCPItems just =
      Written([&](IKxTCPWriter* w) { TMaybeHelper::Serialize(w, TMaybe<String>::Create(false, u"x"), writeText); });
  EXPECT_EQ(fakes::Describe(just), (S{u"Boolean true", u"String x"}));
  const TTCPItems nothing = Written([&](IKxTCPWriter* w) { TMaybeHelper::Serialize(w, TMaybe<String>(), writeText); });
  EXPECT_EQ(fakes::Describe(nothing), (S{u"Boolean false"}));
  const auto readText = [](IKxTCPReader* r) { return r->ReadString(); };
  auto justReader = MakeRef<TFakeTCPReader>(just);
  const TMaybe<String> justBack = TMaybeHelper::Deserialize(justReader.get(), readText);
  EXPECT_TRUE(justBack.IsJust());
  EXPECT_EQ(justBack.fValue, u"x");
  auto nothingReader = MakeRef<TFakeTCPReader>(nothing);
  // Only the flag is in this message, so calling readText would run past its end.
  EXPECT_TRUE(TMaybeHelper::Deserialize(nothingReader.get(), readText).IsNothing());

  // The false again marks the object ID as present, while the empty braces leave the SQL command
  // without a value.
  const THoldSQLCommand held = THoldSQLCommand::Create(kId, 7, TMaybe<String>::Create(false, u"OBJ"), {});
  EXPECT_EQ(held.PersistClassId, kId);
  EXPECT_EQ(held.Code, 7);
  EXPECT_EQ(held.ObjId.fValue, u"OBJ");
  EXPECT_FALSE(held.SQLCommand.Value);
}

TEST_F(BackendTypesTest, EnvironmentsOfReplies) {
  EXPECT_TRUE(VarIsEmpty(TEmptyMsg::New()->NewEnv()->Apply(u"Value")));
  EXPECT_TRUE(VarIsEmpty(TCachedMsg::New(u"K")->NewEnv()->Apply(u"Value")));
  EXPECT_EQ(VarToInteger(TValueMsg::New(3)->NewEnv()->Apply(u"Value")), 3);
  // Names in an environment are case-sensitive, unlike the class names in the registries.
  EXPECT_TRUE(VarIsEmpty(TValueMsg::New(3)->NewEnv()->Apply(u"value")));
  EXPECT_TRUE(VarIsEmpty(TBatchMsg::New({})->NewEnv()->Apply(u"Value")));
  // The later item wins.
  const auto batch = TBatchMsg::New(
      TVec<Ref<IMsg>>::FromArray({Ref<IMsg>(TValueMsg::New(1)), TEmptyMsg::New(), TValueMsg::New(2), TEmptyMsg::New()}));
  // The items are 1, empty, 2 and empty. The last one that knows the name decides, so the trailing
  // empty reply does not hide the 2.
  EXPECT_EQ(VarToInteger(batch->NewEnv()->Apply(u"Value")), 2);
  // A nested reply shows its parent's names, not its child's.
  EXPECT_EQ(VarToInteger(TNestedMsg::New(TValueMsg::New(4), TValueMsg::New(5))->NewEnv()->Apply(u"Value")), 4);
  EXPECT_TRUE(VarIsEmpty(TNestedMsg::New(TEmptyMsg::New(), TValueMsg::New(5))->NewEnv()->Apply(u"Value")));
  EXPECT_EQ(VarToInteger(TOptionalMsg::New(TValueMsg::New(6))->NewEnv()->Apply(u"Value")), 6);
}

TEST_F(BackendTypesTest, SimpleCommandsAndTheirSessionCalls) {
  EXPECT_TRUE(Supports<IEmptyMsg>(TEmptyCmd::New()->Run(Context())));
  EXPECT_TRUE(SessionCalls().empty());
  EXPECT_TRUE(Supports<IEmptyMsg>(TNopeCmd::New()->Run(Context())));
  // The reply is as empty as that of TEmptyCmd, but this command does fetch the session and its
  // database. The whole log is compared, so one more call would fail the test.
  EXPECT_EQ(log.Calls(), (S{u"Context.GetSession", u"Session.GetDatabase"}));
  log.Clear();
  EXPECT_TRUE(Supports<IEmptyMsg>(TReleaseSessionCmd::New()->Run(Context())));
  EXPECT_EQ(log.Calls(), (S{u"Context.ReleaseSession"}));
}

TEST_F(BackendTypesTest, BatchRunsItsItemsInOrder) {
  // A batch of nothing still answers with a batch reply, not with an empty message.
  const auto empty = As<IBatchMsg>(TBatchCmd::New({})->Run(Context()));
  EXPECT_EQ(empty->GetItems().Count(), 0);

  const auto replies = As<IBatchMsg>(
      TBatchCmd::New(TVec<Ref<ICmd>>::FromArray({TProbeCmd::New(1), Ref<ICmd>(TEmptyCmd::New()), TProbeCmd::New(2)}))
          ->Run(Context()));
  ASSERT_EQ(replies->GetItems().Count(), 3);
  EXPECT_EQ(VarToInteger(As<IValueMsg>(replies->GetItems()[0])->GetValue()), 1);
  EXPECT_TRUE(Supports<IEmptyMsg>(replies->GetItems()[1]));
  EXPECT_EQ(VarToInteger(As<IValueMsg>(replies->GetItems()[2])->GetValue()), 2);
  EXPECT_EQ(TProbeCmd::Ran().Calls(), (S{u"TProbeCmd 1", u"TProbeCmd 2"}));

  // A nil reply is a programming error naming the item's class; a failure ends the batch.
  TProbeCmd::Ran().Clear();
  const auto nilItem = TCallCmd::New([](const Ref<IContext>&) { return Ref<IMsg>(); });
  // The nil reply is noticed as soon as its item has run, so probe 2 behind it never starts and
  // the list of runs holds probe 1 only.
  EXPECT_EQ(CmdAssertionText([&] {
              TBatchCmd::New(TVec<Ref<ICmd>>::FromArray({TProbeCmd::New(1), nilItem, TProbeCmd::New(2)}))->Run(Context());
            }),
            u"The return value of class \"TCallCmd\" is Nil, it must be a child of IMsg.");
  EXPECT_EQ(TProbeCmd::Ran().Calls(), (S{u"TProbeCmd 1"}));
  TProbeCmd::Ran().Clear();
  // An exception from an item leaves the batch unchanged, not wrapped in another one, and the
  // replies gathered so far are lost with it.
  const auto failing = TCallCmd::New([](const Ref<IContext>&) -> Ref<IMsg> { throw TError(u"refused"); });
  EXPECT_EQ(MessageOf<TError>([&] {
              TBatchCmd::New(TVec<Ref<ICmd>>::FromArray({TProbeCmd::New(1), failing, TProbeCmd::New(2)}))->Run(Context());
            }),
            u"refused");
  EXPECT_EQ(TProbeCmd::Ran().Calls(), (S{u"TProbeCmd 1"}));
}

TEST_F(BackendTypesTest, NestedChildReadsTheParentReplyUnderItsVariable) {
  // The parent's reply is put into the child's environment under the variable. Value 5 from the
  // parent is therefore read as "Parent.Value", and the child answers 5 as well.
  const auto reply = As<INestedMsg>(
      TNestedCmd::New(u"Parent", TProbeCmd::New(5), TEnvProbeCmd::New(u"Parent.Value"))->Run(Context()));
  EXPECT_EQ(VarToInteger(As<IValueMsg>(reply->GetParent())->GetValue()), 5);
  EXPECT_EQ(VarToInteger(As<IValueMsg>(reply->GetChild())->GetValue()), 5);
  // The environment is extended before the child looks up its name.
  EXPECT_EQ(log.Calls(), (S{u"Context.WithEnv", u"Context.GetEnv"}));

  // The name without the variable is not visible, and the outer context's names still are.
  context->env = New::Value(u"Outer", 9);
  const auto bare = As<INestedMsg>(TNestedCmd::New(u"Parent", TProbeCmd::New(5), TEnvProbeCmd::New(u"Value"))->Run(Context()));
  EXPECT_TRUE(VarIsEmpty(As<IValueMsg>(bare->GetChild())->GetValue()));
  const auto outer = As<INestedMsg>(TNestedCmd::New(u"Parent", TProbeCmd::New(5), TEnvProbeCmd::New(u"Outer"))->Run(Context()));
  EXPECT_EQ(VarToInteger(As<IValueMsg>(outer->GetChild())->GetValue()), 9);
}

TEST_F(BackendTypesTest, NilIsNeverWritten) {
  TTCPItems items;
  auto writer = MakeRef<TFakeTCPWriter>(items);
  EXPECT_EQ(CmdAssertionText([&] { TCmd::SerializeTo(writer.get(), nullptr); }), u"Assertion failure");
  // A nested reply can be built with a nil child; the assertion comes only when it is written.
  const Ref<IMsg> withNilChild = TNestedMsg::New(TValueMsg::New(1), nullptr);
  EXPECT_EQ(CmdAssertionText([&] { TMsg::SerializeTo(writer.get(), withNilChild); }), u"Assertion failure");
}

TEST_F(BackendTypesTest, NestedEmptyOrCachedParentIsTheAnswer) {
  // For these two kinds of reply the nested command skips its child and hands the parent's reply
  // on as its own.
  const Ref<IMsg> parents[] = {Ref<IMsg>(TEmptyMsg::New()), Ref<IMsg>(TCachedMsg::New(u"PK"))};
  for (const Ref<IMsg>& parent : parents) {
    log.Clear();
    TProbeCmd::Ran().Clear();
    const Ref<IMsg> reply =
        TNestedCmd::New(u"P", TCallCmd::New([&](const Ref<IContext>&) { return parent; }), TProbeCmd::New(1))
            ->Run(Context());
    // Compares the objects and not their contents: the reply is passed through as it is, without a
    // nested message around it.
    EXPECT_EQ(reply.get(), parent.get());
    EXPECT_TRUE(TProbeCmd::Ran().Calls().empty());
    // No call to the context at all, so not even the child's environment was prepared.
    EXPECT_TRUE(log.Calls().empty());
  }
  // A nil reply from the parent must raise. The wording is left open; the check is only that
  // something was thrown.
  EXPECT_NE(CmdAssertionText([&] {
              TNestedCmd::New(u"P", TCallCmd::New([](const Ref<IContext>&) { return Ref<IMsg>(); }), TProbeCmd::New(1))
                  ->Run(Context());
            }),
            u"<no exception>");
}

TEST_F(BackendTypesTest, CommandsTravelThroughTheService) {
  auto service = MakeRef<fakes::TLoopbackService>(Context());
  // Nested commands inside a batch test reading by name at every level, and all classes used here
  // are registered. TCallCmd could not take part, as it has no registration.
  const Ref<ICmd> cmd = TBatchCmd::New(TVec<Ref<ICmd>>::FromArray(
      {Ref<ICmd>(TNestedCmd::New(u"Row", TProbeCmd::New(8), TEnvProbeCmd::New(u"Row.Value"))),
       Ref<ICmd>(TWithLockCmd::New(u"L", TProbeCmd::New(3))), Ref<ICmd>(TNopeCmd::New())}));
  const Ref<IMsg> reply = service->Execute(cmd, TMaybe<TSessionConnectionItem>());
  const auto items = As<IBatchMsg>(reply)->GetItems();
  ASSERT_EQ(items.Count(), 3);
  EXPECT_EQ(VarToInteger(As<IValueMsg>(As<INestedMsg>(items[0])->GetChild())->GetValue()), 8);
  EXPECT_EQ(VarToInteger(As<IValueMsg>(As<IOptionalMsg>(items[1])->GetMsg())->GetValue()), 3);
  EXPECT_TRUE(Supports<IEmptyMsg>(items[2]));
  EXPECT_EQ(fakes::Describe(service->msgMessage)[0], u"String TBatchMsg");
  // The batch asks its last items first. The empty reply of TNopeCmd knows no Value, so the 3 from
  // under the lock is found before the 8 of the nested reply.
  EXPECT_EQ(VarToInteger(reply->NewEnv()->Apply(u"Value")), 3);
}

// ---------------------------------------------------------------------------------------------
// Commands under a lock.

TKxLockInfo LockInfoOf(const Ref<IInterface>& AEntry) { return As<IKxServerLockParameters>(AEntry)->GetLockInfo(); }

TEST_F(BackendTypesTest, WithLockHoldsTheEntryWhileItsCommandRuns) {
  const TDateTime now = 45270.5;
  // Holds the clock still, so that the creation time in the lock entry can be compared for
  // equality.
  TClockPin pin;
  pin.Now(now);
  context->session->client = MakeRef<fakes::TFakeSessionClient>();
  context->session->client->machine = {u"jana", u"PC-07", 4242};
  context->session->client->loginUserName = u"JNOVAK";
  // The entry exists only while the command runs, so the body copies what it sees for checks made
  // afterwards. It pairs LockList with UnlockList before returning, as the lock command still has
  // to remove its entry from the same registry.
  TKxLockInfo seen;
  std::vector<String> namesDuringRun;
  const Ref<IMsg> reply =
      TWithLockCmd::New(u"Posting", TCallCmd::New([&](const Ref<IContext>&) {
                          namesDuringRun = context->session->server->Names();
                          auto list = context->session->server->registry->LockList();
                          seen = LockInfoOf(list->GetDataValue(0));
                          context->session->server->registry->UnlockList();
                          return Ref<IMsg>(TValueMsg::New(1));
                        }))
          ->Run(Context());
  EXPECT_EQ(namesDuringRun, (S{u"Posting"}));
  EXPECT_FALSE(seen.GUID.IsEmpty());
  EXPECT_EQ(seen.CreatedAt, now);
  EXPECT_EQ(seen.UserName, u"jana");
  EXPECT_EQ(seen.MachineName, u"PC-07");
  EXPECT_EQ(seen.ClientPID, 4242u);
  EXPECT_EQ(seen.TollanLoginUserName, u"JNOVAK");
  EXPECT_EQ(seen.TimeOut, 0);
  EXPECT_FALSE(seen.IsOwnLock);
  // The command's reply comes back inside an optional message, which leaves room for the answer
  // that the lock was not obtained.
  EXPECT_EQ(VarToInteger(As<IValueMsg>(As<IOptionalMsg>(reply)->GetMsg())->GetValue()), 1);
  EXPECT_TRUE(context->session->server->Names().empty());
  // The client is asked for its names before the server is fetched, so the lock information can be
  // complete when the entry is added.
  EXPECT_EQ(SessionCalls(), (S{u"Session.GetClient", u"Session.GetServer"}));

  // Without a client the names stay empty.
  context->session->client = nullptr;
  TWithLockCmd::New(u"Posting", TCallCmd::New([&](const Ref<IContext>&) {
                      auto list = context->session->server->registry->LockList();
                      seen = LockInfoOf(list->GetDataValue(0));
                      context->session->server->registry->UnlockList();
                      return Ref<IMsg>(TEmptyMsg::New());
                    }))
      ->Run(Context());
  // Joining the three names checks at once that each of them is empty.
  EXPECT_EQ(seen.UserName + seen.MachineName + seen.TollanLoginUserName, u"");
  EXPECT_EQ(seen.ClientPID, 0u);
}

TEST_F(BackendTypesTest, WithLockOfAHeldIdDoesNotRun) {
  // The inner command asks for a name that its own caller holds. The lock does not count repeated
  // entry on one thread, so the inner one is refused like a stranger.
  Ref<IMsg> inner;
  const Ref<IMsg> outer = TWithLockCmd::New(u"L", TCallCmd::New([&](const Ref<IContext>& AContext) {
                                              inner = TWithLockCmd::New(u"L", TProbeCmd::New(2))->Run(AContext);
                                              // Another holder of the same name, as a second server lock.
                                              TKxLockInfo other;
                                              // The second entry shares the name "L" but has its
                                              // own GUID, which lets the release tell the two
                                              // apart.
                                              other.GUID = CreateGUID();
                                              context->session->server->registry->AddData(
                                                  u"L", Ref<IInterface>(static_cast<IKxServerLockParameters*>(
                                                            MakeRef<TKxServerLockParameters>(other, nullptr).get())));
                                              return Ref<IMsg>(TEmptyMsg::New());
                                            }))
                               ->Run(Context());
  ASSERT_TRUE(inner);
  // Refusal is not an error: the answer is an optional message without a reply, and the command
  // under it has not run.
  EXPECT_FALSE(As<IOptionalMsg>(inner)->GetMsg());
  EXPECT_TRUE(TProbeCmd::Ran().Calls().empty());
  EXPECT_TRUE(Supports<IEmptyMsg>(As<IOptionalMsg>(outer)->GetMsg()));
  // Only the entry of the command's own lock information went.
  EXPECT_EQ(context->session->server->Names(), (S{u"L"}));

  // A different name runs meanwhile.
  context->session->server->registry->Clear();
  // Here the inner name is free, so the inner command runs although its caller still holds a lock.
  const Ref<IMsg> different = TWithLockCmd::New(u"A", TCallCmd::New([&](const Ref<IContext>& AContext) {
                                                  return TWithLockCmd::New(u"B", TProbeCmd::New(7))->Run(AContext);
                                                }))
                                  ->Run(Context());
  EXPECT_EQ(TProbeCmd::Ran().Calls(), (S{u"TProbeCmd 7"}));
  EXPECT_TRUE(context->session->server->Names().empty());
}

TEST_F(BackendTypesTest, WithLockReleasesItsEntryWhenItsCommandRaises) {
  const auto failing = TCallCmd::New([](const Ref<IContext>&) -> Ref<IMsg> { throw TError(u"posting failed"); });
  // The failure reaches the caller unchanged, and the entry must be removed on this path as well.
  // Otherwise the name would stay locked after the command had ended.
  EXPECT_EQ(MessageOf<TError>([&] { TWithLockCmd::New(u"L", failing)->Run(Context()); }), u"posting failed");
  EXPECT_TRUE(context->session->server->Names().empty());
  // The name is free again.
  const Ref<IMsg> again = TWithLockCmd::New(u"L", TProbeCmd::New(1))->Run(Context());
  // A refused lock would give no reply here, so having one proves that the name was free.
  EXPECT_TRUE(As<IOptionalMsg>(again)->GetMsg());
}

TEST_F(BackendTypesTest, WithLockNeedsTheServersLockList) {
  context->session->server->registry = nullptr;
  // Without a lock list the command must not run unprotected, so it fails on the interface cast
  // before the probe is reached.
  EXPECT_EQ(MessageOf<EIntfCastError>([&] { TWithLockCmd::New(u"L", TProbeCmd::New(1))->Run(Context()); }),
            SIntfCastError);
  EXPECT_TRUE(TProbeCmd::Ran().Calls().empty());
}

TEST_F(BackendTypesTest, WithLockOnTwoThreads) {
  // Two signals fix the order of the threads without sleeping: the first says that the lock is
  // held, the second lets its holder finish.
  std::promise<void> entered;
  std::promise<void> secondDone;
  auto secondDoneFuture = secondDone.get_future().share();
  std::atomic<bool> firstRan{false};
  // Asks for a real thread. A deferred task would start only at get(), and the wait for the first
  // signal would then never end.
  auto first = std::async(std::launch::async, [&] {
    return TWithLockCmd::New(u"Shared", TCallCmd::New([&](const Ref<IContext>&) {
                               firstRan = true;
                               entered.set_value();
                               secondDoneFuture.wait();
                               return Ref<IMsg>(TValueMsg::New(1));
                             }))
        ->Run(Context());
  });
  // From here on the first command is inside its lock and stays there, so the attempt below is
  // certain to meet a held name.
  entered.get_future().wait();
  const Ref<IMsg> second = TWithLockCmd::New(u"Shared", TProbeCmd::New(2))->Run(Context());
  // Must come before first.get(): the holder waits for this signal, and asking for its result
  // first would block both threads.
  secondDone.set_value();
  const Ref<IMsg> firstReply = first.get();
  EXPECT_TRUE(firstRan);
  // The refused command returns at once without waiting for the name to become free. Had it
  // waited, the signal that frees the name would never have been given.
  EXPECT_FALSE(As<IOptionalMsg>(second)->GetMsg());
  EXPECT_TRUE(As<IOptionalMsg>(firstReply)->GetMsg());
  EXPECT_TRUE(TProbeCmd::Ran().Calls().empty());
  EXPECT_TRUE(context->session->server->Names().empty());
}

}  // namespace
}  // namespace kx
