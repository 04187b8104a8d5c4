/*
 * Tests how operations, each a command paired with a decoder for its reply, are combined and run
 * through a pooled service. A run takes the service from the pool, which here hands out a wrapper
 * that logs the command and passes it to a loopback, and the reply comes back through the
 * operation's decoder. Pool, profiler and wrapper write to one shared log, so a test can compare
 * the full order of calls as a single string. The fake server context has a log of its own, which
 * keeps its calls out of those strings. Core startup comes before backend startup, and teardown
 * runs the other way round.
 */
#include "backend/Backend.Svc.h"

#include <gtest/gtest.h>

#include "backend/KxBackendStartup.h"
#include "core/KxCoreStartup.h"
#include "core/KxFinalizers.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeBackend.h"
#include "fakes/FakeEntityClasses.h"
#include "fakes/FakeServiceContext.h"
#include "fakes/SQLiteSession.h"

namespace kx {
namespace {

using fakes::TCallLog;
using fakes::TFakeConnectionItem;
using fakes::TFakeContext;
using fakes::TFakeObjectSpace;
using fakes::TFakeServiceContext;
using fakes::TLoopbackService;
using fakes::TRecordingProfiler;

// Answers its number; -1 answers empty, -2 a cached reply with key "K", -3 fails on the server.
class TOpProbeCmd : public TCmd {
  KX_BACKEND_CMD_CLASS(TOpProbeCmd)

 public:
  static Ref<ICmd> New(std::int32_t AValue) {
    auto cmd = MakeRef<TOpProbeCmd>();
    cmd->fValue = AValue;
    return Ref<ICmd>(cmd);
  }
  // Only the number is written here, and Deserialize must read back the same items in the same
  // order.
  void Serialize(IKxTCPWriter* AWriter) override { AWriter->WriteInteger(fValue); }
  void Deserialize(IKxTCPReader* AReader) override { fValue = AReader->ReadInteger(); }
  Ref<IMsg> Run(const Ref<IContext>&) override {
    if (fValue == -1) return TEmptyMsg::New();
    if (fValue == -2) return TCachedMsg::New(u"K");
    if (fValue == -3) throw Exception(u"server failed");
    return TValueMsg::New(fValue);
  }

 private:
  std::int32_t fValue = 0;
};

int ValueOf(const Ref<IMsg>& AMsg) { return VarToInteger(As<IValueMsg>(AMsg)->GetValue()); }

TOp<int> Probe(std::int32_t AValue) { return TOp<int>::Create(TOpProbeCmd::New(AValue), &ValueOf); }

// The separator goes in front of a call only once there is text before it, so calls A and B give
// "A\nB" and an empty log gives an empty string.
String Joined(const TCallLog& ALog) {
  String out;
  for (const auto& call : ALog.Calls()) out += (out.empty() ? u"" : u"\n") + call;
  return out;
}

std::vector<int> Items(const TVec<int>& AVec) { return std::vector<int>(AVec.begin(), AVec.end()); }

// Logs each command it passes on by its class name.
class TRecordingService : public TKRLInterfacedObject, public IService {
  KX_IMPLEMENTS(TKRLInterfacedObject, IService)

 public:
  // The log is kept by reference and must outlive the service.
  TRecordingService(TCallLog& ALog, Ref<IService> AInner) : fLog(ALog), fInner(std::move(AInner)) {}
  String ClassName() const override { return u"TRecordingService"; }
  Ref<IMsg> Execute(const Ref<ICmd>& ACmd, const TMaybe<TSessionConnectionItem>& AConnection) override {
    // The line is logged before the call is passed on, so a command that fails on the server still
    // leaves its trace. A batch also shows its size, as in "TBatchCmd of 3".
    String text = u"Service.Execute " + ACmd->GetClassName();
    Ref<IBatchCmd> batch;
    if (Supports<IBatchCmd>(ACmd, batch)) text += u" of " + IntToStr(batch->GetItems().GetCount());
    fLog.Add(text);
    return fInner->Execute(ACmd, AConnection);
  }

