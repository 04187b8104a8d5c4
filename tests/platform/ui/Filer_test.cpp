/*
 * Tests streaming a component to memory and back: its published properties, a list it writes
 * itself, its collection and the components it owns. The test classes carry class tables that name
 * their properties with getters and setters, and these tables drive the writing and the reading.
 * Owned components are made while reading by a factory registered under their class name, so the
 * fixture registers one before a test and removes it after. Further tests look classes up by name,
 * spoil a good stream in several ways to see which error comes, and stream controls with their
 * parents.
 */
#include "platform/ui/Filer.h"

#include <gtest/gtest.h>

#include <vector>

#include "UiTestSupport.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Controls.h"

namespace kx::test {
namespace {

class TColumnItem : public TCollectionItem {
  KX_PUBLISHED(TColumnItem)
 public:
  using TCollectionItem::TCollectionItem;
  String FieldName() const { return fFieldName; }
  void SetFieldName(const String& AValue) { fFieldName = AValue; }
  int Width() const { return fWidth; }
  void SetWidth(int AValue) { fWidth = AValue; }

 private:
  String fFieldName;
  int fWidth = 64;
};

// The table is a local static: it is built on first use and keeps one address, which the class
// lookup test compares. It points to the parent class's table for what is inherited.
const TClassInfo& TColumnItem::StaticClassInfo() {
  static const TClassInfo info(u"TColumnItem", &TCollectionItem::StaticClassInfo(),
                               {Published(u"FieldName", &TColumnItem::FieldName, &TColumnItem::SetFieldName),
                                Published(u"Width", &TColumnItem::Width, &TColumnItem::SetWidth)});
  return info;
}

// The enumerators are 0, 1 and 2 and serve as bit positions in the options set.
enum TGridOption : std::uint8_t { goEditing, goTabs, goRowSelect };

PTypeInfo GridOptionType() {
  // The names stand in the order of the enumerators, so a name's place is its value; a new option
  // has to go to the same place in both.
  static const TTypeInfo info = EnumTypeInfo(u"TGridOption", {u"goEditing", u"goTabs", u"goRowSelect"});
  return &info;
}
PTypeInfo GridOptionsType() {
  static const TTypeInfo info = SetTypeInfo(u"TGridOptions", GridOptionType());
  return &info;
}

// A grid-like component: published values, a set, a collection and widths it streams itself.
class TGridLike : public TComponent, public TDefinesProperties {
  KX_PUBLISHED(TGridLike)
 public:
  // The collection is told its item class here, which is what makes the casts of Add() and Items()
  // to TColumnItem valid.
  explicit TGridLike(TComponent* AOwner) : TComponent(AOwner), fColumns(TCollection::ItemClassOf<TColumnItem>()) {}
  String Caption() const { return fCaption; }
  void SetCaption(const String& AValue) { fCaption = AValue; }
  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool AValue) { fReadOnly = AValue; }
  double Ratio() const { return fRatio; }
  void SetRatio(double AValue) { fRatio = AValue; }
  std::int64_t Options() const { return fOptions; }
  void SetOptions(std::int64_t AValue) { fOptions = AValue; }
  // Published with a getter alone, so reading fills this collection in place and does not replace
  // it.
  TCollection* Columns() const { return const_cast<TCollection*>(&fColumns); }
  std::vector<int> ColWidths;
  int LoadedCount = 0;

  void DefineProperties(TPropertyFiler& AFiler) override {
    // Takes a name, a reading and a writing function, and whether there is anything to write: with
    // no widths the property is left out of the stream.
    AFiler.DefineProperty(
        u"ColWidths",
        [this](TComponentReader& AReader) {
          // Emptied first, so reading replaces the widths the component had and does not add to
          // them.
          ColWidths.clear();
          // No count is stored: the reader goes on until it meets the end mark that the writing
          // function below puts after the last width.
          AReader.ReadListBegin();
          while (!AReader.EndOfList()) ColWidths.push_back(AReader.ReadInteger());
          AReader.ReadListEnd();
        },
        [this](TComponentWriter& AWriter) {
          AWriter.WriteListBegin();
          for (int width : ColWidths) AWriter.WriteInteger(width);
          AWriter.WriteListEnd();
        },
        !ColWidths.empty());
  }
  void Loaded() override {
    TComponent::Loaded();
    ++LoadedCount;
  }

