// The framework format settings: the platform's locale number and date settings with the short
// date format normalised (no blanks, "/" standing for the date separator), built once per thread.
// Every framework text form of a number or a date is written and read with them.
#pragma once

#include "platform/rtl/FormatSettings.h"

namespace kx {

class KRLFormatSettings {
 public:
  KRLFormatSettings() = delete;

  // A copy of the calling thread's settings; the first call in a thread builds them.
  static TFormatSettings New();
  // Normalises the platform's process-wide default settings the same way and stores the
  // resulting date separator and short date format into the calling thread's settings too.
  // Meant for start-up: the process-wide settings are written without a lock.
  static void CorrectFormatSettings();
};

// The normalisation itself: the date separator becomes the first character of the short date
// format that is no blank, no "/" and none of the letters d, g, m, y (the platform's separator
// stays when there is none); the short date format loses its blanks and no-break spaces and
// writes "/" where it had the separator.
void NormalizeShortDateFormat(TFormatSettings& settings);

// Start-up and shutdown of the unit: the per-thread finalizer that releases a thread's settings
// is registered, and unregistered (which releases the calling thread's settings at once).
void InitializeKRLFormatSettings();
void FinalizeKRLFormatSettings();

}  // namespace kx
