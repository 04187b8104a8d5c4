// Parameters: the framework's named, typed values. Every parameter is also a set of member
// parameters (a hierarchical persistent object), so SQL and command parameters, settings and the
// driver's properties all share one tree type. This unit holds the data types, the factory,
// copying, hashing and the typed value classes with their conversions; the lookup, comparison
// and text forms of the members; and the stream layout (the object stream, which is also the
// driver's properties blob, and the denser rows form for tables of like records).
//
// Choices made here where the platform's behaviour is not fixed:
// - Assign between two parameters of different value representations converts by value
//   (through AsFullInt64, AsInt64, AsFloat, AsCurrency, AsString …) instead of copying raw bytes,
//   which would turn a currency into a meaningless float. Where both share a representation
//   (same class family, or the byte family among itself) the raw bytes are copied as before.
//   A source whose value cannot be read the target's way leaves the target cleared.
// - The integer family keeps one 64-bit value; the 32-bit value is its low half, and writing the
//   32-bit value stores it sign-extended, so AsFullInt64 never shows stale high bits.
// - FastFind enters each name once, the first member of a name winning, and folds names as every
//   other lookup does (only a-z and A-Z): a set whose names differ only in case is searched as
//   ParamByName searches it, instead of failing on the duplicate.
// - GetOrCreateParam counts a member made for dtBlob (whose class reports dtVarBytes) as of that
//   type, so a second call finds it instead of adding another member each time.
// - A stored member that is not a parameter, a rows-form column of a class outside the parameter
//   family and a negative byte count are refused as the corrupt data they are ("Invalid class
//   typecast", "Invalid property value", "Stream read error"), and a byte count is checked against
//   the bytes left before anything is sized to it: the properties blob comes back from the host.
// - A rows-form run continues only while every cell is also of the run's class: a set and a raw
//   parameter both report dtList, and the raw value would not be read back by the set's header.
// - Two object parameters whose variants the platform's comparison refuses to compare (an object
//   held and nothing held) are not the same, instead of the comparison failing.
// - Writing a set that holds an object or interface parameter fails with KxError 9 when that
//   member is reached; the bytes written before it stay in the stream.
#pragma once

#include <cstdint>

#include "core/KxInterfacedObjects.h"
#include "core/uKRLScripting.h"
#include "persist/uHierarchicalPersistent.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"

namespace kx {

enum TKxDataType : std::uint8_t {
  dtUnknown = 0,
  dtString = 1,
  dtSmallint = 2,
  dtInteger = 3,
  dtWord = 4,
  dtBoolean = 5,
  dtFloat = 6,
  dtCurrency = 7,
  dtBCD = 8,
  dtDate = 9,
  dtTime = 10,
  dtDateTime = 11,
  dtBytes = 12,
  dtVarBytes = 13,
  dtAutoInc = 14,
  dtBlob = 15,
  dtMemo = 16,
  dtGraphic = 17,
  dtFmtMemo = 18,
  dtTypedBinary = 19,
  dtCursor = 20,
  dtGuid = 21,
  dtList = 22,
  dtObject = 23,
  dtInterface = 24,
  dtInt64 = 25,
};

// A set of TKxDataType, by bit number.
struct TKxDataTypes {
  std::uint32_t Bits = 0;
  bool Contains(TKxDataType AType) const { return (Bits >> AType) & 1u; }
  void Include(TKxDataType AType) { Bits |= 1u << AType; }
  void Exclude(TKxDataType AType) { Bits &= ~(1u << AType); }
};

enum TKxParamKind : std::uint8_t { pkUnknown = 0, pkInput = 1, pkOutput = 2, pkInputOutput = 3, pkResult = 4 };

// How IsSame compares: values by their bytes, strings without case, floats by their normalized
// text, or only names and shape.
enum TKxCompareKind : std::uint8_t { ckBasic = 0, ckAnsi = 1, ckNormalized = 2, ckStructure = 3 };

// Source unit named in the parameter sets' assertion messages.
inline constexpr StringView KxParamsUnit = u"base/lib/Core/uParams";

class TKxParameter;
class TKxParameters;
class TKxParametersEnumerator;
using TKxParameterClass = const TKxPersistentClass*;

// The text a scalar parameter reads as when its value cannot be rendered.
inline constexpr StringView SKxNotValidParameter = u"NotValidParameter";

class TKxParameter : public TKxHierarchicalPersistent {
  KX_PERSISTENT_CLASS(TKxParameter, TKxHierarchicalPersistent)

