// The [Telemetry] section of "KESTREL.CFG": whether and how often the measurements are sent and
// where to. Intervals and several other defaults depend on the build configuration kind
// (development or production).
//
// Choice where the original leaves it open: the default addresses are placeholders under the
// reserved ".invalid" domain (TelemetryDefaultURLs), so that nothing is sent anywhere until a
// configuration names a real endpoint.
#pragma once

#include <cstdint>

#include "app/uKestrelConfigSectionACe.h"

namespace kx {

inline constexpr StringView STelemetryUnit = u"base/lib/Core/uKestrelTelemetryACe";

enum TKxTelemetryMeasurements : std::uint8_t {
  tmOSVersion,
  tmKestrelCfg,
  tmBasicPerformance,
  tmConnectionInfo,
  tmAppServerStart,
  tmApplicationsUsage,
  tmUsedSites,
  tmRoleApps,
  tmFirmParameters,
  tmUsedSitesActions,
  tmCrashInfo,
  tmClientConnections
};
inline constexpr int TelemetryMeasurementCount = tmClientConnections + 1;

enum TKxTelemetryMeasurementIntervals : std::uint8_t { tmiWhenPossible, tmiShort, tmiNormal, tmiLong, tmiVeryLong };
inline constexpr int TelemetryIntervalClassCount = tmiVeryLong + 1;

struct TKxTelemetryMeasurementDataR {
  StringView KeyName;
  TKxTelemetryMeasurementIntervals Interval;
};

inline constexpr TKxTelemetryMeasurementDataR TelemetryMeasurementData[TelemetryMeasurementCount] = {
    {u"osversion", tmiNormal},         {u"kestrelcfg", tmiNormal},        {u"basicperformance", tmiShort},
    {u"connectioninfo", tmiNormal},    {u"appserverstart", tmiNormal},    {u"applicationsusage", tmiNormal},
    {u"usedsites", tmiNormal},         {u"roleapps", tmiNormal},          {u"firmparameters", tmiLong},
    {u"usedsiteactions", tmiVeryLong}, {u"crashinfo", tmiWhenPossible},   {u"clientconnections", tmiLong},
};

// The default addresses: "MainURL" of the development and of the production kind, then "RoleURL".
inline constexpr StringView TelemetryDefaultURLs[] = {
    u"https://telemetry-search-test.tollan.invalid",
    u"https://telemetry.tollan.invalid",
    u"https://telemetry-role.tollan.invalid",
};

struct TKxTelemetryDefaults {
  std::int32_t Intervals[TelemetryIntervalClassCount];
  std::int32_t Timer;
  std::int32_t AppServerConnectionsLogMaxTimeToSave;
  StringView MainURL;
  StringView RoleURL;
};
// The defaults of a build configuration kind; any kind but 0 and 1 fails an assertion.
TKxTelemetryDefaults TelemetryDefaults(std::int32_t AKind);

class IKxKestrelTelemetryACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{D55FA85A-81EF-4A81-A231-00DB8A628F32}");
  virtual bool GetEnabled() = 0;
  virtual std::int32_t GetTimer() = 0;
  virtual std::int32_t GetInterval(TKxTelemetryMeasurements AMeasurement) = 0;
  virtual std::int32_t GetMaximumRecordsForOneSend() = 0;
  virtual String GetMainURL() = 0;
  virtual String GetRoleURL() = 0;
  virtual String GetLabels() = 0;
  virtual std::int32_t GetTelemetryTrySendDays() = 0;
  virtual std::int32_t GetTelemetryDataPreservationDays() = 0;
  virtual String GetRaiseException(TKxTelemetryMeasurements AMeasurement) = 0;
  // Every value but "Labels" and the ".RaiseException" texts equals its default.
  virtual bool IsSetDefaultValues() = 0;
  virtual std::int32_t GetAppServerConnectionsLogMaxTimeToSave() = 0;
};

class TKxKestrelTelemetryACe : public TKxKestrelConfigSectionACe, public IKxKestrelTelemetryACe {
  KX_IMPLEMENTS(TKxKestrelConfigSectionACe, IKxKestrelTelemetryACe)
 public:
  TKxKestrelTelemetryACe() { CreateDefaults(); }
  String ClassName() const override { return u"TKxKestrelTelemetryACe"; }
  void Lock() override { TKxKestrelConfigSectionACe::Lock(); }
  void Unlock() override { TKxKestrelConfigSectionACe::Unlock(); }

  bool GetEnabled() override { return Get(fEnabled); }
  std::int32_t GetTimer() override { return Get(fTimer); }
  std::int32_t GetInterval(TKxTelemetryMeasurements AMeasurement) override { return Get(fInterval[AMeasurement]); }
  std::int32_t GetMaximumRecordsForOneSend() override { return Get(fMaximumRecordsForOneSend); }
  String GetMainURL() override { return Get(fMainURL); }
  String GetRoleURL() override { return Get(fRoleURL); }
  String GetLabels() override { return Get(fLabels); }
  std::int32_t GetTelemetryTrySendDays() override { return Get(fTrySendDays); }
  std::int32_t GetTelemetryDataPreservationDays() override { return Get(fDataPreservationDays); }
  String GetRaiseException(TKxTelemetryMeasurements AMeasurement) override { return Get(fRaiseException[AMeasurement]); }
  bool IsSetDefaultValues() override;
  std::int32_t GetAppServerConnectionsLogMaxTimeToSave() override { return Get(fAppServerConnectionsLogMaxTimeToSave); }

 protected:
  void SetDefaults() override;
  void ReadSection(IKxSectionReader& AReader) override;
  void LogValues(IKxCfgSectionLog& ALog) override;
  void FillSections(TStrings& ASections) override { ASections.Add(u"Telemetry"); }

 private:
  bool fEnabled = true;
  std::int32_t fTimer = 0;
  std::int32_t fInterval[TelemetryMeasurementCount] = {};
  String fRaiseException[TelemetryMeasurementCount];
  std::int32_t fMaximumRecordsForOneSend = 0;
  String fMainURL;
  String fRoleURL;
  std::int32_t fTrySendDays = 0;
  std::int32_t fDataPreservationDays = 0;
  String fLabels;
  std::int32_t fAppServerConnectionsLogMaxTimeToSave = 0;
};

}  // namespace kx
