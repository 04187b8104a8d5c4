/*
 * Supplies the detail panels of profiler areas and picks the form type for an area by class name.
 * The factory binds the area and then initialises the form. After that the panel can be docked
 * elsewhere, shown or hidden by itself, and statistics given to UpdateData reach the derived form
 * through DoUpdateData.
 */
#include "profilerw/rProfilerArea.h"

#include "controls/uKCLLabel.h"
#include "controls/uKCLPanel.h"
#include "profilerw/rProfilerAreaForms.h"

namespace kx {

TKxProfilerAreaForm::TKxProfilerAreaForm(TComponent* AOwner) : TForm(AOwner) {
  SetBounds(0, 0, 500, 160);
  pnFrame = new TKCLPanel(this);
  pnFrame->SetParent(this);
  pnFrame->SetAlign(alClient);
  pnFrame->SetBevelOuter(bvNone);
  lblDescription = new TKCLLabel(this);
  lblDescription->SetParent(pnFrame);
  lblDescription->SetBounds(8, 8, 200, 15);
  lblDescription->SetCaption(String(SProfilerNoDetail));
}

TWinControl* TKxProfilerAreaForm::DockTo() const { return pnFrame->Parent(); }

void TKxProfilerAreaForm::SetDockTo(TWinControl* AValue) {
  // The panel moves out first, because destroying the form's window would take the windows of
  // controls still inside it along.
  pnFrame->SetParent(AValue);
  DestroyHandle();
}

void TKxProfilerAreaForm::ActivateFrameForm() { pnFrame->Show(); }

void TKxProfilerAreaForm::DeactivateFrameForm() { pnFrame->Hide(); }

void TKxProfilerAreaForm::UpdateData(const Ref<IKxMethodStatistics>& AStatistics) {
  // Checked here once, so the DoUpdateData overrides dereference the statistics without a test of
  // their own.
  Assert(static_cast<bool>(AStatistics), u"kx/profilere/rProfilerArea", __LINE__);
  DoUpdateData(AStatistics);
}

TKxProfilerAreaForm* NewProfilerAreaForm(const String& AFormClass, TComponent* AOwner,
                                         const Ref<IKxProfilerAreaFrame>& AArea) {
  TKxProfilerAreaForm* form;
  if (AFormClass == u"TKxProfilerPSAAreaForm")
    form = new TKxProfilerPSAAreaForm(AOwner);
  else if (AFormClass == u"TKxProfilerAppServerAreaForm")
    form = new TKxProfilerAppServerAreaForm(AOwner);
  else if (AFormClass == u"TKxProfilerTCPAreaForm")
    form = new TKxProfilerTCPAreaForm(AOwner);
  else if (AFormClass == u"TKxProfilerAreaForm")
    form = new TKxProfilerAreaForm(AOwner);
  else
    form = new TKxProfilerPlainAreaForm(AOwner, AFormClass);
  // The area is set first so that an InitializeForm override can already read ProfilerArea.
  form->SetProfilerArea(AArea);
  form->InitializeForm();
  return form;
}

void InstallProfilerAreaForms() {
  SetProfilerAreaFormFactory([](const String& AFormClass, TComponent* AOwner,
                                const Ref<IKxProfilerAreaFrame>& AArea) -> TForm* {
    return NewProfilerAreaForm(AFormClass, AOwner, AArea);
  });
}

}  // namespace kx
