// The buttoned edit, its button and glyph, and the edit style hook.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "StyledControlsTest.h"
#include "app/iProfilerACe.h"
#include "controls/uKCLEdit.h"
#include "controls/uKCLImageList.h"
#include "controls/uKCLPopupWindow.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/WindowMetrics.h"

namespace kx::test {
namespace {

// A list of ACount images of 12 x 12, image i filled with colour i + 1.
std::unique_ptr<TKCLImageList> MakeImages(int ACount, TComponent* AOwner = nullptr) {
  // The caller owns the list, whatever AOwner is, and has to keep it alive as long as an edit
  // should show it.
  auto list = std::make_unique<TKCLImageList>(AOwner);
  list->SetSize(12, 12);
  for (int i = 0; i < ACount; ++i) {
    TBitmap image;
    image.SetPixelFormat(pf32bit);
    image.SetSize(12, 12);
    // Equal parts of red, green and blue make each image its own grey: image 1 is 0x020202, which
    // a later test looks for to prove which image was drawn.
    image.Canvas().Brush().SetColor(static_cast<TColor>(0x010101 * (i + 1)));
    image.Canvas().FillRect(Rect(0, 0, 12, 12));
    list->Add(&image, nullptr);
  }
  return list;
}

// The image-list registry as the edit sees it: one "ComponentImages" list, replaceable.
class TFakeImageLists : public TInterfacedObject, public IKxImageListACe {
  KX_IMPLEMENTS(TInterfacedObject, IKxImageListACe)
 public:
  void Lock() override {}
  void Unlock() override {}
  void RegisterImageList(StringView, TKCLImageList*, int, TColor) override {}
  int ImageListCount() override { return 1; }
  bool ImageListExists(StringView) override { return true; }
  // Any other name gets null, so an edit asking for the wrong list shows no images.
  TKCLImageList* GetImageList(StringView AName) override {
    ++asked;
    return AName == u"ComponentImages" ? list : nullptr;
  }
  void DeleteImageList(StringView) override {}
  void ReLoadComponentImages() override {}
  int GetGlyphCount(StringView) override { return 1; }
  void FillImageListWithImages(TKCLImageList*, StringView, const std::vector<std::uint8_t>&) override {}
  void SetColorForACL(int) override {}
  // Not owned. Tests point it at a list of their own and replace it to play the images of a new
  // style.
  TKCLImageList* list = nullptr;
  int asked = 0;
};

class TRecordingProfiler : public TInterfacedObject, public IKxProfiler {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfiler)
 public:
  // Only the overloads that take a method name record anything; the numbered ones stay silent.
  void EnterProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>&) override {
    calls.push_back(u"Enter " + AClass + u"." + AMethod);
  }
  void EnterProc(const String&, std::int32_t, const Ref<IKxMethodData>&) override {}
  void ExitProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>&) override {
    calls.push_back(u"Exit " + AClass + u"." + AMethod);
  }
  void ExitProc(const String&, std::int32_t, const Ref<IKxMethodData>&) override {}
  // Answers true, so a caller that asks first still reports its calls.
  bool GetEnabled() override { return true; }
  String GetArea() override { return u"CPNT"; }
  Ref<IKxMethodData> NewMethodData(const std::vector<String>&, const std::vector<TVarRec>&) override { return {}; }
  Ref<IKxProfilerOwner> GetOwner() override { return {}; }
  std::vector<String> calls;
};

class TRecordingProfilerACe : public TInterfacedObject, public IKxProfilerACe {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerACe)
 public:
  explicit TRecordingProfilerACe(Ref<IKxProfiler> AProfiler) : fProfiler(std::move(AProfiler)) {}
  void Lock() override {}
  void Unlock() override {}
// Writes one getter that returns an empty reference. All areas but CPNT get theirs this way, so a
// call sent to the wrong profiler leaves no record.
#define KX_PROFILER(name) \
  Ref<IKxProfiler> Get##name##Profiler() override { return {}; }
  KX_PROFILER(BO) KX_PROFILER(PSA) KX_PROFILER(SCR) KX_PROFILER(TCP) KX_PROFILER(Roll) KX_PROFILER(PCH)
  KX_PROFILER(SRV) KX_PROFILER(ALA) KX_PROFILER(SITE) KX_PROFILER(SG) KX_PROFILER(E) KX_PROFILER(UF)
  KX_PROFILER(StoreClosing) KX_PROFILER(RestoreConnection) KX_PROFILER(UpdateConnection) KX_PROFILER(Frame)
  KX_PROFILER(Shell) KX_PROFILER(CRP) KX_PROFILER(SCM) KX_PROFILER(UserInteraction) KX_PROFILER(AutoServerTask)
  KX_PROFILER(ServiceManager) KX_PROFILER(DataSet) KX_PROFILER(DataProtection) KX_PROFILER(DynamicSQL)
  KX_PROFILER(Cache) KX_PROFILER(WebAPI) KX_PROFILER(Backend)
#undef KX_PROFILER
  Ref<IKxProfiler> GetCPNTProfiler() override { return fProfiler; }

 private:
  Ref<IKxProfiler> fProfiler;
};

// A click handler that counts, remembers the sender and can be told to throw. Its event points at
// this very object, which therefore has to stay in place for as long as the event may fire.
struct TClicks {
  int count = 0;
  void* sender = nullptr;
  bool raise = false;
  void Handle(void* ASender) {
    // Counted before the throw, so a refused click is counted as well.
    ++count;
    sender = ASender;
    if (raise) throw std::runtime_error("refused");
  }
  TNotifyEvent Event() { return TNotifyEvent::Of<&TClicks::Handle>(this); }
};

