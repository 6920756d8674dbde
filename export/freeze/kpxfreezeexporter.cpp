/*
 * Renders a channel or an instrument's outputs to audio files, then has players read those files
 * in place of the live processing. A run command collects range and options and calls freeze,
 * which hangs one capture bus on each channel or synth output, opens one writer per bus and starts
 * the render. Each captured block reaches processBlock on the export thread, which appends it to
 * that bus's writer, while isFinished decides when the tail has died away. Writers have to be
 * opened before the render and closed after it, and the engine stays suspended from before the
 * buses are hooked in until the players exist.
 */
#include "export/freeze/kpxfreezeexporter.h"

#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/channel/kpxprocesssynth.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiostream.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/staticaudioprimitives.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/views/umodaldialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>


namespace {

// The text passes through c_str, so an embedded NUL would end it early.
std::u16string wideOf (const std::string& text)
{
	String converted (text.c_str ());
	return std::u16string (converted.text16 ());
}

/** Zeros for silent writes: written in pieces of this many frames. */
constexpr int32 kSilenceChunk = 4096;

} // namespace

DEFINE_ABSTRACT_FCLASS (KpxFreezeExporter, &KpxExporter::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KpxInstrumentFreezeExporter, &KpxFreezeExporter::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KpxChannelFreezeExporter, &KpxFreezeExporter::metaClass, 0);

//------------------------------------------------------------------------
// KpxOpFreezeExporter
//------------------------------------------------------------------------

MetaClass KpxOpFreezeExporter::metaClass (
    "KpxOpFreezeExporter", [] () -> FUnknown* { return static_cast<KpxOpBus*> (new KpxOpFreezeExporter); }, nullptr,
    &KpxOpExportBus::metaClass, 0);

KpxOpFreezeExporter::KpxOpFreezeExporter (const char* name, int32 busKind, IAudioExportProcessor* processor)
: KpxOpExportBus (name, busKind, processor)
{
}

// The copy shares the processor pointer, so blocks captured by either bus go to the same exporter.
// The caller receives the reference made by new and has to release it.
KpxOpFreezeExporter* KpxOpFreezeExporter::clone () const
{
	auto* copy = new KpxOpFreezeExporter (nullptr, getBusType (), getProcessor ());
	copy->setName (getName ());
	copy->setRange (getStart (), getEnd ());
	return copy;
}

// Names KpxOperator's version explicitly, so an override in KpxOpExportBus would not run here.
bool KpxOpFreezeExporter::resolveBuffers (KpxBufferPool* pool)
{
	return KpxOperator::resolveBuffers (pool);
}

// The order of the three steps matters: the outputs are filled, then captured, then cleared.
// Clearing before the capture would leave it nothing but zeros. Without output buffers the loop is
// skipped, but the capture and the clearing still run.
bool KpxOpFreezeExporter::process ()
{
	// Audio thread: copies only.
	float* const* in = getInputs (0);
	float* const* out = getOutputs (0);
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 c = 0; out && c < outputChannels; c++)
	{
		// Where input and output share one buffer the audio is already in place, and falling
		// through could overwrite it with zeros when the input is not marked live.
		if (!out[c] || (in && c < inputChannels && in[c] == out[c]) || !getOutputWantedAt (0, c))
			continue;
		// An output channel with no live input gets zeros rather than stale samples. With one
		// input and two output channels, channel 0 is copied and channel 1 is zeroed.
		if (in && c < inputChannels && in[c] && getInputLiveAt (0, c))
			primitives->copySamples (blockSize, in[c], out[c]);
		else
			primitives->fillAlternating (blockSize, out[c], 0.f);
	}
	stampAndCapture ();
	// While a freeze renders, nothing of the channel reaches the mix.
	clearOutputs ();
	return true;
}

//------------------------------------------------------------------------
// KpxFreezeExporter
//------------------------------------------------------------------------

KpxFreezeExporter::KpxFreezeExporter (const std::string& folder) : projectFolder (folder) {}

// Writers still open at this point belong to a freeze that did not complete, so their files are
// deleted. After renderIntoWriters the list is already empty and this does nothing.
KpxFreezeExporter::~KpxFreezeExporter ()
{
	closeWriters (true);
}

// Turns seconds into the frame limits that processBlock and isFinished test. Start 2 s, length 10
// s and maximum end 17 s at 48000 Hz give endFrame 576000 and maxTailFrames 816000 - 576000 =
// 240000. The length must be passed without kTailSeconds, since endFrame marks where the tail
// starts.
void KpxFreezeExporter::setRange (double startSeconds, double lengthSeconds, double maximumEndSeconds,
                                  double sampleRate)
{
	endFrame = static_cast<int64> ((startSeconds + lengthSeconds) * sampleRate);
	minSilenceFrames = static_cast<int32> (kMinSilenceSeconds * sampleRate);
	// Minus one means no limit on the tail. A maximum end after the start but before the range's
	// end is clamped to 0, so the first block that passes endFrame finishes its bus.
	maxTailFrames = -1;
	if (maximumEndSeconds > startSeconds)
		maxTailFrames = std::max<int64> (static_cast<int64> (maximumEndSeconds * sampleRate) - endFrame, 0);
}

