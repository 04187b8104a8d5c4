/*
 * Answers country questions against one fixed home country and holds that country's bank list. The
 * list is file-level state: InitializeHBDConsts fills it, HBDHomeCountryBanks hands out a
 * reference to it and FinalizeHBDConsts empties it.
 */
#include "hbd/uHBDConsts.h"

namespace kx {
namespace {

std::vector<TKxHBDBank> HomeCountryBanks;

}  // namespace

bool CFxHBDriverCommon::IsDriverUsedInHomeLand() { return IsDriverUsedInHomeLand(CFxLocalization::Kind()); }

// With HBDCountry fixed at hcCzech, only lkCzech gives true. A value that matches no case leaves
// the switch and reaches the assertion.
bool CFxHBDriverCommon::IsDriverUsedInHomeLand(CFxLocalization::TKind AKind) {
  switch (AKind) {
    case CFxLocalization::lkCzech:
      return HBDCountry() == hcCzech;
    case CFxLocalization::lkSlovak:
      return HBDCountry() == hcSlovak;
    case CFxLocalization::lkSwitzer:
      return HBDCountry() == hcSwitzer;
  }
  AssertionFailure(CFxLocalization::UnknownLocalizationText(), SHBDConstsUnit, __LINE__);
}

bool CFxHBDriverCommon::LocalPaymentAccordingDriver(std::uint8_t APaymentType, bool& AIsLocalPayment) {
  if (APaymentType == 0) return true;
  AIsLocalPayment = APaymentType == 1;
  return false;
}

bool CFxHBDriverCommon::IsThereAutomaticPaymentType(IKxXMLDOMDocument& AXMLDoc) {
  // A copy, so that the caller's cursor stays where it was.
  Ref<IKxXMLDOMDocument> doc = AXMLDoc.Clone();
  // Opening the root moves the cursor of the clone only.
  doc->OpenRoot();
  if (!doc->FindElement(u"Rows", false, 1) || !doc->HasSubElements()) return false;
  doc->OpenFirstChild();
  do {
    // A row without PaymentType reads as 0 and counts as automatic, so the element type is tested
    // first.
    if (doc->GetElementType() == xeSubElement && doc->ReadAsInteger(u"PaymentType", 0) == 0) return true;
  } while (doc->NextElement());
  return false;
}

const std::vector<TKxHBDBank>& HBDHomeCountryBanks() { return HomeCountryBanks; }

StringView HBDCountryCode(TKxHBDCountry ACountry) {
  // The bound guards the array index below, so it must move with the enum and HBDCountryCodes.
  if (ACountry > hcSwitzer) AssertionFailure(SHBDCountryUnhandled, SHBDConstsUnit, __LINE__);
  return HBDCountryCodes[ACountry];
}

void InitializeHBDConsts() {
  HomeCountryBanks.clear();
  CFxHBDBankCommon::BanksForCountry(HBDCountryCode(CFxHBDriverCommon::HBDCountry()), HomeCountryBanks);
}

void FinalizeHBDConsts() { HomeCountryBanks.clear(); }

}  // namespace kx
