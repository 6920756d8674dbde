/*
 * Pairs a text view with a drop-down button and turns a pick from a list into text. The button
 * works on a small integer value whose target is the combo, so a press comes back through
 * updateFrom, while Down Arrow arrives through onKeyDown; both end in popup. From there a menu
 * value that has a menu goes to popupMenu and any other list value to popupRange, and each writes
 * the picked entry's text into the value the field edits. The skin factory at the end builds the
 * same control from a node's attributes.
 */
#include "ui/controls/ucombobox.h"

#include "core/fstring.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/upopupselector.h"
#include "ui/controls/ustringlist.h"
#include "ui/controls/utextdisplay.h"
#include "ui/controls/utextedit.h"
#include "ui/controls/uupdownbox.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/valueflags.h"

#include <cstring>

DEFINE_FCLASS (UComboBox, &UControl::metaClass, 1);

namespace {

// Size modes: the button follows the right edge, the field both edges.
constexpr uint32 kComboButtonSizeMode = 0x400;
constexpr uint32 kComboFieldSizeMode = 0x500;
// Vertical scroll bar, border, row selection, single selection, a row
// always selected, key selection.
constexpr uint64 kComboListStyle = 0x20E00012;

} // namespace

UComboBox::UComboBox ()
{
	addButton ();
}

UComboBox::UComboBox (const URect& frame, uint32 style, UValue* value, UValue* listValue, const char16* label,
                      int32 labelWidth)
: UControl (frame, nullptr, value, 0), listValue (sharePtr (listValue))
{
	// Typing belongs to the field, so the combo asks for no focus of its own; onFocusGained passes
	// on what still arrives.
	setWantsFocus (false);
	// Added ahead of the field, the button becomes child 0, the index by which the test reaches
	// it.
	addButton ();
	auto* field = new UTextEdit (childFrame (), style, value, label, labelWidth);
	field->setSizeMode (kComboFieldSizeMode);
	childView = field;
	addView (field);
}

UComboBox::UComboBox (const URect& frame, UValue* value, UValue* listValue, UView* view)
: UControl (frame, nullptr, value, 0), listValue (sharePtr (listValue))
{
	setWantsFocus (false);
	addButton ();
	setChildView (view);
}

UComboBox::UComboBox (const UComboBox& other)
: UControl (other), listValue (other.listValue), popupHeight (other.popupHeight), comboFlags (other.comboFlags)
{
	// A copy of the field pointer would name the original's subview, which
	// goes with the original: the copy makes its own button and field.
	addButton ();
	// The clone's reference passes to setChildView, so nothing is released here.
	if (other.childView)
		setChildView (static_cast<UView*> (other.childView->clone ()));
}

UComboBox::~UComboBox ()
{
	// The button value refers to the combo without owning it and may be held by others for longer.
	// Clearing the target keeps a late notification from reaching a destroyed combo.
	if (buttonValue)
		buttonValue->setTarget (nullptr, 0, false);
}

URect UComboBox::childFrame () const
{
	// The field gets what the button leaves: a combo 120 wide and 20 high gives 0, 0, 107, 20.
	return URect (0, 0, client.getWidth () - kButtonWidth, client.getHeight ());
}

void UComboBox::addButton ()
{
	buttonValue = adoptPtr (new UIntValue (0, 1));
	// The target is not owned: the combo already holds this value, and a reference back would keep
	// both alive for good.
	buttonValue->setTarget (this, kButtonTag, false);
	const int32 width = client.getWidth ();
	auto* button = new UUpDownBox (URect (width - kButtonWidth, 0, width, client.getHeight () - 1), UUpDownBox::kDown,
	                               buttonValue.get (), nullptr);
	button->setSizeMode (kComboButtonSizeMode);
	addView (button);
}

void UComboBox::setChildView (UView* view)
{
	if (childView)
	{
		// The member is cleared before the removal, so code that runs during it finds no field
		// instead of one on its way out. The view is released only if removeView really took it
		// out.
		UView* old = childView;
		childView = nullptr;
		if (removeView (old))
			old->release ();
	}
	if (!view)
		return;
	view->setFrame (childFrame (), false);
	childView = view;
	addView (view);
}

void UComboBox::setListValue (UValue* value)
{
	listValue = sharePtr (value);
}

void UComboBox::setFont (const UFont& font)
{
	if (auto* display = FCast<UTextDisplay> (childView))
		display->setFont (font);
}

void UComboBox::setJustification (uint8 alignment)
{
	if (auto* edit = FCast<UTextEdit> (childView))
		edit->setAlignment (alignment);
}

void UComboBox::updateFrom (CmObject* sender, int32 message)
{
	// Only senders other than the combo's own value are checked for the button tag. The button's
	// return to 0 falls through to the base, which ignores foreign senders, so one press opens one
	// list.
	if (sender && sender != static_cast<CmObject*> (value))
		if (auto* changed = FCast<UValue> (sender))
			if (changed->getTag () == kButtonTag && changed->getValue () != 0)
			{
				popup ();
				return;
			}
	UControl::updateFrom (sender, message);
}

bool UComboBox::onKeyDown (const UKeyCode& key)
{
	if (key.virtualKey == kVKeyDown)
	{
		// The key counts as handled even if popup returns -1, for a dismissed list or a missing
		// one.
		popup ();
		return true;
	}
	return UControl::onKeyDown (key);
}

void UComboBox::onFocusGained ()
{
	if (childView)
		childView->takeFocus ();
}

int32 UComboBox::popup ()
{
	if (!listValue)
		return -1;
	// Events are handled while the list is open and may remove the combo from its window; this
	// reference keeps the members valid for the focus step below.
	auto keep = sharePtr (this);
	auto* menuValue = FCast<UMenuValue> (listValue.get ());
	const int32 chosen = menuValue && menuValue->getMenu () ? popupMenu () : popupRange ();
	if (childView)
		childView->takeFocus ();
	return chosen;
}

