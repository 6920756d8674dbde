/*
 * Resolves a window face step by step, from window to controller to edit controller, to reach its
 * project or the events in its track view. collectEvents refills the one candidate list the
 * accessor holds; countEvents and getEvent only read it, so an index is good only until the next
 * collectEvents. A start-up hook registers the factory, and each accessor it makes has its own
 * list.
 */
#include "app/window/peditoraccessor.h"

#include "app/window/parrangecontroller.h"
#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/edit/geditcontroller.h"
#include "model/context/meditcandidates.h"
#include "model/context/meditcontext.h"
#include "model/parts/mpartevent.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "objects/cmarray.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

#include <vector>

namespace {

// editorAccessorAdd leaves out events with this flag bit. A part that has it is dropped with its
// contents, because the test comes before the part is opened.
constexpr uint32 kEditorAccessorExcluded = 0x40;

// Gives a borrowed window: the reference from the query is dropped at once, so the caller's own
// hold on the face must keep the object alive. Null, foreign or non-window objects give null.
UWindow* editorAccessorWindowOf (FUnknown* unknown)
{
	FObject* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	object->release ();
	return FCast<UWindow> (object);
}

/** Adds the event, or a part's content events under open parts; false once
 * the first was added with kFirstOnly. */
bool editorAccessorAdd (MEditCandidateList& list, MRoot& root, MEvent* event, MEditContext* context, int32 flags)
{
	// True means go on, not added, so a skipped event doesn't end the caller's loop.
	if (!event || (event->getFlags () & kEditorAccessorExcluded))
		return true;
	MDataNode* content = FCast<MPartEvent> (event) ? event->getChildNode () : nullptr;
	// An empty part is added as itself. A part with three children, one of them excluded, gives
	// two candidates, or one with kFirstOnly; if all are excluded it gives none and the search
	// goes on.
	if ((flags & PEditorAccessor::kOpenParts) && content && content->countChildren () > 0)
	{
		auto partContext = IPtr<MEditContext>::adopt (root.createEditContext (event, true));
		for (int32 i = 0; i < content->countChildren (); i++)
		{
			MEvent* inner = content->childAt (i);
			if (!inner || (inner->getFlags () & kEditorAccessorExcluded))
				continue;
			list.add (inner, partContext ? partContext.get () : context);
			if (flags & PEditorAccessor::kFirstOnly)
				return false;
		}
		return true;
	}
	list.add (event, context);
	return (flags & PEditorAccessor::kFirstOnly) == 0;
}

FUnknown* makeEditorAccessor (FUnknown*, FComponentDescription*, int64)
{
	auto* accessor = new PEditorAccessor;
	return static_cast<IEditorAccessor*> (accessor);
}

} // namespace

PEditorAccessor::PEditorAccessor () : candidates (new MEditCandidateList (MEditCandidateList::kHoldsEvents))
{
}

PEditorAccessor::~PEditorAccessor ()
{
	// Gives back the reference that new created in the constructor.
	candidates->CmObject::release ();
}

