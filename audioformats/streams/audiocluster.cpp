/*
 * Plays ranges cut from one or more audio streams, with silence where a range names no stream, as
 * one continuous stream. Range edits work on the stream and segment lists under the list lock:
 * they copy the segments to plain values, rewrite those and publish a new reference-counted table.
 * Length queries and access streams opened for reading use such a table and leave the list lock
 * alone. An access stream opened for writing walks the live segments under that lock and extends
 * the last one as it writes. The first stream of the list is the primary one and supplies the
 * format. Where both locks are needed, the list lock is taken before the table lock.
 */
#include "audioformats/streams/audiocluster.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fpath.h"
#include "storage/fstream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

DEFINE_FCLASS (AClusterSegment, &CmObject::metaClass, 0);
MetaClass AudioCluster::metaClass (
    "AudioCluster", [] () -> FUnknown* { return static_cast<FObject*> (new AudioCluster); }, nullptr,
    &AudioStream::metaClass, 0);

namespace {

using IteratorPtr = std::unique_ptr<CmIterator>;

AudioFile* audioFileOf (AudioStream* stream)
{
	return stream ? stream->getAudioFile () : nullptr;
}

// The stream's audio file when the stream is that file itself.
AudioFile* asAudioFile (CmObject* object)
{
	auto* stream = object ? FCast<AudioStream> (object) : nullptr;
	AudioFile* file = audioFileOf (stream);
	// A stream may answer with a file other than itself, as a cluster does with its primary file.
	// Comparing the pointers rules that out.
	return file && static_cast<AudioStream*> (file) == stream ? file : nullptr;
}

} // namespace

//------------------------------------------------------------------------------------------------
// AClusterSegment
//------------------------------------------------------------------------------------------------

AClusterSegment::~AClusterSegment ()
{
	dropLoadedReference ();
}

// Gives back the reference that load or loadAttributes got from the reader. The stream pointer
// itself stays set, so by then something else, such as a cluster's stream list, has to keep the
// stream alive. Clearing the field makes a second call harmless.
void AClusterSegment::dropLoadedReference ()
{
	if (loaded)
		loaded->release ();
	loaded = nullptr;
}

bool AClusterSegment::overlaps (const AClusterSegment& other) const
{
	if (start == other.start && length > 0 && other.length > 0)
		return true;
	const AClusterSegment& earlier = start <= other.start ? *this : other;
	const AClusterSegment& later = start <= other.start ? other : *this;
	// Compares the last frame of the earlier segment with the first frame of the later one. A
	// segment of 100 frames at 0 ends with frame 99, so one starting at 100 merely adjoins it,
	// while one starting at 99 overlaps.
	return earlier.start + earlier.length - 1 >= later.start;
}

bool AClusterSegment::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// The order stream, offset, length, start is the archive layout; load reads the same sequence,
	// so both must change together.
	archive.writeObject (this->stream);
	stream->writeInt64 (offset);
	stream->writeInt64 (length);
	stream->writeInt64 (start);
	return archive.checkStatus () == 0;
}

bool AClusterSegment::load (FArchive& archive)
{
	// A second load into the same segment would otherwise overwrite the pointer and lose the
	// reference it holds.
	dropLoadedReference ();
	CmObject* object = archive.readObject ("AudioStream");
	auto* read = object ? FCast<AudioStream> (object) : nullptr;
	// An object of another class cannot serve as the stream, and nobody else holds the reference
	// just read, so it is given back here.
	if (object && !read)
		object->release ();
	stream = read;
	loaded = read;
	FStream* bytes = archive.getStream ();
	bool ok = bytes->readInt64 (offset) && bytes->readInt64 (length) && bytes->readInt64 (start);
	return ok && archive.checkStatus () == 0;
}

bool AClusterSegment::storeAttributes (FAttributes& attributes)
{
	if (stream)
		attributes.setObject ("Stream", stream, false);
	attributes.setInt ("Offset", offset);
	attributes.setInt ("Length", length);
	attributes.setInt ("Start", start);
	return true;
}

bool AClusterSegment::loadAttributes (FAttributes& attributes)
{
	dropLoadedReference ();
	CmObject* object = attributes.getObject ("Stream", "AudioStream");
	stream = object ? FCast<AudioStream> (object) : nullptr;
	loaded = stream;
	return attributes.getInt64 ("Offset", offset) && attributes.getInt64 ("Length", length) &&
	       attributes.getInt64 ("Start", start);
}

//------------------------------------------------------------------------------------------------
// AudioCluster::Table
//------------------------------------------------------------------------------------------------

AudioCluster::Table::~Table ()
{
	// Pairs with the addRef that publish makes for each stream. Through it a stream dropped from
	// the list lives on as long as somebody holds a table naming it.
	for (AudioStream* stream : streams)
		stream->release ();
}

void AudioCluster::Table::release ()
{
	// The holder that takes the count from 1 to 0 deletes the table. Acquire-release ordering
	// makes what other holders did with the table happen before the deletion.
	if (references.fetch_sub (1, std::memory_order_acq_rel) == 1)
		delete this;
}

// The frame count is stored apart from the pieces because publishLength may change it in a table
// already published. For a lone piece that count is its true length, so the copy is corrected from
// it; with several pieces the stored lengths hold.
int64 AudioCluster::Table::copyPieces (std::vector<Piece>& out) const
{
	out.assign (pieces.begin (), pieces.end ());
	const int64 count = frames.load (std::memory_order_acquire);
	if (out.size () == 1)
		out.front ().length = count;
	return count;
}

//------------------------------------------------------------------------------------------------
// AudioCluster
//------------------------------------------------------------------------------------------------

namespace {

// One counter for all clusters: a new value says that some cluster changed its streams or
// published a table, not which one. The in-place path of publishLength does not advance it.
std::atomic<uint32> filesGeneration {0};

} // namespace

uint32 AudioCluster::getFilesGeneration ()
{
	return filesGeneration.load (std::memory_order_acquire);
}

void AudioCluster::noteFilesChanged ()
{
	filesGeneration.fetch_add (1, std::memory_order_acq_rel);
}

// Has to run before the first append. The stream list takes its own share of each stream, while
// the segment list owns its segments, which are appended right after new without a release.
void AudioCluster::initLists ()
{
	streams.ownership = CmContainer::kShares;
	segments.ownership = CmContainer::kOwns;
}

AudioCluster::AudioCluster ()
{
	initLists ();
	// Even an empty cluster gets a table, since acquireTable uses the pointer without testing it.
	publish ();
}

