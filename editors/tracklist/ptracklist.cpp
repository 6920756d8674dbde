#include "editors/tracklist/ptracklist.h"
#include "objects/cmilinkedlist.h"
#include "model/tracks/mlanenode.h"

#include "editors/tracklist/editunitfactory.h"
#include "editors/tracklist/paudiotrackview.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptracklistselection.h"

#include "editors/timeviews/paudioeventimage.h"

#include "model/data/maccessor.h"
#include "model/edit/meventselection.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "devices/mixer/pmixerchannel.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "core/onetimeprocedure.h"
#include "framework/actions/gaction.h"
#include "framework/preferences/gpreference.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubitmapfill.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "transport/time/ttimevalue.h"
#include "editors/timeviews/meventimage.h"
#include "editors/timeviews/paudioeventimage.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmcontainer.h"
#include "storage/fattributes.h"
#include "ui/app/ualert.h"
#include "components/applicationservices.h"
#include "values/uintvalue.h"
#include "values/uscrollvalue.h"
#include "ui/controls/uscale.h"
#include "ui/graphics/utexture.h"
#include "model/tracks/mfoldertrack.h"
#include "storage/farchive.h"
#include "storage/fstream.h"
#include <cmath>
#include <limits>
#include <numeric>
#include <deque>
#include <unordered_set>

#include <algorithm>
#include <utility>
#include <map>
#include <string>

DEFINE_FCLASS (PTrackListEntry, &CmObject::metaClass, 0);
DEFINE_FCLASS (PTrackList, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PTrackListCollection, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTrackControlMemory, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTrackViewList, &PTimeView::metaClass, 1);

namespace {

void ptracklistCollect (MDataNode* list, std::vector<MEvent*>& out)
{
	for (int32 i = 0; list && i < list->countChildren (); i++)
	{
		MEvent* track = list->childAt (i);
		auto* asTrack = FCast<MTrackEvent> (track);
		if (!asTrack)
			continue;
		out.push_back (track);
		if (asTrack->isFolderTrack ())
			ptracklistCollect (track->getChildNode (), out);
	}
}

/** A track's row in the area: across every pixel the area's scale can
 * give. Zoomed in, the area's pixels run far past the screen's (a minute
 * at the sample level is some 16 million): a row ending at 30,000 left
 * every take beyond it undrawn and unhit. Half the 32-bit range each way,
 * so that a width taken of it still fits. */
URect rowAcross (int32 top, int32 height)
{
	constexpr int32 kReach = std::numeric_limits<int32>::max () / 2;
	return URect (-kReach, top, kReach, top + height);
}

std::map<MRoot*, PTrackListCollection*>& ptracklistOfRoots ()
{
	static std::map<MRoot*, PTrackListCollection*> roots;
	return roots;
}

} // namespace

PTrackListCollection* getRootTrackLists (MRoot* root)
{
	auto found = ptracklistOfRoots ().find (root);
	return found == ptracklistOfRoots ().end () ? nullptr : found->second;
}

void setRootTrackLists (MRoot* root, PTrackListCollection* lists)
{
	if (!root)
		return;
	if (lists)
		ptracklistOfRoots ()[root] = lists;
	else
		ptracklistOfRoots ().erase (root);
}

void collectTracksBelow (MDataNode* list, std::vector<MEvent*>& out)
{
	ptracklistCollect (list, out);
}

void collectRootTracks (MRoot* root, std::vector<MEvent*>& out)
{
	if (root)
		ptracklistCollect (root->getTrackList (), out);
}

//------------------------------------------------------------------------
namespace {

// Integer-keyed track attributes the rows read, first character lowest.
constexpr uint32 kTrackHiddenKey = 0x64694854;   // "THid"
constexpr uint32 kTrackBannedKey = 0x6E614254;   // "TBan"
constexpr uint32 kTrackFixedKey = 0x48786946;    // "FixH"
constexpr uint32 kTrackMinRowsKey = 0x526E694D;  // "MinR"
constexpr uint32 kTrackMaxRowsKey = 0x5278614D;  // "MaxR"
constexpr uint32 kTrackInPlaceKey = 0x6C506E49;  // "InPl"

bool ptracklistIntAttribute (MEvent* track, uint32 key, int64& out)
{
	FIntIDAttribute* found = track ? track->findAttribute (key) : nullptr;
	if (!found)
		return false;
	out = found->getInt ();
	return true;
}

int64 ptracklistIntOr (MEvent* track, uint32 key, int64 absent)
{
	int64 value = absent;
	ptracklistIntAttribute (track, key, value);
	return value;
}

/** Pixel values from a project or a skin kept inside a sane range, so that
 * sums over thousands of rows cannot overflow. */
constexpr int32 kPixelLimit = 100000;
int32 ptracklistPixels (int64 value)
{
	return (int32)std::clamp<int64> (value, 0, kPixelLimit);
}

USkinCoord& ptracklistDefine (int32 which)
{
	static USkinCoord defines[] = {{"trackRowHeight", 17}, {"tcTopMargin", 2}, {"trackMinHeight", 14},
	                               {"tcMaxRows", 22}, {"tcDefaultRows", 2}};
	return defines[which];
}

/** The row a factory keeps in the area, reached through its edit-unit
 * face (borrowed), or null. */
PTrackView* ptracklistRowOf (EditUnitFactory* factory, UView* area)
{
	IEditUnit* unit = factory ? PTrackView::unitOf (factory->getEditUnit (false, area)) : nullptr;
	return unit ? dynamic_cast<PTrackView*> (unit->getUnitTimeView ()) : nullptr;
}

/** The edit-unit face of the row the entry's factory has made, or null
 * (none is made for it). */
IEditUnit* ptracklistMadeUnitOf (EditUnitFactory* factory)
{
	auto view = factory ? IPtr<MTimeView>::adopt (factory->getTrackView ()) : IPtr<MTimeView> ();
	// The factory keeps its own reference on the row.
	return view ? PTrackView::unitOf (view.get ()) : nullptr;
}

} // namespace

int32 trackListIdOf (MEvent* track)
{
	return (int32)std::clamp<int64> (ptracklistIntOr (track, MSetTrackListCommand::kTrackListKey, 0), INT32_MIN, INT32_MAX);
}

bool isHiddenOrExcludedTrack (MEvent* track)
{
	return ptracklistIntOr (track, kTrackHiddenKey, 0) > 0 || ptracklistIntOr (track, kTrackBannedKey, 0) > 0;
}

//------------------------------------------------------------------------
PTrackListEntry::PTrackListEntry () = default;

PTrackListEntry::PTrackListEntry (MEvent* track, PTrackList* list, int16 state) : trackList (list), track (sharePtr (track))
{
	if (list)
	{
		minHeight = list->getMinHeight ();
		maxHeight = list->getMaxHeight ();
		height = trackViewHeight = list->getDefaultHeight ();
	}
	editState = ptracklistIntOr (track, kTrackInPlaceKey, 0) > 0 ? 1 : state;
	if (!track || !list)
		return;
	// Heights from the project are clamped into the list's limits: a fixed
	// height, rows or a stored height out of range never make a row that
	// the scale or the views cannot hold.
	int64 value = 0;
	if (ptracklistIntAttribute (track, kTrackFixedKey, value))
	{
		minHeight = maxHeight = height = std::clamp (ptracklistPixels (value), list->getMinHeight (), list->getMaxHeight ());
		return;
	}
	auto* asTrack = FCast<MTrackEvent> (track);
	const int32 stored = asTrack ? asTrack->getHeight () : 0;
	const int32 zoom = list->getZoomValue ()->getValue ();
	const int32 fromZoom = list->isSnapped () ? list->heightOfRows (zoom) : zoom;
	auto rowsHeight = [&] (int64 rows) { return list->heightOfRows ((int32)std::clamp<int64> (rows, 0, list->getMaxRows ())); };
	if (ptracklistIntAttribute (track, kTrackMinRowsKey, value))
		minHeight = rowsHeight (value);
	if (ptracklistIntAttribute (track, kTrackMaxRowsKey, value))
		maxHeight = std::max (minHeight, rowsHeight (value));
	if (stored != 0)
		height = clampHeight (stored);
	else
		height = clampHeight (fromZoom);
	storeInTrack (height);
}

PTrackListEntry::~PTrackListEntry () = default;

EditUnitFactory* PTrackListEntry::getEditUnitFactory ()
{
	if (!factoryAsked && track)
	{
		factoryAsked = true;
		editUnitFactory = IPtr<CmObject>::adopt (EditUnitFactory::createFor (track.get ()));
	}
	return editUnitFactory ? FCast<EditUnitFactory> (editUnitFactory.get ()) : nullptr;
}

void PTrackList::addHeaderColumn (PTrackControlList* column)
{
	if (column && std::find (headerColumns.begin (), headerColumns.end (), column) == headerColumns.end ())
		headerColumns.push_back (column);
}

void PTrackList::removeHeaderColumn (PTrackControlList* column)
{
	headerColumns.erase (std::remove (headerColumns.begin (), headerColumns.end (), column), headerColumns.end ());
}

