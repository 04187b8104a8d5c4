#include "platform/gfx/GfxStartup.h"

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

void FinalizeGraphics() { ResetAll(); }

}  // namespace kx
