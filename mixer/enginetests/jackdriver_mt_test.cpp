// The JACK driver's callback while the main thread changes what it copies
// (channels and tracks made): also run under ThreadSanitizer (the engine's
// test binary also counts allocations and locks inside the callback).
#include "engine/bus/kpxoptiroxbus.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecorder.h"
#include "engine/devicelayer/jackdriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"
#include "engine/testsupport/fakejackserver.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "components/fcomponentregistry.h"
#include "core/fmessenger.h"
#include "core/fthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kJackPorts = 256;
constexpr int32 kJackBlock = 64;

/** Our JACK device on the stand-in server (256 capture ports, 64 frames)
 * running an engine's root, while a thread of the test runs the server's
 * cycles back to back; the traps count from the start. */
class RunningJackDevice
{
public:
	RunningJackDevice () : server (kJackPorts, 2, 48000, kJackBlock)
	{
		Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
		manager = adoptPtr (new PTiroxManager);
		device = manager->selectDevice ("JACK", true);
		rig.environment.driver = nullptr;
		rig.environment.blockSize = kJackBlock;
		rig.environment.sampleRate = 48000;
		if (!device || device->countOutputs () != kJackPorts)
			return;
		manager->setProcessor (rig.root);
		if (!manager->startLayer ())
			return;
		started = true;
		if (counted)
		{
			resetTrappedAllocations ();
			resetRealtimeLockCalls ();
		}
		cycles = std::thread ([this] {
			Jack::Frames frameTime = 0;
			while (running.load ())
				server.cycle (frameTime += kJackBlock);
		});
	}
	/** A few hundred cycles more, then the device stops. */
	void finish ()
	{
		if (cycles.joinable ())
		{
			const int64 from = server.countCycles ();
			while (server.countCycles () < from + 300)
				FThread::sleep (1);
			running.store (false);
			cycles.join ();
		}
		if (started)
		{
			manager->stopLayer ();
			manager->setProcessor (nullptr);
			started = false;
		}
	}
	~RunningJackDevice ()
	{
		finish ();
		rig.stop ();
		if (manager)
			manager->closePorts ();
	}
	RunningJackDevice (const RunningJackDevice&) = delete;
	RunningJackDevice& operator= (const RunningJackDevice&) = delete;

	/** After finish: no allocation and no lock in our callback, where this
	 * binary counts them. */
	void expectNoAllocationNorLock () const
	{
		if (!counted)
			return;
		EXPECT_EQ (countTrappedAllocations (), 0);
		EXPECT_EQ (countRealtimeLockCalls (), 0);
	}

	FakeJackServer server;
	IPtr<PTiroxManager> manager;
	PTiroxDevice* device = nullptr;
	DrivenRoot rig {{.inputPins = 0, .outputPins = 0, .blockSize = kJackBlock}};
	bool started = false;
	const bool counted = hasAllocationTrap () && hasLockProbe ();

private:
	std::atomic<bool> running {true};
	std::thread cycles;
};

} // namespace

// The server runs our process thread at its own priority: while our device
// is open every real-time level of ours stays at or below it (the ceiling
// from the server's word on the client's thread: none there makes them
// time-sharing), and closing the device lifts the ceiling again.
TEST (JackDriver, OurRealtimeThreadsStayAtOrBelowTheServersProcessThread)
{
	struct Case
	{
		int serverPriority;
		int32 ceiling;
	};
	for (const Case c : {Case {5, 5}, Case {-1, 0}, Case {70, 70}})
	{
		SCOPED_TRACE (testing::Message () << "server priority " << c.serverPriority);
		FakeJackServer server (4, 2, 48000, 64);
		server.setClientPriority (c.serverPriority);
		Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
		auto manager = adoptPtr (new PTiroxManager);
		ASSERT_NE (manager->selectDevice ("JACK", true), nullptr);
		EXPECT_EQ (FThread::getRealtimeCeiling (), c.ceiling);
		manager->closePorts ();
		manager = nullptr;
		EXPECT_EQ (FThread::getRealtimeCeiling (), FThread::kNoCeiling);
	}
}

