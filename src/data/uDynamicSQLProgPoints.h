// The dynamic-SQL descriptors around the definitions: condition templates, program points and
// reporting groups with their relations to dynamic SQLs, the per-class field information; the
// iterators over their keys; and CFxDynSql, which answers which program point a dynamic SQL
// belongs to from two caches filled once per run (under a lock, as callers may come from any
// thread).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "backend/uDescriptorIterators.h"
#include "data/uDynamicSQLDescriptors.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/StringList.h"

namespace kx {

// All six ids differ, so a further descriptor class here needs a number that none of these uses.
inline constexpr std::int32_t KxTemplateDescriptorClassId = 78;
inline constexpr std::int32_t KxProgPointDescriptorClassId = 60;
inline constexpr std::int32_t KxRepGroupDescriptorClassId = 74;
inline constexpr std::int32_t KxProgPointRelationDescriptorClassId = 70;
inline constexpr std::int32_t KxRepGroupRelationDescriptorClassId = 71;
inline constexpr std::int32_t KxBOFieldInfoDescriptorClassId = 89;

inline constexpr StringView SKxTemplatesKey = u"\\DYNSQL\\DYNSQLTEMPLATES\\";
inline constexpr StringView SKxProgPointsKey = u"\\DYNSQL\\PROGPOINTS\\";
inline constexpr StringView SKxRepGroupsKey = u"\\DYNSQL\\REPORTING_GROUPS\\";
inline constexpr StringView SKxBOFieldsKey = u"\\DYNSQL\\BOFIELDS\\";

// The accessors return references into the descriptor, so the lists and the parameters they give
// are usable only while it lives.
class TKxTemplateDescriptor : public TKxCustomDynamicDescriptor {
  KX_DESCRIPTOR_CLASS(TKxTemplateDescriptor, TKxCustomDynamicDescriptor)
 public:
  explicit TKxTemplateDescriptor(Ref<IKxApplicationContext> AAppContext);
  ~TKxTemplateDescriptor() override;

  String Name;
  std::int32_t DataType = 0;
  std::int32_t SpecialSubType = 0;
  String Caption;
  TStringList& Params() { return fParams; }
  TStringList& Description() { return fDescription; }
  // Dereferences the pointer unchecked, so fConditionKinds must hold an object whenever this is
  // called; code that resets it has to put another in place first.
  TKxParameters& ConditionKinds() { return *fConditionKinds; }
  String DefaultAlias;

  String GetDescriptorKey() override { return String(SKxTemplatesKey); }
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;

