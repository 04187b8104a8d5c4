/*
 * Ties the section's one key, "URL", to the field fURL.
 */
#include "app/uKestrelTasksACe.h"

namespace kx {

std::span<const TKxKestrelTasksSection::TKey> TKxKestrelTasksACe::Keys() const {
  static const TKey keys[] = {{u"URL", &TKxKestrelTasksACe::fURL, u""}};
  return keys;
}

}  // namespace kx
