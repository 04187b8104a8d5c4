/*
 * Reads folders of certificates into in-memory stores and uses their entries to sign, verify,
 * encrypt and decrypt CMS messages. A location object opens each of its store folders at once;
 * from then on a store, its certificate list and its certificates work from that one reading and
 * do not look for new files. The list and the certificates hold counted references to their store,
 * while the store keeps only a plain pointer to the list, which the list clears when it is
 * destroyed. Signer and encrypter are property holders: set content, certificate, algorithm and
 * Base64 flag first, then call the operation.
 */
#include "hbd/iKALCryptObjects.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/iKRLBuffers.h"
#include "core/iKRLStrings.h"
#include "core/iKRLSystem.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace kx {

namespace {

// The table of these rows is indexed directly by TKxCryptAlgorithm, so its rows must stay in the
// order of that enum and not in the order of the identifiers. For example, algRSA_SETOAEP_RSA is 4
// and algRSA_SHA1RSA is 5, so the identifier ending in 1.1.6 stands before the one ending in
// 1.1.5.
struct TAlgorithmRow {
  const char16_t* oid;
  const char16_t* text;
  const char* digest;  // OpenSSL's name when the algorithm is a digest it offers, else null
  const char* cipher;  // the same for content ciphers
};

// MD2 and RC5 are not in OpenSSL 3; MD4, RC2 and RC4 only with its legacy provider loaded.
constexpr TAlgorithmRow kAlgorithms[] = {
    {u"1.2.840.113549.1.1.1", u"RSA", nullptr, nullptr},
    {u"1.2.840.113549.1.1.2", u"MD2 RSA", "MD2", nullptr},
    {u"1.2.840.113549.1.1.3", u"MD4 RSA", "MD4", nullptr},
    {u"1.2.840.113549.1.1.4", u"MD5 RSA", "MD5", nullptr},
    {u"1.2.840.113549.1.1.6", u"SETOAEP RSA", nullptr, nullptr},
    {u"1.2.840.113549.1.1.5", u"SHA1 RSA", "SHA1", nullptr},
    {u"1.2.840.113549.1.1.11", u"SHA256 RSA", "SHA256", nullptr},
    {u"1.2.840.113549.1.1.12", u"SHA384 RSA", "SHA384", nullptr},
    {u"1.2.840.113549.1.1.13", u"SHA512 RSA", "SHA512", nullptr},
    {u"1.2.840.113549.3.2", u"RC2 CBC", nullptr, "RC2-CBC"},
    {u"1.2.840.113549.3.4", u"RC4", nullptr, "RC4"},
    {u"1.2.840.113549.3.7", u"DES EDE3 CBC", nullptr, "DES-EDE3-CBC"},
    {u"1.2.840.113549.3.9", u"RC5 CBC Pad", nullptr, "RC5-CBC"},
};

// Indexed by TKxCryptCertSystemStoreLocation, so the order must follow that enum: csslServices is
// 3 and gives "Services". The names are also folder names on disk, so changing one detaches the
// stores already kept under it.
constexpr const char16_t* kLocationNames[] = {
    u"CurrentUser", u"LocalMachine",           u"CurrentService",          u"Services",
    u"Users",       u"CurrentUserGroupPolicy", u"LocalMachineGroupPolicy", u"LocalMachineEnterprise"};

// The placeholders of these texts are filled by position: the code or first name comes first, then
// the message. A translation must keep their order and kinds.
constexpr StringView SCryptoAPIError = u"Chyba CryptoAPI: (%d) \r\n%s";
constexpr StringView SNoCertContext = u"Nie je nastavený certifikačný kontext";
constexpr StringView SProviderInfoGet =
    u"Zlyhalo získanie vlastnosti CERT_KEY_PROV_INFO_PROP_ID certifikátu (Last error: %d = %s)";
constexpr StringView SProviderInfoSet =
    u"Chyba pri nastavovaní informácií o poskytovateľovi kryptovacích služieb na privátnom kľúči (Last error: %d = %s)";
constexpr StringView SDisplayName = u"Vystavené pre: %s, vystavil: %s, platný do: %s";

// The error codes and texts the Linux build answers where the system's cryptography would.
constexpr std::int32_t NTE_BAD_ALGID = static_cast<std::int32_t>(0x80090008u);
// The cast keeps the bit pattern in a signed 32-bit value, which is what the %d of the error text
// receives: 0x8009200B becomes -2146885621.
constexpr std::int32_t CRYPT_E_NO_KEY_PROPERTY = static_cast<std::int32_t>(0x8009200Bu);
constexpr std::int32_t CRYPT_E_NO_DECRYPT_CERT = static_cast<std::int32_t>(0x8009200Cu);

constexpr const char16_t* kDefaultProviderName = u"OpenSSL";
constexpr int kDefaultProviderType = 1;

// The common exit for cryptographic failures. The replacement corrects one Czech phrase inside the
// message; a text without that phrase passes through unchanged.
[[noreturn]] void RaiseCryptoAPI(std::int32_t ACode, String AMessage) {
  AMessage = KRLString::SearchReplace(AMessage, u" ani soukromý klíče", u", ani soukromé klíče", {srCase, srAll});
  throw ECryptoObjectsException(SCryptoAPIError, {ACode, AMessage});
}

// Runs a platform call, turning its failure into the CryptoAPI-style error.
template <typename F>
auto CryptoCall(F&& call) {
  // Only ECmsError is converted; any other exception passes through as it is. The catch branch
  // needs no return value because RaiseCryptoAPI does not return.
  try {
    return call();
  } catch (const ECmsError& e) {
    RaiseCryptoAPI(e.Code(), e.Message());
  }
}

const char* DigestName(TKxCryptAlgorithm AAlgorithm) {
  // Two cases end in the same error: the row has no digest name, as with algRSA_RC4, which is a
  // cipher, or it has one that the loaded OpenSSL does not offer. Checking here means the caller
  // gets NTE_BAD_ALGID before any message is built.
  const char* name = kAlgorithms[AAlgorithm].digest;
  if (!name || !CmsDigestAvailable(name)) RaiseCryptoAPI(NTE_BAD_ALGID, u"Invalid algorithm specified.");
  return name;
}

const char* CipherName(TKxCryptAlgorithm AAlgorithm) {
  // The mirror of DigestName over the cipher column: algRSA_DES_EDE3_CBC gives "DES-EDE3-CBC",
  // while algRSA_SHA256RSA has null here and raises the error.
  const char* name = kAlgorithms[AAlgorithm].cipher;
  if (!name || !CmsCipherAvailable(name)) RaiseCryptoAPI(NTE_BAD_ALGID, u"Invalid algorithm specified.");
  return name;
}

// A file that cannot be opened gives an empty array and not an exception.
TBytes ReadAll(const std::filesystem::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsCertificateFile(const std::filesystem::path& APath) {
  std::string ext = APath.extension().string();
  // Lower-casing makes "CA.PEM" count as ".pem". The parameter is unsigned char because tolower is
  // undefined for negative values, which a plain char may hold for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".pem" || ext == ".crt" || ext == ".cer" || ext == ".der";
}

// Builds the snapshot of one store folder. A missing folder gives null, while an existing folder
// without certificates gives a handle with no entries; the callers here treat both as an empty
// store.
HCERTSTORE OpenStore(const String& AFolder) {
  std::error_code error;
  std::filesystem::path folder(StringToUtf8(AFolder));
  if (!std::filesystem::is_directory(folder, error)) return nullptr;
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::directory_iterator(folder, error))
    if (item.is_regular_file(error) && IsCertificateFile(item.path())) files.push_back(item.path());
  // Directory iteration has no defined order, so this sort is what keeps the index of a
  // certificate stable from one opening to the next.
  std::sort(files.begin(), files.end());
  auto store = std::make_shared<TKxCryptStoreHandle>();
  store->Folder = AFolder;
  for (const auto& file : files) {
    TBytes bytes = ReadAll(file);
    auto cert = TX509Certificate::FromBytes(bytes);
    // A file that does not parse as a certificate is skipped, so one bad file does not prevent the
    // rest of the store from opening.
    if (!cert) continue;
    // The certificate's own file is tried first, and the neighbouring key file only when that
    // holds no key: "a.b.crt" leads to "a.b.key".
    auto key = TPrivateKey::FromBytes(bytes);
    if (!key) {
      std::filesystem::path keyFile = file;
      keyFile.replace_extension(".key");
      if (std::filesystem::exists(keyFile, error)) key = TPrivateKey::FromBytes(ReadAll(keyFile));
    }
    // A key that does not belong to the certificate is dropped, but the certificate stays listed.
    // Later code can therefore take a non-null Key as matching its Certificate. It also sorts out
    // "a.crt" and "a.pem", which share one "a.key".
    if (key && !key->Matches(*cert)) key = nullptr;
    store->Entries.push_back({Utf8ToString(file.string()), cert, key});
  }
  return store;
}

// A TDateTime counts days, with the time as a fraction, so the two parts can be added: 18:00 adds
// 0.75 to the day number. The time is taken as the certificate gives it, with no time zone
// conversion here.
TDateTime ToDateTime(const TCertTime& ATime) {
  return EncodeDate(ATime.year, ATime.month, ATime.day) + EncodeTime(ATime.hour, ATime.minute, ATime.second, 0);
}

// Meant for Base64 text, which is pure ASCII and so passes unchanged; any other character becomes
// a question mark, one byte for each UTF-16 unit.
TBytes AsciiBytes(const String& AText) {
  TBytes result;
  result.reserve(AText.size());
  for (char16_t c : AText) result.push_back(static_cast<std::uint8_t>(c < 0x80 ? c : u'?'));
  return result;
}

// The reverse of AsciiBytes, used to turn a Base64 message held as bytes back into text before
// decoding.
String AsciiText(const TBytes& ABytes) {
  String result;
  result.reserve(ABytes.size());
  for (std::uint8_t b : ABytes) result.push_back(b < 0x80 ? static_cast<char16_t>(b) : u'?');
  return result;
}

class TKxCryptCertificates;

// The common base of stores. It adds the one call the certificate list needs of its owner, so the
// list depends on this class and not on the concrete store.
class TKxCryptCertStore : public TInterfacedObject, public IKxCryptCertStore, public IKxCryptCertStoreInternals {
  KX_IMPLEMENTS(TInterfacedObject, IKxCryptCertStore, IKxCryptCertStoreInternals)
 public:
  String ClassName() const override { return u"TKxCryptCertStore"; }
  // The list of certificates tells its store when it goes, so the store never hands out a freed one.
  virtual void CertificatesFreed() = 0;
};

// One certificate of a store. It holds its own copy of the entry, whose certificate and key are
// shared pointers, and a counted reference to the store, so it stays usable after the list it came
// from is gone.
class TKxCryptCertificate : public TInterfacedObject, public IKxCryptCertificate, public IKxCryptCertificateInternals {
  KX_IMPLEMENTS(TInterfacedObject, IKxCryptCertificate, IKxCryptCertificateInternals)
 public:
  TKxCryptCertificate(TKxCryptStoreHandle::TEntry AContext, Ref<IKxCryptCertStore> AStore)
      : fContext(std::move(AContext)), fStore(std::move(AStore)) {}
  String ClassName() const override { return u"TKxCryptCertificate"; }

