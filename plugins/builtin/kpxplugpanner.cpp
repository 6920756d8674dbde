/*
 * Places sound between left and right by turning a pan position and a pan law into gains for each
 * input channel. process takes the parameter changes, then copies, averages or clears for layouts
 * without panning and otherwise calls processGains, which ramps from the current gains to the
 * target and runs the rest of the block at constant gain. Such a block sets the settled flag, and
 * while it stands processSettled may render further blocks without the full call; whatever can
 * alter the gains clears it. The controller reads the same five-value state and converts it to
 * normalized parameters.
 */
#include "plugins/builtin/kpxplugpanner.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "engine/signal/kpxpanlaw.h"
#include "optimaudio/staticaudioprimitives.h"
#include "plugins/hosting/plugininstance.h"
#include "storage/ibstream.h"
#include "ui/app/uapplication.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Kpx {

DEFINE_ABSTRACT_FCLASS (KpxPlugPanner, &AudioEffect::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxPlugCtrlerPanner, &EditController::metaClass, 1);

namespace {

constexpr SpeakerArrangement kPannerStereo = 0x3;
constexpr SpeakerArrangement kPannerMono = 0x80000;
constexpr SpeakerArrangement kPannerCentre = 0x4;
constexpr SpeakerArrangement kPannerCentreLfe = 0xC;
// Bits 0 to 18, one per channel.
constexpr uint64 kPannerSilent = 0x7FFFF;

bool pannerFeatureOn (const char8* name)
{
	UApplication* application = UApplication::getCurrent ();
	// Without a running application the feature counts as off.
	return application && !application->isFeatureOff (name);
}

// Puts the value together from the lowest byte up, so the stored form does not depend on the
// machine: the bytes 1, 2, 0, 0 give 513. A failed or short read gives 0, so a state that ends
// early leaves its later fields at 0.
int32 pannerReadInt (IBStream* stream)
{
	uint8 bytes[4] = {};
	int32 got = 0;
	if (stream->read (bytes, 4, &got) != kResultOk || got != 4)
		return 0;
	return (int32)((uint32)bytes[0] | (uint32)bytes[1] << 8 | (uint32)bytes[2] << 16 | (uint32)bytes[3] << 24);
}

float pannerReadFloat (IBStream* stream)
{
	int32 bits = pannerReadInt (stream);
	float value = 0.f;
	// Copies the bit pattern; a conversion from int32 would change the value.
	std::memcpy (&value, &bits, 4);
	return value;
}

void pannerWriteInt (IBStream* stream, int32 value)
{
	uint32 v = (uint32)value;
	uint8 bytes[4] = {(uint8)v, (uint8)(v >> 8), (uint8)(v >> 16), (uint8)(v >> 24)};
	int32 done = 0;
	stream->write (bytes, 4, &done);
}

void pannerWriteFloat (IBStream* stream, float value)
{
	int32 bits = 0;
	std::memcpy (&bits, &value, 4);
	pannerWriteInt (stream, bits);
}

/** The step of one gain towards its target over the ramp. */
float pannerStep (float current, float target, double rampStep)
{
	// Going from 0.5 to 1.0 over 440 samples adds about 0.00114 per sample. A rampStep of 0 gives
	// a step of 0, and the gain then jumps to its target.
	return (float)(((double)target - (double)current) * rampStep);
}

/** The channels of a mask of n channels (all 64 from 64 on). */
uint64 pannerChannelMask (int32 n)
{
	// Shifting a 64-bit value by 64 is undefined, so large counts are handled apart. Two channels
	// give the mask 3.
	return n >= 64 ? ~(uint64)0 : n <= 0 ? 0 : (((uint64)1 << n) - 1);
}

/** A bus is silent when every one of its channels is marked silent; one
 * silent channel does not silence the others. */
bool pannerBusSilent (const AudioBusBuffers& bus)
{
	uint64 mask = pannerChannelMask (bus.numChannels);
	// With two channels the mask is 3, so flags of 1 leave the bus sounding. A bus without
	// channels does not count as silent.
	return mask != 0 && (bus.silenceFlags & mask) == mask;
}

void pannerClear (OptAudioprimitives* primitives, float* channel, int32 count)
{
	primitives->fillAlternating (count, channel, 0.f);
}

FUnknown* createPannerProcessor (FUnknown*, FComponentDescription*, int64)
{
	return wrapPluginObject (new KpxPlugPanner);
}

FUnknown* createPannerController (FUnknown*, FComponentDescription*, int64)
{
	return wrapPluginObject (new KpxPlugCtrlerPanner);
}

/** 8-bit literal widened into a 128-unit text. */
void pannerPutText (String128 text, const char8* literal)
{
	int32 i = 0;
	// Stops at 127 characters to leave room for the terminator; a null literal gives an empty
	// text. The cast by way of uint8 keeps characters above 127 from turning negative.
	for (; literal && literal[i] && i < 127; i++)
		text[i] = (char16)(uint8)literal[i];
	text[i] = 0;
}

void pannerPutText (String128 text, const char16* wide)
{
	int32 i = 0;
	for (; wide && wide[i] && i < 127; i++)
		text[i] = wide[i];
	text[i] = 0;
}

void pannerPutTranslated (String128 text, const char8* literal)
{
	if (const char16* translated = getTranslatedLiteral (literal))
		pannerPutText (text, translated);
	else
		pannerPutText (text, literal);
}

/** The first number at or after from (each later position tried in turn). */
bool pannerScanNumber (const std::string& text, size_t from, double& value)
{
	for (size_t i = from; i < text.size (); i++)
	{
		const char* start = text.c_str () + i;
		char* end = nullptr;
		double v = std::strtod (start, &end);
		if (end != start)
		{
			value = v;
			return true;
		}
	}
	return false;
}

} // namespace

