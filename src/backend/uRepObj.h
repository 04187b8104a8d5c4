// The framework's own definitions in the repository of definitions: registered object classes,
// application modules, sites, bitmaps, the SQL of persistent classes, the extra fields of a
// table, persistence modules and the product information record. Each lives in one key and keeps
// itself as the value "Data" behind its version number.
// Choices: a stored bitmap list with more than two ids keeps the first two and reads past the
// rest; ClearData of the application-module descriptor resets HasSetup with every other field.
// The kind, service-type and remote-access enumerations are declared here, where the backend
// first needs them.
#pragma once

#include <cstdint>
#include <memory>

#include "backend/uDescriptorIterators.h"
#include "backend/uDescriptors.h"
#include "core/iKRLStreams.h"
#include "persist/uKxParameters.h"

namespace kx {

// The enumerators double as indexes into fBitmaps of TKxCustomBitmapsDescriptor: bkLarge picks
// element 0 and bkSmall element 1. A further kind would need a larger array there and a matching
// change in how the pair is stored.
enum TKxBitmapKind : std::uint8_t { bkLarge = 0, bkSmall = 1 };
enum TKxServiceType : std::uint8_t { stStandard = 0, stResident = 1, stUnloadAfterExecute = 2 };
enum TKxComObjectRemote : std::uint8_t { corLocal = 0, corRemoteSingle = 1 };

// These explicit specializations have to be declared before any code uses TypeInfoOf with the
// three enumerations, because C++ does not allow a specialization to appear after the template was
// already instantiated for that type.
template <>
PTypeInfo TypeInfoOf<TKxBitmapKind>();
template <>
PTypeInfo TypeInfoOf<TKxServiceType>();
template <>
PTypeInfo TypeInfoOf<TKxComObjectRemote>();

inline constexpr std::int32_t KxErrUnknownClassAction = 2801;
// The text takes a string and then an integer, in that order; the object variant below has the
// same two placeholders. Swapping them in a translation would mismatch the arguments.
inline constexpr StringView SKxUnknownClassAction = u"Neexistujúca akcia triedy %s (%d)";
inline constexpr std::int32_t KxErrUnknownObjectAction = 2802;
inline constexpr StringView SKxUnknownObjectAction = u"Neexistujúca akcia objektu %s (%d)";
inline constexpr StringView SRepObjUnit = u"uRepObj";

// Persistent class ids, written in front of the stored data.
inline constexpr std::int32_t KxAppModulDescriptorId = 24;
// These numbers end up in stored data, so an id already in use has to keep its value and a new
// class needs one that is still free. The sequence has gaps and is not a count of the classes.
inline constexpr std::int32_t KxSiteDescriptorId = 61;
inline constexpr std::int32_t KxPersistSQLClassDescriptorId = 77;
inline constexpr std::int32_t KxClassDescriptorId = 80;
inline constexpr std::int32_t KxBOExtraFieldsDescriptorId = 81;
inline constexpr std::int32_t KxBitmapDescriptorId = 83;
inline constexpr std::int32_t KxPersistModuleDescriptorId = 84;
inline constexpr std::int32_t KxAboutRzDescriptorId = 86;

// GUIDs in the stream as their 16 bytes in memory order.
void WriteRawGuid(TKxWriter& AWriter, const TGUID& AGuid);
// Reading must mirror WriteRawGuid byte for byte. In memory order the first three GUID fields
// follow the machine's byte order, so on a little-endian machine a GUID whose text starts with
// 00112233 is stored starting with 33 22 11 00, unlike its text form.
TGUID ReadRawGuid(TKxReader& AReader);

class TKxCustomBitmapsDescriptor : public TKxVersionStreamedDescriptor {
  KX_ABSTRACT_DESCRIPTOR_CLASS(TKxCustomBitmapsDescriptor, TKxVersionStreamedDescriptor)

 public:
  using TKxVersionStreamedDescriptor::TKxVersionStreamedDescriptor;
  // AKind is used directly as the array index with no range check, so only bkLarge and bkSmall may
  // be passed; a value cast from a stored number has to be checked first.
  TGUID GetBitmap(TKxBitmapKind AKind) const { return fBitmaps[AKind]; }
  void SetBitmap(TKxBitmapKind AKind, const TGUID& AValue) { fBitmaps[AKind] = AValue; }
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;

