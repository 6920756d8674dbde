// The mixer's state stored with a project: what is written, in which order,
// what comes back, and what a set without that state or with indexes out of
// range leaves alone.
#include "mixer/kpxmixerdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/operators/kpxopeffect.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelstored.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/testsupport/iochannelrig.h"
#include "mixer/testsupport/storedmixerbytes.h"
#include "transport/solo/psolomanager.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "storage/fattributereader.h"
#include "storage/fattributes.h"
#include "storage/fattrlist.h"
#include "storage/fattributewriter.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "storage/fxmlarchive.h"
#include "vdtest/tempfolder.h"
#include "vdtest/xmllint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace EngineTest;

namespace {

/** Two stereo inputs and two stereo outputs on a driven root. */
struct StoredMixer : ::testing::Test
{
	IOChannelRig rig {4};
	KPXMixerDevice& mixer = *rig.mixer;

	void SetUp () override
	{
		ASSERT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true), nullptr);
		ASSERT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true), nullptr);
		ASSERT_NE (mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true), nullptr);
		ASSERT_NE (mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true), nullptr);
		rig.root->resumeAllPending ();
	}
	static float gainOf (KPXChannel* channel) { return channel->getVolumeValue ().getGain (); }
	/** The top-level keys of the set, in the order written. */
	static std::vector<std::string> keysOf (FAttributes& set)
	{
		std::vector<std::string> keys;
		for (int32 i = 0; i < set.countAttributes (); i++)
			if (const char8* name = set.getAttributeName (i))
				if (keys.empty () || keys.back () != name)
					keys.emplace_back (name);
		return keys;
	}
};

} // namespace

TEST_F (StoredMixer, TheMixComesBackThroughTheProjectsSet)
{
	mixer.getInputChannel (1)->getVolumeValue ().setGain (0.25f);
	mixer.getOutputChannel (0)->getVolumeValue ().setGain (0.5f);
	mixer.getOutputChannel (1)->getVolumeValue ().setGain (0.125f);
	mixer.setDefaultOutputBus (mixer.getOutputChannel (1)->getInputBus ());
	mixer.setDefaultInputBus (mixer.getInputChannel (1)->getOutputBus ());
	mixer.setMutePreSendInMute (true);

	auto set = adoptPtr (new FAttributes);
	ASSERT_TRUE (mixer.storeAttributes (*set));
	EXPECT_EQ (keysOf (*set), (std::vector<std::string> {"Input Channels", "Default Input", "Output Channels",
	                                                     "Default Output", "Synth Rack", "MutePreSendInMute"}));
	EXPECT_EQ (set->countList ("Input Channels"), 2);
	EXPECT_EQ (set->countList ("Output Channels"), 2);
	int32 index = -1;
	EXPECT_TRUE (set->getInt32 ("Default Input", index));
	EXPECT_EQ (index, 1);
	EXPECT_TRUE (set->getInt32 ("Default Output", index));
	EXPECT_EQ (index, 1);

	// Through the archive the studio writes into the project's file; the
	// XML form of a project holds the same set.
	auto bytes = adoptPtr (new FMemoryStream);
	{
		FSimpleArchive writer (bytes.get (), true);
		ASSERT_TRUE (set->store (writer));
	}
	bytes->rewind ();
	auto back = adoptPtr (new FAttributes);
	{
		FSimpleArchive reader (bytes.get (), false);
		ASSERT_TRUE (back->load (reader));
	}
	auto xml = adoptPtr (new FMemoryStream);
	{
		FXmlArchive writer (xml.get (), FXmlArchive::kWrite);
		ASSERT_TRUE (writer.writeSet ("Mixer", *set));
	}
	xml->rewind ();
	auto fromXml = adoptPtr (new FAttributes);
	{
		FXmlArchive reader (xml.get (), FXmlArchive::kRead);
		ASSERT_TRUE (reader.readSet ("Mixer", *fromXml));
	}
	EXPECT_EQ (fromXml->countList ("Output Channels"), 2);

	// Everything changed away, then read back.
	for (int32 i = 0; i < 2; i++)
	{
		mixer.getInputChannel (i)->getVolumeValue ().setGain (1.f);
		mixer.getOutputChannel (i)->getVolumeValue ().setGain (1.f);
	}
	mixer.setDefaultOutputBus (mixer.getOutputChannel (0)->getInputBus ());
	mixer.setDefaultInputBus (mixer.getInputChannel (0)->getOutputBus ());
	mixer.setMutePreSendInMute (false);
	KPXChannel* const inputs[] = {mixer.getInputChannel (0), mixer.getInputChannel (1)};
	// The XML form first, then the binary one: both bring the mix back.
	ASSERT_TRUE (mixer.loadAttributes (*fromXml));
	EXPECT_NEAR (gainOf (mixer.getOutputChannel (1)), 0.125f, 1e-4f);
	mixer.getOutputChannel (1)->getVolumeValue ().setGain (1.f);
	ASSERT_TRUE (mixer.loadAttributes (*back));
	EXPECT_NEAR (gainOf (mixer.getInputChannel (0)), 1.f, 1e-4f);
	EXPECT_NEAR (gainOf (mixer.getInputChannel (1)), 0.25f, 1e-4f);
	EXPECT_NEAR (gainOf (mixer.getOutputChannel (0)), 0.5f, 1e-4f);
	EXPECT_NEAR (gainOf (mixer.getOutputChannel (1)), 0.125f, 1e-4f);
	EXPECT_EQ (mixer.getDefaultOutputChannel (), mixer.getOutputChannel (1));
	EXPECT_EQ (mixer.getDefaultInputChannel (), mixer.getInputChannel (1));
	EXPECT_TRUE (mixer.isMutePreSendInMute ());
	// The port set-up's channels stay: the same channels, names and buses.
	EXPECT_EQ (mixer.getInputChannelCount (), 2);
	EXPECT_EQ (mixer.getInputChannel (0), inputs[0]);
	EXPECT_EQ (mixer.getInputChannel (1), inputs[1]);
	EXPECT_EQ (String (mixer.getOutputChannel (1)->getDisplayName ()), String ("Out 2"));
	rig.root->resumeAllPending ();
}

