/*
 * Checks a mixer's bookkeeping against the engine graph behind it. The fixture builds a mixer on a
 * driven root, channels go in through addChannel, and their processing shows up among the root's
 * children. Graph edits leave ends pending on the root, so the tests call resumeAllPending before
 * they count process channels. Further tests follow solo, fader range, scrub clock, device layer
 * and window maker; several of these swap in process-wide state and put the former value back at
 * the end.
 */
#include "mixer/kpxmixerdevice.h"

#include "devices/ports/devicetestsupport.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/testsupport/dummysettingsscope.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "engine/testsupport/drivenroot.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "objects/cmmacrofilter.h"
#include "storage/fattributes.h"
#include "transport/solo/psolomanager.h"
#include "transport/time/ttime.h"
#include "transport/tscrubclockprovider.h"
#include "devices/studio/pstudio.h"
#include "core/fmessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace EngineTest;

namespace
{

/** A mixer on a driven root; channels are added by kind and name. */
struct MixerDeviceTest : ::testing::Test, DrivenRoot
{
	// The base DrivenRoot is constructed before this member, so root is ready to be handed over.
	// The fixture holds one reference to the mixer until TearDown.
	KPXMixerDevice* mixer = new KPXMixerDevice (root);

	void TearDown () override
	{
		// The mixer goes first, while the root it was built on still stands.
		mixer->release ();
		stop ();
	}
	// The channel is passed on to the mixer, so the returned pointer is borrowed and no test
	// releases it. The configuration is the plain default; tests that need a kind's own
	// configuration create their channels themselves with forKind.
	KPXChannel* add (int32 kind, const char8* name)
	{
		KPXChannel* channel = KPXChannel::create (kind, name, KPXChannelConfig ());
		EXPECT_TRUE (mixer->addChannel (channel));
		return channel;
	}
	// Looks at the root's direct children only. FCast gives null for other node types, so each
	// comparison adds 0 or 1.
	int32 processChannelsInRoot () const
	{
		int32 count = 0;
		for (int32 i = 0; i < root->countChildren (); i++)
			count += FCast<KpxProcessChannel> (root->getChild (i)) != nullptr;
		return count;
	}
};

} // namespace