//------------------------------------------------------------------------
bool readPannerState (IBStream* stream, PannerState& state)
{
	// The order of these five reads is the stored format, 20 bytes in all, and must match
	// writePannerState.
	state.pan = pannerReadFloat (stream);
	state.pan2 = pannerReadFloat (stream);
	state.panLaw = pannerReadInt (stream);
	state.stereoMode = pannerReadInt (stream);
	if (state.stereoMode < 2 && pannerFeatureOn ("ONLY_STEREO_BALANCE"))
	{
		// The dual and combined modes use pan for the left input alone. That position has no
		// meaning for the balance, so it goes back to the centre along with the change of mode.
		state.stereoMode = 2;
		state.pan = 0.5f;
	}
	state.bypass = pannerReadInt (stream);
	return true;
}

bool writePannerState (IBStream* stream, const PannerState& state)
{
	pannerWriteFloat (stream, state.pan);
	pannerWriteFloat (stream, state.pan2);
	pannerWriteInt (stream, state.panLaw);
	pannerWriteInt (stream, state.stereoMode);
	pannerWriteInt (stream, state.bypass);
	return true;
}

//------------------------------------------------------------------------
KpxPlugPanner::KpxPlugPanner ()
{
	setControllerClass (kPannerControllerClassId);
}

KpxPlugPanner::~KpxPlugPanner () = default;

PanGains KpxPlugPanner::computePanGains (int32 mode, int32 law, float p)
{
	// Of all the modes, just the balance changes how the law is applied; the others share one
	// calculation.
	return KpxPanLaw::gains (law, p, mode == kBalance);
}

float KpxPlugPanner::centreGain (int32 law)
{
	return KpxPanLaw::centreGain (law);
}

void KpxPlugPanner::getCurrentGains (float gains[4]) const
{
	gains[0] = gainLL;
	gains[1] = gainLR;
	gains[2] = gainRL;
	gains[3] = gainRR;
}

tresult KpxPlugPanner::queryInterface (const TUID iid, void** obj)
{
	if (answerInterface<ISuspendable> (this, iid, obj) || answerInterface<IAudioProcessor> (this, iid, obj) ||
	    answerInterface<ISettledProcess> (this, iid, obj))
		return kResultOk;
	return Component::queryInterface (iid, obj);
}

tresult KpxPlugPanner::initialize (FUnknown* context)
{
	// The buses must be added before updateProcessMode, which counts their channels. The ramp of
	// 440 samples equals what setupProcessing works out for 10 ms at 44100 Hz, and it holds until
	// that is called.
	settled = false;
	addAudioInput (u"Stereo In", kPannerStereo, 0, 1);
	addAudioOutput (u"Stereo Out", kPannerStereo, 0, 1);
	state = PannerState {};
	gainLL = gainLR = gainRL = gainRR = 0.5f;
	rampLength = 440;
	rampStep = 1.0 / 440.0;
	updateProcessMode ();
	return Component::initialize (context);
}

// Puts the current gains straight at their targets, so the next block starts without a ramp. The
// argument is not looked at: process calls this as well to carry out a pending reset.
tresult KpxPlugPanner::setActive (TBool)
{
	settled = false;
	PanGains first = computePanGains (processMode, state.panLaw, state.pan);
	PanGains second = computePanGains (processMode, state.panLaw, state.pan2);
	// The first letter is the input, the second the output: gainLR is how much of the left input
	// goes to the right. In balance mode gainLL scales the left side and gainLR the right side,
	// and the second pair is not used.
	gainLL = first.left;
	gainLR = first.right;
	gainRL = second.left;
	gainRR = second.right;
	return kResultOk;
}

tresult KpxPlugPanner::setState (IBStream* stream)
{
	if (!stream)
		return kInvalidArgument;
	PannerState read = state;
	readPannerState (stream, read);
	state = read;
	// The gains themselves stay where they are, so the next block ramps from them to the loaded
	// position. The mode is worked out again because it depends on the stored stereo mode.
	settled = false;
	updateProcessMode ();
	return kResultOk;
}

