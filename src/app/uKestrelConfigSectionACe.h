// The configuration-section services of the framework file "KESTREL.CFG" in the framework
// package folder. The file is found by its exact name first, then by a name that differs only
// in case; when neither is there, the exact name is what the service reports and looks for.
#pragma once

#include "app/uCfgReaderACe.h"

namespace kx {

inline constexpr StringView SKestrelConfigFile = u"KESTREL.CFG";

// The file AFileName in AFolder (which ends with '/'): the exact name, else the one that equals
// it without regard to case, else the exact name.
String FixedFileIn(StringView AFolder, StringView AFileName);

class TKxKestrelConfigSectionACe : public TKxConfigSectionACe {
 public:
  String ClassName() const override { return u"TKxKestrelConfigSectionACe"; }

 protected:
  String GetDefaultConfigFileName() override;
};

}  // namespace kx
