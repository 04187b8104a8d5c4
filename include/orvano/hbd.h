/* The home-banking driver module Orvano.hbd as a host sees it: its 13 exported functions, for a
 * host written in C (or in any language that calls C) that loads the module with dlopen and looks
 * them up with dlsym, or links against it (pkg-config orvano-hbd-linked; the module's SONAME is
 * Orvano.hbd; see docs/host-api.md). Plain C99; the module's own definitions are compiled
 * against these declarations, so the two cannot differ.
 *
 * Strings are UTF-16 code units in the machine's byte order. C99 has no char16_t, so a code unit
 * is a uint16_t here (char16_t in C++, which therefore needs C++11 or later); it is not wchar_t,
 * which is 4 bytes on Linux.
 *
 * Rules for every export:
 * - Sizes are signed 32-bit byte counts. A negative size, or a null pointer with a positive size,
 *   fails. A call never raises or aborts: a failure answers 0 (the zero GUID for GetDriverID).
 * - Failures a person can fix (no export folder, a missing, unnamed or unreadable statement file,
 *   one that is no plain file, settings that cannot be read, an order or a statement that is no
 *   XML, bad arguments, a report that names the statement file or another data file) also write their reason to the
 *   file the extra property "ErrorMessagesFile" names, one UTF-8 line each without control
 *   characters (one quoted from the input is shown as \x and two hex digits, \x00 for a NUL), a
 *   failed system call's cause after ": " at its end (in a visual run most show a message box
 *   instead).
 * - Threads: any thread may call any export, the ones that show dialogs included (they show on the
 *   calling thread). The module runs one call at a time: a call made while
 *   another runs waits for it; a call made from within a running one on the same thread (a
 *   dialog's own loop) goes through. A call made once the module's end at the process's exit has
 *   begun answers 0 without doing anything. A thread cancelled (pthread_cancel) inside a call is
 *   cancelled only once the call has answered (its cancellation is held off meanwhile); one of
 *   asynchronous cancellation cancelled in a call's first instructions ends before the call's
 *   work. A call from a key destructor, a thread_local's destructor or an exit handler answers as
 *   any call does.
 * - Nothing the module writes for itself (reasons, warnings, reports) is ever written into a
 *   statement or an order file, by any name.
 * - The settings blob, the extra properties and the last statement live as long as the module,
 *   which stays loaded once opened (dlclose leaves it in place; a later dlopen finds it as it was).
 */
#ifndef ORVANO_HBD_H
#define ORVANO_HBD_H

/* C++ needs C++11 or later: a code unit is char16_t there. */
#if defined(__cplusplus) && __cplusplus < 201103L
#error "orvano/hbd.h needs C++11 or later (char16_t); C needs C99"
#endif

#include <stdint.h>

/* The header's own macros (KX_HBD_API, ORVANO_HBD_DECLARE) are undefined at its end: it leaves
 * only its guard, ORVANO_HBD_H, defined. */
#if defined(__GNUC__)
#define KX_HBD_API __attribute__((visibility("default")))
#else
#define KX_HBD_API
#endif

/* Each export has a function type, TKxHBD<name>, and a declaration of the function itself. A host
 * that looks the exports up with dlsym and names its own pointers after them (static
 * TKxHBDGetDriverName *GetDriverName;) defines ORVANO_HBD_NO_PROTOTYPES before including this
 * header: it then gets the types alone. */
#ifdef ORVANO_HBD_NO_PROTOTYPES
#define ORVANO_HBD_DECLARE(Type, Name)
#else
#define ORVANO_HBD_DECLARE(Type, Name) KX_HBD_API Type Name;
#endif

