#include "editors/devices/pdevnodeobjectinfo.h"

#include "devices/studio/pdevicetree.h"

#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/pdevicenode.h"
#include "devices/studio/devicetreetestsupport.h"
#include "framework/tree/gtree.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/menus/umenu.h"
#include "values/uintvalue.h"
#include "ui/views/udialog.h"

#include <gtest/gtest.h>

#include <string>
#include "core/iptr.h"

namespace {

std::string treeText8 (const char16* text)
{
	String s (text ? text : u"");
	s.toMultiByte ();
	return s.text8 () ? s.text8 () : "";
}

/** The editors' views installed in the device tree for a test; the ones
 * before put back after. */
class ViewsScope
{
public:
	ViewsScope () : saved (PDeviceTree::getViews ()) { DeviceTreeViews::install (); }
	~ViewsScope () { PDeviceTree::setViews (saved); }

private:
	PDeviceTree::Views saved;
};

} // namespace

DEFINE_DEVICE_CLASS (TreeDeviceNode, &PDeviceNode::metaClass, 0);

TEST (DeviceTreeViewsTest, TheMenuNumbersTheNodesWithPresetsAndDropsEmptySubMenus)
{
	uitest::HeadlessScope scope;
	ViewsScope views;
	PDeviceTree tree;
	PresetNodes nodes;
	ASSERT_TRUE (nodes.addTo (tree));

	auto menu = adoptPtr (new UMenu (u"Devices"));
	int32 counter = 0;
	EXPECT_EQ (PDeviceTree::buildDeviceMenu (nullptr, menu.get (), tree.getRootNode (), counter, 2), nullptr);
	EXPECT_EQ (counter, 4);
	EXPECT_EQ (menu->countItems (), 4) << "a, b, the children of c, d: the root's go into the menu itself";
	EXPECT_EQ (menu->countItemsDeep (), 5);

	auto empty = adoptPtr (new UMenu (u"None"));
	auto* bare = new TreeDeviceNode ("bare", false);
	bare->addChild (new TreeDeviceNode ("inner", false));
	PDeviceTree other;
	other.addRootChild (bare);
	counter = 0;
	PDeviceTree::buildDeviceMenu (nullptr, empty.get (), other.getRootNode (), counter, 0);
	EXPECT_EQ (empty->countItems (), 0) << "an empty sub-menu is dropped";
}

TEST (DeviceTreeViewsTest, ADeviceWindowIsTheViewsOwnWindowOrANewDocumentWindow)
{
	uitest::HeadlessScope scope;
	ViewsScope views;
	auto node = adoptPtr (new TreeDeviceNode ("dev"));
	EXPECT_EQ (PDeviceTree::openDeviceWindow (node.get (), false), nullptr) << "no view";

	auto own = adoptPtr (new UDocWindow (URect (0, 0, 200, 100), 0, u"Own"));
	node->view = own;
	EXPECT_EQ (PDeviceTree::openDeviceWindow (node.get (), false), own.get ()) << "no new document window";
	own->release (); // the reference openDeviceWindow handed out

	node->view = adoptPtr (new UView (URect (0, 0, 300, 120)));
	UWindow* made = PDeviceTree::openDeviceWindow (node.get (), false);
	ASSERT_TRUE (made);
	EXPECT_EQ (made->getWindowType (), UWindow::kDocumentWindow);
	EXPECT_EQ (node->view->getParent (), made);
	EXPECT_EQ (made->getWidth (), 300);
	made->release ();

	auto inner = adoptPtr (new UView (URect (0, 0, 10, 10)));
	auto holder = adoptPtr (new UView (URect (0, 0, 50, 50)));
	inner->addRef ();
	holder->addView (inner.get ());
	node->view = inner;
	EXPECT_EQ (PDeviceTree::openDeviceWindow (node.get (), false), nullptr) << "inside another view";
}