void PTrackList::collectHeaders (std::vector<PTrackControls*>& out) const
{
	out.clear ();
	if (headerColumns.empty ())
		return;
	// One look-up table per column, so a long list is read once per column.
	std::vector<std::unordered_map<MEvent*, PTrackControls*>> byTrack (headerColumns.size ());
	for (size_t c = 0; c < headerColumns.size (); c++)
		for (int32 i = headerColumns[c]->countPanels () - 1; i >= 0; i--)
			if (PTrackControls* panel = headerColumns[c]->getPanel (i))
				byTrack[c][panel->getTrack ()] = panel;
	for (PTrackListEntry* entry : entries)
		for (const auto& column : byTrack)
			if (auto found = column.find (entry->getTrack ()); found != column.end ())
			{
				out.push_back (found->second);
				break;
			}
}

void PTrackListEntry::setEditUnitFactory (EditUnitFactory* factory)
{
	editUnitFactory = sharePtr<CmObject> (factory);
	factoryAsked = factory != nullptr;
}

bool PTrackListEntry::isSelected () const
{
	return track && track->isSelected ();
}

void PTrackListEntry::setSelected (bool on)
{
	if (track && track->isSelected () != on)
	{
		track->setSelected (on);
		track->notifyChanged (1);
		if (trackList)
			trackList->markSelectionChanged ();
	}
}

int32 PTrackListEntry::getHeight (bool normal) const
{
	return normal && isEnlarged () ? savedHeight : height;
}

int32 PTrackListEntry::getRows (bool normal, int32* remainder) const
{
	const int32 h = getHeight (normal);
	const int32 row = trackList ? trackList->getRowHeight () : 17;
	if (remainder)
		*remainder = row > 0 ? (h + row / 2) % row : 0;
	return trackList ? trackList->rowsOf (h) : (row > 0 ? (h + row / 2) / row : 0);
}

int32 PTrackListEntry::clampHeight (int32 h) const
{
	int32 c = minHeight;
	if (c < h)
	{
		c = h;
		if (trackList && trackList->isSnapped () && trackList->getRowHeight () > 0)
		{
			const int32 row = trackList->getRowHeight ();
			c = trackList->getTopMargin () + row * std::max (1, (std::min (h, kPixelLimit) + row / 2) / row);
		}
	}
	return std::min (maxHeight, c);
}

void PTrackListEntry::storeInTrack (int32 h)
{
	if (auto* asTrack = FCast<MTrackEvent> (track.get ()))
		asTrack->setHeight (h);
}

bool PTrackListEntry::setHeight (int32 h, bool keepEnlarged)
{
	const int32 d = clampHeight (h);
	if (keepEnlarged && isEnlarged ())
	{
		if (d == savedHeight)
			return false;
		savedHeight = d;
		storeInTrack (d);
		return true;
	}
	if (d == height)
		return false;
	height = d;
	if (!isEnlarged ())
		storeInTrack (d);
	return true;
}

bool PTrackListEntry::setRows (int32 rows, bool keepEnlarged)
{
	return setHeight (trackList ? trackList->heightOfRows (rows) : rows, keepEnlarged);
}

bool PTrackListEntry::setEnlarged (bool on)
{
	if (on == isEnlarged ())
		return false;
	if (on)
	{
		savedHeight = height;
		flags |= kEnlarged;
		const int32 target = clampHeight (editState == 1 ? editorHeight : smartEnlargeHeight ());
		if (target != height)
		{
			height = target;
			(editState == 1 ? editorHeight : smartEnlargeHeight ()) = target;
		}
		return true;
	}
	flags &= uint16 (~kEnlarged);
	const int32 back = clampHeight (savedHeight);
	if (back != height)
	{
		height = back;
		storeInTrack (back);
	}
	return true;
}

bool PTrackListEntry::setEditState (int16 state)
{
	if (state != 0 && state != 1)
		return false;
	if (EditUnitFactory* kind = getEditUnitFactory (); kind && !kind->acceptsEditState (state))
		return false;
	if (state == editState)
		return false;
	if (editState == 1)
		editorHeight = height;
	else
		trackViewHeight = getHeight (true);
	editState = state;
	flags |= kEditStateChanged;
	if (track && track->canChangeAttributes ())
	{
		if (state == 1)
			track->setInt (kTrackInPlaceKey, 1);
		else
			track->removeAttribute (kTrackInPlaceKey);
	}
	if (state == 1)
	{
		height = clampHeight (editorHeight);
		if (!isEnlarged ())
			storeInTrack (height);
	}
	else if (isEnlarged ())
		height = smartEnlargeHeight () = clampHeight (smartEnlargeHeight ());
	else
	{
		height = clampHeight (trackViewHeight);
		storeInTrack (height);
	}
	return true;
}

bool PTrackListEntry::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Height", getHeight (true));
	attributes.setInt ("TrackViewHeight", trackViewHeight);
	attributes.setInt ("EditorHeight", editorHeight);
	attributes.setInt ("EditState", editState);
	// Then what the row keeps of its own, into the same set.
	if (IEditUnit* unit = ptracklistMadeUnitOf (getEditUnitFactory ()))
		unit->storeUnitState (attributes);
	return true;
}

bool PTrackListEntry::loadAttributes (FAttributes& attributes)
{
	int64 value = 0;
	if (attributes.getInt64 ("Height", value))
		setHeight (ptracklistPixels (value), true);
	if (attributes.getInt64 ("TrackViewHeight", value))
		trackViewHeight = clampHeight (ptracklistPixels (value));
	if (attributes.getInt64 ("EditorHeight", value))
		editorHeight = clampHeight (ptracklistPixels (value));
	if (attributes.getInt64 ("EditState", value) && (value == 0 || value == 1))
		setEditState ((int16)value);
	if (IEditUnit* unit = ptracklistMadeUnitOf (getEditUnitFactory ()))
		unit->loadUnitState (attributes);
	return true;
}

int32& smartEnlargeHeight ()
{
	static int32 height = 85;
	return height;
}

//------------------------------------------------------------------------
namespace {

/** The list's vertical scroll position: the project window binds it as
 * the vertical value of the event display's and the headers' scroll views
 * (which set its range and page); unbound its range is open. */
UIntValue* makeScrollValue ()
{
	auto* value = new UScrollValue;
	value->setMax (0x7FFFFFFF);
	return value;
}

} // namespace

PTrackList::PTrackList (MRoot* model, int32 id)
: id (id), scrollValue (makeScrollValue ()), zoomValue (new UIntValue (0, 22))
{
	readSkinDefines ();
	rowScale = adoptPtr (new UScale);
	rowScale->setDefaultSize (getDefaultHeight ());
	rowScale->setActive (true);
	setSnapped (true);
	zoomValue->setValue (defaultRows);
	lastZoomValue = defaultRows;
	zoomValue->setTarget (this, 0, false);
	setModel (model);
}

PTrackList::PTrackList (const PTrackList& other)
: CmObject (other), root (other.root), id (other.id), flags (other.flags), rowHeight (other.rowHeight),
  topMargin (other.topMargin), minHeight (other.minHeight), maxRows (other.maxRows), defaultRows (other.defaultRows),
  lastZoomValue (other.lastZoomValue), rowScale (other.rowScale),
  scrollValue (makeScrollValue ()), zoomValue (new UIntValue (0, 22))
{
	// A clone shares the model and the row scale (counted, so each of the
	// two lets its own reference go) and is no dependent of the model.
	for (PTrackListEntry* entry : other.entries)
	{
		auto* copy = static_cast<PTrackListEntry*> (entry->clone ());
		copy->trackList = this;
		entries.push_back (copy);
		entryOf[copy->getTrack ()] = copy;
	}
	zoomValue->setMin (other.zoomValue->getMin ());
	zoomValue->setMax (other.zoomValue->getMax ());
	zoomValue->setValue (other.zoomValue->getValue ());
	scrollValue->setValue (other.scrollValue->getValue ());
	zoomValue->setTarget (this, 0, false);
}

PTrackList::~PTrackList ()
{
	zoomValue->setTarget (nullptr, 0, false);
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (this);
	if (root && registered)
		root->removeDependent (this);
	for (PTrackListEntry* entry : entries)
	{
		entry->detach ();
		entry->release ();
	}
	scrollValue->release ();
	zoomValue->release ();
}

void PTrackList::readSkinDefines ()
{
	// The skin's defines, bounded so that no skin makes rows of no or of
	// absurd size.
	rowHeight = std::clamp (ptracklistDefine (0).get (), 1, 1000);
	topMargin = std::clamp (ptracklistDefine (1).get (), 0, 1000);
	minHeight = std::clamp (ptracklistDefine (2).get (), 1, 1000);
	maxRows = std::clamp (ptracklistDefine (3).get (), 1, 100);
	defaultRows = std::clamp (ptracklistDefine (4).get (), 0, maxRows);
}

void PTrackList::setModel (MRoot* model)
{
	if (root == model)
		return;
	if (root && registered)
		root->removeDependent (this);
	root = model;
	registered = root != nullptr;
	if (root)
		root->addDependent (this);
	removeEntriesOf (nullptr);
	rebuild ();
}

/** One row in the order a rebuild finds the rows (the entry borrowed). */
class PTrackOrderLink : public CmILink
{
public:
	explicit PTrackOrderLink (PTrackListEntry* entry) : entry (entry) {}
	~PTrackOrderLink () override = default;

	PTrackListEntry* entry = nullptr;
};

