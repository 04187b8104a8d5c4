/*
 * Tests how images are told apart by their first bytes, how a graphic object is made from a type,
 * a class name or a stream, and how bitmap bytes become icon bytes. Small helpers build bitmap
 * files in memory, so the expected sizes and offsets follow from the width, height and depth of
 * each case. Two pieces of process-wide state run through the tests: the registered picture
 * classes, which tests that depend on them reset first, and the installed bitmap codec, which the
 * last test replaces and then removes.
 */
#include "app/KxImageSeam.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace kx {
namespace {

// Low byte first, as bitmap files store numbers: 0x1234 is appended as 34 12.
void Put16(TBytes& A, std::uint16_t AValue) {
  A.push_back(static_cast<std::uint8_t>(AValue));
  A.push_back(static_cast<std::uint8_t>(AValue >> 8));
}
void Put32(TBytes& A, std::uint32_t AValue) {
  for (int i = 0; i < 4; ++i) A.push_back(static_cast<std::uint8_t>(AValue >> (8 * i)));
}
// Reads back what Put32 writes, starting at the highest byte so that each shift makes room for the
// next lower one. Four bytes must exist from AAt on; nothing checks it here.
std::uint32_t U32(const TBytes& A, std::size_t AAt) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | A[AAt + static_cast<std::size_t>(i)];
  return v;
}

// A bottom-up bitmap file of AWidth x AHeight at ABitCount bits, with AColours palette entries.
TBytes Bitmap(std::int32_t AWidth, std::int32_t AHeight, std::uint16_t ABitCount, std::uint32_t AColours = 0,
              std::uint32_t ACompression = 0) {
  // Rows are padded to whole 32-bit words. Three pixels at 24 bits are 72 bits: (72 + 31) / 32 = 3
  // words, so 12 bytes instead of 9.
  const std::uint32_t stride = ((static_cast<std::uint32_t>(AWidth) * ABitCount + 31) / 32) * 4;
  // A negative height marks a top-down bitmap. Only its magnitude counts for the size, while the
  // header below keeps the sign.
  const std::uint32_t pixels = stride * static_cast<std::uint32_t>(AHeight < 0 ? -AHeight : AHeight);
  // Pixels follow the 14-byte file header, the 40-byte info header and four bytes per palette
  // entry: 54 without a palette, 1078 with 256 colours.
  const std::uint32_t offset = 14 + 40 + 4 * AColours;
  TBytes b{'B', 'M'};
  Put32(b, offset + pixels);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(AWidth));
  Put32(b, static_cast<std::uint32_t>(AHeight));
  Put16(b, 1);
  Put16(b, ABitCount);
  Put32(b, ACompression);
  Put32(b, pixels);
  // The last four header fields: both resolutions, colours used and colours important. Zero
  // colours used means a full palette for the depth, so a palette case has to pass 2, 16 or 256
  // colours for 1, 4 or 8 bits.
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  for (std::uint32_t i = 0; i < AColours; ++i) Put32(b, 0x00102030u + i);
  // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so pixels copied from
  // a slightly wrong offset do not compare equal.
  for (std::uint32_t i = 0; i < pixels; ++i) b.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return b;
}

using GT = KCLGraphic::TGraphicType;

