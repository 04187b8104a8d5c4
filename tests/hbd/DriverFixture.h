// Test fixture of the driver: the framework started, the module's driver made, the dialogs seam
// scripted, the driver's log recorded, the clock pinned to 5 March 2026 and a temporary folder
// with "out" and "in" folders for the transfers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/KxAppStartup.h"
#include "app/KxScriptedDialogs.h"
#include "core/KxCoreStartup.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include "hbd/uHBDExports.h"
#include "hbd/uHBDriver.h"
#include "hbd/uOrvano.h"
#include "persist/KxPersistStartup.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"

namespace kx {

// Keeps each event as a level and text pair, in the order written, so a test can check what the
// driver logged.
class TRecordingLog : public TKxMonitorLog {
 public:
  void WriteEvent(TKxLogLevel ALevel, StringView AText) override { Entries.push_back({ALevel, String(AText)}); }
  // Formats first and then goes through WriteEvent, so plain and formatted events end up in one
  // list with their final text.
  void WriteEventFmt(TKxLogLevel ALevel, StringView AText, FormatArgs AParams) override {
    WriteEvent(ALevel, Format(AText, AParams));
  }
  std::vector<std::pair<TKxLogLevel, String>> Entries;
};

class DriverFixture : public ::testing::Test {
 protected:
  // The start order matters: core, persist, app, then the module, which TearDown undoes in
  // reverse. The log and the dialogs are members, so they outlive TearDown.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test name and process id together keep test programs running at the same time out of
    // each other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("kx_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    InitializeKxCore();
    InitializeKxPersist();
    InitializeKxApp();
    InitializeOrvano();
    HBDriver()->SetLog(&log);
    dialogs = Ref<TKxScriptedDialogs>(new TKxScriptedDialogs());
    SetDialogs(dialogs);
    // Date and time add up to one value, here 10:30 on the pinned day.
    pin_.Now(EncodeDate(2026, 3, 5) + EncodeTime(10, 30, 0, 0));
    std::filesystem::create_directories(dir_ / "out");
    std::filesystem::create_directories(dir_ / "in");
    // The trailing slash lets a test append a file name directly.
    out = PathOf("out") + u"/";
    in = PathOf("in") + u"/";
  }
  void TearDown() override {
    SetDialogs(nullptr);
    FinalizeOrvano();
    FinalizeKxApp();
    FinalizeKxPersist();
    FinalizeKxCore();
    std::filesystem::remove_all(dir_);
  }

  // The blob the host would store: a set with the given string settings, handed in.
  void Configure(const std::vector<std::pair<String, String>>& ASettings) {
    TKxParameters params;
    for (const auto& [name, value] : ASettings) params.GetOrCreateParam(dtString, name)->SetAsString(value);
    Configure(params);
  }
  void Configure(TKxParameters& params) {
    const TBytes bytes = params.SaveToBytes();
    // A failed ASSERT returns from this helper only; the calling test runs on unless it checks for
    // the failure itself.
    ASSERT_EQ(1, InitDriverProperties(bytes.data(), static_cast<std::int32_t>(bytes.size())));
  }
  // The blob as it is now.
  TBytes Blob() {
    // Asks for the size first and then fills a buffer of exactly that size; the count returned
    // must match it.
    TBytes bytes(static_cast<std::size_t>(GetPropertiesSize()));
    EXPECT_EQ(static_cast<std::int32_t>(bytes.size()),
              GetPropertiesData(bytes.data(), static_cast<std::int32_t>(bytes.size())));
    return bytes;
  }
  std::unique_ptr<TKxParameters> BlobParams() {
    auto params = std::make_unique<TKxParameters>();
    params->LoadFromBytes(Blob());
    return params;
  }
  static void SetExtra(StringView AName, StringView AValue) {
    // The export takes no length, so the views, which need not end in a null, are copied into
    // terminated strings.
    const String name(AName);
    const String value(AValue);
    ASSERT_EQ(1, SetExtraProperty(name.c_str(), value.c_str()));
  }
  static std::int32_t Send(const std::string& AXml) {
    // The length counts bytes, not characters: "<a/>" passes 4, and a two-byte UTF-8 letter adds
    // 2.
    return SendPaymentOrder(AXml.data(), static_cast<std::int32_t>(AXml.size()));
  }
  static TBytes Received() {
    TBytes bytes(1 << 16);
    // Shrinks the 65536-byte buffer to the count returned, so an answer of 0 gives an empty
    // result.
    bytes.resize(static_cast<std::size_t>(GetReceivedData(bytes.data(), static_cast<std::int32_t>(bytes.size()))));
    return bytes;
  }
  // A file that cannot be opened reads as an empty string, just like an empty one.
  std::string ReadText(const std::filesystem::path& APath) const {
    std::ifstream file(APath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  void WriteText(const std::filesystem::path& APath, const std::string& AText) const {
    std::ofstream file(APath, std::ios::binary);
    file << AText;
  }
  std::vector<TKxDialogCall> Calls(TKxDialogKind AKind) {
    std::vector<TKxDialogCall> result;
    for (auto& call : dialogs->Calls())
      if (call.Kind == AKind) result.push_back(call);
    return result;
  }

  String PathOf(const char* AName) const { return Utf8ToString((dir_ / AName).string()); }

  std::filesystem::path dir_;
  TClockPin pin_;
  TRecordingLog log;
  Ref<TKxScriptedDialogs> dialogs;
  String out;
  String in;
};

}  // namespace kx
