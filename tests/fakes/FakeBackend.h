// Fakes of the executing side that backend commands run against: a context and its session that
// record their calls in order, the server's lock registry behind the session, the session's
// client, a command service that sends each command and its reply through the stream writer and
// reader, a lock service, and an object factory that hands out registered objects.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "backend/Backend.Env.h"
#include "backend/Backend.Types.h"
#include "backend/uBackendContext.h"
#include "core/KxInterfacedObjects.h"
#include "fakes/CallLog.h"
#include "fakes/FakeTCP.h"
#include "persist/uKxServerLock.h"
#include "platform/rtl/NumberText.h"

namespace kx::fakes {

class TFakeServerLocks : public TKRLInterfacedObject, public IKxServerLockList {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxServerLockList)

 public:
  String ClassName() const override { return u"TFakeServerLocks"; }
  // Hands out the registry itself, not a copy, so locks added by the code under test show up in
  // Names.
  Ref<IKxThreadStrings<Ref<IInterface>>> GetServerLocks() override { return registry; }

  // The lock names now held, in order.
  std::vector<String> Names() {
    // The names are copied while the list is locked, so other threads cannot change it during the
    // loop, and the returned vector can be used after the unlock. Each LockList needs its
    // UnlockList, or the next user of the registry would wait.
    auto list = registry->LockList();
    std::vector<String> names;
    for (int i = 0; i < list->GetCount(); ++i) names.push_back(list->GetString(i));
    registry->UnlockList();
    return names;
  }

  // With dupAccept the same lock name may stand in the list more than once, and Names then returns
  // it once for each entry.
  Ref<IKxThreadStrings<Ref<IInterface>>> registry =
      CFxCollectionsFactory<Ref<IInterface>>::NewThreadStrings(dupAccept);
};

class TFakeSessionClient : public TKRLInterfacedObject, public IKxSessionClient {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxSessionClient)

 public:
  String ClassName() const override { return u"TFakeSessionClient"; }
  TKxClientMachineInfo GetMachineInfo() override { return machine; }
  String GetLoginUserName() override { return loginUserName; }

  TKxClientMachineInfo machine;
  String loginUserName;
};

// Keeps the transaction state and records every call that changes it.
class TFakeDatabase : public TKRLInterfacedObject, public IKxDatabaseConnection {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxDatabaseConnection)

 public:
  String ClassName() const override { return u"TFakeDatabase"; }
  // The transaction type is logged as the number of its enum value. The state is a flag and not a
  // depth: after two starts a single Commit or Rollback sets it back to false.
  void StartTransaction(TKxTransactionType ATransactionType) override {
    calls.Add(u"StartTransaction " + IntToStr(static_cast<int>(ATransactionType)));
    inTransaction = true;
  }
  void Commit() override {
    calls.Add(u"Commit");
    inTransaction = false;
  }
  void Rollback() override {
    calls.Add(u"Rollback");
    inTransaction = false;
  }
  // Asking for the state is not logged, so checks by the code under test do not disturb an
  // expected list of calls.
  bool InTransaction() override { return inTransaction; }
  String GetDBVersion() override {
    calls.Add(u"GetDBVersion");
    return dbVersion;
  }
  void SetClientIdentifier(StringView AValue) override { calls.Add(u"SetClientIdentifier " + String(AValue)); }

  // This log belongs to the database alone. The session and the context write to another one, so
  // the order between a database call and a session call cannot be read from the two.
  TCallLog calls;
  bool inTransaction = false;
  String dbVersion;
};

class TFakeEntityCache : public TKRLInterfacedObject, public IEntityCache {
  KX_IMPLEMENTS(TKRLInterfacedObject, IEntityCache)

 public:
  explicit TFakeEntityCache(TCallLog& ALog) : fLog(ALog) {}
  String ClassName() const override { return u"TFakeEntityCache"; }
  // Adding a key twice leaves it once in the set but gives two log entries.
  void Add(StringView AKey) override {
    fLog.Add(u"EntityCache.Add " + String(AKey));
    fKeys.insert(String(AKey));
  }
  bool Contains(StringView AKey) override {
    fLog.Add(u"EntityCache.Contains " + String(AKey));
    return fKeys.count(String(AKey)) > 0;
  }

