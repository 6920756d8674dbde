/*
 * Shows a folder track as a summary of its children's events and handles the gestures and the menu
 * that belong to it. The row makes its data track and context together on demand, checks before
 * drawing whether the children's events have changed, and passes each block to its event image.
 * The image places every member event in the band of its child track and turns a split of a block
 * into splits of its members. The header's menu sets one display mode for all folders. The
 * start-up hook registers the editor constructor, the folder controller and the row factory.
 */
#include "editors/tracklist/pfoldertrackview.h"

#include "editors/tracklist/meditgrouphandler.h"
#include "ui/graphics/upen.h"

#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/timeviewmodel.h"
#include "framework/edit/gmanipulator.h"
#include "framework/edit/gtool.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/meditcandidates.h"
#include "model/context/meditcontext.h"
#include "model/data/mmodelrevision.h"
#include "model/data/mobjectbehind.h"
#include "model/root/mroot.h"
#include "model/tracks/mfolderdata.h"
#include "model/tracks/mfoldertrack.h"
#include "transport/time/ttimedomain.h"
#include "transport/tgtransport.h"
#include "ui/graphics/ucolorcache.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uskincolor.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "ui/views/ubaseview.h"

#include <cmath>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (MFolderDataImage, &MEventImage::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (MFolderEditorConstructor, &MEditorConstructor::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PFolderTrackView, &PTrackView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PFolderTrackControls, &PTrackControls::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (FolderTrackEditUnitFactory, &PTrackViewFactory::metaClass, 1);

namespace {

constexpr FUID kFolderTrackFactoryId{0x6C1E93A4, 0x2B7D4A58, 0x9F03D6E1, 0x47A5C28B};

FUnknown* makeFolderTrackFactory (FUnknown* object, FComponentDescription*, int64)
{
	auto* folder = FCastUnknown<MFolderTrack> (object);
	return folder ? static_cast<FObject*> (new FolderTrackEditUnitFactory (folder)) : nullptr;
}

constexpr FUID kFolderTrackControllerId{0x3A81C5D2, 0x7E4B4F19, 0xB62D0C8E, 0x91F47A36};

// A folder's own controller (its "editGroup" for "Toggle Group Tracks").
FUnknown* makeFolderTrackController (FUnknown* object, FComponentDescription*, int64)
{
	auto* folder = FCastUnknown<MFolderTrack> (object);
	return folder ? static_cast<FObject*> (static_cast<MEventController*> (new PTrackController (folder))) : nullptr;
}

} // namespace

VD_ONE_TIME_HOOK (true, pfoldertrackviewHook, "PFolderTrackView", 50)
{
	// The hook's result comes from the component registration alone.
	registerEditorConstructor (new MFolderEditorConstructor);
	return FolderTrackEditUnitFactory::registerComponent ();
}

//------------------------------------------------------------------------
void PFolderTrackView::bandOf (int32 top, int32 height, int32 index, int32 count, int32& bandTop, int32& bandBottom)
{
	// The count must be above 0; the image's draw returns early for a folder without children.
	// With top 100, height 36 and 3 bands, h is 10, so band 1 runs from 115 to 123 and band 2
	// starts at 125, which leaves 2 pixels between them.
	const double h = double (height - 6) / double (count);
	bandTop = int32 (std::trunc (top + index * h + 3 + 2));
	// The minimum of 3 pixels wins over the spacing: with height 16 and 5 bands h is 2, so band 0
	// covers top + 5 to top + 8 while band 1 already starts at top + 7.
	bandBottom = std::max (int32 (std::trunc (bandTop + h - 2)), bandTop + 3);
}

PFolderTrackView::PFolderTrackView (MEvent* track, PTrackViewList* area) : PTrackView (track, area)
{
	setEventImage (new MFolderDataImage (this));
	setFlag (kLayeredDrawing, true);
}

PFolderTrackView::~PFolderTrackView ()
{
	// The context was made on the data track, so it is let go first.
	dataContext = nullptr;
	dataTrack = nullptr;
}

namespace {

bool folderTransportRecords ()
{
	TGTransport* transport = TGTransport::current ();
	return transport && transport->isRecording ();
}

} // namespace