 public:
  TKxParameter() = default;
  // The published properties, read and written by name; every parameter class shares this table,
  // whose accessors dispatch to the class's own. GUIDs, interfaces and byte values are not carried.
  TClass ClassInfo() const override;

  // The parameter class for ADataType, created through CreateParam; KxError 1300 when there is none.
  static TKxParameter* CreateFromDataType(TKxDataType ADataType, StringView AName);
  // A new parameter of this object's class with the name, kind pkUnknown.
  TKxParameter* CreateParam(StringView AName) const;
  TKxParameter* Clone() const;
  int Add(TKxParameter* AParam) { return AddMember(AParam); }
  TKxParameters* AsList();
  TKxParameter* Member(int AIndex) const;
  // The member at AIndex; nil while there is no member list, the list's index error otherwise.
  TKxParameter* GetParam(int AIndex) const;

  const String& Name() const { return fName; }
  void SetName(StringView AValue) { fName = String(AValue); }
  TKxParamKind Kind() const { return fKind; }
  void SetKind(TKxParamKind AValue) { fKind = AValue; }
  // The name holds "name=caption"; without "=" both read the whole name.
  String Caption() const;
  void SetCaption(StringView AValue);
  String ParamNameCap() const;
  void SetParamNameCap(StringView AValue);

  virtual int DataSize() const { return 0; }
  virtual TKxDataType DataType() const { return dtUnknown; }

  // Every accessor raises KxError 9 unless the class supports it.
  virtual bool GetAsBoolean() const;
  virtual Currency GetAsCurrency() const;
  virtual double GetAsDateTime() const;
  virtual double GetAsFloat() const;
  virtual TGUID GetAsGuid() const;
  virtual std::int32_t GetAsInteger() const;
  virtual std::int64_t GetAsInt64() const;
  virtual String GetAsString() const;
  virtual Variant GetAsVariant() const;
  virtual String GetAsHex() const;
  virtual TObject* GetAsObject() const;
  virtual Ref<IInterface> GetAsInterface() const;
  virtual void SetAsBoolean(bool AValue);
  virtual void SetAsCurrency(Currency AValue);
  virtual void SetAsDateTime(double AValue);
  virtual void SetAsFloat(double AValue);
  virtual void SetAsGuid(const TGUID& AValue);
  virtual void SetAsInteger(std::int32_t AValue);
  virtual void SetAsInt64(std::int64_t AValue);
  virtual void SetAsString(StringView AValue);
  virtual void SetAsVariant(const Variant& AValue);
  virtual void SetAsHex(StringView AValue);
  virtual void SetAsObject(TObject* AValue);
  virtual void SetAsInterface(const Ref<IInterface>& AValue);
  virtual String GetAsNormalizedString() const;
  virtual void SetAsNormalizedString(StringView AValue);
  virtual TBytes GetAsBytes() const;
  virtual void SetAsBytes(const TBytes& AValue);

  // The value's raw bytes: at most ASize of them are copied.
  virtual void GetData(void* ABuffer, int ASize) const;
  // Clears the value, then takes at most its width from the buffer.
  virtual void SetData(const void* ABuffer, int ASize);
  // The value alone, without name, kind and members; nothing here.
  virtual void ReadDataOnly(TKxReader& AReader);
  virtual void WriteDataOnly(TKxWriter& AWriter);
  // Name (UTF-16 bytes), kind byte, members (from TKxParameters on), then the value's bytes.
  virtual void UpdateHash(std::uint32_t& AHash) const;

  // The value as an SQL literal; empty for types that have none.
  String GetAsSQLString() const;

  // nil clears the value only; otherwise value, members, kind and name.
  void Assign(TKxPersistent* ASource) override;

