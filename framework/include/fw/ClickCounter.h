#pragma once
// Presses of a mouse button in a row, counted by the times the window system stamped them when
// they happened. The application may take two presses in one slow frame or two frames apart: a
// count made from when a frame takes them would split double clicks on a busy machine and join
// presses that were far apart.
#include <glm/vec2.hpp>

#include <cstdint>

namespace ks::fw {

// A press as the window system reported it: its button (1 left, 2 middle, 3 right), its time in
// milliseconds of the window system's clock (which wraps), its place in window pixels.
struct StampedPress {
    unsigned button = 0;
    uint32_t timeMs = 0;
    glm::ivec2 pos{0, 0};
};

class ClickCounter {
public:
    // A second press of the same button within this time and distance of the one before
    // continues the row.
    static constexpr uint32_t doubleClickMs = 300;
    static constexpr int radius = 5;

    // The press's place in its row: 1, 2 on the second press of a double click, 3 on a third...
    int press(const StampedPress& press);

private:
    StampedPress last_;
    int count_ = 0;
};

} // namespace ks::fw
