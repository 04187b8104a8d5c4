// A parameter set loaded as the driver loads one: the flagged form (rows or object stream), or
// the rows form alone, chosen by the first byte; what was read is written back out again.
#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "persist/uKxParameters.h"

namespace kx::fuzz {

int FuzzParameters(const std::uint8_t* AData, std::size_t ASize) {
  StartFramework();
  if (ASize == 0) return 0;
  return Guarded([&] {
    TBytesStream stream(TBytes(AData + 1, AData + ASize));
    TKxParameters params;
    if (AData[0] & 1)
      params.LoadRowsFromStream(stream);
    else
      params.LoadFromSuperStream(stream);
    TMemoryStream out;
    params.SaveToSuperStream(out);
    (void)params.Text();
  });
}

}  // namespace kx::fuzz