// The signatures sit at fixed places from the stream's start, wherever the stream stands.
TEST(ImageSeam, SignaturesAreComparedFromTheStartAndThePositionIsKept) {
  const struct {
    const char* what;
    TBytes bytes;
    GT type;
  } cases[] = {
      {"gif", {'G', 'I', 'F', '8', '7', 'a'}, KCLGraphic::gtGif},
      {"gif signature only", {'G', 'I', 'F', '8'}, KCLGraphic::gtGif},
      {"gif cut short", {'G', 'I', 'F'}, KCLGraphic::gtUnknown},
      {"bitmap", {'B', 'M', 0, 0}, KCLGraphic::gtBmp},
      {"lower-case bm", {'b', 'm'}, KCLGraphic::gtUnknown},
      {"one byte B", {'B'}, KCLGraphic::gtUnknown},
      {"empty", {}, KCLGraphic::gtUnknown},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, KCLGraphic::gtJpg},
      {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A}, KCLGraphic::gtPng},
      {"png text at the start", {'P', 'N', 'G', 0x0D}, KCLGraphic::gtUnknown},
      {"any first byte before PNG", {0x00, 'P', 'N', 'G'}, KCLGraphic::gtPng},
      {"icon", {0, 0, 1, 0, 1, 0}, KCLGraphic::gtIco},
      {"icon header of four bytes", {0, 0, 1, 0}, KCLGraphic::gtIco},
      {"icon header cut short", {0, 0, 1}, KCLGraphic::gtUnknown},
      {"cursor", {0, 0, 2, 0, 1, 0}, KCLGraphic::gtUnknown},
      {"emf", {1, 0, 0, 0, 0x6C, 0}, KCLGraphic::gtEmf},
      {"emf signature only", {1, 0}, KCLGraphic::gtEmf},
      {"text", {'h', 'e', 'l', 'l', 'o'}, KCLGraphic::gtUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBytesStream stream(c.bytes);
    // Start, end and middle of the stream. A test that read from the current position would miss
    // the signature at the end, and one that forgot to restore it would fail the position checks.
    for (const std::int64_t position : {std::int64_t{0}, static_cast<std::int64_t>(c.bytes.size()),
                                        static_cast<std::int64_t>(c.bytes.size() / 2)}) {
      stream.SetPosition(position);
      EXPECT_EQ(KCLGraphic::GetImageGraphicType(&stream), c.type);
      EXPECT_EQ(stream.Position(), position);
      EXPECT_EQ(KCLGraphic::IsItImage(&stream), c.type != KCLGraphic::gtUnknown);
      // The overloads taking a reference are used here; the next test goes through the pointer
      // ones.
      EXPECT_EQ(KCLGraphic::IsItBmp(stream), c.type == KCLGraphic::gtBmp);
      EXPECT_EQ(KCLGraphic::IsItIco(stream), c.type == KCLGraphic::gtIco);
      EXPECT_EQ(stream.Position(), position);
    }
  }
}

// Asks every single-format test about every signature, so each row also proves that the other five
// say no. The last row holds the same byte values as the icon signature in another order, which
// must match nothing.
TEST(ImageSeam, EachTestLooksOnlyAtItsOwnSignature) {
  struct Case {
    const char* what;
    TBytes bytes;
    bool gif, bmp, jpg, png, ico, emf;
  };
  const Case cases[] = {
      {"gif", {'G', 'I', 'F', '8'}, true, false, false, false, false, false},
      {"bitmap", {'B', 'M'}, false, true, false, false, false, false},
      {"jpeg", {0xFF, 0xD8}, false, false, true, false, false, false},
      {"png", {0x89, 'P', 'N', 'G'}, false, false, false, true, false, false},
      {"icon", {0, 0, 1, 0}, false, false, false, false, true, false},
      {"emf", {1, 0, 0, 0}, false, false, false, false, false, true},
      {"nothing", {0, 1, 0, 0}, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBytesStream stream(c.bytes);
    EXPECT_EQ(KCLGraphic::IsItGif(&stream), c.gif);
    EXPECT_EQ(KCLGraphic::IsItBmp(&stream), c.bmp);
    EXPECT_EQ(KCLGraphic::IsItJpg(&stream), c.jpg);
    EXPECT_EQ(KCLGraphic::IsItPng(&stream), c.png);
    EXPECT_EQ(KCLGraphic::IsItIco(&stream), c.ico);
    EXPECT_EQ(KCLGraphic::IsItEmf(&stream), c.emf);
  }
}

TEST(ImageSeam, IconBytesNeedTheWholeHeader) {
  const struct {
    TBytes bytes;
    bool ico;
  } cases[] = {{{}, false},           {{0}, false},           {{0, 0, 1}, false},   {{0, 0, 1, 0}, true},
               {{0, 0, 1, 0, 9}, true}, {{0, 0, 2, 0}, false}, {{1, 0, 1, 0}, false}};
  for (const auto& c : cases) EXPECT_EQ(KCLGraphic::IsItIco(c.bytes), c.ico) << c.bytes.size();
}

// Recognition ignores neither case nor a trailing space. The class made can differ from the name
// asked for: "TKxGDIPPicture" counts as JPEG and yields a TJPEGImage, while "TPngImage", the class
// made for "TPNGImage", is itself not a recognised name.
TEST(ImageSeam, ClassNamesAreComparedExactly) {
  const struct {
    const char16_t* name;
    GT type;
    // Null where the name is unknown and no graphic may be made.
    const char16_t* made;
  } cases[] = {
      {u"TGIFImage", KCLGraphic::gtGif, u"TGIFImage"},    {u"TBitmap", KCLGraphic::gtBmp, u"TBitmap"},
      {u"TJPEGImage", KCLGraphic::gtJpg, u"TJPEGImage"},  {u"TKxGDIPPicture", KCLGraphic::gtJpg, u"TJPEGImage"},
      {u"TPNGImage", KCLGraphic::gtPng, u"TPngImage"},    {u"TIcon", KCLGraphic::gtIco, u"TIcon"},
      {u"TMetafile", KCLGraphic::gtEmf, u"TMetafile"},    {u"TPngImage", KCLGraphic::gtUnknown, nullptr},
      {u"tbitmap", KCLGraphic::gtUnknown, nullptr},       {u"TJpegImage", KCLGraphic::gtUnknown, nullptr},
      {u"", KCLGraphic::gtUnknown, nullptr},              {u"TBitmap ", KCLGraphic::gtUnknown, nullptr},
  };
  // Without the visual layer, the platform's own PNG and JPEG classes are the registered ones.
  TPicture::ResetFileFormats();
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.name));
    EXPECT_EQ(KCLGraphic::GetImageGraphicType(String(c.name)), c.type);
    const auto graphic = KCLGraphic::NewGraphic(String(c.name));
    if (c.made == nullptr) {
      EXPECT_EQ(graphic, nullptr);
    } else {
      // Must stop the test on null, as the next line dereferences the graphic.
      ASSERT_NE(graphic, nullptr);
      EXPECT_EQ(graphic->ClassName(), c.made);
    }
  }
}

