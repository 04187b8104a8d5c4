// The shared sort-arrow images of the business grids.
//
// Choices of this build where the platform differs:
// - The strip is the project's own picture (scripts/make-sort-arrows.py): a PNG kept among the
//   module's resources, which the mapped loading takes when the module has no BMP of that name.
// - The Linux image store has no colour depth: the list is made 16 x 16 with a fresh store
//   whatever the system's version, and the mask is the transparent colour of each image.
// - The arrows are decoded when the list is first asked for, not at the unit's start (decoding
//   them was a noticeable part of the module's start); a colour change still reloads them at once.
#include <memory>
#include <mutex>

#include "bizgrids/uKxDBGrid.h"
#include "controls/uKCLImageList.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/MachineFacts.h"

namespace kx {

namespace {

std::unique_ptr<TKCLImageList> gUtilityImages;
std::unique_ptr<std::mutex> gUtilityImagesLock;
// Guarded by the lock: the arrows were loaded (or tried) once.
bool gSortArrowsLoaded = false;

}  // namespace

void CFxUtilityImages::InitImages() {
  gUtilityImagesLock = std::make_unique<std::mutex>();
  gUtilityImages = std::make_unique<TKCLImageList>(nullptr, 16, 16);
  gUtilityImages->SetHandle(std::make_shared<TImageListStore>());
  gSortArrowsLoaded = false;
}

void CFxUtilityImages::DoneImages() {
  gUtilityImages.reset();
  gUtilityImagesLock.reset();
}

TKCLImageList* CFxUtilityImages::Images() {
  if (gUtilityImagesLock && gUtilityImages) {
    bool loaded = false;
    {
      const std::lock_guard<std::mutex> lock(*gUtilityImagesLock);
      loaded = gSortArrowsLoaded;
    }
    if (!loaded) LoadSortArrows();
  }
  return gUtilityImages.get();
}

void CFxUtilityImages::LoadSortArrows() {
  if (!gUtilityImagesLock || !gUtilityImages) return;
  const std::lock_guard<std::mutex> lock(*gUtilityImagesLock);
  // A broken strip is reported once; the list then stays empty.
  gSortArrowsLoaded = true;
  const std::unique_ptr<TBitmap> strip = CreateMappedRes(
      HInstance(), SKxSortArrowsResource,
      {{clWhite, clWindow}, {clSilver, clBtnFace}, {clGray, clBtnShadow}, {clBlack, clBtnText}});
  if (strip->Height() < 1) AssertionFailure(SKxSortArrowsMissing, u"uKxDBGrid", __LINE__);
  const int size = strip->Height();
  gUtilityImages->Clear();
  gUtilityImages->SetSize(size, size);
  const TColor transparent = strip->Pixel(0, 0);
  TBitmap square(size, size);
  for (int i = 0; i < strip->Width() / size; ++i) {
    square.Canvas().CopyRect(TRect{0, 0, size, size}, strip->Canvas(), TRect{i * size, 0, (i + 1) * size, size});
    gUtilityImages->AddMasked(square, transparent);
  }
}

}  // namespace kx