AudioCluster::AudioCluster (const AudioCluster& other) : AudioStream (other)
{
	initLists ();
	FGuard guard (&other.listLock);
	// Streams go in before the segments: publish looks up each segment's stream in this list and
	// would turn an unknown one into silence.
	streams.addElementsOf (other.streams);
	setSegments (other.segmentValues ());
}

AudioCluster::AudioCluster (AudioStream* stream)
{
	initLists ();
	if (stream)
	{
		streams.append (stream);
		// One segment plays the stream from its first frame. The length is the frame count at this
		// moment and does not follow the stream by itself.
		segments.append (new AClusterSegment (stream, 0, stream->getFrameCount (), 0));
	}
	publish ();
}

AudioCluster::AudioCluster (FPath* path, bool formatKnown)
{
	initLists ();
	auto* file = new AudioFile (path, formatKnown);
	streams.append (file);
	file->release (); // the list holds its only reference
	segments.append (new AClusterSegment (file, 0, file->getFrameCount (), 0));
	publish ();
}

AudioCluster::~AudioCluster ()
{
	if (table)
		table->release ();
}

// Takes no lock itself, so where other threads can reach the cluster the caller holds its list
// lock. The values carry plain stream pointers without references of their own.
std::vector<AudioCluster::Seg> AudioCluster::segmentValues () const
{
	std::vector<Seg> values;
	values.reserve (size_t (segments.size ()));
	IteratorPtr it (segments.newIterator ());
	while (!it->done ())
	{
		auto* s = static_cast<AClusterSegment*> (it->next ());
		values.push_back ({s->stream, s->offset, s->length, s->start});
	}
	return values;
}

// Replaces all segments and publishes the result. The values must be detached copies, because the
// live segments go first, and their streams must already be in the stream list. On a cluster that
// other threads can reach, the caller holds the list lock.
void AudioCluster::setSegments (const std::vector<Seg>& values)
{
	segments.removeAll ();
	for (const Seg& s : values)
		segments.append (new AClusterSegment (s.stream, s.offset, s.length, s.start));
	publish ();
}

// Changes the list without publishing a table, so callers go on to setSegments. Null is ignored,
// which lets copyRange pass the stream of a silent segment, and a stream already listed is not
// added twice.
void AudioCluster::addStream (AudioStream* stream)
{
	if (stream && !streams.contains (stream))
	{
		streams.append (stream);
		noteFilesChanged ();
	}
}

// Builds a complete new table from the lists and then swaps the pointer. Whoever acquired the old
// table keeps a consistent view of it until releasing it.
void AudioCluster::publish ()
{
	noteFilesChanged ();
	auto* next = new Table;
	IteratorPtr it (streams.newIterator ());
	while (!it->done ())
	{
		auto* stream = static_cast<AudioStream*> (it->next ());
		stream->addRef ();
		next->streams.push_back (stream);
	}
	int64 total = 0;
	for (const Seg& s : segmentValues ())
	{
		auto found = std::find (next->streams.begin (), next->streams.end (), s.stream);
		// The index is the stream's place in this table: with streams A and B, a segment of B gets
		// 1. Silence, or a stream not in the list, gets -1 and a null stream, so access streams
		// play it as silence.
		int32 index = s.stream && found != next->streams.end () ? int32 (found - next->streams.begin ()) : -1;
		next->pieces.push_back ({index >= 0 ? s.stream : nullptr, index, s.offset, s.length, s.start});
		total += s.length;
	}
	// Relaxed is enough here: no other thread can see the table before the swap under the lock.
	next->frames.store (total, std::memory_order_relaxed);
	Table* old = nullptr;
	{
		// The lock covers just the swap. The old table is released after it, since that may delete
		// the table and release its streams.
		FGuard guard (&tableLock);
		old = table;
		table = next;
	}
	if (old)
		old->release ();
}

void AudioCluster::publishLength ()
{
	// Under the list lock no other thread swaps the table: the pointer
	// holds. The table still mirrors the lists but for the lone segment's
	// length, which is all that changed.
	auto* only = segments.size () == 1 ? static_cast<AClusterSegment*> (segments.at (0)) : nullptr;
	Table* current = table;
	if (only && current && current->pieces.size () == 1)
	{
		const Piece& piece = current->pieces.front ();
		// A changed offset, start or stream needs a full new table; a mere change of length does
		// not.
		if (piece.offset == only->offset && piece.start == only->start &&
		    (piece.stream == only->stream || (piece.streamIndex < 0 && !only->stream)))
		{
			// Pairs with the acquiring load in copyPieces. The length inside the piece goes stale
			// here, so with a lone piece the frame count is the one to trust. A writer that
			// extends a single segment block by block thus avoids building a table for each block.
			current->frames.store (only->length, std::memory_order_release);
			return;
		}
	}
	publish ();
}

// The reference is added under the lock that publish swaps under. Otherwise a publish between
// reading the pointer and counting could delete the table. The caller owes one release for each
// call.
AudioCluster::Table* AudioCluster::acquireTable () const
{
	FGuard guard (&tableLock);
	table->addRef ();
	return table;
}

AudioStream* AudioCluster::primaryOfTable () const
{
	Table* t = acquireTable ();
	AudioStream* primary = t->streams.empty () ? nullptr : t->streams.front ();
	t->release ();
	// The live list keeps the primary stream while the cluster lives.
	return primary;
}

int64 AudioCluster::totalLength (const std::vector<Seg>& values)
{
	int64 n = 0;
	for (const Seg& s : values)
		n += s.length;
	return n;
}

// Drops empty pieces and joins neighbours that play on without a break. Frames 0 to 99 and 100 to
// 149 of the same stream become one piece of 150; had the second begun at offset 120, both would
// stay. Starts are not compared, so the pieces must come in order and without gaps.
void AudioCluster::merge (std::vector<Seg>& values)
{
	std::vector<Seg> kept;
	kept.reserve (values.size ());
	for (Seg s : values)
	{
		if (s.length <= 0)
			continue;
		if (!s.stream)
			s.offset = 0; // silence has no place in a stream
		if (!kept.empty ())
		{
			Seg& last = kept.back ();
			bool continues = s.stream && last.stream == s.stream && last.offset + last.length == s.offset;
			if (continues || (!s.stream && !last.stream))
			{
				last.length += s.length;
				continue;
			}
		}
		kept.push_back (s);
	}
	values.swap (kept);
}

// ---- format and identity ----

