// The image pages' header on the headless context: the location as the search field's
// placeholder, a located field emptied with an empty search reported, the online page's type and
// sort lists writing the page's values and naming them on the closed list, and a disabled header
// letting no click or key through.
#include "library/ImageLibraryHeader.h"

#include "ui/Combobox.h"
#include "ui/ImgButton.h"
#include "ui/TextArray.h"
#include "ui/UiFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ks {
namespace {

class ImageLibraryHeaderTest : public test::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        if (HasFatalFailure())
            return;
        setTarget(ivec2(400, 300));
        // The two callbacks only record: one counts presses on the back button, the other keeps
        // each reported search text in order.
        header = std::make_shared<ImageLibraryHeader>(
            bounds, visible, vec2(25.0f, 20.0f), [this] { ++backs; },
            [this](const std::string& text) { searches.push_back(text); });
        header->resize();
    }

    // Reads the label on the closed list's button, which can differ from the text of the chosen
    // option.
    template <typename T>
    static std::string closedText(const Combobox<T>& list)
    {
        return list.button->label.text;
    }

    // Activates the row directly, without opening the list by mouse. FAIL() leaves only this
    // helper, so the calling test goes on after an unknown option.
    template <typename T>
    static void choose(Combobox<T>& list, const std::string& option)
    {
        for (const auto& row : list.getMenu()->items)
            if (row->label.text == option) {
                row->activate();
                return;
            }
        FAIL() << "no option " << option;
    }

    Rectf visible{10.0f, 20.0f, 390.0f, 280.0f};
    Rectf bounds = visible;
    std::shared_ptr<ImageLibraryHeader> header;
    int backs = 0;
    std::vector<std::string> searches;
};

TEST_F(ImageLibraryHeaderTest, aNewLocationEmptiesTheFieldAndReportsAnEmptySearch)
{
    EXPECT_FALSE(header->backButton->enabled) << "disabled until the page has a folder";
    EXPECT_FALSE(header->backButton->hidden);
    header->searchField->setText("sun");
    // Filling the field may itself report a search; clearing here leaves only what setLocation()
    // reports.
    searches.clear();
    header->setLocation("Sunsets");
    EXPECT_EQ(header->searchField->getText(), "");
    EXPECT_EQ(header->searchField->format.placeholder, "Sunsets");
    EXPECT_EQ(searches, std::vector<std::string>{""});
    // The header takes the full width of the visible area but only its top 45 points, from 20 to
    // 65.
    EXPECT_EQ(header->rect, Rectf(10.0f, 20.0f, 390.0f, 65.0f));

    // This also makes the button usable, as the press below shows, and puts the search field's
    // left edge at 53, to the right of the button at 20.
    header->setBackVisible(true);
    EXPECT_FLOAT_EQ(header->searchField->rect.x1 - visible.x1, 53.0f);
    EXPECT_FLOAT_EQ(header->backButton->rect.x1 - visible.x1, 20.0f);
    // Read after the call above, since that call may move the button.
    const ivec2 back(header->backButton->rect.getCenter());
    auto press = test::leftPressAt(back.x, back.y);
    header->mouseDown(press);
    // The press alone goes back; no release is sent.
    EXPECT_EQ(backs, 1);

    // Disabled, the header lets nothing through.
    header->setEnabled(false);
    auto again = test::leftPressAt(back.x, back.y);
    header->mouseDown(again);
    EXPECT_EQ(backs, 1);
    const ivec2 field(header->searchField->rect.getCenter());
    auto click = test::leftPressAt(field.x, field.y);
    header->mouseDown(click);
    // Focus is what a click on an enabled field would have given it.
    EXPECT_FALSE(header->searchField->focused);
}

TEST_F(ImageLibraryHeaderTest, theTypeAndSortListsWriteThePageValuesAndNameThemWhenClosed)
{
    PatternSort sort = PatternSort::Trending;
    PatternType type = PatternType::All;
    // The header is given the addresses of these two variables, and a later choice is written
    // straight into them.
    header->createPatternControls(&sort, &type);
    EXPECT_EQ(header->components.size(), 4u);
    EXPECT_FALSE(header->typeCombo->enabled);
    header->setPatternControlsVisible(true);
    header->resize();
    header->update();
    EXPECT_TRUE(header->typeCombo->enabled && header->sortCombo->enabled);
    // With all types chosen the closed list shows its own name, whereas the sort list names its
    // value from the start.
    EXPECT_EQ(closedText(*header->typeCombo), "Type");
    EXPECT_EQ(closedText(*header->sortCombo), "Trending");

    choose(*header->typeCombo, "Static");
    EXPECT_EQ(type, PatternType::Static);
    EXPECT_EQ(closedText(*header->typeCombo), "Static");
    choose(*header->sortCombo, "Most Liked");
    EXPECT_EQ(sort, PatternSort::Rating);
    // One choice has three names: the option reads Most Liked, the value is Rating and the closed
    // list says Likes.
    EXPECT_EQ(closedText(*header->sortCombo), "Likes");
    choose(*header->sortCombo, "Most Downloaded");
    EXPECT_EQ(sort, PatternSort::Downloads);
    EXPECT_EQ(closedText(*header->sortCombo), "Downloads");

    header->setPatternControlsVisible(false);
    // Switching the controls off hides both lists, whatever was chosen in them.
    EXPECT_TRUE(header->typeCombo->hidden && header->sortCombo->hidden);
}

} // namespace
} // namespace ks
