#include "mixer/kpxiochannel.h"

#include "engine/bus/kpxbusdescriptor.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxoptrack.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/drivenroot.h"
#include "mixer/testsupport/iochannelrig.h"
#include "transport/tgtransport.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "engine/channel/kpxinputrecordstep.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxengineenvironment.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "devices/ports/pportregistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "engine/operators/kpxopchannelsplitter.h"

using namespace EngineTest;

namespace {

Kpx::IIOChannel* ioFace (KPXChannel* channel)
{
	Kpx::IIOChannel* face = nullptr;
	if (channel->queryInterface (Kpx::IIOChannel::iid.toTUID (), reinterpret_cast<void**> (&face)) == kResultOk)
		face->release ();
	return face;
}

bool inRoot (KpxProcessRoot* root, KpxProcessNode* node)
{
	for (int32 i = 0; i < root->countChildren (); i++)
		if (root->getChild (i) == node)
			return true;
	return false;
}

} // namespace

TEST (IOChannel, BordersOfTheMixer)
{
	IOChannelRig rig (2);
	KPXMixerDevice& mixer = *rig.mixer;
	KpxOpTiroxBus* inBus = mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
	KpxOpTiroxBus* outBus = mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
	ASSERT_NE (inBus, nullptr);
	ASSERT_NE (outBus, nullptr);
	auto* input = FCast<KPXInputChannel> (rig.inputOf (inBus));
	auto* output = FCast<KPXOutputChannel> (mixer.getOutputChannel (0));
	ASSERT_NE (input, nullptr);
	ASSERT_NE (output, nullptr);
	KPXChannel* audio = mixer.createChannel (0, KPXChannel::kAudioChannel);
	ASSERT_NE (audio, nullptr);
	EXPECT_EQ (String (audio->getDisplayName ()), String ("Audio 1"));
	EXPECT_EQ (mixer.createChannel (0, KPXChannel::kInputChannel), nullptr);

	// Input: a device input bus (kind 10, IDs from 1000000) ending in a
	// recorder bus (kind 12, IDs from 2000000) run by its own unit in the root.
	EXPECT_EQ (inBus->getBusType (), KpxBusType::kDeviceInput);
	EXPECT_GE (inBus->getBusId (), 1000000);
	KpxOpRecorder* recorder = FCast<KPXInputChannel> (input)->getRecorder ();
	ASSERT_NE (recorder, nullptr);
	EXPECT_EQ (input->getOutputBus (), recorder);
	EXPECT_EQ (recorder->getBusType (), KpxBusType::kRecorderUnit);
	EXPECT_GE (recorder->getBusId (), 2000000);
	EXPECT_TRUE (inRoot (rig.root, input->getRecorderUnit ()));
	EXPECT_EQ (mixer.getDefaultInputBus (), recorder);
	EXPECT_STREQ (recorder->getName ().text8 (), "In");
	EXPECT_GE (input->getOrder (), 10000);
	EXPECT_GE (output->getOrder (), 20000);
	// Output: its bus of kind 18 is the default output; it ends in a device output bus.
	EXPECT_EQ (output->getInputBus ()->getBusType (), KpxBusType::kOutput);
	EXPECT_EQ (mixer.getDefaultOutputBus (), output->getInputBus ());
	EXPECT_EQ (output->getOutputBus (), outBus);
	EXPECT_EQ (mixer.getMainOutputBus (), output->getInputBus ());

	// The face tells the border kinds from the others.
	ASSERT_NE (ioFace (input), nullptr);
	ASSERT_NE (ioFace (output), nullptr);
	EXPECT_TRUE (ioFace (input)->isInput ());
	EXPECT_FALSE (ioFace (output)->isInput ());
	EXPECT_EQ (ioFace (audio), nullptr);
	EXPECT_STREQ (ioFace (input)->getTag (), "");
	input->setTag ("Vox");
	EXPECT_STREQ (ioFace (input)->getTag (), "Vox");

	struct PathCase
	{
		const char8* path;
		bool onInput;
		bool onOutput;
	};
	const PathCase paths[] = {{"solo", false, true},       {"source", false, false},   {"target", false, false},
	                          {"mixerIndex", false, false}, {"monitor", false, false}, {"recordEnable", false, false},
	                          {"volume", true, true},       {"mute", true, true},      {"readEnable", true, true},
	                          {"writeEnable", false, true}};
	for (const PathCase& c : paths)
	{
		SCOPED_TRACE (c.path);
		EXPECT_EQ (input->getValueByPath (c.path) != nullptr, c.onInput);
		EXPECT_EQ (output->getValueByPath (c.path) != nullptr, c.onOutput);
	}
	EXPECT_FALSE (input->queryFeature ("hasSolo"));
	EXPECT_FALSE (input->queryFeature ("hasColor"));
	EXPECT_FALSE (output->queryFeature ("hasColor"));
	// Without the edition's track-mixer inputs, automation writing stays off.
	input->setWriteEnabled (true, false);
	EXPECT_FALSE (input->isWriteEnabled ());
	// The click can be switched on at the outputs only.
	EXPECT_TRUE (output->getValueByPath ("click")->isEnabled ());
	EXPECT_FALSE (audio->getValueByPath ("click")->isEnabled ());

	// Renaming renames both buses of the input channel.
	input->setDisplayName (u"Vocal");
	EXPECT_STREQ (inBus->getName ().text8 (), "Vocal");
	EXPECT_STREQ (recorder->getName ().text8 (), "Vocal");

	// A descriptor of the device bus: its shape, ports and ID.
	auto descriptor = adoptPtr (new Kpx::BusDescriptor);
	EXPECT_EQ (ioFace (input)->fillBusDescriptor (static_cast<Kpx::IBusDescriptor2*> (descriptor.get ())), kResultOk);
	EXPECT_EQ (descriptor->pinCount (), 2);
	EXPECT_EQ (descriptor->busId, inBus->getBusId ());
	EXPECT_NE (descriptor->pinObject (1), nullptr);
	EXPECT_EQ (ioFace (output)->applyBusDescriptor (static_cast<Kpx::IBusDescriptor2*> (descriptor.get ())), kResultOk);
}

TEST (IOChannel, ACopyHoldsItsOwnReferenceAndLeavesTheGraphToItsOriginal)
{
	IOChannelRig rig (2);
	KpxOpTiroxBus* inBus = rig.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
	auto* input = FCast<KPXInputChannel> (rig.inputOf (inBus));
	ASSERT_NE (input, nullptr);
	KpxProcessUnit* unit = input->getRecorderUnit ();
	auto* copy = FCast<KPXInputChannel> (input->clone ());
	ASSERT_NE (copy, nullptr);
	EXPECT_EQ (copy->getRecorderUnit (), unit);
	EXPECT_FALSE (copy->ownsUnit ());
	copy->release ();
	// The copy gave back its own reference only: the unit still runs.
	EXPECT_TRUE (inRoot (rig.root, unit));
	rig.root->resumeAllPending ();
	rig.step (2);

	// The original goes: its unit leaves the graph; the defaults are chosen again.
	rig.mixer->removeChannel (input);
	rig.root->resumeAllPending ();
	for (int32 i = 0; i < rig.root->countChildren (); i++)
		EXPECT_EQ (FCast<KpxProcessRecorder> (rig.root->getChild (i)), nullptr);
	EXPECT_EQ (rig.mixer->getDefaultInputBus (), nullptr);
	EXPECT_EQ (rig.mixer->getDefaultInputBus (false), nullptr);
}

