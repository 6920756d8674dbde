// Instrument slots in a rack built directly (this edition's table gives the
// instrument rack no slots): the unit, the output channels and their menu,
// the freeze command's message, and the stored form with its mismatches and
// lost cache files.
#include "mixer/aslotfolder.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/channel/kpxprocesssynth.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/isoundextraction.h"
#include "mixer/testsupport/channelrecord.h"
#include "engine/testsupport/drivenroot.h"
#include "mixer/testsupport/slottestdevice.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "objects/archivestring.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/fsimplearchive.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "transport/solo/psolomanager.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using EngineTest::SlotTestDevice;

namespace {

/** Alerts answer from a script (0 when it runs out) and are kept. */
struct SynthAlerts
{
	static inline std::vector<int32> answers;
	static inline std::vector<std::string> texts;
	static int32 answer (const char16* message, const char16*, const char16*, const char16*, int32)
	{
		texts.emplace_back (String (message).text8 ());
		if (answers.empty ())
			return 0;
		const int32 next = answers.front ();
		answers.erase (answers.begin ());
		return next;
	}
	AlertHandler before = setAlertHandler (&SynthAlerts::answer);
	explicit SynthAlerts (std::vector<int32> script = {})
	{
		answers = std::move (script);
		texts.clear ();
	}
	~SynthAlerts () { setAlertHandler (before); }
};

struct SynthWarnings : UApplication
{
	SynthWarnings () : UApplication (1, "Synth Slot Test") { setCollectWarnings (true); }
	std::vector<std::string> all () const
	{
		std::vector<std::string> out;
		for (int32 i = 0; i < countWarnings (); i++)
			out.emplace_back (String (getWarning (i)).text8 ());
		return out;
	}
};

/** A mixer on a driven root and a rack of two instrument slots. */
struct SynthSlotTest : ::testing::Test, EngineTest::DrivenRoot
{
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	IPtr<ASlotFolder> rack = IPtr<ASlotFolder>::adopt (new ASlotFolder ("Instruments", 2, 0, ASlotFolder::kSynthSlots));

	void TearDown () override
	{
		rack = nullptr;
		mixer->release ();
		stop ();
	}
	ASynthSlot* slot (int32 index) { return FCast<ASynthSlot> (rack->getSlot (index)); }
	/** An instrument ("Test Device") with stereo outputs. */
	static IPtr<SlotTestDevice> instrument (int32 outputs)
	{
		auto device = IPtr<SlotTestDevice>::adopt (new SlotTestDevice);
		device->classId = FUID (0x5E1A7C01, 0x22334455, 0x66778899, 0xAABBCCDD);
		device->op->setOutputBusCount (outputs);
		for (int32 i = 0; i < outputs; i++)
			device->op->setOutputArrangement (i, ASpeakerArrangement (ASpeakerArrangement::kStereo));
		return device;
	}
	std::vector<std::pair<int32, std::string>> menu (ASynthSlot& s)
	{
		std::vector<std::pair<int32, std::string>> items;
		UMenu* entries = s.getActivateOutputValue ()->getMenu ();
		for (int32 i = 0; i < entries->countItems (); i++)
		{
			UMenuItem* item = entries->getItem (i);
			std::string title = String (item->getTitle ()).text8 ();
			if (item->isChecked ())
				title += " *";
			items.emplace_back (item->getTag (), title);
		}
		return items;
	}
	void choose (ASynthSlot& s, int32 tag)
	{
		s.getActivateOutputValue ()->setValue (tag);
		s.updateFrom (s.getActivateOutputValue (), AMetaHandler::kChanged);
	}
};

} // namespace

