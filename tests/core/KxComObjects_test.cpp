#include "core/KxComObjects.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

class IKxComProbe : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{0C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E4F}");
  virtual int Initialized() = 0;
};

// Hands out and drops a reference to itself while it initialises.
class TComProbe : public TComObject, public IKxComProbe {
  KX_IMPLEMENTS(TComObject, IKxComProbe)
 public:
  ~TComProbe() override { ++destroyed; }
  String ClassName() const override { return u"TComProbe"; }
  void Initialize() override {
    countDuringInitialize = RefCount();
    Ref<IKxComProbe> self(this);
    self = nullptr;
    ++initialized_;
  }
  int Initialized() override { return initialized_; }
  static inline int destroyed = 0;
  static inline int countDuringInitialize = -1;

 private:
  int initialized_ = 0;
};

class TProbeServer : public TComServerObject {
 public:
  String GetServerName() const override { return u"KxProbe"; }
  String GetServerFileName() const override { return u"/opt/probe.so"; }
  String GetServerKey() const override { return u"InprocServer32"; }
  String GetHelpFileName() const override { return String(); }
  bool GetStartSuspended() const override { return false; }
};

constexpr TGUID kComProbeID = TGUID::FromLiteral("{1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9}");

class KxComObjects : public ::testing::Test {
 protected:
  void SetUp() override { TComProbe::destroyed = 0; }
  TProbeServer server_;
};

TEST_F(KxComObjects, ObjectFromAFactoryIsCountedFromZeroAndInitialisedOnce) {
  TComObjectFactory factory(&server_, TComObjectFactory::ComClassOf<TComProbe>(u"TComProbe"), kComProbeID, u"Probe",
                            u"Probe", ciMultiInstance, tmApartment);
  auto* obj = TComObject::CreateFromFactory<TComProbe>(&factory);
  EXPECT_EQ(TComProbe::countDuringInitialize, 1);
  EXPECT_EQ(obj->RefCount(), 0);
  EXPECT_EQ(TComProbe::destroyed, 0);  // the self-reference dropped in Initialize did not end it
  EXPECT_EQ(obj->Factory(), &factory);
  {
    Ref<IKxComProbe> r(obj);
    EXPECT_EQ(r->Initialized(), 1);
    EXPECT_EQ(obj->InterfaceSupportsErrorInfo(IKxComProbe::IID), S_OK);
    EXPECT_EQ(obj->InterfaceSupportsErrorInfo(IClassFactory::IID), S_FALSE);
  }
  EXPECT_EQ(TComProbe::destroyed, 1);
}

TEST_F(KxComObjects, CreateLooksUpTheFactoryByClass) {
  EXPECT_EQ(ComClassManager().GetFactoryFromClassID(kComProbeID), nullptr);
  try {
    TComObject::Create<TComProbe>();
    ADD_FAILURE() << "no exception";
  } catch (const EOleError& e) {
    EXPECT_EQ(e.Message(), u"Object factory for class TComProbe missing");
    EXPECT_EQ(e.ClassName(), u"EOleError");
  }
  EXPECT_EQ(TComProbe::destroyed, 1);  // the half-made object went

  TComObjectFactory factory(&server_, TComObjectFactory::ComClassOf<TComProbe>(u"TComProbe"), kComProbeID, u"Probe",
                            u"Probe", ciInternal);
  EXPECT_EQ(ComClassManager().GetFactoryFromClassID(kComProbeID), &factory);
  EXPECT_EQ(ComClassManager().GetFactoryFromClass(u"TComProbe"), &factory);
  Ref<IKxComProbe> r(TComObject::Create<TComProbe>());
  EXPECT_EQ(static_cast<TComProbe*>(r.get())->Factory(), &factory);
}

