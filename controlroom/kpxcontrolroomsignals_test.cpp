// The monitoring paths on the samples, beside a running control room
// (controlroomrig.h): studio sends before and after the fader through the
// studio's cue mix to its device outputs, the send's panner position and
// the built-in panner panning it left, centre and right; the
// talkback into a studio's merger; the listen channel's two slots into the
// mergers of the control room and the phones; with the test module's input
// filter in the chains, the talkback dim on a studio's cue feed and the
// listen dim on the control room's input.
#include "controlroom/kpxmonitoringchannels.h"
#include "controlroom/kpxstudiochannel.h"
#include "controlroom/testsupport/controlroomrig.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxdirectmonitoringmanager.h"
#include "mixer/kpxiochannel.h"
#include "engine/graph/kpxbasicoperators.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/signal/kpxpanlaw.h"
#include "engine/operators/kpxopchannelmerger.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxoppatcher.h"
#include "plugins/builtin/kpxctrlinputfilter.h"
#include "plugins/builtin/kpxplugpanner.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugintestsupport.h"
#include "values/uvalue.h"

#include "core/updatehandler.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

using namespace ControlRoomTest;

namespace
{

/** The deferred changes delivered (the main loop's part). */
void signalsDeliver ()
{
	UpdateHandler::instance ()->flushDeferred (nullptr);
}

/** Input channels get two studio sends. */
struct InputSendRecord
{
	InputSendRecord ()
	{
		KPXChannelConfig record = KPXChannelConfig::forKind (KPXChannel::kInputChannel);
		record.studioSendCount = 2;
		KPXChannelConfig::install (KPXChannel::kInputChannel, &record);
	}
	~InputSendRecord () { KPXChannelConfig::install (KPXChannel::kInputChannel, nullptr); }
};

/** The talkback gets one output slot (one studio). */
struct TalkbackSlotRecord
{
	TalkbackSlotRecord ()
	{
		KPXChannelConfig record = KPXChannelConfig::forKind (KPXChannel::kTalkbackChannel);
		record.outputCount = 1;
		KPXChannelConfig::install (KPXChannel::kTalkbackChannel, &record);
	}
	~TalkbackSlotRecord () { KPXChannelConfig::install (KPXChannel::kTalkbackChannel, nullptr); }
};

/** A device output bus's pins into buffers of the test's own. */
struct SignalCapture
{
	std::vector<std::vector<float>> buffers;
	std::vector<IPtr<DevicePort>> ports;
	SignalCapture (KpxOpTiroxBus* bus, int32 frames)
	{
		for (int32 i = 0; bus && i < bus->getPinCount (); i++)
		{
			buffers.emplace_back (size_t (frames), 0.f);
			ports.push_back (adoptPtr (new DevicePort (buffers.back ().data ())));
			bus->getPin (i)->connect (ports.back ()->unknown ());
		}
	}
	void clear ()
	{
		for (auto& buffer : buffers)
			std::fill (buffer.begin (), buffer.end (), 0.f);
	}
};

/** The studio rig's monitoring channels: studio 1 (mono) with its cue mix,
 * studio 2 (stereo) with its cue mix, the talkback (on input pin 0). Input
 * channel a (on pin 1) has two studio sends. */
struct SignalStudioRig
{
	TalkbackSlotRecord talkbackRecord;
	InputSendRecord inputRecord;
	struct
	{
		ControlRoomRig r;
		KPXChannel* a = nullptr;
	} s;
	KpxControlRoomDevice* device = nullptr;
	KPXChannel* foldback[2] {};    ///< the device's
	KpxStudioChannel* studio[2] {};
	KPXChannel* talkback = nullptr;
	std::unique_ptr<SignalCapture> out[2];

