// Drag and drop in the tree viewers: the drag of the selection with a
// picture of its labels, the tracking of the row that would take a drop (the
// informer's drop target, one per tree, so every viewer of the tree shows the
// same highlight), and the drop: the viewer's own entries move under the
// target through undoable move commands, other objects are inserted through
// undoable insert commands, unless the informer takes the operation over or
// the children concerned were built by the informer (then the tree changes
// at once). The pack's base machinery is GViewer's; the drag runs in the
// platform's drag loop on the main thread.
#include "framework/tree/gtreeviewerbase.h"
#include "framework/tree/gtreeviewerdrag.h"

#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreecommands.h"
#include "framework/tree/gtreeselection.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/translation/utranslator.h"

#include <memory>

namespace {

// Hides the pack's feedback while rows of the drag's own viewer repaint
// under it, and shows it again after.
class TreeDragFeedbackHidden
{
public:
	TreeDragFeedbackHidden (UDragPack* pack, GTreeViewerBase* viewer)
	: pack (pack && pack->isSourceView (viewer) && (pack->getFlags () & UDragPack::kFeedbackVisible) ? pack : nullptr)
	{
		if (this->pack)
			this->pack->hideFeedback ();
	}
	~TreeDragFeedbackHidden ()
	{
		if (pack)
			pack->showFeedback ();
	}
	TreeDragFeedbackHidden (const TreeDragFeedbackHidden&) = delete;
	TreeDragFeedbackHidden& operator= (const TreeDragFeedbackHidden&) = delete;

private:
	UDragPack* pack;
};

} // namespace

//------------------------------------------------------------------------
// The drag
//------------------------------------------------------------------------
void GTreeViewerBase::startTreeDrag ()
{
	GTreeSelection* entries = getTreeSelection ();
	if (!entries || entries->count () == 0)
		return;
	auto keep = sharePtr (this);
	auto pack = adoptPtr (new UDragPack (entries, this, (flags & kCopyDrags) ? UDragPack::kOptionCopyByModifier : 0));
	pack->setModifierCallback (new GTreeViewerModifierCallback (copyDragModifiers, constrainDragModifiers));

	// The picture: every selected label at its place inside the rows'
	// bounding rectangle, drawn without highlight or focus frame.
	IPtr<UBitmap> image;
	URect bounds;
	if (getSelectionRect (entries, bounds) && !bounds.isEmpty ())
	{
		image = adoptPtr (new UBitmap (UPoint (bounds.getWidth (), bounds.getHeight ()), 0));
		UOffscreen device (image.get (), this);
		UDrawPort port (this);
		const URect whole (0, 0, bounds.getWidth (), bounds.getHeight ());
		port.setClipBounds (whole);
		port.setClipRect (whole);
		for (int32 i = 0; i < entries->getEntries ().count (); i++)
		{
			RowPosition position (FCast<GTreeEntry> (entries->getEntries ().at (i)));
			URect cell;
			if (!position.entry || !getLocatedRowRect (position, cell))
				continue;
			cell.moveTo (Point (cell.left - bounds.left, cell.top - bounds.top));
			drawEntryLabel (port, cell, position.entry, true, false);
		}
		drawingHighlighted = false;
	}
	const UPoint offset (0, 0);
	pack->doDrag (image.get (), &offset);
	if (informer)
		informer->setDropTarget (nullptr);
}

//------------------------------------------------------------------------
// The drop target
//------------------------------------------------------------------------
void GTreeViewerBase::collectDraggedObjects (UDragPack* pack, CmContainer& objects)
{
	auto take = [&objects] (const GSelection* dragged) {
		std::unique_ptr<CmIterator> it (dragged->newIterator ());
		while (it && !it->done ())
			if (CmObject* object = it->next ())
				objects.add (object);
	};
	if (pack->isSourceView (this))
	{
		if (GTreeSelection* entries = getTreeSelection ())
			take (entries);
		return;
	}
	if (auto* dragged = FCast<GSelection> (pack->getObject (0, "GSelection")))
	{
		take (dragged);
		return;
	}
	for (int32 i = pack->countObjects () - 1; i >= 0; i--)
		if (CmObject* object = pack->getObject (i, "CmObject"))
			objects.add (object);
}

