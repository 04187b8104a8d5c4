/*
 * Tests a label whose caption is either bound to a data field or computed by an expression. Setup
 * puts two fake business objects, Alfa and Beta, behind a data set and a data source; a label
 * attached to that source evaluates its expression against the current object and shows the result
 * as its caption. The data set and the label get their object space through the same event
 * handler. The core is started before the data set and labels exist, and the source and data set
 * are dropped before it is shut down.
 */
#include "dialogs/uKxLabel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DialogsTestSupport.h"
#include "core/KxCoreStartup.h"
#include "core/iKRLBuffers.h"
#include "data/uKxObjectDataSet.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/FakeReportChannels.h"
#include "fakes/SeededObjectDataSet.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Filer.h"
#include "script/uEvalObj.h"

namespace kx {
namespace label_test {
namespace {

using fakes::TFakeBusinessObject;
using fakes::TFakeBusinessObjectSpace;
using fakes::TFakeMoniker;

constexpr TGUID kClass = TGUID::FromLiteral("{7D3E2A10-5C4B-4F6A-9E8D-1A2B3C4D5E60}");

// Reading a protected field raises the data-protection error, as the business layer does.
class TProtectedObject : public TFakeBusinessObject {
 public:
  using TFakeBusinessObject::TFakeBusinessObject;
  // The check runs before the base call, so a request for SECRET fails as a whole, even if other
  // fields were asked for with it. With AIgnoreDataProtection set, the values are read as usual.
  void GetFieldValues(TKxParameters* AParams, bool AIgnoreDataProtection) override {
    for (int i = 0; i < AParams->Count(); ++i)
      if (!AIgnoreDataProtection && AParams->GetParam(i)->Name() == u"SECRET") throw EDataProtection(u"chránené");
    TFakeBusinessObject::GetFieldValues(AParams, AIgnoreDataProtection);
  }
};

using TRows = fakes::TSeededObjectDataSet;

class KxLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    space_->appContext->RegisterExtension(IKxReportChannels::IID,
                                          Ref<IInterface>(static_cast<IKxReportChannels*>(channels_.get())));
    // The class description lists the same three fields, with the same numbers and types, as Row
    // gives to its objects; keep the two lists in step.
    space_->Dummy(kClass)->AddField(u"ID", 1, dtInteger).AddField(u"NAME", 2, dtString).AddField(u"SECRET", 3,
                                                                                                  dtInteger);
    rows_ = std::make_unique<TRows>();
    rows_->SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&KxLabelTest::Space>(this));
    rows_->SetBusinessObjectCLSID(KRLGuid::Pack(kClass));
    // ID is the one field created on the data set here. NAME and SECRET are added to the business
    // objects, so an expression showing a name has to read it from the current object.
    TField* field = new TIntegerField(rows_.get());
    field->SetFieldName(u"ID");
    field->SetDataSet(rows_.get());
    rows_->seed = {Row(u"0000000001", u"Alfa"), Row(u"0000000002", u"Beta")};
    source_ = std::make_unique<TDataSource>(nullptr);
    source_->SetDataSet(rows_.get());
  }
  void TearDown() override {
    // Left to the fixture's destructor, these two would be freed after FinalizeKxCore. The source
    // goes first because it points to the data set.
    source_.reset();
    rows_.reset();
    FinalizeKxCore();
  }
  Ref<IKxObjectSpace> Space(TObject*) { return Ref<IKxObjectSpace>(static_cast<IKxObjectSpace*>(space_.get())); }
  Ref<IKxBusinessMoniker> Row(const String& AOID, const String& AName) {
    Ref<TProtectedObject> object = MakeRef<TProtectedObject>(kClass, AOID);
    space_->Adopt(object);
    object->AddField(u"ID", 1, dtInteger).AddField(u"NAME", 2, dtString).AddField(u"SECRET", 3, dtInteger);
    object->Value(u"NAME")->SetAsString(AName);
    return MakeRef<TFakeMoniker>(object);
  }
  std::unique_ptr<TKxLabel> Label() {
    auto label = std::make_unique<TKxLabel>(nullptr);
    label->OnGetObjectSpace = TKxOnGetObjectSpaceEvent::Of<&KxLabelTest::Space>(this);
    return label;
  }

  // Members are built in this order and destroyed in reverse, so the fake application services are
  // in place before the channels and the object space exist, and outlive them.
  fakes::InstallFakeAppServices services_;
  Ref<fakes::TFakeReportChannels> channels_ = MakeRef<fakes::TFakeReportChannels>();
  Ref<TFakeBusinessObjectSpace> space_ = MakeRef<TFakeBusinessObjectSpace>();
  std::unique_ptr<TRows> rows_;
  std::unique_ptr<TDataSource> source_;
};

// The data set stays closed, so this checks the swap of link objects and not the caption: setting
// one property clears the other, while the data source survives both swaps.
TEST_F(KxLabelTest, FieldAndExpressionTakeTurnsOnTheSameSource) {
  auto label = Label();
  label->SetDataSource(source_.get());
  label->SetDataField(u"ID");
  ASSERT_NE(dynamic_cast<TKxFieldDataLink*>(label->DataLink()), nullptr);

  label->SetExpression(u"[NAME]");
  EXPECT_NE(dynamic_cast<TKxDBExpressionLink*>(label->DataLink()), nullptr);
  EXPECT_TRUE(label->DataLink()->VisualControl());
  EXPECT_EQ(label->DataSource(), source_.get());
  EXPECT_EQ(label->DataField(), u"");

  label->SetDataField(u"ID");
  EXPECT_EQ(label->Expression(), u"");
  EXPECT_NE(dynamic_cast<TKxFieldDataLink*>(label->DataLink()), nullptr);
  EXPECT_EQ(label->DataSource(), source_.get());
  EXPECT_EQ(label->DataField(), u"ID");
}

