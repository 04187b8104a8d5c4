// hbd-host-exit.so: the object whose end is the process's last, for the act a run must do only once
// nothing but the exit is left (a delivery's record goes, Signals.cpp).
//
// The process's exit ends the loaded objects in the order they were loaded: the program first, then
// what it was linked with, then what was loaded later, the module and what the module loads among
// them (the module's own end runs in its object's end, after every exit handler of the program's).
// The program's own end comes too early for that act, so the program loads this object once its work
// is done, after everything else, and hands it the act: this object's end, the last, runs it.
namespace {

void (*gAct)() = nullptr;

__attribute__((destructor)) void RunAct() {
  if (gAct != nullptr) gAct();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void kx_hbd_host_exit_act(void (*AAct)()) { gAct = AAct; }