 private:
  // Held by reference: the log must outlive the cache, and the same holds for the session and the
  // context below.
  TCallLog& fLog;
  std::set<String> fKeys;
};

// Answers the calls the backend commands make; every other operation is recorded and answers
// nothing.
class TFakeSession : public TKRLInterfacedObject, public ISession {
  KX_IMPLEMENTS(TKRLInterfacedObject, ISession)

 public:
  explicit TFakeSession(TCallLog& ALog) : fLog(ALog) {}
  String ClassName() const override { return u"TFakeSession"; }

  Ref<IInterface> GetServer() override {
    fLog.Add(u"Session.GetServer");
    return Ref<IInterface>(static_cast<IKxServerLockList*>(server.get()));
  }
  // The client is nil until a test assigns one, and the nil is passed on as it is, so callers can
  // be tested against a session without a client.
  Ref<IInterface> GetClient() override {
    fLog.Add(u"Session.GetClient");
    return client ? Ref<IInterface>(static_cast<IKxSessionClient*>(client.get())) : nullptr;
  }
  // Callers get no profiler from this session and have to cope with nil.
  Ref<IKxProfiler> GetProfiler() override {
    fLog.Add(u"Session.GetProfiler");
    return nullptr;
  }
  Ref<ISessionRepository> GetRepository() override {
    fLog.Add(u"Session.GetRepository");
    return repository;
  }
  Ref<IKxDatabaseConnection> GetDatabase() override {
    fLog.Add(u"Session.GetDatabase");
    return Ref<IKxDatabaseConnection>(database.get());
  }
  Ref<IRc<TKxPersistSQLClassDescriptor>> GetPersistSQLClassDescriptor(const TGUID&) override {
    fLog.Add(u"Session.GetPersistSQLClassDescriptor");
    return nullptr;
  }
  Ref<IRc<TKxBOExtraFieldsDescriptor>> GetExtraFieldsDescriptor(const TGUID&) override {
    fLog.Add(u"Session.GetExtraFieldsDescriptor");
    return nullptr;
  }
  // The function that would supply the SQL text is not called; the caller gets a default-made
  // pair.
  TSQLCommandPair GetSQLCommand(StringView AKey, const TSQLTextFunc&) override {
    fLog.Add(u"Session.GetSQLCommand " + String(AKey));
    return {};
  }
  // Nothing is stored here, so GetHeldSQLCommand cannot give back the command that was passed in.
  // A test can check only that the two calls were made, and with which key or hold ID.
  String HoldSQLCommand(StringView AKey, const TGUID&, std::int32_t, const TMaybe<String>&,
                        const TSQLCommandPair&) override {
    fLog.Add(u"Session.HoldSQLCommand " + String(AKey));
    return String();
  }
  THoldSQLCommand GetHeldSQLCommand(StringView AHoldID) override {
    fLog.Add(u"Session.GetHeldSQLCommand " + String(AHoldID));
    return {};
  }
  void ReleaseHeldSQLCommand(StringView AHoldID) override { fLog.Add(u"Session.ReleaseHeldSQLCommand " + String(AHoldID)); }
  String CreateOID(const TGUID&) override {
    fLog.Add(u"Session.CreateOID");
    return String();
  }
  void CreateDatabase(const TGUID&) override { fLog.Add(u"Session.CreateDatabase"); }
  void DropDatabase(const TGUID&) override { fLog.Add(u"Session.DropDatabase"); }
  void SetRunningTests(bool) override { fLog.Add(u"Session.SetRunningTests"); }
  void BeginRunningTests() override { fLog.Add(u"Session.BeginRunningTests"); }
  String TestConnection(StringView) override {
    fLog.Add(u"Session.TestConnection");
    return String();
  }

