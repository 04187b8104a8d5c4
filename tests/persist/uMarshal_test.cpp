/*
 * Exercises the marshaller that turns serializable objects, data sets and SQLite tables into data
 * trees and back. A probe class records what its base asks of it, and the fixture starts the core
 * and the persist layer, then registers a factory for the probe with the global marshaller. Round
 * trips save into a tree, often pass it through its byte form, load it into a second object or
 * table and compare. The marshaller is shared by the tests, so what a test registers has to be
 * unregistered again.
 */
#include "persist/uMarshal.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/KxCoreStartup.h"
#include "core/iKRLStreams.h"
#include "core/iKRLStrings.h"
#include "core/iKRLZLib.h"
#include "fakes/ArrayDataSet.h"
#include "fakes/DataTreeBytes.h"
#include "fakes/ExceptionText.h"
#include "fakes/StreamContent.h"
#include "persist/KxPersistStartup.h"
#include "persist/uContainers.h"

namespace kx {
namespace {

// A serializable class that records what the base asks of it.
class TKxProbe : public TKxSerializableObject {
  // Supplies the StaticClass through which the probe is registered with a factory and created.
  KX_SERIALIZABLE_CLASS(TKxProbe, TKxSerializableObject)
 public:
  int Clears = 0;
  int SameAsCalls = 0;
  // Noted inside DoLoad, because the loading state is over again by the time Load returns.
  bool LoadingSeen = false;
  bool FailLoad = false;
  String Text;

 protected:
  void DoLoad(const Ref<IKxDataTreeNode>& AData) override {
    LoadingSeen = Loading();
    Text = AData->ReadString(u"Text", u"");
    // Thrown after Text has been read, so the failure comes in the middle of a load, while the
    // loading state is on.
    if (FailLoad) throw EReadError(u"broken");
  }
  void DoSave(const Ref<IKxDataTreeNode>& AData) override { AData->WriteString(u"Text", Text, u""); }
  void DoClear() override {
    ++Clears;
    Text.clear();
  }
  // Says yes without looking, so a false from SameAs can only mean that the base refused before
  // asking.
  bool DoSameAs(const Ref<IKxSerializable>&) override {
    ++SameAsCalls;
    return true;
  }
};

// Derives from the probe but has its own class ID. It serves as the different class for SameAs and
// as the class the fixture's factory does not know.
class TKxOtherProbe : public TKxProbe {
  KX_SERIALIZABLE_CLASS(TKxOtherProbe, TKxProbe)
};

// Reaches the probe's own fields behind the interface. The cast result is dereferenced at once, so
// the object must be a TKxProbe or derived from it.
TKxProbe& ProbeOf(const Ref<IKxSerializable>& AObject) { return *dynamic_cast<TKxProbe*>(AObject.get()); }

// The line number is part of the expected text, so a test can tell which assertion fired and not
// only that one did.
String AssertionText(int ALine) { return Format(u"Assertion failure (base/lib/Core/uMarshal, line %d)", {ALine}); }

class Marshal : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    InitializeKxPersist();
    factory = MakeRef<TKxSerializableObjectFactory>();
    // TKxOtherProbe is left out on purpose: several tests rely on its being unknown here.
    factory->RegisterClass(&TKxProbe::StaticClass());
    GlobalMarshal().RegisterFactory(factory);
  }
  void TearDown() override {
    // The factory is taken out and its reference dropped while the persist layer is still up; the
    // two layers then go down in the reverse of their starting order.
    GlobalMarshal().UnregisterFactory(factory);
    factory = nullptr;
    FinalizeKxPersist();
    FinalizeKxCore();
  }

  Ref<TKxSerializableObjectFactory> factory;
};

// ---------------------------------------------------------------------------------------------
// Serializable objects

TEST_F(Marshal, ClassIdsAndDisplayNamesComeFromTheClassName) {
  Ref<IKxSerializable> probe = TKxProbe::StaticClass().NewObject();
  // The class ID is the class name without its TKx prefix: TKxProbe gives Probe and TKxOtherProbe
  // gives OtherProbe, while ClassName keeps the full name.
  EXPECT_EQ(probe->GetClassID(), u"Probe");
  EXPECT_EQ(probe->GetClassDisplayName(), u"Probe");
  EXPECT_EQ(probe->GetDisplayName(), u"Probe");
  EXPECT_EQ(TKxOtherProbe::StaticClass().ClassID(), u"OtherProbe");
  EXPECT_EQ(dynamic_cast<TObject*>(probe.get())->ClassName(), u"TKxProbe");
}

