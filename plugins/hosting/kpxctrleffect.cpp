/*
 * Connects a hosted plug-in's device to its process operator, its editor window and the slot that
 * holds it. Changes of the on, edit and generic-editor values arrive in updateFrom, which switches
 * the operator through setOn or opens and closes the window; the window's own messages come back
 * through handleMessage and bring the edit value into line. The free functions turn identifier
 * strings into class IDs and build devices from them. Two one-time procedures at the end install
 * these functions as the slots' factories and take them out again.
 */
#include "plugins/hosting/kpxctrleffect.h"

#include "core/classfactory.h"
#include "plugins/hosting/kpxeffecttypevalue.h"
#include "plugins/hosting/pselectpluginautocomplete.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "mixer/aslotfolder.h"
#include "engine/operators/kpxopeffect.h"
#include "plugins/hosting/kpxeditorwindow.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/builtin/kpxplugmissing.h"
#include "ui/app/ucontroller.h"
#include "ui/menus/umenu.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uframe.h"

#include <cctype>
#include <cstdio>
#include <cstring>

DEFINE_DEVICE_CLASS (KpxCtrlEffect, &PDevice::metaClass, 0);


// Reads an identifier of two leading characters, a class ID from offset 2 and a plug-in name from
// offset 34. The second character picks the form: '3' or '5' means 32 hex digits, anything else a
// hex number from which an ID is built together with the name. classId is written only on success,
// but name is already replaced when a later check fails.
bool formatPluginClassId (const char8* text, FUID& classId, String& name)
{
	if (!text)
		return false;
	size_t length = std::strlen (text);
	name.assign (length > 34 ? text + 34 : "");
	if (length < 2)
		return false;
	char digits[33] {};
	if (text[1] == '3' || text[1] == '5')
	{
		if (length < 34)
			return false;
		const char* g = text + 2;
		for (int32 i = 0; i < 32; i++)
			if (!std::isxdigit ((unsigned char)g[i]))
				return false;
		// GUID text order: the first word's four bytes reversed, the next
		// two pairs of bytes swapped, the last eight bytes as they are.
		static const int32 order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
		// Moves whole bytes, two digits at a time: text starting 00112233 4455 6677 becomes
		// 33221100 5544 7766, and the remaining sixteen digits keep their places.
		for (int32 i = 0; i < 16; i++)
		{
			digits[2 * i] = g[2 * order[i]];
			digits[2 * i + 1] = g[2 * order[i] + 1];
		}
	}
	else
	{
		unsigned int number = 0;
		if (std::sscanf (text + 2, "%X", &number) != 1)
			return false;
		// Reverses the four bytes of the number: 0x12345678 becomes 0x78563412.
		uint32 reversed = ((number & 0xFF) << 24) | ((number & 0xFF00) << 8) | ((number >> 8) & 0xFF00) | (number >> 24);
		// Writes 14 digits and a terminator: the letters K, P, X as 4B5058, then the reversed
		// number. The loop below overwrites that terminator and adds nine bytes as 18 digits,
		// which makes the 32 that digits has room for.
		std::snprintf (digits, 15, "%06X%08X", ('K' << 16) | ('P' << 8) | 'X', (unsigned)reversed);
		const char* plugName = length > 34 ? text + 34 : "";
		size_t nameLength = std::strlen (plugName);
		for (int32 i = 0; i < 9; i++)
		{
			// Lower-casing makes "Gain" and "GAIN" give the same ID. Shorter names are padded with
			// zero bytes, so "Gain" gives 6761696E and then 00 five times; characters after the
			// ninth do not count.
			unsigned char byte = (size_t)i < nameLength ? (unsigned char)std::tolower ((unsigned char)plugName[i]) : 0;
			std::snprintf (digits + 14 + 2 * i, 3, "%02X", byte);
		}
	}
	FUID parsed;
	if (!parsed.fromString (digits))
		return false;
	classId = parsed;
	return true;
}

KpxCtrlEffect::KpxCtrlEffect () : PDevice ("KpxCtrlEffect")
{
	setClassNameString ("KpxCtrlEffect");
}

