/*
 * Carries out what the user does in the organizer window, where two tables list the workspaces and
 * the layouts. Buttons and options reach the controller's updateFrom as value changes and become
 * calls to the window manager, chosen by tag. Clicks and keys in a table go to its definition,
 * which calls the manager directly. When the manager reports a change, the controller refreshes
 * both tables. The tables hold no items of their own: a row number is an index into the manager's
 * current list.
 */
#include "ui/windowmanager/uwindowmanagercontroller.h"

#include "components/applicationservices.h"
#include "core/iptr.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uskinelement.h"
#include "values/ustringvalue.h"
#include "ui/windowmanager/uwindowlayout.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <string_view>

DEFINE_ABSTRACT_FCLASS (UWindowManagerController, &UValueContainer::metaClass, 0);
DEFINE_FCLASS (UWindowManagerDef, &UMatrixDef::metaClass, 0);

namespace
{
// Named colours the tables draw with.
constexpr int32 kOrganizerBlack = 0;
constexpr int32 kOrganizerGray50 = 7;
constexpr int32 kOrganizerBlue = 18;
constexpr int32 kOrganizerLightBlue = 19;
constexpr int32 kOrganizerListBack = 28; ///< scheme brush "listback"
constexpr int32 kOrganizerListFont = 11;
constexpr uint64 kOrganizerTableStyle = 0x24200016;
constexpr int32 kOrganizerRowHeight = 16;

UWindowManager& organizerManager ()
{
	// instance() can make a manager when there is none, so code that may run while the manager is
	// being destroyed has to ask UWindowManager::existing() instead, as the controller's
	// updateFrom does.
	return *UWindowManager::instance ();
}

UWindowLayout* organizerElement (bool workspaces, int32 row)
{
	// The row is looked up at the time of the call. A row left over from a longer list may have no
	// element, so the callers test the result for null.
	UWindowManager& manager = organizerManager ();
	return workspaces ? manager.getWorkspace (row) : manager.getLayout (row);
}

const char16* organizerTitleText (bool project)
{
	return getTranslatedLiteral (project ? "Workspace Presets (in Project)" : "Workspace Presets (Global)");
}

/** The selected rows of the table, first to last. */
std::vector<int32> organizerSelectedRows (UMatrixView* table)
{
	// The ascending order matters to the removal loop in updateFrom, which walks the rows
	// backwards. A null table gives an empty list.
	std::vector<int32> rows;
	for (int32 row = 0; table && row < table->getRowCount (); row++)
		if (table->isSelected (row))
			rows.push_back (row);
	return rows;
}

/** The desktop window whose controller is the object. */
UWindow* organizerWindowOf (FUnknown* controller)
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->findWindowByController (controller) : nullptr;
}

} // namespace

//------------------------------------------------------------------------
// UWindowManagerController
//------------------------------------------------------------------------
UWindowManagerController::UWindowManagerController ()
{
	UWindowManager& manager = organizerManager ();
	// The buttons start at 0, since updateFrom takes a button's value at its maximum as a press.
	// The options start from the manager's settings, except "keepOpen", which concerns this window
	// alone and starts on.
	struct
	{
		int32 tag;
		const char8* name;
		bool on;
	} const values[] = {
	    {kNewWorkspace, "newWorkspace", false},
	    {kRemoveWorkspace, "removeWorkspace", false},
	    {kActivateWorkspace, "activateWorkspace", false},
	    {kNewLayout, "newLayout", false},
	    {kRemoveLayout, "removeLayout", false},
	    {kRestoreLayout, "restoreLayout", false},
	    {kWorkspaceToLayout, "workspace2layout", false},
	    {kLayoutToWorkspace, "layout2workspace", false},
	    {kOk, "ok", false},
	    {kUseIDs, "useIDs", manager.usesLayoutIDs ()},
	    {kKeepOpen, "keepOpen", true},
	    {kProjectLayouts, "projectLayouts", manager.usesProjectLayouts ()},
	    {kAutoInstantiate, "autoInstantiateLayouts", manager.autoInstantiates ()},
	};
	for (const auto& entry : values)
		addBoolValue (this, entry.tag, entry.name)->setValue (entry.on ? 1 : 0);
	manager.addDependent (this);
	// The reference keeps this manager object alive until the destructor has left it, even if
	// another one has become current meanwhile.
	listenedTo = &manager;
	listenedTo->addRef ();
}

