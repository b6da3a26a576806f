#pragma once
// Which view takes the keyboard actions: 0 the timeline's track area, 1 the custom preview
// monitor. The timeline and the preview write it on a press inside them; the track list reads it
// when it takes a key action. Main thread.
namespace ks {

struct KeyPriority {
    static int& get();
};

} // namespace ks
