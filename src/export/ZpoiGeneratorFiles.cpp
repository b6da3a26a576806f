// The files of a generation: exported shows, debug output, the text report and the drawings.
#include "export/ZpoiGenerator.h"

#include "core/Constants.h"
#include "core/StatusMessages.h"
#include "formats/DataCache.h"
#include "export/RqExport.h"
#include "fw/Image.h"
#include "fw/Log.h"
#include "fw/SafeFile.h"
#include "utils/SerialUtils.h"
#include "utils/Time.h"

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <system_error>
#include <typeinfo>

namespace ks {

namespace {

namespace fs = std::filesystem;

// Creates the folder and any missing parents. Success is judged by whether a directory stands
// there afterwards, because create_directories also returns false, without an error, when the
// folder already exists.
bool makeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        KS_LOG_E("Cannot create folder " << folder.string() << ": " << ec.message());
    return fs::is_directory(folder, ec);
}

// Turns an exception from the image writer into a logged false, so one picture that fails does not
// stop the files that follow it.
bool writePicture(const Surface& surface, const fs::path& path)
{
    try {
        fw::writeImage(path, surface);
        return true;
    } catch (const std::exception& e) {
        KS_LOG_E("Error write image. " << ", exception type: " << typeid(e).name() << ", what: " << e.what());
        return false;
    }
}

// Paints runs of a show or picture text into `picture`, column by column from its left edge,
// each column's first pixel in the bottom row.
class RunPainter {
public:
    // Keeps a reference to the picture, which must outlive the painter.
    explicit RunPainter(Surface& picture) : picture(picture) {}

    // The position carries over between calls, so one run may span several columns and one column
    // may be built from several runs. With a column height of 3, a run of 4 from a fresh column
    // fills that column and the bottom pixel of the next.
    void paint(int count, uint32_t rgb, int columnHeight)
    {
        const ColorA8u color(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                             static_cast<uint8_t>(rgb), 255);
        for (int i = 0; i < count; ++i) {
            const int row = picture.getHeight() - 1 - y;
            // Pixels outside the picture are dropped, but the position still advances, so later
            // runs keep their place. Rows count from the bottom of the picture, so a block lower
            // than the picture sits on its bottom edge.
            if (x >= 0 && x < picture.getWidth() && row >= 0 && row < picture.getHeight())
                picture.setPixel({x, row}, color);
            if (y + 1 >= columnHeight) {
                ++x;
                y = 0;
            } else {
                ++y;
            }
        }
    }
    // Moves right without painting, so the skipped columns keep the background; the row within the
    // column stays as it is.
    void skipColumns(int n) { x += n; }

private:
    Surface& picture;
    int x = 0;
    int y = 0;
};

// A pixel run line ("136,0xFF0000" once split at "*"): its count and colour.
bool readRun(const std::vector<std::string>& pieces, int& count, uint32_t& rgb)
{
    // A command such as "X136" gives a single piece and is refused here, which lets callers test
    // for a run first and then look at the command letter.
    if (pieces.size() != 2)
        return false;
    count = utils::safeStoi(pieces[0], 0);
    rgb = static_cast<uint32_t>(utils::safeStoul(pieces[1], 0, nullptr, 16));
    return true;
}

} // namespace

// --- folders and texts -------------------------------------------------------------------------

fs::path ZpoiGenerator::makeDebugFolder(const DeviceSegment& segment)
{
    // Outside a file export the member exportFolder is replaced by the debug folder, which is
    // created if needed. In a file export the chosen folder is never created here: if it no longer
    // exists, the result is an empty path.
    if (!exportMode) {
        exportFolder = debugFolder;
        if (!exportFolder.empty())
            makeFolder(exportFolder);
    }
    std::error_code ec;
    if (exportFolder.empty() || !fs::is_directory(exportFolder, ec))
        return {};
    // The group's name cannot lead out of the chosen folder.
    const fs::path folder = exportFolder / (utils::getFileTimestamp() + " " + std::to_string(segment.resolution) +
                                            " " + RqExport::fileNameFor(groupName));
    return makeFolder(folder) ? folder : fs::path();
}

bool ZpoiGenerator::writeTextFile(const std::string& text, const fs::path& path)
{
    if (fw::writeFileSafely(path, text))
        return true;
    KS_LOG_E("Cannot write " << path.string());
    return false;
}

