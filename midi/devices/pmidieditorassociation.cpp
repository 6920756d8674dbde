/*
 * Ties an editor object to a device node by pointer and by path, so that the link can be found
 * again after the node has gone. Link changes run through unlink and setNode, which keep the
 * pointer, the dependent flag and the node's dependents in step. Most queries go through
 * resolveNode, so a mere lookup can link a node and send messages to its device's MIDI inputs.
 * Solo handling and editor lookup build on that resolution; the lookup also walks a shared list
 * that has no lock.
 */
#include "midi/devices/pmidieditorassociation.h"

#include "core/fmessage.h"
#include "core/fnode.h"
#include "core/iptr.h"
#include "devices/mixer/pmixerchannel.h"
#include "devices/ports/pdevice.h"
#include "devices/studio/pdevicetree.h"
#include "devices/studio/pstudio.h"
#include "midi/ports/pmidiports.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "transport/solo/psolomanager.h"

#include <algorithm>
#include <cstring>
#include <vector>

DEFINE_FCLASS (PMidiEditorAssociation, &CmObject::metaClass, 0);

namespace
{

/** Every association but clones, in the order made (borrowed). */
std::vector<PMidiEditorAssociation*>& associations ()
{
	// Built on first use, so an association constructed during static initialisation still finds a
	// list to join.
	static std::vector<PMidiEditorAssociation*> list;
	return list;
}

PDevice* deviceOf (PDeviceNode* node)
{
	return node ? node->getDevice () : nullptr;
}

} // namespace

//------------------------------------------------------------------------
PMidiEditorAssociation::PMidiEditorAssociation () : listed (true)
{
	associations ().push_back (this);
}

// Leaves listed and dependent at their default of false; the destructor relies on both to skip the
// list and the node.
PMidiEditorAssociation::PMidiEditorAssociation (const PMidiEditorAssociation& other)
: CmObject (other), node (other.node), nodePath (other.nodePath), editor (other.editor)
{
}

PMidiEditorAssociation::~PMidiEditorAssociation ()
{
	if (listed)
	{
		auto& list = associations ();
		list.erase (std::remove (list.begin (), list.end (), this), list.end ());
	}
	// The link and then the path go before the inputs are told, so a receiver that calls back can
	// neither see the old node here nor resolve it again from the path.
	PDeviceNode* old = unlink ();
	nodePath.assign ("");
	if (old)
		notifyMidiInputs (old);
}

int32 PMidiEditorAssociation::countAssociations ()
{
	return int32 (associations ().size ());
}

PDeviceNode* PMidiEditorAssociation::unlink ()
{
	// A copy holds its node without depending on it: that node may have gone
	// meanwhile, so it is neither detached from nor handed back to be told.
	PDeviceNode* old = std::exchange (node, nullptr);
	// The flag is cleared together with the pointer, so a second call finds nothing to detach and
	// returns null.
	if (!std::exchange (dependent, false))
		return nullptr;
	if (old)
		old->removeDependent (this);
	return old;
}

void PMidiEditorAssociation::setNode (PDeviceNode* newNode, bool updatePath, bool notify)
{
	PDeviceNode* old = unlink ();
	if (updatePath)
	{
		nodePath.assign ("");
		if (newNode)
			newNode->getPath (nodePath);
	}
	// Without updatePath the path stays as it was, even when the new node is null. Linking the
	// node already held detaches and attaches again, and with notify tells its inputs twice.
	node = newNode;
	if (node)
		node->addDependent (this);
	dependent = node != nullptr;
	if (notify)
	{
		// Told only once the new link is complete, so receivers that ask back see the new state.
		// Null nodes are ignored by the callee.
		notifyMidiInputs (old);
		notifyMidiInputs (node);
	}
}

void PMidiEditorAssociation::assign (const PMidiEditorAssociation& other)
{
	setNode (other.node, true, true);
}

void PMidiEditorAssociation::clear ()
{
	PDeviceNode* old = unlink ();
	nodePath.assign ("");
	notifyMidiInputs (old);
}

PDeviceNode* PMidiEditorAssociation::resolveNode ()
{
	if (node || nodePath.isEmpty ())
		return node;
	PStudio* studio = PStudio::current ();
	PDeviceTree* tree = studio ? studio->getDeviceTree () : nullptr;
	FNode* root = tree ? tree->getRoot () : nullptr;
	if (!root || !root->isTypeOf ("PDeviceNode", true))
		return nullptr;
	// The path just led to this node, so it is not rewritten. A failed search changes nothing, and
	// the next call searches again.
	if (auto* found = FCast<PDeviceNode> (root->findByPath (nodePath.text8 (), false)))
		setNode (found, false, true);
	return node;
}

