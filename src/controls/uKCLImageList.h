// The framework's image list: it keeps the three bytes at positions 6 to 8 of the stored data it
// last read and writes them back over whatever the platform writes there, so an image list read
// from a form file is written back with the same bytes.
//
// The platform publishes no byte arrays in this build; the kept bytes are reached through
// VariablePiece and SetVariablePiece.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/ImgList.h"

namespace kx {

class TKCLCustImageList : public TImageList {
 public:
  using TImageList::TImageList;
  String ClassName() const override { return u"TKCLCustImageList"; }

  void ReadData(TStream& AStream) override;
  void WriteData(TStream& AStream) const override;
  const std::vector<std::uint8_t>& VariablePiece() const { return fVariablePiece; }
  void SetVariablePiece(std::vector<std::uint8_t> AValue) { fVariablePiece = std::move(AValue); }

  // Writes APiece over positions 6 to 8 of a stream of at least 19 bytes; the position stays.
  static void WriteVariablePiece(TStream& AStream, const std::vector<std::uint8_t>& APiece);

 private:
  std::vector<std::uint8_t> fVariablePiece;
};

class TKCLImageList : public TKCLCustImageList {
 public:
  using TKCLCustImageList::TKCLCustImageList;
  String ClassName() const override { return u"TKCLImageList"; }
};

}  // namespace kx
