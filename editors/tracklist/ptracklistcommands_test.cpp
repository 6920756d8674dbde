#include "editors/tracklist/ptracklist.h"
#include "editors/tracklist/editgrouptestsupport.h"

#include "audio/tracks/maudiotrack.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "framework/actions/gaction.h"
#include "model/commands/commandtestsupport.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtracklist.h"
#include "transport/solo/psolomanager.h"
#include "transport/transport_testsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/controls/uscale.h"
#include "ui/desktop/udesktop.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/uviewtestsupport.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "framework/actions/gactionprocessor.h"

using namespace commandtest;

namespace {

/** A mixer channel as the track list sees it: its switches by name; a
 * channel linked to another follows that one's mute and solo. */
struct SwitchChannel : FController
{
	UIntValue solo, mute, recordEnable, monitor, soloDefeat;
	SwitchChannel* follows = nullptr; ///< the partner whose mute and solo this one takes over
	SwitchChannel* follower = nullptr;
	int32 switched = 0; ///< changes of any switch

	SwitchChannel ()
	{
		for (UIntValue* v : {&solo, &mute, &recordEnable, &monitor, &soloDefeat})
			v->setTarget (this, 0, false);
	}
	~SwitchChannel () override
	{
		for (UIntValue* v : {&solo, &mute, &recordEnable, &monitor, &soloDefeat})
			v->setTarget (nullptr, 0, false);
	}
	UValue* findValue (const char8* name) override
	{
		const std::pair<const char8*, UIntValue*> named[] = {
		    {"solo", &solo}, {"mute", &mute}, {"recordEnable", &recordEnable}, {"monitor", &monitor}, {"soloDefeat", &soloDefeat}};
		for (const auto& [n, v] : named)
			if (std::strcmp (name, n) == 0)
				return v;
		return nullptr;
	}
	void updateFrom (CmObject* sender, int32 message) override
	{
		if (message != UValueFlags::kValueChanged)
			return;
		switched++;
		if (follower && (sender == &mute || sender == &solo))
		{
			UIntValue& mine = sender == &mute ? follower->mute : follower->solo;
			if (mine.getValue () != static_cast<UValue*> (sender)->getValue ())
				mine.setValueAndNotify (static_cast<UValue*> (sender)->getValue ());
		}
	}
};

/** Tracks A, B (from the project) and audio tracks whose devices are
 * switch channels. */
struct SwitchProject : Project
{
	struct Row
	{
		MAudioTrackEvent* track;
		IPtr<SwitchChannel> channel;
	};
	std::vector<Row> audio;

	explicit SwitchProject (int32 count)
	{
		for (int32 i = 0; i < count; i++)
		{
			auto* track = new MAudioTrackEvent (root.get (), MTrackConnection (), u"Audio");
			EXPECT_TRUE (root->getTrackList ()->insertChild (track));
			auto channel = adoptPtr (new SwitchChannel);
			track->getAudioTrack ()->setDevice (static_cast<IController*> (channel.get ()));
			audio.push_back ({track, channel});
		}
	}
	~SwitchProject ()
	{
		for (Row& row : audio)
			row.track->getAudioTrack ()->setDevice (nullptr);
	}
};

int32 trackListRunCommand (PTrackList& list, const char8* category, const char8* name, bool checkOnly)
{
	auto action = adoptPtr (new GAction (category, name));
	auto message = adoptPtr (new FMessage (checkOnly ? "CanInterpret" : "Interpret"));
	message->setObject ("Action", action.get (), false);
	return list.handleMessage (message.get ());
}

} // namespace

