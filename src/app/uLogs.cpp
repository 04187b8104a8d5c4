#include "app/uLogs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/iPerformance.h"
#include "app/uMonitors.h"
#include "core/iDateTime.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLStreams.h"
#include "core/iKRLSystem.h"
#include "core/iTollanSystem.h"
#include "core/uKxError.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FormatInto.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/ThreadLocal.h"
#include "platform/win/GuiResources.h"
#include "platform/win/MachineFacts.h"
#include "platform/win/WriteWithoutWaiting.h"

namespace kx {

namespace {

constexpr std::int32_t kMinRefreshIntervalMs = 10000;
constexpr std::int32_t kMaxLevel = logDebug;
constexpr StringView kCRLF = u"\r\n";

struct TLogState {
  TDateTime startTime = 0;
  String fileNameFormat;
  String fileNameStamp;
  String directory;
  String fileName;
  bool newFile = true;
  std::atomic<bool> accessible{true};
  std::atomic<std::int32_t> refreshInterval{LogDefaultRefreshInterval};
  std::atomic<std::int32_t> maxLogSize{LogDefaultMaxLogSize};
  std::atomic<std::int32_t> maxLogFileParts{LogDefaultMaxLogFileParts};
  std::atomic<std::int32_t> textIndent{-1};
  String moduleFileName;
};

TLogState& State() {
  static TLogState state;
  return state;
}

std::recursive_mutex& ListLock() {
  static std::recursive_mutex lock;
  return lock;
}
bool gListExists = false;

// Equality of two texts as one comparison of their bytes: the standard comparison of 16-bit
// strings goes unit by unit, and every entry compares its formats and its file's name.
bool SameUnits(StringView A, StringView B) {
  return A.size() == B.size() && (A.empty() || std::memcmp(A.data(), B.data(), A.size() * sizeof(char16_t)) == 0);
}

// Whether a text holds a CR or an LF; the standard search asks a list of two for every unit.
// Every entry is searched: eight units are compared at a time where the processor has 128-bit
// vectors (every x86-64 has them).
bool HasLineBreak(StringView AText) {
  const char16_t* p = AText.data();
  const char16_t* const end = p + AText.size();
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi16(u'\r');
  const __m128i lf = _mm_set1_epi16(u'\n');
  const auto breaks = [&](const char16_t* AUnits) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AUnits));
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, cr), _mm_cmpeq_epi16(units, lf))) != 0;
  };
  if (end - p >= 8) {
    for (; end - p > 8; p += 8)
      if (breaks(p)) return true;
    return breaks(end - 8);  // the last eight units, some of them looked at already
  }
#endif
  for (; p < end; ++p)
    if (*p == u'\r' || *p == u'\n') return true;
  return false;
}

void WriteUtf8ToLogFile(const std::string& ABytes);

// An entry's UTF-8 into memory the thread keeps for its next entry. Nearly every entry is ASCII,
// and its units are narrowed eight at a time while they stay below 0x80; an entry with any
// other goes through the general encoder. A thread's buffer grown by a large entry is given back.
void EncodeEntry(StringView AText, std::string& ABytes) {
  const std::size_t size = AText.size();
  if (ABytes.size() < size) ABytes.resize(size);
  const char16_t* in = AText.data();
  char* out = ABytes.data();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Eight units narrowed when all of them are ASCII; the last eight again (some written already)
  // instead of the rest one by one.
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const auto narrow = [&](std::size_t AAt) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + AAt));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128())) != 0xFFFF) return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + AAt), _mm_packus_epi16(units, units));
    return true;
  };
  while (size - i >= 8 && narrow(i)) i += 8;
  if (size - i < 8 && i < size && size >= 8 && narrow(size - 8)) i = size;
#endif
  for (; i < size; ++i) {
    if (in[i] >= 0x80) {
      ABytes = StringToUtf8(AText);
      return;
    }
    out[i] = static_cast<char>(in[i]);
  }
  ABytes.resize(size);
}
constexpr std::size_t kKeptEntryBytes = 64 * 1024;

// Memory a thread keeps between its entries for the formatted text and the line: an entry takes
// it (leaving nothing behind, so that an entry written from within another allocates its own) and
// gives it back when written; memory grown by a large entry is given back to the heap instead.
struct TSpareEntryText {
  String text;
  String line;
};
// A thread's end may have taken it before a later entry (a host's call from a destructor).
TSpareEntryText& SpareEntryText() {
  thread_local TThreadLocal<TSpareEntryText> spare;
  return spare.Get();
}
String TakeSpare(String& ASpare) {
  String taken = std::move(ASpare);
  ASpare = String();
  taken.clear();
  return taken;
}
void GiveBackSpare(String& ASpare, String& AUsed) {
  if (AUsed.capacity() > ASpare.capacity() && AUsed.capacity() <= kKeptEntryBytes / sizeof(char16_t))
    ASpare = std::move(AUsed);
}

std::uint64_t NewFormatsVersion() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}
std::vector<TKxCustomLog*>& Logs() {
  static std::vector<TKxCustomLog*> logs;
  return logs;
}
std::unique_ptr<TKxLogsManager> gManager;
std::vector<std::unique_ptr<TKxCustomLog>> gStartupLogs;

bool EndsWith(StringView AText, StringView ATail) {
  return AText.size() >= ATail.size() && AText.substr(AText.size() - ATail.size()) == ATail;
}

String ReplaceAll(StringView AText, StringView AFrom, StringView ATo) {
  return KRLString::SearchReplace(AText, AFrom, ATo, {srCase, srAll});
}

// The file name's extension, from its last point after the last folder delimiter.
std::size_t ExtensionStart(StringView AFileName) {
  const std::size_t slash = AFileName.rfind(u'/');
  const std::size_t dot = AFileName.rfind(u'.');
  if (dot == StringView::npos || (slash != StringView::npos && dot < slash)) return AFileName.size();
  return dot;
}

String ChangeFileExt(StringView AFileName, StringView AExtension) {
  return String(AFileName.substr(0, ExtensionStart(AFileName))) + String(AExtension);
}

String ExtractFileName(StringView AFileName) {
  const std::size_t slash = AFileName.rfind(u'/');
  return String(slash == StringView::npos ? AFileName : AFileName.substr(slash + 1));
}

String ExtractFilePath(StringView AFileName) {
  const std::size_t slash = AFileName.rfind(u'/');
  return slash == StringView::npos ? String() : String(AFileName.substr(0, slash + 1));
}

