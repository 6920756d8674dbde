/*
 * Runs the small graph operators block by block and compares their output with values worked out
 * by hand. Most tests wire a source, the operator and a sink, resolve the buffers, fill the source
 * channels and call process, in that order; outputs are read through the operator's own table
 * because a buffer may be shared with the input. A change of liveness or of what the sink wants is
 * followed by a new resolve before the next block. Buffers expected to be cleared, or left alone,
 * are first filled with a marker value so that stale zeros cannot pass for a result.
 */
#include "engine/graph/kpxbasicoperators.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/enginetestoperators.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <gtest/gtest.h>

using namespace EngineTest;

TEST_F (OperatorFixture, SplitterCopiesItsInputToEveryOutputOrClearsWhatIsWanted)
{
	auto* source = add (new SourceOperator (1));
	auto* split = add (new KpxOpSplitter ("split", genericArrangement (3)));
	auto* sink = add (new SinkOperator (3));
	// The chain ends without a sink here, so the loop below links the three outputs one by one.
	chain (source, split, nullptr);
	for (int32 c = 0; c < 3; c++)
		split->connectOutput (0, speaker (c), sink, 0, speaker (c));
	resolve ({source, split});
	float* const* out = split->getOutputs (0);
	ASSERT_EQ (out[0], source->channel (0)); // output 0 works in place

	fill (source->channel (0), 1, 1);
	ASSERT_TRUE (split->process ());
	for (int32 c = 0; c < 3; c++)
		for (int32 i = 0; i < frames; i++)
			ASSERT_EQ (out[c][i], 1.f + static_cast<float> (i)) << c;
	EXPECT_TRUE (split->isOutputLive (0, speaker (2)));
	EXPECT_TRUE (split->isInputWanted (0, speaker (0)));

	// Silent input: every wanted output is cleared.
	source->live = false;
	// isOutputLive answers from the resolved input channel, so the changed flag needs a new
	// resolve before it is asked.
	resolve ({source, split});
	EXPECT_FALSE (split->isOutputLive (0, speaker (1)));
	fill (out[1], 7, 0);
	split->process ();
	EXPECT_EQ (out[1][frames - 1], 0.f);

	// Nobody wants the outputs: nothing is written and the input is not wanted.
	sink->wanted = false;
	source->live = true;
	resolve ({source, split});
	EXPECT_FALSE (split->isInputWanted (0, speaker (0)));
	// The reverse of the marker above: here the 7 has to survive, because a channel nobody wants
	// is neither copied nor cleared.
	fill (out[2], 7, 0);
	split->process ();
	EXPECT_EQ (out[2][0], 7.f);
}

// Takes the merger through three states: live inputs are summed, silent inputs clear the output,
// and an unwanted output is not touched.
TEST_F (OperatorFixture, MergerSumsItsInputsIntoOneChannel)
{
	auto* source = add (new SourceOperator (3));
	auto* merge = add (new KpxOpMerger ("merge", genericArrangement (3)));
	auto* sink = add (new SinkOperator (1));
	chain (source, merge, sink);
	EXPECT_EQ (merge->getOutputChannels (), 1);
	resolve ({source, merge});
	// Channel c holds c + i at sample i, so the sum is (0 + 1 + 2) + 3i. At i = 4 that is 4 + 5 +
	// 6 = 15.
	for (int32 c = 0; c < 3; c++)
		fill (source->channel (c), static_cast<float> (c), 1);
	float* out = merge->getOutputs (0)[0];
	merge->process ();
	for (int32 i = 0; i < frames; i++)
		ASSERT_EQ (out[i], 3.f * static_cast<float> (i) + 3.f);
	EXPECT_TRUE (merge->isOutputLive (0, speaker (0)));
	EXPECT_TRUE (merge->isInputWanted (0, speaker (2)));

	source->live = false;
	resolve ({source, merge});
	EXPECT_FALSE (merge->isOutputLive (0, speaker (0)));
	// The pointer is fetched again because a resolve may give the output another buffer.
	out = merge->getOutputs (0)[0];
	fill (out, 5, 0);
	merge->process ();
	EXPECT_EQ (out[3], 0.f);

	sink->wanted = false;
	source->live = true;
	resolve ({source, merge});
	EXPECT_FALSE (merge->isInputWanted (0, speaker (0)));
	out = merge->getOutputs (0)[0];
	fill (out, 5, 0);
	merge->process ();
	EXPECT_EQ (out[3], 5.f);
}

