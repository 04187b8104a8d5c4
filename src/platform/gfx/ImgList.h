// Image lists: images of one size kept in order, added from strips cut left to right (a mask
// colour making pixels transparent), drawn enabled or greyed, handed out as bitmaps or icons.
// Lists may share one store of images (the handle); a change tells every registered change link.
//
// The stored form (ReadData and WriteData, virtual so a list can add to it) is the Linux
// build's own: "IL", version 0x0101, count, capacity, grow by, width and height (16-bit each),
// background colour (32-bit), flags (16-bit), 32 reserved bits, then the images side by side as one PNG strip.
// Bytes 6 to 8 are thus the capacity and the low byte of the growth. Greyed images are the grey
// of each pixel's luminance lightened halfway to white; transparent pixels stay transparent.
//
// An image collection keeps named pictures, each in one or more sizes (variants); a virtual image
// list of a fixed size takes pictures from a collection by name and renders each at its size
// from the variant that suits it best (the smallest at least that large, else the largest),
// again whenever its size changes. Both are plain models: no designer, no disabled variants.
//
// An image drawn at a size other than its own (another density, a collection's variant) is scaled
// from its pixels with their transparency already taken (the mask colour cut away when the strip
// was cut), premultiplied, so the mask colour can never bleed into its edges. An image whose
// pixels are each either opaque or transparent (every strip cut by a mask colour or mask) stays so
// when scaled, as the strips themselves are drawn: a pixel at least a quarter covered is opaque,
// its colour what covers it over the face colour the strips' edges are anti-aliased against
// ($F0F0F0), the rest transparent. Its edges are thus as those of a strip drawn for the size, and
// a caller that draws it over a key colour and takes that colour out again (an edit's button, a
// copied bitmap with a transparent colour) finds no pixel blended with the key. An image with
// graded alpha (a PNG picture) keeps its graded edges.
//
// The strips drawn for other densities may come later than the images: a list told where they
// come from (SetDenseStrips) takes the strip of a density the first time it draws at a density
// that strip serves, so a control moved to a monitor of another density, or a desktop whose
// density changed, draws from the strip made for that density as a start there does.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Streams.h"

namespace kx {

inline constexpr StringView SInvalidImageList = u"Invalid image list";
inline constexpr StringView SImageIndexError = u"Invalid ImageList Index";
inline constexpr StringView SImageReadFail = u"Failed to read ImageList data from stream";

// The images a handle stands for: every list holding the same handle sees the same images.
struct TImageListStore {
  int Width = 16;
  int Height = 16;
  std::vector<TSurfaceRef> Images;
  // The same images drawn for a higher density, by its pixels per inch (each at the list's size
  // scaled to it), in the order of Images; an empty reference where none was drawn.
  std::map<int, std::vector<TSurfaceRef>> Dense;
  // Where strips for further densities come from: the densities offered (above 96) and the
  // loader that fills a strip of one of them into AStrip (false when it has none). Each density
  // is asked for once; a change of the images (a new size, cleared, one replaced or deleted) lets
  // go of the loader, as its strips no longer show these images.
  std::vector<int> DenseOffered;
  std::function<bool(int ADpi, TBitmap& AStrip)> DenseLoader;
  TColor DenseMaskColor = clDefault;
  std::set<int> DenseAsked;
};
using HIMAGELIST = std::shared_ptr<TImageListStore>;

class TCustomImageList;

class TChangeLink : public TObject {
 public:
  ~TChangeLink() override;
  String ClassName() const override { return u"TChangeLink"; }
  TCustomImageList* Sender() const { return sender_; }
  virtual void Change();
  TNotifyEvent OnChange;

 private:
  friend class TCustomImageList;
  TCustomImageList* sender_ = nullptr;
};

class TCustomImageList : public TComponent {
 public:
  explicit TCustomImageList(TComponent* AOwner);
  // CreateSize: a list of AWidth x AHeight images.
  TCustomImageList(TComponent* AOwner, int AWidth, int AHeight);
  ~TCustomImageList() override;
  String ClassName() const override { return u"TCustomImageList"; }

  int Width() const { return store_->Width; }
  int Height() const { return store_->Height; }
  // A new size empties the list, as the platform does.
  void SetWidth(int AWidth) { SetSize(AWidth, Height()); }
  void SetHeight(int AHeight) { SetSize(Width(), AHeight); }
  void SetSize(int AWidth, int AHeight);
  int Count() const { return static_cast<int>(store_->Images.size()); }

  // The strip AImage cut into Width-wide images from the left (a narrower rest is dropped),
  // each Height high from the top; AMask, when given, is white where the image is transparent.
  // The index of the first image added; -1 when none fits.
  int Add(TBitmap* AImage, TBitmap* AMask);
  // As Add, with the pixels of AMaskColor transparent (clDefault: the strip's bottom-left pixel).
  int AddMasked(TBitmap& AImage, TColor AMaskColor);
  int AddIcon(TIcon& AIcon);
  void Replace(int AIndex, TBitmap* AImage, TBitmap* AMask);
  void Delete(int AIndex);
  void Clear();