TEST(ImageSeam, NewGraphicTakesTheClassRegisteredForPngAndJpeg) {
  // Differs from its base only in the reported name, which shows whose factory was used.
  class TOtherPng : public TPngImage {
   public:
    String ClassName() const override { return u"TOtherPng"; }
  };
  TPicture::RegisterFileFormat(u"PNG", u"png", &MakeGraphic<TOtherPng>);
  EXPECT_EQ(KCLGraphic::NewGraphic(KCLGraphic::gtPng)->ClassName(), u"TOtherPng");
  // Puts the standard classes back, both for the check that follows and so that the replacement
  // does not reach later tests in the same process.
  TPicture::ResetFileFormats();
  EXPECT_EQ(KCLGraphic::NewGraphic(KCLGraphic::gtPng)->ClassName(), u"TPngImage");
  EXPECT_EQ(KCLGraphic::NewGraphic(KCLGraphic::gtUnknown), nullptr);
}

TEST(ImageSeam, NewGraphicFromAStreamKeepsThePositionAlsoWhenLoadingFails) {
  TPicture::ResetFileFormats();
  TBytesStream bitmap(Bitmap(2, 2, 24));
  // Inside the file header: loading has to go back to the start by itself and return here
  // afterwards.
  bitmap.SetPosition(5);
  auto made = KCLGraphic::NewGraphic(&bitmap, true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ClassName(), u"TBitmap");
  EXPECT_EQ(made->Width(), 2);
  EXPECT_EQ(bitmap.Position(), 5);

  // With false the stream only decides the class; the graphic comes back without content.
  made = KCLGraphic::NewGraphic(&bitmap, false);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->Empty());
  EXPECT_EQ(bitmap.Position(), 5);

  TBytesStream text(TBytes{'t', 'e', 'x', 't'});
  text.SetPosition(3);
  // An unrecognised signature gives null rather than an exception, even when loading is asked for.
  EXPECT_EQ(KCLGraphic::NewGraphic(&text, true), nullptr);
  EXPECT_EQ(text.Position(), 3);

  // Recognised but broken: the load raises and the position is still put back.
  TBytesStream broken(TBytes{'B', 'M', 1, 2, 3});
  broken.SetPosition(4);
  EXPECT_ANY_THROW(KCLGraphic::NewGraphic(&broken, true));
  EXPECT_EQ(broken.Position(), 4);
}