	SignalStudioRig ()
	{
		device = s.r.device;
		IOChannelRig& rig = s.r.rig;
		const int32 types[2] = {ASpeakerArrangement::kMonoType, ASpeakerArrangement::kStereo};
		const char16* names[2] = {u"Studio 1", u"Studio 2"};
		const char16* cues[2] = {u"FB-Studio 1", u"FB-Studio 2"};
		for (int32 i = 0; i < 2; i++)
		{
			foldback[i] = new KpxFoldbackChannel (cues[i], device, 20 + 2 * i);
			studio[i] = new KpxStudioChannel (names[i], device, 21 + 2 * i, types[i]);
			device->addChannel (foldback[i]);
			device->addChannel (studio[i]);
		}
		talkback = new KpxTalkbackChannel (u"Talkback", device, 30);
		device->addChannel (talkback);
		if (auto* bus = static_cast<KPXInputChannel*> (talkback)->getDeviceBus ())
			bus->connectToDevice (rig.device.get ());
		KpxOpTiroxBus* in = rig.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
		in->connectToDevice (rig.device.get ());
		s.a = rig.inputOf (in);
		device->connectChannels ();
		rig.edit ();
		for (int32 i = 0; i < 2; i++)
			out[i] = std::make_unique<SignalCapture> (studio[i]->getOutputUnit ()->getOutputBus (), rig.driver.getBlockSize ());
		rig.commit ();
		s.r.settle ();
	}
	~SignalStudioRig ()
	{
		for (KPXChannel* channel : {talkback, static_cast<KPXChannel*> (studio[1]), foldback[1],
		                            static_cast<KPXChannel*> (studio[0]), foldback[0]})
			if (device)
				device->removeChannel (channel);
	}
	/** The studio's output pin after a settled block. */
	const std::vector<float>& step (int32 studioIndex, int32 pin)
	{
		s.r.settle ();
		out[studioIndex]->clear ();
		s.r.rig.step (1);
		return out[studioIndex]->buffers[size_t (pin)];
	}
	/** Input pin 1 (which channel a's device bus takes: the talkback took
	 * the first port) and pin 0 (the talkback's), in the last block. */
	float in (int32 i) const { return TestDeviceDriver::counterSample (1, s.r.rig.lastBlock () + i); }
	float talk (int32 i) const { return TestDeviceDriver::counterSample (0, s.r.rig.lastBlock () + i); }
	int32 frames () const { return s.r.rig.driver.getBlockSize (); }
};

/** A studio send switched on at a level, before (1) or after (0) the fader. */
void openSend (ASlot* send, int32 prePost, float level)
{
	send->getValueByPath ("prePost")->setValueAndNotify (prePost);
	send->setLevel (level);
	send->changed (ASlotChange::kLevel);
	send->setOn (true);
	send->changed (ASlotChange::kSwitchedOn);
}

/** The test module's input filter (and mix converter) stand in. */
struct SignalModuleTest : plugtest::ModuleTest
{
};
} // namespace

TEST (ControlRoomSignals, StudioSendsReachTheStudiosBeforeAndAfterTheFaderWithAPannerPosition)
{
	SignalStudioRig t;
	// Studio send n + 1 feeds the cue mix of the studio at position n, which
	// its foldback's first output slot carries into the studio.
	for (int32 i = 0; i < 2; i++)
	{
		EXPECT_EQ (t.s.a->getFoldbackTarget (i), t.foldback[i]->getOwnInputBus ()) << i;
		EXPECT_EQ (t.foldback[i]->getProcessChannel ()->getOutputTarget (0), t.studio[i]->getOwnInputBus ()) << i;
		EXPECT_NE (t.studio[i]->getSourceValue (KpxStudioChannel::kAuxSource).getValue (), 0) << i;
		// Its meters: the cue mix's and the main mix's summed meters, no external input.
		auto source = [&] (const char8* path) { return FCast<UValueProxy> (t.studio[i]->getValueByPath (path))->getSourceValue (); };
		EXPECT_EQ (source ("inputVuProxy1"), nullptr) << i;
		EXPECT_EQ (source ("inputVuProxy2"), t.foldback[i]->getValueByPath ("allMeter")) << i;
		EXPECT_EQ (source ("inputVuProxy3"), t.s.r.mainOut->getValueByPath ("allMeter")) << i;
	}
	ASlot* send = t.s.a->getFoldbackFolder ()->getSlot (0);
	t.s.a->getVolumeValue ().setGain (0.5f); // the fader
	send->setLevel (0.25f);
	send->changed (ASlotChange::kLevel);
	send->setOn (true);
	send->changed (ASlotChange::kSwitchedOn);
	struct Case
	{
		int32 prePost;
		float gain; ///< of the input pin at the studio's output
	} cases[] = {{0, 0.5f * 0.25f}, {1, 0.25f}, {0, 0.5f * 0.25f}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.prePost);
		send->getValueByPath ("prePost")->setValueAndNotify (c.prePost);
		KpxProcessChannel* process = t.s.a->getProcessChannel ();
		const int32 tap = 0 + (t.s.a->getSendFolder () ? t.s.a->getSendFolder ()->count () : 0);
		EXPECT_EQ (process->getPreSplitter ()->getTapTarget (tap) != nullptr, c.prePost != 0);
		const std::vector<float>& out = t.step (0, 0);
		for (int32 i = 0; i < t.frames (); i++)
			ASSERT_FLOAT_EQ (out[size_t (i)], t.in (i) * c.gain) << i;
	}
	// Off: the studio hears nothing of the channel.
	send->setOn (false);
	send->changed (ASlotChange::kSwitchedOff);
	const std::vector<float>& silent = t.step (0, 0);
	for (int32 i = 0; i < t.frames (); i++)
		ASSERT_EQ (silent[size_t (i)], 0.f) << i;

	// A stereo studio (studios take the main mix's arrangement, mono here,
	// so the second is made stereo afterwards and its send re-targeted): the
	// mono send's panner position opens between the tap and the stereo cue
	// mix, and the slot's panner is made for it (its processor, when the
	// panner's plug-in is there, pans the send; a stand-in operator shows
	// the position takes one).
	t.foldback[1]->setInputArrangementType (ASpeakerArrangement::kStereo);
	t.studio[1]->setInputArrangementType (ASpeakerArrangement::kStereo);
	ASSERT_TRUE (t.s.a->setFoldbackTarget (1, t.foldback[1]->getOwnInputBus ()));
	KpxProcessChannel* process = t.s.a->getProcessChannel ();
	ASpeakerArrangement reaching, leaving;
	process->getTapPannerArrangements (KpxProcessChannel::kFoldbackPanner, 1, reaching, leaving);
	EXPECT_EQ (reaching.countSpeakers (), 1);
	EXPECT_EQ (leaving.countSpeakers (), 2);
	ASlot* wide = t.s.a->getFoldbackFolder ()->getSlot (1);
	EXPECT_NE (wide->getValueByPath ("panner:panX"), nullptr);
	auto standIn = adoptPtr (new KpxOpGainVu);
	EXPECT_TRUE (process->setTapPanner (KpxProcessChannel::kFoldbackPanner, 1, standIn.get ()));
	EXPECT_EQ (process->getTapPanner (KpxProcessChannel::kFoldbackPanner, 1), standIn.get ());
	EXPECT_EQ (process->getTapPanner (KpxProcessChannel::kFoldbackPanner, 0), nullptr); // mono into mono: none
	EXPECT_TRUE (process->setTapPanner (KpxProcessChannel::kFoldbackPanner, 1, nullptr));
	// No target: the cue mix loses the sender.
	ASSERT_TRUE (t.s.a->setFoldbackTarget (1, nullptr));
	EXPECT_EQ (t.s.a->getFoldbackTarget (1), nullptr);
	EXPECT_EQ (t.foldback[1]->getOwnInputBus ()->getSenderCount (), 0);
}