// Asks the buses in list order. A finished bus, meaning one past its tail limit, ends the render
// at once, while a bus that has not been silent for minSilenceFrames keeps it going. Silence is
// counted from endFrame on, so a quiet passage inside the range cannot end the freeze.
bool KpxFreezeExporter::isFinished ()
{
	for (KpxOpExportBus* bus : buses)
	{
		if (bus->isFinished ())
			return true;
		if (bus->getSilentFrames () < minSilenceFrames)
			return false;
	}
	// Reached when each bus has been silent long enough. With no buses the loop proves nothing, so
	// the answer is false.
	return !buses.empty ();
}

// Sets freezeFolder, which checkSpace and addWriter build on, so it has to succeed before either
// is called. An empty project folder is refused, as it would otherwise give a path relative to the
// working directory.
bool KpxFreezeExporter::makeFreezeFolder ()
{
	if (projectFolder.empty ())
		return false;
	freezeFolder = (std::filesystem::path (projectFolder) / "Freeze").string ();
	std::error_code error;
	// Tested first because create_directories returns false when the folder already exists, which
	// would look like a failure.
	if (std::filesystem::is_directory (freezeFolder, error))
		return true;
	return std::filesystem::create_directories (freezeFolder, error) && !error;
}

// Estimates 4 bytes per sample plus 1000 bytes of overhead per file. One stereo file of 480000
// frames needs 2 * 480000 * 4 + 1000 = 3841000 bytes. The frame count must run from song frame 0,
// because the files also hold the silence before the range.
bool KpxFreezeExporter::checkSpace (const std::vector<int32>& channelCounts, int64 frames)
{
	uint64 freeBytes = 0;
	FNPath folder (wideOf (freezeFolder).c_str (), FPath::kFolder);
	// A volume that cannot be queried counts as full, so the freeze is refused with the alert.
	if (!FNFileSystem::instance ().getVolumeSpace (folder, &freeBytes, nullptr))
		freeBytes = 0;
	uint64 needed = 0;
	for (int32 channels : channelCounts)
		needed += static_cast<uint64> (channels) * static_cast<uint64> (std::max<int64> (frames, 0)) * 4u + 1000u;
	if (freeBytes >= needed)
		return true;
	KpxRenderHooks::showAlert (String (getTranslatedLiteral ("There is not enough disk space for this operation!")));
	return false;
}

// Creates the file for one bus and fills it with silence up to firstFrame. The writer joins the
// list before that silence is written, so closeWriters also removes a file whose first writes
// failed. The failures above that point leave nothing in the list.
bool KpxFreezeExporter::addWriter (KpxOpExportBus* bus, const String& name, double sampleRate, int64 firstFrame)
{
	TArray<FFileType*> types;
	collectAudioFileTypes (types, 4, 0);
	const FFileType* type = types.count () > 0 ? types.at (0) : nullptr;
	String extension = type ? String (type->getShortExtension ().text16 ()) : String ("wav");
	// The x is a placeholder that setName replaces; just the folder part of this path is used.
	auto path = adoptPtr (new FNPath (wideOf ((std::filesystem::path (freezeFolder) / "x").string ()).c_str (), FPath::kFile));
	String fileName (name);
	fileName.append (u".");
	fileName.append (extension.text16 ());
	path->setName (fileName);
	// Illegal characters are replaced before makeUnique, so uniqueness is judged on the name the
	// file will really have. Two channels with the same display name therefore do not end up
	// sharing a file.
	path->makeLegalName (u'_');
	path->makeUnique ();
	char8 native[FNPath::kNativePathSize];
	if (!path->getNativePath (native))
		return false;

	Writer writer;
	writer.bus = bus;
	writer.path = native;
	writer.channels = std::max (bus->getOutputChannels (), 1);
	auto file = adoptPtr (new AudioFile (path.get (), true));
	file->setSampleRate (static_cast<float> (sampleRate));
	file->setChannelCount (writer.channels);
	file->setSampleSize (32);
	file->setSampleFormat (2);
	if (const ASpeakerArrangement* shape = bus->getOutputConnection (0))
		file->setSpeakerArrangement (*shape);
	// Until the freeze succeeds and a player keeps it, the file goes with
	// its last holder.
	file->setStateFlag (AudioFile::kTemporary, true);
	writer.stream = file->createSampleStream (kAudioOpenReadWrite);
	if (!writer.stream)
		return false;
	// The writer takes over this reference as a raw pointer, and closeWriters gives it back
	// together with the stream and the accessor.
	writer.file = file.detach ();
	writer.file->setModified (true);
	writer.accessor = new AudioAccessor (writer.stream, true, false);
	writer.accessor->adoptStreamFormat ();
	writer.accessor->setSampleRate (static_cast<float> (sampleRate));
	writer.accessor->setSampleFormat (2);
	writer.accessor->setBitsPerSample (32);
	// Bytes per frame at 32 bits per sample: a stereo writer has 8.
	writer.accessor->setFrameSize (int16 (4 * writer.channels));
	writer.accessor->setFrameFormat (0);
	// Sized for one silence chunk, which writeFrames relies on when it fills the buffer with
	// zeros. A stereo writer starts with 4096 * 2 = 8192 floats.
	writer.interleaved.assign (size_t (kSilenceChunk) * size_t (writer.channels), 0.f);
	writers.push_back (std::move (writer));
	// File frames are song frames: silence up to the first one rendered.
	Writer& added = writers.back ();
	// Goes in pieces because the zero buffer holds kSilenceChunk frames: a first frame of 10000 is
	// written as 4096, 4096 and 1808. With firstFrame at 0 nothing is written. Afterwards frames
	// equals firstFrame, which processBlock expects as the start of its first block.
	for (int64 left = firstFrame; left > 0;)
	{
		const int32 count = static_cast<int32> (std::min<int64> (left, kSilenceChunk));
		if (!writeFrames (added, nullptr, count))
			return false;
		left -= count;
	}
	return true;
}

