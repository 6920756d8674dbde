// Tests of the device tree and its views: a device node with presets when
// asked, two parameters (one automatable) and a view of its own when given
// one. The test file that uses it defines its class record once:
// DEFINE_DEVICE_CLASS (TreeDeviceNode, &PDeviceNode::metaClass, 0).
#pragma once

#include "core/iptr.h"
#include "ports/pdevicenode.h"
#include "devices/studio/pdevicetree.h"
#include "ui/views/uview.h"
#include "values/uintvalue.h"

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

/** The tests' tree: presets on a, b, c.2 and d (depth first they are 0, 1,
 * 2, 3), none on c, which holds c2. The tree owns them once added. */
struct PresetNodes
{
	TreeDeviceNode* a = new TreeDeviceNode ("a", true);
	TreeDeviceNode* b = new TreeDeviceNode ("b", true);
	TreeDeviceNode* c = new TreeDeviceNode ("c", false);
	TreeDeviceNode* c2 = new TreeDeviceNode ("c2", true);
	TreeDeviceNode* d = new TreeDeviceNode ("d", true);

	/** Adds a, b, c and d to the tree's root; false when it refused one. */
	bool addTo (PDeviceTree& tree)
	{
		c->addChild (c2);
		for (PDeviceNode* node : {static_cast<PDeviceNode*> (a), static_cast<PDeviceNode*> (b),
		                          static_cast<PDeviceNode*> (c), static_cast<PDeviceNode*> (d)})
			if (!tree.addRootChild (node))
				return false;
		return true;
	}
};
