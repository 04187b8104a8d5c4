// The root of the platform's classes: every object that is freed by its owner, handed to
// scripts or asked for its published properties is a TObject. An object names its class and
// answers its run-time type information (TypInfo.h); a class that publishes nothing answers nil.
//
// Every object registers its address as a live instance (IsLiveInstance, which scripts and
// variants ask before they use an object they were handed as a number). A class whose objects
// are never handed to scripts or variants, and which is made and freed so often that the
// registration shows (the thread pool's work items), may opt out with the protected constructor
// that takes TUnregisteredObject: IsLiveInstance then answers false for its objects.
#pragma once

#include "platform/rtl/Strings.h"

namespace kx {

struct TClassInfo;
// A class as a value: its run-time type information record.
using TClass = const TClassInfo*;

// The tag of the constructor that leaves an object out of the live instances.
struct TUnregisteredObject {
  explicit TUnregisteredObject() = default;
};

class TObject {
 public:
  TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();

  virtual String ClassName() const { return u"TObject"; }
  // The published properties, attributes and parent of the object's class; nil when the class
  // publishes nothing.
  virtual TClass ClassInfo() const { return nullptr; }

 protected:
  // An object that is never handed to scripts or variants: not registered as a live instance.
  explicit TObject(TUnregisteredObject) : fRegistered(false) {}

 private:
  bool fRegistered = true;
};

// Whether an object lives at that address now.
bool IsLiveInstance(const void* AAddress);

}  // namespace kx
