// Independent readers and writers: libsndfile (sndfile-info and Python's
// soundfile), sox and exiftool read what we write, and we read what they
// write. The tools are started without a shell; scripts/setup installs them.
#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiotakewriter.h"
#include "audioformats/files/takerecovery.h"
#include "audioformats/files/taketestsupport.h"
#include "audioformats/files/aifffile.h"
#include "audioformats/files/filetestsupport.h"
#include "audioformats/files/wave64file.h"
#include "audioformats/files/wavefile.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "objects/cmdate.h"
#include "objects/cmtime.h"
#include "storage/fnpath.h"
#include "vdtest/chunklister.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"
#include "vdtest/timezone.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* kPython = "/usr/bin/python3";

std::string run (const std::vector<std::string>& args)
{
	auto result = vdtest::runProgram (args);
	EXPECT_EQ (result.first, 0) << args[0] << " failed (scripts/setup installs it)";
	return result.second;
}

bool contains (const std::string& text, const std::string& part)
{
	return text.find (part) != std::string::npos;
}

struct InteropTest : ::testing::Test
{
	vdtest::TempFolder folder;
	vdtest::TimeZone zone {"UTC"};
	InteropTest () { registerWaveFileHandler (); }
	~InteropTest () override { unregisterWaveFileHandler (); }

	std::string pathOf (const char* name) { return folder.path ().string () + "/" + name; }
	IPtr<AudioFile> fileAt (const std::string& path, bool create)
	{
		auto native = adoptPtr (new FNPath (vdtest::utf16 (path).c_str (), FPath::kFile));
		return adoptPtr (new AudioFile (native.get (), create));
	}
};

} // namespace

TEST_F (InteropTest, ToolsReadTheFramesAndFieldsWeWrite)
{
	// A mono 24-bit 48 kHz take with bext and iXML.
	std::string take = pathOf ("take.wav");
	{
		auto file = fileAt (take, true);
		file->setChannelCount (1);
		file->setSampleSize (24);
		file->setSampleRate (48000.f);
		file->setChunkEnabled ("BWF", true);
		file->setChunkEnabled ("IXML", true);
		auto& set = file->getAttributes ();
		attrs::setText16 (&set, "AudioBWFDescription", String ().assign ("Konzert Abend"), 0);
		attrs::setText16 (&set, "MediaAuthor", String ().assign ("Velora Dozu"), 0);
		attrs::setText16 (&set, "AudioBWFCodingHistory", String ().assign ("A=PCM,F=48000,W=24,M=mono"), 2);
		attrs::setText16 (&set, "AudioScene", String ().assign ("Scene7"), 0);
		attrs::setText16 (&set, "AudioTake", String ().assign ("3"), 0);
		file->setOriginTime (3600.0);
		std::vector<uint8> frames;
		for (int32 i = 0; i < 4801; i++)
		{
			int32 v = (i % 200 - 100) * 1000;
			frames.insert (frames.end (), {uint8 (v), uint8 (v >> 8), uint8 (v >> 16)});
		}
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (stream);
		EXPECT_EQ (stream->write (4801, frames.data ()), 4801);
		EXPECT_TRUE (stream->close ());
		stream->release ();
	}
	// A stereo 16-bit file without either chunk.
	std::string stereo = pathOf ("stereo.wav");
	{
		auto file = fileAt (stereo, true);
		file->setChannelCount (2);
		file->setSampleSize (16);
		file->setSampleRate (44100.f);
		std::vector<int16> frames;
		for (int32 i = 0; i < 1000; i++)
			frames.insert (frames.end (), {int16 (i), int16 (-i)});
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (stream);
		EXPECT_EQ (stream->write (1000, frames.data ()), 1000);
		EXPECT_TRUE (stream->close ());
		stream->release ();
	}

	std::string info = run ({"sndfile-info", "--broadcast", take});
	EXPECT_TRUE (contains (info, "Konzert Abend")) << info;
	EXPECT_TRUE (contains (info, "Velora Dozu")) << info;
	EXPECT_TRUE (contains (info, "A=PCM,F=48000,W=24,M=mono")) << info;
	EXPECT_TRUE (contains (info, "3600.000000 seconds")) << info; // the time reference

	std::string values = run ({kPython, "-c",
	                           "import sys, soundfile\n"
	                           "d, r = soundfile.read (sys.argv[1], dtype='int32')\n"
	                           "print (len (d), r, d[0] >> 8, d[150] >> 8)\n"
	                           "d, r = soundfile.read (sys.argv[2], dtype='int16')\n"
	                           "print (len (d), r, d[999][0], d[999][1], soundfile.info (sys.argv[2]).subtype)\n",
	                           take, stereo});
	EXPECT_EQ (values, "4801 48000 -100000 50000\n1000 44100 999 -999 PCM_16\n");

	std::string sox = run ({"sox", "--i", take});
	EXPECT_TRUE (contains (sox, "Channels       : 1")) << sox;
	EXPECT_TRUE (contains (sox, "Sample Rate    : 48000")) << sox;
	EXPECT_TRUE (contains (sox, "Precision      : 24-bit")) << sox;
	EXPECT_TRUE (contains (sox, "4801 samples")) << sox;
	std::string stats = run ({"sox", stereo, "-n", "stat"});
	(void)stats;

	std::string exif = run ({"exiftool", "-a", "-G1", "-s", take});
	EXPECT_TRUE (contains (exif, "Scene7")) << exif;
	EXPECT_TRUE (contains (exif, "Konzert Abend")) << exif;
	EXPECT_TRUE (contains (exif, "A=PCM,F=48000,W=24,M=mono")) << exif;
}

