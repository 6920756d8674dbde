/*
 * Drives the direct monitoring nodes by hand and reads the outcome from the manager's matrix, one
 * cell per pair of input and output port. Paths are built from the output end: a node's
 * buildStreams() takes the streams of the stage after it and fills those for the stage before it.
 * Routing then puts an input port on the streams that came out last, and from there a gain set on
 * a node shows in the cell. The counting device tells a cell that was sent from one that was left
 * alone.
 */
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxdirectmonitoringmanager.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fobject.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

/** The device layer: how many cells were sent. */
struct CountingDevice : IKpxDirectMonitoringDevice
{
	// Grows with each cell sent. The tests save it and compare the difference, so whatever was
	// sent earlier does not matter.
	int32 sent = 0;
	void setDirectMonitoringGain (FUnknown*, FUnknown*, float) override { sent++; }
	double commitDirectMonitoring () override { return 0; }
};

/** A root whose manager is active on a matrix of two inputs by two outputs. */
struct NodesRig
{
	// Declared before the root, which gets its address: members are destroyed in reverse order, so
	// the device is still there when the rig lets go of the root.
	CountingDevice device;
	IPtr<KpxDirectMonitoringRoot> root = adoptPtr (new KpxDirectMonitoringRoot (&device));
	// Plain objects that serve as ports by identity alone; four separate objects give four
	// different ports.
	IPtr<FUnknown> in1 = port (), in2 = port (), out1 = port (), out2 = port ();
	ASpeakerArrangement mono {ASpeakerArrangement::kMonoType};
	ASpeakerArrangement stereo {ASpeakerArrangement::kStereo};

	// Two inputs by two outputs make four cells, the number the reset test counts on.
	NodesRig () { root->getManager ()->buildMatrix ({in1, in2}, {out1, out2}); }
	static IPtr<FUnknown> port () { return IPtr<FUnknown>::adopt (static_cast<FUnknown*> (new FObject)); }

	// Takes over the reference that comes with new. The returned pointer keeps the node alive for
	// the test even after the root has removed it.
	template <class Node> IPtr<Node> add (Node* node)
	{
		auto held = IPtr<Node>::adopt (node);
		root->addNode (node);
		return held;
	}
	/** A stream of one speaker with a new connection to the output port. */
	static KpxDirectMonitoringStreams toOutput (int32 speaker, FUnknown* output)
	{
		auto stream = IPtr<KpxDirectMonitoringStream>::adopt (new KpxDirectMonitoringStream (speaker));
		// The input port stays unset until route() is called on the finished streams.
		auto connection = IPtr<KpxDirectMonitoringConnection>::adopt (new KpxDirectMonitoringConnection);
		connection->setOutputPort (output);
		stream->connections.push_back (connection);
		return {stream};
	}
	// Gives all connections of these streams the same input. A mono stream that fans out to two
	// outputs thus fills two cells of one input.
	static void route (const KpxDirectMonitoringStreams& streams, FUnknown* input)
	{
		for (const IPtr<KpxDirectMonitoringStream>& stream : streams)
			for (const IPtr<KpxDirectMonitoringConnection>& connection : stream->connections)
				connection->setInputPort (input);
	}
	float cell (FUnknown* input, FUnknown* output) { return root->getManager ()->getCell (input, output); }
	int32 speaker (const ASpeakerArrangement& arrangement, int32 i) { return arrangement.getSpeakerType (i); }
};

} // namespace