// Loading an instrument makes its unit in the root and activates output 0
// as an instrument channel fed by it; the menu switches outputs with its
// questions; removing the plug-in takes the channels and the unit away.
TEST_F (SynthSlotTest, OutputsBecomeInstrumentChannelsThroughTheOutputMenu)
{
	SynthAlerts alerts ({1, 2, 1});
	ASynthSlot& s = *slot (0);
	EXPECT_EQ (s.getKind (), ASlot::kInstrumentKind);
	EXPECT_EQ (s.getPatcher (), nullptr);
	EXPECT_TRUE (s.queryFeature ("isSynth"));
	s.setDevice (instrument (3).get (), true);
	ASSERT_NE (s.getProcessSynth (), nullptr);
	EXPECT_EQ (s.getProcessSynth ()->getRoot (), root);
	EXPECT_EQ (s.countOutputs (), 3);
	ASSERT_EQ (mixer->getSynthChannelCount (), 1);
	KPXChannel* first = mixer->getSynthChannel (0);
	EXPECT_EQ (s.getOutputChannel (0), first);
	ASSERT_NE (first->getInputBus (), nullptr);
	EXPECT_EQ (s.getProcessSynth ()->getOutputTarget (0), first->getInputBus ());
	ASpeakerArrangement shape;
	first->getInputArrangement (shape);
	EXPECT_EQ (shape.getType (), ASpeakerArrangement::kStereo);
	EXPECT_EQ (String (first->getDisplayName ()).compare (ConstString ("Out 1")), 0);
	using Items = std::vector<std::pair<int32, std::string>>;
	EXPECT_EQ (menu (s), (Items {{-2, "Activate All Outputs"},
	                            {0, "~-~"},
	                            {0, "Out 1 [Stereo] *"},
	                            {1, "Out 2 [Stereo]"},
	                            {2, "Out 3 [Stereo]"}}));

	choose (s, -2);
	EXPECT_EQ (mixer->getSynthChannelCount (), 3);
	EXPECT_EQ (menu (s)[0], (std::pair<int32, std::string> {-1, "Deactivate All Outputs (except the first one)"}));
	// Output 0 off after its question, then "Deactivate All" (asked, then
	// Cancel once) leaves output 0 alone on again.
	choose (s, 0);
	EXPECT_FALSE (s.isOutputActive (0));
	choose (s, -1);
	EXPECT_EQ (mixer->getSynthChannelCount (), 2);
	choose (s, -1);
	EXPECT_TRUE (s.isOutputActive (0));
	EXPECT_FALSE (s.isOutputActive (1));
	EXPECT_FALSE (s.isOutputActive (2));
	EXPECT_EQ (mixer->getSynthChannelCount (), 1);
	EXPECT_EQ (alerts.texts, (std::vector<std::string> {
	                             "Are you sure you want to deactivate the output \"Out 1\"?",
	                             "Are you sure you want to deactivate all outputs (except the first one)?",
	                             "Are you sure you want to deactivate all outputs (except the first one)?"}));

	s.setDevice (nullptr, true);
	EXPECT_EQ (s.getProcessSynth (), nullptr);
	EXPECT_EQ (mixer->getSynthChannelCount (), 0);
	EXPECT_TRUE (menu (s).empty ());
	root->resumeAllPending ();
}

// Two outputs: no "Activate All" entry. A second instrument of the same
// plug-in numbers its channels.
TEST_F (SynthSlotTest, TwoOutputsListNoAllEntryAndASecondInstrumentNumbersItsChannels)
{
	slot (0)->setDevice (instrument (2).get (), true);
	slot (1)->setDevice (instrument (2).get (), true);
	using Items = std::vector<std::pair<int32, std::string>>;
	EXPECT_EQ (menu (*slot (0)), (Items {{0, "Out 1 [Stereo] *"}, {1, "Out 2 [Stereo]"}}));
	ASSERT_NE (slot (1)->getOutputChannel (0), nullptr);
	EXPECT_EQ (String (slot (1)->getOutputChannel (0)->getDisplayName ()).compare (ConstString ("Out 1 (2)")), 0);
	root->resumeAllPending ();
}