TEST_F (MixerDeviceTest, KindListsKeepOneGlobalOrder)
{
	// An empty mixer answers null for an index past the end, which loops over getChannel rely on
	// to stop.
	EXPECT_EQ (mixer->getChannel (0), nullptr);
	EXPECT_EQ (mixer->countAllChannels (), 0);
	EXPECT_EQ (KPXMixerDevice::getInstance (), mixer);

	// Added out of order: the global order is inputs, instruments, audio,
	// synths, tethers, groups, effects, outputs.
	KPXChannel* out = add (KPXChannel::kOutputChannel, "Out");
	KPXChannel* a1 = add (KPXChannel::kAudioChannel, "Audio 1");
	KPXChannel* in1 = add (KPXChannel::kInputChannel, "In 1");
	KPXChannel* a2 = add (KPXChannel::kAudioChannel, "Audio 2");
	KPXChannel* in2 = add (KPXChannel::kInputChannel, "In 2");
	KPXChannel* a3 = add (KPXChannel::kAudioChannel, "Audio 3");
	// Within a kind the order of adding holds: a1, a2, a3 stay in sequence although inputs were
	// added between them. Six channels fill indexes 0 to 5, and the null checks index 6, one past
	// the end.
	KPXChannel* const expected[] = {in1, in2, a1, a2, a3, out, nullptr};
	for (int32 i = 0; i < 7; i++)
		EXPECT_EQ (mixer->getChannel (i), expected[i]) << i;
	EXPECT_EQ (mixer->getChannel (-1), nullptr);
	// Two inputs and two earlier audio channels come before a3, so its global index is 2 + 2 = 4.
	EXPECT_EQ (mixer->getGlobalIndex (a3), 4);
	EXPECT_EQ (mixer->getInputChannelCount (), 2);
	EXPECT_EQ (mixer->getAudioChannelCount (), 3);
	EXPECT_EQ (mixer->getOutputChannel (0), out);
	EXPECT_EQ (mixer->getAudioChannel (3), nullptr);
	EXPECT_EQ (mixer->getChannelOfKind (1, -1), nullptr);
	// Kinds without a list must answer zero and null. The mixer finds a list at kind - 1, so an
	// unchecked 0 would reach for index -1.
	for (int32 kind : {0, 9, 16, -3})
	{
		EXPECT_EQ (mixer->getChannelCountOfKind (kind), 0);
		EXPECT_EQ (mixer->getChannelOfKind (kind, 0), nullptr);
	}

	// A channel of a kind without a list stays in the folder alone.
	KPXChannel* talkback = add (KPXChannel::kTalkbackChannel, "Talkback");
	// The folder counts seven, the six listed channels and the talkback; countAllChannels adds up
	// the kind lists and stays at six. With no list, the talkback has no global index either.
	EXPECT_EQ (mixer->countChannels (), 7);
	EXPECT_EQ (mixer->countAllChannels (), 6);
	EXPECT_EQ (mixer->getGlobalIndex (talkback), -1);

	// Removal through the channel manager: 2 for null or a foreign object.
	Kpx::IChannelManager* manager = mixer;
	EXPECT_EQ (manager->removeChannelByInterface (nullptr), kInvalidArgument);
	auto foreign = adoptPtr (new PDeviceNode ("foreign"));
	EXPECT_EQ (manager->removeChannelByInterface (static_cast<FUnknown*> (static_cast<FObject*> (foreign.get ()))), kInvalidArgument);
	EXPECT_EQ (manager->removeChannelByInterface (static_cast<Kpx::IChannel*> (a2)), kResultOk);
	// With a2 gone the order is in1, in2, a1, a3, so a3 moves up from index 4 to 3.
	EXPECT_EQ (mixer->getChannel (3), a3);
	EXPECT_EQ (mixer->getAudioChannelCount (), 2);
}

