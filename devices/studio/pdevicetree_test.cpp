#include "devices/studio/pdevicetree.h"

#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/pdevicenode.h"
#include "framework/tree/gtree.h"
#include "values/uintvalue.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include "core/iptr.h"

namespace {

/** A node with presets when asked, two parameters (one automatable) and a
 * view of its own when given one. */
class TreeDeviceNode : public PDeviceNode
{
public:
	DECLARE_CMCLASS (TreeDeviceNode, PDeviceNode)
	TreeDeviceNode (const char8* id = nullptr, bool presets = false, bool parameters = true)
	: PDeviceNode (id), presets (presets), parameters (parameters)
	{}
	const PParameterTable* getParameterTable () const override
	{
		static const PParameterRow rows[] = {
		    parameterRow<&TreeDeviceNode::volume> (kVolumeTag, "volume", "Volume", nullptr, true),
		    parameterRow<&TreeDeviceNode::hidden> (77, "hidden", "Hidden"),
		};
		static const PParameterTable table {rows, 2};
		return parameters ? &table : nullptr;
	}
	int32 hasPresetBank () override { return presets ? 1 : 0; }
	CmObject* createView (int32 kind) override
	{
		if (!view)
			return PDeviceNode::createView (kind);
		view->addRef ();
		return view.get ();
	}
	UIntValue volume {0, 100};
	UIntValue hidden {0, 10};
	bool presets, parameters;
	IPtr<UView> view;
};

} // namespace

DEFINE_DEVICE_CLASS (TreeDeviceNode, &PDeviceNode::metaClass, 0);

TEST (DeviceTreeTest, ANewTreeHasAnEmptyDeviceRootAndMenusNumberTheNodesWithPresets)
{
	PDeviceTree tree;
	ASSERT_TRUE (tree.getRootNode ());
	EXPECT_STREQ (tree.getRoot ()->getName (), "Device Root");
	EXPECT_EQ (tree.getRoot ()->countChildren (), 0);
	EXPECT_EQ (tree.getName (), String ("Devices"));

	// Presets on a, b, c.2 and d: depth first they are 0, 1, 2, 3.
	auto* a = new TreeDeviceNode ("a", true);
	auto* b = new TreeDeviceNode ("b", true);
	auto* c = new TreeDeviceNode ("c", false);
	auto* c2 = new TreeDeviceNode ("c2", true);
	auto* d = new TreeDeviceNode ("d", true);
	c->addChild (c2);
	for (PDeviceNode* node : {static_cast<PDeviceNode*> (a), static_cast<PDeviceNode*> (b), static_cast<PDeviceNode*> (c),
	                          static_cast<PDeviceNode*> (d)})
		ASSERT_TRUE (tree.addRootChild (node));

	int32 counter = 0;
	EXPECT_EQ (PDeviceTree::buildDeviceMenu (nullptr, nullptr, tree.getRootNode (), counter, 2), c2);
	counter = 0;
	EXPECT_EQ (PDeviceTree::buildDeviceMenu (nullptr, nullptr, tree.getRootNode (), counter, 9), nullptr);
	EXPECT_EQ (counter, 4) << "every node with presets counted";

	// Without the editors' views there is no window and no menu to fill.
	PDeviceTree::Views saved = PDeviceTree::getViews ();
	PDeviceTree::setViews (PDeviceTree::Views {});
	auto* menu = reinterpret_cast<UMenu*> (&tree); // never touched without views
	counter = 0;
	EXPECT_EQ (PDeviceTree::buildDeviceMenu (nullptr, menu, tree.getRootNode (), counter, 2), nullptr);
	EXPECT_EQ (counter, 0);
	EXPECT_EQ (PDeviceTree::openDeviceWindow (a, true), nullptr);
	PDeviceTree::setViews (saved);

	IPtr<PDeviceTree> copy = adoptPtr (tree.clone ());
	EXPECT_EQ (copy->getRootNode (), tree.getRootNode ()) << "a copy shares the root";
	EXPECT_TRUE (tree.removeRootChild (d));
	d->release ();
}

TEST (DeviceTreeTest, StartUpRegistrationsAreInTheTable)
{
	for (const char8* name : {"PDeviceTree", "GTree", "GContainerTree", "GTreeEntry", "GTreeInformer",
	                          "GTreeObjectsInformer", "GTreeObjectInfo"})
		EXPECT_TRUE (ClassFactory::instance ()->findByName (name)) << name;
}
