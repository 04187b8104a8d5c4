// The project extension that adds the services of the visual layer (image lists, task bar, GUI
// services, the thread pool, the style manager) and prepares the wait windows, the dialog services
// and the style. The services are made by the GUI container; the visual layer installs its image
// lists and style manager there at its initialisation, and until then do-nothing stand-ins are made.
//
// The wait-window manager and the grid-class table belong to the layers above, which hand them
// over at their start:
// - The dialogs layer installs how the calling thread's wait-window manager is reached. Without
//   it there is no wait window to link, and the preparation and the dispose leave it alone; the
//   preparation still requires the project's task-bar service.
// - The business grids give the grid-class table. Its 124 entries are not known to this build, so
//   the module's grids give none and the order check passes over an empty table; a table given
//   is checked in full.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/iTollanStyleManagerACe.h"
#include "app/iWinTaskBarACe.h"
#include "app/uProjectExtension.h"

namespace kx {

inline constexpr StringView SGUIProjectUnit = u"base/lib/Core/uGUIProject";
inline constexpr StringView SClassesGridGuidsOrder = u"Invalid order in aClassesGridGuids";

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

// The calling thread's wait-window manager as the run preparation and the dispose reach it: its
// processing of form messages while waiting, and its task-bar service (nil takes it back).
struct TKxWaitWinManagerLink {
  std::function<void(bool AProcessFormsMessages)> SetProcessFormsMessages;
  std::function<void(Ref<IKxWinTaskBarACe> AWinTaskBarACe)> SetWinTaskBarACe;
};
// The dialogs layer installs its link at its start and takes it back (an empty one) at its end.
void SetWaitWinManagerLink(TKxWaitWinManagerLink ALink);

// One entry of the business grids' class table: its kind, which is its position, and two GUIDs.
struct TKxClassesGridGuid {
  std::uint8_t Kind = 0;
  std::array<TGUID, 2> Guids{};
};
// The business grids give their table at their start and take it back (an empty one) at their end.
void SetClassesGridGuids(std::vector<TKxClassesGridGuid> ATable);
// Fails an assertion with "Invalid order in aClassesGridGuids" at the first entry whose kind is
// not its position.
void CheckClassesGridGuids(const std::vector<TKxClassesGridGuid>& ATable);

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
