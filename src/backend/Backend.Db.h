// The backend side of the database commands: the SQL executors that build the statements of a
// persist class from its descriptor, run them through the session's prepared commands inside
// implicit transactions, check the rows they changed and read their results in portions.
// Choices: ISetRunningTestsCmd has an identifier of its own; a next-data result is put on its first
// row, as the first read is; a var-bytes field read through a reply environment gives its bytes as a byte array,
// and an action reply without a current row gives unassigned values;
// the text function of a cache key fills a fresh name/value list on each call; a
// template parameter of an empty text fills a single blank.
// On the client side the factories are Db::Op; link names group without regard to ASCII case;
// a query takes only its structure lookup under the manager's read access.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "backend/Backend.Db.Types.h"
#include "backend/Backend.Env.h"
#include "backend/Backend.Types.h"
#include "backend/iBusinessFields.h"
#include "core/KxCollections.h"
#include "backend/uBackendContext.h"
#include "backend/uData.h"
#include "core/KxRc.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SRecordChangedByOtherUser = u"Záznam bol zmenený iným užívateľom";
inline constexpr StringView SBatchCommandNotExecuted =
    u"Príkaz v dávke sa nevykonal, záznam bol zmenený iným užívateľom.";
inline constexpr StringView SBatchCommandExecutedMoreThanOnce = u"Príkaz v dávke sa vykonal viackrát ako raz.";
inline constexpr std::int32_t KxErrRecordChanged = 18;
inline constexpr std::int32_t KxErrBatchRowCount = 1110;

// Runs a unit of work inside an implicit database transaction unless one is open already or
// the work needs none.
class Transaction {
 public:
  template <typename T>
  static T Run(IContext* AContext, const std::function<T()>& AFunc, bool ANoTransaction) {
    T result{};
    RunVoid(AContext, [&] { result = AFunc(); }, ANoTransaction);
    return result;
  }
  static void RunVoid(IContext* AContext, const std::function<void()>& AProc, bool ANoTransaction);
};

Ref<IRc<TKxRowBuffer>> ExecuteLoadSQL(IContext* AContext, const TGUID& APersistClassId, StringView AObjId);
void ExecuteInsertSQL(IContext* AContext, const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams);
void ExecuteUpdateSQL(IContext* AContext, const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams);
void ExecuteDeleteSQL(IContext* AContext, const TGUID& APersistClassId, StringView AObjId, std::int32_t AObjVer);
std::int32_t ExecuteCountSQL(IContext* AContext, const TGUID& APersistClassId);

// The texts of the placeholders of a class's statements, built from its extra fields.
String FillEntityPlaceholders(StringView ATemplate, const TKxBOExtraFieldsDescriptor* AExtraFields);

// True when the row has a template parameter; AList then holds "name=value" lines.
bool GetTemplateParams(TKxCustomRowBuffer* AParams, std::unique_ptr<TStringList>& AList);
TSQLCommandPair GetCommandForAction(ISession* ASession, const TActionItem& AAction, StringView AKey);
TActionResult ExecuteActionSQL(IContext* AContext, TActionItem& AAction);
TActionResult PrepareActionSQL(IContext* AContext, TActionItem& AAction);
TActionResult ExecuteBatchActionSQL(IContext* AContext, TActionItem& AAction);
// True when rows remain unread; a limit of 0 or less reads all.
bool FetchRows(IKxSQLCommand* ACommand, const Ref<IRc<TKxParamMultiRowsBuffer>>& ARows, std::int32_t ADataSizeLimit);
void CheckBatchRow(bool ACheck, std::int32_t ARowsAffected, TKxParamRowBuffer* AParams);
int PrepareBatchInput(TKxInputRowBuffer* AInput, TKxBatchRowsBuffer* ABatchRows, TKxInputRowBuffer* AParams);
void CopyBatchRow(TKxBatchRowsBuffer* ABatchRow, int AOffset, TKxInputRowBuffer* AInput);

// A field of the current row as a value: texts, numbers and memos; a var-bytes field its bytes;
// every other type, as an absent field, Unassigned.
Variant RowFieldToVariant(TKxCustomRowBuffer* ARow, int AIndex);

class ILoadEntityCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{D36D386E-70B7-41ED-93A0-7A1B6D9809D2}");
  virtual TGUID GetPersistClassId() = 0;
  virtual String GetObjId() = 0;
  virtual bool GetCached() = 0;
};
class IInsertEntityCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{CDF545FB-2D7A-47CB-900C-7D73C0A9FC14}");
  virtual TGUID GetPersistClassId() = 0;
  virtual Ref<IRc<TKxInputRowBuffer>> GetParams() = 0;
};
class IUpdateEntityCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{CCC72990-A94F-43DB-B698-800E05D9208F}");
  virtual TGUID GetPersistClassId() = 0;
  virtual Ref<IRc<TKxInputRowBuffer>> GetParams() = 0;
};
class IDeleteEntityCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{BAB5BBB8-1CDD-49D6-A239-177F3CB0A59A}");
  virtual TGUID GetPersistClassId() = 0;
  virtual String GetObjId() = 0;
  virtual std::int32_t GetObjVer() = 0;
};
class IEntityCountCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{DE9E7D86-998C-4FC3-8755-4FB583A73A92}");
  virtual TGUID GetPersistClassId() = 0;
};
class IEntityExistsCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{94800CFD-42F0-4901-BEDD-F1807F1CAC10}");
  virtual TGUID GetPersistClassId() = 0;
  virtual String GetObjId() = 0;
};
class ILoadEntityMsg : public virtual IMsg {
 public:
  KX_INTERFACE(IMsg, "{77F2EFE4-A0AD-45A6-82A2-D12F510801F3}");
  virtual Ref<IRc<TKxRowBuffer>> GetRow() = 0;
  virtual String GetKey() = 0;
};

class TLoadEntityMsg : public TMsg, public ILoadEntityMsg {
  KX_IMPLEMENTS(TMsg, ILoadEntityMsg)
  KX_BACKEND_MSG_CLASS(TLoadEntityMsg)

 public:
  // The fields of the loaded row by name.
  class TEnv : public TKRLInterfacedObject, public IEnv {
    KX_IMPLEMENTS(TKRLInterfacedObject, IEnv)
   public:
    explicit TEnv(Ref<IRc<TKxRowBuffer>> ARow) : fRow(std::move(ARow)) {}
    String ClassName() const override { return u"TLoadEntityMsg.TEnv"; }
    Variant Apply(const String& AName) override;

   private:
    Ref<IRc<TKxRowBuffer>> fRow;
  };

  static Ref<ILoadEntityMsg> New(const Ref<IRc<TKxRowBuffer>>& ARow, const String& AKey);
  Ref<IRc<TKxRowBuffer>> GetRow() override { return fRow; }
  String GetKey() override { return fKey; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  Ref<IEnv> NewEnv() override;

 private:
  Ref<IRc<TKxRowBuffer>> fRow;
  String fKey;
};

class TLoadEntityCmd : public TCmd, public ILoadEntityCmd {
  KX_IMPLEMENTS(TCmd, ILoadEntityCmd)
  KX_BACKEND_CMD_CLASS(TLoadEntityCmd)

 public:
  static Ref<ILoadEntityCmd> New(const TGUID& APersistClassId, const String& AObjId, bool ACached);
  TGUID GetPersistClassId() override { return fPersistClassId; }
  String GetObjId() override { return fObjId; }
  bool GetCached() override { return fCached; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TGUID fPersistClassId;
  String fObjId;
  bool fCached = false;
};

class TInsertEntityCmd : public TCmd, public IInsertEntityCmd {
  KX_IMPLEMENTS(TCmd, IInsertEntityCmd)
  KX_BACKEND_CMD_CLASS(TInsertEntityCmd)

 public:
  static Ref<IInsertEntityCmd> New(const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams);
  TGUID GetPersistClassId() override { return fPersistClassId; }
  Ref<IRc<TKxInputRowBuffer>> GetParams() override { return fParams; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TGUID fPersistClassId;
  Ref<IRc<TKxInputRowBuffer>> fParams;
};

class TUpdateEntityCmd : public TCmd, public IUpdateEntityCmd {
  KX_IMPLEMENTS(TCmd, IUpdateEntityCmd)
  KX_BACKEND_CMD_CLASS(TUpdateEntityCmd)

