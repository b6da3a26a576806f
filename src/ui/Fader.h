#pragma once
// The horizontal slider bound to a number of the owner (int, float or double): a thin strip with
// a diamond handle, a numeric field below it at its left with a caption and a unit text, and a
// tooltip over the strip. The strip may follow a non-linear scale: breakpoint values, each
// segment between two taking its share of the width; interpolation is single precision for
// every type. A press or drag on the strip writes the value and runs callbackValueChanged; a
// double-click restores the default; the field takes typed values and arrow steps. The fader
// never marks events handled itself: its field does. Main thread only; the variable must outlive
// the fader.
#include "ui/TextArrayNumeric.h"
#include "ui/UiComponent.h"

#include "fw/Color.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ks {

template <typename T>
class Fader : public UiComponent {
public:
    // Builder record; every setter returns the record.
    struct Format {
        std::string label;
        std::string unitLabel;
        std::vector<Color> colorStrip{Color(0.2421f, 0.2421f, 0.2578f), Color(0.2421f, 0.2421f, 0.2578f)};
        std::vector<Color> colorStripDisabled{Color(0.159f, 0.159f, 0.159f), Color(0.159f, 0.159f, 0.159f)};
        Color colorHandle{0.0f, 0.4765f, 0.7968f};
        Color colorHoverHandle{0.0784f, 0.5882f, 0.8745f};
        Color colorFocusHandle{0.0784f, 0.5882f, 0.8745f};
        Color colorDisabledHandle{0.0f, 0.27f, 0.4968f};
        Color colorText{1.0f, 1.0f, 1.0f};
        Color colorLabel{1.0f, 1.0f, 1.0f};
        Color colorDisabledLabel{0.442f, 0.442f, 0.458f};
        Color colorWarning{1.0f, 0.752f, 0.0f};
        // Range of typed values and arrow steps; may differ from the scale's.
        T textMin = 0;
        T textMax = 100;
        // Arrow steps without and with Shift.
        std::pair<T, T> incrementVals{0, 0};
        std::vector<float> scaleBreakpoints;
        std::vector<float> breakpointSpaceRatio;
        // 10^n; 0 = values are not rounded.
        int roundingFactor = 0;
        // 10^n; 0 = the field shows values unrounded.
        int quasiRoundingFactor = 0;
        std::string message;
        float textHorizontalOffset = 0.0f;
        vec2 size{200.0f, 32.0f};
        int align = 0;
        int verticalAlign = 0;
        // Kept for the owners' sake; the field always centres its text.
        int textAlign = 0;
        T defaultValue = 0;
        TextArray::UniqueValues uniqueValues;

        Format& setLabel(const std::string& v) { label = v; return *this; }
        Format& setUnitLabel(const std::string& v) { unitLabel = v; return *this; }
        Format& setMessage(const std::string& v) { message = v; return *this; }
        Format& setSize(const vec2& v) { size = v; return *this; }
        Format& setAlign(const int& v) { align = v; return *this; }
        Format& setVerticalAlign(const int& v) { verticalAlign = v; return *this; }
        Format& setTextAlign(const int& v) { textAlign = v; return *this; }
        Format& setTextHorizontalOffset(const float& v) { textHorizontalOffset = v; return *this; }
        Format& setTextMinMax(const float& min, const float& max)
        {
            textMin = static_cast<T>(min);
            textMax = static_cast<T>(max);
            return *this;
        }
        Format& setIncrementVals(T plain, T shift) { incrementVals = {plain, shift}; return *this; }
        Format& setDefaultValue(const T& v) { defaultValue = v; return *this; }
        Format& setRoundingPrecision(const int& n);
        Format& setQuasiRoundingPrecision(const int& n);
        Format& setColorHandle(const Color& v) { colorHandle = v; return *this; }
        Format& setColorHoverHandle(const Color& v) { colorHoverHandle = v; return *this; }
        Format& setColorFocusHandle(const Color& v) { colorFocusHandle = v; return *this; }
        Format& setColorDisabledHandle(const Color& v) { colorDisabledHandle = v; return *this; }
        Format& setColorLabel(const Color& v) { colorLabel = v; return *this; }
        Format& setColorDisabledLabel(const Color& v) { colorDisabledLabel = v; return *this; }
        Format& setColorText(const ColorA& v) { colorText = v.rgb(); return *this; }
        Format& setColorWarning(const ColorA& v) { colorWarning = v.rgb(); return *this; }
        Format& setColorStrip(const Color& v) { colorStrip = {v, v}; return *this; }
        Format& setColorStripDisabled(const Color& v) { colorStripDisabled = {v, v}; return *this; }
        Format& setColorStrip(const std::vector<Color>& v) { colorStrip = v; return *this; }
        Format& setColorStripDisabled(const std::vector<Color>& v) { colorStripDisabled = v; return *this; }
        Format& setScaleBreakpoints(const std::vector<float>& v) { scaleBreakpoints = v; return *this; }
        Format& setBreakpointSpaceRatio(const std::vector<float>& v) { breakpointSpaceRatio = v; return *this; }
        Format& addUniqueValue(const std::string& key, const std::string& display)
        {
            uniqueValues.emplace_back(key, display);
            return *this;
        }
    };

    Fader(Rectf& parentRect, Rectf& clipRect, vec2 offset, T& value, const Format& format);
    ~Fader() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    bool newRender() override;
    void setEnabled(bool enabled) override;
    // Hides the field with the fader; the fader's own enabled flag stays.
    void setHidden(bool hidden) override;

    // The handle at a window x; writes the value and runs callbackValueChanged.
    void setHandlePos(float x);
    // The handle for the variable's value; the variable is never changed here.
    void setHandlePosByValue();
    void setFaderAlign();
    // Recolours the field's texts while on. Only while visible.
    void updateWarning(bool warning);
    // Not clamped, unlike the format's default.
    void setDefaultValue(T v);
    // quasi: the field only shows values rounded, nothing is stored rounded.
    void setRoudingPrecision(int n, bool quasi);
    // Strip input and finished text edits both run f.
    void onValueChanged(std::function<void()> f);
    // The strip and 3 points around it, where presses and hover count.
    Rectf hitArea() const;

    std::shared_ptr<TextArrayNumeric<T>> textField;
    std::function<void()> callbackValueChanged;
    Rectf stripRect;
    std::string message;
    std::string unitLabel;
    // From the strip's left end, 0 to its width.
    float handlePos = 0.0f;
    bool dragging = false;
    bool hover = false;
    T* value = nullptr;
    T lastValue{};
    T defaultValue{};
    T maxValue{};
    T minValue{};
    int roundingFactor = 0;
    std::vector<float> breakpoints;
    // One share per segment, summing to 1.
    std::vector<float> spaceRatio;
    Format format;
    bool warning = false;

private:
    void setup(vec2 offset, T& value, const Format& format);
    void placeStrip();
};

extern template class Fader<int>;
extern template class Fader<float>;
extern template class Fader<double>;

} // namespace ks
