/*
 * Records which threads act as foreign-language clients and prepares the repository's language key
 * for them. SetClientLanguage and DeleteClient maintain the shared map under one lock, while
 * atomic flags let the usual case, no such client, answer without locking. A registration belongs
 * to the calling thread, so it must be set, queried and deleted on that same thread.
 */
#include "backend/uNonNativeClient.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "app/uLogs.h"
#include "backend/uRepos.h"
#include "backend/uServerLock.h"
#include "core/iDateTime.h"
#include "core/iKRLKestrelEnv.h"
#include "core/iKRLSystem.h"
#include "core/iUserLang.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {

// The lock is recursive because callers hold it while List locks it again.
std::recursive_mutex& ClientsLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Created on first use, under the lock; nil after shutdown.
std::unique_ptr<std::map<String, TKxNonNativeClientInfo>> gClients;
std::atomic<bool> gHasClients{false};
std::atomic<bool> gMultiClient{false};

// The reference is used after this function's guard has ended, so the caller must hold the lock
// for as long as it works with the map.
std::map<String, TKxNonNativeClientInfo>& List() {
  std::lock_guard<std::recursive_mutex> guard(ClientsLock());
  if (!gClients) gClients = std::make_unique<std::map<String, TKxNonNativeClientInfo>>();
  return *gClients;
}

// An inactive log is answered as nil, leaving callers one test to make.
TKxCustomLog* ClientsLog() {
  TKxCustomLog* log = NonNativeClientsLog;
  return log != nullptr && log->Active() ? log : nullptr;
}

}  // namespace

String CFxNonNativeClient::ClientID() { return IntToStr(static_cast<std::int64_t>(KRLSystem::GetCurrentThreadId())); }

bool CFxNonNativeClient::MultiClient() { return gMultiClient; }
void CFxNonNativeClient::SetMultiClient(bool AValue) { gMultiClient = AValue; }

bool CFxNonNativeClient::IsNonNativeClient() {
  if (!gHasClients) return false;
  std::lock_guard<std::recursive_mutex> guard(ClientsLock());
  return List().count(ClientID()) > 0;
}

String CFxNonNativeClient::ClientLanguage() {
  // The thread's own language counts only in multi-client mode; otherwise, and for an unregistered
  // thread, the user-interface language is answered.
  if (gMultiClient && gHasClients) {
    std::lock_guard<std::recursive_mutex> guard(ClientsLock());
    auto it = List().find(ClientID());
    if (it != List().end() && !it->second.ClientLanguage.empty()) return it->second.ClientLanguage;
  }
  return CFxUserLang::UserLanguage();
}

void CFxNonNativeClient::SetClientLanguage(StringView ALanguage) {
  // A client using the user-interface language needs no entry. An existing entry is not removed
  // here.
  if (ALanguage == CFxUserLang::UserLanguage()) return;
  const String id = ClientID();
  bool added = false;
  TKxNonNativeClientInfo info;
  {
    std::lock_guard<std::recursive_mutex> guard(ClientsLock());
    auto& list = List();
    // The first language set for a thread stays; changing it takes a DeleteClient first.
    if (list.count(id) == 0) {
      info.IsNonNative = true;
      info.ClientLanguage = String(ALanguage);
      list.emplace(id, info);
      gHasClients = true;
      added = true;
    }
  }
  // Logging waits until the lock is released, so other threads are not held up by it.
  if (!added) return;
  if (TKxCustomLog* log = ClientsLog()) {
    log->WriteEventFmt(logInfo, SNonNativeNewClient, {id});
    log->WriteEventFmt(logInfo, SNonNativeClientInfo, {id, info.ClientLanguage, BoolToStr(info.IsNonNative)});
  }
}

void CFxNonNativeClient::DeleteClient() {
  if (!gHasClients) return;
  std::lock_guard<std::recursive_mutex> guard(ClientsLock());
  auto& list = List();
  auto it = list.find(ClientID());
  if (it == list.end()) return;
  // Logged before the erase, which would destroy the id that the iterator refers to.
  if (TKxCustomLog* log = ClientsLog()) log->WriteEventFmt(logNotice, SNonNativeClientEnded, {it->first});
  list.erase(it);
  // Turns the lock-free answer back on once the last client is gone.
  gHasClients = !list.empty();
}

void CFxNonNativeClient::TestInstrumentedStorage(const Ref<IKxApplicationContext>& AAppContext) {
  if (!IsNonNativeClient()) return;
  const String machine = KRLSystem::GetMachineName();
  TKxServerLock lock(InstrumentLockID, TGUID(), -1);
  lock.Acquire(machine);
  try {
    TKxRepository repository(AAppContext, true);
    repository.SetRootKey(ROOT);
    const String key = u"\\LANG\\" + CFxUserLang::UserLanguage();
    // Tested only once the server lock is held: a client that waited for another finds the key
    // already there and skips the loading.
    if (!repository.KeyExists(key)) {
      if (TKxCustomLog* log = ClientsLog()) log->WriteEvent(logNotice, SInstrumentedRepository);
      repository.OpenKey(key, true);
      String folder = KRLKestrelEnv::KRLPackagePath();
      // The package path may come with or without its closing slash, and the file name needs
      // exactly one before it.
      if (folder.empty() || folder.back() != u'/') folder += u'/';
      repository.LoadKey(folder + String(SInstrumentedStorageFile));
      repository.CloseKey();
      if (repository.OpenKey(key, false)) {
        repository.WriteString(u"InstrumentedAt", CFxDateTime::DateTimeToStr(Now()));
        repository.WriteString(u"InstrumentedBy", KRLSystem::GetUserName());
        repository.WriteString(u"MachineName", machine);
        repository.CloseKey();
      }
    }
  } catch (...) {
    // Errors must release the server lock too, or other clients would keep waiting for it.
    lock.Release(machine);
    throw;
  }
  lock.Release(machine);
}

void InitializeNonNativeClient() {}

void FinalizeNonNativeClient() {
  std::lock_guard<std::recursive_mutex> guard(ClientsLock());
  gClients.reset();
  gHasClients = false;
  gMultiClient = false;
}

}  // namespace kx
