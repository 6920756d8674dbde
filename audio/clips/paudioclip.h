// The audio clip: the media descriptor of one piece of audio in the pool.
// Every recorded take, imported file and processed copy becomes a clip; audio
// events play clips, never files. The clip owns its audio as a cluster over
// one or more files, its waveform image and its audio edit history, keeps the
// clip-level musical and editing settings as media attributes and the events
// inside the clip (markers, regions, hit points) as its children.
#pragma once

#include "audio/clips/pmediadescriptor.h"
#include "audioformats/streams/iaudioclip.h"
#include "transport/time/ttimedomain.h"

class AudioCluster;
class AudioFile;
class AudioStream;
class FFileType;
class FNPath;
class IAudioStream;
class MEvent;
class MRoot;
class PAudioEditHistory;
class PAudioImage;
class PAudioSlices;
class PMediaLongAttribCommand;
class UBitmap;
namespace Dovrel {
class IAttributes;
}

/** Main thread. Class version 4. */
class PAudioClip : public PMediaDescriptor, public IAudioClip
{
	DECLARE_FCLASS (PAudioClip, PMediaDescriptor)
public:
	const MetaClass* getClassInfo () const override { return &metaClass; }
	PAudioClip* clone () const override { return new PAudioClip (*this); }

	/** Change flags of the clip that views and commands read. */
	enum Changes : uint32
	{
		kRangeChanged = 0x400,
		kRangeReplaced = 0x4400,
		kChildrenChanged = 0x800,
		kImageChanged = 0x10002,
	};

