/*
 * Mirrors the interface's ports in the device tree: building a port node also builds its sixteen
 * channel nodes, and questions about device or direction climb from a node to its parent. The
 * channel labels sit in one static table that the nodes share. The first channel node built fills
 * it and the shut-down hook frees it; no lock guards it, so this belongs on the main thread.
 */
#include "midi/interface/pmidinodes.h"

#include "midi/midiclass.h"

#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "core/fstring.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"

#include <cstdio>

MetaClass PMidiParameterNode::metaClass ("PMidiParameterNode", nullptr, nullptr, &PDeviceNode::metaClass, 0);
DEFINE_MIDI_CLASS (PMidiPortNode, &PMidiParameterNode::metaClass);
DEFINE_MIDI_CLASS (PMidiChannelNode, &PMidiParameterNode::metaClass);

namespace {

String* channelNames[16] = {};

// A null port gives an empty name, which the base constructor turns into "ParamNode". The returned
// string lives until that constructor call ends, so its text8 pointer stays valid there.
String portNodeName (PPort* port)
{
	return port ? String (port->getName ()) : String ();
}

} // namespace

ONE_TIME_SHUTDOWN (releaseChannelNamesHook, "PMidiChannelNode", 50)
{
	PMidiChannelNode::releaseChannelNames ();
	return true;
}

// ---- PMidiParameterNode ----

PMidiParameterNode::PMidiParameterNode (const char8* name, FNode* parent)
    : PDeviceNode (name && *name ? name : "ParamNode", nullptr, parent)
{
}

PDevice* PMidiParameterNode::getDevice ()
{
	PDeviceNode* parentNode = FCast<PDeviceNode> (getParent ());
	return parentNode ? parentNode->getDevice () : nullptr;
}

// ---- PMidiPortNode ----

PMidiPortNode::PMidiPortNode (FNode* interfaceNode, PPort* port)
    : PMidiParameterNode (portNodeName (port).text8 (), interfaceNode), port (port)
{
	// Without a port the node has no channel children, and findChannelNode answers null.
	if (!port)
		return;
	for (int32 channel = 0; channel < 16; channel++)
		addChild (new PMidiChannelNode (this, channel));
}

bool PMidiPortNode::isInput () const
{
	return port && port->isInput ();
}

bool PMidiPortNode::matchesPort (PPort* other) const
{
	if (!port || !other)
		return false;
	// Compares by value, so another port object with the same name, owner and direction matches
	// too. The port's current name counts, not the one the node was built with.
	return port->getName ().compare (other->getName ()) == 0 && port->getOwner () == other->getOwner () &&
	       port->isInput () == other->isInput ();
}

PMidiChannelNode* PMidiPortNode::findChannelNode (int32 channel) const
{
	for (int32 i = 0; i < countChildren (); i++)
		if (auto* node = FCast<PMidiChannelNode> (getChild (i)))
			if (node->getChannel () == channel)
				return node;
	return nullptr;
}

void PMidiPortNode::onChangeDone (int32 message)
{
	for (int32 i = 0; i < countChildren (); i++)
		if (auto* node = FCast<PMidiChannelNode> (getChild (i)))
			node->notifyChanged (message);
	PMidiParameterNode::onChangeDone (message);
}

// ---- PMidiChannelNode ----

PMidiChannelNode::PMidiChannelNode (FNode* parent, int32 channel)
    : PMidiParameterNode (ensureChannelNames () ? String (*getChannelName (channel & 15)).text8 () : nullptr, parent),
      channel (channel)
{
}

bool PMidiChannelNode::isInput () const
{
	const auto* portNode = FCast<PMidiPortNode> (getParent ());
	return portNode && portNode->isInput ();
}

// Fills only empty entries, so existing labels keep their translation. It has to run before a
// label is dereferenced, as in the channel node's constructor, which masks the number: channel 17
// takes entry 1, "Channel 2", yet stores 17.
bool PMidiChannelNode::ensureChannelNames ()
{
	bool complete = true;
	for (int32 i = 0; i < 16; i++)
	{
		if (channelNames[i])
			continue;
		char number[16];
		std::snprintf (number, sizeof number, "%d", i + 1);
		auto* name = new String (getTranslatedLiteral ("Channel "));
		name->append (number);
		channelNames[i] = name;
		complete = complete && channelNames[i];
	}
	return complete;
}

// Builds nothing itself: entries are null before ensureChannelNames and after the release, and the
// table keeps ownership.
const String* PMidiChannelNode::getChannelName (int32 index)
{
	return index >= 0 && index < 16 ? channelNames[index] : nullptr;
}

void PMidiChannelNode::releaseChannelNames ()
{
	for (String*& name : channelNames)
	{
		delete name;
		// Cleared so that a second release does nothing and ensureChannelNames can rebuild the
		// entry.
		name = nullptr;
	}
}
