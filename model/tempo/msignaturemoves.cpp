/*
 * Turns a requested shift of time signatures into one undoable move. moveBy filters the
 * candidates, reads their bars and the bars held by the signatures that stay, lets resolveShift
 * adjust the shift, then hands it to submitMoves. Nothing in the track changes before that last
 * call, so giving up earlier leaves it as it was.
 */
#include "model/tempo/msignaturemoves.h"

#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mmusicalcommands.h"
#include "model/tempo/msignaturetrack.h"
#include "components/applicationservices.h"

#include <algorithm>

namespace signaturemoves {

bool resolveShift (const std::vector<int64>& bars, const std::set<int64>& taken, int64& d, int32 direction)
{
	bool restarted = false;
	// Each pass either ends or changes d; d only grows past bars below 1
	// and moves one way past taken bars, so the passes are bounded.
	for (size_t guard = 0; guard <= taken.size () + bars.size () + 2; guard++)
	{
		bool changed = false;
		for (int64 bar : bars)
		{
			int64 target = bar + d;
			if (target < 1)
			{
				// With bar 3 moving by -2 and bar 1 taken, the first pass pushes d to -3, the next
				// meets bar 0 here and gives up.
				if (restarted && direction < 0)
					return false;
				d = 1 - bar;
				target = 1;
				changed = true;
			}
			while (taken.count (target))
			{
				d += direction;
				target = bar + d;
				changed = true;
				if (target < 1)
					break;
			}
			// The new d also applies to the bars already checked in this pass, so they must be
			// tested again.
			if (changed)
				break;
		}
		if (!changed)
			return true;
		restarted = true;
	}
	return false;
}

std::vector<MTimeSignatureEvent*> movable (MSignatureTrackEvent* track,
                                           const std::vector<MTimeSignatureEvent*>& candidates)
{
	std::vector<MTimeSignatureEvent*> out;
	MSignatureTrackNode* node = track ? track->getSignatureNode () : nullptr;
	if (!node)
		return out;
	// A signature given twice is kept once, else it would get two move commands.
	for (MTimeSignatureEvent* signature : candidates)
		if (signature && signature->getParentNode () == node && !(signature->getFlags () & MEvent::kPositionLocked) &&
		    std::find (out.begin (), out.end (), signature) == out.end ())
			out.push_back (signature);
	// The lowest bar must come first in resolveShift: bars 2 and 5 moving by -7 backwards settle
	// at d = -1, but with 5 first d becomes -4 and bar 2 then fails.
	std::stable_sort (out.begin (), out.end (),
	                  [] (MTimeSignatureEvent* a, MTimeSignatureEvent* b) { return a->getBar () < b->getBar (); });
	return out;
}

std::set<int64> takenBars (MSignatureTrackEvent* track, const std::vector<MTimeSignatureEvent*>& moving)
{
	std::set<int64> taken;
	MSignatureTrackNode* node = track ? track->getSignatureNode () : nullptr;
	// Locked signatures left out by movable count as taken here.
	for (int32 i = 0; node && i < node->countChildren (); i++)
		if (MTimeSignatureEvent* signature = node->signatureAt (i))
			if (std::find (moving.begin (), moving.end (), signature) == moving.end ())
				taken.insert (signature->getBar ());
	return taken;
}

bool submitMoves (MSignatureTrackEvent* track, const std::vector<MTimeSignatureEvent*>& moving, int64 d)
{
	auto* node = track ? FCast<MListNode> (track->getChildNode ()) : nullptr;
	MRoot* root = track ? commandRootOf (track) : nullptr;
	if (d == 0 || moving.empty () || !node || !root || track->isLocked ())
		return false;
	MCommandPreparer preparer (root);
	for (MTimeSignatureEvent* signature : moving)
		preparer.addCommand (new MSimpleMoveCommand (signature, node, double (signature->getBar () + d)));
	return preparer.commit (translateSourceText (u"Move Signature"));
}

bool moveBy (MSignatureTrackEvent* track, const std::vector<MTimeSignatureEvent*>& candidates, int64 d,
             int32 direction)
{
	if (!track || track->isLocked ())
		return false;
	std::vector<MTimeSignatureEvent*> moving = movable (track, candidates);
	if (moving.empty ())
		return false;
	std::vector<int64> bars;
	for (MTimeSignatureEvent* signature : moving)
		bars.push_back (signature->getBar ());
	// d is this function's own copy and may come back as 0, which submitMoves refuses.
	if (!resolveShift (bars, takenBars (track, moving), d, direction))
		return false;
	return submitMoves (track, moving, d);
}

} // namespace signaturemoves
