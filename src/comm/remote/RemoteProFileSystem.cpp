/*
 * Keeps a table of the remote's files by name, rebuilt from each file list reply and then
 * completed with bank links from the bank list reply. Both loads and the readers share the table
 * under one mutex, and readers get copies, so nothing they hold changes under them. A rebuild
 * drops the old links, so a bank list has to be loaded after a file list. The rebuild also decides
 * which file is selected next, from what was selected and known before it.
 */
#include "comm/remote/RemoteProFileSystem.h"

#include "fw/Log.h"

#include <algorithm>
#include <set>

namespace ks {

std::string RemoteProFile::getBanksText() const
{
    std::string text;
    for (size_t i = 0; i < banks.size(); ++i)
        text += (i ? "," : "") + std::to_string(banks[i]);
    return text;
}

// "song.mp3" gives "mp3", and "a.b." gives "b" because empty pieces are skipped. A name made of
// dots alone gives an empty text.
std::string RemoteProFile::extensionOf(const std::string& name)
{
    if (name.find('.') == std::string::npos)
        return name;
    std::string last;
    size_t start = 0;
    // start may equal the size after a trailing dot; that last round finds an empty piece, moves
    // start past the end and stops the loop.
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        if (dot > start)
            last = name.substr(start, dot - start);
        start = dot + 1;
    }
    return last;
}

// The caller must hold the mutex. If several files are marked, the first in name order wins.
std::string RemoteProFileSystem::selectedLocked() const
{
    for (const auto& [name, file] : files)
        if (file.selected)
            return name;
    return {};
}

std::string RemoteProFileSystem::getSelectedFilename()
{
    std::lock_guard lock(mutex);
    std::string name = selectedLocked();
    if (!name.empty())
        KS_LOG_I(name);
    return name;
}

// Marks or unmarks one file and leaves the others alone, so a caller that wants a single selection
// has to unmark the previous file itself. Unknown names are ignored.
void RemoteProFileSystem::selection(const std::string& name, const bool& selected)
{
    std::lock_guard lock(mutex);
    auto it = files.find(name);
    if (it == files.end())
        return;
    it->second.selected = selected;
    if (selected)
        KS_LOG_I("Selected: " << name);
}

// An unknown name gives a default file of size 0 without banks.
RemoteProFile RemoteProFileSystem::getFile(const std::string& name)
{
    std::lock_guard lock(mutex);
    auto it = files.find(name);
    return it == files.end() ? RemoteProFile{} : it->second;
}

std::map<std::string, RemoteProFile> RemoteProFileSystem::getFiles()
{
    std::lock_guard lock(mutex);
    return files;
}

// The caller must hold the mutex. An empty extension list means no filter, which getAudioFileNames
// uses to offer everything.
std::vector<std::string> RemoteProFileSystem::fileNamesLocked(const std::vector<std::string>& extensions) const
{
    std::vector<std::string> names;
    for (const auto& [name, file] : files)
        if (extensions.empty() || std::find(extensions.begin(), extensions.end(), file.extension) != extensions.end())
            names.push_back(name);
    return names;
}

std::vector<std::string> RemoteProFileSystem::getFileNames(const std::vector<std::string>& extensions)
{
    std::lock_guard lock(mutex);
    return fileNamesLocked(extensions);
}

std::vector<std::string> RemoteProFileSystem::getAudioFileNames()
{
    return getFileNames(audioOnly ? std::vector<std::string>{"mp3"} : std::vector<std::string>{});
}

std::vector<std::string> RemoteProFileSystem::getBankFileNames()
{
    std::lock_guard lock(mutex);
    std::vector<std::string> names(4);
    for (int bank = 1; bank <= 4; ++bank)
        for (const auto& [name, file] : files)
            if (std::find(file.banks.begin(), file.banks.end(), bank) != file.banks.end()) {
                names[bank - 1] = name;
                break;
            }
    return names;
}

// Replaces the table and picks the selection: first a permitted file that was not there before,
// such as a fresh upload, then the file selected earlier, then its neighbour.
void RemoteProFileSystem::loadFileList(const RemoteCmdList& reply)
{
    std::lock_guard lock(mutex);
    const std::string before = selectedLocked();
    // The place of the selected file in name order, needed if the new list no longer has it.
    size_t position = 0;
    for (const auto& [name, file] : files) {
        if (file.selected)
            break;
        ++position;
    }
    std::set<std::string> known;
    for (const auto& [name, file] : files)
        known.insert(name);
    files.clear();
    for (const auto& line : reply.getLines("LST")) {
        const std::string name = line.getValue("F");
        if (name.empty())
            continue;
        RemoteProFile file;
        file.size = line.getValueInt("S", 0);
        file.extension = RemoteProFile::extensionOf(name);
        files.emplace(name, file);
    }
    // On the very first list every name is new, so the first permitted file gets selected.
    for (auto& [name, file] : files)
        if (!known.count(name) && (!audioOnly || file.extension == "mp3")) {
            file.selected = true;
            return;
        }
    if (before.empty() || files.empty())
        return;
    if (auto it = files.find(before); it != files.end()) {
        it->second.selected = true;
        return;
    }
    // With a, b and c listed and c (position 2) deleted, min(2, 1) selects b. The table is not
    // empty here, so the subtraction cannot wrap.
    auto it = files.begin();
    std::advance(it, std::min(position, files.size() - 1));
    it->second.selected = true;
}

// Clears all links first, so a bank that was unlinked on the remote does not linger. Links to
// files missing from the table are skipped.
void RemoteProFileSystem::loadBankList(const RemoteCmdList& reply)
{
    std::lock_guard lock(mutex);
    for (auto& [name, file] : files)
        file.banks.clear();
    for (const auto& line : reply.getLines("LST"))
        if (auto it = files.find(line.getValue("F")); it != files.end())
            it->second.banks.push_back(line.getValueInt("ID", 0));
}

void RemoteProFileSystem::print()
{
    std::lock_guard lock(mutex);
    std::string text = "ZUVEVU ZIV FILESYSTEM\n";
    for (const auto& [name, file] : files) {
        text += "[";
        for (int bank : file.banks)
            text += std::to_string(bank) + ",";
        text += "]\t[" + file.extension + "]\t\t" + std::to_string(file.size) + "\tbytes\t\t\t" + name + "\n";
    }
    text += "---------------------\n";
    KS_LOG_I(text);
}

} // namespace ks
