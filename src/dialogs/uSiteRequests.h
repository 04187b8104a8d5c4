// Requests a caller hands to a site: a request waits until the site answers it or the caller
// cancels it; a validate request carries a parameter set and a Boolean result both ways.
#pragma once

#include <memory>

#include "core/KxInterfacedObjects.h"
#include "dialogs/iKestrel.h"

namespace kx {

class TKxCustomSiteRequest : public TKxInterfacedObject, public IKxSiteRequest {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxSiteRequest)
 public:
  String ClassName() const override { return u"TKxCustomSiteRequest"; }
  TKxSiteRequestStatus GetStatus() override { return fStatus; }
  // Only a waiting request becomes answered.
  void Answer() override;
  void Cancel() override { fStatus = srsCanceled; }

 private:
  TKxSiteRequestStatus fStatus = srsWaiting;
};

class TKxValidateRequest : public TKxCustomSiteRequest, public IKxValidateRequest {
  KX_IMPLEMENTS(TKxCustomSiteRequest, IKxValidateRequest)
 public:
  TKxValidateRequest();
  ~TKxValidateRequest() override;
  String ClassName() const override { return u"TKxValidateRequest"; }
  TKxSiteRequestStatus GetStatus() override { return TKxCustomSiteRequest::GetStatus(); }
  void Answer() override { TKxCustomSiteRequest::Answer(); }
  void Cancel() override { TKxCustomSiteRequest::Cancel(); }
  // The request's own set.
  TKxParameters* GetParams() override { return fParams.get(); }
  // Copies the given set into the request's own.
  void SetParams(TKxParameters* AParams) override;
  bool GetResult() override { return fResult; }
  void SetResult(bool Value) override { fResult = Value; }

 private:
  std::unique_ptr<TKxParameters> fParams;
  bool fResult = false;
};

}  // namespace kx
