// The style manager and the image lists as the start-up of a library sees them: the visual layer
// implements both and installs its classes into the GUI project's container; until then the
// container makes the do-nothing stand-ins declared beside the GUI project.
#pragma once

#include <cstdint>

#include "core/KxAppServices.h"
#include "platform/gfx/Colors.h"
#include "platform/rtl/Strings.h"

namespace kx {

// The look the user chose: the system's, the system's with the maker's colours forced, the maker's.
enum TSelectedStyle : std::uint8_t { ssSystem, ssSystemForcedTollan, ssTollan };

class IKxTollanStyleManagerACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{06A727BA-1E2D-4BE2-B96D-32BEC2E31098}");
  // Selects ADefault as both the selected and the default style; reads no stored choice.
  virtual void SetStyleFromRegistry(TSelectedStyle ADefault) = 0;
  // The selected style; the stand-ins that load no style answer the maker's.
  virtual TSelectedStyle GetSelectedStyle() { return ssTollan; }
  // The colour of an acl_ name in the loaded colour table; before any table is loaded a name
  // the table lacks is white ($FFFFFF), which is all a manager that loads none answers.
  virtual TColor GetTOLLANColor(StringView AColorName) {
    (void)AColorName;
    return 0xFFFFFF;
  }
};

class IKxImageListACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{D54B74DA-C53F-40F6-B971-53CD92AFEC92}");
};

}  // namespace kx
