// The rule engine's token, chain link, rule and tokenizer interfaces and its errors.
#pragma once

#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

// Of these texts only this one has a placeholder; its %s takes a part of the data.
inline constexpr StringView SKxTokenizerNotMatched = u"Dáta neboli rozpoznané žiadnym pravidlom. Časť dát: %s";
inline constexpr StringView SKxTokenizerEmptyValue = u"Value nemôže byť prázdny reťazec.";
inline constexpr StringView SKxTokenizerNilRule = u"Pravidlo nemôže byť nil.";
inline constexpr StringView SKxTokenizerNilChain = u"Reťaz nemôže byť nil.";
inline constexpr StringView SKxTokenizerNilCurrent = u"Aktuálna pozícia nie je definovaná";
inline constexpr StringView SKxTokenizerChainNotAssignedToken = u"Parameter AToken musí byť vyplnený.";

// Common base of the tokenizer errors: a handler for it also catches the classes derived below, so
// handlers for those must stand before it.
KX_EXCEPTION_CLASS(ETokenizer, Exception);
KX_EXCEPTION_CLASS(ENotMatched, ETokenizer);
KX_EXCEPTION_CLASS(EEmptyValue, ETokenizer);
KX_EXCEPTION_CLASS(ENilRule, ETokenizer);
KX_EXCEPTION_CLASS(ENilChain, ETokenizer);
KX_EXCEPTION_CLASS(ENilCurrent, ETokenizer);
KX_EXCEPTION_CLASS(ETokenizerChainNotAssignedToken, ETokenizer);

// The part of the data shown when no rule matches at APosition (1-based): up to 15 characters
// on each side of "^^^".
String TokenizerDataExcerpt(StringView AData, int APosition);

// Pairs a T with a string. Both are handed out by value, so what a caller has read outlasts the
// token.
template <typename T>
class IKxTokenizerToken {
 public:
  virtual ~IKxTokenizerToken() = default;
  virtual T GetToken() const = 0;
  virtual String GetValue() const = 0;
};
template <typename T>
using IKxTokenizerTokenPtr = std::shared_ptr<IKxTokenizerToken<T>>;

// GetNext hands out shared ownership, so the link a caller has walked to stays alive while the
// caller holds it. Where links own their successors, a ring made with SetNext would never be
// freed.
template <typename T>
class IKxTokenizerChain {
 public:
  virtual ~IKxTokenizerChain() = default;
  virtual IKxTokenizerTokenPtr<T> GetToken() const = 0;
  virtual std::shared_ptr<IKxTokenizerChain<T>> GetNext() const = 0;
  virtual void SetNext(std::shared_ptr<IKxTokenizerChain<T>> ALink) = 0;
};
template <typename T>
using IKxTokenizerChainPtr = std::shared_ptr<IKxTokenizerChain<T>>;

// The position belongs to the caller and travels by reference, so after a match the same variable
// tells where the next attempt starts.
template <typename T>
class IKxTokenizerRule {
 public:
  virtual ~IKxTokenizerRule() = default;
  // On a match, APosition moves past the matched text.
  virtual bool Match(int& APosition) = 0;
  virtual T GetToken() const = 0;
  virtual String GetValue() const = 0;
};
template <typename T>
using IKxTokenizerRulePtr = std::shared_ptr<IKxTokenizerRule<T>>;

template <typename T>
class IKxTokenizer {
 public:
  virtual ~IKxTokenizer() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  // Shares ownership of the token, so one kept by the caller stays alive after a later Next.
  virtual IKxTokenizerTokenPtr<T> Current() const = 0;
  virtual bool IsReady() const = 0;
  virtual bool Eof() const = 0;
  virtual String GetData() const = 0;
  virtual int GetPosition() const = 0;
};

}  // namespace kx