// The pointer aims into the writers vector, so it holds until a writer is added or the list is
// cleared. Neither happens while the render runs.
KpxFreezeExporter::Writer* KpxFreezeExporter::writerOf (const KpxOpExportBus* bus)
{
	for (Writer& writer : writers)
		if (writer.bus == bus)
			return &writer;
	return nullptr;
}

// Appends frames and moves the writer's position on. A null pointer means silence, taken from the
// writer's own buffer, so a silent call may not ask for more than kSilenceChunk frames unless that
// buffer has grown. Once failed is set, further calls are refused, and renderIntoWriters turns the
// flag into a failed freeze.
bool KpxFreezeExporter::writeFrames (Writer& writer, const float* interleaved, int32 frames)
{
	if (writer.failed || !writer.accessor)
		return false;
	if (!interleaved)
	{
		std::fill (writer.interleaved.begin (), writer.interleaved.begin () + long (size_t (frames) * size_t (writer.channels)), 0.f);
		interleaved = writer.interleaved.data ();
	}
	const int32 written = writer.accessor->writeFrames (frames, const_cast<float*> (interleaved), false);
	if (written != frames)
	{
		// A short write (a full disk): the freeze fails.
		writer.failed = true;
		return false;
	}
	writer.frames += frames;
	return true;
}

// Appends one captured block to the file of its bus and keeps the tail bookkeeping. False means an
// unknown bus, a gap in the blocks or a failed write. An empty block for a known bus counts as
// success.
bool KpxFreezeExporter::processBlock (int64 start, int64 end, float** channels, int32 frameCount, KpxOpExportBus* bus)
{
	// Export thread.
	Writer* writer = writerOf (bus);
	if (!writer || frameCount <= 0)
		return writer != nullptr;
	// The render goes on a little after the tail ended (until the main
	// thread looks); the file ends where the tail did.
	if (bus->isFinished () || (writer->frames > endFrame && bus->getSilentFrames () >= minSilenceFrames))
		return true;
	// A block that does not follow the last one would shift the audio.
	if (start != writer->frames)
	{
		writer->failed = true;
		return false;
	}
	const int32 n = writer->channels;
	// One audible sample in one channel is enough to make the whole block signal, and the scan
	// stops there.
	bool signal = false;
	for (int32 c = 0; c < n && !signal; c++)
		for (int32 i = 0; i < frameCount; i++)
		{
			const float x = channels[c][i];
			// The negated comparison lets NaN count as signal, since comparing NaN with the level
			// is false.
			if (x != 0.f && !(std::fabs (x) < kSilenceLevel))
			{
				signal = true;
				break;
			}
		}
	const float* data = nullptr;
	if (signal)
	{
		// The buffer grows but does not shrink, so it remains large enough for a silence chunk.
		if (writer->interleaved.size () < size_t (frameCount) * size_t (n))
			writer->interleaved.resize (size_t (frameCount) * size_t (n));
		// Samples are stored frame by frame: in stereo, frame 3 of channel 1 lands at index 3 * 2
		// + 1 = 7.
		for (int32 i = 0; i < frameCount; i++)
			for (int32 c = 0; c < n; c++)
				writer->interleaved[size_t (i) * size_t (n) + size_t (c)] = channels[c][i];
		data = writer->interleaved.data ();
	}
	else
	{
		// Silence is written as zeros: the block keeps its length.
		for (int32 done = 0; done < frameCount;)
		{
			const int32 count = std::min (frameCount - done, kSilenceChunk);
			if (!writeFrames (*writer, nullptr, count))
				return false;
			done += count;
		}
	}
	if (data && !writeFrames (*writer, data, frameCount))
		return false;
	// Tail handling starts once the file has passed endFrame. The limit is tested after the block
	// is written, so the tail can overshoot it by up to a block: with a limit of 240000 and
	// 512-frame blocks starting at endFrame, the bus finishes at 240128.
	if (writer->frames > endFrame)
	{
		if (maxTailFrames >= 0 && writer->frames - endFrame > maxTailFrames)
			bus->setFinished (true);
		// Any signal restarts the count. The max treats a negative count as zero before the block
		// is added.
		bus->setSilentFrames (signal ? 0 : std::max (bus->getSilentFrames (), 0) + frameCount);
	}
	return true;
}

void KpxFreezeExporter::getProgressTexts (String& title, String& message)
{
	title = progressTitle;
	message = progressMessage;
}

// Lets go of the accessor, then the stream, then the file, and deletes by path last, when the
// writer holds nothing open any more. On success the temporary flag is taken off before the
// release, so the file outlives its last holder. Clearing the list makes a second call harmless.
void KpxFreezeExporter::closeWriters (bool failed)
{
	for (Writer& writer : writers)
	{
		if (writer.accessor)
			writer.accessor->release ();
		writer.accessor = nullptr;
		if (writer.stream)
		{
			writer.stream->close ();
			writer.stream->release ();
			writer.stream = nullptr;
		}
		if (writer.file)
		{
			writer.file->setModified (false);
			writer.file->setStateFlag (AudioFile::kTemporary, failed);
			writer.file->release ();
			writer.file = nullptr;
		}
		if (failed)
		{
			std::error_code error;
			std::filesystem::remove (writer.path, error);
		}
	}
	writers.clear ();
}

