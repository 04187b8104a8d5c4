/*
 * Checks the report expression evaluator from source text to typed result, along with the text
 * helpers and the environment of named functions. QRExprFixture registers fake services, creates a
 * report channel and gives it to one evaluator, through which expressions reach the fake
 * functions. Calc runs a text and Describe renders kind and value together, so a table row checks
 * both. The later tests use the evaluator in separate steps, where Prepare comes before the typed
 * getters and aggregation, and an environment must likewise be prepared before its functions are
 * used.
 */
#include "script/qrexpr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bo/iDataSet.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/FakeReportChannels.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "script/qrexprText.h"

namespace kx {
namespace {

// The host's services in place: a report channel over a fake object space whose function
// service knows the lazy functions, SUM2 (sum of two) and NOARGS.
struct QRExprFixture : ::testing::Test {
  // Two contexts are filled: the application's gets the report channels, and the object space's
  // gets the function service. Both registrations and the functions come before the channel is
  // created and handed to the evaluator.
  QRExprFixture() {
    services.context->RegisterExtension(IKxReportChannels::IID,
                                        Ref<IInterface>(static_cast<IKxReportChannels*>(channels.get())));
    objectSpace->appContext->RegisterExtension(
        IKxExpressionFunctions::IID, Ref<IInterface>(static_cast<IKxExpressionFunctions*>(functions.get())));
    // Reports a wrong argument count as an error result, not an exception. It reads intResult
    // without checking the kind, so rows must pass it integers.
    functions->functions[u"SUM2"] = [](const std::vector<TQREvResult>& args) {
      if (args.size() != 2) return TQREvResult::Error(u"count " + IntToStr(static_cast<std::int64_t>(args.size())));
      return TQREvResult::Int(args[0].intResult + args[1].intResult);
    };
    // Passes on the first error among its arguments and otherwise gives their count, so a bad
    // argument in the middle of a list becomes visible in the result.
    functions->functions[u"ARGS"] = [](const std::vector<TQREvResult>& args) {
      for (const auto& arg : args)
        if (arg.Kind == resError) return arg;
      return TQREvResult::Int(static_cast<std::int64_t>(args.size()));
    };
    // Raises the one exception type that KXDATAPROTECTIONCATCH and aggregation absorb; BOOM below
    // raises a plain one that must get through both. The return type is spelled out because a body
    // that only throws would be deduced as void.
    functions->functions[u"PROTECTED"] = [](const std::vector<TQREvResult>&) -> TQREvResult {
      throw EDataProtection(u"hidden");
    };
    functions->functions[u"BOOM"] = [](const std::vector<TQREvResult>&) -> TQREvResult {
      throw Exception(u"boom");
    };
    channel = channels->CreateChannel(Ref<IKxObjectSpace>(static_cast<IKxObjectSpace*>(objectSpace.get())));
    evaluator.SetReportChannel(channel);
  }

  TQREvResult Calc(const String& AText) { return evaluator.Calculate(AText); }