// The frames a late cycle's frame time jumped over are the server's loss:
// the root keeps each with exactly its frames, where it fell in engine time,
// while the blocks stay contiguous (the second loss lies the cycles between
// them of engine time after the first). A repeated or a backward frame time
// loses nothing, and the 32-bit frame time's wrap is no jump.
TEST (JackDriver, ALateCycleTellsTheFramesItJumpedOverAndTheBlocksStayContiguous)
{
	constexpr Jack::Frames block = 64;
	FakeJackServer server (2, 2, 48000, block);
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	auto manager = adoptPtr (new PTiroxManager);
	ASSERT_NE (manager->selectDevice ("JACK", true), nullptr);
	DrivenRoot rig {{.inputPins = 0, .outputPins = 0, .blockSize = int32 (block)}};
	rig.environment.driver = nullptr;
	rig.environment.blockSize = int32 (block);
	rig.environment.sampleRate = 48000;
	manager->setProcessor (rig.root);
	ASSERT_TRUE (manager->startLayer ());
	struct Step
	{
		int64 advance; ///< of the frame time from the cycle before
		int64 lost;    ///< frames the root is told of before this cycle
	};
	constexpr int64 b = block;
	const Step steps[] = {{b, 0},     {b, 0},      {b + 37, 37}, {0, 0}, {b, 0}, {-b, 0},
	                      {b, 0},     {b, 0},      {3 * b, 2 * b}, {b, 0}, {b, 0}};
	// Near the wrap: the last jump crosses it.
	Jack::Frames frameTime = 0xFFFFFFFFu - 8 * block;
	ASSERT_TRUE (server.cycle (frameTime));
	int64 expected = 0;
	std::vector<int32> lossCycles;
	for (size_t i = 0; i < std::size (steps); i++)
	{
		frameTime = Jack::Frames (int64 (frameTime) + steps[i].advance);
		ASSERT_TRUE (server.cycle (frameTime));
		if (steps[i].lost > 0)
		{
			expected++;
			lossCycles.push_back (int32 (i));
		}
		EXPECT_EQ (rig.root->countUnseenLosses (), expected) << "step " << i;
	}
	int64 first = -1, second = -1, frames = 0;
	ASSERT_TRUE (rig.root->readUnseenLoss (0, first, frames));
	EXPECT_EQ (frames, 37);
	ASSERT_TRUE (rig.root->readUnseenLoss (1, second, frames));
	EXPECT_EQ (frames, 2 * b);
	EXPECT_FALSE (rig.root->readUnseenLoss (2, second, frames));
	EXPECT_EQ (second - first, int64 (lossCycles[1] - lossCycles[0]) * b) << "no frame put in";
	// The frame time runs on while the stream is stopped: its first cycle
	// after the start is no late one.
	manager->stopLayer ();
	ASSERT_TRUE (manager->startLayer ());
	ASSERT_TRUE (server.cycle (frameTime += 10 * block));
	ASSERT_TRUE (server.cycle (frameTime += block));
	EXPECT_EQ (rig.root->countUnseenLosses (), expected) << "a start of the stream";
	manager->stopLayer ();
	manager->setProcessor (nullptr);
	rig.stop ();
	manager->closePorts ();
}