TEST_F (StoredMixer, AbsentKeysAndIndexesOutOfRangeLeaveTheMixerAsItIs)
{
	mixer.getOutputChannel (0)->getVolumeValue ().setGain (0.5f);
	mixer.setMutePreSendInMute (false);
	KPXChannel* defaultOutput = mixer.getDefaultOutputChannel ();
	KPXChannel* defaultInput = mixer.getDefaultInputChannel ();
	ASSERT_NE (defaultOutput, nullptr);
	ASSERT_NE (defaultInput, nullptr);

	// A project without the mixer's keys (an older one): nothing changes.
	auto empty = adoptPtr (new FAttributes);
	EXPECT_TRUE (mixer.loadAttributes (*empty));
	EXPECT_NEAR (gainOf (mixer.getOutputChannel (0)), 0.5f, 1e-4f);
	EXPECT_FALSE (mixer.isMutePreSendInMute ());

	// Stored indexes past the channels, negative ones, and more stored
	// channels than there are now.
	for (int64 index : {int64 (5), int64 (2), int64 (-1), int64 (-2147483647 - 1), int64 (2147483647),
	                    int64 (0x100000001)})
	{
		auto set = adoptPtr (new FAttributes);
		ASSERT_TRUE (mixer.storeAttributes (*set));
		for (int32 extra = 0; extra < 3; extra++)
		{
			auto channel = adoptPtr (new FAttributes);
			channel->setInt ("Type", KPXChannel::kOutputChannel);
			set->addSubAttributes ("Output Channels", channel.detach ());
		}
		set->setInt ("Default Input", index);
		set->setInt ("Default Output", index);
		EXPECT_TRUE (mixer.loadAttributes (*set)) << index;
		EXPECT_EQ (mixer.getDefaultOutputChannel (), defaultOutput) << index;
		EXPECT_EQ (mixer.getDefaultInputChannel (), defaultInput) << index;
		EXPECT_EQ (mixer.getOutputChannelCount (), 2) << index;
		EXPECT_NEAR (gainOf (mixer.getOutputChannel (0)), 0.5f, 1e-4f) << index;
	}
	rig.root->resumeAllPending ();
}

// The stored form's bytes are pinned: a change of what the mixer writes
// (keys, order, values, layout) shows here first, so older projects are
// thought of before it lands. The binary form numbers its objects: the
// same state gives the same bytes each time.
TEST_F (StoredMixer, TheStoredBytesArePinned)
{
	mixer.getInputChannel (1)->getVolumeValue ().setGain (0.25f);
	mixer.getOutputChannel (0)->getVolumeValue ().setGain (0.5f);
	mixer.setDefaultOutputBus (mixer.getOutputChannel (1)->getInputBus ());
	mixer.setMutePreSendInMute (true);
	auto encode = [this] () {
		auto set = adoptPtr (new FAttributes);
		EXPECT_TRUE (mixer.storeAttributes (*set));
		auto bytes = adoptPtr (new FMemoryStream);
		EXPECT_TRUE (FBinArchive::writeSetTo (bytes.get (), *set));
		return std::vector<uint8> (bytes->getData (), bytes->getData () + bytes->getSize ());
	};
	std::vector<uint8> first = encode ();
	EXPECT_EQ (encode (), first) << "the same state, the same bytes";
	// Bus IDs come from the process's counter (a test run alone numbers its
	// buses otherwise): their values are masked, the rest is pinned.
	const std::string key ("Bus UID");
	for (size_t at = 0; at + key.size () + 10 <= first.size (); at++)
		if (std::equal (key.begin (), key.end (), first.begin () + ptrdiff_t (at)) && first[at + key.size ()] == 0)
			std::fill_n (first.begin () + ptrdiff_t (at + key.size () + 2), 8, uint8 (0));
	uint64 hash = 1469598103934665603ull; // FNV-1a
	for (uint8 byte : first)
		hash = (hash ^ byte) * 1099511628211ull;
	EXPECT_EQ (first.size (), size_t (9571)) << "pinned size";
	EXPECT_EQ (hash, 17743594568384889004ull) << "pinned bytes (the faders' dB figures rounded since the fixture)";
	rig.root->resumeAllPending ();
}

// A track's channel is stored with its track, not in the mixer's set: a
// fader, mute or solo the user moved on it since the last save is a change
// of the project, until the project is saved again.
TEST_F (StoredMixer, ATrackChannelMovedSinceTheSaveIsAnUnsavedChange)
{
	KPXChannel* track = mixer.createChannel (0, KPXChannel::kAudioChannel);
	ASSERT_NE (track, nullptr);
	rig.root->resumeAllPending ();
	for (int32 tag : {PDeviceNode::kMuteTag, PDeviceNode::kSoloTag, PDeviceNode::kVolumeTag})
	{
		mixer.markStateSaved ();
		EXPECT_FALSE (mixer.hasUnsavedState ()) << tag << ": just saved";
		if (tag == PDeviceNode::kVolumeTag)
			track->getVolumeValue ().setGainSilently (0.5f);
		EXPECT_TRUE (track->onParameterChanged (tag, 1));
		EXPECT_TRUE (mixer.hasUnsavedState ()) << tag << " moved on the track's channel";
		EXPECT_TRUE (track->onParameterChanged (tag, 0));
		EXPECT_TRUE (mixer.hasUnsavedState ()) << tag << " moved back, not saved";
	}
	// Through the values, as the header's switches and the strip's fader
	// change them.
	for (UValue* value : {static_cast<UValue*> (&track->getMuteValue ()), static_cast<UValue*> (&track->getSoloValue ())})
	{
		mixer.markStateSaved ();
		value->setValueAndNotify (1);
		EXPECT_TRUE (mixer.hasUnsavedState ()) << "a switch of the track's channel";
		value->setValueAndNotify (0);
	}
	mixer.markStateSaved ();
	track->getVolumeValue ().setGain (0.25f);
	EXPECT_TRUE (mixer.hasUnsavedState ()) << "the track's fader";
	mixer.markStateSaved ();
	EXPECT_FALSE (mixer.hasUnsavedState ()) << "saved";
	mixer.removeChannel (track);
	rig.root->resumeAllPending ();
}

