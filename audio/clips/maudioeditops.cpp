// The audio edit methods' operations on the chosen events: closing gaps
// with crossfades, stepping event volume and fade lengths, moving events to
// the time of day their audio was recorded at, cutting an event into the
// sound regions a detection found. Main thread.
#include "audio/clips/maudioeditmethods.h"

#include "audio/clips/pmediadescriptor.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/commands/mcrossfadecommands.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mregionmarker.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gviewer.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/edit/meditunit.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mmusicalcommands.h"
#include "model/tempo/mtempotrack.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimedomain.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

const char16* opsTitle (const char16* text)
{
	return translateSourceText (text);
}

/** The audio event that follows the event in time in its list (after) or
 * comes before it, or null. A list keeps its events in priority order, so
 * the neighbours are found by their starts. */
MAudioEvent* audioNeighbour (MEvent* event, bool after)
{
	auto* list = event ? FCast<MListNode> (event->getParentNode ()) : nullptr;
	if (!list)
		return nullptr;
	const double start = event->getStart ();
	MAudioEvent* best = nullptr;
	IPtr<MAccessor> walk = IPtr<MAccessor>::adopt (list->newAccessor (MAccessor::kRead));
	while (walk && !walk->isDone ())
	{
		auto* audio = FCast<MAudioEvent> (walk->next ());
		if (!audio || audio == event)
			continue;
		const double other = audio->getStart ();
		if (after ? (other >= start && (!best || other < best->getStart ()))
		          : (other <= start && (!best || other > best->getStart ())))
			best = audio;
	}
	return best;
}

/** The alert of a kind (the user interface's alert window; the tests
 * answer through the services' alert hook). */
int32 editAlert (const char16* message, AlertKind kind, const char16* button1 = nullptr, const char16* button2 = nullptr)
{
	return runAlert (message, kind, button1, button2);
}

/** Whether a later event starting at laterStart overlaps an earlier one
 * ending at earlierEnd by the crossfade length w already, to the nearest
 * frame (as Close Gaps leaves a pair whose later start moved by whole
 * frames). */
bool overlapsByLength (MEditContext& context, MAudioEvent* later, double earlierEnd, double laterStart, double w)
{
	const bool samples = context.getEventDomain (later).getType () == TTimeDomain::kSamples;
	const double halfFrame = samples ? 0.5 * context.toGlobalLength (later, 1.) : 0.;
	return earlierEnd > laterStart && std::fabs (earlierEnd - laterStart - w) <= halfFrame + 1e-9;
}

double gainToDb (double gain)
{
	return gain > 0. ? 20. * std::log10 (gain) : -1000.;
}

} // namespace

