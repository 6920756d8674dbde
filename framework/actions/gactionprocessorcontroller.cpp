/*
 * Backs the edit history window: a controller ties one undo history to named switch values that
 * skins can bind to, and a table model shows the history's steps as rows. Changes in the history
 * reach the controller, which refreshes the switch states and sends its own change messages on to
 * its dependents, among them the table. Clicks and arrow keys in the table go the other way,
 * ending in undo or redo calls on the history. The registered filters are shared by the whole
 * process, while the branch on show belongs to each controller.
 */
#include "framework/actions/gactionprocessorcontroller.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionbranchview.h"
#include "framework/actions/gactionprocessor.h"
#include "objects/cmcontainer.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/umatrixclient.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/desktop/uwindowfilters.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uscrollview.h"

#include <cstring>
#include <memory>

DEFINE_ABSTRACT_FCLASS (GActionFilterItem, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GActionProcessorController, &FController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GActionProcessorDef, &UMatrixDef::metaClass, 1);

namespace
{

// Being a function-local static, the list is built on first use, so items can be registered during
// static initialisation too. It holds one reference to each item, given back in removeFilterItems.
std::vector<GActionFilterItem*>& filterItems ()
{
	static std::vector<GActionFilterItem*> items; // owned
	return items;
}

// The order must match the tags that start at kFirstValueTag: entry i names the value with tag
// kFirstValueTag + i, which also sits at index i in the controller's values.
const char8* const kValueNames[] = {"activateSelected", "removeInactive", "branchesEnabled", "performUndo",
                                    "performRedo"};
constexpr int32 kFirstValueTag = GActionProcessorController::kActivateSelected;

constexpr const char8* kDialogTemplate = "UndoRedoDialog";

// The names in this text are bound to the code: the switches and the list are looked up through
// findValue, the condition through hasFeature, and "matrix" and "branches" in createView. Renaming
// one here means renaming it there as well.
const char8* const kBuiltInHistorySkin = R"(<skin><templates>
<template name="UndoRedoDialog" title="Edit History" style="panelstyle|sizable|sizegrip|rememberpos">
  <col margin="5" spacing="0" attach="all">
    <extensible name="branchesEnabled" size="0,0,580,300" style="bottom|resize|separator|no-defsize" base="UndoRedoMatrix" extension="UndoRedoBranches" attach="all"/>
    <if condition="hasFilters">
      <optmenu name="filterList" title="Filter" size="5,0,580,20" style="border|title" displaywidth="200" attach="bottom left"/>
      <view size="0,0,5,5"/>
    </if>
  </col>
</template>
<template name="UndoRedoMatrix"><view name="matrix" size="0,0,580,300" attach="all"/></template>
<template name="UndoRedoBranches" size="0,0,580,200">
  <col margin="0" spacing="0" attach="all">
    <row margin="2" spacing="5">
      <switch name="activateSelected" title="Activate Selected" size="0,0,0,20" style="button|rollover"/>
      <switch name="removeInactive" title="Remove Inactive" size="0,0,0,20" style="button|rollover"/>
    </row>
    <view name="branches" size="0,24,580,176" attach="all"/>
  </col>
</template>
</templates></skin>)";

// Table geometry and colours.
constexpr int32 kTableRowHeight = 16;
constexpr uint64 kTableStyle = 0x400018017ull;
constexpr uint64 kBranchesStyle = 0x18013ull;
constexpr int32 kTableFont = 11;
const UColor kUndoneTextColor (0xFF787878u); // grey 120, opaque

struct TableColumn
{
	const char8* title;
	int32 width;
	int32 minimum;
};
// Listed in the order of the TableColumns enum, because a column's position here is the index that
// getCellText and drawCell receive.
const TableColumn kTableColumns[] = {{"#", 20, 10}, {"Action", 150, 10}, {"Time", 80, 10}, {"State", 80, 10},
                                     {"Details", 250, 100}};

