#include "app/ExportDialogs.h"

#include "gui/FileChoosers.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "export/RqExport.h"
#include "export/ZpoiGenerator.h"
#include "images/ImageBuffer.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"

#include <string>
#include <vector>

namespace ks {

namespace fs = std::filesystem;

namespace {

// The export folder the user picks, the dialog's title naming what will be written; empty, with
// the status line asking again, when cancelled.
fs::path chooseExportFolder(const std::string& title)
{
    const fs::path folder = utils::getFolderPath(exportDir, title);
    if (folder.empty())
        pushStatusMessage("Please select a folder.", false);
    return folder;
}

} // namespace

void exportQsfWithDialog(RqExport& exporter, const std::shared_ptr<TrackList>& trackList)
{
    // Asked for a folder, the user knows which props it is for; with none there is nothing to ask.
    const auto groups = trackList->getActiveGroups();
    if (groups.empty()) {
        pushStatusMessage("No tracks selected.", false);
        return;
    }
    std::vector<std::string> names;
    for (const auto& group : groups)
        names.push_back(group->getName());
    const fs::path folder = chooseExportFolder("Export .qsf of " + RqExport::shownPropNames(names));
    if (!folder.empty())
        exporter.saveGroups(groups, folder);
}

void exportZpoiWithDialog(ZpoiGenerator& generator, TrackList& trackList, bool secondGeneration)
{
    const auto group = trackList.getSelectedGroup();
    if (!group) {
        pushStatusMessage("No tracks selected.", false);
        return;
    }
    const std::string kind = secondGeneration ? "zpoi2" : "zpoi";
    const fs::path folder = chooseExportFolder("Export " + kind + " of " + RqExport::shownPropNames({group->getName()}));
    if (!folder.empty())
        generator.exportGroup(group, folder, secondGeneration);
}

void saveImageWithDialog(ImageBuffer& store, int id)
{
    // A cancelled dialog still goes to the store, which logs that nothing was saved.
    store.saveImageById(id, utils::getSaveFilePath(libraryDir / store.getFileToSave(id).filename(), {}));
}

} // namespace ks
