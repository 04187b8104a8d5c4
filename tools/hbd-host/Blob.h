// The properties blob file between runs, as hbd-host reads it.
//
// send and receive refuse a blob file that does not exist or is empty: a mistyped name would
// otherwise give the driver empty settings, and the order would go into the current folder. Only
// edit starts from a missing blob file (with empty settings); config makes one from its options.
//
// Only a missing or empty file is a new blob: any other file that holds no settings is refused by
// every command and never written over, and so is a blob that is no plain file (a pipe, a device,
// a descriptor). A blob is read up to BlobLimit bytes, far more than any holds: a larger or endless
// one (/dev/zero) is refused at once.
#pragma once

#include <cstddef>
#include <string>

#include "persist/uKxParameters.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"

namespace kx::hbdhost {

constexpr std::size_t BlobLimit = std::size_t{8} << 20;

// Ends the command when the blob file APath exists and is no plain file (nor a folder, which the
// reading and writing refuse in their own words).
void RequirePlainBlob(const std::string& APath);

// The settings of a blob file's bytes (none are empty settings, as the driver takes them).
void LoadBlob(const kx::TBytes& ABytes, const std::string& APath, kx::TKxParameters& AParams);
// What a blob file holds now: its bytes, or none when it does not exist.
kx::TBytes StoredBlob(const std::string& APath);
// Ends the command when the blob file a transfer starts from does not exist or is empty; before
// the lock is taken, so that a mistyped name makes nothing beside it.
void RequireBlobFile(const std::string& APath);
// The blob a transfer starts from, read: it must exist and hold settings.
kx::TBytes TransferBlob(const std::string& APath);
// The folder the setting AKey names (AWhat: "export", "import", "move"), which a transfer needs as
// the driver's folder rule does (HBDFolderFault): an empty or relative one would be taken from
// wherever the run starts, one with a control character is no folder a person meant, one longer
// than a path is no folder at all. Otherwise the command ends naming the option of config (AOption)
// that sets it; a folder too long is not quoted, as it would fill the line.
std::string TransferFolder(const kx::TKxParameters& AParams, const std::string& ABlob, const char16_t* AKey,
                           const std::string& AWhat, const std::string& AOption);
// A setting's text, trimmed, as UTF-8.
std::string Setting(const kx::TKxParameters& AParams, const char16_t* AName);
// The first control character the driver's folder rule refuses in AFolder, as "U+007F"; empty
// when there is none.
std::string FolderControl(const std::string& AFolder);

}  // namespace kx::hbdhost