class TTestEdit : public TKCLEdit {
 public:
  using TKCLEdit::TKCLEdit;
  using TKCLEdit::KeyDown;
};

class TRecordingMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  // Only notes where the menu was to open, so no menu appears and the click returns at once.
  void Popup(int X, int Y) override { points.push_back(Point(X, Y)); }
  std::vector<TPoint> points;
};

class KCLButtonedEditTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    // The registry is in the application context before the edit is built. It holds no list until
    // a test supplies one, so an edit starts without shared images.
    fImageLists = MakeRef<TFakeImageLists>();
    fContext->RegisterExtension(IKxImageListACe::IID, Ref<IInterface>(static_cast<IKxImageListACe*>(fImageLists.get())));
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 300, 120);
    fEdit = MakeEdit(20, 20);
    fForm->HandleNeeded();
  }
  void TearDown() override {
    // The form frees its edits, together with their buttons and glyphs; fEdit is not to be used
    // after this.
    fForm.reset();
    StyledControlsTest::TearDown();
  }
  // The form owns the edit and the returned pointer is only borrowed. 150 x 22 is the size on
  // which the expected glyph positions are based.
  TTestEdit* MakeEdit(int X, int Y) {
    auto* edit = new TTestEdit(fForm.get());
    edit->SetParent(fForm.get());
    edit->SetBounds(X, Y, 150, 22);
    return edit;
  }
  TKCLEditButton::TGlyph* Glyph() const { return fEdit->Button()->Glyph(); }
  Ref<TFakeImageLists> fImageLists;
  std::unique_ptr<TForm> fForm;
  TTestEdit* fEdit = nullptr;
};

TEST_F(KCLButtonedEditTest, StartsWithAltDownAndNoImages) {
  // A shortcut holds the key in its low byte and the modifiers above it: 0x8000 for Alt plus 0x28
  // for VK_DOWN.
  EXPECT_EQ(fEdit->ClickKey(), 0x8028);
  EXPECT_EQ(fEdit->Button()->ImageIndex(), -1);
  EXPECT_EQ(fEdit->Button()->HotImageIndex(), -1);
  // The width that stands while no image list is set; the margin and position tests build on it.
  EXPECT_EQ(fEdit->Button()->ImageWidth(), 16);
  EXPECT_EQ(fEdit->Button()->EditControl(), fEdit);
  EXPECT_EQ(fEdit->Button()->GetOwner(), fEdit);
  EXPECT_EQ(Glyph()->Parent(), fEdit);
  Ref<IKCLButtonInCustomEdit> inEdit;
  // The query starts from a different interface of the edit, which shows that one leads to the
  // other.
  ASSERT_TRUE(Supports<IKCLButtonInCustomEdit>(static_cast<IInterface*>(static_cast<IKxDataLinkControl*>(fEdit)), inEdit));
  EXPECT_EQ(inEdit->GetButton()->GetWidth(), 16);
}

TEST_F(KCLButtonedEditTest, TheButtonSitsAtTheRightEdgeOfAnEditSizedBeforeItsWindow) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 120);
  auto* edit = new TTestEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(20, 60, 240, 22);
  // The point of the case: the bounds are set while no window exists, so creating the window has
  // to bring the glyph into place.
  ASSERT_FALSE(edit->HandleAllocated());
  form.HandleNeeded();
  ASSERT_TRUE(edit->HandleAllocated());
  TKCLEditButton::TGlyph* glyph = edit->Button()->Glyph();
  // In an edit 240 wide the glyph must end at 235 or later; the five pixels leave room for the
  // border.
  EXPECT_GE(glyph->Left() + glyph->Width(), edit->Width() - 5) << glyph->Left();
}

TEST_F(KCLButtonedEditTest, AltDownClicksOnlyAVisibleButton) {
  TClicks recorder;
  fEdit->OnButtonClick = recorder.Event();
  // KeyDown takes the key by reference and sets it to 0 once it has used it, so the variable is
  // loaded anew before each call.
  std::uint16_t key = VK_DOWN;
  fEdit->KeyDown(key, TShiftState{ssAlt});
  EXPECT_EQ(recorder.count, 1);
  // Compared through TObject, because with several bases the address of the edit as another type
  // may differ.
  EXPECT_EQ(recorder.sender, static_cast<void*>(static_cast<TObject*>(fEdit)));
  EXPECT_EQ(key, 0);

  fEdit->Button()->SetVisible(false);
  key = VK_DOWN;
  fEdit->KeyDown(key, TShiftState{ssAlt});
  EXPECT_EQ(recorder.count, 1);
  EXPECT_EQ(fEdit->Button()->Width(), 0);
  key = VK_DOWN;
  fEdit->Button()->SetVisible(true);
  fEdit->KeyDown(key, TShiftState{});  // Down alone is the edit's own key
  EXPECT_EQ(recorder.count, 1);
}

