// Re-basing a native path from one folder onto another, by whole path
// components: "/a/Audio" is no prefix of "/a/Audio2/take.wav".
#pragma once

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

} // namespace kpxpath
