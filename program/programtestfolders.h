// The private well-known folders of a run of the program in a test: the
// user's folders in "folder<kind>" under a home of the test's, the share
// folder given; put back by clearFolders.
#pragma once

#include "storage/sysfolders.h"

#include <filesystem>
#include <string>

namespace programtest {

inline void useFolders (const std::filesystem::path& home, const std::string& share)
{
	for (SysFolders::Kind kind : {SysFolders::kHome, SysFolders::kPreferences, SysFolders::kUserApplicationSupport,
	                              SysFolders::kLocalApplicationSupport, SysFolders::kTemporaryItems})
	{
		const std::filesystem::path folder = home / ("folder" + std::to_string (int (kind)));
		std::filesystem::create_directories (folder);
		SysFolders::setOverride (kind, folder.string ().c_str ());
	}
	SysFolders::setOverride (SysFolders::kProgramFolder, share.c_str ());
}

inline void clearFolders ()
{
	for (SysFolders::Kind kind : {SysFolders::kHome, SysFolders::kPreferences, SysFolders::kUserApplicationSupport,
	                              SysFolders::kLocalApplicationSupport, SysFolders::kTemporaryItems,
	                              SysFolders::kProgramFolder})
		SysFolders::setOverride (kind, nullptr);
}

} // namespace programtest