TEST_F(KCLButtonedEditTest, DefaultImagesShowThreeFiveAndZero) {
  // Six images, so that item 5, the highest one asked for here, exists.
  auto images = MakeImages(6);
  fImageLists->list = images.get();
  UseCustomStyle();
  ASSERT_EQ(fEdit->Images(), images.get());
  EXPECT_EQ(fEdit->Button()->ImageIndex(), 2);
  EXPECT_EQ(fEdit->Button()->ImageWidth(), 12);
  // The glyph draws the list item one past the button's index: ImageIndex 2 gives item 3. Item 0
  // is what the disabled button shows.
  EXPECT_EQ(Glyph()->CurrentImageIndex(), 3);
  Glyph()->Perform(CM_MOUSEENTER);
  EXPECT_EQ(Glyph()->State(), TKCLEditButton::bsHot);
  EXPECT_EQ(Glyph()->CurrentImageIndex(), 5);
  Glyph()->Perform(WM_LBUTTONDOWN);
  EXPECT_EQ(Glyph()->State(), TKCLEditButton::bsPushed);
  EXPECT_EQ(Glyph()->CurrentImageIndex(), 5);
  Glyph()->Perform(WM_LBUTTONUP);
  // The release leads to normal and not back to hot, although no leave message was sent.
  EXPECT_EQ(Glyph()->State(), TKCLEditButton::bsNormal);
  fEdit->Button()->SetEnabled(false);
  EXPECT_EQ(Glyph()->CurrentImageIndex(), 0);
  fEdit->Button()->SetVisible(false);
  EXPECT_EQ(Glyph()->CurrentImageIndex(), -1);
}

TEST_F(KCLButtonedEditTest, WithoutACustomStyleThereAreNoSharedImages) {
  auto images = MakeImages(6);
  fImageLists->list = images.get();
  // The registry does hold a list here, so it is the system look that keeps the edit from taking
  // it.
  EXPECT_EQ(fEdit->Images(), nullptr);
  EXPECT_EQ(Glyph()->CurrentImageIndex(), -1);
}

TEST_F(KCLButtonedEditTest, AnIndexPastTheListPaintsRed) {
  auto images = MakeImages(2);
  fEdit->SetImages(images.get());
  // Index 4 leads to item 5, but the list has only items 0 and 1. The glyph turns red and does not
  // fail or stay blank.
  fEdit->Button()->SetImageIndex(4);
  // PaintGlyph draws into the glyph's own bitmap, so the pixels can be read without painting the
  // form.
  Glyph()->PaintGlyph(Glyph()->ClientRect());
  EXPECT_EQ(Glyph()->LoadedIndex(), 5);
  EXPECT_EQ(Glyph()->Bitmap().Canvas().Pixel(2, 2), clRed);

  fEdit->Button()->SetImageIndex(0);
  Glyph()->PaintGlyph(Glyph()->ClientRect());
  EXPECT_EQ(Glyph()->LoadedIndex(), 1);
  // The image is centred in the glyph, so its corner is worked out from the client size; one pixel
  // further in is surely inside it.
  const int x = (Glyph()->ClientWidth() - 12) / 2;
  const int y = (Glyph()->ClientHeight() - 12) / 2;
  // 0x020202 is image 1, so ImageIndex 0 draws the second image and not the first.
  EXPECT_EQ(Glyph()->Bitmap().Canvas().Pixel(x + 1, y + 1), static_cast<TColor>(0x020202));
  // The area around the image keeps fuchsia, the colour that the bitmap treats as transparent.
  EXPECT_EQ(Glyph()->Bitmap().Canvas().Pixel(0, 0), clFuchsia);
  EXPECT_TRUE(Glyph()->Bitmap().Transparent());
}

TEST_F(KCLButtonedEditTest, TheRightMarginIsTheGlyphWidthPlusOne) {
  EXPECT_EQ(fEdit->LeftMargin(), 0);
  // 16 + 1 without images, 12 + 1 with the list's narrower ones, and nothing at all for a hidden
  // button.
  EXPECT_EQ(fEdit->RightMargin(), 17);
  auto images = MakeImages(6);
  fEdit->SetImages(images.get());
  EXPECT_EQ(fEdit->RightMargin(), 13);
  fEdit->Button()->SetVisible(false);
  EXPECT_EQ(fEdit->RightMargin(), 0);
}

TEST_F(KCLButtonedEditTest, UpdateBoundsFollowsBorderAndBevels) {
  struct TCase {
    TFormBorderStyle border;
    TBevelKind kind;
    TBevelCut inner, outer;
    TBevelEdges edges;
    TRect expected;  // left, top, right, bottom of the glyph in an edit of 150 x 22
  };
  const TBevelEdges all{beLeft, beTop, beRight, beBottom};
  // Without a bevel the single border leaves the glyph's right edge at 146 and its height at 18.
  // Each cut of width 2 takes 2 from the right edge and 2 from the height at both top and bottom:
  // with two cuts 146 - 4 = 142 and 18 - 8 = 10. With beTop alone the right edge stays and the
  // height loses 2.
  const TCase cases[] = {
      {bsNone, bkNone, bvRaised, bvLowered, all, Rect(131, 0, 147, 20)},
      {bsSingle, bkNone, bvRaised, bvLowered, all, Rect(130, 0, 146, 18)},
      {bsSingle, bkFlat, bvRaised, bvLowered, all, Rect(126, 0, 142, 10)},
      {bsSingle, bkFlat, bvNone, bvLowered, all, Rect(128, 0, 144, 14)},
      {bsNone, bkTile, bvRaised, bvNone, TBevelEdges{beTop}, Rect(131, 0, 147, 18)},
      {bsNone, bkSoft, bvNone, bvNone, all, Rect(131, 0, 147, 20)},
  };
  for (const TCase& c : cases) {
    fEdit->SetBorderStyle(c.border);
    fEdit->SetBevelInner(c.inner);
    fEdit->SetBevelOuter(c.outer);
    fEdit->SetBevelWidth(2);
    fEdit->SetBevelEdges(c.edges);
    fEdit->SetBevelKind(c.kind);
    fEdit->SetBounds(20, 20, 150, 22);
    // Asked for directly, so the row does not depend on which of the setters above moves the glyph
    // by itself.
    fEdit->Button()->UpdateBounds();
    EXPECT_EQ(Glyph()->BoundsRect(), c.expected) << static_cast<int>(c.border) << "/" << static_cast<int>(c.kind);
  }
}

