// The dynamic-SQL definition kept in the repository: datasets with their SQL, aliases and
// fields, the conditions a user can fill in (an SQL fragment per condition kind) and the keys
// (orderings), stored as one object stream behind the common header of the dynamic-SQL
// descriptors (System, NationalLocalization).
// Reading a descriptor empties it first, so refreshing an open descriptor does not duplicate its
// items (which a later flush would store).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "backend/uDescriptors.h"
#include "data/uDynamicSQLDescriptorAliasSQLJoin.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"

namespace kx {

inline constexpr std::int32_t KxDynamicSQLDescriptorClassId = 72;
inline constexpr StringView SKxDynamicSQLDescriptorKey = u"\\DYNSQL\\DYNSQLS\\";

enum TKxDynSQLConditionKind : std::uint8_t { ckUnknown, ckSingle, ckRange, ckList, ckLink, ckSpecial, ckNull };
enum TKxDynamicConditionDataType : std::uint8_t {
  ctString, ctInteger, ctExtended, ctDateTime, ctBoolean, ctSpecial, ctDynUserSQL
};

// A set of legislations: bit 0 "CZ", bit 1 "SK", bit 2 "CH".
using TKxLegislatives = std::uint8_t;
inline constexpr TKxLegislatives KxAllLegislatives = 7;
// An empty text is every legislation; an unknown code is an assertion failure.
TKxLegislatives LegislativesOfText(StringView ANationalLocalization);
// Every legislation (and none) is the empty text; else the codes joined with ", ".
String TextOfLegislatives(TKxLegislatives ALegislatives);

// A GUID as its raw 16-byte memory image (no tag), as the dynamic-SQL descriptors store it.
void WriteGUID(TKxWriter& AWriter, const TGUID& AGuid);
TGUID ReadGUID(TKxReader& AReader);

// The legislations an item applies to, kept as their text.
class TKxLocalizedItem {
 public:
  const String& NationalLocalization() const { return fNationalLocalization; }
  void SetNationalLocalization(StringView AValue) { fNationalLocalization = String(AValue); }
  TKxLegislatives Legislatives() const { return LegislativesOfText(fNationalLocalization); }
  void SetLegislatives(TKxLegislatives AValue) { fNationalLocalization = TextOfLegislatives(AValue); }

 protected:
  String fNationalLocalization;
};

class TKxDynamicSQLFieldDesc : public TKxLocalizedItem {
 public:
  TKxDynamicSQLFieldDesc();
  String Expression, FieldName, DisplayLabel, PackedCLSID;
  std::int32_t FieldSize = 0;
  TKxDataType DataType = TKxDataType(0);
  bool PrefixedField = false;
  String MasterMonikerPCLSID;
  TKxSQLJoinBindingResult SQLJoinBinding;
  String OriginalFieldName;
};

class TKxDynamicSQLAliasDesc {
 public:
  String Alias, CLSID, Prefix, Description, JoinSQL;
  bool Clearable = false;
  // Computed on first read from JoinSQL; a parse that failed is tried again next time.
  TKxSQLJoinBindingResult SQLJoinBinding();

 private:
  bool fTryMakeMater = false;
  TKxSQLJoinBindingResult fSQLJoinBinding;
};

class TKxDynamicSQLDatasetDesc : public TKxLocalizedItem {
 public:
  TKxDynamicSQLDatasetDesc();
  String Name, SQL, Master, DisplayLabel;
  std::int32_t Limit = 0;

  TKxDynamicSQLFieldDesc* NewField();
  void DeleteField(TKxDynamicSQLFieldDesc* AField);
  int FieldCount() const { return static_cast<int>(fFields.size()); }
  TKxDynamicSQLFieldDesc* Fields(int AIndex) const { return fFields.at(AIndex).get(); }
  TKxDynamicSQLFieldDesc* FieldByName(StringView AName) const;
  TKxDynamicSQLAliasDesc* NewAlias();
  void DeleteAlias(TKxDynamicSQLAliasDesc* AAlias);
  int AliasCount() const { return static_cast<int>(fAliases.size()); }
  TKxDynamicSQLAliasDesc* Aliases(int AIndex) const { return fAliases.at(AIndex).get(); }

  // The parameter names of SQL, each once, in order of first use, joined with ",".
  String MasterFields() const;
  // Whether every top-level FROM section of SQL carries both a WHERE and a JOIN mark.
  bool MatchingJoinWhereMarks() const;

 private:
  std::vector<std::unique_ptr<TKxDynamicSQLFieldDesc>> fFields;
  std::vector<std::unique_ptr<TKxDynamicSQLAliasDesc>> fAliases;
};

class TKxDynamicSQLConditionKindParamDesc {
 public:
  explicit TKxDynamicSQLConditionKindParamDesc(TKxDynSQLConditionKind AKind) : fKind(AKind) {}
  TKxDynSQLConditionKind Kind() const { return fKind; }
  TStringList& SQL() { return fSQL; }
  void SetSQL(const TStrings& AValue) { fSQL.Assign(AValue); }