// A track's inserts and sends lie in folders outside the channel's nodes:
// the user's send level, switch and pre/post, and an insert's touch (a
// plug-in put in, its parameters), are changes of the project until it is
// saved (a send's level alone once left nothing to save).
TEST_F (StoredMixer, ATrackChannelsSendOrInsertEditedSinceTheSaveIsAnUnsavedChange)
{
	KPXChannel* track = mixer.createChannel (0, KPXChannel::kAudioChannel);
	ASSERT_NE (track, nullptr);
	rig.root->resumeAllPending ();
	ASlotFolder* sends = track->getSendFolder ();
	ASSERT_TRUE (sends && sends->count () > 1);
	ASlot* send = sends->getSlot (1);
	const struct
	{
		const char* what;
		UValue* value;
		int32 to;
	} edits[] = {{"the send's switch", send->getValueByPath ("on"), 1},
	             {"the send's pre/post", send->getValueByPath ("prePost"), 1}};
	for (const auto& edit : edits)
	{
		ASSERT_NE (edit.value, nullptr) << edit.what;
		mixer.markStateSaved ();
		EXPECT_FALSE (mixer.hasUnsavedState ()) << edit.what << ": just saved";
		edit.value->setValueAndNotify (edit.to);
		EXPECT_TRUE (mixer.hasUnsavedState ()) << edit.what;
	}
	mixer.markStateSaved ();
	UValue* level = send->getValueByPath ("volume");
	ASSERT_NE (level, nullptr);
	level->setNormalizedAndNotify (0.3f, true);
	EXPECT_TRUE (mixer.hasUnsavedState ()) << "the send's level";
	mixer.markStateSaved ();
	EXPECT_FALSE (mixer.hasUnsavedState ()) << "saved";
	// Set quietly (a restore, the program's own routing): no change.
	level->setNormalized (0.6f);
	send->setOn (false);
	EXPECT_FALSE (mixer.hasUnsavedState ()) << "set without notification";
	// An insert touched (a plug-in put in or edited).
	if (ASlotFolder* inserts = track->getInsertFolder ())
	{
		inserts->getSlot (0)->setTouched ();
		EXPECT_TRUE (mixer.hasUnsavedState ()) << "an insert's edit";
		mixer.markStateSaved ();
		EXPECT_FALSE (inserts->getSlot (0)->isTouched ()) << "the save clears the slots' marks";
		EXPECT_FALSE (mixer.hasUnsavedState ());
	}
	mixer.removeChannel (track);
	rig.root->resumeAllPending ();
}

// The output the user picks for a track (the inspector's or the strip's
// output menu, a remote control) is a change of the project; the program's
// own routing of the tracks (by position as a project opens or gets
// tracks, a new channel's default) is none, and neither is the opening.
TEST_F (StoredMixer, ATracksOutputPickedByTheUserIsAnUnsavedChangeTheProgramsRoutingIsNot)
{
	KPXChannel* track = mixer.createChannel (0, KPXChannel::kAudioChannel);
	ASSERT_NE (track, nullptr);
	rig.root->resumeAllPending ();
	const int32 first = mixer.getOutputChannel (0)->getInputBus ()->getBusId ();
	const int32 second = mixer.getOutputChannel (1)->getInputBus ()->getBusId ();
	KPXBusValue& output = track->getOutputBusValue ();
	ASSERT_TRUE (output.isEnabledChoice (first) && output.isEnabledChoice (second));
	const auto byProgram = [&] (int32 bus) {
		KPXChannel::ProgramRoutingScope routing;
		output.setValueAndNotify (bus);
	};
	mixer.markStateSaved ();
	EXPECT_TRUE (track->assignDefaultOutputBus ());
	byProgram (first);
	EXPECT_FALSE (track->isTouched ()) << "routed by the program";
	EXPECT_FALSE (mixer.hasUnsavedState ()) << "routed by the program";
	// The bus menus shown afresh (the ports' buses rebuilt as a project
	// opens, a bus renamed): the menus watching the values hear it, and
	// the routing stays nobody's pick and no change to save, delivered as
	// the program delivers it (later, outside any routing of its own).
	struct Menu : CmObject
	{
		void updateFrom (CmObject*, int32 message) override { told += message == UValueFlags::kValueChanged; }
		int32 told = 0;
	} menu;
	output.addDependent (&menu);
	track->getInputBusValue ().addDependent (&menu);
	for (KpxOpBus* shown : {static_cast<KpxOpBus*> (nullptr), mixer.getOutputChannel (0)->getInputBus ()})
	{
		mixer.markStateSaved ();
		menu.told = 0;
		mixer.refreshBusDisplays (shown);
		UpdateHandler::instance ()->flushDeferred (nullptr);
		EXPECT_GE (menu.told, 1) << "the menus redraw";
		EXPECT_FALSE (track->isTouched ()) << "the bus displays refreshed";
		EXPECT_FALSE (mixer.hasUnsavedState ()) << "the bus displays refreshed";
		EXPECT_EQ (track->resolveBusPick (false).state, KPXChannel::BusPickState::kNone) << "the output";
		EXPECT_EQ (track->resolveBusPick (true).state, KPXChannel::BusPickState::kNone) << "the input";
	}
	output.removeDependent (&menu);
	track->getInputBusValue ().removeDependent (&menu);
	const struct
	{
		const char* what;
		std::function<void ()> pick;
	} picks[] = {
	    {"picked from the output menu", [&] { output.setValueAndNotify (second); }},
	    {"picked by a remote control", [&] { EXPECT_TRUE (track->onParameterChanged (KPXChannel::kOutputBusTag, second)); }},
	};
	for (const auto& pick : picks)
	{
		SCOPED_TRACE (pick.what);
		byProgram (first);
		mixer.markStateSaved ();
		EXPECT_FALSE (mixer.hasUnsavedState ()) << "just saved";
		pick.pick ();
		EXPECT_EQ (track->getOutputBus (), mixer.getOutputChannel (1)->getInputBus ());
		EXPECT_TRUE (mixer.hasUnsavedState ()) << "the user's output";
		mixer.markStateSaved ();
		EXPECT_FALSE (mixer.hasUnsavedState ()) << "saved";
		rig.root->resumeAllPending ();
	}

	// Opened: a track's settings bring no buses (the program routes the
	// opened tracks by position), and the opening is no change to save.
	auto settings = adoptPtr (new FAttributes);
	ASSERT_TRUE (track->storeAttributes (*settings));
	mixer.removeChannel (track);
	rig.root->resumeAllPending ();
	mixer.markStateSaved ();
	FUnknown* lent = mixer.obtainTrackChannel (0, settings.get ());
	auto* opened = lent ? FCast<KPXChannel> (static_cast<FObject*> (lent)) : nullptr;
	ASSERT_NE (opened, nullptr);
	rig.root->resumeAllPending ();
	EXPECT_FALSE (opened->isTouched ());
	EXPECT_FALSE (mixer.hasUnsavedState ()) << "opened";
	mixer.removeChannel (opened);
	lent->release ();
	rig.root->resumeAllPending ();
}

