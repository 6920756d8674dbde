#include "app/window/parrangeoverview.h"

#include "app/project/parrangement.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/tracklist/ptracklist.h"
#include "model/context/mcontext.h"
#include "model/data/mdatanode.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mtrackevent.h"
#include "transport/time/ttimevalue.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/desktop/uwindow.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (PArrangeOverview, &PTimeOverview::metaClass, 1);

namespace {

constexpr const char8* kArrangeOverviewBuild = "Build Image";

UScheme* arrangeOverviewScheme ()
{
	return UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
}

/** The 75 % frame of a block colour (each component truncated). */
UColor arrangeOverviewFrame (const UColor& fill)
{
	const uint32 argb = fill.getARGB ();
	const uint32 a = (argb >> 24) & 0xFF;
	const uint32 r = ((argb >> 16) & 0xFF) * 3 / 4;
	const uint32 g = ((argb >> 8) & 0xFF) * 3 / 4;
	const uint32 b = (argb & 0xFF) * 3 / 4;
	return UColor ((a << 24) | (r << 16) | (g << 8) | b);
}

} // namespace

PArrangeOverview::PArrangeOverview (const URect& rect, PTimeEditController* editController,
                                    PTrackListCollection* trackLists, MRoot* root, PTimeScale* scale)
: PTimeOverview (rect, editController, scale), trackLists (sharePtr (trackLists)), root (root)
{
}

PArrangeOverview::~PArrangeOverview ()
{
	if (image)
		image->release ();
	if (dependent && root)
		root->removeDependent (this);
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
}

void PArrangeOverview::collectRowTracks (std::vector<MEvent*>& out) const
{
	if (!trackLists)
		return;
	for (int32 l = 0; l < trackLists->countLists (); l++)
	{
		PTrackList* list = trackLists->getList (l);
		for (int32 i = 0; i < list->countEntries (); i++)
		{
			auto* track = FCast<MTrackEvent> (list->getEntry (i)->getTrack ());
			if (!track || (track->getTrackFlags () & 1) || FCast<MDeviceTrackEvent> (track) ||
			    PArrangement::isDeviceFolder (track))
				continue;
			out.push_back (track);
		}
	}
}

void PArrangeOverview::layoutRows (int32 rows, int32 height, std::vector<std::pair<int32, int32>>& out)
{
	out.clear ();
	if (rows <= 0 || height <= 0)
		return;
	const double rowHeight = double (height) / double (rows);
	for (int32 i = 0; i < rows; i++)
	{
		int32 top = int32 (i * rowHeight);
		int32 bottom = int32 (i * rowHeight + rowHeight);
		if (bottom - top < 4)
			bottom = top + 4;
		if (bottom > height)
		{
			top -= bottom - height;
			bottom = height;
		}
		out.emplace_back (top, bottom);
	}
}

void PArrangeOverview::layoutBlocks (int32 width, int32 height, std::vector<Block>& out) const
{
	out.clear ();
	if (!timeScale || width <= 0 || height <= 0)
		return;
	const double start = timeScale->getStart ().seconds ();
	const double length = timeScale->getEnd ().seconds () - start;
	// A project (or scale) of no length has no place to put blocks: nothing
	// is drawn rather than dividing by zero.
	if (!(length > 0.))
		return;
	std::vector<MEvent*> tracks;
	collectRowTracks (tracks);
	std::vector<std::pair<int32, int32>> rows;
	layoutRows ((int32)tracks.size (), height, rows);
	UScheme* scheme = arrangeOverviewScheme ();
	const UColor fallback = scheme ? scheme->getColor (7) : UColor (0xFF808080u);
	// The events' own times are in their track's domain (a take's in
	// samples): a context of each track gives them in global seconds.
	MContext top (root);
	for (size_t r = 0; r < tracks.size (); r++)
	{
		MDataNode* content = tracks[r]->getChildNode ();
		MContext inner (&top, tracks[r]);
		for (int32 k = 0; content && k < content->countChildren (); k++)
		{
			MEvent* event = content->childAt (k);
			if (!event)
				continue;
			const int32 left = int32 ((inner.getGlobalStart (event) - start) / length * width);
			const int32 right = int32 ((inner.getGlobalEnd (event) - start) / length * width);
			Block block;
			block.rect = URect (left, rows[r].first, std::max (right, left + 1), rows[r].second);
			// The colour the track list draws the event with (its own, its
			// index in the project's colours, its track's, else the skin's
			// default event colour), so a take looks alike in both.
			FIntIDAttribute* colour = event->findAttribute (MTrackEvent::kColorKey);
			MEventImageScheme* drawing = MEventImageScheme::getInstance ();
			block.fill = colour ? UColor ((uint32)colour->getInt ()) : drawing ? drawing->getEventColor (event, &inner)
			                                                                    : fallback;
			block.frame = arrangeOverviewFrame (block.fill);
			out.push_back (block);
		}
	}
}

