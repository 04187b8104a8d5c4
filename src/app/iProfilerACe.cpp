/*
 * Holds one process-wide factory and calls a copy of it for each new extension, answering a plain
 * TKxProjectExtension for as long as the installed factory is empty.
 */
#include "app/iProfilerACe.h"

#include <utility>

#include "app/KxInstalled.h"
#include "app/uProjectExtension.h"

namespace kx {

namespace {

TKxInstalled<TKxProfilerProjectFactory>& Factory() {
  static TKxInstalled<TKxProfilerProjectFactory> factory;
  return factory;
}

}  // namespace

Ref<IKxProjectExtension> NewProfilerProject() {
  const TKxProfilerProjectFactory factory = Factory().Get();
  if (factory) return factory();
  return MakeRef<TKxProjectExtension>();
}

void SetProfilerProjectFactory(TKxProfilerProjectFactory AFactory) { Factory().Set(std::move(AFactory)); }

}  // namespace kx