// The cell holds the product of the three gains, and 0 as long as one stage is at 0. The single
// connection made for the output passes through all three stages, which is why its blockCount
// reads 3 before a gain is set.
TEST (DirectMonitoringNodes, ThreeStagesContributeTheirProductOnlyWhileNoneIsClosed)
{
	NodesRig rig;
	const int32 mono = rig.speaker (rig.mono, 0);
	// Built from the output backwards: third, second, first.
	auto third = rig.add (new KpxDirectMonitoringGainNode);
	auto second = rig.add (new KpxDirectMonitoringGainNode);
	auto first = rig.add (new KpxDirectMonitoringGainNode);
	KpxDirectMonitoringStreams a, b, c;
	// The chain runs a, b, c: each call takes the streams the previous one filled, so c is the
	// input end and the one to route.
	third->buildStreams (rig.mono, rig.mono, NodesRig::toOutput (mono, rig.out1.get ()), a);
	second->buildStreams (rig.mono, rig.mono, a, b);
	first->buildStreams (rig.mono, rig.mono, b, c);
	ASSERT_EQ (c.size (), 1u);
	NodesRig::route (c, rig.in1.get ());
	EXPECT_EQ (c[0]->connections[0]->blockCount, 3) << "every adopting stage starts closed";

	first->setGain (0.5f);
	second->setGain (1.f);
	EXPECT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 0.f) << "the third stage is closed";
	// The gains set while this stage was closed were kept: 0.5 * 1 * 1 = 0.5.
	third->setGain (1.f);
	EXPECT_FLOAT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 0.5f);
	first->setGain (0.f);
	EXPECT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 0.f);
	// Reopening uses the new gain, 0.25 * 1 * 1, with nothing left over from the 0.5 before the
	// stage was closed.
	first->setGain (0.25f);
	EXPECT_FLOAT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 0.25f);
	// 0.25 * 2 * 1 = 0.5; a gain above 1 is not clamped.
	second->setGain (2.f);
	EXPECT_FLOAT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 0.5f) << "a live path scales";

	// The same gain again sends nothing.
	const int32 sent = rig.device.sent;
	second->setGain (2.f);
	EXPECT_EQ (rig.device.sent, sent);
	// Another cell is untouched.
	EXPECT_EQ (rig.cell (rig.in2.get (), rig.out1.get ()), 0.f);
}

// Two connections with the same pair of ports share one cell, which holds the sum of their
// products. Closing or removing one path must subtract its share only.
TEST (DirectMonitoringNodes, PathsBetweenTheSamePortsAddUpInOneCell)
{
	NodesRig rig;
	const int32 mono = rig.speaker (rig.mono, 0);
	auto fader = rig.add (new KpxDirectMonitoringGainNode);
	auto one = rig.add (new KpxDirectMonitoringGainNode);
	auto other = rig.add (new KpxDirectMonitoringGainNode);
	KpxDirectMonitoringStreams faded, x, y;
	fader->buildStreams (rig.mono, rig.mono, NodesRig::toOutput (mono, rig.out2.get ()), faded);
	// Two sources reach the fader: two connections to the same ports.
	one->buildStreams (rig.mono, rig.mono, faded, x);
	// This path starts from a fresh connection to the same output and has one stage of its own;
	// the fader's gain does not act on it.
	KpxDirectMonitoringStreams second = NodesRig::toOutput (mono, rig.out2.get ());
	other->buildStreams (rig.mono, rig.mono, second, y);
	NodesRig::route (x, rig.in1.get ());
	NodesRig::route (y, rig.in1.get ());
	fader->setGain (1.f);
	one->setGain (0.5f);
	other->setGain (0.25f);
	// 1 * 0.5 through the fader plus 0.25 beside it.
	EXPECT_FLOAT_EQ (rig.cell (rig.in1.get (), rig.out2.get ()), 0.75f);
	one->setGain (0.f);
	EXPECT_FLOAT_EQ (rig.cell (rig.in1.get (), rig.out2.get ()), 0.25f) << "the other path's value stays";
	EXPECT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 0.f);
	// A stage that goes takes its paths out of the device.
	one->setGain (0.5f);
	// The first path is open again, so the cell stood at 0.5 + 0.25 before this call and keeps 0.5
	// after it.
	rig.root->removeNode (other.get ());
	EXPECT_FLOAT_EQ (rig.cell (rig.in1.get (), rig.out2.get ()), 0.5f);
	EXPECT_EQ (other->countConnections (), 0);
	EXPECT_EQ (other->getGain (), 0.25f) << "its gain stays stored";
}

