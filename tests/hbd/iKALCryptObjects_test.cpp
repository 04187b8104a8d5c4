/*
 * Checks certificate stores, certificate properties, signing and encryption through TKxCrypt
 * against a folder tree built afresh for each fixture test. The fixture points XDG_CONFIG_HOME at
 * its own temporary folder, copies sample certificates and keys into it, and then asks for the
 * current user's stores. Messages are checked in two ways: by a round trip through the same
 * library, and by exchanging files with the openssl command in both directions. Failures are split
 * by exception type: EAssertionFailed for misuse by the caller, ECryptoObjectsException for
 * cryptographic errors with a code and text.
 */
#include "hbd/iKALCryptObjects.h"

#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakes/ExceptionText.h"
#include "fakes/ScopedEnvironment.h"
#include "platform/rtl/DateTime.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// The macro has to come from the build and expand to something a path can be built from, such as a
// string literal naming the fixture folder.
const fs::path kFixtures = KX_HBD_FIXTURES;

// Copies the characters as they are, without a terminating zero, so accented letters take as many
// bytes as the source literal gives them.
TBytes Bytes(std::string_view text) { return TBytes(text.begin(), text.end()); }

// Binary mode keeps CR LF pairs intact. A file that cannot be opened gives an empty result rather
// than an error, so a missing file shows up in the comparison that follows.
TBytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes when the function returns, so an openssl command started afterwards sees the
// whole file.
void WriteBytes(const fs::path& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The openssl command on files of the test's folder; true when it succeeds.
bool OpenSsl(const std::string& arguments) {
  // The arguments reach the shell unquoted, so paths put into them must not contain spaces. Both
  // output streams are discarded and the exit status alone decides; a missing openssl command also
  // gives false, because the shell then exits with a nonzero status.
  return std::system(("openssl " + arguments + " 2>/dev/null >/dev/null").c_str()) == 0;
}

// The current user's stores: "MY" holds Alice with her key beside her certificate and Bob's
// certificate in DER without a key; "Recipients" holds Bob with his key in the same PEM file;
// "Root" is empty. The local machine has one store of its own.
class CryptObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Root() is the folder XDG_CONFIG_HOME already names at this point, because the members are
    // constructed before SetUp runs.
    fs::path user = Root() / "TOLLAN Software/Kestrel/CertStores/CurrentUser";
    fs::create_directories(user / "MY");
    fs::create_directories(user / "Recipients");
    fs::create_directories(user / "Root");
    fs::create_directories(Root() / "TOLLAN Software/Kestrel/CertStores/LocalMachine/CA");
    // "MY" receives three files but counts as two certificates: Alice at index 0 and Bob at index
    // 1. The key file is no entry of its own, and the index test relies on 2 being out of range.
    fs::copy_file(kFixtures / "alice.pem", user / "MY/alice.pem");
    fs::copy_file(kFixtures / "alice.key", user / "MY/alice.key");
    fs::copy_file(kFixtures / "bob.der", user / "MY/bob.der");
    fs::copy_file(kFixtures / "bob-with-key.pem", user / "Recipients/bob.pem");
    // Fetched last, so that the folders and files are in place whenever the stores get read.
    stores_ = TKxCrypt::GetCertSystemStores(csslCurrentUser);
  }

  fs::path Root() const { return folder_.Path(); }
  fs::path File(const char* name) const { return Root() / name; }
  // GetStores gives null for an unknown name and the callers here dereference the result at once,
  // so pass a name that SetUp creates.
  Ref<IKxCryptCertStore> Store(StringView name) { return stores_->GetStores(name); }
  // Alice and both Bob helpers pick certificates by position. Adding a file to a store in SetUp
  // can shift these indexes and the expected IndexOf results.
  Ref<IKxCryptCertificate> Alice() { return Store(u"MY")->Certificates()->GetItems(0); }
  Ref<IKxCryptCertificate> BobWithoutKey() { return Store(u"MY")->Certificates()->GetItems(1); }
  Ref<IKxCryptCertificate> Bob() { return Store(u"Recipients")->Certificates()->GetItems(0); }

  // Members are built in declaration order and config_ reads folder_.Name(), so folder_ must stay
  // first. Destruction runs backwards: the stores go first, the folder last.
  ScopedTempFolder folder_;
  ScopedVariable config_{u"XDG_CONFIG_HOME", folder_.Name().c_str()};
  Ref<IKxCryptCertStores> stores_;
};

