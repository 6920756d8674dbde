#include "engine/devicelayer/jackdriver.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/jacklibrary.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/runningstream.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/jackdprocess.h"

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
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

/** libjack names a client's notification socket after the client alone (in
 * its temporary folder, for any server), so test processes that open
 * clients of one name on servers of their own at the same moment take each
 * other's socket: the open fails ("communication error with the server") or
 * the server loses the client. The test's clients are named after the
 * process; our device's client has the program's name, so every open of
 * these tests holds this lock, shared by the test processes of the machine
 * (the socket is needed only while a client opens). */
class ClientOpenLock
{
public:
	ClientOpenLock () : fd (::open ("/tmp/vdtest-jack-client-open.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666))
	{
		if (fd >= 0)
			::flock (fd, LOCK_EX);
	}
	~ClientOpenLock ()
	{
		if (fd >= 0)
			::close (fd); // lets go of the lock
	}
	ClientOpenLock (const ClientOpenLock&) = delete;
	ClientOpenLock& operator= (const ClientOpenLock&) = delete;

private:
	int fd;
};

/** A name of the test's own clients, unique on the machine. */
std::string clientName (const char* what)
{
	return std::string ("vdtest ") + what + " " + std::to_string (::getpid ());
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
		pid = spawnJackd ({"--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256", "-C", "4", "-P", "4"});
		if (!pid)
			return;
		// Up when a client can connect (at most 10 s).
		for (int32 i = 0; i < 200 && !ready; i++)
		{
			uint32 status = 0;
			Jack::Client* probe = nullptr;
			{
				ClientOpenLock lock;
				probe = jack->clientOpen (clientName ("probe").c_str (), Jack::kNoStartServer, &status);
			}
			if (probe)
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

/** The engine's processor as our device calls it, watched: once a block is
 * processed our callback copies the pins to its outputs, and the number its
 * cycle count reaches when that copy is done is published here. */
class WatchedProcessor : public FObject, public Tirox::IProcessor
{
public:
	/** Holds the engine's processor; the device's cycle time is borrowed
	 * (the device outlives every callback). */
	WatchedProcessor (Tirox::IProcessor& inner, Tirox::ICycleTime& cycles)
	: inner (IPtr<Tirox::IProcessor>::share (&inner)), cycles (cycles)
	{
	}
	tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult process (int64 systemTime, int64 devicePosition) override
	{
		const tresult result = inner->process (systemTime, devicePosition);
		int64 count = 0, nanoseconds = 0;
		cycles.getCycleTime (count, nanoseconds);
		copyDoneAt.store (count + 1);
		return result;
	}
	/** Whether our callback copies into its outputs now. */
	bool isCopying () const
	{
		const int64 doneAt = copyDoneAt.load ();
		int64 count = 0, nanoseconds = 0;
		cycles.getCycleTime (count, nanoseconds);
		return doneAt > count;
	}

	IPtr<Tirox::IProcessor> inner;
	Tirox::ICycleTime& cycles;
	std::atomic<int64> copyDoneAt {0};
};

/** A client that writes the counter signal into our inputs and one that
 * checks what comes out of our outputs against it, cycle by cycle. Blocks
 * are exact (every sample the counter of its pin and frame), silent, left
 * over by the server (below), or other.
 *
 * A server that runs without real-time scheduling on a loaded machine lets
 * its cycles overlap: a late client's callback runs while the next cycle's
 * clients already run, and the frame time it reads is the server's present
 * one, not that of the buffers it holds. Watched callback by callback (each
 * client's begin and end, ours around its copies), this is what the sink
 * then sees, and nothing else:
 * - "stale": every port exact but by the same whole number of blocks late
 *   (256, 512, 768, 1024 frames seen) or, rarely, early (256, 512): the sink
 *   ran a cycle before or after ours;
 * - "overlapped": the sink ran late while our next callback copied into our
 *   outputs, so the block holds our outputs of two cycles, each sample the
 *   exact counter of its port at one of two whole-block lags (the older
 *   cycle's samples first in a port as the copy overtook the sink: port 0
 *   all old, port 1 old up to sample 193 and new after, ports 2 and 3 new),
 *   and always with our copy running during the sink's callback.
 * Both are counted apart. A block of two lags without our copy running, of
 * more than two lags, of a lag that is not whole blocks or of a sample not
 * the counter of its port is "other", and recorded for the message. */
class CounterClients
{
public:
	static constexpr int32 kPorts = 4;
	static constexpr int32 kRecorded = 4;
	static constexpr int32 kRuns = 6;

	/** A run of samples of a port: from start on, each the counter of the
	 * pin (-1: no counter sample) lagging the sink's frame time by lag. */
	struct Run
	{
		int32 start;
		int32 pin;
		int32 lag;
	};
	/** A block that is none of the above, for the message. */
	struct Record
	{
		Jack::Frames frames;
		bool copying;
		int32 runs[kPorts];
		Run run[kPorts][kRuns];
	};

	CounterClients (const Jack::Library& jack, const WatchedProcessor& ours) : jack (jack), ours (ours)
	{
		ClientOpenLock lock;
		source = jack.clientOpen (clientName ("source").c_str (), Jack::kNoStartServer, &status[0]);
		sink = jack.clientOpen (clientName ("sink").c_str (), Jack::kNoStartServer, &status[1]);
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
			String port;
			port.format ("Velora Dozu:in_%d", i + 1);
			jack.connect (source, jack.portName (outs[i]), port.text8 ());
			port.format ("Velora Dozu:out_%d", i + 1);
			jack.connect (sink, port.text8 (), jack.portName (ins[i]));
		}
	}
	~CounterClients () { close (); }
	/** Closes both clients: the sink looks at our device no more. */
	void close ()
	{
		for (Jack::Client** client : {&source, &sink})
			if (*client)
				jack.clientClose (*client);
		source = sink = nullptr;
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

	/** count exact blocks pass with no silent or other block between (those
	 * the server left us are counted apart). */
	void expectSteady (int64 count)
	{
		const int64 silentBefore = silent.load (), otherBefore = other.load ();
		recordFrom.store (otherBefore);
		ASSERT_TRUE (awaitExact (count));
		EXPECT_EQ (silent.load () - silentBefore, 0) << "dropped blocks";
		EXPECT_EQ (other.load () - otherBefore, 0) << "blocks with other samples:" << describe (otherBefore);
	}

	/** The recorded other blocks from the one numbered from on (the first
	 * ones from where recording started). */
	std::string describe (int64 from) const
	{
		std::string text;
		for (int64 k = from - recordFrom.load (); k >= 0 && k < std::min<int64> (other.load () - recordFrom.load (), kRecorded); k++)
		{
			const Record& r = records[k];
			text += "\n  " + std::to_string (r.frames) + " frames, our copy " + (r.copying ? "running" : "not running");
			for (int32 p = 0; p < kPorts; p++)
			{
				text += "\n    port " + std::to_string (p) + ":";
				for (int32 i = 0; i < std::min (r.runs[p], kRuns); i++)
					text += " from " + std::to_string (r.run[p][i].start) + " pin " + std::to_string (r.run[p][i].pin) +
					        " lag " + std::to_string (r.run[p][i].lag);
				if (r.runs[p] > kRuns)
					text += " and " + std::to_string (r.runs[p] - kRuns) + " runs more";
			}
		}
		return text;
	}

	const Jack::Library& jack;
	const WatchedProcessor& ours;
	Jack::Client* source = nullptr;
	Jack::Client* sink = nullptr;
	Jack::Port* outs[kPorts] {};
	Jack::Port* ins[kPorts] {};
	std::atomic<int64> exact {0};
	std::atomic<int64> silent {0};
	std::atomic<int64> other {0};
	std::atomic<int64> stale {0};
	std::atomic<int64> overlapped {0};
	Record records[kRecorded] {};
	std::atomic<int64> recordFrom {0}; ///< the number of the other block records[0] is for
	uint32 status[2] {}; ///< of opening the source and the sink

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
	/** The lag of a sample behind the frame time (negative: ahead) when it
	 * is the counter of the pin; false when it is none. */
	static bool lagOf (float sample, int32 pin, int64 frameTime, int32& lag, int32& decodedPin)
	{
		int64 modulo = 0;
		if (!Tirox::DummyDriver::decodeCounter (sample, decodedPin, modulo))
		{
			decodedPin = -1;
			return false;
		}
		lag = static_cast<int16> (static_cast<uint16> ((frameTime - modulo) & 0xFFFF));
		return decodedPin == pin;
	}
	static int check (Jack::Frames frames, void* self)
	{
		auto& me = *static_cast<CounterClients*> (self);
		// Whether our callback copies during this one: running now, or
		// starting to before the end.
		const int64 copyBefore = me.ours.copyDoneAt.load ();
		bool copying = me.ours.isCopying ();
		const Jack::Frames at = me.jack.lastFrameTime (me.sink);
		const float* in[kPorts];
		bool allExact = true, allSilent = true;
		for (int32 p = 0; p < kPorts; p++)
		{
			in[p] = static_cast<const float*> (me.jack.portGetBuffer (me.ins[p], frames));
			for (Jack::Frames i = 0; i < frames; i++)
			{
				allExact = allExact && in[p][i] == Tirox::DummyDriver::counterSample (p, int64 (at) + i);
				allSilent = allSilent && in[p][i] == 0.f;
			}
		}
		if (allExact || allSilent)
		{
			(allExact ? me.exact : me.silent).fetch_add (1);
			return 0;
		}
		int32 lags[2] {};
		int32 lagCount = 0;
		bool counters = true;
		for (int32 p = 0; p < kPorts; p++)
			for (Jack::Frames i = 0; i < frames; i++)
			{
				int32 lag = 0, pin = 0;
				counters = counters && lagOf (in[p][i], p, int64 (at) + i, lag, pin) && lag % int32 (frames) == 0;
				if (counters && (lagCount == 0 || (lag != lags[0] && (lagCount == 1 || lag != lags[1]))))
				{
					if (lagCount == 2)
						counters = false;
					else
						lags[lagCount++] = lag;
				}
			}
		copying = copying || me.ours.copyDoneAt.load () != copyBefore;
		if (counters && lagCount == 1)
			me.stale.fetch_add (1);
		else if (counters && lagCount == 2 && copying)
			me.overlapped.fetch_add (1);
		else
			me.record (in, frames, at, copying);
		return 0;
	}
	void record (const float* const* in, Jack::Frames frames, Jack::Frames at, bool copying)
	{
		const int64 n = other.load () - recordFrom.load ();
		if (n >= 0 && n < kRecorded)
		{
			Record& r = records[n];
			r.frames = frames;
			r.copying = copying;
			for (int32 p = 0; p < kPorts; p++)
			{
				r.runs[p] = 0;
				Run last {0, -2, 0};
				for (Jack::Frames i = 0; i < frames; i++)
				{
					Run now {int32 (i), -1, 0};
					lagOf (in[p][i], p, int64 (at) + i, now.lag, now.pin);
					if (i > 0 && now.pin == last.pin && now.lag == last.lag)
						continue;
					if (r.runs[p] < kRuns)
						r.run[p][r.runs[p]] = now;
					r.runs[p]++;
					last = now;
				}
			}
		}
		other.fetch_add (1);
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
		{
			ClientOpenLock lock;
			ASSERT_TRUE (manager->openPorts ());
		}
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
		EXPECT_EQ (Tirox::RunningStream::current ().blockSize, 256) << "what the layer publishes for other threads";
		EXPECT_EQ (Tirox::RunningStream::current ().sampleRate, 48000.);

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
		Tirox::ICycleTime* cycles = nullptr;
		ASSERT_EQ (device->getLayerDevice ()->queryInterface (Tirox::ICycleTime::iid.toTUID (), reinterpret_cast<void**> (&cycles)),
		           kResultOk);
		cycles->release ();
		auto watched = IPtr<WatchedProcessor>::adopt (new WatchedProcessor (*rig.root, *cycles));
		manager->setProcessor (watched.get ());

		CounterClients clients (*server.jack, *watched);
		ASSERT_TRUE (clients.isOpen ()) << "status of opening the source " << clients.status[0] << ", the sink " << clients.status[1];
		// Once the clients' connections are all made, every block is exact.
		ASSERT_TRUE (clients.awaitExact (20)) << clients.other.load () << " other blocks";
		clients.expectSteady (200);

		// The server changes its block size: the manager hears of it, the
		// engine takes the new size, and the counter passes exactly again.
		ASSERT_EQ (server.jack->setBufferSize (clients.source, 512), 0);
		ASSERT_TRUE (pumpUntil ([&] { return heard.resets > 0; }));
		EXPECT_EQ (manager->getBlockSize (), 512);
		EXPECT_EQ (Tirox::RunningStream::current ().blockSize, 512) << "the new block size is published";
		rig.root->deactivate ();
		rig.environment.blockSize = 512;
		rig.root->activate ();
		rig.root->resumeAllPending ();
		ASSERT_TRUE (clients.awaitExact (20));
		clients.expectSteady (200);

		clients.close ();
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
		PTiroxDevice* device = nullptr;
		{
			ClientOpenLock lock;
			device = manager->selectDevice ("JACK", true);
		}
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