TEST (IOChannel, ChildBusesNamesAndLimits)
{
	IOChannelRig rig (8);
	KPXMixerDevice& mixer = *rig.mixer;
	struct Case
	{
		bool input;
		int32 type;
		int32 children;
	};
	const Case cases[] = {{false, ASpeakerArrangement::k51, 6},
	                      {false, ASpeakerArrangement::kMonoType, 1},
	                      {true, ASpeakerArrangement::kMonoType, 0},
	                      {true, ASpeakerArrangement::kStereo, 2}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.type);
		KpxOpTiroxBus* bus = c.input ? mixer.createInputBusOfType (u"Bus", c.type, false)
		                             : mixer.createOutputBusOfType (u"Bus", c.type, false);
		ASSERT_NE (bus, nullptr);
		ASSERT_EQ (bus->getChildBusCount (), c.children);
		for (int32 i = 0; i < c.children; i++)
		{
			EXPECT_EQ (bus->getChildBus (i)->getInputConnection (0)->countSpeakers (), 1);
			if (c.input)
			{
				EXPECT_GE (bus->getChildBus (i)->getBusId (), KpxOpBus::kFamilyStep) << i;
			}
		}
	}
	// Names: "Bus" was taken by every output, so they counted on.
	ASSERT_EQ (mixer.getOutputChannelCount (), 2);
	EXPECT_EQ (String (mixer.getOutputChannel (1)->getDisplayName ()), String ("Bus 2"));
	mixer.createOutputBusOfType (u"Bus", ASpeakerArrangement::kMonoType, false);
	EXPECT_EQ (String (mixer.getOutputChannel (2)->getDisplayName ()), String ("Bus 3"));
	String free ("Free");
	EXPECT_TRUE (mixer.makeUniqueBusName (free, KpxBusType::kDeviceOutput, nullptr));
	EXPECT_EQ (free, String ("Free"));
	// The first number free counts: names of another form ("Bus 02", "Bus
	// 4x", "bus 4") take none; one of the form does (the second "Bus 3"
	// became "Bus 3 2").
	for (const char16* name : {u"Bus 02", u"Bus 4x", u"bus 4", u"Bus 3"})
		mixer.createOutputBusOfType (name, ASpeakerArrangement::kMonoType, false);
	struct NameCase
	{
		const char* asked;
		const char* made;
	} names[] = {{"Bus", "Bus 4"}, {"Bus 3", "Bus 3 3"}, {"Bus 02", "Bus 02 2"}, {"Bus 4x", "Bus 4x 2"}};
	for (const NameCase& c : names)
	{
		String name (c.asked);
		EXPECT_TRUE (mixer.makeUniqueBusName (name, KpxBusType::kDeviceOutput, nullptr));
		EXPECT_EQ (name, String (c.made)) << c.asked;
	}

	// The edition's limit: 256 pins per direction.
	EXPECT_EQ (mixer.createInputBus (u"Huge", [] {
		ASpeakerArrangement shape;
		shape.setGenericChannels (255);
		return ASpeakerArrangement (shape);
	}(), false), nullptr);
	EXPECT_EQ (KpxEditionFeatures::getPinLimit ("kMaxTiroxInputPins"), 256);
	EXPECT_EQ (KpxEditionFeatures::getPinLimit ("unknown feature"), 0);
}

//------------------------------------------------------------------------

class BusConfiguration : public ::testing::TestWithParam<int32>
{
};

TEST_P (BusConfiguration, PinsBecomeRecordedInputsAndComeBackByPortId)
{
	const int32 pins = GetParam ();
	IOChannelRig rig (pins);
	KPXMixerDevice& mixer = *rig.mixer;
	// Every capture pin an input channel of its own; one output per pair.
	for (int32 i = 0; i < pins; i++)
		ASSERT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true), nullptr) << i;
	KpxOpBus* defaultOut = mixer.getDefaultOutputBus (true);
	ASSERT_NE (defaultOut, nullptr);
	ASSERT_EQ (mixer.getInputChannelCount (), pins);
	EXPECT_EQ (mixer.getDefaultInputBus (), mixer.getInputChannel (0)->getOutputBus ());
	EXPECT_EQ (mixer.countInputDevicePins (), pins);

	// The counter signal of each pin reaches its recorder's ring.
	rig.root->resumeAllPending ();
	rig.step (4);
	for (int32 i = 0; i < pins; i++)
	{
		auto* recorder = FCast<KpxOpRecorder> (mixer.getInputChannel (i)->getOutputBus ());
		ASSERT_NE (recorder, nullptr);
		int64 start = 0;
		int32 length = 0;
		ASSERT_TRUE (recorder->getRecordedRange (start, length)) << i;
		ASSERT_GT (length, 0);
		float sample = 0;
		ASSERT_TRUE (recorder->readRecorded (start, 1, &sample));
		int32 pin = -1;
		for (int32 p = 0; p < pins; p++)
			if (PPort::isConnectedTo (rig.device->getCapturePort (p),
			                          FCast<KpxOpTiroxBus> (mixer.getInputChannel (i)->getInputBus ())->getPin (0)))
				pin = p;
		ASSERT_GE (pin, 0);
		EXPECT_EQ (sample, TestDeviceDriver::counterSample (pin, start)) << i;
	}

	// Stored, then reapplied to new channels: the same ports by ID.
	const std::vector<std::string> inputsBefore = rig.connections (true);
	const std::vector<std::string> outputsBefore = rig.connections (false);
	EXPECT_EQ (std::count (inputsBefore.begin (), inputsBefore.end (), "-"), 0);
	FAttributes inputs, outputs;
	ASSERT_TRUE (mixer.storeBusConfiguration (inputs, true));
	ASSERT_TRUE (mixer.storeBusConfiguration (outputs, false));
	EXPECT_EQ (inputs.countList ("Busses"), pins);
	ASSERT_TRUE (mixer.applyBusConfiguration (inputs, true, false));
	ASSERT_TRUE (mixer.applyBusConfiguration (outputs, false, false));
	rig.root->resumeAllPending ();
	EXPECT_EQ (mixer.getInputChannelCount (), pins);
	EXPECT_EQ (rig.connections (true), inputsBefore);
	EXPECT_EQ (rig.connections (false), outputsBefore);
	EXPECT_EQ (mixer.getDefaultInputBus (), mixer.getInputChannel (0)->getOutputBus ());
	ASSERT_NE (mixer.getDefaultOutputBus (), nullptr);
	EXPECT_EQ (mixer.getDefaultOutputBus (), mixer.getOutputChannel (0)->getInputBus ());

	// Kept: equal arrangements are reused under the stored names, nothing made.
	KPXChannel* first = mixer.getInputChannel (0);
	first->setDisplayName (u"Renamed");
	ASSERT_TRUE (mixer.applyBusConfiguration (inputs, true, true));
	EXPECT_EQ (mixer.getInputChannel (0), first);
	EXPECT_EQ (String (first->getDisplayName ()), String ("In"));
	EXPECT_EQ (mixer.getInputChannelCount (), pins);
	rig.root->resumeAllPending ();
	rig.step (1);
}

INSTANTIATE_TEST_SUITE_P (Pins, BusConfiguration, ::testing::Values (1, 8, 64));

TEST (IOChannel, NeutralInputChannelsRecordThroughTheLeanPassSampleForSample)
{
	// A mono and a stereo input channel at their defaults take the lean pass
	// every block; the fader of one sends that one through its chain alone.
	// Every frame of both rings is its pin's counter, on either side.
	IOChannelRig rig (3);
	KPXMixerDevice& mixer = *rig.mixer;
	ASSERT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true), nullptr);
	ASSERT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true), nullptr);
	ASSERT_EQ (mixer.getInputChannelCount (), 2);
	rig.root->resumeAllPending ();
	rig.step (2);
	auto lean = [&] (int32 i) { return mixer.getInputChannel (i)->getProcessChannel ()->countLeanBlocks (); };
	// Every recorded frame of input i against the counters of its pins.
	auto exact = [&] (int32 i) {
		auto* recorder = FCast<KpxOpRecorder> (mixer.getInputChannel (i)->getOutputBus ());
		auto* bus = FCast<KpxOpTiroxBus> (mixer.getInputChannel (i)->getInputBus ());
		int64 start = 0;
		int32 length = 0;
		if (!recorder || !bus || !recorder->getRecordedRange (start, length) || length < 1)
			return false;
		const int32 channels = recorder->getChannelCount ();
		std::vector<int32> pins (size_t (channels), -1);
		for (int32 c = 0; c < channels && c < bus->getPinCount (); c++)
			for (int32 p = 0; p < 3; p++)
				if (PPort::isConnectedTo (rig.device->getCapturePort (p), bus->getPin (c)))
					pins[size_t (c)] = p;
		std::vector<float> frames (size_t (length) * size_t (channels));
		if (!recorder->readRecorded (start, length, frames.data ()))
			return false;
		for (int32 k = 0; k < length; k++)
			for (int32 c = 0; c < channels; c++)
				if (pins[size_t (c)] < 0 ||
				    frames[size_t (k * channels + c)] != TestDeviceDriver::counterSample (pins[size_t (c)], start + k))
					return false;
		return true;
	};
	KpxProcessChannel* stereo = mixer.getInputChannel (1)->getProcessChannel ();
	EXPECT_TRUE (mixer.getInputChannel (0)->getProcessChannel ()->isLeanChain ());
	EXPECT_TRUE (stereo->isLeanChain ());
	const int64 monoBefore = lean (0);
	const int64 stereoBefore = lean (1);
	rig.step (8);
	EXPECT_EQ (lean (0), monoBefore + 8);
	EXPECT_EQ (lean (1), stereoBefore + 8);
	EXPECT_TRUE (exact (0));
	EXPECT_TRUE (exact (1));

	// The fader down and back: the stereo channel stays lean, through its
	// fader (the glides and the blocks at half gain), straight into its
	// recorder; at unity again it copies.
	const int64 scaledBefore = stereo->countScaledBlocks ();
	stereo->getPreSplitter ()->setVolume (0.5f);
	rig.step (4);
	stereo->getPreSplitter ()->setVolume (1.f);
	rig.step (1);
	EXPECT_EQ (lean (0), monoBefore + 13);
	EXPECT_EQ (lean (1), stereoBefore + 13);
	EXPECT_EQ (stereo->countScaledBlocks (), scaledBefore + 5);
	rig.step (2);
	EXPECT_EQ (lean (1), stereoBefore + 15);
	EXPECT_EQ (stereo->countScaledBlocks (), scaledBefore + 5);
	EXPECT_TRUE (exact (0));
}

