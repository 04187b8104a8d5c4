// The project extension that shows a stop box when the project reports an error while its
// context is interactive; a context that is not interactive shows nothing.
//
// Choice: a library's project has no application title (it refuses the question), so the box is
// then captioned with the project's name instead of ending in that refusal.
#pragma once

#include "app/uProjectExtension.h"

namespace kx {

class TKxMessageBoxWhenErrorProject : public TKxProjectExtension {
 public:
  String ClassName() const override { return u"TKxMessageBoxWhenErrorProject"; }

  virtual void ShowError(IKxProject* AProject, const String& AMessage);

 protected:
  void DoOnError(IKxProject* AProject, const Exception* E, const String& AMessage) override;
  void DoOnUnhandledException(IKxProject* AProject, const Exception* E, const String& AMessage) override;
};

}  // namespace kx
