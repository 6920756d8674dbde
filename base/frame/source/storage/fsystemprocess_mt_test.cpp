#include "storage/fsystemprocess.h"

#include "core/fstring.h"
#include "core/fthread.h"

#include "vdtest/fixtures.h"
#include "vdtest/tempfolder.h"
#include "vdtest/paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

// Watched children end on their own; the monitor thread reports each end once
// to the listener and ends itself when nothing is left to watch.
using vdtest::eventually;

namespace {

// A shell script that waits for a file to appear, then exits.
std::string writeScript (const vdtest::TempFolder& temp)
{
	std::string script = temp.file ("child.sh");
	std::ofstream (script) << "#!/bin/sh\nwhile [ ! -e \"$1\" ]; do sleep 0.01; done\nexit 0\n";
	std::filesystem::permissions (script, std::filesystem::perms::owner_all);
	return script;
}

struct ProcessRecorder : ISystemProcessListener
{
	std::mutex lock;
	std::vector<FSystemProcess*> ended;
	void processEnded (FSystemProcess* process) override
	{
		std::lock_guard<std::mutex> guard (lock);
		ended.push_back (process);
	}
	size_t count ()
	{
		std::lock_guard<std::mutex> guard (lock);
		return ended.size ();
	}
};

} // namespace

TEST (FSystemProcessMonitorTest, EndsAreReportedOnceAndTheMonitorEndsItself)
{
	vdtest::TempFolder temp;
	std::string script = writeScript (temp);
	ProcessRecorder recorder;
	TArray<String> firstGo, secondGo;
	firstGo.add (String (temp.file ("go1").c_str ()));
	secondGo.add (String (temp.file ("go2").c_str ()));

	{
		FSystemProcess first (vdtest::utf8Path (script), &recorder, false);
		FSystemProcess second (vdtest::utf8Path (script), &recorder, false);
		ASSERT_TRUE (first.launch (&firstGo));
		ASSERT_TRUE (second.launch (&secondGo));
		EXPECT_TRUE (FSystemProcess::isMonitorRunning ());
		EXPECT_EQ (FSystemProcess::countWatched (), 2);

		std::ofstream (temp.file ("go1")) << "";
		ASSERT_TRUE (eventually ([&] { return recorder.count () == 1; }));
		EXPECT_EQ (recorder.ended[0], &first);
		EXPECT_EQ (FSystemProcess::countWatched (), 1);
		EXPECT_TRUE (first.isRunning ()); // until stopped
		EXPECT_TRUE (first.checkEnded ());
		first.stop ();
		EXPECT_EQ (recorder.count (), 1u); // reported once only

		std::ofstream (temp.file ("go2")) << "";
		ASSERT_TRUE (eventually ([&] { return recorder.count () == 2; }));
		EXPECT_TRUE (eventually ([] { return !FSystemProcess::isMonitorRunning (); }));
	}

	// The next watched launch starts a new monitor; destroying the last watched
	// object waits for it to end.
	TArray<String> thirdGo;
	thirdGo.add (String (temp.file ("go3").c_str ()));
	{
		FSystemProcess third (vdtest::utf8Path (script), &recorder, false);
		ASSERT_TRUE (third.launch (&thirdGo));
		EXPECT_TRUE (FSystemProcess::isMonitorRunning ());
	}
	EXPECT_FALSE (FSystemProcess::isMonitorRunning ());
	EXPECT_EQ (FSystemProcess::countWatched (), 0);
	EXPECT_EQ (recorder.count (), 2u); // a stopped child is not reported
}
