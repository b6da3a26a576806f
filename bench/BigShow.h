#pragma once
// The large show of the open and save benchmarks, and the application in this process to open
// and save it in. The show: `groups` advanced fans (four LED strips, so four tracks each), every
// track `perTrack` picture elements of one second, over 50 distinct noisy 1000 x 600 pictures.
// It is written as a project archive and kept unpacked beside it, so that `zip -r` of the same
// files can be timed in the same run. The application runs headless with its frame loop paced
// at 60 frames per second by the benchmark, as the running application paces it.
#include "app/KsChoreon.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/ViewState.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "props/DeviceConfig.h"
#include "support/FakeClock.h"
#include "support/SyntheticInput.h"
#include "support/TempDataDir.h"
#include "zip/ZipWriter.h"

#include "fw/Dialogs.h"
#include "fw/Image.h"
#include "fw/JsonTree.h"

#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ks::bench {

namespace fs = std::filesystem;

inline constexpr int kPictures = 50;
inline constexpr int kTracks = 4;

// Peak resident memory of this process since the last reset, in bytes.
inline double peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) * 1024.0;
    }
    return 0.0;
}

// Gives freed memory back first, so that the peak that follows belongs to what runs next.
inline void resetPeakResident()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A smooth picture under strong noise: its PNG is about as large as its pixels, like a photo's.
inline Surface noisyPicture(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-40, 40);
    Surface s(w, h, false);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            auto at = [&](int base) { return static_cast<std::uint8_t>(std::clamp(base + noise(random), 0, 255)); };
            s.setPixel({x, y}, {at(x * 255 / w), at(y * 255 / h), at(static_cast<int>(seed * 37 % 256)), 255});
        }
    }
    return s;
}

inline std::string pictureName(int p)
{
    return "picture " + std::to_string(p) + ".png";
}

struct BigShowFiles {
    fs::path archive;
    // The archive's content unpacked: "project.ks3" and "images/".
    fs::path unpacked;
    int groups = 0;
    int elements = 0;
};

// A show of `groups` fans whose elements take the pictures in `folder`/"pictures" in turn, written
// as the archive `name`.ksp and unpacked beside it. The pictures are deflated on several threads,
// as a save does.
inline BigShowFiles writeShow(const fs::path& folder, const std::string& name, const std::vector<std::string>& pictures,
                              int groups, int perTrack)
{
    BigShowFiles show;
    show.groups = groups;
    show.elements = groups * kTracks * perTrack;
    show.unpacked = folder / name;
    show.archive = folder / (name + ".ksp");
    const int count = static_cast<int>(pictures.size());
    fs::create_directories(show.unpacked / "images");
    for (const std::string& picture : pictures)
        fs::copy_file(folder / "pictures" / picture, show.unpacked / "images" / picture,
                      fs::copy_options::overwrite_existing);

    fw::JsonTree root = fw::JsonTree::makeObject();
    fw::JsonTree groupList = fw::JsonTree::makeArray("trackGroups");
    for (int g = 0; g < groups; ++g) {
        fw::JsonTree group = fw::JsonTree::makeObject();
        group.addChild(fw::JsonTree("name", "Fan " + std::to_string(g + 1)));
        fw::JsonTree device = fw::JsonTree::makeObject("deviceConfig");
        DeviceConfig(26).writeJson(device);
        group.addChild(std::move(device));
        fw::JsonTree tracks = fw::JsonTree::makeArray("tracks");
        for (int t = 0; t < kTracks; ++t) {
            fw::JsonTree elements = fw::JsonTree::makeArray("elements");
            for (int i = 0; i < perTrack; ++i) {
                fw::JsonTree e = fw::JsonTree::makeObject();
                e.addChild(fw::JsonTree("type", 1));
                e.addChild(fw::JsonTree("startTime", i * 1000));
                e.addChild(fw::JsonTree("endTime", (i + 1) * 1000));
                e.addChild(fw::JsonTree("id", (g + t + i) % count));
                e.addChild(fw::JsonTree("scale", 1.0));
                e.addChild(fw::JsonTree("spacing", 0.0));
                e.addChild(fw::JsonTree("lockSizing", false));
                elements.addChild(std::move(e));
            }
            fw::JsonTree track = fw::JsonTree::makeObject();
            track.addChild(std::move(elements));
            tracks.addChild(std::move(track));
        }
        group.addChild(std::move(tracks));
        groupList.addChild(std::move(group));
    }
    root.addChild(std::move(groupList));
    fw::JsonTree images = fw::JsonTree::makeArray("images");
    for (int p = 0; p < count; ++p) {
        fw::JsonTree item = fw::JsonTree::makeObject();
        item.addChild(fw::JsonTree("name", pictures[static_cast<size_t>(p)]));
        item.addChild(fw::JsonTree("id", p));
        images.addChild(std::move(item));
    }
    root.addChild(std::move(images));
    root.addChild(fw::JsonTree::makeObject("music"));
    root.addChild(fw::JsonTree::makeObject("video"));
    fw::JsonTree solution = fw::JsonTree::makeObject("solution");
    solution.addChild(fw::JsonTree("start", 0));
    solution.addChild(fw::JsonTree("end", perTrack * 1000));
    solution.addChild(fw::JsonTree("repeat", false));
    root.addChild(std::move(solution));
    root.addChild(fw::JsonTree::makeObject("markers"));
    root.addChild(fw::JsonTree("formatVersion", 5));
    root.write(show.unpacked / "project.ks3");

    std::vector<std::pair<std::string, fs::path>> entries = {{"project.ks3", show.unpacked / "project.ks3"}};
    for (const std::string& picture : pictures)
        entries.emplace_back("images/" + picture, show.unpacked / "images" / picture);
    std::vector<std::future<ZipWriter::Deflated>> deflated;
    for (const auto& entry : entries)
        deflated.push_back(std::async(std::launch::async, [file = entry.second] {
            std::ifstream in(file, std::ios::binary);
            return ZipWriter::deflate(in);
        }));
    ZipWriter zip;
    zip.open(show.archive.string());
    for (size_t i = 0; i < entries.size(); ++i)
        zip.addDeflatedEntry(entries[i].first.c_str(), deflated[i].get());
    zip.close();
    return show;
}

