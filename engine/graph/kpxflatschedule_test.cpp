#include "engine/graph/kpxflatschedule.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

using namespace EngineTest;

namespace
{
constexpr int32 kFlatFrames = 24; // a vector part and a tail

/** Buffers of one block: sources with odd values (signed zeros, values whose
 * sums round), pool buffers and a target, filled with junk before a run. */
struct FlatBlocks
{
	static constexpr int32 kBuffers = 8;
	std::vector<std::vector<float>> buffers = std::vector<std::vector<float>> (kBuffers, std::vector<float> (kFlatFrames));

	float* operator[] (int32 i) { return buffers[static_cast<size_t> (i)].data (); }
	void fill ()
	{
		for (int32 b = 0; b < kBuffers; b++)
			for (int32 i = 0; i < kFlatFrames; i++)
				buffers[size_t (b)][size_t (i)] = i % 5 == 0 ? -0.f : 1.f / static_cast<float> (3 + b * 7 + i) + b * 1e4f;
	}
};

struct FlatCase
{
	const char* name;
	/** Kernels over the blocks; buffers from index 4 on are the pool's when pooled. */
	std::function<void (KpxFlatSchedule&, FlatBlocks&, const float*)> build;
	int32 fused;
};

/** Runs a case once unfused (no pool buffer named) and once fused: the same
 * bits in every buffer the fusing does not skip (the sources and the target,
 * buffer 7). */
void runFlatCase (const FlatCase& c)
{
	SCOPED_TRACE (c.name);
	float gain = 1.5f;
	FlatBlocks plain, fused;
	KpxFlatSchedule reference, flat;
	c.build (reference, plain, &gain);
	c.build (flat, fused, &gain);
	for (int32 b = 4; b < FlatBlocks::kBuffers - 1; b++)
		flat.addPrivate (fused[b]);
	reference.finish ();
	flat.finish ();
	EXPECT_EQ (reference.countFused (), 0);
	EXPECT_EQ (flat.countFused (), c.fused);
	EXPECT_EQ (flat.countSteps (), reference.countSteps () - c.fused);
	// Twice, the gain changed between: it is read at every block.
	for (float next : {1.5f, 0.25f})
	{
		gain = next;
		plain.fill ();
		fused.fill ();
		ASSERT_TRUE (reference.run (kFlatFrames));
		ASSERT_TRUE (flat.run (kFlatFrames));
		for (int32 b : {0, 1, 2, 3, 7})
			EXPECT_EQ (0, std::memcmp (plain[b], fused[b], sizeof (float) * kFlatFrames)) << "buffer " << b;
	}
}

struct FlatScheduleTest : ::testing::Test
{
	bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	~FlatScheduleTest () override
	{
		if (madePrimitives)
			stopPrimitiveModules ();
	}
};
} // namespace

