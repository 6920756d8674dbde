// Hardware monitoring through the device layer: the nodes that model the
// mixer's stages on the way from a device input port to a device output
// port, and the root that owns them with the matrix's manager.
//
// Connections. A connection is one path from a device input port to a
// device output port. Its contribution to the matrix cell of the two ports
// is the product of the gains of every stage it passes; a cell is the sum of
// the contributions of its connections. A stage at gain 0 blocks its paths:
// while blocked a connection holds the product of the non-zero gains seen so
// far (heldValue) and counts its blocking stages (blockCount); when the last
// one opens, the held product becomes its contribution and is added to the
// cell. A stage change moves exactly its own connections' contributions.
//
// Streams. Paths are built from the device outputs backwards: the caller
// hands each node the streams that leave it (one per output speaker) and
// gets back the streams that enter it (one per input speaker); adoption
// counts the node as a stage of gain 0, so after a build the caller applies
// the nodes' gains (applyStoredGains). Once the input ports are set on the
// connections that reach a device input, every node drops the connections
// that got none.
//
// The walk. Where a channel's signal reaches ports that monitor per speaker
// (IKpxDirectMonitoringPort) is also computed by walking the same nodes'
// gains (KpxDirectMonitoringGainNode::route, KpxDirectMonitoringPannerNode::
// routeSpeakers): a list of targets, each an output speaker with the path's
// gain and its ports.
//
// Main thread. Each cell read and write takes the manager's lock by itself.
#pragma once

#include "core/iptr.h"
#include "engine/devicelayer/ikpxdirectmonitoring.h"
#include "objects/cmobject.h"

#include <algorithm>
#include <vector>

class ASpeakerArrangement;
class IKpxDirectMonitoringDevice;
class KpxDirectMonitoringManager;
class TGTransport;

/** One output speaker the walk reaches: the path's gain and the ports. */
struct KpxDirectMonitoringTarget
{
	int32 speaker = 0;
	float gain = 1.0f;
	std::vector<IPtr<IKpxDirectMonitoringPort>> ports;
};
using KpxDirectMonitoringTargets = std::vector<KpxDirectMonitoringTarget>;

//------------------------------------------------------------------------
/** One path from a device input port to a device output port. */
class KpxDirectMonitoringConnection : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringConnection, CmObject)

	KpxDirectMonitoringConnection () = default;
	KpxDirectMonitoringConnection (const KpxDirectMonitoringConnection&) = delete;

	/** Holds a reference to the port; the previous one is released. */
	void setInputPort (FUnknown* port) { inputPort = IPtr<FUnknown>::share (port); }
	void setOutputPort (FUnknown* port) { outputPort = IPtr<FUnknown>::share (port); }
	FUnknown* getInputPort () const { return inputPort.get (); }
	FUnknown* getOutputPort () const { return outputPort.get (); }
	bool isLive () const { return blockCount == 0; }

	float contribution = 0.f; ///< added to the cell while live
	float heldValue = 1.f;    ///< while blocked: the product of the non-zero gains
	int32 blockCount = 0;     ///< stages at gain 0 on the path

private:
	IPtr<FUnknown> inputPort;
	IPtr<FUnknown> outputPort;
};
using KpxDirectMonitoringConnections = std::vector<IPtr<KpxDirectMonitoringConnection>>;

/** The connections leaving or entering a stage on one speaker. */
class KpxDirectMonitoringStream : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringStream, CmObject)

	explicit KpxDirectMonitoringStream (int32 speaker = 0) : speaker (speaker) {}
	KpxDirectMonitoringStream (const KpxDirectMonitoringStream&) = delete;

	/** Speakers compare by key: the type's absolute value, type 0 as 1. */
	static int32 keyOf (int32 speakerType) { return speakerType == 0 ? 1 : std::abs (speakerType); }
	int32 getKey () const { return keyOf (speaker); }

	int32 speaker;
	KpxDirectMonitoringConnections connections;
};
using KpxDirectMonitoringStreams = std::vector<IPtr<KpxDirectMonitoringStream>>;

