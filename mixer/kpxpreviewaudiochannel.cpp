#include "mixer/kpxpreviewaudiochannel.h"

#include "values/uvalueproxy.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audioaccessor.h"
#include "components/fcomponentregistry.h"
#include "core/fstring.h"
#include "core/onetimeprocedure.h"
#include "engine/graph/kpxengineenvironment.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxchannelrecord.h"
#include "storage/fnpath.h"
#include "components/hostbehaviour.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

//------------------------------------------------------------------------
// KpxOfflineRecording: the ring the audio thread fills and the writer that
// empties it into the file
//------------------------------------------------------------------------

class KpxOfflineRecording
{
public:
	/** Seconds of frames the ring holds. */
	static constexpr double kRingSeconds = 4.0;
	/** How often the writer looks at the ring. */
	static constexpr auto kWriterPeriod = std::chrono::milliseconds (5);
	static constexpr auto kRefreshPeriod = std::chrono::milliseconds (1000);
	/** How long the told words stay on screen. */
	static constexpr int32 kToldMilliseconds = 8000;

	KpxOfflineRecording (KPXPreviewAudioChannel& owner, AudioFile* file, AudioAccessStream* stream, int32 channels, double rate)
	: owner (owner), file (file), stream (stream), channels (channels),
	  capacity (std::max<int64> (4096, int64 (rate * kRingSeconds))),
	  ring (size_t (capacity * channels), 0.f), chunk (size_t (kChunkFrames * channels), 0.f)
	{
		accessor = KpxChannelRecord::makeFloatAccessor (stream, channels);
		writer = std::thread ([this] { run (); });
	}

	/** Ends the writer after it moved every frame the ring holds, then
	 * finishes the file (its header states the frames written). */
	void finish ()
	{
		stopping.store (true, std::memory_order_release);
		if (writer.joinable ())
			writer.join ();
		// The writer has ended: its frames go to the disk, the header states
		// what arrived there.
		refresh ();
		KpxChannelRecord::finishFile (accessor, stream, file, true);
		accessor = nullptr;
		stream = nullptr;
		file = nullptr;
		// After a failed write the finished file states what it holds; that,
		// as read back, is what was recorded.
		if (failed.load (std::memory_order_acquire))
			written.store (std::min (written.load (), countFramesInFile ()), std::memory_order_release);
	}

	/** Audio thread: the block's frames into the ring; frames that find no
	 * room are counted. No allocation, no lock, no system call. */
	void write (int32 count, int32 blockChannels, const float* const* buffers)
	{
		const int64 w = writeFrame.load (std::memory_order_relaxed);
		const int64 r = readFrame.load (std::memory_order_acquire);
		const int64 room = capacity - (w - r);
		const int32 n = int32 (std::min<int64> (count, room));
		for (int32 i = 0; i < n; i++)
		{
			float* frame = ring.data () + ((w + i) % capacity) * channels;
			for (int32 c = 0; c < channels; c++)
				frame[c] = c < blockChannels && buffers[c] ? buffers[c][i] : 0.f;
		}
		writeFrame.store (w + n, std::memory_order_release);
		if (n < count)
			lost.fetch_add (count - n, std::memory_order_relaxed);
	}

	int64 countWritten () const { return written.load (std::memory_order_acquire); }
	int64 countLost () const { return lost.load (std::memory_order_acquire); }
	bool hasFailed () const { return failed.load (std::memory_order_acquire); }

private:
	static constexpr int32 kChunkFrames = 8192;

	KPXPreviewAudioChannel& owner;
	AudioFile* file;
	AudioAccessStream* stream;
	AudioAccessor* accessor = nullptr;
	const int32 channels;
	const int64 capacity;
	std::vector<float> ring;
	std::vector<float> chunk;
	std::atomic<int64> writeFrame {0};
	std::atomic<int64> readFrame {0};
	std::atomic<int64> written {0};
	std::atomic<int64> lost {0};
	std::atomic<bool> failed {false};
	std::atomic<bool> stopping {false};
	int64 toldLost = 0;
	bool told = false;
	std::thread writer;

