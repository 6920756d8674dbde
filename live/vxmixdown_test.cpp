// The written mixdown shown on the desktop: where no file browser can show it
// the user is told where the file went. The helper programs are fake scripts.
#include "live/vxmixdown.h"

#include "core/fstring.h"
#include "storage/sysprocess.h"
#include "vdtest/tellinghost.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Both helper programs are replaced through static settings, which outlive a single test, so each
// test sets them itself and TearDown clears them again.
class MixdownReveal : public ::testing::Test
{
protected:
	void SetUp () override { std::ofstream (file) << "RIFF"; }
	void TearDown () override
	{
		SysProcess::setProgram (SysProcess::kBusSender, nullptr);
		SysProcess::setProgram (SysProcess::kOpener, nullptr);
	}
	// Gives a helper that can be started but reports failure through exit status 1. A bare
	// temp.file ("missing") covers the other failure, a path where no program was ever written.
	std::string failing (const std::string& name) const
	{
		std::string path = temp.file (name);
		// The unnamed stream closes at the end of this statement, so the script is complete on
		// disk before its mode changes and anything runs it.
		std::ofstream (path) << "#!/bin/sh\nexit 1\n";
		::chmod (path.c_str (), 0755);
		return path;
	}
	// Must stay declared before file, whose initializer calls it; members are built in declaration
	// order.
	vdtest::TempFolder temp;
	std::string file = temp.file ("Live Show.wav");
	vdtest::TellingHost host;
};

TEST_F (MixdownReveal, WithoutAFileBrowserThePathOfTheFileIsToldOnce)
{
	struct Case
	{
		const char* what;
		std::string bus;
		std::string opener;
	};
	const Case cases[] = {
	    {"no session bus, no opener", failing ("bus"), temp.file ("missing")},
	    {"no session bus, the opener finds no handler", failing ("bus"), failing ("opener")},
	    {"neither program there", temp.file ("missing"), temp.file ("missing")},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		host.clear ();
		SysProcess::setProgram (SysProcess::kBusSender, c.bus.c_str ());
		SysProcess::setProgram (SysProcess::kOpener, c.opener.c_str ());
		VXMixdown::revealWrittenFile (vdtest::wide (file.c_str ()));
		ASSERT_TRUE (host.waitForTransient ());
		// Comparing the whole list checks the count as well as the text: a second message would
		// fail here, and host.clear () keeps the previous case's message out.
		EXPECT_EQ (host.transients (), (std::vector<std::string>{"Audio mixdown written to " + file +
		                                               " (no file browser could show it)"}));
	}
}

} // namespace