TEST_F (OperatorFixture, GainScalesEveryChannelAndMetersRaiseThePeaksOnly)
{
	struct Case
	{
		bool metering;
		float gain;
	};
	// Metering and gain are crossed because both decide what a block has to do. The gain of -2
	// also shows that a peak is a magnitude: -3 * -2 gives 6, and the constant 1 on channel 1
	// gives 2, not -2.
	for (Case c : {Case {false, 1.f}, Case {false, 0.5f}, Case {true, 1.f}, Case {true, -2.f}})
	{
		auto* source = add (new SourceOperator (2));
		auto* gain = add (new KpxOpGainVu);
		gain->applyArrangements (genericArrangement (2), genericArrangement (2));
		auto* sink = add (new SinkOperator (2));
		chain (source, gain, sink);
		gain->setGain (c.gain);
		gain->setMetering (c.metering);
		resolve ({source, gain});
		// Falls from -3 towards -2: the largest magnitude is the first sample.
		float step = 1.f / static_cast<float> (frames);
		fill (source->channel (0), -3, step);
		fill (source->channel (1), 1, 0);
		gain->process ();
		for (int32 ch = 0; ch < 2; ch++)
		{
			float* out = gain->getOutputs (0)[ch];
			for (int32 i = 0; i < frames; i++)
			{
				float in = ch == 0 ? -3.f + step * static_cast<float> (i) : 1.f;
				// Exact comparison holds because the gains 1, 0.5 and -2 are powers of two apart
				// from the sign, so the multiplication does not round.
				ASSERT_EQ (out[i], in * c.gain) << c.metering << " " << c.gain << " ch " << ch;
			}
		}
		float expected0 = c.metering ? 3.f * std::abs (c.gain) : 0.f;
		EXPECT_EQ (gain->getPeak (0), expected0);
		EXPECT_EQ (gain->getPeak (1), c.metering ? std::abs (c.gain) : 0.f);

		// A quieter block leaves the peak where it was.
		fill (source->channel (0), 0.25f, 0);
		// At gain -2 this block reaches only 0.5 in magnitude, below the 6 held from the first
		// block. With metering off the peak stays 0.
		gain->process ();
		EXPECT_EQ (gain->getPeak (0), expected0);
	}
}

TEST_F (OperatorFixture, GainClearsSilentOutputsAndShapesToTheUnion)
{
	auto* gain = add (new KpxOpGainVu);
	ASpeakerArrangement input;
	input.addSpeaker (-1);
	input.addSpeaker (-2);
	ASpeakerArrangement output;
	output.addSpeaker (-2);
	output.addSpeaker (-3);
	// The union lists the input speakers first: {-1, -2} and {-2, -3} give {-1, -2, -3}, with the
	// shared -2 taken once. That is why index 2 is -3 on the input bus too.
	gain->applyArrangements (input, output);
	ASSERT_EQ (gain->getInputChannels (), 3);
	EXPECT_EQ (gain->getOutputChannels (), 3);
	EXPECT_EQ (gain->getInputBus (0)->getArrangement ().getSpeakerType (2), -3);

	auto* source = add (new SourceOperator (3));
	auto* sink = add (new SinkOperator (3));
	chain (source, gain, sink);
	gain->setMetering (true);
	resolve ({source, gain});
	fill (source->channel (0), 2, 0);
	gain->process ();
	EXPECT_EQ (gain->getPeak (0), 2.f);

	// The same union keeps the peaks; another one starts them at zero.
	gain->applyArrangements (input, output);
	EXPECT_EQ (gain->getPeak (0), 2.f);
	gain->applyArrangements (genericArrangement (1), genericArrangement (1));
	EXPECT_EQ (gain->getInputChannels (), 1);
	EXPECT_EQ (gain->getPeak (0), 0.f);

	// An unlinked (silent) input and an output in a buffer of its own: cleared.
	gain->connectOutput (0, speaker (0), sink, 0, speaker (0));
	gain->setMetering (false);
	gain->setGain (0.5f);
	resolve ({source, gain});
	float* out = gain->getOutputs (0)[0];
	ASSERT_NE (out, gain->getInputs (0)[0]); // a silent input reads the silence buffer
	fill (out, 9, 0);
	gain->process ();
	EXPECT_EQ (out[0], 0.f);
	EXPECT_FALSE (gain->isOutputLive (0, speaker (0)));
}