bool GTreeViewerBase::canDropOn (CmContainer& objects, GTreeEntry* entry, GTreeInformer* asked)
{
	if (!entry || !asked || !(entry->hasChildren () || entry->getObject ()))
		return false;
	CmObject* target = entry->getObject () ? entry->getObject () : entry;
	if (!asked->acceptsDrop (nullptr, target))
		return false;
	// One accepted object is enough: the others are not asked.
	for (int32 i = 0; i < objects.count (); i++)
		if (asked->acceptsDrop (objects.at (i), target))
			return true;
	return false;
}

bool GTreeViewerBase::acceptsDrop (const UPoint& where, UDragPack* pack)
{
	GTree* tree = getTree ();
	if (!pack || !tree || !informer || (informer->getFlags () & GTreeInformer::kNoEdit))
		return false;
	const int32 count = countRows ();
	if (count == 0)
		return false;
	CmLinkedList objects; // borrows
	collectDraggedObjects (pack, objects);

	GTreeEntry* target = nullptr;
	bool answer = false;
	const int32 row = yToRow (where.y);
	if (where.y < rowToY (0) || row < 0 || row >= count)
	{
		// Outside the rows the root takes the drop, but the pointer is on
		// no row that accepts.
		if (canDropOn (objects, tree->getRoot (), informer))
			target = tree->getRoot ();
	}
	else
	{
		for (int32 r = row; r >= 0 && !target; r--)
		{
			RowPosition position (r);
			if (!locateRow (position))
				break;
			if (canDropOn (objects, position.entry, informer))
				target = position.entry;
			else if (flags & kDropOnRowOnly)
				break;
		}
		answer = target != nullptr;
	}

	GTreeEntry* old = informer->getDropTarget ();
	if (target != old)
	{
		TreeDragFeedbackHidden hidden (pack, this);
		informer->setDropTarget (nullptr);
		if (old)
			invalidateEntryRow (old, -1);
		informer->setDropTarget (target);
		if (target)
			invalidateEntryRow (target, -1);
	}
	return answer;
}

void GTreeViewerBase::clearDropTarget (UDragPack* pack)
{
	GTreeEntry* target = informer ? informer->getDropTarget () : nullptr;
	if (!target)
		return;
	TreeDragFeedbackHidden hidden (pack, this);
	// Cleared only while its row repaints without the highlight.
	informer->setDropTarget (nullptr);
	invalidateEntryRow (target, -1);
	informer->setDropTarget (target);
}

bool GTreeViewerBase::onDragLeave (const UPoint& where, UDragPack* pack)
{
	const bool answer = GViewer::onDragLeave (where, pack);
	clearDropTarget (pack);
	if (informer)
		informer->setDropTarget (nullptr);
	return answer;
}

//------------------------------------------------------------------------
// The drop
//------------------------------------------------------------------------
bool GTreeViewerBase::onDrop (const UPoint& where, UDragPack* pack)
{
	const int32 result = dropOnTarget (where, pack);
	if (pack && result != 0)
		pack->setDropResult (result);
	return result != 0;
}

int32 GTreeViewerBase::dropOnTarget (const UPoint& where, UDragPack* pack)
{
	if (!pack || !informer || !getTree ())
		return 0;
	auto keep = sharePtr (this);
	GTreeEntry* target = getDropTarget ();
	if (!target)
	{
		acceptsDrop (where, pack);
		target = getDropTarget ();
	}
	clearDropTarget (pack);
	if (!target)
		return 0;
	informer->setDropTarget (nullptr);
	return pack->isSourceView (this) ? dropOwnEntries (pack, target) : dropForeignObjects (pack, target);
}

