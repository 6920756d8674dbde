// A take file that a recording left behind when its process died (killed,
// crashed, the machine gone down): the writer refreshes the header about
// once a second and keeps nothing behind the samples while it records, so
// the bytes behind the data's stated end, up to the file's end, are the
// take's last frames.
#pragma once

#include "core/ftypes.h"

#include <atomic>
#include <string>

class CmTime;

/** States every whole frame the interrupted take at the path holds and
 * finishes its header (sizes, bext, iXML). A file that was finished (it
 * carries iXML), or whose samples are not the last thing in it, stays as
 * it is. The frames the take holds; -1 when it is no audio file that can be
 * read. Main thread (file work). */
int64 restateInterruptedTake (const std::string& path);
/** The same; finished tells whether the header is finished now (false when
 * it is no audio file, or the disk refused the rewrite: a full disk). With
 * an origination, an unfinished take's "AudioRecordDate" (and the
 * reference's time) becomes it, as the stop of its recording would have
 * stamped it: the file on the disk still holds the moment it was made. */
int64 restateInterruptedTake (const std::string& path, bool* finished, const CmTime* originated = nullptr);
/** The same; rewritten tells whether this call wrote the header (an
 * unfinished take repaired): false for a take that was finished already,
 * one left as it is, and one whose rewrite the disk refused. With the
 * clock the origination was read from (broadcastClockAt; 0 for none), a
 * stamp in the hour CmTime cannot hold names that clock, as the stop's
 * does (setBroadcastRecordMoment). */
int64 restateInterruptedTake (const std::string& path, bool* finished, const CmTime* originated, bool* rewritten,
                              uint32 clock = 0);
/** Writes the bytes of a take whose name was removed while it recorded (its
 * folder deleted: the descriptor, a duplicate kept past the stream's close,
 * still reaches them) again under the path, the folders made again first;
 * synced, copied in the kernel where the file system can. False, nothing
 * left under the path, when the folder cannot be made, a file already took
 * the name, or the disk refused the bytes; noRoom tells that the volume
 * lacks the room for them (asked before anything is written, or a full
 * disk met on the way): the descriptor still reaches them, to be tried
 * again. copied, when given, grows by the bytes copied as they are (read
 * from any thread). Not for the audio thread (file work; seconds for long
 * takes). */
bool rewriteRemovedTake (int32 descriptor, const std::string& path, bool* noRoom = nullptr,
                         std::atomic<int64>* copied = nullptr);
