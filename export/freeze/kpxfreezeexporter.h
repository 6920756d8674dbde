// Freezing: a channel's chain up to its freeze point is rendered into a file
// in the folder "Freeze" of the project (file frames are song frames), and a
// freeze player then plays that file in place of the chain.
//
// - KpxOpFreezeExporter is the export bus at the freeze point while a freeze
//   renders: it passes the block through, captures it like any export bus
//   and silences what reaches the mix downstream.
// - KpxFreezeExporter is the render's writer: one 32-bit float file per
//   bus, the frames before the range written as silence, and rendering goes
//   on after the range until every file had ten silent seconds or a tail
//   reached the maximum (at most 120 s past the range).
// - KpxChannelFreezeExporter renders mixer channels; KpxChannelFreeze is
//   the channel's freeze command (installed as KPXChannel's freeze handler).
//
// Threads: everything on the main thread except processBlock (the export
// thread, while the main thread waits in the render) and the bus's process
// (the processing thread: copies only, no allocation, no lock).
#pragma once

#include "export/bus/iaudioexportprocessor.h"
#include "export/bus/kpxopexportbus.h"
#include "export/render/kpxexporter.h"

#include <string>
#include <vector>

class ASlot;
class ASynthSlot;
class AudioAccessor;
class AudioFile;
class AudioAccessStream;
class KPXChannel;

//------------------------------------------------------------------------
class KpxOpFreezeExporter : public KpxOpExportBus
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpFreezeExporter, KpxOpExportBus)

	explicit KpxOpFreezeExporter (const char* name = nullptr, int32 busKind = KpxBusType::kPlain,
	                              IAudioExportProcessor* processor = nullptr);
	KpxOpFreezeExporter* clone () const override;

	/** Input to output, the capture, then silence downstream. Audio thread:
	 * no allocation, no lock, no system call. */
	bool process () override;
	/** The operator's buffers (the input is the chain's, not a sum of senders). */
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** The file keeps the chain's whole tail: endless. */
	uint32 getLatency () override { return 0xFFFFFFFFu; }
};

//------------------------------------------------------------------------
class KpxFreezeExporter : public KpxExporter, public IAudioExportProcessor
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxFreezeExporter, KpxExporter)

	/** Samples at most this loud count as silence. */
	static constexpr float kSilenceLevel = 6e-8f;
	/** Silence this long after the range ends the render. */
	static constexpr double kMinSilenceSeconds = 10.0;
	/** The render runs at most this long past the range. */
	static constexpr double kTailSeconds = 120.0;

	/** folder: the project's folder (the files go into its "Freeze"). */
	explicit KpxFreezeExporter (const std::string& folder);
	~KpxFreezeExporter () override;

	/** Every bus had minSilenceFrames of silence past the end, or one
	 * reached the maximum tail. Main thread. */
	bool isFinished () override;

	// ---- IAudioExportProcessor (export thread) ----
	bool processBlock (int64 start, int64 end, float** channels, int32 frameCount, KpxOpExportBus* bus) override;
	void getProgressTexts (String& title, String& message) override;

	/** Slots after each channel's freeze point (from the first slot unless
	 * fromFreezePoint) holding an active plug-in are switched off for the
	 * render; the list gets them. */
	static void deactivatePluginSlots (const std::vector<KPXChannel*>& channels, bool fromFreezePoint,
	                                   std::vector<ASlot*>& slots);
	static void reactivatePluginSlots (const std::vector<ASlot*>& slots);

	int64 getEndFrame () const { return endFrame; }
	int64 getMaxTailFrames () const { return maxTailFrames; }
	/** The freeze folder ("Freeze" in the given folder). */
	const std::string& getFreezeFolder () const { return freezeFolder; }

