/*
 * Forwards key and value operations to one storage obtained at construction and tracks the path of
 * its current key. Operations reach the storage through Storage(), which raises when none was
 * obtained, so construction itself succeeds without one. Calls that move the current key also set
 * or clear fCurrentPath; an empty path means the position is not known, and GetCurrentPath then
 * asks the storage. The text export walks the tree by really opening keys, so it moves this shared
 * position and puts it back afterwards.
 */
#include "backend/uRepos.h"

#include <cstring>
#include <utility>

#include "backend/uBackendContext.h"
#include "core/KRLStringList.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLEncodings.h"
#include "core/iKRLSystem.h"
#include "core/uCoreFunc.h"
#include "core/uKxError.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {

constexpr StringView kReposUnit = u"uRepos";
constexpr StringView kRootPath = u"\\";

// The empty test must come first: back() on an empty view is undefined.
bool EndsWithBackslash(StringView S) { return !S.empty() && S.back() == u'\\'; }

// The value text and its prefix in a dump line.
StringView TypePrefix(TKxStorageDataType AType) {
  switch (AType) {
    case kxCurrency:
      return u"currency:";
    case kxBinary:
      return u"binary:";
    case kxBoolean:
      return u"boolean:";
    case kxDateTime:
      return u"datetime:";
    case kxFloat:
      return u"float:";
    case kxInteger:
      return u"integer:";
    case kxAnsiString:
      return u"ansi:";
    case kxString:
      // Plain strings carry no prefix, so a dump line without one is a string: N="x" against
      // N=ansi:"x".
      return u"";
    case kxUnknown:
      break;
  }
  // Reached for kxUnknown and also for a number outside the enumeration, which the switch lets
  // through.
  return u"unknown:";
}

// Takes one element of a one-dimensional variant array and converts it, so the storage may deliver
// the element in whatever variant type converts to an integer.
std::int32_t ArrayItem(const Variant& AArray, int AIndex) { return VarToInteger(VarArrayGet(AArray, {AIndex})); }

}  // namespace

TKxRepository::TKxRepository(Ref<IKxApplicationContext> AAppContext, bool AUseLocalStorage)
    : fAppContext(std::move(AAppContext)), fUseLocalStorage(AUseLocalStorage) {
  Assert(static_cast<bool>(fAppContext), kReposUnit, __LINE__);
  // Runs this class's own version: a constructor does not reach a descendant's override.
  fStorage = CreateStorage();
  // Without a storage the object is still built; the first operation then raises from Storage().
  if (fStorage) fStorage->Open(KRLSystem::GetMachineName(), KRLSystem::GetUserName());
}

// The order matters: the storage is closed while still held, then offered to the pool, and only
// then is the reference dropped. Both calls are guarded because an exception leaving a destructor
// would end the process.
TKxRepository::~TKxRepository() {
  if (!fStorage) return;
  try {
    fStorage->Close();
  } catch (...) {
    // A storage that fails to close is let go all the same.
  }
  // fPool is set only for local storage, so a shared one is just closed. A storage that the
  // factory made because the pool had none is handed to the pool as well.
  if (fUseLocalStorage && fPool) {
    try {
      fPool->Release(fStorage);
    } catch (...) {
      // The pool's failure must not escape a destructor; the storage is released below.
    }
  }
  fStorage = nullptr;
}

