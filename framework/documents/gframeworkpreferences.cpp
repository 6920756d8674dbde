/*
 * Ties the framework's settings to the preference manager and supplies the default key commands.
 * The register functions turn table rows into preferences, each with a tag and a callback. The
 * callbacks work in both directions: 0 copies the live setting into the preference, any other
 * direction applies the preference to the setting. The settings themselves live in other classes,
 * except for the tooltip switch, which has a stand-by value here. Without a preference manager
 * nothing is registered, so it must be installed first.
 */
#include "framework/documents/gframeworkpreferences.h"

#include "core/iptr.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/documents/gapplication.h"
#include "framework/preferences/gpreference.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uknobmode.h"
#include "ui/controls/uvaluebox.h"
#include "ui/translation/utranslator.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/utooltiphandler.h"

namespace GFrameworkPreferences {

namespace {

// Answers getShowTips for as long as there is no tooltip handler. setShowTips writes it in either
// case.
bool gShowTips = true;

// Falls back to the given text when there is no translation, so callers can use the result without
// a null check.
const char16* tr (const char16* text)
{
	const char16* translated = translateText16 (text);
	return translated ? translated : text;
}

/** One preference of the table. */
struct Entry
{
	// A bit of the mask given to registerFrameworkPreferences; the tag below is what the callback
	// uses to tell the preferences apart.
	int32 flag;
	int32 tag;
	int32 type;
	int32 maximum; // of a number; 0: the type's own value
	const char16* title;
	const char16* path[2];
	const char8* key;
};
// A new row also needs a case for its tag in frameworkPreferenceChanged, or the preference appears
// but neither reads nor changes anything.
constexpr Entry kEntries[] = {
    {kKnobMode, kKnobModeTag, GPreferenceValue::kOptionMenu, 0, u"Knob Mode", {u"Editing", u"Controls"}, "Knob Mode"},
    {kSliderMode, kSliderModeTag, GPreferenceValue::kOptionMenu, 0, u"Slider Mode", {u"Editing", u"Controls"}, "Slider Mode"},
    {kShowTips, kShowTipsTag, GPreferenceValue::kCheckBox, 0, u"Show Tips", {u"General", nullptr}, "Show Tips"},
    {kDragDelay, kDragDelayTag, GPreferenceValue::kNumberBox, 0, u"Drag Delay", {u"Editing", nullptr}, "Drag Delay"},
    {kMaximumUndo, kMaximumUndoTag, GPreferenceValue::kNumberBox, kUnlimitedUndo, u"Maximum Undo Steps", {u"General", nullptr}, "Maximum Undo"},
    {kUndoBranches, kUndoBranchesTag, GPreferenceValue::kCheckBox, 0, u"Use Undo Branches", {u"General", nullptr}, "Undo Branches"},
};

// The default commands: category, name, character, virtual key, modifiers.
constexpr uint8 kCmd = kCommandModifier, kShift = kShiftModifier, kOpt = kOptionModifier;
// A row has a character or a virtual key, with the other 0. Both 0, as for Revert, gives a command
// without a default key. Delete has two rows because two keys lead to it.
constexpr GCommandRecord kDefaultCommands[] = {
    {"File", "New", 'n', 0, kCmd, nullptr, nullptr},
    {"File", "Open", 'o', 0, kCmd, nullptr, nullptr},
    {"File", "Close", 'w', 0, kCmd, nullptr, nullptr},
    {"File", "Save", 's', 0, kCmd, nullptr, nullptr},
    {"File", "Save New Version", 's', 0, kCmd | kOpt, nullptr, nullptr},
    {"File", "Save As", 's', 0, kCmd | kShift, nullptr, nullptr},
    {"File", "Revert", 0, 0, 0, nullptr, nullptr},
    {"File", "Quit", 'q', 0, kCmd, nullptr, nullptr},
    {"File", "Preferences", 0, 0, 0, nullptr, nullptr},
    {"File", "Key Commands", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Undo", 'z', 0, kCmd, nullptr, nullptr},
    {"Edit", "Redo", 'z', 0, kCmd | kShift, nullptr, nullptr},
    {"Edit", "History", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Cut", 'x', 0, kCmd, nullptr, nullptr},
    {"Edit", "Copy", 'c', 0, kCmd, nullptr, nullptr},
    {"Edit", "Paste", 'v', 0, kCmd, nullptr, nullptr},
    {"Edit", "Delete", 0, kVKeyDelete, 0, nullptr, nullptr},
    {"Edit", "Delete", 0, kVKeyBackspace, 0, nullptr, nullptr},
    {"Edit", "Select All", 'a', 0, kCmd, nullptr, nullptr},
    {"Edit", "Select None", 'a', 0, kCmd | kShift, nullptr, nullptr},
    {"Navigate", "Left", 0, kVKeyLeft, 0, nullptr, nullptr},
    {"Navigate", "Right", 0, kVKeyRight, 0, nullptr, nullptr},
    {"Navigate", "Up", 0, kVKeyUp, 0, nullptr, nullptr},
    {"Navigate", "Down", 0, kVKeyDown, 0, nullptr, nullptr},
    {"Navigate", "Add Left", 0, kVKeyLeft, kShift, nullptr, nullptr},
    {"Navigate", "Add Right", 0, kVKeyRight, kShift, nullptr, nullptr},
    {"Navigate", "Add Up", 0, kVKeyUp, kShift, nullptr, nullptr},
    {"Navigate", "Add Down", 0, kVKeyDown, kShift, nullptr, nullptr},
    {"Navigate", "Top", 0, kVKeyHome, 0, nullptr, nullptr},
    {"Navigate", "Bottom", 0, kVKeyEnd, 0, nullptr, nullptr},
};

} // namespace

// The modes live in the user interface, where knobs, sliders and skins read
// them.
int32 getKnobMode () { return knobMode (); }
// The mode is stored in 16 bits, so the value is narrowed here.
void setKnobMode (int32 mode) { knobMode () = int16 (mode); }
int32 getSliderMode () { return sliderMode (); }
void setSliderMode (int32 mode) { sliderMode () = int16 (mode); }
// Tooltips: the tooltip handler's switch once it exists.
bool getShowTips ()
{
	UToolTipHandler* handler = UToolTipHandler::peek ();
	return handler ? handler->isEnabled () : gShowTips;
}
void setShowTips (bool on)
{
	gShowTips = on;
	if (UToolTipHandler* handler = UToolTipHandler::peek ())
		handler->setEnabled (on);
}

void registerDefaultCommands ()
{
	// The count comes from the array, so rows can be added without changing this call.
	GCommandManager::instance ().registerCommandTable (kDefaultCommands,
	                                                   (int32)(sizeof (kDefaultCommands) / sizeof (kDefaultCommands[0])));
}

void registerFrameworkPreferences (int32 flags)
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return;
	for (const Entry& entry : kEntries)
	{
		if ((flags & entry.flag) == 0)
			continue;
		// Only Maximum Undo Steps has a maximum, so only it gets a value with its own range, 0 to
		// kUnlimitedUndo. The others pass null and use the value of their type.
		UValue* value = entry.maximum > 0 ? new UIntValue (0, entry.maximum) : nullptr;
		auto preference = IPtr<GPreferenceValue>::adopt (
		    new GPreferenceValue (entry.type, tr (entry.title), frameworkPreferenceChanged, entry.tag, value));
		preference->setKey ("GApplication", entry.key);
		std::vector<String> path;
		// Rows with a single level have null as their second name, so Show Tips goes under General
		// alone and Knob Mode under Editing, Controls.
		for (const char16* name : entry.path)
			if (name)
				path.push_back (String (tr (name)));
		manager->addPreference (preference.get (), path);
	}
}

void registerValueBoxPreference ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return;
	// The position of a text is the mode number that valueBoxPreferenceChanged passes to
	// UValueBox, so the order must not change.
	auto* modes = new UStringListValue;
	for (const char16* mode :
	     {u"Text Input on Left-Click", u"Increment/Decrement on Left/Right-Click", u"Increment/Decrement on Left-Click and Drag"})
		modes->appendString (tr (mode));
	auto preference = IPtr<GPreferenceValue>::adopt (new GPreferenceValue (
	    GPreferenceValue::kOptionMenu, tr (u"Value Box/Time Control Mode"), valueBoxPreferenceChanged, kValueBoxMouseModeTag, modes));
	preference->setKey ("UValueBox", "Mouse Mode");
	manager->addPreference (preference.get (), {String (tr (u"Editing")), String (tr (u"Controls"))});
}

void valueBoxPreferenceChanged (UValue* preference, int32 direction)
{
	if (!preference || preference->getTag () != kValueBoxMouseModeTag)
		return;
	if (direction == 0)
		preference->setValue (UValueBox::getMouseMode ());
	else if (preference->getValue () != UValueBox::getMouseMode ())
		UValueBox::setMouseMode (preference->getValue ());
}

void frameworkPreferenceChanged (UValue* preference, int32 direction)
{
	bool apply = direction != 0;
	int32 value = preference->getValue ();
	UController* controller = UController::instance ();
	switch (preference->getTag ())
	{
		case kShowTipsTag:
			if (apply)
				setShowTips (value != 0);
			else
				preference->setValue (getShowTips () ? 1 : 0);
			break;
		case kMaximumUndoTag:
			if (apply)
				GActionProcessor::setMaximumSteps (value >= kUnlimitedUndo ? -1 : value);
			else
			{
				int32 limit = GActionProcessor::getMaximumSteps ();
				preference->setValue (limit < 0 ? kUnlimitedUndo : limit);
			}
			break;
		case kUndoBranchesTag:
			if (apply)
				GActionProcessor::setUndoBranches (value > 0);
			else
				preference->setValue (GActionProcessor::getUndoBranches () ? 1 : 0);
			break;
		case kKnobModeTag:
			if (apply)
			{
				setKnobMode (value);
				// The shared mode is set even without an application; a current one is told as
				// well.
				if (GApplication* application = GApplication::getCurrentDocumentApplication ())
					application->setKnobMode (value);
			}
			else
				preference->setValue (getKnobMode ());
			break;
		case kDragDelayTag:
			// Without a controller a change is dropped, and reading shows 200. The second test of
			// apply is needed: with a plain else, applying without a controller would overwrite
			// the user's value with 200.
			if (apply && controller)
				controller->setDragDelay (value);
			else if (!apply)
				preference->setValue (controller ? controller->getDragDelay () : 200);
			break;
		case kSliderModeTag:
			if (apply)
				setSliderMode (value);
			else
				preference->setValue (getSliderMode ());
			break;
		default: break;
	}
}

} // namespace GFrameworkPreferences
