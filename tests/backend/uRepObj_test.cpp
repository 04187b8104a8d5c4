/*
 * Writes the concrete repository descriptors into a fake key tree, reads them back and compares
 * fields, key paths and the class id at the start of the stored stream. Hand-written streams stand
 * in for older versions and damaged data, so the order of the Write calls in the tests is the
 * stored format itself. Further tests cover named actions, extra fields, the conversion of bitmaps
 * to icons and the lookup of tables by class id. The last one exports published properties into
 * parameters and provokes each failure of that export.
 */
#include "backend/uRepObj.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "DescriptorFixture.h"
#include "app/KxImageSeam.h"
#include "backend/uDataProtectionClassDescriptors.h"
#include "core/iKRLBuffers.h"
#include "core/uKxError.h"
#include "platform/rtl/StringList.h"

namespace kx {
namespace {

using S = std::vector<String>;

constexpr TGUID kClass = TGUID::FromLiteral("{0C2B5A6E-1D34-4F21-9A7B-3C4D5E6F7081}");
constexpr TGUID kBitmap = TGUID::FromLiteral("{11223344-5566-7788-99AA-BBCCDDEEFF00}");

class RepObj : public DescriptorFixture {
 protected:
  void SetUp() override {
    DescriptorFixture::SetUp();
    // Both run before each test, so they have to stand repeated calls in one process.
    InitializeRepObj();
    InitializeDataProtectionClassDescriptors();
  }
  // The bytes stored as "Data" under the key.
  TBytes StoredData(StringView AKey) {
    // A key without "Data" yields an empty vector, so check the size before indexing. Asking the
    // tree for the key also creates it when it is missing.
    fakes::TFakeReposValue* value = tree.Key(ROOT, AKey).FindValue(u"Data");
    if (value == nullptr) return {};
    const Variant& data = value->Data;
    TBytes bytes;
    // The high bound is inclusive, so nine bytes have a bound of 8.
    for (int i = 0; i <= VarArrayHighBound(data, 1); ++i)
      bytes.push_back(static_cast<std::uint8_t>(VarToInt64(VarArrayGet(data, {i}))));
    return bytes;
  }
  // Stores hand-written stream data under the key, as the flush stores them.
  void PutData(StringView AKey, const std::function<void(TKxWriter&)>& AWrite) {
    TBytesStream stream;
    {
      // The writer buffers its output and goes out of scope before the stream is read, so that no
      // bytes are left behind in the buffer.
      TKxWriter writer(stream, 4096);
      AWrite(writer);
    }
    TBytes bytes = stream.Bytes();
    // The stream's buffer may be longer than its content, so it is cut to the real size.
    bytes.resize(static_cast<std::size_t>(stream.Size()));
    tree.Key(ROOT, AKey).Put(u"Data", kxBinary, KRLBytes::ToVariant(bytes));
  }
  template <class T, class Open>
  void Write(T& ADescriptor, Open AOpen) {
    // The tests fill the fields before this call, so a write-only open must leave them alone,
    // where a read-only open would load or clear them. AOpen hides the differing Open signatures,
    // which take a text, a class id or nothing.
    ASSERT_TRUE(AOpen(ADescriptor, toWriteOnly));
    ADescriptor.BeginUpdate();
    ADescriptor.EndUpdate();
  }
};

TEST_F(RepObj, EveryDescriptorIsWrittenAndReadBackUnderItsKeyAndClassId) {
  {
    TKxAppModulDescriptor module(Context());
    // Only the small bitmap is set. The unset large one must still keep its place in the stored
    // list, or the small id would come back as the large one.
    module.SetBitmap(bkSmall, kBitmap);
    module.Caption = u"Platby";
    module.Hint = u"hint";
    module.ClassID = kClass;
    module.Autor = u"autor";
    module.VisibleModule = true;
    module.ServiceType = stUnloadAfterExecute;
    module.PreRequisite = u"pre";
    module.HasSetup = true;
    module.DefaultPage = u"page";
    module.DefaultPosition = 300;
    module.DefaultPath = u"path";
    Write(module, [](auto& d, TKxTypeOpen t) { return d.Open(u"BANK", t); });
    TKxAppModulDescriptor read(Context());
    ASSERT_TRUE(read.Open(u"BANK", toReadOnly));
    EXPECT_EQ(read.GetBitmap(bkLarge), TGUID());
    EXPECT_EQ(read.GetBitmap(bkSmall), kBitmap);
    EXPECT_EQ(read.Caption, u"Platby");
    EXPECT_EQ(read.Description, u"");
    EXPECT_EQ(read.Hint, u"hint");
    EXPECT_EQ(read.ClassID, kClass);
    EXPECT_EQ(read.Autor, u"autor");
    EXPECT_TRUE(read.VisibleModule);
    EXPECT_EQ(read.ServiceType, stUnloadAfterExecute);
    EXPECT_EQ(read.PreRequisite, u"pre");
    EXPECT_TRUE(read.HasSetup);
    EXPECT_EQ(read.DefaultPage, u"page");
    EXPECT_EQ(read.DefaultPosition, 300);
    EXPECT_EQ(read.DefaultPath, u"path");
    const TBytes data = StoredData(u"\\APP_MODULES\\BANK");
    ASSERT_GE(data.size(), 3u);
    // A stored integer starts with a byte for its type. The class id 24 fits one byte, so it sits
    // at index 1.
    EXPECT_EQ(data[0], vaInt8);
    EXPECT_EQ(data[1], 24);
    // The class id as raw bytes in memory order follows the hint.
    const TBytes raw = {0x6E, 0x5A, 0x2B, 0x0C, 0x34, 0x1D, 0x21, 0x4F};
    EXPECT_GE(KRLBytes::Pos(raw, data), 0);

    // A key without data clears every field, HasSetup too.
    tree.Key(ROOT, u"\\APP_MODULES\\EMPTY");
    // The same object still holds the fields of BANK, so anything the clearing forgets would show
    // up here.
    ASSERT_TRUE(read.Open(u"EMPTY", toReadOnly));
    EXPECT_FALSE(read.HasSetup);
    EXPECT_EQ(read.ClassID, TGUID());
    EXPECT_EQ(read.GetBitmap(bkSmall), TGUID());
    EXPECT_EQ(read.Caption, u"");
  }
  {
    TKxSiteDescriptor site(Context());
    site.Visible = true;
    site.Privileges = u"RW";
    site.DefaultPosition = 2;
    Write(site, [](auto& d, TKxTypeOpen t) { return d.Open(kClass, t); });
    TKxSiteDescriptor read(Context());
    ASSERT_TRUE(read.Open(kClass, toReadOnly));
    EXPECT_TRUE(read.Visible);
    EXPECT_EQ(read.Privileges, u"RW");
    EXPECT_EQ(read.DefaultPosition, 2);
    EXPECT_EQ(StoredData(u"\\SITES\\" + KRLGuid::Pack(kClass))[1], 61);
  }
  {
    TKxClassDescriptor cls(Context());
    cls.Remote = corRemoteSingle;
    cls.Name = u"TKxBank";
    cls.Description = u"banka";
    // The result is relative to the folder of the first path. From /opt/kestrel/bin one step up
    // leads to /opt/kestrel, and lib/bank.so follows.
    cls.SetRelativePath(u"/opt/kestrel/bin/Kestrel", u"/opt/kestrel/lib/bank.so");
    EXPECT_EQ(cls.RelativePath, u"../lib/bank.so");
    Write(cls, [](auto& d, TKxTypeOpen t) { return d.Open(kClass, t); });
    TKxClassDescriptor read(Context());
    ASSERT_TRUE(read.Open(kClass, toReadOnly));
    EXPECT_EQ(read.ID(), kClass);
    EXPECT_EQ(read.Remote, corRemoteSingle);
    EXPECT_EQ(read.Name, u"TKxBank");
    EXPECT_EQ(read.Description, u"banka");
    EXPECT_EQ(read.RelativePath, u"../lib/bank.so");
    EXPECT_EQ(StoredData(u"\\CLASSES_ROOT\\" + KRLGuid::Pack(kClass))[1], 80);
    // Deleting takes the key away, so the next read-only open fails instead of clearing.
    EXPECT_TRUE(read.Delete(kClass));
    EXPECT_FALSE(read.Open(kClass, toReadOnly));
  }
  {
    TKxPersistModuleDescriptor module(Context());
    module.Code = 12;
    module.Name = u"Bank";
    Write(module, [](auto& d, TKxTypeOpen t) { return d.Open(kClass, t); });
    TKxPersistModuleDescriptor read(Context());
    ASSERT_TRUE(read.Open(kClass, toReadOnly));
    EXPECT_EQ(read.Code, 12);
    EXPECT_EQ(read.Name, u"Bank");
    EXPECT_EQ(StoredData(u"\\PERSISTENCE\\MODULES\\" + KRLGuid::Pack(kClass))[1], 84);
  }
  {
    TKxDataProtectionClassDescriptor protection(Context());
    protection.Name = u"GDPR";
    Write(protection, [](auto& d, TKxTypeOpen t) { return d.Open(kClass, t); });
    TKxDataProtectionClassDescriptor read(Context());
    ASSERT_TRUE(read.Open(kClass, toReadOnly));
    EXPECT_EQ(read.Name, u"GDPR");
    const TBytes data = StoredData(u"\\CLASSES_ROOT\\DataProtection\\" + KRLGuid::Pack(kClass));
    ASSERT_GE(data.size(), 5u);
    EXPECT_EQ(data[0], vaInt32);
    // This class id needs four bytes after the type byte, lowest first: 20 + 12 * 256 + 3 * 65536
    // = 199700.
    EXPECT_EQ(data[1] | data[2] << 8 | data[3] << 16 | data[4] << 24, 199700);
    EXPECT_TRUE(read.Delete(kClass));
    EXPECT_FALSE(read.Open(kClass, toReadOnly));
  }
  {
    TKxAboutRzDescriptor about(Context());
    about.VersionText = u"26.1";
    about.DB = u"ORA";
    about.SystemID = 5;
    about.Line = 3;
    // The half is a time of day, so an exact comparison after reading shows that the time is kept
    // with the date.
    about.DateOfRelease = 46000.5;
    // There is one such record, so Open takes no id. The path ends in a backslash, yet the data
    // are found under "ABOUTRZ" without it.
    Write(about, [](auto& d, TKxTypeOpen t) { return d.Open(t); });
    EXPECT_EQ(about.DefaultKeyPath(), u"ABOUTRZ\\");
    TKxAboutRzDescriptor read(Context());
    ASSERT_TRUE(read.Open(toReadOnly));
    EXPECT_EQ(read.ReadVersion(), 6);
    EXPECT_EQ(read.VersionText, u"26.1");
    EXPECT_EQ(read.DB, u"ORA");
    EXPECT_EQ(read.SystemID, 5);
    EXPECT_EQ(read.Line, 3);
    EXPECT_EQ(read.DateOfRelease, 46000.5);
    EXPECT_EQ(StoredData(u"ABOUTRZ")[1], 86);
    EXPECT_TRUE(read.Delete());
  }
}

TEST_F(RepObj, PersistentSqlClassKeepsCommandsActionsAndReadsOlderData) {
  TKxPersistSQLClassDescriptor sql(Context());
  sql.CmdSelect = u"select * from BANK where OBJID=:OBJID";
  sql.CmdAllIDs = u"select OBJID from BANK";
  sql.SetCmdClassAction(5, u"update BANK set X=1");
  // Object action 7 gets a name and no command. Reading its command later gives an empty text,
  // where an action that does not exist would raise.
  sql.SetCmdObjectActionName(7, u"Zaúčtovať");
  sql.Name = u"Banka";
  sql.TableName = u"BANK";
  sql.TableConstraint = u"X>0";
  Write(sql, [](auto& d, TKxTypeOpen t) { return d.Open(kClass, t); });

  TKxPersistSQLClassDescriptor read(Context());
  ASSERT_TRUE(read.Open(kClass, toReadOnly));
  EXPECT_EQ(read.ReadVersion(), 3);
  EXPECT_EQ(read.CmdSelect, u"select * from BANK where OBJID=:OBJID");
  EXPECT_EQ(read.CmdAllIDs, u"select OBJID from BANK");
  EXPECT_EQ(read.GetCmdClassAction(5), u"update BANK set X=1");
  EXPECT_EQ(read.GetCmdObjectAction(7), u"");
  EXPECT_EQ(read.GetCmdObjectActionName(7), u"Zaúčtovať");
  EXPECT_EQ(read.Name, u"Banka");
  EXPECT_EQ(read.TableName, u"BANK");
  EXPECT_EQ(read.TableConstraint, u"X>0");
  EXPECT_EQ(StoredData(u"\\PERSISTENCE\\CLASSES\\" + KRLGuid::Pack(kClass))[1], 77);
  // A second read does not double the actions.
  ASSERT_TRUE(read.Open(kClass, toReadOnly));
  EXPECT_EQ(read.ClassActions().Count(), 1);

  // Older data lack the name (version 1) and the table (versions 1 and 2).
  for (std::int32_t version : {1, 2}) {
    // A fresh id per version keeps the data of one pass away from the next.
    const TGUID id = KRLGuid::CreateNew();
    PutData(u"\\PERSISTENCE\\CLASSES\\" + KRLGuid::Pack(id), [&](TKxWriter& AWriter) {
      AWriter.WriteInteger(77);
      AWriter.WriteInteger(version);
      // Commands are read by position, and the fourth text is the one that must arrive in
      // CmdDelete.
      for (const char16_t* cmd : {u"U", u"S", u"I", u"D", u"A"}) AWriter.WriteString(cmd);
      TKxParameters actions;
      // An action is a string parameter named after its number, so "1" is found again by
      // GetCmdClassAction(1).
      actions.NewFromDataType(dtString, u"1")->SetAsString(u"class sql");
      AWriter.WriteObject(&actions);
      TKxParameters none;
      AWriter.WriteObject(&none);
      // Version 1 ends before the name and version 2 right after it. A reader that took more than
      // its version holds would run past the end of the data.
      if (version > 1) AWriter.WriteString(u"Old");
    });
    TKxPersistSQLClassDescriptor old(Context());
    ASSERT_TRUE(old.Open(id, toReadOnly)) << version;
    EXPECT_EQ(old.CmdDelete, u"D");
    EXPECT_EQ(old.GetCmdClassAction(1), u"class sql");
    EXPECT_EQ(old.Name, version > 1 ? u"Old" : u"");
    EXPECT_EQ(old.TableName, u"");
    EXPECT_EQ(old.TableConstraint, u"");
  }
}

TEST_F(RepObj, ActionsAreSetNamedRemovedAndMissingOnesRaise) {
  TKxPersistSQLClassDescriptor sql(Context());
  // The empty key lets the read-only open succeed with cleared fields, and the descriptor then has
  // the id that the error texts quote.
  tree.Key(ROOT, u"\\PERSISTENCE\\CLASSES\\" + KRLGuid::Pack(kClass));
  ASSERT_TRUE(sql.Open(kClass, toReadOnly));
  const String packed = KRLGuid::Pack(kClass);

  sql.SetCmdClassAction(5, u"sql 5");
  sql.SetCmdClassActionName(5, u"Five");
  EXPECT_EQ(sql.GetCmdClassActionName(5), u"Five");
  // An empty name removes only the name, and the command stays.
  sql.SetCmdClassActionName(5, u"");
  EXPECT_EQ(sql.GetCmdClassActionName(5), u"");
  EXPECT_EQ(sql.GetCmdClassAction(5), u"sql 5");
  // An empty command removes the whole action together with its name, so the count drops to 0.
  sql.SetCmdClassAction(5, u"");
  EXPECT_EQ(sql.ClassActions().Count(), 0);
  // Asking for the name of a missing action gives an empty text, while asking for its command
  // raises.
  EXPECT_EQ(sql.GetCmdClassActionName(5), u"");

  // Naming an action that does not exist creates it with an empty command.
  sql.SetCmdObjectActionName(9, u"Nine");
  EXPECT_EQ(sql.GetCmdObjectAction(9), u"");
  EXPECT_EQ(sql.GetCmdObjectActionName(9), u"Nine");

  struct Case {
    std::function<String()> get;
    std::int32_t code;
    String text;
  };
  // Class and object actions have separate codes and texts. Class action 5 was removed above and
  // object action 3 never existed.
  const std::vector<Case> cases = {
      {[&] { return sql.GetCmdClassAction(5); }, 2801, u"Neexistujúca akcia triedy " + packed + u" (5)"},
      {[&] { return sql.GetCmdObjectAction(3); }, 2802, u"Neexistujúca akcia objektu " + packed + u" (3)"},
  };
  for (const Case& c : cases) {
    try {
      c.get();
      ADD_FAILURE() << c.code;
    } catch (const KxError& E) {
      EXPECT_EQ(E.ErrorCode(), c.code);
      EXPECT_EQ(E.Message(), c.text);
      EXPECT_EQ(E.Severity(), esFatal);
    }
  }
}

TEST_F(RepObj, ExtraFieldsLiveUnderTheUpperCasedTableAndListTheirFields) {
  TKxBOExtraFieldsDescriptor fields(Context());
  // Before any field is added both lists are empty, without a stray separator.
  EXPECT_EQ(fields.FieldsForUpdate(), u"");
  EXPECT_EQ(fields.FieldsAssociatedBy(u","), u"");
  // The table name is given in lower case here and in mixed case for the read below. Both lead to
  // the key BANKY, so the spelling does not matter to the caller.
  ASSERT_TRUE(fields.Open(kClass, u"banky", toWriteOnly));
  EXPECT_EQ(fields.DefaultKeyPath(), u"\\PERSISTENCE\\CONNECTIONS\\" + KRLGuid::Pack(kClass) + u"\\EXTRAFIELDS\\BANKY");
  EXPECT_EQ(fields.TableName(), u"BANKY");
  fields.BOExtraFields().NewFromDataType(dtString, u"A");
  fields.BOExtraFields().NewFromDataType(dtInteger, u"B");
  fields.BeginUpdate();
  fields.EndUpdate();
  // Each entry starts with a comma, the first one too, so the text continues a list and cannot
  // start one.
  EXPECT_EQ(fields.FieldsForUpdate(), u",A=:A,B=:B");
  // The argument is put in front of each field name as it stands, so ",:" gives ",:A,:B" and ","
  // gives ",A,B".
  EXPECT_EQ(fields.FieldsAssociatedBy(u",:"), u",:A,:B");

  // Not from the local-storage pool: the object factory's storage.
  EXPECT_TRUE(CallsStarting(u"Pool.").empty());

  TKxBOExtraFieldsDescriptor read(Context());
  ASSERT_TRUE(read.Open(kClass, u"Banky", toReadOnly));
  EXPECT_EQ(read.FieldsAssociatedBy(u","), u",A,B");
  EXPECT_EQ(StoredData(read.DefaultKeyPath())[1], 81);

  // Without a connection or a table nothing is read.
  log.Clear();
  TKxBOExtraFieldsDescriptor blank(Context());
  EXPECT_TRUE(blank.Open(TGUID(), u"BANKY", toReadOnly));
  EXPECT_TRUE(blank.Open(kClass, u"  ", toReadOnly));
  EXPECT_TRUE(CallsStarting(u"ReadValuesEx").empty());

  EXPECT_TRUE(read.Delete(kClass, u"banky"));
  EXPECT_FALSE(read.Open(kClass, u"BANKY", toReadOnly));
}

TEST_F(RepObj, AboutRecordReadsEveryOlderVersion) {
  struct Case {
    std::int32_t version;
    String db;
    std::int32_t systemId;
    std::int32_t line;
    TDateTime released;
  };
  // Fields the data lack get defaults: an empty database name, -1 for the system id and 0 for the
  // line and the date.
  const std::vector<Case> cases = {
      {1, u"", -1, 0, 0},   {2, u"MSSQL", -1, 0, 0}, {3, u"", 4, 0, 0},
      {4, u"MSSQL", 4, 0, 0}, {5, u"MSSQL", 4, 8, 0},  {6, u"MSSQL", 4, 8, 45000},
  };
  for (const Case& c : cases) {
    PutData(u"ABOUTRZ", [&](TKxWriter& AWriter) {
      AWriter.WriteInteger(86);
      AWriter.WriteInteger(c.version);
      // These four texts are common to all the versions, and the last one is read as UserLang.
      for (const char16_t* text : {u"V", u"Sys", u"SK", u"sk"}) AWriter.WriteString(text);
      // Versions 2 and 3 do not build on each other: one adds only the database name, the other
      // only the number. From version 4 on both are there, name first, so a plain "at least" test
      // would misread version 3.
      if (c.version == 2) AWriter.WriteString(u"MSSQL");
      if (c.version == 3) AWriter.WriteInteger(4);
      if (c.version >= 4) {
        AWriter.WriteString(u"MSSQL");
        AWriter.WriteInteger(4);
      }
      if (c.version >= 5) AWriter.WriteInteger(8);
      if (c.version >= 6) AWriter.WriteDate(45000);
    });
    TKxAboutRzDescriptor about(Context());
    ASSERT_TRUE(about.Open(toReadOnly)) << c.version;
    EXPECT_EQ(about.ReadVersion(), c.version);
    EXPECT_EQ(about.VersionText, u"V");
    EXPECT_EQ(about.UserLang, u"sk");
    EXPECT_EQ(about.DB, c.db) << c.version;
    EXPECT_EQ(about.SystemID, c.systemId) << c.version;
    EXPECT_EQ(about.Line, c.line) << c.version;
    EXPECT_EQ(about.DateOfRelease, c.released) << c.version;
  }
}

// A bitmap file of 1x1 pixel, 24 bits.
TBytes SmallBitmap() {
  TBytes b = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
              1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
              0x10, 0x20, 0x30, 0};
  return b;
}

TEST_F(RepObj, BitmapDataBecomeAnIcon) {
  const TBytes icon = {0, 0, 1, 0, 1, 0, 9, 9, 9};
  const TBytes bitmap = SmallBitmap();
  // The expected icon comes from the same codec, so the test shows when the conversion is applied
  // and not whether its result is right.
  const TBytes converted = BitmapCodec()->ConvertBitmapToIcon(bitmap);
  struct Case {
    std::int32_t version;
    TBytes data;
    TBytes expected;
  };
  // The outcome depends on the data and not on the version, as each pair of cases shows.
  const std::vector<Case> cases = {
      {2, bitmap, converted},  // a bitmap is converted
      {2, icon, icon},         // an icon is taken as it is
      {1, bitmap, converted},  // older data that are no icon are a bitmap
      {1, icon, icon},
  };
  for (const Case& c : cases) {
    const TGUID id = KRLGuid::CreateNew();
    PutData(u"\\BITMAPS\\" + KRLGuid::Pack(id), [&](TKxWriter& AWriter) {
      AWriter.WriteInteger(83);
      AWriter.WriteInteger(c.version);
      // The byte count precedes the raw image bytes and tells the reader how many to take.
      AWriter.WriteInteger(static_cast<std::int32_t>(c.data.size()));
      AWriter.Write(c.data.data(), static_cast<std::int64_t>(c.data.size()));
    });
    TKxBitmapDescriptor descriptor(Context());
    ASSERT_TRUE(descriptor.Open(id, toReadOnly));
    // Data keeps the bytes as they were stored. The conversion happens only on the way out, in
    // GetDataAsIcon.
    EXPECT_EQ(descriptor.Data().Size(), static_cast<std::int64_t>(c.data.size()));
    TBytesStream out;
    descriptor.GetDataAsIcon(&out);
    TBytes got = out.Bytes();
    got.resize(static_cast<std::size_t>(out.Size()));
    EXPECT_EQ(got, c.expected) << c.version;
  }
  TKxBitmapDescriptor descriptor(Context());
  // A null target is a failed assertion and is raised even though the descriptor was never opened.
  EXPECT_THROW(descriptor.GetDataAsIcon(nullptr), EAssertionFailed);

  // A byte count beyond the stored bytes is corrupt data, refused before anything is sized to it.
  PutData(u"\\BITMAPS\\" + KRLGuid::Pack(kClass), [&](TKxWriter& AWriter) {
    AWriter.WriteInteger(83);
    AWriter.WriteInteger(2);
    // Claims 2147483647 bytes while only nine follow.
    AWriter.WriteInteger(0x7FFFFFFF);
    AWriter.Write(icon.data(), static_cast<std::int64_t>(icon.size()));
  });
  try {
    descriptor.Open(kClass, toReadOnly);
    ADD_FAILURE();
  } catch (const KxError& E) {
    EXPECT_EQ(E.ErrorCode(), 1805);
    // The read error appears as the inner text of the 1805 that Open wraps around it.
    EXPECT_NE(E.Message().find(u"Stream read error"), String::npos);
  }

  // Written and read back, with the image bytes as they were.
  descriptor.Data().WriteBuffer(icon.data(), static_cast<std::int64_t>(icon.size()));
  Write(descriptor, [](auto& d, TKxTypeOpen t) { return d.Open(kBitmap, t); });
  TKxBitmapDescriptor read(Context());
  ASSERT_TRUE(read.Open(kBitmap, toReadOnly));
  EXPECT_EQ(read.ReadVersion(), 2);
  EXPECT_EQ(read.Data().Size(), 9);
}

TEST_F(RepObj, StoredBitmapListKeepsTheFirstTwoIds) {
  const TGUID third = KRLGuid::CreateNew();
  PutData(u"\\APP_MODULES\\M", [&](TKxWriter& AWriter) {
    AWriter.WriteInteger(24);
    AWriter.WriteInteger(1);
    // The ids stand between a list marker and a closing vaNull, so their number is not stored
    // anywhere.
    AWriter.WriteValue(vaList);
    // The third id has no place in the descriptor but must still be read. Left in the stream, it
    // would shift every field that follows.
    for (const TGUID& id : {kClass, kBitmap, third}) AWriter.WriteString(KRLGuid::Pack(id));
    AWriter.WriteValue(vaNull);
    for (int i = 0; i < 3; ++i) AWriter.WriteString(u"c");
    // The class id is written as raw bytes, unlike the ids in the list above, which are texts.
    WriteRawGuid(AWriter, kClass);
    AWriter.WriteString(u"a");
    AWriter.WriteBoolean(true);
    // The service type is one bare byte without a type byte in front, so it must not be written as
    // an integer. The value 1 comes back as stResident.
    const std::uint8_t resident = 1;
    AWriter.Write(&resident, 1);
    AWriter.WriteString(u"p");
    AWriter.WriteBoolean(false);
    AWriter.WriteString(u"page");
    AWriter.WriteInteger(1);
    AWriter.WriteString(u"path");
  });
  TKxAppModulDescriptor module(Context());
  ASSERT_TRUE(module.Open(u"M", toReadOnly));
  EXPECT_EQ(module.GetBitmap(bkLarge), kClass);
  EXPECT_EQ(module.GetBitmap(bkSmall), kBitmap);
  EXPECT_EQ(module.ServiceType, stResident);
  EXPECT_EQ(module.DefaultPath, u"path");
}

TEST_F(RepObj, IteratorListsPersistentClassesAndAnswersTheirTables) {
  TKxPersistSQLClassDescriptor sql(Context());
  sql.TableName = u"BANK";
  sql.TableConstraint = u"X>0";
  Write(sql, [](auto& d, TKxTypeOpen t) { return d.Open(kClass, t); });

  TKxPersistSQLClassIterator iterator(Context());
  ASSERT_EQ(iterator.Count(), 1);
  EXPECT_EQ(iterator.Names().Get(0), KRLGuid::Pack(kClass));
  // The cast is unchecked and relies on the iterator creating descriptors of exactly this class.
  auto* item = static_cast<TKxPersistSQLClassDescriptor*>(iterator.Items(0));
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->Open(kClass, toReadOnly));
  EXPECT_EQ(item->TableName, u"BANK");

