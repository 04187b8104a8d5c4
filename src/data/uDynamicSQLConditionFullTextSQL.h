// The translation of a full-text search expression into SQL: words, phrases, AND, OR, NOT, &&,
// ||, |, words with + or - before them and parentheses become copies of a per-word SQL template
// joined by SQL AND, OR and NOT. A syntax automaton checks the order of the pieces.
// Choices of this build: the framework errors carry the severity esSerious; the texts of the
// errors name the operator as the user typed it (&& rather than AND); a phrase character without
// its partner fails with the incomplete-expression error instead of cutting the text there.
#pragma once

#include <cstdint>

#include "core/KxInterfacedObjects.h"
#include "data/iDynamicSQLInternals.h"

namespace kx {

class IKxSimpleIOC;

inline constexpr std::int32_t KxErrFullTextIncomplete = 2917;
inline constexpr StringView SKxFullTextIncomplete = u"Výraz je neúplný alebo nesúhlasí počet zátvoriek";
inline constexpr std::int32_t KxErrFullTextSyntax = 2918;
inline constexpr StringView SKxFullTextWordExpected = u"Chyba vo výraze, za %s musí nasledovať slovo bez medzier.";
inline constexpr StringView SKxFullTextCannotFollow = u"Chyba vo výraze, %s nemôže nasledovať za %s.";

// Cuts a template into prefix, word template and suffix.
inline constexpr StringView SFullTextMarker = u"/*FULLTEXT*/";

// The SQL type kind of a national string constant, whose prefix goes before quoted words.
inline constexpr std::uint8_t KxNationalStringKind = 11;

// Names of the services in the unit's container.
inline constexpr StringView SFullTextConditionFinalSQLName = u"FullTextConditionFinalSQL";
inline constexpr StringView SFullTextConditionOnWordName = u"FullTextConditionOnWord";

enum TfaState : std::uint8_t {
  asBegin, asEnd, asWord, asBlockIn, asBlockOut, asBinOper, asUnOper, asUnModif, asEmpty, asEmptyWaitingExpress
};

class TFulltextAutomat : public TObject {
 public:
  String ClassName() const override { return u"TFulltextAutomat"; }

  // One point of the expression: the delimiter word and the text after it. A piece that may not
  // follow the ones before fails with the syntax error.
  void Step(const String& AToken, const String& ATokenText);
  // " ( " + the SQL + " ) "; an unfinished expression or unbalanced parentheses fail.
  String Result() const;

  Ref<IKxFullTextConditionOnWord> OnWord() const { return fOnWord; }
  void SetOnWord(const Ref<IKxFullTextConditionOnWord>& AValue) { fOnWord = AValue; }
  TfaState State() const { return fState; }

 private:
  TfaState fState = asBegin;
  String fResult;
  String fOriginal;
  String fToken;
  String fTokenText;
  std::int32_t fBlockLevel = 0;
  Ref<IKxFullTextConditionOnWord> fOnWord;
};

class TKxFullTextConditionOnWord : public TKxInterfacedObject, public IKxFullTextConditionOnWord {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxFullTextConditionOnWord)
 public:
  String ClassName() const override { return u"TKxFullTextConditionOnWord"; }

  // The template with each replace mark (case-sensitive) as the word in an SQL string constant
  // with the server's national prefix.
  String Complete(const String& AWord) override;
  String GetTemplate() override { return fTemplate; }
  void SetTemplate(const String& AValue) override { fTemplate = AValue; }
  String GetReplaceMark() override { return fReplaceMark; }
  void SetReplaceMark(const String& AValue) override { fReplaceMark = AValue; }

 private:
  String fTemplate;
  String fReplaceMark;
};

class TKxFullTextConditionFinalSQL : public TKxInterfacedObject, public IKxFullTextConditionFinalSQL {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxFullTextConditionFinalSQL)
 public:
  String ClassName() const override { return u"TKxFullTextConditionFinalSQL"; }

  bool Process(const String& ATemplate, const String& AFullTextCond, const String& AEscape, const String& APhrase,
               String& AParsed, String& AError, bool ADoUpper) override;
  Ref<IKxFullTextConditionOnWord> GetOnWord() override { return fOnWord; }
  void SetOnWord(const Ref<IKxFullTextConditionOnWord>& AValue) override { fOnWord = AValue; }

 private:
  Ref<IKxFullTextConditionOnWord> fOnWord;
};

// The unit's container with the two services; nil outside start-up and shut-down.
IKxSimpleIOC* DynamicSQLConditionFullTextSQLIOC();
void InitializeDynamicSQLConditionFullTextSQL();
void FinalizeDynamicSQLConditionFullTextSQL();

}  // namespace kx
