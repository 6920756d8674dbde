// The private well-known folders of a run of the program in a test: the
// user's folders in "folder<kind>" under a home of the test's, the share
// folder given; put back by clearFolders. RunScope puts back what a whole
// run of the program spends, for the next run in the same process.
#pragma once

#include "app/application/applicationtestsupport.h"
#include "core/onetimeprocedure.h"
#include "live/vxaudioporthandler.h"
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

/** A whole run of the program in this process: its start-up and shut-down
 * hooks (the run spends them) and the settings pool (closed at the run's
 * end) are put back at the end, and the next run gets a port handler of its
 * own, so a later run in the same process (the binary run whole) starts as
 * a fresh process would. */
struct RunScope
{
	apptest::SettingsPoolScope settingsPool;
	OneTimeProcedure::SavedState spare;

	RunScope ()
	{
		OneTimeProcedure::SavedState real = OneTimeProcedure::setStateAside ();
		spare = OneTimeProcedure::copyState (real);
		OneTimeProcedure::restoreState (real);
	}
	~RunScope ()
	{
		OneTimeProcedure::restoreState (spare);
		VXAudioPortHandler::allowNewInstance ();
	}
	RunScope (const RunScope&) = delete;
	RunScope& operator= (const RunScope&) = delete;
};

} // namespace programtest
