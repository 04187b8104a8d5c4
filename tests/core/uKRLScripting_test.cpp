/*
 * Checks the scripting call context and the variants that hold object instances by reference
 * count. A TScriptingContext keeps two stacks, frames and callstack entries, and each thread gets
 * its own through ScriptingContext(). VarARCFromObject wraps an instance in a variant whose copies
 * share one count; clearing the last frees the instance unless it has an owner, was expropriated,
 * is already released or is still held by interfaces. The fixture starts the core with fake
 * services, through which tests set the configuration and read the ARC log. Tests that flip the
 * ARC switch or the use-after-Free check put it back at their end.
 */
#include "core/uKRLScripting.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/KxCoreStartup.h"
#include "core/KxFinalizers.h"
#include "core/KxInterfacedObjects.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeAppServices.h"
#include "platform/rtl/Format.h"

namespace kx {
namespace {

// ---- call context ----

TEST(TScriptingContext, FramesStopAtTheLimitAndLeaveTheStackAsItWas) {
  // The limit bounds the top index, not the number of frames: with 2, frames 0, 1 and 2 fit, and
  // the fourth push throws without changing the stack.
  TScriptingContext context(2);
  for (int i = 0; i < 3; ++i) context.PushFrame(u"Unit", IntToStr(i), u"F");
  EXPECT_EQ(MessageOf<EScriptingStackOverflow>([&] { context.PushFrame(u"Unit", u"3", u"F"); }),
            u"Scripting callstack overflow(max 2)");
  EXPECT_EQ(context.fFrameStackTop, 2);
  EXPECT_EQ(context.fFrameStack[2].Pos, u"2");
  context.PopFrame();
  EXPECT_EQ(context.fFrameStackTop, 1);

  TScriptingContext empty(5);
  // Popping an empty stack does nothing, so the top stays at -1. The arrays start with 100 slots
  // even though the limit is 5.
  empty.PopFrame();
  empty.PopCallstack();
  EXPECT_EQ(empty.fFrameStackTop, -1);
  EXPECT_EQ(empty.fCallstackTop, -1);
  EXPECT_EQ(empty.fFrameStack.size(), 100u);
  EXPECT_EQ(empty.fCallstack.size(), 100u);

  // Past the first hundred the arrays grow as needed.
  TScriptingContext deep(300);
  for (int i = 0; i < 150; ++i) {
    deep.PushFrame(u"U", u"", u"F");
    deep.PushCallstack([] { return String(u"x"); });
  }
  EXPECT_EQ(deep.fFrameStackTop, 149);
  EXPECT_EQ(deep.fCallstackTop, 149);
  EXPECT_GE(deep.fFrameStack.size(), 150u);
}

TEST(TScriptingContext, CallstackListsTheNewestEntryFirst) {
  TScriptingContext context(10);
  // Pushed before any frame exists, so it is tied to frame index -1, for which GetFrameInfo gives
  // an empty text; that is why its line starts with a bare space.
  context.PushCallstack([] { return String(u"outside"); });
  context.PushFrame(u"Orders", u"12:3", u"Main");
  context.PushCallstack([] { return String(u"A"); });
  // The callback is stored here and runs only when Callstack() builds its text. Its exception then
  // becomes a line of that text, without the frame prefix, and the older entries still follow.
  context.PushCallstack([]() -> String { throw EConvertError(u"boom"); });
  context.PushFrame(u"Lib", u"4:1", u"Helper");
  context.PushCallstack([] { return String(u"B"); });
  EXPECT_EQ(context.Callstack(),
            u"\r\nHelper (Lib):  B"
            u"\r\nException: boom"
            u"\r\nMain (Orders):  A"
            u"\r\n outside");
  EXPECT_EQ(context.GetFrameInfo(-1), u"");

  context.PopCallstack();
  EXPECT_EQ(context.fCallstackTop, 2);
  EXPECT_FALSE(context.fCallstack[3].CallstackInfo);
  EXPECT_EQ(context.fCallstack[3].FrameIndex, -1);
  EXPECT_EQ(TScriptingContext(1).Callstack(), u"");
}

class KRLScripting : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxCore(); }
  void TearDown() override { FinalizeKxCore(); }

