/*
 * Implements the dialog for the user's own marker attributes: a three-column table and four button
 * values on top of the attribute settings. openUserAttributesDialog creates the controller, whose
 * createView supplies the matrix view for the template; the table definition then draws and edits
 * rows straight from the settings. Edits, additions and removals are submitted as commands with
 * the settings' root, while storing and restoring defaults call the settings directly. The
 * definition is a dependent of the settings and re-reads the row count when they send an update.
 */
#include "editors/markers/puserattributecontroller.h"

#include "components/applicationservices.h"
#include "core/classfactory.h"
#include "model/commands/mcommand.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/muserattributecommands.h"
#include "model/tempo/pmarkerattributes.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/menus/umenu.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uframe.h"
#include "ui/views/uscrollview.h"

#include <vector>

DEFINE_FCLASS (UUserAttributesMaxtrixDef, &UMatrixDef::metaClass, 0);
MetaClass PUserAttributeController::metaClass (
    "PUserAttributeController", [] () -> FUnknown* { return static_cast<FObject*> (new PUserAttributeController); },
    nullptr, &UDialogController::metaClass, 0);

namespace
{

constexpr int32 kNameEditTag = 1;
// Lines, a selection of several rows, cell focus, keyboard selection.
constexpr uint64 kAttributeTableStyle = UScrollView::kTitle | UScrollView::kVScroll | UMatrixView::kHLines | UMatrixView::kVLines | UMatrixView::kSelect |
                                        UMatrixView::kCellFocus | UMatrixView::kKeySelection;

} // namespace

// ---- UUserAttributesMaxtrixDef ----

UUserAttributesMaxtrixDef::UUserAttributesMaxtrixDef (PMarkerAttributeSettings* settings)
: settings (IPtr<PMarkerAttributeSettings>::share (settings))
{
	// Changes to the settings arrive in updateFrom through this entry; the destructor takes it out
	// again, so the settings keep no pointer to a dead object.
	if (settings)
		settings->addDependent (this);
}

UUserAttributesMaxtrixDef::UUserAttributesMaxtrixDef (const UUserAttributesMaxtrixDef& other)
: UMatrixDef (other), settings (other.settings)
{
	// The dependency belongs to the object, not to the shared settings pointer, so a copy has to
	// register itself to balance its own removeDependent.
	if (settings)
		settings->addDependent (this);
}

UUserAttributesMaxtrixDef::~UUserAttributesMaxtrixDef ()
{
	if (settings)
		settings->removeDependent (this);
}

// Rows number the user's attributes alone, which the true argument asks for. definitionAt counts
// the built-in ones first, so its callers add kBuiltInCount to the row.
const char8* UUserAttributesMaxtrixDef::idStringOf (int32 row) const
{
	return settings && row >= 0 ? settings->getIDStringAt (row, true) : nullptr;
}

void UUserAttributesMaxtrixDef::refresh ()
{
	if (!view || !settings)
		return;
	view->setRowCount (settings->countAttributes (true));
	view->invalidateRow (-1);
}

void UUserAttributesMaxtrixDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	PMarkerAttributeDef* def = settings ? settings->definitionAt (row + PMarkerAttributeSettings::kBuiltInCount) : nullptr;
	if (!def)
		return;
	String text;
	int32 align = 1;
	URect r (cell.left + 3, cell.top, cell.right - 3, cell.bottom);
	switch (column)
	{
	case 0:
		text.format ("%d", (int)(row + 1));
		align = 2;
		break;
	case 1: text = def->getName (); break;
	case 2: text.assign (markerAttributeTypeName (def->getType ()) ? markerAttributeTypeName (def->getType ()) : u""); break;
	default: return;
	}
	text.toWideString ();
	port.drawString (text.text16 () ? text.text16 () : u"", r, align, 0);
}

// The command names the attribute by its ID string rather than by row, so it does not depend on
// the attribute's place in the table. A row without an ID or a type outside 0 to 2 is ignored.
void UUserAttributesMaxtrixDef::chooseType (int32 row, int32 type)
{
	const char8* id = idStringOf (row);
	if (!id || type < 0 || type > 2)
		return;
	auto command = IPtr<MChangeUserAttributeTypeCommand>::adopt (new MChangeUserAttributeTypeCommand (id, type, settings.get ()));
	command->submit (getTranslatedLiteral ("Change Marker Attribute Type"), settings->getRoot ());
	if (view)
		view->invalidateRow (row);
}

void UUserAttributesMaxtrixDef::rename (int32 row, const char16* name)
{
	const char8* id = idStringOf (row);
	if (!id || !name || !name[0])
		return;
	auto command = IPtr<MChangeUserAttributeNameCommand>::adopt (new MChangeUserAttributeNameCommand (id, name, settings.get ()));
	command->submit (getTranslatedLiteral ("Change Marker Attribute Name"), settings->getRoot ());
	if (view)
		view->invalidateRow (row);
}

