/*
 * Checks a frame that creates its form only on first activation, remembering earlier requests and
 * replaying them to the new form. The fake context supplies forms and the settings converter by
 * class id, and all the fakes write into one log, so creation, conversion and form calls read as a
 * single sequence. Settings take a separate path: they sit in the crate under "Frames", in an
 * entry keyed by dock path and frame name. Most tests build a frame with NewFrame, activate it,
 * clear the log and then check one step.
 */
#include "dialogs/uFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "backend/uBackendContext.h"
#include "dialogs/uFrameNull.h"
#include "fakes/ArrayDataSet.h"
#include "persist/uKxParameters.h"
#include "platform/db/DB.h"

namespace kx::test::frames {
namespace {

using Log = std::vector<String>;

// The fake factory compares these ids for equality: kFormClass yields a form tagged "form",
// kConverterClass the converter, and kOtherFormClass a form tagged "other".
constexpr TGUID kFormClass = TGUID::FromLiteral("{5A1E2B3C-0001-4C1D-8E2F-3A4B5C6D7E01}");
constexpr TGUID kOtherFormClass = TGUID::FromLiteral("{5A1E2B3C-0002-4C1D-8E2F-3A4B5C6D7E02}");
constexpr TGUID kConverterClass = TGUID::FromLiteral("{5A1E2B3C-0003-4C1D-8E2F-3A4B5C6D7E03}");

// Turns a crate into text for the log. A missing crate reads "nil", so it can be told from a crate
// with a Width such as "120".
String CrateText(TKxParameters* ACrate) {
  return ACrate == nullptr ? String(u"nil") : ACrate->ParamAsString(u"Width", u"?");
}

// Builds a flat crate with Width at the top level, unlike FramesCrate, which puts it inside a
// frame's entry.
std::unique_ptr<TKxParameters> Crate(const String& AWidth) {
  auto crate = std::make_unique<TKxParameters>();
  auto* width = TKxParameter::CreateFromDataType(dtString, u"Width");
  width->SetAsString(AWidth);
  crate->Add(width);
  return crate;
}

// A form's crate holding one frame's settings list with a "Width".
std::unique_ptr<TKxParameters> FramesCrate(const String& AKey, const String& AWidth) {
  auto crate = std::make_unique<TKxParameters>();
  // Builds two nested lists. AKey must equal the key the frame works out for itself, such as
  // "Pages.Sheet1.Lines", or the frame will not find this Width.
  TKxParameter* entry = crate->GetOrCreateParam(dtList, u"Frames")->AsList()->GetOrCreateParam(dtList, AKey);
  auto* width = TKxParameter::CreateFromDataType(dtString, u"Width");
  width->SetAsString(AWidth);
  entry->Add(width);
  return crate;
}

// A frame form that writes every call it gets into a log shared with the test.
class RecordingForm : public TInterfacedObject,
                      public IKxFrameForm,
                      public IKxFrame,
                      public IKxFrameControllerInjection,
                      public IKxDisposable,
                      public IKxAppContext2,
                      public IKxContextualObject2 {
  KX_IMPLEMENTS(TInterfacedObject, IKxFrameForm, IKxFrame, IKxFrameControllerInjection, IKxDisposable,
                IKxAppContext2, IKxContextualObject2)
 public:
  RecordingForm(Log& ALog, String ATag) : fLog(ALog), fTag(std::move(ATag)) {}
  // The tag names the class the form was created from, so "form:Dispose" and "other:Dispose" would
  // be different entries.
  void Note(const String& AText) { fLog.push_back(fTag + u":" + AText); }

  void ParentVisible(bool) override { Note(u"ParentVisible"); }
  void Dock(const Ref<IKxWinControl>& AParent) override { Note(AParent ? u"Dock" : u"Dock nil"); }
  void AfterDocked() override { Note(u"AfterDocked"); }
  TDataSource* GetDataSource() override { return dataSource; }
  void SetDataSource(TDataSource* AValue) override {
    dataSource = AValue;
    Note(u"SetDataSource");
  }
  void ActivateDataSource() override { Note(u"ActivateDataSource"); }
  // The container is kept so a test can check that the form received the very object the frame
  // holds.
  void SetFrameContext(const Ref<IKxFrameContextContainer>& AValue) override {
    frameContext = AValue;
    Note(u"SetFrameContext");
  }

  void Activate() override { Note(u"Activate"); }
  void Deactivate() override { Note(u"Deactivate"); }
  // Stays false even after Activate. A frame that reports true is therefore answering from its own
  // state and not from the form's.
  bool GetActivated() override { return false; }
  void Refresh() override { Note(u"Refresh"); }
  String GetName() override { return name; }
  void SetName(const String& AValue) override {
    name = AValue;
    Note(u"SetName " + AValue);
  }
  void LoadProperties(TKxParameters* ACrate) override { Note(u"LoadProperties " + CrateText(ACrate)); }
  // Writes a fixed Width that differs from the values tests load, so settings that came out of a
  // form can be recognised later.
  void SaveProperties(TKxParameters* ACrate) override {
    Note(u"SaveProperties");
    auto* width = TKxParameter::CreateFromDataType(dtString, u"Width");
    width->SetAsString(u"from form");
    ACrate->Add(width);
  }
  void ResetToDefault() override { Note(u"ResetToDefault"); }
  bool GetReadOnly() override { return false; }
  void SetReadOnly(bool AReadOnly) override { Note(AReadOnly ? u"SetReadOnly true" : u"SetReadOnly false"); }
  void FocusControl(TDataSource*, const String&, bool&) override { Note(u"FocusControl"); }
  bool CanLeave() override { return true; }
  void Resync() override { Note(u"Resync"); }
  void SetFirstFocus() override { Note(u"SetFirstFocus"); }

  void SetFrameController(const Ref<IKxFrameController>& AValue) override {
    Note(AValue ? u"SetFrameController" : u"SetFrameController nil");
  }
  void Dispose() override { Note(u"Dispose"); }
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override {
    Note(AAppContext ? u"ConnectToAppContext" : u"ConnectToAppContext nil");
  }
  void InitContext(const Ref<IKxContext>& AContext) override { Note(AContext ? u"InitContext" : u"InitContext nil"); }

  TDataSource* dataSource = nullptr;
  Ref<IKxFrameContextContainer> frameContext;
  String name;

 private:
  // Refers to the fixture's log, which must outlive the form.
  Log& fLog;
  String fTag;
};

// Fills a new settings entry from an older layout: it reads OldWidth from the whole crate and
// writes it as Width into the entry.
class RecordingConverter : public TInterfacedObject, public IKxFrameSettingsConverter {
  KX_IMPLEMENTS(TInterfacedObject, IKxFrameSettingsConverter)
 public:
  explicit RecordingConverter(Log& ALog) : fLog(ALog) {}
  void Convert(TKxParameters* ACrate, TKxParameters* AEntry) override {
    crates.push_back(ACrate);
    // Counted before the Width is added, so "0" proves the entry was handed over empty.
    fLog.push_back(u"Convert, entry members " + IntToStr(AEntry->Count()));
    auto* width = TKxParameter::CreateFromDataType(dtString, u"Width");
    width->SetAsString(ACrate->ParamAsString(u"OldWidth", u"?"));
    AEntry->Add(width);
  }
  // Kept only to compare addresses. The crates belong to the tests.
  std::vector<TKxParameters*> crates;

