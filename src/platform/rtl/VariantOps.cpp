/*
 * Computes the binary and unary operators on variants by reducing each operand to a small tagged
 * record and choosing the rule from the kinds. A Null operand ends the work at once with a Null
 * result. Text joining and logical pairs are decided on the original kinds, before empty, Boolean
 * and text operands are turned into numbers. After that, add, subtract and multiply run in double,
 * Currency or overflow-checked 64-bit integers, division runs in double, and the remaining
 * operators run on rounded integers. An integer result is 32-bit when it fits and no 64-bit
 * operand took part.
 */
#include "platform/rtl/VariantOps.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/rtl/NumberText.h"

namespace kx {
// Named, not anonymous: unity builds merge this file with the other variant sources.
namespace variant_ops {

// An operand reduced to the kinds the rule table knows.
struct Operand {
  enum Kind { Empty, Bool, Int, Float, Curr, Str } K = Empty;
  std::int64_t I = 0;  // Int, Bool (-1/0), Curr (scaled)
  double F = 0;
  bool Wide = false;  // a 64-bit integer took part
  bool Ansi = false;  // an 8-bit string
  String S;
};

[[noreturn]] void InvalidOp() { throw EVariantInvalidOpError(SInvalidVarOp); }
[[noreturn]] void Overflow() { throw EVariantOverflowError(SVarOverflow); }

// Kinds not listed raise the invalid operation error. Null is one of them, so both entry points
// test for it before calling this.
Operand Classify(const Variant& v) {
  Operand o;
  const TVarData& d = v.Data();
  switch (v.VType()) {
    case varEmpty: return o;
    // True is -1, all bits set, so in arithmetic True + 1 gives 0 and in bit operations True and 6
    // gives 6.
    case varBoolean: o.K = Operand::Bool; o.I = d.VBoolean ? -1 : 0; return o;
    case varSmallint: o.K = Operand::Int; o.I = d.VSmallInt; return o;
    case varInteger: o.K = Operand::Int; o.I = d.VInteger; return o;
    case varShortInt: o.K = Operand::Int; o.I = d.VShortInt; return o;
    case varByte: o.K = Operand::Int; o.I = d.VByte; return o;
    case varWord: o.K = Operand::Int; o.I = d.VWord; return o;
    // Not marked Wide although it may exceed a signed 32-bit integer: IntResult widens by value,
    // so 4294967295 + 1 still comes out right.
    case varLongWord: o.K = Operand::Int; o.I = d.VLongWord; return o;
    case varInt64: o.K = Operand::Int; o.I = d.VInt64; o.Wide = true; return o;
    case varUInt64:
      // The upper half of the unsigned range has no place in the signed I, so it raises whatever
      // the operator is.
      if (d.VUInt64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) Overflow();
      o.K = Operand::Int; o.I = static_cast<std::int64_t>(d.VUInt64); o.Wide = true;
      return o;
    case varSingle: o.K = Operand::Float; o.F = d.VSingle; return o;
    case varDouble:
    // A date is a plain number from here on, so a date plus 1 returns a double, not a date.
    case varDate: o.K = Operand::Float; o.F = d.VDouble; return o;
    case varCurrency: o.K = Operand::Curr; o.I = d.VCurrency; return o;
    case varString: o.K = Operand::Str; o.Ansi = true; o.S = VarToStr(v); return o;
    case varUString:
    case varOleStr:
    case varStrArg: o.K = Operand::Str; o.S = VarToStr(v); return o;
    default: InvalidOp();
  }
}

bool FitsInt32(std::int64_t i) {
  return i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max();
}

// Empty, Boolean and text become numbers; numbers stay.
void MakeNumeric(Operand& o, const Variant& original) {
  switch (o.K) {
    case Operand::Empty: o.K = Operand::Int; o.I = 0; return;
    case Operand::Bool: o.K = Operand::Int; return;
    case Operand::Str: {
      std::int64_t i = 0;
      // Whole numbers are tried first, so "12" takes part as an integer and only text such as
      // "1.5" brings in floating point.
      if (TryStrToInt64(o.S, i)) {
        o.K = Operand::Int;
        o.I = i;
        // Text has no width of its own; "3000000000" counts as a 64-bit operand, "12" does not.
        o.Wide = !FitsInt32(i);
      } else {
        o.F = VarToDouble(original);  // the conversion error for text that is no number
        o.K = Operand::Float;
      }
      return;
    }
    default: return;
  }
}

// Integers beyond 53 bits may lose their lowest digits here.
double AsDouble(const Operand& o) {
  if (o.K == Operand::Float) return o.F;
  if (o.K == Operand::Curr) return Currency::FromScaled(o.I).ToDouble();
  return static_cast<double>(o.I);
}

// Doubles and Currency as integers, rounded as the platform's conversion rounds.
std::int64_t AsInteger(const Operand& o) {
  if (o.K == Operand::Float) return VarToInt64(Variant(o.F));
  if (o.K == Operand::Curr) return VarToInt64(Variant(Currency::FromScaled(o.I)));
  return o.I;
}

// Without a 64-bit operand, 2147483647 + 1 is returned as the 64-bit 2147483648; with one, even 1
// + 1 stays 64-bit.
Variant IntResult(std::int64_t value, bool wide) {
  if (!wide && FitsInt32(value)) return Variant(static_cast<int>(value));
  return Variant(static_cast<long long>(value));
}

// An infinity made from finite operands is an overflow and raises; one that came in with an
// operand passes through.
Variant FloatResult(double value, double a, double b) {
  if (std::isinf(value) && std::isfinite(a) && std::isfinite(b)) throw EOverflow(SOverflow);
  return Variant(value);
}

// The result is 8-bit text only when no operand is wide text. An Empty operand has no say and adds
// nothing, as its S is empty.
Variant JoinTexts(const Operand& l, const Operand& r) {
  const String text = l.S + r.S;
  const bool ansi = (l.K != Operand::Str || l.Ansi) && (r.K != Operand::Str || r.Ansi);
  return ansi ? Variant::FromAnsi(text) : Variant(text);
}

// Two texts are not a logical pair, nor is a Boolean with a number; those go on to the bitwise
// operators.
bool IsLogicalPair(const Operand& l, const Operand& r) {
  const auto boolish = [](const Operand& a, const Operand& b) { return a.K == Operand::Bool && b.K == Operand::Str; };
  return (l.K == Operand::Bool && r.K == Operand::Bool) || boolish(l, r) || boolish(r, l);
}

// Reads the original variants, because text has to be converted as a Boolean here and not as a
// number. The default case is exclusive or, the only other operator the caller sends.
Variant Logical(const Variant& left, const Variant& right, TVarOp op) {
  const bool a = VarToBoolean(left);
  const bool b = VarToBoolean(right);
  switch (op) {
    case opAnd: return Variant(a && b);
    case opOr: return Variant(a || b);
    default: return Variant(a != b);
  }
}

// Expects operands that went through MakeNumeric. One Float operand makes the whole operation
// Float, otherwise one Currency operand makes it Currency.
Variant Arithmetic(const Operand& l, const Operand& r, TVarOp op) {
  const bool wide = l.Wide || r.Wide;
  if (l.K == Operand::Float || r.K == Operand::Float) {
    const double a = AsDouble(l), b = AsDouble(r);
    switch (op) {
      case opAdd: return FloatResult(a + b, a, b);
      case opSubtract: return FloatResult(a - b, a, b);
      default: return FloatResult(a * b, a, b);
    }
  }
  if (l.K == Operand::Curr || r.K == Operand::Curr) {
    std::int64_t result = 0;
    const std::int64_t a = l.K == Operand::Curr ? l.I : 0, b = r.K == Operand::Curr ? r.I : 0;
    switch (op) {
      case opAdd:
      case opSubtract: {
        std::int64_t sa = a, sb = b;
        // A plain integer is brought to the Currency scale first, so that both sides count the
        // same unit.
        if (l.K != Operand::Curr && __builtin_mul_overflow(l.I, Currency::kScale, &sa)) Overflow();
        if (r.K != Operand::Curr && __builtin_mul_overflow(r.I, Currency::kScale, &sb)) Overflow();
        const bool over = op == opAdd ? __builtin_add_overflow(sa, sb, &result) : __builtin_sub_overflow(sa, sb, &result);
        if (over) Overflow();
        break;
      }
      default:
        // Multiplying two scaled values would apply the scale twice, so the product is formed in
        // double and scaled once.
        if (l.K == Operand::Curr && r.K == Operand::Curr) {
          return Variant(Currency::FromDouble(AsDouble(l) * AsDouble(r)));
        }
        // Here only one side is scaled, so the raw product already has the right scale: 1.5 times
        // 3 is (1.5 * scale) * 3 = 4.5 * scale.
        if (__builtin_mul_overflow(l.K == Operand::Curr ? a : l.I, r.K == Operand::Curr ? b : r.I, &result)) Overflow();
        break;
    }
    return Variant(Currency::FromScaled(result));
  }
  std::int64_t result = 0;
  bool over = false;
  switch (op) {
    case opAdd: over = __builtin_add_overflow(l.I, r.I, &result); break;
    case opSubtract: over = __builtin_sub_overflow(l.I, r.I, &result); break;
    default: over = __builtin_mul_overflow(l.I, r.I, &result); break;
  }
  // On overflow the result holds wrapped bits, so this test comes before it is used.
  if (over) Overflow();
  return IntResult(result, wide);
}

Variant Integral(const Operand& l, const Operand& r, TVarOp op) {
  const bool wide = l.Wide || r.Wide;
  // Fractions are rounded before the operation, not after it: 7.6 div 2 is 8 div 2 = 4.
  const std::int64_t a = AsInteger(l), b = AsInteger(r);
  switch (op) {
    case opIntDivide:
    case opModulus:
      if (b == 0) throw EDivByZero(SDivByZero);
      // This quotient does not fit 64 bits and C++ leaves both operators undefined for it,
      // although the remainder is plainly 0.
      if (a == std::numeric_limits<std::int64_t>::min() && b == -1) {
        if (op == opIntDivide) Overflow();
        return IntResult(0, wide);
      }
      // So -7 div 2 is -3 and -7 mod 2 is -1: the remainder takes the sign of the left operand.
      return IntResult(op == opIntDivide ? a / b : a % b, wide);  // C++ truncates toward zero
    case opAnd: return IntResult(a & b, wide);
    case opOr: return IntResult(a | b, wide);
    case opXor: return IntResult(a ^ b, wide);
    default: break;
  }
  // Shifts keep the width of their operands.
  if (wide) {
    // Unsigned, so a right shift brings in zeros even for a negative value. The count wraps at the
    // width: shifting by 64 changes nothing.
    const auto u = static_cast<std::uint64_t>(a);
    const unsigned count = static_cast<unsigned>(b) & 63u;
    return Variant(static_cast<long long>(op == opShiftLeft ? u << count : u >> count));
  }
  // Only the low 32 bits take part: -1 shifted right by 28 gives 15, and a count of 33 acts as 1.
  const auto u = static_cast<std::uint32_t>(a);
  const unsigned count = static_cast<unsigned>(b) & 31u;
  return Variant(static_cast<int>(op == opShiftLeft ? u << count : u >> count));
}

}  // namespace variant_ops

Variant VarBinaryOp(const Variant& left, const Variant& right, TVarOp op) {
  // Tested first, so Null wins even over an operand that Classify would refuse.
  if (VarIsNull(left) || VarIsNull(right)) return Null();
  variant_ops::Operand l = variant_ops::Classify(left);
  variant_ops::Operand r = variant_ops::Classify(right);
  // Joins only text with text or text with Empty. "1" + 2 goes on to arithmetic and gives 3, and
  // Empty + Empty gives 0.
  if (op == opAdd && (l.K == variant_ops::Operand::Str || r.K == variant_ops::Operand::Str) && (l.K == variant_ops::Operand::Str || l.K == variant_ops::Operand::Empty) &&
      (r.K == variant_ops::Operand::Str || r.K == variant_ops::Operand::Empty)) {
    return variant_ops::JoinTexts(l, r);
  }
  // Must come before MakeNumeric, which turns Bool and Str into number kinds and would hide the
  // pair.
  if ((op == opAnd || op == opOr || op == opXor) && variant_ops::IsLogicalPair(l, r)) return variant_ops::Logical(left, right, op);
  variant_ops::MakeNumeric(l, left);
  variant_ops::MakeNumeric(r, right);
  switch (op) {
    case opAdd:
    case opSubtract:
    case opMultiply:
      return variant_ops::Arithmetic(l, r, op);
    case opDivide: {
      const double a = variant_ops::AsDouble(l), b = variant_ops::AsDouble(r);
      // Whole operands divide in double too, so 7 / 2 gives 3.5. Zero divided by zero also raises
      // here.
      if (b == 0) throw EZeroDivide(SZeroDivide);
      return variant_ops::FloatResult(a / b, a, b);
    }
    case opIntDivide:
    case opModulus:
    case opAnd:
    case opOr:
    case opXor:
    case opShiftLeft:
    case opShiftRight:
      return variant_ops::Integral(l, r, op);
    default:
      variant_ops::InvalidOp();
  }
}

Variant VarUnaryOp(const Variant& value, TVarOp op) {
  if (VarIsNull(value)) return Null();
  variant_ops::Operand o = variant_ops::Classify(value);
  if (op == opNot) {
    // For a Boolean this is a logical not; other operands have their bits inverted below.
    if (o.K == variant_ops::Operand::Bool) return Variant(o.I == 0);
    variant_ops::MakeNumeric(o, value);
    const std::int64_t i = variant_ops::AsInteger(o);
    // A narrow operand is cut to 32 bits before inverting: not 5 is -6, and not 4294967295 is 0.
    return o.Wide ? Variant(static_cast<long long>(~i)) : variant_ops::IntResult(~static_cast<std::int32_t>(i), false);
  }
  if (op != opNegate) variant_ops::InvalidOp();
  variant_ops::MakeNumeric(o, value);
  switch (o.K) {
    case variant_ops::Operand::Float: return Variant(-o.F);
    case variant_ops::Operand::Curr:
      // The lowest 64-bit value has no positive counterpart, so negating it would overflow.
      if (o.I == std::numeric_limits<std::int64_t>::min()) variant_ops::Overflow();
      return Variant(Currency::FromScaled(-o.I));
    default:
      if (o.I == std::numeric_limits<std::int64_t>::min()) variant_ops::Overflow();
      // Negating -2147483648 leaves the 32-bit range, and IntResult then returns it as 64-bit.
      return variant_ops::IntResult(-o.I, o.Wide);
  }
}

}  // namespace kx