TEST_F (InteropTest, WeReadWhatTheToolsWrite)
{
	std::string fromSoundfile = pathOf ("soundfile.wav");
	std::string fromRf64 = pathOf ("soundfile64.wav");
	std::string fromSox = pathOf ("sox.wav");
	run ({kPython, "-c",
	      "import sys, numpy, soundfile\n"
	      "d = numpy.array ([[i, -i] for i in range (777)], dtype='int16')\n"
	      "soundfile.write (sys.argv[1], d, 32000, subtype='PCM_16')\n"
	      "f = numpy.linspace (-0.5, 0.5, 333, dtype='float32')\n"
	      "soundfile.write (sys.argv[2], f, 96000, format='RF64', subtype='FLOAT')\n",
	      fromSoundfile, fromRf64});
	run ({"sox", "-n", "-r", "22050", "-c", "1", "-b", "24", fromSox, "synth", "0.1", "sine", "440"});

	auto a = fileAt (fromSoundfile, false);
	EXPECT_EQ (a->getFrameCount (), 777);
	EXPECT_EQ (a->getChannelCount (), 2);
	EXPECT_FLOAT_EQ (a->getSampleRate (), 32000.f);
	AudioAccessStream* stream = a->openSampleStream (kAudioOpenRead);
	ASSERT_TRUE (stream);
	std::vector<int16> frames (777 * 2);
	EXPECT_EQ (stream->read (777, frames.data ()), 777);
	EXPECT_EQ (frames[2 * 500], 500);
	EXPECT_EQ (frames[2 * 500 + 1], -500);
	stream->close ();
	stream->release ();

	auto b = fileAt (fromRf64, false);
	EXPECT_EQ (b->getFrameCount (), 333);
	EXPECT_EQ (b->getSampleFormat (), 2);
	EXPECT_TRUE (b->hasAttribute ("AudioRF64FileFormat"));
	stream = b->openSampleStream (kAudioOpenRead);
	ASSERT_TRUE (stream);
	std::vector<float> samples (333);
	EXPECT_EQ (stream->read (333, samples.data ()), 333);
	EXPECT_FLOAT_EQ (samples[0], -0.5f);
	EXPECT_FLOAT_EQ (samples[332], 0.5f);
	stream->close ();
	stream->release ();

	auto c = fileAt (fromSox, false);
	EXPECT_EQ (c->getFrameCount (), 2205);
	EXPECT_EQ (c->getSampleSize (), 24);
	EXPECT_EQ (c->getUsability (), 0);
}

