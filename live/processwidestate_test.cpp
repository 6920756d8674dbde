// Every test of the edition puts back the process-wide objects it
// replaces: the tests of one binary run in one process (a filtered or
// shuffled run, a developer's), and a test that left, say, the settings
// pool closed (an application's shut-down closes it) failed a later test
// far from the cause. Each test's end is checked against its start here,
// and a test that leaves one replaced fails itself, naming the object.
#include "components/fdefaults.h"
#include "editors/transport/transportdevice.h"
#include "engine/record/kpxrecorder.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "model/root/mproject.h"
#include "transport/tgtransport.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

/** What the process holds: each object by name, with what it is now. */
std::vector<std::pair<std::string, const void*>> processWideState ()
{
	FDefaultPool& pool = FDefaultPool::instance ();
	// The libraries' window factories, registered as the process starts,
	// by the first of them (a manager made anew has none).
	UWindowManager* windows = UWindowManager::existing ();
	const void* firstFactory = windows && windows->countFactories () > 0 ? windows->factoryAt (0) : nullptr;
	return {
	    {"the settings pool's closed state", pool.isClosed () ? &pool : nullptr},
	    {"the application (UApplication::getCurrent)", UApplication::getCurrent ()},
	    {"the user interface's controller (UController::instance)", UController::instance ()},
	    {"the projects (MProject::instance)", MProject::instance ()},
	    {"the transport (TGTransport::current)", TGTransport::current ()},
	    {"the audio system (KpxDeck::getInstance)", KpxDeck::getInstance ()},
	    {"the recorder (KPXRecorder::instance)", KPXRecorder::instance ()},
	    {"the transport device (TransportDevice::instance)", TransportDevice::instance ()},
	    {"the window manager's factories (UWindowManager::instance)", firstFactory},
	};
}

struct ProcessWideStateCheck : ::testing::EmptyTestEventListener
{
	std::vector<std::pair<std::string, const void*>> atStart;

	/** A stage runs the whole program in a process of its own (its test
	 * starts it as a child and reads its output): what it leaves ends with
	 * that process. */
	static bool isStage (const ::testing::TestInfo& test)
	{
		const std::string suite (test.test_suite_name ());
		return suite.size () > 5 && suite.compare (suite.size () - 5, 5, "Stage") == 0;
	}
	void OnTestStart (const ::testing::TestInfo&) override { atStart = processWideState (); }
	void OnTestEnd (const ::testing::TestInfo& test) override
	{
		if (isStage (test))
			return;
		// Called before the result is printed: a failure added here is the
		// test's own.
		const auto atEnd = processWideState ();
		for (size_t i = 0; i < atEnd.size () && i < atStart.size (); i++)
			if (atEnd[i].second != atStart[i].second)
				ADD_FAILURE () << test.test_suite_name () << "." << test.name () << " left " << atEnd[i].first
				               << " other than it found it";
	}
};

const bool registered = [] {
	::testing::UnitTest::GetInstance ()->listeners ().Append (new ProcessWideStateCheck);
	return true;
}();

} // namespace