// A track's channel lent with the track's stored settings: a track saved
// muted comes back muted, one saved open comes back open, the channel
// untouched either way (no change to save).
TEST_F (StoredMixer, ATrackSavedMutedOpensMuted)
{
	KPXChannel* saved = mixer.createChannel (0, KPXChannel::kAudioChannel);
	ASSERT_NE (saved, nullptr);
	rig.root->resumeAllPending ();
	EXPECT_TRUE (saved->onParameterChanged (PDeviceNode::kMuteTag, 1));
	auto settings = adoptPtr (new FAttributes);
	ASSERT_TRUE (saved->storeAttributes (*settings));
	auto plain = adoptPtr (new FAttributes);
	EXPECT_TRUE (saved->onParameterChanged (PDeviceNode::kMuteTag, 0));
	ASSERT_TRUE (saved->storeAttributes (*plain));
	mixer.removeChannel (saved);
	rig.root->resumeAllPending ();
	mixer.markStateSaved ();

	for (FAttributes* stored : {settings.get (), plain.get ()})
	{
		const bool muted = stored == settings.get ();
		FUnknown* lent = mixer.obtainTrackChannel (0, stored);
		auto* channel = lent ? FCast<KPXChannel> (static_cast<FObject*> (lent)) : nullptr;
		ASSERT_NE (channel, nullptr);
		EXPECT_EQ (channel->getMuteValue ().getValue (), muted ? 1 : 0) << (muted ? "saved muted" : "saved open");
		EXPECT_FALSE (channel->isTouched ());
		EXPECT_FALSE (mixer.hasUnsavedState ());
		mixer.removeChannel (channel);
		lent->release ();
		rig.root->resumeAllPending ();
	}
}

// Tracks saved soloed and solo-defeated come back so, in either order of
// opening, untouched: the soloed track plays, the defeated one too (unless
// muted), the others are muted by the solo, as before the save.
TEST_F (StoredMixer, ATrackSavedSoloedOpensSoloedAndDefeatedOpensDefeated)
{
	const struct
	{
		bool solo, defeat, mute;
	} saved[] = {{true, false, false}, {false, true, false}, {false, false, false}, {false, true, true}};
	PSoloManager manager;
	PSoloManager* previous = PSoloManager::install (&manager);
	auto engineMuted = [] (KPXChannel* channel) { return channel->getProcessChannel ()->isMuted (); };
	std::vector<IPtr<FAttributes>> settings;
	{
		std::vector<KPXChannel*> made;
		for (int32 i = 0; i < 4; i++)
		{
			made.push_back (mixer.createChannel (i, KPXChannel::kAudioChannel));
			ASSERT_NE (made.back (), nullptr);
		}
		rig.root->resumeAllPending ();
		for (size_t i = 0; i < made.size (); i++)
		{
			if (saved[i].defeat)
				made[i]->getParameterValue (KPXChannel::kSoloDefeatTag)->setValueAndNotify (1);
			if (saved[i].mute)
			{
				EXPECT_TRUE (made[i]->onParameterChanged (PDeviceNode::kMuteTag, 1));
			}
			if (saved[i].solo)
			{
				EXPECT_TRUE (made[i]->onParameterChanged (PDeviceNode::kSoloTag, 1));
			}
		}
		for (KPXChannel* channel : made)
		{
			settings.push_back (adoptPtr (new FAttributes));
			ASSERT_TRUE (channel->storeAttributes (*settings.back ()));
		}
		for (size_t i = 0; i < made.size (); i++)
			EXPECT_EQ (engineMuted (made[i]), (!saved[i].solo && !saved[i].defeat) || saved[i].mute)
			    << "before the save, track " << i;
		// Taken back before the channels go, as closing the project does.
		for (size_t i = 0; i < made.size (); i++)
			if (saved[i].solo)
			{
				EXPECT_TRUE (made[i]->onParameterChanged (PDeviceNode::kSoloTag, 0));
			}
		for (KPXChannel* channel : made)
			mixer.removeChannel (channel);
		rig.root->resumeAllPending ();
	}
	mixer.markStateSaved ();

	for (const bool reversed : {false, true})
	{
		std::vector<std::pair<size_t, KPXChannel*>> opened;
		for (size_t k = 0; k < settings.size (); k++)
		{
			const size_t i = reversed ? settings.size () - 1 - k : k;
			FUnknown* lent = mixer.obtainTrackChannel (int32 (i), settings[i].get ());
			auto* channel = lent ? FCast<KPXChannel> (static_cast<FObject*> (lent)) : nullptr;
			ASSERT_NE (channel, nullptr);
			opened.emplace_back (i, channel);
		}
		for (auto& [i, channel] : opened)
		{
			const std::string what = std::string (reversed ? "reversed, " : "") + "track " + std::to_string (i);
			EXPECT_EQ (channel->getSoloValue ().getValue (), saved[i].solo ? 1 : 0) << what;
			EXPECT_EQ (channel->getParameterValue (KPXChannel::kSoloDefeatTag)->getValue (), saved[i].defeat ? 1 : 0)
			    << what;
			EXPECT_EQ (engineMuted (channel), (!saved[i].solo && !saved[i].defeat) || saved[i].mute) << what;
			EXPECT_FALSE (channel->isTouched ()) << what;
		}
		EXPECT_FALSE (mixer.hasUnsavedState ()) << "a project just opened holds no change";
		// The project's activation resynchronizes the manager; the solo
		// switched off then, every track sounds as its own mute says.
		manager.resynchronize ();
		for (auto& [i, channel] : opened)
			EXPECT_EQ (engineMuted (channel), (!saved[i].solo && !saved[i].defeat) || saved[i].mute)
			    << "resynchronized, track " << i;
		for (auto& [i, channel] : opened)
			if (saved[i].solo)
				channel->getSoloValue ().setValueAndNotify (0);
		for (auto& [i, channel] : opened)
		{
			EXPECT_EQ (engineMuted (channel), saved[i].mute) << "the solo off, track " << i;
			EXPECT_EQ (channel->getMuteValue ().getValue (), saved[i].mute ? 1 : 0) << "the solo off, track " << i;
		}
		for (auto& [i, channel] : opened)
		{
			mixer.removeChannel (channel);
			channel->release (); // the lent reference
		}
		rig.root->resumeAllPending ();
		EXPECT_FALSE (manager.isSoloActive ());
	}
	PSoloManager::install (previous);
}

