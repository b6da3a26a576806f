/*
 * Compares the hash with known results for lengths, seeds and byte values that reach its separate
 * paths.
 */
#include "utils/MurmurHash3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ks::utils::murmurHash3_x86_32;

TEST(MurmurHash3, matchesThePublishedVectors)
{
    struct Case {
        std::vector<uint8_t> data;
        uint32_t seed;
        uint32_t expected;
    };
    // Lengths 0 to 4 cover no data, each partial tail and one whole block. A single zero byte with
    // seed 0 equals no data with seed 1, because zero bytes mix in nothing and the length 1 takes
    // the seed's place.
    for (const Case& c : std::vector<Case>{
             {{}, 0, 0},
             {{}, 1, 0x514E28B7},
             {{}, 0xffffffff, 0x81F16F39},
             {{0xff, 0xff, 0xff, 0xff}, 0, 0x76293B50},
             {{0x21, 0x43, 0x65, 0x87}, 0, 0xF55B516B},
             {{0x21, 0x43, 0x65, 0x87}, 0x5082EDEE, 0x2362F9DE},
             {{0x21, 0x43, 0x65}, 0, 0x7E4A8634},
             {{0x21, 0x43}, 0, 0xA0F7B07A},
             {{0x21}, 0, 0x72661CF4},
             {{0, 0, 0, 0}, 0, 0x2362F9DE},
             {{0, 0, 0}, 0, 0x85F0B427},
             {{0, 0}, 0, 0x30F4C306},
             {{0}, 0, 0x514E28B7},
         })
        EXPECT_EQ(murmurHash3_x86_32(c.data.data(), c.data.size(), c.seed), c.expected)
            << ::testing::PrintToString(c.data) << " seed " << c.seed;

    // 43 bytes make ten blocks and a tail of three; the 13 below make three blocks and a tail of
    // one.
    std::string fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(murmurHash3_x86_32(fox.data(), fox.size(), 0), 0x2E4FF723u);
    std::string hello = "Hello, world!";
    EXPECT_EQ(murmurHash3_x86_32(hello.data(), hello.size(), 1234), 0xFAF6CDB3u);
}
