/*
 * Supports the script engine with a process-wide registry of language grammars, type-compatibility
 * rules, a reader for method declarations and conversions between Variants and objects. The
 * compatibility checks meet in TypeRecsMatch, which compares type kinds; for two classes it goes
 * on to ClassNamesCompatible and NativeClassMatches, where a native class is mapped to its script
 * alias and the alias's ancestors are searched by name. Declaration text becomes a
 * TfsCustomVariable with one TfsParamItem per parameter, using the same name lookup and literal
 * conversion offered to other callers. The registry list exists between InitializeScriptTools and
 * FinalizeScriptTools, or from the first RegisterLanguage.
 */
#include "script/fsTools.h"

#include <memory>
#include <vector>

#include "core/uKRLScripting.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TypInfo.h"
#include "script/fsClasses.h"
#include "script/fsParser.h"
#include "script/fsScript.h"

namespace kx {

namespace fs_tools {

// Holds one "name=grammar" line per language. It may be null; LanguageIndex then answers -1, so a
// found index also proves that the list exists.
std::unique_ptr<TStringList> gLanguages;

bool In(TfsVarType AType, std::initializer_list<TfsVarType> ATypes) {
  for (TfsVarType t : ATypes) {
    if (t == AType) return true;
  }
  return false;
}

// A set type over an existing enumeration names that enumeration as its value list.
bool SetMemberCompatible(const TfsTypeRec& ATyp1, const TfsTypeRec& ATyp2, const TfsScript* AScript,
                         TfsOperatorType AOp) {
  // Applies only to the in operator, with the element type first and the set type second. If
  // TColors is an enumeration variable whose Names() is "TColor", a TColor value may be tested
  // against TColors.
  if (AOp != TfsOperatorType::opIn || AScript == nullptr) return false;
  auto* enumeration = dynamic_cast<TfsCustomEnumVariable*>(AScript->Find(ATyp2.TypeName));
  return enumeration != nullptr && SameText(enumeration->Names(), ATyp1.TypeName);
}

int LanguageIndex(StringView AName) {
  if (!gLanguages) return -1;
  for (int i = 0; i < gLanguages->Count(); ++i) {
    if (SameText(gLanguages->GetName(i), AName)) return i;
  }
  return -1;
}

// The alias class of the class itself, else of its nearest ancestor that has one.
TfsClassVariable* AliasOfNative(const TfsScript* AScript, StringView AClassName, TClass AClass) {
  if (TfsClassVariable* alias = AScript->FindAliasClass(AClassName)) return alias;
  // Starts at the parent because the class's own name was tried just above.
  for (TClass c = AClass != nullptr ? AClass->Parent : nullptr; c != nullptr; c = c->Parent) {
    if (TfsClassVariable* alias = AScript->FindAliasClass(c->ClassName)) return alias;
  }
  return nullptr;
}

bool AliasMatches(const TfsScript* AScript, TfsClassVariable* AAlias, StringView ATypeName) {
  if (AAlias == nullptr) return false;
  if (SameText(AAlias->TypeName(), ATypeName)) return true;
  // Ancestors are linked by name, so declarations could form a ring. Remembering the visited
  // classes ends a chain such as A, B, A with false instead of looping forever.
  std::vector<const TfsClassVariable*> seen;
  for (const TfsClassVariable* c = AAlias; c != nullptr; c = AScript->FindClass(c->Ancestor())) {
    for (const TfsClassVariable* s : seen) {
      if (s == c) return false;
    }
    seen.push_back(c);
    // The ancestor's name is compared before it is looked up, so a match counts even if that
    // ancestor is not registered as a class.
    if (SameText(c->Ancestor(), ATypeName)) return true;
  }
  return false;
}

}  // namespace fs_tools

using namespace fs_tools;

// ---- language list ----

TStringList* LanguageList() { return gLanguages.get(); }

String LanguageGrammar(StringView AName) {
  const int index = LanguageIndex(AName);
  if (index < 0) throw Exception(SLangNotFound, {AName});
  const String line = gLanguages->Get(index);
  // Cuts at the first "=", so a grammar that contains "=" itself comes back whole: "L=a=b" gives
  // "a=b".
  return line.substr(line.find(u'=') + 1);
}

void RegisterLanguage(StringView AName, StringView AGrammar) {
  if (!gLanguages) gLanguages = std::make_unique<TStringList>();
  const String line = String(AName) + u"=" + String(AGrammar);
  // A name already present has its line replaced in place, which keeps names unique whatever their
  // letter case.
  const int index = LanguageIndex(AName);
  if (index >= 0) {
    gLanguages->Put(index, line);
  } else {
    gLanguages->Add(line);
  }
}

void UnregisterLanguage(StringView AName) {
  const int index = LanguageIndex(AName);
  if (index >= 0) gLanguages->Delete(index);
}

// Starts with a fresh list, so languages registered earlier are dropped.
void InitializeScriptTools() { gLanguages = std::make_unique<TStringList>(); }

void FinalizeScriptTools() { gLanguages.reset(); }

// ---- type tools ----

TfsVarType VarTypeOfName(StringView ATypeName, const TfsScript* AScript) {
  TfsCustomVariable* item = AScript != nullptr ? AScript->Find(ATypeName) : nullptr;
  // A name that cannot be found counts as a class. Use VarTypeOfNameOrUnknown where the caller
  // must tell the two apart.
  return item != nullptr ? item->Typ() : fvtClass;
}

TfsVarType VarTypeOfNameOrUnknown(StringView ATypeName, const TfsScript* AScript) {
  TfsCustomVariable* item = AScript != nullptr ? AScript->Find(ATypeName) : nullptr;
  return item != nullptr ? item->Typ() : fvtUnknown;
}

// The order of the arguments matters: ATyp1 receives and ATyp2 is offered. An int accepts an enum
// and a float accepts an int, but a float does not accept an enum. Int and float match here in
// both directions; AssignmentAllowed and ArgumentAllowed refuse a float for an int before they
// ask.
bool TypeRecsMatch(const TfsTypeRec& ATyp1, const TfsTypeRec& ATyp2, const TfsScript* AScript, TfsOperatorType AOp) {
  const TfsVarType t2 = ATyp2.Typ;
  switch (ATyp1.Typ) {
    case fvtInt:
    case fvtInt64:
      return In(t2, {fvtInt, fvtFloat, fvtVariant, fvtEnum, fvtInt64});
    case fvtBool:
      return In(t2, {fvtBool, fvtVariant});
    case fvtFloat:
      return In(t2, {fvtInt, fvtFloat, fvtVariant, fvtInt64});
    case fvtChar:
    case fvtString:
      return In(t2, {fvtChar, fvtString, fvtVariant});
    case fvtClass:
      return t2 == fvtVariant || (t2 == fvtClass && ClassNamesCompatible(ATyp1.TypeName, ATyp2.TypeName, AScript));
    case fvtArray:
      return In(t2, {fvtArray, fvtVariant});
    case fvtVariant:
      return true;
    case fvtEnum:
      if (t2 == fvtEnum) {
        return SameText(ATyp1.TypeName, ATyp2.TypeName) || SetMemberCompatible(ATyp1, ATyp2, AScript, AOp);
      }
      return In(t2, {fvtInt, fvtVariant, fvtInt64});
    case fvtConstructor:
    case fvtUnknown:
      break;
  }
  return false;
}

bool AssignmentAllowed(const TfsCustomVariable* ATarget, const TfsCustomVariable* ASource, const TfsScript* AScript) {
  if (ATarget->Typ() == fvtInt && ASource->Typ() == fvtFloat) return false;
  return TypeRecsMatch({ATarget->Typ(), ATarget->TypeName()}, {ASource->Typ(), ASource->TypeName()}, AScript, TfsOperatorType::opNone);
}

bool ArgumentAllowed(const TfsParamItem* AParam, TfsCustomVariable* AArg, const TfsScript* AScript,
                     bool AAcceptZeroForObject) {
  if (AParam->Typ() == fvtInt && AArg->Typ() == fvtFloat) return false;
  // Lets a script pass 0 where an object is expected, as a nil reference. The argument is
  // evaluated here to see its value, and Null and empty are ruled out before the numeric
  // conversion.
  if (AAcceptZeroForObject && AParam->Typ() == fvtClass && AArg->Typ() == fvtInt) {
    const Variant value = AArg->GetValue();
    if (!VarIsNull(value) && !VarIsEmpty(value) && VarIsNumeric(value) && VarToInt64(value) == 0) return true;
  }
  return TypeRecsMatch({AParam->Typ(), AParam->TypeName()}, {AArg->Typ(), AArg->TypeName()}, AScript, TfsOperatorType::opNone);
}

bool ValueTypeCompatible(const Variant& AValue, TfsCustomVariable* AItem, const TfsCustomVariable* ATarget,
                         const TfsScript* AScript, TfsOperatorType AOp) {
  if (AItem->Typ() != fvtClass) {
    return TypeRecsMatch({AItem->Typ(), AItem->TypeName()}, {ATarget->Typ(), ATarget->TypeName()}, AScript, AOp);
  }
  if (ATarget->Typ() != fvtClass) return ATarget->Typ() == fvtVariant;
  // For classes the live instance decides, not the declared type: an item declared as a base class
  // passes for a derived one if it holds such an object. A Null AValue means the value is read
  // from the item, and no object means no match.
  const TObject* instance = fsObjectOfValue(VarIsNull(AValue) ? AItem->GetValue() : AValue);
  if (instance == nullptr) return false;
  return NativeClassMatches(instance, ATarget->TypeName(), AScript);
}

bool ClassNamesCompatible(StringView ATargetName, StringView ASourceName, const TfsScript* AScript) {
  if (AScript == nullptr) return false;
  // The source must be the target class or descend from it; the reverse does not match. The alias
  // is preferred, and a plain script class name is the fallback.
  TfsClassVariable* source = AScript->FindAliasClass(ASourceName);
  if (source == nullptr) source = AScript->FindClass(ASourceName);
  if (source == nullptr) return false;
  return NativeClassMatches(source->ClassRef(), ATargetName, AScript);
}

bool NativeClassMatches(TClass ANativeClass, StringView ATypeName, const TfsScript* AScript) {
  if (ANativeClass == nullptr || AScript == nullptr) return false;
  return AliasMatches(AScript, AliasOfNative(AScript, ANativeClass->ClassName, ANativeClass), ATypeName);
}

bool NativeClassMatches(const TObject* AInstance, StringView ATypeName, const TfsScript* AScript) {
  if (AInstance == nullptr || AScript == nullptr) return false;
  return AliasMatches(AScript, AliasOfNative(AScript, AInstance->ClassName(), AInstance->ClassInfo()), ATypeName);
}

Variant LiteralToVariant(StringView AText) {
  // Null stands for "no value", which ParseMethodDeclaration reads as a parameter without a
  // default.
  if (AText.empty()) return Null();
  // Drops the first and last characters, so 'ab' gives ab. The length test covers a lone quote,
  // where size minus 2 would wrap around.
  if (AText[0] == u'\'') {
    if (AText.size() < 2) return Variant(String());
    return Variant(AText.substr(1, AText.size() - 2));
  }
  std::int64_t integer = 0;
  if (TryStrToInt64(AText, integer)) {
    // Uses the smallest fitting type: 2147483647 becomes an int, 2147483648 a 64-bit integer.
    if (integer >= -2147483648LL && integer <= 2147483647LL) return Variant(static_cast<int>(integer));
    return Variant(static_cast<long long>(integer));
  }
  String text(AText);
  const char16_t separator = FormatSettings().DecimalSeparator;
  // Script literals write the fraction with a point, but StrToFloat expects the separator of the
  // format settings, so under a comma setting "1.5" is passed on as "1,5".
  if (separator != u'.') {
    const std::size_t point = text.find(u'.');
    if (point != String::npos) text[point] = separator;
  }
  return Variant(StrToFloat(text));
}

// Reads text such as "function F(a, b: Integer; var s: String): Boolean". The caller owns the
// returned item; until the release a unique_ptr holds it, so an exception while parsing frees it.
TfsCustomVariable* ParseMethodDeclaration(StringView ASyntax, const TfsScript* AScript) {
  TfsParser parser;
  if (AScript != nullptr && AScript->ExtendedCharset()) {
    TfsIdentifierCharset charset = parser.IdentifierCharset();
    for (int c = 128; c < 256; ++c) charset.set(static_cast<std::size_t>(c));
    parser.SetIdentifierCharset(charset);
  }
  parser.SetText(ASyntax);

  String kind = parser.GetWord();
  bool isMacro = false;
  if (LowerCase(kind).starts_with(u"macro")) {
    // The marker is joined to the kind, so "macrofunction" is cut down to "function".
    kind.erase(0, 5);
    isMacro = true;
  }
  const bool isFunction = SameText(kind, u"function");
  const String name = parser.GetWord();

  String resultType;
  if (isFunction) {
    const std::int32_t resume = parser.Position();
    // The last colon introduces the result type, since parameters have colons of their own. Parser
    // positions start at 1: in "function F: Byte" the colon has index 10, so reading resumes at
    // position 12, just after it. The old position is then restored for the parameter list.
    const std::size_t colon = ASyntax.rfind(u':');
    parser.SetPosition(colon == StringView::npos ? 1 : static_cast<std::int32_t>(colon) + 2);
    resultType = parser.GetWord();
    parser.SetPosition(resume);
  }
  auto item = std::make_unique<TfsCustomVariable>(name, VarTypeOfName(resultType, AScript), resultType);
  item->SetIsMacro(isMacro);

  parser.SkipSpaces();
  if (parser.GetChar() != u"(") return item.release();

  std::vector<String> names;
  bool byReference = false;
  String typeName;
  Variant defaultValue = Null();
  // Turns the names collected so far into parameters that share type and passing mode. A default
  // belongs to the last name only: "a, b: Integer = 5" makes b optional and leaves a required. The
  // state is then reset, so a var does not leak into the next group.
  auto addDeclaredParams = [&] {
    const TfsVarType typ = VarTypeOfName(typeName, AScript);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool last = i + 1 == names.size();
      const bool optional = last && !VarIsNull(defaultValue);
      auto param = std::make_unique<TfsParamItem>(names[i], typ, typeName, optional, byReference);
      if (last) param->SetDefValue(defaultValue);
      item->Add(param.release());
    }
    names.clear();
    byReference = false;
    typeName.clear();
    defaultValue = Null();
  };
  // Tries a number, a quoted string, a minus with a number, then a named item. The sign is read
  // separately and joined again, so "-" and "5" become -5. A named item contributes its value at
  // the time of parsing; an unknown name gives Null, so the parameter stays required.
  auto readDefault = [&] {
    String text = parser.GetNumber();
    if (text.empty()) text = parser.GetString();
    if (!text.empty()) {
      defaultValue = LiteralToVariant(text);
      return;
    }
    parser.SkipSpaces();
    const std::int32_t minus = parser.Position();
    if (parser.GetChar() == u"-") {
      text = parser.GetNumber();
      if (!text.empty()) {
        defaultValue = LiteralToVariant(u"-" + text);
        return;
      }
      parser.SetPosition(minus);
    }
    TfsCustomVariable* named = AScript != nullptr ? AScript->Find(parser.GetWord()) : nullptr;
    defaultValue = named != nullptr ? named->GetValue() : Null();
  };

