/*
 * Ties an integer value to a menu by flattening the menu into a list of leaves, of which the value
 * names one by position or by tag. The current item, its text, parsing and stepping look into the
 * menu afresh on each call, while the range is stored and follows menu edits only when updateRange
 * runs. Code that shows a popup calls beforePopup and afterPopup around it, giving the target a
 * chance to change the menu. Free functions build a menu for any value and search a view tree for
 * a control.
 */
#include "ui/menus/umenuvalue.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/classfactory.h"
#include "ui/controls/ucontrol.h"
#include "ui/menus/imenu.h"
#include "ui/menus/umenu.h"
#include "values/uvalueproxy.h"

#include <algorithm>
#include <climits>

DEFINE_UVALUE_CLASS (UMenuValue, &UIntValue::metaClass, 1);

// The value's IOptionMenu; counted with the value.
class UMenuValue::OptionFace : public IOptionMenu
{
public:
	explicit OptionFace (UMenuValue* value) : value (value) {}
	virtual ~OptionFace () = default;

	// Queries and counting go to the value, so a client holding just this face keeps the value
	// alive and can reach its other interfaces.
	tresult queryInterface (const TUID _iid, void** obj) override { return value->queryInterface (_iid, obj); }
	uint32 addRef () override { return value->addRef (); }
	uint32 release () override { return value->release (); }

	int32 setTagMode (bool on) override
	{
		value->setTagMode (on);
		return kMenuOk;
	}
	bool isTagMode () override { return value->isTagMode (); }
	IMenu* getMenu () override
	{
		void* face = nullptr;
		// A successful query adds a reference, which is dropped again below. The pointer stays
		// good because the value holds its own reference to the menu until setMenu or its
		// destructor.
		if (!value->getMenu () || value->getMenu ()->queryInterface (IMenu::iid, &face) != kResultOk)
			return nullptr;
		value->getMenu ()->release (); // borrowed, as the menu interfaces hand out
		return static_cast<IMenu*> (face);
	}
	int32 updateRange () override
	{
		value->updateRange ();
		return kMenuOk;
	}
	int32 beforePopup () override
	{
		value->beforePopup ();
		return kMenuOk;
	}

private:
	// Not counted: the value owns this face and deletes it, and a counted pointer back would keep
	// both alive for ever.
	UMenuValue* value;
};

namespace
{

// Made by its class ID with an empty menu, as its value interface.
constexpr FUID kMenuValueClassID{0x712A8053, 0xD7334FEE, 0xB1A35CBD, 0xC17D0532};
// The cast settles what the returned FUnknown pointer stands for: whoever creates the class must
// cast it back to IValue2 and query for anything else.
MetaClass menuValueRecord (
    nullptr, [] () -> FUnknown* { return static_cast<IValue2*> (new UMenuValue); }, kMenuValueClassID.toTUID (),
    nullptr, 0);

} // namespace

tresult UMenuValue::queryInterface (const TUID _iid, void** obj)
{
	if (IOptionMenu::iid.equals (_iid))
	{
		// Made on the first request and kept, so later queries return the same pointer.
		if (!optionFace)
			optionFace = new OptionFace (this);
		addRef ();
		*obj = static_cast<IOptionMenu*> (optionFace);
		return kResultOk;
	}
	return UIntValue::queryInterface (_iid, obj);
}

UMenuValue::UMenuValue (UMenu* theMenu, int32 flags) : UIntValue (0, 1), menuFlags (flags)
{
	// The flags are set by now, so the range is computed in the requested mode. During
	// construction the virtual updateRange resolves to this class's version, not to a subclass's
	// override.
	setMenu (theMenu);
}

UMenuValue::UMenuValue (const UMenuValue& other) : UIntValue (other), menu (other.menu), menuFlags (other.menuFlags)
{
	// Both values hold a reference to the one menu. The copy starts without an option face, since
	// a face points to one particular value.
	if (menu)
		menu->addRef ();
}

UMenuValue::~UMenuValue ()
{
	delete optionFace;
	if (menu)
		menu->release ();
}

void UMenuValue::setMenu (UMenu* newMenu)
{
	// The new menu is counted before the old one is released, so passing the menu already held
	// cannot destroy it in between. A menu made here already carries the value's reference.
	if (newMenu)
		newMenu->addRef ();
	else
		newMenu = new UMenu;
	if (menu)
		menu->release ();
	menu = newMenu;
	// Written into the menu itself, so it also applies to whoever else shares that menu.
	menu->setFlags (UMenuItem::kNoAccessKeys, true);
	updateRange ();
}

void UMenuValue::setTagMode (bool on)
{
	// Only the flag changes; the range still belongs to the old mode until updateRange is called.
	menuFlags = on ? (menuFlags | kTagMode) : (menuFlags & ~kTagMode);
}

