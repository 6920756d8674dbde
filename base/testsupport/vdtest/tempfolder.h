// Test helper: a private temporary folder, removed with everything in it when
// the helper goes out of scope. Tests write files only inside such folders.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdtest {

class TempFolder
{
public:
	TempFolder ()
	{
		std::string pattern = (std::filesystem::temp_directory_path () / "vdtest-XXXXXX").string ();
		if (!::mkdtemp (pattern.data ()))
			throw std::runtime_error ("cannot create a temporary folder");
		path_ = pattern;
	}
	~TempFolder ()
	{
		std::error_code ec;
		std::filesystem::remove_all (path_, ec);
	}
	TempFolder (const TempFolder&) = delete;
	TempFolder& operator= (const TempFolder&) = delete;

	const std::filesystem::path& path () const { return path_; }
	std::string file (const std::string& name) const { return (path_ / name).string (); }

private:
	std::filesystem::path path_;
};

/** Writes a text into a file, making its folders first. */
inline void writeFileWithFolders (const std::filesystem::path& path, const std::string& text)
{
	std::filesystem::create_directories (path.parent_path ());
	std::ofstream (path, std::ios::binary) << text;
}

/** The whole content of a file as bytes; empty when it cannot be read. */
inline std::string readFile (const std::filesystem::path& file)
{
	std::ifstream in (file, std::ios::binary);
	return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

/** The names of the files in a folder, sorted (none for a folder not there). */
inline std::vector<std::string> fileNamesIn (const std::filesystem::path& folder)
{
	std::vector<std::string> names;
	std::error_code error;
	for (const auto& entry : std::filesystem::directory_iterator (folder, error))
		names.push_back (entry.path ().filename ().string ());
	std::sort (names.begin (), names.end ());
	return names;
}

} // namespace vdtest