/** The order of rows a rebuild records: an intrusive list of its own links
 * (borrowing, mode 0), kept in a store that never moves them and allocates
 * them in blocks, so a rebuild links a row in constant time. */
class PTrackOrderList : public CmILinkedList
{
public:
	PTrackOrderList () = default;
	~PTrackOrderList () override
	{
		// The links go with the store; the list only lets go of them.
		removeAll ();
		first = last = nullptr;
	}

	/** The entry linked after the predecessor (at the front for none); its
	 * link. */
	PTrackOrderLink* insertEntryAfter (PTrackOrderLink* predecessor, PTrackListEntry* entry)
	{
		PTrackOrderLink* link = &store.emplace_back (entry);
		if (predecessor)
			insertAfter (predecessor, link);
		else
			prepend (link);
		return link;
	}

private:
	std::deque<PTrackOrderLink> store;
};

PTrackOrderLink* PTrackList::walk (MDataNode* node, bool topLevel, PTrackOrderList& order, PTrackOrderLink* after)
{
	if (!node)
		return after;
	// The children read in one pass (reaching each by index walks the list
	// from its head), the lock let go before entries are made.
	std::vector<MEvent*> children;
	children.reserve (size_t (std::max (node->countChildren (), 0)));
	if (auto accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead)))
	{
		while (!accessor->isDone ())
			if (MEvent* child = accessor->next ())
				children.push_back (child);
	}
	else
		for (int32 i = 0; i < node->countChildren (); i++)
			children.push_back (node->childAt (i));
	for (MEvent* child : children)
	{
		auto* track = FCast<MTrackEvent> (child);
		if (!track || isHiddenOrExcludedTrack (track))
			continue;
		// A list with an ID shows the top-level tracks tagged with it; the
		// tracks inside folders follow their folder.
		if (id >= 0 && topLevel && trackListIdOf (track) != id)
			continue;
		PTrackListEntry* entry = findEntry (track);
		if (!entry)
		{
			entry = new PTrackListEntry (track, this, 0);
			entries.push_back (entry);
			entryOf[track] = entry;
			if (track->isSelected ())
				markSelectionChanged ();
			// A track that joined the tree (an undo of its removal, a paste,
			// a redo of its add) comes into view as new tracks do; a lane
			// made while recording moves nothing.
			if (revealJoining && !FCast<MLaneNode> (node) &&
			    std::none_of (pendingReveal.begin (), pendingReveal.end (),
			                  [track] (const IPtr<MEvent>& t) { return t.get () == track; }))
				pendingReveal.push_back (sharePtr (static_cast<MEvent*> (track)));
		}
		entry->flags |= PTrackListEntry::kSeen;
		after = order.insertEntryAfter (after, entry);
		if (track->isFolderTrack () && (track->getTrackFlags () & MFolderTrack::kExpanded) != 0)
			after = walk (track->getChildNode (), false, order, after);
		// A track shown in lanes: its lanes follow it, one row each.
		if (MLaneNode* lanes = track->getLaneNode (); lanes && lanes->areLanesShown ())
			after = walk (lanes, false, order, after);
	}
	return after;
}

bool PTrackList::rebuild ()
{
	const std::vector<PTrackListEntry*> before (entries);
	for (PTrackListEntry* entry : entries)
		entry->flags &= uint16 (~PTrackListEntry::kSeen);
	PTrackOrderList order;
	if (root)
		walk (root->getTrackList (), true, order, nullptr);
	bool removed = false;
	for (PTrackListEntry* entry : entries)
		if (!(entry->flags & PTrackListEntry::kSeen))
		{
			entryOf.erase (entry->getTrack ());
			entry->detach ();
			entry->release ();
			removed = true;
		}
	entries.clear ();
	for (CmILink* link = order.getFirst (); link; link = link->getNext ())
		entries.push_back (static_cast<PTrackOrderLink*> (link)->entry);
	if (!removed && entries == before && rowsAsLaidOut ())
	{
		revealPendingTracks ();
		return false;
	}
	if (removed)
		markSelectionChanged ();
	relayout ();
	revealPendingTracks ();
	return true;
}

bool PTrackList::rowsAsLaidOut () const
{
	if (!rowScale->isActive () || rowScale->countTabs () != countEntries () ||
	    rowScale->getDefaultSize () != getDefaultHeight ())
		return false;
	for (int32 i = 0; i < countEntries (); i++)
		if (rowScale->getTabWidth (i) != entries[size_t (i)]->getHeight ())
			return false;
	return true;
}

bool PTrackList::removeEntriesOf (MEvent* track)
{
	bool removed = false;
	for (auto it = entries.begin (); it != entries.end ();)
		if (!track || (*it)->getTrack () == track)
		{
			entryOf.erase ((*it)->getTrack ());
			(*it)->detach ();
			(*it)->release ();
			it = entries.erase (it);
			removed = true;
		}
		else
			++it;
	if (removed)
	{
		relayout ();
		markSelectionChanged ();
	}
	return removed;
}

PTrackListEntry* PTrackList::getEntry (int32 index) const
{
	return index >= 0 && index < countEntries () ? entries[(size_t)index] : nullptr;
}

PTrackListEntry* PTrackList::findEntry (MEvent* track) const
{
	auto found = entryOf.find (track);
	return found == entryOf.end () ? nullptr : found->second;
}

int32 PTrackList::indexOf (MEvent* track) const
{
	for (size_t i = 0; track && i < entries.size (); i++)
		if (entries[i]->getTrack () == track)
			return (int32)i;
	return -1;
}

int32 PTrackList::indexOfEntry (const PTrackListEntry* entry) const
{
	auto found = std::find (entries.begin (), entries.end (), entry);
	return found == entries.end () ? -1 : int32 (found - entries.begin ());
}

PTrackListEntry* PTrackList::getFirstSelected () const
{
	for (PTrackListEntry* entry : entries)
		if (entry->isSelected ())
			return entry;
	return nullptr;
}

void PTrackList::deselectAll ()
{
	for (PTrackListEntry* entry : entries)
		entry->setSelected (false);
}

bool PTrackList::selectTrack (MEvent* track, bool select)
{
	PTrackListEntry* entry = findEntry (track);
	if (!entry)
		return false;
	entry->setSelected (select);
	return true;
}

int32 PTrackList::getRowHeightSum () const
{
	int32 sum = 0;
	for (PTrackListEntry* entry : entries)
		sum += entry->getHeight ();
	return sum;
}

void PTrackList::setDefaultRows (int32 rows)
{
	defaultRows = std::clamp (rows, 0, maxRows);
}

void PTrackList::setDefaultHeight (int32 pixels)
{
	setDefaultRows (rowsOf (pixels));
}

int32 PTrackList::rowsOf (int32 h) const
{
	if (h <= minHeight && minHeight < rowHeight)
		return 0;
	return (std::clamp (h, 0, kPixelLimit) + rowHeight / 2) / rowHeight;
}

int32 PTrackList::heightOfRows (int32 rows) const
{
	return rows > 0 ? std::min (rows, kPixelLimit / rowHeight) * rowHeight + topMargin : minHeight;
}

void PTrackList::setSnapped (bool on)
{
	if (on == isSnapped () && zoomValue->getMax () != 22)
		return;
	setFlag (kSnapped, on);
	const int32 value = zoomValue->getValue ();
	lastZoomValue = -1; // no height moves while the range changes
	if (on)
	{
		zoomValue->setMin (0);
		zoomValue->setMax (maxRows);
	}
	else
	{
		zoomValue->setMin (minHeight);
		zoomValue->setMax (getMaxHeight ());
	}
	zoomValue->setValue (std::clamp (value, zoomValue->getMin (), zoomValue->getMax ()));
	lastZoomValue = zoomValue->getValue ();
	relayout ();
}

void PTrackList::relayout ()
{
	if (!rowScale->isActive ())
		return;
	rowScale->setActive (false);
	rowScale->removeAllTabs ();
	int64 sum = 0;
	int32 count = 0;
	for (PTrackListEntry* entry : entries)
	{
		rowScale->addTab (entry->getHeight ());
		if (!entry->isFixedHeight ())
		{
			sum += isSnapped () ? entry->getRows () : entry->getHeight ();
			count++;
		}
	}
	if (count > 0)
	{
		lastZoomValue = int32 (sum / count);
		zoomValue->setValue (lastZoomValue);
		lastZoomValue = zoomValue->getValue ();
	}
	rowScale->setActive (true);
	rowScale->setDefaultSize (getDefaultHeight ()); // announces the change
}

void PTrackList::updateEnlargement (bool force)
{
	const bool enlarge = enlargeSelectedTrack ();
	if (!force && !enlarge)
		return;
	bool changed = false;
	for (PTrackListEntry* entry : entries)
	{
		if (enlarge && entry->isSelected ())
		{
			if (!entry->isEnlarged ())
				changed |= entry->setEnlarged (true);
		}
		else if (entry->isEnlarged ())
			changed |= entry->setEnlarged (false);
	}
	if (changed)
		relayout ();
}

