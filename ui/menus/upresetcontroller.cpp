/*
 * Answers a skin's requests by name with a shared preset list value, lazily made action values and
 * a preset menu control. The controller makes itself the target of each action value it creates,
 * so a change to one comes back through updateFrom, which turns it into a store, remove or rename
 * call on the list value. Action values live in slots that stay null until they are first asked
 * for, and the destructor unhooks and releases whichever were made. Without a list value, no view
 * is built and action changes go on to the base class.
 */
#include "ui/menus/upresetcontroller.h"

#include "ui/controls/upresetoptionmenu.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/menus/upresetlistvalue.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uskinelement.h"

#include "objects/cmstring.h"

#include <algorithm>
#include <string_view>

MetaClass UPresetController::metaClass (
    "UPresetController", [] () -> FUnknown* { return static_cast<FObject*> (new UPresetController); }, nullptr,
    &FController::metaClass, 1);

UPresetController::UPresetController (UPresetListValue* theValue) : value (theValue) {}

// The action slots are left null by their member initializers. Copying them would leave values
// that still report to the other controller and would release each of them twice.
UPresetController::UPresetController (const UPresetController& other) : FController (other), value (other.value)
{
	if (value)
		value->addRef ();
}

UPresetController::~UPresetController ()
{
	// The cast on menuValue gives the braced list a single element type, which the range loop
	// needs.
	for (UValue* action : {storeValue, removeValue, renameValue, static_cast<UValue*> (menuValue)})
		if (action)
		{
			// Someone else may still hold a reference to the action value, so the target is
			// cleared before this controller goes away; a later change must not reach a destroyed
			// object.
			action->setTarget (nullptr, 0, false);
			action->release ();
		}
	if (value)
		value->release ();
}

UValue* UPresetController::makeActionValue (UValue*& slot)
{
	// The slot is a reference to the member, so later requests for the same name get the same
	// value, which updateFrom can recognise by its address.
	if (!slot)
	{
		slot = new UValue;
		slot->setTarget (this, 0, false);
	}
	return slot;
}

UValue* UPresetController::findValue (const char8* name)
{
	// A string_view must not be built from null, so a null name becomes an empty one.
	const std::string_view wanted (name ? name : "");
	if (wanted == "preset list")
		return value;
	if (wanted == "store preset")
		return makeActionValue (storeValue);
	if (wanted == "remove preset")
		return makeActionValue (removeValue);
	if (wanted == "rename preset")
		return makeActionValue (renameValue);
	if (wanted == "storeremovemenu")
	{
		if (!menuValue)
		{
			auto* menu = new UMenu;
			menu->appendItem (getTranslatedLiteral ("Save Preset"), kStoreTag, nullptr);
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
			menu->appendItem (getTranslatedLiteral ("Remove Preset"), kRemoveTag, nullptr);
			menuValue = new UMenuValue (menu, UMenuValue::kTagMode);
			// Gives up the creating reference once the menu value has been constructed with the
			// menu.
			menu->release ();
			menuValue->setTarget (this, 0, false);
		}
		return menuValue;
	}
	return nullptr;
}

CmObject* UPresetController::createView (CmObject* element, CmObject* description)
{
	auto* name = FCast<CmString> (static_cast<FObject*> (element));
	// The name test also covers a null text pointer, which is compared as an empty string and does
	// not match.
	if (!name || !value || std::string_view (name->text8 () ? name->text8 () : "") != "preset control")
		return nullptr;
	FTagNode* node = USkinElement::nodeOf (element);
	int32 r[4];
	USkinElement::rectOf (element, r);
	uint32 style = uint32 (UTextDisplay::kBorder) | uint32 (UOptionMenu::kAlwaysNotify);
	// An element with at least one property adjusts the default style bit by bit. Otherwise a
	// control node may replace the default as a whole, but a node that yields zero for both style
	// words leaves it in place.
	if (node && node->getPropertyNode (0))
	{
		if (node->getPropertyBool ("midiplugstyle", false))
			style = (style & ~0x221u) | 0x220u; // "led" and "transparent" instead of "border"
		if (node->getPropertyBool ("invisible", false))
			style |= UOptionMenu::kInvisible;
		if (node->getPropertyBool ("hidefirst", false))
			style |= UOptionMenu::kHideFirst;
	}
	else if (auto* control = dynamic_cast<FControlNode*> (node))
	{
		uint64 text = 0;
		uint64 words = 0;
		control->getTextStyle (text);
		control->getStyle (SkinWords::kOptionMenu, words);
		if (text || words)
			style = (uint32)(text | words);
	}
	return new UPresetOptionMenu (URect (r[0], r[1], r[2], r[3]), style, value);
}

void UPresetController::updateFrom (CmObject* sender, int32 message)
{
	auto* changed = static_cast<UValue*> (nullptr);
	// Unmade slots are null and are skipped, so a null sender cannot match one of them.
	for (UValue* action : {storeValue, removeValue, renameValue, static_cast<UValue*> (menuValue)})
		if (action && sender == action)
			changed = action;
	if (!changed || !value || message != UValueFlags::kValueChanged)
	{
		FController::updateFrom (sender, message);
		return;
	}
	const int32 number = changed->getValue ();
	if (changed == menuValue)
	{
		if (number == kStoreTag)
			value->storePreset ();
		else if (number == kRemoveTag)
			value->removePreset ();
		return;
	}
	// Going back to zero is ignored, so a value that moves 0, 1, 0 runs its action once.
	if (number == 0)
		return;
	if (changed == storeValue)
		value->storePreset ();
	else if (changed == removeValue)
		value->removePreset ();
	else
		value->renamePreset ();
}
