// Test helpers for the transport: a global transport on a manual host clock,
// ticked by "Idle" (never by sleeping), and listeners that log what they hear.
#pragma once

#include "core/fmessage.h"
#include "core/iptr.h"
#include "timing/clock/thostclock.h"
#include "transport/tgtransport.h"

#include <cmath>
#include <string>
#include <vector>

namespace transporttest {

/** Logs every transport event and record notice as a short text. */
class EventLog : public ITransport, public IRecord, public IWakeup
{
public:
	std::vector<std::string> events;
	double latency = 0;

	bool start () override { return note ("start"); }
	bool stop () override { return note ("stop"); }
	bool locate (const TTime& position) override { return note ("locate " + text (position.seconds ())); }
	bool prepareLocate (const TTime& position) override { return note ("prepare " + text (position.seconds ())); }
	bool locateDone () override { return note ("located"); }
	bool setCycle (const TTime& left, const TTime& right) override
	{
		return note ("cycle " + text (left.seconds ()) + "-" + text (right.seconds ()));
	}
	bool positionChanged () override { return note ("jump"); }
	double getLatency () override { return latency; }
	bool punchIn (double time) override { return note ("punch in " + text (time)); }
	bool punchOut (double time) override { return note ("punch out " + text (time)); }
	void onWakeup (int32 id, double time, double) override { note ("wake " + std::to_string (id) + " " + text (time)); }

	void clear () { events.clear (); }
	int32 count (const std::string& event) const
	{
		int32 n = 0;
		for (const std::string& e : events)
			n += e == event ? 1 : 0;
		return n;
	}

	/** Milliseconds, rounded, as text. */
	static std::string text (double seconds) { return std::to_string ((long long)std::llround (seconds * 1000.)); }

private:
	bool note (const std::string& event)
	{
		events.push_back (event);
		return true;
	}
};

/** A transport with its clock started on a manual host clock at 1 s. */
class Rig
{
public:
	TManualHostClock host {1000000000};
	THostClockScope scope {host};
	IPtr<TGTransport> transport = IPtr<TGTransport>::adopt (new TGTransport);

	explicit Rig (bool startClock = true)
	{
		if (startClock)
			transport->startClock ();
	}
	~Rig () { transport->stopClock (); }

	/** One tick at the host time (seconds). */
	void tickAt (double seconds)
	{
		host.setSeconds (seconds);
		auto idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
		TTimer::current ()->handleMessage (idle.get ());
	}
	/** Ticks every 10 ms from the current host time, the last one at the given time. */
	void runUntil (double seconds)
	{
		const double from = host.seconds ();
		const long long steps = std::llround ((seconds - from) / 0.01);
		for (long long i = 1; i <= steps; i++)
			tickAt (i == steps ? seconds : from + 0.01 * (double)i);
	}
	double now () { return host.seconds (); }
};

} // namespace transporttest