	/** No content yet. */
	PAudioClip ();
	/** Over a stream (a new cluster around it), domain samples at its rate. */
	explicit PAudioClip (AudioStream* stream);
	/** Over a path: a cluster over an audio file there. */
	explicit PAudioClip (FPath* path);
	/** The cluster cloned, a new edit history, the image's peaks copied. */
	PAudioClip (const PAudioClip& other);
	~PAudioClip () override;
	PAudioClip& operator= (const PAudioClip&) = delete;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PMediaDescriptor::addRef (); }
	uint32 release () override { return PMediaDescriptor::release (); }

	void onChangeDone (int32 message) override;
	bool isEqual (const CmObject* other) const override;
	void updateFrom (CmObject* sender, int32 message) override;
	/** The descriptor, the cluster object, the edit history ("AUID" made just
	 * before from the files' material IDs). */
	bool store (FArchive& archive) override;
	/** Version 0 skips an old path object, version 2 reads a float and the
	 * slices; the files take back their material IDs. */
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	void setRoot (MRootLink* newRoot) override;
	/** An MAudioClipAccessor over the children in the mode, without filter. */
	MAccessor* newAccessor (uint32 mode) override;

	// descriptor operations
	FPath* getContentPath (int32 index) const override;
	int32 countFiles () override;
	bool removeFile (bool toTrash) override;
	/** The content file takes the name (the clip's name follows), then the
	 * peak file takes the name that goes with it. */
	bool renameFile (const String& newName) override;
	bool isModified () const override;
	/** The edit history's steps relocate their undo material's files. */
	void applyToEditHistory (const std::vector<const FNPathMapper*>& mappers, bool force) override;
	bool isCompound () override { return isVirtual (); }
	void setPool (CmObject* newPool) override;
	int64 getFrameCount () override;
	float getSampleRate () override;
	void setOriginTime (double seconds) override;
	bool getDateText (String& text) override;

	// content
	AudioCluster* getCluster () const { return cluster; }
	/** The cluster's primary audio file when there is one. */
	AudioFile* getPlainFile () const;
	/** Whether the plain file is being finished on another thread (a split's
	 * old take on the take worker, from its hand-over until the worker let go
	 * of it: milliseconds, longer on a slow or refusing disk). Meanwhile the
	 * clip's edits of the file (origin time, loop, sync point, root key,
	 * slices, metadata) stay in the clip, which answers them, and go into
	 * the file at the "PostRecord" that follows the release (or at the next
	 * such edit after it); a rename, a move or a removal of the file waits
	 * for the release. */
	bool isFileFinishingElsewhere () const;
	/** How long a rename, move or removal waits for that release. */
	static constexpr int32 kFileReleaseWaitMs = 3000;
	/** Waits up to ms for the plain file to be let go of (the main thread
	 * stands meanwhile; the worker needs nothing of it), then writes the
	 * edits held back; false when it is still being finished. */
	bool waitForFileRelease (int32 ms);
	/** A header edit of the plain file (origin time, loop, sync point,
	 * slices) that the disk refused is written again now, and so is an edit
	 * of the file's attributes made outside the clip that only marked its
	 * header (getFileAttributes, a setter of the file); the clip tries it
	 * as the project is saved (store) and closed (its end) too. False while
	 * it is still owed. */
	bool writeOwedHeader ();
	/** index -1: the cluster opens; n: the n-th file is there and covers its
	 * segments (a lone segment shortened). */
	bool isFileAvailable (int32 index);
	bool isVirtual () const;
	/** Relocation: the content (index 0) or the index-th file takes the path. */
	bool setPath (FPath* newPath, int32 index);
	/** New audio: keepTiming scales the children by the new rate's factor. */
	bool setStream (AudioStream* stream, bool keepTiming);
	/** Takes over the caller's reference. */
	void setCluster (AudioCluster* newCluster);
	/** A clip of frames from start (count < 0: all), or over the stream. */
	PAudioClip* createClip (int64 start, int64 count, AudioStream* stream);
	void copySettingsFrom (PAudioClip& source, bool whole);
	void refreshFromFile ();
	void setRateFactor (double factor);
	/** Rewrites the metadata chunks of the clip's file; true without a
	 * file (nothing to write), false when the rewrite failed. */
	bool writeFileMetadata ();
	/** A file whose frame count changed under the clip (a take that grew,
	 * a file cut by another program): the first segment follows it, and the
	 * clip marks its content changed (flags 0x403) and tells its views, the
	 * image drawing the new range. True when the length changed. */
	bool checkFrameCount ();
	/** The plain file's media attributes (no reference added), else null. */
	Dovrel::IAttributes* getFileAttributes ();
	/** Once for every registered audio file type, in the registry's order. */
	void visitFileTypes (void (*visit) (FFileType* type, void* context), void* context);

	// clip attributes
	/** "TestConstraints" (object "Action"): what is placed in frames of the
	 * audio follows the action's audio command of this clip (see
	 * audio/clips/paudioclipfollowup.cpp); false without an action.
	 * "PostRecord": onPostRecord, true. */
	int32 handleMessage (FMessage* message) override;
	/** After a take into the clip's file: its availability is tested anew,
	 * and the waveform image brings its peaks up to the finished file
	 * (kImageChanged and a change notice when it has peaks); edits held back
	 * while the file was finished elsewhere go into it first. Main thread. */
	void onPostRecord ();
	int64 getSyncPoint ();
	void setSyncPoint (int64 frame);
	/** The undoable change of "SyncPoint" to the frame (the caller's
	 * reference). */
	PMediaLongAttribCommand* createSyncPointCommand (int64 frame);
	bool writeSyncPointToFile ();
	void syncPointFromMarker ();
	int32 getRootKey ();
	void setRootKey (int32 key);
	void setCheckMusicalMode (bool on);
	bool isCheckMusicalMode ();
	void setTransposeLock (bool on);
	bool hasTransposeLock ();
	bool getDirtyRange (int64& left, int64& length);
	void extendDirtyRange (int64 left, int64 right);
	MEvent* getDirtyEvent ();
	void markEventDirty (MEvent* event);
	void getLoopRange (int64& left, int64& right);
	int64 getLoopLength ();
	bool setLoopRange (int64 left, int64 right);
	/** Whether the clip carries a loop range of its own ("LoopLeft" or
	 * "LoopRight"; a file that keeps loops: its first loop). */
	bool hasOwnLoopRange ();
	/** Takes a loop range of the clip's own away again; a file that keeps
	 * loops keeps its loop (it answers the whole file once it is gone). */
	void removeOwnLoopRange ();
	/** The slices held, else those the file holds (kept then); null when none. */
	PAudioSlices* getSlices ();
	/** Takes over the caller's reference (or null). */
	void setSlices (PAudioSlices* slices);
	void getQuantization (int32& grid, double& swing);
	void setQuantization (int32 grid, double swing);
	/** A clip keeps no beat count of its own: 0 and 0; setting does nothing. */
	void getBeats (int32& beats, int32& bars) const { beats = bars = 0; }
	void setBeats (int32 beats, int32 bars) {}
	int32 getEditHistoryCount () const;
	void clearEditHistory ();
	PAudioEditHistory* getEditHistory () const { return editHistory; }
	bool isFileUsable ();
	bool isFileWritable ();
	bool hasPlainFile ();
	int32 getSampleSize ();
	int32 getChannelCount ();
	bool isMusicalMode () const { return getDomain ().getType () == TTimeDomain::kTicks; }
	bool isAvailableAndUnmodified ();
	const TTimeDomain& getTimeDomain ();
	const TTimeDomain& getSampleDomain ();

	// waveform image and texts
	/** "Images" inside the base folder, else the owner's working folder
	 * (created when missing); null without one. */
	FNPath* getImagesFolder (FPath* base = nullptr);
	/** The cluster's peak path in the images folder (the caller's reference). */
	FNPath* getPeakPath ();
	bool createImage (FPath* previousAudioPath = nullptr);
	void setImage (PAudioImage* image);
	PAudioImage* getWaveformImage (bool create);
	bool rebuildImage ();
	bool onRangeReplaced (int64 start, int64 count);
	bool onRangeChanged (int64 start, int64 count);
	bool storeImage (FArchive& archive);
	bool loadImage (FArchive& archive);
	void closeImage ();
	/** The pool cache record of the clip: its peak data (storeImage,
	 * loadImage, closeImage). */
	bool storeCache (FArchive& archive) override { return storeImage (archive); }
	bool loadCache (FArchive& archive) override { return loadImage (archive); }
	void releaseCache () override { closeImage (); }
	/** "RexFile", "SliceFile" or "AudioClip": the skin bitmap of the clip. */
	const char8* getIconName ();
	/** That skin bitmap, shared by all clips (borrowed); null outside the
	 * start-up and shut-down hooks "PAudioClip". */
	UBitmap* getIcon ();
	/** The hooks' work: the three shared skin bitmaps made, and released. */
	static bool loadIcons ();
	static bool releaseIcons ();
	bool getFormatText (String& text);
	bool getFileTypeText (String& text);
	bool getDescriptionText (String& text);

	// IAudioClip
	IAudioStream* getAudioStream () override;
	bool replaceStream (FUnknown* stream) override;
	FUnknown* getImage () override;
	double getTempo () override { return 120; }
	void reservedA () override {}
	tresult getSignature (int32& numerator, int32& denominator) override;
	void reservedB () override {}
	tresult replaceAudio (FUnknown* edit, int32 mode, int64 start, int64 length, FUnknown* source) override;

