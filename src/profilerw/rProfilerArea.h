// The detail form of a profiler area: never shown as a window of its own, its panel is moved into
// the profiler window below the statistics lists and shows the data of the selected method. The
// base shows a label saying there is nothing more to see; areas with content derive from it.
//
// Choices: the forms are built in code; the helpers (in the profiler library, below the controls)
// reach them through the form factory that InstallProfilerAreaForms puts in place, by the form
// class name of their area.
#pragma once

#include "platform/ui/Forms.h"
#include "profiler/rProfilerAreaHelpers.h"
#include "profiler/uProfilerOutputStatistics.h"

namespace kx {

class TKCLPanel;
class TKCLLabel;

inline constexpr StringView SProfilerNoDetail = u"No detail avaliable.";

class TKxProfilerAreaForm : public TForm {
 public:
  explicit TKxProfilerAreaForm(TComponent* AOwner);
  String ClassName() const override { return u"TKxProfilerAreaForm"; }

  void SetProfilerArea(const Ref<IKxProfilerAreaFrame>& AValue) { fProfilerArea = AValue; }
  const Ref<IKxProfilerAreaFrame>& ProfilerArea() const { return fProfilerArea; }
  // The control the panel sits in; setting it moves the panel there and drops the form's window.
  TWinControl* DockTo() const;
  void SetDockTo(TWinControl* AValue);
  void ActivateFrameForm();
  void DeactivateFrameForm();
  // Nil statistics are an assertion failure.
  void UpdateData(const Ref<IKxMethodStatistics>& AStatistics);

  virtual void InitializeForm() {}
  // What the window's method-detail label gives the focus to.
  virtual TWinControl* GetFocusControl() { return nullptr; }

  TKCLPanel* pnFrame = nullptr;
  TKCLLabel* lblDescription = nullptr;

 protected:
  virtual void DoUpdateData(const Ref<IKxMethodStatistics>& AStatistics) { (void)AStatistics; }

 private:
  Ref<IKxProfilerAreaFrame> fProfilerArea;
};

// A detail form that adds nothing to the base, under its own class name.
class TKxProfilerPlainAreaForm : public TKxProfilerAreaForm {
 public:
  TKxProfilerPlainAreaForm(TComponent* AOwner, const String& AClassName)
      : TKxProfilerAreaForm(AOwner), fClassName(AClassName) {}
  String ClassName() const override { return fClassName; }

 private:
  String fClassName;
};

// Makes the detail form of a form class name (an unknown name gives the base form), binds it to
// AArea and initialises it.
TKxProfilerAreaForm* NewProfilerAreaForm(const String& AFormClass, TComponent* AOwner,
                                         const Ref<IKxProfilerAreaFrame>& AArea);
// Puts NewProfilerAreaForm in place as the helpers' form factory.
void InstallProfilerAreaForms();

}  // namespace kx
