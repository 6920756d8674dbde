// Test support for takes: a stereo 16-bit 48 kHz WAVE take with "bext" and
// iXML as the recorder makes it, or the same file opened to be read back;
// stand-ins for how the file system reserves a take's space and refuses a
// rewrite of its header while they live.
#pragma once

#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiofilehandler.h"
#include "audioformats/files/audiotakewriter.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include <sys/stat.h>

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

/** Asks the writer for refreshes until one stated `frames` (one may come
 * before the worker wrote any). */
inline void refreshUntilStated (AudioTakeWriter& writer, int64 frames)
{
	while (writer.getWrittenFrames () < frames)
	{
		const int32 refreshes = writer.getRefreshCount ();
		writer.requestRefresh ();
		while (writer.getRefreshCount () == refreshes)
			std::this_thread::yield ();
	}
}

/** The bytes the file system holds for the file (reserved ones too); -1
 * when it cannot be looked at. */
inline int64 allocatedBytes (const std::string& path)
{
	struct stat info;
	return ::stat (path.c_str (), &info) == 0 ? int64 (info.st_blocks) * 512 : -1;
}

/** A file system that cannot reserve space (a reserver). */
inline int cannotReserve (int, int64, int64)
{
	return EOPNOTSUPP;
}

/** Take files reserve their space through the reserver given while it lives. */
struct ReserverInUse
{
	AudioFileAccessStream::Reserver before;
	explicit ReserverInUse (AudioFileAccessStream::Reserver reserver)
	: before (AudioFileAccessStream::setReserver (reserver))
	{
	}
	~ReserverInUse () { AudioFileAccessStream::setReserver (before); }
	ReserverInUse (const ReserverInUse&) = delete;
	ReserverInUse& operator= (const ReserverInUse&) = delete;
};

/** Header rewrites are refused (a full copy-on-write disk, ENOSPC) while
 * refused is set, for as long as it lives. */
struct HeaderRewritesRefused
{
	static inline std::atomic<bool> refused {false};
	AudioFileHandler::HeaderRewriteCheck before;
	HeaderRewritesRefused ()
	: before (AudioFileHandler::setHeaderRewriteCheck ([] { return refused.load () ? ENOSPC : 0; }))
	{
		refused.store (true);
	}
	~HeaderRewritesRefused ()
	{
		AudioFileHandler::setHeaderRewriteCheck (before);
		refused.store (false);
	}
	HeaderRewritesRefused (const HeaderRewritesRefused&) = delete;
	HeaderRewritesRefused& operator= (const HeaderRewritesRefused&) = delete;
};

} // namespace audiotest
