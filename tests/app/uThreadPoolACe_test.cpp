/*
 * Tests a service that keeps one thread pool per context and pool type, and a list of the tasks
 * started through it. Pools take their limits from the configuration service when they are
 * created, so the fixture registers that service first. Tasks are fakes whose status is set by
 * hand after AddAndStart, which lets the tests check counting and cancelling without running real
 * work. Counting and clearing both select by context, task identification and type, but treat an
 * empty identification differently. ShutDown ends the service: later calls are accepted and do
 * nothing.
 */
#include "app/uThreadPoolACe.h"

#include <gtest/gtest.h>

#include <vector>

#include "ConfigFixture.h"
#include "app/uThreadPoolConfigACe.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

// A task as the host would make one: its identifications, pool type and status are set by the
// test, and it records the service's calls.
class FakeTask : public TInterfacedObject, public ITask, public IKxThreadPoolTaskInfo, public IKxThreadPoolTaskType {
  KX_IMPLEMENTS(TInterfacedObject, ITask, IKxThreadPoolTaskInfo, IKxThreadPoolTaskType)
 public:
  FakeTask(String AContext, String ATaskId, std::uint8_t AType, std::uint8_t AStatus)
      : context(std::move(AContext)), taskId(std::move(ATaskId)), type(AType), status(AStatus) {}

  bool AlreadyClaimed() override { return false; }
  void ExecuteWork() override {}
  Ref<ITask> Start() override {
    ++starts;
    // Thrown after the count and before the status change, so a failed start is counted in starts
    // but leaves the status as it was.
    if (failStart) throw Exception(u"start failed");
    status = static_cast<std::uint8_t>(TTaskStatus::WaitingToRun);
    return Ref<ITask>(this);
  }
  void Cancel() override {
    ++cancels;
    status = static_cast<std::uint8_t>(TTaskStatus::Canceled);
  }
  std::uint8_t GetStatus() override { return status; }
  String GetContextIdentification() override { return context; }
  String GetTaskIdentification() override { return taskId; }
  std::uint8_t GetThreadPoolType() override { return type; }

  String context, taskId;
  std::uint8_t type, status;
  int starts = 0, cancels = 0;
  bool failStart = false;
};

// A task that tells nothing about itself.
class BareTask : public TInterfacedObject, public ITask {
  KX_IMPLEMENTS(TInterfacedObject, ITask)
 public:
  bool AlreadyClaimed() override { return false; }
  void ExecuteWork() override {}
  Ref<ITask> Start() override { return Ref<ITask>(this); }
  void Cancel() override {}
  std::uint8_t GetStatus() override { return 1; }
};

Ref<FakeTask> Task(String AContext, String ATaskId = u"", std::uint8_t AType = ptMain, std::uint8_t AStatus = 0) {
  return MakeRef<FakeTask>(std::move(AContext), std::move(ATaskId), AType, AStatus);
}

// An empty set means that tasks of every type are taken, including types that a set cannot hold.
constexpr TKxThreadPoolTypes NoFilter{};

class ThreadPoolACe : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    config = Registered<IKxThreadPoolConfigACe>(MakeRef<TKxThreadPoolConfigACe>());
    // An empty configuration, so pools get the default of one thread until a test supplies other
    // text.
    Use(*As<IKxCfgSectionACe>(config), "POOL.CFG", "");
    service = Registered<IKxThreadPoolACe>(MakeRef<TKxThreadPoolACe>());
  }
  void TearDown() override {
    // The service is released before the configuration it reads from, the reverse of SetUp.
    service = nullptr;
    config = nullptr;
    ConfigFixture::TearDown();
  }
  // Adds and starts ATask, then gives it the status the test needs.
  Ref<FakeTask> Started(Ref<FakeTask> ATask, TTaskStatus AStatus) {
    // Start overwrites the status with WaitingToRun, so the wanted status can only be set after
    // this call.
    service->AddAndStart(ATask);
    ATask->status = static_cast<std::uint8_t>(AStatus);
    return ATask;
  }

  Ref<IKxThreadPoolConfigACe> config;
  Ref<IKxThreadPoolACe> service;
};

// The pair of context and type is the key, and a repeated request gives the same pool. With empty
// configuration both limits are 1; after the change, context C gets 3 main and 5 executing
// threads, while the pool made earlier for A stays at 1.
TEST_F(ThreadPoolACe, OnePoolPerContextAndTypeWithTheConfiguredLimits) {
  TThreadPool* main = service->GetThreadPool(u"A", ptMain);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(service->GetThreadPool(u"A", ptMain), main);
  TThreadPool* executing = service->GetThreadPool(u"A", ptExecuting);
  EXPECT_NE(executing, main);
  EXPECT_NE(service->GetThreadPool(u"B", ptMain), main);
  EXPECT_NE(service->GetThreadPool(u"a", ptMain), main);  // identifications compare exactly
  for (TThreadPool* pool : {main, executing}) {
    EXPECT_EQ(pool->MinWorkerThreads(), 1);
    EXPECT_EQ(pool->MaxWorkerThreads(), 1);
  }

  Use(*As<IKxCfgSectionACe>(config), "POOL.CFG",
      "[AsynchronousTaskProcessing]\r\nThreadMainCount=3\r\nThreadExecutingCount=5\r\n");
  EXPECT_EQ(service->GetThreadPool(u"C", ptMain)->MaxWorkerThreads(), 3);
  EXPECT_EQ(service->GetThreadPool(u"C", ptExecuting)->MinWorkerThreads(), 5);
  EXPECT_EQ(main->MaxWorkerThreads(), 1);  // set once, at creation
}

