// Feeds arbitrary JSON text to the reader of a project's custom preview layout: it must never
// crash, and a layout written and read back keeps its modes, flags and placement (geometry only
// when some entry is placed by hand, as the writer leaves it out otherwise).
#include "FuzzSupport.h"

#include "fw/JsonTree.h"
#include "model/TrackViewOptions.h"

#include <cmath>
#include <cstdint>
#include <string>

using namespace ks;
using ks::fuzz::check;

namespace {

bool finite(const TrackViewItem::UiParams& p)
{
    return std::isfinite(p.size.x) && std::isfinite(p.size.y) && std::isfinite(p.position.x) &&
           std::isfinite(p.position.y) && std::isfinite(p.rotation);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fw::JsonTree json;
    try {
        json = fw::JsonTree::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const fw::JsonTree::ExcParse&) {
        return 0;
    }
    const auto params = TrackViewOptions::readUiParams(json);

    fw::JsonTree root = fw::JsonTree::makeObject();
    root.addChild(TrackViewOptions::toJson(params));
    const auto back = TrackViewOptions::readUiParams(fw::JsonTree::parse(root.serialize()));
    check(back.size() == params.size(), "one entry back per entry written");
    const bool geometry = !TrackViewOptions::isAutosetup(params);
    for (size_t i = 0; i < params.size(); ++i) {
        const auto& a = params[i];
        const auto& b = back[i];
        check(a.mode == b.mode && a.reverse == b.reverse && a.flip == b.flip && a.autosetup == b.autosetup,
              "modes and flags come back");
        if (geometry && finite(a))
            check(a.size == b.size && a.position == b.position && a.rotation == b.rotation, "placement comes back");
    }
    return 0;
}
