#include "controls/iKCLStyles.h"

#include "controls/iDPIScaling.h"
#include "platform/gfx/Fonts.h"

namespace kx {

void InitializeKCLStyles() {
  TFontData data = DefaultFontData();
  data.Height = CFxDPIScaling::ScaleValue(-11);
  data.Name = SKCLDefaultFontName;
  SetDefaultFontData(data);
}

void FinalizeKCLStyles() { ResetDefaultFontData(); }

}  // namespace kx