// "FreezeInstrument" and "FreezeChannel" reach the freeze handler with the
// message's options (defaults: channel freeze, unload, 5 s) and toggle.
TEST_F (SynthSlotTest, FreezeMessagesReachTheHandlerWithTheirOptions)
{
	struct Call
	{
		bool freeze;
		int32 options;
		double tail;
	};
	static std::vector<Call> calls;
	calls.clear ();
	auto before = ASynthSlot::setFreezeHandler ([] (ASynthSlot& s, bool freeze, int32 options, double tail) {
		calls.push_back ({freeze, options, tail});
		s.setFrozenState (freeze, false, false);
		return true;
	});
	ASynthSlot& s = *slot (0);
	s.setDevice (instrument (1).get (), true);
	FMessage plain ("FreezeInstrument");
	EXPECT_EQ (s.handleMessage (&plain), 1);
	EXPECT_TRUE (s.isFrozen ());
	EXPECT_EQ (s.getFreezeValue ().getValue (), 1);
	EXPECT_TRUE (s.isDeactivated ());
	EXPECT_FALSE (s.getActivateOutputValue ()->isEnabled ());
	FMessage keep ("FreezeChannel");
	keep.setInt ("keepFreezeFiles", 1);
	keep.setInt ("freezeChannel", 0);
	keep.setFloat ("maxTail", 12);
	EXPECT_EQ (s.handleMessage (&keep), 1);
	EXPECT_FALSE (s.isFrozen ());
	EXPECT_FALSE (s.isDeactivated ());
	ASSERT_EQ (calls.size (), 2u);
	EXPECT_TRUE (calls[0].freeze);
	EXPECT_EQ (calls[0].options, ASynthSlot::kUnloadInFreeze | ASynthSlot::kChannelFreeze);
	EXPECT_EQ (calls[0].tail, 5.0);
	EXPECT_FALSE (calls[1].freeze);
	EXPECT_EQ (calls[1].options, ASynthSlot::kKeepFreezeFiles | ASynthSlot::kUnloadInFreeze);
	EXPECT_EQ (calls[1].tail, 12.0);
	ASynthSlot::setFreezeHandler (before);
	root->resumeAllPending ();
}

// The stored form brings the active outputs back; an output the instrument
// no longer has is removed and reported with the outputs it has now; a
// freeze player whose cache file is gone unfreezes the instrument and
// names it in the load messages.
TEST_F (SynthSlotTest, RestoreReattachesOutputsAndReportsMismatchesAndLostCacheFiles)
{
	SynthWarnings application;
	ASynthSlot& s = *slot (0);
	s.setDevice (instrument (4).get (), true);
	s.activateOutput (2);
	FAttributes stored;
	ASSERT_TRUE (s.storeAttributes (stored));
	EXPECT_EQ (stored.countList ("Output Channels"), 4);

	// The same instrument: outputs 0 and 2 again, nothing reported.
	s.setDevice (nullptr, true);
	ASynthSlot& other = *slot (1);
	other.setDevice (instrument (4).get (), true);
	other.deactivateOutput (0);
	EXPECT_TRUE (other.restoreAttributes (stored, false));
	EXPECT_TRUE (other.isOutputActive (0));
	EXPECT_FALSE (other.isOutputActive (1));
	EXPECT_TRUE (other.isOutputActive (2));
	EXPECT_EQ (mixer->getSynthChannelCount (), 2);
	EXPECT_EQ (application.countWarnings (), 0) << (application.all ().empty () ? "" : application.all ()[0]);
	other.deactivateOutput (0);
	other.deactivateOutput (2);

	// An entry for output 5 of a four-output instrument, a player for an
	// output that is not active, and one whose file is nowhere.
	auto* entry = new FAttributes;
	entry->setInt ("Output Index", 5);
	auto* channelForm = new FAttributes;
	ASSERT_TRUE (mixer->createChannel (0, KPXChannel::kSynthChannel)->storeAttributes (*channelForm));
	entry->setObject ("Output Channel", channelForm, true);
	auto* shapeForm = new FAttributes;
	ASpeakerArrangement (ASpeakerArrangement::kStereo).storeAttributes (*shapeForm);
	entry->setObject ("Output Arrangement", shapeForm, true);
	stored.addSubAttributes ("Output Channels", entry);
	auto lost = adoptPtr (new AudioFile (adoptPtr (new FNPath (u"/nonexistent/Freeze/Test Synth - Out 1.wav", FPath::kFile)).get ()));
	for (int32 index : {0, 3})
	{
		KpxOpFreezePlayer player (lost.get (), "synth freeze player");
		auto* form = new FAttributes;
		ASSERT_TRUE (player.storeAttributes (*form));
		auto* set = new FAttributes;
		set->setInt ("Freeze Index", index);
		set->setObject ("Freeze Player", form, true);
		stored.addSubAttributes ("Freeze Players", set);
	}
	mixer->removeChannel (mixer->getSynthChannel (0));
	EXPECT_TRUE (other.restoreAttributes (stored, false));
	EXPECT_TRUE (other.isOutputActive (0));
	EXPECT_TRUE (other.isOutputActive (2));
	EXPECT_EQ (mixer->getSynthChannelCount (), 2);
	EXPECT_FALSE (other.isFrozen ());
	EXPECT_EQ (other.countFreezePlayers (), 0);
	const std::vector<std::string> warnings = application.all ();
	ASSERT_EQ (warnings.size (), 5u);
	EXPECT_EQ (warnings[0], "This mixer configuration expected \"Test Device\" to have Output 1: Stereo, Output 3: "
	                        "Stereo, Output 6: Stereo, ");
	EXPECT_EQ (warnings[1], "     -> The instrument currently has Output 1: Stereo, Output 2: Stereo, Output 3: "
	                        "Stereo, Output 4: Stereo, ");
	EXPECT_EQ (warnings[4], "The cache file for frozen instrument \"Test Device\" could not be found. The instrument "
	                        "will be unfrozen.");
	root->resumeAllPending ();
}

