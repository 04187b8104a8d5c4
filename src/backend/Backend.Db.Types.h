// What the entity commands load and execute: entity queries (a tree of nested collections), the
// loaded entity values over a row buffer that mirror such a query, the action item that runs one
// numbered SQL statement of a persist class with its network form, and the action's result.
// Choices: asking an entity's object identifier when its buffer has no field "ID", and writing an
// action item that has no parameter buffer, are assertion failures instead of access through nil.
#pragma once

#include <cstdint>

#include "backend/Backend.Types.h"
#include "backend/iTCPComm.h"
#include "backend/uData.h"
#include "core/KxFunctional.h"
#include "core/KxInterfacedObjects.h"
#include "core/KxRc.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TKxParameters;

// An entity of the business layer, as the after-load procedure of loaded values receives it.
// Its operations are the business layer's own.
class IEntity;
using TEntityProc = TProcRef<const Ref<IEntity>&>;

class IEntity : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{77D6294B-5A47-40BF-AAC7-BEB766473104}");
  // The work to run after the object of AObjId is loaded, as operations that each give a
  // procedure taking the loaded entity.
  virtual TVec<TOp<TEntityProc>> GetAfterLoadOps(const String& AObjId) = 0;
  // Whether objects of the class may be loaded as sub-entities of a query.
  virtual bool CanLoadByQuery() = 0;
};

struct TEntityQueryField;

class IEntityQuery : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{815A4A3F-8A7C-45D6-A057-D16557E03F8B}");
  virtual TGUID GetClassId() = 0;
  virtual TGUID GetPersistClassId() = 0;
  // The nested collections to load with the entity.
  virtual TVec<TEntityQueryField> GetFields() = 0;
};

// A nested collection of a query: its field name and the query of its entities.
struct TEntityQueryField {
  String fName;
  Ref<IEntityQuery> fQuery;

  static TEntityQueryField Create(const String& AName, const Ref<IEntityQuery>& AQuery);
};

class TEntityQuery : public TKRLInterfacedObject, public IEntityQuery {
  KX_IMPLEMENTS(TKRLInterfacedObject, IEntityQuery)

 public:
  TEntityQuery(const TGUID& AClassId, const TGUID& APersistClassId, TVec<TEntityQueryField> AFields);
  String ClassName() const override { return u"TEntityQuery"; }
  static Ref<IEntityQuery> Create(const TGUID& AClassId, const TGUID& APersistClassId,
                                  TVec<TEntityQueryField> AFields);

  TGUID GetClassId() override { return fClassId; }
  TGUID GetPersistClassId() override { return fPersistClassId; }
  TVec<TEntityQueryField> GetFields() override { return fFields; }

 private:
  TGUID fClassId;
  TGUID fPersistClassId;
  TVec<TEntityQueryField> fFields;
};

struct TEntityValuesField;

class IEntityValues : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{AB243BFB-8FD5-490F-9EE4-277AE93DC7A1}");
  virtual Ref<IRc<TKxRowBuffer>> GetBuffer() = 0;
  // The index of the field "ID" in the buffer; -1 when there is none.
  virtual int GetObjIdIndex() = 0;
  virtual String GetObjId() = 0;
  virtual TEntityProc GetAfterLoad() = 0;
  virtual TVec<TEntityValuesField> GetFields() = 0;
};

// A nested collection as loaded: its field name and its values, or nothing.
struct TEntityValuesField {
  String fName;
  TMaybe<Ref<IEntityValues>> fValues;

  static TEntityValuesField Create(const String& AName, const TMaybe<Ref<IEntityValues>>& AValues);
};

class TEntityValues : public TKRLInterfacedObject, public IEntityValues {
  KX_IMPLEMENTS(TKRLInterfacedObject, IEntityValues)

 public:
  TEntityValues(Ref<IRc<TKxRowBuffer>> ABuffer, TEntityProc AAfterLoad, TVec<TEntityValuesField> AFields);
  String ClassName() const override { return u"TEntityValues"; }
  static Ref<TEntityValues> Create(const Ref<IRc<TKxRowBuffer>>& ABuffer, const TEntityProc& AAfterLoad,
                                   const TVec<TEntityValuesField>& AFields);

  Ref<IRc<TKxRowBuffer>> GetBuffer() override { return fBuffer; }
  // Looked up on the first call and kept.
  int GetObjIdIndex() override;
  String GetObjId() override;
  TEntityProc GetAfterLoad() override { return fAfterLoad; }
  TVec<TEntityValuesField> GetFields() override { return fFields; }
  void SetAfterLoad(TEntityProc AValue) { fAfterLoad = std::move(AValue); }
  void SetFields(TVec<TEntityValuesField> AValue) { fFields = std::move(AValue); }

 private:
  Ref<IRc<TKxRowBuffer>> fBuffer;
  TMaybe<int> fObjIdIndex;
  TEntityProc fAfterLoad;
  TVec<TEntityValuesField> fFields;
};

// One numbered SQL action of a persist class with its parameters, and for a batch one parameter
// row per statement. Copies share the buffers.
struct TActionItem {
  TGUID PersistClassId;
  std::int32_t Code = 0;
  Ref<IRc<TKxInputRowBuffer>> Params;
  TMaybe<String> ObjId;
  // Nil until the first batch row.
  Ref<IRc<TKxBatchRowsBuffer>> BatchRows;
  bool Prepare = false;
  bool CheckOneRowAffected = false;
  String SQL;
  std::int32_t DataSizeLimit = 0;
  bool UnstableInputParameters = false;
  bool TriggeredByUser = false;

  // With a new, empty parameter buffer and no batch rows.
  static TActionItem Create(const TGUID& APersistClassId, std::int32_t ACode, bool ATriggeredByUser);

  // Each makes its buffer when there is none yet, then hands it to AProc.
  void WithParams(const TProcRef<TKxInputRowBuffer*>& AProc);
  void WithBatchRows(const TProcRef<TKxBatchRowsBuffer*>& AProc);
  // A new batch row filled from AData; the first row also gives the batch its structure.
  void AppendBatchRow(TKxParameters* AData);
  bool HasAnyBatchRow() const;
  // The cache key: packed persist class, "-1" with an object id or "0" without, the code, and
  // with AUseObjId the object id's text.
  String Key(bool AUseObjId) const;

  // Prepare and TriggeredByUser stay on their side: reading leaves them as they were.
  void Serialize(IKxTCPWriter* AWriter) const;
  void Deserialize(IKxTCPReader* AReader);
};

// The outcome of an action: the rows read, and for a large result the identifier of the held
// command that reads further.
struct TActionResult {
  Ref<IRc<TKxParamMultiRowsBuffer>> Rows;
  std::int32_t RowsAffected = 0;
  bool IsSelect = false;
  String HoldSQLCommandID;
  std::int32_t DataSizeLimit = 0;

  static TActionResult Create(const Ref<IRc<TKxParamMultiRowsBuffer>>& ARows, std::int32_t ARowsAffected,
                              bool AIsSelect, std::int32_t ADataSizeLimit, const String& AHoldSQLCommandID);
  // No rows, nothing affected.
  static TActionResult Empty();

  // Rows must be present.
  void Serialize(IKxTCPWriter* AWriter) const;
  void Deserialize(IKxTCPReader* AReader);
};

}  // namespace kx
