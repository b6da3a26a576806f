// The project document written from a show and read back into an emptied one, and the readers
// on hand-written documents standing for an extracted archive.
#include "project/ProjectFixture.h"
#include "project/DocumentRecords.h"

#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "elements/CrossfadeElement.h"
#include "elements/ImgElement.h"
#include "elements/RqDotsElement.h"
#include "elements/RqFlashElement.h"
#include "elements/RqGradientElement.h"
#include "elements/RqPulseElement.h"
#include "elements/RqRainbowElement.h"
#include "elements/RqSolidElement.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

using ProjectDocument = ProjectFixture;

// The keys of an object as JSON text to put inside another object.
std::string innerKeys(const fw::JsonTree& tree)
{
    // Taking the text between the first and the last brace drops the outer object and leaves
    // nested ones whole, so the result can be spliced between other keys of a hand-written
    // document.
    std::string text = tree.serialize();
    const size_t open = text.find('{');
    const size_t close = text.rfind('}');
    return text.substr(open + 1, close - open - 1);
}

// Keys come in document order, so a comparison also pins the order in which the writer puts them
// down.
std::vector<std::string> keysOf(const fw::JsonTree& tree)
{
    std::vector<std::string> keys;
    for (const auto& c : tree)
        keys.push_back(c.getKey());
    return keys;
}

// Hands the same element back, so that it can be timed inside the list passed to addGroup.
AbstractElementRef timed(AbstractElementRef e, int start, int end)
{
    e->setTimes(start, end);
    return e;
}

// "solution" is not among the empty sections checked below: it carries settings even when the show
// has nothing in it.
TEST_F(ProjectDocument, emptyShowWritesEmptySectionsAndReadsBackEmpty)
{
    fw::JsonTree doc = document();
    EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"trackGroups", "images", "music", "video", "solution", "markers",
                                                     "appVersion", "formatVersion"}));
    // A section without entries is written as an empty object, not an empty list. The readers must
    // take both, which is why hand-written documents here use {} as well as [].
    for (const char* key : {"trackGroups", "images", "music", "video", "markers"}) {
        EXPECT_TRUE(doc.getChild(key).isObject()) << key;
        EXPECT_EQ(doc.getChild(key).getNumChildren(), 0u) << key;
    }
    EXPECT_EQ(doc.getValueForKey<std::string>("appVersion"), "4.5");
    EXPECT_EQ(doc.getValueForKey<int>("formatVersion"), 5);

    readBack(doc, globTmpDir);
    EXPECT_EQ(list->getGroupCount(true), 0u);
    EXPECT_EQ(list->imageBuffer.size(), 0u);
    EXPECT_TRUE(timeMarkers.empty());
}

// An element at its defaults writes a fixed set of keys first, and after them only a few that are
// allowed. A new setting that is written even at its default value makes this test fail.
TEST_F(ProjectDocument, defaultsAreLeftOut)
{
    const int id = list->imageBuffer.loadImg(folder.write("a.png", smoothPicture(8, 8)));
    auto img = std::make_shared<ImgElement>(id, false, list->imageBuffer, 1.0, 0.0);
    img->setTimes(0, 1000);
    fw::JsonTree e = ProjectTree::elementToJson(*img);
    std::vector<std::string> keys = keysOf(e);
    std::vector<std::string> common{"type", "startTime", "endTime", "id", "scale", "spacing", "lockSizing"};
    ASSERT_GE(keys.size(), common.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 7), common);
    // These four may appear or not; any other key after the first seven is a default that should
    // have been left out.
    for (size_t i = 7; i < keys.size(); ++i)
        EXPECT_TRUE(keys[i] == "stabilize" || keys[i] == "modifier" || keys[i] == "radialLength"
                    || keys[i] == "startAngle")
            << keys[i];

    // Only the mode is set, so the items keep the automatic layout and must write no size,
    // position or rotation.
    TrackViewItem::UiParams automatic;
    automatic.mode = 1;
    fw::JsonTree items = TrackViewOptions::toJson({automatic, automatic});
    for (const auto& item : items)
        for (const char* key : {"size_x", "size_y", "position_x", "position_y", "rotation"})
            EXPECT_FALSE(item.hasChild(key)) << key;
}

