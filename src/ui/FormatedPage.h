#pragma once
// Shows a FormatedText owned by its creator over the whole parent rectangle, inside a margin,
// with its instruction pictures; a line wider than the page is broken between words. It redraws
// exactly when the watched text changed: newRender() compares it with the copy last shown. Takes no
// input. Main thread only.
#include "ui/UiComponent.h"
#include "utils/FormatedText.h"

#include "fw/Color.h"

#include <string>
#include <vector>

namespace ks {

class FormatedPage : public UiComponent {
public:
    // `source` must outlive the page.
    FormatedPage(Rectf& parentRect, Rectf& clipRect, const vec2& margin, FormatedText* source);
    ~FormatedPage() override;

    // One drawn line of text.
    struct Line {
        std::string text;
        // Left end of the baseline.
        vec2 baseline;
        float fontSize = 13.0f;
        ColorA color;
    };

    void draw() override;
    bool newRender() override;
    // The lines of `*source` where draw() puts them.
    std::vector<Line> layoutLines() const;

    // Instruction picture `id` (0 to 20) into `rect`; other ids draw nothing. Each picture is
    // read once per process.
    static void drawPicture(int id, const Rectf& rect);
    static constexpr int pictureCount = 21;
    // Asset file of picture `id`; empty outside 0 to 20.
    static const char* pictureFile(int id);

    FormatedText* source = nullptr;
    FormatedText shown;
    vec2 margin{0.0f, 0.0f};
};

} // namespace ks
