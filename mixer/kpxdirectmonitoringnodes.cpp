// The direct-monitoring nodes and their root (kpxdirectmonitoring.h).
// Main thread.
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxdirectmonitoringmanager.h"

#include "audioformats/streams/aspeakerarrangement.h"

// Turns the gains of the mixer's stages into cells of the hardware monitoring matrix. Paths are
// built from the outputs back towards the inputs: buildStreams takes the streams behind a node,
// files their connections in lists by the gain that applies to them, and passes the same
// connection objects on in new streams. A connection thus gathers the product of the gains on its
// path, and that product is its share of one matrix cell. Adoption blocks a connection once per
// node and applyStoredGains lifts the blocks, so a path stays out of the matrix while a node on it
// is at 0. The root owns the manager that the nodes only point to, and detaches them before it
// goes.
DEFINE_ABSTRACT_FCLASS (KpxDirectMonitoringConnection, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxDirectMonitoringStream, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxDirectMonitoringNode, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxDirectMonitoringGainNode, &KpxDirectMonitoringNode::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxDirectMonitoringPannerNode, &KpxDirectMonitoringNode::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxDirectMonitoringMonoBalanceNode, &KpxDirectMonitoringPannerNode::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxDirectMonitoringStereoBalanceNode, &KpxDirectMonitoringMonoBalanceNode::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxDirectMonitoringDualStereoNode, &KpxDirectMonitoringMonoBalanceNode::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxDirectMonitoringMixNode, &KpxDirectMonitoringPannerNode::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxDirectMonitoringRoot, &CmObject::metaClass, 1);

namespace
{
// The key of the speaker at a position, or -1 past the end: a one-speaker output has -1 as its
// right key.
int32 keyAt (const ASpeakerArrangement& arrangement, int32 index)
{
	return index < arrangement.countSpeakers () ? KpxDirectMonitoringStream::keyOf (arrangement.getSpeakerType (index))
	                                            : -1;
}

// A position past the end gives a stream of speaker 0, not null, so callers can adopt into the
// result without a check.
IPtr<KpxDirectMonitoringStream> streamAt (const ASpeakerArrangement& arrangement, int32 index)
{
	return IPtr<KpxDirectMonitoringStream>::adopt (
	    new KpxDirectMonitoringStream (index < arrangement.countSpeakers () ? arrangement.getSpeakerType (index) : 0));
}
} // namespace

//------------------------------------------------------------------------
// Node
//------------------------------------------------------------------------
void KpxDirectMonitoringNode::adopt (KpxDirectMonitoringConnection* connection, KpxDirectMonitoringConnections& list,
                                     KpxDirectMonitoringStream& upstream)
{
	if (!connection)
		return;
	// One block per adopting node: the connection counts as muted by this node until
	// applyStoredGains brings in a gain other than 0. A path through three nodes starts with three
	// blocks.
	connection->blockCount++;
	// The node's list and the upstream stream share one object, so a gain change in this node is
	// seen by the nodes further up that adopt it later.
	list.push_back (IPtr<KpxDirectMonitoringConnection>::share (connection));
	upstream.connections.push_back (IPtr<KpxDirectMonitoringConnection>::share (connection));
}

void KpxDirectMonitoringNode::appendFilled (IPtr<KpxDirectMonitoringStream> stream,
                                            KpxDirectMonitoringStreams& upstream)
{
	// A stream without connections is left out, so the stages further up get no stream for a
	// speaker that leads nowhere.
	if (stream && !stream->connections.empty ())
		upstream.push_back (std::move (stream));
}

void KpxDirectMonitoringNode::dropUnrouted (KpxDirectMonitoringConnections& list)
{
	// A connection without an input port has no matrix row. Only this list's reference goes; other
	// holders of the connection keep theirs.
	list.erase (std::remove_if (list.begin (), list.end (),
	                            [] (const IPtr<KpxDirectMonitoringConnection>& c) { return !c->getInputPort (); }),
	            list.end ());
}