 private:
  TStringList fParams;
  TStringList fDescription;
  std::unique_ptr<TKxParameters> fConditionKinds;
};

// Holds the name and its clearing and streaming for both program points and reporting groups,
// which leaves the concrete classes to supply their key and whatever data they add.
class TKxCustomProgPointDescriptor : public TKxCustomDynamicDescriptor {
  KX_ABSTRACT_DESCRIPTOR_CLASS(TKxCustomProgPointDescriptor, TKxCustomDynamicDescriptor)
 public:
  using TKxCustomDynamicDescriptor::TKxCustomDynamicDescriptor;
  String Name;
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;
};

// Adds no data, so its stream is exactly the one the base class reads and writes.
class TKxProgPointDescriptor : public TKxCustomProgPointDescriptor {
  KX_DESCRIPTOR_CLASS(TKxProgPointDescriptor, TKxCustomProgPointDescriptor)
 public:
  using TKxCustomProgPointDescriptor::TKxCustomProgPointDescriptor;
  String GetDescriptorKey() override { return String(SKxProgPointsKey); }
};

// Carries SiteID beside the name and therefore overrides clearing, reading and writing together. A
// further field has to go into all three, read in the order it is written, or a reused descriptor
// keeps an old value or the stream gets out of step.
class TKxRepGroupDescriptor : public TKxCustomProgPointDescriptor {
  KX_DESCRIPTOR_CLASS(TKxRepGroupDescriptor, TKxCustomProgPointDescriptor)
 public:
  using TKxCustomProgPointDescriptor::TKxCustomProgPointDescriptor;
  TGUID SiteID;
  String GetDescriptorKey() override { return String(SKxRepGroupsKey); }
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;
};

// A relation of a program point (or reporting group) to the dynamic SQL its identifier names.
class TKxCustomProgPointRelationDescriptor : public TKxCustomDynamicDescriptor {
  KX_ABSTRACT_DESCRIPTOR_CLASS(TKxCustomProgPointRelationDescriptor, TKxCustomDynamicDescriptor)
 public:
  using TKxCustomDynamicDescriptor::TKxCustomDynamicDescriptor;
  // The program point or reporting group that owns the relation. The descriptor's own identifier
  // names the dynamic SQL, so it cannot tell whose relation this is.
  TGUID Master;
  // The one thing the two concrete relations differ in: each returns the key under which its kind
  // of master is stored, and the rest is shared here.
  virtual String GetBaseKey() = 0;
  String GetDescriptorKey() override;
  // Needs both identifiers, the owner's first and the dynamic SQL's second. They have the same
  // type, so the compiler does not notice when they are swapped.
  bool Open(const TGUID& AMaster, const TGUID& AID, TKxTypeOpen ATypeOpen);
  bool Delete(const TGUID& AMaster, const TGUID& AID);
};

class TKxProgPointRelationDescriptor : public TKxCustomProgPointRelationDescriptor {
  KX_DESCRIPTOR_CLASS(TKxProgPointRelationDescriptor, TKxCustomProgPointRelationDescriptor)
 public:
  using TKxCustomProgPointRelationDescriptor::TKxCustomProgPointRelationDescriptor;
  String GetBaseKey() override { return String(SKxProgPointsKey); }
};

class TKxRepGroupRelationDescriptor : public TKxCustomProgPointRelationDescriptor {
  KX_DESCRIPTOR_CLASS(TKxRepGroupRelationDescriptor, TKxCustomProgPointRelationDescriptor)
 public:
  using TKxCustomProgPointRelationDescriptor::TKxCustomProgPointRelationDescriptor;
  String GetBaseKey() override { return String(SKxRepGroupsKey); }
};

// One entry of the descriptor below. It has no setters: to change an entry, pass the new values to
// NewFieldInfo with the same field code.
class TKxBOFieldInfoDesc {
 public:
  TKxBOFieldInfoDesc(std::int32_t AFieldCode, std::int32_t ASecurityMask, bool AWithNull)
      : fFieldCode(AFieldCode), fSecurityMask(ASecurityMask), fWithNull(AWithNull) {}
  std::int32_t FieldCode() const { return fFieldCode; }
  std::int32_t SecurityMask() const { return fSecurityMask; }
  bool WithNull() const { return fWithNull; }

 private:
  std::int32_t fFieldCode;
  std::int32_t fSecurityMask;
  bool fWithNull;
};

// Owns a list of entries in which NewFieldInfo keeps field codes from repeating. With codes 10,
// 20, 30, a new entry for 10 leaves 20, 30, 10, so an index held across the call may point to
// another entry.
class TKxBOFieldInfoDescriptor : public TKxVersionStreamedDescriptor {
  KX_DESCRIPTOR_CLASS(TKxBOFieldInfoDescriptor, TKxVersionStreamedDescriptor)
 public:
  using TKxVersionStreamedDescriptor::TKxVersionStreamedDescriptor;
  std::int32_t GetVersion() override { return 1; }
  String GetDescriptorKey() override { return String(SKxBOFieldsKey); }
  // Destroys the entries, so pointers got earlier from NewFieldInfo or FieldInfo must not be used
  // afterwards.
  void ClearData() override { fFieldInfo.clear(); }
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;

  // Replaces an entry of the same field code; the new entry goes to the end.
  TKxBOFieldInfoDesc* NewFieldInfo(std::int32_t AFieldCode, std::int32_t ASecurityMask, bool AWithNull);
  // Takes a pointer got from NewFieldInfo or FieldInfo. The list owns the object, so callers must
  // not delete it themselves.
  void DeleteFieldInfo(TKxBOFieldInfoDesc* AFieldInfo);
  // The access is range-checked: with three entries, 0 to 2 are valid, while 3 raises
  // std::out_of_range, and so does -1, which turns into a huge unsigned index.
  TKxBOFieldInfoDesc* FieldInfo(int AIndex) const { return fFieldInfo.at(AIndex).get(); }
  int BOFieldInfoCount() const { return static_cast<int>(fFieldInfo.size()); }

 private:
  // Entries are held by pointer, so their addresses stay the same when the vector grows or shifts.
  std::vector<std::unique_ptr<TKxBOFieldInfoDesc>> fFieldInfo;
};

// Iterators over the dynamic SQLs and the program points: items are opened read-only by the
// identifier their key name packs.
class TKxDynamicSQLIterator : public TKxCustomDescriptorIterator {
 public:
  explicit TKxDynamicSQLIterator(Ref<IKxApplicationContext> AAppContext);
  TKxCustomDescriptor* FindByKey(StringView AName) override;
  // Passes ownership to the caller through the unique_ptr, whereas FindByKey returns a plain
  // pointer.
  std::unique_ptr<TKxCustomDescriptor> LoadByKey(StringView AName) override;
  TKxDynamicSQLDescriptor* NewSQL(const TGUID& AGuid);
  bool DeleteSQL(const TGUID& AGuid);