  String SubjectName() override { return Utf8ToString(fContext.Certificate->SubjectName()); }
  String IssuerName() override { return Utf8ToString(fContext.Certificate->IssuerName()); }
  String DescriptionName() override { return SubjectName(); }
  TDateTime ValidFrom() override { return ToDateTime(fContext.Certificate->NotBefore()); }
  TDateTime ValidTo() override { return ToDateTime(fContext.Certificate->NotAfter()); }
  String DisplayName() override {
    // The date pattern has no leading zeros, so 5 March 2031 shows as 5.3.2031.
    return Format(SDisplayName, {SubjectName(), IssuerName(), FormatDateTime(u"d.m.yyyy", ValidTo())});
  }
  // The SHA-1 of the DER encoding as Base64: 20 bytes become 28 characters. Base64 is
  // case-sensitive, so hashes must be compared exactly, as IndexOf does.
  String Hash() override {
    TBytes der = CryptoCall([&] { return fContext.Certificate->Der(); });
    return KRLBase64::EncodeBase64(TDigest::Of(TDigestAlgorithm::SHA1, der.data(), der.size()));
  }
  Ref<IKxCryptCertStore> Store() override { return fStore; }
  String SerialNumber() override { return KRLBuffer::BinToHex(fContext.Certificate->SerialNumber()); }
  String ProviderName() override {
    LoadProviderInfo();
    return fProviderName;
  }
  int ProviderType() override {
    LoadProviderInfo();
    return fProviderType;
  }

