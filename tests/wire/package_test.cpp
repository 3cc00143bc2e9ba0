// The packet header as bytes.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "wire/Package.h"
#include "wire/PackageTypes.h"

namespace {

// Fixes the 13-byte header as literal bytes in both directions: four of magic, four reserved, one
// of type, four of length. The length counts only the payload, so 4 payload bytes make 17 in all.
TEST(Package, HeaderIsMagicReservedTypeAndLengthLittleEndian) {
    EXPECT_EQ(encodePackage(PKG_GET_RESTORE_ROOT_REQUEST, nullptr, 0),
              testenv::hexBytes("8C 1A 00 00 00 00 00 00 69 00 00 00 00"));
    const std::uint8_t empty[4] = {0, 0, 0, 0};
    auto request18 = encodePackage(PKG_SHARE_FOLDERS_REQUEST, empty, 4);
    EXPECT_EQ(request18, testenv::hexBytes("8C 1A 00 00 00 00 00 00 12 04 00 00 00 00 00 00 00"));

    // Unequal bytes expose a swapped order: 04 00 00 01 must read as 0x01000004.
    auto fields = decodePackageHeader(testenv::hexBytes("8C 1A 00 00 78 56 34 12 43 04 00 00 01").data());
    EXPECT_EQ(fields.magic, PACKAGE_MAGIC);
    EXPECT_EQ(fields.reserved, 0x12345678u);
    EXPECT_EQ(fields.type, PKG_ERROR_REPORT);
    EXPECT_EQ(fields.length, 0x01000004u);
    EXPECT_EQ(std::string(SERVER_ID_TAG).size(), SERVER_ID_TAG_LENGTH);
}

} // namespace
