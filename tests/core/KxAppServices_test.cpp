#include "core/KxAppServices.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fakes/FakeAppServices.h"

namespace kx {
namespace {

using Events = std::vector<std::pair<TKxLogLevel, String>>;

Events Recorded(const fakes::TFakeLog& ALog) {
  Events events;
  for (const auto& e : ALog.events) events.emplace_back(e.level, e.text);
  return events;
}

// The system log is installed for each case and removed afterwards.
class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSystemLog(&sysLog); }
  void TearDown() override { SetSystemLog(nullptr); }
  fakes::TFakeLog log;
  fakes::TFakeLog sysLog;
};

TEST_F(FacadeTest, LogBuildsTheTextOnlyWhenItWillBeWritten) {
  log.SetLevel(logNotice);
  int built = 0;
  auto text = [&] { return IntToStr(++built); };

  CFxLog::Log(nullptr, llSeriousText, text);
  CFxLog::Log(&log, llText, text);  // logInfo is not admitted at logNotice
  log.SetEnabled(false);
  CFxLog::Log(&log, llSeriousText, text);
  CFxLog::Log(&log, llCritical, text);  // no routing to the system log in this form
  EXPECT_EQ(built, 0);
  EXPECT_TRUE(log.events.empty());
  EXPECT_TRUE(sysLog.events.empty());

  log.SetEnabled(true);
  CFxLog::Log(&log, llSeriousText, text);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(Recorded(log), (Events{{logNotice, u"1"}}));
}

TEST_F(FacadeTest, SectionsAreFramedByTheirMarkers) {
  struct Case {
    TKxFineLogLevel kind;
    const char16_t* text;
    Events expected;
  };
  const Case cases[] = {
      {llEnter, u"Open", {{logNotice, u""}, {logNotice, u"Open()"}, {logNotice, u"-->"}}},
      {llEnter, u"Open()", {{logNotice, u""}, {logNotice, u"Open()"}, {logNotice, u"-->"}}},
      {llLeave, u"Open", {{logNotice, u"<-- (Open)"}, {logNotice, u""}}},
      {llLeave, u"", {{logNotice, u"<--"}, {logNotice, u""}}},
      {llText, u"plain", {{logInfo, u"plain"}}},
      {llException, u"bad", {{logError, u"bad"}}},
  };
  for (const Case& c : cases) {
    log.events.clear();
    CFxLog::Log(&log, c.kind, c.text);
    EXPECT_EQ(Recorded(log), c.expected) << StringToUtf8(c.text);
  }
}

TEST_F(FacadeTest, FormattedSectionsWriteTheTextOnEntryOnly) {
  CFxLog::LogFmt(&log, llEnter, u"Open %d", {7});
  CFxLog::LogFmt(&log, llLeave, u"Open %d", {7});
  CFxLog::Log(&log, llText, u"n=%d", {3});
  EXPECT_EQ(Recorded(log), (Events{{logNotice, u""},
                                   {logNotice, u"Open 7"},
                                   {logNotice, u"-->"},
                                   {logNotice, u"<--"},
                                   {logNotice, u""},
                                   {logInfo, u"n=3"}}));
}

TEST_F(FacadeTest, CriticalKindsOfAnInactiveLogGoToTheSystemLog) {
  log.SetEnabled(false);
  for (TKxFineLogLevel kind : {llSystem, llCritical, llException, llWarning, llText, llDebug})
    CFxLog::Log(&log, kind, u"t");
  CFxLog::LogFmt(&log, llCritical, u"f%d", {1});
  CFxLog::Log(&log, llCritical, u"f%d", {2});  // this form needs an active log
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(Recorded(sysLog), (Events{{logSystem, u"t"}, {logCritical, u"t"}, {logError, u"t"}, {logCritical, u"f1"}}));

  sysLog.SetEnabled(false);
  sysLog.events.clear();
  CFxLog::Log(&log, llCritical, u"t");
  EXPECT_TRUE(sysLog.events.empty());
}

TEST_F(FacadeTest, NilLogIsIgnoredExceptByLogFmt) {
  CFxLog::Log(nullptr, llCritical, u"t");
  CFxLog::Log(nullptr, llCritical, u"t%d", {1});
  EXPECT_TRUE(sysLog.events.empty());
  EXPECT_THROW(CFxLog::LogFmt(nullptr, llText, u"t", {}), EAssertionFailed);
}

TEST_F(FacadeTest, ThreadProcSwallowsTheBodysErrorAndSaysSo) {
  CFxLog::ThreadProc(&log, u"Worker", [] { throw Exception(u"boom"); });
  EXPECT_EQ(Recorded(log), (Events{{logNotice, u""},
                                   {logNotice, u"Worker()"},
                                   {logNotice, u"-->"},
                                   {logCritical, u"Thread Worker has ended!"},
                                   {logNotice, u"<-- (Worker)"},
                                   {logNotice, u""}}));
}

TEST_F(FacadeTest, WithLogProcFramesTheCallAndLetsItsErrorThrough) {
  int runs = 0;
  EXPECT_THROW(CFxLog::WithLogProc(&log, u"Save",
                                   [&] {
                                     ++runs;
                                     throw Exception(u"boom");
                                   }),
               Exception);
  EXPECT_EQ(Recorded(log), (Events{{logNotice, u""},
                                   {logNotice, u"Save()"},
                                   {logNotice, u"-->"},
                                   {logNotice, u"<-- (Save)"},
                                   {logNotice, u""}}));
  log.SetEnabled(false);
  CFxLog::WithLogProc(&log, u"Save", [&] { ++runs; });
  CFxLog::WithLogProc(nullptr, u"Save", [&] { ++runs; });
  EXPECT_EQ(runs, 3);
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
  EXPECT_EQ(MappedLogLevel(llLeave), logNotice);
  EXPECT_EQ(MappedLogLevel(llSeriousText), logNotice);
}

}  // namespace
}  // namespace kx
