// What the area helpers ask of the repository's descriptors to caption a record: the name of a
// class descriptor or of a persistent-class descriptor, and the name of a persistence action,
// each looked up by the descriptor's id, in the repository of definitions. Opening happens on
// first use, never at start-up.
#pragma once

#include <functional>

#include "platform/rtl/Interfaces.h"

namespace kx {

class IKxProfilerDescriptorLookup : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6F0C2A51-93D4-4B7E-9E0B-2C5A8D41F7B3}");
  // Each answers false when no descriptor opens read-only for AId.
  virtual bool ClassDescriptorName(const TGUID& AId, String& AName) = 0;
  virtual bool PersistClassDescriptorName(const TGUID& AId, String& AName) = 0;
  // The object action (AObjectAction) or class action number AIndex of the persistent-class
  // descriptor AId; an unknown number raises the descriptor's error.
  virtual bool PersistActionName(const TGUID& AId, bool AObjectAction, std::int32_t AIndex, String& AName) = 0;
};

// The lookup the helpers use: the installed one, or one that opens nothing.
Ref<IKxProfilerDescriptorLookup> ProfilerDescriptorLookup();
// The lookup over the repository of the root context, which the profiler's start installs. Each
// question opens its descriptor read-only there and then; a repository that cannot be reached
// (no storage installed) answers as a descriptor that does not open, so a caption falls back to
// the raw text. Only an unknown action number of a descriptor that opened raises.
Ref<IKxProfilerDescriptorLookup> NewRepositoryDescriptorLookup();
void SetProfilerDescriptorLookup(Ref<IKxProfilerDescriptorLookup> ALookup);

}  // namespace kx

namespace kx {

// The name of the class descriptor whose id the packed text holds; false when the text is no
// packed id (it unpacks to the null id) or no descriptor opens.
bool ProfilerClassCaption(StringView APackedId, String& AName);
bool ProfilerPersistClassCaption(StringView APackedId, String& AName);

}  // namespace kx