// The order of the values counts, not just their set. Addresses go in, so a signature means
// something only within the running program and must not be stored. A change that touches none of
// the mixed values, such as a colour, leaves the signature as it is and causes no rebuild.
uint64 PFolderTrackView::childEventsSignature (MFolderTrack* folder)
{
	uint64 hash = 1469598103934665603ull;
	auto mix = [&hash] (uint64 value) {
		hash ^= value;
		hash *= 1099511628211ull;
	};
	auto mixDouble = [&mix] (double value) {
		uint64 bits = 0;
		// The bits are taken as they are, without rounding, so even the smallest move of an event
		// counts as a change.
		std::memcpy (&bits, &value, sizeof bits);
		mix (bits);
	};
	for (int32 i = 0; folder && i < folder->countChildTracks (); i++)
	{
		MTrackEvent* track = folder->getChildTrack (i);
		// The track goes in before its events, so adding or removing a child track without events
		// changes the signature too.
		mix (uint64 (reinterpret_cast<uintptr_t> (track)));
		MDataNode* node = track ? track->getChildNode () : nullptr;
		for (int32 k = 0; node && k < node->countChildren (); k++)
			if (MEvent* event = node->childAt (k))
			{
				mix (uint64 (reinterpret_cast<uintptr_t> (event)));
				mixDouble (event->getStart ());
				mixDouble (event->getLength ());
				mix (event->isMuted () ? 1 : 0);
			}
	}
	return hash;
}

MFolderDataTrack* PFolderTrackView::getDataTrack ()
{
	auto* folder = FCast<MFolderTrack> (getTrack ());
	// Without a folder nothing was ever made, so this also returns null for any other kind of
	// track.
	if (dataTrack || !folder)
		return dataTrack.get ();
	MRoot* root = MCommandSupport::rootOf (folder->getParentNode ());
	auto folderContext = IPtr<MEditContext>::adopt (root ? root->createEditContext (folder, true) : nullptr);
	// A failure is not remembered: both members stay empty and the next call tries again.
	if (!folderContext)
		return nullptr;
	dataTrack = IPtr<MFolderDataTrack>::adopt (new MFolderDataTrack (folderContext.get ()));
	dataContext = IPtr<MContext>::adopt (new MContext (folderContext.get (), dataTrack.get ()));
	// Both marks are taken at once, so the drawing that made the data track does not go on to
	// rebuild it.
	builtAt = modelRevision ();
	builtFrom = childEventsSignature (folder);
	return dataTrack.get ();
}

void PFolderTrackView::drawBackdrop (UDrawPort& port, const URect& row, const URect& update)
{
	auto* folder = FCast<MFolderTrack> (getTrack ());
	PTrackViewList* area = getArea ();
	PTimeScale* scale = getTimeScale ();
	if (!folder || !area || !scale || !row.intersects (update))
		return;
	// This comes before the test for shown data, so an edit group keeps its stripes while its data
	// are hidden. The bars are drawn later and lie over the stripes.
	if (folder->isEditGroup () && MEditGroupHandler::isFeatureOn ())
		drawEditGroupShader (port, row, update);
	if (!MFolderTrack::isFolderDataShown (folder))
		return;
	MFolderDataTrack* data = getDataTrack ();
	MDataNode* blocks = data ? data->getChildNode () : nullptr;
	MEventImage* image = getEventImage ();
	if (!blocks || !image)
		return;
	// The members as they are now: a child's event that changed, came or
	// went since the blocks were built is not drawn from an old list. The
	// blocks are built again only when the children's events really
	// differ (a rebuild's own changes redraw the row), and not while the
	// transport records (the takes grow in their blocks).
	if (builtAt != modelRevision () && !folderTransportRecords ())
	{
		// The revision is the cheap test that spares hashing all children at every drawing. It is
		// noted even if the signature turns out equal, or each later drawing would hash again.
		// During recording it is left alone, so the first drawing afterwards makes the check.
		builtAt = modelRevision ();
		const uint64 now = childEventsSignature (folder);
		if (now != builtFrom)
		{
			builtFrom = now;
			data->rebuild (true);
			// Read again because the rebuild can itself move the revision; with the older number
			// the next drawing would hash the children once more for nothing.
			builtAt = modelRevision ();
		}
	}
	URect visible;
	getShownRect (visible);
	for (int32 i = 0; i < blocks->countChildren (); i++)
	{
		auto* block = FCast<MFolderDataEvent> (blocks->childAt (i));
		int32 left = 0, right = 0;
		// Both ends must convert to pixels, else the block is passed over and the others are still
		// drawn.
		if (!block || !scale->timeToPixel (TTime (secondsDomain, dataContext->getGlobalStart (block)), left) ||
		    !scale->timeToPixel (TTime (secondsDomain, dataContext->getGlobalEnd (block)), right))
			continue;
		const URect rect (left, row.top, std::max (right, left + 1), row.bottom);
		// Edges that only touch do not count as overlap: a block ending exactly at the update's
		// left edge is not drawn.
		if (rect.right > update.left && rect.left < update.right)
			image->draw (block, dataContext.get (), port, rect, update, visible);
	}
}

