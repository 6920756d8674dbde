// Hardware monitoring through the device layer: the gain nodes channels
// keep for their monitoring path, their listen paths and direct routing,
// under the mixer's direct-monitoring root. It holds only what the
// channels use until the device layer offers direct monitoring (neither
// the dummy nor the JACK driver does): a node is a gain with children; the
// root brackets updates and tears every node down. The streams and
// connections to device ports come with direct monitoring itself.
//
// Main thread.
#pragma once

#include "objects/cmobject.h"

#include <algorithm>
#include <vector>

class KpxDirectMonitoringNode : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringNode, CmObject)

	explicit KpxDirectMonitoringNode (float gain = 1.0f) : gain (gain) {}
	~KpxDirectMonitoringNode () override { removeAllChildren (); }
	KpxDirectMonitoringNode (const KpxDirectMonitoringNode&) = delete;

	void setGain (float value) { gain = value; }
	float getGain () const { return gain; }
	/** Back to unity. */
	virtual void reset () { gain = 1.0f; }
	/** Keeps a reference to the child. */
	void addChild (KpxDirectMonitoringNode* child)
	{
		if (child && std::find (children.begin (), children.end (), child) == children.end ())
		{
			child->addRef ();
			children.push_back (child);
		}
	}
	/** Releases the child; false when it was none. */
	bool removeChild (KpxDirectMonitoringNode* child)
	{
		auto at = std::find (children.begin (), children.end (), child);
		if (at == children.end ())
			return false;
		children.erase (at);
		child->release ();
		return true;
	}
	void removeAllChildren ()
	{
		std::vector<KpxDirectMonitoringNode*> held;
		held.swap (children);
		for (KpxDirectMonitoringNode* child : held)
			child->release ();
	}
	int32 countChildren () const { return static_cast<int32> (children.size ()); }
	bool hasChild (const KpxDirectMonitoringNode* child) const
	{
		return std::find (children.begin (), children.end (), child) != children.end ();
	}

private:
	float gain;
	std::vector<KpxDirectMonitoringNode*> children;
};

/** The mixer's manager of the nodes. */
class KpxDirectMonitoringRoot : public KpxDirectMonitoringNode
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringRoot, KpxDirectMonitoringNode)

	/** Updates between open and close are applied together. */
	void openUpdate () { updateDepth++; }
	void closeUpdate ()
	{
		if (updateDepth > 0 && --updateDepth == 0)
			updates++;
	}
	int32 countUpdates () const { return updates; }
	/** Drops every node. */
	void tearDown () { removeAllChildren (); }

private:
	int32 updateDepth = 0;
	int32 updates = 0;
};
