// The registries of control classes, view classes and schemes.
#include "ui/skins/uiregistries.h"

#include "ui/graphics/uscheme.h"

#include <gtest/gtest.h>

namespace {

// Two functions with equal behaviour, told apart by address alone, so the test can see which
// registration answered.
UView* firstComboFactory (FControlNode*, IController*) { return nullptr; }
UView* secondComboFactory (FControlNode*, IController*) { return nullptr; }

struct RegistryTestScheme : UScheme
{
};

} // namespace

TEST (SkinRegistries, FirstRegistrationWinsExactNames)
{
	ASSERT_TRUE (registerControlClass ("registryTestCombo", firstComboFactory));
	// A name already taken is still accepted: the call answers true and the record waits behind
	// the first one.
	ASSERT_TRUE (registerControlClass ("registryTestCombo", secondComboFactory));
	EXPECT_EQ (findControlClass ("registryTestCombo"), firstComboFactory);
	EXPECT_EQ (findControlClass ("RegistryTestCombo"), nullptr);
	EXPECT_TRUE (isControlClassRegistered ("registryTestCombo"));
	// Control and view classes are separate lists, so the same name is unknown here.
	EXPECT_FALSE (isViewClassRegistered ("registryTestCombo"));
	EXPECT_FALSE (isSchemeRegistered ("main"));
	EXPECT_EQ (schemeSizeIndex ("buttonheight"), 1);
	EXPECT_EQ (schemeSizeIndex ("dlg.btn.sizer.inset"), 23);
	EXPECT_EQ (schemeSizeIndex ("ButtonHeight"), -1);
}

TEST (SkinRegistries, DestroyedSchemeLeavesTheRegistry)
{
	// Registering adds no reference, so each scheme has just the one from its creation and a
	// single release destroys it.
	auto* first = new RegistryTestScheme;
	auto* second = new RegistryTestScheme;
	registerScheme ("registryTestScheme", first);
	registerScheme ("registryTestScheme", second);
	EXPECT_EQ (findRegisteredScheme ("registryTestScheme"), first);
	// Destroying the first scheme removes its record alone, which brings the second to the front.
	first->release ();
	EXPECT_EQ (findRegisteredScheme ("registryTestScheme"), second);
	second->release ();
	EXPECT_EQ (findRegisteredScheme ("registryTestScheme"), nullptr);
	EXPECT_FALSE (isSchemeRegistered ("registryTestScheme"));
}
