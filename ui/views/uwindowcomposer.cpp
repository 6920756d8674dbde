/*
 * Builds a window's content from a skin's composer node: a centre template with side parts nested
 * around it, some of them switchable. The node is parsed into a description of items, and the
 * controller creates a show value and a title for each switchable side item. When the view is
 * first attached, it asks the controller for the nesting order and wraps one extension view after
 * another around the centre. Show values link the parts, the check box panel and the stored
 * choice, all by names such as "show-left0". These names are written into the shared items, so
 * values must be created before anything is loaded, saved or composed.
 */
#include "ui/views/uwindowcomposer.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uextensibleview.h"

#include <cstdio>
#include <string_view>

DEFINE_FCLASS (UWindowComposerItem, &CmObject::metaClass, 0);
DEFINE_FCLASS (UWindowComposerDescription, nullptr, 0);
DEFINE_ABSTRACT_FCLASS (UWindowComposerController, &FController::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UWindowComposerView, &UView::metaClass, 0);

namespace
{

// Words combine as bits: left with inner gives 0x4 | 0x20 = 0x24. A centre item is recognised by
// its whole location value, so it must carry no second word.
const StyleWord kComposerLocationWords[] = {
    {"center", 0x1}, {"top", 0x2}, {"left", 0x4}, {"right", 0x8}, {"bottom", 0x10}, {"inner", 0x20}, {nullptr, 0}};
const StyleWord kComposerStyleWords[] = {{"optional", 0x1},      {"default-show", 0x2}, {"sizable", 0x4},
                                         {"attach-invert", 0x8}, {"resize", 0x10},      {nullptr, 0}};

// The panel of check boxes that switches the side parts, added to a skin
// that lacks it when a composer without storage ID is made.
const char8* const kComposerPanelText = R"(<skin><templates>
<template name="WindowComposer"><controller name="window-composer"><font name="smalldata" color="black50">
<rowcol style="vertical|equalsize|table" spacing="20,20,0,0">
 <rowcol style="horizontal|equalsize"><view/>
  <rowcol style="vertical|equalsize" spacing="0,0,8,0"><for variable="[i]" range="0,10" condition="show-top[i]">
   <checkbox name="show-top[i]" title-value="title-top[i]" bitmap="bmCheckBox"/></for></rowcol><view/></rowcol>
 <rowcol style="horizontal|equalsize">
  <rowcol style="vertical|equalsize" spacing="0,0,8,0"><for variable="[i]" range="0,10" condition="show-left[i]">
   <checkbox name="show-left[i]" title-value="title-left[i]" bitmap="bmCheckBox"/></for></rowcol><view/>
  <rowcol style="vertical|equalsize" spacing="0,0,8,0"><for variable="[i]" range="0,10" condition="show-right[i]">
   <checkbox name="show-right[i]" title-value="title-right[i]" bitmap="bmCheckBox"/></for></rowcol></rowcol>
 <rowcol style="horizontal|equalsize"><view/>
  <rowcol style="vertical|equalsize" spacing="0,0,8,0"><for variable="[i]" range="0,10" condition="show-bottom[i]">
   <checkbox name="show-bottom[i]" title-value="title-bottom[i]" bitmap="bmCheckBox"/></for></rowcol><view/></rowcol>
</rowcol></font></controller></template></templates></skin>)";

// The word naming a side in the show and title value names. Never null: the
// names are formatted with it, and a side without a word (callers skip those)
// gives an empty word rather than an undefined argument.
const char8* sideWord (int32 side)
{
	switch (side)
	{
	case UWindowComposerItem::kTop: return "top";
	case UWindowComposerItem::kLeft: return "left";
	case UWindowComposerItem::kRight: return "right";
	case UWindowComposerItem::kBottom: return "bottom";
	default: return "";
	}
}

// Reaches the concrete attributes behind the interface by way of its FObject face. Null comes back
// for null input or another implementation, and the callers turn that into kInvalidArgument.
FAttributes* composerAttributesOf (IAttributes* attributes)
{
	if (!attributes)
		return nullptr;
	void* face = nullptr;
	if (attributes->queryInterface (FObject::iid, &face) != kResultOk)
		return nullptr;
	auto* object = static_cast<FObject*> (face);
	object->release (); // borrowed: the caller holds the attributes
	return FCast<FAttributes> (object);
}

} // namespace

