// The online pattern page on the headless context against the local HTTP server: what it shows
// while lists come and when they do not, the search typed into its header, the sort and type
// lists, and the next page loaded once as the view nears the end of the tiles.
#include "library/PaviraImageLibrary.h"

#include "PatternServer.h"
#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "support/LogCapture.h"
#include "support/Waiting.h"
#include "ui/ImgButton.h"
#include "ui/TextArray.h"
#include "ui/UiFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ks {
namespace {

using namespace std::chrono_literals;
using test::PatternServer;

class PaviraImageLibraryTest : public test::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        if (HasFatalFailure())
            return;
        setTarget(ivec2(400, 700));
        patternServiceAddress = service.base();
        patternServiceKey = PatternServer::key;
        patternServiceDomain = PatternServer::domain;
        service.servePictures(100);
    }

    void TearDown() override
    {
        page.reset();
        UiFixture::TearDown();
    }

    void build()
    {
        page = std::make_shared<PaviraImageLibrary>(bounds, visible, nullptr);
        page->activate();
        page->resize();
    }

    // Frames until `done` holds.
    bool framesUntil(const std::function<bool()>& done)
    {
        return test::waitFor([&] {
            page->update();
            return done();
        });
    }

    bool settled()
    {
        return framesUntil([&] { return !page->isBusy(); });
    }

    test::LogCapture log;
    PatternServer service;
    Rectf visible{10.0f, 20.0f, 360.0f, 620.0f};
    Rectf bounds = visible;
    std::shared_ptr<PaviraImageLibrary> page;
};

TEST_F(PaviraImageLibraryTest, aFreshPageShowsLoadingThenItsTilesOrWhyItHasNone)
{
    service.answer(PatternServer::page(1, 5, 1, 1));
    service.server.setLatency(200ms, 200ms);
    build();
    EXPECT_EQ(page->getEmptyText(), "Loading...");
    EXPECT_TRUE(page->isBusy());
    EXPECT_EQ(page->getHeader()->searchField->format.placeholder, PatternServer::domain);
    EXPECT_TRUE(page->getHeader()->backButton->hidden);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(framesUntil([&] { return page->thumbs.size() == 5; }));
    EXPECT_EQ(page->thumbs[0]->getName(), "Pattern 1 (1).png");

    struct Case {
        const char* what;
        std::string body;
        int status;
        std::string shown;
    };
    const Case cases[] = {
        {"an empty list", R"({"data":[]})", 200, "No patterns found"},
        {"an unreachable service", "", 503, "Connection to patterns.test failed"},
    };
    service.server.setLatency(0ms, 0ms);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.answer(c.body, c.status);
        build();
        ASSERT_TRUE(settled());
        EXPECT_TRUE(page->thumbs.empty());
        EXPECT_EQ(page->getEmptyText(), c.shown);
        EXPECT_FALSE(page->loading);
    }
}

// With no service named in the settings the page asks nothing: it says how to name one, in
// lines that stay inside the page, and its header takes no input.
TEST_F(PaviraImageLibraryTest, withNoServiceSetThePageSaysHowToSetItUp)
{
    patternServiceAddress.clear();
    patternServiceKey.clear();
    patternServiceDomain.clear();
    build();
    EXPECT_FALSE(page->isSetUp());
    EXPECT_FALSE(page->isBusy());
    const std::string shown = page->getEmptyText();
    for (const char* key : {"\"patternServiceAddress\"", "\"patternServiceKey\"", "\"patternServiceDomain\""})
        EXPECT_NE(shown.find(key), std::string::npos) << key;
    EXPECT_EQ(shown.find("Connection to"), std::string::npos);
    EXPECT_EQ(page->getHeader()->searchField->format.placeholder, "Online patterns: not set up");
    EXPECT_FALSE(page->getHeader()->enabled);

    std::vector<Rectf> drawn;
    Draw::setTextObserver([&](const std::string&, const Rectf& glyphs) { drawn.push_back(glyphs); });
    page->draw();
    Draw::setTextObserver({});
    ASSERT_FALSE(drawn.empty());
    for (const Rectf& glyphs : drawn) {
        EXPECT_GE(glyphs.x1, visible.x1);
        EXPECT_LE(glyphs.x2, visible.x2);
    }

    // A click on the search field and a word typed reach nothing.
    const ivec2 field(page->getHeader()->searchField->rect.getCenter());
    auto press = test::leftPressAt(field.x, field.y);
    page->mouseDown(press);
    for (const char c : std::string("fire")) {
        fw::KeyEvent key(c, static_cast<char32_t>(c), 0, 0);
        page->keyDown(key);
    }
    for (int frame = 0; frame < 3; ++frame)
        page->update();
    EXPECT_EQ(page->getHeader()->searchField->getText(), "");
    EXPECT_EQ(service.queries(), 0);
    EXPECT_EQ(page->getEmptyText(), shown);
}

