/*
 * Runs the column chooser as a loop of notifications. setUp pairs the edited list with its
 * counterpart and adds the named values; while the template is built, createView supplies the
 * matrix over the edited list. From then on the matrix reports clicks and selections through
 * UColumnsDef, the buttons and the width field arrive in updateFrom, and both end in changes to
 * the edited list, which notifies the controller so that the matrix repaints. OK and Cancel settle
 * the two lists first and close the window afterwards.
 */
#include "ui/controls/ucolumnscontroller.h"

#include "core/bitset.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucheckbox.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "values/uvalue.h"
#include "ui/views/umodaldialog.h"

#include <cstring>

DEFINE_FCLASS (UColumnsDef, &UMatrixDef::metaClass, 1);
// No empty controller exists: the record makes none.
MetaClass UColumnsController::metaClass ("UColumnsController", nullptr, nullptr, &UValueContainer::metaClass, 1);

// The names are the link to the code: "columns" is what createView looks for, the button and edit
// names match the values added in setUp, and the template's own name must equal kTemplateName.
// Renaming one side alone leaves that control unbound.
const char8* const UColumnsController::kTemplateText =
    "<template name=\"chooseColumnsDlg\" title=\"Choose Columns\"> <col style=\"equalsize\"> <decor "
    "style=\"dialogframe\"> <col> <row><label title=\"Select the columns you want to display.\"/></row> <row> <view "
    "name=\"columns\" size=\"0,0,200,300\"/> <col margin=\"0\" style=\"equalsize\"> <button name=\"up\" title=\"Move "
    "Up\"/> <button name=\"down\" title=\"Move Down\"/> <button name=\"show\" title=\"Show\"/> <button name=\"hide\" "
    "title=\"Hide\"/> </col> </row> <row> <label title=\"Width of selected column (in pixels):\"/> <edit "
    "name=\"width\" style=\"border\" size=\"0,0,40,0\"/> </row> </col> </decor> <align style=\"right\" "
    "attach=\"all\"> <row attach=\"bottom left right\" margin=\"0\"> <button name=\"ok\" title=\"OK\" "
    "attach=\"right\"/> <button name=\"cancel\" title=\"Cancel\" attach=\"right\"/> </row> </align> </col> "
    "</template>";

namespace {

constexpr int32 kBoxSize = UCheckBoxBase::kBoxSize;
// Taken off on all four sides, which leaves a 7 x 7 cross in the 13 x 13 box.
constexpr int32 kCrossInset = 3;
constexpr int32 kHideableCrossColor = 13;
constexpr int32 kFixedCrossColor = 21;
constexpr int32 kBoxElement = 7;
constexpr int32 kRowHeight = 16;

} // namespace

//--- UColumnsDef ---------------------------------------------------------------------

UColumn* UColumnsDef::columnAt (int32 row) const
{
	// Null once the controller has gone or for a row past the end; drawing and clicking both take
	// that as nothing to do.
	UColumnList* list = controller ? controller->getEditedList () : nullptr;
	return list ? list->columnAt (row) : nullptr;
}

void UColumnsDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	UColumn* c = columnAt (row);
	if (!c)
		return;
	if (column == 0)
	{
		UScheme* scheme = view ? view->getScheme () : UScheme::getDefault ();
		if (!scheme)
			return;
		// For the cell (0, 32, 20, 48) the halves are cut to whole pixels: left is 0 + 7 / 2 = 3
		// and top is 32 + 3 / 2 = 33, so the box is (3, 33, 16, 46).
		const int32 left = cell.left + (cell.getWidth () - kBoxSize) / 2;
		const int32 top = cell.top + (cell.getHeight () - kBoxSize) / 2;
		const URect box (left, top, left + kBoxSize, top + kBoxSize);
		scheme->drawElement (port, box, kBoxElement, nullptr);
		if (c->isVisible ())
		{
			const URect cross (box.left + kCrossInset, box.top + kCrossInset, box.right - kCrossInset,
			                   box.bottom - kCrossInset);
			scheme->drawCrossMark (port, cross,
			                       scheme->getColor (c->isHideable () ? kHideableCrossColor : kFixedCrossColor));
		}
	}
	else if (column == 1)
		port.drawString (c->getDisplayTitle ().text16 (), cell, kTextLeft, 0);
}

bool UColumnsDef::cellClicked (int32 row, int32 column, bool inside)
{
	// Keyboard moves report (row, -1, false): only clicks toggle.
	if (!inside || !controller || !columnAt (row))
		return false;
	UController* c = UController::instance ();
	// Without a UController there is no double click to ask about, and only the box column
	// toggles.
	if (column == 0 || (c && c->isDoubleClick ()))
		controller->toggleColumn (row);
	return true;
}

