// Our module of channel processors (see vdchannelfx.h). Written against the
// interface header alone, with the EQ band design compiled in.
#include "plugins/channelfx/vdchannelfx.h"
#include "plugins/sdk/kpxmodulefactory.h"

#include "model/math/eqresponsecurve.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <numbers>

namespace {

using namespace Kpx;
using namespace vdchannelfx;

bool sameId (const void* a, const FUID& b)
{
	return sameModuleId (a, b);
}

void widen (char16* target, const char* text, int32 room)
{
	widenModuleText (target, text, room);
}

// Sizes the filter histories, and bounds both the arrangements an effect accepts and the channels
// process hands to run. The three must stay in step, or run would index past a history.
constexpr int32 kMaxChannels = 8;
// Size of the value array in each effect. The constructor cuts a longer table to this length; the
// EQ's 27 rows are the longest here.
constexpr int32 kMaxParams = 32;

/** How a parameter's normalized value reads as a plain one. */
enum class Unit
{
	kList,      ///< steps + 1 values
	kGain24,    ///< -24 to +24 dB
	kGain48,    ///< -48 to +48 dB
	kFrequency, ///< 20 Hz to 20 kHz, logarithmic
	kQ,         ///< 0.3 to 12
	kThreshold, ///< -60 to 0 dB
	kRatio,     ///< 1 to 8
	kAttack,    ///< 0.1 to 100 ms, logarithmic
	kRelease,   ///< 10 to 1000 ms, logarithmic
	kMakeUp,    ///< 0 to 24 dB
	kReduction, ///< 0 to 48 dB of gain reduction
};

// One row of an effect's table. Its position is the index that design, run and the value array
// work with, while the ID is what the host and saved states use. Moving a row therefore means
// changing the literal indexes in its effect.
struct Param
{
	const char* name;
	ParamID id;
	int32 steps;
	Unit unit;
	// Normalized, not plain: the compressor's ratio default of 3/7 reads as 4.
	double defaultValue;
	int32 flags;
	const char* units;
};

/** What a user reads of a parameter: its title in words and, for a list,
 * the text of each step (null: a switch reads "Off" and "On"). */
struct ParamText
{
	const char* title = nullptr;
	// Needs steps + 1 entries, since stepText indexes it with any step from 0 to the row's step
	// count.
	const char* const* steps = nullptr;
};

const char* const kOffOn[2] = {"Off", "On"};

// Clamps first, so a value outside 0 to 1 reads as the nearest end of the range. The constants
// must mirror those in toNormalized, or a value would drift on a round trip through its plain
// form.
double toPlain (const Param& p, double v)
{
	v = std::clamp (v, 0.0, 1.0);
	switch (p.unit)
	{
		// Rounds to the nearest step: with 7 steps, 0.5 gives floor (3.5 + 0.5) = 4, and 4 goes
		// back as 4/7, which again reads as 4.
		case Unit::kList: return std::floor (v * p.steps + 0.5);
		case Unit::kGain24: return -24.0 + 48.0 * v;
		case Unit::kGain48: return -48.0 + 96.0 * v;
		// Three decades over the whole travel, so equal distances are equal ratios: 0.5 gives
		// about 632 Hz, not the arithmetic middle of 10010 Hz.
		case Unit::kFrequency: return 20.0 * std::pow (1000.0, v);
		case Unit::kQ: return 0.3 + 11.7 * v;
		case Unit::kThreshold: return -60.0 + 60.0 * v;
		case Unit::kRatio: return 1.0 + 7.0 * v;
		case Unit::kAttack: return 0.1 * std::pow (1000.0, v);
		case Unit::kRelease: return 10.0 * std::pow (100.0, v);
		case Unit::kMakeUp: return 24.0 * v;
		case Unit::kReduction: return 48.0 * v;
	}
	return v;
}

// The inverse of toPlain, limited to 0 to 1. The logarithmic units send zero and negative input to
// 0 before the logarithm is taken; 10 Hz gives a negative result and ends at 0 through the clamp.
double toNormalized (const Param& p, double plain)
{
	double v = plain;
	switch (p.unit)
	{
		case Unit::kList: v = p.steps > 0 ? plain / p.steps : 0.0; break;
		case Unit::kGain24: v = (plain + 24.0) / 48.0; break;
		case Unit::kGain48: v = (plain + 48.0) / 96.0; break;
		case Unit::kFrequency: v = plain > 0 ? std::log (plain / 20.0) / std::log (1000.0) : 0.0; break;
		case Unit::kQ: v = (plain - 0.3) / 11.7; break;
		case Unit::kThreshold: v = (plain + 60.0) / 60.0; break;
		case Unit::kRatio: v = (plain - 1.0) / 7.0; break;
		case Unit::kAttack: v = plain > 0 ? std::log (plain / 0.1) / std::log (1000.0) : 0.0; break;
		case Unit::kRelease: v = plain > 0 ? std::log (plain / 10.0) / std::log (100.0) : 0.0; break;
		case Unit::kMakeUp: v = plain / 24.0; break;
		case Unit::kReduction: v = plain / 48.0; break;
	}
	// The clamp lets NaN through because its comparisons are false, so NaN is caught first.
	return std::isnan (v) ? 0.0 : std::clamp (v, 0.0, 1.0);
}

// For amplitudes, hence the 20: +20 dB gives 10 and -6 dB about 0.5.
float decibelsToGain (double decibels)
{
	return static_cast<float> (std::pow (10.0, decibels / 20.0));
}

/** One second-order section in transposed direct form, in double. */
struct Biquad
{
	// The defaults pass the signal through unchanged until set is called.
	double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

