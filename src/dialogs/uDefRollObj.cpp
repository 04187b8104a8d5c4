/*
 * Streams the data of a default roll and keeps three further repository objects in line with it: a
 * dynamic SQL, a program point and the relation that joins them. Flush stores the descriptor's own
 * data first and then writes those objects, looking each up by a GUID held in the descriptor.
 * Delete removes them before the descriptor. ReadData and WriteData must handle the same fields in
 * the same order, because the values are streamed without names.
 */
#include "dialogs/uDefRollObj.h"

#include "core/iKRLBuffers.h"
#include "data/uDynamicSQLDescriptors.h"
#include "data/uDynamicSQLProgPoints.h"
#include "persist/uKxPersistent.h"

namespace kx {

namespace {

// An all-zero GUID means that the part was not assigned; Flush and Delete use this to skip steps.
bool IsNull(const TGUID& AGuid) { return AGuid == TGUID(); }

// A condition that already has this ID is left as it is, template included, so calling this again
// neither duplicates nor overwrites it. Alias A has to match the table alias in SDefRollMainSQL
// and the alias that WriteDynamicSQL gives to MAIN.
void AddCondition(TKxDynamicSQLDescriptor& ASQL, StringView AID, StringView ATemplate) {
  if (ASQL.GetCondition(AID) != nullptr) return;
  TKxDynamicSQLConditionDesc* condition = ASQL.NewCondition();
  condition->ID = String(AID);
  condition->DataSet = 0;
  condition->Alias = u"A";
  condition->Template = String(ATemplate);
}

// The lookup uses data set 0, the same one a new key is given below. An existing key keeps its SQL
// and label.
void AddKey(TKxDynamicSQLDescriptor& ASQL, StringView AID, StringView ASQLText, StringView ALabel) {
  if (ASQL.GetKey(AID, 0) != nullptr) return;
  TKxDynamicSQLKeyDesc* key = ASQL.NewKey();
  key->ID = String(AID);
  key->SQL = String(ASQLText);
  key->DataSet = 0;
  key->DisplayLabel = String(ALabel);
}

}  // namespace

String TKxDefRollDescriptor::BOCLSIDPacked() const { return KRLGuid::Pack(BOCLSID); }
String TKxDefRollDescriptor::SiteCLSIDPacked() const { return KRLGuid::Pack(SiteCLSID); }
String TKxDefRollDescriptor::DynSQLIDPacked() const { return KRLGuid::Pack(DynSQLID); }
String TKxDefRollDescriptor::ProgPointIDPacked() const { return KRLGuid::Pack(ProgPointID); }
String TKxDefRollDescriptor::BitmapIDPacked() const { return KRLGuid::Pack(BitmapID); }

// The GUIDs go back to the value IsNull recognises, so flushing a cleared descriptor writes no
// dynamic SQL, program point or relation.
void TKxDefRollDescriptor::ClearData() {
  TKxPersistCustomDescriptor::ClearData();
  System = false;
  BOName.clear();
  BOUserName.clear();
  DynSQLName.clear();
  SiteUserDescription.clear();
  RollUserName.clear();
  SiteUserName.clear();
  ProgPointName.clear();
  RollName.clear();
  SiteName.clear();
  SiteDefaultPage.clear();
  SiteDefaultPosition = 0;
  BOCLSID = TGUID();
  SiteCLSID = TGUID();
  ProgPointID = TGUID();
  DynSQLID = TGUID();
  BitmapID = TGUID();
  HideSystemFields = false;
  SiteDefaultPath.clear();
  BOWebAPICollectionName.clear();
}

// The order of these calls is the stored format. A new field belongs at the end, together with a
// higher GetVersion and a matching version check in ReadData; inserting one in the middle would
// shift every value after it for data already stored.
void TKxDefRollDescriptor::WriteData(TKxWriter& AWriter) {
  TKxPersistCustomDescriptor::WriteData(AWriter);
  AWriter.WriteString(RollName);
  AWriter.WriteString(RollUserName);
  AWriter.WriteString(BOName);
  AWriter.WriteString(BOUserName);
  AWriter.WriteString(KRLGuid::Pack(BOCLSID));
  AWriter.WriteString(SiteName);
  AWriter.WriteString(SiteUserName);
  AWriter.WriteString(SiteUserDescription);
  AWriter.WriteString(SiteDefaultPage);
  AWriter.WriteInteger(SiteDefaultPosition);
  AWriter.WriteString(KRLGuid::Pack(SiteCLSID));
  AWriter.WriteString(DynSQLName);
  AWriter.WriteString(KRLGuid::Pack(DynSQLID));
  AWriter.WriteString(ProgPointName);
  AWriter.WriteString(KRLGuid::Pack(ProgPointID));
  AWriter.WriteBoolean(System);
  AWriter.WriteString(KRLGuid::Pack(BitmapID));
  AWriter.WriteBoolean(HideSystemFields);
  AWriter.WriteString(SiteDefaultPath);
  AWriter.WriteString(BOWebAPICollectionName);
}

void TKxDefRollDescriptor::ReadData(TKxReader& AReader) {
  TKxPersistCustomDescriptor::ReadData(AReader);
  RollName = AReader.ReadString();
  RollUserName = AReader.ReadString();
  BOName = AReader.ReadString();
  BOUserName = AReader.ReadString();
  BOCLSID = KRLGuid::Unpack(AReader.ReadString());
  SiteName = AReader.ReadString();
  SiteUserName = AReader.ReadString();
  SiteUserDescription = AReader.ReadString();
  SiteDefaultPage = AReader.ReadString();
  SiteDefaultPosition = AReader.ReadInteger();
  SiteCLSID = KRLGuid::Unpack(AReader.ReadString());
  DynSQLName = AReader.ReadString();
  DynSQLID = KRLGuid::Unpack(AReader.ReadString());
  ProgPointName = AReader.ReadString();
  ProgPointID = KRLGuid::Unpack(AReader.ReadString());
  System = AReader.ReadBoolean();
  BitmapID = KRLGuid::Unpack(AReader.ReadString());
  // Older data ends earlier, so each later field is read only from the version that introduced it.
  // Version 2 data, for instance, yields HideSystemFields but neither of the last two strings;
  // fields not read keep the value they had before the call.
  if (fReadVersion >= 2) HideSystemFields = AReader.ReadBoolean();
  if (fReadVersion >= 3) SiteDefaultPath = AReader.ReadString();
  if (fReadVersion >= 4) BOWebAPICollectionName = AReader.ReadString();
}

void TKxDefRollDescriptor::Flush() {
  TKxPersistCustomDescriptor::Flush();
  if (!IsNull(DynSQLID)) WriteDynamicSQL();
  if (!IsNull(ProgPointID)) WriteProgPoint();
  if (!IsNull(DynSQLID)) WriteRelation();
}

// Name and System are set on every call, while the data set, conditions and keys are added only
// where missing. A MAIN data set that is already there therefore keeps its SQL and display label
// even when RollUserName has changed.
void TKxDefRollDescriptor::WriteDynamicSQL() {
  TKxDynamicSQLIterator iterator(AppContext());
  TKxDynamicSQLDescriptor* sql = iterator.NewSQL(DynSQLID);
  sql->Name = DynSQLName;
  sql->System = System;
  const String packedClass = KRLGuid::Pack(BOCLSID);
  if (sql->DataSetByName(u"MAIN") == nullptr) {
    TKxDynamicSQLDatasetDesc* main = sql->NewDataSet();
    main->Name = u"MAIN";
    main->SQL = String(SDefRollMainSQL);
    main->DisplayLabel = RollUserName;
    TKxDynamicSQLAliasDesc* alias = main->NewAlias();
    alias->Alias = u"A";
    alias->CLSID = packedClass;
  }
  // AddCondition makes the same check, but it is needed here too: without it every save would
  // append another CLASSID parameter to the existing condition.
  if (sql->GetCondition(u"ID") == nullptr) {
    AddCondition(*sql, u"ID", u"LKR4PB0W0NEL3DW201C0CX3F40");
    sql->GetCondition(u"ID")->Params().Add(u"CLASSID=" + packedClass);
  }
  AddCondition(*sql, u"Code", u"2GH0OO0G2NEL3C5V00CA141B44");
  AddCondition(*sql, u"Name", u"2KH0OO0G2NEL3C5V00CA141B44");
  AddCondition(*sql, u"Hidden", u"W25BBPY1QCA4X3HAZSGTA1YEDW");
  // All default rolls share one table, so this condition narrows the list to the entries of this
  // roll's class. Its parameters are added only along with a new condition, so they do not pile up
  // on later saves.
  if (sql->GetCondition(u"CLSID") == nullptr) {
    AddCondition(*sql, u"CLSID", u"");
    TKxDynamicSQLConditionDesc* condition = sql->GetCondition(u"CLSID");
    condition->Caption = String(SDefRollClassCaption);
    condition->DataType = ctSpecial;
    condition->SpecialSubtype = 1;
    TStringList& params = condition->Params();
    params.Add(u"Hidden=True");
    params.Add(u"AlwaysUsed=True");
    params.Add(u"NeverShow=True");
    params.Add(u"Names=CLSID");
    // The packed class is put between single quotes: a packed value X gives Values='X'.
    params.Add(u"Values='" + packedClass + u"'");
    condition->NewKindParams(static_cast<TKxDynSQLConditionKind>(1))->SQL().Add(u"{ALIAS}.CLSID = {:VALUE}");
  }
  AddKey(*sql, u"Code", u"A.Code", SDefRollCodeLabel);
  AddKey(*sql, u"Name", u"A.Name", SDefRollNameLabel);
  sql->Flush();
}

void TKxDefRollDescriptor::WriteProgPoint() {
  TKxProgPointIterator iterator(AppContext());
  TKxProgPointDescriptor* point = iterator.NewProgPoint(ProgPointID);
  point->Name = ProgPointName;
  point->System = System;
  point->Flush();
}

// The iterator is opened for this program point and the dynamic SQL is named as the other end,
// which is why Flush calls this after both have been written.
void TKxDefRollDescriptor::WriteRelation() {
  TKxProgPointRelationsIterator iterator(AppContext(), ProgPointID);
  TKxCustomProgPointRelationDescriptor* relation = iterator.NewRelation(DynSQLID);
  relation->System = System;
  relation->Flush();
}

bool TKxDefRollDescriptor::Delete() {
  {
    // The relation goes before the program point through which it is reached, and it is looked for
    // only if that program point exists. The block ends the iterator's life before the dynamic SQL
    // is deleted.
    TKxProgPointIterator points(AppContext());
    if (points.ItemByName(KRLGuid::Pack(ProgPointID)) != nullptr) {
      TKxProgPointRelationsIterator relations(AppContext(), ProgPointID);
      relations.DeleteRelation(DynSQLID);
    }
    if (!IsNull(ProgPointID)) points.DeleteProgPoint(ProgPointID);
  }
  if (!IsNull(DynSQLID)) TKxDynamicSQLIterator(AppContext()).DeleteSQL(DynSQLID);
  // The result tells only about the descriptor's own removal, not about the objects removed above.
  return TKxPersistCustomDescriptor::Delete(ID());
}

void InitializeDefRollObj() { RegisterPersistentClassOnce(KxDefRollDescriptorId, TKxDefRollDescriptor::StaticClass()); }

}  // namespace kx