// The table's colour table by index, from the scheme's names.
const struct
{
	int32 index;
	const char8* name;
} kTableColors[] = {{0, "mbResultMvBackColor"},        {1, "mbResultMvForeColor"},
                    {2, "mbResultMvSelectColor"},      {3, "mbResultMvSelectTextColor"},
                    {4, "mbResultMvSortedTextColor"},  {5, "mbResultMvLine1Color"},
                    {6, "mbResultMvLine2Color"},       {7, "mbResultMvFocusColor"},
                    {10, "mbResultMvStripedRowColor"}};

enum TableColumns : int32
{
	kNumberColumn = 0,
	kActionColumn,
	kTimeColumn,
	kStateColumn,
	kDetailsColumn,
};
constexpr int32 kDescriptionTag = 4;

URect elementRect (CmObject* element)
{
	// Starts as zeros, so an element for which no rectangle is filled in gives an empty one.
	int32 r[4] = {};
	USkinElement::rectOf (element, r);
	return URect (r[0], r[1], r[2], r[3]);
}

} // namespace

//------------------------------------------------------------------------
GActionFilterItem::GActionFilterItem (CmObjectFilter* filter, bool owned, const char16* title)
: filter (filter), owned (owned), title (title ? title : u"")
{
}

// Deletes the filter only if it was registered as owned; otherwise it has to outlive this item,
// which keeps a bare pointer.
GActionFilterItem::~GActionFilterItem ()
{
	if (owned)
		delete filter;
}

//------------------------------------------------------------------------
GActionProcessorController::GActionProcessorController (GActionProcessor* newHistory, CmObjectFilter* ownFilter)
: filter (ownFilter)
{
	// The values must exist before updateStates runs below, since that uses the result of valueOf
	// without a null check.
	for (int32 i = 0; i < int32 (std::size (kValueNames)); i++)
	{
		auto* value = new UValue;
		value->setTag (kFirstValueTag + i);
		value->setTarget (this, kFirstValueTag + i, false);
		values.push_back (value);
	}
	// A filter passed in by the caller is fixed for the controller's life, so the user gets no
	// list to choose from.
	if (!filter && !filterItems ().empty ())
	{
		filterList = new UStringListValue;
		// Entry 0 means no filter, which shifts the registered items by one: the first item is
		// entry 1. The titles are copied here, so a controller that already exists doesn't list
		// items registered later.
		filterList->appendString (u"-");
		for (GActionFilterItem* item : filterItems ())
			filterList->appendString (item->getTitle ().text16 ());
		filterList->setValue (0);
		filterList->setTag (kFilterList);
		filterList->setTarget (this, kFilterList, false);
	}
	attach (newHistory);
	updateStates ();
}

GActionProcessorController::~GActionProcessorController ()
{
	// Leaving the history first means it can't notify a controller that is partly torn down.
	detach ();
	for (UValue* value : values)
	{
		// Other holders may keep the value alive after this release, so its pointer back to this
		// controller is cleared first.
		value->setTarget (nullptr, 0, false);
		value->release ();
	}
	if (filterList)
	{
		filterList->setTarget (nullptr, 0, false);
		filterList->release ();
	}
	delete filter;
}

// Expects history to be empty, as after detach; a history still held would lose its release. Null
// is accepted and leaves the controller without a history.
void GActionProcessorController::attach (GActionProcessor* newHistory)
{
	history = newHistory;
	if (history)
	{
		history->addRef ();
		history->addDependent (this);
	}
}

void GActionProcessorController::detach ()
{
	// The member is cleared before the old history is touched, so code reached from these calls
	// already sees no history. The reference goes last, as it may be the one keeping the object
	// alive.
	if (GActionProcessor* old = std::exchange (history, nullptr))
	{
		old->removeDependent (this);
		old->release ();
	}
}

void GActionProcessorController::setProcessor (GActionProcessor* newHistory, bool notify)
{
	if (newHistory == history)
		return;
	detach ();
	attach (newHistory);
	// A branch number has meaning only within its own history, so the selection falls back to
	// following the active branch.
	selectedBranch = -1;
	// With notify false neither the switch states nor the dependents are brought up to date; that
	// is then left to the caller.
	if (notify)
	{
		updateStates ();
		notifyChanged (kStructureChanged);
	}
}

UValue* GActionProcessorController::valueOf (int32 tag) const
{
	const int32 index = tag - kFirstValueTag;
	return index >= 0 && index < int32 (values.size ()) ? values[size_t (index)] : nullptr;
}