//------------------------------------------------------------------------
// MFolderDataImage
//------------------------------------------------------------------------
namespace {

/** The folder data track a context's container is, or null. */
MFolderDataTrack* folderDataTrackOf (MContext* context)
{
	return context ? FCast<MFolderDataTrack> (context->getContainer ()) : nullptr;
}

MContextCandidateList* folderMembersOf (MEvent* event)
{
	auto* block = FCast<MFolderDataEvent> (event);
	return block ? block->getMembers () : nullptr;
}

} // namespace

void MFolderDataImage::draw (MEvent* event, MContext* context, UDrawPort& port, const URect& rect, const URect& update,
                             const URect&, uint32)
{
	MFolderDataTrack* data = folderDataTrackOf (context);
	MContextCandidateList* members = folderMembersOf (event);
	MFolderTrack* folder = data ? data->getFolderTrack () : nullptr;
	PTimeScale* scale = viewer ? viewer->getTimeScale () : nullptr;
	if (!data || !members || members->countContexts () < 1 || !folder || !scale)
		return;
	const double start = context->getGlobalStart (event);
	// Written once and never moved along with the block. It is set before the offset is worked
	// out, so a block first drawn during a drag gets the offset 0.
	if (!event->hasAttribute (kFirstStartKey))
		event->setFloat (kFirstStartKey, start);
	const int32 children = folder->countChildTracks ();
	if (children <= 0)
		return; // no bands to share the row
	// A drag image draws the bars where the dragged block now stands.
	const auto* first = event->findAttribute (kFirstStartKey);
	// A block first drawn at 10 s and now dragged to 14 s gives 4, so a member event at 11 s is
	// drawn at 15 s. Outside a drag image the offset is 0 and the members stand at their own
	// times.
	const double offset = viewer->hasFlag (MTimeView::kFeedbackDrawing) && first ? start - first->getFloat () : 0.;
	URect previous;
	port.getClipRect (previous);
	// One pixel is left free at each side of the block, and the result stays within the clip
	// already set. A block 2 pixels wide or less leaves no width and draws nothing.
	const URect clip (std::max (rect.left + 1, previous.left), std::max (rect.top, previous.top),
	                  std::min (rect.right - 1, previous.right), std::min (rect.bottom, previous.bottom));
	if (clip.getWidth () <= 0 || clip.getHeight () <= 0)
		return;
	// No return may be added between here and the end of the function, where the former clip is
	// put back.
	port.setClipRect (clip);
	static USkinColor* fallback = new USkinColor ("eventBackDefault", 7);
	static UColorCacheScaleSV* scaled = new UColorCacheScaleSV (1.3f, 0.85f);
	MEventImageScheme* scheme = MEventImageScheme::getInstance ();
	// Without a scheme the folder and its events share the fallback colour, so their distance is 0
	// and every bar is drawn in the scaled colour.
	const UColor own = scheme ? scheme->getEventColor (folder, context) : UColor (*fallback);
	for (int32 i = 0; i < members->countContexts (); i++)
	{
		MEditContext* member = members->getContext (i);
		MEvent* track = member ? member->getContainer () : nullptr;
		// The band is the track's place in the folder, not the member's place in the list. If the
		// list holds contexts for the first and third child only, the second context belongs in
		// band 2, and band 1 stays empty. A member whose track is no longer a child is not drawn.
		int32 band = -1;
		for (int32 k = 0; k < children && band < 0; k++)
			if (folder->getChildTrack (k) == track)
				band = k;
		if (band < 0)
			continue;
		int32 bandTop = 0, bandBottom = 0;
		PFolderTrackView::bandOf (rect.top, rect.getHeight (), band, children, bandTop, bandBottom);
		if (bandTop >= update.bottom || bandBottom <= update.top)
			continue;
		for (int32 n = 0; n < members->countAt (i); n++)
		{
			MEvent* child = members->getAt (i, n);
			int32 from = 0, to = 0;
			// Times come from the member's own context, as the child lies on its own track and not
			// on the folder's data track.
			if (!child || !scale->timeToPixel (TTime (secondsDomain, member->getGlobalStart (child) + offset), from) ||
			    !scale->timeToPixel (TTime (secondsDomain, member->getGlobalEnd (child) + offset), to))
				continue;
			if (to <= update.left || from >= update.right)
				continue;
			UColor color = scheme ? scheme->getEventColor (child, member) : UColor (*fallback);
			if (color.getDistance (own) < 0.005f)
				scaled->getColor (color);
			port.setBrush (UBrush (color));
			// An event shorter than a pixel still gets a bar one pixel wide.
			port.drawRect (URect (from, bandTop, std::max (to, from + 1), bandBottom));
		}
	}
	port.setClipRect (previous);
}

