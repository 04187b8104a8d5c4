/*
 * Checks how an INI-style configuration file becomes one process-wide settings record, and how a
 * failed read is logged at start-up. Most tests write a file into a temporary folder, reset the
 * record, read the file and inspect the result. Because the record is shared, it has to be reset
 * between reads and between tests, or values from one would show up in the next. A last test
 * covers the interface query helper and the default locale name.
 */
#include "app/uObjects.h"

#include <gtest/gtest.h>

#include "core/KALCrypt.h"
#include "core/iKRLSystem.h"
#include "fakes/TempFolder.h"

#include "LogFixture.h"
#include "SocketFile.h"
#include "core/KxAppServices.h"

namespace kx {
namespace {

class LegacyConfiguration_ : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    ResetLegacyConfiguration();
  }
  void TearDown() override {
    // The record outlives the temporary folder, so it is cleared here for whichever test runs
    // next.
    ResetLegacyConfiguration();
    TempFolder::TearDown();
  }
  // Returns a reference to the shared record, not a copy: a further Read changes what an earlier
  // result shows. The reset before reading keeps keys that are absent from the new file at their
  // defaults.
  const TLegacyConfiguration& Read(const std::string& AText, const char* AName = "KESTREL.CFG") {
    WriteFile(AName, TBytes(AText.begin(), AText.end()));
    ResetLegacyConfiguration();
    ReadLegacyConfiguration(PathOf(""));
    return LegacyConfiguration();
  }

  const String host = KRLSystem::GetHostComputerName();
};

// Both sections must be present before any key counts. The second text sets Local, Port and
// ProxyPort but has no Server section, so Port stays 8090 and ProxyPort 0; the third lacks Client
// and its StorageFile is ignored too.
TEST_F(LegacyConfiguration_, WithoutBothClientAndServerNothingIsRead) {
  for (const char* text : {"", "[Client]\r\nLocal=1\r\nPort=1\r\nServerName=srv1\r\n[HttpProxy]\r\nProxyPort=3\r\n",
                           "[Server]\r\nPort=1\r\nStorageFile=x\r\n"}) {
    const TLegacyConfiguration& S = Read(text);
    EXPECT_FALSE(S.Local) << text;
    EXPECT_EQ(S.ServerName, u"") << text;
    EXPECT_EQ(S.StorageFile, u"Storage") << text;
    EXPECT_EQ(S.Port, 8090) << text;
    EXPECT_EQ(S.ProxyPort, 0) << text;
    EXPECT_EQ(S.Locale, u"sk_SK.cp1250") << text;
    EXPECT_EQ(S.StorageLibraryPath, u"") << text;
  }
  ResetLegacyConfiguration();
  // A missing folder is not an error: the read returns normally and leaves the same defaults.
  ReadLegacyConfiguration(PathOf("missing/"));
  EXPECT_FALSE(LegacyConfiguration().Local);
  EXPECT_EQ(LegacyConfiguration().StorageFile, u"Storage");
}

TEST_F(LegacyConfiguration_, DefaultsOfAFileWithBothSections) {
  // Section names match in any case. With both present but empty, Local turns true and the library
  // path is filled in, unlike the defaults left when a section is missing.
  const TLegacyConfiguration& S = Read("[client]\r\n[SERVER]\r\n");
  EXPECT_TRUE(S.Local);
  EXPECT_EQ(S.ServerName, host);
  EXPECT_EQ(S.RecvBufferSize, 32768);
  EXPECT_EQ(S.ClientRecvTimeout, -2);
  EXPECT_EQ(S.ServerRecvTimeout, 60000);
  EXPECT_EQ(S.RestoreTransactionRecordCount, 250);
  EXPECT_EQ(S.BusinessObjectEditLockTimeOut, 600000);
  EXPECT_EQ(S.POSMaxWaitTime, 5);
  EXPECT_EQ(S.POSDebugDetails, u"1");
  EXPECT_TRUE(S.AntiFlickerRedrawWindow);
  EXPECT_EQ(S.StorageLibraryPath, PathOf("KxStg.dll"));
  EXPECT_EQ(S.StorageFile, u"Storage");
  EXPECT_EQ(S.Port, 8090);
  EXPECT_EQ(S.Locale, u"sk_SK.cp1250");
  EXPECT_EQ(S.KeepAliveTime, 360);
  EXPECT_TRUE(S.AllowUseIndividualProxy);
  EXPECT_FALSE(S.AllowDeveloperScripting);
  EXPECT_EQ(S.MaxSlaveCount, -1);
}