KpxCtrlEffect::KpxCtrlEffect (const KpxCtrlEffect& other)
: PDevice (other),
  titlePrefix (other.titlePrefix),
  onValue (other.onValue),
  editValue (other.editValue),
  genericEditorValue (other.genericEditorValue),
  classId (other.classId),
  slotKind (other.slotKind),
  automationEnabled (other.automationEnabled),
  genericEditorAllowed (other.genericEditorAllowed),
  onState (other.onState)
{
	// windowMenu is left out of the copied members: it is a counted pointer made for one device,
	// and two destructors would otherwise release the same reference.
	unbindCopiedValues (other);
}

KpxCtrlEffect::~KpxCtrlEffect ()
{
	if (windowMenu)
		windowMenu->release ();
}

UValue* KpxCtrlEffect::getValueByPath (const char8* path)
{
	if (path && std::strcmp (path, "KpxCtrlEffectWindowMenu") == 0)
	{
		// Made on first request and kept, so later requests return the same object. The caller
		// gets no reference of its own; the destructor releases the device's.
		if (!windowMenu)
			windowMenu = new KpxCtrlEffectWindowMenuValue (this);
		return windowMenu;
	}
	if (path && std::strcmp (path, "effectName") == 0)
		return &effectName;
	if (path && std::strcmp (path, "switchedOn") == 0)
		return &getHeaderSwitch ();
	return PDevice::getValueByPath (path);
}

UValue& KpxCtrlEffect::getHeaderSwitch ()
{
	// In an insert or instrument slot the slot's "on" switches the plug-in's
	// processing; the device's own state is not the user's there.
	if (auto* slot = FCast<APluginSlot> (static_cast<FObject*> (getParent ())))
		if (UValue* on = slot->getParameterValue (kOnTag))
			return *on;
	// Reached when the parent is no plug-in slot, or the slot has no value for the on tag.
	return onValue;
}

tresult KpxCtrlEffect::queryInterface (const TUID _iid, void** obj)
{
	if (IKpxSlotDevice::iid.equals (_iid))
	{
		// The reference is counted for the caller, and the cast gives the address of that
		// interface's part of the object, which can differ from this.
		addRef ();
		*obj = static_cast<IKpxSlotDevice*> (this);
		return kResultOk;
	}
	if (IKpxPlugDevice3::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IKpxPlugDevice3*> (this);
		return kResultOk;
	}
	return PDevice::queryInterface (_iid, obj);
}

void KpxCtrlEffect::setInSlot (bool inSlot, int32 kind)
{
	// Leaving a slot keeps the last kind, and a kind other than these three is ignored.
	if (inSlot && (kind == kDefaultKind || kind == kInstrumentKind || kind == kInstrumentKind2))
		slotKind = kind;
}

const PParameterTable* KpxCtrlEffect::getParameterTable () const
{
	// The on switch is a row of the table but not automatable here: the
	// device's automation switches follow the plug-in's parameters.
	static const PParameterRow rows[] = {
	    parameterRow<&KpxCtrlEffect::onValue> (kOnTag, "on", "On", nullptr, false, true),
	    parameterRow<&KpxCtrlEffect::editValue> (kEditTag, "edit", "Edit"),
	    parameterRow<&KpxCtrlEffect::genericEditorValue> (kGenericEditorTag, "genericEditor", "Generic Editor"),
	};
	// The count must match the rows above; a row added without raising it stays outside the table.
	static const PParameterTable table {rows, 3};
	return &table;
}