TEST (PTrackListCommands, ChannelSwitchesActOnTheSelectedTracksOnce)
{
	struct Case
	{
		const char8* command;
		std::vector<int32> before; ///< the switch's value per channel (-1: disabled)
		std::vector<bool> selected;
		int32 answer;
		std::vector<int32> after;
		bool linked = false; ///< channel 1 follows channel 0's mute and solo
	};
	const Case cases[] = {
	    // One muted among three selected: the others muted, it unmuted.
	    {"Mute", {0, 1, 0}, {true, true, true}, 1, {1, 0, 1}},
	    {"Mute", {0, 0, 0}, {false, true, false}, 1, {0, 1, 0}},
	    {"Solo", {1, 0, 0}, {true, false, true}, 1, {0, 0, 1}},
	    {"Monitor", {0, 0, 1}, {true, true, true}, 1, {1, 1, 0}},
	    {"Solo Defeat", {0, 1, 0}, {true, true, false}, 1, {1, 0, 0}},
	    // A track without an input cannot be armed: left out, and refused
	    // when it is the only one.
	    {"Record Enable", {0, -1, 0}, {true, true, false}, 1, {1, -1, 0}},
	    {"Record Enable", {0, -1, 0}, {false, true, false}, -1, {0, -1, 0}},
	    {"Record Enable", {0, 0, 0}, {false, false, false}, -1, {0, 0, 0}},
	    // Linked channels: the second follows the first and is switched
	    // once (by the link), not back again by the command.
	    {"Mute", {0, 0, 0}, {true, true, false}, 1, {1, 1, 0}, true},
	    {"Solo", {1, 1, 0}, {true, true, true}, 1, {0, 0, 1}, true},
	};
	const int32 soloModeBefore = PSoloManager::instance ()->getSoloMode ();
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.command) + (c.linked ? " linked" : ""));
		SwitchProject p (3);
		auto list = adoptPtr (new PTrackList (p.root.get (), -1));
		auto valueOf = [&] (int32 i) -> UIntValue& {
			SwitchChannel& ch = *p.audio[size_t (i)].channel;
			const std::string name (c.command);
			return name == "Mute" ? ch.mute : name == "Solo" ? ch.solo : name == "Monitor" ? ch.monitor
			       : name == "Solo Defeat"                  ? ch.soloDefeat
			                                                : ch.recordEnable;
		};
		for (int32 i = 0; i < 3; i++)
		{
			valueOf (i).setValue (std::max (c.before[size_t (i)], 0));
			valueOf (i).setEnabled (c.before[size_t (i)] >= 0);
			list->selectTrack (p.audio[size_t (i)].track, c.selected[size_t (i)]);
		}
		list->selectTrack (p.trackA, true); // a track without a channel is left out
		if (c.linked)
			p.audio[0].channel->follower = p.audio[1].channel.get ();
		EXPECT_EQ (trackListRunCommand (*list, "Edit", c.command, true), c.answer);
		for (int32 i = 0; i < 3; i++)
			EXPECT_EQ (p.audio[size_t (i)].channel->switched, 0) << "asking changes nothing";
		EXPECT_EQ (trackListRunCommand (*list, "Edit", c.command, false), c.answer);
		for (int32 i = 0; i < 3; i++)
		{
			SCOPED_TRACE (i);
			const int32 want = c.after[size_t (i)];
			EXPECT_EQ (valueOf (i).getValue (), std::max (want, 0));
			EXPECT_EQ (p.audio[size_t (i)].channel->switched, std::max (c.before[size_t (i)], 0) == std::max (want, 0) ? 0 : 1)
			    << "each switch changes once";
		}
		p.audio[0].channel->follower = nullptr;
	}
	EXPECT_EQ (PSoloManager::instance ()->getSoloMode (), int32 (PSoloManager::kAdditive)) << "solo from the list adds";
	PSoloManager::instance ()->setSoloMode (soloModeBefore);
	// Other names are not the list's.
	SwitchProject p (1);
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	EXPECT_EQ (trackListRunCommand (*list, "Edit", "Solo All", false), 0);
	EXPECT_EQ (trackListRunCommand (*list, "Zoom", "Zoom In", true), 0);
}

namespace {

/** A channel with the stepped values the track list's commands turn. */
struct SteppedChannel : FController
{
	UIntValue locked {0, 2}, editSetting {0, 1}, editSynth {0, 1}, panels {0, 3};
	UStringListValue showLanes;

	UValue* findValue (const char8* name) override
	{
		const std::pair<const char8*, UValue*> named[] = {{"locked", &locked},       {"editSetting", &editSetting},
		                                                  {"editSynth", &editSynth}, {"panels", &panels},
		                                                  {"showLanes", &showLanes}};
		for (const auto& [n, v] : named)
			if (std::strcmp (name, n) == 0)
				return v;
		return nullptr;
	}
	UIntValue& named (const char8* name) { return *static_cast<UIntValue*> (findValue (name)); }
};

} // namespace

