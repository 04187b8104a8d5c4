// What the executing side of the ERP hands to backend commands: the execution context with its
// session, the command service and its pool, the connection of an object space, and the object
// factory of the application context. The ERP implements all of them; this module only calls the
// operations declared here, in the order of their positions. Positions the module never calls are
// left out, as no binary peer shares these tables. Types that later units define are only named.
// Choices: the interfaces whose identifiers the executing side never asks for (the object space,
// the service pool, the persist action, the entity cache, the database connection, the prepared
// SQL command, the session's repository and its client) carry identifiers of this build's own.
#pragma once

#include <cstdint>
#include <functional>

#include "app/iProfiler.h"
#include "backend/iKestrelBase.h"
#include "backend/iRepository.h"
#include "core/KxAppServices.h"
#include "core/KxCollections.h"
#include "core/KxFunctional.h"
#include "core/KxRc.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

// Defined by the units of the commands, replies, environments, executors and repository.
class IEnv;
class IMsg;
class ICmd;
class TKxPersistSQLClassDescriptor;
class TKxBOExtraFieldsDescriptor;
struct THoldSQLCommand;
struct TSessionConnectionItem;
class TKxCustomRowBuffer;
class TKxRowBufferStructure;
class TKxInputRowBuffer;
class ISession;

// The keys of the entities the client of a context already holds.
class IEntityCache : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{D4976B03-683F-4AB4-A7BF-EFE8B0293DF0}");
  virtual void Add(StringView AKey) = 0;
  virtual bool Contains(StringView AKey) = 0;
};

// Isolation of a database transaction; the ordinals travel in commands.
enum TKxTransactionType : std::uint8_t {
  taReadCommited,
  taReadCommitedReadonly,
  taRepeatableRead,
  taRepeatableReadReadOnly,
  taSerializable,
  taBackup
};

// The database connection of a session: transactions, the client identifier, the database version.
class IKxDatabaseConnection : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{69A03BEF-C742-427B-AA8C-687412F816F9}");
  virtual void StartTransaction(TKxTransactionType ATransactionType) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() = 0;
  virtual String GetDBVersion() = 0;
  virtual void SetClientIdentifier(StringView AValue) = 0;
};

// A prepared SQL command of a session, over the statement its cache key stands for.
class IKxSQLCommand : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{BFF8B443-94EC-4E28-8A0E-F42075B81429}");
  // Reads the object's row into the buffer; false when there is none.
  virtual bool Load(StringView AObjId, TKxCustomRowBuffer* ARow) = 0;
  virtual void Insert(TKxInputRowBuffer* AParams) = 0;
  // False when no row was changed.
  virtual bool Save(TKxInputRowBuffer* AParams) = 0;
  // False when no row of that version was deleted.
  virtual bool Delete(StringView AObjId, std::int32_t AObjVer) = 0;
  virtual std::int32_t GetObjectCount() = 0;
  virtual void BindServerInputParams(TKxInputRowBuffer* AParams) = 0;
  virtual void Execute(TKxInputRowBuffer* AParams, TKxCustomRowBuffer* ARows) = 0;
  // Fills the structure of the result without reading rows.
  virtual void PrepareStructure(TKxRowBufferStructure* AStructure, TKxInputRowBuffer* AParams) = 0;
  virtual bool GetEOF() = 0;
  // Copies the current result row into the buffer's current row.
  virtual void Fetch(TKxCustomRowBuffer* ARows) = 0;
  // Moves on; true when a row followed.
  virtual bool Next() = 0;
  virtual std::int32_t RowsAffected() = 0;
  virtual bool GetIsSelectSQL() = 0;
  virtual String GetSQL() = 0;
  virtual void ClearInputParametersIndexCache() = 0;
  virtual void Close() = 0;
};

// The repository of definitions of a session: the operations mean what the like-named ones of
// the repository client mean. Key paths separate their elements with "\".
class ISessionRepository : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{889E6189-28DB-46A5-8B32-7F484E6E00F7}");
  // True when the key was deleted.
  virtual bool DeleteKey(StringView AKey) = 0;  // 5
  // True when the key is now the current key.
  virtual bool OpenKey(StringView AKey, bool ACanCreate) = 0;  // 6
  virtual void CloseKey() = 0;                                 // 7
  virtual bool KeyExists(StringView AKey) = 0;                 // 13
  virtual Variant ReadData(StringView AName) = 0;              // 16
  virtual bool DeleteValue(StringView AName) = 0;              // 17
  virtual TKxStorageDataType GetDataType(StringView AName) = 0;  // 20
  // The subkey names of the current key.
  virtual void GetKeyNames(TStrings& AList) = 0;  // 21
  // The value names of the current key.
  virtual void GetValueNames(TStrings& AList) = 0;                     // 22
  virtual bool ValueExists(StringView AName) = 0;                      // 25
  virtual void WriteData(StringView AName, const Variant& AValue) = 0;  // 26
  // A path that OpenKey accepts again.
  virtual String GetCurrentPath() = 0;            // 32
  virtual void SetRootKey(TKxRootKey AValue) = 0;  // 36
  // The repository's change stamp.
  virtual void SetTimestamp(const TGUID& AValue) = 0;  // 43
};