// stat() itself: every log made at the start looks for the configuration file.
bool FileExists(StringView AName) {
  struct stat status {};
  return ::stat(StringToUtf8(AName).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool DirectoryExists(StringView AName) {
  std::error_code ec;
  return !AName.empty() && std::filesystem::is_directory(StringToUtf8(AName), ec);
}

void ApplyGlobalConfiguration(const TMemIniFile& AIni) {
  TLogState& state = State();
  const String machineSection = KRLSystem::GetMachineName() + u":Logs";
  std::int32_t refresh = LogDefaultRefreshInterval;
  String directory = KRLSystem::GetTempDir();
  String format(SLogDefaultFileNameFormat);
  String stamp(SLogDefaultFileNameStamp);
  std::int32_t maxSize = LogDefaultMaxLogSize;
  std::int32_t maxParts = LogDefaultMaxLogFileParts;
  std::int32_t indent = -1;
  for (const String& section : {String(u"Logs"), machineSection}) {
    refresh = AIni.ReadInteger(section, u"RefreshConfigurationInterval", refresh);
    directory = AIni.ReadString(section, u"LogsDirectory", directory);
    format = AIni.ReadString(section, u"FileNameFormat", format);
    stamp = AIni.ReadString(section, u"FileNameStamp", stamp);
    maxSize = AIni.ReadInteger(section, u"MaxLogSize", maxSize);
    maxParts = AIni.ReadInteger(section, u"MaxLogFileParts", maxParts);
    indent = AIni.ReadInteger(section, u"TextIndent", indent);
  }
  state.refreshInterval = refresh;
  state.maxLogSize = maxSize;
  state.maxLogFileParts = maxParts;
  state.textIndent = indent;
  {
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    state.fileNameFormat = format;
    state.fileNameStamp = stamp;
  }
  const String fileName = BuildLogFileName();
  if (!EndsWith(directory, u"/")) directory += u'/';
  {
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (directory != state.directory || fileName != state.fileName) {
      state.directory = directory;
      state.fileName = fileName;
      state.newFile = true;
    }
    state.accessible = DirectoryExists(directory);
  }
  std::lock_guard<std::recursive_mutex> guard(ListLock());
  for (TKxCustomLog* log : Logs())
    if (log->CanReadConfiguration()) log->ReadConfiguration(AIni);
}

}  // namespace

// --- The configurable log ---------------------------------------------------------------------

TKxCustomLog::TKxCustomLog(StringView AName, bool ACanReadConfiguration)
    : fStampFormat(SLogDefaultStampFormat),
      fLineFormat(SLogDefaultLineFormat),
      fFormatsVersion(NewFormatsVersion()),
      fName(AName),
      fCanReadConfiguration(ACanReadConfiguration) {
  Assert(!AName.empty() && AName.find(u'.') == StringView::npos && AName.find(u':') == StringView::npos, SLogsUnit,
         __LINE__);
  SetEnabled(false);
}

TKxCustomLog::~TKxCustomLog() {
  std::lock_guard<std::recursive_mutex> guard(ListLock());
  auto& logs = Logs();
  logs.erase(std::remove(logs.begin(), logs.end(), this), logs.end());
}

void TKxCustomLog::AfterConstruction() {
  {
    std::lock_guard<std::recursive_mutex> guard(ListLock());
    Assert(gListExists, SLogsUnit, __LINE__);
    Logs().push_back(this);
  }
  ReadLogConfiguration(fName);
}

bool TKxCustomLog::GetActive() const {
  if (!fEnabled) return false;
  TKxCustomLog* superior = fSupperiorLog;
  return superior == nullptr || superior->GetActive();
}

TKxLogLevel TKxCustomLog::GetLevel() const {
  TKxCustomLog* superior = fSupperiorLog;
  if (superior != nullptr && superior->GetActive()) return superior->GetLevel();
  return fLevel;
}

String TKxCustomLog::StampFormat() const {
  std::lock_guard<std::mutex> guard(fFormatLock);
  return fStampFormat;
}

String TKxCustomLog::LineFormat() const {
  std::lock_guard<std::mutex> guard(fFormatLock);
  return fLineFormat;
}

void TKxCustomLog::SetFormats(StringView AStampFormat, StringView ALineFormat) {
  std::lock_guard<std::mutex> guard(fFormatLock);
  fStampFormat = AStampFormat;
  fLineFormat = ALineFormat;
  fFormatsVersion.store(NewFormatsVersion(), std::memory_order_release);
}

namespace {

// What goes between a line's head and its text: a blank, or with TextIndent the dots that take the
// text to its column and a blank.
void AppendTextStart(String& AHead, std::int32_t AIndent) {
  AHead += u' ';
  if (AIndent >= 0) {
    const std::int64_t dots = static_cast<std::int64_t>(AIndent) - static_cast<std::int64_t>(AHead.size() - 1) - 1;
    if (dots > 0) AHead.append(static_cast<std::size_t>(dots), u'.');
    AHead += u' ';
  }
}

}  // namespace

String TKxCustomLog::FormatLine(TDateTime ATime, TKxLogLevel ALevel, StringView AText) {
  // Entries come many to a millisecond and from many threads: each thread keeps a copy of the
  // formats it wrote with last, taken under the lock only when the log's formats (or the log) are
  // others, the stamp of its last entry's time and, for the default line format, the last head it
  // built (with what goes before the text), which the next entry of the same log, level and
  // millisecond takes as it is.
  struct TThreadFormats {
    std::uint64_t version = 0;
    String stampFormat;
    bool defaultLineFormat = true;
    String lineFormat;
    TDateTime stampTime = -1;
    String stamp;
    const TKxCustomLog* headLog = nullptr;
    std::uint64_t headVersion = 0;
    TDateTime headTime = -1;
    TKxLogLevel headLevel{};
    std::int32_t headIndent = -1;
    String head;
  };
  thread_local TThreadLocal<TThreadFormats> threadFormats;
  TThreadFormats& formats = threadFormats.Get();
  if (fFormatsVersion.load(std::memory_order_acquire) != formats.version) {
    std::lock_guard<std::mutex> guard(fFormatLock);
    formats.version = fFormatsVersion.load(std::memory_order_relaxed);
    if (!SameUnits(fStampFormat, formats.stampFormat)) {
      formats.stampFormat = fStampFormat;
      formats.stampTime = -1;
    }
    formats.defaultLineFormat = SameUnits(fLineFormat, SLogDefaultLineFormat);
    formats.lineFormat = formats.defaultLineFormat ? String() : fLineFormat;
  }
  if (ATime != formats.stampTime) {
    formats.stamp = CFxDateTime::FormatDateTime(formats.stampFormat, ATime);
    formats.stampTime = ATime;
  }
  const String& stamp = formats.stamp;
  thread_local TThreadLocal<String> threadId;
  String& thread = threadId.Get();
  if (thread.empty()) thread = KRLSystem::ThreadIDToHex(KRLSystem::GetCurrentThreadId(), 4);
  const std::int32_t indent = State().textIndent;
  String line = TakeSpare(SpareEntryText().line);
  if (formats.defaultLineFormat) {
    // A log's formats number (and so the log) is never another's, even at the same address.
    if (formats.headLog != this || formats.headVersion != formats.version || formats.headTime != ATime ||
        formats.headLevel != ALevel || formats.headIndent != indent) {
      // What the format makes of its four strings, without parsing it.
      const String level = IntToStr(ALevel);
      String& head = formats.head;
      head.clear();
      head.append(stamp).append(u" [").append(level).append(u"] ").append(thread).append(u" (").append(fName).append(
          u")");
      AppendTextStart(head, indent);
      formats.headLog = this;
      formats.headVersion = formats.version;
      formats.headTime = ATime;
      formats.headLevel = ALevel;
      formats.headIndent = indent;
    }
    line.reserve(formats.head.size() + AText.size() + kCRLF.size());  // the line's end is added next
    line.assign(formats.head);
  } else {
    line = KRLSystem::Format(formats.lineFormat,
                             {stamp, IntToStr(ALevel), thread, fName, KRLSystem::WorkingSetSizeHuman()});
    AppendTextStart(line, indent);
  }
  line += AText;
  return line;
}

String TKxCustomLog::FormatText(StringView AText, bool AIndentFirst) {
  // A text from elsewhere (a host's command line, a file) may break its lines with a bare LF or
  // CR: every kind of line break becomes CR LF, so that each line of the log ends alike.
  // Most entries hold no break at all and are taken as they are.
  String text;
  if (!HasLineBreak(AText)) {
    text = AText;
  } else {
    text.reserve(AText.size() + AText.size() / 8);
    for (std::size_t i = 0; i < AText.size(); ++i) {
      const char16_t c = AText[i];
      if (c != u'\r' && c != u'\n') {
        text += c;
        continue;
      }
      if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
      text += u"\r\n  ";
    }
  }
  text += kCRLF;
  if (AIndentFirst) text.insert(0, u"  ");
  return text;
}

String TKxCustomLog::FormatOrMark(StringView AText, FormatArgs AParams) {
  try {
    return KRLSystem::Format(AText, AParams);
  } catch (const Exception&) {
    return String(AText) + String(SLogFmtError);
  }
}

void TKxCustomLog::WriteEvent(TKxLogLevel ALevel, StringView AText) {
  if (GetLevel() < ALevel) return;
  try {
    String line = FormatLine(Now(), ALevel, AText);
    if (fCanFormatText) {
      if (!HasLineBreak(line))
        line += kCRLF;  // what FormatText makes of a line without breaks, without a copy
      else
        line = FormatText(line, false);
    }
    Output(line);
    GiveBackSpare(SpareEntryText().line, line);
  } catch (const Exception& e) {
    DoWriteError(e);
  }
}

void TKxCustomLog::WriteEventFmt(TKxLogLevel ALevel, StringView AText, FormatArgs AParams) {
  if (GetLevel() < ALevel) return;
  String text = TakeSpare(SpareEntryText().text);
  try {
    FormatInto(text, AText, AParams.begin(), AParams.size(), FormatSettings());
  } catch (const Exception&) {
    text.assign(AText).append(SLogFmtError);
  }
  WriteEvent(ALevel, text);
  GiveBackSpare(SpareEntryText().text, text);
}

void TKxCustomLog::WriteEventAndData(TKxLogLevel ALevel, StringView AText, const char16_t* AData,
                                     std::int32_t ADataSize) {
  if (GetLevel() < ALevel) return;
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  WriteEvent(ALevel, AText);
  if (ADataSize <= 0 || AData == nullptr) return;
  try {
    String data(AData, static_cast<std::size_t>(ADataSize));
    if (!EndsWith(data, kCRLF)) data += kCRLF;
    Output(data);
  } catch (const Exception& e) {
    DoWriteError(e);
  }
}

void TKxCustomLog::WriteEventAndData(TKxLogLevel ALevel, StringView AText, StringView AData) {
  if (GetLevel() < ALevel) return;
  const String data = fCanFormatText && !AData.empty() ? FormatText(AData, true) : String(AData);
  WriteEventAndData(ALevel, AText, data.data(), static_cast<std::int32_t>(data.size()));
}

void TKxCustomLog::WriteEventAndDataFmt(TKxLogLevel ALevel, StringView AText, FormatArgs AParams, const char16_t* AData,
                                        std::int32_t ADataSize) {
  if (GetLevel() < ALevel) return;
  WriteEventAndData(ALevel, FormatOrMark(AText, AParams), AData, ADataSize);
}

void TKxCustomLog::WriteEventAndDataFmt(TKxLogLevel ALevel, StringView AText, FormatArgs AParams, StringView AData) {
  if (GetLevel() < ALevel) return;
  WriteEventAndData(ALevel, FormatOrMark(AText, AParams), AData);
}

void TKxCustomLog::WriteException(StringView AText, const Exception& E, TKxLogLevel ALevel) {
  String text;
  try {
    text = KRLSystem::Format(SLogWriteException, {AText, E.ClassName(), E.Message()});
  } catch (const Exception&) {
    text = SLogWriteExceptionInternal;
  }
  WriteEvent(ALevel, text);
}

void TKxCustomLog::WriteExceptionFmt(StringView AText, FormatArgs AParams, const Exception& E, TKxLogLevel ALevel) {
  WriteException(FormatOrMark(AText, AParams), E, ALevel);
}

void TKxCustomLog::WriteWndMessage(StringView AText, const TMessage& M, TKxLogLevel ALevel) {
  String text;
  try {
    text = KRLSystem::Format(SLogWndMessage,
                             {AText, M.Msg, M.Msg, static_cast<long long>(M.LParam),
                              static_cast<unsigned long long>(M.WParam), static_cast<long long>(M.Result)});
  } catch (const Exception&) {
    text = SLogWriteExceptionInternal;
  }
  WriteEvent(ALevel, text);
}

void TKxCustomLog::WriteWndMessageFmt(StringView AText, FormatArgs AParams, const TMessage& M, TKxLogLevel ALevel) {
  WriteWndMessage(FormatOrMark(AText, AParams), M, ALevel);
}

void TKxCustomLog::EnterSection(StringView AText, TKxLogLevel ALevel) {
  WriteEventFmt(ALevel, u"%s", {AText});
  WriteEvent(ALevel, SLogEnterMark);
}

void TKxCustomLog::EnterSection(StringView AText, FormatArgs AParams, TKxLogLevel ALevel) {
  EnterSection(FormatOrMark(AText, AParams), ALevel);
}

void TKxCustomLog::LeaveSection(StringView AText, TKxLogLevel ALevel) {
  if (!AText.empty())
    WriteEventFmt(ALevel, u"%s (%s)", {SLogLeaveMark, AText});
  else
    WriteEvent(ALevel, SLogLeaveMark);
}

void TKxCustomLog::LeaveSection(StringView AText, FormatArgs AParams, TKxLogLevel ALevel) {
  LeaveSection(FormatOrMark(AText, AParams), ALevel);
}

void TKxCustomLog::Output(StringView AText) {
  const TKxLogTargets targets = fTargets;
  if ((targets & LogTarget(ltMemory)) != 0 && MonitorList() != nullptr) MonitorList()->Get()->LogIt(AText);
  TLogState& state = State();
  if ((targets & LogTarget(ltFile)) != 0 && !AText.empty() && state.accessible) {
    // Encoded before the lock is taken, so that writers on other threads wait only for the write;
    // an entry written from within the writing of another gets memory of its own.
    thread_local TThreadLocal<std::string> keptBytes;
    thread_local bool keptInUse = false;
    std::string own;
    const bool usesKept = !keptInUse;
    std::string& bytes = usesKept ? keptBytes.Get() : own;
    keptInUse = true;
    EncodeEntry(AText, bytes);
    {
      std::lock_guard<std::recursive_mutex> guard(LogLock());
      try {
        WriteUtf8ToLogFile(bytes);
      } catch (...) {
        state.newFile = true;
        try {
          WriteUtf8ToLogFile(bytes);
        } catch (...) {
          state.accessible = false;
        }
      }
    }
    if (usesKept) {
      keptInUse = false;
      if (bytes.capacity() > kKeptEntryBytes) std::string().swap(bytes);
    }
  }
  if ((targets & LogTarget(ltDebugString)) != 0) KRLSystem::ODS(AText);
}

TKxCustomLog* TKxCustomLog::GetCriticalLog() const { return SysLog; }

void TKxCustomLog::InitInternalLog() {
  SetEnabled(true);
  SetLevel(logDebug);
}

void TKxCustomLog::SetLevelClamped(std::int32_t AValue) {
  SetLevel(static_cast<TKxLogLevel>(AValue > kMaxLevel ? kMaxLevel : static_cast<std::uint8_t>(AValue)));
}

void TKxCustomLog::ApplyAllowedApps(StringView AList) {
  if (!GetEnabled() || AList == u"*") return;
  const String host = HostApplicationName();
  SetEnabled(false);
  String rest(AList);
  for (String name = KRLToken::GetToken(rest, u";"); !name.empty(); name = KRLToken::GetToken(rest, u";")) {
    if (SameText(name, host)) {
      SetEnabled(true);
      return;
    }
  }
}

std::vector<String> LogConfigurationSections(StringView ALogName) {
  const String machine = KRLSystem::GetMachineName();
  const String name(ALogName);
  return {u"Logs", u"Log." + name, machine + u":Logs", machine + u":" + name, machine + u":Log." + name};
}

TKxLogTargets ParseLogTargets(StringView AValue, TKxLogTargets ADefault) {
  if (Trim(AValue).empty()) return ADefault;
  TKxLogTargets targets = 0;
  String rest(AValue);
  for (String word = KRLToken::GetToken(rest, u",;"); !word.empty(); word = KRLToken::GetToken(rest, u",;")) {
    if (SameText(word, u"file")) targets |= LogTarget(ltFile);
    if (SameText(word, u"memory")) targets |= LogTarget(ltMemory);
    if (SameText(word, u"debugstring")) targets |= LogTarget(ltDebugString);
  }
  return targets;
}

void TKxCustomLog::ReadConfiguration(const TMemIniFile& AIni) {
  const std::vector<String> sections = LogConfigurationSections(fName);
  bool enabled = HasSuperiorLog();
  std::int32_t level = GetDefaultLevel();
  String stampFormat(SLogDefaultStampFormat);
  String lineFormat(SLogDefaultLineFormat);
  String allowedApps = u"*";
  bool canFormatText = true;
  TKxLogTargets targets = GetDefaultTargets();
  std::int32_t ringSize = GetDefaultMemoryMaxLogCount();
  for (const String& section : sections) {
    enabled = AIni.ReadBool(section, u"Enabled", enabled);
    level = AIni.ReadInteger(section, u"Level", level);
    stampFormat = AIni.ReadString(section, u"StampFormat", stampFormat);
    lineFormat = AIni.ReadString(section, u"LineFormat", lineFormat);
    allowedApps = AIni.ReadString(section, u"AllowedApps", allowedApps);
    canFormatText = AIni.ReadBool(section, u"CanFormatText", canFormatText);
    targets = ParseLogTargets(AIni.ReadString(section, u"Target", u""), targets);
    ringSize = AIni.ReadInteger(section, u"MemoryMaxLogCount", ringSize);
  }
  SetEnabled(enabled);
  SetFormats(stampFormat, lineFormat);
  fCanFormatText = canFormatText;
  fTargets = targets;
  fMemoryMaxLogCount = ringSize;
  SetLevelClamped(level);
  ApplyAllowedApps(allowedApps);
  if (MonitorList() != nullptr) MonitorList()->SetMaxLogCount(ringSize);
}

String TKxCustomLog::ReadLaterString(const TMemIniFile& AIni, StringView AKey, StringView ADefault) const {
  const std::vector<String> sections = LogConfigurationSections(fName);
  String value(ADefault);
  for (std::size_t i = 1; i < sections.size(); ++i) value = AIni.ReadString(sections[i], AKey, value);
  return value;
}

std::int32_t TKxCustomLog::ReadLaterInteger(const TMemIniFile& AIni, StringView AKey, std::int32_t ADefault) const {
  const std::vector<String> sections = LogConfigurationSections(fName);
  std::int32_t value = ADefault;
  for (std::size_t i = 1; i < sections.size(); ++i) value = AIni.ReadInteger(sections[i], AKey, value);
  return value;
}

// --- The log file and the configuration -------------------------------------------------------

std::recursive_mutex& LogLock() {
  static std::recursive_mutex lock;
  return lock;
}

void SetLogModuleFileName(StringView AFileName) {
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  State().moduleFileName = AFileName;
}

String LogModuleFileName() {
  {
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (!State().moduleFileName.empty()) return State().moduleFileName;
  }
  return KRLSystem::GetDLLName(HInstance());
}

String HostApplicationName() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string first;
  std::getline(in, first, '\0');
  const String name = ExtractFileName(Utf8ToString(first));
  return name.substr(0, ExtensionStart(name));
}

