/*
 * Turns reported entries and exits into tagged records on a stream and later reads them back, in
 * order, into an output. A method is registered first; its id then stands for it in each record,
 * and the replay exchanges the id for the call data again. Initialize makes the lock and the
 * registry, and PrepareStream makes the stream; recording asserts that lock and stream exist.
 * Writing, exporting and clearing share the store lock, while the registry has a lock of its own,
 * taken inside the store lock or alone.
 */
#include "profiler/uProfilerDataStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/KRLTempFunc.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Format.h"
#include "profiler/iJclCrc32.h"
#include "profiler/uHelperTStream.h"
#include "profiler/uKRLWriteBufferedStream.h"

namespace kx {

namespace {

constexpr StringView kStoreUnit = u"uProfilerDataStore";

// These values are the stream's format, shared by WriteRecord and Replay. The first three open a
// record or end the stream; the last two follow the counter and say whether method data comes
// next.
enum : std::uint8_t {
  tagEnd = 1,
  tagEnter = 2,
  tagExit = 3,
  tagNoMethodData = 4,
  tagMethodData = 5,
};

String AsciiDecimal(long long AValue) {
  const std::string digits = std::to_string(AValue);
  return String(digits.begin(), digits.end());
}

String FromAnsi(std::string_view ABytes) { return AnsiBytesToString(ABytes, DefaultSystemCodePage()); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Method data

String ProfilerValueText(const TVarRec& AValue) {
  // The kind selects which accessor of the value may be read. Strings and 64-bit integers arrive
  // as pointers, so a null one gives an empty text; booleans become "1" or "0".
  switch (AValue.VType) {
    case vtInteger:
      return AsciiDecimal(AValue.VInteger());
    case vtBoolean:
      return AValue.VBoolean() ? u"1" : u"0";
    case vtChar:
      return FromAnsi(std::string(1, AValue.VChar()));
    case vtString:
      return AValue.VString() ? FromAnsi(AValue.VString()->Bytes()) : String();
    case vtPChar:
      return AValue.VPChar() ? FromAnsi(AValue.VPChar()) : String();
    case vtAnsiString:
      return AValue.VAnsiString() ? FromAnsi(AValue.VAnsiString()->Bytes()) : String();
    case vtInt64:
      return AValue.VInt64() ? AsciiDecimal(*AValue.VInt64()) : String();
    case vtUnicodeString:
      return AValue.VUnicodeString() ? *AValue.VUnicodeString() : String();
    default:
      AssertionFailure(AsciiDecimal(AValue.VType), kStoreUnit, __LINE__);
  }
}

// The names decide the number of lines: names a and b with the single value 5 give "a=5" and "b=",
// and values beyond the last name are ignored.
TKxMethodData::TKxMethodData(const std::vector<String>& ANames, const std::vector<TVarRec>& AValues) {
  fValues.reserve(ANames.size());
  for (std::size_t i = 0; i < ANames.size(); ++i) {
    String line = ANames[i];
    line += u'=';
    if (i < AValues.size()) line += ProfilerValueText(AValues[i]);
    fValues.push_back(std::move(line));
  }
}

String TKxMethodData::GetText() {
  String text;
  for (const String& line : fValues) text.append(line).append(u"\r\n");
  return text;
}

String TKxMethodData::GetName(std::int32_t AIndex) {
  // A negative index turns into a huge unsigned one, so at() raises std::out_of_range for it just
  // as for an index past the end.
  const String& line = fValues.at(static_cast<std::size_t>(AIndex));
  return line.substr(0, line.find(u'='));
}

String TKxMethodData::GetValue(std::int32_t AIndex) {
  const String& line = fValues.at(static_cast<std::size_t>(AIndex));
  // The split is at the first '=', so a value may hold more of them: "filter=a=b" gives the name
  // "filter" and the value "a=b".
  const std::size_t eq = line.find(u'=');
  return eq == String::npos ? String() : line.substr(eq + 1);
}

// Layout: version, count, then name and value as two strings for each line. ReadData takes them in
// exactly this order, so a change here needs the same change there and a new DataVersion.
void TKxMethodData::WriteData(TStream& AStream) {
  TStreamHelper::WriteByte(AStream, DataVersion);
  TStreamHelper::WriteInt32(AStream, GetCount());
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    TStreamHelper::WriteString(AStream, GetName(i));
    TStreamHelper::WriteString(AStream, GetValue(i));
  }
}

void TKxMethodData::ReadData(TStream& AStream) {
  CFxProfilerFunc::CheckDataVersion(TStreamHelper::ReadByte(AStream), DataVersion);
  const std::int32_t count = TStreamHelper::ReadInt32(AStream);
  for (std::int32_t i = 0; i < count; ++i) {
    String line = TStreamHelper::ReadString(AStream);
    // Name and value are read in separate statements because the order of the two reads matters;
    // within a single expression it would be easy to lose.
    line += u'=';
    line += TStreamHelper::ReadString(AStream);
    fValues.push_back(std::move(line));
  }
}

// ---------------------------------------------------------------------------------------------
// Method registry

std::uint32_t TKxHashList::RegisterMethod(const String& AArea, const String& AClass, const String& AMethod,
                                          std::uint32_t AThreadID) {
  // The thread is part of the key, so one method called on two threads is registered twice, with
  // call data for each thread.
  String key = ProfilerMethodKey(AThreadID, AArea, AClass, AMethod);
  std::lock_guard<std::mutex> guard(fCriticalSection);
  const auto found = fHashList.find(key);
  if (found != fHashList.end()) return found->second;
  // The id must be computed before the next line moves the key away.
  const std::uint32_t id = Crc32OfText(key);
  fHashList.emplace(std::move(key), id);
  fData.push_back(MakeRef<TKxProfilerMathodCallData>(AArea, AClass, AMethod, AThreadID));
  // emplace keeps the first: of two keys with one CRC, the one registered first answers.
  fIndexByID.emplace(id, fData.size() - 1);
  return id;
}

void TKxHashList::Clear() {
  std::lock_guard<std::mutex> guard(fCriticalSection);
  fHashList.clear();
  fData.clear();
  fIndexByID.clear();
}

Ref<IKxProfilerMathodCallData> TKxHashList::GetMethodByID(std::uint32_t AID) {
  std::lock_guard<std::mutex> guard(fCriticalSection);
  const auto found = fIndexByID.find(AID);
  if (found == fIndexByID.end()) throw EProfiler(SProfilerCannotFindMethod);
  return fData[found->second];
}

bool TKxHashList::Contains(std::uint32_t AID) {
  std::lock_guard<std::mutex> guard(fCriticalSection);
  return fIndexByID.count(AID) != 0;
}

std::int32_t TKxHashList::GetCount() {
  std::lock_guard<std::mutex> guard(fCriticalSection);
  return static_cast<std::int32_t>(fData.size());
}

Ref<IKxProfilerMathodCallData> TKxHashList::GetCallData(std::int32_t AIndex) {
  std::lock_guard<std::mutex> guard(fCriticalSection);
  return fData.at(static_cast<std::size_t>(AIndex));
}

// ---------------------------------------------------------------------------------------------
// Data store

TKxProfilerDataStore::~TKxProfilerDataStore() {
  // An exception leaving a destructor would end the program, so a failing Dispose is swallowed
  // here.
  try {
    Dispose();
  } catch (...) {
  }
}

// Comes before any other use of the store: recording, clearing and exporting assert the lock made
// here, and RegisterMethod asserts the registry.
void TKxProfilerDataStore::Initialize() {
  fCriticalSection = std::make_unique<std::recursive_mutex>();
  fMethodsList = MakeRef<TKxHashList>();
}

std::unique_ptr<TStream> TKxProfilerDataStore::CreateStream() {
  String name;
  if (KRLTempFunc::CreateTempFile(name)) {
    // The records name the classes and methods the user ran: nobody else reads them.
    ::chmod(StringToUtf8(name).c_str(), 0600);
    try {
      auto file = std::make_unique<TFileStream>(name, fmCreate | fmShareDenyWrite, 0600);
      fTempFileName = name;
      return std::make_unique<TKRLWriteBufferedStream>(file.release());
    } catch (const Exception&) {
      ::unlink(StringToUtf8(name).c_str());
    }
  }
  return std::make_unique<TMemoryStream>();
}

void TKxProfilerDataStore::PrepareStream() {
  // Made once, without the store lock: the service prepares under its own lock, and an export
  // holding the store lock may ask the service for an area helper meanwhile.
  std::call_once(fStreamOnce, [this] { fStream = CreateStream(); });
}

TStream* TKxProfilerDataStore::RecordStream() {
  // The stream's real type decides: a buffered one yields the stream beneath it, which can be
  // positioned and read from the start, while a memory stream is its own record stream.
  if (!fStream) return nullptr;
  if (auto* buffered = dynamic_cast<TKRLWriteBufferedStream*>(fStream.get())) return buffered->GetStream();
  return fStream.get();
}

// The caller holds the store lock. The stream is emptied and kept rather than replaced, because
// fStreamOnce lets PrepareStream create one only once; the next recording goes on with the same
// stream.
void TKxProfilerDataStore::ClearDataLocked() {
  if (fStream) {
    if (auto* buffered = dynamic_cast<TKRLWriteBufferedStream*>(fStream.get()))
      buffered->Clear();
    else
      fStream->SetSize(0);
  }
  if (fMethodsList) fMethodsList->Clear();
}

void TKxProfilerDataStore::ClearData() {
  Assert(static_cast<bool>(fCriticalSection), kStoreUnit, __LINE__);
  std::lock_guard<std::recursive_mutex> guard(*fCriticalSection);
  ClearDataLocked();
}

void TKxProfilerDataStore::Dispose() {
  // The stream goes first, so the file is closed before it is unlinked. Each member is left empty,
  // which makes a second call harmless, such as the destructor's after an explicit Dispose.
  std::unique_ptr<TStream> stream = std::move(fStream);
  stream.reset();
  std::unique_ptr<std::recursive_mutex> lock = std::move(fCriticalSection);
  lock.reset();
  if (!fTempFileName.empty()) {
    ::unlink(StringToUtf8(fTempFileName).c_str());  // a failure to delete is of no consequence
    fTempFileName.clear();
  }
}

void TKxProfilerDataStore::WriteRecord(std::uint8_t ATag, std::uint32_t AMethodID, std::int64_t APerfCntr,
                                       const Ref<IKxMethodData>& AMD) {
  Assert(fCriticalSection && fStream, kStoreUnit, __LINE__);
  std::lock_guard<std::recursive_mutex> guard(*fCriticalSection);
  // A method registered just before an export cleared the registry belongs to the recording that
  // export took; its late record would make the next export fail for an unknown id.
  if (!fMethodsList->Contains(AMethodID)) return;
  TStream& stream = *fStream;
  // The field order is the one Replay reads: tag, id, counter, data tag, then the data itself if
  // there is any. The lock is held throughout, so records of different threads never interleave.
  TStreamHelper::WriteByte(stream, ATag);
  TStreamHelper::WriteUInt32(stream, AMethodID);
  TStreamHelper::WriteInt64(stream, APerfCntr);
  Ref<IKxProfilerStream> form;
  // Method data that cannot write itself to a stream is recorded as absent; the entry or exit
  // itself is still kept.
  if (AMD && Supports<IKxProfilerStream>(AMD, form)) {
    TStreamHelper::WriteByte(stream, tagMethodData);
    form->WriteData(stream);
  } else {
    TStreamHelper::WriteByte(stream, tagNoMethodData);
  }
}

// The thread id goes unused here and in ExitProc, since the method id already stands for a key
// that includes the thread.
void TKxProfilerDataStore::EnterProc(std::uint32_t AMethodID, std::uint32_t, std::int64_t APerfCntr,
                                     const Ref<IKxMethodData>& AMD) {
  WriteRecord(tagEnter, AMethodID, APerfCntr, AMD);
}

void TKxProfilerDataStore::ExitProc(std::uint32_t AMethodID, std::uint32_t, std::int64_t APerfCntr,
                                    const Ref<IKxMethodData>& AMD) {
  WriteRecord(tagExit, AMethodID, APerfCntr, AMD);
}

std::uint32_t TKxProfilerDataStore::RegisterMethod(const String& AArea, const String& AClass, const String& AMethod,
                                                   std::uint32_t AThreadID) {
  Assert(static_cast<bool>(fMethodsList), kStoreUnit, __LINE__);
  // Takes the registry's lock only, so registering a method does not wait for a running export to
  // finish its replay.
  return fMethodsList->RegisterMethod(AArea, AClass, AMethod, AThreadID);
}

void TKxProfilerDataStore::Replay(TStream& AStream) {
  for (;;) {
    const std::uint8_t tag = TStreamHelper::ReadByte(AStream);
    // Only the end tag leaves the loop normally. An unknown tag, an unregistered id or a bad data
    // tag raises instead, and Finish is then not called.
    if (tag == tagEnd) break;
    if (tag != tagEnter && tag != tagExit)
      throw EProfiler(SProfilerUnexpectedTag, {static_cast<int>(tag), AStream.Position(), AStream.Size()});
    const std::uint32_t id = TStreamHelper::ReadUInt32(AStream);
    const Ref<IKxProfilerMathodCallData> callData = fMethodsList->GetMethodByID(id);
    const std::int64_t counter = TStreamHelper::ReadInt64(AStream);
    Ref<IKxMethodData> md;
    const std::uint8_t mdTag = TStreamHelper::ReadByte(AStream);
    if (mdTag == tagMethodData) {
      // A fresh object for each record, because ReadData appends to the lines already there.
      Ref<TKxMethodData> read = MakeRef<TKxMethodData>();
      read->ReadData(AStream);
      md = read;
    } else if (mdTag != tagNoMethodData) {
      throw EProfiler(SProfilerDataInconsistent);
    }
    if (tag == tagEnter)
      fProfilerOutput->EnterProc(callData, counter, md);
    else
      fProfilerOutput->ExitProc(callData, counter, md, id);
  }
  fProfilerOutput->Finish();
}

void TKxProfilerDataStore::ExportStatistics(const Ref<IKxProfilerOutput>& ADestination, TKxOutputGroupBy) {
  Assert(static_cast<bool>(ADestination), kStoreUnit, __LINE__);
  Assert(static_cast<bool>(fCriticalSection), kStoreUnit, __LINE__);
  std::lock_guard<std::recursive_mutex> guard(*fCriticalSection);
  // Nothing was ever recorded: the replay of an empty stream only finishes the output.
  PrepareStream();
  // Declared after the guard, so it is destroyed first and clears while the lock is still held. It
  // also runs when the replay raises, so a failed export discards its records too.
  struct TCleanup {
    TKxProfilerDataStore& store;
    ~TCleanup() {
      store.fProfilerOutput = nullptr;
      try {
        store.ClearDataLocked();
      } catch (...) {
        // The export's own error is the one the caller sees.
      }
    }
  } cleanup{*this};
  // The end tag goes through the buffer like the records before it, and only then does
  // RecordStream pass the buffer on; in the reverse order the replay could run past the last
  // record without meeting the tag.
  TStreamHelper::WriteByte(*fStream, tagEnd);
  TStream& stream = *RecordStream();
  // Writing left the position at the end, so the replay has to start by going back to the first
  // record.
  stream.SetPosition(0);
  fProfilerOutput = As<IKxProfilerOutputExport>(ADestination);
  Replay(stream);
}

}  // namespace kx
