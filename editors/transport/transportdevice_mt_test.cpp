// The transport device where threads meet it: the transport's timer thread
// asks it through the device link while it ticks, a MIDI thread raises the
// activity lights and reads the link and the metronome's switches, and a
// time-code thread requests positions and frame rates (posted to the main
// thread), all while the main thread presses record, stop, locate, sync and
// the switches and runs the idle step.
#include "editors/transport/transportdevice.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

template <class Condition> bool deviceWaitUntil (Condition condition)
{
	for (int i = 0; i < 1000 && !condition (); i++)
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
	return condition ();
}

} // namespace

TEST (TransportDeviceThreads, TheLinkAndTheLightsWhileTheMainThreadPresses)
{
	IPtr<UpdateHandler> handler;
	if (!UpdateHandler::current ())
		handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	ASSERT_TRUE (transport->startClock ());
	auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
	ITransportDeviceLink* link = device.get ();
	IMetronomeSwitches* switches = device.get ();
	FMessenger* messenger = FMessenger::instance ();
	ASSERT_TRUE (messenger);

	std::atomic<bool> done {false};
	std::atomic<int32> rounds {0};
	std::thread midi ([&] {
		double sink = 0;
		while (!done.load ())
		{
			device->noteMidiIn (64);
			device->noteMidiOut (40);
			sink += link->isRecordLocked () + link->isRecordOn () + link->isSyncActive () + link->isWinding () +
			        link->isWindingThroughSyncMaster ();
			sink += link->getMaximumTime () + link->getTimecodeOffset () + link->getSyncSetting ("LockFrames", 0);
			TTime requested;
			link->getRequestedPosition (requested);
			sink += requested.seconds ();
			sink += switches->isMetronomeOn () + switches->isPrecountOn () + switches->getPrerollTime () +
			        switches->getPostrollTime ();
			std::this_thread::yield ();
		}
		EXPECT_GE (sink, 0.);
	});
	std::thread timecode ([&] {
		// Positions and frame rates read in incoming time code.
		for (int32 i = 1; i <= 40; i++)
		{
			device->requestPosition (TTime (secondsDomain, 2. * i), false);
			link->setFrameRateType (i % 2 ? TTimeDomain::kFrames25 : TTimeDomain::kFrames30);
			link->showDisplayMessage (i == 40 ? u"last" : u"code");
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		}
	});

	auto idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	for (int32 round = 0; round < 40; round++)
	{
		device->setRecord (true);
		std::this_thread::sleep_for (std::chrono::milliseconds (2));
		device->handleMessage (idle.get ());
		device->setRecord (false);
		device->stop ();
		device->locate (TTime (secondsDomain, 1. + round), TransportDevice::kLocateCommand);
		device->getValueByPath ("metronomeOn")->setValueAndNotify (round % 2);
		device->setUsePreRoll (round % 3 == 0);
		device->setPreRollSeconds (0.5 * (round % 4));
		device->setMaximumTime (600. + round);
		device->setProjectStart (TTime (secondsDomain, 3600. + round));
		device->getValueByPath ("recordLock")->setValueAndNotify (round % 5 == 0);
		device->handleMessage (idle.get ());
		messenger->dispatchPending ();
		UpdateHandler::instance ()->flushDeferred (nullptr);
		rounds++;
	}
	timecode.join ();
	done = true;
	midi.join ();
	device->getValueByPath ("recordLock")->setValueAndNotify (0);
	device->stop ();
	messenger->dispatchPending ();
	device->handleMessage (idle.get ());
	EXPECT_TRUE (deviceWaitUntil ([&] { return transport->getPlayState () < TGTransport::kStarted; }));
	EXPECT_EQ (rounds.load (), 40);
	// The last posted request, message and activity arrived on this thread.
	EXPECT_EQ (std::string (String (static_cast<UStringValue*> (device->getValueByPath ("message"))->getText ()).text8 ()),
	           "last");
	EXPECT_GT (device->getValueByPath ("midiInActivity")->getValue (), 0);
	EXPECT_LE (device->getValueByPath ("midiInActivity")->getValue (), 127);
	device = nullptr;
	transport->stopClock ();
}
