#include "engine/devicelayer/jackdriver.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/jacklibrary.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace EngineTest;

namespace {

TEST (JackDriver, FrameTimeExtendsToSixtyFourBitsAlwaysForward)
{
	struct Case
	{
		int64 last;
		uint32 frameTime;
		int64 expected;
	};
	const Case cases[] = {
	    {0, 0, 0},
	    {0, 64, 64},
	    {0xFFFFFFC0, 0x40, 0x100000040},                                  // across the wrap
	    {(int64 (3) << 32) + 0x100, 0x100 + 4096, (int64 (3) << 32) + 0x100 + 4096}, // a skipped stretch
	    {(int64 (3) << 32) + 0xFFFFFFFF, 5, (int64 (4) << 32) + 5},
	};
	for (const Case& c : cases)
		EXPECT_EQ (Tirox::JackDriver::extendFrameTime (c.last, c.frameTime), c.expected) << std::hex << c.last;
}

/** A JACK server of its own (dummy backend, 4 ports each way, 48000 Hz,
 * 256 frames) under a name of its own, for one test; the test is skipped
 * where jackd or libjack is missing or the server does not come up. */
class JackServer
{
public:
	JackServer ()
	{
		jack = Jack::Library::load ();
		if (!jack)
			return;
		name = "vdtest-" + std::to_string (::getpid ());
		::setenv ("JACK_DEFAULT_SERVER", name.c_str (), 1);
		::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
		std::vector<std::string> args = {"jackd",     "--no-realtime", "-n", name, "-d", "dummy", "-r",
		                                 "48000",     "-p",            "256", "-C", "4", "-P",    "4"};
		std::vector<char*> argv;
		for (auto& arg : args)
			argv.push_back (arg.data ());
		argv.push_back (nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init (&actions);
		posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
		const int spawned = posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data (), environ);
		posix_spawn_file_actions_destroy (&actions);
		if (spawned != 0)
		{
			pid = 0;
			return;
		}
		// Up when a client can connect (at most 10 s).
		for (int32 i = 0; i < 200 && !ready; i++)
		{
			uint32 status = 0;
			if (Jack::Client* probe = jack->clientOpen ("vdtest probe", Jack::kNoStartServer, &status))
			{
				jack->clientClose (probe);
				ready = true;
			}
			else
				FThread::sleep (50);
		}
	}
	~JackServer () { stop (); }
	void stop ()
	{
		if (pid > 0)
		{
			::kill (pid, SIGTERM);
			int status = 0;
			::waitpid (pid, &status, 0);
		}
		pid = 0;
	}

	const Jack::Library* jack = nullptr;
	std::string name;
	pid_t pid = 0;
	bool ready = false;
};

/** A client that writes the counter signal into our inputs and one that
 * checks what comes out of our outputs against it, cycle by cycle. Blocks
 * are exact (every sample the counter of its pin and frame), silent, or
 * other. */
class CounterClients
{
public:
	static constexpr int32 kPorts = 4;

	explicit CounterClients (const Jack::Library& jack) : jack (jack)
	{
		uint32 status = 0;
		source = jack.clientOpen ("vdtest source", Jack::kNoStartServer, &status);
		sink = jack.clientOpen ("vdtest sink", Jack::kNoStartServer, &status);
		if (!source || !sink)
			return;
		for (int32 i = 0; i < kPorts; i++)
		{
			String name;
			name.format ("out_%d", i + 1);
			outs[i] = jack.portRegister (source, name.text8 (), Jack::kAudioType, Jack::kPortIsOutput, 0);
			name.format ("in_%d", i + 1);
			ins[i] = jack.portRegister (sink, name.text8 (), Jack::kAudioType, Jack::kPortIsInput, 0);
		}
		jack.setProcessCallback (source, &CounterClients::generate, this);
		jack.setProcessCallback (sink, &CounterClients::check, this);
		jack.activate (source);
		jack.activate (sink);
		for (int32 i = 0; i < kPorts; i++)
		{
			String ours;
			ours.format ("Velora Dozu:in_%d", i + 1);
			jack.connect (source, jack.portName (outs[i]), ours.text8 ());
			ours.format ("Velora Dozu:out_%d", i + 1);
			jack.connect (sink, ours.text8 (), jack.portName (ins[i]));
		}
	}
	~CounterClients ()
	{
		for (Jack::Client* client : {source, sink})
			if (client)
				jack.clientClose (client);
	}
	bool isOpen () const { return source && sink; }

