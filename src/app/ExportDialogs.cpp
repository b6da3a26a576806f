#include "app/ExportDialogs.h"

#include "gui/FileChoosers.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "export/RqExport.h"
#include "export/ZpoiGenerator.h"
#include "images/ImageBuffer.h"
#include "model/TrackList.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

// The export folder the user picks; empty, with the status line asking again, when cancelled.
fs::path chooseExportFolder()
{
    const fs::path folder = utils::getFolderPath(exportDir);
    if (folder.empty())
        pushStatusMessage("Please select a folder.", false);
    return folder;
}

} // namespace

void exportQsfWithDialog(RqExport& exporter, const std::shared_ptr<TrackList>& trackList)
{
    const fs::path folder = chooseExportFolder();
    if (!folder.empty())
        exporter.save(trackList, folder);
}

void exportZpoiWithDialog(ZpoiGenerator& generator, TrackList& trackList, bool secondGeneration)
{
    const fs::path folder = chooseExportFolder();
    if (!folder.empty())
        generator.exportGroup(trackList.getSelectedGroup(), folder, secondGeneration);
}

void saveImageWithDialog(ImageBuffer& store, int id)
{
    // A cancelled dialog still goes to the store, which logs that nothing was saved.
    store.saveImageById(id, utils::getSaveFilePath(libraryDir / store.getFileToSave(id).filename(), {}));
}

} // namespace ks
