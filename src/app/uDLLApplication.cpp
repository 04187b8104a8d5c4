/*
 * Refuses the application operations that a library cannot carry out: each method here ends in
 * Refuse, which throws ENotImplmented, so callers must not expect a neutral answer.
 */
#include "app/uDLLApplication.h"

namespace kx {

namespace {

// Being noreturn lets the methods with a result end without a return statement.
[[noreturn]] void Refuse() { throw ENotImplmented(SMethodNotImplementedInDLLApplication); }

}  // namespace

String TKxDLLApplication::GetTitle() { Refuse(); }
void TKxDLLApplication::SetTitle(const String&) { Refuse(); }
bool TKxDLLApplication::GetMainFormOnTaskBar() { Refuse(); }
void TKxDLLApplication::SetMainFormOnTaskBar(bool) { Refuse(); }
bool TKxDLLApplication::GetTerminated() { Refuse(); }
void TKxDLLApplication::ProcessMessages() { Refuse(); }
void TKxDLLApplication::Terminate() { Refuse(); }
bool TKxDLLApplication::GetShowMainForm() { Refuse(); }
void TKxDLLApplication::SetShowMainForm(bool) { Refuse(); }
String TKxDLLApplication::GetExeName() { Refuse(); }

}  // namespace kx
