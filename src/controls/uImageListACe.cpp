/*
 * Keeps a registry of named image lists, filled from bitmap resources or handed over by callers.
 * DoInitialize registers the built-in table as descriptions only; the images are loaded when
 * GetImageList first reaches a description's ImageList. LoadImages then picks the colour variant,
 * adds the base strip and the denser strips for the monitors, and leaves a loader for densities
 * met later. The registry owns its descriptions and they own their lists, so the pointers handed
 * out are borrowed. The free functions at the end draw single images into bitmaps and install the
 * registry's factory.
 */
#include "controls/uImageListACe.h"

#include <algorithm>
#include <vector>

#include "app/uGUIProject.h"
#include "controls/uKCLBitmap.h"
#include "platform/gfx/Resources.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

// The densities the strips are drawn for besides 96 (NAME_X144, NAME_X192).
const std::vector<int> kDrawnDensities = {144, 192};

// Names compare without regard to the case of A to Z only.
bool SameAsciiText(StringView A, StringView B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    char16_t a = A[i];
    char16_t b = B[i];
    // Only a to z are folded, by the fixed distance of 32 (a is 97, A is 65). "toolbarimages"
    // equals "ToolbarImages", while an accented letter matches only itself.
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

const std::vector<TKxBuiltInImageList>& BuiltInImageLists() {
  // Built at the first call and kept for the rest of the process, so the reference stays valid.
  // The width is that of a whole list image and is not divided by the glyph count: ButtonImages
  // has 2 glyphs and makes a list of 40 by 20 images. The table's order is the order of
  // registration.
  static const std::vector<TKxBuiltInImageList> lists = {
      {u"ComponentImages", 1, 16, 16, u"ComponentImages"},
      {u"ButtonImages", 2, 40, 20, u"ButtonImages"},
      {u"ButtonImages2020", 4, 64, 16, u"ButtonImages2020"},
      {u"Button18x18Images2020", 4, 72, 18, u"Button18x18Images2020"},
      {u"ButtonStoreImages2020", 4, 96, 24, u"ButtonStoreImages2020"},
      {u"SearchImages2020", 4, 96, 24, u"SearchImages2020"},
      {u"ExclamationTriangle", 1, 24, 24, u"ExclamationTriangle"},
      {u"ShellActuality2020", 4, 64, 16, u"ShellActuality2020"},
      {u"RestrictionImages", 1, 14, 14, u"RestrictionImages"},
      {u"RestrictionImages2020", 1, 16, 16, u"RestrictionImages2020"},
      {u"EditorIcons", 2, 48, 24, u"EditorIcons"},
      {u"ToolbarImages", 1, 16, 16, u"ToolbarImages"},
      {u"ToolsToolbarImages", 1, 20, 20, u"ToolsToolbarImages"},
      {u"ToolsToolbarDisableImages", 1, 20, 20, u"ToolsToolbarDisableImages"},
      {u"RestrictionSharings", 1, 42, 42, u"RestrictionSharings"},
      {u"RestrictionSharings2020", 4, 340, 58, u"RestrictionSharings2020"},
      {u"WizardImages", 1, 32, 32, u"WizardImages"},
      {u"MessageBoxTypeImages", 1, 32, 32, u"MessageBoxTypeImages"},
      {u"MessageBoxTypeImagesSmall", 1, 24, 24, u"MessageBoxTypeImagesSmall"},
      {u"DataBaseConnectionsImages", 1, 75, 75, u"DataBaseConnectionsImages"},
      {u"AccessRightsImages", 1, 16, 16, u"AccessRightsImages"},
      {u"ScriptingButtons", 2, 40, 20, u"ScriptingButtons"},
      {u"ClassExplorerImages", 1, 16, 16, u"ClassExplorerImages"},
      {u"ExportEditorImages", 1, 16, 16, u"ExportEditorImages"},
      {u"CallCenterImages", 1, 16, 16, u"CallCenterImages"},
      {u"EMailsImages", 1, 14, 16, u"EMailsImages"},
      {u"RolSiteImages", 2, 32, 16, u"RolSiteImages"},
      {u"ScriptDebuggerImages", 1, 16, 16, u"ScriptDebuggerImages"},
      {u"DBNavigatorImages", 2, 28, 13, u"DBNavigatorImages"},
      {u"DBNavigatorImages2020", 4, 64, 16, u"DBNavigatorImages2020"},
      {u"TreeNodeIcons1", 1, 11, 11, u"TreeNodeIcons1"},
      {u"TreeNodeIcons2", 1, 16, 16, u"TreeNodeIcons2"},
      {u"TreeNodeShell", 1, 16, 16, u"TreeNodeShell"},
      {u"DevDocHistoryImages", 1, 16, 16, u"DevDocHistoryImages"},
      {u"FieldTypesImages", 1, 16, 16, u"FieldTypesImages"},
      {u"DefsCompImages", 1, 16, 16, u"DefsCompImages"},
      {u"XMLTreeImages", 1, 16, 16, u"XMLTreeImages"},
      {u"CommDocImages", 1, 16, 16, u"CommDocImages"},
      {u"CryptCertificateImages", 1, 16, 16, u"CryptCertificateImages"},
      {u"POSPrintServerImages", 1, 32, 32, u"POSPrintServerImages"},
      {u"ScriptDebuggerBookmarkImages", 1, 11, 14, u"ScriptDebuggerBookmarkImages"},
      {u"GraphImages", 1, 25, 25, u"GraphImages"},
      {u"DynSqlEditorImages", 1, 16, 16, u"DynSqlEditorImages"},
      {u"StorageExplorerImages", 1, 16, 16, u"StorageExplorerImages"},
      {u"MultigridInplaceEditorStyleImages", 3, 13, 14, u"MultigridInPlaceEditorStyleImages"},
      {u"StateImages", 1, 16, 16, u"StateImages"},
      {u"SiteTopImages", 4, 120, 30, u"SiteTopImages"},
      {u"PopupMenuImages", 4, 25, 25, u"PopupMenuImages"},
      {u"ConnectionColors", 1, 20, 18, u"ConnectionColors"},
      {u"AgendaTileColors", 1, 20, 18, u"AgendaTileColors"},
      {u"AgendaPopupColors", 1, 25, 25, u"AgendaPopupColors"},
      {u"AgendaPopupSelColors", 1, 25, 25, u"AgendaPopupSelColors"},
      {u"AgengaTileImages", 1, 18, 18, u"AgengaTileImages"},
      {u"AgendaTileIndicatorImages", 1, 14, 14, u"AgendaTileIndicatorImages"},
      {u"AgendaTileCloseImages", 1, 16, 16, u"AgendaTileCloseImages"},
      {u"GridsImages2020", 1, 16, 16, u"GridsImages2020"},
      {u"GridIndicators", 1, 9, 7, u"GridIndicators"},
      {u"QueryUncompleteConditions", 1, 16, 16, u"QueryUncompleteConditions"},
  };
  return lists;
}

// TKxImageListDescription

TKxImageListDescription::TKxImageListDescription(const String& AImageListName, int AGlyphcount, int AWidth,
                                                 int AHeight, const String& AResourceName, TColor AMaskColor)
    : fImageListName(AImageListName),
      fGlyphcount(AGlyphcount),
      fWidth(AWidth),
      fHeight(AHeight),
      fResourceName(AResourceName),
      fMaskColor(AMaskColor) {}

TKxImageListDescription::TKxImageListDescription(const String& AImageListName, int AGlyphcount, int AWidth,
                                                 int AHeight, const String& AResourceName, TColor AMaskColor,
                                                 HMODULE AHInstance)
    : TKxImageListDescription(AImageListName, AGlyphcount, AWidth, AHeight, AResourceName, AMaskColor) {
  // Set after the delegated constructor has run. A null module is allowed and means the same as
  // the shorter constructor.
  fHInstance = AHInstance;
}

TKxImageListDescription::~TKxImageListDescription() = default;

// Without a module of its own, a description reads its resources from the one kx::HInstance()
// names.
HMODULE TKxImageListDescription::HInstance() const { return fHInstance != nullptr ? fHInstance : kx::HInstance(); }

// The first call creates and loads the list; a list set from outside is returned as it is. The
// description keeps ownership, so the pointer ends with it.
TKCLImageList* TKxImageListDescription::ImageList() {
  if (!fImageList) CreateAndLoadImages();
  return fImageList.get();
}

void TKxImageListDescription::ReloadImages() {
  // A list nobody has asked for yet is filled when it first is.
  if (!fImageList) return;
  // The list is emptied but not replaced, so pointers handed out earlier stay valid and show the
  // new images.
  fImageList->Clear();
  CreateAndLoadImages();
}

void TKxImageListDescription::CreateImageList() {
  // The null owner leaves the unique_ptr as the only one to free the list. Its image size is fixed
  // here, and later reloads keep it.
  if (!fImageList) fImageList = std::make_unique<TKCLImageList>(nullptr, fWidth, fHeight);
}

void TKxImageListDescription::CreateAndLoadImages() {
  // The list must exist first, since LoadImages uses fImageList without a test.
  CreateImageList();
  LoadImages();
}

void TKxImageListDescription::LoadImages() {
  // A description made around a caller's list has no resource name, and so nothing to load.
  if (fResourceName.empty()) return;
  String resourceName = fResourceName;
  // With colour 3, RestrictionImages looks for RestrictionImages_3 and takes it if the module has
  // it, else the plain strip. Zero or less always means the plain strip.
  if (fColorForACL > 0) {
    const String variant = fResourceName + u"_" + IntToStr(fColorForACL);
    if (FindResource(HInstance(), variant, RT_BITMAP)) resourceName = variant;
  }
  TKxBitmap bitmap;
  bitmap.LoadFromResourceName(HInstance(), resourceName);
  bitmap.SetTransparentColor(clImageStripTransparent);
  fImageList->AddMasked(bitmap, fMaskColor);
  // The strips drawn for the densities of the monitors now known (at 96 alone, none): the least
  // at least as dense as each monitor, else the densest; the list scales that one to the monitor.
  std::vector<int> densities;
  for (int i = 0; i < Screen()->MonitorCount(); ++i) {
    const int ppi = Screen()->Monitors(i)->PixelsPerInch;
    if (ppi <= 96) continue;
    // Monitors at 96, 120, 144 and 240 give 144 and 192: the first needs no dense strip, 120 and
    // 144 share one, and 240 takes the densest. The search below keeps a shared strip from being
    // added twice.
    const int drawn = ppi <= 144 ? 144 : 192;
    if (std::find(densities.begin(), densities.end(), drawn) == densities.end()) densities.push_back(drawn);
  }
  const HMODULE instance = HInstance();
  // Captures copies, not the description, because the list keeps this loader for use after
  // LoadImages has returned. The colour variant chosen above therefore also holds for strips
  // loaded later.
  const auto load = [instance, resourceName](int ADensity, TBitmap& AStrip) {
    // The density follows the variant, as in RestrictionImages_3_X144. A missing resource gives
    // false and leaves AStrip untouched.
    const String dense = resourceName + u"_X" + IntToStr(ADensity);
    if (!FindResource(instance, dense, RT_BITMAP)) return false;
    AStrip.LoadFromResourceName(instance, dense);
    AStrip.SetTransparentColor(clImageStripTransparent);
    return true;
  };
  for (int density : densities) {
    TKxBitmap strip;
    // A strip that was not drawn for this density is passed over; the list still has its base
    // images.
    if (load(density, strip)) fImageList->AddMaskedForDpi(strip, fMaskColor, density);
  }
  // A density met later (a form moved to another monitor, the desktop's density changed) takes
  // its strip when the list first draws at it.
  fImageList->SetDenseStrips(kDrawnDensities, fMaskColor, load);
}

// TKxImageListACe

TKxImageListACe::~TKxImageListACe() = default;

void TKxImageListACe::DoInitialize() {
  TKxApplicationContextExtension::DoInitialize();
  // The colour is set before the registration, which copies it into each description. Clearing the
  // descriptions also drops lists that callers registered, so a repeated initialization starts
  // from the built-in ones alone.
  fColorForACL = 0;
  fImageListDesc.clear();
  ReLoadComponentImages();
}

void TKxImageListACe::DoFinalize() {
  // Frees the lists while the base extension is still initialized. Pointers got from GetImageList
  // must not be used after this.
  fImageListDesc.clear();
  TKxApplicationContextExtension::DoFinalize();
}

TKxImageListDescription* TKxImageListACe::FindDescription(StringView AName) {
  // The name is compared as given, without trimming. The result is borrowed, and null when no name
  // matches.
  for (const auto& description : fImageListDesc)
    if (SameAsciiText(description->ImageListName(), AName)) return description.get();
  return nullptr;
}

std::vector<String> TKxImageListACe::ImageListNames() const {
  std::vector<String> names;
  for (const auto& description : fImageListDesc) names.push_back(description->ImageListName());
  return names;
}

// Takes the pointer by reference and moves from it only in the last step, so after a refusal the
// caller still holds the description. RegisterImageList relies on this.
void TKxImageListACe::AddDescription(std::unique_ptr<TKxImageListDescription>& ADescription) {
  const String name = Trim(ADescription->ImageListName());
  Assert(!name.empty(), SImageListACeUnit, 286);
  // The test ignores ASCII case, so "toolbarimages" is refused once "ToolbarImages" is registered.
  if (FindDescription(name) != nullptr)
    throw EImageListDescriptorAlreadyExists(Format(SImageListDescriptorAlreadyExists, {ADescription->ImageListName()}));
  fImageListDesc.push_back(std::move(ADescription));
}

void TKxImageListACe::RegisterResourceImageList(const String& AName, int AGlyphs, int AWidth, int AHeight,
                                                const String& AResourceName, TColor AMaskColor) {
  // A name already registered keeps its first glyph count, size, resource and mask colour; the new
  // arguments are not used, and the call only renews the colour and the images.
  if (!ImageListExists(AName)) {
    auto description =
        std::make_unique<TKxImageListDescription>(AName, AGlyphs, AWidth, AHeight, AResourceName, AMaskColor);
    AddDescription(description);
  }
  // Looked up again, because a new description has moved into the registry and the local pointer
  // above is gone.
  TKxImageListDescription* description = FindDescription(AName);
  // The colour must be set before the reload, since LoadImages chooses the variant by it. For a
  // new description the reload does nothing, as it has no list yet.
  description->SetColorForACL(fColorForACL);
  description->ReloadImages();
}

void TKxImageListACe::ReLoadComponentImages() {
  // May be run again: names already present are reloaded in place, and lists nobody has asked for
  // stay unloaded.
  for (const TKxBuiltInImageList& list : BuiltInImageLists())
    RegisterResourceImageList(list.Name, list.Glyphs, list.Width, list.Height, list.ResourceName,
                              clImageStripTransparent);
}

// On success the registry owns AImageList and frees it with its description; the caller must not
// delete it then.
void TKxImageListACe::RegisterImageList(StringView AImageListName, TKCLImageList* AImageList, int ANumGlyphs,
                                        TColor AMaskColor) {
  Assert(!AImageListName.empty(), SImageListACeUnit, 304);
  Assert(AImageList != nullptr, SImageListACeUnit, 305);
  auto description = std::make_unique<TKxImageListDescription>(String(AImageListName), ANumGlyphs, AImageList->Width(),
                                                                AImageList->Height(), String(), AMaskColor);
  description->SetImageList(AImageList);
  // The description already holds the caller's list here. Without the release in the handler, its
  // destructor would free that list while the exception leaves.
  try {
    AddDescription(description);
  } catch (...) {
    // Refused: the caller keeps its list.
    (void)description->ReleaseImageList();
    throw;
  }
}

bool TKxImageListACe::ImageListExists(StringView AImageListName) { return FindDescription(AImageListName) != nullptr; }

TKCLImageList* TKxImageListACe::GetImageList(StringView AName) {
  // The requested name is trimmed, and a blank one is a programming error. An unknown name gives
  // null, and the first request for a known one may load resources.
  const String name = Trim(AName);
  Assert(!name.empty(), SImageListACeUnit, 330);
  TKxImageListDescription* description = FindDescription(name);
  return description != nullptr ? description->ImageList() : nullptr;
}

void TKxImageListACe::DeleteImageList(StringView AImageListName) {
  auto it = std::find_if(fImageListDesc.begin(), fImageListDesc.end(),
                         [&](const auto& ADescription) { return SameAsciiText(ADescription->ImageListName(), AImageListName); });
  // Erasing the description frees its list too, so borrowed pointers to it end here. An unknown
  // name is ignored.
  if (it != fImageListDesc.end()) fImageListDesc.erase(it);
}

int TKxImageListACe::GetGlyphCount(StringView AImageListName) {
  TKxImageListDescription* description = FindDescription(AImageListName);
  // An unknown list counts as having one glyph, so the caller gets a usable number without testing
  // for existence.
  return description != nullptr ? description->Glyphcount() : 1;
}

void TKxImageListACe::FillImageListWithImages(TKCLImageList* AImageList, StringView AGlobImageListName,
                                              const std::vector<std::uint8_t>& AIndexesList) {
  // The target must not be the source list itself, which would be empty from here on.
  AImageList->Clear();
  TIcon icon;
  for (std::uint8_t index : AIndexesList) {
    TKCLImageList* source = GetImageList(AGlobImageListName);
    // Skipped indexes leave no gap. With 16 source images, the indexes 2, 200 and 5 give two
    // images, at positions 0 and 1, so positions in the target need not match those in
    // AIndexesList.
    if (source == nullptr || index >= source->Count()) continue;
    source->GetIcon(index, icon);
    AImageList->AddIcon(icon);
  }
}

// Lookup helpers

void LoadImageListBitmap(TBitmap& ABitmap, StringView AImageListName, int AIndex) {
  Ref<IKxImageListACe> registry;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  // Without a context or a registry the bitmap stays as it was; an unknown list name, by contrast,
  // raises an exception below.
  if (!context || !Supports<IKxImageListACe>(context.get(), registry)) return;
  TKCLImageList* list = registry->GetImageList(AImageListName);
  if (list == nullptr) throw EImageListACe(Format(SImageListNotExists, {String(AImageListName)}));
  CopyImageListBitmap(ABitmap, list, AIndex, clImageStripTransparent);
}

void CopyImageListBitmap(TBitmap& ABitmap, TCustomImageList* AList, int AIndex, TColor ATransparentColor) {
  // A nil list or an index out of range leaves ABitmap untouched, its size included.
  if (AList == nullptr || AIndex < 0 || AIndex >= AList->Count()) return;
  ABitmap.SetSize(AList->Width(), AList->Height());
  ABitmap.Canvas().Brush().SetStyle(bsSolid);
  // The ground is filled first, so pixels the image does not cover carry the strip colour. They
  // show as transparent when ATransparentColor is that same colour, as LoadImageListBitmap passes
  // it.
  ABitmap.Canvas().Brush().SetColor(clImageStripTransparent);
  ABitmap.Canvas().FillRect(Rect(0, 0, AList->Width(), AList->Height()));
  AList->Draw(ABitmap.Canvas(), 0, 0, AIndex);
  // Fixed mode makes the bitmap use the colour set below instead of taking one from its own
  // pixels.
  ABitmap.SetTransparentMode(tmFixed);
  ABitmap.SetTransparent(true);
  ABitmap.SetTransparentColor(ATransparentColor);
}

void InitializeImageListACe() {
  // Only the factory is installed here; each call of it makes a new registry.
  SetGUIServiceFactory(SGUIImageListACeClass,
                       [] { return As<IInterface>(Ref<IKxImageListACe>(MakeRef<TKxImageListACe>())); });
}

// Puts null in the place of the factory that InitializeImageListACe set under the same class name.
void FinalizeImageListACe() { SetGUIServiceFactory(SGUIImageListACeClass, nullptr); }

}  // namespace kx
