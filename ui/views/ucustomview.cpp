/*
 * Builds a view from a skin's named list of items that the user can show, hide, reorder and
 * resize, or swap for a variant filling the whole view. The settings object owns the items and the
 * current variant; the view holds a counted reference to it, and the settings point back to one
 * view that clears itself on destruction. Menu commands, family messages, presets and the setup
 * dialog change the items or the variant and then call relayout, which empties the view and
 * creates the item views anew. The arrangement is loaded at the first attach and saved at detach.
 * Size handles on sizable items fade in as the mouse comes near and fade out when it leaves.
 */
#include "ui/views/ucustomview.h"

#include "components/fdefaults.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/base/utimer.h"
#include "ui/controls/uhoverpad.h"
#include "values/uintvalue.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/upresetcontroller.h"
#include "ui/skins/columnnodes.h"
#include "ui/views/ubaseview.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/viewnodes.h"
#include "ui/skins/uskinelement.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr const char8* kSetupKey = "Setup";
constexpr const char8* kVariantKey = "Variant";
// The id showItem posts and both handleMessage methods compare with, so the sender and the
// receivers have to share this constant.
constexpr const char8* kShowFamilyMessage = "ShowFamliyItems";

/** The file preset list named after the settings (a reference for the
 * caller, given back with releaseList), or null without a name. */
FPresetList* customViewPresetList (const String& name)
{
	if (name.isEmpty ())
		return nullptr;
	return FPresetPool::instance ().getList (name.text16 (), 2, nullptr);
}

/** Every custom view inside the view, itself included. */
void collectCustomViews (UView* view, std::vector<UCustomView*>& found)
{
	// A null view ends the recursion here, so the loop passes children on unchecked.
	if (!view)
		return;
	// A view is noted before its children, and the search goes on inside a custom view, so nested
	// ones are found too.
	if (auto* custom = FCast<UCustomView> (view))
		found.push_back (custom);
	for (int32 i = 0; i < view->countChildren (); ++i)
		collectCustomViews (view->getChildAt (i), found);
}

// The items keep their index, group and size in 16 bits. Clamping turns 40000 into 32767, where a
// plain cast would wrap it to -25536.
int16 clampToInt16 (int64 v)
{
	return int16 (std::clamp<int64> (v, -32768, 32767));
}

} // namespace

//------------------------------------------------------------------------
// UCustomSettingsItem
//------------------------------------------------------------------------
DEFINE_FCLASS (UCustomSettingsItem, &CmObject::metaClass, 1);

//------------------------------------------------------------------------
// UCustomViewSettings
//------------------------------------------------------------------------
// Two FUnknown bases (the object and the controller face): the factory
// hands out the object.
MetaClass UCustomViewSettings::metaClass (
    "UCustomViewSettings", [] () -> FUnknown* { return static_cast<CmObject*> (new UCustomViewSettings); }, nullptr,
    &CmObject::metaClass, 1);

UCustomViewSettings::UCustomViewSettings () = default;

// Items and variants are copied one by one, so hiding or sizing an item of the copy leaves the
// source alone; the delegate is shared. The view, the layouter and the placed list are left out,
// so the copy starts without a view until setView is called.
UCustomViewSettings::UCustomViewSettings (const UCustomViewSettings& other)
    : CmObject (other),
      UDelegatingController (other.getDelegate ()),
      name (other.name),
      data (other.data),
      style (other.style),
      currentVariant (other.currentVariant)
{
	for (const auto& item : other.items)
		items.push_back (adoptPtr (new UCustomSettingsItem (*item)));
	for (const auto& item : other.variants)
		variants.push_back (adoptPtr (new UCustomSettingsItem (*item)));
}

UCustomViewSettings::~UCustomViewSettings () = default;