 public:
  static Ref<IUpdateEntityCmd> New(const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams);
  TGUID GetPersistClassId() override { return fPersistClassId; }
  Ref<IRc<TKxInputRowBuffer>> GetParams() override { return fParams; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TGUID fPersistClassId;
  Ref<IRc<TKxInputRowBuffer>> fParams;
};

class TDeleteEntityCmd : public TCmd, public IDeleteEntityCmd {
  KX_IMPLEMENTS(TCmd, IDeleteEntityCmd)
  KX_BACKEND_CMD_CLASS(TDeleteEntityCmd)

 public:
  static Ref<IDeleteEntityCmd> New(const TGUID& APersistClassId, const String& AObjId, std::int32_t AObjVer);
  TGUID GetPersistClassId() override { return fPersistClassId; }
  String GetObjId() override { return fObjId; }
  std::int32_t GetObjVer() override { return fObjVer; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TGUID fPersistClassId;
  String fObjId;
  std::int32_t fObjVer = 0;
};

class TEntityCountCmd : public TCmd, public IEntityCountCmd {
  KX_IMPLEMENTS(TCmd, IEntityCountCmd)
  KX_BACKEND_CMD_CLASS(TEntityCountCmd)

 public:
  static Ref<IEntityCountCmd> New(const TGUID& APersistClassId);
  TGUID GetPersistClassId() override { return fPersistClassId; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TGUID fPersistClassId;
};

class TEntityExistsCmd : public TCmd, public IEntityExistsCmd {
  KX_IMPLEMENTS(TCmd, IEntityExistsCmd)
  KX_BACKEND_CMD_CLASS(TEntityExistsCmd)

 public:
  static Ref<IEntityExistsCmd> New(const TGUID& APersistClassId, const String& AObjId);
  TGUID GetPersistClassId() override { return fPersistClassId; }
  String GetObjId() override { return fObjId; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TGUID fPersistClassId;
  String fObjId;
};


class IExecuteActionCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{B5F48D3F-B0E0-44EB-8BED-0D949681F8A3}");
  virtual TActionItem GetAction() = 0;
};
class IPrepareActionCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{46B3AFA2-2CB3-41D9-8AF2-1641914332C2}");
  virtual TActionItem GetAction() = 0;
};
class IExecuteActionNextDataCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{16B6C7DB-739D-4235-916C-5FE0FD132530}");
};
class IStartTransactionCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{A3E22E96-28EE-4210-A1C0-5A843AF9906A}");
  virtual TKxTransactionType GetTransactionType() = 0;
};
class ICommitTransactionCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{7B8A8AD6-536C-4A20-BA1D-090A322B0205}");
};
class IRollbackTransactionCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{8B12958D-91B7-49F1-ACEB-C829FC6D0FB2}");
};
class ICreateOIDCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{6D25A8CD-824B-457F-9E5E-62454DB7D745}");
};
class IGetDBVersionCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{92D52021-4E03-44D0-80FE-146AB5C3C880}");
};
class ISetClientIdentifierCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{1D303B99-A690-47BC-ACEF-DA5E96A5D526}");
  virtual String GetValue() = 0;
};
class ICreateDatabaseCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{ABCE52F0-1EA2-4E11-9E24-7A091B24AD26}");
  virtual TGUID GetConnectionId() = 0;
};
class IDropDatabaseCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{9CA92C30-981C-43BE-A92C-F832E09391D5}");
  virtual TGUID GetConnectionId() = 0;
};
class ISetRunningTestsCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{3F0C7E52-8B1D-4A96-9E27-5D4B6A18C0F3}");
  virtual bool GetIsRunning() = 0;
};
class ITestConnectionCmd : public virtual ICmd {
 public:
  KX_INTERFACE(ICmd, "{15211D4B-7AF3-4450-9A08-3B915A5F5E0E}");
};
class IExecuteActionMsg : public virtual IMsg {
 public:
  KX_INTERFACE(IMsg, "{EE817E6F-1B59-4F6C-AEF2-84BD1012D478}");
  virtual TActionResult GetResult() = 0;
};
class IPrepareActionMsg : public virtual IMsg {
 public:
  KX_INTERFACE(IMsg, "{D50E03FE-9B56-4CA3-B0DB-ED1052BB6E03}");
  virtual TActionResult GetResult() = 0;
};

