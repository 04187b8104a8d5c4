// The root of the platform's classes: every object that is freed by its owner, handed to
// scripts or asked for its published properties is a TObject. An object names its class and
// answers its run-time type information (TypInfo.h); a class that publishes nothing answers nil.
#pragma once

#include "platform/rtl/Strings.h"

namespace kx {

struct TClassInfo;
// A class as a value: its run-time type information record.
using TClass = const TClassInfo*;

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
};

// Whether an object lives at that address now.
bool IsLiveInstance(const void* AAddress);

}  // namespace kx