void KpxDirectMonitoringNode::moveCell (const KpxDirectMonitoringConnection& connection, double remove, double add)
{
	// No manager or no ports: the path does not reach the matrix.
	FUnknown* input = connection.getInputPort ();
	FUnknown* output = connection.getOutputPort ();
	if (!manager || !input || !output)
		return;
	// A cell is the sum of several paths, so only this path's share is exchanged: with paths of
	// 0.5 and 0.25 the cell is 0.75, and muting the second gives 0.75 - 0.25 + 0 = 0.5. getGain
	// answers the newest queued value, so successive moves of one cell add up even while updates
	// are suspended.
	const double value = double (manager->getGain (input, output)) - remove + add;
	manager->setGain (input, output, float (value));
}

void KpxDirectMonitoringNode::applyGainChange (KpxDirectMonitoringConnections& list, float c, float g)
{
	// This also covers 0 to 0: a node already at 0 has its block on the connections and must not
	// add a second one, which a single later change could not lift.
	if (g == c)
		return;
	// The factor that takes the old gain c out of a product. At c = 0 the product holds nothing of
	// this node, since it was divided out when the gain went to 0, so 1 is right and no division
	// by zero arises.
	const double r = c != 0.f ? 1.0 / double (c) : 1.0;
	if (g == 0.f)
	{
		// Going to 0, the product of the other nodes' gains is kept so that the path can come
		// back. With gains 0.5 and 0.8 the contribution is 0.4; when the 0.5 goes to 0, the cell
		// loses 0.4 and heldValue becomes 0.4 / 0.5 = 0.8.
		for (const IPtr<KpxDirectMonitoringConnection>& connection : list)
		{
			// Only an unblocked connection has a share in the cell. One blocked by another node
			// has already left it, and just its held product changes.
			if (connection->blockCount == 0)
			{
				moveCell (*connection, connection->contribution, 0.0);
				connection->heldValue = connection->contribution;
				connection->contribution = 0.f;
			}
			connection->heldValue = float (double (connection->heldValue) * r);
			connection->blockCount++;
		}
		return;
	}
	// The ratio of new to old gain, or the new gain itself when coming from 0.
	const double f = double (g) * r;
	for (const IPtr<KpxDirectMonitoringConnection>& connection : list)
	{
		if (connection->blockCount > 0)
		{
			// A blocked path still follows gain changes, so it returns with the current product:
			// held at 0.8, another node's change from 0.8 to 0.4 makes it 0.4, and this node's
			// return at 0.25 makes it 0.1. Only a change from 0 lifts a block, because otherwise
			// the block belongs to another node.
			connection->heldValue = float (double (connection->heldValue) * f);
			if (c == 0.f)
				connection->blockCount--;
			if (connection->blockCount == 0)
			{
				// The last block is gone: the held product becomes the contribution and enters the
				// cell whole, with nothing to remove.
				connection->contribution = connection->heldValue;
				connection->heldValue = 1.f;
				moveCell (*connection, 0.0, connection->contribution);
			}
			continue;
		}
		// The old share must be kept for moveCell, which takes out what was last put in.
		const float old = connection->contribution;
		connection->contribution = float (double (old) * f);
		moveCell (*connection, old, connection->contribution);
	}
}

//------------------------------------------------------------------------
// Gain node
//------------------------------------------------------------------------
void KpxDirectMonitoringGainNode::buildStreams (const ASpeakerArrangement& input, const ASpeakerArrangement&,
                                                const KpxDirectMonitoringStreams& downstream,
                                                KpxDirectMonitoringStreams& upstream)
{
	// The node has one gain for all speakers, so every connection goes into one list and each
	// stream keeps its speaker.
	for (const IPtr<KpxDirectMonitoringStream>& stream : downstream)
	{
		if (!stream || !input.hasSpeaker (stream->speaker))
			continue;
		auto entering = IPtr<KpxDirectMonitoringStream>::adopt (new KpxDirectMonitoringStream (stream->speaker));
		for (const IPtr<KpxDirectMonitoringConnection>& connection : stream->connections)
			adopt (connection.get (), connections, *entering);
		upstream.push_back (std::move (entering)); // even when it holds none
	}
}

