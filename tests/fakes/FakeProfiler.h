// A profiler that writes its brackets down as lines, and a profiler service that hands it out, for
// tests of code that brackets its work for the profiler. Lines read "Enter Class.Method" and
// "Exit Class.Method", with " +data" when method data came along and "#N" for a numbered method.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/iProfiler.h"
#include "app/iProfilerACe.h"
#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Strings.h"

namespace kx::fakes {

class TRecordingProfiler : public TKRLInterfacedObject, public IKxProfiler {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProfiler)

 public:
  // Lines go to ALog when one is given (to interleave them with a test's other events), else to
  // the profiler's own `calls`.
  explicit TRecordingProfiler(String AArea = u"Test", std::vector<std::string>* ALog = nullptr)
      : fArea(std::move(AArea)), fLog(ALog != nullptr ? ALog : &calls) {}
  String ClassName() const override { return u"TRecordingProfiler"; }
  void EnterProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) override {
    Write("Enter", AClass, StringToUtf8(AMethod), AMD);
  }
  void EnterProc(const String& AClass, std::int32_t AMethod, const Ref<IKxMethodData>& AMD) override {
    Write("Enter", AClass, "#" + std::to_string(AMethod), AMD);
  }
  void ExitProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) override {
    Write("Exit", AClass, StringToUtf8(AMethod), AMD);
  }
  void ExitProc(const String& AClass, std::int32_t AMethod, const Ref<IKxMethodData>& AMD) override {
    Write("Exit", AClass, "#" + std::to_string(AMethod), AMD);
  }
  bool GetEnabled() override { return true; }
  String GetArea() override { return fArea; }
  Ref<IKxMethodData> NewMethodData(const std::vector<String>&, const std::vector<TVarRec>&) override { return {}; }
  Ref<IKxProfilerOwner> GetOwner() override { return {}; }

  std::vector<std::string> calls;

 private:
  void Write(const char* AWhat, const String& AClass, const std::string& AMethod, const Ref<IKxMethodData>& AMD) {
    fLog->push_back(std::string(AWhat) + " " + StringToUtf8(AClass) + "." + AMethod + (AMD ? " +data" : ""));
  }
  String fArea;
  std::vector<std::string>* fLog;
};

// Hands out one profiler: for every area, or only for the one named (the getter's name without
// "Get" and "Profiler", e.g. "UserInteraction"); counts how often each area was asked for.
class TFakeProfilerService : public TKRLInterfacedObject, public IKxProfilerACe {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProfilerACe)

 public:
  explicit TFakeProfilerService(Ref<IKxProfiler> AProfiler, std::string AOnlyArea = {})
      : fProfiler(std::move(AProfiler)), fOnlyArea(std::move(AOnlyArea)) {}
  String ClassName() const override { return u"TFakeProfilerService"; }
  void Lock() override {}
  void Unlock() override {}
#define KX_FAKE_AREA(name) \
  Ref<IKxProfiler> Get##name##Profiler() override { return Answer(#name); }
  KX_FAKE_AREA(BO) KX_FAKE_AREA(PSA) KX_FAKE_AREA(SCR) KX_FAKE_AREA(TCP) KX_FAKE_AREA(Roll) KX_FAKE_AREA(PCH)
  KX_FAKE_AREA(SRV) KX_FAKE_AREA(ALA) KX_FAKE_AREA(SITE) KX_FAKE_AREA(SG) KX_FAKE_AREA(E) KX_FAKE_AREA(UF)
  KX_FAKE_AREA(StoreClosing) KX_FAKE_AREA(RestoreConnection) KX_FAKE_AREA(UpdateConnection) KX_FAKE_AREA(Frame)
  KX_FAKE_AREA(Shell) KX_FAKE_AREA(CRP) KX_FAKE_AREA(SCM) KX_FAKE_AREA(UserInteraction)
  KX_FAKE_AREA(AutoServerTask) KX_FAKE_AREA(ServiceManager) KX_FAKE_AREA(CPNT) KX_FAKE_AREA(DataSet)
  KX_FAKE_AREA(DataProtection) KX_FAKE_AREA(DynamicSQL) KX_FAKE_AREA(Cache) KX_FAKE_AREA(WebAPI)
  KX_FAKE_AREA(Backend)
#undef KX_FAKE_AREA

  int Asked(const std::string& AArea) const {
    const auto it = fAsked.find(AArea);
    return it == fAsked.end() ? 0 : it->second;
  }

 private:
  Ref<IKxProfiler> Answer(const std::string& AArea) {
    ++fAsked[AArea];
    return fOnlyArea.empty() || fOnlyArea == AArea ? fProfiler : Ref<IKxProfiler>();
  }
  Ref<IKxProfiler> fProfiler;
  std::string fOnlyArea;
  std::map<std::string, int> fAsked;
};

}  // namespace kx::fakes
