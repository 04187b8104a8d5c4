/*
 * Fills a picture from a named image list or from a resource, and decides which classes the
 * picture uses for PNG and JPG files. SetImageIndex is the step that loads from a list, so the
 * list name has to be set before it.
 */
#include "controls/uKCLImage.h"

#include "controls/uImageListACe.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace kx {

void TPNGImage::AssignTo(TPersistent* ADest) const {
  auto* bitmap = dynamic_cast<TBitmap*>(ADest);
  // The empty test must come before front(), which needs at least one chunk.
  if (bitmap == nullptr || Chunks().empty() || Chunks().front() != u"IHDR" || TransparencyMode() != ptmPartial) {
    TKCLPngImage::AssignTo(ADest);
    return;
  }
  // Emptied first so that both formats are set while there are no pixels to convert; the real size
  // is then allocated in 32 bits.
  bitmap->SetSize(0, 0);
  bitmap->SetPixelFormat(pf32bit);
  bitmap->SetAlphaFormat(afDefined);
  bitmap->SetSize(Width(), Height());
  TCanvas& canvas = bitmap->Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clWhite);
  // The white ground must be down before Draw, because partly transparent pixels mix with what is
  // already there: black at alpha 128 ends as grey 127.
  canvas.FillRect(Rect(0, 0, Width(), Height()));
  if (!Palette().empty()) bitmap->SetPalette(Palette());
  canvas.Draw(0, 0, const_cast<TPNGImage&>(*this));
}

const TClassInfo& TKCLCustImage::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustImage", &TImage::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLImage::StaticClassInfo() {
  static const TClassInfo info(
      u"TKCLImage", &TKCLCustImage::StaticClassInfo(),
      {Published(u"ImageListName", &TKCLCustImage::ImageListName, &TKCLCustImage::SetImageListName),
       Published(u"ImageIndex", &TKCLCustImage::ImageIndex, &TKCLCustImage::SetImageIndex)});
  return info;
}

TKCLCustImage::TKCLCustImage(TComponent* AOwner) : TImage(AOwner) {}

void TKCLCustImage::SetImageIndex(int AValue) {
  // The index starts at -1, so 0 gets through the first time and is ignored when set again.
  if (AValue == fImageIndex || AValue < 0) return;
  fImageIndex = AValue;
  if (!fImageListName.empty()) LoadImageListBitmap(Picture().Bitmap(), fImageListName, fImageIndex);
  if (!AutoSize()) SetBounds(Left(), Top(), Picture().Bitmap().Width(), Picture().Bitmap().Height());
}

bool TKCLCustImage::IsPictureStored() const { return fImageListName.empty() || fImageIndex < 0; }

void TKCLCustImage::LoadFromResourceName(HMODULE AInstance, const String& AResName, const String& AExtension) {
  // Only the comparison uses the upper-case copy; the exception reports the extension as the
  // caller wrote it.
  const String extension = UpperCase(AExtension);
  if (extension == u"BMP") {
    Picture().Bitmap().LoadFromResourceName(AInstance, AResName);
  } else if (extension == u"PNG") {
    TPNGImage png;
    png.LoadFromResourceName(AInstance, AResName);
    Picture().SetGraphic(&png);
  } else {
    throw EKCLImage(Format(SKCLImageUnknownExtension, {AResName, AExtension}));
  }
}

void InitializeKCLImage() {
  TPicture::RegisterFileFormat(u"PNG", u"Portable Network Graphics", &MakeGraphic<TPNGImage>);
  TPicture::RegisterFileFormat(u"JPG", u"jpeg file", &MakeGraphic<TKxGDIPPicture>);
}

void FinalizeKCLImage() {
  // Unregistering goes by the same MakeGraphic function that was registered, so these two lines
  // must match InitializeKCLImage.
  TPicture::UnregisterGraphicClass(&MakeGraphic<TPNGImage>);
  TPicture::UnregisterGraphicClass(&MakeGraphic<TKxGDIPPicture>);
  // The platform's own classes take the two extensions back.
  TPicture::RegisterFileFormat(u"png", u"Portable Network Graphics", &MakeGraphic<TPngImage>);
  TPicture::RegisterFileFormat(u"jpg", u"JPEG Image File", &MakeGraphic<TJPEGImage>);
}

}  // namespace kx
