// Named conversions between the kinds of text, between pointers, objects and integers, and
// between window-message records, so that every code-page decision is written down where it is
// made; the element count of arrays; and the framework's Boolean text form "A"/"N".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/KxLocalization.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

// The platform's window-message records as the 64-bit layout has them: a general message and
// its keyboard and mouse views. Linux has no window messages; the records exist for the code
// that forwards them.
struct TMessage {
  std::uint32_t Msg;
  std::uint32_t MsgFiller;
  std::uintptr_t WParam;
  std::intptr_t LParam;
  std::intptr_t Result;
};

struct TWMKey {
  std::uint32_t Msg;
  std::uint32_t MsgFiller;
  std::uint16_t CharCode;
  std::uint16_t Unused;
  std::uint32_t CharCodeUnusedFiller;
  std::int32_t KeyData;
  std::uint32_t KeyDataFiller;
  std::intptr_t Result;
};

struct TWMMouse {
  std::uint32_t Msg;
  std::uint32_t MsgFiller;
  std::uintptr_t Keys;
  std::int16_t XPos;
  std::int16_t YPos;
  std::uint32_t XYPosFiller;
  std::intptr_t Result;
};

using PMessage = TMessage*;
using PWMKey = TWMKey*;
using PWMMouse = TWMMouse*;

struct TSmallPoint {
  std::int16_t x;
  std::int16_t y;
};

class KRLTypeCast {
 public:
  KRLTypeCast() = delete;

  // 8-bit text to text: the process default code page unless the string carries its own.
  static String AnsiCharToString(char AInput);
  static String AnsiStringToString(const AnsiString& AInput);
  static String AnsiStringToString(const TKxAnsiString& AInput);
  static String PAnsiCharToString(const char* AInput);
  static String ShortStringToString(const ShortString& AInput);
  static String UTF8StringToString(const UTF8String& AInput);

  // Text to 8-bit text: the process default code page, or 1250 for TKxAnsiString; characters a
  // code page cannot hold become '?'.
  static AnsiString StringToAnsiString(StringView AInput);
  static TKxAnsiString StringToKxAnsiString(StringView AInput);
  static UTF8String StringToUTF8String(StringView AInput);
  // Cut to 255 bytes.
  static ShortString StringToShortString(StringView AInput);
  static AnsiString PWideCharToAnsiString(const char16_t* AInput);
  static TKxAnsiString PWideCharToKxAnsiString(const char16_t* AInput);
  static AnsiString WideCharToAnsiString(char16_t AInput);
  static TKxAnsiString WideCharToKxAnsiString(char16_t AInput);

  // Pointer-sized values and object references: the same bits.
  template <class TObjectT = void>
  static TObjectT* PointerToTObject(void* AInput) {
    return static_cast<TObjectT*>(AInput);
  }
  template <class TObjectT = void>
  static TObjectT* NativeIntToTObject(std::intptr_t AInput) {
    return reinterpret_cast<TObjectT*>(AInput);
  }
  template <class TObjectT = void>
  static TObjectT* PWideCharToTObject(char16_t* AInput) {
    return reinterpret_cast<TObjectT*>(AInput);
  }
  template <class TObjectT>
  static void* TObjectToPointer(TObjectT* AInput) {
    return const_cast<void*>(static_cast<const void*>(AInput));
  }
  template <class TObjectT>
  static std::intptr_t TObjectToNativeInt(TObjectT* AInput) {
    return reinterpret_cast<std::intptr_t>(AInput);
  }
  template <class TObjectT>
  static char16_t* TObjectToPWideChar(TObjectT* AInput) {
    return reinterpret_cast<char16_t*>(TObjectToPointer(AInput));
  }

  // The raw record of a variant: a bit copy that counts no reference, so it must not outlive
  // the variant nor be cleared. The Linux build has one variant type for both forms.
  static TVarData VariantToTVarData(const Variant& AInput) { return AInput.Data(); }
  static TVarData OLEVariantToTVarData(const Variant& AInput) { return AInput.Data(); }

  // x in the low half, y in the high half.
  static std::int32_t SmallPointToInteger(TSmallPoint AInput);
};

class KRLMessageCast {
 public:
  KRLMessageCast() = delete;
  // The same record, seen as a keyboard or mouse message.
  static PWMKey MsgToTWMKey(PMessage AInput) { return reinterpret_cast<PWMKey>(AInput); }
  static PWMMouse MsgToTWMMouse(PMessage AInput) { return reinterpret_cast<PWMMouse>(AInput); }
};

class KRLArray {
 public:
  KRLArray() = delete;
  // The element count: the highest index + 1.
  template <class T>
  static int Length(std::span<const T> AArray) {
    return static_cast<int>(AArray.size());
  }
  template <class T>
  static int Length(const std::vector<T>& AArray) {
    return static_cast<int>(AArray.size());
  }
  template <class T, std::size_t N>
  static int Length(const T (&)[N]) {
    return static_cast<int>(N);
  }
};

// The framework's Boolean text: "A" (áno) for true, "N" for false.
class KRLBool {
 public:
  KRLBool() = delete;
  // True only for "A" in either case; every other text, the empty one too, is false.
  static bool ToBool(StringView Value);
  static String ToStr(bool Value);
};

}  // namespace kx