TLogSettings LogSettings() {
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  const TLogState& s = State();
  return {s.directory,  s.fileName,        s.fileNameFormat, s.fileNameStamp,   s.newFile,
          s.accessible, s.refreshInterval, s.maxLogSize,     s.maxLogFileParts, s.textIndent};
}

String BuildLogFileName() {
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  const TLogState& s = State();
  const String stamp = CFxDateTime::FormatDateTime(s.fileNameStamp, s.startTime);
  return KRLSystem::Format(s.fileNameFormat, {stamp, HostApplicationName(), UIntToStr(KRLSystem::GetCurrentProcessId()),
                                              KRLSystem::GetMachineName(), KRLTollanSystem::SystemIdentification()});
}

void ReadLogConfiguration(StringView ALogName) {
  const String path = ExtractFilePath(LogModuleFileName()) + String(SLogConfigurationFile);
  if (FileExists(path)) {
    TMemIniFile ini(path);
    if (ini.SectionExists(u"Client") && ini.SectionExists(u"Server")) ApplyGlobalConfiguration(ini);
  }
  if (ALogName.empty() && gManager) gManager->UpdateRefreshInterval();
}

namespace {

// The log file stays open between entries (opening and closing it for every entry cost more than
// the rest of the entry together). Other processes may write the same file: while one does, each
// entry takes the file's entry lock for its write (and for the rotation it may start), as opening
// it "deny write" for the entry did, and appends its whole text in one write(), so that it is in
// the file when the call returns and no other writer's entry comes into it. The file is looked at
// (another process has it open? deleted? renamed away by another process's rotation? its size)
// when it is opened and then at most once a millisecond; the size in between is the one seen plus
// what the log wrote since.
//
// The locks are open-file-description byte-range locks on two bytes far beyond any log's end,
// not flock()s, which network file systems emulate as locks of the whole file that the presence
// locks would stand in the way of.
struct TOpenLogFile {
  static constexpr std::chrono::milliseconds kLookInterval{1};
  // How long an entry waits for another process's entry to leave the file; past it, the file
  // counts as held by a writer that does not let go, as a sharing violation did.
  static constexpr std::chrono::milliseconds kLockWait{1000};
  static constexpr off_t kPresenceByte = LogFilePresenceByte;
  static constexpr off_t kEntryByte = LogFileEntryByte;

