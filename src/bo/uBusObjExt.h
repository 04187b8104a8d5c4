// Extensions that business classes attach to their business objects, and CFxBOExt, through which
// they attach them: field infos (computed fields looked up by name, such as a quantity in another
// unit), assign functions run when one object is assigned from another, the total-price and
// indivisible-quantity rules of document rows, and fields kept by an extension rather than by the
// class (the audit stamps and the data hash) with the factories that register them in the class's
// structure and create them for every object.
// Choices: a total-price rule over a unit rate that is zero at its precision holds (the quantity
// in units would divide by zero); a description that CFxBOExt.UnitQuantityField needs and the
// object lacks, and a business object without its data stream, are programming errors.
#pragma once

#include <cstdint>
#include <vector>

#include "backend/iBusinessFields.h"
#include "bo/iBusinessObjects.h"
#include "core/KxInterfacedObjects.h"
#include "core/KxStrings.h"
#include "persist/uContainers.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SBusObjExtUnit = u"uBusObjExt";

inline constexpr StringView SFieldInfoAlreadyRegistered = u"Field info \"%s\" already registered";
inline constexpr StringView SFieldInfoNotFound = u"Field info \"%s\" not found";
inline constexpr StringView STotalPriceDisagrees =
    u"Nesúhlasí celková cena %0:s voči jednotkovej cene %1:s a množstvu %2:s %3:s";
inline constexpr StringView SIndivisibleQuantityNotRespected =
    u"Zadané množstvo musí rešpektovať nedeliteľné množstvo %0:s pre jednotku %1:s na skladovej karte %2:s.";

inline constexpr StringView SCreatedAtLabel = u"Vytvorené";
inline constexpr StringView SCreatedAtHint = u"Dátum a čas vytvorenia";
inline constexpr StringView SCorrectedAtLabel = u"Opravené";
inline constexpr StringView SCorrectedAtHint = u"Dátum a čas poslednej opravy";
inline constexpr StringView SCreatedByLabel = u"Vytvoril";
inline constexpr StringView SCreatedByHint = u"Užívateľ, ktorý záznam vytvoril";
inline constexpr StringView SCorrectedByLabel = u"Opravil";
inline constexpr StringView SCorrectedByHint = u"Užívateľ, ktorý záznam naposledy opravil";
inline constexpr StringView SHashLabel = u"Hash";
inline constexpr StringView SHashHint = u"Hash (odtlačok) vypočítaný z dát objektu";

// The user class the created-by and corrected-by fields link to, and the roll they are picked in.
inline constexpr TGUID CLSID_User = TGUID::FromLiteral("{6DD78C10-363B-11D4-A0B8-001060902721}");
inline constexpr TGUID CLSID_UserRoll = TGUID::FromLiteral("{09237860-9C07-11D3-A7E4-00E0ED0111A9}");
// The company parameter that switches the indivisible-quantity rule off when it is not 0.
inline constexpr TGUID ParamID_IndivisibleQuantityCheckOff =
    TGUID::FromLiteral("{687E45B7-F12A-43A5-826D-9D7014C91B25}");

// ---- Interfaces

// A rule a business object asks for the whole object and for every field it validates; false
// when the rule fails (the rule has then added its error to the object).
class IKxBOValidationExtension : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{9F0B2B7E-14F5-44E1-9619-F23DEB72013F}");
  virtual bool Validate() = 0;
  virtual bool FieldValidate(std::int32_t ACode) = 0;
};

// The description of a computed field.
class IKxFieldInfo : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{3D002346-B077-4BB1-BB41-63C7FFC91269}");
  virtual std::int32_t GetCode() = 0;
  virtual String GetName() = 0;
  virtual String GetDisplayLabel() = 0;
  virtual std::int32_t GetSize() = 0;
  virtual std::int32_t GetPrecision() = 0;
  virtual std::int32_t GetDisplayPrecision() = 0;
  virtual String GetDisplayFormat() = 0;
  virtual bool Validate() = 0;
};

class IKxUnitQuantityFieldInfo : public IKxFieldInfo {
 public:
  KX_INTERFACE(IKxFieldInfo, "{37285565-0477-4499-AAD2-FF47DC650B63}");
  virtual bool TestForIndivisibleQuantity(double AIndivisibleQuantity) = 0;
};