namespace
{
/** Runs blocks of a ramp (sample k of the stream = k + 1) through a delay
 * working in place over its source and answers the output stream. */
struct DelayRun
{
	OperatorFixture& f;
	SourceOperator* source;
	KpxOpDelay* delay;
	// Stream position of the next block. It also advances over silent blocks, so a later live
	// block continues the ramp where it would have been.
	int64 position = 0;

	// Resolving comes before filling, so the ramp goes into the buffer this block really uses. The
	// fill is needed for every live block, since the delay works in place and has overwritten the
	// previous input with its output.
	std::vector<float> block (bool live = true)
	{
		source->live = live;
		f.resolve ({source, delay});
		if (live)
			f.fill (source->channel (0), static_cast<float> (position + 1), 1);
		delay->process ();
		position += f.frames;
		float* out = delay->getOutputs (0)[0];
		// Returns a copy, because the next block reuses this buffer.
		return std::vector<float> (out, out + f.frames);
	}
};
} // namespace

TEST_F (OperatorFixture, DelayShiftsTheStreamByWholeSamplesInPlace)
{
	// The delays cover none at all, a few samples inside a block, exactly one block, and more than
	// a block, where the output reaches back past the previous block.
	for (int32 samples : {0, 1, 5, frames, frames + 3})
	{
		auto* source = add (new SourceOperator (1));
		auto* delay = add (new KpxOpDelay ("delay", genericArrangement (1), samples, frames));
		auto* sink = add (new SinkOperator (1));
		chain (source, delay, sink);
		EXPECT_EQ (delay->getDelay (), samples);
		EXPECT_EQ (delay->getLineLength (), samples + frames);
		DelayRun run {*this, source, delay};
		// Four blocks write 4 * frames samples, more than the longest line of 2 * frames + 3, so
		// both positions also have to wrap correctly.
		for (int32 b = 0; b < 4; b++)
		{
			int64 start = run.position;
			std::vector<float> out = run.block ();
			ASSERT_EQ (delay->getOutputs (0)[0], source->channel (0));
			for (int32 i = 0; i < frames; i++)
			{
				// k is the input sample due at this output. With a delay of 5, stream sample 5
				// gives k = 0 and the value 1, while samples 0 to 4 give a negative k and must be
				// 0.
				int64 k = start + i - samples;
				ASSERT_EQ (out[static_cast<size_t> (i)], k < 0 ? 0.f : static_cast<float> (k + 1))
				    << "delay " << samples << " block " << b << " sample " << i;
			}
		}
	}
}

TEST_F (OperatorFixture, DelayNeverReplaysAudioFromBeforeAGapAResetOrADelayChange)
{
	enum Break
	{
		kSilentBlock,
		kUnwantedBlock,
		kReset,
		kSuspend,
		kNewDelay,
		kNewBlockSize
	};
	for (Break what : {kSilentBlock, kUnwantedBlock, kReset, kSuspend, kNewDelay, kNewBlockSize})
	{
		auto* source = add (new SourceOperator (1));
		auto* delay = add (new KpxOpDelay ("delay", genericArrangement (1), 5, frames));
		auto* sink = add (new SinkOperator (1));
		chain (source, delay, sink);
		DelayRun run {*this, source, delay};
		// Leaves the ramp in the line, with its last 5 samples not yet played. Each case below
		// must keep them from coming out.
		run.block ();
		switch (what)
		{
		case kSilentBlock: run.block (false); break;
		case kUnwantedBlock:
			// The unwanted block is not written into the line, which marks it as stale. Wanting
			// the channel again must clear the line before its next use.
			sink->wanted = false;
			run.block ();
			sink->wanted = true;
			break;
		case kReset: delay->reset (); break;
		case kSuspend: delay->suspend (); break;
		case kNewDelay: delay->setDelay (7); break;
		case kNewBlockSize:
			// Goes to half the size and back, so the lines are reallocated and the block size
			// again matches the blocks processed below.
			delay->setBlockSize (frames / 2, frames / 2);
			delay->setBlockSize (frames, frames);
			break;
		}
		// A silent stream from here on: nothing of the first block may come out.
		for (int32 b = 0; b < 3; b++)
		{
			// Zeros on a live channel keep the line being written and read. With the source not
			// live the line would be left out, and old samples in it would go unnoticed.
			source->live = true;
			resolve ({source, delay});
			fill (source->channel (0), 0, 0);
			delay->process ();
			float* out = delay->getOutputs (0)[0];
			for (int32 i = 0; i < frames; i++)
				ASSERT_EQ (out[i], 0.f) << "case " << what << " block " << b << " sample " << i;
		}
	}
}