//------------------------------------------------------------------------
// Panner nodes
//------------------------------------------------------------------------
void KpxDirectMonitoringPannerNode::routeSpeakers (const ASpeakerArrangement& input, const ASpeakerArrangement& output,
                                                   const KpxDirectMonitoringTargets& in,
                                                   KpxDirectMonitoringTargets& out) const
{
	// Each input speaker is combined with each target whose speaker the output has; two inputs and
	// two such targets append four entries, grouped by input. The gains multiply: a target at 0.5
	// with a panner gain of 0.5 leaves as 0.25. out is appended to, not cleared, and must not be
	// the same vector as in, which is being iterated.
	const int32 outputs = output.countSpeakers ();
	for (int32 i = 0; i < input.countSpeakers (); i++)
		for (const KpxDirectMonitoringTarget& target : in)
		{
			const int32 j = output.indexOfSpeaker (target.speaker);
			if (j < 0)
				continue;
			out.push_back (target);
			out.back ().gain *= gainOf (i, j, outputs);
		}
}

void KpxDirectMonitoringMonoBalanceNode::buildStreams (const ASpeakerArrangement& input,
                                                       const ASpeakerArrangement& output,
                                                       const KpxDirectMonitoringStreams& downstream,
                                                       KpxDirectMonitoringStreams& upstream)
{
	// One input feeds both sides, so the connections of both go into the single entering stream,
	// while the list each one is filed in decides whether the left or the right gain scales it.
	auto entering = streamAt (input, 0);
	const int32 left = keyAt (output, 0), right = keyAt (output, 1);
	for (const IPtr<KpxDirectMonitoringStream>& stream : downstream)
	{
		const int32 key = stream ? stream->getKey () : -1;
		KpxDirectMonitoringConnections* list = key == left ? &leftConnections : key == right ? &rightConnections : nullptr;
		for (size_t i = 0; list && i < stream->connections.size (); i++)
			adopt (stream->connections[i].get (), *list, *entering);
	}
	appendFilled (std::move (entering), upstream);
}

void KpxDirectMonitoringMonoBalanceNode::dropUnroutedConnections ()
{
	dropUnrouted (leftConnections);
	dropUnrouted (rightConnections);
}

void KpxDirectMonitoringMonoBalanceNode::applyStoredGains ()
{
	// Starts from 0 because adoption left this node's block on each connection. It belongs once
	// after each build: a second call would multiply the gain in again. A stored gain of 0 leaves
	// the block standing.
	applyGainChange (leftConnections, 0.f, leftGain);
	applyGainChange (rightConnections, 0.f, rightGain);
}

void KpxDirectMonitoringMonoBalanceNode::clearConnections ()
{
	leftConnections.clear ();
	rightConnections.clear ();
}

void KpxDirectMonitoringMonoBalanceNode::withdraw ()
{
	// The shares leave the cells before the lists are emptied; afterwards the node could no longer
	// find them. The stored gains stay, and the connections stay blocked for other nodes that hold
	// them.
	applyGainChange (leftConnections, leftGain, 0.f);
	applyGainChange (rightConnections, rightGain, 0.f);
	// Named with its class so that a derived clearConnections is not called from here; a derived
	// node empties its further lists itself.
	KpxDirectMonitoringMonoBalanceNode::clearConnections ();
}

int32 KpxDirectMonitoringMonoBalanceNode::countConnections () const
{
	return int32 (leftConnections.size () + rightConnections.size ());
}

