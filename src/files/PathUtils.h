#pragma once
// Path helpers of the project files: file types told by extension, free names for copies, the
// order file lists are shown in, stored text turned into a path and a folder listed in the log.
// No state of their own; any thread.
#include <filesystem>
#include <string>
#include <vector>

namespace ks::utils {

// The path's extension is exactly "." + extension, letter case included ("x.KSP" is not "ksp").
bool hasExtension(const std::filesystem::path& path, const std::string& extension);
// The path's extension, lower-cased, is "." + one of `extensions` (given lower case, no dot).
bool hasAnyExtension(const std::filesystem::path& path, const std::vector<std::string>& extensions);
// A picture the image loaders read, by extension in any case.
bool isImageFile(const std::filesystem::path& path);
// Music and video by extension in any case, over the lists of MediaFiles.h.
bool isAudioFile(const std::filesystem::path& path);
bool isVideoFile(const std::filesystem::path& path);

// A path in the same folder at which nothing exists, for a copy of a file that exists at
// `path`: "photo.png" gives "photo - 01.png", or the first free number after it.
std::filesystem::path uniqueFileName(const std::filesystem::path& path);

// File names only (folders ignored), ASCII letters compared as upper case, byte by byte; a
// prefix sorts first. So "_" sorts after every letter.
bool comparePaths(const std::filesystem::path& a, const std::filesystem::path& b);
void sortPaths(std::vector<std::filesystem::path>& paths);

// A name the dated log files get ("Choreon.2024.05.01-10.30-05.log", any letter case): only
// these are the application's logs in the "logs" folder.
bool isLogFileName(const std::string& name);

// The path of a text that is well-formed UTF-8, else the empty path: stored or passed text in
// another encoding must not turn into some other file's name.
std::filesystem::path toPath(const std::string& text);

// Logs the folder's name and then, when it holds anything, its entries' full paths.
void logDirList(const std::filesystem::path& folder);

} // namespace ks::utils
