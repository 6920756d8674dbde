// The plug-in interface: every interface a plug-in and the host exchange,
// with its 16-byte ID, and the records that cross it. Plug-ins are built
// apart from the host, so every interface keeps its slot order and every
// record its byte layout (pinned by the assertions at the end).
//
// This header needs nothing but the object model's root interface, the
// stream interface, the plug-in base and the editor-view interfaces, so a plug-in module includes it
// without linking any of the host's libraries.
//
// Conventions of every operation: results 0 success (or true), 1 false,
// 2 invalid argument, 3 not implemented, 6 list full, -1 no such interface.
// Texts are 16-bit, in 128-unit buffers: at most 127 characters and a
// terminating zero. Parameter values cross normalized to 0..1. Media type 0
// audio, 1 event; bus direction 0 input, 1 output; a speaker arrangement is
// a 64-bit mask with one bit per speaker.
#pragma once

#include "components/imodulefactory.h"
#include "components/iplugview.h"
#include "core/funknown.h"
#include "storage/ibstream.h"

#include <cstddef>

struct FVariant;

namespace Kpx {

using ParamID = uint32;
using SpeakerArrangement = uint64;
using String128 = char16[128];

enum MediaType : int32
{
	kAudio = 0,
	kEvent = 1,
};

enum BusDirection : int32
{
	kInput = 0,
	kOutput = 1,
};

enum SampleSizeKind : int32
{
	kSample32 = 0,
	kSample64 = 1,
};

enum ProcessMode : int32
{
	kRealtime = 0,
	kPrefetch = 1,
	kOffline = 2,
};

/** The list-full answer of IEventList::addEvent. */
constexpr tresult kListFull = 6;

class IMessage;
class IParameterChanges;
class IEventList;
class IComponentHandler;
class IXmlNode;
class IValueType;

// ---------------------------------------------------------------------------
// Records

/** One bus as getBusInfo fills it. 276 bytes. */
struct BusInfo
{
	int32 mediaType;
	int32 direction;
	int32 channelCount; ///< audio: the set bits of its arrangement
	String128 name;
	int32 busType; ///< 0 main, 1 auxiliary (side chain)
	uint32 flags;
};

/** What the host tells a processor before it processes. 24 bytes. */
struct ProcessSetup
{
	int32 processMode;
	int32 sampleSizeKind;
	int32 maxSamplesPerBlock;
	int32 reserved;
	double sampleRate;
};

/** A routing question of getRoutingInfo. 12 bytes. */
struct RoutingInfo
{
	int32 mediaType;
	int32 busIndex;
	int32 channel;
};

/** One unit (a group of parameters). 268 bytes. */
struct UnitInfo
{
	int32 id;
	int32 parentUnitId;
	String128 name;
	int32 programListId; ///< -1: none
};

/** One program list. 264 bytes. */
struct ProgramListInfo
{
	int32 id;
	String128 name;
	int32 programCount;
};

/** One parameter as the host reads it. 792 bytes. */
struct ParameterInfo
{
	ParamID id;
	String128 title;
	String128 shortTitle;
	String128 units;
	int32 stepCount; ///< 0 continuous, 1 on/off, n > 1: n + 1 values
	double defaultNormalizedValue;
	int32 unitId;
	int32 flags;

	enum Flags : int32
	{
		kCanAutomate = 1 << 0,
		kIsReadOnly = 1 << 1,
		kIsWrapAround = 1 << 2,
		kIsList = 1 << 3,
		kIsProgramChange = 1 << 15,
		kIsBypass = 1 << 16,
	};
};

/** Where the transport stands for a block. 112 bytes. */
struct ProcessContext
{
	enum StatesAndFlags : uint32
	{
		kPlaying = 1 << 1,
		kCycleActive = 1 << 2,
		kRecording = 1 << 3,
		kSystemTimeValid = 1 << 8,
		kProjectTimeMusicValid = 1 << 9,
		kTempoValid = 1 << 10,
		kBarPositionValid = 1 << 11,
		kCycleValid = 1 << 12,
		kTimeSigValid = 1 << 13,
		kSmpteValid = 1 << 14,
		kClockValid = 1 << 15,
	};
	enum FrameRateFlags : uint32
	{
		kPullDownRate = 1 << 0,
		kDropRate = 1 << 1,
	};

	uint32 state;
	uint32 reserved1;
	double sampleRate;
	int64 projectTimeSamples;
	int64 systemTime; ///< nanoseconds of the audio host clock
	int64 continuousTimeSamples;
	double projectTimeMusic; ///< quarter notes
	double barPositionMusic;
	double cycleStartMusic;
	double cycleEndMusic;
	double tempo; ///< beats per minute
	int32 timeSigNumerator;
	int32 timeSigDenominator;
	int32 chord;
	int32 smpteOffsetSubframes; ///< 1/80 frames
	uint32 framesPerSecond;
	uint32 frameRateFlags;
	int32 samplesToNextClock;
	int32 reserved2;
};

/** One event of a block. 48 bytes; the content depends on the type. */
struct Event
{
	enum Type : uint16
	{
		kNoteOnEvent = 0,
		kNoteOffEvent = 1,
		kDataEvent = 2,
		kPolyPressureEvent = 3,
		kControllerEvent = 4,
		kNoteExpressionValueEvent = 5,
	};
	struct NoteOn
	{
		int16 channel;
		int16 pitch;
		float tuning;
		float velocity;
		int32 length;
		int32 noteId;
	};
	struct NoteOff
	{
		int16 channel;
		int16 pitch;
		float velocity;
		int32 noteId;
		float tuning;
	};
	struct Data
	{
		uint32 size;
		uint32 type;
		const uint8* bytes; ///< borrowed for the block
	};
	struct Controller
	{
		int16 channel;
		int16 controller;
		int16 value;
	};
	/** A note's expression of a type (normalized value). */
	struct NoteExpressionValue
	{
		uint32 typeId;
		int32 noteId;
		double value;
	};

