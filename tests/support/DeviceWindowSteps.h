#pragma once
// Steps and looks the window tests of the device screens share: a show to start the application
// on, a device dialog opened by its key and closed by Escape (each seen in the log), and the
// places of the upload dialog's device rows and of the status line in the 1280 x 800 main window
// (see WindowSession.h), measured on its pictures.
#include "support/WindowSession.h"
#include "support/ZipEntries.h"

#include <filesystem>
#include <string>

namespace ks::test {

// Keys go to the window under the pointer: the timeline's, away from every field.
inline const glm::ivec2 kTimelinePoint{600, 600};
// The status line's text, at the bottom left.
inline const fw::Area kStatusLineArea(8, 778, 245, 798);

// The name in the upload dialog's device row `row` (871 x 500, centred; rows 29 points apart).
inline glm::ivec2 uploadRowName(int row)
{
    return {560, 219 + 29 * row};
}

// The pixels of `picture` that `is` holds for.
template <typename Test>
int countPixels(const fw::Surface& picture, Test is)
{
    int count = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            count += is(picture.getPixel({x, y})) ? 1 : 0;
    return count;
}

// Pixels of a strong red, as "Show running" or a failed row's status is drawn.
inline int redPixels(const fw::Surface& picture)
{
    return countPixels(picture, [](const fw::ColorA8u& c) { return c.r > 150 && c.g < 80 && c.b < 80; });
}

// A show of one RQ group "Show" whose track holds one red solid of `lengthMs`.
inline bool writeOneGroupShow(const std::filesystem::path& file, int lengthMs)
{
    const std::string end = std::to_string(lengthMs);
    const std::string document = R"({
  "trackGroups": [{
    "name": "Show",
    "deviceConfig": {"formatVersion": 3, "type": 1},
    "tracks": [{"elements": [
      {"type": 2, "startTime": 0, "endTime": )" + end + R"(, "color": {"r": 1, "g": 0, "b": 0}}
    ]}]
  }],
  "images": {}, "music": {}, "video": {}, "markers": {},
  "solution": {"start": 0, "end": )" + end + R"(, "repeat": false},
  "appVersion": "4.5", "formatVersion": 5
})";
    return writeZipEntries(file, {{"project.ks3", document}});
}

// Writes that show as `name` in the session's folder, starts the application on it and waits
// until the show is open: the load's dialog takes every key until then.
inline bool startWithOneGroupShow(WindowSession& app, const std::string& name, int lengthMs)
{
    const std::filesystem::path show = app.folder() / name;
    return writeOneGroupShow(show, lengthMs) && app.start({show.string()}) &&
           app.waitForWindow(" - " + name + "$").has_value();
}

// A device dialog opens on its key (u: upload, d: service) and closes on Escape.
inline bool openDeviceDialog(WindowSession& app, const std::string& key)
{
    const size_t mark = app.logMark();
    return app.moveTo(kTimelinePoint) && app.key(key) && app.waitForLog("opened dialog = turn on update", mark);
}

inline bool closeDeviceDialog(WindowSession& app)
{
    const size_t mark = app.logMark();
    return app.key("Escape") && app.waitForLog("set closed dialog = turn off update", mark);
}

} // namespace ks::test
