// The style manager and the image lists as the start-up of a library sees them: the visual layer
// implements both and installs its classes into the GUI project's container; until then the
// container makes the do-nothing stand-ins declared beside the GUI project.
#pragma once

#include <cstdint>
#include <vector>

#include "core/KxAppServices.h"
#include "platform/gfx/Colors.h"
#include "platform/rtl/Strings.h"

namespace kx {

// The look the user chose: the system's, the system's with the maker's colours forced, the maker's.
enum TSelectedStyle : std::uint8_t { ssSystem, ssSystemForcedTollan, ssTollan };

// The style manager's operations in their order. Those with a body answer as a manager that
// loads no style does (the GUI container's stand-in): nothing selected beyond the maker's look,
// nothing loaded, every colour white.
class IKxTollanStyleManagerACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{06A727BA-1E2D-4BE2-B96D-32BEC2E31098}");
  // The system look with "default.acl", or the maker's when AForcedTollan or when the system
  // look has its styles off.
  virtual void SetSystemStyle(bool AForcedTollan) { (void)AForcedTollan; }
  // Loads and activates the maker's style and its colours.
  virtual void SetTollanStyle() {}
  // The colour of an acl_ name in the loaded colour table; before any table is loaded a name
  // the table lacks is white ($FFFFFF), which is all a manager that loads none answers.
  virtual TColor GetTOLLANColor(StringView AColorName) {
    (void)AColorName;
    return 0xFFFFFF;
  }
  // The selected style; the stand-ins that load no style answer the maker's.
  virtual TSelectedStyle GetSelectedStyle() { return ssTollan; }
  // Selects ASelectedStyle; a value out of the enumeration selects ADefaultStyle instead.
  virtual void SetSelectedStyle(TSelectedStyle ASelectedStyle, TSelectedStyle ADefaultStyle) {
    (void)ASelectedStyle;
    (void)ADefaultStyle;
  }
  virtual void SaveSelectedStyleToRegistry() {}
  virtual void SaveStyleToRegistry(TSelectedStyle ASelectedStyle) { (void)ASelectedStyle; }
  // Selects the maker's style whatever ADefault says; reads no stored choice.
  virtual void SetStyleFromRegistry(TSelectedStyle ADefault) = 0;
  // Another colour variant of the maker's style (its colours; with the component images).
  virtual void ReloadColorForTollanStyle(std::int32_t AColorForACL) { (void)AColorForACL; }
  virtual void ReloadColorAndBitmapsForTollanStyle(std::int32_t AColorForACL) { (void)AColorForACL; }
};

class TKCLImageList;

// The registry of named image lists, the only way controls fetch images. Names compare without
// regard to the case of A to Z; GetImageList trims the name first, the others take it as given.
class IKxImageListACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{D54B74DA-C53F-40F6-B971-53CD92AFEC92}");
  // The registry takes AImageList over, unless the name is taken (the error propagates then).
  virtual void RegisterImageList(StringView AImageListName, TKCLImageList* AImageList, int ANumGlyphs,
                                 TColor AMaskColor) = 0;
  virtual int ImageListCount() = 0;
  virtual bool ImageListExists(StringView AImageListName) = 0;
  // Nil when no list has the name.
  virtual TKCLImageList* GetImageList(StringView AName) = 0;
  virtual void DeleteImageList(StringView AImageListName) = 0;
  // Registers the missing built-in lists and reloads every built-in list for the colour variant.
  virtual void ReLoadComponentImages() = 0;
  // 1 for a name that no list has.
  virtual int GetGlyphCount(StringView AImageListName) = 0;
  virtual void FillImageListWithImages(TKCLImageList* AImageList, StringView AGlobImageListName,
                                       const std::vector<std::uint8_t>& AIndexesList) = 0;
  // The colour variant of the next reload.
  virtual void SetColorForACL(int AValue) = 0;
};

}  // namespace kx