  // Members are built in this order and destroyed in reverse, so the installed services are there
  // before the fakes and the evaluator and outlive them.
  fakes::InstallFakeAppServices services;
  Ref<fakes::TFakeReportChannels> channels = MakeRef<fakes::TFakeReportChannels>();
  Ref<fakes::TFakeExpressionFunctions> functions = MakeRef<fakes::TFakeExpressionFunctions>();
  Ref<fakes::TFakeBusinessObjectSpace> objectSpace = MakeRef<fakes::TFakeBusinessObjectSpace>();
  String channel;
  TQREvaluator evaluator;
};

// The kind prefix keeps equal values of different kinds apart: 6/3 gives "double 2", not "int 2".
// Doubles use the current decimal separator, so expected texts have to be built with the same one.
String Describe(const TQREvResult& R) {
  switch (R.Kind) {
    case resInt: return u"int " + IntToStr(R.intResult);
    case resDouble: return u"double " + FloatToStr(R.dblResult, FormatSettings());
    case resString: return u"string " + R.strResult;
    case resBool: return R.booResult ? u"bool true" : u"bool false";
    default: return u"error " + R.strResult;
  }
}

String Fmt(StringView AFormat, StringView AArg) { return Format(AFormat, {String(AArg)}); }

TEST(QRExprText, PositionsCommentsAndNormalizing) {
  // The result counts from zero and points just past the second dot: in A.B.C the letter C has
  // index 4. With fewer than two dots it is 0.
  EXPECT_EQ(PosAfterSecondDot(u"A.B.C"), 4);
  EXPECT_EQ(PosAfterSecondDot(u"A.B"), 0);
  EXPECT_EQ(PosAfterSecondDot(u"..x"), 2);

  // Braces inside quotes are plain text and stay; an unclosed brace removes everything to the end.
  String text = u"a{x}b'{y}'c";
  RemoveBraceComments(text);
  EXPECT_EQ(text, u"ab'{y}'c");
  text = u"ab{cd";
  RemoveBraceComments(text);
  EXPECT_EQ(text, u"ab");

  // Blanks around comparison signs go, and the logical words become lower case with single blanks
  // around them. Only whole words count, so band, ORDERS and NOTE stay untouched, as does quoted
  // text.
  struct Case {
    String in, out, rest;
  } cases[] = {
      {u"a = 1 AND b <> 'x y'", u"a=1 and b<>'x y'", u""},
      {u"x = 'a b' ; y = 2", u"x='a b'", u" y = 2"},
      {u"a\r\nOR\tb", u"a or b", u""},
      {u"band=1", u"band=1", u""},
      {u"not(x)", u" not (x)", u""},
      {u"'it''s' = x", u"'it''s'=x", u""},
      {u"ORDERS.X=1 or NOTE=2", u"ORDERS.X=1 or NOTE=2", u""},
      {u"", u"", u""},
  };
  for (auto& c : cases) {
    // The argument is both input and output: the call takes the part before the separator and
    // leaves what follows it, including its leading blank, or an empty string if there was no
    // separator.
    String rest = c.in;
    EXPECT_EQ(NormalizeConditionText(rest, u';'), c.out) << StringToUtf8(c.in);
    EXPECT_EQ(rest, c.rest) << StringToUtf8(c.in);
  }
}

// Division gives a double even when it comes out whole, while integer sums and products stay
// integers and wrap on overflow: 4611686018427387904 is 2^62, and four times that leaves 0 in 64
// bits. A literal too long for 64 bits is read as a double. On integers, the logical words work
// bit by bit: 6 and 3 is 110 and 011, which gives 010, or 2.
TEST_F(QRExprFixture, ParsingAndOperatorTable) {
  // Comparisons joined by a logical word need their own parentheses; without them 2=2 is taken as
  // a single constant, and the error names it. In the same way, not takes only the operand next to
  // it: not 1=2 compares -1 with 2 and is false, while not (1=2) is true.
  const String constantError = Fmt(SQRBadConstant, u"2=2");
  // The IF and IFCASE rows show lazy evaluation: 1/0 in a branch that isn't chosen does no harm,
  // but in the condition or a compared value it becomes the result. An integer condition counts as
  // false, even 1. IFCASE matches kind as well as value, so 1 doesn't match 1.0, and its strings
  // are compared with case. It takes a selector, pairs and a final default, which is why three
  // arguments are refused.
  struct Case {
    String text, expected;
  } cases[] = {
      {u"", u"string  "},
      {u"2*3+4", u"int 10"},
      {u"10-4-3", u"int 3"},
      {u"2+3*4", u"int 14"},
      {u"24/4/2", u"double 3"},
      {u"24/4*2", u"double 12"},
      {u"7/2", u"double 3" + String(1, FormatSettings().DecimalSeparator) + u"5"},
      {u"2.5*2", u"double 5"},
      {u"'a'+'b'", u"string ab"},
      {u"'it''s'", u"string it''s"},
      {u"1=1 and 2=2", u"error " + constantError},
      {u"(1=1) and (2=2)", u"bool true"},
      {u"not (1=2)", u"bool true"},
      {u"not 1=2", u"bool false"},
      {u"not 5", u"int -5"},
      {u"(1+2", u"error " + Fmt(SQRMissing, u")")},
      {u"[A", u"error " + Fmt(SQRMissing, u"]")},
      {u"'abc", u"error " + Fmt(SQRMissing, u"'")},
      {u"12abc", u"error " + Fmt(SQRBadConstant, u"12abc")},
      {u"1e3", u"double 1000"},
      {u"12345678901234567890", u"double 1" + String(1, FormatSettings().DecimalSeparator) + u"23456789012346E19"},
      {u"1e-3", u"error " + Fmt(SQRBadConstant, u"1e")},
      {u"2*-3", u"error " + Fmt(SQRBadConstant, u"2*")},
      {u"2*(-3)", u"int -6"},
      {u"-2*3", u"int -6"},
      {u"_x", u"error " + Fmt(SQRExprError, u"_x")},
      {u"1+'a'", u"string 1a"},
      {u"'a'<1", u"bool false"},
      {u"1=1.0", u"bool true"},
      {u"1<2.5", u"bool true"},
      {u"(1=1)=(2=2)", u"bool true"},
      {u"(1=1)<(2=2)", u"error " + Fmt(SQRBoolOperator, u"<")},
      {u"1 or 2", u"int 3"},
      {u"6 and 3", u"int 2"},
      {u"(1=1) or (1=2)", u"bool true"},
      {u"1.5 or 1", u"error " + Fmt(SQRNumOperator, u"OR")},
      {u"'a' and 'b'", u"error " + Fmt(SQRStrOperator, u"AND")},
      {u"5/0", u"error " + String(SQRDivZero)},
      {u"5.0/0", u"error " + String(SQRDivZero)},
      {u"6/3", u"double 2"},
      {u"'abc'-'a'", u"error " + String(SQRSubStr)},
      {u"-(1=1)", u"error " + String(SQRSubStr)},
      {u"not 'x'", u"error x"},
      {u"(1=1)+(1=1)", u"error " + String(SQRAddBool)},
      {u"(1=1)*(1=1)", u"error " + String(SQRMulBool)},
      {u"'a'*'b'", u"error " + String(SQRMulStr)},
      {u"'a'/'b'", u"error " + String(SQRDivStr)},
      {u"9223372036854775807+1", u"int -9223372036854775808"},
      {u"4611686018427387904*4", u"int 0"},
      {u"SUM2(1,2)", u"int 3"},
      {u"sum2(1,SUM2(2,3))", u"int 6"},
      {u"ARGS()", u"int 0"},
      {u"ARGS(1,,2)", u"error " + Fmt(SQRExprError, u"")},
      {u"UNKNOWN(1,2)", u"error Neznáma funkcia UNKNOWN"},
      {u"1+UNKNOWN", u"error " + String(SQRIncomplete)},
      {u"UNKNOWN", u"error "},
      {u"IF(1<2, 'a', 'b')", u"string a"},
      {u"IF(1>2, 'a', 1/0)", u"error " + String(SQRDivZero)},
      {u"IF(1<2, 'a', 1/0)", u"string a"},
      {u"IF(1, 'a', 'b')", u"string b"},
      {u"IF(1/0, 1, 2)", u"error " + String(SQRDivZero)},
      {u"IF('a', 'b')", u"error " + Fmt(SQRWrongParams, u"IF")},
      {u"IF(1=1, 'x,y', SUM2(1,2))", u"string x,y"},
      {u"IFCASE(2, 1, 'one', 2, 'two', 'other')", u"string two"},
      {u"IFCASE(5, 1, 'one', 'other')", u"string other"},
      {u"IFCASE(1, 1.0, 'a', 'b')", u"string b"},
      {u"IFCASE('A', 'a', 1, 2)", u"int 2"},
      {u"IFCASE(1, 1/0, 1, 2)", u"error " + String(SQRDivZero)},
      {u"IFCASE(1, 1, 2)", u"error " + Fmt(SQRWrongParams, u"IfCase")},
      {u"KXDATAPROTECTIONCATCH(PROTECTED(), '*')", u"string *"},
      {u"KXDATAPROTECTIONCATCH(5, '*')", u"int 5"},
      {u"KXDATAPROTECTIONCATCH(5)", u"error " + Fmt(SQRWrongParams, u"KxDataProtectionCatch")},
  };
  for (auto& c : cases) EXPECT_EQ(StringToUtf8(Describe(Calc(c.text))), StringToUtf8(c.expected)) << StringToUtf8(c.text);
  // Only data protection is replaced by the substitute value; other exceptions must reach the
  // caller, or real failures would show up as ordinary report text.
  EXPECT_THROW(Calc(u"KXDATAPROTECTIONCATCH(BOOM(), 1)"), Exception);
}

// Expressions of random shape over small integers; the expected values were computed exactly
// with rational arithmetic, so the right-grouping of the parser and its operator swaps must
// give the usual left-to-right values.
TEST_F(QRExprFixture, ArithmeticAgreesWithExactFractions) {
  // Chains of division and multiplication are where wrong grouping shows. For 16/(11-3*5)*18/20
  // the bracket is -4, then 16/-4 = -4, times 18 is -72, and over 20 is -3.6. Grouped from the
  // right it would be 16/(-4*0.9), about -4.44.
  struct Case {
    String text;
    double expected;
  } cases[] = {
      {u"10", 10.0},
      {u"6", 6.0},
      {u"3*5*16+(10/19/4)+11-(3/11*5/(8+1*4+1)/(9+17*17-18))*3*3*12/9*(8-15*6)", 251.5002103159998},
      {u"(10*5/(8*8-20*16)*(10*14))-8-(8*6*1-20)/(9-20-13*12)/16-13-16/20/11", -48.40599823081111},
      {u"(14+12+15/6)-1*19*5-9/(19*1*2/13*2-18-9)+1", -65.07454545454546},
      {u"13-11+13+9/(20/10/16)*(6+2/16)/(13*19)*(1*1)+(16-15/18*18)-18", -0.2145748987854251},
      {u"(6-8*5)+20+5*5-15*1*(9/2)/(13*8+17+6+(7*17+11)*(18-12)-4-10)", 10.92441209406495},
      {u"(12/14)/(4/5/10)*(2/17+9*12)+1/(14*(8+4))", 1158.4093137254902},
      {u"8/(13+18-15)", 0.5},
      {u"12", 12.0},
      {u"16*(9/1+3*17)*20/18/17/12-20", -14.77124183006536},
      {u"1*(10/8)+(9+20*2)-11+10/8+18/6+(13/6)+3-3+18", 63.666666666666664},
      {u"20-10/(7/20+19)*10+19-(10-8+18-(7*5-20))/20", 33.58204134366925},
      {u"20", 20.0},
      {u"16/3+5*15/18+3/18*8*10-20+10+13/14+19+16*11*10*13+20-19", 22913.761904761905},
      {u"1-14+13*18*18-17+19+13/7/13/16-15*10-12/18", 4050.342261904762},
      {u"5", 5.0},
      {u"16/(11-3*5)*18/20", -3.6},
      {u"(3+15)*6/1/8-11/5-7*20+(5+19+18)*10*1*18-1/5-11", 7420.1},
      {u"20-18/(15/5/6)+6+1", -9.0},
      {u"8/(15+10+19)-8+13-11+5", -0.8181818181818182},
      {u"(18-6/3*14/16*3/16+17)/13/11+11*9+4", 103.24246066433567},
      {u"10+11", 21.0},
      {u"7", 7.0},
      {u"7", 7.0},
      {u"((18+16)-17)+9*13+(5+17*7+11)", 269.0},
      {u"((18+8+2-8)*10*16)+13-10-3/11/4+9", 3211.931818181818},
      {u"10", 10.0},
      {u"14/(8+15+10+(5+3/17/11))+2", 2.3682655788437192},
      {u"(17/8/13)-2+17*18-5-5*((9*2/6+8)/20+1)", 291.41346153846155},
      {u"((7+13*12-18)/20)+20+4", 31.25},
      {u"12*(8*9-15/7)*13+(7-3)", 10901.714285714286},
      {u"(20+7)+(15/17-6)*18*4*10*19+7*14+13-16-7/16", -69887.84926470589},
      {u"12+(18+11)-(18+17+20-10)-(5/14)*((15*1-4-5)*9-1*3)*(15*3/7-(13/14-17))", -413.82142857142856},
      {u"4", 4.0},
      {u"2/18+19+(18+13/15)*8", 170.04444444444445},
      {u"((7/4*8-17)*(1-16-16))/13+8*19+4/11+14*18/1-(13*17)", 190.5174825174825},
      {u"(19-19)*11-3*8+20*5*18+12-19", 1769.0},
      {u"4*15+5*7+13/8-10-16*5-(8+(9/5+10/2)/(5-1+17))", -1.6988095238095238},
      {u"5", 5.0},
      {u"14", 14.0},
      {u"8+13", 21.0},
      {u"12", 12.0},
      {u"4+(15*(1*15)*6)-((10/5)/(6*15)-6-7*20-20)*(16/9*8)/(4+4/1)-18*17", 1343.0716049382715},
      {u"17", 17.0},
      {u"(12/5*2-4)*(3/20)-((14+12)*(16-19)-14)", 92.12},
      {u"9", 9.0},
      {u"2", 2.0},
      {u"(10*6*15-13-10/7*7)/12-3/(1+16/14/15)*19/13+(17*18)-2+9", 382.0091331971863},
      {u"(9/3+18+7-20)-(8/(2/17-19-15)-(20/16-3-3))/(6/(3-15)-15*12-11)", 8.0235712213519},
      {u"(19+3*(1-18)+(20*13)/(2-17))-19", -68.33333333333333},
      {u"17", 17.0},
      {u"7/(5+7+13+8+(12*17))", 0.029535864978902954},
      {u"1/20/19+11+13-4/13+18-12/5+1", 40.29493927125506},
      {u"((4*14*18)-(17*8-18*12)*1/6+16/(1*5-3))/(14/7-20/19-7/10*14-11/13/9+9)", 19293.490725126474},
      {u"14*15-13+15/2/(17/20*8-16)", 196.18478260869566},
      {u"13+3-(8-(19+10*17)-(2/7/10*6)+12-8)/17", 26.421848739495797},
      {u"14", 14.0},
      {u"3", 3.0},
      {u"12", 12.0},
  };
  for (const auto& c : cases) {
    const TQREvResult r = Calc(c.text);
    // Stops at an error result, whose numeric fields would mean nothing in the comparison below.
    ASSERT_TRUE(r.Kind == resInt || r.Kind == resDouble) << StringToUtf8(c.text) << " " << StringToUtf8(Describe(r));
    // Rows without division can come back as integers, such as 8+13, so both kinds are brought to
    // double before comparing.
    const double value = r.Kind == resInt ? static_cast<double>(r.intResult) : r.dblResult;
    // The tolerance is relative for large values and absolute below 1: an expected 22913.76 allows
    // about 0.000023, while 0.0295 allows 0.000000001.
    EXPECT_NEAR(value, c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected))) << StringToUtf8(c.text);
  }
}

