/* A small host of the driver module, in plain C99 with POSIX: what an ERP system does with
 * Orvano.hbd, without a person.
 *
 *   host MODULE SETTINGS ORDER STATEMENT OUTPUT
 *
 * loads MODULE with dlopen, prints the driver's name, hands it the settings blob stored in the file
 * SETTINGS (made by `hbd-host config` or an earlier run), sends the payment order in the file ORDER
 * into the export folder of the settings, receives the bank statement STATEMENT into the file
 * OUTPUT (UTF-16LE XML, as the module hands it over) and stores the blob back into SETTINGS, since a
 * receive records the statement's name in it. A call that answers 0 ends the run with status 1,
 * after the module's reasons, which it writes into a file the host names ("ErrorMessagesFile").
 *
 * Build: cc -std=c99 -Wall -Wextra -pedantic $(pkg-config --cflags orvano-hbd) -o host examples/host.c -ldl
 * (from the source tree: -I include), and run it with $(pkg-config --variable=module orvano-hbd).
 *
 * Built with HOST_LINKED defined, the host is linked against the module instead, calls the header's
 * declarations and takes no MODULE (host SETTINGS ORDER STATEMENT OUTPUT):
 *   cc -std=c99 -DHOST_LINKED $(pkg-config --cflags orvano-hbd-linked) -o host examples/host.c \
 *     $(pkg-config --libs orvano-hbd-linked)
 * See docs/host-api.md. */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifdef HOST_LINKED
/* The module is linked in: the header's declarations are the exports themselves. */
#include "orvano/hbd.h"
#else
#include <dlfcn.h>

/* The header's types alone: this host names its own pointers after the exports. */
#define ORVANO_HBD_NO_PROTOTYPES
#include "orvano/hbd.h"

/* The exports this host uses, each a pointer of its type in orvano/hbd.h. */
static TKxHBDGetDriverName* GetDriverName;
static TKxHBDInitDriverProperties* InitDriverProperties;
static TKxHBDGetPropertiesSize* GetPropertiesSize;
static TKxHBDGetPropertiesData* GetPropertiesData;
static TKxHBDSendPaymentOrder* SendPaymentOrder;
static TKxHBDReceiveBankStatement* ReceiveBankStatement;
static TKxHBDGetReceivedData* GetReceivedData;
static TKxHBDSetExtraProperty* SetExtraProperty;

/* dlsym answers an object pointer; copied into the function pointer as POSIX allows. */
static int Find(void* module, const char* name, void* function, size_t size) {
  void* symbol = dlsym(module, name);
  if (symbol == NULL || size != sizeof symbol) {
    fprintf(stderr, "host: the module does not export %s\n", name);
    return 0;
  }
  memcpy(function, &symbol, size);
  return 1;
}

#define FIND(module, name, pointer) Find(module, name, &(pointer), sizeof(pointer))
#endif

static char ReasonsFile[] = "/tmp/host-reasons-XXXXXX";