 private:
  TGUID fBitmaps[2];
};

// Adds the three texts to the bitmap pair. Each level of this hierarchy overrides ClearData,
// ReadData and WriteData for its own fields, so a new stored field has to be handled in all three,
// and read at the same place in the stream where it is written.
class TKxCustomBitmapsDetailedDescriptor : public TKxCustomBitmapsDescriptor {
  KX_ABSTRACT_DESCRIPTOR_CLASS(TKxCustomBitmapsDetailedDescriptor, TKxCustomBitmapsDescriptor)

 public:
  using TKxCustomBitmapsDescriptor::TKxCustomBitmapsDescriptor;
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;

  String Caption;
  String Description;
  String Hint;
};

class TKxAppModulDescriptor : public TKxCustomBitmapsDetailedDescriptor {
  KX_DESCRIPTOR_CLASS(TKxAppModulDescriptor, TKxCustomBitmapsDetailedDescriptor)

 public:
  using TKxCustomBitmapsDetailedDescriptor::TKxCustomBitmapsDetailedDescriptor;
  String GetDescriptorKey() override;
  bool SupportsNonNativeClient() override { return true; }
  // Declaring Open here hides the inherited overloads of that name for callers that use this type.
  // The module is addressed by its name, while ClassID is an ordinary field of the record.
  bool Open(StringView AName, TKxTypeOpen ATypeOpen);
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;

  String Name;
  TGUID ClassID;
  String Autor;
  bool VisibleModule = false;
  TKxServiceType ServiceType = stStandard;
  String PreRequisite;
  bool HasSetup = false;
  String DefaultPage;
  std::int32_t DefaultPosition = 0;
  String DefaultPath;
};

class TKxSiteDescriptor : public TKxCustomBitmapsDetailedDescriptor {
  KX_DESCRIPTOR_CLASS(TKxSiteDescriptor, TKxCustomBitmapsDetailedDescriptor)

 public:
  using TKxCustomBitmapsDetailedDescriptor::TKxCustomBitmapsDetailedDescriptor;
  String GetDescriptorKey() override;
  bool SupportsNonNativeClient() override { return true; }
  // A site is addressed by its class GUID instead of a name, and this overload hides the inherited
  // Open that takes a text id.
  bool Open(const TGUID& AClassID, TKxTypeOpen ATypeOpen);
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;

  TGUID ClassID;
  bool Visible = false;
  String DefaultPage;
  String Privileges;
  std::int32_t DefaultPosition = 0;
  String DefaultPath;
};

// Shared base of the descriptors addressed by a single GUID. It converts between that GUID and the
// text id the underlying storage works with, so a derived class supplies its key through
// GetDescriptorKey and its own data methods, and inherits Open, Delete and ID.
class TKxPersistCustomDescriptor : public TKxVersionStreamedDescriptor {
  KX_ABSTRACT_DESCRIPTOR_CLASS(TKxPersistCustomDescriptor, TKxVersionStreamedDescriptor)

 public:
  using TKxVersionStreamedDescriptor::TKxVersionStreamedDescriptor;
  bool SupportsNonNativeClient() override { return true; }
  // The GUID of the text id.
  TGUID ID() const;
  bool Open(const TGUID& AID, TKxTypeOpen ATypeOpen);
  bool Delete(const TGUID& AID);

 protected:
  void DoRefresh() override;
};

class TKxClassDescriptor : public TKxPersistCustomDescriptor {
  KX_DESCRIPTOR_CLASS(TKxClassDescriptor, TKxPersistCustomDescriptor)

 public:
  // ClassInfo returns the address of the object this function refers to, so that object has to
  // outlive every descriptor and every holder of the returned TClass; a local temporary would
  // leave a dangling pointer.
  static const TClassInfo& StaticClassInfo();
  TClass ClassInfo() const override { return &StaticClassInfo(); }

  using TKxPersistCustomDescriptor::TKxPersistCustomDescriptor;
  String GetDescriptorKey() override { return u"\\CLASSES_ROOT"; }
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;
  // The full path made relative to the folder of the base path.
  void SetRelativePath(StringView ABasePath, StringView AFullPath);

  // The accessors pass straight through to the public fields below, so a setter and a direct
  // assignment have the same effect. The getters return copies, and changing a returned String
  // leaves the descriptor untouched.
  TKxComObjectRemote GetRemote() const { return Remote; }
  void SetRemote(TKxComObjectRemote AValue) { Remote = AValue; }
  String GetRelativePath() const { return RelativePath; }
  // Stores the text exactly as given. SetRelativePath is the one to call with a full path, since
  // it works out the part relative to the base path's folder.
  void SetRelativePathText(String AValue) { RelativePath = std::move(AValue); }
  String GetDescription() const { return Description; }
  void SetDescription(String AValue) { Description = std::move(AValue); }
  String GetName() const { return Name; }
  void SetName(String AValue) { Name = std::move(AValue); }