// A wedged server holds libjack's client open forever (a synchronous
// server whose client was killed mid-cycle): the open gives up after its
// limit, fails as without a server and says why; while that open has not
// returned, another fails at once without starting one more. Once the
// server answers, the late client is closed and the next open succeeds.
TEST (JackDriver, AServerThatDoesNotAnswerFailsTheOpenInTimeAndSaysSo)
{
	FakeJackServer server (2, 2, 48000, 64);
	const double limit = Tirox::JackDriver::setOpenLimit (0.2);
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	auto manager = adoptPtr (new PTiroxManager);
	server.wedge (true);
	for (int32 attempt = 0; attempt < 2; attempt++)
	{
		SCOPED_TRACE (attempt);
		String error;
		EXPECT_EQ (manager->selectDevice ("JACK", true, &error), nullptr);
		EXPECT_EQ (std::string (error.text8 ()), Tirox::JackDriver::kNoAnswer);
		EXPECT_EQ (server.countOpenCalls (), 1) << "one open waits in the server";
	}
	{
		// The program's start with JACK chosen: the fall-back to the dummy
		// driver is told with why, and still no other open begins.
		std::vector<std::u16string> told;
		static std::vector<std::u16string>* alerts = nullptr;
		alerts = &told;
		const AlertHandler before = setAlertHandler ([] (const char16* text, const char16*, const char16*, const char16*, int32) {
			alerts->push_back (text ? text : u"");
			return 1;
		});
		FDefaultPool::instance ().findGroup (PTiroxManager::kSettingsGroup, 0, true)->setString8 ("DeviceName", "JACK");
		auto starting = adoptPtr (new PTiroxManager);
		starting->openPorts ();
		setAlertHandler (before);
		FDefaultPool::instance ().removeGroup (PTiroxManager::kSettingsGroup, 0);
		ASSERT_EQ (told.size (), 1u);
		String text (told[0].c_str ());
		EXPECT_NE (std::string (text.text8 ()).find (Tirox::JackDriver::kNoAnswer), std::string::npos) << text.text8 ();
		EXPECT_NE (std::string (text.text8 ()).find ("records no outside audio"), std::string::npos) << text.text8 ();
		EXPECT_TRUE (Tirox::JackDriver::wasLastOpenUnanswered ());
		EXPECT_EQ (server.countOpenCalls (), 1);
		starting->closePorts ();
	}
	server.wedge (false);
	for (int32 i = 0; i < 5000 && server.countCloses () < 1; i++)
		FThread::sleep (1);
	EXPECT_EQ (server.countOpens (), 1);
	EXPECT_EQ (server.countCloses (), 1) << "the client the given-up open got is closed";
	String error;
	EXPECT_NE (manager->selectDevice ("JACK", true, &error), nullptr) << error.text8 ();
	EXPECT_FALSE (Tirox::JackDriver::wasLastOpenUnanswered ());
	manager->closePorts ();
	manager = nullptr;
	Tirox::JackDriver::setOpenLimit (limit);
}

// Input channels made while the device runs: 256 of them, in graph edits of
// 32, each channel's input bus taking the next free port of the device,
// while the server's thread runs cycle after cycle. Our callback (its
// copies and the engine's block) allocates nothing and takes no lock
// throughout, where this binary counts them.
TEST (JackDriver, ChannelsMadeWhileRunningLeaveTheCallbackFreeOfAllocationsAndLocks)
{
	RunningJackDevice jack;
	ASSERT_TRUE (jack.started);
	DrivenRoot& rig = jack.rig;
	for (int32 batch = 0; batch < kJackPorts / 32; batch++)
	{
		rig.edit ();
		for (int32 i = 0; i < 32; i++)
		{
			auto* unit = rig.own (new ChainUnit ("input channel"));
			auto* in = rig.own (new KpxOpTiroxInputBus ("In"));
			in->applyArrangements (genericArrangement (1), genericArrangement (1));
			unit->addChild (in);
			rig.root->addChild (unit);
			in->connectToDevice (jack.device);
		}
		rig.commit ();
	}
	// Every channel's port in use; then a few hundred cycles more of all.
	for (int32 i = 0; i < kJackPorts; i++)
		EXPECT_TRUE (jack.device->getCapturePort (i)->isConnected ()) << i;
	jack.finish ();
	jack.expectNoAllocationNorLock ();
}

// Tracks made as the program makes them while the device runs: 128 of them,
// per port the mixer's mono input channel (device input bus, recorder bus)
// and an audio channel reading its recorder, record enabled, 32 between idle
// steps (which rebuild the schedule). Our callback allocates nothing and
// takes no lock throughout, where this binary counts them.
TEST (JackDriver, TracksMadeWhileRunningLeaveTheCallbackFreeOfAllocationsAndLocks)
{
	RunningJackDevice jack;
	ASSERT_TRUE (jack.started);
	KpxProcessRoot* root = jack.rig.root;
	KPXRecorder recorder;
	recorder.setRoot (root);
	KPXRecorder::setInstance (&recorder);
	auto* mixer = new KPXMixerDevice (root);
	constexpr int32 tracks = 128;
	std::vector<KPXAudioChannel*> channels;
	for (int32 i = 0; i < tracks; i++)
	{
		KpxOpTiroxBus* bus = mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
		// The bus's channel is the newest input channel.
		auto* input = FCast<KPXInputChannel> (mixer->getInputChannel (mixer->getInputChannelCount () - 1));
		if (!bus || (input && input->getInputBus () != static_cast<KpxOpBus*> (bus)))
			input = nullptr;
		ASSERT_NE (input, nullptr) << i;
		auto* channel = FCast<KPXAudioChannel> (mixer->createChannel (i, KPXChannel::kAudioChannel));
		ASSERT_NE (channel, nullptr) << i;
		channel->replaceInputBus (input->getRecorder ());
		channel->getRecord ().setRecordEnable (1);
		channels.push_back (channel);
		if (i % 32 == 31)
			root->resumeAllPending ();
	}
	root->resumeAllPending ();
	for (int32 i = 0; i < tracks; i++)
		EXPECT_TRUE (jack.device->getCapturePort (i)->isConnected ()) << i;
	jack.finish ();
	jack.expectNoAllocationNorLock ();
	for (KPXAudioChannel* channel : channels)
		mixer->removeChannel (channel);
	root->resumeAllPending ();
	mixer->release ();
	root->resumeAllPending ();
	KPXRecorder::setInstance (nullptr);
}