  // Filled beforehand, so that an output the call fails to set would be noticed.
  String table = u"x";
  String constraint = u"y";
  EXPECT_TRUE(TKxPersistSQLClassIterator::GetPersistTableAndConstraint(Context(), kClass, table, constraint));
  EXPECT_EQ(table, u"BANK");
  EXPECT_EQ(constraint, u"X>0");
  EXPECT_TRUE(TKxPersistSQLClassIterator::GetPersistTable(Context(), KRLGuid::Pack(kClass), table));
  EXPECT_EQ(TKxPersistSQLClassIterator::GetTableNameForPersistCLSID(Context(), kClass), u"BANK");

  // The all-zero id reads nothing and answers True with empty outputs.
  EXPECT_TRUE(TKxPersistSQLClassIterator::GetPersistTableAndConstraint(Context(), TGUID(), table, constraint));
  EXPECT_EQ(table, u"");
  EXPECT_EQ(constraint, u"");
  table = u"x";
  // A text that is no packed id counts like the all-zero id: the answer is True with an empty
  // table.
  EXPECT_TRUE(TKxPersistSQLClassIterator::GetPersistTable(Context(), u"short", table));
  EXPECT_EQ(table, u"");

  // A missing key answers False.
  EXPECT_FALSE(TKxPersistSQLClassIterator::GetPersistTable(Context(), kBitmap, table));
  // This variant returns only the name, so a missing class and a class without a table look the
  // same to the caller.
  EXPECT_EQ(TKxPersistSQLClassIterator::GetTableNameForPersistCLSID(Context(), kBitmap), u"");
}