bool AudioCluster::isEqual (const CmObject* other) const
{
	if (other == this)
		return true;
	auto* cluster = FCast<AudioCluster> (const_cast<CmObject*> (other));
	if (!cluster)
		return false;
	Table* t = acquireTable ();
	int64 frames = t->getFrameCount ();
	t->release ();
	// Not strict: different stream objects that compare equal count as the same.
	return rangeEquals (*cluster, 0, frames, false);
}

FPath* AudioCluster::getStreamPath () const
{
	// The path belongs to the primary stream, which the live list keeps.
	AudioStream* primary = primaryOfTable ();
	return primary ? primary->getStreamPath () : nullptr;
}

int32 AudioCluster::getFrameFormat ()
{
	return withPrimary ([] (AudioStream* p) { return p->getFrameFormat (); }, AudioStream::getFrameFormat ());
}

int32 AudioCluster::getFrameSize ()
{
	return withPrimary ([] (AudioStream* p) { return p->getFrameSize (); }, AudioStream::getFrameSize ());
}

int32 AudioCluster::getByteOrder ()
{
	return withPrimary ([] (AudioStream* p) { return p->getByteOrder (); }, AudioStream::getByteOrder ());
}

int32 AudioCluster::getChannelCount ()
{
	return withPrimary ([] (AudioStream* p) { return p->getChannelCount (); }, AudioStream::getChannelCount ());
}

float AudioCluster::getSampleRate ()
{
	return withPrimary ([] (AudioStream* p) { return p->getSampleRate (); }, AudioStream::getSampleRate ());
}

int64 AudioCluster::getFrameCount ()
{
	Table* t = acquireTable ();
	int64 frames = t->getFrameCount ();
	t->release ();
	return frames;
}

int32 AudioCluster::getSampleFormat ()
{
	return withPrimary ([] (AudioStream* p) { return p->getSampleFormat (); }, AudioStream::getSampleFormat ());
}

int32 AudioCluster::getSampleSize ()
{
	return withPrimary ([] (AudioStream* p) { return p->getSampleSize (); }, AudioStream::getSampleSize ());
}

bool AudioCluster::getSpeakerArrangement (ASpeakerArrangement& arrangement)
{
	// The table is held during the call, so its stream cannot be freed meanwhile. Without streams
	// the base class answers.
	Table* t = acquireTable ();
	bool ok = t->streams.empty () ? AudioStream::getSpeakerArrangement (arrangement)
	                              : t->streams.front ()->getSpeakerArrangement (arrangement);
	t->release ();
	return ok;
}

AudioFile* AudioCluster::getAudioFile ()
{
	return asAudioFile (primaryOfTable ());
}

void AudioCluster::setModified (bool state)
{
	if (AudioFile* file = asAudioFile (primaryOfTable ()))
		file->setModified (state);
}

bool AudioCluster::isModified () const
{
	AudioFile* file = asAudioFile (primaryOfTable ());
	return file && file->isModified ();
}

bool AudioCluster::isReadOnly () const
{
	Table* t = acquireTable ();
	// Two or more pieces make the cluster read-only whatever its files say. With fewer, the
	// primary file's own state decides.
	bool several = t->countPieces () >= 2;
	AudioStream* primary = t->streams.empty () ? nullptr : t->streams.front ();
	t->release ();
	if (several)
		return true;
	AudioFile* file = asAudioFile (primary);
	return file && file->isReadOnly ();
}

// ---- streams and segments ----

AudioStream* AudioCluster::getFirstStream () const
{
	FGuard guard (&listLock);
	return streams.size () > 0 ? static_cast<AudioStream*> (streams.at (0)) : nullptr;
}

AudioFile* AudioCluster::getFirstFile () const
{
	return asAudioFile (getFirstStream ());
}

int32 AudioCluster::countFiles () const
{
	FGuard guard (&listLock);
	int32 n = 0;
	IteratorPtr it (streams.newIterator ());
	while (!it->done ())
		if (asAudioFile (it->next ()))
			n++;
	return n;
}

// The index counts audio files alone and skips other streams. With file A, a stream that is no
// file, and file B in the list, 1 gives B and 2 gives null; removeFile relies on that null to end
// its loop.
AudioFile* AudioCluster::getFile (int32 n) const
{
	FGuard guard (&listLock);
	IteratorPtr it (streams.newIterator ());
	while (!it->done ())
		if (AudioFile* file = asAudioFile (it->next ()))
			if (n-- == 0)
				return file;
	return nullptr;
}

int32 AudioCluster::countSegments () const
{
	FGuard guard (&listLock);
	return segments.size ();
}

AClusterSegment* AudioCluster::getSegment (int32 index) const
{
	FGuard guard (&listLock);
	return static_cast<AClusterSegment*> (segments.at (index));
}

// True when the cluster adds nothing to its primary file: one segment from offset 0 over the
// file's full length. For a file of 1000 frames a segment of 900 fails. With no primary file, an
// empty segment list or a lone silent segment passes too.
bool AudioCluster::isWholeFile () const
{
	FGuard guard (&listLock);
	AudioFile* primary = asAudioFile (streams.size () > 0 ? streams.at (0) : nullptr);
	int32 n = segments.size ();
	if (n >= 2)
		return false;
	if (n == 0)
		return !primary || primary->getFrameCount () == 0;
	auto* only = static_cast<AClusterSegment*> (segments.at (0));
	if (!only->stream && !primary)
		return true;
	return only->stream && only->stream == primary && only->offset == 0 && only->length == primary->getFrameCount ();
}

bool AudioCluster::syncFirstSegmentLength ()
{
	FGuard guard (&listLock);
	AudioFile* primary = asAudioFile (streams.size () > 0 ? streams.at (0) : nullptr);
	auto* first = static_cast<AClusterSegment*> (segments.size () > 0 ? segments.at (0) : nullptr);
	// Only a first segment that plays the primary file follows it: silence
	// or another stream in front has nothing to do with the file's length.
	if (!primary || !first || first->stream != primary)
		return false;
	// The segment runs to the file's end from its own offset: a head cut
	// away stays cut, and no frame past the end is asked for.
	const int64 left = primary->getFrameCount () - first->offset;
	// If the file shrank to 80 frames and the segment begins at offset 100, left is -20 and the
	// length becomes 0.
	const int64 length = std::max<int64> (left, 0);
	if (first->length == length)
		return false;
	const int32 count = segments.size ();
	// Of several segments none may vanish: a file now ending at or before
	// the first one's offset leaves the cluster as it is (opening it tells).
	if (length == 0 && count > 1)
		return false;
	// The difference is signed: a first segment going from 1000 to 1200 frames moves the later
	// ones back by 200, a shorter one pulls them forward.
	const int64 delta = length - first->length;
	first->length = length;
	// The segments after it keep following on without a gap or an overlap:
	// each starts where the one before it ends now.
	for (int32 i = 1; i < count; i++)
		static_cast<AClusterSegment*> (segments.at (i))->start += delta;
	// A lone segment usually needs just its new length stored; with several the starts have moved
	// as well, and a full table is built.
	publishLength ();
	return true;
}