 private:
  TCallLog& fLog;
  Ref<IService> fInner;
};

class BackendOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    InitializeKxBackend();
    TCmd::Register({TOpProbeCmd::StaticClass()});
    server = MakeRef<TFakeContext>(serverLog);
    loopback = MakeRef<TLoopbackService>(Ref<IContext>(server));
    service = MakeRef<TRecordingService>(log, Ref<IService>(loopback));
    // The pool hands out the recording wrapper and not the loopback itself; otherwise no
    // Service.Execute line would reach the log.
    svc.pool->service = Ref<IService>(service);
  }
  void TearDown() override {
    // The per-thread slots go between cases, as they go when a thread ends.
    ClearBackendSvcThreadSlots();
    FinalizeKxBackend();
    FinalizeKxCore();
  }
  template <typename T>
  TVec<T> RunOps(std::initializer_list<TOp<T>> AOps) {
    return Run::Ops<T>(svc.AppContext(), TMaybe<TSessionConnectionItem>(), TVec<TOp<T>>::FromArray(AOps));
  }
  template <typename T>
  T RunOne(const TOp<T>& AOp) {
    // Relies on getting one result per operation; with a single operation, its result is at index
    // 0.
    return RunOps<T>({AOp})[0];
  }

  // Both logs are declared ahead of the objects that refer to them. Members are destroyed in
  // reverse order, so the logs go last.
  TCallLog log;
  TCallLog serverLog;
  TFakeServiceContext svc{log};
  Ref<TFakeContext> server;
  Ref<TLoopbackService> loopback;
  Ref<TRecordingService> service;
};

using OperationsTest = BackendOpsTest;

TEST_F(OperationsTest, JoinOfNothingSendsAnEmptyBatchAndDecodesAnEmptyVector) {
  // An empty join is still an operation with a command, so it makes the full trip through pool and
  // service. Running an empty list of operations, by contrast, sends nothing.
  const auto op = Op::Join(TVec<TOp<int>>::Create(std::vector<TOp<int>>{}));
  EXPECT_EQ(As<IBatchCmd>(op.fCmd)->GetItems().GetCount(), 0);
  EXPECT_EQ(RunOne(op).GetCount(), 0);
  EXPECT_EQ(Joined(log), u"Pool.Get\nPool.Acquire\nService.Execute TBatchCmd of 0\nPool.Release");
}

TEST_F(OperationsTest, JoinDecodesEachItemWithItsOwnOperation) {
  // Each number becomes an operation of its own, so 4 turns into Probe(40), and the results keep
  // the order of the input.
  const auto op = Op::Join(TVec<int>::FromArray({4, 5, 6}), [](int v) { return Probe(v * 10); });
  EXPECT_EQ(Items(RunOne(op)), (std::vector<int>{40, 50, 60}));
}

TEST_F(OperationsTest, NestedReplies) {
  // Counts the child's decodings, because an absent fChild alone would not show that its decoder
  // was left alone.
  int childCalls = 0;
  const auto child = TOp<int>::Create(TOpProbeCmd::New(7), [&childCalls](Ref<IMsg> AMsg) {
    ++childCalls;
    return ValueOf(AMsg);
  });
  // An empty parent reply: nothing at all, and the child is never decoded.
  auto r = RunOne(Op::Nested(u"P", Probe(-1), child));
  EXPECT_TRUE(r.fKey.IsNothing());
  EXPECT_TRUE(r.fParent.IsNothing());
  EXPECT_TRUE(r.fChild.IsNothing());
  EXPECT_EQ(childCalls, 0);
  // A cached parent: only the key.
  r = RunOne(Op::Nested(u"P", Probe(-2), child));
  ASSERT_TRUE(r.fKey.IsJust());
  EXPECT_EQ(r.fKey.fValue, u"K");
  EXPECT_TRUE(r.fParent.IsNothing());
  EXPECT_TRUE(r.fChild.IsNothing());
  EXPECT_EQ(childCalls, 0);
  // Both ran.
  r = RunOne(Op::Nested(u"P", Probe(5), child));
  EXPECT_TRUE(r.fKey.IsNothing());
  EXPECT_EQ(r.fParent.fValue, 5);
  EXPECT_EQ(r.fChild.fValue, 7);
  EXPECT_EQ(childCalls, 1);
}