namespace {

/** What a take through a mono and a stereo input channel left behind. */
struct StraightTake
{
	std::vector<KpxRecordRing::Run> runs;
	std::vector<float> frames; ///< every run's frames, mono then stereo
	int32 gaps = 0;
	int64 gapFrames = 0;
	std::vector<float> peaks; ///< the mono input's meter after each stage
	/** What the track reading the mono input's recorder heard, block by
	 * block while it monitored, and its meter after each stage. */
	std::vector<float> heard;
	std::vector<float> trackPeaks;
	int64 straightMono = 0;
	int64 straightStereo = 0;
	int64 compactMono = 0;
	/** Of them, while the track monitored in its first stage. */
	int64 compactHeard = 0;
	/** The mono input's blocks its units ran their own way after graph
	 * edits that left it as it was (none made, a track made elsewhere),
	 * after one that moved its fader, and the steps carried armed across
	 * the edits that left it. */
	int64 unitsAfterEdits = 0;
	int64 unitsAfterFaderEdit = 0;
	int64 carried = 0;
	bool operator== (const StraightTake& other) const
	{
		auto sameRuns = [] (const std::vector<KpxRecordRing::Run>& a, const std::vector<KpxRecordRing::Run>& b) {
			if (a.size () != b.size ())
				return false;
			for (size_t i = 0; i < a.size (); i++)
				if (a[i].begin != b[i].begin || a[i].end != b[i].end || a[i].deviceLost != b[i].deviceLost)
					return false;
			return true;
		};
		return sameRuns (runs, other.runs) && frames == other.frames && gaps == other.gaps &&
		       gapFrames == other.gapFrames && peaks == other.peaks && heard == other.heard &&
		       trackPeaks == other.trackPeaks;
	}
};

/** The runs the recorder's ring holds and their frames, appended. */
void readRuns (KpxOpRecorder& recorder, std::vector<KpxRecordRing::Run>& runs, std::vector<float>& frames)
{
	KpxRecordRing::BlockRecord record;
	if (!recorder.getRing ().snapshot (record))
		return;
	const int32 channels = recorder.getChannelCount ();
	for (const KpxRecordRing::Run& run : record.runs)
	{
		if (run.begin < 0)
			continue;
		runs.push_back (run);
		const int64 end = run.end >= 0 ? run.end : record.endPosition;
		std::vector<float> read (size_t (end - run.begin) * size_t (channels));
		EXPECT_EQ (recorder.getRing ().read (run.begin, int32 (end - run.begin), read.data (), channels),
		           KpxRecordRing::kReadOk);
		frames.insert (frames.end (), read.begin (), read.end ());
	}
}

/** A take through edits, the blocks of the neutral mono input paired with
 * its recorder's (most of them as compact record steps) or walked unit by
 * unit, while a track reads the mono input's recorder as every recording
 * track of the program does: a unit edit of the channel, the track's
 * monitoring switched on, its fader and the input's fader down and up, the
 * pairing switched mid-take, a graph edit, the meter taken away and shown
 * at another point, the recorder's unit edited, the track's input taken
 * away (no reader) and given back. */
StraightTake recordStraightTake (bool paired)
{
	IOChannelRig rig (3);
	KPXMixerDevice& mixer = *rig.mixer;
	rig.root->setPairedSteps (paired);
	EXPECT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true), nullptr);
	EXPECT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true), nullptr);
	auto* audio = FCast<KPXAudioChannel> (mixer.createChannel (0, KPXChannel::kAudioChannel));
	rig.root->resumeAllPending ();
	StraightTake take;
	if (mixer.getInputChannelCount () != 2 || !audio)
		return take;
	KpxProcessChannel* mono = mixer.getInputChannel (0)->getProcessChannel ();
	KpxProcessChannel* stereo = mixer.getInputChannel (1)->getProcessChannel ();
	KpxOpBus* monoRecorder = mixer.getInputChannel (0)->getOutputBus ();
	audio->replaceInputBus (monoRecorder);
	KpxProcessChannel* track = audio->getProcessChannel ();
	KpxOpTrack* source = audio->getTrackSource ();
	mono->setMeterPosition (KpxProcessChannel::kInputMeter);
	track->setMeterPosition (KpxProcessChannel::kInputMeter);
	rig.root->resumeAllPending ();
	// Block by block: what the track's source took from the recorder while
	// it monitors.
	auto run = [&] (int32 blocks) {
		for (int32 b = 0; b < blocks; b++)
		{
			rig.step (1);
			float* const* out = source->getOutputs (0);
			if (source->isMonitorActive () && out && out[0])
				take.heard.insert (take.heard.end (), out[0], out[0] + source->getBlockSize ());
		}
	};
	auto stage = [&] (int32 blocks) {
		mono->getInputSplitter ()->takePeak (0);
		track->getInputSplitter ()->takePeak (0);
		run (blocks);
		take.peaks.push_back (mono->getInputSplitter ()->takePeak (0));
		take.trackPeaks.push_back (track->getInputSplitter ()->takePeak (0));
	};
	stage (6);
	// Monitoring switched on mid-take: the track hears the recorder's bus.
	audio->setInputMonitoring (2);
	const int64 compactBefore = mono->countCompactBlocks ();
	stage (4);
	take.compactHeard = mono->countCompactBlocks () - compactBefore;
	// A unit edit holds the channel for two blocks: a gap of exactly them.
	EXPECT_TRUE (mono->beginEdit ());
	run (2);
	mono->endEdit ();
	stage (3);
	mono->getPreSplitter ()->setVolume (0.5f);
	stage (3);
	mono->getPreSplitter ()->setVolume (1.f);
	stage (3);
	track->getPreSplitter ()->setVolume (0.5f);
	stage (3);
	track->getPreSplitter ()->setVolume (1.f);
	stage (3);
	rig.root->setPairedSteps (!paired);
	stage (2);
	rig.root->setPairedSteps (paired);
	stage (2);
	rig.edit ();
	rig.commit ();
	stage (4);
	// Graph edits that leave the input as it was (none made, another track
	// made) hand its compact step armed to the new step table: its first
	// block after each records as the blocks before did. One that moves
	// its fader runs its units again.
	auto unitsBlocks = [&] { return mono->countStraightBlocks () - mono->countCompactBlocks (); };
	int64 units = unitsBlocks ();
	const int64 carriedBefore = rig.root->countCarriedSteps ();
	rig.edit ();
	rig.commit ();
	stage (3);
	EXPECT_NE (mixer.createChannel (1, KPXChannel::kAudioChannel), nullptr);
	rig.root->resumeAllPending ();
	stage (3);
	take.unitsAfterEdits = unitsBlocks () - units;
	take.carried = rig.root->countCarriedSteps () - carriedBefore;
	units = unitsBlocks ();
	rig.edit ();
	mono->getPreSplitter ()->setVolume (0.5f);
	rig.commit ();
	stage (3);
	mono->getPreSplitter ()->setVolume (1.f);
	stage (3);
	take.unitsAfterFaderEdit = unitsBlocks () - units;
	// No meter, then the meter after the fader: its peaks from the first
	// block it is shown.
	mono->setMeterPosition (KpxProcessChannel::kNoMeter);
	run (3);
	mono->setMeterPosition (KpxProcessChannel::kPostFaderMeter);
	mono->getPostSplitter ()->takePeak (0);
	run (3);
	take.peaks.push_back (mono->getPostSplitter ()->takePeak (0));
	mono->setMeterPosition (KpxProcessChannel::kInputMeter);
	stage (2);
	// The fader moved off unity and back within one block's time.
	mono->getPreSplitter ()->setVolume (0.25f);
	mono->getPreSplitter ()->setVolume (1.f);
	stage (2);
	// The recorder's unit under an edit for a block: the channel's queue
	// keeps the block meanwhile.
	if (KpxProcessUnit* recorderUnit = monoRecorder->findProcessUnit ())
	{
		EXPECT_TRUE (recorderUnit->beginEdit ());
		run (1);
		recorderUnit->endEdit ();
	}
	stage (4);
	// The track's input taken away (the recorder has no reader) and given
	// back, monitoring on again: graph edits both.
	audio->replaceInputBus (nullptr);
	rig.root->resumeAllPending ();
	stage (3);
	audio->replaceInputBus (monoRecorder);
	audio->setInputMonitoring (2);
	rig.root->resumeAllPending ();
	stage (4);
	for (int32 i = 0; i < 2; i++)
	{
		auto* recorder = FCast<KpxOpRecorder> (mixer.getInputChannel (i)->getOutputBus ());
		if (!recorder)
			continue;
		take.gaps += recorder->countGaps ();
		take.gapFrames += recorder->countGapFrames ();
		readRuns (*recorder, take.runs, take.frames);
	}
	take.straightMono = mono->countStraightBlocks ();
	take.straightStereo = stereo->countStraightBlocks ();
	take.compactMono = mono->countCompactBlocks ();
	return take;
}

} // namespace

