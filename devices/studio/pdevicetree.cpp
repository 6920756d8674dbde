/*
 * Holds the studio's device nodes under one counted root and reaches windows and menus only
 * through a table of function pointers. That table is one static shared by all trees, set with
 * setViews and empty at first, so each helper tests the pointers it needs before calling. The menu
 * walk serves two ends with one numbering: it fills a menu with tagged items, or, run again
 * without a menu from the same start value, turns a tag back into its node.
 */
#include "devices/studio/pdevicetree.h"

#include "components/applicationservices.h"
#include "ports/pdevicenode.h"
#include "objects/cmiterator.h"

#include <memory>

DEFINE_FCLASS (PDeviceTree, &FTree::metaClass, 0);

namespace {
PDeviceTree::Views gDeviceTreeViews;
} // namespace

void PDeviceTree::setViews (const Views& views)
{
	gDeviceTreeViews = views;
}

const PDeviceTree::Views& PDeviceTree::getViews ()
{
	return gDeviceTreeViews;
}

//------------------------------------------------------------------------
// PDeviceTree
//------------------------------------------------------------------------

PDeviceTree::PDeviceTree () : root (new PDeviceNode ("Device Root", u"Device Root", nullptr)), name ("Devices")
{
}

PDeviceTree::PDeviceTree (const PDeviceTree& other) : FTree (other), root (other.root), name (other.name)
{
	// The destructor releases once per tree, so a copy needs its own reference.
	root->addRef ();
}

PDeviceTree::~PDeviceTree ()
{
	root->release ();
}

FNode* PDeviceTree::getRoot ()
{
	return root;
}

bool PDeviceTree::addRootChild (PDeviceNode* node)
{
	return root->addChild (node);
}

bool PDeviceTree::removeRootChild (PDeviceNode* node)
{
	return root->removeChild (node);
}

UWindow* PDeviceTree::openDeviceWindow (PDeviceNode* node, bool show)
{
	if (!node || !gDeviceTreeViews.openWindow)
		return nullptr;
	return gDeviceTreeViews.openWindow (node, show);
}

int32 PDeviceTree::openSelectedDevice (CmContainer& list)
{
	if (list.isEmpty ())
		return 0;
	std::unique_ptr<CmIterator> walk (list.newIterator ());
	if (auto* node = FCast<PDeviceNode> (walk->next ()))
		openDeviceWindow (node, true);
	return 0;
}

PDeviceNode* PDeviceTree::buildDeviceMenu (CmObject* target, UMenu* menu, PDeviceNode* node, int32& counter,
                                           int32 wanted)
{
	if (!node)
		return nullptr;
	const Views& views = gDeviceTreeViews;
	const bool filling = menu && views.appendItem && views.newMenu && views.appendMenu;
	if (menu && !filling)
		return nullptr; // no menus without the editors' views
	if (node->hasPresetBank () > 0)
	{
		if (menu)
			views.appendItem (menu, node->getDisplayName ().text16 (), counter, target);
		else if (counter == wanted)
			return node;
		// A node takes its number before its children do. Starting at 0, the third node with
		// presets gets 2, and a search for 2 returns it with the counter still at 2.
		counter++;
	}
	if (node->countChildren () == 0)
		return nullptr;
	const bool isRoot = node->getParent () == nullptr;
	UMenu* into = menu;
	UMenu* sub = nullptr;
	if (menu && !isRoot)
	{
		String title (node->getDisplayName ());
		title.append (getTranslatedLiteral (" children"));
		sub = views.newMenu (title.text16 ());
		into = sub;
	}
	for (int32 i = 0; i < node->countChildren (); i++)
		if (auto* child = FCast<PDeviceNode> (node->getChild (i)))
			if (PDeviceNode* found = buildDeviceMenu (target, into, child, counter, wanted); found && !menu)
				return found;
	// Attached only after the children are in, because appendMenu drops a sub-menu without items.
	if (sub)
		views.appendMenu (menu, sub);
	return nullptr;
}