bool AudioCluster::checkFile (int32 n)
{
	AudioFile* file = getFile (n);
	// The file is opened before the list lock is taken, so opening it does not hold up other users
	// of the lists.
	if (!file || !file->open () || !file->checkExists ())
		return false;
	FGuard guard (&listLock);
	std::vector<Seg> values = segmentValues ();
	bool changed = false;
	bool ok = fitToStream (values, file, changed);
	if (changed)
		setSegments (values);
	return ok;
}

// Works on copied values and reports through changed whether they must be set again. On a stream
// of 400 frames a lone segment with offset 100 and length 500 is cut to 300. With offset 450, or
// with several segments, nothing is altered and the result is false.
bool AudioCluster::fitToStream (std::vector<Seg>& values, AudioStream* stream, bool& changed)
{
	int64 frames = stream->getFrameCount ();
	bool ok = true;
	for (Seg& s : values)
	{
		if (s.stream != stream || s.offset + s.length <= frames)
			continue;
		// Only a lone segment follows a stream that became shorter.
		if (values.size () == 1 && frames - s.offset >= 0)
		{
			s.length = frames - s.offset;
			changed = true;
		}
		else
			ok = false;
	}
	return ok;
}

AClusterSegment* AudioCluster::findFileSegmentAt (int64 frame) const
{
	FGuard guard (&listLock);
	IteratorPtr it (segments.newIterator ());
	while (!it->done ())
	{
		auto* s = static_cast<AClusterSegment*> (it->next ());
		// The segment found may begin after the frame: with silence on frames 0 to 99 and a file
		// segment at 100, frame 50 gives the file segment. At 0 or below, the first segment with a
		// stream is taken, even an empty one.
		if (s->stream && (frame <= 0 || s->start + s->length - 1 >= frame))
			return s;
	}
	return nullptr;
}

AClusterSegment* AudioCluster::nextFileSegment (AClusterSegment* segment) const
{
	FGuard guard (&listLock);
	IteratorPtr it (segments.newIterator ());
	bool passed = false;
	while (!it->done ())
	{
		auto* s = static_cast<AClusterSegment*> (it->next ());
		if (passed && s->stream)
			return s;
		// Set after the test above, so the given segment is not returned as its own successor. If
		// it is not in the list, passed stays false and the result is null.
		passed = passed || s == segment;
	}
	return nullptr;
}

// Both ends behave differently: a segment ending exactly at from is left out, one starting exactly
// at to is included. With three segments of 100 frames from 0 on, the range 100 to 200 collects
// the second and the third.
void AudioCluster::collectSegments (CmContainer& list, int64 from, int64 to) const
{
	FGuard guard (&listLock);
	IteratorPtr it (segments.newIterator ());
	bool started = false;
	while (!it->done ())
	{
		auto* s = static_cast<AClusterSegment*> (it->next ());
		if (s->start > to)
			break;
		started = started || s->start + s->length > from;
		if (started)
			list.add (s);
	}
}

bool AudioCluster::rangeEquals (const AudioCluster& other, int64 start, int64 length, bool strict) const
{
	// Neither cluster has frames before 0, so that part is cut off: start -10 with length 30
	// compares 20 frames from 0. A range lying wholly before 0 counts as equal.
	if (start < 0)
	{
		length += start;
		start = 0;
		if (length <= 0)
			return true;
	}
	std::vector<Seg> mine, theirs;
	{
		// The two list locks are held one after the other and not together, so two threads
		// comparing the same pair in opposite order cannot block each other here.
		FGuard guard (&listLock);
		mine = segmentValues ();
	}
	if (&other == this)
		theirs = mine;
	else
	{
		FGuard guard (&other.listLock);
		theirs = other.segmentValues ();
	}
	auto firstAt = [start] (const std::vector<Seg>& values) {
		size_t i = 0;
		while (i < values.size () && values[i].start + values[i].length <= start)
			i++;
		return i;
	};
	size_t i = firstAt (mine), j = firstAt (theirs);
	int64 f = 0, g = 0;
	while (i < mine.size () && j < theirs.size ())
	{
		const Seg& a = mine[i];
		const Seg& b = theirs[j];
		// Strict asks for the same stream object, or silence on both sides. Otherwise streams that
		// compare equal will do as well.
		bool same = strict ? a.stream == b.stream
		                   : (!a.stream && !b.stream) ||
		                         (a.stream && b.stream && (a.stream == b.stream || a.stream->isEqual (b.stream)));
		if (!same)
			return false;
		// The same frames of the stream at the same place of the range.
		// (In 128 bits: stored offsets may lie near the 64-bit range's end.)
		if (a.stream && __int128 (f) + b.start + a.offset != __int128 (g) + b.offset + a.start)
			return false;
		f = a.start + a.length - start;
		g = b.start + b.length - start;
		if (f >= length && g >= length)
			return true;
		if (f <= g)
			i++;
		if (g <= f)
			j++;
	}
	// At least one list ran out before the range was covered. The clusters match only if both
	// ended together.
	return i >= mine.size () && j >= theirs.size ();
}

bool AudioCluster::removeRange (int64 start, int64 length)
{
	FGuard guard (&listLock);
	std::vector<Seg> values = segmentValues ();
	int64 total = totalLength (values);
	if (start < 0)
	{
		length += start;
		start = 0;
	}
	if (length <= 0)
		return true;
	if (start == 0 && length >= total)
	{
		// An emptied cluster keeps one silent segment of length 0, because write refuses to work
		// without a last segment.
		setSegments ({{nullptr, 0, 0, 0}});
		return true;
	}
	int64 end = start + length;
	std::vector<Seg> kept;
	// What lies before the range stays, what lies behind it moves forward by length. Removing 20
	// frames at 30 from a segment of 100 at offset 0 leaves 30 frames at 0 and 50 frames from
	// offset 50, now starting at 30.
	for (const Seg& s : values)
	{
		int64 sEnd = s.start + s.length;
		if (s.start < start)
			kept.push_back ({s.stream, s.offset, std::min (sEnd, start) - s.start, s.start});
		if (sEnd > end)
		{
			int64 from = std::max (s.start, end);
			kept.push_back ({s.stream, s.offset + (from - s.start), sEnd - from, from - length});
		}
	}
	// Cutting can bring pieces together that continue each other, such as two stretches of
	// silence. The stream list is left alone; removeUnusedStreams thins it out.
	merge (kept);
	setSegments (kept);
	return true;
}

