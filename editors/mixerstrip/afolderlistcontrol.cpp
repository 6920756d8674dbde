/*
 * Builds a popup menu of a folder's used slots and acts on the item picked from it. A left press
 * fills and pops up its own menu, while a context menu arrives in a message and is filled by the
 * same fillMenu. Both ways end in choose, which takes the item's tag as a slot index. The folder
 * is looked up again at each step instead of being stored, so a change of the value's target is
 * followed.
 */
#include "editors/mixerstrip/afolderlistcontrol.h"

#include "editors/mixerstrip/kpxstripnode.h"
#include "mixer/aslotfolder.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiregistries.h"
#include "values/uvalueproxy.h"

DEFINE_FCLASS (AFolderListControl, &UControl::metaClass, 0);

namespace
{
UView* folderListMake (FControlNode* node, IController* controller)
{
	KpxStripNode in (node, controller);
	return new AFolderListControl (in.rect, in.value ().get ());
}
} // namespace

bool registerFolderListControl ()
{
	registerControlClass ("KpxSlotFolderInfo", folderListMake);
	return true;
}

AFolderListControl::AFolderListControl (const URect& size, UValue* value) : UControl (size, u"", value, 0)
{
}

ASlotFolder* AFolderListControl::getFolder () const
{
	UValue* value = getValue ();
	// A proxy only stands for another value, so the target is asked of its final source. That
	// source may be null, which the return below turns into no folder.
	if (auto* proxy = value ? FCast<UValueProxy> (value) : nullptr)
		value = proxy->getFinalSourceValue ();
	return value ? FCast<ASlotFolder> (value->getTargetObject ()) : nullptr;
}

void AFolderListControl::fillMenu (UMenu& menu)
{
	ASlotFolder* folder = getFolder ();
	bool listed = false;
	bool separated = false;
	// A null folder ends the loop at once; listed then stays false and the placeholder item is
	// added.
	for (int32 i = 0; folder && i < folder->count (); i++)
	{
		ASlot* slot = folder->getSlot (i);
		String text;
		if (slot->getKind () == ASlot::kInsertKind && slot->getSlotDevice ())
		{
			text.formatWide (u"i%d: %s", int (i + 1), String (slot->getSlotDevice ()->getDisplayName ()).text16 ());
			UValue* bypass = slot->getParameterValue (APluginSlot::kBypassTag);
			UValue* on = slot->getParameterValue (APluginSlot::kOnTag);
			// Bypass is tested first, so a plug-in that is both bypassed and off gets a single
			// suffix.
			if (bypass && bypass->getValue () != 0)
				text.append (" (").append (String (getTranslatedLiteral ("Bypassed")).text8 ()).append (")");
			else if (on && on->getValue () == 0)
				text.append (" (").append (String (getTranslatedLiteral ("Disable")).text8 ()).append (")");
			// With a pre-fader count of 6 and plug-ins at indexes 1 and 6, index 1 sets listed and
			// index 6 then gets the line above it. With index 6 as the first item there is nothing
			// to separate, and the flag set below keeps a line from appearing before a later
			// plug-in.
			if (!separated && listed && i >= folder->getPreFaderCount ())
			{
				menu.appendItem (u"~-~", 0, nullptr);
				separated = true;
			}
			if (i >= folder->getPreFaderCount ())
				separated = true;
		}
		else if (slot->getKind () == ASlot::kSendKind)
		{
			UValue* bus = slot->getParameterValue (ASendSlot::kOutputBusTag);
			// A send with no bus value, or one of 0 or less, counts as unused and gets no item.
			if (!bus || bus->getValue () <= 0)
				continue;
			String busText;
			bus->toString (busText);
			text.format ("s%d: %s", int (i + 1), busText.text8 ());
			UValue* on = slot->getParameterValue (ASendSlot::kOnTag);
			UValue* prePost = slot->getParameterValue (ASendSlot::kPrePostTag);
			if (on && on->getValue () == 0)
				text.append (" (").append (String (getTranslatedLiteral ("Disable")).text8 ()).append (")");
			if (prePost && prePost->getValue () == 1)
				text.append (" (").append (String (getTranslatedLiteral ("PreFader")).text8 ()).append (")");
		}
		else
			continue;
		// The tag is the zero-based index although the text counts from one: "i7" carries tag 6.
		menu.appendItem (text.text16 (), i, this);
		listed = true;
	}
	// The null target makes onMouseDown ignore this item; its tag 0 would otherwise mean the first
	// slot.
	if (!listed)
		menu.appendItem (getTranslatedLiteral ("No Effects"), 0, nullptr);
}

