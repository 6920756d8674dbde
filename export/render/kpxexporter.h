// Rendering mixer channels into an IAudioExportProcessor: the engine is
// suspended, one export bus per channel is hooked into the graph, and the
// graph runs either in real time on the device's thread while the transport
// plays, or offline block by block from the main thread. The buses capture
// their range on the processing thread and the export thread drains them into
// the processor. On every way out the transport (position, cycle, mode), the
// graph (offline mode, stopped units, muted outputs) and the routing come back
// as they were.
//
// Threads: everything here runs on the main thread; the buses capture on the
// processing threads and the export thread writes while the main thread waits
// in the render loop.
#pragma once

#include "objects/cmobject.h"

#include <atomic>
#include <vector>

class ASpeakerArrangement;
class IAudioExportProcessor;
class KPXChannel;
class KpxOpBus;
class KpxOpExportBus;
class KpxProcessRoot;
class KpxProcessUnit;
class String;
class TGTransport;
class UProgressHook;

/** What a render and an export need of their surroundings that tests
 * replace: alerts, questions and the user interface's idle step. */
struct KpxRenderHooks
{
	/** Shows an alert with one "OK"; by default the program's alert. */
	void (*alert) (const String& message) = nullptr;
	/** Asks with up to three buttons: 0 closed without one, else 1 to 3; by
	 * default the program's alert. */
	int32 (*ask) (const String& message, const char16* button1, const char16* button2, const char16* button3) = nullptr;
	/** Through the hooks, else the program's alerts. */
	static void showAlert (const String& message);
	static int32 askUser (const String& message, const char16* button1, const char16* button2, const char16* button3);
	/** One idle step of the user interface; by default the root's pending edits are paid. */
	void (*idle) () = nullptr;
	static KpxRenderHooks& current ();
};

//------------------------------------------------------------------------
class KpxExporter : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxExporter, CmObject)

	/** A pre-roll of this long before the range start (never written). */
	static constexpr double kPreRollSeconds = 1.2;
	/** Overloads before this long before the start are forgiven. */
	static constexpr double kGraceSeconds = 0.2;
	/** A real-time position that stands this long ends the render. */
	static constexpr int32 kRealTimeStallMs = 5000;
	static constexpr int32 kOfflineDrainMs = 300000;
	/** Offline, a preload pass every this many frames (a pass tops up 8192). */
	static constexpr int32 kOfflinePreloadFrames = 2048;

	KpxExporter () = default;
	~KpxExporter () override;

	/** The end frame of a range that ends at a time: the first frame at or
	 * after it. Seconds carry rounding noise (5.3268480725623588 s at
	 * 44.1 kHz is frame 234914 and a few billionths), so a product within a
	 * millionth of a whole frame is that frame: a range of whole frames
	 * renders exactly its frames. Any thread. */
	static int64 endFrameOf (double seconds, double sampleRate);
	/** The start frame of a range: the nearest frame. Any thread. */
	static int64 startFrameOf (double seconds, double sampleRate);

	/** Waits (at most 2 s, main thread) until the transport carried out its
	 * queued commands, the one a drain took off the queue included, so its
	 * position is the one the user asked for (a locate is queued for the
	 * clock thread); a transport whose clock does not run never would. */
	static void settleTransport (TGTransport& transport);

	/** Renders [start, end) seconds into the processor with every bus in
	 * the list; true when the whole range was rendered without failure or
	 * cancel. keepUnits holds the units an offline render leaves running; its
	 * first one's root is the root rendered. */
	bool render (IAudioExportProcessor* processor, double startSeconds, double endSeconds, int32 blockSize,
	             bool realTime, double sampleRate, double samplePeriod, double tailSeconds, bool updateDisplay,
	             const std::vector<KpxProcessUnit*>& keepUnits);

	/** The transport stops (its position kept), the graph stops inside an edit. */
	void suspendEngine (KpxProcessRoot* root);
	void resumeEngine ();

	/** Any thread: the render returns false at its next check. */
	void cancel () { cancelled.store (true); }
	bool isCancelled () const { return cancelled.load (); }
	bool anyFailed () const;
	void drainAll ();
	bool waitAllDrained (bool final, int32 timeoutMs);
	/** Some bus says it is finished (freeze's silence detection). */
	virtual bool isFinished ();

	/** The device output units stop, so nothing sounds while rendering. */
	virtual void muteDeviceOutputs (bool realTime);
	virtual void unmuteDeviceOutputs ();
	virtual void afterRender () {}
	/** Offline: every channel's unit that is not kept stops. */
	void stopIdleUnits (const std::vector<KpxProcessUnit*>& keepUnits);
	void restoreStoppedUnits ();

	int32 countBuses () const { return static_cast<int32> (buses.size ()); }
	KpxOpExportBus* getBus (int32 index) const { return buses[size_t (index)]; }
	/** Blocks the last render ran (tests and figures). */
	int64 countRenderedBlocks () const { return renderedBlocks; }

protected:
	std::vector<KpxOpExportBus*> buses; ///< owned (a reference each)
	std::vector<KpxProcessUnit*> stoppedUnits;
	std::vector<KpxProcessUnit*> mutedOutputUnits;
	double savedPosition = 0;
	std::atomic<bool> cancelled {false};
	bool engineSuspended = false;
	KpxProcessRoot* suspendedRoot = nullptr;
	int64 renderedBlocks = 0;

	void addBus (KpxOpExportBus* bus);
	void releaseBuses ();
};

//------------------------------------------------------------------------
/** A render of mixer channels, each through an export bus of its own inside
 * an export channel ("Export - name") made for the run. */
class KpxChannelExporter : public KpxExporter
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxChannelExporter, KpxExporter)

	/** The channel list is copied (borrowed channels); downmix may be null. */
	KpxChannelExporter (IAudioExportProcessor* processor, const std::vector<KPXChannel*>& channels,
	                    const ASpeakerArrangement* downmix, double startSeconds, double endSeconds, bool realTime,
	                    bool updateDisplay);
	~KpxChannelExporter () override;

	/** Renders every channel through its own bus; the routing, the export
	 * channels and the engine come back whatever happens. */
	bool run ();

	const std::vector<KPXChannel*>& getChannels () const { return channels; }
	/** The source channel whose bus this is (the export thread's key, read
	 * under the drain lock; the routes change under it too). */
	KPXChannel* channelOfBus (const KpxOpExportBus* bus) const;

	/** A channel's processing unit and, recursively, every unit it depends on, each once. */
	static void collectUnits (KpxProcessUnit* unit, std::vector<KpxProcessUnit*>& units);
	/** Whether one of the units must be processed in real time (an active
	 * plug-in running outside the host). */
	static bool needsRealTime (const std::vector<KpxProcessUnit*>& units);
	/** Whether rendering the channels must be done in real time: one of the
	 * units they depend on needs it. */
	static bool needsRealTimeExport (const std::vector<KPXChannel*>& channels);

private:
	struct Route
	{
		KPXChannel* source = nullptr;
		KpxOpBus* previousOutput = nullptr; ///< a reference
		KPXChannel* exportChannel = nullptr;  ///< in the mixer's export list
		KPXChannel* downmixChannel = nullptr; ///< in the mixer's downmix list; null without a downmix
		KpxOpExportBus* bus = nullptr;
	};

	IAudioExportProcessor* processor;
	std::vector<KPXChannel*> channels;
	ASpeakerArrangement* downmix = nullptr;
	double start;
	double end;
	bool realTime;
	bool updateDisplay;
	std::vector<Route> routes;

	void hookChannels (double sampleRate);
	void unhookChannels ();
};
