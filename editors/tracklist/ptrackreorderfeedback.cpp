/*
 * Turns a vertical position in the column into a drop target and keeps one sprite drawn at it. The
 * constructor records what is being dragged, targetAt derives row, indicator and height from that
 * and the list's current rows, and showAt stores the result and updates the sprite. The drag
 * callbacks all lead to showAt or to hiding the sprite. Since show is what first creates the
 * sprite, move does nothing before it.
 */
#include "editors/tracklist/ptrackreorderfeedback.h"

#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptracklist.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/tracks/mtrackevent.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/usprite.h"

#include <algorithm>

namespace {

// The indicator's colours: red for no target, green with a dark inside for
// a gap, green for a folder.
const UColor& invalidColour ()
{
	static const UColor colour (0xFFFF0000u);
	return colour;
}
const UColor& targetColour ()
{
	static const UColor colour (0xFF00FF00u);
	return colour;
}
const UColor& targetInsideColour ()
{
	static const UColor colour (0xFF005A00u);
	return colour;
}

void drawInvalid (UDrawPort& port, USprite& sprite)
{
	const int32 middle = sprite.getSize ().getHeight () / 2;
	port.setBrush (UBrush (invalidColour ()));
	port.drawRect (URect (0, middle - 1, sprite.getSize ().getWidth (), middle + 1));
}

// With a sprite 20 high the middle is 10: the green bar covers 8 to 12 and the dark one 9 to 11,
// which leaves a one-pixel green edge on every side.
void drawInsert (UDrawPort& port, USprite& sprite)
{
	const int32 middle = sprite.getSize ().getHeight () / 2;
	const int32 width = sprite.getSize ().getWidth ();
	port.setBrush (UBrush (targetColour ()));
	port.drawRect (URect (0, middle - 2, width, middle + 2));
	port.setBrush (UBrush (targetInsideColour ()));
	port.drawRect (URect (1, middle - 1, width - 1, middle + 1));
}

void drawIntoFolder (UDrawPort& port, USprite& sprite)
{
	const int32 middle = sprite.getSize ().getHeight () / 2;
	const int32 centre = sprite.getSize ().getWidth () / 2;
	port.setPen (UPen (targetColour (), 2, false));
	port.moveTo (UPoint (centre, middle));
	port.lineTo (UPoint (15, middle));
	port.lineTo (UPoint (20, middle - 5));
	port.moveTo (UPoint (15, middle));
	port.lineTo (UPoint (20, middle + 5));
}

USprite::DrawFunction drawingOf (PTrackReorderFeedback::Indicator indicator)
{
	switch (indicator)
	{
	case PTrackReorderFeedback::kInsert:
		return &drawInsert;
	case PTrackReorderFeedback::kIntoFolder:
		return &drawIntoFolder;
	default:
		return &drawInvalid;
	}
}

// A null track or one that is not an MTrackEvent fails the cast and counts as no folder.
bool isFolder (MEvent* track)
{
	auto* asTrack = FCast<MTrackEvent> (track);
	return asTrack && asTrack->isFolderTrack ();
}

} // namespace

PTrackReorderFeedback::PTrackReorderFeedback (MEvent* track, PTrackControlList* column, bool foreign)
: column (column), draggedTrack (track), foreign (foreign)
{
	PTrackList* list = column ? column->getTrackList () : nullptr;
	// A foreign drag keeps draggedIndex at -1 and draggedTracks empty, so targetAt never treats it
	// as moving down.
	if (!foreign && list && track)
	{
		draggedIndex = list->indexOf (track);
		collectNestedTracks (track, draggedTracks);
	}
}

PTrackReorderFeedback::~PTrackReorderFeedback ()
{
	hide ();
	draggedTracks.clear ();
}

void PTrackReorderFeedback::collectNestedTracks (MEvent* track, std::vector<MEvent*>& out)
{
	if (!track)
		return;
	out.push_back (track);
	MDataNode* node = track->getChildNode ();
	for (int32 i = 0; node && i < node->countChildren (); i++)
	{
		MEvent* child = node->childAt (i);
		// Stops at the first child that is not a track; children after it are not collected.
		if (!child || !child->isTrack ())
			break;
		collectNestedTracks (child, out);
	}
}

PTrackReorderFeedback::Target PTrackReorderFeedback::targetAt (int32 y) const
{
	Target target;
	PTrackList* list = column ? column->getTrackList () : nullptr;
	if (!list)
		return target;
	const int32 count = list->countEntries ();
	// Above the first row: before it; past the last: after it.
	const int32 i = y < 0 ? 0 : list->getIndexAt (y) < 0 ? count : list->getIndexAt (y);
	// The index counts rows with the dragged track still in place. Dragging row 1 over row 3 gives
	// 4 (after it); dragging row 3 over row 1 gives 1 (before it).
	const bool movingDown = !foreign && draggedIndex >= 0 && draggedIndex < i;
	target.index = std::min (movingDown ? i + 1 : i, count);
	target.indicator = kInsert;
	if (i >= count)
	{
		target.y = list->getPosition (target.index);
		return target;
	}
	MEvent* track = list->getEntry (i)->getTrack ();
	if (track == draggedTrack || std::find (draggedTracks.begin (), draggedTracks.end (), track) != draggedTracks.end ())
	{
		target.indicator = kInvalid;
		target.y = (list->getPosition (i) + list->getPosition (i + 1)) / 2;
		return target;
	}
	if (isFolder (track))
	{
		const int32 middle = (list->getPosition (i) + list->getPosition (i + 1)) / 2;
		// The half reached first in the drag direction means beside or inside: with a folder from
		// 40 to 60, moving down at 45 goes into it, at 55 after it. Exactly at 50 neither test
		// holds and the gap is kept.
		if ((movingDown && y < middle) || (!movingDown && y > middle))
		{
			target.indicator = kIntoFolder;
			target.index = i;
			target.folder = track;
			target.y = middle;
			return target;
		}
	}
	target.y = list->getPosition (target.index);
	return target;
}

bool PTrackReorderFeedback::isShown () const
{
	return sprite && sprite->isShown ();
}

void PTrackReorderFeedback::showAt (int32 y)
{
	if (!column)
		return;
	shown = targetAt (y);
	USprite::DrawFunction drawing = drawingOf (shown.indicator);
	// Centres the sprite on the target: for y 50 and height 20 it spans 40 to 60.
	const UPoint corner (0, shown.y - kHeight / 2);
	if (!sprite)
	{
		sprite = adoptPtr (new USprite (column, URect (0, corner.y, column->getWidth (), corner.y + kHeight), drawing,
		                                corner, nullptr));
		sprite->show ();
		return;
	}
	sprite->setDrawFunction (drawing);
	sprite->moveTo (corner);
	if (!sprite->isShown ())
		sprite->show ();
}

void PTrackReorderFeedback::show (UDragPack* pack, UView* target)
{
	if (!pack || !column)
		return;
	UPoint where = pack->getLastPosition ();
	column->screenToLocal (where);
	showAt (where.y);
}

// The sprite is only hidden, not released, so a later move shows it again.
void PTrackReorderFeedback::hide (UDragPack*, UView*)
{
	if (sprite)
		sprite->hide ();
}

void PTrackReorderFeedback::move (UDragPack* pack, UView* target, const UPoint& where)
{
	// The y is passed on unconverted, unlike in show, so it has to be in column coordinates
	// already.
	if (sprite)
		showAt (where.y);
}