TEST (PTrackListCommands, SteppedValuesCycleOverTheSelectedTracks)
{
	struct Case
	{
		const char8* command;
		const char8* value;
		std::vector<int32> before; ///< per channel (-1: disabled)
		std::vector<int32> max;
		std::vector<bool> selected;
		int32 answer;
		std::vector<int32> after;
	};
	const Case cases[] = {
	    // Differing values: all end with the first one's next value.
	    {"Lock/Unlock Track", "locked", {0, 2, 1}, {2, 2, 2}, {true, true, false}, 1, {1, 1, 1}},
	    // After the maximum the minimum.
	    {"Lock/Unlock Track", "locked", {2, 0, 0}, {2, 2, 2}, {true, true, true}, 1, {0, 0, 0}},
	    // A value one track cannot take is passed over.
	    {"Lock/Unlock Track", "locked", {1, 0, 0}, {2, 1, 2}, {true, true, false}, 1, {0, 0, 0}},
	    // A disabled value on a later track is left out; on the first the
	    // command is refused and nothing changes.
	    {"Lock/Unlock Track", "locked", {0, -1, 0}, {2, 2, 2}, {true, true, true}, 1, {1, -1, 1}},
	    {"Lock/Unlock Track", "locked", {-1, 0, 0}, {2, 2, 2}, {true, true, true}, -1, {-1, 0, 0}},
	    {"Lock/Unlock Track", "locked", {0, 0, 0}, {2, 2, 2}, {false, false, false}, -1, {0, 0, 0}},
	    // The first selected track alone, its next value whatever the others take.
	    {"Edit Channel Settings", "editSetting", {0, 0, 0}, {1, 1, 1}, {false, true, true}, 1, {0, 1, 0}},
	    {"Edit KPX Instrument", "editSynth", {1, 0, 0}, {1, 1, 1}, {true, true, false}, 1, {0, 0, 0}},
	    // Not cycling: the maximum, the first selected track alone.
	    {"Open Device Panel", "panels", {0, 1, 0}, {3, 3, 3}, {true, true, false}, 1, {3, 1, 0}},
	    {"Open Device Panel", "panels", {3, 1, 0}, {3, 3, 3}, {true, false, false}, 1, {3, 1, 0}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.command) + " " + std::to_string (&c - cases));
		Project p;
		std::vector<MAudioTrackEvent*> tracks;
		std::vector<IPtr<SteppedChannel>> channels;
		auto list = adoptPtr (new PTrackList (p.root.get (), -1));
		for (int32 i = 0; i < 3; i++)
		{
			auto* track = new MAudioTrackEvent (p.root.get (), MTrackConnection (), u"Audio");
			ASSERT_TRUE (p.root->getTrackList ()->insertChild (track));
			channels.push_back (adoptPtr (new SteppedChannel));
			track->getAudioTrack ()->setDevice (static_cast<IController*> (channels.back ().get ()));
			UIntValue& value = channels.back ()->named (c.value);
			value.setMax (c.max[size_t (i)]);
			value.setValue (std::max (c.before[size_t (i)], 0));
			value.setEnabled (c.before[size_t (i)] >= 0);
			tracks.push_back (track);
		}
		list->rebuild ();
		for (int32 i = 0; i < 3; i++)
			list->selectTrack (tracks[size_t (i)], c.selected[size_t (i)]);
		EXPECT_EQ (trackListRunCommand (*list, "Edit", c.command, true), c.answer);
		for (int32 i = 0; i < 3; i++)
			EXPECT_EQ (channels[size_t (i)]->named (c.value).getValue (), std::max (c.before[size_t (i)], 0)) << "asking changes nothing";
		EXPECT_EQ (trackListRunCommand (*list, "Edit", c.command, false), c.answer);
		for (int32 i = 0; i < 3; i++)
			EXPECT_EQ (channels[size_t (i)]->named (c.value).getValue (), std::max (c.after[size_t (i)], 0)) << "channel " << i;
		for (MAudioTrackEvent* track : tracks)
			track->getAudioTrack ()->setDevice (nullptr);
	}
}

