/*
 * Exercises the controller classes from named objects up to values bound to commands. Child
 * controllers with fixed answers show how a list passes messages on and combines the results,
 * while a counting target shows when values report a change. The value tests then follow one
 * another upwards: containers look values up and store them, a linker makes values follow a
 * master, and a command container steps values by command name. Tests that touch defaults or the
 * replaceable user-interface services first open a headless scope.
 */
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controllers/ucommandcontainer.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controllers/uvaluelinker.h"
#include "values/ufloatvalue.h"
#include "values/ustringvalue.h"
#include "values/valuetestsupport.h"

#include <gtest/gtest.h>

using valuetest::Target;

namespace
{

// A child controller that answers messages with a fixed result, and can
// send the message back to its list.
struct Child : FController
{
	// Returned for every message; 1 also makes the condition "ready" true.
	int32 answer;
	int32 calls = 0;
	IController* backTo = nullptr;
	FMessage* instead = nullptr; ///< sent back in place of the message
	// Starts at a value that none of the answers used here (0, 1, 2) can produce, so an expected 0
	// proves that a message really was sent back.
	int32 echoed = -9;
	explicit Child (int32 answer) : answer (answer) {}
	int32 handleControllerMessage (FMessage* message) override
	{
		calls++;
		// When the replacement itself arrives in the nested pass, it is sent back unchanged
		// instead of being swapped again. The list answers that repeat with 0, which ends the
		// recursion.
		if (backTo)
			echoed = backTo->handleMessage (instead && message != instead ? instead : message);
		return answer;
	}
	bool testCondition (const char8* name) override { return String (name) == String ("ready") && answer == 1; }
};

} // namespace

TEST (Controller, NamedObjects)
{
	auto controller = adoptPtr (new FController);
	EXPECT_EQ (controller->getObject ("a"), nullptr);
	EXPECT_EQ (controller->countObjects (), 0);
	auto first = adoptPtr (new CmObject);
	auto second = adoptPtr (new CmObject);
	// Names are unique here: the second object stored as "a" replaces the first, so the count
	// stays 1. Storing null under the name removes the entry.
	controller->setObject (static_cast<FObject*> (first.get ()), "a", false);
	controller->setObject (static_cast<FObject*> (second.get ()), "a", false);
	EXPECT_EQ (controller->getObject ("a"), static_cast<FObject*> (second.get ()));
	EXPECT_EQ (controller->countObjects (), 1);
	controller->setObject (nullptr, "a", false);
	EXPECT_EQ (controller->getObject ("a"), nullptr);

	int32 index = 0;
	EXPECT_TRUE (FController::parseIndexedName ("Channel12", "Channel", index));
	EXPECT_EQ (index, 12);
	// Text between the prefix and the number is skipped, so "Channel x 3" gives 3. A name without
	// the prefix gives -1.
	EXPECT_EQ (FController::indexFromName ("Channel x 3", "Channel"), 3);
	EXPECT_EQ (FController::indexFromName ("Bus3", "Channel"), -1);
	String rest;
	EXPECT_TRUE (FController::stripPrefix ("Channel12", "Channel", rest));
	EXPECT_EQ (rest, String ("12"));
}

