/*
 * Checks the logs from their configuration to the written text: which entries pass the switch and
 * the level, how a line is laid out, and what reaches the file or the memory list. Most tests
 * write a configuration, call Start and compare Memory or LogFile with the exact text. Logs that
 * already exist see a later Configure through ReadLogConfiguration. The memory list goes on
 * growing, so cases clear it between checks. The last part covers the family of logs made at
 * start-up, their groups and their special writes.
 */
#include "app/uLogs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LogFixture.h"
#include "Rights.h"
#include "core/iKRLBuffers.h"
#include "core/iTollanSystem.h"
#include "core/uKxError.h"
#include "platform/rtl/Locale.h"

namespace kx {
namespace {

using Logs = LogFixture;

// The caller owns the log. A log reads its configuration while it is created, so a test can also
// change the file and make a new log instead of calling ReadLogConfiguration.
std::unique_ptr<TKxCustomLog> NewLog(StringView AName) { return TKxCustomLog::CreateLog<TKxCustomLog>(AName, true); }

// The log looks at its file at most once a millisecond, so it learns of a deletion a moment after
// it: writes AText until ADone holds, for up to a minute and a half (a loaded, sanitized run).
template <typename F>
bool WriteUntil(TKxCustomLog& ALog, StringView AText, F ADone) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (;;) {
    // The condition is tested after the write, so at least one entry is written even if it holds
    // already. False means that the time ran out.
    ALog.WriteEvent(logInfo, AText);
    if (ADone()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST_F(Logs, LogWithoutAConfigurationReadWritesNothing) {
  Start();
  auto log = NewLog(u"T");
  EXPECT_FALSE(log->GetActive());
  EXPECT_EQ(log->GetLevel(), logSystem);
  EXPECT_EQ(log->Targets(), 0);
  log->WriteEvent(logSystem, u"x");
  CFxLog::Log(log.get(), llSystem, u"x");
  // For a thread without entries the summary is three control characters and not an empty string.
  EXPECT_EQ(MonitorList()->Summary(KRLSystem::GetCurrentThreadId()), u"\u0007\u0007\u0007");
  EXPECT_EQ(LogSettings().FileName, u"");
}

TEST_F(Logs, NamesMayNotHoldSectionSeparators) {
  Start();
  // A name becomes part of section names such as [Log.T] and [machine:Log.T], where the dot and
  // the colon divide the parts. The empty name is refused as well.
  for (StringView name : {u"", u"A.B", u"A:B"}) EXPECT_THROW(NewLog(name), EAssertionFailed);
}

TEST_F(Logs, ConfigurationWithoutClientAndServerIsIgnored) {
  // The false leaves out the [Client] and [Server] sections, and without them the Enabled and
  // Level keys have no effect.
  Configure("Enabled=1\r\nLevel=6\r\n", false);
  Start();
  EXPECT_FALSE(NewLog(u"T")->GetActive());
  EXPECT_EQ(LogSettings().LogsDirectory, u"");
}

TEST_F(Logs, LineHasTheStampLevelThreadAndNameAndContinuationLinesAreIndented) {
  Configure("Enabled=1\r\nLevel=6\r\nTarget=memory\r\n[Log.Plain]\r\nCanFormatText=0\r\n");
  Start();
  auto log = NewLog(u"T");
  log->WriteEvent(logInfo, u"one\r\ntwo");
  // With text formatting on, the second line gets two spaces and the entry ends with a line break.
  // The log with CanFormatText=0 below writes its text as it is, without a closing break.
  EXPECT_EQ(Memory(), Head(5, u"T") + u" one\r\n  two\r\n");

  MonitorList()->Get()->Clear();
  auto plain = NewLog(u"Plain");
  plain->WriteEvent(logDebug, u"one\r\ntwo");
  EXPECT_EQ(Memory(), Head(6, u"Plain") + u" one\r\ntwo");

  // Entries of other logs and levels within the same millisecond each carry their own head.
  MonitorList()->Get()->Clear();
  log->WriteEvent(logDebug, u"a");
  plain->WriteEvent(logDebug, u"b");
  log->WriteEvent(logInfo, u"c");
  // The entry b has no break after it because Plain does not format its text, so the head of the
  // next entry follows directly.
  EXPECT_EQ(Memory(), Head(6, u"T") + u" a\r\n" + Head(6, u"Plain") + u" b" + Head(5, u"T") + u" c\r\n");
}

TEST_F(Logs, TextIndentAlignsTheTextsOfAllLogs) {
  Configure("Enabled=1\r\nLevel=6\r\nTarget=memory\r\nCanFormatText=0\r\n");
  Start();
  auto log = NewLog(u"T");
  const String head = Head(5, u"T");
  const int width = static_cast<int>(head.size());
  struct Case {
    int indent;
    String line;
  };
  // The head and a space are filled up with dots to the indent, then a space and the text follow:
  // width + 5 takes one space and four dots, width + 1 needs no dot. An indent shorter than the
  // head cuts nothing and gives the same line as width + 1. With -1 there is no alignment and a
  // single space remains.
  const Case cases[] = {
      {-1, head + u" x"},
      {width + 5, head + u" .... x"},
      {width + 1, head + u"  x"},
      {width - 10, head + u"  x"},
  };
  for (const Case& c : cases) {
    Configure("Enabled=1\r\nLevel=6\r\nTarget=memory\r\nCanFormatText=0\r\nTextIndent=" + std::to_string(c.indent) +
              "\r\n");
    // The log was created before the loop, so it learns of the new indent through this call.
    ReadLogConfiguration(u"");
    MonitorList()->Get()->Clear();
    log->WriteEvent(logInfo, u"x");
    EXPECT_EQ(Memory(), c.line) << c.indent;
  }
}

TEST_F(Logs, WriteOperationsAndTheirFallbackTexts) {
  Configure("Enabled=1\r\nLevel=6\r\nTarget=memory\r\nCanFormatText=0\r\nLineFormat=[%1:s]\r\n");
  Start();
  auto log = NewLog(u"T");
  // After the message number and a zero come 2, 3 and 1. The text shows the 3 first as LP-3, then
  // WP-2 and Res-1, so it does not follow the order of the fields.
  TMessage message{0x10, 0, 2, 3, 1};
  struct Case {
    const char* name;
    std::function<void()> write;
    String written;
  };
  // The line format leaves just the level in the head, so each text starts with its number.
  // Arguments that do not fit the format must not make a logging call throw: the format itself is
  // written with (FmtError!) after it. Level 7 is above the configured 6, so that entry is
  // dropped.
  const Case cases[] = {
      {"format", [&] { log->WriteEventFmt(logInfo, u"n=%d", {4}); }, u"[5] n=4"},
      {"bad format", [&] { log->WriteEventFmt(logInfo, u"n=%d", {u"x"}); }, u"[5] n=%d (FmtError!)"},
      {"exception", [&] { log->WriteException(u"Save", EConvertError(u"bad"), logError); },
       u"[2] Error in Save (EConvertError):\r\nbad"},
      {"exception fmt", [&] { log->WriteExceptionFmt(u"Save %d", {2}, EConvertError(u"bad"), logError); },
       u"[2] Error in Save 2 (EConvertError):\r\nbad"},
      {"message", [&] { log->WriteWndMessage(u"Btn", message, logDebug); }, u"[6] Btn M-$10(16) LP-3 WP-2 Res-1"},
      {"enter", [&] { log->EnterSection(u"Open", logInfo); }, u"[5] Open[5] -->"},
      {"enter fmt", [&] { log->EnterSection(u"Open %d", {1}, logInfo); }, u"[5] Open 1[5] -->"},
      {"leave", [&] { log->LeaveSection(u"Open", logInfo); }, u"[5] <-- (Open)"},
      {"leave empty", [&] { log->LeaveSection(u"", logInfo); }, u"[5] <--"},
      {"above level", [&] { log->WriteEvent(static_cast<TKxLogLevel>(7), u"x"); }, u""},
  };
  for (const Case& c : cases) {
    MonitorList()->Get()->Clear();
    c.write();
    EXPECT_EQ(Memory(), c.written) << c.name;
  }
}

TEST_F(Logs, DataBlocksFollowTheirLineWithoutAHead) {
  Configure("Enabled=1\r\nLevel=6\r\nTarget=memory\r\nLineFormat=[%1:s]\r\n");
  Start();
  auto log = NewLog(u"T");
  const String data = u"abc\r\nde";
  // The form with a pointer and a size writes the data unindented, and the size 3 takes abc
  // without the break after it. The string form below is split into lines and indented, and empty
  // data adds no line.
  log->WriteEventAndData(logInfo, u"raw", data.data(), 3);
  EXPECT_EQ(Memory(), u"[5] raw\r\nabc\r\n");
  MonitorList()->Get()->Clear();
  log->WriteEventAndData(logInfo, u"text", data);
  EXPECT_EQ(Memory(), u"[5] text\r\n  abc\r\n  de\r\n");
  MonitorList()->Get()->Clear();
  log->WriteEventAndDataFmt(logInfo, u"n=%d", {1}, u"");
  EXPECT_EQ(Memory(), u"[5] n=1\r\n");
}

TEST_F(Logs, EveryLineBreakInsideAFormattedEntryIsWrittenAsCRLF) {
  Configure("Enabled=1\r\nLevel=6\r\nTarget=memory\r\nLineFormat=[%1:s]\r\n");
  Start();
  auto log = NewLog(u"T");
  struct Case {
    String text;
    String event;
    String data;
  };
  // CR LF is one break, and a lone CR or LF is one as well. LF followed by CR is therefore two
  // breaks, with an empty but still indented line between them. A break at the end of the text
  // leaves an empty last line, written as two spaces and CR LF.
  const Case cases[] = {
      {u"a\nb", u"[5] a\r\n  b\r\n", u"  a\r\n  b\r\n"},
      {u"a\rb", u"[5] a\r\n  b\r\n", u"  a\r\n  b\r\n"},
      {u"a\r\nb", u"[5] a\r\n  b\r\n", u"  a\r\n  b\r\n"},
      {u"a\n\rb", u"[5] a\r\n  \r\n  b\r\n", u"  a\r\n  \r\n  b\r\n"},
      {u"host -x\n--y\r\n", u"[5] host -x\r\n  --y\r\n  \r\n", u"  host -x\r\n  --y\r\n  \r\n"},
      // Breaks further into a longer text, where it is searched a block of units at a time.
      {u"payment order 12 sent\nto the bank", u"[5] payment order 12 sent\r\n  to the bank\r\n",
       u"  payment order 12 sent\r\n  to the bank\r\n"},
      {u"payment order 12 sent to the bank\r", u"[5] payment order 12 sent to the bank\r\n  \r\n",
       u"  payment order 12 sent to the bank\r\n  \r\n"},
  };
  for (const Case& c : cases) {
    MonitorList()->Get()->Clear();
    log->WriteEvent(logInfo, c.text);
    EXPECT_EQ(Memory(), c.event) << StringToUtf8(c.text);
    MonitorList()->Get()->Clear();
    log->WriteEventAndData(logInfo, u"d", c.text);
    EXPECT_EQ(Memory(), u"[5] d\r\n" + c.data) << StringToUtf8(c.text);
  }
}

TEST_F(Logs, SuperiorLogSwitchesAndLevelsItsMembers) {
  Configure("Enabled=1\r\nLevel=2\r\nTarget=memory\r\n[Log.Group]\r\nLevel=6\r\n");
  Start();
  auto group = NewLog(u"Group");
  auto member = NewLog(u"Member");
  member->SetSuperiorLog(group.get());
  EXPECT_TRUE(member->GetActive());
  // The group has level 6 from its own section and the member has 2 from [Logs]; while the group
  // is on, its level counts. Once the group is off, the member is inactive and reports its own 2
  // again.
  EXPECT_EQ(member->GetLevel(), logDebug);
  group->SetEnabled(false);
  EXPECT_FALSE(member->GetActive());
  EXPECT_EQ(member->GetLevel(), logError);
  group->SetEnabled(true);
  member->SetEnabled(false);
  // The group does not switch on a member that is itself off: both have to be enabled.
  EXPECT_FALSE(member->GetActive());
}

TEST_F(Logs, CriticalEventsOfAnInactiveLogGoToTheSystemLog) {
  // The format %3:s leaves just the log's name in the head, which shows which log really wrote an
  // entry.
  Configure("Target=memory\r\nLineFormat=%3:s\r\nCanFormatText=0\r\n[Log.SysLog]\r\nEnabled=1\r\n");
  Start();
  auto log = NewLog(u"T");
  log->CriticalEvent(u"c");
  log->ExceptionEvent(u"e%d", {1});
  log->WarningEvent(u"w");
  log->TextEvent(u"t");
  // Enabled stands in the section of SysLog alone, so T is off. Its critical and exception events
  // are written by SysLog under that name, while its warning and text events are dropped.
  EXPECT_EQ(Memory(), u"SysLog cSysLog e1");
  MonitorList()->Get()->Clear();
  SysLog->CriticalEvent(u"own");  // the system log has no critical log of its own
  SysLog->SetEnabled(false);
  SysLog->CriticalEvent(u"lost");
  // With SysLog off too, a redirected entry has nowhere to go and is dropped without an error.
  log->CriticalEvent(u"lost");
  EXPECT_EQ(Memory(), u"SysLog own");
}

TEST_F(Logs, FineLevelSectionsAreFramed) {
  Configure("Enabled=1\r\nLevel=6\r\nTarget=memory\r\nLineFormat=|\r\nCanFormatText=0\r\n");
  Start();
  auto log = NewLog(u"T");
  log->EnterSectionEvent(u"Open");
  log->LeaveSectionEvent(u"");
  log->LeaveSectionEvent(u"x%d", {1});
  // Each entry is the head | and a space, then its text. Entering gives an empty entry, the name
  // with brackets and the arrow. Leaving gives the arrow and an empty entry, and the name passed
  // to it, here x1, does not show.
  EXPECT_EQ(Memory(), u"| | Open()| -->| <--| | <--| ");
}

TEST_F(Logs, ConfigurationSectionsOverrideInTheirOrder) {
  const std::string m = machine;
  const std::vector<std::string> sections = {"Logs", "Log.T", m + ":Logs", m + ":T", m + ":Log.T"};
  // Each round adds one section whose level is its place in the list, so the last section present
  // must win: with Logs, Log.T and the machine's Logs in the file, T has level 3. Other has no
  // section of its own, so it stays at 1 from [Logs] until the machine's Logs gives it 3 in the
  // third round.
  for (std::size_t last = 0; last < sections.size(); ++last) {
    std::string text = "[Client]\r\n[Server]\r\n";
    for (std::size_t i = 0; i <= last; ++i) text += "[" + sections[i] + "]\r\nLevel=" + std::to_string(i + 1) + "\r\n";
    WriteFile("KESTREL.CFG", TBytes(text.begin(), text.end()));
    // Start needs the first file to exist but must run once, so it is called inside the first
    // round. Later rounds rely on the two new logs reading the changed file.
    if (last == 0) Start();
    auto log = NewLog(u"T");
    auto other = NewLog(u"Other");
    EXPECT_EQ(log->GetLevel(), static_cast<TKxLogLevel>(last + 1)) << sections[last];
    EXPECT_EQ(other->GetLevel(), last >= 2 ? logWarning : logCritical) << sections[last];
  }
}

TEST_F(Logs, LevelAndSwitchKeysAndTheirDefaults) {
  Configure("Level=9\r\n[Log.Neg]\r\nLevel=-1\r\n[Log.On]\r\nEnabled=1\r\n");
  Start();
  auto log = NewLog(u"T");
  EXPECT_FALSE(log->GetEnabled());
  EXPECT_EQ(log->GetLevel(), logDebug);  // above 6 is taken as 6
  // A negative level is not limited as 9 is: -1 shows up as 255.
  EXPECT_EQ(NewLog(u"Neg")->GetLevel(), static_cast<TKxLogLevel>(255));
  auto on = NewLog(u"On");
  EXPECT_TRUE(on->GetActive());
  EXPECT_EQ(on->Targets(), LogTarget(ltFile));
  EXPECT_EQ(on->StampFormat(), u"dd.mm.yyyy hh:nn:ss.zzz");
  EXPECT_EQ(on->LineFormat(), u"%s [%s] %s (%s)");
  EXPECT_EQ(on->MemoryMaxLogCount(), 50);
}

TEST(LogTargets, WordsSeparatedByCommaOrSemicolon) {
  const TKxLogTargets file = LogTarget(ltFile), memory = LogTarget(ltMemory), debug = LogTarget(ltDebugString);
  struct Case {
    const char16_t* value;
    TKxLogTargets targets;
  };
  // Words are matched whole and in either case. An empty or blank value gives the default, but a
  // value with just an unknown word gives no target at all. A space after the comma counts as part
  // of the word, so in "file, memory" the second word is not recognised and file alone is left.
  const Case cases[] = {
      {u"memory;debugstring", static_cast<TKxLogTargets>(memory | debug)},
      {u"", file},
      {u"   ", file},
      {u"files", 0},
      {u"FILE,Memory", static_cast<TKxLogTargets>(file | memory)},
      {u"file, memory", file},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLogTargets(c.value, file), c.targets) << StringToUtf8(c.value);
}

TEST_F(Logs, AllowedAppsNameTheHostExecutable) {
  const std::string host = StringToUtf8(AnsiUpperCase(HostApplicationName()));
  ASSERT_FALSE(host.empty());
  Configure("Enabled=1\r\n[Log.Mine]\r\nAllowedApps=other;" + host +
            "\r\n[Log.Theirs]\r\nAllowedApps=other;HOST\r\n[Log.Off]\r\nEnabled=0\r\nAllowedApps=" + host + "\r\n");
  Start();
  // The list can narrow but not switch on. Mine names this program and stays active, Theirs does
  // not and is inactive, Off names it but is disabled, and All has no list and so no limit.
  EXPECT_TRUE(NewLog(u"Mine")->GetActive());
  EXPECT_FALSE(NewLog(u"Theirs")->GetActive());
  EXPECT_FALSE(NewLog(u"Off")->GetActive());
  EXPECT_TRUE(NewLog(u"All")->GetActive());
}

TEST_F(Logs, FileNameAndDirectory) {
  Configure("Enabled=1\r\n");
  Start();
  const TLogSettings s = LogSettings();
  EXPECT_EQ(s.LogsDirectory, Utf8ToString((dir_ / "logs").string()) + u"/");
  // The default name joins the stamp, the program, the process id, the machine and the system
  // identification with spaces.
  EXPECT_EQ(s.FileName, u"26-12-12 07-05-03-042 " + HostApplicationName() + u" " +
                            UIntToStr(KRLSystem::GetCurrentProcessId()) + u" " + KRLSystem::GetMachineName() + u" " +
                            String(KRLTollanSystem::SystemIdentification()) + u".log");
  EXPECT_TRUE(s.DirectoryAccessible);

  Configure("Enabled=1\r\nFileNameFormat=%s-%s.txt\r\nFileNameStamp=yyyy\r\n");
  ReadLogConfiguration(u"");
  // A shorter format takes its arguments from the front: the two %s use up the stamp and the
  // program's name, and the rest is left out.
  EXPECT_EQ(LogSettings().FileName, u"2026-" + HostApplicationName() + u".txt");
}

TEST_F(Logs, FileIsUtf8WithoutAMark) {
  Configure("Enabled=1\r\nLevel=6\r\nLineFormat=%3:s\r\n");
  Start();
  auto log = NewLog(u"T");
  log->WriteEvent(logInfo, u"čaj");
  // An empty text still gives a line: the head, a space and the break.
  log->WriteEvent(logInfo, u"");
  // Longer texts are narrowed a block of units at a time: a character beyond ASCII in a later
  // block, or in the units after the last whole block, is encoded all the same.
  log->WriteEvent(logInfo, u"payment order for Dvořák");
  log->WriteEvent(logInfo, u"payment order for the bank €");
  log->WriteEvent(logInfo, u"čaj for the payment order");
  // The literals are cut after \x8D because a hexadecimal escape takes in all hex digits that
  // follow, and the a of "aj" is one.
  EXPECT_EQ(LogFile(),
            "T \xC4\x8D"
            "aj\r\nT \r\n"
            "T payment order for Dvo\xC5\x99\xC3\xA1k\r\n"
            "T payment order for the bank \xE2\x82\xAC\r\n"
            "T \xC4\x8D"
            "aj for the payment order\r\n");
}

// A log whose output writes an entry of another log first, as a monitor or an error handler
// may: the entry written from within keeps its own text and the outer entry is whole after it.
class TKxNestingLog : public TKxCustomLog {
 public:
  using TKxCustomLog::TKxCustomLog;
  TKxCustomLog* Inner = nullptr;
  void Output(StringView AText) override {
    // The inner entry is written after the outer text is built and before it is put out, so a text
    // buffer shared by both logs would be overwritten at this moment.
    if (Inner != nullptr) Inner->WriteEventFmt(logInfo, u"inner entry %d of a longer text", {2});
    TKxCustomLog::Output(AText);
  }
};

TEST_F(Logs, AnEntryWrittenFromWithinAnotherKeepsBothTexts) {
  Configure("Enabled=1\r\nLevel=6\r\nLineFormat=%3:s\r\n");
  Start();
  auto inner = NewLog(u"In");
  auto outer = TKxCustomLog::CreateLog<TKxNestingLog>(u"Out", true);
  // Inner is a plain pointer. The variable inner is declared before outer and is destroyed after
  // it, so the pointer stays valid.
  outer->Inner = inner.get();
  outer->WriteEventFmt(logInfo, u"outer entry %d of a longer text", {1});
  // This text is shorter than the inner entry, so any units left over from that one would show in
  // the file.
  outer->WriteEventFmt(logInfo, u"outer entry %d", {3});
  EXPECT_EQ(LogFile(),
            "In inner entry 2 of a longer text\r\nOut outer entry 1 of a longer text\r\n"
            "In inner entry 2 of a longer text\r\nOut outer entry 3\r\n");
}

TEST_F(Logs, FileIsRotatedAfterTheEntryThatFindsItTooLarge) {
  Configure("Enabled=1\r\nLevel=6\r\nLineFormat=X\r\nMaxLogSize=100\r\n");
  Start();
  auto log = NewLog(u"T");
  const String text(56, u'a');  // "X " + text + CR LF = 60 bytes
  // The limit of 100 is compared with the size that an entry finds: 0 for the first, 60 for the
  // second and 120 for the third. The third is still appended, which makes 180 bytes, and then the
  // file moves to .1. The plain path stays free until the fourth entry starts a new file of 60
  // bytes.
  for (int i = 0; i < 3; ++i) log->WriteEvent(logInfo, text);
  const TLogSettings s = LogSettings();
  const std::string path = StringToUtf8(s.LogsDirectory + s.FileName);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path + ".1"), 180u);
  log->WriteEvent(logInfo, text);
  EXPECT_EQ(std::filesystem::file_size(path), 60u);
}

TEST_F(Logs, RotationShiftsThePartsAndDropsTheOldest) {
  Configure("MaxLogFileParts=2\r\n");
  Start();
  const std::string base = (dir_ / "logs" / "a.log").string();
  auto write = [](const std::string& AName, const std::string& AText) { std::ofstream(AName) << AText; };
  auto read = [](const std::string& AName) {
    std::ifstream in(AName);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  write(base, "current");
  write(base + ".1", "one");
  write(base + ".2", "two");
  // With two parts kept, the text "two" is lost, "one" moves to .2 and "current" to .1. The base
  // name is free afterwards, because the rotation does not make a new file.
  RotateLogFiles(Utf8ToString(base));
  EXPECT_FALSE(std::filesystem::exists(base));
  EXPECT_EQ(read(base + ".1"), "current");
  EXPECT_EQ(read(base + ".2"), "one");
  EXPECT_FALSE(std::filesystem::exists(base + ".3"));
}

TEST_F(Logs, RotationWithoutPartsStillEnds) {
  Configure("Enabled=1\r\nLevel=6\r\nLineFormat=X\r\nMaxLogSize=1\r\nMaxLogFileParts=0\r\n");
  Start();
  auto log = NewLog(u"T");
  // "X ab" with CR LF is 6 bytes, over the limit of 1. The first entry finds no content, the
  // second finds 6 bytes and is followed by a rotation, and the third starts a new file, so one
  // entry is left at the path. Even with 0 parts configured, a .1 is kept.
  for (int i = 0; i < 3; ++i) log->WriteEvent(logInfo, u"ab");
  const TLogSettings s = LogSettings();
  EXPECT_EQ(LogFile(), "X ab\r\n");
  EXPECT_TRUE(std::filesystem::exists(StringToUtf8(s.LogsDirectory + s.FileName + u".1")));
}

TEST_F(Logs, FailedWriteMakesANewFileThenStopsFileOutputUntilTheFolderIsFound) {
  Configure("Enabled=1\r\nLevel=6\r\nLineFormat=X\r\n");
  Start();
  auto log = NewLog(u"T");
  log->WriteEvent(logInfo, u"1");
  const TLogSettings s = LogSettings();
  const std::string path = StringToUtf8(s.LogsDirectory + s.FileName);
  // The log keeps the file open, and on Linux a deleted file goes on taking writes through the
  // open descriptor. The log therefore has to look at the path to notice the loss, which is why
  // WriteUntil repeats the entry.
  std::filesystem::remove(path);
  // The second attempt creates the file again.
  ASSERT_TRUE(WriteUntil(*log, u"2", [&] { return std::filesystem::exists(path); }));
  EXPECT_EQ(LogFile(), "X 2\r\n");

  std::filesystem::remove_all(dir_ / "logs");
  // Without its folder the file cannot be made anew, so the log gives up writing to files and
  // DirectoryAccessible turns false.
  ASSERT_TRUE(WriteUntil(*log, u"3", [] { return !LogSettings().DirectoryAccessible; }));
  std::filesystem::create_directories(dir_ / "logs");
  // Bringing the folder back is not enough: this entry is lost. Reading the configuration looks
  // for the folder again and turns file output back on.
  log->WriteEvent(logInfo, u"4");
  EXPECT_EQ(LogFile(), "");
  ReadLogConfiguration(u"");
  EXPECT_TRUE(LogSettings().DirectoryAccessible);
  log->WriteEvent(logInfo, u"5");
  EXPECT_EQ(LogFile(), "X 5\r\n");
}

// An entry that the file takes only in part (the process's file-size limit, a full disk) is not
// written: the file never ends in a piece of one, and no SIGXFSZ reaches the process. A full disk
// is a small file system of its own in memory, where one can be mounted (root).
TEST_F(Logs, AnEntryTheFileTakesOnlyInPartIsNotWritten) {
  Configure("Enabled=1\r\nLevel=6\r\nLineFormat=X\r\n");
  Start();
  auto log = NewLog(u"T");
  const std::filesystem::path logs = dir_ / "logs";
  const String large(6000, u'y');
  struct TCase {
    const char* What;
    bool FullDisk;
  };
  for (const TCase c : {TCase{"a full disk", true}, TCase{"the file-size limit", false}}) {
    SCOPED_TRACE(c.What);
    if (c.FullDisk) {
      // Two pages: the log's first and a filler's, so that the entry finds the disk full within
      // its first page.
      if (const std::string why = test::MountSmallDisk(logs, "8k"); !why.empty()) {
        // The run may lack the right to mount, so this case is passed over with a printed line and
        // the next one still runs.
        std::printf("[ SKIPPED  ] %s: %s\n", c.What, why.c_str());
        continue;
      }
    }
    // The deleter unmounts at the end of the round, also when an ASSERT leaves the test early. For
    // the other case the pointer is null, and unique_ptr does not call its deleter then.
    // MNT_DETACH lets the unmount go through although the log still holds its file open there.
    const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)> mounted(
        c.FullDisk ? &logs : nullptr, [](const std::filesystem::path* AFolder) { ::umount2(AFolder->c_str(), MNT_DETACH); });
    // The log finds its file gone (the disk unmounted) at a write and makes it anew.
    ReadLogConfiguration(u"");
    // The condition asks for exactly one entry, so it holds right after the file is made anew and
    // fails for a file with older content.
    ASSERT_TRUE(WriteUntil(*log, u"1", [&] { return LogFile() == "X 1\r\n"; })) << LogFile();
    rlimit previous{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &previous));
    if (c.FullDisk) {
      // The first entry took one of the two pages and this fills the other. The large entry has
      // 6004 bytes with its head and break, while the first page has 4091 left, so it would fit
      // only in part.
      std::ofstream(logs / "filler") << std::string(4096, 'f');
    } else {
      // Only the soft limit is lowered: 1024 bytes would take the start of the 6004-byte entry.
      // The hard limit stays, so that the old value can be set again, and this is done before the
      // check because the limit holds for the whole process.
      const rlimit limited{1024, previous.rlim_max};
      ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limited));
    }
    log->WriteEvent(logInfo, large);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_EQ("X 1\r\n", LogFile());
  }
}

