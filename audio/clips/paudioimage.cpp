#include "audio/clips/paudioimage.h"

#include "audioformats/files/audioimageaccessor.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/audiostream.h"
#include "core/fworkerthread.h"
#include "core/onetimeprocedure.h"
#include "framework/preferences/gpreference.h"
#include "components/applicationservices.h"
#include "core/iptr.h"
#include "core/singleton.h"
#include "core/updatehandler.h"
#include "model/context/iwarpcontext.h"
#include "objects/cmbuffer.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimedomain.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

MetaClass PAudioImage::metaClass (
    "PAudioImage", [] () -> FUnknown* { return static_cast<CmObject*> (new PAudioImage); }, nullptr,
    &CmObject::metaClass, 0);

namespace {

// Audio that is one plain file from its first frame to its last.
bool isWholePlainFile (AudioStream* stream)
{
	if (auto* cluster = FCast<AudioCluster> (stream))
		return cluster->getFirstFile () && cluster->isWholeFile ();
	return stream->getAudioFile () != nullptr;
}

std::atomic<bool> interpolateWaveforms {false};

/** Maps the columns of a read to source frames: column x stands for the
 * frames from x * framesPerPixel on, passed through the warp map's
 * warped-to-source operation when there is one. */
struct ColumnMap
{
	IWarpContext* warp;
	double framesPerPixel;

	ColumnMap (IWarpContext* warp, double framesPerPixel) : warp (warp), framesPerPixel (framesPerPixel)
	{
		if (!warp)
			return;
		TTimeDomain domain;
		warp->getDomain (domain);
		if (domain.getType () != TTimeDomain::kSamples)
		{
			TGTransport* transport = TGTransport::current ();
			const double rate = transport && transport->getSampleRate () > 0 ? transport->getSampleRate () : 44100.;
			warp->setDomain (TTimeDomain (TTimeDomain::kSamples, rate));
		}
	}
	double frameOf (double column) const
	{
		const double position = column * framesPerPixel;
		if (!warp)
			return position;
		const double mapped = warp->unwarp (position);
		// A map that gives no number maps to the file's start.
		return std::isfinite (mapped) ? mapped : 0.;
	}
};

} // namespace

//------------------------------------------------------------------------------------------------
// The builder: one job per image, one thread per process
//------------------------------------------------------------------------------------------------

/** One build of an image's peak file. The image pointer is the builder's
 * (guarded by its lock): an image that goes or drops the job clears it, so a
 * job never outlives its image's interest and never holds the image alive. */
class PAudioImage::Constructor : public FWorkClass
{
public:
	Constructor (PAudioImage* image) : image (image) {}

	void execute (int64) override;
	void dispose () override;
	void abort () override { cancelled.store (true); }

	PAudioImage* image;
	std::atomic<bool> cancelled {false};
};

/** The process-wide builder: lowest priority, paused while the transport
 * records (the running build is stopped and queued again first). */
class PAudioImage::ConstructorThread : public FWorkerThread
{
public:
	ConstructorThread () : FWorkerThread (nullptr, 0)
	{
		if ((transport = TGTransport::current ()))
		{
			transport->addRef ();
			watcher.thread = this;
			transport->addDependent (&watcher);
			if (transport->isRecording ())
				pause ();
		}
	}

	/** The transport's changes (its dependency notification). */
	struct Watcher : public IDependent
	{
		ConstructorThread* thread = nullptr;
		tresult queryInterface (const TUID, void**) override { return kNoInterface; }
		uint32 addRef () override { return 1; }
		uint32 release () override { return 1; }
		void update (FUnknown*, int32 message) override { thread->update (message); }
	};

	static ConstructorThread* instance;
	static ConstructorThread& get ()
	{
		if (!instance)
			instance = new ConstructorThread;
		return *instance;
	}

