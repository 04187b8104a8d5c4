// The repository of definitions of a backend session as backend commands: list the subkeys or
// values of a key, read, write or delete one value, delete a key, ask whether a value exists,
// renew the repository's change stamp, and check or change the repository password. Each command
// walks from a root key along a path of key names in the session's repository.
// Choices: in the environment of a values reply the first item of a name answers; a session that
// gives no repository is an assertion failure instead of a call through nil.
#pragma once

#include <cstdint>
#include <vector>

#include "backend/Backend.Env.h"
#include "backend/Backend.Types.h"
#include "backend/iRepository.h"
#include "backend/uBackendContext.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

inline constexpr StringView SReposKeyOpenFailed = u"Nepodarilo sa otvoriť kľúč v repozitore: %s";
inline constexpr StringView SReposKeyDeleteFailed = u"Nepodarilo sa zmazať kľúč v repozitore: %s/%s";

// The key the password lives in, under the root key ROOT, and its value.
inline constexpr StringView SReposSecurityKey = u"\\SECURITY";
inline constexpr StringView SReposPasswordValue = u"DATA";

// ---------------------------------------------------------------------------------------------
// Interfaces.

class IGetReposKeysCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{DA8A1552-335D-4553-8BB8-11E0A0CAB5AF}");
  virtual TKxRootKey GetRoot() = 0;
  virtual std::vector<String> GetPath() = 0;
  virtual bool GetWithValues() = 0;
  virtual std::vector<String> GetNames() = 0;
};
class IDeleteReposKeyCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{0B17BAD6-2694-41C4-8EF3-C58D90B94CC0}");
  virtual TKxRootKey GetRoot() = 0;
  virtual std::vector<String> GetPath() = 0;
  virtual String GetName() = 0;
};
class IReposValueExistsCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{102B0B05-7163-4A09-8E8C-89A4D3819F1F}");
  virtual TKxRootKey GetRoot() = 0;
  virtual std::vector<String> GetPath() = 0;
  virtual String GetName() = 0;
};
class IGetReposValueNamesCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{328D993F-13F8-4AAD-8B83-BE26C094D779}");
  virtual TKxRootKey GetRoot() = 0;
  virtual std::vector<String> GetPath() = 0;
};
class IGetReposValuesCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{32DB47F3-6713-4B57-842E-8CC6D135B11C}");
  virtual TKxRootKey GetRoot() = 0;
  virtual std::vector<String> GetPath() = 0;
};
class IReadReposValueCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{AD6A8A2F-05B5-4402-8F58-D63102B6B722}");
  virtual TKxRootKey GetRoot() = 0;
  virtual std::vector<String> GetPath() = 0;
  virtual String GetName() = 0;
};
class IWriteReposValueCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{8A7F1FB8-8865-4FD6-98B1-9E243A6D800C}");
  virtual TKxRootKey GetRoot() = 0;
  virtual std::vector<String> GetPath() = 0;
  virtual String GetName() = 0;
  virtual Variant GetValue() = 0;
};
class IDeleteReposValueCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{AB2153DA-2BA3-4055-AE50-B5471EBEEAEF}");
  virtual TKxRootKey GetRoot() = 0;
  virtual std::vector<String> GetPath() = 0;
  virtual String GetName() = 0;
};
class IUpdateReposTimestampCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{FE6845F9-5623-499A-9358-686B62D1F155}");
};
class IVerifyPasswordCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{A5ADCE9C-F93B-41CE-ABD3-177F7C31B5AD}");
  virtual String GetPassword() = 0;
};
class ISetPasswordCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{231B287B-C494-4810-BC31-5FAAA17D3104}");
  virtual String GetOldPassword() = 0;
  virtual String GetNewPassword() = 0;
};

