/*
 * Runs commands on the repository of a session, a tree of keys and values, and builds their
 * replies. A key command carries a root and a path; its Run first makes that key current, then
 * reads, writes or deletes relative to it. The current key is state of the repository, so a helper
 * that moves it affects whatever its caller does next. A missing path gives a neutral reply,
 * except for a write, which creates the path. Fields are read from the wire in the order they were
 * written. The password has its own pair of functions, which also convert an older stored form.
 */
#include "backend/Backend.Repos.h"

#include <utility>

#include "core/KALCrypt.h"
#include "core/KRLStringList.h"
#include "core/iKRLBuffers.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace kx {

namespace {

constexpr StringView kReposUnit = u"Backend.Repos";
// WalkToKey opens this before the names of a path, so that a walk does not depend on the key an
// earlier command left current.
constexpr StringView kRootPath = u"\\";

// An array on the wire: the count, then the items.
template <typename T, typename FWrite>
void WriteArray(IKxTCPWriter* AWriter, const std::vector<T>& AItems, FWrite&& AWriteItem) {
  // The count must come first, as nothing marks the end of the items: two strings go out as 2,
  // then the two strings.
  AWriter->WriteInteger(static_cast<std::int32_t>(AItems.size()));
  for (const T& item : AItems) AWriteItem(AWriter, item);
}

// The type of the vector follows from what AReadItem returns, so callers name no item type.
template <typename FRead>
auto ReadArray(IKxTCPReader* AReader, FRead&& AReadItem) -> std::vector<decltype(AReadItem(AReader))> {
  const std::int32_t count = ReadItemCount(AReader);
  // The vector grows as items arrive and is not sized from the count; a count of zero leaves it
  // empty.
  std::vector<decltype(AReadItem(AReader))> items;
  for (std::int32_t i = 0; i < count; ++i) items.push_back(AReadItem(AReader));
  return items;
}

void WriteStrings(IKxTCPWriter* AWriter, const std::vector<String>& AItems) {
  WriteArray(AWriter, AItems, [](IKxTCPWriter* AItemWriter, const String& AItem) { AItemWriter->WriteString(AItem); });
}

std::vector<String> ReadStrings(IKxTCPReader* AReader) {
  return ReadArray(AReader, [](IKxTCPReader* AItemReader) { return AItemReader->ReadString(); });
}

// Copies the texts in list order, so the result outlives the local lists that the callers fill.
std::vector<String> ItemsOf(const TStrings& AList) {
  std::vector<String> items;
  for (int i = 0; i < AList.Count(); ++i) items.push_back(AList[i]);
  return items;
}

// Asserts that the session has a repository, so callers use the result without a test of their
// own.
Ref<ISessionRepository> SessionRepository(const Ref<IContext>& AContext) {
  Ref<ISessionRepository> repository = AContext->GetSession()->GetRepository();
  Assert(static_cast<bool>(repository), kReposUnit, __LINE__);
  return repository;
}

// The path's names joined by "\", as the failure texts show them.
String PathText(const std::vector<String>& APath) {
  // The names "A" and "B" give "A\B"; an empty path gives an empty text, with no leading
  // separator.
  String text;
  for (const String& element : APath) {
    if (!text.empty()) text += u'\\';
    text += element;
  }
  return text;
}

// Makes the key of ARoot and APath the current key, one name at a time. False when a key cannot
// be opened (or made); AFailedPath is then the path up to and including it.
bool WalkToKey(ISessionRepository& ARepository, TKxRootKey ARoot, const std::vector<String>& APath, bool ACanCreate,
               String& AFailedPath) {
  // Each name is opened relative to the key opened before it, so the order of these calls is the
  // path itself. After a false result the current key is not the one asked for, and callers must
  // not work on it. Keys made on the way stay when a later name fails.
  ARepository.SetRootKey(ARoot);
  if (!ARepository.OpenKey(kRootPath, ACanCreate)) {
    AFailedPath = String(kRootPath);
    return false;
  }
  String path;
  for (const String& element : APath) {
    if (!path.empty()) path += u'\\';
    path += element;
    // The failed name is already part of path here: for A\B\C with B not opening, AFailedPath
    // becomes "A\B". On success AFailedPath is left untouched.
    if (!ARepository.OpenKey(element, ACanCreate)) {
      AFailedPath = path;
      return false;
    }
  }
  return true;
}

// For callers that treat a missing key as an ordinary result: it never creates keys and drops the
// failed path.
bool WalkToKey(ISessionRepository& ARepository, TKxRootKey ARoot, const std::vector<String>& APath) {
  String failed;
  return WalkToKey(ARepository, ARoot, APath, false, failed);
}

// Reads from the current key, so a walk must come first. Names are not tested for existence; a
// missing one is left to ReadData.
std::vector<TReposValueItem> ReadValues(ISessionRepository& ARepository, const std::vector<String>& ANames) {
  std::vector<TReposValueItem> items;
  for (const String& name : ANames) items.push_back(TReposValueItem::Create(name, ARepository.ReadData(name)));
  return items;
}

std::vector<String> ValueNames(ISessionRepository& ARepository) {
  TKRLStringList names;
  ARepository.GetValueNames(names);
  return ItemsOf(names);
}

// The values of a reply by name; the first item of a name answers.
class TReposValuesEnv : public TKRLInterfacedObject, public IEnv {
  KX_IMPLEMENTS(TKRLInterfacedObject, IEnv)