// For local storage the pool is tried first and the object factory second; fPool is remembered on
// the way because the destructor needs it. The shared storage comes from the factory alone. A null
// result is allowed and is left to Storage() to report.
Ref<IKxComStorage> TKxRepository::CreateStorage() {
  Ref<IKxComStorage> storage;
  if (fUseLocalStorage) {
    Ref<IKxLocalStorageProvider> provider;
    if (Supports<IKxLocalStorageProvider>(fAppContext.get(), provider)) fPool = provider->GetLocalStoragePool();
    if (fPool) storage = fPool->Acquire();
    // Covers both a context without a pool and a pool whose Acquire gave nothing.
    if (!storage) {
      Ref<IKxClassObjectFactory> factory;
      if (Supports<IKxClassObjectFactory>(fAppContext.get(), factory))
        storage = As<IKxComStorage>(factory->GetService(CLSID_KxLocalComStorage));
    }
    return storage;
  }
  Ref<IKxClassObjectFactory> factory;
  if (Supports<IKxClassObjectFactory>(fAppContext.get(), factory))
    storage = As<IKxComStorage>(As<IKxSharedComStorage>(factory->GetService(CLSID_KxComStorage)));
  return storage;
}

// The one gate to fStorage for the operations below: it answers a reference, so callers need no
// null test of their own.
IKxComStorage& TKxRepository::Storage() {
  if (!fStorage) throw KxError(KxErrRepositoryStorageMissing, SKxRepositoryStorageMissing, esFatal);
  return *fStorage;
}

String TKxRepository::GetFileName() { return Storage().Get_FileName(); }
String TKxRepository::GetCurrentUser() { return Storage().Get_CurrentUser(); }
String TKxRepository::GetCurrentMachine() { return Storage().Get_CurrentMachine(); }

String TKxRepository::GetCurrentPath() {
  // Filled on demand: after a failed open, a delete or a move the path is empty, and the answer
  // fetched here serves later calls until the position is lost again.
  if (fCurrentPath.empty()) fCurrentPath = Storage().Get_CurrentPath();
  return fCurrentPath;
}

void TKxRepository::SetRootKey(TKxRootKey AValue) {
  // The storage goes first: if it raises, the remembered root and path still describe the old
  // state.
  Storage().Set_RootKey(AValue);
  fRootKey = AValue;
  fCurrentPath = String(kRootPath);
}

// Follows a successful open without asking the storage. A key with a leading backslash replaces
// the path; any other is appended, with one separator added where needed: "\A" and "B" give
// "\A\B", while the root "\" and "A" give "\A".
void TKxRepository::CacheOpenedKey(StringView AKey) {
  if (!AKey.empty() && AKey.front() == u'\\') {
    fCurrentPath = String(AKey);
  } else if (!fCurrentPath.empty()) {
    // Relative to a key that is not known stays not known: the storage is asked again.
    if (!EndsWithBackslash(fCurrentPath)) fCurrentPath += u'\\';
    fCurrentPath += AKey;
  }
}

bool TKxRepository::OpenKey(StringView AKey, bool ACanCreate) {
  // The comparison is by exact text, so the same key written relatively or with a trailing
  // backslash still goes to the storage.
  if (AKey == StringView(fCurrentPath)) return true;
  if (!Storage().OpenKey(AKey, ACanCreate)) {
    // After a failed open the position is treated as unknown rather than assumed unchanged.
    fCurrentPath.clear();
    return false;
  }
  CacheOpenedKey(AKey);
  return true;
}

void TKxRepository::CloseKey() {
  // An unset path differs from the root too, so the storage is called whenever the position is not
  // known to be the root.
  if (fCurrentPath != kRootPath) Storage().CloseKey();
  fCurrentPath = String(kRootPath);
}

// Computes the parent path from the text alone. From "\A\B" the last name "B" is cut and "\A\"
// remains; from "\A\" the trailing backslash is stripped first, "A" is cut, and the root "\"
// remains.
bool TKxRepository::CloseStorage() {
  if (fCurrentPath == kRootPath) return true;
  const bool result = Storage().CloseStorage();
  // Up from a key that is not known is not known either.
  if (fCurrentPath.empty()) return result;
  String path = fCurrentPath;
  while (EndsWithBackslash(path)) path.pop_back();
  // Trailing backslashes are gone by now, so the last one left stands right before the name to
  // remove.
  const std::size_t cut = path.rfind(u'\\');
  const String removed = cut == String::npos ? path : path.substr(cut + 1);
  const String left = cut == String::npos ? String() : path.substr(0, cut);
  // The backslash put back here keeps a first-level key's parent from becoming an empty path,
  // which would mean not known.
  fCurrentPath = removed.empty() ? String(kRootPath) : left + u'\\';
  return result;
}