  const TKxCryptStoreHandle::TEntry& Context() override { return fContext; }
  // OpenStore keeps only a matching key, so a non-null pointer here means the private key is
  // usable with this certificate.
  bool HasAccessState() override { return fContext.Key != nullptr; }
  void SetProviderInfo(StringView AProviderName, int AProviderType) override {
    RequireContext();
    // The file is replaced as a whole, with the name on the first line and the type on the second,
    // the layout LoadProviderInfo reads back.
    std::ofstream out(ProviderFile(), std::ios::binary | std::ios::trunc);
    out << StringToUtf8(AProviderName) << '\n' << AProviderType << '\n';
    // Closing before the check flushes the buffered text, so a write that fails only at that
    // point, such as on a full disk, is noticed too.
    out.close();
    if (!out) RaiseOsError(SProviderInfoSet);
    // The cached values change only after the file is written, so a failure leaves the previous
    // state of this object in place.
    fProviderName = String(AProviderName);
    fProviderType = AProviderType;
    fProviderLoaded = true;
  }

 private:
  void RequireContext() {
    if (!fContext.Certificate) throw ECryptoObjectsException(SNoCertContext);
  }
  std::filesystem::path ProviderFile() const {
    return std::filesystem::path(StringToUtf8(fContext.FileName)).replace_extension(".prov");
  }
  [[noreturn]] void RaiseOsError(StringView AFormat) {
    // The code is taken first because later library calls may overwrite errno.
    int code = errno;
    throw ECryptoObjectsException(AFormat, {code, Utf8ToString(std::strerror(code))});
  }
  // Without a private key the certificate has no provider information at all.
  void LoadProviderInfo() {
    // Reads the provider information on first use and keeps it, so ProviderName and ProviderType
    // cost one file read between them.
    if (fProviderLoaded) return;
    RequireContext();
    fProviderLoaded = true;
    // The flag is already set here, so a certificate without a key answers an empty name and type
    // 0 from now on.
    if (!fContext.Key) return;
    // These defaults stand when there is no provider file.
    fProviderName = kDefaultProviderName;
    fProviderType = kDefaultProviderType;
    std::error_code error;
    std::filesystem::path file = ProviderFile();
    if (!std::filesystem::exists(file, error)) return;
    std::ifstream in(file, std::ios::binary);
    std::string name;
    int type = 0;
    if (!std::getline(in, name) || !(in >> type)) {
      // Clearing the flag makes the next call read the file again instead of answering the
      // defaults set above. A malformed file need not set errno, so EINVAL is supplied for the
      // error text.
      fProviderLoaded = false;
      errno = EINVAL;
      RaiseOsError(SProviderInfoGet);
    }
    fProviderName = Utf8ToString(name);
    fProviderType = type;
  }