void PArrangeOverview::fitScale ()
{
	if (!timeScale)
		return;
	const TTime start (timeScale->getStart ()), end (timeScale->getEnd ());
	PTimeOverview::fitScale ();
	if (image && (!start.isEqual (timeScale->getStart ()) || !end.isEqual (timeScale->getEnd ())))
		postBuild ();
}

void PArrangeOverview::buildImage ()
{
	const int32 width = getWidth ();
	const int32 height = getHeight ();
	if (width <= 0 || height <= 0)
		return;
	// The editor's range may have moved (or the width changed).
	PTimeOverview::fitScale ();
	if (!image || image->getWidth () != width)
	{
		if (image)
			image->release ();
		image = new UBitmap (UPoint (width, height), 0);
	}
	builds++;
	UOffscreen device (image);
	UScheme* scheme = arrangeOverviewScheme ();
	if (scheme)
		device.setBrush (scheme->getBrush (22));
	device.drawRect (URect (0, 0, width, height));
	std::vector<Block> blocks;
	layoutBlocks (width, height, blocks);
	for (const Block& block : blocks)
	{
		device.setBrush (UBrush (block.fill));
		device.drawRect (block.rect);
		device.setPen (UPen (block.frame));
		device.frameRect (block.rect);
	}
}

void PArrangeOverview::postBuild ()
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<CmObject*> (this), new FMessage (kArrangeOverviewBuild), true);
}

void PArrangeOverview::updateFrom (CmObject* sender, int32 message)
{
	if (root && sender == root)
	{
		if (root->getRootFlags () & 0x4)
			return;
		postBuild ();
		return;
	}
	if (root && sender && sender == dynamic_cast<CmObject*> (root->getDocument ()))
	{
		PTimeOverview::fitScale ();
		postBuild ();
		return;
	}
	PTimeOverview::updateFrom (sender, message);
}

int32 PArrangeOverview::handleMessage (FMessage* message)
{
	if (message && message->hasId (kArrangeOverviewBuild))
	{
		if (UWindow* window = getWindow ())
		{
			buildImage ();
			invalidate ();
			(void)window;
		}
		return 1;
	}
	return PTimeOverview::handleMessage (message);
}

bool PArrangeOverview::setFrame (const URect& newFrame, bool invalidate)
{
	const int32 before = getWidth ();
	const bool result = PTimeOverview::setFrame (newFrame, invalidate);
	if (getWidth () != before && image)
		buildImage ();
	return result;
}

bool PArrangeOverview::attached (UView* parent)
{
	if (root && !dependent)
	{
		root->addDependent (this);
		dependent = true;
	}
	const bool result = PTimeOverview::attached (parent);
	buildImage ();
	return result;
}

bool PArrangeOverview::detached (UView* parent)
{
	if (root && dependent)
	{
		root->removeDependent (this);
		dependent = false;
	}
	if (image)
	{
		image->release ();
		image = nullptr;
	}
	return PTimeOverview::detached (parent);
}

void PArrangeOverview::drawOverlay (UDrawPort& port, const URect& area)
{
	if (image)
		port.drawBitmap (image, UPoint (0, 0), 0);
}