void KpxCtrlEffect::updateFrom (CmObject* sender, int32 message)
{
	if (message == 1 || message == 2)
	{
		if (sender == &onValue)
		{
			// setOn writes onValue itself, but returns at once when the state already matches, so
			// a repeated notification ends there.
			setOn (onValue.getValue () > 0);
			return;
		}
		if (sender == &editValue)
		{
			if (editValue.getValue () == 0)
			{
				if (UWindow* window = findEditorWindow ())
					window->doClose ();
			}
			else
				openEditorWindow (u"", 1, UBaseView::kRemembered, true);
			return;
		}
		if (sender == &genericEditorValue)
		{
			// The other editor in the same place and window type.
			UWindow* window = genericEditorAllowed && editValue.getValue () != 0 ? findEditorWindow () : nullptr;
			if (!window)
				return;
			// The position and window type must be read before the window closes.
			// genericEditorValue already holds the new choice when this runs.
			UPoint place;
			window->getPosition (place);
			rememberedX = place.x;
			rememberedY = place.y;
			const int32 type = FCast<UPanel> (window) ? UBaseView::kPanel : UBaseView::kDocument;
			editValue.setValue (0);
			window->doClose ();
			openEditorWindow (u"", 1, type, true);
			// Back to -1, so that "Before Open" in handleMessage moves only the window opened by
			// this switch and not later ones.
			rememberedX = rememberedY = -1;
			return;
		}
	}
	PDevice::updateFrom (sender, message);
}

bool KpxCtrlEffect::queryFeature (const char8* name)
{
	if (!name)
		return false;
	if (std::strcmp (name, "automation") == 0)
		return automationEnabled;
	if (std::strcmp (name, "onOffButton") == 0)
		return slotKind != kPannerKind && slotKind != kOfflineKind;
	if (std::strcmp (name, "isOfflineProcessing") == 0)
		return slotKind == kOfflineKind;
	if (std::strcmp (name, "instrument") == 0)
		return slotKind == kInstrumentKind || slotKind == kInstrumentKind2;
	if (std::strcmp (name, "hasSidechain") == 0)
	{
		KpxOpEffect* op = getProcessOperator ();
		return op && op->countSideChainBuses () > 0;
	}
	return PDevice::queryFeature (name);
}

bool KpxCtrlEffect::unloadPlugin ()
{
	// Done while the class ID and children still exist: the notification leads to updateFrom,
	// which closes the editor window.
	if (editValue.getValue () != 0)
		editValue.setValueAndNotify (0);
	classId = FUID ();
	removeAllChildren ();
	return true;
}

void KpxCtrlEffect::setSlotDeviceDisabled (bool disabled)
{
	// Stored even when there is no operator yet, because setOn reads it later.
	slotDisabled = disabled;
	// In a slot the slot's "on" switches processing (the channel bypasses the
	// patcher); the device's own switch, off after a restore, must not keep
	// an enabled slot's operator off.
	if (KpxOpEffect* op = getProcessOperator ())
		op->setEnabled (!disabled);
}

void KpxCtrlEffect::setOn (bool on)
{
	if (on == onState)
		return;
	onValue.setValue (on ? 1 : 0);
	// Listeners to this first notification still find the old onState, though onValue is already
	// new; at the second one the state and the operator have both changed.
	notifyChanged (kBeforeOnChange);
	onState = on;
	onSetOn (on);
	// Switching on in a disabled slot records the on state but leaves the operator off.
	if (KpxOpEffect* op = getProcessOperator ())
		op->setEnabled (on && !slotDisabled);
	notifyChanged (kAfterOnChange);
}

void KpxCtrlEffect::setAutomationEnabled (bool on)
{
	automationEnabled = on;
	// The flags mark automation as off, hence the inverted argument.
	setNodeFlag (0x2 | 0x4, !on);
}

