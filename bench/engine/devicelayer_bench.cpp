// The device layer's drivers against what a user would have instead:
//
// - One block of the dummy driver (64 inputs with the counter signal, 64
//   outputs, 64 frames), stepped, against the same block of the test driver
//   (its counter signal, the same pins). Ratio: dummy / test driver time.
// - One cycle of our JACK driver with 64 ports each way (copy in, the
//   processor, copy out; the processor copies every input to its output)
//   against a bare JACK client that copies the same 64 ports from input to
//   output in its callback, both on a JACK server with the dummy backend
//   started for the run (64 frames at 48000 Hz, cycling at that period). Each callback times itself
//   with the host clock; the benchmark reports the mean callback time per
//   cycle. Ratio: our cycle / bare cycle. Skipped without jackd.
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/jacklibrary.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/testsupport/jackdprocess.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/testdevicedriver.h"
#include "engine/devicelayer/tiroxlayer.h"

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fobject.h"
#include "core/fthread.h"

#include <benchmark/benchmark.h>
#include <jack/jack.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32 kPins = 64;
constexpr int32 kFrames = 64;

/** Does nothing with the block (the drivers' own work is measured). */
class NullProcessor : public FObject, public Tirox::IProcessor
{
public:
	tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult process (int64, int64) override { return kResultOk; }
};

void setDummy (int32 inputs, int32 outputs, int32 frames, int32 pace)
{
	FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
	group->setInt ("Inputs", inputs);
	group->setInt ("Outputs", outputs);
	group->setInt ("BlockSize", frames);
	group->setInt ("Signal", Tirox::DummyDriver::kCounter);
	group->setInt ("Pace", pace);
}

void DummyDriverBlock (benchmark::State& state)
{
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	setDummy (kPins, kPins, kFrames, Tirox::DummyDriver::kStepped);
	auto manager = IPtr<PTiroxManager>::adopt (new PTiroxManager);
	PTiroxDevice* device = manager->selectDevice ("Dummy", true);
	auto processor = IPtr<NullProcessor>::adopt (new NullProcessor);
	manager->setProcessor (processor.get ());
	manager->startLayer ();
	Tirox::IDummyControl* control = nullptr;
	device->getLayerDevice ()->queryInterface (Tirox::IDummyControl::iid.toTUID (), reinterpret_cast<void**> (&control));
	for (auto _ : state)
		control->step (1);
	control->release ();
	state.SetItemsProcessed (state.iterations () * kPins * kFrames);
	manager->closePorts ();
	FDefaultPool::instance ().removeGroup (Tirox::DummyDriver::kSettingsGroup, 0);
}
BENCHMARK (DummyDriverBlock);

void TestDriverBlock (benchmark::State& state)
{
	TestDeviceDriver driver (kPins, kPins, kFrames, 48000);
	auto processor = IPtr<NullProcessor>::adopt (new NullProcessor);
	driver.setProcessor (processor.get ());
	for (auto _ : state)
		driver.step (1);
	state.SetItemsProcessed (state.iterations () * kPins * kFrames);
	driver.setProcessor (nullptr);
}
BENCHMARK (TestDriverBlock);

//------------------------------------------------------------------------
// JACK
//------------------------------------------------------------------------

/** Runs until the callbacks timed cycles more cycles; reports their mean. */
template <class Read> void measureCycles (benchmark::State& state, Read read, int64 cycles)
{
	for (auto _ : state)
	{
		int64 firstCycles = 0, firstNs = 0, nowCycles = 0, nowNs = 0;
		read (firstCycles, firstNs);
		do
		{
			FThread::sleep (5);
			read (nowCycles, nowNs);
		} while (nowCycles - firstCycles < cycles);
		state.SetIterationTime (static_cast<double> (nowNs - firstNs) * 1e-9 / static_cast<double> (nowCycles - firstCycles));
	}
}

/** The engine's side of our cycle: every input to its output. */
class CopyProcessor : public NullProcessor
{
public:
	explicit CopyProcessor (PTiroxDevice* device)
	{
		for (int32 i = 0; i < kPins; i++)
		{
			in.push_back (device->getCapturePort (i)->getBuffer ());
			out.push_back (device->getPlaybackPort (i)->getBuffer ());
		}
	}
	/** Audio thread. */
	tresult process (int64, int64) override
	{
		for (int32 i = 0; i < kPins; i++)
			std::memcpy (out[i], in[i], sizeof (float) * kFrames);
		return kResultOk;
	}
	std::vector<float*> in, out;
};

