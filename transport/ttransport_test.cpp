/*
 * Checks the broadcast rules of TTransport: registration order, duplicates, changes to the list
 * during a call, and the mode stored ahead of its broadcast. Listeners of one test write to one
 * shared log, so a single comparison proves both who was called and in which order.
 */
#include "transport/ttransport.h"

#include "core/iptr.h"
#include "timing/time/ttime.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Logs "name:event" for every call; may run an action in its start.
class LoggingListener : public ITransport
{
public:
	// The log is held by reference and must outlive the listener.
	LoggingListener (std::string name, std::vector<std::string>& log, double latency = 0.)
	    : name (std::move (name)), log (log), latency (latency)
	{
	}

	bool start () override
	{
		log.push_back (name + ":start");
		// Runs after the listener's own entry is logged, so whatever the action sets off appears
		// behind it.
		if (onStart)
			onStart ();
		return true;
	}
	bool stop () override
	{
		log.push_back (name + ":stop");
		return true;
	}
	bool locate (const TTime& position) override
	{
		log.push_back (name + ":locate " + std::to_string ((int)position.seconds ()));
		return true;
	}
	bool setCycle (const TTime&, const TTime&) override
	{
		log.push_back (name + ":cycle");
		return true;
	}
	bool setTransportMode (int32 mode) override
	{
		// Asks the transport rather than trusting the argument: this shows what is stored at the
		// moment of the call. Without an owner it stays -1.
		seenMode = owner ? owner->getTransportMode () : -1;
		return ITransport::setTransportMode (mode);
	}
	double getLatency () override { return latency; }

	std::string name;
	std::vector<std::string>& log;
	double latency;
	std::function<void ()> onStart;
	TTransport* owner = nullptr;
	int32 seenMode = -1;
};

} // namespace

TEST (TTransport, BroadcastsReachListenersInRegistrationOrder)
{
	auto transport = IPtr<TTransport>::adopt (new TTransport);
	EXPECT_TRUE (transport->start ()); // nobody listens: nothing happens
	EXPECT_EQ (transport->getLatency (), 0.);
	std::vector<std::string> log;
	LoggingListener a ("a", log, 0.05), b ("b", log, 0.3), c ("c", log, -1.);
	transport->addListener (&a);
	transport->addListener (&b);
	transport->addListener (&c);
	// The list is now a, b, c, a; a duplicate is a second entry, not ignored.
	transport->addListener (&a); // twice: called twice
	EXPECT_DOUBLE_EQ (transport->getLatency (), 0.3);
	transport->locate (TTime (secondsDomain, 2.));
	EXPECT_EQ (log, (std::vector<std::string>{"a:locate 2", "b:locate 2", "c:locate 2", "a:locate 2"}));

	log.clear ();
	transport->removeListener (&b);
	transport->removeListener (&b); // not there any more: nothing
	// Without b the list is a, c, a; taking the first a leaves c, a, so the stop reaches c before
	// a.
	transport->removeListener (&a); // only the first entry
	transport->stop ();
	EXPECT_EQ (log, (std::vector<std::string>{"c:stop", "a:stop"}));

	LoggingListener lone ("lone", log, -1.);
	auto other = IPtr<TTransport>::adopt (new TTransport);
	other->addListener (&lone);
	EXPECT_EQ (other->getLatency (), 0.); // a negative latency does not lower it below 0
	EXPECT_EQ (other->getPosition ().getValue (), 0.);

	// A transport listens to another transport.
	log.clear ();
	// The inner transport stands as one entry after lone, and its own listeners c and a are called
	// in its turn.
	other->addListener (transport.get ());
	other->start ();
	EXPECT_EQ (log, (std::vector<std::string>{"lone:start", "c:start", "a:start"}));
}

TEST (TTransport, ListenersMayComeAndGoDuringABroadcast)
{
	auto transport = IPtr<TTransport>::adopt (new TTransport);
	std::vector<std::string> log;
	LoggingListener a ("a", log), b ("b", log), c ("c", log), late ("late", log);
	transport->addListener (&a);
	transport->addListener (&b);
	transport->addListener (&c);
	// a removes b (the next one) and itself, and adds a newcomer.
	a.onStart = [&]
	{
		// Runs while the broadcast stands at a. The list goes from a, b, c to c, late: b is gone
		// before its turn, c must not be skipped although entries before it vanished, and late
		// waits for the next broadcast.
		transport->removeListener (&b);
		transport->removeListener (&a);
		transport->addListener (&late);
	};
	transport->start ();
	EXPECT_EQ (log, (std::vector<std::string>{"a:start", "c:start"}));
	EXPECT_EQ (transport->countListeners (), 2);
	log.clear ();
	// With a gone its action doesn't run again, so the list stays at two entries.
	transport->start ();
	EXPECT_EQ (log, (std::vector<std::string>{"c:start", "late:start"}));
}

TEST (TTransport, TheModeIsStoredBeforeAnyListenerHearsIt)
{
	auto transport = IPtr<TTransport>::adopt (new TTransport);
	std::vector<std::string> log;
	LoggingListener a ("a", log);
	a.owner = transport.get ();
	transport->addListener (&a);
	transport->setTransportMode (ITransport::kExternal);
	EXPECT_EQ (a.seenMode, ITransport::kExternal);
	// The listener holds the mode too, because its override hands it on to the base.
	EXPECT_EQ (a.getTransportMode (), ITransport::kExternal);

	// The clone brings the mode and the one listener entry along.
	auto copy = IPtr<TTransport>::adopt (transport->clone ());
	EXPECT_EQ (copy->getTransportMode (), ITransport::kExternal);
	EXPECT_EQ (copy->countListeners (), 1);
}