//------------------------------------------------------------------------
/** A stage of the mixer on the monitoring paths. */
class KpxDirectMonitoringNode : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringNode, CmObject)

	KpxDirectMonitoringNode () = default;
	KpxDirectMonitoringNode (const KpxDirectMonitoringNode&) = delete;

	/** Takes the streams leaving the node and appends those entering it;
	 * adopts every connection it passes on (blocking it as a stage of gain
	 * 0). Called once per input speaker (an arrangement of that one speaker)
	 * when acceptsWholeArrangement is false. */
	virtual void buildStreams (const ASpeakerArrangement& input, const ASpeakerArrangement& output,
	                           const KpxDirectMonitoringStreams& downstream, KpxDirectMonitoringStreams& upstream) = 0;
	/** Forgets the connections that got no input port. */
	virtual void dropUnroutedConnections () = 0;
	virtual bool acceptsWholeArrangement () const { return true; }
	/** After a build: applies the stored gains to the adopted connections, as
	 * the stage setting them from 0. */
	virtual void applyStoredGains () = 0;
	/** Forgets every connection (before the graph is built anew; the matrix
	 * was reset, so no cell holds their contributions). */
	virtual void clearConnections () = 0;
	/** Every connection the node holds, for tests and status. */
	virtual int32 countConnections () const = 0;
	/** Takes the node's contributions out of the cells and forgets its
	 * connections (the stage goes; the gains stay stored). */
	virtual void withdraw () = 0;

	/** Borrowed; set and cleared by the root. */
	void setManager (KpxDirectMonitoringManager* value) { manager = value; }
	KpxDirectMonitoringManager* getManager () const { return manager; }

	/** Asks for the gains to be applied again (counted for the stage's tests). */
	void refresh () { refreshes++; }
	int32 countRefreshes () const { return refreshes; }

protected:
	/** Adoption: the connection is blocked by this stage, joins the list
	 * and the upstream stream. */
	static void adopt (KpxDirectMonitoringConnection* connection, KpxDirectMonitoringConnections& list,
	                   KpxDirectMonitoringStream& upstream);
	/** Moves the list's contributions from the stage gain c to g (the
	 * products in double, stored as float), writing the cells through the
	 * manager. */
	void applyGainChange (KpxDirectMonitoringConnections& list, float c, float g);
	static void dropUnrouted (KpxDirectMonitoringConnections& list);
	/** Appends the stream when it holds a connection. */
	static void appendFilled (IPtr<KpxDirectMonitoringStream> stream, KpxDirectMonitoringStreams& upstream);

	KpxDirectMonitoringManager* manager = nullptr;

private:
	void moveCell (const KpxDirectMonitoringConnection& connection, double remove, double add);
	int32 refreshes = 0;
};

/** A stage of one gain: a channel's fader or monitoring switch, a send's
 * level, an input filter's gain. */
class KpxDirectMonitoringGainNode : public KpxDirectMonitoringNode
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringGainNode, KpxDirectMonitoringNode)

	KpxDirectMonitoringGainNode () = default;

	void buildStreams (const ASpeakerArrangement& input, const ASpeakerArrangement& output,
	                   const KpxDirectMonitoringStreams& downstream, KpxDirectMonitoringStreams& upstream) override;
	void dropUnroutedConnections () override { dropUnrouted (connections); }
	void applyStoredGains () override { applyGainChange (connections, 0.f, gain); }
	void clearConnections () override { connections.clear (); }
	int32 countConnections () const override { return int32 (connections.size ()); }
	void withdraw () override
	{
		applyGainChange (connections, gain, 0.f);
		connections.clear ();
	}

	/** Moves the node's connections to the new gain and stores it. */
	void setGain (float value)
	{
		applyGainChange (connections, gain, value);
		gain = value;
	}
	float getGain () const { return gain; }
	/** The walk: the targets behind the node through its gain, appended. */
	void route (const KpxDirectMonitoringTargets& in, KpxDirectMonitoringTargets& out) const
	{
		for (const KpxDirectMonitoringTarget& target : in)
		{
			out.push_back (target);
			out.back ().gain *= gain;
		}
	}

private:
	KpxDirectMonitoringConnections connections;
	float gain = 0.f;
};

