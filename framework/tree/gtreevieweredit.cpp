// In-place editing and the Edit and Navigate commands of the tree viewer base
// (framework/tree/gtreeviewerbase.h).
#include "framework/tree/gtreeviewerbase.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/edit/geditcontroller.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreecommands.h"
#include "framework/tree/gtreeselection.h"
#include "objects/cmlinkedlist.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/utextedit.h"
#include "ui/dnd/uclipboard.h"
#include "ui/dnd/udatapackage.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ufont.h"
#include "ui/translation/utranslator.h"
#include "values/uvalue.h"

#include <algorithm>

namespace {

// The re-entrancy switch of setEditControl: closing a control sends
// notifications that may ask to close it again.
bool treeEditSwitching = false;
// The tag the next edit control gets: -1000, -1001, ...
int32 treeEditNextTag = -10000;
// The row rectangle of the rename being opened.
URect treeEditRenameRect;

} // namespace

//------------------------------------------------------------------------
// Edit controls
//------------------------------------------------------------------------
void GTreeViewerBase::setEditControl (UControl* control)
{
	// Any open control is closed and committed before the new one goes in, so at most one is open;
	// a null argument only closes. A nested call does nothing at all, not even for a new control.
	if (treeEditSwitching)
		return;
	treeEditSwitching = true;
	// Holds the viewer for the whole switch, since committing or removing a control calls out to
	// code that could drop the last other reference.
	auto keep = sharePtr (this);
	UpdateHandler* updates = UpdateHandler::instance ();
	if (UControl* closing = editControl)
	{
		// A reference of our own keeps the value usable for the commit and for the clean-up after
		// removeView.
		auto value = sharePtr (closing->getValue ());
		// A disabled value marks a cancelled edit: resetEditControl disables it before closing,
		// and nothing is committed.
		if (value && value->isEnabled ())
		{
			// The control gets SyncValue first because commitCell is handed the value, not the
			// control.
			auto sync = adoptPtr (new FMessage ("SyncValue"));
			closing->handleMessage (sync.get ());
			if (informer)
				informer->commitCell (editEntry, editColumn, value.get (), editRect ? *editRect : URect ());
		}
		if (value)
			value->removeDependent (this);
		// The frame is read before the control leaves the view. With left set to 0, a control from
		// 40 to 200 repaints 0 to 200.
		URect band (closing->getFrame ());
		band.left = 0;
		removeView (closing);
		invalidateRect (band);
		if (updates && value)
			updates->cancelDeferred (static_cast<FObject*> (value.get ()));
		// Undoes the setWantsFocus (false) made at opening; it has to come before takeFocus below.
		setWantsFocus (true);
		closing->removeDependent (this);
		editControl = nullptr;
		closing->release (); // the view tree's reference, handed back by removeView
		closing->release (); // our own
		if (isAttached ())
			takeFocus ();
	}
	if (control)
	{
		// Two references are taken in this branch, one for editControl and one for the view tree,
		// and closing releases both. The caller keeps its own and must release it, as beginRename
		// does.
		editControl = control;
		control->addRef ();
		// Tags run from -1000 down to -9999. Handing out -9999 leaves -10000 here, which starts
		// the sequence again at -1000.
		if (treeEditNextTag == -10000)
			treeEditNextTag = -1000;
		if (updates && control->getValue ())
			updates->cancelDeferred (static_cast<FObject*> (control->getValue ()));
		if (auto* text = FCast<UTextDisplay> (control))
		{
			if (text->getAlignment () == 0)
				text->setAlignment (1);
			if (UFont* font = getEntryFont ())
				text->setFont (*font);
		}
		addView (control);
		control->addRef (); // the view tree takes over one
		// resetEditControl compares this tag to tell the current control from an earlier one.
		control->setTarget (this, treeEditNextTag--);
		// The viewer listens to both the control and its value, so closing has to remove it from
		// both.
		control->addDependent (this);
		if (UValue* value = control->getValue ())
			value->addDependent (this);
		if (isAttached ())
			control->takeFocus ();
		setWantsFocus (false);
	}
	// There must be no return between setting the switch and this line: left at true, it would
	// block every later opening and closing.
	treeEditSwitching = false;
}

