/*
 * Checks that the reported user language is the fixed code cs.
 */
#include "core/iUserLang.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(CFxUserLang, IsCzechWhateverTheLocalization) { EXPECT_EQ(CFxUserLang::UserLanguage(), u"cs"); }

}  // namespace
}  // namespace kx