 private:
  Log& fLog;
};

// The application context with its class-object factory: each class id makes a new form.
class FactoryContext : public TInterfacedObject, public IKxApplicationContext, public IKxServiceContainer {
  KX_IMPLEMENTS(TInterfacedObject, IKxApplicationContext, IKxServiceContainer)
 public:
  explicit FactoryContext(Log& ALog) : fLog(ALog) {}
  // This context offers no extensions. Each of the three queries clears the output pointer, and
  // they differ only in how they report the absence.
  void GetExtension(const TGUID&, void** AExtension) override { *AExtension = nullptr; }
  bool TryGetExtension(const TGUID&, void** AExtension) override {
    *AExtension = nullptr;
    return false;
  }
  HRESULT QueryExtension(const TGUID&, void** AExtension) override {
    *AExtension = nullptr;
    return E_NOINTERFACE;
  }
  // Creates a new form on each request for a form class. The converter is a single shared object,
  // is returned without a log entry, and is an empty reference when the test has not set one.
  Ref<IInterface> GetService(const TGUID& AKey) override {
    if (AKey == kConverterClass) return Ref<IInterface>(static_cast<IKxFrameSettingsConverter*>(converter.get()));
    // Whatever id is neither the converter's nor kFormClass counts as "other".
    const String tag = AKey == kFormClass ? u"form" : u"other";
    fLog.push_back(u"create " + tag);
    Ref<RecordingForm> form = MakeRef<RecordingForm>(fLog, tag);
    // The extra reference keeps a form readable after the frame has let go of it.
    forms.push_back(form);
    return Ref<IInterface>(static_cast<IKxFrameForm*>(form.get()));
  }
  Ref<IInterface> GetClassRegistryObject(const TGUID&) override { return nullptr; }