bool GTreeViewerBase::openEditControl (UControl* control, const URect& rect, int32 mode)
{
	// Closing comes first because the commit reads editRect, which must still describe the old
	// cell. Only then are the rectangle and mode replaced.
	setEditControl (nullptr);
	cellRect = rect;
	editRect = &cellRect;
	editMode = mode;
	setEditControl (control);
	return true;
}

// Opens a text field over the entry's name. It returns false, opening nothing, if the entry is not
// editable, its object may not be renamed, or its name is empty.
bool GTreeViewerBase::beginRename (GTreeEntry* entry, const URect& rowRect)
{
	GTree* tree = getTree ();
	treeEditRenameRect = rowRect;
	if (!tree || !entry || !entry->testFlag (GTreeEntry::kEditable))
		return false;
	// The informer is asked only about entries that carry an object; for the others kEditable
	// alone decides.
	if (entry->getObject () && informer && !informer->canRename (entry->getObject ()))
		return false;
	const char16* name = tree->getEntryName (entry);
	if (!name || !*name)
		return false;
	// A rename still open is committed while editEntry names its entry; the lines below overwrite
	// that.
	if (editControl && editMode == kRenameEdit)
	{
		auto sync = adoptPtr (new FMessage ("SyncValue"));
		editControl->handleMessage (sync.get ());
		commitRename ();
		setEditControl (nullptr);
	}
	editEntry = entry;
	editColumn = informer ? informer->getNameColumn () : 0;
	editMode = kCellEdit;

	URect rect (rowRect);
	// The field starts 2 pixels before the end of the icon width: a row at 20 with an icon width
	// of 18 gives 36.
	rect.left += getIconWidth () - 2;
	if (isTypeOf ("GTreeViewer", true))
	{
		URect visible;
		getVisibleRect (visible);
		int32 right = visible.right;
		// With two or more columns the field ends at the name column's right edge, or at the
		// visible edge if that comes first.
		if (columns && columns->count () >= 2)
		{
			int32 left = 0;
			int32 columnRight = 0;
			if (columns->getColumnExtent (editColumn, left, columnRight))
				right = std::min (columnRight, visible.right);
		}
		// The field reaches at least 5 pixels past the row rectangle and is at least 60 wide. With
		// a column edge of 150 and a row ending at 180 it ends at 185; a field from 100 to 140 is
		// widened to 160.
		rect.right = std::max (right, rowRect.right + 5);
		if (rect.right - rect.left <= 59)
			rect.right = rect.left + 60;
	}
	rect.top -= 2;
	rect.bottom += 2;
	auto* editor = new UTextEdit (rect, 3, name, nullptr);
	editor->setAlignment (1);
	setEditControl (nullptr);
	// editRect gets the row rectangle, not the enlarged field, and commitRename repaints that
	// row's band. It points to a file-level variable because rowRect may be gone by the time of
	// the commit.
	editRect = &treeEditRenameRect;
	editMode = kRenameEdit;
	setEditControl (editor);
	editor->release ();
	if (isAttached ())
		editor->beginEdit ();
	return true;
}

bool GTreeViewerBase::renameEntry (GTreeEntry* entry)
{
	RowPosition position (entry);
	URect rect;
	return entry && getLocatedRowRect (position, rect) && beginRename (entry, rect);
}

// Takes the text from the open field into the object and the entry, but leaves the field open;
// closing it is up to the caller.
void GTreeViewerBase::commitRename ()
{
	GTree* tree = getTree ();
	auto* editor = FCast<UTextDisplay> (editControl);
	if (!tree || !editor || !editEntry || !informer || editColumn != informer->getNameColumn ())
		return;
	String text;
	editor->getText (text);
	// From here the rename counts as handled: beginRename commits only while the mode is
	// kRenameEdit.
	editMode = kCellEdit;
	GTreeEntry* entry = editEntry;
	const char16* name = tree->getEntryName (entry);
	// Empty or unchanged text keeps the old name and is not an error.
	if (text.isEmpty () || text.compare (ConstString (name ? name : u"")) == 0)
		return;
	// The object is renamed first, so a refusal leaves the entry's name as it was.
	if (entry->getObject () && !informer->renameObject (entry, text.text16 ()))
		return;
	entry->setName (text.text16 ());
	bool resorted = false;
	if ((tree->getFlags () & GTree::kSortChildren) && entry->getParentEntry ())
	{
		// Comparing neighbours shows whether the entry really moved. Among A, C, D, renaming C to
		// B keeps A and D beside it; renaming it to E puts it after D and counts as resorted.
		GTreeEntry* before = entry->getPreviousSibling ();
		GTreeEntry* after = entry->getNextSibling ();
		entry->getParentEntry ()->repositionChild (entry);
		resorted = entry->getPreviousSibling () != before || entry->getNextSibling () != after;
	}
	updateContentSize (true, true);
	if (!resorted && !entry->testFlag (GTreeEntry::kBuilt) && editRect)
		invalidateRect (URect (0, editRect->top, getWidth (), editRect->bottom));
	// Other views of the informer are always repainted; this one only after a move, since
	// otherwise its row band is enough.
	for (int32 i = 0; i < informer->countViews (); i++)
		if (auto* viewer = FCast<UView> (informer->getView (i)); viewer && (viewer != this || resorted))
			viewer->invalidateVisible ();
}