  void Draw(TCanvas& ACanvas, int X, int Y, int AIndex, bool AEnabled = true);
  // A list scales with the control that shows it: at ADpi pixels per inch its images are
  // WidthForDpi x HeightForDpi, drawn from the strip drawn for that density (AddMaskedForDpi),
  // else from the one of the least higher density, else of the highest, else from the 96-PPI
  // image, scaled to the size. At 96 (or 0) they are Draw's.
  int WidthForDpi(int ADpi) const;
  int HeightForDpi(int ADpi) const;
  void DrawForDpi(TCanvas& ACanvas, int X, int Y, int AIndex, bool AEnabled, int ADpi);
  // The image as DrawForDpi draws it, enabled.
  TSurfaceRef ImageForDpi(int AIndex, int ADpi) const;
  // The strip of the images drawn for ADpi (above 96), cut at the list's size scaled to it, as
  // AddMasked cuts; the index of the first image it adds to that density, -1 when none fits.
  int AddMaskedForDpi(TBitmap& AImage, TColor AMaskColor, int ADpi);
  // The strips of the densities ADensities (above 96), masked by AMaskColor, are taken from
  // ALoader when first needed (see above); an empty loader takes none.
  void SetDenseStrips(std::vector<int> ADensities, TColor AMaskColor,
                      std::function<bool(int ADpi, TBitmap& AStrip)> ALoader);
  // The image as a 32-bit bitmap with its transparency (false for a bad index).
  bool GetBitmap(int AIndex, TBitmap& AImage) const;
  void GetIcon(int AIndex, TIcon& AIcon) const;

  HIMAGELIST Handle() const { return store_; }
  // Shares the images of another list (nullptr gives a new empty store).
  void SetHandle(HIMAGELIST AHandle);
  bool HandleAllocated() const { return store_ != nullptr; }
  bool ShareImages() const { return shareImages_; }
  void SetShareImages(bool AValue) { shareImages_ = AValue; }

  void RegisterChanges(TChangeLink* ALink);
  void UnRegisterChanges(TChangeLink* ALink);

  virtual void ReadData(TStream& AStream);
  virtual void WriteData(TStream& AStream) const;

  void Assign(const TPersistent* ASource) override;
  TNotifyEvent OnChange;

 protected:
  virtual void Change();

 private:
  void CheckIndex(int AIndex) const;
  TSurfaceRef Cut(const TSurfaceRef& AStrip, int ALeft, const TSurfaceRef* AMask, TColor AKey, bool AUseKey) const;
  TSurfaceRef Cut(const TSurfaceRef& AStrip, int ALeft, const TSurfaceRef* AMask, TColor AKey, bool AUseKey, int AWidth,
                  int AHeight) const;
  void DrawImage(TCanvas& ACanvas, int X, int Y, TSurfaceRef AImage, bool AEnabled);
  int AddCut(TBitmap& AImage, TBitmap* AMask, TColor AKey, bool AUseKey);
  int CutDense(TBitmap& AImage, TColor AMaskColor, int ADpi);
  // The density whose strip serves ADpi (0: the list's own images), loading it when it is offered
  // and not yet taken.
  int DenseFor(int AIndex, int ADpi) const;
  void ForgetDenseSource();
  HIMAGELIST store_;
  bool shareImages_ = false;
  std::vector<TChangeLink*> links_;
};

class TImageList : public TCustomImageList {
 public:
  using TCustomImageList::TCustomImageList;
  String ClassName() const override { return u"TImageList"; }
};

// Named pictures in several sizes.
class TImageCollection : public TComponent {
 public:
  explicit TImageCollection(TComponent* AOwner) : TComponent(AOwner) {}
  String ClassName() const override { return u"TImageCollection"; }

  int Count() const { return static_cast<int>(fItems.size()); }
  String Names(int AIndex) const;
  // -1 when no picture has the name (compared without regard to case).
  int GetIndexByName(StringView AName) const;
  // Adds a variant to the picture of that name (a new picture when none has it yet); the index
  // of the picture.
  int Add(StringView AName, const TSurfaceRef& AImage);
  // The picture of the module's PNG resource AResName, with the resource AResName + AVariantSuffix
  // as a further variant when the module has one; EResNotFound when it lacks the first.
  int AddFromResource(HMODULE AInstance, StringView AResName, StringView AVariantSuffix);
  // The variants of a picture, in the order added.
  const std::vector<TSurfaceRef>& Variants(int AIndex) const;
  // Picture AIndex rendered at AWidth x AHeight from its best variant; an empty reference for a bad index.
  TSurfaceRef GetImage(int AIndex, int AWidth, int AHeight) const;
  void Clear();

  TNotifyEvent OnChange;

 private:
  struct TItem {
    String Name;
    std::vector<TSurfaceRef> Variants;
  };
  std::vector<TItem> fItems;
};

// A list of one size whose images come from a collection by name.
class TVirtualImageList : public TCustomImageList {
 public:
  explicit TVirtualImageList(TComponent* AOwner) : TCustomImageList(AOwner) {}
  String ClassName() const override { return u"TVirtualImageList"; }

  TImageCollection* ImageCollection() const { return fCollection; }
  void SetImageCollection(TImageCollection* AValue);
  // With AutoFill the list holds every picture of the collection, in the collection's order.
  bool AutoFill() const { return fAutoFill; }
  void SetAutoFill(bool AValue);
  // Takes the collection's picture of that name as the next image; its index, -1 when the
  // collection has no such picture.
  int Add(StringView ACollectionName);
  String ImageName(int AIndex) const;
  int GetIndexByName(StringView AName) const;
  // A new size renders every image again at that size.
  void SetSize(int AWidth, int AHeight);
  void SetWidth(int AWidth) { SetSize(AWidth, Height()); }
  void SetHeight(int AHeight) { SetSize(Width(), AHeight); }

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void Rebuild();
  TImageCollection* fCollection = nullptr;
  bool fAutoFill = false;
  std::vector<String> fNames;
};

}  // namespace kx