// Another process's side of a shared log file: the file opened for appending, its presence made
// known, and the entry lock taken and given up as it writes.
class TOtherWriter {
 public:
  explicit TOtherWriter(const std::string& APath, bool ACreate = false)
      : fd_(::open(APath.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | (ACreate ? O_CREAT : 0), 0666)) {
    // A read lock can be held by several writers at once, so each can mark its presence on the
    // same byte. Closing the descriptor in the destructor gives up this lock and the entry lock
    // with it.
    struct flock presence = Lock(F_RDLCK, LogFilePresenceByte);
    ok_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &presence) == 0;
  }
  ~TOtherWriter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return ok_; }
  bool LockEntry() {
    struct flock entry = Lock(F_WRLCK, LogFileEntryByte);
    // F_OFD_SETLK ties the lock to the open file and not to the process, so it holds back the log
    // under test although both run in one process; an ordinary F_SETLK lock would not. The call
    // does not wait: it fails at once if another holds the byte.
    return ::fcntl(fd_, F_OFD_SETLK, &entry) == 0;
  }
  void UnlockEntry() {
    struct flock entry = Lock(F_UNLCK, LogFileEntryByte);
    ::fcntl(fd_, F_OFD_SETLK, &entry);
  }
  bool Write(const std::string& AText) {
    return ::write(fd_, AText.data(), AText.size()) == static_cast<ssize_t>(AText.size());
  }

 private:
  static struct flock Lock(short AType, std::int64_t AByte) {
    // The empty braces also set l_pid to zero, which the F_OFD commands require.
    struct flock lock {};
    lock.l_type = AType;
    lock.l_whence = SEEK_SET;
    lock.l_start = AByte;
    lock.l_len = 1;
    return lock;
  }
  int fd_;
  bool ok_ = false;
};

