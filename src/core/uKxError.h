// The framework's one failure type. Every layer reports its failures as a KxError with a code,
// a user-facing message and a severity; a layer boundary turns a foreign exception into one
// with Convert/ConvertTo, so callers higher up meet only this type. The code doubles as the
// exception's help context. KxHiddenError is the same error under a name the error log skips.
// The exception an error was converted from is kept as a copy the error owns (shared between
// copies of the error), so that it stays readable after the source is gone, which for a
// converted and raised error is as soon as the handler that caught the source ends.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace kx {

enum TKxErrorSeverity : std::uint8_t { esInformational = 0, esSerious = 1, esFatal = 2 };

// Resource texts of the conversions.
inline constexpr StringView SKxOleError = u"Chyba OLE %s";
inline constexpr StringView SKxErrorOccurred = u"Nastala chyba";
inline constexpr StringView SKxConvertedError = u"%s (%s): %s";

// Codes and texts of the framework's own raise sites in the persistence and parameter layers.
inline constexpr std::int32_t KxErrFunctionNotSupported = 9;
inline constexpr StringView SKxFunctionNotSupported = u"Funkcia nie je podporovaná";
inline constexpr std::int32_t KxErrUnsupportedParamDataType = 1300;
inline constexpr StringView SKxUnsupportedParamDataType = u"Nepodporovaný typ dát parametra";
inline constexpr std::int32_t KxErrParamAssign = 1301;
inline constexpr StringView SKxParamAssign = u"Chyba v priradení parametra";
inline constexpr std::int32_t KxErrPersistentClassNotRegistered = 1750;
inline constexpr StringView SKxPersistentClassNotRegistered = u"Perzistentná trieda nie je registrovaná";
inline constexpr std::int32_t KxErrWrongDataStream = 1751;
inline constexpr StringView SKxWrongDataStream = u"Nesprávny dátový stream. Očakávaná trieda: %s, načítaná trieda: %s";
inline constexpr std::int32_t KxErrPersistentAssignNotImplemented = 1752;
inline constexpr StringView SKxPersistentAssignNotImplemented = u"Priradenie perzistentného objektu nie je implementované";
inline constexpr std::int32_t KxErrIntegerRange = 12200;
inline constexpr StringView SKxInt64TooLargeForInteger =
    u"Metóda %0:s:\r\nDo parametra \"%1:s\" nie je možné zapísať hodnotu typu \"Int64\", ktorá obsahuje väčšiu "
    u"hodnotu, ako sa vojde do typu Integer (%2:d).";
inline constexpr StringView SKxInt64NotReadableAsInteger =
    u"Metóda %0:s:\r\nDáta v parametri \"%1:s\" nie je možné čítať ako typ \"Integer\", dáta sú typu \"Int64\" a "
    u"obsahujú väčšiu hodnotu, ako sa vojde do typu Integer (%2:d).";

class KxError : public Exception {
 public:
  // The inherited message-only form: code 0, informational.
  explicit KxError(StringView AMessage) : Exception(AMessage) {}
  // Create.
  KxError(std::int32_t AErrCode, StringView AMessage, TKxErrorSeverity ASeverity);
  ~KxError() override = default;
  KxError(const KxError&) = default;
  KxError& operator=(const KxError&) = default;

  // A format that does not match its arguments gives the unformatted text, never a failure.
  static KxError CreateFmt(std::int32_t AErrCode, StringView AMessage, TKxErrorSeverity ASeverity, FormatArgs AParams);
  static KxError Convert(const Exception& E);
  static KxError ConvertTo(const Exception& E, std::int32_t AErrCode, StringView AMessage, TKxErrorSeverity ASeverity);
  static KxError ConvertToFmt(const Exception& E, std::int32_t AErrCode, StringView AMessage,
                              TKxErrorSeverity ASeverity, FormatArgs AParams);

  String ClassName() const override { return u"KxError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<KxError>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }

  std::int32_t ErrorCode() const { return fErrorCode; }
  void SetErrorCode(std::int32_t AValue) { fErrorCode = AValue; }
  TKxErrorSeverity Severity() const { return fSeverity; }
  const String& OriginalMessage() const { return fOriginalMessage; }
  void SetOriginalMessage(StringView AValue) { fOriginalMessage = String(AValue); }
  bool Known() const { return fKnown; }
  void SetKnown(bool AValue) { fKnown = AValue; }
  const String& ExtendedText() const { return fExtendedText; }
  void SetExtendedText(StringView AValue) { fExtendedText = String(AValue); }
  bool IsFatal() const { return fErrorCode == 12 || fErrorCode == 21; }
  // A copy of the exception this error was converted from; null when it was not converted.
  const Exception* SourceException() const { return fSourceException.get(); }

 protected:
  struct TFmtTag {};
  struct TConvertToTag {};
  struct TConvertTag {};
  KxError(TFmtTag, std::int32_t AErrCode, StringView AMessage, TKxErrorSeverity ASeverity, FormatArgs AParams);
  KxError(TConvertToTag, const Exception& E, std::int32_t AErrCode, StringView AMessage, TKxErrorSeverity ASeverity);
  KxError(TConvertToTag, const Exception& E, std::int32_t AErrCode, StringView AMessage, TKxErrorSeverity ASeverity,
          FormatArgs AParams);
  KxError(TConvertTag, const Exception& E);

  virtual void DoCreated() {}

 private:
  void Init(std::int32_t AErrCode, StringView AMessage, TKxErrorSeverity ASeverity);
  void CopyFromSource(const Exception& E);

  std::int32_t fErrorCode = 0;
  TKxErrorSeverity fSeverity = esInformational;
  String fOriginalMessage;
  bool fKnown = false;
  String fExtendedText;
  std::shared_ptr<const Exception> fSourceException;
};

class KxHiddenError : public KxError {
 public:
  using KxError::KxError;

  static KxHiddenError CreateFmt(std::int32_t AErrCode, StringView AMessage, TKxErrorSeverity ASeverity,
                                 FormatArgs AParams) {
    return KxHiddenError(TFmtTag{}, AErrCode, AMessage, ASeverity, AParams);
  }
  static KxHiddenError Convert(const Exception& E) { return KxHiddenError(TConvertTag{}, E); }
  static KxHiddenError ConvertTo(const Exception& E, std::int32_t AErrCode, StringView AMessage,
                                 TKxErrorSeverity ASeverity) {
    return KxHiddenError(TConvertToTag{}, E, AErrCode, AMessage, ASeverity);
  }
  static KxHiddenError ConvertToFmt(const Exception& E, std::int32_t AErrCode, StringView AMessage,
                                    TKxErrorSeverity ASeverity, FormatArgs AParams) {
    return KxHiddenError(TConvertToTag{}, E, AErrCode, AMessage, ASeverity, AParams);
  }

  String ClassName() const override { return u"KxHiddenError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<KxHiddenError>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }
};

}  // namespace kx
