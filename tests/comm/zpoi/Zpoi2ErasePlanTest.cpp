// Which files go when a bank of a file-system prop is overwritten or erased, from the file table
// alone.
#include "comm/zpoi/Zpoi2ErasePlan.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Bank 1's show uses "own" and "shared"; bank 2's show uses "shared" and "theirs"; "loose" is in
// no show. Pictures of 129024 bytes take one block each.
ks::Zpoi2FileSystem twoBanks()
{
    ks::Zpoi2FileSystem fs;
    // The table is keyed by uid and hash together. "own" and "shared" have the same uid, 0x100,
    // and differ by hash alone.
    auto add = [&fs](uint32_t uid, uint32_t hash, uint64_t size, const std::string& name, std::set<int> banks) {
        auto file = std::make_shared<ks::Zpoi2File>();
        file->uid = uid;
        file->hash = hash;
        file->size = size;
        file->name = name;
        file->banks = std::move(banks);
        fs.files[{uid, hash}] = file;
    };
    add(0x100, 0xA1, 129024, "own", {1});
    add(0x100, 0xA2, 129024, "shared", {1, 2});
    add(0x101, 0xA3, 129024, "theirs", {2});
    add(0x102, 0xA4, 129024, "loose", {});
    // A show's bank set stays empty: its bank is the last digit of its uid, so 0x01000002 is the
    // show of bank 2.
    add(0x01000001, 40, 2000, "One", {});
    add(0x01000002, 41, 2000, "Two", {});
    return fs;
}

// The key carries the same size as every picture in twoBanks, so it equals the key the plan makes
// for that picture.
ks::ImageKey keyOf(uint32_t hash)
{
    ks::ImageKey key;
    key.set(hash, 129024);
    return key;
}

// Keeps the plan's order, so the comparisons below check the order too: the show first, then its
// pictures.
std::vector<std::string> namesOf(const ks::Zpoi2ErasePlan& plan)
{
    std::vector<std::string> names;
    for (const auto& file : plan.files)
        names.push_back(file->name);
    return names;
}

} // namespace

TEST(Zpoi2ErasePlan, aBankTakesItsShowAndWhatNoOtherShowNames)
{
    // Banks count from 1. keptHashes lists pictures alone: the show of the other bank stays as
    // well but is not expected there.
    struct Case {
        const char* what;
        int bank;
        std::set<ks::ImageKey> reused;
        bool usageKnown;
        std::vector<std::string> erased;
        std::vector<uint32_t> keptHashes;
        uint64_t freedBlocks;
    };
    // Erasing bank 1 takes "One", "own" and "loose", one block each, so 3 blocks come free;
    // "shared" stays because bank 2 names it.
    const Case cases[] = {
        {"bank 1 erased", 1, {}, true, {"One", "own", "loose"}, {0xA2, 0xA3}, 3},
        {"bank 2 erased: the shared picture stays for bank 1", 2, {}, true, {"Two", "theirs", "loose"}, {0xA1, 0xA2}, 3},
        {"bank 1 overwritten by a show that reuses its own picture", 1, {keyOf(0xA1)}, true, {"One", "loose"},
         {0xA1, 0xA2, 0xA3}, 2},
        {"a new show may reuse a picture of no bank", 1, {keyOf(0xA4)}, true, {"One", "own"}, {0xA2, 0xA3, 0xA4}, 2},
        {"an empty bank gives up only pictures of no bank", 3, {}, true, {"loose"}, {0xA1, 0xA2, 0xA3}, 1},
        {"usage unknown: nothing goes", 1, {}, false, {}, {0xA1, 0xA2, 0xA3, 0xA4}, 0},
        {"usage unknown, empty bank: nothing goes", 3, {}, false, {}, {0xA1, 0xA2, 0xA3, 0xA4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ks::Zpoi2FileSystem fs = twoBanks();
        fs.usageKnown = c.usageKnown;
        std::ostringstream debug;
        const ks::Zpoi2ErasePlan plan = ks::planZpoi2Erase(fs, c.bank, c.reused, &debug);
        EXPECT_EQ(namesOf(plan), c.erased);
        std::vector<uint32_t> kept;
        // A kept picture is given with its file uid, so that it can be looked up in the table
        // again; at() throws if the pair is wrong.
        for (const auto& [key, uid] : plan.kept) {
            kept.push_back(key.hash);
            EXPECT_EQ(fs.files.at({uid, key.hash})->size, key.getValue()) << "kept under its own file uid";
        }
        EXPECT_EQ(kept, c.keptHashes);
        // Space is counted in whole blocks of 131072 bytes: the 2000-byte show frees as much as a
        // picture does.
        EXPECT_EQ(plan.freedBytes, c.freedBlocks * 131072);
        // The table itself is left as it was.
        EXPECT_EQ(fs.files.size(), 6u);
    }
}