  // The log's texts at a level, in order.
  std::vector<String> Logged(TKxLogLevel ALevel) const {
    std::vector<String> texts;
    for (const auto& e : services.arcScripting.events)
      if (e.level == ALevel) texts.push_back(e.text);
    return texts;
  }
  bool WasLogged(StringView AText) const {
    for (const auto& e : services.arcScripting.events)
      if (e.text == AText) return true;
    return false;
  }

  // Built before SetUp and destroyed after TearDown, so the fakes are in place for as long as the
  // core runs.
  fakes::InstallFakeAppServices services;
};

template <typename F>
void InThread(F&& AWork) {
  // The finalizers run on the worker itself because they drop the context of the thread that calls
  // them. Joining before the return keeps locals captured by reference alive. An exception leaving
  // AWork would end the program, so callers catch theirs inside.
  std::thread worker([&] {
    AWork();
    CallFinalizeProcs();
  });
  worker.join();
}

TEST_F(KRLScripting, EachThreadHasItsContextWithTheConfiguredLimit) {
  services.client->section[u"ScriptingStackCount"] = u"3";
  TScriptingContext* mine = &ScriptingContext();
  EXPECT_EQ(mine->fScriptingStackCount, 3);
  EXPECT_EQ(&ScriptingContext(), mine);

  TScriptingContext* theirs = nullptr;
  InThread([&] {
    theirs = &ScriptingContext();
    EXPECT_EQ(theirs->fScriptingStackCount, 3);
  });
  EXPECT_NE(theirs, mine);

  // The thread's finalizers drop the context; the next use builds a new one.
  services.client->section[u"ScriptingStackCount"] = u"7";
  // From here on mine points to a dropped context and must not be used.
  CallFinalizeProcs();
  EXPECT_EQ(ScriptingContext().fScriptingStackCount, 7);

  // Before the context subsystem starts: the configuration's default.
  SetApplicationContext(nullptr);
  // A fresh thread is needed, as this one already has a context with limit 7.
  InThread([] { EXPECT_EQ(ScriptingContext().fScriptingStackCount, 1000); });
  // A context without the client extension: the interface-cast error.
  SetApplicationContext(Ref<IKxApplicationContext>(new fakes::TFakeApplicationContext));
  InThread([] { EXPECT_THROW(ScriptingContext(), EIntfCastError); });
}

// ---- ARC variants ----

class TTracked : public TObject {
 public:
  explicit TTracked(int* AFreed) : freed(AFreed) {}
  // The destructor writes to the counter, so the counter must outlive the object.
  ~TTracked() override { ++*freed; }
  String ClassName() const override { return u"TTracked"; }
  int* freed;
};

class TTrackedComponent : public TComponent {
 public:
  TTrackedComponent(TComponent* AOwner, int* AFreed) : TComponent(AOwner), freed(AFreed) {}
  ~TTrackedComponent() override { ++*freed; }
  String ClassName() const override { return u"TTrackedComponent"; }
  int* freed;
};

String Hex(const void* APointer) {
  return Format(u"%x", {static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(APointer))});
}

