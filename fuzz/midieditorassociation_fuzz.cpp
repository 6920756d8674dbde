// Stored MIDI editor associations from crafted bytes: the attribute form
// ("NodePathID", the node's path in the device tree), in its XML or binary
// form, loaded into an association and resolved against a small studio
// (a device "Synth" with a node "Layer" below it), as a project does after
// its device tree reloads. Whatever the path holds (separators, empty
// parts, other bytes), resolving finds a node of the tree or none, and a
// found node's own path is the stored one; the association stores again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form), then the
// bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "devices/ports/pdevice.h"
#include "devices/studio/pstudio.h"
#include "midi/devices/pmidieditorassociation.h"
#include "storage/fattributes.h"

#include <cstdlib>

namespace midieditorassociation_fuzz {

constexpr const char8* kAssociationRoot = "PMidiEditorAssociation";

/** A studio of its own for one input (the process-wide one while it lives). */
struct AssociationStudio
{
	IPtr<PStudio> studio = adoptPtr (new PStudio);
	PDevice* synth = nullptr;
	PDeviceNode* layer = nullptr;

	AssociationStudio ()
	{
		synth = new PDevice ("Synth", u"Synth");
		if (!studio->addDevice (synth, 0))
		{
			synth->release ();
			synth = nullptr;
			return;
		}
		layer = new PDevice ("Layer", u"Layer");
		synth->addChild (layer);
	}
	~AssociationStudio () { studio->removeAllDevices (); }
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kAssociationRoot, *stored);
	AssociationStudio rig;
	PMidiEditorAssociation association;
	if (!association.loadAttributes (*stored))
		std::abort ();
	if (association.getNode ())
		std::abort (); // nothing is linked before it is resolved
	if (PDeviceNode* found = association.resolveNode ())
	{
		if (found != rig.synth && found != rig.layer)
			std::abort ();
		String path;
		found->getPath (path);
		if (path.compare (association.getNodePath ()) != 0)
			std::abort ();
		association.getNodeName ();
	}
	FAttributes again;
	association.storeAttributes (again);
	vdfuzz::exerciseSet (again);
	association.clear ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	AssociationStudio rig;
	for (PDeviceNode* node : {static_cast<PDeviceNode*> (rig.synth), rig.layer})
	{
		PMidiEditorAssociation association;
		association.setNode (node, true, false);
		FAttributes attributes;
		association.storeAttributes (attributes);
		for (uint8_t mode : {0, 1, 2})
			seeds.push_back (vdfuzz::modeSetSeed (mode, kAssociationRoot, attributes));
	}
}

} // namespace midieditorassociation_fuzz

VD_FUZZ_TARGET (midieditorassociation, midieditorassociation_fuzz::fuzzOne, midieditorassociation_fuzz::writeSeeds)