int32 KpxCtrlEffect::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("UpdateTitle"))
	{
		setTitle (message->getString16 ("title"));
		return 1;
	}
	// The editor window's messages, through the device's controller face.
	if (message->hasId ("Before Close") || message->hasId ("MsgWindowized"))
	{
		// Only the value is matched to the window here; the message still goes on to the base
		// class.
		editValue.setValue (message->hasId ("MsgWindowized") ? 1 : 0);
		return PDevice::handleMessage (message);
	}
	if (message->hasId ("Before Open") && rememberedX >= 0)
		if (auto* window = FCast<UWindow> (message->getCmObject ("Window")))
			window->setPosition (UPoint (rememberedX, rememberedY));
	if (message->hasId ("ContextMenu") && genericEditorAllowed && genericEditorValue.isEnabled ())
		if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
		{
			menu->appendItem (u"~-~", -1, nullptr);
			// The title names the editor to change to. With this as target, tag 4000 comes back in
			// "MenuCanSelect" and "MenuSelect" below, so the three places must use the same
			// number.
			menu->appendItem (genericEditorValue.getValue () ? u"Switch to Plug-in Editor" : u"Switch to Generic Editor",
			                  4000, this);
		}
	// The editor switch asks before the menu shows it: it can be chosen.
	if (message->hasId ("MenuCanSelect") && genericEditorAllowed && message->getInt ("Tag") == 4000)
		return 1;
	if (message->hasId ("MenuSelect") && genericEditorAllowed && message->getInt ("Tag") == 4000)
	{
		// The notification reaches updateFrom, which replaces an open editor window with the other
		// kind.
		genericEditorValue.setValueAndNotify (genericEditorValue.getValue () ? 0 : 1);
		return 1;
	}
	return PDevice::handleMessage (message);
}

void KpxCtrlEffect::getFullTitle (String& title)
{
	// With prefix "Insert 1" and name "Gain" this gives "Insert 1 - Gain", plus " (No Audio)" when
	// the audioConnected value exists and is 0. An empty prefix leaves out the dash too.
	title = titlePrefix;
	if (title.length () > 0)
		title.append (u" - ");
	title.append (getDisplayName ().text16 ());
	if (UValue* connected = getValueByPath ("audioConnected"))
		if (connected->getValue () == 0)
			title.append (u" (No Audio)");
}

void KpxCtrlEffect::setTitle (const char16* prefix)
{
	UController* controller = UController::instance ();
	if (controller && !controller->isMainThread ())
	{
		// handleMessage answers this message by calling setTitle again, so the window and operator
		// are not touched from the calling thread.
		auto* message = new FMessage ("UpdateTitle");
		message->setString16 ("title", prefix ? prefix : u"");
		// The messenger takes over the message.
		FMessenger::instance ()->post (static_cast<CmObject*> (this), static_cast<CmObject*> (message));
		return;
	}
	titlePrefix.assign (prefix ? prefix : u"");
	String title;
	getFullTitle (title);
	if (UWindow* window = findEditorWindow ())
		window->setName (title.text16 ());
	if (KpxOpEffect* op = getProcessOperator ())
		op->setName (title.text8 ());
	// Takes the bare display name, without prefix or audio note.
	effectName.setText (getDisplayName ().text16 ());
}

void KpxCtrlEffect::setFreezeLock (bool locked)
{
	setLocked (locked, 1);
	onValue.setEnabled (!locked);
	// Closes an open editor before its switch is disabled; unlocking enables the switch again but
	// does not reopen the window.
	if (locked && editValue.getValue () != 0)
		editValue.setValueAndNotify (0);
	editValue.setEnabled (!locked);
}

bool closeDeviceWindow (KpxCtrlEffect* device)
{
	if (!device)
		return false;
	// Cleared even when no window is found and false is returned.
	device->getEditValue ().setValue (0);
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = desktop ? desktop->findWindowByController (static_cast<IController*> (device)) : nullptr;
	if (!window)
		return false;
	window->doClose (); // close () alone only hides it
	return true;
}

//------------------------------------------------------------------------
// The slots' plug-in factory
//------------------------------------------------------------------------
PDeviceNode* makeSlotPluginDevice (const char8* identifier, int32 slotKind, String& name)
{
	FUID classId;
	// For a null identifier the name ends up empty; otherwise formatPluginClassId replaces this
	// text with the part from offset 34, which is empty for shorter identifiers.
	name.assign (identifier ? identifier : "");
	if (!identifier || !formatPluginClassId (identifier, classId, name) || !classId.isValid ())
		return nullptr;
	auto* device = new KpxCtrlInternalEffect (nullptr);
	// The kind is set before loading, so it is already in place while the plug-in loads. On
	// success the reference from new passes to the caller; on failure it is released here.
	device->setSlotKind (slotKind);
	if (!device->loadPlugin (classId, identifier) || !device->isPluginLoaded ())
	{
		device->release ();
		return nullptr;
	}
	return device;
}