//------------------------------------------------------------------------
// UWindowComposerItem
//------------------------------------------------------------------------
UWindowComposerItem* UWindowComposerItem::createFromNode (const FTagNode* node)
{
	// The type test has to come first, because the static_cast below relies on it.
	if (!node || node->getType () != kTagItem)
		return nullptr;
	auto* itemNode = static_cast<const FTagItemNode*> (node);
	// An item without a location is dropped altogether; a missing style, by contrast, leaves the
	// item in place.
	if (!getXmlAttribute (itemNode->attributes, "location"))
		return nullptr;
	auto* item = new UWindowComposerItem;
	item->location = (int32)parseStyleWords (itemNode->getAttribute ("location"), kComposerLocationWords);
	item->style = (int32)parseStyleWords (itemNode->getAttribute ("style"), kComposerStyleWords);
	item->valueName = itemNode->getAttribute ("value");
	item->exclusive = itemNode->getAttribute ("exclusive");
	// The node's own name wins; the template attribute counts only when that name is empty.
	item->templateName = !node->name.empty () ? node->name : std::string (itemNode->getAttribute ("template"));
	if (itemNode->translateTitle)
		item->title.assign (UIWizard::translateSkinText (itemNode->title.c_str ()));
	else
		item->title.assign (itemNode->title.c_str ());
	return item;
}

// Answers a side only if the masked bits equal exactly one of the four. Top with left, 0x2 | 0x4 =
// 0x6, matches none and gives 0, which createValues and orderItems treat as no side.
int32 UWindowComposerItem::getSide () const
{
	const int32 side = location & kSideMask;
	return side == kTop || side == kLeft || side == kRight || side == kBottom ? side : 0;
}

//------------------------------------------------------------------------
// UWindowComposerDescription
//------------------------------------------------------------------------
UWindowComposerDescription::~UWindowComposerDescription ()
{
	// The description owns one reference per item, the one createFromNode got from new and passed
	// on through addItem.
	for (UWindowComposerItem* item : items)
		item->release ();
}

UWindowComposerItem* UWindowComposerDescription::getItem (int32 index) const
{
	return index >= 0 && index < countItems () ? items[(size_t)index] : nullptr;
}

UWindowComposerDescription* UWindowComposerDescription::createFromNode (const FTagNode* node)
{
	if (!node || node->getType () != kTagWindowcomposer)
		return nullptr;
	auto* settings = static_cast<const FWindowComposerSettingsNode*> (node);
	auto* description = new UWindowComposerDescription;
	description->storageId = settings->storageId;
	description->controllerId = settings->controllerId;
	// Children of other types, and items createFromNode rejects, are passed over. The sequence of
	// the rest matters: it decides both the numbers in the show names and the nesting.
	for (const FTagNode* child : node->getChildren ())
		if (child->getType () == kTagItem)
			if (UWindowComposerItem* item = UWindowComposerItem::createFromNode (child))
				description->addItem (item);
	return description;
}

// Returns a new description that the caller must release, or null; a name that finds no node ends
// in createFromNode's null test.
UWindowComposerDescription* UWindowComposerDescription::find (UIDescription* skin, const char8* name)
{
	if (!skin || !name)
		return nullptr;
	return createFromNode (skin->getResources ()->findChild (name, kTagWindowcomposer));
}

//------------------------------------------------------------------------
// UWindowComposerController
//------------------------------------------------------------------------
UWindowComposerController::UWindowComposerController (UWindowComposerDescription* description, IController* host)
: description (description), host (host), values (new UValueContainer)
{
	if (description)
		description->addRef ();
	// The name is also the key under which the host finds this controller, so a controller without
	// description is registered as "window-composer".
	const std::string name = description ? description->getComposerName () : "window-composer";
	if (name == "window-composer")
	{
		// The template is looked up first so that a skin with its own panel keeps it, and a second
		// controller doesn't add the text again.
		UIWizard& wizard = UIWizard::current ();
		UIDescription* skin = wizard.getDescription ();
		if (!skin || !skin->findTemplate (kPanelTemplate))
			wizard.addSkinText (kComposerPanelText);
	}
	// Values come before the stored choice, since loading sets existing values and creates none. A
	// stored 0 thereby overrides a default-show 1.
	createValues ();
	loadStored ();
	if (host)
	{
		addRef (); // the host's reference: it owns the entry
		host->setObject (static_cast<IController*> (this), name.c_str (), true);
	}
}

