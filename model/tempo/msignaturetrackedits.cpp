// The signature track's edit methods: inserted and deleted time as whole
// bars, and the signature side of the bar operations.
#include "model/tempo/msignaturetrack.h"

#include "model/data/mtransfermatrix.h"

#include "core/iptr.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mstartblocks.h"
#include "model/commands/mtrackactions.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/mmusicalcommands.h"
#include "model/tempo/mtempotrack.h"
#include "model/tracks/mtracklist.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace {

/** The track's signatures in bar order (a snapshot taken before anything
 * is prepared). */
std::vector<IPtr<MTimeSignatureEvent>> signaturesOf (MSignatureTrackEvent& track)
{
	std::vector<IPtr<MTimeSignatureEvent>> out;
	MDataNode* node = track.getChildNode ();
	// The accessor comes from `new`-style creation, so it is adopted rather than shared and is
	// released on return. A track without a node, or a node that gives no accessor, yields an
	// empty list instead of an error.
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node ? node->newAccessor (MAccessor::kRead) : nullptr);
	if (!accessor)
		return out;
	while (!accessor->isDone ())
		if (auto* signature = FCast<MTimeSignatureEvent> (accessor->next ()))
			out.push_back (IPtr<MTimeSignatureEvent>::share (signature));
	return out;
}

// Null when the context's container is not a signature track; every edit method tests for that
// before it prepares anything.
MSignatureTrackEvent* signatureTrackOf (MContext& context)
{
	return FCast<MSignatureTrackEvent> (context.getContainer ());
}

// Bar positions reach this as doubles from time conversions, so 3.9999999 must become bar 4 and
// not be cut to 3.
int64 roundBar (double bars)
{
	return int64 (std::llround (bars)); // half away from zero
}

/** What holds at a model bar: its signature and where that signature starts. */
struct Holding
{
	// The defaults are also the answer when the lookup fails: 4/4, counted from the beginning.
	int16 numerator = 4;
	int16 denominator = 4;
	// Counted in ticks, not bars. Callers compare it with the truncated tick of a bar line to
	// learn whether a signature starts exactly there.
	int64 signatureStart = 0;
};

// Goes by way of ticks: the bar's start is converted and truncated, then looked up. The lookup
// sees the track as it stands, so prepared but uncommitted commands do not show in the result;
// callers rely on this to ask about old bars at any point.
Holding holdingAt (MSignatureTrackEvent& track, int64 bar)
{
	Holding h;
	SignatureBarInfo info;
	if (track.ticksToBar (info, std::trunc (track.barToTicks (bar, 0, 0.))))
	{
		h.numerator = info.numerator;
		h.denominator = info.denominator;
		h.signatureStart = info.signatureStart;
	}
	return h;
}

// Wraps the three signature changes as commands for one node. Each call only queues a command in
// the preparer, so the signatures keep their old bars while a method is still deciding.
struct Preparing
{
	MCommandPreparer& preparer;
	MDataNode* node;

	void move (MTimeSignatureEvent* event, int64 bar)
	{
		// The target position is an absolute bar, passed as a double, not a distance.
		preparer.addCommand (new MMoveInsideCommand (event, node, 0, -1, double (bar)));
	}
	void remove (MTimeSignatureEvent* event) { preparer.addCommand (new MRemoveCommand (event, node)); }
	void insert (int64 bar, int16 numerator, int16 denominator)
	{
		preparer.addCommand (new MInsertCommand (new MTimeSignatureEvent (bar, numerator, denominator), node));
	}
};

} // namespace

MSignatureTrackEditMethods& MSignatureTrackEditMethods::instance ()
{
	static MSignatureTrackEditMethods methods;
	return methods;
}

MEditMethods* MSignatureTrackEvent::getEditMethods ()
{
	return &MSignatureTrackEditMethods::instance ();
}

