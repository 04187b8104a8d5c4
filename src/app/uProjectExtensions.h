// The project's list of extensions: registration connects each extension to the list's
// application context, and every event goes to the extensions in the order of registration. A
// broadcast has no exception handling: the first extension that raises ends it, and the later
// ones do not see the event. The register and initialise events are framed by enter and leave
// lines in the project's log.
//
// Sound where the original was not: after Dispose a broadcast reaches nobody (the original went on
// into the freed list), and RegisterExtension raises EProjectExtensions.
#pragma once

#include "app/iProjectExtension.h"
#include "core/KxCollections.h"
#include "core/KxInterfacedObjects.h"

namespace kx {

KX_DECLARE_TYPE_NAME(IKxProjectExtension, u"IKxProjectExtension");

class TKxProjectExtensions : public TKRLInterfacedObject,
                             public IKxProjectExtensions,
                             public IKxProjectExtensionsInternals,
                             public IKxAppContext,
                             public IKxAppContext2,
                             public IKxDisposable {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProjectExtensions, IKxProjectExtensionsInternals, IKxAppContext,
                IKxAppContext2, IKxDisposable)
 public:
  TKxProjectExtensions();
  String ClassName() const override { return u"TKxProjectExtensions"; }

  KX_PROJECT_EXTENSION_EVENTS(override);

  // Connects the extension to the list's context, then appends it (twice registered, twice held).
  void RegisterExtension(const Ref<IKxProjectExtension>& AExtension) override;
  void RegisterExtensions(const std::vector<Ref<IKxProjectExtension>>& AExtensions) override;

  Ref<IKxApplicationContext> GetAppContext() override;
  // Stores the context; no hook.
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override;
  // Disposes the extensions in registration order and drops the list; a second run does nothing.
  void Dispose() override;

 protected:
  void BeforeDestruction() override;

 private:
  template <typename F>
  void Broadcast(F AEvent);

  Ref<IKxList<Ref<IKxProjectExtension>>> fExtensions;
  Ref<IKxApplicationContext> fAppContext;
};

// The framework's process-name text: the upper-cased file name of the host's executable, to which
// a library's project appends its own name. ResetProcessName goes back to the executable's name.
String ProcessName();
void AppendToProcessName(const String& AText);
void ResetProcessName();

}  // namespace kx