TEST(CryptAlgorithms, EachValueNamesItsObjectIdentifierAndText) {
  struct Row {
    TKxCryptAlgorithm algorithm;
    // NID_undef marks a row whose identifier is compared as literal text after the loop instead.
    int nid;
    const char16_t* text;
  };
  const Row rows[] = {
      {algRSA_RSA, NID_rsaEncryption, u"RSA"},
      {algRSA_MD2RSA, NID_md2WithRSAEncryption, u"MD2 RSA"},
      {algRSA_MD4RSA, NID_md4WithRSAEncryption, u"MD4 RSA"},
      {algRSA_MD5RSA, NID_md5WithRSAEncryption, u"MD5 RSA"},
      {algRSA_SETOAEP_RSA, NID_undef, u"SETOAEP RSA"},
      {algRSA_SHA1RSA, NID_sha1WithRSAEncryption, u"SHA1 RSA"},
      {algRSA_SHA256RSA, NID_sha256WithRSAEncryption, u"SHA256 RSA"},
      {algRSA_SHA384RSA, NID_sha384WithRSAEncryption, u"SHA384 RSA"},
      {algRSA_SHA512RSA, NID_sha512WithRSAEncryption, u"SHA512 RSA"},
      {algRSA_RC2CBC, NID_rc2_cbc, u"RC2 CBC"},
      {algRSA_RC4, NID_rc4, u"RC4"},
      {algRSA_DES_EDE3_CBC, NID_des_ede3_cbc, u"DES EDE3 CBC"},
      {algRSA_RC5_CBCPad, NID_undef, u"RC5 CBC Pad"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.algorithm));
    EXPECT_EQ(KxCryptAlgorithmText(row.algorithm), row.text);
    // OBJ_txt2nid returns NID_undef for text it does not know, so comparing such a row would pass
    // for a wrong identifier too.
    if (row.nid != NID_undef) {
      EXPECT_EQ(OBJ_txt2nid(StringToUtf8(KxCryptAlgorithmOID(row.algorithm)).c_str()), row.nid);
    }
  }
  // OpenSSL knows these two by no name of its own.
  EXPECT_EQ(KxCryptAlgorithmOID(algRSA_SETOAEP_RSA), u"1.2.840.113549.1.1.6");
  EXPECT_EQ(KxCryptAlgorithmOID(algRSA_RC5_CBCPad), u"1.2.840.113549.3.9");
}

TEST_F(CryptObjectsTest, StoresAreTheLocationsFoldersFoundWithoutCase) {
  ASSERT_EQ(stores_->Count(), 3);
  EXPECT_EQ(stores_->GetNames(0), u"MY");
  EXPECT_EQ(stores_->GetNames(1), u"Recipients");
  EXPECT_EQ(stores_->GetNames(2), u"Root");
  EXPECT_EQ(stores_->GetItems(2)->Name(), u"Root");
  // The lookup ignores case, yet the store reports the spelling of its folder: asking for "my"
  // yields "MY".
  EXPECT_EQ(stores_->GetStores(u"my")->DisplayName(), u"MY");
  // "CA" exists for the local machine alone, so here it must give null rather than fall through to
  // the other location.
  EXPECT_EQ(stores_->GetStores(u"CA"), nullptr);
  EXPECT_EQ(Store(u"Root")->Certificates()->Count(), 0);

  // Each location reads its own folder, not another location's.
  Ref<IKxCryptCertStores> machine = TKxCrypt::GetCertSystemStores(csslLocalMachine);
  ASSERT_EQ(machine->Count(), 1);
  EXPECT_EQ(machine->GetNames(0), u"CA");
  // SetUp makes no folder for this location, and that counts as an empty list, not an error.
  EXPECT_EQ(TKxCrypt::GetCertSystemStores(csslCurrentService)->Count(), 0);
}

