/*
 * Checks how services log into a shared log of the application layer, what happens when a service
 * has no log, and how application start-up and shutdown make and dispose the root context. The
 * tests run through LogFixture, where Configure comes before Start.
 */
#include "app/uAppContextExt.h"

#include <gtest/gtest.h>

#include "LogFixture.h"

namespace kx {
namespace {

class TLogged : public TKxACeWithLogSupport {
 public:
  TKxCustomLog* own = nullptr;
  // With useOwn set and own left null, GetLog returns null; that is how a missing log is staged.
  bool useOwn = false;
  TKxCustomLog* GetLog() override { return useOwn ? own : TKxACeWithLogSupport::GetLog(); }
};

class AppContextExt : public LogFixture {};

TEST_F(AppContextExt, ServicesWriteIntoTheSharedLogOfTheApplicationLayer) {
  Configure(
      "Target=memory\r\nLineFormat=%3:s\r\nCanFormatText=0\r\n[Log.AppContextExtension]\r\nEnabled=1\r\nLevel=6\r\n");
  Start();
  MonitorList()->Get()->Clear();
  TKxCustomLog* shared = AppContextExtensionLog();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Name(), u"AppContextExtension");

  auto service = MakeRef<TLogged>();
  service->Log(llText, u"plain");
  service->LogFmt(llWarning, u"n=%d", {5});
  // The two entries are joined without a separator, each as log name and text.
  EXPECT_EQ(Memory(), u"AppContextExtension plainAppContextExtension n=5");
}

TEST_F(AppContextExt, MissingLogFailsTheAssertionOfEachHelper) {
  Configure("");
  Start();
  auto service = MakeRef<TLogged>();
  service->useOwn = true;
  const struct {
    const char* what;
    std::function<void()> act;
    const char16_t* message;
  } cases[] = {
      {"Log", [&] { service->Log(llText, u"x"); }, u"Assertion failure (kx/krl/uAppContextExt, line 43)"},
      {"LogFmt", [&] { service->LogFmt(llText, u"x", {}); }, u"Assertion failure (kx/krl/uAppContextExt, line 55)"},
  };
  for (const auto& c : cases) {
    try {
      c.act();
      ADD_FAILURE() << c.what;
    } catch (const EAssertionFailed& E) {
      // The text names unit and line, so it also tells which of the two helpers raised.
      EXPECT_EQ(E.Message(), c.message) << c.what;
    }
  }
}

TEST_F(AppContextExt, StartUpMakesTheRootContextAndShutdownDisposesIt) {
  Configure("");
  EXPECT_EQ(ApplicationContext(), nullptr);
  Start();
  Ref<IKxApplicationContext> root = ApplicationContext();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(Supports<IKxApplicationContextInternals>(root));
  auto service = MakeRef<TLogged>();
  As<IKxApplicationContextInternals>(root)->Register(IKxApplicationContextExtension::IID,
                                                     Ref<IInterface>(static_cast<IKxDisposable*>(service.get())));
  GetExtension<IKxApplicationContextExtension>(root.get());
  EXPECT_EQ(service->AppContext().get(), root.get());
  // Released before shutdown so the test holds no reference to the root; the service then must
  // have forgotten its context as well.
  root = nullptr;
  FinalizeKxApp();
  InitializeKxApp();  // started again for the fixture's own shutdown
  EXPECT_EQ(service->AppContext(), nullptr);
  EXPECT_NE(ApplicationContext(), nullptr);
}

}  // namespace
}  // namespace kx