// The field infos of one business object, by name.
class IKxFieldInfoExtension : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{05697D2C-FC0F-4816-A91F-278193DD3DD1}");
  virtual void AddField(const Ref<IKxFieldInfo>& AField) = 0;
  // Nil when no field info has the name.
  virtual Ref<IKxFieldInfo> FindField(const String& AName) = 0;
  virtual Ref<IKxFieldInfo> GetField(const String& AName) = 0;
};

// An assign function of a business class; only the operations called here are declared.
class IKxBOAssignFunc : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6895D413-1981-482A-B539-E261346EFF88}");
  virtual TGUID GetID() = 0;  // 1
  // Whether the function takes part in assigning and saving.
  virtual bool GetEnabled() = 0;  // 4
  virtual void AssignFrom(const Ref<IKxBusinessObject>& ASource) = 0;  // 6
  // Takes over the state of the source object's function of the same identifier.
  virtual void TakeOver(const Ref<IKxBOAssignFunc>& ASource) = 0;  // 7
  // Saves the objects that the assignment touched.
  virtual void SaveRelatedObjects() = 0;  // 8
};

class IKxBOAssignExtension : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{0EC2BEB3-1493-428F-8ABC-FA19829B53C3}");
  virtual void AddAssignFunc(const Ref<IKxBOAssignFunc>& AAssignFunc) = 0;
  virtual void Assign(const Ref<IKxBusinessObject>& ASource) = 0;
  virtual void SaveRelatedObjectsFromAssign() = 0;
  virtual Ref<IKxBOAssignFunc> GetAssignFunc(std::int32_t AIndex) = 0;
  virtual std::int32_t GetCount() = 0;
  // Nil when no function has the identifier.
  virtual Ref<IKxBOAssignFunc> FindAssignFunc(const TGUID& AID) = 0;
};

// A field kept by an extension: the business object hands it the steps of its life and the
// calls for the field's code. Operations for a code the extension does not keep answer false.
class IKxBOStructureExtension : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{41A68085-493E-4DCB-80BA-5D29050A5BA1}");
  virtual void Initialize() = 0;
  virtual void InitNewIdentity() = 0;
  virtual void AfterConnect() = 0;
  virtual void BeforeSaveBlock() = 0;
  // True when the extension decides; AValue then tells whether the date is validated.
  virtual bool AllowDateValidate(std::int32_t ACode, bool& AValue) = 0;
  virtual bool GetFieldValue(std::int32_t ACode, TKxParameter* AValue) = 0;
  virtual bool SetFieldValue(std::int32_t ACode, TKxParameter* AValue) = 0;
  virtual bool HasField(std::int32_t ACode) = 0;
  virtual Ref<IKxBusinessMoniker> ResolveReference(std::int32_t ACode) = 0;
  virtual bool GetFieldRollInfo(std::int32_t ACode, TGUID& ARollClassID, std::int32_t& ARollMask) = 0;
};

// Puts a field into a business class: into its structure once, into every object it creates.
class IKxBOFactoryExtension : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{E69FF5D7-4099-4328-930F-7C4EC10375FC}");
  virtual void InitObject(TKxCOMObject* AObj) = 0;
  virtual void RegisterStructure(const TGUID& AClassID) = 0;
};

class IKxCreatedAt : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{7CEB91D9-80B6-4D9B-8CEC-B9D443F432BE}");
  virtual TDateTime GetValue() = 0;
  virtual void SetValue(TDateTime AValue) = 0;
};

// ---- Field infos

class TKxFieldInfoExtension : public TInterfacedObject, public IKxBOValidationExtension, public IKxFieldInfoExtension {
  KX_IMPLEMENTS(TInterfacedObject, IKxBOValidationExtension, IKxFieldInfoExtension)
 public:
  TKxFieldInfoExtension();
  String ClassName() const override { return u"TKxFieldInfoExtension"; }