// A restore whose output channel cannot be made (no mixer here) fails and
// leaves the instrument active again, as it was.
TEST (SynthSlot, AFailedRestoreLeavesTheInstrumentActive)
{
	ASSERT_EQ (KPXMixerDevice::getInstance (), nullptr);
	ASynthSlot slot;
	auto device = IPtr<SlotTestDevice>::adopt (new SlotTestDevice);
	device->classId = FUID (0x5E1A7C01, 0x22334455, 0x66778899, 0xAABBCCDD);
	device->op->setOutputBusCount (1);
	device->op->setOutputArrangement (0, ASpeakerArrangement (ASpeakerArrangement::kStereo));
	slot.setDevice (device.get (), true);
	ASSERT_EQ (slot.countOutputs (), 1);
	FAttributes stored;
	ASSERT_TRUE (slot.storeAttributes (stored));
	auto* entry = new FAttributes;
	entry->setInt ("Output Index", 0);
	entry->setObject ("Output Channel", new FAttributes, true);
	stored.addSubAttributes ("Output Channels", entry);
	EXPECT_FALSE (slot.restoreAttributes (stored, false));
	EXPECT_FALSE (slot.isDeactivated ());
	EXPECT_FALSE (device->deviceDisabled);
}

namespace {

/** A MIDI input of an instrument that keeps the messages sent through it. */
struct SynthMidiInput : PInput
{
	std::vector<std::string>* heard;
	SynthMidiInput (CmObject* owner, const char8* name, std::vector<std::string>* log) : PInput (owner, name), heard (log) {}
	const char8* getType () const override { return "midi"; }
	void sendMessage (FMessage* message) override { heard->emplace_back (message->getId ()); }
};

/** An instrument with ports: two MIDI inputs and an audio-less third. */
IPtr<EngineTest::SlotTestDeviceOn<PDevice>> portedInstrument (int32 outputs, std::vector<std::string>* heard)
{
	auto device = IPtr<EngineTest::SlotTestDeviceOn<PDevice>>::adopt (new EngineTest::SlotTestDeviceOn<PDevice>);
	device->classId = FUID (0x5E1A7C02, 0x22334455, 0x66778899, 0xAABBCCDD);
	device->op->setOutputBusCount (outputs);
	for (int32 i = 0; i < outputs; i++)
		device->op->setOutputArrangement (i, ASpeakerArrangement (ASpeakerArrangement::kStereo));
	device->addInput (new SynthMidiInput (device.get (), "Input 1", heard));
	device->addInput (new SynthMidiInput (device.get (), "Input 2", heard));
	device->addInput (new PInput (device.get (), "Other"));
	return device;
}

/** Keeps what asks for automation tracks. */
struct AutomationRequests : UApplication
{
	std::vector<FUnknown*> nodes;
	AutomationRequests () : UApplication (1, "Synth Slot Test") {}
	int32 handleMessage (FMessage* message) override
	{
		if (message && message->hasId ("CreateAutomation"))
		{
			nodes.push_back (message->getObject ("DeviceNode"));
			return 1;
		}
		return UApplication::handleMessage (message);
	}
};

} // namespace

