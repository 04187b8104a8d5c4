/*
 * Supplies the key table of the BI section, tidies the values read and joins them into the server
 * address. Protocol and path are normalized right after the base class reads the section, so
 * GetServer can join the parts without checking them. An empty server name is borrowed from the
 * client section on first request and kept in the field. GetServerName and GetServer release the
 * lock by hand, on the normal path and in the catch block.
 */
#include "app/uKestrelBIACe.h"

#include "core/iKRLStrings.h"

namespace kx {

// " HTTPS " gives "https"; "ftp" or an empty value gives "http".
String NormalizeBIProtocol(StringView AProtocol) {
  const String protocol = LowerCase(Trim(AProtocol));
  return protocol == u"http" || protocol == u"https" ? protocol : String(u"http");
}

// " /bi/app " becomes "/bi/app", then "bi/app", then "bi/app/".
String NormalizeBIPath(StringView APath) {
  String path = Trim(APath);
  if (KRLString::IsBlank(path)) return path;
  if (path.front() == u'/') path.erase(0, 1);
  // A lone "/" is empty by now, and the blank test keeps back() off an empty string.
  if (!KRLString::IsBlank(path) && path.back() != u'/') path += u'/';
  return path;
}

std::span<const TKxKestrelBISection::TKey> TKxKestrelBIACE::Keys() const {
  using S = TKxKestrelBIACE;
  static const TKey keys[] = {
      {u"JREPath", &S::fJREPath, u"jre.win/"},
      {u"Enabled", &S::fEnabled, true},
      {u"Port", &S::fPort, 8081},
      {u"ServerName", &S::fServerName, u""},
      {u"Protocol", &S::fProtocol, u"http"},
      {u"Path", &S::fServerPath, u""},
      {u"AdditionalJavaParam", &S::fAdditionJavaParam, u""},
      {u"AutoStart", &S::fAutoStart, true},
      {u"AutoClean", &S::fAutoClean, true},
  };
  return keys;
}

// The base call comes first because it fills the two fields that are normalized here.
void TKxKestrelBIACE::ReadSection(IKxSectionReader& AReader) {
  TKxKestrelBISection::ReadSection(AReader);
  fProtocol = NormalizeBIProtocol(fProtocol);
  fServerPath = NormalizeBIPath(fServerPath);
}

String TKxKestrelBIACE::GetServerName() {
  Lock();
  try {
    // Loading must come before the empty test, or a name given in the file would be missed.
    EnsureLoaded();
    if (fServerName.empty()) {
      Ref<IKxKestrelClientACe> client;
      // Without a context or a client section the field stays empty, so the next call looks again.
      if (Ref<IKxApplicationContext> context = AppContext())
        if (TryGetExtension<IKxKestrelClientACe>(context.get(), client) && client) fServerName = client->GetServerName();
    }
  } catch (...) {
    Unlock();
    throw;
  }
  String name = fServerName;
  Unlock();
  return name;
}

String TKxKestrelBIACE::GetServer() {
  Lock();
  try {
    String server = GetProtocol() + u"://" + GetServerName() + u":" + IntToStr(GetPort()) + u"/" + GetServerPath();
    Unlock();
    return server;
  } catch (...) {
    Unlock();
    throw;
  }
}

void TKxKestrelBIACE::LogValues(IKxCfgSectionLog& ALog) {
  ALog.LogString(u"JREPath", GetJREPath());
  ALog.LogBoolean(u"Enabled", GetEnabled());
  ALog.LogInteger(u"Port", GetPort());
  // Goes through the getter, so the log shows the borrowed name when the file has none.
  ALog.LogString(u"ServerName", GetServerName());
  ALog.LogString(u"Protocol", GetProtocol());
  ALog.LogString(u"Path", GetServerPath());
  ALog.LogString(u"AdditionalJavaParam", GetAdditionalJavaParam());
  ALog.LogBoolean(u"AutoStart", GetAutoStart());
  ALog.LogBoolean(u"AutoClean", GetAutoClean());
}

}  // namespace kx