bool AudioCluster::insertRange (int64 position, int64 length, AudioStream* source, int64 sourceOffset)
{
	if (position < 0 || length < 0 || sourceOffset < 0)
		return false;
	if (length == 0)
		return true;
	// The source must hold the frames it is to give (from the offset on).
	if (source && source->getFrameCount () < sourceOffset + length)
		return false;
	std::vector<Seg> added;
	std::vector<AudioStream*> named;
	// A cluster given as source is broken down into its segments, so it does not itself become a
	// stream of this one. Its lock is given up before this cluster's is taken, which also allows
	// inserting a part of the cluster into itself.
	if (auto* cluster = source ? FCast<AudioCluster> (source) : nullptr)
	{
		std::vector<Seg> theirs;
		{
			FGuard guard (&cluster->listLock);
			theirs = cluster->segmentValues ();
		}
		int64 at = position, left = length;
		for (const Seg& s : theirs)
		{
			if (left <= 0)
				break;
			if (s.start + s.length <= sourceOffset)
				continue;
			// The part of a segment lying before the source offset is skipped. For 100 frames from
			// source offset 30, with a first segment of 100, skip is 30 and n is 70; the next
			// segment gives the other 30. Silence may get an offset here, which merge resets.
			int64 skip = std::max<int64> (sourceOffset - s.start, 0);
			int64 n = std::min (s.length - skip, left);
			added.push_back ({s.stream, s.offset + skip, n, at});
			if (s.stream)
				named.push_back (s.stream);
			at += n;
			left -= n;
		}
	}
	else if (source)
	{
		added.push_back ({source, sourceOffset, length, position});
		named.push_back (source);
	}
	else
		added.push_back ({nullptr, 0, length, position});

	FGuard guard (&listLock);
	// The streams must be listed before setSegments publishes, or their pieces would turn into
	// silence.
	for (AudioStream* stream : named)
		addStream (stream);
	std::vector<Seg> values = segmentValues ();
	int64 total = totalLength (values);
	if (total == 0)
		values.clear ();
	std::vector<Seg> result;
	if (position >= total)
	{
		result = values;
		// Inserting beyond the end fills the gap: with 100 frames and position 150, 50 silent
		// frames are put at 100.
		if (position > total)
			result.push_back ({nullptr, 0, position - total, total});
		result.insert (result.end (), added.begin (), added.end ());
	}
	else
	{
		// The new frames go in once, either before the first segment starting at or after the
		// position or into the one spanning it. Ten frames at 40 split a segment of 100 into 40
		// frames at 0 and 60 frames from 40 frames further into its stream, starting at 50.
		bool inserted = false;
		for (const Seg& s : values)
		{
			int64 sEnd = s.start + s.length;
			if (!inserted && s.start >= position)
			{
				result.insert (result.end (), added.begin (), added.end ());
				inserted = true;
			}
			if (s.start >= position)
				result.push_back ({s.stream, s.offset, s.length, s.start + length});
			else if (sEnd <= position)
				result.push_back (s);
			else
			{
				// Split where the new frames go.
				result.push_back ({s.stream, s.offset, position - s.start, s.start});
				result.insert (result.end (), added.begin (), added.end ());
				result.push_back ({s.stream, s.offset + (position - s.start), sEnd - position, position + length});
				inserted = true;
			}
		}
	}
	merge (result);
	setSegments (result);
	return true;
}

bool AudioCluster::replaceRange (int64 position, int64 length, AudioStream* source)
{
	// For a range inside the cluster the removal pulls the rest forward by length and a successful
	// insertion pushes it back, so later frames keep their places. A null source puts silence
	// there.
	removeRange (position, length);
	return insertRange (position, length, source, 0);
}

AudioCluster* AudioCluster::copyRange (int64 start, int64 length) const
{
	auto* copy = new AudioCluster;
	FGuard guard (&listLock);
	// The primary stream goes in first, even if no copied segment plays it, so that the copy takes
	// its format from the same stream.
	if (streams.size () > 0)
		copy->streams.append (streams.at (0));
	std::vector<Seg> values = segmentValues ();
	std::vector<Seg> pieces;
	int64 next = 0;
	if (start < 0)
	{
		// Frames asked for before 0 become silence: start -20 with length 50 gives 20 silent
		// frames and then frames 0 to 29.
		pieces.push_back ({nullptr, 0, -start, 0});
		next = -start;
		length += start;
		start = 0;
	}
	int64 frame = start, left = length;
	for (const Seg& s : values)
	{
		if (left <= 0)
			break;
		if (s.start + s.length <= frame)
			continue;
		// frame runs through this cluster while next runs through the copy, which starts at 0. A
		// range reaching past the end yields a shorter copy and is not filled up with silence.
		int64 n = std::min (s.start + s.length - frame, left);
		pieces.push_back ({s.stream, s.stream ? s.offset + (frame - s.start) : 0, n, next});
		copy->addStream (s.stream);
		next += n;
		frame += n;
		left -= n;
	}
	// Nothing to copy, as with a start beyond the end, gives null instead of an empty cluster.
	if (pieces.empty ())
	{
		copy->release ();
		return nullptr;
	}
	copy->setSegments (pieces);
	return copy;
}

// Returns the range as a new cluster, to be released by the caller, and puts silence of the same
// length in its place, so that segments behind it do not move. When there is nothing to copy, this
// cluster stays unchanged.
AudioCluster* AudioCluster::takeRange (int64 start, int64 length)
{
	AudioCluster* copy = copyRange (start, length);
	if (!copy)
		return nullptr;
	removeRange (start, length);
	if (!insertRange (start, length, nullptr, 0))
	{
		copy->release ();
		return nullptr;
	}
	return copy;
}

void AudioCluster::assign (AudioStream* stream)
{
	auto* other = stream ? FCast<AudioCluster> (stream) : nullptr;
	if (other == this)
		return;
	std::vector<Seg> values;
	CmLinkedList otherStreams;
	if (other)
	{
		FGuard guard (&other->listLock);
		otherStreams.addElementsOf (other->streams);
		values = other->segmentValues ();
	}
	// The other cluster's lock is already free again, so two clusters assigned to each other on
	// two threads cannot deadlock here. A null stream leaves this cluster without streams and
	// segments.
	FGuard guard (&listLock);
	streams.removeAll ();
	if (other)
		streams.addElementsOf (otherStreams);
	else if (stream)
	{
		streams.append (stream);
		values.push_back ({stream, 0, stream->getFrameCount (), 0});
	}
	setSegments (values);
}