TEST_F (MixerDeviceTest, NamesFeaturesAndSubControllers)
{
	add (KPXChannel::kOutputChannel, "Out 1");
	KPXChannel* out2 = add (KPXChannel::kOutputChannel, "Out 2");
	KPXChannel* fx = add (KPXChannel::kEffectChannel, "FX 1");
	add (KPXChannel::kInputChannel, "In 1");
	KPXChannel* synth = add (KPXChannel::kSynthChannel, "Synth 1");

	// A sub-controller name is a fixed word followed by a number counted from 1: "outputChannel2"
	// is the second output, at index 1. A number of 0, one past the count, a missing or unreadable
	// number, an unknown word and a null name all give null.
	struct Row
	{
		const char8* name;
		KPXChannel* channel;
	} rows[] = {
	    {"outputChannel2", out2}, {"outputChannel3", nullptr}, {"outputChannel0", nullptr},
	    {"outputChannel", nullptr}, {"fxReturnChannel1", fx},  {"fxReturnChannelx", nullptr},
	    {"somethingElse", nullptr}, {nullptr, nullptr},
	};
	for (const Row& row : rows)
		EXPECT_EQ (mixer->getSubController (row.name), row.channel ? static_cast<IController*> (row.channel) : nullptr)
		    << (row.name ? row.name : "null");
	// Feature numbers count from 1 as well: with one input, 1 is there, while 2 and 0 are not.
	EXPECT_TRUE (mixer->queryFeature ("hasInputChannel1"));
	EXPECT_FALSE (mixer->queryFeature ("hasInputChannel2"));
	EXPECT_FALSE (mixer->queryFeature ("hasInputChannel0"));

	// Instrument channels were stored under two names.
	FNode* folder = mixer->getChannelFolder (false);
	ASSERT_TRUE (folder);
	EXPECT_EQ (folder->findChild ("Synth 1"), synth);
	// Lookup works in both directions: a channel called "Synth 1" answers to the longer name here,
	// and below one called "SynthChannel 2" answers to the short name.
	EXPECT_EQ (folder->findChild ("SynthChannel 1"), synth);
	synth->setName ("SynthChannel 2");
	EXPECT_EQ (folder->findChild ("Synth 2"), synth);
	EXPECT_EQ (folder->findChild ("Group 2"), nullptr);

	// Without the edition's instrument count the rack is there and empty.
	ASSERT_TRUE (mixer->getInstrumentRack ());
	EXPECT_EQ (mixer->getInstrumentRack ()->count (), 0);
	// The list starts with one null entry, so an empty result proves that collectSynthSlots drops
	// earlier content and doesn't just append.
	std::vector<ASlot*> slots {nullptr};
	mixer->collectSynthSlots (slots, 8);
	EXPECT_TRUE (slots.empty ());

	// Each row pairs a mode with the two gains it must give. As levels, 0.707107 is about -3 dB,
	// 0.594604 about -4.5 dB and 0.5 about -6 dB. Mode 4 is the one row where the two gains
	// differ.
	struct Law
	{
		int32 mode;
		double gain, panGain;
	} laws[] = {{1, 0.707107, 0.707107}, {2, 1.0, 1.0}, {3, 0.594604, 0.594604}, {4, 0.707107, 1.0}, {0, 0.5, 0.5}, {9, 0.5, 0.5}};
	// Every channel's sends pan with the mixer's law, also a channel added
	// later; an unknown mode is stored as 0.
	KPXChannelConfig config = KPXChannelConfig::forKind (KPXChannel::kAudioChannel);
	KPXChannel* early = KPXChannel::create (KPXChannel::kAudioChannel, "Early", config);
	mixer->addChannel (early);
	for (const Law& law : laws)
	{
		mixer->setPanLawMode (law.mode);
		EXPECT_NEAR (mixer->getPanLawGain (), law.gain, 1e-6);
		EXPECT_NEAR (mixer->getPanValueLawGain (), law.panGain, 1e-6);
		// The unknown mode 9 reads back as 0 from the mixer and from the channel's sends, and its
		// gains match those of mode 0.
		const int32 stored = law.mode == 9 ? 0 : law.mode;
		EXPECT_EQ (mixer->getPanLawMode (), stored);
		EXPECT_EQ (early->getProcessChannel ()->getSendPanLaw (), stored);
	}
	// The law is changed before the next channel exists, so that channel can get mode 3 only by
	// being added to the mixer.
	mixer->setPanLawMode (3);
	KPXChannel* late = KPXChannel::create (KPXChannel::kAudioChannel, "Late", config);
	mixer->addChannel (late);
	EXPECT_EQ (late->getProcessChannel ()->getSendPanLaw (), 3);
	mixer->removeChannel (late);
	mixer->removeChannel (early);
	mixer->setPanLawMode (1);

	// The clipboard owns what it is given.
	KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ();
	ASSERT_TRUE (clipboard);
	// The new attributes are handed over without a release here, so the clipboard holds their only
	// reference until clear drops it.
	clipboard->set (1, new FAttributes);
	EXPECT_EQ (clipboard->getKind (), 1);
	clipboard->clear ();
	EXPECT_EQ (clipboard->getKind (), 0);
	EXPECT_EQ (clipboard->getContent (), nullptr);
}