TEST (IOChannel, NeutralMonoInputsRecordInOnePassWithTheWalksSamples)
{
	// The paired steps give what the walk gives: the same runs, gaps,
	// frames and meter peaks, and the same samples to the track reading the
	// recorder, through a unit edit, monitoring, the faders, the pairing
	// switched mid-take and graph edits; only the mono input pairs.
	const StraightTake straight = recordStraightTake (true);
	const StraightTake walked = recordStraightTake (false);
	EXPECT_GT (straight.straightMono, 12);
	EXPECT_EQ (straight.straightStereo, 0);
	// Every change runs one block the units' way before the compact step
	// arms again.
	EXPECT_GT (straight.compactMono, 10);
	EXPECT_EQ (straight.compactHeard, 4) << "the track's reading keeps the compact step";
	EXPECT_EQ (straight.unitsAfterEdits, 0) << "carried across the edits that left the input";
	EXPECT_EQ (straight.carried, 2);
	EXPECT_GT (straight.unitsAfterFaderEdit, 0);
	EXPECT_EQ (walked.carried, 0);
	EXPECT_EQ (walked.straightMono, 2); // the two blocks paired while switched
	EXPECT_EQ (walked.compactMono, 1);  // the second of them compact
	EXPECT_EQ (straight.gaps, 1);
	EXPECT_EQ (straight.gapFrames, 2 * 64);
	EXPECT_GT (straight.frames.size (), size_t (20 * 64));
	EXPECT_TRUE (straight == walked);
	for (float peak : straight.peaks)
		EXPECT_GT (peak, 0.f);
	// The track heard the input while it monitored, block after block.
	EXPECT_GT (straight.heard.size (), size_t (30 * 64));
	EXPECT_GT (*std::max_element (straight.heard.begin (), straight.heard.end ()), 0.f);
	EXPECT_GT (straight.trackPeaks.back (), 0.f);
}

TEST (IOChannel, TheInputStepsFetchAheadStopsAtTheRingsEnd)
{
	// At 44.1 kHz the ring of 64-frame blocks is no whole number of blocks:
	// the block after the last whole one crosses the ring's end. The fetch
	// ahead of every block names the next block's lines up to the end of
	// the ring's channel, never past it (the memory there is another
	// ring's), and the take holds every frame across the end.
	IOChannelRig rig (1, false, 44100, 64);
	KPXMixerDevice& mixer = *rig.mixer;
	ASSERT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true), nullptr);
	rig.root->resumeAllPending ();
	rig.step (2);
	auto* recorder = FCast<KpxOpRecorder> (mixer.getInputChannel (0)->getOutputBus ());
	KpxProcessChannel* input = mixer.getInputChannel (0)->getProcessChannel ();
	ASSERT_NE (recorder, nullptr);
	const KpxRecordRing& ring = recorder->getRing ();
	ASSERT_NE (ring.getFrames () % 64, 0);
	const int64 compact = input->countCompactBlocks ();
	const int32 blocks = ring.getFrames () / 64 + 3;
	int32 cut = 0;
	for (int32 b = 0; b < blocks; b++)
	{
		rig.step (1);
		const KpxInputRecordStep* step = input->getRecordStep ();
		ASSERT_NE (step, nullptr);
		int32 bytes = 0;
		const float* from = step->getFetchAhead (bytes);
		if (!from)
			continue;
		const int32 left = ring.framesBeforeEnd (from);
		ASSERT_GT (left, 0) << "block " << b;
		ASSERT_LE (bytes, left * int32 (sizeof (float))) << "block " << b << ": the fetch reaches past the end";
		cut += bytes < 64 * int32 (sizeof (float));
	}
	EXPECT_EQ (cut, 1) << "the block across the end";
	EXPECT_GT (input->countCompactBlocks (), compact + blocks - 4);
	int64 start = 0;
	int32 length = 0;
	ASSERT_TRUE (recorder->getRecordedRange (start, length));
	std::vector<float> frames (static_cast<size_t> (length));
	ASSERT_TRUE (recorder->readRecorded (start, length, frames.data ()));
	for (int32 k = 0; k < length; k++)
		ASSERT_EQ (frames[size_t (k)], TestDeviceDriver::counterSample (0, start + k)) << k;
}

namespace {

/** A track source's block appended to what it was heard to give. */
void appendHeard (std::vector<float>& heard, KpxOpTrack& source)
{
	float* const* out = source.getOutputs (0);
	if (out && out[0])
		heard.insert (heard.end (), out[0], out[0] + source.getBlockSize ());
}

/** The audio thread's allocation and lock counts from now on (-1 each
 * where the trap or the probe is not built in). */
struct RealtimeCounts
{
	RealtimeCounts ()
	{
		if (EngineTest::hasAllocationTrap ())
			EngineTest::resetTrappedAllocations ();
		if (EngineTest::hasLockProbe ())
			EngineTest::resetRealtimeLockCalls ();
	}
	void read (int64& allocations, int64& locks) const
	{
		if (EngineTest::hasAllocationTrap ())
			allocations = EngineTest::countTrappedAllocations ();
		if (EngineTest::hasLockProbe ())
			locks = EngineTest::countRealtimeLockCalls ();
	}
};

/** What two tracks reading one mono input heard, block by block (their
 * sources' outputs, the fades included), the take's runs and frames, and
 * the input's compact blocks and those that left the bus to the tracks. */
struct MonitoredTake
{
	std::vector<float> heard, frames;
	std::vector<KpxRecordRing::Run> runs;
	int64 compact = 0, deferred = 0;
	/** Allocations and locks the traps counted on the audio thread while
	 * the tracks switched (-1 where the trap is not built in). */
	int64 allocations = -1, locks = -1;
};

/** Two tracks recording a mono input, each switching its monitoring on at
 * block on[t] and off at off[t] (-1: never), the input's compact step
 * writing the recorder bus's output every block or leaving it to the
 * tracks (deferred). */
MonitoredTake recordMonitoredTake (bool deferred, const int32 (&on)[2], const int32 (&off)[2])
{
	constexpr int32 kBlocks = 12;
	KpxInputRecordStep::setDeferredOutputs (deferred);
	MonitoredTake take;
	{
		IOChannelRig rig (3);
		KPXMixerDevice& mixer = *rig.mixer;
		EXPECT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true), nullptr);
		KPXAudioChannel* audio[2] = {FCast<KPXAudioChannel> (mixer.createChannel (0, KPXChannel::kAudioChannel)),
		                             FCast<KPXAudioChannel> (mixer.createChannel (1, KPXChannel::kAudioChannel))};
		rig.root->resumeAllPending ();
		auto* recorder = mixer.getInputChannelCount () == 1
		                     ? FCast<KpxOpRecorder> (mixer.getInputChannel (0)->getOutputBus ())
		                     : nullptr;
		EXPECT_NE (recorder, nullptr);
		if (recorder && audio[0] && audio[1])
		{
			for (KPXAudioChannel* track : audio)
				track->replaceInputBus (recorder);
			rig.root->resumeAllPending ();
			rig.step (3);
			const RealtimeCounts counts;
			for (int32 b = 0; b < kBlocks; b++)
			{
				for (int32 t = 0; t < 2; t++)
				{
					if (b == on[t])
						audio[t]->setInputMonitoring (2);
					if (b == off[t])
						audio[t]->setInputMonitoring (0);
				}
				rig.step (1);
				for (KPXAudioChannel* track : audio)
					appendHeard (take.heard, *track->getTrackSource ());
			}
			counts.read (take.allocations, take.locks);
			readRuns (*recorder, take.runs, take.frames);
			KpxProcessChannel* input = mixer.getInputChannel (0)->getProcessChannel ();
			take.compact = input->countCompactBlocks ();
			take.deferred = input->countDeferredBlocks ();
		}
	}
	KpxInputRecordStep::setDeferredOutputs (true);
	return take;
}

} // namespace