TEST (ControlRoomSignals, TalkbackReachesTheStudiosMerger)
{
	SignalStudioRig t;
	KpxStudioChannel* studio = t.studio[0];
	auto* control = FCast<KpxProcessControlChannel> (studio->getProcessChannel ());
	ASSERT_NE (control, nullptr);
	ASSERT_NE (studio->getMergerInput (), nullptr);
	EXPECT_EQ (studio->getMergerInput (), control->getMergerBus ());
	EXPECT_EQ (t.talkback->getProcessChannel ()->getOutputTarget (0), studio->getMergerInput ());
	// The mix converter stands ahead of the merger, in the studio's arrangement.
	if (studio->getMixConverter ())
	{
		EXPECT_EQ (control->getDownmixPosition (), KpxProcessControlChannel::kDownmixAfterInput);
		EXPECT_EQ (control->getDownmix (), studio->getMixConverter ()->getProcessOperator ());
	}
	// The cue: the studio send before the fader at 0.5.
	openSend (t.s.a->getFoldbackFolder ()->getSlot (0), 1, 0.5f);
	// Talkback into this studio at a quarter.
	studio->getTalkbackLevel ().setGain (0.25f);
	EXPECT_FLOAT_EQ (control->getMergerGain (), 0.25f);
	studio->getInputMergerSelected ().setValueAndNotify (1);
	signalsDeliver ();
	const std::vector<float>& quiet = t.step (0, 0);
	for (int32 i = 0; i < t.frames (); i++)
		ASSERT_FLOAT_EQ (quiet[size_t (i)], t.in (i) * 0.5f) << i;
	t.device->getValueByPath ("talkback")->setValueAndNotify (1);
	signalsDeliver ();
	EXPECT_NE (studio->getInputMergerProxy ().getValue (), 0);
	const std::vector<float>& talking = t.step (0, 0);
	for (int32 i = 0; i < t.frames (); i++)
		ASSERT_FLOAT_EQ (talking[size_t (i)], t.in (i) * 0.5f + t.talk (i) * 0.25f) << i;
	t.device->getValueByPath ("talkback")->setValueAndNotify (0);
	signalsDeliver ();
	const std::vector<float>& after = t.step (0, 0);
	for (int32 i = 0; i < t.frames (); i++)
		ASSERT_FLOAT_EQ (after[size_t (i)], t.in (i) * 0.5f) << i;
}