tresult KpxPlugPanner::getState (IBStream* stream)
{
	if (!stream)
		return kInvalidArgument;
	writePannerState (stream, state);
	return kResultOk;
}

// Looks at the first bus alone and gives 0 when there is none or it has no info.
int32 KpxPlugPanner::countBusChannels (BusList& list)
{
	Bus* bus = list.at (0);
	BusInfo info {};
	return bus && bus->getInfo (info) ? info.channelCount : 0;
}

// Chooses the processing from the channel counts of the first input and output bus. Stereo to
// stereo follows the stored stereo mode; stereo to mono and mono to stereo have gain modes of
// their own; more than two channels into one are averaged; other layouts pass through, and a side
// without channels gives kNoLayout. The current gains belong to the old mode, so settled is
// cleared too.
void KpxPlugPanner::updateProcessMode ()
{
	const int32 a = countBusChannels (audioInputs), b = countBusChannels (audioOutputs);
	int32 mode = kNoLayout;
	if (a == 2)
	{
		// A stored mode outside the three stereo modes reads as balance.
		if (b == 2)
			mode = state.stereoMode == kDual || state.stereoMode == kCombined ? state.stereoMode : kBalance;
		else if (b == 1)
			mode = kStereoToMono;
		else if (b > 2)
			mode = kChannelThrough;
	}
	else if (a == 1)
		mode = b == 2 ? kMonoToStereo : b == 1 ? kMonoThrough : b > 2 ? kChannelThrough : kNoLayout;
	else if (a > 2)
		mode = b == 1 ? kAverageToMono : b > 1 ? kChannelThrough : kNoLayout;
	processMode = mode;
	settled = false;
}

tresult KpxPlugPanner::setBusArrangements (SpeakerArrangement* inputs, int32 inputCount,
                                           SpeakerArrangement* outputs, int32 outputCount)
{
	// The panner works on one bus per side; more are refused before anything changes.
	if (inputCount > 1 || outputCount > 1)
		return kResultFalse;
	if (inputCount < 0 || outputCount < 0 || (inputCount > 0 && !inputs) || (outputCount > 0 && !outputs))
		return kInvalidArgument;
	tresult result = kResultOk;
	// For a mono input the requested output may be narrowed, and the caller's array is rewritten
	// to show it. An output of 0x3F holds the centre and becomes 0x4; 0x33 has no centre and
	// becomes its front pair, 0x3. Both answer kResultFalse, but the narrowed arrangement is still
	// set below.
	if (inputCount == 1 && inputs[0] == kPannerMono && outputCount == 1 && outputs[0] != kPannerCentre)
	{
		SpeakerArrangement out = outputs[0];
		if ((out & kPannerCentre) && out != kPannerCentreLfe)
		{
			outputs[0] = kPannerCentre;
			result = kResultFalse;
		}
		else if (out != kPannerStereo)
		{
			SpeakerArrangement pair = out & kPannerStereo;
			if (pair != 0 && pair != out)
			{
				outputs[0] = pair;
				result = kResultFalse;
			}
		}
	}
	// A count of 0 leaves the bus in place and takes away its speakers.
	if (inputCount == 0)
		if (AudioBus* bus = getAudioInput (0))
			bus->arrangement = 0;
	if (outputCount == 0)
		if (AudioBus* bus = getAudioOutput (0))
			bus->arrangement = 0;
	AudioEffect::setBusArrangements (inputs, inputCount, outputs, outputCount);
	// Must follow the base call, because it counts the channels of the new arrangements.
	updateProcessMode ();
	return result;
}

tresult KpxPlugPanner::setupProcessing (ProcessSetup& setup)
{
	// A rate that is not a positive number leaves no ramp.
	const double rate = setup.sampleRate > 0 && setup.sampleRate < 1e7 ? setup.sampleRate : 0.0;
	// The ramp is as long as the largest block but at most 10 ms. 512 samples at 44100 Hz are
	// about 11.6 ms, so 10 ms remain, which is 441 samples, cut to 440 by the rounding to a
	// multiple of 4.
	double ms = rate > 0 ? setup.maxSamplesPerBlock * 1000.0 / rate : 0.0;
	if (ms > 10.0)
		ms = 10.0;
	// A negative block size ends up here as well and gives no ramp.
	if (!(ms > 0.0))
		ms = 0.0;
	settled = false;
	rampLength = ((int32)(ms * rate / 1000.0)) & ~3;
	// Without a ramp the step is 0, which also avoids the division by zero.
	rampStep = rampLength > 0 ? 1.0 / rampLength : 0.0;
	return AudioEffect::setupProcessing (setup);
}

tresult KpxPlugPanner::setProcessing (TBool state)
{
	settled = false;
	if (state)
		resetPending = true;
	return kResultOk;
}

