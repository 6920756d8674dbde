// MIDI input and output against what a user would pick instead.
// - One million bytes of mixed MIDI (notes and their offs, controllers,
//   pitch bends, program changes, clocks inside system-exclusive messages),
//   in packets of 64 bytes, decoded by the system device's in-socket into
//   pooled events and delivered through a port to a receiver, next to a
//   plain decoder that writes status, data and time into a reserved array.
// - One transport tick (10 ms) while playing with the MIDI clock and the time
//   code generators sending to a system destination (through the loopback
//   back end), next to the bare tick of a playing transport.
// - Ten minutes of fake-clock play at 120 bpm with a cycle of 1930 ticks (a
//   jump every 2.01 s, between two clocks): the largest deviation of the
//   stamped clocks and 25 fps quarter frames from their ideal grid, reported
//   as counters of a single run.
// - 100,000 queued output events (in time order, every eighth a little
//   early) dispatched by time through an out-socket's queue in steps of
//   10 ms, next to a std::multimap keyed by time and a plain loop over an
//   array sorted once.
#include "midi/events/pmidievent.h"
#include "midi/midi_testsupport.h"
#include "midi/sync/tmclgenerator.h"
#include "midi/sync/tmtcgenerator.h"
#include "midi/system/posxmidi.h"

#include "components/fdefaults.h"
#include "devices/ports/pportregistry.h"

#include "core/iptr.h"
#include "transport/clock/thostclock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int32 kBytes = 1000000;
constexpr int32 kPacket = 64;
constexpr int32 kEvents = 100000;

std::vector<uint8> mixedMidi ()
{
	std::vector<uint8> bytes;
	std::mt19937 random (7);
	while ((int32)bytes.size () < kBytes)
	{
		const uint8 channel = (uint8)(random () & 15);
		const uint8 key = (uint8)(36 + random () % 48);
		switch (random () % 8)
		{
			case 0:
			case 1: bytes.insert (bytes.end (), {(uint8)(0x90 | channel), key, 100}); break;
			case 2: bytes.insert (bytes.end (), {(uint8)(0x80 | channel), key, 0}); break;
			case 3: bytes.insert (bytes.end (), {(uint8)(0xB0 | channel), 7, (uint8)(random () & 0x7F)}); break;
			case 4: bytes.insert (bytes.end (), {(uint8)(0xE0 | channel), 0, 64}); break;
			case 5: bytes.insert (bytes.end (), {(uint8)(0xC0 | channel), 5}); break;
			case 6: bytes.push_back (0xF8); break;
			default: bytes.insert (bytes.end (), {0xF0, 0x43, 0x10, 0xF8, 0x4C, 0x00, 0x01, 0xF7}); break;
		}
	}
	bytes.resize (kBytes);
	return bytes;
}

class benchCounter : public IMidiEventReceiver
{
public:
	int64 events = 0;
	int32 receiveMidiEvent (int32, PMidiEvent* event) override
	{
		events += event->getStatus ();
		return 0;
	}
};

void BM_DecodeThroughPort (benchmark::State& state)
{
	const std::vector<uint8> bytes = mixedMidi ();
	benchCounter counter;
	auto socket = IPtr<POSXMidiInSocket>::adopt (new POSXMidiInSocket (nullptr, 1, "Bench", 1));
	socket->fillInputPools (); // as a started socket has it
	auto port = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "Counter", nullptr, &counter, 0));
	socket->connectBoth (port.get ());
	for (auto _ : state)
	{
		double time = 1.;
		for (int32 at = 0; at < kBytes; at += kPacket)
			socket->parsePacket (bytes.data () + at, kPacket < kBytes - at ? kPacket : kBytes - at, time += 0.001);
		benchmark::DoNotOptimize (counter.events);
	}
	port->disconnectAll ();
	state.SetBytesProcessed (state.iterations () * kBytes);
}
BENCHMARK (BM_DecodeThroughPort)->Unit (benchmark::kMillisecond);

struct PlainEvent
{
	uint8 status, data1, data2;
	double time;
};