// A string list that is also a framework object, as a published property holds one.
class TObjectStrings : public TObject, public TStringList {};

// A descriptor that publishes one property of each kind the export knows, and hooks for the
// failing ones.
class TExportDescriptor : public TKxClassDescriptor {
 public:
  static const TClassInfo& StaticClassInfo() {
    // Built once, on the first call. The link to the parent's info makes the inherited properties
    // part of the export, ahead of those listed here.
    static const TClassInfo info(
        u"TExportDescriptor", &TKxClassDescriptor::StaticClassInfo(),
        {Published(u"Count", &TExportDescriptor::GetCount),
         Published(u"Active", &TExportDescriptor::GetActive),
         Published(u"Kind", &TExportDescriptor::GetKind),
         Published(u"Rate", &TExportDescriptor::GetRate),
         Published(u"Lines", &TExportDescriptor::GetLines),
         Published(u"Values", &TExportDescriptor::GetValues)});
    return info;
  }
  // Without this override the object would report the parent's class info, and the properties
  // added here would not be exported.
  TClass ClassInfo() const override { return &StaticClassInfo(); }
  using TKxClassDescriptor::TKxClassDescriptor;

  int GetCount() const { return 42; }
  bool GetActive() const { return true; }
  TKxBitmapKind GetKind() const { return bkSmall; }
  double GetRate() const { return 2.5; }
  // Hands out a plain pointer while the unique_ptr member keeps ownership, so callers must not
  // free it. GetValues does the same.
  TObjectStrings* GetLines() const { return lines.get(); }
  TKxParameters* GetValues() const { return values.get(); }