TEST (DirectMonitoringNodes, PannersTakeTheirParametersInTheirOwnOrder)
{
	NodesRig rig;
	const int32 left = rig.speaker (rig.stereo, 0), right = rig.speaker (rig.stereo, 1);
	// Each call makes new connections, left to the first output and right to the second, so no two
	// nodes or builds share one.
	auto bothSides = [&] {
		KpxDirectMonitoringStreams out = NodesRig::toOutput (left, rig.out1.get ());
		KpxDirectMonitoringStreams more = NodesRig::toOutput (right, rig.out2.get ());
		out.insert (out.end (), more.begin (), more.end ());
		return out;
	};

	// Mono balance: exactly two values; three are ignored.
	{
		auto balance = rig.add (new KpxDirectMonitoringMonoBalanceNode);
		KpxDirectMonitoringStreams up;
		balance->buildStreams (rig.mono, rig.stereo, bothSides (), up);
		// One mono input gives one stream, with a connection for each side.
		ASSERT_EQ (up.size (), 1u);
		EXPECT_EQ (up[0]->connections.size (), 2u);
		NodesRig::route (up, rig.in1.get ());
		// A wrong count is refused as a whole: the first parameter stays 0 and does not become
		// 0.9.
		const float three[] = {0.9f, 0.8f, 0.7f};
		balance->setParameters (three, 3);
		EXPECT_EQ (balance->getParameter (0), 0.f);
		const float two[] = {0.75f, 0.25f};
		balance->setParameters (two, 2);
		EXPECT_FLOAT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 0.75f);
		EXPECT_FLOAT_EQ (rig.cell (rig.in1.get (), rig.out2.get ()), 0.25f);
		balance->setParameters (two + 1, 0);
		// Brings both sides back to 0, because the mix below writes to the same cells of the first
		// input and its values would otherwise add to these.
		const float off[] = {0.f, 0.f};
		balance->setParameters (off, 2);
		EXPECT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 0.f);
	}

	// Mix of 2 by 2 given 3 values: in-0 to out-0, in-0 to out-1, in-1 to
	// out-0 set, in-1 to out-1 left; sent together after the batch.
	{
		// Parameters run input by input, index = input * 2 + output. Index 2 is therefore the
		// second input to the first output, 0.125 below.
		auto mix = rig.add (new KpxDirectMonitoringMixNode (rig.stereo, rig.stereo));
		EXPECT_FALSE (mix->acceptsWholeArrangement ());
		KpxDirectMonitoringStreams fromLeft, fromRight;
		ASpeakerArrangement first, second;
		first.addSpeaker (left);
		second.addSpeaker (right);
		// One build per input speaker, into separate streams, so that each side can be routed to
		// its own device input.
		mix->buildStreams (first, rig.stereo, bothSides (), fromLeft);
		mix->buildStreams (second, rig.stereo, bothSides (), fromRight);
		NodesRig::route (fromLeft, rig.in1.get ());
		NodesRig::route (fromRight, rig.in2.get ());
		const float values[] = {0.5f, 0.25f, 0.125f};
		mix->setParameters (values, 3);
		EXPECT_EQ (mix->getParameterCount (), 4);
		EXPECT_FLOAT_EQ (mix->getParameter (2), 0.125f);
		EXPECT_EQ (mix->getParameter (3), 0.f);
		EXPECT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 0.f) << "the batch waits for the timer";
		// Three and not four: the last parameter was not given and its cell stays at 0.
		EXPECT_EQ (rig.root->getManager ()->countPendingGains (), 3);
		rig.root->getManager ()->wake (1.0);
		EXPECT_FLOAT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 0.5f);
		EXPECT_FLOAT_EQ (rig.cell (rig.in1.get (), rig.out2.get ()), 0.25f);
		EXPECT_FLOAT_EQ (rig.cell (rig.in2.get (), rig.out1.get ()), 0.125f);
		EXPECT_EQ (rig.cell (rig.in2.get (), rig.out2.get ()), 0.f);
	}

	// Dual stereo for a speaker that is neither of its inputs: nothing.
	{
		auto dual = rig.add (new KpxDirectMonitoringDualStereoNode (rig.stereo));
		ASpeakerArrangement centre;
		// The third speaker of 5.1, which a stereo arrangement does not contain.
		centre.addSpeaker (rig.speaker (ASpeakerArrangement (ASpeakerArrangement::k51), 2));
		KpxDirectMonitoringStreams up;
		dual->buildStreams (centre, rig.stereo, bothSides (), up);
		EXPECT_TRUE (up.empty ());
		EXPECT_EQ (dual->countConnections (), 0);
	}
}