// The fields of the current row of an action's result by name.
class TActionRowsEnv : public TKRLInterfacedObject, public IEnv {
  KX_IMPLEMENTS(TKRLInterfacedObject, IEnv)
 public:
  explicit TActionRowsEnv(Ref<IRc<TKxParamMultiRowsBuffer>> ARows) : fRows(std::move(ARows)) {}
  String ClassName() const override { return u"TActionRowsEnv"; }
  Variant Apply(const String& AName) override;

 private:
  Ref<IRc<TKxParamMultiRowsBuffer>> fRows;
};

class TExecuteActionMsg : public TMsg, public IExecuteActionMsg {
  KX_IMPLEMENTS(TMsg, IExecuteActionMsg)
  KX_BACKEND_MSG_CLASS(TExecuteActionMsg)

 public:
  static Ref<IExecuteActionMsg> New(const TActionResult& AResult);
  TActionResult GetResult() override { return fResult; }
  void Serialize(IKxTCPWriter* AWriter) override { fResult.Serialize(AWriter); }
  void Deserialize(IKxTCPReader* AReader) override { fResult.Deserialize(AReader); }
  Ref<IEnv> NewEnv() override { return MakeRef<TActionRowsEnv>(fResult.Rows); }

 private:
  TActionResult fResult;
};

class TPrepareActionMsg : public TMsg, public IPrepareActionMsg {
  KX_IMPLEMENTS(TMsg, IPrepareActionMsg)
  KX_BACKEND_MSG_CLASS(TPrepareActionMsg)

 public:
  static Ref<IPrepareActionMsg> New(const TActionResult& AResult);
  TActionResult GetResult() override { return fResult; }
  void Serialize(IKxTCPWriter* AWriter) override { fResult.Serialize(AWriter); }
  void Deserialize(IKxTCPReader* AReader) override { fResult.Deserialize(AReader); }
  Ref<IEnv> NewEnv() override { return MakeRef<TActionRowsEnv>(fResult.Rows); }

 private:
  TActionResult fResult;
};

class TExecuteActionCmd : public TCmd, public IExecuteActionCmd {
  KX_IMPLEMENTS(TCmd, IExecuteActionCmd)
  KX_BACKEND_CMD_CLASS(TExecuteActionCmd)

 public:
  static Ref<IExecuteActionCmd> New(const TActionItem& AAction);
  TActionItem GetAction() override { return fAction; }
  bool GetTriggeredByUser() override { return fAction.TriggeredByUser; }
  void Serialize(IKxTCPWriter* AWriter) override { fAction.Serialize(AWriter); }
  void Deserialize(IKxTCPReader* AReader) override { fAction.Deserialize(AReader); }
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TActionItem fAction;
};

class TPrepareActionCmd : public TCmd, public IPrepareActionCmd {
  KX_IMPLEMENTS(TCmd, IPrepareActionCmd)
  KX_BACKEND_CMD_CLASS(TPrepareActionCmd)

 public:
  static Ref<IPrepareActionCmd> New(const TActionItem& AAction);
  TActionItem GetAction() override { return fAction; }
  void Serialize(IKxTCPWriter* AWriter) override { fAction.Serialize(AWriter); }
  void Deserialize(IKxTCPReader* AReader) override { fAction.Deserialize(AReader); }
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TActionItem fAction;
};

class TExecuteActionNextDataCmd : public TCmd, public IExecuteActionNextDataCmd {
  KX_IMPLEMENTS(TCmd, IExecuteActionNextDataCmd)
  KX_BACKEND_CMD_CLASS(TExecuteActionNextDataCmd)