tresult PEditorAccessor::queryInterface (const TUID _iid, void** obj)
{
	if (IEditorAccessor::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IEditorAccessor*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

FUnknown* PEditorAccessor::getFrontWindow ()
{
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = desktop ? desktop->findWindowByType (UWindow::kDocumentWindow) : nullptr;
	return window ? static_cast<IWindow*> (window) : nullptr;
}

FUnknown* PEditorAccessor::getWindowProject (FUnknown* windowFace)
{
	UWindow* window = editorAccessorWindowOf (windowFace);
	auto* edit = window ? FCast<MTimeEditController> (GEditController::toEditController (window->getController ())) : nullptr;
	MRoot* root = edit ? edit->getRoot () : nullptr;
	return root ? static_cast<IProject2*> (root) : nullptr;
}

tresult PEditorAccessor::collectEvents (FUnknown* windowFace, int32 flags)
{
	// Emptied before the checks, so a refused call leaves no candidates of an earlier window
	// behind.
	candidates->removeAll ();
	UWindow* window = editorAccessorWindowOf (windowFace);
	if (!window)
		return MResult::kInvalidArgument;
	if (UController* ui = UController::instance (); ui && ui->isInModalLoop ())
		return MResult::kFailed;
	GEditController* edit = GEditController::toEditController (window->getController ());
	auto* unit = edit ? FCast<MEditUnitController> (edit->getMainUnitController ()) : nullptr;
	auto* view = unit ? FCast<PTrackViewList> (unit->getCurrentView ()) : nullptr;
	if (!view)
		return MResult::kInvalidArgument;
	MRoot* root = unit->getContextRoot ();
	PTrackListCollection* lists = root ? getRootTrackLists (root) : nullptr;
	if (!root)
		return MResult::kFailed;

	// The tracks in the collection's order: the whole project's.
	std::vector<MEvent*> tracks;
	for (int32 i = 0; lists && i < lists->countEntries (); i++)
		if (MEvent* track = lists->getEntry (i)->getTrack ())
			tracks.push_back (track);

	// Every unlocked track that isn't a folder is searched. This path answers kFalse with or
	// without candidates, so the count tells what was found.
	if ((flags & kSelectedOnly) == 0)
	{
		if (!lists)
			return MResult::kFalse;
		for (MEvent* track : tracks)
		{
			auto* asTrack = FCast<MTrackEvent> (track);
			if (!asTrack || track->isLocked () || asTrack->isFolderTrack ())
				continue;
			auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, true));
			MDataNode* content = track->getChildNode ();
			// Carries the kFirstOnly stop out of the inner loop; without it the search would start
			// again on the next track.
			bool goOn = true;
			for (int32 k = 0; goOn && content && k < content->countChildren (); k++)
				goOn = editorAccessorAdd (*candidates, *root, content->childAt (k), context.get (), flags);
			if (!goOn)
				break;
		}
		return MResult::kFalse;
	}

	// The view's selection: whole selected tracks when no event is selected.
	CmArray selected;
	view->collectSelectedObjects (selected);
	// Tracks are added whole here, so kOpenParts has no effect.
	if (selected.count () == 0)
	{
		for (MEvent* track : tracks)
			if (track->isSelected () && !track->isLocked ())
			{
				auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, true));
				candidates->add (track, context.get ());
				if (flags & kFirstOnly)
					break;
			}
		return candidates->count () > 0 ? MResult::kOk : MResult::kInvalidArgument;
	}
	for (int32 i = 0; i < selected.count (); i++)
	{
		auto* event = FCast<MEvent> (selected.at (i));
		MEvent* track = nullptr;
		// An event's track is the one whose child node is its direct parent. An event nested
		// deeper, such as one inside a part, matches none and is passed on with a null context.
		for (MEvent* candidate : tracks)
			if (candidate->getChildNode () && event && event->getParentNode () == candidate->getChildNode ())
				track = candidate;
		auto context = IPtr<MEditContext>::adopt (track ? root->createEditContext (track, true) : nullptr);
		if (!editorAccessorAdd (*candidates, *root, event, context.get (), flags))
			break;
	}
	return MResult::kOk;
}

int32 PEditorAccessor::countEvents ()
{
	return candidates->count ();
}

tresult PEditorAccessor::getEvent (int32 index, FUnknown** event, IProjectContext** context)
{
	if (!event || index < 0 || index >= candidates->count ())
		return MResult::kInvalidArgument;
	MEvent* found = candidates->getEvent (index);
	*event = found ? static_cast<FObject*> (found) : nullptr;
	if (context)
	{
		MEditContext* edit = candidates->getContext (index);
		*context = edit ? static_cast<IProjectContext*> (edit) : nullptr;
	}
	return MResult::kOk;
}

ONE_TIME_STARTUP (registerEditorAccessorHook, "PEditorAccessor", 75)
{
	if (FComponentRegistry* registry = FComponentRegistry::instance ())
	{
		// The ID is sixteen raw bytes, not text, and mustn't be handled as a C string. The lookup
		// keeps a repeated run from registering the class twice.
		const char* classId = reinterpret_cast<const char*> (IEditorAccessor::iid.toTUID ());
		if (!registry->findById (classId))
			registry->registerClass ("", "", 0, &makeEditorAccessor, classId);
	}
	return true;
}
