#include "app/uSimpleIOC.h"

namespace kx {

namespace {

Ref<IKxStrings<TKxDeprecatedIOC::TItem*>> NewItemList() {
  auto list = CFxCollectionsFactory<TKxDeprecatedIOC::TItem*>::NewStrings();
  list->SetSorted(true);
  list->SetDuplicates(dupError);
  return list;
}

}  // namespace

// --- TKxDeprecatedIOC -----------------------------------------------------------------------------

TKxDeprecatedIOC::TKxDeprecatedIOC() : fList(NewItemList()) {}

TKxDeprecatedIOC::~TKxDeprecatedIOC() {
  // The slots are emptied before the items go, so nothing reaches a freed item.
  const int count = fList->GetCount();
  for (int i = 0; i < count; ++i) {
    TItem* item = fList->GetDataValue(i);
    fList->SetDataValue(i, nullptr);
    delete item;
  }
}

void TKxDeprecatedIOC::CheckArguments(const String& AName, const TIOCFunc& AProc) {
  if (AName.empty()) throw ESimpleIOC_EmptyTypeName(SSimpleIOCEmptyTypeName);
  if (!AProc) throw ESimpleIOC_NilProc(SSimpleIOCNilProc, {AName});
}

void TKxDeprecatedIOC::RegisterType(const String& AName, const TIOCFunc& AProc) {
  CheckArguments(AName, AProc);
  auto item = std::make_unique<TItem>();
  item->Proc = AProc;
  try {
    fList->AddData(AName, item.get());
  } catch (const EStringListError& E) {
    if (E.Message() == SDuplicateString) throw ESimpleIOC_AlreadyRegistered(SSimpleIOCAlreadyRegistered, {AName});
    throw;
  }
  item.release();
}

TKxDeprecatedIOC::TItem* TKxDeprecatedIOC::Find(const String& AName) {
  int index = -1;
  return fList->Find(AName, index) ? fList->GetDataValue(index) : nullptr;
}

Ref<IInterface> TKxDeprecatedIOC::New(const String& AName) {
  TItem* item = Find(AName);
  if (item == nullptr) throw ESimpleIOC_HaveNotBeenRegistered(SSimpleIOCHaveNotBeenRegistered, {AName});
  return item->OverrideProc ? item->OverrideProc() : item->Proc();
}

void TKxDeprecatedIOC::Exchange(const String& AName, const TIOCFunc& AProc) {
  CheckArguments(AName, AProc);
  if (TItem* item = Find(AName))
    item->OverrideProc = AProc;
  else
    RegisterType(AName, AProc);
}

void TKxDeprecatedIOC::RestoreAll() {
  const int count = fList->GetCount();
  for (int i = 0; i < count; ++i) fList->GetDataValue(i)->OverrideProc = nullptr;
}

// --- TKxSimpleIOC ---------------------------------------------------------------------------------

TKxSimpleIOC::TKxSimpleIOC() : fRestoreItems(CFxCollectionsFactory<Ref<IItem>>::NewStrings()) {
  fRestoreItems->SetSorted(true);
  fRestoreItems->SetDuplicates(dupError);
}

TKxSimpleIOC::~TKxSimpleIOC() { fRestoreItems = nullptr; }

void TKxSimpleIOC::RegisterType(const String& AName, const TIOCFunc& AProc) {
  TKxDeprecatedIOC::RegisterType(AName, AProc);
}

Ref<IInterface> TKxSimpleIOC::New(const String& AName) { return TKxDeprecatedIOC::New(AName); }

void TKxSimpleIOC::Exchange(const String& AName, const TIOCFunc& AProc) { TKxDeprecatedIOC::Exchange(AName, AProc); }

void TKxSimpleIOC::RestoreAll() {
  TKxDeprecatedIOC::RestoreAll();
  const int count = fRestoreItems->GetCount();
  for (int i = 0; i < count; ++i) fRestoreItems->GetDataValue(i)->RestoreAll();
}

}  // namespace kx