// Moves a listed stream to the front, which changes where the format comes from but not what the
// segments play. A stream not in the list is accepted only while the list is empty; otherwise the
// call does nothing.
void AudioCluster::makePrimaryStream (AudioStream* stream)
{
	if (!stream)
		return;
	FGuard guard (&listLock);
	if (streams.contains (stream))
	{
		// The list may hold the last reference, so an extra one keeps the stream alive between
		// removal and prepending.
		stream->addRef ();
		streams.removeObject (stream);
		streams.prepend (stream);
		stream->release ();
	}
	else if (streams.size () == 0)
		streams.append (stream);
	else
		return;
	publish ();
}

void AudioCluster::removeUnusedStreams ()
{
	FGuard guard (&listLock);
	std::vector<Seg> values = segmentValues ();
	std::vector<CmObject*> unused;
	IteratorPtr it (streams.newIterator ());
	bool first = true;
	while (!it->done ())
	{
		CmObject* stream = it->next ();
		bool primary = first;
		first = false;
		// The primary stream stays although no segment may play it, since it supplies the format.
		// Streams that are no audio files stay too.
		if (primary || !asAudioFile (stream))
			continue;
		bool used = std::any_of (values.begin (), values.end (), [&] (const Seg& s) { return s.stream == stream; });
		if (!used)
			unused.push_back (stream);
	}
	// Removal waits until the walk is over, so the iterator does not run over a changing list.
	for (CmObject* stream : unused)
		streams.removeObject (stream);
	if (!unused.empty ())
		publish ();
}

// ---- opening, paths, files ----

bool AudioCluster::open ()
{
	// The streams are opened outside the list lock, from a list with references of its own, so an
	// edit made meanwhile cannot free one of them.
	std::vector<AudioStream*> list;
	{
		FGuard guard (&listLock);
		IteratorPtr it (streams.newIterator ());
		while (!it->done ())
		{
			auto* stream = static_cast<AudioStream*> (it->next ());
			stream->addRef ();
			list.push_back (stream);
		}
	}
	bool ok = true;
	std::vector<AudioStream*> failing;
	for (AudioStream* stream : list)
		if (!stream->open ())
			failing.push_back (stream);
	FGuard guard (&listLock);
	std::vector<Seg> values = segmentValues ();
	if (!failing.empty ())
	{
		// A stream that does not open spoils the result only if it is the sole one or a segment
		// plays it. An unused one among several is tolerated.
		if (list.size () == 1)
			ok = false;
		for (const Seg& s : values)
			if (s.stream && std::find (failing.begin (), failing.end (), s.stream) != failing.end ())
				ok = false;
	}
	bool changed = false;
	// The call stands first in the condition, so each opened stream is fitted even after an
	// earlier failure.
	for (AudioStream* stream : list)
		if (std::find (failing.begin (), failing.end (), stream) == failing.end ())
			ok = fitToStream (values, stream, changed) && ok;
	if (changed)
		setSegments (values);
	for (AudioStream* stream : list)
		stream->release ();
	return ok;
}

bool AudioCluster::setPath (FPath* path)
{
	AudioFile* file = getFirstFile ();
	if (!file)
		return true;
	// Only a file played whole that cannot be opened where it is takes its length from the new
	// place. In the other cases the path alone changes and the segments stay as they are.
	if (isWholeFile () && !file->open ())
	{
		file->setPath (path);
		if (file->open ())
		{
			FGuard guard (&listLock);
			if (segments.size () > 0)
			{
				static_cast<AClusterSegment*> (segments.at (0))->length = file->getFrameCount ();
				publish ();
			}
		}
	}
	else
		file->setPath (path);
	return true;
}

bool AudioCluster::relocate (const FNPathMapper& mapper, bool force)
{
	bool any = AudioStream::relocate (mapper, force);
	std::vector<IPtr<AudioStream>> list;
	{
		FGuard guard (&listLock);
		IteratorPtr it (streams.newIterator ());
		while (!it->done ())
			list.push_back (sharePtr (static_cast<AudioStream*> (it->next ())));
	}
	// Relocating comes before the test of any, so one success does not keep the remaining streams
	// from being handled.
	for (auto& stream : list)
		any = stream->relocate (mapper, force) || any;
	return any;
}

bool AudioCluster::removeFile (bool toTrash)
{
	// Each file is tried even if an earlier one could not be removed; the result is true only if
	// all went.
	bool all = true;
	for (int32 i = 0; AudioFile* file = getFile (i); i++)
		all = file->removeFile (toTrash) && all;
	return all;
}

AudioAccessStream* AudioCluster::createSampleStream (int32 mode)
{
	AudioStream* only = nullptr;
	{
		FGuard guard (&listLock);
		// With several streams, or none, there is no single stream to create the samples in.
		if (streams.size () != 1)
			return nullptr;
		only = static_cast<AudioStream*> (streams.at (0));
	}
	AudioAccessStream* created = only->createSampleStream (mode);
	if (!created)
		return nullptr;
	auto* accessor = new AudioAccessor (created, true, true);
	// The access stream takes over the accessor's reference and releases it when closing.
	return new AudioClusterAccessStream (this, accessor, mode);
}

AudioAccessStream* AudioCluster::openSampleStream (int32 mode)
{
	auto* sampleStream = new AudioClusterAccessStream (this, mode);
	// A constructor cannot return an error, so a stream that is needed but did not open is noticed
	// here.
	if (sampleStream->hasFailed ())
	{
		sampleStream->release ();
		return nullptr;
	}
	return sampleStream;
}

// ---- persistence ----

bool AudioCluster::adoptLoaded (CmLinkedList& loadedStreams, CmLinkedList& loadedSegments)
{
	// Everything is checked before the live lists are touched, so input that is refused leaves
	// them as they were.
	bool ok = true;
	IteratorPtr streamIt (loadedStreams.newIterator ());
	while (!streamIt->done ())
		if (!FCast<AudioStream> (streamIt->next ()))
			ok = false;
	std::vector<Seg> values;
	// The frame at which the following segment has to start: segments of 100 and 50 frames must
	// start at 0 and 100. The length checks subtract from INT64_MAX instead of adding, so they
	// cannot overflow themselves.
	int64 next = 0;
	IteratorPtr segmentIt (loadedSegments.newIterator ());
	while (!segmentIt->done ())
	{
		auto* s = FCast<AClusterSegment> (segmentIt->next ());
		// Every frame of a segment has a place in its stream and in the cluster.
		if (!s || (s->stream && !loadedStreams.contains (s->stream)) || s->offset < 0 || s->length < 0 ||
		    s->start != next || s->length > INT64_MAX - next || (s->stream && s->length > INT64_MAX - s->offset))
		{
			ok = false;
			break;
		}
		values.push_back ({s->stream, s->offset, s->length, s->start});
		next += s->length;
	}
	if (!ok)
		return false;
	FGuard guard (&listLock);
	streams.removeAll ();
	streams.addElementsOf (loadedStreams);
	setSegments (values);
	return true;
}

