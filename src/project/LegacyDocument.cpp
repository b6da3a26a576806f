/*
 * Parses the text once and copies its keys into a LegacyDocument in a fixed order: sound flag,
 * music, "buff", "devType", "compo", then the play range. The nested try blocks decide how far a
 * failure reaches: a bad music name costs only the music, a bad range only the range, and other
 * failures end the read.
 */
#include "project/LegacyDocument.h"

namespace ks {
namespace {

constexpr bool anyCase = true;

const fw::JsonTree& child(const fw::JsonTree& tree, const std::string& key)
{
    return tree.getChild(key, anyCase);
}

void readCompo(const fw::JsonTree& root, LegacyDocument& d)
{
    const fw::JsonTree& compo = child(root, "compo");
    const fw::JsonTree& ids = child(compo, "sourceId");
    const fw::JsonTree& starts = child(compo, "startTime");
    const fw::JsonTree& ends = child(compo, "endTime");
    const fw::JsonTree& scales = child(compo, "scale");
    const fw::JsonTree& spacings = child(compo, "spacing");
    const fw::JsonTree* locks = compo.hasChild("lock", anyCase) ? &child(compo, "lock") : nullptr;
    d.hasCompo = true;
    // "sourceId" sets the number of elements. Each one is stored after its last value is read, so
    // a failure at index 2 leaves elements 0 and 1.
    for (size_t i = 0; i < ids.getNumChildren(); ++i) {
        LegacyElement e;
        e.sourceId = ids.getChild(i).getValue<int>();
        e.startTime = starts.getChild(i).getValue<double>();
        e.endTime = ends.getChild(i).getValue<double>();
        e.scale = scales.getChild(i).getValue<double>();
        e.spacing = spacings.getChild(i).getValue<double>();
        e.locked = locks ? locks->getChild(i).getValue<bool>() : false;
        d.elements.push_back(e);
    }
}

} // namespace

LegacyDocument readLegacyDocument(const std::string& text)
{
    LegacyDocument d;
    fw::JsonTree root;
    try {
        root = fw::JsonTree::parse(text);
        d.soundLoaded = child(root, "soundLoaded").getValue<bool>();
        if (*d.soundLoaded) {
            try {
                d.music = child(root, "music").getValue<std::string>();
            } catch (...) {
                d.musicError = std::current_exception();
            }
        }
        // Filled aside, so a broken item leaves `d.buff` unset instead of half a list.
        std::vector<std::string> buff;
        for (const auto& item : child(root, "buff"))
            buff.push_back(item.getValue<std::string>());
        d.buff = std::move(buff);
        d.devType = child(root, "devType").getValue<int>();
        readCompo(root, d);
    } catch (...) {
        d.error = std::current_exception();
        return d;
    }
    try {
        // Both are read before either is stored, so the record holds the whole range or none of
        // it.
        const double end = child(root, "timeActive").getValue<double>();
        const double start = child(root, "timeActiveStart").getValue<double>();
        d.timeActive = end;
        d.timeActiveStart = start;
    } catch (...) {
        d.rangeError = std::current_exception();
    }
    return d;
}

} // namespace ks
