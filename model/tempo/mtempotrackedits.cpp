// The tempo track's edits: the steps it builds from the tempo commands and
// the structural commands of the model.
#include "model/tempo/mtempotrack.h"

#include "components/applicationservices.h"
#include "core/iptr.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/mrootlink.h"
#include "model/root/mroot.h"
#include "model/tempo/mmusicalcommands.h"
#include "model/tempo/msignaturetrack.h"

#include <cmath>

namespace
{

MTempoEvent* tempoEvent (MEvent* event)
{
	return FCast<MTempoEvent> (event);
}

/** The event after this one in the node, or null. */
MTempoEvent* following (MTempoTrackNode& node, MEvent* event)
{
	// Without the test, an event that is not in the node (position -1) would ask for child 0 and
	// get the first event as its successor.
	const int32 index = node.getEvents ().positionOf (event);
	return index >= 0 ? node.tempoEventAt (index + 1) : nullptr;
}

/** 1920 ticks per whole note, the multiplication first; a signature that would
 * give no bar counts the damaged signature's bar of 1920 ticks. */
int32 tempoEditsBarLengthOf (int32 numerator, int32 denominator)
{
	// 7/8 gives 7 * 1920 / 8 = 1680. The order matters where 1920 / denominator leaves a
	// remainder: 5/256 gives 9600 / 256 = 37, while dividing first would give 5 * 7 = 35.
	const int32 length = denominator != 0 ? numerator * 1920 / denominator : 0;
	return length > 0 ? length : 1920;
}

} // namespace

// The first tempo event takes bpm and keeps its position and type; the later ones are removed, all
// gathered in one macro.
bool MTempoTrackEvent::setConstantTempo (float bpm)
{
	MTempoTrackNode* node = getTempoNode ();
	if (!node)
		return false;
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	{
		// The inner block ends the read accessor before the macro is submitted, so the edit does
		// not run inside this read access.
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
		bool first = true;
		while (!accessor->isDone ())
		{
			MTempoEvent* event = tempoEvent (accessor->next ());
			if (!event)
				continue;
			if (first)
				macro->addCommand (new MSetTempoCommand (event, node, bpm));
			else
				macro->addCommand (new MRemoveCommand (event, node));
			first = false;
		}
	}
	return macro->submit (getTranslatedLiteral ("Set Constant Tempo"), commandRootOf (this));
}

// Scales the bpm only; positions and types stay. The macro runs through execute, without the title
// and root that the submit calls pass.
bool MTempoTrackEvent::scaleTempos (double factor)
{
	MTempoTrackNode* node = getTempoNode ();
	if (!node)
		return false;
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	for (int32 i = 0; i < node->countChildren (); i++)
		if (MTempoEvent* event = node->tempoEventAt (i))
			macro->addCommand (new MSetTempoCommand (event, node, (float)(event->getTempo () * factor)));
	return macro->execute ();
}

bool MTempoTrackEvent::submitRehearsalTempo (double bpm)
{
	auto command = IPtr<MSetRehearsalTempoCommand>::adopt (new MSetRehearsalTempoCommand (this, bpm));
	return command->submit (getTranslatedLiteral ("Set Tempo"), commandRootOf (this));
}

bool MTempoTrackEvent::submitSlowDown (bool on)
{
	auto command = IPtr<MSlowDownTempoCommand>::adopt (new MSlowDownTempoCommand (this, getParentNode (), on));
	return command->submit (getTranslatedLiteral ("Rehearsal Mode"), commandRootOf (this));
}

bool MTempoTrackEvent::setSlowedDown (bool on)
{
	// Keeps a repeated call from scaling twice, which would take 120 bpm to 90 and then to 67.5.
	if (on == isSlowedDown ())
		return false;
	if (on)
	{
		setInt (kSlowDownKey, 1);
		scaleTempos (0.75);
	}
	else
	{
		removeAttribute (kSlowDownKey);
		// The inverse of 0.75: 90 bpm goes back to 120, up to rounding.
		scaleTempos (1.3333333333333333);
	}
	return true;
}

// Values are taken in node order without their positions, so restoreTempos can match them by index
// only while the events keep their number and order.
void MTempoTrackEvent::getTempos (std::vector<float>& secondsPerQuarter)
{
	secondsPerQuarter.clear ();
	MTempoTrackNode* node = getTempoNode ();
	for (int32 i = 0; node && i < node->countChildren (); i++)
		if (MTempoEvent* event = node->tempoEventAt (i))
			secondsPerQuarter.push_back (event->getSecondsPerQuarter ());
}