bool PTrackList::stepRows (int32 mode, bool selectedOnly)
{
	bool changed = false;
	for (PTrackListEntry* entry : entries)
	{
		int32 rows = entry->getRows ();
		if (mode == kExclusive)
		{
			if (selectedOnly && !entry->isSelected ())
				rows = 1;
			else
			{
				rows = rows <= 17 ? 18 : 1;
				if (entry->isEnlarged ())
					changed |= entry->setHeight (rowHeight + topMargin, true);
			}
		}
		else if (!selectedOnly || entry->isSelected ())
			rows += mode == kOneRowMore ? 1 : -1;
		rows = std::clamp (rows, 0, maxRows);
		if (rows != entry->getRows ())
			changed |= entry->setHeight (heightOfRows (rows));
	}
	if (changed)
		relayout ();
	return changed;
}

bool PTrackList::setAllRows (int32 rows)
{
	bool changed = false;
	for (PTrackListEntry* entry : entries)
		if (!entry->isFixedHeight () && entry->getRows () != rows)
			changed |= entry->setHeight (heightOfRows (std::clamp (rows, 0, maxRows)));
	if (changed)
		relayout ();
	return changed;
}

bool PTrackList::fitTracks (int32 count, int32 visibleTop, int32 visibleHeight, bool toTop)
{
	const int32 n = int32 (entries.size ());
	int32 k = std::min (n, count);
	// The row at the top of the visible area; the fixed rows up to it take
	// no share.
	int32 topRow = 0;
	for (int32 y = 0; topRow < n; topRow++)
	{
		PTrackListEntry* entry = entries[size_t (topRow)];
		if (entry->isFixedHeight ())
			k--;
		y += entry->getHeight (true);
		if (y > visibleTop)
			break;
	}
	if (k <= 0 || visibleHeight <= 0)
		return false;
	const double target = double (visibleHeight) / double (k);
	// Pixels, not whole rows, for the fit; the snapping comes back after.
	const int32 snapped = flags & kSnapped;
	flags &= ~kSnapped;
	double carry = 0;
	int32 top = 0, topRowTop = 0, selectedTop = -1;
	for (int32 i = 0; i < n; i++)
	{
		PTrackListEntry* entry = entries[size_t (i)];
		if (i == topRow)
			topRowTop = top;
		if (selectedTop < 0 && entry->isSelected ())
			selectedTop = top;
		if (!entry->isFixedHeight ())
		{
			const int32 h = std::min (entry->getMaxHeight (), std::max (int32 (target + carry), entry->getMinHeight ()));
			entry->setHeight (h, true);
			carry += target - entry->getHeight (true);
		}
		top += entry->getHeight (true);
	}
	flags |= snapped;
	relayout ();
	scrollTo (toTop ? 0 : (selectedTop >= 0 ? selectedTop : topRowTop));
	return true;
}

void PTrackList::fitToTotalHeight (int32 total)
{
	const int64 sum = std::accumulate (entries.begin (), entries.end (), int64 (0),
	                                   [] (int64 s, const PTrackListEntry* e) { return s + e->getHeight (); });
	if (entries.empty () || total <= 0 || sum <= 0)
		return;
	double carry = 0;
	for (PTrackListEntry* entry : entries)
	{
		const double d = double (total) / double (sum) * entry->getHeight () + carry;
		const double e = std::floor (d + 0.5);
		// The carry is what this row's rounding left over; it already
		// holds the earlier rows' (adding it again would count it twice
		// and lose pixels of the total).
		carry = d - e;
		entry->setHeight (int32 (std::clamp (e, 0.0, double (kPixelLimit))));
	}
	relayout ();
}

UScale* PTrackList::createScale () const
{
	auto* scale = new UScale;
	scale->setDefaultSize (scrollValue->getValue ());
	for (PTrackListEntry* entry : entries)
		scale->addTab (entry->getHeight (true));
	scale->addTab (smartEnlargeHeight ());
	return scale;
}

bool PTrackList::attachScale (CmObject* object)
{
	auto* scale = FCast<UScale> (object);
	if (!scale || scale->countTabs () < 1)
		return false;
	const int32 m = scale->countTabs ();
	smartEnlargeHeight () = std::clamp (scale->getTabWidth (m - 1), 1, kPixelLimit);
	for (int32 i = 0; i < std::min (m - 1, countEntries ()); i++)
	{
		PTrackListEntry* entry = entries[size_t (i)];
		entry->setHeight (scale->getTabWidth (i), true);
		if (entry->isEnlarged ())
			entry->height = (entry->editState == 1 ? entry->editorHeight : smartEnlargeHeight ()) =
			    entry->clampHeight (smartEnlargeHeight ());
	}
	relayout ();
	scrollTo (scale->getDefaultSize ());
	return true;
}

UValue* PTrackList::getScrollValue () const
{
	return scrollValue;
}

UValue* PTrackList::getZoomValue () const
{
	return zoomValue;
}

int32 PTrackList::getPosition (int32 index) const
{
	int32 start = 0;
	rowScale->getTabStart (std::clamp (index, 0, countEntries ()), start);
	return start;
}

int32 PTrackList::getIndexAt (int32 pixel) const
{
	int32 index = -1;
	if (pixel < 0 || !rowScale->findTab (pixel, index) || index >= countEntries ())
		return -1;
	return index;
}

void PTrackList::applyZoom (int32 value)
{
	if (lastZoomValue < 0 || value == lastZoomValue)
		return;
	const int32 delta = value - lastZoomValue;
	lastZoomValue = value;
	rowScale->setActive (false);
	for (PTrackListEntry* entry : entries)
	{
		if (isSnapped ())
			entry->setHeight (heightOfRows (std::max (0, entry->getRows (true) + delta)), true);
		else
			entry->setHeight (entry->getHeight (true) + delta, true);
	}
	rowScale->setActive (true);
	relayout ();
}

void PTrackList::updateFrom (CmObject* sender, int32 message)
{
	if (sender == zoomValue)
		applyZoom (zoomValue->getValue ());
	else if (root && sender == static_cast<CmObject*> (root))
		if (MTrackList* tracks = root->getTrackList ();
		    tracks && (tracks->getChanges () & (MDataNode::kChildAddedOrRemoved | MDataNode::kChildChanged)))
		{
			// Tracks added to or taken from the tree: rows of tracks that
			// joined it are revealed (walk).
			revealJoining = (tracks->getChanges () & MDataNode::kChildAddedOrRemoved) != 0;
			rebuild ();
			revealJoining = false;
		}
	CmObject::updateFrom (sender, message);
}

bool PTrackList::load (FArchive& archive)
{
	// Old archives kept a list of records here; their fields mean nothing
	// now. The count is not trusted: reading stops at the end of the bytes.
	FStream* stream = archive.getStream ();
	int32 count = 0;
	if (!stream || !stream->readInt32 (count))
		return archive.checkStatus () == FArchive::kOk;
	for (int32 i = 0; i < count; i++)
	{
		CmObject* track = archive.readObject ("MTrackEvent");
		if (track)
			track->release ();
		int32 a = 0, c = 0, d = 0, e = 0;
		uint32 b = 0;
		if (!stream->readInt32 (a) || !stream->readInt32u (b) || !stream->readInt32 (c) || !stream->readInt32 (d) ||
		    !stream->readInt32 (e))
			break;
	}
	return true;
}

bool PTrackList::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("snapped", isSnapped () ? 1 : 0);
	attributes.removeAttribute ("UID");
	attributes.removeAttribute ("TrackListEntry");
	for (PTrackListEntry* entry : entries)
	{
		const int32 uid = root ? root->assignEventId (entry->getTrack ()) : 0;
		attributes.addInt ("UID", uid);
		auto* set = new FAttributes;
		entry->storeAttributes (*set);
		attributes.addSubAttributes ("TrackListEntry", set);
	}
	return true;
}

bool PTrackList::loadAttributes (FAttributes& attributes)
{
	int64 snapped = 0;
	if (attributes.getInt64 ("snapped", snapped))
	{
		rowScale->setActive (false);
		setSnapped (snapped != 0);
		rowScale->setActive (true);
	}
	std::vector<MEvent*> tracks;
	collectRootTracks (root, tracks);
	std::unordered_set<MEvent*> left (tracks.begin (), tracks.end ());
	attributes.resetList ("UID");
	attributes.resetList ("TrackListEntry");
	int64 uid = 0;
	while (root && attributes.nextInt64 ("UID", uid))
	{
		FAttributes* next = attributes.nextSubAttributes ("TrackListEntry");
		if (!next)
			break;
		auto set = IPtr<FAttributes>::adopt (next);
		if (uid <= 0 || uid > INT32_MAX)
			continue;
		// Each track is restored once: a repeated ID finds nothing more.
		MEvent* track = root->findEventById ((int32)uid);
		if (!track || !left.erase (track))
			continue;
		if (PTrackListEntry* entry = findEntry (track))
			entry->loadAttributes (*set);
	}
	attributes.resetList ("UID");
	attributes.resetList ("TrackListEntry");
	relayout ();
	for (PTrackListEntry* entry : entries)
		entry->flags &= uint16 (~PTrackListEntry::kEditStateChanged);
	return true;
}

