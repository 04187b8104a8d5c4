/*
 * Moves commands and replies over a stream and runs the general-purpose commands that combine
 * others. An object is written as its class name followed by its fields; reading looks the name up
 * in a registry, creates an empty object and lets it read its own fields, so batches, nested pairs
 * and optional replies recurse through the same two functions. Both sides must keep the same field
 * order, since the stream carries no field names or lengths. InitializeBackendTypes has to run
 * before objects of these classes are read.
 */
#include "backend/Backend.Types.h"

#include <map>
#include <memory>

#include "persist/uKxServerLock.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Format.h"

namespace kx {

namespace {
constexpr StringView kTypesUnit = u"Backend.Types";

// Keyed by the upper case of the name (ordinal), so names differing in case meet. Filled at the
// start of the units that register classes, read afterwards without a lock.
template <typename TClass>
using TClassRegistry = std::unique_ptr<std::map<String, TClass>>;

// The function-local static is built on first use, so a unit may register classes whatever the
// start order of the units. The pointer inside lets FinalizeBackendTypes free the map, and a later
// registration makes a new one.
TClassRegistry<TCmdClass>& CmdRegistry() {
  static TClassRegistry<TCmdClass> registry;
  return registry;
}
TClassRegistry<TMsgClass>& MsgRegistry() {
  static TClassRegistry<TMsgClass> registry;
  return registry;
}

template <typename TClass>
void RegisterClasses(TClassRegistry<TClass>& ARegistry, std::initializer_list<TClass> AClasses) {
  if (!ARegistry) ARegistry = std::make_unique<std::map<String, TClass>>();
  // emplace leaves an existing entry alone: when two classes share a name apart from case, the
  // first one registered stays.
  for (const TClass& c : AClasses) ARegistry->emplace(UpperCase(c.Name), c);
}

// Answers nullptr for an unknown name and also when nothing is registered. The pointer leads into
// the map and stays valid until the registry is reset, because std::map does not move its nodes
// when others are added.
template <typename TClass>
const TClass* FindClass(const TClassRegistry<TClass>& ARegistry, const String& AName) {
  if (!ARegistry) return nullptr;
  const auto it = ARegistry->find(UpperCase(AName));
  return it == ARegistry->end() ? nullptr : &it->second;
}

// Locks the server's lock registry for the life of the guard.
class TLockListGuard {
 public:
  // The list is locked in the initializer, so if LockList throws, the destructor does not run and
  // nothing is unlocked that was not locked.
  explicit TLockListGuard(const Ref<IKxThreadStrings<Ref<IInterface>>>& ARegistry)
      : fRegistry(ARegistry), fList(ARegistry->LockList()) {}
  ~TLockListGuard() { fRegistry->UnlockList(); }
  TLockListGuard(const TLockListGuard&) = delete;
  TLockListGuard& operator=(const TLockListGuard&) = delete;
  IKxStrings<Ref<IInterface>>* operator->() const { return fList.get(); }