// Switches off running plug-in slots for the render and records them in slots for
// reactivatePluginSlots. Slots that were not processing are left out, so they are not switched on
// afterwards.
void KpxFreezeExporter::deactivatePluginSlots (const std::vector<KPXChannel*>& channels, bool fromFreezePoint,
                                               std::vector<ASlot*>& slots)
{
	for (KPXChannel* channel : channels)
	{
		ASlotFolder* inserts = channel ? channel->getInsertFolder () : nullptr;
		KpxProcessChannel* process = channel ? channel->getProcessChannel () : nullptr;
		if (!inserts)
			continue;
		// With a freeze index of 1, slots 0 and 1 stay active and switching off starts at slot 2.
		// Without a freeze point or a process channel it starts at slot 0.
		const int32 first = fromFreezePoint && process ? process->getFreezeIndex () + 1 : 0;
		for (int32 i = first; i < inserts->count (); i++)
		{
			ASlot* slot = inserts->getSlot (i);
			if (slot && slot->isTypeOf ("APluginSlot") && slot->isProcessing ())
			{
				slot->changed (ASlotChange::kActiveChanging);
				slot->setTemporarilyDisabled (true);
				slot->changed (ASlotChange::kChangeDone);
				slots.push_back (slot);
			}
		}
	}
}

// Takes the list filled by deactivatePluginSlots. Each exit of a freeze that has called that
// method has to come through here, or the plug-ins stay disabled.
void KpxFreezeExporter::reactivatePluginSlots (const std::vector<ASlot*>& slots)
{
	for (ASlot* slot : slots)
	{
		slot->changed (ASlotChange::kActiveChanging);
		slot->setTemporarilyDisabled (false);
		slot->changed (ASlotChange::kChangeDone);
	}
}

//------------------------------------------------------------------------
// KpxChannelFreezeExporter
//------------------------------------------------------------------------

KpxChannelFreezeExporter::KpxChannelFreezeExporter (const std::string& folder, const std::vector<KPXChannel*>& list)
: KpxFreezeExporter (folder), channels (list)
{
	progressTitle = getTranslatedLiteral ("Freeze Channel");
	String names;
	for (KPXChannel* channel : channels)
	{
		if (!names.isEmpty ())
			names.append (u", ");
		names.append (String (channel->getDisplayName ()).text16 ());
	}
	progressMessage = names;
}

// Freezes the listed channels in one render, with block size and sample rate taken from the first.
// What is set up has to be undone on each exit: slots reactivated once they were disabled, and
// buses detached and the engine resumed once it was suspended.
bool KpxChannelFreezeExporter::freeze (bool realTime, double startSeconds, double lengthSeconds,
                                       double maximumEndSeconds)
{
	// The list names the files of the last successful freeze, so a failed one leaves it empty.
	files.clear ();
	// Written as a negated comparison so that a NaN length is refused as well.
	if (!KPXMixerDevice::getInstance () || !(lengthSeconds > 0) || channels.empty () || !channels.front ())
		return false;
	KpxProcessChannel* first = channels.front ()->getProcessChannel ();
	KpxProcessRoot* root = first ? first->getRoot () : nullptr;
	if (!root)
		return false;
	const int32 blockSize = first->getBlockSize ();
	const double sampleRate = first->getSampleRate ();
	if (blockSize <= 0 || sampleRate <= 0)
		return false;

	std::vector<KpxProcessUnit*> keepUnits;
	for (KPXChannel* channel : channels)
		KpxChannelExporter::collectUnits (channel->getProcessChannel (), keepUnits);
	std::vector<ASlot*> slots;
	deactivatePluginSlots (channels, true, slots);

	if (!realTime && KpxChannelExporter::needsRealTime (keepUnits))
	{
		const int32 answer = KpxRenderHooks::askUser (
		    String (getTranslatedLiteral ("External plugin is used. Freezing will be done in realtime.")),
		    getTranslatedLiteral ("OK"), getTranslatedLiteral ("Cancel"), nullptr);
		// Answer 1 is the OK button; anything else abandons the freeze before the engine has been
		// touched.
		if (answer != 1)
		{
			reactivatePluginSlots (slots);
			return false;
		}
		realTime = true;
	}

	setRange (startSeconds, lengthSeconds, maximumEndSeconds, sampleRate);
	if (!makeFreezeFolder ())
	{
		reactivatePluginSlots (slots);
		return false;
	}
	// Added after setRange, so endFrame still marks the requested end while the render may run
	// kTailSeconds longer to catch the tail.
	lengthSeconds += kTailSeconds;
	suspendEngine (root);
	const double endSeconds = startSeconds + lengthSeconds;
	// Used for the silence in front, the bus range and the continuity test alike. A start of 2 s
	// at 48000 Hz gives 96000, and a negative start becomes 0.
	const int64 firstFrame = std::max<int64> (static_cast<int64> (startSeconds * sampleRate), 0);
	const int64 lastFrame = static_cast<int64> (endSeconds * sampleRate);

	std::vector<KpxOpFreezeExporter*> freezeBuses;
	for (KPXChannel* channel : channels)
	{
		String name (channel->getDisplayName ());
		auto* bus = new KpxOpFreezeExporter (nullptr, KpxBusType::kPlain, this);
		bus->setName (name);
		bus->setSampleRate (sampleRate);
		bus->setBlockSize (blockSize, first->getSliceSize ());
		bus->setRange (firstFrame, lastFrame);
		channel->getProcessChannel ()->setFreezeExporter (bus);
		addBus (bus);
		freezeBuses.push_back (bus);
		// Gives up the creation reference; the bus list keeps the bus alive until releaseBuses, so
		// the raw pointers in freezeBuses hold until detach runs.
		bus->release ();
	}
	// Unhooks the buses from the channels before releasing them, so no channel is left pointing at
	// a bus that is gone.
	auto detach = [&] {
		for (KPXChannel* channel : channels)
			channel->getProcessChannel ()->setFreezeExporter (nullptr);
		releaseBuses ();
	};

	// The files hold the frames before the range as silence too.
	std::vector<int32> counts;
	for (KpxOpFreezeExporter* bus : freezeBuses)
		counts.push_back (std::max (bus->getOutputChannels (), 1));
	if (!checkSpace (counts, lastFrame))
	{
		detach ();
		reactivatePluginSlots (slots);
		resumeEngine ();
		return false;
	}

	// Stops at the first writer that cannot be opened. renderIntoWriters then skips the render but
	// still closes and deletes the files already begun.
	bool prepared = true;
	for (size_t i = 0; i < channels.size () && prepared; i++)
		prepared = addWriter (freezeBuses[i], String (channels[i]->getDisplayName ()), sampleRate, firstFrame);
	std::vector<std::string> paths;
	const bool result =
	    renderIntoWriters (prepared, startSeconds, endSeconds, blockSize, realTime, sampleRate, keepUnits, paths);
	// The capture buses leave the channels before the players are created. The writers, which
	// refer to the buses by pointer, are already closed by now.
	detach ();
	if (result)
		for (size_t i = 0; i < channels.size (); i++)
		{
			// The player reads the finished file; it goes when the player
			// does unless the files are kept.
			auto path = adoptPtr (new FNPath (wideOf (paths[i]).c_str (), FPath::kFile));
			// Writers, paths and channels share one order, so paths[i] is the file of channels[i].
			auto file = adoptPtr (new AudioFile (path.get ()));
			file->setStateFlag (AudioFile::kTemporary, true);
			channels[i]->createFreezePlayer (file.get ());
			files.push_back (paths[i]);
		}
	reactivatePluginSlots (slots);
	resumeEngine ();
	return result;
}

