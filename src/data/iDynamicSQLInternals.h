// The services through which a dynamic-SQL condition becomes final SQL: the per-word template of
// a full-text search, the translation of a full-text search expression, and the final SQL of one
// condition link. Each is made by name from the container of the unit that implements it.
#pragma once

#include "data/iDynamicSQL.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

// Turns one search word into the SQL of its template.
class IKxFullTextConditionOnWord : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{96EF0B3C-022C-4DC8-8756-40C222F3E88D}");
  virtual String Complete(const String& AWord) = 0;
  virtual String GetTemplate() = 0;
  virtual void SetTemplate(const String& AValue) = 0;
  virtual String GetReplaceMark() = 0;
  virtual void SetReplaceMark(const String& AValue) = 0;
};

// Translates a user's search expression into an SQL boolean expression.
class IKxFullTextConditionFinalSQL : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{B452DBB9-6176-4A12-9A0A-14EA0D2F1E97}");
  // True with the translation in AParsed (empty for an empty expression); false with the
  // reason in AError when the expression is wrong.
  virtual bool Process(const String& ATemplate, const String& AFullTextCond, const String& AEscape,
                       const String& APhrase, String& AParsed, String& AError, bool ADoUpper) = 0;
  virtual Ref<IKxFullTextConditionOnWord> GetOnWord() = 0;
  virtual void SetOnWord(const Ref<IKxFullTextConditionOnWord>& AValue) = 0;
};

// The final SQL of one condition link.
class IKxFinalSQL : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4003891C-5539-4661-BE63-8FD97AD4DF9B}");
  // AResult holds the condition's SQL fragment on entry and its final SQL on return.
  virtual void ProcessValues(String& AResult, bool AIgnoreCase) = 0;
  // AText unchanged when AValues is nil.
  virtual String ExpandCaseOrMacro(const String& AText, TKxParameters* AValues, bool AnUpperCase) = 0;
  virtual Ref<IKxConditionLink> GetConditionLink() = 0;
  virtual void SetConditionLink(const Ref<IKxConditionLink>& ALink) = 0;
};

}  // namespace kx
