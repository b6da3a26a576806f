/*
 * Decides by ticket order and file stamp whether a save may still replace the file, with one mutex
 * guarding the stamp and counters between threads.
 */
#include "files/KnownFile.h"

namespace ks {

KnownFile::KnownFile(std::filesystem::path path, std::optional<FileStamp> known)
    : file(std::move(path)), stamp(std::move(known))
{
}

std::uint64_t KnownFile::startSave()
{
    std::lock_guard lock(mutex);
    ++savesRunning;
    return ++lastTicket;
}

KnownFile::Verdict KnownFile::judge(std::uint64_t ticket, const std::optional<FileStamp>& current) const
{
    std::lock_guard lock(mutex);
    // With tickets 1 and 2, if 2 is written first, judge(1) finds 1 < 2 and answers Superseded.
    // Testing the stamp alone would let the older show through, since written() has refreshed it.
    if (ticket < lastWritten)
        return Verdict::Superseded;
    return current == stamp ? Verdict::Replace : Verdict::Changed;
}

void KnownFile::written(std::uint64_t ticket, const std::optional<FileStamp>& now)
{
    std::lock_guard lock(mutex);
    stamp = now;
    lastWritten = ticket;
}

void KnownFile::endSave()
{
    std::lock_guard lock(mutex);
    if (savesRunning > 0)
        --savesRunning;
}

void KnownFile::accept(const std::optional<FileStamp>& now)
{
    std::lock_guard lock(mutex);
    stamp = now;
}

bool KnownFile::changedOnDisk() const
{
    std::lock_guard lock(mutex);
    return savesRunning == 0 && fileStampOf(file) != stamp;
}

} // namespace ks
