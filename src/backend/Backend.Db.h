// The backend side of the database commands: the SQL executors that build the statements of a
// persist class from its descriptor, run them through the session's prepared commands inside
// implicit transactions, check the rows they changed and read their results in portions.
// Choices: a var-bytes field read through a reply environment gives its bytes as a byte array;
// the text function of a cache key fills a fresh name/value list on each call; a
// template parameter of an empty text fills a single blank.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "backend/Backend.Db.Types.h"
#include "backend/Backend.Env.h"
#include "backend/Backend.Types.h"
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

// Registers the unit's commands and replies.
void InitializeBackendDb();

}  // namespace kx
