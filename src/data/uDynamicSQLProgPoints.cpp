/*
 * Stores templates, program points, reporting groups, their relations and field information as
 * versioned descriptors, and lists them through iterators over repository keys. A relation lives
 * under a key made from its master's packed GUID, and its own name is the packed GUID of the
 * related object. CFxDynSql walks program points and their relations once to build two
 * process-wide lookup lists, then answers from them until FreeProgPoints drops them. A mutex
 * guards those lists, and the lookups build them on first use.
 */
#include "data/uDynamicSQLProgPoints.h"

#include <algorithm>
#include <mutex>

#include "core/iKRLBuffers.h"
#include "persist/uKxPersistent.h"

namespace kx {

namespace {

// Turns a name that is no packed GUID into the null GUID, so callers can compare the result
// without checking the name first.
TGUID UnpackName(StringView AName) {
  return KRLGuid::IsValidPackedGUID(AName) ? KRLGuid::Unpack(AName) : TGUID();
}

}  // namespace

// --- templates ---------------------------------------------------------------------------------

TKxTemplateDescriptor::TKxTemplateDescriptor(Ref<IKxApplicationContext> AAppContext)
    : TKxCustomDynamicDescriptor(std::move(AAppContext)), fConditionKinds(std::make_unique<TKxParameters>()) {}

TKxTemplateDescriptor::~TKxTemplateDescriptor() = default;

void TKxTemplateDescriptor::ClearData() {
  TKxCustomDynamicDescriptor::ClearData();
  Name.clear();
  Caption.clear();
  DefaultAlias.clear();
  DataType = 0;
  SpecialSubType = 0;
  fParams.Clear();
  fDescription.Clear();
  // The parameters object is emptied and kept, because ReadData and WriteData use the one made in
  // the constructor.
  fConditionKinds->Clear();
}

// The order must match WriteData. There are no version tests beyond those of the inherited header,
// so a value added here needs one for older streams.
void TKxTemplateDescriptor::ReadData(TKxReader& AReader) {
  TKxCustomDynamicDescriptor::ReadData(AReader);
  Name = AReader.ReadString();
  DataType = AReader.ReadInteger();
  SpecialSubType = AReader.ReadInteger();
  Caption = AReader.ReadString();
  fDescription.SetTextStr(AReader.ReadString());
  fParams.SetTextStr(AReader.ReadString());
  DefaultAlias = AReader.ReadString();
  // Reads into the existing object, so pointers to it stay valid across a reload.
  AReader.ReadObject(fConditionKinds.get());
}

void TKxTemplateDescriptor::WriteData(TKxWriter& AWriter) {
  TKxCustomDynamicDescriptor::WriteData(AWriter);
  AWriter.WriteString(Name);
  AWriter.WriteInteger(DataType);
  AWriter.WriteInteger(SpecialSubType);
  AWriter.WriteString(Caption);
  AWriter.WriteString(fDescription.GetTextStr());
  AWriter.WriteString(fParams.GetTextStr());
  AWriter.WriteString(DefaultAlias);
  AWriter.WriteObject(fConditionKinds.get());
}

// --- program points and reporting groups -------------------------------------------------------

void TKxCustomProgPointDescriptor::ClearData() {
  TKxCustomDynamicDescriptor::ClearData();
  Name.clear();
}

void TKxCustomProgPointDescriptor::ReadData(TKxReader& AReader) {
  TKxCustomDynamicDescriptor::ReadData(AReader);
  Name = AReader.ReadString();
}

void TKxCustomProgPointDescriptor::WriteData(TKxWriter& AWriter) {
  TKxCustomDynamicDescriptor::WriteData(AWriter);
  AWriter.WriteString(Name);
}

void TKxRepGroupDescriptor::ClearData() {
  TKxCustomProgPointDescriptor::ClearData();
  SiteID = TGUID();
}

void TKxRepGroupDescriptor::ReadData(TKxReader& AReader) {
  TKxCustomProgPointDescriptor::ReadData(AReader);
  // The site was added in version 4; for older streams it is set to the null GUID rather than left
  // at the value of an earlier read.
  SiteID = fReadVersion > 3 ? ReadGUID(AReader) : TGUID();
}

void TKxRepGroupDescriptor::WriteData(TKxWriter& AWriter) {
  TKxCustomProgPointDescriptor::WriteData(AWriter);
  WriteGUID(AWriter, SiteID);
}

// The path depends on Master, so Master must be set before the key is asked for. A separator is
// added if the base key lacks one: a base of "\X" and one of "\X\" lead to the same path.
String TKxCustomProgPointRelationDescriptor::GetDescriptorKey() {
  String key = GetBaseKey();
  if (key.empty() || key.back() != u'\\') key += u'\\';
  return key + KRLGuid::Pack(Master);
}

bool TKxCustomProgPointRelationDescriptor::Open(const TGUID& AMaster, const TGUID& AID, TKxTypeOpen ATypeOpen) {
  // Set before the inherited call, because GetDescriptorKey builds the path from it. It keeps this
  // value after the call, whatever the result.
  Master = AMaster;
  return TKxVersionStreamedDescriptor::Open(KRLGuid::Pack(AID), ATypeOpen);
}

bool TKxCustomProgPointRelationDescriptor::Delete(const TGUID& AMaster, const TGUID& AID) {
  // As in Open, the master must be in place first, or the path would point below the previous
  // master.
  Master = AMaster;
  return TKxVersionStreamedDescriptor::Delete(KRLGuid::Pack(AID));
}

// --- field information -------------------------------------------------------------------------

void TKxBOFieldInfoDescriptor::ReadData(TKxReader& AReader) {
  TKxVersionStreamedDescriptor::ReadData(AReader);
  // The old entries go before the new ones are read, so a second read does not double the list;
  // pointers handed out earlier end here.
  fFieldInfo.clear();
  for (int n = AReader.ReadInteger(); n > 0; --n) {
    // The three values are read into locals because C++ does not fix the order in which function
    // arguments are evaluated; reading them inside the make_unique call could swap code and mask.
    const std::int32_t code = AReader.ReadInteger();
    const std::int32_t mask = AReader.ReadInteger();
    const bool withNull = AReader.ReadBoolean();
    fFieldInfo.push_back(std::make_unique<TKxBOFieldInfoDesc>(code, mask, withNull));
  }
}

void TKxBOFieldInfoDescriptor::WriteData(TKxWriter& AWriter) {
  TKxVersionStreamedDescriptor::WriteData(AWriter);
  AWriter.WriteInteger(std::int32_t(fFieldInfo.size()));
  for (const auto& f : fFieldInfo) {
    AWriter.WriteInteger(f->FieldCode());
    AWriter.WriteInteger(f->SecurityMask());
    AWriter.WriteBoolean(f->WithNull());
  }
}

// Holds the list to one entry per field code: an existing one is destroyed and the new one goes to
// the end, so pointers to the old entry become invalid and positions may shift.
TKxBOFieldInfoDesc* TKxBOFieldInfoDescriptor::NewFieldInfo(std::int32_t AFieldCode, std::int32_t ASecurityMask,
                                                           bool AWithNull) {
  // Allocated before the erase, so a failed allocation leaves the old entry in place.
  auto entry = std::make_unique<TKxBOFieldInfoDesc>(AFieldCode, ASecurityMask, AWithNull);
  std::erase_if(fFieldInfo, [&](const auto& f) { return f->FieldCode() == AFieldCode; });
  fFieldInfo.push_back(std::move(entry));
  return fFieldInfo.back().get();
}

// Compares addresses, not codes. The entry is destroyed and the caller's pointer is dead
// afterwards; a pointer that is not in the list does nothing.
void TKxBOFieldInfoDescriptor::DeleteFieldInfo(TKxBOFieldInfoDesc* AFieldInfo) {
  std::erase_if(fFieldInfo, [&](const auto& f) { return f.get() == AFieldInfo; });
}

// --- iterators ---------------------------------------------------------------------------------

namespace {

// Shared by the iterators here: the subkeys of the key path serve as item names. If the key cannot
// be opened, the names stay as they are.
void LoadSubkeyNames(TKxCustomDescriptorIterator& AIterator) {
  TKxRepository* repository = AIterator.GetRepository();
  if (repository->OpenKey(AIterator.KeyPath(), false)) repository->GetKeyNames(AIterator.Names());
}

// Returns null for a null descriptor or one of another type, and then opens nothing. The result of
// Open is not passed on, so a non-null pointer says that the type fits, not that a stored record
// was found.
template <typename T>
T* OpenAs(TKxCustomDescriptor* ADescriptor, StringView AName, TKxTypeOpen AType) {
  auto* descriptor = dynamic_cast<T*>(ADescriptor);
  if (descriptor) descriptor->Open(AName, AType);
  return descriptor;
}

}  // namespace

TKxDynamicSQLIterator::TKxDynamicSQLIterator(Ref<IKxApplicationContext> AAppContext)
    : TKxCustomDescriptorIterator(std::move(AAppContext), &TKxDynamicSQLDescriptor::CreateDescriptor, nullptr,
                                  SKxDynamicSQLDescriptorKey) {
  // Called from this constructor's body because by then virtual calls reach this class's
  // overrides; during the base constructor they would still go to the base versions.
  CreateFrom();
}

void TKxDynamicSQLIterator::LoadNames() { LoadSubkeyNames(*this); }

// Adds the opening step to the inherited search, so the descriptor found is opened read-only under
// the name it was asked for. An item of another type comes back as null.
TKxCustomDescriptor* TKxDynamicSQLIterator::FindByKey(StringView AName) {
  return OpenAs<TKxDynamicSQLDescriptor>(TKxCustomDescriptorIterator::FindByKey(AName), AName, toReadOnly);
}

// The caller owns the result. The pointer from OpenAs is ignored because ownership stays in the
// unique_ptr, and a descriptor of another type is returned unopened.
std::unique_ptr<TKxCustomDescriptor> TKxDynamicSQLIterator::LoadByKey(StringView AName) {
  auto descriptor = TKxCustomDescriptorIterator::LoadByKey(AName);
  OpenAs<TKxDynamicSQLDescriptor>(descriptor.get(), AName, toReadOnly);
  return descriptor;
}

// The packed GUID is both the item name and the name under which the descriptor is opened for
// writing.
TKxDynamicSQLDescriptor* TKxDynamicSQLIterator::NewSQL(const TGUID& AGuid) {
  const String name = KRLGuid::Pack(AGuid);
  return OpenAs<TKxDynamicSQLDescriptor>(NewItem(name), name, toWriteOnly);
}

// Compares the unpacked identifiers of the items and deletes by name, which relies on Items and
// Names sharing their index. It returns at the first match, so a list shortened by the deletion is
// not walked further. False means no match or a failed deletion.
bool TKxDynamicSQLIterator::DeleteSQL(const TGUID& AGuid) {
  for (int i = 0; i < Count(); ++i) {
    auto* item = dynamic_cast<TKxDynamicSQLDescriptor*>(Items(i));
    if (item && item->SQLID() == AGuid) return DeleteItem(Names()[i]);
  }
  return false;
}

TKxProgPointIterator::TKxProgPointIterator(Ref<IKxApplicationContext> AAppContext)
    : TKxCustomDescriptorIterator(std::move(AAppContext), &TKxProgPointDescriptor::CreateDescriptor, nullptr,
                                  SKxProgPointsKey) {
  CreateFrom();
}

void TKxProgPointIterator::LoadNames() { LoadSubkeyNames(*this); }

TKxCustomDescriptor* TKxProgPointIterator::FindByKey(StringView AName) {
  return OpenAs<TKxProgPointDescriptor>(TKxCustomDescriptorIterator::FindByKey(AName), AName, toReadOnly);
}

// As in TKxDynamicSQLIterator, ownership goes to the caller, and opening needs the concrete type.
std::unique_ptr<TKxCustomDescriptor> TKxProgPointIterator::LoadByKey(StringView AName) {
  auto descriptor = TKxCustomDescriptorIterator::LoadByKey(AName);
  OpenAs<TKxProgPointDescriptor>(descriptor.get(), AName, toReadOnly);
  return descriptor;
}

TKxProgPointDescriptor* TKxProgPointIterator::NewProgPoint(const TGUID& AGuid) {
  const String name = KRLGuid::Pack(AGuid);
  return OpenAs<TKxProgPointDescriptor>(NewItem(name), name, toWriteOnly);
}

bool TKxProgPointIterator::DeleteProgPoint(const TGUID& AGuid) {
  for (int i = 0; i < Count(); ++i) {
    auto* item = dynamic_cast<TKxProgPointDescriptor*>(Items(i));
    // The identifier is unpacked before comparing, so an item whose ID is no packed GUID takes
    // part as the null GUID.
    if (item && UnpackName(item->ID()) == AGuid) return DeleteItem(Names()[i]);
  }
  return false;
}

// Appends the packed master directly to ABaseKey, so the base key must bring its own trailing
// separator. No factory function is passed, as CreateDescriptor is overridden below, and
// CreateFrom is left to the derived constructor, where the overrides of the derived class are in
// effect.
TKxCustomProgPointRelationsIterator::TKxCustomProgPointRelationsIterator(Ref<IKxApplicationContext> AAppContext,
                                                                         const TGUID& AMaster, StringView ABaseKey)
    : TKxCustomDescriptorIterator(std::move(AAppContext), nullptr, nullptr, String(ABaseKey) + KRLGuid::Pack(AMaster)),
      fMaster(AMaster) {}

void TKxCustomProgPointRelationsIterator::LoadNames() { LoadSubkeyNames(*this); }

// Makes the program point relation type by default; an iterator over another kind of relation has
// to override this.
TKxCustomDescriptor* TKxCustomProgPointRelationsIterator::CreateDescriptor() {
  return new TKxProgPointRelationDescriptor(AppContext());
}

// The counterpart of OpenAs for relations, which need the master as well as their own GUID to form
// the path. A null or foreign descriptor gives null and is not opened.
TKxCustomProgPointRelationDescriptor* TKxCustomProgPointRelationsIterator::Opened(TKxCustomDescriptor* ADescriptor,
                                                                                 StringView AName,
                                                                                 TKxTypeOpen AType) {
  auto* relation = dynamic_cast<TKxCustomProgPointRelationDescriptor*>(ADescriptor);
  if (relation) relation->Open(fMaster, UnpackName(AName), AType);
  return relation;
}

TKxCustomDescriptor* TKxCustomProgPointRelationsIterator::FindByKey(StringView AName) {
  return Opened(TKxCustomDescriptorIterator::FindByKey(AName), AName, toReadOnly);
}

std::unique_ptr<TKxCustomDescriptor> TKxCustomProgPointRelationsIterator::LoadByKey(StringView AName) {
  auto descriptor = TKxCustomDescriptorIterator::LoadByKey(AName);
  Opened(descriptor.get(), AName, toReadOnly);
  return descriptor;
}

TKxCustomProgPointRelationDescriptor* TKxCustomProgPointRelationsIterator::NewRelation(const TGUID& AGuid) {
  const String name = KRLGuid::Pack(AGuid);
  return Opened(NewItem(name), name, toWriteOnly);
}

// A relation's name is its packed GUID, so the names are enough for the comparison and no
// descriptor has to be opened.
bool TKxCustomProgPointRelationsIterator::DeleteRelation(const TGUID& AGuid) {
  for (int i = 0; i < Count(); ++i)
    if (UnpackName(Names()[i]) == AGuid) return DeleteItem(Names()[i]);
  return false;
}

TKxProgPointRelationsIterator::TKxProgPointRelationsIterator(Ref<IKxApplicationContext> AAppContext,
                                                             const TGUID& AMaster)
    : TKxCustomProgPointRelationsIterator(std::move(AAppContext), AMaster, SKxProgPointsKey) {
  CreateFrom();
}

// --- CFxDynSql ---------------------------------------------------------------------------------

namespace {

// Guards the two lists below, which exist together or not at all. It is not recursive, so code
// that holds it must not call a public lookup.
std::mutex gCacheLock;
std::unique_ptr<TStringList> gProgPoints;  // packed program point = name
std::unique_ptr<TStringList> gDynSources;  // packed dynamic SQL = packed program point
CFxDynSql::TFillCaches gFill = &CFxDynSql::FillCaches;

}  // namespace

// Null restores the built-in fill. The function set here runs while gCacheLock is held, so it must
// not call the CFxDynSql lookups or FreeProgPoints, which would lock the mutex a second time.
void CFxDynSql::SetFillCaches(TFillCaches AFill) { gFill = AFill ? AFill : &CFxDynSql::FillCaches; }

// Adds one "point=name" line per program point and one "source=point" line per relation below it.
// A point P named Sales with relations A and B yields P=Sales, A=P and B=P, where P, A and B stand
// for packed GUIDs.
void CFxDynSql::FillCaches(const Ref<IKxApplicationContext>& AAppContext, TStringList* AProgPoints,
                           TStringList* ADynSources) {
  Assert(AProgPoints != nullptr && ADynSources != nullptr, u"uDynamicSQLProgPoints", __LINE__);
  AProgPoints->Clear();
  ADynSources->Clear();
  TKxProgPointIterator points(AAppContext);
  for (int i = 0; i < points.Count(); ++i) {
    auto* point = dynamic_cast<TKxProgPointDescriptor*>(points.Items(i));
    if (!point) continue;
    const TGUID pointId = UnpackName(point->ID());
    // Packing the unpacked GUID again brings the keys to the form that the TGUID overloads of the
    // lookups search for.
    const String packedPoint = KRLGuid::Pack(pointId);
    AProgPoints->Add(packedPoint + u"=" + point->Name);
    TKxProgPointRelationsIterator relations(AAppContext, pointId);
    for (int r = 0; r < relations.Count(); ++r)
      ADynSources->Add(KRLGuid::Pack(UnpackName(relations.Names()[r])) + u"=" + packedPoint);
  }
  // Sorting is turned on after the last Add, so the lists are ordered once instead of at each
  // insertion.
  AProgPoints->SetSorted(true);
  ADynSources->SetSorted(true);
}

// The caller must hold gCacheLock. gProgPoints serves as the sign that both lists are ready.
void CFxDynSql::EnsureCaches(const Ref<IKxApplicationContext>& AAppContext) {
  if (gProgPoints) return;
  Assert(!gDynSources, u"uDynamicSQLProgPoints", __LINE__);
  auto points = std::make_unique<TStringList>();
  auto sources = std::make_unique<TStringList>();
  // Fills local lists first: if this throws, both globals are still null and the next lookup tries
  // again.
  gFill(AAppContext, points.get(), sources.get());
  gDynSources = std::move(sources);
  gProgPoints = std::move(points);
}

// Searches "name=value" lines by name. ADefault stands for a missing key; a key stored with an
// empty value returns that empty value.
String CFxDynSql::Lookup(TStringList& ACache, StringView AKey, StringView ADefault) {
  const int index = ACache.IndexOfName(AKey);
  return index < 0 ? String(ADefault) : ACache.GetValueFromIndex(index);
}

// Hands out a copy of the "point=name" lines, so the caller can use them after the lock is
// released. AGuids is emptied first and stays empty if the fill throws.
void CFxDynSql::FillProgPointGuids(const Ref<IKxApplicationContext>& AAppContext, TStrings& AGuids) {
  AGuids.Clear();
  std::lock_guard<std::mutex> lock(gCacheLock);
  EnsureCaches(AAppContext);
  AGuids.AddStrings(*gProgPoints);
}

String CFxDynSql::GetProgPointName(const Ref<IKxApplicationContext>& AAppContext, const TGUID& AProgPoint) {
  // Takes no lock here, because the overload it calls takes the same non-recursive mutex.
  return GetProgPointName(AAppContext, KRLGuid::Pack(AProgPoint));
}

String CFxDynSql::GetProgPointName(const Ref<IKxApplicationContext>& AAppContext, StringView AProgPoint) {
  std::lock_guard<std::mutex> lock(gCacheLock);
  EnsureCaches(AAppContext);
  return Lookup(*gProgPoints, AProgPoint, u"");
}

String CFxDynSql::GetProgPointForDynSource(const Ref<IKxApplicationContext>& AAppContext, const TGUID& ADynSource) {
  return GetProgPointForDynSource(AAppContext, KRLGuid::Pack(ADynSource));
}

// An unknown source gives the packed null GUID rather than an empty text, so the result can be
// passed on as a packed GUID.
String CFxDynSql::GetProgPointForDynSource(const Ref<IKxApplicationContext>& AAppContext, StringView ADynSource) {
  std::lock_guard<std::mutex> lock(gCacheLock);
  EnsureCaches(AAppContext);
  return Lookup(*gDynSources, ADynSource, KRLGuid::NullPacked());
}

// Goes to the descriptor itself and not to the cached lists, which hold names for program points
// but none for dynamic SQLs.
String CFxDynSql::GetDynSourceName(const Ref<IKxApplicationContext>& AAppContext, const TGUID& ADynSource) {
  TKxDynamicSQLDescriptor descriptor(AAppContext);
  descriptor.Open(KRLGuid::Pack(ADynSource), toReadOnly);
  descriptor.Refresh();
  return descriptor.Name;
}

// Uses the global application context, as the signature carries none. The name is matched without
// regard to case, as GetCondition does.
bool CFxDynSql::ExistConditionByName(StringView AConditionName, const TGUID& ADynSource) {
  TKxDynamicSQLDescriptor descriptor(ApplicationContext());
  descriptor.Open(KRLGuid::Pack(ADynSource), toReadOnly);
  return descriptor.GetCondition(AConditionName) != nullptr;
}

// Drops both lists under one lock, which keeps the assertion in EnsureCaches true; the next lookup
// rebuilds them. The iterators' New and Delete methods do not touch the lists, so a change to
// program points or relations shows in lookups only after this call.
void CFxDynSql::FreeProgPoints() {
  std::lock_guard<std::mutex> lock(gCacheLock);
  gProgPoints.reset();
  gDynSources.reset();
}

// Ties the class ids to their descriptor classes for the persistence layer. The dynamic SQL
// descriptor is registered here too, although it is implemented in another unit.
void InitializeDynamicSQLProgPoints() {
  RegisterPersistentClassOnce(KxDynamicSQLDescriptorClassId, TKxDynamicSQLDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxTemplateDescriptorClassId, TKxTemplateDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxProgPointDescriptorClassId, TKxProgPointDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxRepGroupDescriptorClassId, TKxRepGroupDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxProgPointRelationDescriptorClassId, TKxProgPointRelationDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxRepGroupRelationDescriptorClassId, TKxRepGroupRelationDescriptor::StaticClass());
  RegisterPersistentClassOnce(KxBOFieldInfoDescriptorClassId, TKxBOFieldInfoDescriptor::StaticClass());
}

void FinalizeDynamicSQLProgPoints() { CFxDynSql::FreeProgPoints(); }

}  // namespace kx
