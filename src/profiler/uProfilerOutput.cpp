/*
 * Turns a replayed sequence of method enters and exits into completed calls with a duration and a
 * caller. EnterProc pushes a record through TKxStack onto the stack of the call's thread, ExitProc
 * pops it and passes the difference of the counters to OnCallCompleted, and Finish drains what is
 * left. TKxProfilerMathodCallData carries the identity of a method, and its grouping key decides
 * which calls share one hash. The replay needs fStack, so it must be over before Dispose.
 */
#include "profiler/uProfilerOutput.h"

#include <string>

#include "profiler/iJclCrc32.h"
#include "profiler/uHelperTStream.h"

namespace kx {

namespace {

constexpr StringView kOutputUnit = u"uProfilerOutput";

String Decimal(std::uint32_t AValue) {
  const std::string digits = std::to_string(AValue);
  return String(digits.begin(), digits.end());
}

}  // namespace

String ProfilerMethodKey(std::uint32_t AThreadID, StringView AArea, StringView AClass, StringView AMethod) {
  String key = Decimal(AThreadID);
  key.append(AArea).append(AClass).append(AMethod);
  return key;
}

TKxProfilerMathodCallData::TKxProfilerMathodCallData(const String& AArea, const String& AClass, const String& AMetod,
                                                     std::uint32_t AThreadID)
    : fArea(AArea), fClass(AClass), fMethod(AMetod), fThreadID(AThreadID) {}

// Parts that a grouping leaves out go in as empty text. For thread 12, area App, class TMain and
// method Run the keys are 12AppTMainRun, 12AppRun and 12App. The thread id is in each, so one
// method on two threads has two keys.
String TKxProfilerMathodCallData::GetGroupingKey(TKxOutputGroupBy AGroupBy) const {
  switch (AGroupBy) {
    case ogbAreaClassMethod:
      return ProfilerMethodKey(fThreadID, fArea, fClass, fMethod);
    case ogbAreaMethod:
      return ProfilerMethodKey(fThreadID, fArea, u"", fMethod);
    case ogbArea:
      return ProfilerMethodKey(fThreadID, fArea, u"", u"");
  }
  AssertionFailure(StringView(), kOutputUnit, __LINE__);
}

std::uint32_t TKxProfilerMathodCallData::GetHash(TKxOutputGroupBy AGroupBy) {
  return Crc32OfText(GetGroupingKey(AGroupBy));
}

void TKxProfilerMathodCallData::WriteData(TStream& AStream) {
  TStreamHelper::WriteByte(AStream, DataVersion);
  TStreamHelper::WriteUTF8String(AStream, fArea);
  TStreamHelper::WriteUTF8String(AStream, fClass);
  TStreamHelper::WriteUTF8String(AStream, fMethod);
  TStreamHelper::WriteUInt32(AStream, fThreadID);
}

void TKxProfilerMathodCallData::ReadData(TStream& AStream) {
  const TKxProfilerDataVersion version = TStreamHelper::ReadByte(AStream);
  CFxProfilerFunc::CheckDataVersion(version, DataVersion);
  fArea = TStreamHelper::ReadUTF8String(AStream);
  fClass = TStreamHelper::ReadUTF8String(AStream);
  fMethod = TStreamHelper::ReadUTF8String(AStream);
  // Data before version 2 ends after the method name; reading a thread id there would eat into
  // whatever follows.
  fThreadID = version >= 2 ? TStreamHelper::ReadUInt32(AStream) : 0;
}

void TKxCustomProfilerOutput::Init(std::int64_t APerformanceFrequency) {
  Assert(APerformanceFrequency > 0, kOutputUnit, __LINE__);
  fPerformanceFrequency = APerformanceFrequency;
}

void TKxThreadStack::Push(const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr,
                          const Ref<IKxMethodData>& AMD) {
  fStack.push_back(MakeRef<TKxStackRecord>(ACallData, APerfCntr, AMD));
}

// The parent is looked up after pop_back, so it is the call that stays open below the popped one,
// and null for an outermost call.
Ref<IKxStackRecord> TKxThreadStack::Pop(Ref<IKxStackRecord>& AParent) {
  AParent = nullptr;
  if (fStack.empty()) return nullptr;
  Ref<IKxStackRecord> top = std::move(fStack.back());
  fStack.pop_back();
  if (!fStack.empty()) AParent = fStack.back();
  return top;
}

// Creates the stack on first request, also when Pop asks for a new thread. fHash holds indexes
// into fThreads, which stay valid because stacks are only appended until Clear empties both.
Ref<IKxThreadStack> TKxStack::GetThreadStack(std::uint32_t AThreadID) {
  const auto found = fHash.find(AThreadID);
  if (found != fHash.end()) return fThreads[found->second];
  fThreads.push_back(MakeRef<TKxThreadStack>());
  fHash.emplace(AThreadID, fThreads.size() - 1);
  return fThreads.back();
}

void TKxStack::Push(std::uint32_t AThreadID, const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr,
                    const Ref<IKxMethodData>& AMD) {
  GetThreadStack(AThreadID)->Push(ACallData, APerfCntr, AMD);
}

Ref<IKxStackRecord> TKxStack::Pop(std::uint32_t AThreadID, Ref<IKxStackRecord>& AParent, Ref<IKxMethodData>& AEnterMD) {
  Ref<IKxStackRecord> result = GetThreadStack(AThreadID)->Pop(AParent);
  AEnterMD = result ? result->GetMethodData() : nullptr;
  return result;
}

Ref<IKxStackRecord> TKxStack::PopAny(Ref<IKxStackRecord>& AParent) {
  AParent = nullptr;
  for (const Ref<IKxThreadStack>& stack : fThreads) {
    Ref<IKxStackRecord> popped = stack->Pop(AParent);
    if (popped) return popped;
  }
  return nullptr;
}

void TKxStack::Clear() {
  fHash.clear();
  fThreads.clear();
}

TKxProfilerOutputStack::TKxProfilerOutputStack() : fStack(MakeRef<TKxStack>()) {}

void TKxProfilerOutputStack::Dispose() {
  TKxCustomProfilerOutput::Dispose();
  fStack = nullptr;
}

void TKxProfilerOutputStack::EnterProc(const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr,
                                       const Ref<IKxMethodData>& AMD) {
  Assert(static_cast<bool>(ACallData), kOutputUnit, __LINE__);
  // Runs before the push, so an exception from the subclass leaves no record on the stack.
  OnEnter(ACallData);
  fStack->Push(ACallData->GetThreadID(), ACallData, APerfCntr, AMD);
  if (fStartPerfCntr == 0) fStartPerfCntr = APerfCntr;
}

void TKxProfilerOutputStack::ExitProc(const Ref<IKxProfilerMathodCallData>& ACallData, std::int64_t APerfCntr,
                                      const Ref<IKxMethodData>& AMD, std::uint32_t) {
  Assert(static_cast<bool>(ACallData), kOutputUnit, __LINE__);
  Ref<IKxStackRecord> parent;
  Ref<IKxMethodData> enterMD;
  Ref<IKxStackRecord> rec = fStack->Pop(ACallData->GetThreadID(), parent, enterMD);
  if (!rec) {
    // Nothing open on this thread: the call is taken to have begun with the replay's first enter.
    EnsureStatistics(ACallData, ogbAreaClassMethod);
    rec = MakeRef<TKxStackRecord>(ACallData, fStartPerfCntr, nullptr);
  }
  // The method is that of the popped record, whatever the exit names. Enter A at 100, enter B at
  // 130, exit B at 170, exit A at 200: B completes with 40 and parent A, then A with 100 and no
  // parent.
  OnCallCompleted(rec->GetMethodCallData(), parent, APerfCntr - rec->GetPerfCntr(), enterMD, AMD);
  fStopPerfCntr = APerfCntr;
}

void TKxProfilerOutputStack::Finish() {
  TKxCustomProfilerOutput::Finish();
  Ref<IKxStackRecord> parent;
  // Each thread is drained innermost first, so children complete before their parents. With the
  // latest exit at 200, a call entered at 150 gets 50.
  while (Ref<IKxStackRecord> rec = fStack->PopAny(parent))
    OnCallCompleted(rec->GetMethodCallData(), parent, fStopPerfCntr - rec->GetPerfCntr(), nullptr, nullptr);
}

}  // namespace kx