TEST_F (MixerDeviceTest, ChannelsComeAndGoInOneGraphEditEach)
{
	// Ends may already be pending from the mixer's own set-up, so the test compares against this
	// count.
	const int32 pendingBefore = root->getPendingEnds ();
	KPXChannelConfig config = KPXChannelConfig::forKind (KPXChannel::kAudioChannel);
	for (int32 i = 0; i < 4; i++)
		mixer->addChannel (KPXChannel::create (KPXChannel::kAudioChannel, ("Audio " + std::to_string (i)).c_str (), config));
	// Each added channel leaves exactly one deferred end, so four adds raise the count by 4. One
	// resumeAllPending then brings it to zero.
	EXPECT_EQ (root->getPendingEnds () - pendingBefore, 4);
	root->resumeAllPending ();
	EXPECT_EQ (root->getPendingEnds (), 0);
	EXPECT_EQ (processChannelsInRoot (), 4);
	step (2);

	KPXChannel* second = mixer->getAudioChannel (1);
	// Read before the removal and not used after it, since the processing may go with its channel.
	KpxProcessChannel* processing = second->getProcessChannel ();
	ASSERT_TRUE (processing);
	EXPECT_EQ (processing->getRoot (), root);
	EXPECT_TRUE (mixer->removeChannel (second));
	// For a removal just a lower bound is asked, unlike the exact count for the adds above.
	EXPECT_GE (root->getPendingEnds (), 1);
	root->resumeAllPending ();
	EXPECT_EQ (processChannelsInRoot (), 3);
	EXPECT_EQ (mixer->getAudioChannelCount (), 3);
	step (2);

	// A filter keeps what it matches (here: the inputs and outputs).
	add (KPXChannel::kInputChannel, "In 1");
	add (KPXChannel::kOutputChannel, "Out 1");
	// Matches channels of one kind. An object that is no channel makes FCast return null and
	// counts as no match.
	struct KindFilter : CmObjectFilter
	{
		int32 kind;
		explicit KindFilter (int32 kind) : kind (kind) {}
		bool matches (CmObject* object) const override
		{
			auto* channel = FCast<KPXChannel> (object);
			return channel && channel->getKind () == kind;
		}
	} inputs (KPXChannel::kInputChannel), outputs (KPXChannel::kOutputChannel);
	CmMacroFilter inputsOrOutputs (CmMacroFilter::kAny);
	inputsOrOutputs.append (&inputs);
	inputsOrOutputs.append (&outputs);
	// The combined filter matches when either part does, so the three audio channels go while "In
	// 1" and "Out 1" stay, with their two process channels in the root.
	mixer->removeAllChannels (&inputsOrOutputs);
	root->resumeAllPending ();
	EXPECT_EQ (mixer->getAudioChannelCount (), 0);
	EXPECT_EQ (mixer->countAllChannels (), 2);
	EXPECT_EQ (processChannelsInRoot (), 2);
	// Removing many channels at once must not leave the mixer in its loading state.
	EXPECT_FALSE (mixer->isLoading ());

	// Without a filter nothing is spared, not even the inputs and outputs.
	mixer->removeAllChannels ();
	root->resumeAllPending ();
	EXPECT_EQ (processChannelsInRoot (), 0);
	EXPECT_EQ (mixer->countChannels (), 0);
}

TEST_F (MixerDeviceTest, ACopiedChannelTakesItsOwnReferencesAndLeavesTheProcessingToItsOriginal)
{
	KPXChannel* original = add (KPXChannel::kAudioChannel, "Audio 1");
	root->resumeAllPending ();
	original->getVolumeValue ().setGain (0.5f);
	// clone hands over a reference, which adoptPtr takes without adding another. If the clone were
	// of another type, FCast would give null and the next line would end the test.
	IPtr<KPXChannel> copy = adoptPtr (FCast<KPXChannel> (original->clone ()));
	ASSERT_TRUE (copy);
	// Processing and inserts are shared by pointer, while the volume is the copy's own value
	// carrying the same gain.
	EXPECT_EQ (copy->getProcessChannel (), original->getProcessChannel ());
	EXPECT_EQ (copy->getInsertFolder (), original->getInsertFolder ());
	EXPECT_NEAR (copy->getVolumeValue ().getGain (), 0.5f, 1e-4f);
	// The copied bus value must name the copy as its channel; pointing at the original, it would
	// act on the wrong channel.
	EXPECT_EQ (copy->getInputBusValue ().getChannel (), copy.get ());
	copy = nullptr; // the original's processing stays in the graph
	root->resumeAllPending ();
	EXPECT_EQ (processChannelsInRoot (), 1);
	ASSERT_TRUE (original->getProcessChannel ());
	// The copy's end must neither take the shared processing out of the graph nor change who owns
	// it.
	EXPECT_EQ (original->getProcessChannel ()->getOwner (), original);
	step (2);

	// The mixer itself is never cloned.
	EXPECT_EQ (mixer->clone (), nullptr);
}