tresult UCustomViewSettings::queryInterface (const TUID _iid, void** obj)
{
	if (IController::iid.equals (_iid))
	{
		// The caller receives a counted reference. createItemView relies on this when it adopts
		// the face it asked for.
		addRef ();
		*obj = static_cast<IController*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

// Gives the arrangement as the skin defines it, without stored state, which is also what the
// Default command needs. Null without a skin, a name or a matching resource; otherwise the caller
// owns the new object.
UCustomViewSettings* UCustomViewSettings::createFromSkin (const char8* name)
{
	UIDescription* skin = UIWizard::current ().getDescription ();
	auto* node = skin && name ? static_cast<FCustomSettingsNode*> (skin->findResource (name, kTagCustomsettings)) : nullptr;
	if (!node)
		return nullptr;
	auto* settings = new UCustomViewSettings;
	settings->readNode (*node);
	settings->initialize (node);
	return settings;
}

// Adds to the lists without clearing them, so it belongs on a fresh settings object; a second call
// would double the items.
void UCustomViewSettings::readNode (const FCustomSettingsNode& node)
{
	name = node.name.c_str ();
	data = node.data.c_str ();
	style = uint16 (node.style);
	for (int32 i = 0; i < node.countChildren (); ++i)
	{
		FTagNode* child = node.getChild (i);
		// Children of other kinds are skipped, which also makes the cast below valid.
		if (!child || child->getType () != kTagCustomitem)
			continue;
		auto* element = static_cast<FCustomItemNode*> (child);
		auto* item = new UCustomSettingsItem;
		item->name = element->name.c_str ();
		item->alternative = element->alternative.c_str ();
		String title (element->title.c_str ());
		item->title = element->translateTitle ? String (translateText16 (title.text16 ())) : title;
		item->condition = element->condition.c_str ();
		item->controller = element->controller.c_str ();
		item->family = element->family.c_str ();
		item->group = clampToInt16 (element->getGroupNumber ());
		// Keeps the low 15 bits, so the signed 16-bit field cannot turn negative: 0x8001 becomes
		// 1.
		item->flags = int16 (element->style & 0x7FFF);
		addItem (item);
	}
}

// Takes over the item. Variants go to a list of their own with index -1; the others are numbered
// in the order they arrive. Later moves do not renumber them, so the index tells the original
// place and indexOfItem the present one.
void UCustomViewSettings::addItem (UCustomSettingsItem* item)
{
	if (!item)
		return;
	if (item->hasFlag (UCustomSettingsItem::kVariant))
	{
		item->index = -1;
		variants.push_back (adoptPtr (item));
		return;
	}
	item->index = clampToInt16 (int64 (items.size ()));
	items.push_back (adoptPtr (item));
}

// Null for an index outside the list; runMenuCommand uses that to turn down tags that match no
// item.
UCustomSettingsItem* UCustomViewSettings::getItem (int32 index) const
{
	return index >= 0 && index < countItems () ? items[size_t (index)].get () : nullptr;
}

// Compares pointers, not names, and gives -1 for null, for a variant and for an item of other
// settings.
int32 UCustomViewSettings::indexOfItem (const UCustomSettingsItem* item) const
{
	for (size_t i = 0; i < items.size (); ++i)
		if (items[i].get () == item)
			return int32 (i);
	return -1;
}

// Searches the items but not the variants, by exact name. A null text is looked up as an empty
// name.
UCustomSettingsItem* UCustomViewSettings::findItem (const char16* text) const
{
	const ConstString wanted (text ? text : u"");
	for (const auto& item : items)
		if (item->name.compare (wanted) == 0)
			return item.get ();
	return nullptr;
}

UCustomSettingsItem* UCustomViewSettings::getVariant (int32 index) const
{
	return index >= 0 && index < countVariants () ? variants[size_t (index)].get () : nullptr;
}

// The position counts in the list after the item has been taken out. With A B C D, moving A to 2
// first leaves B C D and then gives B C A D. Positions beyond the ends are clamped; an item not in
// the list is ignored.
void UCustomViewSettings::moveItem (UCustomSettingsItem* item, int32 position)
{
	const int32 from = indexOfItem (item);
	if (from < 0)
		return;
	// Erasing the entry drops the list's reference, so this one keeps the item alive until it is
	// inserted again.
	IPtr<UCustomSettingsItem> keep = items[size_t (from)];
	items.erase (items.begin () + from);
	position = std::clamp (position, 0, countItems ());
	items.insert (items.begin () + position, keep);
}

// The view serves both as the container of the item views and as their layouter; null clears both,
// as the view's destructor does.
void UCustomViewSettings::setView (UCustomView* newView)
{
	view = newView;
	layouter = newView;
}

int32 UCustomViewSettings::countShown () const
{
	int32 shown = 0;
	for (const auto& item : items)
		if (!item->isHidden ())
			++shown;
	return shown;
}

// An item without a condition is available, and so is null. Otherwise the wizard evaluates the
// condition on each call with these settings as the controller, so the answer may change between
// calls.
bool UCustomViewSettings::isItemAvailable (UCustomSettingsItem* item)
{
	if (!item || item->condition.isEmpty ())
		return true;
	return UIWizard::current ().evaluateCondition (item->condition.text8 (), static_cast<IController*> (this));
}

// The extent along the layout direction of the item's view as it stands now, or -1 when the item
// has none. It works only while the item views are in place, so callers have to ask before
// relayout removes them.
int32 UCustomViewSettings::currentSizeOf (UCustomSettingsItem* item) const
{
	if (!view || !item)
		return -1;
	const bool vertical = hasStyle (kVertical);
	// The placed list holds plain pointers; the view is asked whether it still contains the entry
	// before that is used.
	for (const auto& entry : placed)
		if (entry.first == item && view->containsView (entry.second))
			return vertical ? entry.second->getFrame ().getHeight () : entry.second->getFrame ().getWidth ();
	return -1;
}

// Writes a set of attributes per item under the item's name, with the place in the list as
// "Order". "Hidden" is written just for hidden items; restoreItems reads a missing one as shown.
void UCustomViewSettings::storeItems (FAttributes& set)
{
	for (size_t i = 0; i < items.size (); ++i)
	{
		UCustomSettingsItem* item = items[i].get ();
		auto* sub = new FAttributes;
		if (item->isHidden ())
			sub->setInt ("Hidden", 1);
		if (item->hasFlag (UCustomSettingsItem::kSizable))
		{
			// A view in place gives the size, else the remembered one is stored. With neither, -1
			// is stored, which layoutItems passes over because it is not above 0.
			const int32 size = currentSizeOf (item);
			// A hidden item keeps the size it remembered when it was hidden.
			sub->setInt ("DynamicSize", size >= 0 ? size : (item->dynamicSize > 0 ? item->dynamicSize : -1));
		}
		sub->setInt ("Order", int64 (i));
		set.setObject (item->name.text8 (), sub, true);
	}
}

// Hidden flags and sizes are applied item by item, but the order is taken as a whole or not at
// all. With A B C stored as 2, 0, 1 the list becomes B C A. If A and B both store 0, the present
// order stays while their flags still apply.
void UCustomViewSettings::restoreItems (FAttributes& set)
{
	const int32 n = countItems ();
	std::vector<IPtr<UCustomSettingsItem>> ordered;
	// An empty slot means that no item has claimed the place yet.
	ordered.resize (size_t (n));
	bool usable = true, changed = false;
	for (int32 i = 0; i < n; ++i)
	{
		UCustomSettingsItem* item = items[size_t (i)].get ();
		FAttributes* sub = set.getSubAttributes (item->name.text8 ());
		int64 order = 0;
		if (!sub || !sub->getInt64 ("Order", order))
			usable = false; // keeps its place; the stored order is incomplete
		if (!sub)
			continue;
		int64 hidden = 0;
		sub->getInt64 ("Hidden", hidden);
		// A fixed item is shown whatever was stored for it.
		if (!item->hasFlag (UCustomSettingsItem::kFixed))
			item->setFlag (UCustomSettingsItem::kHidden, hidden > 0);
		else
			item->setFlag (UCustomSettingsItem::kHidden, false);
		int64 size = 0;
		if (item->hasFlag (UCustomSettingsItem::kSizable) && sub->getInt64 ("DynamicSize", size))
			item->dynamicSize = clampToInt16 (size);
		if (!sub->hasAttribute ("Order"))
			continue;
		// A negative stored order counts as place 0.
		const int64 position = std::max<int64> (order, 0);
		if (position != i)
		{
			changed = true;
			// A fixed item may not change its place, so a stored order that would move it is
			// dropped entirely.
			if (item->hasFlag (UCustomSettingsItem::kFixed))
				usable = false;
		}
		// The range is tested first, so the slot is looked up only for a valid position.
		if (position >= n || ordered[size_t (position)])
			usable = false; // outside the list or taken twice
		else
			ordered[size_t (position)] = items[size_t (i)];
	}
	if (usable && changed)
	{
		// The new list is taken over only with each slot filled, since the other methods use the
		// entries without a null test.
		bool complete = true;
		for (const auto& item : ordered)
			complete = complete && item;
		if (complete)
			items = std::move (ordered);
	}
	// A restored arrangement is one of items, so it ends a shown variant. loadState therefore has
	// to set the stored variant after this call.
	currentVariant = -1;
}

// The settings' name is the key in the defaults. Without a name, or before anything was stored,
// the skin's arrangement stays as it is.
void UCustomViewSettings::loadState ()
{
	if (name.isEmpty ())
		return;
	auto* stored = FCast<FAttributes> (FDefaultPool::instance ().getObject (name.text8 (), kSetupKey, "FAttributes", 0));
	if (!stored)
		return;
	restoreItems (*stored);
	int64 variant = -1;
	// -1 stands for no variant; the clamp keeps larger numbers within the 16-bit field.
	if (stored->getInt64 (kVariantKey, variant))
		currentVariant = int16 (std::clamp<int64> (variant, -1, 32767));
}

void UCustomViewSettings::saveState ()
{
	if (name.isEmpty ())
		return;
	auto* set = new FAttributes;
	storeItems (*set);
	set->setInt (kVariantKey, currentVariant);
	FDefaultPool::instance ().setObject (name.text8 (), kSetupKey, set, 0);
}

// Unlike saveState, this leaves out the current variant: a preset describes the items alone.
FAttributes* UCustomViewSettings::createPresetAttributes (CmObject*)
{
	auto* set = new FAttributes;
	storeItems (*set);
	return set;
}

// False when the object is null or not a set of attributes, with nothing changed. On success the
// view is rebuilt first and the dependents are told afterwards, among them an open setup dialog.
bool UCustomViewSettings::restorePreset (CmObject*, CmObject* stored)
{
	auto* set = stored ? FCast<FAttributes> (stored) : nullptr;
	if (!set)
		return false;
	restoreItems (*set);
	relayout ();
	notifyChanged (1);
	return true;
}

// Makes the item's view from the template of its name, or from the alternative when the first
// gives none. Null when both fail. A sizable item also gets a hover pad and a size handle laid
// over it.
UView* UCustomViewSettings::createItemView (UCustomSettingsItem* item, IController* controller)
{
	if (!item)
		return nullptr;
	// An item may name an object of the controller that controls its view instead. When that
	// object is missing or is no controller, the given controller stays in use.
	IController* chosen = controller;
	IPtr<IController> sub;
	if (controller && !item->controller.isEmpty ())
		if (FUnknown* object = controller->getObject (item->controller.text8 ()))
		{
			IController* face = nullptr;
			if (object->queryInterface (IController::iid, reinterpret_cast<void**> (&face)) == kResultOk && face)
			{
				// The reference from queryInterface is held until the view is made and is given
				// back on return.
				sub = adoptPtr (face);
				chosen = face;
			}
		}
	UIWizard& wizard = UIWizard::current ();
	UView* made = wizard.createTemplateView (item->name.text8 (), chosen);
	if (!made && !item->alternative.isEmpty ())
		made = wizard.createTemplateView (item->alternative.text8 (), chosen);
	if (made && item->hasFlag (UCustomSettingsItem::kSizable))
	{
		// A hover pad over the whole item and the grip along its far edge
		// share one value: the pad sets it while the mouse is over the item.
		const bool vertical = hasStyle (kVertical);
		made->setSizeMode (vertical ? 0xA00 : 0x500);
		const int32 w = made->getFrame ().getWidth (), h = made->getFrame ().getHeight ();
		// The handle takes its own reference to this value, so the local one can go at the end of
		// the block.
		auto hovered = adoptPtr (new UValue);
		auto* pad = new UHoverPad (URect (0, 0, w, h), hovered.get ());
		pad->setSizeMode (0xF00);
		made->addView (pad);
		// A strip of 4 pixels, 1 short of the far edge. For an item of 200 x 40 it is (0, 35, 200,
		// 39) in a vertical layout and (195, 0, 199, 40) in a horizontal one.
		const URect grip = vertical ? URect (0, h - 5, w, h - 1) : URect (w - 5, 0, w - 1, h);
		auto* handle = new UCustomViewSizeHandle (grip, hovered.get ());
		handle->setSizeMode (vertical ? 0xD00 : 0xE00);
		made->addView (handle);
	}
	return made;
}

// Tells the delegate which items the view is about to show: the names of the items not hidden, or
// the name of the current variant alone. Conditions are not looked at here. Without a delegate or
// a skin nothing is sent.
void UCustomViewSettings::sendResetState ()
{
	IController* controller = getDelegate ();
	if (!controller || !UIWizard::current ().getDescription ())
		return;
	auto message = adoptPtr (new FMessage ("Reset State"));
	message->setObject ("Parent", view, false);
	auto* names = new CmArray;
	names->ownership = CmContainer::kOwns;
	if (currentVariant < 0)
	{
		for (const auto& item : items)
			if (!item->isHidden ())
				names->add (new CmString (item->name.text16 ()));
	}
	else if (UCustomSettingsItem* variant = getVariant (currentVariant))
		names->add (new CmString (variant->name.text16 ()));
	message->setObject ("Current Custom Item Names", names, true);
	controller->handleMessage (message.get ());
}

// Creates the views of the shown, available items and sets them end to end. In a horizontal layout
// with widths 50 and 70, the first lies at x 0 and the second at 50, the right edge of the united
// frame so far. The layouter then has the final say.
void UCustomViewSettings::layoutItems ()
{
	if (!view)
		return;
	// Without a delegate the settings themselves act as the controller of the item views.
	IController* controller = getDelegate () ? getDelegate () : static_cast<IController*> (this);
	const bool vertical = hasStyle (kVertical);
	URect united;
	bool any = false;
	placed.clear ();
	// The layouter arranges once every item view is in.
	for (const auto& held : items)
	{
		UCustomSettingsItem* item = held.get ();
		if (item->isHidden () || !isItemAvailable (item))
			continue;
		UView* itemView = createItemView (item, controller);
		if (!itemView)
			continue;
		URect frame = itemView->getFrame ();
		if (item->hasFlag (UCustomSettingsItem::kSizable))
		{
			// A remembered size replaces the template's extent along the layout direction; 0 or
			// less leaves the template's.
			if (item->dynamicSize > 0)
			{
				if (vertical)
					frame.bottom = frame.top + item->dynamicSize;
				else
					frame.right = frame.left + item->dynamicSize;
			}
			// The size in use is written back, so a sizable item has a remembered size from its
			// first layout on.
			item->dynamicSize = clampToInt16 (vertical ? frame.getHeight () : frame.getWidth ());
		}
		const int32 left = !any ? 0 : (vertical ? united.left : united.right);
		const int32 top = !any ? 0 : (vertical ? united.bottom : united.top);
		frame.moveTo (Point (left, top));
		itemView->setFrame (frame, false);
		view->addView (itemView);
		placed.emplace_back (item, itemView);
		if (!any)
			united = frame;
		else
			united.unite (frame);
		any = true;
	}
	if (layouter)
		layouter->layoutView (view);
}

// Rebuilds the content from the present state, so changes to items or the variant show only after
// this call. Pointers to earlier item views are no longer to be used afterwards.
void UCustomViewSettings::relayout ()
{
	if (!view)
		return;
	// Controller and window code runs during the rebuild and might drop the view, so it is held to
	// the end.
	IPtr<UCustomView> keep = IPtr<UCustomView>::share (view);
	sendResetState ();
	UWindow* window = view->getWindow ();
	// Updates are gathered from here until the matching call with false at the end; a return added
	// in between would leave the window gathering.
	if (window)
		window->collectUpdates (true);
	view->removeAllViews ();
	// The entries point to the views just removed.
	placed.clear ();
	// Settings that have variants but no items start with the first variant.
	if (items.empty () && currentVariant < 0)
		currentVariant = 0;
	if (currentVariant < 0)
		layoutItems ();
	else
	{
		if (UCustomSettingsItem* variant = getVariant (currentVariant))
		{
			IController* controller = getDelegate () ? getDelegate () : static_cast<IController*> (this);
			if (UView* made = createItemView (variant, controller))
			{
				const URect& own = view->getFrame ();
				const URect& wanted = made->getFrame ();
				// The view takes the variant's size and keeps its left top corner: from (10, 10,
				// 110, 60), a variant of 200 x 80 gives (10, 10, 210, 90). With a parent the
				// change goes through it, so that it can react.
				if (own.getWidth () != wanted.getWidth () || own.getHeight () != wanted.getHeight ())
				{
					URect next (own.left, own.top, own.left + wanted.getWidth (), own.top + wanted.getHeight ());
					if (UView* parent = view->getParent ())
						parent->setChildFrame (view, next, true);
					else
						view->setFrame (next, true);
				}
				made->setFrame (URect (0, 0, wanted.getWidth (), wanted.getHeight ()), false);
				view->addView (made);
				placed.emplace_back (variant, made);
			}
		}
		layoutDone ();
	}
	view->invalidate ();
	if (hasStyle (kSizeWindow) && window)
		window->sizeToFit (0, 0);
	if (window)
		window->collectUpdates (false);
}

// Sets or clears the hidden flag, passes the change on to the item's family if asked, and rebuilds
// the view. A request to hide the last shown item is ignored altogether, so neither family nor
// view hears of it.
void UCustomViewSettings::showItem (UCustomSettingsItem* item, bool show, bool notifyFamily)
{
	if (!item)
		return;
	if (show)
		item->setFlag (UCustomSettingsItem::kHidden, false);
	else
	{
		// The last shown item stays.
		if (!item->isHidden () && countShown () == 1 && indexOfItem (item) >= 0)
			return;
		// The size has to be read now, since relayout removes the view it is measured from.
		if (item->hasFlag (UCustomSettingsItem::kSizable) && !item->isHidden ())
			item->dynamicSize = clampToInt16 (currentSizeOf (item));
		item->setFlag (UCustomSettingsItem::kHidden, true);
	}
	if (notifyFamily && !item->family.isEmpty ())
		if (UDesktop* desktop = UDesktop::instance ())
		{
			// Custom views in all windows of the desktop get the message, this one included when
			// it is in a window, as its settings may hold further members of the family.
			std::vector<UCustomView*> found;
			for (int32 i = 0; i < desktop->countWindows (); ++i)
				collectCustomViews (desktop->getWindowAt (i), found);
			if (FMessenger* messenger = FMessenger::instance ())
				for (UCustomView* other : found)
				{
					auto* message = new FMessage (kShowFamilyMessage);
					message->setString16 ("FamilyName", item->family.text16 ());
					message->setInt ("Show", show ? 1 : 0);
					messenger->post (static_cast<FObject*> (other), message);
				}
		}
	relayout ();
}

// Tags tell runMenuCommand what was chosen: place in the list plus 1 for an item, and a base tag
// plus the place for variants and presets. They refer to the lists as they are now. The caller
// owns the menu.
UMenu* UCustomViewSettings::createItemMenu ()
{
	auto* menu = new UMenu (getTranslatedLiteral ("Customize View"));
	bool listedHidden = false;
	for (size_t i = 0; i < items.size (); ++i)
	{
		UCustomSettingsItem* item = items[i].get ();
		// Fixed and unavailable items are left out but still counted: with a fixed item first, the
		// second gets tag 2, which getItem (1) finds again.
		if (item->hasFlag (UCustomSettingsItem::kFixed) || !isItemAvailable (item))
			continue;
		UCommandMenuItem* entry = menu->appendItem (item->title.text16 (), int32 (i) + 1, this);
		// While a variant is shown no item is checked.
		entry->setChecked (!item->isHidden () && currentVariant < 0);
		listedHidden = listedHidden || item->isHidden ();
		UKeyCode key;
		if (getItemShortcut (item, key))
			entry->setKeyCode (key);
	}
	if (!items.empty ())
	{
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		UCommandMenuItem* all = menu->appendItem (getTranslatedLiteral ("Show All"), kShowAllTag, this,
		                                          UMenuItem::kManualEnabling);
		// Show All is of use when a listed item is hidden, or when a variant has taken the place
		// of the items.
		all->setEnabled (listedHidden || currentVariant >= 0);
		menu->appendItem (getTranslatedLiteral ("Default"), kDefaultTag, this);
	}
	if (!variants.empty ())
	{
		if (menu->countItems () > 0)
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		for (size_t i = 0; i < variants.size (); ++i)
		{
			UCommandMenuItem* entry = menu->appendItem (variants[i]->title.text16 (), kFirstVariantTag + int32 (i), this);
			entry->setChecked (int32 (i) == currentVariant);
		}
	}
	if (FPresetList* list = customViewPresetList (name))
	{
		// The limit keeps the tags within the range runMenuCommand accepts for presets.
		const int32 count = std::min (list->countPresets (false), int32 (kMaxMenuPresets));
		if (count > 0)
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		for (int32 i = 0; i < count; ++i)
			menu->appendItem (list->getPresetName (i), kFirstPresetTag + i, this);
		list->releaseList ();
	}
	UIDescription* skin = UIWizard::current ().getDescription ();
	// The entry appears only when the skin has the template the setup dialog is made from.
	if (skin && skin->findTemplate ("CustomViewSetup"))
	{
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		menu->appendItem (getTranslatedLiteral ("Setup..."), kSetupTag, this);
	}
	return menu;
}

// Carries out the command behind a tag of createItemMenu. False for an unknown tag, or when the
// item, variant or preset behind it cannot be found or restored.
bool UCustomViewSettings::runMenuCommand (int32 tag)
{
	if (tag == kShowAllTag)
	{
		currentVariant = -1;
		for (const auto& item : items)
			item->setFlag (UCustomSettingsItem::kHidden, false);
		relayout ();
		return true;
	}
	if (tag >= 1 && tag <= 1000)
	{
		UCustomSettingsItem* item = getItem (tag - 1);
		if (!item)
			return false;
		// The variant has to end before showItem rebuilds the view, or the rebuild would show the
		// variant again.
		currentVariant = -1;
		// The present hidden state is passed as the wish to show, which toggles the item.
		showItem (item, item->isHidden (), true);
		return true;
	}
	if (tag == kDefaultTag)
	{
		// The skin's arrangement: a fresh settings object's state, restored
		// into these.
		IPtr<UCustomViewSettings> fresh = adoptPtr (createFromSkin (name.text8 ()));
		if (!fresh)
			return false;
		// Going through attributes changes the existing items in place, so pointers to them stay
		// valid.
		auto set = adoptPtr (new FAttributes);
		fresh->storeItems (*set);
		restoreItems (*set);
		relayout ();
		return true;
	}
	if (tag >= kFirstVariantTag && tag < kDefaultTag)
	{
		if (!getVariant (tag - kFirstVariantTag))
			return false;
		currentVariant = int16 (tag - kFirstVariantTag);
		relayout ();
		return true;
	}
	if (tag >= kFirstPresetTag && tag < kFirstPresetTag + kMaxMenuPresets)
	{
		FPresetList* list = customViewPresetList (name);
		if (!list)
			return false;
		const int32 index = tag - kFirstPresetTag;
		bool restored = false;
		// The list is fetched anew here, so the index is checked again in case it has fewer
		// presets than the menu showed.
		if (index < list->countPresets (false))
		{
			CmObject* object = list->getPresetObject (index);
			restored = restorePreset (nullptr, object);
			// A file-backed list reads the preset for us: ours to release.
			if (object && list->getKind () == 2)
				object->release ();
		}
		list->releaseList ();
		return restored;
	}
	if (tag == kSetupTag)
	{
		auto dialog = adoptPtr (new UCustomSettingsDlgController (this));
		dialog->run (0x2000, getTranslatedLiteral ("Setup"), nullptr);
		return true;
	}
	return false;
}

int32 UCustomViewSettings::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("MenuSelect"))
	{
		auto* item = FCast<UMenuItem> (message->getCmObject ("MenuItem"));
		if (!item)
			return 0;
		// A command rebuilds the view and runs outside code, which might drop the last other
		// reference to the settings.
		IPtr<UCustomViewSettings> keep = IPtr<UCustomViewSettings>::share (this);
		runMenuCommand (item->getTag ());
		return 1;
	}
	if (message->hasId ("MenuCanSelect"))
		return 100; // the menu was made with its states
	if (message->hasId (kShowFamilyMessage))
	{
		const char16* named = message->getString16 ("FamilyName");
		const String family (named ? named : u"");
		const bool show = message->getInt ("Show") == 1;
		// The members are collected first, so that no loop over the items is running while
		// showItem rebuilds the view.
		std::vector<UCustomSettingsItem*> members;
		for (const auto& item : items)
			if (!family.isEmpty () && item->family.compare (family) == 0)
				members.push_back (item.get ());
		for (UCustomSettingsItem* item : members)
			showItem (item, show, false);
		return 1;
	}
	return 0;
}