class IReposKeysMsg : public virtual IMsg {
 public:
  KX_INTERFACE(IMsg, "{2563F014-A256-42B5-A851-3C7229A4A205}");
  virtual std::vector<String> GetKeys() = 0;
};
class IReposKeysWithValuesMsg : public virtual IMsg {
 public:
  KX_INTERFACE(IMsg, "{B910DABB-2DB6-4376-8342-2EB35D2B6E29}");
  virtual std::vector<TReposKeyItem> GetKeys() = 0;
};
class IReposValuesMsg : public virtual IMsg {
 public:
  KX_INTERFACE(IMsg, "{9A832DA1-D938-4579-8994-5A7A605E827D}");
  virtual std::vector<TReposValueItem> GetValues() = 0;
};

// ---------------------------------------------------------------------------------------------
// Replies.

class TReposKeysMsg : public TMsg, public IReposKeysMsg {
  KX_IMPLEMENTS(TMsg, IReposKeysMsg)
  KX_BACKEND_MSG_CLASS(TReposKeysMsg)

 public:
  static Ref<IReposKeysMsg> New(std::vector<String> AKeys);
  std::vector<String> GetKeys() override { return fKeys; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // "Keys": a variant array from index 0 of the names as texts.
  Ref<IEnv> NewEnv() override;

 private:
  std::vector<String> fKeys;
};

class TReposKeysWithValuesMsg : public TMsg, public IReposKeysWithValuesMsg {
  KX_IMPLEMENTS(TMsg, IReposKeysWithValuesMsg)
  KX_BACKEND_MSG_CLASS(TReposKeysWithValuesMsg)

 public:
  static Ref<IReposKeysWithValuesMsg> New(std::vector<TReposKeyItem> AKeys);
  std::vector<TReposKeyItem> GetKeys() override { return fKeys; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;

 private:
  std::vector<TReposKeyItem> fKeys;
};

class TReposValuesMsg : public TMsg, public IReposValuesMsg {
  KX_IMPLEMENTS(TMsg, IReposValuesMsg)
  KX_BACKEND_MSG_CLASS(TReposValuesMsg)

 public:
  static Ref<IReposValuesMsg> New(std::vector<TReposValueItem> AValues);
  std::vector<TReposValueItem> GetValues() override { return fValues; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // Every item under its name.
  Ref<IEnv> NewEnv() override;

 private:
  std::vector<TReposValueItem> fValues;
};

// ---------------------------------------------------------------------------------------------
// Commands.

// The root key and the path of the key a command works on; the root travels as an Integer, the
// path as a count and the names.
template <typename I>
class TReposKeyCmd : public TCmd, public I {
  KX_IMPLEMENTS(TCmd, I)

 public:
  TKxRootKey GetRoot() override { return fRoot; }
  std::vector<String> GetPath() override { return fPath; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;

 protected:
  TKxRootKey fRoot = ROOT;
  std::vector<String> fPath;
};

// A key command that also names a value or a subkey; the name travels after the path.
template <typename I>
class TReposNamedCmd : public TReposKeyCmd<I> {
 public:
  String GetName() override { return fName; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;

 protected:
  String fName;
};

class TGetReposKeysCmd : public TReposKeyCmd<IGetReposKeysCmd> {
  KX_BACKEND_CMD_CLASS(TGetReposKeysCmd)

 public:
  static Ref<IGetReposKeysCmd> New(TKxRootKey ARoot, const std::vector<String>& APath, bool AWithValues,
                                   const std::vector<String>& ANames);
  bool GetWithValues() override { return fWithValues; }
  std::vector<String> GetNames() override { return fNames; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // The subkey names; with values each subkey with the listed values, or all of its own.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  bool fWithValues = false;
  std::vector<String> fNames;
};

class TDeleteReposKeyCmd : public TReposNamedCmd<IDeleteReposKeyCmd> {
  KX_BACKEND_CMD_CLASS(TDeleteReposKeyCmd)

 public:
  static Ref<IDeleteReposKeyCmd> New(TKxRootKey ARoot, const std::vector<String>& APath, const String& AName);
  // A missing key is not an error.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

class TReposValueExistsCmd : public TReposNamedCmd<IReposValueExistsCmd> {
  KX_BACKEND_CMD_CLASS(TReposValueExistsCmd)