int32 GActionProcessorController::getShownBranch () const
{
	// A selection of -1 means "follow the active branch", so the result changes by itself when the
	// history activates another one.
	if (selectedBranch >= 0)
		return selectedBranch;
	return history ? history->getActiveBranch () : 0;
}

bool GActionProcessorController::isShowingActiveBranch () const
{
	// Gates the actions that move through the history and the drawing of the execution line: both
	// make sense only on the active path. Without a history it is true.
	return !history || getShownBranch () == history->getActiveBranch ();
}

void GActionProcessorController::setSelectedBranch (int32 n)
{
	// The active branch is stored as -1 rather than by number. With branch 2 active, selecting 2
	// stores -1, and the view then follows if branch 0 becomes active later.
	if (n < 0 || (history && n == history->getActiveBranch ()))
		n = -1;
	if (n == selectedBranch)
		return;
	selectedBranch = n;
	updateStates ();
	notifyChanged (kSelectionChanged);
}

CmObjectFilter* GActionProcessorController::getCurrentFilter () const
{
	if (filter)
		return filter;
	if (!filterList)
		return nullptr;
	// Undoes the shift made by the "-" entry: list value 2 gives items[1], and value 0 gives -1
	// and so no filter. The upper check covers items removed since the list was filled.
	const int32 index = filterList->getValue () - 1;
	const auto& items = filterItems ();
	return index >= 0 && index < int32 (items.size ()) ? items[size_t (index)]->getFilter () : nullptr;
}

void GActionProcessorController::updateStates ()
{
	valueOf (kActivateSelected)->setEnabled (!isShowingActiveBranch ());
	// A missing history counts as a single branch, which leaves the switch disabled.
	valueOf (kRemoveInactive)->setEnabled ((history ? history->countBranches () : 1) > 1);
	valueOf (kBranchesEnabled)->setValue (GActionProcessor::isUndoBranchesEnabled () ? 1 : 0);
}

UValue* GActionProcessorController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	// This is null when the controller was built with its own filter or with no items registered.
	if (std::strcmp (name, "filterList") == 0)
		return filterList;
	for (int32 i = 0; i < int32 (std::size (kValueNames)); i++)
		if (std::strcmp (name, kValueNames[i]) == 0)
			return values[size_t (i)];
	return nullptr;
}

bool GActionProcessorController::hasFeature (const char8* name) const
{
	if (!name)
		return false;
	// Tests the same two things as the constructor, so that the skin shows the list only where
	// there is a value behind it.
	if (std::strcmp (name, "hasFilters") == 0)
		return !filter && !filterItems ().empty ();
	if (std::strcmp (name, "showBranches") == 0)
		return GActionProcessor::isUndoBranchesEnabled ();
	return false;
}

int32 GActionProcessorController::handleControllerMessage (FMessage* message)
{
	if (message && message->hasId ("ModelCompare"))
	{
		FUnknown* model = message->getObject ("Model");
		// Objects are compared by address. The cast goes through CmObject, the type showHistory
		// passes in, because an object with several bases can have more than one FUnknown address.
		return model && history && model == static_cast<FUnknown*> (static_cast<CmObject*> (history)) ? 1 : 0;
	}
	return FController::handleControllerMessage (message);
}

bool GActionProcessorController::confirmBranchRemoval ()
{
	const String continueText (getTranslatedLiteral ("Continue"));
	const String cancelText (getTranslatedLiteral ("Cancel"));
	const String message (getTranslatedLiteral ("This will remove all inactive redo branches.\n\nDo you want to continue?"));
	// Any result other than 1 counts as a refusal, so nothing is removed unless the first button
	// is chosen.
	return runAlert (message.text16 (), 1, continueText.text16 (), cancelText.text16 ()) == 1;
}

const char8* GActionProcessorController::getBuiltInSkinText ()
{
	return kBuiltInHistorySkin;
}