// Who works at the client's end of a session.
struct TKxClientMachineInfo {
  String UserName;
  String MachineName;
  std::uint64_t ClientPID = 0;
};

// The client of a session (ISession::GetClient).
class IKxSessionClient : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{182643BC-BF89-4CC3-83F5-7A8C26109BD2}");
  virtual TKxClientMachineInfo GetMachineInfo() = 0;
  // The user the client logged in as.
  virtual String GetLoginUserName() = 0;
};

// The cached prepared command of a key: whether it was just made, and the command.
using TSQLCommandPair = TPair<bool, Ref<IKxSQLCommand>>;
// Gives the SQL text of a key when the session needs it; sets AVolatile when the command must
// not be kept for later calls.
using TSQLTextFunc = std::function<String(bool& AVolatile)>;

// The context a backend command runs in on the server.
class IContext : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{51E8756C-A655-4700-8A8A-DCC66627ED67}");
  virtual Ref<IEnv> GetEnv() = 0;
  // A derived context in which AEnv is visible.
  virtual Ref<IContext> WithEnv(const Ref<IEnv>& AEnv) = 0;
  // The keys of the entities the client already holds.
  virtual Ref<IEntityCache> GetEntityCache() = 0;
  virtual Ref<ISession> GetSession() = 0;
  virtual void ReleaseSession() = 0;
};

// The database session of a context.
class ISession : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{7A13934A-0CC2-4559-A29A-9469CD2F9CEA}");
  // Answers the lock-list interface (IID_ServerLockList), whose third operation is the registry
  // of the server's named locks.
  virtual Ref<IInterface> GetServer() = 0;  // 2
  // The client's machine and login; nil when the session has no client.
  virtual Ref<IInterface> GetClient() = 0;              // 3
  virtual Ref<IKxProfiler> GetProfiler() = 0;           // 5
  virtual Ref<ISessionRepository> GetRepository() = 0;  // 7
  // Transactions, the client identifier and the database version.
  virtual Ref<IKxDatabaseConnection> GetDatabase() = 0;                                                           // 8
  virtual Ref<IRc<TKxPersistSQLClassDescriptor>> GetPersistSQLClassDescriptor(const TGUID& APersistClassId) = 0;  // 9
  virtual Ref<IRc<TKxBOExtraFieldsDescriptor>> GetExtraFieldsDescriptor(const TGUID& AClassId) = 0;               // 10
  virtual TSQLCommandPair GetSQLCommand(StringView AKey, const TSQLTextFunc& AGetSQLText) = 0;                    // 11
  // Keeps an open command; answers its hold identifier.
  virtual String HoldSQLCommand(StringView AKey, const TGUID& APersistClassId, std::int32_t AActionCode,
                                const TMaybe<String>& AObjId, const TSQLCommandPair& ACommand) = 0;  // 12
  virtual THoldSQLCommand GetHeldSQLCommand(StringView AHoldID) = 0;                                 // 13
  virtual void ReleaseHeldSQLCommand(StringView AHoldID) = 0;                                        // 14
  virtual String CreateOID(const TGUID& AClassId) = 0;                                               // 15
  virtual void CreateDatabase(const TGUID& AConnectionId) = 0;                                       // 16
  virtual void DropDatabase(const TGUID& AConnectionId) = 0;                                         // 17
  virtual void SetRunningTests(bool AIsRunning) = 0;                                                 // 18
  virtual void BeginRunningTests() = 0;                                                              // 19
  virtual String TestConnection(StringView AConnectionParams) = 0;                                   // 20
};

// The lock-list interface that the session's server answers.
inline constexpr TGUID IID_ServerLockList = TGUID::FromLiteral("{4E52ACF1-0940-4866-89E4-CE0AF1685B89}");

// The server's registry of named locks: a thread-safe list of lock names, each with the
// IKxServerLockParameters of whoever holds it.
class IKxServerLockList : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4E52ACF1-0940-4866-89E4-CE0AF1685B89}");
  virtual Ref<IKxThreadStrings<Ref<IInterface>>> GetServerLocks() = 0;  // 3
};
static_assert(IKxServerLockList::IID == IID_ServerLockList);

