#include "app/iProfilerACe.h"

#include <gtest/gtest.h>

#include "app/uProjectExtension.h"

namespace kx {
namespace {

TEST(ProfilerSeam, ProfilerProjectIsAPlainExtensionUntilTheProfilerInstallsItsOwn) {
  Ref<IKxProjectExtension> standIn = NewProfilerProject();
  ASSERT_TRUE(standIn);
  EXPECT_TRUE(Supports<IKxAppContext2>(standIn));

  Ref<IKxProjectExtension> own = MakeRef<TKxProjectExtension>();
  SetProfilerProjectFactory([own] { return own; });
  EXPECT_EQ(NewProfilerProject().get(), own.get());
  SetProfilerProjectFactory(nullptr);
  EXPECT_NE(NewProfilerProject().get(), own.get());
}

}  // namespace
}  // namespace kx