void KpxDirectMonitoringMonoBalanceNode::setParameters (const float* values, int32 count)
{
	// Exactly two values, left then right; any other count changes nothing.
	if (!values || count != 2)
		return;
	applyValue (leftConnections, leftGain, values[0]);
	applyValue (rightConnections, rightGain, values[1]);
}

void KpxDirectMonitoringStereoBalanceNode::buildStreams (const ASpeakerArrangement& input,
                                                         const ASpeakerArrangement& output,
                                                         const KpxDirectMonitoringStreams& downstream,
                                                         KpxDirectMonitoringStreams& upstream)
{
	// Unlike the mono case nothing crosses over: the first input reaches only the left output and
	// the second only the right, so each gain scales one input's path.
	auto first = streamAt (input, 0), second = streamAt (input, 1);
	const int32 left = keyAt (output, 0), right = keyAt (output, 1);
	for (const IPtr<KpxDirectMonitoringStream>& stream : downstream)
	{
		const int32 key = stream ? stream->getKey () : -1;
		if (key != left && key != right)
			continue;
		for (const IPtr<KpxDirectMonitoringConnection>& connection : stream->connections)
			adopt (connection.get (), key == left ? leftConnections : rightConnections, key == left ? *first : *second);
	}
	appendFilled (std::move (first), upstream);
	appendFilled (std::move (second), upstream);
}

KpxDirectMonitoringDualStereoNode::KpxDirectMonitoringDualStereoNode (const ASpeakerArrangement& inputs)
: firstInput (inputs.countSpeakers () > 0 ? inputs.getSpeakerType (0) : 0),
  secondInput (inputs.countSpeakers () > 1 ? inputs.getSpeakerType (1) : 0)
{
}

void KpxDirectMonitoringDualStereoNode::buildStreams (const ASpeakerArrangement& input,
                                                      const ASpeakerArrangement& output,
                                                      const KpxDirectMonitoringStreams& downstream,
                                                      KpxDirectMonitoringStreams& upstream)
{
	// Only the first speaker of input is looked at, so one call builds the paths of one input. It
	// is matched against the two speakers stored by the constructor to choose which pair of lists
	// is filled; if both are alike, the first pair wins.
	const int32 key = keyAt (input, 0);
	KpxDirectMonitoringConnections* toLeft = nullptr;
	KpxDirectMonitoringConnections* toRight = nullptr;
	if (key == KpxDirectMonitoringStream::keyOf (firstInput))
		toLeft = &leftConnections, toRight = &rightConnections;
	else if (key == KpxDirectMonitoringStream::keyOf (secondInput))
		toLeft = &secondLeftConnections, toRight = &secondRightConnections;
	if (!toLeft)
		return; // neither input: no stream
	auto entering = streamAt (input, 0);
	const int32 left = keyAt (output, 0), right = keyAt (output, 1);
	for (const IPtr<KpxDirectMonitoringStream>& stream : downstream)
	{
		const int32 out = stream ? stream->getKey () : -1;
		KpxDirectMonitoringConnections* list = out == left ? toLeft : out == right ? toRight : nullptr;
		for (size_t i = 0; list && i < stream->connections.size (); i++)
			adopt (stream->connections[i].get (), *list, *entering);
	}
	appendFilled (std::move (entering), upstream);
}

void KpxDirectMonitoringDualStereoNode::dropUnroutedConnections ()
{
	KpxDirectMonitoringMonoBalanceNode::dropUnroutedConnections ();
	dropUnrouted (secondLeftConnections);
	dropUnrouted (secondRightConnections);
}

void KpxDirectMonitoringDualStereoNode::applyStoredGains ()
{
	KpxDirectMonitoringMonoBalanceNode::applyStoredGains ();
	applyGainChange (secondLeftConnections, 0.f, secondLeftGain);
	applyGainChange (secondRightConnections, 0.f, secondRightGain);
}

