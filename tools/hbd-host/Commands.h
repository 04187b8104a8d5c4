// hbd-host's commands, one unit each; main.cpp dispatches to them. Each checks what it is given
// (paths, the blob, the display) before it loads the module, so that a refused command has loaded
// nothing and written nothing, and answers the exit status (Output.h).
#pragma once

#include "CommandLine.h"

namespace kx::hbdhost {

int RunInfo(const TInvocation& AInvocation);
int RunShow(const TInvocation& AInvocation);
int RunConfig(const TInvocation& AInvocation);
int RunEdit(const TInvocation& AInvocation);
int RunSend(const TInvocation& AInvocation);
int RunReceive(const TInvocation& AInvocation);

}  // namespace kx::hbdhost
