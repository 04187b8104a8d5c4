// What the script engine's parts share: the engine's fixed message texts, the language list from
// which the compiler takes the grammar of a language by name, and the type tools (type codes of
// type names, the compatibility of types, values and classes, the reading of literal texts, the
// parsing of a method declaration into an item with parameters, source positions).
//
// Choices of this build: languages are registered with RegisterLanguage (name and grammar text; a
// name already there, whatever its letter case, is replaced) and removed with UnregisterLanguage;
// the module registers none. A script-class ancestry that runs in a circle ends the class match
// as "no match" instead of looping.
#pragma once

#include <cstdint>

#include "platform/gfx/Types.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"
#include "script/fsItems.h"

namespace kx {

class TfsScript;

// ---- engine texts ----
inline constexpr StringView SLangNotFound = u"Language '%s' not found";
inline constexpr StringView SInvalidLanguage = u"Invalid language definition";
inline constexpr StringView SIdRedeclared = u"Identifier redeclared: ";
inline constexpr StringView SUnknownType = u"Unknown type: ";
inline constexpr StringView SIncompatibleTypes = u"Incompatible types";
inline constexpr StringView SIdUndeclared = u"Undeclared identifier: ";
inline constexpr StringView SClassRequired = u"Class type required";
inline constexpr StringView SIndexRequired = u"Index required";
inline constexpr StringView SStringError = u"Strings doesn't have properties or methods";
inline constexpr StringView SClassError = u"Class %s does not have a default property";
inline constexpr StringView SArrayRequired = u"Array type required";
inline constexpr StringView SVarRequired = u"Variable required";
inline constexpr StringView SNotEnoughParams = u"Not enough actual parameters";
inline constexpr StringView STooManyParams = u"Too many actual parameters";
inline constexpr StringView SLeftCantAssigned = u"Left side cannot be assigned to";
inline constexpr StringView SForError = u"For loop variable must be numeric variable";
inline constexpr StringView SEventError = u"Event handler must be a procedure";
inline constexpr StringView SFunctionError = u"Function with variant result must be assigned to local variable";

// ---- language list ----

// The registered languages as "name=grammar" lines; names compare without regard to case. Nil
// before InitializeScriptTools and after FinalizeScriptTools.
TStringList* LanguageList();
// The grammar text of a registered language; a plain Exception "Language '%s' not found" else.
String LanguageGrammar(StringView AName);
void RegisterLanguage(StringView AName, StringView AGrammar);
void UnregisterLanguage(StringView AName);

void InitializeScriptTools();
void FinalizeScriptTools();

// ---- type tools ----

enum class TfsOperatorType : std::uint8_t {
  opNone,
  opGreat,
  opLess,
  opLessEq,
  opGreatEq,
  opNonEq,
  opEq,
  opPlus,
  opMinus,
  opOr,
  opXor,
  opMul,
  opDivFloat,
  opDivInt,
  opMod,
  opAnd,
  opShl,
  opShr,
  opLeftBracket,
  opRightBracket,
  opNot,
  opUnMinus,
  opIn,
  opIs
};

struct TfsTypeRec {
  TfsVarType Typ = fvtVariant;
  String TypeName;
};

// The type code of the item Find gives for ATypeName; fvtClass when there is none.
TfsVarType VarTypeOfName(StringView ATypeName, const TfsScript* AScript);
// The same, but fvtUnknown when there is none.
TfsVarType VarTypeOfNameOrUnknown(StringView ATypeName, const TfsScript* AScript);
// Whether a Typ2 value may be used where Typ1 is expected.
bool TypeRecsMatch(const TfsTypeRec& ATyp1, const TfsTypeRec& ATyp2, const TfsScript* AScript, TfsOperatorType AOp);
bool AssignmentAllowed(const TfsCustomVariable* ATarget, const TfsCustomVariable* ASource, const TfsScript* AScript);
bool ArgumentAllowed(const TfsParamItem* AParam, TfsCustomVariable* AArg, const TfsScript* AScript,
                     bool AAcceptZeroForObject);
bool ValueTypeCompatible(const Variant& AValue, TfsCustomVariable* AItem, const TfsCustomVariable* ATarget,
                         const TfsScript* AScript, TfsOperatorType AOp);
bool ClassNamesCompatible(StringView ATargetName, StringView ASourceName, const TfsScript* AScript);
bool NativeClassMatches(TClass ANativeClass, StringView ATypeName, const TfsScript* AScript);
// The same for an object's class, also when the class publishes no type information.
bool NativeClassMatches(const TObject* AInstance, StringView ATypeName, const TfsScript* AScript);
// Null, a string between apostrophes, a 32-bit or 64-bit integer, or a floating number.
Variant LiteralToVariant(StringView AText);
// An item with its parameters from a declaration such as "function F(a, b: Integer = 0): String";
// the caller owns it.
TfsCustomVariable* ParseMethodDeclaration(StringView ASyntax, const TfsScript* AScript);
// "line:column" → (X = column, Y = line); (0, 0) for an empty text.
TPoint SourcePosToPoint(StringView APos);

// The object an object value carries (a 64-bit address or an ARC object variant); nil for Null,
// Unassigned and zero. An address where no object lives raises EVariantTypeCastError.
TObject* fsObjectOfValue(const Variant& AValue);
// An object as a value: its address as a 64-bit integer.
Variant fsObjectValue(const void* AObject);
bool fsIsARC(const Variant& AValue);

}  // namespace kx