void MTempoTrackEvent::restoreTempos (const std::vector<float>& secondsPerQuarter, bool slowedDown)
{
	if (slowedDown)
		setInt (kSlowDownKey, 1);
	else
		removeAttribute (kSlowDownKey);
	MTempoTrackNode* node = getTempoNode ();
	if (!node)
		return;
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kWrite));
	size_t next = 0;
	// Stops at the shorter list: with three values and five events, the last two events keep their
	// tempos.
	for (int32 i = 0; i < node->countChildren () && next < secondsPerQuarter.size (); i++)
		if (MTempoEvent* event = node->tempoEventAt (i))
		{
			event->setSecondsPerQuarter (secondsPerQuarter[next++]);
			node->childChanged (event, true);
		}
}

// Multiplies the tempos from tick a to tick b by factor. Missing border events are inserted first,
// in a commit of their own, so the scaling has points to begin and end at. The result is true even
// when no tempo was changed.
bool MTempoTrackEvent::processTempo (double a, double b, double factor)
{
	MTempoTrackNode* node = getTempoNode ();
	if (!node)
		return false;
	MRoot* root = commandRootOf (this);
	MCommandPreparer changes (root);
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kUnlocked));
	accessor->seek (a);
	MTempoEvent* start = tempoEvent (accessor->current ());
	accessor->seek (b);
	MTempoEvent* end = tempoEvent (accessor->current ());

	// An event where the range begins and ends, unless one lies within 0.1 tick.
	auto makeAt = [&] (MTempoEvent* found, double ticks) -> MTempoEvent* {
		if (!found || std::fabs (found->getPosition () - ticks) < 0.1)
			return nullptr;
		// An event's type tells how the curve reaches it, so a new point takes the type of the
		// event after it. Between 120 bpm at 0 and a type 1 event of 60 bpm at 3840, the point
		// gets type 1 and both halves stay ramps.
		MTempoEvent* after = following (*node, found);
		return new MTempoEvent (MTempoEvent::secondsPerQuarterOf (getTempoAt (ticks)), 0., ticks, after ? after->getType () : 0);
	};
	// Both events are made before either is inserted, so getTempoAt reads the same unchanged curve
	// for both.
	MTempoEvent* madeAtStart = makeAt (start, a);
	MTempoEvent* madeAtEnd = makeAt (end, b);
	if (madeAtEnd)
		end = madeAtEnd;
	if (madeAtStart || madeAtEnd)
	{
		// Dropped before the commit changes the node; the accessor taken afterwards also meets the
		// inserted events.
		accessor = nullptr;
		MCommandPreparer inserts (root);
		if (madeAtEnd)
			inserts.addCommand (new MInsertCommand (madeAtEnd, node));
		if (madeAtStart)
			inserts.addCommand (new MInsertCommand (madeAtStart, node));
		inserts.commit (getTranslatedLiteral ("Insert Tempo Events"));
		accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kUnlocked));
	}

	accessor->seek (a);
	while (!accessor->isDone ())
	{
		MTempoEvent* event = tempoEvent (accessor->next ());
		if (!event)
			continue;
		// A jump at the end sets the tempo of what follows the range, so it stays. With 120 bpm at
		// 0 and a jump to 60 at 1920, factor 0.5 over 0 to 1920 changes only the first event. An
		// end event of another type is scaled before the loop stops.
		if (event == end && event->getType () == 0)
			break;
		changes.addCommand (new MSetTempoCommand (event, node, (float)(event->getTempo () * factor)));
		if (event == end)
			break;
	}
	accessor = nullptr;
	if (!changes.isEmpty ())
		changes.commit (getTranslatedLiteral ("Process Tempo"));
	return true;
}

// Changes the event at ticks or inserts one. With a root this goes through commands; without one
// the node is edited directly, and only then does the accessor stay open.
bool MTempoTrackEvent::setTempoAt (int32 type, double ticks, float bpm)
{
	MTempoTrackNode* node = getTempoNode ();
	if (!node)
		return false;
	MRoot* root = commandRootOf (this);
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (root ? MAccessor::kRead : MAccessor::kUnlocked));
	MTempoEvent* nearest = tempoEvent (accessor->findNearest (ticks));
	if (root)
		accessor = nullptr;
	const float secondsPerQuarter = MTempoEvent::secondsPerQuarterOf (bpm);

	if (nearest && (nearest->getPosition () == ticks || std::fabs (nearest->getPosition () - ticks) < 0.0001))
	{
		if (!root)
		{
			nearest->setSecondsPerQuarter (secondsPerQuarter);
			nearest->setTypeValue (type);
			node->childChanged (nearest, true);
			return true;
		}
		auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
		if (std::fabs (nearest->getTempo () - bpm) >= 0.0001)
			macro->addCommand (new MSetTempoCommand (nearest, node, bpm));
		if (nearest->getType () != type)
			macro->addCommand (new MTempoTypeCommand (nearest, node, type));
		// Tempo and type already match, so nothing is submitted and the result is false. Without a
		// root the same call writes the values and returns true.
		if (macro->countCommands () == 0)
			return false;
		if (macro->countCommands () == 1)
		{
			IPtr<MCommand> single = IPtr<MCommand>::share (macro->commandAt (0));
			single->submit (getTranslatedLiteral ("Set Tempo"), root);
		}
		else
			macro->submit (getTranslatedLiteral ("Set Tempo"), root);
		return true;
	}

	auto* event = new MTempoEvent (secondsPerQuarter, 0., ticks, type);
	if (!root)
	{
		if (accessor->insert (event))
			return true;
		// insert did not take the event, so the reference from new is still held here and must be
		// given back.
		event->release ();
		return false;
	}
	auto command = IPtr<MInsertCommand>::adopt (new MInsertCommand (event, node));
	command->submit (getTranslatedLiteral ("Set Tempo"), root);
	return true;
}

