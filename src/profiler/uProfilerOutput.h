// The outputs the data store replays its records into, and the identity of one profiled method.
// The stack output keeps one call stack per thread, pairs each exit with the innermost open call
// of its thread, and hands every completed call (duration in counter ticks, caller) to its
// subclass; calls still open at the end are closed at the counter of the latest exit.
//
// Choices: an exit replayed before any enter counts from a start counter of 0, and calls still
// open when no exit was replayed close against a stop counter of 0; the durations are passed on
// as computed and the statistics show them as they come.
#pragma once

#include <map>
#include <vector>

#include "app/iProfiler.h"
#include "core/KxAppServices.h"
#include "core/KxInterfacedObjects.h"

namespace kx {

class IKxProfilerMathodCallData : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{372BAB03-B18A-426F-9CFF-37B2F4E5A337}");
  virtual String GetArea() = 0;
  virtual String GetClass() = 0;
  virtual String GetMethod() = 0;
  virtual std::uint32_t GetThreadID() = 0;
  virtual std::uint32_t GetHash(TKxOutputGroupBy AGroupBy) = 0;
};

class TKxProfilerMathodCallData : public TInterfacedObject, public IKxProfilerStream, public IKxProfilerMathodCallData {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerStream, IKxProfilerMathodCallData)
 public:
  static constexpr TKxProfilerDataVersion DataVersion = 2;

  TKxProfilerMathodCallData(const String& AArea, const String& AClass, const String& AMetod, std::uint32_t AThreadID);
  String ClassName() const override { return u"TKxProfilerMathodCallData"; }

  String GetArea() override { return fArea; }
  String GetClass() override { return fClass; }
  String GetMethod() override { return fMethod; }
  std::uint32_t GetThreadID() override { return fThreadID; }
  std::uint32_t GetHash(TKxOutputGroupBy AGroupBy) override;
  // The text the hash is taken of: the thread id in decimal, then the parts of the grouping.
  String GetGroupingKey(TKxOutputGroupBy AGroupBy) const;

  void WriteData(TStream& AStream) override;
  void ReadData(TStream& AStream) override;

 private:
  String fArea;
  String fClass;
  String fMethod;
  std::uint32_t fThreadID;
};

// The key of a method in the record store: thread id, area, class and method, without separators.
String ProfilerMethodKey(std::uint32_t AThreadID, StringView AArea, StringView AClass, StringView AMethod);

class IKxProfilerOutputExport : public IKxProfilerOutput {
 public:
  KX_INTERFACE(IKxProfilerOutput, "{59730025-8DB9-4840-8928-8E1CCAD7CFFE}");
  virtual void EnterProc(const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr,
                         const Ref<IKxMethodData>& AMD) = 0;
  virtual void ExitProc(const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr,
                        const Ref<IKxMethodData>& AMD, std::uint32_t AMethodID) = 0;
  virtual void Finish() = 0;
};

class TKxCustomProfilerOutput : public TInterfacedObject,
                                public IKxAppContext2,
                                public IKxAppContext,
                                public IKxDisposable,
                                public IKxProfilerOutputExport {
  KX_IMPLEMENTS(TInterfacedObject, IKxAppContext2, IKxAppContext, IKxDisposable, IKxProfilerOutputExport)
 public:
  ~TKxCustomProfilerOutput() override = default;
  String ClassName() const override { return u"TKxCustomProfilerOutput"; }

  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override { fAppContext = std::move(AAppContext); }
  Ref<IKxApplicationContext> GetAppContext() override { return fAppContext; }
  // A frequency of 0 or less is an assertion failure.
  void Init(std::int64_t APerformanceFrequency) override;
  std::int64_t GetPerformanceFrequency() override { return fPerformanceFrequency; }
  // Without a check: the profiler-file reader restores what was saved.
  void SetPerformanceFrequency(std::int64_t AValue) { fPerformanceFrequency = AValue; }
  void Dispose() override {}
  void Finish() override {}

 private:
  Ref<IKxApplicationContext> fAppContext;
  std::int64_t fPerformanceFrequency = 0;
};

// One open call: the method, the counter of its enter record and that record's method data.
class IKxStackRecord : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{1A3CBED5-871E-46DF-B851-9124516C2955}");
  virtual Ref<IKxProfilerMathodCallData> GetMethodCallData() = 0;
  virtual std::int64_t GetPerfCntr() = 0;
  virtual Ref<IKxMethodData> GetMethodData() = 0;
};