TEST (IOChannel, TracksThatMonitorAnInputHearTheBusTheStepLeftToThemAtTheSameSamples)
{
	// The input's compact step leaves the recorder bus's output to the
	// tracks reading it, which copy the device's block in only when they
	// monitor: each switch on and off comes at the same block and the
	// tracks hear the same samples (the fades included) as with the bus
	// written every block, through a table of switches of one track, both,
	// a block's monitoring and none; the take is the same, and the audio
	// thread allocates and locks nothing.
	struct Case
	{
		const char* what;
		int32 on[2], off[2];
	};
	const Case cases[] = {
	    {"one track from the first block", {0, -1}, {-1, -1}},
	    {"both on together, off apart", {3, 3}, {7, 5}},
	    {"a block's monitoring each", {2, 6}, {3, 7}},
	    {"on and off in the same block's time", {4, -1}, {5, -1}},
	    {"nobody monitors", {-1, -1}, {-1, -1}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		const MonitoredTake written = recordMonitoredTake (false, c.on, c.off);
		const MonitoredTake left = recordMonitoredTake (true, c.on, c.off);
		EXPECT_EQ (written.deferred, 0);
		EXPECT_GT (left.deferred, 6) << "most blocks left to the tracks";
		EXPECT_EQ (left.compact, written.compact);
		EXPECT_LE (left.allocations, 0) << "the audio thread allocates nothing";
		EXPECT_LE (left.locks, 0) << "nor locks";
		ASSERT_EQ (left.heard.size (), written.heard.size ());
		EXPECT_EQ (std::memcmp (left.heard.data (), written.heard.data (), left.heard.size () * sizeof (float)), 0);
		EXPECT_EQ (left.frames, written.frames);
		ASSERT_EQ (left.runs.size (), written.runs.size ());
		for (size_t r = 0; r < left.runs.size (); r++)
		{
			EXPECT_EQ (left.runs[r].begin, written.runs[r].begin);
			EXPECT_EQ (left.runs[r].end, written.runs[r].end);
		}
		if (c.on[0] >= 0)
		{
			EXPECT_GT (*std::max_element (left.heard.begin (), left.heard.end ()), 0.f) << "the input heard";
		}
	}
}

namespace {

/** What a block of the quiet input holds: the counter, every sample +0,
 * -0, +0 and -0 in turn, a level under the channel's silence threshold. */
enum class Quiet
{
	kCounter,
	kZero,
	kNegativeZero,
	kMixedZeros,
	kUnderThreshold
};

/** The blocks the test driver's input gets, one after the other (the
 * counter once they are used up). */
struct QuietInput
{
	std::vector<Quiet> blocks;
	size_t next = 0;
	static void shape (void* context, float* const* inputs, int32 pins, int32 frames, int64)
	{
		auto& input = *static_cast<QuietInput*> (context);
		const Quiet kind = input.next < input.blocks.size () ? input.blocks[input.next] : Quiet::kCounter;
		input.next++;
		for (int32 p = 0; p < pins; p++)
			for (int32 i = 0; i < frames; i++)
			{
				float& sample = inputs[p][i];
				switch (kind)
				{
				case Quiet::kCounter: break;
				case Quiet::kZero: sample = 0.f; break;
				case Quiet::kNegativeZero: sample = -0.f; break;
				case Quiet::kMixedZeros: sample = (i & 1) ? -0.f : 0.f; break;
				case Quiet::kUnderThreshold: sample = (i & 1) ? -1e-12f : 1e-12f; break;
				}
			}
	}
};

/** A mono input's take with silent blocks among the counter's, a track
 * reading its recorder and monitoring from a block on: the ring's runs
 * and frames, what the track heard, the input meter's peak after each
 * block, the input's compact blocks and the silent ones of them. */
struct QuietTake
{
	std::vector<float> heard, frames, peaks;
	std::vector<KpxRecordRing::Run> runs;
	int64 compact = 0, silent = 0, marked = 0;
	int64 allocations = -1, locks = -1;
};

QuietTake recordQuietTake (bool paired, bool silenceFlags, const std::vector<Quiet>& blocks, size_t monitorFrom)
{
	QuietTake take;
	QuietInput input {blocks};
	const bool flagsBefore = KpxProcessChannel::isSilenceFlagsActive ();
	KpxProcessChannel::setSilenceFlagsActive (silenceFlags);
	{
		IOChannelRig rig (1);
		KPXMixerDevice& mixer = *rig.mixer;
		rig.root->setPairedSteps (paired);
		EXPECT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true), nullptr);
		auto* audio = FCast<KPXAudioChannel> (mixer.createChannel (0, KPXChannel::kAudioChannel));
		rig.root->resumeAllPending ();
		auto* recorder = mixer.getInputChannelCount () == 1
		                     ? FCast<KpxOpRecorder> (mixer.getInputChannel (0)->getOutputBus ())
		                     : nullptr;
		EXPECT_NE (recorder, nullptr);
		if (recorder && audio)
		{
			KpxProcessChannel* mono = mixer.getInputChannel (0)->getProcessChannel ();
			mono->setMeterPosition (KpxProcessChannel::kInputMeter);
			audio->replaceInputBus (recorder);
			rig.root->resumeAllPending ();
			rig.step (3);
			rig.driver.setInputShaper (&QuietInput::shape, &input);
			const RealtimeCounts counts;
			KpxOpTrack* source = audio->getTrackSource ();
			for (size_t b = 0; b < blocks.size (); b++)
			{
				if (b == monitorFrom)
					audio->setInputMonitoring (2);
				mono->getInputSplitter ()->takePeak (0);
				rig.step (1);
				take.peaks.push_back (mono->getInputSplitter ()->takePeak (0));
				appendHeard (take.heard, *source);
			}
			counts.read (take.allocations, take.locks);
			rig.driver.setInputShaper (nullptr, nullptr);
			readRuns (*recorder, take.runs, take.frames);
			take.compact = mono->countCompactBlocks ();
			take.marked = recorder->getRing ().countMarkedBlocks ();
			if (const KpxInputRecordStep* step = mono->getRecordStep ())
				take.silent = step->countSilentBlocks ();
		}
	}
	KpxProcessChannel::setSilenceFlagsActive (flagsBefore);
	return take;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
	return a.size () == b.size () && std::memcmp (a.data (), b.data (), a.size () * sizeof (float)) == 0;
}

} // namespace