TEST_F(Marshal, ObjectsStartClearedAndLoadClearsBeforeReading) {
  Ref<IKxSerializable> probe = TKxProbe::StaticClass().NewObject();
  // The one clear belongs to creation and comes once the object is complete. A virtual call from
  // the base constructor could not reach the probe's DoClear, since the derived part does not
  // exist yet at that point.
  EXPECT_EQ(ProbeOf(probe).Clears, 1);

  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  tree->WriteString(u"Text", u"stored", u"");
  ProbeOf(probe).Text = u"before";
  probe->Load(tree);
  // One clear from creation and one from Load.
  EXPECT_EQ(ProbeOf(probe).Clears, 2);
  EXPECT_TRUE(ProbeOf(probe).LoadingSeen);
  EXPECT_FALSE(ProbeOf(probe).Loading());
  EXPECT_EQ(ProbeOf(probe).Text, u"stored");

  // Without a node the object is only cleared; a failing read still ends the loading state.
  probe->Load(nullptr);
  EXPECT_EQ(ProbeOf(probe).Text, u"");
  ProbeOf(probe).FailLoad = true;
  EXPECT_THROW(probe->Load(tree), EReadError);
  EXPECT_FALSE(ProbeOf(probe).Loading());
}

TEST_F(Marshal, SameAsAsksTheObjectOnlyForTheSameClassId) {
  Ref<IKxSerializable> probe = TKxProbe::StaticClass().NewObject();
  Ref<IKxSerializable> same = TKxProbe::StaticClass().NewObject();
  Ref<IKxSerializable> other = TKxOtherProbe::StaticClass().NewObject();
  EXPECT_FALSE(probe->SameAs(nullptr));
  EXPECT_FALSE(probe->SameAs(other));
  // Still no call: null and the other class ID are turned away before the probe is asked, although
  // its answer would have been true.
  EXPECT_EQ(ProbeOf(probe).SameAsCalls, 0);
  EXPECT_TRUE(probe->SameAs(same));
  EXPECT_EQ(ProbeOf(probe).SameAsCalls, 1);
}

// ---------------------------------------------------------------------------------------------
// The factory and the marshaller's objects

TEST_F(Marshal, TheFactoryFindsClassIdsWithoutCase) {
  for (StringView id : {u"Probe", u"probe", u"PROBE"}) {
    Ref<IKxSerializable> object = factory->CreateObject(id);
    ASSERT_TRUE(object) << StringToUtf8(id);
    EXPECT_EQ(object->GetClassID(), u"Probe");
    EXPECT_EQ(factory->GetClassDisplayName(id), u"Probe");
  }
  // The display name of an unknown class is an empty text, and creating one gives null; neither
  // throws at the level of the factory.
  EXPECT_FALSE(factory->CreateObject(u"OtherProbe"));
  EXPECT_EQ(factory->GetClassDisplayName(u"OtherProbe"), u"");

  // The second call finds nothing to remove and passes quietly, whereas registering a class twice
  // is an assertion failure.
  factory->UnregisterClass(&TKxProbe::StaticClass());
  factory->UnregisterClass(&TKxProbe::StaticClass());
  EXPECT_FALSE(factory->CreateObject(u"Probe"));
}

