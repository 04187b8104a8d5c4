// edit: the driver's properties dialog on the blob's settings. The blob must be one that can be
// saved, checked before the dialog opens, so that a person's input is never lost to a folder
// that is missing or read-only. OK takes from the dialog only the settings it shows: the driver
// writes its dialog's set afresh, which drops or switches off what the dialog does not show (the
// default statement file and its switch, the statement list's kept place, the last statement's
// name), and those stay as the blob held them. It is saved only when OK changed a shown setting;
// the line names the settings OK changed.
// A display that goes away under the dialog, or under a box or a chooser over it (the kernel then
// cancels them all), ends the command with status 1, the blob as it was, whether the server went or
// only the dialog's connection to it was ended (a window manager's or xkill's kill).
#include <cstdint>
#include <string>
#include <vector>

#include "Blob.h"
#include "BlobLock.h"
#include "Commands.h"
#include "Dialogs.h"
#include "Files.h"
#include "Module.h"
#include "Output.h"

namespace kx::hbdhost {

namespace {

// The settings the driver's dialog shows, by its switches as it saved them (AEdited): the
// encodings and the default statement file only when switched on.
std::vector<const char16_t*> ShownSettings(const kx::TKxParameters& AEdited) {
  std::vector<const char16_t*> shown{u"ExportPath",   u"RunAfterExport", u"ImportPath", u"RunBeforeImport",
                                     u"StatementFileAfterProcess", u"StatementFileMoveToDirectory"};
  if (AEdited.ParamAsBoolean(u"SupportEncoding", false))
    shown.insert(shown.end(), {u"SupportEncoding", u"ImportEncoding", u"ExportEncoding"});
  if (AEdited.ParamAsBoolean(u"SupportDefaultImportFileName", false))
    shown.insert(shown.end(), {u"SupportDefaultImportFileName", u"DefaultImportFileName"});
  return shown;
}

// The settings AKept with what the dialog shows taken from AEdited; the names of those that
// changed.
std::vector<std::string> TakeShown(kx::TKxParameters& AKept, const kx::TKxParameters& AEdited) {
  std::vector<std::string> changed;
  for (const char16_t* name : ShownSettings(AEdited)) {
    const kx::TKxParameter* now = AEdited.ParamByName(name);
    if (now == nullptr) continue;
    kx::TKxParameter* was = AKept.ParamByName(name);
    if (was != nullptr && was->IsSame(now, kx::ckBasic)) continue;
    changed.push_back(kx::StringToUtf8(name));
    // In its place where the blob has it, so that the blob changes in that setting alone.
    if (was != nullptr && was->DataType() == now->DataType()) {
      was->Assign(const_cast<kx::TKxParameter*>(now));
      continue;
    }
    AKept.DeleteByName(name);
    AKept.Add(now->Clone());
  }
  return changed;
}

}  // namespace

int RunEdit(const TInvocation& AInvocation) {
  const TOptions& options = AInvocation.Options;
  const std::string blob = options.Value("--blob");
  const bool png = options.Has("--png");
  // The picture is all that --png makes: the dialog is cancelled and the blob never saved.
  if (png) {
    RefuseSameFile(options.Value("--png"), "--png", blob, "blob file");
  } else {
    RequireDisplay(AInvocation.Module);
    CheckReplaceable(blob);
  }
  TBlobLock lock;
  lock.Take(blob, png);
  const kx::TBytes stored = StoredBlob(blob);
  // A file that holds no settings is never written over with the dialog's.
  kx::TKxParameters storedParams;
  LoadBlob(stored, blob, storedParams);
  TDialogImage image;
  if (png) image.Prepare(options.Value("--png"));
  THostModule host;
  host.Start(AInvocation.Module, stored, blob, options);
  const kx::TBytes before = host.Blob();
  const std::int32_t edited = host.Hbd.EditProperties(0);
  if (png) {
    if (edited != 1) Fail("the properties dialog failed");
    image.Publish();
    return 0;
  }
  // A display lost under the dialog, or under a box or chooser over it, however the connection
  // ended: the dialog's cancel is nobody's answer.
  RequireDisplayKept(true, AInvocation.Module, blob + " is unchanged");
  if (edited != 1) Fail("the properties dialog failed");
  const kx::TBytes after = host.Blob();
  if (after == before || after == stored) {
    Say("the settings were left as they were; " + blob + " is unchanged");
    return 0;
  }
  kx::TKxParameters kept;
  LoadBlob(before, blob, kept);
  kx::TKxParameters saved;
  LoadBlob(after, blob, saved);
  const std::vector<std::string> changed = TakeShown(kept, saved);
  if (changed.empty()) {
    Say("OK: nothing changed; " + blob + " is unchanged");
    return 0;
  }
  std::string names;
  for (const std::string& name : changed) names += (names.empty() ? "" : ", ") + name;
  WriteOutput(blob, kept.SaveToBytes());
  Say("OK changed " + names + "; the settings were saved into " + blob);
  return 0;
}

}  // namespace kx::hbdhost