TEST_F(OperationsTest, TwoOperationMapReadsTheFirstTwoItemsOnly) {
  const auto op = Op::Map(Probe(1), Probe(2), [](int a, int b) { return a * 10 + b; });
  EXPECT_EQ(As<IBatchCmd>(op.fCmd)->GetItems().GetCount(), 2);
  // This reply is built by hand and given straight to the decoder, without a service. It has one
  // item too many: 3 and 4 give 3 * 10 + 4 = 34, and the 5 is ignored.
  const auto reply = TBatchMsg::New(
      TVec<Ref<IMsg>>::FromArray({Ref<IMsg>(TValueMsg::New(3)), Ref<IMsg>(TValueMsg::New(4)), Ref<IMsg>(TValueMsg::New(5))}));
  EXPECT_EQ(op.fHandle(Ref<IMsg>(reply)), 34);
  const auto zipped = RunOne(Op::Zip(Probe(8), Op::Map(Probe(9), [](int v) { return IntToStr(v); })));
  EXPECT_EQ(zipped.Key, 8);
  EXPECT_EQ(zipped.Value, u"9");
}

TEST_F(OperationsTest, VoidStillDecodesAndFromCmdDoesNot) {
  // Void drops the result but still calls the decoder, so a decoder that throws must surface.
  // FromCmd has no decoder to run, so the empty reply to -1 passes.
  const auto failing = TOp<int>::Create(TOpProbeCmd::New(1), [](Ref<IMsg>) -> int { throw Exception(u"bad reply"); });
  EXPECT_EQ(MessageOf<Exception>([&] { RunOne(Op::Void(failing)); }), u"bad reply");
  RunOne(Op::FromCmd(TOpProbeCmd::New(-1)));
}

TEST_F(OperationsTest, RepliesOfTheWrongKindAreProgrammingErrors) {
  const Ref<IMsg> empty(TEmptyMsg::New());
  const Ref<IMsg> oneItem(TBatchMsg::New(TVec<Ref<IMsg>>::FromArray({Ref<IMsg>(TValueMsg::New(1))})));
  // Two operations need two replies. Neither an empty message nor a batch of one item may be
  // decoded, and the same goes for a plain value given to a nested decoder.
  const auto join = Op::Join(TVec<TOp<int>>::FromArray({Probe(1), Probe(2)}));
  EXPECT_THROW(join.fHandle(empty), EAssertionFailed);
  EXPECT_THROW(join.fHandle(oneItem), EAssertionFailed);
  EXPECT_THROW(Op::Map(Probe(1), Probe(2), [](int a, int b) { return a + b; }).fHandle(empty), EAssertionFailed);
  EXPECT_THROW(Op::Nested(u"P", Probe(1), Probe(2)).fHandle(Ref<IMsg>(TValueMsg::New(1))), EAssertionFailed);
}

using RunTest = BackendOpsTest;

TEST_F(RunTest, NilCommandTouchesNothing) {
  svc.AddProfiler(MakeRef<TRecordingProfiler>(log));
  // A nil command returns a nil reply before the pool or the profiler is reached, hence the empty
  // log even with a profiler added.
  EXPECT_FALSE(Run::Cmd(svc.AppContext(), TMaybe<TSessionConnectionItem>(), nullptr));
  EXPECT_EQ(Joined(log), u"");
}

TEST_F(RunTest, OneOperationGoesAloneSeveralAsOneBatch) {
  EXPECT_EQ(RunOps<int>({}).GetCount(), 0);
  EXPECT_EQ(Joined(log), u"");
  EXPECT_EQ(Items(RunOps<int>({Probe(1)})), (std::vector<int>{1}));
  EXPECT_EQ(Items(RunOps<int>({Probe(1), Probe(2), Probe(3)})), (std::vector<int>{1, 2, 3}));
  // Pool.Get appears once for two runs, since the second finds the pool in its thread's slot. The
  // single operation travels as its bare command, while the three share one batch and one Acquire.
  EXPECT_EQ(Joined(log),
            u"Pool.Get\nPool.Acquire\nService.Execute TOpProbeCmd\nPool.Release\n"
            u"Pool.Acquire\nService.Execute TBatchCmd of 3\nPool.Release");
}

