// Where a native path lies against a folder, and whether two paths name one
// place, by the file system's identity where the places exist: a folder
// reached through a symbolic link, a "..", a doubled or a trailing "/" is
// the same folder. Where the folder does not exist (yet, or any more) its
// text decides, by whole path components: "/a/Audio" is no prefix of
// "/a/Audio2/take.wav", nor "Original" of "Original Takes".
#pragma once

#include <filesystem>
#include <string>

class FPath;

namespace fpath {

/** Whether the path lies inside the folder or is it; relative: its part
 * below the folder (empty for the folder itself). An existing folder is
 * compared with the path both resolved (links, ".."), a path there by its
 * text but through a link elsewhere lying outside; a missing one by their
 * texts, lexically normal. An empty path or folder matches nothing. */
bool placeInside (const std::string& path, const std::string& folder, std::filesystem::path& relative);

/** The path moved from inside (or at) the folder from onto the folder to
 * (placeInside); false (out untouched) when it lies elsewhere. */
bool rebase (const std::string& path, const std::string& from, const std::string& to, std::string& out);

/** Whether the path lies inside the existing folder (not the folder
 * itself), both resolved. False when the folder does not resolve. */
bool insideResolved (const std::filesystem::path& path, const std::filesystem::path& folder);

/** Whether the two name one file or folder: the same device and file where
 * both exist, else the same resolved (or lexically normal) text. Empty
 * names nothing. */
bool samePlace (const std::string& a, const std::string& b);
/** The same for two paths (equal ones, or native paths naming one place). */
bool samePlace (const FPath* a, const FPath* b);

} // namespace fpath
