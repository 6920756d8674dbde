// Stored tracks placed as transfers: a track with its events read from
// crafted bytes (an object record of the binary archive, or an XML
// attribute document) becomes a transfer matrix the way a copy makes one
// (one transfer track per row, the track as its source, the events as
// copies from the span's start) and is placed onto a project of two
// tracks through the event area's placement: rows stepped, new tracks made
// below the last row within the limits (or refused), the destination's
// edit methods pasting; the step is committed, undone and redone. The same
// matrix is then dropped onto the rows as material from another project's
// list (the drop's own checks, placement and step, undone and redone).
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bits 2-3 the
// row offset, bit 4 paste time, bit 5 new tracks refused, bit 6 two rows
// of the matrix, bit 7 at origin), then the bytes.
#include "storedforms.h"
#include "fuzzobjects.h"

#include "audio/events/maudioevent.h"
#include "core/iptr.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommand.h"
#include "model/context/meditcontext.h"
#include "model/data/meditmethods.h"
#include "model/data/mtransfermatrix.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"
#include "transport/time/ttime.h"
#include "ui/base/ugeometry.h"
#include "ui/dnd/udragpack.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace transferplacement_fuzz {

constexpr const char8* kSetName = "Track";
constexpr int32 kMostEvents = 256;

MTrackEvent* newTrack (MRoot* root, const char16* name)
{
	auto node = IPtr<MListNode>::adopt (new MListNode (name));
	auto record = IPtr<MTrack>::adopt (new MTrack (root, MTrackConnection ()));
	return new MTrackEvent (node.get (), record.get ());
}

/** The stored track's events as the copy of a row: copies moved to start
 * from the span's start (the earliest event), the track itself the
 * source. Null when it holds no event. */
MTransferTrack* transferOf (MRoot& root, MTrackEvent& stored, int32 row, double& spanStart, double& spanEnd)
{
	MDataNode* node = stored.getChildNode ();
	if (!node || node->countChildren () == 0)
		return nullptr;
	MContext top (&root);
	MContext context (&top, &stored);
	CmArray sources;
	spanStart = 1e300;
	spanEnd = 0.;
	for (int32 i = 0; i < node->countChildren () && i < kMostEvents; i++)
		if (MEvent* event = node->childAt (i))
		{
			sources.add (event);
			spanStart = std::min (spanStart, context.getGlobalStart (event));
			spanEnd = std::max (spanEnd, context.getGlobalEnd (event));
		}
	CmArray copies;
	copies.ownership = CmContainer::kOwns;
	if (!MEditMethods::standard ().copyChildren (&root, sources, copies, 0, false))
		return nullptr;
	const double localStart = context.toLocalTime (spanStart);
	auto* transfer = new MTransferTrack (context, row, true);
	for (int32 i = 0; i < copies.size (); i++)
		if (auto* copy = FCast<MEvent> (copies.at (i)))
		{
			copy->setStart (copy->getStart () - localStart);
			copy->addRef ();
			transfer->addEvent (copy);
		}
	transfer->row = row;
	return transfer;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const uint8_t mode = in.mode;
	IPtr<MTrackEvent> stored = vdfuzz::readStoredObject<MTrackEvent> (in, kSetName);
	if (!stored)
		return 0;
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	root->activate ();
	root->setLength (3600.);
	for (const char16* name : {u"In 1", u"In 2"})
		root->getTrackList ()->insertChild (newTrack (root.get (), name));
	{
		auto context = IPtr<MEditContext>::adopt (new MEditContext (root.get ()));
		auto list = IPtr<PTrackList>::adopt (new PTrackList (root.get (), -1));
		list->rebuild ();
		auto view = IPtr<PTrackViewList>::adopt (new PTrackViewList (list.get (), context.get ()));
		if (mode & 0x20)
			view->disallowTrackInsertion ();
		auto matrix = IPtr<MTransferMatrix>::adopt (new MTransferMatrix);
		double start = 0., end = 0.;
		for (int32 row = 0; row < ((mode & 0x40) ? 2 : 1); row++)
			if (MTransferTrack* transfer = transferOf (*root, *stored, row, start, end))
				matrix->addTrack (transfer);
		MContext top (root.get ());
		matrix->setRangeFromSeconds (&top, start, end);
		const int32 flags = (mode & 0x80 ? 0 : 0x2) | (mode & 0x10 ? 0x1 : 0) | 0x10;
		auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
		const double position = mode & 0x80 ? start : 1.5;
		if (matrix->countTracks () > 0 &&
		    view->placeTransfer (*matrix, macro.get (), (mode >> 2) & 3, flags, 2, position) &&
		    macro->countCommands () > 0 && macro->submit (u"Paste", root.get ()))
		{
			GActionProcessor* history = root->getActionProcessor ();
			if (history && history->undo ())
				history->redo ();
		}
		// The same material dropped from elsewhere (another project's list)
		// onto the row the offset names: one step, undone and redone.
		if (matrix->countTracks () > 0)
		{
			auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
			scale->setEnd (TTime (secondsDomain, 3600.));
			scale->setUnitsPerPixel (0.01);
			view->setTimeScale (scale.get ());
			PTrackViewList::DropQuestion question =
			    PTrackViewList::setDropQuestion ([mode] { return mode & 0x1 ? 1 : 2; });
			auto pack = IPtr<UDragPack>::adopt (new UDragPack (matrix.get (), nullptr, 0));
			int32 top = 0, height = 0;
			view->getTrackRow (view->getRowTrack (0), top, height);
			const UPoint at (150, top + height / 2 + ((mode >> 2) & 3) * std::max (height, 1));
			if (view->acceptsDrop (at, pack.get ()) && view->onDrop (at, pack.get ()))
			{
				GActionProcessor* history = root->getActionProcessor ();
				if (history && history->undo ())
					history->redo ();
			}
			PTrackViewList::setDropQuestion (std::move (question));
			view->setTimeScale (nullptr);
		}
		view->walkRows (0, [] (int32, MEditContext*, MEvent* event) {
			vdfuzz::exercise (event);
			return true;
		});
	}
	root->deactivate ();
	return 0;
}

// A track of three audio events (one with a fade), and an empty one.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	IPtr<MTrackEvent> track = IPtr<MTrackEvent>::adopt (newTrack (nullptr, u"Take"));
	for (int32 i = 0; i < 3; i++)
	{
		auto* event = new MAudioEvent;
		event->setStart (1. + i * 2.);
		event->setLength (1.5);
		if (i == 1)
			event->setFadeInLength (0.25);
		track->getChildNode ()->insertChild (event);
	}
	IPtr<MTrackEvent> empty = IPtr<MTrackEvent>::adopt (newTrack (nullptr, u"Empty"));
	for (uint8_t mode : {0x00, 0x01, 0x02, 0x44, 0x58, 0x90, 0x20 | 0x4c})
		vdfuzz::writeStoredSeed (seeds, track.get (), mode, kSetName);
	vdfuzz::writeStoredSeed (seeds, empty.get (), 0, kSetName);
}

} // namespace transferplacement_fuzz

VD_FUZZ_TARGET (transferplacement, transferplacement_fuzz::fuzzOne, transferplacement_fuzz::writeSeeds)