  int fd = -1;
  std::int64_t size = 0;
  std::chrono::steady_clock::time_point lookedAt{};  // the epoch: look before the next entry
  String name;
  std::string path;  // name in UTF-8, for looking at what the name holds now
  // Another process has had the file open since it was opened here, or the locks cannot be told:
  // every entry takes the entry lock until the file is opened again.
  bool shared = false;

  void Close() {
    if (fd >= 0) ::close(fd);  // which drops the locks
    fd = -1;
    lookedAt = {};
    name.clear();
    path.clear();
    shared = false;
  }
};

TOpenLogFile& OpenLogFile() {
  static TOpenLogFile file;
  return file;
}

// An open-file-description lock request on one byte.
struct flock ByteLock(short AType, off_t AByte) {
  struct flock lock {};
  lock.l_type = AType;
  lock.l_whence = SEEK_SET;
  lock.l_start = AByte;
  lock.l_len = 1;
  lock.l_pid = 0;
  return lock;
}

// Whether another process has the file open (holds the presence byte); true when that cannot be
// told, so that the entries then take the lock.
bool OthersHaveTheFile(int AFd) {
  struct flock lock = ByteLock(F_WRLCK, TOpenLogFile::kPresenceByte);
  if (::fcntl(AFd, F_OFD_GETLK, &lock) != 0) return true;
  return lock.l_type != F_UNLCK;
}

// Opens APath for appending, creating it when ACreate, and makes this process's presence known;
// raises the file stream's errors. A file created meanwhile by another process is opened as it
// is, never truncated: it may hold that process's entries.
void OpenLog(TOpenLogFile& AFile, const String& APath, bool ACreate) {
  AFile.Close();
  std::string path = StringToUtf8(APath);
  const int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | (ACreate ? O_CREAT : 0);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    const String reason = KRLSystem::SysErrorMessage(errno);
    if (ACreate) throw EFCreateError(SFCreateError, {APath, reason});
    throw EFOpenError(SFOpenError, {APath, reason});
  }
  struct flock presence = ByteLock(F_RDLCK, TOpenLogFile::kPresenceByte);
  AFile.fd = fd;
  AFile.name = APath;
  AFile.path = std::move(path);
  AFile.lookedAt = {};
  // Without a presence lock others cannot see this process: it takes the entry lock itself.
  AFile.shared = ::fcntl(fd, F_OFD_SETLK, &presence) != 0;
}

