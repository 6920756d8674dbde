#include "mixer/kpxaudiochannel.h"

#include "mixer/testsupport/audiochannelrig.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/aslotfolder.h"
#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrack.h"
#include "model/commands/commandtestsupport.h"
#include "devices/ports/pdevicenode.h"
#include "transport/solo/psolomanager.h"
#include "devices/testsupport/channellinkingscope.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

using namespace EngineTest;

namespace {

/** Two tracks with a take each (a one-second event) on two mono audio
 * channels of the rig: the rig's own and one more. */
struct TwoTakeTracks
{
	AudioChannelRig& rig;
	cliptest::ClipFiles files;
	commandtest::Project project;
	MAudioTrackEvent* tracks[2] = {};
	KPXAudioChannel* channels[2] = {};

	explicit TwoTakeTracks (AudioChannelRig& rig) : rig (rig)
	{
		auto clip = adoptPtr (new PAudioClip (files.wave ("solo.wav", 48000 * 2, 1000).get ()));
		for (auto*& track : tracks)
		{
			track = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Audio");
			EXPECT_TRUE (project.root->getTrackList ()->insertChild (track));
			auto* event = new MAudioEvent (clip.get ());
			event->setLength (48000);
			project.put (track, event);
		}
		channels[0] = rig.channel;
		channels[1] = FCast<KPXAudioChannel> (rig.mixer->createChannel (1, KPXChannel::kAudioChannel));
		rig.root->resumeAllPending ();
		for (int32 i = 0; i < 2; i++)
			if (channels[i])
			{
				channels[i]->setArrangement (ASpeakerArrangement (ASpeakerArrangement::kMonoType));
				MAudioTrack* record = tracks[i]->getAudioTrack ();
				record->connect ();
				record->setDevice (static_cast<FObject*> (static_cast<KPXChannel*> (channels[i])));
			}
	}
	~TwoTakeTracks ()
	{
		for (MAudioTrackEvent* track : tracks)
		{
			track->getAudioTrack ()->setDevice (nullptr);
			track->getAudioTrack ()->disconnect ();
		}
		if (channels[1])
			rig.mixer->removeChannel (channels[1]);
		rig.root->resumeAllPending ();
	}
	/** The loudest sample a channel plays over the event's first 1000 frames. */
	float loudest (int32 i)
	{
		std::vector<float> line (1000, -1.f);
		float* lines[1] = {line.data ()};
		EXPECT_EQ (channels[i]->readFrames (0, 1000, 1, lines), 1000);
		float peak = 0;
		for (float sample : line)
			peak = std::max (peak, std::abs (sample));
		return peak;
	}
};

/** A solo manager of the test's own, installed for its lifetime. */
struct OwnSoloManager
{
	PSoloManager manager;
	PSoloManager* previous = PSoloManager::install (&manager);
	~OwnSoloManager () { PSoloManager::install (previous); }
};

} // namespace