TEST_F(Marshal, TheMarshallerAsksItsFactoriesInOrder) {
  auto second = MakeRef<TKxSerializableObjectFactory>();
  second->RegisterClass(&TKxOtherProbe::StaticClass());
  GlobalMarshal().RegisterFactory(second);
  // The fixture's factory does not know this class, so the marshaller goes on to the second one.
  EXPECT_EQ(GlobalMarshal().CreateObject(u"otherprobe")->GetClassID(), u"OtherProbe");
  EXPECT_EQ(GlobalMarshal().GetClassDisplayName(u"OtherProbe"), u"OtherProbe");
  EXPECT_EQ(GlobalMarshal().GetClassDisplayName(u"Nothing"), u"");

  // Registered twice, a factory goes only with its second unregistration.
  GlobalMarshal().RegisterFactory(second);
  GlobalMarshal().UnregisterFactory(second);
  EXPECT_TRUE(GlobalMarshal().CreateObject(u"OtherProbe"));
  GlobalMarshal().UnregisterFactory(second);
  // Creating an object that no factory knows throws with the ID in the text, while the display
  // name lookup above only gives an empty string.
  EXPECT_EQ(MessageOf<EKxMarshal>([] { GlobalMarshal().CreateObject(u"OtherProbe"); }),
            u"Nepodarilo sa vytvoriť objekt triedy \"OtherProbe\".");
}

TEST_F(Marshal, AnObjectIsSavedUnderItsClassIdAndLoadedBack) {
  Ref<IKxSerializable> probe = TKxProbe::StaticClass().NewObject();
  ProbeOf(probe).Text = u"Čaj";
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  GlobalMarshal().Save(tree, u"Items", probe);
  GlobalMarshal().Save(tree, u"Nothing", nullptr);

  Ref<IKxDataTreeNode> node = tree->GetChild(u"Items");
  ASSERT_TRUE(node);
  // Only one node came out of the two saves: a null object writes nothing.
  EXPECT_FALSE(node->GetNext());
  EXPECT_EQ(node->ReadStringAttribute(u"ClassID", u""), u"Probe");
  EXPECT_EQ(node->ReadString(u"Text", u""), u"Čaj");

  // Through the stream form of the tree.
  Ref<IKxSerializable> loaded = GlobalMarshal().Load(TreeOfBytes(BytesOfTree(tree)), u"items");
  // Saved as Items and asked for as items, so names of nodes are found without regard to case.
  ASSERT_TRUE(loaded);
  EXPECT_NE(loaded.get(), probe.get());
  EXPECT_EQ(ProbeOf(loaded).Text, u"Čaj");

  // A missing name and a null node both give no object. A node that is there but carries no class
  // ID is an error instead, reported with an empty ID.
  EXPECT_FALSE(GlobalMarshal().Load(tree, u"Missing"));
  EXPECT_FALSE(GlobalMarshal().Load(nullptr));
  EXPECT_EQ(MessageOf<EKxMarshal>([] { GlobalMarshal().Load(NewBinaryDataTree()); }),
            u"Nepodarilo sa vytvoriť objekt triedy \"\".");
}

TEST_F(Marshal, CloneObjectMakesANewObjectOfTheNamedClass) {
  // The fixture's factory holds only the probe class, so the marshaller has to know the integer
  // class from elsewhere.
  Ref<IKxSerializable> clone = GlobalMarshal().CloneObject(TKxInteger::New(42));
  Ref<IKxInteger> integer;
  ASSERT_TRUE(Supports<IKxInteger>(clone, integer));
  EXPECT_EQ(integer->GetValue(), 42);
  EXPECT_FALSE(GlobalMarshal().CloneObject(nullptr));
}

// Each case leaves out or repeats one argument that the method checks first. The line numbers
// separate two checks in the same method, such as 186 for the missing tree and 187 for the missing
// data set in LoadDataSet.
TEST_F(Marshal, MissingArgumentsAreAssertionFailures) {
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  Ref<IKxSerializable> probe = TKxProbe::StaticClass().NewObject();
  test::TArrayDataSet data;
  // Never opened: the calls that get this database must stop at their argument check before they
  // use it.
  TSQLite3Database db(nullptr);
  const struct {
    const char* name;
    std::function<void()> call;
    int line;
  } cases[] = {
      {"Load by name", [&] { GlobalMarshal().Load(nullptr, u"x"); }, 171},
      {"LoadDataSet data", [&] { GlobalMarshal().LoadDataSet(nullptr, u"x", &data); }, 186},
      {"LoadDataSet set", [&] { GlobalMarshal().LoadDataSet(tree, u"x", nullptr); }, 187},
      {"Save by name", [&] { GlobalMarshal().Save(nullptr, u"x", probe); }, 427},
      {"SaveDataSet", [&] { GlobalMarshal().SaveDataSet(nullptr, u"x", &data); }, 447},
      {"SaveSQLite3Table data", [&] { GlobalMarshal().SaveSQLite3Table(nullptr, u"x", &db, u"t"); }, 523},
      {"SaveSQLite3Table database", [&] { GlobalMarshal().SaveSQLite3Table(tree, u"x", nullptr, u"t"); }, 524},
      {"Save node", [&] { GlobalMarshal().Save(nullptr, probe); }, 652},
      {"Save object", [&] { GlobalMarshal().Save(tree, nullptr); }, 653},
      {"object Save", [&] { probe->Save(nullptr); }, 751},
      {"RegisterClass nil", [&] { factory->RegisterClass(nullptr); }, 797},
      {"RegisterClass twice", [&] { factory->RegisterClass(&TKxProbe::StaticClass()); }, 799},
      {"UnregisterClass nil", [&] { factory->UnregisterClass(nullptr); }, 808},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageOf<EAssertionFailed>(c.call), AssertionText(c.line)) << c.name;
}

