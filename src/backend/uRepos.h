// The client of the repository of definitions: framework code reads and writes the key tree
// through it, and every operation goes to a storage component that the application context
// supplies. It keeps the root key and the path of the current key, so reopening the key already
// open costs no storage call, converts typed values to and from variants, and dumps a key with
// its subkeys into a text file.
// Choices: an operation on a repository that obtained no storage raises KxError 1810
// "Repository storage is not available." (esFatal); a relative OpenKey, and a CloseStorage, while
// the cached path is unset leave it unset, since the storage's current key is not known then.
#pragma once

#include <cstdint>
#include <memory>

#include "backend/iKestrelBase.h"
#include "backend/iRepository.h"
#include "core/KxAppServices.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

inline constexpr std::int32_t KxErrPointerMustBeNil = 1800;
inline constexpr StringView SKxPointerMustBeNil = u"PointerMustBeNil";
inline constexpr std::int32_t KxErrRepositoryStorageMissing = 1810;
inline constexpr StringView SKxRepositoryStorageMissing = u"Repository storage is not available.";

class TKxRepository : public TObject {
 public:
  // AAppContext must be assigned. The storage is opened for this machine and user when one was
  // obtained.
  TKxRepository(Ref<IKxApplicationContext> AAppContext, bool AUseLocalStorage);
  // Closes the storage (a failure to close is ignored) and hands a local one back to its pool.
  ~TKxRepository() override;
  TKxRepository(const TKxRepository&) = delete;
  TKxRepository& operator=(const TKxRepository&) = delete;

  String ClassName() const override { return u"TKxRepository"; }

  String GetFileName();
  String GetCurrentUser();
  String GetCurrentMachine();
  // The cached path; the storage is asked when it is unset.
  String GetCurrentPath();
  TKxRootKey GetRootKey() const { return fRootKey; }
  // Also makes the root the current key.
  void SetRootKey(TKxRootKey AValue);

  // True without a storage call when AKey is exactly the cached path.
  bool OpenKey(StringView AKey, bool ACanCreate);
  void CloseKey();
  // Closes the current key and steps up to its parent; True at the root without a storage call.
  bool CloseStorage();
  bool CreateKey(StringView AKey);
  bool DeleteKey(StringView AKey);
  bool MoveKey(StringView AOldName, StringView ANewName, bool ADelete);
  bool RenameKey(StringView AOldName, StringView ANewName);
  bool KeyExists(StringView AKey);
  bool HasSubKeys();
  void GetKeyNames(TStrings& AList);
  void GetValueNames(TStrings& AList);
  bool LoadKey(StringView AFileName);
  bool SaveKey(StringView AFileName);
  bool LockKey(bool& AWasUnlocked);
  bool UnLockKey();

  bool DeleteValue(StringView AName);
  bool ValueExists(StringView AName);
  bool RenameValue(StringView AOldName, StringView ANewName);
  std::int32_t GetDataSize(StringView AName);
  TKxStorageDataType GetDataType(StringView AName);
  bool GetDataInfo(StringView AName, TKxDataInfo& AInfo);
  bool GetKeyInfo(TKxKeyInfo& AInfo);

  // With AStayIn and success the key becomes the current key, as after OpenKey.
  bool ReadValuesEx(StringView AKey, bool ACanCreate, bool AStayIn, StringView ANames, Variant& AValues);
  bool WriteValuesEx(StringView AKey, bool ACanCreate, bool AStayIn, StringView ANames, const Variant& AValues);
  void ReadValues(StringView ANames, Variant& AValues);
  void WriteValues(StringView ANames, const Variant& AValues);

  // Typed values of the current key; a value that does not convert raises the variant
  // conversion error.
  bool ReadBool(StringView AName);
  Currency ReadCurrency(StringView AName);
  TDateTime ReadDate(StringView AName);
  TDateTime ReadDateTime(StringView AName);
  TDateTime ReadTime(StringView AName);
  double ReadFloat(StringView AName);
  std::int32_t ReadInteger(StringView AName);
  String ReadString(StringView AName);
  // ABuffer must come in empty (KxError 1800 otherwise). A byte array fills it and answers its
  // size; any other value answers 0 and leaves it empty.
  std::int32_t ReadBinaryData(StringView AName, std::unique_ptr<std::uint8_t[]>& ABuffer);

  void WriteBool(StringView AName, bool AValue);
  void WriteCurrency(StringView AName, Currency AValue);
  void WriteDate(StringView AName, TDateTime AValue);
  void WriteDateTime(StringView AName, TDateTime AValue);
  void WriteTime(StringView AName, TDateTime AValue);
  void WriteFloat(StringView AName, double AValue);
  void WriteInteger(StringView AName, std::int32_t AValue);
  void WriteString(StringView AName, StringView AValue);
  void WriteBinaryData(StringView AName, const void* ABuffer, std::int32_t ASize);

  // The current key and all its subkeys as "[path]" lines with "name=type:value" lines below,
  // in code page 1250. The lines gathered before a failure are saved all the same. True.
  bool SaveKeyToText(StringView AFileName);

 protected:
  // The pooled local storage or a new one from the object factory; nil when none is given.
  virtual Ref<IKxComStorage> CreateStorage();

 private:
  IKxComStorage& Storage();
  void CacheOpenedKey(StringView AKey);
  void DumpKey(StringView APath, TStrings& ALines);

  Ref<IKxComStorage> fStorage;
  TKxRootKey fRootKey = ROOT;
  String fCurrentPath;
  Ref<IKxApplicationContext> fAppContext;
  bool fUseLocalStorage;
  Ref<IKxLocalStoragePool> fPool;
};

}  // namespace kx