TEST (DeviceTreeViewsTest, TheInformerShowsNodesAndTheirParametersByMode)
{
	uitest::HeadlessScope scope;
	PDevNodeObjectInfo::buildColumnLists ();
	auto* node = new TreeDeviceNode ("dev");
	node->setDisplayName (u"Synth");
	node->addChild (new TreeDeviceNode ("child", false, false));
	PDeviceTree devices;
	devices.addRootChild (node);
	struct Case
	{
		bool folder, all;
		int32 children;
	} cases[] = {
	    {false, false, 2}, // the child and the automatable parameter
	    {false, true, 3},  // and the hidden one
	    {true, false, 2},  // the child and one "Parameters" folder
	};
	for (const Case& c : cases)
	{
		GTree tree (nullptr, node);
		auto informer = adoptPtr (new GTreeObjectsInformer (&tree));
		informer->addObjectInfo (new PDevNodeObjectInfo (informer.get (), c.folder, c.all));
		ASSERT_TRUE (tree.expandEntry (tree.getRoot (), true));
		EXPECT_EQ (tree.getRoot ()->countChildren (), c.children);
		EXPECT_EQ (treeText8 (tree.getEntryName (tree.getRoot ())), "Synth");
		GTreeEntry* last = tree.getRoot ()->getLastChild ();
		if (c.folder)
		{
			EXPECT_EQ (treeText8 (tree.getEntryName (last)), "Parameters");
			ASSERT_TRUE (tree.expandEntry (last, true));
			last = last->getFirstChild ();
		}
		EXPECT_EQ (treeText8 (tree.getEntryName (last)), c.all ? "Hidden" : "Volume") << "titled by the node above";
		EXPECT_TRUE (informer->canRename (node));
		EXPECT_FALSE (informer->canRename (last->getObject ()));

		auto columns = adoptPtr (new UColumnList);
		informer->setupColumns (tree.getRoot (), *columns, false);
		EXPECT_EQ (columns->count (), 3) << "name, value, tag";
		informer->setupColumns (tree.getRoot ()->getFirstChild (), *columns, false);
		EXPECT_EQ (columns->count (), 0) << "a node without parameters: list 2";
	}

	// A folder whose parameters are all hidden goes after the next delivery.
	auto* quiet = new TreeDeviceNode ("quiet");
	devices.addRootChild (quiet);
	GTree tree (nullptr, quiet);
	auto informer = adoptPtr (new GTreeObjectsInformer (&tree));
	auto* part = new PDevNodeObjectInfo (informer.get (), true, false);
	informer->addObjectInfo (part);
	ASSERT_TRUE (tree.expandEntry (tree.getRoot (), true));
	ASSERT_EQ (part->countFolders (), 1);
	GTreeEntry* folderEntry = tree.getRoot ()->getFirstChild ();
	auto folder = IPtr<CmObject>::share (folderEntry->getObject ());
	quiet->parameters = false;
	CmLinkedList list;
	int32 hints = 0;
	part->collectChildren (folder.get (), list, hints);
	EXPECT_TRUE (list.isEmpty ());
	EXPECT_EQ (part->countFolders (), 1) << "not before the delivery";
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (part->countFolders (), 0) << "forgotten";
	EXPECT_EQ ((folder->addRef (), folder->release ()), 1u) << "only ours is left";
	PDevNodeObjectInfo::releaseColumnLists ();
}

TEST (DeviceTreeViewsTest, StartUpRegistrationsAreInTheTable)
{
	for (const char8* name : {"PDevNodeObjectInfo", "ParameterFolder"})
		EXPECT_TRUE (ClassFactory::instance ()->findByName (name)) << name;
	for (const char8* hook : {"PDevNodeObjectInfo", "PDeviceTreeViews"})
	{
		EXPECT_TRUE (OneTimeProcedure::isRegistered (true, hook, 50)) << hook;
		EXPECT_TRUE (OneTimeProcedure::isRegistered (false, hook, 50)) << hook;
	}
	EXPECT_FALSE (OneTimeProcedure::isRegistered (true, "PDevNodeObjectInfo", 49));
	PDeviceTree::Views saved = PDeviceTree::getViews ();
	EXPECT_TRUE (OneTimeProcedure::runRegistered (true, "PDeviceTreeViews", 50));
	EXPECT_TRUE (PDeviceTree::getViews ().openWindow && PDeviceTree::getViews ().appendMenu) << "installed";
	EXPECT_TRUE (OneTimeProcedure::runRegistered (false, "PDeviceTreeViews", 50));
	EXPECT_FALSE (PDeviceTree::getViews ().openWindow) << "removed";
	PDeviceTree::setViews (saved);
}
