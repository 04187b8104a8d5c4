/*
 * Keeps a cancelled request cancelled when an answer comes late, and gives each validate request a
 * parameter set of its own.
 */
#include "dialogs/uSiteRequests.h"

#include "persist/uKxParameters.h"

namespace kx {

void TKxCustomSiteRequest::Answer() {
  if (fStatus == srsWaiting) fStatus = srsAnswered;
}

TKxValidateRequest::TKxValidateRequest() : fParams(std::make_unique<TKxParameters>()) {}

TKxValidateRequest::~TKxValidateRequest() = default;

void TKxValidateRequest::SetParams(TKxParameters* AParams) { fParams->Assign(AParams); }

}  // namespace kx