namespace {

// What a metadata rewrite must leave alone, as libsndfile and a plain chunk
// walk in Python (honouring pad bytes and the 64-bit data size) see it: "subtype channels rate frames digest | chunks | date digits
// time reference", iXML left out (the rewrite adds or replaces it); then
// " ixml" when the file has one and the bext description when it has bext.
const char* const kFileState = R"(
import sys, struct, hashlib, re, soundfile
for path in sys.argv[1:]:
    try:
        info = soundfile.info(path)
        data, rate = soundfile.read(path, dtype='float64', always_2d=True)
    except Exception as error:
        print('unreadable:', str(error).replace(path, ''))
        continue
    digest = hashlib.sha1(data.tobytes()).hexdigest()[:16]
    names, bext, ixml, ds64 = [], None, False, None
    with open(path, 'rb') as f:
        f.seek(12)
        while True:
            head = f.read(8)
            if len(head) < 8:
                break
            name, size = head[:4].decode('latin-1'), struct.unpack('<I', head[4:])[0]
            body = f.read(min(size, 602))
            if name == 'ds64':
                ds64 = struct.unpack('<Q', body[8:16])[0]
            if name == 'data' and size == 0xFFFFFFFF and ds64 is not None:
                size = ds64
            if name == 'iXML':
                ixml = True
            elif name == 'data':
                names.append(name)
            else:
                names.append('%s:%d' % (name, size))
            if name == 'bext':
                bext = body
            f.seek(f.tell() - len(body) + size + (size & 1))
    date = ''
    extra = ' ixml' if ixml else ''
    if bext is not None:
        date = re.sub(rb'[^0-9]', b'', bext[320:338]).decode() + ' ' + bext[338:346].hex()
        extra += ' [' + bext[:256].rstrip(b'\0').decode('latin-1') + ']'
    print('%s %d %d %d %s | %s | %s%s' % (info.subtype, info.channels, rate, len(data), digest,
                                         ' '.join(names), date, extra))
)";

struct Written
{
	std::string state; ///< before the extra
	std::string extra;
};

std::vector<Written> fileStates (const std::vector<std::string>& paths)
{
	std::vector<std::string> args = {kPython, "-c", kFileState};
	args.insert (args.end (), paths.begin (), paths.end ());
	std::string out = run (args);
	std::vector<Written> states;
	size_t at = 0;
	while (at < out.size ())
	{
		size_t end = out.find ('\n', at);
		std::string line = out.substr (at, end - at);
		size_t cut = line.find (" ixml");
		if (cut == std::string::npos)
			cut = line.find (" [");
		states.push_back ({line.substr (0, cut), cut == std::string::npos ? "" : line.substr (cut)});
		at = end == std::string::npos ? out.size () : end + 1;
	}
	return states;
}

} // namespace