TEST_F (MixerDeviceTest, DefaultBusesAndALocateAskTheReadingChannelsForUpdates)
{
	KPXChannel* a1 = add (KPXChannel::kAudioChannel, "Audio 1");
	KPXChannel* a2 = add (KPXChannel::kAudioChannel, "Audio 2");
	add (KPXChannel::kAudioChannel, "Audio 3");
	auto automation = adoptPtr (new devicetest::AutomationLog);
	for (KPXChannel* channel : {a1, a2})
	{
		channel->setAutomationInterface (automation.get ());
		channel->setReadEnabled (true, false);
	}
	// The first channel keeps its automation interface but stops reading, and "Audio 3" never gets
	// an interface. Only "Audio 2" has both, so it alone may be asked for updates.
	a1->setReadEnabled (false, false);
	EXPECT_TRUE (mixer->transportLocated (TTime ()));
	EXPECT_EQ (mixer->getLocateCount (), 1);
	EXPECT_TRUE (mixer->transportStarted ());
	EXPECT_TRUE (mixer->transportStopped ());
	// Read after the start and stop too, so neither of these may add to what the locate asked for.
	EXPECT_EQ (a1->countPendingUpdates (), 0);
	EXPECT_EQ (a2->countPendingUpdates (), 2); // global index 1: (1 mod 5) + 1
	EXPECT_EQ (mixer->getAudioChannel (2)->countPendingUpdates (), 0);
	// The log is local to this test, while the channels live on until TearDown, so they let go of
	// it here.
	for (KPXChannel* channel : {a1, a2})
		channel->setAutomationInterface (nullptr);

	EXPECT_EQ (mixer->getDefaultOutputChannel (), nullptr);
	EXPECT_EQ (mixer->setDefaultOutputByOutputOperator (nullptr), nullptr);
	EXPECT_EQ (mixer->setDefaultInputByDeviceBus (nullptr), nullptr);
	EXPECT_EQ (mixer->getDefaultInputDeviceBus (), nullptr);
	EXPECT_EQ (mixer->getMixerVolume (), 4.0);

	// A reset keeps the inputs and outputs at their defaults and drops the rest.
	KPXChannel* in = add (KPXChannel::kInputChannel, "In 1");
	add (KPXChannel::kGroupChannel, "Group 1");
	in->getVolumeValue ().setGain (0.25f);
	in->getSelectedValue ()->setValue (1);
	// Three audio channels and the group are dropped, leaving one channel. The input stays the
	// same object, with its gain back from 0.25 to 1 and its selection cleared.
	mixer->resetMixer ();
	root->resumeAllPending ();
	EXPECT_EQ (mixer->countAllChannels (), 1);
	EXPECT_EQ (mixer->getInputChannel (0), in);
	EXPECT_NEAR (in->getVolumeValue ().getGain (), 1.0f, 1e-4f);
	EXPECT_EQ (in->getSelectedValue ()->getValue (), 0);
	mixer->setListenMode (2);
	// Read through the interface, so the mode set on the mixer must be what users of
	// IListenModeHandler see.
	EXPECT_EQ (static_cast<IListenModeHandler*> (mixer)->getListenMode (), 2);
}