void UColumnsDef::rowSelected (int32 row)
{
	if (controller)
		controller->updateButtons (row);
}

//--- UColumnsController --------------------------------------------------------------

UColumnsController::UColumnsController (UColumnList& list, bool editOriginal) : editOriginal (editOriginal)
{
	setUp (list);
}

UColumnsController::UColumnsController (const UColumnsController& other)
: UValueContainer (), editOriginal (other.editOriginal)
{
	// Picks the caller's list, which is the edited one in one mode and the other one in the other.
	// The new backup or copy shows that list as it is now, so a cancel in the new controller goes
	// back to this moment.
	setUp (*(other.editOriginal ? other.editedList : other.otherList));
}

// Whichever way round the lists go, each ends up with one reference held here: the copy has it
// from new, the caller's list gets it from addRef. The destructor can therefore release both
// alike.
void UColumnsController::setUp (UColumnList& list)
{
	auto* copy = new UColumnList (list);
	if (editOriginal)
	{
		list.addRef ();
		editedList = &list;
		otherList = copy;
	}
	else
	{
		editedList = copy;
		list.addRef ();
		otherList = &list;
	}
	// Only the edited list is watched; changes to the other one need no repaint.
	editedList->addDependent (this);

	addBoolValue (this, kTagUp, "up");
	addBoolValue (this, kTagDown, "down");
	addBoolValue (this, kTagShow, "show");
	addBoolValue (this, kTagHide, "hide");
	addBoolValue (this, kTagOk, "ok");
	addBoolValue (this, kTagCancel, "cancel");
	addIntValue (0, 10000, this, kTagWidth, "width");
}

UColumnsController::~UColumnsController ()
{
	// Must come before the release below, which may destroy the matrix and with it the definition.
	// If the view tree still holds the matrix, its definition now finds no controller and draws
	// nothing.
	if (definition)
		definition->setController (nullptr);
	if (matrixView)
		matrixView->release ();
	// Taken off while the list is certain to exist, so that a caller's list that lives on does not
	// notify a dead controller.
	editedList->removeDependent (this);
	editedList->release ();
	otherList->release ();
}

int32 UColumnsController::getSelectedRow () const
{
	return matrixView ? matrixView->getFirstSelectedRow () : -1;
}

void UColumnsController::updateButtons (int32 row)
{
	UColumn* c = editedList->columnAt (row);
	if (!c)
		return;
	if (UValue* width = findValueByTag (kTagWidth))
		width->setValue (c->getWidth ());
	setEnabled (kTagShow, !c->isVisible ());
	setEnabled (kTagHide, c->isVisible ());
	// Up and down are judged by the matrix's selection and not by row, so the selection must
	// already have moved when this runs. With five columns, row 0 has no up and row 4, not being
	// below 5 - 1, has no down.
	const int32 selected = getSelectedRow ();
	setEnabled (kTagUp, c->isMovable () && selected > 0);
	setEnabled (kTagDown, c->isMovable () && selected < editedList->count () - 1);
}

// Show, hide and the box all come here, and it flips rather than sets. The two buttons do what
// they say because updateButtons enables only the one that fits the column's state.
void UColumnsController::toggleColumn (int32 row)
{
	UColumn* c = editedList->columnAt (row);
	if (!c || !c->isHideable ())
		return;
	BitSet visible;
	if (!editedList->getVisibleSet (visible))
		return;
	// The set is indexed by the column's number, not its row: after a move to the order 1, 0, 2,
	// row 0 toggles bit 1.
	visible.toggle (uint32 (c->getNumber ()));
	editedList->applyVisibleSet (visible);
	updateButtons (row);
}

CmObject* UColumnsController::createView (CmObject* element, CmObject*)
{
	auto* name = dynamic_cast<CmString*> (element);
	// Null for other names and for a second "columns", since the controller keeps track of a
	// single matrix.
	if (matrixView || !name || !name->text8 () || std::strcmp (name->text8 (), "columns") != 0)
		return nullptr;
	int32 r[4];
	USkinElement::rectOf (element, r);
	// These are the matrix's own two columns, box and title, not the list being edited.
	auto columns = IPtr<UColumnList>::adopt (new UColumnList (3));
	columns->addColumn (20, u"");
	columns->addColumn (100, u"");
	definition = new UColumnsDef (this);
	matrixView = new UMatrixView (URect (r[0], r[1], r[2], r[3]), kMatrixStyle, definition, columns.get (), 0, 0);
	matrixView->setRowHeight (kRowHeight);
	// Set once: the chooser moves, hides and sizes columns but never adds or removes one, so the
	// count holds for the whole run.
	matrixView->setRowCount (editedList->count ());
	// One reference for the view tree the builder adds it to, one kept.
	matrixView->addRef ();
	return matrixView;
}

