/*
 * Cuts SQL text into typed tokens by giving the generic engine an ordered table of regular
 * expressions. New builds the tokenizer and starts it; the start calls back InitRules, which makes
 * one rule per table row over the same text, and then reads the first token. Each later read tries
 * the rules from the top at the current position, and the matching row gives the token its type.
 * Text that no rule matches raises ENotMatched.
 */
#include "data/uSql.h"

#include <utility>

namespace kx {

namespace {

// Where two patterns can start alike, the longer stands higher: UNION\s+ALL precedes UNION, so
// UNION ALL gives one token, and the -- comment precedes the single minus.
struct TSqlRule {
  const char16_t* RegEx;
  TKxSqlToken Token;
};

// Order matters: the first rule that matches at a position wins.
constexpr TSqlRule SqlRules[] = {
    {uR"(/\*(?:.|\n|\r)*?\*/)", kstComment},
    {uR"(\bSELECT\b)", kstSelect},
    {uR"(\bINSERT\b)", kstInsert},
    {uR"(\bUPDATE\b)", kstUpdate},
    {uR"(\bDELETE\b)", kstDelete},
    {uR"(\bFROM\b)", kstFrom},
    {uR"(\bWHERE\b)", kstWhere},
    {uR"(\bORDER\s+BY\b)", kstOrderBy},
    {uR"(\bGROUP\s+BY\b)", kstGroupBy},
    {uR"(\bHAVING\b)", kstHaving},
    {uR"(\bUNION\s+ALL\b)", kstUnionAll},
    {uR"(\bUNION\b)", kstUnion},
    {uR"(\bAS\b)", kstAs},
    {uR"(\bJOIN\b)", kstJoin},
    {uR"(\bLEFT\b)", kstLeft},
    {uR"(\bFULL\b)", kstFull},
    {uR"(\bINNER\b)", kstInner},
    {uR"(\bOUTER\b)", kstOuter},
    {uR"(\bON\b)", kstOn},
    {uR"(\bCASE\b)", kstCase},
    {uR"(\bWHEN\b)", kstWhen},
    {uR"(\bTHEN\b)", kstThen},
    {uR"(\bELSE\b)", kstElse},
    {uR"(\bEND(?!\$)\b)", kstEnd},
    {uR"(\bNULL\b)", kstNull},
    {uR"(\bNOT\b)", kstNot},
    {uR"(\bAND\b)", kstAnd},
    {uR"(\bOR\b)", kstOr},
    {uR"(\bSET\s+NOCOUNT\s+ON\b)", kstSetNoCountOn},
    {uR"(\bSET\b)", kstSet},
    {uR"(\()", kstLeftParen},
    {uR"(\))", kstRightParen},
    {uR"(\.)", kstDot},
    {uR"(,)", kstComma},
    {uR"(;)", kstSemicolon},
    {uR"(\*)", kstAsterisk},
    {uR"(/)", kstSlash},
    {uR"(\+)", kstPlus},
    {uR"(\-\-[^\n]*(?:\n|$))", kstLineComment},
    {uR"(-)", kstMinus},
    {uR"(\|\|)", kstConcat},
    {uR"(=)", kstEqual},
    {uR"(<>|!=)", kstNotEqual},
    {uR"(<)", kstLessThan},
    {uR"(>)", kstGreaterThan},
    {uR"(\[)", kstLeftSquareBracket},
    {uR"(\])", kstRightSquareBracket},
    {uR"(\:(?:"(?:[^"]|"")*"|[_a-z][_a-z0-9$]*))", kstParameter},
    {uR"(\:)", kstColon},
    {uR"(\{\$.+?\})", kstReplacement1},
    {uR"((?<!@)\{.+?\})", kstReplacement2},
    {uR"(%.+?%)", kstReplacement3},
    {uR"(#ALL)", kstSectionALL},
    {uR"(#IB)", kstSectionIB},
    {uR"(#ORA)", kstSectionORA},
    {uR"(#MS)", kstSectionMS},
    {uR"(\{)", kstLeftBrace},
    {uR"(\})", kstRightBrace},
    {uR"(\s*)", kstWhiteSpace},
    {uR"(\d+(?:\.\d+)?)", kstNumber},
    {uR"('(?:[^']|'')*')", kstString},
    {uR"((?:"(?:[^"]|"")*"|[_a-z@#][_a-z0-9$@#]*))", kstIdent},
};

}  // namespace

// Start is a step of its own because it calls the virtual InitRules, which a base constructor
// could not dispatch to this class. An empty text reads no token and leaves Eof true.
IKxSqlTokenizerPtr TKxSqlTokenizer::New(StringView ASql) {
  auto tokenizer = std::make_shared<TKxSqlTokenizer>(ASql);
  tokenizer->Start();
  return tokenizer;
}

// Start empties the rule list before this call, so the table order becomes the match order.
void TKxSqlTokenizer::InitRules(StringView AData) {
  for (const TSqlRule& rule : SqlRules)
    AddRule(std::make_shared<TKxSqlRegExTokenizerRule>(AData, rule.Token, rule.RegEx));
}

}  // namespace kx