// Renders if all writers are ready, then closes them in either case. A writer that failed makes
// the whole result false even when render itself succeeded, and then the files of all writers are
// deleted. The paths are usable only when the result is true.
bool KpxFreezeExporter::renderIntoWriters (bool prepared, double startSeconds, double endSeconds, int32 blockSize,
                                           bool realTime, double sampleRate,
                                           const std::vector<KpxProcessUnit*>& keepUnits,
                                           std::vector<std::string>& paths)
{
	bool result = prepared
	              && render (this, startSeconds, endSeconds, blockSize, realTime, sampleRate, 1.0 / sampleRate,
	                         kTailSeconds, false, keepUnits);
	for (const Writer& writer : writers)
		result = result && !writer.failed;
	// Copied before closeWriters, which empties the writer list.
	paths.clear ();
	for (const Writer& writer : writers)
		paths.push_back (writer.path);
	closeWriters (!result);
	return result;
}

//------------------------------------------------------------------------
KpxInstrumentFreezeExporter::KpxInstrumentFreezeExporter (const std::string& folder, ASynthSlot* slot)
: KpxFreezeExporter (folder), slot (slot)
{
	progressTitle.assign (getTranslatedLiteral ("Freeze Instrument"));
	if (slot && slot->getSlotDevice ())
		progressMessage.assign (slot->getSlotDevice ()->getName ());
}