	void update (int32 message)
	{
		if (message == FObject::kDestroyed)
		{
			stopConstructorThread ();
			return;
		}
		const bool recording = transport && transport->isRecording ();
		if (!recording)
			resume ();
		else if (!isPaused ())
		{
			pause ();
			cancel (nullptr);
		}
	}

	bool enqueue (PAudioImage* image, bool front)
	{
		auto* job = new Constructor (image);
		{
			std::lock_guard<std::mutex> guard (lock);
			image->job = job;
			image->state.fetch_or (kQueued);
			jobs.push_back (job);
		}
		// The queue lock is taken outside ours: the worker disposes jobs
		// (which takes ours) with its queue lock held.
		const bool added = front ? addJobFirst (job, 0) : addJob (job, 0);
		if (!added)
			job->dispose ();
		return added;
	}

	/** image null: the running job stops and is queued again first. Else the
	 * image's queued job is dropped, or its running one stopped. Waits until
	 * a stopped job has left the thread. */
	void cancel (PAudioImage* image)
	{
		Constructor* stopped = nullptr;
		PAudioImage* again = nullptr;
		{
			std::lock_guard<std::mutex> guard (lock);
			if (running && running->image && (!image || running->image == image))
			{
				running->cancelled.store (true);
				stopped = running;
				PAudioImage* owner = std::exchange (running->image, nullptr);
				if (owner->job == stopped)
				{
					owner->job = nullptr;
					if (image)
						owner->state.fetch_and (uint16 (~kQueued));
				}
				// Without an image the build runs again later, first.
				if (!image)
					again = owner;
			}
			else if (image)
				for (Constructor* queued : jobs)
					if (queued != running && queued->image == image)
					{
						queued->image = nullptr; // runs as nothing and goes
						if (image->job == queued)
						{
							image->job = nullptr;
							image->state.fetch_and (uint16 (~kQueued));
						}
					}
		}
		if (again)
			enqueue (again, true);
		if (stopped)
		{
			std::unique_lock<std::mutex> guard (lock);
			left.wait (guard, [this, stopped] { return running != stopped; });
		}
	}

	bool drain ()
	{
		std::unique_lock<std::mutex> guard (lock);
		if (isPaused ())
			return jobs.empty ();
		left.wait (guard, [this] { return jobs.empty () && !running; });
		return true;
	}

	int32 count ()
	{
		std::lock_guard<std::mutex> guard (lock);
		int32 n = 0;
		for (Constructor* job : jobs)
			n += job->image ? 1 : 0;
		return n;
	}

	void leaveTransport ()
	{
		if (!transport)
			return;
		transport->removeDependent (&watcher);
		transport->release ();
		transport = nullptr;
	}

	std::mutex lock;
	std::condition_variable left;
	std::vector<Constructor*> jobs; ///< queued and running, until disposed
	Constructor* running = nullptr;
	TGTransport* transport = nullptr;
	Watcher watcher;
};

PAudioImage::ConstructorThread* PAudioImage::ConstructorThread::instance = nullptr;

void PAudioImage::Constructor::execute (int64)
{
	ConstructorThread& thread = *ConstructorThread::instance;
	IPtr<AudioImageFile> file;
	{
		std::lock_guard<std::mutex> guard (thread.lock);
		if (!image || (image->state.load () & kForbidden) || cancelled.load () || !image->peaks)
			return;
		thread.running = this;
		file = IPtr<AudioImageFile>::share (image->peaks);
	}
	const bool built = file->buildIfNeeded (nullptr, &cancelled);
	{
		std::lock_guard<std::mutex> guard (thread.lock);
		// The image waits in its destructor until we left: posting is safe.
		if (built && image && !cancelled.load ())
			image->postChange (1);
		thread.running = nullptr;
	}
	thread.left.notify_all ();
}

void PAudioImage::Constructor::dispose ()
{
	if (ConstructorThread* thread = ConstructorThread::instance)
	{
		{
			std::lock_guard<std::mutex> guard (thread->lock);
			if (image && image->job == this)
			{
				image->job = nullptr;
				image->state.fetch_and (uint16 (~kQueued));
			}
			std::erase (thread->jobs, this);
		}
		thread->left.notify_all ();
	}
	delete this;
}

