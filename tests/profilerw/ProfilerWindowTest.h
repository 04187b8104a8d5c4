// The fixture of the profiler's windows: the controls layer on the offscreen backend, and an
// application context with the profiler service (its area helpers registered, a data store in
// memory, a counter frequency of 1000) from which statistics are made by replaying calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../controls/ControlsTestSupport.h"
#include "../profiler/ProfilerTestStore.h"
#include "platform/ui/OffscreenBackend.h"
#include "profiler/iProfilerAreas.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerOutputStatistics.h"

namespace kx::test {

inline std::string Text(const String& AText) { return StringToUtf8(AText); }

struct TProfiledCall {
  const char16_t* Area;
  const char16_t* Class;
  const char16_t* Method;
  std::int64_t Enter;
  std::int64_t Exit;
  std::uint32_t Thread = 1;
};

class ProfilerWindowTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    context = MakeRef<TKxApplicationContext>(nullptr);
    As<IKxApplicationContextInternals>(context)->Register(
        IKxProfilerACe::IID, Ref<IInterface>(static_cast<IKxProfilerACe*>(MakeRef<TKxProfilerACe>().get())));
    service = As<IKxProfilerACe>(context);
    controller = As<IKxProfilerACeController>(service);
    handler = As<IKxProfilingHandler>(controller);
    RegisterProfilerAreas(service);
    Ref<TKxProfilerDataStore> store = MakeRef<test::TMemoryDataStore>();
    store->Initialize();
    controller->SetDataStore(store);
    controller->SetFrequency(1000);
  }
  void TearDown() override {
    for (Ref<IKxProfilerOutput>& output : made) ::kx::Dispose<IKxProfilerOutput>::Now(output);
    made.clear();
    controller = nullptr;
    handler = nullptr;
    service = nullptr;
    As<IKxDisposable>(context)->Dispose();
    context = nullptr;
    ControlsTest::TearDown();
  }

  // Statistics grouped by area, class and method of calls that do not nest, disposed at the end.
  Ref<IKxProfilerOutput> Replay(const std::vector<TProfiledCall>& ACalls) {
    made.push_back(CFxProfilerOutputStatistic::New(handler));
    const Ref<IKxProfilerOutputExport> replay = As<IKxProfilerOutputExport>(made.back());
    for (const TProfiledCall& call : ACalls) {
      const auto data = MakeRef<TKxProfilerMathodCallData>(call.Area, call.Class, call.Method, call.Thread);
      replay->EnterProc(data, call.Enter, nullptr);
      replay->ExitProc(data, call.Exit, nullptr, 0);
    }
    replay->Finish();
    return made.back();
  }
  // The statistics of the one call replayed alone.
  Ref<IKxMethodStatistics> One(const char16_t* AArea, const char16_t* AClass, const char16_t* AMethod) {
    const Ref<IKxMethodsList> list = As<IKxMethodsList>(Replay({{AArea, AClass, AMethod, 1, 2}}));
    list->SetSelectedKey(0);
    return list->GetItem(0);
  }

  // Where a rendering goes: KX_RENDER_KEEP (a folder) keeps it for a person to look at.
  static String PngPath(const char* AName) {
    const char* keep = std::getenv("KX_RENDER_KEEP");
    const std::filesystem::path folder = keep != nullptr ? std::filesystem::path(keep)
                                                         : std::filesystem::path(::testing::TempDir());
    const std::string file = (folder / AName).string();
    return String(file.begin(), file.end());
  }

  Ref<IKxApplicationContext> context;
  Ref<IKxProfilerACe> service;
  Ref<IKxProfilerACeController> controller;
  Ref<IKxProfilingHandler> handler;
  std::vector<Ref<IKxProfilerOutput>> made;
};

}  // namespace kx::test
