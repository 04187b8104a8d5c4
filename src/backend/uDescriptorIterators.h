// Descriptor iterators: the descriptors stored under one key, handed out by index or name. One
// loaded descriptor is kept at a time: loading another frees the one handed out before.
#pragma once

#include <cstdint>
#include <memory>

#include "backend/uDescriptors.h"
#include "platform/rtl/StringList.h"

namespace kx {

inline constexpr StringView SRepositoryAlreadyAssigned = u"RepositoryAlreadyAssigned";
KX_EXCEPTION_CLASS(ERepositoryAlreadyAssigned, Exception);

class TKxCustomDescriptorIterator : public TKxPersistent {
 public:
  ~TKxCustomDescriptorIterator() override;
  TKxCustomDescriptorIterator(const TKxCustomDescriptorIterator&) = delete;
  TKxCustomDescriptorIterator& operator=(const TKxCustomDescriptorIterator&) = delete;
  String ClassName() const override { return u"TKxCustomDescriptorIterator"; }

  // Creates the repository on first use; reopens the iterator's key under ROOT each time.
  TKxRepository* GetRepository();
  TKxRepository* Repository() { return GetRepository(); }
  int Count() const { return fNames->GetCount(); }
  TStrings& Names() { return *fNames; }
  TKxCustomDescriptor* Items(int AIndex);
  TKxCustomDescriptor* ItemByName(StringView AName) { return FindByKey(AName); }
  TKxCustomDescriptor* NewItem(StringView AName);
  bool DeleteItem(StringView AName);
  bool DeleteAllKey();
  virtual void Refresh();

  virtual TKxCustomDescriptor* CreateDescriptor() { return nullptr; }
  virtual TKxCustomDescriptor* FindByKey(StringView AName);
  // A new descriptor the caller owns, or nil when the key does not exist.
  virtual std::unique_ptr<TKxCustomDescriptor> LoadByKey(StringView AName);

  const String& KeyPath() const { return fKeyPath; }
  TKxCustomDescriptor* Owner() const { return fOwner; }
  const Ref<IKxApplicationContext>& AppContext() const { return fAppContext; }

 protected:
  // Stores the arguments and makes the empty cache and names. A virtual call does not reach a
  // descendant from here, so each concrete iterator's constructor ends with CreateFrom, which
  // loads the names.
  TKxCustomDescriptorIterator(Ref<IKxApplicationContext> AAppContext, TKxCustomDescriptorClass ADescriptorClass,
                              TKxCustomDescriptor* AOwner, StringView AKeyPath);
  void CreateFrom() { LoadNames(); }
  virtual void LoadNames() = 0;
  virtual void CreateRepository(std::unique_ptr<TKxRepository>& ARepository);

 private:
  TKxCustomDescriptor* NewDescriptor();

  String fKeyPath;
  String fCachedName;
  std::unique_ptr<TKxCustomDescriptor> fCached;
  std::unique_ptr<TStringList> fNames;
  TKxCustomDescriptor* fOwner = nullptr;
  TKxCustomDescriptorClass fDescriptorClass = nullptr;
  std::unique_ptr<TKxRepository> fRepository;
  Ref<IKxApplicationContext> fAppContext;
};

}  // namespace kx