bool PAudioImage::drainConstruction ()
{
	return !ConstructorThread::instance || ConstructorThread::instance->drain ();
}

int32 PAudioImage::countConstructionJobs ()
{
	return ConstructorThread::instance ? ConstructorThread::instance->count () : 0;
}

bool PAudioImage::isConstructionPaused ()
{
	return ConstructorThread::instance && ConstructorThread::instance->isPaused ();
}

void PAudioImage::stopConstructorThread ()
{
	ConstructorThread* thread = ConstructorThread::instance;
	if (!thread)
		return;
	thread->leaveTransport ();
	// Jobs disposed by the stop still find the thread.
	thread->terminate ();
	ConstructorThread::instance = nullptr;
}

void PAudioImage::transportChanged ()
{
	if (ConstructorThread::instance)
		ConstructorThread::instance->update (FObject::kChanged);
}

bool PAudioImage::getInterpolateWaveforms ()
{
	return interpolateWaveforms.load ();
}

void PAudioImage::setInterpolateWaveforms (bool on)
{
	interpolateWaveforms.store (on);
}

// The preference "Interpolate Audio Waveforms" under "Event Display" /
// "Audio" (off): the sample view draws curves through the samples; a change
// redraws every open window but the modal dialogs.
ONE_TIME_STARTUP (audioImagePreferencesHook, "PAudioImage", 50)
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return true;
	auto* interpolate = new GPrefBoolValue (getTranslatedLiteral ("Interpolate Audio Waveforms"), &interpolateWaveforms);
	if (!interpolate->setKey ("PAudioImage", "Interpolate Audio Images"))
		interpolate->load ();
	interpolate->setCategory ("Audio");
	// Waveforms show in more than the time editors: every window redraws.
	interpolate->setChangeHandler (&invalidateOpenWindows);
	manager->addPreference (interpolate,
	                        {String (getTranslatedLiteral ("Event Display")), String (getTranslatedLiteral ("Audio"))});
	interpolate->release ();
	return true;
}

//------------------------------------------------------------------------------------------------
// The image
//------------------------------------------------------------------------------------------------

// The columns the last unwarped scan gave, at its zoom: a column's pairs
// depend only on its index, the zoom and the audio, so a redraw or a scroll
// at the same zoom scans only the columns it did not have (a scan of close
// zooms reads every sample of the visible range otherwise).
struct PAudioImage::ScanCache
{
	double framesPerPixel = 0;
	int64 frameCount = -1;
	int32 channels = 0;
	int32 first = 0;
	int32 count = 0;
	std::vector<float> pairs;
};


PAudioImage::PAudioImage (AudioStream* stream, FNPath* peakPath, int32 flags)
: stream (stream), peakPath (peakPath), flags (flags)
{
	if (stream)
		stream->addRef ();
	if (peakPath)
		peakPath->addRef ();
	// Only a whole plain file keeps its peaks in the stored peak file named
	// after it. Any other audio (a range, a joined or edited cluster) is named
	// after its first file too, but builds into a working file of its own: it
	// must never write over the peaks of the file it was made from.
	if (stream)
		peaks = new AudioImageFile (stream, isWholePlainFile (stream) ? peakPath : nullptr, false);
}

PAudioImage::PAudioImage (AudioStream* stream, AudioImageFile* peakFile) : stream (stream), peaks (peakFile)
{
	if (stream)
		stream->addRef ();
	if (peaks)
		peaks->addRef ();
}

PAudioImage::PAudioImage (const PAudioImage& other) : PAudioImage (other.stream, other.peakPath, other.flags)
{
	if (peaks && other.peaks)
		peaks->copyFrom (other.peaks);
	bound = other.bound;
}