TEST_F (FlatScheduleTest, FusesOnlyWhereEverySampleStaysTheSame)
{
	// Sources 0 to 3, pool buffers 4 to 6, target 7 (not the pool's).
	const FlatCase cases[] = {
	    {"a copy scaled in place becomes one scale",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addCopy (b[0], b[4]);
		     f.addScale (b[4], b[4], g);
		     f.addScaled (b[4], b[7], nullptr);
	     },
	     1},
	    {"copies scaled in place, summed into a target not the pool's: the sum stays",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     for (int32 i = 0; i < 3; i++)
		     {
			     f.addCopy (b[i], b[4 + i]);
			     f.addScale (b[4 + i], b[4 + i], g);
		     }
		     const float* list[] = {b[4], b[5], b[6]};
		     f.addMix (list, 3, b[7]);
	     },
	     3},
	    {"a sum into a pool buffer then added out: the scales feed the sum",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addScale (b[0], b[4], g);
		     f.addScale (b[1], b[5], g);
		     const float* list[] = {b[4], b[5]};
		     f.addMix (list, 2, b[6]);
		     f.addScaled (b[6], b[7], nullptr);
	     },
	     1},
	    {"a sum in place over its first input (a merger's own buffer)",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addCopy (b[0], b[4]);
		     f.addScale (b[4], b[4], g);
		     f.addCopy (b[1], b[5]);
		     f.addScale (b[5], b[5], g);
		     const float* list[] = {b[4], b[5]};
		     f.addMix (list, 2, b[4]);
		     f.addScaled (b[4], b[7], nullptr);
	     },
	     3},
	    {"a buffer read twice stays",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addCopy (b[0], b[4]);
		     f.addScale (b[4], b[5], g);
		     f.addScaled (b[4], b[7], nullptr);
		     f.addScaled (b[5], b[7], nullptr);
	     },
	     0},
	    {"a source written between feed and reader stays",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addCopy (b[0], b[4]);
		     f.addClear (b[0]);
		     f.addScale (b[4], b[7], g);
	     },
	     0},
	    {"two gains in a row keep both roundings",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addScale (b[0], b[4], g);
		     f.addScale (b[4], b[7], g);
	     },
	     0},
	    {"feeds out of the sum's order (a schedule for workers) move to the sum, in its order",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addCopy (b[2], b[6]);
		     f.addScale (b[1], b[5], g);
		     f.addScale (b[0], b[4], g);
		     const float* list[] = {b[4], b[5], b[6]};
		     f.addMix (list, 3, b[7]);
	     },
	     3},
	    {"feeds out of the sum's order whose source is written before the sum stay",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addScale (b[1], b[5], g);
		     f.addScale (b[0], b[4], g);
		     f.addClear (b[1]);
		     const float* list[] = {b[4], b[5]};
		     f.addMix (list, 2, b[6]);
		     f.addScaled (b[6], b[7], nullptr);
	     },
	     0},
	    {"a sum read in the middle of its feeds stays",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addScale (b[0], b[4], g);
		     f.addScaled (b[6], b[7], nullptr);
		     f.addScale (b[1], b[5], g);
		     const float* list[] = {b[4], b[5]};
		     f.addMix (list, 2, b[6]);
		     f.addScaled (b[6], b[7], nullptr);
	     },
	     0},
	    {"a buffer read before it is written stays (last block's samples)",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addScaled (b[4], b[7], nullptr);
		     f.addCopy (b[0], b[4]);
		     f.addScale (b[4], b[5], g);
		     f.addScaled (b[5], b[7], nullptr);
	     },
	     0},
	    {"an add into the copied buffer itself stays",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addCopy (b[0], b[4]);
		     f.addScaled (b[4], b[4], g);
		     f.addScaled (b[4], b[7], nullptr);
	     },
	     0},
	};
	for (const FlatCase& c : cases)
		runFlatCase (c);
}

TEST_F (FlatScheduleTest, ARaisedGuardRunsNothing)
{
	FlatBlocks blocks;
	blocks.fill ();
	std::vector<float> before (blocks.buffers[7]);
	std::atomic<bool> metering {true};
	KpxFlatSchedule flat;
	flat.addGuard (&metering);
	flat.addGuard (&metering); // once
	flat.addCopy (blocks[0], blocks[7]);
	flat.finish ();
	EXPECT_FALSE (flat.run (kFlatFrames));
	EXPECT_EQ (before, blocks.buffers[7]);
	metering = false;
	EXPECT_TRUE (flat.run (kFlatFrames));
	EXPECT_EQ (0, std::memcmp (blocks[0], blocks[7], sizeof (float) * kFlatFrames));
}

namespace
{
/** The gain graph with the engine's operators on a driven root, its output
 * pin compared with the units' own way block by block. */
struct FlatGainRig : DrivenRoot
{
	GainGraph graph;
	explicit FlatGainRig (int32 units) : DrivenRoot ({.inputPins = 4, .outputPins = 1, .blockSize = 64})
	{
		graph.build (*root, driver, units, true);
		root->resumeAllPending ();
	}
	~FlatGainRig () { stop (); }
	/** One block each way from the same input: true when the bits agree. */
	bool sameBothWays ()
	{
		std::vector<float> flat, units;
		for (bool on : {true, false})
		{
			root->setFlatSteps (on);
			driver.step (1);
			const float* out = driver.getOutputBuffer (0);
			(on ? flat : units).assign (out, out + driver.getBlockSize ());
		}
		root->setFlatSteps (true);
		// The counter input moved on one block: each against its expectation.
		bool same = true;
		const int64 second = lastBlock ();
		for (int32 i = 0; i < driver.getBlockSize (); i++)
			same = same && flat[size_t (i)] == expected (second - driver.getBlockSize () + i) &&
			       units[size_t (i)] == expected (second + i);
		return same;
	}
	/** The output at a device position: the gains' products summed in order. */
	float expected (int64 position) const
	{
		float total = 0;
		for (size_t i = 0; i < graph.gains.size (); i++)
		{
			const float product = TestDeviceDriver::counterSample (static_cast<int32> (i) % 4, position) *
			                      graph.gains[i]->getGain ();
			total = i == 0 ? product : total + product;
		}
		return total;
	}
};
} // namespace