TEST_F (InteropTest, MetadataRewritesKeepFormatSamplesDatesAndChunks)
{
	struct Case
	{
		const char* name;
		bool broadcast;                ///< the file carries "bext"
		std::vector<std::string> tool; ///< the writing command, "%s" the path; none for ours
		int32 channels = 0, bits = 0;  ///< ours
	};
	// Our own takes are written below; the peers' by their own programs.
	const std::string script = "import sys, numpy, soundfile\n"
	                           "t = numpy.arange(997)\n"
	                           "n = int(sys.argv[3])\n"
	                           "d = numpy.stack([numpy.sin(t * (k + 1) * 0.01) * 0.5 for k in range(n)], axis=1)\n"
	                           "soundfile.write(sys.argv[1], d, 32000, subtype=sys.argv[2],"
	                           " format='RF64' if 'rf64' in sys.argv[1] else sys.argv[4])\n";
	Case cases[] = {
	    {"ours24.wav", true, {}, 1, 24},
	    {"oursfloat6.wav", false, {}, 6, 32},
	    {"ours8.wav", false, {}, 2, 8},
	    {"sf16.wav", false, {kPython, "-c", script, "%s", "PCM_16", "2", "WAV"}},
	    {"sfrf64.wav", false, {kPython, "-c", script, "%s", "FLOAT", "1", "RF64"}},
	    {"sfx24.wav", false, {kPython, "-c", script, "%s", "PCM_24", "4", "WAVEX"}},
	    {"sfu8.wav", false, {kPython, "-c", script, "%s", "PCM_U8", "1", "WAV"}},
	    {"sf32.wav", false, {kPython, "-c", script, "%s", "PCM_32", "3", "WAV"}},
	    {"sox24.wav", false, {"sox", "-n", "-r", "22050", "-c", "1", "-b", "24", "%s", "synth", "0.1", "sine", "440"}},
	    {"ffbext.wav",
	     true,
	     {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
	      "sine=frequency=440:sample_rate=48000:duration=0.1", "-ac", "2", "-c:a", "pcm_s24le", "-write_bext", "1",
	      "-metadata", "description=Szene 4", "-metadata", "originator=Feldrecorder", "-metadata",
	      "origination_date=2023-11-05", "-metadata", "origination_time=14:03:27", "-metadata",
	      "time_reference=172800000", "%s"}},
	    // A date we cannot read stays as the file wrote it.
	    {"ffodd.wav",
	     true,
	     {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
	      "sine=frequency=440:sample_rate=44100:duration=0.05", "-c:a", "pcm_s16le", "-write_bext", "1", "-metadata",
	      "origination_date=05.11.2023", "-metadata", "origination_time=7h03", "%s"}},
	};

	std::vector<std::string> paths;
	for (const Case& c : cases)
	{
		std::string path = pathOf (c.name);
		paths.push_back (path);
		if (!c.tool.empty ())
		{
			std::vector<std::string> args = c.tool;
			for (std::string& arg : args)
				if (arg == "%s")
					arg = path;
			run (args);
			continue;
		}
		auto file = fileAt (path, true);
		int32 channels = c.channels, bits = c.bits;
		file->setChannelCount (channels);
		file->setSampleSize (bits);
		file->setSampleRate (bits == 32 ? 96000.f : 48000.f);
		if (c.broadcast)
		{
			file->setChunkEnabled ("BWF", true);
			attrs::setInt (&file->getAttributes (), "AudioRecordDate", int64 (CmTime (CmDate (5, 11, 2023), 14, 3, 27).getValue ()), 2);
			file->setOriginTime (3600.0);
		}
		int32 frames = 1001, frameSize = channels * bits / 8;
		std::vector<uint8> bytes (size_t (frames * frameSize));
		for (size_t i = 0; i < bytes.size (); i++)
			bytes[i] = uint8 (i * 7 + i / 13);
		if (bits == 32)
			for (size_t i = 0; i < bytes.size (); i += 4)
				bytes[i + 3] = 0x3C; // small finite floats
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (stream) << c.name;
		EXPECT_EQ (stream->write (frames, bytes.data ()), frames);
		EXPECT_TRUE (stream->close ());
		stream->release ();
	}

	std::vector<Written> before = fileStates (paths);
	ASSERT_EQ (before.size (), paths.size ());
	// Twice: first on objects that never read the header (the project's
	// values or a reset's defaults must not reach the file), then on objects
	// that did.
	for (int32 pass = 0; pass < 2; pass++)
	{
		for (size_t i = 0; i < paths.size (); i++)
		{
			auto file = fileAt (paths[i], false);
			if (pass == 1)
			{
				EXPECT_GT (file->getFrameCount (), 0) << cases[i].name;
			}
			std::string description = "Rewritten " + std::to_string (pass);
			attrs::setText16 (&file->getAttributes (), "AudioBWFDescription", String ().assign (description.c_str ()), 0);
			EXPECT_TRUE (file->writeMetadataChunks ()) << cases[i].name << " pass " << pass;
		}
		std::vector<Written> after = fileStates (paths);
		ASSERT_EQ (after.size (), paths.size ());
		for (size_t i = 0; i < paths.size (); i++)
		{
			EXPECT_EQ (after[i].state, before[i].state) << cases[i].name << " pass " << pass;
			std::string expected = " ixml";
			if (cases[i].broadcast)
				expected += " [Rewritten " + std::to_string (pass) + "]";
			EXPECT_EQ (after[i].extra, expected) << cases[i].name << " pass " << pass;
		}
	}
	// The dates as we read them back: the other writer's separator is
	// understood, the date we could not read was not replaced by today's.
	auto recordDate = [&] (const char* name, int64& date) {
		auto file = fileAt (pathOf (name), false);
		file->getFrameCount ();
		return file->getIntAttribute ("AudioRecordDate", date);
	};
	int64 date = 0;
	EXPECT_TRUE (recordDate ("ffbext.wav", date));
	EXPECT_EQ (uint32 (date), CmTime (CmDate (5, 11, 2023), 14, 3, 27).getValue ());
	EXPECT_FALSE (recordDate ("ffodd.wav", date));
	EXPECT_TRUE (contains (before.back ().state, "0511202370")) << before.back ().state;
}

