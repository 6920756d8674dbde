#include "core/classfactory.h"
#include "core/onetimeprocedure.h"
#include "framework/commands/geditmodifiers.h"

#include <gtest/gtest.h>

#include <cstring>

// The classes of the editing modules are in the class registry by name,
// under their parents, made by name where they have a factory; the
// modules' shut-down hooks are registered.
TEST (EditModulesRegistration, ClassesAndHooksAreRegisteredBeforeMain)
{
	struct Case
	{
		const char* name;
		const char* parent;
		bool creatable;
	};
	const Case cases[] = {
	    {"GEditModifiers", "CmObject", true},
	    {"GEditModifierPool", "CmObject", true},
	    {"GSelection", "CmContainer", false},
	    {"GSelectionList", "GSelection", true},
	    {"GActionProcessorBase", "CmObject", false},
	    {"GActionProcessor", "GActionProcessorBase", true},
	    {"GFilteredActionProcessor", "GActionProcessorBase", true},
	    {"GCombinedActionProcessor", "GActionProcessorBase", true},
	};
	ClassFactory* registry = ClassFactory::instance ();
	ASSERT_TRUE (registry);
	for (const Case& test : cases)
	{
		const MetaClass* record = registry->findByName (test.name);
		ASSERT_TRUE (record) << test.name;
		EXPECT_TRUE (record->isKindOf (test.parent)) << test.name;
		FObject* made = registry->createObject (test.name);
		EXPECT_EQ (made != nullptr, test.creatable) << test.name;
		if (made)
		{
			EXPECT_TRUE (made->isTypeOf (test.name, false)) << test.name;
			made->release ();
		}
	}
	EXPECT_TRUE (OneTimeProcedure::isRegistered (false, "GEditModifierPreference", 50));
	EXPECT_TRUE (OneTimeProcedure::isRegistered (false, "GHTMLBrowser", 50));
}
