// The drawing layer's start and end. Its globals (the default font, the text metric provider, the
// picture formats, the active style with the system look, the style hooks) are set to their first
// state by InitializeGraphics and let go by FinalizeGraphics, so a process can start and stop the
// framework more than once; the library's start-up list runs both. FinalizeGraphics also lets go
// of the calling thread's text layout fonts (ReleaseThreadFonts).
#pragma once

namespace kx {

void InitializeGraphics();
void FinalizeGraphics();

// Lets go of the calling thread's text layout fonts: Pango keeps a font map per thread, with its
// fonts and their patterns, until the thread asks for none or ends; the process's main thread
// never ends before the exit, so the module's start list runs this as a per-thread finalizer.
void ReleaseThreadFonts();

}  // namespace kx
