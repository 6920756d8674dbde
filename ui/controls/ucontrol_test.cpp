/*
 * Runs controls without a window and compares their value, texts and answers with the expected
 * ones. Each test builds a control on a given or default value and drives it with calls or
 * hand-made messages. Tests that depend on modifier keys or application services open a headless
 * scope first; a UController made in it supplies the modifiers, and hooks set in uiServices supply
 * commands and edit modifiers. A change that travels as a deferred notice shows in the control
 * once UpdateHandler has been flushed. ControlProbeTarget plays the value's target and is told per
 * test which requests to answer.
 */
#include "ui/controls/ucontrol.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "objects/cmstring.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/imodifierhandler.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

/** A control that counts its redraws. */
struct RedrawCountingControl : UControl
{
	using UControl::UControl;
	int32 invalidations = 0;
	// The call still goes on to UControl, so counting does not change what the control does.
	bool invalidateRect (const URect& area) override
	{
		invalidations++;
		return UControl::invalidateRect (area);
	}
};

/** A target that counts what reaches it and answers tooltip and name
 * requests. */
struct ControlProbeTarget : CmObject
{
	int32 notified = 0;
	// Null leaves "GetToolTip" unanswered: handleMessage falls through to 0 and the control must
	// turn to its next source. valueName does the same for "Get Value Name".
	const char* tooltip = nullptr;
	const char* valueName = nullptr;
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId ("GetToolTip") && tooltip)
		{
			// The answer is written into the string object the message carries; the request counts
			// as answered even when it carries none.
			if (auto* result = static_cast<CmString*> (message->getCmObject ("result", CmString::kFClassName)))
				result->assign (tooltip);
			return 1;
		}
		if (message->hasId ("Get Value Name") && valueName)
		{
			if (auto* out = static_cast<CmString*> (message->getCmObject ("String", CmString::kFClassName)))
				out->assign (valueName);
			return 1;
		}
		return 0;
	}
	void updateFrom (CmObject*, int32) override { notified++; }
};

// Hands the control a wheel message directly. Axis 1 is the vertical wheel, axis 2 the horizontal
// one; a positive distance raises the value unless its range is reversed.
int32 controlWheel (UControl& control, double distance, int32 axis = 1, int32 inverted = 0)
{
	IPtr<FMessage> message = adoptPtr (new FMessage ("Wheel"));
	message->setInt ("Axis", axis);
	message->setInt ("Inverted", inverted);
	message->setFloat ("Distance", distance);
	return control.handleMessage (message.get ());
}

} // namespace

TEST (Control, HoldsOneValueAndFollowsItsEnabledState)
{
	IPtr<RedrawCountingControl> control = adoptPtr (new RedrawCountingControl (URect (0, 0, 20, 10), nullptr, nullptr, 0));
	UValue* value = control->getValue ();
	ASSERT_NE (value, nullptr);
	EXPECT_STREQ (value->getClassName (), "UIntValue");
	EXPECT_EQ (control->getMax (), 100);
	EXPECT_TRUE (control->isEnabled ());

	control->setEnabled (false);
	// setEnabled changes the value, and the control learns of it through a deferred notice, so its
	// own flag and the redraw are checked after the flush.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_FALSE (control->isEnabled ());
	EXPECT_TRUE (control->getFlags () & UView::kDisabled);
	EXPECT_GT (control->invalidations, 0);

	// Setting the value it holds keeps it alive and registered.
	control->setValue (value);
	// The control may hold the last reference to this value, so setValue has to take the new
	// reference before it drops the old one.
	EXPECT_EQ (control->getValue (), value);
	value->setEnabled (true);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_TRUE (control->isEnabled ());

	// A value destroyed under the control is replaced by a fresh one.
	IPtr<UIntValue> own = adoptPtr (new UIntValue (0, 5));
	control->setValue (own.get ());
	// Disabled and with a maximum of 5, this value differs from a fresh one in both respects, so
	// the checks below show a real replacement.
	own->setEnabled (false);
	// Only the notice of destruction is sent. The test still holds the value, so the replacement
	// cannot land at the same address and the pointer comparison is meaningful.
	UpdateHandler::instance ()->triggerChange (static_cast<FObject*> (own.get ()), IDependent::kDestroyed);
	EXPECT_NE (control->getValue (), own.get ());
	EXPECT_TRUE (control->getValue ()->isEnabled ());
	EXPECT_EQ (control->getMax (), 100);
	control->setValue (nullptr);
	EXPECT_NE (control->getValue (), nullptr);

	// A copy shares the value instead of cloning it: both controls must return the same pointer.
	IPtr<UControl> copy = adoptPtr (control->clone ());
	EXPECT_EQ (copy->getValue (), control->getValue ());
}