// Takes the last point of each queue and ignores the earlier ones and all offsets, so a change
// counts from the start of the block and the ramp smooths it.
void KpxPlugPanner::applyParameterChanges (IParameterChanges* changes)
{
	if (!changes)
		return;
	const int32 count = changes->getParameterCount ();
	for (int32 i = 0; i < count; i++)
	{
		IParamValueQueue* queue = changes->getParameterData (i);
		const int32 points = queue ? queue->getPointCount () : 0;
		if (points <= 0)
			continue;
		int32 offset = 0;
		double value = 0;
		if (queue->getPoint (points - 1, offset, value) != kResultOk)
			continue;
		switch (queue->getParameterId ())
		{
		case kPanId: state.pan = (float)value; break;
		case kPan2Id: state.pan2 = (float)value; break;
		// Adding one half rounds to the nearest of five laws: 0.75 gives 3.
		case kPanLawId: state.panLaw = (int32)(value * 4 + 0.5); break;
		// Truncated without rounding, so a value below 1.0 leaves the bypass off.
		case kBypassId: state.bypass = (int32)value; break;
		case kStereoModeId:
			// 0, 0.5 and 1 give the modes 0, 1 and 2. The processing mode depends on this value
			// and must be chosen again.
			state.stereoMode = (int32)(value * 2 + 0.5);
			updateProcessMode ();
			break;
		default: break;
		}
	}
}

tresult KpxPlugPanner::process (ProcessData& data)
{
	// Only a whole block of a gain mode settles the gains again.
	settled = false;
	applyParameterChanges (data.inputParameterChanges);
	if (resetPending)
	{
		// Comes after the parameter changes, so the gains start at the new position and do not
		// ramp towards it.
		setActive (true);
		resetPending = false;
	}
	// A call without audio ends here, after its parameter changes have been taken.
	if (data.numInputs <= 0 || data.numOutputs <= 0 || !data.inputs || !data.outputs)
		return kResultOk;
	AudioBusBuffers& in = data.inputs[0];
	AudioBusBuffers& out = data.outputs[0];
	const int32 count = data.numSamples > 0 ? data.numSamples : 0;
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	// A bus without input buffers is treated as silence: all output channels are cleared and
	// marked.
	if (!in.channelBuffers32)
	{
		if (!out.channelBuffers32)
			return kResultFalse;
		for (int32 c = 0; c < out.numChannels; c++)
			if (out.channelBuffers32[c])
				pannerClear (primitives, out.channelBuffers32[c], count);
		out.silenceFlags = kPannerSilent;
		return kResultOk;
	}
	// Checks the first two output channels once for the modes below, which write to them without
	// asking again.
	if (!out.channelBuffers32 || out.numChannels < 1 || !out.channelBuffers32[0] ||
	    (out.numChannels >= 2 && !out.channelBuffers32[1]))
		return kResultFalse;

	switch (processMode)
	{
	case kNoLayout: return kResultOk;
	case kAverageToMono:
	{
		// The channels actually handed in, at most the bus's own count.
		int32 k = countBusChannels (audioInputs);
		if (k > in.numChannels)
			k = in.numChannels;
		// With no channels both sides are 0, so nothing counts as sounding and the output is
		// cleared.
		bool sounding = (in.silenceFlags & pannerChannelMask (k)) != pannerChannelMask (k);
		for (int32 c = 0; c < k && sounding; c++)
			if (!in.channelBuffers32[c])
				return kResultFalse;
		if (sounding && k > 0)
		{
			// Each of the k channels is weighted by 1/k, so six equal channels give their own
			// level again.
			primitives->mixScaled (count, in.channelBuffers32, out.channelBuffers32[0], k, 1.f / (float)k);
			out.silenceFlags = 0;
		}
		else
		{
			pannerClear (primitives, out.channelBuffers32[0], count);
			out.silenceFlags = kPannerSilent;
		}
		return kResultOk;
	}
	case kChannelThrough:
	{
		// Channel by channel: each output channel follows its own input
		// channel's silence mark.
		const int32 shared = in.numChannels < out.numChannels ? in.numChannels : out.numChannels;
		// Starts from the input's marks, so a channel processed in place keeps its mark without
		// being touched.
		uint64 flags = in.silenceFlags & pannerChannelMask (shared);
		for (int32 c = 0; c < shared; c++)
		{
			float* target = out.channelBuffers32[c];
			const float* source = in.channelBuffers32[c];
			if (!target || target == source)
				continue;
			// The flags hold 64 channels, and a shift by more would be undefined; channels beyond
			// that are judged by their pointer alone.
			if (!source || (c < 64 && (in.silenceFlags >> c & 1)))
			{
				pannerClear (primitives, target, count);
				if (c < 64)
					flags |= (uint64)1 << c;
			}
			else
				primitives->copyScaled (count, source, target, 1.f);
		}
		// Output channels without an input of the same number are cleared and marked silent.
		for (int32 c = shared; c < out.numChannels; c++)
		{
			if (out.channelBuffers32[c])
				pannerClear (primitives, out.channelBuffers32[c], count);
			if (c < 64)
				flags |= (uint64)1 << c;
		}
		out.silenceFlags = flags;
		return kResultOk;
	}
	case kMonoThrough:
		out.silenceFlags = in.silenceFlags;
		if (out.channelBuffers32[0] == in.channelBuffers32[0])
			return kResultOk;
		if ((in.silenceFlags & 1) || !in.channelBuffers32[0] || in.numChannels < 1)
			pannerClear (primitives, out.channelBuffers32[0], count);
		else
			primitives->copyScaled (count, in.channelBuffers32[0], out.channelBuffers32[0], 1.f);
		return kResultOk;
	default: break;
	}

	// The gain modes read one or two input channels and write one or two.
	const int32 needIn = processMode == kMonoToStereo ? 1 : 2;
	const int32 needOut = processMode == kStereoToMono ? 1 : 2;
	// The host may hand in fewer channels than the bus layout promised, and the loops below would
	// then read past the pointer array.
	if (in.numChannels < needIn || out.numChannels < needOut)
		return kResultFalse;
	for (int32 c = 0; c < needIn; c++)
		if (!in.channelBuffers32[c])
			return kResultFalse;
	processGains (data, in, out, pannerBusSilent (in));
	return kResultOk;
}

