// The signature track's edit methods: inserted and deleted time as whole
// bars, and the signature side of the bar operations.
#include "model/tempo/msignaturetrack.h"

#include "core/iptr.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/commands/mtrackactions.h"
#include "model/root/mroot.h"
#include "model/tempo/mmusicalcommands.h"
#include "model/tempo/mtempotrack.h"
#include "ui/translation/utranslator.h"

#include <cmath>
#include <vector>

namespace {

/** The track's signatures in bar order (a snapshot taken before anything
 * is prepared). */
std::vector<IPtr<MTimeSignatureEvent>> signaturesOf (MSignatureTrackEvent& track)
{
	std::vector<IPtr<MTimeSignatureEvent>> out;
	MDataNode* node = track.getChildNode ();
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node ? node->newAccessor (MAccessor::kRead) : nullptr);
	if (!accessor)
		return out;
	while (!accessor->isDone ())
		if (auto* signature = FCast<MTimeSignatureEvent> (accessor->next ()))
			out.push_back (IPtr<MTimeSignatureEvent>::share (signature));
	return out;
}

MSignatureTrackEvent* signatureTrackOf (MContext& context)
{
	return FCast<MSignatureTrackEvent> (context.getContainer ());
}

int64 roundBar (double bars)
{
	return int64 (std::llround (bars)); // half away from zero
}

/** What holds at a model bar: its signature and where that signature starts. */
struct Holding
{
	int16 numerator = 4;
	int16 denominator = 4;
	int64 signatureStart = 0;
};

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

struct Preparing
{
	MCommandPreparer& preparer;
	MDataNode* node;

	void move (MTimeSignatureEvent* event, int64 bar)
	{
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

bool MSignatureTrackEditMethods::insertTime (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans,
                                             bool checkOnly, bool keep, MAccessor* accessor)
{
	MSignatureTrackEvent* track = signatureTrackOf (context);
	if (!(spans.secondLength > 0.) || accessor || !track || !track->getChildNode ())
		return false;
	const int64 s = track->getBarAt (int64 (context.secondsToTicks (spans.secondStart)));
	const int64 e = track->getBarAt (int64 (context.secondsToTicks (spans.secondStart + spans.secondLength)));
	const std::vector<IPtr<MTimeSignatureEvent>> signatures = signaturesOf (*track);
	Preparing prepare {preparer, track->getChildNode ()};
	for (size_t i = 1; i < signatures.size (); i++) // the first never moves
	{
		MTimeSignatureEvent* signature = signatures[i].get ();
		if (signature->getBar () <= s)
			continue;
		if (checkOnly)
			return e != s;
		// Time within one bar crosses no bar line: nothing moves (and the
		// project-wide edit goes on).
		if (e == s)
			return true;
		prepare.move (signature, signature->getBar () + (e - s));
	}
	return !checkOnly;
}

bool MSignatureTrackEditMethods::insertBars (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans,
                                             bool checkOnly, bool keep, const BarOperation& bars)
{
	MSignatureTrackEvent* track = signatureTrackOf (context);
	if (!track || !track->getChildNode ())
		return false;
	if (bars.operation != BarOperation::kInsert && bars.operation != BarOperation::kReplace)
		return !checkOnly;
	const double p = track->barToTicks (bars.startBar, 0, 0.);
	const double q = track->barToTicks (bars.endBar, 0, 0.);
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
	if (bars.operation == BarOperation::kInsert)
	{
		const int64 count = int64 (bars.endBar) - bars.startBar;
		for (const IPtr<MTimeSignatureEvent>& signature : signatures)
			if (signature->getBar () >= bars.startBar)
				prepare.move (signature.get (), signature->getBar () + count);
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
	if (!(sameAsStart && !changeAtStart))
		prepare.insert (bars.startBar, n, d);
	const bool changeAtEnd = std::fabs (double (E.signatureStart) - std::trunc (q)) < 1e-4;
	if (!changeAtEnd && !(E.numerator == n && E.denominator == d))
		prepare.insert (bars.endBar, E.numerator, E.denominator);
	return true;
}

bool MSignatureTrackEditMethods::deleteTime (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep,
                                             MAccessor* accessor, double x, double m)
{
	MSignatureTrackEvent* track = signatureTrackOf (context);
	if (!(m > 0.) || accessor || !track || !track->getChildNode ())
		return false;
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
	bool needsNew = true;
	if (d >= 1 && !after.empty ())
	{
		for (MTimeSignatureEvent* signature : after)
			prepare.move (signature, signature->getBar () - d);
		if (after.front ()->getBar () == e)
		{
			needsNew = false; // it takes over at s
			if (lastBefore && lastBefore->getBar () == s)
				prepare.remove (lastBefore);
		}
	}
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

bool MSignatureTrackEditMethods::deleteBars (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep,
                                             double start, double length, const BarOperation& bars)
{
	if (bars.operation == BarOperation::kReplace)
		return insertBars (preparer, context, MTransferSpans::fromSeconds (context, start, length), checkOnly, keep,
		                   bars);
	return deleteTime (preparer, context, checkOnly, keep, nullptr, start, length);
}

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
		delta += double (newBar) - double (oldBar);
		const bool changeHere = governing && std::fabs (double (info.signatureStart) - t) < 1e-4;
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
	if (delta != 0.)
		tempo->rescaleForBarChange (preparer, a, b, n, d, delta);
}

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
	const double q2 = p + double (count) * double (bar);
	const double sp = tempo->ticksToSeconds (p), sq = tempo->ticksToSeconds (q), sq2 = tempo->ticksToSeconds (q2);
	const BarOperation bars {startBar, endBar, n, d, operation};
	MCommandPreparer preparer (&root);
	static const char16* const titles[] = {u"Insert Bars", u"Delete Bars", u"Replace Bars", u"Reinterpret Bars"};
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
		case BarOperation::kReinterpret: reinterpretBars (root, preparer, startBar, endBar, n, d); break;
		default: return false;
	}
	// A refusing track leaves the project as it was: the preparer goes.
	if (!ok || preparer.isEmpty ())
		return false;
	return preparer.commit (translateText16 (titles[operation]));
}