TEST (IOChannel, SilentInputBlocksRecordAsCompactStepsWithTheWalksBits)
{
	// A silent input (nothing connected, an idle interface) keeps its
	// compact record step: a block at most the silence threshold goes into
	// the ring (and to the monitoring track) as the walk leaves it, +0 on
	// every sample whatever zeros or level under the threshold came in
	// (a mark of silence in the ring, read back as +0), and raises no
	// meter. With the silence flags on the channel's own
	// pass counts such blocks towards its tail, so the step leaves them to
	// it. Against the units' way (no pairing) bit for bit: the ring's runs
	// and frames, what the track heard, the meter's peaks; the audio
	// thread allocates and locks nothing.
	using enum Quiet;
	const std::vector<Quiet> blocks = {kCounter, kZero, kZero, kZero, kNegativeZero, kNegativeZero, kCounter,
	                                   kCounter, kUnderThreshold, kUnderThreshold, kMixedZeros, kMixedZeros,
	                                   kZero, kZero, kCounter, kZero, kZero, kUnderThreshold, kCounter};
	const int64 silentBlocks = std::count_if (blocks.begin (), blocks.end (), [] (Quiet q) { return q != kCounter; });
	for (bool flags : {false, true})
	{
		SCOPED_TRACE (flags ? "silence flags on" : "silence flags off");
		const QuietTake compact = recordQuietTake (true, flags, blocks, 10);
		const QuietTake walked = recordQuietTake (false, flags, blocks, 10);
		EXPECT_EQ (walked.compact, 0);
		if (!flags)
		{
			// The first silent block after a signal and after an edit runs
			// the units' way and arms the step; the rest are the step's.
			EXPECT_GE (compact.silent, silentBlocks - 4);
			EXPECT_GT (compact.compact, compact.silent);
			// The step's silent blocks are marks in the ring, not copies.
			EXPECT_EQ (compact.marked, compact.silent);
		}
		else
			EXPECT_EQ (compact.silent, 0);
		// The walk sends every block at flags off; with them on a silent
		// block past the tail reaches the recorder as no block at all, its
		// cleared output kept as a mark either way.
		if (!flags)
			EXPECT_EQ (walked.marked, 0);
		else
		{
			EXPECT_GT (walked.marked, 0);
			EXPECT_EQ (compact.marked, walked.marked);
		}
		EXPECT_TRUE (sameBits (compact.frames, walked.frames));
		EXPECT_TRUE (sameBits (compact.heard, walked.heard));
		EXPECT_TRUE (sameBits (compact.peaks, walked.peaks));
		ASSERT_EQ (compact.runs.size (), walked.runs.size ());
		for (size_t r = 0; r < compact.runs.size (); r++)
		{
			EXPECT_EQ (compact.runs[r].begin, walked.runs[r].begin);
			EXPECT_EQ (compact.runs[r].end, walked.runs[r].end);
		}
		EXPECT_LE (compact.allocations, 0) << "the audio thread allocates nothing";
		EXPECT_LE (compact.locks, 0) << "nor locks";
		// The silent blocks are +0 in the ring: no -0 among the frames.
		EXPECT_FALSE (compact.frames.empty ());
		EXPECT_TRUE (std::none_of (compact.frames.begin (), compact.frames.end (),
		                           [] (float f) { return f == 0.f && std::signbit (f); }));
	}
}

namespace {

/** What a recording track's channel showed through a take, with the
 * unheard pass or walking its chain. */
struct UnheardTake
{
	/** Per stage: the track's input, post-fader and output meters, the
	 * output channel's meter and the track's fader gain where the stage left it. */
	std::vector<float> seen;
	int64 unheard = 0;
	bool operator== (const UnheardTake& other) const { return seen == other.seen; }
};

/** A track recording a mono input, its outputs reaching nobody (no output
 * bus) but for a stretch where it is routed to one (heard): the track's
 * monitoring switched on mid-take, fader moves with the meter before and
 * after the fader (one within a block's time), a mute, the meter read and
 * moved, a graph edit. */
UnheardTake recordUnheardTake (bool unheard)
{
	IOChannelRig rig (3);
	KPXMixerDevice& mixer = *rig.mixer;
	rig.root->setUnheardPass (unheard);
	EXPECT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true), nullptr);
	auto* audio = FCast<KPXAudioChannel> (mixer.createChannel (0, KPXChannel::kAudioChannel));
	rig.root->resumeAllPending ();
	UnheardTake take;
	if (mixer.getInputChannelCount () != 1 || !audio)
		return take;
	audio->setOutputBus (nullptr);
	audio->replaceInputBus (mixer.getInputChannel (0)->getOutputBus ());
	KpxProcessChannel* track = audio->getProcessChannel ();
	track->setMeterPosition (KpxProcessChannel::kInputMeter);
	rig.root->resumeAllPending ();
	KPXChannel* output = nullptr;
	auto stage = [&] (int32 blocks) {
		KpxOpChannelVuSplitter* meters[] = {track->getInputSplitter (), track->getPostSplitter (),
		                                    track->getOutputSplitter ()};
		for (KpxOpChannelVuSplitter* meter : meters)
			meter->takePeak (0);
		rig.step (blocks);
		for (KpxOpChannelVuSplitter* meter : meters)
			take.seen.push_back (meter->takePeak (0));
		take.seen.push_back (output ? output->getProcessChannel ()->getInputSplitter ()->takePeak (0) : -1.f);
		take.seen.push_back (track->getPreSplitter ()->getCurrentVolume ());
	};
	// Not monitoring: the track plays its (empty) disk stream.
	stage (4);
	EXPECT_TRUE (track->isUnheardChain ());
	audio->setInputMonitoring (2);
	stage (4);
	// The fader down before the meter, then the meter after the fader.
	track->getPreSplitter ()->setVolume (0.5f);
	stage (3);
	track->setMeterPosition (KpxProcessChannel::kPostFaderMeter);
	stage (3);
	track->getPreSplitter ()->setVolume (1.f);
	stage (1);
	stage (3);
	// Off unity and back within one block's time, the meter at the output.
	track->setMeterPosition (KpxProcessChannel::kOutputMeter);
	track->getPreSplitter ()->setVolume (0.25f);
	track->getPreSplitter ()->setVolume (1.f);
	stage (3);
	// A mute before the input meter, and off.
	track->setMeterPosition (KpxProcessChannel::kInputMeter);
	track->getPreSplitter ()->setMute (true);
	stage (2);
	track->getPreSplitter ()->setMute (false);
	stage (2);
	rig.edit ();
	rig.commit ();
	stage (3);
	// Routed to an output (heard: the walk) and away again.
	EXPECT_NE (mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true), nullptr);
	output = mixer.getOutputChannelCount () == 1 ? mixer.getOutputChannel (0) : nullptr;
	EXPECT_NE (output, nullptr);
	if (output)
	{
		output->getProcessChannel ()->setMeterPosition (KpxProcessChannel::kInputMeter);
		audio->setOutputBus (output->getInputBus ());
	}
	rig.root->resumeAllPending ();
	EXPECT_FALSE (track->getOutputUnitCount () == 0) << "heard";
	const int64 before = track->countUnheardBlocks ();
	stage (4);
	EXPECT_EQ (track->countUnheardBlocks (), before) << "a channel heard walks its chain";
	audio->setOutputBus (nullptr);
	rig.root->resumeAllPending ();
	stage (3);
	// Monitoring off again: the disk's silence.
	audio->setInputMonitoring (0);
	stage (3);
	take.unheard = track->countUnheardBlocks ();
	return take;
}

} // namespace

TEST (IOChannel, ATrackNobodyHearsShowsTheWalksMetersWithoutItsChain)
{
	// The unheard pass gives the meters and the fader state the walk gives,
	// block by block and through every change; a track heard walks.
	const UnheardTake passed = recordUnheardTake (true);
	const UnheardTake walked = recordUnheardTake (false);
	EXPECT_GT (passed.unheard, 25);
	EXPECT_EQ (walked.unheard, 0);
	ASSERT_EQ (passed.seen.size (), walked.seen.size ());
	for (size_t i = 0; i < passed.seen.size (); i++)
		EXPECT_EQ (passed.seen[i], walked.seen[i]) << "stage " << i / 5 << ", value " << i % 5;
	// The monitored input reached the meters.
	EXPECT_GT (*std::max_element (passed.seen.begin (), passed.seen.end ()), 0.5f);
}

namespace {
int32 alertsSeen = 0;
int32 countAlert (const char16*, const char16*, const char16*, const char16*, int32)
{
	alertsSeen++;
	return 1;
}
} // namespace