//------------------------------------------------------------------------
// Close gaps with crossfades
//------------------------------------------------------------------------
bool MAudioEditMethods::closeGapsCrossfade (MEditUnit& unit, GAction& action, bool testOnly)
{
	if (!unit.getView () || !unit.getSelection ())
		return false;
	MAudioCandidates candidates;
	if (!collectAudioCandidates (unit, candidates, false, kNoClipEditor | kAllowFallback))
		return false;
	const double w = getDefaultCrossfadeLength ();
	// The chosen events track by track (in the order the tracks were met),
	// each track's in time order: a selection need not hold them so.
	std::vector<std::pair<MAudioEvent*, MEditContext*>> ordered;
	std::vector<MEditContext*> tracks;
	for (auto& [event, context] : candidates.audioPairs ())
	{
		if (std::find (tracks.begin (), tracks.end (), context) == tracks.end ())
			tracks.push_back (context);
		ordered.emplace_back (event, context);
	}
	auto rank = [&tracks] (MEditContext* context) { return std::find (tracks.begin (), tracks.end (), context) - tracks.begin (); };
	std::stable_sort (ordered.begin (), ordered.end (), [&] (const auto& x, const auto& y) {
		if (x.second != y.second)
			return rank (x.second) < rank (y.second);
		return x.second->getGlobalStart (x.first) < y.second->getGlobalStart (y.first);
	});
	// Asked: a gap lies only between two chosen events of one track (one
	// event alone has none), and only where the pair is not crossfaded by
	// the length already (chosen again, nothing would change); else its
	// entry is disabled.
	if (testOnly)
	{
		for (size_t i = 1; i < ordered.size (); i++)
		{
			auto [earlier, context] = ordered[i - 1];
			auto [later, laterContext] = ordered[i];
			if (context != laterContext)
				continue;
			const bool closed = audioNeighbour (earlier, true) == later && earlier->getNextCrossfadePartner () == later &&
			                    overlapsByLength (*context, later, context->getGlobalEnd (earlier),
			                                      context->getGlobalStart (later), w);
			if (!closed)
				return true;
		}
		return false;
	}
	MRoot* root = unit.getContextRoot ();
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);

	struct Current
	{
		MAudioEvent* event = nullptr;
		MEditContext* context = nullptr;
		double oldStart = 0., newStart = 0., end = 0.;
	};
	// Sizes the event: its start to the new start when the audio event before
	// it is the previous candidate, its end back to cut (when given).
	auto size = [&] (const Current& a, bool previousAdjacent, double cutFrom) {
		MContext& context = *a.context;
		double start = previousAdjacent ? a.newStart : a.oldStart;
		double d = previousAdjacent ? context.lengthToEventEnd (a.event, a.newStart) -
		                                  context.lengthToEventEnd (a.event, a.oldStart)
		                            : 0.;
		// In samples the start moves by whole frames: played, the start and
		// the offset each round to a frame, and only a whole step of both
		// keeps the audio on the frames it sounded at (edges between two
		// frames come from a clicked cursor or a dragged part).
		if (d != 0. && context.getEventDomain (a.event).getType () == TTimeDomain::kSamples)
		{
			d = std::round (d);
			start = context.eventOffsetToGlobal (a.event, -d);
		}
		const double c = cutFrom >= 0. ? context.lengthToEventEnd (a.event, cutFrom) : 0.;
		if (d == 0. && c == 0.)
			return;
		auto command = IPtr<MCommand>::adopt (new MSizeCommand (a.event, FCast<MListNode> (context.getDataNode ()), 0,
		                                                        context.toLocalTime (start), a.event->getLength () + d - c,
		                                                        a.event->getOffset () - d, -1));
		if (command->execute ())
			macro->addCommand (command.detach ());
	};
	std::vector<std::pair<MAudioEvent*, MAudioEvent*>> pendingCrossfades;
	auto crossfadePending = [&] (MAudioEvent* right) {
		for (auto& [left, partner] : pendingCrossfades)
			if (partner == right && left->getNextCrossfadePartner () != right)
			{
				MEditContext* context = unit.findContext (left, MEditUnit::kSkipProxies);
				auto command = IPtr<MCommand>::adopt (new MCrossfadeCommand (left, right, context, true));
				if (command->execute ())
					macro->addCommand (command.detach ());
			}
	};

	Current a;
	MAudioEvent* previousCandidate = nullptr;
	for (auto& [event, context] : ordered)
	{
		if (!a.event)
		{
			a = {event, context, context->getGlobalStart (event), context->getGlobalStart (event),
			     context->getGlobalEnd (event)};
			continue;
		}
		const double u = context->getGlobalStart (event);
		const bool adjacent = audioNeighbour (a.event, true) == event;
		// A pair that overlaps by the crossfade length already (to the
		// nearest frame, as this command leaves it) keeps its place: cut at
		// the later start again, each repetition walked the crossfade one
		// length earlier into the earlier take.
		const bool overlapsByW = adjacent && overlapsByLength (*context, event, a.end, u, w);
		const double m = overlapsByW ? a.end : std::min (u, a.end);
		const double x = overlapsByW ? u : m - w;
		const bool previousAdjacent = audioNeighbour (a.event, false) == previousCandidate;
		MAudioEvent* headPartner = a.event->getPreviousCrossfadePartner ();
		const double startLimit = headPartner ? a.context->getGlobalEnd (headPartner) : a.oldStart;
		double earliest = 0., maxStart = 0., minEnd = 0., maxEnd = 0.;
		event->getEditLimits (*context, true, earliest, maxStart, minEnd, maxEnd);
		bool joined;
		if (a.end > u && m < startLimit)
			joined = !adjacent;
		else
			joined = x >= earliest - 1e-9 || !adjacent;
		double newStart = u;
		if (joined)
		{
			size (a, previousAdjacent, a.end > u && adjacent ? m : -1.);
			crossfadePending (a.event);
			if (adjacent)
				pendingCrossfades.emplace_back (a.event, event);
			newStart = x;
		}
		else
		{
			size (a, previousAdjacent, -1.);
			crossfadePending (a.event);
		}
		previousCandidate = a.event;
		a = {event, context, u, newStart, context->getGlobalEnd (event)};
	}
	if (a.event)
	{
		size (a, audioNeighbour (a.event, false) == previousCandidate, -1.);
		crossfadePending (a.event);
	}
	if (macro->countCommands () > 0)
		macro->recordDoneWithAction (&action, opsTitle (u"Close Gaps (Crossfade)"), root);
	return true;
}

