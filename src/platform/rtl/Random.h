// The platform's process-wide pseudo-random generator (Random, Randomize). One generator serves
// the whole process behind a lock, as the platform's single seed did; it starts seeded from the
// operating system, so no two runs draw the same sequence. Not for keys or secrets.
#pragma once

#include <cstdint>

namespace kx {

// A number in 0 .. Range - 1, drawn uniformly; 0 when Range is 0 or less.
int Random(int range);
// Seeds the generator again from the operating system.
void Randomize();

}  // namespace kx