TEST_F(Logs, AnotherWriterOfTheFileAppendsBetweenEntriesAndEveryEntryIsInTheFileAtOnce) {
  Configure("Enabled=1\r\nLevel=6\r\nLineFormat=X\r\n");
  Start();
  auto log = NewLog(u"T");
  log->WriteEvent(logInfo, u"1");
  EXPECT_EQ(LogFile(), "X 1\r\n");  // read by another descriptor while the log keeps it open
  const TLogSettings s = LogSettings();
  const std::string path = StringToUtf8(s.LogsDirectory + s.FileName);
  // Another writer of the same file (as another process's log) gets the lock between entries.
  TOtherWriter other(path);
  ASSERT_TRUE(other.Ok());
  ASSERT_TRUE(other.LockEntry());
  // Past the millisecond within which the log looks at its file again and finds the other there.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // An entry written meanwhile waits for it to let go, and overwrites nothing.
  std::thread entry([&] { log->WriteEvent(logInfo, u"2"); });
  // The lock is still held here, so this text comes before entry 2 whether or not the thread has
  // already reached its own request for the lock.
  ASSERT_TRUE(other.Write("other\r\n"));
  other.UnlockEntry();
  entry.join();
  EXPECT_EQ(LogFile(), "X 1\r\nother\r\nX 2\r\n");
}