// One window per history: if one is open it is activated and the call succeeds without creating a
// controller. A null history fails.
bool GActionProcessorController::showHistory (GActionProcessor* history, UView* parent)
{
	if (!history)
		return false;
	if (UDesktop* desktop = UDesktop::instance ())
	{
		UWindowModelFilter byModel ("Model", static_cast<CmObject*> (history), true);
		if (UWindow* open = desktop->findWindow (byModel))
		{
			open->activate ();
			return true;
		}
	}
	// The window keeps the controller; the creation reference goes here.
	auto controller = adoptPtr (new GActionProcessorController (history, nullptr));
	return controller->openWindow (parent, nullptr);
}

bool GActionProcessorController::openWindow (UView* parent, const char8* templateName)
{
	UIWizard& wizard = UIWizard::current ();
	if (!templateName)
	{
		templateName = kDialogTemplate;
		// The built-in text is added only if the current skin has no such template, so a skin's
		// own dialog takes precedence and the text isn't added again while the template can be
		// found.
		UIDescription* skin = wizard.getDescription ();
		if (!skin || !skin->findTemplate (kDialogTemplate))
			wizard.addSkinText (kBuiltInHistorySkin);
	}
	auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView (templateName, static_cast<IController*> (this)));
	if (!view)
		return false;
	// The parent's name is appended to the template's title, for instance "Edit History - Song"
	// for a parent named Song.
	if (parent && !parent->getName ().isEmpty ())
	{
		String title (view->getName ());
		title.append (ConstString (u" - "));
		title.append (parent->getName ());
		view->setName (title.text16 ());
	}
	UWindow* window = view->setWindowType (UBaseView::kPanel, true, true);
	if (!window)
		return false;
	// The parent may itself be a window or a view inside one. If neither yields an owner, the
	// desktop takes the window.
	UWindow* owner = parent ? FCast<UWindow> (parent) : nullptr;
	if (parent && !owner)
		owner = parent->getWindow ();
	if (owner)
		owner->addChildWindow (window);
	else if (UDesktop* desktop = UDesktop::instance ())
		desktop->addChildWindow (window);
	return true;
}

// Called with the name of a view element from the skin. Names other than the two known here give
// null, as does an element that is not a string.
CmObject* GActionProcessorController::createView (CmObject* element, CmObject* description)
{
	auto* name = FCast<CmString> (element);
	if (!name || !name->text8 ())
		return nullptr;
	if (std::strcmp (name->text8 (), "matrix") == 0)
	{
		auto columns = adoptPtr (new UColumnList (2));
		for (const TableColumn& column : kTableColumns)
		{
			// The "#" heading is a symbol, not a word, so it is kept out of the translation
			// lookup.
			const bool translated = std::strcmp (column.title, "#") != 0;
			const String title (translated ? getTranslatedLiteral (column.title) : ConstString (column.title));
			columns->addColumn (column.width, title.text16 (), column.minimum, UColumnList::kOptionUntranslated);
		}
		auto* table = new GActionProcessorDef (this);
		auto* matrix = new UMatrixView (elementRect (element), kTableStyle, table, columns.get (), 0, 0);
		matrix->setRowHeight (kTableRowHeight);
		table->setupColors ();
		table->setView (matrix);
		return matrix;
	}
	if (std::strcmp (name->text8 (), "branches") == 0)
	{
		// The frame places the scroll view in its parent; the map inside starts at 0,0 because its
		// coordinates are relative to the scroll view.
		const URect frame = elementRect (element);
		auto* map = new GActionBranchView (this, URect (0, 0, frame.getWidth (), frame.getHeight ()));
		auto* scroll = new UScrollView (frame, kBranchesStyle, map, 0);
		if (UScheme* scheme = UDelegatingScheme::current ())
			scroll->setBackground (scheme->getBrush (28));
		return scroll;
	}
	return nullptr;
}