TEST_F(QRExprFixture, IfErrorAsFalseSetting) {
  // The client setting is read through the configuration extension.
  struct TClient : fakes::TFakeKestrelClientACe {
    bool GetQRFuncIfErrorAsFalse() override { return true; }
  };
  auto client = MakeRef<TClient>();
  // Registered after the fixture has built the evaluator, so the setting has to be looked up
  // during evaluation. With it, the failed condition counts as false and IF gives its third
  // argument; the operator table expects the division error for the same text.
  services.context->RegisterExtension(IKxKestrelClientACe::IID, Ref<IInterface>(static_cast<IKxKestrelClientACe*>(client.get())));
  EXPECT_EQ(Describe(Calc(u"IF(1/0, 1, 2)")), u"int 2");
}

TEST_F(QRExprFixture, LifecycleAndTypedResults) {
  TQREvaluator fresh;
  // The inner handler checks the message and rethrows, so the outer macro can still confirm the
  // type. A getter used before Prepare raises instead of giving a default.
  EXPECT_THROW(
      {
        try {
          fresh.Value();
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), SQRNotPrepared);
          throw;
        }
      },
      Exception);
  // An exception during Calculate skips its clean-up and leaves the evaluator prepared. The next
  // successful calculation works regardless and ends unprepared.
  EXPECT_THROW(Calc(u"BOOM()"), Exception);
  EXPECT_TRUE(evaluator.Prepared());
  Calc(u"1");
  EXPECT_FALSE(evaluator.Prepared());

  evaluator.Prepare(u"5/2");
  // 2.5 goes to 2 here and 3.5 goes to 4 below; rounding halves up would give 3 for the first.
  EXPECT_EQ(evaluator.AsInteger(), 2);  // ties to even
  evaluator.Prepare(u"7/2");
  EXPECT_EQ(evaluator.AsInteger(), 4);
  evaluator.Prepare(u"1=1");
  // A true result reads as localized text when asked for as a string, but has no float form and
  // raises there.
  EXPECT_EQ(evaluator.AsString(), u"Áno");
  EXPECT_TRUE(evaluator.AsBoolean());
  EXPECT_THROW(evaluator.AsFloat(), Exception);
  // The string true converts to a boolean, whereas x raises instead of counting as false.
  evaluator.Prepare(u"'true'");
  EXPECT_TRUE(evaluator.AsBoolean());
  evaluator.Prepare(u"'x'");
  EXPECT_THROW(evaluator.AsBoolean(), Exception);
  evaluator.Prepare(u"1/0");
  // An error result raises from the typed getters, so a caller can't mistake its message for a
  // value.
  EXPECT_THROW(evaluator.AsString(), Exception);

  // Aggregation runs each function's step once; data protection met meanwhile is ignored.
  evaluator.Prepare(u"PROTECTED()");
  EXPECT_NO_THROW(evaluator.DoAggregate());
  EXPECT_FALSE(evaluator.Aggregate());
  evaluator.Prepare(u"BOOM()");
  // The exception leaves before the aggregate flag is reset, so Aggregate still answers true,
  // unlike after the ignored data protection above.
  EXPECT_THROW(evaluator.DoAggregate(), Exception);
  EXPECT_TRUE(evaluator.Aggregate());

  // A clone takes over the report channel but not the prepared expression, so it needs its own
  // Prepare.
  auto clone = evaluator.Clone();
  EXPECT_EQ(clone->ReportChannel(), channel);
  EXPECT_FALSE(clone->Prepared());
}

