// The local image page on the headless context over real folders: the header following the
// folder shown, folder tiles opening their folder, pictures and folders imported (reduced when
// taller than 1000 pixels), the menu's actions, and the default library kept complete from the
// shipped archive without ever writing outside its folder.
#include "library/LocalImageLibrary.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "library/DefaultLibrary.h"
#include "library/FolderThumbnail.h"
#include "library/ImgThumbnail.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/ReadFile.h"
#include "support/TempDataDir.h"
#include "support/Waiting.h"
#include "support/ZipEntries.h"
#include "ui/TextArray.h"
#include "ui/ImgButton.h"
#include "ui/UiFixture.h"

#include "fw/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace ks {
namespace {

namespace fs = std::filesystem;

// Runs one page over a temporary library folder through mouse events, posted actions, callbacks
// and direct calls, then reads back its tiles, the files on disk, the status texts and the log. A
// test fills the folder, calls build() and then settle(), because loading and importing end only
// over several update() calls; after an import, settleImports() does the waiting. The dialogs are
// replaced by functions that note their start folder and return a preset answer. The page and the
// tests share globals such as libraryDir and defaultLibDir, so SetUp() points them into the
// temporary folder before a page exists.
class LocalImageLibraryTest : public test::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // A fatal failure inside the base SetUp() returns only from that function, so without this
        // check the lines below would go on with a half-made fixture.
        if (HasFatalFailure())
            return;
        setTarget(ivec2(400, 700));
        globTmpDir = data.root() / "KSCtest";
        fs::create_directories(globTmpDir);
        defaultLibDir = data.appData() / "defaultLib";
        library = data.root() / "library";
        fs::create_directories(library);
        libraryDir = library;
        // Drops status messages queued earlier, so that the first statusTexts() of a test holds
        // nothing from before it.
        takeStatusMessages();
    }

    void TearDown() override
    {
        // Members are destroyed only after TearDown() has run, so the page is released by hand
        // here, while the fixture it was built on still stands.
        page.reset();
        UiFixture::TearDown();
    }

    void build()
    {
        LocalImageLibrary::Options options;
        // The functions read folderAnswer and fileAnswer when they are called, not when the page
        // is built, so a test may change the answer between two actions.
        options.chooseFolder = [this](const fs::path& start) {
            askedFrom.push_back(start);
            return folderAnswer;
        };
        options.chooseImageFile = [this](const fs::path& start, const std::vector<std::string>&) {
            askedFrom.push_back(start);
            return fileAnswer;
        };
        options.addRecentLibraryDir = [this](const fs::path& p) { recent.push_back(p); };
        page = std::make_shared<LocalImageLibrary>(bounds, visible, nullptr, options);
        page->activate();
        page->resize();
    }

    // Frames until every picture asked for is imported or refused.
    void settleImports()
    {
        // Each try runs a frame first and then looks at the state. A failed assertion leaves only
        // this helper; the calling test goes on.
        ASSERT_TRUE(test::waitFor([&] {
            page->update();
            return !page->isImporting();
        }));
    }

    // Frames until the loader has turned every picture into a tile.
    void settle()
    {
        ASSERT_TRUE(test::waitFor([&] {
            page->update();
            return !page->loading;
        }));
        // One frame more after loading has ended, so that work the page leaves for its next frame
        // is done before a test looks.
        page->update();
    }

    // Names come in the order of page->thumbs, so comparing them with a list checks the order of
    // the tiles as well.
    std::vector<std::string> tileNames() const
    {
        std::vector<std::string> names;
        for (const auto& t : page->thumbs)
            names.push_back(t->getName());
        return names;
    }

    // Takes the messages out of the queue: a second call returns only what was said since. Tests
    // call it and drop the result to start from an empty queue.
    std::vector<std::string> statusTexts()
    {
        std::vector<std::string> texts;
        for (const auto& m : takeStatusMessages())
            texts.push_back(m.text);
        return texts;
    }

    static void writePicture(const fs::path& file, int w, int h)
    {
        fw::writeImage(file, test::smoothPicture(w, h));
    }

    // Measured from the page's visible left edge, so the expected values do not depend on where
    // the page lies. The field stands at 23 without the back button and at 53 beside it.
    float fieldX() const { return page->getHeader()->searchField->rect.x1 - visible.x1; }

    // Declared before the page and therefore destroyed after it, in case a test ends with the page
    // still held.
    test::TempDataDir data;
    test::LogCapture log;
    Rectf visible{10.0f, 20.0f, 360.0f, 620.0f};
    Rectf bounds = visible;
    fs::path library;
    // Both answers start as empty paths, which is how a cancelled dialog is played.
    fs::path folderAnswer;
    fs::path fileAnswer;
    // Start folders of both dialogs in one list, in the order they were asked, so back() belongs
    // to the latest dialog.
    std::vector<fs::path> askedFrom;
    std::vector<fs::path> recent;
    std::shared_ptr<LocalImageLibrary> page;
};

