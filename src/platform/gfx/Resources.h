// The module's resources: named bitmaps and PNG images embedded at build time (the image strips
// of the built-in image lists, src/platform/gfx/resources, drawn by scripts/make-glyph-strips.py),
// found by name without regard to case as the platform finds resource names. A bitmap resource holds a whole BMP file.
//
// Linux build: there is one module, so the module handle only tells the module's own table from
// another (an unknown handle has no resources). Resources added at run time (AddResource) join
// the table for the process, the way a library linked into the module adds its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Streams.h"
#include "platform/win/MachineFacts.h"

namespace kx {

inline constexpr StringView SResNotFound = u"Resource %s not found";
KX_EXCEPTION_CLASS(EResNotFound, Exception);

enum TResourceKind : std::uint8_t { rkBitmap, rkRCData };
// The platform's names of the two kinds.
inline constexpr TResourceKind RT_BITMAP = rkBitmap;
inline constexpr TResourceKind RT_RCDATA = rkRCData;

struct TResource {
  const char16_t* Name;
  TResourceKind Kind;
  const unsigned char* Data;
  std::size_t Size;
};

// The embedded table (generated).
const TResource* ModuleResources(std::size_t& ACount);

// Whether the module AInstance has the resource; 0 stands for the module's own handle.
bool FindResource(HMODULE AInstance, StringView AName, TResourceKind AKind);
// The resource's bytes; EResNotFound ("Resource %s not found") when there is none.
TBytes LoadResource(HMODULE AInstance, StringView AName, TResourceKind AKind);
// Adds (or replaces) a resource of the module for the rest of the process.
void AddResource(StringView AName, TResourceKind AKind, TBytes AData);
// Forgets the resources added at run time.
void ResetAddedResources();

}  // namespace kx