TEST_F (MixerDeviceTest, ASoloMutesTheOtherChannelsInTheEngineUntilItEnds)
{
	PSoloManager manager;
	PSoloManager* previous = PSoloManager::install (&manager);
	KPXChannel* in = add (KPXChannel::kInputChannel, "In");
	KPXChannel* a = add (KPXChannel::kAudioChannel, "A");
	KPXChannel* b = add (KPXChannel::kAudioChannel, "B");
	KPXChannel* c = add (KPXChannel::kAudioChannel, "C");
	// Four channels were added but three count as handlers: the input is known to the manager
	// without being one of them.
	EXPECT_EQ (manager.countHandlers (), 3);
	EXPECT_TRUE (manager.isKnown (in));
	// Asks the processing for its mute state, which is separate from the mute value that the
	// channel shows.
	auto engineMuted = [] (KPXChannel* channel) { return channel->getProcessChannel ()->isMuted (); };

	// Changes go through setValueAndNotify, so the channel and the solo manager hear of them;
	// setting the value silently would not test that path.
	c->getMuteValue ().setValueAndNotify (1); // the user's own mute
	EXPECT_TRUE (engineMuted (c));
	a->getSoloValue ().setValueAndNotify (1);
	EXPECT_TRUE (manager.isSoloActive ());
	EXPECT_EQ (a->getSoloValue ().getValue (), 1);
	EXPECT_FALSE (engineMuted (a));
	// Nobody clicked this mute: the solo of A switches on B's shown value as well as its engine
	// mute.
	EXPECT_EQ (b->getMuteValue ().getValue (), 1);
	EXPECT_TRUE (engineMuted (b));
	EXPECT_TRUE (engineMuted (c));
	EXPECT_FALSE (engineMuted (in)) << "a solo never silences what is being recorded";

	// A mute click on a solo-muted channel acts on its solo.
	b->getMuteValue ().setValueAndNotify (0);
	// Clearing the mute of B turns on its own solo, so A and B are now both soloed and heard. When
	// B's solo goes off again, A's is still active and B falls silent once more.
	EXPECT_EQ (b->getSoloValue ().getValue (), 1);
	EXPECT_FALSE (engineMuted (b));
	b->getSoloValue ().setValueAndNotify (0);
	EXPECT_TRUE (engineMuted (b));

	a->getSoloValue ().setValueAndNotify (0);
	EXPECT_FALSE (manager.isSoloActive ());
	EXPECT_FALSE (engineMuted (a));
	EXPECT_FALSE (engineMuted (b));
	// Ending the last solo restores what each channel had before: B was unmuted and goes back to
	// 0, while C keeps the user's mute.
	EXPECT_EQ (b->getMuteValue ().getValue (), 0);
	EXPECT_TRUE (engineMuted (c)) << "the own mute comes back when the solo ends";

	// A soloed channel that goes ends its solo; the others come back.
	b->getSoloValue ().setValueAndNotify (1);
	EXPECT_TRUE (engineMuted (a));
	EXPECT_TRUE (mixer->removeChannel (b));
	EXPECT_FALSE (manager.isSoloActive ());
	EXPECT_FALSE (engineMuted (a));
	// The three handlers less the removed B.
	EXPECT_EQ (manager.countHandlers (), 2);
	// The manager lives on this test's stack, and the fixture releases the mixer only afterwards.
	// All channels therefore leave while the manager is still there and installed.
	mixer->removeChannel (a);
	mixer->removeChannel (c);
	mixer->removeChannel (in);
	EXPECT_FALSE (manager.isKnown (in));
	PSoloManager::install (previous);
}

TEST (MixerFaderRange, MixerVolumeKeepsEveryFadersGain)
{
	EngineTest::DrivenRoot rig;
	auto* mixer = new KPXMixerDevice (rig.root);
	KPXChannel* channel = KPXChannel::create (KPXChannel::kAudioChannel, "Audio 1", KPXChannelConfig ());
	mixer->addChannel (channel);
	channel->getVolumeValue ().setGain (0.5f);
	// Listens for range changes on the fader. It lives on the stack, so addRef and release do no
	// counting and can never delete it.
	struct RangeHeard : IDependent
	{
		tresult queryInterface (const TUID, void** obj) override
		{
			*obj = nullptr;
			return kNoInterface;
		}
		uint32 addRef () override { return 1; }
		uint32 release () override { return 1; }
		// Adds 1 for a range message and 0 for any other, so ordinary value changes don't disturb
		// the count.
		void update (FUnknown*, int32 message) override { heard += message == KPXMixerDevice::kFaderRangeChanged; }
		int32 heard = 0;
	} heard;
	channel->getVolumeValue ().addDependent (&heard);
	const float before = channel->getVolumeValue ().getFloat ();
	mixer->setMixerVolume (2.0);
	// Change messages can be deferred, so they are delivered now; otherwise the count below could
	// be read too early.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_NEAR (channel->getVolumeValue ().getGain (), 0.5f, 1e-3);
	EXPECT_NE (channel->getVolumeValue ().getFloat (), before) << "the position moves with the curve";
	EXPECT_EQ (heard.heard, 1);
	mixer->setMixerVolume (2.0);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (heard.heard, 1) << "the same range changes nothing";
	// The listener is a local object, so it must be off the value's list before it goes out of
	// scope.
	channel->getVolumeValue ().removeDependent (&heard);
	mixer->release ();
	rig.stop ();
}