UWindowComposerController::UWindowComposerController (const UWindowComposerController& other)
: FController (other), description (other.description), host (other.host), values (new UValueContainer (*other.values))
{
	// The description is shared, and its items already carry their show names, so createValues
	// isn't run again for a copy.
	if (description)
		description->addRef ();
	// The copied show values report to this controller, not to the one they
	// were copied from (which may go first).
	for (int32 i = 0; i < values->getCount (); i++)
		if (UValue* value = values->getValueAt (i); value && value->getTargetObject () == &other)
			value->setTarget (this, value->getTag (), false);
}

UWindowComposerController::~UWindowComposerController ()
{
	// Must run while the values and the description are still held, as it reads the switches
	// through both.
	storeChoice ();
	if (values)
	{
		// Switches of the panel or the composition may keep a show value
		// past this controller: it no longer reports here.
		for (int32 i = 0; i < values->getCount (); i++)
			if (UValue* value = values->getValueAt (i); value && value->getTargetObject () == this)
				value->setTarget (nullptr, value->getTag (), false);
		values->release ();
	}
	if (description)
		description->release ();
}

// Adds the IPersistent face, through which the switches can be saved and loaded; other interfaces
// are left to the base. The pointer handed out carries a reference.
tresult UWindowComposerController::queryInterface (const TUID _iid, void** obj)
{
	if (IPersistent::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPersistent*> (this);
		return kResultOk;
	}
	return FController::queryInterface (_iid, obj);
}

void UWindowComposerController::createValues ()
{
	if (!description)
		return;
	// Indexed by the side bit itself, not by a running number; the largest, bottom, is 0x10, hence
	// 0x11 entries.
	int32 counts[0x11] = {};
	for (int32 i = 0; i < description->countItems (); i++)
	{
		UWindowComposerItem* item = description->getItem (i);
		const int32 side = item->getSide ();
		// Items skipped here keep an empty showValueName, which the other methods read as "has no
		// switch".
		if (!side || !item->isSwitchable ())
			continue;
		// Numbers run per side and count switchable items alone. With a fixed left item followed
		// by two optional ones, the optional ones become "show-left0" and "show-left1", with
		// titles "title-left0" and "title-left1" to match the panel's check boxes.
		const int32 n = counts[side]++;
		char showName[48];
		char titleName[48];
		std::snprintf (showName, sizeof showName, "show-%s%d", sideWord (side), (int)n);
		std::snprintf (titleName, sizeof titleName, "title-%s%d", sideWord (side), (int)n);
		item->showValueName = showName;
		UValue* show = values->addValue (new UValue, this, 0, showName);
		if (item->style & UWindowComposerItem::kDefaultShow)
			show->setValue (1);
		auto* title = new UStringValue;
		title->setText (ConstString (item->title));
		values->addObject (title, titleName);
	}
}

// Looks for the container's own names first, then for the value name an item was given in the
// skin. Both names lead to the same UValue, so a switch elsewhere and the panel's check box stay
// in step. An item without a show value can't be found by its value name.
UValue* UWindowComposerController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	if (UValue* value = values->findValue (name))
		return value;
	if (description)
		for (int32 i = 0; i < description->countItems (); i++)
		{
			UWindowComposerItem* item = description->getItem (i);
			if (!item->valueName.empty () && item->valueName == name && !item->showValueName.empty ())
				return values->findValue (item->showValueName.c_str ());
		}
	return nullptr;
}