 public:
  static Ref<IExecuteActionNextDataCmd> New(const TActionResult& APrevious);
  void Serialize(IKxTCPWriter* AWriter) override { fPrevious.Serialize(AWriter); }
  void Deserialize(IKxTCPReader* AReader) override { fPrevious.Deserialize(AReader); }
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TActionResult fPrevious;
};

class TStartTransactionCmd : public TCmd, public IStartTransactionCmd {
  KX_IMPLEMENTS(TCmd, IStartTransactionCmd)
  KX_BACKEND_CMD_CLASS(TStartTransactionCmd)

 public:
  static Ref<IStartTransactionCmd> New(TKxTransactionType ATransactionType);
  TKxTransactionType GetTransactionType() override { return fTransactionType; }
  void Serialize(IKxTCPWriter* AWriter) override;
  void Deserialize(IKxTCPReader* AReader) override;
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TKxTransactionType fTransactionType = taReadCommited;
};

class TCommitTransactionCmd : public TCmd, public ICommitTransactionCmd {
  KX_IMPLEMENTS(TCmd, ICommitTransactionCmd)
  KX_BACKEND_CMD_CLASS(TCommitTransactionCmd)

 public:
  static Ref<ICommitTransactionCmd> New();
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

class TRollbackTransactionCmd : public TCmd, public IRollbackTransactionCmd {
  KX_IMPLEMENTS(TCmd, IRollbackTransactionCmd)
  KX_BACKEND_CMD_CLASS(TRollbackTransactionCmd)

 public:
  static Ref<IRollbackTransactionCmd> New();
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

class TCreateOIDCmd : public TCmd, public ICreateOIDCmd {
  KX_IMPLEMENTS(TCmd, ICreateOIDCmd)
  KX_BACKEND_CMD_CLASS(TCreateOIDCmd)

 public:
  static Ref<ICreateOIDCmd> New(const TGUID& AClassId);
  void Serialize(IKxTCPWriter* AWriter) override { AWriter->WriteGuid(fClassId); }
  void Deserialize(IKxTCPReader* AReader) override { fClassId = AReader->ReadGuid(); }
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TGUID fClassId;
};

class TGetDBVersionCmd : public TCmd, public IGetDBVersionCmd {
  KX_IMPLEMENTS(TCmd, IGetDBVersionCmd)
  KX_BACKEND_CMD_CLASS(TGetDBVersionCmd)

 public:
  static Ref<IGetDBVersionCmd> New();
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;
};

class TSetClientIdentifierCmd : public TCmd, public ISetClientIdentifierCmd {
  KX_IMPLEMENTS(TCmd, ISetClientIdentifierCmd)
  KX_BACKEND_CMD_CLASS(TSetClientIdentifierCmd)

 public:
  static Ref<ISetClientIdentifierCmd> New(const String& AValue);
  String GetValue() override { return fValue; }
  void Serialize(IKxTCPWriter* AWriter) override { AWriter->WriteString(fValue); }
  void Deserialize(IKxTCPReader* AReader) override { fValue = AReader->ReadString(); }
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  String fValue;
};

class TCreateDatabaseCmd : public TCmd, public ICreateDatabaseCmd {
  KX_IMPLEMENTS(TCmd, ICreateDatabaseCmd)
  KX_BACKEND_CMD_CLASS(TCreateDatabaseCmd)

 public:
  static Ref<ICreateDatabaseCmd> New(const TGUID& AConnectionId);
  TGUID GetConnectionId() override { return fConnectionId; }
  void Serialize(IKxTCPWriter* AWriter) override { AWriter->WriteGuid(fConnectionId); }
  void Deserialize(IKxTCPReader* AReader) override { fConnectionId = AReader->ReadGuid(); }
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TGUID fConnectionId;
};

class TDropDatabaseCmd : public TCmd, public IDropDatabaseCmd {
  KX_IMPLEMENTS(TCmd, IDropDatabaseCmd)
  KX_BACKEND_CMD_CLASS(TDropDatabaseCmd)

