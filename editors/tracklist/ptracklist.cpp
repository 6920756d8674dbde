#include "editors/tracklist/ptracklist.h"

#include "model/data/maccessor.h"
#include "model/edit/meventselection.h"

#include "core/fmessage.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimage.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmcontainer.h"
#include "storage/fattributes.h"
#include "ui/app/ualert.h"
#include "components/applicationservices.h"
#include "ui/values/uintvalue.h"

#include <algorithm>
#include <map>
#include <string>

DEFINE_FCLASS (PTrackListEntry, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTrackList, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTrackListCollection, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTrackControlList, &UView::metaClass, 1);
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

std::map<MRoot*, PTrackListCollection*>& ptracklistOfRoots ()
{
	static std::map<MRoot*, PTrackListCollection*> roots;
	return roots;
}

std::map<std::string, int32>& ptracklistLimits ()
{
	static std::map<std::string, int32> limits;
	return limits;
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
PTrackListEntry::PTrackListEntry (MEvent* track) : track (sharePtr (track))
{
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
	}
}

//------------------------------------------------------------------------
PTrackList::PTrackList (MRoot* root, int32 id)
: root (root), id (id), scrollValue (new UIntValue (0, 0x7FFFFFFF)), heightZoom (new UIntValue (1, 10))
{
	update ();
}

PTrackList::~PTrackList ()
{
	for (PTrackListEntry* entry : entries)
		entry->release ();
	scrollValue->release ();
	heightZoom->release ();
}

bool PTrackList::shows (MEvent* track) const
{
	if (id < 0)
		return true;
	FIntIDAttribute* tag = track->findAttribute (MSetTrackListCommand::kTrackListKey);
	const int32 listId = tag ? (int32)tag->getInt () : 1;
	return listId == id;
}

void PTrackList::update ()
{
	std::vector<MEvent*> tracks;
	collectRootTracks (root, tracks);
	std::vector<PTrackListEntry*> made;
	for (MEvent* track : tracks)
	{
		if (!shows (track))
			continue;
		PTrackListEntry* entry = findEntry (track);
		if (entry)
			entry->addRef ();
		else
		{
			entry = new PTrackListEntry (track);
			entry->setHeight (defaultHeight);
		}
		made.push_back (entry);
	}
	for (PTrackListEntry* entry : entries)
		entry->release ();
	entries.swap (made);
}

PTrackListEntry* PTrackList::getEntry (int32 index) const
{
	return index >= 0 && index < countEntries () ? entries[(size_t)index] : nullptr;
}

PTrackListEntry* PTrackList::findEntry (MEvent* track) const
{
	const int32 index = indexOf (track);
	return index >= 0 ? entries[(size_t)index] : nullptr;
}