namespace {

std::vector<uint8> fixtureBytes (const char* name)
{
	std::ifstream file (std::string (VD_ENGINE_TEST_DATA) + "/" + name, std::ios::binary);
	return std::vector<uint8> ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char> ());
}

} // namespace

// The mixer writes its state straight into the binary form (a project's
// save, the unsaved-changes check) with the very bytes of its set, whatever
// the channels hold; a channel holding what only the set writes (a loaded
// insert) leaves the state to the set.
TEST_F (StoredMixer, TheMixersOwnWriterWritesTheBytesOfItsSet)
{
	struct Case
	{
		const char* what;
		void (*change) (KPXMixerDevice&);
	} cases[] = {
	    {"as set up", [] (KPXMixerDevice&) {}},
	    {"faders, defaults, the pre-send mute",
	     [] (KPXMixerDevice& m) {
		     m.getInputChannel (1)->getVolumeValue ().setGain (0.25f);
		     m.getOutputChannel (0)->getVolumeValue ().setGain (0.5f);
		     m.setDefaultOutputBus (m.getOutputChannel (1)->getInputBus ());
		     m.setDefaultInputBus (m.getInputChannel (1)->getOutputBus ());
		     m.setMutePreSendInMute (true);
	     }},
	    {"muted, soloed, meters, monitoring",
	     [] (KPXMixerDevice& m) {
		     m.getInputChannel (0)->getMuteValue ().setValue (1);
		     m.getOutputChannel (1)->getSoloValue ().setValue (1);
		     m.getInputChannel (1)->getMonitorModeValue ().setValue (1);
	     }},
	    {"names, a link group",
	     [] (KPXMixerDevice& m) {
		     m.getInputChannel (0)->setDisplayName (u"Vox \u00e9l\u00e8ve");
		     m.getOutputChannel (0)->setDisplayName (u"Main");
		     m.getInputChannel (1)->setLinkGroupId ("Drums");
	     }},
	    {"an insert switched and bypassed, a rack bypassed",
	     [] (KPXMixerDevice& m) {
		     ASlotFolder* rack = m.getInputChannel (0)->getInsertFolder ();
		     rack->getSlot (1)->setOn (true);
		     rack->getSlot (2)->setBypassed (true);
		     m.getOutputChannel (0)->getInsertFolder ()->setBypassed (true);
		     m.getOutputChannel (1)->getInsertFolder ()->setPreFaderCount (2);
	     }},
	};
	for (const Case& c : cases)
	{
		c.change (mixer);
		ASSERT_TRUE (mixer.canWriteStoredEntries ()) << c.what;
		auto set = adoptPtr (new FAttributes);
		ASSERT_TRUE (mixer.storeAttributes (*set)) << c.what;
		EXPECT_EQ (writtenBytes (mixer), storedBytesOf (*set)) << c.what;
		auto stand = adoptPtr (mixer.createStreamedState ());
		EXPECT_NE (stand, nullptr) << c.what;
	}

	// A loaded insert: the set form.
	auto effect = adoptPtr (new KpxOpEffect);
	ASlot* slot = mixer.getInputChannel (1)->getInsertFolder ()->getSlot (0);
	slot->setEffectOperator (effect.get ());
	EXPECT_FALSE (mixer.canWriteStoredEntries ());
	EXPECT_EQ (IPtr<CmObject>::adopt (mixer.createStreamedState ()), nullptr);
	slot->setEffectOperator (nullptr);
	EXPECT_TRUE (mixer.canWriteStoredEntries ());
	rig.root->resumeAllPending ();
}

