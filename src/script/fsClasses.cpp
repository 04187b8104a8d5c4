#include "script/fsClasses.h"

#include "platform/rtl/TypInfo.h"

namespace kx {

namespace fs_classes {
String NameOf(TClass AClass) { return AClass != nullptr ? AClass->ClassName : String(); }
}  // namespace fs_classes

TfsClassVariable::TfsClassVariable(TClass AClass, StringView AAncestor)
    : TfsCustomVariable(fs_classes::NameOf(AClass), fvtClass, fs_classes::NameOf(AClass)),
      FAncestor(AAncestor),
      FClassRef(AClass) {
  Add(new TfsParamItem(u"", fvtVariant, u"", true, false));
}

TfsClassVariable::~TfsClassVariable() = default;

}  // namespace kx