  std::unique_ptr<TObjectStrings> lines = std::make_unique<TObjectStrings>();
  std::unique_ptr<TKxParameters> values = std::make_unique<TKxParameters>();
};

class TBadObjectDescriptor : public TKxClassDescriptor {
 public:
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info(u"TBadObjectDescriptor", &TKxClassDescriptor::StaticClassInfo(),
                                 {Published(u"Other", &TBadObjectDescriptor::GetOther)});
    return info;
  }
  TClass ClassInfo() const override { return &StaticClassInfo(); }
  using TKxClassDescriptor::TKxClassDescriptor;
  TObject* GetOther() const { return other; }
  // Not owned. It starts as null for the first failure, and the test later points it at a local
  // object.
  TObject* other = nullptr;
};

class TBadTypeDescriptor : public TKxClassDescriptor {
 public:
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info(u"TBadTypeDescriptor", &TKxClassDescriptor::StaticClassInfo(),
                                 {Published(u"Any", &TBadTypeDescriptor::GetAny)});
    return info;
  }
  TClass ClassInfo() const override { return &StaticClassInfo(); }
  using TKxClassDescriptor::TKxClassDescriptor;
  // A Variant is a property type that the export refuses, whatever value it holds.
  Variant GetAny() const { return Variant(); }
};