TEST_F(KCLButtonedEditTest, SizeAndBorderChangesMoveTheGlyph) {
  fEdit->SetBounds(20, 20, 200, 30);
  // The glyph keeps its width of 16 and follows the edit: 200 - 4 = 196 and 30 - 4 = 26. Without a
  // border the distances shrink to 3 and 2.
  EXPECT_EQ(Glyph()->BoundsRect(), Rect(180, 0, 196, 26));
  fEdit->SetBorderStyle(bsNone);
  EXPECT_EQ(Glyph()->BoundsRect(), Rect(181, 0, 197, 28));
}

TEST_F(KCLButtonedEditTest, ReadOnlyDisablesTheButton) {
  // The bare window message is enough; no property is touched in this half.
  fEdit->Perform(EM_SETREADONLY, 1);
  EXPECT_FALSE(fEdit->Button()->Enabled());
  fEdit->Perform(EM_SETREADONLY, 0);
  EXPECT_TRUE(fEdit->Button()->Enabled());
  // Setting the property tells the window, as the platform's edit does.
  fEdit->SetReadOnly(true);
  EXPECT_FALSE(fEdit->Button()->Enabled());
  fEdit->SetReadOnly(false);
  EXPECT_TRUE(fEdit->Button()->Enabled());
}

TEST_F(KCLButtonedEditTest, AStyleChangeTakesTheNewStylesImages) {
  auto first = MakeImages(6);
  auto second = MakeImages(6);
  fImageLists->list = first.get();
  UseCustomStyle();
  ASSERT_EQ(fEdit->Images(), first.get());
  fImageLists->list = second.get();
  // The list is kept once it has been fetched, so a change in the registry alone goes unnoticed.
  EXPECT_EQ(fEdit->Images(), first.get());
  fEdit->Perform(CM_STYLECHANGED);
  // The field is read before Images, because Images fetches a list again when the field is empty.
  EXPECT_EQ(fEdit->ImagesField(), nullptr);
  EXPECT_EQ(fEdit->Images(), second.get());
}

TEST_F(KCLButtonedEditTest, AFreedListIsForgotten) {
  auto images = MakeImages(6);
  fEdit->SetImages(images.get());
  images.reset();
  // The field and not Images is checked, since only the field shows that the pointer to the freed
  // list was dropped.
  EXPECT_EQ(fEdit->ImagesField(), nullptr);
  EXPECT_EQ(fEdit->RightMargin(), 13);  // the button keeps the list's image width
}

TEST_F(KCLButtonedEditTest, ADropDownMenuPopsBelowTheEditAndTheButtonNeverShowsPushed) {
  auto* menu = new TRecordingMenu(fForm.get());
  fEdit->Button()->SetDropDownMenu(menu);
  Glyph()->Perform(WM_LBUTTONDOWN);
  ASSERT_EQ(menu->points.size(), 1u);
  // Horizontally the menu starts at the glyph, vertically at the height of the edit, both turned
  // into screen coordinates.
  EXPECT_EQ(menu->points[0], Glyph()->ClientToScreen(Point(0, fEdit->Height())));
  EXPECT_NE(Glyph()->State(), TKCLEditButton::bsPushed);
  // The menu is freed ahead of its owner, and the button must not keep a pointer to it.
  delete menu;
  EXPECT_EQ(fEdit->Button()->DropDownMenu(), nullptr);
}

TEST_F(KCLButtonedEditTest, TheProfilerBracketsTheClickAlsoWhenItRaises) {
  auto profiler = MakeRef<TRecordingProfiler>();
  fContext->RegisterExtension(
      IKxProfilerACe::IID,
      Ref<IInterface>(static_cast<IKxProfilerACe*>(MakeRef<TRecordingProfilerACe>(Ref<IKxProfiler>(profiler.get())).get())));
  fEdit->SetName(u"edtAccount");
  TClicks recorder;
  recorder.raise = true;
  fEdit->OnButtonClick = recorder.Event();
  // The handler's exception has to reach the caller unchanged.
  EXPECT_THROW(fEdit->Button()->Click(), std::runtime_error);
  // The exit stands in the record although the handler threw. The edit's name takes the place of
  // the class, which is why the edit is named first.
  EXPECT_EQ(profiler->calls,
            (std::vector<String>{u"Enter edtAccount.OnGlyphButtonClick", u"Exit edtAccount.OnGlyphButtonClick"}));
}