int32 GTreeViewerBase::resetEditControl (FMessage* message)
{
	// A message about a control that has since been replaced carries an old tag and is ignored,
	// though the answer is still 1.
	if (editControl && message->getInt ("Tag") == editControl->getTag ())
	{
		// Disabling the value makes setEditControl skip the commit.
		if (message->getInt ("Canceled") > 0)
			if (UValue* value = editControl->getValue ())
				value->setEnabled (false);
		setEditControl (nullptr);
		if (getMouseButtons () == 0)
			editorRow = -1;
	}
	return 1;
}

void GTreeViewerBase::createFolder (GTreeEntry* parent)
{
	GTree* tree = getTree ();
	GActionProcessorBase* processor = getActionProcessor ();
	if (!tree || !parent || !processor)
		return;
	// The command stays ours (to ask what it inserted); the action takes a
	// reference of its own.
	auto* command = new GTreeInsertCommand (tree, parent, nullptr, translateText16 (u"New Folder"), false);
	auto action = adoptPtr (new GAction ());
	action->addTarget (command, true);
	processor->performAction (action.get (), translateText16 (u"Create Folder"));
	// The command must be asked before our reference is released.
	GTreeEntry* created = command->getInsertedEntry ();
	command->release ();
	if (!created)
		return;
	// Pending tree changes are worked off first, so that locateRow can find the new entry's row.
	flushTreeChanges ();
	RowPosition position (created);
	if (!locateRow (position))
		return;
	setFocusRow (position, true, true);
	URect rect;
	if (getRowRect (position, rect))
		beginRename (created, rect);
}

//------------------------------------------------------------------------
// Moving the editor
//------------------------------------------------------------------------
bool GTreeViewerBase::tryEditCell (int32 row, int32 column)
{
	RowPosition position (row);
	if (!locateRow (position))
		return false;
	if (position.entry != focus)
	{
		// The flag is set only during this focus change, marking it as caused by the editor's own
		// move.
		flags |= kMovingEditor;
		setFocusRow (position, true, true);
		flags &= ~kMovingEditor;
	}
	editColumn = column;
	URect cell;
	getRowRect (position, cell);
	if (columns)
	{
		int32 left = 0;
		int32 right = 0;
		if (!columns->getColumnExtent (column, left, right))
			return false;
		cell.left = left;
		cell.right = right;
		URect visible;
		getVisibleRect (visible);
		// A column wider than the visible area is not edited: 400 pixels in a view of 300 gives
		// false.
		if (right - left > visible.getWidth ())
			return false;
		makeRectVisible (URect (left, cell.top, right, cell.bottom), 0);
	}
	editEntry = position.entry;
	// The informer has the first chance to open an editor; renaming is the fallback, for the name
	// column only.
	if (informer && !(informer->getFlags () & GTreeInformer::kNoEdit) &&
	    informer->editCell (position.entry, cell, column, this, 2))
		return true;
	if (informer && column == informer->getNameColumn () && canRename ())
	{
		URect moved (cell);
		moved.left += leftMargin;
		if (beginRename (position.entry, moved))
			return true;
	}
	return false;
}