TEST_F(RunTest, ProfilerScopeEnclosesTheCallAlsoWhenItFails) {
  svc.AddProfiler(MakeRef<TRecordingProfiler>(log));
  Run::Op(svc.AppContext(), TMaybe<TSessionConnectionItem>(), Op::FromCmd(TOpProbeCmd::New(1)));
  EXPECT_EQ(MessageOf<Exception>([&] {
              Run::Op(svc.AppContext(), TMaybe<TSessionConnectionItem>(), Op::FromCmd(TOpProbeCmd::New(-3)));
            }),
            u"server failed");
  // The failing second run logs the same lines as the first. The profiler scope closes before the
  // service is released, also while the exception is on its way out.
  EXPECT_EQ(Joined(log),
            u"Pool.Get\nPool.Acquire\nProfiler.Enter Run TOpProbeCmd\nService.Execute TOpProbeCmd\n"
            u"Profiler.Exit Run TOpProbeCmd\nPool.Release\n"
            u"Pool.Acquire\nProfiler.Enter Run TOpProbeCmd\nService.Execute TOpProbeCmd\n"
            u"Profiler.Exit Run TOpProbeCmd\nPool.Release");
}

TEST_F(RunTest, ObjectFactoryServiceGoesBackToThePool) {
  // With no service in the pool, the run asks the object factory for CLSID_CommandService instead.
  svc.pool->service = nullptr;
  svc.factory->objects[CLSID_CommandService.ToString()] = Ref<IInterface>(static_cast<IService*>(service.get()));
  EXPECT_EQ(RunOne(Probe(4)), 4);
  ASSERT_EQ(svc.pool->released.size(), 1u);
  // The cast selects the IService base, so that both sides of the comparison are addresses of the
  // same interface.
  EXPECT_EQ(svc.pool->released[0].get(), static_cast<IService*>(service.get()));
  // An object that is no service fails the cast, and nothing is run.
  svc.factory->objects[CLSID_CommandService.ToString()] =
      Ref<IInterface>(static_cast<IConnectionItem*>(MakeRef<TFakeConnectionItem>().get()));
  EXPECT_THROW(RunOne(Probe(4)), EIntfCastError);
}

TEST_F(RunTest, ObjectSpaceGivesContextAndConnection) {
  auto connection = MakeRef<TFakeConnectionItem>();
  connection->item.Passphrase = u"secret";
  auto space = MakeRef<TFakeObjectSpace>(svc.AppContext(), Ref<IConnectionItem>(connection));
  // Both commands go out as one batch, so the loopback sees one connection and not two. The
  // passphrase shows that it is the one held by the object space.
  Run::Ops(space.get(), {Op::FromCmd(TOpProbeCmd::New(1)), Op::FromCmd(TOpProbeCmd::New(2))});
  ASSERT_EQ(loopback->connections.size(), 1u);
  ASSERT_TRUE(loopback->connections[0].IsJust());
  EXPECT_EQ(loopback->connections[0].fValue.Passphrase, u"secret");
}

TEST_F(RunTest, ThreadSlotsLastUntilTheThreadFinalizer) {
  RunOne(Probe(1));
  RunOne(Probe(2));
  // Plays the end of a thread without ending it. The slot is emptied, so the third run has to
  // fetch the pool again, as the second Pool.Get in the log shows.
  CallFinalizeProcs();
  RunOne(Probe(3));
  EXPECT_EQ(Joined(log),
            u"Pool.Get\nPool.Acquire\nService.Execute TOpProbeCmd\nPool.Release\n"
            u"Pool.Acquire\nService.Execute TOpProbeCmd\nPool.Release\n"
            u"Pool.Get\nPool.Acquire\nService.Execute TOpProbeCmd\nPool.Release");
}

TEST_F(RunTest, ContextWithoutServicePoolFails) {
  auto bare = MakeRef<fakes::TFakeApplicationContext>();
  // The bare context does not offer a service pool, so the run fails on the cast.
  EXPECT_THROW(Run::Cmd(Ref<IKxApplicationContext>(bare), TMaybe<TSessionConnectionItem>(), TOpProbeCmd::New(1)),
               EIntfCastError);
}

}  // namespace
}  // namespace kx