TEST (PTrackListCommands, SteppedStringListTakesAnEntryEveryTrackHasAndShowsIt)
{
	Project p;
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	const std::vector<std::vector<const char16*>> entries = {{u"Off", u"Lanes", u"Takes"}, {u"Off", u"Takes"}};
	std::vector<MAudioTrackEvent*> tracks;
	std::vector<IPtr<SteppedChannel>> channels;
	for (const auto& strings : entries)
	{
		auto* track = new MAudioTrackEvent (p.root.get (), MTrackConnection (), u"Audio");
		ASSERT_TRUE (p.root->getTrackList ()->insertChild (track));
		channels.push_back (adoptPtr (new SteppedChannel));
		for (const char16* text : strings)
			channels.back ()->showLanes.appendString (text);
		channels.back ()->showLanes.setValue (0);
		channels.back ()->showLanes.setEnabled (true);
		track->getAudioTrack ()->setDevice (static_cast<IController*> (channels.back ().get ()));
		tracks.push_back (track);
	}
	list->rebuild ();
	for (MAudioTrackEvent* track : tracks)
		list->selectTrack (track, true);
	std::vector<std::u16string> shown;
	auto popupBefore = std::exchange (uiServices ().showPopupMessage, [&] (const char16* text, int32 ms) {
		shown.push_back (text);
		EXPECT_EQ (ms, 2200);
	});
	auto action = adoptPtr (new GAction ("Edit", "Lane Display Type"));
	action->setTitle (u"Lane Display Type");
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	// "Lanes" is not the second track's: both go on to "Takes".
	EXPECT_EQ (list->handleMessage (message.get ()), 1);
	EXPECT_EQ (channels[0]->showLanes.getValue (), 2);
	EXPECT_EQ (channels[1]->showLanes.getValue (), 1);
	// Then round to "Off".
	EXPECT_EQ (list->handleMessage (message.get ()), 1);
	EXPECT_EQ (channels[0]->showLanes.getValue (), 0);
	EXPECT_EQ (channels[1]->showLanes.getValue (), 0);
	EXPECT_EQ (shown, (std::vector<std::u16string> {u"Lane Display Type: Takes", u"Lane Display Type: Off"}));
	uiServices ().showPopupMessage = std::move (popupBefore);
	for (MAudioTrackEvent* track : tracks)
		track->getAudioTrack ()->setDevice (nullptr);
}

TEST (PTrackListCommands, ZoomCommandsStepAndSetTheRows)
{
	SwitchProject p (2);
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	auto rows = [&] {
		std::vector<int32> out;
		for (int32 i = 0; i < list->countEntries (); i++)
			out.push_back (list->getEntry (i)->getRows ());
		return out;
	};
	list->selectTrack (p.trackB, true);
	const int32 r = list->getEntry (0)->getRows ();
	using Rows = std::vector<int32>;
	struct Case
	{
		const char8* command;
		Rows after;
	};
	const Case cases[] = {
	    {"Zoom In Tracks", {r, r + 1, r, r}},       {"Zoom In Vertically", {r + 1, r + 2, r + 1, r + 1}},
	    {"Zoom Out Tracks", {r + 1, r + 1, r + 1, r + 1}}, {"Zoom Out Vertically", {r, r, r, r}},
	    {"Zoom Tracks 3 Rows", {3, 3, 3, 3}},        {"Zoom Tracks Exclusive", {1, 18, 1, 1}},
	    {"Zoom Tracks Minimal", {0, 0, 0, 0}},       {"Zoom Tracks 1 Row", {1, 1, 1, 1}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.command);
		EXPECT_EQ (trackListRunCommand (*list, "Zoom", c.command, true), 1);
		EXPECT_EQ (trackListRunCommand (*list, "Zoom", c.command, false), 1);
		EXPECT_EQ (rows (), c.after);
		EXPECT_EQ (list->getRowScale ()->getTabWidth (1), list->getEntry (1)->getHeight ()) << "the row scale follows";
	}
	// Without rows (a list of an ID no track has) the zoom is refused.
	auto none = adoptPtr (new PTrackList (p.root.get (), 7));
	ASSERT_EQ (none->countEntries (), 0);
	EXPECT_EQ (trackListRunCommand (*none, "Zoom", "Zoom In Vertically", true), -1);
}

// Fitting tracks into the visible height: every track shares it (a carry
// keeps the sum), four or eight tracks fill it and the scroll goes to the
// selected track; without an event view the commands are refused.
TEST (PTrackListCommands, FitTracksShareTheVisibleHeight)
{
	SwitchProject p (2);
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	ASSERT_EQ (list->countEntries (), 4);
	EXPECT_EQ (trackListRunCommand (*list, "Zoom", "Zoom Tracks Full", true), -1) << "no event view";
	EXPECT_EQ (trackListRunCommand (*list, "Zoom", "Zoom 4 Tracks", false), -1);
	auto heights = [&] {
		std::vector<int32> out;
		for (int32 i = 0; i < list->countEntries (); i++)
			out.push_back (list->getEntry (i)->getHeight (true));
		return out;
	};
	using Heights = std::vector<int32>;
	struct Case
	{
		int32 tracks, top, height;
		bool toTop;
		Heights after;
		int32 scroll;
	};
	list->selectTrack (p.trackB, true);
	const Case cases[] = {
	    {4, 0, 402, true, {100, 101, 100, 101}, 0},   // the carry keeps the sum
	    {2, 0, 300, false, {150, 150, 150, 150}, 150}, // to the selected track
	    {8, 0, 80, false, {20, 20, 20, 20}, 20},       // more tracks than rows: all of them
	    {4, 0, 40, true, {14, 14, 14, 14}, 0},         // at least the rows' minimum
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.height);
		EXPECT_TRUE (list->fitTracks (c.tracks, c.top, c.height, c.toTop));
		EXPECT_EQ (heights (), c.after);
		EXPECT_EQ (list->getScrollValue ()->getValue (), c.scroll);
		EXPECT_TRUE (list->isSnapped ()) << "snapping comes back";
	}
	EXPECT_FALSE (list->fitTracks (4, 0, 0, true)) << "nothing visible";
}

