// What the home-banking drivers share around a transfer: the default statement file in the import
// folder, and the error texts that a non-visual run collects in its working parameter set instead
// of showing them.
#pragma once

#include "persist/uKxParameters.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SErrorMessageNV = u"ErrorMessage_NV";

class CFxHBDUtil {
 public:
  CFxHBDUtil() = delete;

  // When the settings switch the default import file on, ADefaultImportFileName becomes the
  // folder named by AImportPathParamName joined with the trimmed default name, and the answer is
  // whether that file exists (the name is emptied when it does not). Without the three settings,
  // or with the switch off, false and ADefaultImportFileName as it was.
  static bool ExistsDefaultImportFileName(const TKxParameters& AHBDParams, StringView AImportPathParamName,
                                          String& ADefaultImportFileName);
};

// Appends AText, on a new line unless the parameter's text is blank, to the string parameter
// AParamName of AParams (made when missing); nothing for a null set.
void AppendParamText(TKxParameters* AParams, StringView AText, StringView AParamName);
// AppendParamText under "ErrorMessage_NV".
void AddErrorMessageNV(TKxParameters* AParams, StringView AText);

}  // namespace kx