bool AudioCluster::store (FArchive& archive)
{
	// Copies of the lists let the archive be written without holding the list lock.
	CmLinkedList streamCopy, segmentCopy;
	{
		FGuard guard (&listLock);
		streamCopy.addElementsOf (streams);
		segmentCopy.addElementsOf (segments);
	}
	// The copies carry the modes of the live lists while they are stored. Setting them back to
	// borrowing before they are destroyed keeps them from giving up elements they never took.
	streamCopy.ownership = CmContainer::kShares;
	segmentCopy.ownership = CmContainer::kOwns;
	AudioFile* primary = getFirstFile ();
	// The path comes first, then the streams, then the segments; load reads in this order.
	archive.writeObject (primary ? primary->getStreamPath () : nullptr);
	bool ok = streamCopy.store (archive) && segmentCopy.store (archive);
	// The copies borrowed the elements.
	streamCopy.ownership = CmContainer::kBorrows;
	segmentCopy.ownership = CmContainer::kBorrows;
	return ok && archive.checkStatus () == 0;
}

bool AudioCluster::load (FArchive& archive)
{
	{
		FGuard guard (&listLock);
		// The cluster is emptied before reading, so a failed load leaves it empty instead of with
		// its former contents. loadAttributes differs: on failure it keeps them.
		streams.removeAll ();
		setSegments ({});
	}
	if (CmObject* path = archive.readObject ("CmObject"))
		path->release (); // written for other readers; the files carry their own
	if (archive.checkStatus () != 0)
		return false;
	CmLinkedList loadedStreams, loadedSegments;
	bool ok = loadedStreams.load (archive) && loadedSegments.load (archive);
	// The lists read hold the reader's references whatever mode they state.
	loadedStreams.ownership = CmContainer::kOwns;
	loadedSegments.ownership = CmContainer::kOwns;
	ok = ok && adoptLoaded (loadedStreams, loadedSegments);
	// Each segment read still holds a reference to its stream, which is given back whether or not
	// the lists were adopted. On success the cluster's own stream list now keeps the streams
	// alive.
	IteratorPtr it (loadedSegments.newIterator ());
	while (!it->done ())
		if (auto* s = FCast<AClusterSegment> (it->next ()))
			s->dropLoadedReference ();
	return ok;
}

bool AudioCluster::storeAttributes (FAttributes& attributes)
{
	FGuard guard (&listLock);
	IteratorPtr streamIt (streams.newIterator ());
	while (!streamIt->done ())
		attributes.appendObject ("Substreams", streamIt->next (), false);
	IteratorPtr segmentIt (segments.newIterator ());
	while (!segmentIt->done ())
		attributes.appendObject ("Segments", segmentIt->next (), false);
	return true;
}

bool AudioCluster::loadAttributes (FAttributes& attributes)
{
	CmLinkedList loadedStreams, loadedSegments;
	loadedStreams.ownership = CmContainer::kOwns;
	loadedSegments.ownership = CmContainer::kOwns;
	// Entries that give no object are passed over. If a segment needs the stream that is missing,
	// adoptLoaded refuses the whole set.
	for (int32 n = attributes.countList ("Substreams"); n > 0; n--)
		if (CmObject* stream = attributes.nextObject ("Substreams", "AudioStream"))
			loadedStreams.append (stream);
	for (int32 n = attributes.countList ("Segments"); n > 0; n--)
		if (CmObject* segment = attributes.nextObject ("Segments", "AClusterSegment"))
			loadedSegments.append (segment);
	bool ok = adoptLoaded (loadedStreams, loadedSegments);
	IteratorPtr it (loadedSegments.newIterator ());
	while (!it->done ())
		if (auto* s = FCast<AClusterSegment> (it->next ()))
			s->dropLoadedReference ();
	return ok;
}

//------------------------------------------------------------------------------------------------
// AudioClusterAccessStream
//------------------------------------------------------------------------------------------------

AudioClusterAccessStream::AudioClusterAccessStream (AudioCluster* cluster, int32 mode)
: AudioAccessStream (cluster), cluster (cluster), writing ((mode & kAudioOpenWriteBit) != 0)
{
	// The table is held for the life of the access stream: the pieces point to its streams, and
	// accessors match them by index.
	table = cluster->acquireTable ();
	table->copyPieces (pieces);
	takeFormat ();
	for (size_t i = 0; i < table->streams.size (); i++)
	{
		AudioStream* stream = table->streams[i];
		auto* accessor = new AudioAccessor (stream, mode, true);
		if (accessor->isOpen ())
		{
			// The cluster's format, byte order included.
			accessor->setFormatFromStream (static_cast<FObject*> (cluster), true);
			accessors.push_back (accessor);
			continue;
		}
		accessor->release ();
		accessors.push_back (nullptr);
		// An unused stream that does not open leaves a null at its index, keeping the numbering
		// intact. One that a piece plays makes the whole opening fail, and the accessors opened so
		// far are closed.
		bool used = std::any_of (pieces.begin (), pieces.end (),
		                         [i] (const AudioCluster::Piece& p) { return p.streamIndex == int32 (i); });
		if (used)
		{
			failed = true;
			closeAccessors ();
			return;
		}
	}
}

AudioClusterAccessStream::AudioClusterAccessStream (AudioCluster* cluster, AudioAccessor* accessor, int32 mode)
: AudioAccessStream (cluster), cluster (cluster), writing ((mode & kAudioOpenWriteBit) != 0)
{
	table = cluster->acquireTable ();
	table->copyPieces (pieces);
	takeFormat ();
	// The accessor given belongs to the first stream; nulls stand for others the table may list.
	accessors.push_back (accessor);
	for (size_t i = 1; i < table->streams.size (); i++)
		accessors.push_back (nullptr);
}