TEST_F(KCLButtonedEditTest, ColoursWithAndWithoutACustomStyle) {
  fManager->fColors[u"acl_EditBackEnabled"] = 0x101010;
  fManager->fColors[u"acl_EditBackDisabled"] = 0x202020;
  fManager->fColors[u"acl_EditButtonHot"] = 0x303030;
  fEdit->UpdateStyleColors();
  // Fuchsia stands for no colour. Under the system look only the hot colour comes from the
  // manager.
  EXPECT_EQ(fEdit->EditButtonNormalColor(), clFuchsia);
  EXPECT_EQ(fEdit->EditButtonDisabledColor(), clFuchsia);
  EXPECT_EQ(fEdit->EditButtonFocusedColor(), clFuchsia);
  EXPECT_EQ(fEdit->EditButtonHotColor(), static_cast<TColor>(0x303030));

  UseCustomStyle();
  // A style change alone leaves the colours as they were taken.
  EXPECT_EQ(fEdit->EditButtonNormalColor(), clFuchsia);
  // Colours are read at this call and then kept, so it has to be repeated after each change of
  // style or manager colour.
  fEdit->UpdateStyleColors();
  EXPECT_EQ(fEdit->EditButtonNormalColor(), static_cast<TColor>(0x101010));
  EXPECT_EQ(fEdit->EditButtonDisabledColor(), static_cast<TColor>(0x202020));
  // Under a custom style the hot colour is the enabled background; acl_EditButtonHot with its
  // 0x303030 no longer counts.
  EXPECT_EQ(fEdit->EditButtonHotColor(), static_cast<TColor>(0x101010));
  EXPECT_EQ(fEdit->EditButtonFocusedColor(), static_cast<TColor>(0x101010));

  UseSystemStyle();
  // Without any application context even the hot colour falls back to fuchsia, and nothing is
  // thrown under the system look.
  SetApplicationContext(Ref<IKxApplicationContext>());
  fEdit->UpdateStyleColors();
  EXPECT_EQ(fEdit->EditButtonHotColor(), clFuchsia);
}

TEST_F(KCLButtonedEditTest, WithoutAStyleManagerAStyledEditCannotTakeItsColours) {
  UseCustomStyle();
  // The context is replaced by one without a style manager only after the custom style is on.
  // Under that style the manager is required, so the failed cast reaches the caller.
  SetApplicationContext(Ref<IKxApplicationContext>(MakeRef<fakes::TFakeApplicationContext>().get()));
  EXPECT_THROW(fEdit->UpdateStyleColors(), EIntfCastError);
}

TEST_F(KCLButtonedEditTest, AFuchsiaColourFillsNothingBehindTheGlyph) {
  auto images = MakeImages(6);
  // Counts the filled rectangles of one colour in a fresh paint of the glyph, so zero means that
  // the background was left alone.
  const auto fills = [&](TColor AColor) {
    int count = 0;
    for (const TCanvasCall& call : RecordPaint(*Glyph()))
      if (call.Operation == u"FillRect" && call.BrushColor == AColor) ++count;
    return count;
  };
  fEdit->SetImages(images.get());
  fEdit->SetDefaultButtonImages();
  // Read-only disables the button, so the disabled colour is the one that decides; it is still
  // fuchsia at this point.
  fEdit->SetReadOnly(true);
  EXPECT_EQ(fills(clFuchsia), 0);

  fManager->fColors[u"acl_EditBackDisabled"] = 0x404040;
  UseCustomStyle();  // drops the set list: the style's list comes next
  fImageLists->list = images.get();
  fEdit->UpdateStyleColors();
  // Exactly one fill, now that the disabled colour is a real one.
  EXPECT_EQ(fills(static_cast<TColor>(0x404040)), 1);
}

// ---- The calendar at two densities ----

class TDateButtonedEdit : public TTestEdit {
 public:
  using TTestEdit::TTestEdit;
  // Ties the edit's button to a calendar; the test below relies on this when it casts the popup.
  TKCLPopupWindow* CreatePopup() override { return CreatePopupCalendar(this); }
};