// What a process sharing the log file writes: AMark, the entry's number and a long text, so that
// an entry cut by another's shows.
String SharedEntry(char16_t AMark, int ANumber) {
  return String(1, AMark) + u" " + IntToStr(ANumber) + u" " + String(1500, u'e');
}
constexpr int SharedEntries = 2000;

// Run by the next test in a second process (KX_LOGS_SHARED_FOLDER names the folder of the module
// file and its configuration); skipped in a plain run.
TEST(LogsChild, DISABLED_WritesIntoTheSharedFile) {
  const char* folder = std::getenv("KX_LOGS_SHARED_FOLDER");
  if (folder == nullptr) GTEST_SKIP();
  InitializeKxCore();
  // The module's folder has to be set before InitializeKxApp, because the configuration that names
  // the shared file is looked for there during start-up.
  SetLogModuleFileName(Utf8ToString(std::string(folder) + "/Orvano.hbd"));
  InitializeKxApp();
  {
    auto log = NewLog(u"C");
    // The block around these lines destroys the log before the units are shut down.
    ASSERT_TRUE(log->GetActive());
    for (int i = 0; i < SharedEntries; ++i) log->WriteEvent(logInfo, SharedEntry(u'c', i));
    EXPECT_TRUE(LogSettings().DirectoryAccessible);
  }
  FinalizeKxApp();
  SetLogModuleFileName(u"");
  FinalizeKxCore();
}