TEST_F(KxComObjects, FactoryCreatesInstancesAndNamesItsProgID) {
  auto factory = std::make_unique<TComObjectFactory>(&server_, TComObjectFactory::ComClassOf<TComProbe>(u"TComProbe"),
                                                     kComProbeID, u"Probe", u"Probe object", ciMultiInstance);
  EXPECT_EQ(factory->ProgID(), u"KxProbe.Probe");
  EXPECT_EQ(factory->ErrorIID(), IInterface::IID);

  void* p = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IKxComProbe::IID, &p), S_OK);
  Ref<IKxComProbe> probe = Ref<IKxComProbe>::Adopt(static_cast<IKxComProbe*>(p));
  EXPECT_EQ(probe->Initialized(), 1);
  probe = nullptr;
  EXPECT_EQ(TComProbe::destroyed, 1);

  // An interface the object lacks: the object is freed again.
  EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::IID, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(TComProbe::destroyed, 2);
  // Aggregation only for IInterface.
  TComProbe outer;  // any object stands in for the outer one
  EXPECT_EQ(factory->CreateInstance(static_cast<IKxComProbe*>(&outer), IKxComProbe::IID, &p), CLASS_E_NOAGGREGATION);

  Ref<IKxClassFactory> kx;
  ASSERT_TRUE(Supports<IKxClassFactory>(static_cast<IClassFactory*>(factory.get()), kx));
  EXPECT_EQ(factory->LockServer(true), S_OK);
  EXPECT_EQ(factory->LockCount(), 1);
  factory->LockServer(false);
  EXPECT_EQ(factory->LockCount(), 0);

  kx = nullptr;  // factories are not counted: no reference may outlive one
  factory.reset();
  EXPECT_EQ(ComClassManager().GetFactoryFromClassID(kComProbeID), nullptr);
}

TEST_F(KxComObjects, ProgIDIsEmptyWithoutAClassName) {
  TComObjectFactory factory(&server_, {}, kComProbeID, u"", u"", ciInternal);
  EXPECT_EQ(factory.GetProgID(), u"");
}

TEST_F(KxComObjects, RegistrationIsNotSupportedOnLinux) {
  TComObjectFactory internal(&server_, {}, kComProbeID, u"A", u"", ciInternal);
  EXPECT_NO_THROW(internal.RegisterClassObject());
  EXPECT_NO_THROW(internal.UpdateRegistry(true));

  TComObjectFactory external(&server_, {}, kComProbeID, u"B", u"", ciSingleInstance);
  try {
    external.RegisterClassObject();
    ADD_FAILURE() << "no exception";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), E_NOTIMPL);
    EXPECT_EQ(e.Message(), u"OLE error 80004001");
  }
  try {
    external.UpdateRegistry(true);
    ADD_FAILURE() << "no exception";
  } catch (const EOleRegistrationError& e) {
    EXPECT_EQ(e.Message(), u"Error creating system registry entry");
  }
  EXPECT_NO_THROW(external.UpdateRegistry(false));
}

TEST_F(KxComObjects, OleSysErrorMessages) {
  EXPECT_EQ(EOleSysError(u"Given", E_UNEXPECTED).Message(), u"Given");
  EXPECT_EQ(EOleSysError(u"", E_UNEXPECTED).Message(), u"OLE error 8000FFFF");
  EXPECT_EQ(EOleSysError(u"", 5).Message(), u"OLE error 00000005");
  EXPECT_EQ(EOleRegistrationError(u"", 5).ClassName(), u"EOleRegistrationError");
  EXPECT_THROW(throw EOleRegistrationError(u"", 5), EOleError);
}

TEST_F(KxComObjects, ForEachFactoryVisitsTheFactoriesOfOneServer) {
  TProbeServer other;
  TComObjectFactory a(&server_, {}, kComProbeID, u"A", u"", ciInternal);
  TComObjectFactory b(&other, {}, kComProbeID, u"B", u"", ciInternal);
  TComObjectFactory c(&server_, {}, kComProbeID, u"C", u"", ciInternal);
  String seen;
  ComClassManager().ForEachFactory(&server_, [&](TComObjectFactory* f) { seen += f->ClassName(); });
  EXPECT_EQ(seen, u"CA");  // newest first
}

}  // namespace
}  // namespace kx