// The user's path on a form at 96 and at 144 pixels per inch: a click on the edit's button drops
// the calendar below the edit, as large as the form's density makes it and whole inside the work
// area; a click on a day picks that day. The open calendar is painted over its form to a picture
// (KX_RENDER_KEEP names a folder to keep them in).
TEST_F(KCLButtonedEditTest, TheButtonDropsACalendarScaledForItsFormWhereAClickPicksADay) {
  // Kept across the two passes: 96 has to run first, because the pass at 144 is measured against
  // it.
  TSize size96{};
  for (const int ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    // Set before the form is built, so that the form and all it creates start out at this density.
    SetPixelsPerInch(ppi);
    TForm form(nullptr);
    form.SetCaption(u"Payment order");
    form.SetColor(clBtnFace);
    form.SetBounds(200, 150, 320, 160);
    auto* date = new TDateButtonedEdit(&form);
    date->SetParent(&form);
    date->SetBounds(20, 60, 150, 22);
    date->SetText(u"12.12.2026");
    form.Show();
    ASSERT_EQ(form.PixelsPerInch(), ppi);
    date->SetFocus();
    TKCLEditButton::TGlyph* glyph = date->Button()->Glyph();
    // A click in the middle of the glyph, given in screen coordinates, takes the same way as a
    // user's click and calls no method of the button.
    TMouseInjector::Click(glyph->ClientToScreen(Point(glyph->Width() / 2, glyph->Height() / 2)));
    auto* popup = static_cast<TKCLPopupCalendar*>(date->GetPopup());
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Visible());
    EXPECT_EQ(GetDpiForWindow(popup->Handle()), ppi);
    EXPECT_EQ(popup->Top(), date->ClientToScreen(Point(0, date->Height())).Y);
    // The popup is two pixels wider than its calendar at both densities, so this margin does not
    // scale.
    EXPECT_EQ(popup->Width(), popup->Calendar()->Width() + 2);
    // Left plus width is already the first column outside, hence the last pixel is tested with one
    // less.
    EXPECT_TRUE(Screen()->WorkAreaRect().Contains(Point(popup->Left() + popup->Width() - 1,
                                                        popup->Top() + popup->Height() - 1)));
    if (ppi == 96) {
      size96 = TSize{popup->Width(), popup->Height()};
    } else {
      // Half as large again as at 96, give or take the rounding of the text's measures.
      EXPECT_NEAR(popup->Width(), size96.cx * 3 / 2, 12);
      EXPECT_NEAR(popup->Height(), size96.cy * 3 / 2, 12);
    }
    // Fixes the month, so that the cell clicked below has a known date whatever was shown before.
    popup->Calendar()->SetDate(EncodeDate(2026, 12, 12));

    const char* keep = std::getenv("KX_RENDER_KEEP");
    const std::string name = "kx-date-calendar-" + std::to_string(ppi) + ".png";
    const std::string file =
        ((keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) / name).string();
    RenderFormToPng(form, String(file.begin(), file.end()));
    cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    // The picture reaches from the top of the form to the bottom of the popup, so the part that
    // hangs out below the form is in it as well.
    EXPECT_EQ(cairo_image_surface_get_height(picture), popup->Top() + popup->Height() - form.Top());
    cairo_surface_destroy(picture);
    // The picture is removed only from the temporary folder; one in a folder the user named stays.
    if (keep == nullptr) std::filesystem::remove(file);

    // Wednesday the 16th: row 2, column 2, hit in its far corner, which a calendar measured at
    // 96 would not reach.
    const TRect day = popup->Calendar()->CellRect(2, 2);
    // December 2026 begins on a Tuesday, so with weeks from Monday row 0 starts on 30 November and
    // row 2 on the 14th; column 2 is then the 16th. The check guards the click below against a
    // different layout.
    ASSERT_EQ(popup->Calendar()->CellDate(2, 2), EncodeDate(2026, 12, 16));
    // Right and bottom lie just outside the cell, so two less is still inside it.
    TMouseInjector::Click(popup->Calendar()->ClientToScreen(Point(day.Right - 2, day.Bottom - 2)));
    EXPECT_EQ(popup->Calendar()->Date(), EncodeDate(2026, 12, 16));
    EXPECT_FALSE(popup->Visible());
  }
}

// ---- The edit style hook ----

class KCLEditStyleHookTest : public KCLButtonedEditTest {};

TEST_F(KCLEditStyleHookTest, FrameColourTable) {
  struct TCase {
    bool focused, showFrame, writable;
    const char16_t* expected;
  };
  // Read-only wins over everything. The focus frame needs all three: focus, ShowFrameOnFocus and a
  // writable edit.
  const TCase cases[] = {
      {true, true, true, u"acl_EditFocusFrame"},       {true, true, false, u"acl_EditFrameDisabled"},
      {true, false, true, u"acl_EditFrameUnfocused"},  {true, false, false, u"acl_EditFrameDisabled"},
      {false, true, true, u"acl_EditFrameUnfocused"},  {false, false, false, u"acl_EditFrameDisabled"},
  };
  // The window has to be visible before focus can be given to it.
  fForm->Show();
  for (const TCase& c : cases) {
    fEdit->SetShowFrameOnFocus(c.showFrame);
    fEdit->SetReadOnly(!c.writable);
    if (c.focused) {
      fEdit->SetFocus();
    } else {
      // The qualified name calls the free function, which moves the focus to the form's window and
      // so takes it from the edit.
      kx::SetFocus(fForm->Handle());
    }
    ASSERT_EQ(fEdit->Focused(), c.focused);
    EXPECT_EQ(TKCLCustEditStyleHook::FrameColorName(fEdit), StringView(c.expected))
        << c.focused << c.showFrame << c.writable;
  }
  // A plain edit has no such properties to ask and gets the unfocused frame.
  TEdit other(fForm.get());
  EXPECT_EQ(TKCLCustEditStyleHook::FrameColorName(&other), StringView(u"acl_EditFrameUnfocused"));
}

TEST_F(KCLEditStyleHookTest, EditColoursTable) {
  // The style is switched on before the table is built, because its expected values are read from
  // the active style.
  UseCustomStyle();
  TCustomStyleServices& style = StyleServices();
  const TColor disabledBack = style.GetStyleColor(scEditDisabled);
  const TColor disabledFont = style.GetStyleFontColor(sfEditBoxTextDisabled);
  struct TCase {
    bool enabled, readOnly;
    TColor color, font;
    TColor back, text;
  };
  // clWindow and clWindowText count as no choice and are replaced by the style's colours. Explicit
  // colours stay, but a disabled or read-only edit overrides even those.
  const TCase cases[] = {
      {true, false, clWindow, clWindowText, style.GetStyleColor(scEdit), style.GetStyleFontColor(sfEditBoxTextNormal)},
      {true, false, 0x00C0FF, 0x0000FF, 0x00C0FF, 0x0000FF},
      {true, true, 0x00C0FF, 0x0000FF, disabledBack, disabledFont},
      {false, false, 0x00C0FF, 0x0000FF, disabledBack, disabledFont},
  };
  for (const TCase& c : cases) {
    fEdit->SetEnabled(c.enabled);
    fEdit->SetReadOnly(c.readOnly);
    fEdit->SetColor(c.color);
    fEdit->Font().SetColor(c.font);
    // Both start at clNone, so a result that is never filled in fails the comparison.
    TColor font = clNone;
    TColor back = clNone;
    TKCLCustEditStyleHook::GetEditColors(fEdit, font, back);
    EXPECT_EQ(back, c.back) << c.enabled << c.readOnly;
    EXPECT_EQ(font, c.text) << c.enabled << c.readOnly;
  }
}