TEST_F(LocalImageLibraryTest, theBackButtonShowsBelowTheLibraryFolderAndAFolderTileOpensItsFolder)
{
    fs::create_directories(library / "Sub");
    writePicture(library / "Sub" / "inner.png", 20, 10);
    writePicture(library / "top.png", 20, 10);
    build();
    settle();
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"Sub", "top.png"}));
    EXPECT_TRUE(page->getHeader()->backButton->hidden);
    EXPECT_FLOAT_EQ(fieldX(), 23.0f);
    EXPECT_EQ(page->getHeader()->searchField->format.placeholder, "library");

    auto folderTile = std::dynamic_pointer_cast<FolderThumbnail>(page->thumbs.at(0));
    ASSERT_TRUE(folderTile);
    // A point 40 right of and below the tile's corner. Press and release use the same point, so
    // the gesture is a click and not a drag.
    const ivec2 p(folderTile->position + vec2(40.0f));
    auto press = test::leftPressAt(p.x, p.y);
    page->mouseDown(press);
    auto release = test::releaseAt(p.x, p.y);
    page->mouseUp(release);
    // The click itself only leaves an action pending. The folder changes in the frames that
    // settle() runs next, so the current folder is checked after those.
    EXPECT_EQ(pendingActions(), std::vector<int>{action::ReloadLibrary});
    settle();
    EXPECT_EQ(page->getCurrentFolder(), library / "Sub");
    EXPECT_EQ(tileNames(), std::vector<std::string>{"inner.png"});
    EXPECT_FALSE(page->getHeader()->backButton->hidden);
    EXPECT_FLOAT_EQ(fieldX(), 53.0f);
    EXPECT_EQ(libraryDir, library) << "opening a sub-folder keeps the library";

    // Back: the library folder again, search cleared.
    page->getHeader()->searchField->setText("top");
    const ivec2 back(page->getHeader()->backButton->rect.getCenter());
    // A press alone goes back; no release is sent, unlike for the folder tile above.
    auto backPress = test::leftPressAt(back.x, back.y);
    page->mouseDown(backPress);
    settle();
    EXPECT_EQ(page->getCurrentFolder(), library);
    EXPECT_EQ(page->getSearchText(), "");
    EXPECT_TRUE(page->getHeader()->backButton->hidden);
}