TEST_F(ThreadPoolACe, AnUnknownPoolTypeFailsItsAssertion) {
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { service->GetThreadPool(u"A", static_cast<TKxThreadPoolType>(2)); }),
            u"ThreadPool type not inicialized (uThreadPoolACe, line 296)");
}

TEST_F(ThreadPoolACe, PoolsRunTheirWorkAndGoAtShutDown) {
  // The workers hold a reference to this counter and change it from their own threads, so it must
  // be atomic and must outlive them; ShutDown below returns only after they have finished.
  std::atomic<int> runs{0};
  TThreadPool* pool = service->GetThreadPool(u"A", ptMain);
  for (int i = 0; i < 50; ++i) pool->QueueWorkItem([&] { ++runs; });
  service->ShutDown();  // waits for the workers, which drain the queue first
  EXPECT_EQ(runs.load(), 50);
}

TEST_F(ThreadPoolACe, CountsTasksByIdentificationTypeAndStatus) {
  using S = TTaskStatus;
  Started(Task(u"A", u""), S::WaitingToRun);
  Started(Task(u"A", u""), S::Running);
  Started(Task(u"A", u""), S::Completed);
  Started(Task(u"A", u""), S::Exception);
  Started(Task(u"A", u""), S::Canceled);
  Started(Task(u"A", u"", ptExecuting), S::Running);
  Started(Task(u"A", u"x"), S::Running);
  auto odd = Started(Task(u"A", u"x"), S::Running);
  odd->status = 9;  // beyond the known values: counted
  Started(Task(u"A", u"x", 9), S::Running);  // a type beyond 7: only no filter counts it
  Started(Task(u"B", u""), S::Running);

  struct Case {
    String context, taskId;
    TKxThreadPoolTypes types;
    int expected;
  };
  // The five ptMain tasks of A with an empty identification count as 3, and the ptExecuting one
  // makes 4 without a filter. For x the filter ptMain drops the task of type 9, so 3 becomes 2.
  // Identifications compare exactly, so X finds nothing.
  const Case cases[] = {
      {u"A", u"", NoFilter, 4},       // an empty identification matches only empty ones
      {u"A", u"", {ptMain}, 3},
      {u"A", u"", {ptExecuting}, 1},
      {u"A", u"", {ptMain, ptExecuting}, 4},
      {u"A", u"x", NoFilter, 3},
      {u"A", u"x", {ptMain}, 2},
      {u"A", u"X", NoFilter, 0},
      {u"B", u"", NoFilter, 1},
      {u"C", u"", NoFilter, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(service->GetNotCanceledTasksCount(c.context, c.taskId, c.types), c.expected)
        << StringToUtf8(c.context) << "/" << StringToUtf8(c.taskId) << "/" << int(c.types.Bits());
}

TEST_F(ThreadPoolACe, ClearTasksCancelsOnlyWaitingAndRunningTasks) {
  using S = TTaskStatus;
  std::vector<Ref<FakeTask>> tasks;
  for (S status : {S::Created, S::WaitingToRun, S::Running, S::Completed, S::WaitingForChildren, S::Exception,
                   S::Canceled})
    tasks.push_back(Started(Task(u"A", u"x"), status));
  service->ClearTasks(u"A", u"x", NoFilter);
  // One number per task in the order of the statuses above: only WaitingToRun and Running, at
  // positions 1 and 2, are cancelled.
  const int expected[] = {0, 1, 1, 0, 0, 0, 0};
  for (std::size_t i = 0; i < tasks.size(); ++i) EXPECT_EQ(tasks[i]->cancels, expected[i]) << i;
  // Cancelled tasks stay listed until removed.
  EXPECT_EQ(service->GetNotCanceledTasksCount(u"A", u"x", NoFilter), 3);
  for (const auto& task : tasks) service->Remove(task);
  EXPECT_EQ(service->GetNotCanceledTasksCount(u"A", u"x", NoFilter), 0);
}

TEST_F(ThreadPoolACe, ClearTasksSelectsByIdentificationTypeAndContext) {
  using S = TTaskStatus;
  auto ax = Started(Task(u"A", u"x"), S::Running);
  auto ay = Started(Task(u"A", u"y", ptExecuting), S::Running);
  auto bx = Started(Task(u"B", u"x"), S::Running);
  // Cancel leaves a task in Canceled, which ClearTasks passes over, so each case needs the tasks
  // running again and their counters at zero.
  auto reset = [&] {
    for (const auto& t : {ax, ay, bx}) {
      t->cancels = 0;
      t->status = static_cast<std::uint8_t>(S::Running);
    }
  };
  struct Case {
    String context, taskId;
    TKxThreadPoolTypes types;
    int ax, ay, bx;
  };
  // Unlike in counting, an empty identification here selects all tasks of the context. A blank
  // context widens the selection to all contexts, yet the type filter still holds: with ptMain, ax
  // and bx are cancelled and ay, which is ptExecuting, is not.
  const Case cases[] = {
      {u"A", u"x", NoFilter, 1, 0, 0},
      {u"A", u"", NoFilter, 1, 1, 0},  // an empty identification cancels whatever the task's
      {u"A", u"", {ptExecuting}, 0, 1, 0},
      {u"  ", u"y", NoFilter, 1, 1, 1},  // blank context: every context, the identification ignored
      {u"", u"", {ptMain}, 1, 0, 1},
      {u"C", u"", NoFilter, 0, 0, 0},
  };
  for (const Case& c : cases) {
    reset();
    service->ClearTasks(c.context, c.taskId, c.types);
    EXPECT_EQ(ax->cancels, c.ax) << StringToUtf8(c.context) << "/" << StringToUtf8(c.taskId);
    EXPECT_EQ(ay->cancels, c.ay) << StringToUtf8(c.context) << "/" << StringToUtf8(c.taskId);
    EXPECT_EQ(bx->cancels, c.bx) << StringToUtf8(c.context) << "/" << StringToUtf8(c.taskId);
  }
}

// The service lists the task before it calls Start and does not take it back when Start raises, so
// the caller still has to remove it.
TEST_F(ThreadPoolACe, AFailedStartKeepsTheTaskListed) {
  auto task = Task(u"A", u"x");
  task->failStart = true;
  EXPECT_EQ(MessageOf<Exception>([&] { service->AddAndStart(task); }), u"start failed");
  // The failed Start left the status unchanged, so it is set by hand to one that is counted.
  task->status = static_cast<std::uint8_t>(TTaskStatus::Running);
  EXPECT_EQ(service->GetNotCanceledTasksCount(u"A", u"x", NoFilter), 1);
}

TEST_F(ThreadPoolACe, ATaskWithoutItsInformationFailsTheInterfaceCast) {
  Ref<ITask> bare = MakeRef<BareTask>();
  EXPECT_EQ(MessageOf<EIntfCastError>([&] { service->AddAndStart(bare); }), SIntfCastError);
  EXPECT_EQ(MessageOf<EIntfCastError>([&] { service->Remove(bare); }), SIntfCastError);
  // The service's lock was released on the way out.
  std::thread other([&] { EXPECT_NE(service->GetThreadPool(u"A", ptMain), nullptr); });
  other.join();
}

// Waiting and running tasks are cancelled across contexts and pool types, while the completed one
// is left alone. Afterwards no pool is handed out, a new task is neither started nor listed, and a
// repeated ShutDown does not cancel again.
TEST_F(ThreadPoolACe, ShutDownCancelsEveryTaskAndLeavesAnEmptyService) {
  using S = TTaskStatus;
  auto a = Started(Task(u"A", u"x"), S::Running);
  auto b = Started(Task(u"B", u"y", ptExecuting), S::WaitingToRun);
  auto done = Started(Task(u"B", u"y"), S::Completed);
  service->GetThreadPool(u"A", ptMain)->QueueWorkItem([] {});
  service->GetThreadPool(u"B", ptExecuting);

  service->ShutDown();
  EXPECT_EQ(a->cancels, 1);
  EXPECT_EQ(b->cancels, 1);
  EXPECT_EQ(done->cancels, 0);
  EXPECT_EQ(service->GetThreadPool(u"A", ptMain), nullptr);
  EXPECT_EQ(service->GetNotCanceledTasksCount(u"B", u"y", NoFilter), 0);
  auto late = Task(u"A");
  service->AddAndStart(late);
  EXPECT_EQ(late->starts, 0);
  service->ClearTasks(u"", u"", NoFilter);
  service->Remove(late);
  service->ShutDown();  // a second one does nothing
  EXPECT_EQ(a->cancels, 1);
}

class ThreadPoolACeWithoutConfig : public ConfigFixture {};

// The pool is stored before its limits are read. The first call therefore raises for want of a
// configuration, but the second finds the stored pool and returns it without raising.
TEST_F(ThreadPoolACeWithoutConfig, APoolIsKeptWithItsOwnLimitsWhenTheConfigurationIsMissing) {
  auto service = Registered<IKxThreadPoolACe>(MakeRef<TKxThreadPoolACe>());
  EXPECT_EQ(MessageOf<Exception>([&] { service->GetThreadPool(u"A", ptMain); }), SThreadPoolConfigNotImplemented);
  TThreadPool* pool = service->GetThreadPool(u"A", ptMain);
  ASSERT_NE(pool, nullptr);
  // Compared with a newly made pool, so the test does not depend on the actual default number.
  EXPECT_EQ(pool->MaxWorkerThreads(), TThreadPool().MaxWorkerThreads());
  service->ShutDown();
}

}  // namespace
}  // namespace kx