// The entry's lock: at once when no other process writes an entry, else waiting for it with
// growing pauses up to kLockWait. False with errno set when it could not be had.
bool LockEntry(int AFd) {
  std::chrono::steady_clock::time_point deadline{};
  std::chrono::microseconds pause{20};
  for (;;) {
    struct flock lock = ByteLock(F_WRLCK, TOpenLogFile::kEntryByte);
    if (::fcntl(AFd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    // A file system that keeps no locks: the entry goes in unlocked, as one appending write,
    // rather than not at all.
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return true;
    if (errno != EAGAIN && errno != EACCES) return false;
    const auto now = std::chrono::steady_clock::now();
    if (deadline == std::chrono::steady_clock::time_point{}) {
      deadline = now + TOpenLogFile::kLockWait;
    } else if (now >= deadline) {
      errno = EWOULDBLOCK;
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
}

// Takes the entry's lock (raising the locked file's error when it cannot), and gives it up when
// the write is done, also when it raised.
class TEntryLock {
 public:
  TEntryLock() = default;
  TEntryLock(const TEntryLock&) = delete;
  TEntryLock& operator=(const TEntryLock&) = delete;
  ~TEntryLock() {
    // A file closed meanwhile dropped the lock with its descriptor.
    if (fFile != nullptr && fFile->fd == fFd) {
      struct flock unlock = ByteLock(F_UNLCK, TOpenLogFile::kEntryByte);
      ::fcntl(fFd, F_OFD_SETLK, &unlock);
    }
  }
  void Take(TOpenLogFile& AFile) {
    if (!LockEntry(AFile.fd)) {
      const int error = errno;
      const String name = AFile.name;
      AFile.Close();
      throw EFOpenError(SFOpenError, {name, KRLSystem::SysErrorMessage(error)});
    }
    fFile = &AFile;
    fFd = AFile.fd;
  }

 private:
  TOpenLogFile* fFile = nullptr;
  int fFd = -1;
};

bool IsOpenAs(const TOpenLogFile& AFile, const String& ADirectory, const String& AFileName) {
  const StringView name = AFile.name;
  return AFile.fd >= 0 && name.size() == ADirectory.size() + AFileName.size() &&
         SameUnits(name.substr(0, ADirectory.size()), ADirectory) &&
         SameUnits(name.substr(ADirectory.size()), AFileName);
}

}  // namespace

void WriteToLogFile(StringView AText) { WriteUtf8ToLogFile(StringToUtf8(AText)); }

namespace {

void WriteUtf8ToLogFile(const std::string& ABytes) {
  TLogState& state = State();
  TOpenLogFile& file = OpenLogFile();
  if (state.newFile) {
    state.newFile = false;
    const String path = state.directory + state.fileName;
    OpenLog(file, path, !FileExists(path));
  } else if (!IsOpenAs(file, state.directory, state.fileName)) {
    OpenLog(file, state.directory + state.fileName, false);
  }
  TEntryLock locked;
  if (file.shared) locked.Take(file);
  const auto now = std::chrono::steady_clock::now();
  if (now - file.lookedAt >= TOpenLogFile::kLookInterval) {
    file.lookedAt = now;
    // A process that had the file to itself learns here of another that opened it since; until
    // this look its entries, each one write() of the appending file, went in whole all the same,
    // as the kernel appends one write at a time.
    if (!file.shared && OthersHaveTheFile(file.fd)) {
      file.shared = true;
      locked.Take(file);
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || status.st_nlink == 0) {
      // Deleted under the log: the caller's second attempt makes a new file.
      file.Close();
      throw EWriteError(KRLSystem::SysErrorMessage(ENOENT));
    }
    struct stat named {};
    if (::stat(file.path.c_str(), &named) != 0 || named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
      // Another process rotated the file: the second attempt opens, or makes, the one now named.
      file.Close();
      throw EWriteError(KRLSystem::SysErrorMessage(ENOENT));
    }
    file.size = status.st_size;
  }
  const std::int64_t size = file.size;
  const std::string& bytes = ABytes;
  // An entry is in the file whole or not at all (the file-size limit, a full disk), and its write
  // never holds up the host's call (see WriteWithoutWaiting).
  if (const int error = WriteWithoutWaiting(file.fd, bytes, TWriteExtent::Whole); error != 0) {
    file.Close();
    throw EWriteError(KRLSystem::SysErrorMessage(error));
  }
  file.size += static_cast<std::int64_t>(bytes.size());
  if (size <= state.maxLogSize) return;
  // Still under the entry's lock when the file is shared, so that no other process writes between
  // the check and the rotation; closing the file gives the lock up.
  const String path = file.name;
  const std::int32_t parts = state.maxLogFileParts;
  const std::int32_t attempts = parts > 0 ? parts : 1;
  for (std::int32_t failures = 0; failures < attempts;) {
    try {
      RotateLogFiles(path);
      state.newFile = true;
      break;
    } catch (...) {
      if (++failures < attempts) KRLSystem::Sleep(100);
    }
  }
  file.Close();
}

}  // namespace

void RotateLogFiles(StringView AFileName) {
  const std::int32_t parts = State().maxLogFileParts;
  const String base(AFileName);
  for (std::int32_t n = parts; n >= 1; --n) {
    const String part = base + u"." + IntToStr(n);
    if (!FileExists(part)) continue;
    if (n == parts)
      std::remove(StringToUtf8(part).c_str());
    else
      std::rename(StringToUtf8(part).c_str(), StringToUtf8(ChangeFileExt(part, u"." + IntToStr(n + 1))).c_str());
  }
  std::rename(StringToUtf8(base).c_str(), StringToUtf8(ChangeFileExt(base, u".log.1")).c_str());
}

// --- The log manager --------------------------------------------------------------------------

bool TKxLogsManager::StartsRefreshTimer(StringView AModuleFileName) {
  const String name = ExtractFileName(AModuleFileName);
  const String extension = name.substr(ExtensionStart(name));
  return extension.empty() || SameText(extension, u".exe") || SameText(extension, u".bpl");
}

std::int32_t TKxLogsManager::RefreshIntervalMs(std::int32_t ASeconds) {
  const std::int64_t ms = static_cast<std::int64_t>(ASeconds) * 1000;
  if (ms < kMinRefreshIntervalMs) return kMinRefreshIntervalMs;
  return ms > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(ms);
}

void TKxLogsManager::StartRefreshThread() {
  fTimer = std::make_unique<TKxTimer>(u"Logs");
  fTimer->SetInterval(kMinRefreshIntervalMs);
  fTimer->StartTimer(&TKxLogsManager::RefreshConfiguration);
}

void TKxLogsManager::UpdateRefreshInterval() {
  const std::int32_t ms = RefreshIntervalMs(State().refreshInterval);
  if (fTimer && fTimer->Interval() != ms) fTimer->SetInterval(ms);
}

void TKxLogsManager::RefreshConfiguration(TKxTimerAllPlatforms*) {
  try {
    TKxCustomLog* log = LogsManagerLog;
    if (log != nullptr && log->GetActive()) log->WriteEvent(logInfo, SLogsManagerReading);
    const bool wasAccessible = State().accessible;
    ReadLogConfiguration(u"");
    if (log != nullptr && log->GetActive()) {
      log->WriteEvent(logInfo, SLogsManagerRead);
      if (!wasAccessible && State().accessible)
        log->WriteEventFmt(logWarning, SLogsPathNowAccessible, {LogSettings().LogsDirectory});
    }
  } catch (...) {
  }
}

TKxLogsManager* LogsManager() { return gManager.get(); }

std::vector<TKxCustomLog*> AllLogs() {
  std::lock_guard<std::recursive_mutex> guard(ListLock());
  return Logs();
}

// --- The log family ---------------------------------------------------------------------------

void TKxGroupLog::Output(StringView) { Assert(false, SLogsUnit, __LINE__); }

void TKxDebuggerLog::ReadConfiguration(const TMemIniFile& AIni) {
  TKxCustomLog::ReadConfiguration(AIni);
  const String sections = ReadLaterString(AIni, u"Sections", u"");
  const String lineFormat = ReadLaterString(AIni, u"DebuggerLineFormat", SDebuggerDefaultLineFormat);
  std::lock_guard<std::mutex> guard(fLock);
  fDebuggerLineFormat = lineFormat;
  if (sections == fOldSections) return;
  fAllSectionsEnabled = false;
  fSections.clear();
  if (sections == u"*") {
    fAllSectionsEnabled = true;
  } else {
    String rest = sections;
    for (String id = KRLToken::GetToken(rest, u";"); !id.empty(); id = KRLToken::GetToken(rest, u";"))
      fSections.push_back(AnsiUpperCase(id));
    std::sort(fSections.begin(), fSections.end());
  }
  fOldSections = sections;
}

bool TKxDebuggerLog::IsDebuggerEnabled(StringView ADebuggerID) const {
  std::lock_guard<std::mutex> guard(fLock);
  return fAllSectionsEnabled || std::binary_search(fSections.begin(), fSections.end(), AnsiUpperCase(ADebuggerID));
}

void TKxDebuggerLog::WriteDebuggerEvent(StringView ADebuggerID, StringView AMsgType, StringView AText,
                                        const char16_t* AData, std::int32_t ADataSize) {
  const String lineFormat = DebuggerLineFormat();
  WriteEventAndDataFmt(logDebug, lineFormat, {AMsgType, ADebuggerID, AText}, AData, ADataSize);
}

String TKxDebuggerLog::Sections() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fOldSections;
}

String TKxDebuggerLog::DebuggerLineFormat() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fDebuggerLineFormat;
}

void TKxProfilingLog::ReadConfiguration(const TMemIniFile& AIni) {
  TKxCustomLog::ReadConfiguration(AIni);
  fThreshold = ReadLaterInteger(AIni, u"Threshold", 60000);
  fSQLOutputLength = ReadLaterInteger(AIni, u"SQLOutputLength", 20);
}

void TKxProfilingLog::WriteProfileEvent(TKxLogLevel ALevel, StringView AText, std::int32_t ATime, const TGUID& AClass,
                                        std::int32_t AActionCode, bool AIsObjectAction) {
  const std::int32_t length = fSQLOutputLength;
  String text(length > 0 && static_cast<std::size_t>(length) < AText.size() ? AText.substr(0, length) : AText);
  text = ReplaceAll(text, kCRLF, u" ");
  const String time = KRLString::Right(u"0000000000" + IntToStr(ATime), 10);
  const String guid = KRLGuid::Pack(AClass);
  const String line =
      AActionCode == -1
          ? KRLSystem::Format(u"%s %s %s", {time, guid, text})
          : KRLSystem::Format(u"%s %s %s%2d %s", {time, guid, AIsObjectAction ? u"O" : u"C", AActionCode, text});
  WriteEvent(ALevel, line);
}

TKxErrorLog::TKxErrorLog(StringView AName, bool ACanReadConfiguration)
    : TKxCustomLog(AName, ACanReadConfiguration),
      fExcludedExceptionClasses(AnsiUpperCase(SErrorLogDefaultExcludedClasses)),
      fExcludedKxErrorCodes(SErrorLogDefaultExcludedCodes) {}

void TKxErrorLog::ReadConfiguration(const TMemIniFile& AIni) {
  TKxCustomLog::ReadConfiguration(AIni);
  const String classes =
      AnsiUpperCase(ReadLaterString(AIni, u"ExcludedExceptionClasses", SErrorLogDefaultExcludedClasses));
  const String codes = ReadLaterString(AIni, u"ExcludedKxErrorCodes", SErrorLogDefaultExcludedCodes);
  std::lock_guard<std::mutex> guard(fLock);
  fExcludedExceptionClasses = classes;
  fExcludedKxErrorCodes = codes;
}

String TKxErrorLog::ExcludedExceptionClasses() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fExcludedExceptionClasses;
}