PAudioImage::~PAudioImage ()
{
	abandonConstruction ();
	if (!singletonsReleased ())
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->cancelDeferred (static_cast<FObject*> (static_cast<CmObject*> (this)));
	if (writer)
		closeWriter (false);
	delete scanCache;
	if (peaks)
		peaks->release ();
	if (peakPath)
		peakPath->release ();
	if (stream)
		stream->release ();
}

tresult PAudioImage::queryInterface (const TUID iid, void** obj)
{
	if (IAudioImage::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioImage*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

int32 PAudioImage::getChannelCount () const
{
	return stream ? std::max (stream->getChannelCount (), 1) : 1;
}

bool PAudioImage::isStreamModified () const
{
	return stream && stream->isModified ();
}

bool PAudioImage::hasConstructionError () const
{
	return peaks && (peaks->getFlags () & AudioImageFile::kBuildFailed);
}

bool PAudioImage::isBusy () const
{
	return peaks && (peaks->getFlags () & AudioImageFile::kBusy);
}

bool PAudioImage::isUnderConstruction ()
{
	return (state.load () & kQueued) || isBusy ();
}

bool PAudioImage::isComplete ()
{
	if (!peaks || isUnderConstruction () || !stream)
		return false;
	return peaks->getPairCount () >= peaks->expectedPairs ();
}

bool PAudioImage::prepare ()
{
	if (!peaks || isUnderConstruction ())
		return false;
	if (peaks->getPairCount () >= peaks->expectedPairs () || peaks->getFramesPerEntry () == 0)
		return peaks->getPairCount () > 0 || peaks->expectedPairs () == 0;
	if (hasConstructionError ())
		return false;
	auto accessor = adoptPtr (new AudioAccessor (stream, kAudioOpenRead, false));
	if (accessor->isOpen ())
		startConstruction ();
	return false;
}

bool PAudioImage::startConstruction ()
{
	if ((state.load () & (kQueued | kForbidden)) || !peaks)
		return false;
	return ConstructorThread::get ().enqueue (this, false);
}

void PAudioImage::cancelConstruction ()
{
	if (ConstructorThread::instance)
		ConstructorThread::instance->cancel (this);
}

void PAudioImage::abandonConstruction ()
{
	state.fetch_or (kForbidden);
	cancelConstruction ();
}

bool PAudioImage::openWriter ()
{
	if (writer || !peaks)
		return false;
	// A build of the same file must not race the live writer.
	cancelConstruction ();
	forgetScannedColumns ();
	writer = peaks->createRecordingWriter ();
	return writer != nullptr;
}

int64 PAudioImage::getLiveFrameCount () const
{
	if (!writer || !peaks)
		return 0;
	return peaks->getPairCount () / getChannelCount () * int64 (peaks->getFramesPerEntry ());
}

bool PAudioImage::closeWriter (bool finish)
{
	if (!writer)
		return false;
	bool result = true;
	if (finish)
		result = writer->finish ();
	writer->release ();
	writer = nullptr;
	forgetScannedColumns ();
	notifyChanged (1);
	return result;
}

//------------------------------------------------------------------------------------------------
// Reading
//------------------------------------------------------------------------------------------------

bool PAudioImage::readPeaks (int32 first, int32 count, bool general, float* buffer, IWarpContext* warp,
                             double framesPerPixel)
{
	if (general)
		return readImage (buffer, first, count, nullptr, false, framesPerPixel);
	if (isStreamModified () || writer)
		return writer && readPeakFile (buffer, first, count, warp, framesPerPixel);
	return prepare () && readPeakFile (buffer, first, count, warp, framesPerPixel);
}

bool PAudioImage::readImage (float* buffer, int32 first, int32 count, IWarpContext* warp, bool forcePeakFile,
                             double framesPerPixel)
{
	if (!buffer || !peaks || !(framesPerPixel > 0) || !std::isfinite (framesPerPixel))
		return false;
	if (framesPerPixel < 1 && !forcePeakFile)
		return false;
	if (isStreamModified () || writer)
		return writer && readPeakFile (buffer, first, count, warp, framesPerPixel);
	if (!prepare ())
		return false;
	if (!forcePeakFile && framesPerPixel < double (peaks->getFramesPerEntry ()))
		return scanSamples (buffer, first, count, warp, framesPerPixel);
	return readPeakFile (buffer, first, count, warp, framesPerPixel);
}

bool PAudioImage::readPeakFile (float* buffer, int32 first, int32 count, IWarpContext* warp, double framesPerPixel)
{
	if (count <= 0)
		return true;
	if (!peaks || !buffer || !(framesPerPixel > 0))
		return false;
	auto reader = adoptPtr (peaks->createAccessor (framesPerPixel));
	if (!reader)
		return false;
	const int32 channels = getChannelCount ();
	const double s = std::max<uint32> (reader->getFramesPerEntry (), 1);
	const double r = framesPerPixel / s;
	const ColumnMap map (warp, framesPerPixel);
	std::fill_n (buffer, size_t (count) * size_t (channels) * 2, 0.f);
	if (r < 1)
	{
		// A peak spans several columns: between two peaks.
		for (int32 i = 0; i < count; i++)
		{
			const double p = map.frameOf (double (first + i)) / s;
			if (!(p >= 0) || p > double (INT64_MAX / 4))
				continue;
			const int64 o = int64 (p);
			const float f = float (p - double (o));
			for (int32 c = 0; c < channels; c++)
			{
				PeakPair a, b;
				if (!reader->getPeak (o * channels + c, a))
					continue;
				if (!reader->getPeak ((o + 1) * channels + c, b))
					b = a;
				float* out = buffer + (size_t (i) * channels + c) * 2;
				out[0] = a.positive * (1 - f) + b.positive * f;
				out[1] = a.negative * (1 - f) + b.negative * f;
			}
		}
		return true;
	}
	const int64 lastValid = int64 (double (peaks->getPairCount ()) * peaks->getFramesPerEntry () / s) - 1;
	auto blockOf = [&] (int32 column) {
		const double b = std::round (map.frameOf (double (column)) / s);
		return b > double (INT64_MAX / 4) ? INT64_MAX / 4 : (b < -1 ? int64 (-1) : int64 (b));
	};
	int64 w = blockOf (first);
	for (int32 i = 0; i < count; i++)
	{
		const int64 v = blockOf (first + i + 1);
		const int64 to = std::max (w, v - 1);
		for (int32 c = 0; c < channels; c++)
		{
			const int64 from = w * channels + c;
			if (w < 0 || from > lastValid)
				continue;
			PeakPair pair;
			reader->getMaxOver (from, std::min (lastValid, to * channels + c), channels, pair);
			float* out = buffer + (size_t (i) * channels + c) * 2;
			out[0] = pair.positive;
			out[1] = std::fabs (pair.negative);
		}
		w = v;
	}
	return true;
}

void PAudioImage::forgetScannedColumns ()
{
	if (scanCache)
		scanCache->count = 0;
}

bool PAudioImage::scanSamples (float* buffer, int32 first, int32 count, IWarpContext* warp, double framesPerPixel)
{
	if (count < 1)
		return true;
	if (writer || !stream || !buffer || !(framesPerPixel > 0))
		return false;
	// A warp map moves the columns' frames: scanned afresh.
	constexpr int32 kMaxCachedColumns = 16384;
	if (warp || count > kMaxCachedColumns || first > INT32_MAX - count)
		return scanColumns (buffer, first, count, warp, framesPerPixel);
	if (!scanCache)
		scanCache = new ScanCache;
	ScanCache& c = *scanCache;
	const int32 channels = getChannelCount ();
	const size_t column = size_t (channels) * 2;
	const int64 total = stream->getFrameCount ();
	if (c.framesPerPixel != framesPerPixel || c.frameCount != total || c.channels != channels)
		c.count = 0;
	const int32 end = first + count;
	const int32 keptFirst = std::max (first, c.first);
	const int32 keptEnd = c.count > 0 ? std::min (end, c.first + c.count) : keptFirst;
	if (keptEnd > keptFirst)
		std::copy_n (c.pairs.data () + size_t (keptFirst - c.first) * column, size_t (keptEnd - keptFirst) * column,
		             buffer + size_t (keptFirst - first) * column);
	else if (!scanColumns (buffer, first, count, nullptr, framesPerPixel))
		return false;
	if (keptEnd > keptFirst)
	{
		// Only the columns left and right of the kept ones are read.
		if (keptFirst > first && !scanColumns (buffer, first, keptFirst - first, nullptr, framesPerPixel))
			return false;
		if (end > keptEnd &&
		    !scanColumns (buffer + size_t (keptEnd - first) * column, keptEnd, end - keptEnd, nullptr, framesPerPixel))
			return false;
	}
	c.framesPerPixel = framesPerPixel;
	c.frameCount = total;
	c.channels = channels;
	c.first = first;
	c.count = count;
	c.pairs.assign (buffer, buffer + size_t (count) * column);
	return true;
}

bool PAudioImage::scanColumns (float* buffer, int32 first, int32 count, IWarpContext* warp, double framesPerPixel)
{
	if (count < 1)
		return true;
	auto accessor = adoptPtr (openFloatReader (stream));
	if (!accessor)
		return false;
	const int32 channels = accessor->getChannelCount ();
	if (channels < 1)
		return false;
	const int32 outChannels = getChannelCount ();
	const int32 scanned = std::min (channels, outChannels);
	const ColumnMap map (warp, framesPerPixel);
	// One chunk at most 32768 frames: a column wider than that (a warp map
	// giving it the whole file) is read in chunks, not in one buffer.
	constexpr int64 kMaxChunk = 32768;
	double wanted = double (count) * framesPerPixel;
	if (warp)
		wanted *= 4;
	const int64 chunk = int64 (std::clamp (wanted + 50., 1., double (kMaxChunk)));
	static std::vector<float> samples;
	if (samples.size () < size_t (chunk) * channels)
		samples.resize (size_t (chunk) * channels);
	std::fill_n (buffer, size_t (count) * size_t (outChannels) * 2, 0.f);

	int64 chunkStart = -1, chunkFrames = 0; // frames of the chunk read
	const int64 total = stream->getFrameCount ();
	auto frameAt = [&] (int32 column) {
		const double f = std::floor (map.frameOf (double (column)));
		return f < 0 ? int64 (0) : (f > double (total) ? total : int64 (f));
	};
	int64 start = frameAt (first);
	for (int32 i = 0; i < count; i++)
	{
		const int64 next = std::max (start, frameAt (first + i + 1));
		float* out = buffer + size_t (i) * outChannels * 2;
		for (int64 at = start; at < next;)
		{
			if (at < chunkStart || at >= chunkStart + chunkFrames)
			{
				if (accessor->setPosition (at) != at)
					return false;
				const int32 got = accessor->readFrames (int32 (chunk), samples.data ());
				if (got < 1)
					return false;
				chunkStart = at;
				chunkFrames = got;
			}
			const int64 end = std::min (next, chunkStart + chunkFrames);
			for (int64 k = at; k < end; k++)
			{
				const float* frame = samples.data () + size_t (k - chunkStart) * channels;
				// Both maxima start at 0: a value raises only the one of its
				// sign, without a branch.
				for (int32 c = 0; c < scanned; c++)
				{
					const float value = frame[c];
					out[c * 2] = std::max (out[c * 2], value);
					out[c * 2 + 1] = std::max (out[c * 2 + 1], -value);
				}
			}
			at = end;
		}
		start = next;
	}
	return true;
}

bool PAudioImage::readImageForWidth (float* buffer, double firstFrame, double frameLength, int32 width)
{
	if (width <= 0 || !(frameLength > 0))
		return false;
	const double framesPerPixel = frameLength / width;
	return readImage (buffer, int32 (firstFrame / framesPerPixel), width, nullptr, false, framesPerPixel);
}

//------------------------------------------------------------------------------------------------
// The clip viewers' display data
//------------------------------------------------------------------------------------------------

bool PAudioImage::bindToPeakFile (const FPath& folder, const FPath* previousAudioPath)
{
	if (!stream || !peaks)
		return false;
	AudioImageFile* found = findAudioImageFile (stream, folder, previousAudioPath);
	if (!found)
		return false;
	cancelConstruction ();
	peaks->release ();
	peaks = found;
	bound = true;
	return true;
}

bool PAudioImage::buildIfNeeded ()
{
	if (!peaks)
		return false;
	cancelConstruction ();
	forgetScannedColumns ();
	bool built = peaks->buildIfNeeded ();
	if (built)
		notifyChanged (1);
	return built && peaks->getPairCount () > 0;
}

bool PAudioImage::restart ()
{
	if (!peaks)
		return false;
	// The audio grows while it is recorded: the live writer's peaks grow
	// with it, and throwing them away would lose what was drawn so far.
	if (writer)
		return true;
	cancelConstruction ();
	peaks->discardImage ();
	bound = false;
	return buildIfNeeded ();
}

bool PAudioImage::update (bool wholeFile, int64 start, int64 count, bool replaced)
{
	if (!peaks || writer)
		return false;
	cancelConstruction ();
	forgetScannedColumns ();
	bool done = peaks->update (wholeFile, start, count, !replaced);
	notifyChanged (1);
	return done;
}

bool PAudioImage::storeTo (FArchive& archive)
{
	return peaks && peaks->storeToArchive (archive);
}

bool PAudioImage::loadFrom (FArchive& archive)
{
	cancelConstruction ();
	forgetScannedColumns ();
	return peaks && peaks->loadFromArchive (archive);
}

void PAudioImage::close ()
{
	cancelConstruction ();
	forgetScannedColumns ();
	if (peaks)
		peaks->setCache (nullptr);
	bound = false;
}

bool PAudioImage::copyPeaksFrom (PAudioImage& other)
{
	forgetScannedColumns ();
	return peaks && other.peaks && peaks->copyFrom (other.peaks);
}

bool PAudioImage::computeDisplayData (int64 start, int64 frames, int32 width, CmBuffer& out)
{
	if (!peaks || width <= 0 || frames <= 0 || !stream)
		return false;
	if (peaks->getPairCount () < peaks->expectedPairs () && !buildIfNeeded ())
		return false;
	int32 channels = std::max (stream->getChannelCount (), 1);
	double framesPerColumn = double (frames) / width;
	auto accessor = adoptPtr (peaks->createAccessor (framesPerColumn));
	if (!accessor)
		return false;
	uint32 perEntry = std::max<uint32> (accessor->getFramesPerEntry (), 1);
	if (!out.setCapacity (uint32 (width) * kBytesPerColumn))
		return false;
	auto* columns = static_cast<float*> (out.getAddress ());
	for (int32 x = 0; x < width; x++)
	{
		int64 first = start + int64 (x * framesPerColumn);
		int64 last = std::max (first, start + int64 ((x + 1) * framesPerColumn) - 1);
		float high = 0, low = 0;
		for (int32 c = 0; c < channels; c++)
		{
			PeakPair pair;
			accessor->getMaxOver ((first / perEntry) * channels + c, (last / perEntry) * channels + c, channels, pair);
			high = std::max (high, pair.positive);
			low = std::min (low, -std::fabs (pair.negative));
		}
		columns[2 * x] = high;
		columns[2 * x + 1] = low;
	}
	out.setFillSize (uint32 (width) * kBytesPerColumn);
	return true;
}