//------------------------------------------------------------------------
// UCustomView
//------------------------------------------------------------------------
DEFINE_FCLASS (UCustomView, &UView::metaClass, 1);

UCustomView::UCustomView () : UCustomView (URect (), nullptr, nullptr) {}

// Makes this the view of the settings, in place of an earlier one, and takes a reference to them.
// Their style has to be set by now, as the direction and the context click flag are read from it
// here.
UCustomView::UCustomView (const URect& frame, UCustomViewSettings* newSettings, IController* controller)
    : UView (frame), settings (newSettings)
{
	if (!settings)
		return;
	settings->addRef ();
	settings->setView (this);
	settings->setController (controller);
	const bool vertical = settings->hasStyle (UCustomViewSettings::kVertical);
	setStyle (vertical ? 0x102 : 0x101);
	setFlag (kOwnContextClicks, !settings->hasStyle (UCustomViewSettings::kExtended));
}

UCustomView::UCustomView (const UCustomView& other) : UView (other), UViewLayouter (other), settings (other.settings)
{
	// A copy shows the same settings but is not their view.
	if (settings)
		settings->addRef ();
}

UCustomView::~UCustomView ()
{
	// Family messages are posted, so some may still wait for this view; they must not reach it
	// once it is gone.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<FObject*> (this));
	if (!settings)
		return;
	// A copy, or a view that another has replaced, leaves the link of the settings alone.
	if (settings->getView () == this)
		settings->setView (nullptr);
	settings->release ();
}