//------------------------------------------------------------------------
// Volume and fade length steps
//------------------------------------------------------------------------
bool MAudioEditMethods::stepEventValue (MEditUnit& unit, bool testOnly, const char8* parameter, int32 step)
{
	GSelection* selection = unit.getView () ? unit.getSelection () : nullptr;
	if (!selection)
		return false;
	CmIterator* walk = selection->newSelectionIterator ();
	std::vector<MAudioEvent*> events;
	bool first = true;
	bool firstIsAudio = false;
	while (walk && !walk->done ())
	{
		auto* event = dynamic_cast<MEvent*> (walk->next ());
		if (!event)
			continue;
		if (first)
			firstIsAudio = FCast<MAudioEvent> (event) != nullptr;
		first = false;
		if (auto* audio = FCast<MAudioEvent> (event))
			events.push_back (audio);
	}
	delete walk;
	if (!firstIsAudio)
		return false;
	const std::string name (parameter ? parameter : "");
	// Asked, a fade step is offered only where it changes a fade (a
	// shortening with no fade left to shorten would be a click that does
	// nothing); the volume step always is.
	if (testOnly && name != "fadeIn" && name != "fadeOut")
		return true;
	// The multi-event step: every selected audio event changes alike, as one
	// undo step. Volume moves by step x 0.1 dB within -60 .. +24 dB, a fade
	// by one grid step (one second without a grid).
	MCommandPreparer preparer (unit.getContextRoot ());
	for (MAudioEvent* event : events)
	{
		MEditContext* context = unit.findContext (event, MEditUnit::kSkipProxies);
		if (!context || !event->canChangeAttributes ())
			continue;
		MDataNode* node = context->getDataNode ();
		if (name == "volume")
		{
			// Held within the range, and never moved against the step: a
			// silent event stays silent when lowered, one set above the
			// range elsewhere keeps its volume when raised.
			const double current = gainToDb (event->getVolume ());
			const double held = std::clamp (current + step * 0.1, -60., 24.);
			const double db = step > 0 ? std::max (held, current) : std::min (held, current);
			const auto gain = float (std::pow (10., db * 0.05));
			if (db != current && gain != event->getVolume ())
				preparer.addCommand (new MAudioVolumeCommand (event, node, gain));
			continue;
		}
		const bool fadeIn = name == "fadeIn";
		if (!fadeIn && name != "fadeOut")
			continue;
		const double start = context->getGlobalStart (event);
		const double end = context->getGlobalEnd (event);
		double grid = 1.;
		unit.getGridStep (fadeIn ? start : end, grid);
		if (!(grid > 0.))
			grid = 1.;
		if (fadeIn)
		{
			const double edge = context->eventOffsetToGlobal (event, event->getFadeInLength ());
			const double moved = std::clamp (edge + (step > 0 ? grid : -grid), start, end);
			const double length = context->lengthToEventEnd (event, start) - context->lengthToEventEnd (event, moved);
			if (std::max (0., length) != event->getFadeInLength ())
			{
				if (testOnly)
					return true;
				preparer.addCommand (new MFadeInLengthCommand (event, node, std::max (0., length)));
			}
		}
		else
		{
			const double edge = context->eventEndOffsetToGlobal (event, event->getFadeOutLength ());
			const double moved = std::clamp (edge - (step > 0 ? grid : -grid), start, end);
			const double length = context->lengthToEventEnd (event, moved);
			if (std::max (0., length) != event->getFadeOutLength ())
			{
				if (testOnly)
					return true;
				preparer.addCommand (new MFadeOutLengthCommand (event, node, std::max (0., length)));
			}
		}
	}
	if (testOnly)
		return false;
	if (!preparer.isEmpty ())
		preparer.commit (opsTitle (name == "volume" ? u"Event Volume" : name == "fadeIn" ? u"Fade In Length" : u"Fade Out Length"));
	return true;
}

