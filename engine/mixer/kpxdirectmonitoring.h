// Hardware monitoring through the device layer: the gain nodes channels
// keep for their monitoring path, their listen paths and direct routing,
// under the mixer's direct-monitoring root. A node is a gain with children;
// the root brackets updates and tears every node down.
//
// Where a channel's signal reaches the hardware is a list of streams, one
// per output speaker reached, each with the gain of the path and the device
// ports (IKpxDirectMonitoringPort) that play it; a node routes a list
// through its gain. Ports of a device that monitors inside the interface
// answer the interface; neither the dummy nor the JACK driver does, so in
// this program only tests' ports take the gains.
//
// Main thread.
#pragma once

#include "core/iptr.h"
#include "objects/cmobject.h"

class ASpeakerArrangement;

#include <algorithm>
#include <vector>

/** A device output port that monitors inside the interface. */
class IKpxDirectMonitoringPort : public FUnknown
{
public:
	virtual bool supportsDirectMonitoring () = 0;
	/** The gain the source's signal reaches the port's speaker with. */
	virtual void setDirectMonitoringGain (FUnknown* source, int32 speaker, float gain) = 0;

	static constexpr FUID iid{0x52A0E7C3, 0x1F6B4D89, 0x9C3E5A27, 0xB84D1F60};

protected:
	~IKpxDirectMonitoringPort () = default;
};

/** One output speaker a signal reaches: the path's gain and the ports. */
struct KpxDirectMonitoringStream
{
	int32 speaker = 0;
	float gain = 1.0f;
	std::vector<IPtr<IKpxDirectMonitoringPort>> ports;
};
using KpxDirectMonitoringTargets = std::vector<KpxDirectMonitoringStream>;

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
	/** The streams behind the node, through its gain, appended to out. */
	void route (const KpxDirectMonitoringTargets& in, KpxDirectMonitoringTargets& out) const
	{
		for (const KpxDirectMonitoringStream& stream : in)
		{
			out.push_back (stream);
			out.back ().gain *= gain;
		}
	}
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

/** A node that applies a set of gains to its path: a channel's panner keeps
 * one (2 gains for a mono or balance panner, 4 for a dual stereo panner,
 * inputs by outputs for a surround or downmix mix). */
class KpxDirectMonitoringGainNode : public KpxDirectMonitoringNode
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringGainNode, KpxDirectMonitoringNode)

	explicit KpxDirectMonitoringGainNode (int32 count) : gains ((size_t)std::max (count, 0), 1.0f) {}

	int32 countGains () const { return static_cast<int32> (gains.size ()); }
	const float* getGains () const { return gains.data (); }
	/** Copies at most countGains values; the rest keep theirs. */
	void setGains (const float* values, int32 count)
	{
		for (int32 i = 0; values && i < count && i < countGains (); i++)
			gains[(size_t)i] = values[i];
	}
	/** The gain from input speaker i to output speaker j: the gains as a
	 * matrix of inputs by outputs (a mono balance is one input by two
	 * outputs, a dual stereo two by two); 0 outside it. */
	virtual float gainOf (int32 input, int32 output, int32 outputs) const
	{
		const int32 at = input * outputs + output;
		return at >= 0 && at < countGains () && output < outputs ? gains[(size_t)at] : 0.0f;
	}
	/** The streams the input speakers produce: for every input speaker and
	 * every target stream of an output speaker, that stream through the
	 * node's gain and the speaker pair's gain; a target outside the output
	 * arrangement is passed over. Appended to out. */
	void routeSpeakers (const ASpeakerArrangement& input, const ASpeakerArrangement& output,
	                    const KpxDirectMonitoringTargets& in, KpxDirectMonitoringTargets& out) const;
	/** Asks the layer to apply the gains again. */
	void refresh () { refreshes++; }
	int32 countRefreshes () const { return refreshes; }

private:
	std::vector<float> gains;
	int32 refreshes = 0;
};

/** Dual stereo panner: left-to-left, left-to-right, right-to-left, right-to-right. */
class KpxDirectMonitoringDualStereoNode : public KpxDirectMonitoringGainNode
{
public:
	KpxDirectMonitoringDualStereoNode () : KpxDirectMonitoringGainNode (4) {}
};
/** Stereo balance: the left and the right side's gain (each side stays on
 * its own speaker). */
class KpxDirectMonitoringStereoBalanceNode : public KpxDirectMonitoringGainNode
{
public:
	KpxDirectMonitoringStereoBalanceNode () : KpxDirectMonitoringGainNode (2) {}
	float gainOf (int32 input, int32 output, int32 outputs) const override
	{
		return input == output && input >= 0 && input < countGains () ? getGains ()[input] : 0.0f;
	}
};
/** Mono onto a pair: the left and the right gain. */
class KpxDirectMonitoringMonoBalanceNode : public KpxDirectMonitoringGainNode
{
public:
	KpxDirectMonitoringMonoBalanceNode () : KpxDirectMonitoringGainNode (2) {}
};
/** A matrix of inputs by outputs, filled by a surround or downmix panner. */
class KpxDirectMonitoringMixNode : public KpxDirectMonitoringGainNode
{
public:
	KpxDirectMonitoringMixNode (int32 inputs, int32 outputs)
	: KpxDirectMonitoringGainNode (std::max (inputs, 0) * std::max (outputs, 0))
	{
	}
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

/** A channel's own gain node under a root it holds: attach makes the node
 * and keeps a reference to the root it joined, so detach takes the node out
 * of that root before releasing it, whoever went first (the mixer that gave
 * the root, a new mixer with another root, or the channel). A copy holds
 * nothing. */
class KpxHeldMonitoringNode
{
public:
	KpxHeldMonitoringNode () = default;
	KpxHeldMonitoringNode (const KpxHeldMonitoringNode&) {}
	KpxHeldMonitoringNode& operator= (const KpxHeldMonitoringNode&) = delete;
	~KpxHeldMonitoringNode () { detach (); }

	/** A node of one gain at that gain under the root; nothing without a
	 * root or while attached. */
	void attach (KpxDirectMonitoringRoot* into, float gain)
	{
		if (!into || node)
			return;
		root = into;
		root->addRef ();
		node = new KpxDirectMonitoringGainNode (1);
		node->setGain (gain);
		root->addChild (node);
	}
	void detach ()
	{
		if (node)
		{
			root->removeChild (node);
			node->release ();
			node = nullptr;
		}
		if (root)
		{
			root->release ();
			root = nullptr;
		}
	}
	KpxDirectMonitoringGainNode* get () const { return node; }
	KpxDirectMonitoringRoot* getRoot () const { return root; }

private:
	KpxDirectMonitoringRoot* root = nullptr;     ///< counted
	KpxDirectMonitoringGainNode* node = nullptr; ///< counted; a child of root
};