TEST (Control, WheelStepsAndSlides)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	struct Case
	{
		int32 min, max, start;
		double distance;
		int32 axis, inverted, kind, modifiers;
		bool wrapping;
		int32 handled, expected;
	};
	// In a small range only the sign of the distance counts: 3.0 moves 50 to 51 and -0.2 moves it
	// to 49, while 0.0 is handled without a change. In 0..1000 a notch is 1%, so 500 becomes 510,
	// or 502 with Shift. From 995 a single step of 10 would already pass the maximum, hence 1000.
	const Case cases[] = {
	    {0, 100, 50, 3.0, 1, 0, 2, 0, false, 1, 51},      // small range: one unit a notch
	    {0, 100, 50, -0.2, 1, 0, 2, 0, false, 1, 49},
	    {0, 100, 50, 0.0, 1, 0, 2, 0, false, 1, 50},
	    {0, 1000, 500, 1.0, 1, 0, 2, 0, false, 1, 510},   // 1% of the range
	    {0, 1000, 500, 1.0, 1, 0, 2, 1, false, 1, 502},   // Shift: 0.2%
	    {0, 1000, 500, 1.0, 1, 0, 4, 0, false, 1, 490},   // reverse range
	    {0, 1000, 500, 1.0, 1, 1, 4, 0, false, 1, 490},   // reverse and inverted: negated once
	    {0, 1000, 995, 3.0, 1, 0, 2, 0, false, 1, 1000},  // clamped at the top
	    {0, 1000, 500, 1.0, 2, 0, 2, 0, false, 0, 500},   // horizontal: not handled
	    {0, 1, 0, 1.0, 1, 0, 1, 0, false, 0, 0},          // switch: not handled
	};
	for (const Case& c : cases)
	{
		IPtr<UIntValue> value = adoptPtr (new UIntValue (c.min, c.max));
		value->setKind (c.kind);
		value->setWrapping (c.wrapping);
		value->setValue (c.start);
		IPtr<ControlProbeTarget> target = adoptPtr (new ControlProbeTarget);
		IPtr<UControl> control = adoptPtr (new UControl (URect (0, 0, 10, 10), nullptr, value.get (), 0));
		control->setTarget (target.get (), 0);
		// The wheel message carries no modifiers; the control has to take them from the current
		// controller.
		controller.setModifiers (c.modifiers);
		EXPECT_EQ (controlWheel (*control, c.distance, c.axis, c.inverted), c.handled) << c.max << " " << c.distance;
		EXPECT_EQ (value->getValue (), c.expected) << c.max << " " << c.distance;
		// The edit bracket must be closed again after the wheel, and a row that is not handled
		// must not leave one open.
		EXPECT_FALSE (value->getFlags () & UValueFlags::kEditing);
	}
	controller.setModifiers (0);

	IPtr<UControl> disabled = adoptPtr (new UControl (URect (0, 0, 10, 10), nullptr, nullptr, 0));
	// No flush follows, so the wheel must be refused before any deferred notice arrives. The fresh
	// value starts at 0, where an accepted step would show as 1.
	disabled->setEnabled (false);
	EXPECT_EQ (controlWheel (*disabled, 1.0), 0);
	EXPECT_EQ (disabled->getIntValue (), 0);
}

TEST (Control, FocusHitTogglesBetweenTheEnds)
{
	struct Case
	{
		int32 start;
		bool enabled;
		int32 handled, expected;
	};
	// The disabled row starts at 0 because a toggle from there would show as 100; the value has to
	// stay where it is.
	const Case cases[] = {{0, true, 1, 100}, {37, true, 1, 0}, {100, true, 1, 0}, {0, false, 0, 0}};
	for (const Case& c : cases)
	{
		IPtr<UControl> control = adoptPtr (new UControl (URect (0, 0, 10, 10), nullptr, nullptr, 0));
		control->setIntValue (c.start);
		control->setEnabled (c.enabled);
		IPtr<FMessage> hit = adoptPtr (new FMessage ("FocusHit"));
		EXPECT_EQ (control->handleMessage (hit.get ()), c.handled) << c.start;
		EXPECT_EQ (control->getIntValue (), c.expected) << c.start;
	}
}

TEST (Control, TooltipsOfProvidersAndCommands)
{
	uitest::HeadlessScope scope;
	// Statics (the hooks capture nothing), set anew in every run of the test;
	// the command goes at its end.
	static IPtr<CmObject> command;
	static bool withKeys;
	command = adoptPtr (new CmObject);
	withKeys = false;
	// Knows the single pair "File" and "Save" and returns null for others, which lets the test
	// bind an unknown command later.
	uiServices ().findCommand = [] (const char8* category, const char8* name) -> CmObject* {
		return std::string (category) == "File" && std::string (name) == "Save" ? command.get () : nullptr;
	};
	uiServices ().getCommandTitle = [] (CmObject*, String& title) {
		title.assign ("Save");
		return true;
	};
	uiServices ().getCommandKeyText = [] (CmObject*, String& keys) {
		if (withKeys)
			keys.assign ("Ctrl+S");
		return withKeys;
	};

	IPtr<UControl> control = adoptPtr (new UControl (URect (0, 0, 10, 10), nullptr, nullptr, 0));
	EXPECT_FALSE (control->hasTooltip ());
	control->setString (UControl::kCommandCategory, "File");
	control->setString (UControl::kCommandName, "Save");
	EXPECT_TRUE (control->hasTooltip ());
	String text;
	control->getTooltip (text, UPoint (1, 1));
	EXPECT_EQ (text, ConstString ("Save [!]"));
	withKeys = true;
	// The view's own tip takes the place of the command's title, but the command's keys are still
	// appended.
	control->setTooltip (u"Store");
	control->getTooltip (text, UPoint (1, 1));
	EXPECT_EQ (text, ConstString ("Store (Ctrl+S)"));

	// A target that answers "GetToolTip" wins.
	IPtr<ControlProbeTarget> target = adoptPtr (new ControlProbeTarget);
	target->tooltip = "From the target";
	control->setTarget (target.get (), 0);
	control->getTooltip (text);
	EXPECT_EQ (text, ConstString ("From the target"));

	// Now neither the command nor the target gives a text, so the view's tip appears alone,
	// without keys although withKeys is still set. getCommand stays true because it reads the
	// attributes and does not look the command up.
	control->setString (UControl::kCommandName, "Open");
	target->tooltip = nullptr;
	control->getTooltip (text);
	EXPECT_EQ (text, ConstString ("Store"));
	String category, name;
	EXPECT_TRUE (control->getCommand (category, name));
	EXPECT_EQ (name, ConstString ("Open"));
	command = nullptr;
}

