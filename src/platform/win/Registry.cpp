/*
 * Keeps text values under key paths, in memory or in an INI file, and serves them through an
 * object that has one key open at a time. The file store inherits the memory store's lists: an
 * operation loads the file into them, runs the inherited operation, and saves the whole if
 * something changed. The registry object holds one process-wide lock around each such sequence, so
 * threads using it do not overwrite each other's changes. It keeps only the open key's path
 * between calls and looks the store up again each time.
 */
#include "platform/win/Registry.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/rtl/IniFiles.h"
#include "platform/win/MachineFacts.h"

namespace kx {

namespace {

constexpr int kApplicationDataFolder = 26;
constexpr StringView SRegistryFile = u"/TOLLAN Software/Kestrel/registry.ini";
constexpr StringView SRegistrySetDataFailed = u"Failed to set data for '%s'";

bool HasLineBreak(StringView AText) { return AText.find_first_of(u"\r\n") != StringView::npos; }

// What an INI line cannot carry: a line break anywhere, '=' in a value name, ']' in a key path.
bool Storable(StringView AKey, StringView AName, StringView AValue) {
  // A name of blanks alone is refused because trimming would leave nothing before the '='. The
  // memory store applies the same test, so it accepts no text that the file could not carry.
  return !HasLineBreak(AKey) && !HasLineBreak(AName) && !HasLineBreak(AValue) &&
         AKey.find(u']') == StringView::npos && AName.find(u'=') == StringView::npos && !Trim(AName).empty();
}

// Recursive because the registry object's methods hold it while they call RegistryStore, which
// takes it again; a plain mutex would deadlock there.
std::recursive_mutex& StoreLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Read or replaced only under StoreLock. An empty pointer means that the user's file is used.
std::shared_ptr<TRegistryStore>& InstalledStore() {
  static std::shared_ptr<TRegistryStore> store;
  return store;
}

}  // namespace

// --- In memory -------------------------------------------------------------------------------

TMemoryRegistryStore::TKey* TMemoryRegistryStore::Find(StringView AKey) {
  // The pointer returned points into fKeys, so it is good only until a key is added or the lists
  // are loaded again.
  for (TKey& key : fKeys)
    if (SameText(key.name, AKey)) return &key;
  return nullptr;
}

bool TMemoryRegistryStore::KeyExists(StringView AKey) { return Find(AKey) != nullptr; }

bool TMemoryRegistryStore::CreateKey(StringView AKey) {
  // A key that is there counts as made even in a read-only store, so opening it with ACanCreate
  // still succeeds.
  if (Find(AKey) != nullptr) return true;
  // The name "x" and the empty value pass the test by themselves, so only the key path is judged.
  // Parent keys are not made: after creating "A\B", KeyExists("A") is still false.
  if (fReadOnly || !Storable(AKey, u"x", u"")) return false;
  fKeys.push_back({String(AKey), {}});
  return true;
}

bool TMemoryRegistryStore::ReadValue(StringView AKey, StringView AName, String& AValue) {
  // AValue is left as it was when the key or the value is missing.
  if (TKey* key = Find(AKey))
    for (const auto& value : key->values)
      if (SameText(value.first, AName)) {
        AValue = value.second;
        return true;
      }
  return false;
}

bool TMemoryRegistryStore::WriteValue(StringView AKey, StringView AName, StringView AValue) {
  TKey* key = Find(AKey);
  if (key == nullptr || fReadOnly || !Storable(AKey, AName, AValue)) return false;
  for (auto& value : key->values)
    if (SameText(value.first, AName)) {
      // Trimmed as the INI form keeps it, so " 5 " is stored as "5". The name keeps the spelling
      // it was first written with.
      value.second = Trim(AValue);
      return true;
    }
  key->values.emplace_back(Trim(AName), Trim(AValue));
  return true;
}

bool TMemoryRegistryStore::DeleteValue(StringView AKey, StringView AName) {
  TKey* key = Find(AKey);
  if (key == nullptr || fReadOnly) return false;
  for (auto it = key->values.begin(); it != key->values.end(); ++it)
    if (SameText(it->first, AName)) {
      // Erasing invalidates the iterator, so the loop must be left at once. The key stays, even
      // with no values left.
      key->values.erase(it);
      return true;
    }
  return false;
}

// --- In the user's file ----------------------------------------------------------------------

TFileRegistryStore::TFileRegistryStore(StringView AFileName)
    : fFileName(AFileName.empty() ? DefaultFileName() : String(AFileName)) {}

// Trailing slashes are dropped because the constant begins with one: both "/home/u/.config" and
// "/home/u/.config/" lead to the same file name.
String TFileRegistryStore::DefaultFileName() {
  String folder;
  GetSpecialFolderPath(kApplicationDataFolder, folder);
  while (!folder.empty() && folder.back() == u'/') folder.pop_back();
  return folder + String(SRegistryFile);
}

void TFileRegistryStore::Load() {
  // Emptied first, so changes that an earlier failed save left in memory do not survive into this
  // operation.
  fKeys.clear();
  const TMemIniFile ini(fFileName);
  for (const String& section : ini.ReadSections()) {
    TKey key{section, {}};
    for (const String& name : ini.ReadSection(section)) key.values.emplace_back(name, ini.ReadString(section, name, u""));
    fKeys.push_back(std::move(key));
  }
}

bool TFileRegistryStore::Save() {
  // The three bytes are the UTF-8 byte order mark. After it, a key "A\B" with the value x=1 gives
  // the lines "[A\B]" and "x=1" and then a blank line.
  std::string text = "\xEF\xBB\xBF";
  for (const TKey& key : fKeys) {
    text += "[" + StringToUtf8(key.name) + "]\r\n";
    for (const auto& value : key.values) text += StringToUtf8(value.first) + "=" + StringToUtf8(value.second) + "\r\n";
    text += "\r\n";
  }
  const std::filesystem::path path(StringToUtf8(fFileName));
  std::error_code error;
  // The result is not looked at here: a folder that could not be made shows when the temporary
  // file fails to open.
  std::filesystem::create_directories(path.parent_path(), error);
  // Written beside the file and renamed over it, so a reader never sees half a file.
  const std::filesystem::path temporary = path.string() + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the check because buffered bytes may reach the disk only now, and a full disk
    // would show no earlier.
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

bool TFileRegistryStore::KeyExists(StringView AKey) {
  Load();
  // The qualified call runs the inherited lookup on the lists just loaded; an unqualified one
  // would call this method again without end.
  return TMemoryRegistryStore::KeyExists(AKey);
}

bool TFileRegistryStore::CreateKey(StringView AKey) {
  Load();
  // Answered before Save, so opening an existing key never rewrites the file.
  if (TMemoryRegistryStore::KeyExists(AKey)) return true;
  return TMemoryRegistryStore::CreateKey(AKey) && Save();
}

bool TFileRegistryStore::ReadValue(StringView AKey, StringView AName, String& AValue) {
  Load();
  return TMemoryRegistryStore::ReadValue(AKey, AName, AValue);
}

bool TFileRegistryStore::WriteValue(StringView AKey, StringView AName, StringView AValue) {
  Load();
  // Saved only when the change was accepted, so a refused value leaves the file untouched.
  return TMemoryRegistryStore::WriteValue(AKey, AName, AValue) && Save();
}

bool TFileRegistryStore::DeleteValue(StringView AKey, StringView AName) {
  Load();
  return TMemoryRegistryStore::DeleteValue(AKey, AName) && Save();
}

// --- The installed store ---------------------------------------------------------------------

std::shared_ptr<TRegistryStore> RegistryStore() {
  std::lock_guard<std::recursive_mutex> guard(StoreLock());
  // The caller gets a share of its own, so a store replaced meanwhile lives until that caller is
  // done with it.
  if (InstalledStore()) return InstalledStore();
  // Made anew each time, so that a changed XDG_CONFIG_HOME is followed.
  return std::make_shared<TFileRegistryStore>();
}

void SetRegistryStore(std::shared_ptr<TRegistryStore> AStore) {
  std::lock_guard<std::recursive_mutex> guard(StoreLock());
  InstalledStore() = std::move(AStore);
}

// --- The registry object ---------------------------------------------------------------------

void TRegistry::SetRootKey(HKEY AValue) {
  // Setting the same root again keeps the open key; another root closes it, since the path
  // belonged to the old one.
  if (fRootKey == AValue) return;
  CloseKey();
  fRootKey = AValue;
}

// With "A\B" open, "C" gives "A\B\C", "\C" gives "C", and the empty text gives "A\B" again once
// the trailing backslash is dropped.
String TRegistry::FullPath(StringView AKey) const {
  String path;
  if (!AKey.empty() && AKey.front() == u'\\') {
    path = String(AKey.substr(1));
  } else if (fCurrentPath.empty()) {
    path = String(AKey);
  } else {
    path = fCurrentPath + u'\\' + String(AKey);
  }
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  return path;
}

bool TRegistry::OpenKey(StringView AKey, bool ACanCreate) {
  if (fRootKey != HKEY_CURRENT_USER) return false;
  const String path = FullPath(AKey);
  std::lock_guard<std::recursive_mutex> guard(StoreLock());
  const std::shared_ptr<TRegistryStore> store = RegistryStore();
  const bool opened = ACanCreate ? store->CreateKey(path) : store->KeyExists(path);
  // A failed open changes nothing: the key opened before stays open and current.
  if (opened) {
    fCurrentPath = path;
    fOpen = true;
  }
  return opened;
}

void TRegistry::CloseKey() {
  fCurrentPath.clear();
  fOpen = false;
}

bool TRegistry::KeyExists(StringView AKey) {
  if (fRootKey != HKEY_CURRENT_USER) return false;
  std::lock_guard<std::recursive_mutex> guard(StoreLock());
  // Resolved against the open key as in OpenKey, but the open key does not change.
  return RegistryStore()->KeyExists(FullPath(AKey));
}

bool TRegistry::ValueExists(StringView AName) {
  String value;
  std::lock_guard<std::recursive_mutex> guard(StoreLock());
  return fOpen && RegistryStore()->ReadValue(fCurrentPath, AName, value);
}

String TRegistry::ReadString(StringView AName) {
  String value;
  std::lock_guard<std::recursive_mutex> guard(StoreLock());
  // Cleared on failure because a store might have touched the text before it answered false.
  if (!fOpen || !RegistryStore()->ReadValue(fCurrentPath, AName, value)) value.clear();
  return value;
}

void TRegistry::WriteString(StringView AName, StringView AValue) {
  std::lock_guard<std::recursive_mutex> guard(StoreLock());
  // The store looks the key up by its path again, so a key that has gone from the file since
  // OpenKey makes the write raise.
  if (!fOpen || !RegistryStore()->WriteValue(fCurrentPath, AName, AValue))
    throw ERegistryException(SRegistrySetDataFailed, {AName});
}

bool TRegistry::DeleteValue(StringView AName) {
  std::lock_guard<std::recursive_mutex> guard(StoreLock());
  // With no key open the store is not asked at all, and the answer is false.
  return fOpen && RegistryStore()->DeleteValue(fCurrentPath, AName);
}

}  // namespace kx
