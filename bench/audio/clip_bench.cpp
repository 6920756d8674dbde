// Clips stored and loaded: 10,000 audio clips over a WAVE file written to an
// object archive and read back, against a plain length-prefixed encoding of
// the same fields (names and paths as counted UTF-8, numbers as they are).
// Loading opens no file: header reading on load is off, as a project load
// with deferred headers does.
#include "audio/clips/paudioclip.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audiocluster.h"
#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/fsimplearchive.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Two benchmarks encode one shared set of clips into memory and decode it again in each iteration.
// The WAVE file and the clips are function-local statics, built on first use before either timed
// loop starts. The archive run streams the clip objects themselves; the plain run first copies
// their fields into PlainClip records and times only the byte work. Both add up the decoded sync
// points so the loading cannot be optimised away, and report the encoded size as a counter.
constexpr int32 kClips = 10000;

const std::string& takePath ()
{
	static std::string name = [] {
		registerWaveFileHandler ();
		std::string n = (std::filesystem::temp_directory_path () / "vd-clip-bench.wav").string ();
		auto path = adoptPtr (new FNPath (std::u16string (n.begin (), n.end ()).c_str (), FPath::kFile));
		auto file = adoptPtr (new AudioFile (path.get (), true));
		file->setChannelCount (2);
		file->setSampleSize (24);
		file->setSampleRate (48000.f);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		// 4800 frames of six bytes each (two channels of three bytes), 28,800 bytes in all.
		std::vector<uint8> block (4800 * 6, 7);
		stream->write (4800, block.data ());
		stream->close ();
		stream->release ();
		return n;
	}();
	return name;
}

// The clips, made once: each over its own file object, with a sync point and
// a loop range.
const std::vector<IPtr<PAudioClip>>& clips ()
{
	static std::vector<IPtr<PAudioClip>> made = [] {
		const std::string& name = takePath ();
		auto path = adoptPtr (new FNPath (std::u16string (name.begin (), name.end ()).c_str (), FPath::kFile));
		std::vector<IPtr<PAudioClip>> list;
		for (int32 i = 0; i < kClips; i++)
		{
			auto file = adoptPtr (new AudioFile (path.get (), false));
			auto clip = adoptPtr (new PAudioClip (file.get ()));
			// Wraps at the file's 4800 frames, so every sync point lies inside it: clip 4799 gets
			// 4799, clip 4800 gets 0 again.
			clip->setSyncPoint (i % 4800);
			clip->setLoopRange (0, 2400);
			list.push_back (clip);
		}
		return list;
	}();
	return made;
}

void storeLoadClipsArchive (benchmark::State& state)
{
	// Builds the clips ahead of the timed loop and before the header setting below is changed.
	clips ();
	// The setting outlives this function, so its old value is put back at the end; a failed read
	// leaves only the inner loop and still gets there.
	bool saved = getReadHeaderOnLoad ();
	setReadHeaderOnLoad (false);
	int64 bytes = 0;
	for (auto _ : state)
	{
		FMemoryStream stream;
		{
			// The inner scope destroys the writer before the stream's size is taken and the stream
			// is rewound for reading.
			FSimpleArchive writer (&stream, true);
			for (const auto& clip : clips ())
				writer.writeObject (clip.get ());
		}
		bytes = stream.getSize ();
		stream.rewind ();
		FSimpleArchive reader (&stream, false);
		// Despite its name this adds up sync points, not frame counts.
		int64 frames = 0;
		for (int32 i = 0; i < kClips; i++)
		{
			CmObject* object = reader.readObject ("PAudioClip");
			if (!object)
				break;
			frames += FCast<PAudioClip> (object)->getSyncPoint ();
			// The object comes back as a raw pointer and is released by hand, once its sync point
			// has been read.
			object->release ();
		}
		benchmark::DoNotOptimize (frames);
	}
	setReadHeaderOnLoad (saved);
	state.counters["bytes"] = double (bytes);
}

// The plain encoding: the fields a clip carries, each counted or fixed.
struct PlainClip
{
	// The numbers take 72 bytes and the three text counts 12, so a record is 84 bytes plus its
	// name and path; asset stays empty and costs only its count.
	std::string name, path, asset;
	double origin = 0;
	int64 syncPoint = 0, loopLeft = 0, loopRight = 0;
	float sampleRate = 0;
	int16 channels = 0, bits = 0;
	int64 frames = 0, segmentOffset = 0, segmentLength = 0, segmentStart = 0;
};