	// Divides everything by a[0], because run assumes a leading denominator coefficient of 1. Both
	// arrays must hold three values.
	void set (const double* b, const double* a)
	{
		const double a0 = a[0] != 0 ? a[0] : 1.0;
		b0 = b[0] / a0;
		b1 = b[1] / a0;
		b2 = b[2] / a0;
		a1 = a[1] / a0;
		a2 = a[2] / a0;
	}
	/** The second-order Butterworth high-pass (or low-pass) at f. */
	void setCut (bool high, double frequency, double rate)
	{
		// The angle stays below pi: at a rate of 32000 Hz a 20 kHz cut is designed at 15680 Hz. At
		// half the rate or above the formulas would no longer describe the wanted cut.
		const double w = 2.0 * std::numbers::pi * std::min (frequency, rate * 0.49) / rate;
		// This is sin (w) / (2 Q) with Q = 1 / sqrt (2), the value that makes the response
		// Butterworth, 3 dB down at the cut frequency.
		const double alpha = std::sin (w) / (2.0 * std::numbers::sqrt2 / 2.0);
		const double c = std::cos (w);
		const double a[3] = {1.0 + alpha, -2.0 * c, 1.0 - alpha};
		const double b[3] = {high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0, high ? -(1.0 + c) : 1.0 - c,
		                     high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0};
		set (b, a);
	}
	// Filters in place. The state z1 and z2 belongs to the caller, so one set of coefficients
	// serves several channels, each with its own memory that carries on from block to block.
	void run (float* samples, int32 count, double& z1, double& z2) const
	{
		for (int32 i = 0; i < count; i++)
		{
			// The input is read before it is overwritten, as z1 and z2 still need it after the
			// output is known.
			const double x = samples[i];
			const double y = b0 * x + z1;
			z1 = b1 * x - a1 * y + z2;
			z2 = b2 * x - a2 * y;
			samples[i] = static_cast<float> (y);
		}
	}
};

//------------------------------------------------------------------------------------------------
// The base: an effect in one object with a table of atomic parameters

class ChannelEffect : public IComponent, public IAudioProcessor, public IEditController, public IParameterNameLookup
{
public:
	// Keeps pointers to the table and the texts without copying them, so both must outlive the
	// effect. If texts are given, they need an entry for each row, as they are read by the same
	// index.
	ChannelEffect (const Param* table, int32 size, const ParamText* words = nullptr)
	: params (table), texts (words), count (std::min (size, kMaxParams))
	{
		for (int32 i = 0; i < count; i++)
			values[i].store (params[i].defaultValue, std::memory_order_relaxed);
	}
	virtual ~ChannelEffect () = default;
	ChannelEffect (const ChannelEffect&) = delete;
	ChannelEffect& operator= (const ChannelEffect&) = delete;

	// The count starts at 1 for whoever created the object, so that first reference is given back
	// with release and needs no addRef.
	uint32 addRef () override { return ++references; }
	uint32 release () override
	{
		// Keeps the result of the decrement itself: after it another holder may delete the object,
		// so the counter must not be read again.
		const uint32 left = --references;
		if (left == 0)
			delete this;
		return left;
	}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		// The interfaces have separate FUnknown bases at different addresses. FUnknown and
		// IPluginBase are both answered through IComponent, so callers that compare FUnknown
		// pointers see one identity for the object.
		FUnknown* face = nullptr;
		if (sameId (iid, FUnknown::iid) || sameId (iid, IComponent::iid) || sameId (iid, IPluginBase::iid))
			face = static_cast<IComponent*> (this);
		else if (sameId (iid, IAudioProcessor::iid))
			face = static_cast<IAudioProcessor*> (this);
		else if (sameId (iid, IEditController::iid))
			face = static_cast<IEditController*> (this);
		else if (sameId (iid, IParameterNameLookup::iid))
			face = static_cast<IParameterNameLookup*> (this);
		*obj = face;
		if (!face)
			return kNoInterface;
		// The pointer handed out carries its own reference, which the caller releases. On an
		// unknown ID the target was set to null and nothing is counted.
		addRef ();
		return kResultOk;
	}

