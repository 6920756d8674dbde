// The fade and crossfade repair after an edit: 10,000 audio events on one
// track, each crossfaded into the next and all moved by the edit, checked
// by the repair (which finds nothing to mend and so records nothing),
// against a plain walk of the list that reads the same times and fades.
#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "model/commands/mcommand.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int32 kRepairEvents = 10000;

struct CrossfadedTrack
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MListNode> node = IPtr<MListNode>::adopt (new MListNode (u"Takes"));
	IPtr<MTrack> record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
	IPtr<PAudioClip> clip;

	CrossfadedTrack ()
	{
		root->setLength (2 * kRepairEvents + 100.);
		root->getTrackList ()->insertChild (new MTrackEvent (node.get (), record.get ()));
		auto memory = IPtr<AudioMemoryStream>::adopt (new AudioMemoryStream);
		memory->setSampleRate (48000.f);
		std::vector<int16> frames (48000 * 4, 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = IPtr<PAudioClip>::adopt (new PAudioClip (memory.get ()));
		MAudioEvent* previous = nullptr;
		// Each event 1.5 s long, one a second (moved 0.25 s by the edit):
		// every pair overlaps by 0.5 s, the fades spanning it.
		for (int32 i = 0; i < kRepairEvents; i++)
		{
			auto* event = new MAudioEvent (clip.get ());
			event->setStart (i + 0.25);
			event->setLength (1.5 * 48000.);
			event->setOffset (48000.);
			node->insertChild (event);
			if (previous)
			{
				previous->linkCrossfadePartner (event);
				previous->setFadeOutLength (0.5 * 48000.);
				event->setFadeInLength (0.5 * 48000.);
			}
			previous = event;
		}
	}
};

void BM_CrossfadeRepairAfterMove (benchmark::State& state)
{
	CrossfadedTrack track;
	for (auto _ : state)
	{
		auto action = IPtr<GAction>::adopt (new GAction ("Edit", "Move"));
		action->addTarget (new MMacroCommand, false);
		MAudioEditMethods::checkCrossfadeConstraints (track.node.get (), action.get (), nullptr);
		benchmark::DoNotOptimize (action->countTargets ());
	}
	state.SetItemsProcessed (state.iterations () * kRepairEvents);
}

// The plain alternative: one walk of the list reading every event's global
// span, its partner's span and its fades, as the repair must at least.
void BM_PlainWalkOfTheList (benchmark::State& state)
{
	CrossfadedTrack track;
	for (auto _ : state)
	{
		IPtr<MContext> context = IPtr<MContext>::adopt (MContext::contextForNode (track.node.get ()));
		double sum = 0.;
		IPtr<MAccessor> walk = IPtr<MAccessor>::adopt (track.node->newAccessor (MAccessor::kRead));
		while (!walk->isDone ())
		{
			auto* event = static_cast<MAudioEvent*> (walk->next ());
			const double s = context->getGlobalStart (event);
			const double e = context->getGlobalEnd (event);
			sum += e - s + event->getFadeInLength () + event->getFadeOutLength ();
			if (MAudioEvent* next = event->getNextCrossfadePartner ())
				sum += context->lengthToEventEnd (event, context->getGlobalStart (next));
		}
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kRepairEvents);
}

} // namespace

BENCHMARK (BM_CrossfadeRepairAfterMove)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlainWalkOfTheList)->Unit (benchmark::kMillisecond);