bool PTrackList::showSpan (const URect& span, int32 placement, bool always)
{
	URect visible;
	const bool seen = view && view->getVisibleRect (visible) && !visible.isEmpty ();
	const bool across = span.left < span.right;
	const int32 shownHeight = seen ? visible.getHeight () : 0;
	URect wanted (across ? span.left : visible.left, span.top, across ? span.right : visible.right, span.bottom);
	const bool inView = seen && wanted.top >= visible.top && wanted.bottom <= visible.bottom &&
	                    (!across || (wanted.left >= visible.left && wanted.right <= visible.right));
	if (inView && !always)
		return false;
	if (seen)
		switch (placement)
		{
		case kShowCentred:
			// Extended by the same amount above and below to the visible
			// height: the scroll view puts it whole, its middle in the
			// middle. A taller span shows from its start.
			if (const int32 e = (shownHeight - wanted.getHeight ()) / 2; e > 0)
				wanted = URect (wanted.left, wanted.top - e, wanted.right, wanted.bottom + e);
			else
				wanted.bottom = wanted.top + shownHeight;
			break;
		case kShowCorner:
			// A span of the visible size from 20 pixels before its corner:
			// the scroll view puts that corner there (as far as it goes).
			wanted = URect (across ? wanted.left - 20 : visible.left, wanted.top - 20,
			                across ? wanted.left - 20 + visible.getWidth () : visible.right, wanted.top - 20 + shownHeight);
			break;
		default:
			break;
		}
	if (seen && view->findScrollView (3))
		return view->makeRectVisible (wanted, 0);
	// Without one, the list's own scroll value the same way.
	const int32 scroll = scrollValue->getValue ();
	int32 top = wanted.top;
	if (shownHeight > 0 && wanted.getHeight () <= shownHeight && wanted.top > scroll)
		top = wanted.bottom <= scroll + shownHeight ? scroll : wanted.bottom - shownHeight;
	top = std::clamp (top, 0, std::max (0, getPosition (countEntries ())));
	if (top == scroll)
		return false;
	scrollValue->setValueAndNotify (top);
	return true;
}

bool PTrackList::scrollEntryIntoView (PTrackListEntry* entry, bool always)
{
	int32 top = 0;
	for (PTrackListEntry* shown : entries)
	{
		if (entry ? shown == entry : shown->isSelected ())
			return showSpan (URect (0, top, 0, top + shown->getHeight ()), kShowCentred, always);
		top += shown->getHeight ();
	}
	return false;
}

void PTrackList::revealSelection ()
{
	scrollEntryIntoView (nullptr, false);
}

void PTrackList::scrollTo (int32 top)
{
	URect visible;
	const int32 shownHeight = view && view->getVisibleRect (visible) ? visible.getHeight () : 0;
	// A span of the visible height from there: its start meets the top.
	showSpan (URect (0, top, 0, top + shownHeight), kShowNearest, true);
}

void PTrackList::revealTracks (const std::vector<MEvent*>& tracks)
{
	pendingReveal.clear ();
	for (MEvent* track : tracks)
		if (track)
			pendingReveal.push_back (sharePtr (track));
	// Rows already made (a list rebuilt while the command ran) show now.
	if (std::any_of (tracks.begin (), tracks.end (), [this] (MEvent* t) { return t && findEntry (t); }))
		revealPendingTracks ();
}

void PTrackList::revealPendingTracks ()
{
	if (pendingReveal.empty ())
		return;
	const std::vector<IPtr<MEvent>> wanted (std::move (pendingReveal));
	pendingReveal.clear ();
	// The span of the rows shown for them, from the first to the last.
	bool found = false;
	int32 top = 0, spanTop = 0, spanBottom = 0;
	for (int32 i = 0; i < countEntries (); i++)
	{
		PTrackListEntry* entry = entries[size_t (i)];
		const int32 height = entry->getHeight ();
		if (std::any_of (wanted.begin (), wanted.end (), [entry] (const IPtr<MEvent>& t) { return t.get () == entry->getTrack (); }))
		{
			if (!found)
				spanTop = top;
			found = true;
			spanBottom = top + height;
		}
		top += height;
	}
	if (!found)
		return;
	markSelectionChanged ();
	// All of the new rows when they fit, their end at the foot, else their
	// start at the top; nothing when they are in view already.
	showSpan (URect (0, spanTop, 0, spanBottom), kShowNearest);
}

void PTrackList::markSelectionChanged ()
{
	// The mixer hears of it on the collection's pass: marked now, so that
	// of a track change and a mixer change in one pass the first wins.
	if (PTrackListCollection* all = root ? getRootTrackLists (root) : nullptr)
		all->markTrackSelectionChanged ();
	// Coalesced: one "Idle" per main-loop pass tells of every change made
	// until then.
	if (flags & kSelectionChanged)
		return;
	flags |= kSelectionChanged;
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (this, new FMessage ("Idle"), true);
}

bool PTrackList::excludeEntry (PTrackListEntry* entry)
{
	const int32 index = indexOfEntry (entry);
	if (index < 0)
		return false;
	IPtr<MEvent> track = sharePtr (entry->getTrack ());
	entryOf.erase (track.get ());
	entries.erase (entries.begin () + index);
	entry->detach ();
	entry->release ();
	if (track && track->canChangeAttributes ())
		track->setInt (kTrackBannedKey, 1);
	relayout ();
	markSelectionChanged ();
	return true;
}

int32 PTrackList::countSelected () const
{
	return int32 (std::count_if (entries.begin (), entries.end (), [] (const PTrackListEntry* e) { return e->isSelected (); }));
}

int32 PTrackList::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Idle"))
	{
		if (flags & kSelectionChanged)
		{
			flags &= ~kSelectionChanged;
			// The message names its sender before it is queued: a listener
			// tells a track list's change from a time view's by it.
			if (FMessenger* messenger = FMessenger::instance (); messenger && root)
				if (UDesktop* desktop = UDesktop::instance ())
				{
					auto* changed = new FMessage ("Selection Changed");
					changed->setObject ("Model", static_cast<FUnknown*> (static_cast<FObject*> (root)));
					changed->setObject ("Initiator", static_cast<FUnknown*> (static_cast<FObject*> (this)));
					messenger->post (static_cast<CmObject*> (desktop), changed);
				}
			if (PTrackListCollection* all = root ? getRootTrackLists (root) : nullptr)
				all->soloSelectedTracks ();
			updateEnlargement ();
			notifyChanged (kSelectionChangedMessage);
		}
		return 1;
	}
	if (message && (message->hasId ("Interpret") || message->hasId ("CanInterpret")))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			return interpretCommand (message, action, message->hasId ("CanInterpret"));
	if (message && (message->hasId ("Zoom") || message->hasId ("SetTrackEditMode") || message->hasId ("Edit Inplace")))
		return 1;
	return 0;
}

//------------------------------------------------------------------------
PTrackListCollection::~PTrackListCollection ()
{
	if (watchedMixer)
		watchedMixer->removeDependent (this);
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (this);
	for (PTrackList* list : lists)
		list->release ();
}

std::function<PMixerChannel* (MEvent*)>& PTrackListCollection::channelOfTrack ()
{
	static std::function<PMixerChannel* (MEvent*)> lookUp;
	return lookUp;
}

void PTrackListCollection::watchMixer ()
{
	PMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (mixer == watchedMixer)
		return;
	if (watchedMixer)
		watchedMixer->removeDependent (this);
	watchedMixer = mixer;
	if (watchedMixer)
		watchedMixer->addDependent (this);
	seenMixerSelection = mixerSelection ();
}

void PTrackListCollection::markTrackSelectionChanged ()
{
	watchMixer ();
	// Coalesced: the changes of one main-loop pass, followed once; a
	// selection that followed the mixer is not handed back to it.
	if (pending & (kTracksChanged | kMixerChanged | kMixerIsSource))
		return;
	pending |= kTracksChanged;
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (this, new FMessage ("Idle"), true);
}

void PTrackListCollection::markMixerSelectionChanged ()
{
	if (pending & (kTracksChanged | kMixerChanged))
		return;
	pending |= kMixerChanged;
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (this, new FMessage ("Idle"), true);
}

std::vector<PMixerChannel*> PTrackListCollection::mixerSelection () const
{
	std::vector<PMixerChannel*> selected;
	for (int32 i = 0; watchedMixer && i < watchedMixer->countChannels (); i++)
		if (PMixerChannel* channel = watchedMixer->getChannel (i); channel && channel->getSelectedValue ()->getValue () > 0)
			selected.push_back (channel);
	return selected;
}

void PTrackListCollection::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || sender != static_cast<CmObject*> (watchedMixer))
		return;
	if (message == kDestroyed)
	{
		watchedMixer = nullptr; // its going drops the dependency
		seenMixerSelection.clear ();
		return;
	}
	if (message != PMixerDevice::kSelectionChanged)
		return;
	// The mixer telling of the selection the tracks gave it is no news.
	std::vector<PMixerChannel*> now = mixerSelection ();
	if (now == seenMixerSelection)
		return;
	seenMixerSelection = std::move (now);
	markMixerSelectionChanged ();
}

int32 PTrackListCollection::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Idle"))
		return 0;
	const uint16 was = pending;
	pending = 0;
	if (was & kMixerChanged)
	{
		// The tracks' changes made here do not go back to the mixer.
		pending = kMixerIsSource;
		syncTrackSelection ();
		pending = 0;
	}
	else if (was & kTracksChanged)
	{
		syncMixerSelection ();
		seenMixerSelection = mixerSelection ();
	}
	return 1;
}