class TKxStackRecord : public TInterfacedObject, public IKxStackRecord {
  KX_IMPLEMENTS(TInterfacedObject, IKxStackRecord)
 public:
  TKxStackRecord(Ref<IKxProfilerMathodCallData> AHashedData, std::int64_t APerfCntr, Ref<IKxMethodData> AMD)
      : fHashedData(std::move(AHashedData)), fPerfCntr(APerfCntr), fMD(std::move(AMD)) {}
  String ClassName() const override { return u"TKxStackRecord"; }
  Ref<IKxProfilerMathodCallData> GetMethodCallData() override { return fHashedData; }
  std::int64_t GetPerfCntr() override { return fPerfCntr; }
  Ref<IKxMethodData> GetMethodData() override { return fMD; }

 private:
  Ref<IKxProfilerMathodCallData> fHashedData;
  std::int64_t fPerfCntr;
  Ref<IKxMethodData> fMD;
};

class IKxThreadStack : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{E345DBB8-06EB-4049-B2A8-42EE0598EAEE}");
  virtual void Push(const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr,
                    const Ref<IKxMethodData>& AMD) = 0;
  virtual Ref<IKxStackRecord> Pop(Ref<IKxStackRecord>& AParent) = 0;
};

class TKxThreadStack : public TInterfacedObject, public IKxThreadStack {
  KX_IMPLEMENTS(TInterfacedObject, IKxThreadStack)
 public:
  String ClassName() const override { return u"TKxThreadStack"; }
  void Push(const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr,
            const Ref<IKxMethodData>& AMD) override;
  Ref<IKxStackRecord> Pop(Ref<IKxStackRecord>& AParent) override;

 private:
  std::vector<Ref<IKxStackRecord>> fStack;
};

class IKxStack : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{5CA764C9-D1D8-4CAA-893E-8D6F81F4242B}");
  virtual void Push(std::uint32_t AThreadID, const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr,
                    const Ref<IKxMethodData>& AMD) = 0;
  virtual Ref<IKxStackRecord> Pop(std::uint32_t AThreadID, Ref<IKxStackRecord>& AParent,
                                  Ref<IKxMethodData>& AEnterMD) = 0;
  virtual Ref<IKxStackRecord> PopAny(Ref<IKxStackRecord>& AParent) = 0;
  virtual void Clear() = 0;
};

// The call stacks of all threads, in the order the threads first appeared.
class TKxStack : public TInterfacedObject, public IKxStack {
  KX_IMPLEMENTS(TInterfacedObject, IKxStack)
 public:
  String ClassName() const override { return u"TKxStack"; }
  void Push(std::uint32_t AThreadID, const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr,
            const Ref<IKxMethodData>& AMD) override;
  Ref<IKxStackRecord> Pop(std::uint32_t AThreadID, Ref<IKxStackRecord>& AParent, Ref<IKxMethodData>& AEnterMD) override;
  Ref<IKxStackRecord> PopAny(Ref<IKxStackRecord>& AParent) override;
  void Clear() override;

 private:
  Ref<IKxThreadStack> GetThreadStack(std::uint32_t AThreadID);

  std::map<std::uint32_t, std::size_t> fHash;
  std::vector<Ref<IKxThreadStack>> fThreads;
};

class TKxProfilerOutputStack : public TKxCustomProfilerOutput {
 public:
  TKxProfilerOutputStack();
  String ClassName() const override { return u"TKxProfilerOutputStack"; }

  void EnterProc(const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr,
                 const Ref<IKxMethodData>& AMD) override;
  void ExitProc(const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr, const Ref<IKxMethodData>& AMD,
                std::uint32_t AMethodID) override;
  void Finish() override;
  void Dispose() override;

 protected:
  virtual void OnEnter(const Ref<IKxProfilerMathodCallData>& ACallData) = 0;
  virtual void OnCallCompleted(const Ref<IKxProfilerMathodCallData>& ACallData, const Ref<IKxStackRecord>& AParent,
                               std::int64_t ADuration, const Ref<IKxMethodData>& AEnterMD,
                               const Ref<IKxMethodData>& AExitMD) = 0;
  virtual void EnsureStatistics(const Ref<IKxProfilerMathodCallData>& ACallData, TKxOutputGroupBy AGroupBy) = 0;

 private:
  Ref<IKxStack> fStack;
  std::int64_t fStartPerfCntr = 0;
  std::int64_t fStopPerfCntr = 0;
};

}  // namespace kx
