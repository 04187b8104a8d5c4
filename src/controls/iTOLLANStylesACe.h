// The style manager's vocabulary beside its interface (declared where start-up reaches it): its
// errors with their texts, and the internal interface that loads a colour file.
#pragma once

#include "app/iTollanStyleManagerACe.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SCannotLoadACL = u"Nemôžem nahrať ACL súbor %s";
inline constexpr StringView SCannotLoadVSF = u"Nemôžem nahrať VSF súbor %s";
inline constexpr StringView SKxTOLLANColorNotDefined =
    u"Nebola nájdená žiadna definícia farby %0:s v štýlovom ACL súbore ani v súbore východiskových farieb "
    u"(default.acl).";

KX_EXCEPTION_CLASS(ETollanStyles, Exception);
KX_EXCEPTION_CLASS(ECannotLoadACL, ETollanStyles);
KX_EXCEPTION_CLASS(ECannotLoadVSF, ETollanStyles);
KX_EXCEPTION_CLASS(EKxTOLLANColorNotDefined, Exception);

class IKxTollanStyleManagerACeInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{40F000A4-7E35-40AD-81AD-B2385A11030A}");
  // Empties the colour table and fills it again: the sampled colours, "default.acl", AFileName.
  virtual void LoadColorsFromACLFile(StringView AFileName) = 0;
};

}  // namespace kx