String TKxErrorLog::ExcludedKxErrorCodes() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fExcludedKxErrorCodes;
}

namespace {
String ExceptionClassName(const std::exception& E) {
  const auto* framework = dynamic_cast<const Exception*>(&E);
  return framework != nullptr ? framework->ClassName() : String(u"Exception");
}

// Whole codes only, so that the list "1511, 1107" does not exclude 151 or 7: the codes are the
// runs of digits (with a sign) between any other characters.
bool CodeListHolds(StringView AList, std::int32_t ACode) {
  const String code = IntToStr(ACode);
  auto inCode = [](char16_t c) { return (c >= u'0' && c <= u'9') || c == u'-'; };
  std::size_t i = 0;
  while (i < AList.size()) {
    while (i < AList.size() && !inCode(AList[i])) ++i;
    const std::size_t start = i;
    while (i < AList.size() && inCode(AList[i])) ++i;
    if (i > start && AList.substr(start, i - start) == code) return true;
  }
  return false;
}
}  // namespace

bool TKxErrorLog::IsExcluded(const std::exception& E) const {
  const String name = AnsiUpperCase(ExceptionClassName(E));
  std::lock_guard<std::mutex> guard(fLock);
  if (!name.empty() && fExcludedExceptionClasses.find(name) != String::npos) return true;
  const auto* error = dynamic_cast<const KxError*>(&E);
  return error != nullptr && error->ClassName() == u"KxError" &&
         CodeListHolds(fExcludedKxErrorCodes, error->ErrorCode());
}

