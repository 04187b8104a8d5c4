/*
 * Tests how a project extension checks its arguments before calling a hook, and how an extension
 * list passes events on to its members in registration order. TRecording writes the hooks it
 * reaches into the fixture's journal, while TFakeProject collects the log lines, so a test reads
 * call order from one and framing from the other. The fixture connects the list to an application
 * context before anything is registered, because registration hands that context on to the
 * extension. Registering itself journals a Connect entry, so tests that compare later events clear
 * the journal first.
 */
#include "app/uProjectExtensions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/uProjectExtension.h"
#include "core/KxCoreStartup.h"
#include "fakes/FakeAppServices.h"

namespace kx {
namespace {

using Journal = std::vector<String>;

// Records what the extensions write through it.
class TFakeProject : public TKRLInterfacedObject, public IKxProject {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProject)
 public:
  struct TLine {
    TKxFineLogLevel level;
    String text;
    bool operator==(const TLine&) const = default;
  };
  void SetErrorExitCode() override {}
  void Log(TKxFineLogLevel ALevel, StringView AText) override { lines.push_back({ALevel, String(AText)}); }
  void LogFmt(TKxFineLogLevel ALevel, StringView AText, FormatArgs AParams) override {
    // Formatted before it is stored, so expected lines hold the final text whichever of Log and
    // LogFmt wrote them.
    lines.push_back({ALevel, Format(AText, AParams)});
  }
  String ApplicationTitle() override { return u"Title"; }
  std::int32_t GetExitCode() override { return 0; }
  Ref<IInterface> GetApplication() override { return nullptr; }

  std::vector<TLine> lines;
};

// Journals every hook it reaches as "<name>.<hook>"; can be told to raise in one of them.
class TRecording : public TKxProjectExtension {
 public:
  // The journal is borrowed as a raw pointer and must outlive the extension, whose final release
  // can still write a Dispose entry.
  TRecording(String AName, Journal* AJournal) : fName(std::move(AName)), fJournal(AJournal) {}
  String ClassName() const override { return fName; }
  // Takes the bare hook name as passed to Note, without the extension's name: u"Initialize"
  // matches, u"B.Initialize" does not.
  String failIn;

 protected:
  // The entry is pushed before the throw, so a hook told to fail still shows in the journal as the
  // last one reached.
  void Note(const char16_t* AHook) {
    fJournal->push_back(fName + u"." + AHook);
    if (failIn == AHook) throw EAbort(fName + u" failed");
  }
  void DoDispose() override { Note(u"Dispose"); }
  void DoOnError(IKxProject*, const Exception*, const String&) override { Note(u"OnError"); }
  void DoOnAbort(IKxProject*) override { Note(u"OnAbort"); }
  void DoOnUnhandledException(IKxProject*, const Exception*, const String&) override { Note(u"OnUnhandledException"); }
  void DoRegisterAplicationContextExtensions(IKxProject*, IKxApplicationContext* ATop) override {
    Note(ATop == nullptr ? u"Register(nil)" : u"Register");
  }
  void DoInitializeAplicationContextExtensions(IKxProject*, IKxApplicationContext* ATop) override {
    Note(ATop == nullptr ? u"Initialize(nil)" : u"Initialize");
  }
  void DoDisconnectedFromServer(IKxProject*, bool) override { Note(u"DisconnectedFromServer"); }
  void DoRunPreparation(IKxProject*) override { Note(u"RunPreparation"); }
  void DoAfterLogin(IKxProject*, bool) override { Note(u"AfterLogin"); }
  void DoInitializeLifeNotification() override { Note(u"InitializeLifeNotification"); }
  void DoFinalizeLifeNotification() override { Note(u"FinalizeLifeNotification"); }
  void DoConnectToAppContext(const Ref<IKxApplicationContext>&) override { Note(u"Connect"); }
  void DoCheckActiveCodePage(IKxProject*) override { Note(u"CheckActiveCodePage"); }
  void DoCheckLCIDCodePage(IKxProject*) override { Note(u"CheckLCIDCodePage"); }
  void DoCheckSingleVersion(IKxProject*) override { Note(u"CheckSingleVersion"); }
  void DoUpdateConfiguration(IKxProject*) override { Note(u"UpdateConfiguration"); }
  void DoSetNonInteractiveMode(IKxProject*, IKxInteractiveACe*) override { Note(u"SetNonInteractiveMode"); }
  void DoAboutConsoleApplication(IKxProject*) override { Note(u"AboutConsoleApplication"); }
  void DoAboutFinishConsoleApplication(IKxProject*) override { Note(u"AboutFinishConsoleApplication"); }
  void DoStop(IKxProject*) override { Note(u"Stop"); }

