// Test support for takes: a stereo 16-bit 48 kHz WAVE take with "bext" and
// iXML as the recorder makes it, or the same file opened to be read back.
#pragma once

#include "audioformats/files/audiofile.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <string>

namespace audiotest {

inline IPtr<AudioFile> takeAt (const std::string& path, bool create)
{
	std::u16string wide (path.begin (), path.end ());
	auto native = adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
	auto file = adoptPtr (new AudioFile (native.get (), create));
	if (create)
	{
		file->setChannelCount (2);
		file->setSampleSize (16);
		file->setSampleRate (48000.f);
		file->setChunkEnabled ("BWF", true);
		file->setChunkEnabled ("IXML", true);
	}
	return file;
}

} // namespace audiotest