// Loading an instrument asks for automation tracks of its first output
// channel and of the instrument; a further output asks for its own. An
// output channel's solo reaches the instrument's MIDI inputs ("SoloOn"),
// and "SoloOff" only once no output of it is soloed; a suspended solo
// manager passes nothing.
TEST_F (SynthSlotTest, OutputChannelsAskForAutomationAndPassTheirSoloToTheMidiInputs)
{
	AutomationRequests application;
	std::vector<std::string> heard;
	ASynthSlot& s = *slot (0);
	auto device = portedInstrument (2, &heard);
	s.setDevice (device.get (), true);
	ASSERT_TRUE (s.activateOutput (1));
	KPXChannel* first = s.getOutputChannel (0);
	KPXChannel* second = s.getOutputChannel (1);
	ASSERT_TRUE (first && second);
	EXPECT_EQ (application.nodes, (std::vector<FUnknown*>{static_cast<FObject*> (first), static_cast<FObject*> (device.get ()),
	                                                      static_cast<FObject*> (second)}));
	EXPECT_EQ (first->getSoloPartner (), &s);

	first->applySolo (true);
	EXPECT_EQ (heard, (std::vector<std::string>{"SoloOn", "SoloOn"})) << "every MIDI input, the other port not";
	first->applySolo (true);
	EXPECT_EQ (heard.size (), 2u) << "an unchanged solo tells nothing";
	second->applySolo (true);
	heard.clear ();
	first->applySolo (false);
	EXPECT_TRUE (heard.empty ()) << "the second output still holds the solo";
	second->applySolo (false);
	EXPECT_EQ (heard, (std::vector<std::string>{"SoloOff", "SoloOff"}));

	heard.clear ();
	PSoloManager* manager = PSoloManager::instance ();
	const int32 flags = manager->getFlags ();
	manager->setSuspended (true);
	first->applySolo (true);
	manager->setSuspended ((flags & PSoloManager::kSuspended) != 0);
	EXPECT_TRUE (heard.empty ());
	first->applySolo (false);

	second->addRef ();
	s.deactivateOutput (1);
	EXPECT_EQ (second->getSoloPartner (), nullptr) << "a deactivated output no longer speaks for the instrument";
	second->release ();
	s.setDevice (nullptr, true);
	root->resumeAllPending ();
}