// The first attach loads the stored state and builds the item views; later ones keep what is
// there. A copy does neither, since it is not the view of its settings.
bool UCustomView::attached (UView* parentView)
{
	if (!UView::attached (parentView))
		return false;
	if (!stateLoaded && settings && settings->getView () == this)
	{
		// Set before the work, so an attach during the rebuild does not load again.
		stateLoaded = true;
		settings->loadState ();
		settings->relayout ();
	}
	return true;
}

// Saves before the base class detaches, while the item views can still be measured, and tells the
// controller afterwards.
bool UCustomView::detached (UView* parentView)
{
	if (settings && settings->getView () == this)
		settings->saveState ();
	const bool result = UView::detached (parentView);
	if (settings && settings->getController ())
	{
		auto message = adoptPtr (new FMessage ("Close State"));
		settings->getController ()->handleMessage (message.get ());
	}
	return result;
}

// Opens the menu of the given settings, which need not be those of the view that was clicked.
// False when the settings have no view or no controller.
bool UCustomView::popupItemMenu (UCustomViewSettings* settings, const UPoint& screenPoint)
{
	if (!settings || !settings->getView () || !settings->getController ())
		return false;
	// View and settings are held until the menu is done, since the chosen command may rebuild the
	// one through the other.
	IPtr<UCustomView> keepView = IPtr<UCustomView>::share (settings->getView ());
	IPtr<UCustomViewSettings> keep = IPtr<UCustomViewSettings>::share (settings);
	auto menu = adoptPtr (settings->createItemMenu ());
	menu->popup (screenPoint);
	return true;
}

