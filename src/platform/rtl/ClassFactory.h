// Making an instance of a class known only by its run-time type information, as scripts do when
// they call a constructor or read a class's value: each class that scripts may create registers
// a factory that answers a new instance in its default state. C++ has no instance without a
// constructor, so the factory's default construction stands for the platform's bare allocation.
#pragma once

#include <functional>

#include "platform/rtl/Objects.h"

namespace kx {

using TNewInstanceProc = std::function<TObject*()>;

// A later registration for the same class replaces the earlier one; an empty factory removes it.
void RegisterClassFactory(TClass AClass, TNewInstanceProc AFactory);
void UnregisterClassFactory(TClass AClass);
// A new instance of exactly that class; nil when the class has no factory.
TObject* NewInstanceOf(TClass AClass);

// The registration for a class with a table and a default constructor.
template <class T>
void RegisterClassFactory() {
  RegisterClassFactory(&T::StaticClassInfo(), [] { return static_cast<TObject*>(new T()); });
}

}  // namespace kx