	//--- IPluginBase, IComponent
	tresult initialize (FUnknown*) override { return kResultOk; }
	tresult terminate () override
	{
		// The handler is borrowed, so it is forgotten without a release; later calls of
		// storeAndTell then only store.
		handler = nullptr;
		return kResultOk;
	}
	// There is no separate controller class: queryInterface on this same object hands out the edit
	// controller, and both faces share one value table.
	tresult getControllerClassId (TUID) override { return kResultFalse; }
	tresult setIoMode (int32) override { return kNotImplemented; }
	int32 getBusCount (int32 mediaType, int32) override { return mediaType == kAudio ? 1 : 0; }
	tresult getBusInfo (int32 mediaType, int32 direction, int32 index, BusInfo& info) override
	{
		if (index != 0 || mediaType != kAudio)
			return kResultFalse;
		std::memset (&info, 0, sizeof (info));
		info.mediaType = mediaType;
		info.direction = direction;
		// An arrangement has one bit for each speaker, so the default 0x3 counts as two channels.
		info.channelCount = std::popcount (direction == kInput ? input : output);
		widen (info.name, direction == kInput ? "In" : "Out", 128);
		return kResultOk;
	}
	tresult getRoutingInfo (RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
	tresult activateBus (int32, int32, int32, TBool) override { return kResultOk; }
	tresult setActive (TBool state) override
	{
		// Only switching on clears the filter and detector memory, so that processing does not
		// start with the tail of an earlier run.
		if (state)
			clearHistory ();
		return kResultOk;
	}
	/** The state: "VDCF", version 1, the count, then (ID, value) pairs;
	 * unknown IDs are skipped, values kept within 0 and 1. */
	tresult setState (IBStream* stream) override
	{
		if (!stream)
			return kResultFalse;
		// Twelve bytes: magic, version and pair count. The limit of 1024 pairs bounds the loop
		// below when the count is nonsense.
		uint32 head[3] = {};
		int32 got = 0;
		if (stream->read (head, sizeof (head), &got) != kResultOk || got != sizeof (head) || head[0] != kStateMagic ||
		    head[1] != 1 || head[2] > 1024)
			return kResultFalse;
		for (uint32 k = 0; k < head[2]; k++)
		{
			// Must have the same layout as the entry in getState. The pad fills the gap before the
			// double, making each pair 16 bytes.
			struct
			{
				uint32 id;
				uint32 pad;
				double value;
			} entry {};
			if (stream->read (&entry, sizeof (entry), &got) != kResultOk || got != sizeof (entry))
				return kResultFalse;
			// Found by ID and not by position, so a state with other or reordered parameters still
			// loads. The edited hook is not called, so restoring an invert switch does not flip a
			// gain again.
			const int32 index = indexOf (entry.id);
			if (index >= 0 && !std::isnan (entry.value))
				values[index].store (std::clamp (entry.value, 0.0, 1.0), std::memory_order_relaxed);
		}
		// One step of the counter for the whole state: the next block designs once.
		changed ();
		return kResultOk;
	}
	tresult getState (IBStream* stream) override
	{
		if (!stream)
			return kResultFalse;
		// The state of the EQ takes 12 + 27 * 16 = 444 bytes.
		const uint32 head[3] = {kStateMagic, 1, static_cast<uint32> (count)};
		int32 written = 0;
		if (stream->write (head, sizeof (head), &written) != kResultOk || written != sizeof (head))
			return kResultFalse;
		for (int32 i = 0; i < count; i++)
		{
			// The pad is written as 0, so equal values give equal bytes.
			const struct
			{
				uint32 id;
				uint32 pad;
				double value;
			} entry {params[i].id, 0, values[i].load (std::memory_order_relaxed)};
			if (stream->write (&entry, sizeof (entry), &written) != kResultOk || written != sizeof (entry))
				return kResultFalse;
		}
		return kResultOk;
	}

	//--- IAudioProcessor
	tresult setBusArrangements (SpeakerArrangement* inputs, int32 inputCount, SpeakerArrangement* outputs,
	                            int32 outputCount) override
	{
		if (inputCount < 1 || outputCount < 1 || !inputs || !outputs)
			return kResultFalse;
		// Rejected before anything is stored, so a refused arrangement leaves the current one in
		// force.
		if (std::popcount (inputs[0]) > kMaxChannels || std::popcount (outputs[0]) > kMaxChannels)
			return kResultFalse;
		input = inputs[0];
		output = outputs[0];
		return kResultOk;
	}
	tresult getBusArrangement (int32 direction, int32 index, SpeakerArrangement& value) override
	{
		value = direction == kInput ? input : output;
		return index == 0 ? kResultOk : kResultFalse;
	}
	tresult canProcessSampleSize (int32 kind) override { return kind == kSample32 ? kResultOk : kResultFalse; }
	uint32 getLatencySamples () override { return 0; }
	tresult setupProcessing (ProcessSetup& setup) override
	{
		if (setup.sampleRate > 0)
			sampleRate = setup.sampleRate;
		// The filter coefficients and time constants depend on the rate, so they must be designed
		// again even when no parameter moved.
		changed ();
		return kResultOk;
	}
	tresult setProcessing (TBool) override { return kResultOk; }
	/** Audio thread: no allocation, no lock, no system call. */
	tresult process (ProcessData& data) override
	{
		// Comes before the counter is read, so changes sent with this block already shape this
		// block.
		takeChanges (data.inputParameterChanges);
		// The acquire pairs with the release in changed: once the new count is seen, the value
		// stored before it is seen as well.
		const uint32 now = changes.load (std::memory_order_acquire);
		if (now != designed)
		{
			// Noted before design reads the values. An edit that lands during the design raises
			// the counter again, so the next block designs once more and nothing is lost.
			designed = now;
			design ();
		}
		// A call without buffers or samples is still a success; by now its parameter changes have
		// been taken in.
		if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs || data.numSamples <= 0)
			return kResultOk;
		const AudioBusBuffers& in = data.inputs[0];
		const AudioBusBuffers& out = data.outputs[0];
		const int32 channels = std::min (out.numChannels, kMaxChannels);
		// Fills the output first, so that run can work in place there. An output without a
		// matching input becomes silent, and a host that passes the same buffer for both needs no
		// copy.
		for (int32 c = 0; c < channels; c++)
		{
			float* to = out.channelBuffers32[c];
			const float* from = c < in.numChannels ? in.channelBuffers32[c] : nullptr;
			if (!to)
				continue;
			if (!from)
				std::fill (to, to + data.numSamples, 0.f);
			else if (from != to)
				std::memcpy (to, from, sizeof (float) * static_cast<size_t> (data.numSamples));
		}
		// Bypassed, the copy above is already the result. The counter is followed all the same, so
		// the design is current when the bypass ends.
		if (!isBypassed ())
			run (out.channelBuffers32, channels, data.numSamples, data.outputParameterChanges);
		return kResultOk;
	}
	uint32 getTailSamples () override { return 0; }