// A stereo balance with only its left side routed: the right side's connection has to go, and its
// gain must cause no traffic to the device.
TEST (DirectMonitoringNodes, UnroutedConnectionsAreDroppedAndNeverReachTheMatrix)
{
	NodesRig rig;
	const int32 left = rig.speaker (rig.stereo, 0), right = rig.speaker (rig.stereo, 1);
	auto balance = rig.add (new KpxDirectMonitoringStereoBalanceNode);
	KpxDirectMonitoringStreams out = NodesRig::toOutput (left, rig.out1.get ());
	KpxDirectMonitoringStreams more = NodesRig::toOutput (right, rig.out2.get ());
	out.insert (out.end (), more.begin (), more.end ());
	KpxDirectMonitoringStreams up;
	balance->buildStreams (rig.stereo, rig.stereo, out, up);
	ASSERT_EQ (up.size (), 2u);
	NodesRig::route ({up[0]}, rig.in1.get ()); // the right side reaches no device input
	// Comes after routing, since a connection still without an input port at this point is
	// dropped; two connections become one.
	balance->dropUnroutedConnections ();
	EXPECT_EQ (balance->countConnections (), 1);
	const int32 sent = rig.device.sent;
	const float gains[] = {1.f, 1.f};
	balance->setParameters (gains, 2);
	EXPECT_FLOAT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 1.f);
	EXPECT_EQ (rig.cell (rig.in1.get (), rig.out2.get ()), 0.f);
	EXPECT_EQ (rig.device.sent, sent + 1) << "only the routed path's cell";
}

TEST (DirectMonitoringNodes, TheRootLendsItsManagerToItsNodes)
{
	NodesRig rig;
	// Not added through the rig, because the test checks the node's manager at each step. This
	// pointer keeps the node alive after its removal.
	auto node = IPtr<KpxDirectMonitoringGainNode>::adopt (new KpxDirectMonitoringGainNode);
	// Null is ignored both ways, and adding the same node twice below counts once.
	rig.root->addNode (nullptr);
	rig.root->removeNode (nullptr);
	EXPECT_EQ (rig.root->countNodes (), 0);
	rig.root->addNode (node.get ());
	rig.root->addNode (node.get ());
	EXPECT_EQ (rig.root->countNodes (), 1);
	EXPECT_EQ (node->getManager (), rig.root->getManager ());
	rig.root->removeNode (node.get ());
	EXPECT_EQ (node->getManager (), nullptr);
	EXPECT_FALSE (rig.root->hasNode (node.get ()));
	// A node without a manager keeps its state and writes no cell.
	node->setGain (1.f);
	EXPECT_EQ (node->getGain (), 1.f);

	// Suspended, changes wait; a reset silences every cell and leaves the
	// manager without a matrix (gains then read 0 and are ignored).
	rig.root->suspendUpdates (true);
	rig.root->getManager ()->setGain (rig.in1.get (), rig.out1.get (), 0.5f);
	EXPECT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 0.f);
	rig.root->suspendUpdates (false);
	// The value set during the suspension was kept, and it is in the cell once updates are allowed
	// and the timer has run.
	rig.root->getManager ()->wake (1.0);
	EXPECT_FLOAT_EQ (rig.cell (rig.in1.get (), rig.out1.get ()), 0.5f);
	const int32 sent = rig.device.sent;
	rig.root->reset ();
	// Two by two cells, of which only one was at 0.5.
	EXPECT_EQ (rig.device.sent, sent + 4) << "every cell, even those at 0";
	EXPECT_FALSE (rig.root->getManager ()->hasMatrix ());
	rig.root->getManager ()->setGain (rig.in1.get (), rig.out1.get (), 0.5f);
	EXPECT_EQ (rig.root->getManager ()->getGain (rig.in1.get (), rig.out1.get ()), 0.f);
}
