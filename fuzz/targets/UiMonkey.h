// What the visual layer's fuzz target shares between its scene files: the stage that turns the
// input into user events on a window, and the rule for what may leave an event.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

#include "FuzzSupport.h"
#include "platform/ui/Forms.h"

namespace kx::fuzz::ui {

// Anything but the framework's own errors leaving an event is a fault the fuzzer must see.
template <typename F>
void Event(F&& AAction) {
  try {
    AAction();
  } catch (const Exception&) {
  } catch (const std::exception& E) {
    std::fprintf(stderr, "an exception left an event: %s\n", E.what());
    std::abort();
  } catch (...) {
    std::fprintf(stderr, "something not an exception left an event\n");
    std::abort();
  }
}

// What waits in the queue, delivered.
void Pump();

// Where events happen: the scene's window, and the controls in it.
class TStage {
 public:
  explicit TStage(TFuzzInput& AInput) : fInput(AInput) {}
  TFuzzInput& Input() { return fInput; }
  // A point in the window's rectangle grown by a margin, so that points outside it come too.
  TPoint PointIn(TWinControl& AWindow);
  // Runs events on AWindow until the input ends, AClosed says so or, at a depth above 0 (a modal
  // loop's share), an end-of-loop event.
  void Run(TCustomForm& AWindow, const std::function<bool()>& AClosed, int ADepth);
  // Shows a modeless form and runs events on it until the input ends or the form is closed. With
  // AFreeable the scene made the form's controls and holds no pointer to them, so the input may
  // free them as a program frees its own (a dialog's controls are its fields: freeing one would
  // only show the dialog using what it was told it owns).
  void RunShown(TCustomForm& AForm, bool AFreeable);
  // What a program does to the scene's data underneath its windows, when it has data.
  std::function<void(std::uint8_t AWhat)> DataEvent;

 private:
  void Step(std::uint8_t AKind, TCustomForm& AWindow);
  TFuzzInput& fInput;
  // The form whose own controls may be freed; none while a dialog runs.
  TCustomForm* fFreeable = nullptr;
};

// The grids' scenes (a file of their own: their headers and the controls' clash in one unit).
void StringGridScene(TStage& AStage);
void DataGridScene(TStage& AStage);
void MultiGridScene(TStage& AStage);

}  // namespace kx::fuzz::ui