//------------------------------------------------------------------------
namespace
{

/** Stands in for the studio's transport device: counts "Shuttle Clock". */
class ShuttleClockListener : public PDevice
{
public:
	ShuttleClockListener () : PDevice ("Transport") {}
	bool isTypeOf (const char* name, bool recursive) const override
	{
		// The mixer finds the transport device by this type name, not by its class. The null check
		// comes first because a std::string must not be built from a null pointer.
		return (name && std::string (name) == "TransportDevice") || PDevice::isTypeOf (name, recursive);
	}
	int32 handleMessage (FMessage* message) override
	{
		if (message && message->hasId (KPXMixerDevice::kShuttleClockMessage))
		{
			// Notes the clock in place at the moment the message arrives. This pins the order: a
			// mixer that told the device before switching clocks would record the old one.
			heard.push_back (TScrubClockProvider::getTransportClock ());
			return 1;
		}
		return PDevice::handleMessage (message);
	}
	std::vector<TScrubClockProvider*> heard;
};

} // namespace

// The mixer's open step makes the transport's scrub clock (the one the
// engine advances and the audio channels scrub with) and tells the
// transport device; closing puts the earlier clock back and tells it again;
// a reopen plays with the same clock, and a mixer that goes open leaves no
// clock of its own behind.
TEST_F (MixerDeviceTest, TheOpenStepMakesTheScrubClockAndTellsTheTransportDevice)
{
	// Whatever clock is in place now, possibly none, is what closing has to bring back.
	TScrubClockProvider* before = TScrubClockProvider::getTransportClock ();
	auto studio = adoptPtr (new PStudio);
	auto* transport = new ShuttleClockListener;
	ASSERT_TRUE (studio->addDevice (transport, 0));
	mixer->addRef (); // the studio's reference
	ASSERT_TRUE (studio->addDevice (mixer, PStudio::kHiddenDevice | PStudio::kFixed));
	// The clock is made by the open step, so a mixer that was never opened has none.
	EXPECT_EQ (mixer->getScrubClock (), nullptr);

	studio->openDevices ();
	TScrubClockProvider* clock = mixer->getScrubClock ();
	ASSERT_TRUE (clock);
	EXPECT_EQ (TScrubClockProvider::getTransportClock (), clock);
	EXPECT_EQ (transport->heard, std::vector<TScrubClockProvider*> {clock});

	studio->closeDevices ();
	EXPECT_EQ (TScrubClockProvider::getTransportClock (), before);
	// One message for each switch: the first with the mixer's clock, the second with the earlier
	// one already back.
	EXPECT_EQ (transport->heard, (std::vector<TScrubClockProvider*> {clock, before}));
	EXPECT_EQ (mixer->getScrubClock (), clock) << "kept while a block may still read it";

	studio->openDevices ();
	EXPECT_EQ (TScrubClockProvider::getTransportClock (), clock);
	studio->closeDevices ();

	// A second mixer opened by itself and released open.
	auto* other = new KPXMixerDevice (root);
	// Opened directly, with no studio around it, the mixer must still put its clock in place.
	EXPECT_TRUE (other->openPorts ());
	EXPECT_EQ (TScrubClockProvider::getTransportClock (), other->getScrubClock ());
	other->release ();
	EXPECT_EQ (TScrubClockProvider::getTransportClock (), before);
	// Ends the graph edits that the second mixer left pending on the shared root.
	root->resumeAllPending ();
	// Drops the reference added for the studio; the fixture's own is released in TearDown.
	studio->removeAllDevices ();
}