TEST (FlatScheduleRoot, RunsTheGainGraphBitForBitAndFollowsItsSettings)
{
	FlatGainRig rig (16);
	const KpxFlatSchedule* flat = rig.root->getFlatSchedule ();
	ASSERT_NE (flat, nullptr);
	// 16 pin copies forwarded into their gains, the sum into the gains: a
	// scale, 15 adds and the add into the pin.
	EXPECT_EQ (flat->countSteps (), 17);
	EXPECT_TRUE (rig.sameBothWays ());
	EXPECT_EQ (rig.root->countFlatBlocks (), 1);

	// A gain is read at every block.
	rig.graph.gains[3]->setGain (0.125f);
	EXPECT_TRUE (rig.sameBothWays ());
	EXPECT_EQ (rig.root->countFlatBlocks (), 2);

	// A meter switched on: the units run their own way and raise its peak.
	rig.graph.gains[5]->setMetering (true);
	rig.step (2);
	EXPECT_EQ (rig.root->countFlatBlocks (), 2);
	EXPECT_GT (rig.graph.gains[5]->getPeak (0), 0.f);
	rig.graph.gains[5]->setMetering (false);

	// A unit edit closes the schedule; the idle step after it opens a new one.
	ASSERT_TRUE (rig.graph.units[2]->beginEdit ());
	EXPECT_FALSE (rig.root->isFlatScheduleOpen ());
	rig.step (1);
	rig.root->resumeAllPending (); // not while the unit is edited
	EXPECT_FALSE (rig.root->isFlatScheduleOpen ());
	EXPECT_EQ (rig.root->countFlatBlocks (), 2);
	rig.graph.units[2]->endEdit ();
	rig.root->resumeAllPending ();
	EXPECT_TRUE (rig.root->isFlatScheduleOpen ());
	EXPECT_TRUE (rig.sameBothWays ());
	EXPECT_EQ (rig.root->countFlatBlocks (), 3);
}

