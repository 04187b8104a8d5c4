// Test doubles of the script engine: a statement whose work a test gives as a function, and
// recorders for the program's notifications.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "script/fsScript.h"
#include "script/fsStatements.h"

namespace kx::fstest {

class TTestStatement : public TfsStatement {
 public:
  TTestStatement(TfsScript* AProgram, std::function<void()> ABody, StringView APos = u"")
      : TfsStatement(AProgram, u"", APos), fBody(std::move(ABody)) {}
  void Execute() override { fBody(); }

 private:
  std::function<void()> fBody;
};

// Appends a statement running ABody to the program's main statement.
inline void AddBody(TfsScript* AProgram, std::function<void()> ABody) {
  AProgram->Statement()->Add(new TTestStatement(AProgram, std::move(ABody)));
}

struct TRecorder {
  struct TCall {
    TfsScript* sender;
    String a, b, c;
  };
  std::vector<TCall> runLines, errors, callStacks;

  void RunLine(TfsScript* ASender, const String& AUnit, const String& APos) { runLines.push_back({ASender, AUnit, APos, u""}); }
  void Error(TfsScript* ASender, const String& AUnit, const String& APos, const String& AMessage) {
    errors.push_back({ASender, AUnit, APos, AMessage});
  }
  void CallStack(TfsScript* ASender, const String& AText) { callStacks.push_back({ASender, AText, u"", u""}); }

  TfsRunLineEvent OnRunLine() { return TfsRunLineEvent::Of<&TRecorder::RunLine>(this); }
  TfsErrorEvent OnError() { return TfsErrorEvent::Of<&TRecorder::Error>(this); }
  TfsCallStackEvent OnCallStack() { return TfsCallStackEvent::Of<&TRecorder::CallStack>(this); }
};

}  // namespace kx::fstest