protected:
	struct Writer
	{
		KpxOpExportBus* bus = nullptr;
		AudioFile* file = nullptr; ///< counted; deleted on release until kept
		AudioAccessStream* stream = nullptr;
		AudioAccessor* accessor = nullptr;
		std::string path;
		int32 channels = 0;
		int64 frames = 0; ///< file frames written
		std::vector<float> interleaved;
		bool failed = false;
	};

	std::string projectFolder;
	std::string freezeFolder;
	std::vector<Writer> writers;
	int64 endFrame = 0;
	int32 minSilenceFrames = 0;
	int64 maxTailFrames = -1;
	String progressTitle;
	String progressMessage;

	/** Sets endFrame, minSilenceFrames and maxTailFrames for the range. */
	void setRange (double startSeconds, double lengthSeconds, double maximumEndSeconds, double sampleRate);
	/** Makes "Freeze" in the folder; false when there is none or it cannot be made. */
	bool makeFreezeFolder ();
	/** Bytes free where the files go must hold channels x frames x 4 + 1000
	 * per file; false (and the alert) otherwise. */
	bool checkSpace (const std::vector<int32>& channelCounts, int64 frames);
	/** A file for the bus in the freeze folder, named (made legal and
	 * unique), silence up to the first frame; false when it cannot be made. */
	bool addWriter (KpxOpExportBus* bus, const String& name, double sampleRate, int64 firstFrame);
	/** Closes every file; failed deletes them. */
	void closeWriters (bool failed);
	Writer* writerOf (const KpxOpExportBus* bus);
	/** Renders (when prepared) with the files' writers, then closes the
	 * files (deleted when anything failed); the paths of the files in
	 * writer order. True when every file was written whole. */
	bool renderIntoWriters (bool prepared, double startSeconds, double endSeconds, int32 blockSize, bool realTime,
	                        double sampleRate, const std::vector<KpxProcessUnit*>& keepUnits,
	                        std::vector<std::string>& paths);
	/** Writes silence (frames) or the interleaved samples. Export thread. */
	bool writeFrames (Writer& writer, const float* interleaved, int32 frames);
};

//------------------------------------------------------------------------
class KpxChannelFreezeExporter : public KpxFreezeExporter
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxChannelFreezeExporter, KpxFreezeExporter)

	KpxChannelFreezeExporter (const std::string& folder, const std::vector<KPXChannel*>& channels);

	/** Renders every channel up to its freeze point into its file and gives
	 * each the freeze player on it; true when the files were written and the
	 * players installed. Whatever fails, the slots, the chains and the engine
	 * come back and the files of the attempt are deleted. */
	bool freeze (bool realTime, double startSeconds, double lengthSeconds, double maximumEndSeconds);
	/** The freeze files (their paths), after a freeze that succeeded. */
	const std::vector<std::string>& getFiles () const { return files; }

private:
	std::vector<KPXChannel*> channels;
	std::vector<std::string> files;
};

//------------------------------------------------------------------------
/** Freezes an instrument: every routed output of the slot's instrument unit
 * renders into a file of its own ("<device> - <output>"), and the slot's
 * freeze players then play those files in place of the instrument. */
class KpxInstrumentFreezeExporter : public KpxFreezeExporter
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxInstrumentFreezeExporter, KpxFreezeExporter)

	KpxInstrumentFreezeExporter (const std::string& folder, ASynthSlot* slot);

	/** Renders the instrument's outputs (the instrument unit alone is kept
	 * running) and freezes the slot on the files; true when the files were
	 * written and the players installed. False without a slot, a unit or
	 * routed outputs. Whatever fails, the outputs and the engine come back
	 * and the files of the attempt are deleted. */
	bool freeze (bool realTime, double startSeconds, double lengthSeconds, double maximumEndSeconds);
	const std::vector<std::string>& getFiles () const { return files; }

private:
	ASynthSlot* slot;
	std::vector<std::string> files;
};

//------------------------------------------------------------------------
/** The channel's freeze command (KPXChannel::freeze reaches it). */
namespace KpxChannelFreeze {
/** What the command needs of its surroundings that tests replace: the
 * options dialog ("ChannelFreezeOptionsDialog" with the value "maxTail"). */
struct Hooks
{
	/** Confirms the options (the value may change); null: the template dialog. */
	bool (*confirmOptions) (int32& maxTailSeconds) = nullptr;
	static Hooks& current ();
};

/** Freeze (on) or unfreeze; answers whether the channel is frozen. */
bool run (KPXChannel& channel, bool on, int32 unfreezeChoice, double maxTailSeconds);
/** Installs run as the channel's freeze handler (the start-up hook does). */
void install ();
} // namespace KpxChannelFreeze

//------------------------------------------------------------------------
/** The instrument slot's freeze command (ASynthSlot::setFreeze reaches it). */
namespace KpxInstrumentFreeze {
/** What the command needs of its surroundings that tests replace: the
 * options dialog ("InstrumentFreezeOptionsDialog" on the values "options",
 * "unloadInFreeze" and "maxTail"). */
struct Hooks
{
	/** Confirms the options (they may change); null: the template dialog. */
	bool (*confirmOptions) (int32& channelFreeze, bool& unload, int32& maxTailSeconds) = nullptr;
	static Hooks& current ();
};

/** Freeze (with the preset options of ASynthSlot::FreezeOptions, negative:
 * ask) or unfreeze the slot's instrument; true when done. An inactive
 * instrument or one that sends no audio is refused with an alert; a
 * render that fails tells which overload stopped it. */
bool run (ASynthSlot& slot, bool freeze, int32 presetOptions, double tailSeconds);
/** Installs run as the instrument slot's freeze handler (the start-up hook does). */
void install ();
} // namespace KpxInstrumentFreeze