	//--- IEditController
	tresult setComponentState (IBStream* stream) override { return setState (stream); }
	int32 getParameterCount () override { return count; }
	tresult getParameterInfo (int32 index, ParameterInfo& info) override
	{
		// The index is the table position here; the other calls of the controller take an ID.
		if (index < 0 || index >= count)
			return kResultFalse;
		const Param& p = params[index];
		std::memset (&info, 0, sizeof (info));
		info.id = p.id;
		widen (info.title, titleOf (index), 128);
		widen (info.shortTitle, titleOf (index), 128);
		widen (info.units, p.units ? p.units : "", 128);
		info.stepCount = p.steps;
		info.defaultNormalizedValue = p.defaultValue;
		info.flags = p.flags;
		return kResultOk;
	}
	tresult getParamStringByValue (ParamID id, double value, String128 text) override
	{
		const int32 index = indexOf (id);
		if (index < 0 || !text)
			return kResultFalse;
		const double plain = toPlain (params[index], value);
		// Lists read as words where there are any. The unit is not part of the text, as
		// getParameterInfo reports it separately.
		if (const char* step = stepText (index, plain))
		{
			widen (text, step, 128);
			return kResultOk;
		}
		char digits[32];
		// Lists without words print whole steps, the other units one decimal: a frequency at 0.5
		// reads "632.5".
		std::snprintf (digits, sizeof (digits), params[index].unit == Unit::kList ? "%.0f" : "%.1f", plain);
		widen (text, digits, 128);
		return kResultOk;
	}
	tresult getParamValueByString (ParamID id, const char16* text, double& value) override
	{
		const int32 index = indexOf (id);
		if (index < 0 || !text)
			return kResultFalse;
		// At most 63 characters are taken, so the zeroed array stays terminated. Characters beyond
		// ASCII become '?', which keeps them from matching a step by accident.
		char narrow[64] = {};
		for (int32 i = 0; i < 63 && text[i]; i++)
			narrow[i] = text[i] < 128 ? static_cast<char> (text[i]) : '?';
		double plain = 0;
		const Param& p = params[index];
		// Words are tried before numbers, as an exact match with regard to case. "High Cut" on the
		// EQ's top band is step 2 and gives 2/7; with repeated words such as "Not Used" the first
		// step wins.
		for (int32 step = 0; p.unit == Unit::kList && step <= p.steps; step++)
			if (const char* words = stepText (index, step); words && std::strcmp (words, narrow) == 0)
			{
				value = toNormalized (p, step);
				return kResultOk;
			}
		// Reads the number at the start and ignores what follows, so "12 dB" gives 12.
		if (std::sscanf (narrow, "%lf", &plain) != 1)
			return kResultFalse;
		value = toNormalized (params[index], plain);
		return kResultOk;
	}
	double normalizedParamToPlain (ParamID id, double value) override
	{
		const int32 index = indexOf (id);
		return index >= 0 ? toPlain (params[index], value) : value;
	}
	double plainParamToNormalized (ParamID id, double plain) override
	{
		const int32 index = indexOf (id);
		return index >= 0 ? toNormalized (params[index], plain) : plain;
	}
	double getParamNormalized (ParamID id) override
	{
		const int32 index = indexOf (id);
		return index >= 0 ? values[index].load (std::memory_order_relaxed) : 0.0;
	}
	tresult setParamNormalized (ParamID id, double value) override
	{
		const int32 index = indexOf (id);
		// NaN is refused here because the clamp in store would keep it.
		if (index < 0 || std::isnan (value))
			return kResultFalse;
		store (index, value);
		// Runs after the value is stored, and only on this path. Changes that arrive with a block
		// or a state go past the hook, so they never trigger a command.
		edited (id, value);
		return kResultOk;
	}
	tresult setComponentHandler (IComponentHandler* value) override
	{
		handler = value;
		return kResultOk;
	}
	IPlugView* createView (const char8*) override { return nullptr; }

	//--- IParameterNameLookup
	tresult findParameterId (const char8* name, ParamID& id) override
	{
		// Compares the table's internal name, such as "EqBand1:Gain", not the title the user
		// reads. A null name skips the loop and fails.
		for (int32 i = 0; name && i < count; i++)
			if (std::strcmp (params[i].name, name) == 0)
			{
				id = params[i].id;
				return kResultOk;
			}
		return kResultFalse;
	}

protected:
	static constexpr uint32 kStateMagic = 0x46434456; // "VDCF"

	/** The processor designs its filters from the values. Audio thread. */
	virtual void design () {}
	/** The processor works the block in place. Audio thread. */
	virtual void run (float** channels, int32 channelCount, int32 frames, IParameterChanges* out) = 0;
	virtual void clearHistory () {}
	/** A user's edit on the controller face (momentary commands). Main thread. */
	virtual void edited (ParamID id, double value) {}
	virtual bool isBypassed () { return false; }