// The type is chosen from a popup and takes effect at once; the name opens a text field whose
// result comes back through updateFrom. The number column has nothing to edit.
bool UUserAttributesMaxtrixDef::editCell (const URect& cell, int32 column, int32 row, bool byKeyboard)
{
	PMarkerAttributeDef* def = settings ? settings->definitionAt (row + PMarkerAttributeSettings::kBuiltInCount) : nullptr;
	if (!def)
		return true;
	if (column == 2)
	{
		if (byKeyboard)
			return false;
		UMenu menu;
		// Each item's tag equals its type, so the popup's answer can go to chooseType unchanged:
		// the third entry gives 2.
		for (int32 type = 0; type <= 2; type++)
			menu.appendItem (markerAttributeTypeName (type), type, nullptr);
		UPoint where (cell.left, cell.bottom);
		if (view)
			view->localToScreen (where);
		const int32 chosen = menu.popup (where, def->getType (), nullptr, UMenu::kNoMark, nullptr, nullptr);
		// A cancelled popup changes nothing.
		if (chosen >= 0 && chosen <= 2)
			chooseType (row, chosen);
		return true;
	}
	if (column == 1)
	{
		// Remembered for updateFrom, because the focus may be on another row by the time the new
		// name arrives.
		editedRow = row;
		auto value = IPtr<UStringValue>::adopt (new UStringValue (def->getName ().text16 ()));
		auto* edit = new UTextEdit (cell, 0, value.get (), nullptr, -1);
		edit->setAlignment (1);
		editValue (value.get (), kNameEditTag, true, cell, edit);
	}
	return true;
}

// Sorts out three kinds of sender: the name field, the settings, and the rest, which goes to the
// base class. Tag and target object are both compared, so a string value of another owner with the
// same tag is not taken for a name.
void UUserAttributesMaxtrixDef::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UStringValue> (sender);
	if (value && value->getTag () == kNameEditTag && value->getTargetObject () == this && view && settings)
	{
		const int32 row = editedRow >= 0 ? editedRow : view->getFocusRow ();
		String text (value->getText ());
		text.toWideString ();
		if (!text.isEmpty ())
			rename (row, text.text16 ());
		else if (PMarkerAttributeDef* def = settings->definitionAt (row + PMarkerAttributeSettings::kBuiltInCount))
			value->setText (def->getName ().text16 ()); // an empty name puts the old one back
		return;
	}
	if (settings && sender == settings.get ())
	{
		refresh ();
		return;
	}
	UMatrixDef::updateFrom (sender, message);
}

void UUserAttributesMaxtrixDef::setupColors ()
{
	setColorByName (UMatrixView::kBackColor, "mbCommonMvBackColor");
	setColorByName (UMatrixView::kSelectColor, "mbResultMvSelectColor");
	setColorByName (UMatrixView::kFocusColor, "mbCommonMvFocusColor");
	setColorByName (UMatrixView::kLineColor1, "mbCommonMvLine1Color");
	setColorByName (UMatrixView::kForeColor, "mbCommonMvForeColor");
	setColorByName (UMatrixView::kSelectTextColor, "mbCommonMvSelectTextColor");
	setColorByName (UMatrixView::kSortedTextColor, "mbCommonMvSortedTextColor");
}

bool UUserAttributesMaxtrixDef::isRowSelected (int32 row)
{
	return view && view->isRowSelected (row);
}

// The base class has to take the view first, as refresh works through it. A new view gets its row
// count at once; with a null one refresh returns early.
void UUserAttributesMaxtrixDef::setView (UMatrixView* newView)
{
	UMatrixDef::setView (newView);
	refresh ();
}

// ---- PUserAttributeController ----

PUserAttributeController::PUserAttributeController (PMarkerAttributeSettings* settings)
: UDialogController ("MarkerUserAttributes", nullptr), definition (IPtr<UUserAttributesMaxtrixDef>::adopt (new UUserAttributesMaxtrixDef (settings))),
  settings (settings)
{
	addBoolValue (this, kAddButton, "AddButton");
	addBoolValue (this, kRemoveButton, "RemoveButton");
	addBoolValue (this, kStoreDefaultsButton, "StoreDefaultsButton");
	addBoolValue (this, kRestoreDefaultsButton, "RestoreDefaultsButton");
}

PUserAttributeController::PUserAttributeController (const PUserAttributeController& other)
: UDialogController (other), definition (other.definition), settings (other.settings)
{
}

PUserAttributeController::~PUserAttributeController () = default;

UMatrixView* PUserAttributeController::getView () const
{
	return definition ? definition->getView () : nullptr;
}

