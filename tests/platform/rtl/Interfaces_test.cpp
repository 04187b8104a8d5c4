#include "platform/rtl/Interfaces.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

class IShape : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6A1E2A3B-0C4D-4E5F-8A9B-0C1D2E3F4A5B}");
  virtual int Sides() = 0;
};

class IPolygon : public IShape {
 public:
  KX_INTERFACE(IShape, "{6A1E2A3B-0C4D-4E5F-8A9B-0C1D2E3F4A5C}");
  virtual String Name() = 0;
};

class INamed : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6A1E2A3B-0C4D-4E5F-8A9B-0C1D2E3F4A5D}");
  virtual String Name() = 0;
};

class IUnrelated : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6A1E2A3B-0C4D-4E5F-8A9B-0C1D2E3F4A5E}");
};

int g_destroyed = 0;

class TTriangle : public TInterfacedObject, public IPolygon, public INamed {
  KX_IMPLEMENTS(TInterfacedObject, IPolygon, INamed)
 public:
  ~TTriangle() override { ++g_destroyed; }
  int Sides() override { return 3; }
  String Name() override { return u"triangle"; }
};

TEST(TGUID, LiteralAndRegistryForm) {
  constexpr TGUID g = TGUID::FromLiteral("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
  EXPECT_EQ(g.D1, 0x0A1B2C3Du);
  EXPECT_EQ(g.D2, 0x4E5F);
  EXPECT_EQ(g.D3, 0x6071);
  EXPECT_EQ(g.D4[0], 0x82);
  EXPECT_EQ(g.D4[7], 0xF9);
  EXPECT_EQ(g.ToString(), u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  EXPECT_TRUE(TGUID{}.IsEmpty());
  EXPECT_FALSE(g.IsEmpty());
}

TEST(Interfaces, QueriesFollowEachChainAndCountReferences) {
  g_destroyed = 0;
  {
    Ref<IPolygon> poly(new TTriangle);
    Ref<IShape> shape;
    ASSERT_TRUE(Supports<IShape>(poly, shape));  // parent of a listed interface
    EXPECT_EQ(shape->Sides(), 3);
    Ref<INamed> named = As<INamed>(shape);  // across chains
    EXPECT_EQ(named->Name(), u"triangle");
    EXPECT_TRUE((Supports<IInterface>(named)));
    EXPECT_FALSE((Supports<IUnrelated>(named)));
    EXPECT_THROW(As<IUnrelated>(named), EIntfCastError);
    EXPECT_EQ(As<IUnrelated>(static_cast<IInterface*>(nullptr)), nullptr);
    EXPECT_EQ(g_destroyed, 0);
  }
  EXPECT_EQ(g_destroyed, 1);  // freed once, with the last reference
}

TEST(Interfaces, RefMovesAndAdoptsWithoutExtraCounts) {
  g_destroyed = 0;
  auto* raw = new TTriangle;
  Ref<IPolygon> a(raw);
  EXPECT_EQ(raw->RefCount(), 1);
  Ref<IPolygon> b = a;
  EXPECT_EQ(raw->RefCount(), 2);
  Ref<IShape> c = std::move(b);
  EXPECT_EQ(raw->RefCount(), 2);
  EXPECT_FALSE(b);
  IPolygon* detached = a.Detach();
  Ref<IPolygon> d = Ref<IPolygon>::Adopt(detached);
  EXPECT_EQ(raw->RefCount(), 2);
  d = nullptr;
  c.reset();
  EXPECT_EQ(g_destroyed, 1);
}

}  // namespace
}  // namespace kx
