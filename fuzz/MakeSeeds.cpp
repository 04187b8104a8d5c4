// Writes the fuzz targets' seed inputs: well-formed examples of each boundary's format made by
// the framework's own writers, so that the fuzzer starts from inputs that pass the first checks.
// Usage: fuzz_make_seeds <output folder> [<folder of sample bank files>]
// Each target gets <output folder>/<target>/. With the sample folder, the bank files become XML
// seeds and the payment orders and statements of the module's seeds.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "backend/iTCPComm.h"
#include "backend/uData.h"
#include "core/KxInterfacedObjects.h"
#include "persist/uDataTree.h"
#include "persist/uKxParameters.h"
#include "platform/crypto/Cms.h"
#include "platform/rtl/Encoding.h"

namespace kx::fuzz {
namespace {

namespace fs = std::filesystem;

fs::path gOut;

void Put(const char* ATarget, const std::string& AName, const TBytes& ABytes) {
  const fs::path folder = gOut / ATarget;
  fs::create_directories(folder);
  std::ofstream file(folder / AName, std::ios::binary);
  file.write(reinterpret_cast<const char*>(ABytes.data()), static_cast<std::streamsize>(ABytes.size()));
}

TBytes Ascii(std::string_view AText) { return TBytes(AText.begin(), AText.end()); }

TBytes ReadFile(const fs::path& APath) {
  std::ifstream file(APath, std::ios::binary);
  return TBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TBytes Prefixed(std::uint8_t AFirst, const TBytes& ARest) {
  TBytes bytes{AFirst};
  bytes.insert(bytes.end(), ARest.begin(), ARest.end());
  return bytes;
}

TBytes ContentOf(TMemoryStream& AStream) {
  const auto* data = static_cast<const std::uint8_t*>(AStream.Memory());
  return TBytes(data, data + AStream.Size());
}

std::unique_ptr<TKxParameters> SampleParameters() {
  auto params = std::make_unique<TKxParameters>();
  params->GetOrCreateParam(dtString, u"ExportPath")->SetAsString(u"/tmp/out/");
  params->GetOrCreateParam(dtString, u"ImportPath")->SetAsString(u"/tmp/in/");
  params->GetOrCreateParam(dtInteger, u"StatementFileAfterProcess")->SetAsInteger(2);
  params->GetOrCreateParam(dtBoolean, u"SupportDefaultImportFileName")->SetAsBoolean(true);
  params->GetOrCreateParam(dtFloat, u"Rate")->SetAsFloat(1.25);
  TKxParameter* nested = params->GetOrCreateParam(dtList, u"Accounts");
  nested->GetOrCreateParam(dtString, u"IBAN")->SetAsString(u"SK3112000000198742637541");
  nested->GetOrCreateParam(dtInteger, u"Number")->SetAsInteger(42);
  return params;
}

void ParameterSeeds() {
  std::unique_ptr<TKxParameters> params = SampleParameters();
  Put("object_stream", "parameters", params->SaveToBytes());
  TKxParameters empty;
  Put("object_stream", "empty", empty.SaveToBytes());

  TMemoryStream super;
  params->SaveToSuperStream(super);
  Put("parameters", "super", Prefixed(0, ContentOf(super)));
  TKxParameters rows;
  for (int i = 0; i < 3; ++i) {
    TKxParameter* row = rows.GetOrCreateParam(dtList, u"R" + IntToStr(i));
    row->GetOrCreateParam(dtString, u"Name")->SetAsString(u"row " + IntToStr(i));
    row->GetOrCreateParam(dtInteger, u"Value")->SetAsInteger(i);
  }
  TMemoryStream rowsStream;
  rows.SaveRowsToStream(rowsStream);
  Put("parameters", "rows", Prefixed(1, ContentOf(rowsStream)));
  TMemoryStream rowsSuper;
  rows.SaveToSuperStream(rowsSuper);
  Put("parameters", "rows-super", Prefixed(0, ContentOf(rowsSuper)));
}

void DataTreeSeeds() {
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  tree->WriteInteger(u"Count", 7, 0);
  tree->WriteString(u"Name", u"Výpis", u"");
  tree->WriteFloat(u"Amount", 12.5, 0);
  tree->WriteBoolean(u"Done", true, false);
  tree->WriteData(u"Data", TBytes{1, 2, 3});
  tree->WriteStringAttribute(u"Kind", u"statement", u"");
  Ref<IKxDataTreeNode> child = tree->AddChild(u"Child");
  child->WriteInt64(u"Big", 1234567890123, 0);
  TMemoryStream stream;
  tree->SaveToStream(stream);
  Put("data_tree", "tree", ContentOf(stream));
}

// Writes the items in the form the fuzz target's reader takes them back.
class TSeedTCPWriter : public TKRLInterfacedObject, public IKxTCPWriter {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxTCPWriter)

 public:
  String ClassName() const override { return u"TSeedTCPWriter"; }
  TBytes Bytes;

  void BeginWrite() override {}
  void EndWrite() override {}
  void Send() override {}
  void WriteInteger(std::int32_t AValue) override {
    for (int i = 0; i < 4; ++i) Bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(AValue) >> (8 * i)));
  }
  void WriteString(StringView AValue) override {
    WriteInteger(static_cast<std::int32_t>(AValue.size()));
    for (char16_t c : AValue) {
      Bytes.push_back(static_cast<std::uint8_t>(c));
      Bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
  }
  void WriteFloat(double AValue) override {
    std::uint8_t raw[8];
    std::memcpy(raw, &AValue, 8);
    Bytes.insert(Bytes.end(), raw, raw + 8);
  }
  void WriteBinary(const void* AData, std::int32_t ASize) override {
    const auto* data = static_cast<const std::uint8_t*>(AData);
    if (ASize > 0) Bytes.insert(Bytes.end(), data, data + ASize);
  }
  void WriteBoolean(bool AValue) override { Bytes.push_back(AValue ? 1 : 0); }
  void WriteParameters(TKxParameters* AParams) override {
    TMemoryStream stream;
    if (AParams != nullptr) AParams->SaveToSuperStream(stream);
    WriteBytes(ContentOf(stream));
  }
  void WriteGuid(const TGUID& AValue) override { WriteBinary(&AValue, sizeof(AValue)); }
  void WriteOleVariant(const Variant&) override { WriteInteger(0); }
  void WriteInt64(std::int64_t AValue) override {
    WriteInteger(static_cast<std::int32_t>(AValue));
    WriteInteger(static_cast<std::int32_t>(AValue >> 32));
  }
  void WriteBytes(const TBytes& AValue) override {
    WriteInteger(static_cast<std::int32_t>(AValue.size()));
    WriteBinary(AValue.data(), static_cast<std::int32_t>(AValue.size()));
  }
  void HandleException(const Exception&) override {}
  std::int64_t GetBytesSent() override { return static_cast<std::int64_t>(Bytes.size()); }
};

void Structure(TKxCustomRowBuffer& ABuffer) {
  TKxRowBufferStructure* structure = ABuffer.Structure();
  structure->AddNewField().Init(u"S", dtString, 5);
  structure->AddNewField().Init(u"I", dtInteger, 0);
  structure->AddNewField().Init(u"B", dtVarBytes, 0);
  structure->AddNewField().Init(u"M", dtMemo, 0);
  structure->CalculateRecordSize();
}

void Fill(TKxCustomRowBuffer& ABuffer, int ASeed) {
  ABuffer.SetStrData(0, u"r" + IntToStr(ASeed));
  ABuffer.SetIntData(1, static_cast<std::int32_t>(ASeed));
  const TBytes bytes{1, 2, static_cast<std::uint8_t>(ASeed)};
  ABuffer.SetBlobData(2, bytes.data(), 3);
  TBytesStream memo(Ascii("memo"));
  ABuffer.SetMemoData(3, memo);
}

void RowBufferSeeds() {
  for (int full = 0; full < 2; ++full) {
    TKxRowBuffer single;
    Structure(single);
    Fill(single, 1);
    auto writer = MakeRef<TSeedTCPWriter>();
    if (full) single.NetSaveS(writer.get()); else single.NetSave(writer.get());
    Put("row_buffer_net", full ? "single-structure" : "single", Prefixed(0, writer->Bytes));

    TKxMultiRowsBuffer multi;
    Structure(multi);
    for (int row = 0; row < 3; ++row) {
      multi.NewRow();
      Fill(multi, row);
    }
    auto multiWriter = MakeRef<TSeedTCPWriter>();
    if (full) multi.NetSaveS(multiWriter.get()); else multi.NetSave(multiWriter.get());
    Put("row_buffer_net", full ? "multi-structure" : "multi", Prefixed(1, multiWriter->Bytes));
  }
}

void CmsSeeds(const fs::path& AFixtures) {
  const auto cert = TX509Certificate::FromBytes(ReadFile(AFixtures / "alice.pem"));
  const auto key = TPrivateKey::FromBytes(ReadFile(AFixtures / "alice.key"));
  if (!cert || !key) return;
  const TBytes content = Ascii("<Document>statement</Document>");
  Put("cms_verify", "attached", Prefixed(0, CmsSign(content, *cert, *key, "SHA256", false)));
  TBytes detached{static_cast<std::uint8_t>(1 | (content.size() << 1))};
  detached.insert(detached.end(), content.begin(), content.end());
  const TBytes signature = CmsSign(content, *cert, *key, "SHA256", true);
  detached.insert(detached.end(), signature.begin(), signature.end());
  Put("cms_verify", "detached", detached);
}

TBytes Utf16LE(std::u16string_view AText, bool AMark) {
  TBytes bytes;
  if (AMark) bytes = {0xFF, 0xFE};
  for (char16_t c : AText) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

void TextSeeds() {
  const auto line = [](std::uint8_t ANameLength, std::u16string_view AName, std::u16string_view ALine) {
    TBytes bytes{ANameLength};
    const TBytes name = Utf16LE(AName, false);
    bytes.insert(bytes.end(), name.begin(), name.end());
    const TBytes rest = Utf16LE(ALine, false);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
  };
  Put("command_line", "switches", line(5, u"Quiet", uR"(-Quiet /Log:"C:\a b\log.txt" --Mode=2 x)"));
  Put("command_line", "quotes", line(3, u"Cfg", uR"("a\"b" c\\"d e" -Cfg="q")"));

  const std::u16string ini = u"; comment\r\n[Log]\r\nLevel = 3\r\nFile=žltý.log\r\n[Data]\r\nHex=$1F\r\nFlag=0\r\n";
  TBytes utf8 = {0xEF, 0xBB, 0xBF};
  const std::string u8 = StringToUtf8(ini);
  utf8.insert(utf8.end(), u8.begin(), u8.end());
  Put("ini_file", "utf8", utf8);
  Put("ini_file", "utf16", Utf16LE(ini, true));
  Put("ini_file", "cp1250", TEncoding::GetEncoding(1250)->GetBytes(ini));
}

void XmlSeeds(const fs::path& AFolder, const char* APrefix) {
  if (!fs::is_directory(AFolder)) return;
  for (const auto& entry : fs::directory_iterator(AFolder)) {
    if (entry.path().extension() != ".xml") continue;
    const TBytes xml = ReadFile(entry.path());
    const std::string name = APrefix + entry.path().stem().string();
    Put("xml_document", name, Prefixed(1, xml));
    Put("xml_tree", name, xml);
  }
}

void XmlEncodingSeeds() {
  const std::u16string body = u"<Stmt><Nm>Účet ľudí</Nm><Amt Ccy=\"EUR\">10.50</Amt><Empty/></Stmt>";
  Put("xml_document", "utf8", Prefixed(1, Ascii(StringToUtf8(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body))));
  Put("xml_document", "utf16", Prefixed(1, Utf16LE(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, true)));
  Put("xml_document", "cp1250",
      Prefixed(1, TEncoding::GetEncoding(1250)->GetBytes(u"<?xml version=\"1.0\" encoding=\"windows-1250\"?>" + body)));
  Put("xml_tree", "utf16", Utf16LE(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, true));
  Put("xml_tree", "cp1250", TEncoding::GetEncoding(1250)->GetBytes(u"<?xml version=\"1.0\" encoding=\"windows-1250\"?>" + body));
}

void ZipSeeds(const fs::path& AFolder) {
  if (!fs::is_directory(AFolder)) return;
  for (const auto& entry : fs::directory_iterator(AFolder))
    if (entry.path().extension() == ".zip") Put("zip_archive", entry.path().stem().string(), ReadFile(entry.path()));
}

// A call sequence for the module: its own properties, the identity calls, then sending an order
// and receiving a statement read from the import folder.
void ModuleSeeds(const std::vector<TBytes>& AOrders, const std::vector<TBytes>& AStatements) {
  const auto length = [](TBytes& ABytes, const TBytes& AContent) {
    const std::size_t size = AContent.size() > 0xFFFF ? 0xFFFF : AContent.size();
    ABytes.push_back(static_cast<std::uint8_t>(size));
    ABytes.push_back(static_cast<std::uint8_t>(size >> 8));
    ABytes.insert(ABytes.end(), AContent.begin(), AContent.begin() + static_cast<std::ptrdiff_t>(size));
  };
  TBytes identity = {0, 40, 1, 5, 1, 5, 0, 4, 0, 0, 0, 0};
  Put("hbd_exports", "identity", identity);
  TBytes raw = {2};
  length(raw, SampleParameters()->SaveToBytes());
  raw.insert(raw.end(), {5, 1, 5, 0, 8});
  Put("hbd_exports", "raw-properties", raw);
  int index = 0;
  for (std::size_t i = 0; i < AOrders.size() || i < AStatements.size(); ++i, ++index) {
    // own properties: move-to folder name "m", after-process 1, flags 0, default name "d"
    TBytes calls = {3, 1, 'm', 0, 1, 0, 1, 'd', 0};
    calls.insert(calls.end(), {11, 2, 'S', 0, 'K', 0});
    if (i < AOrders.size()) {
      calls.push_back(6);
      length(calls, AOrders[i]);
    }
    if (i < AStatements.size()) {
      calls.insert(calls.end(), {7, 1, 's', 0});
      length(calls, AStatements[i]);
      calls.insert(calls.end(), {8, 9, 0, 9, 255, 5, 1});
    }
    Put("hbd_exports", "sequence" + std::to_string(index), calls);
  }
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder> [<sample folder>]\n", argv[0]);
    return 2;
  }
  gOut = argv[1];
  StartFramework();
  const fs::path source = KX_SOURCE_DIR;
  ParameterSeeds();
  DataTreeSeeds();
  RowBufferSeeds();
  CmsSeeds(source / "tests/hbd");
  TextSeeds();
  XmlEncodingSeeds();
  XmlSeeds(source / "tests/persist/data", "fixture-");
  ZipSeeds(source / "tests/platform/zip");
  std::vector<TBytes> orders{ReadFile(source / "tests/persist/data/pain001-order.xml")};
  std::vector<TBytes> statements{ReadFile(source / "tests/persist/data/camt053-statement.xml")};
  if (argc > 2) {
    XmlSeeds(argv[2], "sample-");
    for (const auto& entry : fs::directory_iterator(argv[2])) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("pain", 0) == 0) orders.push_back(ReadFile(entry.path()));
      if (name.rfind("camt", 0) == 0) statements.push_back(ReadFile(entry.path()));
    }
  }
  ModuleSeeds(orders, statements);
  StopFramework();
  return 0;
}

}  // namespace
}  // namespace kx::fuzz

int main(int argc, char** argv) {
  try {
    return kx::fuzz::Run(argc, argv);
  } catch (const kx::Exception& error) {
    std::fprintf(stderr, "%s\n", kx::StringToUtf8(error.Message()).c_str());
    return 1;
  }
}