UWindowManagerController::UWindowManagerController (const UWindowManagerController& other)
    : UValueContainer (other),
      workspaceTable (other.workspaceTable),
      layoutTable (other.layoutTable),
      titleLabel (other.titleLabel)
{
	// A copy is a dependent in its own right: it registers itself and takes its own reference,
	// because its destructor will undo both.
	organizerManager ().addDependent (this);
	listenedTo = &organizerManager ();
	listenedTo->addRef ();
}

UWindowManagerController::~UWindowManagerController ()
{
	// The manager it joined, which may no longer be the process-wide one
	// (it was left registered with a manager that went, and the update
	// handler later called the freed controller for a new object at that
	// manager's address).
	if (listenedTo)
	{
		listenedTo->removeDependent (this);
		listenedTo->release ();
	}
}

CmObject* UWindowManagerController::createView (CmObject* element, CmObject* description)
{
	auto* name = dynamic_cast<CmString*> (element);
	if (!name || !name->text8 ())
		return UValueContainer::createView (element, description);
	const std::string_view wanted (name->text8 ());
	if (wanted != "workspaceList" && wanted != "layoutList")
		return UValueContainer::createView (element, description);
	int32 r[4];
	USkinElement::rectOf (element, r);
	const bool workspaces = wanted == "workspaceList";
	// The table is remembered for later refreshes and button actions, which skip a list the
	// template has not asked for.
	UMatrixView* table = createTable (URect (r[0], r[1], r[2], r[3]), workspaces);
	(workspaces ? workspaceTable : layoutTable) = table;
	return table;
}

CmObject* UWindowManagerController::viewCreated (CmObject* view, CmObject* element)
{
	auto* name = dynamic_cast<CmString*> (element);
	auto* label = FCast<ULabel> (view);
	if (label && name && name->text8 () && std::string_view (name->text8 ()) == "layoutsTitle")
	{
		titleLabel = label;
		// The label is not known before the template has built it, so it gets its first text here
		// and a new one whenever "projectLayouts" changes.
		showTitle ();
	}
	return UValueContainer::viewCreated (view, element);
}

void UWindowManagerController::showTitle ()
{
	UValue* project = findValueByTag (kProjectLayouts);
	if (titleLabel && project)
		titleLabel->setName (organizerTitleText (project->getValue () > 0));
}

int32 UWindowManagerController::countRows (bool workspaces)
{
	UWindowManager& manager = organizerManager ();
	return workspaces ? manager.countWorkspaces () : manager.countLayouts ();
}

UMatrixView* UWindowManagerController::createTable (const URect& size, bool workspaces)
{
	// drawCell and editCell address columns by position, so this order has to match the Column
	// enum of UWindowManagerDef. "ID" comes last, so leaving it out for layouts does not shift the
	// others.
	auto columns = adoptPtr (new UColumnList (2));
	columns->addColumn (25, u"#", 15, UColumnList::kOptionUntranslated);
	columns->addColumn (185, getTranslatedLiteral ("Name"), 50, UColumnList::kOptionUntranslated);
	columns->addColumn (55, getTranslatedLiteral ("Locked"), 15, UColumnList::kOptionUntranslated);
	if (workspaces)
		columns->addColumn (25, getTranslatedLiteral ("ID"), 15, UColumnList::kOptionUntranslated);
	auto* definition = new UWindowManagerDef (workspaces);
	auto* table = new UMatrixView (size, kOrganizerTableStyle, definition, columns.get (), 0, 0);
	table->setRowHeight (kOrganizerRowHeight);
	// The rows have to exist before the current one can be selected. A negative index leaves the
	// table without a selection.
	table->setRowCount (countRows (workspaces));
	UWindowManager& manager = organizerManager ();
	const int32 current = workspaces ? manager.getActiveWorkspaceIndex () : manager.getCurrentLayoutIndex ();
	if (current >= 0)
		table->select (current);
	// activateRow reads this value to decide whether the window closes. It stays the controller's,
	// so the definition must not use it once the controller has gone.
	if (auto* shown = FCast<UWindowManagerDef> (table->getDefinition ()))
		shown->setKeepOpen (findValueByTag (kKeepOpen));
	return table;
}

