// Test helper: a private temporary folder, removed with everything in it when
// the helper goes out of scope. Tests write files only inside such folders.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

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

} // namespace vdtest