  // ---- Members by name. Names compare without case (a-z only); every scan starts at the first
  // member and the first hit wins.
  // A new member of AClass (a parameter class) with the name, appended.
  virtual TKxParameter* New(TKxParameterClass AClass, StringView AName);
  // The first member of the name and exactly this data type, else a new one appended.
  virtual TKxParameter* GetOrCreateParam(TKxDataType ADataType, StringView AName);
  // CreateFromDataType (KxError 1300 for types without a class), appended.
  virtual TKxParameter* NewFromDataType(TKxDataType ADataType, StringView AName);
  virtual TKxParameter* ParamByName(StringView AName) const;
  // The first member whose name before its first "=" is the given one.
  virtual TKxParameter* ParamByNameCap(StringView AName) const;
  // The index of this very object; -1 for nil or a stranger.
  virtual int IndexOf(const TKxParameter* AParam) const;
  virtual int IndexOfName(StringView AName) const;
  // The member's accessor when a member has the name (KxError 9 when it cannot answer), else the
  // default.
  virtual bool ParamAsBoolean(StringView AName, bool ADefault) const;
  // As a float: the amount of the currency.
  virtual double ParamAsCurrency(StringView AName, Currency ADefault) const;
  virtual double ParamAsDateTime(StringView AName, double ADefault) const;
  virtual double ParamAsFloat(StringView AName, double ADefault) const;
  virtual TGUID ParamAsGUID(StringView AName, const TGUID& ADefault) const;
  virtual std::int32_t ParamAsInteger(StringView AName, std::int32_t ADefault) const;
  virtual std::int64_t ParamAsInt64(StringView AName, std::int32_t ADefault) const;
  virtual String ParamAsString(StringView AName, StringView ADefault) const;
  virtual Variant ParamAsVariant(StringView AName, const Variant& ADefault) const;
  virtual TObject* ParamAsObject(StringView AName, TObject* ADefault) const;
  virtual Ref<IInterface> ParamAsInterface(StringView AName, const Ref<IInterface>& ADefault) const;
  virtual bool ParamExist(StringView AName) const;
  // Frees the first member of the name; whether there was one.
  bool DeleteByName(StringView AName);
  // Each member of AValues is assigned to this set's member of its name when both have the same
  // data type; the others are ignored.
  void ChangeValues(const TKxParameter* AValues);
  // Depth first; a name compares exactly. AOrder counts the hits among the members of the set the
  // walk stands in; a hit is not searched inside.
  TKxParameter* FindParamRecursive(StringView AName, int AOrder) const;

  // ---- Comparison
  // The own value only; a set is always the same. Compared from this side, so not symmetric.
  virtual bool IsSameData(const TKxParameter* AOther, TKxCompareKind AKind) const;
  // Data types (except under ckNormalized), values and members: by name, or by index under
  // ckStructure.
  bool IsSame(const TKxParameter* AOther, TKxCompareKind AKind) const;
  // False for a nil first set, else IsSame under ckBasic.
  static bool ParametersAreSame(const TKxParameter* AFirst, const TKxParameter* ASecond);
  // The same count, and for each member a partner of the same name and data type: found by name
  // anywhere, or at the same index.
  bool SameStructure(const TKxParameter* AOther, bool AByName) const;

  // ---- Text forms
  // "name=value;" per member, "name=(...)" for a member that is a set.
  String Text() const { return TextOf(this); }
  // As Text, "nil" for a nil parameter.
  static String TextOf(const TKxParameter* AParam);
  // "name=value;" and CR LF per member, then " (...)" around the members' own text.
  String TotalText() const;
  // A multi-line dump for diagnostics.
  String ShowValues() const;
  // Clears the list, then adds every member's text.
  void ValuesToStrings(TStrings* AList) const;
  // Every "name=value" line (name not empty) becomes a new string member of AParams, valued by the
  // list's lookup of its name.
  static void StringsToParameters(TStrings* AList, TKxParameter* AParams);

  // ---- Streaming: name, kind byte, members, then the value.
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;
  // The bare object stream, no header; the file is created or truncated.
  void SaveToFile(StringView AFileName);
  void LoadFromFile(StringView AFileName);

 protected:
  [[noreturn]] static void NotSupported();
  void HashOwn(std::uint32_t& AHash) const;
  void HashMembers(std::uint32_t& AHash) const;
  void HashValue(std::uint32_t& AHash) const;
  // The value taken from a parameter of another representation, converted by value.
  virtual void AssignValueFrom(const TKxParameter& ASource);

  String fName;
  TKxParamKind fKind = pkUnknown;
};

class TKxParameters : public TKxParameter {
  KX_PERSISTENT_CLASS(TKxParameters, TKxParameter)

