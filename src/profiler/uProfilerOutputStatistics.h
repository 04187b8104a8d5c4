// The statistics output: a stack output that adds every completed call to the statistics of its
// method and of its caller's children, presents them as a methods list with views by thread and
// a sort order, regroups them into coarser outputs, and reads and writes the profiler file.
//
// Choices: sorting touches no screen cursor (the window shows the hourglass around it); the
// average sorts by its number, largest first like the other figures; a statistics without calls
// shows an average of 0 and a merged statistics without calls leaves the minimum alone.
// Statistics, lists and outputs refer to each other: release them with Dispose.
#pragma once

#include <array>
#include <vector>

#include "app/iProfilerACe.h"
#include "core/KxStrings.h"
#include "profiler/uProfilerArea.h"
#include "profiler/uProfilerOutput.h"

namespace kx {

inline constexpr StringView SProfilerDataConsistency = u"Profiling data consistency error.";
inline constexpr StringView SProfilerOutputNotInitialized = u"ProfilerOutput not initialized";
inline constexpr StringView SProfilerFileNotProfilerData = u"Zdá sa, že súbor %s neobsahuje profilovacie údaje.";
inline constexpr StringView SProfilerFileHeader = u"TOLLAN profiler";
inline constexpr StringView SProfilerFileTrailer = u"EOF";
inline constexpr StringView SProfilerAllThreadKey = u"All thread";

enum TKxSortField : std::uint8_t {
  sfUnknown,
  sfMethod,
  sfWithChildren,
  sfWithoutChildren,
  sfNumberOfCalls,
  sfMinCall,
  sfMaxCall,
  sfAvgCall,
  sfThread
};
enum TKxSortOrder : std::uint8_t { soAscending, soDescending };
struct TKxSortSettings {
  TKxSortField SortField = sfUnknown;
  TKxSortOrder SortOrder = soAscending;
};

class IKxMethodsList;

class IKxMethodStatistics : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{74C46D71-5F98-4A8A-9D6B-2507B8A321C3}");
  virtual std::uint32_t GetHash() = 0;
  virtual String GetMethodText() = 0;
  virtual std::int32_t GetNumberOfCalls() = 0;
  virtual String GetNumberOfCallsText() = 0;
  virtual std::int64_t GetSpendTime() = 0;
  virtual String GetSpendTimeText() = 0;
  virtual std::int64_t GetSpendTimeWithoutChildren() = 0;
  virtual String GetSpendTimeWithoutChildrenText() = 0;
  virtual std::int64_t GetMinCall() = 0;
  virtual String GetMinCallText() = 0;
  virtual std::int64_t GetMaxCall() = 0;
  virtual String GetMaxCallText() = 0;
  virtual String GetAvgCallText() = 0;
  virtual Ref<IKxMethodsList> GetChildrenCalls() = 0;
  virtual Ref<IKxMethodsList> GetCallers() = 0;
  virtual Ref<IKxProfilerMathodCallData> GetMethodCallData() = 0;
  virtual Ref<IKxProfilerArea> GetProfilerArea() = 0;
  virtual TKxOutputGroupBy GetGroupBy() = 0;
};

class IKxMethodStatisticsInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{D645649D-C568-4F18-AD40-5207461AF997}");
  virtual void AddChildCall(const Ref<IKxMethodStatistics>& AChild, std::int64_t ADuration) = 0;
  virtual void MergeChild(const Ref<IKxMethodStatistics>& AChild, TKxOutputGroupBy AGroupBy) = 0;
  virtual void AddCall(std::int64_t ADuration, const Ref<IKxMethodData>& AEnterMD, const Ref<IKxMethodData>& AExitMD) = 0;
  virtual void Merge(const Ref<IKxMethodStatistics>& AStatistics) = 0;
  virtual void MergeChildren(const Ref<IKxMethodStatistics>& AStatistics, TKxOutputGroupBy AGroupBy) = 0;
};

class IKxMethodsList : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{93BFE767-8466-4EA2-9000-E90F5966F707}");
  virtual std::int32_t GetCount() = 0;
  virtual Ref<IKxMethodStatistics> GetItem(std::int32_t AIndex) = 0;
  virtual void ToggleSort(TKxSortField ASortField) = 0;
  virtual void SetSortSettings(TKxSortSettings ASettings) = 0;
  virtual TKxSortSettings GetSortSettings() = 0;
  virtual void SetSelectedKey(std::int32_t AIndex) = 0;
  virtual std::int32_t GetSelectedKey() = 0;
  virtual Ref<IKxStrings<std::int32_t>> GetKeys() = 0;
};

class IKxMethodsListInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{ED582A1D-7C18-4F57-B1B3-9ED57A8AB5C3}");
  virtual void Add(const Ref<IKxMethodStatistics>& AStatistics) = 0;
  virtual Ref<IKxMethodStatistics> FindByHash(std::uint32_t AHash) = 0;
};

class IKxProfilerOutputExportStatistics : public IKxProfilerOutputExport {
 public:
  KX_INTERFACE(IKxProfilerOutputExport, "{55524A40-75B8-4F8F-9507-8535E1CB0A8F}");
  virtual void EnsureStatistics(const Ref<IKxProfilerMathodCallData>& ACallData, TKxOutputGroupBy AGroupBy) = 0;
  virtual void AddCompletedCall(const Ref<IKxProfilerMathodCallData>& ACallData, TKxOutputGroupBy AGroupBy,
                                const Ref<IKxStackRecord>& AParent, std::int64_t ADuration,
                                const Ref<IKxMethodData>& AEnterMD, const Ref<IKxMethodData>& AExitMD) = 0;
  virtual void MergeStatistics(const Ref<IKxMethodStatistics>& AStatistics, TKxOutputGroupBy AGroupBy) = 0;
  virtual Ref<IKxMethodStatistics> CreateStatistics(const Ref<IKxProfilerMathodCallData>& ACallData,
                                                    TKxOutputGroupBy AGroupBy) = 0;
};

// The statistics of one method (one call data) under one grouping.
class TKxMethodStatistics : public TInterfacedObject,
                            public IKxDisposable,
                            public IKxProfilerStream,
                            public IKxMethodStatisticsInternals,
                            public IKxMethodStatistics {
  KX_IMPLEMENTS(TInterfacedObject, IKxDisposable, IKxProfilerStream, IKxMethodStatisticsInternals, IKxMethodStatistics)
 public:
  static constexpr TKxProfilerDataVersion DataVersion = 1;

  TKxMethodStatistics(const Ref<IKxProfilerOutput>& AOwner, Ref<IKxProfilerMathodCallData> AMathodCallData,
                      TKxOutputGroupBy AGroupBy);
  ~TKxMethodStatistics() override;
  String ClassName() const override { return u"TKxMethodStatistics"; }

  std::uint32_t GetHash() override { return fHashedData->GetHash(fGroupBy); }
  String GetMethodText() override;
  std::int32_t GetNumberOfCalls() override { return fNumberOfCalls; }
  String GetNumberOfCallsText() override;
  std::int64_t GetSpendTime() override { return fSpendTime; }
  String GetSpendTimeText() override { return SecondsText(fSpendTime); }
  std::int64_t GetSpendTimeWithoutChildren() override { return fSpendTime - fChildrenSpendTime; }
  String GetSpendTimeWithoutChildrenText() override { return SecondsText(GetSpendTimeWithoutChildren()); }
  std::int64_t GetMinCall() override { return fMinCall; }
  String GetMinCallText() override { return SecondsText(fMinCall); }
  std::int64_t GetMaxCall() override { return fMaxCall; }
  String GetMaxCallText() override { return SecondsText(fMaxCall); }
  String GetAvgCallText() override;
  Ref<IKxMethodsList> GetChildrenCalls() override { return fChildrenCalls; }
  Ref<IKxMethodsList> GetCallers() override;
  Ref<IKxProfilerMathodCallData> GetMethodCallData() override { return fHashedData; }
  Ref<IKxProfilerArea> GetProfilerArea() override;
  TKxOutputGroupBy GetGroupBy() override { return fGroupBy; }

  void AddChildCall(const Ref<IKxMethodStatistics>& AChild, std::int64_t ADuration) override;
  void MergeChild(const Ref<IKxMethodStatistics>& AChild, TKxOutputGroupBy AGroupBy) override;
  void AddCall(std::int64_t ADuration, const Ref<IKxMethodData>& AEnterMD, const Ref<IKxMethodData>& AExitMD) override;
  void Merge(const Ref<IKxMethodStatistics>& AStatistics) override;
  void MergeChildren(const Ref<IKxMethodStatistics>& AStatistics, TKxOutputGroupBy AGroupBy) override;

  void Dispose() override;
  void WriteData(TStream& AStream) override;
  void ReadData(TStream& AStream) override;

  // The method data of the enter and exit of the shortest and of the longest call.
  Ref<IKxMethodData> MinCallEnterMD() const { return fMinCallEnterMD; }
  Ref<IKxMethodData> MinCallExitMD() const { return fMinCallExitMD; }
  Ref<IKxMethodData> MaxCallEnterMD() const { return fMaxCallEnterMD; }
  Ref<IKxMethodData> MaxCallExitMD() const { return fMaxCallExitMD; }
 private:
  // The average call in seconds; 0 without calls.
  double AvgCall();
  // Ticks in seconds; the ticks themselves when the frequency is not positive.
  String SecondsText(double ATicks);
  String BuildMethodText();
  void TakeMinimum(std::int64_t AValue, const Ref<IKxMethodData>& AEnterMD, const Ref<IKxMethodData>& AExitMD);

  Ref<IKxProfilerOutputExportStatistics> fOwner;
  Ref<IKxProfilerMathodCallData> fHashedData;
  std::int32_t fNumberOfCalls = 0;
  std::int64_t fSpendTime = 0;
  std::int64_t fMinCall = -1;
  Ref<IKxMethodData> fMinCallEnterMD;
  Ref<IKxMethodData> fMinCallExitMD;
  std::int64_t fMaxCall = 0;
  Ref<IKxMethodData> fMaxCallEnterMD;
  Ref<IKxMethodData> fMaxCallExitMD;
  Ref<IKxMethodsList> fChildrenCalls;
  std::int64_t fChildrenSpendTime = 0;
  TKxOutputGroupBy fGroupBy;
  String fDisplayMethod;
};

