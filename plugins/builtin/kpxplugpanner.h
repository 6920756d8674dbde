// The stereo panner every mixer channel pans through: a processor of our own,
// registered in the component registry and hosted like any outside plug-in.
// It pans a mono signal onto a stereo pair, balances or pans a stereo pair
// with one of five pan laws, folds stereo or more channels to mono and
// passes every other layout through. Gain changes glide linearly over at
// most 10 ms.
//
// Threads: registration, creation, state, arrangements and set-up on the main
// thread; process on the audio thread, where it allocates nothing, takes no
// lock and makes no system call. The host serializes the calls to one object.
#pragma once

#include "engine/signal/kpxpanlaw.h"
#include "plugins/sdk/kpxcomponent.h"
#include "plugins/sdk/kpxeditcontroller.h"
#include "plugins/sdk/kpxparameter.h"

namespace Kpx {

/** The built-in panner's processor and controller class IDs. */
constexpr FUID kPannerProcessorClassId {0x56445061, 0x6E6E6572, 0x50726F63, 0x00000001};
constexpr FUID kPannerControllerClassId {0x56445061, 0x6E6E6572, 0x4374726C, 0x00000001};

/** Left and right gain of one pan position. */
using PanGains = KpxPanGains;

/** The stored record of the panner: 20 bytes, little-endian, no header. */
struct PannerState
{
	float pan = 0.5f;
	float pan2 = 0.5f;
	int32 panLaw = 1;
	int32 stereoMode = 2;
	int32 bypass = 0;
};

/** Reads the record over state: fields the stream lacks become 0; with the
 * feature "ONLY_STEREO_BALANCE" on, a dual or combined mode becomes balance
 * at the centre. Always true. */
bool readPannerState (IBStream* stream, PannerState& state);
/** Writes the 20 bytes; true. */
bool writePannerState (IBStream* stream, const PannerState& state);

class KpxPlugPanner : public AudioEffect, public ISuspendable, public ISettledProcess
{
public:
	DECLARE_FCLASS (KpxPlugPanner, AudioEffect)

	/** Process modes chosen from the bus layout. */
	enum ProcessModes : int32
	{
		kDual = 0,          ///< 2 in, 2 out: matrix from pan and pan2
		kCombined = 1,      ///< same processing as kDual
		kBalance = 2,       ///< 2 in, 2 out: each side scaled
		kNoLayout = 3,      ///< nothing written
		kMonoToStereo = 4,  ///< mono panned onto the pair
		kMonoThrough = 6,   ///< 1 in, 1 out
		kChannelThrough = 7,///< channel by channel
		kStereoToMono = 8,  ///< folded with the pan law
		kAverageToMono = 9  ///< mean of all inputs
	};
	/** Parameter IDs the processor reads. */
	enum ParamIds : uint32
	{
		kPanId = 0,
		kPan2Id = 3,
		kPanLawId = 13,
		kBypassId = 100,
		kStereoModeId = 101
	};

	KpxPlugPanner ();
	~KpxPlugPanner () override;

	/** Left and right gain for pan position p under the law (the 0 dB rule
	 * in the balance mode and for unknown laws). Any thread. */
	static PanGains computePanGains (int32 mode, int32 law, float p);
	/** Each side's gain at the centre under the law. Any thread. */
	static float centreGain (int32 law);

	tresult queryInterface (const TUID iid, void** obj) override;
	KPX_FOBJECT_FUNKNOWN

	/** The marker: the processor may be suspended. */
	tresult isSuspendable () override { return kResultOk; }

	/** Adds "Stereo In" and "Stereo Out" and resets the fields. */
	tresult initialize (FUnknown* context) override;
	tresult setIoMode (int32 mode) override { return kNotImplemented; }
	tresult getRoutingInfo (RoutingInfo& input, RoutingInfo& output) override { return kNotImplemented; }
	/** Current gains jump to the gains of pan and pan2. */
	tresult setActive (TBool state) override;
	tresult setState (IBStream* state) override;
	tresult getState (IBStream* state) override;
	/** One bus per direction at most (else 1); a mono input's output is
	 * narrowed to centre or to left and right (answer 1, written back). */
	tresult setBusArrangements (SpeakerArrangement* inputs, int32 inputCount, SpeakerArrangement* outputs,
	                            int32 outputCount) override;
	/** Ramp of at most 10 ms and at most one block, a multiple of 4. */
	tresult setupProcessing (ProcessSetup& setup) override;
	/** true: the next block starts at the target gains. */
	tresult setProcessing (TBool state) override;
	/** Audio thread: allocation-free, lock-free. 0, or 1 for missing buffers. */
	tresult process (ProcessData& data) override;
	/** A block at the gains the last block of a gain mode (mono to stereo,
	 * balance, dual, combined, stereo to mono) ended on, while nothing
	 * moved them since (no parameter change, reset, set-up, state or
	 * arrangement): the constant part of that mode's block, the same kernels,
	 * so every sample is what process gives. kResultFalse (nothing written)
	 * otherwise, or for missing buffers. Audio thread: no allocation, no
	 * lock, no system call. */
	tresult processSettled (float* const* inputs, int32 inputCount, float* const* outputs, int32 outputCount,
	                        int32 samples) override;
	/** The mono-to-stereo mode settled: gainLL and gainLR, what its settled
	 * block multiplies the input by. Audio thread. */
	tresult getSettledMonoGains (float gains[2]) override;
	/** The balance mode settled: gainLL and gainLR, what its settled block
	 * multiplies the left and the right input by. Audio thread. */
	tresult getSettledBalanceGains (float gains[2]) override;
	/** Whether the next block may run settled. */
	bool isSettled () const { return settled && !resetPending; }