  TKxCryptStoreHandle::TEntry fContext;
  Ref<IKxCryptCertStore> fStore;
  bool fProviderLoaded = false;
  String fProviderName;
  int fProviderType = 0;
};

// The list of a store's certificates, filled on first access from the entries the store had read.
// Each public method calls Load first, so the order in which they are used does not matter.
class TKxCryptCertificates : public TInterfacedObject, public IKxCryptCertificates {
  KX_IMPLEMENTS(TInterfacedObject, IKxCryptCertificates)
 public:
  TKxCryptCertificates(HCERTSTORE AStore, TKxCryptCertStore* AOwner) : fStore(std::move(AStore)), fOwner(AOwner) {}
  // The owner is still alive here, because fOwnerHold is released only after the destructor body
  // has run.
  ~TKxCryptCertificates() override { fOwner->CertificatesFreed(); }
  String ClassName() const override { return u"TKxCryptCertificates"; }

  Ref<IKxCryptCertificate> GetItems(int AIndex) override {
    Load();
    Assert(AIndex >= 0 && AIndex < Count(), SKALCryptObjectsUnit, __LINE__);
    return fCertificates[static_cast<std::size_t>(AIndex)];
  }
  int Count() override {
    Load();
    return static_cast<int>(fCertificates.size());
  }
  // Compares the certificates themselves and not the object pointers, so a certificate taken from
  // another list, or from an earlier list of the same store, is found as well. The answer is -1
  // when nothing matches or the argument is null.
  int IndexOf(const Ref<IKxCryptCertificate>& ACertificate) override {
    Load();
    Ref<IKxCryptCertificateInternals> other;
    if (!ACertificate || !Supports<IKxCryptCertificateInternals>(ACertificate, other)) return -1;
    for (std::size_t i = 0; i < fCertificates.size(); ++i) {
      Ref<IKxCryptCertificateInternals> mine;
      Supports<IKxCryptCertificateInternals>(fCertificates[i], mine);
      if (mine->Context().Certificate->Equals(*other->Context().Certificate)) return static_cast<int>(i);
    }
    return -1;
  }
  int IndexOf(StringView AHash) override {
    Load();
    for (std::size_t i = 0; i < fCertificates.size(); ++i)
      if (fCertificates[i]->Hash() == AHash) return static_cast<int>(i);
    return -1;
  }