TEST_F(LegacyConfiguration_, ServerNameLimitsAndConversions) {
  // Each case puts its keys under Client and Server and checks the outcome. ServerName is used
  // only with Local=0 and falls back to the host name when absent. A record count outside 10 to
  // 1000 reverts to 250. POSMaxWaitTime loses its sign and then keeps its low byte: -7 gives 7,
  // 300 gives 300 - 256 = 44, and -2147483648, which has no positive counterpart in 32 bits, gives
  // 0. A relative StorageDLL is resolved against the configuration folder, and Port accepts
  // hexadecimal after a dollar sign.
  const struct {
    const char* client;
    const char* server;
    std::function<bool(const TLegacyConfiguration&)> check;
  } cases[] = {
      {"Local=1\r\nServerName=srv1", "", [&](auto& S) { return S.ServerName == host; }},
      {"Local=0", "", [&](auto& S) { return S.ServerName == host; }},
      {"Local=0\r\nServerName=srv1", "", [&](auto& S) { return S.ServerName == u"srv1" && !S.Local; }},
      {"RestoreTransactionRecordCount=5", "", [](auto& S) { return S.RestoreTransactionRecordCount == 250; }},
      {"RestoreTransactionRecordCount=10", "", [](auto& S) { return S.RestoreTransactionRecordCount == 10; }},
      {"RestoreTransactionRecordCount=1000", "", [](auto& S) { return S.RestoreTransactionRecordCount == 1000; }},
      {"RestoreTransactionRecordCount=1001", "", [](auto& S) { return S.RestoreTransactionRecordCount == 250; }},
      {"RestoreTransactionByteCount=-1", "", [](auto& S) { return S.RestoreTransactionByteCount == 100000000; }},
      {"RestoreTransactionByteCount=0", "", [](auto& S) { return S.RestoreTransactionByteCount == 0; }},
      {"POSMaxWaitTime=-7", "", [](auto& S) { return S.POSMaxWaitTime == 7; }},
      {"POSMaxWaitTime=300", "", [](auto& S) { return S.POSMaxWaitTime == 44; }},
      {"POSMaxWaitTime=-2147483648", "", [](auto& S) { return S.POSMaxWaitTime == 0; }},
      {"RecvTimeout=5", "RecvTimeout=7",
       [](auto& S) { return S.ClientRecvTimeout == 5 && S.ServerRecvTimeout == 7; }},
      {"", "StorageDLL=lib/kx.so", [&](auto& S) { return S.StorageLibraryPath == PathOf("lib/kx.so"); }},
      {"", "StorageDLL=/opt/kx.so", [](auto& S) { return S.StorageLibraryPath == u"/opt/kx.so"; }},
      {"", "StorageFile=  ", [](auto& S) { return S.StorageFile == u"Storage"; }},
      {"", "StorageFile=Main", [](auto& S) { return S.StorageFile == u"Main"; }},
      {"", "Locale=cs_CZ.cp1250\r\nPort=$1F91", [](auto& S) { return S.Locale == u"cs_CZ.cp1250" && S.Port == 8081; }},
      {"AntiFlickerRedrawWindow=0\r\nWebBrowserBlackList=a;b", "",
       [](auto& S) { return !S.AntiFlickerRedrawWindow && S.WebBrowserBlackList == u"a;b"; }},
  };
  for (const auto& c : cases) {
    const TLegacyConfiguration& S = Read(std::string("[Client]\r\n") + c.client + "\r\n[Server]\r\n" + c.server + "\r\n");
    EXPECT_TRUE(c.check(S)) << c.client << " | " << c.server;
  }
}