// Works out the target gains, ramps towards them over the first samples of the block and leaves
// the rest to runConstant, or to a scaled copy in balance mode. Silent input skips the ramp and
// clears the output.
void KpxPlugPanner::processGains (ProcessData& data, AudioBusBuffers& in, AudioBusBuffers& out, bool silent)
{
	const int32 count = data.numSamples > 0 ? data.numSamples : 0;
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	const int32 mode = processMode, law = state.panLaw;
	const bool bypass = state.bypass > 0;

	PanGains target;
	// Bypass goes through the same ramp as any other change. Dual and combined send the left input
	// to the left alone, the balance leaves both sides at unity, and the two mono layouts use the
	// law's centre gain on both.
	if (!bypass)
		target = computePanGains (mode, law, state.pan);
	else if (mode == kDual || mode == kCombined)
		target = {1.f, 0.f};
	else if (mode == kBalance)
		target = {1.f, 1.f};
	else
		target = {centreGain (law), centreGain (law)};
	out.silenceFlags = silent ? kPannerSilent : 0;
	float stepLL = pannerStep (gainLL, target.left, rampStep);
	float stepLR = pannerStep (gainLR, target.right, rampStep);
	// A block shorter than the ramp must not be written past its end.
	const int32 ramp = rampLength < count ? rampLength : count;
	float* outL = out.channelBuffers32[0];
	// With a mono output or input the second pointer may not exist, so it is not read.
	float* outR = mode == kStereoToMono ? nullptr : out.channelBuffers32[1];
	const float* inL = in.channelBuffers32[0];
	const float* inR = mode == kMonoToStereo ? nullptr : in.channelBuffers32[1];

	switch (mode)
	{
	case kStereoToMono:
	{
		if (silent)
		{
			pannerClear (primitives, outL, count);
			break;
		}
		// Declared outside the loop because it marks where the constant part begins. With a ramp
		// of 440 in a block of 512, samples 0 to 439 are ramped and 440 to 511 use the target.
		// When all steps are 0 it stays at 0 and the whole block is constant.
		int32 i = 0;
		if (stepLL != 0.f || stepLR != 0.f)
			for (float a = gainLL, b = gainLR; i < ramp; i++, a += stepLL, b += stepLR)
				outL[i] = a * inL[i] + b * inR[i];
		runConstant (inL, inR, outL, nullptr, i, count, target, {});
		break;
	}
	case kMonoToStereo:
	{
		if (silent)
		{
			pannerClear (primitives, outL, count);
			pannerClear (primitives, outR, count);
			break;
		}
		int32 i = 0;
		if (stepLL != 0.f || stepLR != 0.f)
			for (float a = gainLL, b = gainLR; i < ramp; i++, a += stepLL, b += stepLR)
			{
				// Read once before writing, because outL may be the same buffer as inL and the
				// right side would then take the scaled sample.
				const float x = inL[i];
				outL[i] = a * x;
				outR[i] = b * x;
			}
		runConstant (inL, nullptr, outL, outR, i, count, target, {});
		break;
	}
	case kDual:
	case kCombined:
	{
		if (silent)
		{
			pannerClear (primitives, outL, count);
			pannerClear (primitives, outR, count);
			break;
		}
		PanGains second;
		// The second pair places the right input by pan2, as the first places the left input by
		// pan.
		if (!bypass)
			second = computePanGains (mode, law, state.pan2);
		else
			second = {law == 4 ? -4.371139e-8f : 0.f, 1.f};
		float stepRL = pannerStep (gainRL, second.left, rampStep);
		float stepRR = pannerStep (gainRR, second.right, rampStep);
		int32 i = 0;
		if (stepLL != 0.f || stepLR != 0.f || stepRL != 0.f || stepRR != 0.f)
			for (float ll = gainLL, lr = gainLR, rl = gainRL, rr = gainRR; i < ramp;
			     i++, ll += stepLL, lr += stepLR, rl += stepRL, rr += stepRR)
			{
				// Both inputs are read before either output is written, for the sake of processing
				// in place.
				const float l = inL[i], r = inR[i];
				outL[i] = ll * l + rl * r;
				outR[i] = lr * l + rr * r;
			}
		runConstant (inL, inR, outL, outR, i, count, target, second);
		gainRL = second.left;
		gainRR = second.right;
		break;
	}
	case kBalance:
	{
		if (silent)
		{
			pannerClear (primitives, outL, count);
			pannerClear (primitives, outR, count);
			break;
		}
		// The balance never mixes the channels, so each side can be handled by itself, with its
		// own ramp and its own shortcut.
		struct Side
		{
			const float* source;
			float* target;
			float start, step, end;
		};
		const Side sides[2] = {{inL, outL, gainLL, stepLL, target.left}, {inR, outR, gainLR, stepLR, target.right}};
		for (const Side& side : sides)
		{
			// A side at unity processed in place is already right.
			if (side.end == 1.f && side.step == 0.f && side.target == side.source)
				continue;
			int32 i = 0;
			if (side.step != 0.f)
				for (float g = side.start; i < ramp; i++, g += side.step)
					side.target[i] = g * side.source[i];
			// Covers what the ramp left over, or the whole block when the side had no step.
			primitives->copyScaled (count - i, side.source + i, side.target + i, side.end);
		}
		break;
	}
	default: return;
	}
	gainLL = target.left;
	gainLR = target.right;
	// Allows processSettled to use the current gains until something clears the flag, at the
	// latest the next call of process.
	settled = true;
}

