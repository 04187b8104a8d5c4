/*
 * Defines the concrete descriptors and how each one turns its fields into the "Data" stream.
 * WriteData and ReadData call the parent first and then handle their own fields in one fixed
 * order, so the two must be changed together; where a format has grown, the version read by the
 * parent decides which fields are expected. ClearData supplies the state of a key without stored
 * data. The Open methods set the fields that form the key before they start the shared opening,
 * because the key and the decision to load depend on them. The iterator at the end looks up table
 * names through a temporary SQL class descriptor.
 */
#include "backend/uRepObj.h"

#include <limits>
#include <vector>

#include "app/KxImageSeam.h"
#include "core/iKRLBuffers.h"
#include "core/uCoreFunc.h"
#include "core/uKxError.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"

namespace kx {

namespace {

// The path of AFullPath seen from the folder of ABasePath, as the run-time library makes it:
// the common leading folders are dropped and each further folder of the base becomes "..".
String ExtractRelativePath(StringView ABasePath, StringView AFullPath) {
  // Cuts the path at each slash: "/a/b.txt" gives "", "a" and "b.txt". The last part is added even
  // when empty, so the result has at least one element and the back and pop_back calls below have
  // something to act on.
  auto split = [](StringView APath) {
    std::vector<String> parts;
    String part;
    for (char16_t c : APath) {
      if (c == u'/') {
        parts.push_back(part);
        part.clear();
      } else {
        part += c;
      }
    }
    parts.push_back(part);
    return parts;
  };
  std::vector<String> base = split(ABasePath);
  base.pop_back();  // the file name of the base, or the empty text after its last "/"
  std::vector<String> full = split(AFullPath);
  const String file = full.back();
  full.pop_back();
  std::size_t common = 0;
  while (common < base.size() && common < full.size() && base[common] == full[common]) ++common;
  // Paths whose first folders differ have no common start, so the full path is answered unchanged.
  // Two absolute paths share at least the empty part before their first slash.
  if (common == 0 && !base.empty() && !full.empty()) return String(AFullPath);
  String result;
  // From "/srv/app/main" to "/srv/lib/x" two parts are common ("" and "srv"), "app" turns into
  // "../", and the result is "../lib/x". Folder names are compared with regard to case.
  for (std::size_t i = common; i < base.size(); ++i) result += u"../";
  for (std::size_t i = common; i < full.size(); ++i) result += full[i] + u"/";
  return result + file;
}

// Action numbers serve as parameter names in decimal, so action 5 is the parameter "5".
String ActionName(std::int32_t AAction) { return IntToStr(static_cast<std::int64_t>(AAction)); }

String ActionSQL(TKxParameters& AActions, std::int32_t AAction, std::int32_t ACode, StringView AText,
                 const TGUID& AID) {
  TKxParameter* action = AActions.ParamByName(ActionName(AAction));
  // A missing action is an error here, reported with the class id and the action number, whereas
  // GetActionName answers an empty text for it.
  if (action == nullptr) throw KxError::CreateFmt(ACode, AText, esFatal, {KRLGuid::Pack(AID), AAction});
  return action->GetAsString();
}

void SetActionSQL(TKxParameters& AActions, std::int32_t AAction, StringView ASQL) {
  // An empty statement removes the whole action, and its display name goes with it because the
  // name is kept beneath the action's parameter.
  if (ASQL.empty())
    AActions.DeleteByName(ActionName(AAction));
  else
    AActions.GetOrCreateParam(dtString, ActionName(AAction))->SetAsString(ASQL);
}

String GetActionName(TKxParameters& AActions, std::int32_t AAction) {
  TKxParameter* action = AActions.ParamByName(ActionName(AAction));
  if (action == nullptr) return {};
  TKxParameter* name = action->ParamByName(u"Name");
  return name == nullptr ? String() : name->GetAsString();
}

void SetActionName(TKxParameters& AActions, std::int32_t AAction, StringView AName) {
  // The action is created if it is missing, so a name can be set before its statement.
  TKxParameter* action = AActions.GetOrCreateParam(dtString, ActionName(AAction));
  if (AName.empty())
    action->DeleteByName(u"Name");
  else
    action->GetOrCreateParam(dtString, u"Name")->SetAsString(AName);
}

}  // namespace

template <>
PTypeInfo TypeInfoOf<TKxBitmapKind>() {
  // The names must stand in the order of the enumeration's values, since a value is matched to its
  // name by position. The static keeps the returned pointer valid after the call.
  static const TTypeInfo info = EnumTypeInfo(u"TKxBitmapKind", {u"bkLarge", u"bkSmall"});
  return &info;
}

template <>
PTypeInfo TypeInfoOf<TKxServiceType>() {
  static const TTypeInfo info =
      EnumTypeInfo(u"TKxServiceType", {u"stStandard", u"stResident", u"stUnloadAfterExecute"});
  return &info;
}

template <>
PTypeInfo TypeInfoOf<TKxComObjectRemote>() {
  // ExportProperties writes these names for the published property Remote.
  static const TTypeInfo info = EnumTypeInfo(u"TKxComObjectRemote", {u"corLocal", u"corRemoteSingle"});
  return &info;
}

// Writes 16 bytes with the three numeric parts lowest byte first, whatever the machine's own byte
// order: a D1 of 0x01020304 goes out as 04 03 02 01. D4 is a plain byte sequence and keeps its
// order. ReadRawGuid reverses this exactly.
void WriteRawGuid(TKxWriter& AWriter, const TGUID& AGuid) {
  std::uint8_t bytes[16];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(AGuid.D1 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<std::uint8_t>(AGuid.D2 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<std::uint8_t>(AGuid.D3 >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[8 + i] = AGuid.D4[i];
  AWriter.Write(bytes, 16);
}

TGUID ReadRawGuid(TKxReader& AReader) {
  std::uint8_t bytes[16];
  AReader.Read(bytes, 16);
  TGUID guid;
  // Each byte is widened before the shift, so a top byte of 0x80 or more does not run into a sign
  // bit.
  guid.D1 = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
            std::uint32_t(bytes[3]) << 24;
  guid.D2 = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
  guid.D3 = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
  for (int i = 0; i < 8; ++i) guid.D4[i] = bytes[8 + i];
  return guid;
}

// ---------------------------------------------------------------------------------------------
// TKxCustomBitmapsDescriptor

void TKxCustomBitmapsDescriptor::ClearData() {
  TKxVersionStreamedDescriptor::ClearData();
  fBitmaps[bkLarge] = TGUID();
  fBitmaps[bkSmall] = TGUID();
}

void TKxCustomBitmapsDescriptor::WriteData(TKxWriter& AWriter) {
  TKxVersionStreamedDescriptor::WriteData(AWriter);
  // The ids go out as a marked list of packed texts, ended by vaNull, which lets the reader find
  // the end without a stored count.
  AWriter.WriteValue(vaList);
  for (const TGUID& bitmap : fBitmaps) AWriter.WriteString(KRLGuid::Pack(bitmap));
  AWriter.WriteValue(vaNull);
}

void TKxCustomBitmapsDescriptor::ReadData(TKxReader& AReader) {
  TKxVersionStreamedDescriptor::ReadData(AReader);
  AReader.CheckValue(vaList);
  // The stored list always holds two ids; any further ones are read past.
  int index = 0;
  while (!AReader.EndOfList()) {
    const TGUID bitmap = KRLGuid::Unpack(AReader.ReadString());
    // The test on the index keeps a longer list from writing past the two slots.
    if (index < 2) fBitmaps[index] = bitmap;
    ++index;
  }
  // EndOfList only looks for the end marker; this consumes it, so that the next field starts at
  // the right place.
  AReader.CheckValue(vaNull);
}

// ---------------------------------------------------------------------------------------------
// TKxCustomBitmapsDetailedDescriptor

void TKxCustomBitmapsDetailedDescriptor::ClearData() {
  TKxCustomBitmapsDescriptor::ClearData();
  Caption.clear();
  Description.clear();
  Hint.clear();
}

void TKxCustomBitmapsDetailedDescriptor::WriteData(TKxWriter& AWriter) {
  TKxCustomBitmapsDescriptor::WriteData(AWriter);
  AWriter.WriteString(Caption);
  AWriter.WriteString(Description);
  AWriter.WriteString(Hint);
}

void TKxCustomBitmapsDetailedDescriptor::ReadData(TKxReader& AReader) {
  TKxCustomBitmapsDescriptor::ReadData(AReader);
  Caption = AReader.ReadString();
  Description = AReader.ReadString();
  Hint = AReader.ReadString();
}

// ---------------------------------------------------------------------------------------------
// TKxAppModulDescriptor

String TKxAppModulDescriptor::GetDescriptorKey() { return Format(u"\\APP_MODULES\\%s", {Name}); }

bool TKxAppModulDescriptor::Open(StringView AName, TKxTypeOpen ATypeOpen) {
  // Name has to be set first, because GetDescriptorKey builds the key from it: "Sales" gives
  // "\APP_MODULES\Sales". That key is already complete, which is why OpenID is called directly;
  // the inherited Open would append the name a second time.
  Name = String(AName);
  return OpenID(AName, GetDescriptorKey(), ATypeOpen);
}

// Name is left alone, since it belongs to the key and not to the stored data.
void TKxAppModulDescriptor::ClearData() {
  TKxCustomBitmapsDetailedDescriptor::ClearData();
  ClassID = TGUID();
  Autor.clear();
  VisibleModule = false;
  ServiceType = stStandard;
  PreRequisite.clear();
  HasSetup = false;
  DefaultPage.clear();
  DefaultPosition = 0;
  DefaultPath.clear();
}

void TKxAppModulDescriptor::WriteData(TKxWriter& AWriter) {
  TKxCustomBitmapsDetailedDescriptor::WriteData(AWriter);
  // Stored as 16 raw bytes, unlike the bitmap ids of the parent, which are stored as text.
  WriteRawGuid(AWriter, ClassID);
  AWriter.WriteString(Autor);
  AWriter.WriteBoolean(VisibleModule);
  // The service type takes a single byte in the stream, so it is copied into a byte first and read
  // back through one.
  const std::uint8_t serviceType = ServiceType;
  AWriter.Write(&serviceType, 1);
  AWriter.WriteString(PreRequisite);
  AWriter.WriteBoolean(HasSetup);
  AWriter.WriteString(DefaultPage);
  AWriter.WriteInteger(DefaultPosition);
  AWriter.WriteString(DefaultPath);
}

void TKxAppModulDescriptor::ReadData(TKxReader& AReader) {
  TKxCustomBitmapsDetailedDescriptor::ReadData(AReader);
  ClassID = ReadRawGuid(AReader);
  Autor = AReader.ReadString();
  VisibleModule = AReader.ReadBoolean();
  std::uint8_t serviceType = 0;
  AReader.Read(&serviceType, 1);
  ServiceType = static_cast<TKxServiceType>(serviceType);
  PreRequisite = AReader.ReadString();
  HasSetup = AReader.ReadBoolean();
  DefaultPage = AReader.ReadString();
  DefaultPosition = AReader.ReadInteger();
  DefaultPath = AReader.ReadString();
}

// ---------------------------------------------------------------------------------------------
// TKxSiteDescriptor

String TKxSiteDescriptor::GetDescriptorKey() { return Format(u"\\SITES\\%s", {KRLGuid::Pack(ClassID)}); }

bool TKxSiteDescriptor::Open(const TGUID& AClassID, TKxTypeOpen ATypeOpen) {
  // As with modules, the id must be in place before the key is built from it. ClassID is not part
  // of the stream, and ClearData therefore leaves it as it is.
  ClassID = AClassID;
  return OpenID(KRLGuid::Pack(AClassID), GetDescriptorKey(), ATypeOpen);
}

void TKxSiteDescriptor::ClearData() {
  TKxCustomBitmapsDetailedDescriptor::ClearData();
  Visible = false;
  DefaultPage.clear();
  Privileges.clear();
  DefaultPosition = 0;
  DefaultPath.clear();
}

void TKxSiteDescriptor::WriteData(TKxWriter& AWriter) {
  TKxCustomBitmapsDetailedDescriptor::WriteData(AWriter);
  AWriter.WriteBoolean(Visible);
  AWriter.WriteString(DefaultPage);
  AWriter.WriteString(Privileges);
  AWriter.WriteInteger(DefaultPosition);
  AWriter.WriteString(DefaultPath);
}

void TKxSiteDescriptor::ReadData(TKxReader& AReader) {
  TKxCustomBitmapsDetailedDescriptor::ReadData(AReader);
  Visible = AReader.ReadBoolean();
  DefaultPage = AReader.ReadString();
  Privileges = AReader.ReadString();
  DefaultPosition = AReader.ReadInteger();
  DefaultPath = AReader.ReadString();
}

// ---------------------------------------------------------------------------------------------
// TKxPersistCustomDescriptor

TGUID TKxPersistCustomDescriptor::ID() const { return KRLGuid::Unpack(fID); }

bool TKxPersistCustomDescriptor::Open(const TGUID& AID, TKxTypeOpen ATypeOpen) {
  // The packed id becomes the last part of the key, joined by KeyOf to whatever GetDescriptorKey
  // answers.
  return TKxVersionStreamedDescriptor::Open(KRLGuid::Pack(AID), ATypeOpen);
}

bool TKxPersistCustomDescriptor::Delete(const TGUID& AID) {
  return TKxVersionStreamedDescriptor::Delete(KRLGuid::Pack(AID));
}

void TKxPersistCustomDescriptor::DoRefresh() {
  // With an empty id nothing is read and the descriptor is not closed, so a read-only Open still
  // answers True and the fields keep what they held.
  if (!ID().IsEmpty()) TKxVersionStreamedDescriptor::DoRefresh();
}

// ---------------------------------------------------------------------------------------------
// TKxClassDescriptor

const TClassInfo& TKxClassDescriptor::StaticClassInfo() {
  // The parent link makes ExportProperties list the inherited ID first, then these properties in
  // the order given here. That order is independent of the stream's, in which RelativePath comes
  // last.
  static const TClassInfo info(
      u"TKxClassDescriptor", &TKxVersionStreamedDescriptor::StaticClassInfo(),
      {Published(u"Remote", &TKxClassDescriptor::GetRemote, &TKxClassDescriptor::SetRemote),
       Published(u"RelativePath", &TKxClassDescriptor::GetRelativePath, &TKxClassDescriptor::SetRelativePathText),
       Published(u"Description", &TKxClassDescriptor::GetDescription, &TKxClassDescriptor::SetDescription),
       Published(u"Name", &TKxClassDescriptor::GetName, &TKxClassDescriptor::SetName)});
  return info;
}

void TKxClassDescriptor::ClearData() {
  TKxPersistCustomDescriptor::ClearData();
  Remote = corLocal;
  Description.clear();
  Name.clear();
  RelativePath.clear();
}

void TKxClassDescriptor::WriteData(TKxWriter& AWriter) {
  TKxPersistCustomDescriptor::WriteData(AWriter);
  // Remote takes a full integer in the stream, unlike the single byte used for a module's service
  // type, and has to be read back the same way.
  AWriter.WriteInteger(static_cast<std::int32_t>(Remote));
  AWriter.WriteString(Description);
  AWriter.WriteString(Name);
  AWriter.WriteString(RelativePath);
}

void TKxClassDescriptor::ReadData(TKxReader& AReader) {
  TKxPersistCustomDescriptor::ReadData(AReader);
  Remote = static_cast<TKxComObjectRemote>(AReader.ReadInteger());
  Description = AReader.ReadString();
  Name = AReader.ReadString();
  RelativePath = AReader.ReadString();
}

// Only the folders of ABasePath matter, since its last part is dropped as a file name; a base that
// is meant as a folder therefore needs a closing slash.
void TKxClassDescriptor::SetRelativePath(StringView ABasePath, StringView AFullPath) {
  RelativePath = ExtractRelativePath(ABasePath, AFullPath);
}

// ---------------------------------------------------------------------------------------------
// TKxPersistSQLClassDescriptor

TKxPersistSQLClassDescriptor::TKxPersistSQLClassDescriptor(Ref<IKxApplicationContext> AAppContext)
    : TKxPersistCustomDescriptor(std::move(AAppContext)),
      fClassActions(std::make_unique<TKxParameters>()),
      fObjectActions(std::make_unique<TKxParameters>()) {}

void TKxPersistSQLClassDescriptor::ClearData() {
  TKxPersistCustomDescriptor::ClearData();
  CmdUpdate.clear();
  CmdSelect.clear();
  CmdInsert.clear();
  CmdDelete.clear();
  CmdAllIDs.clear();
  // The sets are emptied, not replaced, so pointers to them stay valid.
  fClassActions->Clear();
  fObjectActions->Clear();
  Name.clear();
  TableName.clear();
  TableConstraint.clear();
}

// Writes all fields regardless of version. Name and the two table fields stand at the end because
// older streams stop before them; another field would have to follow them, with a higher version
// and its own test in ReadData.
void TKxPersistSQLClassDescriptor::WriteData(TKxWriter& AWriter) {
  TKxPersistCustomDescriptor::WriteData(AWriter);
  AWriter.WriteString(CmdUpdate);
  AWriter.WriteString(CmdSelect);
  AWriter.WriteString(CmdInsert);
  AWriter.WriteString(CmdDelete);
  AWriter.WriteString(CmdAllIDs);
  AWriter.WriteObject(fClassActions.get());
  AWriter.WriteObject(fObjectActions.get());
  AWriter.WriteString(Name);
  AWriter.WriteString(TableName);
  AWriter.WriteString(TableConstraint);
}

void TKxPersistSQLClassDescriptor::ReadData(TKxReader& AReader) {
  TKxPersistCustomDescriptor::ReadData(AReader);
  CmdUpdate = AReader.ReadString();
  CmdSelect = AReader.ReadString();
  CmdInsert = AReader.ReadString();
  CmdDelete = AReader.ReadString();
  CmdAllIDs = AReader.ReadString();
  // A refresh reads into the sets already there: what they held before goes first.
  fClassActions->Clear();
  fObjectActions->Clear();
  AReader.ReadObject(fClassActions.get());
  AReader.ReadObject(fObjectActions.get());
  // A version 1 stream ends after the two action sets and a version 2 stream after Name. Reading
  // on without these tests would run past the end of the object's data; fields the stream lacks
  // are left untouched.
  if (fReadVersion > 1) Name = AReader.ReadString();
  if (fReadVersion > 2) {
    TableName = AReader.ReadString();
    TableConstraint = AReader.ReadString();
  }
}

// Class actions and object actions are separate sets, so the same number can mean a different
// statement in each, and each has its own error code.
String TKxPersistSQLClassDescriptor::GetCmdClassAction(std::int32_t AAction) {
  return ActionSQL(*fClassActions, AAction, KxErrUnknownClassAction, SKxUnknownClassAction, ID());
}

String TKxPersistSQLClassDescriptor::GetCmdObjectAction(std::int32_t AAction) {
  return ActionSQL(*fObjectActions, AAction, KxErrUnknownObjectAction, SKxUnknownObjectAction, ID());
}

// An empty ASQL deletes the action, after which GetCmdClassAction raises for that number.
void TKxPersistSQLClassDescriptor::SetCmdClassAction(std::int32_t AAction, StringView ASQL) {
  SetActionSQL(*fClassActions, AAction, ASQL);
}

void TKxPersistSQLClassDescriptor::SetCmdObjectAction(std::int32_t AAction, StringView ASQL) {
  SetActionSQL(*fObjectActions, AAction, ASQL);
}

String TKxPersistSQLClassDescriptor::GetCmdClassActionName(std::int32_t AAction) {
  return GetActionName(*fClassActions, AAction);
}

String TKxPersistSQLClassDescriptor::GetCmdObjectActionName(std::int32_t AAction) {
  return GetActionName(*fObjectActions, AAction);
}

// Works on the name beneath the class action; an empty name removes just that name and leaves the
// statement.
void TKxPersistSQLClassDescriptor::SetCmdClassActionName(std::int32_t AAction, StringView AName) {
  SetActionName(*fClassActions, AAction, AName);
}

void TKxPersistSQLClassDescriptor::SetCmdObjectActionName(std::int32_t AAction, StringView AName) {
  SetActionName(*fObjectActions, AAction, AName);
}

// ---------------------------------------------------------------------------------------------
// TKxPersistModuleDescriptor

void TKxPersistModuleDescriptor::ClearData() {
  TKxPersistCustomDescriptor::ClearData();
  Code = 0;
  Name.clear();
}

void TKxPersistModuleDescriptor::WriteData(TKxWriter& AWriter) {
  TKxPersistCustomDescriptor::WriteData(AWriter);
  AWriter.WriteInteger(Code);
  AWriter.WriteString(Name);
}

void TKxPersistModuleDescriptor::ReadData(TKxReader& AReader) {
  TKxPersistCustomDescriptor::ReadData(AReader);
  Code = AReader.ReadInteger();
  Name = AReader.ReadString();
}

// ---------------------------------------------------------------------------------------------
// TKxBitmapDescriptor

void TKxBitmapDescriptor::ClearData() {
  TKxPersistCustomDescriptor::ClearData();
  fData.SetSize(0);
}

void TKxBitmapDescriptor::WriteData(TKxWriter& AWriter) {
  TKxPersistCustomDescriptor::WriteData(AWriter);
  const std::int64_t size = fData.Size();
  // The length is stored in 32 bits, so larger data is refused before a cut-off length could be
  // written ahead of it.
  if (size > std::numeric_limits<std::int32_t>::max()) throw ERangeError(SRangeError);
  AWriter.WriteInteger(static_cast<std::int32_t>(size));
  if (size > 0) AWriter.Write(fData.Memory(), size);
}

void TKxBitmapDescriptor::ReadData(TKxReader& AReader) {
  TKxPersistCustomDescriptor::ReadData(AReader);
  const std::int32_t size = AReader.ReadInteger();
  // A count the stream cannot hold is corrupt data, refused before anything is sized to it.
  if (size < 0 || size > AReader.BytesLeft()) throw EReadError(SReadError);
  // The buffer gets its full size first because the bytes are then read straight into its memory.
  fData.SetSize(size);
  if (size > 0) AReader.Read(fData.Memory(), size);
  // Rewinds the data, so that a later reader starts at the first byte.
  fData.SetPosition(0);
}

// Writes the image to AIcon as icon data, at that stream's current position. Version 1 data is
// converted unless it is an icon already; from other versions only a recognized bitmap is
// converted, and everything else is copied as it stands. Unrecognized data is thus converted under
// version 1 but copied under version 2.
void TKxBitmapDescriptor::GetDataAsIcon(TStream* AIcon) {
  Assert(AIcon != nullptr, SRepObjUnit, __LINE__);
  fData.SetPosition(0);
  const bool isIcon = KCLGraphic::IsItIco(fData);
  const bool isBitmap = KCLGraphic::IsItBmp(fData);
  const auto* memory = static_cast<const std::uint8_t*>(fData.Memory());
  // Copied from memory and not through the stream, so the position left behind by the two tests
  // does not matter.
  const TBytes data(memory, memory + fData.Size());
  if ((fReadVersion == 1 && !isIcon) || isBitmap) {
    const TBytes icon = BitmapCodec()->ConvertBitmapToIcon(data);
    // An empty conversion result writes nothing, so AIcon stays as it was.
    if (!icon.empty()) AIcon->WriteBuffer(icon.data(), static_cast<std::int64_t>(icon.size()));
  } else if (!data.empty()) {
    AIcon->WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  }
}

// ---------------------------------------------------------------------------------------------
// TKxBOExtraFieldsDescriptor

TKxBOExtraFieldsDescriptor::TKxBOExtraFieldsDescriptor(Ref<IKxApplicationContext> AAppContext)
    : TKxVersionStreamedDescriptor(std::move(AAppContext)), fBOExtraFields(std::make_unique<TKxParameters>()) {}

// The table name is put in upper case, so "Orders" and "ORDERS" lead to the same key. Open and
// Delete both take their key from here and therefore agree on it.
String TKxBOExtraFieldsDescriptor::KeyFor(const TGUID& AConnectionID, StringView ATableName) {
  return Format(u"\\PERSISTENCE\\CONNECTIONS\\%s\\EXTRAFIELDS\\%s",
                {KRLGuid::Pack(AConnectionID), AnsiUpperCase(ATableName)});
}

bool TKxBOExtraFieldsDescriptor::Open(const TGUID& AConnectionID, StringView ATableName, TKxTypeOpen ATypeOpen) {
  // Both fields must be set before OpenID, because DoRefresh reads them to decide whether there is
  // anything to load.
  fConnectionID = AConnectionID;
  fTableName = AnsiUpperCase(ATableName);
  return OpenID(fTableName, KeyFor(AConnectionID, ATableName), ATypeOpen);
}

bool TKxBOExtraFieldsDescriptor::Delete(const TGUID& AConnectionID, StringView ATableName) {
  // The bracket frees the repository on return unless an outer bracket still uses it.
  TKxRepositoryBracket bracket(*this);
  TKxRepository* repository = GetRepository();
  repository->SetRootKey(ROOT);
  return repository->DeleteKey(KeyFor(AConnectionID, ATableName));
}

void TKxBOExtraFieldsDescriptor::DoRefresh() {
  // Without a connection or a table name nothing is read, and the fields already held stay.
  if (!fConnectionID.IsEmpty() && !IsBlank(fTableName)) TKxVersionStreamedDescriptor::DoRefresh();
}

void TKxBOExtraFieldsDescriptor::ClearData() {
  TKxVersionStreamedDescriptor::ClearData();
  fBOExtraFields->Clear();
}

void TKxBOExtraFieldsDescriptor::WriteData(TKxWriter& AWriter) {
  TKxVersionStreamedDescriptor::WriteData(AWriter);
  AWriter.WriteObject(fBOExtraFields.get());
}

void TKxBOExtraFieldsDescriptor::ReadData(TKxReader& AReader) {
  TKxVersionStreamedDescriptor::ReadData(AReader);
  // ReadObject fills the existing set, so the earlier fields are removed first.
  fBOExtraFields->Clear();
  AReader.ReadObject(fBOExtraFields.get());
}

// The delimiter stands before each name, the first included: fields A and B with "," give ",A,B".
// The result can be appended directly to a column list that is not empty, and without extra fields
// it is an empty text that changes nothing.
String TKxBOExtraFieldsDescriptor::FieldsAssociatedBy(StringView ADelimiter) const {
  String result;
  for (int i = 0; i < fBOExtraFields->Count(); ++i) result += String(ADelimiter) + fBOExtraFields->Params(i)->Name();
  return result;
}

String TKxBOExtraFieldsDescriptor::FieldsForUpdate() const {
  String result;
  for (int i = 0; i < fBOExtraFields->Count(); ++i) {
    const String& name = fBOExtraFields->Params(i)->Name();
    // Builds assignments to parameters of the same name, for example ",A=:A,B=:B", with a leading
    // comma so that they continue an existing SET list.
    result += u"," + name + u"=:" + name;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// TKxAboutRzDescriptor

void TKxAboutRzDescriptor::ClearData() {
  TKxVersionStreamedDescriptor::ClearData();
  VersionText.clear();
  System.clear();
  Localization.clear();
  UserLang.clear();
  DB.clear();
  // Minus one marks an unknown system, as zero could be taken for a real number.
  SystemID = -1;
  Line = 0;
  DateOfRelease = 0;
}

void TKxAboutRzDescriptor::WriteData(TKxWriter& AWriter) {
  TKxVersionStreamedDescriptor::WriteData(AWriter);
  AWriter.WriteString(VersionText);
  AWriter.WriteString(System);
  AWriter.WriteString(Localization);
  AWriter.WriteString(UserLang);
  AWriter.WriteString(DB);
  AWriter.WriteInteger(SystemID);
  AWriter.WriteInteger(Line);
  AWriter.WriteDate(DateOfRelease);
}

void TKxAboutRzDescriptor::ReadData(TKxReader& AReader) {
  TKxVersionStreamedDescriptor::ReadData(AReader);
  // Older streams lack these two values, so they get their defaults before reading: SystemID is
  // missing before version 3 and Line before version 5.
  SystemID = -1;
  Line = 0;
  VersionText = AReader.ReadString();
  System = AReader.ReadString();
  Localization = AReader.ReadString();
  UserLang = AReader.ReadString();
  // Version 3 has SystemID at the place where version 2 has DB, and both are present only from
  // version 4 on. The tests for 2 and 3 must therefore be exact: with "at least 2" here, a version
  // 3 stream would have its integer read as a text.
  if (fReadVersion == 2) DB = AReader.ReadString();
  if (fReadVersion == 3) SystemID = AReader.ReadInteger();
  if (fReadVersion >= 4) {
    DB = AReader.ReadString();
    SystemID = AReader.ReadInteger();
  }
  // From here on the format only grows at the end, so a lower bound is enough: version 5 adds Line
  // and version 6 also the release date.
  if (fReadVersion >= 5) Line = AReader.ReadInteger();
  if (fReadVersion >= 6) DateOfRelease = AReader.ReadDate();
}

// ---------------------------------------------------------------------------------------------
// TKxPersistSQLClassIterator

TKxPersistSQLClassIterator::TKxPersistSQLClassIterator(Ref<IKxApplicationContext> AAppContext)
    : TKxCustomDescriptorIterator(std::move(AAppContext), &TKxPersistSQLClassDescriptor::CreateDescriptor, nullptr,
                                  u"\\PERSISTENCE\\CLASSES") {
  CreateFrom();
}

void TKxPersistSQLClassIterator::LoadNames() { GetRepository()->GetKeyNames(Names()); }

bool TKxPersistSQLClassIterator::GetPersistTableAndConstraint(const Ref<IKxApplicationContext>& AAppContext,
                                                              const TGUID& AClassID, String& ATable,
                                                              String& AConstraint) {
  // Both results are emptied first, so a caller that gets False does not see values from an
  // earlier call.
  ATable.clear();
  AConstraint.clear();
  TKxPersistSQLClassDescriptor descriptor(AAppContext);
  // False means that the class has no readable key; errors raised while opening pass on to the
  // caller. True does not promise a table name, because streams up to version 2 hold none and the
  // texts then stay empty.
  if (!descriptor.Open(AClassID, toReadOnly)) return false;
  ATable = descriptor.TableName;
  AConstraint = descriptor.TableConstraint;
  return true;
}

bool TKxPersistSQLClassIterator::GetPersistTableAndConstraint(const Ref<IKxApplicationContext>& AAppContext,
                                                              StringView APackedClassID, String& ATable,
                                                              String& AConstraint) {
  return GetPersistTableAndConstraint(AAppContext, KRLGuid::Unpack(APackedClassID), ATable, AConstraint);
}

bool TKxPersistSQLClassIterator::GetPersistTable(const Ref<IKxApplicationContext>& AAppContext, const TGUID& AClassID,
                                                 String& ATable) {
  String constraint;
  return GetPersistTableAndConstraint(AAppContext, AClassID, ATable, constraint);
}

bool TKxPersistSQLClassIterator::GetPersistTable(const Ref<IKxApplicationContext>& AAppContext,
                                                 StringView APackedClassID, String& ATable) {
  return GetPersistTable(AAppContext, KRLGuid::Unpack(APackedClassID), ATable);
}

String TKxPersistSQLClassIterator::GetTableNameForPersistCLSID(const Ref<IKxApplicationContext>& AAppContext,
                                                               const TGUID& AClassID) {
  String table;
  // An unknown class and a class stored without a table name both give an empty text; callers that
  // must tell them apart need GetPersistTable.
  return GetPersistTable(AAppContext, AClassID, table) ? table : String();
}

void InitializeRepObj() {
  // Ties each concrete descriptor class to its id; the shared base classes above are given none
  // here.
  RegisterPersistentClassOnce(KxAppModulDescriptorId, TKxAppModulDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxSiteDescriptorId, TKxSiteDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxPersistSQLClassDescriptorId, TKxPersistSQLClassDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxClassDescriptorId, TKxClassDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxBOExtraFieldsDescriptorId, TKxBOExtraFieldsDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxBitmapDescriptorId, TKxBitmapDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxPersistModuleDescriptorId, TKxPersistModuleDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxAboutRzDescriptorId, TKxAboutRzDescriptor::StaticClass());
}

}  // namespace kx
