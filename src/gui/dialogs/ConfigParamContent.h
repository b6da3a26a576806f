#pragma once
// The device configurator's left-hand page: the device name, LED chip, A/B type and split point,
// brightness (with a warning icon while the outputs carry more than 150 LEDs), "Advanced:" and
// "Auto off:", then the device's run time and product date (with a date entry for a device that
// has none yet), the configuration file's name, the status lines of the device's message queue
// and the model's parameter summary. Its controls are bound to the model's fields; the dialog
// rebuilds it with setComponents whenever it takes the model's changed flag. The texts the device
// transport writes on its own thread are copied through the settings' getters every frame.
// Main thread only.
#include "gui/ConfigParamControl.h"
#include "ui/Content.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class ConfigStatusIndicator;
class ImgButton;
class TextArray;
template <typename T>
class Fader;

class ConfigParamContent : public Content {
public:
    ConfigParamContent(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<ConfigParamControl> model);
    ~ConfigParamContent() override;

    void setComponents();
    void update() override;
    void resize() override;
    void draw() override;
    // Today's date into the date entry; left alone when the local time does not read as a date.
    void loadCurrentDate();

    static const std::string warningTooltip;

    std::shared_ptr<ConfigParamControl> model;
    std::shared_ptr<ConfigStatusIndicator> statusIndicator;
    std::shared_ptr<ImgButton> warningButton;
    std::shared_ptr<Fader<double>> brightnessFader;
    std::shared_ptr<TextArray> deviceNameField;
    vec2 cursor{0.0f, 0.0f};
    float contentHeight = 0.0f;
    float summaryHeight = 0.0f;
    std::string summaryText;
    std::vector<std::shared_ptr<UiComponent>> productDateComponents;
    int productYear = 2022;
    int productMonth = 1;
    int productDay = 1;
    // This frame's copies of the settings' texts, which the labels show.
    std::string runTimeText;
    std::string productDateText;

private:
    bool settingsLoaded() const;
    void measureSummary();
};

} // namespace ks