// The MIDI track offered after an instrument was chosen: the preference
// decides (always, never, ask) unless the command modifier creates it at
// once or the option modifier skips it; the track plays the first MIDI
// input under the device's name.
TEST_F (SynthSlotTest, ChoosingAnInstrumentOffersAMidiTrackAsThePreferenceSays)
{
	static std::vector<std::pair<PPort*, std::string>> made;
	const auto before = ASynthSlot::setMidiTrackMaker ([] (ASynthSlot&, PPort* input, const String& name) {
		made.emplace_back (input, name.text8 ());
		return true;
	});
	const int32 preference = ASynthSlot::askCreateMidiTrack ().load ();
	UController controller {1};
	std::vector<std::string> heard;
	auto device = portedInstrument (1, &heard);
	struct Case
	{
		int32 choice, modifiers, answer;
		bool asked, created;
	} cases[] = {
	    {0, 0, 0, false, true}, {1, 0, 0, false, false}, {2, 0, 1, true, true},  {2, 0, 2, true, false},
	    {1, 4, 0, false, true}, {0, 2, 0, false, false}, {2, 4, 0, false, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "choice " << c.choice << " modifiers " << c.modifiers);
		made.clear ();
		SynthAlerts alerts ({c.answer});
		ASynthSlot::askCreateMidiTrack () = c.choice;
		controller.setModifiers (c.modifiers);
		ASynthSlot& s = *slot (0);
		s.setDevice (device.get (), true);
		s.afterPluginSelected ();
		EXPECT_EQ (SynthAlerts::texts.size (), c.asked ? 1u : 0u);
		if (c.asked && !SynthAlerts::texts.empty ())
		{
			EXPECT_EQ (SynthAlerts::texts[0], "Do you want to create a MIDI track assigned to plugin \"Test Device\"?");
		}
		ASSERT_EQ (made.size (), c.created ? 1u : 0u);
		if (c.created)
		{
			EXPECT_EQ (made[0].first, device->getInput (0, "midi"));
			EXPECT_EQ (made[0].second, "Test Device");
		}
		s.setDevice (nullptr, true);
	}
	controller.setModifiers (0);
	ASynthSlot::askCreateMidiTrack () = preference;
	ASynthSlot::setMidiTrackMaker (before);
	root->resumeAllPending ();
}

//------------------------------------------------------------------------
// The older binary form
//------------------------------------------------------------------------

namespace {

/** Plug-ins by identifier: "51 ..." a four-output stereo instrument, "66
 * ..." one not installed, whose placeholder (no outputs of its own) the
 * registrar makes. Put back when it goes. */
struct LegacySynthPlugins
{
	static inline bool registered = false;
	static PDeviceNode* make (const char8* identifier, int32, String& name)
	{
		name.assign (identifier);
		const std::string text (identifier);
		if (text.rfind ("51", 0) == 0)
			return SynthSlotTest::instrument (4).detach ();
		if (text.rfind ("66", 0) != 0 || !registered)
			return nullptr;
		auto* placeholder = new SlotTestDevice;
		placeholder->classId = FUID (0x66666666, 0x66666666, 0x66666666, 0x66666666);
		placeholder->op->setOutputBusCount (0);
		placeholder->missing = true;
		return placeholder;
	}
	static bool registerMissing (const char8* identifier, bool) { return registered = std::string (identifier).rfind ("66", 0) == 0; }
	KpxSlotPluginFactory factory = setKpxSlotPluginFactory (&make);
	KpxSlotMissingRegistrar registrar = setKpxSlotMissingRegistrar (&registerMissing);
	LegacySynthPlugins () { registered = false; }
	~LegacySynthPlugins ()
	{
		setKpxSlotPluginFactory (factory);
		setKpxSlotMissingRegistrar (registrar);
	}
};

using EngineTest::LegacySynthRecord;
using EngineTest::legacySynthBytes;

} // namespace