void TKxErrorLog::LogException(const std::exception* E) {
  if (E == nullptr || IsExcluded(*E)) return;
  const auto* framework = dynamic_cast<const Exception*>(E);
  const String message = framework != nullptr ? framework->Message() : KRLSystem::ExceptionErrorMessage(E, nullptr);
  WriteEventFmt(logError, u"%s exception", {ExceptionClassName(*E)});
  WriteEvent(logError, u"-----");
  WriteEventFmt(logError, u"Message:\r\n%s", {message});
  const auto* error = dynamic_cast<const KxError*>(E);
  if (error != nullptr && error->ClassName() == u"KxError") WriteEventFmt(logError, u"Code: %d", {error->ErrorCode()});
  WriteExceptionDetails(*E);
  WriteEvent(logError, u"-----");
  WriteEvent(logError, u"");
}

void TKxWinMsgLog::ReadConfiguration(const TMemIniFile& AIni) {
  TKxCustomLog::ReadConfiguration(AIni);
  const String source = ReadLaterString(AIni, u"SourceContain", u"");
  const std::int32_t low = ReadLaterInteger(AIni, u"MinWinMsg", 0);
  const std::int32_t high = ReadLaterInteger(AIni, u"MaxWinMsg", 0);
  std::lock_guard<std::mutex> guard(fLock);
  fSourceContain = source;
  fMsgMin = low;
  fMsgMax = high;
}

void TKxWinMsgLog::WriteWndMessage(StringView AText, const TMessage& M, TKxLogLevel ALevel) {
  {
    std::lock_guard<std::mutex> guard(fLock);
    const std::int64_t msg = M.Msg;
    if (fMsgMin != 0 && msg < fMsgMin) return;
    if (fMsgMax != 0 && msg > fMsgMax) return;
    if (!fSourceContain.empty() && AText.find(fSourceContain) == StringView::npos) return;
  }
  TKxCustomLog::WriteWndMessage(AText, M, ALevel);
}

namespace {
String TrackedName(const TObject* AObject, const TObject* AOwner) {
  const String name = AObject->ClassName();
  const String full = AOwner != nullptr ? AOwner->ClassName() + u"." + name : name;
  return full + u" @" + KRLSystem::Format(u"%p", {static_cast<const void*>(AObject)});
}
}  // namespace

void TKxObjectTrackingLog::WriteCreate(TKxLogLevel ALevel, const TObject* AObject, const TObject* AOwner) {
  if (AObject != nullptr) WriteEvent(ALevel, u"create " + TrackedName(AObject, AOwner));
}

void TKxObjectTrackingLog::WriteDestroy(TKxLogLevel ALevel, const TObject* AObject, const TObject* AOwner) {
  if (AObject != nullptr) WriteEvent(ALevel, u"destroy " + TrackedName(AObject, AOwner));
}

void TKxStopWatchLog::AfterUnitInitialization() {
  if (!GetEnabled()) return;
  fStartRz = CFxPerformance::GetTickCount();
  WriteEvent(logDebug, u"Start - Connect/Login");
}

void TKxStopWatchLog::BeforeConnectonDialog() {
  if (!GetEnabled()) return;
  WriteEventFmt(logDebug, u"Start - Connect: %d (mS)", {CFxPerformance::GetTickCount() - fStartRz});
}

void TKxStopWatchLog::BeforeLoginDialog() {
  if (!GetEnabled()) return;
  WriteEventFmt(logDebug, u"Start - Login: %d (mS)", {CFxPerformance::GetTickCount() - fStartRz});
}

void TKxStopWatchLog::AfterShellClick(StringView ACaption) {
  if (!GetEnabled()) return;
  fStartSite = CFxPerformance::GetTickCount();
  WriteEventFmt(logDebug, u"ShellClick - SiteUp: %s", {ACaption});
}

void TKxStopWatchLog::AfterShowSite(StringView AClassName) {
  if (!GetEnabled()) return;
  WriteEventFmt(logDebug, u"ShellClick - SiteUp %s: %d (mS)",
                {AClassName, CFxPerformance::GetTickCount() - fStartSite});
}

String TKxSCMLog::Elapsed(std::uint32_t AMilliseconds) {
  const std::uint32_t hours = AMilliseconds / 3600000u;
  const std::uint32_t minutes = AMilliseconds / 60000u % 60u;
  const std::uint32_t seconds = AMilliseconds / 1000u % 60u;
  const std::uint32_t ms = AMilliseconds % 1000u;
  return KRLSystem::Format(u"%4d:%s:%s.%s",
                           {hours, KRLString::PadL(UIntToStr(minutes), 2, u'0'),
                            KRLString::PadL(UIntToStr(seconds), 2, u'0'), KRLString::PadL(UIntToStr(ms), 3, u'0')});
}