// Writes a show, resets the state, reads the document back and writes it again; the two texts must
// match. This covers whatever the writer puts down, so each value below is set to something it
// would not leave out.
TEST_F(ProjectDocument, roundTripKeepsTheShowFiltersLayoutMarkersAndSettings)
{
    const int a = list->imageBuffer.loadImg(folder.write("a.png", smoothPicture(8, 8)));
    const int b = list->imageBuffer.loadImg(folder.write("b.png", rowPicture(6, 10)));
    // The settings changed on this picture must each survive the trip, while the plain picture
    // after it covers the defaults.
    auto img = std::make_shared<ImgElement>(b, true, list->imageBuffer, 2.5, 0.25);
    img->adjFlipX = true;
    img->adjRepeatV = 2.0;
    img->adjContrast = 1.5f;
    img->adjRecolor = true;
    img->adjRecolorHue = 0.3f;
    img->adjFpsEnabled = true;
    img->adjFpsLimitMicros = 900.0;
    img->keepOriginalSize = true;
    auto plain = std::make_shared<ImgElement>(a, false, list->imageBuffer, 1.0, 0.0);
    addGroup(model(60),
             {timed(img, 0, 1000), timed(plain, 1000, 1500),
              timed(std::make_shared<RqSolidElement>(Color(1, 0, 0)), 2000, 3000),
              timed(std::make_shared<RqGradientElement>(Color(0, 1, 0), Color(0, 0, 1)), 3000, 4000),
              timed(std::make_shared<RqFlashElement>(Color(1, 1, 0), Color(0, 1, 1), 30, 250), 4000, 5000),
              timed(std::make_shared<RqRainbowElement>(Color(0.5f, 0.25f, 1), 700), 5000, 6000),
              timed(std::make_shared<RqDotsElement>(Color(1, 0, 1), 4.0), 6000, 7000),
              timed(std::make_shared<RqPulseElement>(Color(0.2f, 0.4f, 0.6f), 40), 7000, 8000),
              timed(std::make_shared<CrossfadeElement>(2, 1, 0.5f, 0.25f, true, 3000.0f, 0.125f, 0.0f), 8000, 9000)},
             "First");
    addGroup(model(36), {timed(std::make_shared<RqSolidElement>(Color(0, 0, 1)), 0, 500)}, "Second");
    addGroup(model(12), {}, "Third");
    // Filters hold the groups themselves, while the document stores ids. Giving "Odd" the first
    // and third group shows that ids are matched to the right groups and not just counted.
    auto& groups = list->getGroups(true);
    auto f1 = std::make_shared<TrackFilter>("Odd");
    f1->groups = {groups[0], groups[2]};
    list->addFilter(f1);
    auto f2 = std::make_shared<TrackFilter>("Even");
    f2->groups = {groups[1]};
    list->addFilter(f2);
    // One entry per group: the first at its defaults, the second placed by hand with its own size,
    // position and rotation, the third only flipped.
    std::vector<TrackViewItem::UiParams> layout(3);
    layout[1].autosetup = false;
    layout[1].size = {0.3f, 0.2f};
    layout[1].position = {0.5f, -0.25f};
    layout[1].rotation = 45.0f;
    layout[2].flip = true;
    list->restoreTrackViewItems(layout);
    timeMarkers = {Marker{1200, 1200}, Marker{5400, 5400}};
    showStartTime = 1000;
    showEndTime = 90000;
    isRepeat = true;
    realtimeDisplay = 2;
    discreteColors = true;
    libraryDir = folder.root();
    globTrackView = 1;
    globTrackViewOption = 2;
    libraryContent = 1;
    list->fixedTrackOrder = true;
    preview->previewMode = 2;
    preview->previewPoiRpm = 150.0f;
    preview->previewDragonRpm = 90.0f;
    preview->previewFlipClub = true;
    preview->previewPlay = false;
    preview->displayVideo = true;

    fw::JsonTree written = document();
    // The comparison at the end would also pass if both documents lacked these sections, so their
    // presence is checked first.
    ASSERT_EQ(written.getChild("filters").getNumChildren(), 2u);
    ASSERT_TRUE(written.hasChild("trackViewOptions"));

    // The state is moved away from what was written, for example globTrackView from 1 to 3, so
    // that a setting the reader forgets shows up as a difference in the second document.
    resetProjectGlobals();
    libraryDir.clear();
    globTrackView = 3;
    globTrackViewOption = 3;
    libraryContent = 0;
    discreteColors = false;
    realtimeDisplay = 0;
    *preview = PreviewSettings();
    readBack(written, globTmpDir);
    // The layout waits for its next access on the main thread.
    list->getTrackViewOptions(true).getItems();

    EXPECT_EQ(list->getGroupCount(true), 3u);
    // Comparing text checks all written keys at once, including their order and how numbers are
    // printed.
    EXPECT_EQ(document().serialize(), written.serialize());
    EXPECT_TRUE(takeAction(67));
    EXPECT_TRUE(takeAction(53));
}