 private:
  TStringList fSQL;
  TKxDynSQLConditionKind fKind;
};

class TKxDynamicSQLConditionDesc : public TKxLocalizedItem {
 public:
  TKxDynamicSQLConditionDesc();
  String ID;
  std::int32_t DataSet = 0;
  String ParentID;
  TKxDynamicConditionDataType DataType = ctString;
  std::int32_t SpecialSubtype = 0;
  String Caption, Template, Alias;

  TStringList& Params() { return fParams; }
  void SetParams(const TStrings& AValue) { fParams.Assign(AValue); }
  TStringList& Description() { return fDescription; }
  void SetDescription(const TStrings& AValue) { fDescription.Assign(AValue); }

  TKxDynamicSQLConditionKindParamDesc* GetKindParams(TKxDynSQLConditionKind AKind) const;
  TKxDynamicSQLConditionKindParamDesc* NewKindParams(TKxDynSQLConditionKind AKind);

 private:
  std::vector<std::unique_ptr<TKxDynamicSQLConditionKindParamDesc>> fKindParams;
  TStringList fParams;
  TStringList fDescription;
};

class TKxDynamicSQLKeyDesc : public TKxLocalizedItem {
 public:
  TKxDynamicSQLKeyDesc();
  String ID, SQL;
  std::int32_t DataSet = 0;
  String DisplayLabel;
  bool Hidden = false;
};

// The common header of the dynamic-SQL repository descriptors.
class TKxCustomDynamicDescriptor : public TKxVersionStreamedDescriptor, public TKxLocalizedItem {
  KX_ABSTRACT_DESCRIPTOR_CLASS(TKxCustomDynamicDescriptor, TKxVersionStreamedDescriptor)
 public:
  using TKxVersionStreamedDescriptor::TKxVersionStreamedDescriptor;
  bool System = false;

  std::int32_t GetVersion() override { return 6; }
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;
};

class TKxDynamicSQLDescriptor : public TKxCustomDynamicDescriptor {
  KX_DESCRIPTOR_CLASS(TKxDynamicSQLDescriptor, TKxCustomDynamicDescriptor)
 public:
  explicit TKxDynamicSQLDescriptor(Ref<IKxApplicationContext> AAppContext)
      : TKxCustomDynamicDescriptor(std::move(AAppContext)) {}
  ~TKxDynamicSQLDescriptor() override;

  String Name;
  TGUID ControllerCLSID;
  bool SingleKeys = false;
  // The identifier unpacked; the null GUID when it is no packed identifier.
  TGUID SQLID() const;

  String GetDescriptorKey() override { return String(SKxDynamicSQLDescriptorKey); }
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;

  TKxDynamicSQLDatasetDesc* NewDataSet();
  // Conditions and keys of the removed dataset move to dataset 0; those after it move down.
  void DeleteDataSet(TKxDynamicSQLDatasetDesc* ADataSet);
  int DataSetCount() const { return static_cast<int>(fDataSets.size()); }
  TKxDynamicSQLDatasetDesc* DataSets(int AIndex) const { return fDataSets.at(AIndex).get(); }
  TKxDynamicSQLDatasetDesc* DataSetByName(StringView AName) const;

  TKxDynamicSQLConditionDesc* NewCondition();
  void DeleteCondition(TKxDynamicSQLConditionDesc* ACondition);
  int ConditionCount() const { return static_cast<int>(fConditions.size()); }
  TKxDynamicSQLConditionDesc* Conditions(int AIndex) const { return fConditions.at(AIndex).get(); }
  // By identifier, case-insensitively.
  TKxDynamicSQLConditionDesc* GetCondition(StringView AName) const;

  TKxDynamicSQLKeyDesc* NewKey();
  void DeleteKey(TKxDynamicSQLKeyDesc* AKey);
  int KeyCount() const { return static_cast<int>(fKeys.size()); }
  TKxDynamicSQLKeyDesc* Keys(int AIndex) const { return fKeys.at(AIndex).get(); }
  // By identifier, case-sensitively, within one dataset.
  TKxDynamicSQLKeyDesc* GetKey(StringView AName, std::int32_t ADataSet) const;

 private:
  std::vector<std::unique_ptr<TKxDynamicSQLDatasetDesc>> fDataSets;
  std::vector<std::unique_ptr<TKxDynamicSQLConditionDesc>> fConditions;
  std::vector<std::unique_ptr<TKxDynamicSQLKeyDesc>> fKeys;
};

}  // namespace kx