TEST_F(PaviraImageLibraryTest, typingSearchesTheWholeTextAndClearingItBringsTheBrowseTilesBack)
{
    service.answer(PatternServer::page(1, 3, 1, 1));
    build();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(framesUntil([&] { return page->thumbs.size() == 3; }));
    const int browse = service.queries();

    service.answer(PatternServer::page(10, 11, 1, 1));
    auto& field = *page->getHeader()->searchField;
    field.setText("f");
    EXPECT_TRUE(page->thumbs.empty()) << "the page empties at once";
    EXPECT_EQ(page->getEmptyText(), "Searching...");
    field.setText("fi");
    field.setText("fire");
    ASSERT_TRUE(framesUntil([&] { return page->thumbs.size() == 2; }));
    EXPECT_EQ(service.queries(), browse + 1);
    EXPECT_NE(service.lastQuery().find("&q=fire&"), std::string::npos);
    EXPECT_EQ(page->thumbs[0]->getName(), "Pattern 10 (10).png");

    field.setText("");
    ASSERT_TRUE(framesUntil([&] { return page->thumbs.size() == 3 && !page->isBusy(); }));
    EXPECT_EQ(service.queries(), browse + 1) << "the browse list comes back without a request";

    // A new sort with a text reruns the search; without one, the browse list loads anew.
    field.setText("fire");
    ASSERT_TRUE(framesUntil([&] { return page->thumbs.size() == 2; }));
    page->sortSelection = PatternSort::Rating;
    page->update();
    EXPECT_EQ(page->getEmptyText(), "Searching...");
    ASSERT_TRUE(framesUntil([&] { return page->thumbs.size() == 2 && service.queries() == browse + 3; }));
    EXPECT_NE(service.lastQuery().find("q=fire&sort=rating"), std::string::npos);
    service.answer(PatternServer::page(1, 3, 1, 1));
    field.setText("");
    ASSERT_TRUE(framesUntil([&] { return page->thumbs.size() == 3 && !page->isBusy(); }));
    EXPECT_NE(service.lastQuery().find("per_page=60&sort=rating"), std::string::npos);
}

TEST_F(PaviraImageLibraryTest, nearingTheEndLoadsTheNextPageOnceAndAFailedOneWaitsForAScroll)
{
    // Twelve tiles make four rows, shorter than the view: the end is near from the start.
    service.answerPage(1, PatternServer::page(1, 12, 1, 3));
    service.answerPage(2, PatternServer::page(13, 24, 2, 3));
    // The third page fails: the numbers stay, and no new attempt comes until the view moves.
    service.answerPage(3, "garbage");
    service.server.setLatency(100ms, 100ms);
    build();
    // Nothing more while the first page loads.
    while (page->loading) {
        page->update();
        EXPECT_EQ(service.requestsFor("/api/v1/patterns?page=2"), 0);
    }
    ASSERT_TRUE(framesUntil([&] { return service.requestsFor("/api/v1/patterns?page=3") == 1 && !page->isBusy(); }));
    EXPECT_EQ(page->thumbs.size(), 24u);
    EXPECT_EQ(service.requestsFor("/api/v1/patterns?page=2"), 1);
    for (int i = 0; i < 20; ++i)
        page->update();
    EXPECT_EQ(service.requestsFor("/api/v1/patterns?page=3"), 1);
    EXPECT_TRUE(page->getSource()->hasMorePages());
    service.answerPage(3, PatternServer::page(25, 26, 3, 3));
    page->scroll.y += 10.0f;
    ASSERT_TRUE(framesUntil([&] { return page->thumbs.size() == 26 && !page->isBusy(); }));
    EXPECT_EQ(service.requestsFor("/api/v1/patterns?page=3"), 2);
    // The last page shown: nothing more.
    for (int i = 0; i < 20; ++i)
        page->update();
    EXPECT_EQ(service.requestsFor("/api/v1/patterns?page=4"), 0);
}

TEST_F(PaviraImageLibraryTest, closingDuringALoadReturnsPromptly)
{
    service.server.setSilent(true);
    build();
    ASSERT_TRUE(test::waitFor([&] { return service.server.requests() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    page.reset();
    // Well inside the network module's own 10 s limit on a silent transfer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

} // namespace
} // namespace ks