/** A panner's stage: its gains from input to output speakers. */
class KpxDirectMonitoringPannerNode : public KpxDirectMonitoringNode
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringPannerNode, KpxDirectMonitoringNode)

	/** The gains in the class's order; a count the class does not take does
	 * nothing. */
	virtual void setParameters (const float* values, int32 count) = 0;
	virtual int32 getParameterCount () const { return 0; }
	/** The stored gain at a position of that order; 0 outside it. */
	virtual float getParameter (int32 index) const = 0;
	/** The walk's gain from input speaker i to output speaker j of an output
	 * arrangement of that many speakers; 0 outside the node. */
	virtual float gainOf (int32 input, int32 output, int32 outputs) const
	{
		return output < outputs ? getParameter (input * outputs + output) : 0.f;
	}
	/** The walk: for every input speaker and every target of an output
	 * speaker, that target through the speaker pair's gain; a target outside
	 * the output arrangement is passed over. Appended to out. */
	void routeSpeakers (const ASpeakerArrangement& input, const ASpeakerArrangement& output,
	                    const KpxDirectMonitoringTargets& in, KpxDirectMonitoringTargets& out) const;

protected:
	/** Applies a value to a list and stores it. */
	void applyValue (KpxDirectMonitoringConnections& list, float& stored, float value)
	{
		applyGainChange (list, stored, value);
		stored = value;
	}
};

/** Mono onto a pair: the left and the right gain. */
class KpxDirectMonitoringMonoBalanceNode : public KpxDirectMonitoringPannerNode
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringMonoBalanceNode, KpxDirectMonitoringPannerNode)

	void buildStreams (const ASpeakerArrangement& input, const ASpeakerArrangement& output,
	                   const KpxDirectMonitoringStreams& downstream, KpxDirectMonitoringStreams& upstream) override;
	void dropUnroutedConnections () override;
	void applyStoredGains () override;
	void clearConnections () override;
	int32 countConnections () const override;
	void withdraw () override;
	/** Exactly 2: left, right. */
	void setParameters (const float* values, int32 count) override;
	int32 getParameterCount () const override { return 2; }
	float getParameter (int32 index) const override
	{
		return index == 0 ? leftGain : index == 1 ? rightGain : 0.f;
	}

protected:
	KpxDirectMonitoringConnections leftConnections;
	KpxDirectMonitoringConnections rightConnections;
	float leftGain = 0.f;
	float rightGain = 0.f;
};

/** Stereo balance: each side stays on its own speaker at its own gain. */
class KpxDirectMonitoringStereoBalanceNode : public KpxDirectMonitoringMonoBalanceNode
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringStereoBalanceNode, KpxDirectMonitoringMonoBalanceNode)

	void buildStreams (const ASpeakerArrangement& input, const ASpeakerArrangement& output,
	                   const KpxDirectMonitoringStreams& downstream, KpxDirectMonitoringStreams& upstream) override;
	float gainOf (int32 input, int32 output, int32 outputs) const override
	{
		return input == output ? getParameter (input) : 0.f;
	}
};

/** Two inputs each panned onto a pair: first to left, first to right,
 * second to left, second to right. Built per input speaker. */
class KpxDirectMonitoringDualStereoNode : public KpxDirectMonitoringMonoBalanceNode
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringDualStereoNode, KpxDirectMonitoringMonoBalanceNode)

	/** Speakers 0 and 1 of the arrangement are the first and second input. */
	explicit KpxDirectMonitoringDualStereoNode (const ASpeakerArrangement& inputs);

	void buildStreams (const ASpeakerArrangement& input, const ASpeakerArrangement& output,
	                   const KpxDirectMonitoringStreams& downstream, KpxDirectMonitoringStreams& upstream) override;
	void dropUnroutedConnections () override;
	bool acceptsWholeArrangement () const override { return false; }
	void applyStoredGains () override;
	void clearConnections () override;
	int32 countConnections () const override;
	void withdraw () override;
	/** Exactly 4. */
	void setParameters (const float* values, int32 count) override;
	int32 getParameterCount () const override { return 4; }
	float getParameter (int32 index) const override
	{
		return index < 2 ? KpxDirectMonitoringMonoBalanceNode::getParameter (index)
		       : index == 2 ? secondLeftGain
		       : index == 3 ? secondRightGain
		                    : 0.f;
	}