TEST_F(CryptObjectsTest, IndexesBeyondTheCountAreProgrammingErrors) {
  // Compares just the beginning of the message, leaving whatever follows the bracket open.
  auto beginsWithAssertion = [](const String& text) { return text.rfind(u"Assertion failure (", 0) == 0; };
  // With three stores the valid indexes are 0 to 2, so 3 is the first one past the end; the next
  // lines try a negative index and the certificate list.
  EXPECT_TRUE(beginsWithAssertion(MessageOf<EAssertionFailed>([&] { stores_->GetNames(3); })));
  EXPECT_TRUE(beginsWithAssertion(MessageOf<EAssertionFailed>([&] { stores_->GetItems(-1); })));
  EXPECT_TRUE(beginsWithAssertion(MessageOf<EAssertionFailed>([&] { Store(u"MY")->Certificates()->GetItems(2); })));
}

TEST_F(CryptObjectsTest, CertificatePropertiesMatchWhatOpensslReads) {
  Ref<IKxCryptCertificate> alice = Alice();
  EXPECT_EQ(alice->SubjectName(), u"Alžbeta Skúšková");
  EXPECT_EQ(alice->IssuerName(), u"Alžbeta Skúšková");
  // The expected times, names, hashes and serial numbers belong to the fixture files. Replacing a
  // certificate there means updating them all.
  EXPECT_EQ(alice->ValidFrom(), EncodeDate(2026, 12, 12) + EncodeTime(7, 53, 46, 0));
  EXPECT_EQ(alice->ValidTo(), EncodeDate(2036, 12, 9) + EncodeTime(7, 53, 46, 0));
  // The text is Slovak for issued to, issued by and valid until. The day is printed without a
  // leading zero, and the time is left out.
  EXPECT_EQ(alice->DisplayName(), u"Vystavené pre: Alžbeta Skúšková, vystavil: Alžbeta Skúšková, platný do: 9.12.2036");
  // The hash is Base64 text: 28 characters with one padding sign stand for 20 bytes.
  EXPECT_EQ(alice->Hash(), u"EnvYUxVQgA4I4N9Wt6hm/5yaqdw=");
  EXPECT_EQ(alice->SerialNumber(), u"0102A3F0");
  EXPECT_EQ(alice->Store()->Name(), u"MY");

  Ref<IKxCryptCertificate> bob = BobWithoutKey();
  EXPECT_EQ(bob->SubjectName(), u"Bob Recipient");
  EXPECT_EQ(bob->IssuerName(), u"Alžbeta Skúšková");
  EXPECT_EQ(bob->Hash(), u"iGWKo1mvzChNLHVS1229a5lFf78=");
  // The high bit of 0xFF keeps the integer's leading zero byte.
  EXPECT_EQ(bob->SerialNumber(), u"00FF01");
}

TEST_F(CryptObjectsTest, CertificatesAreFoundByHashAndByEquality) {
  Ref<IKxCryptCertificates> mine = Store(u"MY")->Certificates();
  EXPECT_EQ(mine->IndexOf(u"iGWKo1mvzChNLHVS1229a5lFf78="), 1);
  // Letter case carries data in Base64, so unlike store names a hash in lower case must not match.
  EXPECT_EQ(mine->IndexOf(u"igwko1mvzchnlhvs1229a5lff78="), -1);
  // This Bob comes from "Recipients" but is found in "MY" at 1: equality depends on the
  // certificate, not on the object, its store or its key.
  EXPECT_EQ(mine->IndexOf(Bob()), 1);
  EXPECT_EQ(mine->IndexOf(Ref<IKxCryptCertificate>()), -1);
  EXPECT_EQ(Store(u"Recipients")->Certificates()->IndexOf(Alice()), -1);
}

TEST_F(CryptObjectsTest, ProviderInformationFollowsThePrivateKey) {
  Ref<IKxCryptCertificateInternals> alice = As<IKxCryptCertificateInternals>(Alice());
  EXPECT_TRUE(alice->HasAccessState());
  EXPECT_EQ(Alice()->ProviderName(), u"OpenSSL");
  EXPECT_EQ(Alice()->ProviderType(), 1);
  EXPECT_FALSE(As<IKxCryptCertificateInternals>(BobWithoutKey())->HasAccessState());
  EXPECT_EQ(BobWithoutKey()->ProviderName(), u"");
  EXPECT_EQ(BobWithoutKey()->ProviderType(), 0);

  alice->SetProviderInfo(u"Karta", 24);
  // Starts again from the location instead of using stores_, so the new values must be visible
  // beyond the object they were set on.
  Ref<IKxCryptCertificate> reread =
      TKxCrypt::GetCertSystemStores(csslCurrentUser)->GetStores(u"MY")->Certificates()->GetItems(0);
  EXPECT_EQ(reread->ProviderName(), u"Karta");
  EXPECT_EQ(reread->ProviderType(), 24);
}