// One millisecond is 256000 units, a second 256000000 and a minute 15360000000. The last group is
// the remainder in 1/256 microsecond, running from 0 to 255, and not a decimal fraction. For
// example, 256000 x 3 + 256 x 4 + 5 gives "00:00:003 004.005". Minutes are not carried into hours.
std::string ZpoiGenerator::formatShowTime(uint64_t v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%02u:%02u:%03u %03u.%03u", static_cast<unsigned>(v / 15360000000ull),
                  static_cast<unsigned>(v / 256000000ull % 60), static_cast<unsigned>(v / 256000ull % 1000),
                  static_cast<unsigned>(v / 256ull % 1000), static_cast<unsigned>(v % 256));
    return text;
}

// The digits after the point count 1/256 microsecond: 640 gives 2 and a remainder of 128, shown as
// "2.128" after padding, which means 2.5 microseconds.
std::string ZpoiGenerator::formatPeriod(uint64_t v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%5llu.%03u", static_cast<unsigned long long>(v / 256),
                  static_cast<unsigned>(v % 256));
    return text;
}

bool ZpoiGenerator::writeZpoiReport(const std::string& text, const DeviceSegment& segment, const fs::path& path)
{
    const double lowerLimit = segment.hardware.getApplicableLimit(false, -1.0);
    std::ostringstream out;
    out << "App version: " << appTitle << appVersion << " " << appPlatform << "\n";
    out << groupName << "\n";
    out << "Target device resolution: " << segment.resolution << " px  " << " Lower scale limit: "
        << static_cast<unsigned>(lowerLimit) << " microseconds\n\n";

    // Running show time in 1/256 microsecond, starting at the play range's start, which is in
    // milliseconds. Each finished block moves it on by its duration.
    uint64_t time = static_cast<uint64_t>(range.start) * 256000ull;
    uint64_t bigP = 0, fineP = 0, spacing = 0, height = 0, length = 0, pixels = 0;
    // Collects the values of a block until its K command, which writes one row; a block without K
    // leaves no row. Pieces must not be empty, since substr(1) throws on an empty string.
    for (const std::string& piece : utils::split(text, "*\n")) {
        if (piece.find(',') != std::string::npos && utils::split(piece, ",").size() == 2) {
            pixels += utils::safeStoul(piece, 0);
            continue;
        }
        const char command = piece[0];
        const uint64_t value = utils::safeStoul(piece.substr(1), 0);
        switch (command) {
        case 'P': bigP = value; break;
        case 'p': fineP = value; break;
        case 'S': spacing = value; break;
        case 'X': height = value; break;
        case 'Z': length = value; break;
        case 'K': {
            // Brings both period forms to 1/256 microsecond: the p value is already in that unit,
            // while P holds whole microseconds. A p value other than 0 wins. With Z 1000 and p
            // 2560, the block lasts 2560000 units, or 10 ms.
            const uint64_t period = fineP != 0 ? fineP : bigP * 256;
            const uint64_t duration = length * period;
            out << formatShowTime(time) << " -> ";
            time += duration;
            // Whole columns in the block, 0 while no height is known. With 410 pixels at height
            // 136, W is 3 and the Px%H field below shows the 2 pixels left over.
            const uint64_t width = height ? pixels / height : 0;
            out << formatShowTime(time) << " | " << formatShowTime(duration) << " || ";
            out << "Z: " << std::setw(6) << length << " | ";
            out << "uS: " << formatPeriod(period) << " | ";
            out << "S: " << std::setw(4) << spacing << " | ";
            out << "W: " << std::setw(5) << width << " | ";
            out << "H: " << std::setw(3) << height << " | ";
            out << "Px%H: " << std::setw(2) << (height ? pixels % height : 0) << " | ";
            // How often the picture with its spacing fits into the block's length, kept as a
            // fraction: Z 1000 with W 8 and S 2 gives 100, while Z 1005 gives 100.5.
            out << "NoR: " << std::setw(9) << static_cast<double>(length) / static_cast<double>(width + spacing)
                << " | ";
            if (fineP != 0) {
                if (fineP > 16000000)
                    out << "Exceeded scale: *p" << fineP << " ";
                // The limit is in microseconds, so it is scaled by 256 to compare with p; the P
                // branch below compares it directly.
                if (static_cast<double>(fineP) < lowerLimit * 256.0)
                    out << "Under limit scale! ";
            } else {
                out << "BIG PERIOD *P ";
                if (bigP > 16000000)
                    out << "Exceeded scale: *P" << bigP << " ";
                if (static_cast<double>(bigP) < lowerLimit)
                    out << "Under limit scale! ";
            }
            out << "\n";
            // Height is left out on purpose of this reset, so an X value holds for later blocks
            // until another replaces it. The rest must be cleared: leftover pixels would add to
            // the next block's width, and a leftover p would override its P.
            bigP = fineP = spacing = length = pixels = 0;
            break;
        }
        default: break;
        }
    }
    return writeTextFile(out.str(), path);
}

