// A small component class with a published property of each kind the name-based helpers read
// and write, an attribute class pair, and a descendant without attributes of its own.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"

namespace kx::fakes {

enum TFakeAlign { faNone, faTop, faClient };

}  // namespace kx::fakes

namespace kx {

template <>
inline PTypeInfo TypeInfoOf<fakes::TFakeAlign>() {
  static const TTypeInfo info = EnumTypeInfo(u"TFakeAlign", {u"faNone", u"faTop", u"faClient"});
  return &info;
}

}  // namespace kx

namespace kx::fakes {

class TFakeMarker : public TCustomAttribute {
  KX_PUBLISHED(TFakeMarker)
};

class TFakeSpecialMarker : public TFakeMarker {
  KX_PUBLISHED(TFakeSpecialMarker)
};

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
  void SetOnChange(TNotifyEvent v) { onChange = v; }
  TComponent* GetBuddy() const { return buddy; }
  void SetBuddy(TComponent* v) { buddy = v; }

  String caption;
  bool enabled = false;
  TFakeAlign align = faNone;
  int width = 0;
  double ratio = 0;
  TNotifyEvent onChange;
  TComponent* buddy = nullptr;
};

class TFakeButton : public TFakeControl {
  KX_PUBLISHED(TFakeButton)
 public:
  using TFakeControl::TFakeControl;
};

inline const TClassInfo& TFakeMarker::StaticClassInfo() {
  static const TClassInfo info(u"TFakeMarker", &TCustomAttribute::StaticClassInfo());
  return info;
}

inline const TClassInfo& TFakeSpecialMarker::StaticClassInfo() {
  static const TClassInfo info(u"TFakeSpecialMarker", &TFakeMarker::StaticClassInfo());
  return info;
}

inline const TClassInfo& TFakeControl::StaticClassInfo() {
  static const TClassInfo info(u"TFakeControl", &TComponent::StaticClassInfo(),
                               {Published(u"Caption", &TFakeControl::GetCaption, &TFakeControl::SetCaption),
                                Published(u"Enabled", &TFakeControl::GetEnabled, &TFakeControl::SetEnabled),
                                Published(u"Align", &TFakeControl::GetAlign, &TFakeControl::SetAlign),
                                Published(u"Width", &TFakeControl::GetWidth, &TFakeControl::SetWidth),
                                Published(u"Ratio", &TFakeControl::GetRatio, &TFakeControl::SetRatio),
                                Published(u"OnChange", &TFakeControl::GetOnChange, &TFakeControl::SetOnChange),
                                Published(u"Buddy", &TFakeControl::GetBuddy, &TFakeControl::SetBuddy)},
                               {&TFakeSpecialMarker::StaticClassInfo()});
  return info;
}

inline const TClassInfo& TFakeButton::StaticClassInfo() {
  static const TClassInfo info(u"TFakeButton", &TFakeControl::StaticClassInfo());
  return info;
}

}  // namespace kx::fakes