// A right click opens the item menu, unless the style is extended, where handleMessage adds the
// menu to a context menu instead. Both modifier bits of 6 together pass the click to the base
// class: modifiers 4 still open the menu, 6 do not.
bool UCustomView::onMouseDown (const UPoint& where)
{
	UController* controller = UController::instance ();
	const bool contextClick = controller && (controller->getMouseDownButtons () & kRightButton) != 0;
	const int32 modifiers = controller ? controller->getModifiers () : 0;
	if (!settings || settings->hasStyle (UCustomViewSettings::kExtended) || !contextClick
	    || (modifiers & 6) == 6)
		return UView::onMouseDown (where);

	// A subview that takes its own context clicks has them first.
	struct OwnContextClicks : UViewFilter
	{
		using UViewFilter::matches;
		bool matches (UView* view) const override { return view->hasFlag (UView::kOwnContextClicks); }
	} own;
	UView* hit = findViewAt (where, true, &own);
	// Custom views carry the same flag, so they are excluded here and dealt with below. When the
	// subview does not take the click, the item menu opens after all.
	if (hit && hit != this && !FCast<UCustomView> (hit) && UView::onMouseDown (where))
		return true;
	struct CustomViews : UViewFilter
	{
		using UViewFilter::matches;
		bool matches (UView* view) const override { return FCast<UCustomView> (view) != nullptr; }
	} customs;
	auto* inner = FCast<UCustomView> (findViewAt (where, true, &customs));
	// A custom view nested under the mouse gets its own menu; without one, or when it has no
	// settings, this view's settings are used.
	UCustomViewSettings* chosen = inner && inner->getSettings () ? inner->getSettings () : settings;
	UPoint screen (where);
	localToScreen (screen);
	popupItemMenu (chosen, screen);
	return true;
}