// The project's edit solo reaches the engine: the channels of tracks no
// editor shows play silence while it is on, and play again once it is off.
TEST (AudioChannel, EditSoloSilencesTheTracksNoEditorShows)
{
	AudioChannelRig rig;
	if (!rig.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	TwoTakeTracks two (rig);
	ASSERT_NE (two.channels[1], nullptr);
	EXPECT_GT (two.loudest (0), 0.f);
	EXPECT_GT (two.loudest (1), 0.f);

	// An editor shows the first track and solos it.
	CmArray shown;
	auto context = two.project.context (two.tracks[0]);
	shown.add (context.get ());
	two.project.root->setEditSolo (true, &shown);
	EXPECT_GT (two.loudest (0), 0.f);
	EXPECT_EQ (two.loudest (1), 0.f) << "the track no editor shows is silent";

	two.project.root->setEditSolo (false, nullptr);
	EXPECT_GT (two.loudest (0), 0.f);
	EXPECT_GT (two.loudest (1), 0.f) << "solo off: every track plays again";
}

// A solo set on a track's channel (the header's Solo switch and the mixer's
// both set the channel's "solo" value) leaves the soloed track sounding and
// every other one silent: its own channel stays open, its track stays on its
// channel and plays, and the other channel is muted.
TEST (AudioChannel, ASoloedTrackSoundsAndTheOtherIsSilent)
{
	OwnSoloManager own; // first: the rig's channel registers with it
	AudioChannelRig rig;
	if (!rig.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	TwoTakeTracks two (rig);
	ASSERT_NE (two.channels[1], nullptr);
	auto heard = [&] (int32 i) {
		return !two.channels[i]->getProcessChannel ()->isMuted () && two.tracks[i]->getAudioTrack ()->isConnected () &&
		       two.loudest (i) > 0.f;
	};
	KPXAudioChannel* soloed = two.channels[0];
	const struct
	{
		const char* how;
		std::function<void (bool)> solo;
	} ways[] = {
	    {"the channel's solo value", [&] (bool on) { soloed->findValue ("solo")->setValueAndNotify (on ? 1 : 0); }},
	    {"the mixer's solo parameter",
	     [&] (bool on) { EXPECT_TRUE (soloed->onParameterChanged (PDeviceNode::kSoloTag, on ? 1 : 0)); }},
	};
	for (const auto& way : ways)
	{
		SCOPED_TRACE (way.how);
		EXPECT_TRUE (heard (0));
		EXPECT_TRUE (heard (1));
		way.solo (true);
		EXPECT_TRUE (soloed->isSoloed ());
		EXPECT_TRUE (two.tracks[0]->getAudioTrack ()->isSoloed ());
		EXPECT_TRUE (heard (0)) << "the soloed track sounds";
		EXPECT_TRUE (two.channels[1]->getProcessChannel ()->isMuted ()) << "the other is silent";
		way.solo (false);
		EXPECT_FALSE (own.manager.isSoloActive ());
		EXPECT_TRUE (heard (0));
		EXPECT_TRUE (heard (1)) << "solo off: both sound again";
	}
}

// A solo's mute and the user's own are one mute, as the channel's "mute"
// value (1027, the one the track header's and the strip's Mute switch
// show) and the track's solo bit of the mute in force tell it: on for the
// track a solo silences and off when the solo ends; a track the user muted
// stays muted through the solo and after it. The track's bit and the
// channel's value agree at every step, so nothing has to carry one over to
// the other (a carried value would reach the solo manager as a mute click,
// which during a solo acts on the solo).
TEST (AudioChannel, ASolosMuteAndTheUsersShowAsTheChannelsOneMute)
{
	OwnSoloManager own;
	AudioChannelRig rig;
	TwoTakeTracks two (rig);
	ASSERT_NE (two.channels[1], nullptr);
	UValue* solo = two.channels[0]->findValue ("solo");
	UValue* mute = two.channels[1]->findValue ("mute");
	ASSERT_TRUE (solo && mute);
	EXPECT_EQ (mute->getTag (), PDeviceNode::kMuteTag);
	MAudioTrack* other = two.tracks[1]->getAudioTrack ();
	auto agree = [&] (bool muted, const char* when) {
		EXPECT_EQ (mute->getValue (), muted ? 1 : 0) << when;
		EXPECT_EQ (other->isMuted (), muted) << when << ": the track's bit of the mute in force";
		EXPECT_EQ (two.channels[1]->getProcessChannel ()->isMuted (), muted) << when;
	};
	for (const bool usersMute : {false, true})
	{
		SCOPED_TRACE (usersMute ? "muted by the user first" : "not muted");
		if (usersMute)
			mute->setValueAndNotify (1);
		agree (usersMute, "before the solo");
		solo->setValueAndNotify (1);
		EXPECT_TRUE (two.channels[0]->isSoloed ());
		agree (true, "the other track during the solo");
		EXPECT_EQ (two.channels[0]->findValue ("mute")->getValue (), 0) << "the soloed one sounds";
		solo->setValueAndNotify (0);
		EXPECT_FALSE (own.manager.isSoloActive ());
		agree (usersMute, "after the solo");
		mute->setValueAndNotify (0);
	}
}

// A solo on a channel reaches the output it feeds: the output stays open
// whichever took its bus first, the output or the channels routed to it.
TEST (AudioChannel, ASoloLeavesTheOutputItFeedsOpen)
{
	for (const bool outputFirst : {true, false})
	{
		SCOPED_TRACE (outputFirst ? "output made first" : "output made last");
		OwnSoloManager own;
		{
			IOChannelRig rig {2};
			KPXMixerDevice& mixer = *rig.mixer;
			auto makeOutput = [&] {
				ASSERT_NE (mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true), nullptr);
				rig.root->resumeAllPending ();
			};
			if (outputFirst)
				makeOutput ();
			KPXChannel* made[2] = {mixer.createChannel (0, KPXChannel::kAudioChannel),
			                       mixer.createChannel (1, KPXChannel::kAudioChannel)};
			rig.root->resumeAllPending ();
			if (!outputFirst)
				makeOutput ();
			if (::testing::Test::HasFatalFailure ())
				return;
			KPXChannel* output = mixer.getOutputChannel (0);
			ASSERT_NE (output, nullptr);
			IPtr<KpxOpBus> bus = sharePtr (output->getInputBus ());
			// Made last, the output takes its bus after the channels routed
			// to it (as a project that opens restores them).
			if (!outputFirst)
				output->replaceInputBus (nullptr);
			for (KPXChannel* channel : made)
			{
				ASSERT_NE (channel, nullptr);
				channel->setOutputBus (bus.get ());
			}
			if (!outputFirst)
				output->replaceInputBus (bus.get ());
			rig.root->resumeAllPending ();
			made[0]->findValue ("solo")->setValueAndNotify (1);
			EXPECT_FALSE (made[0]->getProcessChannel ()->isMuted ());
			EXPECT_TRUE (made[1]->getProcessChannel ()->isMuted ());
			EXPECT_FALSE (output->getProcessChannel ()->isMuted ()) << "the output the solo reaches stays open";
			made[0]->findValue ("solo")->setValueAndNotify (0);
			EXPECT_FALSE (output->getProcessChannel ()->isMuted ());
			for (KPXChannel* channel : made)
				mixer.removeChannel (channel);
			rig.root->resumeAllPending ();
		}
	}
}

TEST (AudioChannel, ARouteMadeDuringASoloSpreadsItOnlyDownstream)
{
	// As a project opens: a track's stored solo is applied before its route
	// into the mix is made, the other track's route first.
	OwnSoloManager own;
	IOChannelRig rig {2};
	KPXMixerDevice& mixer = *rig.mixer;
	ASSERT_NE (mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true), nullptr);
	rig.root->resumeAllPending ();
	KPXChannel* made[2] = {mixer.createChannel (0, KPXChannel::kAudioChannel),
	                       mixer.createChannel (1, KPXChannel::kAudioChannel)};
	rig.root->resumeAllPending ();
	KPXChannel* output = mixer.getOutputChannel (0);
	ASSERT_TRUE (made[0] && made[1] && output);
	IPtr<KpxOpBus> bus = sharePtr (output->getInputBus ());
	made[0]->findValue ("solo")->setValueAndNotify (1);
	made[1]->setOutputBus (bus.get ());
	made[0]->setOutputBus (bus.get ());
	rig.root->resumeAllPending ();
	EXPECT_FALSE (made[0]->getProcessChannel ()->isMuted ());
	EXPECT_TRUE (made[1]->getProcessChannel ()->isMuted ()) << "not soloed by the route into the output";
	EXPECT_FALSE (output->getProcessChannel ()->isMuted ());
	made[0]->findValue ("solo")->setValueAndNotify (0);
	for (KPXChannel* channel : {made[0], made[1], output})
		EXPECT_FALSE (channel->getProcessChannel ()->isMuted ()) << "nothing left muted once the solo is off";
	for (KPXChannel* channel : made)
		mixer.removeChannel (channel);
	rig.root->resumeAllPending ();
}

namespace {

/** Two tracks' channels and two groups before the main output: track A
 * reaches the main output by its output bus and group 1 by its first send;
 * track B and both groups feed the main output. */
struct SoloRoutes
{
	OwnSoloManager own; // first: the channels register with it
	IOChannelRig rig {2};
	KPXChannel* a = nullptr;
	KPXChannel* b = nullptr;
	KPXChannel* groups[2] = {};
	KPXChannel* output = nullptr;

