// The registry of named image lists, an application-context service: at start it loads the 58
// built-in lists from the module's bitmap resources; callers fetch a list by name, copy one image
// of it into a bitmap (LoadImageListBitmap, CopyImageListBitmap), register lists of their own,
// and have the built-in lists reloaded, in place, for another colour variant of the style.
//
// This build keeps the descriptions in an owning vector (the framework's object list does the
// same: removing an entry frees it). A built-in list is made and filled from its resource when it
// is first asked for, with the colour variant then in force; a reload refills in place only the
// lists already made. (Decoding all 58 strips at start, and again when the style is applied, was
// most of the module's start.) The controls layer installs the service's class into the GUI
// project's container at its start (InitializeImageListACe). A built-in list also takes the
// strips drawn for 144 and 192 pixels per inch (the resource's name with "_X144", "_X192") that
// the monitors known when it is filled need, so it draws crisp images at their densities.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/iTollanStyleManagerACe.h"
#include "app/uAppContext.h"
#include "controls/uKCLImageList.h"
#include "platform/gfx/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/MachineFacts.h"

namespace kx {

inline constexpr StringView SImageListDescriptorAlreadyExists = u"Pokus o druhou registraci ImageListu s názvem %s";
inline constexpr StringView SImageListNotExists = u"ImageList s menom '%s' neexistuje";
inline constexpr StringView SImageListACeUnit = u"kx/kcl/uImageListACe";
// The transparent colour of every image strip.
inline constexpr TColor clImageStripTransparent = 0xFF00FF;

KX_EXCEPTION_CLASS(EImageListACe, Exception);
KX_EXCEPTION_CLASS(EImageListDescriptorAlreadyExists, Exception);

class TKxImageListDescription : public TObject {
 public:
  TKxImageListDescription(const String& AImageListName, int AGlyphcount, int AWidth, int AHeight,
                          const String& AResourceName, TColor AMaskColor);
  TKxImageListDescription(const String& AImageListName, int AGlyphcount, int AWidth, int AHeight,
                          const String& AResourceName, TColor AMaskColor, HMODULE AHInstance);
  ~TKxImageListDescription() override;
  String ClassName() const override { return u"TKxImageListDescription"; }

  const String& ImageListName() const { return fImageListName; }
  int Glyphcount() const { return fGlyphcount; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  String ResourceName() const { return fResourceName; }
  TColor MaskColor() const { return fMaskColor; }
  int ColorForACL() const { return fColorForACL; }
  void SetColorForACL(int AValue) { fColorForACL = AValue; }
  // The list, made and loaded on first use.
  TKCLImageList* ImageList();
  // Takes a list built elsewhere (a registered one).
  void SetImageList(TKCLImageList* AList) { fImageList.reset(AList); }
  // Gives the list back without freeing it.
  TKCLImageList* ReleaseImageList() { return fImageList.release(); }
  // The module handle; the module's own when 0.
  HMODULE HInstance() const;

  // Empties the list and loads it again (in place); makes it when there is none.
  void ReloadImages();

 protected:
  void CreateImageList();
  void CreateAndLoadImages();
  // The strip of the resource (of the colour variant when the module has one) cut into images.
  virtual void LoadImages();

 private:
  String fImageListName;
  int fGlyphcount;
  int fWidth;
  int fHeight;
  String fResourceName;
  TColor fMaskColor;
  std::unique_ptr<TKCLImageList> fImageList;
  HMODULE fHInstance = nullptr;
  int fColorForACL = 0;
};

class TKxImageListACe : public TKxApplicationContextExtension, public IKxImageListACe {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxImageListACe)
 public:
  TKxImageListACe() = default;
  ~TKxImageListACe() override;
  String ClassName() const override { return u"TKxImageListACe"; }
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }

  void RegisterImageList(StringView AImageListName, TKCLImageList* AImageList, int ANumGlyphs,
                         TColor AMaskColor) override;
  int ImageListCount() override { return static_cast<int>(fImageListDesc.size()); }
  bool ImageListExists(StringView AImageListName) override;
  TKCLImageList* GetImageList(StringView AName) override;
  void DeleteImageList(StringView AImageListName) override;
  void ReLoadComponentImages() override;
  int GetGlyphCount(StringView AImageListName) override;
  void FillImageListWithImages(TKCLImageList* AImageList, StringView AGlobImageListName,
                               const std::vector<std::uint8_t>& AIndexesList) override;
  void SetColorForACL(int AValue) override { fColorForACL = AValue; }

  // The description of that name (ignoring the case of A to Z); nil when none.
  TKxImageListDescription* FindDescription(StringView AName);
  // The names of the registered lists in order.
  std::vector<String> ImageListNames() const;

 protected:
  void DoInitialize() override;
  void DoFinalize() override;
  void RegisterResourceImageList(const String& AName, int AGlyphs, int AWidth, int AHeight, const String& AResourceName,
                                 TColor AMaskColor);
  // The duplicate check (the name trimmed); the registry takes ADescription over when it passes
  // and leaves it with the caller when it raises.
  void AddDescription(std::unique_ptr<TKxImageListDescription>& ADescription);

 private:
  std::vector<std::unique_ptr<TKxImageListDescription>> fImageListDesc;
  int fColorForACL = 0;
};

// One built-in list: its name, glyphs, image size and resource.
struct TKxBuiltInImageList {
  const char16_t* Name;
  int Glyphs;
  int Width;
  int Height;
  const char16_t* ResourceName;
};
// The 58 built-in lists in the order they are registered.
const std::vector<TKxBuiltInImageList>& BuiltInImageLists();

// Copies image Index of the named registered list into ABitmap; nothing without the registry in
// the application context; EImageListACe when no list has the name.
void LoadImageListBitmap(TBitmap& ABitmap, StringView AImageListName, int AIndex);
// Copies image AIndex of AList into ABitmap over fuchsia, transparent in ATransparentColor;
// nothing for a nil list or an index outside it.
void CopyImageListBitmap(TBitmap& ABitmap, TCustomImageList* AList, int AIndex, TColor ATransparentColor);

// Installs the registry's class into the GUI project's container, and takes it out.
void InitializeImageListACe();
void FinalizeImageListACe();

}  // namespace kx
