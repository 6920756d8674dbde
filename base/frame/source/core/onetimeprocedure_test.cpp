#include "core/onetimeprocedure.h"

#include "core/mainloop.h"
#include "core/programentry.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

std::vector<int> ranHooks; // what ran, in order: start-up hooks by number, shut-down hooks as -number
int failingHook = -1;

template <int N> bool startupHook ()
{
	ranHooks.push_back (N);
	return N != failingHook;
}

template <int N> bool shutdownHook ()
{
	ranHooks.push_back (-N);
	return false; // ignored
}

// Each test starts from empty lists and a start-up that never ran; the hooks
// other files registered are set aside and come back after it.
class OneTimeProcedureTest : public testing::Test
{
protected:
	void SetUp () override
	{
		saved = OneTimeProcedure::setStateAside ();
		ranHooks.clear ();
		failingHook = -1;
	}
	void TearDown () override { OneTimeProcedure::restoreState (saved); }
	OneTimeProcedure::SavedState saved;
};

TEST_F (OneTimeProcedureTest, StagesRunUpToTheirLimit)
{
	OneTimeProcedure late (true, startupHook<50>, "late", 50);
	OneTimeProcedure early (true, startupHook<0>, "early", 0);
	EXPECT_TRUE (OneTimeProcedure::runStartup (0));
	EXPECT_EQ ((std::vector<int>{0}), ranHooks);
	EXPECT_TRUE (OneTimeProcedure::runStartup (99));
	EXPECT_EQ ((std::vector<int>{0, 50}), ranHooks);
	EXPECT_TRUE (OneTimeProcedure::runStartup (100));
	EXPECT_EQ ((std::vector<int>{0, 50}), ranHooks);
}

TEST_F (OneTimeProcedureTest, OrderIsPriorityThenRegistration)
{
	OneTimeProcedure a (true, startupHook<1>, "a", 55);
	OneTimeProcedure b (true, startupHook<2>, "b", 25);
	OneTimeProcedure c (true, startupHook<3>, "c", 55);
	OneTimeProcedure d (true, startupHook<4>, "d", 54);
	OneTimeProcedure e (true, startupHook<5>, "e", 0x80000000u); // priorities compare unsigned
	OneTimeProcedure f (true, startupHook<6>, "f", 25);
	EXPECT_TRUE (OneTimeProcedure::runStartup (100));
	EXPECT_EQ ((std::vector<int>{2, 6, 4, 1, 3}), ranHooks);
}

TEST_F (OneTimeProcedureTest, FailedStartupStopsForGoodButShutdownStillRuns)
{
	OneTimeProcedure a (true, startupHook<1>, "a", 0);
	OneTimeProcedure b (true, startupHook<2>, "b", 50);
	OneTimeProcedure c (true, startupHook<3>, "c", 50);
	OneTimeProcedure d (true, startupHook<4>, "d", 100);
	OneTimeProcedure s2 (false, shutdownHook<2>, "s2", 50);
	OneTimeProcedure s1 (false, shutdownHook<1>, "s1", 0);
	failingHook = 2;
	EXPECT_EQ (OneTimeProcedure::getFailedName (), nullptr);
	EXPECT_FALSE (OneTimeProcedure::runStartup (99));
	EXPECT_STREQ (OneTimeProcedure::getFailedName (), "b") << "the part the application names";
	EXPECT_TRUE (OneTimeProcedure::runStartup (100)); // nothing left to run
	EXPECT_TRUE (OneTimeProcedure::runShutdown ());
	EXPECT_TRUE (OneTimeProcedure::runShutdown ()); // once only
	EXPECT_EQ ((std::vector<int>{1, 2, -1, -2}), ranHooks);
}

// A shut-down before any start-up (a controller made and gone first) runs
// nothing and keeps the list: the start-up that follows is still answered
// by its shut-down, once.
TEST_F (OneTimeProcedureTest, ShutdownWithoutStartupRunsNothingAndKeepsTheList)
{
	OneTimeProcedure s (false, shutdownHook<1>, "s", 0);
	EXPECT_TRUE (OneTimeProcedure::runShutdown ());
	EXPECT_TRUE (ranHooks.empty ());
	EXPECT_TRUE (OneTimeProcedure::runStartup (100));
	EXPECT_TRUE (OneTimeProcedure::runShutdown ());
	EXPECT_TRUE (OneTimeProcedure::runShutdown ()); // once only
	EXPECT_EQ ((std::vector<int>{-1}), ranHooks);
}