// ---------------------------------------------------------------------------------------------
// Data sets

class MarshalDataSet : public Marshal {
 protected:
  // The source gets one field for each type under test. The target is left closed and without
  // fields, since loading has to define and open it.
  void SetUp() override {
    Marshal::SetUp();
    source.FieldDefs().Add(u"Name", ftString, 20);
    source.FieldDefs().Add(u"Count", ftInteger);
    source.FieldDefs().Add(u"Flag", ftBoolean);
    source.FieldDefs().Add(u"Amount", ftFloat);
    source.FieldDefs().Add(u"When", ftDateTime);
    source.FieldDefs().Add(u"Data", ftBlob);
    source.FieldDefs().Add(u"Big", ftLargeint);
    source.Open();
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; a Big value passed through
    // floating point would come back as 9007199254740992. 45000.25 carries a time of day, a
    // quarter of a day, next to the date.
    AddRow(u"Ťava", 7, true, 12.5, 45000.25, {1, 2, 3}, 9007199254740993);
    // The row of empties: blank text, false, zeros and no bytes, with negative values in the two
    // integer fields.
    AddRow(u"", -1, false, 0, 0, {}, -5);
  }
  void TearDown() override {
    // Both data sets are closed before the base fixture takes the layers down.
    source.Close();
    target.Close();
    Marshal::TearDown();
  }

  void AddRow(StringView AName, int ACount, bool AFlag, double AAmount, double AWhen, const TBytes& AData,
              std::int64_t ABig) {
    // Append opens a new record for editing; the field values reach the data set only with Post.
    source.Append();
    source.FieldByName(u"Name")->SetAsString(String(AName));
    source.FieldByName(u"Count")->SetAsInteger(ACount);
    source.FieldByName(u"Flag")->SetAsBoolean(AFlag);
    source.FieldByName(u"Amount")->SetAsFloat(AAmount);
    source.FieldByName(u"When")->SetAsFloat(AWhen);
    source.FieldByName(u"Data")->SetAsBytes(AData);
    source.FieldByName(u"Big")->SetAsLargeInt(ABig);
    source.Post();
  }

  // Turns each row into one text with bars between the values, so that two data sets compare as
  // plain vectors. It moves the cursor and leaves the data set at its end.
  static std::vector<String> Rows(TDataSet& AData) {
    std::vector<String> rows;
    AData.First();
    while (!AData.Eof()) {
      String row;
      for (int i = 0; i < AData.FieldCount(); ++i) {
        TField* field = AData.Fields()[i];
        // Blob bytes are not text, so they go in as Base64.
        row += (i > 0 ? u"|" : u"") +
               (field->DataType() == ftBlob ? KRLBase64::EncodeBase64(field->AsBytes()) : field->AsString());
      }
      rows.push_back(row);
      AData.Next();
    }
    return rows;
  }

  test::TArrayDataSet source;
  test::TArrayDataSet target;
};

