/*
 * Peeks at three bytes of the stored list before the platform reads it, and patches them in after
 * the platform has written. Both steps put the stream position back, so the platform's reading and
 * later writing go on undisturbed.
 */
#include "controls/uKCLImageList.h"

namespace kx {

namespace {
constexpr std::int64_t kPieceAt = 6;
constexpr std::int64_t kPieceSize = 3;
constexpr std::int64_t kLeastSize = 19;
}  // namespace

void TKCLCustImageList::ReadData(TStream& AStream) {
  // Cleared first, so after a short stream or a failed read WriteVariablePiece returns at its size
  // test.
  fVariablePiece.clear();
  const std::int64_t start = AStream.Position();
  if (AStream.Size() >= kLeastSize) {
    std::vector<std::uint8_t> piece(kPieceSize);
    AStream.SetPosition(kPieceAt);
    const bool read = AStream.Read(piece.data(), kPieceSize) == kPieceSize;
    AStream.SetPosition(start);
    if (read) fVariablePiece = std::move(piece);
  }
  TImageList::ReadData(AStream);
}

void TKCLCustImageList::WriteData(TStream& AStream) const {
  TImageList::WriteData(AStream);
  WriteVariablePiece(AStream, fVariablePiece);
}

void TKCLCustImageList::WriteVariablePiece(TStream& AStream, const std::vector<std::uint8_t>& APiece) {
  if (APiece.size() != static_cast<std::size_t>(kPieceSize) || AStream.Size() < kLeastSize) return;
  const std::int64_t position = AStream.Position();
  AStream.SetPosition(kPieceAt);
  AStream.WriteBuffer(APiece.data(), kPieceSize);
  AStream.SetPosition(position);
}

}  // namespace kx