TEST_F(KCLEditStyleHookTest, TheHookFollowsColourMessagesAndDrawsTheFrame) {
  UseCustomStyle();
  auto* hook = dynamic_cast<TKCLCustEditStyleHook*>(fEdit->StyleHook());
  ASSERT_NE(hook, nullptr);
  fEdit->SetColor(0x00C0FF);
  // Sent to the window handle, so that the message passes the hook on its way to the edit.
  SendMessage(fEdit->Handle(), CM_COLORCHANGED, 0, 0);  // through the hook
  EXPECT_EQ(hook->BrushColor(), static_cast<TColor>(0x00C0FF));
  SendMessage(fEdit->Handle(), EM_SETREADONLY, 1, 0);
  EXPECT_TRUE(fEdit->ReadOnly());  // the edit still handles the message

  // A read-only edit has the disabled frame and background, also while focused.
  fManager->fColors[u"acl_EditFrameDisabled"] = 0x123456;
  fForm->Show();
  fEdit->SetFocus();
  std::vector<TColor> frames;
  for (const TCanvasCall& call : RecordPaint(*fEdit))
    if (call.Operation == u"RoundRect") frames.push_back(call.PenColor);
  // One frame only, and in the disabled colour although the edit has the focus.
  EXPECT_EQ(frames, std::vector<TColor>{static_cast<TColor>(0x123456)});
  EXPECT_EQ(hook->BrushColor(), StyleServices().GetStyleColor(scEditDisabled));
}

// The edit erased and painted on a context of its client size whose glyph area holds a marker
// colour first, as a repaint of the edit alone meets a glyph that is already drawn.
struct TEditPaint {
  // Holds both the pixels and the recorded calls, so a test can check either after the paint is
  // over.
  std::shared_ptr<TDeviceContext> context;
  std::vector<std::uint32_t> parentMessages;
};

TEditPaint PaintEditOverMarkedGlyph(TForm& AForm, TTestEdit& AEdit, TColor AMarker) {
  TEditPaint result;
  result.context = TDeviceContext::Create(AEdit.ClientWidth(), AEdit.ClientHeight());
  {
    // The deleter does nothing: the canvas only borrows the context, which stays owned by the
    // result.
    TCanvas canvas(std::shared_ptr<TDeviceContext>(result.context.get(), [](TDeviceContext*) {}));
    canvas.Brush().SetColor(AMarker);
    canvas.FillRect(AEdit.Button()->Glyph()->BoundsRect());
  }
  // Recording begins after the marker is drawn, so the calls contain the edit's own painting and
  // nothing of the preparation.
  result.context->SetRecording(true);
  const auto previous = AForm.WindowProc;
  // The form's window procedure is wrapped to note each colour request that a control sends its
  // parent. The message is still passed on, since the edit paints with the answer.
  AForm.WindowProc = [&](TMessage& AMessage) {
    if (AMessage.Msg >= WM_CTLCOLORMSGBOX && AMessage.Msg <= WM_CTLCOLORSTATIC) {
      // A colour request names the context being painted and the window that asks, and both must
      // be the ones used here.
      EXPECT_EQ(AMessage.WParam, reinterpret_cast<WPARAM>(result.context.get()));
      EXPECT_EQ(AMessage.LParam, static_cast<LPARAM>(AEdit.Handle()));
      result.parentMessages.push_back(AMessage.Msg);
    }
    previous(AMessage);
  };
  // The frame first, as every paint of the window goes; on a context of its own.
  auto frame = TDeviceContext::Create(AEdit.Width(), AEdit.Height());
  SendMessage(AEdit.Handle(), WM_NCPAINT, reinterpret_cast<WPARAM>(frame.get()), 0);
  SendMessage(AEdit.Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(result.context.get()), 0);
  SendMessage(AEdit.Handle(), WM_PAINT, reinterpret_cast<WPARAM>(result.context.get()), 0);
  // The wrapper refers to locals of this function, so it has to be taken off before returning.
  AForm.WindowProc = previous;
  return result;
}

// What the edit fills its background with and writes its text in, from the recorded calls.
std::vector<TColor> Fills(TDeviceContext& AContext, const TRect& AArea) {
  // Only fills of exactly this rectangle count, so smaller ones do not get mixed up with the
  // background.
  std::vector<TColor> colors;
  for (const TCanvasCall& call : AContext.Calls())
    if (call.Operation == u"FillRect" && call.Args == std::vector<int>{AArea.Left, AArea.Top, AArea.Right, AArea.Bottom})
      colors.push_back(call.BrushColor);
  return colors;
}

std::vector<TColor> TextColors(TDeviceContext& AContext) {
  std::vector<TColor> colors;
  for (const TCanvasCall& call : AContext.Calls())
    if (call.Operation == u"TextOut") colors.push_back(call.FontColor);
  return colors;
}