private:
	PAudioImage* image = nullptr;
	AudioCluster* cluster = nullptr;
	PAudioEditHistory* editHistory;
	TTimeDomain sampleDomain;
	/** The edits of the plain file held back while it was finished
	 * elsewhere (isFileFinishingElsewhere), written once it is back. */
	enum HeldEdits : uint32
	{
		kHeldOrigin = 0x01,
		kHeldLoop = 0x02,
		kHeldSyncPoint = 0x04,
		kHeldRootKey = 0x08,
		kHeldSlices = 0x10,
		kHeldMetadata = 0x20,
	};
	uint32 heldEdits = 0;
	/** A header edit the disk refused: written by writeOwedHeader. */
	bool headerOwed = false;
	/** The loop range held for a file that keeps loops. */
	int64 heldLoopLeft = 0;
	int64 heldLoopRight = 0;

	/** The plain file when this thread may write into it now. While it is
	 * finished elsewhere: null, and the edit is noted as held. Edits held
	 * before are written first once it is back. A file held read-only:
	 * null, nothing held (the edit stays the clip's). */
	AudioFile* fileToWrite (uint32 edit);
	/** Writes the held edits from the clip's values (the file is back). */
	void writeHeldEdits ();
	/** False when the file states that origin already. */
	bool writeOriginToFile (AudioFile& file, double seconds);
	/** The file's dirty header written now (not while it is recorded), and
	 * the finished peak file's record of it refreshed; refused by the disk,
	 * it stays owed (headerOwed). */
	void rewriteHeader (AudioFile& file);
	/** False when the file took no new range (setLoopRange's answer). */
	bool writeLoopToFile (AudioFile& file, int64 left, int64 right);
	void writeSlicesToFile (AudioFile& file, PAudioSlices* slices);

	/** An attribute that counts by being there: 1 when on, gone when off. */
	void setMark (const char8* key, bool on);

	/** The project the clip belongs to, or null. */
	MRoot* ownerRoot () const;
	double projectRate () const;
	void removeChildren ();
	void applyMaterialIDs ();
	bool rangeUpdate (int64 start, int64 count, bool replaced);
};