TEST_F(Logs, ProcessesSharingTheFileEachAppendEveryEntryWhole) {
  // A file name without the process id: every process of the folder writes the same file.
  Configure("Enabled=1\r\nLevel=6\r\nLineFormat=%3:s\r\nFileNameFormat=shared.log\r\n");
  Start();
  auto log = NewLog(u"P");
  log->WriteEvent(logInfo, SharedEntry(u'p', 0));  // the file is open before the other comes
  int written = 1;

  char self[4096];
  // readlink does not end the path with a zero, so one byte is kept free for it.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  std::string filter = "--gtest_filter=LogsChild.DISABLED_WritesIntoTheSharedFile";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self, filter.data(), disabled.data(), nullptr};
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  environment.push_back("KX_LOGS_SHARED_FOLDER=" + dir_.string());
  // The pointers lead into the strings of environment, so that vector has to be complete first:
  // adding to it later could move its strings and leave the pointers dangling.
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t quiet;  // its own report on the output; a failure shows in its status
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, self, &quiet, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  ASSERT_EQ(spawned, 0);
  // Entries all the while the other process writes (at a gentler pace once as many as its).
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child still runs, so this process goes on writing between the
    // checks and both really compete for the file.
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    ASSERT_GE(ended, 0);
    if (ended == child) break;
    log->WriteEvent(logInfo, SharedEntry(u'p', written++));
    if (written > SharedEntries) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(LogSettings().DirectoryAccessible);

  // Each process's entries in its order, every line one whole entry.
  const std::string text = LogFile();
  int ours = 0, theirs = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its end at " << at;
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line.rfind("P ", 0) == 0) {
      // Comparing with the next expected entry finds a cut, lost, doubled or misplaced one in a
      // single step. The counters start at 0, as the numbers of both writers do.
      ASSERT_EQ(line, "P " + StringToUtf8(SharedEntry(u'p', ours++))) << at;
    } else if (line.rfind("C ", 0) == 0) {
      ASSERT_EQ(line, "C " + StringToUtf8(SharedEntry(u'c', theirs++))) << at;
    }
  }
  EXPECT_EQ(ours, written);
  EXPECT_EQ(theirs, SharedEntries);
}

TEST_F(Logs, AFileLockedByAnotherWriterStopsFileOutput) {
  Configure("Enabled=1\r\nLevel=6\r\nLineFormat=X\r\n");
  Start();
  const TLogSettings s = LogSettings();
  const std::string path = StringToUtf8(s.LogsDirectory + s.FileName);
  TOtherWriter other(path, true);
  ASSERT_TRUE(other.Ok());
  ASSERT_TRUE(other.Write("held\r\n"));
  ASSERT_TRUE(other.LockEntry());
  auto log = NewLog(u"T");
  // The log does not wait for the lock without end: if it stays held, the entry is lost and file
  // output stops.
  log->WriteEvent(logInfo, u"1");  // both attempts find the file locked
  EXPECT_FALSE(LogSettings().DirectoryAccessible);
  EXPECT_EQ(LogFile(), "held\r\n");  // neither truncated nor written
}

TEST_F(Logs, DirectoryGetsItsDelimiterAndAMissingOneIsNotCreated) {
  Configure("[" + machine + ":Logs]\r\nLogsDirectory=" + (dir_ / "missing").string() + "\r\n");
  Start();
  EXPECT_EQ(LogSettings().LogsDirectory, Utf8ToString((dir_ / "missing").string()) + u"/");
  EXPECT_FALSE(LogSettings().DirectoryAccessible);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST(LogsManager, RefreshTimerOnlyForExecutablesAndPackagesWithAFloorInterval) {
  struct Case {
    const char16_t* module;
    bool starts;
  };
  // The extension decides: exe and bpl start the timer in either case of letters, and so does a
  // name without an extension. The dot in /a.b/tool belongs to the folder and must not be taken
  // for the start of an extension.
  const Case cases[] = {{u"/opt/Orvano.hbd", false}, {u"/opt/host.exe", true}, {u"/opt/pkg.BPL", true},
                        {u"/opt/tool", true},        {u"/a.b/tool", true},     {u"/opt/lib.so", false}};
  for (const Case& c : cases)
    EXPECT_EQ(TKxLogsManager::StartsRefreshTimer(c.module), c.starts) << StringToUtf8(c.module);
  // Seconds go in and milliseconds come out, with 10 seconds as the least: 60 gives 60000, while 9
  // and 0 both give 10000.
  EXPECT_EQ(TKxLogsManager::RefreshIntervalMs(60), 60000);
  EXPECT_EQ(TKxLogsManager::RefreshIntervalMs(9), 10000);
  EXPECT_EQ(TKxLogsManager::RefreshIntervalMs(0), 10000);
  EXPECT_EQ(TKxLogsManager::RefreshIntervalMs(-1), 10000);  // the minimum, not a huge interval
}

TEST_F(Logs, ModuleOfThisBuildStartsNoRefreshTimer) {
  Start();
  ASSERT_NE(LogsManager(), nullptr);
  // The manager itself exists here; just its timer is left out.
  EXPECT_EQ(LogsManager()->Timer(), nullptr);
}

TEST_F(Logs, RefreshReadsTheConfigurationAndReportsAFoundFolder) {
  Configure(
      "Target=memory\r\nLineFormat=%3:s\r\nCanFormatText=0\r\n[Log.LogsManager]\r\nEnabled=1\r\nLevel=6\r\n"
      "[" +
      machine + ":Logs]\r\nLogsDirectory=" + (dir_ / "later").string() + "\r\n");
  Start();
  EXPECT_FALSE(LogSettings().DirectoryAccessible);
  // The folder appears after Start has found it missing, so the refresh below is the first to find
  // it and has to report the gap. The manager's log goes to memory, where the report can be read
  // while the file is out of reach.
  std::filesystem::create_directories(dir_ / "later");
  TKxLogsManager::RefreshConfiguration(nullptr);
  EXPECT_EQ(Memory(), u"LogsManager Reading configuration...LogsManager Configuration was read.LogsManager LogsPath " +
                          Utf8ToString((dir_ / "later").string()) +
                          u"/ was not accessible up till now, part of log could be missing");
}

TEST_F(Logs, MemoryRingSizeFollowsTheLogReadLast) {
  Configure("Enabled=1\r\nTarget=memory\r\nMemoryMaxLogCount=2\r\nLineFormat=%3:s\r\nCanFormatText=0\r\n");
  Start();
  auto log = NewLog(u"T");
  for (const char16_t* text : {u"1", u"2", u"3"}) log->WriteEvent(logSystem, text);
  // The list has room for 2 entries, so the third pushes out the first.
  EXPECT_EQ(Memory(), u"T 2T 3");
}

// Eight threads write to one file log at once: every line arrives whole, once, in its thread's order.
class LogsThreads : public LogFixture {};

TEST_F(LogsThreads, NoLineIsTornOrLost) {
  Configure("Enabled=1\r\nLevel=6\r\nTarget=file;memory\r\nLineFormat=%3:s\r\n");
  Start();
  auto log = NewLog(u"T");
  constexpr int kThreads = 8;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        // Even lines use the log's own method and odd ones the static call, so both ways in
        // compete for the same file. Each letter of the payload takes two bytes in UTF-8, so a
        // line cut in the middle of a character would show too.
        if (i % 2 == 0)
          log->WriteEventFmt(logInfo, u"t%d n%d payload-%s", {t, i, u"ąäôš"});
        else
          CFxLog::LogFmt(log.get(), llText, u"t%d n%d payload-%s", {t, i, u"ąäôš"});
      }
      // The memory target keeps a list for each thread, and the thread takes its own away before
      // it ends.
      MonitorList()->Remove();
    });
  for (auto& thread : threads) thread.join();

  std::vector<int> next(kThreads, 0);
  std::istringstream lines(LogFile());
  std::string line;
  int count = 0;
  while (std::getline(lines, line, '\n')) {
    ASSERT_FALSE(line.empty());
    // getline cuts at LF and leaves the CR at the end, so a line without it was torn.
    ASSERT_EQ(line.back(), '\r');
    int t = -1, i = -1;
    char payload[64] = {};
    // The width 63 leaves one of the 64 bytes of payload for the closing zero.
    ASSERT_EQ(std::sscanf(line.c_str(), "T t%d n%d payload-%63s", &t, &i, payload), 3) << line;
    ASSERT_EQ(std::string(payload), "ąäôš");
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[t]) << "thread " << t;  // each thread's lines arrive in its order
    next[t] = i + 1;
    ++count;
  }
  // The numbers within a thread must follow each other without a gap, and 8 threads with 500 lines
  // each must add up to 4000, so lines missing at a thread's end are found as well.
  EXPECT_EQ(count, kThreads * kLines);
}

