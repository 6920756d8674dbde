#include "storage/fpathplace.h"

#include "storage/fnpath.h"

#include <system_error>

namespace fpath {

namespace {

namespace fs = std::filesystem;

// Lexically normal, without a trailing "/" (the root keeps its own).
fs::path plain (const fs::path& path)
{
	fs::path out = path.lexically_normal ();
	while (!out.has_filename () && out.has_relative_path ())
		out = out.parent_path ();
	return out;
}

// The path's part below the folder, by whole components of both texts.
bool textInside (const fs::path& path, const fs::path& folder, fs::path& relative)
{
	auto part = path.begin ();
	for (auto name = folder.begin (); name != folder.end (); ++name, ++part)
		if (part == path.end () || *part != *name)
			return false;
	relative.clear ();
	for (; part != path.end (); ++part)
		relative /= *part;
	return true;
}

// The path with links and ".." resolved as far as it exists; false when the
// file system cannot tell (a folder it may not read).
bool resolved (const fs::path& path, fs::path& out)
{
	std::error_code error;
	out = plain (fs::weakly_canonical (path, error));
	return !error;
}

} // namespace

bool placeInside (const std::string& path, const std::string& folder, fs::path& relative)
{
	if (path.empty () || folder.empty ())
		return false;
	const fs::path text = plain (path);
	const fs::path home = plain (folder);
	std::error_code error;
	if (!fs::exists (home, error))
		return textInside (text, home, relative);
	fs::path realHome, realPath, below;
	if (!resolved (home, realHome) || !resolved (text, realPath))
		return textInside (text, home, relative);
	if (!textInside (realPath, realHome, below))
		return false;
	// Inside as it lies: its own text's part where that says so too (the
	// names the user sees), else the resolved one.
	if (!textInside (text, home, relative))
		relative = below;
	return true;
}

bool rebase (const std::string& path, const std::string& from, const std::string& to, std::string& out)
{
	fs::path relative;
	if (to.empty () || !placeInside (path, from, relative))
		return false;
	const fs::path target = plain (to);
	out = (relative.empty () ? target : target / relative).string ();
	return true;
}

bool insideResolved (const fs::path& path, const fs::path& folder)
{
	std::error_code error;
	fs::path relative;
	return fs::exists (folder, error) && placeInside (path.string (), folder.string (), relative) && !relative.empty ();
}

bool samePlace (const std::string& a, const std::string& b)
{
	if (a.empty () || b.empty ())
		return false;
	std::error_code error;
	if (fs::equivalent (a, b, error))
		return true;
	fs::path first, second;
	if (resolved (a, first) && resolved (b, second))
		return first == second;
	return plain (a) == plain (b);
}

bool samePlace (const FPath* a, const FPath* b)
{
	if (!a || !b)
		return false;
	if (a->isEqual (b))
		return true;
	auto* first = FCast<FNPath> (a);
	auto* second = FCast<FNPath> (b);
	char8 one[FNPath::kNativePathSize] = {}, two[FNPath::kNativePathSize] = {};
	return first && second && first->getNativePath (one) && second->getNativePath (two) && samePlace (one, two);
}

} // namespace fpath
