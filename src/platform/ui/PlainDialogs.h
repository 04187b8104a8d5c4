// The system message box and the file dialogs as plain forms of the standard controls, for a
// display backend that shows real windows but has no native dialogs of its own. They run modally
// on the backend installed.
//
// Choices of the Linux build: the box is a dialog-frame form centred on its owner (else on the
// screen), the icon its flags ask for (stop, question, exclamation, information: a disc with its
// sign) at the top left, the text as one label a line beside it, the buttons right-aligned
// beneath them; the file dialog is one edit holding the path (the initial folder joined with the
// file name) with OK and Cancel.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/ui/DisplayBackend.h"

namespace kx {

class TCustomForm;

// The box's form, not shown yet: its buttons answer the ids (IDOK ...) as modal results.
TCustomForm* CreatePlainMessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                                   const std::vector<String>& ALabels);
int ShowPlainMessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                        const std::vector<String>& ALabels);

TCustomForm* CreatePlainFileDialog(const TFileDialogRequest& ARequest);
bool ShowPlainFileDialog(const TFileDialogRequest& ARequest, std::vector<String>& AFiles);

}  // namespace kx
