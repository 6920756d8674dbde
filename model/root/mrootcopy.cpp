// Project copy and paste: a time range of every track into a transfer
// matrix, and a matrix back into a project, its transfer tracks paired with
// the project's tracks (or new ones). Per track the edit methods do the work.
#include "model/root/mroot.h"

#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/mcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/meditmethods.h"
#include "model/data/mtransfermatrix.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mrootupdater.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// Copying and pasting both choose their methods here, so a container with its own methods uses
// them in both directions; the others share the standard ones.
MEditMethods& copyMethodsOf (MContext& context)
{
	MEditMethods* methods = context.getContainerEditMethods ();
	return methods ? *methods : MEditMethods::standard ();
}

/** The free global tracks, then the top-level tracks (borrowed). */
std::vector<MEvent*> topTracks (MRoot& root)
{
	// The order matters to the callers: it gives the transfer rows when copying, and it is
	// compared position by position when pasting.
	CmArray globals;
	root.collectGlobalTracks (globals);
	std::vector<MEvent*> out;
	for (int32 i = 0; i < globals.size (); i++)
		if (MEvent* track = FCast<MEvent> (globals.at (i)))
			out.push_back (track);
	MDataNode* list = root.getTrackList ();
	for (int32 i = 0; list && i < list->countChildren (); i++)
		out.push_back (list->childAt (i));
	return out;
}

// Copies one track and, for a folder, its children by recursion. A child's row is its index within
// the folder, not a running number over the project.
MTransferTrack* copyTrack (MContext& parent, MEvent* track, int32 row, int32 options, int32 value, double start,
                           double end)
{
	MContext context (&parent, track);
	if (auto* folder = FCast<MFolderTrack> (track))
	{
		auto* transfer = new MTransferFolder (context, row);
		for (int32 i = 0; i < folder->countChildTracks (); i++)
			transfer->addChild (copyTrack (context, folder->getChildTrack (i), i, options, value, start, end));
		return transfer;
	}
	// The edit methods take a length, not an end: a range from 3 to 10 is passed as start 3 and
	// length 7.
	MTransferTrack* transfer = copyMethodsOf (context).copyRange (context, options, value, start, end - start);
	// A track that yields nothing still gets an empty transfer track, so that the matrix keeps one
	// row per track and can be matched by position later.
	if (!transfer)
		transfer = new MTransferTrack (context, row, (options & 0x8) == 0);
	// The row was not passed to copyRange, so it is set here for whichever way the transfer track
	// was made.
	transfer->row = transfer->order = row;
	return transfer;
}

/** Exactly the same classes, pairwise, folders descended. */
bool sameStructure (const std::vector<MEvent*>& targets, const std::vector<MTransferTrack*>& transfers)
{
	// Two empty lists count as equal, which also lets empty folders match.
	if (targets.size () != transfers.size ())
		return false;
	for (size_t i = 0; i < targets.size (); i++)
	{
		if (!FCast<MTrackEvent> (targets[i]) ||
		    std::strcmp (targets[i]->getClassName (), transfers[i]->getSourceClassName ()) != 0)
			return false;
		auto* folder = FCast<MFolderTrack> (targets[i]);
		auto* transferFolder = FCast<MTransferFolder> (transfers[i]);
		// If either side is no folder there is nothing to descend into; the equal class names are
		// enough.
		if (!folder || !transferFolder)
			continue;
		std::vector<MEvent*> children;
		for (int32 j = 0; j < folder->countChildTracks (); j++)
			children.push_back (folder->getChildTrack (j));
		std::vector<MTransferTrack*> childTransfers;
		for (int32 j = 0; j < transferFolder->countChildren (); j++)
			childTransfers.push_back (transferFolder->getChild (j));
		if (!sameStructure (children, childTransfers))
			return false;
	}
	return true;
}

// The state of one paste, shared by all its tracks: where the time range lands, the options, and
// the results that decide the return value. It holds references to the root and the preparer and
// must not outlive the call that made them.
struct Paste
{
	MRoot& root;
	MCommandPreparer& preparer;
	MTransferSpans spans;
	int32 options;
	int32 value;
	int32 pasted = 0;
	/** A target refused the time to be inserted (a lock, a crossfade). */
	bool timeHeld = false;