TEST (Controller, DelegatingControllerForwardsButNeverStores)
{
	// Joins the reference count of FObject with the interface of UDelegatingController. Both bases
	// declare the three interface methods, so each one is routed explicitly: queries to the
	// delegating side, counting to FObject.
	struct Delegating : FObject, UDelegatingController
	{
		using UDelegatingController::UDelegatingController;
		tresult queryInterface (const TUID _iid, void** obj) override { return UDelegatingController::queryInterface (_iid, obj); }
		uint32 addRef () override { return FObject::addRef (); }
		uint32 release () override { return FObject::release (); }
	};
	auto alone = adoptPtr (new Delegating (nullptr));
	void* face = nullptr;
	// Without an inner controller only the wrapper's own interfaces can be had; a refused query
	// must leave the out pointer null.
	EXPECT_EQ (alone->queryInterface (IHostController::iid.toTUID (), &face), kNoInterface);
	EXPECT_EQ (face, nullptr);
	ASSERT_EQ (alone->queryInterface (IController::iid.toTUID (), &face), kResultOk);
	// Gives back the reference that the successful query added.
	alone->release ();
	EXPECT_EQ (alone->findValue ("x"), nullptr);

	auto inner = adoptPtr (new Child (1));
	auto delegating = adoptPtr (new Delegating (inner.get ()));
	auto object = adoptPtr (new CmObject);
	// The object is refused, and it does not reach the inner controller either. Messages and
	// conditions do reach it: the 1 below is the inner child's answer.
	EXPECT_FALSE (delegating->setObject (static_cast<FObject*> (object.get ()), "x", false));
	EXPECT_EQ (inner->getObject ("x"), nullptr);
	EXPECT_EQ (delegating->handleMessage (nullptr), 1);
	EXPECT_TRUE (delegating->testCondition ("ready"));
}

TEST (ControllerList, FindsChildrenAndHandsMessagesOn)
{
	auto list = adoptPtr (new FControllerList);
	auto first = adoptPtr (new Child (2));
	auto second = adoptPtr (new Child (0));
	auto third = adoptPtr (new Child (1));
	// Unlike named objects, children may share a name; a search then yields the one added first.
	list->addController ("a", first.get ());
	list->addController ("a", second.get ());
	list->addController ("c", third.get ());
	EXPECT_EQ (list->findController ("a"), first.get ());
	EXPECT_EQ (list->getObject ("c"), static_cast<IController*> (third.get ()));
	EXPECT_STREQ (list->getNameAt (2), "c");
	// An index past the end gives an empty string, not null, so the result can be used as text
	// without a check.
	EXPECT_STREQ (list->getNameAt (3), "");

	second->backTo = list.get ();
	// The children answer 2, 0 and 1, and the list returns 1: a 2 from an earlier child does not
	// keep later ones from being asked. Once the third child is gone, the same pass returns 2.
	EXPECT_EQ (list->handleMessage (nullptr), 1);
	EXPECT_EQ (second->echoed, 0) << "a message sent back during the pass gets 0";
	// Another message sent during the pass (a popup menu's item asking for
	// its command while a click's message runs it) has a pass of its own.
	auto click = adoptPtr (new FMessage ("RightMouseClick"));
	auto query = adoptPtr (new FMessage ("CanInterpret"));
	second->instead = query.get ();
	EXPECT_EQ (list->handleMessage (click.get ()), 1);
	// The second child's echoed is written twice: first 0, when the query it receives in the
	// nested pass is sent back once more, then 1, when the nested pass returns to the outer call.
	EXPECT_EQ (second->echoed, 1) << "the third child answered the nested message";
	second->instead = nullptr;
	list->removeController (third.get ());
	EXPECT_EQ (list->handleMessage (nullptr), 2);
	// The remaining children were built with 2 and 0, and only a child with answer 1 is "ready".
	EXPECT_FALSE (list->testCondition ("ready"));
	// A part that comes back takes its place again; a place past the end
	// appends.
	list->insertController (0, "c", third.get ());
	// The list accepts the same controller twice: the order is now c, a, a, z, with the third
	// child at both ends. This is why it is removed twice below.
	list->insertController (99, "z", third.get ());
	EXPECT_EQ (list->getControllerAt (0), static_cast<IController*> (third.get ()));
	EXPECT_STREQ (list->getNameAt (1), "a");
	EXPECT_STREQ (list->getNameAt (3), "z");
	list->removeController (third.get ());
	list->removeController (third.get ());

	// Dotted paths ask each part of the way.
	auto inner = adoptPtr (new FControllerList);
	auto leaf = adoptPtr (new Child (1));
	inner->addController ("leaf", leaf.get ());
	list->addController ("inner", inner.get ());
	// Until dotted paths are switched on, the dot is an ordinary character and the whole text is
	// looked up as one name.
	EXPECT_EQ (list->findController ("inner.leaf"), nullptr);
	list->setDottedPaths (true);
	EXPECT_EQ (list->findController ("inner.leaf"), leaf.get ());
}