// Receives both the history's changes and those of the values created in the constructor, told
// apart by the sender. Switch values act on a non-zero value, so the return to 0 that ends a pulse
// does no undo or redo.
void GActionProcessorController::updateFrom (CmObject* sender, int32 message)
{
	if (sender && history && sender == static_cast<CmObject*> (history))
	{
		if (history->getFlags () & GActionProcessor::kMultiStep)
			return; // the operation's end brings one update
		// A new step lands on the active branch, so a view of another branch is brought back to
		// it. Dependents hear of the selection first and of the history change after it.
		if (message == GHistoryChange::kAdded && selectedBranch != -1)
		{
			selectedBranch = -1;
			updateStates ();
			notifyChanged (kSelectionChanged);
		}
		updateStates ();
		notifyChanged ((history->getFlags () & GActionProcessor::kShapeChanged) ? kStructureChanged : kOtherChange);
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value)
	{
		FController::updateFrom (sender, message);
		return;
	}
	if (value == filterList)
	{
		notifyChanged (kFilterChanged);
		return;
	}
	const bool on = value->getValue () != 0;
	switch (value->getTag ())
	{
		case kActivateSelected:
			// Once the chosen branch is the active one, the selection returns to -1. If the
			// history refuses, the selection stays and the same branch remains on show.
			if (on && selectedBranch != -1 && history && history->setActiveBranch (selectedBranch))
			{
				selectedBranch = -1;
				updateStates ();
				notifyChanged (kSelectionChanged);
			}
			break;
		case kRemoveInactive:
			if (on && history && history->countBranches () > 1)
			{
				if (!confirmBranchRemoval ())
					break;
				history->pruneBranches ();
			}
			break;
		case kBranchesEnabled:
			// Turning branches off discards inactive ones in every history, so the question is
			// asked if any history has them, not just the one shown here.
			if (!on && GActionProcessor::anyHistoryHasBranches () && !confirmBranchRemoval ())
			{
				// The user refused, so the switch goes back on and the global setting is left
				// untouched.
				value->setValue (1);
				break;
			}
			GActionProcessor::setUndoBranchesEnabled (on);
			// With no history attached, no notice from one can lead to updateStates, so it is
			// called directly.
			if (!history)
				updateStates ();
			break;
		case kPerformUndo:
			if (on && history)
			{
				// With a filter chosen, one press moves on to a step that the filter concerns
				// instead of by a single step, since the steps between are not listed in the
				// table.
				if (CmObjectFilter* current = getCurrentFilter ())
					history->undoUntil (current);
				else
					history->undo ();
			}
			break;
		case kPerformRedo:
			if (on && history)
			{
				if (CmObjectFilter* current = getCurrentFilter ())
					history->redoUntil (current);
				else
					history->redo ();
			}
			break;
		default:
			FController::updateFrom (sender, message);
			break;
	}
}

void GActionProcessorController::registerFilterItem (CmObjectFilter* filter, bool owned, const char16* title)
{
	filterItems ().push_back (new GActionFilterItem (filter, owned, title));
}

int32 GActionProcessorController::countFilterItems ()
{
	return int32 (filterItems ().size ());
}

void GActionProcessorController::removeFilterItems ()
{
	// Items are reference counted, so they are released rather than deleted. Controllers still
	// open then get no filter from getCurrentFilter, as their list index no longer falls inside
	// the empty list.
	for (GActionFilterItem* item : filterItems ())
		item->release ();
	filterItems ().clear ();
}

//------------------------------------------------------------------------
GActionProcessorDef::GActionProcessorDef (GActionProcessorController* owner) : controller (owner)
{
	if (controller)
	{
		controller->addRef ();
		controller->addDependent (this);
	}
	// No view is attached yet, so this only fills the rows; setView passes the count on later.
	rebuildRows ();
}

GActionProcessorDef::~GActionProcessorDef ()
{
	if (description)
	{
		// The value can outlive this object in an editor, so it must stop pointing here before the
		// reference is dropped.
		description->setTarget (nullptr, 0, false);
		description->release ();
	}
	clearRows ();
	if (controller)
	{
		controller->removeDependent (this);
		controller->release ();
	}
}

void GActionProcessorDef::clearRows ()
{
	for (GAction* action : rows)
		action->release ();
	rows.clear ();
}

GAction* GActionProcessorDef::getRowAction (int32 row) const
{
	return row >= 0 && row < countRows () ? rows[size_t (row)] : nullptr;
}