int32 UComboBox::popupMenu ()
{
	// The cast relies on the type check in popup, so this method must not be called from elsewhere
	// without one. The extra reference covers a setListValue call while the menu is open.
	auto menuValue = sharePtr (static_cast<UMenuValue*> (listValue.get ()));
	// Runs before the menu is fetched, so a menu changed or replaced here is the one shown; that
	// is also why the menu is tested for null again.
	menuValue->beforePopup ();
	UPoint where (0, client.getHeight ());
	localToScreen (where);
	int32 tag = 0;
	auto menu = sharePtr (menuValue->getMenu ());
	const int32 index = menu ? menu->popup (where, -1, &tag, UMenu::kNoMark, nullptr, this) : -1;
	if (index >= 0)
	{
		// With items tagged 10, 20 and 30, picking the third gives index 2 and tag 30: tag mode
		// stores 30, index mode 2.
		menuValue->setValue (menuValue->isTagMode () ? tag : index);
		String text;
		menuValue->toString (text);
		if (value)
			value->fromString (text.text16 ());
		// The list value's target is told last, so it already finds the new text in the combo's
		// value.
		menuValue->notifyTarget ();
	}
	// Also runs after a dismissed menu, so each beforePopup gets its counterpart.
	menuValue->afterPopup ();
	return index;
}

int32 UComboBox::popupRange ()
{
	auto list = sharePtr (listValue.get ());
	const int32 minimum = list->getMin ();
	const int32 maximum = list->getMax ();
	const int32 current = list->getValue ();
	UScheme* scheme = UScheme::getDefault ();
	const int32 width = client.getWidth () + (scheme ? scheme->getSize (6) : 0);
	auto strings = adoptPtr (new UStringList (URect (0, 0, width, popupHeight), kComboListStyle, 0, nullptr));
	String text;
	for (int32 n = minimum; n <= maximum; n++)
	{
		list->formatValue (n, text);
		// Rows are added in value order without gaps, so a row number is the value less the
		// minimum. For a range of 5 to 8, the value 7 sits in row 2, and row 2 maps back to 5 + 2.
		strings->addString (text.text16 ());
		if (n == maximum) // ends the loop before n + 1 could overflow
			break;
	}
	if (current >= minimum && current <= maximum)
		strings->select (current - minimum);

	UPoint where (0, client.getHeight ());
	localToScreen (where);
	UMatrixPopupSelector selector (strings.get (), this);
	int32 row = -1;
	int32 column = 0;
	if (!selector.popup (Point (where.x, where.y), row, column) || row < 0)
		return -1;
	// The text is read back from the list value after it has taken the choice, and its target
	// hears of the choice before the combo's text changes.
	list->setValueAndNotify (minimum + row);
	list->toString (text);
	if (!value)
		return row;
	if (comboFlags & kUpdateTargetOnSelect)
	{
		value->fromString (text.text16 ());
		return row;
	}
	// Only the text changes: the value leaves its target for the step. An
	// owned target gets a reference of its own first, as leaving it
	// releases it and coming back takes it over again.
	CmObject* target = value->getTargetObject ();
	// Saved along with the target, because the detaching call below overwrites the tag with 0.
	const int32 tag = value->getTag ();
	const bool owned = (value->getFlags () & UValueFlags::kOwnsTarget) != 0;
	if (owned && target)
		target->addRef ();
	value->setTarget (nullptr, 0, false);
	value->fromString (text.text16 ());
	value->setTarget (target, tag, owned);
	return row;
}

//------------------------------------------------------------------------
// The skin control class "combobox": the controller's value of the node's
// name as the text, of its "menu" attribute as the list.
//------------------------------------------------------------------------
namespace {

UView* makeComboBox (FControlNode* node, IController* controller)
{
	UIWizard& wizard = UIWizard::current ();
	// The found values are adopted and let go when this function returns; the combo takes
	// references of its own.
	IPtr<UValue> value = IPtr<UValue>::adopt (wizard.findValue (node->name.c_str (), controller));
	const char8* menuName = node->getAttribute ("menu");
	IPtr<UValue> list = IPtr<UValue>::adopt (menuName && *menuName ? wizard.findValue (menuName, controller) : nullptr);
	uint64 style = 0;
	node->getEditStyle (style);
	uint64 justification = 0;
	const bool justified = node->getJustification (justification);
	int32 r[4] = {};
	node->getRect (r);
	URect rect (r[0], r[1], r[2], r[3]);
	UScheme* scheme = UScheme::getDefault ();
	// Width and height are filled in separately: a node 80 wide with no height keeps its 80 and
	// takes only the height from the scheme.
	if (rect.getWidth () == 0 && scheme)
		rect.right = rect.left + scheme->getSize (4);
	if (rect.getHeight () == 0 && scheme)
		rect.bottom = rect.top + scheme->getSize (3);
	auto* combo = new UComboBox (rect, (uint32)style, value.get (), list.get (), nullptr, 0);
	if (justified)
		combo->setJustification ((uint8)justification);
	const char8* styleText = node->getAttribute ("style");
	// A substring search, so the word may stand among others in the style text. The flag is set by
	// default and only ever cleared here.
	if (styleText && std::strstr (styleText, "noTargetUpdateOnSelect"))
		combo->setComboFlags (combo->getComboFlags () & ~UComboBox::kUpdateTargetOnSelect);
	return combo;
}

// The constant exists for its initializer, which registers the class during static initialization.
const bool comboBoxRegistered = registerControlClass ("combobox", makeComboBox);

} // namespace
