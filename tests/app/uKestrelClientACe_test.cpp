/*
 * Checks the many settings of the [Client] section from three sides: the default each getter
 * gives, the value it gives when the key is present, and the lines written to the log. The fixture
 * registers one service and keeps two interfaces to it, the section side for loading text and
 * logging, the client side for reading. Each test loads its text with Use before it reads, and the
 * last one reaches the service through the root context.
 */
#include "app/uKestrelClientACe.h"

#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "platform/win/MachineFacts.h"

namespace kx {
namespace {

class KestrelClient : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    // Registration comes first, since the last test looks the service up in the application
    // context.
    client = Registered<IKxKestrelClientACe>(MakeRef<TKxKestrelClientACE>());
    section = As<IKxCfgSectionACe>(client);
  }
  Ref<IKxKestrelClientACe> client;
  Ref<IKxCfgSectionACe> section;
};

TEST_F(KestrelClient, WithoutTheSectionEveryGetterAnswersItsDefault) {
  // The second text has a ServerName, but under [Server]. The answer must still be localhost, so a
  // key of the same name in another section does not leak in.
  for (const char* text : {"", "[Server]\r\nServerName=srv\r\n"}) {
    Use(*section, "KESTREL.CFG", text);
    IKxKestrelClientACe& c = *client;
    EXPECT_TRUE(c.GetLocal());
    EXPECT_EQ(c.GetHelpUrl(), u"");
    EXPECT_EQ(c.GetLimitForUseSeldat(), 200);
    EXPECT_FALSE(c.GetUseCzechCollate());
    EXPECT_TRUE(c.GetScaleUI());
    EXPECT_EQ(c.GetNPSTestID(), u"");
    EXPECT_EQ(c.GetNPSMinMinToDownload(), 180);
    EXPECT_EQ(c.GetNPSMinMinToSend(), 180);
    EXPECT_EQ(c.GetNPSMinMinToShowOtherQuestion(), 259200);
    EXPECT_EQ(c.GetServerName(), u"localhost");
    EXPECT_EQ(c.GetPagingCacheMaxAge(), 60);
    EXPECT_EQ(c.GetPagingCacheMaxItems(), 20);
    EXPECT_EQ(c.GetBusinessObjectCacheMaxAge(), 60);
    EXPECT_EQ(c.GetBusinessObjectCacheMaxItems(), 1000);
    EXPECT_EQ(c.GetBusinessRollCacheMaxAge(), 60);
    EXPECT_EQ(c.GetBusinessRollCacheMaxItems(), 1000);
    EXPECT_EQ(c.GetDelayToShowWhisperer(), 600);
    EXPECT_FALSE(c.GetChromiumCacheInMemory());
    EXPECT_EQ(c.GetSecurityRollAllowedIDsCacheMaxAge(), 0);
    EXPECT_TRUE(c.GetModalDialogVeil());
    EXPECT_FALSE(c.GetScriptingARCE());
    EXPECT_FALSE(c.GetScriptingARCECheckUseAfterFree());
    EXPECT_FALSE(c.GetScriptingARCELogCallstackWhenCreated());
    EXPECT_FALSE(c.GetGlobalScriptingLock());
    EXPECT_EQ(c.GetAPIScriptingARCE(), 0);
    EXPECT_FALSE(c.GetQRFuncIfErrorAsFalse());
    EXPECT_FALSE(c.SafeDDL());
    EXPECT_FALSE(c.BackupReadCommited());
    EXPECT_EQ(c.ScriptingStackCount(), 1000);
    // The one default here that depends on the machine, so it is compared with a call instead of a
    // fixed number.
    EXPECT_EQ(c.GetDBExportThreadCount(), GetProcessorCount());
    EXPECT_FALSE(c.GetGlobalPrintingLock());
    EXPECT_EQ(c.GetIdleMinutToTest(), -1);
    EXPECT_FALSE(c.GetShowChromiumDevTool());
    EXPECT_EQ(c.GetThrottleLatency(), 0);
    EXPECT_FALSE(c.GetPreviewWithoutPrinter());
  }
}

