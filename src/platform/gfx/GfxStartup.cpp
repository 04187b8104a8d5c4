/*
 * Start and end run the same reset, so both leave the globals in one state; the end then also
 * drops the calling thread's Pango font map.
 */
#include "platform/gfx/GfxStartup.h"

#include <pango/pangocairo.h>

#include "platform/gfx/Fonts.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Themes.h"

namespace kx {

namespace {
void ResetAll() {
  ResetDefaultFontData();
  SetTextMetricProvider(nullptr);
  TPicture::ResetFileFormats();
  TStyleManager::Reset();
  TStyleEngine::Reset();
}
}  // namespace

void InitializeGraphics() { ResetAll(); }

void FinalizeGraphics() {
  ResetAll();
  ReleaseThreadFonts();
}

void ReleaseThreadFonts() { pango_cairo_font_map_set_default(nullptr); }

}  // namespace kx
