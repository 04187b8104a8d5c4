/*
 * Keeps one process-wide layout value in an atomic, so activating swaps it and returns the
 * previous one in one step.
 */
#include "platform/ui/InputMethods.h"

#include <atomic>

namespace kx {

namespace {
std::atomic<std::uintptr_t> gKeyboardLayout{0};
}  // namespace

std::uintptr_t GetKeyboardLayout() { return gKeyboardLayout.load(); }

std::uintptr_t ActivateKeyboardLayout(std::uintptr_t ALayout) { return gKeyboardLayout.exchange(ALayout); }

}  // namespace kx