// Adds to preparer the commands that fit the curve to a new signature in the bars from firstBar up
// to, but not including, endBar; committing is left to the caller. The signature track must still
// hold the old signatures, since the old bar positions and lengths are read from it.
int32 MTempoTrackEvent::rescaleForBarChange (MCommandPreparer& preparer, int32 firstBar, int32 endBar, int32 numerator,
                                             int32 denominator, double deltaTicks)
{
	MTempoTrackNode* node = getTempoNode ();
	MRootLink* owner = getNodeOwner ();
	ISignatureTrack* signatures = owner ? owner->getSignatureTrackInterface () : nullptr;
	if (!node || !signatures)
		return 0;
	const int32 newLength = tempoEditsBarLengthOf (numerator, denominator);
	const double start = signatures->barToTicks (firstBar, 0, 0.);
	const double oldEnd = signatures->barToTicks (endBar, 0, 0.);
	const double newEnd = (double)(endBar - firstBar) * newLength + start;
	// The tempo that holds where the changed bars ended resumes where they end now.
	const float endTempo = getTempoAt (oldEnd);
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kUnlocked));

	for (int32 bar = firstBar; bar < endBar; bar++)
	{
		const double oldStart = signatures->barToTicks (bar, 0, 0.);
		const double oldStop = signatures->barToTicks (bar + 1, 0, 0.);
		SignatureBarInfo info;
		signatures->ticksToBar (info, oldStart);
		const int32 oldLength = tempoEditsBarLengthOf (info.numerator, info.denominator);
		// From 4/4 to 3/4 with start 3840, the second changed bar moves from 5760 to 5280. The
		// ratio is 1440 / 1920 = 0.75, so 120 bpm becomes 90: four quarters of 0.5 s and three of
		// 0.667 s both last 2 s.
		const double newStart = (double)(bar - firstBar) * newLength + start;
		// The bar keeps its seconds when its tempos scale with its length.
		const double ratio = (double)newLength / oldLength;
		accessor->seek (oldStart);
		MTempoEvent* found = tempoEvent (accessor->current ());
		// Bars can differ in ratio, so a bar that opens between two events gets its own event,
		// with the tempo held there scaled.
		if (found && found->getPosition () != oldStart)
			preparer.addCommand (new MInsertCommand (
			    new MTempoEvent (MTempoEvent::secondsPerQuarterOf ((float)(getTempoAt (oldStart) * ratio)), 0., newStart, found->getType ()),
			    node));
		while (!accessor->isDone ())
		{
			MTempoEvent* event = tempoEvent (accessor->next ());
			if (!event || event->getPosition () < oldStart)
				continue;
			// An event exactly at oldStop belongs to the next bar, so it is not handled twice.
			if (event->getPosition () >= oldStop)
				break;
			preparer.addCommand (new MMoveInsideCommand (event, node, event->getPriority (), -1,
			                                             event->getPosition () - oldStart + newStart));
			preparer.addCommand (new MSetTempoCommand (event, node, (float)(event->getTempo () * ratio)));
		}
	}

	// The first event at or after the old end (in the ticks before the change).
	accessor->seek (oldEnd);
	MTempoEvent* after = nullptr;
	while (!accessor->isDone ())
	{
		after = tempoEvent (accessor->next ());
		if (after && after->getPosition () >= oldEnd)
			break;
		// Reset so that after ends up null, and not the last event before oldEnd, when the loop
		// runs out.
		after = nullptr;
	}
	if (endTempo != 0 && (!after || std::fabs (after->getPosition () - oldEnd) >= 0.0001))
		preparer.addCommand (new MInsertCommand (
		    new MTempoEvent (MTempoEvent::secondsPerQuarterOf (endTempo), 0., newEnd, after ? after->getType () : 0), node));
	// These events keep their distance from the changed bars only if deltaTicks equals newEnd -
	// oldEnd: -960 for two bars cut from 1920 to 1440 ticks.
	for (MTempoEvent* event = after; event;)
	{
		preparer.addCommand (new MMoveInsideCommand (event, node, event->getPriority (), -1, event->getPosition () + deltaTicks));
		event = following (*node, event);
	}
	return 0;
}