	// A linear search, short enough for the audio thread since a table has at most 32 rows.
	// Callers must check for -1 before they index.
	int32 indexOf (ParamID id) const
	{
		for (int32 i = 0; i < count; i++)
			if (params[i].id == id)
				return i;
		return -1;
	}
	double value (int32 index) const { return values[index].load (std::memory_order_relaxed); }
	double plain (int32 index) const { return toPlain (params[index], value (index)); }
	/** The title in words where the table gives one, else the name. */
	const char* titleOf (int32 index) const
	{
		return texts && texts[index].title ? texts[index].title : params[index].name;
	}
	/** The words of a list's step: the table's, or "Off" and "On" of a
	 * switch; null for a number. */
	const char* stepText (int32 index, double plain) const
	{
		// The plain value of a list is its step number; the range check protects the array access
		// below.
		const Param& p = params[index];
		const int32 step = static_cast<int32> (plain);
		if (p.unit != Unit::kList || step < 0 || step > p.steps)
			return nullptr;
		if (texts && texts[index].steps)
			return texts[index].steps[step];
		return p.steps == 1 ? kOffOn[step] : nullptr;
	}
	// Clamps and then raises the counter. That order matters: a block that sees the new count must
	// also find the new value.
	void store (int32 index, double v)
	{
		values[index].store (std::clamp (v, 0.0, 1.0), std::memory_order_relaxed);
		changed ();
	}
	void changed () { changes.fetch_add (1, std::memory_order_release); }
	/** Sets a value and tells the host, as if the user had edited it in
	 * the plug-in. Main thread. */
	void storeAndTell (int32 index, double v)
	{
		store (index, v);
		if (handler)
		{
			handler->beginEdit (params[index].id);
			// Reads the value back, so the host hears the clamped one. The edit is framed by begin
			// and end so that the host can take it as one gesture.
			handler->performEdit (params[index].id, value (index));
			handler->endEdit (params[index].id);
		}
	}
	/** The block's last point of each known parameter. Audio thread. */
	void takeChanges (IParameterChanges* in)
	{
		if (!in)
			return;
		for (int32 i = 0; i < in->getParameterCount (); i++)
			if (IParamValueQueue* queue = in->getParameterData (i))
			{
				// Only the last point counts and its position within the block is ignored, so a
				// parameter holds one value for the whole block. IDs not in the table are skipped.
				const int32 index = indexOf (queue->getParameterId ());
				int32 at = 0;
				double v = 0;
				if (index >= 0 && queue->getPointCount () > 0 &&
				    queue->getPoint (queue->getPointCount () - 1, at, v) == kResultOk && !std::isnan (v))
					store (index, v);
			}
	}
	/** Reports a value to the host for the block. Audio thread. */
	static void report (IParameterChanges* out, ParamID id, double v)
	{
		// Without an output list, or when the host gives no queue, nothing is reported. The
		// variable first receives the queue's index and then the new point's.
		int32 index = 0;
		if (IParamValueQueue* queue = out ? out->addParameterData (id, index) : nullptr)
			queue->addPoint (0, v, index);
	}
	int32 channelCount () const { return std::min (std::popcount (output), kMaxChannels); }

	const Param* params;
	const ParamText* texts;
	int32 count;
	double sampleRate = 44100.0;
	std::atomic<double> values[kMaxParams] {};
	SpeakerArrangement input = 0x3;
	SpeakerArrangement output = 0x3;

private:
	std::atomic<uint32> references {1};
	// Starts one ahead of designed, so the first block designs even if nobody has touched a
	// parameter.
	std::atomic<uint32> changes {1};
	// The count the current design belongs to. It needs no atomic because only process uses it.
	uint32 designed = 0;
	IComponentHandler* handler = nullptr; ///< borrowed; the host keeps it while the plug-in lives
};

//------------------------------------------------------------------------------------------------
// Channel EQ

constexpr int32 kBands = 4;

/** Rows on, type, gain, frequency, Q, invert of the four bands; then the
 * three device switches. */
struct EqTable
{
	// 4 * 6 + 3 = 27.
	static constexpr int32 kSize = kBands * 6 + 3;
	Param params[kSize] {};
	ParamText texts[kSize] {};
	// The rows in params and texts point into these two arrays, so a copied table would still
	// refer to the original. The object has to stay where it was built, as it does in eqTable.
	char names[kBands * 6][24] {};
	char titles[kBands * 6][24] {};

	EqTable ()
	{
		const char* rows[6] = {"On", "Type", "Gain", "Frequency", "Q", "Inverse"};
		const Unit units[6] = {Unit::kList, Unit::kList, Unit::kGain24, Unit::kFrequency, Unit::kQ, Unit::kList};
		const char* unitNames[6] = {"", "", "dB", "Hz", "", ""};
		const char* rowTitles[6] = {"On", "Type", "Gain", "Frequency", "Q", "Invert"};
		// The filter of each type value (ChannelEqBand::kind): the low band
		// cuts and shelves the lows, the high band the highs, the middle
		// bands have two kinds of peak.
		static const char* const lowTypes[8] = {"Parametric",    "Low Shelf",    "Low Cut",      "Low Cut Q",
		                                        "Parametric II", "Low Shelf I", "Low Shelf II", "Low Shelf III"};
		static const char* const midTypes[8] = {"Parametric", "Parametric II", "Not Used", "Not Used",
		                                        "Not Used",   "Not Used",      "Not Used", "Not Used"};
		static const char* const highTypes[8] = {"Parametric",    "High Shelf",    "High Cut",      "High Cut Q",
		                                         "Parametric II", "High Shelf I", "High Shelf II", "High Shelf III"};
		// The bands' frequencies start at 100 Hz, 500 Hz, 2 kHz and 8 kHz.
		const double frequencies[kBands] = {100.0, 500.0, 2000.0, 8000.0};
		// Runs row by row and over the bands within a row, so n is row * 4 + band. ChannelEq::at
		// relies on this: the gain of the third band is 2 * 4 + 2 = 10.
		int32 n = 0;
		for (int32 row = 0; row < 6; row++)
			for (int32 b = 0; b < kBands; b++)
			{
				std::snprintf (names[n], sizeof (names[n]), "EqBand%d:%s", static_cast<int> (b + 1), rows[row]);
				std::snprintf (titles[n], sizeof (titles[n]), "Band %d %s", static_cast<int> (b + 1), rowTitles[row]);
				texts[n].title = titles[n];
				if (row == 1)
					texts[n].steps = b == 0 ? lowTypes : b == kBands - 1 ? highTypes : midTypes;
				Param& p = params[n];
				// Assigned before the defaults below are worked out, because toNormalized reads
				// the unit from p. The invert row is the only one that cannot be automated.
				p = Param {names[n], eqParamId (row, b), row == 0 || row == 5 ? 1 : row == 1 ? 7 : 0, units[row], 0.0,
				           row == 5 ? 0 : ParameterInfo::kCanAutomate, unitNames[row]};
				// Gain rests at 0.5, which is 0 dB. The first band's 100 Hz becomes log (5) / log
				// (1000), about 0.233, and a Q of 1 becomes 0.7 / 11.7, about 0.06.
				if (row == 2)
					p.defaultValue = 0.5;
				else if (row == 3)
					p.defaultValue = toNormalized (p, frequencies[b]);
				else if (row == 4)
					p.defaultValue = toNormalized (p, 1.0);
				n++;
			}
		texts[n] = ParamText {"Invert All", nullptr};
		params[n++] = Param {"Eq:InverseAll", kEqInverseAll, 1, Unit::kList, 0.0, 0, ""};
		texts[n] = ParamText {"Spectrum", nullptr};
		params[n++] = Param {"Eq:EnableSpectrum", kEqEnableSpectrum, 1, Unit::kList, 0.0, 0, ""};
		texts[n] = ParamText {"Reset All", nullptr};
		params[n++] = Param {"Eq:ResetAll", kEqResetAll, 1, Unit::kList, 0.0, 0, ""};
	}
};