TEST (MixerIdle, OneOverloadAlertPerRiseLoadAndMeters)
{
	IOChannelRig rig (2);
	KPXMixerDevice& mixer = *rig.mixer;
	mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
	AlertHandler previous = setAlertHandler (countAlert);
	alertsSeen = 0;
	mixer.idle ();
	rig.step (4);

	// Meters of the input channel follow the counter signal of its pins.
	// The levels show when the audio they belong to is heard (the
	// channel's latency on), updated at most every 25 ms: bounded steps.
	KPXChannel* input = mixer.getInputChannel (0);
	input->getProcessChannel ()->setMeterPosition (KpxProcessChannel::kInputMeter);
	mixer.idle ();
	ASSERT_GT (input->getMeterLevels ().countMeters (), 0);
	for (int32 i = 0; i < 200 && input->getMeterLevels ().getLevel (0)->getFloat () <= 0.0f; i++)
	{
		rig.step (2);
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
		mixer.idle ();
	}
	EXPECT_GT (input->getMeterLevels ().getLevel (0)->getFloat (), 0.0f);
	EXPECT_GT (input->getValueByPath ("allMeter")->getFloatValue (), 0.0f) << "the summed meter follows";

	// An overload: the countdown runs from 20 and posts one alert at 15;
	// a second rise while the alert is queued adds none.
	mixer.signalCpuOverload ();
	for (int32 i = 0; i < 5; i++)
		mixer.idle ();
	EXPECT_EQ (mixer.getOverloadCountdown (), 15);
	EXPECT_EQ (mixer.getCpuOverloadValue ().getValue (), 1);
	mixer.reportLayerOverload (); // above 10: no new rise
	EXPECT_EQ (mixer.getOverloadCountdown (), 15);
	FMessenger::instance ()->post (static_cast<FObject*> (&mixer), new FMessage ("CPU Overload"), true);
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (alertsSeen, 1);
	for (int32 i = 0; i < 15; i++)
		mixer.idle ();
	EXPECT_EQ (mixer.getCpuOverloadValue ().getValue (), 0);
	EXPECT_EQ (mixer.getOverloadCountdown (), 0);
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (alertsSeen, 1);
	// A device reset or moved pins: the next step refreshes the units and
	// the routing, and ends the edit it takes for that.
	KpxEngineEnvironment::current ().markRoutingChanged (4);
	mixer.idle ();
	EXPECT_EQ (KpxEngineEnvironment::current ().routingChangeFlags.load (), 0);
	EXPECT_EQ (rig.root->getPendingEnds (), 0);
	rig.step (1);
	// An overload the root reported becomes a rise of the countdown.
	KpxEngineEnvironment::current ().reportCpuOverload ();
	mixer.idle ();
	EXPECT_EQ (mixer.getOverloadCountdown (), 19);
	EXPECT_GE (mixer.getCpuLoadMeterValue ().getValue (), 0);
	EXPECT_LE (mixer.getCpuLoadMeterValue ().getValue (), 32767);
	setAlertHandler (previous);
}

// The device goes away mid-signal (a server killed, an interface
// unplugged): no block comes, and at the next idle step every meter reads
// silence, its held peak too, instead of standing at the last block's level.
// Back, the channel meters again.
namespace {
int64 fakeLoadNow = 0;
int64 fakeLoadClock ()
{
	return fakeLoadNow;
}
} // namespace

// The performance window's number: the load meter's measure (the callback's
// time against the block's) as whole percent, past 100 % while the callback
// overruns its block, and "Off" once the device stops (the meter would hold
// its last blocks' figure).
TEST (MixerIdle, LoadTextSaysThePercentageOfTheBlockTheCallbackTakes)
{
	IOChannelRig rig (2);
	KPXMixerDevice& mixer = *rig.mixer;
	UValue* text = mixer.getValueByPath ("cpuLoadText");
	ASSERT_NE (text, nullptr);
	auto shown = [&] {
		String out;
		text->toString (out);
		return std::string (out.text8 ());
	};
	// The blocks come from the test, on this thread: the device counts as
	// running without the driver's thread.
	rig.environment.driver = nullptr;
	rig.environment.deviceRunning = true;
	rig.meter.setClock (&fakeLoadClock);
	const int64 period = int64 (64 / 48000.0 * 1e9); // a block of the rig
	struct Case
	{
		double share;
		const char8* text;
	} cases[] = {{0.25, "25 %"}, {0.004, "0 %"}, {0.996, "100 %"}, {1.5, "110 %"}};
	for (const Case& c : cases)
	{
		for (int32 block = 0; block < 8; block++)
		{
			fakeLoadNow = 0;
			rig.meter.beginLoad ();
			fakeLoadNow = int64 (double (period) * c.share);
			rig.meter.endLoad (64, 48000);
		}
		mixer.idle ();
		EXPECT_EQ (shown (), c.text) << c.share;
	}
	rig.environment.deviceRunning = false;
	mixer.idle ();
	EXPECT_EQ (shown (), "Off");
	rig.meter.setClock (nullptr);
	rig.environment.driver = &rig.driver;
}

TEST (MixerIdle, MetersReadSilenceWhileTheDeviceIsGoneAndMeterAgainWhenBack)
{
	IOChannelRig rig (2);
	KPXMixerDevice& mixer = *rig.mixer;
	mixer.getParameterValue (KPXMixerDevice::kMeterHoldTag)->setValue (1); // peaks held
	mixer.getParameterValue (KPXMixerDevice::kMeterHoldModeTag)->setValue (1); // until a reset
	mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
	KPXChannel* input = mixer.getInputChannel (0);
	ASSERT_NE (input, nullptr);
	input->getProcessChannel ()->setMeterPosition (KpxProcessChannel::kInputMeter);
	mixer.idle ();
	KpxChannelMeterValue& meters = input->getMeterLevels ();
	ASSERT_EQ (meters.countMeters (), 2);
	// The device runs on its own thread; the main thread's idle steps read
	// the meters until the counter signal of the pins shows (bounded).
	auto meterWhileRunning = [&] {
		EXPECT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
		bool lit = false;
		for (int32 i = 0; i < 2000 && !lit; i++)
		{
			std::this_thread::sleep_for (std::chrono::milliseconds (2));
			mixer.idle ();
			lit = meters.getLevel (0)->getFloat () > 0 && meters.getLevel (1)->getFloat () > 0;
		}
		return lit;
	};
	UValue* all = input->getValueByPath ("allMeter");
	UValue* allMax = input->getValueByPath ("allMeterMax");
	ASSERT_TRUE (all && allMax);
	ASSERT_TRUE (meterWhileRunning ());
	EXPECT_GT (meters.getMaximum (0)->getFloat (), 0.0f);
	EXPECT_GT (all->getFloatValue (), 0.0f) << "the summed meter lit";
	EXPECT_GT (allMax->getFloatValue (), 0.0f);

	rig.driver.stop (); // gone: the last block's peaks may still wait in the splitter
	mixer.idle ();
	for (int32 i = 0; i < meters.countMeters (); i++)
	{
		SCOPED_TRACE (i);
		EXPECT_EQ (meters.getLevel (i)->getFloat (), 0.0f);
		EXPECT_EQ (meters.getMaximum (i)->getFloat (), 0.0f) << "no held peak stands";
	}
	EXPECT_EQ (all->getFloatValue (), 0.0f) << "the summed meter at rest too";
	EXPECT_EQ (allMax->getFloatValue (), 0.0f);
	std::this_thread::sleep_for (std::chrono::milliseconds (30)); // past the feed's 25 ms
	mixer.idle ();
	EXPECT_EQ (meters.getLevel (0)->getFloat (), 0.0f) << "still gone: still silent";

	EXPECT_TRUE (meterWhileRunning ()) << "back: the channel meters again";
	EXPECT_GT (meters.getMaximum (0)->getFloat (), 0.0f);
	rig.driver.stop ();
}

TEST (IOChannel, DirectMonitoringFollowsTheDeviceLayersAbility)
{
	IOChannelRig rig (2);
	KPXMixerDevice& mixer = *rig.mixer;
	ASSERT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true), nullptr);
	KPXChannel* audio = mixer.createChannel (0, KPXChannel::kAudioChannel);
	ASSERT_NE (audio, nullptr);
	rig.root->resumeAllPending ();
	KPXChannel* input = mixer.getInputChannel (0);
	ASSERT_NE (input, nullptr);

	// Our drivers offer no direct monitoring: no root, no nodes, nothing due.
	{
		PTiroxManager manager;
		EXPECT_FALSE (manager.supportsDirectMonitoring ()) << "no device";
	}
	mixer.updateDirectMonitoringRoot ();
	EXPECT_EQ (mixer.getDirectMonitoringRoot (), nullptr);
	EXPECT_FALSE (mixer.isDirectMonitoringRefreshDue ());
	mixer.idle ();
	EXPECT_EQ (audio->getMonitorNode (), nullptr);

	// A layer that monitors in hardware: the root comes, the next idle step
	// gives every channel its nodes with the gains of its values.
	rig.environment.directMonitoring = true;
	mixer.updateDirectMonitoringRoot ();
	KpxDirectMonitoringRoot* root = mixer.getDirectMonitoringRoot ();
	ASSERT_NE (root, nullptr);
	EXPECT_TRUE (mixer.isDirectMonitoringRefreshDue ());
	const int32 updates = root->countUpdates ();
	mixer.idle ();
	EXPECT_FALSE (mixer.isDirectMonitoringRefreshDue ());
	ASSERT_NE (audio->getMonitorNode (), nullptr);
	ASSERT_NE (input->getMonitorNode (), nullptr);
	EXPECT_TRUE (root->hasNode (audio->getMonitorNode ()));
	EXPECT_TRUE (root->hasNode (input->getMonitorNode ()));
	EXPECT_EQ (root->countUpdates (), updates + 1) << "the gains in one bracket";
	audio->getMuteValue ().setValue (1);
	mixer.updateDirectMonitoring ();
	EXPECT_EQ (audio->getMonitorNode ()->getGain (), 0.f);
	// Again: the same root, the nodes made anew (never twice in the root).
	const int32 children = root->countNodes ();
	mixer.updateDirectMonitoringRoot ();
	EXPECT_EQ (mixer.getDirectMonitoringRoot (), root);
	mixer.idle ();
	EXPECT_EQ (root->countNodes (), children);

	// The ability goes (another driver): every channel lets go, the root goes.
	rig.environment.directMonitoring = false;
	mixer.updateDirectMonitoringRoot ();
	EXPECT_EQ (mixer.getDirectMonitoringRoot (), nullptr);
	EXPECT_EQ (audio->getMonitorNode (), nullptr);
	EXPECT_EQ (input->getMonitorNode (), nullptr);
	audio->getMuteValue ().setValue (0);
	mixer.removeChannel (audio);
	rig.root->resumeAllPending ();
}