	void run ()
	{
		auto lastRefresh = std::chrono::steady_clock::now ();
		for (;;)
		{
			const bool last = stopping.load (std::memory_order_acquire);
			while (drain ())
				;
			checkLoss ();
			if (last)
				break;
			// About once a second the frames so far reach the disk and the
			// header states them: a process that dies leaves a file that
			// reads whole up to about then.
			if (std::chrono::steady_clock::now () - lastRefresh >= kRefreshPeriod)
			{
				refresh ();
				lastRefresh = std::chrono::steady_clock::now ();
			}
			std::this_thread::sleep_for (kWriterPeriod);
		}
	}

	/** The written frames to the disk; what the file states is what counts
	 * (frames a cache took that never reached a full disk are not there; a
	 * refresh that fails ends the writing).
	 * The writer's thread, or the main thread once it ended. */
	void refresh ()
	{
		const int64 stated = stream->refresh ();
		const int64 sent = written.load (std::memory_order_acquire);
		if (stated >= sent)
			return;
		if (stated >= 0)
			written.store (stated, std::memory_order_release);
		failed.store (true, std::memory_order_release);
		tell (true);
	}

	/** The frames the finished file states, read back as any reader would. */
	int64 countFramesInFile () const
	{
		String wide;
		if (!wide.assignUtf8 (owner.getRecordPath ().c_str ()))
			return 0;
		auto native = adoptPtr (new FNPath (wide.text16 (), FPath::kFile));
		auto reading = adoptPtr (new AudioFile (native.get ()));
		return reading->open () ? std::max<int64> (0, reading->getFrameCount ()) : 0;
	}

	/** One chunk from the ring into the file; false when the ring is empty.
	 * After a failed write the frames are taken and dropped, so that the
	 * audio thread never counts them lost as well. */
	bool drain ()
	{
		const int64 r = readFrame.load (std::memory_order_relaxed);
		const int64 w = writeFrame.load (std::memory_order_acquire);
		const int32 n = int32 (std::min<int64> (w - r, kChunkFrames));
		if (n <= 0)
			return false;
		if (!failed.load (std::memory_order_relaxed))
		{
			for (int32 i = 0; i < n; i++)
				std::copy_n (ring.data () + ((r + i) % capacity) * channels, channels, chunk.data () + int64 (i) * channels);
			accessor->setPosition (written.load (std::memory_order_relaxed));
			const int32 result = accessor->writeFrames (n, chunk.data (), false);
			if (result > 0)
				written.fetch_add (result, std::memory_order_acq_rel);
			if (result != n)
			{
				failed.store (true, std::memory_order_release);
				tell (true);
			}
		}
		readFrame.store (r + n, std::memory_order_release);
		return true;
	}

	void checkLoss ()
	{
		const int64 now = lost.load (std::memory_order_acquire);
		if (now > toldLost)
		{
			toldLost = now;
			tell (false);
		}
	}

	void tell (bool diskFull)
	{
		if (told)
			return;
		told = true;
		owner.tellRecordProblem (KPXPreviewAudioChannel::describeRecordProblem (owner.getRecordPath (), diskFull, lost.load ()));
	}
};

//------------------------------------------------------------------------
// KPXPreviewAudioChannel
//------------------------------------------------------------------------

KPXPreviewAudioChannel::KPXPreviewAudioChannel ()
: KPXAudioChannel (u"Preview", nullptr, 0, KPXChannelConfig::forKind (kAudioChannel))
{
	setName ("Preview");
	// The track source reads the feed whether or not the engine clock runs.
	setPlayMode (kPlayPreview);
	inputMeter = adoptPtr (new UValueProxy);
	inputVolume = adoptPtr (new UValueProxy);
	inputMax = adoptPtr (new UValueProxy);
}

KPXPreviewAudioChannel::~KPXPreviewAudioChannel ()
{
	stopRecording ();
	setFeed (nullptr);
	for (UValueProxy* proxy : {inputMeter.get (), inputVolume.get (), inputMax.get ()})
		proxy->setSource (static_cast<UValue*> (nullptr));
}