// The older record brings the instrument and its outputs back: outputs the
// instrument still has in that shape become its channels (as stored), one
// it no longer has is dropped and told, a missing plug-in's placeholder
// takes the speakers the record kept for it, counts beyond the bytes are
// refused before anything is made, and the stream always stands where the
// record ends.
TEST_F (SynthSlotTest, OlderBinaryFormReadsTheInstrumentAndItsOutputs)
{
	const struct Case
	{
		const char* what;
		LegacySynthRecord record;
		bool read;
		std::vector<bool> active;
		int32 warnings;
	} cases[] = {
	    {"outputs 1 and 3 of four", {}, true, {true, false, true, false}, 0},
	    {"an output the instrument no longer has", {.outputs = {1, 0, 0, 0, 1}}, true, {true, false, false, false}, 4},
	    {"a placeholder with three stored outputs", {.identifier = "66 Gone Synth", .placeholderOutputs = 3, .outputs = {0, 1, 1}},
	     true, {false, true, true}, 1},
	    {"an output count past the bytes", {.outputs = {}, .outputCount = 0x7FFFFFF0}, false, {false, false, false, false}, 0},
	    {"an output block past the stream", {.nestedSizeDelta = 1 << 30}, true, {true, false, true, false}, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		SynthWarnings application;
		LegacySynthPlugins plugins;
		auto stream = legacySynthBytes (c.record);
		ASynthSlot& s = *slot (0);
		FSimpleArchive archive (stream.get (), false);
		EXPECT_EQ (s.load (archive), c.read);
		ASSERT_FALSE (s.isEmpty ());
		EXPECT_EQ ((s.getStateFlags () & APluginSlot::kLegacyLoading), 0) << "the legacy mark is lifted";
		EXPECT_FALSE (s.hasPendingLegacyArrangements ());
		ASSERT_EQ (s.countOutputs (), int32 (c.active.size ()));
		for (int32 i = 0; i < s.countOutputs (); i++)
		{
			EXPECT_EQ (s.isOutputActive (i), c.active[size_t (i)]) << "output " << i + 1;
			if (KPXChannel* channel = s.getOutputChannel (i))
			{
				EXPECT_FLOAT_EQ (channel->getVolumeValue ().getFloat (), 16000.f) << "the stored record";
			}
		}
		if (c.record.nestedSizeDelta == 0 && c.read)
		{
			int32 marker = 0;
			EXPECT_TRUE (stream->readInt32 (marker) && marker == 0x7EADBEEF) << "the stream stands after the record";
		}
		// The placeholder reports its plug-in once; a dropped output is told
		// with the four lines of the mismatch.
		EXPECT_EQ (application.countWarnings (), c.warnings) << (application.all ().empty () ? "" : application.all ()[0]);
		s.setDevice (nullptr, true);
		EXPECT_EQ (mixer->getSynthChannelCount (), 0);
	}
	root->resumeAllPending ();
}

namespace {

/** A sound-extraction component that keeps what it was given. */
struct TestSoundExtraction : FObject, ISoundExtraction
{
	static inline std::vector<std::string> log;
	static inline ASynthSlot* slotGiven = nullptr;
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (ISoundExtraction::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<ISoundExtraction*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	void setText (const char16* text) override { log.push_back ("text " + std::string (String (text).text8 ())); }
	void setFlag (const char8* name, bool on) override { log.push_back (std::string (name) + (on ? " on" : " off")); }
	void setTitle (const char16* title) override { log.push_back ("title " + std::string (String (title).text8 ())); }
	void setSlot (ASynthSlot* slot) override { slotGiven = slot; }
	tresult run () override
	{
		log.emplace_back ("run");
		return kResultOk;
	}
	static FUnknown* make () { return static_cast<FObject*> (new TestSoundExtraction); }
};

} // namespace

// The command runs the registered component once at its maximum (with the
// slot's text, the flag, the title and the slot); without a component, and
// below the maximum, nothing runs.
TEST_F (SynthSlotTest, ExtractSoundRunsTheRegisteredComponentAtItsMaximum)
{
	ASynthSlot& s = *slot (0);
	s.setExtractText (String ("Pad"));
	TestSoundExtraction::log.clear ();
	EXPECT_FALSE (s.extractSoundNow ()) << "this program registers no component";
	{
		MetaClass record (nullptr, &TestSoundExtraction::make, kSoundExtractionClassId.toTUID (), nullptr, 0);
		s.getExtractSoundValue ().setValueAndNotify (0);
		EXPECT_TRUE (TestSoundExtraction::log.empty ());
		s.getExtractSoundValue ().setValueAndNotify (s.getExtractSoundValue ().getMax ());
		EXPECT_EQ (TestSoundExtraction::log,
		           (std::vector<std::string> {"text Pad", "TrackTemplateHasKPXi on", "title Extract Sound", "run"}));
		EXPECT_EQ (TestSoundExtraction::slotGiven, &s);
		ClassFactory::instance ()->unregisterClass (&record);
	}
	EXPECT_FALSE (s.extractSoundNow ());
}
