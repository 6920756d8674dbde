/*
 * Turns mouse, key and drag events on a view into work done by its tool, its selection and its
 * edit unit. A press goes from onMouseDown to runToolPress, which asks createManipulator and then
 * the tool for a manipulator, runs it and applies the outcome. Hover steps and modifier key
 * changes both end in the tool's hover call and move the crosshair, and the unit is told of
 * crosshair changes unless the call is quiet. The unit pointer is set on attachment, from an
 * enclosing viewer or by registering with the unit of the nearest frame, so unit calls are guarded
 * by a null check. Drops of the viewer's own drag become an action that is sent back through
 * handleMessage.
 */
#include "framework/edit/gviewer.h"

#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gdragfeedback.h"
#include "framework/edit/geditcontroller.h"
#include "framework/edit/gmanipulator.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gtool.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/dnd/udatapackage.h"
#include "ui/dnd/udragpack.h"
#include "ui/views/ucrosshaircursor.h"
#include "ui/views/uscrollview.h"

#include <climits>

DEFINE_FCLASS (GViewer, &UView::metaClass, 1);
DEFINE_FCLASS (GEditFrame, &UView::metaClass, 1);

namespace {

int32 viewerHeldModifiers ()
{
	// Without a controller no modifier counts as held, so a drop is then treated as a move.
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

} // namespace

//------------------------------------------------------------------------
GEditFrame::GEditFrame (const URect& frame, GEditUnitController* unit) : UView (frame), unit (unit)
{
	if (unit)
		unit->setView (this);
}

GEditFrame::~GEditFrame ()
{
	// The unit's view is cleared only if it is still this frame. A copied frame points to the same
	// unit without being its view, and its end must not unregister the original.
	if (GEditUnitController* owner = unit.get (); owner && owner->getView () == this)
		owner->setView (nullptr);
}

GEditUnitController* GEditFrame::getEditUnitController () const
{
	return unit.get ();
}

void GEditFrame::setEditUnitController (GEditUnitController* controller)
{
	// Only swaps the pointer: unlike the constructor, it does not make this frame the unit's view.
	unit = controller;
}

GEditController* GEditFrame::getEditController () const
{
	return unit ? unit->getEditController () : nullptr;
}

GViewer* GEditFrame::getViewerAtMouse () const
{
	GEditUnitController* unit = this->unit.get ();
	if (!unit || !unit->getWindow ())
		return nullptr;
	for (int32 i = 0; i < unit->countViewers (); i++)
	{
		GViewer* viewer = unit->getViewer (i);
		UPoint where;
		URect visible;
		// A viewer that cannot report a mouse position or has no visible part is skipped, so the
		// search goes on to the next one in the unit's order.
		if (!viewer->getMousePosition (where) || !viewer->getVisibleRect (visible))
			continue;
		// Both in the viewer's own coordinates.
		if (visible.contains (where))
			return viewer;
	}
	return nullptr;
}

int32 GEditFrame::handleMessage (FMessage* message)
{
	if (message && message->hasId ("ContextMenu") && unit)
		unit->activate ();
	return 0;
}

bool GEditFrame::onMouseDown (const UPoint& where)
{
	if (unit)
		unit->activate ();
	return UView::onMouseDown (where);
}

GViewer* findEnclosingViewer (const UView* view)
{
	for (UView* up = view ? view->getParent () : nullptr; up; up = up->getParent ())
		if (auto* viewer = FCast<GViewer> (up))
			return viewer;
	return nullptr;
}

//------------------------------------------------------------------------
GViewer::GViewer () = default;

GViewer::GViewer (const URect& frame) : UView (frame)
{
}

// Only the flags are taken over here. The edit unit is left null as well, so the copy finds its
// own when it is attached.
GViewer::GViewer (const GViewer& other) : UView (other), viewerFlags (other.viewerFlags)
{
}

GViewer::~GViewer ()
{
	if (selection)
	{
		// Selection and tool are counted and may outlive the viewer. Notification is switched off
		// and the tool's view cleared before the references are given up, so that neither goes on
		// working with a viewer that is being destroyed.
		selection->setNotify (false);
		selection->release ();
	}
	if (tool)
	{
		tool->setView (nullptr);
		tool->release ();
	}
	delete crossHair;
}

bool GViewer::isNested () const
{
	return findEnclosingViewer (this) != nullptr;
}

//------------------------------------------------------------------------
// Edit unit
//------------------------------------------------------------------------
void GViewer::setEditController (GEditUnitController* controller)
{
	// The recursion follows direct children that are viewers. A viewer below a plain view is not
	// reached here; it picks up the unit in attached, through findEnclosingViewer.
	editUnit = controller;
	for (UView* child : getChildren ())
		if (auto* viewer = FCast<GViewer> (child))
			viewer->setEditController (controller);
}

GEditController* GViewer::getParentEditController () const
{
	GEditUnitController* unit = getEditController ();
	return unit ? unit->getEditController () : nullptr;
}

bool GViewer::isCurrentViewer () const
{
	if (!editUnit)
		return true;
	GViewer* current = editUnit->getFocusViewer ();
	return !current || current == this;
}

bool GViewer::attached (UView* newParent)
{
	// A unit that is already set is kept. Otherwise a nested viewer takes over the unit of its
	// enclosing viewer without registering, and only a viewer with no viewer above it calls
	// addViewer.
	if (!editUnit)
	{
		if (GViewer* outer = findEnclosingViewer (this))
			setEditController (outer->getEditController ());
		else
			for (UView* up = getParent (); up; up = up->getParent ())
				if (auto* frame = FCast<GEditFrame> (up))
				{
					if (GEditUnitController* unit = frame->getEditUnitController ())
						unit->addViewer (this);
					// The nearest frame decides: the search ends there even if that frame has no
					// unit.
					break;
				}
	}
	return UView::attached (newParent);
}

bool GViewer::detached (UView* oldParent)
{
	// The crosshair was built on this view, so it goes before the view leaves its parent. The
	// pointer is cleared because a viewer can be attached again and showCrossHair creates a new
	// one only when it is null.
	delete crossHair;
	crossHair = nullptr;
	if (editUnit)
		editUnit->removeViewer (this);
	return UView::detached (oldParent);
}

void GViewer::onFocusGained ()
{
	if (editUnit)
	{
		editUnit->activate ();
		editUnit->bringViewerToFront (this);
	}
	UView::onFocusGained ();
}

//------------------------------------------------------------------------
// Selection
//------------------------------------------------------------------------
void GViewer::setSelection (GSelection* newSelection)
{
	// The caller hands over one reference. If the viewer already holds this selection, it has its
	// own, so the extra one is released here; otherwise the count would stay one too high. For a
	// different object the reference is kept as it is, without addRef. Passing null drops the
	// selection, and getSelection makes a fresh one on the next request.
	if (newSelection == selection)
	{
		if (newSelection)
			newSelection->release ();
		return;
	}
	if (selection)
		selection->release ();
	selection = newSelection;
}

GSelection* GViewer::getSelection ()
{
	if (!selection)
		selection = createSelectionList ();
	return selection;
}

GSelection* GViewer::createSelectionList ()
{
	return new GSelectionList (this);
}

//------------------------------------------------------------------------
// Manipulation
//------------------------------------------------------------------------
GManipulator* GViewer::createManipulator (GTool* pressTool, const UPoint& where)
{
	if (countChildren () == 0)
		return nullptr;
	CmLinkedList under; // borrows
	collectViewsAt (where, under, true);
	GViewer* chosen = nullptr;
	// Starts above any real depth, so the first viewer found is taken. The strict comparison then
	// keeps the earlier one when two have the same depth.
	int32 depth = INT_MAX;
	for (int32 i = 0; i < under.count (); i++)
	{
		auto* viewer = FCast<GViewer> (under.at (i));
		if (!viewer || viewer == this)
			continue;
		const int32 d = viewer->getDepth ();
		if (d < depth)
		{
			depth = d;
			chosen = viewer;
		}
	}
	if (!chosen)
		return nullptr;
	// The two views share no local coordinates, so the point goes through window coordinates. The
	// chosen viewer repeats the search among its own subviews unless it overrides this method.
	UPoint point (where);
	localToWindow (point);
	chosen->windowToLocal (point);
	return chosen->createManipulator (pressTool, point);
}

bool GViewer::onMouseDown (const UPoint& where)
{
	return runToolPress (getTool (), where);
}

bool GViewer::runToolPress (GTool* toolPressed, const UPoint& where)
{
	// run lasts for the whole gesture, and code called from it may replace the tool or close the
	// view. These references keep the tool and this viewer alive until the result has been
	// applied.
	IPtr<GTool> pressTool = sharePtr (toolPressed);
	if (!pressTool)
		return false;
	auto keep = sharePtr (this);
	GEditController* editor = getParentEditController ();
	GManipulator* manipulator = createManipulator (pressTool.get (), where);
	// The viewer's own manipulator has precedence; the tool is asked only when createManipulator
	// gives none.
	if (!manipulator)
		manipulator = pressTool->createManipulator (this, where);
	if (!manipulator)
		return false;
	if (editUnit)
		editUnit->manipulatorStarted (manipulator);
	// Read once before the run, so that setManipulating (true) and setManipulating (false) always
	// come as a pair even if the flags change during the run.
	const bool tells = (manipulator->getManipulatorFlags () & GManipulator::kTellsEditor) != 0;
	if (editor && tells)
		editor->setManipulating (true);
	const bool accepted = manipulator->run ();
	if (editor && tells)
		editor->setManipulating (false);
	UView* targetView = manipulator->getView ();
	if (!targetView)
		targetView = this;
	// The view may be another one than this viewer, and applying the result may remove it. It is
	// held because it still gets the closing message after that.
	auto keepTarget = sharePtr (targetView);
	// A run that was not accepted still answers true: the press was used even though nothing is
	// applied.
	bool result = true;
	if (accepted)
	{
		// A completion replaces the normal path entirely. Without one the target viewer tries
		// first, and the tool's finishManipulation is called only if the target is no viewer or
		// performManipulation answers false.
		if (GInterpreter* completion = manipulator->getCompletion ())
			result = completion->interpret (manipulator);
		else
		{
			auto* target = FCast<GViewer> (targetView);
			result = target && target->performManipulation (manipulator);
			if (!result)
				result = pressTool->finishManipulation (manipulator);
		}
	}
	manipulator->release ();
	// Sent after accepted and rejected runs alike, and only once the manipulator reference has
	// been given up.
	auto finished = adoptPtr (new FMessage ("ManipulatorFinished"));
	targetView->handleMessage (finished.get ());
	return result;
}

//------------------------------------------------------------------------
// Hover and crosshair
//------------------------------------------------------------------------
bool GViewer::isCrossHairEnabled ()
{
	return UCrossHairSettings::getShowVertical () || UCrossHairSettings::getShowHorizontal ();
}

bool GViewer::onMouseEnter (const UPoint& where)
{
	if (isNested ())
		return false;
	GTool* current = getTool ();
	if (!current)
		return true;
	// Keys may have changed while the pointer was elsewhere, so the tool gets the present state
	// before it chooses a cursor.
	current->setModifiers (viewerHeldModifiers ());
	setCursor (current->getCursor (where));
	if (current->wantsCrossHair () && isCrossHairEnabled ())
		showCrossHair (where, nullptr, !current->showsHorizontalLine (), false, !current->showsVerticalLine ());
	else
		hideCrossHair (false);
	return true;
}

bool GViewer::onMouseMove (const UPoint& where)
{
	if (GTool* current = getTool ())
	{
		current->hover (where, true);
		if (current->wantsCrossHair ())
			moveCrossHair (where, nullptr, false);
	}
	return true;
}

bool GViewer::onMouseLeave (const UPoint& where)
{
	if (isNested ())
		return true;
	GTool* current = getTool ();
	// While a drag is under way the tool state, crosshair and cursor stay as they are.
	if (!current || UDragPack::getCurrent ())
		return true;
	current->setModifiers (0);
	current->setTransientCrossHair (false);
	current->hover (where, false);
	hideCrossHair (false);
	restoreCursor ();
	return true;
}

void GViewer::updateCrossHair (const UPoint& where)
{
	// Looks at the viewer's own tool, not at getTool, so a tool inherited from an enclosing viewer
	// shows no crosshair here.
	if (tool && tool->wantsCrossHair () && isCrossHairEnabled ())
	{
		if (crossHair)
			moveCrossHair (where, nullptr, false);
		else
			showCrossHair (where, nullptr, !tool->showsHorizontalLine (), false, !tool->showsVerticalLine ());
	}
	else
		hideCrossHair (false);
}

bool GViewer::snapCrossHairPoint (UPoint& where, CmObject* data)
{
	// The cast gives null when data is no manipulator, so snapPoint overrides must cope with a
	// null manipulator.
	snapPoint (where, FCast<GManipulator> (data));
	return true;
}

void GViewer::showCrossHair (const UPoint& where, CmObject* data, bool hideHorizontal, bool quiet, bool hideVertical)
{
	if (isNested ())
		return;
	if (!crossHair)
	{
		// The line choice is used only on creation. A crosshair that already exists keeps its
		// lines; to change them it must be hidden first.
		int32 linesOff = 0;
		if (hideHorizontal)
			linesOff |= UCrossHairCursor::kHorizontalOff;
		if (hideVertical)
			linesOff |= UCrossHairCursor::kVerticalOff;
		crossHair = new UCrossHairCursor (this, linesOff);
		crossHair->show ();
	}
	// Moved quietly, because the unit is told just below with showCrossHair and would otherwise
	// get a move as well.
	moveCrossHair (where, data, true);
	if (!quiet && editUnit)
		editUnit->showCrossHair (where, data, this);
}

void GViewer::moveCrossHair (const UPoint& where, CmObject* data, bool quiet)
{
	if (!crossHair)
		return;
	UPoint snapped (where);
	snapCrossHairPoint (snapped, data);
	crossHair->moveTo (snapped);
	// The unit gets the point as it came in, not the snapped one, which is used for this viewer's
	// crosshair alone.
	if (!quiet && editUnit)
		editUnit->moveCrossHair (where, data, this);
}

void GViewer::hideCrossHair (bool quiet)
{
	if (!crossHair)
		return;
	crossHair->hide ();
	delete crossHair;
	// Cleared before the unit is told, so a call that comes back into this method from the unit
	// returns at the first check.
	crossHair = nullptr;
	if (!quiet && editUnit)
		editUnit->hideCrossHair (this);
}

bool GViewer::getCrossHairPosition (UPoint& out) const
{
	if (!crossHair)
		return false;
	out = crossHair->getPosition ();
	return true;
}

void GViewer::invalidateFeedback (const URect& rect)
{
	if (crossHair && crossHair->intersects (rect))
		crossHair->update ();
}

//------------------------------------------------------------------------
// Modifier keys
//------------------------------------------------------------------------
int32 GViewer::modifierOfKey (const UKeyCode& key) const
{
	// A key that produces a character is never taken for a modifier. The keys below each give a
	// single bit, so that trackModifierKey can set or clear one without touching the others.
	if (key.character != 0)
		return 0;
	switch (key.virtualKey)
	{
		case 54: return 1;
		case 55: return 4;
		case 56: return 2;
		default: return 0;
	}
}

void GViewer::trackModifierKey (const UKeyCode& key, bool down)
{
	const int32 bit = modifierOfKey (key);
	if (!bit || !tool)
		return;
	UDesktop* desktop = UDesktop::instance ();
	// Key events follow the focus, not the pointer. The tool is changed only while the mouse is
	// over this viewer's window.
	if (!desktop || !getWindow () || desktop->getMouseWindow () != getWindow ())
		return;
	const int32 before = tool->getModifiers ();
	// With 1 held, pressing the key for bit 4 gives 5, and releasing it gives 1 again. A repeated
	// key down changes nothing and ends at the next check, so no hover step is run for it.
	tool->setModifiers (down ? (before | bit) : (before & ~bit));
	if (tool->getModifiers () == before)
		return;
	UPoint mouse;
	URect visible;
	// Runs the hover step at the resting pointer, so the tool's feedback follows the key without
	// waiting for a mouse move.
	if (getMousePosition (mouse) && getVisibleRect (visible) && visible.contains (mouse))
		onMouseMove (mouse);
}

bool GViewer::onKeyDown (const UKeyCode& key)
{
	trackModifierKey (key, true);
	return UView::onKeyDown (key);
}

bool GViewer::onKeyUp (const UKeyCode& key)
{
	trackModifierKey (key, false);
	return UView::onKeyUp (key);
}

//------------------------------------------------------------------------
// Tool
//------------------------------------------------------------------------
GTool* GViewer::getTool () const
{
	if (tool)
		return tool;
	GViewer* outer = findEnclosingViewer (this);
	return outer ? outer->getTool () : nullptr;
}

void GViewer::setTool (GTool* newTool)
{
	// Needed for the count too: further down the old tool is released before the new one gets its
	// reference, which for one and the same tool could destroy it.
	if (newTool == tool)
		return;
	GSelection* replaced = nullptr;
	// The kinds are bit masks. A selection of kind 2 meets a tool with kinds 1 in no bit and is
	// replaced; a tool with kinds 3 would keep it. A tool that names no kinds keeps any selection.
	if (selection && newTool && newTool->getSelectionKinds () != 0 &&
	    (selection->getKind () & newTool->getSelectionKinds ()) == 0)
	{
		// The selection is emptied while the old tool is still in place and notification still on,
		// so the removal is announced as usual. It is silenced and released only after the tool
		// has been exchanged.
		selection->markReplaced ();
		selectionWillChange (selection);
		selection->removeAll ();
		replaced = selection;
	}
	if (tool)
	{
		if (tool->wantsCrossHair () && crossHair)
		{
			crossHair->hide ();
			delete crossHair;
			crossHair = nullptr;
			if (editUnit)
				editUnit->hideCrossHair (this);
		}
		tool->setView (nullptr);
		tool->release ();
	}
	tool = newTool;
	if (replaced)
	{
		replaced->setNotify (false);
		replaced->release ();
		selection = nullptr;
	}
	if (tool)
	{
		// The viewer must be able to take the focus to get the key events that trackModifierKey
		// passes to the tool.
		setWantsFocus (true);
		tool->addRef ();
		tool->setView (this);
	}
	if (replaced)
		selection = createSelectionList ();
}

//------------------------------------------------------------------------
// Drag and drop
//------------------------------------------------------------------------
bool GViewer::onDragEnter (const UPoint& where, UDragPack* pack)
{
	if (!pack)
		return false;
	const bool own = pack->isSourceView (this);
	// A nested viewer handles only drags that started in it; drags from elsewhere are left to the
	// outer viewer.
	if (!own && isNested ())
		return false;
	String text;
	URect rect;
	// Feedback is set up if the drag is the viewer's own, or if a hook supplies a text or a
	// rectangle for it. Otherwise only the plain answer of acceptsDrop counts.
	if (own || getDragFeedbackText (where, pack, text) || getObjectRect (pack, rect))
	{
		if (GEditController* editor = getParentEditController ())
			editor->setManipulating (true);
		auto* feedback = new GDragFeedback (this, pack);
		if (showsCrossHairDuringDrag ())
			feedback->setFlags (feedback->getFlags () | GDragFeedback::kCrossHair);
		pack->setFeedback (feedback);
		return true;
	}
	return acceptsDrop (where, pack);
}

bool GViewer::onDragLeave (const UPoint& where, UDragPack* pack)
{
	// Ends the state that onDragEnter set on the editor; it is cleared even if the entry did not
	// set it.
	if (GEditController* editor = getParentEditController ())
		editor->setManipulating (false);
	return true;
}

bool GViewer::acceptsDrop (const UPoint& where, UDragPack* pack)
{
	if (!pack)
		return false;
	if (pack->isSourceView (this))
		return true;
	auto* dragged = FCast<GSelection> (pack->getObject (0, "GSelection"));
	if (!dragged)
	{
		// One acceptable object is enough for the whole pack. The search runs from the last object
		// to the first.
		for (int32 i = pack->countObjects () - 1; i >= 0; i--)
			if (CmObject* object = pack->getObject (i, "CmObject"); object && acceptsDropObject (where, object))
				return true;
		return false;
	}
	auto* source = FCast<GViewer> (dragged->getViewer ());
	if (!source)
		return false;
	// The source viewer may offer one object in place of the selection. It then becomes the pack's
	// data, and it alone decides. The reference belongs to this call and is released only after
	// acceptsDropObject has used the object.
	if (CmObject* single = source->getDragData (dragged))
	{
		IDataPackage* package = createDataPackage ();
		package->addObject (single);
		pack->setData (package);
		const bool accepted = acceptsDropObject (where, single);
		single->release ();
		return accepted;
	}
	CmLinkedList objects; // borrows
	// A time range is turned into objects by the source viewer, since the rectangle is in terms of
	// what that viewer shows. Other kinds list their objects directly.
	if (dragged->getKind () == GSelection::kTimeRange)
	{
		URect rect;
		if (!source->getSelectionRect (dragged, rect) || !source->collectObjectsInRect (rect, objects))
			return false;
	}
	else
		objects.appendAll (*dragged);
	for (int32 i = 0; i < objects.count (); i++)
		if (acceptsDropObject (where, objects.at (i)))
			return true;
	return false;
}

bool GViewer::fillDragPackFromSelection (UDragPack* pack)
{
	// Refuses the viewer's own drags and external ones. Own drags are handled by dropPack, which
	// works on the pack's origin and not on a list of objects.
	if (!pack || pack->isSourceView (this) || (pack->getFlags () & UDragPack::kExternal))
		return false;
	auto* dragged = FCast<GSelection> (pack->getObject (0, "GSelection"));
	auto* source = dragged ? FCast<GViewer> (dragged->getViewer ()) : nullptr;
	if (!source || dragged->count () == 0)
		return false;
	IDataPackage* package = createDataPackage ();
	if (CmObject* single = source->getDragData (dragged))
	{
		package->addObject (single);
		single->release ();
	}
	else if (dragged->getKind () == GSelection::kTimeRange)
	{
		URect rect;
		CmLinkedList objects; // borrows
		if (!source->getSelectionRect (dragged, rect) || !source->collectObjectsInRect (rect, objects))
		{
			package->release ();
			return true;
		}
		for (int32 i = 0; i < objects.count (); i++)
			package->addObject (objects.at (i));
	}
	else
	{
		CmIterator* it = dragged->newIterator ();
		while (it && !it->done ())
			package->addObject (it->next ());
		// The iterator is created for the caller, so it is deleted here; a null iterator skips the
		// loop and the delete does nothing.
		delete it;
	}
	pack->setData (package);
	return true;
}

bool GViewer::revealObject (CmObject* object, bool horizontal, bool vertical)
{
	URect rect;
	if (!object || !getObjectRect (object, rect))
		return false;
	URect visible;
	// If no visible rectangle is supplied, the value of visible is whatever URect starts with.
	getVisibleRect (visible);
	// An axis not asked for keeps what is visible on it.
	if (!horizontal)
	{
		rect.left = visible.left;
		rect.right = visible.right;
	}
	if (!vertical)
	{
		rect.top = visible.top;
		rect.bottom = visible.bottom;
	}
	makeRectVisible (rect, 0);
	return true;
}

void GViewer::scrollToDragObject (UDragPack* pack, bool horizontal, bool vertical)
{
	URect rect;
	URect visible;
	if (!pack || !getObjectRect (pack, rect) || !getVisibleRect (visible))
		return;
	const UPoint corner (rect.left, rect.top);
	// Only the top left corner counts: an object whose corner is visible causes no scrolling, even
	// if the rest of it lies outside.
	if (visible.contains (corner))
		return;
	auto* scroller = FCast<UScrollView> (findScrollView (3));
	if (!scroller)
		return;
	if (horizontal && (corner.x < visible.left || corner.x >= visible.right))
		if (UValue* value = scroller->getHorizontalValue ())
		{
			// Leaves 20 units before the corner. With 0 to 400 visible and the corner at 500, the
			// value becomes 480. The editor is told only about horizontal scrolling.
			UScrollView::changeValue (value, corner.x - 20);
			if (GEditController* editor = getParentEditController ())
			{
				auto message = adoptPtr (new FMessage ("SuspendAutoScroll"));
				editor->handleMessage (message.get ());
			}
		}
	if (vertical && (corner.y < visible.top || corner.y >= visible.bottom))
		if (UValue* value = scroller->getVerticalValue ())
			UScrollView::changeValue (value, corner.y - 20);
}

int32 GViewer::heldDropKind ()
{
	// The constraint key is taken out first, so holding it never changes the kind. The rest must
	// match a copy modifier exactly: any other combination, such as a copy key with a further key,
	// is a move.
	const int32 m = viewerHeldModifiers () & ~getDragConstraintModifier ();
	if (m == 0)
		return kDropMoves;
	if (m == getDragSharedCopyModifier ())
		return kDropSharedCopies;
	return m == getDragCopyModifier () ? kDropCopies : kDropMoves;
}

int32 GViewer::dropPack (const UPoint& where, UDragPack* pack)
{
	// Done before the pack is checked, so the tool gets the keys held at the drop even when the
	// drag came from another view.
	if (tool)
		tool->setModifiers (viewerHeldModifiers ());
	if (!pack || !pack->isSourceView (this))
		return 0;
	// The grab offset: where the pointer held the dragged object.
	const UPoint grab = GDragFeedback (this, pack).getGrabOffset ();
	const int32 kind = heldDropKind ();
	int32 result = 1;
	auto action = adoptPtr (new GAction ("Edit", "Move"));
	if (kind != kDropMoves)
	{
		action = adoptPtr (new GAction ("Edit", "Duplicate"));
		result = 2;
		if (kind == kDropSharedCopies)
			action->setIntAttribute ("LightCopy", 1);
	}
	UPoint originPoint (pack->getStartPoint ());
	screenToLocal (originPoint);
	// Both points are shifted by the same grab offset, so their difference is the pointer's path.
	// With a start at 100, a drop at 150 and a grab of 10, the origin is 90 and the destination
	// 140: a move by 50.
	auto* origin = new UPoint (originPoint.x - grab.x, originPoint.y);
	auto* destination = new UPoint (where.x - grab.x, where.y);
	if (viewerFlags & kDropGrabY)
	{
		origin->y -= grab.y;
		// Keeps the destination from going above the top: a drop at 5 with a grab of 8 gives 0,
		// not -3.
		destination->y = std::max (0, destination->y - grab.y);
	}
	// Comes after the grab offsets, so the copied coordinate is the final one and the object does
	// not move at all on the locked axis.
	if (pack->getFlags () & UDragPack::kHorizontalActive)
		destination->y = origin->y;
	if (pack->getFlags () & UDragPack::kVerticalActive)
		destination->x = origin->x;
	URect packSize (pack->getDragRect ());
	// The two points are handed over to the action. The pack size is a local variable and the
	// reference object belongs to the pack, so both are only lent.
	action->setObjectAttribute ("Origin", origin, true);
	action->setObjectAttribute ("Destination", destination, true);
	action->setObjectAttribute ("Pack Size", &packSize, false);
	action->setObjectAttribute ("RefObject", pack->getRefObject (), false);
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	// The viewer's message handler performs the action; an answer of 0 or less means that nothing
	// was moved or copied.
	if (handleMessage (message.get ()) <= 0)
		result = 0;
	// A handler may keep the action longer than this call. Without the removal it would hold a
	// pointer to packSize, which ends with this method.
	action->removeAttribute ("Origin");
	action->removeAttribute ("Destination");
	action->removeAttribute ("Pack Size");
	action->removeAttribute ("RefObject");
	return result;
}

bool GViewer::onDrop (const UPoint& where, UDragPack* pack)
{
	const int32 result = dropPack (where, pack);
	// The return value can only say whether something happened, so the pack carries 1 or 2. On 0
	// its drop result is left untouched.
	if (pack && result != 0)
		pack->setDropResult (result);
	return result != 0;
}
