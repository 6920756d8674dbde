// The operations on shared clips: giving chosen events versions of their
// own, telling whether two events play the same material, and moving a
// clip's sync point with its events' snap points. Main thread.
#include "audio/clips/maudioeditmethods.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/pmediaattribcommand.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/maudioevent.h"
#include "framework/edit/gselection.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/edit/meditunit.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrack.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

/** The event switched to a new version of its clip, performed and added. */
void switchToVersion (MAudioEvent* event, PAudioClip* version, MMacroCommand& macro)
{
	// The command runs at once, so the steps that follow in collectClipVersions already find the
	// event on its new clip. One that fails is released here and leaves no trace in the macro.
	auto* command = new MAudioClipReplaceCommand (event, event->getParentNode (), version);
	command->setCommandFlag (MAudioClipReplaceCommand::kManagesPool, true);
	if (command->execute ())
		macro.addCommand (command);
	else
		command->release ();
}

IPtr<PAudioClip> newVersionOf (PAudioClip& clip)
{
	// The new clip's reference is taken over, not added to. The result may be null, which the
	// callers check.
	return IPtr<PAudioClip>::adopt (clip.createClip (0, -1, nullptr));
}

/** The tempo changes inside the span (ticks after start up to end), each as
 * its distance from the start, tempo and type. */
std::vector<std::tuple<double, float, int32>> tempoChangesIn (MTempoTrackEvent& tempo, double start, double end)
{
	// Changes exactly at the start or the end are left out; the caller compares the tempo at those
	// points itself. Because distances are stored, a change at tick 1440 in a span from 960 equals
	// one at 4320 in a span from 3840: both give 480.
	std::vector<std::tuple<double, float, int32>> changes;
	MTempoTrackNode* node = tempo.getTempoNode ();
	IPtr<MAccessor> accessor = node ? IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead)) : IPtr<MAccessor> ();
	while (accessor && !accessor->isDone ())
		if (auto* change = FCast<MTempoEvent> (accessor->next ()))
			if (change->getPosition () > start && change->getPosition () < end)
				changes.emplace_back (change->getPosition () - start, change->getTempo (), change->getType ());
	return changes;
}

} // namespace

std::vector<MAudioEvent*> MAudioEditMethods::projectEventsOf (PAudioClip& clip)
{
	// A clip's users may be objects other than audio events, and events without an instance; both
	// are passed over.
	std::vector<MAudioEvent*> events;
	const CmLinkedList& users = clip.getUsers ();
	for (int32 i = 0; i < users.size (); i++)
		if (auto* event = FCast<MAudioEvent> (static_cast<CmObject*> (users.at (i))))
			if (event->countInstances () > 0)
				events.push_back (event);
	return events;
}

// Compares the clip and the playing values exactly, without tolerance, then the tempo under both
// events. Without a tempo track the first comparison decides alone. A null event matches nothing.
bool MAudioEditMethods::playsSameMaterial (MAudioEvent* a, MContext& contextA, MAudioEvent* b, MContext& contextB)
{
	if (!a || !b || a->getClip () != b->getClip () || a->getPitchFactor () != b->getPitchFactor () ||
	    a->getStretchFactor () != b->getStretchFactor () || a->getOffset () != b->getOffset () ||
	    a->getLength () != b->getLength ())
		return false;
	auto* root = FCast<MRoot> (contextA.getRoot ());
	auto* tempo = root ? FCast<MTempoTrackEvent> (root->getTempoTrack ()) : nullptr;
	if (!tempo)
		return true;
	const double startA = tempo->secondsToTicks (contextA.getGlobalStart (a));
	const double endA = tempo->secondsToTicks (contextA.getGlobalEnd (a));
	const double startB = tempo->secondsToTicks (contextB.getGlobalStart (b));
	const double endB = tempo->secondsToTicks (contextB.getGlobalEnd (b));
	if (tempo->getTempoAt (startA) != tempo->getTempoAt (startB) || tempo->getTempoAt (endA) != tempo->getTempoAt (endB))
		return false;
	return tempoChangesIn (*tempo, startA, endA) == tempoChangesIn (*tempo, startB, endB);
}

