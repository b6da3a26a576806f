/*
 * Turns an unsaved-work record into note text and back. The writer puts the byte count of the show
 * name ahead of it, so the reader takes the name by count and not by looking for a line break. The
 * reader tells the two forms apart by the character after the head word: a line break means the
 * older form, a space the sized one.
 */
#include "files/UnsavedWorkNote.h"

namespace ks {
namespace {

constexpr const char* head = "unsaved";
// A file name has at most 255 bytes; a length of more digits is no note.
constexpr size_t maxLengthDigits = 5;

// The rest from `at` is one line, "<since>\n".
std::optional<std::string> lastLine(const std::string& text, size_t at)
{
    const size_t end = text.find('\n', at);
    // The line break must be the last byte, so a note cut short and a note with text after it are
    // both refused.
    if (end == std::string::npos || end + 1 != text.size())
        return std::nullopt;
    return text.substr(at, end - at);
}

} // namespace

std::string unsavedWorkNoteText(const UnsavedWork& work)
{
    return std::string(head) + " " + std::to_string(work.show.size()) + "\n" + work.show + "\n" + work.since + "\n";
}

std::optional<UnsavedWork> parseUnsavedWorkNote(const std::string& text)
{
    const std::string older = std::string(head) + "\n";
    const std::string sized = std::string(head) + " ";
    UnsavedWork work;
    if (text.starts_with(older)) {
        // "unsaved\n<show>\n<since>\n"
        const size_t show = older.size();
        const size_t end = text.find('\n', show);
        if (end == std::string::npos)
            return std::nullopt;
        work.show = text.substr(show, end - show);
        // When the text stops right after the show's line, the search starts at the end of the
        // text, finds nothing and gives none.
        const std::optional<std::string> since = lastLine(text, end + 1);
        if (!since)
            return std::nullopt;
        work.since = *since;
        return work;
    }
    if (!text.starts_with(sized))
        return std::nullopt;
    size_t at = sized.size();
    size_t length = 0;
    const size_t digits = at;
    // Five digits keep the length at 99999 or less, so it can't overflow. With a sixth digit the
    // loop stops on that digit, and the line break check below refuses the note.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digits < maxLengthDigits; ++at)
        length = length * 10 + size_t(text[at] - '0');
    if (at == digits || at >= text.size() || text[at] != '\n')
        return std::nullopt;
    ++at;
    // `at` is at most the text's size here, so the subtraction can't wrap round.
    if (length > text.size() - at)
        return std::nullopt;
    work.show = text.substr(at, length);
    at += length;
    if (at >= text.size() || text[at] != '\n')
        return std::nullopt;
    const std::optional<std::string> since = lastLine(text, at + 1);
    if (!since)
        return std::nullopt;
    work.since = *since;
    return work;
}

} // namespace ks