TEST (IOChannel, RemovalHoldsTheTransportAndLetsItGo)
{
	IOChannelRig rig (2);
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	if (TGTransport::current () != transport.get ())
		GTEST_SKIP () << "another transport is the program's";
	rig.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
	rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
	KPXChannel* audio = rig.mixer->createChannel (0, KPXChannel::kAudioChannel);
	for (KPXChannel* channel : {audio, rig.mixer->getInputChannel (0), rig.mixer->getOutputChannel (0)})
		EXPECT_TRUE (rig.mixer->removeChannel (channel));
	EXPECT_FALSE (rig.mixer->removeChannel (nullptr));
	// Another thread takes the transport's lock at once: it was given back.
	bool taken = false;
	std::thread other ([&] {
		taken = transport->tryLockTasks ();
		if (taken)
			transport->unlockTasks ();
	});
	other.join ();
	EXPECT_TRUE (taken);
	rig.mixer->idle ();
}

// The port registry's remembered settings are process-wide: a rig's ports
// leave theirs there when they go, and the next test's ports of the same
// names would take them up. Every rig puts back what was there before it.
TEST (IOChannel, ARigPutsBackThePortRegistrysRememberedSettings)
{
	PPortRegistry* registry = PPortRegistry::instance ();
	auto bytesOf = [registry] {
		auto document = adoptPtr (new FAttributes);
		registry->makePortSetup (*document);
		FMemoryStream stream;
		EXPECT_TRUE (FBinArchive::writeSetTo (&stream, *document));
		return std::vector<uint8> (stream.getData (), stream.getData () + stream.getSize ());
	};
	PortSetupScope outer;
	auto kept = adoptPtr (new FAttributes);
	auto* entry = new FAttributes;
	entry->setText8 ("ID", "I|Elsewhere|In 1");
	entry->setText16 ("UserName", u"Kept");
	kept->addSubAttributes ("Settings", entry);
	registry->applyPortSetup (*kept);
	ASSERT_EQ (registry->countPortSettings (), 1);
	const std::vector<uint8> before = bytesOf ();
	for (int32 round = 0; round < 2; round++)
	{
		IOChannelRig rig (2);
		EXPECT_EQ (registry->countPortSettings (), 0) << "each rig starts from none";
		// Ports of the interface named by the user: remembered when they go.
		for (int32 i = 0; i < rig.device->countOutputs (); i++)
			rig.device->getOutput (i)->setUserName (u"Renamed");
		for (int32 i = 0; i < rig.device->countInputs (); i++)
			rig.device->getInput (i)->setUserName (u"Renamed");
	}
	EXPECT_EQ (bytesOf (), before);
}

// The rings of the inputs a job is about to make, made ready before it: each
// input made takes one (the shape the mixer asks for is the one its
// recorders allocate), and records as one made in the edit does.
TEST (IOChannel, InputRingsMadeReadyAheadServeTheInputsMadeAfter)
{
	KpxRecordRing::releaseReservedStorage ();
	IOChannelRig rig (2);
	// One more than the inputs made: a ring of another shape would give
	// every one back at once, so what is left shows each input took one.
	rig.mixer->reserveInputRings (3, ASpeakerArrangement::kMonoType);
	EXPECT_EQ (KpxRecordRing::countReservedStorage (), 3);
	for (int32 i = 0; i < 2; i++)
	{
		KpxOpTiroxBus* inBus = rig.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
		auto* input = FCast<KPXInputChannel> (rig.inputOf (inBus));
		ASSERT_NE (input, nullptr);
		ASSERT_NE (input->getRecorder (), nullptr);
		EXPECT_TRUE (input->getRecorder ()->hasRing ());
		EXPECT_EQ (KpxRecordRing::countReservedStorage (), 2 - i) << "input " << i << " took one";
	}
	rig.root->resumeAllPending ();
	rig.step (4);
	int64 start = 0;
	int32 length = 0;
	auto* input = FCast<KPXInputChannel> (rig.mixer->getInputChannel (0));
	ASSERT_NE (input, nullptr);
	EXPECT_TRUE (input->getRecorder ()->getRecordedRange (start, length));
	EXPECT_GT (length, 0);
	KpxRecordRing::releaseReservedStorage ();
}

// The disk meter an engineer watches while recording: a rise shows at once,
// a load more than 0.1 under the needle (or below 0.1) lets it fall back by a
// quarter a step, a load past the scale or not a number stays on the scale.
TEST (MixerIdle, DiskMeterFollowsRisesAndFallsBackSmoothly)
{
	struct Case
	{
		float current, load, next;
	} cases[] = {{0.f, 0.5f, 0.5f},   {0.5f, 0.45f, 0.45f}, {0.5f, 0.3f, 0.375f}, {0.5f, 0.05f, 0.375f},
	             {0.2f, 0.f, 0.15f},  {0.f, 1.7f, 1.f},     {1.f, NAN, 0.75f},    {0.4f, -1.f, 0.3f}};
	for (const Case& c : cases)
		EXPECT_FLOAT_EQ (KPXMixerDevice::nextDiskLoadPosition (c.current, c.load), c.next)
		    << c.current << " " << c.load;
}

// The performance window finds the disk's meter and overload light by their
// names; the idle step brings them up to date from the recorder (none here:
// the needle falls back and the light goes out).
TEST (MixerIdle, DiskStatusIsShownAndClearsWithoutARecorder)
{
	IOChannelRig rig (2);
	KPXMixerDevice& mixer = *rig.mixer;
	ASSERT_EQ (KPXRecorder::instance (), nullptr);
	EXPECT_EQ (mixer.getValueByPath ("diskLoadMeter"), &mixer.getDiskLoadMeterValue ());
	EXPECT_EQ (mixer.getValueByPath ("diskOverload"), &mixer.getDiskOverloadValue ());
	mixer.updateDiskStatus (0.6f, true, 0);
	EXPECT_EQ (mixer.getDiskLoadMeterValue ().getValue (), int32 (0.6f * 32767.f));
	EXPECT_EQ (mixer.getDiskOverloadValue ().getValue (), 1);
	mixer.idle ();
	EXPECT_NEAR (mixer.getDiskLoadMeterValue ().getValue (), 0.45 * 32767, 2);
	EXPECT_EQ (mixer.getDiskOverloadValue ().getValue (), 0);
}

// A hurried reload lasts one preload pass, a few milliseconds: one that
// came and went between two idle steps still lights the overload lamp, and
// it stays lit long enough to be seen; a later one lights it anew.
TEST (MixerIdle, ADiskOverloadBetweenTwoStepsStaysLitToBeSeen)
{
	IOChannelRig rig (2);
	KPXMixerDevice& mixer = *rig.mixer;
	auto lit = [&] { return mixer.getDiskOverloadValue ().getValue () != 0; };
	mixer.updateDiskStatus (0.f, false, 0);
	EXPECT_FALSE (lit ());
	mixer.updateDiskStatus (0.f, false, 1); // the flag gone again by this step
	EXPECT_TRUE (lit ());
	for (int32 step = 1; step < KPXMixerDevice::kDiskOverloadHoldSteps; step++)
		mixer.updateDiskStatus (0.f, false, 1);
	EXPECT_TRUE (lit ()) << "held for its steps";
	mixer.updateDiskStatus (0.f, false, 1);
	EXPECT_FALSE (lit ());
	mixer.updateDiskStatus (0.f, false, 3);
	EXPECT_TRUE (lit ());
}