TEST_F(CryptObjectsTest, CertificatesKeepTheirStoreAfterTheListsAreGone) {
  Ref<IKxCryptCertificate> alice = Alice();
  // Drops the fixture's reference to the list. The certificate must still reach its store, and
  // that store must still list it at index 0.
  stores_ = nullptr;
  EXPECT_EQ(alice->Store()->Certificates()->IndexOf(alice), 0);
}

TEST_F(CryptObjectsTest, SignaturesVerifyAndFailAfterOneFlippedByte) {
  const TBytes content = Bytes("<Platba suma=\"12.30\"/>");
  const TKxCryptAlgorithm digests[] = {algRSA_SHA1RSA, algRSA_SHA256RSA, algRSA_SHA512RSA, algRSA_MD5RSA};
  // Four digests, detached or not, Base64 or not, make 16 combinations; the trace names the one
  // that failed.
  for (TKxCryptAlgorithm digest : digests) {
    for (bool detached : {true, false}) {
      for (bool base64 : {false, true}) {
        SCOPED_TRACE(::testing::Message() << digest << " detached " << detached << " base64 " << base64);
        TBytes signature = TKxCrypt::SignMessage(content, Alice(), digest, detached, base64);
        Ref<IKxCryptSimpleSigner> verifier = TKxCrypt::CreateSimpleSigner();
        // The verifier is not told how the message was made, so both settings must repeat those
        // used for signing.
        verifier->SetDetached(detached);
        verifier->SetEncodeBase64(base64);
        // A detached signature does not carry the content, so it has to be supplied before Verify.
        // An attached one hands it back through DecodedMessage after Verify.
        if (detached) verifier->SetContent(content);
        EXPECT_TRUE(verifier->Verify(signature));
        if (!detached) {
          EXPECT_EQ(verifier->DecodedMessage(), content);
        }

        if (detached) {
          TBytes changed = content;
          // Flips the lowest bit of the fourth byte, turning the "a" of "Platba" (0x61) into 0x60.
          changed[3] ^= 1;
          verifier->SetContent(changed);
          EXPECT_FALSE(verifier->Verify(signature));
          // Puts the right content back, so the next failure can come from the damaged signature
          // alone.
          verifier->SetContent(content);
        }
        // The replacement is "A", or "B" where an "A" already stood, so the byte is sure to
        // change, and both letters belong to the Base64 alphabet.
        TBytes damaged = signature;
        // A byte in the middle of the signature value, which Base64 or DER carries as it is.
        damaged[damaged.size() - 40] = static_cast<std::uint8_t>(damaged[damaged.size() - 40] == 'A' ? 'B' : 'A');
        EXPECT_FALSE(verifier->Verify(damaged));
      }
    }
  }
}