TEST_F(KRLScripting, CopiesCountAndTheLastClearFreesOnce) {
  int freed = 0;
  int frees = 0;
  auto* object = new TTracked(&freed);
  // This procedure replaces the default free, so it must delete the instance itself. The count
  // goes 1, 2, 3 with the two copies and back to 1 after two clears; the third clear calls it.
  Variant original = VarARCFromObject(object, [&](TObject* AInstance) {
    ++frees;
    delete AInstance;
  });
  EXPECT_EQ(VarType(original), VarARC());
  EXPECT_EQ(VarARCRefCount(original), 1);
  Variant first = original;
  Variant second;
  VarCopy(second, first);
  EXPECT_EQ(VarARCRefCount(second), 3);

  VarClear(first);
  VarClear(original);
  EXPECT_EQ(frees, 0);
  EXPECT_EQ(VarARCRefCount(second), 1);
  VarClear(second);
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(freed, 1);
  EXPECT_TRUE(VarIsEmpty(second));
  EXPECT_EQ(Logged(logInfo), (std::vector<String>{u"arc free instance " + Hex(object) + u": TTracked"}));

  // The default free procedure frees a plain object.
  { Variant v = VarARCFromObject(new TTracked(&freed)); }
  EXPECT_EQ(freed, 2);
}

TEST_F(KRLScripting, ExpropriatedInstancesAreNeverFreed) {
  int freed = 0;
  TTracked object(&freed);
  {
    // The object lives on the stack, so ARC must not delete it. Expropriating through the copy
    // covers v as well, because both share one record.
    Variant v = VarARCFromObject(&object);
    Variant copy = v;
    VarARCExpropriate(copy);
  }
  EXPECT_EQ(freed, 0);
  EXPECT_TRUE(WasLogged(u"instance of type TTracked is expropriated from freeing by ARC"));

  // A collection item belongs to its collection.
  TCollection collection(TCollection::ItemClassOf<TCollectionItem>());
  TCollectionItem* item = collection.Add();
  { Variant v = VarARCFromObject(item); }
  EXPECT_EQ(collection.Count(), 1);

  // Variants of other types are left alone.
  Variant number(5);
  VarARCExpropriate(number);
  EXPECT_EQ(VarToInteger(number), 5);
}

TEST_F(KRLScripting, AnOwnedComponentStaysUntilItsOwnerFreesIt) {
  int freed = 0;
  auto* owner = new TComponent(nullptr);
  auto* child = new TTrackedComponent(owner, &freed);
  // The log prints the address as a TObject*, which need not equal that of the derived pointer,
  // hence the cast.
  const String text = u"instance " + Hex(static_cast<TObject*>(child)) + u" of type TTrackedComponent";
  TARCObserver* observer = nullptr;
  int told = 0;
  {
    // The owner prevents the free when v goes, but the observer stays attached: it is told later,
    // when the owner deletes the child.
    Variant v = VarARCFromObject(child);
    observer = VarARCAttachObserver(v, [&](TObject* AInstance) {
      EXPECT_EQ(AInstance, static_cast<TObject*>(child));
      ++told;
    });
    EXPECT_NE(observer, nullptr);
    EXPECT_EQ(TARCDataVariantType::InfoOf(v.Data())->DebugInfo(), u"ARC: class: TTrackedComponent, rc: 1, owned: -1");
  }
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(told, 0);
  EXPECT_EQ(Logged(logInfo).size(), 0u);

  delete owner;
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(told, 1);
  const std::vector<String> guard = Logged(logNotice);
  ASSERT_FALSE(guard.empty());
  EXPECT_EQ(guard.front(), u"create guard for " + text);
  EXPECT_TRUE(WasLogged(u"guard notification for " + text + u", operation opRemove"));
  EXPECT_TRUE(WasLogged(u"guard notified of freeing " + text));
  EXPECT_EQ(guard.back(), u"guard destroyed " + text);
}

