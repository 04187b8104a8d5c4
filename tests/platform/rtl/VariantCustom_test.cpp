#include "platform/rtl/Variants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kx {
// Named rather than anonymous: unity builds merge this file with other tests.
namespace variant_custom_test {

// A counted custom type laid out as the framework's object variants are: an identifier right
// after the type word, then a reference to a shared record holding the count.
struct TestShared {
  int Count = 1;
  int Frees = 0;
};

KX_EXCEPTION_CLASS(ETestUnsupportedCast, Exception);

class TTestCountedVariantType : public TCustomVariantType {
 public:
  String ClassName() const override { return u"TTestCountedVariantType"; }

  Variant Make(std::int64_t id, TestShared* shared) {
    TVarData d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    d.VType = VarType();
    std::memcpy(d.Bytes() + 2, &id, 8);
    std::memcpy(d.Bytes() + 10, &shared, 8);
    return Variant::Adopt(d);
  }
  static std::int64_t Id(const TVarData& d) {
    std::int64_t id;
    std::memcpy(&id, d.Bytes() + 2, 8);
    return id;
  }
  static TestShared* Shared(const TVarData& d) {
    TestShared* s;
    std::memcpy(&s, d.Bytes() + 10, 8);
    return s;
  }

  void Copy(TVarData& dest, const TVarData& source, bool) override {
    std::memcpy(dest.Bytes(), source.Bytes(), sizeof(TVarData));
    ++Shared(source)->Count;
  }
  void Clear(TVarData& v) override {
    TestShared* s = Shared(v);
    if (--s->Count == 0) ++s->Frees;
    v.VType = varEmpty;
  }
  void CastTo(TVarData& dest, const TVarData& source, TVarType varType) override {
    if (source.VType != VarType()) RaiseCastError();
    if (varType != varInt64) throw ETestUnsupportedCast(Format(u"cast to %d", {static_cast<int>(varType)}));
    dest.VType = varInt64;
    dest.VInt64 = Id(source);
  }
  bool LeftPromotion(const TVarData& v, TVarOp, TVarType& required) override {
    if (v.VType != VarType() && v.VType != varByte) return false;
    required = v.VType;
    return true;
  }
  bool RightPromotion(const TVarData& v, TVarOp op, TVarType& required) override {
    return LeftPromotion(v, op, required);
  }
  bool CompareOp(const TVarData& left, const TVarData& right, TVarOp op) override {
    if (op != opCmpEQ && op != opCmpNE) RaiseInvalidOp();
    auto value = [this](const TVarData& d) { return d.VType == VarType() ? Id(d) : std::int64_t{d.VByte}; };
    return (value(left) == value(right)) == (op == opCmpEQ);
  }
};

class CustomVariantTest : public ::testing::Test {
 protected:
  TTestCountedVariantType type_;
};

TEST_F(CustomVariantTest, RegistersUnderAUserCodeAndIsNamed) {
  EXPECT_GE(type_.VarType(), CFirstUserType);
  EXPECT_EQ(FindCustomVariantType(type_.VarType()), &type_);
  EXPECT_EQ(VarTypeAsText(type_.VarType()), u"TestCountedVariantType");
  EXPECT_EQ(FindCustomVariantType(varInteger), nullptr);
  const TVarType code = type_.VarType();
  {
    TTestCountedVariantType second;
    EXPECT_NE(second.VarType(), code);
  }
  // A code given up is free again, so a restarted framework registers under the same codes.
  TTestCountedVariantType third;
  EXPECT_EQ(FindCustomVariantType(third.VarType()), &third);
}

TEST_F(CustomVariantTest, CopiesCountAndTheLastClearFreesOnce) {
  TestShared shared;
  {
    Variant a = type_.Make(7, &shared);
    Variant b = a;
    Variant c;
    c = b;
    EXPECT_EQ(shared.Count, 3);
    Variant moved = std::move(c);
    EXPECT_EQ(shared.Count, 3);
    VarClear(a);
    EXPECT_TRUE(VarIsEmpty(a));
    b = Variant(1);
    EXPECT_EQ(shared.Count, 1);
    EXPECT_EQ(shared.Frees, 0);
  }
  EXPECT_EQ(shared.Count, 0);
  EXPECT_EQ(shared.Frees, 1);

  // Inside an array of variants the elements count as well.
  TestShared inArray;
  {
    Variant element = type_.Make(8, &inArray);
    Variant arr = VarArrayOf({element});
    Variant arr2 = arr;
    EXPECT_EQ(inArray.Count, 3);
  }
  EXPECT_EQ(inArray.Frees, 1);
}

TEST_F(CustomVariantTest, CastsGoThroughTheType) {
  TestShared shared;
  const Variant v = type_.Make(0x1234, &shared);
  EXPECT_EQ(VarToInt64(v), 0x1234);
  try {
    (void)VarToStr(v);
    ADD_FAILURE() << "no exception";
  } catch (const ETestUnsupportedCast& e) {
    EXPECT_EQ(e.Message(), u"cast to 258");
  }
  // A copy of the raw record counts nothing; the count changed only for real copies.
  const TVarData raw = v.Data();
  EXPECT_EQ(TTestCountedVariantType::Id(raw), 0x1234);
  EXPECT_EQ(shared.Count, 1);
  // Casting into the type from a standard value is not offered by it.
  EXPECT_THROW((void)VarAsType(Variant(1), type_.VarType()), EVariantTypeCastError);
}

TEST_F(CustomVariantTest, ComparesThroughPromotionAndCompareOp) {
  TestShared s1, s2, s3;
  const Variant a = type_.Make(5, &s1);
  const Variant same = type_.Make(5, &s2);
  const Variant none = type_.Make(0, &s3);
  EXPECT_TRUE(a == same);
  EXPECT_FALSE(a != same);
  EXPECT_TRUE(none == Variant(std::uint8_t{0}));
  EXPECT_TRUE(Variant(std::uint8_t{0}) == none);
  EXPECT_TRUE(a != Variant(std::uint8_t{0}));
  // Operands the type refuses, and operators it does not offer.
  EXPECT_THROW((void)(a == Variant(5)), EVariantInvalidOpError);
  EXPECT_THROW((void)(Variant(u"x") == a), EVariantInvalidOpError);
  EXPECT_THROW((void)(a < same), EVariantInvalidOpError);
  EXPECT_TRUE(VarSameValue(a, same));
}

// Without overrides a custom type offers neither casts nor comparisons.
class TBareVariantType : public TCustomVariantType {
 public:
  void Copy(TVarData& dest, const TVarData& source, bool) override { dest = source; }
  void Clear(TVarData& v) override { v.VType = varEmpty; }
};

TEST(CustomVariantType, BareTypeRaisesThePlatformDefaults) {
  TBareVariantType bare;
  TVarData d;
  std::memset(static_cast<void*>(&d), 0, sizeof d);
  d.VType = bare.VarType();
  const Variant v = Variant::Adopt(d);
  try {
    (void)VarToInteger(v);
    ADD_FAILURE() << "no exception";
  } catch (const EVariantTypeCastError& e) {
    EXPECT_EQ(e.Message(), u"Invalid variant type conversion");
  }
  EXPECT_THROW((void)(v == v), EVariantInvalidOpError);
  EXPECT_EQ(VarAsType(v, bare.VarType()).VType(), bare.VarType());
}

}  // namespace variant_custom_test
}  // namespace kx
