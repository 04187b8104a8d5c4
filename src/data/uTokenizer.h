// The generic rule engine: an ordered list of rules turns a text into a chain of tokens read
// one at a time; the first rule that matches at the position wins.
// First makes the first link current but does not rewind reading: a later Next reads on from
// the text and links the new token after the current one. The chain is released link by link,
// so a long chain never unwinds recursively.
#pragma once

#include <utility>
#include <vector>

#include "data/iTokenizer.h"

namespace kx {

template <typename T>
class TKxTokenizerToken : public IKxTokenizerToken<T> {
 public:
  TKxTokenizerToken(T AToken, StringView AValue) : fToken(AToken), fValue(AValue) {
    if (fValue.empty()) throw EEmptyValue(SKxTokenizerEmptyValue);
  }
  T GetToken() const override { return fToken; }
  String GetValue() const override { return fValue; }

 private:
  T fToken;
  String fValue;
};

template <typename T>
class TKxTokenizerChain : public IKxTokenizerChain<T> {
 public:
  explicit TKxTokenizerChain(IKxTokenizerTokenPtr<T> AToken) : fToken(std::move(AToken)) {
    if (!fToken) throw ETokenizerChainNotAssignedToken(SKxTokenizerChainNotAssignedToken);
  }
  IKxTokenizerTokenPtr<T> GetToken() const override { return fToken; }
  IKxTokenizerChainPtr<T> GetNext() const override { return fNext; }
  void SetNext(IKxTokenizerChainPtr<T> ALink) override { fNext = std::move(ALink); }

 private:
  IKxTokenizerTokenPtr<T> fToken;
  IKxTokenizerChainPtr<T> fNext;
};

template <typename T>
class TKxTokenizerRule : public IKxTokenizerRule<T> {
 public:
  explicit TKxTokenizerRule(T AToken) : fToken(AToken) {}
  T GetToken() const override { return fToken; }

 protected:
  T fToken;
};

template <typename T>
class TKxTokenizer : public IKxTokenizer<T> {
 public:
  explicit TKxTokenizer(StringView AData) : fData(AData) {}
  ~TKxTokenizer() override {
    fCurrent.reset();
    IKxTokenizerChainPtr<T> link = std::move(fFirst);
    while (link) {
      IKxTokenizerChainPtr<T> next = link->GetNext();
      link->SetNext(nullptr);
      link = std::move(next);
    }
  }
  TKxTokenizer(const TKxTokenizer&) = delete;
  TKxTokenizer& operator=(const TKxTokenizer&) = delete;

  // Registers the rules and reads the first token; called once right after construction.
  void Start() {
    fRules.clear();
    InitRules(fData);
    fCurrent = ReadToken(fCurrent);
  }

  void First() override { fCurrent = fFirst; }
  void Next() override {
    if (fDataPos > static_cast<int>(fData.size())) {
      fCurrent.reset();
      return;
    }
    fCurrent = ReadToken(fCurrent);
  }
  IKxTokenizerTokenPtr<T> Current() const override {
    if (!fCurrent) throw ENilCurrent(SKxTokenizerNilCurrent);
    return fCurrent->GetToken();
  }
  bool IsReady() const override { return true; }
  bool Eof() const override { return !fCurrent; }
  String GetData() const override { return fData; }
  int GetPosition() const override {
    if (!fFirst) return 0;
    int pos = 1;
    for (IKxTokenizerChainPtr<T> link = fFirst; link && link != fCurrent; link = link->GetNext())
      pos += static_cast<int>(link->GetToken()->GetValue().size());
    return pos;
  }

 protected:
  virtual void InitRules(StringView) {}
  virtual IKxTokenizerChainPtr<T> NewChain(IKxTokenizerTokenPtr<T> AToken) {
    return std::make_shared<TKxTokenizerChain<T>>(std::move(AToken));
  }
  void AddRule(IKxTokenizerRulePtr<T> ARule) { fRules.push_back(std::move(ARule)); }

  // Reads one token at the data position and links it after ALink (or as the first link).
  IKxTokenizerChainPtr<T> ReadToken(const IKxTokenizerChainPtr<T>& ALink) {
    if (fDataPos > static_cast<int>(fData.size())) return nullptr;
    for (const IKxTokenizerRulePtr<T>& rule : fRules) {
      if (!rule) throw ENilRule(SKxTokenizerNilRule);
      int pos = fDataPos;
      if (!rule->Match(pos)) continue;
      auto token = std::make_shared<TKxTokenizerToken<T>>(rule->GetToken(), rule->GetValue());
      IKxTokenizerChainPtr<T> link = NewChain(token);
      if (fFirst) {
        if (!ALink) throw ENilChain(SKxTokenizerNilChain);
        ALink->SetNext(link);
      } else {
        fFirst = link;
      }
      fDataPos = pos;
      return link;
    }
    throw ENotMatched(SKxTokenizerNotMatched, {TokenizerDataExcerpt(fData, fDataPos)});
  }

  std::vector<IKxTokenizerRulePtr<T>> fRules;
  IKxTokenizerChainPtr<T> fFirst;
  IKxTokenizerChainPtr<T> fCurrent;
  int fDataPos = 1;
  String fData;
};

}  // namespace kx
