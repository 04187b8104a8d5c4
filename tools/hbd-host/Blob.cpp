#include "Blob.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "Files.h"
#include "Output.h"
#include "core/uCoreFunc.h"
#include "hbd/uMixFuncHBD.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace kx::hbdhost {

namespace {

// Whether ABytes start as every blob of settings starts (the stream's head that settings with none
// and with one share): a file cut short then is a damaged blob, not another kind of file.
bool StartsAsSettings(const kx::TBytes& ABytes) {
  kx::TKxParameters none;
  kx::TKxParameters one;
  one.GetOrCreateParam(kx::dtString, u"ExportPath")->SetAsString(u"/");
  const kx::TBytes a = none.SaveToBytes();
  const kx::TBytes b = one.SaveToBytes();
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  return ABytes.size() >= head && std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(head), ABytes.begin());
}

}  // namespace

void LoadBlob(const kx::TBytes& ABytes, const std::string& APath, kx::TKxParameters& AParams) {
  AParams.Clear();
  if (ABytes.empty()) return;
  // The object stream takes a single byte for no settings at all: a file of one line break is no blob.
  if (ABytes.size() == 1) Fail(APath + " is not a properties blob: it holds a single byte");
  kx::TBytesStream stream(ABytes);
  try {
    AParams.LoadFromStream(stream);
  } catch (const kx::EReadError& e) {
    // Its settings go on past its end: a write of it cut short, or the start of a longer one.
    if (StartsAsSettings(ABytes))
      Fail(APath + " is damaged: its settings are cut short after " + std::to_string(ABytes.size()) +
           " bytes; no setting of it is used");
    Fail(APath + " is not a properties blob: " + e.what());
  } catch (const std::exception& e) {
    Fail(APath + " is not a properties blob: " + e.what());
  }
  // Bytes after the settings' end: a longer blob's tail under a shorter one's start.
  const std::int64_t end = stream.Position();
  if (end < stream.Size())
    Fail(APath + " is damaged: " + std::to_string(stream.Size() - end) + " bytes follow the end of its settings (at byte " +
         std::to_string(end) + "); no setting of it is used");
}

kx::TBytes StoredBlob(const std::string& APath) {
  struct stat info {};
  // A link to a file not made yet stands for that file, which is made there.
  if (::stat(APath.c_str(), &info) != 0 && errno == ENOENT) return {};
  return ReadFinished(APath, BlobLimit);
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
  kx::TBytes blob = ReadFinished(APath, BlobLimit);
  if (blob.empty()) NoBlob(APath, " is empty");
  return blob;
}

std::string TransferFolder(const kx::TKxParameters& AParams, const std::string& ABlob, const char16_t* AKey,
                           const std::string& AWhat, const std::string& AOption) {
  const std::string folder = Setting(AParams, AKey);
  const std::string fix = "; name one with 'hbd-host config --blob " + ABlob + " " + AOption + " DIR'";
  // The driver's rule, which its properties dialog holds OK to.
  const String saved = AParams.ParamAsString(AKey, u"");
  switch (kx::HBDFolderFault(saved)) {
    case kx::THBDFolderFault::None: break;
    case kx::THBDFolderFault::Empty: Fail("the blob file " + ABlob + " names no " + AWhat + " folder" + fix);
    case kx::THBDFolderFault::NotAbsolute:
      Fail("the " + AWhat + " folder " + folder + " in " + ABlob + " is not an absolute path" + fix);
    case kx::THBDFolderFault::Control:
      Fail("the " + AWhat + " folder " + folder + " in " + ABlob + " holds a control character (" +
           FolderControl(kx::StringToUtf8(saved)) + ")" + fix);
    case kx::THBDFolderFault::TooLong:
      Fail("the " + AWhat + " folder in " + ABlob + " is of " + std::to_string(kx::HBDFolderBytes(saved)) +
           " bytes, longer than the system takes for a path (at most " + std::to_string(kx::kHBDFolderMaxBytes) +
           " bytes)" + fix);
  }
  return folder;
}

std::string FolderControl(const std::string& AFolder) {
  for (char16_t c : kx::Utf8ToString(AFolder)) {
    if (!kx::HBDFolderControl(c)) continue;
    char code[8];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return code;
  }
  return {};
}

std::string Setting(const kx::TKxParameters& AParams, const char16_t* AName) {
  return kx::StringToUtf8(kx::Trim(AParams.ParamAsString(AName, u"")));
}

}  // namespace kx::hbdhost
