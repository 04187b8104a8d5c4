#include "bo/KxScripting.h"

#include <atomic>

namespace kx {

namespace {

// Read on any thread that checks rights; written by the scripting layer's start and end.
std::atomic<bool> gScriptingEnabled{false};

}  // namespace

bool CFxScripting::IsEnabled() { return gScriptingEnabled.load(); }

void CFxScripting::SetOn() { gScriptingEnabled.store(true); }

void CFxScripting::Stop() { gScriptingEnabled.store(false); }

}  // namespace kx