// "Zoom N Tracks" and "Zoom Tracks N Rows" ask for their number (8 tracks
// and 4 rows at first, kept within 2 to every track and 0 to the most rows);
// the typed number reaches the fit or the rows, and a cancelled dialog
// changes nothing.
TEST (PTrackListCommands, ZoomByATypedNumberAsksForIt)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	SwitchProject p (2);
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	ASSERT_EQ (list->countEntries (), 4);
	UView eventView (URect (0, 0, 500, 400));
	list->setView (&eventView);
	auto heights = [&] {
		std::vector<int32> out;
		for (int32 i = 0; i < list->countEntries (); i++)
			out.push_back (list->getEntry (i)->getHeight (true));
		return out;
	};
	const int32 four = list->heightOfRows (4), two = list->heightOfRows (2);
	using Heights = std::vector<int32>;
	struct Case
	{
		const char8* command;
		std::vector<uint32> keys;
		int32 answer;
		Heights after;
	} cases[] = {
	    {"Zoom Tracks N Rows", {0xFF0D}, 1, {four, four, four, four}},            // 4 rows at first
	    {"Zoom Tracks N Rows", {0xFF08, '2', 0xFF0D}, 1, {two, two, two, two}},  // typed
	    {"Zoom Tracks N Rows", {0xFF08, '5', 0xFF1B, 0xFF1B}, -1, {two, two, two, two}}, // cancelled
	    {"Zoom N Tracks", {0xFF0D}, 1, {100, 100, 100, 100}},                    // 8, at most the 4 tracks
	    {"Zoom N Tracks", {0xFF08, '2', 0xFF0D}, 1, {200, 200, 200, 200}},       // two tracks fill the view
	    {"Zoom N Tracks", {0xFF1B}, -1, {200, 200, 200, 200}},                   // cancelled
	    {"Zoom Tracks N Rows", {0xFF08, '0', 0xFF0D}, 1, {list->heightOfRows (0), list->heightOfRows (0),
	                                                     list->heightOfRows (0), list->heightOfRows (0)}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.command) + " " + std::to_string (c.keys.size ()));
		EXPECT_EQ (trackListRunCommand (*list, "Zoom", c.command, true), 1) << "enabled, nothing asked";
		scope.postKeyPresses (c.keys);
		EXPECT_EQ (trackListRunCommand (*list, "Zoom", c.command, false), c.answer);
		EXPECT_EQ (heights (), c.after);
	}
	// One track: nothing to share, so nothing is asked.
	auto one = adoptPtr (new PTrackList (p.root.get (), -1));
	while (one->countEntries () > 1)
		one->excludeEntry (one->getEntry (one->countEntries () - 1));
	one->setView (&eventView);
	EXPECT_EQ (trackListRunCommand (*one, "Zoom", "Zoom N Tracks", true), -1);
	EXPECT_EQ (trackListRunCommand (*one, "Zoom", "Zoom N Tracks", false), -1);
	one->setView (nullptr);
	list->setView (nullptr);
	EXPECT_EQ (trackListRunCommand (*list, "Zoom", "Zoom N Tracks", true), -1) << "no event view";
}

