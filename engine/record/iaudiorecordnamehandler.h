// The edition's say in the names of take files: one process-wide handler
// (registered with KpxChannelRecord) that an audio channel asks for the name
// of each next record file, before it falls back to its own
// "<record name>_<take>" (take at least two digits). Main thread: channels
// ask when they prepare their next record file.
#pragma once

#include "core/ftypes.h"

class IAudioRecordNameHandler
{
public:
	/** The buffer holds this many 16-bit characters, the terminator included. */
	static constexpr int32 kBufferLength = 1024;

	/** 0 when the buffer holds the file name (without folder and extension,
	 * zero-terminated); any other answer lets the channel use its own name.
	 * trackName: the channel's record name; take: the take number it counted. */
	virtual int32 getRecordFileName (const char16* trackName, int32 take, char16* buffer) = 0;
	/** Whether an open project still holds a file at the path (UTF-8) that
	 * is missing on the disk (deleted or moved away): the channel gives such
	 * a name to no new take, whose audio the old take's events would play
	 * and whose recovery after a kill would find it "in the project"; or a
	 * file of the path's name in another folder (takes recorded before a
	 * Save As into another folder): no two takes of a project share a name. */
	virtual bool isPathHeld (const char8* path) { return false; }

protected:
	~IAudioRecordNameHandler () = default;
};
