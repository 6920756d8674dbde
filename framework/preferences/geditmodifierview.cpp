/*
 * Builds a page that lists the modifier sets, shows the chosen set's actions in a table and
 * assigns the keys held down to them. Changes in the list and the button both arrive in
 * updateFrom, which tells them apart by tag and value object. The held keys come from
 * desktopNotify, which keeps them in lastModifiers until the button is pressed. The pool is
 * borrowed, so its owner must call setPool with null before releasing it.
 */
#include "framework/preferences/geditmodifierview.h"

#include "components/applicationservices.h"
#include "core/iptr.h"
#include "framework/commands/geditmodifiers.h"
#include "framework/commands/ptoolactiondef.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ustringlist.h"
#include "ui/controls/utextbutton.h"
#include "ui/controls/utextdisplay.h"
#include "ui/controls/utextview.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"
#include "ui/views/uframe.h"
#include "ui/views/useparatorview.h"

DEFINE_ABSTRACT_FCLASS (GEditModifierView, &UView::metaClass, 0);

namespace {

constexpr int32 kModifierSetListWidth = 150;
constexpr int32 kModifierActionColumnWidth = 150;
constexpr int32 kModifierKeysColumnWidth = 80;
constexpr int32 kModifierColumnMinWidth = 20;
constexpr int32 kModifierRowHeight = 16;
constexpr uint64 kModifierSetListStyle = 0xE00012;
constexpr uint64 kModifierTableStyle = 0xE00016;
// The modifier keys of a mask: Shift, Option, Command, Control.
constexpr int32 kModifierKeyBits = 0xF;

// Lets the page be laid out without a scheme: each size then comes from the caller's fallback.
int32 modifierViewSize (UScheme* scheme, int32 index, int32 fallback)
{
	return scheme ? scheme->getSize (index) : fallback;
}

} // namespace

GEditModifierView::GEditModifierView (const URect& rect, GEditModifierPool* edited) : UView (rect), pool (edited)
{
	build ();
}

GEditModifierView::GEditModifierView (const GEditModifierView& other)
: UView (other), pool (other.pool), lastModifiers (other.lastModifiers)
{
	// A copy has no subviews of its own (UView's copy): it builds its
	// controls rather than pointing at the other view's.
	build ();
}

GEditModifierView::~GEditModifierView ()
{
	// The controls go with the subviews after this; none of them may reach
	// this view any more.
	if (setList)
		setList->setValueTarget (nullptr, 0);
	// The view holds its own reference to this value. The button was built with it too and goes
	// later, so the target is cleared before the reference is given up.
	if (assignValue)
	{
		assignValue->setTarget (nullptr, 0, false);
		assignValue->release ();
	}
}

void GEditModifierView::build ()
{
	UScheme* scheme = getScheme ();
	const int32 m = modifierViewSize (scheme, 0, 8);
	const int32 buttonHeight = modifierViewSize (scheme, 1, 20);
	const int32 fieldHeight = modifierViewSize (scheme, 3, 18);
	const int32 width = getFrame ().getWidth ();
	const int32 height = getFrame ().getHeight ();
	// The division comes first and drops the remainder: a height of 303 gives 75 * 3 = 225, not
	// 227.
	const int32 listBottom = height / 4 * 3;
	const int32 listRight = m + kModifierSetListWidth;

	// The sets, row 0 chosen; the list tells the view only from now on.
	setList = new UStringList (URect (m, m, listRight, listBottom), kModifierSetListStyle, 0, getTranslatedLiteral ("Categories"));
	setList->setSizeMode (0xB00);
	addView (setList);
	fillSetList ();
	setList->setValueTarget (this, kSetListTag);

	// The chosen set's actions and their keys.
	auto columns = adoptPtr (new UColumnList);
	columns->addColumn (kModifierActionColumnWidth, getTranslatedLiteral ("Action"), kModifierColumnMinWidth,
	                    UColumnList::kOptionUntranslated);
	columns->addColumn (kModifierKeysColumnWidth, getTranslatedLiteral ("Modifiers"), kModifierColumnMinWidth,
	                    UColumnList::kOptionUntranslated);
	// Must exist before showSelectedSet runs, because updateFrom returns early without a
	// definition and the table would start with no set.
	definition = new PToolActionDef;
	table = new UMatrixView (URect (listRight + m, m, width - m, listBottom), kModifierTableStyle, definition, columns.get (), 0, 0);
	table->setRowHeight (kModifierRowHeight);
	table->setSizeMode (0xB00);
	addView (table);
	// Row 0 was chosen before the list had its target, so the view was not told and the first set
	// is shown by hand.
	showSelectedSet ();

	// The splitter between list and table keeps a sixth of the table's
	// width on the list's side and a quarter on the table's.
	const int32 tableWidth = table->getFrame ().getWidth ();
	// With a page 350 wide and a margin of 8, the table runs from 166 to 342. Its width of 176
	// gives limits of 29 and 44.
	auto* separator = new USeparatorView (setList, table, 0, nullptr, -1);
	separator->setMinTopLeft (tableWidth / 6);
	separator->setMinBottomRight (tableWidth / 4);
	addView (separator);
	table->setSizeMode (table->getSizeMode () | 0x400);
	setSizeMode (0xF00);

	// Below the list: the keys held now, then the button that assigns them.
	const int32 displayTop = listBottom + m;
	display = new UTextDisplay (URect (m, displayTop, listRight, displayTop + fieldHeight), 3, nullptr, nullptr);
	display->setSizeMode (0x800);
	addView (display);

	const int32 buttonTop = displayTop + fieldHeight + m;
	const URect buttonRect (m, buttonTop, listRight, buttonTop + buttonHeight);
	assignValue = new UValue;
	assignValue->setTarget (this, kAssignTag, false);
	// The scheme may supply its own button; without a scheme, or when it returns null, a plain
	// text button is used. Both work on assignValue, so a press reaches updateFrom in the same
	// way.
	assignButton = scheme ? scheme->createControl (0, buttonRect, 0, assignValue, nullptr) : nullptr;
	if (!assignButton)
		assignButton = new UTextButton (buttonRect, assignValue, getTranslatedLiteral ("Assign"), 0);
	assignButton->setName (getTranslatedLiteral ("Assign"));
	assignButton->setSizeMode (0x800);
	addView (assignButton);

	// Beside them, how to use the button.
	auto* frame = new UFrame (URect (listRight + m, displayTop, width - m, buttonTop + buttonHeight), 3, nullptr);
	frame->setSizeMode (0xD00);
	addView (frame);
	// The hint is a subview of the frame, so its rectangle is measured from the frame's client
	// size and not from its place on the page.
	const URect& inside = frame->getClientRect ();
	auto* hint = new UTextView (URect (m, m, inside.getWidth () - m, inside.getHeight () - m),
	                            getTranslatedLiteral ("Click the 'Assign' Button while Holding Down Modifier Keys"), 0);
	if (scheme)
		hint->setFont (scheme->getFont (0));
	hint->setSizeMode (0xF00);
	frame->addView (hint);
}