TEST_F(KRLScripting, AComponentFreedElsewhereIsMarkedReleased) {
  int freed = 0;
  auto* component = new TTrackedComponent(nullptr, &freed);
  ScriptingContext().fLastNewType = u"TfsButton";
  // Type and callstack are captured when the variant is made: the entry is popped right afterwards
  // and still appears in the error text.
  ScriptingContext().PushCallstack([] { return String(u"line 7"); });
  Variant v = VarARCFromObject(component);
  ScriptingContext().PopCallstack();
  Variant copy = v;
  delete component;
  EXPECT_EQ(freed, 1);

  EXPECT_EQ(MessageOf<EVariantARCUseAfterInstanceRelease>([&] { VarToInt64(copy); }),
            u"Objekt je použitý po svojom uvoľnení\r\n\r\n"
            u"Scripting type: TfsButton\r\nScripting callstack when created:\r\n\r\n line 7\r\n\r\n"
            u"ARC: class: TTrackedComponent, rc: 2, owned: 0, already released !!!");
  EXPECT_THROW(VarToInt64(copy), EVariantARCInvalidUse);
  VarClear(copy);
  VarClear(v);
  // The last clear finds the instance marked released and only logs it; a second delete would have
  // raised the counter to 2.
  EXPECT_EQ(freed, 1);
  EXPECT_TRUE(WasLogged(u"instance of type TTrackedComponent already released"));
}

TEST_F(KRLScripting, TheUseAfterScriptFreeCheckIsOffUntilSwitchedOn) {
  int freed = 0;
  TTracked object(&freed);
  Variant v = VarARCFromObject(&object);
  // Needed before v goes out of scope, since the default free would delete a stack object.
  VarARCExpropriate(v);
  TARCDataVariantType::InfoOf(v.Data())->MarkAsFreeByScripting();
  EXPECT_EQ(VarToInt64(v), reinterpret_cast<std::intptr_t>(static_cast<TObject*>(&object)));
  SetARCUseAfterScriptingFreeCheck(true);
  const String message = MessageOf<EVariantARCUseAfterScriptingFreeCall>([&] { VarToInt64(v); });
  EXPECT_EQ(message.rfind(u"Objekt je použitý potom, čo sa na ňom v skriptingu zavolala metóda Free\r\n\r\n", 0), 0u);
  EXPECT_NE(message.find(u"ARC: class: TTracked, rc: 1, owned: 0, ownership expropriated"), String::npos);
  SetARCUseAfterScriptingFreeCheck(false);
}

TEST_F(KRLScripting, CastsGiveOnlyTheAddress) {
  int freed = 0;
  TTracked object(&freed);
  Variant v = VarARCFromObject(&object, [](TObject*) {});
  EXPECT_EQ(VarToInt64(v), reinterpret_cast<std::intptr_t>(static_cast<TObject*>(&object)));
  EXPECT_EQ(MessageOf<EVariantARCUnsupportedCastTo>([&] { VarToStr(v); }),
            u"Konverzia z variantov ARC typu do variantov typu 258 nie je podporovaná");
  EXPECT_EQ(MessageOf<EVariantARCUnsupportedCastTo>([&] { VarAsType(v, varInteger); }),
            u"Konverzia z variantov ARC typu do variantov typu 3 nie je podporovaná");
}

TEST_F(KRLScripting, ComparisonsTakeEqualityWithArcVariantsAndBytes) {
  int freed = 0;
  TTracked object(&freed);
  const Variant empty = VarARCFromObject(nullptr);
  const Variant held = VarARCFromObject(&object, [](TObject*) {});
  const Variant again = VarARCFromObject(&object, [](TObject*) {});
  const Variant zero(std::uint8_t{0});
  // A variant without an instance equals the byte 0, whichever side it is on; an integer such as 5
  // is refused rather than compared.
  EXPECT_TRUE(empty == zero);
  EXPECT_TRUE(zero == empty);
  EXPECT_TRUE(held != zero);
  EXPECT_FALSE(held == zero);
  // These two were wrapped separately, so equality goes by the instance they hold.
  EXPECT_TRUE(held == again);
  EXPECT_TRUE(held != empty);
  EXPECT_THROW((void)(held == Variant(5)), EVariantInvalidOpError);
  EXPECT_THROW((void)(Variant(u"x") == held), EVariantInvalidOpError);
  EXPECT_THROW((void)(held < again), EVariantInvalidOpError);
}