void UMenuValue::collectLeaves (UMenu* from, std::vector<UMenuItem*>& leaves)
{
	// A submenu takes no index of its own: A, a submenu of B and C, then D give A 0, B 1, C 2, D
	// 3. Separators and hidden items do use up an index.
	for (int32 i = 0; from && i < from->countItems (); i++)
	{
		UMenuItem* item = from->getItem (i);
		if (UMenu* sub = item->getSubMenu ())
			collectLeaves (sub, leaves);
		else
			leaves.push_back (item);
	}
}

void UMenuValue::updateRange ()
{
	std::vector<UMenuItem*> leaves;
	collectLeaves (menu, leaves);
	if (isTagMode ())
	{
		// Values outside the tags need not exist: the range moves, the value
		// stays where it is.
		int32 low = INT32_MAX;
		// The bounds start the wrong way round so that the first tag replaces both: tags 5, 10 and
		// 41 give 5..41. Without leaves they would stay that way, hence the reset to 0.
		int32 high = INT32_MIN;
		for (UMenuItem* item : leaves)
		{
			low = std::min (low, item->getTag ());
			high = std::max (high, item->getTag ());
		}
		if (leaves.empty ())
			low = high = 0;
		if (low != min || high != max)
		{
			min = low;
			max = high;
			notifyChanged (UValueFlags::kValueChanged);
		}
		return;
	}
	// An empty menu gives -1, and the value is then left alone because no index is valid. With
	// three leaves and a value of 5, high is 2 and the value becomes 2.
	int32 high = static_cast<int32> (leaves.size ()) - 1;
	if (min != 0 || max != high)
	{
		min = 0;
		max = high;
		if (high >= 0 && value > high)
			value = high;
		if (high >= 0 && value < 0)
			value = 0;
		// Sent once, after range and value both fit, so listeners do not see a half-made change.
		notifyChanged (UValueFlags::kValueChanged);
	}
}

void UMenuValue::beforePopup ()
{
	if ((menuFlags & kTellTarget) != 0 && target)
	{
		auto message = adoptPtr (new FMessage ("MenuValueBeforePopup"));
		message->setObject ("Value", this, false);
		target->handleMessage (message.get ());
		// The target may have changed the menu while handling the message, so the range is taken
		// again.
		updateRange ();
	}
	// Comes after the message so that items the target has just added are covered too.
	if ((menuFlags & kUpdateEnabling) != 0)
		menu->updateEnabled ();
}

void UMenuValue::afterPopup ()
{
	if ((menuFlags & kTellTarget) != 0 && target)
	{
		auto message = adoptPtr (new FMessage ("MenuValueAfterPopup"));
		message->setObject ("Value", this, false);
		target->handleMessage (message.get ());
		updateRange ();
	}
}

UMenuItem* UMenuValue::getCurrentItem () const
{
	// A tag value that no item carries is legal and finds nothing. Separators and hidden items are
	// returned like other leaves, so callers filter them.
	if (isTagMode ())
		return menu->findItemByTag (value);
	std::vector<UMenuItem*> leaves;
	collectLeaves (menu, leaves);
	return value >= 0 && value < static_cast<int32> (leaves.size ()) ? leaves[value] : nullptr;
}

const char8* UMenuValue::getCurrentItemName () const
{
	UMenuItem* item = getCurrentItem ();
	return item ? item->getName ().text8 () : nullptr;
}

int32 UMenuValue::constrain (int32 x)
{
	return isTagMode () ? x : UIntValue::constrain (x);
}

int32 UMenuValue::findChoice (ChoiceMove move) const
{
	std::vector<UMenuItem*> leaves;
	collectLeaves (menu, leaves);
	const int32 count = static_cast<int32> (leaves.size ());
	// Weaker than isChoice: it tells whether the value may serve as the starting point of a move.
	auto names = [&leaves] (int32 i) { return !leaves[i]->isSeparator () && !leaves[i]->isHidden (); };
	// A move lands only where the popup lets one choose: a greyed entry (a
	// bus that would feed itself back, a port in use) or one inside a greyed
	// or hidden submenu is passed over as a separator is. The current value
	// may stand on one; the move starts from there.
	auto isChoice = [&] (int32 i) {
		if (!names (i))
			return false;
		// Climbs from the leaf through its parent menus and stops at the value's own menu, whose
		// state plays no part.
		for (UMenuItem* at = leaves[i]; at && at != menu; at = at->getParentMenu ())
			if (!at->isEnabled () || at->isHidden ())
				return false;
		return true;
	};
	int32 position = -1;
	if (isTagMode ())
	{
		for (int32 i = 0; i < count && position < 0; i++)
			if (leaves[i]->getTag () == value && names (i))
				position = i;
	}
	else if (value >= 0 && value < count && names (value))
		position = value;
	// These defaults serve kFirstChoice, and also a previous or next move from a value that names
	// no entry.
	int32 direction = 1;
	int32 i = 0;
	if (move == kLastChoice)
	{
		direction = -1;
		i = count - 1;
	}
	else if ((move == kPreviousChoice || move == kNextChoice) && position >= 0)
	{
		// The enum values -1 and 1 double as the step, so they must not be renumbered. From
		// position 3, kPreviousChoice starts at 2 and goes on down.
		direction = move;
		i = position + move;
	}
	for (; i >= 0 && i < count; i += direction)
		if (isChoice (i))
			return isTagMode () ? leaves[i]->getTag () : i;
	return value;
}