bool PTrackListCollection::syncTrackSelection ()
{
	const auto& lookUp = channelOfTrack ();
	if (!lookUp)
		return false;
	std::vector<MEvent*> select, deselect, unmatched;
	for (int32 i = 0; i < countEntries (); i++)
	{
		MEvent* track = getEntry (i) ? getEntry (i)->getTrack () : nullptr;
		if (!track)
			continue;
		PMixerChannel* channel = lookUp (track);
		const bool wanted = channel && channel->getSelectedValue ()->getValue () > 0;
		if (wanted == track->isSelected ())
			continue;
		(wanted ? select : channel ? deselect : unmatched).push_back (track);
	}
	// Tracks without a channel go only with a change the mixer made.
	if (select.empty () && deselect.empty ())
		return false;
	for (MEvent* track : deselect)
		selectTrack (track, false);
	for (MEvent* track : unmatched)
		selectTrack (track, false);
	for (MEvent* track : select)
		selectTrack (track, true);
	// "Scroll to selected ..." set to "Track" or "Channel and Track": the
	// track of a channel chosen in the mixer comes into view.
	if (!select.empty () && scrollsToSelectedTrack ())
		revealSelection ();
	return true;
}

void PTrackListCollection::syncMixerSelection ()
{
	const auto& lookUp = channelOfTrack ();
	if (!lookUp)
		return;
	// The channels selected now, and those of the selected tracks.
	std::vector<PMixerChannel*> deselect;
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		for (int32 i = 0; KPXChannel* channel = mixer->getChannel (i); i++)
			if (channel->getSelectedValue ()->getValue () > 0)
				deselect.push_back (channel);
	std::vector<PMixerChannel*> select;
	for (int32 i = 0; i < countEntries (); i++)
	{
		PTrackListEntry* entry = getEntry (i);
		MEvent* track = entry ? entry->getTrack () : nullptr;
		PMixerChannel* channel = track ? lookUp (track) : nullptr;
		if (!channel)
			continue;
		// A shown track's selected channel counts also when the mixer does
		// not list it.
		if (!track->isSelected ())
		{
			if (channel->getSelectedValue ()->getValue () > 0 &&
			    std::find (deselect.begin (), deselect.end (), channel) == deselect.end ())
				deselect.push_back (channel);
			continue;
		}
		if (channel->getSelectedValue ()->getValue () < 1)
		{
			if (std::find (select.begin (), select.end (), channel) == select.end ())
				select.push_back (channel);
		}
		else
			deselect.erase (std::remove (deselect.begin (), deselect.end (), channel), deselect.end ());
	}
	for (PMixerChannel* channel : deselect)
		setMixerChannelSelected (channel, false, false);
	for (PMixerChannel* channel : select)
		setMixerChannelSelected (channel, true, false);
}

namespace {

/** Whether a folder track above the track is selected. */
bool soloInsideSelectedFolder (MEvent* track)
{
	for (MDataNode* node = track ? track->getParentNode () : nullptr; node;)
	{
		MEvent* up = node->getPrimaryUser ();
		if (!up)
			break;
		if (auto* folder = FCast<MTrackEvent> (up); folder && folder->isFolderTrack () && folder->isSelected ())
			return true;
		node = up->getParentNode ();
	}
	return false;
}

} // namespace

void PTrackListCollection::soloSelectedTracks ()
{
	if (soloBlocked)
	{
		soloBlocked = false;
		return;
	}
	if (!soloFollowsSelection ())
		return;
	std::vector<UValue*> solo, unsolo;
	bool soloed = false;
	for (int32 i = 0; i < countEntries (); i++)
	{
		MEvent* track = getEntry (i) ? getEntry (i)->getTrack () : nullptr;
		IController* channel = track ? PTrackList::channelControllerOf (track) : nullptr;
		UValue* value = channel ? channel->findValue ("solo") : nullptr;
		if (!value)
			continue;
		const bool on = value->getValue () > value->getMin ();
		soloed = soloed || on;
		if (track->isSelected () && !on)
			solo.push_back (value);
		else if (!track->isSelected () && on && !soloInsideSelectedFolder (track))
			unsolo.push_back (value);
	}
	// Solo follows only while something is soloed, and only towards
	// selected tracks that are not soloed yet.
	if (!soloed || solo.empty ())
		return;
	for (UValue* value : solo)
		value->setValueAndNotify (1);
	for (UValue* value : unsolo)
		value->setValueAndNotify (0);
}

void PTrackListCollection::addList (PTrackList* list)
{
	if (!list)
		return;
	lists.push_back (list);
	if (!currentList)
		currentList = list;
	watchMixer ();
}

PTrackList* PTrackListCollection::getList (int32 index) const
{
	return index >= 0 && index < countLists () ? lists[(size_t)index] : nullptr;
}

PTrackList* PTrackListCollection::findList (int32 id) const
{
	for (PTrackList* list : lists)
		if (list->getId () == id)
			return list;
	return nullptr;
}

int32 PTrackListCollection::countEntries () const
{
	int32 count = 0;
	for (PTrackList* list : lists)
		count += list->countEntries ();
	return count;
}

PTrackListEntry* PTrackListCollection::getEntry (int32 index) const
{
	for (PTrackList* list : lists)
	{
		if (index < list->countEntries ())
			return list->getEntry (index);
		index -= list->countEntries ();
	}
	return nullptr;
}

void PTrackListCollection::deselectAll ()
{
	for (PTrackList* list : lists)
		list->deselectAll ();
}

void PTrackListCollection::selectTrack (MEvent* track, bool select)
{
	for (PTrackList* list : lists)
		list->selectTrack (track, select);
}

void PTrackListCollection::revealSelection ()
{
	for (PTrackList* list : lists)
		list->revealSelection ();
}

void PTrackListCollection::selectAndRevealNewTracks (const std::vector<MEvent*>& tracks)
{
	deselectAll ();
	for (MEvent* track : tracks)
		if (track && !track->isSelected ())
		{
			track->setSelected (true);
			track->notifyChanged (1);
		}
	for (PTrackList* list : lists)
		list->revealTracks (tracks);
}

void PTrackListCollection::updateAll ()
{
	for (PTrackList* list : lists)
		list->update ();
}

MEvent* PTrackListCollection::getFirstSelectedTrack () const
{
	for (PTrackList* list : lists)
		if (PTrackListEntry* entry = list->getFirstSelected ())
			return entry->getTrack ();
	return nullptr;
}

bool PTrackListCollection::isOwnObject (CmObject* object) const
{
	if (!object)
		return false;
	for (PTrackList* list : lists)
		if (object == list || (list->getView () && object == list->getView ()))
			return true;
	return false;
}

bool PTrackListCollection::storeAttributes (FAttributes& attributes)
{
	attributes.removeAttribute ("TrackLists");
	for (PTrackList* list : lists)
	{
		auto* set = new FAttributes;
		set->setInt ("ID", list->getId ());
		set->setInt ("Height", list->getDefaultHeight ());
		set->setInt ("Scroll", list->getScrollValue ()->getValue ());
		list->storeAttributes (*set);
		attributes.addSubAttributes ("TrackLists", set);
	}
	return true;
}

bool PTrackListCollection::loadAttributes (FAttributes& attributes)
{
	attributes.resetList ("TrackLists");
	while (FAttributes* next = attributes.nextSubAttributes ("TrackLists"))
	{
		auto set = IPtr<FAttributes>::adopt (next);
		int32 id = -1;
		if (!set->getInt32 ("ID", id))
			continue;
		PTrackList* list = findList (id);
		if (!list)
			continue;
		int32 height = 0;
		if (set->getInt32 ("Height", height) && height > 0 && height <= 10000)
			list->setDefaultHeight (height);
		int32 scroll = 0;
		list->loadAttributes (*set);
		if (set->getInt32 ("Scroll", scroll))
			list->getScrollValue ()->setValue (scroll);
	}
	attributes.resetList ("TrackLists");
	return true;
}

//------------------------------------------------------------------------
PTrackViewList::PTrackViewList (PTrackList* list, MEditContext* context)
: MTimeView (URect (), context), list (sharePtr (list)), context (context)
{
	setName (u"TrackViewList");
	// The editor's tool reaches the event area: its unit hands it a copy
	// of every tool chosen.
	setViewerFlags (getViewerFlags () | kOwnToolCopy);
	// The rows draw their takes in the overlap order (the front-most
	// last): the area's hit test takes the front-most the same way, and
	// its image offers the takes and front buttons the rows then draw.
	setFlag (kLayeredDrawing, true);
	if (context)
		context->addRef ();
	if (list && !list->getView ())
		list->setView (this);
	// Audio events show their waveforms; other events the base image's look.
	setEventImage (new PAudioEventImage (this));
	synchronizer = adoptPtr (new PTrackSelectionSynchronizer (list, this));
	messenger = adoptPtr (new PSelectionChangeMessenger (this, list));
	messenger->rebuildListeners (synchronizer.get ());
	holdCycleValues (true);
}