TEST_F(LegacyConfiguration_, ProxyScriptingApiAndScheduler) {
  // Five filler characters follow the real password, because reading type 1 unscrambles the value
  // and then cuts five characters off the end.
  const String scrambled = KALPassword::Scramble(u"tajné12345");
  const TLegacyConfiguration& S =
      Read("[Client]\r\n[Server]\r\n[HttpProxy]\r\nProxyServer=proxy\r\nProxyPort=3128\r\nProxyUser=me\r\n"
           "ProxyPasswordType=1\r\nProxyPassword=" + StringToUtf8(scrambled) +
           "\r\n[Scripting]\r\nAllowDeveloperScripting=1\r\n[API]\r\nAllowDeveloperAPIEndpoints=1\r\n"
           "[Scheduler]\r\nAllowedClasses=A,B\r\nMaxSlaveCount=4\r\n");
  EXPECT_EQ(S.ProxyServer, u"proxy");
  EXPECT_EQ(S.ProxyPort, 3128);
  EXPECT_EQ(S.ProxyUser, u"me");
  EXPECT_EQ(S.ProxyPassword, u"tajné") << "unscrambled, the last five characters dropped";
  EXPECT_TRUE(S.AllowDeveloperScripting);
  EXPECT_TRUE(S.AllowDeveloperAPIEndpoints);
  EXPECT_EQ(S.AllowedClasses, u"A,B");
  EXPECT_EQ(S.MaxSlaveCount, 4);

  EXPECT_EQ(Read("[Client]\r\n[Server]\r\n[HttpProxy]\r\nProxyPasswordType=1\r\nProxyPassword=not hex\r\n").ProxyPassword,
            u"")
      << "a password that does not unscramble is empty";
  // Without ProxyPasswordType the value is taken as it stands, with nothing cut off.
  EXPECT_EQ(Read("[Client]\r\n[Server]\r\n[HttpProxy]\r\nProxyPassword=plain\r\n").ProxyPassword, u"plain");
}

TEST_F(LegacyConfiguration_, TheFileIsFoundWithoutCaseAndFinalisationClearsTheTexts) {
  const TLegacyConfiguration& S = Read("[Client]\r\nLocal=0\r\nServerName=srv2\r\n[Server]\r\n", "kestrel.cfg");
  EXPECT_EQ(S.ServerName, u"srv2");
  // S refers to the shared record, so it shows the clearing at once. Texts become empty rather
  // than returning to their defaults, while numbers such as Port keep their values.
  FinalizeObjects();
  EXPECT_EQ(S.ServerName, u"");
  EXPECT_EQ(S.StorageFile, u"");
  EXPECT_EQ(S.Locale, u"");
  EXPECT_EQ(S.Port, 8090);
}

class LegacyStartUp : public LogFixture {};

TEST_F(LegacyStartUp, AFileThatCannotBeReadIsLoggedAndStartUpGoesOn) {
  Configure("Target=memory\r\nLineFormat=%3:s\r\nCanFormatText=0\r\n[Log.SysLog]\r\nEnabled=1\r\nLevel=6\r\n");
  Start();
  std::filesystem::create_directories(dir_ / "pkg");
  // A socket under the configuration file's name is found but cannot be opened as a file, which
  // takes the read down the error path instead of the missing-file path.
  SocketFile unreadable((dir_ / "pkg" / "KESTREL.CFG").string());
  ASSERT_TRUE(unreadable.Bound());
  EXPECT_THROW(ReadLegacyConfiguration(PathOf("pkg/")), EFOpenError);

  MonitorList()->Get()->Clear();
  ResetLegacyConfiguration();
  // The logged variant turns the exception into a false result and a log line, so start-up can
  // continue.
  EXPECT_FALSE(ReadLegacyConfigurationLogged(PathOf("pkg/")));
  // Searching backwards from position 0 makes this a prefix test; the text after the file name is
  // left unchecked.
  EXPECT_EQ(Memory().rfind(u"SysLog Cannot open file \"" + PathOf("pkg/KESTREL.CFG") + u"\". ", 0), 0u) << StringToUtf8(Memory());
  // After a failed open StorageFile is empty, not the default Storage that a missing file gives.
  EXPECT_EQ(LegacyConfiguration().StorageFile, u"");
  ResetLegacyConfiguration();
}

TEST(Objects, SupportsInterfaceAndTheDefaultLocale) {
  EXPECT_EQ(DefaultLocaleName(), u"sk_SK.cp1250");
  Ref<IInterface> object(new TInterfacedObject);
  EXPECT_TRUE(SupportsInterface(object.get(), IInterface::IID));
  EXPECT_FALSE(SupportsInterface(object.get(), IKxApplicationContext::IID));
  // Caught by hand because the message is compared as well; ADD_FAILURE is reached only if a null
  // object raises nothing.
  try {
    SupportsInterface(nullptr, IInterface::IID);
    ADD_FAILURE();
  } catch (const EAssertionFailed& E) {
    EXPECT_EQ(E.Message(), u"Assertion failure (base/lib/Core/uObjects, line 407)");
  }
}

}  // namespace
}  // namespace kx
