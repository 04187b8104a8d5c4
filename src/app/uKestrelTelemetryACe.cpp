/*
 * Fills, reads, logs and checks the telemetry settings. SetDefaults must run before ReadSection,
 * which passes each field's present value as the fallback for its key. The per-measurement
 * settings take their key names and interval classes from TelemetryMeasurementData, so that
 * reading and logging use the same names. IsSetDefaultValues works out the defaults anew and
 * compares them with what the getters answer.
 */
#include "app/uKestrelTelemetryACe.h"

#include "app/iBuildInfoACe.h"
#include "platform/rtl/Format.h"

namespace kx {

namespace {

// SetDefaults and IsSetDefaultValues share these three constants, which do not depend on the build
// configuration kind.
constexpr std::int32_t kMaximumRecordsForOneSend = 50;
constexpr std::int32_t kTrySendDays = 14;
constexpr std::int32_t kDataPreservationDays = 37;

// The measurement indexes the table and must be from 0 to TelemetryMeasurementCount - 1; 0 gives
// "osversion.Interval".
String IntervalKey(int AMeasurement) { return Format(u"%s.Interval", {TelemetryMeasurementData[AMeasurement].KeyName}); }
String RaiseExceptionKey(int AMeasurement) {
  return Format(u"%s.RaiseException", {TelemetryMeasurementData[AMeasurement].KeyName});
}

}  // namespace

// The five intervals stand in the order of TKxTelemetryMeasurementIntervals, from tmiWhenPossible
// to tmiVeryLong; Timer and AppServerConnectionsLogMaxTimeToSave follow. A reordered enumeration
// would silently give measurements other intervals.
TKxTelemetryDefaults TelemetryDefaults(std::int32_t AKind) {
  switch (AKind) {
    case 0:
      return {{60, 600, 600, 600, 600}, 60, 600, TelemetryDefaultURLs[0], TelemetryDefaultURLs[2]};
    case 1:
      return {{600, 3600, 86400, 604800, 2592000}, 600, 86400, TelemetryDefaultURLs[1], TelemetryDefaultURLs[2]};
    default:
      // Control must not come back from this call, as no value is returned after it.
      AssertionFailure(u"Unknown build configuration kind", STelemetryUnit, 0);
  }
}

void TKxKestrelTelemetryACe::SetDefaults() {
  TKxKestrelConfigSectionACe::SetDefaults();
  const TKxTelemetryDefaults defaults = TelemetryDefaults(BuildConfigurationKind());
  fEnabled = true;
  fTimer = defaults.Timer;
  for (int m = 0; m < TelemetryMeasurementCount; ++m) {
    // Two lookups: the measurement gives its class, the class its interval. For kind 1,
    // tmFirmParameters is tmiLong, index 3, and gets 604800; for kind 0 it gets 600.
    fInterval[m] = defaults.Intervals[TelemetryMeasurementData[m].Interval];
    fRaiseException[m].clear();
  }
  fMaximumRecordsForOneSend = kMaximumRecordsForOneSend;
  fMainURL = defaults.MainURL;
  fRoleURL = defaults.RoleURL;
  fTrySendDays = kTrySendDays;
  fDataPreservationDays = kDataPreservationDays;
  fLabels.clear();
  fAppServerConnectionsLogMaxTimeToSave = defaults.AppServerConnectionsLogMaxTimeToSave;
}

// A new setting needs its default in SetDefaults as well, or the fallback here is whatever the
// field held before.
void TKxKestrelTelemetryACe::ReadSection(IKxSectionReader& AReader) {
  fEnabled = AReader.ReadBool(u"Enabled", fEnabled);
  fTimer = AReader.ReadInteger(u"Timer", fTimer);
  for (int m = 0; m < TelemetryMeasurementCount; ++m) {
    fInterval[m] = AReader.ReadInteger(IntervalKey(m), fInterval[m]);
    fRaiseException[m] = AReader.ReadString(RaiseExceptionKey(m), fRaiseException[m]);
  }
  fMaximumRecordsForOneSend = AReader.ReadInteger(u"MaximumRecordsForOneSend", fMaximumRecordsForOneSend);
  fMainURL = AReader.ReadString(u"MainURL", fMainURL);
  fRoleURL = AReader.ReadString(u"RoleURL", fRoleURL);
  fTrySendDays = AReader.ReadInteger(u"TrySendDays", fTrySendDays);
  fDataPreservationDays = AReader.ReadInteger(u"DataPreservationDays", fDataPreservationDays);
  fLabels = AReader.ReadString(u"Labels", fLabels);
  fAppServerConnectionsLogMaxTimeToSave =
      AReader.ReadInteger(u"AppServerConnectionsLogMaxTimeToSave", fAppServerConnectionsLogMaxTimeToSave);
}

void TKxKestrelTelemetryACe::LogValues(IKxCfgSectionLog& ALog) {
  ALog.LogBoolean(u"Enabled", GetEnabled());
  ALog.LogInteger(u"Timer", GetTimer());
  for (int m = 0; m < TelemetryMeasurementCount; ++m) {
    // The getters take the enumeration, the key functions the plain index; both count the same
    // measurements from 0.
    const auto measurement = static_cast<TKxTelemetryMeasurements>(m);
    ALog.LogInteger(IntervalKey(m), GetInterval(measurement));
    ALog.LogString(RaiseExceptionKey(m), GetRaiseException(measurement));
  }
  ALog.LogInteger(u"MaximumRecordsForOneSend", GetMaximumRecordsForOneSend());
  ALog.LogString(u"MainURL", GetMainURL());
  ALog.LogString(u"RoleURL", GetRoleURL());
  ALog.LogInteger(u"TrySendDays", GetTelemetryTrySendDays());
  ALog.LogInteger(u"DataPreservationDays", GetTelemetryDataPreservationDays());
  ALog.LogString(u"Labels", GetLabels());
}

// Values are compared, not their origin: a configuration that spells out a default still counts as
// unchanged.
bool TKxKestrelTelemetryACe::IsSetDefaultValues() {
  const TKxTelemetryDefaults defaults = TelemetryDefaults(BuildConfigurationKind());
  bool result = GetEnabled() && GetTimer() == defaults.Timer &&
                GetMaximumRecordsForOneSend() == kMaximumRecordsForOneSend && GetMainURL() == defaults.MainURL &&
                GetRoleURL() == defaults.RoleURL && GetTelemetryTrySendDays() == kTrySendDays &&
                GetTelemetryDataPreservationDays() == kDataPreservationDays &&
                GetAppServerConnectionsLogMaxTimeToSave() == defaults.AppServerConnectionsLogMaxTimeToSave;
  // Testing the result in the condition ends the loop at the first interval that differs and skips
  // it when a check above failed.
  for (int m = 0; result && m < TelemetryMeasurementCount; ++m)
    result = GetInterval(static_cast<TKxTelemetryMeasurements>(m)) ==
             defaults.Intervals[TelemetryMeasurementData[m].Interval];
  return result;
}

}  // namespace kx