// Turns the inserted seconds into a whole number of bars, e - s, and moves every signature after
// bar s by it. With s = 4 and e = 6, a signature at bar 4 stays and one at bar 5 goes to 7. A
// check-only call prepares nothing and returns true only if some signature would move; a real call
// returns true even when none does.
bool MSignatureTrackEditMethods::insertTime (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans,
                                             bool checkOnly, bool keep, MAccessor* accessor)
{
	MSignatureTrackEvent* track = signatureTrackOf (context);
	if (!(spans.secondLength > 0.) || accessor || !track || !track->getChildNode ())
		return false;
	// Both ends are converted with the tempo and signatures as they are before the insert, so e -
	// s counts old bars that the inserted time spans.
	const int64 s = track->getBarAt (int64 (context.secondsToTicks (spans.secondStart)));
	const int64 e = track->getBarAt (int64 (context.secondsToTicks (spans.secondStart + spans.secondLength)));
	// Every change after the insert's bar moves on by as many bars, which
	// keeps their order: one command moves them where they stand.
	auto* shift = new MShiftInPlaceCommand (track->getChildNode (), double (e - s));
	// Holds the command from the start, so each early return, and the case where nothing moved,
	// releases it. Only detach at the end hands it to the preparer.
	IPtr<MCommand> held = IPtr<MCommand>::adopt (shift);
	// Returning true means "stop walking", not "moved": the answer is settled for a check, or the
	// insert crosses no bar line. Both loops then return the same expression, which is false only
	// for a check with e == s.
	auto move = [&] (MTimeSignatureEvent* signature, bool first) {
		if (first || signature->getBar () <= s) // the first never moves
			return false;
		// Time within one bar crosses no bar line: nothing moves (and the
		// project-wide edit goes on).
		if (checkOnly || e == s)
			return true;
		shift->add (signature, double (signature->getBar () + (e - s)));
		return false;
	};
	auto* node = FCast<MSignatureTrackNode> (track->getChildNode ());
	if (node && node->getStartBlocks ())
	{
		// Borrowed, walked link by link: nothing changes while the commands
		// are prepared. In blocks (MStartBlocks), a block whose last bar
		// does not move is passed over, and one after the first moved
		// signature moves on whole, neither visited.
		bool first = true;
		// The walk has three phases: blocks wholly at or before s are skipped, the block holding
		// the first signature after s is searched one by one, and the remainder is only counted.
		// It depends on the list being in bar order.
		for (CmIDLink* link = node->getChildren ().getFirst (); link;)
		{
			auto* event = static_cast<MEvent*> (link);
			MStartBlock* block = event->getStartBlock ();
			// After the first moved signature the rest of its block and every
			// later block move on unvisited (the blocks cover the list, in
			// its order).
			if (block && !shift->isEmpty ())
			{
				// The shift command is non-empty only once a signature has been added, so this
				// runs on the link right after it. A check-only call never gets here, since the
				// move step ends the walk first.
				shift->addUnvisited (MStartBlocks::countRestOfBlock (event));
				const std::vector<MStartBlock*>& all = node->getStartBlocks ()->getBlocks ();
				for (size_t next = size_t (block->index) + 1; next < all.size (); next++)
					shift->addUnvisited (all[next]->count);
				break;
			}
			// Before it, a block whose last bar stays is passed over.
			if (block && block->first == event && !first)
			{
				// Testing the last bar is enough because the bars ascend within a block. The very
				// first signature is excluded from the skip so that it is visited and clears the
				// flag that keeps it in place.
				if (auto* last = FCast<MTimeSignatureEvent> (block->last); last && last->getBar () <= s)
				{
					link = block->last->getNext ();
					continue;
				}
			}
			if (auto* signature = FCast<MTimeSignatureEvent> (event))
			{
				if (move (signature, first))
					return !checkOnly || e != s;
				first = false;
			}
			link = link->getNext ();
		}
	}
	else
	{
		// Without blocks every signature is tested in turn, with index 0 standing for the first
		// one that never moves.
		std::vector<MTimeSignatureEvent*> signatures;
		if (node)
			node->collectSignatures (signatures);
		else
			for (const IPtr<MTimeSignatureEvent>& signature : signaturesOf (*track))
				signatures.push_back (signature.get ());
		for (size_t i = 0; i < signatures.size (); i++)
			if (move (signatures[i], i == 0))
				return !checkOnly || e != s;
	}
	// An empty shift is not queued, so the preparer's isEmpty still tells whether there is
	// anything to commit.
	if (!checkOnly && !shift->isEmpty ())
		preparer.addCommand (held.detach ());
	return !checkOnly;
}