void UWindowManagerController::refreshList (UMatrixView* table)
{
	if (!table)
		return;
	auto* definition = FCast<UWindowManagerDef> (table->getDefinition ());
	const int32 rows = countRows (definition && definition->isWorkspaces ());
	// With an unchanged count the selection stays. Otherwise rows may have shifted, and a kept
	// selection could name another item than the one the user picked.
	if (table->getRowCount () == rows)
		table->invalidate ();
	else
	{
		table->setRowCount (rows);
		table->deselectAll ();
	}
}

UWindow* UWindowManagerController::findOrganizerWindow ()
{
	return organizerWindowOf (static_cast<IController*> (this));
}

void UWindowManagerController::closeOrganizer ()
{
	// The close is posted because the caller is still handling a value change from a button in
	// that window, whose views must last until it returns.
	if (UWindow* window = findOrganizerWindow ())
		UWindow::postClose (window);
}

void UWindowManagerController::editNewRow (UMatrixView* table, int32 row)
{
	auto* definition = FCast<UWindowManagerDef> (table->getDefinition ());
	// Scrolling comes before getCellRect, since it can move the cell and the editor has to lie
	// over its final place. The other rows are deselected so that a following button acts on the
	// new row alone. The table must already contain the row.
	table->makeCellVisible (UWindowManagerDef::kNameColumn, row);
	table->deselectAll ();
	table->select (row);
	URect cell;
	if (definition && table->getCellRect (UWindowManagerDef::kNameColumn, row, cell))
		definition->editName (cell, row);
}

