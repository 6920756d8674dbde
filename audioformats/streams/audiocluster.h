// A stream assembled from ranges of other streams (usually audio files): a
// timeline of segments, each a run of frames of one stream or silence. Clips
// hold their audio as a cluster; edits cut, insert and replace ranges without
// touching the files. A cluster of one whole file behaves like that file.
//
// Threads. The live lists (streams and segments) belong to the main thread
// and to the one thread that writes into the cluster through its sample
// stream (a take growing the cluster); both hold the cluster's list lock
// while they touch them. After every change the cluster publishes an
// immutable table of its streams and segments. Readers on other threads (the
// loader and preload threads) never touch the live lists: opening a sample
// stream for reading takes the current table (a spin lock held only for a
// pointer and a reference count) and copies its segments, so an edit never
// changes what a running reader sees nor makes it wait. The format and
// length queries answer from the table as well.
//
// Allocation. Every edit and every write into the cluster allocates a new
// table (main or writing thread). Opening a sample stream allocates its
// segment copy and one accessor per stream; reading allocates only what the
// accessors of the files allocate (their converters, on first need). Nothing
// here is for the audio thread.
#pragma once

#include "audioformats/streams/audiostream.h"
#include "core/flock.h"
#include "objects/cmlinkedlist.h"

#include <atomic>
#include <vector>

class AudioAccessor;

/** One run of a cluster's timeline: Length frames of the stream from Offset,
 * playing from cluster frame Start; silence without a stream. The stream is
 * not counted: the cluster's stream list holds it. */
class AClusterSegment : public CmObject
{
public:
	DECLARE_CMCLASS (AClusterSegment, CmObject)

	AClusterSegment (AudioStream* stream = nullptr, int64 offset = 0, int64 length = 0, int64 start = 0)
	: stream (stream), offset (offset), length (length), start (start)
	{
	}
	/** The four fields (a reference a load still holds stays with the original). */
	AClusterSegment (const AClusterSegment& other)
	: CmObject (other), stream (other.stream), offset (other.offset), length (other.length), start (other.start)
	{
	}
	~AClusterSegment () override;

	/** Both start at the same frame with frames, or the earlier one's last
	 * frame reaches the later one's start. */
	bool overlaps (const AClusterSegment& other) const;
	void setLength (int64 frames) { length = frames; }
	int64 getEnd () const { return start + length; }

	/** The stream as an object reference of class "AudioStream", then
	 * Offset, Length and Start as int64. */
	bool store (FArchive& archive) override;
	/** The stream read keeps the reader's reference until the cluster that
	 * loads the segment has found it in its stream list (dropLoadedReference). */
	bool load (FArchive& archive) override;
	/** "Stream" (left out for silence), "Offset", "Length", "Start". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** Gives back the reference a load took on the stream. */
	void dropLoadedReference ();

	AudioStream* stream;
	int64 offset;
	int64 length;
	int64 start;

private:
	AudioStream* loaded = nullptr; ///< counted while a load holds it
};

class AudioCluster : public AudioStream
{
public:
	DECLARE_FCLASS (AudioCluster, AudioStream)
	const MetaClass* getClassInfo () const override { return &metaClass; }

	/** One run of the published table: the stream's index in the table's
	 * stream list (-1 for silence). */
	struct Piece
	{
		AudioStream* stream;
		int32 streamIndex;
		int64 offset;
		int64 length;
		int64 start;
	};
	/** The picture of the cluster that readers take; counted. Its streams
	 * and pieces stay as built, but for one thing: the length of a lone
	 * piece follows its segment's growth (a take being recorded, a file
	 * that grew), so a growing take keeps its table instead of building a
	 * new one at every step. */
	class Table
	{
	public:
		void addRef () { references.fetch_add (1, std::memory_order_relaxed); }
		void release ();
		/** Every stream of the cluster, counted; the first is the primary one. */
		std::vector<AudioStream*> streams;
		/** The pieces as they stand now into out; their frame count (the
		 * pieces' lengths added up, read together with them). Any thread;
		 * allocates only where out has too little room. */
		int64 copyPieces (std::vector<Piece>& out) const;
		int32 countPieces () const { return static_cast<int32> (pieces.size ()); }
		/** The sum of the pieces' lengths now. Any thread. */
		int64 getFrameCount () const { return frames.load (std::memory_order_acquire); }

