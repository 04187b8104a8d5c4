/*
 * Turns the raw class and method texts of profiled calls into readable captions and finds the
 * detail form of an area. A helper takes the texts from the call data, splits the method text with
 * its regular expression and resolves the class text through a descriptor; where that gives
 * nothing, the raw text is mostly shown instead. The decoders keep the groups of the text decoded
 * last, so Decode has to run before their getters are read. Forms are made by a factory that the
 * window layer installs, so this code knows them only by class name.
 */
#include "profiler/rProfilerAreaHelpers.h"

#include "app/KxInstalled.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLStrings.h"
#include "platform/rtl/Format.h"
#include "profiler/uProfilerDescriptors.h"

namespace kx {

namespace {

// The application server treats these three names as plain methods, not as actions: the method
// caption is then the bare name, and the class caption gets the prefix "PA.".
bool IsServerMethod(const String& AName) {
  return KRLString::Same(AName, u"Execute") || KRLString::Same(AName, u"BatchExecute") ||
         KRLString::Same(AName, u"ReadNext");
}

// The action's name of the persistent-class descriptor the class text names; empty when the
// descriptor does not open. Answers whether it opened.
bool PersistActionCaption(const String& AClassText, IKxPersistMethodDecoder& ADecoder, String& AAction) {
  AAction.clear();
  String ignored;
  // Only the answer matters here; the class name itself is dropped. The class text is unpacked
  // below only after its descriptor has opened.
  if (!ProfilerPersistClassCaption(AClassText, ignored)) return false;
  ProfilerDescriptorLookup()->PersistActionName(KRLGuid::Unpack(AClassText), ADecoder.IsObjectAction(),
                                                ADecoder.GetActionIndex(), AAction);
  return true;
}

TKxInstalled<TKxProfilerAreaFormFactory>& InstalledFormFactory() {
  // A local static is created at first use, so the factory can be installed or read whatever the
  // order in which static objects are initialised.
  static TKxInstalled<TKxProfilerAreaFormFactory> factory;
  return factory;
}

}  // namespace

void SetProfilerAreaFormFactory(TKxProfilerAreaFormFactory AFactory) { InstalledFormFactory().Set(std::move(AFactory)); }

// The keys are the codes given to the helpers' constructors, which can differ from the class
// names: the persistence actions use "PA" and the rolls "ROL". A key that matches no helper's code
// leaves that area with the general form.
String ProfilerAreaFormClass(StringView AArea) {
  static constexpr std::pair<StringView, StringView> forms[] = {
      {u"BO", u"TKxProfilerBOAreaForm"},
      {u"PA", u"TKxProfilerPSAAreaForm"},
      {u"SCR", u"TKxProfilerSCRAreaForm"},
      {u"TCP", u"TKxProfilerTCPAreaForm"},
      {u"ROL", u"TKxProfilerRollAreaForm"},
      {u"PCH", u"TKxProfilerPersistChannelAreaForm"},
      {u"SRV", u"TKxProfilerAppServerAreaForm"},
      {u"ALA", u"TKxProfilerActionListActionWrapperForm"},
      {u"SITE", u"TKxProfilerSiteFormAreaForm"},
      {u"SG", u"TKxProfilerSGWrapperForm"},
      {u"UF", u"TTKxProfilerUFWrapperForm"},
      {u"E", u"TKxProfilerEWrapperForm"},
      {u"RC", u"TKxProfilerAreaRestoreConnectionWrapperForm"},
      {u"UC", u"TKxProfilerAreaUpdateConnectionWrapperForm"},
      {u"FR", u"TKxProfilerAreaFRWrapperForm"},
      {u"SH", u"TKxProfilerAreaShellWrapperForm"},
      {u"CRP", u"TKxProfilerAreaCRPWrapperForm"},
      {u"SCM", u"TKxProfilerAreaSCMWrapperForm"},
      {u"UI", u"TKxProfilerAreaUserInteractionWrapperForm"},
      {u"AST", u"TKxProfilerAreaAutoServerTaskWrapperForm"},
      {u"SM", u"TKxProfilerServiceManagerAreaForm"},
      {u"CPNT", u"TKxProfilerCPNTWrapperForm"},
      {u"DT", u"TKxProfilerDataSetWrapperForm"},
      {u"DP", u"TKxProfilerDataProtectionWrapperForm"},
      {u"DSQL", u"TKxProfilerDynamicSQLWrapperForm"},
      {u"CH", u"TKxProfilerCacheWrapperForm"},
      {u"WA", u"TKxProfilerAreaWebAPIWrapperForm"},
      {u"BND", u"TKxProfilerCMDAreaForm"},
  };
  for (const auto& [code, form] : forms)
    if (code == AArea) return String(form);
  return u"TKxProfilerAreaForm";
}

TForm* TKxProfilerAreaFrame::CreateForm(TComponent* AOwner) {
  // The factory is held in a local variable, so the one tested for being set is the one called.
  const TKxProfilerAreaFormFactory factory = InstalledFormFactory().Get();
  if (!factory) return nullptr;
  // GetFormClass is virtual, so a derived helper can choose another form without changing the
  // table.
  return factory(GetFormClass(), AOwner, Ref<IKxProfilerAreaFrame>(this));
}

String ProfilerTCPCommandName(std::int32_t ACommand) {
  // Commands count from 1, so 0 is "Unknown" too.
  switch (ACommand) {
    case 1: return u"CreateObject";
    case 2: return u"DropObject";
    case 3: return u"CallMethod";
    case 4: return u"CastObject";
    case 5: return u"Ping";
    case 6: return u"Result";
    case 7: return u"Check";
    default: return u"Unknown";
  }
}

String ProfilerScriptKindName(std::int32_t AKind) {
  // Kinds count from 0, unlike the TCP commands. The scripting helper handles a kind written as
  // "-1" before it calls this.
  switch (AKind) {
    case 0: return u"lib";
    case 1: return u"businessObject";
    case 2: return u"site";
    case 3: return u"roll";
    case 4: return u"documentImportManager";
    case 5: return u"service";
    default: return u"unknown";
  }
}

// ---------------------------------------------------------------------------------------------

TKxProfilerAreaBO::TKxProfilerAreaBO()
    : TKxProfilerAreaFrame(u"BO", u"BusinessObject", ProfilerRgb(152, 255, 126), u"TKxProfilerAreaBO") {}

String TKxProfilerAreaBO::DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) {
  const String text = ACallData->GetClass();
  String name;
  // The name of a descriptor that opens is used even when it is empty; only one that does not open
  // brings back the raw text.
  return ProfilerClassCaption(text, name) ? name : text;
}

