// The area helpers whose captions differ from the raw texts: business objects, rolls and
// datasets by their class descriptor; persistence actions and the application server by their
// persistent-class descriptor and the decoded action; scripting by its method pattern; TCP
// commands by their decoded owner, object and command. The other areas caption nothing.
//
// Choices: the helpers of one kind share a unit here, as they share their lookups; each keeps
// its own class. The decoders of the persistence actions, the application server and TCP are
// each named TKxMethodDecoder inside their helper.
#pragma once

#include <functional>

#include "profiler/uProfilerArea.h"
#include "profiler/uProfilerDataDecoder.h"

namespace kx {

class TComponent;
class TForm;

inline constexpr StringView SProfilerSCRPattern = u"(\\S+)\\?(\\S*)\\?(-?\\d+)";
inline constexpr StringView SProfilerRegExMismatch = u"RegEx: %s doesnt match %s";

// A row colour from its red, green and blue parts.
constexpr TColor ProfilerRgb(int r, int g, int b) { return static_cast<TColor>(RGB(r, g, b)); }

// A helper whose area has a detail form for the profiler window.
class IKxProfilerAreaFrame : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{3015C73B-2C28-4F9A-8261-6AE942500DED}");
  // A new detail form owned by AOwner, bound to this helper and initialised; nullptr while no
  // window layer has installed its forms.
  virtual TForm* CreateForm(TComponent* AOwner) = 0;
};

// Makes the detail form of the class named AFormClass for AArea (bound to it and initialised).
// The window layer installs it: the forms live above this library.
using TKxProfilerAreaFormFactory =
    std::function<TForm*(const String& AFormClass, TComponent* AOwner, const Ref<IKxProfilerAreaFrame>& AArea)>;
void SetProfilerAreaFormFactory(TKxProfilerAreaFormFactory AFactory);

// The detail form class of an area code; "TKxProfilerAreaForm" for a code without one.
String ProfilerAreaFormClass(StringView AArea);

// A helper with its code, full name and row colour; the font colour is the base's.
class TKxProfilerAreaFrame : public TKxProfilerArea, public IKxProfilerAreaFrame {
  KX_IMPLEMENTS(TKxProfilerArea, IKxProfilerAreaFrame)
 public:
  TKxProfilerAreaFrame(const String& AArea, const String& AFullAreaName, TColor AColor, StringView AClassName)
      : TKxProfilerArea(AArea, AFullAreaName), fColor(AColor), fClassName(AClassName) {}
  String ClassName() const override { return fClassName; }
  TForm* CreateForm(TComponent* AOwner) override;
  virtual String GetFormClass() { return ProfilerAreaFormClass(GetArea()); }

 protected:
  TColor DoGetColor() override { return fColor; }

 private:
  TColor fColor;
  String fClassName;
};

// "BO": the class descriptor's name when it opens with the class text.
class TKxProfilerAreaBO : public TKxProfilerAreaFrame {
 public:
  TKxProfilerAreaBO();

 protected:
  String DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override;
};

// "ROL" and "DT": the class descriptor's name when the class text is a valid packed id that opens.
class TKxProfilerAreaPackedClass : public TKxProfilerAreaFrame {
 public:
  using TKxProfilerAreaFrame::TKxProfilerAreaFrame;

 protected:
  String DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override;
};

class TKxProfilerAreaRoll : public TKxProfilerAreaPackedClass {
 public:
  TKxProfilerAreaRoll();
};

class TKxProfilerAreaDataSet : public TKxProfilerAreaPackedClass {
 public:
  TKxProfilerAreaDataSet();
};

// Persistence-action and application-server method texts: "name?<O|C><action><data>".
class IKxPersistMethodDecoder : public IKxProfilerDataDecoder {
 public:
  KX_INTERFACE(IKxProfilerDataDecoder, "{2CE52975-B9F3-4E64-A835-959C43D85B7C}");
  virtual String GetName() = 0;
  virtual bool IsObjectAction() = 0;
  virtual std::int32_t GetActionIndex() = 0;
  virtual String GetData() = 0;
};