private:
	int32 firstInput = 0;
	int32 secondInput = 0;
	KpxDirectMonitoringConnections secondLeftConnections;
	KpxDirectMonitoringConnections secondRightConnections;
	float secondLeftGain = 0.f;
	float secondRightGain = 0.f;
};

/** A table of inputs by outputs, filled by a surround or downmix panner;
 * a whole table reaches the device in one timer step. */
class KpxDirectMonitoringMixNode : public KpxDirectMonitoringPannerNode
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringMixNode, KpxDirectMonitoringPannerNode)

	/** Copies both; either without a speaker: no table. */
	KpxDirectMonitoringMixNode (const ASpeakerArrangement& input, const ASpeakerArrangement& output);
	~KpxDirectMonitoringMixNode () override;

	void buildStreams (const ASpeakerArrangement& input, const ASpeakerArrangement& output,
	                   const KpxDirectMonitoringStreams& downstream, KpxDirectMonitoringStreams& upstream) override;
	void dropUnroutedConnections () override;
	bool acceptsWholeArrangement () const override { return false; }
	void applyStoredGains () override;
	void clearConnections () override;
	int32 countConnections () const override;
	void withdraw () override;
	/** Input-major; values beyond the table are ignored, missing ones keep
	 * their gains. */
	void setParameters (const float* values, int32 count) override;
	int32 getParameterCount () const override { return int32 (gains.size ()); }
	float getParameter (int32 index) const override
	{
		return index >= 0 && index < int32 (gains.size ()) ? gains[size_t (index)] : 0.f;
	}

private:
	ASpeakerArrangement* inputArrangement;
	ASpeakerArrangement* outputArrangement;
	int32 inputs = 0;
	int32 outputs = 0;
	std::vector<KpxDirectMonitoringConnections> lists; ///< [input][output]
	std::vector<float> gains;                          ///< [input][output]
};

//------------------------------------------------------------------------
/** The mixer's root of the nodes and owner of the matrix's manager. */
class KpxDirectMonitoringRoot : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxDirectMonitoringRoot, CmObject)

	/** Creates the manager over the device layer (null: nothing is sent),
	 * stepped by the transport's timer (null: by the caller). */
	explicit KpxDirectMonitoringRoot (IKpxDirectMonitoringDevice* device = nullptr, TGTransport* transport = nullptr);
	~KpxDirectMonitoringRoot () override;
	KpxDirectMonitoringRoot (const KpxDirectMonitoringRoot&) = delete;

	/** Null: nothing. Gives the node the manager; the list holds a reference. */
	void addNode (KpxDirectMonitoringNode* node);
	/** Null: nothing. Takes its contributions out of the cells, clears its
	 * manager and releases the list's reference. */
	void removeNode (KpxDirectMonitoringNode* node);
	bool hasNode (const KpxDirectMonitoringNode* node) const
	{
		return std::find (nodes.begin (), nodes.end (), node) != nodes.end ();
	}
	int32 countNodes () const { return int32 (nodes.size ()); }
	KpxDirectMonitoringNode* getNode (int32 index) const
	{
		return index >= 0 && index < countNodes () ? nodes[size_t (index)].get () : nullptr;
	}
	/** Drops every node. */
	void tearDown ();

	void suspendUpdates (bool suspend);
	/** A new matrix of the device's ports; the manager becomes active. */
	void rebuildMatrix ();
	/** Silences the device, performs the queued engine switches; suspended. */
	void reset ();
	KpxDirectMonitoringManager* getManager () const { return manager; }

	/** A batch of gain changes: sent together after the last close. */
	void openUpdate () { suspendUpdates (true); }
	void closeUpdate ()
	{
		suspendUpdates (false);
		updates++;
	}
	int32 countUpdates () const { return updates; }

private:
	std::vector<IPtr<KpxDirectMonitoringNode>> nodes;
	KpxDirectMonitoringManager* manager; ///< owned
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
		node = new KpxDirectMonitoringGainNode;
		root->addNode (node);
		node->setGain (gain);
	}
	void detach ()
	{
		if (node)
		{
			root->removeNode (node);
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
	KpxDirectMonitoringGainNode* node = nullptr; ///< counted; a node of root
};