	private:
		friend class AudioCluster;
		Table () = default;
		~Table ();
		/** As built; a lone piece's length is frames. */
		std::vector<Piece> pieces;
		std::atomic<int64> frames {0};
		std::atomic<int32> references {1};
	};

	AudioCluster ();
	AudioCluster (const AudioCluster& other);
	/** The stream and one segment over all its frames. */
	explicit AudioCluster (AudioStream* stream);
	/** An audio file on the path (format known as given) and one segment
	 * over the whole file. */
	AudioCluster (FPath* path, bool formatKnown);
	~AudioCluster () override;
	AudioCluster& operator= (const AudioCluster&) = delete;
	AudioCluster* clone () const override { return new AudioCluster (*this); }

	/** The same object, or another cluster with the same frames from the same
	 * streams (rangeEquals over the whole, not strict). */
	bool isEqual (const CmObject* other) const override;
	/** The primary file's path object (or null), the stream list, then the
	 * segment list (container forms: ownership, count, objects). */
	bool store (FArchive& archive) override;
	/** The same form; a cut form, streams that are no audio streams, or
	 * segments that name streams outside the list, do not follow each other
	 * or have negative sizes fail the load (the cluster is left empty). */
	bool load (FArchive& archive) override;
	/** "Substreams" and "Segments" lists. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// AudioStream
	/** Every stream opens (a failing one matters when a segment uses it); a
	 * lone segment longer than its stream is shortened to it. */
	bool open () override;
	FPath* getStreamPath () const override;
	bool setPath (FPath* path) override;
	bool relocate (const FNPathMapper& mapper, bool force) override;
	/** With exactly one stream: that stream created anew, written through a
	 * cluster sample stream (the take grows the cluster); else null. */
	AudioAccessStream* createSampleStream (int32 mode) override;
	/** A new cluster sample stream (any thread; allocates); null when a file
	 * that a segment uses cannot be opened. */
	AudioAccessStream* openSampleStream (int32 mode) override;
	void setModified (bool state) override;
	bool isModified () const override;
	bool removeFile (bool toTrash) override;
	bool isReadOnly () const override;
	int32 getFrameFormat () override;
	int32 getFrameSize () override;
	int32 getByteOrder () override;
	int32 getChannelCount () override;
	float getSampleRate () override;
	/** The sum of the segment lengths (any thread). */
	int64 getFrameCount () override;
	int32 getSampleFormat () override;
	int32 getSampleSize () override;
	bool getSpeakerArrangement (ASpeakerArrangement& arrangement) override;
	AudioFile* getAudioFile () override;

	// streams and segments (main thread, or the thread writing the take)
	AudioStream* getFirstStream () const;
	AudioFile* getFirstFile () const;
	int32 countFiles () const;
	/** Counts every change of any cluster's streams or segments but the
	 * growth of a lone segment (process-wide): a list of the clusters
	 * holding several files, made at one count, is still right while the
	 * count stays (the pool's held files; the files' paths are read where
	 * they are). Any thread. */
	static uint32 getFilesGeneration ();
	static void noteFilesChanged ();
	/** The n-th audio file of the stream list, or null. */
	AudioFile* getFile (int32 n) const;
	bool isWholeFile () const;
	/** A first segment on the primary file follows the file's frame count
	 * (from its offset to the file's end) and every later segment moves by
	 * the change, so that the segments still follow each other without a
	 * gap or an overlap; true when it changed. Silence or another stream in
	 * front, or a file ending at the offset of the first of several
	 * segments, changes nothing. A lone segment grows the current table in
	 * place (a take recorded into it comes here at every step); otherwise
	 * a new table is built. */
	bool syncFirstSegmentLength ();
	/** The n-th file opens and exists, and every segment on it lies inside
	 * it (a lone segment is shortened). */
	bool checkFile (int32 n);
	AClusterSegment* findFileSegmentAt (int64 frame) const;
	AClusterSegment* nextFileSegment (AClusterSegment* segment) const;
	/** Adds (borrowed) every segment from the first that ends after from up to
	 * the first that starts after to. */
	void collectSegments (CmContainer& list, int64 from, int64 to) const;
	int32 countSegments () const;
	AClusterSegment* getSegment (int32 index) const;
	bool rangeEquals (const AudioCluster& other, int64 start, int64 length, bool strict) const;
	bool removeRange (int64 start, int64 length);
	/** length frames of source from sourceOffset (silence without a source)
	 * at position; false when the source does not hold them or the position
	 * is negative. */
	bool insertRange (int64 position, int64 length, AudioStream* source, int64 sourceOffset);
	bool replaceRange (int64 position, int64 length, AudioStream* source);
	/** A new cluster of the range (the caller owns it), or null when it would
	 * hold no segment. */
	AudioCluster* copyRange (int64 start, int64 length) const;
	/** copyRange, then the range becomes silence. */
	AudioCluster* takeRange (int64 start, int64 length);
	/** Becomes a copy of another cluster, or exactly that stream. */
	void assign (AudioStream* stream);
	void makePrimaryStream (AudioStream* stream);
	void removeUnusedStreams ();

