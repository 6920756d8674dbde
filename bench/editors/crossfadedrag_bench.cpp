// A crossfade drag across 100 listed crossfades: one mouse move of the left
// events' ends at the fade-out splice handle (symmetric crossfades, so every
// right event's start follows), the live changes of the move under the
// crossfades' limits, against performing the same length and start commands
// directly in a plain loop.
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "editors/fades/crossfadedrag.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmovecommands.h"
#include "model/context/meditcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Both benchmarks build their own rig of 100 overlapping event pairs before timing starts, then
// alternate between two positions so that each iteration has something to change. One moves all
// pairs through a single drag object. The other walks the same list and runs a length command and
// a start command for each pair.
constexpr int32 kCrossfades = 100;
constexpr double kDragRate = 48000.;

struct CrossfadeRig
{
	// Members are destroyed in reverse order, so the crossfades go before the context, clip and
	// nodes they were built from, and the root goes last.
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MListNode> node = IPtr<MListNode>::adopt (new MListNode (u"Takes"));
	IPtr<MTrack> record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
	IPtr<PAudioClip> clip;
	IPtr<MEditContext> context;
	std::vector<IPtr<PCFEditCandidate>> crossfades;
	// Borrowed pointers to the objects that crossfades keeps alive, in the same order.
	std::vector<PCFEditCandidate*> listed;

	CrossfadeRig ()
	{
		root->setLength (10. * kCrossfades);
		auto* track = new MTrackEvent (node.get (), record.get ());
		root->getTrackList ()->insertChild (track);
		auto memory = IPtr<AudioMemoryStream>::adopt (new AudioMemoryStream);
		memory->setSampleRate (float (kDragRate));
		// Ten seconds of material, 480,000 frames, leaves room beyond both events' ends for the
		// drag to extend into.
		std::vector<int16> frames (size_t (kDragRate) * 10, 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = IPtr<PAudioClip>::adopt (new PAudioClip (memory.get ()));
		context = IPtr<MEditContext>::adopt (root->createEditContext (track, false));
		// Pairs 5 s apart: the left event 0 .. 2 s, the right 1.5 .. 3.5 s,
		// their fades over the half second they overlap.
		for (int32 i = 0; i < kCrossfades; i++)
		{
			auto* left = new MAudioEvent (clip.get ());
			left->setStart (5. * i);
			// Starts are given in seconds, but lengths, offsets and fades in frames: 2 s is
			// 96,000.
			left->setLength (2. * kDragRate);
			left->setOffset (1. * kDragRate);
			auto* right = new MAudioEvent (clip.get ());
			right->setStart (5. * i + 1.5);
			right->setLength (2. * kDragRate);
			right->setOffset (3. * kDragRate);
			node->insertChild (left);
			node->insertChild (right);
			left->linkCrossfadePartner (right);
			// 24,000 frames, exactly the overlap from 1.5 s to 2 s.
			left->setFadeOutLength (0.5 * kDragRate);
			right->setFadeInLength (0.5 * kDragRate);
			crossfades.push_back (IPtr<PCFEditCandidate>::adopt (new PCFEditCandidate (context.get (), left, right)));
			listed.push_back (crossfades.back ().get ());
		}
	}
};

void dragAcrossCrossfades (benchmark::State& state)
{
	CrossfadeRig rig;
	PCrossfadeDrag drag (rig.listed, PCrossfadeDrag::kSizeLeftEnd, CrossfadeUtilities::kNone);
	int32 step = 0;
	// Odd steps move to 0.1 and even steps to 0.2, so no move repeats the position before it.
	for (auto _ : state)
		benchmark::DoNotOptimize (drag.moveTo ((++step & 1) ? 0.1 : 0.2));
	// Ending the drag falls outside the timed loop.
	drag.finish (true, rig.root.get ());
	state.SetItemsProcessed (state.iterations () * kCrossfades);
}

void sameCommandsDirectly (benchmark::State& state)
{
	CrossfadeRig rig;
	MEditContext* context = rig.context.get ();
	int32 step = 0;
	for (auto _ : state)
	{
		const double d = (++step & 1) ? 0.1 : 0.2;
		for (PCFEditCandidate* crossfade : rig.listed)
		{
			MAudioEvent* left = crossfade->getLeft ();
			MAudioEvent* right = crossfade->getRight ();
			const double leftStart = context->getGlobalStart (left);
			// The length is counted from the event's start, not added to the last one, so
			// iterations don't drift.
			auto* length = new MLengthCommand (left, rig.node.get (), context->toLocalLength (left, 2. + d));
			length->execute ();
			length->release ();
			// Shifting the start by the same d keeps the half-second overlap: for the second pair
			// at d = 0.1, the left ends at 7.1 s and the right starts at 6.6 s.
			auto* start = new MSizeStartCommand (right, context, context->toLocalTime (leftStart + 1.5 + d));
			start->execute ();
			start->release ();
		}
	}
	state.SetItemsProcessed (state.iterations () * kCrossfades);
}

} // namespace

BENCHMARK (dragAcrossCrossfades)->Unit (benchmark::kMicrosecond);
BENCHMARK (sameCommandsDirectly)->Unit (benchmark::kMicrosecond);
