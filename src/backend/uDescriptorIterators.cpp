/*
 * Hands out the descriptors stored under one repository key, by index or by name. The name list
 * gives the order and the count, while the repository decides whether a key exists. One descriptor
 * is cached with its name, and finding another existing name replaces it.
 */
#include "backend/uDescriptorIterators.h"

namespace kx {

TKxCustomDescriptorIterator::TKxCustomDescriptorIterator(Ref<IKxApplicationContext> AAppContext,
                                                         TKxCustomDescriptorClass ADescriptorClass,
                                                         TKxCustomDescriptor* AOwner, StringView AKeyPath)
    : fKeyPath(AKeyPath),
      fNames(std::make_unique<TStringList>()),
      fOwner(AOwner),
      fDescriptorClass(ADescriptorClass),
      fAppContext(std::move(AAppContext)) {}

TKxCustomDescriptorIterator::~TKxCustomDescriptorIterator() {
  fCached.reset();
  fNames->Clear();
}

void TKxCustomDescriptorIterator::CreateRepository(std::unique_ptr<TKxRepository>& ARepository) {
  if (ARepository) throw ERepositoryAlreadyAssigned(SRepositoryAlreadyAssigned);
  ARepository = std::make_unique<TKxRepository>(fAppContext, true);
}

TKxRepository* TKxCustomDescriptorIterator::GetRepository() {
  if (!fRepository) CreateRepository(fRepository);
  fRepository->SetRootKey(ROOT);
  // DeleteItem and DeleteAllKey close the key, so each call opens it again before names are looked
  // up relative to it.
  fRepository->OpenKey(fKeyPath, true);
  return fRepository.get();
}

TKxCustomDescriptor* TKxCustomDescriptorIterator::Items(int AIndex) { return FindByKey(fNames->Get(AIndex)); }

TKxCustomDescriptor* TKxCustomDescriptorIterator::NewDescriptor() {
  return fDescriptorClass != nullptr ? fDescriptorClass(fAppContext) : CreateDescriptor();
}

TKxCustomDescriptor* TKxCustomDescriptorIterator::FindByKey(StringView AName) {
  if (fCached && fCachedName == AName) return fCached.get();
  if (!GetRepository()->KeyExists(AName)) return nullptr;
  // Built before the cache changes, so an exception here leaves the old descriptor and its name in
  // place.
  std::unique_ptr<TKxCustomDescriptor> descriptor(NewDescriptor());
  fCached = std::move(descriptor);
  fCachedName = String(AName);
  return fCached.get();
}

std::unique_ptr<TKxCustomDescriptor> TKxCustomDescriptorIterator::LoadByKey(StringView AName) {
  if (!GetRepository()->KeyExists(AName)) return nullptr;
  return std::unique_ptr<TKxCustomDescriptor>(NewDescriptor());
}

TKxCustomDescriptor* TKxCustomDescriptorIterator::NewItem(StringView AName) {
  // The name is listed only when CreateKey returns true; the lookup below runs either way.
  if (GetRepository()->CreateKey(AName)) fNames->Add(AName);
  return FindByKey(AName);
}

bool TKxCustomDescriptorIterator::DeleteItem(StringView AName) {
  const int index = fNames->IndexOf(AName);
  // A name that is not listed returns false and leaves the repository untouched.
  if (index < 0) return false;
  fNames->Delete(index);
  TKxRepository* repository = GetRepository();
  repository->CloseKey();
  // Closing leaves the root current: the name is joined to the iterator's key so that the key
  // under it goes, never a key of that name elsewhere.
  String path = fKeyPath;
  // A path "\A" and a name "B" give "\A\B"; a path already ending in a backslash gets no second
  // one.
  if (path.empty() || path.back() != u'\\') path += u'\\';
  return repository->DeleteKey(path + String(AName));
}

bool TKxCustomDescriptorIterator::DeleteAllKey() {
  fNames->Clear();
  TKxRepository* repository = GetRepository();
  repository->CloseKey();
  return repository->DeleteKey(fKeyPath);
}

void TKxCustomDescriptorIterator::Refresh() {
  // Pointers handed out earlier end here, and the next lookup asks the repository again.
  fCached.reset();
  fCachedName.clear();
  fNames->Clear();
  LoadNames();
}

}  // namespace kx