// The server's command service: runs one command on a connection and answers the reply.
class IService : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{7D0172D7-08D0-498E-AE34-31E3896A9F49}");
  virtual Ref<IMsg> Execute(const Ref<ICmd>& ACmd, const TMaybe<TSessionConnectionItem>& AConnection) = 0;
};

// The pool of command services of a thread.
class IServicePool : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{75661293-730F-4842-854E-CFFEB92F7299}");
  // A service, or nil when the pool has none to give.
  virtual Ref<IService> Acquire() = 0;
  virtual void Release(const Ref<IService>& AService) = 0;
};

// The application context's access to the service pool.
class IKxServicePoolProvider : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{15AC7A76-618F-4475-A298-12B7542122A1}");
  virtual Ref<IServicePool> GetServicePool() = 0;  // 3
};

// The application context's object factory: the object registered under a class or service key.
class IKxServiceContainer : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{87AC64E0-87FF-4CA5-B81C-AD494942703D}");
  virtual Ref<IInterface> GetService(const TGUID& AKey) = 0;  // 3
  // The registry object of a business class (its descriptions at design time).
  virtual Ref<IInterface> GetClassRegistryObject(const TGUID& ACLSID) = 0;  // 5
};
using IKxClassObjectFactory = IKxServiceContainer;

// Keys the object factory knows: the command service, and the server-lock object.
inline constexpr TGUID CLSID_CommandService = TGUID::FromLiteral("{367F14E9-D501-4398-8A7A-359A269A6ED5}");
inline constexpr TGUID CLSID_ComServerLock = TGUID::FromLiteral("{D3CDE404-4967-11D1-BB67-0020AFF92537}");

// The connection of an object space.
class IConnectionItem : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{D94CB55B-96C5-433F-965F-8C56788EC094}");
  virtual TSessionConnectionItem GetSessionItem() = 0;  // 8
};

// The business object of the business layer (declared with the business-object core).
class IKxBusinessObject;

// Whether a load may take the object from, and leave it in, the object space's own cache.
enum TKxBusinessObjectCaching : std::uint8_t { sbocDisable, sbocEnable };

// The unit of work of the ERP, implemented by its business layer. Besides the connection that
// the backend's commands run on, it creates and loads business objects, brackets their work in
// database transactions and hands out its query cache.
class IKxObjectSpace : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{167CB857-9C86-430A-B572-58A775BB5F4D}");
  virtual Ref<IKxApplicationContext> GetAppContext() = 0;
  virtual Ref<IConnectionItem> GetConnection() = 0;
  // The shared template object of a business class, for its descriptions.
  virtual Ref<IInterface> GetDummyObject(const TGUID& AClsid) = 0;
  // A new, empty object of the class, by CLSID or by its packed text.
  virtual Ref<IKxBusinessObject> CreateObject(const TGUID& AClsid) = 0;
  virtual Ref<IKxBusinessObject> CreateObject(const String& APackedClsid) = 0;
  // The stored object of the class with that OID; nil when there is none. ATest asks the
  // business layer to run the call's test hooks.
  virtual Ref<IKxBusinessObject> Load(const TGUID& AClsid, const String& AOID, bool ATest,
                                      TKxBusinessObjectCaching ACaching) = 0;
  virtual bool GetInTransaction() = 0;
  virtual void StartTransaction(TKxTransactionType ATransactionType) = 0;
  virtual void Commit() = 0;
  virtual void RollBack() = 0;
  // The object space's cache of query results: a managed cache of the business layer's own
  // element types, asked for by the callers' interface.
  virtual Ref<IInterface> GetQueryCache() = 0;
};

// A numbered SQL action of a persist class, prepared with its input row and read line by line.
class IKxPersistAction : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{B5930411-4320-4B3D-84E5-19DFBAB4C062}");
  virtual TKxInputRowBuffer* GetInputParams() = 0;
  virtual void Execute(bool ACanCache) = 0;
  virtual bool ReadLine() = 0;
  virtual TKxCustomRowBuffer* GetReadBuffer() = 0;
};

// The persist class of a business class, read by the business layer through the persistence
// interface of the class's dummy object. A missing object space is an assertion failure; until
// the business layer installs its reader the call fails with KxError 9.
using TPersistClassIdReader = std::function<TGUID(IKxObjectSpace* AObjectSpace, const TGUID& ACLSID)>;
TGUID GetPersistClassId(IKxObjectSpace* AObjectSpace, const TGUID& ACLSID);
void SetPersistClassIdReader(TPersistClassIdReader AReader);

}  // namespace kx
