/*
 * Turns the runs of a FormatedText into placed lines and draws them, followed by its pictures.
 * draw() lays the lines out anew from the live text behind source, so no layout is cached that
 * could go stale. The copy in shown serves newRender(), which compares the live text with it.
 * Picture textures sit in one table shared by the whole process.
 */
#include "ui/FormatedPage.h"

#include "draw/Draw.h"
#include "ui/AssetTexture.h"
#include "utils/WrapText.h"

#include <array>
#include <memory>

namespace ks {

namespace {

// The position in this list is the picture id, so reordering the names changes which picture an id
// shows. A name too few would leave a null pointer in the last slot.
constexpr std::array<const char*, FormatedPage::pictureCount> pictureFiles = {
    "ufwimgRemote.png",          "ufwimgRemotePro.png",      "ufwimgSuccess.png",
    "ufwimgFailed.png",          "ufwimgRemoteConnect.png",  "ufwimgRemoteTurnOn.png",
    "ufwimgUnitTurnOn.png",      "ufwimgUnitMoveCloser.png", "ufwimgUnitAfterTamrel.png",
    "ufwimgZpoiTurnOn.png",      "ufwimgZpoiAfterTamrel.png", "ufwimgZpoiBootmode.png",
    "ufwimgCubeBootmode.png",    "ufwimgCnnctRemote.png",    "ufwimgCnnctZpoi.png",
    "ufwimgPair.png",            "ufwimgStartPair.png",      "ufwimgBlinkingGreen.png",
    "ufwimgUpdateAgain.png",     "ufwimgIntro.png",          "ufwimgProgressIcon.png",
};

// Left end of something w wide inside a column that starts at x1. With x1 10, width 200 and w 50,
// align 1 gives 160 (right), align 2 gives 85 (centred) and other values give 10.
float alignedX(int align, float x1, float width, float w)
{
    if (align == 1)
        return x1 + width - w;
    if (align == 2)
        return x1 + (width - w) * 0.5f;
    return x1;
}

} // namespace

FormatedPage::FormatedPage(Rectf& parentRect_, Rectf& clipRect_, const vec2& margin_, FormatedText* source_)
    : UiComponent(parentRect_, clipRect_, vec2(0.0f), 0, 0), source(source_), shown(*source_), margin(margin_)
{
    localRect = Rectf(0.0f, 0.0f, parentRect.getWidth(), parentRect.getHeight());
    resize();
}

FormatedPage::~FormatedPage() = default;

const char* FormatedPage::pictureFile(int id)
{
    if (id < 0 || id >= pictureCount)
        return "";
    return pictureFiles[static_cast<size_t>(id)];
}

void FormatedPage::drawPicture(int id, const Rectf& rect)
{
    if (id < 0 || id >= pictureCount)
        return;
    // A slot stays empty until its picture is first drawn; after that every page draws the same
    // texture object.
    static std::array<std::unique_ptr<AssetTexture>, pictureCount> pictures;
    auto& picture = pictures[static_cast<size_t>(id)];
    if (!picture)
        picture = std::make_unique<AssetTexture>(pictureFiles[static_cast<size_t>(id)]);
    Draw::textureTinted(picture->get(), rect, ColorA(1.0f, 1.0f, 1.0f, 1.0f));
}

bool FormatedPage::newRender()
{
    if (*source == shown)
        return false;
    shown = *source;
    return true;
}

std::vector<FormatedPage::Line> FormatedPage::layoutLines() const
{
    const auto measure = [](const std::string& text, float size) { return Draw::textWidth(text, size).x; };
    std::vector<Line> lines;
    const float x1 = rect.x1 + margin.x;
    const float y1 = rect.y1 + margin.y;
    const float width = rect.getWidth() - 2.0f * margin.x;
    // Distance of the next baseline from y1. It runs on across the runs, so each run continues
    // below the one before it.
    float acc = 0.0f;
    for (const auto& run : source->runs) {
        size_t start = 0;
        while (start < run.text.size()) {
            // The break stays at the end of its line.
            const size_t end = run.text.find('\n', start);
            // Taking the break along moves start past it: "a\n\nb" gives "a\n", "\n" and "b", so
            // an empty line keeps its height, while a break at the very end adds no further line.
            const size_t stop = end == std::string::npos ? run.text.size() : end + 1;
            std::string line = run.text.substr(start, stop - start);
            start = stop;
            // A line wider than the page goes on in the lines below it, broken between words.
            std::vector<std::string> pieces{line};
            // Measured and wrapped without the break, so the pieces of a wrapped line carry none.
            if (const std::string bare = line.substr(0, line.find('\n'));
                Draw::textWidth(bare, run.fontSize).x > width - run.indent)
                pieces = utils::wrapText(bare, width - run.indent, run.fontSize, measure);
            for (auto& piece : pieces) {
                const vec2 size = Draw::textWidth(piece, run.fontSize);
                // The first baseline sits one text height below the top.
                if (lines.empty())
                    acc += size.y;
                const float x = alignedX(run.align, x1, width, size.x) + run.indent;
                lines.push_back(Line{std::move(piece), vec2(x, y1 + acc), run.fontSize,
                                     ColorA(run.color.r, run.color.g, run.color.b, 1.0f)});
                // Wrapped pieces advance like lines of their own, by the line height of the run
                // they belong to.
                acc += run.lineHeight;
            }
        }
    }
    return lines;
}

void FormatedPage::draw()
{
    if (!isVisible())
        return;
    for (const auto& line : layoutLines())
        Draw::text(line.text, line.baseline, line.color, 0, line.fontSize);
    const float x1 = rect.x1 + margin.x;
    const float y1 = rect.y1 + margin.y;
    const float width = rect.getWidth() - 2.0f * margin.x;
    // Pictures start at the top margin, not below the text; only their own offset moves them from
    // there.
    for (const auto& picture : source->pictures) {
        const float x = alignedX(picture.align, x1, width, picture.size.x);
        drawPicture(picture.id, Rectf(x, y1, x + picture.size.x, y1 + picture.size.y).getOffset(picture.offset));
    }
}

} // namespace ks