// Keeps at most one part of an exclusive group switched on: turning one on sets the others to 0.
// Those changes may report here in turn, but with value 0 they go to the base class, so the
// switching doesn't loop.
void UWindowComposerController::updateFrom (CmObject* sender, int32 message)
{
	auto* changed = FCast<UValue> (sender);
	const char8* name = changed ? values->getNameOf (changed) : nullptr;
	if (!name || !description || changed->getIntValue () == 0)
	{
		FController::updateFrom (sender, message);
		return;
	}
	// Finds the item by its show name, since the value itself holds no link back to it.
	UWindowComposerItem* item = nullptr;
	for (int32 i = 0; i < description->countItems () && !item; i++)
		if (description->getItem (i)->showValueName == name)
			item = description->getItem (i);
	if (!item || item->exclusive.empty ())
		return;
	// Groups are compared by their exclusive word across all sides, so a left part can switch off
	// a bottom one. Parts without a switch are left alone.
	for (int32 i = 0; i < description->countItems (); i++)
	{
		UWindowComposerItem* other = description->getItem (i);
		if (other == item || other->exclusive != item->exclusive || other->showValueName.empty ())
			continue;
		if (UValue* value = values->findValue (other->showValueName.c_str ()))
			value->setValue (0);
	}
}

// Writes one integer per switchable item under its show name. As that name comes from side and
// position, putting a new optional item before others in the skin shifts which stored entry each
// of them reads.
tresult UWindowComposerController::saveAttributes (IAttributes* attributes)
{
	FAttributes* a = composerAttributesOf (attributes);
	if (!a)
		return kInvalidArgument;
	if (description)
		for (int32 i = 0; i < description->countItems (); i++)
		{
			UWindowComposerItem* item = description->getItem (i);
			if (item->showValueName.empty ())
				continue;
			if (UValue* value = values->findValue (item->showValueName.c_str ()))
				a->setInt (item->showValueName.c_str (), value->getIntValue ());
		}
	return kResultOk;
}

tresult UWindowComposerController::loadAttributes (IAttributes* attributes)
{
	FAttributes* a = composerAttributesOf (attributes);
	if (!a)
		return kInvalidArgument;
	if (description)
		for (int32 i = 0; i < description->countItems (); i++)
		{
			UWindowComposerItem* item = description->getItem (i);
			int32 stored = 0;
			// An entry that is absent or can't be read as int32 leaves the value as it is, so a
			// part new to the skin keeps its default.
			if (item->showValueName.empty () || !a->getNarrowed (item->showValueName.c_str (), stored))
				continue;
			if (UValue* value = values->findValue (item->showValueName.c_str ()))
				value->setValue (stored);
		}
	return kResultOk;
}

// Without a storage ID nothing is read and the defaults from the style words stand. The same test
// in storeChoice keeps such a composer from writing.
void UWindowComposerController::loadStored ()
{
	if (!description || description->storageId.empty ())
		return;
	// The cast gives null when the pool has nothing under this key, as on a first run.
	auto* stored = FCast<FAttributes> (
	    FDefaultPool::instance ().getObject (description->storageId.c_str (), kSettingsKey, "FAttributes", 0));
	if (stored)
		loadAttributes (stored);
}

void UWindowComposerController::storeChoice ()
{
	if (!description || description->storageId.empty ())
		return;
	auto attributes = IPtr<FAttributes>::adopt (new FAttributes);
	saveAttributes (attributes.get ());
	// The pool takes over the reference.
	FDefaultPool::instance ().setObject (description->storageId.c_str (), kSettingsKey, attributes.detach (), 0);
}

// Gives the items from the innermost to the outermost, the sequence in which compose wraps them.
// The pointers are borrowed from the description.
std::vector<UWindowComposerItem*> UWindowComposerController::orderItems () const
{
	std::vector<UWindowComposerItem*> order;
	if (!description)
		return order;
	UWindowComposerItem* centre = nullptr;
	const int32 sides[] = {UWindowComposerItem::kLeft, UWindowComposerItem::kRight, UWindowComposerItem::kTop,
	                       UWindowComposerItem::kBottom};
	std::vector<UWindowComposerItem*> groups[4];
	for (int32 i = 0; i < description->countItems (); i++)
	{
		UWindowComposerItem* item = description->getItem (i);
		// The first centre item is used and further ones are ignored.
		if (item->location == UWindowComposerItem::kCenter)
		{
			if (!centre)
				centre = item;
			continue;
		}
		const int32 side = item->getSide ();
		// Side 0 matches none of the four entries, so an item without a clear side drops out here.
		for (int32 g = 0; g < 4; g++)
			if (side == sides[g])
				groups[g].push_back (item);
	}
	if (centre)
		order.push_back (centre);
	// Inner parts come before the outer ones, and each group runs backwards so that the part
	// listed first ends up outermost. For centre C, left L0 and L1 and an inner top T, the order
	// is C, T, L1, L0.
	for (bool inner : {true, false})
		for (auto& group : groups)
			for (auto it = group.rbegin (); it != group.rend (); ++it)
				if ((((*it)->location & UWindowComposerItem::kInner) != 0) == inner)
					order.push_back (*it);
	return order;
}