int32 UCustomView::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("ContextMenu"))
	{
		auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
		if (menu && settings && settings->hasStyle (UCustomViewSettings::kExtended)
		    && !settings->hasStyle (UCustomViewSettings::kNoMenu))
		{
			menu->appendItem (settings->createItemMenu ());
			return 2;
		}
		return 0;
	}
	if (message->hasId ("UExpandViewAware"))
		return 1;
	// The message is addressed to the view, but the items of the family belong to the settings.
	if (message->hasId (kShowFamilyMessage))
		return settings ? settings->handleMessage (message) : 0;
	return 0;
}

// When an item view changes its size, its neighbours have to move, so a change the base class
// accepted is followed by a new layout, and by fitting the window where the style asks for it.
bool UCustomView::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	if (!UView::setChildFrame (child, newFrame, invalidate))
		return false;
	layoutView (this);
	if (settings && settings->hasStyle (UCustomViewSettings::kSizeWindow))
		if (UWindow* window = getWindow ())
			window->sizeToFit (0, 0);
	return true;
}

//------------------------------------------------------------------------
// The setup dialog
//------------------------------------------------------------------------
std::vector<UCustomSettingsItem*> UCustomItemsDef::rows () const
{
	// The list is worked out from the settings at each call, in their order. A row number is
	// therefore valid only until an item is moved, hidden or shown.
	std::vector<UCustomSettingsItem*> out;
	for (int32 i = 0; settings && i < settings->countItems (); ++i)
	{
		UCustomSettingsItem* item = settings->getItem (i);
		if (!item->hasFlag (UCustomSettingsItem::kFixed) && settings->isItemAvailable (item)
		    && item->isHidden () == hiddenList)
			out.push_back (item);
	}
	return out;
}

void UCustomItemsDef::drawCell (UDrawPort& port, const URect& cell, int32, int32 row)
{
	const std::vector<UCustomSettingsItem*> items = rows ();
	// The matrix view's row count is set separately and may be behind the list, so a row beyond
	// its end draws nothing.
	if (row < 0 || row >= int32 (items.size ()))
		return;
	UCustomSettingsItem* item = items[size_t (row)];
	URect text (cell);
	text.left += 3;
	if (settings && !settings->isItemAvailable (item))
		if (UScheme* scheme = UScheme::getCurrent ())
		{
			UFont dimmed (scheme->getFont (11));
			dimmed.setColor (UColor (UColor::getNamedColor (7)));
			port.setFont (dimmed);
		}
	port.drawString (item->title.text16 (), text, 0, 0);
}

MetaClass UCustomSettingsDlgController::metaClass ("UCustomSettingsDlgController", nullptr, nullptr,
                                                   &UDialogController::metaClass, 1);

UCustomSettingsDlgController::UCustomSettingsDlgController (UCustomViewSettings* given)
    : UDialogController ("CustomViewSetup", nullptr), settings (IPtr<UCustomViewSettings>::share (given))
{
	// As a dependent, the dialog hears of arrangements restored from presets and can refresh its
	// lists.
	if (settings)
		settings->addDependent (this);
	addBoolValue (this, kShowItemsTag, "showItems");
	addBoolValue (this, kHideItemsTag, "hideItems");
	addBoolValue (this, kMoveUpTag, "moveUp");
	addBoolValue (this, kMoveDownTag, "moveDown");
}

UCustomSettingsDlgController::~UCustomSettingsDlgController ()
{
	// The settings may live on after the dialog, so they must forget it before the reference goes.
	if (settings)
		settings->removeDependent (this);
}

// Makes the two lists the skin asks for by name; other names go to the base class. View and rows
// are remembered per list for refreshLists and selectedItems.
CmObject* UCustomSettingsDlgController::createView (CmObject* element, CmObject* description)
{
	auto* name = element ? FCast<CmString> (element) : nullptr;
	const char8* text = name ? name->text8 () : nullptr;
	const bool shown = text && std::string (text) == "visibleItems";
	const bool hidden = text && std::string (text) == "hiddenItems";
	if (!shown && !hidden)
		return UValueContainer::createView (element, description);
	int32 r[4];
	USkinElement::rectOf (element, r);
	auto* rows = new UCustomItemsDef (settings.get (), hidden);
	auto* view = new UMatrixView (URect (r[0], r[1], r[2], r[3]), 0x200012, rows, nullptr, 0, 0);
	view->setRowHeight (16);
	view->setRowCount (int32 (rows->rows ().size ()));
	(hidden ? hiddenView : shownView) = IPtr<UMatrixView>::share (view);
	(hidden ? hiddenRows : shownRows) = rows;
	return view;
}

