/*
 * Drives two slaves on a hand-moved host clock, one client asking for wake-ups and one not, and
 * compares what each hears. The clients log transport calls as text and wake-ups as times, so
 * order and spacing can be checked without real waiting.
 */
#include "transport/tqbislave.h"

#include "transport/transport_testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lives on the test's stack, so the reference count is a constant 1 and release deletes nothing.
class slaveClient : public ITransportSlaveClient
{
public:
	double period = 0;
	std::vector<std::string> heard;
	std::vector<double> wakes;

	tresult queryInterface (const TUID, void**) override { return kNoInterface; }
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	void start () override { heard.push_back ("start"); }
	void stop () override { heard.push_back ("stop"); }
	// Whole milliseconds keep the text exact: 2.0 s becomes "locate 2000".
	void locate (double seconds) override { heard.push_back ("locate " + std::to_string ((int)(seconds * 1000))); }
	void wake (double project, double eternal, double clock) override
	{
		wakes.push_back (eternal);
		EXPECT_DOUBLE_EQ (project, eternal) << "no cycle: project time runs with play time";
		EXPECT_GT (clock, 0.);
	}
	void positionChanged () override { heard.push_back ("jump"); }
	double getWakeupPeriod () override { return period; }
};

} // namespace

TEST (TQbiSlave, AClientFollowsTheTransport)
{
	transporttest::Rig rig;
	slaveClient woken;
	// Set before the slave is made, so the slave finds the period whenever it asks.
	woken.period = 0.1;
	slaveClient plain;
	auto wokenSlave = IPtr<TQbiSlave>::adopt (new TQbiSlave (&woken));
	auto plainSlave = IPtr<TQbiSlave>::adopt (new TQbiSlave (&plain));
	rig.transport->locate (TTime (secondsDomain, 2.0));
	rig.runUntil (1.1);
	rig.transport->start ();
	rig.runUntil (2.0);
	rig.transport->stop ();
	rig.runUntil (2.1);
	EXPECT_NE (std::find (plain.heard.begin (), plain.heard.end (), "locate 2000"), plain.heard.end ());
	EXPECT_NE (std::find (plain.heard.begin (), plain.heard.end (), "start"), plain.heard.end ());
	EXPECT_EQ (plain.heard.back (), "stop");
	EXPECT_TRUE (plain.wakes.empty ()) << "a period of 0: never woken";
	// The transport runs for about 0.9 s, room for some nine wake-ups; five leaves slack for the
	// start.
	ASSERT_GE (woken.wakes.size (), 5u);
	// Ticks come every 10 ms, so a wake-up can be one tick off its time: hence 0.011.
	for (size_t i = 1; i < woken.wakes.size (); i++)
		EXPECT_NEAR (woken.wakes[i] - woken.wakes[i - 1], 0.1, 0.011);

	// Gone: neither events nor wake-ups reach its client.
	wokenSlave = nullptr;
	const size_t events = woken.heard.size ();
	const size_t wakes = woken.wakes.size ();
	rig.transport->start ();
	rig.runUntil (3.0);
	EXPECT_EQ (woken.heard.size (), events);
	EXPECT_EQ (woken.wakes.size (), wakes);
	EXPECT_GT (plain.heard.size (), events - 0u);
}
