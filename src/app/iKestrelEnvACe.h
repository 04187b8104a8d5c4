// Where the framework's folders are and who the user is in the framework's eyes: the module
// folder, the local working folder from the environment with the folders under it, and the
// developer, system-user, wage-developer and secret-OLE flags.
#pragma once

#include "core/KxAppServices.h"

namespace kx {

class IKxKestrelEnvACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{E13ABA32-1328-4AFA-B21D-438AD054C0A5}");
  virtual String GetExePath() = 0;
  virtual String GetLocalDir() = 0;
  virtual String GetDevtoolsDir() = 0;
  virtual String GetDefsDir_Export() = 0;
  virtual String GetDefsDir_Report() = 0;
  virtual String GetDefsDir_B2BExport() = 0;
  virtual String GetDefsDir_UserForms() = 0;
  virtual String GetDatabaseDir() = 0;
  virtual bool Exists(StringView APath) = 0;
  virtual bool IsFromLocalDir(StringView APath) = 0;
  virtual bool GetIsSystemUser() = 0;
  virtual void SetIsSystemUser(bool Value) = 0;
  virtual bool GetIsDeveloper() = 0;
  virtual void SetIsDeveloper(bool Value) = 0;
  virtual bool GetIsWageDeveloper() = 0;
  virtual bool GetIsSecretOle() = 0;
  virtual void SetIsSecretOle(bool Value) = 0;
};

}  // namespace kx