bool registerSlotMissingPlugin (const char8* identifier, bool instrument)
{
	FUID classId;
	String name;
	if (!identifier || !formatPluginClassId (identifier, classId, name) || !classId.isValid ())
		return false;
	return registerMissingPluginClass (name, classId, instrument, u"KPX 2.x");
}

PDeviceNode* makeSlotClassDevice (const FUID& classId, int32 slotKind, int32 ioMode)
{
	if (!classId.isValid ())
		return nullptr;
	auto* device = new KpxCtrlInternalEffect (nullptr);
	device->setSlotKind (slotKind);
	if (!device->setUpPlugin (classId, nullptr, nullptr, ioMode) || !device->isPluginLoaded ())
	{
		device->release ();
		return nullptr;
	}
	return device;
}

PDeviceNode* makeSlotDeviceOfClass (const char8* className)
{
	const MetaClass* record = className ? ClassFactory::instance ()->findByName (className) : nullptr;
	// Checked on the class record first, so an unknown, abstract or unrelated class is refused
	// before an object is created.
	if (!record || !record->getCreateFunc () || !record->isKindOf ("KpxCtrlEffect"))
		return nullptr;
	FObject* object = ClassFactory::instance ()->createObject (className);
	auto* device = object ? FCast<KpxCtrlEffect> (object) : nullptr;
	if (!device && object)
		object->release ();
	return device;
}

namespace
{

UMenuValue* kpxMakeSlotEffectType (int32 slotKind)
{
	// The kind is tested as bits here, so either instrument bit selects the instrument list.
	const bool instrument = (slotKind & (KpxCtrlEffect::kInstrumentKind | KpxCtrlEffect::kInstrumentKind2)) != 0;
	auto* value = new KpxEffectTypeValue (instrument ? KpxEffectTypeValue::kInstruments : KpxEffectTypeValue::kInserts);
	// Adds one flag and keeps those the value was constructed with.
	value->setFilter (value->getFilter () | KpxEffectTypeValue::kNoExternal);
	return value;
}

UValue* kpxMakeSlotSearch (UMenuValue* effectType)
{
	return PSelectPlugInAutoComplete::makeSearchValue (effectType ? FCast<KpxEffectTypeValue> (effectType) : nullptr);
}

} // namespace

KpxSlotMenus kpxSlotMenusOfHosting ()
{
	KpxSlotMenus menus;
	menus.makeEffectType = &kpxMakeSlotEffectType;
	menus.makeSearch = &kpxMakeSlotSearch;
	return menus;
}

namespace
{

OneTimeProcedure kpxCtrlEffectSlotFactoryHook (
    true,
    [] () {
	    setKpxSlotPluginFactory (&makeSlotPluginDevice);
	    setKpxSlotMissingRegistrar (&registerSlotMissingPlugin);
	    setKpxSlotClassFactory (&makeSlotClassDevice);
	    setKpxSlotDeviceMaker (&makeSlotDeviceOfClass);
	    setKpxSlotMenus (kpxSlotMenusOfHosting ());
	    return true;
    },
    "KpxSlotPluginFactory", 50);
// Counterpart of the hook above, under the same name and level: each setter called there is called
// here with null or an empty set. A factory added to one belongs in the other as well.
OneTimeProcedure kpxCtrlEffectSlotFactoryEnd (
    false,
    [] () {
	    setKpxSlotPluginFactory (nullptr);
	    setKpxSlotMissingRegistrar (nullptr);
	    setKpxSlotClassFactory (nullptr);
	    setKpxSlotDeviceMaker (nullptr);
	    setKpxSlotMenus (KpxSlotMenus ());
	    return true;
    },
    "KpxSlotPluginFactory", 50);

} // namespace