// Follows the same course as the channel freeze, but captures the synth's outputs directly and
// gives the slot all the files at once. The synth is the one unit kept for the render.
bool KpxInstrumentFreezeExporter::freeze (bool realTime, double startSeconds, double lengthSeconds,
                                          double maximumEndSeconds)
{
	files.clear ();
	KpxProcessSynth* synth = slot ? slot->getProcessSynth () : nullptr;
	if (!KPXMixerDevice::getInstance () || !(lengthSeconds > 0) || !synth || synth->countOutputs () == 0)
		return false;
	KpxProcessRoot* root = synth->getRoot ();
	const int32 blockSize = synth->getBlockSize ();
	const double sampleRate = synth->getSampleRate ();
	if (!root || blockSize <= 0 || sampleRate <= 0)
		return false;
	// The outputs that reach a channel: the others render nothing.
	std::vector<int32> outputs;
	std::vector<int32> counts;
	for (int32 i = 0; i < synth->countOutputs (); i++)
		if (const ASpeakerArrangement* arrangement = synth->getOutputArrangement (i); arrangement && synth->getOutputTarget (i))
		{
			outputs.push_back (i);
			counts.push_back (std::max (arrangement->countSpeakers (), 1));
		}
	if (outputs.empty ())
		return false;
	std::vector<KpxProcessUnit*> keepUnits {synth};
	if (!realTime && synth->hasExternalEffect ())
	{
		const int32 answer = KpxRenderHooks::askUser (
		    String (getTranslatedLiteral ("External plugin is used. Freezing will be done in realtime.")),
		    getTranslatedLiteral ("OK"), getTranslatedLiteral ("Cancel"), nullptr);
		if (answer != 1)
			return false;
		realTime = true;
	}
	setRange (startSeconds, lengthSeconds, maximumEndSeconds, sampleRate);
	if (!makeFreezeFolder ())
		return false;
	lengthSeconds += kTailSeconds;
	const double endSeconds = startSeconds + lengthSeconds;
	// Rounded to the nearest frame: 0.33335 s at 48000 Hz is 16000.8 and gives 16001. The first
	// block delivered has to start at this very frame, or processBlock fails the writer.
	const int64 firstFrame = std::max<int64> (static_cast<int64> (startSeconds * sampleRate + 0.5), 0);
	const int64 lastFrame = static_cast<int64> (std::ceil (endSeconds * sampleRate));
	// The space first: a failed check has nothing to take back.
	if (!checkSpace (counts, lastFrame))
		return false;
	// From here on there is no early return, so every path reaches resumeEngine at the end.
	suspendEngine (root);

	std::vector<KpxOpFreezeExporter*> freezeBuses;
	for (int32 output : outputs)
	{
		const String busName = slot->getOutputName (output);
		auto* bus = new KpxOpFreezeExporter (nullptr, KpxBusType::kPlain, this);
		bus->setName (busName);
		bus->setSampleRate (sampleRate);
		bus->setBlockSize (blockSize, synth->getSliceSize ());
		bus->setRange (firstFrame, lastFrame);
		synth->setOutputSource (output, bus);
		addBus (bus);
		freezeBuses.push_back (bus);
		bus->release ();
	}
	String device (slot->getSlotDevice () ? String (slot->getSlotDevice ()->getName ()) : String ("Instrument"));
	bool prepared = true;
	for (size_t i = 0; i < outputs.size () && prepared; i++)
	{
		String name (device);
		name.append (" - ");
		name.append (slot->getOutputName (outputs[i]));
		prepared = addWriter (freezeBuses[i], name, sampleRate, firstFrame);
	}
	std::vector<std::string> paths;
	bool result = renderIntoWriters (prepared, startSeconds, endSeconds, blockSize, realTime, sampleRate, keepUnits, paths);
	// The synth has to drop its pointers to the buses before releaseBuses lets them go.
	for (int32 output : outputs)
		synth->setOutputSource (output, nullptr);
	releaseBuses ();
	if (result)
	{
		// The players read the finished files; each goes when its player
		// does unless the files are kept.
		std::vector<IPtr<AudioFile>> held;
		// Indexed by output number, not by file: with 4 outputs of which 0 and 2 were rendered,
		// the entries are file 0, null, file 1, null. The entries are raw pointers, and held keeps
		// the files alive until freezeOutputs has returned.
		std::vector<AudioStream*> streams (size_t (synth->countOutputs ()), nullptr);
		for (size_t i = 0; i < outputs.size (); i++)
		{
			auto path = adoptPtr (new FNPath (wideOf (paths[i]).c_str (), FPath::kFile));
			auto file = adoptPtr (new AudioFile (path.get ()));
			file->setStateFlag (AudioFile::kTemporary, true);
			streams[size_t (outputs[i])] = file.get ();
			held.push_back (file);
			files.push_back (paths[i]);
		}
		result = slot->freezeOutputs (streams);
		if (!result)
		{
			// The finished files have no player to belong to, so they are deleted here and the
			// call reports failure.
			for (const std::string& path : files)
				std::remove (path.c_str ());
			files.clear ();
		}
	}
	resumeEngine ();
	return result;
}

//------------------------------------------------------------------------
// The channel's freeze command
//------------------------------------------------------------------------

KpxChannelFreeze::Hooks& KpxChannelFreeze::Hooks::current ()
{
	// Built on first use, so code that runs at startup can set a hook in any order. A
	// confirmOptions set here replaces the options dialog.
	static Hooks hooks;
	return hooks;
}

