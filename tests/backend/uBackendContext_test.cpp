#include "backend/uBackendContext.h"

#include <gtest/gtest.h>

#include "backend/iTCPComm.h"
#include "bo/iBusinessObjects.h"
#include "core/uKxError.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

class TObjectSpace : public TKRLInterfacedObject, public IKxObjectSpace {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxObjectSpace)

 public:
  Ref<IKxApplicationContext> GetAppContext() override { return nullptr; }
  Ref<IConnectionItem> GetConnection() override { return nullptr; }
  Ref<IInterface> GetDummyObject(const TGUID&) override { return nullptr; }
  Ref<IKxBusinessObject> CreateObject(const TGUID&) override { return nullptr; }
  Ref<IKxBusinessObject> CreateObject(const String&) override { return nullptr; }
  Ref<IKxBusinessObject> Load(const TGUID&, const String&, bool, TKxBusinessObjectCaching) override { return nullptr; }
  bool GetInTransaction() override { return false; }
  void StartTransaction(TKxTransactionType) override {}
  void Commit() override {}
  void RollBack() override {}
  Ref<IInterface> GetQueryCache() override { return nullptr; }
};

TEST(BackendContext, PersistClassIdThroughTheInstalledReader) {
  const TGUID business = TGUID::FromLiteral("{367F14E9-D501-4398-8A7A-359A269A6ED5}");
  const TGUID persist = TGUID::FromLiteral("{D3CDE404-4967-11D1-BB67-0020AFF92537}");
  auto space = MakeRef<TObjectSpace>();
  EXPECT_NE(MessageOf<EAssertionFailed>([&] { GetPersistClassId(nullptr, business); }), u"<no exception>");
  try {
    GetPersistClassId(space.get(), business);
    ADD_FAILURE() << "no reader is installed";
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), 9);
  }
  SetPersistClassIdReader([&](IKxObjectSpace* AObjectSpace, const TGUID& ACLSID) {
    EXPECT_EQ(AObjectSpace, space.get());
    return ACLSID == business ? persist : TGUID{};
  });
  EXPECT_EQ(GetPersistClassId(space.get(), business), persist);
  SetPersistClassIdReader(nullptr);
}

TEST(BackendContext, InterfacesAnswerByTheirIdentifiers) {
  auto space = MakeRef<TObjectSpace>();
  Ref<IKxObjectSpace> found;
  EXPECT_TRUE(Supports<IKxObjectSpace>(static_cast<IInterface*>(static_cast<IKxObjectSpace*>(space.get())), found));
  EXPECT_EQ(IKxTCPWriter::IID.ToString(), u"{B32AA3FE-73CF-4403-9FD0-FFDACD4045CE}");
  EXPECT_EQ(IKxServiceContainer::IID, IKxClassObjectFactory::IID);
  EXPECT_EQ(ETCPDisconnected(u"lost").ClassName(), u"ETCPDisconnected");
  try {
    throw ETCPDisconnected(u"lost");
  } catch (const ETCPError& e) {
    EXPECT_EQ(e.Message(), u"lost");
  }
}

}  // namespace
}  // namespace kx