	int32 getProcessMode () const { return processMode; }
	int32 getRampLength () const { return rampLength; }
	const PannerState& getPannerState () const { return state; }
	/** gainLL, gainLR, gainRL, gainRR. */
	void getCurrentGains (float gains[4]) const;

private:
	void updateProcessMode ();
	int32 countBusChannels (BusList& list);
	/** Audio thread. */
	void applyParameterChanges (IParameterChanges* changes);
	/** Audio thread: the ramped and then constant matrix of the gain modes. */
	void processGains (ProcessData& data, AudioBusBuffers& in, AudioBusBuffers& out, bool silent);
	/** Audio thread: samples from to count of a gain mode (not balance) at
	 * constant gains (first: the left input's to the two outputs, second:
	 * the right input's); one compiled loop for process and processSettled. */
	void runConstant (const float* inL, const float* inR, float* outL, float* outR, int32 from, int32 count,
	                  PanGains first, PanGains second) const;

	PannerState state;
	int32 processMode = kNoLayout;
	int32 rampLength = 440;
	double rampStep = 1.0 / 440.0;
	float gainLL = 0.5f;
	float gainLR = 0.5f;
	float gainRL = 0.5f;
	float gainRR = 0.5f;
	bool resetPending = false;
	/** The last block was a gain mode's and nothing moved its gains since:
	 * the next block with nothing handed in is the constant loop alone. */
	bool settled = false;
};

/** A pan position as "C", "L", "R", "L%d" or "R%d" (percent of the way). */
class PanParameter : public Parameter
{
public:
	explicit PanParameter (const ParameterInfo& info) : Parameter (info) {}
	void toString (double normalized, String128 text) const override;
	/** "C" or "c" is the centre; "L"/"l" or "-" counts to the left, else to
	 * the right; no number means all the way, numbers are limited to 100.
	 * Always true. */
	bool fromString (const char16* text, double& normalized) const override;
};

/** Stereo mode: dual, combined, balance (plain 0-2). */
class PanTypeParameter : public Parameter
{
public:
	explicit PanTypeParameter (const ParameterInfo& info) : Parameter (info) {}
	void toString (double normalized, String128 text) const override;
	bool fromString (const char16*, double&) const override { return false; }
	double toNormalized (double plain) const override { return plain * 0.5; }
};

/** Pan law (plain 0-4). */
class PanLawParameter : public Parameter
{
public:
	explicit PanLawParameter (const ParameterInfo& info) : Parameter (info) {}
	void toString (double normalized, String128 text) const override;
	bool fromString (const char16*, double&) const override { return false; }
	double toNormalized (double plain) const override { return plain * 0.25; }
};

/** The panner's controller: the five parameters the processor reads, and
 * the processor's state mirrored into them. No view, no state of its own. */
class KpxPlugCtrlerPanner : public EditController
{
public:
	DECLARE_FCLASS (KpxPlugCtrlerPanner, EditController)

	KpxPlugCtrlerPanner ();
	~KpxPlugCtrlerPanner () override;

	/** Pan, pan 2, stereo mode, bypass and pan law, in that order. */
	tresult initialize (FUnknown* context) override;
	/** The processor's record into the values; 2 without a stream. */
	tresult setComponentState (IBStream* state) override;
};

} // namespace Kpx

/** Registers the built-in panner's processor class (name "Panner", or
 * "Standard Panner" with the feature "SURROUND" on; sub-category "Spatial",
 * version "1.0.0.0", SDK "KPX 3.5.1"). The start-up hook "KpxPlugPanner"
 * calls it. True. */
bool registerPannerProcessorClass ();
/** Registers the controller ("Standard Panner Controller"); the start-up
 * hook "KpxPlugCtrlerPanner" calls it. True. */
bool registerPannerControllerClass ();

/** Registers both classes while it lives unless they are registered
 * already (the start-up hooks did), and takes what it registered out again:
 * for programs and tests that run without the start-up hooks. Main thread. */
class KpxPannerClassesScope
{
public:
	KpxPannerClassesScope ();
	~KpxPannerClassesScope ();
	KpxPannerClassesScope (const KpxPannerClassesScope&) = delete;
	KpxPannerClassesScope& operator= (const KpxPannerClassesScope&) = delete;

	/** Whether this scope registered them. */
	bool hasRegistered () const { return registered; }

private:
	bool registered;
};