void PTrackViewList::holdCycleValues (bool hold)
{
	cycleWanted = hold;
	if (hold == (cycleLeftValue != nullptr))
		return;
	if (hold)
	{
		ITimeEditTransport& transport = ITimeEditTransport::get ();
		TTimeValue* left = transport.getLocatorValue (4030);
		TTimeValue* right = transport.getLocatorValue (4031);
		if (!left || !right)
			return;
		for (TTimeValue* value : {left, right})
		{
			value->addRef ();
			value->addDependent (this);
		}
		cycleLeftValue = left;
		cycleRightValue = right;
		return;
	}
	for (TTimeValue* value : {cycleLeftValue, cycleRightValue})
	{
		value->removeDependent (this);
		value->release ();
	}
	cycleLeftValue = cycleRightValue = nullptr;
	cycleLeftX = cycleRightX = 0;
}

bool PTrackViewList::getCycleSpan (int32& left, int32& right)
{
	updateCycleSpan ();
	left = cycleLeftX;
	right = cycleRightX;
	return cycleLeftValue != nullptr;
}

bool PTrackViewList::updateCycleSpan ()
{
	// The transport's device may come after the list: its locators are
	// fetched once they are there.
	if (cycleWanted && !cycleLeftValue)
		holdCycleValues (true);
	int32 left = 0, right = 0;
	if (cycleLeftValue && cycleRightValue && getTimeScale ())
	{
		left = pixelAt (cycleLeftValue->getTime ().seconds ());
		right = pixelAt (cycleRightValue->getTime ().seconds ());
		if (right < left)
			std::swap (left, right);
		right++;
	}
	if (left == cycleLeftX && right == cycleRightX)
		return false;
	cycleLeftX = left;
	cycleRightX = right;
	return true;
}

GSelection* PTrackViewList::createSelectionList ()
{
	GSelection* made = MTimeView::createSelectionList ();
	if (made && made->getKind () == GSelection::kObjects && !FCast<PTrackListSelection> (made))
	{
		made->release ();
		return new PTrackListSelection (this);
	}
	return made;
}

PTrackViewList::~PTrackViewList ()
{
	hearRecording (false);
	if (FMessenger* posted = FMessenger::instance ())
		posted->removeMessages (static_cast<CmObject*> (this));
	if (messenger)
		messenger->forgetList ();
	// The rows' views borrow the area: they let go of it first.
	for (int32 i = 0; list && i < list->countEntries (); i++)
		if (EditUnitFactory* factory = list->getEntry (i)->getEditUnitFactory ())
			if (auto view = IPtr<MTimeView>::adopt (factory->getTrackView ()))
				if (auto* row = FCast<PTrackView> (view.get ()); row && row->getArea () == this)
					row->setArea (nullptr);
	holdCycleValues (false);
	if (watchedRoot)
		watchedRoot->removeDependent (this);
	if (watchedScale)
		watchedScale->removeDependent (this);
	if (list && list->getView () == this)
		list->setView (nullptr);
	setTimeScale (nullptr);
	if (context)
		context->release ();
}

bool PTrackViewList::attached (UView* newParent)
{
	const bool result = MTimeView::attached (newParent);
	auto* root = context ? dynamic_cast<MRoot*> (context->getRoot ()) : nullptr;
	if (root && root != watchedRoot.get ())
	{
		if (watchedRoot)
			watchedRoot->removeDependent (this);
		watchedRoot = sharePtr (root);
		root->addDependent (this);
	}
	if (list && !watchedScale)
	{
		watchedScale = sharePtr (list->getRowScale ());
		if (watchedScale)
			watchedScale->addDependent (this);
	}
	if (list)
		list->update ();
	hearRecording (true);
	return result;
}

void PTrackViewList::hearRecording (bool hear)
{
	if (hear && !recordTransport)
	{
		if ((recordTransport = IGlobalTransport::current ()))
			recordTransport->addRecordListener (this);
	}
	else if (!hear && recordTransport)
	{
		// Only the transport still current is told: one gone meanwhile (the
		// application's, let go before a window closes) took its listeners
		// with it, and its pointer is not touched.
		IGlobalTransport* heard = std::exchange (recordTransport, nullptr);
		if (heard == IGlobalTransport::current ())
			heard->removeRecordListener (this);
	}
}

bool PTrackViewList::punchIn (double)
{
	// The timer thread: the selection is the main thread's, so the list only
	// posts (the post lock alone) and looks at its selection on delivery.
	if (FMessenger* posted = FMessenger::instance ())
		posted->post (static_cast<CmObject*> (this), new FMessage (kRecordStartedMessage), true);
	return true;
}