//------------------------------------------------------------------------
// Move events to origin
//------------------------------------------------------------------------
std::function<double ()>& MAudioEditMethods::displayTimeOffsetSource ()
{
	static std::function<double ()> source;
	return source;
}

bool MAudioEditMethods::moveEventsToOrigin (MEditUnit& unit, GAction& action, bool testOnly)
{
	if (!unit.getView ())
		return false;
	MAudioCandidates candidates;
	if (!collectAudioCandidates (unit, candidates, false, kNoClipEditor | kAnyMedia | kNoFallback))
		return false;
	const bool removeOverlaps = FCast<GViewer> (unit.getView ()) != nullptr;
	const double z = displayTimeOffsetSource () ? displayTimeOffsetSource () () : 0.;
	MCommandPreparer preparer (unit.getContextRoot ());
	std::map<MEditContext*, MRemoveOverlapsPostCommand*> overlapCommands;
	for (int32 i = 0; i < candidates.pairs.count (); i++)
	{
		MEvent* event = candidates.pairs.getEvent (i);
		MEditContext* context = candidates.pairs.getContext (i);
		auto* media = event ? FCast<PMediaDescriptor> (event->getChildNode ()) : nullptr;
		if (!media || !context)
			continue;
		double g = media->getOriginTime () - z;
		if (g >= 86400.)
			g -= 86400.;
		// Asked whether it can act: only where an event moves, or where the
		// move is refused with its reason told. An event already at its
		// origin is passed over first: a take recorded from the project's
		// start with its pre-roll has its origin before the start and lies
		// there already (it counted as one to refuse, so the entry was
		// enabled for a fresh take and told a move it had no need of).
		const double start = context->getGlobalStart (event);
		const double offset = context->getGlobalOffset (event);
		if (std::fabs (start - offset - g) < 1e-9)
			continue;
		if (g < 0.)
		{
			if (testOnly)
				return true;
			editAlert (opsTitle (u"Event cannot be moved.\nOrigin is before project start."), AlertKind::kWarning);
			continue;
		}
		if (testOnly)
			return true;
		preparer.moveEventInside (event, context, 0, event->getVertical (), context->toLocalTime (g + offset));
		MEditMethods* methods = context->getContainerEditMethods ();
		if (removeOverlaps && methods && methods->removesOverlaps ())
		{
			auto found = overlapCommands.find (context);
			if (found == overlapCommands.end ())
			{
				auto* post = new MRemoveOverlapsPostCommand (context, event);
				overlapCommands.emplace (context, post);
				preparer.addPostCommand (post);
			}
			else
				found->second->addEvent (event);
		}
	}
	if (testOnly || preparer.isEmpty ())
		return false;
	preparer.commitWithAction (&action, opsTitle (u"Move Events to Origin"));
	return true;
}

