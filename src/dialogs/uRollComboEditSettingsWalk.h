// The walk that moves the display settings of a dialog's roll combo edits between the edits and
// one list parameter of the dialog's stored settings. Each edit's entry is named by the path of
// windowed controls from the starting control down to it ("\Dlg\Pnl\Ed" for an edit Ed on a
// panel Pnl of a dialog Dlg started with an empty path), so edits of the same name on different
// panels keep apart. Only edits whose settings differ from their defaults are written; an entry
// that matches no edit any more is ignored on loading and, as saving starts from an empty list,
// is gone after the next save.
//
// Choices of this build: the names are settings keys, not file-system paths, so their steps are
// joined with a backslash on every platform. A control takes part when it answers
// IKxRollComboEditSettings. AParam is the dtList parameter itself, whose members are the entries.
#pragma once

#include "platform/rtl/Strings.h"

namespace kx {

class TKxParameter;
class TWinControl;

void SaveRollComboEdits(TKxParameter* AParam, TWinControl* AControl, const String& APath);
void LoadRollComboEdits(TKxParameter* AParam, TWinControl* AControl, const String& APath);

}  // namespace kx