// One document mixes entries that can be read with ones that cannot, and the reading must go on
// past each bad entry without throwing.
TEST_F(ProjectDocument, readersSkipWhatCannotBeBuiltAndKeepTheRest)
{
    LogCapture log;
    fw::JsonTree device = fw::JsonTree::makeObject("deviceConfig");
    model(60).writeJson(device);
    // Of the five elements two survive: the one at 300, whose picture id 3 is listed, and the
    // solid at 400. Id 7 is not in "images", and types 0 and 9 build nothing.
    const std::string doc = R"({
      "formatVersion": 5,
      "images": [ {"name": "a.png", "id": 3}, {"name": "b.png", "id": 3}, {"name": "../a.png", "id": 4} ],
      "trackGroups": [ { "name": "G", "deviceConfig": {)" + innerKeys(device) + R"(},
        "tracks": [ { "elements": [
          {"type": 1, "startTime": 0, "endTime": 100, "id": 7, "scale": 1, "spacing": 0, "lockSizing": false},
          {"type": 0, "startTime": 100, "endTime": 200},
          {"type": 9, "startTime": 200, "endTime": 300},
          {"type": 1, "startTime": 300, "endTime": 400, "id": 3, "scale": 1, "spacing": 0, "lockSizing": false},
          {"type": 2, "startTime": 400, "endTime": 500, "color": {"r": 1, "g": 0, "b": 0}} ] } ] } ],
      "solution": {"start": 0, "end": 0, "repeat": false, "previewPoiRpm": -5, "previewHoopRpm": 0,
                   "previewFanRpm": 30, "userCustomDevice": {"type": 5}},
      "markers": [ {"time": 250} ]
    })";
    fs::create_directories(folder.root() / "doc" / "images");
    fw::writeImage(folder.root() / "doc" / "images" / "a.png", solidPicture(4, 4, 255, 0, 0));
    fw::writeImage(folder.root() / "doc" / "images" / "b.png", solidPicture(4, 4, 0, 255, 0));
    // This is where "../a.png" leads from the "images" folder. It exists and has its own colour,
    // so the test can tell whether it was loaded.
    fw::writeImage(folder.root() / "doc" / "a.png", solidPicture(4, 4, 9, 9, 9));
    // The custom preset is reached through a static call and not held by the show, so its state
    // before the reading is kept for comparison.
    const DeviceConfig customBefore = DeviceConfig::getCustomPreset();
    // The document's "end" is 0; a value other than 0 here shows whether it was taken over.
    showEndTime = 60000;
    // Takes away messages left from before, so that the check below sees those of this reading.
    takeStatusMessages();

    tree->readDocument(fw::JsonTree::parse(doc), folder.root() / "doc");

    // Of two pictures with one id the first wins; a name leading outside the folder is missing.
    ASSERT_EQ(list->imageBuffer.size(), 3u);
    // getDocumentImages maps an id from the document to one in the image buffer; the two need not
    // be equal. The buffer has three entries although the document uses only two ids: b.png and
    // the missing picture each take one as well.
    const int first = tree->getDocumentImages().at(3);
    EXPECT_EQ(list->imageBuffer.getImagePath(first).filename(), "a.png");
    EXPECT_EQ(*list->imageBuffer.getSurface(first), fw::loadImage(folder.root() / "doc" / "images" / "a.png"));
    // The missing picture still has an entry with a surface, so the content is compared to show
    // that it is not the file outside the folder.
    EXPECT_NE(*list->imageBuffer.getSurface(tree->getDocumentImages().at(4)), fw::loadImage(folder.root() / "doc" / "a.png"));
    EXPECT_TRUE(log.contains("Image with id 7 doesn't exists!"));
    EXPECT_TRUE(statusShown("Error: Project is incomplete"));

    const auto& elements = list->getGroups(true)[0]->getTracks()[0]->getElements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_TRUE(elements[0]->isType(ElementType::Img));
    EXPECT_EQ(static_cast<ImgElement&>(*elements[0]).imageId, first);
    EXPECT_EQ(elements[0]->startTime, 300);
    EXPECT_TRUE(elements[1]->isType(ElementType::RqSolid));

    // An end of 0 leaves the current end alone.
    EXPECT_EQ(showEndTime, 60000);
    // Speeds of -5 and 0 are refused and give 140 and 90, while 30 is taken as it stands.
    EXPECT_EQ(preview->previewPoiRpm, 140.0f);
    EXPECT_EQ(preview->previewHoopRpm, 90.0f);
    EXPECT_EQ(preview->previewFanRpm, 30.0f);
    // The document's custom device has a type and no other keys, so it is not taken over and the
    // preset stays as it was.
    EXPECT_EQ(DeviceConfig::getCustomPreset().type, customBefore.type);
    EXPECT_EQ(DeviceConfig::getCustomPreset().getTotalResolution(), customBefore.getTotalResolution());
    ASSERT_EQ(timeMarkers.size(), 1u);
    EXPECT_EQ(timeMarkers[0].time, 250);
}