// "mixer-state-pinned.bin": the state of TheStoredBytesArePinned as the set
// form wrote it before the mixer wrote itself (its masked bytes hash to the
// pinned value). It opens with its values, and the mixer's own writer gives
// its bytes back bit for bit (bus IDs, the process's, aside, and the faders'
// dB figures, which it now gives shortest where that names the position).
TEST_F (StoredMixer, AnOlderSavedStateOpensAndIsWrittenBackBitForBit)
{
	const std::vector<uint8> stored = fixtureBytes ("mixer-state-pinned.bin");
	ASSERT_EQ (stored.size (), size_t (9571));
	std::vector<uint8> masked = stored;
	const std::string key ("Bus UID");
	for (size_t at = 0; at + key.size () + 10 <= masked.size (); at++)
		if (std::equal (key.begin (), key.end (), masked.begin () + ptrdiff_t (at)) && masked[at + key.size ()] == 0)
			std::fill_n (masked.begin () + ptrdiff_t (at + key.size () + 2), 8, uint8 (0));
	uint64 hash = 1469598103934665603ull;
	for (uint8 byte : masked)
		hash = (hash ^ byte) * 1099511628211ull;
	EXPECT_EQ (hash, 14120208288983688206ull) << "the form pinned before";

	auto bytes = adoptPtr (new FMemoryStream);
	bytes->writeRaw (stored.data (), int64 (stored.size ()));
	bytes->rewind ();
	auto set = adoptPtr (new FAttributes);
	{
		FBinArchive reader (bytes.get (), FBinArchive::kRead, nullptr);
		ASSERT_TRUE (reader.readTopLevelSet (*set));
	}
	ASSERT_TRUE (mixer.loadAttributes (*set));
	EXPECT_NEAR (gainOf (mixer.getInputChannel (1)), 0.25f, 1e-4f);
	EXPECT_NEAR (gainOf (mixer.getOutputChannel (0)), 0.5f, 1e-4f);
	EXPECT_NEAR (gainOf (mixer.getInputChannel (0)), 1.f, 1e-4f);
	EXPECT_EQ (mixer.getDefaultOutputChannel (), mixer.getOutputChannel (1));
	EXPECT_TRUE (mixer.isMutePreSendInMute ());
	rig.root->resumeAllPending ();
	EXPECT_EQ (anchorValuesMasked (busIdsMasked (writtenBytes (mixer))), anchorValuesMasked (busIdsMasked (stored)));
}

// The studio's set for a project file holds the mixer as the set it writes
// itself: the binary archive writes it as a nested set of the same bytes,
// the XML form as its entries (well-formed for xmllint), and both read back
// into the mix.
TEST_F (StoredMixer, TheSetForAFileWritesTheMixerInBothForms)
{
	mixer.getInputChannel (1)->getVolumeValue ().setGain (0.25f);
	mixer.getOutputChannel (1)->getVolumeValue ().setGain (0.125f);
	auto tree = adoptPtr (new FAttributes);
	ASSERT_TRUE (mixer.storeAttributes (*tree));
	const std::vector<uint8> expected = storedBytesOf (*tree);

	auto devices = adoptPtr (new FAttributes);
	CmObject* stand = mixer.createStreamedState ();
	ASSERT_NE (stand, nullptr);
	devices->setObject ("Mixer", stand, true);

	auto binary = adoptPtr (new FMemoryStream);
	{
		FSimpleArchive writer (binary.get (), true);
		ASSERT_TRUE (devices->store (writer));
	}
	binary->rewind ();
	auto fromBinary = adoptPtr (new FAttributes);
	{
		FSimpleArchive reader (binary.get (), false);
		ASSERT_TRUE (fromBinary->load (reader));
	}
	FAttributes* state = fromBinary->getSubAttributes ("Mixer");
	ASSERT_NE (state, nullptr);
	EXPECT_EQ (storedBytesOf (*state), expected);

	auto xml = adoptPtr (new FMemoryStream);
	{
		FXmlArchive writer (xml.get (), FXmlArchive::kWrite);
		ASSERT_TRUE (writer.writeSet ("Devices", *devices));
	}
	if (const std::string tool = vdtest::findXmllint (); !tool.empty ())
	{
		vdtest::TempFolder folder;
		std::ofstream (folder.file ("devices.xml"), std::ios::binary)
		    .write (reinterpret_cast<const char*> (xml->getData ()), std::streamsize (xml->getSize ()));
		EXPECT_EQ (vdtest::runXmllint (tool, folder.file ("devices.xml")), 0);
	}
	xml->rewind ();
	auto fromXml = adoptPtr (new FAttributes);
	{
		FXmlArchive reader (xml.get (), FXmlArchive::kRead);
		ASSERT_TRUE (reader.readSet ("Devices", *fromXml));
	}
	FAttributes* xmlState = fromXml->getSubAttributes ("Mixer");
	ASSERT_NE (xmlState, nullptr);
	EXPECT_EQ (xmlState->countList ("Input Channels"), 2);

	for (int32 i = 0; i < 2; i++)
	{
		mixer.getInputChannel (i)->getVolumeValue ().setGain (1.f);
		mixer.getOutputChannel (i)->getVolumeValue ().setGain (1.f);
	}
	ASSERT_TRUE (mixer.loadAttributes (*xmlState));
	EXPECT_NEAR (gainOf (mixer.getOutputChannel (1)), 0.125f, 1e-4f);
	mixer.getOutputChannel (1)->getVolumeValue ().setGain (1.f);
	ASSERT_TRUE (mixer.loadAttributes (*state));
	EXPECT_NEAR (gainOf (mixer.getInputChannel (1)), 0.25f, 1e-4f);
	EXPECT_NEAR (gainOf (mixer.getOutputChannel (1)), 0.125f, 1e-4f);
	rig.root->resumeAllPending ();
}

namespace {

/** Every value a device restore reads, moved away from what the cases
 * store. */
void scramble (KPXMixerDevice& mixer)
{
	for (int32 i = 0; i < 2; i++)
		for (KPXChannel* channel : {mixer.getInputChannel (i), mixer.getOutputChannel (i)})
		{
			channel->getVolumeValue ().setGain (0.75f);
			channel->getMonitorModeValue ().setValue (1);
			channel->setLinkGroupId ("Elsewhere");
		}
	mixer.setMutePreSendInMute (false);
	mixer.setDefaultOutputBus (mixer.getOutputChannel (0)->getInputBus ());
}

} // namespace

