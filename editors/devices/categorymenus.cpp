// The category trees' menus (FXmlTree::buildMenu, chooseType,
// chooseCategory): the interface's menus filled from a tree's nodes and
// popped up. The start-up hook "FXmlTreeMenus" installs them. Main thread.
#include "devices/media/fcategorytree.h"

#include "core/onetimeprocedure.h"
#include "ui/base/ugeometry.h"
#include "ui/menus/umenu.h"

namespace {

void buildTreeMenu (const FXmlTree& tree, UMenu& menu, UNode* parent, bool subMenus, uint32 markMask)
{
	for (int32 i = 0; i < parent->countChildren (); i++)
	{
		UNode* child = parent->getChild (i);
		if (!child)
			continue;
		String title;
		FXmlTree::getDisplayName (child->getName ().text16 (), title);
		if (subMenus && child->countChildren () > 0)
		{
			auto* sub = new UMenu (title.text16 ());
			buildTreeMenu (tree, *sub, child, true, 0);
			menu.appendItem (sub);
			continue;
		}
		UCommandMenuItem* item = menu.appendItem (title.text16 (), 0, nullptr);
		if (item && (markMask & (1u << (i % 32))))
			item->setChecked (true);
	}
}

bool chooseTreeType (const FXmlTree& tree, const UPoint& where, UNode*& node, UNode*& category)
{
	UMenu menu;
	tree.buildMenu (menu, nullptr, true, 0);
	UMenuItem* chosen = nullptr;
	if (menu.popup (where, -1, nullptr, UMenu::kNoMark, &chosen) < 0 || !chosen)
		return false;
	// The chosen leaf's position among the menu's leaves is its position in
	// walk order: the types of each category in turn.
	int32 leaf = 0;
	for (int32 i = 0; i < menu.countItemsDeep (); i++)
	{
		UMenuItem* item = menu.getItemAtFlatIndex (i);
		if (item == chosen)
			return tree.getTypeAt (leaf, node, category);
		if (item && !item->getSubMenu ())
			leaf++;
	}
	return false;
}

int16 chooseTreeCategory (const FXmlTree& tree, const UPoint& where, UNode*& node, uint32 markMask)
{
	UMenu menu;
	tree.buildMenu (menu, nullptr, false, markMask);
	const int32 chosen = menu.popup (where);
	if (chosen < 0)
		return -1;
	node = tree.getCategoryAt (chosen);
	return node ? (int16)chosen : (int16)-1;
}

const FXmlTree::Menus treeMenus = {buildTreeMenu, chooseTreeType, chooseTreeCategory};

ONE_TIME_STARTUP (installTreeMenus, "FXmlTreeMenus", 50)
{
	FXmlTree::setMenus (&treeMenus);
	return true;
}

// Other menus installed since stay.
ONE_TIME_SHUTDOWN (removeTreeMenus, "FXmlTreeMenus", 50)
{
	const FXmlTree::Menus* current = FXmlTree::setMenus (nullptr);
	if (current != &treeMenus)
		FXmlTree::setMenus (current);
	return true;
}

} // namespace