bool MAudioEditMethods::collectClipVersions (MEditUnit& unit, MAudioCandidates& list, MMacroCommand& macro)
{
	if (!unit.getView ())
		return false;
	GSelection* selection = unit.getSelection ();
	// With a time range, or no selection at all, the walk over the candidates is skipped, but the
	// clip editor's part below still runs.
	const bool walk = selection && selection->getKind () != GSelection::kTimeRange;
	std::vector<MAudioEvent*> done;
	auto isDone = [&done] (MAudioEvent* event) { return std::find (done.begin (), done.end (), event) != done.end (); };
	const auto pairs = list.audioPairs ();
	for (size_t i = 0; walk && i < pairs.size (); i++)
	{
		auto [event, context] = pairs[i];
		PAudioClip* clip = event->getClip ();
		if (isDone (event) || !clip)
			continue;
		// An event that is the only user of its clip needs no version.
		const std::vector<MAudioEvent*> users = MAudioEditMethods::projectEventsOf (*clip);
		if (users.size () < 2)
			continue;
		std::vector<std::pair<MAudioEvent*, MEditContext*>> chosen;
		for (const auto& pair : pairs)
			if (pair.first->getClip () == clip && !isDone (pair.first))
				chosen.push_back (pair);
		// An event dealt with earlier does not count as an outsider. If A, B and C play one clip
		// and only A and B are chosen, C is outside, so A and B move to a new version together and
		// C keeps the old clip.
		const bool sharedOutside = std::any_of (users.begin (), users.end (), [&] (MAudioEvent* user) {
			return !isDone (user) && std::none_of (chosen.begin (), chosen.end (),
			                                       [user] (const auto& pair) { return pair.first == user; });
		});
		// Keeps the old clip alive while its events are being moved off it.
		IPtr<PAudioClip> held = IPtr<PAudioClip>::share (clip);
		if (sharedOutside)
		{
			// The chosen events leave the others on the old clip.
			IPtr<PAudioClip> version = newVersionOf (*clip);
			if (!version)
				continue;
			for (const auto& pair : chosen)
			{
				switchToVersion (pair.first, version.get (), macro);
				done.push_back (pair.first);
			}
		}
		// A chosen event that plays the clip differently gets its own.
		for (const auto& [other, otherContext] : chosen)
			if (other != event && !playsSameMaterial (event, *context, other, *otherContext))
				if (IPtr<PAudioClip> version = newVersionOf (*other->getClip ()))
				{
					switchToVersion (other, version.get (), macro);
					done.push_back (other);
				}
		done.push_back (event);
	}
	// In a clip editor its event gets a version; candidates that play other
	// material leave the list.
	MEditContext* current = unit.getContext ();
	auto* editorEvent = current ? FCast<MAudioEvent> (current->getContainer ()) : nullptr;
	if (editorEvent && editorEvent->getClip ())
	{
		// The switch comes before the list is filtered, so candidates are compared with the event
		// as it is on its new version.
		if (IPtr<PAudioClip> version = newVersionOf (*editorEvent->getClip ()))
			switchToVersion (editorEvent, version.get (), macro);
		for (const auto& [event, context] : list.audioPairs ())
			if (event != editorEvent && !event->isEqual (editorEvent))
				list.pairs.remove (event);
	}
	return true;
}

// The commands have been performed by now; a macro that holds any passes to the preparer, which
// takes over the reference. An empty one is dropped, and the result is still true.
bool MAudioEditMethods::makeClipVersions (MEditUnit& unit, MAudioCandidates& list, MCommandPreparer& preparer)
{
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	if (!collectClipVersions (unit, list, *macro))
		return false;
	if (macro->countCommands () > 0)
		preparer.addCommand (macro.detach ());
	return true;
}

// Only collects commands in the macro and performs none of them, unlike the switching of versions
// above.
bool MAudioEditMethods::setClipSyncPoint (PAudioClip* clip, MMacroCommand* macro, bool moveSnapPoints, double frame)
{
	if (!clip || !macro)
		return false;
	// The fraction is cut off, not rounded: 1234.9 gives 1234. If that is the present sync point,
	// the snap points are left alone too, even when moveSnapPoints is set.
	const int64 sync = int64 (std::trunc (frame));
	if (sync == clip->getSyncPoint ())
		return true;
	if (PMediaLongAttribCommand* command = clip->createSyncPointCommand (sync))
		macro->addCommand (command);
	if (!moveSnapPoints)
		return true;
	for (MAudioEvent* event : MAudioEditMethods::projectEventsOf (*clip))
	{
		// The sync point held to the stretch of the clip the event plays
		// (the snap point counts in clip frames).
		const double first = event->getOffset ();
		// With an offset of 1000 and a length of 5000, a sync point at 8000 puts the snap point at
		// 6000. Raising a negative length to 0 keeps the upper bound from falling below the lower
		// one, which std::clamp does not allow.
		const double snap = std::clamp (double (sync), first, first + std::max (event->getLength (), 0.));
		if (snap >= 0 && snap != event->getClipSnapPoint (false))
			macro->addCommand (new MSnapPointCommand (event, event->getParentNode (), snap));
	}
	return true;
}
