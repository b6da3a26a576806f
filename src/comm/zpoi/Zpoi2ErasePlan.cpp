/*
 * Splits the pictures in the file table into those to erase and those to keep when one bank goes.
 * checkFileUsage gives the keys that other banks need, the caller's reused keys join them, and one
 * pass sorts each picture by that set. The bank's own show file is looked up first, so it leads
 * the list.
 */
#include "comm/zpoi/Zpoi2ErasePlan.h"

namespace ks {

Zpoi2ErasePlan planZpoi2Erase(const Zpoi2FileSystem& fileSystem, int bank, const std::set<ImageKey>& reused,
                              std::ostream* debug)
{
    Zpoi2ErasePlan plan;
    std::set<ImageKey> keep = fileSystem.checkFileUsage(bank, debug);
    keep.insert(reused.begin(), reused.end());
    // The callers refuse before this; still, a plan from an unsound table erases nothing.
    const bool sound = fileSystem.usageKnown;

    // Bank 3 gives 0x01000003, the uid its show file is listed under.
    const uint32_t showUid = 0x01000000u + static_cast<uint32_t>(bank);
    for (const auto& [key, file] : fileSystem.files)
        if (file->isShow() && file->uid == showUid) {
            if (debug)
                *debug << "SET SHOW TO ERASE  - " << file->toText() << "\n";
            if (sound) {
                plan.files.push_back(file);
                plan.freedBytes += zpoi2BlockBytes(file->size);
            }
            break;
        }
    if (debug)
        *debug << "\nCheck files usage: \n";
    for (const auto& [key, file] : fileSystem.files) {
        if (file->isShow())
            continue;
        ImageKey imageKey;
        imageKey.set(file->hash, file->size);
        if (sound && !keep.count(imageKey)) {
            if (debug)
                *debug << "TO ERASE  - " << file->toText() << "\n";
            plan.files.push_back(file);
            plan.freedBytes += zpoi2BlockBytes(file->size);
        } else {
            if (debug)
                *debug << "KEEP FILE - " << file->toText() << "\n";
            // The key leaves out the uid, and emplace does not overwrite: of two files with equal
            // hash and size, the lower uid stays.
            plan.kept.emplace(imageKey, file->uid);
        }
    }
    return plan;
}

} // namespace ks