// Supplies the table for the node named "AttributeMatrix" only; a failed cast or another name goes
// to the base class.
CmObject* PUserAttributeController::createView (CmObject* element, CmObject* description)
{
	auto* skinElement = dynamic_cast<USkinElement*> (element);
	auto* node = skinElement ? dynamic_cast<FViewNode*> (skinElement->getNode ()) : nullptr;
	if (!node || node->name != "AttributeMatrix")
		return FController::createView (element, description);
	auto columns = IPtr<UColumnList>::adopt (new UColumnList (UColumnList::kTranslate));
	columns->addColumn (20, u"#", 20);
	columns->addColumn (150, u"Name", 150);
	// Wide enough for every type name ("Yes/No" clipped at the title's width).
	columns->addColumn (72, u"Type", 72);
	int32 edges[4];
	node->getRect (edges);
	// Without this extra count, the view's release would use up the reference the controller's own
	// pointer relies on.
	definition->addRef (); // the view's own
	auto* view = new UMatrixView (URect (edges[0], edges[1], edges[2], edges[3]), kAttributeTableStyle, definition.get (),
	                              columns.get (), -1, 0);
	view->setRowHeight (16);
	view->setSizeMode (0xF00);
	String empty (getTranslatedLiteral ("No user attributes"));
	empty.toWideString ();
	view->setEmptyText (empty.text16 ());
	return view;
}

void PUserAttributeController::refreshTable ()
{
	if (definition)
		definition->refresh ();
}

void PUserAttributeController::addAttribute ()
{
	if (!settings)
		return;
	String name (getTranslatedLiteral ("New Attribute"));
	settings->makeUniqueName (name);
	name.toWideString ();
	auto command = IPtr<MAddUserAttributeCommand>::adopt (new MAddUserAttributeCommand (name.text16 (), kMarkerAttributeText, settings));
	command->submit (getTranslatedLiteral ("Add Marker Attribute"), settings->getRoot ());
	refreshTable ();
	// Relies on new attributes being added at the end: going from three rows to four, row 3 is
	// selected. The refresh above comes first so that the row count includes the new one.
	if (UMatrixView* view = getView ())
	{
		view->deselectAll ();
		if (view->getRowCount () > 0)
			view->selectRow (view->getRowCount () - 1);
	}
}

void PUserAttributeController::removeSelectedAttributes ()
{
	UMatrixView* view = getView ();
	if (!settings || !view)
		return;
	// The IDs are gathered before anything is removed, because rows move up as attributes go.
	std::vector<String> ids;
	for (int32 row = 0; row < view->getRowCount (); row++)
		if (view->isRowSelected (row))
			if (const char8* id = settings->getIDStringAt (row, true))
				ids.emplace_back (id);
	if (ids.empty ())
		return;
	int32 first = view->getFirstSelectedRow ();
	// One macro holds all the removals, so they are submitted as a single step.
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	for (const String& id : ids)
		macro->addCommand (new MRemoveUserAttributeCommand (id.text8 (), settings));
	macro->submit (getTranslatedLiteral (ids.size () == 1 ? "Remove Marker Attribute" : "Remove Marker Attributes"),
	               settings->getRoot ());
	refreshTable ();
	// Keeps the selection near its old place. With five rows and rows 3 and 4 removed, first is 3,
	// which no longer exists, and becomes 2; with no rows left it becomes -1 and nothing is
	// selected.
	if (first < 0 || first >= view->getRowCount ())
		first = view->getRowCount () - 1;
	view->deselectAll ();
	if (first >= 0)
		view->selectRow (first);
	notifyChanged (kChanged);
}

void PUserAttributeController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || indexOfValue (value) < 0)
		return UDialogController::updateFrom (sender, message);
	// A button acts only when its value is at the maximum; an update caused by the reset to 0
	// below ends here, so the action does not run again.
	if (value->getValue () != value->getMax ())
		return;
	switch (value->getTag ())
	{
	case kAddButton: addAttribute (); break;
	case kRemoveButton: removeSelectedAttributes (); break;
	case kStoreDefaultsButton:
		if (settings)
			settings->storeUserAttributeDefaults ();
		break;
	case kRestoreDefaultsButton:
		if (settings)
		{
			settings->restoreUserAttributeDefaults (true);
			refreshTable ();
			notifyChanged (kChanged);
		}
		break;
	default: break;
	}
	// Back to 0, so that the next press is a change to the maximum again.
	value->setValue (0);
}

UWindow* openUserAttributesDialog (PMarkerAttributeSettings* settings)
{
	if (!settings)
		return nullptr;
	auto controller = IPtr<PUserAttributeController>::adopt (new PUserAttributeController (settings));
	UBaseView* content = UIWizard::current ().createTemplateView ("MarkerUserAttributes", static_cast<IController*> (controller.get ()));
	if (!content)
		return nullptr;
	const URect frame = content->getFrame ();
	// The panel takes the content's size from a fixed corner: content of 300 by 200 gives a panel
	// from 140, 140 to 440, 340.
	auto* window = new UPanel (URect (140, 140, 140 + frame.getWidth (), 140 + frame.getHeight ()), UWindow::kPanelStyle,
	                           getTranslatedLiteral ("User Attributes"));
	window->addView (content);
	window->setController (static_cast<IController*> (controller.get ()));
	// The creation reference becomes the open window's own.
	window->open ();
	return window;
}