 public:
  // An index of the members by name, made once for many lookups.
  class IKxFastFind : public IInterface {
   public:
    KX_INTERFACE(IInterface, "{A5257650-05E8-4DD0-AFF1-DADB1F0C47B4}");
    // Whether a member of the name (case aside) was there when the index was made.
    virtual bool TryGetParams(StringView AName, TKxParameter*& AParam) = 0;
  };

  class TKxFastFind : public TKRLInterfacedObject, public IKxFastFind {
    KX_IMPLEMENTS(TKRLInterfacedObject, IKxFastFind)

   public:
    explicit TKxFastFind(const TKxParameter& AParams);
    String ClassName() const override { return u"TKxFastFind"; }
    bool TryGetParams(StringView AName, TKxParameter*& AParam) override;

   private:
    Ref<IKxDictionary<String, TKxParameter*>> fSortedParams;
  };

  TKxDataType DataType() const override { return dtList; }
  void UpdateHash(std::uint32_t& AHash) const override;
  TKxParameters* Clone() const { return static_cast<TKxParameters*>(TKxParameter::Clone()); }

  TKxParameter* Params(int AIndex) const { return GetParam(AIndex); }
  // The caller frees it.
  std::unique_ptr<TKxParametersEnumerator> GetEnumerator();
  // A snapshot: members added or freed later are not seen.
  Ref<IKxFastFind> FastFind() const;

  // One flag byte, then the rows form (1: at least two members, the first with members of its
  // own) or the object stream (0). Loading with no byte left does nothing.
  void SaveToSuperStream(TStream& AStream);
  void LoadFromSuperStream(TStream& AStream);
  // Each member a row, each of its members a cell; runs of rows of one structure share headers.
  void SaveRowsToStream(TStream& AStream);
  // Clears the set first; every row read back is a TKxParameters with an empty name.
  void LoadRowsFromStream(TStream& AStream);
};

// Walks the members of a set in order: MoveNext, then Current.
class TKxParametersEnumerator : public TObject {
 public:
  explicit TKxParametersEnumerator(TKxParameters* AList) : fList(AList) {}
  String ClassName() const override { return u"TKxParametersEnumerator"; }

  // Advances while a member follows; false at the end, where the index stays.
  bool MoveNext();
  TKxParameter* GetCurrent() const { return fList->GetParam(fIndex); }
  TKxParameter* Current() const { return GetCurrent(); }

  // The enumerator for scripts: its address, or a variant that holds it counted.
  std::intptr_t ToScriptingInstance();
  std::intptr_t KxToNativeInt();
  void* ToPointer();
  Variant ToARCScriptingInstance();
  Variant ToARCScriptingInstance(TARCFreeProc AARCFreeProc);

 private:
  int fIndex = -1;
  TKxParameters* fList;
};

// An owning list of parameter sets.
class TKxParametersList : public TObjectList<TKxParameters> {
 public:
  using TObjectList<TKxParameters>::TObjectList;
  String ClassName() const override { return u"TKxParametersList"; }
};

class TKxStringParameter : public TKxParameters {
  KX_PERSISTENT_CLASS(TKxStringParameter, TKxParameters)

 public:
  TKxDataType DataType() const override { return dtString; }
  int DataSize() const override { return 2 * static_cast<int>(fValue.size()); }
  void ClearData() override { fValue.clear(); }
  bool GetAsBoolean() const override;
  Currency GetAsCurrency() const override;
  double GetAsDateTime() const override;
  double GetAsFloat() const override;
  TGUID GetAsGuid() const override;
  std::int32_t GetAsInteger() const override;
  std::int64_t GetAsInt64() const override;
  String GetAsString() const override { return fValue; }
  Variant GetAsVariant() const override { return Variant(fValue); }
  String GetAsNormalizedString() const override { return fValue; }
  void SetAsBoolean(bool AValue) override;
  void SetAsCurrency(Currency AValue) override;
  void SetAsDateTime(double AValue) override;
  void SetAsFloat(double AValue) override;
  void SetAsGuid(const TGUID& AValue) override;
  void SetAsInteger(std::int32_t AValue) override;
  void SetAsString(StringView AValue) override { fValue = String(AValue); }
  void SetAsVariant(const Variant& AValue) override;
  void SetAsNormalizedString(StringView AValue) override { fValue = String(AValue); }
  void GetData(void* ABuffer, int ASize) const override;
  void SetData(const void* ABuffer, int ASize) override;
  void ReadDataOnly(TKxReader& AReader) override;
  void WriteDataOnly(TKxWriter& AWriter) override;
  // Under ckAnsi the texts without case by the locale.
  bool IsSameData(const TKxParameter* AOther, TKxCompareKind AKind) const override;