bool TKxRepository::CreateKey(StringView AKey) { return Storage().CreateKey(AKey); }

bool TKxRepository::DeleteKey(StringView AKey) {
  const bool result = Storage().DeleteKey(AKey);
  // The current key may have been the deleted one or lain below it, so the path is forgotten and
  // asked for again when needed.
  fCurrentPath.clear();
  return result;
}

bool TKxRepository::MoveKey(StringView AOldName, StringView ANewName, bool ADelete) {
  const bool result = Storage().MoveKey(AOldName, ANewName, ADelete);
  // A move can change where the current key lies, so the path is dropped as in DeleteKey.
  fCurrentPath.clear();
  return result;
}

bool TKxRepository::RenameKey(StringView AOldName, StringView ANewName) {
  return Storage().RenameStorage(AOldName, ANewName);
}
bool TKxRepository::KeyExists(StringView AKey) { return Storage().KeyExists(AKey); }
bool TKxRepository::HasSubKeys() { return Storage().HasSubKeys(); }
void TKxRepository::GetKeyNames(TStrings& AList) { Storage().GetKeyNames(AList); }
void TKxRepository::GetValueNames(TStrings& AList) { Storage().GetValueNames(AList); }
bool TKxRepository::LoadKey(StringView AFileName) { return Storage().LoadKey(AFileName); }
bool TKxRepository::SaveKey(StringView AFileName) { return Storage().SaveKey(AFileName); }
bool TKxRepository::LockKey(bool& AWasUnlocked) { return Storage().LockKey(AWasUnlocked); }
bool TKxRepository::UnLockKey() { return Storage().UnLockKey(); }
bool TKxRepository::DeleteValue(StringView AName) { return Storage().DeleteValue(AName); }
bool TKxRepository::ValueExists(StringView AName) { return Storage().ValueExists(AName); }
bool TKxRepository::RenameValue(StringView AOldName, StringView ANewName) {
  return Storage().RenameValue(AOldName, ANewName);
}
std::int32_t TKxRepository::GetDataSize(StringView AName) { return Storage().GetDataSize(AName); }
TKxStorageDataType TKxRepository::GetDataType(StringView AName) { return Storage().GetDataType(AName); }

// The storage answers an array with the type at index 0 and the size at index 1. AInfo is left
// untouched when the answer is False.
bool TKxRepository::GetDataInfo(StringView AName, TKxDataInfo& AInfo) {
  Variant info;
  const bool result = Storage().GetDataInfo(AName, info);
  if (result) {
    AInfo.DataType = static_cast<TKxStorageDataType>(ArrayItem(info, 0));
    AInfo.DataSize = ArrayItem(info, 1);
  }
  return result;
}

// The five numbers are taken by position, so their order must match the array the storage fills.
// AInfo is written only on True.
bool TKxRepository::GetKeyInfo(TKxKeyInfo& AInfo) {
  Variant info;
  const bool result = Storage().GetKeyInfo(info);
  if (result) {
    AInfo.NumSubKeys = ArrayItem(info, 0);
    AInfo.MaxSubKeyLen = ArrayItem(info, 1);
    AInfo.NumValues = ArrayItem(info, 2);
    AInfo.MaxValueLen = ArrayItem(info, 3);
    AInfo.MaxDataLen = ArrayItem(info, 4);
  }
  return result;
}