int32 PTrackList::indexOf (MEvent* track) const
{
	for (size_t i = 0; track && i < entries.size (); i++)
		if (entries[i]->getTrack () == track)
			return (int32)i;
	return -1;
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

void PTrackList::revealSelection ()
{
	int32 top = 0;
	for (PTrackListEntry* entry : entries)
	{
		if (entry->isSelected ())
		{
			scrollValue->setValue (top);
			return;
		}
		top += entry->getHeight ();
	}
}

int32 PTrackList::handleMessage (FMessage* message)
{
	if (message && (message->hasId ("Zoom") || message->hasId ("SetTrackEditMode") || message->hasId ("Edit Inplace")))
		return 1;
	return 0;
}

//------------------------------------------------------------------------
PTrackListCollection::~PTrackListCollection ()
{
	for (PTrackList* list : lists)
		list->release ();
}

void PTrackListCollection::addList (PTrackList* list)
{
	if (!list)
		return;
	lists.push_back (list);
	if (!currentList)
		currentList = list;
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
	if (context)
		context->addRef ();
	if (list && !list->getView ())
		list->setView (this);
	setEventImage (new MEventImage (this));
}

PTrackViewList::~PTrackViewList ()
{
	if (watchedRoot)
		watchedRoot->removeDependent (this);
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
	if (list)
		list->update ();
	return result;
}

void PTrackViewList::updateFrom (CmObject* sender, int32 message)
{
	// Tracks that come or go change the rows first.
	if (sender && watchedRoot && sender == static_cast<CmObject*> (watchedRoot.get ()) && list)
		if (MTrackList* tracks = watchedRoot->getTrackList ();
		    tracks && (tracks->getChanges () & (MDataNode::kChildAddedOrRemoved | MDataNode::kChildChanged)))
		{
			list->update ();
			invalidate ();
		}
	MTimeView::updateFrom (sender, message);
}

bool PTrackViewList::detached (UView* oldParent)
{
	if (watchedRoot)
		std::exchange (watchedRoot, nullptr)->removeDependent (this);
	return MTimeView::detached (oldParent);
}

int32 PTrackViewList::countViewContexts () const
{
	shownContexts.clear ();
	for (int32 i = 0; list && i < list->countEntries (); i++)
		if (MEvent* track = list->getEntry (i)->getTrack (); showsEventsOf (track))
			if (MEditContext* made = trackContext (track))
				shownContexts.push_back (made);
	return int32 (shownContexts.size ());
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
	out = URect (-30000, top, 30000, top + height);
	return true;
}

bool PTrackViewList::getTrackRow (MEvent* track, int32& top, int32& height) const
{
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
	const double start = eventContext->getGlobalStart (event);
	const double end = eventContext->getGlobalEnd (event);
	int32 left = 0, right = 0;
	if (!timeScale->timeToPixel (TTime (secondsDomain, start), left) ||
	    !timeScale->timeToPixel (TTime (secondsDomain, end), right))
		return false;
	out = URect (left, top + 1, std::max (right, left + 1), top + height - 1);
	return true;
}

bool PTrackViewList::showsEventsOf (MEvent* track) const
{
	auto* asTrack = FCast<MTrackEvent> (track);
	return track && track->getChildNode () && !(asTrack && asTrack->isFolderTrack ());
}

MEditContext* PTrackViewList::trackContext (MEvent* track) const
{
	for (auto& [held, trackContextOf] : trackContexts)
		if (held == track)
			return trackContextOf.get ();
	auto* root = context ? dynamic_cast<MRoot*> (context->getRoot ()) : nullptr;
	if (!root)
		return nullptr;
	auto made = IPtr<MEditContext>::adopt (root->createEditContext (track, true));
	if (!made)
		return nullptr;
	trackContexts.emplace_back (track, made);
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
	std::erase_if (trackContexts, [&] (const auto& entry) {
		return std::find (tracks.begin (), tracks.end (), entry.first) == tracks.end ();
	});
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

int32 PTrackViewList::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Interpret"))
		if (CmObject* transfer = message->getCmObject ("Transfer"))
		{
			lastInsertion = sharePtr (transfer);
			return 1;
		}
	return MTimeView::handleMessage (message);
}

//------------------------------------------------------------------------
bool PTrackCountLimits::checkRoom (const char8* className, int32 count) const
{
	const int32 limit = getLimit (className);
	return limit < 0 || countOfClass (className) + count <= limit;
}

void PTrackCountLimits::reportLimit (const char8* className) const
{
	String text;
	String name (className ? className : "");
	text.formatWide (getTranslatedLiteral ("The maximum number of %s tracks has been reached."), name.text16 ());
	if (reporter ())
		reporter () (text.text16 ());
}

void PTrackCountLimits::collectExceeding (std::vector<MEvent*>& out) const
{
	std::vector<MEvent*> tracks;
	collectRootTracks (root, tracks);
	std::map<std::string, int32> seen;
	for (MEvent* track : tracks)
	{
		const char8* name = track->getClassName ();
		const int32 limit = getLimit (name);
		if (limit >= 0 && ++seen[name] > limit)
			out.push_back (track);
	}
}

int32 PTrackCountLimits::countOfClass (const char8* className) const
{
	std::vector<MEvent*> tracks;
	collectRootTracks (root, tracks);
	int32 count = 0;
	for (MEvent* track : tracks)
		if (className && std::string (track->getClassName ()) == className)
			count++;
	return count;
}

std::function<void (const char16* text)>& PTrackCountLimits::reporter ()
{
	static std::function<void (const char16* text)> report = [] (const char16* text) { runAlert (text, 0); };
	return report;
}

void PTrackCountLimits::setLimit (const char8* className, int32 limit)
{
	if (!className)
		return;
	if (limit < 0)
		ptracklistLimits ().erase (className);
	else
		ptracklistLimits ()[className] = limit;
}

int32 PTrackCountLimits::getLimit (const char8* className)
{
	if (!className)
		return -1;
	auto found = ptracklistLimits ().find (className);
	return found == ptracklistLimits ().end () ? -1 : found->second;
}

void PTrackCountLimits::clearLimits ()
{
	ptracklistLimits ().clear ();
}

bool& enlargeSelectedTrack ()
{
	static bool on = false;
	return on;
}
