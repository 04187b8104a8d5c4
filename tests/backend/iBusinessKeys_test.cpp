#include "backend/iBusinessKeys.h"

#include <gtest/gtest.h>

#include <string>

#include "BackendFixture.h"
#include "backend/iDBTypes.h"

namespace kx {
namespace {

// The stored images of the sets: bit N for the member of ordinal N, in 16, 8 and 32 bits.
static_assert(sizeof(TKxBusinessKeyFlags) == 2 && sizeof(TKxBusinessKeyActionMap) == 1);

class BusinessKeysTest : public BackendFixture {};

void ExpectCleared(const TKxBusinessKeyDescRecord& key) {
  EXPECT_EQ(key.fName, u"");
  EXPECT_EQ(key.fDisplayName, u"");
  EXPECT_EQ(key.fExpressionFieldCode, 0);
  EXPECT_EQ(key.fExpression, u"");
  EXPECT_EQ(key.fSQL, u"");
  EXPECT_EQ(key.fJoinSQL, u"");
  EXPECT_EQ(key.fSimpleFilterCondition, u"");
  EXPECT_EQ(key.fOrderLinkID, u"");
  EXPECT_EQ(key.fCheckClearKeyStructure, 2147483647);
  EXPECT_EQ(key.DataType, ktUnknown);
  EXPECT_TRUE(key.Flags.Empty());
  EXPECT_TRUE(key.Map.Empty());
}

void Fill(TKxBusinessKeyDescRecord& key) {
  key.SetName(u"NAME");
  key.SetDisplayName(u"Názov");
  key.InitializeExpressionFieldCode(12);
  key.SetExpression(u"NAME");
  key.SetSQL(u"A.NAME");
  key.fJoinSQL = u"JOIN X";
  key.fSimpleFilterCondition = u"A.NAME > ''";
  key.fOrderLinkID = u"L1";
  key.fCheckClearKeyStructure = 5;
  key.DataType = ktInteger;
  key.Flags = {kfUnique, kfDoNotCreateCrossTableIndex};
  key.Map.Include(static_cast<TKxBusinessKeyAction>(7));
}

// ---------------------------------------------------------------------------------------------
// The key record

TEST_F(BusinessKeysTest, ANewRecordIsClearedAndClearForgetsEverything) {
  TKxBusinessKeyDescRecord key;
  ExpectCleared(key);
  Fill(key);
  EXPECT_EQ(key.Flags.Bits(), (1u << 3) | (1u << 10));
  EXPECT_EQ(key.Map.Bits(), 0x80u);
  key.Clear();
  ExpectCleared(key);
}

TEST_F(BusinessKeysTest, TheIDKeyIsTheSameOnEveryServer) {
  for (TKxDBServerType server : {stInterBase, stOracle, stMSSQL}) {
    SetCurrentServerType(server);
    TKxBusinessKeyDescRecord key;
    Fill(key);
    key.InitializeIDKey();
    EXPECT_EQ(key.fName, u"ID");
    EXPECT_EQ(key.fDisplayName, u"Interný identifikátor");
    EXPECT_EQ(key.fExpression, u"ID");
    EXPECT_EQ(key.fSQL, u"A.ID");
    EXPECT_EQ(key.DataType, ktString);
    EXPECT_EQ(key.Flags, TKxBusinessKeyFlags({kfInternal}));
    // Everything else is cleared.
    EXPECT_EQ(key.fExpressionFieldCode, 0);
    EXPECT_EQ(key.fJoinSQL, u"");
    EXPECT_EQ(key.fSimpleFilterCondition, u"");
    EXPECT_EQ(key.fOrderLinkID, u"");
    EXPECT_EQ(key.fCheckClearKeyStructure, 2147483647);
    EXPECT_TRUE(key.Map.Empty());
  }
}

TEST_F(BusinessKeysTest, NamesKeepThirtyCharactersAndSQLIsTranslated) {
  const String thirty(30, u'Ž');
  TKxBusinessKeyDescRecord key;
  for (const String& name : {thirty, thirty + u"X", thirty + u"XYZ"}) {
    key.SetName(name);
    key.SetDisplayName(name);
    EXPECT_EQ(key.fName, thirty);
    EXPECT_EQ(key.fDisplayName, thirty);
  }
  key.SetName(u"KEY");
  EXPECT_EQ(key.fName, u"KEY");
  // The expression is not cut.
  key.SetExpression(thirty + u"NAME");
  EXPECT_EQ(key.fExpression, thirty + u"NAME");

  SetCurrentServerType(stOracle);
  key.SetSQL(u"#IB\r\nA.X\r\n#ORA\r\nnew.NAME #COLLATION");
  EXPECT_EQ(key.fSQL, u":new.NAME COLLATE XSLOVAK_CI");
  SetCurrentServerType(stMSSQL);
  key.SetSQL(u"A.NAME #COLLATION");
  EXPECT_EQ(key.fSQL, u"A.NAME COLLATE Slovak_CI_AS");
}

// ---------------------------------------------------------------------------------------------
// Comparison of key values

int Sign(int v) { return (v > 0) - (v < 0); }

TEST_F(BusinessKeysTest, CompareByKeyDataType) {
  struct Case {
    TKxKeyDataType type;
    StringView key1, key2;
    int expected;  // the sign of the result
  };
  const Case cases[] = {
      {ktInteger, u"10", u"9", 1},
      {ktInteger, u"9", u"10", -1},
      {ktInteger, u"abc", u"0", 0},
      {ktInteger, u"", u"0", 0},
      {ktInteger, u"-5", u"", -1},
      // Numbers beyond 32 bits compare by their value, not as 0.
      {ktInteger, u"3000000000", u"0", 1},
      {ktInteger, u"12345678901", u"12345678902", -1},
      {ktInteger, u"-3000000000", u"5", -1},
      {ktInteger, u"99999999999999999999", u"0", 0},
      {ktFloat, u"", u"-1", 1},
      {ktFloat, u"1,5", u"1,25", 1},
      {ktFloat, u"2", u"2,0", 0},
      {ktFloat, u"x", u"0", 0},
      {ktDateTime, u"45000,5", u"45000", 1},
      {ktDateTime, u"", u"1", -1},
      // Currency keys are numbers too.
      {ktCurrency, u"10", u"9", 1},
      {ktCurrency, u"1,50", u"1,5", 0},
      {ktCurrency, u"-3", u"", -1},
      // Text keys by the Slovak collation: "ch" after "h", "č" between "c" and "d".
      {ktString, u"a", u"B", -1},
      {ktString, u"abc", u"ABC", 0},
      {ktString, u"ch", u"h", 1},
      {ktString, u"ch", u"i", -1},
      {ktString, u"č", u"d", -1},
      {ktString, u"č", u"c", 1},
      // ASCII keys by the letters' codes, case folded.
      {ktASCIIString, u"abc", u"ABD", -1},
      {ktASCIIString, u"ABC", u"abc", 0},
      {ktASCIIString, u"b", u"A", 1},
      {ktASCIIString, u"ch", u"h", -1},
      // Unknown keys (and values beyond the last type) by the collation of text keys.
      {ktUnknown, u"b", u"A", 1},
      {ktUnknown, u"x", u"X", 0},
      {ktUnknown, u"ch", u"h", 1},
      {static_cast<TKxKeyDataType>(7), u"a", u"B", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sign(CfxBusinessKey::Compare(c.type, c.key1, c.key2)), c.expected)
        << int(c.type) << " " << Shown(c.key1) << " " << Shown(c.key2);
  // Integers, floats, dates and currencies answer exactly -1, 0 or 1; so does the collation.
  EXPECT_EQ(CfxBusinessKey::Compare(ktInteger, u"100", u"1"), 1);
  EXPECT_EQ(CfxBusinessKey::Compare(ktCurrency, u"1", u"100"), -1);
  EXPECT_EQ(CfxBusinessKey::Compare(ktString, u"zz", u"a"), 1);
}

TEST_F(BusinessKeysTest, EqualKeysCompareEqualForEveryType) {
  for (int type = ktUnknown; type <= ktDateTime + 1; ++type)
    for (StringView key : {u"", u"5", u"Žltý kôň"})
      EXPECT_EQ(CfxBusinessKey::Compare(static_cast<TKxKeyDataType>(type), key, key), 0) << type << Shown(key);
}

TEST_F(BusinessKeysTest, CompareTakingTheKeyTypeIntoAccount) {
  struct Case {
    StringView string1, string2;
    TKxKeyDataType type;
    int expected;  // the sign of the result
  };
  const Case cases[] = {
      // Empty numbers and dates sort after every other value.
      {u"5", u"", ktInteger, -1},
      {u"", u"5", ktInteger, 1},
      {u"", u"-5", ktInteger, 1},
      {u"", u"", ktFloat, 0},
      {u"", u"1", ktDateTime, 1},
      {u"10", u"9", ktInteger, 1},
      {u"1,5", u"1,50", ktFloat, 0},
      // Unknown keys by the collation.
      {u"b", u"A", ktUnknown, 1},
      {u"A", u"b", ktUnknown, -1},
      // Every other type as Compare: an empty currency counts as 0, an empty text first.
      {u"", u"5", ktCurrency, -1},
      {u"", u"-5", ktCurrency, 1},
      {u"", u"5", ktString, -1},
      {u"b", u"A", ktASCIIString, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sign(CfxBusinessKey::CompareTakeIntoAccountKeyType(c.string1, c.string2, c.type)), c.expected)
        << int(c.type) << " " << Shown(c.string1) << " " << Shown(c.string2);
}

}  // namespace
}  // namespace kx
