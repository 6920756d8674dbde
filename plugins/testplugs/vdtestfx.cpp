// The test plug-in module (see vdtestfx.h). Written against the interface
// header alone: it links nothing of the host's.
#include "vdtestfx.h"

#include "plugins/sdk/kpxmodulefactory.h"

#include "core/fvariant.h"
#include "storage/iattributes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace {

using namespace Kpx;

// Compares the raw 16 bytes, so the first argument must point to at least that many.
bool sameId (const void* a, const FUID& b)
{
	return std::memcmp (a, b.toTUID (), 16) == 0;
}

// Copies at most 127 characters and ends the text. The source is read at once and must not be
// null.
void put (String128 target, const char16* text)
{
	int i = 0;
	for (; text[i] && i < 127; i++)
		target[i] = text[i];
	target[i] = 0;
}

// The room counts the terminator: a room of 128 takes 127 characters. Longer texts are cut.
void widen (char16* target, const char* text, int room)
{
	int i = 0;
	for (; text[i] && i < room - 1; i++)
		target[i] = (char16)text[i];
	target[i] = 0;
}

/** One count for all faces of an object. */
class Counted
{
public:
	// Virtual because dropCount deletes through this base; without it the destructor of the
	// derived object would not run.
	virtual ~Counted () = default;
	uint32 addCount () { return ++count; }
	// Answers the count left. It is held in a local because the member is gone once the object has
	// deleted itself.
	uint32 dropCount ()
	{
		uint32 left = --count;
		if (left == 0)
			delete this;
		return left;
	}

private:
	// Starts at one, the reference that belongs to whoever made the object. Atomic, so references
	// can be taken and dropped on different threads.
	std::atomic<uint32> count {1};
};

// Each interface base brings its own addRef and release. One pair of overrides in the final class
// serves them all, so a reference taken through one face can be dropped through another.
#define TEST_FUNKNOWN                                                                                                  \
	uint32 addRef () override                                                                                          \
	{                                                                                                                  \
		return addCount ();                                                                                            \
	}                                                                                                                  \
	uint32 release () override                                                                                         \
	{                                                                                                                  \
		return dropCount ();                                                                                           \
	}

// One branch of a queryInterface: it expects the parameters to be named iid and obj and returns
// from the method on a match. The cast to the face matters, since with several bases each face has
// its own address within the object. The reference is counted for the caller.
#define ANSWER(Face, object)                                                                                           \
	if (sameId (iid, Face::iid))                                                                                       \
	{                                                                                                                  \
		addCount ();                                                                                                   \
		*obj = static_cast<Face*> (object);                                                                            \
		return kResultOk;                                                                                              \
	}

double readPoints (IParameterChanges* changes, ParamID id, int32 offset, double value)
{
	if (!changes)
		return value;
	for (int32 i = 0; i < changes->getParameterCount (); i++)
	{
		IParamValueQueue* queue = changes->getParameterData (i);
		if (!queue || queue->getParameterId () != id)
			continue;
		for (int32 p = 0; p < queue->getPointCount (); p++)
		{
			int32 at = 0;
			double v = 0;
			// A point that cannot be read is passed over and the value found so far stays.
			if (queue->getPoint (p, at, v) == kResultOk && at <= offset)
				value = v;
		}
	}
	return value;
}

//------------------------------------------------------------------------------------------------
// Test Gain: processing half

/** How many processors' initializations fail from now on (kFailNextInitialize
 * one, kFailInitializes all, kAllowInitializes none). */
std::atomic<int32> gainInitializesToFail {0};