 protected:
  String fValue;
};

// The text loaded from and saved to files and streams as bare UTF-16LE, no byte-order mark.
class TKxCustomMemoParameter : public TKxStringParameter {
  KX_PERSISTENT_CLASS(TKxCustomMemoParameter, TKxStringParameter)

 public:
  void LoadDataFromStream(TStream& AStream);
  void LoadDataFromFile(StringView AFileName);
  void SaveDataToStream(TStream& AStream) const;
  void SaveDataToFile(StringView AFileName) const;
};

class TKxMemoParameter : public TKxCustomMemoParameter {
  KX_PERSISTENT_CLASS(TKxMemoParameter, TKxCustomMemoParameter)

 public:
  TKxDataType DataType() const override { return dtMemo; }
};

class TKxFmtMemoParameter : public TKxCustomMemoParameter {
  KX_PERSISTENT_CLASS(TKxFmtMemoParameter, TKxCustomMemoParameter)

 public:
  TKxDataType DataType() const override { return dtFmtMemo; }
};

class TKxIntegerParameter : public TKxParameters {
  KX_PERSISTENT_CLASS(TKxIntegerParameter, TKxParameters)

 public:
  TKxDataType DataType() const override { return dtInteger; }
  int DataSize() const override { return 4; }
  void ClearData() override;
  Currency GetAsCurrency() const override;
  double GetAsDateTime() const override { return GetAsInteger(); }
  double GetAsFloat() const override { return GetAsInteger(); }
  std::int32_t GetAsInteger() const override { return static_cast<std::int32_t>(fValue); }
  std::int64_t GetAsInt64() const override { return GetAsInteger(); }
  String GetAsString() const override;
  Variant GetAsVariant() const override { return Variant(GetAsInteger()); }
  String GetAsNormalizedString() const override { return GetAsString(); }
  void SetAsCurrency(Currency AValue) override;
  void SetAsDateTime(double AValue) override;
  void SetAsFloat(double AValue) override;
  void SetAsInteger(std::int32_t AValue) override;
  void SetAsInt64(std::int64_t AValue) override;
  void SetAsString(StringView AValue) override;
  void SetAsVariant(const Variant& AValue) override;
  void SetAsNormalizedString(StringView AValue) override { SetAsString(AValue); }
  void GetData(void* ABuffer, int ASize) const override;
  void SetData(const void* ABuffer, int ASize) override;
  void ReadDataOnly(TKxReader& AReader) override;
  void WriteDataOnly(TKxWriter& AWriter) override;

  bool IsFullInt64() const { return fFullInt64; }
  std::int64_t AsFullInt64() const { return fValue; }
  void SetAsFullInt64(std::int64_t AValue);

 protected:
  void AssignValueFrom(const TKxParameter& ASource) override;

  std::int64_t fValue = 0;
  bool fFullInt64 = false;
};

class TKxWordParameter : public TKxIntegerParameter {
  KX_PERSISTENT_CLASS(TKxWordParameter, TKxIntegerParameter)

 public:
  TKxDataType DataType() const override { return dtWord; }
};

class TKxSmallIntParameter : public TKxIntegerParameter {
  KX_PERSISTENT_CLASS(TKxSmallIntParameter, TKxIntegerParameter)

 public:
  TKxDataType DataType() const override { return dtSmallint; }
};

class TKxInt64Parameter : public TKxParameters {
  KX_PERSISTENT_CLASS(TKxInt64Parameter, TKxParameters)

