// The environment service: the framework's folders and the per-user flags. The local folder
// comes from the variable "LOCALDIR"; the developer and system-user flags from their variables
// when set, else, like the other two flags, from the current user's registry values under
// "\Software\TOLLAN Software\Kestrel" (src/platform/win/Registry.h says where Linux keeps them).
//
// What the Linux build answers: folders end with '/', the platform's path delimiter; the module
// folder is that of the module's file as the logs know it (LogModuleFileName), with no length
// limit; reading a variable cannot fail other than by its absence.
#pragma once

#include "app/iKestrelEnvACe.h"
#include "app/uAppContext.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

inline constexpr StringView SKestrelEnvRegistryKey = u"\\Software\\TOLLAN Software\\Kestrel";
inline constexpr StringView SKestrelEnvRegistryWriteError = u"Nepodarilo sa uložiť hodnotu do registrov windows (%s)";
inline constexpr StringView SKestrelEnvLocalDirVariable = u"LOCALDIR";
inline constexpr StringView SKestrelEnvDeveloperVariable = u"KESTREL_IS_DEVELOPER";
inline constexpr StringView SKestrelEnvSystemUserVariable = u"KESTREL_IS_SYSTEM_USER";
inline constexpr StringView SKestrelEnvDevelopment = u"Development";
inline constexpr StringView SKestrelEnvSystemUser = u"SystemUser";
inline constexpr StringView SKestrelEnvWageDevelopment = u"WageDevelopment";
inline constexpr StringView SKestrelEnvSecretOLE = u"SecretOLE";

KX_EXCEPTION_CLASS(EKxKestrelEnvACe, Exception);

class TKxKestrelEnvACe : public TKxApplicationContextExtension, public IKxKestrelEnvACe {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxKestrelEnvACe)
 public:
  String ClassName() const override { return u"TKxKestrelEnvACe"; }
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }

  String GetExePath() override;
  // Empty while "LOCALDIR" is not set or empty; asked again on the next call then.
  String GetLocalDir() override;
  String GetDevtoolsDir() override;
  String GetDefsDir_Export() override;
  String GetDefsDir_Report() override;
  String GetDefsDir_B2BExport() override;
  String GetDefsDir_UserForms() override;
  // Without a local folder, the module folder.
  String GetDatabaseDir() override;
  bool Exists(StringView APath) override;
  // With no local folder every path counts as inside it.
  bool IsFromLocalDir(StringView APath) override;
  // A developer is always a system user.
  bool GetIsSystemUser() override;
  void SetIsSystemUser(bool Value) override;
  bool GetIsDeveloper() override;
  void SetIsDeveloper(bool Value) override;
  bool GetIsWageDeveloper() override;
  bool GetIsSecretOle() override;
  void SetIsSecretOle(bool Value) override;

 private:
  String UnderLocalDir(StringView ASubFolder);

  String fExePath;
  String fLocalDir;
};

}  // namespace kx
