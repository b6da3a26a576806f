// The main window of the running application laid out at the default size and at the smallest
// size its layout takes, with the dialogs it opens: no two controls of one page lie on each
// other, no text is drawn over a control other than its own, and none is cut by its pane or with
// dots, except where the layout asks for it (the right end of a narrow tool bar or status bar
// runs past the pane and is clipped; the ruler's labels scroll past the timeline's edges; a
// library tile's long name is shortened).
#include "app/KsChoreon.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/HelpDialog.h"
#include "gui/dialogs/LiveControlDialog.h"
#include "gui/dialogs/MusicDialog.h"
#include "gui/dialogs/OscDialog.h"
#include "gui/dialogs/UpdateCheckerDialog.h"
#include "gui/dialogs/UploadDialog.h"
#include "library/Library.h"
#include "library/Thumbnail.h"
#include "model/TrackList.h"
#include "preview/AnimatedMonitor.h"
#include "preview/CustomMonitor.h"
#include "preview/SquareMonitor.h"
#include "preview/StaticMonitor.h"
#include "preview/VerticalMonitor.h"
#include "preview/VideoMonitor.h"
#include "props/DeviceConfig.h"
#include "support/AppFixture.h"
#include "support/TrackFixtures.h"
#include "ui/ScrollableWindow.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ks::test {
namespace {

const char* const paneNames[] = {"menu", "library", "preview", "library tools", "timeline tools",
                                 "options", "timeline", "status"};

struct Text {
    std::string text;
    Rectf bounds;
};

// Every text drawn while `draw` runs, with its glyphs' bounds.
std::vector<Text> textsOf(const std::function<void()>& draw)
{
    std::vector<Text> texts;
    Draw::setTextObserver([&](const std::string& text, const Rectf& bounds) {
        if (bounds.getWidth() > 0.0f)
            texts.push_back({text, bounds});
    });
    draw();
    Draw::setTextObserver(nullptr);
    Draw::flush();
    return texts;
}

// Overlap with an area: touching edges do not count.
bool overlaps(const Rectf& a, const Rectf& b)
{
    return std::max(a.x1, b.x1) < std::min(a.x2, b.x2) && std::max(a.y1, b.y1) < std::min(a.y2, b.y2);
}

// `inner` lies in `outer`, with half a point for the rounding of glyph placement.
bool within(const Rectf& inner, const Rectf& outer)
{
    const float slack = 0.5f;
    return inner.x1 >= outer.x1 - slack && inner.x2 <= outer.x2 + slack && inner.y1 >= outer.y1 - slack &&
           inner.y2 <= outer.y2 + slack;
}

std::string describe(const UiComponent& c)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status),
                                                std::free);
    std::ostringstream out;
    out << (status == 0 && name ? name.get() : typeid(c).name()) << " " << c.rect;
    return out.str();
}

// Labels whose dots are their own: the button opens a file chooser.
const std::set<std::string> labelsWithDots = {"Save last log..."};

// A library tile shortens a long name to its width and shows the whole name on hover.
bool isTileLabel(const Content& page, const std::string& text)
{
    const auto* library = dynamic_cast<const Library*>(&page);
    return library && std::any_of(library->thumbs.begin(), library->thumbs.end(), [&](const auto& tile) {
               return tile->getLabel().text == text;
           });
}

// The preview's monitors are the pictures its controls sit on, not controls beside them.
bool isSurface(const UiComponent* c)
{
    return dynamic_cast<const AnimatedMonitor*>(c) || dynamic_cast<const StaticMonitor*>(c) ||
           dynamic_cast<const VerticalMonitor*>(c) || dynamic_cast<const CustomMonitor*>(c) ||
           dynamic_cast<const SquareMonitor*>(c) || dynamic_cast<const VideoMonitor*>(c);
}

class LayoutRunTest : public AppFixture {
protected:
    struct Clipping {
        // The right end of the pane runs past it by design.
        bool rightEnd = false;
        // The page's own texts may run past the pane (the ruler's labels, centred on ticks that
        // scroll past its edges).
        bool pageTexts = false;
    };