// --- The log family ---------------------------------------------------------------------------

KX_EXCEPTION_CLASS(EIdSocket, Exception);
// This name begins with EAbort, which is excluded, but is longer and so must still be written.
// EIdSocket is the opposite case: it is just a part of a listed name and is excluded.
KX_EXCEPTION_CLASS(EAbortDialog, Exception);

TEST_F(Logs, StartUpCreatesTheFamilyInOrderWithClassesSuperiorsAndDefaults) {
  Configure("");
  Start();
  // The order counts, because AllLogs gives the logs in the order of their creation. A log added
  // to the family needs its name at the same place here and a higher total below.
  const std::vector<String> names = {u"SysLog",
                                     u"Proxy",
                                     u"Debugger",
                                     u"GenOID",
                                     u"PersistChannel",
                                     u"ServerSocket",
                                     u"TCP",
                                     u"PersistActionChannel",
                                     u"DynSqlPstAct",
                                     u"SQL",
                                     u"PersistLoad",
                                     u"PersistCount",
                                     u"PersistTest",
                                     u"PersistInsert",
                                     u"PersistUpdate",
                                     u"PersistDelete",
                                     u"PersistActionRead",
                                     u"PersistActionWrite",
                                     u"ProfilingSQL",
                                     u"NonNativeClients",
                                     u"PVSCommunications",
                                     u"AS~TaskGroup",
                                     u"LogsManager",
                                     u"RestoreData",
                                     u"Oracle",
                                     u"Scripting",
                                     u"ARCScripting",
                                     u"UpdateData",
                                     u"WinMsg",
                                     u"ObjectTracking",
                                     u"ModalWindows",
                                     u"StopWatch",
                                     u"BOOperation",
                                     u"SCM",
                                     u"Email",
                                     u"AccPreset",
                                     u"DigSec",
                                     u"FastSearch",
                                     u"Authentication",
                                     u"FailedQueries",
                                     u"Print",
                                     u"PhoneDrivers",
                                     u"Styles",
                                     u"GridPaintMsg",
                                     u"SiteOperation",
                                     u"AfterSave",
                                     u"PLMValuation",
                                     u"WindowsInfo~TaskGroup",
                                     u"WindowsInfo",
                                     u"ZOrderInfo",
                                     u"AppServer",
                                     u"TollanHelp",
                                     u"HTTP",
                                     u"HTTPProxy",
                                     u"TollanBI~Group",
                                     u"TollanBI",
                                     u"UnusedNumbers",
                                     u"UnusedNumbers/Cleaner",
                                     u"UnusedNumbers/Cleaner/Threads",
                                     u"UnusedNumbers/Server",
                                     u"UnusedNumbers/Client",
                                     u"NPS~Group",
                                     u"NPS",
                                     u"DataProtection~Group",
                                     u"DataProtectionReportExport",
                                     u"BlobBusinessObject",
                                     u"CRPPlan",
                                     u"Production",
                                     u"Rolls~Group",
                                     u"RollOperation",
                                     u"DataSets~Group",
                                     u"WA~Group",
                                     u"WA~Monitoring",
                                     u"WA/RESTApplication/Memory",
                                     u"WA/RESTApplication/ProfilingRequest",
                                     u"WA/RESTApplication/Pool",
                                     u"WA/RESTApplication/Security",
                                     u"ExceptionHooked",
                                     u"ObjectSpace",
                                     u"StoreDoc",
                                     u"WageCalculator",
                                     u"EDI",
                                     u"GDIHandles",
                                     u"HeaderAndRowsAmounts"};
  std::vector<String> created;
  for (TKxCustomLog* log : AllLogs()) created.push_back(log->Name());
  // The family, then the log the context services share, made by the next unit of the start-up,
  // and the exception hook log, made by a later unit.
  ASSERT_EQ(created.size(), 86u);
  // The two later logs are taken off the end, so that the rest can be compared with the 84 names
  // of the family.
  EXPECT_EQ(created.back(), u"ExceptionHook");
  created.pop_back();
  EXPECT_EQ(created.back(), u"AppContextExtension");
  created.pop_back();
  EXPECT_EQ(created, names);

  struct Case {
    TKxCustomLog* log;
    const char16_t* className;
    TKxCustomLog* superior;
    TKxLogLevel level;
  };
  const Case cases[] = {
      {SysLog, u"TKxSysLog", nullptr, logWarning},
      {ProxyLog, u"TKxClientLog", nullptr, logSystem},
      {GenOIDLog, u"TKxServerLog", nullptr, logSystem},
      {PersistLoadLog, u"TKxCustomLog", SQLLog, logSystem},
      {PersistActionWriteLog, u"TKxCustomLog", SQLLog, logSystem},
      {RestoreDataLog, u"TKxRestoreDataLog", nullptr, logInfo},
      {UpdateDataLog, u"TKxUpdateDataLog", nullptr, logInfo},
      {FailedQueriesLog, u"TKxFailedQueriesLog", nullptr, logError},
      {WindowsInfoLog, u"TKxWindowsInfoLog", WindowsInfoTaskGroupLog, logSystem},
      {ZOrderInfoLog, u"TKxWindowsInfoLog", WindowsInfoTaskGroupLog, logSystem},
      {TollanBILog, u"TKxTollanBILog", TollanBIGroupLog, logSystem},
      {UnusedNumbersClientLog, u"TKxUnusedNumbersLog", UnusedNumbersLog, logSystem},
      {NPSLog, u"TKxNPSLog", NPSGroupLog, logSystem},
      {RollOperationLog, u"TKxBusinessRollLog", RollsGroupLog, logSystem},
      {WAProfilingRequestLog, u"TKxWebAPIMonitoringProfilingLog", WAMonitoringLog, logSystem},
      {WASecurityLog, u"TKxWebAPISecurityLog", WAMonitoringLog, logSystem},
      {WAPoolLog, u"TKxWebAPIMonitoringLog", WAMonitoringLog, logSystem},
      {DataProtectionReportExportLog, u"TKxTollanDataProtectionReportExportErrorLog", nullptr, logSystem},
      {SQLLog, u"TKxGroupLog", nullptr, logSystem},
      {GDIHandlesLog, u"TKxGDIHandlesLog", nullptr, logSystem},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.log->ClassName(), c.className) << StringToUtf8(c.log->Name());
    EXPECT_EQ(c.log->SuperiorLog(), c.superior) << StringToUtf8(c.log->Name());
    // Without its superior a log reports its own default level. The link is set back at once,
    // because the checks after the loop need the member under its group.
    c.log->SetSuperiorLog(nullptr);
    EXPECT_EQ(c.log->GetLevel(), c.level) << StringToUtf8(c.log->Name());
    c.log->SetSuperiorLog(c.superior);
  }
  // Members default to on: their group decides.
  EXPECT_TRUE(PersistLoadLog->GetEnabled());
  EXPECT_FALSE(PersistLoadLog->GetActive());
  EXPECT_EQ(OracleLog->Targets(), LogTarget(ltMemory));
  EXPECT_EQ(SysLog->Targets(), LogTarget(ltFile));
  // An error log starts at level 6 without any configuration, while the plain logs above start at
  // logSystem.
  EXPECT_EQ(TKxCustomLog::CreateLog<TKxErrorLog>(u"Errors", true)->GetLevel(), logDebug);
  EXPECT_EQ(SystemLog(), SysLog);
  EXPECT_EQ(ARCScriptingLog(), ARCScriptingLogObject);
}