void UWindowManagerController::updateFrom (CmObject* sender, int32 message)
{
	// The manager that is going (it tells its dependents from its
	// destructor) is no longer the current one: never make a new one here.
	UWindowManager* current = UWindowManager::existing ();
	if (current && sender == current)
	{
		refreshList (layoutTable);
		refreshList (workspaceTable);
		if (UWindow* window = layoutTable ? layoutTable->getWindow () : nullptr)
			window->redraw ();
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value)
		return UValueContainer::updateFrom (sender, message);
	UWindowManager& manager = organizerManager ();
	const int32 tag = value->getTag ();
	// These values act on each change, not only on reaching their maximum: an option has to pass
	// on being switched off as well.
	const bool option = tag == kUseIDs || tag == kKeepOpen || tag == kProjectLayouts || tag == kOk ||
	                    tag == kAutoInstantiate;
	// Buttons act on their press, not on the release that follows.
	if (!option && value->getValue () != value->getMax ())
		return;
	const bool on = value->getValue () >= 1;
	switch (tag)
	{
	case kNewWorkspace:
	case kNewLayout:
	{
		const bool workspaces = tag == kNewWorkspace;
		UMatrixView* table = workspaces ? workspaceTable : layoutTable;
		if (!table)
			break;
		// The manager's change notification has refreshed the table.
		const int32 row = workspaces ? manager.newWorkspace (false) : manager.newLayout (false);
		if (row >= 0)
			editNewRow (table, row);
		break;
	}
	case kRemoveWorkspace:
	case kRemoveLayout:
	{
		const bool workspaces = tag == kRemoveWorkspace;
		UMatrixView* table = workspaces ? workspaceTable : layoutTable;
		if (!table)
			break;
		const std::vector<int32> rows = organizerSelectedRows (table);
		bool refused = false;
		// Goes from last to first: with rows 1 and 3 selected, removing 3 leaves row 1 in place.
		// Removing 1 first would move the other to row 2, and index 3 would then hit the wrong
		// entry.
		for (auto row = rows.rbegin (); row != rows.rend (); ++row)
		{
			if (!workspaces)
				manager.removeLayout (*row);
			else if (manager.getWorkspace (*row) == manager.getActiveWorkspace ())
				refused = true;
			else
				manager.removeWorkspace (*row);
		}
		// One alert for however many active rows were selected (there is
		// only one active workspace).
		if (refused)
			runAlert (getTranslatedLiteral ("The active workspace cannot be removed!"), 0, getTranslatedLiteral ("OK"));
		// The remaining rows may have new numbers, so the old selection is dropped, even when
		// nothing but the active workspace was selected and refused.
		table->setRowCount (countRows (workspaces));
		table->deselectAll ();
		break;
	}
	case kActivateWorkspace:
	case kRestoreLayout:
	{
		const bool workspaces = tag == kActivateWorkspace;
		UMatrixView* table = workspaces ? workspaceTable : layoutTable;
		const int32 row = table ? table->getFirstSelectedRow () : -1;
		if (row < 0)
			break;
		if (workspaces)
			manager.activateWorkspace (row);
		else
			manager.applyLayout (row);
		UValue* keepOpen = findValueByTag (kKeepOpen);
		if (keepOpen && keepOpen->getValue () == 0)
			closeOrganizer ();
		break;
	}
	case kUseIDs:
		manager.setUseLayoutIDs (on);
		// Only the workspace table shows IDs and greys its numbers by this option, so the layout
		// table needs no redraw.
		if (workspaceTable)
			workspaceTable->invalidate ();
		break;
	case kProjectLayouts:
		manager.setUseProjectLayouts (on);
		// The setting decides which layout list the manager hands out, so the table and the title
		// above it can only be refreshed after it is set.
		refreshList (layoutTable);
		showTitle ();
		break;
	case kOk:
		manager.updateMenus ();
		closeOrganizer ();
		break;
	case kLayoutToWorkspace:
		// The selected rows are copied once before the loop, so a refresh set off by a new
		// workspace does not change which layouts are taken.
		if (workspaceTable && layoutTable)
			for (int32 row : organizerSelectedRows (layoutTable))
				manager.layoutToWorkspace (row);
		break;
	case kWorkspaceToLayout:
		if (workspaceTable && layoutTable)
			for (int32 row : organizerSelectedRows (workspaceTable))
				manager.workspaceToLayout (row);
		break;
	case kAutoInstantiate:
		manager.setAutoInstantiate (on);
		break;
	default:
		break;
	}
}

//------------------------------------------------------------------------
// UWindowManagerDef
//------------------------------------------------------------------------
UWindowManagerDef::UWindowManagerDef (bool workspaces) : workspaces (workspaces) {}

bool UWindowManagerDef::getRowText (int32 row, String& text)
{
	UWindowManager& manager = organizerManager ();
	text.assign (workspaces ? manager.getWorkspaceName (row) : manager.getLayoutName (row));
	return !text.isEmpty ();
}

void UWindowManagerDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	UWindowManager& manager = organizerManager ();
	UWindowLayout* element = organizerElement (workspaces, row);
	const bool ids = manager.usesLayoutIDs ();
	auto drawText = [&] (const char16* text, URect r, bool right, bool grey) {
		if (!grey)
		{
			port.drawString (text, r, right ? 2 : 1, 0);
			return;
		}
		// The port goes on to draw with the same font, so the colour is put back after the grey
		// text.
		UFont font (port.getFont ());
		const UColor kept = font.getColor ();
		font.setColor (UColor (kOrganizerGray50));
		port.setFont (font);
		port.drawString (text, r, right ? 2 : 1, 0);
		font.setColor (kept);
		port.setFont (font);
	};
	switch (column)
	{
	case kNumberColumn:
	{
		if (workspaces && element && element == manager.getActiveWorkspace ())
		{
			port.setBrush (UBrush (kOrganizerLightBlue));
			port.drawRect (URect (cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1));
		}
		String number;
		// Counts from 1 as the commands do: row 0 shows "1". For workspaces the number turns grey
		// while IDs are in use, because "Workspace 1" then goes by ID and not by position.
		number.format ("%d", (int)(row + 1));
		number.toWideString ();
		drawText (number.text16 (), URect (cell.left, cell.top, cell.right - 3, cell.bottom), true, workspaces && ids);
		break;
	}
	case kNameColumn:
	{
		String text;
		getRowText (row, text);
		text.toWideString ();
		drawText (text.text16 (), URect (cell.left + 3, cell.top, cell.right, cell.bottom), false, false);
		break;
	}
	case kLockedColumn:
	{
		if (!element)
			break;
		URect box (cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2);
		// Takes the width from the height to make the box square: a cell 16 high gives 16 - 2 - 2
		// = 12 each way, whatever the column's width.
		box.right = box.left + box.getHeight ();
		port.setPen (UPen (kOrganizerBlack));
		UScheme* scheme = view ? view->getScheme () : nullptr;
		port.setBrush (scheme ? scheme->getBrush (kOrganizerListBack) : UBrush (1));
		port.drawRect (box);
		port.frameRect (box);
		if (element->isLocked ())
		{
			box = URect (box.left + 2, box.top + 2, box.right - 2, box.bottom - 2);
			port.setPen (UPen (UColor (kOrganizerBlue), 2, false));
			port.moveTo (UPoint (box.left, box.top));
			port.lineTo (UPoint (box.right, box.bottom));
			port.moveTo (UPoint (box.right, box.top));
			port.lineTo (UPoint (box.left, box.bottom));
		}
		break;
	}
	case kIdColumn:
	{
		if (!element)
			break;
		String text;
		// An ID of -1 means none: it is drawn as "-" while IDs are in use and left blank
		// otherwise. A set ID stays visible when IDs are off, but in grey, the reverse of the
		// number column.
		if (element->getId () >= 0)
			text.format ("%d", (int)element->getId ());
		else if (ids)
			text.assign ("-");
		text.toWideString ();
		if (!text.isEmpty ())
			drawText (text.text16 (), URect (cell.left + 3, cell.top, cell.right, cell.bottom), false, !ids);
		break;
	}
	default:
		break;
	}
}

bool UWindowManagerDef::editCell (const URect& cell, int32 column, int32 row, bool byKeyboard)
{
	if (row < 0)
		return false;
	UController* controller = UController::instance ();
	// The call does not tell a single click from a double one, so the application's controller is
	// asked. Without a controller no click counts as double.
	const bool doubleClick = controller && controller->isDoubleClick ();
	UWindowManager& manager = organizerManager ();
	switch (column)
	{
	case kNumberColumn:
		if (!byKeyboard && doubleClick)
			activateRow (row);
		break;
	case kNameColumn:
		if (byKeyboard || doubleClick)
			editName (URect (cell.left + 3, cell.top, cell.right, cell.bottom), row);
		break;
	case kLockedColumn:
		// The click toggles the locks of the selected rows and does nothing
		// more: it never opens the ID menu of the column beside it.
		if (!byKeyboard && view)
			for (int32 selected : organizerSelectedRows (view))
			{
				if (workspaces)
					manager.toggleWorkspaceLock (selected);
				else
					manager.toggleLayoutLock (selected);
			}
		if (view)
			view->invalidate ();
		break;
	case kIdColumn:
		if (!byKeyboard && manager.usesLayoutIDs ())
			chooseId (cell, row);
		break;
	default:
		break;
	}
	return true;
}

