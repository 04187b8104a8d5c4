// The SQL tokenizer: splits an SQL text, with the framework's template marks, section markers
// and replacement marks, into typed tokens; every character belongs to exactly one token, so the
// values concatenated give the text back. Quoted strings and names use linear patterns
// ('(?:[^']|'')*'), which cut the same tokens as the nested form without its exponential
// backtracking on an unclosed quote.
#pragma once

#include <memory>

#include "data/uRegExTokenizerRule.h"
#include "data/uTokenizer.h"

namespace kx {

enum TKxSqlToken {
  kstComment, kstSelect, kstInsert, kstUpdate, kstDelete, kstFrom, kstWhere, kstOrderBy, kstGroupBy,
  kstHaving, kstUnionAll, kstUnion, kstAs, kstJoin, kstLeft, kstFull, kstInner, kstOuter, kstOn,
  kstCase, kstWhen, kstThen, kstElse, kstEnd, kstNull, kstNot, kstAnd, kstOr, kstSet, kstLeftParen,
  kstRightParen, kstDot, kstComma, kstAsterisk, kstSlash, kstPlus, kstMinus, kstConcat, kstEqual,
  kstNotEqual, kstLessThan, kstGreaterThan, kstParameter, kstColon, kstReplacement1, kstReplacement2,
  kstReplacement3, kstSectionALL, kstSectionIB, kstSectionORA, kstSectionMS, kstLeftBrace,
  kstRightBrace, kstWhiteSpace, kstNumber, kstString, kstIdent, kstBegin, kstSetNoCountOn,
  kstLeftSquareBracket, kstRightSquareBracket, kstLineComment, kstSemicolon
};

using IKxSqlTokenizer = IKxTokenizer<TKxSqlToken>;
using IKxSqlTokenizerPtr = std::shared_ptr<IKxSqlTokenizer>;

class TKxSqlTokenizer : public TKxTokenizer<TKxSqlToken> {
 public:
  class TKxSqlRegExTokenizerRule : public TKxRegExTokenizerRule<TKxSqlToken> {
   public:
    using TKxRegExTokenizerRule<TKxSqlToken>::TKxRegExTokenizerRule;
  };

  // Reads the first token at once: a text that does not start with a known token fails here.
  static IKxSqlTokenizerPtr New(StringView ASql);

  explicit TKxSqlTokenizer(StringView ASql) : TKxTokenizer<TKxSqlToken>(ASql) {}

 protected:
  void InitRules(StringView AData) override;
};

}  // namespace kx