// Not inlined: process and processSettled run this one compiled loop, so a
// settled block's samples cannot differ from the full block's by the way a
// compiler fuses a product and a sum in one place and not in the other.
[[gnu::noinline]] void KpxPlugPanner::runConstant (const float* inL, const float* inR, float* outL, float* outR,
                                                   int32 from, int32 count, PanGains first, PanGains second) const
{
	// Starts at from, behind the ramp. The balance is not among the cases because its sides are
	// scaled copies.
	switch (processMode)
	{
	case kStereoToMono:
		for (int32 i = from; i < count; i++)
			outL[i] = first.left * inL[i] + first.right * inR[i];
		break;
	case kMonoToStereo:
		for (int32 i = from; i < count; i++)
		{
			const float x = inL[i];
			outL[i] = first.left * x;
			outR[i] = first.right * x;
		}
		break;
	case kDual:
	case kCombined:
		for (int32 i = from; i < count; i++)
		{
			const float l = inL[i], r = inR[i];
			outL[i] = first.left * l + second.left * r;
			outR[i] = first.right * l + second.right * r;
		}
		break;
	default: break;
	}
}

// Renders a block with the current gains, without parameter changes, ramp or silence flags. On
// kResultFalse nothing has been written, so the caller can fall back to process. The copying and
// averaging modes end up there too: process leaves them before processGains, so they never set
// settled.
tresult KpxPlugPanner::processSettled (float* const* inputs, int32 inputCount, float* const* outputs,
                                       int32 outputCount, int32 samples)
{
	if (!settled || resetPending || samples < 0 || !inputs || !outputs)
		return kResultFalse;
	const int32 mode = processMode;
	const int32 needIn = mode == kMonoToStereo ? 1 : 2;
	const int32 needOut = mode == kStereoToMono ? 1 : 2;
	if (inputCount < needIn || outputCount < needOut)
		return kResultFalse;
	for (int32 c = 0; c < needIn; c++)
		if (!inputs[c])
			return kResultFalse;
	for (int32 c = 0; c < needOut; c++)
		if (!outputs[c])
			return kResultFalse;
	const float* inL = inputs[0];
	const float* inR = needIn > 1 ? inputs[1] : nullptr;
	float* outL = outputs[0];
	float* outR = needOut > 1 ? outputs[1] : nullptr;
	switch (mode)
	{
	case kBalance:
	{
		// As the balance block with no ramp left: a side at unity in place
		// is already right, the other the primitives' scaled copy.
		OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
		const struct
		{
			const float* source;
			float* target;
			float gain;
		} sides[2] = {{inL, outL, gainLL}, {inR, outR, gainLR}};
		for (const auto& side : sides)
			if (!(side.gain == 1.f && side.target == side.source))
				primitives->copyScaled (samples, side.source, side.target, side.gain);
		return kResultTrue;
	}
	case kStereoToMono:
	case kMonoToStereo:
	case kDual:
	case kCombined:
		// Starts at sample 0 because a settled block has no ramp left.
		runConstant (inL, inR, outL, outR, 0, samples, {gainLL, gainLR}, {gainRL, gainRR});
		return kResultTrue;
	default: return kResultFalse;
	}
}