// A document with `tracks` (a JSON list) in one group of `model`, and the given filters.
std::string groupDocument(const DeviceConfig& config, const std::string& tracks, int groups = 1,
                          const std::string& rest = R"("solution": {"start": 0, "end": 0, "repeat": false}, "markers": {})")
{
    // The device keys come from the real writer, so these documents follow the device format
    // without spelling it out.
    fw::JsonTree device = fw::JsonTree::makeObject("deviceConfig");
    config.writeJson(device);
    std::string group = R"({ "name": "G", "deviceConfig": {)" + innerKeys(device) + R"(}, "tracks": )" + tracks + "}";
    std::string list;
    // All groups are copies of one text, so only their position tells them apart.
    for (int i = 0; i < groups; ++i)
        list += (i ? "," : "") + group;
    // `rest` brings the sections after the groups, without a leading comma; an empty one adds
    // nothing.
    return R"({"formatVersion": 5, "images": {}, "trackGroups": [)" + list + "]" + (rest.empty() ? "" : ", " + rest)
           + "}";
}

// A flag reads the same before and after the document is written out again: the writer puts a
// whole real such as 2.0 down as "2".
TEST_F(ProjectDocument, flagsReadTheSameWrittenOutAgain)
{
    struct Case {
        std::string text;
        std::optional<bool> value; // empty: unreadable
    };
    // Whole numbers count as flags, however they are written: "2.0" is true and becomes "2" when
    // written out, which must be true as well. A fraction such as 2.5 or a text gives no value at
    // all.
    const std::vector<Case> cases{{"true", true}, {"false", false}, {"1", true},      {"0", false},
                                  {"2.0", true},  {"0.0", false},   {"2.5", std::nullopt}, {"\"yes\"", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto root = fw::JsonTree::parse(R"({"formatVersion": 5, "solution": {"start": 0, "end": 0, "repeat": )"
                                              + c.text + "}}");
        // The second document is the first one serialized and parsed again, so each case goes
        // through both forms of its number.
        for (const auto& doc : {root, fw::JsonTree::parse(root.serialize())}) {
            const DocumentRecords records = readDocumentRecords(doc);
            EXPECT_EQ(records.solution.repeat, c.value);
            // The error is set exactly when there is no value, so an unreadable flag cannot pass
            // for false.
            EXPECT_EQ(static_cast<bool>(records.solution.error), !c.value.has_value());
        }
    }
}

TEST_F(ProjectDocument, groupsFollowTheirTrackLists)
{
    LogCapture log;
    // Three tracks on one 60-LED segment: three segments sharing the LEDs.
    tree->readDocument(fw::JsonTree::parse(groupDocument(model(60), R"([{"elements": {}}, {"elements": {}}, {"elements": []}])")),
                       globTmpDir);
    ASSERT_EQ(list->getGroupCount(true), 1u);
    // The segments are added to fit the tracks, but the LED total stays at 60: they divide the
    // strip and do not lengthen it.
    const DeviceConfig& grown = list->getGroups(true)[0]->getDeviceConfig();
    EXPECT_EQ(grown.getSegmentCount(), 3);
    EXPECT_EQ(grown.getTotalResolution(), 60);
    EXPECT_EQ(list->getGroups(true)[0]->getTrackCount(), 3u);

    // More tracks than LEDs: the group is left out and the rest is read.
    resetShow();
    // The show and the old messages are cleared, so the group count and the status below belong to
    // the second document alone.
    takeStatusMessages();
    tree->readDocument(fw::JsonTree::parse(groupDocument(model(2), R"([{"elements": {}}, {"elements": {}}, {"elements": {}}])")),
                       globTmpDir);
    EXPECT_EQ(list->getGroupCount(true), 0u);
    EXPECT_TRUE(statusShown("Error: Project is incomplete"));
    EXPECT_TRUE(log.contains("skipped"));
}

// A filter's id is a position in the group list. With five groups, 0 is valid and 7 is not; the
// filter stays with the group that could be found.
TEST_F(ProjectDocument, filterIdsBeyondTheGroupsAreDropped)
{
    const std::string doc = groupDocument(model(10), R"([{"elements": {}}])", 5,
                                          R"("filters": [{"name": "F", "groups": [{"id": 0}, {"id": 7}]}],
                                             "solution": {"start": 0, "end": 0, "repeat": false}, "markers": {})");
    tree->readDocument(fw::JsonTree::parse(doc), globTmpDir);
    ASSERT_EQ(list->getFilters().size(), 1u);
    ASSERT_EQ(list->getFilters()[0]->groups.size(), 1u);
    EXPECT_EQ(list->getFilters()[0]->groups[0], list->getGroups(true)[0]);
}

// A missing "markers" section is an error, unlike an empty one. It surfaces only after the groups
// were added, and they are not taken back, so a caller that catches it is left with a partly read
// show.
TEST_F(ProjectDocument, missingMarkersFailAfterTheGroupsWereRead)
{
    const std::string doc = groupDocument(model(10), R"([{"elements": {}}])", 2,
                                          R"("solution": {"start": 0, "end": 0, "repeat": false})");
    EXPECT_THROW(tree->readDocument(fw::JsonTree::parse(doc), globTmpDir), fw::JsonTree::ExcChildNotFound);
    EXPECT_EQ(list->getGroupCount(true), 2u);
}

// Where the reading of a show will stop is known from the records, before anything of the open
// show is given up: exactly the error applying them meets, and none where they read whole.
TEST_F(ProjectDocument, whereTheReadingStopsIsKnownBeforeTheShowIsRead)
{
    const std::string rest = R"("solution": {"start": 0, "end": 0, "repeat": false}, "markers": {})";
    // A readable element, so that each case below has only the one fault it is named for.
    const std::string solid = R"({"type": 2, "startTime": 0, "endTime": 100, "color": {"r": 1, "g": 0, "b": 0}})";
    // Wraps element text as a list of one track; several elements can be passed, joined by commas.
    auto track = [](const std::string& element) { return R"([{"elements": [)" + element + "]}]"; };
    struct Case {
        std::string name;
        std::string doc;
        std::string stop; // empty: reads whole
    };
    // The expected texts are the full messages, so a change of wording in the readers has to be
    // repeated here. In the second case the faulty element follows a good one, so a reader that
    // looked only at the first element would miss it.
    const std::vector<Case> cases = {
        {"whole", groupDocument(model(10), track(solid), 2, rest), ""},
        {"a time that is no number",
         groupDocument(model(10), track(solid + R"(, {"type": 2, "startTime": "soon", "endTime": 300, "color": {"r": 1, "g": 0, "b": 0}})"), 1, rest),
         "\"startTime\" is \"soon\", not a number"},
        {"a pulse period under 24",
         groupDocument(model(10), track(R"({"type": 7, "startTime": 0, "endTime": 100, "period": 12, "color": {"r": 1, "g": 0, "b": 0}})"), 1, rest),
         "\"period\" is \"12\", not 24 or more"},
        {"no markers", groupDocument(model(10), track(solid), 1, R"("solution": {"start": 0, "end": 0, "repeat": false})"),
         "Failed to find child: markers"},
        {"no end", groupDocument(model(10), track(solid), 1, R"("solution": {"start": 0, "repeat": false}, "markers": {})"),
         "Failed to find child: end"},
        {"a filter without a name",
         groupDocument(model(10), track(solid), 1, R"("filters": [{"groups": []}], )" + rest), "Failed to find child: name"},
        // Left out, so never reached: a picture the document does not list, a group with more
        // tracks than LEDs.
        {"a broken picture the document does not list",
         groupDocument(model(10), track(R"({"type": 1, "id": 7, "startTime": "soon", "endTime": 100, "scale": 1, "spacing": 0, "lockSizing": false})"), 1, rest),
         ""},
        {"a broken element in a group left out",
         groupDocument(model(2), R"([{"elements": [{"type": 2, "startTime": "soon"}]}, {"elements": {}}, {"elements": {}}])", 1, rest),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fw::JsonTree doc = fw::JsonTree::parse(c.doc);
        // Building the records does not throw for a broken entry: the error is kept inside them,
        // and readingStop gives back the first one that applying them would meet, or null when
        // there is none.
        const std::exception_ptr stop = readingStop(readDocumentRecords(doc));
        std::string predicted;
        if (stop) {
            // The text of an exception_ptr can only be reached by throwing it again.
            try {
                std::rethrow_exception(stop);
            } catch (const std::exception& e) {
                predicted = e.what();
            }
        }
        EXPECT_EQ(predicted, c.stop);
        // Clears the groups that the previous case added, since a failed reading leaves its groups
        // in the show.
        resetShow();
        std::string met;
        try {
            tree->readDocument(doc, globTmpDir);
        } catch (const std::exception& e) {
            met = e.what();
        }
        // Prediction and reading are both held to the same text, so they must agree with each
        // other and also be right. An empty text means that nothing was thrown.
        EXPECT_EQ(met, c.stop);
    }
}

// Older formats list tracks without groups around them, and their picture scales meant something
// else, so reading converts them by version and lock.
TEST_F(ProjectDocument, olderDocumentsStartAGroupAndConvertImageScales)
{
    const int id = list->imageBuffer.loadImg(folder.write("a.png", smoothPicture(8, 40)));
    // These keys are spliced straight into the track: in this form the device settings stand
    // beside the track's name and not in a "deviceConfig" object.
    fw::JsonTree deviceKeys = fw::JsonTree::makeObject();
    model(60).writeJson(deviceKeys);
    std::string device = innerKeys(deviceKeys);
    // Only the version and the lock vary. The scale is 2 and the vertical repeat 3 in every
    // document, so a difference in the result comes from the conversion.
    auto older = [&](int version, bool lock) {
        return R"({"formatVersion": )" + std::to_string(version) + R"(, "images": [{"name": "a.png", "id": )"
               + std::to_string(id) + R"(}], "tracks": [ {"newGroup": false, "name": "Old", )" + device
               + R"(, "elements": [ {"type": 1, "startTime": 0, "endTime": 100, "id": )" + std::to_string(id)
               + R"(, "scale": 2, "spacing": 0, "lockSizing": )" + (lock ? "true" : "false")
               + R"(, "adjRepeatV": 3} ] } ], "solution": {"start": 0, "end": 0, "repeat": false}, "markers": {}})";
    };
    struct Case {
        int version;
        bool lock;
        // Whether the vertical ratio goes into the converted scale.
        bool ratio;
        // The factor expected from "adjRepeatV": 3 where the repeat is worked into the scale, 1
        // where it is not.
        double repeat;
    };
    // Version 3 unlocked keeps its scale of 2. Version 2 locked gives 2 times the ratio, and
    // version 2 unlocked also takes in the repeat: 2 times the ratio times 3.
    for (Case c : {Case{3, false, false, 1.0}, Case{2, true, true, 1.0}, Case{2, false, true, 3.0}}) {
        resetShow();
        tree->readDocument(fw::JsonTree::parse(older(c.version, c.lock)), globTmpDir);
        // The first track starts a group even though its "newGroup" is false, and the group takes
        // the track's name.
        ASSERT_EQ(list->getGroupCount(true), 1u) << c.version;
        EXPECT_EQ(list->getGroups(true)[0]->getName(), "Old");
        TrackRef track = list->getGroups(true)[0]->getTracks()[0];
        ASSERT_EQ(track->getElementCount(), 1u);
        auto& img = static_cast<ImgElement&>(*track->getElement(0));
        // The ratio is asked of the element that was read, with the segment it lies on, so the
        // test holds no number of its own for it.
        const double ratio = c.ratio ? img.getVerticalRatio(track->getDeviceSegment()) : 1.0;
        EXPECT_DOUBLE_EQ(img.scale, 2.0 * ratio * c.repeat) << c.version << " " << c.lock;
    }
}

} // namespace
} // namespace ks::test
