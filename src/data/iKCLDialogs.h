// The form-provider interface of the dialogs layer as the datasets call it: an object that stands
// for a form (a host window wrapper, for instance) answers the real form to use. It is declared
// here, in the lowest library that calls it; the dialogs layer uses this same declaration.
#pragma once

#include "platform/rtl/Interfaces.h"

namespace kx {

class TCustomForm;

class IKxFormProvider : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{656F271E-6F73-487B-9B1D-1E36D62FE1F4}");
  // The form to use; the framework always asks with AMustExist true.
  virtual TCustomForm* GetForm(bool AMustExist) = 0;
};

}  // namespace kx