// The mode is checked because the same two fields mean different things: here both scale the one
// input, while in the balance each scales its own side.
tresult KpxPlugPanner::getSettledMonoGains (float gains[2])
{
	// The gains runConstant takes for this mode (first: {gainLL, gainLR}).
	if (!settled || resetPending || processMode != kMonoToStereo || !gains)
		return kResultFalse;
	gains[0] = gainLL;
	gains[1] = gainLR;
	return kResultTrue;
}

tresult KpxPlugPanner::getSettledBalanceGains (float gains[2])
{
	// The gains processSettled's balance block takes for each side.
	if (!settled || resetPending || processMode != kBalance || !gains)
		return kResultFalse;
	gains[0] = gainLL;
	gains[1] = gainLR;
	return kResultTrue;
}

//------------------------------------------------------------------------
void PanParameter::toString (double normalized, String128 text) const
{
	const float a = (float)(normalized - 0.5);
	const double d = ((double)a + (double)a) * 100.0;
	// The cast cuts towards zero, so the half is added in the direction of the sign. 0.25 gives
	// -50 and shows "L50"; 0.502 gives 0.4, which rounds to 0 and shows "C".
	const int32 n = (int32)(a >= 0 ? d + 0.5 : d - 0.5);
	char8 buffer[32];
	if (n == 0)
		std::snprintf (buffer, sizeof (buffer), "C");
	else if (n == -100)
		std::snprintf (buffer, sizeof (buffer), "L");
	else if (n < 0)
		std::snprintf (buffer, sizeof (buffer), "L%d", -n);
	else if (n == 100)
		std::snprintf (buffer, sizeof (buffer), "R");
	else
		std::snprintf (buffer, sizeof (buffer), "R%d", n);
	pannerPutText (text, buffer);
}

bool PanParameter::fromString (const char16* text, double& normalized) const
{
	std::string narrow;
	// Characters outside ASCII become question marks, which match none of the marks or digits
	// looked for below.
	for (int32 i = 0; text && text[i] && i < 4096; i++)
		narrow.push_back (text[i] < 128 ? (char)text[i] : '?');
	// A letter c anywhere means the centre and wins over any number in the text.
	if (narrow.find_first_of ("Cc") != std::string::npos)
	{
		normalized = 0.5;
		return true;
	}
	// Lets a decimal comma count as a point: "L12,5" reads as 12.5.
	for (char& c : narrow)
		if (c == ',')
			c = '.';
	// An L or, failing that, a minus sign marks the left side. The number is read behind the mark,
	// so "-30" gives 30 to the left and the sign is not counted twice.
	size_t mark = narrow.find_first_of ("Ll");
	if (mark == std::string::npos)
		mark = narrow.find ('-');
	const bool left = mark != std::string::npos;
	// A side without a number means all the way, so the "L" and "R" written by toString read back
	// as the two ends.
	double magnitude = 100.0;
	if (pannerScanNumber (narrow, left ? mark + 1 : 0, magnitude))
		magnitude = magnitude > 100.0 ? 100.0 : magnitude >= 0.0 ? magnitude : 0.0;
	else
		magnitude = 100.0;
	// "L30" becomes (1 - 0.3) / 2 = 0.35 and "R30" becomes 0.65.
	normalized = left ? (magnitude / -100.0 + 1.0) * 0.5 : (magnitude / 100.0 + 1.0) * 0.5;
	return true;
}

void PanTypeParameter::toString (double normalized, String128 text) const
{
	switch ((int32)(normalized * 2 + 0.5))
	{
	case 0: pannerPutTranslated (text, "Stereo Dual Panner"); break;
	case 1: pannerPutTranslated (text, "Stereo Combined Panner"); break;
	default: pannerPutTranslated (text, "Stereo Balance Panner"); break;
	}
}

void PanLawParameter::toString (double normalized, String128 text) const
{
	// The laws are numbered in stored order and not by level: 0.75 is index 3, "-4.5dB", which
	// comes after "0dB".
	switch ((int32)(normalized * 4 + 0.5))
	{
	case 0: pannerPutText (text, "-6dB"); break;
	case 1: pannerPutText (text, "-3dB"); break;
	case 2: pannerPutText (text, "0dB"); break;
	case 3: pannerPutText (text, "-4.5dB"); break;
	default: pannerPutTranslated (text, "Equal Power"); break;
	}
}

KpxPlugCtrlerPanner::KpxPlugCtrlerPanner () = default;
KpxPlugCtrlerPanner::~KpxPlugCtrlerPanner () = default;

