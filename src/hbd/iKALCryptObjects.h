// Certificate stores, certificates, and signed or encrypted messages (PKCS #7) as counted
// interfaces, with TKxCrypt as the entry point. The Linux build keeps a system store as a folder
// <config>/TOLLAN Software/Kestrel/CertStores/<location>/<store> holding PEM or DER certificates
// (*.pem, *.crt, *.cer, *.der); a certificate's private key is in the same PEM file or beside it
// as <name>.key. Stores list in name order, certificates in file-name order. A certificate has
// key-provider information exactly when it has a private key: the provider "OpenSSL" of type 1
// unless SetProviderInfo wrote another into <name>.prov. Stores have no localized names. Each
// location reads the folder of its own name. Serial numbers keep their DER integer's leading zero.
// Messages are CMS as OpenSSL writes them; verification checks the signature only. Algorithms
// OpenSSL 3 does not offer (MD2, RC5, and MD4, RC2, RC4 without its legacy provider), and a
// digest given as a cipher or the reverse, raise the CryptoAPI-style error with NTE_BAD_ALGID.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/crypto/Cms.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

inline constexpr StringView SKALCryptObjectsUnit = u"adopted/kal/iKALCryptObjects";

enum TKxCryptCertSystemStoreLocation {
  csslCurrentUser,
  csslLocalMachine,
  csslCurrentService,
  csslServices,
  csslUsers,
  csslCurrentUserGroupPolicy,
  csslLocalMachineGroupPolicy,
  csslLocalMachineEnterprise
};

enum TKxCryptAlgorithm {
  algRSA_RSA,
  algRSA_MD2RSA,
  algRSA_MD4RSA,
  algRSA_MD5RSA,
  algRSA_SETOAEP_RSA,
  algRSA_SHA1RSA,
  algRSA_SHA256RSA,
  algRSA_SHA384RSA,
  algRSA_SHA512RSA,
  algRSA_RC2CBC,
  algRSA_RC4,
  algRSA_DES_EDE3_CBC,
  algRSA_RC5_CBCPad
};

// The object identifier and the display text of an algorithm.
String KxCryptAlgorithmOID(TKxCryptAlgorithm AAlgorithm);
String KxCryptAlgorithmText(TKxCryptAlgorithm AAlgorithm);
// The folder of a location's stores (the name is the location's without "cssl").
String KxCryptStoreLocationFolder(TKxCryptCertSystemStoreLocation ALocation);

KX_EXCEPTION_CLASS(ECryptoObjectsException, Exception);

// The opened store: its folder and what it held when opened. Absent when the folder is missing.
struct TKxCryptStoreHandle {
  String Folder;
  struct TEntry {
    String FileName;
    std::shared_ptr<TX509Certificate> Certificate;
    std::shared_ptr<TPrivateKey> Key;
  };
  std::vector<TEntry> Entries;
};
using HCERTSTORE = std::shared_ptr<TKxCryptStoreHandle>;

class IKxCryptCertificates;
class IKxCryptCertificate;

class IKxCryptCertStore : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{44515486-9990-4E0D-ACFF-74251B01BBA4}");
  virtual String Name() = 0;
  virtual String DisplayName() = 0;
  virtual Ref<IKxCryptCertificates> Certificates() = 0;
};

class IKxCryptCertStoreInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{7052C127-0696-4B80-8D66-2F7508324C11}");
  virtual HCERTSTORE Store() = 0;
};

class IKxCryptCertStores : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{8C0A7424-CE85-424B-836A-DE9E206F57FA}");
  virtual int Count() = 0;
  virtual String GetNames(int AIndex) = 0;
  virtual Ref<IKxCryptCertStore> GetStores(StringView AName) = 0;
  virtual Ref<IKxCryptCertStore> GetItems(int AIndex) = 0;
};

