#pragma once
// Radio props whose firmware write was started and has not yet ended well, kept in the data
// folder: a prop left half written waits in its boot loader, where the remote's group never shows
// it, so at the next start its update row is made from what is kept here. A record goes once an
// update of that prop succeeds. Any thread: one lock, and every change is written at once. Every
// copy of the application shares the file: a change reads it again under a lock all of them take
// ("<file>.lock") and writes back what it read with only that change, so no copy loses another's
// records. The list is what this copy read at start with its own changes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ks {

struct UnfinishedRadioProp {
    uint32_t uid = 0;
    // The firmware kind its update was run as.
    int kind = -1;
    std::string name;
    // The id of the remote that ran it.
    std::string remote;

    bool operator==(const UnfinishedRadioProp&) const = default;
};

// The records of the file's text. A text that is not such a file gives none; a record whose uid,
// kind or texts are not usable is left out.
std::vector<UnfinishedRadioProp> parseUnfinishedRadioProps(const std::string& text);
std::string unfinishedRadioPropsText(const std::vector<UnfinishedRadioProp>& props);

class UnfinishedRadioProps {
public:
    // Reads the file; with an empty path nothing is read or written.
    explicit UnfinishedRadioProps(std::filesystem::path file = {});

    // Replaces the record of the same uid.
    void remember(const UnfinishedRadioProp& prop);
    void forget(uint32_t uid);
    std::vector<UnfinishedRadioProp> list() const;

    static constexpr const char* fileName = "unfinished-radio-updates.json";
    // More are never kept: the oldest goes.
    static constexpr size_t mostProps = 64;

private:
    // The lock held: the file as it is now, `change` applied to it, written back when it changed.
    void changeFile(const std::function<bool(std::vector<UnfinishedRadioProp>&)>& change) const;

    std::filesystem::path file;
    mutable std::mutex mutex;
    std::vector<UnfinishedRadioProp> props;
};

} // namespace ks
