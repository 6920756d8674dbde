#include "devices/media/fcategorytree.h"

#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string titleOf (UMenuItem* item)
{
	return item ? String (item->getTitle ()).text8 () : std::string ("(none)");
}

/** Keys (Piano, Organ), Loops (Beat), "?" without types. */
IPtr<FXmlTree> smallTree ()
{
	auto tree = adoptPtr (new FXmlTree);
	auto* keys = new CategoryNode (u"Keys", 4);
	keys->addChild (new TypeNode (u"Piano", 0, false));
	keys->addChild (new TypeNode (u"Organ", 16, false));
	auto* loops = new CategoryNode (u"Loops", -1);
	loops->addChild (new TypeNode (u"Beat", 0, true));
	tree->getRoot ()->addChild (keys);
	tree->getRoot ()->addChild (loops);
	tree->getRoot ()->addChild (new CategoryNode (u"?", -1));
	tree->invalidateIndex ();
	return tree;
}

} // namespace

// The start-up hook installs the menus: categories with sub-menus of their
// types (a category without types an item), "?" shown as Other, a flat
// category menu checked by the mask; the shut-down hook removes them.
TEST (CategoryMenus, TheHookBuildsTheTreesMenus)
{
	const FXmlTree::Menus* before = FXmlTree::setMenus (nullptr);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "FXmlTreeMenus", 50));
	auto tree = smallTree ();

	UMenu menu;
	tree->buildMenu (menu, nullptr, true, 0);
	ASSERT_EQ (menu.countItems (), 3);
	UMenu* keys = menu.getItem (0)->getSubMenu ();
	ASSERT_NE (keys, nullptr);
	ASSERT_EQ (keys->countItems (), 2);
	EXPECT_EQ (titleOf (keys->getItem (1)), "Organ");
	EXPECT_EQ (menu.getItem (2)->getSubMenu (), nullptr);
	EXPECT_EQ (titleOf (menu.getItem (2)), "Other") << "\"?\" shows as Other";

	UMenu flat;
	tree->buildMenu (flat, nullptr, false, 0x2);
	ASSERT_EQ (flat.countItems (), 3);
	EXPECT_EQ (flat.getItem (0)->getSubMenu (), nullptr);
	EXPECT_FALSE (flat.getItem (0)->isChecked ());
	EXPECT_TRUE (flat.getItem (1)->isChecked ());

	UMenu types;
	tree->buildMenu (types, tree->getCategoryAt (1), true, 0x1);
	ASSERT_EQ (types.countItems (), 1);
	EXPECT_EQ (titleOf (types.getItem (0)), "Beat");
	EXPECT_TRUE (types.getItem (0)->isChecked ());

	ASSERT_TRUE (OneTimeProcedure::runRegistered (false, "FXmlTreeMenus", 50));
	UMenu none;
	tree->buildMenu (none, nullptr, true, 0);
	EXPECT_EQ (none.countItems (), 0);
	FXmlTree::setMenus (before);
}