TEST (ControlRoomSignals, TheListenChannelsSlotsFeedTheMergersOfControlRoomAndPhones)
{
	ControlRoomRig r;
	KpxListenChannel* listen = r.device->getListenChannel ();
	ASSERT_NE (listen, nullptr);
	KpxProcessChannel* process = listen->getProcessChannel ();
	EXPECT_EQ (listen->getOutputBus (), nullptr); // no main output
	ASSERT_NE (r.room ()->getMergerInput (), nullptr);
	EXPECT_EQ (process->getOutputTarget (0), r.room ()->getMergerInput ());
	auto* phones = new KpxHeadphoneChannel (u"Phones", r.device, 1005); // the device's
	r.device->addChannel (phones);
	r.device->connectChannels ();
	EXPECT_EQ (process->getOutputTarget (1), phones->getMergerInput ());
	// The listen input switches the slot; the listen level is the merger's.
	phones->getVolumeMergerValue ().setGain (0.5f);
	auto* control = FCast<KpxProcessControlChannel> (phones->getProcessChannel ());
	ASSERT_NE (control, nullptr);
	EXPECT_FLOAT_EQ (control->getMergerGain (), 0.5f);
	phones->getInputMergerValue ().setValueAndNotify (0);
	EXPECT_FALSE (process->getOutputSplitter ()->isTapEnabled (1));
	phones->getInputMergerValue ().setValueAndNotify (1);
	EXPECT_TRUE (process->getOutputSplitter ()->isTapEnabled (1));

	// On the samples: the group listens; the control room hears the main mix
	// (its first output slot, the listen dim on it) and the listen signal.
	r.group->getListenValue ().setValueAndNotify (1);
	r.room ()->getVolumeMergerValue ().setGain (0.5f);
	r.settle ();
	r.rig.step (1);
	const float dim = r.room ()->getInputDimGain ();
	const float* main = r.rig.driver.getOutputBuffer (0);
	const float* monitor = r.rig.driver.getOutputBuffer (1);
	for (int32 i = 0; i < r.rig.driver.getBlockSize (); i++)
		ASSERT_FLOAT_EQ (monitor[i], main[i] * dim + main[i] * 0.5f) << i;
	r.device->removeChannel (phones);
	EXPECT_EQ (process->getOutputTarget (1), nullptr);
}

TEST_F (SignalModuleTest, TalkbackDimsTheStudiosCueFeedButNotTheTalkback)
{
	SignalStudioRig t;
	KpxStudioChannel* studio = t.studio[0];
	KpxCtrlInputFilter* filter = studio->getInputFilter ();
	ASSERT_NE (filter, nullptr);
	auto* control = FCast<KpxProcessControlChannel> (studio->getProcessChannel ());
	ASSERT_NE (control->getInputFilterPatcher (), nullptr);
	EXPECT_EQ (control->getInputFilterPatcher ()->getInsert (), filter->getProcessOperator ());
	// The chain: input, the filter, the mix converter (when there), the merger.
	EXPECT_EQ (control->getInputFilterPatcher ()->getPrevious (), control->getInputSplitterPatcher ());
	KpxOpPatcher* beforeMerger = control->getInputFilterPatcher ();
	if (control->getDownmix ())
	{
		EXPECT_EQ (control->getDownmixPatcher ()->getPrevious (), beforeMerger);
		beforeMerger = control->getDownmixPatcher ();
	}
	EXPECT_EQ (control->getMergerPatcher ()->getPrevious (), beforeMerger);
	openSend (t.s.a->getFoldbackFolder ()->getSlot (0), 1, 0.5f);
	studio->getTalkbackLevel ().setGain (0.25f);
	t.device->getTalkbackDimValue ().setGain (0.125f);
	studio->getInputMergerSelected ().setValueAndNotify (1);
	signalsDeliver ();
	// Talkback on: the cue feed at the dim (as the filter holds it), the
	// talkback itself at its level; off: the cue feed at unity again.
	struct Step
	{
		int32 talkback;
		bool dimmed;
	} steps[] = {{0, false}, {1, true}, {0, false}, {1, true}};
	for (const Step& step : steps)
	{
		SCOPED_TRACE (step.talkback);
		t.device->getValueByPath ("talkback")->setValueAndNotify (step.talkback);
		signalsDeliver ();
		const float dim = step.dimmed ? filter->quantizeLinearGain (0.125f) : 1.f;
		EXPECT_NEAR (filter->getLinearInputGain (), dim, 1e-6f);
		const std::vector<float>& out = t.step (0, 0);
		for (int32 i = 0; i < t.frames (); i++)
			ASSERT_FLOAT_EQ (out[size_t (i)], t.in (i) * 0.5f * dim + t.talk (i) * 0.25f * float (step.talkback)) << i;
	}
	t.device->getValueByPath ("talkback")->setValueAndNotify (0);
	signalsDeliver ();
}

