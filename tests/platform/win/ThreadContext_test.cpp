/*
 * Tests reading another thread's registers and stack top, and running a procedure with them.
 * Promises hold each helper thread alive while it is inspected, and must be fulfilled before the
 * join, which would otherwise never return. Failures are told by a false result plus the last
 * error.
 */
#include "platform/win/ThreadContext.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <future>
#include <thread>

#include "platform/win/OSError.h"

namespace kx {
namespace {

void Note(void* AData, const TThreadContext& AContext) { *static_cast<TThreadContext*>(AData) = AContext; }

TEST(ThreadContext, TheProcedureRunsOnTheThreadWithItsRegisters) {
  const auto self = static_cast<TThreadHandle>(pthread_self());
  std::uintptr_t top = 0;
  ASSERT_TRUE(GetThreadStackTop(self, top));
  TThreadContext context;
  ASSERT_TRUE(RunOnThreadContext(self, &Note, &context));
  EXPECT_NE(context.Rip, 0U);
  EXPECT_LT(context.Rsp, top) << "the interrupted stack lies below the stack's top";
  // 64U << 20 is 67,108,864 bytes, so the stack pointer must lie within 64 MiB below the top.
  EXPECT_GT(context.Rsp, top - (64U << 20));

  std::promise<void> go;
  std::thread other([&] { go.get_future().wait(); });
  TThreadContext theirs;
  ASSERT_TRUE(GetThreadContext(static_cast<TThreadHandle>(other.native_handle()), theirs));
  std::uintptr_t theirTop = 0;
  ASSERT_TRUE(GetThreadStackTop(static_cast<TThreadHandle>(other.native_handle()), theirTop));
  EXPECT_NE(theirTop, top);
  EXPECT_LT(theirs.Rsp, theirTop);
  go.set_value();
  other.join();
}

TEST(ThreadContext, AnUnreachableThreadTellsWhyAndRunsNothing) {
  std::promise<void> go;
  std::promise<void> blocked;
  std::thread deaf([&] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    // Announced only after the mask is set; sooner, the request could still reach the thread and
    // succeed instead of timing out.
    blocked.set_value();
    go.get_future().wait();
  });
  blocked.get_future().wait();
  struct Case {
    const char* name;
    TThreadHandle handle;
    std::uint32_t error;
  };
  const Case cases[] = {
      {"no handle", 0, ESRCH},
      {"unmapped", 0x1000, ESRCH},
      {"signals blocked", static_cast<TThreadHandle>(deaf.native_handle()), ETIMEDOUT},
  };
  for (const Case& c : cases) {
    TThreadContext context;
    // Cleared so that the code checked below comes from this call, not from the case before.
    SetLastError(0);
    EXPECT_FALSE(GetThreadContext(c.handle, context)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    // The context is new in each round, so a zero Rip shows that the failed call filled in
    // nothing.
    EXPECT_EQ(context.Rip, 0U) << c.name;
  }
  std::uintptr_t top = 0;
  EXPECT_FALSE(GetThreadStackTop(0, top));
  go.set_value();
  deaf.join();
}

}  // namespace
}  // namespace kx