bool TKxRepository::ReadValuesEx(StringView AKey, bool ACanCreate, bool AStayIn, StringView ANames,
                                 Variant& AValues) {
  const bool result = Storage().ReadValuesEx(AKey, ACanCreate, AStayIn, ANames, AValues);
  // The cached path may follow only when the call succeeded and the storage was told to stay in
  // the key; WriteValuesEx keeps the same rule.
  if (result && AStayIn) CacheOpenedKey(AKey);
  return result;
}

bool TKxRepository::WriteValuesEx(StringView AKey, bool ACanCreate, bool AStayIn, StringView ANames,
                                  const Variant& AValues) {
  const bool result = Storage().WriteValuesEx(AKey, ACanCreate, AStayIn, ANames, AValues);
  if (result && AStayIn) CacheOpenedKey(AKey);
  return result;
}

void TKxRepository::ReadValues(StringView ANames, Variant& AValues) { Storage().ReadValues(ANames, AValues); }
void TKxRepository::WriteValues(StringView ANames, const Variant& AValues) { Storage().WriteValues(ANames, AValues); }

bool TKxRepository::ReadBool(StringView AName) { return VarToBoolean(Storage().ReadData(AName)); }
Currency TKxRepository::ReadCurrency(StringView AName) { return VarToCurrency(Storage().ReadData(AName)); }
// The three date readers share one conversion: neither the time part nor the date part is cut off.
TDateTime TKxRepository::ReadDate(StringView AName) { return VarToDateTime(Storage().ReadData(AName)); }
TDateTime TKxRepository::ReadDateTime(StringView AName) { return VarToDateTime(Storage().ReadData(AName)); }
TDateTime TKxRepository::ReadTime(StringView AName) { return VarToDateTime(Storage().ReadData(AName)); }
double TKxRepository::ReadFloat(StringView AName) { return VarToDouble(Storage().ReadData(AName)); }
std::int32_t TKxRepository::ReadInteger(StringView AName) { return VarToInteger(Storage().ReadData(AName)); }
String TKxRepository::ReadString(StringView AName) { return VarToStr(Storage().ReadData(AName)); }

std::int32_t TKxRepository::ReadBinaryData(StringView AName, std::unique_ptr<std::uint8_t[]>& ABuffer) {
  if (ABuffer) throw KxError(KxErrPointerMustBeNil, SKxPointerMustBeNil, esFatal);
  Variant value = Storage().ReadData(AName);
  if (!VarIsArray(value)) return 0;
  // The bounds are taken to start at 0, so a high bound of 15 means 16 bytes and a high bound of
  // -1 means an empty array.
  const std::int32_t size = VarArrayHighBound(value, 1) + 1;
  if (size <= 0) return 0;
  // Allocated before the array is locked, so a failed allocation leaves no lock behind; ABuffer
  // receives the block only once it is filled.
  auto block = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
  const void* data = VarArrayLock(value);
  std::memcpy(block.get(), data, static_cast<std::size_t>(size));
  VarArrayUnlock(value);
  ABuffer = std::move(block);
  return size;
}

void TKxRepository::WriteBool(StringView AName, bool AValue) { Storage().WriteData(AName, Variant(AValue)); }
void TKxRepository::WriteCurrency(StringView AName, Currency AValue) { Storage().WriteData(AName, Variant(AValue)); }
void TKxRepository::WriteDate(StringView AName, TDateTime AValue) { Storage().WriteData(AName, Variant::FromDate(AValue)); }
void TKxRepository::WriteDateTime(StringView AName, TDateTime AValue) {
  Storage().WriteData(AName, Variant::FromDate(AValue));
}
void TKxRepository::WriteTime(StringView AName, TDateTime AValue) { Storage().WriteData(AName, Variant::FromDate(AValue)); }
void TKxRepository::WriteFloat(StringView AName, double AValue) { Storage().WriteData(AName, Variant(AValue)); }
void TKxRepository::WriteInteger(StringView AName, std::int32_t AValue) {
  Storage().WriteData(AName, Variant(static_cast<int>(AValue)));
}
void TKxRepository::WriteString(StringView AName, StringView AValue) {
  Storage().WriteData(AName, Variant::FromOleStr(AValue));
}