#ifdef __cplusplus
typedef char16_t TKxHBDChar;
extern "C" {
#else
/* One UTF-16 code unit. */
typedef uint16_t TKxHBDChar;
#endif

/* The 16-byte GUID record in the Windows layout (D1 to D3 in the machine's byte order). */
typedef struct TKxHBDGuid {
  uint32_t D1;
  uint16_t D2;
  uint16_t D3;
  uint8_t D4[8];
} TKxHBDGuid;

/* The driver's name, written into Buffer without a terminating zero. BufferSize is in bytes and
 * must be even; answers the characters written, or 0 (nothing written) when the size is odd or the
 * name does not fit. There is no size query: 128 bytes are plenty. */
typedef int32_t TKxHBDGetDriverName(TKxHBDChar* Buffer, int32_t BufferSize);
ORVANO_HBD_DECLARE(TKxHBDGetDriverName, GetDriverName)

/* The driver's identity, {83ECF320-8A92-11D5-8308-0020AFF92537}, by value; the zero GUID on
 * failure. */
typedef TKxHBDGuid TKxHBDGetDriverID(void);
ORVANO_HBD_DECLARE(TKxHBDGetDriverID, GetDriverID)

/* Fixed answers: the bank's number (0, no bank of its own), the structure the orders follow (1),
 * and the driver's fixed identification number (the same on every call). */
typedef int32_t TKxHBDGetBankInfo(void);
ORVANO_HBD_DECLARE(TKxHBDGetBankInfo, GetBankInfo)
typedef int32_t TKxHBDGetSupportedStructureID(void);
ORVANO_HBD_DECLARE(TKxHBDGetSupportedStructureID, GetSupportedStructureID)
typedef int32_t TKxHBDGetWhoIsWho(void);
ORVANO_HBD_DECLARE(TKxHBDGetWhoIsWho, GetWhoIsWho)

/* Hands the module the settings blob the host stored last time (Size bytes; 0 for none, then Data
 * may be null). The module keeps a copy and marks it as usable without a person. Answers 1, or 0
 * when the bytes are no settings the module can read: it keeps them all the same (a later version's
 * settings survive being handed back), and each transfer then fails with the reason. A blob of one
 * byte, whatever byte, holds no settings: it answers 1 and the blob read back is a fresh one, as
 * for an empty blob. */
typedef int32_t TKxHBDInitDriverProperties(const void* Data, int32_t Size);
ORVANO_HBD_DECLARE(TKxHBDInitDriverProperties, InitDriverProperties)

/* Shows the properties dialog to a person (the argument is not used). Answers 1 after OK and after
 * Cancel alike (OK replaces the blob, Cancel keeps it byte for byte), 0 on failure. Without a
 * display the dialog answers as cancelled. */
typedef int32_t TKxHBDEditProperties(int32_t Unused);
ORVANO_HBD_DECLARE(TKxHBDEditProperties, EditProperties)

/* The size of the settings blob in bytes. */
typedef int32_t TKxHBDGetPropertiesSize(void);
ORVANO_HBD_DECLARE(TKxHBDGetPropertiesSize, GetPropertiesSize)

/* Copies the first Size bytes of the blob (or all of it, when it is shorter) into Buffer; answers
 * the bytes copied. Read it back after InitDriverProperties, EditProperties and every receive:
 * a receive of "ImportFile" stores its name ("StatementFileName"), also when it fails on it. */
typedef int32_t TKxHBDGetPropertiesData(void* Buffer, int32_t Size);
ORVANO_HBD_DECLARE(TKxHBDGetPropertiesData, GetPropertiesData)

/* Writes one payment order (Size bytes of XML, all of them parsed: a NUL anywhere is no XML) into
 * the export folder of the settings, as UTF-8, named from "FileNaming", trimmed of every character
 * up to U+0020 at its ends, and today's date. Answers 1 when the order file was written, else 0: no
 * export folder set, an export folder longer than the system takes for a path (more than 4095
 * bytes), a designation that holds a path character ("/", "\"), a control character (C0, DEL or
 * C1) or half of a surrogate pair after the trim, a file that cannot be written, bytes that are
 * no XML, or a visual run the person cancelled. The module keeps nothing of Data. */
typedef int32_t TKxHBDSendPaymentOrder(const void* Data, int32_t Size);
ORVANO_HBD_DECLARE(TKxHBDSendPaymentOrder, SendPaymentOrder)

/* Reads one bank statement: the default statement file of the settings when it is switched on and
 * present in the import folder, else the file "ImportFile" names, wherever it points (or the
 * person's choice in a visual run); the import folder must exist in every case. The file must be a
 * plain file (a FIFO, a device or a folder is refused, and no opening waits), and all of it is
 * parsed (a NUL anywhere is no XML). A report file of the host ("StatementFileReport",
 * "StatementFileIdentityReport", "StatementFileStateReport", "StatementFileDigestReport") that
 * names the statement file (by any path or link), or two naming one file, fails the receive
 * before anything is written, as does an import folder, or a move folder when statements are moved
 * after processing ("StatementFileAfterProcess" 1), longer than the system takes for a path (more
 * than 4095 bytes). Answers the statement's size in bytes (UTF-16LE XML, at most INT32_MAX) for
 * GetReceivedData, or 0 when none was received; the last statement received stays readable then. */
typedef int32_t TKxHBDReceiveBankStatement(void);
ORVANO_HBD_DECLARE(TKxHBDReceiveBankStatement, ReceiveBankStatement)

/* Copies the first Size bytes of the last statement received into Buffer; answers the bytes
 * copied. */
typedef int32_t TKxHBDGetReceivedData(void* Buffer, int32_t Size);
ORVANO_HBD_DECLARE(TKxHBDGetReceivedData, GetReceivedData)

/* Sets one extra property for this and every later call (zero-terminated UTF-16; a null pointer is
 * the empty string). Names compare without case; a second call replaces the value. Answers 1, or 0
 * on failure. */
typedef int32_t TKxHBDSetExtraProperty(const TKxHBDChar* Name, const TKxHBDChar* Value);
ORVANO_HBD_DECLARE(TKxHBDSetExtraProperty, SetExtraProperty)

#undef ORVANO_HBD_DECLARE
#undef KX_HBD_API

#ifdef __cplusplus
}
#endif

#endif /* ORVANO_HBD_H */
