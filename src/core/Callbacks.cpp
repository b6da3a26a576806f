/*
 * Defines the event queues that Callbacks.h declares, so a new queue needs an entry in both places
 * with the same signature. Constructing one enters it in ActionCbRegistry, whose clearAll later
 * empties the queues in that same order.
 */
#include "core/Callbacks.h"

namespace ks {

// Constructed, and so registered, in this order; destroyed in reverse at exit.
GlobalCbQueue<void(std::shared_ptr<Thumbnail>)> onLibraryThumbnailDragged;
GlobalCbQueue<void(fw::ColorA)> onRulerMarkColor;
GlobalCbQueue<void(std::vector<int>)> onRulerMarkTimes;
GlobalCbQueue<void(int)> onSetTime;
GlobalCbQueue<void(double)> onScaleShortcut;
GlobalCbQueue<void(ElementType)> onShowOptions;
GlobalCbQueue<void(int)> onCrossfadeTypeChosen;
GlobalCbQueue<void(int)> onLibraryPageSelected;
GlobalCbQueue<void(bool)> onOptionsEditing;
// Only the pointer is copied for each listener. The callbacks run before the call returns, so the
// object must live that long, and longer if a listener keeps the pointer.
GlobalCbQueue<void(ImgThumbnail*)> onReplaceSelectedImage;
GlobalCbQueue<void()> onTrackListChanged;
GlobalCbQueue<void()> onWindowRedrawn;
// Listeners run on the calling thread, so they must guard whatever they share with the main
// thread.
GlobalCbQueue<void()> onGroupAppended;
GlobalCbQueue<void(int)> onSelectTrackFilter;
GlobalCbQueue<void()> onStoreHistoryStep;
GlobalCbQueue<void(std::vector<utils::ElementDevicePair>)> onElementsPlaced;
GlobalCbQueue<void()> onOscPing;
GlobalCbQueue<void()> onOscBlackout;
GlobalCbQueue<void()> onOscStandby;
GlobalCbQueue<void(int)> onOscBrightness;
GlobalCbQueue<void(std::string)> onOscRandom;
GlobalCbQueue<void(std::string)> onOscDynamic;
GlobalCbQueue<void(std::string)> onOscColor;
GlobalCbQueue<void(std::string)> onOscDirect;
GlobalCbQueue<void(bool)> onOscPairing;
GlobalCbQueue<void()> onOscStopPairing;
GlobalCbQueue<void(std::vector<std::string>)> onDirectCommandReply;
GlobalCbQueue<void(int, int, int)> onOscRunShow;
GlobalCbQueue<void(std::filesystem::path)> onLibraryFolderChosen;
GlobalCbQueue<void(ImageBuffer*, int)> onSaveImageRequested;

} // namespace ks