void BM_PlainDecoderIntoArray (benchmark::State& state)
{
	const std::vector<uint8> bytes = mixedMidi ();
	std::vector<PlainEvent> events;
	events.reserve (kBytes);
	for (auto _ : state)
	{
		events.clear ();
		double time = 1.;
		for (int32 at = 0; at < kBytes; at += kPacket)
		{
			time += 0.001;
			const int32 end = kPacket < kBytes - at ? at + kPacket : kBytes;
			for (int32 j = at; j < end;)
			{
				const uint8 c = bytes[j];
				int32 data = 0;
				if (c >= 0x80 && c < 0xF0)
					data = (c & 0xF0) == 0xC0 || (c & 0xF0) == 0xD0 ? 1 : 2;
				if (c >= 0x80 && c != 0xF0 && c != 0xF7)
					events.push_back ({c, j + 1 < end && data > 0 ? bytes[j + 1] : (uint8)0,
					                   j + 2 < end && data > 1 ? bytes[j + 2] : (uint8)0, time});
				j += 1 + data;
			}
		}
		benchmark::DoNotOptimize (events.data ());
	}
	state.SetBytesProcessed (state.iterations () * kBytes);
}
BENCHMARK (BM_PlainDecoderIntoArray)->Unit (benchmark::kMillisecond);

std::vector<double> outputTimes (double base)
{
	std::vector<double> times;
	for (int32 i = 0; i < kEvents; i++)
		times.push_back (base + i * 0.001 - (i % 8 == 7 ? 0.0035 : 0.));
	return times;
}

class benchSocket : public PMidiOutSocket
{
public:
	int64 sent = 0;
	benchSocket () : PMidiOutSocket (nullptr, "Bench") {}
	void sendNow (PMidiEvent& event) override { sent += event.getData1 (); }
};

