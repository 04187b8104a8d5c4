// The custom-style engine: a style whose colours, element colours, content margins and named
// source objects come from a style file. The Linux build reads its own style file, INI text (the
// platform's binary style files are not read):
//
//   [Style]                      Name=<the style's name>
//   [SystemColors]               clBtnFace=$00E0E0E0      (any system colour name)
//   [StyleColors]                Edit=$00FFFFFF           (style colours without "sc")
//   [StyleFonts]                 ButtonTextNormal=$000000 (style fonts without "sf")
//   [Element.Button.1.0]         FillColor=…, BorderColor=…, TextColor=… (element colours
//                                without "ec"), ContentMargins=left,top,right,bottom; a section
//                                may leave out the state ([Element.Button.1]) or the part too
//   [Object.Button]              Kind=Text, TextAlignment=0…8, Color=…
//
// Colours are anything StringToColor reads. What the file does not give falls back to the system
// look, seen through the style's own system colours. An element without content margins answers
// an empty content rectangle.
#pragma once

#include <memory>
#include <vector>

#include "platform/gfx/Themes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"

namespace kx {

inline constexpr StringView SStyleFileInvalid = u"The style file has no [Style] section";

// One named object of a style's source tree. Text objects place their text by TextAlignment:
// 0 to 8, row by row from top-left to bottom-right.
struct TStyleSourceObject {
  String Name;
  String Kind;
  int TextAlignment = 0;
  TColor Color = clNone;
  bool IsText() const { return SameText(Kind, u"Text"); }
};

// The object tree loaded from a style file; empty until a file is loaded.
class TStyleSource {
 public:
  void LoadFromStream(TStream& AStream);
  void LoadFromText(StringView AText);
  void Clear();
  bool HasStyleObjects() const { return !objects_.empty(); }
  const std::vector<TStyleSourceObject>& Objects() const { return objects_; }
  // Without regard to case; nullptr when the style has none of that name.
  const TStyleSourceObject* FindObject(StringView AName) const;
  // The style file's values; nullptr before a load.
  const TMemIniFile* Values() const { return values_.get(); }

 private:
  std::unique_ptr<TMemIniFile> values_;
  std::vector<TStyleSourceObject> objects_;
};

class TCustomStyle : public TCustomStyleServices {
 public:
  String ClassName() const override { return u"TCustomStyle"; }
  String Name() const override;
  bool IsSystemStyle() const override { return false; }

  // A file that cannot be opened raises the stream's error; a file without [Style] raises
  // ECustomStyleException and leaves the style as it was.
  void LoadFromFile(StringView AFileName);
  void LoadFromStream(TStream& AStream);
  TStyleSource* Source() { return &source_; }
  const TStyleSource* Source() const { return &source_; }

  // A colour that is not a system colour is returned unchanged.
  TColor GetSystemColor(TColor AColor) const override;
  TColor GetStyleColor(TStyleColor AColor) const override;
  TColor GetStyleFontColor(TStyleFont AFont) const override;

 protected:
  // The engine's drawing interface is set up and let go here; the Linux engine draws through
  // cairo and has nothing to set up, so both do nothing.
  static void InitStyleAPI() {}
  static void FinalizeStyleAPI() {}
  bool DoGetElementColor(const TThemedElementDetails& ADetails, TElementColor AElementColor, TColor& AColor) const override;
  bool DoGetElementContentRect(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ABoundingRect,
                               TRect& AContentRect) override;

 private:
  // The first of the element's sections (with part and state, with part, bare) that holds AKey.
  bool ElementValue(const TThemedElementDetails& ADetails, StringView AKey, String& AValue) const;
  bool ReadColor(StringView ASection, StringView AKey, TColor& AColor) const;
  TStyleSource source_;
};

}  // namespace kx