// Reads the shown branch again through the current filter. The result is false if the number of
// rows and of done steps are both unchanged; the row pointers are replaced even then, but the
// view's row count and scroll position are left alone.
bool GActionProcessorDef::rebuildRows ()
{
	// An open editor is tied to a row index, which could stand for another step once the rows are
	// replaced.
	endEditing ();
	const int32 before = countRows ();
	clearRows ();
	int32 done = 0;
	GActionProcessor* history = controller ? controller->getProcessor () : nullptr;
	if (history)
	{
		CmObjectFilter* filter = controller->getCurrentFilter ();
		IActionIterator* walk = history->newIterator (controller->getSelectedBranch ());
		while (GAction* action = walk ? walk->nextAction () : nullptr)
		{
			if (filter && !action->acceptFilter (filter, 0))
				continue;
			// The table's own reference keeps a step usable for drawing even if the history drops
			// it before the next rebuild.
			action->addRef ();
			rows.push_back (action);
			if (action->getState () == GActionState::kDone)
				done++;
		}
		if (walk)
			walk->release ();
	}
	// lastDone is the index of the last done row, or -1 for none. With 5 rows and 3 done it is 2;
	// a second pass finding 3 done among 5 rows gives 3 == 2 + 1 and stops here. This relies on
	// done steps coming before undone ones.
	if (done == lastDone + 1 && countRows () == before)
	{
		lastDone = done - 1;
		return false;
	}
	lastDone = done - 1;
	rebuilds++;
	if (view)
	{
		view->setRowCount (countRows () + 1); // the empty row lets the line sit below the last step
		if (lastDone >= 0)
			view->makeCellVisible (0, lastDone);
	}
	return true;
}

void GActionProcessorDef::refresh (bool rebuild)
{
	if (rebuild)
		rebuildRows ();
	if (view)
		view->invalidateRow (-1);
}

bool GActionProcessorDef::getCellText (int32 column, int32 row, String& text) const
{
	GAction* action = getRowAction (row);
	// Cleared first, so a row without a step, such as the empty last one, leaves no old text
	// behind.
	text.assign ("");
	if (!action)
		return false;
	switch (column)
	{
		case kNumberColumn:
			text.format ("%d", int (row + 1));
			return true;
		case kActionColumn:
			text = action->getTitle ();
			return true;
		case kTimeColumn:
			return action->getRecordedTime ().formatLocalized (text, true);
		case kStateColumn:
		{
			const int32 state = action->getState ();
			text = state == GActionState::kDone     ? String (getTranslatedLiteral ("Executed"))
			       : state == GActionState::kUndone ? String (getTranslatedLiteral ("Undone"))
			                                        : String ("~~~");
			// More than one following step means the history forks after this one, and the state
			// says so: "Undone - Br: 2" for two ways on.
			const int32 following = action->countFollowingSteps ();
			if (following > 1)
			{
				String branches;
				branches.format (" - Br: %d", int (following));
				text.append (branches);
			}
			return true;
		}
		case kDetailsColumn:
			// An empty description reports failure, so nothing is drawn and no tip appears.
			return action->getDescription (text) && !text.isEmpty ();
		default:
			return false;
	}
}

void GActionProcessorDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	if (GAction* action = getRowAction (row))
	{
		String text;
		if (getCellText (column, row, text))
		{
			UFont font;
			if (UScheme* scheme = view ? view->getScheme () : UScheme::getCurrent ())
				font = scheme->getFont (kTableFont);
			font.setColor (action->getState () == GActionState::kDone ? getColor (UMatrixView::kForeColor)
			                                                           : kUndoneTextColor);
			port.setFont (font);
			URect r (cell);
			r.left += 2;
			r.right -= 2;
			port.drawString (text.text16 (), r, column == kNumberColumn ? kTextRight : kTextLeft, 0);
		}
	}
	// The line between the done and the undone steps, only on the active path.
	if (!controller || !controller->isShowingActiveBranch ())
		return;
	const bool above = row == lastDone;    // the line runs along its bottom
	const bool below = row == lastDone + 1; // ... and along the next row's top
	if (!above && !below)
		return;
	// Both neighbouring rows draw the same line, so it stays whole whichever of them is repainted.
	// If row 2 is the last done and spans 32 to 48, its bottom and the top of row 3 both give y =
	// 48 and a bar from 47 to 49. With nothing done, only row 0 draws it, along its top.
	const int32 y = above ? cell.bottom : cell.top;
	port.setBrush (UBrush (GActionBranchView::schemeColor ("executionLineHandleColor")));
	port.drawRect (URect (cell.left - 1, y - 1, cell.right + 1, y + 1));
	if (column == kNumberColumn)
	{
		// Each row fills its half of a triangle pointing right, mirrored at the line. A cell 16
		// high gives h = 5, so the tip lies 5 to the right of the edge and the halves reach 5 up
		// and 5 down.
		const int32 h = cell.getHeight () / 3;
		UPolygon arrow;
		arrow.addPoint (cell.left, y);
		arrow.addPoint (cell.left + h, y);
		arrow.addPoint (cell.left, above ? y - h : y + h);
		port.setBrush (UBrush (GActionBranchView::schemeColor ("executionLineArrowColor")));
		port.fillPolygon (arrow);
	}
}

