// Arithmetic and logic on Variants, as the script engine's operators use them: + - * / div mod,
// and or xor shl shr, not and unary minus. One rule table decides every pair of operand kinds.
//
// The rules: Null on either side gives Null. Two strings under + are joined. A string against
// anything else is read as a number (an integer text as an integer, other text as a double; the
// conversion error when it is no number). A date counts as a double, a Boolean as -1 or 0, Empty
// as 0 (and as the empty text beside a string under +). Integers give an Integer while the result
// fits 32 bits and neither operand is a 64-bit integer, else an Int64; beyond 64 bits the result
// raises the variant overflow error. A double on either side gives a double; Currency with an
// integer or Currency gives Currency. / always gives a double; div and mod truncate toward zero
// and take doubles and Currency as rounded integers; a zero divisor raises EDivByZero (div, mod)
// or EZeroDivide (/). and, or, xor and not are logical on Booleans (also a Boolean beside a
// Boolean text) and bitwise on integers. Shifts work in 32 bits, or in 64 when an operand is a
// 64-bit integer; the count is taken modulo the width and shr fills with zeros. Arrays, custom
// types and other payloads raise the invalid-operation error.
#pragma once

#include "platform/rtl/Variants.h"

namespace kx {

// A binary operator: opAdd, opSubtract, opMultiply, opDivide, opIntDivide, opModulus,
// opShiftLeft, opShiftRight, opAnd, opOr, opXor. Comparisons go through VarCompareOp.
Variant VarBinaryOp(const Variant& left, const Variant& right, TVarOp op);
// A unary operator: opNegate or opNot.
Variant VarUnaryOp(const Variant& value, TVarOp op);

inline Variant VarAdd(const Variant& l, const Variant& r) { return VarBinaryOp(l, r, opAdd); }
inline Variant VarSub(const Variant& l, const Variant& r) { return VarBinaryOp(l, r, opSubtract); }
inline Variant VarMul(const Variant& l, const Variant& r) { return VarBinaryOp(l, r, opMultiply); }
inline Variant VarFDiv(const Variant& l, const Variant& r) { return VarBinaryOp(l, r, opDivide); }
inline Variant VarIntDiv(const Variant& l, const Variant& r) { return VarBinaryOp(l, r, opIntDivide); }
inline Variant VarMod(const Variant& l, const Variant& r) { return VarBinaryOp(l, r, opModulus); }
inline Variant VarAnd(const Variant& l, const Variant& r) { return VarBinaryOp(l, r, opAnd); }
inline Variant VarOr(const Variant& l, const Variant& r) { return VarBinaryOp(l, r, opOr); }
inline Variant VarXor(const Variant& l, const Variant& r) { return VarBinaryOp(l, r, opXor); }
inline Variant VarShl(const Variant& l, const Variant& r) { return VarBinaryOp(l, r, opShiftLeft); }
inline Variant VarShr(const Variant& l, const Variant& r) { return VarBinaryOp(l, r, opShiftRight); }
inline Variant VarNeg(const Variant& v) { return VarUnaryOp(v, opNegate); }
inline Variant VarNot(const Variant& v) { return VarUnaryOp(v, opNot); }

}  // namespace kx
