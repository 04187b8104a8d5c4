// What the dialogs' settings walk needs of a roll combo edit: whether the user changed the edit's
// display settings from its defaults, and those settings packed into one text and applied from
// it. The roll combo edit implements this declaration; a control that does not answer it takes no
// part in the walk, so until the edit exists every dialog stores an empty list.
//
// Nothing fixes an identifier for this interface; the one below is this build's own.
#pragma once

#include "platform/rtl/Interfaces.h"

namespace kx {

class IKxRollComboEditSettings : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{313AF67F-52D9-48D1-B169-F86B1AFDB2CD}");
  // True when the current display settings differ from the edit's defaults.
  virtual bool IsExtraPropertiesSet() = 0;
  // The current display settings as one opaque text.
  virtual String GetPackedExtraProperties() = 0;
  // Applies a text that GetPackedExtraProperties produced.
  virtual void SetPackedExtraProperties(const String& AText) = 0;
};

}  // namespace kx
