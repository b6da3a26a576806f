// The upload dialog's layout and its track page: rows from the upload list, the choice by click
// and arrow keys, part labels, LED counts and generation progress, and renaming a group.
#include "UploadFixture.h"

#include "core/ActionIds.h"
#include "model/TrackHandle.h"
#include "timeline/history/History.h"
#include "ui/TextArray.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using test::Span;

// These tests run the whole upload dialog through the fixture: groups with device configs are put
// on the timeline, the dialog is opened, and its rows are read back with trackRows(). Clicks are
// aimed at rects taken from those rows, so input follows the layout instead of fixed pixels.
// Changes made behind an open dialog, such as generation progress, are followed by frame() before
// the labels are read. The rename test adds a history of its own on the same tracks and counts
// undo steps against a baseline.
DeviceSegment strip(int leds)
{
    return DeviceSegment(leds, HardwareParams(1300, 1000.0, 96.0f, 6));
}

class UploadTracksTest : public test::UploadFixture {};

TEST_F(UploadTracksTest, onA1280By800WindowThePagesSitSideBySide)
{
    open();
    // The dialog is 871 x 500, centred: (1280 - 871) / 2 = 204.5, which lands on 205, and (800 -
    // 500) / 2 = 150. Across, 258 for tracks, 258 for devices, a gap of 10 and 345 for banks add
    // up to 871.
    EXPECT_EQ(dialog->rect, Rectf(205, 150, 1076, 650));
    EXPECT_EQ(dialog->tracksRect, Rectf(205, 210, 463, 615));
    EXPECT_EQ(dialog->devicesRect, Rectf(463, 210, 721, 615));
    EXPECT_EQ(dialog->banksRect, Rectf(731, 150, 1076, 650));
    EXPECT_EQ(dialog->headerRect, Rectf(205, 150, 721, 210));
    // Captions sit 30 px right of their column's left edge and 40 px below the dialog's top,
    // inside the 60 px header.
    EXPECT_EQ(dialog->trackCaptionPosition(), vec2(235, 190));
    EXPECT_EQ(dialog->deviceCaptionPosition(), vec2(493, 190));
    ASSERT_EQ(dialog->windows.size(), 4u);
    EXPECT_EQ(dialog->windows[0]->contents.get(0), dialog->tracksPage);
    EXPECT_EQ(dialog->windows[1]->contents.get(0), dialog->devicesPage);
    EXPECT_EQ(dialog->windows[2]->contents.get(0), dialog->banksPage);
    EXPECT_EQ(dialog->windows[3]->contents.get(0), dialog->headerPage);
    EXPECT_EQ(devices->getOpenDialogCount(), 1);

    key(fw::key::Escape);
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_EQ(devices->getOpenDialogCount(), 0);
}

// A row is 19 px high with 10 px to the next, hence the step of 29. Three rows end at 2 * 29 + 19
// = 77, so the page height has no gap after the last row.
TEST_F(UploadTracksTest, threeGroupsGiveThreeRows29ApartAndAnEmptyShowAnEmptyPage)
{
    open();
    EXPECT_TRUE(dialog->tracksPage->components.empty());
    EXPECT_EQ(dialog->tracksPage->size.y, 0.0f);
    EXPECT_FALSE(dialog->tracksWindow->verticalBar.needed);
    EXPECT_EQ(dialog->devicesPage->size.y, 0.0f);
    dialog->close();

    addGroup("A");
    addGroup("B");
    addGroup("C");
    // The groups were added while the dialog was closed, so the rows must come from reopening it.
    dialog->reopen();
    frame();
    const auto rows = trackRows();
    ASSERT_EQ(rows.size(), 3u);
    // Row tops are measured from the window's content rect, not from tracksRect, which also has
    // room outside the content.
    const float top = dialog->tracksWindow->contentRect.y1;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->rect.y1 - top, 29.0f * static_cast<float>(i));
        EXPECT_EQ(rows[i]->rect.getHeight(), 19.0f);
        EXPECT_EQ(rows[i]->rect.x1, dialog->tracksRect.x1 + 30.0f);
    }
    EXPECT_EQ(dialog->tracksPage->size.y, 77.0f);
    EXPECT_EQ(rows[0]->getNameField().getText(), "A");
    // The first row is primary before any click or key.
    EXPECT_TRUE(rows[0]->isPrimary());
}