// --- drawings ----------------------------------------------------------------------------------

bool ZpoiGenerator::saveZpoiAsImage(const std::string& text, const fs::path& path)
{
    // Works in two passes over the same lines, first measuring the picture and then painting it.
    // Both must treat runs, X and S alike, or the drawing no longer fits the measured size.
    const auto lines = utils::split(text, "\n");
    int width = 0, height = 0;
    {
        int h = 0, position = 0;
        for (const auto& line : lines) {
            const auto pieces = utils::split(line, "*,\n");
            int count = 0;
            uint32_t rgb = 0;
            if (readRun(pieces, count, rgb)) {
                position += count;
                // Counts only completed columns and carries the rest over: at height 136, a run of
                // 240 adds one column and leaves 104. The test for h keeps the loop from running
                // forever before the first X.
                while (h > 0 && position >= h) {
                    ++width;
                    position -= h;
                }
            } else if (pieces.size() == 1 && pieces[0][0] == 'X') {
                h = utils::safeStoi(pieces[0].substr(1), 0);
                // The tallest block sets the picture's height.
                height = std::max(height, h);
            } else if (pieces.size() == 1 && pieces[0][0] == 'S') {
                width += utils::safeStoi(pieces[0].substr(1), 0);
            }
        }
    }
    KS_LOG_I("Width = " << width << " Height = " << height);
    // Text that holds neither a full column nor spacing counts as a failure, so a caller with an
    // empty show must not ask for a drawing.
    if (width <= 0 || height <= 0) {
        KS_LOG_E("Error write image. Nothing to draw in " << path.string());
        return false;
    }
    Surface picture(width, height, false);
    // Dark grey rather than black, so spacing columns and unpainted rows can be told from black
    // pixels.
    picture.fill(ColorA8u(20, 20, 20, 255));
    RunPainter painter(picture);
    int h = 0;
    for (const auto& line : lines) {
        const auto pieces = utils::split(line, "*,\n");
        int count = 0;
        uint32_t rgb = 0;
        if (readRun(pieces, count, rgb))
            painter.paint(count, rgb, h);
        else if (pieces.size() == 1 && pieces[0][0] == 'X')
            h = utils::safeStoi(pieces[0].substr(1), 0);
        else if (pieces.size() == 1 && pieces[0][0] == 'S')
            painter.skipColumns(utils::safeStoi(pieces[0].substr(1), 0));
    }
    KS_LOG_I("Write image");
    return writePicture(picture, path);
}

bool ZpoiGenerator::saveZpoi2AsImage(const std::string& text, const fs::path& path)
{
    const auto lines = utils::split(text, "\n");
    if (lines.size() <= 3)
        return false;
    // The second line gives the height and the third the width, each after two leading characters.
    // These sizes are used as they stand, without measuring the runs; pixels beyond them are
    // dropped by the painter.
    const int height = lines[1].size() > 2 ? utils::safeStoi(lines[1].substr(2), 0) : 0;
    const int width = lines[2].size() > 2 ? utils::safeStoi(lines[2].substr(2), 0) : 0;
    if (height <= 0 || width <= 0)
        return false;
    Surface picture(width, height, false);
    picture.fill(ColorA8u(20, 20, 20, 255));
    RunPainter painter(picture);
    // Runs start at the fourth line, and the last line is left out. Lines that are not runs are
    // passed over.
    for (size_t i = 3; i + 1 < lines.size(); ++i) {
        int count = 0;
        uint32_t rgb = 0;
        if (readRun(utils::split(lines[i], "*,\n"), count, rgb))
            painter.paint(count, rgb, height);
    }
    return writePicture(picture, path);
}

