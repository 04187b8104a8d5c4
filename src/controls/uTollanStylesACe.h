// The maker's look: TKxTollanStyle, the custom style loaded from "TOLLAN_Desk.vsf" that paints
// like any style of the engine except for its element mappings, sort arrows, content
// rectangles, window frames and several texts; and TKxTollanStyleManagerACe, the context service
// that owns it, selects the maker's or the system look, reads the colour files ("default.acl" and
// the style's own) into the table of named colours and answers GetTOLLANColor for every control.
//
// Choices of this build:
// - The styles folder is the package folder's "Styles/" (GetStylesPath); it is virtual so that
//   tests point a manager at a folder of their own.
// - The manager's notes go to the log "Styles" while the application layer runs; without it
//   (nothing started) they are dropped.
// - A text label's own colour (first text rule of the style) is the colour the caller asks for
//   in the text options; a caller that asks for none leaves the label to the engine.
// - A push-button caption with no "Button" text object in the style draws nothing and counts as
//   drawn, as the caption stays empty.
// - The manager looks its neighbours (environment, image lists) up in the context that started
//   it; one that is missing is skipped (no developer, no images to reload).
// - The form style hook registered at the start comes from a slot the dialogs layer fills
//   (SetKCLFormStyleHookClass); the radio buttons' hook is the controls' own. The hooks
//   registered at the start are unregistered at the end,
//   and a maker's style still registered with the platform when the manager ends is taken out
//   before it is freed.
// - The module's start sets the maker's look twice (the project's preparation, then its own
//   style step). Setting it again from style and colour files whose bytes are the ones the
//   look in place was read from, with the same colour variant and an untouched colour table,
//   keeps the style and the table that reading them again would make; its notes, the
//   activation and the images' reload still run. Any other change reads the files again, and so
//   does a table that took white for a name missing before the first look was loaded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/iTollanStyleManagerACe.h"
#include "app/uAppContextExt.h"
#include "controls/iTOLLANStylesACe.h"
#include "controls/uVclStyles.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Themes.h"

namespace kx {

inline constexpr StringView STollanStyleName = u"TOLLAN_Desk";
inline constexpr StringView SStyleManagerIOCName = u"{E3ED78D3-4D4A-49CB-A86B-B17D7CCEC3CA}";
inline constexpr StringView SErrorLoadingStyle = u"Pri načítaní štýlu %s došlo k chybe.";
inline constexpr StringView SErrorSettingStyle = u"Pri nastavovaní vizuálneho štýlu došlo k chybe.";
// Where the choice of look is written (and never read): a value of the subkey "SelectedStyle".
inline constexpr StringView SSelectedStyleKey = u"\\Software\\TOLLAN Software\\Kestrel\\SelectedStyle";
inline constexpr StringView SSelectedStyleIndex = u"SelectedStyleIndex";
// The mean of red, green and blue under which a toolbar button face counts as dark.
inline constexpr int kToolBarDarkFaceLimit = 140;

class TKxTollanStyle : public TKxFriendlyCustomStyle {
 public:
  String ClassName() const override { return u"TKxTollanStyle"; }

  // Loads the style file into the style's source (raises when it cannot be opened or read).
  void LoadStyleFile(StringView AFileName);

  TThemedElementDetails GetElementDetails(TThemedButton ADetail) const override;
  TThemedElementDetails GetElementDetails(TThemedExplorerBar ADetail) const override;
  TThemedElementDetails GetElementDetails(TThemedStartPanel ADetail) const override;
  using TKxFriendlyCustomStyle::GetElementDetails;

  // Where a text of the size ATextSize goes in ABounds by the style's TextAlignment (0 to 8,
  // row by row from top-left); right to left swaps left and right.
  static TRect AlignedTextRect(const TRect& ABounds, TSize ATextSize, int AAlignment, bool ARightToLeft);

 protected:
  bool DoDrawElement(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect, const TRect* AClipRect,
                     int ADPI) override;
  bool DoDrawText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect, TTextFormat AFormat,
                  const TStyleTextOptions& AOptions, int ADPI) override;
  bool DoGetElementContentRect(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ABoundingRect,
                               TRect& AContentRect) override;