//------------------------------------------------------------------------
// Events from detected regions
//------------------------------------------------------------------------
bool MAudioEditMethods::eventsFromRegions (MEditUnit& unit, GAction& action, bool testOnly)
{
	if (testOnly)
		return false;
	auto* event = FCast<MEvent> (action.getObjectAttribute ("AudioEvent"));
	auto* regions = FCast<CmContainer> (action.getObjectAttribute ("ListRegions"));
	if (!event || !regions)
		return false;
	MEditContext* context = unit.findContext (event, MEditUnit::kSkipProxies);
	if (!context || (context->getContainer () && context->getContainer ()->isLocked ()))
		return false;
	MRoot* root = unit.getContextRoot ();
	MCommandPreparer preparer (root);
	if (action.getIntAttribute ("AddAsEvents") != 0)
	{
		if (regions->isEmpty ())
			preparer.removeEvent (event, context, false, true);
		else
		{
			MAudioCandidates range;
			readRangeSelection (unit, range);
			const double s = context->getGlobalStart (event);
			const double e = context->getGlobalEnd (event);
			std::vector<IPtr<MEvent>> pieces;
			// Whether a cut reshaped what sounds (a fade cut short or dropped).
			bool reshaped = false;
			// Cuts the piece at the time: its two halves (null on failure).
			auto cut = [&context, &reshaped] (MEvent* piece, double time, IPtr<MEvent>& left, IPtr<MEvent>& right) {
				MEvent* first = nullptr;
				MEvent* second = nullptr;
				if (!piece->splitKeepsContent (*context, time))
					reshaped = true;
				if (!piece->split (*context, first, second, time) || !first || !second)
				{
					if (first)
						first->release ();
					if (second)
						second->release ();
					return false;
				}
				left = IPtr<MEvent>::adopt (first);
				right = IPtr<MEvent>::adopt (second);
				return true;
			};
			IPtr<MEvent> worked = IPtr<MEvent>::share (event);
			if (range.hasRange)
			{
				const double r1 = range.rangeStart, r2 = range.rangeEnd;
				const bool r1Inside = r1 > s && r1 < e;
				const bool r2Inside = r2 > s && r2 < e;
				IPtr<MEvent> left, right;
				if (r1Inside && r2Inside)
				{
					IPtr<MEvent> middle, tail;
					if (!cut (event, r1, left, right) || !cut (right.get (), r2, middle, tail))
						return false;
					pieces.push_back (left);
					pieces.push_back (tail);
					worked = middle;
				}
				else if (r2Inside)
				{
					if (!cut (event, r2, left, right))
						return false;
					pieces.push_back (right);
					worked = left;
				}
				else if (r1Inside)
				{
					if (!cut (event, r1, left, right))
						return false;
					pieces.push_back (left);
					worked = right;
				}
			}
			// The regions are cut from the piece that was worked on (the
			// range's middle with a range, else the whole event).
			const double ws = context->getGlobalStart (worked.get ());
			const double we = context->getGlobalEnd (worked.get ());
			const double clipStart = s - context->getGlobalOffset (event);
			const double rate = root && root->getSampleRate () > 0. ? root->getSampleRate () : 44100.;
			const size_t outer = pieces.size ();
			CmIterator* walk = regions->newIterator ();
			while (walk && !walk->done ())
			{
				auto* region = dynamic_cast<MEvent*> (walk->next ());
				if (!region)
					continue;
				const double start = region->getStart ();
				const double length = region->getLength ();
				// Bounds that are no number or negative name no audio.
				if (!std::isfinite (start) || !std::isfinite (length) || start < 0. || length < 0.)
					continue;
				const double u = start / rate + clipStart;
				const double t = (start + length) / rate + clipStart;
				if (u >= we || t <= ws)
					continue;
				if (u <= ws && t >= we && worked.get () == event)
					continue; // the whole event: nothing to cut
				IPtr<MEvent> piece = worked;
				IPtr<MEvent> left, right;
				if (u - ws >= 1e-4)
				{
					if (!cut (piece.get (), u, left, right))
						continue;
					piece = right;
				}
				if (we - t >= 1e-4)
				{
					if (!cut (piece.get (), t, left, right))
						continue;
					piece = left;
				}
				if (piece.get () == event)
					continue;
				if (auto* audio = FCast<MAudioEvent> (piece.get ()))
					if (auto* marker = FCast<MRegionMarker> (region))
						audio->setDescriptionText (marker->getName ());
				pieces.push_back (piece);
			}
			delete walk;
			if (pieces.size () == outer && outer == 0)
				return true; // no region cut anything: the event stays as it is
			std::sort (pieces.begin (), pieces.end (), [&context] (const IPtr<MEvent>& a, const IPtr<MEvent>& b) {
				return context->getGlobalStart (a.get ()) < context->getGlobalStart (b.get ());
			});
			if (MEvent* group = (event->getFlags () & MEvent::kGrouped) && root ? root->findVirtualGroupOf (event) : nullptr)
			{
				preparer.removeEventQuietly (event, group->getChildNode ());
				for (auto& piece : pieces)
					preparer.insertEventQuietly (piece.get (), group->getChildNode ());
			}
			// The pieces hold what the event did only where they tile it
			// without a gap and no cut reshaped a fade; otherwise (the
			// silence between the regions gone) the split is a visible
			// change, so the track collects its playback anew. Left
			// unmarked, the track played the whole event on, silence and
			// all, while the project held the pieces.
			const double tolerance = 0.5 / rate;
			double reach = s;
			for (const auto& piece : pieces)
			{
				if (std::fabs (context->getGlobalStart (piece.get ()) - reach) > tolerance)
					reshaped = true;
				reach = context->getGlobalEnd (piece.get ());
			}
			if (std::fabs (reach - e) > tolerance)
				reshaped = true;
			auto* list = FCast<MListNode> (context->getDataNode ());
			auto* split = new MSplitCommand (list, event, nullptr, nullptr);
			if (reshaped)
				split->setKeepChangeFlag (1);
			for (auto& piece : pieces)
			{
				piece->setSelected (event->isSelected ());
				split->addNewEvent (piece.get ());
			}
			preparer.addCommand (split);
		}
	}
	preparer.commitWithAction (&action, opsTitle (u"Detect Silence"));
	return true;
}