GManipulator* MFolderDataImage::createManipulator (GTool* tool, const UPoint& where)
{
	MFolderDataTrack* data = nullptr;
	// The viewer's first context is asked first; a folder row whose view contexts give no data
	// track falls back on the one it made for drawing.
	if (viewer && viewer->countViewContexts () > 0)
		data = folderDataTrackOf (viewer->getViewContextAt (0));
	if (auto* row = viewer ? FCast<PFolderTrackView> (viewer) : nullptr; row && !data)
		data = folderDataTrackOf (row->getDataContext ());
	if (data)
	{
		if (data->testFlag4 ())
			return new GNullManipulator; // a recording folder takes no gesture
		// This stands before the curve tool's test, so on a locked folder that tool goes to the
		// base class like the others.
		if (MFolderTrack* folder = data->getFolderTrack (); folder && folder->isLocked ())
			return MEventImage::createManipulator (tool, where);
	}
	if (tool && tool->isA ("PCurveTool"))
		return new GNullManipulator;
	return MEventImage::createManipulator (tool, where);
}

bool MFolderDataImage::splitAt (MEvent* event, MContext* context, const UPoint& where, bool equalParts, bool, bool)
{
	MContextCandidateList* members = folderMembersOf (event);
	PTimeScale* scale = viewer ? viewer->getTimeScale () : nullptr;
	if (!members || members->countContexts () < 1 || !scale || !context)
		return false;
	TTime at (secondsDomain, viewer->timeAt (where.x));
	// Snapping comes before the step is worked out, so equal parts are measured from the snapped
	// time.
	if (viewer->isSnapOn ())
		viewer->snapTime (at, where.y, nullptr, 0);
	const double t = at.getValue ();
	// For a block starting at 10 s, a click at 12 s gives a step of 2 s and cuts at 12, 14, 16 s
	// and so on.
	const double step = equalParts ? t - context->getGlobalStart (event) : 0.;
	// A click at or before the block's start gives no usable step, and the single cut is tried
	// instead. The loop below relies on this, as it would not end with a step of 0.
	const bool repeat = step > 0;
	MEditContext* first = members->getContext (0);
	MRoot* root = first && first->getRoot () ? FCast<MRoot> (first->getRoot ()) : nullptr;
	if (!root)
		return false;
	// One preparer gathers the splits of all members, so a single commit carries them out
	// together.
	MCommandPreparer preparer (root);
	for (int32 i = 0; i < members->countContexts (); i++)
	{
		MEditContext* member = members->getContext (i);
		MEvent* track = member ? member->getContainer () : nullptr;
		if (!member || (track && track->isLocked ()))
			continue;
		for (int32 n = 0; n < members->countAt (i); n++)
		{
			MEvent* child = members->getAt (i, n);
			if (!child)
				continue;
			const double s = member->getGlobalStart (child), e = member->getGlobalEnd (child);
			if (!repeat)
			{
				// An event that starts or ends exactly at the cut is left whole, since one of its
				// parts would be empty.
				if (s < t && t < e)
					preparer.splitEvent (child, member, t);
				continue;
			}
			MSplitCommand* split = nullptr;
			// Counting starts at the click for every member, so all are cut at the same times.
			// With cuts at 12, 14 and 16 s, an event from 13 to 16 s is cut at 14 s alone.
			for (double time = t; time < e; time += step)
				if (time > s)
				{
					// The first cut inside the event makes its command and later ones are added to
					// it, so an event is not split by several commands.
					if (!split)
						split = preparer.splitEvent (child, member, time);
					else
						preparer.addSplitTime (split, time);
				}
		}
	}
	return preparer.commit (translateText16 (u"Split"));
}

