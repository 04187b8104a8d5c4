// The project extension that puts the framework's configuration sections, environment and small
// services into the application contexts: most into the process's root context, the ones that
// belong to one project into the project's own.
#pragma once

#include "app/uProjectExtension.h"

namespace kx {

class TKxKestrelProject : public TKxProjectExtension {
 public:
  String ClassName() const override { return u"TKxKestrelProject"; }

 protected:
  void DoRegisterAplicationContextExtensions(IKxProject* AProject, IKxApplicationContext* ATopAppContext) override;
};

}  // namespace kx