  Ref<RecordingConverter> converter;
  std::vector<Ref<RecordingForm>> forms;

 private:
  Log& fLog;
};

// A dock that reports a chosen page path, the first half of a frame's settings key. It lies on a
// visible page.
class PathDock : public TInterfacedObject, public IKxWinControl {
  KX_IMPLEMENTS(TInterfacedObject, IKxWinControl)
 public:
  explicit PathDock(String APath) : fPath(std::move(APath)) {}
  TWinControl* GetParent() override { return nullptr; }
  void SetParent(TWinControl*) override {}
  TWinControl* GetControl() override { return nullptr; }
  String TabbedParentPath() override { return fPath; }
  bool IsOnVisiblePage() override { return true; }

 private:
  String fPath;
};

// Collects handlers instead of attaching them to a dataset, so a test can see whether one was
// added or removed and can invoke it itself.
class RecordingDatasetEvents : public TInterfacedObject, public IKxDatasetEvents {
  KX_IMPLEMENTS(TInterfacedObject, IKxDatasetEvents)
 public:
  void AddEvent(const Ref<IKxDataSetNotifyEventHandler>& AEvent) override { added.push_back(AEvent); }
  void RemoveEvent(const Ref<IKxDataSetNotifyEventHandler>& AEvent) override { removed.push_back(AEvent); }
  std::vector<Ref<IKxDataSetNotifyEventHandler>> added;
  std::vector<Ref<IKxDataSetNotifyEventHandler>> removed;
};

// Supplies an empty log and a context that creates the recording forms.
class FrameTest : public ::testing::Test {
 protected:
  // Prepares what activation needs but does not activate. No form exists yet, so these steps leave
  // the log empty.
  Ref<TKxFrame> NewFrame(const String& AName, const String& ADockPath = u"Pages.Sheet1") {
    Ref<TKxFrame> frame = MakeRef<TKxFrame>();
    frame->SetName(AName);
    frame->SetDock(MakeRef<PathDock>(ADockPath));
    frame->SetCLSID(kFormClass);
    frame->ConnectToAppContext(fContext);
    return frame;
  }
  // Comes before fContext so that it is destroyed later, since the context and its forms write
  // into it.
  Log fLog;
  Ref<FactoryContext> fContext = MakeRef<FactoryContext>(fLog);
};

TEST_F(FrameTest, FirstActivationCreatesConnectsDocksAndReplaysInOrder) {
  Ref<TKxFrame> frame = NewFrame(u"Lines");
  TDataSource source(nullptr);
  frame->SetDataSource(&source);
  // The key joins the dock path of NewFrame and the frame's name: "Pages.Sheet1" and "Lines".
  auto crate = FramesCrate(u"Pages.Sheet1.Lines", u"120");
  frame->LoadProperties(crate.get());
  frame->SetReadOnly(true);
  frame->Resync();  // dropped before creation
  frame->SetFirstFocus();
  EXPECT_FALSE(frame->GetActivated());

  frame->Activate();
  EXPECT_TRUE(frame->GetActivated());
  // The replay has its own fixed order. Contexts come before docking, the data source before
  // AfterDocked, and the loaded settings before the read-only state. The controller and the
  // context are nil because none was given. Refresh appears although nobody asked for it, while
  // the dropped Resync is missing.
  EXPECT_EQ(fLog, (Log{u"create form", u"form:SetFrameController nil", u"form:SetFrameContext",
                       u"form:ConnectToAppContext", u"form:InitContext nil", u"form:Dock", u"form:SetDataSource",
                       u"form:AfterDocked", u"form:SetName Lines", u"form:ActivateDataSource",
                       u"form:LoadProperties 120", u"form:SetReadOnly true", u"form:Refresh", u"form:SetFirstFocus",
                       u"form:Activate"}));
  EXPECT_EQ(fContext->forms.at(0)->dataSource, &source);
  EXPECT_EQ(fContext->forms.at(0)->frameContext.get(), frame->GetFrameContext().get());

  // Again while visible: nothing is created or replayed, the data source and the form are activated.
  fLog.clear();
  frame->Activate();
  EXPECT_EQ(fLog, (Log{u"form:ActivateDataSource", u"form:Activate"}));
}

TEST_F(FrameTest, StatesFollowActivationDeactivationAndClassChanges) {
  Ref<TKxFrame> frame = NewFrame(u"Lines");
  // Without a form there is nothing to deactivate: the call changes no state and does not create
  // one.
  frame->Deactivate();
  EXPECT_FALSE(frame->GetActivated());
  EXPECT_TRUE(fLog.empty());

  frame->Activate();
  fLog.clear();
  frame->Deactivate();
  EXPECT_FALSE(frame->GetActivated());
  EXPECT_EQ(fLog, (Log{u"form:Deactivate"}));

  // A hidden frame remembers a refresh and replays it on the next activation.
  fLog.clear();
  frame->Refresh();
  frame->Activate();
  // Refresh stands after ActivateDataSource, which shows it was held back until activation.
  // Settings and docking are not repeated, because the form already exists.
  EXPECT_EQ(fLog, (Log{u"form:ActivateDataSource", u"form:Refresh", u"form:Activate"}));

  fLog.clear();
  // Setting the same class id again must keep the form, or it would be lost with its contents for
  // no change.
  frame->SetCLSID(kFormClass);
  EXPECT_TRUE(frame->GetActivated());
  EXPECT_TRUE(fLog.empty());

  // A different id disposes the form and takes the frame back to its state before creation. The
  // new form comes with the next Activate, not here.
  frame->SetCLSID(kOtherFormClass);
  EXPECT_FALSE(frame->GetActivated());
  EXPECT_EQ(fLog, (Log{u"form:Dispose"}));
  EXPECT_EQ(frame->GetCLSID(), kOtherFormClass);

  fLog.clear();
  frame->Activate();
  EXPECT_EQ(fLog.at(0), u"create other");
  EXPECT_TRUE(frame->GetActivated());
}

TEST_F(FrameTest, ActivationWithoutClassIdRaisesAndTriesAgainLater) {
  // Built by hand, because NewFrame would already set a class id.
  Ref<TKxFrame> frame = MakeRef<TKxFrame>();
  frame->ConnectToAppContext(fContext);
  try {
    frame->Activate();
    FAIL() << "no error";
  } catch (const ENewAndDock& e) {
    EXPECT_EQ(e.Message(), u"Parameter ACLSID must be specified");
  }
  // The failed attempt must leave the frame not activated, so that the same call can succeed once
  // the id is known.
  EXPECT_FALSE(frame->GetActivated());
  frame->SetCLSID(kFormClass);
  frame->Activate();
  EXPECT_TRUE(frame->GetActivated());
  // The first entry belongs to the second attempt, so the failed one did not reach the factory.
  EXPECT_EQ(fLog.at(0), u"create form");
}

// The key is the dock path, a dot and the frame's name. The dot stays even when the path is empty,
// which gives ".Lines".
TEST_F(FrameTest, SettingsLiveUnderFramesByDockPathAndName) {
  struct Case {
    const char* what;
    String dockPath;
    String key;
  };
  const Case cases[] = {
      {"tabbed dock", u"Pages.Sheet1", u"Pages.Sheet1.Lines"},
      {"site form", u"TSiteForm", u"TSiteForm.Lines"},
      {"no page above", u"", u".Lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TKxFrame> frame = NewFrame(u"Lines", c.dockPath);
    TKxParameters crate;
    // Loading from an empty crate changes it: the "Frames" list and the frame's own entry are
    // created on the way.
    frame->LoadProperties(&crate);
    TKxParameter* frames = crate.ParamByName(u"Frames");
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->DataType(), dtList);
    // Has to stop the test on failure, as the next lines read member 0.
    ASSERT_EQ(frames->Count(), 1);
    EXPECT_EQ(frames->Member(0)->Name(), c.key);
    EXPECT_EQ(frames->Member(0)->DataType(), dtList);
  }
}

TEST_F(FrameTest, MissingEntryIsFilledByTheConverterFromTheWholeCrate) {
  fContext->converter = MakeRef<RecordingConverter>(fLog);
  Ref<TKxFrame> frame = NewFrame(u"Lines");
  frame->SetDataConversionCLSID(kConverterClass);
  // This top-level Width is a decoy. The form must end up with 77 from the converter, not with
  // "unused".
  auto crate = Crate(u"unused");
  auto* old = TKxParameter::CreateFromDataType(dtString, u"OldWidth");
  old->SetAsString(u"77");
  crate->Add(old);

  // Conversion happens while loading, before a form exists. The form receives the result when it
  // is created.
  frame->LoadProperties(crate.get());
  ASSERT_EQ(fContext->converter->crates.size(), 1u);
  EXPECT_EQ(fContext->converter->crates.at(0), crate.get());
  EXPECT_EQ(fLog, (Log{u"Convert, entry members 0"}));

  // An entry that exists is not converted again.
  frame->LoadProperties(crate.get());
  // The first load left an entry in the crate, so the second finds it and the converter count
  // stays at 1.
  EXPECT_EQ(fContext->converter->crates.size(), 1u);

  fLog.clear();
  frame->Activate();
  EXPECT_NE(std::find(fLog.begin(), fLog.end(), u"form:LoadProperties 77"), fLog.end());
}

// Equal path and name give an equal key, so what one frame saves is what the other loads.
TEST_F(FrameTest, TwoFramesOfOneNameUnderOnePathShareTheirEntry) {
  Ref<TKxFrame> first = NewFrame(u"Lines");
  Ref<TKxFrame> second = NewFrame(u"Lines");
  TKxParameters crate;
  // The first frame needs a form, since the Width "from form" is written by the form itself.
  first->Activate();
  first->SaveProperties(&crate);
  second->LoadProperties(&crate);
  TKxParameter* frames = crate.ParamByName(u"Frames");
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->Count(), 1);
  fLog.clear();
  second->Activate();
  EXPECT_NE(std::find(fLog.begin(), fLog.end(), u"form:LoadProperties from form"), fLog.end());
}

// A frame the user never opened must not lose its settings when the whole set is saved, so it
// passes on the values it loaded.
TEST_F(FrameTest, NeverCreatedFrameSavesBackWhatItLoaded) {
  Ref<TKxFrame> frame = NewFrame(u"Lines");
  auto loaded = FramesCrate(u"Pages.Sheet1.Lines", u"64");
  frame->LoadProperties(loaded.get());

  TKxParameters saved;
  frame->SaveProperties(&saved);
  // Read from the second crate, which started empty, so the 64 can only have come through the
  // frame.
  TKxParameter* savedEntry = saved.ParamByName(u"Frames")->AsList()->ParamByName(u"Pages.Sheet1.Lines");
  ASSERT_NE(savedEntry, nullptr);
  EXPECT_EQ(CrateText(savedEntry->AsList()), u"64");
  // Neither loading nor saving created a form.
  EXPECT_TRUE(fLog.empty());

  // Loading nil reaches the behaviour as nil: replayed as loading defaults.
  frame->LoadProperties(nullptr);
  // The nil load replaces the remembered 64, so the form is told to load from no crate at all.
  frame->Activate();
  EXPECT_NE(std::find(fLog.begin(), fLog.end(), u"form:LoadProperties nil"), fLog.end());
}

TEST_F(FrameTest, ContextsReachTheCurrentContentAndTheCreatedForm) {
  Ref<TKxFrame> frame = NewFrame(u"Lines");
  frame->Activate();
  fLog.clear();
  frame->ConnectToAppContext(fContext);
  // With a form present the context is passed on at once, and the form's other connection steps
  // are not repeated.
  EXPECT_EQ(fLog, (Log{u"form:ConnectToAppContext"}));
  EXPECT_EQ(frame->GetAppContext().get(), static_cast<IKxApplicationContext*>(fContext.get()));
}

TEST_F(FrameTest, DatasetEventsOnlyForTheOwnDataSource) {
  Ref<TKxFrame> frame = NewFrame(u"Lines");
  TDataSource own(nullptr);
  TDataSource other(nullptr);
  frame->SetDataSource(&own);
  Ref<RecordingDatasetEvents> events = MakeRef<RecordingDatasetEvents>();

  // This call names a source the frame does not use and the next one brings no event object. Both
  // must pass without adding or removing a handler.
  frame->DatasetChangedOn(&other, events);
  frame->DatasetChangedOn(&own, nullptr);
  EXPECT_TRUE(events->added.empty());
  EXPECT_TRUE(events->removed.empty());

  frame->DatasetChangedOn(&own, events);  // no dataset on the source: removed
  EXPECT_EQ(events->removed.size(), 1u);

  test::TArrayDataSet dataSet;
  own.SetDataSet(&dataSet);
  // The same call now adds a handler, because the source has a dataset.
  frame->DatasetChangedOn(&own, events);
  ASSERT_EQ(events->added.size(), 1u);

  // A scroll refreshes the visible frame at once.
  frame->Activate();
  fLog.clear();
  // Calls the handler directly, in place of a real move in the dataset.
  events->added.at(0)->Invoke(&dataSet);
  EXPECT_EQ(fLog, (Log{u"form:Refresh"}));
  // dataSet was declared after own and is destroyed first, so it has to be detached before the
  // test ends.
  own.SetDataSet(nullptr);
}

TEST_F(FrameTest, DisposeReleasesTheForm) {
  Ref<TKxFrame> frame = NewFrame(u"Lines");
  frame->Activate();
  fLog.clear();
  frame->Dispose();
  // The form is disposed directly, without a Deactivate before it.
  EXPECT_EQ(fLog, (Log{u"form:Dispose"}));
}

}  // namespace
}  // namespace kx::test::frames