TEST (Control, ValueUnderTheMouseAndDefaultMark)
{
	IPtr<ControlProbeTarget> target = adoptPtr (new ControlProbeTarget);
	target->valueName = "Volume";
	IPtr<UControl> control = adoptPtr (new UControl (URect (0, 0, 10, 10), nullptr, nullptr, 0));
	control->setTarget (target.get (), 3);
	CmObject* found = nullptr;
	String name;
	// The control has no name of its own yet, so the name comes from the target; once setName has
	// run, the control's name wins.
	EXPECT_TRUE (control->mapPlugValue (UPoint (1, 1), true, found, name));
	EXPECT_EQ (found, control->getValue ());
	EXPECT_EQ (name, ConstString ("Volume"));
	control->setName (u"Gain");
	EXPECT_TRUE (control->mapPlugValue (UPoint (1, 1), false, found, name));
	EXPECT_EQ (name, ConstString ("Gain"));

	control->setDefaultControl (true); // a base control cannot be the default
	EXPECT_FALSE (control->isDefaultControl ());
	control->addStyle (0x5);
	control->removeStyle (0x1);
	// 0x5 without bit 0x1 leaves 0x4.
	EXPECT_EQ (control->getStyle (), 0x4u);
}

TEST (Control, ResetClickNeedsTheResetModifiers)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<UIntDefValue> value = adoptPtr (new UIntDefValue (0, 100, 40));
	value->setValue (70);
	IPtr<UControl> control = adoptPtr (new UControl (URect (0, 0, 10, 10), nullptr, value.get (), 0));
	// Modifier 1 is held, which is not the reset mask, so the value keeps its 70 instead of
	// returning to its default of 40.
	controller.setModifiers (1);
	EXPECT_FALSE (control->resetOnClick ());
	EXPECT_EQ (value->getValue (), 70);
	controller.setModifiers (UControl::kDefaultResetModifiers);
	EXPECT_TRUE (control->resetOnClick ());
	EXPECT_EQ (value->getValue (), 40);
	// The edit-modifier set may name other keys.
	uiServices ().getEditModifier = [] (const char8*, const char8* entry, int32& modifiers) {
		modifiers = 8;
		return std::string (entry) == "Reset to Default Value";
	};
	EXPECT_EQ (UControl::getResetModifiers (), 8);
	// The controller still holds modifier 4, which was a reset click a moment ago; with the mask
	// now 8 it no longer is.
	EXPECT_FALSE (control->isResetClick ());
	controller.setModifiers (0);
}

namespace
{

/** A value target that hears modifier clicks. */
struct ModifierTarget : CmObject, IModifierHandler
{
	// Starts at -1 so that a call with no keys held, which passes 0, differs from no call at all.
	int32 modifiers = -1;
	FUnknown* clicked = nullptr;
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IModifierHandler::iid.equals (iid))
		{
			// The caller receives a counted pointer and has to release it.
			addRef ();
			*obj = static_cast<IModifierHandler*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (iid, obj);
	}
	// Both bases declare the counting methods; sending them to CmObject gives the object one
	// count, whichever interface it is held through.
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	int32 handleModifierClick (FUnknown* value, int32 held) override
	{
		clicked = value;
		modifiers = held;
		return 0;
	}
};

} // namespace

TEST (Control, ModifierHandlerHearsTheClickModifiers)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<ModifierTarget> target = adoptPtr (new ModifierTarget);
	IPtr<UControl> control = adoptPtr (new UControl (URect (0, 0, 10, 10), nullptr, nullptr, 0));
	control->notifyModifierHandler (); // no target: nothing
	control->setTarget (target.get (), 1);
	controller.setModifiers (9);
	control->notifyModifierHandler ();
	EXPECT_EQ (target->modifiers, 9);
	EXPECT_NE (target->clicked, nullptr);
	controller.setModifiers (0);
}