namespace {

std::vector<std::u16string>* toldAlerts = nullptr;

int32 recordAlert (const char16* message, const char16*, const char16*, const char16*, int32)
{
	if (toldAlerts)
		toldAlerts->push_back (message);
	return 1;
}

/** Delivers posted messages until the condition holds (at most 10 s, or
 * the passes given). */
template <class Condition> bool pumpUntil (Condition done, int32 passes = 1000)
{
	for (int32 i = 0; i < passes && !done (); i++)
	{
		FMessenger::instance ()->dispatchPending ();
		FThread::sleep (10);
	}
	FMessenger::instance ()->dispatchPending ();
	return done ();
}

// The server goes away while its notification thread, having told us, goes
// on with the server's last notices (libjack's, under its locks): the device
// is reported lost at once and the user told once, but its client is closed
// only once that thread has ended (closed before, libjack cancels the thread
// under its lock and the close waits for it forever: the main thread hung,
// no alert, no drawing, no Quit). A server back before then opens no client
// on top of the old one; once the thread ended the next open closes the old
// client first, then opens the new one. The program's end closes a client
// left so too.
TEST (JackDriver, AServerGoneWhileItsThreadStillTellsClosesTheClientOnlyOnceTheThreadEnded)
{
	for (const bool backFirst : {true, false})
	{
		SCOPED_TRACE (backFirst ? "the server back, then the thread's end" : "the program ends first");
		std::vector<std::u16string> told;
		toldAlerts = &told;
		const AlertHandler previousAlert = setAlertHandler (recordAlert);
		{
			FakeJackServer server (4, 2, 48000, 64);
			Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
			auto manager = adoptPtr (new PTiroxManager);
			PTiroxDevice* device = manager->selectDevice ("JACK", true);
			ASSERT_NE (device, nullptr);
			ASSERT_TRUE (manager->startLayer ());
			ASSERT_TRUE (server.cycle (0));
			server.die ();
			ASSERT_TRUE (pumpUntil ([&] { return device->getLayerDevice () == nullptr; }));
			EXPECT_EQ (told.size (), 1u) << "the user is told once";
			EXPECT_EQ (server.countCloses (), 0) << "the client is kept while the thread works";
			// The thread's notices go on while the device is closed.
			pumpUntil ([] { return false; }, 5);
			if (backFirst)
			{
				server.comeBack ();
				EXPECT_FALSE (manager->reopenDevices (-1));
				EXPECT_EQ (server.countOpens (), 1) << "no client on top of the old one";
				server.finishTelling ();
				EXPECT_TRUE (manager->reopenDevices (-1));
				EXPECT_EQ (server.countCloses (), 1) << "the old client closed first";
				EXPECT_EQ (server.countOpens (), 2);
				EXPECT_NE (device->getLayerDevice (), nullptr);
			}
			else
				server.finishTelling ();
			manager->closePorts ();
			manager = nullptr;
			EXPECT_EQ (server.countCloses (), backFirst ? 2 : 1) << "every client closed by the end";
			EXPECT_EQ (server.countClosesWhileTelling (), 0) << "a close while the thread works hangs with libjack";
			EXPECT_EQ (told.size (), 1u);
		}
		setAlertHandler (previousAlert);
		toldAlerts = nullptr;
	}
}

} // namespace