	SoloRoutes ()
	{
		KPXMixerDevice& mixer = *rig.mixer;
		EXPECT_NE (mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true), nullptr);
		rig.root->resumeAllPending ();
		a = mixer.createChannel (0, KPXChannel::kAudioChannel);
		b = mixer.createChannel (1, KPXChannel::kAudioChannel);
		groups[0] = mixer.createChannel (2, KPXChannel::kGroupChannel);
		groups[1] = mixer.createChannel (3, KPXChannel::kGroupChannel);
		rig.root->resumeAllPending ();
		output = mixer.getOutputChannel (0);
		if (!a || !b || !groups[0] || !groups[1] || !output || !send ())
			return;
		for (KPXChannel* channel : {a, b, groups[0], groups[1]})
			channel->setOutputBus (output->getInputBus ());
		a->setSendTarget (0, groups[0]->getInputBus ());
		rig.root->resumeAllPending ();
	}
	~SoloRoutes ()
	{
		for (KPXChannel* channel : {a, b, groups[0], groups[1]})
			if (channel)
				rig.mixer->removeChannel (channel);
		rig.root->resumeAllPending ();
	}
	bool ready () const { return a && b && groups[0] && groups[1] && output; }
	ASendSlot* send () const
	{
		ASlotFolder* sends = a ? a->getSendFolder () : nullptr;
		return sends ? FCast<ASendSlot> (static_cast<FObject*> (sends->getSlot (0))) : nullptr;
	}
	/** The user's switch (the strip's control binds the "on" value). */
	void switchSend (bool on)
	{
		UValue* value = send ()->getValueByPath ("on");
		ASSERT_NE (value, nullptr);
		value->setValueAndNotify (on ? 1 : 0);
	}
	static bool open (KPXChannel* channel) { return !channel->getProcessChannel ()->isMuted (); }
};

} // namespace