String TKxProfilerAreaPackedClass::DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) {
  const String text = ACallData->GetClass();
  String name;
  // The validity test comes first, so a text that is not a packed id never reaches the descriptor
  // lookup.
  if (KRLGuid::IsValidPackedGUID(text) && ProfilerClassCaption(text, name)) return name;
  return text;
}

TKxProfilerAreaRoll::TKxProfilerAreaRoll()
    : TKxProfilerAreaPackedClass(u"ROL", u"Rolls", ProfilerRgb(255, 255, 140), u"TKxProfilerAreaRoll") {}

TKxProfilerAreaDataSet::TKxProfilerAreaDataSet()
    : TKxProfilerAreaPackedClass(u"DT", u"DataSet", ProfilerRgb(211, 186, 149), u"TKxProfilerAreaDataSet") {}

// ---------------------------------------------------------------------------------------------

void TKxProfilerAreaPSA::TKxMethodDecoder::InitRegex(TKxRegEx& ARegex) {
  // (?s) lets the name and the data span lines. The first group is greedy, so the last matching
  // marker counts: "Save?O12abc" gives "Save", "O", "12" and "abc", while "a?O1?C2x" gives the
  // name "a?O1" and action C 2. Data that begins with a digit would be read as part of the action
  // number.
  ARegex.SetRegEx(u"(?s)(.*)\\?(O|C)(\\d+)(.*)$");
}

TKxProfilerAreaPSA::TKxProfilerAreaPSA()
    : TKxProfilerAreaFrame(u"PA", u"PersistAction", ProfilerRgb(255, 255, 255), u"TKxProfilerAreaPSA"),
      fMethodDecoder(MakeRef<TKxMethodDecoder>()) {}

String TKxProfilerAreaPSA::DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) {
  const String text = ACallData->GetClass();
  String name;
  return ProfilerPersistClassCaption(text, name) ? name : text;
}

String TKxProfilerAreaPSA::DoGetMethodCaption(const Ref<IKxProfilerMathodCallData>& ACallData) {
  const String text = ACallData->GetMethod();
  String caption;
  if (fMethodDecoder->Decode(text)) {
    String action;
    // The answer can be ignored, because the action stays empty when the descriptor does not open.
    // With the action "Post", "Save?O12abc" becomes "Post(Save)"; without an action it becomes
    // "Save".
    PersistActionCaption(ACallData->GetClass(), *fMethodDecoder, action);
    caption = action.empty() ? fMethodDecoder->GetName() : action + u"(" + fMethodDecoder->GetName() + u")";
  }
  // Still empty when the text did not decode, or when both the name and the action are empty, as
  // can happen with "?O5".
  return caption.empty() ? text : caption;
}

// ---------------------------------------------------------------------------------------------

void TKxProfilerAreaAppServer::TKxMethodDecoder::InitRegex(TKxRegEx& ARegex) {
  // The second alternative takes a text without an action marker whole, as group 5: "Execute"
  // leaves the first four groups without content. Adding a group before it would shift the number
  // that GetName reads.
  ARegex.SetRegEx(u"(?s)(.*)\\?(O|C)(\\d+)(.*)|(.*)$");
}

String TKxProfilerAreaAppServer::TKxMethodDecoder::GetName() {
  // Group 1 is filled by an action text and group 5 by a bare method name, so the empty one tells
  // which alternative matched.
  const String first = Group(1);
  return first.empty() ? Group(5) : first;
}