TEST(ImageSeam, AMissingStreamIsAProgrammingError) {
  // A typed null pointer, so that the calls select the overloads taking a stream pointer.
  TStream* none = nullptr;
  const std::function<void()> calls[] = {
      [&] { KCLGraphic::IsItBmp(none); },        [&] { KCLGraphic::IsItIco(none); },
      [&] { KCLGraphic::GetImageGraphicType(none); }, [&] { KCLGraphic::NewGraphic(none, false); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& E) {
      // The assertion text must name the unit it was raised in. An exception of another type is
      // not caught here and fails the test.
      EXPECT_NE(E.Message().find(u"kx/kcl/iKCLGraphic"), String::npos);
    }
  }
}

// Small real files, and what libmagic says they are (file --mime-type, and file's description
// for the EMF, which has no image MIME type in libmagic).
TEST(ImageSeam, RealFilesAreRecognisedAsLibmagicRecognisesThem) {
  // Found beside this source file through the path known at compile time, so the source tree must
  // be present when the test runs.
  const std::filesystem::path folder = std::filesystem::path(__FILE__).parent_path() / "data" / "images";
  const struct {
    const char* file;
    const char* magic;
    GT type;
    // Whether loading is tried as well; the other rows check recognition only.
    bool loads;
  } cases[] = {
      {"red.gif", "image/gif", KCLGraphic::gtGif, false},
      {"red-green.bmp", "image/bmp", KCLGraphic::gtBmp, true},
      {"quadrants.jpg", "image/jpeg", KCLGraphic::gtJpg, true},
      {"red-green.png", "image/png", KCLGraphic::gtPng, true},
      {"red.ico", "image/vnd.microsoft.icon", KCLGraphic::gtIco, true},
      {"empty.emf", "Windows Enhanced Metafile", KCLGraphic::gtEmf, false},
      {"notes.txt", "text/plain", KCLGraphic::gtUnknown, false},
  };
  // Without the tool the comparison with libmagic is skipped, and the rest of each case still
  // runs.
  const bool haveFile = std::filesystem::exists("/usr/bin/file");
  TPicture::ResetFileFormats();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path path = folder / c.file;
    if (haveFile) {
      // A slash in the expected text marks a MIME type; without one the tool's plain description
      // is requested.
      const bool mime = std::string(c.magic).find('/') != std::string::npos;
      const std::string command =
          std::string("/usr/bin/file -b ") + (mime ? "--mime-type " : "") + "'" + path.string() + "'";
      std::string answer;
      if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) answer += buffer;
        pclose(pipe);
      }
      // Passes when the answer begins with the expected text, which allows for the trailing
      // newline and further description. A pipe that could not be opened leaves the answer empty
      // and fails.
      EXPECT_EQ(answer.rfind(c.magic, 0), 0u) << answer;
    }
    std::ifstream in(path, std::ios::binary);
    const TBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file reads as no bytes and is caught here.
    ASSERT_FALSE(bytes.empty());
    TBytesStream stream(bytes);
    EXPECT_EQ(KCLGraphic::GetImageGraphicType(&stream), c.type);
    if (c.loads) {
      const auto graphic = KCLGraphic::NewGraphic(&stream, true);
      ASSERT_NE(graphic, nullptr);
      EXPECT_GT(graphic->Width(), 0);
    }
  }
}

