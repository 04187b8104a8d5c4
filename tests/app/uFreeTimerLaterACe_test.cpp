/*
 * Checks who owns timers handed to a free-later service: it holds them until Dispose, which
 * deletes them, and stores none afterwards. A timer that counts its own destructions makes each
 * delete visible.
 */
#include "app/uFreeTimerLaterACe.h"

#include <gtest/gtest.h>

#include "ConfigFixture.h"

namespace kx {
namespace {

class FreeTimerLater : public ConfigFixture {};

class TRecordedTimer : public TKxTimer {
 public:
  TRecordedTimer(int* AFreed) : TKxTimer(u"Later"), freed(AFreed) {}
  ~TRecordedTimer() override { ++*freed; }
  int* freed;
};

TEST_F(FreeTimerLater, TimersHandedOverAreFreedWithTheService) {
  auto service = MakeRef<TKxFreeTimerLaterACe>();
  Ref<IKxFreeTimerLaterACe> later = Registered<IKxFreeTimerLaterACe>(service);
  int freed = 0;
  later->Add(new TRecordedTimer(&freed));
  later->Add(new TRecordedTimer(&freed));
  EXPECT_EQ(service->Count(), 2u);
  service->Dispose();
  EXPECT_EQ(freed, 2);

  // Lives on the stack, so a delete by the service would be an error; it dies after the final
  // check of freed.
  TRecordedTimer kept(&freed);
  later->Add(&kept);
  EXPECT_EQ(service->Count(), 0u) << "after finalisation the timer is neither stored nor freed";
  // A null timer is refused even after Dispose, and repeatedly.
  for (int round = 0; round < 2; ++round) {
    try {
      later->Add(nullptr);
      ADD_FAILURE();
    } catch (const ETimerNotAssigned& E) {
      EXPECT_EQ(E.Message(), u"Timer nie je priradený!");
    }
  }
  EXPECT_EQ(freed, 2);
}

}  // namespace
}  // namespace kx