TEST (PTrackListCommands, SelectionChangeIsPostedWithItsInitiator)
{
	SwitchProject p (1);
	UController controller{1}; // the desktop
	UDesktop* desktop = UDesktop::instance ();
	ASSERT_NE (desktop, nullptr);
	FMessenger* messenger = FMessenger::instance ();
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	messenger->dispatchPending ();
	struct HearingWindow : uitest::TestWindowView
	{
		using TestWindowView::TestWindowView;
		int32 heard = 0;
		CmObject* initiator = nullptr;
		CmObject* model = nullptr;
		int32 handleMessage (FMessage* message) override
		{
			if (message->hasId ("Selection Changed"))
			{
				heard++;
				initiator = message->getCmObject ("Initiator");
				model = message->getCmObject ("Model");
			}
			return TestWindowView::handleMessage (message);
		}
	};
	HearingWindow window{URect (0, 0, 200, 100)};
	desktop->windowOpened (&window);
	list->selectTrack (p.trackA, true);
	list->selectTrack (p.trackB, true);
	messenger->dispatchPending (); // the list's pass posts the message
	messenger->dispatchPending (); // and it arrives
	EXPECT_EQ (window.heard, 1) << "once for both changes";
	EXPECT_EQ (window.initiator, static_cast<CmObject*> (list.get ()));
	EXPECT_EQ (window.model, static_cast<CmObject*> (p.root.get ()));
	desktop->windowClosed (&window);
}

// "Enable Solo on Selected Track": while a track is soloed, solo moves to
// the selected tracks; a selection of soloed tracks, nothing soloed, the
// preference off or a blocked change leave solo alone.
TEST (PTrackListCommands, SoloFollowsTheSelectionWhenAsked)
{
	struct Case
	{
		const char8* name;
		bool on;
		std::vector<int32> before;
		std::vector<bool> selected;
		bool blocked;
		std::vector<int32> after;
	};
	const Case cases[] = {
	    {"moves to the selection", true, {1, 0, 0}, {false, true, false}, false, {0, 1, 0}},
	    {"joins a soloed selected track", true, {1, 0, 0}, {true, true, false}, false, {1, 1, 0}},
	    {"soloed selection", true, {1, 0, 0}, {true, false, false}, false, {1, 0, 0}},
	    {"nothing soloed", true, {0, 0, 0}, {false, true, false}, false, {0, 0, 0}},
	    {"preference off", false, {1, 0, 0}, {false, true, false}, false, {1, 0, 0}},
	    {"blocked once", true, {1, 0, 0}, {false, true, false}, true, {1, 0, 0}},
	};
	const bool before = soloFollowsSelection ();
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		soloFollowsSelection () = c.on;
		SwitchProject p (3);
		auto all = adoptPtr (new PTrackListCollection);
		auto* list = new PTrackList (p.root.get (), -1);
		all->addList (list);
		for (int32 i = 0; i < 3; i++)
		{
			p.audio[size_t (i)].channel->solo.setValue (c.before[size_t (i)]);
			list->selectTrack (p.audio[size_t (i)].track, c.selected[size_t (i)]);
		}
		if (c.blocked)
			all->blockSoloSync ();
		all->soloSelectedTracks ();
		for (int32 i = 0; i < 3; i++)
			EXPECT_EQ (p.audio[size_t (i)].channel->solo.getValue (), c.after[size_t (i)]) << i;
		if (c.blocked)
		{
			all->soloSelectedTracks ();
			EXPECT_EQ (p.audio[1].channel->solo.getValue (), 1) << "only the one change is left alone";
		}
	}
	soloFollowsSelection () = before;
}

// "Duplicate Tracks": the selected tracks' copies right after them in
// order, named "Copy of ..." once, selected alone, as one undo step.
TEST (PTrackListCommands, DuplicateTracksCopiesTheSelectionAfterItAsOneStep)
{
	Project p;
	MTrackEvent* copied = p.addTrack (u"Copy of Drums");
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	auto names = [&] {
		std::string out;
		for (int32 i = 0; i < list->countEntries (); i++)
		{
			MEvent* track = list->getEntry (i)->getTrack ();
			out += String (track->getNodeName ()).text8 () + std::string (track->isSelected () ? "* " : " ");
		}
		return out;
	};
	EXPECT_EQ (trackListRunCommand (*list, "Project", "Duplicate Tracks", true), -1); // nothing selected
	list->selectTrack (p.trackA, true);
	list->selectTrack (copied, true);
	EXPECT_EQ (trackListRunCommand (*list, "Project", "Duplicate Tracks", true), 1);
	EXPECT_EQ (names (), "A* B Copy of Drums* ");
	EXPECT_EQ (trackListRunCommand (*list, "Project", "Duplicate Tracks", false), 1);
	list->update ();
	EXPECT_EQ (names (), "A Copy of A* B Copy of Drums Copy of Drums* ");
	GAction* step = p.history ()->getUndoAction ();
	ASSERT_NE (step, nullptr);
	EXPECT_EQ (String (step->getTitle ()), String (u"Duplicate Tracks"));
	EXPECT_TRUE (p.history ()->undo ());
	list->update ();
	EXPECT_EQ (p.root->getTrackList ()->countChildren (), 3);
}