// Writes the signature side of an insert or replace from the bar numbers in the operation; the
// time spans are not read. Bars run from startBar up to, but not including, endBar. A check-only
// call returns true if any signature but the first lies at or after the start bar.
bool MSignatureTrackEditMethods::insertBars (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans,
                                             bool checkOnly, bool keep, const BarOperation& bars)
{
	MSignatureTrackEvent* track = signatureTrackOf (context);
	if (!track || !track->getChildNode ())
		return false;
	// Other operations need nothing here: a real call succeeds without commands, and a check
	// reports nothing to do.
	if (bars.operation != BarOperation::kInsert && bars.operation != BarOperation::kReplace)
		return !checkOnly;
	const double p = track->barToTicks (bars.startBar, 0, 0.);
	const double q = track->barToTicks (bars.endBar, 0, 0.);
	// Both are read before any command is prepared: S is what holds at the start bar, E what must
	// resume after a replace.
	const Holding S = holdingAt (*track, bars.startBar);
	const Holding E = holdingAt (*track, bars.endBar);
	const auto n = int16 (bars.numerator), d = int16 (bars.denominator);
	const std::vector<IPtr<MTimeSignatureEvent>> signatures = signaturesOf (*track);
	if (checkOnly)
	{
		for (size_t i = 1; i < signatures.size (); i++)
		{
			const double at = std::trunc (track->barToTicks (signatures[i]->getBar (), 0, 0.));
			if (at >= p || std::fabs (at - p) < 1e-4)
				return true;
		}
		return false;
	}
	// A change exactly at the start bar (its event moves or goes).
	const bool changeAtStart = std::fabs (double (S.signatureStart) - std::trunc (p)) < 1e-4;
	const bool sameAsStart = S.numerator == n && S.denominator == d;
	Preparing prepare {preparer, track->getChildNode ()};
	// Example: 4/4 throughout, two bars of 3/4 inserted at bar 4. No signature starts at bar 4, so
	// 3/4 is put there and 4/4 is put again at bar 6. Had a signature stood at bar 4, it would
	// itself have moved to 6 and no second one would be needed.
	if (bars.operation == BarOperation::kInsert)
	{
		const int64 count = int64 (bars.endBar) - bars.startBar;
		for (const IPtr<MTimeSignatureEvent>& signature : signatures)
			if (signature->getBar () >= bars.startBar)
				prepare.move (signature.get (), signature->getBar () + count);
		// Even when the chosen signature equals the one at the start, a new event is needed if the
		// old event has just moved away; otherwise the signature before it would reach into the
		// new bars.
		if (!sameAsStart || bars.startBar == 0 || changeAtStart)
			prepare.insert (bars.startBar, n, d);
		if (!changeAtStart && !sameAsStart)
			prepare.insert (bars.endBar, S.numerator, S.denominator);
		return true;
	}
	// Replace: the bars' signatures go, the chosen one holds from the start
	// and the one that held at the end bar resumes there.
	for (const IPtr<MTimeSignatureEvent>& signature : signatures)
		if (signature->getBar () >= bars.startBar && signature->getBar () < bars.endBar)
			prepare.remove (signature.get ());
	// Nothing is added only if the chosen signature already holds from an earlier bar. If it began
	// at the start bar, its event was removed above and has to be made anew.
	if (!(sameAsStart && !changeAtStart))
		prepare.insert (bars.startBar, n, d);
	// A change at the end bar lies outside the removed range and stays, so it resumes by itself.
	// Otherwise E is written there, which also saves a change that was removed from inside the
	// bars.
	const bool changeAtEnd = std::fabs (double (E.signatureStart) - std::trunc (q)) < 1e-4;
	if (!changeAtEnd && !(E.numerator == n && E.denominator == d))
		prepare.insert (bars.endBar, E.numerator, E.denominator);
	return true;
}

// Cuts the bars from s to e. Signatures strictly between them go, those from e on move back by e -
// s, and the one in force at e must hold from s afterwards. Example: 4/4 at bar 0 and 3/4 at bar
// 5, cut from 4 to 6: the 3/4 event is removed and a new 3/4 is put at bar 4. A check-only call
// returns true if any signature lies after s.
bool MSignatureTrackEditMethods::deleteTime (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep,
                                             MAccessor* accessor, double x, double m)
{
	MSignatureTrackEvent* track = signatureTrackOf (context);
	if (!(m > 0.) || accessor || !track || !track->getChildNode ())
		return false;
	// Both ends are rounded to bars separately. A cut that rounds to the same bar twice gives d =
	// 0, so nothing is removed or moved and the real call still succeeds.
	const int64 s = roundBar (context.toLocalTime (x));
	const int64 e = roundBar (context.toLocalTime (x + m));
	const std::vector<IPtr<MTimeSignatureEvent>> signatures = signaturesOf (*track);
	MTimeSignatureEvent* lastBefore = nullptr;
	std::vector<MTimeSignatureEvent*> inside, after;
	for (const IPtr<MTimeSignatureEvent>& held : signatures)
	{
		MTimeSignatureEvent* signature = held.get ();
		const int64 bar = signature->getBar ();
		if (checkOnly && bar > s)
			return true;
		if (bar <= s)
			lastBefore = signature;
		else if (bar < e)
			inside.push_back (signature);
		else
			after.push_back (signature);
	}
	if (checkOnly)
		return false;
	const int64 d = e - s;
	// What held at e before the change: the signature the cut resumes with.
	const Holding atEnd = holdingAt (*track, e);
	Preparing prepare {preparer, track->getChildNode ()};
	for (MTimeSignatureEvent* signature : inside)
		prepare.remove (signature);
	// Stays true unless an existing signature lands exactly on s.
	bool needsNew = true;
	if (d >= 1 && !after.empty ())
	{
		// Moving back runs first to last, so no signature passes the one in front of it.
		for (MTimeSignatureEvent* signature : after)
			prepare.move (signature, signature->getBar () - d);
		if (after.front ()->getBar () == e)
		{
			needsNew = false; // it takes over at s
			// Two signatures would otherwise share bar s, the old one and the one just moved
			// there.
			if (lastBefore && lastBefore->getBar () == s)
				prepare.remove (lastBefore);
		}
	}
	// If nothing was removed from inside, the signature holding at s is the same one that held at
	// e, and no new event is needed.
	if (needsNew && !inside.empty ())
	{
		if (lastBefore && lastBefore->getBar () == s)
		{
			// The signature at the cut takes the one that held at e.
			if (lastBefore->getNumerator () != atEnd.numerator || lastBefore->getDenominator () != atEnd.denominator)
				preparer.addCommand (new MTimeSignatureCommand (lastBefore, track->getChildNode (), atEnd.numerator,
				                                                atEnd.denominator));
		}
		else
			prepare.insert (s, atEnd.numerator, atEnd.denominator);
	}
	return true;
}