	void into (MContext& parent, MEvent* target, MTransferTrack& transfer, int32 extraOptions)
	{
		// With 0x1000 set, only selected tracks take part. The test comes before the descent, so
		// an unselected folder also keeps its selected children out.
		if ((options & 0x1000) && !target->isSelected ())
			return;
		MContext context (&parent, target);
		auto* folder = FCast<MFolderTrack> (target);
		auto* transferFolder = FCast<MTransferFolder> (&transfer);
		if (folder && transferFolder)
		{
			// Children are paired by index as far as both sides reach: three tracks against two
			// transfer tracks paste into the first two. A folder paired with a non-folder does not
			// get here and goes to the edit methods below.
			for (int32 i = 0; i < std::min (folder->countChildTracks (), transferFolder->countChildren ()); i++)
				into (context, folder->getChildTrack (i), *transferFolder->getChild (i), extraOptions);
			return;
		}
		int32 count = 0;
		const int32 flags = options | extraOptions;
		// Time that one track cannot take (a take after it locked in
		// position, a cut inside a crossfade) refuses the whole paste: the
		// other tracks would move on and fall out of step with it.
		if (!copyMethodsOf (context).pasteTransfer (preparer, context, transfer, spans, flags, value, &count) &&
		    (flags & 0x1) && spans.secondLength > 0. &&
		    (MEditMethods::insertTimeHeldByLock (context, spans.secondStart) ||
		     MEditMethods::keptWholeInCrossfade (preparer, context, spans.secondStart, spans.secondStart)))
			timeHeld = true;
		// The count is added after a refusal too. A held time does not end the loop over the
		// tracks; it makes the final result false.
		pasted += count;
	}

	/** A new track for the transfer track, inserted at the end of the track
	 * list through the preparer; null when none can be made. */
	MEvent* createTrack (MTransferTrack& transfer)
	{
		// The sources are tried in order: a folder, a copy of the source track without its
		// content, then a plain track if the class name is exactly that of MTrackEvent. Other
		// classes leave the pointer null.
		IPtr<MEvent> track;
		if (transfer.isFolder ())
			track = IPtr<MEvent>::adopt (new MFolderTrack (&root, nullptr));
		else if (MEvent* source = transfer.getSourceCopy ())
			track = IPtr<MEvent>::adopt (source->createCopy (MEvent::kCopyWithoutContent));
		else if (std::strcmp (transfer.getSourceClassName (), MTrackEvent::kFClassName) == 0)
		{
			auto node = IPtr<MListNode>::adopt (new MListNode);
			auto record = IPtr<MTrack>::adopt (new MTrack (&root, MTrackConnection ()));
			track = IPtr<MEvent>::adopt (new MTrackEvent (node.get (), record.get ()));
		}
		// Global tracks are not created by a paste; a copy that turns out to be one is released
		// here with the smart pointer.
		if (!track || !track->isTrack () || track->isGlobalTrackEvent ())
			return nullptr;
		track->setNodeName (transfer.getTrackName ().c_str ());
		// The new track's time domain has to refer to the tempo and signature tracks of this
		// project, not to those of the source.
		if (transfer.isMusical ())
			track->setDomain (TTimeDomain (root.getTempoTrackInterface (), root.getSignatureTrackInterface ()));
		// The raw pointer is taken first because detach empties the smart pointer and gives its
		// reference to the preparer. The caller gets a borrowed pointer.
		MEvent* made = track.get ();
		preparer.insertTrack (track.detach (), root.getTrackList (), -1, false);
		return made;
	}
};

} // namespace

MTransferMatrix* MRoot::copyToTransfer (int32 options, int32 value, double start, double end)
{
	MContext top (this);
	// The smart pointer releases the matrix if no track was added; otherwise detach hands its
	// reference to the caller.
	IPtr<MTransferMatrix> matrix = IPtr<MTransferMatrix>::adopt (new MTransferMatrix);
	matrix->setRangeFromSeconds (&top, start, end);
	matrix->userValue2 |= 1;
	int32 row = 0;
	for (MEvent* track : topTracks (*this))
		matrix->addTrack (copyTrack (top, track, row++, options, value, start, end));
	return matrix->countTracks () > 0 ? matrix.detach () : nullptr;
}

