#include "core/KxAppServices.h"

#include <gtest/gtest.h>

#include "fakes/FakeAppServices.h"

namespace kx {
namespace {

TEST(KxAppServices, LogBuildsTheTextOnlyWhenItWillBeWritten) {
  fakes::TFakeLog log;
  log.maxLevel = llSeriousText;
  int built = 0;
  auto text = [&] { return IntToStr(++built); };

  CFxLog::Log(nullptr, llSeriousText, text);
  CFxLog::Log(&log, llText, text);  // the level is not admitted
  log.active = false;
  CFxLog::Log(&log, llSeriousText, text);
  EXPECT_EQ(built, 0);
  EXPECT_TRUE(log.events.empty());

  log.active = true;
  CFxLog::Log(&log, llSeriousText, text);
  EXPECT_EQ(built, 1);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].level, llSeriousText);
  EXPECT_EQ(log.events[0].text, u"1");
}

TEST(KxAppServices, ServicesAreEmptyOutsideStartUp) {
  EXPECT_EQ(ARCScriptingLog(), nullptr);
  EXPECT_FALSE(ApplicationContext());
  {
    fakes::InstallFakeAppServices services;
    EXPECT_EQ(ARCScriptingLog(), &services.arcScripting);
    EXPECT_TRUE(ApplicationContext());
  }
  EXPECT_EQ(ARCScriptingLog(), nullptr);
  EXPECT_FALSE(ApplicationContext());
}

TEST(KxAppServices, ContextAnswersForItsClientExtension) {
  fakes::InstallFakeAppServices services;
  Ref<IKxKestrelClientACe> client = As<IKxKestrelClientACe>(ApplicationContext());
  EXPECT_EQ(client->ScriptingStackCount(), 1000);
  EXPECT_FALSE(client->GetScriptingARCELogCallstackWhenCreated());
  services.client->section[u"ScriptingStackCount"] = u"250";
  services.client->section[u"ScriptingARCELogCallstackWhenCreated"] = u"1";
  EXPECT_EQ(client->ScriptingStackCount(), 250);
  EXPECT_TRUE(client->GetScriptingARCELogCallstackWhenCreated());
  // An extension that is not registered: the interface-cast error.
  EXPECT_THROW(As<IKxAppContext>(ApplicationContext()), EIntfCastError);
}

TEST(KxAppServices, InterfaceIdentities) {
  EXPECT_EQ(IKxApplicationContext::IID.ToString(), u"{E395D0C7-0C42-4C84-8FF1-515E2DA16686}");
  EXPECT_EQ(IKxKestrelClientACe::IID.ToString(), u"{23884961-80F8-4130-B60C-A5CF540A67C1}");
  EXPECT_EQ(IKxAppContext::IID.ToString(), u"{BA350903-83CA-4CF9-96CB-A30AA5C5E366}");
  EXPECT_EQ(IKxAppContext2::IID.ToString(), u"{B833DFC4-E513-4B06-B376-61115FD84BB7}");
  EXPECT_EQ(llSystem, 0);
  EXPECT_EQ(llDebug, 8);
}

}  // namespace
}  // namespace kx