// Frame size and silence byte are fetched once, so read can fill silent stretches with memset
// without asking a stream each time.
void AudioClusterAccessStream::takeFormat ()
{
	AudioStream* primary = table->streams.empty () ? nullptr : table->streams.front ();
	frameSize = primary ? primary->getFrameSize () : cluster->AudioStream::getFrameSize ();
	silence = primary ? silenceByteOf (primary->getSampleFormat (), primary->getSampleSize ()) : 0;
}

AudioClusterAccessStream::~AudioClusterAccessStream ()
{
	closeAccessors ();
	if (table)
		table->release ();
}

// Emptying the list makes a second call, such as the destructor's after close, do nothing. After
// closing, write returns -1, and so does a read that reaches a piece with a stream.
void AudioClusterAccessStream::closeAccessors ()
{
	for (AudioAccessor* accessor : accessors)
		if (accessor)
			accessor->release ();
	accessors.clear ();
}

bool AudioClusterAccessStream::close ()
{
	closeAccessors ();
	return true;
}

AudioAccessor* AudioClusterAccessStream::accessorFor (AudioStream* stream) const
{
	for (size_t i = 0; i < table->streams.size () && i < accessors.size (); i++)
		if (table->streams[i] == stream)
			return accessors[i];
	// A stream the writer appended since the opening: only the first writes.
	return nullptr;
}

int32 AudioClusterAccessStream::read (int32 count, void* buffer)
{
	if (count <= 0 || failed)
		return count == 0 ? 0 : kAudioResultFailed;
	auto* out = static_cast<uint8*> (buffer);
	int32 done = 0;
	// Frames before 0 are silence. From position -30 a read of 100 gives 30 silent frames and goes
	// on with the pieces at 0; a read of 20 ends here with the position at -10.
	if (position < 0)
	{
		int32 n = int32 (std::min<int64> (-position, count));
		std::memset (out, silence, size_t (n) * size_t (frameSize));
		done = n;
		position += n;
		if (position < 0)
			return done;
	}
	std::vector<AudioCluster::Piece> live;
	// A reader walks its private pieces without locking. A writer has to see the segments it is
	// extending, so it copies the live ones and holds the list lock for the whole read.
	FGuard guard (writing ? &cluster->getListLock () : nullptr);
	if (writing)
	{
		for (const AudioCluster::Seg& s : cluster->segmentValues ())
			live.push_back ({s.stream, -1, s.offset, s.length, s.start});
	}
	std::vector<AudioCluster::Piece>& walk = writing ? live : pieces;
	bool stopped = false;
	for (size_t k = 0; k < walk.size () && done < count; k++)
	{
		// A reference, because a stream that ends early shortens the piece for later reads too.
		AudioCluster::Piece& piece = walk[k];
		if (piece.start + piece.length <= position)
			continue;
		// Limited by the end of the piece and by what is still wanted: at position 150 in a piece
		// covering 100 to 199, a read of 100 takes 50 here and the rest from what follows.
		int32 w = int32 (std::min<int64> (piece.start + piece.length - position, count - done));
		uint8* at = out + size_t (done) * size_t (frameSize);
		if (!piece.stream)
		{
			std::memset (at, silence, size_t (w) * size_t (frameSize));
		}
		else
		{
			AudioAccessor* accessor = accessorFor (piece.stream);
			if (!accessor)
				return -1;
			// Maps the cluster position to the stream: with offset 500 and start 100, position 150
			// is stream frame 550.
			accessor->setPosition (piece.offset + (position - piece.start));
			int32 got = accessor->readFrames (w, at);
			if (got < 0)
				return got;
			if (got < w)
			{
				if (writing || k + 1 != walk.size ())
					return kAudioResultFailed;
				// The last segment's stream ended early: the segment ends there.
				piece.length = accessor->getPosition () - piece.offset;
				done += got;
				position += got;
				stopped = true;
				break;
			}
		}
		done += w;
		position += w;
	}
	// Past the last piece the buffer is filled with silence and the full count returned, so
	// reading on does not report an end.
	if (!stopped && done < count)
	{
		std::memset (out + size_t (done) * size_t (frameSize), silence, size_t (count - done) * size_t (frameSize));
		position += count - done;
		done = count;
	}
	return done;
}

int32 AudioClusterAccessStream::write (int32 count, const void* buffer)
{
	if (count <= 0 || accessors.empty () || !accessors.front ())
		return -1;
	// Sound is written through the first stream's accessor alone, whatever stream the last segment
	// plays.
	AudioAccessor* accessor = accessors.front ();
	FGuard guard (&cluster->listLock);
	auto* last = static_cast<AClusterSegment*> (cluster->segments.size () > 0
	                                                ? cluster->segments.at (cluster->segments.size () - 1)
	                                                : nullptr);
	if (!last)
		return -1;
	// A null buffer writes silence: no samples go to the file, a silent segment just grows.
	// Changing between sound and silence starts a new segment at the current position, and an
	// empty last one is removed first.
	if ((buffer && !last->stream) || (!buffer && last->stream))
	{
		if (last->length == 0)
			cluster->segments.removeObject (last);
		// Sound after silence goes on where the file stands: after 100 frames of sound and 50 of
		// silence, the new segment has offset 100 and start 150.
		int64 offset = buffer ? accessor->getPosition () : 0;
		last = new AClusterSegment (buffer ? accessor->getStream () : nullptr, offset, 0, position);
		cluster->segments.append (last);
	}
	int32 written = count;
	if (buffer)
	{
		// The same mapping from cluster to stream frame as in read. The accessor is moved only if
		// it is not there already, and a failed move stops the write before any sample lands in
		// the wrong place.
		int64 fileFrame = last->offset + (position - last->start);
		if (accessor->getPosition () != fileFrame && accessor->setPosition (fileFrame) != fileFrame)
			return -1;
		written = accessor->writeFrames (count, const_cast<void*> (buffer), false);
	}
	if (written > 0)
	{
		// Only the frames that were really written count, which may be fewer than asked for.
		position += written;
		// Writing over existing frames does not shorten the segment: with 500 frames, a write
		// ending at 200 leaves 500.
		last->length = std::max (last->length, position - last->start);
		// Called with the list lock held, as publishLength requires.
		cluster->publishLength ();
	}
	return written;
}

int64 AudioClusterAccessStream::seek (int64 frame)
{
	if (writing)
	{
		FGuard guard (&cluster->listLock);
		// Once a writer's cluster has several segments the position no longer moves, and the
		// caller sees that from the returned value. Readers may go anywhere, even before 0, where
		// read gives silence.
		if (cluster->segments.size () >= 2)
			return position;
	}
	return position = frame;
}