// Directions are 0 for the previous cell, 1 for the next, 2 for the row above and 3 for the row
// below, all wrapping at the ends. With 2 rows and 3 columns, going on from row 1, index 2 leads
// to row 0, index 0.
void GTreeViewerBase::moveEditCell (int32 direction)
{
	const int32 rows = countRows ();
	const int32 visibleColumns = columns ? std::max (1, columns->countVisible ()) : 1;
	RowPosition start (focus);
	if (rows == 0 || !focus || !locateRow (start))
		return;
	// The walk counts visible positions, while editColumn and tryEditCell use column numbers; this
	// translates between them.
	auto columnNumber = [&] (int32 index) {
		UColumn* column = columns ? columns->getVisibleColumn (index) : nullptr;
		return column ? column->getNumber () : 0;
	};
	int32 columnIndex = 0;
	if (columns)
		for (int32 i = 0; i < visibleColumns; i++)
			if (columnNumber (i) == editColumn)
				columnIndex = i;
	const int32 savedColumn = editColumn;
	// The old editor closes before the walk, while editEntry and editColumn still name the cell to
	// commit.
	setEditControl (nullptr);
	int32 row = start.row;
	int32 index = columnIndex;
	// One full cycle through every cell at most: a list without an editable
	// cell ends the walk instead of circling for ever.
	for (int32 steps = 0; steps < rows * visibleColumns; steps++)
	{
		const int32 oldRow = row;
		const int32 oldIndex = index;
		switch (direction)
		{
			case 0:
				if (--index < 0)
				{
					index = visibleColumns - 1;
					row = row == 0 ? rows - 1 : row - 1;
				}
				break;
			case 1:
				if (++index >= visibleColumns)
				{
					index = 0;
					row = row == rows - 1 ? 0 : row + 1;
				}
				break;
			case 2: row = row == 0 ? rows - 1 : row - 1; break;
			case 3: row = row == rows - 1 ? 0 : row + 1; break;
			default: break;
		}
		// No movement means there is nowhere to go, as with direction 2 or 3 in a single row, or
		// an unknown direction.
		if (row == oldRow && index == oldIndex)
		{
			editColumn = savedColumn;
			return;
		}
		if (tryEditCell (row, columnNumber (index)))
			return;
	}
	editColumn = savedColumn;
}

//------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------
GActionProcessorBase* GTreeViewerBase::getActionProcessor () const
{
	// The parent edit controller's processor has precedence over the default one. Callers still
	// check the result for null.
	if (GEditController* editor = getParentEditController ())
		if (GActionProcessorBase* processor = editor->getActionProcessor ())
			return processor;
	return GActionProcessorBase::getDefault ();
}

void GTreeViewerBase::narrowToNameColumn (URect& rect) const
{
	if (informer)
		narrowToColumn (rect, informer->getNameColumn ());
}

// The left edge only moves right, which keeps a row's indentation: a row from 30 to 500 in a
// column from 0 to 200 becomes 30 to 200. Without a column extent the rectangle stays as it is.
void GTreeViewerBase::narrowToColumn (URect& rect, int32 column) const
{
	int32 left = 0;
	int32 right = 0;
	if (columns && columns->getColumnExtent (column, left, right))
	{
		rect.left = std::max (rect.left, left);
		rect.right = right;
	}
}

int32 GTreeViewerBase::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("ResetEditControl"))
		return resetEditControl (message);
	if (message->hasId ("ContextMenu"))
		if (auto* where = FCast<UPoint> (message->getCmObject ("Where")); where && contextClick (*where))
			return 0;
	const bool interpret = message->hasId ("Interpret");
	if (interpret || message->hasId ("CanInterpret"))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
		{
			// Only -2 means the command is not handled here and goes on to GViewer; other answers,
			// -1 included, are final.
			const int32 answer = interpretCommand (action, !interpret);
			if (answer != -2)
				return answer;
		}
	return GViewer::handleMessage (message);
}