 private:
  String fName;
  Journal* fJournal;
};

using Event = std::function<void(IKxProjectExtension&, IKxProject*)>;

// Every event that takes a project, with the project argument it is given.
const std::vector<std::pair<const char*, Event>>& ProjectEvents() {
  static const std::vector<std::pair<const char*, Event>> events = {
      {"OnError", [](IKxProjectExtension& X, IKxProject* P) { X.OnError(P, nullptr, u"m"); }},
      {"OnAbort", [](IKxProjectExtension& X, IKxProject* P) { X.OnAbort(P); }},
      {"OnUnhandledException", [](IKxProjectExtension& X, IKxProject* P) { X.OnUnhandledException(P, nullptr, u""); }},
      {"Register",
       [](IKxProjectExtension& X, IKxProject* P) {
         // Held in a local so that the context lives through the call; this event refuses a nil
         // top context even when the project is given.
         auto top = MakeRef<fakes::TFakeApplicationContext>();
         X.RegisterAplicationContextExtensions(P, top.get());
       }},
      {"Initialize",
       [](IKxProjectExtension& X, IKxProject* P) { X.InitializeAplicationContextExtensions(P, nullptr); }},
      {"DisconnectedFromServer", [](IKxProjectExtension& X, IKxProject* P) { X.DisconnectedFromServer(P, true); }},
      {"RunPreparation", [](IKxProjectExtension& X, IKxProject* P) { X.RunPreparation(P); }},
      {"AfterLogin", [](IKxProjectExtension& X, IKxProject* P) { X.AfterLogin(P, true); }},
      {"CheckActiveCodePage", [](IKxProjectExtension& X, IKxProject* P) { X.CheckActiveCodePage(P); }},
      {"CheckLCIDCodePage", [](IKxProjectExtension& X, IKxProject* P) { X.CheckLCIDCodePage(P); }},
      {"CheckSingleVersion", [](IKxProjectExtension& X, IKxProject* P) { X.CheckSingleVersion(P); }},
      {"UpdateConfiguration", [](IKxProjectExtension& X, IKxProject* P) { X.UpdateConfiguration(P); }},
      {"SetNonInteractiveMode", [](IKxProjectExtension& X, IKxProject* P) { X.SetNonInteractiveMode(P, nullptr); }},
      {"AboutConsoleApplication", [](IKxProjectExtension& X, IKxProject* P) { X.AboutConsoleApplication(P); }},
      {"AboutFinishConsoleApplication",
       [](IKxProjectExtension& X, IKxProject* P) { X.AboutFinishConsoleApplication(P); }},
      {"Stop", [](IKxProjectExtension& X, IKxProject* P) { X.Stop(P); }},
  };
  return events;
}

class ProjectExtensions : public ::testing::Test {
 protected:
  // The core is started before the objects are made, and the list is connected here because
  // registering into an unconnected list raises.
  void SetUp() override {
    InitializeKxCore();
    context = MakeRef<fakes::TFakeApplicationContext>();
    project = MakeRef<TFakeProject>();
    list = MakeRef<TKxProjectExtensions>();
    list->ConnectToAppContext(Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(context.get())));
  }
  // The list goes before the core is finalised. Extensions that it alone still holds are disposed
  // here and write to the journal, which is still alive.
  void TearDown() override {
    list = nullptr;
    FinalizeKxCore();
  }
  Ref<TRecording> Add(const char16_t* AName) {
    auto extension = MakeRef<TRecording>(AName, &journal);
    list->RegisterExtension(Ref<IKxProjectExtension>(extension.get()));
    return extension;
  }

  // Members are destroyed in reverse order of declaration, so the journal, declared first,
  // outlives the references below it.
  Journal journal;
  Ref<fakes::TFakeApplicationContext> context;
  Ref<TFakeProject> project;
  Ref<TKxProjectExtensions> list;
};