void TKxRepository::WriteBinaryData(StringView AName, const void* ABuffer, std::int32_t ASize) {
  // The high bound is inclusive: 4 bytes give the bounds 0 to 3, and a size of 0 gives 0 to -1, an
  // empty array that is stored without touching ABuffer.
  Variant bytes = VarArrayCreate({0, ASize - 1}, varByte);
  if (ASize > 0) {
    void* data = VarArrayLock(bytes);
    std::memcpy(data, ABuffer, static_cast<std::size_t>(ASize));
    VarArrayUnlock(bytes);
  }
  Storage().WriteData(AName, bytes);
}

bool TKxRepository::SaveKeyToText(StringView AFileName) {
  // Taken before the dump, which moves the current key; both ways out reopen this path.
  const String path = GetCurrentPath();
  TKRLStringList lines;
  // A failed dump still writes its lines and reopens the starting key before the original
  // exception goes on. An exception raised by that saving itself would take its place.
  try {
    DumpKey(path, lines);
  } catch (...) {
    // What was gathered before the failure is still worth having on disk.
    lines.SaveToFile(AFileName, &KRLEncoding::NationalAnsiEncoding());
    OpenKey(path, false);
    throw;
  }
  lines.SaveToFile(AFileName, &KRLEncoding::NationalAnsiEncoding());
  OpenKey(path, false);
  return true;
}

// Writes the key's heading, then its values, then its subkeys depth first. For "\A" with an
// integer N of 5 and a subkey B the lines are "[\A]", "N=integer:5", a separator, and then the
// block of "[\A\B]".
void TKxRepository::DumpKey(StringView APath, TStrings& ALines) {
  const String remembered = GetCurrentPath();
  OpenKey(APath, false);
  ALines.Add(Format(u"[%s]", {String(APath)}));

  TKRLStringList names;
  GetValueNames(names);
  for (int i = 0; i < names.Count(); ++i) {
    const String name = names[i];
    // The stored type picks both the reader and the prefix, so a new type needs a case here and
    // one in TypePrefix.
    const TKxStorageDataType type = GetDataType(name);
    String text;
    switch (type) {
      case kxCurrency:
        text = CurrToStr(ReadCurrency(name));
        break;
      case kxBinary: {
        // Declared inside the case so that it is empty for each value: ReadBinaryData raises on a
        // filled buffer.
        std::unique_ptr<std::uint8_t[]> buffer;
        const std::int32_t size = ReadBinaryData(name, buffer);
        text = KRLBuffer::BinToHex(buffer.get(), size);
        break;
      }
      case kxBoolean:
        text = ReadBool(name) ? u"True" : u"False";
        break;
      case kxDateTime:
        text = CFxDate::DateToStr(ReadDateTime(name));
        break;
      case kxFloat:
        text = FloatToStr(ReadFloat(name));
        break;
      case kxInteger:
        text = IntToStr(ReadInteger(name));
        break;
      case kxAnsiString:
      case kxString:
        text = u"\"" + ReadString(name) + u"\"";
        break;
      case kxUnknown:
        // The text stays empty, which gives the line "name=unknown:".
        break;
    }
    ALines.Add(Format(u"%s=%s%s", {name, String(TypePrefix(type)), text}));
  }
  ALines.Add(String(sLineBreak));

  TKRLStringList keys;
  // The names are copied into a local list before the recursion, since each nested call opens
  // other keys.
  GetKeyNames(keys);
  for (int i = 0; i < keys.Count(); ++i) DumpKey(Format(u"%s\\%s", {String(APath), keys[i]}), ALines);
  // Puts the caller's key back for its own next step. An exception skips this line at every level,
  // which is why SaveKeyToText reopens the starting key itself.
  OpenKey(remembered, false);
}

}  // namespace kx