// With canInterpret set, this only reports whether a command is available and must change nothing;
// each branch therefore answers the query before it acts.
int32 GTreeViewerBase::interpretCommand (GAction* action, bool canInterpret)
{
	const ConstString& category = action->getCategory ();
	const ConstString& name = action->getName ();
	GTreeSelection* entries = getTreeSelection ();
	const int32 informerFlags = informer ? informer->getFlags () : 0;
	const bool multi = (flags & kMultiSelect) != 0;
	if (category.compare (ConstString ("Navigate")) == 0)
	{
		if (name.compare (ConstString ("Toggle Selection")) != 0)
			return -2;
		if (!multi)
			return 0;
		if (canInterpret)
			return 1;
		RowPosition position (focus);
		URect rect;
		if (focus && getLocatedRowRect (position, rect) && entries)
		{
			if (entries->contains (focus))
				deselectRow (position, rect);
			else
				selectRow (position, rect, false);
		}
		return 2;
	}
	if (category.compare (ConstString ("Edit")) != 0)
		return -2;
	auto is = [&] (const char8* text) { return name.compare (ConstString (text)) == 0; };
	if (is ("Delete"))
	{
		if (informerFlags & GTreeInformer::kNoDelete)
			return -1;
		if (canInterpret)
			return entries && entries->count () > 0 ? 1 : 0;
		return deleteSelection (action, false);
	}
	if (is ("Select All") || is ("Invert Selection"))
	{
		if (!multi)
			return 0;
		if (canInterpret)
			return 1;
		if (is ("Select All"))
			selectAll (true);
		else
			invertSelection ();
		return 2;
	}
	if (is ("Select None"))
	{
		if (flags & kKeepSelection)
			return 0;
		if (canInterpret)
			return entries && entries->count () > 0 ? 1 : 0;
		selectAll (false);
		return 1;
	}
	if (is ("Copy"))
	{
		if (!entries || !(informerFlags & GTreeInformer::kCanCopy))
			return -1;
		if (entries->count () == 0)
			return 0;
		return copySelection (canInterpret);
	}
	if (is ("Paste"))
	{
		if (!entries || !(informerFlags & GTreeInformer::kCanPaste) || !focus)
			return -1;
		return pasteObjects (action, canInterpret);
	}
	if (is ("Open"))
	{
		if (!focus || (informerFlags & GTreeInformer::kNoEdit))
			return 0;
		if (canInterpret)
			return 1;
		RowPosition position (focus);
		URect rect;
		getLocatedRowRect (position, rect);
		narrowToNameColumn (rect);
		editEntry = focus;
		editColumn = informer ? informer->getNameColumn () : 0;
		editMode = kCellEdit;
		if (informer)
			informer->editCell (focus, rect, editColumn, this, 4);
		return 1;
	}
	if (is ("Rename") && focus && !(informerFlags & GTreeInformer::kNoRename))
	{
		if (canInterpret)
			return 1;
		RowPosition position (focus);
		URect rect;
		return getLocatedRowRect (position, rect) && beginRename (focus, rect) ? 1 : 0;
	}
	// A query for any other Edit command ends here with 0, while carrying one out is passed on to
	// GViewer. Rename without a focus, or with kNoRename, also arrives here.
	return canInterpret ? 0 : -2;
}

int32 GTreeViewerBase::copySelection (bool canInterpret)
{
	// interpretCommand has already made sure that there is a selection.
	GTreeSelection* entries = getTreeSelection ();
	// A query creates no package, so asking leaves the clipboard alone.
	IDataPackage* package = canInterpret ? nullptr : UClipboard::newDataPackage ();
	bool any = false;
	CmIterator* it = entries->newIterator ();
	while (!it->done ())
		if (CmObject* object = it->next ())
		{
			any = true;
			if (package)
				package->addObject (object);
		}
	delete it;
	if (canInterpret)
		return any ? 1 : 0;
	UClipboard::setData (package);
	return 1;
}

int32 GTreeViewerBase::pasteObjects (GAction* action, bool canInterpret)
{
	GTree* tree = getTree ();
	if (!tree || !informer)
		return 0;
	CmLinkedList collected; // borrows
	// The package has to outlive the insertion, since the collected list only borrows its objects.
	IPtr<IDataPackage> package = adoptPtr (UClipboard::getData ());
	if (package)
		for (int32 i = package->countObjects () - 1; i >= 0; i--)
			if (CmObject* object = package->getObject (i); object && tree->canAcceptObject (focus, object))
				collected.append (object);
	if (canInterpret)
		return collected.count () > 0 ? 1 : 0;
	if (collected.count () == 0)
		return 0;
	CmLinkedList toInsert; // borrows: the informer's objects stay its own
	// An empty result has two meanings: with true the paste counts as done and answers 1, with
	// false it answers 0.
	const bool prepared = informer->prepareInsert (collected, toInsert);
	if (toInsert.count () == 0)
		return prepared ? 1 : 0;
	// Children of a built entry are inserted directly and posted as a change; elsewhere the
	// insertion goes through commands and the action processor.
	if (focus->testFlag (GTreeEntry::kBuilt))
	{
		tree->insertObjects (focus, toInsert);
		tree->postChange (1);
		return 1;
	}
	GActionProcessorBase* processor = getActionProcessor ();
	if (!processor)
		return 0; // nowhere to record the insertion: nothing is inserted
	// One command per object, all in the same action, so the paste is performed as a single step.
	for (int32 i = 0; i < toInsert.count (); i++)
		action->addTarget (new GTreeInsertCommand (tree, focus, toInsert.at (i), nullptr, false), false);
	processor->performAction (action, translateText16 (u"Insert"));
	return 1;
}

