// The cases that every lookup of a component's object space answers alike: the controls layer's
// and the object dataset's own (which cannot call the controls layer). A world of components,
// contexts and object spaces, and a table of where the lookup starts and what it must find.
#pragma once

#include <array>
#include <memory>

#include "fakes/ArrayDataSet.h"
#include "fakes/FakeBusinessLayer.h"
#include "platform/db/DB.h"
#include "platform/rtl/Interfaces.h"
#include "platform/ui/Controls.h"

namespace kx::fakes {

// Builds small trees of components and says which object space a lookup that starts in them has to
// find. A case runs inside a TLookupWorld: Start builds the tree there and returns the starting
// component, TLookupEvent turns the case's Event into a callback, and Space(Expected) gives the
// pointer to compare the result with. Spaces and contexts go by the same index, 0 to 3, so a wrong
// answer tells which component was asked. The world owns the trees, and the interface part of the
// components counts no references.
#define KX_LOOKUP_UNCOUNTED(Intf)                                                          \
 public:                                                                                   \
  HRESULT QueryInterface(const TGUID& iid, void** obj) override {                          \
    if (iid == Intf::IID || iid == IInterface::IID) {                                      \
      *obj = static_cast<Intf*>(this);                                                     \
      return S_OK;                                                                         \
    }                                                                                      \
    *obj = nullptr;                                                                        \
    return E_NOINTERFACE;                                                                  \
  }                                                                                        \
  std::int32_t _AddRef() override { return -1; }                                           \
  std::int32_t _Release() override { return -1; }

// Components of each kind that answer a context (or nil: contextual, but without one).
class TLookupComponent : public TComponent, public IKxContextualObject {
  // _AddRef and _Release answer -1 and free nothing, so a Ref to this interface may come and go
  // while the component's lifetime stays with its owner or the world. For the same reason
  // QueryInterface hands out the pointer without counting it.
  KX_LOOKUP_UNCOUNTED(IKxContextualObject)
  using TComponent::TComponent;
  Ref<IKxContext> GetContext() override { return context; }
  // Nil until a case sets it, which is how a case gets a contextual component that has no context.
  Ref<IKxContext> context;
};

class TLookupControl : public TWinControl, public IKxContextualObject {
  KX_LOOKUP_UNCOUNTED(IKxContextualObject)
  using TWinControl::TWinControl;
  Ref<IKxContext> GetContext() override { return context; }
  Ref<IKxContext> context;
};

// Reached through a TDataSource rather than through an owner or a parent.
class TLookupDataSet : public test::TArrayDataSet, public IKxContextualObject {
  KX_LOOKUP_UNCOUNTED(IKxContextualObject)
  using TArrayDataSet::TArrayDataSet;
  Ref<IKxContext> GetContext() override { return context; }
  Ref<IKxContext> context;
};
#undef KX_LOOKUP_UNCOUNTED

// Four object spaces, each with a context that works in it, and one context without any.
struct TLookupWorld {
  TLookupWorld() {
    for (std::size_t i = 0; i < spaces.size(); ++i) {
      spaces[i] = MakeRef<TFakeBusinessObjectSpace>();
      contexts[i] = MakeRef<TFakeBusinessContext>(nullptr, nullptr, u"lookup");
      // Ties context i to space i, so a lookup that ends at Context(2) has to answer Space(2).
      contexts[i]->objectSpace = Ref<IKxObjectSpace>(static_cast<IKxObjectSpace*>(spaces[i].get()));
    }
    // Its objectSpace is not set here, unlike that of the four above.
    spaceless = MakeRef<TFakeBusinessContext>(nullptr, nullptr, u"spaceless");
  }
  // AIndex must be 0 to 3; only Space accepts a negative index.
  Ref<IKxContext> Context(int AIndex) { return contexts[static_cast<std::size_t>(AIndex)]; }
  IKxObjectSpace* Space(int AIndex) {
    // Any negative index gives nil, so an Expected of -1 can be passed in as it stands.
    return AIndex < 0 ? nullptr : static_cast<IKxObjectSpace*>(spaces[static_cast<std::size_t>(AIndex)].get());
  }
  // A component that the world frees.
  template <typename T>
  T* Make(TComponent* AOwner = nullptr) {
    auto* component = new T(AOwner);
    // Only components without an owner go into roots. One with an owner is freed by that owner,
    // and listing it here too would free it twice.
    if (AOwner == nullptr) roots.emplace_back(component);
    return component;
  }