namespace {

struct FinishingFormat
{
	const char* name;
	bool (*registerHandler) ();
	void (*unregisterHandler) ();
	bool broadcast; // WAVE carries iXML as a broadcast-wave file
};

} // namespace

// The finishing pass of a take whose metadata no longer fits (a full disk:
// the grown iXML chunk has no room behind the samples) fails and says so,
// and still states every frame the file holds; what the failed placing
// began is cut off again.
TEST (FinishingOnAFullDisk, EveryFormatKeepsItsFramesStated)
{
	vdtest::TempFolder folder;
	const FinishingFormat formats[] = {{"take.wav", registerWaveFileHandler, unregisterWaveFileHandler, true},
	                                   {"take.w64", registerWave64FileHandler, unregisterWave64FileHandler, false},
	                                   {"take.aif", registerAiffFileHandler, unregisterAiffFileHandler, false}};
	for (const FinishingFormat& f : formats)
	{
		f.registerHandler ();
		const std::string path = folder.path ().string () + "/" + f.name;
		{
			auto file = audiotest::newAudioFile (path, 2, 16, 48000.f);
			if (f.broadcast)
				file->getStreamPath ()->setFileType (getBroadcastWaveFileType ());
			file->setChunkEnabled ("IXML", true);
			attrs::setText16 (&file->getAttributes (), "AudioScene", String ().assign ("S1"), 0);
			ASSERT_TRUE (audiotest::recordFrames (*file, audiotest::Bytes (4 * 1000, 5), 1000)) << f.name;
			ASSERT_TRUE (file->finishIfDirty (true)) << f.name;
			const auto size = std::filesystem::file_size (path);
			// A much longer scene: the iXML chunk outgrows the room kept for it.
			attrs::setText16 (&file->getAttributes (), "AudioScene", String ().assign (std::string (20000, 'x').c_str ()), 0);
			bool finished = true;
			{
				vdtest::FileSizeLimit limit (size + 64);
				ASSERT_TRUE (limit.isActive ());
				finished = file->finishIfDirty (true);
			}
			EXPECT_FALSE (finished) << f.name << ": the failure is reported";
			EXPECT_LE (std::filesystem::file_size (path), size + 64) << f.name;
		}
		auto back = audiotest::audioFileAt (path, false);
		EXPECT_EQ (back->getUsability (), 0) << f.name;
		EXPECT_EQ (back->getFrameCount (), 1000) << f.name;
		EXPECT_EQ (audiotest::readFrames (*back, 1000), audiotest::Bytes (4 * 1000, 5)) << f.name;
		f.unregisterHandler ();
	}
}

namespace {

using vdtest::utcSeconds;

/** The value of a tool's line "name   : value" (empty without one). */
std::string fieldOf (const std::string& text, const std::string& name)
{
	for (size_t at = text.find (name); at != std::string::npos; at = text.find (name, at + 1))
	{
		const size_t end = text.find ('\n', at);
		const std::string line = text.substr (at + name.size (), end == std::string::npos ? end : end - at - name.size ());
		const size_t colon = line.find (": ");
		if (colon != std::string::npos && line.find_first_not_of (' ') == colon)
			return line.substr (colon + 2);
	}
	return {};
}

} // namespace

