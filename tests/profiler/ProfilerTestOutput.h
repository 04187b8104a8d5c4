// A stack output that writes down every completed call as "method duration caller" (the caller
// "-" when there is none), and the calls it was told about before they completed.
#pragma once

#include <string>
#include <vector>

#include "profiler/uProfilerOutput.h"

namespace kx::test {

class TRecordingOutput : public TKxProfilerOutputStack {
 public:
  std::vector<std::string> completed;
  std::vector<std::string> ensured;
  std::vector<std::string> entered;
  int finished = 0;
  int withEnterMD = 0;
  int withExitMD = 0;

  void Finish() override {
    ++finished;
    TKxProfilerOutputStack::Finish();
  }

 protected:
  static std::string Text(const String& s) { return std::string(s.begin(), s.end()); }
  void OnEnter(const Ref<IKxProfilerMathodCallData>& ACallData) override { entered.push_back(Text(ACallData->GetMethod())); }
  void OnCallCompleted(const Ref<IKxProfilerMathodCallData>& ACallData, const Ref<IKxStackRecord>& AParent,
                       std::int64_t ADuration, const Ref<IKxMethodData>& AEnterMD,
                       const Ref<IKxMethodData>& AExitMD) override {
    completed.push_back(Text(ACallData->GetMethod()) + " " + std::to_string(ADuration) + " " +
                        (AParent ? Text(AParent->GetMethodCallData()->GetMethod()) : "-"));
    if (AEnterMD) ++withEnterMD;
    if (AExitMD) ++withExitMD;
  }
  void EnsureStatistics(const Ref<IKxProfilerMathodCallData>& ACallData, TKxOutputGroupBy) override {
    ensured.push_back(Text(ACallData->GetMethod()));
  }
};

}  // namespace kx::test
