// Where the driver's dialogs show: on the X display DISPLAY names, through the display plugin
// beside the module, or painted into a PNG file.
//
// edit, send --visual and receive --visual without a display (DISPLAY unset, its server not
// answering, the plugin missing beside the module, an unknown KESTREL_DISPLAY) fail before the
// module is loaded: the module would paint the dialog offscreen, where it answers as cancelled.
// KESTREL_DISPLAY=offscreen asks for exactly that, and is let through. The X server is asked with
// xcb_connect from libxcb loaded by dlopen, so that the host links no X library.
//
// --png IMAGE: the module's offscreen display paints the first dialog that opens into a temporary
// file and cancels it, from a script the host hands over in KESTREL_OFFSCREEN_SCRIPT; only a
// complete picture is then written to IMAGE, by the file rules (Files.h). No dialog, or a picture
// that could not be painted whole, leaves IMAGE as it was and ends the command with status 1.
#pragma once

#include <string>

#include "Files.h"

namespace kx::hbdhost {

// Why a dialog cannot be shown on a display, or empty when it can.
std::string NoDisplay(const std::string& AModule);
// Ends the command when NoDisplay has a reason; otherwise, for dialogs on X, hands the module a
// note (KESTREL_DISPLAY_REPORT) its display writes into when it loses its connection.
void RequireDisplay(const std::string& AModule);
// Whether the dialogs go to an X server (no offscreen display asked for).
bool DialogsOnX();
// After a dialog on an X server (AOnX), ends the command when the display went away meanwhile:
// the kernel then cancels the dialog and every box or chooser over it, and the driver's answer
// says only that nothing was done. Gone is the server that no longer answers the host's own
// connection, or the module's connection that the server ended (its note says so). So too when
// another program destroyed or hid the dialog's own window (not a box's or a chooser's over it,
// whose cancel leaves the dialog to a person): its cancel was nobody's answer. AOutcome: what it
// left ("FILE is unchanged").
void RequireDisplayKept(bool AOnX, const std::string& AModule, const std::string& AOutcome);

class TDialogImage {
 public:
  // Checks IMAGE and sets up the painting; before the module is loaded, which reads the settings
  // when it starts.
  void Prepare(const std::string& AImage);
  bool Active() const { return !fImage.empty(); }
  // Whether the module has painted anything yet (a dialog opened).
  bool Painted() const;
  const std::string& Image() const { return fImage; }
  // Writes IMAGE from the picture painted, and says so; ends the command when there is none.
  void Publish();

 private:
  std::string fImage;
  TTemporaryFile fPicture;
  TTemporaryFile fScript;
};

}  // namespace kx::hbdhost
