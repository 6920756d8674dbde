// Mixer channels as the engine sees them: the channel record that decides a
// channel kind's members, the automation interface the process channel calls
// on its real-time thread, and the mixer channel that owns a process channel.
//
// This is the narrow form the engine needs until the mixer arrives: a
// KPXChannel here builds its slot folders and its process channel from the
// record of its kind and answers the automation calls; the mixer's channel
// (values, devices, routing, persistence, direct monitoring) replaces it and
// keeps these names.
//
// Records: the counts come from the edition's feature values ("kNumInsertsFx"
// and the others below); the audio, input and output kinds take a
// process-wide record instead while one is set (the live-recording edition
// sets all three).
//
// Threads: everything on the main thread except the IAutomationProcessor
// calls, which the process channel makes on its real-time thread (they
// allocate nothing and take no lock).
#pragma once

#include "core/fstring.h"
#include "devices/mixer/pmixerchannel.h"

#include <atomic>

class ASlotFolder;
class KpxProcessChannel;
class UApplication;

//------------------------------------------------------------------------
/** The automation of a mixer channel, driven by its process channel. */
class IAutomationProcessor
{
public:
	virtual ~IAutomationProcessor () = default;
	/** Applies the channel's automation for the time range (seconds). Audio thread. */
	virtual void processAutomation (double startSeconds, double endSeconds) = 0;
	/** Whether the channel's automation object is active. Audio thread. */
	virtual bool isAutomationActive () = 0;
	/** Moves the applied update count one step towards the requested one;
	 * true exactly when it reaches it (false with nothing pending). Audio thread. */
	virtual bool takeAutomationUpdate () = 0;
};

//------------------------------------------------------------------------
/** The kinds of mixer channel. */
enum class KpxChannelKind : int32
{
	kAudio,
	kInstrument,
	kInput,
	kGroup,
	kEffect,
	kOutput,
	kTalkback,
	kExternalReturn,
	kFoldback,
	kListen,
	kStemSum,
	kExternalXor,
	kSpeakerOut,
	kExport,
	kControlRoom,
	kHeadphone,
	kStudio,
	kDownmixExport,
	kBareAudio,
};

/** What a channel kind has. */
struct KpxChannelRecord
{
	int32 insertCount = 0;
	int32 sendCount = 0;
	int32 preFaderInsertCount = 0;
	int32 outputCount = 0;
	int32 foldbackCount = 0;
	int32 reserved = 0; ///< always 0
	int32 eqPosition = 0;
	bool hasEq = false;
	bool hasListenTaps = false;
	bool hasDirectOut = false;
	bool isControlChannel = false;
	bool hasCompressor = false;
	bool hasInputFilter = false;

	/** The record of a kind: the process-wide record of the audio, input and
	 * output kinds when one is set, else the row of the kind with the
	 * edition's feature values. */
	static KpxChannelRecord forKind (KpxChannelKind kind);
	/** Sets (or with null clears) the process-wide record of the audio, input
	 * or output kind; other kinds are refused with false. Main thread. */
	static bool setProcessWide (KpxChannelKind kind, const KpxChannelRecord* record);
	static const KpxChannelRecord* getProcessWide (KpxChannelKind kind);
};

//------------------------------------------------------------------------
/** The edition's feature values as the channel records read them: the
 * running application's feature table, or this edition's own values when no
 * application runs. A name the application does not know reads 0. */
namespace KpxEditionFeatures {
/** The value of a feature, truncated to an integer. */
int32 getValue (const char8* name);
/** The recording edition's table: puts its feature values into the
 * application (when given) and sets the process-wide records of the audio
 * (one send, nothing else), input and output kinds (nothing). Main thread. */
void installRecordingEdition (UApplication* application);
/** Clears the three process-wide records again. */
void removeRecordingEdition ();
} // namespace KpxEditionFeatures

//------------------------------------------------------------------------
/** A mixer channel: slot folders and the process channel built from the
 * record of its kind, and its automation. The name is the node's
 * identifier (and, translated, its display name). */
class KPXChannel : public PMixerChannel, public IAutomationProcessor
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXChannel, PMixerChannel)

	explicit KPXChannel (const char* name = nullptr, KpxChannelKind kind = KpxChannelKind::kBareAudio);
	/** Releases the process channel (after taking it out of its root's
	 * children), then the folders. A channel in a running root is taken out
	 * inside a graph edit first. */
	~KPXChannel () override;

	KpxChannelKind getKind () const { return kind; }
	const KpxChannelRecord& getRecord () const { return record; }
	KpxProcessChannel* getProcessChannel () const { return processChannel; }
	/** "Inserts", "Sends", "Outputs", "Foldbacks"; null when the record has none. */
	ASlotFolder* getInserts () const { return inserts; }
	ASlotFolder* getSends () const { return sends; }
	ASlotFolder* getOutputs () const { return outputs; }
	ASlotFolder* getFoldbacks () const { return foldbacks; }
	IAutomationProcessor* getAutomationProcessor () { return this; }
	/** "insert-slots" the inserts, "send-slots" the sends; null otherwise. */
	FUnknown* getSlotFolder (const char8* folderName) override;

	// ---- automation (main thread) ----
	/** Asks for one more automation update. */
	void requestAutomationUpdate () { requestedUpdates.fetch_add (1, std::memory_order_acq_rel); }
	void setAutomationActive (bool on) { automationActive.store (on, std::memory_order_release); }
	/** The ranges applied so far and the last one (seconds). Any thread. */
	int64 countAutomationRuns () const { return automationRuns.load (std::memory_order_acquire); }
	double getLastAutomationStart () const { return lastStart.load (std::memory_order_acquire); }
	double getLastAutomationEnd () const { return lastEnd.load (std::memory_order_acquire); }

	// ---- IAutomationProcessor ----
	void processAutomation (double startSeconds, double endSeconds) override;
	bool isAutomationActive () override { return automationActive.load (std::memory_order_acquire); }
	bool takeAutomationUpdate () override;

private:
	KpxChannelKind kind;
	KpxChannelRecord record;
	ASlotFolder* inserts = nullptr;
	ASlotFolder* sends = nullptr;
	ASlotFolder* outputs = nullptr;
	ASlotFolder* foldbacks = nullptr;
	KpxProcessChannel* processChannel = nullptr;
	std::atomic<int32> requestedUpdates {0};
	std::atomic<int32> appliedUpdates {0};
	std::atomic<bool> automationActive {false};
	std::atomic<int64> automationRuns {0};
	std::atomic<double> lastStart {0};
	std::atomic<double> lastEnd {0};
};