 public:
  static Ref<IDropDatabaseCmd> New(const TGUID& AConnectionId);
  TGUID GetConnectionId() override { return fConnectionId; }
  void Serialize(IKxTCPWriter* AWriter) override { AWriter->WriteGuid(fConnectionId); }
  void Deserialize(IKxTCPReader* AReader) override { fConnectionId = AReader->ReadGuid(); }
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  TGUID fConnectionId;
};

class TSetRunningTestsCmd : public TCmd, public ISetRunningTestsCmd {
  KX_IMPLEMENTS(TCmd, ISetRunningTestsCmd)
  KX_BACKEND_CMD_CLASS(TSetRunningTestsCmd)

 public:
  static Ref<ISetRunningTestsCmd> New(bool AIsRunning);
  bool GetIsRunning() override { return fIsRunning; }
  void Serialize(IKxTCPWriter* AWriter) override { AWriter->WriteBoolean(fIsRunning); }
  void Deserialize(IKxTCPReader* AReader) override { fIsRunning = AReader->ReadBoolean(); }
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  bool fIsRunning = false;
};

class TTestConnectionCmd : public TCmd, public ITestConnectionCmd {
  KX_IMPLEMENTS(TCmd, ITestConnectionCmd)
  KX_BACKEND_CMD_CLASS(TTestConnectionCmd)

 public:
  static Ref<ITestConnectionCmd> New(const String& AConnectionParams);
  void Serialize(IKxTCPWriter* AWriter) override { AWriter->WriteString(fConnectionParams); }
  void Deserialize(IKxTCPReader* AReader) override { fConnectionParams = AReader->ReadString(); }
  Ref<IMsg> Run(const Ref<IContext>& AContext) override;

 private:
  String fConnectionParams;
};

// The unit's command and reply classes in the order they are registered.
std::vector<TCmdClass> BackendDbCmdClasses();
std::vector<TMsgClass> BackendDbMsgClasses();
// Registers the unit's commands and replies.
// ---------------------------------------------------------------------------------------------
// The client side: typed operations over the database commands, for the entry points of Run.
// The factories live in Db::Op, beside the combinators of kx::Op, because one class cannot have
// two definitions.

// The ERP's company cache, implemented by its business layer.
class IKxCompanyCache : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{CBCF21A4-E77E-11D1-9911-00E0ED0111A9}");
  virtual String GetLoginID() = 0;
  virtual String GetUserID() = 0;
  virtual Variant GetParameterValue(const TGUID& AParameterId) = 0;
  // The new context of the company (an IKxContext of the business layer).
  virtual Ref<IInterface> CreateContext() = 0;
  // The stored settings of the sub-key into the set.
  virtual void LoadProperties(const String& ASubKey, TKxParameters* AParams) = 0;
  // The set stored as the settings of the sub-key.
  virtual void SaveProperties(const String& ASubKey, TKxParameters* AParams) = 0;
  virtual void LoadPropertiesForCompany(const String& ASubKey, TKxParameters* AParams) = 0;
  virtual void SavePropertiesForCompany(const String& ASubKey, TKxParameters* AParams) = 0;
};

// The identifier of the current user from the object's company cache; "SUPER00000" when the
// object has none.
inline constexpr StringView SSuperUserID = u"SUPER00000";
String GetCurrentUserID(const Ref<IInterface>& AObject);

inline constexpr std::int32_t KxErrObjectNotFound = 1107;
inline constexpr StringView SObjectNotFound = u"Objekt sa nenašiel. PersistCLSID: %s, OID: %s";

// The decoded parent reply of a nested load.
struct TParentResult {
  Ref<IRc<TKxRowBuffer>> Buffer;
  String Key;
};

using TParamsProc = TProcRef<TKxInputRowBuffer*>;

// Loaded values shared by the loads of one batch, keyed like the backend's entity cache (the
// packed persist class, then the object id). The caller owns it.
using TEntityValuesCache = Ref<IKxDictionary<String, Ref<IEntityValues>>>;

struct EntityQuery {
  EntityQuery() = delete;

