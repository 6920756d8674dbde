// Files dropped onto the event area from outside: the URI list a drag from
// the desktop carries, read into a package's paths as the desktop platform
// reads it, checked by the event area (existing regular files we may read,
// of an audio format a handler takes) and each good one opened as a clip
// the way the drop places it. Every path the check passes must name a
// regular file that reads as audio; nothing outside the list is opened.
// The list's paths are confined to a scratch folder (their last component)
// or to a few fixed outside paths (devices, a folder, a missing file);
// the crafted file is the scratch folder's "take" file.
//
// Input: one mode byte (bits 0-1 the crafted file's extension; bits 2-4
// the fixed outside path added to the list, 0 none), one length byte of the
// URI list, the list's bytes, then the crafted file's bytes.
#include "audio/clips/paudioclip.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "core/iptr.h"
#include "editors/tracklist/ptracklist.h"
#include "fuzztarget.h"
#include "model/data/mevent.h"
#include "platform/linux/desktop/common/clipboardformats.h"
#include "storage/fnpath.h"
#include "ui/dnd/udatapackage.h"
#include "vdtest/tempfolder.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace droppedfiles_fuzz {

const char* const kExtensions[4] = {".wav", ".txt", "", ".WAV"};
const char* const kOutside[8] = {nullptr, "/dev/zero", "/dev/null", "/", "/nonexistent/take.wav",
                                 "/proc/self/status", "/dev/urandom", nullptr};

std::filesystem::path scratchFolder ()
{
	static vdtest::TempFolder folder;
	return folder.path ();
}

IPtr<FNPath> nativePath (const std::string& s)
{
	std::u16string wide (s.begin (), s.end ());
	return adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
}

/** The WAVE handler registered while it lives, unless it already was. */
struct WaveScope
{
	bool mine = false;
	WaveScope ()
	{
		auto probe = nativePath ((scratchFolder () / "probe.wav").string ());
		if (!isAudioFilePath (probe.get (), false))
			mine = registerWaveFileHandler ();
	}
	~WaveScope ()
	{
		if (mine)
			unregisterWaveFileHandler ();
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	const vdfuzz::Bytes list = input.take (input.byte ());
	const vdfuzz::Bytes file = input.rest ();
	WaveScope wave;

	const std::filesystem::path take = scratchFolder () / (std::string ("take") + kExtensions[mode & 3]);
	std::ofstream (take, std::ios::binary | std::ios::trunc)
	    .write (reinterpret_cast<const char*> (file.data ()), std::streamsize (file.size ()));

	auto package = IPtr<UStdDataPackage>::adopt (new UStdDataPackage);
	for (const std::string& path : ClipboardFormats::parseUriList (list.data (), list.size (), 64))
	{
		const std::string name = std::filesystem::path (path).filename ().string ();
		if (name.empty () || name == "." || name == "..")
			continue;
		package->addPath (nativePath ((scratchFolder () / name).string ()).detach ());
	}
	if (const char* outside = kOutside[(mode >> 2) & 7])
		package->addPath (nativePath (outside).detach ());

	for (const IPtr<FNPath>& path : PTrackViewList::checkedAudioPaths (package.get ()))
	{
		char8 buffer[FNPath::kNativePathSize] = {};
		struct stat info{};
		if (!path->getNativePath (buffer) || ::stat (buffer, &info) != 0 || !S_ISREG (info.st_mode))
			std::abort (); // the check passed what is no regular file
		if (!isAudioFilePath (path.get (), true))
			std::abort ();
		// As the drop opens it: a clip whose length must be a number.
		auto clip = adoptPtr (new PAudioClip (path.get ()));
		const double rate = clip->getSampleRate ();
		const int64 frames = clip->getFrameCount ();
		if (rate > 0 && frames > 0 && !std::isfinite (double (frames) / rate))
			std::abort ();
	}
	std::filesystem::remove (take);
	return 0;
}

/** A small WAVE file as our writer makes it. */
vdfuzz::Bytes writtenWave ()
{
	const auto file = scratchFolder () / "seed.wav";
	std::filesystem::remove (file);
	{
		auto path = nativePath (file.string ());
		auto audio = adoptPtr (new AudioFile (path.get (), true));
		audio->setChannelCount (1);
		audio->setSampleSize (16);
		audio->setSampleRate (44100.f);
		AudioAccessStream* stream = audio->createSampleStream (kAudioOpenReadWrite);
		if (!stream)
			return {};
		std::vector<int16> samples (64);
		for (size_t i = 0; i < samples.size (); i++)
			samples[i] = int16 (i * 300);
		stream->write (int32 (samples.size ()), samples.data ());
		stream->close ();
		stream->release ();
	}
	std::ifstream in (file, std::ios::binary);
	vdfuzz::Bytes bytes ((std::istreambuf_iterator<char> (in)), {});
	std::filesystem::remove (file);
	return bytes;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	WaveScope wave;
	const vdfuzz::Bytes wav = writtenWave ();
	auto add = [&] (uint8_t mode, const std::vector<std::string>& paths, const vdfuzz::Bytes& file) {
		const std::string list = ClipboardFormats::formatUriList (paths);
		vdfuzz::Bytes seed {mode, uint8_t (list.size () < 255 ? list.size () : 255)};
		seed.insert (seed.end (), list.begin (), list.begin () + seed[1]);
		seed.insert (seed.end (), file.begin (), file.end ());
		seeds.push_back (seed);
	};
	add (0, {"/home/user/Takes/take.wav"}, wav);
	add (0, {"/x/take.wav", "/x/missing.wav", "/x/take.wav"}, wav);
	add (1 | (1 << 2), {"/x/take.txt"}, wav);   // audio under another name, and /dev/zero
	add (2 | (3 << 2), {"/x/take"}, wav);        // no extension, and a folder
	add (0 | (4 << 2), {"/x/take.wav"}, vdfuzz::Bytes {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
	add (3 | (5 << 2), {"/x/take.WAV", "/x/.."}, wav);
}

} // namespace droppedfiles_fuzz

VD_FUZZ_TARGET (droppedfiles, droppedfiles_fuzz::fuzzOne, droppedfiles_fuzz::writeSeeds)