 private:
  String fCaption;
  bool fReadOnly = false;
  double fRatio = 0;
  std::int64_t fOptions = 0;
  TCollection fColumns;
};

const TClassInfo& TGridLike::StaticClassInfo() {
  // The getter of Options returns a plain integer, so its type is given explicitly to have it
  // treated as a set.
  static const TClassInfo info(u"TGridLike", &TComponent::StaticClassInfo(),
                               {Published(u"Caption", &TGridLike::Caption, &TGridLike::SetCaption),
                                Published(u"Columns", &TGridLike::Columns),
                                Published(u"Options", &TGridLike::Options, &TGridLike::SetOptions, GridOptionsType()),
                                Published(u"Ratio", &TGridLike::Ratio, &TGridLike::SetRatio),
                                Published(u"ReadOnly", &TGridLike::ReadOnly, &TGridLike::SetReadOnly)});
  return info;
}

class FilerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterComponentClass(u"TGridLike", [](TComponent* AOwner) -> TComponent* { return new TGridLike(AOwner); });
  }
  void TearDown() override {
    // The registration outlives a test unless it is taken back.
    UnRegisterComponentClass(u"TGridLike");
    UiTest::TearDown();
  }
};

TEST_F(FilerTest, PublishedDefinedAndCollectionPropertiesStreamAndReadBack) {
  TGridLike grid(nullptr);
  grid.SetName(u"Grid1");
  grid.SetCaption(u"Účty");
  grid.SetReadOnly(true);
  grid.SetRatio(0.25);
  // Bits 0 and 2, the value 5.
  grid.SetOptions((1 << goEditing) | (1 << goRowSelect));
  grid.SetTag(7);
  grid.ColWidths = {64, 120, 5};
  auto* first = static_cast<TColumnItem*>(grid.Columns()->Add());
  first->SetFieldName(u"IBAN");
  first->SetWidth(200);
  // This item gets no width, so reading back must give the 64 it starts with.
  static_cast<TColumnItem*>(grid.Columns()->Add())->SetFieldName(u"Amount");
  // Owned by the grid, so it is streamed within it and freed with it.
  auto* child = new TGridLike(&grid);
  child->SetName(u"Inner");
  child->SetCaption(u"inner");

  TMemoryStream stream;
  WriteComponentToStream(stream, &grid);
  const auto* bytes = static_cast<const char*>(stream.Memory());
  EXPECT_EQ(std::string(bytes, 4), "TPF0");
  // After the four signature bytes comes the class name, led by its length: 9 and then nine
  // letters, ten bytes in all.
  EXPECT_EQ(std::string(bytes + 4, 10), "\x09TGridLike");

  // Writing left the position at the end.
  stream.SetPosition(0);
  TGridLike copy(nullptr);
  ReadComponentFromStream(stream, &copy);
  EXPECT_EQ(copy.GetName(), u"Grid1");
  EXPECT_EQ(copy.Caption(), u"Účty");
  EXPECT_TRUE(copy.ReadOnly());
  EXPECT_EQ(copy.Ratio(), 0.25);
  EXPECT_EQ(copy.Options(), (1 << goEditing) | (1 << goRowSelect));
  EXPECT_EQ(copy.GetTag(), 7);
  EXPECT_EQ(copy.ColWidths, (std::vector<int>{64, 120, 5}));
  ASSERT_EQ(copy.Columns()->Count(), 2);
  EXPECT_EQ(static_cast<TColumnItem*>(copy.Columns()->Items(0))->FieldName(), u"IBAN");
  EXPECT_EQ(static_cast<TColumnItem*>(copy.Columns()->Items(0))->Width(), 200);
  EXPECT_EQ(static_cast<TColumnItem*>(copy.Columns()->Items(1))->Width(), 64);
  auto* inner = dynamic_cast<TGridLike*>(copy.FindComponent(u"Inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Caption(), u"inner");
  EXPECT_EQ(copy.LoadedCount, 1);
  EXPECT_EQ(inner->LoadedCount, 1);
  EXPECT_FALSE(copy.ComponentState().Contains(csLoading));
  // The reader takes up the whole stream, with no byte left over after the last end mark.
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST_F(FilerTest, PersistentClassesAreFoundByNameWhileRegistered) {
  EXPECT_EQ(GetClass(u"TColumnItem"), nullptr);
  RegisterClasses({&TColumnItem::StaticClassInfo(), &TGridLike::StaticClassInfo()});
  // The lookup ignores the case of letters.
  EXPECT_EQ(GetClass(u"tcolumnitem"), &TColumnItem::StaticClassInfo());
  EXPECT_EQ(GetClass(u"TGridLike"), &TGridLike::StaticClassInfo());
  UnRegisterClasses({&TColumnItem::StaticClassInfo()});
  EXPECT_EQ(GetClass(u"TColumnItem"), nullptr);
  EXPECT_EQ(GetClass(u"TGridLike"), &TGridLike::StaticClassInfo());
  UnRegisterClasses({&TGridLike::StaticClassInfo()});
  // The fixture's factory for TGridLike is still registered at this point, so factories and this
  // class list are kept apart.
  EXPECT_EQ(GetClass(u"TGridLike"), nullptr);
}

TEST_F(FilerTest, AStreamThatDoesNotFitRaisesAReadError) {
  TGridLike grid(nullptr);
  grid.SetName(u"Grid1");
  TMemoryStream good;
  WriteComponentToStream(good, &grid);

  struct TCase {
    const char* Name;
    std::function<void(TMemoryStream&)> Spoil;
    String Message;
  };
  const TCase cases[] = {
      {"signature", [](TMemoryStream& s) { static_cast<char*>(s.Memory())[0] = 'X'; }, String(SInvalidStreamFormat)},
      {"class", [](TMemoryStream& s) { static_cast<char*>(s.Memory())[5] = 'X'; }, String(SInvalidStreamFormat)},
      {"empty", [](TMemoryStream& s) { s.SetSize(0); }, String(SInvalidStreamFormat)},
      {"cut", [](TMemoryStream& s) { s.SetSize(s.Size() - 3); }, String(SReadError)},
  };
  // Byte 0 belongs to the signature. Byte 5 is the first letter of the class name, after four
  // signature bytes and one length byte. The cut takes away the last three bytes, so the reader
  // runs out while it still expects data.
  for (const TCase& c : cases) {
    TMemoryStream stream;
    // Each case spoils its own copy, so the good stream serves them all.
    stream.LoadFromStream(good);
    c.Spoil(stream);
    stream.SetPosition(0);
    TGridLike target(nullptr);
    try {
      ReadComponentFromStream(stream, &target);
      ADD_FAILURE() << c.Name << ": read";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Name;
    }
  }

  // A property neither published nor defined.
  TMemoryStream unknown;
  {
    // Writes by hand what the component writer would: signature, class, name, then one property
    // with its value. The first list end closes the properties, the second the owned components.
    TComponentWriter writer(unknown);
    writer.WriteSignature();
    writer.WriteStr(u"TGridLike");
    writer.WriteStr(u"Grid1");
    writer.WriteStr(u"Bogus");
    writer.WriteInteger(1);
    writer.WriteListEnd();
    writer.WriteListEnd();
  }
  unknown.SetPosition(0);
  TGridLike target(nullptr);
  try {
    ReadComponentFromStream(unknown, &target);
    ADD_FAILURE() << "read";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), u"Error reading Grid1.Bogus: Property Bogus does not exist");
  }
}

TEST_F(FilerTest, ControlsStreamTheirPlacesAndComeBackAsChildren) {
  // The fixture registers TGridLike alone, so the reader needs this factory to make the panel.
  RegisterComponentClass(u"TWinControl", [](TComponent* AOwner) -> TComponent* { return new TWinControl(AOwner); });
  TWinControl root(nullptr);
  root.SetName(u"Form1");
  root.SetBounds(0, 0, 300, 200);
  auto* panel = new TWinControl(&root);
  panel->SetName(u"Panel1");
  panel->SetParent(&root);
  panel->SetBounds(10, 20, 100, 50);
  panel->SetHint(u"Zostatok");
  panel->SetAlign(alTop);
  panel->SetVisible(false);
  TMemoryStream stream;
  WriteComponentToStream(stream, &root);
  stream.SetPosition(0);

  TWinControl copy(nullptr);
  ReadComponentFromStream(stream, &copy);
  // Done before the first assertion that can leave the function, so the registration does not stay
  // behind.
  UnRegisterComponentClass(u"TWinControl");
  auto* read = dynamic_cast<TWinControl*>(copy.FindComponent(u"Panel1"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Parent(), &copy);
  EXPECT_EQ(read->Hint(), u"Zostatok");
  EXPECT_EQ(read->Align(), alTop);
  EXPECT_FALSE(read->Visible());
  // The height is the part of the panel's size that top alignment leaves to the control, so it
  // must come from the stream.
  EXPECT_EQ(read->Height(), 50);
  EXPECT_EQ(copy.Width(), 300);
}

}  // namespace
}  // namespace kx::test
