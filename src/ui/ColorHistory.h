#pragma once
// The process-wide list of recently used colours, most recent first, at most 12 long. Colour
// editors add the colour they edited; the settings and every project save and load it under
// "colorHistory". Two colours are the same entry when their channels agree at 8 bits
// (truncated). No lock of its own: the main thread uses it, and the project reader and writer
// call load and save only while they hold the project guard the frame loop also takes.
#include "fw/Color.h"
#include "fw/JsonTree.h"

#include <deque>
#include <memory>

namespace ks {

class ColorHistory {
public:
    static constexpr unsigned capacity = 12;
    static constexpr const char* key = "colorHistory";

    // The one instance, made on first use and kept until the process ends.
    static std::shared_ptr<ColorHistory> get();

    // Moves an equal entry (8-bit identity) to the front with the new exact value, or puts the
    // colour in front and drops the oldest when the list is full.
    void add(const Color& color);
    // The array "colorHistory", oldest colour first, so that loading it rebuilds the order.
    fw::JsonTree save() const;
    // Adds the colours of `parent`'s "colorHistory" in file order on top of the list; an entry
    // without "r", "g" or "b" is skipped. Nothing when the key is missing or not an array.
    void load(const fw::JsonTree& parent);

    // Front = most recent.
    std::deque<Color> colors;

    ColorHistory();
};

// Integer parts of channel x 255, the identity of the recent and favourite colours.
bool sameColor8Bit(const Color& a, const Color& b);

} // namespace ks