// A list of statistics in the order added, with one view of all of them ("All thread") and one a
// thread ("Thread_%d"); the selected view is what GetCount and GetItem show, in the sort order.
class TKxMethodsCollection : public TInterfacedObject,
                             public IKxProfilerStream,
                             public IKxMethodsListInternals,
                             public IKxMethodsList,
                             public IKxDisposable {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerStream, IKxMethodsListInternals, IKxMethodsList, IKxDisposable)
 public:
  static constexpr TKxProfilerDataVersion DataVersion = 1;

  TKxMethodsCollection(const Ref<IKxProfilerOutput>& AOwner, bool ACanDisposeMethods);
  ~TKxMethodsCollection() override;
  String ClassName() const override { return u"TKxMethodsCollection"; }

  std::int32_t GetCount() override;
  Ref<IKxMethodStatistics> GetItem(std::int32_t AIndex) override;
  void ToggleSort(TKxSortField ASortField) override;
  void SetSortSettings(TKxSortSettings ASettings) override;
  TKxSortSettings GetSortSettings() override { return {fSortField, fSortOrder}; }
  void SetSelectedKey(std::int32_t AIndex) override;
  std::int32_t GetSelectedKey() override { return fSelectKeys; }
  Ref<IKxStrings<std::int32_t>> GetKeys() override;

  void Add(const Ref<IKxMethodStatistics>& AStatistics) override;
  Ref<IKxMethodStatistics> FindByHash(std::uint32_t AHash) override;

  void Dispose() override;
  void WriteData(TStream& AStream) override;
  void ReadData(TStream& AStream) override;

 private:
  std::vector<std::int32_t>* SelectedView();
  void AddToView(const String& AKey, std::int32_t APosition);
  void Sort();
  int CompareItems(std::int32_t L, std::int32_t R);

  std::vector<Ref<IKxMethodStatistics>> fMethods;
  // The view keys, sorted, each with the index of its positions in fViews.
  Ref<IKxStrings<std::int32_t>> fKeys;
  std::vector<std::vector<std::int32_t>> fViews;
  std::int32_t fSelectKeys = -1;
  Ref<IKxStrings<std::int32_t>> fHashList;
  TKxSortOrder fSortOrder = soAscending;
  TKxSortField fSortField = sfUnknown;
  Ref<IKxProfilerOutputExport> fOwner;
  bool fCanDisposeMethods;
};