 private:
  void Load() {
    if (fLoaded) return;
    // Set before filling, so a store without a folder is also settled once, as an empty list.
    fLoaded = true;
    if (!fStore) return;
    for (const auto& entry : fStore->Entries)
      fCertificates.push_back(
          Ref<IKxCryptCertificate>(MakeRef<TKxCryptCertificate>(entry, Ref<IKxCryptCertStore>(fOwner))));
  }

  HCERTSTORE fStore;
  TKxCryptCertStore* fOwner;
  // Initialised from fOwner, so it must stay declared after it. The raw pointer serves the call in
  // the destructor; this reference keeps its target alive.
  Ref<IKxCryptCertStore> fOwnerHold{fOwner};
  bool fLoaded = false;
  std::vector<Ref<IKxCryptCertificate>> fCertificates;
};

// A store backed by one folder. The folder is read in the constructor, so files added later appear
// only in a newly created store object.
class TKxCryptCertSystemStore : public TKxCryptCertStore {
 public:
  TKxCryptCertSystemStore(String AFolder, String AName) : fName(std::move(AName)) {
    Assert(!fName.empty(), SKALCryptObjectsUnit, __LINE__);
    fStore = OpenStore(AFolder + u"/" + fName);
  }
  String ClassName() const override { return u"TKxCryptCertSystemStore"; }

  String Name() override { return fName; }
  String DisplayName() override { return fName; }
  Ref<IKxCryptCertificates> Certificates() override {
    // While somebody holds the list, callers share that same object. Once it has been released,
    // CertificatesFreed has reset the pointer and a new list is built from the same snapshot.
    if (fCertificates) return Ref<IKxCryptCertificates>(fCertificates);
    Ref<IKxCryptCertificates> result = MakeRef<TKxCryptCertificates>(fStore, this);
    fCertificates = result.get();
    return result;
  }
  HCERTSTORE Store() override { return fStore; }
  void CertificatesFreed() override { fCertificates = nullptr; }

