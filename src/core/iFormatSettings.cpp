/*
 * Builds the number and date settings once per thread and hands out copies of them. The first
 * request in a thread creates the platform settings, normalises their short date format and caches
 * the result. The start-up correction puts the process-wide defaults through the same
 * normalisation and carries their separator and date format over into the calling thread's cache.
 */
#include "core/iFormatSettings.h"

#include "core/KxFinalizers.h"

namespace kx {

namespace kx_format_settings {

struct ThreadSettings {
  TFormatSettings value;
  bool built = false;
};

ThreadSettings& Cache() { return TKxThreadState<ThreadSettings>::Get(); }

ThreadSettings& BuiltCache() {
  ThreadSettings& cache = Cache();
  if (!cache.built) {
    // The Linux build's answer for the thread's locale is the fixed Slovak table.
    cache.value = TFormatSettings::Create();
    NormalizeShortDateFormat(cache.value);
    cache.built = true;
  }
  return cache;
}

void ReleaseThreadSettings() { TKxThreadState<ThreadSettings>::Release(); }

bool IsDateLetterOrBlank(char16_t c) {
  switch (c) {
    case u' ':
    case u'/':
    case u'D':
    case u'G':
    case u'M':
    case u'Y':
    case u'd':
    case u'g':
    case u'm':
    case u'y':
    case u'\u00A0':
      return true;
    default:
      return false;
  }
}

}  // namespace kx_format_settings

void NormalizeShortDateFormat(TFormatSettings& settings) {
  for (char16_t c : settings.ShortDateFormat) {
    if (!kx_format_settings::IsDateLetterOrBlank(c)) {
      settings.DateSeparator = c;
      break;
    }
  }
  // With "d. M. yyyy" the loop above picks '.' as the separator, and this pass drops the blanks
  // and yields "d/M/yyyy".
  String format;
  format.reserve(settings.ShortDateFormat.size());
  for (char16_t c : settings.ShortDateFormat) {
    if (c == u' ' || c == u'\u00A0') continue;
    format.push_back(c == settings.DateSeparator ? u'/' : c);
  }
  settings.ShortDateFormat = format;
}

TFormatSettings KRLFormatSettings::New() { return kx_format_settings::BuiltCache().value; }

void KRLFormatSettings::CorrectFormatSettings() {
  TFormatSettings& defaults = FormatSettings();
  NormalizeShortDateFormat(defaults);
  // The cache is built before the two fields are stored; on an unbuilt cache, the first later New
  // would overwrite them.
  kx_format_settings::ThreadSettings& cache = kx_format_settings::BuiltCache();
  cache.value.DateSeparator = defaults.DateSeparator;
  cache.value.ShortDateFormat = defaults.ShortDateFormat;
}

void InitializeKRLFormatSettings() { RegisterFinalizeProc(&kx_format_settings::ReleaseThreadSettings); }

void FinalizeKRLFormatSettings() { UnregisterFinalizeProc(&kx_format_settings::ReleaseThreadSettings); }

}  // namespace kx