// The decoder of both action-text areas: the name, "O" or "C", the action number and the data
// are the first four groups of the area's pattern.
class TKxPersistMethodDecoder : public TKxCustomDataDecoder, public IKxPersistMethodDecoder {
  KX_IMPLEMENTS(TKxCustomDataDecoder, IKxPersistMethodDecoder)
 public:
  String ClassName() const override { return u"TKxMethodDecoder"; }
  bool Decode(const String& AText) override { return TKxCustomDataDecoder::Decode(AText); }
  String GetName() override { return Group(1); }
  bool IsObjectAction() override { return Group(2) == u"O"; }
  std::int32_t GetActionIndex() override { return ProfilerNumberOrMinusOne(Group(3)); }
  String GetData() override { return Group(4); }
};

class TKxProfilerAreaPSA : public TKxProfilerAreaFrame {
 public:
  using IKxMethodDecoder = IKxPersistMethodDecoder;
  // "(?s)(.*)\?(O|C)(\d+)(.*)$"
  class TKxMethodDecoder : public TKxPersistMethodDecoder {
   protected:
    void InitRegex(TKxRegEx& ARegex) override;
  };

  TKxProfilerAreaPSA();

 protected:
  String DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override;
  String DoGetMethodCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override;

 private:
  Ref<IKxMethodDecoder> fMethodDecoder;
};

class TKxProfilerAreaAppServer : public TKxProfilerAreaFrame {
 public:
  using IKxMethodDecoder = IKxPersistMethodDecoder;
  // "(?s)(.*)\?(O|C)(\d+)(.*)|(.*)$": an action text, or a method name alone.
  class TKxMethodDecoder : public TKxPersistMethodDecoder {
   public:
    String GetName() override;

   protected:
    void InitRegex(TKxRegEx& ARegex) override;
  };

  TKxProfilerAreaAppServer();

 protected:
  String DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override;
  String DoGetMethodCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override;

 private:
  Ref<IKxMethodDecoder> fMethodDecoder;
};

// TCP method texts: "owner?object?command?hexadecimal data".
class IKxTCPMethodDecoder : public IKxProfilerDataDecoder {
 public:
  KX_INTERFACE(IKxProfilerDataDecoder, "{E80FF8BF-57CF-451B-918D-D1191A9FAA05}");
  virtual String GetName() = 0;
  virtual std::int32_t GetCommand() = 0;
  virtual String GetCommandName() = 0;
  virtual String GetData() = 0;
};

class TKxProfilerAreaTCP : public TKxProfilerAreaFrame {
 public:
  using IKxMethodDecoder = IKxTCPMethodDecoder;
  // "(.*)\?(.*)\?(\d+)\?(.*)"
  class TKxMethodDecoder : public TKxCustomDataDecoder, public IKxMethodDecoder {
    KX_IMPLEMENTS(TKxCustomDataDecoder, IKxMethodDecoder)
   public:
    String ClassName() const override { return u"TKxMethodDecoder"; }
    bool Decode(const String& AText) override { return TKxCustomDataDecoder::Decode(AText); }
    String GetName() override { return Group(1) + u"." + Group(2); }
    std::int32_t GetCommand() override { return ProfilerNumberOrMinusOne(Group(3)); }
    String GetCommandName() override;
    String GetData() override { return Group(4); }

   protected:
    void InitRegex(TKxRegEx& ARegex) override;
  };

  TKxProfilerAreaTCP();

 protected:
  String DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override;
  String DoGetMethodCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override;

 private:
  Ref<IKxMethodDecoder> fMethodDecoder;
};

// "SCR": "owner?name?kind" method texts; a text that does not match is an assertion failure.
class TKxProfilerAreaSCR : public TKxProfilerAreaFrame {
 public:
  TKxProfilerAreaSCR();

 protected:
  String DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override;
  String DoGetMethodCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override;

 private:
  std::unique_ptr<TKxRegEx> fRegEx;
};

// The name of a TCP command number; "Unknown" for any other.
String ProfilerTCPCommandName(std::int32_t ACommand);
// The name of a script kind; "unknown" for any other.
String ProfilerScriptKindName(std::int32_t AKind);

}  // namespace kx