bool MFolderDataImage::updateCursor (const UPoint& where)
{
	GTool* tool = viewer ? viewer->getTool () : nullptr;
	if (tool && tool->isTypeOf ("GSelectTool") && viewer->isSizeMode () == 2)
	{
		tool->setTransientCrossHair (false); // the warp's cursor, never the pencil's cross-hair
		// The cursor is set only when the mode really changes, but the answer is true either way
		// and the base class is not asked.
		if (tool->getMode () != 0)
		{
			tool->setMode (0);
			viewer->setCursor (tool->getCursor (where));
		}
		return true;
	}
	return MEventImage::updateCursor (where);
}

//------------------------------------------------------------------------
// MFolderEditorConstructor
//------------------------------------------------------------------------
bool MFolderEditorConstructor::canEdit (CmObject* object)
{
	return object && object->isTypeOf ("MFolderDataEvent");
}

bool MFolderEditorConstructor::collectEditContexts (const CmContainer& objects, const CmContainer& accepted,
                                                    CmContainer& out)
{
	// Objects that are not folder blocks have no member list and are passed over.
	for (int32 i = 0; i < objects.size (); i++)
		if (MContextCandidateList* members = folderMembersOf (FCast<MEvent> (objects.at (i))))
			for (int32 c = 0; c < members->countContexts (); c++)
				for (int32 n = 0; n < members->countAt (c); n++)
					out.add (new MEditContext (members->getContext (c), members->getAt (c, n)));
	// The answer does not depend on out: contexts may have been added although it is false, and
	// none although it is true.
	return accepted.size () > 0;
}

void PFolderTrackView::drawEditGroupShader (UDrawPort& port, const URect& row, const URect& update)
{
	// Diagonal stripes in the skin's colour, placed by the area's own
	// coordinates so that the pattern runs on across rows and scrolls.
	static USkinColor* shader = new USkinColor ("folderEditGroupShader", UColor (0x403A6EA5u));
	// Only the part of the row being redrawn gets lines, yet they meet those already there because
	// each depends on c alone.
	const URect area (std::max (row.left, update.left), std::max (row.top, update.top), std::min (row.right, update.right),
	                  std::min (row.bottom, update.bottom));
	if (area.isEmpty ())
		return;
	port.setPen (UPen (UColor (*shader), 1, false));
	const int32 height = area.getHeight ();
	// Lines x + y = c for every c on the stride that crosses the area.
	int32 first = area.left + area.top;
	// Rounds down to a multiple of the stride, for negative sums too: 13 becomes 8 and -3 becomes
	// -8. A bare remainder would round -3 up to 0.
	first -= ((first % kEditGroupStride) + kEditGroupStride) % kEditGroupStride;
	for (int32 c = first; c <= area.right + area.bottom; c += kEditGroupStride)
	{
		// From the line's point on the area's top edge to its bottom edge,
		// cut to the area's sides.
		int32 x0 = c - area.top, y0 = area.top;
		// Each line falls from upper right to lower left. In an area 20 wide and 10 high at the
		// origin, c = 24 would start at x = 24, so it is cut to run from (20, 4) to (14, 10); both
		// ends still add up to 24.
		int32 x1 = c - area.bottom, y1 = area.bottom;
		if (x0 > area.right)
		{
			y0 += x0 - area.right;
			x0 = area.right;
		}
		if (x1 < area.left)
		{
			y1 -= area.left - x1;
			x1 = area.left;
		}
		// The rounded start can lie before the area's corner. Such a line misses the area, and the
		// cuts above leave its end higher than its start.
		if (y0 > y1 || y1 - y0 > height)
			continue;
		port.moveTo (UPoint (x0, y0));
		port.lineTo (UPoint (x1, y1));
	}
}