// A replace that makes the bars shorter arrives here as a deletion of time, yet its signatures
// follow the replace rules, so it is passed on to insertBars. Everything else is a plain cut.
bool MSignatureTrackEditMethods::deleteBars (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep,
                                             double start, double length, const BarOperation& bars)
{
	if (bars.operation == BarOperation::kReplace)
		return insertBars (preparer, context, MTransferSpans::fromSeconds (context, start, length), checkOnly, keep,
		                   bars);
	return deleteTime (preparer, context, checkOnly, keep, nullptr, start, length);
}

// Removes signatures without closing the gap: later ones keep their bars. The ends are not
// rounded, a signature exactly at either end is included, and the one at bar 0 is always kept so
// the track still has its opening signature. A check-only call returns true at the first one it
// would remove.
bool MSignatureTrackEditMethods::deleteRange (MCommandPreparer& preparer, MContext& context, bool checkOnly,
                                              MAccessor* accessor, bool moveLockRule, double x, double m)
{
	MSignatureTrackEvent* track = signatureTrackOf (context);
	if (!(m > 0.) || accessor || !track || !track->getChildNode ())
		return false;
	const double s = context.toLocalTime (x);
	const double e = context.toLocalTime (x + m);
	Preparing prepare {preparer, track->getChildNode ()};
	for (const IPtr<MTimeSignatureEvent>& signature : signaturesOf (*track))
	{
		const double bar = double (signature->getBar ());
		if (std::fabs (bar) < 1e-4 || bar < s - 1e-4 || bar > e)
			continue;
		if (checkOnly)
			return true;
		prepare.remove (signature.get ());
	}
	return !checkOnly;
}

//------------------------------------------------------------------------
// Bar operations
//------------------------------------------------------------------------
namespace {

/** The events of a container that counts in ticks, their bars given new
 * lengths from p to q (old ticks) by delta ticks: inside they keep their
 * place within the bars (scaled), after them they move by delta, so with
 * the tempo keeping the bars' seconds every event keeps its seconds too.
 * A cycle marker's end is re-timed as its start is: one reaching into or
 * over the bars grows or shrinks with them, whole. */
void retimeEventsOf (MEvent* container, MCommandPreparer& preparer, double p, double q, double delta)
{
	MDataNode* node = container ? container->getChildNode () : nullptr;
	// Containers that do not count in ticks are left alone, and an empty range is refused, which
	// also protects the division by q - p.
	if (!node || node->getDomain ().getType () != TTimeDomain::kTicks || !(q > p))
		return;
	// Example: a bar from 1920 to 3840 shortened by 480 gives a scale of 0.75. An event at 2880
	// goes to 1920 + 960 * 0.75 = 2640, and one at 4800 goes to 4320.
	const double scale = (q - p + delta) / (q - p);
	auto retimed = [&] (double t) { return t < p ? t : t < q ? p + (t - p) * scale : t + delta; };
	struct Retime
	{
		IPtr<MEvent> event;
		double start = 0.;
		double length = -1.; ///< a cycle marker's new length (-1: its own)
	};
	std::vector<Retime> moves;
	{
		// All targets are worked out first and the accessor is released with this block, before
		// the first command is made.
		IPtr<MAccessor> reader = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
		while (reader && !reader->isDone ())
		{
			MEvent* event = reader->next ();
			if (!event || !event->canMove ())
				continue;
			const double t = event->getStart ();
			auto* marker = FCast<MMarkerEvent> (event);
			const bool cycle = marker && !marker->isZeroLength ();
			const double end = t + event->getLength ();
			// Events before the bars are skipped, apart from a cycle marker whose end reaches past
			// p: its start stays but its end has to be re-timed.
			if (t < p - 1e-6 && !(cycle && end > p + 1e-6))
				continue;
			const double start = t < p - 1e-6 ? t : retimed (t);
			// With the same numbers, a cycle from 960 to 2880 keeps its start, its end goes to
			// 2640, and its length shrinks from 1920 to 1680.
			const double length = cycle ? std::max (0., retimed (end) - start) : -1.;
			moves.push_back ({IPtr<MEvent>::share (event), start, length});
		}
	}
	// Moving on: the last first, so no event passes another on the way.
	if (delta > 0.)
		std::reverse (moves.begin (), moves.end ());
	auto* list = FCast<MListNode> (node);
	for (Retime& move : moves)
	{
		MEvent* event = move.event.get ();
		// A cycle lying wholly after the bars keeps its length and so falls through to the plain
		// move. Tiny differences are ignored to avoid commands that change nothing.
		const bool sized = move.length >= 0. && std::fabs (move.length - event->getLength ()) > 1e-9;
		if (sized && list && event->canSize ())
			preparer.addCommand (
			    new MSizeCommand (event, list, 0, move.start, move.length, event->getOffset (), -1.));
		else if (std::fabs (move.start - event->getStart ()) > 1e-9)
			preparer.addCommand (new MMoveInsideCommand (event, node, 0, -1, move.start));
	}
}

} // namespace

