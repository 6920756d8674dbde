// The mixer following the track headers against setting the channels by
// hand.
//
// 256 tracks, each with a mixer channel of its own: one header click (the
// clicked track selected alone) and the collection's whole reaction (the
// list's selection pass, then the mixer's selection made to match: the
// clicked channel selected, the one selected before deselected, every
// channel looked at), against a plain loop setting each of the 256
// channels' selected values to what the click asks. Ratio: the sync's
// time over the loop's (goal: at most 2).
#include "editors/tracklist/ptracklist.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "devices/mixer/pmixerchannel.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxchannel.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "values/uvalue.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace
{

constexpr int kTracks = 256;

struct SyncProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	std::vector<MTrackEvent*> tracks;
	std::vector<IPtr<KPXChannel>> channels;
	std::unordered_map<MEvent*, PMixerChannel*> channelOf;
	IPtr<PTrackListCollection> lists = IPtr<PTrackListCollection>::adopt (new PTrackListCollection);
	PTrackList* list = nullptr;

	SyncProject ()
	{
		for (int t = 0; t < kTracks; t++)
		{
			auto content = IPtr<MListNode>::adopt (new MListNode (u"T"));
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (content.get (), record.get ());
			root->getTrackList ()->insertChild (track);
			tracks.push_back (track);
			channels.push_back (IPtr<KPXChannel>::adopt (new KPXChannel ("Channel", KPXChannel::kAudioChannel)));
			channelOf[track] = channels.back ().get ();
		}
		list = new PTrackList (root.get (), -1);
		lists->addList (list);
		setRootTrackLists (root.get (), lists.get ());
		PTrackListCollection::channelOfTrack () = [this] (MEvent* track) -> PMixerChannel* {
			auto it = channelOf.find (track);
			return it != channelOf.end () ? it->second : nullptr;
		};
	}
	~SyncProject ()
	{
		PTrackListCollection::channelOfTrack () = nullptr;
		setRootTrackLists (root.get (), nullptr);
	}
};

SyncProject& project ()
{
	static SyncProject p;
	return p;
}

void BM_HeaderClickMixerFollows (benchmark::State& state)
{
	SyncProject& p = project ();
	auto idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	int click = 0;
	for (auto _ : state)
	{
		// The click: the track alone selected; the list's pass, then the
		// collection's.
		p.lists->deselectAll ();
		p.lists->selectTrack (p.tracks[size_t (click)], true);
		p.list->handleMessage (idle.get ());
		p.lists->handleMessage (idle.get ());
		click = (click + 97) % kTracks;
	}
}
BENCHMARK (BM_HeaderClickMixerFollows)->Unit (benchmark::kMicrosecond);

void BM_ChannelsSetDirectly (benchmark::State& state)
{
	SyncProject& p = project ();
	int click = 0;
	for (auto _ : state)
	{
		for (int t = 0; t < kTracks; t++)
			setMixerChannelSelected (p.channels[size_t (t)].get (), t == click, false);
		click = (click + 97) % kTracks;
	}
}
BENCHMARK (BM_ChannelsSetDirectly)->Unit (benchmark::kMicrosecond);

} // namespace