// Translates side and style words into the style bits of UExtensibleView. A sizable, switchable
// bottom part gives 0x410 | 0x4001 | 0x200 = 0x4611.
int32 UWindowComposerController::extensionStyle (const UWindowComposerItem& item)
{
	int32 bits;
	switch (item.getSide ())
	{
	case UWindowComposerItem::kBottom: bits = 0x410; break;
	case UWindowComposerItem::kTop: bits = 0x408; break;
	case UWindowComposerItem::kLeft: bits = 0x420; break;
	case UWindowComposerItem::kRight: bits = 0x440; break;
	default: bits = 0x400; break;
	}
	if (item.style & UWindowComposerItem::kSizable)
		bits |= 0x4001;
	if (item.style & UWindowComposerItem::kAttachInvert)
		bits |= 0x2;
	if (item.style & UWindowComposerItem::kResize)
		bits |= 0x4;
	// This bit needs both conditions; a sizable part that is fixed goes without it.
	if ((item.style & UWindowComposerItem::kSizable) && item.isSwitchable ())
		bits |= 0x200;
	return bits;
}

//------------------------------------------------------------------------
// UWindowComposerView
//------------------------------------------------------------------------
UWindowComposerView::UWindowComposerView (const URect& frame, UWindowComposerController* controller)
: UView (frame), controller (controller)
{
	if (controller)
		controller->addRef ();
}

// The composed flag isn't copied, so a copy builds its own composition when it is first attached.
UWindowComposerView::UWindowComposerView (const UWindowComposerView& other)
: UView (other), controller (other.controller)
{
	if (controller)
		controller->addRef ();
}

UWindowComposerView::~UWindowComposerView ()
{
	if (controller)
		controller->release ();
}

bool UWindowComposerView::attached (UView* newParent)
{
	const bool result = UView::attached (newParent);
	// Composes once, at the first attach; later attaches find the flag set and keep the existing
	// views. It is set before compose so that a nested call can't start a second one.
	if (controller && !composed)
	{
		composed = true;
		compose ();
	}
	return result;
}

void UWindowComposerView::compose ()
{
	// Clears earlier content first, so calling this again replaces the composition instead of
	// adding to it.
	removeAllViews ();
	if (!controller)
		return;
	const URect rect (0, 0, client.getWidth (), client.getHeight ());
	IController* host = controller->getHost ();
	UIWizard& wizard = UIWizard::current ();
	UView* composition = nullptr;
	for (UWindowComposerItem* item : controller->orderItems ())
	{
		// The first item that yields a view becomes the core. That is normally the centre, but
		// without one, or if its template gives no view, the next item in the order takes its
		// place.
		if (!composition)
		{
			composition = UBaseView::takeStripped (wizard.createTemplateView (item->templateName.c_str (), host));
			continue;
		}
		UIDescription* skin = wizard.getDescription ();
		// A part whose template the skin lacks is left out, and what has been composed so far
		// stays as it is.
		if (!skin || !skin->findTemplate (item->templateName.c_str ()))
			continue;
		UValue* show = item->showValueName.empty () ? nullptr : controller->findValue (item->showValueName.c_str ());
		// The composition so far goes into the new extension view, which then takes its place.
		// With C, T, L the result is L around T around C, and the outermost view is the one added
		// below.
		composition = new UExtensibleView (rect, show, UWindowComposerController::extensionStyle (*item), composition,
		                                   host, item->templateName.c_str (), -1, -1, -1);
	}
	if (!composition)
		return;
	// The outermost view gets the full client area, starting at (0, 0), before it joins the
	// subviews.
	composition->setFrame (rect, false);
	composition->setSizeMode (kSizeModeMask);
	addView (composition);
}
