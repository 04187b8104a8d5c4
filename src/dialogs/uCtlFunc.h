// The helpers that forms and dialogs use on their controls: a whole group of controls switched
// to read-only in one call, text measured in a control's font, borderless panels, whether a
// control is really on screen, a form's placement saved to and restored from a parameter set,
// controls and menu items found by name, combo boxes filled from texts and a grid column
// stretched over the room the others leave.
//
// Choices of this build:
// - SetReadOnly knows its classes by name through the run-time class ancestry, so the grid, the
//   code editor, the speed buttons and the component tree view of libraries above this one are
//   recognised without being linked. The dialogs layer installs it as the data layer's
//   read-only switch when it is initialised.
// - The platform's fonts carry their height in pixels, so measuring with or without the control
//   font's density gives the same width; the density still travels with the canvas font. The
//   screen's device context is a one-pixel offscreen surface measured by the same text metrics.
// - ChangeTabStyle acts only on Windows XP; the Linux build never is, so it changes nothing.
// - GetToolbarMinWidth takes any windowed control (a toolbar included) and reads its visible
//   children. FitGridColumn is a template over the data-aware grid, which lies above this
//   library; it reads the options by their fixed set positions (indicator 3, column lines 5).
// - The show command of a placement: 0 hidden, 1 normal, 2 minimised, 3 maximised.
// - Assertions name the unit "base/lib/cmpl/uCtlFunc" with line numbers of this build.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

class TCanvas;
class TKxPanel;
class TKxParameters;

enum TKxAverageSize : std::uint8_t { dtMin, dtAverage, dtMax };

inline constexpr std::uint32_t KM_SETREADONLY = 0x2B0E;
inline constexpr StringView kCtlFuncUnit = u"base/lib/cmpl/uCtlFunc";

// The placement keys of a parameter set.
inline constexpr StringView kPlacementTop = u"Top";
inline constexpr StringView kPlacementLeft = u"Left";
inline constexpr StringView kPlacementWidth = u"Width";
inline constexpr StringView kPlacementHeight = u"Height";
inline constexpr StringView kPlacementState = u"State";

struct CFxCtrls {
  CFxCtrls() = delete;
  // True when the control took the state as read-only rather than as disabled.
  static bool SetReadOnly(TControl* AControl, bool AReadOnly);
  static int TextToPixels(TControl* AControl, StringView AText, bool APreservePixelsPerInch);
  static int TextToPixels(TCanvas& ACanvas, TControl* AControl, StringView AText, bool APreservePixelsPerInch);
  static int CharsToPixels(TControl* AControl, int ACountChars, TKxAverageSize AAverageSize,
                           bool APreservePixelsPerInch);
  static int CharsToPixels(TCanvas& ACanvas, TControl* AControl, int ACountChars, TKxAverageSize AAverageSize,
                           bool APreservePixelsPerInch);
  static TKxPanel* CreateBorderedPanel(TComponent* AOwner, TWinControl* AParent, const String& AName,
                                       int ABorderWidth, TAlign AAlign);
  static TKxPanel* CreateLabelPanel(TComponent* AOwner, TWinControl* AParent, TCustomLabel* ALabel);
  static void PassPanelUnderAllLabels(TWinControl* AControl);
  static int GetToolbarMinWidth(TWinControl* AToolbar);
  static bool IsDisplayed(TWinControl* AWinControl);
  static void ChangeTabStyle(TWinControl* AControl);
};

void SetControlsReadOnly(std::initializer_list<TControl*> AControls, bool AReadOnly);
void SetControlsReadOnly(const std::vector<TControl*>& AControls, bool AReadOnly);
void SetControlsVisible(std::initializer_list<TControl*> AControls, bool AVisible);
int ControlTextToPixels(TControl* AControl, StringView AText);
void FocusControlIfAssigned(TWinControl* AControl);
// Depth first; with AClass, only a control of exactly that class matches.
TControl* FindControlByName(TWinControl* AParent, StringView AName, TClass AClass = nullptr);
void FillComboBoxItems(TCustomComboBox* ACombo, const std::vector<String>& AItems, bool AValuesAlways);

void GetFormPlacement(TCustomForm* AForm, int& ATop, int& ALeft, int& AWidth, int& AHeight, int& AShowCommand);
void SaveFormPlacement(TCustomForm* AForm, TKxParameters* AParams);
void LoadFormPlacement(TCustomForm* AForm, TKxParameters* AParams);
void SetFormPlacement(TCustomForm* AForm, int ATop, int ALeft, int AWidth, int AHeight, int AShowCommand);
// Gives a resizable form that has no least size of its own the size it has now, its design size at
// the screen's density, as its least (cut to the work area, which it must still fit; less the
// rounding of a size scaled there from another density): the window manager is told it, and a
// kept place is held to it (SetBounds), however small it was kept.
void HoldToDesignSize(TCustomForm* AForm);

// The width column AIndex should get so that the columns fill the client area: the widths of
// the columns (AIndex's replaced by AWidth), the indicator and column lines counted; -1 when the
// column keeps its width.
int FitGridColumnWidth(const std::vector<int>& AWidths, int AIndex, int AWidth, bool AIndicator, bool AColLines,
                       int AClientWidth);

template <class TGrid>
void FitGridColumn(TGrid& AGrid, int AIndex, int AWidth) {
  auto& columns = AGrid.Columns();
  const int count = columns.Count();
  if (count == 0) return;
  if (AIndex < 0 || AIndex >= count) AIndex = count - 1;
  if (AWidth < 0) AWidth = columns.Items(AIndex)->DefaultWidth();
  std::vector<int> widths;
  for (int i = 0; i < count; ++i) widths.push_back(columns.Items(i)->Width());
  const auto bits = AGrid.Options().Bits();
  const bool indicator = (bits & (1u << 3)) != 0;
  const bool colLines = (bits & (1u << 5)) != 0;
  const int width = FitGridColumnWidth(widths, AIndex, AWidth, indicator, colLines, AGrid.ClientWidth());
  if (width >= 0) columns.Items(AIndex)->SetWidth(width);
}

// Installs CFxCtrls.SetReadOnly as the data layer's read-only switch.
void InitializeCtlFunc();
void FinalizeCtlFunc();

}  // namespace kx
