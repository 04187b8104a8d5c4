// A rule of the engine that matches one regular expression (caseless, anchored at the position)
// over the whole text, so look-behind and \b see what precedes the position.
#pragma once

#include <functional>
#include <utility>

#include "core/uRegex.h"
#include "data/uTokenizer.h"

namespace kx {

template <typename T>
class TKxRegExTokenizerRule : public TKxTokenizerRule<T> {
 public:
  using TCorrectValue = std::function<String(const String&)>;

  TKxRegExTokenizerRule(StringView AData, T AToken, StringView ARegEx, TCorrectValue ACorrectValue = nullptr)
      : TKxTokenizerRule<T>(AToken), fCorrectValue(std::move(ACorrectValue)) {
    fRegEx.SetOptions({TKxRegEx::preCaseLess, TKxRegEx::preAnchored});
    fRegEx.SetSubject(AData);
    fRegEx.SetRegEx(ARegEx);
  }

  bool Match(int& APosition) override {
    fRegEx.SetStart(APosition);
    fMatchedValue.clear();
    if (fRegEx.GetStart() > static_cast<int>(fRegEx.GetSubject().size()) + 1) return false;
    if (!fRegEx.MatchAgain()) return false;
    APosition = fRegEx.GetMatchedOffset() + fRegEx.GetMatchedLength();
    fMatchedValue = fRegEx.GetMatchedExpression();
    if (fCorrectValue) fMatchedValue = fCorrectValue(fMatchedValue);
    return true;
  }
  String GetValue() const override { return fMatchedValue; }

 private:
  TKxRegEx fRegEx;
  String fMatchedValue;
  TCorrectValue fCorrectValue;
};

}  // namespace kx