  TKxComObjectRemote Remote = corLocal;
  String Description;
  String Name;
  String RelativePath;
};

// Holds the fixed SQL commands of a persistent class as plain strings and its numbered extra
// actions in two separate parameter lists, one for the class and one for single objects. The lists
// are independent, so a number used in one says nothing about the same number in the other.
class TKxPersistSQLClassDescriptor : public TKxPersistCustomDescriptor {
  KX_DESCRIPTOR_CLASS(TKxPersistSQLClassDescriptor, TKxPersistCustomDescriptor)

 public:
  // Written out instead of inheriting the base constructors, because fClassActions and
  // fObjectActions start as null pointers and both have to be created before any accessor
  // dereferences them.
  explicit TKxPersistSQLClassDescriptor(Ref<IKxApplicationContext> AAppContext);
  // The version is stored in front of the data, so it has to change together with the layout that
  // WriteData produces; otherwise ReadData could not tell the old form from the new one.
  std::int32_t GetVersion() override { return 3; }
  String GetDescriptorKey() override { return u"\\PERSISTENCE\\CLASSES"; }
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;

  // The SQL and the name of an action are read and set by separate calls. To describe one action,
  // use the same AAction for both and stay within the same family, class or object.
  String GetCmdClassAction(std::int32_t AAction);
  String GetCmdObjectAction(std::int32_t AAction);
  void SetCmdClassAction(std::int32_t AAction, StringView ASQL);
  void SetCmdObjectAction(std::int32_t AAction, StringView ASQL);
  String GetCmdClassActionName(std::int32_t AAction);
  String GetCmdObjectActionName(std::int32_t AAction);
  void SetCmdClassActionName(std::int32_t AAction, StringView AName);
  void SetCmdObjectActionName(std::int32_t AAction, StringView AName);

  // Gives direct access to the owned list, without a null check. The reference is valid only as
  // long as the descriptor lives, and changes made through it alter the descriptor itself.
  TKxParameters& ClassActions() { return *fClassActions; }
  TKxParameters& ObjectActions() { return *fObjectActions; }

  String CmdUpdate;
  String CmdSelect;
  String CmdInsert;
  String CmdDelete;
  String CmdAllIDs;
  String Name;
  String TableName;
  String TableConstraint;

 private:
  // Sole ownership through unique_ptr frees the lists with the descriptor and also rules out
  // copying it by the default copy operations.
  std::unique_ptr<TKxParameters> fClassActions;
  std::unique_ptr<TKxParameters> fObjectActions;
};

class TKxPersistModuleDescriptor : public TKxPersistCustomDescriptor {
  KX_DESCRIPTOR_CLASS(TKxPersistModuleDescriptor, TKxPersistCustomDescriptor)

 public:
  using TKxPersistCustomDescriptor::TKxPersistCustomDescriptor;
  String GetDescriptorKey() override { return u"\\PERSISTENCE\\MODULES"; }
  // Turns off what TKxPersistCustomDescriptor switches on for its other descendants, so this
  // override must stay if the base default is to remain true.
  bool SupportsNonNativeClient() override { return false; }
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;

  std::int32_t Code = 0;
  String Name;
};

class TKxBitmapDescriptor : public TKxPersistCustomDescriptor {
  KX_DESCRIPTOR_CLASS(TKxBitmapDescriptor, TKxPersistCustomDescriptor)

 public:
  using TKxPersistCustomDescriptor::TKxPersistCustomDescriptor;
  std::int32_t GetVersion() override { return 2; }
  String GetDescriptorKey() override { return u"\\BITMAPS"; }
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;
  // The icon's file bytes into AIcon (which must be assigned), converted from a bitmap when the
  // data hold one.
  void GetDataAsIcon(TStream* AIcon);

  // Hands out the live stream and not a copy, so reading or writing through it also moves the
  // position that later users of the same stream will see.
  TKRLMemoryStream& Data() { return fData; }

 private:
  TKRLMemoryStream fData;
};

// Addressed by a connection and a table name together, which is why it does not build on
// TKxPersistCustomDescriptor with its single GUID. The two text methods produce fragments to
// append to an SQL list: for fields A and B, FieldsAssociatedBy with a comma gives ",A,B" and
// FieldsForUpdate gives ",A=:A,B=:B". The leading separator means something must already stand
// before the fragment, and with no fields both are empty.
class TKxBOExtraFieldsDescriptor : public TKxVersionStreamedDescriptor {
  KX_DESCRIPTOR_CLASS(TKxBOExtraFieldsDescriptor, TKxVersionStreamedDescriptor)