void PTrackViewList::clearEventSelectionOnRecord ()
{
	GSelection* chosen = getSelection ();
	if (!chosen || chosen->getKind () != GSelection::kObjects)
		return;
	auto action = adoptPtr (new GAction ("Edit", "Select None"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	handleMessage (message.get ());
}

void PTrackViewList::fitToRows ()
{
	if (!list)
		return;
	// As high as the rows and a spare row below, at least what it shows.
	UView* holder = getParent ();
	const int32 wanted = std::max (list->getRowHeightSum () + list->getDefaultHeight (), holder ? holder->getHeight () : 0);
	URect frame = getFrame ();
	if (frame.getHeight () != wanted)
	{
		frame.bottom = frame.top + wanted;
		if (holder)
			holder->setChildFrame (this, frame, true);
		else
			setFrame (frame, true);
	}
	invalidate ();
}

void PTrackViewList::updateFrom (CmObject* sender, int32 message)
{
	// A moved cycle locator: the shading's old and new span redraw.
	if (sender && cycleLeftValue &&
	    (sender == static_cast<CmObject*> (cycleLeftValue) || sender == static_cast<CmObject*> (cycleRightValue)))
	{
		const int32 oldLeft = cycleLeftX, oldRight = cycleRightX;
		if (updateCycleSpan ())
			invalidateRect (URect (std::min (oldLeft, cycleLeftX), 0, std::max (oldRight, cycleRightX),
			                       getFrame ().getHeight ()));
		return;
	}
	// The selection's changes and the project's event changes are due to
	// the selection's listeners (once a pass).
	if (messenger && sender && (sender == static_cast<CmObject*> (selection) ||
	                            (watchedRoot && sender == static_cast<CmObject*> (watchedRoot.get ()))))
		messenger->updateFrom (sender, message);
	// The rows moved, came, went or changed height: the events follow.
	if (sender && watchedScale && sender == watchedScale.get ())
	{
		fitToRows ();
		return;
	}
	// Tracks that come or go change the rows first.
	if (sender && watchedRoot && sender == static_cast<CmObject*> (watchedRoot.get ()) && list)
		if (MTrackList* tracks = watchedRoot->getTrackList ();
		    tracks && (tracks->getChanges () & (MDataNode::kChildAddedOrRemoved | MDataNode::kChildChanged)))
		{
			// Rows that stand as they were leave the events' repaint to
			// the contexts that changed (MTimeView::updateFrom).
			if (list->rebuild ())
				invalidate ();
		}
	MTimeView::updateFrom (sender, message);
}

bool PTrackViewList::detached (UView* oldParent)
{
	// No punch reaches the list once it left its window (the listener lock
	// waits out one running), nor a message it posted.
	hearRecording (false);
	if (FMessenger* posted = FMessenger::instance ())
		posted->removeMessages (static_cast<CmObject*> (this));
	if (watchedRoot)
		std::exchange (watchedRoot, nullptr)->removeDependent (this);
	if (watchedScale)
		std::exchange (watchedScale, nullptr)->removeDependent (this);
	return MTimeView::detached (oldParent);
}

int32 PTrackViewList::countViewContexts () const
{
	shownContexts.clear ();
	countedKeys.clear ();
	for (int32 i = 0; list && i < list->countEntries (); i++)
	{
		PTrackListEntry* entry = list->getEntry (i);
		MEvent* track = entry->getTrack ();
		// The row's context as the last count found it while the row holds the
		// same track (a context is kept until its track leaves the list, and a
		// walk letting contexts go forgets the last count): every drawing and
		// hit test counts, so no look-up per row.
		const size_t at = size_t (i);
		MEditContext* made = nullptr;
		if (showsEventsOf (track))
			made = at < rowKeys.size () && rowKeys[at].track == track && rowKeys[at].shown ? rowKeys[at].shown
			                                                                             : trackContext (track);
		if (made)
			shownContexts.push_back (made);
		countedKeys.push_back (RowKey{track, entry->getHeight (), made});
	}
	// The rows' map is made anew only when a row changed (every drawing and
	// hit test counts).
	if (countedKeys != rowKeys)
	{
		rowKeys.swap (countedKeys);
		layoutRevision++;
		countedRows.clear ();
		int32 top = 0;
		for (size_t i = 0; i < rowKeys.size (); i++)
		{
			countedRows.emplace (rowKeys[i].track, CountedRow{int32 (i), top});
			top += rowKeys[i].height;
		}
	}
	return int32 (shownContexts.size ());
}

MTimeView* PTrackViewList::getContextView (int32 index)
{
	MEditContext* shown = getViewContextAt (index);
	PTrackListEntry* entry = shown && list ? list->findEntry (shown->getTrackEvent ()) : nullptr;
	EditUnitFactory* factory = entry ? entry->getEditUnitFactory () : nullptr;
	PTrackView* row = ptracklistRowOf (factory, this);
	if (row)
		row->setRowContext (shown);
	return row;
}

MEditContext* PTrackViewList::getViewContextAt (int32 index) const
{
	return index >= 0 && index < int32 (shownContexts.size ()) ? shownContexts[size_t (index)] : nullptr;
}

bool PTrackViewList::getViewContextRect (int32 index, URect& out) const
{
	MEditContext* shown = getViewContextAt (index);
	int32 top = 0, height = 0;
	if (!shown || !getTrackRow (shown->getTrackEvent (), top, height))
		return false;
	out = rowAcross (top, height);
	return true;
}

bool PTrackViewList::getTrackRow (MEvent* track, int32& top, int32& height) const
{
	// The rows as the last count found them (every drawing and hit test
	// counts first) while the row is as it was then; else the rows walked.
	if (auto found = countedRows.find (track); found != countedRows.end () && list &&
	                                           found->second.index < list->countEntries () &&
	                                           size_t (found->second.index) < rowKeys.size ())
	{
		const int32 index = found->second.index;
		PTrackListEntry* entry = list->getEntry (index);
		if (entry->getTrack () == track && rowKeys[size_t (index)].height == entry->getHeight ())
		{
			top = found->second.top;
			height = entry->getHeight ();
			return true;
		}
	}
	top = 0;
	for (int32 i = 0; list && i < list->countEntries (); i++)
	{
		PTrackListEntry* entry = list->getEntry (i);
		if (entry->getTrack () == track)
		{
			height = entry->getHeight ();
			return true;
		}
		top += entry->getHeight ();
	}
	return false;
}

bool PTrackViewList::getEventRect (MEvent* event, MContext* eventContext, URect& out)
{
	if (!event || !eventContext || !timeScale)
		return false;
	int32 top = 0, height = 0;
	if (!getTrackRow (eventContext->getTrackEvent (), top, height) || height <= 2)
		return false;
	// A kind that shapes its events (the marker track's pennants) answers.
	if (PTrackListEntry* entry = list ? list->findEntry (eventContext->getTrackEvent ()) : nullptr)
		if (EditUnitFactory* factory = entry->getEditUnitFactory ())
			if (PTrackView* row = ptracklistRowOf (factory, this))
				if (row->getRowEventRect (event, eventContext, rowAcross (top, height), out))
					return true;
	const double start = eventContext->getGlobalStart (event);
	const double end = eventContext->getGlobalEnd (event);
	int32 left = 0, right = 0;
	if (!timeScale->timeToPixel (TTime (secondsDomain, start), left) ||
	    !timeScale->timeToPixel (TTime (secondsDomain, end), right))
		return false;
	out = URect (left, top + 1, std::max (right, left + 1), top + height - 1);
	return true;
}

GManipulator* PTrackViewList::createManipulator (GTool* tool, const UPoint& where)
{
	const int32 row = rowAtY (where.y);
	if (row >= 0 && row < countViewContexts ())
		if (auto* view = dynamic_cast<PTrackView*> (getContextView (row)))
			if (GManipulator* own = view->createRowManipulator (tool, where))
				return own;
	return MTimeView::createManipulator (tool, where);
}

bool PTrackViewList::forEachEventSpan (MEvent* track, const SpanVisitor& visit)
{
	auto* root = context ? dynamic_cast<MRoot*> (context->getRoot ()) : nullptr;
	if (!track || !root || !timeScale || !visit)
		return false;
	auto walked = IPtr<MEditContext>::adopt (root->createEditContext (track, true));
	MAccessor* iterator = walked ? newEventIterator (MAccessor::kRead, walked.get ()) : nullptr;
	if (!iterator)
		return false;
	while (!iterator->isDone ())
	{
		MEvent* event = iterator->next ();
		int32 left = 0, right = 0;
		if (event && timeScale->timeToPixel (TTime (secondsDomain, walked->getGlobalStart (event)), left) &&
		    timeScale->timeToPixel (TTime (secondsDomain, walked->getGlobalEnd (event)), right))
			visit (event, walked.get (), left, right);
	}
	iterator->release ();
	return true;
}

namespace {

USkinBitmapFill*& cycleShadeFill ()
{
	static USkinBitmapFill* fill = nullptr;
	return fill;
}

} // namespace

VD_ONE_TIME_HOOK (false, ptrackviewlistCycleShadeExit, "PTrackViewList", 50)
{
	if (USkinBitmapFill* fill = std::exchange (cycleShadeFill (), nullptr))
		fill->release ();
	return true;
}

void PTrackViewList::drawOverlay (UDrawPort& port, const URect& rect)
{
	MTimeView::drawOverlay (port, rect);
	// The transport's cycle shades every row.
	updateCycleSpan ();
	URect cycle;
	if (cycleLeftValue && URect (cycleLeftX, 0, cycleRightX, getFrame ().getHeight ()).intersect (rect, cycle) &&
	    !cycle.isEmpty ())
	{
		USkinBitmapFill*& fill = cycleShadeFill ();
		if (!fill)
			fill = new USkinBitmapFill (256, 256, "cycleShade", UColor (7), 0.4f);
		fill->fill (port, cycle);
	}
	int32 top = 0;
	for (int32 i = 0; list && i < list->countEntries () && top < rect.bottom; i++)
	{
		PTrackListEntry* entry = list->getEntry (i);
		const int32 height = entry->getHeight ();
		EditUnitFactory* factory = top + height > rect.top ? entry->getEditUnitFactory () : nullptr;
		if (PTrackView* row = ptracklistRowOf (factory, this))
			row->drawBackdrop (port, URect (rect.left, top, rect.right, top + height), rect);
		top += height;
	}
}

bool PTrackViewList::showsEventsOf (MEvent* track) const
{
	auto* asTrack = FCast<MTrackEvent> (track);
	return track && track->getChildNode () && !(asTrack && asTrack->isFolderTrack ());
}

MEditContext* PTrackViewList::trackContext (MEvent* track) const
{
	if (auto held = trackContexts.find (track); held != trackContexts.end ())
		return held->second.get ();
	auto* root = context ? dynamic_cast<MRoot*> (context->getRoot ()) : nullptr;
	if (!root)
		return nullptr;
	auto made = IPtr<MEditContext>::adopt (root->createEditContext (track, true));
	if (!made)
		return nullptr;
	trackContexts.emplace (track, made);
	return made.get ();
}

bool PTrackViewList::forEachEvent (EventVisitor visitor, void* userData)
{
	if (!visitor || !list)
		return true;
	// The tracks of the list now; contexts of tracks that left go.
	std::vector<MEvent*> tracks;
	for (int32 i = 0; i < list->countEntries (); i++)
		if (MEvent* track = list->getEntry (i)->getTrack (); showsEventsOf (track))
			tracks.push_back (track);
	const std::unordered_set<MEvent*> shown (tracks.begin (), tracks.end ());
	if (std::erase_if (trackContexts, [&] (const auto& entry) { return shown.count (entry.first) == 0; }) > 0)
		rowKeys.clear (); // the next count looks the contexts up again
	for (MEvent* track : tracks)
	{
		IPtr<MEditContext> walked = sharePtr (trackContext (track));
		MAccessor* iterator = walked ? newEventIterator (MAccessor::kRead, walked.get ()) : nullptr;
		if (!iterator)
			continue;
		bool goOn = true;
		while (goOn && !iterator->isDone ())
			if (MEvent* event = iterator->next ())
				goOn = visitor (event, walked.get (), userData);
		iterator->release ();
		if (!goOn)
			return false;
	}
	return true;
}

MEditContext* PTrackViewList::findContext (MEvent* event, int32 options) const
{
	if (!event)
		return MEditUnit::findContext (event, options);
	for (int32 i = 0; list && i < list->countEntries (); i++)
	{
		MEvent* track = list->getEntry (i)->getTrack ();
		if (showsEventsOf (track) && event->getParentNode () == track->getChildNode ())
			return trackContext (track);
	}
	return MEditUnit::findContext (event, options);
}

void PTrackViewList::collectSelectedObjects (CmContainer& out, const char8* className) const
{
	if (!list)
		return;
	for (int32 i = 0; i < list->countEntries (); i++)
	{
		MEvent* track = list->getEntry (i)->getTrack ();
		MDataNode* content = track ? track->getChildNode () : nullptr;
		if (!content || (FCast<MTrackEvent> (track) && FCast<MTrackEvent> (track)->isFolderTrack ()))
			continue;
		for (int32 k = 0; k < content->countChildren (); k++)
		{
			MEvent* event = content->childAt (k);
			if (!event || !event->isSelected ())
				continue;
			if (className && !event->isTypeOf (className))
				continue;
			if (!out.contains (event))
				out.add (event);
		}
	}
}

std::atomic<bool>& soloFollowsSelection ()
{
	static std::atomic<bool> on {false};
	return on;
}

VD_ONE_TIME_HOOK (true, ptracklistSoloPreferenceHook, "PTrackListCollection", 50)
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return true;
	auto* preference = new GPrefBoolValue (getTranslatedLiteral ("Enable Solo on Selected Track"), &soloFollowsSelection ());
	preference->setKey ("Edit", "Enable Solo on Select Track");
	preference->setCategory ("Edit Tracks");
	manager->addPreference (preference, {String (getTranslatedLiteral ("Editing")), String (getTranslatedLiteral ("Project & Mixer"))});
	preference->release ();
	return true;
}

bool& enlargeSelectedTrack ()
{
	static bool on = false;
	return on;
}