// The pictures are made once per folder and shared by the shows written into it.
inline BigShowFiles writeBigShow(const fs::path& folder, int groups, int perTrack)
{
    const fs::path pictures = folder / "pictures";
    std::vector<std::string> names;
    for (int p = 0; p < kPictures; ++p)
        names.push_back(pictureName(p));
    if (!fs::exists(pictures / names.back())) {
        fs::create_directories(pictures);
        for (int p = 0; p < kPictures; ++p)
            fw::writeImage(pictures / names[static_cast<size_t>(p)], noisyPicture(1000, 600, static_cast<unsigned>(p + 1)));
    }
    return writeShow(folder, "show-" + std::to_string(groups * kTracks * perTrack), names, groups, perTrack);
}

// A photo-like RGB PNG of `w` x `h` (a smooth field under strong noise, nearly incompressible)
// written with zlib at its fastest level: large pictures are made in seconds, not minutes.
inline void writeNoisyPng(const fs::path& file, int w, int h, unsigned seed)
{
    const size_t row = static_cast<size_t>(w) * 3 + 1;
    std::vector<unsigned char> raw(row * static_cast<size_t>(h));
    std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
    for (int y = 0; y < h; ++y) {
        unsigned char* p = raw.data() + row * static_cast<size_t>(y);
        *p++ = 0; // no filter
        for (int x = 0; x < w; ++x) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            const int base[3] = {x * 255 / w, y * 255 / h, static_cast<int>(seed * 37 % 256)};
            for (int c = 0; c < 3; ++c)
                *p++ = static_cast<unsigned char>(std::clamp(base[c] + static_cast<int>((state >> (8 * c)) & 63) - 32, 0, 255));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 1);
    std::ofstream out(file, std::ios::binary);
    auto be32 = [&out](std::uint32_t v) {
        const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
        out.write(b, 4);
    };
    auto chunk = [&](const char* type, const unsigned char* data, size_t size) {
        be32(static_cast<std::uint32_t>(size));
        out.write(type, 4);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
        crc = crc32_z(crc, data, size);
        be32(static_cast<std::uint32_t>(crc));
    };
    out.write("\x89PNG\r\n\x1a\n", 8);
    const unsigned char header[13] = {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                                      static_cast<unsigned char>(w >> 8),  static_cast<unsigned char>(w),
                                      static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
                                      static_cast<unsigned char>(h >> 8),  static_cast<unsigned char>(h),
                                      8, 2, 0, 0, 0};
    chunk("IHDR", header, sizeof header);
    chunk("IDAT", packed.data(), packedSize);
    chunk("IEND", nullptr, 0);
}