TEST_F (SignalModuleTest, TheListenDimDimsTheControlRoomsInputWhileTheListenBusIsHeard)
{
	ControlRoomRig r;
	KpxControlRoomChannel* room = r.room ();
	KpxCtrlInputFilter* filter = room->getInputFilter ();
	ASSERT_NE (filter, nullptr);
	KpxProcessChannel* process = room->getProcessChannel ();
	ASSERT_NE (process->getInputFilterPatcher (), nullptr);
	EXPECT_EQ (process->getInputFilterPatcher ()->getPrevious (), process->getInputSplitterPatcher ());
	EXPECT_EQ (FCast<KpxProcessControlChannel> (process)->getMergerPatcher ()->getPrevious (),
	           process->getInputFilterPatcher ());
	r.device->getListenDimValue ().setGain (0.25f);
	room->getVolumeMergerValue ().setGain (0.5f);
	struct Case
	{
		const char* what;
		int32 listening;  ///< the group listens
		int32 listenInput; ///< "inputMergerSelected"
		float input;      ///< the main mix's gain at the monitor
		float listen;     ///< the listen signal's
	} cases[] = {
	    {"nobody listens", 0, 1, 1.f, 0.f},
	    {"the group listens", 1, 1, filter->quantizeLinearGain (0.25f), 0.5f},
	    {"the listen input off", 1, 0, 1.f, 0.f},
	    {"on again", 1, 1, filter->quantizeLinearGain (0.25f), 0.5f},
	    {"listening ends", 0, 1, 1.f, 0.f},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		r.group->getListenValue ().setValueAndNotify (c.listening);
		room->getInputMergerSelectedValue ().setValueAndNotify (c.listenInput);
		signalsDeliver ();
		r.settle ();
		r.rig.step (1);
		const float* main = r.rig.driver.getOutputBuffer (0);
		const float* monitor = r.rig.driver.getOutputBuffer (1);
		for (int32 i = 0; i < r.rig.driver.getBlockSize (); i++)
			ASSERT_FLOAT_EQ (monitor[i], main[i] * c.input + main[i] * c.listen) << i;
	}
}

TEST (ControlRoomSignals, AStudioSendFollowsItsCueMixThroughALaterReshape)
{
	SignalStudioRig t;
	// Studio 2 was wired in the main mix's arrangement (mono); its send
	// exists before the cue mix and the studio become stereo.
	openSend (t.s.a->getFoldbackFolder ()->getSlot (1), 1, 0.5f);
	t.foldback[1]->setInputArrangementType (ASpeakerArrangement::kStereo);
	t.studio[1]->setInputArrangementType (ASpeakerArrangement::kStereo);
	EXPECT_EQ (t.s.a->getFoldbackTarget (1), t.foldback[1]->getOwnInputBus ());
	ASpeakerArrangement reaching, leaving;
	t.s.a->getProcessChannel ()->getTapPannerArrangements (KpxProcessChannel::kFoldbackPanner, 1, reaching, leaving);
	EXPECT_EQ (reaching.countSpeakers (), 1);
	EXPECT_EQ (leaving.countSpeakers (), 2);
	// Without a panner the mono send reaches both speakers at the law's
	// centre gain.
	KpxProcessChannel* process = t.s.a->getProcessChannel ();
	const int32 tap = (t.s.a->getSendFolder () ? t.s.a->getSendFolder ()->count () : 0) + 1;
	const float centre = process->getSendPanGain (tap);
	EXPECT_LT (centre, 1.f);
	ASSERT_EQ (t.out[1]->buffers.size (), 2u);
	for (int32 pin = 0; pin < 2; pin++)
	{
		SCOPED_TRACE (pin);
		const std::vector<float>& out = t.step (1, pin);
		for (int32 i = 0; i < t.frames (); i++)
			ASSERT_FLOAT_EQ (out[size_t (i)], t.in (i) * 0.5f * centre) << i;
	}
}

