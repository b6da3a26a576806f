#pragma once
// The page of the music files dialog: the audio files stored on a Zuvevu Ziv remote with their
// sizes and show links, the upload, erase and format buttons, the upload's progress and status,
// and one row per show (1 to 4) that links the selected file or unlinks the show.
//
// The remote's serial thread refills the file table while this page reads it every frame, so
// each frame works on one copy of the table (files and links agree) taken in `update`; the list
// rows and the drawing read only that copy. Main thread only; the buttons only queue commands.
#include "comm/remote/RemoteProFileSystem.h"
#include "ui/Content.h"
#include "ui/ScrollableSelector.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class Button;
class CheckBox;
class RemoteDevice;
class RemoteProUploader;

// What one frame of the page shows.
struct MusicFilesSnapshot {
    std::map<std::string, RemoteProFile> files;
    // Listed names in table order: only "mp3" files while the table is audio only.
    std::vector<std::string> names;
    // Shows 1 to 4: the first file linked to each, or "".
    std::vector<std::string> banks;
    int percent = 0;
    std::string status;

    static std::shared_ptr<MusicFilesSnapshot> take(RemoteProUploader& uploader);
};

class SelectMusicItem : public SelectorItem {
public:
    SelectMusicItem(std::string name, std::shared_ptr<RemoteProUploader> uploader,
                    std::shared_ptr<MusicFilesSnapshot> snapshot);
    ~SelectMusicItem() override;

    // Name, size, and the linked shows joined by ",".
    std::vector<std::string> getTexts() override;
    void select() override;
    void deselect() override;
    bool isSelected() override;

    std::string name;
    std::shared_ptr<RemoteProUploader> uploader;

private:
    std::shared_ptr<MusicFilesSnapshot> snapshot;
};

class MusicSelector : public ScrollableSelector {
public:
    MusicSelector(Rectf& parent, Rectf& clip, vec2 offset, const Format& format,
                  std::shared_ptr<RemoteProUploader> uploader);
    ~MusicSelector() override;

    // One row per listed name; the first header counts them.
    std::vector<SelectorItemRef> getItems() override;
    unsigned getItemCount() override;

    std::shared_ptr<RemoteProUploader> uploader;
    std::shared_ptr<MusicFilesSnapshot> snapshot;
};

class MusicContent : public Content {
public:
    MusicContent(Rectf& parent, Rectf& clip, std::shared_ptr<RemoteDevice> remote);
    ~MusicContent() override;

    void update() override;
    void draw() override;

    static constexpr float progressY = 199.0f;
    static constexpr float firstShowY = 274.0f;
    static constexpr float rowStep = 30.0f;
    static constexpr float margin = 100.0f;

    std::shared_ptr<RemoteDevice> remote;
    std::shared_ptr<RemoteProUploader> uploader;
    std::shared_ptr<MusicSelector> selector;
    std::shared_ptr<Button> uploadButton;
    std::shared_ptr<Button> eraseButton;
    std::shared_ptr<Button> formatButton;
    std::array<std::shared_ptr<Button>, 4> linkButtons;
    std::array<std::shared_ptr<Button>, 4> unlinkButtons;
    // Only with the developer switch on.
    std::shared_ptr<CheckBox> audioOnlyBox;
    bool audioOnly = true;
    std::shared_ptr<MusicFilesSnapshot> snapshot;
    std::vector<std::string> bankNames;
    int percent = 0;
    std::string statusText;
};

} // namespace ks
