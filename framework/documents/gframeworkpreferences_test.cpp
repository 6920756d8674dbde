/*
 * Checks the framework settings from both sides: through their own getters and setters, and
 * through the preferences that show them. Each test builds the objects it needs as locals, a
 * command manager scope or a headless scope with a controller, and then compares what was
 * registered or stored. Preference managers are installed for the length of a test and the
 * previous one is put back at its end. Settings that live outside these locals, such as the undo
 * limit and the mouse mode, are set again before the test returns.
 */
#include "framework/documents/gframeworkpreferences.h"

#include "framework/actions/gactionprocessor.h"
#include "framework/commands/commandtestsupport.h"
#include "framework/preferences/gpreference.h"
#include "values/uvalue.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/uvaluebox.h"
#include "ui/views/utooltiphandler.h"

#include <gtest/gtest.h>

namespace {

TEST (FrameworkPreferences, DefaultCommandTable)
{
	// The scope comes first: the commands go to the process-wide manager, and the checks read them
	// back from the scope's own.
	commandtest::ManagerScope scope;
	GFrameworkPreferences::registerDefaultCommands ();
	GCommandManager& manager = scope.manager;
	EXPECT_EQ (manager.countKeyCommands (), 26) << "30 records, four without a key";
	struct Case
	{
		UKeyCode key;
		const char8* category;
		const char8* name;
	};
	// A character key has virtual key 0 and a virtual key has character 0. Backspace and Delete
	// lead to the same command, so one command can hold two keys.
	const Case cases[] = {
	    {UKeyCode (u'S', 0, kCommandModifier | kShiftModifier), "File", "Save As"},
	    {UKeyCode (u's', 0, kCommandModifier | kOptionModifier), "File", "Save New Version"},
	    {UKeyCode (0, kVKeyBackspace), "Edit", "Delete"},
	    {UKeyCode (0, kVKeyDelete), "Edit", "Delete"},
	    {UKeyCode (0, kVKeyLeft, kShiftModifier), "Navigate", "Add Left"},
	    {UKeyCode (0, kVKeyEnd), "Navigate", "Bottom"},
	};
	for (const Case& c : cases)
	{
		GKeyCommand* binding = manager.findKeyCommand (c.key);
		// ASSERT ends the test here when a key is unbound, before the binding is dereferenced.
		ASSERT_TRUE (binding) << c.name;
		EXPECT_TRUE (binding->is (c.category, c.name)) << c.name;
	}
	EXPECT_NE (manager.findCommand ("Edit", "History"), nullptr);
	EXPECT_EQ (manager.findCommand ("Edit", "History")->countKeys (), 0);
}

TEST (FrameworkPreferences, SettingsAndTheirPreferences)
{
	uitest::HeadlessScope headless;
	UController controller (1);
	// The defaults are read before anything in this test changes a setting.
	EXPECT_EQ (GFrameworkPreferences::getKnobMode (), 2) << "linear";
	EXPECT_EQ (GFrameworkPreferences::getSliderMode (), 0) << "jump";
	EXPECT_TRUE (GFrameworkPreferences::getShowTips ());
	EXPECT_EQ (controller.getDragDelay (), 200);
	EXPECT_FALSE (GActionProcessor::getUndoBranches ());

	// 0x3F is 1 + 2 + 4 + 8 + 16 + 32, the bits of all six preferences.
	GFrameworkPreferences::registerFrameworkPreferences (0x3F); // no manager: nothing happens
	GPreferenceManager manager;
	GPreferenceManager* previous = GPreferenceManager::install (&manager);
	int32 steps = GActionProcessor::getMaximumSteps ();
	// The drag delay is expected at index 0 although its bit (0x10) is higher than that of the
	// undo limit (0x4): the order of registration is fixed and does not follow the bits.
	GFrameworkPreferences::registerFrameworkPreferences (GFrameworkPreferences::kDragDelay |
	                                                     GFrameworkPreferences::kMaximumUndo);
	ASSERT_EQ (manager.countPreferences (), 2);
	auto* delay = static_cast<GPreferenceValue*> (manager.getPreference (0));
	auto* undo = static_cast<GPreferenceValue*> (manager.getPreference (1));
	EXPECT_EQ (delay->getValue ()->getTag (), GFrameworkPreferences::kDragDelayTag);
	EXPECT_EQ (manager.findPreference ("GApplication", "Maximum Undo"), undo);

	undo->getValue ()->setValueAndNotify (GFrameworkPreferences::kUnlimitedUndo);
	EXPECT_EQ (GActionProcessor::getMaximumSteps (), -1) << "the maximum means unlimited";
	undo->getValue ()->setValueAndNotify (250);
	EXPECT_EQ (GActionProcessor::getMaximumSteps (), 250);
	// Changes the setting without touching the preference, so the call with direction 0 has to
	// bring the value from 250 back to 100000.
	GActionProcessor::setMaximumSteps (-1);
	GFrameworkPreferences::frameworkPreferenceChanged (undo->getValue (), 0);
	EXPECT_EQ (undo->getValue ()->getValue (), GFrameworkPreferences::kUnlimitedUndo);
	delay->getValue ()->setValueAndNotify (350);
	EXPECT_EQ (controller.getDragDelay (), 350);

	GActionProcessor::setMaximumSteps (steps);
	GPreferenceManager::install (previous);
}

TEST (FrameworkPreferences, TheValueBoxMouseModeIsAPreference)
{
	uitest::HeadlessScope headless;
	UController controller (1);
	GPreferenceManager manager;
	GPreferenceManager* previous = GPreferenceManager::install (&manager);
	// Set before registering, so that the 2 found in the new preference shows it was read from the
	// setting.
	UValueBox::setMouseMode (2);
	GFrameworkPreferences::registerValueBoxPreference ();
	auto* mode = static_cast<GPreferenceValue*> (manager.findPreference ("UValueBox", "Mouse Mode"));
	ASSERT_NE (mode, nullptr);
	EXPECT_EQ (mode->getType (), GPreferenceValue::kOptionMenu);
	EXPECT_EQ (mode->getValue ()->getTag (), GFrameworkPreferences::kValueBoxMouseModeTag);
	EXPECT_EQ (mode->getValue ()->getValue (), 2) << "read from the setting";
	EXPECT_EQ (mode->getValue ()->getMax (), 2) << "three modes";
	mode->getValue ()->setValueAndNotify (1);
	EXPECT_EQ (UValueBox::getMouseMode (), 1);
	UValueBox::setMouseMode (0);
	GPreferenceManager::install (previous);
}

// "Show Tips" switches the tooltip handler once it exists and reads it back.
TEST (FrameworkPreferences, ShowTipsSwitchesTheTooltipHandler)
{
	uitest::HeadlessScope headless;
	UController controller (1);
	UToolTipHandler& handler = UToolTipHandler::instance ();
	GFrameworkPreferences::setShowTips (false);
	EXPECT_FALSE (handler.isEnabled ());
	EXPECT_FALSE (GFrameworkPreferences::getShowTips ());
	// Goes past the setter on purpose of the check: the getter can answer true only by asking the
	// handler.
	handler.setEnabled (true);
	EXPECT_TRUE (GFrameworkPreferences::getShowTips ()) << "read back from the handler";
	GFrameworkPreferences::setShowTips (true);
	// The reference above must not be used after this; the setting still has to read true.
	UToolTipHandler::releaseInstance ();
	EXPECT_TRUE (GFrameworkPreferences::getShowTips ());
}

} // namespace