 public:
  // Owns its list of values, so it does not depend on the reply it was made from.
  explicit TReposValuesEnv(std::vector<TReposValueItem> AValues) : fValues(std::move(AValues)) {}
  String ClassName() const override { return u"TReposValuesEnv"; }
  // Names are compared exactly, case included. A value that is itself Unassigned looks like an
  // unknown name, so TExtendedEnv would go on to its original.
  Variant Apply(const String& AName) override {
    for (const TReposValueItem& item : fValues)
      if (item.Name == AName) return item.Value;
    return Unassigned();
  }

 private:
  std::vector<TReposValueItem> fValues;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Replies.

Ref<IReposKeysMsg> TReposKeysMsg::New(std::vector<String> AKeys) {
  auto msg = MakeRef<TReposKeysMsg>();
  msg->fKeys = std::move(AKeys);
  return msg;
}

void TReposKeysMsg::Serialize(IKxTCPWriter* AWriter) { WriteStrings(AWriter, fKeys); }
void TReposKeysMsg::Deserialize(IKxTCPReader* AReader) { fKeys = ReadStrings(AReader); }

// Binds the whole list as one array under "Keys". TGetReposValueNamesCmd replies with this message
// too, so a child command finds value names under "Keys" as well.
Ref<IEnv> TReposKeysMsg::NewEnv() {
  std::vector<Variant> keys;
  for (const String& key : fKeys) keys.emplace_back(key);
  return New::Value(u"Keys", VarArrayOf(keys));
}

Ref<IReposKeysWithValuesMsg> TReposKeysWithValuesMsg::New(std::vector<TReposKeyItem> AKeys) {
  auto msg = MakeRef<TReposKeysWithValuesMsg>();
  msg->fKeys = std::move(AKeys);
  return msg;
}

void TReposKeysWithValuesMsg::Serialize(IKxTCPWriter* AWriter) { WriteArray(AWriter, fKeys, TReposKeyItem::SerializeTo); }
void TReposKeysWithValuesMsg::Deserialize(IKxTCPReader* AReader) { fKeys = ReadArray(AReader, TReposKeyItem::DeserializeFrom); }

Ref<IReposValuesMsg> TReposValuesMsg::New(std::vector<TReposValueItem> AValues) {
  auto msg = MakeRef<TReposValuesMsg>();
  msg->fValues = std::move(AValues);
  return msg;
}

void TReposValuesMsg::Serialize(IKxTCPWriter* AWriter) { WriteArray(AWriter, fValues, TReposValueItem::SerializeTo); }
void TReposValuesMsg::Deserialize(IKxTCPReader* AReader) {
  fValues = ReadArray(AReader, TReposValueItem::DeserializeFrom);
}

Ref<IEnv> TReposValuesMsg::NewEnv() {
  if (fValues.empty()) return New::Empty();
  // Passes a copy of fValues, so the reply keeps its own list and can still be serialized
  // afterwards.
  return Ref<IEnv>(MakeRef<TReposValuesEnv>(fValues));
}

// ---------------------------------------------------------------------------------------------
// Commands.

template <typename I>
void TReposKeyCmd<I>::Serialize(IKxTCPWriter* AWriter) {
  // The base part goes first, then root and path; derived commands append their own fields after
  // these. Deserialize depends on the same order.
  TCmd::Serialize(AWriter);
  AWriter->WriteInteger(fRoot);
  WriteStrings(AWriter, fPath);
}

template <typename I>
void TReposKeyCmd<I>::Deserialize(IKxTCPReader* AReader) {
  // The cast below keeps the low eight bits of the integer, so 258 would be taken as 2.
  TCmd::Deserialize(AReader);
  // The root key is held as one byte.
  fRoot = static_cast<TKxRootKey>(static_cast<std::uint8_t>(AReader->ReadInteger()));
  fPath = ReadStrings(AReader);
}

// The member bodies are defined here, so other units can link only to the instantiations made
// here. A command on a new interface needs a line of its own.
template class TReposKeyCmd<IGetReposKeysCmd>;
template class TReposKeyCmd<IDeleteReposKeyCmd>;
template class TReposKeyCmd<IReposValueExistsCmd>;
template class TReposKeyCmd<IGetReposValueNamesCmd>;
template class TReposKeyCmd<IGetReposValuesCmd>;
template class TReposKeyCmd<IReadReposValueCmd>;
template class TReposKeyCmd<IWriteReposValueCmd>;
template class TReposKeyCmd<IDeleteReposValueCmd>;

template <typename I>
void TReposNamedCmd<I>::Serialize(IKxTCPWriter* AWriter) {
  TReposKeyCmd<I>::Serialize(AWriter);
  AWriter->WriteString(fName);
}

template <typename I>
void TReposNamedCmd<I>::Deserialize(IKxTCPReader* AReader) {
  TReposKeyCmd<I>::Deserialize(AReader);
  fName = AReader->ReadString();
}

// These interfaces stand in the list above too, because TReposNamedCmd calls TReposKeyCmd of the
// same interface.
template class TReposNamedCmd<IDeleteReposKeyCmd>;
template class TReposNamedCmd<IReposValueExistsCmd>;
template class TReposNamedCmd<IReadReposValueCmd>;
template class TReposNamedCmd<IWriteReposValueCmd>;
template class TReposNamedCmd<IDeleteReposValueCmd>;

// AWithValues decides which of two reply types Run gives. ANames limits the values read from each
// subkey, and an empty list means all of them; without AWithValues, Run ignores it.
Ref<IGetReposKeysCmd> TGetReposKeysCmd::New(TKxRootKey ARoot, const std::vector<String>& APath, bool AWithValues,
                                            const std::vector<String>& ANames) {
  auto cmd = MakeRef<TGetReposKeysCmd>();
  cmd->fRoot = ARoot;
  cmd->fPath = APath;
  cmd->fWithValues = AWithValues;
  cmd->fNames = ANames;
  return cmd;
}

void TGetReposKeysCmd::Serialize(IKxTCPWriter* AWriter) {
  TReposKeyCmd::Serialize(AWriter);
  AWriter->WriteBoolean(fWithValues);
  // Sent even when fWithValues is false, so that the reader needs no branch.
  WriteStrings(AWriter, fNames);
}

void TGetReposKeysCmd::Deserialize(IKxTCPReader* AReader) {
  TReposKeyCmd::Deserialize(AReader);
  fWithValues = AReader->ReadBoolean();
  fNames = ReadStrings(AReader);
}

Ref<IMsg> TGetReposKeysCmd::Run(const Ref<IContext>& AContext) {
  const Ref<ISessionRepository> repository = SessionRepository(AContext);
  if (!WalkToKey(*repository, fRoot, fPath)) {
    // A path that cannot be opened answers like a key without subkeys, in the reply type the
    // caller expects.
    if (fWithValues) return TReposKeysWithValuesMsg::New({});
    return TReposKeysMsg::New({});
  }
  TKRLStringList keys;
  repository->GetKeyNames(keys);
  if (!fWithValues) return TReposKeysMsg::New(ItemsOf(keys));

  // The loop steps down into each subkey and must come back here; otherwise the second key would
  // be looked for beneath the first.
  const String current = repository->GetCurrentPath();
  std::vector<TReposKeyItem> items;
  for (int i = 0; i < keys.Count(); ++i) {
    const String key = keys[i];
    // The name came from the list just read, so a key that does not open fails the whole command
    // and is not silently left out.
    if (!repository->OpenKey(key, false))
      throw TError(Format(SReposKeyOpenFailed, {PathText(fPath) + u"\\" + key}));
    // Given names are read from every subkey alike; with none given, each subkey contributes the
    // values it has, so the items can differ in length.
    const std::vector<String> names = fNames.empty() ? ValueNames(*repository) : fNames;
    items.push_back(TReposKeyItem::Create(key, ReadValues(*repository, names)));
    // Returns to the parent before the next name is opened. The text from GetCurrentPath has to
    // lead back from inside a subkey.
    Assert(repository->OpenKey(current, false), kReposUnit, __LINE__);
  }
  return TReposKeysWithValuesMsg::New(std::move(items));
}

Ref<IDeleteReposKeyCmd> TDeleteReposKeyCmd::New(TKxRootKey ARoot, const std::vector<String>& APath,
                                                const String& AName) {
  auto cmd = MakeRef<TDeleteReposKeyCmd>();
  cmd->fRoot = ARoot;
  cmd->fPath = APath;
  cmd->fName = AName;
  return cmd;
}

Ref<IMsg> TDeleteReposKeyCmd::Run(const Ref<IContext>& AContext) {
  const Ref<ISessionRepository> repository = SessionRepository(AContext);
  // The tests run left to right, so DeleteKey is called only for a key that exists. A missing path
  // or key counts as already deleted and gets the normal reply; only a refused deletion throws.
  if (WalkToKey(*repository, fRoot, fPath) && repository->KeyExists(fName) && !repository->DeleteKey(fName))
    throw TError(Format(SReposKeyDeleteFailed, {PathText(fPath), fName}));
  return TEmptyMsg::New();
}

Ref<IReposValueExistsCmd> TReposValueExistsCmd::New(TKxRootKey ARoot, const std::vector<String>& APath,
                                                    const String& AName) {
  auto cmd = MakeRef<TReposValueExistsCmd>();
  cmd->fRoot = ARoot;
  cmd->fPath = APath;
  cmd->fName = AName;
  return cmd;
}

Ref<IMsg> TReposValueExistsCmd::Run(const Ref<IContext>& AContext) {
  const Ref<ISessionRepository> repository = SessionRepository(AContext);
  // A missing key holds no values, so the answer is false and not an error.
  if (!WalkToKey(*repository, fRoot, fPath)) return TValueMsg::New(false);
  return TValueMsg::New(repository->ValueExists(fName));
}

Ref<IGetReposValueNamesCmd> TGetReposValueNamesCmd::New(TKxRootKey ARoot, const std::vector<String>& APath) {
  auto cmd = MakeRef<TGetReposValueNamesCmd>();
  cmd->fRoot = ARoot;
  cmd->fPath = APath;
  return cmd;
}

Ref<IMsg> TGetReposValueNamesCmd::Run(const Ref<IContext>& AContext) {
  const Ref<ISessionRepository> repository = SessionRepository(AContext);
  // Value names travel in the same message as key names; the receiver tells them apart only by the
  // command it sent.
  if (!WalkToKey(*repository, fRoot, fPath)) return TReposKeysMsg::New({});
  return TReposKeysMsg::New(ValueNames(*repository));
}

Ref<IGetReposValuesCmd> TGetReposValuesCmd::New(TKxRootKey ARoot, const std::vector<String>& APath) {
  auto cmd = MakeRef<TGetReposValuesCmd>();
  cmd->fRoot = ARoot;
  cmd->fPath = APath;
  return cmd;
}

Ref<IMsg> TGetReposValuesCmd::Run(const Ref<IContext>& AContext) {
  const Ref<ISessionRepository> repository = SessionRepository(AContext);
  if (!WalkToKey(*repository, fRoot, fPath)) return TReposValuesMsg::New({});
  // Both calls work on the key the walk made current: the inner one lists its names, the outer one
  // reads each of them.
  return TReposValuesMsg::New(ReadValues(*repository, ValueNames(*repository)));
}

Ref<IReadReposValueCmd> TReadReposValueCmd::New(TKxRootKey ARoot, const std::vector<String>& APath,
                                                const String& AName) {
  auto cmd = MakeRef<TReadReposValueCmd>();
  cmd->fRoot = ARoot;
  cmd->fPath = APath;
  cmd->fName = AName;
  return cmd;
}

Ref<IMsg> TReadReposValueCmd::Run(const Ref<IContext>& AContext) {
  const Ref<ISessionRepository> repository = SessionRepository(AContext);
  // Unassigned stands for a missing key. For a missing value under an existing key the reply is
  // whatever ReadData gives.
  if (!WalkToKey(*repository, fRoot, fPath)) return TValueMsg::New(Unassigned());
  return TValueMsg::New(repository->ReadData(fName));
}

Ref<IWriteReposValueCmd> TWriteReposValueCmd::New(TKxRootKey ARoot, const std::vector<String>& APath,
                                                  const String& AName, const Variant& AValue) {
  auto cmd = MakeRef<TWriteReposValueCmd>();
  cmd->fRoot = ARoot;
  cmd->fPath = APath;
  cmd->fName = AName;
  cmd->fValue = AValue;
  return cmd;
}

void TWriteReposValueCmd::Serialize(IKxTCPWriter* AWriter) {
  // The value goes last, after root, path and name, and keeps its variant type on the wire.
  TReposNamedCmd::Serialize(AWriter);
  AWriter->WriteOleVariant(fValue);
}

void TWriteReposValueCmd::Deserialize(IKxTCPReader* AReader) {
  TReposNamedCmd::Deserialize(AReader);
  fValue = AReader->ReadOleVariant();
}

Ref<IMsg> TWriteReposValueCmd::Run(const Ref<IContext>& AContext) {
  const Ref<ISessionRepository> repository = SessionRepository(AContext);
  String failed;
  // The one command that walks with creation allowed, so missing keys are made on the way. The
  // error names the key that failed, not the full path.
  if (!WalkToKey(*repository, fRoot, fPath, true, failed)) throw TError(Format(SReposKeyOpenFailed, {failed}));
  repository->WriteData(fName, fValue);
  return TEmptyMsg::New();
}

Ref<IDeleteReposValueCmd> TDeleteReposValueCmd::New(TKxRootKey ARoot, const std::vector<String>& APath,
                                                    const String& AName) {
  auto cmd = MakeRef<TDeleteReposValueCmd>();
  cmd->fRoot = ARoot;
  cmd->fPath = APath;
  cmd->fName = AName;
  return cmd;
}

Ref<IMsg> TDeleteReposValueCmd::Run(const Ref<IContext>& AContext) {
  const Ref<ISessionRepository> repository = SessionRepository(AContext);
  // Without the key there is nothing to delete, and the reply is the same empty message in either
  // case.
  if (WalkToKey(*repository, fRoot, fPath)) repository->DeleteValue(fName);
  return TEmptyMsg::New();
}

Ref<IUpdateReposTimestampCmd> TUpdateReposTimestampCmd::New() { return MakeRef<TUpdateReposTimestampCmd>(); }

Ref<IMsg> TUpdateReposTimestampCmd::Run(const Ref<IContext>& AContext) {
  // The stamp is a fresh GUID and not a time, so two stamps can be compared for equality but not
  // for age.
  SessionRepository(AContext)->SetTimestamp(KRLGuid::CreateNew());
  return TEmptyMsg::New();
}

Ref<IVerifyPasswordCmd> TVerifyPasswordCmd::New(const String& APassword) {
  auto cmd = MakeRef<TVerifyPasswordCmd>();
  cmd->fPassword = APassword;
  return cmd;
}

void TVerifyPasswordCmd::Serialize(IKxTCPWriter* AWriter) {
  TCmd::Serialize(AWriter);
  AWriter->WriteString(fPassword);
}

void TVerifyPasswordCmd::Deserialize(IKxTCPReader* AReader) {
  TCmd::Deserialize(AReader);
  fPassword = AReader->ReadString();
}

Ref<IMsg> TVerifyPasswordCmd::Run(const Ref<IContext>& AContext) {
  // The comparison is exact. Reading the password may convert an older stored form, so even this
  // check can write to the repository.
  return TValueMsg::New(fPassword == ReadRepositoryPassword(AContext));
}

Ref<ISetPasswordCmd> TSetPasswordCmd::New(const String& AOldPassword, const String& ANewPassword) {
  auto cmd = MakeRef<TSetPasswordCmd>();
  cmd->fOldPassword = AOldPassword;
  cmd->fNewPassword = ANewPassword;
  return cmd;
}

void TSetPasswordCmd::Serialize(IKxTCPWriter* AWriter) {
  TCmd::Serialize(AWriter);
  // Old before new, as Deserialize reads them. Both are strings, so a changed order on one side
  // would swap them without a reading error.
  AWriter->WriteString(fOldPassword);
  AWriter->WriteString(fNewPassword);
}

void TSetPasswordCmd::Deserialize(IKxTCPReader* AReader) {
  TCmd::Deserialize(AReader);
  fOldPassword = AReader->ReadString();
  fNewPassword = AReader->ReadString();
}

Ref<IMsg> TSetPasswordCmd::Run(const Ref<IContext>& AContext) {
  // The new password is written only after the old one matched; a mismatch is reported as false,
  // not as an exception.
  if (fOldPassword != ReadRepositoryPassword(AContext)) return TValueMsg::New(false);
  WriteRepositoryPassword(AContext, fNewPassword);
  return TValueMsg::New(true);
}

// ---------------------------------------------------------------------------------------------
// The password.

void WriteRepositoryPassword(const Ref<IContext>& AContext, StringView APassword) {
  const Ref<ISessionRepository> repository = SessionRepository(AContext);
  repository->SetRootKey(ROOT);
  // Creates the key when it is missing, so the first password can be stored in a new repository.
  Assert(repository->OpenKey(SReposSecurityKey, true), kReposUnit, __LINE__);
  // Takes the plain password and scrambles it here. It is stored as text because
  // ReadRepositoryPassword treats a binary value as the older form.
  repository->WriteData(SReposPasswordValue, Variant::FromOleStr(KALPassword::Scramble(APassword)));
  // Leaves the key closed, so a caller that goes on working with it must open it again.
  repository->CloseKey();
}

String ReadRepositoryPassword(const Ref<IContext>& AContext) {
  const Ref<ISessionRepository> repository = SessionRepository(AContext);
  repository->SetRootKey(ROOT);
  // Reading never creates the key. The value is looked for only once the key is open, and when
  // either is missing the result is an empty string.
  if (!repository->OpenKey(SReposSecurityKey, false) || !repository->ValueExists(SReposPasswordValue)) return String();
  if (repository->GetDataType(SReposPasswordValue) == kxBinary) {
    // The older form: a string parameter in the object stream.
    TKxStringParameter older;
    // The older value has to be loaded before the next line deletes it, since the new form goes
    // under the same name.
    older.LoadFromVariant(repository->ReadData(SReposPasswordValue));
    repository->DeleteValue(SReposPasswordValue);
    // The older text is handed over as it is, because WriteRepositoryPassword does the scrambling.
    WriteRepositoryPassword(AContext, older.GetAsString());
    // WriteRepositoryPassword closed the key, and the read below needs it open again.
    Assert(repository->OpenKey(SReposSecurityKey, false), kReposUnit, __LINE__);
  }
  // A converted password is read back from the repository too, so both forms end in the same
  // Unscramble step.
  return KALPassword::Unscramble(VarToStr(repository->ReadData(SReposPasswordValue)));
}

// Makes the commands and replies of this unit known to TCmd and TMsg. A new class has to be added
// to the matching list.
void InitializeBackendRepos() {
  TCmd::Register({TGetReposKeysCmd::StaticClass(), TDeleteReposKeyCmd::StaticClass(),
                  TReposValueExistsCmd::StaticClass(), TGetReposValueNamesCmd::StaticClass(),
                  TGetReposValuesCmd::StaticClass(), TReadReposValueCmd::StaticClass(),
                  TWriteReposValueCmd::StaticClass(), TDeleteReposValueCmd::StaticClass(),
                  TUpdateReposTimestampCmd::StaticClass(), TVerifyPasswordCmd::StaticClass(),
                  TSetPasswordCmd::StaticClass()});
  TMsg::Register({TReposKeysMsg::StaticClass(), TReposKeysWithValuesMsg::StaticClass(),
                  TReposValuesMsg::StaticClass()});
}

}  // namespace kx
