// Fakes of the host's report-channel service and expression-function service for the tests of
// the report-expression evaluators. Channels are named "CH1", "CH2", ...; the function service
// knows IF, IFCASE and KXDATAPROTECTIONCATCH (the lazy functions) and whatever functions a test
// registers as a computation over the evaluated arguments; other names give an error element.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/KxInterfacedObjects.h"
#include "platform/rtl/StringList.h"
#include "script/qrexpr.h"

namespace kx::fakes {

class TFakeReportChannels : public TKRLInterfacedObject, public IKxReportChannels {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxReportChannels)

 public:
  String ClassName() const override { return u"TFakeReportChannels"; }
  String CreateChannel(const Ref<IKxObjectSpace>& AObjectSpace) override {
    const String name = u"CH" + IntToStr(++fCount);
    auto& channel = channels[name];
    channel = std::make_unique<TChannel>();
    channel->data.ObjectSpace = AObjectSpace;
    channel->data.FieldClasses = &channel->fieldClasses;
    return name;
  }
  void DropChannel(const String& AName) override { channels.erase(AName); }
  TKxReportChannel GetChannel(const String& AName) override {
    auto it = channels.find(AName);
    return it == channels.end() ? TKxReportChannel{} : TKxReportChannel{&it->second->data};
  }
  TStringList& FieldClasses(const String& AName) { return channels.at(AName)->fieldClasses; }

  struct TChannel {
    TKxReportChannelData data;
    TStringList fieldClasses;
  };
  std::map<String, std::unique_ptr<TChannel>> channels;

 private:
  int fCount = 0;
};

class TFakeExpressionFunctions : public TKRLInterfacedObject, public IKxExpressionFunctions {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxExpressionFunctions)

 public:
  using TBody = std::function<TQREvResult(const std::vector<TQREvResult>&)>;

  class TFunction : public TQREvElementFunction {
   public:
    explicit TFunction(TBody ABody) : fBody(std::move(ABody)) {}
    TQREvResult Calculate() override { return fBody(ArgList); }

   private:
    TBody fBody;
  };

  String ClassName() const override { return u"TFakeExpressionFunctions"; }
  std::unique_ptr<TQREvElement> CreateFunction(const String& AName) override {
    requested.push_back(AName);
    if (AName == u"IF") return std::make_unique<TQREvIfFunction>();
    if (AName == u"IFCASE") return std::make_unique<TQREvIfCaseFunction>();
    if (AName == u"KXDATAPROTECTIONCATCH") return std::make_unique<TQREvKxDataProtectionCatchFunction>();
    auto it = functions.find(AName);
    if (it == functions.end()) return std::make_unique<TQREvElementError>(u"Neznáma funkcia " + AName);
    return std::make_unique<TFunction>(it->second);
  }

  std::map<String, TBody> functions;
  std::vector<String> requested;
};

}  // namespace kx::fakes