// Returns whether the channel is frozen afterwards, not whether the command worked: cancelling an
// unfreeze gives true, and a completed unfreeze gives false.
bool KpxChannelFreeze::run (KPXChannel& channel, bool on, int32 unfreezeChoice, double maxTailSeconds)
{
	if (on)
	{
		if (channel.isFrozen ())
			return true;
		auto message = adoptPtr (new FMessage);
		if (!KPXChannel::askFreezeParams (&channel, *message))
			return false;
		FObject* folder = objectOfUnknown (message->getObject ("Path"));
		double start = 0, end = 0;
		message->getFloat ("Start", start);
		message->getFloat ("End", end);
		char8 native[FNPath::kNativePathSize] = {};
		if (!folder || !folder->isTypeOf ("FNPath") || !static_cast<FNPath*> (folder)->getNativePath (native)
		    || !(end - start > 0))
			return false;

		// The longest tail: the one asked for, else 5 s; a stored one wins.
		auto options = adoptPtr (new UValueContainer);
		UValue* maxTail = options->addIntValue (0, 60, nullptr, 1, "maxTail");
		maxTail->setValue (maxTailSeconds >= 0 ? static_cast<int32> (maxTailSeconds) : 5);
		FDefaults* group = FDefaultPool::instance ().findGroup ("Freeze", 0, true);
		int32 stored = 0;
		if (group && group->getInt ("maxTail", stored))
			maxTail->setValue (stored);
		// A tail passed by the caller also skips the dialog. With -1 passed and 8 stored, the
		// dialog opens showing 8.
		bool confirmed = maxTailSeconds >= 0;
		if (!confirmed)
		{
			if (Hooks::current ().confirmOptions)
			{
				int32 seconds = maxTail->getValue ();
				confirmed = Hooks::current ().confirmOptions (seconds);
				maxTail->setValue (seconds);
			}
			else
				confirmed = runTemplateDialog ("ChannelFreezeOptionsDialog", static_cast<FUnknown*> (static_cast<IController*> (options.get ())), 0,
				                               getTranslatedLiteral ("Freeze Channel"));
		}
		if (!confirmed)
			return false;
		// Stored as soon as the options are confirmed, so the choice is remembered even if the
		// freeze then fails.
		if (group)
			group->setInt ("maxTail", maxTail->getValue ());
		auto exporter = adoptPtr (new KpxChannelFreezeExporter (native, {&channel}));
		// Start 2, end 12 and a tail of 5 are passed as length 10 and maximum end 17.
		if (exporter->freeze (false, start, end - start, end + maxTail->getValue ()))
		{
			channel.setFrozen (true, 0, 0);
			return true;
		}
		if (!exporter->isCancelled ())
		{
			KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
			// A countdown above zero selects the CPU text; zero, a negative value or no mixer
			// selects the disk text.
			const bool disk = !mixer || mixer->getOverloadCountdown () <= 0;
			KpxRenderHooks::showAlert (String (getTranslatedLiteral (disk ? "A disk overload occurred during freezing!"
			                                                              : "A CPU overload occurred during freezing!")));
		}
		return false;
	}
	if (!channel.isFrozen ())
		return false;
	// A positive unfreezeChoice skips the question and keeps the files, as the second button
	// would.
	int32 answer = 2;
	if (unfreezeChoice <= 0)
		answer = KpxRenderHooks::askUser (
		    String (getTranslatedLiteral ("Are you sure you want to unfreeze the channel?\nThe freeze files will be deleted.")),
		    getTranslatedLiteral ("Unfreeze"), getTranslatedLiteral ("Keep freeze files"), getTranslatedLiteral ("Cancel"));
	if (answer != 1 && answer != 2)
		return true;
	// Set before setFrozen, so the choice is in place when the channel is unfrozen.
	channel.setKeepFreezeFiles (answer == 2);
	channel.setFrozen (false, 0, 0);
	return false;
}

void KpxChannelFreeze::install ()
{
	KPXChannel::setFreezeHandler (&KpxChannelFreeze::run);
}

ONE_TIME_STARTUP (installChannelFreeze, "KpxChannelFreeze", 50)
{
	KpxChannelFreeze::install ();
	return true;
}

//------------------------------------------------------------------------
// The instrument slot's freeze command
//------------------------------------------------------------------------

KpxInstrumentFreeze::Hooks& KpxInstrumentFreeze::Hooks::current ()
{
	static Hooks hooks;
	return hooks;
}

namespace {

/** Unfreezes the slot: the files deleted or kept as asked; false on Cancel. */
bool instrumentUnfreeze (ASynthSlot& slot, int32 presetOptions)
{
	// The keep flag in presetOptions stands in for the second button. Negative options, or options
	// without that flag, lead to the question, so files are not deleted unasked.
	int32 answer = 2;
	if (presetOptions < 0 || (presetOptions & ASynthSlot::kKeepFreezeFiles) == 0)
		answer = KpxRenderHooks::askUser (
		    String (getTranslatedLiteral ("Are you sure you want to unfreeze the instrument?\nThe freeze files will be deleted.")),
		    getTranslatedLiteral ("Unfreeze"), getTranslatedLiteral ("Keep freeze files"), getTranslatedLiteral ("Cancel"));
	if (answer != 1 && answer != 2)
		return false;
	slot.unfreeze (answer == 2);
	return true;
}

} // namespace