// Gathers the tracks of the track list and the free global tracks, then re-times each one that is
// not locked. The tempo and signature tracks are left out because reinterpretBars changes them by
// their own commands.
void retimeMusicalEvents (MRoot& root, MCommandPreparer& preparer, double p, double q, double delta)
{
	std::vector<MEvent*> containers;
	if (MDataNode* list = root.getTrackList ())
		for (int32 i = 0; i < list->countChildren (); i++)
			containers.push_back (list->childAt (i));
	MEvent* free[3] = {};
	for (int32 i = 0, count = root.getFreeGlobalTracks (free); i < count; i++)
		if (free[i] != root.getTempoTrack () && free[i] != root.getSignatureTrack ())
			containers.push_back (free[i]);
	for (MEvent* container : containers)
		if (container && !container->isLocked ())
			retimeEventsOf (container, preparer, p, q, delta);
}

// Gives the bars from a up to, but not including, b the signature n/d while they keep their
// seconds. It first rewrites the signatures and sums the change in ticks, then lets the tempo
// track and the events follow. Missing tracks or an empty range prepare nothing.
void reinterpretBars (MRoot& root, MCommandPreparer& preparer, int32 a, int32 b, int16 n, int16 d)
{
	auto* track = FCast<MSignatureTrackEvent> (root.getSignatureTrack ());
	auto* tempo = FCast<MTempoTrackEvent> (root.getTempoTrack ());
	if (!track || !tempo || !track->getChildNode () || b <= a)
		return;
	Preparing prepare {preparer, track->getChildNode ()};
	const Holding B = holdingAt (*track, b);
	double delta = 0.;
	for (int32 k = a; k < b; k++)
	{
		const double t = std::trunc (track->barToTicks (k, 0, 0.));
		SignatureBarInfo info;
		MTimeSignatureEvent* governing = nullptr;
		if (!track->ticksToBar (info, t, governing))
			continue;
		int32 oldBeat = 0, oldBar = 0, newBeat = 0, newBar = 0;
		MSignatureList::lengthsOf (info.numerator, info.denominator, oldBeat, oldBar);
		MSignatureList::lengthsOf (n, d, newBeat, newBar);
		// Summed bar by bar because the old bars may differ in length. Two 4/4 bars of 1920 ticks
		// turned into 3/4 bars of 1440 give -960.
		delta += double (newBar) - double (oldBar);
		const bool changeHere = governing && std::fabs (double (info.signatureStart) - t) < 1e-4;
		// The first bar carries the new signature, by changing the event that starts there or by
		// adding one. Changes on later bars are removed, or they would end n/d early.
		if (k == a)
		{
			if (changeHere)
				preparer.addCommand (new MTimeSignatureCommand (governing, track->getChildNode (), n, d));
			else
				prepare.insert (a, n, d);
		}
		else if (changeHere)
			prepare.remove (governing);
	}
	// The signature that held at bar b (not the one of bar a: a change
	// inside the bars would otherwise be lost after them) resumes there.
	const bool changeAtEnd = std::fabs (double (B.signatureStart) - std::trunc (track->barToTicks (b, 0, 0.))) < 1e-4;
	if (!changeAtEnd && !(B.numerator == n && B.denominator == d))
		prepare.insert (b, B.numerator, B.denominator);
	// A change that keeps the bar length, such as 4/4 to 2/2, moves no bar line, so tempo and
	// events stay untouched.
	if (delta != 0.)
	{
		tempo->rescaleForBarChange (preparer, a, b, n, d, delta);
		// Both positions are old ticks, as the signature commands above are not yet carried out;
		// retimeEventsOf expects exactly that.
		retimeMusicalEvents (root, preparer, track->barToTicks (a, 0, 0.), track->barToTicks (b, 0, 0.), delta);
	}
}