int32 GTreeViewerBase::dropOwnEntries (UDragPack* pack, GTreeEntry* target)
{
	GTree* tree = getTree ();
	GTreeSelection* entries = getTreeSelection ();
	if (!entries)
		return 0;
	const bool copy = pack->isCopy ();
	CmLinkedList kept; // borrows
	int32 builtParents = 0;
	int32 otherParents = 0;
	for (int32 i = 0; i < entries->getEntries ().count (); i++)
	{
		auto* entry = FCast<GTreeEntry> (entries->getEntries ().at (i));
		GTreeEntry* parent = entry ? entry->getParentEntry () : nullptr;
		if (!parent)
			return 0;
		// Children the informer built change at once, the others through
		// the history: one drop is never both.
		(parent->testFlag (GTreeEntry::kBuilt) ? builtParents : otherParents)++;
		if (builtParents && otherParents)
			return 0;
		if (copy ? tree->canDropCopy (entry, target) : tree->canDropMove (entry, target))
			kept.append (entry);
	}
	if (kept.count () == 0)
		return 0;
	if (copy && informer->copyEntries (kept, target))
		return 2;
	if (!copy && informer->moveEntries (kept, target))
		return 1;
	// A copy the informer does not take over moves, as a plain drop does.
	if (builtParents)
	{
		if (tree->moveEntries (kept, target))
			tree->postChange (1);
		return 1;
	}
	GActionProcessorBase* processor = getActionProcessor ();
	if (!processor)
		return 0; // nowhere to record the move: nothing moved
	auto action = adoptPtr (new GAction ("Edit", "Move"));
	for (int32 i = 0; i < kept.count (); i++)
		action->addTarget (new GTreeMoveCommand (tree, static_cast<GTreeEntry*> (kept.at (i)), target, false), false);
	return processor->performAction (action.get (), translateText16 (u"Move")) ? 1 : 0;
}

int32 GTreeViewerBase::dropForeignObjects (UDragPack* pack, GTreeEntry* target)
{
	GTree* tree = getTree ();
	CmLinkedList dragged; // borrows
	collectDraggedObjects (pack, dragged);
	CmLinkedList objects; // borrows
	for (int32 i = 0; i < dragged.count (); i++)
		if (tree->canAcceptObject (target, dragged.at (i)))
			objects.append (dragged.at (i));
	if (int32 answer = informer->dropObjects (objects, target, pack))
		return answer;
	CmLinkedList toInsert; // borrows: the informer's objects stay its own
	informer->prepareInsert (objects, toInsert);
	if (toInsert.count () == 0)
		return 0;
	if (target->testFlag (GTreeEntry::kBuilt))
	{
		if (tree->insertObjects (target, toInsert))
			tree->postChange (1);
		return 2;
	}
	GActionProcessorBase* processor = getActionProcessor ();
	if (!processor)
		return 0; // nowhere to record the insertion: nothing is inserted
	auto action = adoptPtr (new GAction ("Edit", "Insert"));
	for (int32 i = 0; i < toInsert.count (); i++)
		action->addTarget (new GTreeInsertCommand (tree, target, toInsert.at (i), nullptr, false), false);
	return processor->performAction (action.get (), translateText16 (u"Insert")) ? 2 : 0;
}

//------------------------------------------------------------------------
// The context click
//------------------------------------------------------------------------
bool GTreeViewerBase::contextClick (const UPoint& where)
{
	UController* controller = UController::instance ();
	if (!controller || !(controller->getMouseDownButtons () & kRightButton))
		return false;
	takeFocus ();
	RowPosition position;
	GTreeSelection* entries = getTreeSelection ();
	if (!hitRow (where, position) || !entries || entries->getEntries ().contains (position.entry))
		return false;
	trackSelection (where, false);
	return true;
}
