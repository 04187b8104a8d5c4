// The small pieces around the multi-column grid that other code leans on: the data link through
// which the grid hears its data set, the column-width setting text with which the grid's column
// widths are recorded and restored ("colCode=80;colName=200;", widths at 96 pixels per inch),
// the text measure of auto-sized columns, the flash-on-focus answer and the flash of the active
// control that the framework data set asks for after it focused a field's control.
//
// Choices of this build: the pause between two flash colours goes through a replaceable pause
// (the thread's sleep unless a test sets its own); the data set's focus-highlight seam is given
// the flash-on-focus answer and the flash of the active control by InitializeKxGridLink, which
// the grid unit runs when it starts, so that FlashActiveControl (the data unit's entry) flashes.
#pragma once

#include <cstdint>
#include <functional>

#include "bizgrids/uKxMultiGrid.h"
#include "controls/uDataSetLinks.h"
#include "platform/ui/Controls.h"

namespace kx {

class TKxGridLink : public TKxDataLink {
 public:
  TKxGridLink();
  String ClassName() const override { return u"TKxGridLink"; }

  TKxMultiGrid* Grid() const { return FGrid; }
  void SetGrid(TKxMultiGrid* AGrid) { FGrid = AGrid; }
  // The grid changed the current record since the last update.
  bool IsModified() const { return FModified; }
  bool InUpdateData() const { return FInUpdateData; }
  void Modified() { FModified = true; }
  // A modified record announces a change of all fields; an unmodified one is cancelled.
  void Reset();

 private:
  void LinkActiveChanged(void*);
  void LinkDataSetChanged(void*);
  void LinkDataSetScrolled(int ADistance);
  void LinkFocusControl(TField** AField);
  void LinkEditingChanged(void*);
  void LinkRecordChanged(TField* AField);
  void LinkUpdateData(void*);

  TKxMultiGrid* FGrid = nullptr;
  bool FModified = false;
  bool FInUpdateData = false;
};

// Every column but the elastic ones, the attached ones first, then those of hidden lines; a
// hidden column by the width it had before it was hidden.
String GetColumnWidthsSetting(TKxMultiGrid* AGrid);
// Names compare ignoring case; the first attached column of a name takes the width. A width
// that is no decimal integer raises EConvertError, but only for a name that matches a column.
void SetColumnWidthsSetting(TKxMultiGrid* AGrid, const String& ASetting);
// The text's width in the grid's font plus the larger of the width of "X" and 10.
int GetColumnTextWidth(TKxMultiGrid* AGrid, StringView AText);

// False for the module's life: the data set never flashes the control it focused.
bool GetGridFlashOnFocus();
// Flashes an edit, combo box or calendar with a published Color five times between the
// validation and the highlight colour; a custom control passes the flash to the first windowed
// child that takes it. True when AControl itself flashed.
bool FlashControl(TControl* AControl);
// FlashControl of the screen's active control, when there is one. The data unit's
// FlashActiveControl reaches it through the focus-highlight seam once the grid unit started.
void FlashScreenActiveControl();

using TKxFlashPause = std::function<void(std::uint32_t AMilliseconds)>;
// Nil puts the thread's sleep back.
void SetFlashPause(TKxFlashPause APause);

void InitializeKxGridLink();
void FinalizeKxGridLink();

}  // namespace kx