FUnknown* UCustomSettingsDlgController::getObject (const char8* name)
{
	if (!name || std::string (name) != "Preset" || !settings || settings->getName ().isEmpty ())
		return UDialogController::getObject (name);
	// Made on the first request and kept, so later requests get the same preset controller.
	if (!presets)
	{
		FPresetList* list = customViewPresetList (settings->getName ());
		if (!list)
			return nullptr;
		// The value keeps a reference to the list; ours goes back. The
		// controller takes over the value.
		auto* value = new UPresetListValue (settings.get (), list, settings.get (), 2);
		list->releaseList ();
		presets = adoptPtr<FObject> (new UPresetController (value));
	}
	return presets.get ();
}

void UCustomSettingsDlgController::refreshLists ()
{
	for (bool hidden : {false, true})
		if (UMatrixView* view = getList (hidden))
		{
			UCustomItemsDef* rows = hidden ? hiddenRows : shownRows;
			// The selection goes by row number, and the rows may now stand for other items.
			view->deselectAll ();
			view->setRowCount (int32 (rows->rows ().size ()));
			view->invalidateRow (-1);
		}
}

// Gives the selected rows as items, in list order. Item pointers stay valid when the order
// changes, which row numbers do not.
std::vector<UCustomSettingsItem*> UCustomSettingsDlgController::selectedItems (bool hidden) const
{
	std::vector<UCustomSettingsItem*> out;
	UMatrixView* view = getList (hidden);
	UCustomItemsDef* rows = hidden ? hiddenRows : shownRows;
	if (!view || !rows)
		return out;
	const std::vector<UCustomSettingsItem*> items = rows->rows ();
	for (int32 row = 0; row < int32 (items.size ()); ++row)
		if (view->isSelected (row))
			out.push_back (items[size_t (row)]);
	return out;
}

// Moves the selected items of one list to the other by flipping their hidden flag. The selection
// is a copy, so the flags can change during the loop.
void UCustomSettingsDlgController::toggleSelected (bool hidden)
{
	bool any = false;
	for (UCustomSettingsItem* item : selectedItems (hidden))
		if (!item->hasFlag (UCustomSettingsItem::kFixed) && settings->isItemAvailable (item))
		{
			item->setFlag (UCustomSettingsItem::kHidden, !item->isHidden ());
			any = true;
		}
	if (!any)
		return;
	refreshLists ();
	// A shown variant has to end first, or relayout would show it in place of the changed items.
	settings->setCurrentVariant (-1);
	settings->relayout ();
}

// Moves the selected shown items past their neighbour in the list. With A B C D and B C selected,
// up gives B C A D and down gives A D B C. A selection with gaps closes up: B and D moved up give
// B D A C. Nothing moves when there is no neighbour on that side.
void UCustomSettingsDlgController::moveSelected (bool up)
{
	const std::vector<UCustomSettingsItem*> moving = selectedItems (false);
	if (moving.empty () || !shownRows)
		return;
	const std::vector<UCustomSettingsItem*> listed = shownRows->rows ();
	const auto first = std::find (listed.begin (), listed.end (), moving.front ());
	const auto last = std::find (listed.begin (), listed.end (), moving.back ());
	// The neighbour comes from the shown list, so items missing there, such as hidden ones, are
	// passed in the same step.
	UCustomSettingsItem* anchor = nullptr;
	if (up && first != listed.begin ())
		anchor = *(first - 1);
	else if (!up && last != listed.end () && last + 1 != listed.end ())
		anchor = *(last + 1);
	if (!anchor)
		return;
	// Directly before (up) or after (down) the anchor, keeping their order.
	for (size_t i = 0; i < moving.size (); ++i)
	{
		// Moving down runs from the last item to the first: each lands directly after the anchor,
		// so the reverse run keeps their order.
		UCustomSettingsItem* item = up ? moving[i] : moving[moving.size () - 1 - i];
		if (item->hasFlag (UCustomSettingsItem::kFixed))
			continue;
		const int32 at = settings->indexOfItem (anchor);
		const int32 from = settings->indexOfItem (item);
		if (up)
			settings->moveItem (item, from < at ? at - 1 : at);
		else
			settings->moveItem (item, from < at ? at : at + 1);
		if (up)
			anchor = settings->getItem (settings->indexOfItem (item) + 1);
	}
	refreshLists ();
	const std::vector<UCustomSettingsItem*> after = shownRows->rows ();
	// Refreshing cleared the selection; it is set again by item, so that the same items can be
	// moved once more.
	for (int32 row = 0; row < int32 (after.size ()); ++row)
		if (std::find (moving.begin (), moving.end (), after[size_t (row)]) != moving.end ())
			shownView->select (row);
	settings->setCurrentVariant (-1);
	settings->relayout ();
}

// Takes changes of the settings, which refresh the lists, and presses of the four buttons. The
// button tags have to stay in one run from kShowItemsTag to kMoveDownTag for the range test to
// hold.
void UCustomSettingsDlgController::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == settings.get ())
	{
		if (message == kChanged)
			refreshLists ();
		return;
	}
	auto* value = sender ? FCast<UValue> (sender) : nullptr;
	if (!value || !settings)
		return UDialogController::updateFrom (sender, message);
	const int32 tag = value->getTag ();
	if (tag < kShowItemsTag || tag > kMoveDownTag)
		return UDialogController::updateFrom (sender, message);
	// A button's value falling back to 0 is no press and does nothing.
	if (value->getValue () <= 0)
		return;
	switch (tag)
	{
	case kShowItemsTag:
		toggleSelected (true);
		break;
	case kHideItemsTag:
		toggleSelected (false);
		break;
	case kMoveUpTag:
		moveSelected (true);
		break;
	case kMoveDownTag:
		moveSelected (false);
		break;
	default:
		break;
	}
}

//------------------------------------------------------------------------
// Size handles of sizable items
//------------------------------------------------------------------------
UValueAnimationTarget::UValueAnimationTarget (UValue* value) : value (value)
{
	if (value)
		value->addRef ();
}

UValueAnimationTarget::~UValueAnimationTarget ()
{
	if (value)
		value->release ();
}