	int32 busIndex;
	int32 sampleOffset; ///< in the block; 0 outside it
	double ppqPosition;
	uint16 flags;
	uint16 type;
	union
	{
		NoteOn noteOn;
		NoteOff noteOff;
		Data data;
		Controller controller;
		NoteExpressionValue noteExpressionValue;
		uint8 content[24];
	};
};

/** The sample pointers of one audio bus. 24 bytes. */
struct AudioBusBuffers
{
	int32 numChannels;
	uint64 silenceFlags; ///< bit n: channel n is silent
	union
	{
		float** channelBuffers32;
		double** channelBuffers64;
	};
};

/** Everything one process call gets. 80 bytes. */
struct ProcessData
{
	int32 processMode;
	int32 symbolicSampleSize;
	int32 numSamples;
	int32 numInputs;
	int32 numOutputs;
	AudioBusBuffers* inputs;
	AudioBusBuffers* outputs;
	IParameterChanges* inputParameterChanges;
	IParameterChanges* outputParameterChanges;
	IEventList* inputEvents;
	IEventList* outputEvents;
	ProcessContext* processContext;
};

// ---------------------------------------------------------------------------
// Host objects handed to plug-ins

/** The host itself, reached through the context of initialize. */
class IHostApplication : public FUnknown
{
public:
	/** The host's name, at most 127 characters. */
	virtual tresult getName (String128 name) = 0;
	/** A host object: with the IMessage ID as class ID, a new message. */
	virtual tresult createInstance (const TUID cid, const TUID iid, void** obj) = 0;
	static constexpr FUID iid{0x0F2F503D, 0x6A0E40A7, 0x80FF4580, 0x48A2404C};
};

/** The host's private generation. */
class IHostVersionPrivate : public FUnknown
{
public:
	/** 6. */
	virtual int32 getVersion () = 0;
	static constexpr FUID iid{0x7BDA045C, 0xCF5A4C17, 0x88E3848B, 0xAF8A7DD0};
};

/** Typed attributes by 8-bit ID. */
class IAttributeList : public FUnknown
{
public:
	virtual tresult setInt (const char8* id, int64 value) = 0;
	virtual tresult getInt (const char8* id, int64& value) = 0;
	virtual tresult setFloat (const char8* id, double value) = 0;
	virtual tresult getFloat (const char8* id, double& value) = 0;
	virtual tresult setString (const char8* id, const char16* text) = 0;
	/** sizeInBytes is the buffer's size in bytes. */
	virtual tresult getString (const char8* id, char16* text, uint32 sizeInBytes) = 0;
	virtual tresult setBinary (const char8* id, const void* data, uint32 size) = 0;
	/** The list's own bytes, valid until the attribute changes. */
	virtual tresult getBinary (const char8* id, const void*& data, uint32& size) = 0;
	static constexpr FUID iid{0x61E7F97D, 0x0ED44E5B, 0x9D1F7DE8, 0x93404B32};
};

/** A message between the two halves of a plug-in. */
class IMessage : public FUnknown
{
public:
	virtual const char8* getMessageID () = 0;
	virtual void setMessageID (const char8* id) = 0;
	/** The message's list (no reference added). */
	virtual IAttributeList* getAttributes () = 0;
	static constexpr FUID iid{0x2A2CAB63, 0x93394AD0, 0xB1754B25, 0x6CF01B1C};
};

/** What a state stream tells of the file behind it. */
class IStreamAttributes : public FUnknown
{
public:
	virtual tresult getFileName (String128 name) = 0;
	/** No reference added; null when none. */
	virtual IAttributeList* getAttributes () = 0;
	static constexpr FUID iid{0x15155BA2, 0x2DD64EB9, 0xB63EF1B9, 0x2753A73D};
};

/** One end of the connection between the two halves. */
class IConnectionPoint : public FUnknown
{
public:
	virtual tresult connect (IConnectionPoint* other) = 0;
	virtual tresult disconnect (IConnectionPoint* other) = 0;
	virtual tresult notify (IMessage* message) = 0;
	static constexpr FUID iid{0xA8F05A7B, 0xA30041EA, 0xAEF8DF9F, 0xB67C1186};
};

// ---------------------------------------------------------------------------
// Parameter changes and events of a block

/** The timed values of one parameter in a block. */
class IParamValueQueue : public FUnknown
{
public:
	virtual ParamID getParameterId () = 0;
	virtual int32 getPointCount () = 0;
	virtual tresult getPoint (int32 index, int32& sampleOffset, double& value) = 0;
	virtual tresult addPoint (int32 sampleOffset, double value, int32& index) = 0;
	static constexpr FUID iid{0xF6101D87, 0x87134596, 0x8DC70EE2, 0x19F77503};
};

/** The changed parameters of a block. */
class IParameterChanges : public FUnknown
{
public:
	virtual int32 getParameterCount () = 0;
	/** No reference added; null out of range. */
	virtual IParamValueQueue* getParameterData (int32 index) = 0;
	/** No reference added; null when no queue is left. */
	virtual IParamValueQueue* addParameterData (const ParamID& id, int32& index) = 0;
	static constexpr FUID iid{0x1C58CE9F, 0x8DCF4C39, 0x9718143C, 0x9F88A4B8};
};

/** The events of a block. */
class IEventList : public FUnknown
{
public:
	virtual int32 getEventCount () = 0;
	virtual tresult getEvent (int32 index, Event& event) = 0;
	/** kListFull when no slot is left. */
	virtual tresult addEvent (Event& event) = 0;
	static constexpr FUID iid{0x8B96928D, 0x224E40A4, 0x98E0C2B9, 0x3B2BF657};
};

// ---------------------------------------------------------------------------
// Processing half

class IComponent : public IPluginBase
{
public:
	virtual tresult getControllerClassId (TUID classId) = 0;
	virtual tresult setIoMode (int32 mode) = 0;
	virtual int32 getBusCount (int32 mediaType, int32 direction) = 0;
	virtual tresult getBusInfo (int32 mediaType, int32 direction, int32 index, BusInfo& info) = 0;
	virtual tresult getRoutingInfo (RoutingInfo& input, RoutingInfo& output) = 0;
	virtual tresult activateBus (int32 mediaType, int32 direction, int32 index, TBool state) = 0;
	virtual tresult setActive (TBool state) = 0;
	virtual tresult setState (IBStream* state) = 0;
	virtual tresult getState (IBStream* state) = 0;
	static constexpr FUID iid{0xD36F1067, 0xF9F14DFB, 0xB3AACD74, 0x6853C018};
};

class IAudioProcessor : public FUnknown
{
public:
	virtual tresult setBusArrangements (SpeakerArrangement* inputs, int32 inputCount, SpeakerArrangement* outputs,
	                                    int32 outputCount) = 0;
	virtual tresult getBusArrangement (int32 direction, int32 index, SpeakerArrangement& arrangement) = 0;
	virtual tresult canProcessSampleSize (int32 sampleSizeKind) = 0;
	virtual uint32 getLatencySamples () = 0;
	virtual tresult setupProcessing (ProcessSetup& setup) = 0;
	virtual tresult setProcessing (TBool state) = 0;
	virtual tresult process (ProcessData& data) = 0;
	virtual uint32 getTailSamples () = 0;
	static constexpr FUID iid{0x525EF4DF, 0xB78A42EC, 0x863790F0, 0x89C4C428};
};

/** Optional: the data of programs of a program list. */
class IProgramDataAccess : public FUnknown
{
public:
	virtual tresult programDataSupported (int32 listId) = 0;
	virtual tresult getProgramData (int32 listId, int32 programIndex, IBStream* data) = 0;
	virtual tresult setProgramData (int32 listId, int32 programIndex, IBStream* data) = 0;
	static constexpr FUID iid{0x216BA45F, 0xE58B4F16, 0x8F193F2E, 0xE251D092};
};

/** Optional: told the presentation latency of each output bus. */
class IOutputLatencyReceiver : public FUnknown
{
public:
	virtual tresult setOutputLatency (int32 direction, int32 busIndex, int32 latency) = 0;
	static constexpr FUID iid{0x4FD6D883, 0x68394D50, 0x93E1843A, 0xB42ED8AB};
};

/** Optional: the component can be suspended (no operations of its own). */
class ISuspendable : public FUnknown
{
public:
	virtual tresult isSuspendable () = 0;
	static constexpr FUID iid{0x1E04FF15, 0x91EC499D, 0xADCAF6F6, 0x11C6DFCE};
};

/** Optional, for processors whose block at rest is a few constant gains
 * (our panner): a block that hands the processor nothing (no parameter
 * change, no event, no reset, its input not marked silent) runs at the
 * gains the last block settled on, straight over the buffers, with the
 * samples process would give. processSettled answers kResultTrue when it
 * ran, else kResultFalse (nothing written: the host runs process). The
 * host calls it only where it may call process, serialized the same way.
 * Audio thread: no allocation, no lock, no system call. */
class ISettledProcess : public FUnknown
{
public:
	virtual tresult processSettled (float* const* inputs, int32 inputCount, float* const* outputs, int32 outputCount,
	                                int32 samples) = 0;
	/** The two gains of a settled block that pans one input onto two
	 * outputs (outputs[0][i] = gains[0] * in[i], outputs[1][i] = gains[1] *
	 * in[i], each product rounded on its own): kResultTrue while the next
	 * block would be that settled block, else kResultFalse (gains left
	 * alone). Lets the host write those products itself. Called where
	 * processSettled may be, serialized the same way. */
	virtual tresult getSettledMonoGains (float gains[2]) = 0;
	/** The two gains of a settled block that takes two inputs onto two
	 * outputs side by side (outputs[c][i] = gains[c] * inputs[c][i], each
	 * product rounded on its own, a side at 1 its input as it is):
	 * kResultTrue while the next block would be that settled block, else
	 * kResultFalse (gains left alone). Lets the host pass a block the gains
	 * leave as it is. Called where processSettled may be, serialized the
	 * same way. */
	virtual tresult getSettledBalanceGains (float gains[2]) = 0;
	static constexpr FUID iid{0x3F95D2A8, 0x6C174E3B, 0xB2D80E61, 0x4A7C93F6};
};

/** Optional further component interface whose first operation the host
 * passes two arguments to. */
class IComponentExtension : public FUnknown
{
public:
	virtual tresult invoke (int32 code, void* argument) = 0;
	static constexpr FUID iid{0xBF8CD858, 0x35574517, 0x8F830DCC, 0xCDA19B1A};
};

/** The placeholder of a missing plug-in: takes the bus names it must show. */
class IMissingSetup : public FUnknown
{
public:
	virtual tresult setupMissing (int32 inputCount, const String128* inputNames, int32 outputCount,
	                              const String128* outputNames) = 0;
	static constexpr FUID iid{0x36E3A4AF, 0xE0394764, 0x884DBDC0, 0xF4029388};
};

// ---------------------------------------------------------------------------
// Controller half

class IEditController : public IPluginBase
{
public:
	virtual tresult setComponentState (IBStream* state) = 0;
	virtual tresult setState (IBStream* state) = 0;
	virtual tresult getState (IBStream* state) = 0;
	virtual int32 getParameterCount () = 0;
	virtual tresult getParameterInfo (int32 index, ParameterInfo& info) = 0;
	virtual tresult getParamStringByValue (ParamID id, double normalized, String128 text) = 0;
	virtual tresult getParamValueByString (ParamID id, const char16* text, double& normalized) = 0;
	virtual double normalizedParamToPlain (ParamID id, double normalized) = 0;
	virtual double plainParamToNormalized (ParamID id, double plain) = 0;
	virtual double getParamNormalized (ParamID id) = 0;
	virtual tresult setParamNormalized (ParamID id, double normalized) = 0;
	virtual tresult setComponentHandler (IComponentHandler* handler) = 0;
	virtual IPlugView* createView (const char8* name) = 0;
	static constexpr FUID iid{0x094C6A3F, 0x6F074E89, 0x94260C8A, 0xAEBE14CB};
};

class IEditController2 : public FUnknown
{
public:
	virtual tresult setKnobMode (int32 mode) = 0;
	virtual tresult openHelp (TBool onlyCheck) = 0;
	virtual tresult openAboutBox (TBool onlyCheck) = 0;
	static constexpr FUID iid{0x6A53D79E, 0xEF5A4B63, 0xB10F451E, 0xA609AC43};
};

class IUnitInfo : public FUnknown
{
public:
	virtual int32 getUnitCount () = 0;
	virtual tresult getUnitInfo (int32 index, UnitInfo& info) = 0;
	virtual int32 getProgramListCount () = 0;
	virtual tresult getProgramListInfo (int32 index, ProgramListInfo& info) = 0;
	virtual tresult getProgramName (int32 listId, int32 programIndex, String128 name) = 0;
	virtual tresult getProgramInfo (int32 listId, int32 programIndex, const char8* attributeId, String128 value) = 0;
	virtual tresult hasProgramPitchNames (int32 listId, int32 programIndex) = 0;
	virtual tresult getProgramPitchName (int32 listId, int32 programIndex, int16 pitch, String128 name) = 0;
	virtual int32 getSelectedUnit () = 0;
	virtual tresult selectUnit (int32 unitId) = 0;
	virtual tresult getUnitByBus (int32 mediaType, int32 direction, int32 busIndex, int32 channel, int32& unitId) = 0;
	virtual tresult setUnitProgramData (int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
	static constexpr FUID iid{0xA5ECAF15, 0x7005452D, 0xA466AB31, 0x73868B64};
};

/** Optional: texts of parameters beside the value texts. */
class IParameterText : public FUnknown
{
public:
	virtual tresult getParameterText (ParamID id, String128 text) = 0;
	virtual tresult getParameterValue (ParamID id, const char16* text, double& value) = 0;
	static constexpr FUID iid{0x5D94B03A, 0x881F4CBF, 0xA846E243, 0x2FD48FDA};
};

/** Optional: told when the host begins and ends editing a parameter. */
class IHostEditNotification : public FUnknown
{
public:
	virtual tresult beginEditFromHost (ParamID id) = 0;
	virtual tresult endEditFromHost (ParamID id) = 0;
	static constexpr FUID iid{0xFE5B9CD4, 0xF8724F3B, 0xBCD0A111, 0x4D920543};
};

/** The value range of a note-expression type: normalized values, the
 * default among them; a step count of 1 or more makes it stepped. */
struct NoteExpressionValueDescription
{
	double defaultValue;
	double minimum;
	double maximum;
	int32 stepCount;
};

/** One note-expression type of an instrument's event bus and channel. */
struct NoteExpressionTypeInfo
{
	enum Flags : int32
	{
		kIsBipolar = 1,
	};
	/** The tuning type: its steps are semitones and cents. */
	static constexpr uint32 kTuningTypeId = 2;
	uint32 typeId;
	String128 title;
	String128 shortTitle;
	String128 units;
	int32 unitId;
	NoteExpressionValueDescription valueDesc;
	uint32 associatedParameterId;
	int32 flags;
};

/** Optional: note expressions of an instrument (used by the MIDI input). */
class INoteExpressionController : public FUnknown
{
public:
	virtual int32 getNoteExpressionCount (int32 busIndex, int16 channel) = 0;
	virtual tresult getNoteExpressionInfo (int32 busIndex, int16 channel, int32 index,
	                                       NoteExpressionTypeInfo& info) = 0;
	/** The text of a normalized value of the type. */
	virtual tresult getNoteExpressionStringByValue (int32 busIndex, int16 channel, uint32 typeId,
	                                                double normalized, String128 text) = 0;
	/** The normalized value a text of the type means. */
	virtual tresult getNoteExpressionValueByString (int32 busIndex, int16 channel, uint32 typeId,
	                                                const char16* text, double& normalized) = 0;
	static constexpr FUID iid{0x168CC65A, 0xCD694A43, 0xA9FB82BD, 0xD66DC9A7};
};

/** One key switch of an instrument's event bus and channel. */
struct KeyswitchInfo
{
	uint32 typeId;
	String128 title;
	String128 shortTitle;
	int32 keyswitchMin;
	int32 keyswitchMax;
	int32 keyRemapped;
	int32 unitId;
	int32 flags;
};

/** Optional: key switches of an instrument (used by the MIDI input). */
class IKeyswitchController : public FUnknown
{
public:
	virtual int32 getKeyswitchCount (int32 busIndex, int16 channel) = 0;
	virtual tresult getKeyswitchInfo (int32 busIndex, int16 channel, int32 index, KeyswitchInfo& info) = 0;
	static constexpr FUID iid{0x1779E103, 0x67D44F1B, 0xB7092042, 0x2DBC57F7};
};

/** Optional: which parameter a MIDI controller drives. */
class IMidiControllerMapping : public FUnknown
{
public:
	virtual tresult getMidiControllerAssignment (int32 busIndex, int16 channel, int16 controller, ParamID& id) = 0;
	static constexpr FUID iid{0xF8D3B323, 0x09D14ABF, 0x889A851E, 0x4D87ED08};
};

/** Optional further controller interfaces whose presence the host records. */
class IControllerExtensionA : public FUnknown
{
public:
	virtual tresult reservedA () = 0;
	static constexpr FUID iid{0x45E79FAD, 0x28E046F0, 0x82493DD6, 0x61B7F16F};
};
class IControllerExtensionB : public FUnknown
{
public:
	virtual tresult reservedB () = 0;
	static constexpr FUID iid{0x14610F80, 0x77374A4D, 0x8A833D5F, 0x4C7617AA};
};

/** Optional further program interface of a controller: the host asks it
 * about a program list with two arguments and only tells whether it answers
 * 0 (kResultOk). */
class IProgramListQuery : public FUnknown
{
public:
	virtual tresult queryProgramList (int32 listId, int32 second, int32 first) = 0;
	static constexpr FUID iid{0x6B2E41D7, 0x93A04C58, 0xB1F7260E, 0x5C39D8A4};
};

/** One change a plug-in made to its own state, kept in the studio's edit
 * history; the host calls it back to take the change back or make it again. */
class IUndoStep : public FUnknown
{
public:
	/** 0 when the change was taken back. */
	virtual tresult undo () = 0;
	/** 0 when the change was made again. */
	virtual tresult redo () = 0;
	/** Consecutive steps of one device with equal identifiers merge. */
	virtual int32 getMergeId () = 0;
	static constexpr FUID iid{0x52CC473A, 0x45494CC6, 0x96AF449D, 0x3F0FB70E};
};

/** The steps of one edit of a plug-in, collected and then committed as one
 * undoable action of its device. The component handler answers a new one
 * for this ID (with its creation reference) while the device records undo. */
class IUndoPackage : public FUnknown
{
public:
	/** The package takes over the caller's reference; 0. */
	virtual tresult addStep (IUndoStep* step) = 0;
	/** The title (null: none) and the steps as one action: 0 when it went
	 * into the history, else 1 (the steps are let go either way). */
	virtual tresult commit (const char16* title) = 0;
	static constexpr FUID iid{0xF47CFA5D, 0xAF344924, 0xA08C9970, 0x09D8DC59};
};

/** The host's side of parameter edits. */
class IComponentHandler : public FUnknown
{
public:
	virtual tresult beginEdit (ParamID id) = 0;
	virtual tresult performEdit (ParamID id, double normalized) = 0;
	virtual tresult endEdit (ParamID id) = 0;
	/** The plug-in asks for a restart (flag bits of its own). */
	virtual tresult restartComponent (int32 flags) = 0;
	static constexpr FUID iid{0x8466DA70, 0x80BA48FA, 0x8181E3B0, 0x7F9C5B34};
};

class IComponentHandler2 : public FUnknown
{
public:
	virtual tresult setDirty (TBool state) = 0;
	virtual tresult requestOpenEditor (const char8* name) = 0;
	virtual tresult startGroupEdit () = 0;
	virtual tresult finishGroupEdit () = 0;
	static constexpr FUID iid{0xD5BC721B, 0xBA0F4973, 0x94F83E9E, 0x535FA823};
};

class IUnitHandler : public FUnknown
{
public:
	virtual tresult notifyUnitSelection (int32 unitId) = 0;
	virtual tresult notifyProgramListChange (int32 listId, int32 programIndex) = 0;
	static constexpr FUID iid{0x0BF2FCCF, 0xC9334F82, 0x8A5BF054, 0x461CEC13};
};

/** The host's face for a plug-in asking to change its ports. This host
 * takes no such request: both answer 1 (kResultFalse). Main thread. */
class IComponentPortHandler : public FUnknown
{
public:
	/** The plug-in would change the port of a direction (kInput, kOutput). */
	virtual tresult requestPortChange (int32 direction, int32 index) = 0;
	/** The plug-in tells that its port layout changed. */
	virtual tresult notifyPortLayoutChanged () = 0;
	static constexpr FUID iid{0x4E8B2D17, 0x6C3A4F90, 0x95D1E0A7, 0x2B6F8C34};
};

/** The host's face through which a plug-in chooses how its own edits are
 * taken back: a mode is set once (later calls keep it), and in modes 1
 * and 2 the host hands out the undo context of the plug-in's device.
 * Main thread. */
class IUndoProvider : public FUnknown
{
public:
	/** 0 when the mode is taken; 1 when a mode was set before (kept). */
	virtual tresult setUndoMode (int32 mode) = 0;
	/** In modes 1 and 2 a new undo package of the device (the caller's
	 * reference; null while the device records no undo); else null. */
	virtual IUndoPackage* getUndoContext () = 0;
	static constexpr FUID iid{0xA71C5E39, 0x0D4B4A26, 0x8E3F7B15, 0xC9D2604E};
};

/** The host's face listing a unit's parameters by the unit's name. The name
 * is read up to its terminator, at most kMaxUnitName characters. Main
 * thread. */
class IPluginParameterList : public FUnknown
{
public:
	static constexpr int32 kMaxUnitName = 128;
	/** The parameter count of the unit of that name; 0 when none. */
	virtual int32 getUnitParameterCount (const char16* unitName) = 0;
	/** That unit's parameter at the index (borrowed, valid while the
	 * plug-in stays loaded); null outside or without the unit. */
	virtual FUnknown* getUnitParameter (int32 index, const char16* unitName) = 0;
	static constexpr FUID iid{0x2F96D0B8, 0x71E54C3D, 0xB04A6E92, 0x5D18F7C1};
};

// Editor views: IPlugView and IPlugFrame (components/iplugview.h).

/** Offered by a plug-in's editor view (asked of its IPlugView): the
 * parameter a point of the view shows, so the host can name the value under
 * the pointer and reach it. Our own interface: its ID is
 * AB159999-B8F94FEB-848A41B3-C54608C4. Main thread. */
class IViewParameterFinder : public FUnknown
{
public:
	/** The ID of the parameter shown at the point (pixels from the view's
	 * top left) into id: 0 when a parameter is there, 1 when none is,
	 * 2 for a null argument. */
	virtual tresult parameterAtPoint (const ViewPoint* where, ParamID* id) = 0;
	static constexpr FUID iid{0xAB159999, 0xB8F94FEB, 0x848A41B3, 0xC54608C4};
};

// ---------------------------------------------------------------------------
// Parameter-structure files

/** A node of a loaded parameter-structure file. */
class IXmlNode : public FUnknown
{
public:
	virtual const char16* getName () = 0;
	/** 0 when the node answers the attribute. */
	virtual tresult getAttribute (const char8* name, FVariant* value) = 0;
	static constexpr FUID iid{0x59AF0CF8, 0xE4674881, 0xBA6996D2, 0xFAA9FBA1};
};

/** Named value ranges of a parameter. */
class IValueType : public FUnknown
{
public:
	virtual const char16* getName () = 0;
	/** The name of the range that holds the value, cut to capacity - 1. */
	virtual bool toString (char16* text, int32 capacity, float value) = 0;
	/** The start of the range of that name. */
	virtual bool fromString (const char16* text, float& value) = 0;
	static constexpr FUID iid{0x11F7AD5F, 0x263746CA, 0x9099E548, 0xEA687BCF};
};

/** The plug-in's builder of a parameter-structure walk. */
class IParamStructureBuilder : public FUnknown
{
public:
	virtual void addParam (IXmlNode* param, int32 id, IValueType* valueType, int64 context) = 0;
	/** The context of the group's contents. */
	virtual int64 beginGroup (IXmlNode* group, IXmlNode* templ, int64 context) = 0;
	static constexpr FUID iid{0x47E919E0, 0x342843AF, 0x8D557957, 0xCD79A506};
};

/** The host's reader of parameter-structure files, made by this ID. */
class IParamStructure : public FUnknown
{
public:
	/** path: the host's native path object; isBundle: the path is a bundle. */
	virtual tresult load (FUnknown* path, TBool isBundle) = 0;
	virtual tresult build (IParamStructureBuilder* builder, int64 context) = 0;
	static constexpr FUID iid{0xA0168CA7, 0x5FC74440, 0xB6608C40, 0xED6BF115};
};

// ---------------------------------------------------------------------------
// Studio device plug-ins: whole devices of the studio written against the
// host's device interface (classes of category "Device Class" or "Remote
// Devices" whose class flags have bit 0 set).

/** The device plug-in itself. */
class IDevicePlugin : public FUnknown
{
public:
	/** The device type's title, translated by the host. */
	virtual const char8* getTypeTitle () = 0;
	/** The device restarts (the host's restart arguments). */
	virtual void restart (int32 mode, int32 argument) = 0;
	/** The device's name when it opens. */
	virtual void setDeviceName (const char8* name) = 0;
	virtual void nameChanged (const char8* name) = 0;
	/** A setup view (a host view object) told of changes through updateHandler. */
	virtual tresult createSetupView (FUnknown* updateHandler, FUnknown** view) = 0;
	/** The device's icon (a host bitmap or a platform image), or none. */
	virtual tresult getIcon (FUnknown** icon) = 0;
	/** 0 when the device wants a panel in the studio's panel list. */
	virtual tresult hasNoPanel () = 0;
	/** The device's window (a host window object), or null. */
	virtual FUnknown* createWindow (int32 kind) = 0;
	/** Two further device operations the host forwards (first argument 0). */
	virtual void deviceOperationA (int32 zero, int32 argument) = 0;
	virtual void deviceOperationB (int32 zero, int32 argument) = 0;
	static constexpr FUID iid{0xCC6244DF, 0x72414170, 0xA694B43A, 0xEE940A6B};
};

/** The device's parameters. */
class IDeviceParameters : public FUnknown
{
public:
	/** A parameter value changed (the host's value object and its tag). */
	virtual tresult setValue (FUnknown* value, int32 tag) = 0;
	virtual int32 countParameters () = 0;
	/** The name into a buffer of 128 8-bit characters. */
	virtual tresult getParameterName (int32 index, char8* name) = 0;
	/** The value object (a reference for the caller). */
	virtual tresult getParameterValue (int32 index, FUnknown** value) = 0;
	static constexpr FUID iid{0x306B41F3, 0x2C1D4EA4, 0x8EE663BD, 0x527FBD03};
};

/** The device's state as an attribute set (the host's set, as FUnknown). */
class IDeviceState : public FUnknown
{
public:
	virtual tresult storeState (FUnknown* attributes) = 0;
	virtual tresult loadState (FUnknown* attributes) = 0;
	static constexpr FUID iid{0xC0D528BE, 0xA8E64D74, 0xAD0274A9, 0x1D2F90D5};
};

/** The device's conversions of parameter values. */
class IDeviceValueConversion : public FUnknown
{
public:
	virtual double toNormalized (uint32 tag, double value) = 0;
	virtual double fromNormalized (uint32 tag, double value) = 0;
	static constexpr FUID iid{0x1F66A54B, 0x70DB4ED7, 0xB269E5B4, 0xD355584D};
};

// ---------------------------------------------------------------------------
// Audio a plug-in hands to the host as a stream of its own

/** Reads or writes a plug-in's audio source; results as the host's sample
 * streams answer them (frames done, or a negative code). */
class IPluginAudioAccess : public FUnknown
{
public:
	virtual int32 readFrames (int32 count, void* buffer) = 0;
	virtual int32 writeFrames (int32 count, const void* buffer) = 0;
	virtual int64 setPosition (int64 frame) = 0;
	virtual int64 getPosition () = 0;
	/** 0 while the access works. */
	virtual tresult getStatus () = 0;
	static constexpr FUID iid{0x3093F361, 0xFC6343F2, 0xAD445C1F, 0xECFCDAED};
};

/** A plug-in's audio source; the object also answers the host's audio
 * stream interface for its format. */
class IPluginAudioSource : public FUnknown
{
public:
	/** A new access (the caller's reference), or null. */
	virtual IPluginAudioAccess* openAccess (TBool writable) = 0;
	static constexpr FUID iid{0x7D844D4A, 0x247249DA, 0x9F02F180, 0xC41C7084};
};

/** The host's maker of accessors over a plug-in's source (also the class ID
 * under which plug-ins create it). */
class IPlugAudioStreamCreator : public FUnknown
{
public:
	/** A host accessor with sample-format conversion (its reading interface,
	 * the caller's reference), or null. */
	virtual FUnknown* createAccessor (IPluginAudioSource* source) = 0;
	static constexpr FUID iid{0x4EEBE625, 0xFDDE4A73, 0x8A60C7A1, 0x05B01864};
};

/** Optional, on the processing half: the data of one unit as a block of its
 * own (preset files keep it in their program chunk). */
class IUnitData : public FUnknown
{
public:
	virtual tresult unitDataSupported (int32 unitId) = 0;
	virtual tresult getUnitData (int32 unitId, IBStream* data) = 0;
	virtual tresult setUnitData (int32 unitId, IBStream* data) = 0;
	static constexpr FUID iid{0x06F46586, 0x684D4550, 0xB3D2A1A6, 0xE6AC8640};
};

/** Asked of the host's component handler by a surround or downmix panner:
 * the panner reports its current gain matrix (count 32-bit floats, inputs
 * by outputs) for the hardware's direct monitoring and for automation. */
class IGainMatrixHandler : public FUnknown
{
public:
	virtual tresult setGainMatrix (const float* gains, int32 count) = 0;
	static constexpr FUID iid{0x5B1E7C30, 0x9A4F4D21, 0x86C3E05D, 0x2F7A41B9};
};

/** Who a remote representation is for: vendor, name, version and host,
 * 8-bit texts of at most 63 bytes each. */
struct RepresentationInfo
{
	char8 vendor[64];
	char8 name[64];
	char8 version[64];
	char8 host[64];
};

/** Asked of an edit controller that writes its own remote representation
 * (the representation XML document) for a remote into the stream. */
class IXmlRepresentationController : public FUnknown
{
public:
	virtual tresult getXmlRepresentationStream (RepresentationInfo& info, IBStream* stream) = 0;
	static constexpr FUID iid{0x6F3C2B19, 0xA84E4D07, 0x9E51C3B2, 0x0D7A6E48};
};

/** The class ID of the channel equaliser's processor: the four-band EQ
 * every mixer channel hosts (an outside module). */
constexpr FUID kChannelEqClassId {0x4B505845, 0x51436861, 0x6E6E656C, 0x00000001};

/** The class IDs of the channel's input filter and compressor processors
 * (outside modules). */
constexpr FUID kInputFilterClassId {0xD56B9C6C, 0xA4F94601, 0x8EED73EB, 0x83A74B58};
constexpr FUID kChannelCompressorClassId {0xE022B597, 0x2163463C, 0xBA203670, 0x8D5AF5A5};

/** The class ID of the control room's mix converter: the downmix processor
 * of the control-room channel (an outside module). */
constexpr FUID kMixConverterClassId {0x4A18B5A8, 0x8A6B44D4, 0xB78F6E2F, 0xCC4746A2};

/** Optional, on the controller half: a parameter's ID by its name
 * ("EqBand1:Gain", "Comp:Ratio" and the like); 0 and the ID, non-zero for
 * an unknown name. */
class IParameterNameLookup : public FUnknown
{
public:
	virtual tresult findParameterId (const char8* name, ParamID& id) = 0;
	static constexpr FUID iid{0x73DCBD88, 0xAA9A452D, 0xA09AB8F7, 0x26E6A344};
};

// ---------------------------------------------------------------------------
// Layouts

static_assert (sizeof (TBool) == 1);
static_assert (sizeof (BusInfo) == 276 && offsetof (BusInfo, name) == 12 && offsetof (BusInfo, busType) == 268);
static_assert (sizeof (ProcessSetup) == 24 && offsetof (ProcessSetup, sampleRate) == 16);
static_assert (sizeof (RoutingInfo) == 12);
static_assert (sizeof (UnitInfo) == 268 && offsetof (UnitInfo, programListId) == 264);
static_assert (sizeof (ProgramListInfo) == 264 && offsetof (ProgramListInfo, programCount) == 260);
static_assert (sizeof (ParameterInfo) == 792 && offsetof (ParameterInfo, title) == 4 &&
               offsetof (ParameterInfo, shortTitle) == 260 && offsetof (ParameterInfo, units) == 516 &&
               offsetof (ParameterInfo, stepCount) == 772 && offsetof (ParameterInfo, defaultNormalizedValue) == 776 &&
               offsetof (ParameterInfo, unitId) == 784 && offsetof (ParameterInfo, flags) == 788);
static_assert (sizeof (RepresentationInfo) == 256);
static_assert (sizeof (ProcessContext) == 112 && alignof (ProcessContext) == 8 &&
               offsetof (ProcessContext, sampleRate) == 8 && offsetof (ProcessContext, projectTimeSamples) == 16 &&
               offsetof (ProcessContext, systemTime) == 24 && offsetof (ProcessContext, continuousTimeSamples) == 32 &&
               offsetof (ProcessContext, projectTimeMusic) == 40 && offsetof (ProcessContext, barPositionMusic) == 48 &&
               offsetof (ProcessContext, cycleStartMusic) == 56 && offsetof (ProcessContext, cycleEndMusic) == 64 &&
               offsetof (ProcessContext, tempo) == 72 && offsetof (ProcessContext, timeSigNumerator) == 80 &&
               offsetof (ProcessContext, timeSigDenominator) == 84 && offsetof (ProcessContext, chord) == 88 &&
               offsetof (ProcessContext, smpteOffsetSubframes) == 92 && offsetof (ProcessContext, framesPerSecond) == 96 &&
               offsetof (ProcessContext, frameRateFlags) == 100 && offsetof (ProcessContext, samplesToNextClock) == 104);
static_assert (sizeof (Event) == 48 && offsetof (Event, sampleOffset) == 4 && offsetof (Event, ppqPosition) == 8 &&
               offsetof (Event, flags) == 16 && offsetof (Event, type) == 18 && offsetof (Event, noteOn) == 24);
static_assert (sizeof (AudioBusBuffers) == 24 && offsetof (AudioBusBuffers, silenceFlags) == 8 &&
               offsetof (AudioBusBuffers, channelBuffers32) == 16);
static_assert (sizeof (ProcessData) == 80 && offsetof (ProcessData, inputs) == 24 &&
               offsetof (ProcessData, outputs) == 32 && offsetof (ProcessData, inputParameterChanges) == 40 &&
               offsetof (ProcessData, outputParameterChanges) == 48 && offsetof (ProcessData, inputEvents) == 56 &&
               offsetof (ProcessData, outputEvents) == 64 && offsetof (ProcessData, processContext) == 72);

// ---------------------------------------------------------------------------
// Context menus: a plug-in asks its host for the menu of a place of its
// editor (a parameter, or the whole view), adds entries of its own behind
// the host's and shows it. Main thread.

/** One entry of a context menu. */
struct ContextMenuItem
{
	enum Flags : int32
	{
		kIsSeparator = 0x1,
		kIsDisabled = 0x2,
		kIsChecked = 0x4,
		kIsGroup = 0x8,
		kIsGroupStart = kIsGroup | kIsDisabled, ///< opens a submenu titled with the name
		kIsGroupEnd = 0x10 | kIsSeparator,       ///< closes the current submenu
	};
	String128 name; ///< zero-terminated
	int32 tag;
	int32 flags;
};

/** What a chosen entry calls. */
class IContextMenuTarget : public FUnknown
{
public:
	virtual tresult executeMenuItem (int32 tag) = 0;
	static constexpr FUID iid{0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D};
};

/** The host's menu: its own entries first, the plug-in's added behind them.
 * Results 0 success, 1 false, 3 not implemented. */
class IContextMenu : public FUnknown
{
public:
	virtual int32 getItemCount () = 0;
	/** The entry at the flat index and, when target is given, what to call for it. */
	virtual tresult getItem (int32 index, ContextMenuItem& item, IContextMenuTarget** target) = 0;
	virtual tresult addItem (const ContextMenuItem& item, IContextMenuTarget* target) = 0;
	virtual tresult removeItem (const ContextMenuItem& item, IContextMenuTarget* target) = 0;
	/** Shows the menu at a point of the plug-in's view: 0 when an entry was chosen. */
	virtual tresult popup (int32 x, int32 y) = 0;
	static constexpr FUID iid{0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D};
};

/** The older form of the target. */
class IContextMenuTargetDeprecated : public FUnknown
{
public:
	virtual tresult executeMenuItem (int32 tag) = 0;
	static constexpr FUID iid{0x4B7E3C91, 0x5A2D4F60, 0x8C1B9E07, 0x3D6A2F18};
};

/** The older form of the menu: the same operations with the older target. */
class IContextMenuDeprecated : public FUnknown
{
public:
	virtual int32 getItemCount () = 0;
	virtual tresult getItem (int32 index, ContextMenuItem& item, IContextMenuTargetDeprecated** target) = 0;
	virtual tresult addItem (const ContextMenuItem& item, IContextMenuTargetDeprecated* target) = 0;
	virtual tresult removeItem (const ContextMenuItem& item, IContextMenuTargetDeprecated* target) = 0;
	virtual tresult popup (int32 x, int32 y) = 0;
	static constexpr FUID iid{0x6F1A8D24, 0x3B7C4E95, 0xA2D05C61, 0x9E4B7F03};
};

/** The host's handler face that makes context menus: for the plug-in's view
 * and, when given, the parameter there (the caller's reference; null when
 * the view is not shown by this host). */
class IComponentHandler3 : public FUnknown
{
public:
	virtual IContextMenu* createContextMenu (IPlugView* view, const ParamID* paramId) = 0;
	static constexpr FUID iid{0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB};
};

/** The older form, making the older menu. */
class IComponentHandler3Deprecated : public FUnknown
{
public:
	virtual IContextMenuDeprecated* createContextMenu (IPlugView* view, const ParamID* paramId) = 0;
	static constexpr FUID iid{0x1D3E5F72, 0x8A9B4C06, 0xB5E7D2A1, 0x4C8F6E39};
};

} // namespace Kpx

// The plug-in device's face for remote surfaces (and whatever else walks the
// studio's devices): which tags are the plug-in's parameters, a parameter's
// title, the class's category bits and the device's remote representations.
// Answered by every plug-in device (KpxCtrlEffect: nothing loaded) and by
// the hosted processor from its plug-in. Main thread.
class RepresentationRoot;
struct RepresentationIdentity;

class IKpxPlugDevice3 : public FUnknown
{
public:
	/** The tag is one of the plug-in's parameters (above 4200, neither the
	 * program change nor the bypass). */
	virtual bool isPluginParameterTag (int32 tag) = 0;
	/** The title of the plug-in parameter of the tag (one shared buffer,
	 * valid until the next call); null without one. */
	virtual const char16* getParameterUnitName (int32 tag) = 0;
	/** The category bits of the class's sub-category text; 0 without a
	 * plug-in. */
	virtual int32 getPluginCategory () = 0;
	/** The stored representation for the identity (the caller's reference),
	 * or null. */
	virtual RepresentationRoot* queryProgramObject (const RepresentationIdentity& identity, bool searchAll) = 0;
	/** The representation for a remote of cells per page and layers per
	 * cell (the caller's reference), or null. */
	virtual RepresentationRoot* buildRemoteRepresentation (const RepresentationIdentity& identity, int32 cells,
	                                                       int32 layers) = 0;
	static constexpr FUID iid{0x6D21A4C8, 0x3F5B4E07, 0x9C81B2D6, 0xE4A7153F};
};
