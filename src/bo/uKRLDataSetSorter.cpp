/*
 * Passes a sort request, a crate of field names with directions, to the sort of a concrete dataset
 * class and remembers the order last applied. SortByField wraps one field in a crate and joins the
 * common path in SortData, which calls DoSortData and, on success only, records the items and
 * calls AfterSort. The field-list sorter translates names through a list of name and value pairs.
 * CompareField stands apart: it decides by naming conventions whether two names mean the same
 * column.
 */
#include "bo/uKRLDataSetSorter.h"

#include "platform/db/DB.h"

namespace kx {

namespace {

Ref<IKRLFldSortProps> ItemAt(const std::vector<Ref<IKRLFldSortProps>>& AList, int AIndex) {
  // Both item lists share this check, so a bad index raises the list error instead of reading
  // outside the vector.
  if (AIndex < 0 || AIndex >= static_cast<int>(AList.size())) throw EListError(SListIndexError, {AIndex});
  return AList[static_cast<std::size_t>(AIndex)];
}

bool EndsWithText(StringView AText, StringView ASuffix) {
  // The length is tested first, as the subtraction would wrap round for a text shorter than the
  // suffix.
  return AText.size() >= ASuffix.size() && SameText(AText.substr(AText.size() - ASuffix.size()), ASuffix);
}

// The text without the suffix at its end, when it is there (ignoring case).
String WithoutSuffix(StringView AText, StringView ASuffix) {
  if (!EndsWithText(AText, ASuffix)) return String(AText);
  return String(AText.substr(0, AText.size() - ASuffix.size()));
}

String DotsToUnderscores(StringView AText) {
  String result(AText);
  for (char16_t& c : result)
    if (c == u'.') c = u'_';
  return result;
}

// The text with the first occurrence of APart (case-sensitive) cut out; empty when absent.
bool CutOut(StringView AText, StringView APart, String& AResult) {
  const std::size_t p = AText.find(APart);
  if (p == StringView::npos) return false;
  AResult = String(AText.substr(0, p));
  AResult += AText.substr(p + APart.size());
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Ref<IKRLFldSortProps> TKRLFieldsSortCrate::GetItems(int AIndex) { return ItemAt(fList, AIndex); }

void TKRLFieldsSortCrate::Add(const String& AName, TKRLDatasetSorting ASortingType, const String& ATitle) {
  fList.push_back(MakeRef<TKRLFldSortProps>(AName, ASortingType, ATitle));
}

Ref<IKRLFldSortProps> TKRLCustomDataSetSorter::TKxSortingItems::GetItems(int AIndex) const {
  return ItemAt(fItems, AIndex);
}

void TKRLCustomDataSetSorter::TKxSortingItems::Refresh(const Ref<IKRLFieldsSortCrate>& ADataCrate) {
  // Cleared before the null test, so a missing crate leaves an empty list.
  fItems.clear();
  if (!ADataCrate) return;
  const int count = ADataCrate->GetCount();
  for (int i = 0; i < count; ++i) {
    Ref<IKRLFldSortProps> item = ADataCrate->GetItems(i);
    // New items are made instead of sharing the crate's own, so the recorded order does not depend
    // on those objects afterwards.
    fItems.push_back(MakeRef<TKRLFldSortProps>(item->GetName(), item->GetSortingType(), item->GetTitle()));
  }
}

TKRLCustomDataSetSorter::TKRLCustomDataSetSorter(TDataSet* ADataSet)
    : fSortingItems(std::make_unique<TKxSortingItems>()), fServicedDataSet(ADataSet) {}

bool TKRLCustomDataSetSorter::SortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) {
  if (!ADataCrate) throw EKRLDataSetSorterException(SKRLDataSetSorterNoCrate);
  // An empty crate is no error: nothing is sorted, and the items recorded by the last successful
  // sort stay.
  if (ADataCrate->GetCount() == 0) return false;
  const bool result = DoSortData(ADataCrate);
  if (result) {
    // Recorded before AfterSort, so that an override of it already finds the new order.
    RefreshSortingItems(ADataCrate);
    AfterSort();
  }
  return result;
}

bool TKRLCustomDataSetSorter::SortByField(const String& AFieldName, TKRLDatasetSorting ASortingType) {
  Ref<IKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
  crate->Add(AFieldName, ASortingType, String());
  return SortData(crate);
}

// ---------------------------------------------------------------------------------------------

bool TKRLCustomFieldListDataSetSorter::DoCanSortField(const String& AFieldName) {
  TStrings* list = GetFieldList();
  // Only listed names can be sorted by, and without a list none can. GetSortFieldName is more
  // lenient and hands an unlisted name back unchanged.
  return list != nullptr && list->IndexOfName(AFieldName) >= 0;
}

String TKRLCustomFieldListDataSetSorter::GetSortFieldName(const String& AName) {
  TStrings* list = GetFieldList();
  const int index = list != nullptr ? list->IndexOfName(AName) : -1;
  // With the entry "Name=UPPER_NAME", asking for "Name" gives "UPPER_NAME".
  return index >= 0 ? list->GetValueFromIndex(index) : AName;
}

String TKRLCustomFieldListDataSetSorter::GetSortFieldNames(const Ref<IKRLFieldsSortCrate>& ADataCrate) {
  String result;
  if (!ADataCrate) return result;
  const int count = ADataCrate->GetCount();
  for (int i = 0; i < count; ++i) {
    result += GetSortFieldName(ADataCrate->GetItems(i)->GetName());
    // Each name is followed by a semicolon, the last one too: two fields give "A;B;".
    result += u';';
  }
  return result;
}

// ---------------------------------------------------------------------------------------------

bool CKRLSorterLegacy::CompareField(const String& AText1, const String& AText2) {
  // The rules are tried in turn and the first match decides. Several of them take only F apart, so
  // swapping the arguments can change the answer.
  const String& F = AText1;
  const String& O = AText2;
  // A blank name designates no column.
  if (Trim(F).empty() || Trim(O).empty()) return false;
  if (SameText(F, O)) return true;
  // The suffix is taken off whichever side has it, so "Customer_ID" matches "customer" as well as
  // "CUSTOMER_ID".
  if (SameText(WithoutSuffix(UpperCase(F), u"_ID"), WithoutSuffix(UpperCase(O), u"_ID"))) return true;
  if (SameText(WithoutSuffix(UpperCase(F), u"$DATE"), WithoutSuffix(UpperCase(O), u"$DATE"))) return true;
  // "$NAME$..." designates NAME.
  if (F[0] == u'$') {
    String s = WithoutSuffix(UpperCase(F), u"$DATE");
    const std::size_t second = s.find(u'$', 1);
    // For "$PRICE$SUM" the second dollar sign is at 6, and the five characters from 1 give
    // "PRICE". The test for more than 1 keeps "$$" from yielding an empty name.
    if (second != String::npos && second > 1) s = s.substr(1, second - 1);
    if (SameText(s, O)) return true;
  }
  if ((SameText(O, u"DocumentNumber") || SameText(O, u"DocNumber")) && SameText(F, u"DisplayName")) return true;
  // The name shown for a reference designates the reference.
  if (const std::size_t p = F.find(u"_ID.Name"); p != String::npos) {
    // For "Customer_ID.Name" p is 8: this line accepts "Customer", and the next, with three
    // characters more, "Customer_ID".
    if (SameText(StringView(F).substr(0, p), O)) return true;
    if (SameText(StringView(F).substr(0, p + 3), O)) return true;
  }
  String cut;
  // "Customer_ID.Code" becomes "CustomerCode" here and "Customer_Code" by the next rule. The part
  // to cut must match in case, the comparison afterwards ignores it.
  if (CutOut(F, u"_ID.", cut) && SameText(cut, O)) return true;
  if (CutOut(F, u"ID.", cut) && SameText(cut, O)) return true;
  if (SameText(WithoutSuffix(UpperCase(F), u"DATETIME"), WithoutSuffix(UpperCase(O), u"DATETIME"))) return true;
  if (SameText(DotsToUnderscores(F), O)) return true;
  // A path of at least three parts: its tail after the first part, joined by "_", ends the order.
  std::size_t dots = 0;
  for (char16_t c : F)
    if (c == u'.') ++dots;
  if (dots >= 2) {
    // Leading and repeated dots are skipped, so that the first real part is the one dropped. In
    // "Doc.Customer.Name" the first dot is at 3 and the tail starts at 4.
    std::size_t start = F.find_first_not_of(u'.');
    std::size_t rest = start == String::npos ? String::npos : F.find(u'.', start);
    if (rest != String::npos) rest = F.find_first_not_of(u'.', rest);
    // The tail of that example is "Customer_Name", which matches an order such as
    // "Sales_Customer_Name". When nothing follows the first part, as in "..A", the tail is empty.
    const String tail = rest == String::npos ? String() : DotsToUnderscores(StringView(F).substr(rest));
    // An empty tail would end every order name.
    return !tail.empty() && EndsWithText(WithoutSuffix(UpperCase(O), u"DATETIME"), tail);
  }
  return false;
}

}  // namespace kx
