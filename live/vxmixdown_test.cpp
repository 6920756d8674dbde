// The written mixdown shown on the desktop: where no file browser can show it
// the user is told where the file went. The helper programs are fake scripts.
#include "live/vxmixdown.h"

#include "core/fstring.h"
#include "storage/sysprocess.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

std::mutex toldLock;
std::vector<std::string> toldTexts;

std::vector<std::string> told ()
{
	std::lock_guard<std::mutex> hold (toldLock);
	return toldTexts;
}

class MixdownReveal : public ::testing::Test
{
protected:
	void SetUp () override
	{
		VXMixdown::Hooks::current ().notice = [] (const char16* text) {
			std::lock_guard<std::mutex> hold (toldLock);
			toldTexts.push_back (vdtest::utf8 (text));
		};
		std::ofstream (file) << "RIFF";
	}
	void TearDown () override
	{
		VXMixdown::Hooks::current () = {};
		SysProcess::setProgram (SysProcess::kBusSender, nullptr);
		SysProcess::setProgram (SysProcess::kOpener, nullptr);
		std::lock_guard<std::mutex> hold (toldLock);
		toldTexts.clear ();
	}
	std::string failing (const std::string& name) const
	{
		std::string path = temp.file (name);
		std::ofstream (path) << "#!/bin/sh\nexit 1\n";
		::chmod (path.c_str (), 0755);
		return path;
	}
	// Waits for a state, never for a time: generous for a loaded machine.
	static bool toldSoon ()
	{
		auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (30);
		while (told ().empty () && std::chrono::steady_clock::now () < deadline)
			std::this_thread::sleep_for (std::chrono::milliseconds (5));
		return !told ().empty ();
	}

	vdtest::TempFolder temp;
	std::string file = temp.file ("Live Show.wav");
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
		{
			std::lock_guard<std::mutex> hold (toldLock);
			toldTexts.clear ();
		}
		SysProcess::setProgram (SysProcess::kBusSender, c.bus.c_str ());
		SysProcess::setProgram (SysProcess::kOpener, c.opener.c_str ());
		VXMixdown::revealWrittenFile (vdtest::wide (file.c_str ()));
		ASSERT_TRUE (toldSoon ());
		EXPECT_EQ (told (), (std::vector<std::string>{"Audio mixdown written to " + file +
		                                               " (no file browser could show it)"}));
	}
}

} // namespace