  // A second field info of the same name is a programming error; the first one stays.
  void AddField(const Ref<IKxFieldInfo>& AField) override;
  Ref<IKxFieldInfo> FindField(const String& AName) override;
  Ref<IKxFieldInfo> GetField(const String& AName) override;
  bool Validate() override { return true; }
  // False at the first field info of the code (in registration order) whose Validate fails.
  bool FieldValidate(std::int32_t ACode) override;

 private:
  std::vector<Ref<IKxFieldInfo>> fFields;
  Ref<IKxStrings<std::int32_t>> fNames;  // name and index into fFields
};

// A field that shows a quantity converted by the row's unit rate.
class TKxUnitQuantityFieldInfo : public TInterfacedObject, public IKxUnitQuantityFieldInfo {
  KX_IMPLEMENTS(TInterfacedObject, IKxUnitQuantityFieldInfo)
 public:
  TKxUnitQuantityFieldInfo(const Ref<IKxBusinessObject>& AObj, const String& AName, const String& AUnitRateField,
                           const String& AQuantityField);
  String ClassName() const override { return u"TKxUnitQuantityFieldInfo"; }

  std::int32_t GetCode() override { return fCode; }
  String GetName() override { return fName; }
  String GetDisplayLabel() override;
  std::int32_t GetSize() override { return fSize; }
  // The quantity's precision less the decimal places of the row's present unit rate.
  std::int32_t GetPrecision() override;
  std::int32_t GetDisplayPrecision() override { return fPrecision; }
  String GetDisplayFormat() override;
  bool Validate() override { return true; }
  bool TestForIndivisibleQuantity(double AIndivisibleQuantity) override;

 protected:
  TKxCOMObject* fObj;  // not referenced: the object holds its extensions
  std::int32_t fCode = 0;
  String fName;
  String fDisplayLabel;
  std::int32_t fSize = 0;
  std::int32_t fPrecision = 0;
  String fUnitRateField;
  String fQuantityField;
  std::int32_t fQuantityPrecision = 0;
};

// The named field is itself the quantity, in millionths at most.
class TKxUnitQuantityWithoutQuantityFieldInfo : public TKxUnitQuantityFieldInfo {
 public:
  TKxUnitQuantityWithoutQuantityFieldInfo(const Ref<IKxBusinessObject>& AObj, const String& AName,
                                          const String& AUnitRateField);
  String ClassName() const override { return u"TKxUnitQuantityWithoutQuantityFieldInfo"; }
};

// ---- Assign functions

class TKxAssignExtension : public TInterfacedObject, public IKxBOAssignExtension {
  KX_IMPLEMENTS(TInterfacedObject, IKxBOAssignExtension)
 public:
  TKxAssignExtension();
  String ClassName() const override { return u"TKxAssignExtension"; }

  void AddAssignFunc(const Ref<IKxBOAssignFunc>& AAssignFunc) override;
  // Each function first takes over from the source's function of its identifier, then assigns
  // when it takes part. A source without assign functions raises the interface-cast error.
  void Assign(const Ref<IKxBusinessObject>& ASource) override;
  void SaveRelatedObjectsFromAssign() override;
  Ref<IKxBOAssignFunc> GetAssignFunc(std::int32_t AIndex) override;
  std::int32_t GetCount() override;
  Ref<IKxBOAssignFunc> FindAssignFunc(const TGUID& AID) override;

 private:
  Ref<IKxInterfaceList> fAssignFuncs;
};

// ---- Validation rules of document rows

// A row's total price must agree with its unit price times its quantity in units, rounded as
// the document's header prescribes.
class TKxTotalPriceValidationExtension : public TInterfacedObject, public IKxBOValidationExtension {
  KX_IMPLEMENTS(TInterfacedObject, IKxBOValidationExtension)
 public:
  explicit TKxTotalPriceValidationExtension(const Ref<IKxBusinessObject>& AObj);
  String ClassName() const override { return u"TKxTotalPriceValidationExtension"; }

  bool Validate() override { return true; }
  bool FieldValidate(std::int32_t ACode) override;

 private:
  double HeaderRounding(double AValue);
  // The header's "PricePrecision", -1 when the header has no such field.
  std::int32_t HeaderPricePrecision();