// While track A is soloed, a group stays open exactly while a switched-on
// send of A reaches it, whatever changes the send during the solo: the
// user's switch, another bus, or the bus going away under the send (the
// core drops the taps into a bus that goes). A group the solo no longer
// reaches is solo-muted again; the main output, still fed by A, stays open.
TEST (AudioChannel, AGroupStaysOpenInASoloWhileASwitchedOnSendReachesIt)
{
	const struct
	{
		const char* what;
		bool sendOn; ///< before the solo
		std::function<void (SoloRoutes&)> during;
		bool firstOpen, secondOpen;
	} cases[] = {
	    {"a switched-on send", true, nullptr, true, false},
	    {"a switched-off send", false, nullptr, false, false},
	    {"switched off during the solo", true, [] (SoloRoutes& r) { r.switchSend (false); }, false, false},
	    {"switched on during the solo", false, [] (SoloRoutes& r) { r.switchSend (true); }, true, false},
	    {"moved to the other group", true,
	     [] (SoloRoutes& r) { EXPECT_TRUE (r.a->setSendTarget (0, r.groups[1]->getInputBus ())); }, false, true},
	    {"its bus dropped by the core", true,
	     [] (SoloRoutes& r) { KpxOpBus::dropSendersToBus (r.groups[0]->getInputBus ()); }, false, false},
	    {"the output bus into the group too, then back", true,
	     [] (SoloRoutes& r) {
		     r.a->setOutputBus (r.groups[0]->getInputBus ());
		     r.a->setOutputBus (r.output->getInputBus ());
	     },
	     true, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		SoloRoutes r;
		ASSERT_TRUE (r.ready () && r.send ());
		r.switchSend (c.sendOn);
		r.rig.root->resumeAllPending ();
		r.a->findValue ("solo")->setValueAndNotify (1);
		if (c.during)
			c.during (r);
		r.rig.root->resumeAllPending ();
		EXPECT_TRUE (SoloRoutes::open (r.a));
		EXPECT_FALSE (SoloRoutes::open (r.b)) << "the other track is solo-muted";
		EXPECT_TRUE (SoloRoutes::open (r.output)) << "the main output A feeds";
		EXPECT_EQ (SoloRoutes::open (r.groups[0]), c.firstOpen) << "group 1";
		EXPECT_EQ (SoloRoutes::open (r.groups[1]), c.secondOpen) << "group 2";
		EXPECT_EQ (r.groups[0]->isSoloed (), c.firstOpen);
		r.a->findValue ("solo")->setValueAndNotify (0);
		EXPECT_FALSE (r.own.manager.isSoloActive ());
		for (KPXChannel* channel : {r.a, r.b, r.groups[0], r.groups[1], r.output})
			EXPECT_TRUE (SoloRoutes::open (channel)) << "nothing left muted once the solo is off";
	}
}

namespace {

/** The mixer's channels' solo links ("i<j": channel j lists i as a solo
 * source; mixer order), each channel's solo word and engine mute. */
std::string soloState (KPXMixerDevice& mixer)
{
	std::string out;
	for (int32 j = 0; j < mixer.countAllChannels (); j++)
	{
		KPXChannel* fed = mixer.getChannel (j);
		for (int32 i = 0; i < mixer.countAllChannels (); i++)
			if (KPXChannel* feeder = mixer.getChannel (i); feeder != fed && fed->hasSource (feeder))
				out += std::to_string (i) + "<" + std::to_string (j) + " ";
		out += "[" + std::to_string (fed->getSoloState ()) + (fed->getProcessChannel ()->isMuted () ? "m] " : "] ");
	}
	return out;
}

/** The links the routes ask for, as pairs of mixer indices (feeder, fed):
 * fed lists feeder where feeder's output bus or a switched-on send of it is
 * a group, effect or output bus that is fed's input bus or one of its
 * sub-buses (both of kinds that take part in solo). Read from the buses
 * alone, never from the links. */
std::vector<std::pair<int32, int32>> routeEdges (KPXMixerDevice& mixer)
{
	auto groupLike = [] (const KpxOpBus* bus)
	{
		const int32 type = bus ? bus->getBusType () : -1;
		return type == KpxBusType::kGroup || type == KpxBusType::kEffectReturn || type == KpxBusType::kOutput;
	};
	std::vector<std::pair<int32, int32>> edges;
	for (int32 j = 0; j < mixer.countAllChannels (); j++)
	{
		KPXChannel* fed = mixer.getChannel (j);
		const KpxOpBus* input = fed->getInputBus ();
		for (int32 i = 0; i < mixer.countAllChannels (); i++)
		{
			KPXChannel* feeder = mixer.getChannel (i);
			if (feeder == fed || !input || !KPXChannel::isSoloKind (feeder->getKind ()) ||
			    !KPXChannel::isSoloKind (fed->getKind ()))
				continue;
			std::vector<const KpxOpBus*> targets{feeder->getOutputBus ()};
			ASlotFolder* sends = feeder->getSendFolder ();
			for (int32 s = 0; sends && s < sends->count (); s++)
				if (ASlot* send = sends->getSlot (s); send && send->isOn ())
					targets.push_back (feeder->getSendTarget (s));
			if (std::any_of (targets.begin (), targets.end (),
			                 [&] (const KpxOpBus* t) { return groupLike (t) && input->containsBus (t); }))
				edges.emplace_back (i, j);
		}
	}
	return edges;
}

/** routeEdges as soloState writes its links. */
std::string linksByRoutes (KPXMixerDevice& mixer)
{
	std::string out;
	for (const auto& [i, j] : routeEdges (mixer))
		out += std::to_string (i) + "<" + std::to_string (j) + " ";
	return out;
}

/** soloState's links alone. */
std::string linksOf (const std::string& state)
{
	std::string out;
	size_t at = 0;
	while (at < state.size ())
	{
		const size_t end = state.find (' ', at);
		const std::string word = state.substr (at, end - at);
		if (word.find ('<') != std::string::npos)
			out += word + " ";
		at = end + 1;
	}
	return out;
}

} // namespace

// A channel's solo links are synced only with the channels whose link
// changes (each new channel used to ask every other one for its routes):
// after every kind of route change the links are exactly what the routes
// ask for, and the track channels lent in one batch come out with the same links, solo,
// solo defeat and mutes as lent one at a time.
TEST (AudioChannel, SoloLinksAreWhatTheRoutesSayAfterEveryChangeAndInABatch)
{
	auto session = [] (bool batch) {
		SoloRoutes r;
		EXPECT_TRUE (r.ready ());
		if (!r.ready ())
			return std::string ();
		KPXMixerDevice& mixer = *r.rig.mixer;
		auto check = [&] (const char* what) {
			SCOPED_TRACE (what);
			EXPECT_EQ (linksOf (soloState (mixer)), linksByRoutes (mixer));
		};
		check ("routed");
		r.a->findValue ("solo")->setValueAndNotify (1);
		IPtr<KpxOpBus> group = sharePtr (r.groups[0]->getInputBus ());
		r.groups[0]->replaceInputBus (nullptr);
		check ("a group's input taken away: nothing links there");
		r.groups[0]->replaceInputBus (group.get ());
		check ("and given back: its feeders link again");
		r.switchSend (false);
		check ("the send switched off");
		r.switchSend (true);
		r.b->setOutputBus (r.groups[1]->getInputBus ());
		check ("a track's output into the other group");
		// Track channels lent from stored settings: soloed, defeated, plain.
		auto stored = [&] (const char8* value) {
			auto attributes = adoptPtr (new FAttributes);
			KPXChannel* source = mixer.createChannel (mixer.getAudioChannelCount (), KPXChannel::kAudioChannel);
			r.rig.root->resumeAllPending ();
			if (value)
				source->findValue (value)->setValue (1);
			EXPECT_TRUE (source->storeAttributes (*attributes));
			mixer.removeChannel (source);
			r.rig.root->resumeAllPending ();
			return attributes;
		};
		IPtr<FAttributes> settings[3] = {stored ("solo"), stored ("soloDefeat"), stored (nullptr)};
		if (batch)
			mixer.beginChannelBatch ();
		std::vector<KPXChannel*> lent;
		for (int32 i = 0; i < 6; i++)
			if (FUnknown* channel = mixer.obtainTrackChannel (mixer.getAudioChannelCount (), settings[i % 3].get ()))
			{
				lent.push_back (FCast<KPXChannel> (static_cast<FObject*> (channel)));
				channel->release ();
			}
		if (batch)
			mixer.endChannelBatch ();
		r.rig.root->resumeAllPending ();
		EXPECT_EQ (lent.size (), 6u);
		check ("track channels lent");
		const std::string state = soloState (mixer);
		for (KPXChannel* channel : lent)
			mixer.removeChannel (channel);
		r.rig.root->resumeAllPending ();
		check ("and removed");
		return state;
	};
	const std::string oneByOne = session (false);
	EXPECT_NE (linksOf (oneByOne), "") << "links made";
	EXPECT_EQ (session (true), oneByOne) << "a batch against one at a time";
}

namespace {

/** A mix to edit during a solo: tracks A and B, groups G1 and G2, effect
 * return F, all into the main output O; A's first send into G1, B's into
 * F, both switched on. Beside the mixer it keeps what the user did (the
 * solos switched on, the own mutes, the defeats) and works out from that
 * and the routes alone which channels a solo keeps open. */
struct SoloGraph
{
	OwnSoloManager own; // first: the channels register with it
	IOChannelRig rig {2};
	KPXMixerDevice& mixer = *rig.mixer;
	KPXChannel* output = nullptr;
	std::map<std::string, KPXChannel*> named;
	std::set<KPXChannel*> direct, ownMute, defeated;
	/** Channels whose spread solo the user switched off (by Solo or Mute):
	 * off while the solos hold, until a solo switched on reaches them. */
	std::set<KPXChannel*> declined;
	/** Link groups of two whose solo and mute are linked ("mute" included):
	 * a click on one is the same click on the other where its value
	 * differs. */
	/** Channel linking as the program runs it, the link groups' mode. */
	struct Linking
	{
		uitest::HeadlessScope scope;
		UController controller {0};
		mixertest::ChannelLinkingScope scopeOfLinks {PMixerValueSynchronizer::kLinkGroups};
	};
	std::unique_ptr<Linking> linking;
	std::map<KPXChannel*, KPXChannel*> partners;
	void link (const char* a, const char* b)
	{
		if (!linking)
			linking = std::make_unique<Linking> ();
		PMixerGroup* group = createLinkGroup ({(*this)[a], (*this)[b]}, "Pair", true);
		ASSERT_NE (group, nullptr);
		setLinkCategory (group, "mute", true);
		partners[(*this)[a]] = (*this)[b];
		partners[(*this)[b]] = (*this)[a];
	}
	KPXChannel* partnerOf (KPXChannel* channel) const
	{
		auto it = partners.find (channel);
		return it != partners.end () && mixer.indexOfChannel (it->second) >= 0 ? it->second : nullptr;
	}

	SoloGraph ()
	{
		EXPECT_NE (mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true), nullptr);
		rig.root->resumeAllPending ();
		output = mixer.getOutputChannel (0);
		named["O"] = output;
		add ("A", KPXChannel::kAudioChannel);
		add ("B", KPXChannel::kAudioChannel);
		add ("G1", KPXChannel::kGroupChannel);
		add ("G2", KPXChannel::kGroupChannel);
		add ("F", KPXChannel::kEffectChannel);
		if (!ready ())
			return;
		send ("A", 0, "G1");
		send ("B", 0, "F");
	}
	~SoloGraph ()
	{
		linking.reset ();
		for (int32 i = mixer.countAllChannels () - 1; i >= 0; i--)
			if (KPXChannel* channel = mixer.getChannel (i);
			    channel && channel != output && channel->getKind () != KPXChannel::kInputChannel)
				mixer.removeChannel (channel);
		rig.root->resumeAllPending ();
	}
	bool ready () const
	{
		for (const char* name : {"O", "A", "B", "G1", "G2", "F"})
			if (!named.count (name) || !named.at (name))
				return false;
		return true;
	}
	KPXChannel* operator[] (const std::string& name) const { return named.count (name) ? named.at (name) : nullptr; }
	KpxOpBus* busOf (const char* name) const { return name ? (*this)[name]->getInputBus () : nullptr; }
	/** A channel made as the mixer makes it, into the main output. */
	KPXChannel* add (const std::string& name, int32 kind)
	{
		KPXChannel* channel = mixer.createChannel (mixer.getChannelCountOfKind (kind) + 1, kind);
		rig.root->resumeAllPending ();
		if (channel && output)
			channel->setOutputBus (output->getInputBus ());
		rig.root->resumeAllPending ();
		named[name] = channel;
		return channel;
	}
	void remove (const std::string& name)
	{
		KPXChannel* channel = named[name];
		direct.erase (channel);
		ownMute.erase (channel);
		defeated.erase (channel);
		declined.erase (channel);
		if (KPXChannel* partner = partnerOf (channel))
			partners.erase (partner);
		partners.erase (channel);
		named.erase (name);
		mixer.removeChannel (channel);
		rig.root->resumeAllPending ();
	}
	/** A track's channel removed with its settings kept, as removing the
	 * track keeps them for its undoing. */
	struct Kept
	{
		IPtr<FAttributes> settings;
		bool soloed, muted, defeated;
	};
	std::map<std::string, Kept> kept;
	void removeKeeping (const std::string& name)
	{
		KPXChannel* channel = named[name];
		auto settings = adoptPtr (new FAttributes);
		EXPECT_TRUE (channel->storeAttributes (*settings));
		kept[name] = {settings, direct.count (channel) && !defeated.count (channel), ownMute.count (channel) != 0,
		              defeated.count (channel) != 0};
		remove (name);
	}
	/** The undoing: a channel lent for the track with the settings kept.
	 * A solo the user switched on there comes back as the user's; one that
	 * spread there comes back where the user's solos reach it once its
	 * routes are made; its own mute and defeat as they were. */
	KPXChannel* giveBack (const std::string& name)
	{
		const Kept was = kept[name];
		FUnknown* lent = mixer.obtainTrackChannel (mixer.getAudioChannelCount (), was.settings.get ());
		EXPECT_NE (lent, nullptr);
		if (!lent)
			return nullptr;
		auto* channel = FCast<KPXChannel> (static_cast<FObject*> (lent));
		lent->release ();
		rig.root->resumeAllPending ();
		named[name] = channel;
		if (was.soloed)
			direct.insert (channel);
		if (was.muted)
			ownMute.insert (channel);
		if (was.defeated)
			defeated.insert (channel);
		route (name.c_str (), "O");
		return channel;
	}
	/** A send of from into to's bus (none: taken away), switched on. */
	void send (const char* from, int32 index, const char* to)
	{
		KPXChannel* channel = (*this)[from];
		EXPECT_TRUE (channel->setSendTarget (index, busOf (to)));
		switchSend (from, index, true);
	}
	void switchSend (const char* from, int32 index, bool on)
	{
		ASlotFolder* sends = (*this)[from]->getSendFolder ();
		ASlot* slot = sends ? sends->getSlot (index) : nullptr;
		UValue* value = slot ? slot->getValueByPath ("on") : nullptr;
		ASSERT_NE (value, nullptr);
		value->setValueAndNotify (on ? 1 : 0);
		rig.root->resumeAllPending ();
	}
	void route (const char* from, const char* to)
	{
		(*this)[from]->setOutputBus (busOf (to));
		rig.root->resumeAllPending ();
	}

	//--- the user's switches, as the strips set the values
	void click (KPXChannel* channel, const char8* value, bool on)
	{
		UValue* clicked = channel->findValue (value);
		// An automatable switch (Mute) is clicked inside an edit, as the
		// strip's control does: the synchronizer links it at the edit.
		const bool bracket = linking && (clicked->getFlags () & UValueFlags::kNotifyTargetOnEdits);
		if (bracket)
			clicked->beginEdit ();
		clicked->setValueAndNotify (on ? 1 : 0);
		if (bracket)
			clicked->endEdit (true);
		rig.root->resumeAllPending ();
		// The next click links again (after five idle passes of the
		// synchronizer; one right after another is taken for an echo).
		if (linking)
			linking->scopeOfLinks.idle (6);
	}
	/** Whether the recomputation shows a channel soloed, or muted. */
	bool soloedNow (KPXChannel* channel) const
	{
		return soloedByRoutes ().count (channel) && !defeated.count (channel);
	}
	bool mutedNow (KPXChannel* channel) const
	{
		const bool any = !soloedByRoutes ().empty ();
		return defeated.count (channel) || !any ? ownMute.count (channel) != 0 : !soloedNow (channel);
	}
	void solo (const char* name, bool on)
	{
		KPXChannel* channel = (*this)[name];
		// A linked channel whose Solo differs is switched too, first (the
		// synchronizer hears the click before the channel does): on, as
		// the user's; off, its own solo or a spread one switched off.
		if (KPXChannel* partner = partnerOf (channel); partner && soloedNow (partner) != on)
		{
			if (on)
				asked (partner);
			else if (!direct.erase (partner))
				declined.insert (partner);
		}
		if (on)
			asked (channel);
		else
			direct.erase (channel);
		click (channel, "solo", on);
		forgetDeclinesOnceNoSolo ();
	}
	/** The Solo of a channel soloed only by a spread, switched off. */
	void switchOff (const char* name)
	{
		KPXChannel* channel = (*this)[name];
		EXPECT_TRUE (soloedByRoutes ().count (channel) && !direct.count (channel)) << name << ": soloed by a spread";
		declined.insert (channel);
		click (channel, "solo", false);
	}
	/** A solo switched on at channel: it asks anew for all it reaches. */
	void asked (KPXChannel* channel)
	{
		direct.insert (channel);
		for (KPXChannel* n : reachOf (channel))
			declined.erase (n);
	}
	void forgetDeclinesOnceNoSolo ()
	{
		if (!active ())
			declined.clear ();
	}
	void defeat (const char* name, bool on)
	{
		KPXChannel* channel = (*this)[name];
		if (on)
		{
			defeated.insert (channel);
			direct.erase (channel);
		}
		else
		{
			defeated.erase (channel);
			declined.erase (channel);
		}
		click (channel, "soloDefeat", on);
		forgetDeclinesOnceNoSolo ();
	}
	/** A click on the Mute switch: during a solo, on a channel that is not
	 * defeated, it acts on the solo (unmuting a solo-muted channel solos
	 * it, muting a soloed one releases its solo); the mute itself holds
	 * once no solo is left. */
	void muteClick (const char* name)
	{
		KPXChannel* channel = (*this)[name];
		const bool mute = channel->getMuteValue ().getValue () == 0;
		// A linked channel whose Mute differs is clicked too, first.
		if (KPXChannel* partner = partnerOf (channel); partner && mutedNow (partner) != mute)
			muteSwitched (partner, mute);
		muteSwitched (channel, mute);
		click (channel, "mute", mute);
		forgetDeclinesOnceNoSolo ();
	}
	/** What a Mute switched to mute does to the user's switches. */
	void muteSwitched (KPXChannel* channel, bool mute)
	{
		const std::string name = nameOf (channel);
		if (active () && !defeated.count (channel))
		{
			if (mute && direct.count (channel))
				direct.erase (channel);
			else if (mute)
			{
				// A spread solo muted: switched off as by its Solo.
				EXPECT_TRUE (soloedByRoutes ().count (channel)) << name << ": the table mutes only a soloed channel";
				declined.insert (channel);
			}
			else
				asked (channel);
		}
		if (!active () || defeated.count (channel))
			mute ? (void)ownMute.insert (channel) : (void)ownMute.erase (channel);
	}
	void releaseAll ()
	{
		// The latest first, as a user undoes them.
		std::vector<std::string> soloed;
		for (const auto& [name, channel] : named)
			if (direct.count (channel))
				soloed.push_back (name);
		for (auto it = soloed.rbegin (); it != soloed.rend (); ++it)
			solo (it->c_str (), false);
	}
	bool active () const
	{
		for (KPXChannel* channel : direct)
			if (!defeated.count (channel))
				return true;
		return false;
	}

	//--- from scratch
	std::string nameOf (KPXChannel* channel) const
	{
		for (const auto& [name, each] : named)
			if (each == channel)
				return name;
		return "#" + std::to_string (mixer.indexOfChannel (channel));
	}
	/** What holds now: "name:s" soloed, "name:m" muted, "name:-" open, for
	 * every channel that takes part in solo; a defeated channel's solo is
	 * not shown (its solo switch is off, whatever spreads through it). */
	std::string actual () const
	{
		std::map<std::string, std::string> out;
		for (int32 i = 0; i < mixer.countAllChannels (); i++)
			if (KPXChannel* channel = mixer.getChannel (i); KPXChannel::isSoloKind (channel->getKind ()))
			{
				const bool muted = channel->getProcessChannel ()->isMuted ();
				const bool soloed = channel->isSoloed () && !defeated.count (channel);
				out[nameOf (channel)] = soloed && muted ? "s+m" : soloed ? "s" : muted ? "m" : "-";
			}
		return join (out);
	}
	/** What should hold: a solo the user switched on keeps open the channel
	 * itself, everything its routes reach onwards and everything routed
	 * into it backwards; a channel the user muted is not opened by a solo
	 * it did not start (the walk goes on through it). While any solo holds
	 * the rest is muted; a defeated channel keeps its own mute alone; with
	 * no solo every channel has its own mute. */
	std::string expected () const
	{
		const std::set<KPXChannel*> soloed = soloedByRoutes ();
		const bool any = !soloed.empty ();
		std::map<std::string, std::string> out;
		for (int32 i = 0; i < mixer.countAllChannels (); i++)
			if (KPXChannel* channel = mixer.getChannel (i); KPXChannel::isSoloKind (channel->getKind ()))
			{
				const bool isDefeated = defeated.count (channel) != 0;
				const bool isSoloed = soloed.count (channel) && !isDefeated;
				const bool muted = isDefeated || !any ? ownMute.count (channel) != 0 : !isSoloed;
				out[nameOf (channel)] = isSoloed && muted ? "s+m" : isSoloed ? "s" : muted ? "m" : "-";
			}
		return join (out);
	}
	std::set<KPXChannel*> soloedByRoutes () const
	{
		std::set<KPXChannel*> soloed;
		for (KPXChannel* start : direct)
		{
			if (defeated.count (start) || mixer.indexOfChannel (start) < 0)
				continue;
			soloed.insert (start);
			for (KPXChannel* next : reachOf (start))
				if (!ownMute.count (next) && !declined.count (next))
					soloed.insert (next);
		}
		return soloed;
	}
	/** Every channel a solo at start reaches along the routes (onwards,
	 * backwards), through whatever it does not open. */
	std::set<KPXChannel*> reachOf (KPXChannel* start) const
	{
		std::vector<KPXChannel*> channels;
		for (int32 i = 0; i < mixer.countAllChannels (); i++)
			channels.push_back (mixer.getChannel (i));
		const auto edges = routeEdges (mixer);
		std::set<KPXChannel*> reached {start};
		for (const bool down : {true, false})
		{
			std::set<KPXChannel*> seen {start};
			std::vector<KPXChannel*> queue {start};
			while (!queue.empty ())
			{
				KPXChannel* at = queue.back ();
				queue.pop_back ();
				for (const auto& [feeder, fed] : edges)
					if (KPXChannel* next = channels[down ? fed : feeder];
					    channels[down ? feeder : fed] == at && seen.insert (next).second)
					{
						reached.insert (next);
						queue.push_back (next);
					}
			}
		}
		return reached;
	}
	static std::string join (const std::map<std::string, std::string>& states)
	{
		std::string out;
		for (const auto& [name, state] : states)
			out += name + ":" + state + " ";
		return out;
	}
	void check (const std::string& what)
	{
		SCOPED_TRACE (what);
		EXPECT_EQ (actual (), expected ());
		EXPECT_EQ (own.manager.isSoloActive (), active ());
		int32 soloed = 0;
		for (int32 i = 0; i < own.manager.countHandlers (); i++)
			if (own.manager.getHandler (i)->isSoloed ())
				soloed++;
		EXPECT_EQ (own.manager.getSoloCount (), soloed) << "the solos counted are the handlers soloed";
	}
};

} // namespace