// Runs one bar operation as a single commit. The bars are turned into seconds, a time action
// carries the edit over the tracks, and the queued commands are committed together. Returns false
// for bad arguments, a locked signature track, a refusing track or an edit with no commands.
bool performBarOperation (MRoot& root, int32 startBar, int32 count, int32 operation, int16 n, int16 d)
{
	auto* track = FCast<MSignatureTrackEvent> (root.getSignatureTrack ());
	auto* tempo = FCast<MTempoTrackEvent> (root.getTempoTrack ());
	if (!track || !tempo || track->isLocked () || count < 1 || startBar < 0 || operation < BarOperation::kInsert ||
	    operation > BarOperation::kReinterpret || n < 1 || d < 1)
		return false;
	const int32 endBar = startBar + count;
	const double p = track->barToTicks (startBar, 0, 0.);
	const double q = track->barToTicks (endBar, 0, 0.);
	int32 beat = 0, bar = 0;
	MSignatureList::lengthsOf (n, d, beat, bar);
	// Where the bars would end if all of them had the new signature. Replacing two 4/4 bars by 3/4
	// gives q2 = p + 2880 against q = p + 3840, so the last 960 ticks must be cut.
	const double q2 = p + double (count) * double (bar);
	const double sp = tempo->ticksToSeconds (p), sq = tempo->ticksToSeconds (q), sq2 = tempo->ticksToSeconds (q2);
	const BarOperation bars {startBar, endBar, n, d, operation};
	MCommandPreparer preparer (&root);
	// Indexed by the operation, so the order must match the values of BarOperation.
	static const char16* const titles[] = {u"Insert Bars", u"Delete Bars", u"Replace Bars", u"Reinterpret Bars"};
	// The action gets the address of the local operation, which therefore has to outlive the
	// traversal. It is set beforehand so the tracks can see bar numbers and not just seconds.
	auto overTracks = [&] (MTrackAction& action) {
		action.setBarOperation (&bars);
		root.traverse (action, true, true);
		return !action.wasRefused ();
	};
	bool ok = true;
	switch (operation)
	{
		case BarOperation::kInsert:
		{
			MInsertTimeAction action (preparer, sp, sq2 - sp, false, true);
			ok = overTracks (action);
			break;
		}
		case BarOperation::kDelete:
		{
			MDeleteTimeAction action (preparer, sp, sq - sp, false, true);
			ok = overTracks (action);
			break;
		}
		// Only the difference in length is inserted or deleted: after the old end if the bars
		// grow, off their tail if they shrink.
		case BarOperation::kReplace:
			if (q2 > q)
			{
				MInsertTimeAction action (preparer, sq, sq2 - sq, false, true);
				ok = overTracks (action);
			}
			else if (q2 < q)
			{
				MDeleteTimeAction action (preparer, sq2, sq - sq2, false, true);
				ok = overTracks (action);
			}
			else if (auto context = IPtr<MContext>::adopt (root.createEditContext (track, true)))
			{
				// The bars last as long as before: only their signatures change.
				ok = MSignatureTrackEditMethods::instance ().insertBars (
				    preparer, *context, MTransferSpans::fromSeconds (*context, sp, 0.), false, true, bars);
			}
			break;
		// Reports no refusal of its own; if it prepared nothing, the empty preparer below makes
		// the operation fail.
		case BarOperation::kReinterpret: reinterpretBars (root, preparer, startBar, endBar, n, d); break;
		default: return false;
	}
	// A refusing track leaves the project as it was: the preparer goes.
	if (!ok || preparer.isEmpty ())
		return false;
	return preparer.commit (translateSourceText (titles[operation]));
}

//------------------------------------------------------------------------
// Copies and pastes of bars
//------------------------------------------------------------------------
namespace {

/** Ticks of one bar of n/d (1920 a whole note). */
int64 barTicks (int32 n, int32 d)
{
	// Multiplied before dividing, in 64 bits: 3/4 and 6/8 both give 1440. A numerator or
	// denominator below 1 counts as a whole note.
	return d > 0 && n > 0 ? int64 (1920) * n / d : 1920;
}

/** The signature of a leftover of so many ticks: the fraction of a whole
 * note, numerator and denominator doubled together until the denominator
 * is at least 4 (1/2 becomes 2/4, 3/8 stays). */
std::pair<int16, int16> fillerOf (int64 ticks)
{
	int64 n = ticks, d = 1920;
	// Example: 960 ticks share 960 with 1920, giving 1/2 and then 2/4; 720 ticks share 240 and
	// give 3/8 directly.
	const int64 g = std::gcd (n, d);
	n /= g;
	d /= g;
	while (d < 4)
	{
		n *= 2;
		d *= 2;
	}
	return {int16 (std::clamp<int64> (n, 1, 64)), int16 (std::clamp<int64> (d, 1, 64))};
}

} // namespace