bool MRoot::pasteTransfer (MMacroCommand* macro, MTransferMatrix& matrix, int32 options, int32 value, double position)
{
	MCommandPreparer preparer (this, macro);
	MContext top (this);
	MTransferMatrix moved;
	// The range is moved on a separate matrix, so the one passed in keeps its ranges and can be
	// pasted again elsewhere.
	moved.setRanges (matrix.getMusicalRange ().start, matrix.getMusicalRange ().end, matrix.getLinearRange ().start,
	                 matrix.getLinearRange ().end, matrix.getBarRange ().start, matrix.getBarRange ().end);
	moved.moveRangeToSeconds (&top, position);
	// The values are matched to the fields by position, so the order of the fields in Paste must
	// not change without this line.
	Paste paste {*this, preparer, {}, options, value};
	// Start and length are read after the move, so ticks, seconds and bars all describe the range
	// at its destination.
	paste.spans.tickStart = moved.getMusicalRange ().start;
	paste.spans.tickLength = moved.getMusicalRange ().end - moved.getMusicalRange ().start;
	paste.spans.secondStart = moved.getLinearRange ().start;
	paste.spans.secondLength = moved.getLinearRange ().end - moved.getLinearRange ().start;
	paste.spans.barStart = moved.getBarRange ().start;
	paste.spans.barLength = moved.getBarRange ().end - moved.getBarRange ().start;

	// Copies carry no marks of their sources into the project.
	for (int32 i = 0; i < matrix.countTracks (); i++)
		matrix.getTrack (i)->prepare ();

	std::vector<MEvent*> targets = topTracks (*this);
	std::vector<MTransferTrack*> transfers;
	for (int32 i = 0; i < matrix.countTracks (); i++)
		transfers.push_back (matrix.getTrack (i));

	// Three ways of pairing follow: by position if both sides have the same structure, by class
	// and name if the project has tracks, and otherwise by global track or new track. One
	// differing class inside a folder is enough to give up pairing by position.
	if (sameStructure (targets, transfers))
	{
		for (size_t i = 0; i < targets.size (); i++)
			paste.into (top, targets[i], *transfers[i], 0);
	}
	else if (getTrackList () && getTrackList ()->countChildren () > 0)
	{
		// By class, then by name, among every track that is no folder.
		CmArray contexts;
		// The array owns the collected contexts and frees them with itself. The list below
		// therefore keeps their containers, not the contexts.
		contexts.ownership = CmContainer::kOwns;
		MGlobalTrackCollector collector (contexts);
		traverse (collector, true, true);
		std::vector<MEvent*> unused;
		for (int32 i = 0; i < contexts.size (); i++)
			if (auto* context = FCast<MContext> (contexts.at (i)))
				unused.push_back (context->getContainer ());
		std::vector<MTransferTrack*> flat;
		matrix.collectTracks (flat);
		// Transfer tracks grouped by class, groups in order of first appearance.
		std::vector<std::string> classes;
		for (MTransferTrack* transfer : flat)
			if (std::find (classes.begin (), classes.end (), transfer->getSourceClassName ()) == classes.end ())
				classes.push_back (transfer->getSourceClassName ());
		for (const std::string& className : classes)
			for (MTransferTrack* transfer : flat)
			{
				if (className != transfer->getSourceClassName ())
					continue;
				auto ofClass = [&] (MEvent* t) { return className == t->getClassName (); };
				// A track of the same class and name comes first, then the first unused one of the
				// class. With "Bass" and "Drums" in the project, a transfer track "Drums" finds
				// its namesake, and a following "Pad" of that class takes "Bass".
				auto found = std::find_if (unused.begin (), unused.end (), [&] (MEvent* t) {
					const char16* name = t->getNodeName ();
					return ofClass (t) && name && transfer->getTrackName () == name;
				});
				if (found == unused.end ())
					found = std::find_if (unused.begin (), unused.end (), ofClass);
				MEvent* target = nullptr;
				if (found != unused.end ())
				{
					// The target is read before erase makes the iterator invalid. Taking it off
					// the list keeps two transfer tracks from landing on the same track.
					target = *found;
					unused.erase (found);
				}
				else if (!(options & 0x1000) && !transfer->isFolder ())
					target = paste.createTrack (*transfer);
				if (!target)
					continue;
				// The context of a track inside a folder is built along its path.
				MDataNode* parent = target->getParentNode ();
				// A track directly in the track list, or one without a parent node, is pasted
				// under the top context further down.
				MEvent* owner = parent ? parent->getPrimaryUser () : nullptr;
				if (owner && owner != this && FCast<MFolderTrack> (owner))
				{
					IPtr<MContext> ownerContext = IPtr<MContext>::adopt (MContext::contextForNode (parent));
					if (ownerContext)
					{
						paste.into (*ownerContext, target, *transfer, 0);
						continue;
					}
				}
				paste.into (top, target, *transfer, 0);
			}
	}
	else
	{
		// An empty project: each transfer track finds a global track or gets a new one.
		for (MTransferTrack* transfer : transfers)
		{
			auto exact = [&] (MEvent* t) { return std::strcmp (t->getClassName (), transfer->getSourceClassName ()) == 0; };
			auto found = targets.end ();
			// The track list is empty in this branch, so the targets are global tracks. The first
			// one is taken on its class alone, whatever its name; the rest are searched by name
			// and then by class.
			if (!targets.empty () && exact (targets.front ()))
				found = targets.begin ();
			if (found == targets.end ())
				found = std::find_if (targets.begin (), targets.end (), [&] (MEvent* t) {
					const char16* name = t->getNodeName ();
					return exact (t) && name && transfer->getTrackName () == name;
				});
			if (found == targets.end ())
				found = std::find_if (targets.begin (), targets.end (), exact);
			MEvent* target = nullptr;
			int32 extra = 0;
			if (found != targets.end ())
			{
				target = *found;
				// As above, a target is used once; later transfer tracks search what remains.
				targets.erase (found);
			}
			else
			{
				target = paste.createTrack (*transfer);
				// Marks a paste into a track made just now; a track found in the project gets no
				// extra option.
				extra = 0x80;
			}
			if (!target)
				continue;
			const int32 saved = paste.options;
			// The limit to selected tracks is lifted for this one call, or an unselected global or
			// new track would be skipped. The saved options are put back right after.
			paste.options &= ~0x1000;
			paste.into (top, target, *transfer, extra);
			paste.options = saved;
		}
	}
	// Success needs at least one item pasted and no track that refused the inserted time; a paste
	// that found no target returns false as well.
	return !paste.timeHeld && paste.pasted > 0;
}