	/** Waits (at most 20 s) until count exact blocks more have passed. */
	bool awaitExact (int64 count)
	{
		const int64 goal = exact.load () + count;
		for (int32 i = 0; i < 2000 && exact.load () < goal; i++)
			FThread::sleep (10);
		return exact.load () >= goal;
	}

	/** count exact blocks pass with no silent or other block between (late
	 * ones the server left us are counted apart). */
	void expectSteady (int64 count)
	{
		const int64 silentBefore = silent.load (), otherBefore = other.load ();
		ASSERT_TRUE (awaitExact (count));
		EXPECT_EQ (silent.load () - silentBefore, 0) << "dropped blocks";
		EXPECT_EQ (other.load () - otherBefore, 0) << "blocks with other samples";
	}

	const Jack::Library& jack;
	Jack::Client* source = nullptr;
	Jack::Client* sink = nullptr;
	Jack::Port* outs[kPorts] {};
	Jack::Port* ins[kPorts] {};
	std::atomic<int64> exact {0};
	std::atomic<int64> silent {0};
	std::atomic<int64> other {0};
	std::atomic<int64> stale {0};

private:
	static int generate (Jack::Frames frames, void* self)
	{
		auto& me = *static_cast<CounterClients*> (self);
		const Jack::Frames at = me.jack.lastFrameTime (me.source);
		for (int32 p = 0; p < kPorts; p++)
		{
			auto* out = static_cast<float*> (me.jack.portGetBuffer (me.outs[p], frames));
			for (Jack::Frames i = 0; i < frames; i++)
				out[i] = Tirox::DummyDriver::counterSample (p, int64 (at) + i);
		}
		return 0;
	}
	static int check (Jack::Frames frames, void* self)
	{
		auto& me = *static_cast<CounterClients*> (self);
		const Jack::Frames at = me.jack.lastFrameTime (me.sink);
		bool allExact = true, allSilent = true;
		for (int32 p = 0; p < kPorts; p++)
		{
			auto* in = static_cast<const float*> (me.jack.portGetBuffer (me.ins[p], frames));
			for (Jack::Frames i = 0; i < frames; i++)
			{
				allExact = allExact && in[i] == Tirox::DummyDriver::counterSample (p, int64 (at) + i);
				allSilent = allSilent && in[i] == 0.f;
			}
		}
		if (allExact || allSilent)
		{
			(allExact ? me.exact : me.silent).fetch_add (1);
			return 0;
		}
		// A cycle the server did not give us in time leaves the buffers of
		// an earlier cycle: exact, but late by whole blocks. That is the
		// server's doing, not ours.
		int32 pin = 0;
		int64 modulo = 0;
		auto* first = static_cast<const float*> (me.jack.portGetBuffer (me.ins[0], frames));
		const int64 late = Tirox::DummyDriver::decodeCounter (first[0], pin, modulo) ? ((int64 (at) - modulo) & 0xFFFF) : -1;
		bool stale = late > 0 && late % frames == 0;
		for (int32 p = 0; p < kPorts && stale; p++)
		{
			auto* in = static_cast<const float*> (me.jack.portGetBuffer (me.ins[p], frames));
			for (Jack::Frames i = 0; i < frames && stale; i++)
				stale = in[i] == Tirox::DummyDriver::counterSample (p, int64 (at) - late + i);
		}
		(stale ? me.stale : me.other).fetch_add (1);
		return 0;
	}
};

std::vector<std::u16string>* alerts = nullptr;
int32 recordAlert (const char16* message, const char16*, const char16*, const char16*, int32)
{
	if (alerts)
		alerts->push_back (message);
	return 1;
}

/** Delivers posted messages until the condition holds (at most 10 s). */
template <class Condition> bool pumpUntil (Condition done)
{
	for (int32 i = 0; i < 1000 && !done (); i++)
	{
		FMessenger::instance ()->dispatchPending ();
		FThread::sleep (10);
	}
	FMessenger::instance ()->dispatchPending ();
	return done ();
}

class Heard : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (Heard, CmObject)
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId ("deviceWasReset"))
			resets++;
		return 1;
	}
	int32 resets = 0;
};
MetaClass Heard::metaClass ("Heard", nullptr, nullptr, &CmObject::metaClass, 0);

} // namespace