class TKxProfilerOutputStatistics : public TKxProfilerOutputStack,
                                    public IKxProfilerStream,
                                    public IKxMethodsListInternals,
                                    public IKxExportStatistics,
                                    public IKxMethodsList,
                                    public IKxProfilerOutputExportStatistics {
  KX_IMPLEMENTS(TKxProfilerOutputStack, IKxProfilerStream, IKxMethodsListInternals, IKxExportStatistics, IKxMethodsList,
                IKxProfilerOutputExportStatistics)
 public:
  static constexpr TKxProfilerDataVersion DataVersion = 2;

  TKxProfilerOutputStatistics();
  ~TKxProfilerOutputStatistics() override;
  String ClassName() const override { return u"TKxProfilerOutputStatistics"; }

  // The export operations, answered by the stack output for both of its interface paths.
  void Init(std::int64_t APerformanceFrequency) override { TKxProfilerOutputStack::Init(APerformanceFrequency); }
  std::int64_t GetPerformanceFrequency() override { return TKxProfilerOutputStack::GetPerformanceFrequency(); }
  void EnterProc(const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr,
                 const Ref<IKxMethodData>& AMD) override {
    TKxProfilerOutputStack::EnterProc(ACallData, APerfCntr, AMD);
  }
  void ExitProc(const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr, const Ref<IKxMethodData>& AMD,
                std::uint32_t AMethodID) override {
    TKxProfilerOutputStack::ExitProc(ACallData, APerfCntr, AMD, AMethodID);
  }
  void Finish() override { TKxProfilerOutputStack::Finish(); }
  void Dispose() override;

  std::int32_t GetCount() override { return Methods()->GetCount(); }
  Ref<IKxMethodStatistics> GetItem(std::int32_t AIndex) override { return Methods()->GetItem(AIndex); }
  void ToggleSort(TKxSortField ASortField) override { Methods()->ToggleSort(ASortField); }
  void SetSortSettings(TKxSortSettings ASettings) override { Methods()->SetSortSettings(ASettings); }
  TKxSortSettings GetSortSettings() override { return Methods()->GetSortSettings(); }
  void SetSelectedKey(std::int32_t AIndex) override { Methods()->SetSelectedKey(AIndex); }
  std::int32_t GetSelectedKey() override { return Methods()->GetSelectedKey(); }
  Ref<IKxStrings<std::int32_t>> GetKeys() override { return Methods()->GetKeys(); }
  void Add(const Ref<IKxMethodStatistics>& AStatistics) override;
  Ref<IKxMethodStatistics> FindByHash(std::uint32_t AHash) override;

  void EnsureStatistics(const Ref<IKxProfilerMathodCallData>& ACallData, TKxOutputGroupBy AGroupBy) override;
  void AddCompletedCall(const Ref<IKxProfilerMathodCallData>& ACallData, TKxOutputGroupBy AGroupBy,
                        const Ref<IKxStackRecord>& AParent, std::int64_t ADuration, const Ref<IKxMethodData>& AEnterMD,
                        const Ref<IKxMethodData>& AExitMD) override;
  void MergeStatistics(const Ref<IKxMethodStatistics>& AStatistics, TKxOutputGroupBy AGroupBy) override;
  Ref<IKxMethodStatistics> CreateStatistics(const Ref<IKxProfilerMathodCallData>& ACallData,
                                            TKxOutputGroupBy AGroupBy) override;
  void ExportStatistics(const Ref<IKxProfilerOutput>& ADestination, TKxOutputGroupBy AGroupBy) override;

  void WriteData(TStream& AStream) override;
  void ReadData(TStream& AStream) override;

 protected:
  void OnEnter(const Ref<IKxProfilerMathodCallData>& ACallData) override;
  void OnCallCompleted(const Ref<IKxProfilerMathodCallData>& ACallData, const Ref<IKxStackRecord>& AParent,
                       std::int64_t ADuration, const Ref<IKxMethodData>& AEnterMD,
                       const Ref<IKxMethodData>& AExitMD) override;

 private:
  Ref<IKxMethodsList> Methods();
  Ref<IKxMethodStatistics> ItemOf(const Ref<IKxProfilerMathodCallData>& ACallData, TKxOutputGroupBy AGroupBy);

  Ref<IKxMethodsList> fMethodsCalls;
};

// The three outputs of a profiler file, grouped by area-class-method, area-method and area.
using TKxProfilerFileOutputs = std::array<Ref<IKxProfilerOutput>, 3>;

class CFxProfilerOutputStatistic {
 public:
  CFxProfilerOutputStatistic() = delete;

  // A statistics output prepared by the handler (counter frequency, application context).
  static Ref<IKxProfilerOutput> New(const Ref<IKxProfilingHandler>& AProfilerHandler);
  // Turns the current recording into statistics and writes them as a profiler file; the export
  // empties the recording.
  static void SaveToFile(const Ref<IKxProfilingHandler>& AProfilerHandler, const String& AFileName);
  static void WriteGrouping(const Ref<IKxProfilingHandler>& AProfilerHandler, const Ref<IKxExportStatistics>& ASource,
                            TStream& AStream, TKxOutputGroupBy AGroupBy);
  // The profiler file of three outputs already made, written through a 10240-byte buffer.
  static void SaveOutputsToFile(const TKxProfilerFileOutputs& AOutputs, const String& AFileName);
  // Reads a profiler file into three new outputs prepared by the handler; on a failure the outputs
  // made so far are disposed.
  static TKxProfilerFileOutputs LoadFromFile(const Ref<IKxProfilingHandler>& AProfilerHandler,
                                             const String& AFileName);
};

// Disposes every output of the array and clears it.
void DisposeProfilerFileOutputs(TKxProfilerFileOutputs& AOutputs);

}  // namespace kx
