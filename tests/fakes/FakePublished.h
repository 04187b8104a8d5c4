// A small component class with a published property of each kind the tables carry (one of them
// read-only), an attribute class pair, and a descendant without attributes of its own.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"

namespace kx::fakes {

// Sets up run-time type information by hand for two enums, a set and a small family of classes,
// giving code that works through property tables known entries to find. Each StaticClassInfo
// builds one static record on its first call, holding the class name and a link to the parent's
// record; TFakeControl's also lists properties and attributes. The records live in function-local
// statics, so their addresses stay the same from call to call.
enum TFakeAlign { faNone, faTop, faClient };
enum TFakeSide { fsLeft, fsTop, fsRight };

}  // namespace kx::fakes

namespace kx {

// Must be declared before anything uses TypeInfoOf for this enum, which is why it stands ahead of
// the component class.
template <>
inline PTypeInfo TypeInfoOf<fakes::TFakeAlign>() {
  // Names follow the enumerators' order, so position gives the value: faTop is 1 and its name is
  // at index 1. A new enumerator needs its name at the same place.
  static const TTypeInfo info = EnumTypeInfo(u"TFakeAlign", {u"faNone", u"faTop", u"faClient"});
  return &info;
}

}  // namespace kx

namespace kx::fakes {

// A set of sides, kept as its bits.
inline PTypeInfo FakeSidesType() {
  // Static because the set's information keeps a pointer to it; an ordinary local would be gone
  // after the return.
  static const TTypeInfo elements = EnumTypeInfo(u"TFakeSide", {u"fsLeft", u"fsTop", u"fsRight"});
  static const TTypeInfo sides = SetTypeInfo(u"TFakeSides", &elements);
  return &sides;
}

class TFakeMarker : public TCustomAttribute {
  KX_PUBLISHED(TFakeMarker)
};

// The only attribute TFakeControl lists, so a search there for TFakeMarker succeeds only if it
// accepts descendants.
class TFakeSpecialMarker : public TFakeMarker {
  KX_PUBLISHED(TFakeSpecialMarker)
};

// Each writable property is a plain field behind a getter and a setter without side effects, so a
// test can write through the table and check the field, or the other way round.
class TFakeControl : public TComponent {
  KX_PUBLISHED(TFakeControl)
 public:
  explicit TFakeControl(TComponent* AOwner) : TComponent(AOwner) {}

  String GetCaption() const { return caption; }
  void SetCaption(const String& v) { caption = v; }
  bool GetEnabled() const { return enabled; }
  void SetEnabled(bool v) { enabled = v; }
  TFakeAlign GetAlign() const { return align; }
  void SetAlign(TFakeAlign v) { align = v; }
  int GetWidth() const { return width; }
  void SetWidth(int v) { width = v; }
  double GetRatio() const { return ratio; }
  void SetRatio(double v) { ratio = v; }
  TNotifyEvent GetOnChange() const { return onChange; }
  // Only stored: no setter here calls the handler when a property changes.
  void SetOnChange(TNotifyEvent v) { onChange = v; }
  TComponent* GetBuddy() const { return buddy; }
  // Not owned; the component must outlive any use of the pointer.
  void SetBuddy(TComponent* v) { buddy = v; }
  std::int64_t GetBig() const { return big; }
  void SetBig(std::int64_t v) { big = v; }
  int GetSides() const { return sides; }
  // One bit for each side, by its position in TFakeSide: fsLeft and fsRight together are 1 + 4 =
  // 5.
  void SetSides(int v) { sides = v; }
  char16_t GetAccel() const { return accel; }
  void SetAccel(char16_t v) { accel = v; }
  Variant GetData() const { return data; }
  void SetData(const Variant& v) { data = v; }
  String GetVersion() const { return u"1.0"; }

  String caption;
  bool enabled = false;
  TFakeAlign align = faNone;
  int width = 0;
  double ratio = 0;
  TNotifyEvent onChange;
  TComponent* buddy = nullptr;
  std::int64_t big = 0;
  int sides = 0;
  char16_t accel = 0;
  Variant data;
};

class TFakeButton : public TFakeControl {
  KX_PUBLISHED(TFakeButton)
 public:
  using TFakeControl::TFakeControl;
};

// The parent's record is fetched by a call, so it is built before this one whichever class is
// asked first.
inline const TClassInfo& TFakeMarker::StaticClassInfo() {
  static const TClassInfo info(u"TFakeMarker", &TCustomAttribute::StaticClassInfo());
  return info;
}

inline const TClassInfo& TFakeSpecialMarker::StaticClassInfo() {
  static const TClassInfo info(u"TFakeSpecialMarker", &TFakeMarker::StaticClassInfo());
  return info;
}

inline const TClassInfo& TFakeControl::StaticClassInfo() {
  // Sides passes its type information explicitly because its accessors use a plain int, which does
  // not show that it is a set. Version has no setter, which makes it read-only.
  static const TClassInfo info(u"TFakeControl", &TComponent::StaticClassInfo(),
                               {Published(u"Caption", &TFakeControl::GetCaption, &TFakeControl::SetCaption),
                                Published(u"Enabled", &TFakeControl::GetEnabled, &TFakeControl::SetEnabled),
                                Published(u"Align", &TFakeControl::GetAlign, &TFakeControl::SetAlign),
                                Published(u"Width", &TFakeControl::GetWidth, &TFakeControl::SetWidth),
                                Published(u"Ratio", &TFakeControl::GetRatio, &TFakeControl::SetRatio),
                                Published(u"OnChange", &TFakeControl::GetOnChange, &TFakeControl::SetOnChange),
                                Published(u"Buddy", &TFakeControl::GetBuddy, &TFakeControl::SetBuddy),
                                Published(u"Big", &TFakeControl::GetBig, &TFakeControl::SetBig),
                                Published(u"Sides", &TFakeControl::GetSides, &TFakeControl::SetSides, FakeSidesType()),
                                Published(u"Accel", &TFakeControl::GetAccel, &TFakeControl::SetAccel),
                                Published(u"Data", &TFakeControl::GetData, &TFakeControl::SetData),
                                Published(u"Version", &TFakeControl::GetVersion)},
                               {&TFakeSpecialMarker::StaticClassInfo()});
  return info;
}

inline const TClassInfo& TFakeButton::StaticClassInfo() {
  // Lists no properties or attributes, so Caption, for example, is found for a button only by
  // going on to the parent's record.
  static const TClassInfo info(u"TFakeButton", &TFakeControl::StaticClassInfo());
  return info;
}

}  // namespace kx::fakes