void KpxDirectMonitoringDualStereoNode::clearConnections ()
{
	KpxDirectMonitoringMonoBalanceNode::clearConnections ();
	secondLeftConnections.clear ();
	secondRightConnections.clear ();
}

void KpxDirectMonitoringDualStereoNode::withdraw ()
{
	// The second pair must be withdrawn before clearConnections empties it; the base class then
	// handles the first pair.
	applyGainChange (secondLeftConnections, secondLeftGain, 0.f);
	applyGainChange (secondRightConnections, secondRightGain, 0.f);
	KpxDirectMonitoringMonoBalanceNode::withdraw ();
	clearConnections ();
}

int32 KpxDirectMonitoringDualStereoNode::countConnections () const
{
	return KpxDirectMonitoringMonoBalanceNode::countConnections () +
	       int32 (secondLeftConnections.size () + secondRightConnections.size ());
}

void KpxDirectMonitoringDualStereoNode::setParameters (const float* values, int32 count)
{
	// Four gains, in the order first input to left and right, then second input to left and right.
	if (!values || count != 4)
		return;
	applyValue (leftConnections, leftGain, values[0]);
	applyValue (rightConnections, rightGain, values[1]);
	applyValue (secondLeftConnections, secondLeftGain, values[2]);
	applyValue (secondRightConnections, secondRightGain, values[3]);
}

KpxDirectMonitoringMixNode::KpxDirectMonitoringMixNode (const ASpeakerArrangement& input,
                                                        const ASpeakerArrangement& output)
: inputArrangement (new ASpeakerArrangement (input)), outputArrangement (new ASpeakerArrangement (output))
{
	// Lists and gains are sized only when both sides have speakers. All gains start at 0, so
	// adopted paths stay blocked until setParameters raises them.
	if (input.countSpeakers () > 0 && output.countSpeakers () > 0)
	{
		inputs = input.countSpeakers ();
		outputs = output.countSpeakers ();
		lists.resize (size_t (inputs) * size_t (outputs));
		gains.assign (lists.size (), 0.f);
	}
}

KpxDirectMonitoringMixNode::~KpxDirectMonitoringMixNode ()
{
	// The constructor made these copies with new and holds them as plain pointers, so their
	// references are given back here.
	inputArrangement->release ();
	outputArrangement->release ();
}

void KpxDirectMonitoringMixNode::buildStreams (const ASpeakerArrangement& input, const ASpeakerArrangement&,
                                               const KpxDirectMonitoringStreams& downstream,
                                               KpxDirectMonitoringStreams& upstream)
{
	// One call covers one input, the first speaker of input. Row and column are looked up in the
	// arrangements the node was made with, since they fix the layout of lists and gains.
	const int32 row = input.countSpeakers () > 0 ? inputArrangement->indexOfSpeaker (input.getSpeakerType (0)) : -1;
	if (row < 0 || row >= inputs)
		return; // a speaker outside the node: no stream
	auto entering = streamAt (input, 0);
	for (const IPtr<KpxDirectMonitoringStream>& stream : downstream)
	{
		const int32 column = stream ? outputArrangement->indexOfSpeaker (stream->speaker) : -1;
		if (column < 0 || column >= outputs)
			continue;
		// Cells lie row by row: with 2 inputs and 6 outputs, row 1 and column 2 is list 1 * 6 + 2
		// = 8. setParameters takes its values in the same order.
		for (const IPtr<KpxDirectMonitoringConnection>& connection : stream->connections)
			adopt (connection.get (), lists[size_t (row) * size_t (outputs) + size_t (column)], *entering);
	}
	appendFilled (std::move (entering), upstream);
}

void KpxDirectMonitoringMixNode::dropUnroutedConnections ()
{
	for (KpxDirectMonitoringConnections& list : lists)
		dropUnrouted (list);
}

void KpxDirectMonitoringMixNode::applyStoredGains ()
{
	for (size_t i = 0; i < lists.size (); i++)
		applyGainChange (lists[i], 0.f, gains[i]);
}

