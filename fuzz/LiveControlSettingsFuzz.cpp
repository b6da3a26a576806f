// Feeds arbitrary bytes, when they are JSON, as the settings root to the live control model's
// load: the model keeps its invariants (a current segment that is part A or B, an AB mode of 0
// to 2, values in their ranges), every text it builds is well formed, and what it saves reads
// back into the same model.
#include "FuzzSupport.h"

#include "live/LiveControlVariables.h"
#include "fw/JsonTree.h"

#include <cstdint>
#include <regex>
#include <string>

using namespace ks;
using ks::fuzz::check;

namespace {

// Two digits after "e" run from 00 to 47 without an 8 or 9, or a two-letter name stands there; the
// "s" digit may be missing. "c0xff8000e12s3" and "c0xff8000eDO" match, while upper-case hex digits
// do not.
const std::regex& segmentText()
{
    // Static, so the expression is compiled once and reused for every input of the run.
    static const std::regex text("c0x[0-9a-f]{6}e([0-4][0-7]|DO|ST|PU|FA|FL|CO)(s[0-7])?");
    return text;
}

bool inRange(const LiveControlSegment& s)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, fails
    // too.
    for (float c : {s.color.r, s.color.g, s.color.b})
        if (!(c >= 0.0f && c <= 1.0f))
            return false;
    // The mode has only a lower bound here; for favourites, the text match in checkModel limits it
    // from above.
    return s.mode >= 0 && s.speed >= 0 && s.speed <= 7;
}

void checkModel(const LiveControlVariables& model)
{
    check(model.ABmode >= 0 && model.ABmode <= 2, "the AB mode is 0, 1 or 2");
    check(!model.segments.empty(), "there is a current segment list");
    // Compares the pointers, so a copy with equal values would fail.
    for (const auto& s : model.segments)
        check(s == model.segmentA || s == model.segmentB, "the current list holds parts A and B themselves");
    check(model.getCurrentSegment() != nullptr, "there is a current segment");
    check(model.brightness >= 0 && model.brightness <= 5, "the brightness is an index 0 to 5");
    check(inRange(*model.segmentA) && inRange(*model.segmentB), "both parts are in range");
    check(model.favoriteModes.size() == model.favoriteCount, "the slots stay");
    for (const auto& slot : model.favoriteModes) {
        check(!slot.used || !slot.segments.empty(), "a used slot holds segments");
        for (const auto& s : slot.segments) {
            // A null entry stops the run here, before the next line dereferences it.
            check(s && inRange(*s), "a favourite's segments are in range");
            check(std::regex_match(s->toCommand(), segmentText()), "a favourite's text is well formed");
        }
    }
    // The brightness suffix lies outside the alternation, so both forms must end in it:
    // "mM*B!0*A!0c0xff0000e00b3" carries one segment, the "mA" form two.
    static const std::regex program("(mM\\*B!0\\*A!0" + std::string("c0x[0-9a-f]{6}e([0-4][0-7]|DO|ST|PU|FA|FL|CO)(s[0-7])?") +
                                     "|mA\\*A!0c0x[0-9a-f]{6}e([0-4][0-7]|DO|ST|PU|FA|FL|CO)(s[0-7])?\\*B!0"
                                     "c0x[0-9a-f]{6}e([0-4][0-7]|DO|ST|PU|FA|FL|CO)(s[0-7])?)b[0-5]");
    check(std::regex_match(model.buildProgramCommand(), program), "the program text is well formed");
    static const std::regex random("B0d1000b[0-5]s[0-7]m1");
    check(std::regex_match(model.buildRandomCommand(), random), "the random text is well formed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fw::JsonTree root;
    try {
        root = fw::JsonTree::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const fw::JsonTree::ExcParse&) {
        return 0;
    }
    LiveControlVariables model;
    model.load(root);
    checkModel(model);

    fw::JsonTree saved = fw::JsonTree::makeObject();
    saved.addChild(model.save());
    const std::string text = saved.serialize();
    LiveControlVariables again;
    // Parsed outside any try block: if the model's own output did not parse, the exception would
    // end the run.
    again.load(fw::JsonTree::parse(text));
    checkModel(again);
    fw::JsonTree resaved = fw::JsonTree::makeObject();
    resaved.addChild(again.save());
    // Compared with the first save, not the input, because load may have corrected or dropped what
    // the input held.
    check(resaved.serialize() == text, "what is saved reads back into the same model");
    return 0;
}