TEST_F (FlatScheduleTest, FusingNeverReachesAcrossTheUnitsOwnSteps)
{
	// Buffers from 4 on are the pool's: a unit's own block (kUnits) may read
	// or write any buffer a kernel before it touched.
	struct UnitCase
	{
		const char* name;
		std::function<void (KpxFlatSchedule&, FlatBlocks&, const float*)> build;
		int32 fused;
	};
	const UnitCase cases[] = {
	    {"a copy a unit may read before the scale stays",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addCopy (b[0], b[4]);
		     f.addUnits (0);
		     f.addScale (b[4], b[7], g);
	     },
	     0},
	    {"a copy scaled elsewhere stays when a unit after both may read it",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addCopy (b[0], b[4]);
		     f.addScale (b[4], b[7], g);
		     f.addUnits (0);
	     },
	     0},
	    {"a copy scaled in place fuses with a unit after it (the buffer ends the same)",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addCopy (b[0], b[4]);
		     f.addScale (b[4], b[4], g);
		     f.addUnits (0);
	     },
	     1},
	    {"kernels after the unit fuse among themselves",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addUnits (0);
		     f.addCopy (b[0], b[4]);
		     f.addScale (b[4], b[7], g);
	     },
	     1},
	    {"a sum whose feeds a unit divides stays",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addScale (b[0], b[4], g);
		     f.addUnits (0);
		     f.addScale (b[1], b[5], g);
		     const float* list[] = {b[4], b[5]};
		     f.addMix (list, 2, b[6]);
		     f.addScaled (b[6], b[7], nullptr);
	     },
	     0},
	    {"a copy scaled in place past a unit stays",
	     [] (KpxFlatSchedule& f, FlatBlocks& b, const float* g) {
		     f.addCopy (b[0], b[4]);
		     f.addUnits (0);
		     f.addScale (b[4], b[4], g);
		     f.addScaled (b[4], b[7], nullptr);
	     },
	     0},
	};
	for (const UnitCase& c : cases)
	{
		SCOPED_TRACE (c.name);
		float gain = 1.5f;
		FlatBlocks blocks;
		KpxFlatSchedule flat;
		c.build (flat, blocks, &gain);
		for (int32 b = 4; b < FlatBlocks::kBuffers - 1; b++)
			flat.addPrivate (blocks[b]);
		flat.finish ();
		EXPECT_EQ (flat.countFused (), c.fused);
		EXPECT_EQ (flat.countUnitSteps (), 1);
	}

	// Steps of the table next to each other are one step; a gap makes two.
	KpxFlatSchedule flat;
	FlatBlocks blocks;
	flat.addUnits (0);
	flat.addUnits (1);
	flat.addCopy (blocks[0], blocks[7]);
	flat.addUnits (2);
	flat.addUnits (4);
	flat.finish ();
	EXPECT_EQ (flat.countSteps (), 4);
	EXPECT_EQ (flat.countKernels (), 1);
	EXPECT_EQ (flat.countUnitSteps (), 4);

	// A unit that declines after some kernels leaves nothing behind.
	KpxFlatSchedule rolled;
	std::atomic<bool> guard {false};
	rolled.addCopy (blocks[0], blocks[4]);
	const KpxFlatSchedule::Mark mark = rolled.mark ();
	rolled.addGuard (&guard);
	const float* list[] = {blocks[1], blocks[2]};
	rolled.addMix (list, 2, blocks[5]);
	rolled.addPrivate (blocks[5]);
	rolled.rollback (mark);
	rolled.addUnits (0);
	rolled.finish ();
	EXPECT_EQ (rolled.countSteps (), 2);
	EXPECT_EQ (rolled.getSteps ()[1].kind, KpxFlatSchedule::kUnits);
	guard = true; // no longer a guard of the schedule
	EXPECT_TRUE (rolled.run (kFlatFrames));
}

TEST (FlatScheduleRoot, AUnitWithoutAFlatFormRunsItsOwnWayInsideTheFlatSchedule)
{
	FlatGainRig rig (4);
	rig.edit ();
	auto* other = rig.own (new ChainUnit ("other"));
	auto* in = rig.own (new InputOperator (rig.driver, 0));
	auto* gain = rig.own (new GainOperator (1, 2.f)); // test operator: no flat form
	other->flatForm = true; // asks its operators, the gain declines after the copy
	other->addChild (in);
	other->addChild (gain);
	gain->connectInput (0, -1, in, 0, -1);
	rig.root->addChild (other);
	rig.commit ();
	const KpxFlatSchedule* flat = rig.root->getFlatSchedule ();
	ASSERT_NE (flat, nullptr);
	EXPECT_EQ (flat->countUnitSteps (), 1);
	// The copy the unit appended before its gain declined is gone.
	for (const KpxFlatSchedule::Step& step : flat->getSteps ())
		EXPECT_NE (step.to, in->getOutputs (0)[0]);
	EXPECT_TRUE (rig.sameBothWays ());
	EXPECT_EQ (rig.root->countFlatBlocks (), 1);
	EXPECT_EQ (other->blocks.load (), 2); // its own block, both ways
	const float* out = gain->getOutputs (0)[0];
	for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
		ASSERT_EQ (out[i], 2.f * TestDeviceDriver::counterSample (0, rig.lastBlock () + i)) << i;
}

