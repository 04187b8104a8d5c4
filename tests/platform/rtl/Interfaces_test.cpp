/*
 * Exercises interface queries and reference counting on small test classes. Supports and As look
 * an interface up by its identity, Ref holds one count for each live reference, and MakeRef guards
 * an object while its constructor runs. Destructors add to a shared counter, which shows that an
 * object is freed once and not too early. A generic interface shows how instantiations with the
 * same GUID are told apart.
 */
#include "platform/rtl/Interfaces.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx {
namespace {

class IShape : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6A1E2A3B-0C4D-4E5F-8A9B-0C1D2E3F4A5B}");
  virtual int Sides() = 0;
};

// Inherits from IShape, so a class that lists only this interface must still answer a query for
// IShape.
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

// No class here implements it, which makes it the query that has to fail.
class IUnrelated : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6A1E2A3B-0C4D-4E5F-8A9B-0C1D2E3F4A5E}");
};

// Shared by the tests, so each one that checks it sets it to zero first.
int g_destroyed = 0;

// IPolygon and INamed are separate chains, and a query has to reach both from either one. The
// single Name() overrides the function of both.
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
  // D4 holds the last eight bytes in the order they are written, from 82 93 to the closing F9.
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
    // Casting null gives null; only a live object that lacks the interface raises.
    EXPECT_EQ(As<IUnrelated>(static_cast<IInterface*>(nullptr)), nullptr);
    EXPECT_EQ(g_destroyed, 0);
  }
  EXPECT_EQ(g_destroyed, 1);  // freed once, with the last reference
}

TEST(Interfaces, RefMovesAndAdoptsWithoutExtraCounts) {
  g_destroyed = 0;
  // This plain pointer holds no count, so it may be used only while some Ref keeps the object
  // alive. The last check therefore reads the counter, not the object.
  auto* raw = new TTriangle;
  Ref<IPolygon> a(raw);
  EXPECT_EQ(raw->RefCount(), 1);
  Ref<IPolygon> b = a;
  EXPECT_EQ(raw->RefCount(), 2);
  // Moving hands b's count over to c, even though the interface type changes, so the total stays
  // 2.
  Ref<IShape> c = std::move(b);
  EXPECT_EQ(raw->RefCount(), 2);
  EXPECT_FALSE(b);
  IPolygon* detached = a.Detach();
  // Detach gives up the pointer without releasing it and Adopt takes it without adding, so d now
  // holds the count that was a's.
  Ref<IPolygon> d = Ref<IPolygon>::Adopt(detached);
  EXPECT_EQ(raw->RefCount(), 2);
  d = nullptr;
  c.reset();
  EXPECT_EQ(g_destroyed, 1);
}

// A generic interface: one GUID for every element type.
template <typename T>
class IBox : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{6A1E2A3B-0C4D-4E5F-8A9B-0C1D2E3F4A60}");
  virtual T Get() = 0;
};

template <typename T>
class TBox : public TInterfacedObject, public IBox<T> {
  KX_IMPLEMENTS(TInterfacedObject, IBox<T>)
 public:
  explicit TBox(T value) : value_(std::move(value)) {}
  T Get() override { return value_; }

 private:
  T value_;
};

TEST(Interfaces, TypedQueriesOfAGenericInterfaceCompareTheElementType) {
  static_assert(IBox<int>::IID == IBox<String>::IID);
  // The GUID is the same for both, so this tag is what separates the element types. For a plain
  // interface the tag is the GUID itself.
  static_assert(!(IBox<int>::InstantiationTag() == IBox<String>::InstantiationTag()));
  static_assert(IShape::InstantiationTag() == IShape::IID);
  Ref<IInterface> box(static_cast<IBox<String>*>(new TBox<String>(u"text")));
  Ref<IBox<String>> same;
  ASSERT_TRUE(Supports<IBox<String>>(box, same));
  EXPECT_EQ(same->Get(), u"text");
  Ref<IBox<int>> other;
  // Matching by GUID alone would hand out an IBox<String> as an IBox<int>, and Get() would then be
  // called with the wrong return type.
  EXPECT_FALSE(Supports<IBox<int>>(box, other));
  EXPECT_EQ(other, nullptr);
  EXPECT_THROW(As<IBox<int>>(box), EIntfCastError);
  // A query by the plain GUID still finds the interface, whatever its element type.
  void* found = nullptr;
  ASSERT_EQ(box->QueryInterface(IBox<int>::IID, &found), S_OK);
  EXPECT_EQ(found, static_cast<void*>(same.get()));
  // QueryInterface added a reference and no Ref owns the raw pointer, so it has to be released by
  // hand or the object would leak.
  box->_Release();
}

// Passes itself to a registry that takes a reference and drops it again, as constructors that
// register with the application context do.
class TSelfRegistering : public TInterfacedObject, public INamed {
  KX_IMPLEMENTS(TInterfacedObject, INamed)
 public:
  explicit TSelfRegistering(std::vector<Ref<INamed>>& registry) {
    // Takes the count from 1, held for the construction, to 2. Clearing the registry then returns
    // it to 1 and not to 0, which would destroy the object inside its own constructor.
    registry.emplace_back(this);
    countInConstructor = RefCount();
    registry.clear();
  }
  ~TSelfRegistering() override { ++g_destroyed; }
  String Name() override { return u"registered"; }
  int countInConstructor = 0;
};

TEST(Interfaces, MakeRefHandsOverTheCountOfConstruction) {
  g_destroyed = 0;
  std::vector<Ref<INamed>> registry;
  {
    Ref<TSelfRegistering> made = MakeRef<TSelfRegistering>(registry);
    EXPECT_EQ(g_destroyed, 0);  // the registry's drop did not free the half-made object
    EXPECT_EQ(made->countInConstructor, 2);
    EXPECT_EQ(made->RefCount(), 1);  // the construction count became the result's reference
    EXPECT_EQ(made->Name(), u"registered");
    // An object made inside another's construction counts on its own.
    Ref<TTriangle> plain = MakeRef<TTriangle>();
    EXPECT_EQ(plain->RefCount(), 1);
  }
  // One of each class, the self-registering object and the triangle, ended with the block.
  EXPECT_EQ(g_destroyed, 2);
}

TEST(Interfaces, MakeRefFreesTheStorageOfAFailedConstruction) {
  struct TFailing : TInterfacedObject {
    TFailing() { throw EInvalidOperation(u"no"); }
  };
  EXPECT_THROW(MakeRef<TFailing>(), EInvalidOperation);
  // The next object is not mistaken for the failed one.
  g_destroyed = 0;
  // Made with plain new right after the failed MakeRef: a construction count left over from that
  // one would show here as a RefCount above 1.
  Ref<IPolygon> next(new TTriangle);
  EXPECT_EQ(static_cast<TTriangle*>(next.get())->RefCount(), 1);
  next = nullptr;
  EXPECT_EQ(g_destroyed, 1);
}

}  // namespace
}  // namespace kx