TEST_F(MarshalDataSet, TheTableFormHoldsDefinitionsAndRows) {
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  GlobalMarshal().SaveDataSet(tree, u"Table", &source);
  Ref<IKxDataTreeNode> defs = tree->GetChild(u"Table")->GetChild(u"FieldDefs");
  ASSERT_TRUE(defs);
  Ref<IKxDataTreeNode> name = defs->GetFirstChild();
  EXPECT_EQ(name->GetName(), u"FieldDef");
  EXPECT_EQ(name->ReadString(u"Name", u""), u"Name");
  // Field types are stored as numbers: 1 for the string field and 3 for the integer field after
  // it.
  EXPECT_EQ(name->ReadInteger(u"DataType", 0), 1);
  EXPECT_EQ(name->ReadInteger(u"Size", 0), 20);
  Ref<IKxDataTreeNode> count = name->GetNext();
  EXPECT_EQ(count->ReadInteger(u"DataType", 0), 3);
  EXPECT_FALSE(count->GetChild(u"Size"));  // size 0 is not written

  Ref<IKxDataTreeNode> row = tree->GetChild(u"Table")->GetChild(u"Rows")->GetFirstChild();
  EXPECT_EQ(row->GetName(), u"Row");
  std::vector<String> values;
  for (Ref<IKxDataTreeNode> field = row->GetFirstChild(); field; field = field->GetNext()) {
    EXPECT_EQ(field->GetName(), u"Field");
    values.push_back(field->GetAsString());
  }
  // Read as text, true is A, floats have a decimal point and the blob bytes 1, 2, 3 are the Base64
  // text AQID.
  EXPECT_EQ(values, (std::vector<String>{u"Ťava", u"7", u"A", u"12.5", u"45000.25", u"AQID", u"9007199254740993"}));
}

TEST_F(MarshalDataSet, ADataSetRoundTripsThroughTheTreeAndItsStream) {
  // Moves to the second record, so that the save has a position other than the first to come back
  // to.
  source.First();
  source.Next();
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  GlobalMarshal().SaveDataSet(tree, u"Table", &source);
  EXPECT_EQ(source.RecNo(), 2);  // back at the remembered record

  // The tree passes through its byte form first, so anything the stream form loses shows up as
  // well.
  GlobalMarshal().LoadDataSet(TreeOfBytes(BytesOfTree(tree)), u"Table", &target);
  EXPECT_TRUE(target.Active());
  EXPECT_EQ(target.RecNo(), 1);
  ASSERT_EQ(target.FieldDefs().Count(), 7);
  EXPECT_EQ(target.FieldDefs().Items(0)->Size(), 20);
  EXPECT_EQ(target.FieldDefs().Items(1)->Size(), 0);
  EXPECT_EQ(target.FieldDefs().Items(5)->DataType(), ftBlob);
  EXPECT_EQ(Rows(target), Rows(source));
  // Rows has just run the cursor to the end, so it has to be set back before fields are read.
  target.First();
  EXPECT_EQ(target.FieldByName(u"Name")->AsString(), u"Ťava");
  EXPECT_EQ(target.FieldByName(u"Amount")->AsFloat(), 12.5);
  EXPECT_EQ(target.FieldByName(u"When")->AsFloat(), 45000.25);
  EXPECT_EQ(target.FieldByName(u"Data")->AsBytes(), (TBytes{1, 2, 3}));
  EXPECT_EQ(target.FieldByName(u"Big")->AsLargeInt(), 9007199254740993);
}

TEST_F(MarshalDataSet, LoadingReplacesWhatAnOpenDataSetHeld) {
  // A different field and two rows, none of which may survive the load.
  target.FieldDefs().Add(u"Old", ftInteger);
  target.Open();
  target.AppendRecord({Variant(1)});
  target.AppendRecord({Variant(2)});
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  GlobalMarshal().SaveDataSet(tree, u"Table", &source);
  GlobalMarshal().LoadDataSet(tree, u"Table", &target);
  EXPECT_EQ(target.FieldDefs().IndexOf(u"Old"), -1);
  // Two rows and not four: these are the source's, and the old ones are gone.
  EXPECT_EQ(target.RecordCount(), 2);
  EXPECT_EQ(Rows(target), Rows(source));
}