  TKxCOMObject* fObj;
  std::int32_t fFldTotalPrice = 0;
  std::int32_t fFldUnitPrice = 0;
  std::int32_t fFldQuantity = 0;
  std::int32_t fFldUnitRate = 0;
  bool fLoadedHeaderFieldCodePricePrecision = false;
  std::int32_t fFldHeaderPricePrecision = -1;
  std::int32_t fFldTotalPricePrecision = 0;
  std::int32_t fFldUnitPricePrecision = 0;
  std::int32_t fFldQuantityPrecision = 0;
  std::int32_t fFldUnitRatePrecision = 0;
};

// A row's quantity must be a whole multiple of the store card's indivisible quantity of the
// row's unit, converted by the row's unit rate. The store card is asked again only when the
// row's store card, unit or unit rate (at three decimals) changed since the last lookup.
class TKxIndivisibleQuantityValidationExtension : public TInterfacedObject, public IKxBOValidationExtension {
  KX_IMPLEMENTS(TInterfacedObject, IKxBOValidationExtension)
 public:
  TKxIndivisibleQuantityValidationExtension(const Ref<IKxBusinessObject>& AObj, const String& AQuantityField,
                                            const String& AStoreCardField, const String& AQUnitField,
                                            const String& AUnitRateField, const String& ARowTypeField,
                                            const String& AValidationMessage);
  String ClassName() const override { return u"TKxIndivisibleQuantityValidationExtension"; }

  bool Validate() override { return true; }
  bool FieldValidate(std::int32_t ACode) override;

 private:
  bool CheckSwitchedOn();
  double IndivisibleQuantity();
  Ref<IKxBusinessMoniker> StoreCard();

  TKxCOMObject* fObj;
  String fQuantityField;
  std::int32_t fFldQuantity = 0;
  String fStoreCardField;
  String fQUnitField;
  String fUnitRateField;
  String fRowTypeField;
  std::int32_t fFldRowType = 0;
  String fStoreCard_ID;
  String fQUnit;
  double fUnitRate = 0;
  double fIndivisibleQuantity = 0;
  String fValidationMessage;
};

// ---- Fields kept by extensions

// The field of one business object. The base handles no call but HasField of its own code.
class TKxFieldExtension : public TInterfacedObject, public IKxBOStructureExtension {
  KX_IMPLEMENTS(TInterfacedObject, IKxBOStructureExtension)
 public:
  // AObj must be assigned.
  TKxFieldExtension(TKxCOMObject* AObj, std::int32_t AFieldCode);
  String ClassName() const override { return u"TKxFieldExtension"; }

  void Initialize() override {}
  void InitNewIdentity() override {}
  void AfterConnect() override {}
  void BeforeSaveBlock() override {}
  bool AllowDateValidate(std::int32_t, bool&) override { return false; }
  bool GetFieldValue(std::int32_t, TKxParameter*) override { return false; }
  bool SetFieldValue(std::int32_t, TKxParameter*) override { return false; }
  bool HasField(std::int32_t ACode) override { return ACode == fFieldCode; }
  Ref<IKxBusinessMoniker> ResolveReference(std::int32_t) override { return nullptr; }
  bool GetFieldRollInfo(std::int32_t, TGUID&, std::int32_t&) override { return false; }

  std::int32_t FieldCode() const { return fFieldCode; }

 protected:
  IInterface* Object() const;
  TKxBusinessObjectStates ObjectState() const;
  Ref<IKxBusinessObjectExtensionInternals> Internals() const;
  Ref<IKxObjectSpace> ObjectSpace() const;
  void MarkUpdated() const;

  TKxCOMObject* fObj;  // not referenced: the object holds its extensions
  std::int32_t fFieldCode;
};

// The class of a field extension: makes one for a business object and a field code.
using TKxFieldExtensionClass = Ref<TKxFieldExtension> (*)(TKxCOMObject* AObj, std::int32_t AFieldCode);

template <typename T>
Ref<TKxFieldExtension> NewFieldExtension(TKxCOMObject* AObj, std::int32_t AFieldCode) {
  return MakeRef<T>(AObj, AFieldCode);
}

class TKxDateTimeExtension : public TKxFieldExtension {
 public:
  using TKxFieldExtension::TKxFieldExtension;
  String ClassName() const override { return u"TKxDateTimeExtension"; }