int32 GTreeViewerBase::deleteSelection (GAction* action, bool canInterpret)
{
	GTree* tree = getTree ();
	GTreeSelection* entries = getTreeSelection ();
	if (!tree || !entries || entries->count () == 0)
		return 0;
	if (canInterpret)
		return 1;
	// The topmost selected row is noted before anything is removed, to place the focus afterwards.
	int32 firstRow = -1;
	{
		std::unique_ptr<GTreeIterator> rows (newRowIterator ());
		for (int32 row = 0; rows && !rows->atEnd (); row++)
			if (entries->getEntries ().contains (rows->next ()))
			{
				firstRow = row;
				break;
			}
	}
	CmLinkedList list; // borrows
	GTreeEntry* firstParent = nullptr;
	bool mixed = false;
	for (int32 i = 0; i < entries->getEntries ().count (); i++)
	{
		auto* entry = FCast<GTreeEntry> (entries->getEntries ().at (i));
		if (!entry || entry == tree->getRoot ())
			continue;
		GTreeEntry* parent = entry->getParentEntry ();
		// Entries with different parents may go together unless one of the two parents is built,
		// because built and other parents are removed from in different ways.
		if (list.count () == 0)
			firstParent = parent;
		else if (parent != firstParent &&
		         ((firstParent && firstParent->testFlag (GTreeEntry::kBuilt)) || (parent && parent->testFlag (GTreeEntry::kBuilt))))
		{
			mixed = true;
			break;
		}
		list.append (entry);
	}
	// 0 leaves the removal to the viewer, 1 skips it and goes straight to the new focus, and any
	// other answer ends the command with the selection untouched.
	const int32 answer = list.count () > 0 ? informer->removeEntries (list) : 0;
	if (answer != 0 && answer != 1)
		return 1;
	if (answer == 0)
	{
		// Running backwards keeps the indexes still to be visited valid while entries drop out.
		for (int32 i = list.count () - 1; i >= 0; i--)
			if (!tree->canDragEntry (static_cast<GTreeEntry*> (list.at (i)), false))
				list.remove (list.at (i));
		if (mixed || list.count () == 0)
			return 1;
		if (firstParent && firstParent->testFlag (GTreeEntry::kBuilt))
		{
			if (!tree->removeEntries (list))
				return 1;
			tree->postChange (1);
		}
		else
		{
			GActionProcessorBase* processor = getActionProcessor ();
			if (!processor)
				return 0; // nowhere to record the removal: nothing changes
			for (int32 i = 0; i < list.count (); i++)
				action->addTarget (new GTreeRemoveCommand (tree, static_cast<GTreeEntry*> (list.at (i)), false), false);
			if (!processor->performAction (action, translateText16 (u"Remove")))
				return 1;
		}
	}
	// The row count below must already reflect the removal.
	flushTreeChanges ();
	// Notification stays off until the new focus is set, so the emptied selection is not announced
	// in between.
	entries->setNotify (false);
	entries->removeAll ();
	focus = nullptr;
	const int32 count = countRows ();
	if (count > 0 && firstRow >= 0)
	{
		// The focus takes the place of the first removed row, or the last row left: removing rows
		// 4 and 5 of six leaves four, and min (4, 3) gives row 3.
		RowPosition position (std::min (firstRow, count - 1));
		if (locateRow (position))
			setFocusRow (position, true, true);
	}
	entries->setNotify (true);
	return 1;
}