TEST (ValueContainer, FindsByNameAndTag)
{
	auto container = adoptPtr (new UValueContainer);
	// Both values are named "level": the name finds the first, while the second can only be told
	// apart by its tag.
	UValue* first = container->addIntValue (0, 10, nullptr, 1, "level");
	UValue* second = container->addIntValue (0, 10, nullptr, 2, "level");
	container->addFloatValue (nullptr, 3, "gain", 0.0f, 2.0f);
	container->addStringValue (nullptr, 4, "name");
	EXPECT_EQ (container->findValue ("level"), first);
	EXPECT_STREQ (container->getNameOf (second), "level");
	EXPECT_EQ (container->findValueByTag (2), second);
	// The fallbacks differ: an unknown tag reads as -1, an unknown name as 0.
	EXPECT_EQ (container->getFloat (99), -1.0f);
	EXPECT_EQ (container->getFloatByName ("missing"), 0.0f);
	container->setFloat (1, 5.0f);
	EXPECT_EQ (first->getValue (), 0) << "setFloat leaves integer values alone";
	container->setFloat (3, 1.5f);
	EXPECT_EQ (container->getFloat (3), 1.5f);
	container->toggleValue (1);
	EXPECT_EQ (first->getValue (), 1);

	// Skins find the values through the controller interface.
	IController* face = container.get ();
	EXPECT_EQ (face->findValue ("gain"), container->findValueByTag (3));

	auto target = adoptPtr (new Target);
	auto tagged = adoptPtr (new UValue);
	tagged->setTarget (target.get (), 0, false);
	// detach hands the container the reference. The null target passed here does not replace the
	// one the value already has.
	container->addValue (tagged.detach (), nullptr, 8, "tagged");
	EXPECT_EQ (container->findValueByTag (8)->getTargetObject (), target.get ());

	IPtr<UValueContainer> copy = adoptPtr (container->clone ());
	EXPECT_EQ (copy->getCount (), container->getCount ());
	// The clone holds values of its own with the same contents, so changing one container leaves
	// the other alone.
	EXPECT_NE (copy->findValue ("gain"), container->findValue ("gain"));
	EXPECT_EQ (copy->getFloat (3), 1.5f);
}

TEST (ValueContainer, RoundTripsThroughAttributesAndDefaults)
{
	uitest::HeadlessScope scope;
	auto container = adoptPtr (new UValueContainer);
	container->addIntValue (0, 10, nullptr, 1, "count");
	container->addFloatValue (nullptr, 2, "gain", 0.0f, 2.0f);
	container->addStringValue (nullptr, 3, "title");
	container->setIntValue (1, 7);
	container->setFloat (2, 1.25f);
	container->setString (3, u"Take 1");

	auto attributes = adoptPtr (new FAttributes);
	container->storeToAttributes (*attributes);
	auto loaded = adoptPtr (new UValueContainer);
	auto target = adoptPtr (new Target);
	loaded->addIntValue (0, 10, target.get (), 1, "count");
	loaded->addFloatValue (target.get (), 2, "gain", 0.0f, 2.0f);
	loaded->addStringValue (target.get (), 3, "title");
	loaded->addIntValue (0, 10, target.get (), 4, "absent");
	// Gives the value that has no stored counterpart a content other than its default, so that
	// loading can be seen to leave it alone.
	loaded->setIntValue (4, 3);
	loaded->loadFromAttributes (*attributes);
	EXPECT_EQ (loaded->getIntValue (1), 7);
	EXPECT_EQ (loaded->getFloat (2), 1.25f);
	String title;
	loaded->getText (3, title);
	EXPECT_EQ (title, String ("Take 1"));
	EXPECT_EQ (loaded->getIntValue (4), 3);
	// One report each for count, gain and title; setting tag 4 by hand above adds none.
	EXPECT_EQ (target->told, 3) << "the value whose name is absent is not told";

	auto group = adoptPtr (new FDefaults ("Panel"));
	container->storeToDefaults (*group);
	auto fromDefaults = adoptPtr (new UValueContainer);
	fromDefaults->addIntValue (0, 10, nullptr, 1, "count");
	fromDefaults->addFloatValue (nullptr, 2, "gain", 0.0f, 2.0f);
	fromDefaults->addStringValue (nullptr, 3, "title");
	fromDefaults->loadFromDefaults (*group);
	EXPECT_EQ (fromDefaults->getIntValue (1), 7);
	EXPECT_EQ (fromDefaults->getFloat (2), 1.25f);
	fromDefaults->getText (3, title);
	EXPECT_EQ (title, String ("Take 1"));

	// A null key stores the value under its own name, here "count"; the next call gives a
	// different key.
	EXPECT_TRUE (container->storeValueToDefaults ("count", *group, nullptr));
	EXPECT_TRUE (group->hasValue ("count"));
	EXPECT_TRUE (container->storeValueToDefaults ("count", *group, "other"));
	EXPECT_FALSE (container->storeValueToDefaults ("count", *group, ""));
	EXPECT_FALSE (container->loadValueFromDefaults ("count", *group, "never"));

	EXPECT_TRUE (container->storeToDefaults ("Pool Panel"));
	EXPECT_TRUE (fromDefaults->loadFromDefaults ("Pool Panel"));
	// The pool is shared by the whole process, so the group is removed to keep it out of other
	// tests.
	FDefaultPool::instance ().removeGroup ("Pool Panel", 0);
}