void KpxDirectMonitoringMixNode::clearConnections ()
{
	for (KpxDirectMonitoringConnections& list : lists)
		list.clear ();
}

void KpxDirectMonitoringMixNode::withdraw ()
{
	// gains is left as it is, so applyStoredGains can bring the same mix back after a new build.
	for (size_t i = 0; i < lists.size (); i++)
		applyGainChange (lists[i], gains[i], 0.f);
	clearConnections ();
}

int32 KpxDirectMonitoringMixNode::countConnections () const
{
	size_t count = 0;
	for (const KpxDirectMonitoringConnections& list : lists)
		count += list.size ();
	return int32 (count);
}

void KpxDirectMonitoringMixNode::setParameters (const float* values, int32 count)
{
	if (!values || count <= 0 || gains.empty ())
		return;
	// One batch: the changed cells reach the device in one timer step.
	if (manager)
		manager->suspendUpdates (true);
	// A shorter array changes only the first cells and surplus values are ignored: 8 values for 12
	// gains leave the last 4 alone.
	const size_t n = std::min (size_t (count), gains.size ());
	for (size_t i = 0; i < n; i++)
		applyValue (lists[i], gains[i], values[i]);
	// Suspension is nested, so this must match the call above; a return in between would leave the
	// manager's updates held up.
	if (manager)
		manager->suspendUpdates (false);
}

//------------------------------------------------------------------------
// Root
//------------------------------------------------------------------------
KpxDirectMonitoringRoot::KpxDirectMonitoringRoot (IKpxDirectMonitoringDevice* device, TGTransport* transport)
: manager (new KpxDirectMonitoringManager (device, transport))
{
}

KpxDirectMonitoringRoot::~KpxDirectMonitoringRoot ()
{
	// Nodes are shared and may outlive the root, so their pointers to the manager are cleared
	// before it is deleted.
	tearDown ();
	delete manager;
}

void KpxDirectMonitoringRoot::addNode (KpxDirectMonitoringNode* node)
{
	// A node already in the list is not added twice, as removeNode erases only one entry.
	if (!node || hasNode (node))
		return;
	node->setManager (manager);
	nodes.push_back (IPtr<KpxDirectMonitoringNode>::share (node));
}

void KpxDirectMonitoringRoot::removeNode (KpxDirectMonitoringNode* node)
{
	if (!node)
		return;
	auto at = std::find (nodes.begin (), nodes.end (), node);
	if (at == nodes.end ())
		return;
	// The stage goes: its paths leave the device.
	node->withdraw ();
	// Only after withdraw: without a manager moveCell returns at once, and the node's shares would
	// remain in the cells.
	node->setManager (nullptr);
	// Last, because this may be the final reference to the node.
	nodes.erase (at);
}

void KpxDirectMonitoringRoot::tearDown ()
{
	// The list is emptied first and the nodes are kept alive by the local one until they are
	// detached. Unlike removeNode this withdraws nothing, so the matrix cells are not changed
	// here.
	std::vector<IPtr<KpxDirectMonitoringNode>> held;
	held.swap (nodes);
	for (const IPtr<KpxDirectMonitoringNode>& node : held)
		node->setManager (nullptr);
}

void KpxDirectMonitoringRoot::suspendUpdates (bool suspend)
{
	// Nested in the manager: each true needs its own false before changes flow again.
	manager->suspendUpdates (suspend);
}

void KpxDirectMonitoringRoot::rebuildMatrix ()
{
	// The new cells start at 0 while the connections keep their contributions, so the paths have
	// to be built again; otherwise the next moveCell would subtract a share that the cell no
	// longer holds.
	manager->buildMatrix ();
}

void KpxDirectMonitoringRoot::reset ()
{
	// The nodes and their connections are untouched, but until a matrix is built again the manager
	// ignores the gains they send.
	manager->reset ();
}