  // Words and punctuation are read in turn. An empty word means a separator is next: a comma keeps
  // collecting names, while a semicolon closes the group.
  for (;;) {
    const String word = parser.GetWord();
    if (!word.empty()) {
      if (SameText(word, u"var")) {
        byReference = true;
      } else if (!SameText(word, u"const")) {
        names.push_back(word);
      }
      continue;
    }
    parser.SkipSpaces();
    const String c = parser.GetChar();
    if (c == u",") continue;
    if (c == u":") {
      typeName = parser.GetWord();
    } else if (c == u"=") {
      readDefault();
    } else if (c == u";") {
      addDeclaredParams();
    } else {
      // ")" ends the list; anything else ends what can be read of a malformed declaration.
      addDeclaredParams();
      break;
    }
  }
  return item.release();
}

TPoint SourcePosToPoint(StringView APos) {
  if (APos.empty()) return TPoint{0, 0};
  const std::size_t colon = APos.find(u':');
  const StringView line = APos.substr(0, colon);
  const StringView column = colon == StringView::npos ? StringView() : APos.substr(colon + 1);
  // The text is "line:column" but the point is X = column, Y = line, so "12:5" gives {5, 12}.
  return TPoint{StrToInt(column), StrToInt(line)};
}

TObject* fsObjectOfValue(const Variant& AValue) {
  if (VarIsNull(AValue) || VarIsEmpty(AValue)) return nullptr;
  // An ARC variant converts through its type, which refuses an instance that is already gone.
  if (fsIsARC(AValue)) return reinterpret_cast<TObject*>(static_cast<std::intptr_t>(VarToInt64(AValue)));
  // A number is an object only while one lives at that address: a script must not reach memory
  // that holds none.
  const std::int64_t address = VarToInt64(AValue);
  // Zero is nil and must be sorted out before the live check, which would otherwise be asked about
  // a null address.
  if (address == 0) return nullptr;
  auto* instance = reinterpret_cast<TObject*>(static_cast<std::intptr_t>(address));
  if (!IsLiveInstance(instance)) throw EVariantTypeCastError(SInvalidVarCast);
  return instance;
}

// Stores the bare address as a 64-bit integer, with no ownership; fsObjectOfValue turns it back. A
// null pointer becomes 0.
Variant fsObjectValue(const void* AObject) {
  return Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(AObject)));
}

// VarARC() is 0 while no such type is registered. Without the first test an empty Variant, whose
// type code is also 0, would pass as ARC.
bool fsIsARC(const Variant& AValue) { return VarARC() != 0 && VarType(AValue) == VarARC(); }

}  // namespace kx
