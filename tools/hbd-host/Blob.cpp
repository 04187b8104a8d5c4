#include "Blob.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>

#include "Files.h"
#include "Output.h"
#include "core/uCoreFunc.h"

namespace kx::hbdhost {

void LoadBlob(const kx::TBytes& ABytes, const std::string& APath, kx::TKxParameters& AParams) {
  AParams.Clear();
  if (ABytes.empty()) return;
  // The object stream takes a single byte for no settings at all: a file of one line break is no blob.
  if (ABytes.size() == 1) Fail(APath + " is not a properties blob: it holds a single byte");
  try {
    AParams.LoadFromBytes(ABytes);
  } catch (const std::exception& e) {
    Fail(APath + " is not a properties blob: " + e.what());
  }
}

kx::TBytes StoredBlob(const std::string& APath) {
  struct stat info {};
  // A link to a file not made yet stands for that file, which is made there.
  if (::stat(APath.c_str(), &info) != 0 && errno == ENOENT) return {};
  return ReadInput(APath, BlobLimit);
}

void RequirePlainBlob(const std::string& APath) {
  struct stat info {};
  if (APath == "-" || ::stat(APath.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    CheckReadable(APath);
    return;
  }
  const char* kind = S_ISFIFO(info.st_mode)   ? "a pipe"
                     : S_ISCHR(info.st_mode)  ? "a character device"
                     : S_ISBLK(info.st_mode)  ? "a block device"
                     : S_ISSOCK(info.st_mode) ? "a socket"
                                              : "no file";
  Fail("the blob file " + APath + " is not a plain file (" + kind + "): settings are kept in a file");
}

namespace {

[[noreturn]] void NoBlob(const std::string& APath, const char* AWhy) {
  Fail("the blob file " + APath + AWhy + "; make it with 'hbd-host config --blob " + APath +
       " ...' (see 'hbd-host config --help')");
}

}  // namespace

void RequireBlobFile(const std::string& APath) {
  struct stat info {};
  if (::stat(APath.c_str(), &info) != 0) {
    if (errno == ENOENT) NoBlob(APath, " does not exist");
    return;
  }
  if (S_ISDIR(info.st_mode)) Fail("cannot read " + APath + ": " + Reason(EISDIR));
  if (S_ISREG(info.st_mode) && info.st_size == 0) NoBlob(APath, " is empty");
}

kx::TBytes TransferBlob(const std::string& APath) {
  RequireBlobFile(APath);
  kx::TBytes blob = ReadInput(APath, BlobLimit);
  if (blob.empty()) NoBlob(APath, " is empty");
  return blob;
}

std::string TransferFolder(const kx::TKxParameters& AParams, const std::string& ABlob, const char16_t* AKey,
                           const std::string& AWhat, const std::string& AOption) {
  const std::string folder = Setting(AParams, AKey);
  const std::string fix = "; name one with 'hbd-host config --blob " + ABlob + " " + AOption + " DIR'";
  if (folder.empty()) Fail("the blob file " + ABlob + " names no " + AWhat + " folder" + fix);
  if (folder.front() != '/')
    Fail("the " + AWhat + " folder " + folder + " in " + ABlob + " is not an absolute path" + fix);
  return folder;
}

std::string Setting(const kx::TKxParameters& AParams, const char16_t* AName) {
  return kx::StringToUtf8(kx::Trim(AParams.ParamAsString(AName, u"")));
}

}  // namespace kx::hbdhost