TEST_F(CryptObjectsTest, SignaturesAreReadByOpensslAndTheirsByUs) {
  const TBytes content = Bytes("výpis 2026\r\n");
  WriteBytes(File("content"), content);
  WriteBytes(File("ours.p7s"), TKxCrypt::SignMessage(content, Alice(), algRSA_SHA256RSA, true, false));
  // The option -noverify skips checking the signer's certificate chain, not the signature itself.
  // The option -binary stops openssl from translating line ends, which matters as the content ends
  // in CR LF.
  EXPECT_TRUE(OpenSsl("cms -verify -noverify -binary -inform DER -in " + File("ours.p7s").string() + " -content " +
                      File("content").string()));
  WriteBytes(File("attached.p7m"), TKxCrypt::SignMessage(content, Alice(), algRSA_SHA1RSA, false, false));
  // Asserted, because the next check reads the file this command writes.
  ASSERT_TRUE(OpenSsl("cms -verify -noverify -binary -inform DER -in " + File("attached.p7m").string() + " -out " +
                      File("decoded").string()));
  EXPECT_EQ(ReadBytes(File("decoded")), content);

  // Begins with a space because it is appended directly to the options in both commands below.
  const std::string signer =
      " -signer " + (kFixtures / "alice.pem").string() + " -inkey " + (kFixtures / "alice.key").string();
  ASSERT_TRUE(OpenSsl("cms -sign -binary -outform DER -md sha384" + signer + " -in " + File("content").string() +
                      " -out " + File("theirs.p7s").string()));
  ASSERT_TRUE(OpenSsl("cms -sign -nodetach -binary -outform PEM" + signer + " -in " + File("content").string() +
                      " -out " + File("theirs.pem").string()));
  Ref<IKxCryptSimpleSigner> verifier = TKxCrypt::CreateSimpleSigner();
  verifier->SetDetached(true);
  verifier->SetContent(content);
  // Base64 is not switched on yet, so this reads the DER form with the signer's initial setting;
  // the same object is changed over for the PEM case further down.
  EXPECT_TRUE(verifier->Verify(ReadBytes(File("theirs.p7s"))));
  // PEM without its armour lines is the Base64 form.
  TBytes pem = ReadBytes(File("theirs.pem"));
  std::string text(pem.begin(), pem.end());
  std::string armourless;
  // Splits at line feeds and also takes a last line without one. For "ab\ncd" it yields "ab" from
  // 0 to 2, then "cd" from 3 to 5, and stops at 6.
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // The hyphen is not in the Base64 alphabet, so this test cannot drop a data line.
    if (line.find("-----") == std::string::npos) {
      armourless += line + "\r\n";
    }
  }
  verifier->SetDetached(false);
  verifier->SetEncodeBase64(true);
  EXPECT_TRUE(verifier->Verify(Bytes(armourless)));
  EXPECT_EQ(verifier->DecodedMessage(), content);
}

TEST_F(CryptObjectsTest, EncryptionRoundTripsWithTheStoreHoldingTheKey) {
  const TBytes content = Bytes("tajné: 1234");
  for (bool base64 : {false, true}) {
    SCOPED_TRACE(base64);
    TBytes message = TKxCrypt::EncryptMessage(content, Bob(), algRSA_DES_EDE3_CBC, base64);
    Ref<IKxCryptSimpleEncrypter> decrypter = TKxCrypt::CreateSimpleEncrypter();
    decrypter->SetEncodeBase64(base64);
    // For decryption the content is the encrypted message, and the Base64 setting must match the
    // way it was encoded.
    decrypter->SetContent(message);
    EXPECT_EQ(decrypter->Decrypt(Store(u"Recipients")), content);
  }
  // Encrypting for the certificate alone, without its key, works; decrypting needs the key.
  TBytes message = TKxCrypt::EncryptMessage(content, BobWithoutKey(), algRSA_DES_EDE3_CBC, false);
  Ref<IKxCryptSimpleEncrypter> decrypter = TKxCrypt::CreateSimpleEncrypter();
  decrypter->SetContent(message);
  EXPECT_EQ(decrypter->Decrypt(Store(u"Recipients")), content);
  // The store is empty, so no key can be found. The code is 0x8009200C read as a signed 32-bit
  // number.
  EXPECT_EQ(MessageOf<ECryptoObjectsException>([&] { decrypter->Decrypt(Store(u"Root")); }),
            u"Chyba CryptoAPI: (-2146885620) \r\nCannot find the certificate and private key to use for decryption.");
  // Alice's key in "MY" is not the recipient's.
  EXPECT_TRUE(MessageOf<ECryptoObjectsException>([&] {
                // "MY" does hold Bob's certificate, but without its key, so finding the recipient
                // is not enough. The check covers the prefix alone and leaves the code open.
                decrypter->Decrypt(Store(u"MY"));
              }).rfind(u"Chyba CryptoAPI: (", 0) == 0);
}

