// The styled image: a picture that may come from a named image list (ImageListName and
// ImageIndex) and is then not stored with the form, and the picture classes of the framework:
// PNG images (TPNGImage paints an image with alpha per pixel over white into a 32-bit bitmap) and
// JPEG images, registered with the picture class for their file extensions.
#pragma once

#include "platform/gfx/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/win/MachineFacts.h"

namespace kx {

inline constexpr StringView SKCLImageUnknownExtension = u"Neznáma prípona súboru (%s %s)";
KX_EXCEPTION_CLASS(EKCLImage, Exception);

class TKCLPngImage : public TPngImage {
 public:
  String ClassName() const override { return u"TKCLPngImage"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TKCLPngImage>(); }
};

class TPNGImage : public TKCLPngImage {
 public:
  String ClassName() const override { return u"TPNGImage"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TPNGImage>(); }
  // Into a bitmap, an image whose header comes first and whose alpha is per pixel is drawn over
  // white in 32 bits (with the image's palette, when it has one); otherwise as the PNG class does.
  void AssignTo(TPersistent* ADest) const override;
};

class TKCLJPegImage : public TJPEGImage {
 public:
  String ClassName() const override { return u"TKCLJPegImage"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TKCLJPegImage>(); }
};

class TKxGDIPPicture : public TKCLJPegImage {
 public:
  String ClassName() const override { return u"TKxGDIPPicture"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TKxGDIPPicture>(); }
};

class TKCLCustImage : public TImage {
  KX_PUBLISHED(TKCLCustImage)
 public:
  explicit TKCLCustImage(TComponent* AOwner);
  String ImageListName() const { return fImageListName; }
  // Stored only: the picture is not reloaded.
  void SetImageListName(const String& AValue) { fImageListName = AValue; }
  int ImageIndex() const { return fImageIndex; }
  // A value below 0 or equal to the present one is ignored; otherwise the image of the named list
  // becomes the picture and, unless AutoSize is on, the control takes the bitmap's size.
  void SetImageIndex(int AValue);
  // "BMP" or "PNG" (any case); EKCLImage for another extension.
  void LoadFromResourceName(HMODULE AInstance, const String& AResName, const String& AExtension);
  // A picture taken from a named list is not stored with the form.
  bool IsPictureStored() const;

 private:
  String fImageListName;
  int fImageIndex = -1;
};

class TKCLImage : public TKCLCustImage {
  KX_PUBLISHED(TKCLImage)
 public:
  explicit TKCLImage(TComponent* AOwner) : TKCLCustImage(AOwner) {}
};

// Registers "PNG" and "JPG" with the picture class, and takes them out again.
void InitializeKCLImage();
void FinalizeKCLImage();

}  // namespace kx