TEST_F(LocalImageLibraryTest, anImportTallerThan1000PixelsIsReducedAndOthersAreCopiedByteForByte)
{
    const fs::path outside = data.root() / "outside";
    fs::create_directories(outside);
    // Twice the limit in height, so both sides are halved: 300 x 2000 becomes 150 x 1000. The next
    // picture is exactly 1000 high, which is not above the limit, so it must stay untouched.
    writePicture(outside / "tall.png", 300, 2000);
    writePicture(outside / "exact.png", 120, 1000);
    writePicture(library / "exact.png", 10, 10);
    build();
    settle();
    statusTexts();

    // Two calls, the second made before the first is waited for. Each call that succeeds gives its
    // own "Image imported." below.
    page->importImages({outside / "tall.png"});
    page->importImages({outside / "exact.png"});
    settleImports();
    const Surface reduced = fw::loadImage(library / "tall.png");
    EXPECT_EQ(reduced.getHeight(), 1000);
    EXPECT_EQ(reduced.getWidth(), 150);
    // The folder held exact.png already: the copy takes the next free name, byte for byte.
    const fs::path copy = library / "exact - 01.png";
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(test::readFileBytes(copy), test::readFileBytes(outside / "exact.png"));
    // The import folder follows the folder the last picture came from.
    EXPECT_EQ(importImgDir, outside);
    EXPECT_EQ(statusTexts(), (std::vector<std::string>{"Image imported.", "Image imported."}));
    // Imported tiles are added at the end in the order they were asked for. Sorted by name, "exact
    // - 01.png" would come first, as a space is below a full stop.
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"exact.png", "tall.png", "exact - 01.png"}));

    // The imported tiles stay when a search is cleared.
    page->setSearchText("tall");
    page->setSearchText("");
    EXPECT_EQ(tileNames().size(), 3u);

    // What is no picture, or no file, or too large a one fails: logged, no tile, and the status
    // line names the file and says why. Nothing of it waits: a FIFO without a writer, or a link
    // to an endless device, is refused without being read.
    { std::ofstream(outside / "notes.png") << "no picture"; }
    // Its owner may read it, so the refusal comes from the kind of file and not from a missing
    // permission.
    ASSERT_EQ(::mkfifo((outside / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", outside / "zero.png");
    {
        // A header claiming 65535 x 65535 pixels of 32 bits (a TGA's: the content, not the
        // name, tells the kind).
        std::string tga(18, '\0');
        // Byte 2 names an uncompressed true-colour picture, bytes 12 to 15 hold width and height
        // as 16-bit numbers, and byte 16 the bits per pixel. Decoded, it would need 65535 x 65535
        // x 4 bytes, about 17 GB, though the file is only 18 bytes long.
        tga[2] = 2;
        tga[12] = tga[13] = tga[14] = tga[15] = static_cast<char>(0xff);
        tga[16] = 32;
        std::ofstream(outside / "huge.png", std::ios::binary) << tga;
    }
    // The last name, gone.png, is never created, which gives the "not found" case.
    const struct {
        const char* name;
        const char* reason;
    } failures[] = {
        {"notes.png", "not a readable picture"},
        {"pipe.png", "not a regular file"},
        {"zero.png", "not a regular file"},
        {"huge.png", "too large"},
        {"gone.png", "not found"},
    };
    std::vector<fs::path> files;
    std::vector<std::string> said;
    // The expected texts are built in the order of the files, so the comparison below also checks
    // that failures are reported in the order asked, one line for each.
    for (const auto& f : failures) {
        files.push_back(outside / f.name);
        said.push_back(std::string("Could not import ") + f.name + ": " + f.reason);
    }
    page->importImages(files);
    settleImports();
    EXPECT_EQ(log.count("Failed to import image:"), 5);
    EXPECT_EQ(tileNames().size(), 3u);
    EXPECT_EQ(statusTexts(), said);
}

TEST_F(LocalImageLibraryTest, theMenuActionsImportOpenReloadAndForgetDeletedFiles)
{
    const fs::path source = data.root() / "source";
    fs::create_directories(source / "nested");
    writePicture(source / "a.png", 20, 10);
    writePicture(source / "b.png", 20, 10);
    writePicture(source / "nested" / "c.png", 20, 10);
    { std::ofstream(source / "readme.txt") << "text"; }
    build();
    settle();
    statusTexts();

    // A cancelled picture dialog imports nothing and keeps the dialog's folder.
    importImgDir = data.root();
    // fileAnswer is still empty here, so this dialog counts as cancelled.
    postAction(action::ImportImage);
    page->update();
    EXPECT_EQ(importImgDir, data.root());
    EXPECT_EQ(askedFrom.back(), data.root());

    fileAnswer = source / "a.png";
    postAction(action::ImportImage);
    page->update();
    settleImports();
    EXPECT_TRUE(fs::exists(library / "a.png"));

    // A folder: its files, not its sub-folders; the text file fails.
    folderAnswer = source;
    postAction(action::ImportFolder);
    page->update();
    settleImports();
    // The folder dialog starts in the library folder, while the picture dialog above started in
    // importImgDir.
    EXPECT_EQ(askedFrom.back(), library);
    // a.png was imported on its own just before, so the folder's copy of it has to take the next
    // free name.
    EXPECT_TRUE(fs::exists(library / "a - 01.png"));
    EXPECT_TRUE(fs::exists(library / "b.png"));
    EXPECT_FALSE(fs::exists(library / "c.png"));
    auto texts = statusTexts();
    // The folder's message is looked for anywhere in the list, but the failure must be the last
    // text.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Images from folder imported."), texts.end());
    EXPECT_EQ(texts.back(), "Could not import readme.txt: not a readable picture");
    // A cancelled folder dialog says nothing was imported by saying nothing.
    folderAnswer.clear();
    postAction(action::ImportFolder);
    page->update();
    EXPECT_TRUE(statusTexts().empty());

    // A deleted file's tile goes with action 54.
    fs::remove(library / "b.png");
    postAction(action::RebuildLibrary);
    // One frame is enough here, without settle(): the tile is gone as soon as the action has been
    // handled.
    page->update();
    for (const auto& name : tileNames())
        EXPECT_NE(name, "b.png");
    EXPECT_TRUE(pendingActions().empty());
}

TEST_F(LocalImageLibraryTest, aFolderThatIsNotThereChangesNothing)
{
    writePicture(library / "kept.png", 20, 10);
    build();
    settle();
    // Building the page may already have noted a folder. Cleared, the list shows only what the two
    // refused calls add, which must be nothing.
    recent.clear();
    // Two ways in and two kinds of bad path: the callback gets a path that does not exist,
    // changeFolder() one that exists but is a file. Each logs one line, hence the count of 2.
    onLibraryFolderChosen.call(data.root() / "gone");
    page->changeFolder(library / "kept.png");
    EXPECT_EQ(libraryDir, library);
    EXPECT_TRUE(recent.empty());
    EXPECT_EQ(page->getCurrentFolder(), library);
    EXPECT_EQ(tileNames(), std::vector<std::string>{"kept.png"});
    EXPECT_EQ(log.count("Library path is not a valid directory"), 2);

    const fs::path other = data.root() / "other";
    fs::create_directories(other);
    // A valid folder takes effect within the call: library, recent list and current folder are
    // checked without a frame in between.
    onLibraryFolderChosen.call(other);
    EXPECT_EQ(libraryDir, other);
    EXPECT_EQ(recent, std::vector<fs::path>{other});
    EXPECT_EQ(page->getCurrentFolder(), other);
}

TEST_F(LocalImageLibraryTest, theDefaultLibraryIsMadeFromTheArchiveAndCompletedWhenShown)
{
    // SetUp() only names this folder and does not create it, so building the page has to fill it
    // from nothing.
    libraryDir = defaultLibDir;
    build();
    settle();
    ASSERT_TRUE(fs::is_directory(defaultLibDir / "Geometric"));
    std::vector<std::string> shipped;
    // Paths relative to the library folder, kept as the list that the remade folder is compared
    // with at the end.
    for (const auto& e : fs::recursive_directory_iterator(defaultLibDir))
        if (e.is_regular_file())
            shipped.push_back(fs::relative(e.path(), defaultLibDir).string());
    EXPECT_GE(shipped.size(), 12u);
    // Unpacked pictures keep their full height; the limit of 1000 pixels holds for imports only.
    int tall = 0;
    for (const auto& name : shipped)
        tall += fw::loadImage(defaultLibDir / name).getHeight() > 1000 ? 1 : 0;
    EXPECT_GE(tall, 2);
    EXPECT_TRUE(page->getHeader()->backButton->hidden);

    // Deleted, added and edited by the user; shown again through the menu's action.
    const std::string edited = "Plasma.png";
    const std::string deleted = "Geometric/Triangles.png";
    fs::remove(defaultLibDir / deleted);
    writePicture(defaultLibDir / "mine.png", 10, 10);
    // A picture 7 pixels wide in place of the shipped one, so the width read later tells whether
    // the user's edit survived.
    writePicture(defaultLibDir / edited, 7, 7);
    // Leaves the default library first, so that the action has to switch back to it.
    libraryDir = library;
    postAction(action::OpenDefaultLibrary);
    page->update();
    EXPECT_EQ(libraryDir, defaultLibDir);
    EXPECT_EQ(recent.back(), defaultLibDir);
    EXPECT_TRUE(fs::exists(defaultLibDir / deleted));
    EXPECT_EQ(log.count("Image Library Update: << " + deleted), 1);
    // With the line above, this shows that the deleted file was the only one written: one update
    // in all, and it names that file. The edited picture was left alone.
    EXPECT_EQ(log.count("Image Library Update: << "), 1);
    EXPECT_TRUE(fs::exists(defaultLibDir / "mine.png"));
    EXPECT_EQ(fw::loadImage(defaultLibDir / edited).getWidth(), 7);

    // Gone as a whole: made again completely.
    page.reset();
    fs::remove_all(defaultLibDir);
    build();
    settle();
    for (const auto& name : shipped)
        EXPECT_TRUE(fs::exists(defaultLibDir / name)) << name;
    // The user's own picture is not in the archive, so it cannot come back.
    EXPECT_FALSE(fs::exists(defaultLibDir / "mine.png"));
}

TEST_F(LocalImageLibraryTest, archiveEntriesThatWouldLeaveTheFolderAreRefused)
{
    const fs::path archive = data.root() / "crafted.zip";
    // Each bad entry holds a real picture, so its path is the only reason to refuse it.
    const std::string png = fw::encodeImage(test::smoothPicture(4, 4), "png");
    ASSERT_TRUE(test::writeZipEntries(archive, {{"../x.png", png},
                                                {"Sub/../../y.png", png},
                                                {"/abs.png", png},
                                                {"a\\..\\..\\z.png", png},
                                                {"..\\w.png", png},
                                                {"Sub/", ""},
                                                {"Sub/ok.png", png}}));
    // Two levels deep, so that an entry climbing out by one level, such as "../x.png", would land
    // in "target", which the walk below still covers.
    const fs::path target = data.root() / "target" / "lib";
    fs::create_directories(target);
    DefaultLibrary::unpack(archive, target, false);
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(data.root()))
        if (e.is_regular_file() && e.path().extension() == ".png")
            written.push_back(fs::relative(e.path(), data.root()).string());
    EXPECT_EQ(written, std::vector<std::string>{"target/lib/Sub/ok.png"});
    // The log also covers "/abs.png", which would end up outside the folders walked above. The
    // entry "Sub/" is a plain folder and is not counted as refused.
    EXPECT_EQ(log.count("Default library entry refused: "), 5);
}

} // namespace
} // namespace ks