// A track channel's stored solo says whether the user switched it on there
// or it spread there ("SoloFlag" 0x10 or 0x20, bits a reader of bits 0 and
// 3 alone passes over); a set of an older writer, with neither, comes back
// soloed as the track's own, as it always did.
TEST (AudioChannel, AStoredSoloTellsTheUsersFromASpreadOne)
{
	auto storedFlag = [] (KPXChannel* channel) {
		auto settings = adoptPtr (new FAttributes);
		EXPECT_TRUE (channel->storeAttributes (*settings));
		int32 flag = 0, solo = 0;
		settings->getInt32 ("SoloFlag", flag);
		settings->getInt32 ("Solo", solo);
		return std::make_pair (solo, flag & (KPXChannel::kStoredUsersSolo | KPXChannel::kStoredSpreadSolo));
	};
	{
		SoloGraph g;
		ASSERT_TRUE (g.ready ());
		g.solo ("G1", true);
		EXPECT_EQ (storedFlag (g["A"]), std::make_pair (1, KPXChannel::kStoredSpreadSolo)) << "spread from G1";
		EXPECT_EQ (storedFlag (g["B"]), std::make_pair (0, 0));
		g.solo ("A", true);
		EXPECT_EQ (storedFlag (g["A"]), std::make_pair (1, KPXChannel::kStoredSpreadSolo)) << "a switch on a spread solo is none";
		g.solo ("B", true);
		EXPECT_EQ (storedFlag (g["B"]), std::make_pair (1, KPXChannel::kStoredUsersSolo)) << "the user's";
		g.direct.erase (g["A"]);
		g.releaseAll ();
	}
	SoloGraph g;
	ASSERT_TRUE (g.ready ());
	g.solo ("G1", true);
	g.removeKeeping ("A");
	FAttributes& older = *g.kept["A"].settings;
	int32 flag = 0;
	older.getInt32 ("SoloFlag", flag);
	older.setInt ("SoloFlag", flag & ~(KPXChannel::kStoredUsersSolo | KPXChannel::kStoredSpreadSolo));
	g.kept["A"].soloed = true; // an older set's solo is the track's own
	ASSERT_NE (g.giveBack ("A"), nullptr);
	g.send ("A", 0, "G1");
	g.check ("an older set lent back");
	g.releaseAll ();
	g.check ("released");
}

