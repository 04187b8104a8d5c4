// The repository of definitions as its storage component sees it: the root keys, the facts of a
// key and of a value, and the storage interface that the application context hands out. No
// storage component is part of the module: the ERP's installation supplies it.
// Choices: only the storage operations this module calls are declared, in their order (no
// binary peer shares the table); the two pool interfaces and the interface the non-pooled
// storage object is first cast to carry names of this build's own (their operations keep the
// positions the application context gives them), and the pool carries an identifier of ours.
#pragma once

#include <cstdint>

#include "backend/iKestrelBase.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

enum TKxRootKey : std::uint8_t { ROOT = 0, CURRENT_USER = 1, CURRENT_MACHINE = 2, CLASSES_ROOT = 3 };

enum TKxTypeOpen : std::uint8_t { toReadOnly = 0, toWriteOnly = 1 };

struct TKxKeyInfo {
  std::int32_t NumSubKeys = 0;
  std::int32_t MaxSubKeyLen = 0;
  std::int32_t NumValues = 0;
  std::int32_t MaxValueLen = 0;
  std::int32_t MaxDataLen = 0;
};

struct TKxDataInfo {
  TKxStorageDataType DataType = kxUnknown;
  std::int32_t DataSize = 0;
};

// The storage of the repository's key tree. Key paths separate their elements with "\"; a path
// that begins with "\" is absolute from the root key, any other is relative to the current key.
// Values cross as variants: Boolean, currency, date, double, 32-bit integer, OLE string, and
// binary data as a byte array indexed from 0.
class IKxComStorage : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6F6DC081-1FF4-11D1-8D57-B4B12E3D801B}");
  virtual String Get_CurrentMachine() = 0;
  virtual String Get_CurrentPath() = 0;
  virtual String Get_CurrentUser() = 0;
  virtual String Get_FileName() = 0;
  virtual void Set_RootKey(TKxRootKey AValue) = 0;
  virtual void Close() = 0;
  virtual void CloseKey() = 0;
  // Closes the current key and makes its parent current.
  virtual bool CloseStorage() = 0;
  virtual bool CreateKey(StringView AKey) = 0;
  virtual bool DeleteKey(StringView AKey) = 0;
  virtual bool DeleteValue(StringView AName) = 0;
  // The data type at index 0 of the array in AInfo and the size at index 1.
  virtual bool GetDataInfo(StringView AName, Variant& AInfo) = 0;
  virtual std::int32_t GetDataSize(StringView AName) = 0;
  virtual TKxStorageDataType GetDataType(StringView AName) = 0;
  // The five counts of TKxKeyInfo at indexes 0 to 4 of the array in AInfo.
  virtual bool GetKeyInfo(Variant& AInfo) = 0;
  virtual void GetKeyNames(TStrings& AList) = 0;
  virtual void GetValueNames(TStrings& AList) = 0;
  virtual bool HasSubKeys() = 0;
  virtual bool KeyExists(StringView AKey) = 0;
  virtual bool LoadKey(StringView AFileName) = 0;
  virtual bool LockKey(bool& AWasUnlocked) = 0;
  virtual bool MoveKey(StringView AOldName, StringView ANewName, bool ADelete) = 0;
  virtual void Open(StringView AMachineName, StringView AUserName) = 0;
  virtual bool OpenKey(StringView AKey, bool ACanCreate) = 0;
  virtual Variant ReadData(StringView AName) = 0;
  virtual void ReadValues(StringView ANames, Variant& AValues) = 0;
  virtual bool ReadValuesEx(StringView AKey, bool ACanCreate, bool AStayIn, StringView ANames, Variant& AValues) = 0;
  virtual bool RenameStorage(StringView AOldName, StringView ANewName) = 0;
  virtual bool RenameValue(StringView AOldName, StringView ANewName) = 0;
  virtual bool SaveKey(StringView AFileName) = 0;
  virtual bool UnLockKey() = 0;
  virtual bool ValueExists(StringView AName) = 0;
  virtual void WriteData(StringView AName, const Variant& AValue) = 0;
  virtual void WriteValues(StringView ANames, const Variant& AValues) = 0;
  virtual bool WriteValuesEx(StringView AKey, bool ACanCreate, bool AStayIn, StringView ANames,
                             const Variant& AValues) = 0;
};

// What the application context's object factory makes for the class of a storage that is not
// taken from the pool; the object is cast to this interface before the storage interface.
class IKxSharedComStorage : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{60E7A003-6E7B-442C-BAE7-CFFE99341B3F}");
};

// The pool of local storages: a storage to use (nil when it has none) and its return.
class IKxLocalStoragePool : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{D2358830-86BF-4AD0-B0BD-61364CE889B8}");
  virtual Ref<IKxComStorage> Acquire() = 0;                    // 1
  virtual void Release(const Ref<IKxComStorage>& AStorage) = 0;  // 2
};

// The application context's access to the pool of local storages.
class IKxLocalStorageProvider : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{398F240E-8809-4CE7-9175-983B96189526}");
  // Nil when the context keeps no pool.
  virtual Ref<IKxLocalStoragePool> GetLocalStoragePool() = 0;  // 14
};

// Classes the object factory knows: the local storage and the storage that is not pooled.
inline constexpr TGUID CLSID_KxLocalComStorage = TGUID::FromLiteral("{6F6DC082-1FF4-11D1-8D57-B4B12E3D801B}");
inline constexpr TGUID CLSID_KxComStorage = TGUID::FromLiteral("{7F6DC082-1FF4-11D1-8D57-B4B12E3D801B}");

}  // namespace kx