TEST (ControlRoomSignals, ADeviceReleasedWithoutClosingItsPortsLeavesNoTapIntoItsChannels)
{
	// Everything that sends into the monitoring channels lets go when they
	// go, closed or not: the studio sends into the cue mixes, the main mix's
	// slot into the control room, the group's listen tap, the talkback's
	// slot into a studio's merger and the foldbacks' into the studios.
	SignalStudioRig t;
	openSend (t.s.a->getFoldbackFolder ()->getSlot (0), 1, 0.5f);
	t.s.r.group->getListenValue ().setValueAndNotify (1);
	KpxProcessChannel* mainProcess = t.s.r.mainOut->getProcessChannel ();
	ASSERT_EQ (mainProcess->getOutputTarget (0), t.s.r.room ()->getOwnInputBus ());
	ASSERT_NE (t.s.a->getFoldbackTarget (0), nullptr);
	ASSERT_NE (t.s.r.group->getListenBus (), nullptr);
	t.step (0, 0);
	t.s.r.device->release ();
	t.device = t.s.r.device = nullptr;
	EXPECT_EQ (KpxControlRoomDevice::instance (), nullptr);
	for (int32 i = 0; i < 2; i++)
		EXPECT_EQ (t.s.a->getFoldbackTarget (i), nullptr) << i;
	EXPECT_EQ (mainProcess->getOutputTarget (0), nullptr);
	EXPECT_EQ (t.s.r.group->getListenBus (), nullptr);
	// The mixer runs on: the main mix carries the group's input, sample by sample.
	t.s.r.settle ();
	t.s.r.rig.step (1);
	const float* main = t.s.r.rig.driver.getOutputBuffer (0);
	for (int32 i = 0; i < t.frames (); i++)
		ASSERT_FLOAT_EQ (main[i], TestDeviceDriver::counterSample (0, t.s.r.rig.lastBlock () + i)) << i;
	// The taps connect again and go as usual.
	KpxOpBus* cue = t.s.r.mainOut->getInputBus ();
	EXPECT_TRUE (t.s.a->setFoldbackTarget (0, cue));
	EXPECT_TRUE (t.s.a->setFoldbackTarget (0, nullptr));
}

TEST (ControlRoomSignals, AStudioSendPansLeftCentreAndRightOnTheSamples)
{
	// With the built-in panner's classes the foldback slot's panner device
	// hosts it at the send's panner position: the mono send into the
	// stereo cue mix pans there (the pan law of the sends, -3 dB by
	// default), each speaker of the studio sample by sample.
	KpxPannerClassesScope panners;
	SignalStudioRig t;
	ASlot* send = t.s.a->getFoldbackFolder ()->getSlot (1);
	openSend (send, 1, 0.5f);
	t.foldback[1]->setInputArrangementType (ASpeakerArrangement::kStereo);
	t.studio[1]->setInputArrangementType (ASpeakerArrangement::kStereo);
	KpxProcessChannel* process = t.s.a->getProcessChannel ();
	ASSERT_NE (process->getTapPanner (KpxProcessChannel::kFoldbackPanner, 1), nullptr);
	UValue* pan = send->getValueByPath ("panner:panX");
	ASSERT_NE (pan, nullptr);
	ASSERT_EQ (t.out[1]->buffers.size (), 2u);
	const int32 law = process->getSendPanLaw ();
	struct Case
	{
		const char* name;
		float position;
	} cases[] = {{"left", 0.f}, {"centre", 0.5f}, {"right", 1.f}, {"a quarter", 0.25f}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		pan->setNormalizedAndNotify (c.position, true);
		const KpxPanGains gains = KpxPanLaw::gains (law, c.position);
		t.step (1, 0); // the edit through the panner's parameter queue, its ramp
		const std::vector<float>& left = t.step (1, 0);
		const std::vector<float>& right = t.out[1]->buffers[1];
		for (int32 i = 0; i < t.frames (); i++)
		{
			ASSERT_FLOAT_EQ (left[size_t (i)], t.in (i) * 0.5f * gains.left) << i;
			ASSERT_FLOAT_EQ (right[size_t (i)], t.in (i) * 0.5f * gains.right) << i;
		}
	}
	// All the way to one side leaves the other silent.
	EXPECT_EQ (KpxPanLaw::gains (law, 0.f).right, 0.f);
	EXPECT_EQ (KpxPanLaw::gains (law, 1.f).left, 0.f);
}

namespace
{
/** A monitoring port that keeps each source's gain per speaker. */
struct SourceMonitorPort : EngineTest::MonitorPort
{
	SourceMonitorPort () : EngineTest::MonitorPort (true) {}
	void setDirectMonitoringGain (FUnknown* source, int32 speaker, float gain) override
	{
		bySource[{source, speaker}] = gain;
	}
	/** The source's gain on the speaker; -1 when it never reached it. */
	float gainOf (KPXChannel* channel, int32 speaker) const
	{
		auto at = bySource.find ({static_cast<FUnknown*> (static_cast<FObject*> (channel)), speaker});
		return at == bySource.end () ? -1.f : at->second;
	}
	std::map<std::pair<FUnknown*, int32>, float> bySource;
};

/** Every path of the streams from one device input port, the root's
 * nodes' gains applied (the mixer's build does this for its input channels). */
void routeFromInput (const KpxDirectMonitoringStreams& streams, FUnknown* in, KpxDirectMonitoringRoot& root)
{
	for (const IPtr<KpxDirectMonitoringStream>& stream : streams)
		for (const IPtr<KpxDirectMonitoringConnection>& connection : stream->connections)
			connection->setInputPort (in);
	for (int32 i = 0; i < root.countNodes (); i++)
		root.getNode (i)->applyStoredGains ();
}
} // namespace