 public:
  TKxDataType DataType() const override { return dtInt64; }
  int DataSize() const override { return 8; }
  void ClearData() override { fValue = 0; }
  double GetAsDateTime() const override { return static_cast<double>(fValue); }
  double GetAsFloat() const override { return static_cast<double>(fValue); }
  std::int32_t GetAsInteger() const override;
  std::int64_t GetAsInt64() const override { return fValue; }
  String GetAsString() const override;
  Variant GetAsVariant() const override { return Variant(static_cast<long long>(fValue)); }
  String GetAsNormalizedString() const override { return GetAsString(); }
  void SetAsDateTime(double AValue) override;
  void SetAsFloat(double AValue) override;
  void SetAsInteger(std::int32_t AValue) override { fValue = AValue; }
  void SetAsInt64(std::int64_t AValue) override { fValue = AValue; }
  void SetAsString(StringView AValue) override;
  void SetAsVariant(const Variant& AValue) override;
  void SetAsNormalizedString(StringView AValue) override { SetAsString(AValue); }
  void GetData(void* ABuffer, int ASize) const override;
  void SetData(const void* ABuffer, int ASize) override;
  void ReadDataOnly(TKxReader& AReader) override;
  void WriteDataOnly(TKxWriter& AWriter) override;

 protected:
  std::int64_t fValue = 0;
};

class TKxFloatParameter : public TKxParameters {
  KX_PERSISTENT_CLASS(TKxFloatParameter, TKxParameters)

 public:
  TKxDataType DataType() const override { return dtFloat; }
  int DataSize() const override { return 8; }
  void ClearData() override { fValue = 0; }
  Currency GetAsCurrency() const override { return Currency::FromDouble(fValue); }
  double GetAsDateTime() const override { return fValue; }
  double GetAsFloat() const override { return fValue; }
  std::int32_t GetAsInteger() const override;
  String GetAsString() const override;
  Variant GetAsVariant() const override { return Variant(fValue); }
  String GetAsNormalizedString() const override;
  void SetAsCurrency(Currency AValue) override { fValue = AValue.ToDouble(); }
  void SetAsDateTime(double AValue) override { fValue = AValue; }
  void SetAsFloat(double AValue) override { fValue = AValue; }
  void SetAsInteger(std::int32_t AValue) override { fValue = AValue; }
  void SetAsString(StringView AValue) override;
  void SetAsVariant(const Variant& AValue) override;
  void SetAsNormalizedString(StringView AValue) override;
  void GetData(void* ABuffer, int ASize) const override;
  void SetData(const void* ABuffer, int ASize) override;
  void ReadDataOnly(TKxReader& AReader) override;
  void WriteDataOnly(TKxWriter& AWriter) override;
  // Under ckNormalized the normalized texts, exactly.
  bool IsSameData(const TKxParameter* AOther, TKxCompareKind AKind) const override;

 protected:
  double fValue = 0;
};

class TKxDateTimeParameter : public TKxParameters {
  KX_PERSISTENT_CLASS(TKxDateTimeParameter, TKxParameters)

 public:
  TKxDataType DataType() const override { return dtDateTime; }
  int DataSize() const override { return 8; }
  void ClearData() override { fValue = 0; }
  double GetAsDateTime() const override { return fValue; }
  double GetAsFloat() const override { return fValue; }
  std::int32_t GetAsInteger() const override;
  String GetAsString() const override;
  Variant GetAsVariant() const override { return Variant::FromDate(fValue); }
  String GetAsNormalizedString() const override;
  void SetAsDateTime(double AValue) override { fValue = AValue; }
  void SetAsFloat(double AValue) override { fValue = AValue; }
  void SetAsInteger(std::int32_t AValue) override { fValue = AValue; }
  void SetAsString(StringView AValue) override;
  void SetAsVariant(const Variant& AValue) override;
  void SetAsNormalizedString(StringView AValue) override;
  void GetData(void* ABuffer, int ASize) const override;
  void SetData(const void* ABuffer, int ASize) override;
  void ReadDataOnly(TKxReader& AReader) override;
  void WriteDataOnly(TKxWriter& AWriter) override;

 protected:
  double fValue = 0;
};

class TKxDateParameter : public TKxDateTimeParameter {
  KX_PERSISTENT_CLASS(TKxDateParameter, TKxDateTimeParameter)

 public:
  TKxDataType DataType() const override { return dtDate; }
};

class TKxTimeParameter : public TKxDateTimeParameter {
  KX_PERSISTENT_CLASS(TKxTimeParameter, TKxDateTimeParameter)

 public:
  TKxDataType DataType() const override { return dtTime; }
};

class TKxCurrencyParameter : public TKxParameters {
  KX_PERSISTENT_CLASS(TKxCurrencyParameter, TKxParameters)