TEST_F(QRExprFixture, EnvironmentFunctions) {
  TQREvEnvironment environment;
  environment.AddFunction(u"rate", u"20");
  environment.AddFunction(u"Double", u"[RATE]*2");
  // Refers to itself on purpose: evaluation must notice the loop and give the recursion error
  // instead of descending without end.
  environment.AddFunction(u"SELF", u"[SELF]+1");
  environment.AddFunction(u"NAME", u"'n'");
  environment.AddFunction(u"BAD", u"BOOM()");
  // The host gives an embedded function its channel when it offers functions to it.
  environment.Functions(environment.IndexOf(u"BAD"))->Evaluator->SetReportChannel(channel);
  evaluator.SetEnvironment(&environment);
  // Prepare calls are counted: the two here need the two Unprepare calls at the end of the test.
  environment.Prepare();
  environment.Prepare();
  // Names are found regardless of case, and one function can use another: rate is 20, Double makes
  // it 40, and the expression adds 1.
  EXPECT_EQ(Describe(Calc(u"[DOUBLE]+1")), u"int 41");
  EXPECT_EQ(Describe(Calc(u"[SELF]")), u"error " + String(SQRRecursion));
  EXPECT_EQ(Describe(Calc(u"[NOPE]+1")), u"error " + String(SQRIncomplete));
  // A function whose value raised is no recursion on its next use.
  EXPECT_THROW(Calc(u"[BAD]"), Exception);
  EXPECT_THROW(Calc(u"[BAD]"), Exception);

  // The new constant reaches the functions that use it: DOUBLE is worked out again as 5*2, not
  // kept at 40.
  environment.SetIntegerConstant(environment.GetConstant(u"RATE"), 5);
  EXPECT_EQ(Describe(environment.Value(u"DOUBLE")), u"int 10");
  environment.UpdateConstant(u"NAME", TQREvResult::Str(u"m"));
  EXPECT_EQ(Describe(environment.Value(u"name")), u"string m");
  environment.SetStringConstant(environment.GetConstant(u"RATE"), u"x");  // no string element: unchanged
  EXPECT_EQ(Describe(environment.Value(u"RATE")), u"int 5");
  // The three lookups treat an unknown name differently: GetConstant gives nullptr, Value an error
  // with empty text, and Element an error element whose message repeats the name as the caller
  // spelled it. The cast is valid only because the name is absent.
  EXPECT_EQ(environment.GetConstant(u"ABSENT"), nullptr);
  EXPECT_EQ(Describe(environment.Value(u"ABSENT")), u"error ");
  EXPECT_EQ(static_cast<TQREvElementError*>(environment.Element(u"absent").get())->FErrorMessage,
            Fmt(SQRUnknownFunction, u"absent"));

  // The first call only lowers the count; the second releases the prepared elements, so
  // GetConstant finds nothing afterwards. The function definitions stay, which is why deleting one
  // of the five leaves four.
  environment.Unprepare();
  EXPECT_TRUE(environment.Prepared());
  environment.Unprepare();
  EXPECT_FALSE(environment.Prepared());
  EXPECT_EQ(environment.GetConstant(u"RATE"), nullptr);
  environment.DeleteFunction(u"rate");
  EXPECT_EQ(environment.IndexOf(u"RATE"), -1);
  EXPECT_EQ(environment.Count(), 4);
}

}  // namespace
}  // namespace kx