TEST (ValueContainer, EnableGroupRestoresWhatItChanged)
{
	auto container = adoptPtr (new UValueContainer);
	UValue* a = container->addBoolValue (nullptr, 1, "a");
	UValue* b = container->addBoolValue (nullptr, 2, "b");
	// Disabled before the group takes it in, so restore must leave it disabled and not simply
	// enable every member.
	b->setEnabled (false);
	UValueEnableGroup group;
	group.addAll (*container);
	group.apply (false);
	EXPECT_FALSE (a->isEnabled ());
	group.restore ();
	EXPECT_TRUE (a->isEnabled ());
	EXPECT_FALSE (b->isEnabled ());
}

TEST (ValueLinker, LinkedValuesFollowAndSurviveTheirMaster)
{
	auto master = adoptPtr (new UIntValue (0, 10));
	master->setImmediateChanges (true);
	auto linked = adoptPtr (new UFloatValue (0.0f, 1.0f));
	auto target = adoptPtr (new Target);
	linked->setTarget (target.get (), 0, false);
	auto linker = adoptPtr (new UValueLinker);
	linker->addValue (linked.get ());
	// Adding a value again has no effect; it is counted once.
	linker->addValue (linked.get ());
	EXPECT_EQ (linker->countValues (), 1);
	master->setValue (5);
	linker->setMaster (master.get ());
	// Setting the master aligns the linked values at once, by position in the range and not by
	// number: 5 of 0 to 10 becomes 0.5 of 0 to 1.
	EXPECT_FLOAT_EQ (linked->getFloat (), 0.5f);
	master->setValue (10);
	EXPECT_FLOAT_EQ (linked->getFloat (), 1.0f);
	// At least one report for setMaster and one for the change to 10.
	EXPECT_GE (target->told, 2);

	auto late = adoptPtr (new UFloatValue (0.0f, 1.0f));
	linker->addValue (late.get ());
	// A value added later takes over the master's current position without waiting for the next
	// change.
	EXPECT_FLOAT_EQ (late->getFloat (), 1.0f);

	// Drops the last reference, which shows that the linker does not keep its master alive. The
	// linked value stays where it was.
	master = nullptr;
	EXPECT_EQ (linker->getMaster (), nullptr);
	EXPECT_FLOAT_EQ (linked->getFloat (), 1.0f);

	// A linked value that goes leaves the linker.
	late = nullptr;
	EXPECT_EQ (linker->countValues (), 1);
	auto next = adoptPtr (new UIntValue (0, 4));
	next->setImmediateChanges (true);
	linker->setMaster (next.get ());
	// The new master has a range of its own: 2 of 0 to 4 is again the middle, 0.5.
	next->setValue (2);
	EXPECT_FLOAT_EQ (linked->getFloat (), 0.5f);
}

