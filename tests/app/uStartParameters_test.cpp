/*
 * Tests how command-line switches are recognised and read, and what start-up writes about them to
 * the system log. The tests set their own argument list in place of the process's, and the log
 * tests read the result back from a memory target.
 */
#include "app/uStartParameters.h"

#include <gtest/gtest.h>

#include "LogFixture.h"
#include "core/iKRLKestrelEnv.h"

namespace kx {
namespace {

class StartParameters : public LogFixture {
 protected:
  // Takes back the arguments a test has set, so that they do not leak into the next test.
  void TearDown() override {
    SetCommandLineArguments(std::nullopt);
    LogFixture::TearDown();
  }
};

TEST_F(StartParameters, SwitchesBeginWithADashTwoDashesOrASlash) {
  SetCommandLineArguments(std::vector<String>{u"-nosplash", u"/Connection=Demo", u"--QUIET", u"-Level:3",
                                              u"-ExportDataToOffice", u"plain", u"-", u"/", u"-Empty="});
  // A switch exists only if the whole text after the prefix equals the name, so -Level:3 is not
  // the switch Level. The value needs just a matching start and drops one separator: Level leaves
  // ":3" and gives "3", while Lev gives "el:3".
  const struct {
    const char16_t* name;
    bool exists;
    const char16_t* value;
  } cases[] = {
      {u"NoSplash", true, u""},       {u"connection", false, u"Demo"}, {u"Quiet", true, u""},
      {u"Level", false, u"3"},        {u"Lev", false, u"el:3"},        {u"ExportDataToOffice", true, u""},
      {u"plain", false, u""},         {u"Missing", false, u""},        {u"Empty", false, u""},
      {u"Connection=Demo", true, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CmdLineSwitchExists(c.name), c.exists) << StringToUtf8(c.name);
    EXPECT_EQ(CmdLineSwitchValue(c.name), c.value) << StringToUtf8(c.name);
  }
  SetCommandLineArguments(std::vector<String>{u"-Quiet", u"-x= spaced "});
  EXPECT_TRUE(CmdLineSwitchExists(u"quiet"));
  EXPECT_EQ(CmdLineSwitchValue(u"X"), u" spaced ") << "the value is not trimmed";
  SetCommandLineArguments(std::vector<String>{u"-ExportDataToOffice=1", u"-ExportDataToOffice=2"});
  EXPECT_EQ(CmdLineSwitchValue(u"ExportDataToOffice"), u"1") << "the first match gives the value";
}

TEST_F(StartParameters, TheProcessArgumentsLeaveOutTheProgram) {
  const std::vector<String> arguments = CommandLineArguments();
  for (const String& argument : arguments) EXPECT_EQ(argument.find(u"kx_app_tests"), String::npos);
}

TEST_F(StartParameters, StartUpWritesTheCommandLineAndTheFoldersToTheSystemLog) {
  Configure("Target=memory\r\nLineFormat=[%1:s] %3:s\r\nCanFormatText=0\r\n[Log.SysLog]\r\nEnabled=1\r\nLevel=6\r\n");
  Start();
  // Start-up may have logged already; clearing leaves only the entries written below.
  MonitorList()->Get()->Clear();
  SetCommandLineArguments(std::vector<String>{u"-nosplash", u" /Connection=Demo "});
  InitializeStartParameters();
  const String folders = u"[0] SysLog \r\nKRLPackagePath: " + KRLKestrelEnv::KRLPackagePath() +
                         u"\r\nCurrent directory: " + KRLSystem::GetCurrentDir() + u"\r\n";
  // The two blanks before /Connection are the joining one and the argument's own leading one,
  // while its trailing blank is gone.
  EXPECT_EQ(Memory(),
            u"[0] SysLog Aplikácia bola spustená z príkazového riadka s týmito parametrami: -nosplash  /Connection=Demo" +
                folders);

  MonitorList()->Get()->Clear();
  SetCommandLineArguments(std::vector<String>{});
  LogStartParameters();
  EXPECT_EQ(Memory(), folders) << "no arguments, no command-line entry";
}

}  // namespace
}  // namespace kx
