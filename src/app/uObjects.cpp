/*
 * Fills one process-wide settings record from an ini file and hands it out by const reference.
 * InitializeObjects resets the record and then reads the file, logging a failure instead of
 * passing it on; ReadLegacyConfiguration takes the values section by section and afterwards
 * replaces those out of range. FinalizeObjects empties the record's strings. An interface test and
 * the choice of the default locale stand beside this.
 */
#include "app/uObjects.h"

#include <cstdlib>

#include "app/uCfgReaderACe.h"
#include "app/uKestrelConfigSectionACe.h"
#include "core/KALCrypt.h"
#include "core/KxLocalization.h"
#include "core/iKRLFileUtils.h"
#include "core/iKRLKestrelEnv.h"
#include "core/iKRLStrings.h"
#include "core/iKRLSystem.h"
#include "platform/rtl/IniFiles.h"

namespace kx {

namespace {

// Locale is set here so that it has a value even when no configuration file is read.
TLegacyConfiguration InitialSettings() {
  TLegacyConfiguration settings;
  settings.Locale = DefaultLocaleName();
  return settings;
}

// Built at the first call, not at program load, because the initial locale depends on the
// localization kind, which must be known by then.
TLegacyConfiguration& Settings() {
  static TLegacyConfiguration settings = InitialSettings();
  return settings;
}

// The dropped tail of a scrambled proxy password.
constexpr std::size_t kProxyPasswordTail = 5;

// A missing key takes the default given in its call, so a repeated read also replaces values from
// an earlier one.
void ReadClient(const TMemIniFile& AIni, TLegacyConfiguration& S) {
  constexpr StringView C = u"Client";
  // A file without this key means local, whereas no usable file at all leaves Local false.
  S.Local = AIni.ReadBool(C, u"Local", true);
  String server = AIni.ReadString(C, u"ServerName", u"");
  S.ServerName = server.empty() ? KRLSystem::GetHostComputerName() : server;
  S.RecvBufferSize = AIni.ReadInteger(C, u"RecvBufferSize", 32768);
  S.SendBufferSize = AIni.ReadInteger(C, u"SendBufferSize", 32768);
  S.ClientRecvTimeout = AIni.ReadInteger(C, u"RecvTimeout", -2);
  S.CheckIfDatabaseRunning = AIni.ReadBool(C, u"CheckIfDatabaseRunning", true);
  S.QueryCaching = AIni.ReadBool(C, u"QueryCaching", true);
  S.QueryMoveSeldatCondition = AIni.ReadBool(C, u"QueryMoveSeldatCondition", true);
  S.UserDefinedColumnsCache = AIni.ReadInteger(C, u"UserDefinedColumnsCache", 150);
  S.SeldatSweepInterval = AIni.ReadInteger(C, u"SeldatSweepInterval", 60);
  S.SeldatSweep = AIni.ReadBool(C, u"SeldatSweep", false);
  S.RestoreTransactionRecordCount = AIni.ReadInteger(C, u"RestoreTransactionRecordCount", 250);
  S.RestoreTransactionByteCount = AIni.ReadInteger(C, u"RestoreTransactionByteCount", 100000000);
  S.SQLActionCacheDisabled = AIni.ReadBool(C, u"SQLActionCacheDisabled", false);
  S.DefaultConnection = AIni.ReadString(C, u"DefaultConnection", u"");
  S.PessimisticEditLock = AIni.ReadBool(C, u"PessimisticEditLock", true);
  S.SaveAverageStorePrices = AIni.ReadBool(C, u"SaveAverageStorePrices", true);
  S.AllowNegativeQuantityOnInventoryStoreDocsBatches =
      AIni.ReadBool(C, u"AllowNegativeQuantityOnInventoryStoreDocsBatches", false);
  S.BusinessObjectEditLockTimeOut = AIni.ReadInteger(C, u"BusinessObjectEditLockTimeOut", 600000);
  S.ValidateSameHeaderAmountLocalAmount = AIni.ReadBool(C, u"ValidateSameHeaderAmountLocalAmount", true);
  S.UseSimpleFastSearch = AIni.ReadBool(C, u"UseSimpleFastSearch", true);
  S.PDFFontHandlingAutoEmbed = AIni.ReadBool(C, u"PDFFontHandlingAutoEmbed", false);
  S.TOLLANMsgNewCheckTime = AIni.ReadInteger(C, u"TOLLANMsgNewCheckTime", 60);
  S.TOLLANMsgNewInfoDisplayTime = AIni.ReadInteger(C, u"TOLLANMsgNewInfoDisplayTime", 15);
  S.AutoLayoutOn = AIni.ReadBool(C, u"AutoLayoutOn", true);
  S.AutoLayoutNeighborGap = AIni.ReadInteger(C, u"AutoLayoutNeighborGap", 4);
  S.AutoLayoutSameRowDiff = AIni.ReadInteger(C, u"AutoLayoutSameRowDiff", 4);
  S.AutoLayoutStretchPerc = AIni.ReadInteger(C, u"AutoLayoutStretchPerc", 20);
  // The absolute value, kept in 8 bits; computed in 64 bits so that the smallest integer has one.
  const std::int64_t wait = AIni.ReadInteger(C, u"POSMaxWaitTime", 5);
  // For example -7 gives 7, but 300 gives 44, since only the low 8 bits remain.
  S.POSMaxWaitTime = static_cast<std::uint8_t>(std::llabs(wait) & 0xFF);
  S.POSDebugLogDirectory = AIni.ReadString(C, u"POSDebugLogDirectory", u"");
  S.POSDebugDetails = AIni.ReadString(C, u"POSDebugDetails", u"1");
  S.ShowWarningEmptyPasswordRepository = AIni.ReadBool(C, u"ShowWarningEmptyPasswordRepository", true);
  S.CustomerPortalURLSubstitution = AIni.ReadString(C, u"CustomerPortalURLSubstitution", u"");
  S.UseJoinConditionStoreMenu = AIni.ReadBool(C, u"UseJoinConditionStoreMenu", true);
  S.UseJoinConditionStoreSpecificFilter = AIni.ReadBool(C, u"UseJoinConditionStoreSpecificFilter", true);
  S.AutoSkipUpdateTables = AIni.ReadBool(C, u"AutoSkipUpdateTables", false);
  S.ThrottleLatency = AIni.ReadInteger(C, u"ThrottleLatency", 0);
  S.EditComplementaryDataOnStoreDocuments = AIni.ReadBool(C, u"EditComplementaryDataOnStoreDocuments", false);
  S.ShowURLBeforeOpenHelp = AIni.ReadBool(C, u"ShowURLBeforeOpenHelp", false);
  S.CallcentrumGUIPollInterval = AIni.ReadInteger(C, u"CallcentrumGUIPollInterval", 100);
  S.EnableDetailedLoggingOfAmounts = AIni.ReadBool(C, u"EnableDetailedLoggingOfAmounts", false);
  S.AllowStoreDocRowInMultiPickingShippingList = AIni.ReadBool(C, u"AllowStoreDocRowInMultiPickingShippingList", false);
  S.NoSetFontOnFiscalPrinter = AIni.ReadBool(C, u"NoSetFontOnFiscalPrinter", false);
  S.PositionAllowUseSmallerThanIndivisibleQuantity =
      AIni.ReadBool(C, u"PositionAllowUseSmallerThanIndivisibleQuantity", false);
  // The default is the field's present value, so a missing key leaves it unchanged.
  S.AntiFlickerRedrawWindow = AIni.ReadBool(C, u"AntiFlickerRedrawWindow", S.AntiFlickerRedrawWindow);
  S.WebBrowserBlackList = AIni.ReadString(C, u"WebBrowserBlackList", u"");
}

void ReadServer(const TMemIniFile& AIni, StringView APath, TLegacyConfiguration& S) {
  constexpr StringView C = u"Server";
  S.ProviderType = AIni.ReadInteger(C, u"ProviderType", 0);
  String library = AIni.ReadString(C, u"StorageDLL", u"");
  // The fallback comes before the path is resolved, so the default name is treated against APath
  // just like a configured one.
  if (library.empty()) library = SLegacyStorageLibrary;
  S.StorageLibraryPath = KRLFile::GetFullPath(library, APath);
  // Left blank here when absent; ReadLegacyConfiguration supplies the default name, which also
  // covers the case without a file.
  S.StorageFile = AIni.ReadString(C, u"StorageFile", u"");
  S.CheckSingleInstance = AIni.ReadBool(C, u"CheckSingleInstance", true);
  S.MaxOpenedUnusedConnections = AIni.ReadInteger(C, u"MaxOpenedUnusedConnections", 100);
  S.UnusedConnectionLifeTime = AIni.ReadInteger(C, u"UnusedConnectionLifeTime", 60);
  S.Port = AIni.ReadInteger(C, u"Port", 8090);
  // The default is evaluated even when the key is present, so an unsupported localization kind
  // fails here regardless of the file.
  S.Locale = AIni.ReadString(C, u"Locale", DefaultLocaleName());
  S.ServiceNameSuffix = AIni.ReadString(C, u"ServiceNameSuffix", u"");
  // The client section uses the same key name for a different field with a different default.
  S.ServerRecvTimeout = AIni.ReadInteger(C, u"RecvTimeout", 60000);
  S.GenOIDBiggerStep = AIni.ReadBool(C, u"GenOIDBiggerStep", true);
  S.QueryUnprepare = AIni.ReadBool(C, u"QueryUnprepare", false);
  S.AuthenticationDomain = AIni.ReadString(C, u"AuthenticationDomain", u"");
  S.Profiling = AIni.ReadBool(C, u"Profiling", true);
  S.SQLDataBlockSizeLimit = AIni.ReadInteger(C, u"SQLDataBlockSizeLimit", 4096);
  S.OracleINITRANS = AIni.ReadBool(C, u"OracleINITRANS", true);
  S.OracleINITRANSTables = AIni.ReadInteger(C, u"OracleINITRANSTables", 3);
  S.OracleINITRANSIndexes = AIni.ReadInteger(C, u"OracleINITRANSIndexes", 3);
  S.KeepAliveTime = AIni.ReadInteger(C, u"KeepAliveTime", 360);
  S.KeepAliveInterval = AIni.ReadInteger(C, u"KeepAliveInterval", 1);
  S.PagingWithNLS = AIni.ReadBool(C, u"PagingWithNLS", true);
}

void ReadProxy(const TMemIniFile& AIni, TLegacyConfiguration& S) {
  constexpr StringView C = u"HttpProxy";
  S.AllowUseIndividualProxy = AIni.ReadBool(C, u"AllowUseIndividualProxy", true);
  S.ProxyPort = AIni.ReadInteger(C, u"ProxyPort", 0);
  S.ProxyServer = AIni.ReadString(C, u"ProxyServer", u"");
  S.ProxyUser = AIni.ReadString(C, u"ProxyUser", u"");
  S.ProxyPassword = AIni.ReadString(C, u"ProxyPassword", u"");
  // Only type 1 is unscrambled; with other types the text is used as read.
  if (AIni.ReadInteger(C, u"ProxyPasswordType", 0) == 1) {
    try {
      String plain = KALPassword::Unscramble(S.ProxyPassword);
      // A 12-character result keeps its first 7 characters; one of 5 or fewer becomes empty, and
      // the size test keeps the subtraction from wrapping around.
      S.ProxyPassword = plain.size() > kProxyPasswordTail ? plain.substr(0, plain.size() - kProxyPasswordTail) : String();
    } catch (const std::exception&) {
      // The field still holds the scrambled text at this point; clearing it prevents that text
      // from being used as the password, and reading continues.
      S.ProxyPassword.clear();
    }
  }
}

}  // namespace

const TLegacyConfiguration& LegacyConfiguration() { return Settings(); }

// Assigns into the existing record, so references obtained from LegacyConfiguration stay valid and
// see the new values.
void ResetLegacyConfiguration() { Settings() = InitialSettings(); }

// Apart from Local, nothing is reset first: without a usable file the earlier values remain,
// subject to the checks at the end. A caller wanting plain defaults must call
// ResetLegacyConfiguration beforehand.
void ReadLegacyConfiguration(StringView APath) {
  TLegacyConfiguration& S = Settings();
  S.Local = false;
  const String fileName = FixedFileIn(APath, SKestrelConfigFile);
  if (KRLFile::Exists(fileName)) {
    CheckFileReadable(fileName);
    const TMemIniFile ini(fileName);
    // Both sections are required. If either is missing, the whole file is passed over, including
    // its scripting, API and scheduler settings.
    if (ini.SectionExists(u"Client") && ini.SectionExists(u"Server")) {
      ReadClient(ini, S);
      ReadServer(ini, APath, S);
      ReadProxy(ini, S);
      S.AllowDeveloperScripting = ini.ReadBool(u"Scripting", u"AllowDeveloperScripting", false);
      S.AllowDeveloperAPIEndpoints = ini.ReadBool(u"API", u"AllowDeveloperAPIEndpoints", false);
      S.AllowedClasses = ini.ReadString(u"Scheduler", u"AllowedClasses", u"");
      S.MaxSlaveCount = ini.ReadInteger(u"Scheduler", u"MaxSlaveCount", -1);
    }
  }
  if (KRLString::IsBlank(S.StorageFile)) S.StorageFile = SLegacyStorageFile;
  // Overrides a configured ServerName as well: a local setup ends up with this computer's name
  // whatever the file says.
  if (S.Local) S.ServerName = KRLSystem::GetHostComputerName();
  // The limits are inclusive and values are not clamped to the nearest one: 10 and 1000 stay,
  // while 9 and 1001 both become 250.
  if (S.RestoreTransactionRecordCount < 10 || S.RestoreTransactionRecordCount > 1000)
    S.RestoreTransactionRecordCount = 250;
  // Zero is accepted; only negative values fall back.
  if (S.RestoreTransactionByteCount < 0) S.RestoreTransactionByteCount = 100000000;
}

// Answers yes or no without handing out a pointer. AInterface must not be null, and the caller
// should hold its own reference throughout.
bool SupportsInterface(IInterface* AInterface, const TGUID& AIID) {
  Assert(AInterface != nullptr, SObjectsUnit, 407);
  void* answer = nullptr;
  if (AInterface->QueryInterface(AIID, &answer) != S_OK || answer == nullptr) return false;
  // A successful query adds a reference, which is given back here so that the object's count ends
  // where it began.
  static_cast<IInterface*>(answer)->_Release();
  return true;
}

String DefaultLocaleName() {
  switch (CFxLocalization::Kind()) {
    case CFxLocalization::lkCzech:
      return u"cs_CZ.cp1250";
    case CFxLocalization::lkSlovak:
      return u"sk_SK.cp1250";
    case CFxLocalization::lkSwitzer:
      return u"de_CH.utf8";
  }
  // There is no fallback locale: a new localization kind needs its own case above, or it ends in
  // this assertion.
  AssertionFailure(StringView(), SObjectsUnit, 423);
}

// False means the read was cut short. Values assigned before the exception stay in the record, and
// the closing range checks may not have run.
bool ReadLegacyConfigurationLogged(StringView APath) {
  try {
    ReadLegacyConfiguration(APath);
    return true;
  } catch (const std::exception& E) {
    // A framework exception supplies its own message; other standard exceptions offer only narrow
    // text, which is converted as UTF-8.
    const auto* framework = dynamic_cast<const Exception*>(&E);
    CFxLog::Log(SystemLog(), llException, framework ? framework->Message() : Utf8ToString(E.what()));
    return false;
  }
}

// The reset must come first because the read keeps old values when the file is missing. Its result
// is ignored, so start-up goes on after a failed read.
void InitializeObjects() {
  ResetLegacyConfiguration();
  ReadLegacyConfigurationLogged(KRLKestrelEnv::KRLPackagePath());
}

// Numbers and flags keep their values. The strings are listed by hand, so a new string setting has
// to be added here to be cleared too; Locale stays empty until the next reset or successful read.
void FinalizeObjects() {
  TLegacyConfiguration& S = Settings();
  for (String* text : {&S.ServerName, &S.DefaultConnection, &S.POSDebugLogDirectory, &S.POSDebugDetails,
                       &S.CustomerPortalURLSubstitution, &S.WebBrowserBlackList, &S.StorageLibraryPath, &S.StorageFile,
                       &S.Locale, &S.ServiceNameSuffix, &S.AuthenticationDomain, &S.ProxyServer, &S.ProxyUser,
                       &S.ProxyPassword, &S.AllowedClasses})
    text->clear();
}

}  // namespace kx
