// The clients that work in a foreign language: a process-wide list, keyed by the client id of a
// thread (its thread id in decimal), that switches descriptors to language copies of their keys.
// Choice: the multi-client switch that ClientLanguage consults is a process-wide flag, off by
// default, set with SetMultiClient.
#pragma once

#include "core/KxAppServices.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SNonNativeNewClient = u"New client id = %s";
inline constexpr StringView SNonNativeClientInfo = u"Client id = %s; Language = %s; IsNonNative = %s";
inline constexpr StringView SNonNativeClientEnded = u"Ukončený klient %s";
inline constexpr StringView SInstrumentedRepository = u"Inštrumentácia repository";
inline constexpr StringView SInstrumentedStorageFile = u"Storage.stf";

struct TKxNonNativeClientInfo {
  bool IsNonNative = false;
  String ClientLanguage;
};

class CFxNonNativeClient {
 public:
  CFxNonNativeClient() = delete;

  // The server lock that lets one client at a time instrument the repository.
  static constexpr TGUID InstrumentLockID = TGUID::FromLiteral("{B6957437-B309-4643-A9D2-C9D1383BEE13}");

  static bool IsNonNativeClient();
  static String ClientLanguage();
  static void SetClientLanguage(StringView ALanguage);
  static void DeleteClient();
  // For a foreign-language client, loads the key of the user-interface language from
  // "Storage.stf" once.
  static void TestInstrumentedStorage(const Ref<IKxApplicationContext>& AAppContext);
  // The calling thread's client id.
  static String ClientID();

  static bool MultiClient();
  static void SetMultiClient(bool AValue);
};

void InitializeNonNativeClient();
void FinalizeNonNativeClient();

}  // namespace kx
