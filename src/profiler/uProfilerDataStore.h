// The recording side of the profiler: a method registry that maps thread, area, class and method
// to a 32-bit id, and a record stream (a temporary file behind a write-buffered stream, or memory
// when no temporary file can be made) to which every reported entry and exit is appended as one
// tagged record. Nothing is evaluated while recording; an export replays the records in the
// order they were written into an output, and then forgets records and methods.
//
// Choices: two keys with one CRC share one id, and the lookup by id answers the call data of the
// key registered first; method data with fewer values than names gets empty values; an export
// before any recording prepares the (empty) stream and only finishes the output, and ClearData
// then empties the registry alone.
// Sound where the original relied on its callers: the export and ClearData hold the store lock,
// so a late writer that passed the service's test just before a stop waits instead of tearing
// the replay; the index by id is kept with every registration instead of being rebuilt from the
// keys, so a method registered after a lookup is found; a record whose method an export cleared
// meanwhile (its writer passed the service's test just before a stop) is dropped instead of
// failing the next export; the temporary file is readable by its owner alone.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "app/iProfiler.h"
#include "core/KxInterfacedObjects.h"
#include "profiler/uProfilerOutput.h"

namespace kx {

inline constexpr StringView SProfilerCannotFindMethod = u"Cannot find method!";
inline constexpr StringView SProfilerUnexpectedTag = u"Profiler stream: Unexpected TransmitTag %d Position: %d Data size: %d";

// The data of one measured call: named values, one "name=value" line each, in the order given.
class TKxMethodData : public TInterfacedObject, public IKxProfilerStream, public IKxMethodData {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerStream, IKxMethodData)
 public:
  static constexpr TKxProfilerDataVersion DataVersion = 1;

  TKxMethodData() = default;
  // One line a name; a value kind outside the profiler's table is an assertion failure.
  TKxMethodData(const std::vector<String>& ANames, const std::vector<TVarRec>& AValues);
  String ClassName() const override { return u"TKxMethodData"; }

  String GetText() override;
  std::int32_t GetCount() override { return static_cast<std::int32_t>(fValues.size()); }
  String GetName(std::int32_t AIndex) override;
  String GetValue(std::int32_t AIndex) override;
  void WriteData(TStream& AStream) override;
  // Appends the lines read to those already present.
  void ReadData(TStream& AStream) override;

 private:
  std::vector<String> fValues;
};

// The text of one value of an open list, by its kind.
String ProfilerValueText(const TVarRec& AValue);

class IKxHashListInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{7DBFA5D5-5284-417F-B188-77CA00073899}");
  virtual std::int32_t GetCount() = 0;
  virtual Ref<IKxProfilerMathodCallData> GetCallData(std::int32_t AIndex) = 0;
};

class IKxHashList : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{0816A66B-12F6-4A3B-ADB5-0A69711930DB}");
  virtual std::uint32_t RegisterMethod(const String& AArea, const String& AClass, const String& AMethod,
                                       std::uint32_t AThreadID) = 0;
  virtual void Clear() = 0;
  // Raises EProfiler "Cannot find method!" for an id nobody registered.
  virtual Ref<IKxProfilerMathodCallData> GetMethodByID(std::uint32_t AID) = 0;
};

// The method registry: key text to id, and one call data a key in the order of registration.
class TKxHashList : public TInterfacedObject, public IKxHashListInternals, public IKxHashList {
  KX_IMPLEMENTS(TInterfacedObject, IKxHashListInternals, IKxHashList)
 public:
  String ClassName() const override { return u"TKxHashList"; }
  std::uint32_t RegisterMethod(const String& AArea, const String& AClass, const String& AMethod,
                               std::uint32_t AThreadID) override;
  void Clear() override;
  Ref<IKxProfilerMathodCallData> GetMethodByID(std::uint32_t AID) override;
  std::int32_t GetCount() override;
  Ref<IKxProfilerMathodCallData> GetCallData(std::int32_t AIndex) override;
  bool Contains(std::uint32_t AID);

 private:
  std::mutex fCriticalSection;
  std::unordered_map<String, std::uint32_t> fHashList;
  std::vector<Ref<IKxProfilerMathodCallData>> fData;
  // The id's position in fData, kept with every registration.
  std::unordered_map<std::uint32_t, std::size_t> fIndexByID;
};

class TKxProfilerDataStore : public TInterfacedObject,
                             public IKxDisposable,
                             public IKxExportStatistics,
                             public IKxProfilerDataStoreInternals,
                             public IKxProfilerDataStore {
  KX_IMPLEMENTS(TInterfacedObject, IKxDisposable, IKxExportStatistics, IKxProfilerDataStoreInternals,
                IKxProfilerDataStore)
 public:
  using TKxMethodData = kx::TKxMethodData;
  using TKxHashList = kx::TKxHashList;

  TKxProfilerDataStore() = default;
  ~TKxProfilerDataStore() override;
  String ClassName() const override { return u"TKxProfilerDataStore"; }

  void Initialize() override;
  void PrepareStream() override;
  void ClearData() override;
  void Dispose() override;
  void EnterProc(std::uint32_t AMethodID, std::uint32_t AThreadID, std::int64_t APerfCntr,
                 const Ref<IKxMethodData>& AMD) override;
  void ExitProc(std::uint32_t AMethodID, std::uint32_t AThreadID, std::int64_t APerfCntr,
                const Ref<IKxMethodData>& AMD) override;
  std::uint32_t RegisterMethod(const String& AArea, const String& AClass, const String& AMethod,
                               std::uint32_t AThreadID) override;
  void ExportStatistics(const Ref<IKxProfilerOutput>& ADestination, TKxOutputGroupBy AGroupBy) override;

  // The temporary file of the records; empty while they are held in memory.
  const String& TempFileName() const { return fTempFileName; }
  // The record stream as it stands (the buffer passed on first); nil until prepared.
  TStream* RecordStream();
  Ref<IKxHashList> MethodsList() const { return fMethodsList; }

 protected:
  virtual std::unique_ptr<TStream> CreateStream();

 private:
  void WriteRecord(std::uint8_t ATag, std::uint32_t AMethodID, std::int64_t APerfCntr, const Ref<IKxMethodData>& AMD);
  void Replay(TStream& AStream);
  void ClearDataLocked();

  Ref<TKxHashList> fMethodsList;
  std::unique_ptr<TStream> fStream;
  std::once_flag fStreamOnce;
  std::unique_ptr<std::recursive_mutex> fCriticalSection;
  Ref<IKxProfilerOutputExport> fProfilerOutput;
  String fTempFileName;
};

}  // namespace kx