void BM_DispatchQueue (benchmark::State& state)
{
	const double base = THostClock::current ().seconds () + 1000.;
	const std::vector<double> times = outputTimes (base);
	benchSocket socket;
	for (auto _ : state)
	{
		for (double t : times)
		{
			auto event = IPtr<PMidiEvent>::adopt (new PMidiEvent (0xB0, 1, 2));
			event->setStart (t);
			socket.receiveEvent (event->asUnknown ());
		}
		for (double limit = base; socket.countQueued () > 0; limit += 0.01)
			socket.dispatchUntil (limit);
		benchmark::DoNotOptimize (socket.sent);
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}
BENCHMARK (BM_DispatchQueue)->Unit (benchmark::kMillisecond);

void BM_DispatchMultimap (benchmark::State& state)
{
	const double base = 1000.;
	const std::vector<double> times = outputTimes (base);
	int64 sent = 0;
	for (auto _ : state)
	{
		std::multimap<double, PlainEvent> queue;
		for (double t : times)
			queue.emplace (t, PlainEvent {0xB0, 1, 2, t});
		for (double limit = base; !queue.empty (); limit += 0.01)
			while (!queue.empty () && queue.begin ()->first < limit)
			{
				sent += queue.begin ()->second.data1;
				queue.erase (queue.begin ());
			}
		benchmark::DoNotOptimize (sent);
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}
BENCHMARK (BM_DispatchMultimap)->Unit (benchmark::kMillisecond);

// The plain loop: the events appended to an array, put in time order once
// (stable, as the queue keeps equal times in arrival order), then handed out
// by a cursor in the same 10 ms steps.
void BM_DispatchPlainArray (benchmark::State& state)
{
	const double base = 1000.;
	const std::vector<double> times = outputTimes (base);
	std::vector<PlainEvent> queue;
	queue.reserve (times.size ());
	int64 sent = 0;
	for (auto _ : state)
	{
		queue.clear ();
		for (double t : times)
			queue.push_back (PlainEvent {0xB0, 1, 2, t});
		std::stable_sort (queue.begin (), queue.end (),
		                  [] (const PlainEvent& a, const PlainEvent& b) { return a.time < b.time; });
		size_t next = 0;
		for (double limit = base; next < queue.size (); limit += 0.01)
			while (next < queue.size () && queue[next].time < limit)
				sent += queue[next++].data1;
		benchmark::DoNotOptimize (sent);
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}
BENCHMARK (BM_DispatchPlainArray)->Unit (benchmark::kMillisecond);


/** The generators sending to one loopback destination on a manual clock. */
struct benchSyncRig
{
	miditest::SystemRig rig {false};
	uint32 destination = rig.loopback.addEndpoint (false, "Slave", 22);
	IPtr<TMCLGenerator> clock;
	IPtr<TMTCGenerator> timecode;

	explicit benchSyncRig (bool generators)
	{
		rig.device->openPorts ();
		if (!generators)
			return;
		std::vector<PPort*> ports {rig.destination (22)};
		PPortRegistry::instance ()->storePortList (ports, "Transport", "MCLSendPorts");
		PPortRegistry::instance ()->storePortList (ports, "Transport", "MTCSendPorts");
		clock = IPtr<TMCLGenerator>::adopt (new TMCLGenerator);
		clock->openPorts ();
		timecode = IPtr<TMTCGenerator>::adopt (new TMTCGenerator);
		timecode->openPorts ();
	}
	~benchSyncRig ()
	{
		if (clock)
			clock->closePorts ();
		if (timecode)
			timecode->closePorts ();
		FDefaultPool::instance ().removeGroup ("Transport", 0);
	}
	void play ()
	{
		rig.transport.transport->locate (TTime (secondsDomain, 0));
		rig.transport.runUntil (1.1);
		rig.transport.transport->start ();
		rig.transport.runUntil (2.0);
	}
};

void tickBench (benchmark::State& state, bool generators)
{
	benchSyncRig sync (generators);
	sync.play ();
	for (auto _ : state)
	{
		sync.rig.transport.host.advance (10000000);
		sync.rig.transport.tickAt (sync.rig.transport.now ());
		state.PauseTiming ();
		sync.rig.loopback.takeSent ();
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations ());
}

void BM_TickWithClockAndTimecode (benchmark::State& state)
{
	tickBench (state, true);
}
BENCHMARK (BM_TickWithClockAndTimecode);

void BM_BareTickPlaying (benchmark::State& state)
{
	tickBench (state, false);
}
BENCHMARK (BM_BareTickPlaying);

void BM_GridDeviationTenMinutes (benchmark::State& state)
{
	for (auto _ : state)
	{
		benchSyncRig sync (true);
		TGTransport& transport = *sync.rig.transport.transport;
		transport.setCycle (TTime (secondsDomain, 0), TTime (secondsDomain, transport.ticksToSeconds (1930)));
		transport.setCycleSwitch (true);
		sync.play ();
		double origin = 0;
		int64 clocks = 0, quarters = 0;
		double worstClock = 0, worstQuarter = 0;
		bool started = false;
		for (int32 second = 0; second < 600; second++)
		{
			sync.rig.transport.runUntil (sync.rig.transport.now () + 1.0);
			for (const auto& sent : sync.rig.loopback.takeSent ())
			{
				const double t = (double)sent.hostTime / 1e9;
				if (sent.bytes.size () == 1 && sent.bytes[0] == 0xFA)
				{
					origin = t;
					started = true;
				}
				else if (started && sent.bytes.size () == 1 && sent.bytes[0] == 0xF8)
					worstClock = std::max (worstClock, std::fabs (t - (origin + (double)clocks++ / 48.)));
				else if (started && sent.bytes.size () == 2 && sent.bytes[0] == 0xF1)
					worstQuarter = std::max (worstQuarter, std::fabs (t - (origin + (double)quarters++ / 100.)));
			}
		}
		state.counters["clocks"] = (double)clocks;
		state.counters["quarterFrames"] = (double)quarters;
		state.counters["maxClockDeviationNs"] = worstClock * 1e9;
		state.counters["maxQuarterFrameDeviationNs"] = worstQuarter * 1e9;
	}
}
BENCHMARK (BM_GridDeviationTenMinutes)->Iterations (1)->Unit (benchmark::kSecond);

} // namespace
