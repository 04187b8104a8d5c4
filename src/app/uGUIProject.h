// The project extension that adds the services of the visual layer (image lists, task bar, GUI
// services, the thread pool, the style manager) and prepares the dialog services and the style.
// The services are made by the GUI container; the visual layer installs its image lists and
// style manager there at its initialisation, and until then do-nothing stand-ins are made.
//
// Left out on Linux until the visual layer stands: the wait-window manager's task-bar link and
// the grid-class order check, both of which belong to the layers above.
#pragma once

#include <functional>

#include "app/iTollanStyleManagerACe.h"
#include "app/uProjectExtension.h"

namespace kx {

inline constexpr StringView SGUIWinTaskBarACeClass = u"{52719A0B-7109-4FDD-9474-89EDF908B154}";
inline constexpr StringView SGUIImageListACeClass = u"{65380B36-DE02-4F68-9FD8-49D22E0A4D38}";
inline constexpr StringView SGUIServicesACeClass = u"{6D7D84B3-E50C-4DBD-A03F-CA1889DA3EF1}";
inline constexpr StringView SGUITollanStyleManagerACeClass = u"{3EB87FFB-443F-4303-8F2C-EFC737A12F41}";

// What the container's image lists answer to a registration until the controls install theirs.
inline constexpr StringView SImageListsNotInstalled = u"The image lists of the controls are not installed";

using TKxGUIServiceFactory = std::function<Ref<IInterface>()>;
// Installs the visual layer's class for one of the container's names; nullptr puts the
// stand-in back.
void SetGUIServiceFactory(StringView AName, TKxGUIServiceFactory AFactory);

class TKxCustomGUIProject : public TKxProjectExtension {
 public:
  String ClassName() const override { return u"TKxCustomGUIProject"; }

 protected:
  void DoDispose() override;
  void DoRegisterAplicationContextExtensions(IKxProject* AProject, IKxApplicationContext* ATopAppContext) override;
  void DoRunPreparation(IKxProject* AProject) override;
};

class TKxCustomGUIProjectWithStyle : public TKxCustomGUIProject {
 public:
  String ClassName() const override { return u"TKxCustomGUIProjectWithStyle"; }

  virtual void ApplyStyle(IKxProject* AProject) = 0;

 protected:
  void DoRegisterAplicationContextExtensions(IKxProject* AProject, IKxApplicationContext* ATopAppContext) override;
  void DoRunPreparation(IKxProject* AProject) override;
};

class TKxGUIProject : public TKxCustomGUIProjectWithStyle {
 public:
  String ClassName() const override { return u"TKxGUIProject"; }
  // Selects the maker's style through the project context's style manager; a failure goes on.
  void ApplyStyle(IKxProject* AProject) override;
};

// The GUI container with its four names; FinalizeGUIProject drops it and any installed class.
void InitializeGUIProject();
void FinalizeGUIProject();

}  // namespace kx
