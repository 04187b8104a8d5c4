/*
 * Tests a container that maps type names to factories and calls the matching factory on each New.
 * The factories made here carry a number which their product reports through Kind, so a test can
 * tell which factory answered. Exchange puts a replacement in front of a registered factory until
 * RestoreAll, and wrong use raises a distinct exception class with its own text.
 */
#include "app/uSimpleIOC.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx {
namespace {

class IMade : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{5D1F4C7E-7C43-4F5E-9F64-3B0D8E1B2A11}");
  virtual int Kind() = 0;
};

class TMade : public TInterfacedObject, public IMade {
  KX_IMPLEMENTS(TInterfacedObject, IMade)
 public:
  explicit TMade(int AKind) : fKind(AKind) {}
  int Kind() override { return fKind; }

 private:
  int fKind;
};

TIOCFunc Maker(int AKind) {
  // The returned reference takes its own count on the object before the temporary from MakeRef
  // lets go, so the product survives the return.
  return [AKind] { return Ref<IInterface>(static_cast<IMade*>(MakeRef<TMade>(AKind).get())); };
}

int KindOf(const Ref<IInterface>& AMade) { return As<IMade>(AMade)->Kind(); }

TEST(SimpleIOC, RegisteredFactoryMakesANewInstanceForEveryNameSpelling) {
  Ref<IKxSimpleIOC> ioc = MakeRef<TKxSimpleIOC>();
  ioc->RegisterType(u"ProjectExtensions2", Maker(1));
  ioc->RegisterType(u"{52719A0B-7109-4FDD-9474-89EDF908B154}", Maker(2));
  Ref<IInterface> first = ioc->New(u"projectextensions2");
  // The first product is still held here, so the differing pointers do prove two instances; a
  // freed address could have been reused.
  Ref<IInterface> second = ioc->New(u"PROJECTEXTENSIONS2");
  EXPECT_EQ(KindOf(first), 1);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(KindOf(ioc->New(u"{52719a0b-7109-4fdd-9474-89edf908b154}")), 2);
}

// Replacements do not stack: B goes from 2 to 20 to 21, and one RestoreAll brings back the
// registered 2, not 20. Name case is ignored here too.
TEST(SimpleIOC, ExchangeReplacesUntilRestoreAll) {
  Ref<IKxSimpleIOC> ioc = MakeRef<TKxSimpleIOC>();
  ioc->RegisterType(u"A", Maker(1));
  ioc->RegisterType(u"B", Maker(2));
  ioc->Exchange(u"a", Maker(10));
  ioc->Exchange(u"B", Maker(20));
  ioc->Exchange(u"B", Maker(21));
  EXPECT_EQ(KindOf(ioc->New(u"A")), 10);
  EXPECT_EQ(KindOf(ioc->New(u"B")), 21);
  ioc->RestoreAll();
  EXPECT_EQ(KindOf(ioc->New(u"A")), 1);
  EXPECT_EQ(KindOf(ioc->New(u"B")), 2);
}

TEST(SimpleIOC, ExchangeOfAnUnknownNameRegistersIt) {
  Ref<IKxSimpleIOC> ioc = MakeRef<TKxSimpleIOC>();
  ioc->Exchange(u"New", Maker(3));
  EXPECT_EQ(KindOf(ioc->New(u"new")), 3);
  ioc->RestoreAll();  // it is the registered factory, not a replacement
  EXPECT_EQ(KindOf(ioc->New(u"new")), 3);
  try {
    // The name now counts as registered whatever its spelling, and the message quotes the spelling
    // of the failing call.
    ioc->RegisterType(u"NEW", Maker(4));
    ADD_FAILURE() << "no exception";
  } catch (const ESimpleIOC_AlreadyRegistered& E) {
    EXPECT_EQ(E.Message(), u"Druhá registrácia triedy NEW!");
  }
}

TEST(SimpleIOC, FailuresRaiseTheirClassAndText) {
  struct Case {
    const char* what;
    std::function<void(IKxSimpleIOC&)> act;
    String className;
    String message;
  };
  // The first row breaks two rules at once and so fixes their order: the name is checked before
  // the factory.
  const Case cases[] = {
      {"empty name, even with no factory", [](IKxSimpleIOC& c) { c.RegisterType(u"", nullptr); },
       u"ESimpleIOC_EmptyTypeName", u"Názov musí byť vyplnený!"},
      {"no factory", [](IKxSimpleIOC& c) { c.RegisterType(u"X", nullptr); }, u"ESimpleIOC_NilProc",
       u"Prečo pre typ X musí byť odovzdaná!"},
      {"second registration", [](IKxSimpleIOC& c) { c.RegisterType(u"known", Maker(0)); },
       u"ESimpleIOC_AlreadyRegistered", u"Druhá registrácia triedy known!"},
      {"unknown name", [](IKxSimpleIOC& c) { c.New(u"Missing"); }, u"ESimpleIOC_HaveNotBeenRegistered",
       u"Trieda Missing nebola registrovaná!"},
      {"exchange with an empty name", [](IKxSimpleIOC& c) { c.Exchange(u"", Maker(0)); }, u"ESimpleIOC_EmptyTypeName",
       u"Názov musí byť vyplnený!"},
      {"exchange without a factory", [](IKxSimpleIOC& c) { c.Exchange(u"Known", nullptr); }, u"ESimpleIOC_NilProc",
       u"Prečo pre typ Known musí byť odovzdaná!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new container for each case, so that no case sees the registrations of another.
    Ref<IKxSimpleIOC> ioc = MakeRef<TKxSimpleIOC>();
    ioc->RegisterType(u"Known", Maker(0));
    try {
      c.act(*ioc);
      ADD_FAILURE() << "no exception";
    } catch (const ESimpleIOC& E) {
      EXPECT_EQ(E.ClassName(), c.className);
      EXPECT_EQ(E.Message(), c.message);
    }
    EXPECT_EQ(KindOf(ioc->New(u"Known")), 0);  // a failure changes nothing
  }
}

// New adds no handling of its own: the factory's exception reaches the caller unchanged, and a nil
// product is returned as it is.
TEST(SimpleIOC, FailingFactoryRaisesOutOfNew) {
  Ref<IKxSimpleIOC> ioc = MakeRef<TKxSimpleIOC>();
  ioc->RegisterType(u"Broken", []() -> Ref<IInterface> { throw EAbort(u"factory"); });
  ioc->RegisterType(u"Nothing", [] { return Ref<IInterface>(); });
  EXPECT_THROW(ioc->New(u"Broken"), EAbort);
  EXPECT_EQ(ioc->New(u"Nothing"), nullptr);  // not checked
}

}  // namespace
}  // namespace kx