tresult UValueAnimationTarget::queryInterface (const TUID _iid, void** obj)
{
	if (IValueAnimationTarget::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IValueAnimationTarget*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

bool UValueAnimationTarget::setAnimatedValue (int32, double v)
{
	if (value)
		value->setValue (int32 (std::lround (v)));
	return true;
}

MetaClass UCustomViewSizeHandle::metaClass ("UCustomViewSizeHandle", nullptr, nullptr, &UView::metaClass, 1);

// The shape of the frame decides the direction: 200 x 4 is a wide handle, 4 x 40 a tall one, and a
// square counts as tall. The handle listens to the hover value, which may be null, and to its own
// opacity value, which the fade drives.
UCustomViewSizeHandle::UCustomViewSizeHandle (const URect& frame, UValue* hoverValue)
    : USizeHandle (frame, frame.getWidth () <= frame.getHeight () ? 1 : 0,
                   frame.getWidth () <= frame.getHeight () ? 0 : 1, true),
      hover (hoverValue),
      opacity (new UIntValue (0, 60)),
      wide (frame.getWidth () > frame.getHeight ())
{
	pen = UPen (UColor (UColor::getNamedColor (1)));
	pen.style = UPen::kDotted;
	pen.color.alpha = 0;
	if (hover)
	{
		hover->addRef ();
		hover->addDependent (this);
	}
	opacity->addDependent (this);
}

UCustomViewSizeHandle::~UCustomViewSizeHandle ()
{
	// The animation and the timer work on this handle, so both have to end before its values are
	// released.
	UAnimator::removeAnimations (this);
	if (timer)
		timer->stop ();
	opacity->removeDependent (this);
	opacity->release ();
	if (hover)
	{
		hover->removeDependent (this);
		hover->release ();
	}
}

// Alpha is a 16-bit quantity here. An unchanged value causes no redraw, which matters as poll
// calls this at each tick of the timer.
void UCustomViewSizeHandle::setAlpha (int32 newAlpha)
{
	newAlpha = std::clamp (newAlpha, 0, 65535);
	if (newAlpha == alpha)
		return;
	alpha = newAlpha;
	pen.color.alpha = uint16 (alpha);
	invalidate ();
}

// Sets the opacity by the distance of the mouse across the handle: 60 percent at 0, falling evenly
// to none at 120 or more. At 30 it is 0.75 * 0.6 * 65535, about 29490. Without a mouse position
// the opacity stays.
void UCustomViewSizeHandle::poll ()
{
	UPoint mouse;
	if (!getMousePosition (mouse))
		return;
	// Across the handle: y for a wide one, x for a tall one.
	const double distance = std::abs (wide ? mouse.y : mouse.x);
	const double d = std::clamp (distance / 120.0, 0.0, 1.0);
	setAlpha (int32 ((1.0 - d) * 0.6 * 65535.0));
}

// While the hover value is above 0, a timer has poll follow the mouse; at 0 the timer ends and a
// fade starts. The fade sets the opacity value, which reports back here and becomes the alpha.
void UCustomViewSizeHandle::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == opacity)
	{
		// The opacity value is in percent: 30 gives an alpha of 19660.
		setAlpha (int32 (opacity->getValue () / 100.0 * 65535.0));
		return;
	}
	if (!sender || sender != hover)
		return USizeHandle::updateFrom (sender, message);
	if (message == UValueFlags::kValueDestroyed)
	{
		hover->removeDependent (this);
		hover->release ();
		// Cleared so that the destructor does not release the value a second time.
		hover = nullptr;
		return;
	}
	if (hover->getValue () > 0)
	{
		// The value may report again while the mouse stays over the item; one timer is enough.
		if (!timer)
			timer = new UTimer (this, 0, 50);
		return;
	}
	if (timer)
	{
		timer->stop ();
		timer = nullptr;
	}
	UAnimator::removeAnimations (this);
	// The fade begins at the present opacity, so nothing jumps: an alpha of 39321 starts it at 60
	// percent.
	const double from = alpha * 100.0 / 65535.0;
	opacity->setValue (int32 (std::lround (from)));
	auto target = adoptPtr (new UValueAnimationTarget (opacity));
	UAnimator::animateLinear (target.get (), 0, 400, this, from, 0.0);
}

int32 UCustomViewSizeHandle::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Timer"))
	{
		poll ();
		return 1;
	}
	return USizeHandle::handleMessage (message);
}

// Draws a line along the handle with its ends drawn in: from (4, 1) to (196, 1) for 200 x 4, and
// from (1, 8) to (1, 31) for a tall one of 40.
void UCustomViewSizeHandle::draw (const URect&)
{
	if (alpha == 0)
		return;
	UDrawPort port (this);
	port.setPen (pen);
	if (wide)
	{
		port.moveTo (UPoint (4, 1));
		port.lineTo (UPoint (getWidth () - 4, 1));
	}
	else
	{
		port.moveTo (UPoint (1, 8));
		port.lineTo (UPoint (1, getHeight () - 9));
	}
}

//------------------------------------------------------------------------
// The skin's "customview": the settings of its name, laid out by its
// spacing.
//------------------------------------------------------------------------
namespace {

// Makes the view for a skin node, with the settings looked up under the node's name. When the skin
// has none, the view gets empty settings without a name, which load and save nothing.
UView* makeCustomView (UIWizard& wizard, FViewNode* node, IController* controller, UValue*, const URect& rect)
{
	auto* element = static_cast<FCustomViewNode*> (node);
	UIDescription* skin = wizard.getDescription ();
	auto* settingsNode =
	    skin ? static_cast<FCustomSettingsNode*> (skin->findResource (node->name.c_str (), kTagCustomsettings)) : nullptr;
	IPtr<UCustomViewSettings> settings = adoptPtr (new UCustomViewSettings);
	if (settingsNode)
	{
		// The settings are filled before the view is made, because its constructor reads their
		// style.
		settings->readNode (*settingsNode);
		settings->initialize (settingsNode);
	}
	auto* view = new UCustomView (rect, settings.get (), controller);
	const auto clamp16 = [] (int32 v) { return std::clamp (v, -32768, 32767); };
	view->setMargins (clamp16 (element->spacing[0]), clamp16 (element->spacing[1]), clamp16 (element->spacing[2]),
	                  clamp16 (element->spacing[3]));
	return view;
}

// The constant exists for the call: it registers the constructor while the program's static
// objects are set up.
const bool customViewStepRegistered = registerSkinViewConstructor (kTagCustomview, makeCustomView);

} // namespace