// A take's origination is the moment its recording began less its
// pre-record, read on the system's clock. Near a daylight-saving change
// (and in the weeks where the zone's rules and CmTime's own period differ)
// the pre-record is counted back in UTC, so that bext and iXML name the
// clock as it read then; libsndfile and exiftool read the same stamp.
TEST_F (InteropTest, ATakesStampReadsTheZonesClockAcrossADaylightSavingChange)
{
	struct Case
	{
		const char* zone;
		int64 began;        ///< the take began (UTC)
		double pre;         ///< seconds of pre-record before it
		const char* date;   ///< the zone's clock then, as bext holds it
		const char* time;
	} cases[] = {
	    // Begun at 03:00:30 summer time just after the clock went forward:
	    // its first frame came at 01:59:30 winter time.
	    {"Europe/Berlin", utcSeconds (2027, 3, 28, 1, 0, 30), 60, "2027-03-28", "01:59:30"},
	    // A plain moment in the week after the change.
	    {"Europe/Berlin", utcSeconds (2027, 3, 31, 10, 0, 0), 0, "2027-03-31", "12:00:00"},
	    // Summer time to the end of October, across the Sunday a week
	    // before the change.
	    {"Europe/Berlin", utcSeconds (2027, 10, 23, 23, 0, 30), 60, "2027-10-24", "00:59:30"},
	    // The second Sunday of March, 03:00:20 daylight time.
	    {"America/New_York", utcSeconds (2027, 3, 14, 7, 0, 20), 30, "2027-03-14", "01:59:50"},
	    // The first Sunday of November, 01:00:10 standard time (the second
	    // time the clock read 1): begun 01:59:40 daylight time.
	    {"America/New_York", utcSeconds (2027, 11, 7, 6, 0, 10), 30, "2027-11-07", "01:59:40"},
	    // A pre-record across midnight into the day before.
	    {"America/New_York", utcSeconds (2027, 3, 31, 4, 0, 10), 20, "2027-03-30", "23:59:50"},
	    // 4 April, the Sunday CmTime's own period starts at 2:00: the hour
	    // before, in and after the one hour its encoding cannot hold, which
	    // Berlin's clock (on summer time for a week) shows.
	    {"Europe/Berlin", utcSeconds (2027, 4, 3, 23, 30, 0), 0, "2027-04-04", "01:30:00"},
	    {"Europe/Berlin", utcSeconds (2027, 4, 4, 0, 30, 0), 0, "2027-04-04", "02:30:00"},
	    {"Europe/Berlin", utcSeconds (2027, 4, 4, 1, 30, 0), 0, "2027-04-04", "03:30:00"},
	    // Counted back into that hour from after it.
	    {"Europe/Berlin", utcSeconds (2027, 4, 4, 1, 0, 30), 60, "2027-04-04", "02:59:30"},
	    // A zone whose clock jumps from 2:00 to 3:00 that night: a take at
	    // 01:30 UTC reads 03:30 on its wall.
	    {"XST-1XDT,M4.1.0/2,M10.5.0/3", utcSeconds (2027, 4, 4, 0, 30, 0), 0, "2027-04-04", "01:30:00"},
	    {"XST-1XDT,M4.1.0/2,M10.5.0/3", utcSeconds (2027, 4, 4, 1, 30, 0), 0, "2027-04-04", "03:30:00"},
	    {"XST-1XDT,M4.1.0/2,M10.5.0/3", utcSeconds (2027, 4, 4, 2, 30, 0), 0, "2027-04-04", "04:30:00"},
	    // Autumn: the hour around the end of CmTime's period (24 October,
	    // 1:00 standard time) on Berlin's summer time...
	    {"Europe/Berlin", utcSeconds (2027, 10, 23, 22, 30, 0), 0, "2027-10-24", "00:30:00"},
	    {"Europe/Berlin", utcSeconds (2027, 10, 23, 23, 30, 0), 0, "2027-10-24", "01:30:00"},
	    {"Europe/Berlin", utcSeconds (2027, 10, 24, 0, 30, 0), 0, "2027-10-24", "02:30:00"},
	    // ...and Berlin's repeated hour a week later, both times 02:30.
	    {"Europe/Berlin", utcSeconds (2027, 10, 30, 23, 30, 0), 0, "2027-10-31", "01:30:00"},
	    {"Europe/Berlin", utcSeconds (2027, 10, 31, 0, 30, 0), 0, "2027-10-31", "02:30:00"},
	    {"Europe/Berlin", utcSeconds (2027, 10, 31, 1, 30, 0), 0, "2027-10-31", "02:30:00"},
	    {"Europe/Berlin", utcSeconds (2027, 10, 31, 2, 30, 0), 0, "2027-10-31", "03:30:00"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.zone) + " " + c.date + " " + c.time);
		zone.set (c.zone);
		const std::string take = pathOf ("stamped.wav");
		{
			auto file = fileAt (take, true);
			file->setChannelCount (1);
			file->setSampleSize (16);
			file->setSampleRate (48000.f);
			file->setChunkEnabled ("BWF", true);
			file->setChunkEnabled ("IXML", true);
			setBroadcastRecordMoment (&file->getAttributes (), broadcastMomentBefore (c.began, c.pre),
			                          broadcastClockAt (c.began - broadcastSecondsBefore (c.pre)));
			const std::vector<int16> frames (480, 0);
			AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
			ASSERT_TRUE (stream);
			EXPECT_EQ (stream->write (480, frames.data ()), 480);
			EXPECT_TRUE (stream->close ());
			stream->release ();
		}
		std::string colons = c.date;
		std::replace (colons.begin (), colons.end (), '-', ':');
		const std::string info = run ({"sndfile-info", "--broadcast", take});
		EXPECT_EQ (fieldOf (info, "Origination date"), colons) << info;
		EXPECT_EQ (fieldOf (info, "Origination time"), c.time) << info;
		// exiftool reads the bext stamp and the iXML's copy of it.
		const std::string exif = run ({"exiftool", "-a", "-G1", "-s", take});
		EXPECT_EQ (fieldOf (exif, "DateTimeOriginal"), colons + " " + c.time) << exif;
		EXPECT_EQ (fieldOf (exif, "BwfxmlBextBwfOriginationDate"), c.date) << exif;
		EXPECT_EQ (fieldOf (exif, "BwfxmlBextBwfOriginationTime"), c.time) << exif;
		std::filesystem::remove (take);
	}
}

