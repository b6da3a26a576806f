#pragma once
// The application's mirror of the Zuvevu Ziv's own file storage: the files it reported, their
// links to the memory banks and the file the user works on. Replies fill it on the remote's
// serial thread while the music panel reads it every frame, so every access takes the lock.
#include "comm/remote/RemoteCmdList.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ks {

struct RemoteProFile {
    int size = 0;
    std::vector<int> banks;
    std::string extension;
    bool selected = false;

    // "1,3"; empty without banks.
    std::string getBanksText() const;
    // The last non-empty piece between dots; the whole name without a dot.
    static std::string extensionOf(const std::string& name);
};

class RemoteProFileSystem {
public:
    std::string getSelectedFilename();
    void selection(const std::string& name, const bool& selected);
    RemoteProFile getFile(const std::string& name);
    // A copy of the whole table taken under one lock, for readers that need files and links
    // to agree.
    std::map<std::string, RemoteProFile> getFiles();
    std::vector<std::string> getAudioFileNames();
    std::vector<std::string> getFileNames(const std::vector<std::string>& extensions);
    // Banks 1 to 4: the first file linked to each, or "".
    std::vector<std::string> getBankFileNames();
    void loadFileList(const RemoteCmdList& reply);
    void loadBankList(const RemoteCmdList& reply);
    void print();

    // Only mp3 files are offered and picked; the music panel's check box writes it.
    std::atomic<bool> audioOnly{true};

private:
    std::vector<std::string> fileNamesLocked(const std::vector<std::string>& extensions) const;
    std::string selectedLocked() const;

    std::mutex mutex;
    std::map<std::string, RemoteProFile> files;
};

} // namespace ks