TEST_F(KCLEditStyleHookTest, TheGlyphIsNotOverpaintedWithOrWithoutTheStyle) {
  constexpr TColor kMarker = 0x00FF00;
  // The unstyled pass comes first, since the fixture starts with the system look and the custom
  // style stays on once it is set.
  for (const bool styled : {false, true}) {
    if (styled) UseCustomStyle();
    fEdit->SetText(String(60, u'W'));  // the text runs under the glyph
    const TRect glyph = Glyph()->BoundsRect();
    const TEditPaint paint = PaintEditOverMarkedGlyph(*fForm, *fEdit, kMarker);
    // Under the style the hook erases; the edit asks only for its painting.
    const std::vector<std::uint32_t> asked(styled ? 1 : 2, WM_CTLCOLOREDIT);
    EXPECT_EQ(paint.parentMessages, asked) << styled;
    TCanvas check(std::shared_ptr<TDeviceContext>(paint.context.get(), [](TDeviceContext*) {}));
    // The glyph keeps what was there, also where the text runs.
    EXPECT_EQ(check.Pixel((glyph.Left + glyph.Right) / 2, (glyph.Top + glyph.Bottom) / 2), kMarker) << styled;
    // The far corner is tested besides the middle, so a fill that clips only part of the glyph is
    // caught too.
    EXPECT_EQ(check.Pixel(glyph.Right - 2, glyph.Bottom - 2), kMarker) << styled;
  }
}

TEST_F(KCLEditStyleHookTest, TheAnsweredColoursPaintTheEdit) {
  // Without a style the edit's own colours come back from its parent; a read-only edit asks
  // as a static and keeps its colour.
  fEdit->SetColor(0x00C0FF);
  fEdit->Font().SetColor(0x0000C0);
  fEdit->SetText(u"abc");
  const TRect client = fEdit->ClientRect();
  TEditPaint paint = PaintEditOverMarkedGlyph(*fForm, *fEdit, clFuchsia);
  EXPECT_EQ(Fills(*paint.context, client), std::vector<TColor>{static_cast<TColor>(0x00C0FF)});
  EXPECT_EQ(TextColors(*paint.context), std::vector<TColor>{static_cast<TColor>(0x0000C0)});
  fEdit->SetReadOnly(true);
  paint = PaintEditOverMarkedGlyph(*fForm, *fEdit, clFuchsia);
  // Twice again, once for erasing and once for painting, but now with the message of a static
  // control.
  EXPECT_EQ(paint.parentMessages, (std::vector<std::uint32_t>{WM_CTLCOLORSTATIC, WM_CTLCOLORSTATIC}));
  EXPECT_EQ(Fills(*paint.context, client), std::vector<TColor>{static_cast<TColor>(0x00C0FF)});

  // Under the style the hook paints the background: an explicit colour stays, clWindow takes the
  // style's edit colour, a read-only edit the disabled one also while focused; the text takes
  // the hook's answer: the font's explicit colour, the style's disabled text when read-only.
  UseCustomStyle();
  TCustomStyleServices& style = StyleServices();
  struct TCase {
    TColor color;
    bool readOnly;
    TColor back;
    TColor text;
  };
  const TCase cases[] = {
      {0x00C0FF, false, 0x00C0FF, static_cast<TColor>(0x0000C0)},
      {clWindow, false, style.GetStyleColor(scEdit), static_cast<TColor>(0x0000C0)},
      {0x00C0FF, true, style.GetStyleColor(scEditDisabled), style.GetStyleFontColor(sfEditBoxTextDisabled)},
  };
  fForm->Show();
  fEdit->SetFocus();
  for (const TCase& c : cases) {
    fEdit->SetColor(c.color);
    fEdit->SetReadOnly(c.readOnly);
    // Empties the selection, so that no text in selection colours joins the recorded ones.
    fEdit->SetSel(0, 0);
    paint = PaintEditOverMarkedGlyph(*fForm, *fEdit, clFuchsia);
    EXPECT_EQ(Fills(*paint.context, client), std::vector<TColor>{c.back}) << c.readOnly;
    EXPECT_EQ(TextColors(*paint.context), std::vector<TColor>{c.text}) << c.readOnly;
    const auto* hook = dynamic_cast<TKCLCustEditStyleHook*>(fEdit->StyleHook());
    ASSERT_NE(hook, nullptr);
    // The hook keeps the same colour that was painted, so later messages are answered in agreement
    // with the picture.
    EXPECT_EQ(hook->BrushColor(), c.back);
  }
}

TEST_F(KCLEditStyleHookTest, UnderTheSystemStyleTheEditHasNoHook) {
  EXPECT_EQ(fEdit->StyleHook(), nullptr);
  UseCustomStyle();
  EXPECT_NE(fEdit->StyleHook(), nullptr);
}

TEST_F(KCLEditStyleHookTest, AFormOfButtonedEditsRendersUnderTheStyle) {
  auto images = MakeImages(6);
  fImageLists->list = images.get();
  fManager->fColors[u"acl_EditFrameUnfocused"] = 0x808080;
  fManager->fColors[u"acl_EditFocusFrame"] = 0xD07000;
  UseCustomStyle();
  fEdit->SetText(u"1234-5678");
  TTestEdit* second = MakeEdit(20, 60);
  second->SetText(u"read-only");
  second->SetReadOnly(true);
  fForm->Show();
  fEdit->SetFocus();
  // Lets waiting messages, such as those from showing and focusing, run before the picture is
  // taken.
  Application()->ProcessMessages();
  const std::string file = (std::filesystem::path(::testing::TempDir()) / "kx-buttoned-edits.png").string();
  RenderFormToPng(*fForm, Utf8ToString(file));
  // Proves only that the whole form renders to a file; the look of the picture is not compared.
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kx::test
