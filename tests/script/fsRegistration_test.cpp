/*
 * Covers the registration side of scripting: how classes, constants, variables, enumerations,
 * methods, events and forms are entered into a TfsScript, and how refusals are reported. Most
 * tests use a registration script and a program script that has it as parent, because names are
 * looked up through the parent and duplicates are refused through it too. Types may be named
 * before they are registered; such entries wait in a list until CheckUnRegisteredTypes settles or
 * reports them. The later tests add an application context that can hide items by attribute, and
 * register a form with its components.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/KxInterfacedObjects.h"
#include "fakes/FakeAppServices.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TypInfo.h"
#include "script/fsAttributes.h"
#include "script/fsClasses.h"
#include "script/fsEvents.h"
#include "script/fsScript.h"
#include "script/fsTools.h"

namespace kx {
namespace {

class TRegThing : public TObject {
  KX_PUBLISHED(TRegThing)
};
// The function-local static gives the class a single info object, and its address stands for the
// native class in the AddClass calls below.
const TClassInfo& TRegThing::StaticClassInfo() {
  static const TClassInfo info(u"TRegThing", nullptr);
  return info;
}
class TRegOther : public TObject {
  KX_PUBLISHED(TRegOther)
};
const TClassInfo& TRegOther::StaticClassInfo() {
  static const TClassInfo info(u"TRegOther", nullptr);
  return info;
}
class TRegOwnAncestor : public TObject {
  KX_PUBLISHED(TRegOwnAncestor)
};
const TClassInfo& TRegOwnAncestor::StaticClassInfo() {
  static const TClassInfo info(u"TRegOwnAncestor", nullptr);
  return info;
}

// Two handlers with different answers, so that a test can tell from the value which registration
// was found.
Variant NoCall(void*, TObject*, TClass, const String&, Variant&) { return Variant(1); }
Variant OtherCall(void*, TObject*, TClass, const String&, Variant&) { return Variant(2); }

// Returns the message of an exception of type E or of a type derived from it. Any other exception
// passes through and fails the test, and if nothing is raised the placeholder text matches none of
// the expected messages.
template <class E>
String MessageOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const E& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}

TEST(ScriptRegistrationTest, MessagesVerbatim) {
  const StringView texts[] = {SfsRegClassRegistered,      SfsRegClassOwnAncestor,
                              SfsRegNativeClassMapped,    SfsRegNativeClassRegistered,
                              SfsRegConstRegistered,      SfsRegVariableRegistered,
                              SfsRegEnumRegistered,       SfsRegEnumValueRegistered,
                              SfsRegSetRegistered,        SfsRegSetValueRegistered,
                              SfsRegConstWithoutType,     SfsRegVariableWithoutType,
                              SfsRegEventClassRegistered, SfsRegFailed,
                              SfsRegTypeMissing,          SfsRegTypeIncomplete,
                              SfsRegItemNotFound,         SfsRegReportLine};
  // The texts are compared before their %s marks are filled in, so a change in the number or order
  // of the marks shows up here and not first in a formatted message.
  const char16_t* expected[] = {
      u"Skriptingová trieda %s(%s) je už zaregistrovaná.",
      u"Skriptingová trieda %s je definovaná ako potomok samého seba.",
      (u"Delphi trieda %s je už v skriptingu zaregistrovaná a pod skriptingovým názvom %s(%s) ju nie je možné "
       u"znova pridať."),
      u"Delphi trieda %s je už v skriptingu zaregistrovaná.",
      u"Konštanta %s je už zaregistrovaná.",
      u"Globálna premenná %s je už zaregistrovaná.",
      u"Enumeračný typ %s je už zaregistrovaný.",
      u"Identifikátor %s je už zaregistrovaný a do enumeračného typu %s ho už nie je možné pridať.",
      u"Množina %s je už zaregistrovaná.",
      u"Identifikátor %s je už zaregistrovaný a do množiny %s ho už nie je možné pridať.",
      u"Konštanta \"%s\" nemá definovaný typ.",
      u"Premenná \"%s\" nemá definovaný typ.",
      u"Skriptingová trieda %s (%s) je už zaregistrovaná.",
      u"Zlyhala registrácia týchto položiek skriptovania: %s",
      u" - chýba registrácia typu",
      u"  - typ je zaregistrovaný, ale nemá správne nastavené vlastnosti",
      u"  - typ je zaregistrovaný, ale nepodarilo sa spätne dohľadať položku",
      u"%s [type=%s] %s"};
  // Keeps the two lists equally long, since the loop pairs them by index. A text added to one must
  // go to the same place in the other.
  static_assert(std::size(texts) == std::size(expected));
  for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(texts[i], StringView(expected[i])) << i;
}

class RegistrationTest : public ::testing::Test {
 protected:
  // The two types are registered up front because constants and members name them, and an item of
  // unknown type would be put on the waiting list instead of being settled at once.
  RegistrationTest() : registration(nullptr), program(nullptr) {
    program.SetParent(&registration);
    registration.AddType(u"Integer", fvtInt);
    registration.AddType(u"String", fvtString);
  }
  // Declared before the program, so the parent outlives the child that points to it.
  TfsScript registration;
  TfsScript program;
};

TEST_F(RegistrationTest, ClassDuplicatesAndOwnAncestry) {
  // The same class is then found in two ways: by its script name and, through the alias list, by
  // its native name.
  TfsClassVariable* thing = registration.AddClass(&TRegThing::StaticClassInfo(), u"");
  EXPECT_EQ(registration.FindClass(u"TRegThing"), thing);
  EXPECT_EQ(registration.FindAliasClassLocal(u"TRegThing"), thing);
  EXPECT_EQ(thing->Prog(), &registration);
  EXPECT_TRUE(thing->NewInstanceBeforeConstructor());

  // The program does not hold the class itself; the duplicate is found in its parent.
  EXPECT_EQ(MessageOf<ERegistrationDuplicityError>([&] { program.AddClass(&TRegThing::StaticClassInfo(), u"TBase"); }),
            u"Skriptingová trieda TRegThing(TBase) je už zaregistrovaná.");
  // The ancestor is compared with the class name without regard to case, so writing it in lower
  // case does not get round the check.
  EXPECT_EQ(MessageOf<ERegistrationDuplicityError>(
                [&] { registration.AddClass(&TRegOwnAncestor::StaticClassInfo(), u"tregownancestor"); }),
            u"Skriptingová trieda TRegOwnAncestor je definovaná ako potomok samého seba.");
  // The four-argument form gives the script name and the ancestor separately. The script name is
  // new, but the native class already has a mapping, and a native class may have just one. The
  // parentheses in the message are empty because no ancestor was given.
  EXPECT_EQ(MessageOf<ERegistrationDuplicityError>(
                [&] { registration.AddClass(&TRegThing::StaticClassInfo(), u"TScriptThing", u"", {}); }),
            u"Delphi trieda TRegThing je už v skriptingu zaregistrovaná a pod skriptingovým názvom "
            u"TScriptThing() ju nie je možné znova pridať.");
  EXPECT_EQ(MessageOf<ERegistrationDuplicityError>(
                [&] { registration.ConnectDelphiToScriptigClass(&TRegThing::StaticClassInfo(), thing); }),
            u"Delphi trieda TRegThing je už v skriptingu zaregistrovaná.");

  // A class under its own script name, mapped from its native class name.
  TfsClassVariable* other = registration.AddClass(&TRegOther::StaticClassInfo(), u"TScriptOther", u"TRegThing", {});
  EXPECT_EQ(registration.FindClass(u"TScriptOther"), other);
  EXPECT_EQ(other->TypeName(), u"TScriptOther");
  EXPECT_EQ(registration.FindAliasClassLocal(u"TRegOther"), other);
}

TEST_F(RegistrationTest, ClassTakesItsAncestorsDefaultPropertyAndAnUnknownAncestorIsAnAssertion) {
  TfsClassVariable* thing = registration.AddClass(&TRegThing::StaticClassInfo(), u"");
  thing->AddDefaultProperty(u"Items", u"Integer", u"String", TfsCallMethodEvent(&NoCall, nullptr));
  TfsClassVariable* other = registration.AddClass(&TRegOther::StaticClassInfo(), u"TRegThing");
  // The default property is taken over while the class is being added, so the ancestor has to be
  // registered, with its default property, before its descendants.
  EXPECT_EQ(other->DefProperty(), thing->DefProperty());
  // The ancestor is looked up after the class has been entered, which is why the assertion does
  // not undo the registration.
  EXPECT_THROW(registration.AddClass(&TRegOwnAncestor::StaticClassInfo(), u"TNowhere"), EAssertionFailed);
  // The class is registered all the same.
  EXPECT_NE(registration.FindClass(u"TRegOwnAncestor"), nullptr);
}

TEST_F(RegistrationTest, ConstantsAndVariables) {
  // The value is converted to the declared type on the way in: the text "42" is stored as the
  // number 42.
  registration.AddConst(u"Answer", u"Integer", Variant(u"42"));
  TfsCustomVariable* answer = registration.Find(u"Answer");
  EXPECT_EQ(answer->Value(), Variant(42));
  EXPECT_TRUE(answer->IsReadOnly());
  // A constant known to the parent is a constant duplicate, also caught as a duplicate.
  EXPECT_THROW(program.AddConst(u"ANSWER", u"Integer", Variant(1)), ERegistrationDuplicityConstantError);
  // The constant's exception derives from the general duplicate exception, so callers can catch
  // either one.
  EXPECT_EQ(MessageOf<ERegistrationDuplicityError>([&] { program.AddConst(u"answer", u"Integer", Variant(1)); }),
            u"Konštanta answer je už zaregistrovaná.");
  // The text is searched for instead of compared, because an assertion message may carry more than
  // the text passed to it.
  EXPECT_NE(MessageOf<EAssertionFailed>([&] {
              registration.AddConst(u"Typeless", u"", Variant(1));
            }).find(u"Konštanta \"Typeless\" nemá definovaný typ."),
            String::npos);

  registration.AddVariable(u"Counter", u"Integer", Variant(1), u"");
  EXPECT_FALSE(registration.Find(u"Counter")->IsReadOnly());
  // The name alone decides, so a different type does not make the variable a new one.
  EXPECT_EQ(MessageOf<ERegistrationDuplicityError>([&] { program.AddVariable(u"counter", u"String", Null(), u""); }),
            u"Globálna premenná counter je už zaregistrovaná.");
  EXPECT_NE(MessageOf<EAssertionFailed>([&] {
              registration.AddVariable(u"Loose", u"", Null(), u"");
            }).find(u"Premenná \"Loose\" nemá definovaný typ."),
            String::npos);

  TRegThing thing;
  registration.AddObject(u"Thing", &thing);
  // The type name comes from the object's own class, which does not have to be registered for
  // this.
  EXPECT_EQ(registration.Find(u"Thing")->TypeName(), u"TRegThing");
  EXPECT_EQ(fsObjectOfValue(registration.Find(u"Thing")->Value()), &thing);

  // A known type name is left alone, silently.
  registration.AddType(u"Integer", fvtString);
  EXPECT_EQ(registration.Find(u"Integer")->Typ(), fvtInt);
  // In this form the second argument is the name of the element type, and it is what TypeName()
  // returns afterwards.
  registration.AddType(u"TLines", u"String", fvtArray);
  EXPECT_EQ(registration.Find(u"TLines")->TypeName(), u"String");
}

TEST_F(RegistrationTest, EnumerationsAndSetsRegisterTheirValuesUntilADuplicate) {
  // The blank after the first comma is trimmed, otherwise the lookup of clGreen below would fail.
  registration.AddEnum(u"TColor", u"clRed, clGreen,clBlue");
  TfsCustomVariable* type = registration.Find(u"TColor");
  EXPECT_EQ(type->ClassName(), u"TfsVariable");
  int index = 0;
  for (StringView name : {u"clRed", u"clGreen", u"clBlue"}) {
    TfsCustomVariable* value = registration.Find(name);
    ASSERT_NE(value, nullptr);
    // Values are numbered from 0 in the order of the list, so clBlue is 2.
    EXPECT_EQ(value->Value(), Variant(index++));
    EXPECT_TRUE(value->IsReadOnly());
    EXPECT_EQ(value->TypeName(), u"TColor");
  }
  EXPECT_EQ(MessageOf<ERegistrationDuplicityError>([&] { registration.AddEnum(u"tcolor", u"a"); }),
            u"Enumeračný typ tcolor je už zaregistrovaný.");
  // Names are entered one by one and nothing is rolled back. The type and shDark, which came
  // before the clash on clRed, stay registered, and shLight is never reached.
  EXPECT_EQ(MessageOf<ERegistrationDuplicityError>([&] { registration.AddEnum(u"TShade", u"shDark,clRed,shLight"); }),
            u"Identifikátor clRed je už zaregistrovaný a do enumeračného typu TShade ho už nie je možné pridať.");
  EXPECT_NE(registration.Find(u"TShade"), nullptr);
  EXPECT_NE(registration.Find(u"shDark"), nullptr);
  EXPECT_EQ(registration.Find(u"shLight"), nullptr);

  registration.AddEnumSet(u"TStyles", u"fsBold,fsItalic");
  // Members of a set get their index as well, so the second one is 1 and not the bit value 2.
  EXPECT_EQ(registration.Find(u"fsItalic")->Value(), Variant(1));
  EXPECT_EQ(MessageOf<ERegistrationDuplicityError>([&] { registration.AddEnumSet(u"TStyles", u"x"); }),
            u"Množina TStyles je už zaregistrovaná.");
  EXPECT_EQ(MessageOf<ERegistrationDuplicityError>([&] { registration.AddEnumSet(u"TMore", u"fsBold"); }),
            u"Identifikátor fsBold je už zaregistrovaný a do množiny TMore ho už nie je možné pridať.");
  // Builds the set on an enumeration that is already there. The item keeps the name TColor instead
  // of a list of members, so clRed and the others are not registered again and do not clash.
  registration.AddEnumSetEx(u"TColors", u"TColor");
  EXPECT_EQ(static_cast<TfsEnumSetExVariable*>(registration.FindLocal(u"TColors"))->Names(), u"TColor");
  EXPECT_EQ(MessageOf<ERegistrationDuplicityError>([&] { registration.AddEnumSetEx(u"TColors", u"TColor"); }),
            u"Množina TColors je už zaregistrovaná.");
}

TEST_F(RegistrationTest, EnumTypeFromTypeInformation) {
  // Static, so the pointer handed to the script stays valid until after the fixture's scripts are
  // destroyed.
  static const TTypeInfo align = EnumTypeInfo(u"TAlignment", {u"taLeft", u"taRight", u"taCenter"});
  registration.AddEnumType(&align, u"Zarovnanie", {u"vľavo", u"vpravo", u"na stred"});
  // The enumeration item is the first of the two under that name.
  TfsEnumVariable* enumeration = nullptr;
  // Two items share the name TAlignment, so the enumeration is picked out by its C++ type and not
  // by name.
  for (int i = 0; i < registration.Count(); ++i) {
    if (auto* e = dynamic_cast<TfsEnumVariable*>(registration.Items(i))) enumeration = e;
  }
  ASSERT_NE(enumeration, nullptr);
  EXPECT_EQ(enumeration->Names(), u"taLeft, taRight, taCenter");
  // The description starts with the title, followed by a line for each value with its name, its
  // text and its number in parentheses.
  EXPECT_EQ(enumeration->Description(),
            u"Zarovnanie\r\ntaLeft - vľavo(0)\r\ntaRight - vpravo(1)\r\ntaCenter - na stred(2)\r\n");
  EXPECT_EQ(registration.Find(u"taCenter")->Value(), Variant(2));

  static const TTypeInfo single = EnumTypeInfo(u"TSingle", {u"only"});
  // An enumeration with a single value is refused even though the number of texts matches.
  EXPECT_THROW(registration.AddEnumType(&single, u"", {u"x"}), EAssertionFailed);
  static const TTypeInfo pair = EnumTypeInfo(u"TPair", {u"one", u"two"});
  // Two values and one text: the texts are paired with the values by index, so the counts must
  // agree.
  EXPECT_THROW(registration.AddEnumType(&pair, u"", {u"x"}), EAssertionFailed);
}

TEST_F(RegistrationTest, MethodsOfTheScriptHaveNoDuplicateTestAndTheLastIsFound) {
  registration.AddMethod(u"function Twice(A: Integer): Integer", TfsCallMethodEvent(&NoCall, nullptr));
  // Unlike the items above, a second method of the same name is accepted and hides the first. The
  // 2 read below comes from OtherCall.
  registration.AddMethod(u"function Twice(A: Integer): Integer", TfsCallMethodEvent(&OtherCall, nullptr), u"math",
                         u"Doubles");
  auto* found = static_cast<TfsMethodHelper*>(program.Find(u"Twice"));
  EXPECT_EQ(found->Value(), Variant(2));
  EXPECT_EQ(found->Category(), u"math");
  EXPECT_EQ(found->Description(), u"Doubles");
  registration.AddMethod(u"procedure Beep", TfsCallMethodEvent(&NoCall, nullptr));
  // With no description given, the name from the declaration takes its place.
  EXPECT_EQ(registration.Find(u"Beep")->Description(), u"Beep");
}

// The static TypeName() is the key under which an event class is registered and found. No event is
// fired here, so there is no method to return.
struct TRegEvent : TfsCustomEvent {
  using TfsCustomEvent::TfsCustomEvent;
  static String TypeName() { return u"TNotifyEvent"; }
  TMethod::TCode GetMethod() const override { return nullptr; }
};

TEST_F(RegistrationTest, EventClassesByTypeName) {
  TfsEventClassOf<TRegEvent> first(u"TfsNotifyEvent");
  TfsEventClassOf<TRegEvent> second(u"TfsOtherNotifyEvent");
  registration.AddEventClass(&first);
  EXPECT_EQ(program.FindEventClass(u"TNotifyEvent"), &first);
  EXPECT_NE(MessageOf<EAssertionFailed>([&] {
              // The two classes have different names but serve the same event type, and that type
              // may have one class. This duplicate is an assertion, not a duplicate exception.
              registration.AddEventClass(&second);
            }).find(u"Skriptingová trieda TfsOtherNotifyEvent (TNotifyEvent) je už zaregistrovaná."),
            String::npos);
}

TEST_F(RegistrationTest, LateTypesAreSettledOrReported) {
  registration.AddVariable(u"Early", u"TRegThing", Null(), u"");
  TfsClassVariable* other = registration.AddClass(&TRegOther::StaticClassInfo(), u"");
  other->AddProperty(u"Partner", u"TRegThing", TfsGetValueEvent());
  // The type is not known yet, so the variable is accepted with fvtUnknown and noted for later.
  EXPECT_EQ(registration.Find(u"Early")->Typ(), fvtUnknown);
  registration.AddClass(&TRegThing::StaticClassInfo(), u"");
  // Settles global variables as well as members of classes, so it has to run after the last
  // registration.
  registration.CheckUnRegisteredTypes();
  EXPECT_EQ(registration.Find(u"Early")->Typ(), fvtClass);
  EXPECT_EQ(other->Find(u"Partner")->Typ(), fvtClass);

  TfsScript late(nullptr);
  late.AddType(u"Integer", fvtInt);
  late.AddVariable(u"Lost", u"TNowhere", Null(), u"");
  // The name Lost is found, but its own type is unknown, so this entry is reported as incomplete
  // and not as unregistered.
  late.AddVariable(u"Vague", u"Lost", Null(), u"");  // its type is itself of no known type
  late.AddVariable(u"Orphan", u"Integer", Variant(0), u"");
  // Puts in an entry by hand whose type is fine but whose owner does not exist, to reach the third
  // kind of report. Orphan above has a known type and never enters the list.
  late.UnRegisteredTypes()->AddData(u"TMissing.Member", u"Integer");
  EXPECT_EQ(MessageOf<ETypeRegistrationError>([&] { late.CheckUnRegisteredTypes(); }),
            u"Zlyhala registrácia týchto položiek skriptovania: Lost [type=TNowhere]  - chýba registrácia typu\r\n"
            u"Vague [type=Lost]   - typ je zaregistrovaný, ale nemá správne nastavené vlastnosti\r\n"
            u"TMissing.Member [type=Integer]   - typ je zaregistrovaný, ale nepodarilo sa spätne dohľadať položku\r\n");
  // The failed entries stay in the list, so the check can be run again once the types have been
  // added.
  EXPECT_EQ(late.UnRegisteredTypes()->GetCount(), 3);
}

// ---- the attribute filter of the scripting options ----

class THidingOptions : public TKRLInterfacedObject, public IKxKestrelScriptingACe {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxKestrelScriptingACe)
 public:
  String ClassName() const override { return u"THidingOptions"; }
  void Lock() override {}
  void Unlock() override {}
  bool GetHideDeprecated() override { return false; }
  bool GetHideMalfunction() override { return false; }
  bool GetHideExperimental() override { return true; }
};

TEST_F(RegistrationTest, HiddenAttributesDropTheRegistrationAndFreeTheAttributes) {
  using S = TCustomProblematicSA;
  // Without a connected application context every attribute is let through.
  registration.AddMethod(u"procedure Early", TfsCallMethodEvent(&NoCall, nullptr),
                         {new TExperimentalSA(S::smtProc, u"", u"")});
  EXPECT_NE(registration.Find(u"Early"), nullptr);
  EXPECT_EQ(registration.Find(u"Early")->AttributeCount(), 1);

  Ref<fakes::TFakeApplicationContext> context(new fakes::TFakeApplicationContext);
  Ref<THidingOptions> options(new THidingOptions);
  // The cast picks the interface base explicitly, because the object has more than one base and
  // the extension is looked up by the identifier of this interface.
  context->RegisterExtension(IKxKestrelScriptingACe::IID,
                             Ref<IInterface>(static_cast<IKxKestrelScriptingACe*>(options.get())));
  registration.ConnectToAppContext(Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(context.get())));

  // One hidden attribute is enough to drop the item, even next to one that is let through.
  registration.AddMethod(u"procedure Hidden", TfsCallMethodEvent(&NoCall, nullptr),
                         {new TDeprecatedSA(S::smtProc, u"", u""), new TExperimentalSA(S::smtProc, u"", u"")});
  EXPECT_EQ(registration.Find(u"Hidden"), nullptr);
  registration.AddConst(u"Shown", u"Integer", Variant(1), {new TDeprecatedSA(S::smtConst, u"", u"")});
  EXPECT_NE(registration.Find(u"Shown"), nullptr);
  // The values go with the set; otherwise hsA would be left behind without its type.
  registration.AddEnumSet(u"THiddenSet", u"hsA", {new TExperimentalSA(S::smtType, u"", u"")});
  EXPECT_EQ(registration.Find(u"hsA"), nullptr);

  TfsClassVariable* placeholder =
      registration.AddClass(&TRegThing::StaticClassInfo(), u"", {new TExperimentalSA(S::smtClass, u"", u"")});
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->ClassRef()->ClassName, u"TObject");
  EXPECT_EQ(registration.FindClass(u"TRegThing"), nullptr);
  EXPECT_EQ(registration.FindAliasClass(u"TRegThing"), nullptr);
  placeholder->AddProperty(u"Size", u"Integer", TfsGetValueEvent());  // callers may still fill it

  TfsClassVariable* other = registration.AddClass(&TRegOther::StaticClassInfo(), u"");
  // Members of a visible class pass through the same filter, which they reach through the script
  // that owns the class.
  other->AddProperty2(u"Beta", u"Integer", {new TExperimentalSA(S::smtProp, u"", u"")}, TfsGetValueEvent());
  other->AddMethod(u"procedure Gamma", TfsCallMethodEvent(&NoCall, nullptr),
                   {new TExperimentalSA(S::smtMethod, u"", u"")});
  other->AddMethod(u"procedure Delta", TfsCallMethodEvent(&NoCall, nullptr),
                   {new TDeprecatedSA(S::smtMethod, u"", u"")});
  EXPECT_EQ(other->Find(u"Beta"), nullptr);
  EXPECT_EQ(other->Find(u"Gamma"), nullptr);
  ASSERT_NE(other->Find(u"Delta"), nullptr);
  EXPECT_EQ(other->Find(u"Delta")->AttributeCount(), 1);
  // Disconnects the context while the test still holds its references, since the fixture's script
  // lives longer than these locals.
  registration.ConnectToAppContext(nullptr);
}

// ---- forms and their components ----

// Stands for the visual classes: only their names and ancestry matter here.
class TRegForm : public TComponent {
  KX_PUBLISHED(TRegForm)
 public:
  using TComponent::TComponent;
};
const TClassInfo& TRegForm::StaticClassInfo() {
  // The class calls itself TForm, so AddForm finds it as the registered ancestor of the form
  // below.
  static const TClassInfo info(u"TForm", &TComponent::StaticClassInfo());
  return info;
}
class TRegMainForm : public TRegForm {
  KX_PUBLISHED(TRegMainForm)
 public:
  using TRegForm::TRegForm;
};
const TClassInfo& TRegMainForm::StaticClassInfo() {
  static const TClassInfo info(u"TRegMainForm", &TRegForm::StaticClassInfo());
  return info;
}

TEST_F(RegistrationTest, AddComponentRegistersAFormItsComponentsAndItself) {
  // The form's own class is not registered here, but its ancestor has to be, because it becomes
  // the ancestor of the new script class.
  registration.AddClass(&TRegForm::StaticClassInfo(), u"");
  TRegMainForm form(nullptr);
  form.SetName(u"MainForm");
  // Owned by the form, which makes it one of the form's components and leaves its deletion to the
  // form.
  auto* okButton = new TComponent(&form);
  okButton->SetName(u"OkButton");
  // One call adds the class TRegMainForm, gives it a member for the button, and adds a global
  // variable named after the form. The names set above are used for this, so they must be set
  // beforehand.
  registration.AddForm(&form, u"The main form");
  TfsClassVariable* cls = registration.FindClass(u"TRegMainForm");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->Ancestor(), u"TForm");
  TfsCustomHelper* member = cls->Find(u"okbutton");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->TypeName(), u"TComponent");
  // The member leads to the real button of this form instance, not just to its type.
  EXPECT_EQ(fsObjectOfValue(member->Value()), okButton);
  TfsCustomVariable* variable = registration.Find(u"MainForm");
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->Description(), u"The main form");

  // A plain component whose class is not registered is left out.
  TComponent plain(nullptr);
  plain.SetName(u"Plain");
  // The button above was accepted with the same unregistered class TComponent, because there it
  // was a member of a form. On its own, a component needs a registered class, and it is skipped
  // without an exception.
  registration.AddComponent(&plain);
  EXPECT_EQ(registration.Find(u"Plain"), nullptr);
}

}  // namespace
}  // namespace kx
