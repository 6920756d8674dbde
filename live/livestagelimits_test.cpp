// The bounds of the live tests' own waits: a stage (a run of the program in
// a process of its own) that does not end is killed at its limit and its
// test fails with its output and the limit told; a script step that waits
// past its limit fails the run, naming the step, and ends it. Without them
// one wait that never ended held up the whole run of the tests (a scrub
// run once stood for over five minutes under ctest -j 4).
#include "live/livedummytestsupport.h"

#include "platform/headless/headlesseventhandler.h"
#include "vdtest/chunklister.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

TEST (LiveStageLimits, AProgramPastItsLimitIsKilledAndTold)
{
	struct Case
	{
		std::vector<std::string> args;
		int limit;
		int status;
		const char* printed;
		bool gaveUp;
	};
	const Case cases[] = {
	    {{"/bin/sh", "-c", "echo started; exec sleep 120"}, 1, -1, "started\n", true},
	    {{"/bin/sh", "-c", "echo done"}, 30, 0, "done\n", false},
	    {{"/bin/sh", "-c", "echo done; exit 3"}, 0, 3, "done\n", false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.args.back ());
		const auto [status, output] = vdtest::runProgram (c.args, c.limit);
		EXPECT_EQ (status, c.status);
		EXPECT_EQ (output.rfind (c.printed, 0), 0u) << output;
		EXPECT_EQ (output.find ("gave up: the program did not end within 1 s; killed") != std::string::npos, c.gaveUp)
		    << output;
	}
}

// The run itself, in a process of its own (the program's start-up hooks
// are used up by it); skipped when run by itself.
TEST (LiveStageLimitsStage, Run)
{
	if (!std::getenv ("VD_LIMITS_STAGE"))
		GTEST_SKIP () << "a stage of LiveStageLimits, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	livetest::useSteppedDummy (2, 44100.);
	// A limit shorter than the start-up: the script gives up while the
	// start-up still pumps the loop before it runs (as a loaded machine's
	// slow start does with any limit), and the run must end all the same.
	run.script.setStepLimit (std::chrono::milliseconds (1));
	int32 looks = 0;
	// The loop's own tick limit must not end the run first: an optimised
	// build ticks through the default's 100,000 ticks within 300 ms. Set
	// inside the run (a run starts from the default).
	run.script.add ([&] {
		HeadlessEventHandler::instance ().setRunLimit (20000000);
		return true;
	});
	run.script.add ([&] {
		looks++;
		return false; // what it waits for never comes
	});
	testing::TestPartResultArray failures;
	bool finished = true;
	{
		testing::ScopedFakeTestPartResultReporter reporter (
		    testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
		finished = run.run ();
	}
	EXPECT_FALSE (finished);
	EXPECT_TRUE (run.script.gaveUp ());
	EXPECT_GT (looks, 1);
	EXPECT_EQ (run.script.stepsRun (), 1u);
	EXPECT_FALSE (HeadlessEventHandler::instance ().hitRunLimit ()) << "ended by the step's limit, not the loop's";
	int32 told = 0;
	for (int32 i = 0; i < failures.size (); i++)
		if (std::string (failures.GetTestPartResult (i).message ()).find ("script: gave up on step 2 of 2") !=
		    std::string::npos)
			told++;
	EXPECT_EQ (told, 1);
}

TEST (LiveStageLimits, AScriptStepWaitingPastItsLimitEndsTheRunAndIsTold)
{
	livetest::runStage ("VD_LIMITS_STAGE", "1", "LiveStageLimitsStage.Run");
}
