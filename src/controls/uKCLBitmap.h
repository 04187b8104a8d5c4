// The framework's bitmap: conversion between bitmaps and icons through the bitmap's handle and
// mask, as the platform makes icons from a colour bitmap and a mask.
#pragma once

#include "platform/gfx/Graphics.h"
#include "platform/rtl/Streams.h"

namespace kx {

class TKxBitmap : public TBitmap {
 public:
  using TBitmap::TBitmap;
  String ClassName() const override { return u"TKxBitmap"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TKxBitmap>(); }

  // The icon takes the bitmap as its colour image and the bitmap's mask; nothing without pixels.
  void ConvertToIcon(TIcon& AIcon);
  // The bitmap takes the icon's colour image and mask and becomes 32 bits per pixel.
  void ConvertFromIcon(TIcon* AIcon);
  static void ConvertBitmapToIcon(const TBitmap& ABitmap, TIcon& AIcon);
  static void ConvertIconToBitmap(TIcon* AIcon, TBitmap& ABitmap);
};

}  // namespace kx