TEST_F(KxLabelTest, ShowsTheEvaluatorsTextForTheCurrentObject) {
  struct Case {
    const char16_t* expression;
    String shown;
  };
  // Opening first makes Alfa the current object, so SetExpression fills the caption at once.
  // SECRET raises the protection error in the object, and the label shows five asterisks instead
  // of failing.
  rows_->Open();
  const Case cases[] = {
      {u"[NAME]", u"Alfa"},
      {u"'Firma ' + [NAME]", u"Firma Alfa"},
      {u"[SECRET]", u"*****"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.expression));
    auto label = Label();
    label->SetDataSource(source_.get());
    label->SetExpression(c.expression);
    EXPECT_EQ(label->Caption(), c.shown);
  }
  // A failing expression shows the error text the evaluator gives.
  auto label = Label();
  label->SetDataSource(source_.get());
  label->SetExpression(u"[NOPE]");
  // The expected text comes from a separate evaluator over the same object, so the test does not
  // fix the wording. The check for a non-empty text keeps two empty strings from passing as equal.
  TKxObjectEvaluator evaluator;
  String expected;
  evaluator
      .EvalDisplay(rows_->GetCurrentObject(), nullptr, u"[NOPE]", String())
      .ResultString(expected);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(label->Caption(), expected);
}

TEST_F(KxLabelTest, ABlankExpressionKeepsTheCaption) {
  rows_->Open();
  auto label = Label();
  label->SetCaption(u"Pevný text");
  label->SetDataSource(source_.get());
  // Three spaces count as no expression: no evaluator is created and the caption set by hand
  // stays.
  label->SetExpression(u"   ");
  EXPECT_EQ(label->Caption(), u"Pevný text");
  EXPECT_EQ(label->Evaluator(), nullptr);
  // Without a data source nothing is evaluated either.
  auto alone = Label();
  alone->SetCaption(u"Sám");
  alone->SetExpression(u"[NAME]");
  EXPECT_EQ(alone->Caption(), u"Sám");
}

TEST_F(KxLabelTest, ReevaluatesOnActivationAndChangesAndOnRecordsOnlyWhenAsked) {
  for (const bool onRecord : {false, true}) {
    SCOPED_TRACE(onRecord);
    auto label = Label();
    label->SetEvaluateOnRecordChange(onRecord);
    label->SetDataSource(source_.get());
    label->SetExpression(u"[NAME]");
    EXPECT_EQ(label->Caption(), u"");
    rows_->Open();
    EXPECT_EQ(label->Caption(), u"Alfa");
    // The x marks the caption, so that a new evaluation can be told from none at all.
    label->SetCaption(u"x");
    rows_->Next();
    EXPECT_EQ(label->Caption(), u"Beta");
    // A change of a field of the record.
    label->SetCaption(u"x");
    rows_->Edit();
    // ID goes to 5 while the expression reads NAME, so a new evaluation gives Beta again. With the
    // flag off the x stays; with it on the caption turns back to Beta.
    rows_->FieldByName(u"ID")->SetAsInteger(5);
    EXPECT_EQ(label->Caption(), onRecord ? u"Beta" : u"x");
    // Both rounds share one data set. The edit is dropped and the set closed, because the next
    // round expects an empty caption before Open.
    rows_->Cancel();
    rows_->Close();
  }
}

TEST_F(KxLabelTest, WithoutACurrentObjectTheCaptionIsEmpty) {
  rows_->seed.clear();
  rows_->Open();
  auto label = Label();
  label->SetCaption(u"x");
  label->SetDataSource(source_.get());
  label->SetExpression(u"[NAME]");
  EXPECT_EQ(label->Caption(), u"");
}

TEST_F(KxLabelTest, TakesOneReportChannelForItsObjectSpaceAndReleasesIt) {
  rows_->Open();
  {
    auto label = Label();
    label->SetDataSource(source_.get());
    label->SetExpression(u"[NAME]");
    // The second expression has to go on using the channel taken for the first; a channel for each
    // evaluation would make the count below 2.
    label->SetExpression(u"[ID]");
    ASSERT_NE(label->Evaluator(), nullptr);
    ASSERT_EQ(channels_->channels.size(), 1u);
    const auto& [name, channel] = *channels_->channels.begin();
    EXPECT_EQ(label->Evaluator()->ReportChannel(), name);
    EXPECT_EQ(channel->data.ObjectSpace.get(), static_cast<IKxObjectSpace*>(space_.get()));
  }
  EXPECT_TRUE(channels_->channels.empty());
}

TEST_F(KxLabelTest, PublishesItsExpressionProperties) {
  auto label = Label();
  EXPECT_TRUE(IsPublishedProp(label.get(), u"Expression"));
  EXPECT_TRUE(IsPublishedProp(label.get(), u"EvaluateOnRecordChange"));
  EXPECT_TRUE(IsPublishedProp(label.get(), u"DataField"));
}

// The editor's search panel makes its labels by class name once the dialogs layer is up.
class KxLabelRegistrationTest : public test::DialogsTest {};

TEST_F(KxLabelRegistrationTest, TheDialogsLayerMakesItByClassName) {
  std::unique_ptr<TComponent> made(CreateRegisteredComponent(u"TKxLabel", nullptr));
  EXPECT_NE(dynamic_cast<TKxLabel*>(made.get()), nullptr);
}

}  // namespace
}  // namespace label_test
}  // namespace kx