TEST(ImageSeam, BitmapBecomesAnIconWithTheSamePixels) {
  // The sizes reach the edges: 33 pixels need a second mask word per row, and 300 do not fit the
  // icon's one-byte width.
  const struct {
    std::int32_t width, height;
    std::uint16_t bits;
    std::uint32_t colours;
  } cases[] = {{2, 2, 24, 0}, {3, 5, 32, 0}, {16, 16, 8, 256}, {33, 2, 1, 2}, {300, 1, 4, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
    const TBytes bmp = Bitmap(c.width, c.height, c.bits, c.colours);
    const TKxBitmapInfo info = BitmapCodec()->DecodeBitmap(bmp);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.BitCount, c.bits);

    const TBytes ico = BitmapCodec()->ConvertBitmapToIcon(bmp);
    TBytesStream stream(ico);
    EXPECT_TRUE(KCLGraphic::IsItIco(stream));
    // The directory entry has one byte for the width, and 0 stands for 256 or more, so 300 is
    // stored as 0.
    EXPECT_EQ(ico[6], c.width >= 256 ? 0 : c.width);
    EXPECT_EQ(ico[7], c.height);
    // The number of colours, 2 for 1 bit and 16 for 4 bits; from 8 bits on it is 0.
    EXPECT_EQ(ico[8], c.bits < 8 ? 1 << c.bits : 0);
    // The image follows the 6-byte icon header and one 16-byte directory entry, 22 bytes together.
    EXPECT_EQ(U32(ico, 14), ico.size() - 22);  // bytes of the image
    EXPECT_EQ(U32(ico, 18), 22u);              // where it starts
    EXPECT_EQ(U32(ico, 22), 40u);
    // An icon's header counts the colour rows and the mask rows, hence twice the height.
    EXPECT_EQ(U32(ico, 22 + 8), static_cast<std::uint32_t>(c.height * 2));
    // Colour table and pixels as they were, then an opaque mask.
    const std::size_t body = bmp.size() - 54;
    // Headers end at 62 in the icon (22 + 40) and at 54 in the bitmap (14 + 40).
    EXPECT_EQ(std::memcmp(ico.data() + 62, bmp.data() + 54, body), 0);
    // One bit per pixel, each row padded to 32 bits: 33 x 2 gives 8 bytes a row, 16 in all.
    const std::size_t mask = ((static_cast<std::size_t>(c.width) + 31) / 32) * 4 * static_cast<std::size_t>(c.height);
    EXPECT_EQ(ico.size(), 62 + body + mask);
    for (std::size_t i = 62 + body; i < ico.size(); ++i) ASSERT_EQ(ico[i], 0);
  }
}

TEST(ImageSeam, WhatIsNotAnUncompressedBitmapIsRefused) {
  TBytes truncated = Bitmap(4, 4, 24);
  truncated.pop_back();
  TBytes zeroWidth = Bitmap(1, 1, 24);
  // Low byte of the width, after the 14-byte file header and the 4-byte header size; it was 1, so
  // the width becomes 0.
  zeroWidth[18] = 0;
  TBytes badDepth = Bitmap(1, 1, 24);
  // Low byte of the bit count, 14 bytes into the info header.
  badDepth[28] = 7;
  const struct {
    const char* what;
    TBytes bytes;
    // Decoding and converting differ in strictness: cut pixels, compression and top-down rows
    // still decode, but conversion must refuse every row of this table.
    bool decodes;
  } cases[] = {
      {"not a bitmap", {'G', 'I', 'F', '8', '9', 'a'}, false},
      {"header only", {'B', 'M', 0, 0, 0, 0}, false},
      {"pixels cut short", truncated, true},
      {"zero width", zeroWidth, false},
      {"seven bits a pixel", badDepth, false},
      {"run-length compressed", Bitmap(2, 2, 8, 256, 1), true},
      {"top-down", Bitmap(2, -2, 24), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.decodes)
      EXPECT_NO_THROW(BitmapCodec()->DecodeBitmap(c.bytes));
    else
      EXPECT_THROW(BitmapCodec()->DecodeBitmap(c.bytes), EInvalidGraphic);
    try {
      BitmapCodec()->ConvertBitmapToIcon(c.bytes);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), u"Bitmap image is not valid");
    }
  }
}

TEST(ImageSeam, InstalledCodecAnswersUntilRemoved) {
  class TFixed : public TInterfacedObject, public IKxBitmapCodec {
    KX_IMPLEMENTS(TInterfacedObject, IKxBitmapCodec)
   public:
    TKxBitmapInfo DecodeBitmap(const TBytes&) override { return {7, 7, 24, 0}; }
    TBytes ConvertBitmapToIcon(const TBytes&) override { return {1, 2, 3}; }
  };
  SetBitmapCodec(MakeRef<TFixed>());
  // The input is empty, so these three bytes can only come from the installed codec.
  EXPECT_EQ(BitmapCodec()->ConvertBitmapToIcon({}), (TBytes{1, 2, 3}));
  // Null takes the installed codec out again. The same empty input then raises, which shows that
  // the fixed answer is gone, and later tests do not meet it.
  SetBitmapCodec(nullptr);
  EXPECT_THROW(BitmapCodec()->ConvertBitmapToIcon({}), EInvalidGraphic);
}

}  // namespace
}  // namespace kx