TEST_F (OperatorFixture, DelayShapesAndGrowsItsLines)
{
	ASpeakerArrangement first;
	first.appendSpeaker (1);
	ASpeakerArrangement second;
	second.appendSpeaker (2);
	auto* delay = add (new KpxOpDelay);
	EXPECT_FALSE (delay->reallocateDelayLines ()); // never shaped
	// Accepted before any shaping: the value is kept, and the lines are made with it once the
	// arrangements arrive.
	EXPECT_TRUE (delay->setDelay (3));
	delay->applyArrangements (first, second);
	EXPECT_EQ (delay->getInputChannels (), 2);
	EXPECT_EQ (delay->getLineLength (), 3 + frames);
	// Writing starts at 0 and reading trails by 3 samples, wrapped in a line of 3 + frames: 0 - 3
	// + (3 + frames) = frames.
	EXPECT_EQ (delay->getReadPosition (), frames);
	// The answer is the speaker type, the next one after 1 and 2, not the channel index, which
	// would be 2.
	EXPECT_EQ (delay->addChannel (), 3);
	EXPECT_EQ (delay->getOutputChannels (), 3);
	EXPECT_EQ (delay->getInputChannels (), 3);
	EXPECT_TRUE (delay->reallocateDelayLines ());

	// Each channel is delayed through its own line.
	ASpeakerArrangement three;
	for (int32 type : {1, 2, 3})
		three.appendSpeaker (type);
	auto* source = add (new SourceOperator (three));
	auto* sink = add (new SinkOperator (three));
	for (int32 type : {1, 2, 3})
	{
		delay->connectInput (0, type, source, 0, type);
		delay->connectOutput (0, type, sink, 0, type);
	}
	// The first block fills the lines; the second one brings its samples out. Channels differ by
	// 100 at the same sample, so a mixed-up line would show.
	for (int32 b = 0; b < 2; b++)
	{
		resolve ({source, delay});
		for (int32 c = 0; c < 3; c++)
			fill (source->channel (c), static_cast<float> (100 * c + b * frames + 1), 1);
		delay->process ();
	}
	// The first output sample of the second block is stream sample frames - 3, whose ramp value is
	// frames - 3 + 1, plus 100 for each channel index.
	for (int32 c = 0; c < 3; c++)
		EXPECT_EQ (delay->getOutputs (0)[c][0], static_cast<float> (100 * c + frames - 3 + 1)) << c;
}

TEST (EngineBasicOperators, AreMadeByNameInTheirDefaultForm)
{
	struct Case
	{
		const char* name;
		int32 inputs;
		int32 outputs;
	};
	// Only the splitter and the merger have channels from the start; the other three have none
	// until they are shaped.
	for (Case c : {Case {"KpxOpGainVu", 0, 0}, Case {"KpxOpSplitter", 1, 2}, Case {"KpxOpMerger", 2, 1},
	               Case {"KpxOpDelay", 0, 0}, Case {"KpxOpBypass", 0, 0}})
	{
		IPtr<FObject> object = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject (c.name));
		// A fatal check, because the lines after it dereference the object.
		ASSERT_NE (object, nullptr) << c.name;
		EXPECT_TRUE (object->isTypeOf ("KpxOperator")) << c.name;
		auto* op = static_cast<KpxOperator*> (object.get ());
		EXPECT_EQ (op->getInputChannels (), c.inputs) << c.name;
		EXPECT_EQ (op->getOutputChannels (), c.outputs) << c.name;
	}
}

namespace
{
/** An operator to bypass: given arrangements and a latency. */
class WrappedOperator : public KpxOperator
{
public:
	WrappedOperator (const ASpeakerArrangement& input, const ASpeakerArrangement& output, int32 latency)
	: KpxOperator ("wrapped"), latency (latency)
	{
		setInputArrangement (0, input);
		setOutputArrangement (0, output);
	}
	int32 getDelay () override { return latency; }
	// Changed by a test to play a latency change. The bypass does not notice until it is
	// activated.
	int32 latency;
};
} // namespace

