// The platform's exception classes and their messages, and the always-on assertion.
// Every exception the system raises derives from Exception; each class answers its own name
// from ClassName() because error logs, error conversion and messages print it. Clone() and
// Raise() let a caught exception be kept and raised again as its own class.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace kx {

// Messages of the platform, byte for byte.
inline constexpr StringView SAssertionFailed = u"Assertion failure";
inline constexpr StringView SAssertError = u"%s (%s, line %d)";
inline constexpr StringView SInvalidFormat = u"Format '%s' invalid or incompatible with argument";
inline constexpr StringView SArgumentMissing = u"No argument for format '%s'";
inline constexpr StringView SInvalidInteger = u"'%s' is not a valid integer value";
inline constexpr StringView SInvalidFloat = u"'%s' is not a valid floating point value";
inline constexpr StringView SInvalidCurrency = u"'%s' is not a valid currency value";
inline constexpr StringView SInvalidBoolean = u"'%s' is not a valid boolean value";
inline constexpr StringView SInvalidDate = u"'%s' is not a valid date";
inline constexpr StringView SInvalidTime = u"'%s' is not a valid time";
inline constexpr StringView SInvalidDateTime = u"'%s' is not a valid date and time";
inline constexpr StringView SInvalidGUID = u"'%s' is not a valid GUID value";
inline constexpr StringView SInvalidCast = u"Invalid class typecast";
inline constexpr StringView SIntfCastError = u"Interface not supported";
inline constexpr StringView SDivByZero = u"Division by zero";
inline constexpr StringView SRangeError = u"Range check error";
inline constexpr StringView SIntOverflow = u"Integer overflow";
inline constexpr StringView SInvalidOp = u"Invalid floating point operation";
inline constexpr StringView SZeroDivide = u"Floating point division by zero";
inline constexpr StringView SOverflow = u"Floating point overflow";
inline constexpr StringView SUnderflow = u"Floating point underflow";
inline constexpr StringView SOutOfMemory = u"Out of memory";
inline constexpr StringView SInvalidPointer = u"Invalid pointer operation";
inline constexpr StringView SOperationAborted = u"Operation aborted";
inline constexpr StringView SAbstractError = u"Abstract Error";
inline constexpr StringView SArgumentOutOfRange = u"Argument out of range";
inline constexpr StringView SGenericItemNotFound = u"Item not found";
inline constexpr StringView SGenericDuplicateItem = u"Duplicates not allowed";
inline constexpr StringView SListIndexError = u"List index out of bounds (%d)";
inline constexpr StringView SListCapacityError = u"List capacity out of bounds (%d)";
inline constexpr StringView SListCountError = u"List count out of bounds (%d)";
inline constexpr StringView SDuplicateString = u"String list does not allow duplicates";
inline constexpr StringView SSortedListError = u"Operation not allowed on sorted list";
inline constexpr StringView SReadError = u"Stream read error";
inline constexpr StringView SWriteError = u"Stream write error";
inline constexpr StringView SInvalidPropertyValue = u"Invalid property value";
inline constexpr StringView SFOpenError = u"Cannot open file \"%s\". %s";
inline constexpr StringView SFCreateError = u"Cannot create file \"%s\". %s";
inline constexpr StringView SOSError = u"System Error.  Code: %d.\r\n%s";
inline constexpr StringView SUnkOSError = u"A call to an OS function failed";

class Exception : public std::exception {
 public:
  explicit Exception(StringView message) : Exception(message, 0) {}
  // CreateHelp. A template so that a braced argument list ({5}) never lands here: that
  // always means the format arguments of the constructor below.
  template <typename Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>, int> = 0>
  Exception(StringView message, Int helpContext) : Exception(message, static_cast<int>(helpContext), HelpTag{}) {}
  // CreateFmt: the message is Format(format, args).
  Exception(StringView format, FormatArgs args, int helpContext = 0);
  ~Exception() override = default;
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;

