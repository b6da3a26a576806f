// Feeds arbitrary bytes as a ".ksc" favourites file to the import of the main list, and the
// same bytes, when they are JSON, to the recent colours' reader: a file that does not read
// leaves the list exactly as it was, a list read from a file writes and reads back unchanged,
// and the recent list stays at most twelve colours long and survives its own round trip.
#include "FuzzSupport.h"

#include "core/StatusMessages.h"
#include "ui/ColorHistory.h"
#include "ui/FavoriteColors.h"
#include "fw/JsonTree.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace ks;
using ks::fuzz::check;

namespace {

bool sameList(const FavoriteColors::List& a, const FavoriteColors::List& b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].used != b[i].used)
            return false;
        if (a[i].used && !(a[i].color == b[i].color))
            return false;
    }
    return true;
}

std::vector<Color> listOf(const ColorHistory& h)
{
    return {h.colors.begin(), h.colors.end()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The application takes the messages every frame; left here they would grow without end and
    // read as a leak of every input.
    struct TakeMessages {
        ~TakeMessages() { takeStatusMessages(); }
    } takeMessages;
    auto store = FavoriteColors::get();
    store->load(fw::JsonTree::makeObject());
    store->getColors()[17] = FavoriteColor{Color(0.3f, 0.2f, 0.1f), true};
    const FavoriteColors::List before = store->getColors();

    const auto file = fuzz::writeScratch("in.ksc", data, size);
    if (!store->importFile(file, false)) {
        check(sameList(store->getColors(), before), "a file that does not read leaves the list alone");
    } else {
        const FavoriteColors::List loaded = store->getColors();
        fw::JsonTree saved = fw::JsonTree::makeObject();
        store->save(saved);
        store->load(fw::JsonTree::parse(saved.serialize()));
        check(sameList(store->getColors(), loaded), "a list read from a file writes and reads back unchanged");
    }

    fw::JsonTree tree;
    try {
        tree = fw::JsonTree::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const fw::JsonTree::ExcParse&) {
        return 0;
    }
    ColorHistory history;
    history.load(tree);
    check(history.colors.size() <= ColorHistory::capacity, "the recent list holds at most twelve colours");
    fw::JsonTree file2 = fw::JsonTree::makeObject();
    file2.addChild(history.save());
    ColorHistory again;
    again.load(fw::JsonTree::parse(file2.serialize()));
    check(listOf(again) == listOf(history), "the recent list reads back as it was written");
    return 0;
}
