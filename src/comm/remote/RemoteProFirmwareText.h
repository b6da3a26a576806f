#pragma once
// What the Zuvevu Ziv's firmware update reads from outside: the Nordic firmware text, the boot
// loader's check answer and the remote's "UFW" progress lines.
#include <optional>
#include <string>
#include <vector>

namespace ks {

// The lines of a Nordic firmware text (cut at CR and LF, empty pieces dropped); nothing when a
// line is not printable ASCII or holds no ':', so no such text reaches the boot loader.
std::vector<std::string> nordicFirmwareLines(const std::string& text);
// The boot loader's answer to "=s": the last data line before the final prompt line; empty when
// there is none.
std::string bootCheckCode(const std::string& rawReply);
// 90 to 100 from a "UFW" line's total T and written W; nothing for another line, or one whose
// figures give no progress (T of 0 or less, W outside 0 to T).
std::optional<int> imageApplyProgress(const std::string& line);

} // namespace ks