// Runs each event twice on an extension that is in no list: a nil project must raise, and a real
// one must reach exactly one hook.
TEST_F(ProjectExtensions, EveryEventWithoutAProjectRaisesBeforeItsHook) {
  auto extension = MakeRef<TRecording>(u"A", &journal);
  for (const auto& [name, event] : ProjectEvents()) {
    SCOPED_TRACE(name);
    try {
      event(*extension, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const EProjectException& E) {
      EXPECT_EQ(E.ClassName(), u"EProjectException");
      EXPECT_EQ(E.Message(), u"Project cannot be nil!");
    }
    journal.clear();
    event(*extension, project.get());
    EXPECT_EQ(journal.size(), 1u);
  }
  // These two events take no project, so they have nothing to refuse and are left out of
  // ProjectEvents.
  EXPECT_NO_THROW(extension->InitializeLifeNotification());
  EXPECT_NO_THROW(extension->FinalizeLifeNotification());
  // The base's hooks do nothing, whatever the event.
  auto plain = MakeRef<TKxProjectExtension>();
  for (const auto& [name, event] : ProjectEvents()) EXPECT_NO_THROW(event(*plain, project.get())) << name;
}

// Both calls get a nil top context. Register raises before its hook and Initialize passes the nil
// on, so the journal holds the single entry A.Initialize(nil). The extension is not put in a list,
// so no Connect entry precedes it.
TEST_F(ProjectExtensions, RegisterNeedsATopContextAndInitialiseDoesNot) {
  auto extension = MakeRef<TRecording>(u"A", &journal);
  try {
    extension->RegisterAplicationContextExtensions(project.get(), nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const EProjectExceptionNilTopAppContext& E) {
    EXPECT_EQ(E.Message(), u"TopAppContext cannot be nil!");
  }
  extension->InitializeAplicationContextExtensions(project.get(), nullptr);
  EXPECT_EQ(journal, Journal{u"A.Initialize(nil)"});
}

// The lines nest: the list's enter comes first, then an enter and leave pair for A and for B, then
// the list's leave. Two extensions thus give 2 + 2 * 2 = 6 lines, and leave lines carry no text.
TEST_F(ProjectExtensions, InitialiseWritesTheListsAndEachExtensionsLines) {
  Add(u"A");
  Add(u"B");
  list->InitializeAplicationContextExtensions(project.get(), context.get());
  const std::vector<TFakeProject::TLine> expected = {
      {llEnter, u"InitializeAplicationContextExtensions"},
      {llEnter, u"A.InitializeAplicationContextExtensions"},
      {llLeave, u""},
      {llEnter, u"B.InitializeAplicationContextExtensions"},
      {llLeave, u""},
      {llLeave, u""},
  };
  EXPECT_EQ(project->lines, expected);
}

// Without members the list still writes its own enter and leave pair for Register and Initialize.
// RunPreparation adds no line, which is why three calls give four lines.
TEST_F(ProjectExtensions, EmptyListStillFramesRegisterAndInitialise) {
  list->RegisterAplicationContextExtensions(project.get(), context.get());
  list->InitializeAplicationContextExtensions(project.get(), context.get());
  list->RunPreparation(project.get());
  const std::vector<TFakeProject::TLine> expected = {
      {llEnter, u"RegisterAplicationContextExtensions"},
      {llLeave, u""},
      {llEnter, u"InitializeAplicationContextExtensions"},
      {llLeave, u""},
  };
  EXPECT_EQ(project->lines, expected);
}

// An exception from one hook ends the broadcast at once and reaches the caller: A and B are
// journalled, C is not called.
TEST_F(ProjectExtensions, BroadcastStopsAtTheFirstExtensionThatRaises) {
  Add(u"A");
  Add(u"B")->failIn = u"RunPreparation";
  Add(u"C");
  journal.clear();
  EXPECT_THROW(list->RunPreparation(project.get()), EAbort);
  EXPECT_EQ(journal, (Journal{u"A.RunPreparation", u"B.RunPreparation"}));

  // The raising extension's own leave line and the list's are missing too.
  Add(u"D")->failIn = u"Initialize";
  project->lines.clear();
  journal.clear();
  // B fails only in RunPreparation, so Initialize gets past A, B and C and raises in D, whose
  // enter line is then the last one written.
  EXPECT_THROW(list->InitializeAplicationContextExtensions(project.get(), context.get()), EAbort);
  ASSERT_FALSE(project->lines.empty());
  EXPECT_EQ(project->lines.back(), (TFakeProject::TLine{llEnter, u"D.InitializeAplicationContextExtensions"}));
}

// Registration keeps duplicates: the members are A, B, A, so each event visits A twice.
TEST_F(ProjectExtensions, EventsGoInRegistrationOrderAndTwiceToATwiceRegisteredOne) {
  auto a = Add(u"A");
  list->RegisterExtensions(
      {Ref<IKxProjectExtension>(MakeRef<TRecording>(u"B", &journal).get()), Ref<IKxProjectExtension>(a.get())});
  list->RegisterExtensions({});
  journal.clear();
  list->Stop(project.get());
  list->InitializeLifeNotification();
  EXPECT_EQ(journal, (Journal{u"A.Stop", u"B.Stop", u"A.Stop", u"A.InitializeLifeNotification",
                              u"B.InitializeLifeNotification", u"A.InitializeLifeNotification"}));
}

// The application context is unavailable until registration, which calls Connect and hands over
// the list's own context, the same object and not a new one.
TEST_F(ProjectExtensions, RegistrationConnectsTheExtensionToTheListsContext) {
  auto a = MakeRef<TRecording>(u"A", &journal);
  try {
    a->GetAppContext();
    ADD_FAILURE() << "no exception";
  } catch (const EProjectException& E) {
    EXPECT_EQ(E.Message(), u"Aplikačný kontext nie je k dispozícii!");
  }
  list->RegisterExtension(Ref<IKxProjectExtension>(a.get()));
  EXPECT_EQ(journal, Journal{u"A.Connect"});
  EXPECT_EQ(a->GetAppContext().get(), static_cast<IKxApplicationContext*>(context.get()));
}

TEST_F(ProjectExtensions, RegistrationFailures) {
  try {
    list->RegisterExtension(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const ECannotRegisterNil& E) {
    EXPECT_EQ(E.Message(), u"Cannot register nil extension!");
  }

  // A list never connected: nothing is added.
  auto unconnected = MakeRef<TKxProjectExtensions>();
  try {
    unconnected->RegisterExtension(Ref<IKxProjectExtension>(MakeRef<TRecording>(u"A", &journal).get()));
    ADD_FAILURE() << "no exception";
  } catch (const EProjectException& E) {
    EXPECT_EQ(E.Message(), u"Aplikačný kontext nie je k dispozícii!");
  }
  // The refused extension was released at once and journalled its Dispose, so the journal is
  // emptied before Stop shows that the list has no members.
  journal.clear();
  unconnected->Stop(project.get());
  EXPECT_TRUE(journal.empty());

  // An extension that cannot be connected.
  class TUnconnectable : public TRecording {
   public:
    using TRecording::TRecording;

   protected:
    // Denying just this interface makes the cast to it during registration fail, while the other
    // interfaces stay reachable.
    bool GetInterface(const TGUID& iid, void** obj) override {
      return iid != IKxAppContext2::IID && TRecording::GetInterface(iid, obj);
    }
  };
  EXPECT_THROW(list->RegisterExtension(Ref<IKxProjectExtension>(MakeRef<TUnconnectable>(u"U", &journal).get())),
               EIntfCastError);
}

// Dispose goes through the members in registration order and empties the list. A second Dispose
// and a later event then reach nobody, and a new registration is refused.
TEST_F(ProjectExtensions, DisposeDisposesInRegistrationOrderOnce) {
  auto a = Add(u"A");
  auto b = Add(u"B");
  journal.clear();
  list->Dispose();
  EXPECT_EQ(journal, (Journal{u"A.Dispose", u"B.Dispose"}));
  EXPECT_EQ(a->RefCount(), 1);  // the list let go of them
  journal.clear();
  list->Dispose();
  list->Stop(project.get());
  EXPECT_TRUE(journal.empty());
  EXPECT_THROW(Add(u"C"), EProjectExtensions);
}

// Explicit Dispose and the final release share one run of the hook: with 0 explicit calls the
// release runs it, with 1 or 2 the first call does and the rest add nothing.
TEST_F(ProjectExtensions, AnExtensionDisposesItsResourcesOnceWhateverDisposesIt) {
  for (int explicitDisposes : {0, 1, 2}) {
    journal.clear();
    auto extension = MakeRef<TRecording>(u"E", &journal);
    for (int i = 0; i < explicitDisposes; ++i) extension->Dispose();
    extension = nullptr;  // the final release
    EXPECT_EQ(journal, (Journal{u"E.Dispose"})) << explicitDisposes << " explicit";
  }
  // Through the list: its Dispose, then the last reference dropped.
  auto a = Add(u"A");
  journal.clear();
  list->Dispose();
  a = nullptr;
  EXPECT_EQ(journal, (Journal{u"A.Dispose"}));
}

}  // namespace
}  // namespace kx