/* A zero-terminated UTF-16 copy of UTF-8 text (malformed bytes become U+FFFD); free() it. */
static TKxHBDChar* Utf16(const char* text) {
  const unsigned char* s = (const unsigned char*)text;
  size_t length = strlen(text);
  TKxHBDChar* result = malloc((length + 1) * sizeof *result);
  size_t n = 0;
  if (result == NULL) return NULL;
  while (*s != 0) {
    uint32_t c = 0xFFFD;
    int more = 0;
    if (*s < 0x80) c = *s, more = 0;
    else if ((*s & 0xE0) == 0xC0) c = *s & 0x1F, more = 1;
    else if ((*s & 0xF0) == 0xE0) c = *s & 0x0F, more = 2;
    else if ((*s & 0xF8) == 0xF0) c = *s & 0x07, more = 3;
    else more = -1;
    ++s;
    for (; more > 0; --more, ++s) {
      if ((*s & 0xC0) != 0x80) break;
      c = (c << 6) | (*s & 0x3F);
    }
    if (more != 0 || c > 0x10FFFF) c = 0xFFFD;
    if (c >= 0x10000) {
      result[n++] = (TKxHBDChar)(0xD800 + ((c - 0x10000) >> 10));
      result[n++] = (TKxHBDChar)(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      result[n++] = (TKxHBDChar)c;
    }
  }
  result[n] = 0;
  return result;
}

/* Prints count UTF-16 code units as UTF-8. */
static void PrintUtf16(const TKxHBDChar* text, int32_t count) {
  int32_t i;
  for (i = 0; i < count; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      putchar((int)c);
    } else if (c < 0x800) {
      putchar((int)(0xC0 | (c >> 6)));
      putchar((int)(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      putchar((int)(0xE0 | (c >> 12)));
      putchar((int)(0x80 | ((c >> 6) & 0x3F)));
      putchar((int)(0x80 | (c & 0x3F)));
    } else {
      putchar((int)(0xF0 | (c >> 18)));
      putchar((int)(0x80 | ((c >> 12) & 0x3F)));
      putchar((int)(0x80 | ((c >> 6) & 0x3F)));
      putchar((int)(0x80 | (c & 0x3F)));
    }
  }
}

static int Extra(const char* name, const char* value) {
  TKxHBDChar* n = Utf16(name);
  TKxHBDChar* v = Utf16(value);
  int done = n != NULL && v != NULL && SetExtraProperty(n, v) == 1;
  free(n);
  free(v);
  return done;
}

/* A whole file into memory; NULL when it cannot be read. */
static unsigned char* ReadFile(const char* path, int32_t* size) {
  FILE* file = fopen(path, "rb");
  unsigned char* data = NULL;
  size_t length = 0, capacity = 0, got;
  if (file == NULL) return NULL;
  do {
    if (length == capacity) {
      unsigned char* grown = realloc(data, capacity = capacity * 2 + 4096);
      if (grown == NULL || capacity > INT32_MAX) {
        free(grown != NULL ? grown : data);
        fclose(file);
        return NULL;
      }
      data = grown;
    }
    got = fread(data + length, 1, capacity - length, file);
    length += got;
  } while (got > 0);
  if (ferror(file)) {
    free(data);
    data = NULL;
  }
  fclose(file);
  *size = (int32_t)length;
  return data;
}

/* Writes beside the file and renames it into place, so that a failed write keeps the old one. */
static int WriteFile(const char* path, const void* data, int32_t size) {
  size_t length = strlen(path);
  char* temporary = malloc(length + 5);
  FILE* file;
  int done;
  if (temporary == NULL) return 0;
  memcpy(temporary, path, length);
  memcpy(temporary + length, ".new", 5);
  file = fopen(temporary, "wb");
  done = file != NULL && fwrite(data, 1, (size_t)size, file) == (size_t)size;
  if (file != NULL && fclose(file) != 0) done = 0;
  if (done && rename(temporary, path) != 0) done = 0;
  if (!done) remove(temporary);
  free(temporary);
  return done;
}

/* The module's reasons for the call that failed, each line after the module's name. */
static void TellReasons(const char* what) {
  FILE* file = fopen(ReasonsFile, "r");
  char line[4096];
  fprintf(stderr, "host: %s failed\n", what);
  if (file == NULL) return;
  while (fgets(line, sizeof line, file) != NULL) fprintf(stderr, "Orvano.hbd: %s", line);
  fclose(file);
  /* Emptied, so that the next failure's reasons stand alone. */
  file = fopen(ReasonsFile, "w");
  if (file != NULL) fclose(file);
}

int main(int argc, char** argv) {
  TKxHBDChar name[64];
  int32_t length, size, received;
  unsigned char *settings, *order, *statement, *blob;
  int status = 1, descriptor;
  /* arg[1] to arg[4]: SETTINGS, ORDER, STATEMENT and OUTPUT. */
  char** arg;
#ifdef HOST_LINKED
  if (argc != 5) {
    fprintf(stderr, "usage: host SETTINGS ORDER STATEMENT OUTPUT\n");
    return 2;
  }
  arg = argv;
#else
  void* module;

  if (argc != 6) {
    fprintf(stderr, "usage: host MODULE SETTINGS ORDER STATEMENT OUTPUT\n");
    return 2;
  }
  arg = argv + 1;
  /* RTLD_NOW: a missing symbol shows now, not in the middle of a transfer. */
  module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == NULL) {
    fprintf(stderr, "host: %s\n", dlerror());
    return 1;
  }
  if (!FIND(module, "GetDriverName", GetDriverName) || !FIND(module, "InitDriverProperties", InitDriverProperties) ||
      !FIND(module, "GetPropertiesSize", GetPropertiesSize) || !FIND(module, "GetPropertiesData", GetPropertiesData) ||
      !FIND(module, "SendPaymentOrder", SendPaymentOrder) || !FIND(module, "ReceiveBankStatement", ReceiveBankStatement) ||
      !FIND(module, "GetReceivedData", GetReceivedData) || !FIND(module, "SetExtraProperty", SetExtraProperty))
    return 1;
#endif

  /* The name: the size is in bytes, and no terminating zero is written. */
  length = GetDriverName(name, (int32_t)sizeof name);
  printf("driver: ");
  PrintUtf16(name, length);
  printf("\n");

  /* The reasons of this run's failures, one UTF-8 line each; the property stays set for later calls. */
  descriptor = mkstemp(ReasonsFile);
  if (descriptor < 0) {
    perror("host: reasons file");
    return 1;
  }
  close(descriptor);
  if (!Extra("ErrorMessagesFile", ReasonsFile) || !Extra("RunVisual", "N")) goto done;

  settings = ReadFile(arg[1], &size);
  if (settings == NULL) {
    perror(arg[1]);
    goto done;
  }
  length = InitDriverProperties(settings, size);
  free(settings);
  if (length != 1) {
    TellReasons("InitDriverProperties");
    goto done;
  }

  order = ReadFile(arg[2], &size);
  if (order == NULL) {
    perror(arg[2]);
    goto done;
  }
  /* The order file is named from "FileNaming" (4 characters) and today's month and day. */
  length = Extra("FileNaming", "1") ? SendPaymentOrder(order, size) : 0;
  free(order);
  if (length != 1) {
    TellReasons("SendPaymentOrder");
    goto done;
  }
  printf("sent: %s\n", arg[2]);

  /* A non-visual receive reads the file "ImportFile" names. */
  received = Extra("ImportFile", arg[3]) ? ReceiveBankStatement() : 0;
  if (received <= 0) {
    TellReasons("ReceiveBankStatement");
    goto store;
  }
  statement = malloc((size_t)received);
  if (statement == NULL || GetReceivedData(statement, received) != received || !WriteFile(arg[4], statement, received)) {
    fprintf(stderr, "host: the statement could not be written to %s\n", arg[4]);
    free(statement);
    goto store;
  }
  free(statement);
  printf("received: %ld bytes into %s\n", (long)received, arg[4]);
  status = 0;

store:
  /* A receive may change the blob: one that reads "ImportFile" records its name, also when it
   * fails on it (an empty name too); one that reads the default statement file leaves it. Store it
   * back in any case. */
  size = GetPropertiesSize();
  blob = malloc((size_t)size + 1);
  if (blob == NULL || GetPropertiesData(blob, size) != size || !WriteFile(arg[1], blob, size)) {
    fprintf(stderr, "host: the settings could not be stored in %s\n", arg[1]);
    status = 1;
  } else {
    printf("settings: %ld bytes stored\n", (long)size);
  }
  free(blob);

done:
  /* The module's extra property would name the file for later calls; it goes with the host. */
  Extra("ErrorMessagesFile", "");
  remove(ReasonsFile);
#ifndef HOST_LINKED
  /* The module stays loaded for the process (its end comes at the exit); dlclose is still right. */
  dlclose(module);
#endif
  return status;
}