// A project's read hands the mixer its stored bytes and each channel reads
// its own straight from them: the mix that comes back is the one the set
// path gives, whatever the bytes hold. A stage's or the panner's settings
// are read as a tree for its device (kept by the channel while it has none).
// What only the tree reads (a rack not restored to what it holds, values in
// another form, keys stored twice) goes through the tree of that channel's
// set, or of the whole state; older bytes read the same way.
TEST_F (StoredMixer, TheStateReadStraightGivesTheMixOfTheSetPath)
{
	// The state saved before the mixer wrote itself opens straight with its
	// values.
	const std::vector<uint8> older = fixtureBytes ("mixer-state-pinned.bin");
	EXPECT_EQ (channelsThroughTree (mixer, older), 0);
	scramble (mixer);
	ASSERT_TRUE (readThroughTree (mixer, older));
	rig.root->resumeAllPending ();
	const std::vector<uint8> olderViaTree = busIdsMasked (writtenBytes (mixer));
	scramble (mixer);
	ASSERT_TRUE (readStraight (mixer, older));
	EXPECT_NEAR (gainOf (mixer.getInputChannel (1)), 0.25f, 1e-4f);
	EXPECT_NEAR (gainOf (mixer.getOutputChannel (0)), 0.5f, 1e-4f);
	EXPECT_NEAR (gainOf (mixer.getInputChannel (0)), 1.f, 1e-4f);
	EXPECT_EQ (mixer.getDefaultOutputChannel (), mixer.getOutputChannel (1));
	EXPECT_TRUE (mixer.isMutePreSendInMute ());
	EXPECT_FALSE (mixer.getOutputChannel (0)->getInsertFolder ()->isBypassed ());
	rig.root->resumeAllPending ();
	EXPECT_EQ (busIdsMasked (writtenBytes (mixer)), olderViaTree);

	struct Case
	{
		const char* what;
		int32 throughTree; ///< channels read through their set's tree
		void (*change) (KPXMixerDevice&);
		void (*edit) (FAttributes&); ///< a change of the stored set, or null
	} cases[] = {
	    {"as set up", 0, [] (KPXMixerDevice&) {}, nullptr},
	    {"faders, meters, monitoring, link groups, defaults, the pre-send mute", 0,
	     [] (KPXMixerDevice& m) {
		     m.getInputChannel (1)->getVolumeValue ().setGain (0.25f);
		     m.getOutputChannel (0)->getVolumeValue ().setGain (0.5f);
		     m.getInputChannel (1)->getMonitorModeValue ().setValue (1);
		     m.getInputChannel (0)->setLinkGroupId ("Drums");
		     m.setDefaultOutputBus (m.getOutputChannel (1)->getInputBus ());
		     m.setMutePreSendInMute (true);
	     },
	     nullptr},
	    {"a meter point stored as a double, a 16-bit link group", 1, [] (KPXMixerDevice&) {},
	     [] (FAttributes& s) {
		     channelSet (s, "Input Channels", 0)->setFloat ("VUSelect", 1.0);
		     channelSet (s, "Output Channels", 1)->setString ("GroupName", String (u"Dr\u00fcms"));
	     }},
	    {"a fader stored twice", 1, [] (KPXMixerDevice&) {},
	     [] (FAttributes& s) {
		     auto second = adoptPtr (new FAttributes);
		     second->setFloat ("Value", 0.125);
		     channelSet (s, "Input Channels", 1)->appendObjectEntry ("Volume", second.detach (), true);
	     }},
	    {"more channels stored than there are, a default as a text", 0, [] (KPXMixerDevice&) {},
	     [] (FAttributes& s) {
		     s.addSubAttributes ("Input Channels", new FAttributes (*channelSet (s, "Input Channels", 0)));
		     s.setString ("Default Output", String ("1"));
	     }},
	    {"the outputs stored before the inputs", 0, [] (KPXMixerDevice& m) { m.getOutputChannel (1)->getVolumeValue ().setGain (0.5f); },
	     [] (FAttributes& s) {
		     auto copy = adoptPtr (new FAttributes);
		     for (const char8* key : {"Output Channels", "Input Channels", "Default Input", "Default Output"})
			     for (int32 i = 0; i < s.countAttributes (); i++)
				     if (std::string (s.getAttributeName (i)) == key)
				     {
					     FStringIDAttribute* entry = s.entryAt (i);
					     if (CmObject* object = entry->getObjectValue ())
						     copy->appendObjectEntry (key, sharePtr (object).detach (), true);
					     else
						     copy->setInt (key, entry->getInt ());
				     }
		     s.clear ();
		     for (int32 i = 0; i < copy->countAttributes (); i++)
		     {
			     FStringIDAttribute* entry = copy->entryAt (i);
			     if (CmObject* object = entry->getObjectValue ())
				     s.appendObjectEntry (entry->getKey (), sharePtr (object).detach (), true);
			     else
				     s.setInt (entry->getKey (), entry->getInt ());
		     }
	     }},
	    {"a panner's settings stored (kept by the channel from then on)", 0, [] (KPXMixerDevice& m) { m.getInputChannel (1)->getVolumeValue ().setGain (0.5f); },
	     [] (FAttributes& s) {
		     auto panner = adoptPtr (new FAttributes);
		     panner->setInt ("Mode", 1);
		     channelSet (s, "Input Channels", 1)->setObject (KPXChannel::kPannerSettingsKey, panner.detach (), true);
	     }},
	    {"an equaliser's settings stored (kept so too)", 0, [] (KPXMixerDevice&) {},
	     [] (FAttributes& s) {
		     auto eq = adoptPtr (new FAttributes);
		     eq->setInt ("Band", 3);
		     channelSet (s, "Output Channels", 0)->setObject ("EQ", eq.detach (), true);
	     }},
	    {"an insert switched on (the slot stays so): that rack through its tree", 1,
	     [] (KPXMixerDevice& m) { m.getInputChannel (0)->getInsertFolder ()->getSlot (1)->setOn (true); }, nullptr},
	};
	for (const Case& c : cases)
	{
		c.change (mixer);
		auto state = adoptPtr (new FAttributes);
		ASSERT_TRUE (mixer.storeAttributes (*state)) << c.what;
		if (c.edit)
			c.edit (*state);
		const std::vector<uint8> bytes = storedBytesOf (*state);
		EXPECT_EQ (channelsThroughTree (mixer, bytes), c.throughTree) << c.what;

		scramble (mixer);
		ASSERT_TRUE (readThroughTree (mixer, bytes)) << c.what;
		rig.root->resumeAllPending ();
		const std::vector<uint8> viaTree = busIdsMasked (writtenBytes (mixer));
		const float inputGain = gainOf (mixer.getInputChannel (1));

		scramble (mixer);
		ASSERT_TRUE (readStraight (mixer, bytes)) << c.what;
		rig.root->resumeAllPending ();
		EXPECT_EQ (busIdsMasked (writtenBytes (mixer)), viaTree) << c.what;
		EXPECT_EQ (gainOf (mixer.getInputChannel (1)), inputGain) << c.what;
	}

}

