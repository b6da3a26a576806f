#pragma once
// Progress and state of a running project open or import, shared by the worker that does the
// work, the project tree that finishes it on the main thread and the loading dialog. Every
// field is read and written only while `mutex` is held.
#include <mutex>
#include <string>

namespace ks {

struct LoadControl {
    // 0 idle, 1 open started, 2 open reading, 3 import running, 4 cancel requested,
    // 5 cancelled, 6 import finished, 7 open finished.
    int state = 0;
    int total = 0;
    int done = 0;
    // Progress text of the states other than 1 and 4.
    std::string text;
    std::mutex mutex;
    // Dots (0 to 3) after the animated text; advanced once every 30 frames.
    int dots = 0;
    int frames = 0;
};

} // namespace ks
