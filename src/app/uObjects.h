// The legacy configuration: global settings of the client, server, proxy, scripting, API and
// scheduler areas, read once at start-up from the framework file "KESTREL.CFG" when it has both
// a [Client] and a [Server] section, and not again until the next start. Besides, the interface
// test and the default locale name that many layers use.
//
// Choices and sound behaviour:
// - The settings the original kept in other units (the server name, "Port", "KeepAliveTime",
//   "KeepAliveInterval", "AntiFlickerRedrawWindow" and the storage library path) live here with
//   the rest, in one record.
// - A failure while reading at start-up is written to the system log and start-up goes on with
//   the settings as far as they were read; a file that is there but cannot be read is such a
//   failure.
#pragma once

#include <cstdint>

#include "core/KxAppServices.h"

namespace kx {

inline constexpr StringView SObjectsUnit = u"base/lib/Core/uObjects";
inline constexpr StringView SLegacyStorageLibrary = u"KxStg.dll";
inline constexpr StringView SLegacyStorageFile = u"Storage";

struct TLegacyConfiguration {
  // [Client]
  bool Local = false;
  String ServerName;
  std::int32_t RecvBufferSize = 32768;
  std::int32_t SendBufferSize = 32768;
  std::int32_t ClientRecvTimeout = -2;
  bool CheckIfDatabaseRunning = true;
  bool QueryCaching = true;
  bool QueryMoveSeldatCondition = true;
  std::int32_t UserDefinedColumnsCache = 150;
  std::int32_t SeldatSweepInterval = 60;
  bool SeldatSweep = false;
  std::int32_t RestoreTransactionRecordCount = 250;
  std::int32_t RestoreTransactionByteCount = 100000000;
  bool SQLActionCacheDisabled = false;
  String DefaultConnection;
  bool PessimisticEditLock = true;
  bool SaveAverageStorePrices = true;
  bool AllowNegativeQuantityOnInventoryStoreDocsBatches = false;
  std::int32_t BusinessObjectEditLockTimeOut = 600000;
  bool ValidateSameHeaderAmountLocalAmount = true;
  bool UseSimpleFastSearch = true;
  bool PDFFontHandlingAutoEmbed = false;
  std::int32_t TOLLANMsgNewCheckTime = 60;
  std::int32_t TOLLANMsgNewInfoDisplayTime = 15;
  bool AutoLayoutOn = true;
  std::int32_t AutoLayoutNeighborGap = 4;
  std::int32_t AutoLayoutSameRowDiff = 4;
  std::int32_t AutoLayoutStretchPerc = 20;
  std::uint8_t POSMaxWaitTime = 5;
  String POSDebugLogDirectory;
  String POSDebugDetails = u"1";
  bool ShowWarningEmptyPasswordRepository = true;
  String CustomerPortalURLSubstitution;
  bool UseJoinConditionStoreMenu = true;
  bool UseJoinConditionStoreSpecificFilter = true;
  bool AutoSkipUpdateTables = false;
  std::int32_t ThrottleLatency = 0;
  bool EditComplementaryDataOnStoreDocuments = false;
  bool ShowURLBeforeOpenHelp = false;
  std::int32_t CallcentrumGUIPollInterval = 100;
  bool EnableDetailedLoggingOfAmounts = false;
  bool AllowStoreDocRowInMultiPickingShippingList = false;
  bool NoSetFontOnFiscalPrinter = false;
  bool PositionAllowUseSmallerThanIndivisibleQuantity = false;
  bool AntiFlickerRedrawWindow = true;
  String WebBrowserBlackList;
  // [Server]
  std::int32_t ProviderType = 0;
  String StorageLibraryPath;
  String StorageFile;
  bool CheckSingleInstance = true;
  std::int32_t MaxOpenedUnusedConnections = 100;
  std::int32_t UnusedConnectionLifeTime = 60;
  std::int32_t Port = 8090;
  String Locale;  // DefaultLocaleName() at first
  String ServiceNameSuffix;
  std::int32_t ServerRecvTimeout = 60000;
  bool GenOIDBiggerStep = true;
  bool QueryUnprepare = false;
  String AuthenticationDomain;
  bool Profiling = true;
  std::int32_t SQLDataBlockSizeLimit = 4096;
  bool OracleINITRANS = true;
  std::int32_t OracleINITRANSTables = 3;
  std::int32_t OracleINITRANSIndexes = 3;
  std::int32_t KeepAliveTime = 360;
  std::int32_t KeepAliveInterval = 1;
  bool PagingWithNLS = true;
  // [HttpProxy]
  bool AllowUseIndividualProxy = true;
  std::int32_t ProxyPort = 0;
  String ProxyServer;
  String ProxyUser;
  String ProxyPassword;
  // [Scripting], [API], [Scheduler]
  bool AllowDeveloperScripting = false;
  bool AllowDeveloperAPIEndpoints = false;
  String AllowedClasses;
  std::int32_t MaxSlaveCount = -1;
};

// The settings as read at start-up.
const TLegacyConfiguration& LegacyConfiguration();
// Every setting back to its initial value (tests).
void ResetLegacyConfiguration();
// Reads APath + "KESTREL.CFG" (APath ends with '/') into the settings.
void ReadLegacyConfiguration(StringView APath);
// The same at start-up: a failure goes to the system log instead of the caller; false then.
bool ReadLegacyConfigurationLogged(StringView APath);

// True when AInterface answers AIID; AInterface must be assigned.
bool SupportsInterface(IInterface* AInterface, const TGUID& AIID);
// The locale of the national localization: "sk_SK.cp1250" in this build.
String DefaultLocaleName();

// Reads the settings from the package folder; FinalizeObjects clears the text settings.
void InitializeObjects();
void FinalizeObjects();

}  // namespace kx
