// The current user's registry values: keys named by backslash paths under HKEY_CURRENT_USER,
// each holding named text values. This is the narrow part of the original platform's registry
// that the framework uses (open a key, with or without creating it, read, write and delete a
// text value); it is not a general registry.
//
// What the Linux build answers:
// - Only HKEY_CURRENT_USER exists; opening a key under any other root fails.
// - The values live in a file in INI form, read through the platform's in-memory INI file: a
//   section per key (its path without the leading backslash), one "name=value" line per value.
//   The file is "$XDG_CONFIG_HOME/TOLLAN Software/Kestrel/registry.ini" (XDG_CONFIG_HOME
//   defaulting to ~/.config). Every operation reads the file again, so another process's change
//   is seen at once; a change is written back at once, whole, through a temporary file.
// - Key paths and value names compare without regard to case. Values are single lines trimmed
//   of blanks, as the INI form keeps them; a value with a line break cannot be written.
// - Tests install an in-memory store (SetRegistryStore) instead of the file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

KX_EXCEPTION_CLASS(ERegistryException, Exception);

using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// The values of every key of one user. Key paths are given without the leading backslash.
class TRegistryStore {
 public:
  TRegistryStore() = default;
  TRegistryStore(const TRegistryStore&) = delete;
  TRegistryStore& operator=(const TRegistryStore&) = delete;
  virtual ~TRegistryStore() = default;

  virtual bool KeyExists(StringView AKey) = 0;
  // False when the key cannot be made (the store cannot be written).
  virtual bool CreateKey(StringView AKey) = 0;
  // False when the key or the value does not exist.
  virtual bool ReadValue(StringView AKey, StringView AName, String& AValue) = 0;
  // The key must exist; false when the value cannot be stored.
  virtual bool WriteValue(StringView AKey, StringView AName, StringView AValue) = 0;
  // False when the key or the value does not exist, or the store cannot be written.
  virtual bool DeleteValue(StringView AKey, StringView AName) = 0;
};

// The store held in memory only; SetReadOnly makes every change fail, as a store that cannot be
// written does.
class TMemoryRegistryStore : public TRegistryStore {
 public:
  bool KeyExists(StringView AKey) override;
  bool CreateKey(StringView AKey) override;
  bool ReadValue(StringView AKey, StringView AName, String& AValue) override;
  bool WriteValue(StringView AKey, StringView AName, StringView AValue) override;
  bool DeleteValue(StringView AKey, StringView AName) override;

  void SetReadOnly(bool AValue) { fReadOnly = AValue; }

 protected:
  struct TKey {
    String name;
    std::vector<std::pair<String, String>> values;
  };
  TKey* Find(StringView AKey);
  // The whole content, for the file store's reading and writing.
  std::vector<TKey> fKeys;
  bool fReadOnly = false;
};

// The store in the registry file; AFileName empty means the user's default file.
class TFileRegistryStore : public TMemoryRegistryStore {
 public:
  explicit TFileRegistryStore(StringView AFileName = StringView());
  const String& FileName() const { return fFileName; }

  bool KeyExists(StringView AKey) override;
  bool CreateKey(StringView AKey) override;
  bool ReadValue(StringView AKey, StringView AName, String& AValue) override;
  bool WriteValue(StringView AKey, StringView AName, StringView AValue) override;
  bool DeleteValue(StringView AKey, StringView AName) override;

  static String DefaultFileName();

 private:
  void Load();
  bool Save();

  String fFileName;
};

// The store the registry object uses: the one installed, else the user's file.
std::shared_ptr<TRegistryStore> RegistryStore();
// Installs a store for the process (tests); nil returns to the user's file.
void SetRegistryStore(std::shared_ptr<TRegistryStore> AStore);

// A registry object as the platform offered it: a root key, one open key at a time, and the
// text values of that key.
class TRegistry {
 public:
  TRegistry() = default;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return fRootKey; }
  void SetRootKey(HKEY AValue);
  // A path beginning with "\" is absolute from the root, any other relative to the open key.
  // False when the key does not exist and ACanCreate is false, or when it cannot be made.
  bool OpenKey(StringView AKey, bool ACanCreate);
  void CloseKey();
  const String& CurrentPath() const { return fCurrentPath; }
  bool KeyExists(StringView AKey);

  bool ValueExists(StringView AName);
  // The empty text when the value does not exist.
  String ReadString(StringView AName);
  // Raises ERegistryException "Failed to set data for '%s'" when no key is open or the value
  // cannot be stored.
  void WriteString(StringView AName, StringView AValue);
  bool DeleteValue(StringView AName);

 private:
  String FullPath(StringView AKey) const;

  HKEY fRootKey = HKEY_CURRENT_USER;
  String fCurrentPath;
  bool fOpen = false;
};

}  // namespace kx