void putBytes (std::vector<uint8>& out, const void* bytes, size_t count)
{
	const auto* p = static_cast<const uint8*> (bytes);
	out.insert (out.end (), p, p + count);
}

// The argument's type sets the width written, in the machine's own byte order: an int16 adds two
// bytes. The field must be taken back with the same type.
template <class T> void put (std::vector<uint8>& out, T value) { putBytes (out, &value, sizeof value); }

void putText (std::vector<uint8>& out, const std::string& text)
{
	put (out, uint32 (text.size ()));
	putBytes (out, text.data (), text.size ());
}

// Needs at to be no larger than in.size (), or the unsigned subtraction wraps. Too few bytes left
// returns false with at and value untouched.
template <class T> bool take (const std::vector<uint8>& in, size_t& at, T& value)
{
	if (in.size () - at < sizeof value)
		return false;
	std::memcpy (&value, in.data () + at, sizeof value);
	at += sizeof value;
	return true;
}

bool takeText (const std::vector<uint8>& in, size_t& at, std::string& text)
{
	uint32 size = 0;
	// The remaining length is worked out after take has moved at past the count. If the text is
	// cut short, at stays behind the count and text keeps its old value.
	if (!take (in, at, size) || in.size () - at < size)
		return false;
	text.assign (reinterpret_cast<const char*> (in.data () + at), size);
	at += size;
	return true;
}

void storeLoadClipsPlain (benchmark::State& state)
{
	std::vector<PlainClip> plain;
	for (const auto& clip : clips ())
	{
		PlainClip p;
		String text (clip->getName ());
		text.toMultiByte ();
		// A std::string must not be built from a null pointer, so a missing text becomes an empty
		// one.
		p.name = text.text8 () ? text.text8 () : "";
		p.path = takePath ();
		p.syncPoint = clip->getSyncPoint ();
		clip->getLoopRange (p.loopLeft, p.loopRight);
		p.sampleRate = clip->getSampleRate ();
		p.channels = int16 (clip->getChannelCount ());
		p.bits = int16 (clip->getSampleSize ());
		p.frames = clip->getFrameCount ();
		p.segmentLength = p.frames;
		plain.push_back (p);
	}
	int64 bytes = 0;
	for (auto _ : state)
	{
		// Starts empty in each iteration, so the cost of growing the buffer is part of the time.
		std::vector<uint8> out;
		for (const PlainClip& p : plain)
		{
			putText (out, p.name);
			putText (out, p.path);
			putText (out, p.asset);
			put (out, p.origin);
			put (out, p.syncPoint);
			put (out, p.loopLeft);
			put (out, p.loopRight);
			put (out, p.sampleRate);
			put (out, p.channels);
			put (out, p.bits);
			put (out, p.frames);
			put (out, p.segmentOffset);
			put (out, p.segmentLength);
			put (out, p.segmentStart);
		}
		bytes = int64 (out.size ());
		std::vector<PlainClip> back (plain.size ());
		size_t at = 0;
		int64 frames = 0;
		for (PlainClip& p : back)
		{
			// No tags are stored, so this order and these types must mirror the writes above
			// exactly. The chain stops at the first field that fails.
			if (!takeText (out, at, p.name) || !takeText (out, at, p.path) || !takeText (out, at, p.asset) ||
			    !take (out, at, p.origin) || !take (out, at, p.syncPoint) || !take (out, at, p.loopLeft) ||
			    !take (out, at, p.loopRight) || !take (out, at, p.sampleRate) || !take (out, at, p.channels) ||
			    !take (out, at, p.bits) || !take (out, at, p.frames) || !take (out, at, p.segmentOffset) ||
			    !take (out, at, p.segmentLength) || !take (out, at, p.segmentStart))
				break;
			frames += p.syncPoint;
		}
		benchmark::DoNotOptimize (frames);
		benchmark::DoNotOptimize (back.data ());
	}
	state.counters["bytes"] = double (bytes);
}

} // namespace

BENCHMARK (storeLoadClipsArchive)->Unit (benchmark::kMillisecond);
BENCHMARK (storeLoadClipsPlain)->Unit (benchmark::kMillisecond);
