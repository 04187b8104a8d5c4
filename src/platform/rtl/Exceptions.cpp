/*
 * Keeps each exception's UTF-16 message and its UTF-8 copy in step.
 */
#include "platform/rtl/Exceptions.h"

namespace kx {

Exception::Exception(StringView message, int helpContext, HelpTag)
    : message_(message), utf8_(StringToUtf8(message)), helpContext_(helpContext) {}

Exception::Exception(StringView format, FormatArgs args, int helpContext)
    : Exception(Format(format, args), helpContext, HelpTag{}) {}

void Exception::SetMessage(StringView message) {
  message_ = String(message);
  // Pointers from an earlier what() may dangle after this.
  utf8_ = StringToUtf8(message);
}

void AssertionFailure(StringView message, StringView unit, int line) {
  // The message is passed as an argument, so percent signs in it are not parsed.
  throw EAssertionFailed(SAssertError, {message.empty() ? SAssertionFailed : message, unit, line});
}

}  // namespace kx