  // Each session makes its own lock registry. Contexts derived by WithEnv share the session and
  // therefore see the same locks.
  Ref<TFakeServerLocks> server = MakeRef<TFakeServerLocks>();
  // Nil: the session has no client.
  Ref<TFakeSessionClient> client;
  Ref<TFakeDatabase> database = MakeRef<TFakeDatabase>();
  // Nil unless a test gives the session a repository.
  Ref<ISessionRepository> repository;

 private:
  TCallLog& fLog;
};

// A context over one session and one entity cache; WithEnv derives a context that shares them
// and sees the given environment over its own.
class TFakeContext : public TKRLInterfacedObject, public IContext {
  KX_IMPLEMENTS(TKRLInterfacedObject, IContext)

 public:
  // The session and the cache are made over the same log as the context, so calls to all three can
  // be checked in one sequence.
  explicit TFakeContext(TCallLog& ALog)
      : TFakeContext(ALog, MakeRef<TFakeSession>(ALog), MakeRef<TFakeEntityCache>(ALog)) {}
  TFakeContext(TCallLog& ALog, Ref<TFakeSession> ASession, Ref<TFakeEntityCache> AEntityCache)
      : session(std::move(ASession)), entityCache(std::move(AEntityCache)), fLog(ALog) {}
  String ClassName() const override { return u"TFakeContext"; }

  Ref<IEnv> GetEnv() override {
    fLog.Add(u"Context.GetEnv");
    return env;
  }
  // The derived context shares the log, the session and the cache by reference; this context's own
  // environment stays as it was. Calls nest: WithEnv(A) and then WithEnv(B) on the result gives
  // Extend(B, Extend(A, env)), so B is put over A and A over the first environment.
  Ref<IContext> WithEnv(const Ref<IEnv>& AEnv) override {
    fLog.Add(u"Context.WithEnv");
    auto derived = MakeRef<TFakeContext>(fLog, session, entityCache);
    derived->env = New::Extend(AEnv, env);
    return Ref<IContext>(derived.get());
  }
  Ref<IEntityCache> GetEntityCache() override {
    fLog.Add(u"Context.GetEntityCache");
    return Ref<IEntityCache>(entityCache.get());
  }
  Ref<ISession> GetSession() override {
    fLog.Add(u"Context.GetSession");
    return Ref<ISession>(session.get());
  }
  // The release is only logged. The session stays usable and GetSession goes on returning it.
  void ReleaseSession() override { fLog.Add(u"Context.ReleaseSession"); }

  Ref<TFakeSession> session;
  Ref<TFakeEntityCache> entityCache;
  Ref<IEnv> env = New::Empty();

 private:
  TCallLog& fLog;
};

// Sends the command to the "server" and the reply back through the stream writer and reader:
// the command is made again by its class name and runs in the given context. The messages of
// the last call stay for the test to look at.
class TLoopbackService : public TKRLInterfacedObject, public IService {
  KX_IMPLEMENTS(TKRLInterfacedObject, IService)

 public:
  explicit TLoopbackService(Ref<IContext> AContext) : fContext(std::move(AContext)) {}
  String ClassName() const override { return u"TLoopbackService"; }

  // One round trip: write the command, read it back as a new object, run that object, then write
  // and read its reply. What a command or reply fails to write is therefore lost, just as it would
  // be between two machines. An exception from Run passes straight to the caller, without a reply
  // message.
  Ref<IMsg> Execute(const Ref<ICmd>& ACmd, const TMaybe<TSessionConnectionItem>& AConnection) override {
    connections.push_back(AConnection);
    // Both messages start empty, or the reader would begin with items from the call before. The
    // connections, in contrast, pile up over all calls.
    cmdMessage.clear();
    msgMessage.clear();
    // The temporary writer lives until the end of the full expression, so the plain pointer from
    // get() stays valid for the whole of SerializeTo.
    TCmd::SerializeTo(MakeRef<TFakeTCPWriter>(cmdMessage).get(), ACmd);
    auto cmdReader = MakeRef<TFakeTCPReader>(cmdMessage);
    const Ref<ICmd> received = TCmd::DeserializeFrom(cmdReader.get());
    // Catches a command whose reading and writing do not match: if five items were written and
    // four read, one is left and the call fails before the command runs.
    if (cmdReader->Left() != 0) throw ETCPError(u"the command left items unread");
    // The command that was read back is the one that runs, not ACmd, so ACmd does not receive what
    // Run changes in its command.
    TMsg::SerializeTo(MakeRef<TFakeTCPWriter>(msgMessage).get(), received->Run(fContext));
    auto msgReader = MakeRef<TFakeTCPReader>(msgMessage);
    Ref<IMsg> reply = TMsg::DeserializeFrom(msgReader.get());
    if (msgReader->Left() != 0) throw ETCPError(u"the reply left items unread");
    return reply;
  }

