/*
 * Looks the style manager up in the application context on each colour request, keeping no
 * reference between calls, and swaps the platform's default font data at start-up and shut-down.
 */
#include "controls/iKCLStyles.h"

#include "app/iTollanStyleManagerACe.h"
#include "controls/iDPIScaling.h"
#include "core/KxAppServices.h"
#include "platform/gfx/Fonts.h"

namespace kx {

namespace {
Ref<IKxTollanStyleManagerACe> StyleManager() {
  Ref<IKxTollanStyleManagerACe> manager;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (context) Supports<IKxTollanStyleManagerACe>(context.get(), manager);
  return manager;
}
}  // namespace

TColor GetTOLLANColor(StringView AColorName) {
  const Ref<IKxTollanStyleManagerACe> manager = StyleManager();
  return manager ? manager->GetTOLLANColor(AColorName) : static_cast<TColor>(0xFFFFFF);
}

void InitializeKCLStyles() {
  TFontData data = DefaultFontData();
  // A negative height means character height: 11 pixels at 96 per inch are 8.25 points.
  data.Height = CFxDPIScaling::ScaleValue(-11);
  data.Name = SKCLDefaultFontName;
  SetDefaultFontData(data);
}

void FinalizeKCLStyles() { ResetDefaultFontData(); }

}  // namespace kx