// Every edit of the mix made while solos, defeats and mutes hold leaves
// each channel's solo and mute exactly what a recomputation from the
// routes and the user's switches gives, and so do the switches after it
// and the edit's undoing.
TEST (AudioChannel, SoloAndMuteAreWhatTheRoutesGiveThroughEveryEdit)
{
	using Step = std::function<void (SoloGraph&)>;
	const struct
	{
		const char* what;
		Step edit, undo;
	} edits[] = {
	    {"G1's input bus taken away and given back", [] (SoloGraph& g) { g["G1"]->replaceInputBus (nullptr); },
	     nullptr},
	    {"A's send moved to G2", [] (SoloGraph& g) { g.send ("A", 0, "G2"); },
	     [] (SoloGraph& g) { g.send ("A", 0, "G1"); }},
	    {"A's send switched off", [] (SoloGraph& g) { g.switchSend ("A", 0, false); },
	     [] (SoloGraph& g) { g.switchSend ("A", 0, true); }},
	    {"A's send taken away", [] (SoloGraph& g) { g.send ("A", 0, nullptr); },
	     [] (SoloGraph& g) { g.send ("A", 0, "G1"); }},
	    {"B's output into G2", [] (SoloGraph& g) { g.route ("B", "G2"); }, [] (SoloGraph& g) { g.route ("B", "O"); }},
	    {"A's output into G1", [] (SoloGraph& g) { g.route ("A", "G1"); }, [] (SoloGraph& g) { g.route ("A", "O"); }},
	    {"G1's output into G2", [] (SoloGraph& g) { g.route ("G1", "G2"); },
	     [] (SoloGraph& g) { g.route ("G1", "O"); }},
	    {"a track added into the output and G1",
	     [] (SoloGraph& g) {
		     g.add ("C", KPXChannel::kAudioChannel);
		     g.send ("C", 0, "G1");
	     },
	     [] (SoloGraph& g) { g.remove ("C"); }},
	    {"a group added, B's second send into it",
	     [] (SoloGraph& g) {
		     g.add ("G3", KPXChannel::kGroupChannel);
		     g.send ("B", 1, "G3");
	     },
	     [] (SoloGraph& g) { g.remove ("G3"); }},
	    {"an effect return added, A's second send into it",
	     [] (SoloGraph& g) {
		     g.add ("F2", KPXChannel::kEffectChannel);
		     g.send ("A", 1, "F2");
	     },
	     [] (SoloGraph& g) { g.remove ("F2"); }},
	    {"B's track removed, its channel kept for the undoing", [] (SoloGraph& g) { g.removeKeeping ("B"); },
	     [] (SoloGraph& g) {
		     if (g.giveBack ("B"))
			     g.send ("B", 0, "F");
	     }},
	    {"A's track removed, its channel kept for the undoing", [] (SoloGraph& g) { g.removeKeeping ("A"); },
	     [] (SoloGraph& g) {
		     if (g.giveBack ("A"))
			     g.send ("A", 0, "G1");
	     }},
	    // Listening goes to the listen bus: no solo or mute changes.
	    {"A listened to", [] (SoloGraph& g) { g.click (g["A"], "listen", true); },
	     [] (SoloGraph& g) { g.click (g["A"], "listen", false); }},
	    {"F removed", [] (SoloGraph& g) { g.remove ("F"); },
	     [] (SoloGraph& g) {
		     g.add ("F", KPXChannel::kEffectChannel);
		     g.send ("B", 0, "F");
	     }},
	    {"G1 removed", [] (SoloGraph& g) { g.remove ("G1"); },
	     [] (SoloGraph& g) {
		     g.add ("G1", KPXChannel::kGroupChannel);
		     g.send ("A", 0, "G1");
	     }},
	};
	const struct
	{
		const char* what;
		Step setUp;
	} setUps[] = {
	    {"no solo, B muted", [] (SoloGraph& g) { g.muteClick ("B"); }},
	    {"A soloed", [] (SoloGraph& g) { g.solo ("A", true); }},
	    {"G1 soloed", [] (SoloGraph& g) { g.solo ("G1", true); }},
	    {"B soloed", [] (SoloGraph& g) { g.solo ("B", true); }},
	    {"G1 defeated, A soloed",
	     [] (SoloGraph& g) {
		     g.defeat ("G1", true);
		     g.solo ("A", true);
	     }},
	    {"G2 muted, A soloed",
	     [] (SoloGraph& g) {
		     g.muteClick ("G2");
		     g.solo ("A", true);
	     }},
	    {"B muted, A soloed",
	     [] (SoloGraph& g) {
		     g.muteClick ("B");
		     g.solo ("A", true);
	     }},
	    // (A solo switched on where a spread put one is no switch: the
	    // channel's Solo already shows on.)
	    {"G1 soloed, then B",
	     [] (SoloGraph& g) {
		     g.solo ("G1", true);
		     g.solo ("B", true);
	     }},
	    {"B soloed, then G1",
	     [] (SoloGraph& g) {
		     g.solo ("B", true);
		     g.solo ("G1", true);
	     }},
	    {"A and B soloed",
	     [] (SoloGraph& g) {
		     g.solo ("A", true);
		     g.solo ("B", true);
	     }},
	    // Spread solos the user switched off.
	    {"A soloed, G1's Solo switched off",
	     [] (SoloGraph& g) {
		     g.solo ("A", true);
		     g.switchOff ("G1");
	     }},
	    {"G1 soloed, A's Mute clicked",
	     [] (SoloGraph& g) {
		     g.solo ("G1", true);
		     g.muteClick ("A");
	     }},
	    // A link group whose solo and mute are linked ("mute" included).
	    {"A and B linked, A soloed",
	     [] (SoloGraph& g) {
		     g.link ("A", "B");
		     g.solo ("A", true);
	     }},
	    {"A and B linked, G1 soloed",
	     [] (SoloGraph& g) {
		     g.link ("A", "B");
		     g.solo ("G1", true);
	     }},
	    {"A and B linked, B muted, G1 soloed",
	     [] (SoloGraph& g) {
		     g.link ("A", "B");
		     g.muteClick ("B");
		     g.solo ("G1", true);
	     }},
	    // B's solo reaches O only through G1, which A's solo holds: the
	    // spread stops there.
	    {"B into G1 alone, A soloed, O's Solo switched off, then B soloed",
	     [] (SoloGraph& g) {
		     g.route ("B", "G1");
		     g.switchSend ("B", 0, false);
		     g.solo ("A", true);
		     g.switchOff ("O");
		     g.solo ("B", true);
	     }},
	};
	for (const auto& edit : edits)
		for (const auto& setUp : setUps)
		{
			SCOPED_TRACE (std::string (edit.what) + ", " + setUp.what);
			SoloGraph g;
			ASSERT_TRUE (g.ready ());
			// G1's own bus, for the edit that takes it away.
			IPtr<KpxOpBus> g1Bus = sharePtr (g.busOf ("G1"));
			setUp.setUp (g);
			g.check ("set up");
			edit.edit (g);
			g.check ("edited");
			// The solos released, the latest first, and switched on again.
			auto releaseAndAgain = [&g] (const std::string& when) {
				const std::set<KPXChannel*> soloed = g.direct;
				g.releaseAll ();
				g.check (when + ", the solos released");
				for (const auto& [name, channel] : std::map<std::string, KPXChannel*> (g.named))
					if (soloed.count (channel))
						g.solo (name.c_str (), true);
				g.check (when + ", soloed again");
			};
			releaseAndAgain ("edited");
			// (B's mute, or F's where B is gone.)
			const char* clicked = g["B"] ? "B" : "F";
			g.muteClick (clicked);
			g.check ("a mute clicked");
			g.muteClick (clicked);
			g.check ("and again");
			const bool wasDefeated = g.defeated.count (g["G2"]) != 0;
			g.defeat ("G2", !wasDefeated);
			g.check ("G2's defeat switched");
			g.defeat ("G2", wasDefeated);
			g.check ("and back");
			if (edit.undo)
				edit.undo (g);
			else
				g["G1"]->replaceInputBus (g1Bus.get ());
			g.rig.root->resumeAllPending ();
			g.check ("undone");
			releaseAndAgain ("undone");
			edit.edit (g);
			g.check ("redone");
			g.releaseAll ();
			g.check ("all released");
		}
}

