/*
 * Builds errors from a code, text and severity, or from another exception, which it then keeps as
 * an owned copy. The static makers pick a protected constructor by tag, and each constructor here
 * ends up in Init for the common fields. The converting ones call CopyFromSource after Init,
 * because Init clears fields that CopyFromSource fills.
 */
#include "core/uKxError.h"

#include "core/KxComObjects.h"

namespace kx {

namespace kx_error {
// A format that fails must not replace the error being built, so any exception from Format gives
// the raw text, placeholders included.
String FormatOrKeep(StringView AMessage, FormatArgs AParams) {
  try {
    return Format(AMessage, AParams);
  } catch (...) {
    return String(AMessage);
  }
}

struct TConversion {
  std::int32_t code;
  String message;
  TKxErrorSeverity severity;
};

// An OLE error with a nonzero help context keeps that number as its code; with 0 it gets code 10.
// A KxError passes its three values through. The rest get code 0, so an EFoo saying "bad" reads
// "Nastala chyba (EFoo): bad".
TConversion ChooseConversion(const Exception& E) {
  if (dynamic_cast<const EOleError*>(&E) != nullptr) {
    if (E.HelpContext() != 0) return {E.HelpContext(), E.Message(), esFatal};
    return {10, Format(SKxOleError, {E.Message()}), esFatal};
  }
  if (const auto* k = dynamic_cast<const KxError*>(&E)) return {k->ErrorCode(), k->Message(), k->Severity()};
  return {0, Format(SKxConvertedError, {SKxErrorOccurred, E.ClassName(), E.Message()}), esFatal};
}
}  // namespace kx_error

KxError::KxError(std::int32_t AErrCode, StringView AMessage, TKxErrorSeverity ASeverity) : Exception(AMessage) {
  Init(AErrCode, AMessage, ASeverity);
}

void KxError::Init(std::int32_t AErrCode, StringView AMessage, TKxErrorSeverity ASeverity) {
  fErrorCode = AErrCode;
  SetHelpContext(AErrCode);
  SetMessage(AMessage);
  fSeverity = ASeverity;
  fKnown = false;
  fExtendedText.clear();
  DoCreated();
}

void KxError::CopyFromSource(const Exception& E) {
  if (const auto* k = dynamic_cast<const KxError*>(&E)) {
    // A KxError hands on its own original message, so the text of the first foreign exception
    // survives repeated conversions.
    fOriginalMessage = k->OriginalMessage();
    fKnown = k->Known();
    fExtendedText = k->ExtendedText();
  } else {
    fOriginalMessage = E.Message();
  }
}

KxError::KxError(TFmtTag, std::int32_t AErrCode, StringView AMessage, TKxErrorSeverity ASeverity, FormatArgs AParams)
    : KxError(AErrCode, kx_error::FormatOrKeep(AMessage, AParams), ASeverity) {}

KxError::KxError(TConvertToTag, const Exception& E, std::int32_t AErrCode, StringView AMessage,
                 TKxErrorSeverity ASeverity)
    : KxError(AErrCode, AMessage, ASeverity) {
  fSourceException = E.Clone();
  CopyFromSource(E);
}

KxError::KxError(TConvertToTag, const Exception& E, std::int32_t AErrCode, StringView AMessage,
                 TKxErrorSeverity ASeverity, FormatArgs AParams)
    : KxError(TConvertToTag{}, E, AErrCode, kx_error::FormatOrKeep(AMessage, AParams), ASeverity) {}

// The base starts with an empty text because one ChooseConversion result supplies code, text and
// severity together; Init then sets them.
KxError::KxError(TConvertTag, const Exception& E) : Exception(StringView()) {
  const kx_error::TConversion c = kx_error::ChooseConversion(E);
  Init(c.code, c.message, c.severity);
  fSourceException = E.Clone();
  CopyFromSource(E);
}

KxError KxError::CreateFmt(std::int32_t AErrCode, StringView AMessage, TKxErrorSeverity ASeverity,
                           FormatArgs AParams) {
  return KxError(TFmtTag{}, AErrCode, AMessage, ASeverity, AParams);
}

KxError KxError::Convert(const Exception& E) { return KxError(TConvertTag{}, E); }

KxError KxError::ConvertTo(const Exception& E, std::int32_t AErrCode, StringView AMessage,
                           TKxErrorSeverity ASeverity) {
  return KxError(TConvertToTag{}, E, AErrCode, AMessage, ASeverity);
}

KxError KxError::ConvertToFmt(const Exception& E, std::int32_t AErrCode, StringView AMessage,
                              TKxErrorSeverity ASeverity, FormatArgs AParams) {
  return KxError(TConvertToTag{}, E, AErrCode, AMessage, ASeverity, AParams);
}

}  // namespace kx
