/*
 * Checks a bounded text log and a list that keeps one such log per thread. Summaries are compared
 * as strings, entries oldest first and closed by a bell character. The last test reads one
 * thread's log while that thread still writes to it.
 */
#include "app/uMonitors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/iKRLSystem.h"

namespace kx {
namespace {

const String kBel = u"\u0007";

TEST(Monitors, RingKeepsTheLastEntriesUpToItsSize) {
  TKxMonitor monitor(3);
  for (const char16_t* entry : {u"a", u"b", u"c", u"d", u"e"}) monitor.LogIt(entry);
  EXPECT_EQ(monitor.Summary(), u"cde" + kBel);

  monitor.SetMaxLogCount(-1);  // ignored
  EXPECT_EQ(monitor.MaxLogCount(), 3);
  monitor.SetMaxLogCount(1);  // trimmed at the next entry
  EXPECT_EQ(monitor.Summary(), u"cde" + kBel);
  monitor.LogIt(u"f");
  EXPECT_EQ(monitor.Summary(), u"f" + kBel);
  monitor.Clear();
  EXPECT_EQ(monitor.Summary(), kBel);
}

TEST(Monitors, ListHoldsOneMonitorPerThread) {
  TKxMonitorList list(2);
  const std::uint32_t self = KRLSystem::GetCurrentThreadId();
  // A thread without a monitor yields three bells, and asking does not register it: its index
  // stays -1 until it calls Get.
  EXPECT_EQ(list.Summary(self), kBel + kBel + kBel);
  EXPECT_EQ(list.IndexOfThread(self), -1);

  TKxMonitor* mine = list.Get();
  EXPECT_EQ(list.Get(), mine);
  mine->LogIt(u"x");
  std::uint32_t other = 0;
  std::thread worker([&] {
    other = KRLSystem::GetCurrentThreadId();
    list.Get()->LogIt(u"y");
  });
  worker.join();
  EXPECT_EQ(list.Summary(other), u"y" + kBel);
  EXPECT_EQ(list.Summary(self), u"x" + kBel);

  list.SetMaxLogCount(5);
  EXPECT_EQ(mine->MaxLogCount(), 5);
  EXPECT_EQ(list.MaxLogCount(), 5);
  list.Remove();
  EXPECT_EQ(list.IndexOfThread(self), -1);
  EXPECT_EQ(list.IndexOfThread(other), 0);
}

TEST(MonitorsThreads, AnotherThreadsRingIsReadWhileItIsWritten) {
  TKxMonitorList list(4);
  std::atomic<std::uint32_t> writer{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    TKxMonitor* monitor = list.Get();
    // Stored after Get, so a non-zero id tells the reader that the monitor is already listed.
    writer = KRLSystem::GetCurrentThreadId();
    while (!stop) monitor->LogIt(u"ab");
  });
  while (writer == 0) std::this_thread::yield();
  for (int i = 0; i < 2000; ++i) {
    const String summary = list.Summary(writer);
    ASSERT_EQ(summary.back(), u'\u0007');
    // Entries are two characters long, so whole ones plus the bell give an odd length.
    ASSERT_EQ(summary.size() % 2, 1u);
  }
  stop = true;
  worker.join();
}

}  // namespace
}  // namespace kx
