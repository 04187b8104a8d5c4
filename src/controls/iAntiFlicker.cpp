/*
 * Holds back painting and alignment of a control while a procedure runs, using one shared set of
 * controls in progress. Run enters the control before suspending it and removes it on success and
 * failure alike.
 */
#include "controls/iAntiFlicker.h"

#include <set>

#include "controls/uHelperTWinControl.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

std::set<TWinControl*>& Suspended() {
  static std::set<TWinControl*> controls;
  return controls;
}

void SetRedraw(TWinControl* AControl, bool AOn) {
  // Windows answers 0 to a handled WM_SETREDRAW, so another result is raised as an error.
  if (AControl->Perform(WM_SETREDRAW, AOn ? 1 : 0) != 0) throw EKCLSetRedraw(SKCLSetRedrawNotSupported);
}

}  // namespace

bool CFxAntiFlicker::Active() { return !Suspended().empty(); }

void CFxAntiFlicker::Run(TWinControl* AControl, const TProc& AProc, bool AWithDisableRedraw, bool AWithDisableAlign) {
  if (AControl == nullptr) {
    AProc();
    return;
  }
  const bool redraw = AWithDisableRedraw && IsOnVisiblePage(AControl);
  if (Suspended().contains(AControl)) {
    AProc();
    return;
  }
  Suspended().insert(AControl);
  auto resume = [&] {
    // Alignment resumes before painting, so the repaint shows the final layout.
    if (AWithDisableAlign) AControl->EnableAlign();
    if (redraw) {
      SetRedraw(AControl, true);
      AControl->InvalidateAll();
    }
  };
  try {
    if (redraw) SetRedraw(AControl, false);
    if (AWithDisableAlign) AControl->DisableAlign();
    try {
      AProc();
    } catch (...) {
      try {
        resume();
      } catch (...) {
        // The procedure's own error is the one that goes on.
      }
      throw;
    }
    resume();
  } catch (...) {
    // An entry left behind would make later calls look nested and skip the suspension.
    Suspended().erase(AControl);
    throw;
  }
  Suspended().erase(AControl);
}

void InitializeAntiFlicker() { Suspended().clear(); }
void FinalizeAntiFlicker() { Suspended().clear(); }

}  // namespace kx
