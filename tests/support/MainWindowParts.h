#pragma once
// The managers the main window needs, for tests and benchmarks that build it without the
// application: a device list that does not poll, the media hub, the history, an upload manager,
// the live control model, an OSC receiver that does not listen and an update check that never
// fetches. Any of them may be set before collaborators(), which makes the missing ones.
#include "comm/DeviceList.h"
#include "gui/Gui.h"
#include "firmware/UpdateFwManager.h"
#include "gui/UpdateChecker.h"
#include "live/LiveControlVariables.h"
#include "media/MediaPlayback.h"
#include "model/TrackList.h"
#include "osc/OscReceiver.h"
#include "timeline/history/History.h"
#include "upload/UploadManager.h"

#include <asio/io_context.hpp>

#include <memory>
#include <utility>

namespace ks::test {

struct MainWindowParts {
    Gui::Collaborators collaborators(const std::shared_ptr<TrackList>& trackList, MainMenu::Sources sources)
    {
        if (!devices) {
            DeviceList::Options options;
            options.startPolling = false;
            devices = std::make_shared<DeviceList>(std::move(options));
        }
        if (!media)
            media = std::make_shared<MediaPlayback>();
        if (!history) {
            history = std::make_shared<History>();
            history->setup(trackList, media);
        }
        if (!uploads)
            uploads = std::make_shared<UploadManager>(devices, trackList);
        if (!live)
            live = std::make_shared<LiveControlVariables>();
        if (!osc)
            osc = std::make_shared<OscReceiver>(io);
        if (!firmware)
            firmware = std::make_shared<UpdateFwManager>(devices);
        return Gui::Collaborators(trackList, devices, media, history, uploads, firmware,
                                  std::make_shared<UpdateChecker>(), live, osc, std::move(sources));
    }

    // Dropped in the reverse order of their making; the window that holds them goes first.
    void releaseParts()
    {
        osc.reset();
        live.reset();
        firmware.reset();
        uploads.reset();
        history.reset();
        media.reset();
        devices.reset();
    }

    std::shared_ptr<DeviceList> devices;
    std::shared_ptr<MediaPlayback> media;
    std::shared_ptr<History> history;
    std::shared_ptr<UploadManager> uploads;
    std::shared_ptr<UpdateFwManager> firmware;
    std::shared_ptr<LiveControlVariables> live;
    asio::io_context io;
    std::shared_ptr<OscReceiver> osc;
};

} // namespace ks::test