TEST (JackDriver, CounterPassesExactlyThroughInputsBusesAndOutputsAcrossABlockSizeChange)
{
	JackServer server;
	if (!server.ready)
		GTEST_SKIP () << "no JACK server could start here";
	std::vector<std::u16string> told;
	alerts = &told;
	AlertHandler previousAlert = setAlertHandler (recordAlert);
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	FDefaultPool::instance ().findGroup (PTiroxManager::kSettingsGroup, 0, true)->setString8 ("DeviceName", "JACK");
	{
		auto manager = adoptPtr (new PTiroxManager);
		Heard heard;
		manager->setAudioDevice (&heard);
		ASSERT_TRUE (manager->openPorts ());
		PTiroxDevice* device = manager->getCurrentDevice ();
		ASSERT_NE (device, nullptr);
		ASSERT_STREQ (device->getName (), "JACK");
		EXPECT_TRUE (told.empty ());
		ASSERT_EQ (device->countOutputs (), 4) << "one capture pin per physical port";
		ASSERT_EQ (device->countInputs (), 4);
		PPortID id;
		ASSERT_TRUE (device->getCapturePort (0)->getPortID (id));
		EXPECT_STREQ (id.text8 (), "I|JACK|system:capture_1");
		EXPECT_EQ (manager->getBlockSize (), 256);
		EXPECT_EQ (manager->getSampleRate (), 48000.);

		// Our inputs -> an input bus -> a sender -> an output bus -> our outputs.
		DrivenRoot rig ({.inputPins = 0, .outputPins = 0, .blockSize = 256});
		rig.environment.driver = nullptr;
		rig.environment.blockSize = 256;
		rig.environment.sampleRate = 48000;
		rig.edit ();
		auto* unit = rig.own (new ChainUnit ("input channel"));
		auto* in = rig.own (new KpxOpTiroxInputBus ("In"));
		in->applyArrangements (genericArrangement (4), genericArrangement (4));
		auto* sender = rig.own (new LinkedSender (4, 1024));
		unit->addChild (in);
		unit->addChild (sender);
		auto* outUnit = rig.own (new ChainUnit ("output channel"));
		auto* out = rig.own (new KpxOpTiroxOutputBus ("Out"));
		out->applyArrangements (genericArrangement (4), genericArrangement (4));
		outUnit->addChild (out);
		out->addSender (sender);
		for (int32 c = 0; c < 4; c++)
			sender->connectInput (0, -(c + 1), in, 0, -(c + 1));
		unit->feeds (outUnit);
		rig.root->addChild (unit);
		rig.root->addChild (outUnit);
		in->connectToDevice (device);
		out->connectToDevice (device);
		rig.commit ();
		manager->setProcessor (rig.root);

		CounterClients clients (*server.jack);
		ASSERT_TRUE (clients.isOpen ());
		// Once the clients' connections are all made, every block is exact.
		ASSERT_TRUE (clients.awaitExact (20)) << clients.other.load () << " other blocks";
		clients.expectSteady (200);

		// The server changes its block size: the manager hears of it, the
		// engine takes the new size, and the counter passes exactly again.
		ASSERT_EQ (server.jack->setBufferSize (clients.source, 512), 0);
		ASSERT_TRUE (pumpUntil ([&] { return heard.resets > 0; }));
		EXPECT_EQ (manager->getBlockSize (), 512);
		rig.root->deactivate ();
		rig.environment.blockSize = 512;
		rig.root->activate ();
		rig.root->resumeAllPending ();
		ASSERT_TRUE (clients.awaitExact (20));
		clients.expectSteady (200);

		manager->stopLayer ();
		manager->setProcessor (nullptr);
		rig.stop ();
		manager->closePorts ();
	}
	FDefaultPool::instance ().removeGroup (PTiroxManager::kSettingsGroup, 0);
	setAlertHandler (previousAlert);
	alerts = nullptr;
}

TEST (JackDriver, AServerThatStopsReachesTheManagerWithoutAHang)
{
	JackServer server;
	if (!server.ready)
		GTEST_SKIP () << "no JACK server could start here";
	std::vector<std::u16string> told;
	alerts = &told;
	AlertHandler previousAlert = setAlertHandler (recordAlert);
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	{
		auto manager = adoptPtr (new PTiroxManager);
		PTiroxDevice* device = manager->selectDevice ("JACK", true);
		ASSERT_NE (device, nullptr);
		ASSERT_TRUE (manager->startLayer ());
		server.stop ();
		ASSERT_TRUE (pumpUntil ([&] { return device->getLayerDevice () == nullptr; }));
		EXPECT_EQ (manager->getCurrentDevice (), device) << "kept, closed, with its ports";
		EXPECT_EQ (device->countOutputs (), 4);
		EXPECT_EQ (told.size (), 1u) << "the user is told once";
		EXPECT_FALSE (manager->isRunning ());
		// Asked to open again while the server is gone: it stays closed.
		EXPECT_FALSE (manager->reopenDevices (-1));
		manager->closePorts ();
	}
	setAlertHandler (previousAlert);
	alerts = nullptr;
}