void UWindowManagerDef::chooseId (const URect& cell, int32 row)
{
	UWindowLayout* element = organizerElement (workspaces, row);
	if (!element || !view)
		return;
	auto menu = adoptPtr (new UMenu);
	menu->appendItem (getTranslatedLiteral ("Undefined"), 0, nullptr);
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	for (int32 n = 1; n <= 9; n++)
	{
		String text;
		text.format ("%d", (int)n);
		text.toWideString ();
		menu->appendItem (text.text16 (), n, nullptr);
	}
	const int32 id = element->getId ();
	// The popup works with item positions, not tags: 0 is "Undefined", 1 the separator and 2 to 10
	// the digits. ID 3 is therefore checked at 3 + 1 = 4, no ID (-1) at 0, and an ID outside 1 to
	// 9 checks nothing.
	const int32 checked = id == -1 ? 0 : (id >= 1 && id <= 9 ? id + 1 : -1);
	UPoint where (cell.left, cell.bottom);
	view->localToScreen (where);
	UMenuItem* chosen = nullptr;
	const int32 k = menu->popup (where, checked, nullptr, UMenu::kNoMark, &chosen);
	// A dismissed menu has to be told apart from "Undefined", which is position 0 and clears the
	// ID; here the ID stays as it was.
	if (k < 0 || !chosen)
		return;
	// Reverses the mapping above: position 4 gives ID 3, and position 0 gives -1.
	element->setId (k - 1);
	UWindowManager& manager = organizerManager ();
	// The Workspaces menus bind their items to commands by ID, so they are rebuilt as soon as one
	// changes.
	manager.updateMenus ();
	manager.setModified ();
}

bool UWindowManagerDef::handleKey (const UKeyCode& key)
{
	switch (key.virtualKey)
	{
	case kVKeyReturn:
	case kVKeyEnter:
	{
		// Return is taken even when no row is selected. Escape posts the close but answers false,
		// so that key is not reported as handled.
		const int32 row = view ? view->getFirstSelectedRow () : -1;
		if (row >= 0)
			activateRow (row);
		return true;
	}
	case kVKeyEscape:
		closeOrganizer ();
		return false;
	default:
		return false;
	}
}

void UWindowManagerDef::closeOrganizer ()
{
	UWindow* window = view ? view->getWindow () : nullptr;
	if (window)
		UWindow::postClose (window);
}

void UWindowManagerDef::activateRow (int32 row)
{
	UWindowManager& manager = organizerManager ();
	if (workspaces)
		manager.activateWorkspace (row);
	else
		manager.applyLayout (row);
	if (!keepOpen || keepOpen->getValue () == 0)
	{
		closeOrganizer ();
		return;
	}
	// The organizer stays open from here on. The document window is redrawn at once to show the
	// new arrangement, and the organizer is activated last so that the user can go on working in
	// it.
	UDesktop* desktop = UDesktop::instance ();
	if (UWindow* document = desktop ? desktop->findWindowByType (UWindow::kDocumentWindow) : nullptr)
	{
		document->collectUpdates (false);
		document->redraw ();
	}
	if (UWindow* organizer = view ? view->getWindow () : nullptr)
		organizer->activate (true);
}

void UWindowManagerDef::editName (const URect& cell, int32 row)
{
	if (!view)
		return;
	String text;
	getRowText (row, text);
	text.toWideString ();
	auto name = adoptPtr (new UStringValue (text.text16 ()));
	auto* edit = new UTextEdit (cell, 0, name.get (), nullptr, -1);
	if (UScheme* scheme = view->getScheme ())
	{
		edit->setFont (scheme->getFont (kOrganizerListFont));
		edit->setBackgroundColor (scheme->getBrush (kOrganizerListBack));
	}
	edit->setAlignment (1);
	// The tag carries the row to updateFrom, which gets nothing but the value: editing row 12
	// gives 1000 + 12 = 1012.
	editValue (name.get (), kNameEditTag + row, true, cell, edit);
}

void UWindowManagerDef::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UStringValue> (sender);
	const int32 tag = value ? value->getTag () : -1;
	// Tags 1000 to 1999 stand for rows 0 to 999; a value with another tag, or a sender that is no
	// string value, goes to the base class.
	if (!value || tag < kNameEditTag || tag > kNameEditTag + 999)
		return UMatrixDef::updateFrom (sender, message);
	const int32 row = tag - kNameEditTag;
	UWindowManager& manager = organizerManager ();
	if (UWindowLayout* element = organizerElement (workspaces, row))
	{
		String text (value->getText ());
		text.toWideString ();
		element->setName (text.text16 ());
		// The menus show workspace names in their items, so a new name needs a rebuild.
		manager.updateMenus ();
		manager.setModified ();
	}
}
