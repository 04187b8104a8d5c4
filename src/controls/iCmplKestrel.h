// How data-aware components of the business layer find the user's working context and the object
// space they work in when the form does not hand them over: the component's event first, then
// the components around it (the component itself, its owner, a data source's dataset, the
// parent controls). Also whether a control lies on a site form, and two per-user display
// settings of the lookup components kept in the company settings store.
//
// Choices: a stored entry that lacks one of the two values reads it as its default (display
// name first, not sorted). The marker of a site form's owner is the interface below; site forms
// implement it outside the module.
#pragma once

#include <initializer_list>

#include "bo/iKxCore.h"
#include "bo/iObjectSpaces.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Interfaces.h"
#include "platform/ui/Controls.h"

namespace kx {

// Carried by the owner of a site form's controls, which is also the owner that can take an
// asynchronous roll answer (the roll combo edit asks for one then); it has no operations.
class IKxSiteFormOwner : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{196D25CE-7F31-420C-AA85-BCC30A3ED60D}");
};

// The event by which a component offers its context (a method value: object and member); an
// unassigned event answers nil.
struct TKxOnGetContextEvent {
  using TCode = Ref<IKxContext> (*)(void* AData, TObject* ASender);
  TCode Code = nullptr;
  void* Data = nullptr;

  constexpr TKxOnGetContextEvent() = default;
  constexpr TKxOnGetContextEvent(std::nullptr_t) {}
  constexpr TKxOnGetContextEvent(TCode ACode, void* AData) : Code(ACode), Data(AData) {}
  template <auto Method, typename C>
  static TKxOnGetContextEvent Of(C* AObject) {
    return TKxOnGetContextEvent(&Thunk<Method, C>, static_cast<void*>(AObject));
  }
  explicit operator bool() const { return Code != nullptr; }
  Ref<IKxContext> operator()(TObject* ASender) const { return Code != nullptr ? Code(Data, ASender) : nullptr; }
  friend bool operator==(const TKxOnGetContextEvent& a, const TKxOnGetContextEvent& b) {
    return a.Code == b.Code && a.Data == b.Data;
  }

 private:
  template <auto Method, typename C>
  static Ref<IKxContext> Thunk(void* AData, TObject* ASender) {
    return (static_cast<C*>(AData)->*Method)(ASender);
  }
};

// The names of the stored sorting defaults: the sub-key's format, and the parameter names, which
// keep their "%s".
inline constexpr StringView SShowFirstDisplayNameKey = u"%s/ShowFirstDisplayName";
inline constexpr StringView SSortObjectFieldKey = u"%s/SortObjectField";

struct CFxCmplKestrel {
  CFxCmplKestrel() = delete;
  // The event's context, else the first context found from the components in order; nil when
  // none is. The event is called with nil as its sender.
  static Ref<IKxContext> FindContext(const TKxOnGetContextEvent& AEvent,
                                     std::initializer_list<TComponent*> AComponents);
  // The event's object space, else the object space of the first component whose context is
  // found (which may be nil); nil when no context is found.
  static Ref<IKxObjectSpace> FindObjectSpace(const TKxOnGetObjectSpaceEvent& AEvent,
                                             std::initializer_list<TComponent*> AComponents);
  // The context of one component: itself, its owner, a data source's dataset, then its parent
  // control by this same search.
  static Ref<IKxContext> ContextOfComponent(TComponent* AComponent);
  static bool IsControlOnSiteForm(TControl* AControl);
  // Nothing without an object space; an object space without a company cache raises the
  // interface-cast error.
  static void LoadDefaultValueOfSorting(const Ref<IKxObjectSpace>& AObjectSpace, bool& AShowFirstDisplayName,
                                        bool& ASorted);
  static void SaveDefaultValueOfSorting(const Ref<IKxObjectSpace>& AObjectSpace, bool AShowFirstDisplayName,
                                        bool ASorted);
};

}  // namespace kx
