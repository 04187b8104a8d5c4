// What receive does with the statement file it read, once OUTPUT is written: kept, moved or sent
// to the trash as the blob's "StatementFileAfterProcess" says, through the framework's
// after-processing operation, with the statement counted as processed whole.
//
// Which file was read is known only after the receive, since the before-import command may put
// the default import file in place. The driver takes the default file without touching the blob
// and never removes it; any other file it records in "StatementFileName" and saves the blob. So a
// blob that the receive changed names the file read; an unchanged blob means the default file
// when it exists now, else the file of that name again. A name left from an earlier receive is
// thus never taken, and a default file that appears while another file is read is not either.
//
// The operation is called as an automatic run (AAuto): a run of hbd-host is unattended, and the
// archive logic, which takes along the zip archive a statement came from only in a run that a
// person does, must reach nothing beyond the one file read. The driver reads plain files, so the
// statement is never marked as zipped and no archive is named anyway.
//
// An action that cannot be done leaves the file where it was (the operation moves all or nothing)
// and says why in one line on stderr, with the cause the system gave or, where the operation
// left none, what the host sees standing in the way; the status stays 0, because the statement
// was received. "keep" calls nothing.
#pragma once

#include "persist/uKxParameters.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"

namespace kx::hbdhost {

// The statement file that the receive which turned the blob ABefore into AAfter (whose settings
// are AParams) read.
String ReceivedStatementFile(const kx::TBytes& ABefore, const kx::TBytes& AAfter, const kx::TKxParameters& AParams);
// The default statement file the settings name, switched on or not; empty when none is named.
String DefaultStatementFile(const kx::TKxParameters& AParams);
// Keeps, moves or deletes AStatement as the settings AParams say.
void ManageStatementFile(const String& AStatement, const kx::TKxParameters& AParams);

}  // namespace kx::hbdhost