  std::array<Ref<TFakeBusinessObjectSpace>, 4> spaces;
  std::array<Ref<TFakeBusinessContext>, 4> contexts;
  Ref<TFakeBusinessContext> spaceless;
  // Declared last and so destroyed first: the components go while the contexts and spaces still
  // exist.
  std::vector<std::unique_ptr<TComponent>> roots;
};

// Start is a plain function pointer, so its lambdas capture nothing and must build everything from
// the world they are given.
struct TObjectSpaceLookupCase {
  const char* Name;
  // The component the lookup starts from.
  TComponent* (*Start)(TLookupWorld& AWorld);
  // The object space the event answers (-1: the event is not assigned; -2: it answers nil).
  int Event;
  // The object space found (-1: none).
  int Expected;
};

inline constexpr int kNoEvent = -1;
// Has to differ from kNoEvent, because TLookupEvent::Event compares with that value, and has to be
// negative, because Give answers nil for negative numbers.
inline constexpr int kEventAnswersNil = -2;

inline const TObjectSpaceLookupCase kObjectSpaceLookupCases[] = {
    {"the event's answer comes first",
     [](TLookupWorld& W) -> TComponent* {
       auto* component = W.Make<TLookupComponent>();
       // Context 1 is the decoy here: a lookup that asked the component first would find space 1
       // instead of 0.
       component->context = W.Context(1);
       return component;
     },
     0, 0},
    {"an event that answers nil gives way to the component",
     [](TLookupWorld& W) -> TComponent* {
       auto* component = W.Make<TLookupComponent>();
       component->context = W.Context(1);
       return component;
     },
     kEventAnswersNil, 1},
    {"the component's own context before its owner's",
     [](TLookupWorld& W) -> TComponent* {
       auto* owner = W.Make<TLookupComponent>();
       owner->context = W.Context(2);
       auto* component = W.Make<TLookupComponent>(owner);
       component->context = W.Context(1);
       return component;
     },
     kNoEvent, 1},
    {"a component without a context asks its owner",
     [](TLookupWorld& W) -> TComponent* {
       auto* owner = W.Make<TLookupComponent>();
       owner->context = W.Context(2);
       return W.Make<TComponent>(owner);
     },
     kNoEvent, 2},
    {"a contextual component whose context is nil asks its owner",
     [](TLookupWorld& W) -> TComponent* {
       auto* owner = W.Make<TLookupComponent>();
       owner->context = W.Context(3);
       return W.Make<TLookupComponent>(owner);
     },
     kNoEvent, 3},
    {"only the owner itself, not the owner's owner",
     [](TLookupWorld& W) -> TComponent* {
       auto* grandOwner = W.Make<TLookupComponent>();
       // Context 2 sits two owners up, so a lookup that climbed the whole owner chain would find
       // space 2 instead of none.
       grandOwner->context = W.Context(2);
       auto* owner = W.Make<TComponent>(grandOwner);
       return W.Make<TComponent>(owner);
     },
     kNoEvent, -1},
    {"a data source asks its dataset",
     [](TLookupWorld& W) -> TComponent* {
       auto* dataSet = W.Make<TLookupDataSet>();
       dataSet->context = W.Context(3);
       auto* source = W.Make<TDataSource>();
       source->SetDataSet(dataSet);
       return source;
     },
     kNoEvent, 3},
    {"a control asks its parent, and the parent its owner",
     [](TLookupWorld& W) -> TComponent* {
       auto* form = W.Make<TLookupComponent>();
       form->context = W.Context(0);
       auto* top = W.Make<TWinControl>();
       auto* panel = W.Make<TWinControl>(form);
       panel->SetParent(top);
       // The edit's owner is top, which has no context, so only the way through the parent leads
       // to the form: edit, its parent panel, then the panel's owner.
       auto* edit = W.Make<TWinControl>(top);
       edit->SetParent(panel);
       return edit;
     },
     kNoEvent, 0},
    {"the nearest parent with a context wins",
     [](TLookupWorld& W) -> TComponent* {
       auto* outer = W.Make<TLookupControl>();
       outer->context = W.Context(1);
       auto* inner = W.Make<TLookupControl>(outer);
       inner->SetParent(outer);
       inner->context = W.Context(2);
       // The edit gets an unrelated owner, so that space 2 can only come from its parent inner;
       // space 1 would mean that the search had gone past inner to outer.
       auto* edit = W.Make<TWinControl>(W.Make<TComponent>());
       edit->SetParent(inner);
       return edit;
     },
     kNoEvent, 2},
    {"a context without an object space finds none",
     [](TLookupWorld& W) -> TComponent* {
       auto* owner = W.Make<TLookupComponent>();
       owner->context = W.Context(1);
       auto* component = W.Make<TLookupComponent>(owner);
       // The first context found ends the search even though it has no space; going on to the
       // owner would find space 1.
       component->context = W.spaceless;
       return component;
     },
     kNoEvent, -1},
    {"nothing anywhere",
     [](TLookupWorld& W) -> TComponent* { return W.Make<TComponent>(W.Make<TComponent>()); }, kNoEvent, -1},
    {"no component", [](TLookupWorld&) -> TComponent* { return nullptr; }, kNoEvent, -1},
};

// The event of a case, answering from the world.
struct TLookupEvent {
  // Must be set when Answer is 0 or more; Give does not touch it otherwise.
  TLookupWorld* World = nullptr;
  int Answer = kNoEvent;
  Ref<IKxObjectSpace> Give(TObject*) { return Answer >= 0 ? Ref<IKxObjectSpace>(World->Space(Answer)) : nullptr; }
  TKxOnGetObjectSpaceEvent Event() {
    // The event is bound to this object, which must therefore outlive every call of it. With
    // kEventAnswersNil the event is assigned and Give returns nil.
    return Answer == kNoEvent ? TKxOnGetObjectSpaceEvent() : TKxOnGetObjectSpaceEvent::Of<&TLookupEvent::Give>(this);
  }
};

}  // namespace kx::fakes
