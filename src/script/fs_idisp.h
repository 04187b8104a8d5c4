// Late-bound automation calls of scripts: a member of an automation object that no script class
// declares is reached by name through the dispatch interface held in ParentValue.
//
// Choice of this build: the answer of the name lookup is not looked at, but the identifier starts
// as "no member", so a name the object does not know fails in the invoke ("Member not found")
// instead of calling whichever member an identifier left unwritten would name.
#pragma once

#include "script/fsClasses.h"

namespace kx {

class TfsOLEHelper : public TfsCustomHelper {
 public:
  // Type code fvtVariant; the loader adds the call's arguments as parameters.
  explicit TfsOLEHelper(StringView AName);
  String ClassName() const override { return u"TfsOLEHelper"; }
  // A method call; with NeedResult a method or property get whose result is returned.
  Variant GetValue() override;
  // A property put (a put by reference for a dispatch value).
  void SetValue(const Variant& AValue) override;
};

}  // namespace kx