 private:
  Ref<IKxThreadStrings<Ref<IInterface>>> fRegistry;
  Ref<IKxStrings<Ref<IInterface>>> fList;
};

// The entry of ALockId that carries the lock information AGuid, when there is one.
void RemoveLockEntry(const Ref<IKxThreadStrings<Ref<IInterface>>>& ARegistry, const String& ALockId,
                     const TGUID& AGuid) {
  // Holds the list for the whole search, so indexes cannot shift between the comparison and the
  // deletion. The name alone is not enough to pick the entry: the GUID ties it to one run of
  // TWithLockCmd, and an entry of another holder stays. Finding nothing is not an error.
  TLockListGuard list(ARegistry);
  const bool caseSensitive = list->GetCaseSensitive();
  for (int i = 0; i < list->GetCount(); ++i) {
    const String name = list->GetString(i);
    // Follows the list's own case rule, as a stricter test could miss the entry: in a list that
    // ignores case, "Stock" also matches "STOCK".
    if (caseSensitive ? name != ALockId : !SameText(name, ALockId)) continue;
    Ref<IKxServerLockParameters> parameters;
    if (Supports<IKxServerLockParameters>(list->GetDataValue(i).get(), parameters) &&
        parameters->GetLockInfo().GUID == AGuid) {
      list->Delete(i);
      return;
    }
  }
}
}  // namespace

// Zero is valid and gives an empty list. A negative count has to be refused here, because the
// callers' loops would run zero times for it and take a damaged stream for an empty list.
std::int32_t ReadItemCount(IKxTCPReader* AReader) {
  const std::int32_t count = AReader->ReadInteger();
  if (count < 0) throw ETCPError(SBackendNegativeCount, {count});
  return count;
}

// ---------------------------------------------------------------------------------------------
// TCmd and TMsg.

void TCmd::Serialize(IKxTCPWriter*) {}
// Reads nothing, matching the empty Serialize: a command without fields of its own travels as its
// class name alone.
void TCmd::Deserialize(IKxTCPReader*) {}

void TCmd::Register(std::initializer_list<TCmdClass> AClasses) { RegisterClasses(CmdRegistry(), AClasses); }

// The stream has no form for a nil command, hence the assertion. The name must come first, since
// DeserializeFrom picks the class by it before any field is read.
void TCmd::SerializeTo(IKxTCPWriter* AWriter, const Ref<ICmd>& ACmd) {
  Assert(static_cast<bool>(ACmd), kTypesUnit, __LINE__);
  AWriter->WriteString(ACmd->GetClassName());
  ACmd->Serialize(AWriter);
}

Ref<ICmd> TCmd::DeserializeFrom(IKxTCPReader* AReader) {
  const String name = AReader->ReadString();
  const TCmdClass* cmdClass = FindClass(CmdRegistry(), name);
  // An unknown name cannot be skipped, since the length of its fields is not on the stream. The
  // next line dereferences cmdClass and so relies on AssertionFailure not returning.
  if (cmdClass == nullptr) AssertionFailure(Format(SBackendCmdNotRegistered, {name}), kTypesUnit, __LINE__);
  Ref<ICmd> cmd = cmdClass->Create();
  cmd->Deserialize(AReader);
  return cmd;
}

void TMsg::Serialize(IKxTCPWriter*) {}
void TMsg::Deserialize(IKxTCPReader*) {}
// A reply with no values to offer to a nested command keeps this empty environment.
Ref<IEnv> TMsg::NewEnv() { return New::Empty(); }

void TMsg::Register(std::initializer_list<TMsgClass> AClasses) { RegisterClasses(MsgRegistry(), AClasses); }

// The object behind the reply must be a TObject, or the dynamic_cast throws std::bad_cast. A reply
// that may be nil has to be wrapped in TOptionalMsg, which writes a flag for it.
void TMsg::SerializeTo(IKxTCPWriter* AWriter, const Ref<IMsg>& AMsg) {
  Assert(static_cast<bool>(AMsg), kTypesUnit, __LINE__);
  // A reply has no class-name operation of its own; its object answers the name.
  AWriter->WriteString(dynamic_cast<TObject&>(*AMsg).ClassName());
  AMsg->Serialize(AWriter);
}

Ref<IMsg> TMsg::DeserializeFrom(IKxTCPReader* AReader) {
  const String name = AReader->ReadString();
  const TMsgClass* msgClass = FindClass(MsgRegistry(), name);
  if (msgClass == nullptr) AssertionFailure(Format(SBackendMsgNotRegistered, {name}), kTypesUnit, __LINE__);
  Ref<IMsg> msg = msgClass->Create();
  msg->Deserialize(AReader);
  return msg;
}

// ---------------------------------------------------------------------------------------------
// Replies.

Ref<IEmptyMsg> TEmptyMsg::New() { return MakeRef<TEmptyMsg>(); }

Ref<IBatchMsg> TBatchMsg::New(TVec<Ref<IMsg>> AItems) {
  auto msg = MakeRef<TBatchMsg>();
  msg->fItems = std::move(AItems);
  return msg;
}

void TBatchMsg::Serialize(IKxTCPWriter* AWriter) {
  AWriter->WriteInteger(fItems.Count());
  for (const Ref<IMsg>& item : fItems) TMsg::SerializeTo(AWriter, item);
}

void TBatchMsg::Deserialize(IKxTCPReader* AReader) {
  const std::int32_t count = ReadItemCount(AReader);
  std::vector<Ref<IMsg>> items;
  for (std::int32_t i = 0; i < count; ++i) items.push_back(TMsg::DeserializeFrom(AReader));
  // Assigned only after the last item was read, so a failure halfway leaves the former items in
  // place.
  fItems = TVec<Ref<IMsg>>::Create(std::move(items));
}

Ref<IEnv> TBatchMsg::NewEnv() {
  Ref<IEnv> env = New::Empty();
  // The environment built so far is the second argument: for items a, b and c the result is
  // Extend(c, Extend(b, Extend(a, Empty))). Changing the loop's direction would change which item
  // is outermost.
  for (const Ref<IMsg>& item : fItems) env = New::Extend(item->NewEnv(), env);
  return env;
}

Ref<INestedMsg> TNestedMsg::New(const Ref<IMsg>& AParent, const Ref<IMsg>& AChild) {
  auto msg = MakeRef<TNestedMsg>();
  msg->fParent = AParent;
  msg->fChild = AChild;
  return msg;
}

void TNestedMsg::Serialize(IKxTCPWriter* AWriter) {
  TMsg::SerializeTo(AWriter, fParent);
  TMsg::SerializeTo(AWriter, fChild);
}

void TNestedMsg::Deserialize(IKxTCPReader* AReader) {
  fParent = TMsg::DeserializeFrom(AReader);
  fChild = TMsg::DeserializeFrom(AReader);
}

// Only the parent's values are offered; the child's reply adds nothing to the environment.
Ref<IEnv> TNestedMsg::NewEnv() { return New::Extend(fParent->NewEnv(), New::Empty()); }

Ref<IOptionalMsg> TOptionalMsg::New(const Ref<IMsg>& AMsg) {
  auto msg = MakeRef<TOptionalMsg>();
  msg->fMsg = AMsg;
  return msg;
}

// A nil reply is the single flag false; otherwise true is followed by the reply with its class
// name.
void TOptionalMsg::Serialize(IKxTCPWriter* AWriter) {
  AWriter->WriteBoolean(static_cast<bool>(fMsg));
  if (fMsg) TMsg::SerializeTo(AWriter, fMsg);
}

void TOptionalMsg::Deserialize(IKxTCPReader* AReader) {
  // Without this, reading a false flag into an object already in use would keep its former reply.
  fMsg = nullptr;
  if (AReader->ReadBoolean()) fMsg = TMsg::DeserializeFrom(AReader);
}

Ref<IEnv> TOptionalMsg::NewEnv() { return fMsg ? fMsg->NewEnv() : New::Empty(); }

Ref<ICachedMsg> TCachedMsg::New(const String& AKey) {
  auto msg = MakeRef<TCachedMsg>();
  msg->fKey = AKey;
  return msg;
}

// Just the key travels, so the receiver must already have, or find elsewhere, the content it
// stands for.
void TCachedMsg::Serialize(IKxTCPWriter* AWriter) { AWriter->WriteString(fKey); }
void TCachedMsg::Deserialize(IKxTCPReader* AReader) { fKey = AReader->ReadString(); }

Ref<IValueMsg> TValueMsg::New(const Variant& AValue) {
  auto msg = MakeRef<TValueMsg>();
  msg->fValue = AValue;
  return msg;
}

void TValueMsg::Serialize(IKxTCPWriter* AWriter) { AWriter->WriteOleVariant(fValue); }
void TValueMsg::Deserialize(IKxTCPReader* AReader) { fValue = AReader->ReadOleVariant(); }
Ref<IEnv> TValueMsg::NewEnv() { return New::Value(u"Value", fValue); }

// ---------------------------------------------------------------------------------------------
// Commands.

Ref<IEmptyCmd> TEmptyCmd::New() { return MakeRef<TEmptyCmd>(); }
// The reply is empty but not nil, so a batch accepts it. As the parent of a TNestedCmd it stops
// the child from running.
Ref<IMsg> TEmptyCmd::Run(const Ref<IContext>&) { return TEmptyMsg::New(); }

Ref<IBatchCmd> TBatchCmd::New(TVec<Ref<ICmd>> AItems) {
  auto cmd = MakeRef<TBatchCmd>();
  cmd->fItems = std::move(AItems);
  return cmd;
}

void TBatchCmd::Serialize(IKxTCPWriter* AWriter) {
  AWriter->WriteInteger(fItems.Count());
  for (const Ref<ICmd>& item : fItems) TCmd::SerializeTo(AWriter, item);
}

void TBatchCmd::Deserialize(IKxTCPReader* AReader) {
  const std::int32_t count = ReadItemCount(AReader);
  std::vector<Ref<ICmd>> items;
  for (std::int32_t i = 0; i < count; ++i) items.push_back(TCmd::DeserializeFrom(AReader));
  fItems = TVec<Ref<ICmd>>::Create(std::move(items));
}

// Runs the items one after another on the same context and puts the reply of item i at index i,
// since Run::Ops pairs replies with decoders by position. An exception from one item ends the
// batch: later items do not run, the replies so far are lost, and nothing here undoes what earlier
// items did.
Ref<IMsg> TBatchCmd::Run(const Ref<IContext>& AContext) {
  std::vector<Ref<IMsg>> replies(static_cast<std::size_t>(fItems.Count()));
  for (int i = 0; i < fItems.Count(); ++i) {
    const Ref<ICmd>& item = fItems[i];
    Ref<IMsg> reply = item->Run(AContext);
    // A nil reply could not be serialized later, so it fails here, where the class of the item
    // that gave it can still be named.
    if (!reply) AssertionFailure(Format(SBackendBatchNilReply, {item->GetClassName()}), kTypesUnit, __LINE__);
    replies[static_cast<std::size_t>(i)] = std::move(reply);
  }
  return TBatchMsg::New(TVec<Ref<IMsg>>::Create(std::move(replies)));
}

Ref<INestedCmd> TNestedCmd::New(const String& AVariable, const Ref<ICmd>& AParent, const Ref<ICmd>& AChild) {
  auto cmd = MakeRef<TNestedCmd>();
  cmd->fVariable = AVariable;
  cmd->fParent = AParent;
  cmd->fChild = AChild;
  return cmd;
}

void TNestedCmd::Serialize(IKxTCPWriter* AWriter) {
  AWriter->WriteString(fVariable);
  TCmd::SerializeTo(AWriter, fParent);
  TCmd::SerializeTo(AWriter, fChild);
}

void TNestedCmd::Deserialize(IKxTCPReader* AReader) {
  fVariable = AReader->ReadString();
  fParent = TCmd::DeserializeFrom(AReader);
  fChild = TCmd::DeserializeFrom(AReader);
}

// The parent runs first, and its reply's environment is bound to fVariable for the child. The
// child gets that environment through the context WithEnv returns, while the parent saw the
// caller's context.
Ref<IMsg> TNestedCmd::Run(const Ref<IContext>& AContext) {
  Ref<IMsg> parent = fParent->Run(AContext);
  Assert(static_cast<bool>(parent), kTypesUnit, __LINE__);
  // With an empty or cached parent reply there are no values to run the child on, so the parent's
  // reply goes back bare. A caller must therefore expect either that reply or a TNestedMsg.
  if (Supports<IEmptyMsg>(parent) || Supports<ICachedMsg>(parent)) return parent;
  const Ref<IEnv> env = New::Nested(fVariable, parent->NewEnv());
  Ref<IMsg> child = fChild->Run(AContext->WithEnv(env));
  return TNestedMsg::New(parent, child);
}

Ref<IWithLockCmd> TWithLockCmd::New(const String& ALockId, const Ref<ICmd>& ACmd) {
  auto cmd = MakeRef<TWithLockCmd>();
  cmd->fLockId = ALockId;
  cmd->fCmd = ACmd;
  return cmd;
}

void TWithLockCmd::Serialize(IKxTCPWriter* AWriter) {
  AWriter->WriteString(fLockId);
  TCmd::SerializeTo(AWriter, fCmd);
}

void TWithLockCmd::Deserialize(IKxTCPReader* AReader) {
  fLockId = AReader->ReadString();
  fCmd = TCmd::DeserializeFrom(AReader);
}

// Runs the inner command while an entry under fLockId stands in the server's lock list. There is
// no waiting: if the id is taken, the answer is an optional reply without content and the inner
// command does not run. Otherwise its reply comes back inside the optional one, and the entry is
// removed on success and on exception.
Ref<IMsg> TWithLockCmd::Run(const Ref<IContext>& AContext) {
  TKxLockInfo lockInfo;
  lockInfo.Init();
  // A fresh GUID for this run; RemoveLockEntry uses it to recognise this entry later.
  lockInfo.GUID = CreateGUID();
  lockInfo.CreatedAt = Now();
  const Ref<ISession> session = AContext->GetSession();
  // A session may have no client; the user, machine and process fields then stay as Init left
  // them.
  if (const Ref<IInterface> clientObject = session->GetClient()) {
    const Ref<IKxSessionClient> client = As<IKxSessionClient>(clientObject);
    const TKxClientMachineInfo machine = client->GetMachineInfo();
    lockInfo.UserName = machine.UserName;
    lockInfo.MachineName = machine.MachineName;
    lockInfo.ClientPID = machine.ClientPID;
    lockInfo.TollanLoginUserName = client->GetLoginUserName();
  }
  // A session without a server, or a server without a registry, fails as a server that is not a
  // lock list does, before anything runs.
  const Ref<IKxServerLockList> server = As<IKxServerLockList>(session->GetServer());
  const Ref<IKxThreadStrings<Ref<IInterface>>> registry = server ? server->GetServerLocks() : nullptr;
  if (!registry) throw EIntfCastError(SIntfCastError);

  bool added = false;
  {
    // The test and the insertion share one hold of the list, otherwise two sessions could both see
    // -1 and both enter. The block ends before the inner command starts, so the list is free
    // meanwhile for other ids, including one taken by a TWithLockCmd inside this one. An inner one
    // with the same id finds it taken and gets the reply without content.
    TLockListGuard list(registry);
    if (list->IndexOf(fLockId) == -1) {
      const auto parameters = MakeRef<TKxServerLockParameters>(lockInfo, nullptr);
      list->AddData(fLockId, Ref<IInterface>(static_cast<IKxServerLockParameters*>(parameters.get())));
      added = true;
    }
  }
  // Leaves without touching the list, as the entry found there belongs to another run.
  if (!added) return TOptionalMsg::New(nullptr);

  Ref<IMsg> reply;
  try {
    reply = fCmd->Run(AContext);
  } catch (...) {
    // The entry must go before the exception travels on, or later commands with this id would find
    // it taken.
    RemoveLockEntry(registry, fLockId, lockInfo.GUID);
    throw;
  }
  Ref<IMsg> answer = TOptionalMsg::New(reply);
  RemoveLockEntry(registry, fLockId, lockInfo.GUID);
  return answer;
}

Ref<INopeCmd> TNopeCmd::New() { return MakeRef<TNopeCmd>(); }

Ref<IMsg> TNopeCmd::Run(const Ref<IContext>& AContext) {
  // The returned database is not used. The call is made for its effect, and an exception from it
  // reaches the caller in place of the empty reply.
  AContext->GetSession()->GetDatabase();
  return TEmptyMsg::New();
}

Ref<IReleaseSessionCmd> TReleaseSessionCmd::New() { return MakeRef<TReleaseSessionCmd>(); }

Ref<IMsg> TReleaseSessionCmd::Run(const Ref<IContext>& AContext) {
  // Position matters inside a batch: items after this one are handed the same context, whose
  // session has been released by then.
  AContext->ReleaseSession();
  return TEmptyMsg::New();
}

// ---------------------------------------------------------------------------------------------
// Records.

TReposValueItem TReposValueItem::Create(const String& AName, const Variant& AValue) {
  TReposValueItem item;
  item.Name = AName;
  item.Value = AValue;
  return item;
}

void TReposValueItem::SerializeTo(IKxTCPWriter* AWriter, const TReposValueItem& AItem) {
  AWriter->WriteString(AItem.Name);
  AWriter->WriteOleVariant(AItem.Value);
}

TReposValueItem TReposValueItem::DeserializeFrom(IKxTCPReader* AReader) {
  TReposValueItem item;
  item.Name = AReader->ReadString();
  item.Value = AReader->ReadOleVariant();
  return item;
}

TReposKeyItem TReposKeyItem::Create(const String& AKey, std::vector<TReposValueItem> AValues) {
  TReposKeyItem item;
  item.Key = AKey;
  item.Values = std::move(AValues);
  return item;
}

// The number of values precedes them because nothing marks their end: a key with two values is
// written as key, 2, name, value, name, value.
void TReposKeyItem::Serialize(IKxTCPWriter* AWriter) const {
  AWriter->WriteString(Key);
  AWriter->WriteInteger(static_cast<std::int32_t>(Values.size()));
  for (const TReposValueItem& value : Values) TReposValueItem::SerializeTo(AWriter, value);
}

void TReposKeyItem::Deserialize(IKxTCPReader* AReader) {
  Key = AReader->ReadString();
  const std::int32_t count = ReadItemCount(AReader);
  // Reading into an item already in use replaces its values instead of adding to them.
  Values.clear();
  for (std::int32_t i = 0; i < count; ++i) Values.push_back(TReposValueItem::DeserializeFrom(AReader));
}

void TReposKeyItem::SerializeTo(IKxTCPWriter* AWriter, const TReposKeyItem& AItem) { AItem.Serialize(AWriter); }

TReposKeyItem TReposKeyItem::DeserializeFrom(IKxTCPReader* AReader) {
  TReposKeyItem item;
  item.Deserialize(AReader);
  return item;
}

TSessionConnectionItem TSessionConnectionItem::Create(const TGUID& AID, bool AServiceMode, const String& APassphrase,
                                                      const String& AClientIdentifier, bool AIsSupporting) {
  TSessionConnectionItem item;
  // A new identifier is drawn for each call, so two items made with the same AID still differ in
  // SessionID. Copies and items read from a stream keep the one they were made with.
  item.SessionID = CreateGUID();
  item.ID = AID;
  item.ServiceMode = AServiceMode;
  item.Passphrase = APassphrase;
  item.ClientIdentifier = AClientIdentifier;
  item.IsSupporting = AIsSupporting;
  return item;
}

// The order must match Deserialize exactly. The two GUIDs stand side by side, as do the two
// strings, so swapping either pair on one side would exchange their values without a read error.
void TSessionConnectionItem::Serialize(IKxTCPWriter* AWriter) const {
  AWriter->WriteGuid(SessionID);
  AWriter->WriteGuid(ID);
  AWriter->WriteBoolean(ServiceMode);
  AWriter->WriteString(Passphrase);
  AWriter->WriteString(ClientIdentifier);
  AWriter->WriteBoolean(IsSupporting);
}

void TSessionConnectionItem::Deserialize(IKxTCPReader* AReader) {
  SessionID = AReader->ReadGuid();
  ID = AReader->ReadGuid();
  ServiceMode = AReader->ReadBoolean();
  Passphrase = AReader->ReadString();
  ClientIdentifier = AReader->ReadString();
  IsSupporting = AReader->ReadBoolean();
}

void TSessionConnectionItem::SerializeTo(IKxTCPWriter* AWriter, const TSessionConnectionItem& AItem) {
  AItem.Serialize(AWriter);
}

TSessionConnectionItem TSessionConnectionItem::DeserializeFrom(IKxTCPReader* AReader) {
  TSessionConnectionItem item;
  item.Deserialize(AReader);
  return item;
}

// Only gathers the parts into a record; the SQL command is not executed here.
THoldSQLCommand THoldSQLCommand::Create(const TGUID& APersistClassId, std::int32_t ACode, const TMaybe<String>& AObjId,
                                        const TSQLCommandPair& ASQLCommand) {
  THoldSQLCommand held;
  held.PersistClassId = APersistClassId;
  held.Code = ACode;
  held.ObjId = AObjId;
  held.SQLCommand = ASQLCommand;
  return held;
}

// ---------------------------------------------------------------------------------------------

void InitializeBackendTypes() {
  // A new command class must be listed in such a call. Without it SerializeTo still writes the
  // object, and the failure shows only when the other side reads the name.
  TCmd::Register({TEmptyCmd::StaticClass(), TBatchCmd::StaticClass(), TNestedCmd::StaticClass(),
                  TWithLockCmd::StaticClass(), TNopeCmd::StaticClass(), TReleaseSessionCmd::StaticClass()});
  TMsg::Register({TEmptyMsg::StaticClass(), TBatchMsg::StaticClass(), TNestedMsg::StaticClass(),
                  TOptionalMsg::StaticClass(), TCachedMsg::StaticClass(), TValueMsg::StaticClass()});
}

// The registries are shared, so this also drops the classes other units registered. Reading an
// object afterwards fails as for an unregistered name, and since no lock is held, no other thread
// may be reading one meanwhile.
void FinalizeBackendTypes() {
  MsgRegistry().reset();
  CmdRegistry().reset();
}

}  // namespace kx
