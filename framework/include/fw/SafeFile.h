#pragma once
// Every file the application writes goes through here: the data goes to a temporary file
// beside the target, which is then renamed over it, so a crash never leaves a half-written file.
#include <filesystem>
#include <string_view>

namespace ks::fw {

bool writeFileSafely(const std::filesystem::path& file, std::string_view data);

} // namespace ks::fw