namespace {

// For each file: "<fact frame count or none> <frames the data chunk holds> |
// <libsndfile's frames> <sox's samples> | <warnings>", the fact chunk and the
// data read with Python's chunk module, the warnings those of libsndfile
// (its "****" lines) and of sox (reading every sample). Sox warns of every
// extensible float format that its "fmt " lacks the extension (its float
// reading looks for the extension the extensible reading took): not told.
const char* const kFactState = R"(
import sys, re, struct, subprocess, warnings
warnings.simplefilter('ignore')
import chunk
for path in sys.argv[2:]:
    fact, frames, tag = 'none', 0, 0
    with open(path, 'rb') as f:
        f.seek(12)
        align = int(sys.argv[1])
        while True:
            try:
                c = chunk.Chunk(f, bigendian=False)
            except EOFError:
                break
            if c.getname() == b'fmt ':
                tag, align = struct.unpack('<H10xH', c.read(14))
            elif c.getname() == b'fact':
                fact = str(struct.unpack('<I', c.read(4))[0])
            elif c.getname() == b'data':
                frames = c.getsize() // align
            c.skip()
    info = subprocess.run(['sndfile-info', path], capture_output=True, text=True).stdout
    said = [l.strip() for l in info.splitlines() if l.startswith('****')]
    sndfile = re.search(r'^Frames\s*:\s*(\d+)', info, re.M)
    sox = subprocess.run(['sox', '--i', '-s', path], capture_output=True, text=True)
    read = subprocess.run(['sox', path, '-n', 'stat'], capture_output=True, text=True)
    said += [l.strip() for l in (sox.stderr + read.stderr).splitlines() if ('WARN' in l or 'FAIL' in l) and
             not (tag == 0xFFFE and 'missing extended part of fmt chunk' in l)]
    print('%s %d | %s %s | %s' % (fact, frames, sndfile.group(1) if sndfile else '?', sox.stdout.strip(), '; '.join(said)))
)";

} // namespace