 public:
  TKxDataType DataType() const override { return dtCurrency; }
  int DataSize() const override { return 8; }
  void ClearData() override { fValue = Currency{}; }
  Currency GetAsCurrency() const override { return fValue; }
  double GetAsFloat() const override { return fValue.ToDouble(); }
  std::int32_t GetAsInteger() const override;
  String GetAsString() const override;
  Variant GetAsVariant() const override { return Variant(fValue); }
  String GetAsNormalizedString() const override;
  void SetAsCurrency(Currency AValue) override { fValue = AValue; }
  void SetAsFloat(double AValue) override { fValue = Currency::FromDouble(AValue); }
  void SetAsInteger(std::int32_t AValue) override;
  void SetAsString(StringView AValue) override;
  void SetAsVariant(const Variant& AValue) override;
  void SetAsNormalizedString(StringView AValue) override;
  void GetData(void* ABuffer, int ASize) const override;
  void SetData(const void* ABuffer, int ASize) override;
  void ReadDataOnly(TKxReader& AReader) override;
  void WriteDataOnly(TKxWriter& AWriter) override;

 protected:
  Currency fValue{};
};

class TKxBooleanParameter : public TKxParameters {
  KX_PERSISTENT_CLASS(TKxBooleanParameter, TKxParameters)

 public:
  TKxDataType DataType() const override { return dtBoolean; }
  int DataSize() const override { return 1; }
  void ClearData() override { fValue = false; }
  bool GetAsBoolean() const override { return fValue; }
  String GetAsString() const override;
  Variant GetAsVariant() const override { return Variant(fValue); }
  String GetAsNormalizedString() const override { return GetAsString(); }
  void SetAsBoolean(bool AValue) override { fValue = AValue; }
  void SetAsString(StringView AValue) override;
  void SetAsVariant(const Variant& AValue) override;
  void SetAsNormalizedString(StringView AValue) override { SetAsString(AValue); }
  void GetData(void* ABuffer, int ASize) const override;
  void SetData(const void* ABuffer, int ASize) override;
  void ReadDataOnly(TKxReader& AReader) override;
  void WriteDataOnly(TKxWriter& AWriter) override;

 protected:
  bool fValue = false;
};

class TKxGuidParameter : public TKxParameters {
  KX_PERSISTENT_CLASS(TKxGuidParameter, TKxParameters)

 public:
  TKxDataType DataType() const override { return dtGuid; }
  int DataSize() const override { return 16; }
  void ClearData() override { fValue = TGUID{}; }
  TGUID GetAsGuid() const override { return fValue; }
  String GetAsString() const override;
  Variant GetAsVariant() const override { return Variant(GetAsString()); }
  String GetAsNormalizedString() const override { return GetAsString(); }
  void SetAsGuid(const TGUID& AValue) override { fValue = AValue; }
  void SetAsString(StringView AValue) override;
  void SetAsVariant(const Variant& AValue) override;
  void SetAsNormalizedString(StringView AValue) override { SetAsString(AValue); }
  void GetData(void* ABuffer, int ASize) const override;
  void SetData(const void* ABuffer, int ASize) override;
  void ReadDataOnly(TKxReader& AReader) override;
  void WriteDataOnly(TKxWriter& AWriter) override;

 protected:
  TGUID fValue{};
};

// The byte-array family. The plain raw class reports dtList and only comes from a stream.
class TKxRawParameter : public TKxParameters {
  KX_PERSISTENT_CLASS(TKxRawParameter, TKxParameters)

 public:
  int DataSize() const override { return static_cast<int>(fValue.size()); }
  void ClearData() override { fValue.clear(); }
  // New bytes are 0; bytes that fit are kept.
  virtual void SetDataSize(int ASize);
  TBytes GetAsBytes() const override { return fValue; }
  void SetAsBytes(const TBytes& AValue) override { fValue = AValue; }
  String GetAsString() const override;
  void SetAsString(StringView AValue) override;
  String GetAsHex() const override;
  void SetAsHex(StringView AValue) override;
  String GetAsNormalizedString() const override { return GetAsHex(); }
  void SetAsNormalizedString(StringView AValue) override { SetAsHex(AValue); }
  Variant GetAsVariant() const override;
  void SetAsVariant(const Variant& AValue) override;
  void GetData(void* ABuffer, int ASize) const override;
  void ReadDataOnly(TKxReader& AReader) override;
  void WriteDataOnly(TKxWriter& AWriter) override;