// "Duplicate Tracks" while a take records (the track header's menu offers
// it): greyed and refused, nothing copied; the copy of the recording
// track would take the take still being written. Once stopped it acts.
TEST (PTrackListCommands, DuplicateTracksIsRefusedWhileATakeRecords)
{
	Project p;
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	list->selectTrack (p.trackA, true);
	transporttest::Rig rig;
	ASSERT_EQ (TGTransport::current (), rig.transport.get ());
	rig.transport->start ();
	rig.runUntil (1.1);
	ASSERT_TRUE (rig.transport->punchIn (rig.now ()));
	rig.runUntil (1.2);
	ASSERT_TRUE (rig.transport->isRecording ());
	const int32 tracks = p.root->getTrackList ()->countChildren ();
	EXPECT_EQ (trackListRunCommand (*list, "Project", "Duplicate Tracks", true), -1);
	EXPECT_EQ (trackListRunCommand (*list, "Project", "Duplicate Tracks", false), -1);
	EXPECT_EQ (p.root->getTrackList ()->countChildren (), tracks) << "nothing copied";
	rig.transport->stop ();
	rig.runUntil (1.3);
	ASSERT_FALSE (rig.transport->isRecording ());
	EXPECT_EQ (trackListRunCommand (*list, "Project", "Duplicate Tracks", true), 1);
}

// Folding: the selected folder toggles; the top-level folders fold, unfold
// and toggle as far as a mode would change one; the selected tracks move
// into a new folder where the first of them stood, as one undo step.
TEST (PTrackListCommands, FoldingTogglesFoldsAndMakesFolders)
{
	Project p;
	auto* f = new MFolderTrack (p.root.get (), u"F");
	ASSERT_TRUE (p.root->getTrackList ()->insertChild (f));
	auto* g = new MFolderTrack (p.root.get (), u"G");
	ASSERT_TRUE (p.root->getTrackList ()->insertChild (g));
	auto node = IPtr<MListNode>::adopt (new MListNode (u"C"));
	auto record = IPtr<MTrack>::adopt (new MTrack (p.root.get (), MTrackConnection ()));
	auto* c = new MTrackEvent (node.get (), record.get ());
	ASSERT_TRUE (f->getChildNode ()->insertChild (c));
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	auto rows = [&] {
		std::string out;
		for (int32 i = 0; i < list->countEntries (); i++)
			out += String (list->getEntry (i)->getTrack ()->getNodeName ()).text8 () + std::string (" ");
		return out;
	};
	ASSERT_EQ (rows (), "A B F C G ");

	EXPECT_EQ (trackListRunCommand (*list, "Project", "Folding: Toggle Selected Track", true), 1) << "nothing selected";
	list->selectTrack (p.trackA, true);
	EXPECT_EQ (trackListRunCommand (*list, "Project", "Folding: Toggle Selected Track", true), -1) << "no folder";
	list->deselectAll ();
	list->selectTrack (f, true);
	EXPECT_EQ (trackListRunCommand (*list, "Project", "Folding: Toggle Selected Track", false), 1);
	EXPECT_EQ (rows (), "A B F G ");

	struct Case
	{
		const char8* name;
		int32 asked;
		bool fExpanded, gExpanded;
	} cases[] = {
	    // F collapsed, G expanded.
	    {"Folding: Toggle Tracks", 1, true, false},
	    {"Folding: Unfold Tracks", 1, true, true},
	    {"Folding: Unfold Tracks", -1, true, true},
	    {"Folding: Toggle Tracks", -1, true, true},
	    {"Folding: Fold Tracks", 1, false, false},
	    {"Folding: Fold Tracks", -1, false, false},
	};
	for (const Case& k : cases)
	{
		EXPECT_EQ (trackListRunCommand (*list, "Project", k.name, true), k.asked) << k.name;
		trackListRunCommand (*list, "Project", k.name, false);
		EXPECT_EQ (f->isExpanded (), k.fExpanded) << k.name;
		EXPECT_EQ (g->isExpanded (), k.gExpanded) << k.name;
	}
	EXPECT_EQ (rows (), "A B F G ");

	// Only tracks of no lane node may move into a folder.
	NotAdditionalNodeFilter filter;
	EXPECT_FALSE (filter.accept (nullptr));
	EXPECT_TRUE (filter.accept (p.trackB));
	auto* topList = FCast<MListNode> (p.trackB->getParentNode ());
	ASSERT_NE (topList, nullptr);
	topList->setFlags (MDataNode::kLaneNode, true);
	EXPECT_FALSE (filter.accept (p.trackB));
	topList->setFlags (MDataNode::kLaneNode, false);

	list->deselectAll ();
	EXPECT_EQ (trackListRunCommand (*list, "Project", "Folding: Tracks To Folder", true), -1);
	list->selectTrack (p.trackB, true);
	list->selectTrack (g, true);
	EXPECT_EQ (trackListRunCommand (*list, "Project", "Folding: Tracks To Folder", true), 1);
	EXPECT_EQ (trackListRunCommand (*list, "Project", "Folding: Tracks To Folder", false), 1);
	list->update ();
	const std::string made = rows ();
	EXPECT_EQ (made.rfind ("A Folder", 0), 0u) << made << ": the new folder stands where B stood";
	EXPECT_EQ (made.substr (made.size () - 7), " B G F ") << made;
	EXPECT_EQ (p.root->getTrackList ()->countChildren (), 3);
	GAction* step = p.history ()->getUndoAction ();
	ASSERT_NE (step, nullptr);
	EXPECT_EQ (String (step->getTitle ()), String (u"Tracks To Folder"));
	EXPECT_TRUE (p.history ()->undo ());
	list->update ();
	EXPECT_EQ (rows (), "A B F G ");
}