const EqTable& eqTable ()
{
	// Built on first use and shared by all EQ instances. It lives as long as the module, which the
	// pointers kept by each effect need.
	static const EqTable table;
	return table;
}

class ChannelEq : public ChannelEffect
{
public:
	ChannelEq () : ChannelEffect (eqTable ().params, EqTable::kSize, eqTable ().texts)
	{
		for (EqResponseCurve& curve : curves)
			curve.setSampleRate (sampleRate);
	}

protected:
	// Table index of a band's parameter; valid for rows 0 to 5, as laid out by EqTable.
	static int32 at (int32 row, int32 band) { return row * kBands + band; }

	void design () override
	{
		for (int32 b = 0; b < kBands; b++)
		{
			// A band that is off is neither designed nor run; switching it on raises the counter
			// and brings the design up to date first.
			on[b] = value (at (0, b)) > 0.5;
			if (!on[b])
				continue;
			// As the EQ display designs the band: the frequency at most half
			// the rate, the band's kind, gain and width.
			EqResponseCurve& curve = curves[b];
			curve.setSampleRate (sampleRate);
			const float frequency = static_cast<float> (std::min (plain (at (3, b)), sampleRate * 0.5));
			const int32 kind = ChannelEqBand::kind (b, static_cast<int32> (plain (at (1, b))));
			curve.setBand (kind, frequency, ChannelEqBand::gain (static_cast<float> (value (at (2, b)))),
			               ChannelEqBand::width (static_cast<float> (value (at (4, b)))));
			curve.update ();
			const std::vector<double>& b0 = curve.getNumerator ();
			const std::vector<double>& a0 = curve.getDenominator ();
			// A section needs three coefficients on each side. A curve that yields fewer takes its
			// band out of the signal until the next design.
			if (b0.size () < 3 || a0.size () < 3)
			{
				on[b] = false;
				continue;
			}
			sections[b].set (b0.data (), a0.data ());
		}
	}
	void run (float** channels, int32 count, int32 frames, IParameterChanges*) override
	{
		// The bands work in series, each on the output of the one before. The coefficients are
		// shared, but every band and channel has its own pair of states.
		for (int32 b = 0; b < kBands; b++)
			if (on[b])
				for (int32 c = 0; c < count; c++)
					if (channels[c])
						sections[b].run (channels[c], frames, history[b][c][0], history[b][c][1]);
	}
	void clearHistory () override { std::memset (history, 0, sizeof (history)); }
	void edited (ParamID id, double v) override
	{
		// Only the press acts. Without this the release of a switch would turn the gain a second
		// time.
		if (v < 0.5)
			return;
		// Mirrors the gain around its centre: 0.75 (+12 dB) becomes 0.25 (-12 dB). One band's
		// switch turns that band, the device switch all four.
		for (int32 b = 0; b < kBands; b++)
			if (id == eqParamId (5, b) || id == kEqInverseAll)
				storeAndTell (at (2, b), 1.0 - value (at (2, b)));
		// The first five rows, 20 parameters from on to Q, return to their defaults. The invert
		// row and the device switches are left out.
		if (id == kEqResetAll)
			for (int32 i = 0; i < kBands * 5; i++)
				storeAndTell (i, params[i].defaultValue);
	}

private:
	EqResponseCurve curves[kBands];
	Biquad sections[kBands];
	bool on[kBands] {};
	double history[kBands][kMaxChannels][2] {};
};

//------------------------------------------------------------------------------------------------
// Input filter

