// Script classes: a script class stands for one native class, knows its script ancestor by name
// and holds the members through which scripts reach native objects. Here is what the script
// program and the type rules need of them (the class, its ancestor, its members); the member
// helpers and their call-backs come with the native-class bridge.
#pragma once

#include "platform/rtl/Objects.h"
#include "script/fsItems.h"

namespace kx {

class TfsClassVariable : public TfsCustomVariable {
 public:
  // Name and type name are the native class's name; type code fvtClass; one optional fvtVariant
  // parameter without a name, which receives the argument of a type cast written as a call.
  TfsClassVariable(TClass AClass, StringView AAncestor);
  ~TfsClassVariable() override;
  String ClassName() const override { return u"TfsClassVariable"; }

  const String& Ancestor() const { return FAncestor; }
  TClass ClassRef() const { return FClassRef; }
  TfsScript* Prog() const { return FProgram; }
  void SetProgram(TfsScript* AProgram) { FProgram = AProgram; }
  // The members in registration order; an index outside the list raises the list's index error.
  TfsCustomVariable* GetMembers(int AIndex) const { return static_cast<TfsCustomVariable*>(FMembers.Get(AIndex)); }
  int MembersCount() const { return FMembers.Count(); }
  // Appends a member, which the class then owns.
  void AddMember(TfsCustomVariable* AMember) { FMembers.Add(AMember); }

 protected:
  String FAncestor;
  TClass FClassRef;
  TfsItemList FMembers;
  TfsScript* FProgram = nullptr;
};

// The base of registration modules; it only keeps its script.
class TfsRTTIModule : public TObject {
 public:
  explicit TfsRTTIModule(TfsScript* AScript) : FScript(AScript) {}
  String ClassName() const override { return u"TfsRTTIModule"; }
  TfsScript* Script() const { return FScript; }

 private:
  TfsScript* FScript;
};

}  // namespace kx