//------------------------------------------------------------------------
// Set tempo from event
//------------------------------------------------------------------------
bool MAudioEditMethods::setTempoFromEvent (MEditUnit& unit, GAction& action, bool testOnly)
{
	MRoot* root = unit.getContextRoot ();
	auto* tempo = root ? FCast<MTempoTrackEvent> (root->getTempoTrack ()) : nullptr;
	auto* node = tempo ? FCast<MTempoTrackNode> (tempo->getChildNode ()) : nullptr;
	MAudioCandidates candidates;
	if (!node || !collectAudioCandidates (unit, candidates, false, kNoFallback | kNoRangeSelection | kNoClipEditor))
		return false;
	auto pairs = candidates.audioPairs ();
	if (pairs.empty () || !pairs.front ().first->getClip ())
		return false;
	MAudioEvent* event = pairs.front ().first;
	MEditContext* context = pairs.front ().second;
	const double s = context->getGlobalStart (event);
	const double e = context->getGlobalEnd (event);
	const double d = e - s;
	if (!(d > 0.))
		return false;
	// Offered for any such event: a missing cycle or a tempo out of range
	// is told when it is chosen (a grey entry would tell the user nothing).
	if (testOnly)
		return true;
	TGTransport* transport = TGTransport::current ();
	const double left = transport ? transport->getLeftLocator ().seconds () : 0.;
	const double right = transport ? transport->getRightLocator ().seconds () : 0.;
	const double k = tempo->secondsToTicks (right) - tempo->secondsToTicks (left);
	if (!(k > 0.))
	{
		editAlert (opsTitle (u"Please set cycle length."), AlertKind::kWarning);
		return false;
	}
	const double target = k / 480. / d * 60.;
	const auto bpm = float (target);
	if (!(bpm >= 1.f && bpm <= 300.f))
	{
		editAlert (opsTitle (u"Resulting tempo out of range."), AlertKind::kWarning);
		return false;
	}
	const double p1 = tempo->secondsToTicks (s);
	const double p2 = p1 + k;
	const float t1 = tempo->getTempo (p1);
	const float t2 = tempo->getTempo (p2);

	// Nothing to do when the tempo over the event is the target already.
	bool needed;
	if (tempo->isRehearsalMode ())
		needed = std::fabs (tempo->getRehearsalTempo () - bpm) >= 0.001f;
	else
	{
		needed = std::fabs (tempo->getTempoAtSeconds (s + 0.001) - bpm) >= 0.001f;
		for (int32 i = 0; i < node->countChildren () && !needed; i++)
			if (MTempoEvent* change = node->tempoEventAt (i))
			{
				const double at = tempo->ticksToSeconds (change->getPosition ());
				needed = at > s + 0.001 && at < e - 0.001 && std::fabs (change->getTempo () - bpm) >= 0.001f;
			}
	}
	if (!needed)
	{
		editAlert (opsTitle (u"No Tempo Change necessary!"), AlertKind::kWarning);
		return true;
	}
	if (pairs.size () > 1 &&
	    editAlert (opsTitle (u"Set tempo from first event?"), AlertKind::kQuestion, opsTitle (u"Yes"), opsTitle (u"No")) != 1)
		return false;
	const String title (action.getTitle ().isEmpty () ? ConstString ("Set Tempo From Event") : action.getTitle ());
	if (tempo->isRehearsalMode ())
	{
		// The fixed tempo is set directly (no undo step); the project is
		// changed all the same.
		tempo->setRehearsalTempo (bpm);
		root->setModified ();
		return true;
	}
	if (node->countChildren () <= 1 &&
	    editAlert (opsTitle (u"Set global project tempo?"), AlertKind::kQuestion, opsTitle (u"Yes"), opsTitle (u"No")) == 1)
	{
		MCommandPreparer preparer (root);
		if (MTempoEvent* first = node->tempoEventAt (0))
			preparer.addCommand (new MSetTempoCommand (first, node, bpm));
		preparer.commitWithAction (&action, title.text16 ());
		return true;
	}

	// A local change: the events over the musical length go, the target
	// tempo starts at the event and the old one comes back after it.
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	bool rampAtStart = false;
	bool firstVisited = false;
	for (int32 i = 0; i < node->countChildren (); i++)
	{
		MTempoEvent* change = node->tempoEventAt (i);
		if (!change || change->getPosition () < p1)
			continue;
		if (!firstVisited)
		{
			firstVisited = true;
			rampAtStart = change->getType () == 1;
		}
		if (change->getPosition () > 0. && change->getPosition () <= p2)
			macro->addCommand (new MRemoveCommand (change, node));
	}
	macro->execute ();
	auto insert = [&] (double position, float value, int32 type) {
		auto command = IPtr<MCommand>::adopt (
		    new MInsertCommand (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (value), 0., position, type), node));
		if (command->execute ())
			macro->addCommand (command.detach ());
	};
	if (std::fabs (tempo->getTempo (p1) - bpm) >= 0.001f)
	{
		if (p1 != 0.)
		{
			if (rampAtStart && std::fabs (t1 - bpm) >= 0.1f)
			{
				insert (p1, t1, 1);
				insert (p1, bpm, 0);
			}
			else
				insert (p1, bpm, rampAtStart ? 1 : 0);
		}
		else if (MTempoEvent* first = node->tempoEventAt (0))
		{
			auto command = IPtr<MCommand>::adopt (new MSetTempoCommand (first, node, bpm));
			if (command->execute ())
				macro->addCommand (command.detach ());
		}
	}
	if (std::fabs (t2 - bpm) >= 1e-4f)
		insert (p2, t2, 0);
	if (macro->countCommands () > 0)
		macro->recordDoneWithAction (&action, title.text16 (), root);
	return true;
}
