// The transport device against the calls a caller would make on the
// transport itself.
//
// Presses: one round of start, stop, locate, record on and record off
// (which stops) through the device's values ("start", "stop", "time",
// "record": set and notified, as a button or a key does), against the same
// orders given to the transport directly (start, stop, locate, start with a
// punch-in, punch-out and stop). Both sides carry out the transport's queued
// orders after each press and deliver the deferred changes, as the main
// loop would. Ratio: the time of a device round over a transport round.
//
// Idle: one tick of a playing transport on a virtual clock with 64 transport
// displays, the device's idle step telling them the position it shows,
// against a plain loop handing the same 64 displays the transport's
// position. Both sides tick the transport (its position must move for
// anything to be shown) and deliver the deferred changes, as the main loop
// does after each idle pass. Ratio: the time of a device tick over a plain
// one.
#include "editors/transport/transportdevice.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "transport/clock/thostclock.h"
#include "transport/tgtransport.h"
#include "values/uvalue.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

/** A transport on a manual host clock with the device over it. */
struct DeviceBench
{
	TManualHostClock host {1000000000};
	THostClockScope scope {host};
	IPtr<UpdateHandler> handler;
	IPtr<TGTransport> transport = IPtr<TGTransport>::adopt (new TGTransport);
	IPtr<TransportDevice> device;
	IPtr<FMessage> idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));

	DeviceBench ()
	{
		if (!UpdateHandler::current ())
			handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
		transport->startClock ();
		device = IPtr<TransportDevice>::adopt (new TransportDevice);
		// Far beyond what a run plays: a transport past the maximum stops.
		device->setMaximumTime (1e9);
	}
	~DeviceBench ()
	{
		transport->stop ();
		settle ();
		device = nullptr;
		transport->stopClock ();
	}
	/** The queued orders carried out and the deferred changes delivered. */
	void settle ()
	{
		transport->runPendingCommands ();
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	/** One 10 ms tick of the transport's timer. */
	void tick ()
	{
		host.advance (10000000);
		TTimer::current ()->handleMessage (idle.get ());
	}
};

void transportDevicePresses (benchmark::State& state)
{
	DeviceBench b;
	UValue* start = b.device->getValueByPath ("start");
	UValue* stop = b.device->getValueByPath ("stop");
	UValue* record = b.device->getValueByPath ("record");
	TTimeValue* position = b.device->getPositionValue ();
	double at = 1;
	for (auto _ : state)
	{
		start->setValueAndNotify (1);
		b.settle ();
		stop->setValueAndNotify (1);
		b.settle ();
		at = at < 100 ? at + 1 : 1;
		position->setTimeAndNotify (TTime (secondsDomain, at));
		b.settle ();
		record->setValueAndNotify (1);
		b.settle ();
		record->setValueAndNotify (0);
		stop->setValueAndNotify (1);
		b.settle ();
	}
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (transportDevicePresses);

void transportCallsDirectly (benchmark::State& state)
{
	DeviceBench b;
	b.device = nullptr; // the transport alone
	TGTransport* t = b.transport.get ();
	double at = 1;
	for (auto _ : state)
	{
		t->start ();
		b.settle ();
		t->stop ();
		b.settle ();
		at = at < 100 ? at + 1 : 1;
		t->locate (TTime (secondsDomain, at));
		b.settle ();
		t->start ();
		t->requestPunchIn ();
		b.settle ();
		t->requestPunchOut ();
		t->stop ();
		b.settle ();
	}
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (transportCallsDirectly);

constexpr int kDisplays = 64;

struct BenchDisplay : ITransportDisplay
{
	double last = 0;
	void displayTime (double seconds) override { last = seconds; }
};

void transportDeviceIdle64Displays (benchmark::State& state)
{
	DeviceBench b;
	std::vector<BenchDisplay> displays (kDisplays);
	for (BenchDisplay& display : displays)
		b.device->addTransportDisplay (&display);
	b.device->start ();
	b.settle ();
	for (int i = 0; i < 50; i++)
	{
		b.tick ();
		b.device->handleMessage (b.idle.get ());
	}
	for (auto _ : state)
	{
		b.tick ();
		b.device->handleMessage (b.idle.get ());
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	benchmark::DoNotOptimize (displays[kDisplays - 1].last);
	state.SetItemsProcessed (state.iterations ());
	state.counters["shown"] = displays[0].last;
}
BENCHMARK (transportDeviceIdle64Displays);

void plainLoop64Displays (benchmark::State& state)
{
	DeviceBench b;
	b.device = nullptr;
	std::vector<BenchDisplay> displays (kDisplays);
	std::vector<ITransportDisplay*> list;
	for (BenchDisplay& display : displays)
		list.push_back (&display);
	benchmark::DoNotOptimize (list.data ());
	b.transport->start ();
	b.settle ();
	for (int i = 0; i < 50; i++)
		b.tick ();
	for (auto _ : state)
	{
		b.tick ();
		const double seconds = b.transport->getPositionSeconds ();
		for (ITransportDisplay* display : list)
			display->displayTime (seconds);
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	benchmark::DoNotOptimize (displays[kDisplays - 1].last);
	state.SetItemsProcessed (state.iterations ());
	state.counters["shown"] = displays[0].last;
}
BENCHMARK (plainLoop64Displays);

} // namespace