// A take of float or extensible samples carries a "fact" chunk, its frame
// count right as the take grows (each refresh), when it is finished and
// when a killed take's header is repaired: libsndfile, sox and Python's
// chunk module read every file without a warning (libsndfile warned of
// each float take: "All non-PCM format files should have a 'fact' chunk").
// A plain integer take has none, and an older float take without one (as
// another program writes it) is still read and finished as it is.
TEST_F (InteropTest, ATakeOfFloatOrExtensibleSamplesStatesItsFramesInFact)
{
	struct Case
	{
		const char* name;
		int16 channels, bits;
		bool fact;
	} cases[] = {
	    {"float", 1, 32, true},
	    {"surround", 6, 24, true}, // wave-extensible
	    {"surround float", 4, 32, true},
	    {"stereo", 2, 24, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		const std::string take = pathOf ((std::string (c.name) + ".wav").c_str ());
		const std::string grown = pathOf ((std::string (c.name) + " grown.wav").c_str ());
		const std::string killed = pathOf ((std::string (c.name) + " killed.wav").c_str ());
		auto file = fileAt (take, true);
		file->setChannelCount (c.channels);
		file->setSampleSize (c.bits);
		file->setSampleRate (48000.f);
		file->setChunkEnabled ("BWF", true);
		file->setChunkEnabled ("IXML", true);
		AudioTakeWriter writer (file.get (), 4096);
		writer.setRefreshInterval (0);
		ASSERT_TRUE (writer.open () && writer.startWorker ());
		const int32 frameBytes = c.channels * c.bits / 8;
		std::vector<uint8> frames (size_t (frameBytes) * 2400, 0);
		for (size_t i = 0; i < frames.size (); i += 4)
			frames[i] = 0x3E; // float: tiny values; integer: small ones
		ASSERT_EQ (writer.push (frames.data (), 2400), 2400);
		audiotest::refreshUntilStated (writer, 2400);
		std::filesystem::copy_file (take, grown);
		// What a kill leaves: 1200 frames more on the disk that no refresh
		// stated.
		std::filesystem::copy_file (take, killed);
		std::ofstream (killed, std::ios::binary | std::ios::app)
		    .write (reinterpret_cast<const char*> (frames.data ()), std::streamsize (frameBytes) * 1200);
		ASSERT_EQ (writer.push (frames.data (), 1200), 1200);
		ASSERT_TRUE (writer.waitFinished ());
		bool finished = false;
		EXPECT_EQ (restateInterruptedTake (killed, &finished), 3600);
		EXPECT_TRUE (finished);

		const std::string fact = c.fact ? "" : "none";
		auto line = [&] (int64 n) {
			const std::string count = std::to_string (n);
			return (c.fact ? count : fact) + " " + count + " | " + count + " " + count + " | ";
		};
		const std::string states =
		    run ({kPython, "-c", kFactState, std::to_string (frameBytes), grown, take, killed});
		EXPECT_EQ (states, line (2400) + "\n" + line (3600) + "\n" + line (3600) + "\n");
	}

	// An older float take: no "fact" (and the samples last). It reads, and
	// its header finishes as it is, its frames stated.
	const std::string older = pathOf ("older.wav");
	ASSERT_EQ (run ({kPython, "-c",
	                 "import sys, struct\n"
	                 "data = struct.pack('<100f', *([0.25] * 100))\n"
	                 "fmt = struct.pack('<HHIIHHH', 3, 1, 48000, 192000, 4, 32, 0)\n"
	                 "body = b'WAVE' + b'fmt ' + struct.pack('<I', 18) + fmt + b'data' + struct.pack('<I', 0) + data\n"
	                 "open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)\n",
	                 older}),
	          "");
	{
		auto file = fileAt (older, false);
		ASSERT_TRUE (file->ensureHeader ());
		EXPECT_EQ (file->getFrameCount (), 100) << "the frames the file holds";
		EXPECT_TRUE (file->finishIfDirty (true));
	}
	auto again = fileAt (older, false);
	ASSERT_TRUE (again->ensureHeader ());
	EXPECT_EQ (again->getFrameCount (), 100);
	const std::string state = run ({kPython, "-c", kFactState, "4", older});
	EXPECT_EQ (state.substr (0, state.find (" |")), "none 100");
}
