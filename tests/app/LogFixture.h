// Test fixture of the application layer: a temporary folder that holds the module file's
// configuration "KESTREL.CFG" and a logs folder, the clock pinned, the core started and the
// application layer started by the test once its configuration is written.
#pragma once

#include <string>

#include "app/KxAppStartup.h"
#include "app/uLogs.h"
#include "app/uMonitors.h"
#include "core/KxCoreStartup.h"
#include "core/iKRLSystem.h"
#include "fakes/TempFolder.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"

namespace kx {

class LogFixture : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    InitializeKxCore();
    pin_.Now(EncodeDate(2026, 12, 12) + EncodeTime(7, 5, 3, 42));
    SetLogModuleFileName(PathOf("Orvano.hbd"));
    std::filesystem::create_directories(dir_ / "logs");
    machine = StringToUtf8(KRLSystem::GetMachineName());
  }
  void TearDown() override {
    if (started_) FinalizeKxApp();
    SetLogModuleFileName(u"");
    FinalizeKxCore();
    TempFolder::TearDown();
  }

  // Writes "KESTREL.CFG" with [Client], [Server] and a [Logs] section pointing into the folder,
  // followed by AMore; the start-up stopwatch log stays off, so that it writes no entry at start.
  void Configure(const std::string& AMore, bool AWithClientAndServer = true) {
    std::string text = AWithClientAndServer ? "[Client]\r\n[Server]\r\n" : "";
    text += "[Logs]\r\nLogsDirectory=" + (dir_ / "logs").string() + "\r\n" + AMore;
    text += "\r\n[Log.StopWatch]\r\nEnabled=0\r\n";
    WriteFile("KESTREL.CFG", TBytes(text.begin(), text.end()));
  }
  void Start() {
    InitializeKxApp();
    started_ = true;
  }
  // The whole current log file as bytes (UTF-8).
  std::string LogFile() const {
    const TLogSettings s = LogSettings();
    std::ifstream in(StringToUtf8(s.LogsDirectory + s.FileName), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // What the calling thread's memory ring holds, without the separator.
  static String Memory() {
    String text = MonitorList()->Get()->Summary();
    text.pop_back();
    return text;
  }
  static String Tid() { return KRLSystem::ThreadIDToHex(KRLSystem::GetCurrentThreadId(), 4); }
  // The head of a line of this test's pinned time.
  static String Head(int ALevel, StringView AName) {
    return u"12.12.2026 07:05:03.042 [" + IntToStr(ALevel) + u"] " + Tid() + u" (" + String(AName) + u")";
  }

  std::string machine;

 private:
  TClockPin pin_;
  bool started_ = false;
};

}  // namespace kx