UValue* KPXPreviewAudioChannel::getValueByPath (const char8* path)
{
	if (path && std::strcmp (path, "inputMeter") == 0)
		return inputMeter.get ();
	if (path && std::strcmp (path, "inputVolume") == 0)
		return inputVolume.get ();
	if (path && std::strcmp (path, "inputMax") == 0)
		return inputMax.get ();
	return KPXAudioChannel::getValueByPath (path);
}

void KPXPreviewAudioChannel::bindInputValues ()
{
	KPXMixerDevice* owner = KPXMixerDevice::getInstance ();
	KpxOpBus* bus = getOutputBus ();
	KPXChannel* into = owner && bus ? owner->findChannelByInputBus (bus) : nullptr;
	inputMeter->setSource (into ? into->findValue ("meter") : nullptr);
	inputVolume->setSource (into ? into->findValue ("volume") : nullptr);
	inputMax->setSource (into ? into->findValue ("allMeterMax") : nullptr);
}

tresult KPXPreviewAudioChannel::queryInterface (const TUID iid, void** obj)
{
	if (IOfflineRecorder::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IOfflineRecorder*> (this);
		return kResultOk;
	}
	return KPXAudioChannel::queryInterface (iid, obj);
}

void KPXPreviewAudioChannel::setFeed (IAudioPlaybackStream* stream)
{
	feed.exchange (stream, std::memory_order_seq_cst);
	// A block that took the old feed ends before it may go.
	while (busy.load (std::memory_order_seq_cst))
		std::this_thread::yield ();
}

namespace {

/** The audio thread's silent block (no allocation, no lock, no system call). */
[[gnu::noinline, gnu::cold]] void clearBlock (int64 frames, int32 channels, float* const* buffers)
{
	for (int32 c = 0; c < channels; c++)
		if (buffers[c])
			for (int64 i = 0; i < frames; i++)
				buffers[c][i] = 0.f;
}

/** The audio thread's copy into the recording's ring (see write). */
[[gnu::noinline]] void writeRecording (KpxOfflineRecording& tap, int32 frames, int32 channels, float* const* buffers)
{
	tap.write (frames, channels, buffers);
}

} // namespace