bool UColumnsController::testCondition (const char8* name)
{
	return name && std::strcmp (name, "skipAddStandardButtons") == 0;
}

void UColumnsController::moveSelection (int32 step)
{
	const int32 from = getSelectedRow ();
	const int32 to = from + step;
	// from needs its own test: with nothing selected it is -1, and a step down would give a valid
	// looking 0. It also covers a missing matrix, for which getSelectedRow returns -1.
	if (from < 0 || to < 0 || to >= matrixView->getRowCount ())
		return;
	// A refused move (an unmovable neighbour) still selects the row.
	editedList->moveColumn (from, to);
	// After a successful move this follows the column to its new row, so pressing again carries
	// the same column further.
	matrixView->select (to);
}

void UColumnsController::closeDialog (bool confirmed)
{
	UDesktop* desktop = UDesktop::instance ();
	// Views built without a dialog have no such window; OK and Cancel have then still settled the
	// lists, and only the closing is skipped.
	UWindow* window = desktop ? desktop->findWindowByController (static_cast<IController*> (this)) : nullptr;
	if (!window)
		return;
	// The dialog's own buttons are these values: a standard dialog learns
	// from "modal ok" that it was confirmed.
	if (confirmed)
		window->handleMessage (IPtr<FMessage>::adopt (new FMessage ("modal ok")).get ());
	window->doClose ();
}

void UColumnsController::updateFrom (CmObject* sender, int32 message)
{
	if (sender == editedList)
	{
		// The controller's reference can keep the matrix alive outside a window, where there is
		// nothing to repaint.
		if (matrixView && matrixView->getWindow ())
			matrixView->invalidateRow (-1);
		return;
	}
	// The type test guards the unchecked cast below. Values are handled here entirely and are not
	// passed on to the base class.
	if (!sender || !sender->isTypeOf ("UValue", true))
		return UValueContainer::updateFrom (sender, message);
	auto* value = static_cast<UValue*> (sender);
	// For the buttons, a change back to 0 does nothing.
	const bool pressed = value->getValue () != 0;
	switch (value->getTag ())
	{
		case kTagOk:
			if (!pressed)
				break;
			// Needed only when a copy was edited; otherwise the caller's list already has every
			// change.
			if (!editOriginal)
				otherList->copyLayoutFrom (*editedList);
			closeDialog (true);
			break;
		case kTagCancel:
			if (!pressed)
				break;
			// The reverse of OK: an edited original gets its backup back, while an edited copy is
			// just left unused.
			if (editOriginal)
				editedList->copyLayoutFrom (*otherList);
			closeDialog (false);
			break;
		case kTagUp:
		case kTagDown:
			if (pressed && matrixView)
				moveSelection (value->getTag () == kTagUp ? -1 : 1);
			break;
		case kTagShow:
		case kTagHide:
			if (pressed && matrixView)
				toggleColumn (getSelectedRow ());
			break;
		case kTagWidth:
			if (matrixView)
				if (UColumn* c = editedList->columnAt (getSelectedRow ()))
					editedList->setColumnWidth (c->getNumber (), value->getValue ());
			break;
		default: break;
	}
}

int32 UColumnsController::handleControllerMessage (FMessage* message)
{
	// The list stays as edited, as after any close but OK and Cancel.
	if (message && message->hasId ("MsgCloseRequest"))
	{
		// No layout is copied either way: edits to the original remain, edits to a copy never
		// reach the caller's list.
		closeDialog (false);
		return -1;
	}
	return UValueContainer::handleControllerMessage (message);
}

//--- Running the dialog --------------------------------------------------------------

bool runChooseColumnsDialog (UColumnsController& controller)
{
	UIWizard& wizard = UIWizard::current ();
	UIDescription* description = wizard.getDescription ();
	// Looked up on each run, because the current skin may have changed since the last one. A
	// template of this name that is already there is used as it is.
	if (!description || !description->findTemplate (UColumnsController::kTemplateName))
		wizard.addTemplateText (UColumnsController::kTemplateText);
	return runTemplateDialog (UColumnsController::kTemplateName, static_cast<IController*> (&controller), 0, nullptr);
}
