/*
 * Tests the device tree without real windows or menus. The first test follows one tree from empty
 * through numbering, missing views, copying and removal; the second looks classes up by name in
 * the class factory. Since the views are static, the first test saves them and puts them back.
 */
#include "devices/studio/pdevicetree.h"

#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "ports/pdevicenode.h"
#include "devices/studio/devicetreetestsupport.h"
#include "framework/tree/gtree.h"
#include "values/uintvalue.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include "core/iptr.h"

DEFINE_DEVICE_CLASS (TreeDeviceNode, &PDeviceNode::metaClass, 0);

TEST (DeviceTreeTest, ANewTreeHasAnEmptyDeviceRootAndMenusNumberTheNodesWithPresets)
{
	PDeviceTree tree;
	ASSERT_TRUE (tree.getRootNode ());
	EXPECT_STREQ (tree.getRoot ()->getName (), "Device Root");
	EXPECT_EQ (tree.getRoot ()->countChildren (), 0);
	EXPECT_EQ (tree.getName (), String ("Devices"));

	PresetNodes nodes;
	ASSERT_TRUE (nodes.addTo (tree));

	int32 counter = 0;
	// Numbers start at 0, so 2 asks for the third node with presets.
	EXPECT_EQ (PDeviceTree::buildDeviceMenu (nullptr, nullptr, tree.getRootNode (), counter, 2), nodes.c2);
	counter = 0;
	EXPECT_EQ (PDeviceTree::buildDeviceMenu (nullptr, nullptr, tree.getRootNode (), counter, 9), nullptr);
	EXPECT_EQ (counter, 4) << "every node with presets counted";

	// Without the editors' views there is no window and no menu to fill.
	PDeviceTree::Views saved = PDeviceTree::getViews ();
	PDeviceTree::setViews (PDeviceTree::Views {});
	auto* menu = reinterpret_cast<UMenu*> (&tree); // never touched without views
	counter = 0;
	EXPECT_EQ (PDeviceTree::buildDeviceMenu (nullptr, menu, tree.getRootNode (), counter, 2), nullptr);
	// The walk gives up before counting when a menu is passed but the views cannot fill it.
	EXPECT_EQ (counter, 0);
	EXPECT_EQ (PDeviceTree::openDeviceWindow (nodes.a, true), nullptr);
	PDeviceTree::setViews (saved);

	IPtr<PDeviceTree> copy = adoptPtr (tree.clone ());
	EXPECT_EQ (copy->getRootNode (), tree.getRootNode ()) << "a copy shares the root";
	EXPECT_TRUE (tree.removeRootChild (nodes.d));
	// removeRootChild handed the tree's reference back, so it is released here.
	nodes.d->release ();
}

TEST (DeviceTreeTest, StartUpRegistrationsAreInTheTable)
{
	for (const char8* name : {"PDeviceTree", "GTree", "GContainerTree", "GTreeEntry", "GTreeInformer",
	                          "GTreeObjectsInformer", "GTreeObjectInfo"})
		EXPECT_TRUE (ClassFactory::instance ()->findByName (name)) << name;
}