TEST_F(CryptObjectsTest, EncryptionRoundTripsWithOpenssl) {
  const TBytes content = Bytes("príkaz na úhradu");
  // One file serves both directions: openssl takes the certificate from it to encrypt and, as no
  // -inkey is given, the private key from it to decrypt.
  const std::string recipient = (kFixtures / "bob-with-key.pem").string();
  WriteBytes(File("ours.p7m"), TKxCrypt::EncryptMessage(content, Bob(), algRSA_DES_EDE3_CBC, false));
  ASSERT_TRUE(OpenSsl("cms -decrypt -binary -inform DER -in " + File("ours.p7m").string() + " -recip " + recipient +
                      " -out " + File("plain").string()));
  EXPECT_EQ(ReadBytes(File("plain")), content);

  WriteBytes(File("content"), content);
  ASSERT_TRUE(OpenSsl("cms -encrypt -binary -des3 -outform DER -in " + File("content").string() + " -out " +
                      File("theirs.p7m").string() + " " + recipient));
  Ref<IKxCryptSimpleEncrypter> decrypter = TKxCrypt::CreateSimpleEncrypter();
  decrypter->SetContent(ReadBytes(File("theirs.p7m")));
  EXPECT_EQ(decrypter->Decrypt(Store(u"Recipients")), content);
}

TEST_F(CryptObjectsTest, AlgorithmsOpensslDoesNotOfferRaiseTheCryptoApiError) {
  // The number is 0x80090008 read as a signed 32-bit value. Both loops below expect the identical
  // text, whether signing or encrypting.
  const String badAlgorithm = u"Chyba CryptoAPI: (-2146893816) \r\nInvalid algorithm specified.";
  const TBytes content = Bytes("x");
  // Besides digests that are not offered, the list has plain RSA, which names no digest, and a
  // cipher passed where a digest belongs.
  for (TKxCryptAlgorithm digest : {algRSA_MD2RSA, algRSA_SETOAEP_RSA, algRSA_RSA, algRSA_DES_EDE3_CBC}) {
    SCOPED_TRACE(static_cast<int>(digest));
    EXPECT_EQ(MessageOf<ECryptoObjectsException>([&] { TKxCrypt::SignMessage(content, Alice(), digest, true, false); }),
              badAlgorithm);
  }
  // The reverse mix-up: a signature algorithm given as the cipher must fail just like the cipher
  // that is not offered.
  for (TKxCryptAlgorithm cipher : {algRSA_RC5_CBCPad, algRSA_SHA1RSA}) {
    SCOPED_TRACE(static_cast<int>(cipher));
    EXPECT_EQ(MessageOf<ECryptoObjectsException>([&] { TKxCrypt::EncryptMessage(content, Bob(), cipher, false); }),
              badAlgorithm);
  }
  // A certificate without a private key is a cryptographic error, whereas a null certificate,
  // tested below, is an assertion failure.
  EXPECT_EQ(MessageOf<ECryptoObjectsException>(
                [&] { TKxCrypt::SignMessage(content, BobWithoutKey(), algRSA_SHA256RSA, true, false); }),
            u"Chyba CryptoAPI: (-2146885621) \r\nCannot find object or property.");
}

TEST_F(CryptObjectsTest, MissingCertificateAndEmptyContentAreProgrammingErrors) {
  // Stricter than the check in the index test: the unit must match as well, but the line number
  // stays open so that code there can move.
  auto isAssertion = [](const String& text) {
    return text.rfind(u"Assertion failure (adopted/kal/iKALCryptObjects, line ", 0) == 0;
  };
  // The content is one byte long, so the missing certificate is the only thing wrong with the
  // call; the encryption case does the same.
  EXPECT_TRUE(isAssertion(
      MessageOf<EAssertionFailed>([] { TKxCrypt::SignMessage(TBytes{1}, nullptr, algRSA_SHA1RSA, true, false); })));
  EXPECT_TRUE(isAssertion(
      MessageOf<EAssertionFailed>([] { TKxCrypt::EncryptMessage(TBytes{1}, nullptr, algRSA_DES_EDE3_CBC, false); })));
  // A fresh signer has been given neither certificate nor content, so Sign must refuse at once.
  EXPECT_TRUE(isAssertion(MessageOf<EAssertionFailed>([] { TKxCrypt::CreateSimpleSigner()->Sign(); })));
  // The empty content is rejected by SetContent itself, before any encryption or decryption is
  // asked for.
  EXPECT_TRUE(
      isAssertion(MessageOf<EAssertionFailed>([] { TKxCrypt::CreateSimpleEncrypter()->SetContent(TBytes()); })));
}

}  // namespace
}  // namespace kx