TEST_F(MarshalDataSet, AnEmptyDataSetLoadsWithoutABlankRecord) {
  test::TArrayDataSet empty;
  empty.FieldDefs().Add(u"Name", ftString, 10);
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  GlobalMarshal().SaveDataSet(tree, u"Table", &empty);  // opened by the save
  EXPECT_TRUE(empty.Active());
  // The Rows node is written even when it holds no row.
  ASSERT_TRUE(tree->GetChild(u"Table")->GetChild(u"Rows"));
  GlobalMarshal().LoadDataSet(tree, u"Table", &target);
  EXPECT_TRUE(target.Active());
  EXPECT_EQ(target.RecordCount(), 0);
  empty.Close();
}

TEST_F(MarshalDataSet, WithoutItsNodesLoadingStopsEarly) {
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  // With no node of that name the load returns early and the target stays closed.
  GlobalMarshal().LoadDataSet(tree, u"Missing", &target);
  EXPECT_FALSE(target.Active());
  Ref<IKxDataTreeNode> table = tree->AddChild(u"Table");
  Ref<IKxDataTreeNode> def = table->AddChild(u"FieldDefs")->AddChild(u"Whatever");  // any name will do
  def->WriteString(u"Name", u"A", u"");
  def->WriteInteger(u"DataType", ftInteger, 0);
  GlobalMarshal().LoadDataSet(tree, u"Table", &target);  // no "Rows": open and empty
  EXPECT_TRUE(target.Active());
  EXPECT_EQ(target.FieldCount(), 1);
  EXPECT_EQ(target.RecordCount(), 0);
}

TEST_F(MarshalDataSet, FieldTypesOutsideTheTablesAreAssertionFailures) {
  test::TArrayDataSet formatted;
  formatted.FieldDefs().Add(u"Id", ftInteger);
  // The save cannot write ftVariant. The integer field in front of it is fine, so the failure
  // comes in the middle of a row.
  formatted.FieldDefs().Add(u"Text", ftVariant);
  formatted.Open();
  formatted.Append();
  formatted.Fields()[0]->SetAsInteger(1);
  formatted.Fields()[1]->SetAsString(u"x");
  formatted.Post();
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { GlobalMarshal().SaveDataSet(NewBinaryDataTree(), u"T", &formatted); }),
            AssertionText(496));
  EXPECT_EQ(formatted.RecNo(), 1);  // back at the remembered record after the failure
  formatted.Close();

  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  Ref<IKxDataTreeNode> table = tree->AddChild(u"T");
  Ref<IKxDataTreeNode> def = table->AddChild(u"FieldDefs")->AddChild(u"FieldDef");
  def->WriteString(u"Name", u"Id", u"");
  // ftAutoInc passes as a definition, and the target does open with it. The assertion comes later,
  // when the value 5 is to go into a row that has already been appended.
  def->WriteInteger(u"DataType", ftAutoInc, 0);
  table->AddChild(u"Rows")->AddChild(u"Row")->AddChild(u"Field")->SetAsInteger(5);
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { GlobalMarshal().LoadDataSet(tree, u"T", &target); }), AssertionText(260));
  EXPECT_EQ(target.State(), dsBrowse);  // the failed append was cancelled
}

// ---------------------------------------------------------------------------------------------
// SQLite tables

class MarshalSQLite : public Marshal {
 protected:
  void SetUp() override {
    Marshal::SetUp();
    // Each SQLite connection to :memory: has a database of its own, so the target can get a table
    // only through the tree.
    source.SetFileName(u":memory:");
    source.Open();
    target.SetFileName(u":memory:");
    target.Open();
  }
  void TearDown() override {
    source.Close();
    target.Close();
    Marshal::TearDown();
  }

  static std::vector<String> Rows(TSQLite3Database& ADb, StringView ASelect) {
    std::vector<String> rows;
    auto select = ADb.CreateStatement(ASelect);
    while (select->Step()) {
      String row;
      for (int i = 0; i < select->ColumnCount(); ++i) {
        // The column type is asked first, so that a null shows as NULL and not as an empty text.
        row += (i > 0 ? u"|" : u"") + (select->ColumnType(i) == sqdtNull ? String(u"NULL") : select->ColumnAsText(i));
      }
      rows.push_back(row);
    }
    return rows;
  }

  TSQLite3Database source{nullptr};
  TSQLite3Database target{nullptr};
};

