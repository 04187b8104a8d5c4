// The keys a user types in the framework's dialogs and controls, as one table of key paths: each
// path builds its form, names the control that has the focus, lists the strokes and checks what
// they did. The table is typed through whichever display backend runs it: the offscreen
// backend's key injector, or the X11 plugin under Xvfb through XTEST, so both see the same
// routing (WM_GETDLGCODE, CM_CHILDKEY, CM_DIALOGKEY, CM_DIALOGCHAR and the accelerators).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/ShiftState.h"
#include "platform/ui/Forms.h"

namespace kx::test {

struct TStroke {
  std::uint16_t Key = 0;
  TShiftState Shift;
};

// A form of one path with what its check looks at; the form goes with the scene.
class TKeyScene {
 public:
  virtual ~TKeyScene() = default;
  // The form was shown: what needs a shown form (a grid's editor) happens now.
  virtual void Shown() {}
  std::unique_ptr<TCustomForm> Form;
  // The control focused before the first stroke.
  TWinControl* Start = nullptr;
};

struct TKeyPath {
  const char* Name;
  std::function<std::unique_ptr<TKeyScene>()> Make;
  std::vector<TStroke> Strokes;
  // Checks the scene after the strokes (gtest expectations).
  std::function<void(TKeyScene&)> Check;
};

const std::vector<TKeyPath>& KeyPaths();

// The framework's libraries the scenes stand on, started after the window kernel and its
// display backend, and finished before them.
void StartKeyPathLibraries();
void FinishKeyPathLibraries();

}  // namespace kx::test