// A gain with 32-bit samples whose one value, gain, is set by the state and by parameter 0, and
// which reports its peak as parameter 1. It also records what the host does to it (contexts,
// calls, refusals) for a test to read through ITestProbe and IContextLog. A "spawn" message starts
// a worker thread that uses host and peer, so both may change only after joinWorker.
class GainProcessor : public Counted, public IComponent, public IAudioProcessor, public IConnectionPoint,
                      public vdtestfx::ITestProbe, public vdtestfx::IContextLog
{
public:
	TEST_FUNKNOWN
	tresult queryInterface (const TUID iid, void** obj) override
	{
		// IPluginBase is reached through IComponent, whose base it is. FUnknown is a base of
		// several faces; the IComponent one is answered each time, so that two queries for it give
		// the same pointer.
		ANSWER (IComponent, this)
		ANSWER (IPluginBase, static_cast<IComponent*> (this))
		ANSWER (IAudioProcessor, this)
		ANSWER (IConnectionPoint, this)
		ANSWER (vdtestfx::ITestProbe, this)
		ANSWER (vdtestfx::IContextLog, this)
		if (sameId (iid, FUnknown::iid))
		{
			addCount ();
			*obj = static_cast<IComponent*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	// Destroying a std::thread that is still joinable ends the process, so the worker is joined
	// first.
	~GainProcessor () override { joinWorker (); }

	tresult initialize (FUnknown* context) override
	{
		// Takes one failure off the shared count without letting it go below zero. A failed
		// exchange reloads left and the loop tries again. With a count of 1 this call fails and
		// the next one succeeds; with 0 the loop is not entered.
		for (int32 left = gainInitializesToFail.load (); left > 0;)
			if (gainInitializesToFail.compare_exchange_weak (left, left - 1))
				return kResultFalse;
		// Kept without a reference, so the context has to live until terminate.
		host = context;
		return kResultOk;
	}
	tresult terminate () override
	{
		// Joined before host is cleared, because the worker reads host.
		joinWorker ();
		terminates++;
		host = nullptr;
		return kResultOk;
	}
	tresult getControllerClassId (TUID classId) override
	{
		// Names the class of the separate controller half, which the host makes as an object of
		// its own.
		std::memcpy (classId, vdtestfx::gainControllerId.toTUID (), 16);
		return kResultOk;
	}
	tresult setIoMode (int32) override { return kNotImplemented; }
	// One audio bus in each direction and no event bus.
	int32 getBusCount (int32 mediaType, int32 direction) override { return mediaType == kAudio ? 1 : 0; }
	tresult getBusInfo (int32 mediaType, int32 direction, int32 index, BusInfo& info) override
	{
		if (mediaType != kAudio || index != 0)
			return kResultFalse;
		info.mediaType = mediaType;
		info.direction = direction;
		// Each speaker is one bit of the arrangement, so 0x3 counts two channels.
		info.channelCount = std::popcount (arrangement[direction ? 1 : 0]);
		put (info.name, direction ? u"Out" : u"In");
		info.busType = 0;
		info.flags = 1;
		return kResultOk;
	}
	tresult getRoutingInfo (RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
	tresult activateBus (int32, int32, int32, TBool) override { return kResultOk; }
	tresult setActive (TBool state) override
	{
		// Counts switching on after a refused set-up; switching off is allowed and not counted.
		callsAfterRefusal += refused && state ? 1 : 0;
		active = state;
		return kResultOk;
	}
	tresult setState (IBStream* state) override
	{
		double value = 0;
		int32 got = 0;
		// The state is one double of 8 bytes. Written as a negated range test so that a value that
		// is not a number fails too. On any failure the gain keeps its old value.
		if (state->read (&value, 8, &got) != kResultOk || got != 8 || !(value >= 0 && value <= 1))
			return kResultFalse;
		gain.store (value, std::memory_order_relaxed);
		return kResultOk;
	}
	tresult getState (IBStream* state) override
	{
		int32 put = 0;
		double value = gain.load (std::memory_order_relaxed);
		return state->write (&value, 8, &put) == kResultOk && put == 8 ? kResultOk : kResultFalse;
	}

	tresult setBusArrangements (SpeakerArrangement* inputs, int32 inputCount, SpeakerArrangement* outputs,
	                            int32 outputCount) override
	{
		// Takes one bus each way with equal arrangements of at most two speakers: 0x3 passes, 0x7
		// has three bits and is refused. After a refusal the earlier arrangement stays in force.
		if (inputCount != 1 || outputCount != 1 || inputs[0] != outputs[0] || std::popcount (inputs[0]) > 2)
			return kResultFalse;
		arrangement[0] = inputs[0];
		arrangement[1] = outputs[0];
		return kResultOk;
	}
	tresult getBusArrangement (int32 direction, int32 index, SpeakerArrangement& value) override
	{
		if (index != 0)
			return kResultFalse;
		value = arrangement[direction ? 1 : 0];
		return kResultOk;
	}
	tresult canProcessSampleSize (int32 kind) override { return kind == kSample32 ? kResultOk : kResultFalse; }
	// A figure for the host to read; process itself writes each output sample from the input
	// sample at the same position.
	uint32 getLatencySamples () override { return 32; }
	// The answer of the last set-up is remembered in refused, and a later accepted one clears it.
	// Exactly 192000 passes. Once refuseSetUps is on, each further set-up of this object is
	// refused.
	tresult setupProcessing (ProcessSetup& setup) override
	{
		// Rates above 192 kHz are more than it takes.
		refused = refuseSetUps || setup.sampleRate > 192000.0;
		if (refused)
			return kResultFalse;
		maxBlock = setup.maxSamplesPerBlock;
		return kResultOk;
	}
	tresult setProcessing (TBool state) override
	{
		callsAfterRefusal += refused && state ? 1 : 0;
		return kResultOk;
	}
	// Applies the gain sample by sample and then reports the peak. The counters come first, so
	// blocks without samples or buses are counted too.
	tresult process (ProcessData& data) override
	{
		processCalls++;
		callsAfterRefusal += refused ? 1 : 0;
		if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1)
		{
			// With no audio to work on, the parameter changes still count. The largest offset lets
			// the last point of the queue win, wherever it lies.
			gain.store (readPoints (data.inputParameterChanges, 0, 0x7FFFFFFF, gain.load (std::memory_order_relaxed)),
			            std::memory_order_relaxed);
			return kResultOk;
		}
		// Comes after the early return, so a block without audio leaves no entry in the log.
		logContext (data.processContext);
		AudioBusBuffers& in = data.inputs[0];
		AudioBusBuffers& out = data.outputs[0];
		int32 channels = std::min (in.numChannels, out.numChannels);
		float peak = 0;
		// The gain at the start of the block, used for every sample that lies before the first
		// point.
		const double held = gain.load (std::memory_order_relaxed);
		// A block that changes the gain, held up (kSlowChangeBlocks) before
		// it applies the change.
		if (slowChangeBlocks.load (std::memory_order_relaxed) &&
		    readPoints (data.inputParameterChanges, 0, 0x7FFFFFFF, held) != held)
			std::this_thread::sleep_for (std::chrono::milliseconds (30));
		for (int32 s = 0; s < data.numSamples; s++)
		{
			// The queues are read again for each sample, so a change starts exactly at its offset.
			// With a held gain of 1.0 and a point of 0.5 at offset 10, samples 0 to 9 use 1.0 and
			// sample 10 onwards 0.5.
			double g = readPoints (data.inputParameterChanges, 0, s, held);
			// The value at the last sample is carried into the next block. Points with offsets
			// beyond the block have not been applied by then.
			if (s == data.numSamples - 1)
				gain.store (g, std::memory_order_relaxed);
			for (int32 c = 0; c < channels; c++)
			{
				// Read into a local before the write, so input and output may share one buffer.
				float v = in.channelBuffers32[c][s] * (float)g;
				out.channelBuffers32[c][s] = v;
				peak = std::max (peak, std::fabs (v));
			}
		}
		out.silenceFlags = in.silenceFlags;
		if (data.outputParameterChanges)
		{
			// The peak goes out as one point of parameter 1 at offset 0. It is capped at 1 because
			// a gain of loud input can exceed the normalized range. A host without output changes,
			// or without a queue to give, gets none.
			int32 index = 0;
			if (IParamValueQueue* queue = data.outputParameterChanges->addParameterData (1, index))
				queue->addPoint (0, std::min (1.f, peak), index);
		}
		return kResultOk;
	}
	uint32 getTailSamples () override { return 0; }

	// One peer at a time: a second connect is refused until the first has been disconnected. The
	// peer is kept without a reference.
	tresult connect (IConnectionPoint* other) override
	{
		if (!other)
			return kInvalidArgument;
		if (peer)
			return kResultFalse;
		peer = other;
		return kResultOk;
	}
	tresult disconnect (IConnectionPoint* other) override
	{
		if (other != peer)
			return kResultFalse;
		// The worker may be calling the peer, so it has to finish before the pointer is cleared.
		joinWorker ();
		peer = nullptr;
		return kResultOk;
	}
	// Answers "spawn" by starting a thread that sends "pong" to the peer. The message reaches the
	// host's connection from a foreign thread, and the controller half records the thread on which
	// it arrives.
	tresult notify (IMessage* message) override
	{
		const char* id = message ? message->getMessageID () : nullptr;
		if (!id || std::strcmp (id, "spawn") != 0)
			return kResultFalse;
		// Assigning to a std::thread that is still joinable ends the process, so an earlier worker
		// is waited for.
		joinWorker ();
		worker = std::thread ([this] {
			IHostApplication* app = nullptr;
			// Reads host and peer without a lock; this holds because terminate, disconnect and the
			// destructor join the worker before these members go away.
			if (!host || host->queryInterface (IHostApplication::iid.toTUID (), (void**)&app) != kResultOk)
				return;
			IMessage* pong = nullptr;
			if (app->createInstance (IMessage::iid.toTUID (), IMessage::iid.toTUID (), (void**)&pong) == kResultOk)
			{
				pong->setMessageID ("pong");
				if (peer)
					peer->notify (pong);
				// The message and the application each came with a reference that belongs to this
				// thread. Both are dropped here, the message after notify has returned.
				pong->release ();
			}
			app->release ();
		});
		return kResultOk;
	}
	// Copies up to max entries and answers how many. The acquire load pairs with the release store
	// in logContext, so each entry below the count is complete when it is read here.
	int32 readContexts (ProcessContext* out, int32 max) override
	{
		const int32 n = std::min (max, contextCount.load (std::memory_order_acquire));
		for (int32 i = 0; i < n; i++)
			out[i] = contextLog[i];
		return n;
	}
	// Just the count is reset; new entries then overwrite the old ones from the start.
	void clearContexts () override { contextCount.store (0, std::memory_order_release); }
	// Answers a counter or throws a switch, by the number asked; switches answer 1 and unknown
	// numbers 0.
	int64 probe (int32 what) override
	{
		if (what == kTerminates)
			return terminates;
		if (what == kProcessCalls)
			return processCalls;
		if (what == kSlowChangeBlocks)
		{
			// Stays on for the rest of this object's life; no request turns it off.
			slowChangeBlocks.store (true, std::memory_order_relaxed);
			return 1;
		}
		if (what == kRefuseSetUps)
		{
			refuseSetUps = true;
			return 1;
		}
		if (what == kCallsAfterRefusal)
			return callsAfterRefusal;
		if (what == kFailNextInitialize || what == kFailInitializes || what == kAllowInitializes)
		{
			// Sets the count shared by all gain processors, side chain included, so it also
			// reaches objects made later. The large value is counted down like any other.
			gainInitializesToFail.store (what == kFailNextInitialize ? 1 : what == kFailInitializes ? 0x7FFFFFFF : 0);
			return 1;
		}
		return 0;
	}

private:
	// Waits for the worker, and does nothing when there is none. Must not run on the worker
	// itself, since a thread cannot join itself.
	void joinWorker ()
	{
		if (worker.joinable ())
			worker.join ();
	}

protected:
	// Read by the worker; null before initialize and after terminate.
	FUnknown* host = nullptr;
	// The connected controller side, or what the host put between. Also read by the worker.
	IConnectionPoint* peer = nullptr;
	std::thread worker;
	// Index 0 is the input and 1 the output; both start as two speakers.
	SpeakerArrangement arrangement[2] = {0x3, 0x3};
	/** The state a host may read while blocks run. */
	std::atomic<double> gain {1.0};
	int32 maxBlock = 0;
	int64 terminates = 0;
	int64 processCalls = 0;
	bool refuseSetUps = false;
	bool refused = false; ///< the last set-up was refused
	// How often the host went on to activate, start or process after a refusal. A host that
	// respects refusals leaves it at 0.
	int64 callsAfterRefusal = 0;
	// Appends one context, or an empty one when the host gave none, and drops further ones once
	// the log is full. The entry is written before the count is raised with release order, so a
	// reader on another thread does not see a half-written entry.
	void logContext (const ProcessContext* context)
	{
		const int32 n = contextCount.load (std::memory_order_relaxed);
		if (n >= kContextLogSize)
			return;
		contextLog[n] = context ? *context : ProcessContext {};
		contextCount.store (n + 1, std::memory_order_release);
	}
	ProcessContext contextLog[kContextLogSize] {};
	std::atomic<int32> contextCount {0};
	std::atomic<bool> slowChangeBlocks {false};
	TBool active = 0;
};

//------------------------------------------------------------------------------------------------
// Test Side Chain: the gain's processor with a stereo side-chain input (bus
// 1, auxiliary): each output sample is the main input's times the side
// chain's (so a silent key gates it shut).

class SideChainProcessor : public GainProcessor
{
public:
	// Adds a second audio input to the base's single one; the output side stays at one bus.
	int32 getBusCount (int32 mediaType, int32 direction) override
	{
		return mediaType == kAudio ? (direction == kInput ? 2 : 1) : 0;
	}
	tresult getBusInfo (int32 mediaType, int32 direction, int32 index, BusInfo& info) override
	{
		// The main buses and all wrong indices are left to the base, which refuses any index but
		// 0.
		if (mediaType != kAudio || direction != kInput || index != 1)
			return GainProcessor::getBusInfo (mediaType, direction, index, info);
		info.mediaType = mediaType;
		info.direction = direction;
		info.channelCount = 2;
		put (info.name, u"Side");
		info.busType = 1;
		info.flags = 0;
		return kResultOk;
	}
	tresult activateBus (int32 mediaType, int32 direction, int32 index, TBool state) override
	{
		// Records the state of the side-chain bus; for the other buses the call is accepted
		// without effect.
		if (mediaType == kAudio && direction == kInput && index == 1)
			sideActive = state != 0;
		return kResultOk;
	}
	tresult setBusArrangements (SpeakerArrangement* inputs, int32 inputCount, SpeakerArrangement* outputs,
	                            int32 outputCount) override
	{
		// The side chain may be left out of the call, so one or two inputs pass. Its own
		// arrangement is not compared: getBusArrangement answers 0x3 for it whatever was asked.
		if (inputCount < 1 || inputCount > 2 || outputCount != 1 || inputs[0] != outputs[0] ||
		    std::popcount (inputs[0]) > 2)
			return kResultFalse;
		arrangement[0] = inputs[0];
		arrangement[1] = outputs[0];
		return kResultOk;
	}
	tresult getBusArrangement (int32 direction, int32 index, SpeakerArrangement& value) override
	{
		if (direction == kInput && index == 1)
		{
			value = 0x3;
			return kResultOk;
		}
		return GainProcessor::getBusArrangement (direction, index, value);
	}
	// Replaces the 32 samples the base reports.
	uint32 getLatencySamples () override { return 0; }
	// Blocks handled here are logged but do not raise processCalls or read parameter changes; that
	// happens in the blocks given to the base.
	tresult process (ProcessData& data) override
	{
		// Without the second input this behaves as the plain gain, parameter changes included.
		if (data.numSamples <= 0 || data.numInputs < 2 || data.numOutputs < 1)
			return GainProcessor::process (data);
		logContext (data.processContext);
		AudioBusBuffers& in = data.inputs[0];
		AudioBusBuffers& key = data.inputs[1];
		AudioBusBuffers& out = data.outputs[0];
		int32 channels = std::min (in.numChannels, out.numChannels);
		// An inactive bus counts as silent, whatever its buffers hold. For an active one, bit 0 of
		// its silence flags decides.
		const bool keySilent = !sideActive || (key.silenceFlags & 1) != 0;
		for (int32 c = 0; c < channels; c++)
			for (int32 s = 0; s < data.numSamples; s++)
			{
				// The key buffer is not touched when it is silent or has too few channels; the
				// factor is then 0. Otherwise main 0.5 and key 0.5 give 0.25.
				float k = keySilent || c >= key.numChannels ? 0.f : key.channelBuffers32[c][s];
				out.channelBuffers32[c][s] = in.channelBuffers32[c][s] * k;
			}
		// No channel is declared silent, even when the key has shut the gate and the output is all
		// zeros.
		out.silenceFlags = 0;
		return kResultOk;
	}

private:
	bool sideActive = false;
};

//------------------------------------------------------------------------------------------------
// Test Gain: its editor for embedding in other views ("embeddedEditor"),
// 240 x 120, living in a child X window of the host ("X11Window"); it takes
// keys only while attached, so a host sees whether it was attached. It
// tells the parameter under a point (IViewParameterFinder) by the regions
// of vdtestfx::finderRegions; "embeddedEditor2" is the same editor without
// the finder.

class GainEditor : public Counted, public IPlugView, public IViewParameterFinder
{
public:
	// The flag decides whether queryInterface admits to the finder, so one class serves both
	// editor names.
	explicit GainEditor (bool offersFinder) : offersFinder (offersFinder) {}

	TEST_FUNKNOWN
	tresult queryInterface (const TUID iid, void** obj) override
	{
		// Without the flag a query for the finder falls through to kNoInterface, although the
		// class implements it.
		ANSWER (IPlugView, this)
		if (offersFinder)
		{
			ANSWER (IViewParameterFinder, this)
		}
		if (sameId (iid, FUnknown::iid))
		{
			addCount ();
			*obj = static_cast<IPlugView*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}

	tresult supportsPlatformType (const char8* type) override
	{
		// One native window type is accepted; a null type is refused.
		return type && std::strcmp (type, "X11Window") == 0 ? kResultOk : kResultFalse;
	}
	tresult attachToParent (void* newParent, const char8*) override
	{
		// A null window is refused and an earlier parent stays in place.
		if (!newParent)
			return kInvalidArgument;
		parent = newParent;
		return kResultOk;
	}
	tresult detachFromParent () override
	{
		parent = nullptr;
		return kResultOk;
	}
	tresult onWheel (float) override { return kResultFalse; }
	// Keys are taken while a parent is set, which makes a missed attach or detach visible to the
	// caller.
	tresult onKeyDown (char16, int16, int16) override { return parent ? kResultOk : kResultFalse; }
	tresult onKeyUp (char16, int16, int16) override { return parent ? kResultOk : kResultFalse; }
	tresult getSize (Kpx::ViewRect* out) override
	{
		if (!out)
			return kInvalidArgument;
		*out = size;
		return kResultOk;
	}
	tresult onSize (Kpx::ViewRect* newSize) override
	{
		// Any rectangle is taken over as given, and a null one changes nothing. canResize still
		// tells the host that the size is fixed.
		if (newSize)
			size = *newSize;
		return kResultOk;
	}
	tresult onFocus (TBool) override { return kResultOk; }
	tresult setFrame (IPlugFrame*) override { return kResultOk; }
	tresult canResize () override { return kResultFalse; }
	tresult constrainSize (Kpx::ViewRect*) override { return kResultFalse; }

	// Answers the first region, in table order, that contains the point. Left and top edges belong
	// to a region, right and bottom do not, so of two regions that touch just one answers. A point
	// outside them all gives kResultFalse and leaves the ID unwritten.
	tresult parameterAtPoint (const ViewPoint* where, ParamID* id) override
	{
		if (!where || !id)
			return kInvalidArgument;
		for (const vdtestfx::FinderRegion& region : vdtestfx::finderRegions)
			if (where->x >= region.area.left && where->x < region.area.right && where->y >= region.area.top &&
			    where->y < region.area.bottom)
			{
				// One region stands for a finder that throws, so a host's handling of an exception
				// from this call can be tried.
				if (region.id == vdtestfx::kFinderThrows)
					throw std::runtime_error ("parameterAtPoint");
				*id = (ParamID)region.id;
				return kResultOk;
			}
		return kResultFalse;
	}

private:
	bool offersFinder;
	void* parent = nullptr;
	Kpx::ViewRect size {0, 0, 240, 120};
};

//------------------------------------------------------------------------------------------------
// Test Gain: controller half

class GainController : public Counted, public IEditController, public IConnectionPoint, public vdtestfx::ITestProbe
{
public:
	// The other half of the gain, an object with its own count. It shares no data with the
	// processor directly: the component state and messages reach it through the host. Its probe
	// can also call interfaces on the host's handler and report what they answered.
	TEST_FUNKNOWN
	tresult queryInterface (const TUID iid, void** obj) override
	{
		ANSWER (IEditController, this)
		ANSWER (IPluginBase, static_cast<IEditController*> (this))
		ANSWER (IConnectionPoint, this)
		ANSWER (vdtestfx::ITestProbe, this)
		if (sameId (iid, FUnknown::iid))
		{
			addCount ();
			*obj = static_cast<IEditController*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}

	tresult initialize (FUnknown*) override { return kResultOk; }
	tresult terminate () override
	{
		terminates++;
		return kResultOk;
	}
	tresult setComponentState (IBStream* state) override
	{
		double value = 0;
		int32 got = 0;
		// Reads the same 8 bytes that GainProcessor writes in getState. The value goes to
		// componentGain, where the probe finds it; the parameter values stay as they are.
		if (!state || state->read (&value, 8, &got) != kResultOk || got != 8)
			return kResultFalse;
		componentGain = value;
		return kResultOk;
	}
	tresult setState (IBStream*) override { return kNotImplemented; }
	tresult getState (IBStream*) override { return kNotImplemented; }
	// Two parameters whose IDs equal their indices: 0 is the gain, 1 the peak the processor
	// reports.
	int32 getParameterCount () override { return 2; }
	tresult getParameterInfo (int32 index, ParameterInfo& info) override
	{
		if (index < 0 || index > 1)
			return kResultFalse;
		// Cleared first, so the fields not set below, such as the units and step count, are zero.
		std::memset (&info, 0, sizeof (info));
		info.id = (ParamID)index;
		put (info.title, index == 0 ? u"Gain" : u"Peak");
		info.defaultNormalizedValue = index == 0 ? 1.0 : 0.0;
		info.flags = index == 0 ? ParameterInfo::kCanAutomate : ParameterInfo::kIsReadOnly;
		return kResultOk;
	}
	tresult getParamStringByValue (ParamID id, double value, String128 text) override
	{
		if (id > 1)
			return kResultFalse;
		char buffer[32];
		std::snprintf (buffer, sizeof (buffer), "%.2f", value);
		widen (text, buffer, 128);
		return kResultOk;
	}
	// Any text gives the same answer, a value above the normalized range.
	tresult getParamValueByString (ParamID id, const char16* text, double& value) override
	{
		if (id > 1 || !text)
			return kResultFalse;
		value = 1.5; // the host clamps what the plug-in answers
		return kResultOk;
	}
	double normalizedParamToPlain (ParamID, double value) override { return value; }
	double plainParamToNormalized (ParamID, double value) override { return value; }
	// The ID is the index into the two values; others answer 0.
	double getParamNormalized (ParamID id) override { return id < 2 ? values[id] : 0; }
	tresult setParamNormalized (ParamID id, double value) override
	{
		if (id > 1)
			return kResultFalse;
		values[id] = value;
		return kResultOk;
	}
	tresult setComponentHandler (IComponentHandler* handler) override
	{
		// Kept without a reference. A null handler is allowed and makes the host probes answer -1.
		this->handler = handler;
		return kResultOk;
	}
	IPlugView* createView (const char8* name) override
	{
		// Only for embedding: its editor window keeps the generic editor.
		if (!name)
			return nullptr;
		// The new editor starts with one reference, which passes to the caller. Both names give
		// the same editor except for the finder; any other name gives null.
		if (std::strcmp (name, "embeddedEditor") == 0)
			return new GainEditor (true);
		return std::strcmp (name, "embeddedEditor2") == 0 ? new GainEditor (false) : nullptr;
	}

	tresult connect (IConnectionPoint* other) override
	{
		if (!other)
			return kInvalidArgument;
		// Unlike the processor half, a second connect simply replaces the peer.
		peer = other;
		return kResultOk;
	}
	tresult disconnect (IConnectionPoint* other) override
	{
		if (other != peer)
			return kResultFalse;
		peer = nullptr;
		return kResultOk;
	}
	// Counts each "pong", and separately those that arrive on the thread that made this
	// controller. Equal counts mean that the message was brought over from the worker's thread
	// each time.
	tresult notify (IMessage* message) override
	{
		const char* id = message ? message->getMessageID () : nullptr;
		if (!id || std::strcmp (id, "pong") != 0)
			return kResultFalse;
		pongs++;
		if (std::this_thread::get_id () == ownThread)
			pongsOnOwnThread++;
		return kResultOk;
	}
	int64 probe (int32 what) override
	{
		switch (what)
		{
		case kPongs: return pongs;
		case kPongsOnOwnThread: return pongsOnOwnThread;
		// Scaled to a whole number: a gain of 0.5 answers 500. Before any component state has
		// arrived the initial -1 answers -1000.
		case kComponentGain: return (int64)std::lround (componentGain * 1000);
		case kTerminates: return terminates;
		case kPortHandlerAnswers:
		case kUndoModeAnswers:
		case kUndoContext:
		case kRootParameterCount:
		case kRootParameters: return callHostFace (what);
		default: return 0;
		}
	}

private:
	// Asks the host's handler for one of its interfaces. The answer carries a reference that the
	// caller must release. Null stands for no handler, a refusal, or a success that came without a
	// pointer.
	template <class Face> Face* hostFace ()
	{
		void* face = nullptr;
		if (!handler || handler->queryInterface (Face::iid.toTUID (), &face) != kResultOk || !face)
			return nullptr;
		return static_cast<Face*> (face);
	}
	// Calls one host interface and packs the outcome into a number; -1 means that the host does
	// not offer the interface. Each path releases the face it obtained.
	int64 callHostFace (int32 what)
	{
		if (what == kPortHandlerAnswers)
		{
			auto* ports = hostFace<IComponentPortHandler> ();
			if (!ports)
				return -1;
			// Two results in one number, the first in the tens and the second in the units:
			// results 1 and 3 answer 13.
			int64 answers = ports->requestPortChange (kInput, 0) * 10 + ports->notifyPortLayoutChanged ();
			ports->release ();
			return answers;
		}
		if (what == kUndoModeAnswers || what == kUndoContext)
		{
			auto* undo = hostFace<IUndoProvider> ();
			if (!undo)
				return -1;
			int64 answer = 0;
			if (what == kUndoModeAnswers)
			{
				// Two statements, so that mode 2 is certainly set before mode 0. The results are
				// packed as tens and units.
				answer = undo->setUndoMode (2) * 10;
				answer += undo->setUndoMode (0);
			}
			else if (IUndoPackage* package = undo->getUndoContext ())
			{
				// 1 tells that a context was there. The package came with a reference, which is
				// dropped at once.
				answer = 1;
				package->release ();
			}
			undo->release ();
			return answer;
		}
		auto* list = hostFace<IPluginParameterList> ();
		if (!list)
			return -1;
		const char16 root[] = u"Root";
		int32 count = list->getUnitParameterCount (root);
		int64 answer = count;
		if (what == kRootParameters)
		{
			answer = 0;
			// Asks one index below and one above the valid ones as well. With a count of 3 it
			// tries -1 to 3, and a list that answers just its own indices gives 3; a larger number
			// shows an answer outside the range.
			for (int32 i = -1; i <= count; i++)
				if (list->getUnitParameter (i, root))
					answer++;
		}
		list->release ();
		return answer;
	}

	// Taken when the object is made, so the controller must be created on the thread that its
	// messages are expected on.
	std::thread::id ownThread = std::this_thread::get_id ();
	IComponentHandler* handler = nullptr;
	IConnectionPoint* peer = nullptr;
	double values[2] = {1.0, 0.0};
	double componentGain = -1;
	// Atomic because notify may be called on the processor's worker thread while a test reads the
	// counts.
	std::atomic<int64> pongs {0};
	std::atomic<int64> pongsOnOwnThread {0};
	int64 terminates = 0;
};

//------------------------------------------------------------------------------------------------
// Test Synth: an instrument in one object

class Synth : public Counted, public IComponent, public IAudioProcessor, public IEditController,
              public IMidiControllerMapping, public INoteExpressionController, public IKeyswitchController,
              public vdtestfx::ITestProbe
{
public:
	// Component and controller in one object: both faces share the count, the members and a single
	// initialize. Notes become single-sample impulses, so a test can see from the output exactly
	// where and how strongly each one arrived.
	TEST_FUNKNOWN
	tresult queryInterface (const TUID iid, void** obj) override
	{
		ANSWER (IComponent, this)
		ANSWER (IPluginBase, static_cast<IComponent*> (this))
		ANSWER (IAudioProcessor, this)
		ANSWER (IEditController, this)
		ANSWER (IMidiControllerMapping, this)
		ANSWER (INoteExpressionController, this)
		ANSWER (IKeyswitchController, this)
		ANSWER (vdtestfx::ITestProbe, this)
		if (sameId (iid, FUnknown::iid))
		{
			addCount ();
			*obj = static_cast<IComponent*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}

	// One initialize and terminate for both faces.
	tresult initialize (FUnknown*) override
	{
		// Counted, so a host that initializes the component and controller faces separately shows
		// up as 2.
		initializes++;
		return kResultOk;
	}
	tresult terminate () override
	{
		terminates++;
		return kResultOk;
	}
	// There is no separate controller class; the host finds the controller by querying this
	// object.
	tresult getControllerClassId (TUID) override { return kResultFalse; }
	tresult setIoMode (int32) override { return kNotImplemented; }
	int32 getBusCount (int32 mediaType, int32 direction) override
	{
		// Audio has an output but no input, while events have one bus in each direction.
		return (mediaType == kAudio && direction == kOutput) || (mediaType == kEvent) ? 1 : 0;
	}
	tresult getBusInfo (int32 mediaType, int32 direction, int32 index, BusInfo& info) override
	{
		// Uses getBusCount, so a query for the missing audio input is refused here too.
		if (index != 0 || getBusCount (mediaType, direction) == 0)
			return kResultFalse;
		info.mediaType = mediaType;
		info.direction = direction;
		info.channelCount = mediaType == kAudio ? 2 : 16;
		put (info.name, mediaType == kAudio ? u"Out" : u"MIDI");
		return kResultOk;
	}
	tresult getRoutingInfo (RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
	tresult activateBus (int32, int32, int32, TBool) override { return kResultOk; }
	tresult setActive (TBool) override { return kResultOk; }
	tresult setState (IBStream*) override { return kNotImplemented; }
	tresult getState (IBStream*) override { return kNotImplemented; }

	tresult setBusArrangements (SpeakerArrangement*, int32 inputCount, SpeakerArrangement* outputs,
	                            int32 outputCount) override
	{
		// Accepts exactly one output of two speakers and no input. The count is checked before the
		// array is read.
		return inputCount == 0 && outputCount == 1 && outputs[0] == 0x3 ? kResultOk : kResultFalse;
	}
	tresult getBusArrangement (int32 direction, int32 index, SpeakerArrangement& value) override
	{
		if (direction != kOutput || index != 0)
			return kResultFalse;
		value = 0x3;
		return kResultOk;
	}
	tresult canProcessSampleSize (int32 kind) override { return kind == kSample32 ? kResultOk : kResultFalse; }
	uint32 getLatencySamples () override { return 0; }
	tresult setupProcessing (ProcessSetup&) override { return kResultOk; }
	tresult setProcessing (TBool) override { return kResultOk; }
	tresult process (ProcessData& data) override
	{
		// Without an output or samples the block is skipped whole: no parameter change, event or
		// count is taken from it.
		if (data.numOutputs < 1 || data.numSamples <= 0)
			return kResultOk;
		AudioBusBuffers& out = data.outputs[0];
		// Cleared first, because notes are added into the buffer below and not every sample gets
		// one.
		for (int32 c = 0; c < out.numChannels; c++)
			std::memset (out.channelBuffers32[c], 0, sizeof (float) * data.numSamples);
		// Parameter 0 (the controlled synth's) as of the block's end.
		cutoff = readPoints (data.inputParameterChanges, 0, data.numSamples, cutoff);
		if (!data.inputEvents)
			return kResultOk;
		for (int32 i = 0; i < data.inputEvents->getEventCount (); i++)
		{
			// Starts empty for each event, so nothing from the one before remains in it.
			Event event {};
			if (data.inputEvents->getEvent (i, event) != kResultOk)
				continue;
			if (event.type == Event::kNoteExpressionValueEvent)
				noteExpressionEvents++;
			if (event.type != Event::kNoteOnEvent)
				continue;
			// The offset indexes the buffer, so it is checked against the block. A note of
			// velocity 0.5 at offset 10 adds 0.5 to sample 10 of the first channel, and notes on
			// the same sample add up.
			if (event.sampleOffset >= 0 && event.sampleOffset < data.numSamples && out.numChannels > 0)
				out.channelBuffers32[0][event.sampleOffset] += event.noteOn.velocity;
			// Note-on events are echoed unchanged, also those whose offset lies outside the block.
			// Other events are not passed on.
			if (data.outputEvents)
				data.outputEvents->addEvent (event);
		}
		return kResultOk;
	}
	uint32 getTailSamples () override { return 0xFFFFFFFFu; }

	tresult setComponentState (IBStream*) override { return kResultOk; }
	int32 getParameterCount () override { return 0; }
	tresult getParameterInfo (int32, ParameterInfo&) override { return kResultFalse; }
	tresult getMidiControllerAssignment (int32, int16, int16, ParamID&) override { return kResultFalse; }
	tresult getParamStringByValue (ParamID, double, String128) override { return kResultFalse; }
	tresult getParamValueByString (ParamID, const char16*, double&) override { return kResultFalse; }
	double normalizedParamToPlain (ParamID, double value) override { return value; }
	double plainParamToNormalized (ParamID, double value) override { return value; }
	double getParamNormalized (ParamID) override { return 0; }
	tresult setParamNormalized (ParamID, double) override { return kResultFalse; }
	tresult setComponentHandler (IComponentHandler*) override { return kResultOk; }
	IPlugView* createView (const char8*) override { return nullptr; }

	// Note expressions of bus 0, channel 0 (the other channels have none):
	// "Volume" (0, continuous, default 0.5, "50 %"), "Tuning" (2, bipolar,
	// texts in semitones), "Legato" (100, a switch, default 0.7).
	int32 getNoteExpressionCount (int32 busIndex, int16 channel) override
	{
		return busIndex == 0 && channel == 0 ? 3 : 0;
	}
	tresult getNoteExpressionInfo (int32 busIndex, int16 channel, int32 index, NoteExpressionTypeInfo& info) override
	{
		// The count is 0 for any other bus or channel, so this one check refuses those as well.
		if (index < 0 || index >= getNoteExpressionCount (busIndex, channel))
			return kResultFalse;
		info = NoteExpressionTypeInfo {};
		// The three arrays run in parallel: one index picks the type, title and unit. The type IDs
		// are not consecutive, so index and ID must not be mixed up.
		const uint32 ids[3] = {0, NoteExpressionTypeInfo::kTuningTypeId, 100};
		const char16* titles[3] = {u"Volume", u"Tuning", u"Legato"};
		const char16* unitTexts[3] = {u"%", u"st", u""};
		info.typeId = ids[index];
		put (info.title, titles[index]);
		put (info.shortTitle, titles[index]);
		put (info.units, unitTexts[index]);
		// The third expression alone has a step and a default of 0.7; the other two are continuous
		// and start at 0.5.
		info.valueDesc = {index == 2 ? 0.7 : 0.5, 0.0, 1.0, index == 2 ? 1 : 0};
		info.flags = index == 1 ? NoteExpressionTypeInfo::kIsBipolar : 0;
		return kResultOk;
	}
	tresult getNoteExpressionStringByValue (int32 busIndex, int16 channel, uint32 typeId, double normalized,
	                                        String128 text) override
	{
		if (busIndex != 0 || channel != 0 || typeId != 0)
			return kResultFalse; // tuning and legato: the host's own texts
		char narrow[32];
		// A normalized 0.5 becomes "50 %", rounded to the nearest whole percent.
		std::snprintf (narrow, sizeof narrow, "%d %%", (int)std::lround (normalized * 100));
		// The terminator is copied before the loop ends, so the text is complete.
		for (int32 i = 0; i < 32; i++)
			if ((text[i] = (char16)narrow[i]) == 0)
				break;
		return kResultOk;
	}
	tresult getNoteExpressionValueByString (int32 busIndex, int16 channel, uint32 typeId, const char16* text,
	                                        double& normalized) override
	{
		if (busIndex != 0 || channel != 0 || typeId != 0 || !text)
			return kResultFalse;
		int32 percent = 0;
		int32 i = 0;
		// Reads leading digits and stops at the first other character, so "50 %" gives 50. At most
		// four are taken, which keeps the number below 10000 and far from overflow.
		for (; text[i] >= u'0' && text[i] <= u'9' && i < 4; i++)
			percent = percent * 10 + (text[i] - u'0');
		// Text that does not begin with a digit is refused and the value stays unwritten.
		if (i == 0)
			return kResultFalse;
		// Larger numbers are cut to 100: "250" answers 1.0.
		normalized = std::min (percent, 100) / 100.0;
		return kResultOk;
	}
	int32 getKeyswitchCount (int32 busIndex, int16 channel) override { return busIndex == 0 && channel == 0 ? 1 : 0; }
	tresult getKeyswitchInfo (int32 busIndex, int16 channel, int32 index, KeyswitchInfo& info) override
	{
		if (index != 0 || getKeyswitchCount (busIndex, channel) == 0)
			return kResultFalse;
		info = KeyswitchInfo {};
		put (info.title, u"Staccato");
		// The range is a single key, 24, at both ends.
		info.keyswitchMin = info.keyswitchMax = 24;
		return kResultOk;
	}

	int64 probe (int32 what) override
	{
		// The last cutoff scaled to a whole number: 0.25 answers 250.
		if (what == kLastParameter)
			return (int64)std::lround (cutoff * 1000);
		if (what == kNoteExpressionEvents)
			return noteExpressionEvents;
		// Number 100 asks how often initialize was called; unknown numbers answer 0.
		return what == kTerminates ? terminates : what == 100 ? initializes : 0;
	}

private:
	int64 initializes = 0;
	int64 terminates = 0;
	int64 noteExpressionEvents = 0;
	// The value at the end of the last block with samples, carried over when a block brings no
	// change. In the plain synth it is followed as well, though no parameter is listed there.
	double cutoff = 0;
};

/** Test Controlled Synth: the synth with one parameter, "Cutoff", which MIDI
 * controller 7 of every channel drives, and pitch bend (129) on channel 2
 * and channel pressure (128) on channel 3 too. */
class ControlledSynth : public Synth
{
public:
	int32 getParameterCount () override { return 1; }
	tresult getParameterInfo (int32 index, ParameterInfo& info) override
	{
		if (index != 0)
			return kResultFalse;
		// The empty record leaves the fields not set below at their defaults.
		info = ParameterInfo {};
		info.id = 0;
		put (info.title, u"Cutoff");
		info.flags = ParameterInfo::kCanAutomate;
		return kResultOk;
	}
	tresult getMidiControllerAssignment (int32 busIndex, int16 channel, int16 controller, ParamID& id) override
	{
		// Channels count from 0 here, so channel 1 is the second one and channel 2 the third.
		// Controller 7 needs no channel check.
		const bool assigned = controller == 7 || (channel == 1 && controller == 129) || (channel == 2 && controller == 128);
		if (busIndex != 0 || !assigned)
			return kResultFalse;
		id = 0;
		return kResultOk;
	}
};

//------------------------------------------------------------------------------------------------
// Test EQ, Test Input Filter, Test Compressor: the channel devices' stand-ins

struct TestParam
{
	// Holds 31 characters and the terminator; the tables write longer names cut off.
	char name[32];
	ParamID id;
	int32 steps; ///< 0: continuous
	int32 kind;  ///< 0 switch or list, 1 gain -24..24 dB, 2 frequency 20..20000 Hz (cube), 3 plain, 4 gain -48..48 dB
	double defaultValue;
	int32 flags; ///< ParameterInfo flags
};

/** The EQ's 27 named parameters, their IDs those whose tags the host falls
 * back to. */
int32 eqParams (TestParam* out)
{
	// Fills the table row by row, four bands to a row, then adds three parameters for the whole
	// EQ: 6 * 4 + 3 = 27. The array must have room for them all.
	int32 n = 0;
	const char* rows[6] = {"On", "Type", "Gain", "Frequency", "Q", "Inverse"};
	for (int32 row = 0; row < 6; row++)
		for (int32 b = 0; b < 4; b++)
		{
			TestParam& p = out[n++];
			std::snprintf (p.name, sizeof (p.name), "EqBand%d:%s", (int)(b + 1), rows[row]);
			// The first five rows have consecutive IDs from 23: the gain of band 2 is 23 + 2 * 4 +
			// 1 = 32. The last row lies apart, at 10045 to 10048.
			p.id = row == 5 ? (ParamID)(10045 + b) : (ParamID)(23 + row * 4 + b);
			// Switches have one step, and the type has seven, which makes eight choices. Gain,
			// frequency and Q are continuous.
			p.steps = row == 0 || row == 5 ? 1 : row == 1 ? 7 : 0;
			p.kind = row == 2 ? 1 : row == 3 ? 2 : row == 4 ? 3 : 0;
			// A gain of 0.5 is 0 dB on the -24..24 scale. The frequency defaults rise with the
			// band, 0.1, 0.2, 0.3 and 0.4, so the bands can be told apart.
			p.defaultValue = row == 2 ? 0.5 : row == 3 ? 0.1 * (b + 1) : row == 4 ? 0.25 : 0.0;
			p.flags = ParameterInfo::kCanAutomate;
		}
	const char* tail[3] = {"Eq:InverseAll", "Eq:EnableSpectrum", "Eq:ResetAll"};
	const ParamID tailIds[3] = {10040, 10050, 10051};
	for (int32 i = 0; i < 3; i++)
		out[n++] = TestParam {"", tailIds[i], 1, 0, 0.0, ParameterInfo::kCanAutomate};
	// The names follow in a second pass, because the name is an array and cannot be initialized
	// from a pointer. n already counts these rows, so the first of them is n - 3.
	for (int32 i = 0; i < 3; i++)
		std::snprintf (out[n - 3 + i].name, sizeof (out[0].name), "%s", tail[i]);
	return n;
}

/** The input filter's six parameters (IDs 0 to 5) and its bypass. */
int32 inputFilterParams (TestParam* out)
{
	// The order matters: InputFilter reads the gain, phase and bypass by their positions 0, 1 and
	// 6. The bypass has the ID 100, so for it position and ID differ.
	const TestParam table[] = {
	    {"inputGain", 0, 0, 4, 0.5, 0},
	    {"inputPhase", 1, 1, 0, 0.0, ParameterInfo::kCanAutomate},
	    {"lowCutOn", 2, 1, 0, 0.0, ParameterInfo::kCanAutomate},
	    {"lowCutFreq", 3, 0, 2, 0.0, ParameterInfo::kCanAutomate},
	    {"highCutOn", 4, 1, 0, 0.0, ParameterInfo::kCanAutomate},
	    {"highCutFreq", 5, 0, 2, 1.0, ParameterInfo::kCanAutomate},
	    {"Bypass", 100, 1, 0, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass},
	};
	std::memcpy (out, table, sizeof (table));
	return (int32)(sizeof (table) / sizeof (table[0]));
}

/** The compressor's eleven named parameters (IDs of its own) and its bypass. */
int32 compressorParams (TestParam* out)
{
	// Twelve rows. Those for the gain reduction and its reset carry no flags, so they are not
	// marked as automatable.
	const TestParam table[] = {
	    {"Comp:Threshold", 7, 0, 4, 0.75, ParameterInfo::kCanAutomate},
	    {"Comp:Ratio", 8, 0, 3, 0.25, ParameterInfo::kCanAutomate},
	    {"Comp:Attack", 9, 0, 3, 0.1, ParameterInfo::kCanAutomate},
	    {"Comp:Release", 10, 0, 3, 0.3, ParameterInfo::kCanAutomate},
	    {"Comp:AutoRelease", 11, 1, 0, 0.0, ParameterInfo::kCanAutomate},
	    {"Comp:AutoMakeUp", 12, 1, 0, 0.0, ParameterInfo::kCanAutomate},
	    {"Comp:MakeUpGain", 13, 0, 4, 0.5, ParameterInfo::kCanAutomate},
	    {"Comp:GainReduction", 14, 0, 3, 0.0, 0},
	    {"Comp:GainReductionMax", 15, 0, 3, 0.0, 0},
	    {"Comp:GainReductionPeakHold", 16, 1, 0, 0.0, 0},
	    {"Comp:ResetGainReductionMax", 17, 1, 0, 0.0, 0},
	    {"Bypass", 100, 1, 0, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass},
	};
	std::memcpy (out, table, sizeof (table));
	return (int32)(sizeof (table) / sizeof (table[0]));
}

/** The mix converter's 18 named parameters, IDs 0 to 17. */
int32 mixConverterParams (TestParam* out)
{
	const char* names[18] = {"solo-to-center", "rear-to-front", "solo:front", "solo:rear", "solo:LR", "solo:cancel",
	                         "speaker:front:left", "speaker:front:right", "speaker:front:center", "speaker:subbass",
	                         "speaker:rear:left", "speaker:rear:right", "speaker:front:midleft",
	                         "speaker:front:midright", "speaker:rear:center", "speaker:side:left",
	                         "speaker:side:right", "outputArrangement"};
	for (int32 i = 0; i < 18; i++)
	{
		// ID and position are the same here, and MixConverter relies on the positions of the three
		// front speakers, 6 to 8. The last parameter is a list of 29 choices, the others are
		// switches.
		out[i] = TestParam {"", (ParamID)i, i == 17 ? 28 : 1, 0, 0.0, ParameterInfo::kCanAutomate};
		std::snprintf (out[i].name, sizeof (out[i].name), "%s", names[i]);
	}
	return 18;
}

/** A stereo effect in one object whose parameters come from a table: audio
 * passes through, the parameter changes of a block become its values, its
 * state is the values, names are found through IParameterNameLookup. */
class TableEffect : public Counted, public IComponent, public IAudioProcessor, public IEditController,
                    public IParameterNameLookup
{
public:
	// The size of both arrays. The fill functions do not check it; their 27, 7, 12 and 18 entries
	// fit, and a longer table needs a larger value here.
	static constexpr int32 kMaxParams = 32;

	// The function writes the table into params and answers its length; the values then start from
	// the defaults.
	explicit TableEffect (int32 (*fill) (TestParam*))
	{
		count = fill (params);
		for (int32 i = 0; i < count; i++)
			values[i] = params[i].defaultValue;
	}
	// Component and controller in one object, so the parameter values exist once: process, the
	// state and the controller calls all work on the same array.
	TEST_FUNKNOWN
	tresult queryInterface (const TUID iid, void** obj) override
	{
		ANSWER (IComponent, this)
		ANSWER (IPluginBase, static_cast<IComponent*> (this))
		ANSWER (IAudioProcessor, this)
		ANSWER (IEditController, this)
		ANSWER (IParameterNameLookup, this)
		if (sameId (iid, FUnknown::iid))
		{
			addCount ();
			*obj = static_cast<IComponent*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	tresult initialize (FUnknown*) override { return kResultOk; }
	tresult terminate () override { return kResultOk; }
	tresult getControllerClassId (TUID) override { return kResultFalse; }
	tresult setIoMode (int32) override { return kNotImplemented; }
	int32 getBusCount (int32 mediaType, int32) override { return mediaType == kAudio ? 1 : 0; }
	tresult getBusInfo (int32 mediaType, int32 direction, int32 index, BusInfo& info) override
	{
		if (index != 0 || mediaType != kAudio)
			return kResultFalse;
		info.mediaType = mediaType;
		info.direction = direction;
		info.channelCount = 2;
		put (info.name, direction == kInput ? u"In" : u"Out");
		return kResultOk;
	}
	tresult getRoutingInfo (RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
	tresult activateBus (int32, int32, int32, TBool) override { return kResultOk; }
	tresult setActive (TBool) override { return kResultOk; }
	/** The state: the values in parameter order, as doubles. */
	tresult setState (IBStream* stream) override
	{
		// Read into a local array first, so a short or failed read leaves the values as they were.
		// The length must match the table: 27 parameters need 216 bytes.
		double read[kMaxParams] = {};
		int32 got = 0;
		int32 bytes = (int32)sizeof (double) * count;
		if (!stream || stream->read (read, bytes, &got) != kResultOk || got != bytes)
			return kResultFalse;
		// Clamped, since the stream may hold any doubles.
		for (int32 i = 0; i < count; i++)
			values[i] = std::clamp (read[i], 0.0, 1.0);
		return kResultOk;
	}
	// Writes the values in table order, the layout setState expects. Reordering or extending a
	// table therefore changes the meaning of stored states.
	tresult getState (IBStream* stream) override
	{
		int32 written = 0;
		return stream && stream->write (values, (int32)sizeof (double) * count, &written) == kResultOk ? kResultOk
		                                                                                               : kResultFalse;
	}
	tresult setBusArrangements (SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return kResultOk; }
	tresult getBusArrangement (int32, int32, SpeakerArrangement& value) override
	{
		value = 0x3;
		return kResultOk;
	}
	tresult canProcessSampleSize (int32 kind) override { return kind == kSample32 ? kResultOk : kResultFalse; }
	uint32 getLatencySamples () override { return 0; }
	tresult setupProcessing (ProcessSetup&) override { return kResultOk; }
	tresult setProcessing (TBool) override { return kResultOk; }
	// Takes the parameter changes first and then copies the audio, so a block without buses still
	// updates the values.
	tresult process (ProcessData& data) override
	{
		if (data.inputParameterChanges)
			for (int32 i = 0; i < data.inputParameterChanges->getParameterCount (); i++)
				if (IParamValueQueue* queue = data.inputParameterChanges->getParameterData (i))
				{
					int32 at = 0;
					double v = 0;
					int32 index = indexOf (queue->getParameterId ());
					// Just the last point of a queue counts, as nothing here works within the
					// block. IDs outside the table and empty queues are passed over.
					if (index >= 0 && queue->getPointCount () > 0 &&
					    queue->getPoint (queue->getPointCount () - 1, at, v) == kResultOk)
						values[index] = v;
				}
		if (data.numInputs < 1 || data.numOutputs < 1)
			return kResultOk;
		for (int32 c = 0; c < data.outputs[0].numChannels; c++)
			if (c < data.inputs[0].numChannels && data.inputs[0].channelBuffers32[c] != data.outputs[0].channelBuffers32[c])
				std::memcpy (data.outputs[0].channelBuffers32[c], data.inputs[0].channelBuffers32[c],
				             sizeof (float) * data.numSamples);
		return kResultOk;
	}
	uint32 getTailSamples () override { return 0; }

	// The same object is the component, so its own state is simply loaded again.
	tresult setComponentState (IBStream* stream) override { return setState (stream); }
	int32 getParameterCount () override { return count; }
	tresult getParameterInfo (int32 index, ParameterInfo& info) override
	{
		if (index < 0 || index >= count)
			return kResultFalse;
		const TestParam& p = params[index];
		std::memset (&info, 0, sizeof (info));
		info.id = p.id;
		// The title and the short title both get the full name.
		widen (info.title, p.name, 128);
		widen (info.shortTitle, p.name, 128);
		info.stepCount = p.steps;
		info.defaultNormalizedValue = p.defaultValue;
		info.flags = p.flags;
		return kResultOk;
	}
	tresult getParamStringByValue (ParamID id, double value, String128 text) override
	{
		if (indexOf (id) < 0)
			return kResultFalse;
		char digits[32];
		// The plain value with one decimal: an EQ gain of 0.75 is shown as "12.0".
		std::snprintf (digits, sizeof (digits), "%.1f", normalizedParamToPlain (id, value));
		widen (text, digits, 128);
		return kResultOk;
	}
	tresult getParamValueByString (ParamID id, const char16* text, double& value) override
	{
		if (indexOf (id) < 0 || !text)
			return kResultFalse;
		// Zero-filled and filled up to 63 characters, so the text is ended whatever its length.
		char narrow[64] = {};
		for (int32 i = 0; i < 63 && text[i]; i++)
			narrow[i] = (char)text[i];
		double plain = 0;
		// The text has to begin with a number; what follows is ignored. "6 dB" for an EQ gain
		// reads as 6 and gives (6 + 24) / 48 = 0.625.
		if (std::sscanf (narrow, "%lf", &plain) != 1)
			return kResultFalse;
		value = plainParamToNormalized (id, plain);
		return kResultOk;
	}
	// The kind of the table row chooses the scale. An ID outside the table gets its value back
	// unchanged.
	double normalizedParamToPlain (ParamID id, double value) override
	{
		int32 index = indexOf (id);
		if (index < 0)
			return value;
		switch (params[index].kind)
		{
			case 1: return -24.0 + 48.0 * value;
			// The cube gives the low frequencies more room: 0.5 is 20 + 19980 * 0.125 = 2517.5 Hz.
			case 2: return 20.0 + 19980.0 * value * value * value;
			case 3: return value;
			case 4: return -48.0 + 96.0 * value;
			// Steps are rounded to the nearest: with seven steps 0.5 gives 3.5, which becomes 4.
			default: return params[index].steps > 0 ? std::floor (value * params[index].steps + 0.5) : value;
		}
	}
	// The reverse of normalizedParamToPlain. A new kind needs a case in both, or texts will not
	// read back as the value they were made from.
	double plainParamToNormalized (ParamID id, double plain) override
	{
		int32 index = indexOf (id);
		if (index < 0)
			return plain;
		switch (params[index].kind)
		{
			case 1: return std::clamp ((plain + 24.0) / 48.0, 0.0, 1.0);
			// Clamped before the root, so frequencies below 20 Hz give 0 and above 20000 Hz give
			// 1.
			case 2: return std::cbrt (std::clamp ((plain - 20.0) / 19980.0, 0.0, 1.0));
			case 3: return std::clamp (plain, 0.0, 1.0);
			case 4: return std::clamp ((plain + 48.0) / 96.0, 0.0, 1.0);
			default: return params[index].steps > 0 ? std::clamp (plain / params[index].steps, 0.0, 1.0) : plain;
		}
	}
	double getParamNormalized (ParamID id) override
	{
		int32 index = indexOf (id);
		return index >= 0 ? values[index] : 0.0;
	}
	tresult setParamNormalized (ParamID id, double value) override
	{
		int32 index = indexOf (id);
		if (index < 0)
			return kResultFalse;
		values[index] = std::clamp (value, 0.0, 1.0);
		return kResultOk;
	}
	tresult setComponentHandler (IComponentHandler*) override { return kResultOk; }
	IPlugView* createView (const char8*) override { return nullptr; }

	tresult findParameterId (const char8* name, ParamID& id) override
	{
		// A null name ends the loop at once and is answered like an unknown one. The comparison is
		// exact, including case.
		for (int32 i = 0; name && i < count; i++)
			if (std::strcmp (params[i].name, name) == 0)
			{
				id = params[i].id;
				return kResultOk;
			}
		return kResultFalse;
	}

protected:
	// The position of an ID in the table, or -1. A search is needed because IDs such as 10045 are
	// no positions.
	int32 indexOf (ParamID id) const
	{
		for (int32 i = 0; i < count; i++)
			if (params[i].id == id)
				return i;
		return -1;
	}

	TestParam params[kMaxParams] {};
	double values[kMaxParams] {};
	int32 count = 0;
};

/** A table effect on the arrangements the host sets (stereo until then). */
class ArrangedEffect : public TableEffect
{
public:
	using TableEffect::TableEffect;
	tresult getBusInfo (int32 mediaType, int32 direction, int32 index, BusInfo& info) override
	{
		// The base checks the bus and fills the record; just the channel count is replaced by that
		// of the arrangement in force.
		tresult result = TableEffect::getBusInfo (mediaType, direction, index, info);
		if (result == kResultOk)
			info.channelCount = countOf (direction == kInput ? input : output);
		return result;
	}
	tresult setBusArrangements (SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
	                            int32 numOuts) override
	{
		// The first bus of each direction is remembered and any arrangement accepted; a direction
		// without buses keeps what it had.
		if (numIns > 0 && inputs)
			input = inputs[0];
		if (numOuts > 0 && outputs)
			output = outputs[0];
		return kResultOk;
	}
	tresult getBusArrangement (int32 direction, int32 index, SpeakerArrangement& value) override
	{
		value = direction == kInput ? input : output;
		return index == 0 ? kResultOk : kResultFalse;
	}

protected:
	/** The block's parameter changes taken; whether it has audio to work on. */
	bool takeParameters (ProcessData& data)
	{
		// A copy of the block with no buses makes TableEffect::process take the parameter changes
		// and return before it copies audio. The original block is left as it was for the caller.
		ProcessData params = data;
		params.numInputs = params.numOutputs = 0;
		TableEffect::process (params);
		return data.numInputs >= 1 && data.numOutputs >= 1;
	}
	static int32 countOf (SpeakerArrangement bits)
	{
		int32 n = 0;
		// Each turn clears the lowest set bit, so the loop runs once per speaker: 0x3 becomes 0x2
		// and then 0, which counts 2.
		for (; bits; bits &= bits - 1)
			n++;
		return n;
	}
	SpeakerArrangement input = 0x3;
	SpeakerArrangement output = 0x3;
};

/** The input filter's stand-in: the arrangement the host sets, each channel
 * times the gain parameter (-48 to +48 dB, the block's last point), negated
 * while the phase is inverted; passed through while bypassed. */
class InputFilter : public ArrangedEffect
{
public:
	InputFilter () : ArrangedEffect (inputFilterParams) {}
	tresult process (ProcessData& data) override
	{
		// Taken before the values are read, so a change applies to the whole block.
		if (!takeParameters (data))
			return kResultOk;
		const AudioBusBuffers& in = data.inputs[0];
		const AudioBusBuffers& out = data.outputs[0];
		// Position 6 in the table is the bypass, whose ID is 100.
		const bool bypassed = values[6] > 0.5;
		// Decibels to a factor: 0.5 is 0 dB and gives 1, and 0.75 is 24 dB and gives about 15.8.
		float gain = bypassed ? 1.f : (float)std::pow (10.0, normalizedParamToPlain (0, values[0]) / 20.0);
		// Inverting the phase is a change of sign. Bypass wins over it, so a bypassed block keeps
		// its sign.
		if (!bypassed && values[1] > 0.5)
			gain = -gain;
		for (int32 c = 0; c < out.numChannels; c++)
		{
			float* to = out.channelBuffers32[c];
			// Output channels without an input channel are filled with silence.
			const float* from = c < in.numChannels ? in.channelBuffers32[c] : nullptr;
			for (int32 i = 0; i < data.numSamples; i++)
				to[i] = from ? from[i] * gain : 0.f;
		}
		return kResultOk;
	}
};

/** The mix converter's stand-in: the arrangements the host sets, channel by
 * channel (a mono output the mean), speaker solos silencing the others. */
class MixConverter : public ArrangedEffect
{
public:
	MixConverter () : ArrangedEffect (mixConverterParams) {}
	tresult process (ProcessData& data) override
	{
		// The solo switches come from the values, so the changes of this block are taken first.
		if (!takeParameters (data))
			return kResultOk;
		const AudioBusBuffers& in = data.inputs[0];
		const AudioBusBuffers& out = data.outputs[0];
		// The solos: front left/right (indices 6, 7) and centre (8); a mono
		// channel is the centre.
		const bool anySolo = values[6] > 0.5 || values[7] > 0.5 || values[8] > 0.5;
		// The arrangement set counts, whatever buffers the host hands over.
		const bool mono = countOf (output) == 1;
		for (int32 c = 0; c < out.numChannels; c++)
		{
			float* to = out.channelBuffers32[c];
			// The position of the solo parameter for this channel: 8 for mono, 6 and 7 for the
			// first two channels, and -1 for those beyond.
			const int32 speaker = mono ? 8 : (c < 2 ? 6 + c : -1);
			// Without a solo each channel is heard. With one, channels that have no solo parameter
			// of their own are silent.
			const bool heard = !anySolo || (speaker >= 0 && values[speaker] > 0.5);
			for (int32 i = 0; i < data.numSamples; i++)
			{
				float sum = 0.f;
				// The mean is taken when the output is mono and both the input arrangement and its
				// buffers have more than one channel: 0.2 and 0.6 give 0.4. Otherwise each channel
				// is copied from the one with its number, or stays silent if that is missing.
				if (mono && in.numChannels > 1 && countOf (input) > 1)
				{
					for (int32 k = 0; k < in.numChannels; k++)
						sum += in.channelBuffers32[k][i];
					sum /= (float)in.numChannels;
				}
				else if (c < in.numChannels)
					sum = in.channelBuffers32[c][i];
				// Written after all inputs of this sample have been read.
				to[i] = heard ? sum : 0.f;
			}
		}
		return kResultOk;
	}
};

//------------------------------------------------------------------------------------------------
// Test Fail, Test Throw, Test Rogue

class Misbehaving : public Counted, public IComponent, public IAudioProcessor, public IEditController
{
public:
	// The three ways to misbehave: kFail refuses to initialize, kThrow initializes and then throws
	// from the methods that call fault, and kRogue answers with impossible numbers and unended
	// texts.
	enum Mode
	{
		kFail,
		kThrow,
		kRogue,
	};
	explicit Misbehaving (Mode mode) : mode (mode) {}

	TEST_FUNKNOWN
	tresult queryInterface (const TUID iid, void** obj) override
	{
		ANSWER (IComponent, this)
		ANSWER (IPluginBase, static_cast<IComponent*> (this))
		ANSWER (IAudioProcessor, this)
		ANSWER (IEditController, this)
		if (sameId (iid, FUnknown::iid))
		{
			addCount ();
			*obj = static_cast<IComponent*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}

	// kThrow succeeds here, so the host goes on to use the object and meets the exceptions later.
	tresult initialize (FUnknown*) override { return mode == kFail ? kResultFalse : kResultOk; }
	tresult terminate () override
	{
		// In kThrow mode even the shutdown throws, so a host has to release the object after a
		// failed terminate.
		fault ();
		return kResultOk;
	}
	tresult getControllerClassId (TUID) override
	{
		fault ();
		return kResultFalse;
	}
	tresult setIoMode (int32) override { return kNotImplemented; }
	int32 getBusCount (int32, int32) override
	{
		fault ();
		// A count that a host must limit before it loops or allocates by it.
		return mode == kRogue ? 1000000 : 1;
	}
	tresult getBusInfo (int32 mediaType, int32 direction, int32, BusInfo& info) override
	{
		fault ();
		// The fill comes first and the fields after it, so the record looks valid in type and
		// direction while its texts run on and its channel count is 1073741824.
		std::memset (&info, 'x', sizeof (info)); // no terminator anywhere
		info.mediaType = mediaType;
		info.direction = direction;
		info.channelCount = 1 << 30;
		return kResultOk;
	}
	tresult getRoutingInfo (RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
	tresult activateBus (int32, int32, int32, TBool) override
	{
		fault ();
		return kResultOk;
	}
	tresult setActive (TBool) override
	{
		fault ();
		return kResultOk;
	}
	tresult setState (IBStream*) override
	{
		fault ();
		return kResultOk;
	}
	tresult getState (IBStream*) override
	{
		fault ();
		return kResultOk;
	}
	tresult setBusArrangements (SpeakerArrangement*, int32, SpeakerArrangement*, int32) override
	{
		fault ();
		return kResultOk;
	}
	tresult getBusArrangement (int32, int32, SpeakerArrangement& value) override
	{
		fault ();
		// All 64 bits set: as an arrangement this names more speakers than any real bus has.
		value = ~0ull;
		return kResultOk;
	}
	tresult canProcessSampleSize (int32) override { return kResultOk; }
	uint32 getLatencySamples () override
	{
		fault ();
		// Close to the largest uint32, so adding it to another latency wraps around, and read as
		// int32 it is -16.
		return 0xFFFFFFF0u;
	}
	tresult setupProcessing (ProcessSetup&) override
	{
		fault ();
		return kResultOk;
	}
	tresult setProcessing (TBool) override
	{
		fault ();
		return kResultOk;
	}
	tresult process (ProcessData&) override
	{
		fault ();
		return kResultOk;
	}
	uint32 getTailSamples () override
	{
		fault ();
		// The lowest value with the top bit set; taken as int32 it turns negative.
		return 0x80000000u;
	}
	tresult setComponentState (IBStream*) override
	{
		fault ();
		return kResultOk;
	}
	int32 getParameterCount () override
	{
		fault ();
		// A negative count, which a host must not turn into an unsigned size.
		return -3;
	}
	tresult getParameterInfo (int32, ParameterInfo& info) override
	{
		fault ();
		// Fills the numbers as well as the texts, so the ID, step count and default of the record
		// are nonsense too.
		std::memset (&info, 'y', sizeof (info));
		return kResultOk;
	}
	tresult getParamStringByValue (ParamID, double, String128 text) override
	{
		fault ();
		// All 128 places are used and none is left for a terminator, so the reader has to end the
		// text itself.
		for (int i = 0; i < 128; i++)
			text[i] = u'z';
		return kResultOk;
	}
	tresult getParamValueByString (ParamID, const char16*, double&) override
	{
		fault ();
		return kResultFalse;
	}
	double normalizedParamToPlain (ParamID, double value) override { return value; }
	double plainParamToNormalized (ParamID, double value) override { return value; }
	double getParamNormalized (ParamID) override
	{
		fault ();
		return 0;
	}
	tresult setParamNormalized (ParamID, double) override
	{
		fault ();
		return kResultOk;
	}
	tresult setComponentHandler (IComponentHandler*) override
	{
		fault ();
		return kResultOk;
	}
	IPlugView* createView (const char8*) override
	{
		fault ();
		return nullptr;
	}

private:
	// Throws in kThrow mode and does nothing in the others. Methods call it first, so no output
	// has been written when the exception leaves.
	void fault ()
	{
		if (mode == kThrow)
			throw std::runtime_error ("test plug-in fault");
	}
	Mode mode;
};

//------------------------------------------------------------------------------------------------
// Test Remote: a device plug-in of the studio

class RemoteDevice : public Counted, public IDevicePlugin, public IPluginBase, public IDeviceState,
                     public IDeviceParameters, public vdtestfx::ITestProbe
{
public:
	// Keeps just enough state to show which calls reached it: restarts, renames, a name, a loaded
	// number. The probe and the stored state give them out again.
	TEST_FUNKNOWN
	tresult queryInterface (const TUID iid, void** obj) override
	{
		ANSWER (IDevicePlugin, this)
		ANSWER (IPluginBase, this)
		ANSWER (IDeviceState, this)
		ANSWER (IDeviceParameters, this)
		ANSWER (vdtestfx::ITestProbe, this)
		if (sameId (iid, FUnknown::iid))
		{
			addCount ();
			*obj = static_cast<IDevicePlugin*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	tresult initialize (FUnknown* context) override
	{
		// Counts as initialized when a context was given; the call itself succeeds either way.
		initialized = context != nullptr;
		return kResultOk;
	}
	tresult terminate () override
	{
		initialized = false;
		return kResultOk;
	}
	const char8* getTypeTitle () override { return "Test Remote"; }
	void restart (int32, int32) override { restarts++; }
	// True for a name that is neither null nor empty, so a later empty name sets it back.
	void setDeviceName (const char8* name) override { named = name && *name; }
	void nameChanged (const char8*) override { renames++; }
	tresult createSetupView (FUnknown*, FUnknown** view) override
	{
		*view = nullptr;
		return kResultFalse;
	}
	tresult getIcon (FUnknown** icon) override
	{
		*icon = nullptr;
		return kResultFalse;
	}
	tresult hasNoPanel () override { return kResultOk; } // wants a panel
	FUnknown* createWindow (int32) override { return nullptr; }
	void deviceOperationA (int32, int32) override {}
	void deviceOperationB (int32, int32) override {}

	// Writes one integer through the host's attribute set. The interface obtained by the query
	// carries a reference, which is dropped before returning.
	tresult storeState (FUnknown* attributes) override
	{
		IAttributes* set = nullptr;
		if (!attributes || attributes->queryInterface (IAttributes::iid.toTUID (), (void**)&set) != kResultOk)
			return kResultFalse;
		// The number depends on earlier calls: after two restarts it is 42, so a test can tell a
		// real value from a fixed one.
		tresult result = set->setTyped ("Test State", FVariant ((int64)(restarts + 40)));
		set->release ();
		return result;
	}
	tresult loadState (FUnknown* attributes) override
	{
		IAttributes* set = nullptr;
		if (!attributes || attributes->queryInterface (IAttributes::iid.toTUID (), (void**)&set) != kResultOk)
			return kResultFalse;
		FVariant value;
		tresult result = set->getTyped ("Test State", value);
		// A value of another type leaves loaded as it was, while the result of the lookup is still
		// passed on.
		if (result == kResultOk && value.type == FVariant::kInteger)
			loaded = value.intValue;
		set->release ();
		return result;
	}

	tresult setValue (FUnknown*, int32) override { return kResultOk; }
	int32 countParameters () override { return 3; }
	tresult getParameterName (int32 index, char8* name) override
	{
		if (index < 0 || index >= 3)
			return kResultFalse;
		// Writes 128 bytes, so the caller's buffer must be at least that long.
		std::memset (name, 'n', 128); // no terminator: the host ends it
		return kResultOk;
	}
	tresult getParameterValue (int32, FUnknown** value) override
	{
		*value = static_cast<IDevicePlugin*> (this); // no host value: skipped
		// The pointer handed out is this object itself, so a reference is counted for the caller
		// to release.
		addCount ();
		return kResultOk;
	}

	int64 probe (int32 what) override
	{
		switch (what)
		{
		// The numbers 10 to 13 are this device's own questions; any other answers 0.
		case 10: return initialized ? 1 : 0;
		case 11: return named ? 1 : 0;
		case 12: return loaded;
		case 13: return renames;
		default: return 0;
		}
	}

private:
	bool initialized = false;
	bool named = false;
	int64 restarts = 0;
	int64 renames = 0;
	// -1 until an integer has been loaded, which no stored state of this device would give.
	int64 loaded = -1;
};

//------------------------------------------------------------------------------------------------
// Factory

const ModuleClass classes[] = {
    {&vdtestfx::gainId, "Test Gain", "Audio Module Class", "Fx|Dynamics", 0},
    {&vdtestfx::gainControllerId, "Test Gain Controller", "Component Controller Class", "", 0},
    {&vdtestfx::sideChainId, "Test Side Chain", "Audio Module Class", "Fx|Dynamics", 0},
    {&vdtestfx::synthId, "Test Synth", "Audio Module Class", "Instrument|Synth", 0},
    {&vdtestfx::controlledSynthId, "Test Controlled Synth", "Audio Module Class", "Instrument|Synth", 0},
    {&vdtestfx::failId, "Test Fail", "Audio Module Class", "Fx", 0},
    {&vdtestfx::throwId, "Test Throw", "Audio Module Class", "Fx", 0},
    {&vdtestfx::rogueId, "Test Rogue", "Audio Module Class", "Fx", 0},
    {&vdtestfx::remoteId, "Test Remote", "Remote Devices", "", 1},
    {&vdtestfx::remoteOffId, "Test Remote Off", "Remote Devices", "", 0},
    {&kChannelEqClassId, "Test EQ", "Audio Module Class", "Fx|EQ", 0},
    {&kInputFilterClassId, "Test Input Filter", "Audio Module Class", "Fx|Filter", 0},
    {&kChannelCompressorClassId, "Test Compressor", "Audio Module Class", "Fx|Dynamics", 0},
    {&kMixConverterClassId, "Test Mix Converter", "Audio Module Class", "Fx|Surround", 0},
};
// Makes the object for a class ID, or null for an unknown one, which createInstance answers with
// kInvalidArgument. An ID added to the table above needs a branch here too. The casts name one
// face because these classes have several FUnknown bases and a direct conversion would be
// ambiguous. The new object has one reference, which createInstance drops after its query. Both
// remote IDs give the same device; they differ in their table flags.
FUnknown* makeTestObject (const char* cid)
{
	FUnknown* object = nullptr;
	if (sameId (cid, vdtestfx::gainId))
		object = static_cast<IComponent*> (new GainProcessor);
	else if (sameId (cid, vdtestfx::sideChainId))
		object = static_cast<IComponent*> (new SideChainProcessor);
	else if (sameId (cid, vdtestfx::gainControllerId))
		object = static_cast<IEditController*> (new GainController);
	else if (sameId (cid, vdtestfx::synthId))
		object = static_cast<IComponent*> (new Synth);
	else if (sameId (cid, vdtestfx::controlledSynthId))
		object = static_cast<IComponent*> (new ControlledSynth);
	else if (sameId (cid, kChannelEqClassId))
		object = static_cast<IComponent*> (new TableEffect (eqParams));
	else if (sameId (cid, kInputFilterClassId))
		object = static_cast<IComponent*> (new InputFilter);
	else if (sameId (cid, kChannelCompressorClassId))
		object = static_cast<IComponent*> (new TableEffect (compressorParams));
	else if (sameId (cid, kMixConverterClassId))
		object = static_cast<IComponent*> (new MixConverter);
	else if (sameId (cid, vdtestfx::failId))
		object = static_cast<IComponent*> (new Misbehaving (Misbehaving::kFail));
	else if (sameId (cid, vdtestfx::throwId))
		object = static_cast<IComponent*> (new Misbehaving (Misbehaving::kThrow));
	else if (sameId (cid, vdtestfx::rogueId))
		object = static_cast<IComponent*> (new Misbehaving (Misbehaving::kRogue));
	else if (sameId (cid, vdtestfx::remoteId) || sameId (cid, vdtestfx::remoteOffId))
		object = static_cast<IDevicePlugin*> (new RemoteDevice);
	return object;
}

} // namespace

extern "C" {

// Exported by name with default visibility, so the host can find it even when other symbols are
// hidden. Loading fails for a null bundle; the handle is not kept.
__attribute__ ((visibility ("default"))) bool bundleEntry (void* bundle)
{
	return bundle != nullptr;
}

__attribute__ ((visibility ("default"))) IModuleFactory* GetPluginFactory ()
{
	// Each call makes a new factory with one reference that belongs to the caller. It points into
	// the static table above, so it must be released before the module is unloaded.
	return new ModuleFactory (classes, static_cast<int32> (std::size (classes)), "Test Vendor", &makeTestObject);
}

// Nothing to undo, since bundleEntry sets nothing up.
__attribute__ ((visibility ("default"))) void bundleExit () {}
}