  TDateTime GetValue() const { return fValue; }
  // Another value (a value that is not a number always counts as another) marks the object.
  void SetValue(TDateTime AValue);

  void InitNewIdentity() override { fValue = 0; }
  // Stamps are exempt from date validation.
  bool AllowDateValidate(std::int32_t ACode, bool& AValue) override;
  bool GetFieldValue(std::int32_t ACode, TKxParameter* AValue) override;
  bool SetFieldValue(std::int32_t ACode, TKxParameter* AValue) override;

 protected:
  TDateTime fValue = 0;
};

// Filled with the object's time stamp when a new object is saved.
class TKxCreatedAtExtension : public TKxDateTimeExtension, public IKxCreatedAt {
  KX_IMPLEMENTS(TKxDateTimeExtension, IKxCreatedAt)
 public:
  using TKxDateTimeExtension::TKxDateTimeExtension;
  String ClassName() const override { return u"TKxCreatedAtExtension"; }
  TDateTime GetValue() override { return fValue; }
  void SetValue(TDateTime AValue) override { TKxDateTimeExtension::SetValue(AValue); }
  void BeforeSaveBlock() override;
};

// Filled with the object's time stamp at every save of an object that is not new.
class TKxCorrectedAtExtension : public TKxDateTimeExtension, public IKxCreatedAt {
  KX_IMPLEMENTS(TKxDateTimeExtension, IKxCreatedAt)
 public:
  using TKxDateTimeExtension::TKxDateTimeExtension;
  String ClassName() const override { return u"TKxCorrectedAtExtension"; }
  TDateTime GetValue() override { return fValue; }
  void SetValue(TDateTime AValue) override { TKxDateTimeExtension::SetValue(AValue); }
  void BeforeSaveBlock() override;
};

class TKxStringExtension : public TKxFieldExtension {
 public:
  using TKxFieldExtension::TKxFieldExtension;
  String ClassName() const override { return u"TKxStringExtension"; }

  String GetValue() const { return fValue; }
  // Another text (case counts) marks the object.
  void SetValue(const String& AValue);

  void InitNewIdentity() override { SetValue(String()); }
  bool GetFieldValue(std::int32_t ACode, TKxParameter* AValue) override;
  bool SetFieldValue(std::int32_t ACode, TKxParameter* AValue) override;

 protected:
  String fValue;
};

// The Base64 text of the SHA-1 digest of the object's data, 28 characters, made at every save.
class TKxHashSHA1Extension : public TKxStringExtension {
 public:
  using TKxStringExtension::TKxStringExtension;
  String ClassName() const override { return u"TKxHashSHA1Extension"; }
  void BeforeSaveBlock() override;
};

// A link to another business object, held in the extension's own moniker for the whole life of
// the extension; a new value is taken over into that moniker.
class TKxBusinessMonikerExtension : public TKxFieldExtension, public IKxBOValidationExtension {
  KX_IMPLEMENTS(TKxFieldExtension, IKxBOValidationExtension)
 public:
  using TKxFieldExtension::TKxFieldExtension;
  String ClassName() const override { return u"TKxBusinessMonikerExtension"; }

  virtual Ref<IKxBusinessMoniker> GetValue_ID() const { return fValue_ID; }
  // Another OID is taken over by the extension's moniker and marks the object.
  virtual void SetValue_ID(const Ref<IKxBusinessMoniker>& AValue);
  virtual TGUID GetCLSID() = 0;
  virtual TGUID GetRollClassID() = 0;
  bool Validate() override { return true; }
  bool FieldValidate(std::int32_t ACode) override;

  void Initialize() override;
  void InitNewIdentity() override;
  void AfterConnect() override;
  bool GetFieldValue(std::int32_t ACode, TKxParameter* AValue) override;
  bool SetFieldValue(std::int32_t ACode, TKxParameter* AValue) override;
  Ref<IKxBusinessMoniker> ResolveReference(std::int32_t ACode) override;
  bool GetFieldRollInfo(std::int32_t ACode, TGUID& ARollClassID, std::int32_t& ARollMask) override;

 protected:
  void SetOID(const String& AOID);
  String CurrentUserID() const;