// Bytes cut short or bent are refused before anything changes: the read
// checks them whole first.
TEST_F (StoredMixer, MalformedStoredBytesChangeNothing)
{
	mixer.getInputChannel (1)->getVolumeValue ().setGain (0.25f);
	const std::vector<uint8> bytes = writtenBytes (mixer);
	scramble (mixer);
	rig.root->resumeAllPending ();
	const std::vector<uint8> before = busIdsMasked (writtenBytes (mixer));
	for (size_t cut : {size_t (3), bytes.size () / 3, bytes.size () / 2, bytes.size () - 1})
	{
		// A copy of exactly that length: a read past it is the sanitizer's.
		const std::vector<uint8> shorter (bytes.begin (), bytes.begin () + ptrdiff_t (cut));
		EXPECT_FALSE (readStraight (mixer, shorter)) << cut;
		rig.root->resumeAllPending ();
		EXPECT_EQ (busIdsMasked (writtenBytes (mixer)), before) << cut;
	}
}

// A track's pick of a child bus (a mono track on one side of a stereo
// input) goes by its parent's port, kind and name and its place there:
// opened again it names the same side, while the bus numbers are this
// session's; a parent on no such port and of that name leaves it gone.
TEST_F (StoredMixer, ATracksPickOfAChildBusIsFoundByItsParentAfterTheOpening)
{
	KpxOpBus* stereoIn = mixer.getInputChannel (1)->getOutputBus ();
	ASSERT_NE (stereoIn, nullptr);
	ASSERT_GE (stereoIn->getChildBusCount (), 2);
	const int32 side = stereoIn->getChildBus (1)->getBusId ();
	KPXChannel* track = mixer.createChannel (0, KPXChannel::kAudioChannel);
	ASSERT_NE (track, nullptr);
	rig.root->resumeAllPending ();
	EXPECT_EQ (track->resolveBusPick (true).state, KPXChannel::BusPickState::kNone) << "never picked";
	track->getInputBusValue ().setValueAndNotify (side);
	EXPECT_TRUE (track->isTouched ()) << "the user's input";
	const KPXChannel::PickedBus picked = track->resolveBusPick (true);
	EXPECT_EQ (picked.state, KPXChannel::BusPickState::kFound);
	EXPECT_EQ (picked.busId, side);
	EXPECT_EQ (track->resolveBusPick (false).state, KPXChannel::BusPickState::kNone) << "the output not picked";

	auto settings = adoptPtr (new FAttributes);
	ASSERT_TRUE (track->storeAttributes (*settings));
	FAttributes* stored = settings->getSubAttributes ("InputBusPick");
	ASSERT_NE (stored, nullptr);
	int32 child = -1;
	EXPECT_TRUE (stored->getInt32 ("Child", child));
	EXPECT_EQ (child, 1);
	mixer.removeChannel (track);
	rig.root->resumeAllPending ();
	FUnknown* lent = mixer.obtainTrackChannel (0, settings.get ());
	auto* opened = lent ? FCast<KPXChannel> (static_cast<FObject*> (lent)) : nullptr;
	ASSERT_NE (opened, nullptr);
	rig.root->resumeAllPending ();
	EXPECT_FALSE (opened->isTouched ()) << "opened";
	const KPXChannel::PickedBus found = opened->resolveBusPick (true);
	EXPECT_EQ (found.state, KPXChannel::BusPickState::kFound);
	EXPECT_EQ (found.busId, side);

	// The parent renamed on its port (the user named the port): still the
	// pick. Its port gone, and another name: gone, told by the name it had.
	auto* device = FCast<KpxOpTiroxBus> (mixer.getInputChannel (1)->getInputBus ());
	ASSERT_NE (device, nullptr);
	ASSERT_GT (device->getPinCount (), 0);
	ASSERT_GT (device->getPin (0)->countConnections (), 0) << "on a port";
	stereoIn->setName ("Elsewhere");
	EXPECT_EQ (opened->resolveBusPick (true).busId, side) << "renamed";
	for (int32 p = 0; p < device->getPinCount (); p++)
		device->getPin (p)->disconnectAll ();
	stereoIn->setName ("Further");
	const KPXChannel::PickedBus gone = opened->resolveBusPick (true);
	EXPECT_EQ (gone.state, KPXChannel::BusPickState::kGone);
	EXPECT_EQ (gone.name, String (stereoIn->getChildBus (1)->getName ()).append (u" - Elsewhere"))
	    << "named for the user";
	opened->dropBusPick (true);
	EXPECT_EQ (opened->resolveBusPick (true).state, KPXChannel::BusPickState::kNone);
	mixer.removeChannel (opened);
	lent->release ();
	rig.root->resumeAllPending ();
}
