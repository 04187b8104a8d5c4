// The framework's reversible scrambling of stored passwords: KALCrypt scrambles bytes with a
// 16-bit running key (not a cipher in the cryptographic sense), and KALPassword turns a password
// into the hexadecimal text the repository stores and back.
// The scrambler's start value, multiplier and addend are this build's own choice (KALCrypt.cpp):
// passwords scrambled by a build with other constants cannot be read here, nor ours there.
#pragma once

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"

namespace kx {

class KALCrypt {
 public:
  KALCrypt() = delete;

  // One random prefix byte (a character of 0-9, A-Z in code page 1250) and AData, scrambled
  // together: one byte longer than the input.
  static TBytes Encrypt(const TBytes& AData);
  // The inverse of Encrypt without the prefix: one byte shorter; empty for empty input.
  static TBytes Decrypt(const TBytes& AData);
};

class KALPassword {
 public:
  KALPassword() = delete;

  // Upper-case hexadecimal of Encrypt(code page 1250 bytes of the password) followed by four plain
  // random characters of 0-9, A-Z: 2 x (n + 5) digits for n bytes, different on every call.
  static String Scramble(StringView APassword);
  // The password again. Invalid hexadecimal raises the hexadecimal conversion error; a text that
  // decodes to fewer than six bytes gives the empty password.
  static String Unscramble(StringView AHexPassword);
  // True when both texts unscramble to exactly the same password (letter case counts).
  static bool Verify(StringView AScrambledPwd1, StringView AScrambledPwd2);
};

}  // namespace kx