TEST_F(KestrelClient, EveryKeyIsReadUnlimitedAndAnEmptyTextIsAValue) {
  // Each key written with a value unlike its default; the getters must all answer it.
  std::string text = "[client]\r\n";
  // The text is generated from the service's own key table, so a key added there is written here
  // too, but its getter still needs a check below.
  for (const auto& key : TKxKestrelClientACE::ClientKeys()) {
    text += StringToUtf8(key.name) + "=";
    if (std::holds_alternative<bool>(key.value)) {
      // A default of true is turned off with 0. A default of false is turned on with 2, which also
      // shows that a number other than 1 counts as true.
      text += std::get<bool>(key.value) ? "0" : "2";
    } else if (std::holds_alternative<std::int32_t>(key.value)) {
      // Seven is added and a minus put in front: 200 becomes -207, and -1 becomes -6. The result
      // differs from the default and is negative for each number in the table, so a lower limit in
      // a getter would show.
      text += "-" + std::to_string(std::get<std::int32_t>(key.value) + 7);
    } else {
      // An empty default gets "t" and a filled one gets nothing after the equals sign, so the
      // server name is present but empty.
      text += std::get<StringView>(key.value).empty() ? "t" : "";
    }
    text += "\r\n";
  }
  // The heading was written as [client] in small letters, so the section has to be found
  // regardless of case.
  Use(*section, "KESTREL.CFG", text);
  IKxKestrelClientACe& c = *client;
  EXPECT_FALSE(c.GetLocal());
  EXPECT_EQ(c.GetHelpUrl(), u"t");
  EXPECT_EQ(c.GetLimitForUseSeldat(), -207);
  EXPECT_TRUE(c.GetUseCzechCollate());
  EXPECT_FALSE(c.GetScaleUI());
  EXPECT_EQ(c.GetNPSTestID(), u"t");
  EXPECT_EQ(c.GetNPSMinMinToDownload(), -187);
  EXPECT_EQ(c.GetNPSMinMinToSend(), -187);
  EXPECT_EQ(c.GetNPSMinMinToShowOtherQuestion(), -259207);
  EXPECT_EQ(c.GetServerName(), u"") << "present but empty";
  EXPECT_EQ(c.GetPagingCacheMaxAge(), -67);
  EXPECT_EQ(c.GetPagingCacheMaxItems(), -27) << "negative values are not limited";
  EXPECT_EQ(c.GetBusinessObjectCacheMaxAge(), -67);
  EXPECT_EQ(c.GetBusinessObjectCacheMaxItems(), -1007);
  EXPECT_EQ(c.GetBusinessRollCacheMaxAge(), -67);
  EXPECT_EQ(c.GetBusinessRollCacheMaxItems(), -1007);
  EXPECT_EQ(c.GetDelayToShowWhisperer(), -607);
  EXPECT_TRUE(c.GetChromiumCacheInMemory());
  EXPECT_EQ(c.GetSecurityRollAllowedIDsCacheMaxAge(), -7);
  EXPECT_FALSE(c.GetModalDialogVeil());
  EXPECT_TRUE(c.GetScriptingARCE());
  EXPECT_TRUE(c.GetScriptingARCECheckUseAfterFree());
  EXPECT_TRUE(c.GetScriptingARCELogCallstackWhenCreated());
  EXPECT_TRUE(c.GetGlobalScriptingLock());
  EXPECT_EQ(c.GetAPIScriptingARCE(), -7);
  EXPECT_TRUE(c.GetQRFuncIfErrorAsFalse());
  EXPECT_TRUE(c.SafeDDL());
  EXPECT_TRUE(c.BackupReadCommited());
  EXPECT_EQ(c.ScriptingStackCount(), -1007);
  // -7 follows from a table entry of 0, so the processor count is not the value stored in
  // ClientKeys. A value in the file replaces it even when negative.
  EXPECT_EQ(c.GetDBExportThreadCount(), -7);
  EXPECT_TRUE(c.GetGlobalPrintingLock());
  EXPECT_EQ(c.GetIdleMinutToTest(), -6);
  EXPECT_TRUE(c.GetShowChromiumDevTool());
  EXPECT_EQ(c.GetThrottleLatency(), -7);
  EXPECT_TRUE(c.GetPreviewWithoutPrinter());
}

TEST_F(KestrelClient, LogConfigurationWritesThirtyTwoValueLines) {
  Use(*section, "KESTREL.CFG", "[Client]\r\nServerName=srv1\r\nLocal=0\r\nDBExportThreadCount=3\r\n");
  // The result is dropped on purpose: it clears away lines logged earlier, and the exact count
  // below depends on that.
  Lines();
  section->LogConfiguration();
  const std::vector<String> lines = Lines();
  // Five heading lines, 32 values and two closing lines, 39 in all. Adding a logged setting shifts
  // the closing lines as well as this sum.
  ASSERT_EQ(lines.size(), 5u + 32u + 2u);
  EXPECT_EQ(lines[0], u"LogConfiguration()");
  EXPECT_EQ(lines[2], u"FileName: " + PathOf("KESTREL.CFG"));
  EXPECT_EQ(lines[3], u"Section: Client");
  EXPECT_EQ(lines[4], u"-----");
  const std::vector<String> values(lines.begin() + 5, lines.begin() + 37);
  EXPECT_EQ(values.front(), u"Local: Nie");
  EXPECT_EQ(values[1], u"HelpUrl: ");
  EXPECT_EQ(values[2], u"LimitForUseSeldat: 200");
  EXPECT_EQ(values[9], u"ServerName: srv1");
  // This getter is the thirtieth of the section, but the three settings left out of the log all
  // come before it, so its index is 26 and not 29.
  EXPECT_EQ(values[26], u"DBExportThreadCount: 3");
  EXPECT_EQ(values.back(), u"PreviewWithoutPrinter: Nie");
  // These three settings have getters but are not logged, which is how 35 getters lead to 32
  // lines.
  for (const String& line : values)
    for (const char16_t* quiet : {u"ScriptingARCELogCallstackWhenCreated", u"QRFuncIfErrorAsFalse",
                                  u"ScriptingStackCount"})
      EXPECT_EQ(line.find(quiet), String::npos) << StringToUtf8(line);
  EXPECT_EQ(lines[37], u"-----");
  EXPECT_EQ(lines[38], u"<--");
}

TEST_F(KestrelClient, TheCoreReachesTheSectionThroughTheRootContext) {
  Use(*section, "KESTREL.CFG", "[Client]\r\nScriptingStackCount=64\r\nUseCzechCollate=1\r\n");
  // Asks the context rather than the fixture's own reference. Finding 64 there proves that it
  // leads to the same loaded section.
  Ref<IKxKestrelClientACe> found = As<IKxKestrelClientACe>(ApplicationContext());
  EXPECT_EQ(found->ScriptingStackCount(), 64);
  EXPECT_TRUE(found->GetUseCzechCollate());
}

}  // namespace
}  // namespace kx