TEST_F(MarshalSQLite, ATableRoundTripsThroughTheTreeAndItsStream) {
  // The declared types decide the numbers written to the definitions: INTEGER 3, BIGINT 25, DOUBLE
  // 6, TEXT 1, BLOB 15 and CLOB 16.
  source.ExecSQL(u"CREATE TABLE t (id INTEGER, big BIGINT, amount DOUBLE, name TEXT, data BLOB, note CLOB)");
  auto insert = source.CreateStatement(u"INSERT INTO t VALUES (:id, :big, :amount, :name, :data, :note)");
  insert->BindInteger(u"id", 7);
  insert->BindInt64(u"big", 9007199254740993);
  insert->BindDouble(u"amount", 12.5);
  insert->BindText(u"name", u"Čučoriedka");
  insert->BindBlobAsBytes(u"data", TBytes{1, 2, 0, 255});
  insert->BindClob(u"note", u"Čaj");
  insert->Step();
  // Gives up the statement before the next command runs on the same database.
  insert.reset();
  // 5000000000 does not fit in 32 bits although the column is declared INTEGER. SQLite stores it
  // all the same, so the save has to take such a column as 64 bits.
  source.ExecSQL(u"INSERT INTO t VALUES (5000000000, NULL, NULL, NULL, NULL, NULL)");

  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  GlobalMarshal().SaveSQLite3Table(tree, u"Table", &source, u"t");
  std::vector<std::pair<String, std::int32_t>> defs;
  for (Ref<IKxDataTreeNode> def = tree->GetChild(u"Table")->GetChild(u"FieldDefs")->GetFirstChild(); def;
       def = def->GetNext()) {
    defs.emplace_back(def->ReadString(u"Name", u""), def->ReadInteger(u"DataType", 0));
  }
  EXPECT_EQ(defs, (std::vector<std::pair<String, std::int32_t>>{
                      {u"id", 3}, {u"big", 25}, {u"amount", 6}, {u"name", 1}, {u"data", 15}, {u"note", 16}}));
  Ref<IKxDataTreeNode> second = tree->GetChild(u"Table")->GetChild(u"Rows")->GetLastChild();
  EXPECT_EQ(second->GetName(), u"R");
  EXPECT_EQ(second->GetFirstChild()->GetName(), u"F");
  EXPECT_EQ(second->GetFirstChild()->GetAsInt64(), 5000000000);

  // The table's name comes from the caller and not from the tree: saved from t, it is loaded as
  // copy.
  GlobalMarshal().LoadSQLite3Table(TreeOfBytes(BytesOfTree(tree)), u"Table", &target, u"copy");
  auto schema = target.CreateStatement(u"SELECT sql FROM sqlite_master WHERE name = 'copy'");
  ASSERT_TRUE(schema->Step());
  // SQLite keeps the creating statement in sqlite_master, so this compares the very text the
  // loader built: quoted column names, one column a line, and COLLATE ANSI on the text column
  // only.
  EXPECT_EQ(schema->ColumnAsText(0),
            u"CREATE TABLE copy (\r\n\"id\" INTEGER,\r\n\"big\" BIGINT,\r\n\"amount\" DOUBLE,\r\n"
            u"\"name\" TEXT COLLATE ANSI,\r\n\"data\" BLOB,\r\n\"note\" CLOB\r\n)");
  schema.reset();
  // Nulls come back as the declared type's empty value.
  EXPECT_EQ(Rows(target, u"SELECT id, big, amount, name, quote(data), quote(note) FROM copy ORDER BY ROWID"),
            (std::vector<String>{u"7|9007199254740993|12.5|Čučoriedka|X'010200FF'|X'0C0161006A00'",
                                 u"5000000000|0|0.0||NULL|NULL"}));
  // The quoted form above shows how a clob is stored, as UTF-16 with the low byte first: Č is
  // U+010C and gives 0C 01. ColumnAsClob turns it back into text.
  auto note = target.CreateStatement(u"SELECT note FROM copy ORDER BY ROWID");
  ASSERT_TRUE(note->Step());
  EXPECT_EQ(note->ColumnAsClob(0), u"Čaj");
}