void TKxSCMLog::StartWatch(TKxLogWatchRec& AWatch) {
  AWatch.Start = AWatch.LastStop = CFxPerformance::GetTickCount();
  TextEvent(u" >> " + Elapsed(0) + u" || ");
}

void TKxSCMLog::MeanTime(TKxLogWatchRec& AWatch, StringView AText) {
  AWatch.LastStop = CFxPerformance::GetTickCount();
  TextEvent(u" || " + Elapsed(AWatch.LastStop - AWatch.Start) + u" || " + String(AText));
}

void TKxSCMLog::StopWatch(TKxLogWatchRec& AWatch) {
  AWatch.LastStop = CFxPerformance::GetTickCount();
  TextEvent(u" || " + Elapsed(AWatch.LastStop - AWatch.Start) + u" << ");
}

namespace {
String Remark(StringView ARemark) { return ARemark.empty() ? String() : u"(" + String(ARemark) + u")"; }
}  // namespace

String TKxPrintLog::FormatPrinterIndexIn(std::int32_t AIndex, StringView ARemark) {
  return KRLSystem::Format(u"nastavuji printer index %d", {AIndex}) + Remark(ARemark);
}

String TKxPrintLog::FormatPrinterIndexOut(const TThreadPrinter& APrinter) {
  return KRLSystem::Format(u"nastaven printer index %d", {APrinter.PrinterIndex()});
}

String TKxPrintLog::FormatSetPrinterInfo(StringView ADevice, StringView ADriver, StringView APort,
                                         std::uintptr_t ADeviceMode, StringView ARemark) {
  const String q = u"\"";
  return u"SetPrinter parameters: Device: " + q + String(ADevice) + q + u" Driver: " + q + String(ADriver) + q +
         u" Port: " + q + String(APort) + q + u" DeviceMode: " + q + UIntToStr(ADeviceMode) + q + Remark(ARemark);
}

String TKxPrintLog::GetPrinterInfo(const TThreadPrinter& APrinter) {
  String text;
  try {
    const int index = APrinter.PrinterIndex();
    text = KRLSystem::Format(u"PrinterIndex = %d%s", {index, kCRLF});
    const int count = static_cast<int>(APrinter.Printers().size());
    if (index >= 0 && index < count) {
      String device, driver, port;
      std::uintptr_t mode = 0;
      APrinter.GetPrinter(device, driver, port, mode);
      text += KRLSystem::Format(u"DeviceMode = %d%s", {static_cast<unsigned long long>(mode), kCRLF});
      text += KRLSystem::Format(u"Driver = %s%s", {driver, kCRLF});
      text += KRLSystem::Format(u"Device = %s%s", {device, kCRLF});
      text += KRLSystem::Format(u"Port   = %s%s", {port, kCRLF});
    } else {
      text += KRLSystem::Format(u"PrinterIndex je mimo rozsah, Printers.Count = %d%s", {count, kCRLF});
    }
  } catch (const Exception& e) {
    text += u"Vyjímka během GetPrinterInfo: " + e.Message();
  }
  return text;
}

void TKxWebAPIMonitoringProfilingLog::ReadConfiguration(const TMemIniFile& AIni) {
  TKxWebAPIMonitoringLog::ReadConfiguration(AIni);
  fThreshold = ReadLaterInteger(AIni, u"Threshold", 0);
}

void TKxWebAPISecurityLog::FilterSecurityObjects(TKxLogLevel ALevel, StringView AName, StringView ADescription,
                                                 IKxListString* AOIDs) {
  if (GetLevel() < ALevel) return;
  String ids;
  if (AOIDs != nullptr && AOIDs->GetCount() > 0) {
    for (int i = 0; i < AOIDs->GetCount(); ++i) ids += (i > 0 ? u"," : u"") + AOIDs->GetItem(i);
  } else {
    ids = SSecurityNoIDs;
  }
  WriteEventFmt(ALevel, u"Security condition: Field %0:s(%1:s), Allowed IDs: %2:s", {AName, ADescription, ids});
}

void TKxGDIHandlesLog::LogDifference(const std::function<void()>& AProc, StringView AInfo) {
  if (!GetActive()) {
    AProc();
    return;
  }
  const std::uint32_t before = GetGDIObjectCount();
  auto report = [&] {
    const std::uint32_t after = GetGDIObjectCount();
    if (after == before) return;
    const std::int64_t change = static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before);
    const String difference = change > 0 ? u"+" + IntToStr(change) : IntToStr(change);
    if (!AInfo.empty())
      WarningEvent(u"%3:s - number of gdi handles changed from %0:d to %1:d (%2:s)",
                   {before, after, difference, AInfo});
    else
      WarningEvent(u"Number of gdi handles changed from %0:d to %1:d (%2:s)", {before, after, difference});
  };
  try {
    AProc();
  } catch (...) {
    report();
    throw;
  }
  report();
}

// --- Start-up and shut-down -------------------------------------------------------------------

#define KX_DEFINE_LOG(Var, Class, Name, Superior) Class* Var = nullptr;
KX_STARTUP_LOGS(KX_DEFINE_LOG)
#undef KX_DEFINE_LOG

void InitializeLogs() {
  TLogState& state = State();
  {
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    state.startTime = Now();
    state.fileName = BuildLogFileName();
    state.newFile = true;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(ListLock());
    gListExists = true;
  }
  gManager = std::make_unique<TKxLogsManager>();
  if (TKxLogsManager::StartsRefreshTimer(LogModuleFileName())) gManager->StartRefreshThread();
#define KX_CREATE_LOG(Var, Class, Name, Superior)                         \
  gStartupLogs.push_back(TKxCustomLog::CreateLog<Class>(u"" Name, true)); \
  Var = static_cast<Class*>(gStartupLogs.back().get());                   \
  if (Superior != nullptr) Var->SetSuperiorLog(Superior);
  KX_STARTUP_LOGS(KX_CREATE_LOG)
#undef KX_CREATE_LOG
  StopWatchLog->AfterUnitInitialization();
  SetSystemLog(SysLog);
  SetARCScriptingLog(ARCScriptingLogObject);
}

void FinalizeLogs() {
  SetARCScriptingLog(nullptr);
  SetSystemLog(nullptr);
  gManager.reset();
#define KX_CLEAR_LOG(Var, Class, Name, Superior) Var = nullptr;
  KX_STARTUP_LOGS(KX_CLEAR_LOG)
#undef KX_CLEAR_LOG
  while (!gStartupLogs.empty()) gStartupLogs.pop_back();
  {
    std::lock_guard<std::recursive_mutex> guard(ListLock());
    gListExists = false;
    Logs().clear();
  }
  std::lock_guard<std::recursive_mutex> guard(LogLock());
  OpenLogFile().Close();
  TLogState& state = State();
  state.fileNameFormat.clear();
  state.fileNameStamp.clear();
  state.directory.clear();
  state.fileName.clear();
  state.newFile = true;
  state.accessible = true;
  state.refreshInterval = LogDefaultRefreshInterval;
  state.maxLogSize = LogDefaultMaxLogSize;
  state.maxLogFileParts = LogDefaultMaxLogFileParts;
  state.textIndent = -1;
}

}  // namespace kx
