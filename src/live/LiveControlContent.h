#pragma once
// The live control panel, the body of the live control dialog: every setting of the live model
// as a widget. Each change is written into the model, turned into a live player text and sent at
// once to every connected remote controller (a snapshot of the device list); with none
// connected the model still changes. BLACKOUT and STANDBY act on the remotes without touching
// the model; RANDOM starts their random program from the model's random settings and stays
// selected until a program text is sent.
//
// The colour editor, the favourite colours, both dynamic mode selectors and the speed selector
// edit the model's current segment through references, bound again whenever the current
// segment changes. Main thread only: the remotes' operations only queue their commands, which
// each remote's serial thread sends later, so the panel never waits for a device.
#include "live/LiveControlSegment.h"
#include "ui/Content.h"

#include "fw/Color.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ks {

class ColorEdit;
class CompactDynamicModeSelector;
class DeviceList;
class DynamicModeSelector;
class FavoriteColorSelector;
class FavoriteModeSelector;
class LiveControlVariables;
class RemoteDevice;
class SetIntSelector;

class LiveControlContent : public Content {
public:
    // Builds the sixteen widgets from the model as it stands; sends nothing.
    LiveControlContent(Rectf& contentRect, Rectf& viewRect, std::shared_ptr<DeviceList> devices,
                       std::shared_ptr<LiveControlVariables> variables);
    ~LiveControlContent() override;

    // Swaps the mode selectors by the compact flag, sends a program when the current colour
    // changed since the last frame (one per frame at most), then updates the widgets.
    void update() override;

    // Clears RANDOM and sends the text to every remote.
    void sendProgram(const std::string& text);
    // Sets RANDOM and sends the model's random text to every remote.
    void sendRandom();
    // Sends only the brightness; RANDOM stays as it is.
    void sendBrightness();
    // Points the colour, mode and speed widgets at the model's current segment.
    void bindCurrentSegment();

    // The handlers of the widgets, as a click reaches them.
    void blackout();
    void standby();
    void chooseABmode(int mode);
    void chooseFavoriteColor(const Color& color);
    void chooseFavoriteMode(const LiveControlSegmentList& favorite);
    void chooseDynamicMode(int mode);
    void chooseSpeed(int speed);
    void chooseBrightness(int brightness);

    std::shared_ptr<FavoriteColorSelector> favoriteColorSelector;
    std::shared_ptr<FavoriteModeSelector> favoriteModeSelector;
    std::shared_ptr<DeviceList> devices;
    std::shared_ptr<LiveControlVariables> variables;
    std::shared_ptr<DynamicModeSelector> dynamicModeSelector;
    std::shared_ptr<CompactDynamicModeSelector> compactModeSelector;
    std::shared_ptr<SetIntSelector> speedSelector;
    std::shared_ptr<ColorEdit> colorEdit;
    // The current segment's colour as last sent or applied by the panel.
    Color lastColor;

private:
    std::vector<std::shared_ptr<RemoteDevice>> remotes() const;

    // Set by a standby until this frame's update: the colour picked before it, which the wheel
    // may write only in that update and which must not follow the standby.
    std::optional<Color> colorBeforeStandby;
};

} // namespace ks