TEST_F(KRLScripting, WithArcOffTheVariantIsAPlainAddress) {
  int freed = 0;
  TTracked object(&freed);
  SetARCScriptingSwitch(false);
  {
    // With the switch off no count is kept, so the stack object can be wrapped without a free
    // procedure of its own.
    Variant v = VarARCFromObject(&object);
    EXPECT_EQ(VarType(v), varInt64);
    EXPECT_EQ(VarToInt64(v), reinterpret_cast<std::intptr_t>(static_cast<TObject*>(&object)));
  }
  EXPECT_EQ(freed, 0);
  SetARCScriptingSwitch(true);
}

TEST_F(KRLScripting, ObserversHearOfTheFreeEvenWhenOneOfThemFails) {
  int freed = 0;
  std::vector<int> heard;
  {
    Variant v = VarARCFromObject(new TTracked(&freed));
    VarARCAttachObserver(v, [&](TObject*) {
      // The exception must stop neither the later observers nor the free: 3 is still heard and
      // freed reaches 1. Deleting an observer detaches it, so 2 stays silent.
      heard.push_back(1);
      throw EConvertError(u"observer failed");
    });
    TARCObserver* detached = VarARCAttachObserver(v, [&](TObject*) { heard.push_back(2); });
    VarARCAttachObserver(v, [&](TObject*) { heard.push_back(3); });
    delete detached;
  }
  EXPECT_EQ(heard, (std::vector<int>{1, 3}));
  EXPECT_EQ(freed, 1);
}

class TCounted : public TKRLInterfacedObject {
 public:
  explicit TCounted(int* AFreed) : freed(AFreed) {}
  ~TCounted() override { ++*freed; }
  int* freed;
};

TEST_F(KRLScripting, CountedObjectsStayWhileInterfacesHoldThem) {
  int freed = 0;
  auto* counted = new TCounted(&freed);
  // This interface holds a count of its own, so the end of v leaves the object alive and clearing
  // held frees it. Without such a reference the variant alone frees the object, as the second
  // instance shows.
  Ref<IInterface> held(static_cast<IInterface*>(counted));
  { Variant v = VarARCFromObject(counted); }
  EXPECT_EQ(freed, 0);
  held = nullptr;
  EXPECT_EQ(freed, 1);

  { Variant v = VarARCFromObject(new TCounted(&freed)); }
  EXPECT_EQ(freed, 2);
}

TEST_F(KRLScripting, TheNativeCallStackIsKeptWhenConfigured) {
  int freed = 0;
  TTracked object(&freed);
  // The setting is read as a variant is made, so this one, made before it is set, keeps no stack.
  Variant plain = VarARCFromObject(&object, [](TObject*) {});
  EXPECT_EQ(TARCDataVariantType::InfoOf(plain.Data())->fCallstack, u"");
  services.client->section[u"ScriptingARCELogCallstackWhenCreated"] = u"1";
  Variant traced = VarARCFromObject(&object, [](TObject*) {});
  const TARCInfo* info = TARCDataVariantType::InfoOf(traced.Data());
  EXPECT_NE(info->fCallstack, u"");
  EXPECT_NE(info->DebugInfo().find(u"\r\ncallstack when created:\r\n"), String::npos);
}

TEST_F(KRLScripting, NothingIsLoggedWhenTheLogIsOff) {
  int freed = 0;
  services.arcScripting.SetEnabled(false);
  // The owned component is freed by its owner and the plain object by ARC, so both ways run
  // without a logged event.
  auto* owner = new TComponent(nullptr);
  { Variant v = VarARCFromObject(new TTrackedComponent(owner, &freed)); }
  { Variant v = VarARCFromObject(new TTracked(&freed)); }
  delete owner;
  EXPECT_EQ(freed, 2);
  EXPECT_TRUE(services.arcScripting.events.empty());
}

}  // namespace
}  // namespace kx