    // What is wrong in the window as it is laid out now.
    static std::vector<std::string> inspect(Window& window, const std::string& pane, Clipping clipping)
    {
        std::vector<std::string> findings;
        const Rectf view = window.viewRect;
        // A page larger than a scrolling window is scrolled to, not cut.
        const bool scrolls = dynamic_cast<ScrollableWindow*>(&window) != nullptr;
        for (const auto& page : window.contents.pages) {
            if (!page->active)
                continue;
            std::vector<UiComponent*> shown;
            for (const auto& c : page->components)
                if (c && !c->hidden && c->isVisible() && overlaps(c->rect, view))
                    shown.push_back(c.get());

            for (size_t i = 0; i < shown.size(); ++i)
                for (size_t j = i + 1; j < shown.size(); ++j)
                    if (!isSurface(shown[i]) && !isSurface(shown[j]) && overlaps(shown[i]->rect, shown[j]->rect))
                        findings.push_back(pane + ": " + describe(*shown[i]) + " lies on " + describe(*shown[j]));

            // Each text keeps off every control but the one drawing it, and inside the pane.
            auto checkText = [&](const Text& t, const UiComponent* owner, bool mayRunPast) {
                for (UiComponent* c : shown)
                    if (c != owner && !isSurface(c) && overlaps(t.bounds, c->rect))
                        findings.push_back(pane + ": \"" + t.text + "\" is drawn over " + describe(*c));
                if (t.text.ends_with("...") && !labelsWithDots.contains(t.text) && !isTileLabel(*page, t.text))
                    findings.push_back(pane + ": \"" + t.text + "\" is shortened");
                if (!mayRunPast && !scrolls && !within(t.bounds, view)) {
                    std::ostringstream out;
                    out << pane << ": \"" << t.text << "\" at " << t.bounds << " is cut by the pane " << view;
                    findings.push_back(out.str());
                }
            };
            std::vector<Text> ofComponents;
            for (UiComponent* c : shown) {
                const bool runsPast = clipping.rightEnd && c->rect.x2 > view.x2;
                for (const Text& t : textsOf([c] { c->draw(); })) {
                    ofComponents.push_back(t);
                    checkText(t, c, runsPast);
                }
            }
            for (const Text& t : textsOf([&page] { page->draw(); })) {
                const bool byComponent = std::any_of(ofComponents.begin(), ofComponents.end(), [&](const Text& o) {
                    return o.text == t.text && o.bounds == t.bounds;
                });
                if (!byComponent)
                    checkText(t, nullptr, clipping.pageTexts);
            }
        }
        return findings;
    }

    // The eight panes, then the windows of every dialog the main window opens on its own.
    std::vector<std::string> inspectAll(bool narrow)
    {
        std::vector<std::string> findings;
        auto take = [&findings](std::vector<std::string> more) {
            for (auto& f : more)
                findings.push_back(std::move(f));
        };
        Gui& gui = app->getGui();
        ViewStack::push(vec2(app->getWindowSize()), vec2(0.0f));
        for (size_t i = 0; i < gui.windows.size(); ++i) {
            Clipping clipping;
            // On a narrow window the tool bar's right group and the status bar's right-hand area
            // run past their panes and are clipped there.
            clipping.rightEnd = narrow && (i == 4 || i == 7);
            clipping.pageTexts = i == 6;
            take(inspect(*gui.windows[i], paneNames[i], clipping));
        }
        ViewStack::pop();

        const std::pair<const char*, std::shared_ptr<Dialog>> dialogs[] = {
            {"upload dialog", gui.uploadDialog},
            {"update dialog", gui.updateCheckerDialog},
            {"help dialog", gui.helpDialog},
            {"about dialog", gui.aboutDialog},
            {"music dialog", gui.musicDialog},
            {"OSC dialog", gui.oscDialog},
            {"live control dialog", gui.liveControlDialog}};
        // Named copies: clang 14 does not let a lambda capture a structured binding.
        for (const auto& entry : dialogs) {
            const char* const name = entry.first;
            const std::shared_ptr<Dialog>& dialog = entry.second;
            dialog->reopen();
            for (int i = 0; i < 2; ++i)
                frame();
            ViewStack::push(vec2(app->getWindowSize()), vec2(0.0f));
            for (const auto& window : dialog->windows)
                take(inspect(*window, name, {}));
            // What the dialog draws beside its windows (captions) keeps off their controls.
            const auto texts = textsOf([&dialog] { dialog->draw(); });
            for (const auto& window : dialog->windows)
                for (const auto& page : window->contents.pages)
                    if (page->active)
                        for (const auto& c : page->components)
                            for (const Text& t : texts)
                                if (!c->hidden && c->isVisible() && overlaps(t.bounds, c->rect) &&
                                    !within(t.bounds, c->rect))
                                    findings.push_back(std::string(name) + ": \"" + t.text + "\" is drawn over " +
                                                       describe(*c));
            ViewStack::pop();
            dialog->close();
            frame();
        }
        return findings;
    }

    void resizeTo(ivec2 size)
    {
        app->setWindowSize(size);
        for (int i = 0; i < 4; ++i)
            frame();
        ASSERT_EQ(app->getWindowSize(), size);
    }
};

TEST_F(LayoutRunTest, noControlLiesOnAnotherAndNoTextIsCutAtTheDefaultAndTheSmallestSize)
{
    start();
    runToRunning();
    // A show, so the timeline, the counts and the track panel have something to show.
    auto show = app->getTrackList();
    show->addNewGroup(DeviceConfig::getPreset(80), true);
    frame();
    show->getTracks().at(0)->addElement(solid(0, 5000), false);
    for (int i = 0; i < 3; ++i)
        frame();

    // The default window, and the smallest the panes are laid out for (a smaller window shows
    // the top left part of this one).
    for (const auto& [size, narrow] : {std::pair{ivec2(1280, 800), false}, std::pair{ivec2(800, 600), true}}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        resizeTo(size);
        ASSERT_EQ(app->getGui().windowRect, Rectf(0, 0, static_cast<float>(size.x), static_cast<float>(size.y)));
        const auto findings = inspectAll(narrow);
        EXPECT_TRUE(findings.empty()) << testing::PrintToString(findings);
    }
}

} // namespace
} // namespace ks::test