bool GActionProcessorDef::getCellTip (int32 column, int32 row, String& text)
{
	// drawCell leaves 2 pixels on either side of the text.
	if (!getCellText (column, row, text) || !cutsText (column, text.text16 (), 4))
		text.assign (u"");
	return !text.isEmpty ();
}

// Turns a mouse position during a drag into a row for clickRow, which takes -1 to mean the empty
// row below the last step.
int32 GActionProcessorDef::trackedRow (const UPoint& where) const
{
	UMatrixClient* client = view ? view->getClient () : nullptr;
	if (!client)
		return -1;
	int32 column = 0, row = 0;
	URect cell;
	if (client->cellAt (where, column, row, cell))
		return row >= countRows () ? -1 : row;
	// Above the table within its width: the first row; anywhere else in it:
	// the empty row below the last.
	const URect& area = client->getClientRect ();
	if (where.y < 0 && where.x >= 0 && where.x < area.getWidth ())
		return 0;
	return -1;
}

bool GActionProcessorDef::onCellClick (const UPoint& where, int32 column, int32 row, bool edit)
{
	UController* ui = UController::instance ();
	// Editing a description doesn't move through the history, so it is handled before the active
	// branch is checked and works on an inactive branch too.
	if (column == kDetailsColumn && (edit || (ui && ui->isDoubleClick ())))
		return getRowAction (row) ? editDescription (row) : false;
	if (edit || !controller || !controller->getProcessor () || !controller->isShowingActiveBranch ())
		return false;
	UMatrixClient* client = view ? view->getClient () : nullptr;
	// The first pass handles the click itself. Further passes follow the mouse while a button is
	// held, so dragging pulls the execution line through the steps; without a client or controller
	// there is just the one pass.
	for (;;)
	{
		clickRow (row);
		if (!client || !ui || client->getMouseButtons () == 0 || !ui->trackStep ())
			return true;
		UPoint now;
		if (!client->getMousePosition (now))
			return true;
		row = trackedRow (now);
	}
}

bool GActionProcessorDef::handleMouseDown (const UPoint& where)
{
	UMatrixClient* client = view ? view->getClient () : nullptr;
	if (!client)
		return false;
	int32 column = 0, row = 0;
	URect cell;
	if (!client->cellAt (where, column, row, cell))
	{
		// Column -1 matches no real column, so a press outside the cells can't open the
		// description editor.
		column = -1;
		row = trackedRow (where);
	}
	else if (row >= countRows ())
		row = -1;
	return onCellClick (where, column, row, false);
}

bool GActionProcessorDef::handleKey (const UKeyCode& key)
{
	return onKey (key.virtualKey, key.modifiers);
}

bool GActionProcessorDef::editDescription (int32 row)
{
	GAction* action = getRowAction (row);
	URect cell;
	if (!action || !view || !view->getCellRect (kDetailsColumn, row, cell))
		return false;
	if (!description)
		description = new UStringValue;
	String text;
	action->getDescription (text);
	// The target is taken away while the text is loaded, so that filling the editor is not taken
	// for a change made by the user. editedRow is set before the editor opens because updateFrom
	// uses it to find the step to write to.
	description->setTarget (nullptr, 0, false);
	description->setText (text);
	editedRow = row;
	return editValue (description, kDescriptionTag, true, cell);
}