  void LoadDataFromStream(TStream& AStream);
  void LoadDataFromFile(StringView AFileName);
  void SaveDataToStream(TStream& AStream) const;
  void SaveDataToFile(StringView AFileName) const;

 protected:
  TBytes fValue;
};

class TKxBytesParameter : public TKxRawParameter {
  KX_PERSISTENT_CLASS(TKxBytesParameter, TKxRawParameter)

 public:
  TKxDataType DataType() const override { return dtBytes; }
  void SetData(const void* ABuffer, int ASize) override;
};

class TKxTypedBinaryParameter : public TKxBytesParameter {
  KX_PERSISTENT_CLASS(TKxTypedBinaryParameter, TKxBytesParameter)

 public:
  TKxDataType DataType() const override { return dtTypedBinary; }
};

class TKxVarBytesParameter : public TKxRawParameter {
  KX_PERSISTENT_CLASS(TKxVarBytesParameter, TKxRawParameter)

 public:
  TKxDataType DataType() const override { return dtVarBytes; }
  void SetData(const void* ABuffer, int ASize) override;
};

class TKxGraphicParameter : public TKxVarBytesParameter {
  KX_PERSISTENT_CLASS(TKxGraphicParameter, TKxVarBytesParameter)

 public:
  TKxDataType DataType() const override { return dtGraphic; }
};

class TKxCursorParameter : public TKxVarBytesParameter {
  KX_PERSISTENT_CLASS(TKxCursorParameter, TKxVarBytesParameter)

 public:
  TKxDataType DataType() const override { return dtCursor; }
};

// A live object reference: held, never streamed.
class TKxObjectParameter : public TKxParameters {
  KX_PERSISTENT_CLASS(TKxObjectParameter, TKxParameters)

 public:
  TKxDataType DataType() const override { return dtObject; }
  int DataSize() const override { return 8; }
  void ClearData() override;
  TObject* GetAsObject() const override;
  void SetAsObject(TObject* AValue) override;
  Variant GetAsVariant() const override { return fValue; }
  void SetAsVariant(const Variant& AValue) override { fValue = AValue; }
  String GetAsString() const override;
  String GetAsNormalizedString() const override { return GetAsString(); }
  void GetData(void* ABuffer, int ASize) const override;
  void SetData(const void* ABuffer, int ASize) override;
  void ReadDataOnly(TKxReader& AReader) override;
  void WriteDataOnly(TKxWriter& AWriter) override;
  // Equal variants, under every kind.
  bool IsSameData(const TKxParameter* AOther, TKxCompareKind AKind) const override;
  void UpdateHash(std::uint32_t& AHash) const override;
  // nil clears; another class raises KxError 1301; members are left alone.
  void Assign(TKxPersistent* ASource) override;

 protected:
  Variant fValue;
};

// A live interface reference, counted: held, never streamed.
class TKxInterfaceParameter : public TKxParameters {
  KX_PERSISTENT_CLASS(TKxInterfaceParameter, TKxParameters)

 public:
  TKxDataType DataType() const override { return dtInterface; }
  int DataSize() const override { return 8; }
  void ClearData() override { fValue = nullptr; }
  Ref<IInterface> GetAsInterface() const override { return fValue; }
  void SetAsInterface(const Ref<IInterface>& AValue) override { fValue = AValue; }
  String GetAsString() const override { return String(); }
  String GetAsNormalizedString() const override { return String(); }
  void GetData(void* ABuffer, int ASize) const override;
  void SetData(const void* ABuffer, int ASize) override;
  void ReadDataOnly(TKxReader& AReader) override;
  void WriteDataOnly(TKxWriter& AWriter) override;
  // The same reference, under every kind.
  bool IsSameData(const TKxParameter* AOther, TKxCompareKind AKind) const override;
  void UpdateHash(std::uint32_t& AHash) const override;
  // nil clears; another class raises KxError 1301; members are left alone.
  void Assign(TKxPersistent* ASource) override;

 protected:
  Ref<IInterface> fValue;
};

// Registers the parameter classes under their fixed class ids.
void InitializeKxParameters();

}  // namespace kx