bool PMidiEditorAssociation::matches (const PMidiEditorAssociation& other) const
{
	if (node && node == other.node)
		return true;
	// Two associations with empty paths do not match, so unlinked ones are not taken for equal.
	return !nodePath.isEmpty () && nodePath.compare (other.nodePath) == 0;
}

FUnknown* PMidiEditorAssociation::findEditorForDevice (CmObject* object)
{
	auto* asNode = FCast<PDeviceNode> (object);
	PDevice* device = deviceOf (asNode);
	if (!device)
		return nullptr;
	// A copy: resolving may tell MIDI inputs, whose receivers could make or
	// drop associations.
	const std::vector<PMidiEditorAssociation*> list (associations ());
	// The editor is tested first, so an association without one is not resolved, and so not
	// linked, by this search.
	for (PMidiEditorAssociation* association : list)
		if (association->editor && deviceOf (association->resolveNode ()) == device)
			return association->editor;
	return nullptr;
}

void PMidiEditorAssociation::notifyMidiInputs (PDeviceNode* node)
{
	PDevice* device = deviceOf (node);
	if (!device)
		return;
	for (int32 i = 0, n = device->countInputs ("midi"); i < n; i++)
		if (auto* input = FCast<PMidiInput> (device->getInput (i, "midi")))
		{
			auto message = adoptPtr (new FMessage ("UpdateAudioChannelAssociation"));
			input->sendMessage (message.get ());
		}
}

void PMidiEditorAssociation::collectMidiPorts (CmContainer& list)
{
	PDevice* device = deviceOf (resolveNode ());
	if (!device)
		return;
	for (int32 i = 0, n = device->countInputs (); i < n; i++)
		if (PPort* port = device->getInput (i))
			if (port->isType ("midi"))
				list.add (port);
}

bool PMidiEditorAssociation::handleSoloMessage (FMessage* message, CmContainer* channels)
{
	if (!message || !channels || channels->isEmpty ())
		return false;
	const bool on = message->hasId ("SoloOn");
	if (!on && !message->hasId ("SoloOff"))
		return false;
	if (!on)
	{
		// Every source still connected counts itself in; one beside us still
		// holds the solo.
		CmArray ports (0, 5);
		collectMidiPorts (ports);
		auto count = adoptPtr (new FMessage ("SoloCount"));
		count->setInt ("Count", 0);
		// One message visits all ports, so the count adds up across them: two sources each adding
		// one give 2, which is above 1, and the solo stays.
		for (int32 i = 0; i < ports.size (); i++)
			if (auto* port = FCast<PPort> (ports.at (i)))
				port->sendMessage (count.get ());
		if (count->getInt ("Count") > 1)
			return true;
	}
	// Without a studio no channel is touched, but the message still counts as handled.
	if (!PStudio::current ())
		return true;
	PSoloManager* solo = PSoloManager::instance ();
	for (int32 i = 0; i < channels->size (); i++)
		if (auto* channel = FCast<PMixerChannel> (channels->at (i)))
			solo->setSolo (channel, on);
	return true;
}

String PMidiEditorAssociation::getNodeName ()
{
	if (PDeviceNode* resolved = resolveNode ())
		return resolved->getDisplayName ();
	return String ();
}

bool PMidiEditorAssociation::openNodeWindow ()
{
	PDeviceNode* resolved = resolveNode ();
	PStudio* studio = PStudio::current ();
	if (!resolved || !studio || !studio->getDeviceTree ())
		return false;
	CmArray list (1, 1);
	list.add (resolved);
	PDeviceTree::openSelectedDevice (list);
	// True means the request was passed on; the outcome of opening is not checked.
	return true;
}

void PMidiEditorAssociation::updateFrom (CmObject* sender, int32 message)
{
	// A node that goes is forgotten; the path stays for resolveNode.
	if (message == IDependent::kDestroyed && sender && node && sender == static_cast<CmObject*> (node))
		unlink ();
}

bool PMidiEditorAssociation::storeAttributes (FAttributes& attributes)
{
	// Written from the path, not the node, so a link whose node is currently gone is still stored.
	attributes.setText16 ("NodePathID", nodePath.text16 ());
	return true;
}

bool PMidiEditorAssociation::loadAttributes (FAttributes& attributes)
{
	String path;
	if (!attributes.getString ("NodePathID", path))
		path.assign ("");
	nodePath = path;
	return true;
}
