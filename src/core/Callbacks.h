#pragma once
// The process-wide event queues. Listeners add their callback once when they are built; callers
// call the queue when the event happens. All run on the main thread except where noted.
#include "core/CbQueue.h"
#include "fw/Color.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class ImageBuffer;
class Thumbnail;
class ImgThumbnail;
enum class ElementType : int32_t;
namespace utils {
struct ElementDevicePair;
}

// A library tile now being dragged onto the timeline.
extern GlobalCbQueue<void(std::shared_ptr<Thumbnail>)> onLibraryThumbnailDragged;
// Colour of the time ruler's edit marks.
extern GlobalCbQueue<void(fw::ColorA)> onRulerMarkColor;
// Start and end times (ms) of the element being edited; empty when the edit ends.
extern GlobalCbQueue<void(std::vector<int>)> onRulerMarkTimes;
// Move the playback cursor to a time (ms).
extern GlobalCbQueue<void(int)> onSetTime;
// Scale factor 1 to 9 from the accelerator-digit shortcuts.
extern GlobalCbQueue<void(double)> onScaleShortcut;
// Show the option panel of an element kind (1000 tracks, 1002 audio, 1003 video).
extern GlobalCbQueue<void(ElementType)> onShowOptions;
extern GlobalCbQueue<void(int)> onCrossfadeTypeChosen;
// Brings a library page (0 images, 1 effects, 2 online) to the front.
extern GlobalCbQueue<void(int)> onLibraryPageSelected;
// True after an option change was applied, false on the panel's mouse release.
extern GlobalCbQueue<void(bool)> onOptionsEditing;
extern GlobalCbQueue<void(ImgThumbnail*)> onReplaceSelectedImage;
extern GlobalCbQueue<void()> onTrackListChanged;
extern GlobalCbQueue<void()> onWindowRedrawn;
// Also called on the project-open and project-import threads.
extern GlobalCbQueue<void()> onGroupAppended;
// A track filter index, or -1 for all tracks.
extern GlobalCbQueue<void(int)> onSelectTrackFilter;
extern GlobalCbQueue<void()> onStoreHistoryStep;
extern GlobalCbQueue<void(std::vector<utils::ElementDevicePair>)> onElementsPlaced;
extern GlobalCbQueue<void()> onOscPing;
extern GlobalCbQueue<void()> onOscBlackout;
extern GlobalCbQueue<void()> onOscStandby;
extern GlobalCbQueue<void(int)> onOscBrightness;
extern GlobalCbQueue<void(std::string)> onOscRandom;
extern GlobalCbQueue<void(std::string)> onOscDynamic;
extern GlobalCbQueue<void(std::string)> onOscColor;
extern GlobalCbQueue<void(std::string)> onOscDirect;
// True for a new pairing, false to add to a group.
extern GlobalCbQueue<void(bool)> onOscPairing;
extern GlobalCbQueue<void()> onOscStopPairing;
// Reply lines of a direct command; called on the remote controller's serial loop thread, so its
// listener only pushes onto a guarded queue.
extern GlobalCbQueue<void(std::vector<std::string>)> onDirectCommandReply;
// Time, delay and duration (ms) of a timed show start.
extern GlobalCbQueue<void(int, int, int)> onOscRunShow;
extern GlobalCbQueue<void(std::filesystem::path)> onLibraryFolderChosen;
// Save a copy of a picture of the store (id) where the user picks; the application asks.
extern GlobalCbQueue<void(ImageBuffer*, int)> onSaveImageRequested;

} // namespace ks
