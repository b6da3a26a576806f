/*
 * Unpacks the entries of an archive into a folder, several at a time. extractArchive lists the
 * names first, then hands one job per name to utils::runJobs; a job checks the name through
 * safeEntryTarget and writes the file with extractEntry. Readers are kept per worker and the count
 * of written files is shared between them.
 */
#include "project/ArchiveExtract.h"

#include "utils/RunJobs.h"
#include "utils/Text.h"

#include "fw/Log.h"
#include "zip/ZipReader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace ks {
namespace {

bool isPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The length 3 is given so that the NUL belongs to the set; without it the text would end
    // before it.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    // "C:x" reads as a drive on the other desktop systems the archives travel from.
    return !(name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])));
}

bool isInside(const fs::path& file, const fs::path& folder)
{
    const fs::path f = file.lexically_normal();
    const fs::path d = folder.lexically_normal();
    // Compares part by part, not by characters: "/p/ab" is not inside "/p/a". The folder itself
    // does not count as inside.
    auto [end, rest] = std::mismatch(d.begin(), d.end(), f.begin(), f.end());
    (void)rest;
    return end == d.end() && f != d;
}

} // namespace

bool isSafeEntryName(const std::string& name)
{
    if (!utils::isValidUtf8(name))
        return false;
    static const std::string images = "images/";
    // What follows the prefix must be plain itself: "images/a/b" still holds a separator and
    // "images/" leaves an empty name, so both are refused.
    if (name.compare(0, images.size(), images) == 0)
        return isPlainName(name.substr(images.size()));
    return isPlainName(name);
}

fs::path safeEntryTarget(const std::string& name, const fs::path& folder)
{
    if (!isSafeEntryName(name))
        return {};
    fs::path target = folder / fs::u8path(name);
    return isInside(target, folder) ? target : fs::path();
}

bool extractEntry(ZipReader& zip, const std::string& name, const fs::path& target)
{
    if (!zip.openEntry(name.c_str()))
        return false;
    bool ok = false;
    {
        // The inner block closes the file before a failed one is removed below.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (out) {
            zip.readEntry(out);
            ok = !zip.readFailed() && out.good();
        }
    }
    zip.closeEntry();
    if (!ok) {
        std::error_code ec;
        // The error code keeps a failed removal from throwing.
        fs::remove(target, ec);
        KS_LOG_W("Entry not written: " << utils::replaceNonAscii(name, '?'));
    }
    return ok;
}

int extractArchive(const fs::path& archive, const fs::path& folder, const EntryHook& beforeEntry)
{
    std::vector<std::string> names;
    {
        ZipReader zip;
        zip.open(archive.string());
        names = zip.files();
    }
    // The entries are inflated on several threads at once, each reading the archive on its own:
    // the pictures of a large show are most of its bytes. A name given twice would be written
    // by two at once: such an archive is unpacked by one.
    const std::set<std::string> distinct(names.begin(), names.end());
    const size_t workers = distinct.size() < names.size() ? 1 : utils::jobWorkers();
    // One slot per worker, filled at its first job. The slots have no lock, so jobs running at
    // once must differ in job.worker.
    std::vector<std::unique_ptr<ZipReader>> readers(workers);
    std::atomic<int> written{0};
    utils::runJobs(names.size(), workers, [&](const utils::Job& job) {
        auto& zip = readers[job.worker];
        if (!zip) {
            zip = std::make_unique<ZipReader>();
            zip->open(archive.string());
        }
        const std::string& name = names[job.index];
        if (beforeEntry)
            beforeEntry(name);
        KS_LOG_I("Extracting: " << name);
        // Checked after the hook and the log line, so both also see names that are then skipped.
        const fs::path target = safeEntryTarget(name, folder);
        if (target.empty()) {
            KS_LOG_W("Entry skipped, not a file name of the project: " << utils::replaceNonAscii(name, '?'));
            return;
        }
        if (extractEntry(*zip, name, target))
            ++written;
    });
    return written;
}

} // namespace ks