TEST (CommandContainer, StepsValuesAndBuildsTooltips)
{
	uitest::HeadlessScope scope;
	auto container = adoptPtr (new UCommandContainer);
	auto toggle = adoptPtr (new UIntValue (0, 1));
	auto cycle = adoptPtr (new UIntValue (0, 2));
	container->addCommandValue (toggle.get (), "Mixer", "Mute", 0);
	// The same value under a second name; looking up its command still gives the first one.
	container->addCommandValue (toggle.get (), "Mixer", "Mute Again", 0);
	container->addCommandValue (cycle.get (), "Mixer", "Mode", 0);
	String category, name;
	EXPECT_TRUE (container->getCommandOf (toggle.get (), category, name));
	EXPECT_EQ (name, String ("Mute"));
	EXPECT_TRUE (container->interpret ("Mixer", "Mute"));
	EXPECT_EQ (toggle->getValue (), 1);
	EXPECT_TRUE (container->interpret ("Mixer", "Mute"));
	EXPECT_EQ (toggle->getValue (), 0);
	cycle->setValue (2);
	// Each interpret call steps the value by one and wraps at the end of the range: 2 in 0 to 2
	// goes to 0, just as the toggle goes from 1 to 0.
	EXPECT_TRUE (container->interpret ("Mixer", "Mode"));
	EXPECT_EQ (cycle->getValue (), 0);
	EXPECT_FALSE (container->interpret ("Mixer", "None"));

	// A value bound to a command of its own is filed under that command.
	struct Command : CmObject
	{
		// Passes for a "GCommand" by class name alone, which is enough for the container to treat
		// a value's target as a command.
		bool isTypeOf (const char* className, bool recursive) const override
		{
			return String (className) == String ("GCommand") || CmObject::isTypeOf (className, recursive);
		}
	};
	auto command = adoptPtr (new Command);
	uiServices ().getCommandNames = [] (CmObject*, String& c, String& n) {
		c = "Transport";
		n = "Record";
		return true;
	};
	auto bound = adoptPtr (new UValue);
	bound->setTarget (command.get (), 0, false);
	container->addCommandValue (bound.get (), "Any", "Thing", 0);
	int32 flags = 0;
	EXPECT_EQ (container->findCommandValue ("Transport", "Record", &flags), bound.get ());
	// The value was added with flags 0; the 1 comes from being filed under its own command. Such a
	// value is found by name, but interpret does not step it.
	EXPECT_EQ (flags, 1);
	EXPECT_FALSE (container->interpret ("Transport", "Record"));

	// Only "Mute" and "Mode" resolve to a command, the two names whose tooltips are asked for
	// below.
	uiServices ().findCommand = [&command] (const char8*, const char8* n) -> CmObject* {
		return String (n) == String ("Mute") || String (n) == String ("Mode") ? command.get () : nullptr;
	};
	uiServices ().getCommandKeyText = [] (CmObject*, String& keys) {
		keys = "Ctrl+M";
		return true;
	};
	String tip;
	EXPECT_TRUE (container->getToolTip (toggle.get (), String ("Mute"), tip));
	// The key text follows the title after four spaces, in parentheses.
	EXPECT_EQ (tip, String ("Mute    (Ctrl+M)"));
	uiServices ().getCommandKeyText = nullptr;
	EXPECT_TRUE (container->getToolTip (cycle.get (), String ("Mode"), tip));
	// With no service to supply key text, the command is still found and the tip ends in "!" after
	// the same gap.
	EXPECT_EQ (tip, String ("Mode    !"));
	auto unknown = adoptPtr (new UValue);
	// A value that was not added to the container has no command, so no tooltip is built.
	EXPECT_FALSE (container->getToolTip (unknown.get (), String ("x"), tip));
}