// `count` pictures of `side` x `side` in one show: 1 fan whose tracks take them in turn.
inline BigShowFiles writeLargePictureShow(const fs::path& folder, int count, int side)
{
    const fs::path pictures = folder / "pictures";
    fs::create_directories(pictures);
    std::vector<std::string> names;
    std::vector<std::future<void>> writing;
    for (int p = 0; p < count; ++p) {
        names.push_back("large " + std::to_string(p) + ".png");
        if (!fs::exists(pictures / names.back()))
            writing.push_back(std::async(std::launch::async, [file = pictures / names.back(), side, p] {
                writeNoisyPng(file, side, side, static_cast<unsigned>(p + 1));
            }));
    }
    for (auto& w : writing)
        w.get();
    return writeShow(folder, "large-" + std::to_string(count), names, 1, count);
}

// Seconds that `zip -r` takes to pack the unpacked show into a new archive.
inline double zipSeconds(const BigShowFiles& show)
{
    const fs::path out = show.unpacked.parent_path() / "zip-r.zip";
    fs::remove(out);
    const std::string command = "cd '" + show.unpacked.string() + "' && zip -qr '" + out.string() + "' project.ks3 images";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove(out);
    return status == 0 ? seconds : -1.0;
}

// Seconds that `unzip` takes to unpack the archive into a new folder.
inline double unzipSeconds(const BigShowFiles& show)
{
    const fs::path out = show.unpacked.parent_path() / "unzip-out";
    fs::remove_all(out);
    const std::string command = "unzip -qo '" + show.archive.string() + "' -d '" + out.string() + "'";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove_all(out);
    return status == 0 ? seconds : -1.0;
}

// The application started in this process, headless, past its splash.
class RunningApp {
public:
    RunningApp()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        fw::Display::overrideDisplays(std::vector{fw::Display(0, {0, 0}, {1920, 1080})});
        // The save dialog answers with `answer`.
        fw::dialogs::setRunner([this](const std::vector<std::string>&) {
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer.string() + "\n"};
        });
        KsChoreon::Options options;
        options.updateCheck.url = "http://127.0.0.1:1/ksupdate/version.json";
        app = std::make_unique<KsChoreon>(options);
        app->setClock(clock.fn());
        started = app->startUp("KsChoreon", {"KsChoreon"}, KsChoreon::prepareSettings);
        if (!started)
            return;
        app->stepFrame();
        app->stepFrame();
        clock.advance(1.6);
        while (app->getStartupState() != KsChoreon::StateRunning)
            app->stepFrame();
        app->stepFrame();
    }

    ~RunningApp()
    {
        if (app)
            app->shutDown();
    }

    // Frames at 60 per second, the application's clock moving with them, until `done` holds
    // after a frame; false after `limit`.
    bool framesUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(600))
    {
        using steady = std::chrono::steady_clock;
        const auto frame = std::chrono::microseconds(16667);
        const auto until = steady::now() + limit;
        auto next = steady::now();
        for (;;) {
            clock.advance(1.0 / 60.0);
            app->stepFrame();
            if (done())
                return true;
            if (steady::now() > until)
                return false;
            next += frame;
            std::this_thread::sleep_until(next);
        }
    }

    // Drops the archive on the window and runs frames until the whole show is in and drawn.
    bool open(const BigShowFiles& show)
    {
        test::sendFileDrop({show.archive});
        const auto tree = app->getProjectTree();
        bool whole = false;
        return framesUntil([&] {
            // The frame after the one that saw the whole show has drawn it.
            if (whole)
                return true;
            if (tree->loadRunning)
                return false;
            whole = groupCount() == show.groups && elementCount() == show.elements;
            return false;
        });
    }

    // Save As through the File menu's action, the dialog answering `target`; frames until it
    // completed.
    bool saveAs(const fs::path& target)
    {
        answer = target;
        postAction(action::SaveAs);
        projectSaved = false;
        return framesUntil([&] { return projectSaved && app->getProjectTree()->getRunningSaves() == 0; });
    }

    // An empty show, its memory given back.
    void newShow()
    {
        projectSaved = true;
        postAction(action::NewProject);
        app->stepFrame();
    }

    int groupCount() { return static_cast<int>(app->getTrackList()->getGroups(true).size()); }

    int elementCount()
    {
        int n = 0;
        for (const auto& g : app->getTrackList()->getGroups(true))
            for (const auto& t : g->getTracks())
                n += static_cast<int>(t->getElements().size());
        return n;
    }

    test::TempDataDir data;
    test::FakeClock clock{1.0};
    std::unique_ptr<KsChoreon> app;
    bool started = false;
    fs::path answer;
};

} // namespace ks::bench