 public:
  // Has to create fBOExtraFields, which is null by default and is dereferenced unchecked by
  // BOExtraFields.
  explicit TKxBOExtraFieldsDescriptor(Ref<IKxApplicationContext> AAppContext);
  // This is a pattern and not a finished key: the %s must be filled in before the path can be
  // used. The table name has no placeholder in it.
  String GetDescriptorKey() override { return u"\\PERSISTENCE\\CONNECTIONS\\%s\\EXTRAFIELDS"; }
  bool UseLocalStorage() override { return false; }
  bool Open(const TGUID& AConnectionID, StringView ATableName, TKxTypeOpen ATypeOpen);
  bool Delete(const TGUID& AConnectionID, StringView ATableName);
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;
  // ADelimiter and the name, for each extra field in order.
  String FieldsAssociatedBy(StringView ADelimiter) const;
  // ",<name>=:<name>" for each extra field in order.
  String FieldsForUpdate() const;

  const TGUID& ConnectionID() const { return fConnectionID; }
  const String& TableName() const { return fTableName; }
  TKxParameters& BOExtraFields() { return *fBOExtraFields; }

 protected:
  void DoRefresh() override;

 private:
  // Being static, it depends on its two arguments alone and not on the connection and table the
  // object currently holds.
  static String KeyFor(const TGUID& AConnectionID, StringView ATableName);

  TGUID fConnectionID;
  String fTableName;
  std::unique_ptr<TKxParameters> fBOExtraFields;
};

// There is a single record of this kind, so Open and Delete take no id and pass an empty one to
// the base.
class TKxAboutRzDescriptor : public TKxVersionStreamedDescriptor {
  KX_DESCRIPTOR_CLASS(TKxAboutRzDescriptor, TKxVersionStreamedDescriptor)

 public:
  using TKxVersionStreamedDescriptor::TKxVersionStreamedDescriptor;
  std::int32_t GetVersion() override { return 6; }
  String GetDescriptorKey() override { return u"ABOUTRZ"; }
  // The base name has to be spelled out, because this Open hides the inherited ones and an
  // unqualified call with two arguments would not compile. Delete below does the same.
  bool Open(TKxTypeOpen ATypeOpen) { return TKxVersionStreamedDescriptor::Open(u"", ATypeOpen); }
  bool Delete() { return TKxVersionStreamedDescriptor::Delete(u""); }
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;

  // The product version text (the descriptor's own stream version is GetVersion).
  String VersionText;
  String System;
  String Localization;
  String UserLang;
  String DB;
  // Starts at -1 and not 0, so a fresh descriptor can be told apart from one whose system id is 0.
  std::int32_t SystemID = -1;
  std::int32_t Line = 0;
  TDateTime DateOfRelease = 0;
};

class TKxPersistSQLClassIterator : public TKxCustomDescriptorIterator {
 public:
  explicit TKxPersistSQLClassIterator(Ref<IKxApplicationContext> AAppContext);
  String ClassName() const override { return u"TKxPersistSQLClassIterator"; }

  // The static lookups need a context but no iterator object. The result says whether the lookup
  // succeeded, so check it before using the output strings. A class id may be given as a GUID or
  // in packed text form.
  static bool GetPersistTableAndConstraint(const Ref<IKxApplicationContext>& AAppContext, const TGUID& AClassID,
                                           String& ATable, String& AConstraint);
  static bool GetPersistTableAndConstraint(const Ref<IKxApplicationContext>& AAppContext, StringView APackedClassID,
                                           String& ATable, String& AConstraint);
  static bool GetPersistTable(const Ref<IKxApplicationContext>& AAppContext, const TGUID& AClassID, String& ATable);
  static bool GetPersistTable(const Ref<IKxApplicationContext>& AAppContext, StringView APackedClassID,
                              String& ATable);
  // Returns the name alone, with no separate success flag; use GetPersistTable where the caller
  // has to tell a failed lookup apart.
  static String GetTableNameForPersistCLSID(const Ref<IKxApplicationContext>& AAppContext, const TGUID& AClassID);

 protected:
  void LoadNames() override;
};

// Registers the persistent class ids of the descriptors (once per registry).
void InitializeRepObj();

}  // namespace kx
