/*
 * Checks that the shutdown service starts out not terminated and that Terminate sets a flag which
 * a second call leaves set, so repeating it is harmless.
 */
#include "app/uProjectShutdownACe.h"

#include <gtest/gtest.h>

#include "ConfigFixture.h"

namespace kx {
namespace {

class ProjectShutdown : public ConfigFixture {};

TEST_F(ProjectShutdown, TheShutdownFlagIsSetOnceAndStays) {
  Ref<IKxProjectShutdownACe> shutdown = Registered<IKxProjectShutdownACe>(MakeRef<TKxProjectShutdownACe>());
  EXPECT_FALSE(shutdown->Terminated());
  shutdown->Terminate();
  EXPECT_TRUE(shutdown->Terminated());
  shutdown->Terminate();
  EXPECT_TRUE(shutdown->Terminated());
}

}  // namespace
}  // namespace kx