  const String& Message() const { return message_; }
  void SetMessage(StringView message);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int helpContext) { helpContext_ = helpContext; }

  virtual String ClassName() const { return u"Exception"; }
  virtual std::unique_ptr<Exception> Clone() const { return std::make_unique<Exception>(*this); }
  [[noreturn]] virtual void Raise() const { throw *this; }

  // UTF-8 form of the message, for code that only knows std::exception.
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  struct HelpTag {};
  Exception(StringView message, int helpContext, HelpTag);

  String message_;
  std::string utf8_;
  int helpContext_ = 0;
};

// Declares an exception class that differs from its base only by its name.
#define KX_EXCEPTION_CLASS(Name, Base)                                                    \
  class Name : public Base {                                                              \
   public:                                                                                \
    using Base::Base;                                                                     \
    ::kx::String ClassName() const override { return u"" #Name; }                         \
    std::unique_ptr<::kx::Exception> Clone() const override {                             \
      return std::make_unique<Name>(*this);                                               \
    }                                                                                     \
    [[noreturn]] void Raise() const override { throw *this; }                             \
  }

KX_EXCEPTION_CLASS(EAbort, Exception);
KX_EXCEPTION_CLASS(EConvertError, Exception);
KX_EXCEPTION_CLASS(EArgumentException, Exception);
KX_EXCEPTION_CLASS(EArgumentOutOfRangeException, EArgumentException);
KX_EXCEPTION_CLASS(EArgumentNilException, EArgumentException);
KX_EXCEPTION_CLASS(ENotImplemented, Exception);
KX_EXCEPTION_CLASS(ENotSupportedException, Exception);
KX_EXCEPTION_CLASS(EInvalidOperation, Exception);
KX_EXCEPTION_CLASS(EListError, Exception);
KX_EXCEPTION_CLASS(EStringListError, Exception);
KX_EXCEPTION_CLASS(EStreamError, Exception);
KX_EXCEPTION_CLASS(EFilerError, EStreamError);
KX_EXCEPTION_CLASS(EReadError, EFilerError);
KX_EXCEPTION_CLASS(EWriteError, EFilerError);
KX_EXCEPTION_CLASS(EFOpenError, EStreamError);
KX_EXCEPTION_CLASS(EFCreateError, EStreamError);
KX_EXCEPTION_CLASS(EInvalidCast, Exception);
KX_EXCEPTION_CLASS(EIntfCastError, Exception);
// A call of an operation that its class leaves to descendants.
KX_EXCEPTION_CLASS(EAbstractError, Exception);
KX_EXCEPTION_CLASS(EAssertionFailed, Exception);
KX_EXCEPTION_CLASS(EInvalidPointer, Exception);
KX_EXCEPTION_CLASS(EOutOfMemory, Exception);
KX_EXCEPTION_CLASS(EInOutError, Exception);
KX_EXCEPTION_CLASS(EExternal, Exception);
KX_EXCEPTION_CLASS(EIntError, EExternal);
KX_EXCEPTION_CLASS(EDivByZero, EIntError);
KX_EXCEPTION_CLASS(ERangeError, EIntError);
KX_EXCEPTION_CLASS(EIntOverflow, EIntError);
KX_EXCEPTION_CLASS(EMathError, EExternal);
KX_EXCEPTION_CLASS(EInvalidOp, EMathError);
KX_EXCEPTION_CLASS(EZeroDivide, EMathError);
KX_EXCEPTION_CLASS(EOverflow, EMathError);
KX_EXCEPTION_CLASS(EUnderflow, EMathError);

// An operating-system failure with its error number.
class EOSError : public Exception {
 public:
  using Exception::Exception;
  String ClassName() const override { return u"EOSError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EOSError>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }
  int ErrorCode = 0;
};

// Programming errors: always checked, raised as the recoverable EAssertionFailed with
// "<message> (<unit>, line <line>)"; an empty message reads "Assertion failure".
// The unit and line are those of the check in the system's own sources.
[[noreturn]] void AssertionFailure(StringView message, StringView unit, int line);

inline void Assert(bool condition, StringView unit, int line) {
  if (!condition) AssertionFailure(StringView(), unit, line);
}
inline void Assert(bool condition, StringView message, StringView unit, int line) {
  if (!condition) AssertionFailure(message, unit, line);
}

}  // namespace kx