 protected:
  void LoadNames() override;
};

class TKxProgPointIterator : public TKxCustomDescriptorIterator {
 public:
  explicit TKxProgPointIterator(Ref<IKxApplicationContext> AAppContext);
  TKxCustomDescriptor* FindByKey(StringView AName) override;
  std::unique_ptr<TKxCustomDescriptor> LoadByKey(StringView AName) override;
  TKxProgPointDescriptor* NewProgPoint(const TGUID& AGuid);
  bool DeleteProgPoint(const TGUID& AGuid);

 protected:
  void LoadNames() override;
};

// Walks the relations of a single master. The constructor is protected, so an instance comes from
// a derived class, which supplies the base key.
class TKxCustomProgPointRelationsIterator : public TKxCustomDescriptorIterator {
 public:
  // There is no setter: for another master, create another iterator.
  const TGUID& Master() const { return fMaster; }
  TKxCustomDescriptor* CreateDescriptor() override;
  TKxCustomDescriptor* FindByKey(StringView AName) override;
  std::unique_ptr<TKxCustomDescriptor> LoadByKey(StringView AName) override;
  TKxCustomProgPointRelationDescriptor* NewRelation(const TGUID& AGuid);
  bool DeleteRelation(const TGUID& AGuid);

 protected:
  // ABaseKey is a view and does not own its characters; the key constants above last for the whole
  // run and can be passed as they are.
  TKxCustomProgPointRelationsIterator(Ref<IKxApplicationContext> AAppContext, const TGUID& AMaster,
                                      StringView ABaseKey);
  void LoadNames() override;
  TKxCustomProgPointRelationDescriptor* Opened(TKxCustomDescriptor* ADescriptor, StringView AName, TKxTypeOpen AType);

 private:
  TGUID fMaster;
};

class TKxProgPointRelationsIterator : public TKxCustomProgPointRelationsIterator {
 public:
  TKxProgPointRelationsIterator(Ref<IKxApplicationContext> AAppContext, const TGUID& AMaster);
};

// Has static members only and cannot be instantiated, so the caches are shared by all callers in
// the process.
class CFxDynSql {
 public:
  CFxDynSql() = delete;
  static void FillProgPointGuids(const Ref<IKxApplicationContext>& AAppContext, TStrings& AGuids);
  static String GetProgPointName(const Ref<IKxApplicationContext>& AAppContext, const TGUID& AProgPoint);
  static String GetProgPointName(const Ref<IKxApplicationContext>& AAppContext, StringView AProgPoint);
  // The packed null GUID for a dynamic SQL of no program point.
  static String GetProgPointForDynSource(const Ref<IKxApplicationContext>& AAppContext, const TGUID& ADynSource);
  // The result for a dynamic SQL without a program point is not an empty string, so callers must
  // compare with the packed null GUID.
  static String GetProgPointForDynSource(const Ref<IKxApplicationContext>& AAppContext, StringView ADynSource);
  static String GetDynSourceName(const Ref<IKxApplicationContext>& AAppContext, const TGUID& ADynSource);
  // Unlike the other queries it takes no application context, so it has none to hand to
  // EnsureCaches.
  static bool ExistConditionByName(StringView AConditionName, const TGUID& ADynSource);
  static void FreeProgPoints();

  // Fills both caches from the repository; a replacement may fill them otherwise.
  using TFillCaches = void (*)(const Ref<IKxApplicationContext>& AAppContext, TStringList* AProgPoints,
                               TStringList* ADynSources);
  // Has the signature of TFillCaches, so it can itself be passed to SetFillCaches.
  static void FillCaches(const Ref<IKxApplicationContext>& AAppContext, TStringList* AProgPoints,
                         TStringList* ADynSources);
  // Accepts a plain function pointer, so a replacement cannot capture state and works from its
  // arguments. Set it before the first query, because caches already filled do not pass through
  // it.
  static void SetFillCaches(TFillCaches AFill);

 private:
  // Has to come before Lookup, which receives a cache but no context from which it could fill one.
  static void EnsureCaches(const Ref<IKxApplicationContext>& AAppContext);
  // ADefault lets each query choose its own answer for a key that the cache does not hold.
  static String Lookup(TStringList& ACache, StringView AKey, StringView ADefault);
};

void InitializeDynamicSQLProgPoints();
void FinalizeDynamicSQLProgPoints();

}  // namespace kx