  static Ref<IEntityQuery> New(const TGUID& AClassId, const TGUID& APersistClassId,
                               std::initializer_list<TEntityQueryField> AFields);
  static TEntityQueryField NewField(const String& AName, const Ref<IEntityQuery>& AQuery);
  // The query of the class with one field per persistent object link that the dotted names use.
  static Ref<IEntityQuery> Prepare(IKxObjectSpace* AObjectSpace, const TGUID& AClassId,
                                   std::initializer_list<String> AFieldNames);
  static Ref<IEntityQuery> Prepare(IKxObjectSpace* AObjectSpace, const TGUID& AClassId,
                                   const TVec<String>& AFieldNames);
};

Ref<IEntityQuery> PrepareQuery(IKxObjectSpace* AObjectSpace, const TGUID& AClassId, const TVec<String>& AFieldNames);
// The dummy object of the field's class, for a persistent object link only.
TMaybe<Ref<IEntity>> LinkedEntity(IKxObjectSpace* AObjectSpace, const TKxBusinessFieldDescRecord& ADesc);
// At the top level AName is the object id and there is no parent variable; below it AName is
// the link field's name and the parent variable the name of the enclosing level.
TOp<TMaybe<Ref<IEntityValues>>> MakeLoadEntityOp(IKxObjectSpace* AObjectSpace, const Ref<IEntityQuery>& AQuery,
                                                 const String& AName, const TMaybe<String>& AParentVariable,
                                                 const TEntityValuesCache& ACache);
// Calls each procedure in order with the entity.
TEntityProc JoinEntityProcs(const TVec<TEntityProc>& AProcs);

namespace Db {

struct Op {
  Op() = delete;

  static TOp<TVoid> InsertEntity(const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams);
  static TOp<TVoid> InsertEntity(const TGUID& APersistClassId, const TParamsProc& AFillParams);
  // The set's parameters, then "OBJID" with the object id.
  static TOp<TVoid> InsertEntity(const TGUID& APersistClassId, const String& AObjId, TKxParameters* AParams);
  static TOp<TVoid> UpdateEntity(const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams);
  static TOp<TVoid> UpdateEntity(const TGUID& APersistClassId, const TParamsProc& AFillParams);
  static TOp<TVoid> UpdateEntity(const TGUID& APersistClassId, const String& AObjId, TKxParameters* AParams);
  static TOp<TVoid> DeleteEntity(const TGUID& APersistClassId, const String& AObjId, std::int32_t AObjVer);
  static TOp<std::int32_t> EntityCount(const TGUID& APersistClassId);
  static TOp<bool> EntityExists(const TGUID& APersistClassId, const String& AObjId);
  static TOp<TActionResult> ExecuteAction(const TActionItem& AAction);
  static TOp<TVoid> ExecuteVoidAction(const TActionItem& AAction);
  static TOp<TActionResult> PrepareAction(const TActionItem& AAction);
  static TOp<TActionResult> ExecuteActionNextData(const TActionResult& APrevious);
  static TOp<TVoid> StartTransaction(TKxTransactionType ATransactionType);
  static TOp<TVoid> CommitTransaction();
  static TOp<TVoid> RollbackTransaction();
  static TOp<String> CreateOID(const TGUID& AClassId);
  static TOp<String> GetDBVersion();
  static TOp<TVoid> SetClientIdentifier(const String& AValue);
  static TOp<TVoid> CreateDatabase(const TGUID& AConnectionId);
  static TOp<TVoid> DropDatabase(const TGUID& AConnectionId);
  static TOp<TVoid> SetRunningTests(bool AIsRunning);
  static TOp<String> TestConnection(const String& AConnectionParams);

  // The object with its linked objects in one request; a missing object raises KxError 1107.
  static TOp<Ref<IEntityValues>> LoadEntity(IKxObjectSpace* AObjectSpace, const Ref<IEntityQuery>& AQuery,
                                            const String& AObjId, const TEntityValuesCache& ACache);
  static TOp<Ref<IEntityValues>> LoadEntity(IKxObjectSpace* AObjectSpace, const Ref<IEntityQuery>& AQuery,
                                            const String& AObjId);
  // One plain load; its reply may not be a cached one.
  static TOp<Ref<IEntityValues>> LoadEntity(const TGUID& APersistClassId, const String& AObjId, bool ACached);
};

}  // namespace Db

void InitializeBackendDb();

}  // namespace kx