TKxProfilerAreaAppServer::TKxProfilerAreaAppServer()
    : TKxProfilerAreaFrame(u"SRV", u"ApplicationServer", ProfilerRgb(255, 193, 125), u"TKxProfilerAreaAppServer"),
      fMethodDecoder(MakeRef<TKxMethodDecoder>()) {}

String TKxProfilerAreaAppServer::DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) {
  const String text = ACallData->GetClass();
  String name;
  if (!ProfilerPersistClassCaption(text, name)) return text;
  // A class captioned "Order" is shown as "PA.Order" for the method "Execute" and as "Order" for
  // an action.
  if (fMethodDecoder->Decode(ACallData->GetMethod()) && IsServerMethod(fMethodDecoder->GetName())) return u"PA." + name;
  return name;
}

String TKxProfilerAreaAppServer::DoGetMethodCaption(const Ref<IKxProfilerMathodCallData>& ACallData) {
  const String text = ACallData->GetMethod();
  String caption;
  if (fMethodDecoder->Decode(text)) {
    const String name = fMethodDecoder->GetName();
    String action;
    // Tested first, so these methods get their caption without a descriptor. For other names a
    // descriptor that does not open leaves the caption empty, and the whole raw text is shown, not
    // just the name as in the persistence-action helper.
    if (IsServerMethod(name))
      caption = name;
    else if (PersistActionCaption(ACallData->GetClass(), *fMethodDecoder, action))
      caption = action + u"(" + name + u")";
  }
  return caption.empty() ? text : caption;
}

// ---------------------------------------------------------------------------------------------

void TKxProfilerAreaTCP::TKxMethodDecoder::InitRegex(TKxRegEx& ARegex) { ARegex.SetRegEx(u"(.*)\\?(.*)\\?(\\d+)\\?(.*)"); }

String TKxProfilerAreaTCP::TKxMethodDecoder::GetCommandName() { return ProfilerTCPCommandName(GetCommand()); }

TKxProfilerAreaTCP::TKxProfilerAreaTCP()
    : TKxProfilerAreaFrame(u"TCP", u"TCP/IP", ProfilerRgb(255, 200, 200), u"TKxProfilerAreaTCP"),
      fMethodDecoder(MakeRef<TKxMethodDecoder>()) {}

String TKxProfilerAreaTCP::DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) {
  const String text = ACallData->GetClass();
  if (KRLGuid::IsValidPackedGUID(text)) {
    String name;
    // The class descriptor has precedence over the persistent-class one. An empty name counts as
    // not found, and the variable is cleared so that nothing from the first lookup is carried into
    // the second.
    if (ProfilerClassCaption(text, name) && !name.empty()) return name;
    name.clear();
    if (ProfilerPersistClassCaption(text, name) && !name.empty()) return name;
  }
  return text;
}

String TKxProfilerAreaTCP::DoGetMethodCaption(const Ref<IKxProfilerMathodCallData>& ACallData) {
  const String text = ACallData->GetMethod();
  // "A?B?3?00FF" becomes "A.B.CallMethod"; the data part is left out of the caption.
  if (fMethodDecoder->Decode(text)) return fMethodDecoder->GetName() + u"." + fMethodDecoder->GetCommandName();
  return text;
}

// ---------------------------------------------------------------------------------------------

TKxProfilerAreaSCR::TKxProfilerAreaSCR()
    : TKxProfilerAreaFrame(u"SCR", u"Skripting", ProfilerRgb(216, 216, 255), u"TKxProfilerAreaSCR"),
      fRegEx(std::make_unique<TKxRegEx>()) {
  fRegEx->SetRegEx(SProfilerSCRPattern);  // compiled at the first caption
}

String TKxProfilerAreaSCR::DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) {
  const String text = ACallData->GetClass();
  String name;
  // The length is the only test made here before the lookup; a text of another length is shown as
  // it stands.
  if (text.size() == 26 && ProfilerClassCaption(text, name)) return name;
  return text;
}

String TKxProfilerAreaSCR::DoGetMethodCaption(const Ref<IKxProfilerMathodCallData>& ACallData) {
  const String text = ACallData->GetMethod();
  fRegEx->SetSubject(text);
  // The groups below are meaningful only after a match, so a mismatch is reported here with the
  // text and the pattern.
  if (!fRegEx->Match())
    AssertionFailure(Format(SProfilerRegExMismatch, {text, String(SProfilerSCRPattern)}),
                     u"base/lib/profilerw/rProfilerSCRWrapper", __LINE__);
  const String owner = fRegEx->GetSubExpressions(1);
  const String name = fRegEx->GetSubExpressions(2);
  const std::int32_t kind = ProfilerNumberOrMinusOne(fRegEx->GetSubExpressions(3));
  const String caption = owner + u"." + name;
  // The text is compared as well as the number, so only a kind written as "-1" drops the ending:
  // "Order?Run?-1" gives "Order.Run" and "Order?Run?1" gives "Order.Run.businessObject". Any other
  // kind that is read as -1 ends in "unknown".
  if (kind == -1 && fRegEx->GetSubExpressions(3) == u"-1") return caption;
  return caption + u"." + ProfilerScriptKindName(kind);
}

}  // namespace kx