TEST (ControlRoomSignals, TheListenNodeCarriesTheListenLevelToTheMonitorPortsAndLeavesItsRoot)
{
	ControlRoomRig r;
	KpxControlRoomChannel* room = r.room ();
	KpxListenChannel* listen = r.device->getListenChannel ();
	ASSERT_NE (listen, nullptr);
	EXPECT_EQ (room->getListenNode (), nullptr) << "no root: no node";
	// The device layer that monitors directly gives the mixer its root; the
	// control room's speakers play through a port that monitors.
	auto root = IPtr<KpxDirectMonitoringRoot>::adopt (new KpxDirectMonitoringRoot);
	r.rig.mixer->setDirectMonitoringRoot (root.get ());
	auto speakers = IPtr<KpxOpTiroxOutputBus>::adopt (new KpxOpTiroxOutputBus ("Hardware Out"));
	const ASpeakerArrangement mono = genericArrangement (1);
	speakers->applyArrangements (mono, mono);
	auto port = IPtr<SourceMonitorPort>::adopt (new SourceMonitorPort);
	speakers->getPin (0)->connect (port.get ());
	const int32 speaker = speakers->getPin (0)->getSpeaker ();
	room->setOutputBus (speakers.get ());
	listen->attachDirectMonitoring ();
	room->attachDirectMonitoring ();
	KpxDirectMonitoringGainNode* node = room->getListenNode ();
	ASSERT_NE (node, nullptr);
	EXPECT_TRUE (root->hasNode (node));

	// What the listen channel sends into the merger reaches the port through
	// the control room's fader (with its dims) and the listen level.
	struct Case
	{
		const char* what;
		float listenLevel;
		bool mainDim;
		bool muted;
	} cases[] = {
	    {"unity", 1.f, false, false},
	    {"listen level -6 dB", 0.5f, false, false},
	    {"listen level +6 dB under the main dim", 2.f, true, false},
	    {"control room muted", 0.5f, false, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		room->getEnableAlertDimValue ().setValueAndNotify (c.mainDim ? 1 : 0);
		room->getMuteValue ().setValueAndNotify (c.muted ? 1 : 0);
		room->getVolumeMergerValue ().setGain (c.listenLevel);
		const float level = room->getVolumeMergerValue ().getGain ();
		EXPECT_NEAR (level, c.listenLevel, 1e-2 * c.listenLevel);
		EXPECT_FLOAT_EQ (node->getGain (), level);
		const float fader = c.muted ? 0.f : room->getProcessGain ();
		EXPECT_NEAR (port->gainOf (listen, speaker), fader * level, 1e-5);
		EXPECT_NEAR (port->gainOf (room, speaker), fader, 1e-5) << "the control room's own path has no listen level";
	}
	room->getMuteValue ().setValueAndNotify (0);

	// The same path in the device's matrix: built backwards from the port,
	// through the control room's fader, its listen node and the listen
	// channel's fader, its cell the product of their gains.
	{
		KpxDirectMonitoringManager* matrix = root->getManager ();
		auto input = IPtr<SourceMonitorPort>::adopt (new SourceMonitorPort);
		FUnknown* in = static_cast<FObject*> (input.get ());
		FUnknown* out = static_cast<FObject*> (port.get ());
		matrix->buildMatrix ({IPtr<FUnknown>::share (in)}, {IPtr<FUnknown>::share (out)});
		KpxDirectMonitoringStreams streams;
		listen->buildMonitoringStreams (streams);
		ASSERT_FALSE (streams.empty ()) << "the merger input leads through the control room";
		routeFromInput (streams, in, *root);
		const float level = room->getVolumeMergerValue ().getGain ();
		EXPECT_NEAR (matrix->getCell (in, out), room->getProcessGain () * level * listen->getVolumeValue ().getGain (),
		             1e-5);
		room->getVolumeMergerValue ().setGain (0.25f);
		EXPECT_NEAR (matrix->getCell (in, out),
		             room->getProcessGain () * room->getVolumeMergerValue ().getGain () *
		                 listen->getVolumeValue ().getGain (),
		             1e-5)
		    << "the listen level moves the cell";
		for (int32 i = 0; i < root->countNodes (); i++)
			root->getNode (i)->clearConnections ();
		matrix->reset ();
	}
	room->resetDirectMonitoring ();
	EXPECT_FLOAT_EQ (node->getGain (), 1.f);

	// The mixer lets its root go first (another root comes, the device
	// layer stops monitoring): the channel, holding the root it joined,
	// takes its node out of that root and releases it, and nothing of it
	// is left in the new root.
	auto other = IPtr<KpxDirectMonitoringRoot>::adopt (new KpxDirectMonitoringRoot);
	r.rig.mixer->setDirectMonitoringRoot (other.get ());
	EXPECT_FALSE (other->hasNode (node));
	r.rig.mixer->setDirectMonitoringRoot (nullptr);
	node->addRef ();
	room->detachDirectMonitoring ();
	EXPECT_EQ (room->getListenNode (), nullptr);
	EXPECT_FALSE (root->hasNode (node));
	EXPECT_EQ (node->release (), 0u) << "only the test held it";
	listen->detachDirectMonitoring ();
	room->setOutputBus (nullptr);
	speakers->disconnectPins ();
}

TEST (ControlRoomSignals, ARemovedControlRoomLeavesTheMonitoringRoot)
{
	// The device attaches the channels it makes and detaches those it
	// removes, whichever root the mixer holds by then.
	ControlRoomRig r;
	auto root = IPtr<KpxDirectMonitoringRoot>::adopt (new KpxDirectMonitoringRoot);
	r.rig.mixer->setDirectMonitoringRoot (root.get ());
	r.device->removeChannel (r.room ());
	ASSERT_EQ (r.room (), nullptr);
	r.device->createChannel (KpxControlRoomDevice::kControlRoom, u"Control Room", ASpeakerArrangement::kMonoType);
	ASSERT_NE (r.room (), nullptr);
	KpxDirectMonitoringGainNode* node = r.room ()->getListenNode ();
	ASSERT_NE (node, nullptr);
	EXPECT_TRUE (root->hasNode (node));
	const int32 before = root->countNodes ();
	r.device->removeChannel (r.room ());
	EXPECT_EQ (root->countNodes (), before - 2) << "its fader node and its listen node";
	EXPECT_FALSE (root->hasNode (node));
	r.rig.mixer->setDirectMonitoringRoot (nullptr);
}

TEST (ControlRoomSignals, TheStudiosMergerReachesItsPortsInTheDevicesMatrixThroughTheTalkbackLevel)
{
	SignalStudioRig t;
	KpxStudioChannel* studio = t.studio[0];
	auto root = IPtr<KpxDirectMonitoringRoot>::adopt (new KpxDirectMonitoringRoot);
	t.s.r.rig.mixer->setDirectMonitoringRoot (root.get ());
	studio->attachDirectMonitoring ();
	t.talkback->attachDirectMonitoring ();
	EXPECT_EQ (t.talkback->getMonitorNode (), nullptr) << "the talkback takes no part in the matrix";
	ASSERT_NE (studio->getStudioMonitorNode (), nullptr);
	auto* speakers = FCast<KpxOpTiroxOutputBus> (studio->getOutputUnit ()->getOutputBus ());
	ASSERT_TRUE (speakers && speakers->getPinCount () > 0 && speakers->getPin (0)->countConnections () > 0);
	FUnknown* out = static_cast<FObject*> (speakers->getPin (0)->getConnection (0));
	auto microphone = IPtr<SourceMonitorPort>::adopt (new SourceMonitorPort);
	FUnknown* in = static_cast<FObject*> (microphone.get ());
	KpxDirectMonitoringManager* matrix = root->getManager ();
	matrix->buildMatrix ({IPtr<FUnknown>::share (in)}, {IPtr<FUnknown>::share (out)});

	// What the studio's merger takes, through the talkback level's node and
	// the studio's fader to its speaker.
	studio->getTalkbackLevel ().setGain (1.f);
	KpxDirectMonitoringStreams streams;
	studio->monitoringStreamsInto (studio->getMergerInput (), streams, 0);
	ASSERT_FALSE (streams.empty ()) << "the merger input leads through the studio";
	routeFromInput (streams, in, *root);
	const float unity = matrix->getCell (in, out);
	EXPECT_GT (unity, 0.f);
	studio->getTalkbackLevel ().setGain (0.25f);
	const float level = studio->getTalkbackLevel ().getGain ();
	EXPECT_FLOAT_EQ (studio->getStudioMonitorNode ()->getGain (), level);
	EXPECT_NEAR (matrix->getCell (in, out), unity * level, 1e-6) << "the talkback level moves the cell";

	for (int32 i = 0; i < root->countNodes (); i++)
		root->getNode (i)->clearConnections ();
	matrix->reset ();
	studio->detachDirectMonitoring ();
	t.s.r.rig.mixer->setDirectMonitoringRoot (nullptr);
}