 private:
  String fName;
  HCERTSTORE fStore;
  // Made once and kept while anyone holds it. The list and its certificates count the store;
  // the store does not count the list, so no cycle keeps either alive.
  IKxCryptCertificates* fCertificates = nullptr;
};

// All stores of one location. Every store folder is opened in the constructor, so creating this
// object reads the certificates of the whole location; a missing location folder gives a count of
// 0.
class TKxCryptCertSystemStores : public TInterfacedObject, public IKxCryptCertStores {
  KX_IMPLEMENTS(TInterfacedObject, IKxCryptCertStores)
 public:
  explicit TKxCryptCertSystemStores(TKxCryptCertSystemStoreLocation ALocation) {
    String folder = KxCryptStoreLocationFolder(ALocation);
    std::error_code error;
    std::vector<String> names;
    for (const auto& item : std::filesystem::directory_iterator(StringToUtf8(folder), error))
      if (item.is_directory(error)) names.push_back(Utf8ToString(item.path().filename().string()));
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      // The two vectors grow together, so an index means the same store in GetNames and GetItems.
      fNames.push_back(name);
      fStores.push_back(MakeRef<TKxCryptCertSystemStore>(folder, name));
    }
  }
  String ClassName() const override { return u"TKxCryptCertSystemStores"; }

  int Count() override { return static_cast<int>(fNames.size()); }
  String GetNames(int AIndex) override {
    Assert(AIndex >= 0 && AIndex < Count(), SKALCryptObjectsUnit, __LINE__);
    return fNames[static_cast<std::size_t>(AIndex)];
  }
  // The name is matched without regard to case, and the first hit wins: with folders "My" and "my"
  // both present, "My" sorts first and is returned. An unknown name gives null.
  Ref<IKxCryptCertStore> GetStores(StringView AName) override {
    for (const auto& store : fStores)
      if (SameText(store->Name(), AName)) return store;
    return nullptr;
  }
  Ref<IKxCryptCertStore> GetItems(int AIndex) override {
    Assert(AIndex >= 0 && AIndex < Count(), SKALCryptObjectsUnit, __LINE__);
    return fStores[static_cast<std::size_t>(AIndex)];
  }

 private:
  std::vector<String> fNames;
  std::vector<Ref<IKxCryptCertStore>> fStores;
};

// Gives access to the entry behind a public certificate interface. The result is a reference into
// the certificate object, so it is valid only while the caller keeps that certificate. Supports
// fills internals inside the asserted condition, so the condition must be evaluated in every
// build.
const TKxCryptStoreHandle::TEntry& ContextOf(const Ref<IKxCryptCertificate>& ACertificate) {
  Ref<IKxCryptCertificateInternals> internals;
  Assert(ACertificate && Supports<IKxCryptCertificateInternals>(ACertificate, internals), SKALCryptObjectsUnit,
         __LINE__);
  return internals->Context();
}

// Signs and verifies with the same set of properties. For a detached signature the content must be
// set before Verify too, since the signature does not carry it.
class TKxCryptSimpleSigner : public TInterfacedObject, public IKxCryptSimpleSigner {
  KX_IMPLEMENTS(TInterfacedObject, IKxCryptSimpleSigner)
 public:
  String ClassName() const override { return u"TKxCryptSimpleSigner"; }
  TBytes GetContent() override { return fContent; }
  Ref<IKxCryptCertificate> GetCertificate() override { return fCertificate; }
  bool GetDetached() override { return fDetached; }
  TKxCryptAlgorithm GetHashAlgorithm() override { return fHashAlgorithm; }
  bool GetEncodeBase64() override { return fEncodeBase64; }
  void SetContent(const TBytes& AValue) override { fContent = AValue; }
  void SetCertificate(const Ref<IKxCryptCertificate>& AValue) override { fCertificate = AValue; }
  void SetDetached(bool AValue) override { fDetached = AValue; }
  void SetHashAlgorithm(TKxCryptAlgorithm AValue) override { fHashAlgorithm = AValue; }
  void SetEncodeBase64(bool AValue) override { fEncodeBase64 = AValue; }

