// What the area helpers ask of the repository's descriptors to caption a record: the name of a
// class descriptor or of a persistent-class descriptor, and the name of a persistence action,
// each looked up by the descriptor's id. The descriptors themselves live in the backend; until
// they are installed here, nothing opens and every caption is the raw text. Opening happens on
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
void SetProfilerDescriptorLookup(Ref<IKxProfilerDescriptorLookup> ALookup);

}  // namespace kx

namespace kx {

// The name of the class descriptor whose id the packed text holds; false when the text is no
// packed id (it unpacks to the null id) or no descriptor opens.
bool ProfilerClassCaption(StringView APackedId, String& AName);
bool ProfilerPersistClassCaption(StringView APackedId, String& AName);

}  // namespace kx
