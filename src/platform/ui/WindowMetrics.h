// A window's density and the sizes of its standard parts at that density, as a platform that
// scales per monitor answers them: the fixed system metrics are those of a 96-pixels-per-inch
// desktop, and the scroll bars' (their width, arrows and least thumb) grow with the window's
// pixels per inch, 17 pixels at 96 and 26 at 144.
//
// Choice of the Linux build: a window's density is its form's (the monitor's the form was last
// scaled for); a window on no form (a popup list, a hint) has the density of the monitor it lies
// on.
#pragma once

#include "platform/ui/MessageQueue.h"

namespace kx {

int GetDpiForWindow(HWND AWindow);
// A size given for 96 pixels per inch at that density, halves away from zero (unchanged at 96 and
// for a density of 0 or less).
int ScaleForDpi(int AValue, int ADpi);
// The metric for that density: the scroll bars' sizes scaled from 96 pixels per inch, every
// other metric as GetSystemMetrics answers it.
int GetSystemMetricsForDpi(int AIndex, int ADpi);

}  // namespace kx
