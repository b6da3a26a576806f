/*
 * Shows the music files stored on a remote and turns button presses into calls on its uploader.
 * While the page is active, `update` takes a fresh snapshot of the uploader's table, hands it to
 * the selector and compares it with the values shown last, setting `dirty` where they differ;
 * `draw` then works from those kept values. Selecting a row writes to the uploader's table as well
 * as to the snapshot, and the link buttons pass only a show number, so the selection has to be in
 * that table first. The button callbacks hold the uploader weakly, while the page, the selector
 * and its rows share ownership of it.
 */
#include "gui/dialogs/MusicContent.h"

#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteProUploader.h"
#include "core/Developer.h"
#include "draw/Draw.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/ConfirmDialog.h"

#include <algorithm>
#include <utility>

namespace ks {

namespace {

const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA grey22(0.22f, 0.22f, 0.22f, 1.0f);
const ColorA grey44(0.44f, 0.44f, 0.44f, 1.0f);
const ColorA grey159(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA dimText(0.442f, 0.442f, 0.458f, 1.0f);
const ColorA progressBlue(0.0f, 0.4765f, 0.7968f, 1.0f);
// Indexed by show number less one, so it needs an entry for each of the four shows that `draw`
// loops over.
const ColorA showColours[4] = {{1.0f, 0.0f, 0.71f, 1.0f},
                               {0.0f, 0.63f, 1.0f, 1.0f},
                               {0.1f, 0.9f, 0.11f, 1.0f},
                               {1.0f, 0.36f, 0.0f, 1.0f}};

Button::Format buttonFormat(const std::string& text, vec2 size, int align, ColorA normal, ColorA hover, ColorA pressed)
{
    Button::Format f;
    f.setText(text)
        .setSize(size)
        .setAlign(align)
        .setVerticalAlign(0)
        .setTextAlign(2)
        .setFontSize(13.0f)
        .setColor(normal)
        .setColorHover(hover)
        .setColorPressed(pressed);
    return f;
}

ScrollableSelector::Format selectorFormat()
{
    ScrollableSelector::Format f;
    f.textColor = Color(1.0f, 1.0f, 1.0f);
    f.headerTextColor = Color(0.442f, 0.442f, 0.458f);
    f.listColor = Color(0.159f, 0.159f, 0.159f);
    f.frameColor = Color(0.159f, 0.159f, 0.159f);
    f.thumbColor = Color(0.442f, 0.442f, 0.458f);
    f.selectedColor = ColorA(0.44f, 0.44f, 0.44f, 1.0f);
    f.hoverColor = ColorA(0.22f, 0.22f, 0.22f, 1.0f);
    f.alignment = ivec2(2, 0);
    f.width = 500.0f;
    f.visibleRows = 6;
    f.rowHeight = 20.0f;
    // The first header is a placeholder: `getItems` replaces all three with a set that carries the
    // file count.
    f.headers = {"File:", "Size:", "Bank:"};
    f.columnWidths = {343.0f, 100.0f};
    f.columnAlign = {0, 1, 1};
    return f;
}

} // namespace

// --- snapshot --------------------------------------------------------------------------------

std::shared_ptr<MusicFilesSnapshot> MusicFilesSnapshot::take(RemoteProUploader& uploader)
{
    auto s = std::make_shared<MusicFilesSnapshot>();
    s->files = uploader.fileSystem.getFiles();
    const bool audioOnly = uploader.fileSystem.audioOnly;
    // The map iterates in name order, so the rows come out sorted by name without a separate sort.
    for (const auto& [name, file] : s->files)
        if (!audioOnly || file.extension == "mp3")
            s->names.push_back(name);
    s->banks.assign(4, std::string());
    // Searches all files, not just the listed ones, so a show linked to a file the audio filter
    // hides still displays its name. The first match in name order wins: with "a.mp3" linked to 1
    // and 3 and "b.mp3" to 3, the result is {"a.mp3", "", "a.mp3", ""}.
    for (int bank = 1; bank <= 4; ++bank)
        for (const auto& [name, file] : s->files)
            if (std::find(file.banks.begin(), file.banks.end(), bank) != file.banks.end()) {
                s->banks[static_cast<size_t>(bank - 1)] = name;
                break;
            }
    s->percent = uploader.getProgressPercent();
    s->status = uploader.getUploadStatusText();
    return s;
}

// --- list rows -------------------------------------------------------------------------------

SelectMusicItem::SelectMusicItem(std::string name_, std::shared_ptr<RemoteProUploader> uploader_,
                                 std::shared_ptr<MusicFilesSnapshot> snapshot_)
    : name(std::move(name_)), uploader(std::move(uploader_)), snapshot(std::move(snapshot_))
{
}

SelectMusicItem::~SelectMusicItem() = default;

std::vector<std::string> SelectMusicItem::getTexts()
{
    // A name that is not in the snapshot yields the texts of a default-constructed file instead of
    // failing.
    const auto it = snapshot->files.find(name);
    const RemoteProFile file = it == snapshot->files.end() ? RemoteProFile{} : it->second;
    return {name, std::to_string(file.size), file.getBanksText()};
}

// Writes the choice twice: to the live table, which the uploader works with, and to the snapshot,
// which `isSelected` reads. Without the second write the row would keep its old state until the
// next snapshot is taken.
void SelectMusicItem::select()
{
    uploader->fileSystem.selection(name, true);
    if (auto it = snapshot->files.find(name); it != snapshot->files.end())
        it->second.selected = true;
}

void SelectMusicItem::deselect()
{
    uploader->fileSystem.selection(name, false);
    if (auto it = snapshot->files.find(name); it != snapshot->files.end())
        it->second.selected = false;
}

bool SelectMusicItem::isSelected()
{
    const auto it = snapshot->files.find(name);
    return it != snapshot->files.end() && it->second.selected;
}

MusicSelector::MusicSelector(Rectf& parent, Rectf& clip, vec2 offset, const Format& format,
                             std::shared_ptr<RemoteProUploader> uploader_)
    : ScrollableSelector(parent, clip, offset, format), uploader(std::move(uploader_)),
      snapshot(std::make_shared<MusicFilesSnapshot>())
{
}

MusicSelector::~MusicSelector() = default;

// Each row shares ownership of the snapshot it was built from, so it stays valid after `update`
// gives the selector a newer one. The header counts the listed names, not the files that the
// filter leaves out.
std::vector<SelectorItemRef> MusicSelector::getItems()
{
    std::vector<SelectorItemRef> items;
    for (const auto& name : snapshot->names)
        items.push_back(std::make_shared<SelectMusicItem>(name, uploader, snapshot));
    format.headers = {"Music files ( " + std::to_string(items.size()) + " ):", "Size:", "Bank:"};
    return items;
}

// Must agree with the number of rows `getItems` builds; both go by `snapshot->names`.
unsigned MusicSelector::getItemCount()
{
    return static_cast<unsigned>(snapshot->names.size());
}

// --- the page --------------------------------------------------------------------------------

MusicContent::MusicContent(Rectf& parent, Rectf& clip, std::shared_ptr<RemoteDevice> remote_)
    : Content(parent, clip), remote(std::move(remote_)), uploader(remote->proUploader),
      snapshot(std::make_shared<MusicFilesSnapshot>())
{
    // The initializer list reads `proUploader` through the member `remote`, as the parameter has
    // already been moved from. This relies on `remote` being declared before `uploader` in the
    // class. The remote must have an uploader, because it is dereferenced below.
    background = grey159;
    const float top = 15.0f;
    const std::weak_ptr<RemoteProUploader> weak = uploader;
    const vec2 wide(147.0f, 25.0f);
    uploadButton = std::make_shared<Button>(contentRect, viewRect, [weak] {
        if (auto u = weak.lock())
            u->uploadFile();
    }, vec2(margin, top), buttonFormat("Upload File", wide, 0, grey22, grey44, grey159));
    eraseButton = std::make_shared<Button>(contentRect, viewRect, [weak] {
        if (auto u = weak.lock())
            u->eraseFile();
    }, vec2(0.0f, top), buttonFormat("Erase File", wide, 2, grey22, grey44, grey159));
    // The confirmation can be answered after this page is gone, so its callback captures only the
    // weak pointer and nothing of the page.
    formatButton = std::make_shared<Button>(contentRect, viewRect, [weak] {
        ConfirmDialog::showConfirm("\n    Are you sure you want to delete all files?", "Yes", [weak] {
            if (auto u = weak.lock())
                u->formatMemory();
        });
    }, vec2(margin, top), buttonFormat("Format Memory", wide, 1, grey22, grey44, grey159));
    components.push_back(uploadButton);
    components.push_back(eraseButton);
    components.push_back(formatButton);

    selector = std::make_shared<MusicSelector>(contentRect, viewRect, vec2(0.0f, top + rowStep), selectorFormat(),
                                               uploader);
    components.push_back(selector);

    // Without the switch `audioOnlyBox` stays null, and `update` tests for that before it compares
    // the filter flag. The box's callback changes only the uploader's flag; the list follows at
    // the next snapshot.
    if (Developer::remoteProFilesystem) {
        audioOnly = uploader->fileSystem.audioOnly;
        CheckBox::Format f;
        f.text = "Audio only:";
        f.color = ColorA(0.12f, 0.12f, 0.12f, 1.0f);
        f.colorPressed = dimText;
        f.colorHover = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
        f.colorText = white;
        audioOnlyBox = std::make_shared<CheckBox>(contentRect, viewRect, vec2(margin, progressY), audioOnly, f);
        audioOnlyBox->addCallback([weak](fw::MouseEvent, bool on) {
            if (auto u = weak.lock())
                u->fileSystem.audioOnly = on;
        });
        components.push_back(audioOnlyBox);
    }

    // `n` is captured by value, so each button keeps its own show number from 1 to 4; only the
    // array index is one less.
    for (int n = 1; n <= 4; ++n) {
        const float y = firstShowY + rowStep * static_cast<float>(n - 1);
        auto& link = linkButtons[static_cast<size_t>(n - 1)];
        // The text is empty because `draw` paints the number and file name over the button. Its
        // normal colour equals the page background, so the button stands out only when hovered or
        // pressed.
        link = std::make_shared<Button>(contentRect, viewRect, [weak, n] {
            if (auto u = weak.lock())
                u->mapFile(n);
        }, vec2(margin, y), buttonFormat("", vec2(400.0f, 20.0f), 0, grey159, grey22, grey44));
        components.push_back(link);
        auto& unlink = unlinkButtons[static_cast<size_t>(n - 1)];
        unlink = std::make_shared<Button>(contentRect, viewRect, [weak, n] {
            if (auto u = weak.lock())
                u->unlinkFile(n);
        }, vec2(margin, y), buttonFormat("Unlink", vec2(80.0f, 20.0f), 1, grey22, grey44, grey159));
        components.push_back(unlink);
    }
    resize();
    // The answer is not awaited here; the files appear through the snapshots of later updates.
    uploader->requestFileList();
}

MusicContent::~MusicContent() = default;

void MusicContent::update()
{
    if (!active)
        return;
    // Taken before anything else and passed to the selector at once, so that the list rows, show
    // links and progress of this update all come from the same copy.
    snapshot = MusicFilesSnapshot::take(*uploader);
    selector->snapshot = snapshot;
    if (audioOnlyBox && audioOnly != uploader->fileSystem.audioOnly) {
        audioOnly = uploader->fileSystem.audioOnly;
        dirty = true;
    }
    // `bankNames` starts out empty while a snapshot holds four entries, so the first active update
    // always gets here and sets which "Unlink" buttons are hidden.
    if (snapshot->banks != bankNames) {
        dirty = true;
        bankNames = snapshot->banks;
        for (size_t i = 0; i < unlinkButtons.size(); ++i)
            unlinkButtons[i]->setHidden(bankNames[i].empty());
    }
    if (snapshot->percent != percent) {
        dirty = true;
        percent = snapshot->percent;
    }
    if (snapshot->status != statusText) {
        dirty = true;
        statusText = snapshot->status;
    }
    // Iterates over a copy, so a component that changes the list during its update cannot
    // invalidate the loop, and each one stays alive until it is done.
    for (const auto& component : std::vector(components))
        component->update();
}

void MusicContent::draw()
{
    if (!active)
        return;
    // The base draws first, as the squares, numbers and file names below go on top of the link
    // buttons.
    Content::draw();
    const vec2 origin = contentRect.getUpperLeft();
    const vec2 line = origin + vec2(margin, progressY - 10.0f);
    Draw::rect(Rectf(line, line + vec2(500.0f, 2.0f)), grey22);
    // The grey line is 500 wide, so each percent adds 5: 40 percent gives 200, and 100 covers it
    // fully.
    if (percent > 0)
        Draw::rect(Rectf(line, line + vec2(5.0f * static_cast<float>(percent), 2.0f)), progressBlue);
    Draw::text(statusText, origin + vec2(margin, progressY + 12.0f), white, 0, 13.0f);
    Draw::text("Link audio file to show:", origin + vec2(margin, firstShowY - 20.0f), white, 0, 13.0f);
    for (int n = 1; n <= 4; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        const float y = firstShowY + rowStep * static_cast<float>(n - 1);
        // The size check covers a draw before the first update, when `bankNames` is still empty;
        // the shows then appear as unlinked.
        const bool linked = i < bankNames.size() && !bankNames[i].empty();
        const vec2 corner = origin + vec2(margin, y);
        Draw::rect(Rectf(corner, corner + vec2(20.0f)), linked ? showColours[i] : grey22);
        const std::string number = std::to_string(n);
        // Centres the number in its 20 wide square: a digit 8 wide starts 10 - 4 = 6 from the left
        // edge.
        const float half = Draw::textWidth(number, 13.0f).x / 2.0f;
        const ColorA textColour = linked ? white : dimText;
        Draw::text(number, origin + vec2(margin + 10.0f - half, y + 14.0f), textColour, 0, 13.0f);
        Draw::text(linked ? bankNames[i] : std::string("<no file>"), origin + vec2(135.0f, y + 14.0f), textColour, 0,
                   13.0f);
    }
}

} // namespace ks