TEST_F(MarshalSQLite, AnEmptyTableWritesNothingAndCreatesNothing) {
  source.ExecSQL(u"CREATE TABLE t (id INTEGER)");
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  GlobalMarshal().SaveSQLite3Table(tree, u"Table", &source, u"t");
  // Not even the Table node is written, unlike an empty data set, which still gets its definitions
  // and an empty Rows node.
  EXPECT_FALSE(tree->GetFirstChild());
  GlobalMarshal().LoadSQLite3Table(tree, u"Table", &target, u"t");
  EXPECT_FALSE(target.TableExists(u"t"));
}

TEST_F(MarshalSQLite, LoadingBuildsTheTableFromTheDefinitions) {
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  Ref<IKxDataTreeNode> table = tree->AddChild(u"Table");
  Ref<IKxDataTreeNode> defs = table->AddChild(u"FieldDefs");
  const struct {
    const char16_t* name;
    int type;
  } columns[] = {{u"first name", 1}, {u"say \"hi\"", 2}, {u"flag", 5}, {u"when", 11}, {u"raw", 12}, {u"packed", 15}};
  // The names with a blank and with double quotes work only if the loader quotes column names in
  // the SQL it builds and escapes the quotes inside them.
  for (const auto& c : columns) {
    Ref<IKxDataTreeNode> def = defs->AddChild(u"FieldDef");
    def->WriteString(u"Name", c.name, u"");
    def->WriteInteger(u"DataType", c.type, 0);
  }
  // Type 15 holds compressed bytes in the tree and type 12 plain ones. The packed column therefore
  // comes back as abc, while the bytes 9 and 8 of the raw column come back as they were.
  TMemoryStream compressed;
  {
    TBytesStream plain(TBytes{'a', 'b', 'c'});
    KRLZLibFunc::Compress(plain, compressed, 0, 6);
  }
  Ref<IKxDataTreeNode> rows = table->AddChild(u"Rows");
  Ref<IKxDataTreeNode> full = rows->AddChild(u"R");
  full->AddChild(u"F")->SetAsString(u"Ján");
  // 4294967296 is 2^32, so the second column, type 2, has to be read and bound as 64 bits to give
  // 4294967303.
  full->AddChild(u"F")->SetAsInt64(4294967296 + 7);
  full->AddChild(u"F")->SetAsBoolean(true);
  full->AddChild(u"F")->SetAsFloat(45000.5);
  full->AddChild(u"F")->SetAsData(TBytes{9, 8});
  full->AddChild(u"F")->SetAsData(ContentOf(compressed));
  // A seventh value for six columns; the loader leaves it out.
  full->AddChild(u"F")->SetAsString(u"one value too many");
  // A short row leaves its other columns empty instead of repeating the row before.
  rows->AddChild(u"R")->AddChild(u"F")->SetAsString(u"Eva");

  GlobalMarshal().LoadSQLite3Table(tree, u"Table", &target, u"people");
  // True is stored as 1 and the date as its number, 45000.5.
  EXPECT_EQ(Rows(target, u"SELECT * FROM people ORDER BY ROWID"),
            (std::vector<String>{u"Ján|4294967303|1|45000.5|" + String(u"\x09\x08") + u"|abc",
                                 u"Eva|NULL|NULL|NULL|NULL|NULL"}));
}

TEST_F(MarshalSQLite, ColumnTypesOutsideTheTableAreAssertionFailures) {
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  Ref<IKxDataTreeNode> def = tree->AddChild(u"Table")->AddChild(u"FieldDefs")->AddChild(u"FieldDef");
  def->WriteString(u"Name", u"wide", u"");
  // ftWideString has no column type here. The assertion comes before any table is created, which
  // the check for the table confirms.
  def->WriteInteger(u"DataType", ftWideString, 0);
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { GlobalMarshal().LoadSQLite3Table(tree, u"Table", &target, u"t"); }),
            AssertionText(341));
  EXPECT_FALSE(target.TableExists(u"t"));
  // The type is kept as one byte: 257 reads as 1, a text column.
  def->WriteInteger(u"DataType", 257, 0);
  GlobalMarshal().LoadSQLite3Table(tree, u"Table", &target, u"t");
  EXPECT_TRUE(target.TableExists(u"t"));
}

}  // namespace
}  // namespace kx