const Param inputFilterTable[] = {
    {"inputGain", 0, 0, Unit::kGain48, 0.5, 0, "dB"},
    {"inputPhase", 1, 1, Unit::kList, 0.0, ParameterInfo::kCanAutomate, ""},
    {"lowCutOn", 2, 1, Unit::kList, 0.0, ParameterInfo::kCanAutomate, ""},
    {"lowCutFreq", 3, 0, Unit::kFrequency, 0.0, ParameterInfo::kCanAutomate, "Hz"},
    {"highCutOn", 4, 1, Unit::kList, 0.0, ParameterInfo::kCanAutomate, ""},
    {"highCutFreq", 5, 0, Unit::kFrequency, 1.0, ParameterInfo::kCanAutomate, "Hz"},
    {"Bypass", kBypassId, 1, Unit::kList, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, ""},
};
const char* const kPhaseSteps[2] = {"Normal", "Inverted"};
const ParamText inputFilterTexts[] = {
    {"Input Gain", nullptr}, {"Phase", kPhaseSteps},        {"Low Cut", nullptr}, {"Low Cut Frequency", nullptr},
    {"High Cut", nullptr},   {"High Cut Frequency", nullptr}, {"Bypass", nullptr},
};
// titleOf and stepText read both arrays with one index, so a missing text would be read past the
// end.
static_assert (std::size (inputFilterTexts) == std::size (inputFilterTable));

class InputFilter : public ChannelEffect
{
public:
	InputFilter () : ChannelEffect (inputFilterTable, static_cast<int32> (std::size (inputFilterTable)), inputFilterTexts) {}

protected:
	void design () override
	{
		// The indexes are positions in inputFilterTable. The gain's default of 0.5 is 0 dB and
		// gives a factor of 1.
		gain = decibelsToGain (plain (0));
		// The inverted phase is folded into the sign of the gain and so costs no extra pass.
		if (value (1) > 0.5)
			gain = -gain;
		lowOn = value (2) > 0.5;
		highOn = value (4) > 0.5;
		// Both cuts are designed even while they are off; run decides which of them is heard.
		low.setCut (true, plain (3), sampleRate);
		high.setCut (false, plain (5), sampleRate);
	}
	void run (float** channels, int32 count, int32 frames, IParameterChanges*) override
	{
		for (int32 c = 0; c < count; c++)
		{
			float* samples = channels[c];
			if (!samples)
				continue;
			for (int32 i = 0; i < frames; i++)
				samples[i] *= gain;
			// The low cut keeps its state in the first two places and the high cut in the last
			// two, so the filters do not disturb each other when both run.
			if (lowOn)
				low.run (samples, frames, history[c][0], history[c][1]);
			if (highOn)
				high.run (samples, frames, history[c][2], history[c][3]);
		}
	}
	void clearHistory () override { std::memset (history, 0, sizeof (history)); }
	bool isBypassed () override { return value (6) > 0.5; }

private:
	float gain = 1.f;
	bool lowOn = false;
	bool highOn = false;
	Biquad low, high;
	double history[kMaxChannels][4] {};
};

//------------------------------------------------------------------------------------------------
// Compressor

const Param compressorTable[] = {
    {"Comp:Threshold", kCompThreshold, 0, Unit::kThreshold, 0.6667, ParameterInfo::kCanAutomate, "dB"},
    {"Comp:Ratio", 8, 0, Unit::kRatio, 3.0 / 7.0, ParameterInfo::kCanAutomate, ": 1"},
    {"Comp:Attack", 9, 0, Unit::kAttack, 0.5, ParameterInfo::kCanAutomate, "ms"},
    {"Comp:Release", 10, 0, Unit::kRelease, 0.5, ParameterInfo::kCanAutomate, "ms"},
    {"Comp:AutoRelease", 11, 1, Unit::kList, 0.0, ParameterInfo::kCanAutomate, ""},
    {"Comp:AutoMakeUp", 12, 1, Unit::kList, 0.0, ParameterInfo::kCanAutomate, ""},
    {"Comp:MakeUpGain", 13, 0, Unit::kMakeUp, 0.0, ParameterInfo::kCanAutomate, "dB"},
    {"Comp:GainReduction", kCompGainReduction, 0, Unit::kReduction, 0.0, ParameterInfo::kIsReadOnly, "dB"},
    {"Comp:GainReductionMax", kCompGainReductionMax, 0, Unit::kReduction, 0.0, ParameterInfo::kIsReadOnly, "dB"},
    {"Comp:GainReductionPeakHold", 16, 1, Unit::kList, 0.0, 0, ""},
    {"Comp:ResetGainReductionMax", 17, 1, Unit::kList, 0.0, 0, ""},
    {"Bypass", kBypassId, 1, Unit::kList, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, ""},
};
const ParamText compressorTexts[] = {
    {"Threshold", nullptr},      {"Ratio", nullptr},          {"Attack", nullptr},
    {"Release", nullptr},        {"Auto Release", nullptr},   {"Auto Make-Up", nullptr},
    {"Make-Up Gain", nullptr},   {"Gain Reduction", nullptr}, {"Max. Gain Reduction", nullptr},
    {"Peak Hold", nullptr},      {"Reset Max.", nullptr},     {"Bypass", nullptr},
};
// The texts pair with the table by position, so both must have the same length.
static_assert (std::size (compressorTexts) == std::size (compressorTable));