// Lists the sets in pool order and chooses the first one. A null pool leaves the list empty.
// Callers detach the list's target beforehand, so that filling it does not call updateFrom.
void GEditModifierView::fillSetList ()
{
	if (!setList)
		return;
	setList->removeAll ();
	if (pool)
		for (int32 i = 0; i < pool->countModifierSets (); i++)
			setList->addString (pool->getModifiers (i)->getName ().text16 ());
	if (setList->countStrings () > 0)
		setList->selectRow (0);
}

// Passes the list's own value to updateFrom as if the user had just chosen the row, so both cases
// take one path.
void GEditModifierView::showSelectedSet ()
{
	if (setList)
		updateFrom (setList->getValueObject (), 1);
}

void GEditModifierView::setPool (GEditModifierPool* newPool)
{
	pool = newPool;
	if (!setList)
		return;
	// Filled without telling the view, then shown once.
	setList->setValueTarget (nullptr, 0);
	fillSetList ();
	setList->setValueTarget (this, kSetListTag);
	// Cleared first because showSelectedSet changes nothing when the list has no valid row; the
	// table would then still point at a set of the previous pool, which may be about to be
	// released.
	if (definition)
		definition->setModifiers (nullptr);
	showSelectedSet ();
}

// Accepts a call from the pool or from one of the two values; the message number is not looked at.
void GEditModifierView::updateFrom (CmObject* sender, int32 message)
{
	if (!sender)
		return;
	if (pool && sender == pool)
	{
		// The sets were changed in place, as after a reset to default, so the chosen set stays and
		// a redraw is enough.
		if (table)
			table->invalidateVisible ();
		return;
	}
	auto* value = FCast<UValue> (sender);
	// A negative value names no row, so it is dropped before it can be used as an index.
	if (!value || value->getValue () < 0 || !definition)
		return;
	if (value->getTag () == kSetListTag && setList && value == setList->getValueObject ())
	{
		const String& name = setList->getString (value->getValue ());
		// The set is found by the name in the row, not by the row number. Without a pool, null
		// empties the table.
		definition->setModifiers (pool ? pool->findModifiers (name.text16 ()) : nullptr);
		return;
	}
	if (value->getTag () == kAssignTag && value == assignValue)
		definition->assignModifiers (lastModifiers);
}

// Masks out everything but the four key bits, so 0x13 counts as 3. The text is rebuilt only when
// the result changes, and a missing controller counts as no keys held.
void GEditModifierView::desktopNotify (const int32&)
{
	UController* controller = UController::instance ();
	const int32 held = controller ? controller->getModifiers () & kModifierKeyBits : 0;
	if (held == lastModifiers)
		return;
	// Stored before the display is checked, because the Assign button uses this mask whether or
	// not it can be shown.
	lastModifiers = held;
	if (!display)
		return;
	UKeyCode key;
	// The mask is at most 15, so the narrowing loses nothing.
	key.modifiers = uint8 (held);
	String text;
	key.toString (text, true, true);
	display->setText (text.text16 ());
}

// The held keys are followed only while the view has a parent; detached ends the listening started
// here.
bool GEditModifierView::attached (UView* newParent)
{
	listenToDesktop (true);
	return UView::attached (newParent);
}

bool GEditModifierView::detached (UView* oldParent)
{
	listenToDesktop (false);
	return UView::detached (oldParent);
}
