#pragma once
// The note a run writes into its mark (RunMark::note) while it holds unsaved work, read by the
// start after a kill that took no autosave: the show's file name (empty for an untitled show)
// and since when it is unsaved. The name goes with its length, so that any file name, line
// breaks and all, reads back whole; the older form, a line each, still reads. Any thread.
#include <optional>
#include <string>

namespace ks {

struct UnsavedWork {
    std::string show;
    std::string since;
};

// "unsaved <bytes of show>\n<show>\n<since>\n"; `since` holds no line break.
std::string unsavedWorkNoteText(const UnsavedWork& work);
// None for anything that is not a note: an empty mark, "settled", a broken or cut note.
std::optional<UnsavedWork> parseUnsavedWorkNote(const std::string& text);

} // namespace ks