TEST_F (OneTimeProcedureTest, ARegisteredHookRunsAloneByItsNameAndPriority)
{
	{
		OneTimeProcedure a (true, startupHook<1>, "a", 25);
		OneTimeProcedure b (true, startupHook<2>, "b", 25);
		OneTimeProcedure s (false, shutdownHook<3>, "a", 25);
		EXPECT_TRUE (OneTimeProcedure::runRegistered (true, "b", 25));
		EXPECT_TRUE (OneTimeProcedure::runRegistered (false, "a", 25) == false) << "a shut-down hook answers false";
		EXPECT_FALSE (OneTimeProcedure::runRegistered (true, "b", 50)) << "another priority";
		EXPECT_FALSE (OneTimeProcedure::runRegistered (true, "c", 25));
		EXPECT_EQ ((std::vector<int>{2, -3}), ranHooks);
		// The lists are untouched: the stage still runs both hooks.
		EXPECT_TRUE (OneTimeProcedure::runStartup (25));
		EXPECT_EQ ((std::vector<int>{2, -3, 1, 2}), ranHooks);
	}
	// Records that are gone are neither found nor run.
	EXPECT_FALSE (OneTimeProcedure::isRegistered (true, "a", 25));
	EXPECT_FALSE (OneTimeProcedure::runRegistered (true, "b", 25));
}

int programBody ()
{
	ranHooks.push_back (1000);
	return 7;
}

TEST_F (OneTimeProcedureTest, ProgramRunsTheThreeStagesThenShutdown)
{
	OneTimeProcedure h100 (true, startupHook<100>, "h100", 100);
	OneTimeProcedure h0 (true, startupHook<0>, "h0", 0);
	OneTimeProcedure h99 (true, startupHook<99>, "h99", 99);
	OneTimeProcedure h50 (true, startupHook<50>, "h50", 50);
	OneTimeProcedure h101 (true, startupHook<101>, "h101", 101); // beyond the last stage
	OneTimeProcedure s25 (false, shutdownHook<25>, "s25", 25);
	OneTimeProcedure s0 (false, shutdownHook<0>, "s0", 0);
	EXPECT_EQ (7, runWithStartupStages (programBody));
	EXPECT_EQ ((std::vector<int>{0, 50, 99, 100, 1000, 0, -25}), ranHooks);
}

TEST_F (OneTimeProcedureTest, ProgramEndsWithOneWhenAStartupHookFails)
{
	OneTimeProcedure h0 (true, startupHook<0>, "h0", 0);
	OneTimeProcedure h99 (true, startupHook<99>, "h99", 99);
	OneTimeProcedure h100 (true, startupHook<100>, "h100", 100);
	OneTimeProcedure s50 (false, shutdownHook<50>, "s50", 50);
	failingHook = 99;
	EXPECT_EQ (1, runWithStartupStages (programBody));
	EXPECT_EQ ((std::vector<int>{0, 99, -50}), ranHooks);
}

char** seenArgv;
char** seenEnvp;
char** seenExtra;

int recordingMain (int argc, char** argv, char** envp, char** extra)
{
	seenArgv = argv;
	seenEnvp = envp;
	seenExtra = extra;
	return argc * 10;
}

TEST (ProgramEntryTest, PassesTheVectorAfterTheEnvironment)
{
	char arg0[] = "velora", env0[] = "A=1", env1[] = "B=2", extra0[] = "extra";
	char* argv[] = {arg0, nullptr};
	char* envAndExtra[] = {env0, env1, nullptr, extra0, nullptr};
	EXPECT_EQ (10, programEntry (1, argv, envAndExtra, recordingMain));
	EXPECT_EQ (argv, seenArgv);
	EXPECT_EQ (envAndExtra, seenEnvp);
	EXPECT_EQ (&envAndExtra[3], seenExtra);

	EXPECT_EQ (0, programEntry (0, argv, nullptr, recordingMain));
	EXPECT_EQ (nullptr, seenEnvp);
	EXPECT_EQ (nullptr, seenExtra);
}

std::vector<char> deliveries;

TEST (MainLoopTest, PostedMessagesGoBeforeDeferredChanges)
{
	deliveries.clear ();
	// The messenger and the update handler installed theirs at start-up:
	// they come back at the end, for the tests after this one.
	const MainLoop::Delivery messages = MainLoop::setMessageDelivery (nullptr);
	const MainLoop::Delivery changes = MainLoop::setDeferredChangeDelivery (nullptr);
	MainLoop::pass (); // nothing installed: nothing happens
	MainLoop::setDeferredChangeDelivery ([] { deliveries.push_back ('c'); });
	MainLoop::setMessageDelivery ([] { deliveries.push_back ('m'); });
	MainLoop::pass ();
	MainLoop::pass ();
	MainLoop::setMessageDelivery (nullptr);
	MainLoop::setDeferredChangeDelivery (nullptr);
	MainLoop::pass ();
	MainLoop::setMessageDelivery (messages);
	MainLoop::setDeferredChangeDelivery (changes);
	EXPECT_EQ ((std::vector<char>{'m', 'c', 'm', 'c'}), deliveries);
}

} // namespace