// "Toggle Group Tracks" steps the edit-group mark of the selected folders
// and of the folders holding the other selected tracks, each once; nothing
// to do without one, or while edit groups are off.
TEST (PTrackListCommands, ToggleGroupTracksStepsTheSelectedTracksFolders)
{
	editgrouptest::EditGroupsOn groups;
	Project p;
	auto* f = new MFolderTrack (p.root.get (), u"F");
	ASSERT_TRUE (p.root->getTrackList ()->insertChild (f));
	auto* g = new MFolderTrack (p.root.get (), u"G");
	ASSERT_TRUE (p.root->getTrackList ()->insertChild (g));
	auto node = IPtr<MListNode>::adopt (new MListNode (u"C"));
	auto record = IPtr<MTrack>::adopt (new MTrack (p.root.get (), MTrackConnection ()));
	auto* c = new MTrackEvent (node.get (), record.get ());
	ASSERT_TRUE (f->getChildNode ()->insertChild (c));
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	auto toggle = [&] (std::vector<MEvent*> selected, bool checkOnly) {
		list->deselectAll ();
		for (MEvent* track : selected)
			list->selectTrack (track, true);
		return trackListRunCommand (*list, "Edit", "Toggle Group Tracks", checkOnly);
	};
	EXPECT_EQ (toggle ({}, true), -1) << "nothing selected";
	EXPECT_EQ (toggle ({p.trackA}, true), -1) << "a top-level track has no folder";
	EXPECT_EQ (toggle ({c}, true), 1);
	EXPECT_FALSE (f->isEditGroup ()) << "asking changes nothing";
	EXPECT_EQ (toggle ({c}, false), 1);
	EXPECT_TRUE (f->isEditGroup ()) << "the folder of the selected track";
	EXPECT_EQ (toggle ({f, c, g, p.trackA}, false), 1);
	EXPECT_FALSE (f->isEditGroup ()) << "stepped once, though both it and its track are selected";
	EXPECT_TRUE (g->isEditGroup ());
	// Both folders' steps are one undo step; undo gives both marks back.
	GAction* step = p.history ()->getUndoAction ();
	ASSERT_NE (step, nullptr);
	EXPECT_EQ (String (step->getTitle ()), String (u"Toggle Edit Group"));
	EXPECT_TRUE (p.history ()->undo ());
	EXPECT_TRUE (f->isEditGroup ());
	EXPECT_FALSE (g->isEditGroup ());
	EXPECT_TRUE (p.history ()->redo ());
	EXPECT_FALSE (f->isEditGroup ());
	EXPECT_TRUE (g->isEditGroup ());
	EXPECT_TRUE (p.history ()->undo ());
	EXPECT_TRUE (p.history ()->undo ()) << "the first toggle, its own step";
	EXPECT_FALSE (f->isEditGroup ());
	EXPECT_EQ (toggle ({f, g}, false), 1);

	groups.setFeature (false);
	EXPECT_EQ (toggle ({g}, true), -1) << "edit groups off";
	EXPECT_EQ (toggle ({g}, false), -1);
	EXPECT_TRUE (g->isEditGroup ());
}