// Copies the signatures from bar s to bar e, both included, with bars counted from s. If none
// stands at s, the one in force there is added as an opening signature at bar 0. Example: 4/4 at 0
// and 3/4 at 6, copied from 4 to 8, gives 4/4 at 0 and 3/4 at 2.
MTransferTrack* MSignatureTrackEditMethods::copyRange (MContext& context, int32 flags, int32 mode, double x,
                                                      double m)
{
	MSignatureTrackEvent* track = signatureTrackOf (context);
	if (!(m > 0.) || !track || !track->getChildNode ())
		return nullptr;
	const int64 s = roundBar (context.toLocalTime (x));
	const int64 e = roundBar (context.toLocalTime (x + m));
	MTimeSignatureEvent* lastBefore = nullptr;
	bool atStart = false;
	std::vector<MTimeSignatureEvent*> taken;
	for (const IPtr<MTimeSignatureEvent>& held : signaturesOf (*track))
	{
		const int64 bar = held->getBar ();
		// Stopping here relies on the snapshot being in bar order.
		if (bar > e)
			break;
		if (bar < s)
			lastBefore = held.get ();
		else
		{
			atStart = atStart || bar == s;
			taken.push_back (held.get ());
		}
	}
	auto* transfer = new MTransferTrack (context, 0, (flags & 8) == 0);
	if (!atStart && lastBefore)
	{
		auto* opening = new MTimeSignatureEvent (*lastBefore);
		opening->setBar (0);
		transfer->addEvent (opening);
	}
	for (MTimeSignatureEvent* signature : taken)
	{
		auto* copy = new MTimeSignatureEvent (*signature);
		copy->setBar (signature->getBar () - s);
		transfer->addEvent (copy);
	}
	return transfer;
}

