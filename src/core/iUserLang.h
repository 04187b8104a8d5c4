// The language of the user interface, for code that picks texts or help by language.
#pragma once

#include "platform/rtl/Strings.h"

namespace kx {

class CFxUserLang {
 public:
  CFxUserLang() = delete;
  // "cs", whatever the localization.
  static String UserLanguage() { return u"cs"; }
};

}  // namespace kx