// The mixer hands its root to the device layer; gone, it takes the root out
// again, so no device runs a root whose channels and time services went
// with the mixer (a root the layer alone kept alive ran on with its
// borrowed meter gone). A root set by someone else since stays.
TEST (MixerDeviceLayer, TheMixerGoneTheDeviceRunsItsRootNoMore)
{
	DummySettingsScope settings ({{"Pace", Tirox::DummyDriver::kStepped}});
	auto manager = adoptPtr (new PTiroxManager);
	ASSERT_NE (manager->selectDevice ("Dummy", true), nullptr);
	// The mixer is given no manager, so the shared instance must be this one for the layer checks
	// to mean anything.
	ASSERT_EQ (PTiroxManager::instance (), manager.get ());
	auto* layer = static_cast<Tirox::Layer*> (manager->getLayer ());
	ASSERT_NE (layer, nullptr);

	// The first round leaves the mixer's root in place, and releasing the mixer must clear it. The
	// second puts another root there first, which must survive the release.
	for (const bool replaced : {false, true})
	{
		SCOPED_TRACE (replaced ? "another root set since" : "the mixer's root");
		DrivenRoot rig;
		auto* mixer = new KPXMixerDevice (rig.root);
		// Building the mixer is enough to hand its root to the layer.
		EXPECT_EQ (layer->getProcessor (), static_cast<Tirox::IProcessor*> (rig.root));
		IPtr<KpxProcessRoot> other = adoptPtr (new KpxProcessRoot);
		if (replaced)
			manager->setProcessor (other.get ());
		mixer->release ();
		EXPECT_EQ (layer->getProcessor (), replaced ? static_cast<Tirox::IProcessor*> (other.get ()) : nullptr);
		// In the second round the layer still has the other root, which goes at the end of this
		// pass, so it is taken out first.
		manager->setProcessor (nullptr);
		rig.stop ();
	}
}

// The window kinds ask the installed maker, which the editors install at
// start-up; what it leaves (null), and everything without one, is the
// device's (no view for these kinds).
namespace {

/** A window maker that tells what it was asked; kind 1000 answers the
 * mixer itself as its window. */
struct AskedWindowMaker
{
	// The maker is installed as a plain function pointer that carries no object, so what it was
	// asked is kept in static members.
	static inline std::vector<int32> asked;
	static inline KPXMixerDevice* mixerAsked = nullptr;
	static CmObject* make (KPXMixerDevice* mixer, int32 kind)
	{
		asked.push_back (kind);
		mixerAsked = mixer;
		return kind == KPXMixerDevice::kPerformanceWindowKind ? mixer : nullptr;
	}
};

} // namespace

TEST_F (MixerDeviceTest, WindowKindsAskTheInstalledMakerElseTheDevice)
{
	using Maker = AskedWindowMaker;
	// Static members outlive a test, so entries of an earlier run are dropped.
	Maker::asked.clear ();
	KPXMixerDevice::WindowMaker before = KPXMixerDevice::setWindowMaker (&Maker::make);
	EXPECT_EQ (mixer->createView (KPXMixerDevice::kPerformanceWindowKind), mixer);
	EXPECT_EQ (mixer->createView (KPXMixerDevice::kInstrumentsWindowKind), nullptr);
	// Both kinds reached the maker in order. It answered null for 1001, and the device it then
	// falls back to has no view for that kind either.
	EXPECT_EQ (Maker::asked, (std::vector<int32> {1000, 1001}));
	EXPECT_EQ (Maker::mixerAsked, mixer);
	EXPECT_EQ (KPXMixerDevice::setWindowMaker (nullptr), &Maker::make);
	EXPECT_EQ (mixer->createView (KPXMixerDevice::kPerformanceWindowKind), nullptr) << "no maker, no window";
	// The maker is shared by all mixers, so the one found at the start is put back.
	KPXMixerDevice::setWindowMaker (before);
}