bool AFolderListControl::choose (int32 index, int32 modifiers)
{
	ASlotFolder* folder = getFolder ();
	ASlot* slot = folder ? folder->getSlot (index) : nullptr;
	if (!slot)
		return false;
	if (modifiers != kCommandModifier)
	{
		// A slot without an "edit" value still gives true: the result tells whether the slot
		// exists, not whether anything opened.
		if (UValue* edit = slot->getValueByPath ("edit"))
			edit->setValueAndNotify (1);
		return true;
	}
	UValue* toggled = slot->getKind () == ASlot::kInsertKind ? slot->getValueByPath ("bypass")
	                  : slot->getKind () == ASlot::kSendKind  ? slot->getParameterValue (ASendSlot::kOnTag)
	                                                          : nullptr;
	// Any nonzero value becomes 0, and 0 becomes 1. A slot that is neither insert nor send leaves
	// toggled null and nothing changes.
	if (toggled)
		toggled->setValueAndNotify (toggled->getValue () != 0 ? 0 : 1);
	return true;
}

bool AFolderListControl::onMouseDown (const UPoint& where)
{
	if (!getFolder ())
		return UControl::onMouseDown (where);
	// Keeps the control alive while the popup runs, should its window let go of it meanwhile.
	auto keep = sharePtr (this);
	auto menu = adoptPtr (new UMenu);
	fillMenu (*menu);
	UPoint at (0, getClientRect ().getHeight ());
	localToScreen (at);
	UMenuItem* chosen = nullptr;
	menu->popup (at, -1, nullptr, UMenu::kNoMark, &chosen, this);
	if (chosen && chosen->getTarget () == this)
	{
		// The modifiers are read after the popup has returned, so the keys held at the choice
		// count, not those held at the press.
		UController* controller = UController::instance ();
		choose (chosen->getTag (), controller ? controller->getModifiers () : 0);
	}
	return true;
}

int32 AFolderListControl::handleMessage (FMessage* message)
{
	if (message && getFolder ())
	{
		if (message->hasId ("ContextMenu"))
			if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
			{
				// The items go into the sender's menu. They name this control as target, so their
				// tags come back in the messages handled below.
				fillMenu (*menu);
				return 1;
			}
		// The menu asks each item before it shows it: a listed slot can be
		// chosen (unanswered, every item showed grey and dead).
		if (message->hasId ("MenuCanSelect"))
			return getFolder ()->getSlot (int32 (message->getInt ("Tag"))) ? 1 : 0;
		if (message->hasId ("MenuSelect"))
		{
			UController* controller = UController::instance ();
			choose (int32 (message->getInt ("Tag")), controller ? controller->getModifiers () : 0);
			return 1;
		}
	}
	return UControl::handleMessage (message);
}

void AFolderListControl::draw (const URect& area)
{
	// A small downward triangle: the list opens below.
	UDrawPort port (this);
	const int32 w = getWidth ();
	const int32 h = getHeight ();
	UPolygon triangle (4);
	// In a view 20 by 18 the corners are (6, 7), (14, 7) and (10, 12); the fourth point repeats
	// the first to close the shape.
	triangle.setStart (w / 2 - 4, h / 2 - 2);
	triangle.addPoint (w / 2 + 4, h / 2 - 2);
	triangle.addPoint (w / 2, h / 2 + 3);
	triangle.addPoint (w / 2 - 4, h / 2 - 2);
	port.setBrush (UBrush (UColor (uint32 (0xFFAEB6C0))));
	port.fillPolygon (triangle);
}