bool KPXPreviewAudioChannel::process (int64 start, int64 end, int32 channels, float* const* buffers)
{
	// Audio thread: atomics only; the feed reads its ring, a recording copies
	// into its own. No allocation, no lock, no system call.
	if (end <= start || !buffers)
		return false;
	busy.store (true, std::memory_order_seq_cst);
	IAudioPlaybackStream* current = paused.load (std::memory_order_acquire) ? nullptr : feed.load (std::memory_order_seq_cst);
	const bool played = current && current->process (start, end, channels, buffers);
	// The audio thread is the count's one writer: a store after a load, no
	// locked add (which would wait for every store of the block just
	// rendered before the block went on).
	if (current)
		fedBlocks.store (fedBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	// Silence and a recording are calls of their own: the played block's
	// path stays a few lines of code.
	if (!played) [[unlikely]]
		clearBlock (end - start, channels, buffers);
	if (KpxOfflineRecording* tap = recordTap.load (std::memory_order_seq_cst)) [[unlikely]]
		writeRecording (*tap, int32 (end - start), channels, buffers);
	busy.store (false, std::memory_order_release);
	return played;
}

std::unique_ptr<KpxOfflineRecording> KPXPreviewAudioChannel::createRecordFile (const std::string& path, int32 sampleSize)
{
	const int32 channels = std::max (1, getTimeBuffer ().getChannelCount ());
	const double rate = KpxEngineEnvironment::current ().getSampleRate ();
	String wide;
	if (!wide.assignUtf8 (path.c_str ()))
		return nullptr;
	auto native = adoptPtr (new FNPath (wide.text16 (), FPath::kFile));
	auto made = adoptPtr (new AudioFile (native.get (), true));
	made->setSampleRate (static_cast<float> (rate));
	made->setChannelCount (channels);
	made->setSampleSize (sampleSize);
	if (sampleSize == 32)
		made->setSampleFormat (2);
	AudioAccessStream* stream = made->createSampleStream (kAudioOpenReadWrite);
	if (!stream)
		return nullptr;
	// The header goes to the system at once: a path whose file cannot be
	// made or written fails here, before anything plays into it.
	if (stream->refresh (false) < 0)
	{
		stream->close ();
		stream->release ();
		return nullptr;
	}
	return std::make_unique<KpxOfflineRecording> (*this, made.detach (), stream, channels, rate);
}

bool KPXPreviewAudioChannel::startRecording (const char8* path, int32 sampleSize)
{
	if (recording || !path || !*path || !getOutputBus ())
		return false;
	if (sampleSize != 16 && sampleSize != 24 && sampleSize != 32)
		return false;
	std::error_code error;
	const std::filesystem::path where {std::string (path)};
	const bool existed = std::filesystem::exists (where, error);
	recordPath = path;
	setRecordProblem ({});
	lastRecordedFrames = 0;
	recording = createRecordFile (recordPath, sampleSize);
	if (!recording)
	{
		// A file the failed start made goes; one that was there stays.
		if (!existed)
			std::filesystem::remove (where, error);
		tellRecordProblem (describeRecordProblem (recordPath, false, -1));
		return false;
	}
	recordTap.store (recording.get (), std::memory_order_seq_cst);
	return true;
}

bool KPXPreviewAudioChannel::stopRecording ()
{
	if (!recording)
		return true;
	recordTap.store (nullptr, std::memory_order_seq_cst);
	// A block that took the tap ends before the writer drains the last frames.
	while (busy.load (std::memory_order_seq_cst))
		std::this_thread::yield ();
	recording->finish ();
	lastRecordedFrames = recording->countWritten ();
	recording.reset ();
	return true;
}

int64 KPXPreviewAudioChannel::countRecordedFrames () const
{
	return recording ? recording->countWritten () : lastRecordedFrames;
}

std::u16string KPXPreviewAudioChannel::describeRecordProblem (const std::string& path, bool diskFull, int64 lostFrames)
{
	const std::string name = std::filesystem::path (path).filename ().string ();
	std::string words;
	if (lostFrames < 0)
		words = "The preview could not be recorded into \"" + name + "\": the file could not be created.";
	else if (diskFull)
		words = "Recording the preview into \"" + name + "\" stopped: the disk is full or cannot be written. "
		        "The file keeps what was recorded.";
	else
		words = "Recording the preview into \"" + name + "\" fell behind: " + std::to_string (lostFrames) +
		        " frames are missing from the file.";
	String wide;
	wide.assignUtf8 (words.c_str ());
	return std::u16string (wide.text16 ());
}

void KPXPreviewAudioChannel::setRecordProblem (std::u16string words)
{
	std::lock_guard<std::mutex> guard (problemLock);
	recordProblem = std::move (words);
}

std::u16string KPXPreviewAudioChannel::getRecordProblem () const
{
	std::lock_guard<std::mutex> guard (problemLock);
	return recordProblem;
}

void KPXPreviewAudioChannel::tellRecordProblem (std::u16string words)
{
	// The writer thread tells once per recording (a failed start, the main
	// thread); the message is posted to the program's main thread.
	tellHostTransient (words.c_str (), KpxOfflineRecording::kToldMilliseconds);
	setRecordProblem (std::move (words));
}

namespace {

FUnknown* offlineRecorderCreate (FUnknown*, FComponentDescription*, int64)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KPXPreviewAudioChannel* channel = mixer ? mixer->getPreviewChannel () : nullptr;
	if (!channel)
		return nullptr;
	channel->addRef ();
	return static_cast<IOfflineRecorder*> (channel);
}

} // namespace

// The preview channel records what it plays for clients that ask the
// registry for IOfflineRecorder.
ONE_TIME_STARTUP (registerKpxPreviewRecorderHook, "KPXPreviewAudioChannel", 50)
{
	KPXPreviewAudioChannel::registerRecorderClass ();
	return true;
}

void KPXPreviewAudioChannel::registerRecorderClass ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	char id[16];
	IOfflineRecorder::iid.toBytes (id);
	if (registry && !registry->findById (id))
		registry->registerClass ("Audio Offline Recorder", "KPXPreviewAudioChannel", 1, offlineRecorderCreate, id);
}
