/*
 * Checks the telemetry settings read from the [Telemetry] section of KESTREL.CFG: the two tables
 * of defaults, the values the settings object reports, its test for untouched defaults and the
 * lines it logs. The fixture creates one object and holds it under two interfaces, so a test loads
 * text through the section interface with Use and then reads the outcome through the telemetry
 * interface. Each Use replaces what was loaded before, so the cases do not build on one another.
 */
#include "app/uKestrelTelemetryACe.h"

#include <gtest/gtest.h>

#include "ConfigFixture.h"

namespace kx {
namespace {

TEST(TelemetryDefaults, ByBuildConfigurationKind) {
  const TKxTelemetryDefaults development = TelemetryDefaults(0);
  EXPECT_EQ(development.Timer, 60);
  EXPECT_EQ(development.AppServerConnectionsLogMaxTimeToSave, 600);
  // The intervals are copied into a vector so that one expectation compares all five and prints
  // them on failure.
  EXPECT_EQ(std::vector<std::int32_t>(std::begin(development.Intervals), std::end(development.Intervals)),
            (std::vector<std::int32_t>{60, 600, 600, 600, 600}));
  const TKxTelemetryDefaults production = TelemetryDefaults(1);
  EXPECT_EQ(production.Timer, 600);
  EXPECT_EQ(production.AppServerConnectionsLogMaxTimeToSave, 86400);
  EXPECT_EQ(std::vector<std::int32_t>(std::begin(production.Intervals), std::end(production.Intervals)),
            (std::vector<std::int32_t>{600, 3600, 86400, 604800, 2592000}));
  EXPECT_NE(development.MainURL, production.MainURL);
  EXPECT_EQ(development.RoleURL, production.RoleURL);
  for (StringView url : TelemetryDefaultURLs) EXPECT_EQ(url.substr(0, 8), u"https://");
  // Kinds 0 and 1 have tables; 2, the next value, must fail an assertion instead of giving some
  // table.
  EXPECT_THROW(TelemetryDefaults(2), EAssertionFailed);
}

class KestrelTelemetry : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    telemetry = Registered<IKxKestrelTelemetryACe>(MakeRef<TKxKestrelTelemetryACe>());
    section = As<IKxCfgSectionACe>(telemetry);
  }
  Ref<IKxKestrelTelemetryACe> telemetry;
  Ref<IKxCfgSectionACe> section;
};

TEST_F(KestrelTelemetry, DevelopmentDefaultsWithoutAFile) {
  // Empty text leaves the keys unset, so the getters have to fall back to the values that
  // TelemetryDefaults(0) gives.
  Use(*section, "KESTREL.CFG", "");
  EXPECT_TRUE(telemetry->GetEnabled());
  EXPECT_EQ(telemetry->GetTimer(), 60);
  for (int m = 0; m < TelemetryMeasurementCount; ++m) {
    const auto measurement = static_cast<TKxTelemetryMeasurements>(m);
    EXPECT_EQ(telemetry->GetInterval(measurement), measurement == tmCrashInfo ? 60 : 600) << m;
    EXPECT_EQ(telemetry->GetRaiseException(measurement), u"") << m;
  }
  EXPECT_EQ(telemetry->GetMaximumRecordsForOneSend(), 50);
  EXPECT_EQ(telemetry->GetMainURL(), TelemetryDefaultURLs[0]);
  EXPECT_EQ(telemetry->GetRoleURL(), TelemetryDefaultURLs[2]);
  EXPECT_EQ(telemetry->GetTelemetryTrySendDays(), 14);
  EXPECT_EQ(telemetry->GetTelemetryDataPreservationDays(), 37);
  EXPECT_EQ(telemetry->GetLabels(), u"");
  EXPECT_EQ(telemetry->GetAppServerConnectionsLogMaxTimeToSave(), 600);
  EXPECT_TRUE(telemetry->IsSetDefaultValues());
}

TEST_F(KestrelTelemetry, AnyComparedValueOffItsDefaultClearsIsSetDefaultValues) {
  // Labels and the RaiseException texts do not count in the comparison, so setting them keeps the
  // answer true. The last row writes two defaults out and stays true as well, because values are
  // compared and not the presence of keys.
  const struct {
    const char* line;
    bool defaults;
  } cases[] = {
      {"Labels=team-a", true},
      {"crashinfo.RaiseException=boom", true},
      {"crashinfo.Interval=5", false},
      {"usedsiteactions.Interval=601", false},
      {"Enabled=0", false},
      {"Timer=61", false},
      {"MaximumRecordsForOneSend=49", false},
      {"MainURL=https://elsewhere.invalid", false},
      {"RoleURL=", false},
      {"TrySendDays=15", false},
      {"DataPreservationDays=36", false},
      {"AppServerConnectionsLogMaxTimeToSave=1", false},
      {"Timer=60\r\nosversion.Interval=600", true},
  };
  for (const auto& c : cases) {
    Use(*section, "KESTREL.CFG", std::string("[Telemetry]\r\n") + c.line + "\r\n");
    EXPECT_EQ(telemetry->IsSetDefaultValues(), c.defaults) << c.line;
  }
  Use(*section, "KESTREL.CFG", "[Telemetry]\r\ncrashinfo.Interval=5\r\ncrashinfo.RaiseException=boom\r\n");
  EXPECT_EQ(telemetry->GetInterval(tmCrashInfo), 5);
  EXPECT_EQ(telemetry->GetRaiseException(tmCrashInfo), u"boom");
  EXPECT_EQ(telemetry->GetInterval(tmOSVersion), 600);
}

TEST_F(KestrelTelemetry, LogConfigurationWritesThePairsBetweenTimerAndTheRecordLimit) {
  Use(*section, "KESTREL.CFG", "[Telemetry]\r\nLabels=x\r\nusedsiteactions.RaiseException=y\r\n");
  // Empties the captured lines, so that the count and the positions below apply to
  // LogConfiguration alone.
  Lines();
  section->LogConfiguration();
  const std::vector<String> lines = Lines();
  // 5 heading lines, 2 for Enabled and Timer, 2 for each of 12 measurements, 6 from
  // MaximumRecordsForOneSend to Labels and 2 closing lines make 39.
  ASSERT_EQ(lines.size(), 5u + 2u + 24u + 6u + 2u);
  EXPECT_EQ(lines[5], u"Enabled: Áno");
  EXPECT_EQ(lines[6], u"Timer: 60");
  EXPECT_EQ(lines[7], u"osversion.Interval: 600");
  EXPECT_EQ(lines[8], u"osversion.RaiseException: ");
  // The measurement at place m, counted from 0, has its interval at 7 + 2m and its text at 8 + 2m:
  // usedsiteactions at place 9 gives 26.
  EXPECT_EQ(lines[26], u"usedsiteactions.RaiseException: y");
  EXPECT_EQ(lines[27], u"crashinfo.Interval: 60");
  EXPECT_EQ(lines[30], u"clientconnections.RaiseException: ");
  EXPECT_EQ(std::vector<String>(lines.begin() + 31, lines.begin() + 37),
            (std::vector<String>{u"MaximumRecordsForOneSend: 50", u"MainURL: " + String(TelemetryDefaultURLs[0]),
                                 u"RoleURL: " + String(TelemetryDefaultURLs[2]), u"TrySendDays: 14",
                                 u"DataPreservationDays: 37", u"Labels: x"}));
}

}  // namespace
}  // namespace kx