void JackDriverCycle (benchmark::State& state)
{
	EngineTest::JackdServer server (kPins, kPins, kFrames);
	if (!server.ready || !Jack::Library::load ())
	{
		state.SkipWithError ("no JACK server");
		return;
	}
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	auto manager = IPtr<PTiroxManager>::adopt (new PTiroxManager);
	PTiroxDevice* device = manager->selectDevice ("JACK", true);
	if (!device || device->countOutputs () != kPins)
	{
		state.SkipWithError ("the JACK driver did not open");
		return;
	}
	// Every port in use, as the buses would have them.
	std::vector<IPtr<PPort>> peers;
	for (int32 i = 0; i < kPins; i++)
	{
		peers.push_back (IPtr<PPort>::adopt (new PMultiInput (nullptr, "bus pin")));
		device->getCapturePort (i)->connectBoth (peers.back ().get ());
		peers.push_back (IPtr<PPort>::adopt (new PMultiOutput (nullptr, "bus pin")));
		device->getPlaybackPort (i)->connectBoth (peers.back ().get ());
	}
	auto processor = IPtr<CopyProcessor>::adopt (new CopyProcessor (device));
	manager->setProcessor (processor.get ());
	manager->startLayer ();
	Tirox::ICycleTime* timing = nullptr;
	device->getLayerDevice ()->queryInterface (Tirox::ICycleTime::iid.toTUID (), reinterpret_cast<void**> (&timing));
	measureCycles (state, [&] (int64& cycles, int64& ns) { timing->getCycleTime (cycles, ns); }, 2000);
	timing->release ();
	manager->stopLayer ();
	manager->setProcessor (nullptr);
	for (auto& peer : peers)
		peer->disconnectAll ();
	manager->closePorts ();
}
BENCHMARK (JackDriverCycle)->UseManualTime ()->Iterations (5)->Unit (benchmark::kNanosecond);

/** A plain client: copies each physical capture port's signal to a
 * playback port, timing its callback as our driver does. */
struct BareClient
{
	jack_client_t* client = nullptr;
	jack_port_t* ins[kPins] {};
	jack_port_t* outs[kPins] {};
	std::atomic<int64> cycles {0}, nanoseconds {0};

	static int process (jack_nframes_t frames, void* arg)
	{
		auto& me = *static_cast<BareClient*> (arg);
		const int64 begin = hostTimeNanoseconds ();
		for (int32 i = 0; i < kPins; i++)
			std::memcpy (jack_port_get_buffer (me.outs[i], frames), jack_port_get_buffer (me.ins[i], frames),
			             sizeof (float) * frames);
		me.nanoseconds.store (me.nanoseconds.load (std::memory_order_relaxed) + hostTimeNanoseconds () - begin);
		me.cycles.store (me.cycles.load (std::memory_order_relaxed) + 1);
		return 0;
	}
};

void BareJackClientCycle (benchmark::State& state)
{
	EngineTest::JackdServer server (kPins, kPins, kFrames);
	BareClient bare;
	bare.client = server.ready ? jack_client_open ("vdbench bare", JackNoStartServer, nullptr) : nullptr;
	if (!bare.client)
	{
		state.SkipWithError ("no JACK server");
		return;
	}
	const char** captures = jack_get_ports (bare.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput);
	const char** playbacks = jack_get_ports (bare.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
	for (int32 i = 0; i < kPins; i++)
	{
		bare.ins[i] = jack_port_register (bare.client, ("in_" + std::to_string (i + 1)).c_str (), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
		bare.outs[i] = jack_port_register (bare.client, ("out_" + std::to_string (i + 1)).c_str (), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
	}
	jack_set_process_callback (bare.client, &BareClient::process, &bare);
	jack_activate (bare.client);
	for (int32 i = 0; i < kPins && captures && playbacks && captures[i] && playbacks[i]; i++)
	{
		jack_connect (bare.client, captures[i], jack_port_name (bare.ins[i]));
		jack_connect (bare.client, jack_port_name (bare.outs[i]), playbacks[i]);
	}
	jack_free (captures);
	jack_free (playbacks);
	measureCycles (state, [&] (int64& cycles, int64& ns) {
		cycles = bare.cycles.load ();
		ns = bare.nanoseconds.load ();
	}, 2000);
	jack_deactivate (bare.client);
	jack_client_close (bare.client);
}
BENCHMARK (BareJackClientCycle)->UseManualTime ()->Iterations (5)->Unit (benchmark::kNanosecond);

} // namespace