class IKxCryptCertificates : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C74997A0-37BB-4DBF-8324-52FF48368896}");
  virtual Ref<IKxCryptCertificate> GetItems(int AIndex) = 0;
  virtual int Count() = 0;
  virtual int IndexOf(const Ref<IKxCryptCertificate>& ACertificate) = 0;
  virtual int IndexOf(StringView AHash) = 0;
};

class IKxCryptCertificate : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{D4720F33-217D-4317-8F17-D1898A82ED87}");
  virtual String SubjectName() = 0;
  virtual String IssuerName() = 0;
  virtual TDateTime ValidFrom() = 0;
  virtual TDateTime ValidTo() = 0;
  virtual String DisplayName() = 0;
  virtual String Hash() = 0;
  virtual Ref<IKxCryptCertStore> Store() = 0;
  virtual String SerialNumber() = 0;
  virtual String DescriptionName() = 0;
  virtual String ProviderName() = 0;
  virtual int ProviderType() = 0;
};

class IKxCryptCertificateInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{293819C3-A5AF-468E-A603-1A582F26D731}");
  virtual const TKxCryptStoreHandle::TEntry& Context() = 0;
  virtual bool HasAccessState() = 0;
  virtual void SetProviderInfo(StringView AProviderName, int AProviderType) = 0;
};

class IKxCryptSimpleSigner : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{BA285013-4D0F-42EA-BF74-30935BA05038}");
  virtual TBytes GetContent() = 0;
  virtual Ref<IKxCryptCertificate> GetCertificate() = 0;
  virtual bool GetDetached() = 0;
  virtual TKxCryptAlgorithm GetHashAlgorithm() = 0;
  virtual bool GetEncodeBase64() = 0;
  virtual void SetContent(const TBytes& AValue) = 0;
  virtual void SetCertificate(const Ref<IKxCryptCertificate>& AValue) = 0;
  virtual void SetDetached(bool AValue) = 0;
  virtual void SetHashAlgorithm(TKxCryptAlgorithm AValue) = 0;
  virtual void SetEncodeBase64(bool AValue) = 0;
  virtual TBytes Sign() = 0;
  virtual bool Verify(const TBytes& ASign) = 0;
  virtual TBytes DecodedMessage() = 0;
};

class IKxCryptSimpleEncrypter : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{AF985BF4-ECDA-403C-9342-0A7D9577AE73}");
  virtual TBytes GetContent() = 0;
  virtual Ref<IKxCryptCertificate> GetCertificate() = 0;
  virtual TKxCryptAlgorithm GetEncryptAlgorithm() = 0;
  virtual bool GetEncodeBase64() = 0;
  virtual void SetContent(const TBytes& AValue) = 0;
  virtual void SetCertificate(const Ref<IKxCryptCertificate>& AValue) = 0;
  virtual void SetEncryptAlgorithm(TKxCryptAlgorithm AValue) = 0;
  virtual void SetEncodeBase64(bool AValue) = 0;
  virtual TBytes Encrypt() = 0;
  virtual TBytes Decrypt(const Ref<IKxCryptCertStore>& AStore) = 0;
};

class TKxCrypt {
 public:
  TKxCrypt() = delete;
  static Ref<IKxCryptCertStores> GetCertSystemStores(TKxCryptCertSystemStoreLocation ALocation);
  static TBytes SignMessage(const TBytes& AMessage, const Ref<IKxCryptCertificate>& ACert,
                            TKxCryptAlgorithm AHashAlgorithm, bool ADetached, bool AEncodeBase64);
  static TBytes EncryptMessage(const TBytes& AMessage, const Ref<IKxCryptCertificate>& ACert,
                               TKxCryptAlgorithm AEncryptAlgorithm, bool AEncodeBase64);
  static Ref<IKxCryptSimpleSigner> CreateSimpleSigner();
  static Ref<IKxCryptSimpleEncrypter> CreateSimpleEncrypter();
};

}  // namespace kx
