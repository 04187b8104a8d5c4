// The area helper: how the records of one area are shown. Its full name, the colours of its rows
// and the captions its raw class and method texts turn into; the base shows the raw texts in the
// window's colours. One helper an area code lives in the profiler service's registry.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/gfx/Colors.h"
#include "profiler/uProfilerOutput.h"

namespace kx {

inline constexpr StringView SProfilerAreaNotDefined = u"Area is not defined.";

class IKxProfilerArea : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6C3B555E-82C0-4DF4-82FE-E37F8048C8B2}");
  virtual String GetArea() = 0;
  virtual String GetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) = 0;
  virtual String GetMethodCaption(const Ref<IKxProfilerMathodCallData>& ACallData) = 0;
  virtual String GetFullAreaName() = 0;
  // Runs the helper's one-time initialisation the first time it is called.
  virtual void Initialize() = 0;
  virtual TColor GetFontColor() = 0;
  virtual TColor GetColor() = 0;
};

class TKxProfilerArea : public TInterfacedObject, public IKxProfilerArea {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerArea)
 public:
  // An empty code is an assertion failure ("Area is not defined.").
  TKxProfilerArea(const String& AArea, const String& AFullAreaName);
  String ClassName() const override { return u"TKxProfilerArea"; }

  String GetArea() override { return fArea; }
  String GetFullAreaName() override { return fFullAreaName; }
  void Initialize() override;
  String GetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override { return DoGetClassCaption(ACallData); }
  String GetMethodCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override {
    return DoGetMethodCaption(ACallData);
  }
  TColor GetFontColor() override { return DoGetFontColor(); }
  TColor GetColor() override { return DoGetColor(); }

 protected:
  virtual String DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) { return ACallData->GetClass(); }
  virtual String DoGetMethodCaption(const Ref<IKxProfilerMathodCallData>& ACallData) { return ACallData->GetMethod(); }
  virtual TColor DoGetFontColor() { return clWindowText; }
  virtual TColor DoGetColor() { return clWindow; }
  virtual void DoInitialize() {}

 private:
  String fArea;
  std::once_flag fInitialized;
  String fFullAreaName;
};

}  // namespace kx
