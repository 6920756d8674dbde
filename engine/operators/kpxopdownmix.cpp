/*
 * Turns two speaker arrangements into a gain matrix and mixes each block of audio through it.
 * applyArrangements shapes the buses, refills the matrix and records how many rows and columns it
 * covers; process then works within those counts. Until applyArrangements has run both counts are
 * zero, so process writes no samples. A silence flag set on the input side moves to the output
 * side as a block is processed.
 */
#include "engine/operators/kpxopdownmix.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (KpxOpDownmix, &KpxOperator::metaClass, 0);

namespace {

enum Side : int32
{
	kNoSide,
	kLeftSide,
	kRightSide,
	kMiddle,
	kLowFrequency,
};

Side sideOf (int32 type)
{
	using namespace SpeakerType;
	switch (type)
	{
		case kLeft:
		case kLeftSurround:
		case kLeftOfCenter:
		case kSideLeft:
		case kTopFrontLeft:
		case kTopRearLeft:
		case kLeftOfCenterSurround: return kLeftSide;
		case kRight:
		case kRightSurround:
		case kRightOfCenter:
		case kSideRight:
		case kTopFrontRight:
		case kTopRearRight:
		case kRightOfCenterSurround: return kRightSide;
		case kLfe:
		case kLfe2: return kLowFrequency;
		case kMono:
		case kCenter:
		case kCenterSurround:
		case kTopMiddle:
		case kTopFrontCenter:
		case kTopRearCenter: return kMiddle;
		// Types not listed get no side, and fillMatrix then leaves them out unless the output has
		// that very type.
		default: return kNoSide;
	}
}

// The limit keeps the returned index inside the matrix; if a type occurs twice, the first one
// wins.
int32 indexOfType (const ASpeakerArrangement& arrangement, int32 type, int32 limit)
{
	for (int32 i = 0; i < limit; i++)
		if (arrangement.getSpeakerType (i) == type)
			return i;
	return -1;
}

} // namespace

KpxOpDownmix::KpxOpDownmix (const char* name) : KpxOperator (name) {}

void KpxOpDownmix::fillMatrix (const ASpeakerArrangement& input, const ASpeakerArrangement& output,
                               float (&m)[kMaxSpeakers][kMaxSpeakers])
{
	// The member matrix is reused, so gains from an earlier pair of shapes would otherwise remain
	// in the mix.
	for (auto& row : m)
		std::fill (std::begin (row), std::end (row), 0.f);
	const int32 ins = std::min (input.countSpeakers (), kMaxSpeakers);
	const int32 outs = std::min (output.countSpeakers (), kMaxSpeakers);
	const int32 left = indexOfType (output, SpeakerType::kLeft, outs);
	const int32 right = indexOfType (output, SpeakerType::kRight, outs);
	for (int32 i = 0; i < ins; i++)
	{
		const int32 type = input.getSpeakerType (i);
		const int32 same = indexOfType (output, type, outs);
		// This test comes before the side is looked at, so a low-frequency speaker still passes at
		// unity when the output has one.
		if (same >= 0)
		{
			m[same][i] = 1.f;
			continue;
		}
		const Side side = sideOf (type);
		if (side == kLowFrequency || side == kNoSide || outs == 0)
			continue;
		// One half of the pair is not enough. With a single mono output, left and right inputs at
		// 1.0 sum to 0.7071 + 0.7071 = 1.414.
		if (left < 0 || right < 0)
			m[0][i] = kFoldGain;
		else if (side == kLeftSide)
			m[left][i] = kFoldGain;
		else if (side == kRightSide)
			m[right][i] = kFoldGain;
		else
			m[left][i] = m[right][i] = kFoldGain;
	}
}

bool KpxOpDownmix::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	// Shaping a bus drops its links: the same shapes again keep them.
	const ASpeakerArrangement* in = getInputConnection (0);
	const ASpeakerArrangement* out = getOutputConnection (0);
	if (!(in && out && in->equals (input) && out->equals (output)))
	{
		setInputArrangement (0, input);
		setOutputArrangement (0, output);
	}
	fillMatrix (input, output, matrix);
	matrixInputs = std::min (input.countSpeakers (), kMaxSpeakers);
	matrixOutputs = std::min (output.countSpeakers (), kMaxSpeakers);
	return true;
}

float KpxOpDownmix::getGain (int32 output, int32 input) const
{
	if (output < 0 || input < 0 || output >= kMaxSpeakers || input >= kMaxSpeakers)
		return 0.f;
	return matrix[output][input];
}

bool KpxOpDownmix::process ()
{
	// Audio thread: the matrix and the tables were made beforehand; frame by
	// frame, so an output sharing an input's buffer still reads the input.
	float* const* in = getInputs (0);
	float* const* out = getOutputs (0);
	if (!in || !out)
		return true;
	const int32 ins = std::min (inputChannels, matrixInputs);
	const int32 outs = std::min (outputChannels, matrixOutputs);
	bool live[kMaxSpeakers];
	for (int32 i = 0; i < ins; i++)
		live[i] = in[i] && getInputLiveAt (0, i);
	float frame[kMaxSpeakers];
	for (int32 k = 0; k < blockSize; k++)
	{
		for (int32 i = 0; i < ins; i++)
			frame[i] = live[i] ? in[i][k] : 0.f;
		for (int32 o = 0; o < outs; o++)
		{
			if (!out[o])
				continue;
			// For a stereo left output with L 0.5, C 0.2 and Ls 0.1: 0.5 + 0.1414 + 0.0707 =
			// 0.712.
			float sum = 0.f;
			for (int32 i = 0; i < ins; i++)
				sum += matrix[o][i] * frame[i];
			out[o][k] = sum;
		}
	}
	// The input flag covers one block and must be set again before the next; the output flag stays
	// readable until then.
	outputSilent = inputSilent;
	inputSilent = false;
	return true;
}

void KpxOpDownmix::setInputSilent (int32 bus)
{
	if (bus == 0)
		inputSilent = true;
}

bool KpxOpDownmix::isOutputSilent (int32 bus)
{
	return bus == 0 && outputSilent;
}
