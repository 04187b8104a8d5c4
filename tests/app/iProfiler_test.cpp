/*
 * Checks that the global profiler slot starts empty, returns the instance set into it and is empty
 * again after a null reset.
 */
#include "app/iProfiler.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Does nothing: it exists because the test needs a concrete object whose identity can be compared.
class TNoProfiler : public TInterfacedObject, public IKxProfiler {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfiler)
 public:
  void EnterProc(const String&, const String&, const Ref<IKxMethodData>&) override {}
  void EnterProc(const String&, std::int32_t, const Ref<IKxMethodData>&) override {}
  void ExitProc(const String&, const String&, const Ref<IKxMethodData>&) override {}
  void ExitProc(const String&, std::int32_t, const Ref<IKxMethodData>&) override {}
  bool GetEnabled() override { return false; }
  String GetArea() override { return u"E"; }
  Ref<IKxMethodData> NewMethodData(const std::vector<String>&, const std::vector<TVarRec>&) override { return nullptr; }
  Ref<IKxProfilerOwner> GetOwner() override { return nullptr; }
};

TEST(ProfilerSeam, GlobalProfilerIsNilUntilSetAndAfterReset) {
  EXPECT_EQ(GlobalProfiler(), nullptr);
  Ref<IKxProfiler> profiler = MakeRef<TNoProfiler>();
  SetGlobalProfiler(profiler);
  EXPECT_EQ(GlobalProfiler().get(), profiler.get());
  // Clears process-wide state, so the profiler does not outlive the test in the global slot.
  SetGlobalProfiler(nullptr);
  EXPECT_EQ(GlobalProfiler(), nullptr);
}

}  // namespace
}  // namespace kx
