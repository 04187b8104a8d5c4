/*
 * Formats the header's three version constants, major first, as dotted text.
 */
#include "app/iBuildInfoACe.h"

#include "platform/rtl/Format.h"

namespace kx {

String BuildVersionString() {
  return Format(u"%d.%d.%d%s", {BuildMajorVersion(), BuildMinorVersion(), BuildReleaseVersion(), u""});
}

}  // namespace kx