TEST_F (OperatorFixture, BypassPassesSharedSpeakersThroughCrossedBuffersAndClearsTheRest)
{
	// Input {1, 2}, output {2, 1, 3}: in place, output 2 lands in input 1's
	// buffer and output 1 in input 2's, so the bypass must swap them.
	auto* source = add (new SourceOperator (speakers ({1, 2})));
	auto* wrapped = add (new WrappedOperator (speakers ({1, 2}), speakers ({2, 1, 3}), 0));
	auto* sink = add (new SinkOperator (speakers ({2, 1, 3})));
	for (int32 type : {1, 2})
		wrapped->connectInput (0, type, source, 0, type);
	for (int32 type : {1, 2, 3})
		wrapped->connectOutput (0, type, sink, 0, type);
	auto* bypass = add (new KpxOpBypass ("bypass", wrapped));
	// Speakers 1 and 2 are on both sides; speaker 3 has no input and is left out of the count.
	EXPECT_EQ (bypass->getCommonChannelCount (), 2);
	EXPECT_EQ (bypass->getBypassDelay (), nullptr);
	// The bypass puts common speakers first in an order shared by both sides, so its output 0 is
	// speaker 1 although the wrapped operator's output 0 is speaker 2.
	EXPECT_EQ (bypass->getOutputBus (0)->getArrangement ().getSpeakerType (0), 1);
	// The wrapped operator comes before the bypass, which takes over its finished buffer tables.
	resolve ({source, wrapped, bypass});
	float* one = source->channel (0);
	float* two = source->channel (1);
	fill (one, 1, 0);
	fill (two, 2, 0);
	float* three = wrapped->getOutputs (0)[2];
	fill (three, 9, 0);
	// Copying one buffer straight onto the other would overwrite an input still needed: moving the
	// 1 into the second buffer first would leave 1 in both. The scratch buffers hold the inputs
	// during the swap.
	bypass->process ();
	// Speaker 1's output is the buffer speaker 2 came in (and the other way).
	EXPECT_EQ (wrapped->getOutputs (0)[1], two);
	EXPECT_EQ (two[0], 1.f);
	EXPECT_EQ (one[frames - 1], 2.f);
	EXPECT_EQ (three[0], 0.f);
}

TEST_F (OperatorFixture, BypassDelaysByTheWrappedLatency)
{
	auto* source = add (new SourceOperator (1));
	auto* wrapped = add (new WrappedOperator (genericArrangement (1), genericArrangement (1), 5));
	auto* sink = add (new SinkOperator (1));
	chain (source, wrapped, sink);
	auto* bypass = add (new KpxOpBypass ("bypass", wrapped));
	ASSERT_NE (bypass->getBypassDelay (), nullptr);
	EXPECT_EQ (bypass->getBypassDelay ()->getDelay (), 5);
	EXPECT_EQ (bypass->indexOfChild (bypass->getBypassDelay ()), 0);
	for (int32 b = 0; b < 2; b++)
	{
		// Resolved as the unit does it: the bypass sets up its own delay.
		pool.prepare (frames, 0, false);
		unit->assignBuffers (&pool);
		fill (source->channel (0), static_cast<float> (b * frames + 1), 1);
		bypass->process ();
	}
	// Read from the wrapped operator's table, since the bypass writes into those buffers. The
	// second block starts at stream sample frames - 5, whose value is frames - 5 + 1.
	EXPECT_EQ (wrapped->getOutputs (0)[0][0], static_cast<float> (frames - 5 + 1));

	// A latency change takes effect at the next activation; none drops the delay.
	wrapped->latency = 7;
	// Setting the latency alone changes nothing; activation asks the wrapped operator again and
	// retunes the delay from 5 to 7.
	bypass->activate ();
	EXPECT_EQ (bypass->getBypassDelay ()->getDelay (), 7);
	wrapped->latency = 0;
	bypass->activate ();
	EXPECT_EQ (bypass->getBypassDelay (), nullptr);
	// The delay was a child of the bypass, so dropping it has to empty the child list as well as
	// the pointer.
	EXPECT_EQ (bypass->countChildren (), 0);
}