// --- file sets ---------------------------------------------------------------------------------

std::string ZpoiGenerator::exportResultText(bool secondGeneration, bool written, const std::string& groupName)
{
    const std::string kind = secondGeneration ? "Zpoi2" : "Zpoi";
    const std::string prop = RqExport::shownPropNames({groupName});
    return written ? kind + " data of " + prop + " exported." : kind + " data export of " + prop + " failed.";
}

bool ZpoiGenerator::exportZpoiFiles(const std::string& text, const DeviceSegment& segment)
{
    const fs::path folder = makeDebugFolder(segment);
    // Only a file export reports to the status line; with debug output the caller learns of the
    // failure from the return value alone.
    if (folder.empty()) {
        if (exportMode)
            pushStatusMessage(exportResultText(false, false, groupName), true);
        return false;
    }
    const std::string name = folder.filename().string();
    bool written = writeTextFile(text, folder / (name + ".zpoi"));
    // The write comes before "&& written" here and in the steps below, so every file is still
    // attempted after an earlier one failed. The other order would skip it.
    written = writeZpoiReport(text, segment, folder / (name + ".log")) && written;
    // An empty show has nothing to draw.
    if (!text.empty())
        written = saveZpoiAsImage(text, folder / (name + ".png")) && written;

    const fs::path pictures = folder / (name + " images");
    if (!makeFolder(pictures)) {
        if (exportMode)
            pushStatusMessage(exportResultText(false, false, groupName), true);
        return false;
    }
    // The elements are collected anew, and their pictures are numbered from 0 in the order
    // returned.
    const auto elements = getExportableElements(segment);
    for (size_t i = 0; i < elements.size(); ++i)
        written = writePicture(elements[i]->surface, pictures / (std::to_string(i) + ".png")) && written;

    // The result takes the place of the progress text at once.
    if (exportMode)
        pushStatusMessage(exportResultText(false, written, groupName), true);
    return written;
}

bool ZpoiGenerator::exportZpoi2Files(const DeviceSegment& segment)
{
    const fs::path folder = makeDebugFolder(segment);
    // The cast gives null when this generation's cache is missing or of another kind; the export
    // then fails, though its folder has already been made.
    auto description = std::dynamic_pointer_cast<Zpoi2Cache>(cache);
    if (folder.empty() || !description || !imageCache) {
        if (exportMode)
            pushStatusMessage(exportResultText(true, false, groupName), true);
        return false;
    }
    bool written = true;
    int n = 0;
    for (const auto& image : imageCache->getImages()) {
        // A picture element is named by its file, which lies in this run's temporary folder:
        // only the file's own name means anything to the user.
        std::string name = fs::path(image->name).filename().string();
        // Removes an ending of a dot and three characters: "logo.png" becomes "logo", while
        // "a.jpeg" stays whole.
        if (name.size() >= 4 && name[name.size() - 4] == '.')
            name.erase(name.size() - 4);
        char number[16];
        // Numbers start at 001 and follow the cache's order, so pictures of the same name still
        // get separate files.
        std::snprintf(number, sizeof(number), "%03d", ++n);
        // Picture names come from the show: they cannot lead out of the folder either.
        const std::string base = std::string(number) + " - " + image->contentKey.toHexString() + " " +
                                 RqExport::fileNameFor(name);
        written = writeTextFile(image->text, folder / (base + ".zpoi")) && written;
        // A picture text too short to draw, or without a usable size, makes the whole export count
        // as failed, although the remaining files are still written.
        written = saveZpoi2AsImage(image->text, folder / (base + ".png")) && written;
    }
    written = writeTextFile(imageCache->getLog(), folder / "imgCache.log") && written;
    written = writeTextFile(description->getLog(), folder / "elmntCache.log") && written;
    written = writeTextFile(description->getShowJson({}).serialize(), folder / "show.json") && written;

    if (exportMode)
        pushStatusMessage(exportResultText(true, written, groupName), true);
    return written;
}

} // namespace ks