	/** The current table with a reference for the caller (any thread; a spin
	 * lock held for the pointer and its count only). */
	Table* acquireTable () const;

	/** The list lock the writing thread and the main thread share. */
	FLock& getListLock () const { return listLock; }

private:
	friend class AudioClusterAccessStream;

	struct Seg
	{
		AudioStream* stream;
		int64 offset;
		int64 length;
		int64 start;
	};

	CmLinkedList streams;  ///< kShares: every stream a segment may name
	CmLinkedList segments; ///< kOwns: the timeline, in Start order
	mutable FLock listLock {"AudioCluster"};
	mutable FSpinLock tableLock;
	Table* table = nullptr;

	void initLists ();
	std::vector<Seg> segmentValues () const;
	void setSegments (const std::vector<Seg>& values);
	void addStream (AudioStream* stream);
	/** Builds and swaps in a new table from the live lists (under the list lock). */
	void publish ();
	/** The segments changed only in the length of a lone one: the current
	 * table takes the length when it holds that segment alone, else a new
	 * table is built (under the list lock). */
	void publishLength ();
	static void merge (std::vector<Seg>& values);
	/** The segments over the stream must lie inside it; a lone one is
	 * shortened to it (changed then). */
	static bool fitToStream (std::vector<Seg>& values, AudioStream* stream, bool& changed);
	static int64 totalLength (const std::vector<Seg>& values);
	/** The loaded lists, checked: segments name listed streams, follow each
	 * other from 0 and have no negative sizes. */
	bool adoptLoaded (CmLinkedList& loadedStreams, CmLinkedList& loadedSegments);
	AudioStream* primaryOfTable () const;
	/** fn on the primary stream while the current table holds it, else the fallback. */
	template <class Fn, class T> T withPrimary (Fn fn, T fallback) const
	{
		Table* t = acquireTable ();
		T result = t->streams.empty () ? fallback : fn (t->streams.front ());
		t->release ();
		return result;
	}
};

/** The sample stream of a cluster: one accessor per stream (in the
 * cluster's format) and its own copy of the segments taken at opening. A
 * stream opened for writing follows the live list instead. One thread at a
 * time. */
class AudioClusterAccessStream : public AudioAccessStream
{
public:
	/** Opens the accessors (any thread). */
	AudioClusterAccessStream (AudioCluster* cluster, int32 mode);
	/** Over one accessor it takes over (a stream being created). */
	AudioClusterAccessStream (AudioCluster* cluster, AudioAccessor* accessor, int32 mode);
	~AudioClusterAccessStream () override;

	/** Silence before the first frame and after the last segment; a short
	 * read is accepted from the last segment only (which then ends there). */
	int32 read (int32 count, void* buffer) override;
	/** Appends to the last segment through the first accessor (null buffer:
	 * silence). */
	int32 write (int32 count, const void* buffer) override;
	int64 seek (int64 frame) override;
	int64 tell () override { return position; }
	/** Closes every accessor. */
	bool close () override;

	bool hasFailed () const { return failed; }

private:
	AudioCluster* cluster;
	AudioCluster::Table* table = nullptr;
	std::vector<AudioAccessor*> accessors; ///< per table stream; null when not opened
	std::vector<AudioCluster::Piece> pieces;
	int64 position = 0;
	int32 frameSize = 0; ///< the cluster's, at the opening
	uint8 silence = 0;
	bool writing;
	bool failed = false;

	void takeFormat ();
	void closeAccessors ();
	AudioAccessor* accessorFor (AudioStream* stream) const;
};