void UMenuValue::step (int32 direction)
{
	// Stricter than findChoice, which would jump to the first choice from here. A greyed item is
	// still accepted as a start.
	UMenuItem* current = getCurrentItem ();
	if (!current || current->isSeparator () || current->isHidden ())
		return;
	const int32 next = findChoice (direction < 0 ? kPreviousChoice : kNextChoice);
	if (next != value)
		setValueAndNotify (next);
}

void UMenuValue::toString (String& text)
{
	if (formatter)
	{
		UIntValue::toString (text);
		return;
	}
	UMenuItem* item = getCurrentItem ();
	if (item && !item->isSeparator ())
		text.assign (item->getTitle ());
	else
		text.assign (" - ");
}

void UMenuValue::fromString (const char16* text)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), text) == kResultOk)
		return;
	// In index mode a maximum of -1 means a menu without leaves, as updateRange sets it.
	if (!text || (!isTagMode () && max == -1))
		return;
	std::vector<UMenuItem*> leaves;
	collectLeaves (menu, leaves);
	for (size_t i = 0; i < leaves.size (); i++)
		if (leaves[i]->getTitle ().compare (ConstString (text)) == 0)
		{
			setValueAndNotify (isTagMode () ? leaves[i]->getTag () : static_cast<int32> (i));
			return;
		}
}

//------------------------------------------------------------------------
UMenuValue* asMenuValue (UValue* value)
{
	if (auto* menuValue = FCast<UMenuValue> (value))
		return menuValue;
	// Only one level is unwrapped: a proxy whose source is another proxy gives null.
	if (auto* proxy = FCast<UValueProxy> (value))
		return FCast<UMenuValue> (proxy->getSourceValue ());
	return nullptr;
}

UMenu* makeValueMenu (UValue* value, CmObject* target, int32 columns, bool noCheck)
{
	if (!value)
		return nullptr;
	if (UMenuValue* menuValue = asMenuValue (value))
	{
		UMenu* menu = menuValue->getMenu ();
		// Gives the caller a reference of its own, so the result is released the same way whether
		// the menu is shared or new.
		menu->addRef ();
		if (!noCheck)
		{
			int32 current = menuValue->getIntValue ();
			UMenuItem* item = menuValue->isTagMode () ? menu->findItemByTag (current) : menu->getItem (current);
			if (item)
				item->setChecked (true);
		}
		return menu;
	}
	auto* menu = new UMenu (nullptr, UMenuItem::kNoAccessKeys);
	if (columns == 1)
		menu->setFlags (UMenuItem::kColumnBreak, true);
	// The value itself is set to each number to produce its text. Updates stay off until the old
	// number is back.
	value->enableUpdates (false);
	int32 remembered = value->getIntValue ();
	int32 low = value->getMin ();
	int32 high = value->getMax ();
	// The counter has 64 bits because a 32-bit one would overflow after a maximum of INT32_MAX.
	for (int64 c = low; c <= high; c++)
	{
		value->setValue ((int32)c);
		String text;
		value->toString (text);
		UCommandMenuItem* item = menu->appendItem (text.text16 (), (int32)c, target);
		if (!item)
			continue;
		if (UMenuItem::isSeparatorTitle (text) && (c == low || c == high))
			item->setHidden (true);
		if (!noCheck && value->getIntValue () == remembered)
			item->setChecked (true);
		int32 number = menu->countItems () - 1;
		// Here number is the index of the item just added. With 12 items and columns 4, the breaks
		// fall on indices 4 and 8.
		if (columns > 1 && number > 0 && number % columns == 0)
			item->setFlags (UMenuItem::kColumnBreak, true);
	}
	value->setValue (remembered);
	value->enableUpdates (true);
	return menu;
}

MenuValuePopupGuard::MenuValuePopupGuard (UMenuValue* menuValue) : value (menuValue)
{
	if (value)
		value->beforePopup ();
}

// Runs on every way out of the scope, early returns included. The guard holds no reference, so the
// value must outlive it.
MenuValuePopupGuard::~MenuValuePopupGuard ()
{
	if (value)
		value->afterPopup ();
}

UControl* findControlByTag (UView* view, int32 tag)
{
	for (int32 i = 0; view && i < view->countChildren (); i++)
	{
		UView* child = view->getChildAt (i);
		// A control is tested before its children and its whole subtree before the next sibling.
		// The view passed in is not tested itself.
		if (auto* control = FCast<UControl> (child); control && control->getTag () == tag)
			return control;
		if (UControl* found = findControlByTag (child, tag))
			return found;
	}
	return nullptr;
}
