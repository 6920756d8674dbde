// Re-basing a native path from one folder onto another, by whole path
// components: "/a/Audio" is no prefix of "/a/Audio2/take.wav"; and whether
// a path lies inside a folder once links are resolved.
#pragma once

#include <filesystem>
#include <string>

namespace kpxpath {

/** The path moved from inside (or at) the folder from onto the folder to;
 * false (out untouched) when it lies elsewhere. Trailing "/" of the folders
 * are ignored; an empty folder matches nothing. */
inline bool rebase (const std::string& path, std::string from, std::string to, std::string& out)
{
	while (from.size () > 1 && from.back () == '/')
		from.pop_back ();
	while (to.size () > 1 && to.back () == '/')
		to.pop_back ();
	if (from.empty () || path.compare (0, from.size (), from) != 0)
		return false;
	if (path.size () != from.size () && path[from.size ()] != '/' && from != "/")
		return false;
	out = to + path.substr (from.size ());
	return true;
}

/** Whether the path lies inside the folder (not the folder itself), both
 * taken canonically: links resolved, no ".." left; a path not there yet is
 * resolved as far as it exists. False when the folder does not resolve. */
inline bool insideResolved (const std::filesystem::path& path, const std::filesystem::path& folder)
{
	std::error_code error;
	const std::filesystem::path home = std::filesystem::canonical (folder, error);
	if (error)
		return false;
	const std::filesystem::path file = std::filesystem::weakly_canonical (path, error);
	if (error)
		return false;
	const std::filesystem::path relative = file.lexically_relative (home);
	return !relative.empty () && relative != "." && *relative.begin () != "..";
}

} // namespace kpxpath