void GActionProcessorDef::endEditing ()
{
	if (view && view->getCellEditor ())
		view->setCellEditor (nullptr, false);
	editedRow = -1;
}

void GActionProcessorDef::updateColors ()
{
	for (const auto& entry : kTableColors)
		setColorByName (entry.index, entry.name);
}

void GActionProcessorDef::setView (UMatrixView* newView)
{
	UMatrixDef::setView (newView);
	if (!newView)
		return;
	// One row more than there are steps, as in rebuildRows, which had no view to tell when the
	// constructor ran it.
	newView->setRowCount (countRows () + 1);
	if (UMatrixClient* client = newView->getClient ())
		client->setWantsFocus (true);
}

void GActionProcessorDef::focusChanged (bool gained)
{
	// The client holds the focus already; the line and texts redraw.
	if (view)
		view->invalidateRow (-1);
}

// Moves the execution line to just above the given row. With lastDone at 4, a click on row 2
// undoes three steps and leaves rows 0 and 1 done; a click on the empty row redoes up to the last
// listed step.
bool GActionProcessorDef::clickRow (int32 row)
{
	GActionProcessor* history = controller ? controller->getProcessor () : nullptr;
	if (!history || !controller->isShowingActiveBranch ())
		return false;
	if (row < 0 || row > countRows ())
		row = countRows (); // the empty row below the last step
	// The line is already above this row, so there is nothing to undo or redo.
	if (row - 1 == lastDone)
		return true;
	// The step before the clicked row's one in the history: every step up
	// to it is done, the clicked one and all below it undone.
	GAction* target = nullptr;
	// The previous step is taken from the history, not from the row above, because a filter may
	// hide steps between the two. It is null for the first step, which means undoing everything.
	if (GAction* clicked = getRowAction (row))
		target = clicked->getPreviousAction ();
	else if (countRows () > 0)
		target = rows.back ();
	const bool undoing = lastDone > row - 1;
	// While this is set, the controller ignores the history's notices, so the rows are not rebuilt
	// after each step. It must be reset on every way out of the loop, or the table would stop
	// following the history.
	history->setMultiStep (true);
	// The loop ends when the target is the next step to undo, when a step fails, or at the guard
	// count, which keeps it finite if the target is never reached.
	for (int32 guard = 0; history->getUndoAction () != target && guard < 100000; guard++)
		if (!(undoing ? history->undo () : history->redo ()))
			break;
	history->setMultiStep (false);
	return true;
}

bool GActionProcessorDef::onKey (int32 virtualKey, int32 modifiers)
{
	if (!controller)
		return false;
	if (modifiers != 0 || (virtualKey != kVKeyUp && virtualKey != kVKeyDown))
		return false;
	// The arrow keys are consumed even when an inactive branch is shown, though nothing is undone
	// or redone then.
	if (controller->isShowingActiveBranch ())
		if (UValue* pulse =
		        controller->findValue (virtualKey == kVKeyUp ? "performUndo" : "performRedo"))
		{
			// Setting 1 triggers the controller's undo or redo, filter included; setting 0
			// afterwards rearms the value so that the next key press is a change again.
			pulse->setValueAndNotify (1);
			pulse->setValueAndNotify (0);
		}
	return true;
}

void GActionProcessorDef::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == controller)
	{
		if (message == GHistoryChange::kCleared || message == GHistoryChange::kMultiStepEnded)
			return;
		// A hidden table does no work and keeps its old rows; a call to refresh with rebuild set
		// catches up.
		if (view && !view->isVisible ())
			return;
		const bool changed = rebuildRows ();
		// A change of branch can leave both counts equal, so rebuildRows reports no change
		// although the texts and the line may differ; this case is redrawn regardless.
		if (view && (changed || message == GActionProcessorController::kSelectionChanged))
			view->invalidateRow (-1);
		return;
	}
	if (sender && description && sender == static_cast<CmObject*> (description))
	{
		// The description editor's value: the step it was opened on.
		if (GAction* action = getRowAction (editedRow))
			action->setDescriptionText (description->getText ().text16 ());
		return;
	}
	UMatrixDef::updateFrom (sender, message);
}