TEST_F(UploadTracksTest, partsAreLabelledWithTheirOwnLedCountsAndScriptModelsShowRq)
{
    // The row labels come from the second list, 60 and 80. Their sum, the 140 of the first list,
    // must not show up as a label.
    addGroup("Wheel")->setDeviceConfig(DeviceConfig(-1, 5, 5.0f, {strip(140)}, {strip(60), strip(80)}));
    for (int model : {1, 2, 24})
        addGroup("RQ" + std::to_string(model))->setDeviceConfig(DeviceConfig(model));
    open();
    const auto rows = trackRows();
    // Two parts of the wheel and one row for each of the three model configs make five.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0]->rightText, "1");
    EXPECT_EQ(rows[1]->rightText, "2");
    EXPECT_EQ(rows[0]->getBoxLabelText(), "60");
    EXPECT_EQ(rows[1]->getBoxLabelText(), "80");
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(rows[i]->getBoxLabelText(), "RQ") << i;
        EXPECT_TRUE(rows[i]->rightText.empty());
    }
}

TEST_F(UploadTracksTest, aGeneratingPartShowsItsPercentageThenItsLedCountAgain)
{
    auto group = addGroup("Show");
    group->setDeviceConfig(DeviceConfig(-1, 5, 5.0f, {strip(140)}, {strip(60), strip(80)}));
    open();
    // This strip is built anew, not taken from the config, so the cache has to be matched to the
    // second part by its values.
    const DeviceSegment segment = strip(80);
    auto& caches = group->getDataCacheList();
    caches.createCache(segment, 1);
    caches.setBank(segment, 2);
    caches.setProgress(segment, 40);
    frame();
    const auto rows = trackRows();
    EXPECT_EQ(rows[0]->getBoxLabelText(), "60");
    EXPECT_EQ(rows[1]->getBoxLabelText(), "40%");
    EXPECT_TRUE(rows[1]->isInProgress());
    EXPECT_EQ(rows[1]->getUploadBank(), 2);
    // At 40 % the bar is 0.4 * 198 = 79.2 px wide. The 198 equals the 258 px column less 30 px on
    // each side.
    EXPECT_FLOAT_EQ(rows[1]->progressBarRect().getWidth(), 0.4f * 198.0f);

    // A progress of -1 means nothing is being generated. The rows are not fetched again, so the
    // same row objects must drop the percentage.
    caches.setProgress(segment, -1);
    frame();
    EXPECT_EQ(rows[1]->getBoxLabelText(), "80");
    EXPECT_FALSE(rows[1]->isInProgress());
}

TEST_F(UploadTracksTest, clicksAndArrowsChooseTheRowAndItsTimelineGroup)
{
    auto a = addGroup("A");
    auto b = addGroup("B");
    auto c = addGroup("C");
    open();
    auto rows = trackRows();
    click(centreOf(rows[2]->rect));
    EXPECT_TRUE(rows[2]->isPrimary());
    EXPECT_TRUE(c->isSelected());

    // The choice wraps at both ends: Down from the last row goes to the first, and Up from there
    // returns to the last without selecting B.
    key(fw::key::Down);
    EXPECT_TRUE(rows[0]->isPrimary());
    EXPECT_FALSE(rows[2]->isPrimary());
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(c->isSelected());

    key(fw::key::Up);
    EXPECT_TRUE(rows[2]->isPrimary());
    EXPECT_TRUE(c->isSelected());
    EXPECT_FALSE(b->isSelected());
}

TEST_F(UploadTracksTest, aRenameShowsOnTheTrackHandleAtOnceAndIsAnUndoableChange)
{
    auto group = addGroup("Old");
    auto history = std::make_shared<History>();
    history->setup(tracks, nullptr);
    // As after an open: a reset, then the loaded show's step.
    history->reset();
    projectSaved = true;
    history->requestStoreIfChanged();
    history->update();
    // The baseline is taken after the loaded show has its step, so the count below sees the rename
    // alone.
    const int stepsBefore = history->undoCount;
    open();
    auto row = trackRows().front();
    doubleClick(centreOf(row->getNameField().boxRect()));
    ASSERT_TRUE(row->isEditing());
    EXPECT_EQ(row->getNameField().getText(), "Old");
    // The whole name is selected: typing replaces it. The digit goes to the field, not the banks.
    type("New2");
    key(fw::key::Return);
    EXPECT_FALSE(row->isEditing());
    EXPECT_EQ(group->getName(), "New2");
    EXPECT_EQ(group->getTrackHandle()->getNameField().getText(), "New2");
    EXPECT_EQ(row->getNameField().getText(), "New2");
    EXPECT_TRUE(manager->getRelations().empty());
    EXPECT_EQ(currentBank, 0);

    history->update();
    // The flag was set to true above, so false here can only come from the rename.
    EXPECT_FALSE(projectSaved);
    EXPECT_EQ(history->undoCount, stepsBefore + 1);

    // An unchanged name asks for no step.
    pendingActions().clear();
    doubleClick(centreOf(row->getNameField().boxRect()));
    key(fw::key::Return);
    // The earlier rename may have left the same action pending, which is why the list is cleared
    // before this second edit.
    EXPECT_EQ(std::count(pendingActions().begin(), pendingActions().end(), action::ShowChanged), 0);
}

} // namespace
} // namespace ks
