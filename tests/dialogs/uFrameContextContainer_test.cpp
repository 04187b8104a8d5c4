/*
 * Checks that a context container answers interface queries on behalf of the items added to it,
 * and that the null frame behaves as an empty content. A query goes to the container's own
 * interfaces first and then to the items in the order they were added. The test services name the
 * object that answered, and reference counts show which object an answer keeps alive.
 */
#include "dialogs/uFrameContextContainer.h"

#include <gtest/gtest.h>

#include "dialogs/uFrameNull.h"

namespace kx::test {
namespace {

class IServiceA : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{3D0B7D0E-7E1C-4E55-9C57-0C1F2A6A0001}");
  virtual String Who() = 0;
};

class IServiceB : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{3D0B7D0E-7E1C-4E55-9C57-0C1F2A6A0002}");
  virtual String Who() = 0;
};

// No class here implements it, which gives the queries below a case that has to fail.
class IServiceNobodyHas : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{3D0B7D0E-7E1C-4E55-9C57-0C1F2A6A0003}");
};

class OnlyA : public TInterfacedObject, public IServiceA {
  KX_IMPLEMENTS(TInterfacedObject, IServiceA)
 public:
  String Who() override { return u"OnlyA"; }
};

// Answers both services and even the container interface, which must never shadow the container.
class Both : public TInterfacedObject, public IServiceA, public IServiceB, public IKxFrameContextContainer {
  KX_IMPLEMENTS(TInterfacedObject, IServiceA, IServiceB, IKxFrameContextContainer)
 public:
  String Who() override { return u"Both"; }
  // Counts calls instead of storing anything; a count still at 0 shows that the container's own
  // Add was used.
  void Add(const std::vector<Ref<IInterface>>&) override { ++adds; }
  int adds = 0;
};

// Callers cast to one service first, because Both inherits IInterface along several paths and a
// direct conversion would be ambiguous.
Ref<IInterface> AsUnknown(IInterface* AObject) { return Ref<IInterface>(AObject); }

TEST(FrameContextContainer, QueriesGoToTheItemAddedFirstAfterTheContainersOwn) {
  const Ref<OnlyA> onlyA = MakeRef<OnlyA>();
  const Ref<Both> both = MakeRef<Both>();
  const Ref<IKxFrameContextContainer> container = MakeRef<TKxFrameContextContainer>();
  // A nil item keeps its place and answers nothing.
  container->Add({nullptr, AsUnknown(static_cast<IServiceA*>(onlyA.get()))});
  container->Add({AsUnknown(static_cast<IServiceA*>(both.get()))});

  // Both objects offer this service, and the one added earlier wins; the nil item before it is
  // passed over.
  EXPECT_EQ(As<IServiceA>(container)->Who(), u"OnlyA");
  EXPECT_EQ(As<IServiceB>(container)->Who(), u"Both");
  // A query that nobody answers gives false from Supports but an exception from As.
  EXPECT_FALSE(Supports<IServiceNobodyHas>(container));
  EXPECT_THROW(As<IServiceNobodyHas>(container), EIntfCastError);

  const Ref<IKxFrameContextContainer> own = As<IKxFrameContextContainer>(container);
  EXPECT_EQ(own.get(), container.get());
  // Adding an empty list is allowed.
  own->Add({});
  EXPECT_EQ(both->adds, 0);
}

TEST(FrameContextContainer, AnAnswerFromAnItemIsCountedOnTheItem) {
  const Ref<OnlyA> onlyA = MakeRef<OnlyA>();
  // Held by its concrete type so that its reference count can be read.
  const Ref<TKxFrameContextContainer> container = MakeRef<TKxFrameContextContainer>();
  container->Add({AsUnknown(static_cast<IServiceA*>(onlyA.get()))});
  // Taken after Add, so the container's own hold on the item is already part of the baseline.
  const int itemCount = onlyA->RefCount();
  const int containerCount = container->RefCount();
  {
    const Ref<IServiceA> answer = As<IServiceA>(static_cast<IKxFrameContextContainer*>(container.get()));
    // The answer holds the item and not the container, so the container's count must not move.
    EXPECT_EQ(onlyA->RefCount(), itemCount + 1);
    EXPECT_EQ(container->RefCount(), containerCount);
  }
  EXPECT_EQ(onlyA->RefCount(), itemCount);
  EXPECT_EQ(container->RefCount(), containerCount);
}

TEST(NullFrame, AnswersAsAnEmptyContentWhateverItWasTold) {
  const Ref<TKxNullFrame> nullFrame = MakeRef<TKxNullFrame>();
  IKxFrame* frame = nullFrame.get();
  frame->SetName(u"Lines");
  frame->SetReadOnly(true);
  frame->Activate();
  // Neither the activation nor the name and read-only state set above leaves a trace in the
  // answers.
  EXPECT_FALSE(frame->GetActivated());
  EXPECT_EQ(frame->GetName(), u"");
  EXPECT_FALSE(frame->GetReadOnly());
  EXPECT_TRUE(frame->CanLeave());
  // Tried with both incoming values, since the flag must be left as it was and not merely set to
  // false.
  for (const bool focused : {false, true}) {
    bool inOut = focused;
    frame->FocusControl(nullptr, u"Amount", inOut);
    EXPECT_EQ(inOut, focused);
  }
  // A frame hands its new contexts to whatever content it has, the null frame included.
  const Ref<IKxFrame> asFrame(frame);
  EXPECT_TRUE(Supports<IKxAppContext2>(asFrame));
  EXPECT_TRUE(Supports<IKxContextualObject2>(asFrame));
  EXPECT_TRUE(Supports<IKxDisposable>(asFrame));
}

}  // namespace
}  // namespace kx::test
