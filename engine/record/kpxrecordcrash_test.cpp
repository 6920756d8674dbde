// Takes that survive: a recording process killed mid-take, and a disk that
// fills up. Each runs the recording in a child process; the parent reads the
// takes with an independent reader.
#include "engine/record/kpxrecorder.h"

#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecordtestsupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace recordtest;

namespace
{
struct ChildReport
{
	int64 counted[4] = {};
	int32 messages = 0;
	int32 takes = 0;
};

/** Runs body in a child that writes a report into the pipe; the parent gets
 * it (and kills the child when asked to). The child makes its temporary
 * folders (the rig's) inside home, which the parent removes: a child that
 * is killed or ends by _exit removes none of its own. */
template <typename Body>
bool runChild (const std::filesystem::path& home, Body body, ChildReport& report, bool kill)
{
	int ends[2];
	if (::pipe (ends) != 0)
		return false;
	pid_t child = ::fork ();
	if (child < 0)
		return false;
	if (child == 0)
	{
		::close (ends[0]);
		::setenv ("TMPDIR", home.c_str (), 1);
		body (ends[1]);
		::_exit (0);
	}
	::close (ends[1]);
	ssize_t got = ::read (ends[0], &report, sizeof report);
	::close (ends[0]);
	if (kill)
		::kill (child, SIGKILL);
	int status = 0;
	::waitpid (child, &status, 0);
	return got == ssize_t (sizeof report);
}

std::vector<std::string> takesIn (const std::string& folder)
{
	std::vector<std::string> out;
	// The first take of every input (the next takes' files may be there too).
	for (const auto& entry : std::filesystem::directory_iterator (folder))
		if (entry.path ().filename ().string ().ends_with ("_01.wav"))
			out.push_back (entry.path ().string ());
	std::sort (out.begin (), out.end ());
	return out;
}
} // namespace

// Killed mid-take: every take reads whole up to its last refresh, which came
// about a second before the end.
TEST (RecordSurvives, AProcessKilledMidTakeLeavesReadableTakes)
{
	vdtest::TempFolder keep;
	const std::string folder = keep.path ().string ();
	ChildReport report;
	ASSERT_TRUE (runChild (
	    keep.path (),
	    [&] (int out) {
		    RecordRig rig ({.inputs = 4, .block = 256});
		    rig.recorder.settings.folder = folder;
		    for (auto& channel : rig.channels)
			    channel->resetTakes ();
		    rig.run (24000);
		    rig.punchIn (rig.now () - 0.1);
		    // Wall time must pass for the refreshes: a pass every 20 ms.
		    auto refreshed = [&] {
			    for (auto& channel : rig.channels)
				    if (channel->countRefreshes () < 2)
					    return false;
			    return true;
		    };
		    while (!refreshed ())
		    {
			    rig.run (2048);
			    FThread::sleep (20);
		    }
		    ChildReport r;
		    for (int32 i = 0; i < 4; i++)
			    r.counted[i] = rig.channels[size_t (i)]->getRefreshedFrames ();
		    // More frames, not yet refreshed, when the end comes.
		    rig.run (9600);
		    if (::write (out, &r, sizeof r) != sizeof r)
			    ::_exit (3);
		    for (;;)
			    ::pause ();
	    },
	    report, true));
	const auto takes = takesIn (folder);
	ASSERT_EQ (takes.size (), 4u);
	for (int32 i = 0; i < 4; i++)
	{
		TakeCheck check = checkTake (takes[size_t (i)], i);
		ASSERT_TRUE (check.error.empty ()) << check.error;
		EXPECT_GE (check.frames, report.counted[i]) << takes[size_t (i)];
		EXPECT_GT (report.counted[i], 24000);
		EXPECT_EQ (check.exact, check.frames) << check.wrong << " wrong";
	}
}

// The disk fills up (a file-size limit stands in for it): every take stops
// with every whole frame it holds, readable, and the user is told once.
TEST (RecordSurvives, AFullDiskStopsEveryTakeWithItsFrames)
{
	vdtest::TempFolder keep;
	const std::string folder = keep.path ().string ();
	ChildReport report;
	ASSERT_TRUE (runChild (
	    keep.path (),
	    [&] (int out) {
		    ::signal (SIGXFSZ, SIG_IGN);
		    RecordRig rig ({.inputs = 4, .block = 256});
		    rig.recorder.settings.folder = folder;
		    for (auto& channel : rig.channels)
			    channel->resetTakes ();
		    // Room for about 1.5 s of each mono float take: takes stop there.
		    struct rlimit limit {300000, 300000};
		    ::setrlimit (RLIMIT_FSIZE, &limit);
		    rig.run (24000);
		    rig.punchIn (rig.now () - 0.1);
		    for (int32 round = 0; round < 200 && !rig.recorder.isAborting (); round++)
			    rig.run (4096);
		    rig.recorder.idle ();
		    rig.run (4096);
		    rig.recorder.idle ();
		    ChildReport r;
		    r.messages = int32 (rig.messages.size ());
		    for (int32 i = 0; i < 4; i++)
			    r.counted[i] = rig.channels[size_t (i)]->getWrittenFrames ();
		    for (auto& channel : rig.channels)
			    r.takes += int32 (channel->getFinishedTakes ().size ()) + (channel->isRecording () ? 100 : 0);
		    if (::write (out, &r, sizeof r) != sizeof r)
			    ::_exit (3);
	    },
	    report, false));
	EXPECT_EQ (report.messages, 1);
	EXPECT_EQ (report.takes, 4) << "every take stopped and finished";
	const auto takes = takesIn (folder);
	ASSERT_GE (takes.size (), 4u);
	for (int32 i = 0; i < 4; i++)
	{
		TakeCheck check = checkTake (takes[size_t (i)], i);
		ASSERT_TRUE (check.error.empty ()) << check.error;
		EXPECT_GT (check.frames, 24000) << takes[size_t (i)];
		// Every whole frame written is stated, even where the finished
		// header's trailing chunks found no room.
		EXPECT_EQ (check.frames, report.counted[i]) << takes[size_t (i)];
		EXPECT_EQ (check.exact, check.frames) << check.wrong << " wrong";
	}
}