TEST_F(RepObj, ExportPropertiesMapsEachKindAndNamesWhatItCannotExport) {
  TExportDescriptor descriptor(Context());
  descriptor.Remote = corRemoteSingle;
  descriptor.Name = u"TKxBank";
  descriptor.lines->Add(u"a");
  descriptor.lines->Add(u"b");
  descriptor.values->NewFromDataType(dtInteger, u"N")->SetAsInteger(1);
  TKxParameters crate;
  descriptor.ExportProperties(&crate);
  std::vector<std::pair<String, TKxDataType>> got;
  for (int i = 0; i < crate.Count(); ++i) got.emplace_back(crate.Params(i)->Name(), crate.Params(i)->DataType());
  // The first five come from the parent class and the rest follow in the order they were
  // published. An enumeration and a string list become texts, and nested parameters become bytes.
  const std::vector<std::pair<String, TKxDataType>> expected = {
      {u"ID", dtString},     {u"Remote", dtString},  {u"RelativePath", dtString}, {u"Description", dtString},
      {u"Name", dtString},   {u"Count", dtInteger},  {u"Active", dtBoolean},      {u"Kind", dtString},
      {u"Rate", dtFloat},    {u"Lines", dtString},   {u"Values", dtVarBytes},
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(crate.ParamAsString(u"Remote", u""), u"corRemoteSingle");
  EXPECT_EQ(crate.ParamAsString(u"Name", u""), u"TKxBank");
  EXPECT_EQ(crate.ParamAsInteger(u"Count", 0), 42);
  EXPECT_TRUE(crate.ParamAsBoolean(u"Active", false));
  EXPECT_EQ(crate.ParamAsString(u"Kind", u""), u"bkSmall");
  EXPECT_EQ(crate.ParamAsFloat(u"Rate", 0), 2.5);
  // Every line ends with a line break, the last one included.
  EXPECT_EQ(crate.ParamAsString(u"Lines", u""), u"a\r\nb\r\n");
  // Nested parameters are exported in their own saved form, so they can be compared byte for byte.
  EXPECT_EQ(crate.ParamByName(u"Values")->GetAsBytes(), descriptor.values->SaveToBytes());

  TKxDataProtectionClassDescriptor protection(Context());
  protection.Name = u"GDPR";
  TKxParameters small;
  protection.ExportProperties(&small);
  // Only the two properties published for this class are exported, so it does not share the five
  // of TKxClassDescriptor.
  EXPECT_EQ(small.Count(), 2);
  EXPECT_EQ(small.ParamAsString(u"Name", u""), u"GDPR");

  // The inner catch checks the text and throws again, so that the macro outside still sees the
  // exception and its type.
  EXPECT_THROW(
      {
        try {
          descriptor.ExportProperties(nullptr);
        } catch (const EDescriptorParamIsNil& E) {
          EXPECT_EQ(E.Message(), u"Prepravka je nil!");
          throw;
        }
      },
      EDescriptorParamIsNil);

  TBadObjectDescriptor badObject(Context());
  TKxParameters partial;
  // The property Other is still null here, and the parent's five properties are exported before it
  // is reached.
  try {
    badObject.ExportProperties(&partial);
    ADD_FAILURE();
  } catch (const EDescriptorObjectDataTypeIsNil& E) {
    EXPECT_EQ(E.Message(), u"Objektová vlastnosť Other je nil!");
  }
  EXPECT_EQ(partial.Count(), 5);  // what was added before stays
  try {
    TKxParameters crate2;
    // The pointer is now set, but to an object that is neither a string list nor parameters. The
    // error names the class of that object as well as the property.
    badObject.other = &protection;
    badObject.ExportProperties(&crate2);
    ADD_FAILURE();
  } catch (const EDescriptorUnsupportedObjectDataType& E) {
    EXPECT_EQ(E.Message(), u"Typ TKxDataProtectionClassDescriptor objektové vlastnosti Other nie je podporovaný!");
  }

  TBadTypeDescriptor badType(Context());
  try {
    // A fresh target for each failing export, because a failure leaves behind what was added
    // before it.
    TKxParameters crate3;
    badType.ExportProperties(&crate3);
    ADD_FAILURE();
  } catch (const EDescriptorUnsuportedDataType& E) {
    EXPECT_EQ(E.Message(), u"Properta Any je nepodporovaného typu!");
  }
}

}  // namespace
}  // namespace kx