  TBytes Sign() override {
    const auto& context = ContextOf(fCertificate);
    // The algorithm is checked before the key, so when both are unusable the caller sees
    // NTE_BAD_ALGID.
    const char* digest = DigestName(fHashAlgorithm);
    if (!context.Key) RaiseCryptoAPI(CRYPT_E_NO_KEY_PROPERTY, u"Cannot find object or property.");
    TBytes message =
        CryptoCall([&] { return CmsSign(fContent, *context.Certificate, *context.Key, digest, fDetached); });
    return fEncodeBase64 ? AsciiBytes(KRLBase64::EncodeBase64(message)) : message;
  }
  bool Verify(const TBytes& ASign) override {
    // The flag concerns only the signature passed in; fContent is used as it stands. It must match
    // the setting under which the signature was made.
    TBytes message = fEncodeBase64 ? KRLBase64::DecodeBase64(AsciiText(ASign)) : ASign;
    TBytes decoded;
    bool result = CmsVerify(message, fContent, fDetached, &decoded);
    // The decoded content is stored whatever the result, so DecodedMessage has to be read together
    // with it. A detached check leaves the value of an earlier call.
    if (!fDetached) fDecodedMessage = decoded;
    return result;
  }
  TBytes DecodedMessage() override { return fDecodedMessage; }

 private:
  TBytes fContent;
  Ref<IKxCryptCertificate> fCertificate;
  bool fDetached = false;
  TKxCryptAlgorithm fHashAlgorithm = algRSA_SHA1RSA;
  bool fEncodeBase64 = false;
  TBytes fDecodedMessage;
};

// Encrypts for the certificate set on it, or decrypts with the keys of a store. Decrypt does not
// use the certificate or algorithm properties.
class TKxCryptSimpleEncrypter : public TInterfacedObject, public IKxCryptSimpleEncrypter {
  KX_IMPLEMENTS(TInterfacedObject, IKxCryptSimpleEncrypter)
 public:
  String ClassName() const override { return u"TKxCryptSimpleEncrypter"; }
  TBytes GetContent() override { return fContent; }
  Ref<IKxCryptCertificate> GetCertificate() override { return fCertificate; }
  TKxCryptAlgorithm GetEncryptAlgorithm() override { return fEncryptAlgorithm; }
  bool GetEncodeBase64() override { return fEncodeBase64; }
  void SetContent(const TBytes& AValue) override {
    // Empty content is refused here, when it is set, and not at Encrypt or Decrypt.
    Assert(!AValue.empty(), SKALCryptObjectsUnit, __LINE__);
    fContent = AValue;
  }
  void SetCertificate(const Ref<IKxCryptCertificate>& AValue) override { fCertificate = AValue; }
  void SetEncryptAlgorithm(TKxCryptAlgorithm AValue) override { fEncryptAlgorithm = AValue; }
  void SetEncodeBase64(bool AValue) override { fEncodeBase64 = AValue; }