 private:
  bool DrawSortArrow(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect);
  bool DrawElementText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, const TRect& ARect,
                       TTextFormat AFormat, TColor ATextColor);
  void DrawButtonText(TCanvas& ACanvas, StringView AText, const TRect& ARect, TTextFormat AFormat);
  void DrawAlignedText(TCanvas& ACanvas, StringView AText, const TRect& ARect, int AAlignment, TTextFormat AFormat);
  bool DrawCaptionText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, const TRect& ARect,
                       TTextFormat AFormat, int ADPI);
  // The colour the caller asks for, else the element's text colour.
  TColor RequestedTextColor(const TThemedElementDetails& ADetails, const TStyleTextOptions& AOptions) const;
};

class TKxTollanStyleManagerACe : public TKxACeWithLogSupport,
                                 public IKxTollanStyleManagerACe,
                                 public IKxTollanStyleManagerACeInternals {
  KX_IMPLEMENTS(TKxACeWithLogSupport, IKxTollanStyleManagerACe, IKxTollanStyleManagerACeInternals)
 public:
  // The manager's way to the platform's style manager and style engine.
  class IKxStyleManager : public IInterface {
   public:
    KX_INTERFACE(IInterface, "{18772B82-9E20-4A83-9421-30A6D40CE9A8}");
    virtual void SetStyle(TCustomStyleServices* AStyle) = 0;
    virtual void UnRegisterStyle(TCustomStyleServices* AStyle) = 0;
    virtual TCustomStyleEngineClass GetEngineClass() = 0;
    virtual void SetEngineClass(TCustomStyleEngineClass AClass) = 0;
    virtual TCustomStyleServices* GetSystemStyle() = 0;
    virtual void CallInitStyleAPI() = 0;
    virtual void CallFinalizeStyleAPI() = 0;
    virtual void RegisterStyleHook(StringView AControlClass, TStyleHookClass AHookClass) = 0;
    virtual void UnRegisterStyleHook(StringView AControlClass, TStyleHookClass AHookClass) = 0;
  };

  class TKxStyleManager : public TInterfacedObject, public IKxStyleManager {
    KX_IMPLEMENTS(TInterfacedObject, IKxStyleManager)
   public:
    String ClassName() const override { return u"TKxStyleManager"; }
    void SetStyle(TCustomStyleServices* AStyle) override;
    void UnRegisterStyle(TCustomStyleServices* AStyle) override;
    TCustomStyleEngineClass GetEngineClass() override;
    void SetEngineClass(TCustomStyleEngineClass AClass) override;
    TCustomStyleServices* GetSystemStyle() override;
    void CallInitStyleAPI() override;
    void CallFinalizeStyleAPI() override;
    void RegisterStyleHook(StringView AControlClass, TStyleHookClass AHookClass) override;
    void UnRegisterStyleHook(StringView AControlClass, TStyleHookClass AHookClass) override;
  };

  TKxTollanStyleManagerACe();
  ~TKxTollanStyleManagerACe() override;
  String ClassName() const override { return u"TKxTollanStyleManagerACe"; }
  void Lock() override { TKxACeWithLogSupport::Lock(); }
  void Unlock() override { TKxACeWithLogSupport::Unlock(); }

  void SetSystemStyle(bool AForcedTollan) override;
  void SetTollanStyle() override;
  TColor GetTOLLANColor(StringView AColorName) override;
  TSelectedStyle GetSelectedStyle() override { return fSelectedStyle; }
  void SetSelectedStyle(TSelectedStyle ASelectedStyle, TSelectedStyle ADefaultStyle) override;
  void SaveSelectedStyleToRegistry() override;
  void SaveStyleToRegistry(TSelectedStyle ASelectedStyle) override;
  void SetStyleFromRegistry(TSelectedStyle ADefaultStyle) override;
  void ReloadColorForTollanStyle(std::int32_t AColorForACL) override;
  void ReloadColorAndBitmapsForTollanStyle(std::int32_t AColorForACL) override;

  void LoadColorsFromACLFile(StringView AFileName) override;

  TKxCustomLog* GetLog() override;
  virtual String GetDefaultACLFileName();

  // What the tests and the drawing code look at.
  TKxTollanStyle* TollanStyle() const { return fTollanStyle.get(); }
  std::int32_t ColorForACL() const { return fColorForACL; }
  bool StyleLoaded() const { return fStyleLoaded; }
  // The colour table in name order.
  std::vector<std::pair<String, TColor>> ColorTable() const { return {fColorNames.begin(), fColorNames.end()}; }

 protected:
  void DoInitialize() override;
  void DoFinalize() override;
  // The package folder's "Styles/".
  virtual String GetStylesPath();

 private:
  // CompareText's order, inline: the table's lookups are most of reading a colour file.
  struct TextLess {
    static char16_t Upper(char16_t C) { return C >= u'a' && C <= u'z' ? static_cast<char16_t>(C - 32) : C; }
    bool operator()(const String& A, const String& B) const {
      const std::size_t n = std::min(A.size(), B.size());
      for (std::size_t i = 0; i < n; ++i) {
        const char16_t a = Upper(A[i]);
        const char16_t b = Upper(B[i]);
        if (a != b) return a < b;
      }
      return A.size() < B.size();
    }
  };
  void Note(StringView AText);
  void NoteFmt(StringView AFormat, FormatArgs AArgs);
  String StyleFileName(StringView AExtension);
  void InitStyleEngine();
  void DoneStyleEngine();
  void RegisterStyleHooks();
  void UnRegisterStyleHooks();
  void LoadVSFFile(const String& AFileName);
  void ActivateTollanStyle();
  void LoadBaseColors();
  void SampleEditButtonColors();
  TColor SampleElementColor(const TThemedElementDetails& ADetails);
  void LoadACLFile(const String& AFileName);
  TColor ParseColorValue(const String& AValue);
  void SetColorValue(const String& AName, TColor AColor);
  void ReLoadComponentImages();
  void SetImagesColorForACL(std::int32_t AColorForACL);
  bool IsDeveloper();
  Ref<IKxApplicationContext> Context() const;

  // What the maker's look in place was read from, and the colour table it made.
  struct TLoadedStyleFiles {
    std::vector<std::pair<String, std::string>> Files;
    std::int32_t ColorForACL = 0;
    std::map<String, TColor, TextLess> Colors;
  };
  // The files' names and bytes; nil when one cannot be read.
  static std::unique_ptr<TLoadedStyleFiles> ReadStyleFiles(std::initializer_list<String> AFileNames);
  bool IsLoadedLook(const TLoadedStyleFiles& AFiles) const;
  std::unique_ptr<TLoadedStyleFiles> fLoadedFiles;
  // Whether GetTOLLANColor answered a missing name with white because no style was loaded yet.
  bool fAnsweredBeforeLoad = false;

  std::unique_ptr<TKxTollanStyle> fTollanStyle;
  std::map<String, TColor, TextLess> fColorNames;
  TSelectedStyle fSelectedStyle = ssTollan;
  bool fStyleLoaded = false;
  Ref<IKxStyleManager> fStyleManager;
  std::int32_t fColorForACL = 0;
  // The hooks this manager registered, taken out again at the end.
  std::vector<std::pair<String, TStyleHookClass>> fRegisteredHooks;
};

// The colour of a hexadecimal "#RRGGBB" value (0 when too short or not hexadecimal) and of up to
// three comma-separated numbers; what the colour files' plain values mean.
TColor ParseHexColor(StringView AValue);
TColor ParseRGBColor(StringView AValue);

// The form style hook of the dialogs layer, registered for forms while a manager runs; nil (the
// start) registers none.
void SetKCLFormStyleHookClass(TStyleHookClass AHookClass);
TStyleHookClass KCLFormStyleHookClass();

// The unit's container with the adapter's factory, and the manager's class in the GUI project's
// container; the finalisation takes both out again.
void InitializeTollanStylesACe();
void FinalizeTollanStylesACe();

}  // namespace kx