TEST_F(Logs, PersistLogsFollowTheSqlGroup) {
  Configure("Target=memory\r\nLineFormat=%3:s\r\nCanFormatText=0\r\n[Log.SQL]\r\nEnabled=1\r\nLevel=6\r\n");
  Start();
  // PersistLoad has no section of its own here; the switch and the level 6 of SQL are enough to
  // let both debug entries through.
  EXPECT_TRUE(PersistLoadLog->GetActive());
  PersistLoadLog->DebugEvent(u"d");
  CFxLog::Log(PersistLoadLog, llDebug, u"e");
  EXPECT_EQ(Memory(), u"PersistLoad dPersistLoad e");

  // Now the roles are turned round: the member's own section is on and the group is off. The group
  // decides, so nothing is written.
  Configure("Target=memory\r\n[Log.SQL]\r\nEnabled=0\r\nLevel=6\r\n[Log.PersistLoad]\r\nEnabled=1\r\nLevel=6\r\n");
  ReadLogConfiguration(u"");
  MonitorList()->Get()->Clear();
  PersistLoadLog->DebugEvent(u"d");
  EXPECT_FALSE(PersistLoadLog->GetActive());
  EXPECT_EQ(Memory(), u"");
}

class TRecordingGroupLog : public TKxGroupLog {
 public:
  using TKxGroupLog::TKxGroupLog;
  // Notes the class of the failure, since the caller of WriteEvent sees no exception.
  void DoWriteError(const Exception& E) override { errors.push_back(E.ClassName()); }
  std::vector<String> errors;
};

TEST_F(Logs, GroupLogNeverWritesAnEntryAndTheFailureStaysInside) {
  Configure("Target=memory\r\n");
  Start();
  auto group = TKxCustomLog::CreateLog<TRecordingGroupLog>(u"G", true);
  group->InitInternalLog();
  group->WriteEvent(logSystem, u"x");
  // A group log exists to lead its members and fails an assertion when it is told to write an
  // entry itself. WriteEvent catches this and hands it to DoWriteError, so the one recorded class
  // is the only trace.
  EXPECT_EQ(group->errors, (std::vector<String>{u"EAssertionFailed"}));
  EXPECT_EQ(Memory(), u"");
}

TEST_F(Logs, ErrorLogWritesABlockUnlessTheClassOrCodeIsExcluded) {
  Configure(
      "Target=memory\r\nLineFormat=|\r\nCanFormatText=0\r\nExcludedExceptionClasses=KxError\r\n"
      "[Log.Errors]\r\nEnabled=1\r\n");
  Start();
  auto log = TKxCustomLog::CreateLog<TKxErrorLog>(u"Errors", true);
  struct Case {
    const char* name;
    std::function<void()> raise;
    String written;
  };
  // KxError is named in the [Logs] list and is still written, so the class list is not taken from
  // there and the log works with its defaults. Classes are looked up by whether their name occurs
  // within the list, codes as whole numbers.
  const Case cases[] = {
      {"framework error", [] { throw KxError(42, u"bad", esSerious); },
       u"| KxError exception| -----| Message:\r\nbad| Code: 42| -----| "},
      {"other class", [] { throw EConvertError(u"no"); }, u"| EConvertError exception| -----| Message:\r\nno| -----| "},
      {"prefix of a listed name", [] { throw EAbortDialog(u"x"); },
       u"| EAbortDialog exception| -----| Message:\r\nx| -----| "},
      {"listed", [] { throw EAbort(u"x"); }, u""},
      {"inside a listed name", [] { throw EIdSocket(u"x"); }, u""},
      {"hidden", [] { throw KxHiddenError(42, u"x", esSerious); }, u""},
      {"listed code", [] { throw KxError(1107, u"x", esSerious); }, u""},
      // Codes match whole: a code that is only part of a listed one is written.
      {"code inside a listed one", [] { throw KxError(151, u"x", esSerious); },
       u"| KxError exception| -----| Message:\r\nx| Code: 151| -----| "},
  };
  for (const Case& c : cases) {
    MonitorList()->Get()->Clear();
    try {
      c.raise();
    } catch (const std::exception& e) {
      // The pointer is valid just inside this catch block, so each case is thrown, logged and
      // caught here.
      log->LogException(&e);
    }
    EXPECT_EQ(Memory(), c.written) << c.name;
  }
  log->LogException(nullptr);

  Configure("[Log.Errors]\r\nExcludedExceptionClasses=EConvertError\r\nExcludedKxErrorCodes=7\r\n");
  ReadLogConfiguration(u"");
  EXPECT_EQ(log->ExcludedExceptionClasses(), u"ECONVERTERROR");
  EXPECT_TRUE(log->IsExcluded(EConvertError(u"x")));
  // A configured list replaces the default one and does not add to it: EAbort was excluded before
  // and no longer is, and the same goes for code 1107 below.
  EXPECT_FALSE(log->IsExcluded(EAbort(u"x")));
  EXPECT_TRUE(log->IsExcluded(KxError(7, u"x", esSerious)));
  EXPECT_FALSE(log->IsExcluded(KxError(1107, u"x", esSerious)));

  // The default list and other separators: only whole codes are excluded.
  struct CodeCase {
    const char* list;
    std::int32_t code;
    bool excluded;
  };
  // Commas, semicolons and spaces all divide the list. 7, 151, 11 and 511 occur inside 1511 or
  // 1107 and are still not excluded. A minus belongs to its number, so -3 does not cover 3, and an
  // empty list does not stand for code 0.
  const CodeCase codeCases[] = {
      {"1511, 1107", 1511, true}, {"1511, 1107", 1107, true},  {"1511, 1107", 7, false},
      {"1511, 1107", 151, false}, {"1511, 1107", 11, false},   {"1511, 1107", 15111, false},
      {"1511;1107", 1107, true},  {"1511;1107", 511, false},   {"-3 4", -3, true},
      {"-3 4", 3, false},         {"", 0, false},
  };
  for (const CodeCase& c : codeCases) {
    Configure(std::string("[Log.Errors]\r\nExcludedKxErrorCodes=") + c.list + "\r\n");
    ReadLogConfiguration(u"");
    EXPECT_EQ(log->IsExcluded(KxError(c.code, u"x", esSerious)), c.excluded) << c.list << " " << c.code;
  }
}

TEST_F(Logs, ProfileEventsCarryTheTimeClassAndAction) {
  Configure(
      "Target=memory\r\nLineFormat=|\r\nCanFormatText=0\r\nSQLOutputLength=5\r\n"
      "[Log.ProfilingSQL]\r\nEnabled=1\r\nLevel=6\r\n");
  Start();
  TKxProfilingLog* log = ProfilingSQLLog;
  EXPECT_EQ(log->SQLOutputLength(), 20);  // not read from [Logs]
  EXPECT_EQ(log->Threshold(), 60000);
  constexpr TGUID kClass = TGUID::FromLiteral("{0020383E-D762-4E14-8812-1D8B29EC3922}");
  const String packed = KRLGuid::Pack(kClass);
  struct Case {
    std::int32_t time, action;
    bool object;
    String written;
  };
  // The time is filled with zeros to 10 digits. Action -1 is left out; otherwise O marks an object
  // and C the rest, with the number filled to two places, as in "O 7" and "C12". The SQL is cut to
  // 20 units first, with CR and LF counted, and then the break becomes one space, which leaves the
  // 19 units "select a from b whe".
  const Case cases[] = {
      {1234, -1, false, u"| 0000001234 " + packed + u" select a from b whe"},
      {1234, 7, true, u"| 0000001234 " + packed + u" O 7 select a from b whe"},
      {98765, 12, false, u"| 0000098765 " + packed + u" C12 select a from b whe"},
  };
  for (const Case& c : cases) {
    MonitorList()->Get()->Clear();
    log->WriteProfileEvent(logInfo, u"select a\r\nfrom b where c = 1", c.time, kClass, c.action, c.object);
    EXPECT_EQ(Memory(), c.written) << c.time << " " << c.action;
  }
}

