#pragma once
// QSF show scripts of track groups for the radio props: one script per group (a name line, then
// timed "setrgb" lines, loops, forks and end lines). The file export writes one ".qsf" file per
// active group; the QSF generator of an upload compiles the same script into records.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class AbstractElement;
class Track;
class TrackGroup;
class TrackList;

class RqExport {
public:
    // Writes the script of every active group into `folder`, the folder the user chose for
    // action 19 (main thread); it becomes the start folder of the next export.
    void save(const std::shared_ptr<TrackList>& trackList, const std::filesystem::path& folder);
    // The same for a given list of groups.
    void saveGroups(const std::vector<std::shared_ptr<TrackGroup>>& groups, const std::filesystem::path& folder);

    // The script of one group; empty for a group of three or more tracks whose first track is
    // used, and for a group without tracks.
    static std::string buildScript(const std::shared_ptr<TrackGroup>& group);
    // Writes one script; false when nothing was written (empty path or text, failed write).
    static bool writeScript(std::filesystem::path path, const std::string& text);

    static std::string buildSequence(const std::shared_ptr<Track>& track, const std::string& output);
    static std::string forkBlock(const std::vector<std::string>& labels);
    static std::string wrapRepeat(const std::string& part);
    static std::string blackLine(int timeMs, const std::string& output);
    // Clones of the elements that overlap the play range, re-timed relative to its start.
    static std::vector<std::shared_ptr<AbstractElement>> clipToPlayRange(const std::shared_ptr<Track>& track);
    // The group name for the script's first line: "_" before a leading digit or "#", and line
    // breaks dropped so that a name can never turn into a command line; kUnnamed for a name
    // without anything but separators.
    static std::string sequenceName(const std::shared_ptr<TrackGroup>& group);
    // A file name from a group name that stays inside the chosen folder; kUnnamed for a name of
    // nothing but blanks.
    static std::string fileNameFor(const std::string& groupName);
    // The props of an export as the status line and the folder dialog name them: "Hoop, Poi",
    // the first three and "and N more" past three, kUnnamed for a blank name.
    static std::string shownPropNames(const std::vector<std::string>& groupNames);
    // The export's last status line, from the names of the groups written and failed:
    // "RQ Export done: A, B.", or "RQ Export: 1 of 3 written; B, C failed.".
    static std::string resultText(const std::vector<std::string>& written, const std::vector<std::string>& failed);

    static constexpr int kRepeatLoopMs = 2147483647;
    static constexpr const char* kUnnamed = "unnamed";
};

} // namespace ks