  TBytes Encrypt() override {
    const auto& context = ContextOf(fCertificate);
    const char* cipher = CipherName(fEncryptAlgorithm);
    TBytes message = CryptoCall([&] { return CmsEncrypt(fContent, *context.Certificate, cipher); });
    return fEncodeBase64 ? AsciiBytes(KRLBase64::EncodeBase64(message)) : message;
  }
  // The content is the encrypted message here, as the caller set it.
  TBytes Decrypt(const Ref<IKxCryptCertStore>& AStore) override {
    TBytes message = fEncodeBase64 ? KRLBase64::DecodeBase64(AsciiText(fContent)) : fContent;
    Ref<IKxCryptCertStoreInternals> internals;
    HCERTSTORE store;
    // The handle stays null when no store is given or it lacks the internal interface; that then
    // ends in the same error as a store without private keys.
    if (AStore && Supports<IKxCryptCertStoreInternals>(AStore, internals)) store = internals->Store();
    std::vector<std::pair<std::shared_ptr<TX509Certificate>, std::shared_ptr<TPrivateKey>>> keys;
    if (store)
      for (const auto& entry : store->Entries)
        if (entry.Key) keys.emplace_back(entry.Certificate, entry.Key);
    if (keys.empty())
      RaiseCryptoAPI(CRYPT_E_NO_DECRYPT_CERT, u"Cannot find the certificate and private key to use for decryption.");
    return CryptoCall([&] { return CmsDecrypt(message, keys); });
  }

 private:
  TBytes fContent;
  Ref<IKxCryptCertificate> fCertificate;
  TKxCryptAlgorithm fEncryptAlgorithm = algRSA_DES_EDE3_CBC;
  bool fEncodeBase64 = false;
};

}  // namespace

// The argument indexes the table directly, so it must be one of the enum's values, 0 to 12.
String KxCryptAlgorithmOID(TKxCryptAlgorithm AAlgorithm) { return kAlgorithms[AAlgorithm].oid; }
String KxCryptAlgorithmText(TKxCryptAlgorithm AAlgorithm) { return kAlgorithms[AAlgorithm].text; }

String KxCryptStoreLocationFolder(TKxCryptCertSystemStoreLocation ALocation) {
  return KRLSystem::GetUserTollanAppDataPath() + u"/Kestrel/CertStores/" + kLocationNames[ALocation];
}

// Each call builds a new object and reads the folders again, so calling it anew is the way to see
// changed files.
Ref<IKxCryptCertStores> TKxCrypt::GetCertSystemStores(TKxCryptCertSystemStoreLocation ALocation) {
  return MakeRef<TKxCryptCertSystemStores>(ALocation);
}

// Uses a new signer for each call, so no settings carry over between messages. With ADetached the
// result holds the signature without the content, which the verifier must then supply.
TBytes TKxCrypt::SignMessage(const TBytes& AMessage, const Ref<IKxCryptCertificate>& ACert,
                             TKxCryptAlgorithm AHashAlgorithm, bool ADetached, bool AEncodeBase64) {
  Assert(ACert != nullptr, SKALCryptObjectsUnit, __LINE__);
  Ref<IKxCryptSimpleSigner> signer = CreateSimpleSigner();
  signer->SetContent(AMessage);
  signer->SetCertificate(ACert);
  signer->SetHashAlgorithm(AHashAlgorithm);
  signer->SetDetached(ADetached);
  signer->SetEncodeBase64(AEncodeBase64);
  return signer->Sign();
}

TBytes TKxCrypt::EncryptMessage(const TBytes& AMessage, const Ref<IKxCryptCertificate>& ACert,
                                TKxCryptAlgorithm AEncryptAlgorithm, bool AEncodeBase64) {
  Assert(ACert != nullptr, SKALCryptObjectsUnit, __LINE__);
  Ref<IKxCryptSimpleEncrypter> encrypter = CreateSimpleEncrypter();
  // An empty message stops at the assertion in SetContent.
  encrypter->SetContent(AMessage);
  encrypter->SetCertificate(ACert);
  encrypter->SetEncryptAlgorithm(AEncryptAlgorithm);
  encrypter->SetEncodeBase64(AEncodeBase64);
  return encrypter->Encrypt();
}

Ref<IKxCryptSimpleSigner> TKxCrypt::CreateSimpleSigner() { return MakeRef<TKxCryptSimpleSigner>(); }
Ref<IKxCryptSimpleEncrypter> TKxCrypt::CreateSimpleEncrypter() { return MakeRef<TKxCryptSimpleEncrypter>(); }

}  // namespace kx
