// What receive does with the statement file it read, once OUTPUT is written: kept, moved or sent
// to the trash as the blob's "StatementFileAfterProcess" says, through the framework's
// after-processing operation, with the statement counted as processed whole.
//
// The file is the one the driver names as the file it read ("StatementFileReport", Module.h),
// and no other: a name left in the blob from an earlier receive is never taken, and a default
// file that appears while another file is read is left alone. A receive whose driver named no
// file touches none, and says so.
//
// The operation is called as an automatic run (AAuto): a run of hbd-host is unattended, and the
// archive logic, which takes along the zip archive a statement came from only in a run that a
// person does, must reach nothing beyond the one file read. The driver reads plain files, so the
// statement is never marked as zipped and no archive is named anyway.
//
// An action that cannot be done leaves the file where it was (the operation moves all or nothing)
// and says why in one line on stderr, with the cause the system gave or, where the operation
// left none, what the host sees standing in the way; the status stays 0, because the statement
// was received. A file that is no longer where it was read (another run took it meanwhile) is
// said as such, never as staying. "keep" calls nothing.
#pragma once

#include <string>

#include "persist/uKxParameters.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"

namespace kx::hbdhost {

// The default statement file the settings name, switched on or not; empty when none is named.
String DefaultStatementFile(const kx::TKxParameters& AParams);
// Keeps, moves or deletes AStatement, the file the driver read (UTF-8; empty when it named none),
// as the settings AParams say.
void ManageStatementFile(const std::string& AStatement, const kx::TKxParameters& AParams);

}  // namespace kx::hbdhost