  Ref<IKxBusinessMoniker> fValue_ID;
};

// The user who created the object: set when the object gets its identity.
class TKxCreatedByExtension : public TKxBusinessMonikerExtension {
 public:
  using TKxBusinessMonikerExtension::TKxBusinessMonikerExtension;
  String ClassName() const override { return u"TKxCreatedByExtension"; }
  TGUID GetCLSID() override { return CLSID_User; }
  TGUID GetRollClassID() override { return CLSID_UserRoll; }
  void InitNewIdentity() override;
};

// The user who saved the object last: set at every save of an object that is not new.
class TKxCorrectedByExtension : public TKxBusinessMonikerExtension {
 public:
  using TKxBusinessMonikerExtension::TKxBusinessMonikerExtension;
  String ClassName() const override { return u"TKxCorrectedByExtension"; }
  TGUID GetCLSID() override { return CLSID_User; }
  TGUID GetRollClassID() override { return CLSID_UserRoll; }
  void BeforeSaveBlock() override;
};

class TKxFieldFactoryExtension : public TInterfacedObject, public IKxBOFactoryExtension {
  KX_IMPLEMENTS(TInterfacedObject, IKxBOFactoryExtension)
 public:
  TKxFieldFactoryExtension(TKxFieldExtensionClass AExtensionClass, const TKxBusinessFieldDescRecord& AField);
  String ClassName() const override { return u"TKxFieldFactoryExtension"; }

  // Creates the field extension, registers it with the object, then initializes it.
  void InitObject(TKxCOMObject* AObj) override;
  // Registers the field in the class's structure; the structure manager must be running.
  void RegisterStructure(const TGUID& AClassID) override;

  const TKxBusinessFieldDescRecord& Field() const { return fField; }

 private:
  TKxFieldExtensionClass fExtensionClass;
  TKxBusinessFieldDescRecord fField;
};

// ---- Entry point

class CFxBOExt {
 public:
  CFxBOExt() = delete;

  // Field infos: one field-info extension per object, made by the first AddFieldInfo.
  static void AddFieldInfo(const Ref<IKxBusinessObject>& AObject, const Ref<IKxFieldInfo>& AField);
  static Ref<IKxFieldInfo> FindFieldInfo(const Ref<IKxBusinessObject>& AObject, const String& AFieldName);
  // A missing field info is a programming error: "Field info "<name>" not found".
  static Ref<IKxFieldInfo> GetFieldInfo(const Ref<IKxBusinessObject>& AObject, const String& AFieldName);
  static Ref<IKxFieldInfo> UnitQuantityField(const Ref<IKxBusinessObject>& AObj, const String& AName,
                                             const String& AUnitRateField, const String& AQuantityField);
  static Ref<IKxFieldInfo> UnitQuantityWithOutQuantityField(const Ref<IKxBusinessObject>& AObj, const String& AName,
                                                            const String& AUnitRateField);
  // Assign functions: one assign extension per object, made by the first AddAssignFunc.
  static void AddAssignFunc(const Ref<IKxBusinessObject>& AObj, const Ref<IKxBOAssignFunc>& AAssignFunc);

  static Ref<IKxBOValidationExtension> TotalPriceValidation(const Ref<IKxBusinessObject>& AObj);
  // A blank AValidationMessage gives the standard message.
  static Ref<IKxBOValidationExtension> IndivisibleQuantityValidation(
      const Ref<IKxBusinessObject>& AObj, const String& AQuantityField, const String& AStoreCardField,
      const String& AQUnitField, const String& AUnitRateField, const String& ARowTypeField,
      const String& AValidationMessage);

  static Ref<IKxBOFactoryExtension> CreatedAt(std::int32_t AFieldCode);
  static Ref<IKxBOFactoryExtension> CorrectedAt(std::int32_t AFieldCode);
  static Ref<IKxBOFactoryExtension> CreatedBy(std::int32_t AFieldCode);
  static Ref<IKxBOFactoryExtension> CorrectedBy(std::int32_t AFieldCode);
  static Ref<IKxBOFactoryExtension> HashSHA1(std::int32_t AFieldCode);
};

}  // namespace kx