class Compressor : public ChannelEffect
{
public:
	Compressor () : ChannelEffect (compressorTable, static_cast<int32> (std::size (compressorTable)), compressorTexts) {}

protected:
	static double coefficient (double milliseconds, double rate)
	{
		// The share of the distance left after one sample. At 48000 Hz, 10 ms are 480 samples and
		// give exp (-1 / 480), about 0.998. Times below one sample count as one sample.
		return std::exp (-1.0 / std::max (milliseconds * 0.001 * rate, 1.0));
	}
	void design () override
	{
		threshold = plain (0);
		// The share of the overshoot to take away. A ratio of 4 gives 0.75: a signal 8 dB above
		// the threshold is reduced by 6 dB and leaves 2 dB above it. The ratio is at least 1, so
		// the slope stays from 0 up to 0.875.
		slope = 1.0 - 1.0 / plain (1);
		attack = coefficient (plain (2), sampleRate);
		release = coefficient (plain (3), sampleRate);
		fastRelease = coefficient (40.0, sampleRate);
		autoRelease = value (4) > 0.5;
		// Automatic make-up: half the reduction a full-scale signal gets.
		makeUp = value (5) > 0.5 ? -threshold * slope * 0.5 : plain (6);
		// With a threshold of -20 dB and a ratio of 4, the automatic make-up above comes to 20 *
		// 0.75 * 0.5 = 7.5 dB.
		if (value (10) > 0.5)
		{
			heldMax = 0;
			// Stored directly and not through store, so putting the switch back does not raise the
			// counter and ask for another design.
			values[10].store (0.0, std::memory_order_relaxed);
		}
	}
	void run (float** channels, int32 count, int32 frames, IParameterChanges* out) override
	{
		double blockMax = 0;
		for (int32 i = 0; i < frames; i++)
		{
			// The channels linked: the loudest of the frame drives the detector.
			double peak = 0;
			for (int32 c = 0; c < count; c++)
				if (channels[c])
					peak = std::max (peak, static_cast<double> (std::fabs (channels[c][i])));
			// The floor keeps the logarithm away from zero; 1e-9 is itself -180 dB, so the two
			// branches meet.
			const double level = peak > 1e-9 ? 20.0 * std::log10 (peak) : -180.0;
			// The level comes from the input before any gain is applied. It has no knee: reduction
			// starts exactly at the threshold.
			const double wanted = level > threshold ? (level - threshold) * slope : 0.0;
			// Automatic release: fast after short peaks, the set time once
			// the reduction stays deep.
			const double falling = autoRelease ? (reduction > 6.0 ? release : fastRelease) : release;
			const double k = wanted > reduction ? attack : falling;
			// Moves towards the wanted reduction in dB, leaving the share k of the distance. With
			// k = 0.9, going from 0 towards 10 dB gives 1 dB after one sample and 1.9 dB after
			// two.
			reduction = wanted + k * (reduction - wanted);
			// One gain for the whole frame: since the channels are reduced alike, the balance
			// between them does not shift.
			const float gain = decibelsToGain (makeUp - reduction);
			for (int32 c = 0; c < count; c++)
				if (channels[c])
					channels[c][i] *= gain;
			blockMax = std::max (blockMax, reduction);
		}
		// Keeps the deepest reduction over all blocks until the reset switch or a new activation
		// sets it back to 0.
		heldMax = std::max (heldMax, blockMax);
		// Normalized to match the 48 dB range of Unit::kReduction: 12 dB of reduction gives 0.25.
		const double meter = std::min (blockMax / 48.0, 1.0);
		const double held = std::min (heldMax / 48.0, 1.0);
		// Written past store, as a meter that raised the counter would make every block design
		// again. The fixed indexes 7 and 8 are the two read-only rows of compressorTable.
		values[7].store (meter, std::memory_order_relaxed);
		values[8].store (held, std::memory_order_relaxed);
		report (out, kCompGainReduction, meter);
		report (out, kCompGainReductionMax, held);
	}
	void clearHistory () override
	{
		reduction = 0;
		heldMax = 0;
	}
	bool isBypassed () override { return value (11) > 0.5; }

private:
	double threshold = -20, slope = 0.5, attack = 0, release = 0, fastRelease = 0, makeUp = 0;
	bool autoRelease = false;
	double reduction = 0; ///< dB, the detector's state
	// In dB, like reduction.
	double heldMax = 0;
};

//------------------------------------------------------------------------------------------------
// Factory

const ModuleClass classes[] = {
    {&kChannelEqClassId, "Channel EQ", "Audio Module Class", "Fx|EQ", 0},
    {&kInputFilterClassId, "Input Filter", "Audio Module Class", "Fx|Filter", 0},
    {&kChannelCompressorClassId, "Channel Compressor", "Audio Module Class", "Fx|Dynamics", 0},
};

// The factory calls this with the ID of the wanted class. The new object comes with one reference,
// which passes to the caller; an unknown ID gives null. A new effect needs a branch here as well
// as a row in classes.
FUnknown* makeProcessor (const char* cid)
{
	ChannelEffect* object = nullptr;
	if (sameModuleId (cid, kChannelEqClassId))
		object = new ChannelEq;
	else if (sameModuleId (cid, kInputFilterClassId))
		object = new InputFilter;
	else if (sameModuleId (cid, kChannelCompressorClassId))
		object = new Compressor;
	// The cast picks one of several FUnknown bases, without which the conversion would be
	// ambiguous. It is the same base that queryInterface answers with.
	return object ? static_cast<IComponent*> (object) : nullptr;
}

} // namespace

extern "C" {

__attribute__ ((visibility ("default"))) bool bundleEntry (void* bundle)
{
	return bundle != nullptr;
}

// Each call makes a new factory over the static class list, whose entries last as long as the
// module.
__attribute__ ((visibility ("default"))) IModuleFactory* GetPluginFactory ()
{
	return new ModuleFactory (classes, static_cast<int32> (std::size (classes)), "Velora Dozu", &makeProcessor);
}

__attribute__ ((visibility ("default"))) void bundleExit () {}
}