TEST_F(Logs, StopwatchAndScmTexts) {
  Configure(
      "Target=memory\r\nLineFormat=|\r\nCanFormatText=0\r\n[Log.StopWatch]\r\nEnabled=1\r\nLevel=6\r\n"
      "[Log.SCM]\r\nEnabled=1\r\nLevel=6\r\n");
  Start();
  TClockPin ticks;
  // The tick count is pinned, so that the measured times are exact numbers.
  ticks.TickCount(1000);
  MonitorList()->Get()->Clear();
  StopWatchLog->AfterUnitInitialization();
  ticks.TickCount(1250);
  StopWatchLog->BeforeConnectonDialog();
  StopWatchLog->BeforeLoginDialog();
  StopWatchLog->AfterShellClick(u"Faktúry");
  ticks.TickCount(1290);
  StopWatchLog->AfterShowSite(u"TSite");
  // Connect and login are both measured from AfterUnitInitialization, 1250 - 1000 = 250, and the
  // site from the shell click, 1290 - 1250 = 40.
  EXPECT_EQ(Memory(),
            u"| Start - Connect/Login| Start - Connect: 250 (mS)| Start - Login: 250 (mS)| ShellClick - SiteUp: Faktúry"
            u"| ShellClick - SiteUp TSite: 40 (mS)");

  MonitorList()->Get()->Clear();
  TKxLogWatchRec watch;
  SCMLog->StartWatch(watch);
  // 3723004 is 3600000 + 120000 + 3000 + 4, so one hour, two minutes, three seconds and 4
  // milliseconds, shown as 1:02:03.004. The clock does not move before StopWatch, which therefore
  // writes the same time again.
  ticks.TickCount(1290 + 3723004);
  SCMLog->MeanTime(watch, u"mid");
  SCMLog->StopWatch(watch);
  EXPECT_EQ(Memory(), u"|  >>    0:00:00.000 || |  ||    1:02:03.004 || mid|  ||    1:02:03.004 << ");
  EXPECT_EQ(watch.LastStop - watch.Start, 3723004u);
}

TEST_F(Logs, PrinterTexts) {
  Start();
  TThreadPrinter printer;
  printer.Printers() = {u"Laser"};
  EXPECT_EQ(TKxPrintLog::FormatPrinterIndexIn(2, u""), u"nastavuji printer index 2");
  EXPECT_EQ(TKxPrintLog::FormatPrinterIndexIn(2, u"zmena"), u"nastavuji printer index 2(zmena)");
  EXPECT_EQ(TKxPrintLog::FormatPrinterIndexOut(printer), u"nastaven printer index -1");
  EXPECT_EQ(TKxPrintLog::FormatSetPrinterInfo(u"Laser", u"drv", u"LPT1", 77, u"r"),
            u"SetPrinter parameters: Device: \"Laser\" Driver: \"drv\" Port: \"LPT1\" DeviceMode: \"77\"(r)");
  // A new printer object has index -1, which lies outside the list of one printer. The text then
  // gives the count in place of the device data, and index 0 below brings the data.
  EXPECT_EQ(TKxPrintLog::GetPrinterInfo(printer),
            u"PrinterIndex = -1\r\nPrinterIndex je mimo rozsah, Printers.Count = 1\r\n");
  printer.SetPrinterIndex(0);
  EXPECT_EQ(TKxPrintLog::GetPrinterInfo(printer),
            u"PrinterIndex = 0\r\nDeviceMode = 0\r\nDriver = \r\nDevice = Laser\r\nPort   = \r\n");
}

TEST_F(Logs, SpecialisedWritesOfTheFamily) {
  Configure(
      "Enabled=1\r\nLevel=6\r\nTarget=memory\r\nLineFormat=|\r\nCanFormatText=0\r\n[Log.WinMsg]\r\n"
      "MinWinMsg=16\r\nMaxWinMsg=32\r\nSourceContain=Grid\r\n[Log.Debugger]\r\nSections=Alpha;beta\r\n"
      "[Log.WA~Monitoring]\r\nEnabled=1\r\n");
  Start();
  struct Case {
    const char* name;
    std::function<void()> write;
    String written;
  };
  TObject owner, object;
  Ref<IKxListString> ids = MakeRef<TKxListString>();
  Ref<IKxListString> none = MakeRef<TKxListString>();
  ids->Add(u"1");
  ids->Add(u"22");
  // The address differs from run to run, so the expected text is built from the object itself.
  const String address = Format(u"%p", {static_cast<const void*>(&object)});
  // Creation puts the owner's class before the object's, and destruction without an owner gives
  // the object's class alone. With no object nothing is written, even if there is an owner. An
  // empty list of IDs is spelled out as a warning, because a blank after the colon would be easy
  // to overlook.
  const Case cases[] = {
      {"create", [&] { ObjectTrackingLog->WriteCreate(logInfo, &object, &owner); },
       u"| create TObject.TObject @" + address},
      {"destroy", [&] { ObjectTrackingLog->WriteDestroy(logInfo, &object, nullptr); },
       u"| destroy TObject @" + address},
      {"nothing tracked", [&] { ObjectTrackingLog->WriteCreate(logInfo, nullptr, &owner); }, u""},
      {"security ids", [&] { WASecurityLog->FilterSecurityObjects(logInfo, u"Firma", u"Company", ids.get()); },
       u"| Security condition: Field Firma(Company), Allowed IDs: 1,22"},
      {"security none", [&] { WASecurityLog->FilterSecurityObjects(logInfo, u"F", u"D", none.get()); },
       u"| Security condition: Field F(D), Allowed IDs: !!! empty can cause to show no records !!!"},
      {"debugger", [] { DebuggerLog->WriteDebuggerEvent(u"Gamma", u"MSG", u"text", nullptr, 0); },
       u"| MSG {Gamma} text"},
      {"gdi handles", [] { GDIHandlesLog->LogDifference([] {}, u"info"); }, u""},
  };
  for (const Case& c : cases) {
    MonitorList()->Get()->Clear();
    c.write();
    EXPECT_EQ(Memory(), c.written) << c.name;
  }
  struct Message {
    const char16_t* source;
    std::uint32_t number;
    bool written;
  };
  // Both ends of the range 16 to 32 belong to it, so 15 and 33 are the first numbers outside. The
  // source has to contain Grid as well: Edit with 20 is within the range and is still dropped.
  const Message messages[] = {
      {u"Grid1", 16, true}, {u"Grid1", 32, true}, {u"Grid1", 15, false}, {u"Grid1", 33, false}, {u"Edit", 20, false}};
  for (const Message& m : messages) {
    MonitorList()->Get()->Clear();
    WinMsgLog->WriteWndMessage(m.source, TMessage{m.number, 0, 0, 0, 0}, logDebug);
    EXPECT_EQ(Memory().empty(), !m.written) << StringToUtf8(m.source) << " " << m.number;
  }
  WinMsgLog->WriteWndMessage(u"Grid1", TMessage{16, 0, 0, 0, 0}, logDebug);
  EXPECT_EQ(Memory(), u"| Grid1 M-$10(16) LP-0 WP-0 Res-0");
  EXPECT_TRUE(DebuggerLog->IsDebuggerEnabled(u"ALPHA"));
  EXPECT_TRUE(DebuggerLog->IsDebuggerEnabled(u"Beta"));
  // Sections decides this answer but not the write: the event for Gamma in the cases above was
  // written although the section is not listed. Names are matched in either case of letters, so
  // ALPHA and Beta count as listed.
  EXPECT_FALSE(DebuggerLog->IsDebuggerEnabled(u"Gamma"));
  Configure("[Log.Debugger]\r\nSections=*\r\n");
  ReadLogConfiguration(u"");
  // The star enables a section that the list does not spell out.
  EXPECT_TRUE(DebuggerLog->IsDebuggerEnabled(u"Gamma"));
}

}  // namespace
}  // namespace kx