// Returns whether the command was carried out, so a completed unfreeze gives true here, unlike
// KpxChannelFreeze::run. Options of 0 or more replace the stored settings and the dialog; negative
// ones mean the user is asked.
bool KpxInstrumentFreeze::run (ASynthSlot& slot, bool freeze, int32 presetOptions, double tailSeconds)
{
	if (!freeze)
		return slot.isFrozen () && instrumentUnfreeze (slot, presetOptions);
	if (slot.isFrozen ())
		return true;
	PDeviceNode* device = slot.getSlotDevice ();
	if (device && !slot.isOn ())
	{
		KpxRenderHooks::showAlert (String (getTranslatedLiteral ("You cannot freeze an inactive instrument!")));
		return false;
	}
	// An instrument nothing plays (no input port of its device connected)
	// would freeze into silence.
	if (auto* ports = FCast<PDevice> (device))
	{
		bool played = false;
		for (int32 i = 0, n = ports->countInputs (); i < n && !played; i++)
			if (PPort* input = ports->getInput (i))
				played = input->isConnected ();
		if (!played)
		{
			KpxRenderHooks::showAlert (String (getTranslatedLiteral ("Instrument is not connected. Freeze is not possible.")));
			return false;
		}
	}
	// A device without this value is not questioned; the warning needs the value to be present and
	// zero.
	if (UValue* audio = device ? device->getValueByPath ("audioConnected") : nullptr; audio && audio->getValue () == 0)
		if (KpxRenderHooks::askUser (
		        String (getTranslatedLiteral ("Instrument doesn't send any audio to the application!\nDo you want to continue?")),
		        getTranslatedLiteral ("Continue"), getTranslatedLiteral ("Cancel"), nullptr) != 1)
			return false;
	auto message = adoptPtr (new FMessage);
	if (!KPXChannel::askFreezeParams (nullptr, *message))
		return false;
	FObject* folder = objectOfUnknown (message->getObject ("Path"));
	double start = 0, end = 0;
	message->getFloat ("Start", start);
	message->getFloat ("End", end);
	char8 native[FNPath::kNativePathSize] = {};
	if (!folder || !folder->isTypeOf ("FNPath") || !static_cast<FNPath*> (folder)->getNativePath (native) || !(end - start > 0))
		return false;

	int32 channelFreeze = 0;
	bool unload = false;
	// The fraction is cut off and the range enforced: 7.9 gives 7, 75 gives 60 and -1 gives 0.
	// This stands with preset options, while otherwise a stored tail replaces it.
	int32 maxTail = std::clamp (static_cast<int32> (tailSeconds), 0, 60);
	FDefaults* group = FDefaultPool::instance ().findGroup ("Freeze", 0, true);
	if (presetOptions >= 0)
	{
		channelFreeze = (presetOptions & ASynthSlot::kChannelFreeze) ? 1 : 0;
		unload = (presetOptions & ASynthSlot::kUnloadInFreeze) != 0;
	}
	else
	{
		int32 stored = 0;
		if (group && group->getInt ("unloadInFreeze", stored))
			unload = stored != 0;
		if (group && group->getInt ("options", stored))
			channelFreeze = std::clamp (stored, 0, 1);
		if (group && group->getInt ("maxTail", stored))
			maxTail = std::clamp (stored, 0, 60);
		bool confirmed = false;
		if (Hooks::current ().confirmOptions)
			confirmed = Hooks::current ().confirmOptions (channelFreeze, unload, maxTail);
		else
		{
			auto options = adoptPtr (new UValueContainer);
			options->addIntValue (0, 1, nullptr, 1, "options")->setValue (channelFreeze);
			options->addBoolValue (nullptr, 2, "unloadInFreeze")->setValue (unload ? 1 : 0);
			options->addIntValue (0, 60, nullptr, 3, "maxTail")->setValue (maxTail);
			confirmed = runTemplateDialog ("InstrumentFreezeOptionsDialog",
			                               static_cast<FUnknown*> (static_cast<IController*> (options.get ())), 0,
			                               getTranslatedLiteral ("Freeze Instrument"));
			// Read back even after Cancel, which has no effect because the unconfirmed case
			// returns before the values are stored or used.
			channelFreeze = options->findValue ("options")->getValue ();
			unload = options->findValue ("unloadInFreeze")->getValue () != 0;
			maxTail = options->findValue ("maxTail")->getValue ();
		}
		if (!confirmed)
			return false;
	}
	if (group)
	{
		group->setInt ("unloadInFreeze", unload ? 1 : 0);
		group->setInt ("options", channelFreeze);
		group->setInt ("maxTail", maxTail);
	}

	bool done = false;
	bool cancelled = false;
	// Option 1 freezes the channels fed by the slot's outputs instead of the outputs themselves.
	// Outputs without a channel are passed over, and if none has one the command ends without an
	// alert.
	if (channelFreeze == 1)
	{
		std::vector<KPXChannel*> channels;
		for (int32 i = 0; i < slot.countOutputs (); i++)
			if (KPXChannel* channel = slot.getOutputChannel (i))
				channels.push_back (channel);
		if (channels.empty ())
			return false;
		auto exporter = adoptPtr (new KpxChannelFreezeExporter (native, channels));
		done = exporter->freeze (false, start, end - start, end + maxTail);
		cancelled = exporter->isCancelled ();
		if (done)
		{
			// The channels and the slot are marked frozen after the exporter has succeeded, so a
			// failed render leaves their state as it was. In this branch the unload option goes to
			// setFrozenState rather than to unloadPlugin.
			for (KPXChannel* channel : channels)
				channel->setFrozen (true, 0, 0);
			slot.setFrozenState (true, unload, false);
		}
	}
	else
	{
		auto exporter = adoptPtr (new KpxInstrumentFreezeExporter (native, &slot));
		done = exporter->freeze (false, start, end - start, end + maxTail);
		cancelled = exporter->isCancelled ();
		// The render froze the slot (the plug-in off); unloading is the option's.
		if (done && unload)
			slot.unloadPlugin ();
	}
	if (!done && !cancelled)
	{
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		const bool disk = !mixer || mixer->getOverloadCountdown () <= 0;
		KpxRenderHooks::showAlert (String (getTranslatedLiteral (disk ? "A disk overload occurred during freezing!"
		                                                              : "A CPU overload occurred during freezing!")));
	}
	return done;
}

// Until this has run, the slot class does not have this command as its freeze handler; the startup
// procedure below makes the call.
void KpxInstrumentFreeze::install ()
{
	ASynthSlot::setFreezeHandler (&KpxInstrumentFreeze::run);
}

ONE_TIME_STARTUP (installInstrumentFreeze, "KpxInstrumentFreeze", 50)
{
	KpxInstrumentFreeze::install ();
	return true;
}