TEST (FlatScheduleRoot, AUnitOfItsOwnWayReadsTheBuffersOfFlatUnitsBeforeIt)
{
	// A flat unit copies a pin and scales the copy into another buffer;
	// alone, the copy would fuse into the scale and never be written. A
	// unit of its own way after it reads the copy: it keeps its buffer.
	DrivenRoot rig ({.inputPins = 1, .outputPins = 1});
	rig.edit ();
	auto* source = rig.own (new ChainUnit ("source"));
	source->flatForm = true;
	auto* in = rig.own (new InputOperator (rig.driver, 0));
	auto* split = rig.own (new KpxOpSplitter ("split", genericArrangement (2)));
	auto* vu = rig.own (new KpxOpGainVu);
	vu->applyArrangements (genericArrangement (2), genericArrangement (2));
	vu->setGain (0.5f);
	auto* merge = rig.own (new KpxOpMerger ("merge", genericArrangement (2)));
	auto* out = rig.own (new OutputOperator (rig.driver, 0, 1));
	for (KpxOperator* op : std::initializer_list<KpxOperator*> {in, split, vu, merge, out})
		source->addChild (op);
	split->connectInput (0, -1, in, 0, -1);
	for (int32 c = 1; c <= 2; c++)
	{
		vu->connectInput (0, -c, split, 0, -c);
		merge->connectInput (0, -c, vu, 0, -c);
	}
	out->connectInput (0, -1, merge, 0, -1);
	auto* reader = rig.own (new ChainUnit ("reader"));
	auto* doubled = rig.own (new GainOperator (2, 2.f));
	reader->addChild (doubled);
	doubled->connectInput (0, -1, split, 0, -1);
	doubled->connectInput (0, -2, split, 0, -2);
	source->feeds (reader);
	rig.root->addChild (source);
	rig.root->addChild (reader);
	rig.commit ();
	const KpxFlatSchedule* flat = rig.root->getFlatSchedule ();
	ASSERT_NE (flat, nullptr);
	EXPECT_EQ (flat->countUnitSteps (), 1);
	for (int32 b = 0; b < 3; b++)
	{
		rig.step (1);
		for (int32 c = 0; c < 2; c++)
			for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
				ASSERT_EQ (doubled->getOutputs (0)[c][i], 2.f * TestDeviceDriver::counterSample (0, rig.lastBlock () + i))
				    << "block " << b << " channel " << c << " sample " << i;
	}
	EXPECT_EQ (rig.root->countFlatBlocks (), 3);
	EXPECT_EQ (reader->blocks.load (), 3);
}

TEST (FlatScheduleRoot, TheBasicOperatorsGiveTheirOwnBlocks)
{
	// pin -> split to two -> gain -> merge -> pin, on two roots: one by the
	// flat schedule, one unit by unit; a silent (unlinked) splitter input on
	// a third chain gives cleared outputs both ways.
	auto build = [] (DrivenRoot& rig) {
		rig.edit ();
		for (bool linked : {true, false})
		{
			auto* unit = rig.own (new ChainUnit);
			unit->flatForm = true;
			auto* in = rig.own (new InputOperator (rig.driver, 0));
			auto* split = rig.own (new KpxOpSplitter ("split", genericArrangement (2)));
			auto* gain = rig.own (new KpxOpGainVu);
			gain->applyArrangements (genericArrangement (2), genericArrangement (2));
			gain->setGain (0.75f);
			auto* merge = rig.own (new KpxOpMerger ("merge", genericArrangement (2)));
			auto* out = rig.own (new OutputOperator (rig.driver, 0, 1));
			for (KpxOperator* op : std::initializer_list<KpxOperator*> {in, split, gain, merge, out})
				unit->addChild (op);
			if (linked)
				split->connectInput (0, -1, in, 0, -1);
			for (int32 c = 1; c <= 2; c++)
			{
				gain->connectInput (0, -c, split, 0, -c);
				merge->connectInput (0, -c, gain, 0, -c);
			}
			out->connectInput (0, -1, merge, 0, -1);
			rig.root->addChild (unit);
		}
		rig.commit ();
	};
	DrivenRoot flat ({.inputPins = 1, .outputPins = 1});
	DrivenRoot units ({.inputPins = 1, .outputPins = 1});
	build (flat);
	build (units);
	units.root->setFlatSteps (false);
	ASSERT_NE (flat.root->getFlatSchedule (), nullptr);
	for (int32 b = 0; b < 4; b++)
	{
		flat.step (1);
		units.step (1);
		EXPECT_EQ (0, std::memcmp (flat.driver.getOutputBuffer (0), units.driver.getOutputBuffer (0),
		                           sizeof (float) * static_cast<size_t> (flat.driver.getBlockSize ())));
	}
	EXPECT_EQ (flat.root->countFlatBlocks (), 4);
	EXPECT_EQ (units.root->countFlatBlocks (), 0);
	EXPECT_NE (flat.driver.getOutputBuffer (0)[5], 0.f);
}