//------------------------------------------------------------------------
int32 PFolderTrackControls::handleMessage (FMessage* message)
{
	if (message && message->hasId ("ContextMenu"))
	{
		// The base class fills the menu first, so its items stand above the separator. If it gives
		// no menu or answers 0, nothing is added.
		const int32 answer = PTrackControls::handleMessage (message);
		auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
		if (!menu || answer == 0)
			return answer;
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		auto* modes = new UMenu (translateText16 (u"Show Data on Folder Tracks"));
		const char16* const titles[] = {u"Always Show Data", u"Never Show Data", u"Hide Data When Expanded"};
		// The title's index is the mode's number, so the titles must stay in the order of the
		// modes. The items name this object as their target, which brings their messages back to
		// the branches below.
		for (int32 mode = 0; mode < 3; mode++)
			if (UCommandMenuItem* item = modes->appendItem (translateText16 (titles[mode]), kFirstModeTag + mode, this))
				item->setChecked (mode == MFolderTrack::getFolderDataMode ());
		menu->appendItem (modes);
		return 2;
	}
	// The mode items ask before the menu shows them: each can be chosen
	// (unanswered, all three showed dead).
	if (message && message->hasId ("MenuCanSelect"))
	{
		const int32 tag = int32 (message->getInt ("Tag"));
		if (tag >= kFirstModeTag && tag < kFirstModeTag + 3)
			return 1;
	}
	if (message && message->hasId ("MenuSelect"))
	{
		const int32 tag = int32 (message->getInt ("Tag"));
		// Tag 301 sets mode 1, "Never Show Data". Tags outside the three fall through to the base
		// class.
		if (tag >= kFirstModeTag && tag < kFirstModeTag + 3)
		{
			// The folders' data tracks are rebuilt, which redraws the rows.
			MFolderTrack::setFolderDataMode (tag - kFirstModeTag);
			return 1;
		}
	}
	return PTrackControls::handleMessage (message);
}

//------------------------------------------------------------------------
PTrackControls* FolderTrackEditUnitFactory::createTrackControls (PTrackListEntry* entry)
{
	MEvent* shown = entry ? entry->getTrack () : getTrack ();
	if (!shown)
		return nullptr;
	// The header is a PFolderTrackControls but its controller is the plain track controller, as
	// the folder's menu is handled by the header itself.
	auto controller = adoptPtr (new PTrackController (shown));
	UBaseView* built =
	    UIWizard::current ().createTemplateView ("FolderTrackControls", static_cast<IController*> (controller.get ()));
	return built ? new PFolderTrackControls (built, controller.get ()) : nullptr;
}

bool FolderTrackEditUnitFactory::registerComponent ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	// Whatever was registered under this id goes first, so the id stands for the class registered
	// next.
	registry->removeById (reinterpret_cast<const char*> (kFolderTrackControllerId.toTUID ()));
	registry->registerClass ("EventController", "MFolderTrack", 1, makeFolderTrackController,
	                         reinterpret_cast<const char*> (kFolderTrackControllerId.toTUID ()));
	// Only this registration decides the result; that of the controller above is not looked at.
	return registry->registerClass ("EditUnit Factory", "MFolderTrack", 0x7FFFFFFF, makeFolderTrackFactory,
	                                reinterpret_cast<const char*> (kFolderTrackFactoryId.toTUID ()));
}
