/*
 * Gives program settings a row in a preferences tree, a place in the defaults store and, for check
 * boxes and option menus, a command that steps them. A value preference works with up to three
 * copies: the program-side value, its default, and an editor copy that exists while a view is
 * shown. Edits reach the program when apply copies the editor over the value; the value then
 * reports to updateFrom, which calls the converter or sets the flag. The manager's tree owns the
 * preferences, and one installed manager serves the load and save hooks, the "pref:" names and the
 * choice service. Set a preference's section and key before loading or saving it, because without
 * both there is no defaults group to use.
 */
#include "framework/preferences/gpreference.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/preferences/gpreferenceeditor.h"
#include "framework/tree/gtree.h"
#include "storage/fnpath.h"
#include "ui/app/uiservices.h"
#include "ui/app/ulocale.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/controls/ulabel.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/umodaldialog.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/upathselector.h"
#include "ui/controls/utextdisplay.h"
#include "ui/controls/utextedit.h"
#include "ui/controls/uvaluebox.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uframe.h"
#include "ui/translation/utranslator.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <utility>

DEFINE_ABSTRACT_FCLASS (GPreference, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (GPreferenceValue, &GPreference::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (GPrefBoolValue, &GPreferenceValue::metaClass, 0);
DEFINE_FCLASS (GPreferenceManager, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (GPathPreference, &GPreference::metaClass, 0);
DEFINE_FCLASS (GPreferenceValueAccessor, &CmObject::metaClass, 0);

//------------------------------------------------------------------------
// GPreference
//------------------------------------------------------------------------

GPreference::GPreference (const char16* text)
{
	if (text)
		name.assign (text);
}

GPreference::GPreference (const char8* text)
{
	if (text)
		name.assign (text);
}

void GPreference::setName (const char16* text)
{
	name.assign (text ? text : u"");
}

void GPreference::setCategory (const char8* text)
{
	category.assign (text ? text : "");
}

// Base version: it records where the setting lives and returns false because it stores nothing.
// The overrides call it first, since findGroup reads the section and key set here.
bool GPreference::setKey (const char8* newSection, const char8* newKey)
{
	section.assign (newSection ? newSection : "");
	key.assign (newKey ? newKey : "");
	return false;
}

// Builds the name under which presets store the preference: section and key joined with no
// separator, so "Edit" and "Snap" give "EditSnap". Without a key it returns false and leaves out
// untouched, and the manager then skips the preference.
bool GPreference::getFullKey (String& out) const
{
	if (key.isEmpty ())
		return false;
	out.assign (section);
	out.append (key);
	return true;
}

// An empty section makes findGroup return null, so setKey, save and load find no group for such a
// preference. Its key still works for presets, because getFullKey needs just the key.
void GPreference::setKeyInDefaultSection (const char8* newKey)
{
	section.assign ("");
	key.assign (newKey ? newKey : "");
}

// Unlike getFullKey this separates the parts with slashes: section "Edit" and key "Snap" give
// "Preference/Edit/Snap", and with no section "Preference/Snap".
bool GPreference::getKeyPath (String& out) const
{
	if (key.isEmpty ())
		return false;
	out.assign ("Preference/");
	if (!section.isEmpty ())
	{
		out.append (section);
		out.append ("/");
	}
	out.append (key);
	return true;
}

// Looks the group up afresh on each call, so a changed section takes effect at once. Null means
// that the preference is not kept in the defaults store, and callers treat that as nothing to do.
FDefaults* GPreference::findGroup () const
{
	if (section.isEmpty () || key.isEmpty ())
		return nullptr;
	return FDefaultPool::instance ().findGroup (section.text8 (), 0, true);
}

//------------------------------------------------------------------------
// GPreferenceValue
//------------------------------------------------------------------------

namespace
{
UValue* makeValueForType (int32 type, const char16* name)
{
	// Chooses the value class from the control type, which later decides through storageKind how
	// the setting is stored. No type here yields a float value; a float preference has to pass in
	// its own mirrored value.
	switch (type)
	{
		case GPreferenceValue::kTextField:
		case GPreferenceValue::kPassword:
			return new UStringValue (name);
		case GPreferenceValue::kOptionMenu:
		case GPreferenceValue::kNumberBox:
		case GPreferenceValue::kSlider:
		case GPreferenceValue::kFramedSlider:
			return new UIntValue (0, 1000);
		default:
			return new UValue;
	}
}

// A stored integer is checked against the value's range before it reaches
// the program: a settings file may hold anything.
int32 constrainStored (UValue* value, int64 stored)
{
	// The limits are widened to 64 bits so the comparison happens before any narrowing. With a
	// range of 0 to 1000, a stored 5000 becomes 1000 and a stored -3 becomes 0.
	const int64 low = value->getMin ();
	const int64 high = value->getMax ();
	// std::clamp requires low not to exceed high, so an inverted range is taken as no range. The
	// int32 clamp below then still keeps the cast from changing the number.
	if (low <= high)
		stored = std::clamp<int64> (stored, low, high);
	return static_cast<int32> (std::clamp<int64> (stored, INT32_MIN, INT32_MAX));
}

float constrainStoredFloat (UFloatValue* value, double stored)
{
	// NaN would pass through std::clamp unchanged, since every comparison with it is false. NaN
	// and the infinities are therefore replaced by the value's present number before the range is
	// applied.
	if (!std::isfinite (stored))
		stored = value->getFloat ();
	const double low = value->getFloatMin ();
	const double high = value->getFloatMax ();
	if (low <= high)
		stored = std::clamp (stored, low, high);
	return static_cast<float> (stored);
}
} // namespace

// A mirrored value is adopted, not referenced again: the destructor releases it, so a caller that
// keeps using it must add its own reference first. With a converter, the value is filled from the
// program before it is cloned, which makes the default the setting the program had at
// construction.
GPreferenceValue::GPreferenceValue (int32 type, const char16* name, Converter convert, int32 id, UValue* mirrored)
: GPreference (name), value (mirrored ? mirrored : makeValueForType (type, name)), type (type), converter (convert)
{
	if (converter)
	{
		value->setTarget (this, id, false);
		convert (value, 0);
	}
	defaultValue = static_cast<UValue*> (value->clone ());
	// The default reports to this object under its own tag; updateFrom tells the copies apart by
	// comparing the sender's pointer.
	defaultValue->setTarget (this, kDefaultTag, false);
}

GPreferenceValue::GPreferenceValue (int32 type, const char16* name, UValue* mirrored)
: GPreferenceValue (type, name, nullptr, 0, mirrored)
{
}

GPreferenceValue::~GPreferenceValue ()
{
	// The values may outlive this preference through other references: they
	// must not point back at it.
	for (UValue* held : {value, defaultValue, editorValue})
		if (held)
		{
			// The target is cleared just when it is this object, so a value whose target was set
			// to something else keeps it.
			if (held->getTargetObject () == this)
				held->setTarget (nullptr, held->getTag (), false);
			held->release ();
		}
}

// Direction 0 fills the target from the program's setting, and direction 1 hands the target's
// content to the program. This is virtual, so the methods below go through it and not through
// converter, which lets a subclass supply its own exchange.
void GPreferenceValue::convert (UValue* target, int32 direction) const
{
	if (converter && target)
		converter (target, direction);
}

// Attaches the value to this object, which is what brings its changes to updateFrom, and refreshes
// it from the program. The default is left as it was cloned in the constructor.
void GPreferenceValue::setConverter (Converter convert, int32 tag)
{
	converter = convert;
	if (converter)
	{
		value->setTarget (this, tag, false);
		convert (value, 0);
	}
}

void GPreferenceValue::setUnit (const char16* text)
{
	unit.assign (text ? text : u"");
}

void GPreferenceValue::setCommandTitle (const char16* text)
{
	commandTitle.assign (text ? text : u"");
}

// Returns 1 for float, 2 for string and 0 for whatever is stored as an integer. setKey, save and
// load switch on this same result, so a new kind has to be added to all three.
int32 GPreferenceValue::storageKind () const
{
	if (value->isTypeOf (UFloatValue::kFClassName, true))
		return 1;
	if (value->isTypeOf (UStringValue::kFClassName, false))
		return 2;
	return 0;
}

// Makes the editor copy on first use and then reuses it, refreshed from the program on every call.
// While it exists, presets are read into and written from it, and cycleValue refuses to step. The
// returned pointer is borrowed: this object keeps the reference and drops it in releaseView.
UValue* GPreferenceValue::createEditorValue ()
{
	if (!editorValue)
	{
		editorValue = static_cast<UValue*> (value->clone ());
		editorValue->setTarget (this, kEditorTag, false);
	}
	convert (value, 0);
	if (isPushButton ())
	{
		// Pressing the button acts; showing it must not.
		editorValue->setTarget (nullptr, kEditorTag, false);
		editorValue->copyValueFrom (value);
		editorValue->setTarget (this, kEditorTag, false);
	}
	else
		editorValue->copyValueFrom (value);
	return editorValue;
}

// Steps to the next state and wraps from the maximum to the minimum: a check box at 1 goes back to
// 0. It returns the new value, or -1 when an editor is open, whose later apply would overwrite the
// step, or when the type cannot be cycled.
int32 GPreferenceValue::cycleValue ()
{
	if (editorValue || (type != kCheckBox && type != kOptionMenu))
		return -1;
	if (value->getValue () == value->getMax ())
		value->setValueAndNotify (value->getMin ());
	else
		value->increment ();
	return value->getValue ();
}

UView* GPreferenceValue::createView (const URect& rect)
{
	// This range test relies on kCheckBox and kPassword being the first and last control types in
	// the enumeration. It comes before createEditorValue so that an unsupported type leaves no
	// editor copy behind.
	if (type < kCheckBox || type > kPassword)
		return nullptr;
	UValue* editor = createEditorValue ();
	UScheme* scheme = UDelegatingScheme::current ();
	const bool wide = GPreferenceManager::isWideLayout ();
	const int32 width = wide ? 240 : 160;
	const char16* title = name.text16 ();
	auto withUnit = [this] (UTextDisplay* display) {
		if (!unit.isEmpty ())
			display->setUnits (unit.text16 ());
		return display;
	};
	switch (type)
	{
		case kCheckBox:
			return scheme->createControl (2, URect (rect.left, rect.top, rect.right, rect.top + scheme->getSize (9)), 0,
			                              editor, title);
		case kTextField: return withUnit (new UTextEdit (rect, 1, editor, title, width));
		case kOptionMenu: return new UOptionMenu (rect, 1, editor, title, width);
		case kNumberBox: return withUnit (new UValueBox (rect, 1, editor, title, wide ? 120 : 80));
		case kPassword: return withUnit (new UPasswordDisplay (rect, 1, editor, title, width));
		case kPushButton:
		{
			UControl* button = scheme->createControl (
			    0, URect (rect.left, rect.top, rect.left + scheme->getSize (2), rect.top + scheme->getSize (1)), 0, editor,
			    title);
			if (button)
				button->setSizeMode (0x100);
			return button;
		}
		case kSlider:
		{
			// "min", the slider, "max" and, when room is left, the name.
			const int32 height = rect.getHeight ();
			auto* row = new UView (URect (rect.left, rect.top, rect.right, rect.bottom));
			// In the narrow layout the slider spans 20 to 134, "max" starts at 137 and the name at
			// 167; in the wide layout the slider ends at 214, "max" starts at 217 and the name at
			// 247. A row no wider than the name's start gets no name label.
			const int32 sliderEnd = wide ? 214 : 134;
			row->addView (new ULabel (URect (0, 0, 20, height), getTranslatedLiteral ("min"), 2, 0));
			if (UControl* slider = scheme->createControl (5, URect (20, 0, sliderEnd, height), 1032, editor, nullptr))
				row->addView (slider);
			const int32 maxLeft = sliderEnd + 3;
			row->addView (new ULabel (URect (maxLeft, 0, maxLeft + 20, height), getTranslatedLiteral ("max"), 1, 0));
			const int32 nameLeft = maxLeft + 20 + 10;
			if (nameLeft < rect.getWidth ())
				row->addView (new ULabel (URect (nameLeft, 0, rect.getWidth (), height), title, 1, 0));
			return row;
		}
		case kFramedSlider:
		{
			const int32 margin = scheme->getSize (0);
			const int32 height = rect.getHeight ();
			const int32 textHeight = scheme->getSize (3);
			// The height holds slider, text and three margins. With margin 5, row height 20 and
			// text height 15 the frame is 50 high, the slider covers 5 to 25 and the text 30 to
			// 45. Both controls share the editor value, so the text shows what the slider sets.
			auto* frame = new UFrame (
			    URect (rect.left, rect.top, rect.left + width + 2 * margin, rect.top + height + textHeight + 3 * margin), 3,
			    title);
			if (UControl* slider =
			        scheme->createControl (5, URect (margin, margin, margin + width, margin + height), 1032, editor, nullptr))
				frame->addView (slider);
			frame->addView (new UTextDisplay (
			    URect (margin, 2 * margin + height, margin + width, 2 * margin + height + textHeight), 514, editor, nullptr));
			return frame;
		}
		default: return nullptr;
	}
}

// Copies the edits to the program-side value, whose change report leads to the converter. It has
// to run before releaseView, which drops the edits. Push buttons are left out because updateFrom
// already passed the press on when it happened.
void GPreferenceValue::apply ()
{
	if (editorValue && !isPushButton ())
		value->copyValueFrom (editorValue);
}

// Changes the editor copy alone: the program keeps its setting until apply, and without an open
// editor nothing happens.
void GPreferenceValue::resetToDefault ()
{
	if (editorValue && !isPushButton ())
		editorValue->copyValueFrom (defaultValue);
}

void GPreferenceValue::releaseView ()
{
	// The member is cleared before the release, so nothing reached from here can use the old
	// pointer. The target is removed too, because a control may still hold the value and must not
	// report to this object later.
	if (UValue* released = std::exchange (editorValue, nullptr))
	{
		released->setTarget (nullptr, kEditorTag, false);
		released->release ();
	}
}

// Registers the key and seeds the group with the program's present setting if the key is absent; a
// setting already stored is kept. The value itself does not take up the stored setting here, which
// is the work of load.
bool GPreferenceValue::setKey (const char8* newSection, const char8* newKey)
{
	GPreference::setKey (newSection, newKey);
	FDefaults* group = findGroup ();
	if (!group)
		return false;
	convert (value, 0);
	switch (storageKind ())
	{
		case 2:
			return group->setStringIfAbsent (key.text8 (), static_cast<UStringValue*> (value)->getText ().text16 ());
		case 1:
			return group->setFloatIfAbsent (key.text8 (), static_cast<UFloatValue*> (value)->getFloat ());
		default:
			return group->setIntIfAbsent (key.text8 (), value->getValue ());
	}
}

void GPreferenceValue::save ()
{
	FDefaults* group = findGroup ();
	if (!group)
		return;
	// Refreshes the value first, because the program may have changed its setting without going
	// through the value.
	convert (value, 0);
	switch (storageKind ())
	{
		case 2:
			group->setString (key.text8 (), static_cast<UStringValue*> (value)->getText ().text16 ());
			break;
		case 1:
			group->setFloat (key.text8 (), static_cast<UFloatValue*> (value)->getFloat ());
			break;
		default:
			group->setInt (key.text8 (), value->getValue ());
			break;
	}
}

void GPreferenceValue::load ()
{
	FDefaults* group = findGroup ();
	if (!group)
		return;
	const int32 kind = storageKind ();
	if (kind == 2)
	{
		const char16* text = group->getStringValue (key.text8 ());
		if (!converter)
		{
			static_cast<UStringValue*> (value)->setText (ConstString (text ? text : u""));
			return;
		}
		// With a converter the stored text goes to the program through a temporary, and the value
		// is then read back, so it shows what the program accepted and not what was stored. The
		// tag is copied because the converter receives nothing but the value and a direction.
		auto temporary = adoptPtr (new UStringValue (text));
		temporary->setTag (value->getTag ());
		convert (temporary.get (), 1);
		convert (value, 0);
		return;
	}
	// Numbers: the stored number is checked against the value's range.
	UValue* into = value;
	IPtr<UValue> clone;
	if (converter)
	{
		// The clone brings the range needed for the check but has no target, so writing the stored
		// number into it cannot reach updateFrom. The program gets the number once, through the
		// explicit conversion at the end.
		clone = IPtr<UValue>::adopt (static_cast<UValue*> (value->clone ()));
		clone->setTarget (nullptr, value->getTag (), false);
		into = clone.get ();
	}
	if (kind == 1)
	{
		auto* floatValue = static_cast<UFloatValue*> (into);
		floatValue->setFloat (constrainStoredFloat (floatValue, group->getFloatValue (key.text8 ())));
	}
	else
		into->setValue (constrainStored (into, group->getIntValue (key.text8 ())));
	if (converter)
	{
		// Order matters: first the number goes to the program, then the value is read back. If the
		// program settles on 80 when offered 100, the value ends up at 80.
		convert (into, 1);
		convert (value, 0);
	}
}

// With an editor open, the preset records what the user sees, even if it is not applied yet.
bool GPreferenceValue::storeAttributes (FAttributes& attributes)
{
	if (editorValue)
		return editorValue->storeAttributes (attributes), true;
	convert (value, 0);
	value->storeAttributes (attributes);
	return true;
}

namespace {

/** A preset's value into the target: read into a copy, then only the value
 * taken over, kept within the target's own range. The attribute form also
 * carries a range (and a string list's entries); a preset from outside must
 * not redefine what the program accepts. */
void gpreferenceLoadPreset (UValue* target, FAttributes& attributes)
{
	// The target's clone has the same class as the target, which is what makes the static casts
	// below valid.
	auto probe = IPtr<UValue>::adopt (static_cast<UValue*> (target->clone ()));
	probe->loadAttributes (attributes);
	if (auto* number = dynamic_cast<UFloatValue*> (target))
	{
		number->setFloat (number->constrainFloat (static_cast<UFloatValue*> (probe.get ())->getFloat ()));
		return;
	}
	if (auto* text = dynamic_cast<UStringValue*> (target))
	{
		text->setText (static_cast<UStringValue*> (probe.get ())->getText ());
		return;
	}
	// The integer goes through the target's own range, not the probe's, since loading the
	// attributes may have changed the latter.
	target->setValue (target->constrain (probe->getValue ()));
}

} // namespace

bool GPreferenceValue::loadAttributes (FAttributes& attributes)
{
	// An open editor takes the preset as an edit that still needs apply. Without one, the value is
	// set and the converter is called directly to pass it on to the program.
	if (editorValue)
	{
		gpreferenceLoadPreset (editorValue, attributes);
		return true;
	}
	gpreferenceLoadPreset (value, attributes);
	convert (value, 1);
	return true;
}

// Handles change reports, message 1, by sender. A changed default is copied to the value, a
// changed value goes to the program, and a changed editor is passed on at once for push buttons
// alone; other types wait for apply.
void GPreferenceValue::updateFrom (CmObject* sender, int32 message)
{
	if (message != 1)
		return;
	if (sender == defaultValue)
	{
		// The program's value follows the default silently.
		CmObject* target = value->getTargetObject ();
		const int32 tag = value->getTag ();
		// Without a target the copy cannot come back here as a change of the value, which would
		// call the converter. Target and tag are put back right after.
		value->setTarget (nullptr, tag, false);
		value->copyValueFrom (defaultValue);
		value->setTarget (target, tag, false);
	}
	else if (sender == value)
		convert (value, 1);
	else if (sender == editorValue && editorValue && isPushButton ())
		value->copyValueFrom (editorValue);
}

//------------------------------------------------------------------------
// GPrefBoolValue
//------------------------------------------------------------------------

GPrefBoolValue::GPrefBoolValue (const char16* text, std::atomic<bool>* flag)
: GPreferenceValue (kCheckBox, text, new UValue), flag (flag)
{
	// The base class cloned the default before the flag was read, so both copies are set here. The
	// target is attached last, which keeps this first setting from being reported as a change.
	const int32 state = getFlag () ? 1 : 0;
	value->setValue (state);
	defaultValue->setValue (state);
	value->setTarget (this, 0, false);
}

bool GPrefBoolValue::getFlag () const
{
	return flag && flag->load (std::memory_order_acquire);
}

// Swaps the flag in one atomic step and returns true if it really changed, so two threads setting
// the same state cannot both see a change. Without a flag it returns false.
bool GPrefBoolValue::setFlag (bool on)
{
	return flag && flag->exchange (on, std::memory_order_acq_rel) != on;
}

// The handler runs after the flag holds the new state, and not at all when the state was already
// set.
void GPrefBoolValue::setFlagAndTell (bool on)
{
	if (setFlag (on) && changeHandler)
		changeHandler ();
}

// The atomic flag is the true setting and may change without the value being told, so the value is
// refreshed from it before the editor copies it.
UValue* GPrefBoolValue::createEditorValue ()
{
	value->setValue (getFlag () ? 1 : 0);
	return GPreferenceValue::createEditorValue ();
}

bool GPrefBoolValue::setKey (const char8* newSection, const char8* newKey)
{
	GPreference::setKey (newSection, newKey);
	FDefaults* group = findGroup ();
	return group && group->setIntIfAbsent (key.text8 (), getFlag () ? 1 : 0);
}

void GPrefBoolValue::save ()
{
	if (FDefaults* group = findGroup ())
		group->setInt (key.text8 (), getFlag () ? 1 : 0);
}

void GPrefBoolValue::load ()
{
	FDefaults* group = findGroup ();
	if (!group)
		return;
	// Loading sets the flag without calling changeHandler. The value is then filled from the flag
	// and not from the stored number, so it is 0 when there is no flag.
	setFlag (group->getIntValue (key.text8 ()) != 0);
	value->setValue (getFlag () ? 1 : 0);
}

bool GPrefBoolValue::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("State", (editorValue ? editorValue->getValue () != 0 : getFlag ()) ? 1 : 0);
	return true;
}

// A preset without "State" leaves the setting alone and still counts as loaded. Zero and negative
// states mean off. With an open editor the flag waits for apply; otherwise it is set now, and the
// handler is told if it changed.
bool GPrefBoolValue::loadAttributes (FAttributes& attributes)
{
	int64 state = 0;
	if (!attributes.getInt64 ("State", state))
		return true;
	const bool on = state > 0;
	if (editorValue)
		editorValue->setValue (on ? 1 : 0);
	else
	{
		value->setValue (on ? 1 : 0);
		setFlagAndTell (on);
	}
	return true;
}

// Reacts to the value alone, so a change of the default does not move the flag. A converter, when
// set, takes the place of the flag.
void GPrefBoolValue::updateFrom (CmObject* sender, int32 message)
{
	if (message != 1 || sender != value)
		return;
	if (converter)
		convert (value, 1);
	else
		setFlagAndTell (value->getValue () != 0);
}

void invalidateOpenWindows ()
{
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return;
	// Modal dialogs are left out; the other windows are marked for redrawing, so they show a
	// changed setting.
	for (int32 i = 0; i < desktop->countWindows (); i++)
		if (UWindow* window = desktop->getWindowAt (i))
			if (!FCast<UModalDialog> (window))
				window->invalidate ();
}

//------------------------------------------------------------------------
// GPreferenceManager
//------------------------------------------------------------------------

namespace
{
// Borrowed, not counted: the manager's destructor clears it when it is the installed one.
GPreferenceManager* installedManager = nullptr;

void loadAllPreferencesHook ()
{
	if (installedManager)
		installedManager->loadAll ();
}

void saveAllPreferencesHook ()
{
	if (installedManager)
		installedManager->saveAll ();
}

/** The defaults store's hooks and the skins' "pref:" names, registered at
 * static construction; both do nothing while no manager is installed. */
struct RegisterPreferenceHooks
{
	RegisterPreferenceHooks ()
	{
		FDefaultPool::addLoadHook (loadAllPreferencesHook);
		FDefaultPool::addSaveHook (saveAllPreferencesHook);
		UIWizard::preferenceValueLookup () = [] (const char8* name) -> UValue* {
			UValue* value = GPreferenceValueAccessor::instance ().getValue (name);
			// getValue returns a borrowed pointer, while this lookup hands the caller a reference
			// that it must release.
			if (value)
				value->addRef ();
			return value;
		};
	}
} gRegisterPreferenceHooks;
} // namespace

//------------------------------------------------------------------------
// GPathPreference
//------------------------------------------------------------------------

GPathPreference::GPathPreference (const char16* name, FNPath* programPath)
: GPreference (name), path (programPath ? programPath : new FNPath), defaultPath (new FNPath (*path))
{
	if (programPath)
		path->addRef ();
}

GPathPreference::~GPathPreference ()
{
	releaseView ();
	path->release ();
	defaultPath->release ();
}

// Drops the selector of an earlier view, then builds one on a copy of the path, so browsing does
// not change the program's path before apply. Without a scheme the height is 2 * 28 = 56.
UView* GPathPreference::createView (const URect& rect)
{
	releaseView ();
	UScheme* scheme = UDelegatingScheme::current ();
	const int32 height = 2 * (scheme ? scheme->getSize (1) : 28);
	String browse (getTranslatedLiteral ("Browse..."));
	IPtr<FNPath> shown = adoptPtr (new FNPath (*path));
	selector = new UPathSelectorView (URect (rect.left, rect.top, rect.right, rect.top + height),
	                                  UPathSelectorView::kLabelTop | UPathSelectorView::kDirsOnly, shown.get (),
	                                  name.text16 (), browse.text16 ());
	selector->addRef (); // the caller's reference and ours
	return selector;
}

void GPathPreference::apply ()
{
	if (selector)
		*path = *selector->getPath ();
}

// Gives up this object's reference to the selector; the view itself lives on while its owner holds
// it. Calling it twice is harmless, as the pointer is cleared.
void GPathPreference::releaseView ()
{
	if (selector)
		selector->release ();
	selector = nullptr;
}

void GPathPreference::resetToDefault ()
{
	*path = *defaultPath;
	if (selector)
	{
		*selector->getPath () = *defaultPath;
		selector->pathChanged ();
	}
}

bool GPathPreference::setKey (const char8* newSection, const char8* newKey)
{
	GPreference::setKey (newSection, newKey);
	FDefaults* group = findGroup ();
	if (!group)
		return false;
	if (group->getObject (key.text8 (), FNPath::kFClassName))
		return true;
	group->setObject (key.text8 (), new FNPath (*path)); // the group takes the copy
	return false;
}

void GPathPreference::save ()
{
	if (FDefaults* group = findGroup ())
		group->setObject (key.text8 (), new FNPath (*path)); // the group takes the copy
}

void GPathPreference::load ()
{
	FDefaults* group = findGroup ();
	CmObject* stored = group ? group->getObject (key.text8 (), FNPath::kFClassName) : nullptr; // borrowed
	// When nothing is stored, or no group exists, the present path stays. The stored object
	// belongs to the group, so its content is copied and the pointer is not released.
	if (auto* storedPath = stored ? FCast<FNPath> (stored) : nullptr)
		*path = *storedPath;
}

bool GPathPreference::storeAttributes (FAttributes& attributes)
{
	return (selector ? selector->getPath () : path)->storeAttributes (attributes);
}

bool GPathPreference::loadAttributes (FAttributes& attributes)
{
	if (!selector)
		return path->loadAttributes (attributes);
	*selector->getPath () = *path;
	selector->pathChanged ();
	return true;
}

namespace {

bool gPreferenceWideLayout = false;

/** A choice of the user interface (UIServices::addChoicePreference): an
 * option menu whose program side is the caller's callback. */
class GChoicePreference : public GPreferenceValue
{
public:
	using Callback = std::function<void (CmObject* value, bool applied)>;
	GChoicePreference (const char16* name, UValue* mirrored, Callback theCallback)
	: GPreferenceValue (kOptionMenu, name, mirrored), callback (std::move (theCallback))
	{
		// The callback reads the program's setting; the default is what it read.
		converter = [] (UValue*, int32) {};
		value->setTarget (this, value->getTag (), false);
		// Called in this constructor's body and not left to the base constructor, where a virtual
		// call would not reach the override and the callback member would not exist yet.
		convert (value, 0);
		// The base cloned the default before the callback had filled the value, so that clone is
		// replaced by one holding the program's setting.
		defaultValue->release ();
		defaultValue = static_cast<UValue*> (value->clone ());
		defaultValue->setTarget (this, kDefaultTag, false);
	}
	void convert (UValue* target, int32 direction) const override
	{
		if (callback && target)
			callback (target, direction == 1);
	}

private:
	Callback callback;
};

void gpreferenceAddChoice (CmObject* object, const char16* title, const char16* const* path, const char8* category,
                           std::function<void (CmObject* value, bool applied)> callback)
{
	// The value is the caller's: the preference takes a reference of its own.
	auto* value = object ? FCast<UValue> (object) : nullptr;
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!value || !manager)
		return;
	// addPreference consumes a reference to the preference, and the preference consumes this one
	// to the value, so the caller's own reference stays intact.
	value->addRef ();
	manager->addPreference (new GChoicePreference (title, value, std::move (callback)), path, category);
}

std::vector<String> gpreferencePathVector (const char16* const* path)
{
	std::vector<String> out;
	for (int32 i = 0; path && path[i]; i++)
		out.emplace_back (path[i]);
	return out;
}

const char16* gpreferenceEntryTitle (GTreeEntry* entry)
{
	if (auto* preference = entry->getObject () ? FCast<GPreference> (entry->getObject ()) : nullptr)
		return preference->getName ().text16 ();
	return entry->getName ().text16 ();
}

/** The source-language form of a translated title (unchanged when the
 * translator does not know it). */
String gpreferenceSourceText (const char16* text)
{
	// Commands are named in the source language, so their names do not change with the language of
	// the user interface.
	UTranslator* translator = UTranslator::instance ();
	const char16* source = translator && text ? translator->findSource (text) : nullptr;
	return String (source ? source : (text ? text : u""));
}

} // namespace

GPreferenceManager::GPreferenceManager () : tree (new GTree (getTranslatedLiteral ("Preferences"), nullptr, 5))
{
}

// The copy shares the tree but has its own entry and category lists. A preference added through
// one manager is therefore seen by tree walks in both, but by getPreference in just the one that
// added it.
GPreferenceManager::GPreferenceManager (const GPreferenceManager& other)
: CmObject (other), tree (other.tree), presetsEnabled (other.presetsEnabled),
  storeMarkedOnly (other.storeMarkedOnly), entries (other.entries), categories (other.categories)
{
	tree->addRef ();
	// The copy is no command handler until it is switched on itself.
}

// The command manager and installedManager hold plain pointers to this object, so both are cleared
// before the tree goes.
GPreferenceManager::~GPreferenceManager ()
{
	setCommandsEnabled (false);
	if (installedManager == this)
		install (nullptr);
	tree->release ();
}

bool GPreferenceManager::isWideLayout ()
{
	return gPreferenceWideLayout;
}

void GPreferenceManager::setWideLayout (bool on)
{
	// createView reads this flag while building a row, so rows that already exist keep their
	// widths.
	gPreferenceWideLayout = on;
}

// Walks down a null-terminated list of titles, comparing each with the shown titles of the
// children. A null or empty path gives the root. With create set, missing levels are added as text
// entries; otherwise the first missing title ends the walk with null.
GTreeEntry* GPreferenceManager::findPath (const char16* const* path, bool create)
{
	GTreeEntry* at = tree->getRoot ();
	for (int32 i = 0; at && path && path[i]; i++)
	{
		GTreeEntry* found = nullptr;
		for (GTreeEntry* child = at->getFirstChild (); child && !found; child = child->getNextSibling ())
			if (String (gpreferenceEntryTitle (child)) == ConstString (path[i]))
				found = child;
		if (!found && create)
			found = tree->addTextEntry (at, path[i]);
		at = found;
	}
	return at;
}

GPreference* GPreferenceManager::findPreference (const char16* const* path)
{
	GTreeEntry* entry = findPath (path, false);
	return entry && entry->getObject () ? FCast<GPreference> (entry->getObject ()) : nullptr;
}

// Adds the direct children that are preferences and does not go down into subfolders.
bool GPreferenceManager::collectPreferences (const char16* const* path, CmContainer& container)
{
	GTreeEntry* folder = findPath (path, false);
	for (GTreeEntry* child = folder ? folder->getFirstChild () : nullptr; child; child = child->getNextSibling ())
		if (auto* preference = child->getObject () ? FCast<GPreference> (child->getObject ()) : nullptr)
			container.add (preference);
	return !container.isEmpty ();
}

// Records a source-language command title in the preference and registers the command under it,
// with a translated title for display. Folder "Editing" and preference "Snap" give "Editing -
// Snap". handleMessage finds the preference by this name, so both sides must build it the same
// way.
void GPreferenceManager::makeCommand (GPreferenceValue* preference, const char16* folderTitle)
{
	String source = gpreferenceSourceText (folderTitle);
	source.append (u" - ");
	source.append (gpreferenceSourceText (preference->getName ().text16 ()));
	preference->setCommandTitle (source.text16 ());
	String shown (folderTitle ? folderTitle : u"");
	shown.append (u" - ");
	shown.append (preference->getName ());
	String name (source);
	name.toMultiByte ();
	GCommandManager::instance ().addCommand ("Preferences", name.text8 (), shown.text16 ());
}

// Takes over the caller's reference in every outcome. Null path means the root folder, and missing
// folders are created.
bool GPreferenceManager::addPreference (GPreference* preference, const char16* const* path, const char8* category,
                                        bool noCommand)
{
	if (!preference)
		return false;
	GTreeEntry* folder = findPath (path, true);
	if (!folder)
	{
		preference->release ();
		return false;
	}
	auto* valuePreference = FCast<GPreferenceValue> (preference);
	// A command is made at this moment or not at all, so setCommandsEnabled must be called before
	// the preferences that need commands are added.
	if (!noCommand && commandsEnabled && valuePreference &&
	    (valuePreference->getType () == GPreferenceValue::kCheckBox ||
	     valuePreference->getType () == GPreferenceValue::kOptionMenu))
		makeCommand (valuePreference, gpreferenceEntryTitle (folder));
	// The tree takes over the reference (tree flag 0x1); a refused entry
	// gives it up.
	GTreeEntry* entry = tree->addEntry (folder, preference, preference->getName ().text16 ());
	if (!entry)
		return false;
	if (preference->hasValue ())
		entry->setFlag (GTreeEntry::kFolder, false);
	if (category)
		preference->setCategory (category);
	std::vector<String> folders = gpreferencePathVector (path);
	// Records every prefix of the path once, in order of first use: {"A", "B"} adds {"A"} and then
	// {"A", "B"}, so a parent stands before its children.
	for (size_t depth = 1; depth <= folders.size (); depth++)
	{
		std::vector<String> prefix (folders.begin (), folders.begin () + static_cast<std::ptrdiff_t> (depth));
		if (std::find (categories.begin (), categories.end (), prefix) == categories.end ())
			categories.push_back (prefix);
	}
	entries.push_back ({preference, std::move (folders)});
	return true;
}

// Skips empty names and passes a null-terminated array on. It adds a reference first because the
// other overload consumes one, so here the caller keeps its own.
bool GPreferenceManager::addPreference (GPreference* preference, const std::vector<String>& categoryPath)
{
	if (!preference)
		return false;
	std::vector<const char16*> path;
	for (const String& name : categoryPath)
		if (!name.isEmpty ())
			path.push_back (name.text16 ());
	path.push_back (nullptr);
	preference->addRef ();
	return addPreference (preference, path.data ());
}

GPreference* GPreferenceManager::getPreference (int32 index) const
{
	return index >= 0 && index < countPreferences () ? entries[static_cast<size_t> (index)].preference : nullptr;
}

std::vector<String> GPreferenceManager::getCategoryPath (const GPreference* preference) const
{
	for (const Entry& entry : entries)
		if (entry.preference == preference)
			return entry.path;
	return {};
}

GPreference* GPreferenceManager::findPreference (const char8* section, const char8* key) const
{
	for (const Entry& entry : entries)
		if (entry.preference->getSection () == ConstString (section) && entry.preference->getKey () == ConstString (key))
			return entry.preference;
	return nullptr;
}

// Visits the preferences by walking the tree, not the entries list, so it also reaches those added
// through another manager that shares the tree.
template <class Visit> void GPreferenceManager::forEachPreference (Visit visit) const
{
	GTreeIterator walk (*tree, GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = walk.next ())
		if (auto* preference = FCast<GPreference> (entry->getObject ()))
			visit (preference, entry);
}

void GPreferenceManager::saveAll ()
{
	forEachPreference ([] (GPreference* preference, GTreeEntry*) { preference->save (); });
}

void GPreferenceManager::loadAll ()
{
	forEachPreference ([] (GPreference* preference, GTreeEntry*) { preference->load (); });
}

UValue* GPreferenceManager::findValue (const std::vector<String>& path) const
{
	// An empty path has to be caught here, since findPath would answer it with the root. The
	// const_cast leaves the tree unchanged, because the lookup runs without create.
	if (path.empty ())
		return nullptr;
	std::vector<const char16*> titles;
	for (const String& piece : path)
		titles.push_back (piece.text16 ());
	titles.push_back (nullptr);
	GPreference* found = const_cast<GPreferenceManager*> (this)->findPreference (titles.data ());
	auto* valuePreference = found ? FCast<GPreferenceValue> (found) : nullptr;
	return valuePreference ? valuePreference->getValue () : nullptr;
}

void GPreferenceManager::setCommandsEnabled (bool on)
{
	// The early return keeps this manager from being added or removed twice as a handler.
	if (commandsEnabled == on)
		return;
	commandsEnabled = on;
	if (on)
		GCommandManager::instance ().addHandler (this);
	else
		GCommandManager::instance ().removeHandler (this);
}

// Answers "CanInterpret" with 1 for any action of the "Preferences" category, and on "Interpret"
// steps the matching preference and shows the result in a popup. Messages with other ids go to the
// base class.
int32 GPreferenceManager::handleMessage (FMessage* message)
{
	const bool asking = message && message->hasId ("CanInterpret");
	if (!message || (!asking && !message->hasId ("Interpret")))
		return CmObject::handleMessage (message);
	CmObject* carried = message->getCmObject ("Action");
	auto* action = carried ? FCast<GAction> (carried) : nullptr;
	if (!action || action->getCategory () != ConstString ("Preferences"))
		return 0;
	if (asking)
		return 1;
	String title (action->getTitle ());
	GPreferenceValue* matching = nullptr;
	forEachPreference ([&] (GPreference* preference, GTreeEntry*) {
		auto* valuePreference = FCast<GPreferenceValue> (preference);
		String commandName (valuePreference ? valuePreference->getCommandTitle () : String ());
		commandName.toMultiByte ();
		// The first match in tree order wins. Empty titles are skipped, so preferences without a
		// command are never chosen.
		if (!matching && valuePreference && !valuePreference->getCommandTitle ().isEmpty () &&
		    commandName == action->getName ())
			matching = valuePreference;
	});
	auto popup = [] (const String& text) {
		if (uiServices ().showPopupMessage)
			uiServices ().showPopupMessage (text.text16 (), 2200);
	};
	// The pattern is translated first and the argument put in afterwards as plain text, so a
	// percent sign in a title has no effect. "Activated: %s" with "Snap" gives "Activated: Snap";
	// a translation without "%s" is shown as it is.
	auto format = [] (const char8* pattern, const String& argument) {
		String text (getTranslatedLiteral (pattern));
		String wide (argument);
		wide.toWideString ();
		std::u16string out (text.text16 ());
		size_t at = out.find (u"%s");
		if (at != std::u16string::npos)
			out.replace (at, 2, wide.text16 ());
		return String (out.c_str ());
	};
	if (!matching)
	{
		popup (format ("Changed: %s", title));
		return 0;
	}
	const int32 stepped = matching->cycleValue ();
	// The preference cannot be stepped now, for instance because its editor is open. The command
	// still counts as handled, but no popup claims a change.
	if (stepped < 0)
		return 1;
	if (matching->getType () == GPreferenceValue::kCheckBox)
		popup (format (stepped != 0 ? "Activated: %s" : "Deactivated: %s", title));
	else
	{
		char16 text[128];
		matching->getValue ()->getText128 (text);
		String shown (title);
		shown.toWideString ();
		shown.append (u": ");
		shown.append (text);
		popup (shown);
	}
	return 1;
}

bool GPreferenceManager::storeAttributes (FAttributes& attributes)
{
	// Preferences without a key are skipped, as they could not be found again. loadAttributes
	// builds its names in the same way, and the two must stay in step.
	auto store = [&attributes] (GPreference* preference) {
		String key;
		if (!preference->getFullKey (key))
			return;
		key.toMultiByte ();
		attributes.storeObject (key.text8 (), preference);
	};
	if (!storeMarkedOnly)
	{
		forEachPreference ([&] (GPreference* preference, GTreeEntry*) { store (preference); });
		return true;
	}
	GTreeIterator walk (*tree, GTreeIterator::kAll);
	while (GTreeEntry* entry = walk.next ())
	{
		// Value preferences lost their folder flag in addPreference, so they are stored through
		// their marked parent folder. A marked folder covers its direct children; a subfolder
		// needs a mark of its own.
		if (!entry->isFolder () || !entry->testFlag (GTreeEntry::kMarked))
			continue;
		if (auto* preference = entry->getObject () ? FCast<GPreference> (entry->getObject ()) : nullptr)
			store (preference);
		else
			for (GTreeEntry* child = entry->getFirstChild (); child; child = child->getNextSibling ())
				if (auto* inner = child->getObject () ? FCast<GPreference> (child->getObject ()) : nullptr)
					store (inner);
	}
	return true;
}

bool GPreferenceManager::loadAttributes (FAttributes& attributes)
{
	forEachPreference ([&attributes] (GPreference* preference, GTreeEntry*) {
		String key;
		if (!preference->getFullKey (key))
			return;
		key.toMultiByte ();
		// Just the preferences that the preset really contains are marked as touched.
		if (attributes.loadObject (key.text8 (), preference))
			preference->setTouched (true);
	});
	return true;
}

// Opens the modal editor, with the row for path selected if one matches. The path may include the
// root title or not: with root "Preferences", both "Editing-Snap" and "Preferences-Editing-Snap"
// find the same row. An unknown path opens the dialog without selecting a row here.
bool GPreferenceManager::openEditor (const char16* path)
{
	auto dialog = adoptPtr (new GPreferenceEditor (this, -1));
	if (path && *path)
	{
		std::vector<GTreeEntry*> rows;
		dialog->collectRows (rows);
		String rootTitle (tree->getEntryName (tree->getRoot ()));
		for (GTreeEntry* row : rows)
		{
			String text;
			if (!tree->getEntryPath (row, text, u'-'))
				continue;
			String withRoot (rootTitle);
			withRoot.append (u"-");
			withRoot.append (path);
			if (text.compare (ConstString (path)) == 0 || text.compare (ConstString (withRoot.text16 ())) == 0)
			{
				dialog->selectEntry (row);
				break;
			}
		}
	}
	dialog->runModal ();
	return true;
}

UValue* GPreferenceValueAccessor::getValue (const char8* name)
{
	return GPreferenceManager::findPrefValue (name);
}

GPreferenceValueAccessor& GPreferenceValueAccessor::instance ()
{
	// Created on first use and never deleted, so the reference stays valid while other static
	// objects are being destroyed.
	static auto* accessor = new GPreferenceValueAccessor;
	return *accessor;
}

// Resolves names such as "pref:Editing: Snap", which is split at the colons and trimmed to
// "Editing" and "Snap". Each piece is translated, because the tree is searched by shown titles.
// Empty pieces are dropped and a twentieth piece makes the lookup fail. The result is borrowed.
UValue* GPreferenceManager::findPrefValue (const char8* name)
{
	constexpr size_t kMaximumPieces = 19;
	if (!installedManager || !name || std::strncmp (name, "pref:", 5) != 0)
		return nullptr;
	std::vector<String> path;
	const char8* piece = name + 5;
	while (true)
	{
		const char8* end = std::strchr (piece, ':');
		String text;
		text.assign (piece, end ? static_cast<int32> (end - piece) : -1);
		text.trim ();
		if (!text.isEmpty ())
		{
			if (path.size () == kMaximumPieces)
				return nullptr;
			UTranslator* translator = UTranslator::instance ();
			const char16* translated = translator ? translator->translate (text.text16 ()) : nullptr;
			path.emplace_back (translated ? String (translated) : text);
		}
		if (!end)
			break;
		piece = end + 1;
	}
	return installedManager->findValue (path);
}

GPreferenceManager* GPreferenceManager::instance ()
{
	return installedManager;
}

// Makes the manager the one that the hooks and "pref:" lookups use, and returns the one before it
// so that a caller can put it back. No reference is taken. Passing null also withdraws the choice
// service, provided a manager had been installed.
GPreferenceManager* GPreferenceManager::install (GPreferenceManager* manager)
{
	GPreferenceManager* before = installedManager;
	installedManager = manager;
	if (manager)
		uiServices ().addChoicePreference = gpreferenceAddChoice;
	else if (before)
		uiServices ().addChoicePreference = nullptr;
	return before;
}

// The wide layout of the preferences rows for the East Asian languages.
ONE_TIME_STARTUP (gpreferenceWideLayoutHook, "GPreferenceValue", 50)
{
	GPreferenceManager::setWideLayout (ULocale::isDoubleByteLanguage (ULocale::instance ().getLanguage ()));
	return true;
}
