// The MIDI interface's ports in the studio's device tree: one port node per
// port with sixteen channel nodes below it, so that value paths and the
// choice of MIDI sources and destinations can address a port or one of its
// channels. Main thread only.
#pragma once

#include "devices/ports/pdevicenode.h"

class PPort;

/** A node below the MIDI interface; its device is its parent's. */
class PMidiParameterNode : public PDeviceNode
{
public:
	DECLARE_ABSTRACT_CMCLASS (PMidiParameterNode, PDeviceNode)

	/** The parent's device; null without a parent. */
	PDevice* getDevice () override;
	virtual bool isInput () const = 0;

protected:
	/** An empty name gives "ParamNode". */
	PMidiParameterNode (const char8* name, FNode* parent);
	PMidiParameterNode (const PMidiParameterNode& other) = default;
};

/** Stands for one port of the interface; owns its 16 channel nodes. */
class PMidiPortNode : public PMidiParameterNode
{
public:
	DECLARE_CMCLASS (PMidiPortNode, PMidiParameterNode)

	PMidiPortNode () : PMidiPortNode (nullptr, nullptr) {}
	/** Named as the port, under the interface, with channels 0 to 15. */
	PMidiPortNode (FNode* interfaceNode, PPort* port);
	PMidiPortNode (const PMidiPortNode& other) = default;

	bool isInput () const override;
	PPort* getPort () const { return port; }
	/** Both ports exist, with equal names, of the same device, in the same
	 * direction. */
	bool matchesPort (PPort* other) const;
	/** The first channel child with the channel; null when none. */
	class PMidiChannelNode* findChannelNode (int32 channel) const;
	/** Each channel node hears the same message, then the device node's
	 * handling follows. */
	void onChangeDone (int32 message) override;

private:
	PPort* port; // borrowed: the interface removes the node with the port
};

/** One channel of a port node. */
class PMidiChannelNode : public PMidiParameterNode
{
public:
	DECLARE_CMCLASS (PMidiChannelNode, PMidiParameterNode)

	PMidiChannelNode () : PMidiParameterNode (nullptr, nullptr), channel (-1) {}
	/** Named "Channel <channel + 1>" (translated "Channel "). */
	PMidiChannelNode (FNode* parent, int32 channel);
	PMidiChannelNode (const PMidiChannelNode& other) = default;

	/** The parent port node's answer; false under anything else. */
	bool isInput () const override;
	int32 getChannel () const { return channel; }

	/** Builds the missing entries of the channel-name table; true when all
	 * 16 exist. */
	static bool ensureChannelNames ();
	/** Entry i (0 to 15) of the table, or null. */
	static const String* getChannelName (int32 index);
	/** Releases the table (the shut-down hook "PMidiChannelNode"). */
	static void releaseChannelNames ();

private:
	int32 channel;
};
