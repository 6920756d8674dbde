#include "framework/commands/geditmodifiers.h"

#include <gtest/gtest.h>

TEST (GEditModifiers, ActionsKeepTheirOrderAndCompareExactly)
{
	auto set = adoptPtr (new GEditModifiers (u"Drag & Drop"));
	EXPECT_TRUE (set->setModifier ("Copy", 2));
	EXPECT_TRUE (set->setModifier ("Shared Copy", 4));
	EXPECT_TRUE (set->setModifier ("Copy", 8)); // an existing action keeps its place
	EXPECT_EQ (set->countModifiers (), 2);
	EXPECT_STREQ (set->getModifierName (0), "Copy");
	EXPECT_EQ (set->getModifier ("Copy"), 8);
	EXPECT_EQ (set->getModifier ("copy"), 0); // case counts
	EXPECT_EQ (set->getModifierAt (5), 0);
	EXPECT_FALSE (set->setModifierAt (-1, 1));
	EXPECT_EQ (set->getModifierName (2), nullptr);
	EXPECT_FALSE (set->hasDuplicateModifiers ());
	EXPECT_TRUE (set->setModifierAt (1, 8));
	EXPECT_TRUE (set->hasDuplicateModifiers ());
	set->setModifierAt (0, 0);
	set->setModifierAt (1, 0);
	EXPECT_FALSE (set->hasDuplicateModifiers ()) << "unassigned actions never clash";
}

TEST (GEditModifiers, ThePoolFindsSetsByNameAndCopiesThem)
{
	GEditModifierPool pool;
	auto* set = new GEditModifiers (u"Info Line");
	set->setModifier ("All Events Same Value", 4);
	pool.addModifiers (set);
	EXPECT_EQ (pool.findModifiers (u"Info Line"), set);
	EXPECT_EQ (pool.findModifiers (u"info line"), nullptr);
	GEditModifierPool copy (pool);
	ASSERT_NE (copy.findModifiers (u"Info Line"), nullptr);
	EXPECT_NE (copy.findModifiers (u"Info Line"), set);
	EXPECT_EQ (copy.findModifiers (u"Info Line")->getModifier ("All Events Same Value"), 4);
	EXPECT_TRUE (pool.removeModifiers (set));
	EXPECT_EQ (pool.countModifierSets (), 0);
}