tresult KpxPlugCtrlerPanner::initialize (FUnknown* context)
{
	const bool balanceOnly = pannerFeatureOn ("ONLY_STEREO_BALANCE");
	ParameterInfo info {};
	// One info is reused for several parameters, so whatever is not set again carries over to the
	// next. The order of the assignments therefore matters.
	info.defaultNormalizedValue = 0.5;
	info.flags = ParameterInfo::kCanAutomate;
	info.unitId = -1;
	pannerPutTranslated (info.title, "Left-Right");
	pannerPutTranslated (info.shortTitle, "PanLR");
	info.id = KpxPlugPanner::kPanId;
	parameters.addParameter (new PanParameter (info));

	// In balance mode the second position has no effect, so it is not offered for automation.
	if (balanceOnly)
		info.flags = 0;
	pannerPutTranslated (info.title, "Pan Left-Right2");
	pannerPutTranslated (info.shortTitle, "PanLR2");
	info.id = KpxPlugPanner::kPan2Id;
	parameters.addParameter (new PanParameter (info));

	// The mode and the law show short titles of their own.
	pannerPutText (info.title, "StereoMode");
	pannerPutText (info.shortTitle, "Mode");
	info.id = KpxPlugPanner::kStereoModeId;
	info.stepCount = 2;
	info.flags = 0;
	// Starts at 1.0, which is index 2, the balance.
	parameters.addParameter (new PanTypeParameter (info))->setNormalized (1.0);

	parameters.addParameter (u"Bypass", u"", 1, 0.0,
	                         ParameterInfo::kIsBypass | (balanceOnly ? 0 : ParameterInfo::kCanAutomate),
	                         (int32)KpxPlugPanner::kBypassId, 0);

	// The flags are still 0 from the stereo mode, so the law cannot be automated either. The
	// default of 0.5 also carries over and means index 2, "0dB".
	pannerPutText (info.title, "PanLaw");
	pannerPutText (info.shortTitle, "Law");
	info.id = KpxPlugPanner::kPanLawId;
	info.stepCount = 4;
	parameters.addParameter (new PanLawParameter (info));
	return EditController::initialize (context);
}

tresult KpxPlugCtrlerPanner::setComponentState (IBStream* stream)
{
	if (!stream)
		return kInvalidArgument;
	PannerState state;
	// The same reader as in the processor, so a mode forced to balance there is forced here as
	// well and both sides agree.
	readPannerState (stream, state);
	setParamNormalized (KpxPlugPanner::kPanId, state.pan);
	setParamNormalized (KpxPlugPanner::kPan2Id, state.pan2);
	setParamNormalized (KpxPlugPanner::kBypassId, (double)state.bypass);
	// The reverse of the rounding in applyParameterChanges: mode 1 becomes 0.5, and law 3 becomes
	// 0.75 below.
	setParamNormalized (KpxPlugPanner::kStereoModeId, state.stereoMode * 0.5);
	setParamNormalized (KpxPlugPanner::kPanLawId, state.panLaw * 0.25);
	return kResultOk;
}

} // namespace Kpx

//------------------------------------------------------------------------
bool registerPannerProcessorClass ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	// The name follows the feature, but the class ID does not, so lookups by ID work either way.
	const char8* name = Kpx::pannerFeatureOn ("SURROUND") ? "Standard Panner" : "Panner";
	registry->registerClass ("Audio Module Class", name, 0x7FFFFFFF, Kpx::createPannerProcessor,
	                         Kpx::kPannerProcessorClassId.toTUID ());
	FComponentDescription* description = registry->findById (Kpx::kPannerProcessorClassId.toTUID ());
	if (!description)
		return true;
	description->subCategories = "Spatial";
	description->version = "1.0.0.0";
	description->sdkVersion = "KPX 3.5.1";
	return true;
}

bool registerPannerControllerClass ()
{
	FComponentRegistry::instance ()->registerClass ("Component Controller Class", "Standard Panner Controller",
	                                                0x7FFFFFFF, Kpx::createPannerController,
	                                                Kpx::kPannerControllerClassId.toTUID ());
	return true;
}

// Registers both classes if the processor's is not there yet and remembers whether it did. A scope
// inside another one finds the class present and changes nothing.
KpxPannerClassesScope::KpxPannerClassesScope ()
: registered (!FComponentRegistry::instance ()->findById (Kpx::kPannerProcessorClassId.toTUID ()))
{
	if (!registered)
		return;
	registerPannerProcessorClass ();
	registerPannerControllerClass ();
}

KpxPannerClassesScope::~KpxPannerClassesScope ()
{
	// Only the scope that registered the classes takes them out again; otherwise an inner scope
	// would remove them under an outer one.
	if (!registered)
		return;
	FComponentRegistry::instance ()->removeById (Kpx::kPannerProcessorClassId.toTUID ());
	FComponentRegistry::instance ()->removeById (Kpx::kPannerControllerClassId.toTUID ());
}

// Once the startup registration has run, a KpxPannerClassesScope finds the processor class present
// and leaves both classes alone.
ONE_TIME_STARTUP (registerPannerControllerHook, "KpxPlugCtrlerPanner", 50)
{
	return registerPannerControllerClass ();
}

ONE_TIME_STARTUP (registerPannerProcessorHook, "KpxPlugPanner", 50)
{
	return registerPannerProcessorClass ();
}