  TTCPItems cmdMessage;
  TTCPItems msgMessage;
  std::vector<TMaybe<TSessionConnectionItem>> connections;

 private:
  Ref<IContext> fContext;
};

// A lock service over one table of keys, safe for several threads. Each lock is held by the
// lock information's GUID it was taken with; the plain forms take it with the null GUID.
class TFakeComServerLock : public TKRLInterfacedObject, public IKxComServerLock {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxComServerLock)

 public:
  String ClassName() const override { return u"TFakeComServerLock"; }

  // The timeout is logged but not waited for: a key that is held gives false at once. Locking "K"
  // twice gives true, then false, and "K" then stands in Refused.
  bool Lock(StringView AKey, std::int32_t ATimeOut) override {
    Record(u"Lock " + String(AKey) + u" " + IntToStr(ATimeOut));
    return Take(AKey, TKxLockInfo());
  }
  // AReleaseFromMainListAtDestroy appears in the log text and has no other effect; the lock stays
  // until it is unlocked.
  bool Lock(StringView AKey, std::int32_t ATimeOut, const TKxLockInfo& ALockInfo,
            bool AReleaseFromMainListAtDestroy) override {
    Record(u"Lock " + String(AKey) + u" " + IntToStr(ATimeOut) + u" info " +
           (AReleaseFromMainListAtDestroy ? u"true" : u"false"));
    return Take(AKey, ALockInfo);
  }
  // Of AParameters only the fact that it was passed is logged; its contents are neither read nor
  // changed.
  bool Lock(StringView AKey, std::int32_t ATimeOut, const TKxLockInfo& ALockInfo, TKxParameters* AParameters,
            bool AReleaseFromMainListAtDestroy) override {
    Record(u"Lock " + String(AKey) + u" " + IntToStr(ATimeOut) + u" info " +
           (AParameters != nullptr ? u"params " : u"") + (AReleaseFromMainListAtDestroy ? u"true" : u"false"));
    return Take(AKey, ALockInfo);
  }
  // Gives back the keys that were taken, which may be fewer than asked for, and does not undo them
  // when another key is refused. With "A" already held, a request for A and B returns a set with B
  // alone and notes A as refused. The log shows one entry for the whole set.
  Ref<IKxHashSet<String>> Lock(const Ref<IKxHashSet<String>>& AKeys, std::int32_t ATimeOut) override {
    Record(u"Lock set " + IntToStr(ATimeOut));
    auto taken = CFxHashSetFactory<String>::New(0);
    AKeys->Each([&](const String& AKey) {
      // Take locks fLock for each key, so it must not be held here already: std::mutex is not
      // recursive. Another thread may also come in between two keys.
      if (Take(AKey, TKxLockInfo())) taken->Add(AKey);
    });
    return taken;
  }
  // Releases the key whoever holds it, even if it was taken with another GUID.
  void Unlock(StringView AKey) override {
    Record(u"Unlock " + String(AKey));
    std::lock_guard<std::mutex> guard(fLock);
    fHeld.erase(String(AKey));
  }
  // Releases the key only for the GUID it was taken with. Any other GUID, or a key that is not
  // held, leaves the table as it is, and the call is logged either way.
  void Unlock(StringView AKey, const TGUID& ALockInfoGUID) override {
    Record(u"Unlock " + String(AKey) + u" " + ALockInfoGUID.ToString());
    std::lock_guard<std::mutex> guard(fLock);
    auto it = fHeld.find(String(AKey));
    if (it != fHeld.end() && it->second.GUID == ALockInfoGUID) fHeld.erase(it);
  }
  void Unlock(const Ref<IKxHashSet<String>>& AKeys) override {
    Record(u"Unlock set");
    std::lock_guard<std::mutex> guard(fLock);
    AKeys->Each([&](const String& AKey) { fHeld.erase(AKey); });
  }
  // Compares the first AKeyPrefix.size() characters of each held key. With "Doc/12" held, "Doc/"
  // gives true and "Doc/123" gives false, since a key shorter than the prefix does not match.
  bool IsAnyLocked(StringView AKeyPrefix) override {
    Record(u"IsAnyLocked " + String(AKeyPrefix));
    std::lock_guard<std::mutex> guard(fLock);
    for (const auto& held : fHeld)
      if (held.first.compare(0, AKeyPrefix.size(), AKeyPrefix) == 0) return true;
    return false;
  }
  bool IsLocked(StringView AKey) override {
    Record(u"IsLocked " + String(AKey));
    std::lock_guard<std::mutex> guard(fLock);
    return fHeld.count(String(AKey)) > 0;
  }
  // ALockInfo is written only when the key is held, and receives the information of the holder.
  // AParameters is left alone in both cases.
  bool IsLocked(StringView AKey, TKxLockInfo& ALockInfo, TKxParameters* AParameters) override {
    Record(u"IsLocked " + String(AKey) + (AParameters != nullptr ? u" info params" : u" info"));
    std::lock_guard<std::mutex> guard(fLock);
    auto it = fHeld.find(String(AKey));
    if (it == fHeld.end()) return false;
    ALockInfo = it->second;
    return true;
  }
  void UnlockAll() override {
    Record(u"UnlockAll");
    std::lock_guard<std::mutex> guard(fLock);
    fHeld.clear();
  }

  std::vector<String> Calls() const { return fCalls.Calls(); }
  // Clears the log of calls only; held keys and the list of refused ones stay.
  void ClearCalls() { fCalls.Clear(); }
  // Keys of the lock requests that failed because the key was held.
  std::vector<String> Refused() {
    std::lock_guard<std::mutex> guard(fLock);
    return fRefused;
  }

 private:
  // The call is logged before fLock is taken. With several threads the log order can therefore
  // differ from the order in which the keys were really taken.
  void Record(String ACall) { fCalls.Add(std::move(ACall)); }
  bool Take(StringView AKey, const TKxLockInfo& AInfo) {
    std::lock_guard<std::mutex> guard(fLock);
    // The test and the insertion are one step under the mutex, so two threads cannot both get a
    // key. emplace leaves an existing entry alone, so the first holder stays; a second request is
    // refused even when it brings the same GUID.
    if (!fHeld.emplace(String(AKey), AInfo).second) {
      fRefused.push_back(String(AKey));
      return false;
    }
    return true;
  }

  TCallLog fCalls;
  std::mutex fLock;
  std::map<String, TKxLockInfo> fHeld;
  std::vector<String> fRefused;
};

// The object factory of an application context: hands out the object registered for a key.
class TFakeObjectFactory : public TKRLInterfacedObject, public IKxServiceContainer {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxServiceContainer)

 public:
  String ClassName() const override { return u"TFakeObjectFactory"; }
  // Looks up with find, so asking for an unknown key gives nil and adds no entry to the table.
  Ref<IInterface> GetService(const TGUID& AKey) override {
    auto it = objects.find(AKey.ToString());
    return it == objects.end() ? nullptr : it->second;
  }
  Ref<IInterface> GetClassRegistryObject(const TGUID& ACLSID) override {
    auto it = registryObjects.find(ACLSID.ToString());
    return it == registryObjects.end() ? nullptr : it->second;
  }

  // The keys are the texts of TGUID::ToString, so a test should register its objects by that
  // method as well.
  std::map<String, Ref<IInterface>> objects;
  // The registry objects of business classes, by CLSID.
  std::map<String, Ref<IInterface>> registryObjects;
};

}  // namespace kx::fakes
