// The test plug-in module of the hosting tests (vdtestfx.cpp): built as an
// outside module against the interface header alone. Its classes:
// - "Test Gain": an effect (stereo in and out) with a separate controller
//   class; parameter 0 is the gain, applied from each point's sample offset
//   on; it reports parameter 1 (the block's peak) at offset 0; its state is
//   the gain; the message "spawn" makes it answer "pong" from a thread of
//   its own; its controller calls the host faces its probe is asked for.
//   Its processor logs the process context of every block (IContextLog).
//   It refuses a set-up at a rate above 192 kHz.
//   Its "embeddedEditor" view (240 x 120) names the parameter
//   under a point by finderRegions; "embeddedEditor2" has no finder.
// - "Test Side Chain": the gain's processor with a stereo side-chain input
//   (input bus 1, auxiliary): each output sample is the main input's times
//   the side chain's, so a silent or inactive key gates it shut.
//   It logs its contexts as the gain does.
// - "Test Synth": an instrument in one object (component, processor and
//   controller): each note-on writes its velocity into output channel 0 at
//   its offset and is echoed to the output events; channel 0 of its event
//   bus has three note expressions (volume with percent texts, tuning,
//   a legato switch) and one key switch.
// - "Test Fail": its initialize answers 1.
// - "Test Throw": every operation after initialize throws.
// - "Test Rogue": answers broken counts, sizes and unterminated texts.
// - "Test EQ", "Test Input Filter", "Test Compressor": the channel devices'
//   stand-ins under Kpx::kChannelEqClassId, kInputFilterClassId and
//   kChannelCompressorClassId, each in one object: the named parameters
//   (found through IParameterNameLookup), audio passed through, the state
//   the values; the input filter takes the arrangement the host sets and
//   applies its gain (parameter 0, -48 to +48 dB) and phase (1) to each
//   channel unless bypassed (100).
// - "Test Mix Converter": the control room's mix converter's stand-in under
//   Kpx::kMixConverterClassId (a table effect): the 18 named parameters
//   (IDs 0 to 17, "outputArrangement" last), the arrangements the host
//   sets, each output channel the input channel of its index (a mono output
//   the mean of the inputs), silence on the channels a speaker solo leaves
//   out (a mono channel counts as the centre speaker).
// - "Test Remote": a device plug-in of the studio (category "Remote
//   Devices", class flag 1) with a state and parameters that are no host
//   values; "Test Remote Off" the same class without the flag.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

namespace vdtestfx {

constexpr FUID gainId {0x3D7A11C2, 0x5B8E4F01, 0x9C2D7E63, 0x1A4B5C6D};
constexpr FUID gainControllerId {0x3D7A11C2, 0x5B8E4F01, 0x9C2D7E63, 0x1A4B5C6E};
constexpr FUID synthId {0x3D7A11C2, 0x5B8E4F01, 0x9C2D7E63, 0x1A4B5C6F};
constexpr FUID controlledSynthId {0x3D7A11C2, 0x5B8E4F01, 0x9C2D7E63, 0x1A4B5C75};
constexpr FUID failId {0x3D7A11C2, 0x5B8E4F01, 0x9C2D7E63, 0x1A4B5C70};
constexpr FUID throwId {0x3D7A11C2, 0x5B8E4F01, 0x9C2D7E63, 0x1A4B5C71};
constexpr FUID rogueId {0x3D7A11C2, 0x5B8E4F01, 0x9C2D7E63, 0x1A4B5C72};
constexpr FUID remoteId {0x3D7A11C2, 0x5B8E4F01, 0x9C2D7E63, 0x1A4B5C73};
constexpr FUID remoteOffId {0x3D7A11C2, 0x5B8E4F01, 0x9C2D7E63, 0x1A4B5C74};
constexpr FUID sideChainId {0x3D7A11C2, 0x5B8E4F01, 0x9C2D7E63, 0x1A4B5C76};

/** A region of the Test Gain editor's parameter finder: the ID it names
 * for a point inside (left and top inside, right and bottom outside). */
struct FinderRegion
{
	Kpx::ViewRect area;
	int64 id;
};
/** The finder's answer that throws instead. */
constexpr int64 kFinderThrows = -1;
/** Gain (0) and peak (1), an ID the plug-in has no parameter of, the
 * highest signed ID (whose tag lies beyond the tag range), a region that
 * throws; no parameter anywhere else. */
constexpr FinderRegion finderRegions[] = {
    {{10, 10, 110, 40}, 0},
    {{10, 50, 110, 80}, 1},
    {{120, 10, 230, 40}, 77},
    {{120, 90, 230, 110}, 0x7FFFFFFF},
    {{120, 50, 230, 80}, kFinderThrows},
};

/** What the tests ask a test object. */
class ITestProbe : public FUnknown
{
public:
	enum : int32
	{
		kPongs = 1,          ///< "pong" messages received
		kPongsOnOwnThread = 2, ///< of those, received on the thread that made the object
		kComponentGain = 3,  ///< the gain from setComponentState, in thousandths
		kTerminates = 4,     ///< terminate calls
		kProcessCalls = 5,
		kLastParameter = 6,  ///< the synth's parameter as its processing last saw it, in thousandths
		// The Test Gain controller calls its handler's host faces (-1: the
		// handler does not answer the face):
		kPortHandlerAnswers = 7, ///< both port-handler answers, first * 10 + second
		kUndoModeAnswers = 8,    ///< setUndoMode (2), then (0): first * 10 + second
		kUndoContext = 9,        ///< 1 when getUndoContext hands a package (released), else 0
		kRootParameterCount = 10, ///< getUnitParameterCount ("Root")
		kRootParameters = 11,    ///< how many of getUnitParameter (-1 .. count) answer
		kNoteExpressionEvents = 12, ///< the synth's note-expression value events received
		/** The gain's processor from now on holds up (30 ms) every block that
		 * changes the gain before it applies the change; answers 1. */
		kSlowChangeBlocks = 13,
		/** The gain's processor from now on refuses every set-up and counts
		 * the calls that start it after a refusal (made active, processing
		 * on, blocks); answers 1. */
		kRefuseSetUps = 14,
		kCallsAfterRefusal = 15, ///< those calls
		/** The next Test Gain processor made refuses its initialization (as a
		 * plug-in whose licence went away); answers 1. */
		kFailNextInitialize = 16,
		/** Every Test Gain processor made from now on refuses its
		 * initialization, until kAllowInitializes; both answer 1. */
		kFailInitializes = 17,
		kAllowInitializes = 18,
	};
	virtual int64 probe (int32 what) = 0;
	static constexpr FUID iid {0x7E31A0B4, 0x2C5D4E6F, 0x8091A2B3, 0xC4D5E6F7};
};

/** The process contexts the Test Gain processor was handed, one a process
 * call with samples, oldest first (the first kContextLogSize kept; the
 * processor copies each into room it owns, allocating nothing). */
class IContextLog : public FUnknown
{
public:
	static constexpr int32 kContextLogSize = 4096;
	/** Copies up to max records into out; answers how many were copied. */
	virtual int32 readContexts (Kpx::ProcessContext* out, int32 max) = 0;
	/** Forgets the records (call while no block runs). */
	virtual void clearContexts () = 0;
	static constexpr FUID iid {0x7E31A0B4, 0x2C5D4E6F, 0x8091A2B3, 0xC4D5E6F8};
};

} // namespace vdtestfx