// Pastes n bars at bar a, either pushing the later bars on or overwriting bars of the same total
// length in ticks. Returns false if the paste covers less than one bar, and true without commands
// if the transfer holds no signature within those bars.
bool MSignatureTrackEditMethods::pasteTransfer (MCommandPreparer& preparer, MContext& context, MTransferTrack& transfer,
                                                const MTransferSpans& spans, int32 flags, int32 mode, int32* pasted)
{
	if (pasted)
		*pasted = 0;
	MSignatureTrackEvent* track = signatureTrackOf (context);
	if ((flags & 0x800) || !track || !track->getChildNode () || track->isLocked ())
		return false;
	const int64 a = std::max<int64> (0, roundBar (context.toLocalTime (spans.secondStart)));
	// The stated bar length wins; only when it rounds below 1 is the count taken from the pasted
	// seconds.
	int64 n = roundBar (spans.barLength);
	if (n < 1)
		n = roundBar (context.toLocalTime (spans.secondStart + spans.secondLength)) - a;
	const bool insert = (flags & 1) != 0;
	if (n < 1)
		return false;
	const int64 b = a + n;

	// The pasted signatures, without the closing one of a copied range.
	std::vector<IPtr<MTimeSignatureEvent>> copies;
	for (int32 i = 0; i < transfer.countEvents (); i++)
		if (auto* signature = FCast<MTimeSignatureEvent> (transfer.getEvent (i)))
			if (signature->getBar () >= 0 && signature->getBar () < n)
				copies.push_back (IPtr<MTimeSignatureEvent>::adopt (new MTimeSignatureEvent (*signature)));
	std::stable_sort (copies.begin (), copies.end (),
	                  [] (const auto& x, const auto& y) { return x->getBar () < y->getBar (); });
	if (copies.empty ())
		return true;
	// The signature at bar 0 may be moved or removed only if the paste brings another one for bar
	// 0; otherwise the track would lose its opening signature.
	const bool pastedAtZero = a == 0 && copies.front ()->getBar () == 0;
	const std::vector<IPtr<MTimeSignatureEvent>> destination = signaturesOf (*track);
	Preparing prepare {preparer, track->getChildNode ()};
	MTimeSignatureEvent* lastCopy = copies.back ().get ();
	// Counts what it inserts, unlike the insert of the Preparing helper, which is used below for
	// the filler and the resuming signature of an overwrite.
	auto put = [&] (int64 bar, MTimeSignatureEvent* from) {
		auto* made = new MTimeSignatureEvent (*from);
		made->setBar (bar);
		preparer.addCommand (new MInsertCommand (made, track->getChildNode ()));
		if (pasted)
			(*pasted)++;
	};
	auto differs = [] (int32 n1, int32 d1, int32 n2, int32 d2) { return n1 != n2 || d1 != d2; };

	if (insert)
	{
		MTimeSignatureEvent* lastBefore = nullptr;
		bool atA = false;
		// Later signatures move on by the bars, the last one first.
		for (auto it = destination.rbegin (); it != destination.rend (); ++it)
		{
			MTimeSignatureEvent* signature = it->get ();
			const int64 bar = signature->getBar ();
			if (bar < a)
				continue;
			// Noted before the bar 0 exception, so a signature that stays there still counts as
			// standing at a.
			atA = atA || bar == a;
			if (bar == 0 && !pastedAtZero)
				continue;
			prepare.move (signature, bar + n);
		}
		for (const IPtr<MTimeSignatureEvent>& signature : destination)
			if (signature->getBar () < a)
				lastBefore = signature.get ();
		for (const IPtr<MTimeSignatureEvent>& copy : copies)
			put (copy->getBar () + a, copy.get ());
		// Example: two 3/4 bars inserted at bar 4 of a 4/4 track need 4/4 again at bar 6. A
		// signature that stood at a has moved to b and already does this.
		if (!atA && lastBefore &&
		    differs (lastCopy->numeratorValue (), lastCopy->denominatorValue (), lastBefore->numeratorValue (),
		             lastBefore->denominatorValue ()))
			put (b, lastBefore);
		return true;
	}

	// Overwrite: whole destination bars give way to the pasted length.
	auto pastedAt = [&copies] (int64 bar) {
		// Bars before the first copied signature are measured with that first one, since nothing
		// earlier was copied.
		MTimeSignatureEvent* holding = copies.front ().get ();
		for (const IPtr<MTimeSignatureEvent>& copy : copies)
			if (copy->getBar () <= bar)
				holding = copy.get ();
		return holding;
	};
	int64 P = 0;
	for (int64 bar = 0; bar < n; bar++)
		P += barTicks (pastedAt (bar)->numeratorValue (), pastedAt (bar)->denominatorValue ());
	auto destinationLength = [&] (int64 to) {
		int64 length = 0;
		for (int64 bar = a; bar < to; bar++)
		{
			const Holding h = holdingAt (*track, bar);
			length += barTicks (h.numerator, h.denominator);
		}
		return length;
	};
	// The overwritten stretch is fitted to the pasted ticks P: newEnd is the old bar where it
	// stops, D its length, and R the ticks it has beyond P. Two 3/4 bars over 4/4 give P = 2880
	// and D = 3840; one bar alone is too short, so newEnd stays at a + 2 and R is 960.
	int64 newEnd = b;
	int64 D = destinationLength (b);
	int64 R = 0;
	if (D < P)
	{
		// Takes in further old bars until they cover the paste. Two 5/4 bars need 4800 ticks, so
		// three 4/4 bars of 5760 are used and R is again 960. The cap bounds the search.
		while (D < P && newEnd - a < 100000)
			D = destinationLength (++newEnd);
		R = D - P;
	}
	else if (D > P)
	{
		while (newEnd - 1 > a && destinationLength (newEnd - 1) > P)
			newEnd--;
		R = destinationLength (newEnd) - P;
	}
	// The same bars pasted over themselves change nothing.
	if (R == 0 && newEnd == b && n <= 100000)
	{
		bool same = true;
		for (int64 bar = 0; bar < n && same; bar++)
		{
			const Holding h = holdingAt (*track, a + bar);
			same = !differs (pastedAt (bar)->numeratorValue (), pastedAt (bar)->denominatorValue (), h.numerator,
			                 h.denominator);
		}
		if (same)
			return true;
	}
	// Read from the last overwritten bar: this signature has to go on after the paste unless
	// another starts at newEnd.
	const Holding beforeEnd = holdingAt (*track, newEnd - 1);
	bool atNewEnd = false;
	std::vector<MTimeSignatureEvent*> later;
	for (const IPtr<MTimeSignatureEvent>& signature : destination)
	{
		const int64 bar = signature->getBar ();
		if (bar >= a && bar < newEnd && (bar != 0 || pastedAtZero))
			prepare.remove (signature.get ());
		else if (bar >= newEnd)
		{
			atNewEnd = atNewEnd || bar == newEnd;
			later.push_back (signature.get ());
		}
	}
	for (const IPtr<MTimeSignatureEvent>& copy : copies)
		put (copy->getBar () + a, copy.get ());
	int64 pasteEnd = b;
	int32 endN = lastCopy->numeratorValue (), endD = lastCopy->denominatorValue ();
	// The leftover ticks become one extra bar, a 2/4 bar for 960, so what follows still begins on
	// its old tick. The paste then ends one bar later, and the filler is what the next signature
	// is compared with.
	if (R != 0)
	{
		const auto [fn, fd] = fillerOf (R);
		prepare.insert (b, fn, fd);
		endN = fn;
		endD = fd;
		pasteEnd = b + 1;
	}
	// Bars may be gained or lost although the ticks match. In the 3/4 example the paste ends at a
	// + 3 and the old stretch at a + 2, so later signatures move on by one, last first; when
	// moving back, the first goes first.
	const int64 shift = pasteEnd - newEnd;
	if (shift > 0)
		for (auto it = later.rbegin (); it != later.rend (); ++it)
			prepare.move (*it, (*it)->getBar () + shift);
	else if (shift < 0)
		for (MTimeSignatureEvent* signature : later)
			prepare.move (signature, signature->getBar () + shift);
	// In that example nothing stands at newEnd and the filler's 2/4 differs from 4/4, so 4/4 is
	// written at a + 3.
	if (!atNewEnd && differs (endN, endD, beforeEnd.numerator, beforeEnd.denominator))
		prepare.insert (pasteEnd, beforeEnd.numerator, beforeEnd.denominator);
	return true;
}