 public:
  static Ref<IReposValueExistsCmd> New(TKxRootKey ARoot, const std::vector<String>& APath, const String& AName);
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

class TGetReposValueNamesCmd : public TReposKeyCmd<IGetReposValueNamesCmd> {
  KX_BACKEND_CMD_CLASS(TGetReposValueNamesCmd)

 public:
  static Ref<IGetReposValueNamesCmd> New(TKxRootKey ARoot, const std::vector<String>& APath);
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

class TGetReposValuesCmd : public TReposKeyCmd<IGetReposValuesCmd> {
  KX_BACKEND_CMD_CLASS(TGetReposValuesCmd)

 public:
  static Ref<IGetReposValuesCmd> New(TKxRootKey ARoot, const std::vector<String>& APath);
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

class TReadReposValueCmd : public TReposNamedCmd<IReadReposValueCmd> {
  KX_BACKEND_CMD_CLASS(TReadReposValueCmd)

 public:
  static Ref<IReadReposValueCmd> New(TKxRootKey ARoot, const std::vector<String>& APath, const String& AName);
  // Unassigned when the key is missing.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

class TWriteReposValueCmd : public TReposNamedCmd<IWriteReposValueCmd> {
  KX_BACKEND_CMD_CLASS(TWriteReposValueCmd)

 public:
  static Ref<IWriteReposValueCmd> New(TKxRootKey ARoot, const std::vector<String>& APath, const String& AName,
                                      const Variant& AValue);
  Variant GetValue() override { return fValue; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // Makes every missing key of the path.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  Variant fValue;
};

class TDeleteReposValueCmd : public TReposNamedCmd<IDeleteReposValueCmd> {
  KX_BACKEND_CMD_CLASS(TDeleteReposValueCmd)

 public:
  static Ref<IDeleteReposValueCmd> New(TKxRootKey ARoot, const std::vector<String>& APath, const String& AName);
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

class TUpdateReposTimestampCmd : public TCmd, public IUpdateReposTimestampCmd {
  KX_IMPLEMENTS(TCmd, IUpdateReposTimestampCmd)
  KX_BACKEND_CMD_CLASS(TUpdateReposTimestampCmd)

 public:
  static Ref<IUpdateReposTimestampCmd> New();
  // A new random stamp.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

class TVerifyPasswordCmd : public TCmd, public IVerifyPasswordCmd {
  KX_IMPLEMENTS(TCmd, IVerifyPasswordCmd)
  KX_BACKEND_CMD_CLASS(TVerifyPasswordCmd)

 public:
  static Ref<IVerifyPasswordCmd> New(const String& APassword);
  String GetPassword() override { return fPassword; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // True when the password is exactly the stored one.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  String fPassword;
};

class TSetPasswordCmd : public TCmd, public ISetPasswordCmd {
  KX_IMPLEMENTS(TCmd, ISetPasswordCmd)
  KX_BACKEND_CMD_CLASS(TSetPasswordCmd)

 public:
  static Ref<ISetPasswordCmd> New(const String& AOldPassword, const String& ANewPassword);
  String GetOldPassword() override { return fOldPassword; }
  String GetNewPassword() override { return fNewPassword; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  // Stores the new password only when the old one is exactly the stored one; answers whether.
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  String fOldPassword;
  String fNewPassword;
};

// The repository password, kept scrambled in the value "DATA" of "\SECURITY" under ROOT.
void WriteRepositoryPassword(const Ref<IContext>& AContext, StringView APassword);
// The empty text when none is stored. A password still in the older form (a string parameter
// in the object stream) is stored again in the scrambled form first.
String ReadRepositoryPassword(const Ref<IContext>& AContext);

// The unit's start registers its commands and replies.
void InitializeBackendRepos();

}  // namespace kx
