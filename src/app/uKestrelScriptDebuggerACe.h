// The [ScriptDebugger] section of "KESTREL.CFG": where the script debugger listens.
#pragma once

#include "app/uKestrelConfigSectionACe.h"

namespace kx {

class IKxKestrelScriptDebuggerACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{D8570B49-8FBA-49A9-BA56-FCFB964E8E1B}");
  virtual String GetIP() = 0;
  virtual std::int32_t GetPort() = 0;
  virtual bool GetEnabled() = 0;
};

// The base template is given this class by name before the class is defined, so the declaration
// has to come first.
class TKxKestrelScriptDebuggerACe;
using TKxKestrelScriptDebuggerSection = TKxKeyedSectionACe<TKxKestrelScriptDebuggerACe, TKxKestrelConfigSectionACe>;

// Fields get their values by way of the rows in Keys and are handed out through Get.
class TKxKestrelScriptDebuggerACe : public TKxKestrelScriptDebuggerSection, public IKxKestrelScriptDebuggerACe {
  KX_IMPLEMENTS(TKxKestrelScriptDebuggerSection, IKxKestrelScriptDebuggerACe)
 public:
  // Runs after the base is built, when a virtual call to Keys already finds this class's table.
  TKxKestrelScriptDebuggerACe() { CreateDefaults(); }
  String ClassName() const override { return u"TKxKestrelScriptDebuggerACe"; }
  // Shares the section's lock with users of the interface.
  void Lock() override { TKxKestrelScriptDebuggerSection::Lock(); }
  void Unlock() override { TKxKestrelScriptDebuggerSection::Unlock(); }

  String GetIP() override { return Get(fIP); }
  std::int32_t GetPort() override { return Get(fPort); }
  bool GetEnabled() override { return Get(fEnabled); }

 protected:
  std::span<const TKey> Keys() const override;
  void FillSections(TStrings& ASections) override { ASections.Add(u"ScriptDebugger"); }

 private:
  // These initial values give way to the table's defaults; fEnabled starts false, but its default
  // is true.
  String fIP;
  std::int32_t fPort = 0;
  bool fEnabled = false;
};

}  // namespace kx
