// The [TollanBI] section of "KESTREL.CFG": the BI service and the address it is reached at. The
// protocol is "http" or "https" and the path, when not empty, ends with one "/" and does not
// begin with one; an empty server name is the client section's, taken once it is asked for.
//
// Choice for the Linux build: the default Java folder is "jre.win/", a folder path with the
// platform's delimiter.
#pragma once

#include "app/uKestrelConfigSectionACe.h"

namespace kx {

class IKxKestrelBIACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{26C35C31-06E4-4596-B202-358B237EB3D6}");
  virtual String GetJREPath() = 0;
  virtual bool GetEnabled() = 0;
  virtual std::int32_t GetPort() = 0;
  virtual String GetServerName() = 0;
  virtual String GetProtocol() = 0;
  virtual String GetServerPath() = 0;
  // protocol "://" server name ":" port "/" path.
  virtual String GetServer() = 0;
  virtual String GetAdditionalJavaParam() = 0;
  virtual bool GetAutoStart() = 0;
  virtual bool GetAutoClean() = 0;
};

// The protocol read: trimmed and lower case, "http" unless it is "http" or "https".
String NormalizeBIProtocol(StringView AProtocol);
// The path read: trimmed; not blank, one leading "/" dropped and a trailing "/" added if missing.
String NormalizeBIPath(StringView APath);

class TKxKestrelBIACE;
using TKxKestrelBISection = TKxKeyedSectionACe<TKxKestrelBIACE, TKxKestrelConfigSectionACe>;

class TKxKestrelBIACE : public TKxKestrelBISection, public IKxKestrelBIACe {
  KX_IMPLEMENTS(TKxKestrelBISection, IKxKestrelBIACe)
 public:
  TKxKestrelBIACE() { CreateDefaults(); }
  String ClassName() const override { return u"TKxKestrelBIACE"; }
  void Lock() override { TKxKestrelBISection::Lock(); }
  void Unlock() override { TKxKestrelBISection::Unlock(); }

  String GetJREPath() override { return Get(fJREPath); }
  bool GetEnabled() override { return Get(fEnabled); }
  std::int32_t GetPort() override { return Get(fPort); }
  // Empty in the file: the client section's server name, kept from then on; empty when the
  // context has no client section.
  String GetServerName() override;
  String GetProtocol() override { return Get(fProtocol); }
  String GetServerPath() override { return Get(fServerPath); }
  String GetServer() override;
  String GetAdditionalJavaParam() override { return Get(fAdditionJavaParam); }
  bool GetAutoStart() override { return Get(fAutoStart); }
  bool GetAutoClean() override { return Get(fAutoClean); }

 protected:
  std::span<const TKey> Keys() const override;
  void ReadSection(IKxSectionReader& AReader) override;
  void LogValues(IKxCfgSectionLog& ALog) override;
  void FillSections(TStrings& ASections) override { ASections.Add(u"TollanBI"); }

 private:
  String fJREPath;
  bool fEnabled = false;
  std::int32_t fPort = 0;
  String fServerName;
  String fProtocol;
  String fServerPath;
  String fAdditionJavaParam;
  bool fAutoStart = false;
  bool fAutoClean = false;
};

}  // namespace kx
