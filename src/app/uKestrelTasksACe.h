// The [Tasks] section of "KESTREL.CFG": the address of the task service.
#pragma once

#include "app/uKestrelConfigSectionACe.h"

namespace kx {

class IKxKestrelTasksACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{F37799AB-4D7E-490E-8370-02BF875FAF1F}");
  virtual String GetURL() = 0;
};

// Declared ahead because the alias below names the class as a template argument before its
// definition.
class TKxKestrelTasksACe;
using TKxKestrelTasksSection = TKxKeyedSectionACe<TKxKestrelTasksACe, TKxKestrelConfigSectionACe>;

class TKxKestrelTasksACe : public TKxKestrelTasksSection, public IKxKestrelTasksACe {
  KX_IMPLEMENTS(TKxKestrelTasksSection, IKxKestrelTasksACe)
 public:
  // Called here rather than left to a base: while a base constructor runs, this class's overrides,
  // Keys() among them, are not yet in force.
  TKxKestrelTasksACe() { CreateDefaults(); }
  String ClassName() const override { return u"TKxKestrelTasksACe"; }
  // The qualified name matters: an unqualified call would enter this override again without end.
  void Lock() override { TKxKestrelTasksSection::Lock(); }
  void Unlock() override { TKxKestrelTasksSection::Unlock(); }

  String GetURL() override { return Get(fURL); }

 protected:
  std::span<const TKey> Keys() const override;
  void FillSections(TStrings& ASections) override { ASections.Add(u"Tasks"); }

 private:
  String fURL;
};

}  // namespace kx
