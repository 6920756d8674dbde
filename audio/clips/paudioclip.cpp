/*
 * Wraps the audio content of a project clip: a cluster of audio files, the peak image drawn from
 * it, a history of edits, and attributes such as sync point, loop, root key and slices. Edits that
 * belong in the audio file's header pass through fileToWrite, which hands out the first file, or
 * notes the edit in heldEdits while another thread still finishes that file. Held edits go in with
 * the next write or wait that finds the file free, and a header the disk refused stays marked in
 * headerOwed until writeOwedHeader succeeds. The cluster has to be in place before anything is
 * read from the file or an image is made.
 */
#include "audio/clips/paudioclip.h"

#include "devices/media/fcategorytree.h"

#include "audio/clips/audioutilities.h"

#include "audio/commands/paudiocommand.h"
#include "model/commands/pprojectedit.h"

#include "audio/clips/paudioclipviews.h"
#include "audio/clips/paudioedithistory.h"
#include "audio/clips/paudioimage.h"
#include "audio/clips/pmediaattribcommand.h"
#include "audio/clips/paudioslices.h"
#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiofilehandler.h"
#include "audioformats/files/audioimagefile.h"
#include "audio/files/broadcastattrcontroller.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audiocluster.h"
#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fthread.h"
#include "core/onetimeprocedure.h"
#include "objects/tarray.h"
#include "core/textcodec.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommand.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "objects/cmdate.h"
#include "objects/cmtime.h"
#include "storage/archiveobjects.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "transport/time/ttime.h"
#include "values/interfaceservices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <unistd.h>

MetaClass PAudioClip::metaClass (
    "PAudioClip", [] () -> FUnknown* { return static_cast<FObject*> (new PAudioClip); }, nullptr,
    &PMediaDescriptor::metaClass, 4);

namespace {

using IteratorPtr = std::unique_ptr<CmIterator>;

// The nameless record: a default clip handed out by its IAudioClip face.
FUnknown* createClipFace ()
{
	// Returns the IAudioClip face, where the named record above returns the FObject face. Both
	// make the same default clip, but the two FUnknown pointers may differ in address.
	return static_cast<IAudioClip*> (new PAudioClip);
}
MetaClass clipFaceRecord (nullptr, createClipFace, IAudioClip::iid.toTUID (), nullptr, 0);

// Bit in getChanges that setRoot tests to decide whether the clip's users are told to adjust their
// time domain.
constexpr uint32 kAdjustTimeDomain = 0x100000;

Dovrel::IAttributes* attributesOf (AudioFile* file)
{
	return file ? static_cast<Dovrel::IAttributes*> (&file->getAttributes ()) : nullptr;
}

} // namespace

//------------------------------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------------------------------

PAudioClip::PAudioClip () : editHistory (new PAudioEditHistory (this)), sampleDomain (TTimeDomain::kSamples, 44100)
{
	setFlags (0x80, true);
}

PAudioClip::PAudioClip (AudioStream* stream)
: PMediaDescriptor (stream ? stream->getStreamPath () : nullptr), editHistory (new PAudioEditHistory (this))
{
	// The cluster comes first: refreshFromFile reaches the file through it and would find nothing
	// to read without it.
	cluster = new AudioCluster (stream);
	float rate = stream ? stream->getSampleRate () : 44100.f;
	setDomain (TTimeDomain (TTimeDomain::kSamples, rate));
	sampleDomain = getDomain ();
	refreshFromFile ();
	setFlags (0x80, true);
}

PAudioClip::PAudioClip (FPath* path)
: PMediaDescriptor (path), editHistory (new PAudioEditHistory (this)), sampleDomain (TTimeDomain::kSamples, 44100)
{
	cluster = new AudioCluster (path, false);
	// The domain starts at 44100 and is replaced below by the rate of the first file. A path whose
	// cluster has no file leaves the clip at 44100.
	setDomain (sampleDomain);
	setFlags (0x80, true);
	if (AudioFile* file = cluster->getFirstFile ())
	{
		setDomain (TTimeDomain (TTimeDomain::kSamples, file->getSampleRate ()));
		sampleDomain = getDomain ();
		refreshFromFile ();
	}
}

// The copy gets its own cluster and a new, empty edit history, as the old steps belong to the
// other clip. The image is rebuilt over the cloned cluster with the peaks copied in, so the two
// clips don't share an image.
PAudioClip::PAudioClip (const PAudioClip& other)
: PMediaDescriptor (other), IAudioClip (), editHistory (new PAudioEditHistory (this)), sampleDomain (other.sampleDomain)
{
	cluster = other.cluster ? other.cluster->clone () : nullptr;
	if (other.image && cluster)
	{
		IPtr<FNPath> peakPath = adoptPtr (other.image->getPeakPath () ? new FNPath (*other.image->getPeakPath ())
		                                                              : nullptr);
		image = new PAudioImage (cluster, peakPath.get (), 0);
		image->copyPeaksFrom (*other.image);
		image->addDependent (this);
	}
	setFlags (0x80, true);
}

PAudioClip::~PAudioClip ()
{
	// A header edit the disk refused goes in as the project closes.
	writeOwedHeader ();
	// These releases follow the owed header write, which still reaches through the cluster to the
	// file and through the image to its peak file.
	editHistory->release ();
	if (image)
	{
		// The clip is taken off as a dependent before its reference goes. If someone else still
		// holds the image, a later change would otherwise call into a destroyed clip.
		image->removeDependent (this);
		image->release ();
	}
	if (cluster)
		cluster->release ();
}

tresult PAudioClip::queryInterface (const TUID iid, void** obj)
{
	if (IAudioClip::iid.equals (iid))
	{
		// The pointer handed out carries a reference of its own, which the caller has to release.
		addRef ();
		*obj = static_cast<IAudioClip*> (this);
		return kResultOk;
	}
	return PMediaDescriptor::queryInterface (iid, obj);
}

// The first file stands for the whole clip in the header edits and most file queries here, even
// when the cluster has several. Null means no cluster or a cluster without files, so callers have
// to check it.
AudioFile* PAudioClip::getPlainFile () const
{
	return cluster ? cluster->getFirstFile () : nullptr;
}

bool PAudioClip::isFileFinishingElsewhere () const
{
	AudioFile* file = getPlainFile ();
	return file && file->isFinishingElsewhere ();
}

// Polls about once a millisecond and gives up after ms sleeps. With ms at 2 and a busy file it
// checks, sleeps, checks, sleeps, checks a third time and returns false; with 0 it answers at
// once. No file counts as released.
bool PAudioClip::waitForFileRelease (int32 ms)
{
	// The worker finishes a header in moments; it needs nothing of this
	// thread meanwhile, so standing here cannot hold it up.
	for (int32 waited = 0; isFileFinishingElsewhere (); waited++)
	{
		if (waited >= ms)
			return false;
		FThread::sleep (1);
	}
	// The file is free now, so edits held back for it go in before the caller renames, moves or
	// removes it.
	if (heldEdits)
		writeHeldEdits ();
	return true;
}

// Gives the file only if its header may be written now. On null the caller keeps the value in the
// clip: for a busy file the bit is noted and writeHeldEdits later fetches the value from the clip,
// while for a read-only file nothing is noted. Each caller passes the one bit that names its edit.
AudioFile* PAudioClip::fileToWrite (uint32 edit)
{
	AudioFile* file = getPlainFile ();
	if (!file)
		return nullptr;
	// A file held read-only (a format that cannot write it, or a take
	// placed as it is) keeps its header: the edit stays the clip's own.
	if (file->isReadOnly ())
		return nullptr;
	// Written now, the edit would go in beside the worker's header read
	// (and could be lost from the header): the clip keeps it until then.
	if (file->isFinishingElsewhere ())
	{
		heldEdits |= edit;
		return nullptr;
	}
	// Older held edits go in first, so that the caller's newer value is written after them and
	// wins.
	if (heldEdits)
		writeHeldEdits ();
	return file;
}

void PAudioClip::writeHeldEdits ()
{
	AudioFile* file = getPlainFile ();
	// The bits are cleared before anything is written. writeSyncPointToFile below calls
	// fileToWrite again, which would come back here without end if they were still set. Should the
	// file turn busy again at that point, the sync point's bit is simply set anew.
	const uint32 edits = std::exchange (heldEdits, 0u);
	if (!file || !edits)
		return;
	if (edits & kHeldOrigin)
		writeOriginToFile (*file, originTime);
	if (edits & kHeldLoop)
		writeLoopToFile (*file, heldLoopLeft, heldLoopRight);
	if (edits & kHeldSyncPoint)
		writeSyncPointToFile ();
	if (edits & kHeldRootKey)
		if (FStringIDAttribute* key = findAttribute ("RootKey"); key && key->getKind () == FAttributeValue::kInteger)
			file->setIntAttribute ("MusicalRootKey", key->getInt (), false);
	if (edits & kHeldSlices)
		writeSlicesToFile (*file, FCast<PAudioSlices> (getObject ("RexAttribute")));
	// Into the header as each edit alone would have put it.
	if (edits & kHeldRootKey)
		rewriteHeader (*file);
	if (edits & kHeldMetadata)
		file->writeMetadataChunks ();
}

// Null as long as the clip has no root link, or when the root event is not an MRoot. Callers have
// to cope with both.
MRoot* PAudioClip::ownerRoot () const
{
	MRootLink* link = getRoot ();
	MEvent* rootEvent = link ? link->getRootEvent () : nullptr;
	return rootEvent ? FCast<MRoot> (rootEvent) : nullptr;
}

// The project's rate goes before the content's own, and 44100 stands in when there is neither.
double PAudioClip::projectRate () const
{
	if (MRoot* root = ownerRoot ())
		return root->getSampleRate ();
	return cluster ? cluster->getSampleRate () : 44100.0;
}

// The domain is brought up to date when asked for, not when the project rate changes, so this
// getter can change the clip. A clip made from a 48000 Hz file and placed in a 44100 Hz project
// answers samples at 44100. A domain in ticks does not depend on the rate and is left as it is.
const TTimeDomain& PAudioClip::getTimeDomain ()
{
	if (getDomain ().getType () != TTimeDomain::kTicks)
	{
		TTimeDomain samples (TTimeDomain::kSamples, projectRate ());
		if (!samples.sameUnit (getDomain ()))
			setDomain (samples);
	}
	return getDomain ();
}

// Unlike getTimeDomain this answers samples even for a clip whose own domain is ticks.
const TTimeDomain& PAudioClip::getSampleDomain ()
{
	TTimeDomain samples (TTimeDomain::kSamples, projectRate ());
	if (!samples.sameUnit (sampleDomain))
		sampleDomain = samples;
	return sampleDomain;
}

void PAudioClip::setRoot (MRootLink* newRoot)
{
	if (newRoot == getRoot ())
		return;
	removeAttribute ("CheckMusicalMode");
	// Read before the base class takes the new root, so the decision rests on the change bits as
	// they stood beforehand. The users are told afterwards, when getRoot already answers the new
	// root.
	bool adjust = (getChanges () & kAdjustTimeDomain) != 0;
	PMediaDescriptor::setRoot (newRoot);
	if (!adjust)
		return;
	IteratorPtr it (getUsers ().newIterator ());
	while (!it->done ())
		if (CmObject* user = it->next ())
		{
			auto message = adoptPtr (new FMessage ("AdjustTimeDomain"));
			user->handleMessage (message.get ());
		}
}

MAccessor* PAudioClip::newAccessor (uint32 mode)
{
	return new MAudioClipAccessor (this, mode);
}

void PAudioClip::onChangeDone (int32 message)
{
	PMediaDescriptor::onChangeDone (message);
	// The dirty marks describe one round of changes. Left in place, extendDirtyRange would merge
	// the next edit into this range, and markEventDirty would take the next event for a second
	// one.
	removeAttribute ("DirtyLeft");
	removeAttribute ("DirtyRight");
	removeAttribute ("DirtyEvent");
}

bool PAudioClip::isEqual (const CmObject* other) const
{
	auto* clip = other ? FCast<PAudioClip> (const_cast<CmObject*> (other)) : nullptr;
	if (!clip || !PMediaDescriptor::isEqual (other))
		return false;
	// Two clips without content are not equal, even if their descriptors match.
	return cluster && clip->cluster && cluster->isEqual (clip->cluster);
}

void PAudioClip::updateFrom (CmObject* sender, int32 message)
{
	// A change of the peak image is passed on as a change of the clip, so that whoever watches the
	// clip need not watch the image as well.
	if (sender && sender == image)
	{
		markChanged (kImageChanged);
		notifyChanged ();
		return;
	}
	PMediaDescriptor::updateFrom (sender, message);
}

//------------------------------------------------------------------------------------------------
// Persistence
//------------------------------------------------------------------------------------------------

bool PAudioClip::store (FArchive& archive)
{
	// Saved, the project states the clip's edits: so does the file.
	writeOwedHeader ();
	// The files' IDs travel as a temporary attribute that exists just while the base class stores.
	// A file without an ID adds an empty string, because applyMaterialIDs pairs IDs and files by
	// position. If no file has one, the set is released here, as nothing has taken it over.
	bool anyID = false;
	auto* ids = new FAttributes;
	for (int32 i = 0; cluster && cluster->getFile (i); i++)
	{
		const char8* id = cluster->getFile (i)->getUMID ();
		anyID = anyID || id;
		ids->addString8 ("UID", id ? id : "");
	}
	if (anyID)
		setAttributeObject ("AUID", ids, CmContainer::kOwns);
	else
	{
		ids->release ();
		removeAttribute ("AUID");
	}
	bool ok = PMediaDescriptor::store (archive);
	removeAttribute ("AUID");
	// Descriptor, cluster, edit history: load reads them in this same order, so a change here has
	// to be matched there.
	ok = ok && archive.writeObject (cluster);
	ok = ok && editHistory->store (archive);
	return ok && archive.checkStatus () == 0;
}

// Hands the stored IDs back to the files in cluster order and then drops the attribute. With "A",
// "" and "C" for three files, the second is passed over and the third still gets "C". When the IDs
// run out, the remaining files stay as they are.
void PAudioClip::applyMaterialIDs ()
{
	auto* ids = FCast<FAttributes> (getObject ("AUID"));
	if (ids && cluster)
	{
		String id;
		for (int32 i = 0; AudioFile* file = cluster->getFile (i); i++)
		{
			if (!ids->nextString ("UID", id))
				break;
			String narrow (id);
			if (narrow.isWide ())
				narrow.toMultiByte ();
			if (narrow.text8 () && narrow.length () > 0)
			{
				// The file takes back its ID without counting as changed.
				bool dirty = file->hasStateFlag (AudioFile::kHeaderDirty);
				file->setUMIDIfMissing (narrow.text8 ());
				file->setStateFlag (AudioFile::kHeaderDirty, dirty);
			}
		}
	}
	removeAttribute ("AUID");
}

bool PAudioClip::load (FArchive& archive)
{
	if (!PMediaDescriptor::load (archive))
		return false;
	int32 version = archive.getVersion ();
	// The object read belongs to this method: a cluster is kept as the clip's own, anything else
	// is released and the load fails.
	CmObject* object = archive.readObject ("AudioCluster");
	auto* loaded = object ? FCast<AudioCluster> (object) : nullptr;
	if (!loaded)
	{
		if (object)
			object->release ();
		return false;
	}
	if (cluster)
		cluster->release ();
	cluster = loaded;
	if (archive.checkStatus () != 0)
		return false;
	// Version 0 has a path between the cluster and the edit history. It is read and thrown away to
	// bring the archive to the place where the history starts.
	if (version == 0)
		if (CmObject* oldPath = archive.readObject ("FNPath"))
			oldPath->release ();
	if (!editHistory->load (archive))
		return false;
	// Version 2 has a float and possibly a slice list after the history. The float is skipped, and
	// the slices become the attribute that getSlices looks up.
	if (version == 2)
	{
		float unused = 0;
		archive.getStream ()->readFloat (unused);
		if (CmObject* slices = archive.readObject ("PAudioSlices"))
			setAttributeObject ("RexAttribute", slices, CmContainer::kOwns);
	}
	// Both steps need what was loaded above: the IDs need the attribute and the cluster's files,
	// and the sync point needs the clip's child events.
	applyMaterialIDs ();
	syncPointFromMarker ();
	return archive.checkStatus () == 0;
}

bool PAudioClip::storeAttributes (FAttributes& attributes)
{
	writeOwedHeader ();
	bool ok = PMediaDescriptor::storeAttributes (attributes);
	if (cluster)
		attributes.setObject ("Cluster", cluster, false);
	bool anyID = false;
	for (int32 i = 0; cluster && cluster->getFile (i); i++)
		anyID = anyID || cluster->getFile (i)->getUMID ();
	// As soon as one file has an ID, every file gets an entry, empty if need be, so that the order
	// alone tells which ID belongs to which file.
	for (int32 i = 0; anyID && cluster->getFile (i); i++)
	{
		const char8* id = cluster->getFile (i)->getUMID ();
		attributes.addString8 ("UID", id ? id : "");
	}
	return ok;
}

bool PAudioClip::loadAttributes (FAttributes& attributes)
{
	PMediaDescriptor::loadAttributes (attributes);
	auto* loaded = FCast<AudioCluster> (attributes.getObject ("Cluster", "AudioCluster"));
	if (!loaded)
		return false;
	if (cluster)
		cluster->release ();
	cluster = loaded;
	// The IDs are gathered into the same attribute that store uses, so that applyMaterialIDs
	// serves both ways of loading.
	auto* ids = new FAttributes;
	String id;
	while (attributes.nextString ("UID", id))
	{
		id.toWideString ();
		ids->addString ("UID", id.text16 ());
	}
	setAttributeObject ("AUID", ids, CmContainer::kOwns);
	applyMaterialIDs ();
	syncPointFromMarker ();
	return true;
}

//------------------------------------------------------------------------------------------------
// Descriptor operations
//------------------------------------------------------------------------------------------------

FPath* PAudioClip::getContentPath (int32 index) const
{
	// Index 0 is the descriptor's own path, which is there even without a cluster; higher indexes
	// ask the cluster's files.
	if (index == 0)
		return path;
	AudioFile* file = cluster ? cluster->getFile (index) : nullptr;
	return file ? file->getStreamPath () : nullptr;
}

int32 PAudioClip::countFiles ()
{
	// Without a cluster the count is still one, for the clip's own path at index 0.
	return cluster ? cluster->countFiles () : 1;
}

bool PAudioClip::isFileAvailable (int32 index)
{
	if (!cluster)
		return false;
	// A negative index asks for the content as a whole and tries to open it, while 0 and up check
	// a single file.
	if (index < 0)
		return cluster->open ();
	return cluster->checkFile (index);
}

bool PAudioClip::removeFile (bool toTrash)
{
	// Not from under the worker still finishing it.
	if (!waitForFileRelease (kFileReleaseWaitMs))
		return false;
	// The image is closed before its peak files are removed, so that it does not hold them open.
	// The content path is cleared last, and stays if the cluster could not remove the audio.
	if (image)
	{
		image->close ();
		if (AudioImageFile* peaks = image->getPeakFile ())
			peaks->removeFiles ();
	}
	if (cluster && !cluster->removeFile (toTrash))
		return false;
	setContent (nullptr, 0);
	return true;
}

bool PAudioClip::renameFile (const String& newName)
{
	// The worker still finishing the file reads its path (a header it cannot
	// write is tried again from there): the rename comes once it let go.
	if (!waitForFileRelease (kFileReleaseWaitMs) || !PMediaDescriptor::renameFile (newName))
		return false;
	// The file object reads through its own path: it follows the content.
	AudioFile* file = getPlainFile ();
	auto* native = path ? FCast<FNPath> (path) : nullptr;
	if (file && native && file->getStreamPath () != path)
		file->setPath (native);
	if (image && !isVirtual () && image->getPeakFile ())
		image->getPeakFile ()->renameStoredToMatch ();
	return true;
}

bool PAudioClip::isModified () const
{
	return cluster && cluster->isModified ();
}

void PAudioClip::applyToEditHistory (const std::vector<const FNPathMapper*>& mappers, bool force)
{
	if (editHistory)
		editHistory->relocateFiles (mappers, force);
}

bool PAudioClip::isVirtual () const
{
	// Virtual means that the audio is not exactly one whole file, and a clip without a cluster
	// counts as virtual too. The peaks of such a clip can be kept in the archive (storeImage) and
	// its peak file is not renamed along with the audio.
	return !cluster || !cluster->isWholeFile ();
}

void PAudioClip::setPool (CmObject* newPool)
{
	if (newPool == pool)
		return;
	PMediaDescriptor::setPool (newPool);
	createImage ();
}

int64 PAudioClip::getFrameCount ()
{
	return cluster ? cluster->getFrameCount () : 0;
}

// Without a cluster the clip answers fixed values here and in the getters beside it: 44100 Hz, 16
// bits, one channel and no frames.
float PAudioClip::getSampleRate ()
{
	return cluster ? cluster->getSampleRate () : 44100.f;
}

int32 PAudioClip::getSampleSize ()
{
	return cluster ? cluster->getSampleSize () : 16;
}

int32 PAudioClip::getChannelCount ()
{
	return cluster ? cluster->getChannelCount () : 1;
}

void PAudioClip::setOriginTime (double seconds)
{
	AudioFile* file = getPlainFile ();
	if (!file)
	{
		if (seconds != originTime)
			PMediaDescriptor::setOriginTime (seconds);
		return;
	}
	AudioFile* writable = fileToWrite (kHeldOrigin);
	// With a writable file, the value in its header decides whether anything changes, and an equal
	// one ends the call. With a held or read-only file the clip's own originTime is compared
	// instead. The new value then goes into the clip, where writeHeldEdits finds it later.
	if (writable ? !writeOriginToFile (*writable, seconds) : seconds == originTime)
		return;
	PMediaDescriptor::setOriginTime (seconds);
}

bool PAudioClip::writeOriginToFile (AudioFile& file, double seconds)
{
	// The header holds the time converted for the file's sample rate, so the comparison is made
	// with the converted value. refreshFromFile converts the other way.
	double inFile = rescaleTimeOfDay (file.getSampleRate (), seconds);
	double stored = 0;
	if (file.getFloatAttribute ("AudioOriginTime", stored) && stored == inFile)
		return false;
	file.setFloatAttribute ("AudioOriginTime", inFile, true);
	rewriteHeader (file);
	return true;
}

void PAudioClip::rewriteHeader (AudioFile& file)
{
	// A file still being recorded is not rewritten here: its stream writes
	// the header as it closes.
	if (file.isModified ())
		return;
	file.finishIfDirty (false);
	// A header the disk refused (full) stays owed: the file's dirty mark
	// alone would be dropped by the next read stream (playback).
	headerOwed = file.hasStateFlag (AudioFile::kHeaderDirty);
	// The peak file's stored header follows only once the audio file's own header has gone in;
	// while that is still owed, writeOwedHeader does this step later.
	if (!headerOwed && image && image->getPeakFile ())
		image->getPeakFile ()->rewriteStoredHeader ();
}

bool PAudioClip::writeOwedHeader ()
{
	// Owed: a rewrite the disk refused. Marked only: an edit of the file's
	// attributes from outside the clip (its attribute set, a setter of the
	// file) that waits for a header write.
	AudioFile* file = getPlainFile ();
	// No file, or neither an owed rewrite nor a dirty mark: the comma expression clears headerOwed
	// and answers true, since nothing is left to write.
	if (!file || (!headerOwed && !file->hasStateFlag (AudioFile::kHeaderDirty)))
		return headerOwed = false, true;
	// Finished elsewhere or recorded: that header write comes first.
	if (file->isFinishingElsewhere () || file->isModified ())
		return false;
	// The file's attributes still hold the edit: the header is written
	// from them whatever its mark says.
	headerOwed = !file->finishIfDirty (true);
	if (!headerOwed && image && image->getPeakFile ())
		image->getPeakFile ()->rewriteStoredHeader ();
	return !headerOwed;
}

bool PAudioClip::getDateText (String& text)
{
	AudioFile* file = getPlainFile ();
	if (!file)
		return false;
	// The attributes come from the header, so it has to be read before the record date is asked
	// for. Without that date the base class supplies the text.
	file->ensureHeader ();
	int64 recorded = 0;
	if (file->getIntAttribute ("AudioRecordDate", recorded))
	{
		CmTime time;
		time.setValue (uint32 (recorded));
		return time.toDate ().formatLocalized (text, 0);
	}
	return PMediaDescriptor::getDateText (text);
}

//------------------------------------------------------------------------------------------------
// Content
//------------------------------------------------------------------------------------------------

void PAudioClip::removeChildren ()
{
	// Undo steps that name a child would put it back into audio it no longer
	// belongs to: they go with it.
	GActionProcessorBase* history = countChildren () > 0 ? MCommand::historyOf (ownerRoot ()) : nullptr;
	while (countChildren () > 0)
	{
		// Index 0 each time, because the children move up as one is taken out. A child that cannot
		// be fetched or removed ends the loop, which would otherwise run forever.
		MEvent* child = childAt (0);
		if (!child)
			break;
		if (history)
		{
			CmIdentityFilter filter (child);
			TArray<IPtr<FUnknown>> steps;
			// The steps are gathered first and removed afterwards, so the history is not changed
			// while it is being searched. The array holds a reference to each step until then.
			history->collectActions (&filter, steps);
			for (int32 i = 0; i < steps.count (); i++)
				if (auto* step = FCast<GAction> (asCmObject (steps.at (i).get ())))
					history->removeAction (step);
		}
		if (!removeChild (child))
			break;
		child->release ();
	}
}

void PAudioClip::refreshFromFile ()
{
	// The children go before the file is looked at, so they are gone even if it cannot be opened,
	// is still being recorded or has no frames. An attribute missing from the header leaves the
	// clip's present value alone.
	removeChildren ();
	AudioFile* file = getPlainFile ();
	if (!file || !file->open () || file->isModified () || file->getFrameCount () < 1)
		return;
	double origin = 0;
	if (file->getFloatAttribute ("AudioOriginTime", origin))
		originTime = rescaleTimeFromFileRate (file->getSampleRate (), origin);
	int64 syncPoint = 0;
	if (file->getIntAttribute ("AudioSyncpoint", syncPoint))
		setInt ("SyncPoint", syncPoint);
	if (const char8* id = file->getUMID ())
		setAssetOID (id);
	// A file whose category and instrument the category tree marks (drums,
	// loops, effects) keeps its pitch when the clip is transposed.
	if (FCategoryTree::instance ().isTransposeLocked (file->getMediaAttributes ()))
		setTransposeLock (true);
}

bool PAudioClip::setPath (FPath* newPath, int32 index)
{
	// A move of the file the worker still finishes waits as a rename does.
	if (!waitForFileRelease (kFileReleaseWaitMs))
		return false;
	// Asked before any path changes, as the answer helps decide below whether the file has to be
	// read again. Index 0 is turned into -1, which checks the whole content.
	bool wasAvailable = isFileAvailable (index > 0 ? index : -1);
	if (!cluster)
	{
		if (index != 0)
			return false;
		cluster = new AudioCluster (newPath, false);
	}
	// A further file of the cluster just gets its new path. The descriptor's own path, the
	// children and the image stay, since they hang on index 0.
	if (index > 0)
	{
		AudioFile* file = cluster->getFile (index);
		auto* native = newPath ? FCast<FNPath> (newPath) : nullptr;
		if (!file)
			return false;
		file->setPath (native);
		markChanged (0x3);
		notifyChanged ();
		return true;
	}
	FPath* old = path;
	if (newPath == old)
	{
		setContent (newPath, 0);
		return true;
	}
	// Holds the old path beyond setContent, which replaces it. It is still needed for the
	// comparison of the texts and for finding peaks made under the old path.
	IPtr<FPath> oldPath = IPtr<FPath>::share (old);
	if (!cluster->getStreamPath () || !newPath || !cluster->getStreamPath ()->isEqual (newPath))
		cluster->setPath (newPath);
	setContent (newPath, 0);
	auto* native = newPath ? FCast<FNPath> (newPath) : nullptr;
	if (!native)
		return true;
	String oldText, newText;
	if (oldPath)
		oldPath->getFullPath (oldText);
	native->getFullPath (newText);
	// The file is read again if there was no path before, if the text of the path differs, or if
	// the content was missing and the descriptor is not marked saved. If just the path object is
	// new and the audio was there already, children and image are kept.
	bool reread = !oldPath || oldText != newText || (!wasAvailable && !(descriptorFlags & kSaved));
	if (reread)
	{
		refreshFromFile ();
		if (image)
			setImage (nullptr);
	}
	else if (image && !isVirtual () && image->getPeakFile ())
		image->getPeakFile ()->renameStoredToMatch ();
	// Reached with no image when it was dropped above or was not there before. The old path lets
	// createImage look for peaks that belong to the audio's former place.
	if (!image)
		createImage (FCast<FNPath> (oldPath.get ()));
	markChanged (0x10003);
	notifyChanged ();
	return true;
}

bool PAudioClip::setStream (AudioStream* stream, bool keepTiming)
{
	// No stream is a failure; the cluster already in use is a success with nothing to do.
	if (!stream || stream == cluster)
		return stream != nullptr;
	editHistory->clear ();
	if (cluster)
		markChanged (0x3);
	setContent (stream->getStreamPath (), 0);
	double factor = 1;
	// Worked out while the old cluster is still there, as setCluster releases it. Going from 44100
	// to 48000 Hz gives about 1.0884, which moves a child from frame 44100 to 48000, so it stays
	// at one second.
	if (keepTiming && cluster && cluster->getSampleRate () > 0)
		factor = double (stream->getSampleRate ()) / cluster->getSampleRate ();
	else
	{
		removeChildren ();
		markChanged (kChildrenChanged);
	}
	// setCluster takes over one reference. A cluster passed in by the caller therefore gets an
	// extra one, while a newly made cluster already has its own.
	auto* newCluster = FCast<AudioCluster> (stream);
	if (newCluster)
		newCluster->addRef ();
	else
		newCluster = new AudioCluster (stream);
	setCluster (newCluster);
	if (!keepTiming)
		refreshFromFile ();
	else if (factor != 1)
	{
		setRateFactor (factor);
		markChanged (0x100);
	}
	setImage (nullptr);
	createImage ();
	markChanged (0x1400);
	notifyChanged ();
	return true;
}

// Uses up one reference of the caller, also when the cluster is the one already set. The clip's
// content path follows the new cluster.
void PAudioClip::setCluster (AudioCluster* newCluster)
{
	if (newCluster == cluster)
	{
		if (newCluster)
			newCluster->release (); // the caller's reference
		return;
	}
	if (cluster)
		cluster->release ();
	cluster = newCluster;
	setContent (cluster ? cluster->getStreamPath () : nullptr, 0);
	markChanged (0x3);
}

void PAudioClip::setRateFactor (double factor)
{
	// Steps recorded at the old rate would move events by the wrong amounts.
	if (MRoot* root = ownerRoot ())
		if (GActionProcessor* history = root->getActionProcessor ())
			history->clear ();
	// The clip's own edit history goes as well, since its steps count frames at the old rate.
	editHistory->clear ();
	IteratorPtr it (getUsers ().newIterator ());
	while (!it->done ())
		if (CmObject* user = it->next ())
		{
			auto message = adoptPtr (new FMessage ("Clip Rate Changed"));
			message->setFloat ("Factor", factor);
			user->handleMessage (message.get ());
		}
	if (countChildren () == 0)
		return;
	markChanged (kChildrenChanged);
	for (int32 i = 0; i < countChildren (); i++)
		if (MEvent* child = childAt (i))
		{
			child->setStart (child->getStart () * factor);
			// A length of zero or less is not scaled and stays as it is; just the start of such an
			// event moves.
			if (child->getLength () > 0)
				child->setLength (child->getLength () * factor);
		}
}

bool PAudioClip::checkFrameCount ()
{
	// False if the first segment already had the right length. After a real change the image
	// starts over, because its peaks cover the old length.
	if (!cluster || !cluster->syncFirstSegmentLength ())
		return false;
	markChanged (kRangeChanged | 0x3);
	if (image)
		image->restart ();
	notifyChanged ();
	return true;
}

Dovrel::IAttributes* PAudioClip::getFileAttributes ()
{
	AudioFile* file = getPlainFile ();
	return file ? &file->getAttributes () : nullptr;
}

void PAudioClip::visitFileTypes (void (*visit) (FFileType* type, void* context), void* context)
{
	if (!visit)
		return;
	for (int32 i = 0; FFileType* type = getAudioFileType (i); i++)
		visit (type, context);
}

// Makes a clip from a range of this one or from a given stream; a negative count means all frames.
// With 1000 frames, start 0 and count -1 the range is whole, and without a stream the result is a
// plain copy. A given stream's reference is used up, so the caller must not release it again.
PAudioClip* PAudioClip::createClip (int64 start, int64 count, AudioStream* stream)
{
	int64 frames = getFrameCount ();
	if (count < 0)
		count = frames;
	bool whole = start == 0 && count == frames;
	if (whole && !stream)
	{
		auto* copy = new PAudioClip (*this);
		copy->setRoot (getRoot ());
		copy->pool = pool;
		return copy;
	}
	AudioCluster* content = nullptr;
	if (stream)
	{
		// A cluster goes on to setCluster together with the caller's reference. Another kind of
		// stream is wrapped in a new cluster first and its reference is given back.
		content = FCast<AudioCluster> (stream);
		if (!content)
		{
			content = new AudioCluster (stream);
			stream->release (); // the cluster holds it now
		}
	}
	else if (cluster)
		content = cluster->copyRange (start, count);
	if (!content)
		return nullptr;
	auto* clip = new PAudioClip;
	clip->setCluster (content);
	// Before getPeakPath is called: it looks for the images folder through the clip's root.
	clip->setRoot (getRoot ());
	clip->pool = pool;
	IPtr<FNPath> peakPath = adoptPtr (clip->getPeakPath ());
	clip->setImage (adoptPtr (new PAudioImage (content, peakPath.get (), 0)).get ());
	// Peaks are copied just for the whole range, where they line up with the frames of the source.
	if (whole && image && clip->image)
		clip->image->copyPeaksFrom (*image);
	clip->copySettingsFrom (*this, whole);
	if (stream)
		clip->setFlag4 ();
	return clip;
}

void PAudioClip::copySettingsFrom (PAudioClip& source, bool whole)
{
	setDomain (source.getDomain ());
	// The origin time and the children are placed relative to the start of the source, so a clip
	// made from a part takes neither. A child's copy that cannot be inserted is released here.
	if (whole)
	{
		originTime = source.originTime;
		removeChildren ();
		for (int32 i = 0; i < source.countChildren (); i++)
			if (MEvent* child = source.childAt (i))
			{
				auto* copy = FCast<MEvent> (child->clone ());
				if (copy && !insertChild (copy))
					copy->release ();
			}
	}
	int32 grid = 2;
	double swing = 0;
	source.getQuantization (grid, swing);
	setQuantization (grid, swing);
}

bool PAudioClip::writeFileMetadata ()
{
	if (!getPlainFile ())
		return true;
	// Held for a file finished elsewhere: written with its release.
	AudioFile* file = fileToWrite (kHeldMetadata);
	// True also when nothing was written: the clip has no file, the file is read-only or the edit
	// is held. False means that the write itself failed.
	return !file || file->writeMetadataChunks ();
}

//------------------------------------------------------------------------------------------------
// Clip attributes
//------------------------------------------------------------------------------------------------

int64 PAudioClip::getSyncPoint ()
{
	FStringIDAttribute* entry = findAttribute ("SyncPoint");
	return entry && entry->getKind () == FAttributeValue::kInteger ? entry->getInt () : 0;
}

void PAudioClip::setSyncPoint (int64 frame)
{
	// Changes just the clip's attribute. The file's header follows when writeSyncPointToFile is
	// called.
	setInt ("SyncPoint", frame);
}

PMediaLongAttribCommand* PAudioClip::createSyncPointCommand (int64 frame)
{
	return new PMediaLongAttribCommand (this, "SyncPoint", frame);
}

bool PAudioClip::writeSyncPointToFile ()
{
	if (!getPlainFile ())
		return false;
	AudioFile* file = fileToWrite (kHeldSyncPoint);
	if (!file)
		return true; // written once the file is back
	// A frame of 0 or less stands for no sync point and takes the attribute out of the file. If
	// the file reports no change, the header is not written.
	int64 frame = getSyncPoint ();
	const bool changed =
	    frame > 0 ? file->setIntAttribute ("AudioSyncpoint", frame, true) : file->removeAttribute ("AudioSyncpoint");
	// Into the header now: left marked dirty only, the value would wait for
	// some later header write, and a read stream opening meanwhile (any
	// playback) forgets the mark.
	if (changed)
		rewriteHeader (*file);
	return true;
}

void PAudioClip::syncPointFromMarker ()
{
	MEvent* marker = nullptr;
	int32 markers = 0;
	for (int32 i = 0; i < countChildren (); i++)
		if (MEvent* child = childAt (i))
			if (child->isTypeOf ("MMarkerEvent"))
			{
				marker = child;
				markers++;
			}
	// One marker among the children sets the sync point to its start. With none it stays as
	// loaded, and with two or more it is not clear which one is meant, so it stays too.
	if (markers == 1)
		setSyncPoint (int64 (marker->getStart ()));
}

int32 PAudioClip::getRootKey ()
{
	// A key held back for the file is the clip's own meanwhile.
	if (AudioFile* file = getPlainFile (); file && !(heldEdits & kHeldRootKey))
	{
		// The file's own key goes before the clip's. A value in the file that is not an integer
		// reads as 0, and a key found in neither place as -1.
		FVariant value;
		if (file->getAttributes ().get ("MusicalRootKey", &value) == 0)
		{
			int32 key = value.kind () == FVariant::kInteger ? int32 (value.intValue) : 0;
			value.clear ();
			return key;
		}
	}
	FStringIDAttribute* entry = findAttribute ("RootKey");
	return entry && entry->getKind () == FAttributeValue::kInteger ? int32 (entry->getInt ()) : -1;
}

void PAudioClip::setRootKey (int32 key)
{
	if (AudioFile* file = fileToWrite (kHeldRootKey))
		file->setIntAttribute ("MusicalRootKey", key, false);
	setInt ("RootKey", key);
}

void PAudioClip::setMark (const char8* key, bool on)
{
	// Off removes the entry instead of storing 0, because the readers just ask whether the
	// attribute exists.
	if (on)
		setInt (key, 1);
	else
		removeAttribute (key);
}

void PAudioClip::setCheckMusicalMode (bool on)
{
	setMark ("CheckMusicalMode", on);
}

bool PAudioClip::isCheckMusicalMode ()
{
	return hasAttribute ("CheckMusicalMode");
}

void PAudioClip::setTransposeLock (bool on)
{
	setMark ("TransposeLock", on);
}

bool PAudioClip::hasTransposeLock ()
{
	return hasAttribute ("TransposeLock");
}

bool PAudioClip::getDirtyRange (int64& left, int64& length)
{
	FStringIDAttribute* l = findAttribute ("DirtyLeft");
	FStringIDAttribute* r = findAttribute ("DirtyRight");
	if (!l || !r)
		return false;
	left = l->getInt ();
	length = r->getInt () - left;
	return true;
}

void PAudioClip::extendDirtyRange (int64 left, int64 right)
{
	FStringIDAttribute* l = findAttribute ("DirtyLeft");
	FStringIDAttribute* r = findAttribute ("DirtyRight");
	if (l && r)
	{
		// Two dirty ranges become one that covers both: 100 to 200 followed by 150 to 400 is kept
		// as 100 to 400, and getDirtyRange answers left 100 and length 300. Frames lying between
		// two separate ranges are included.
		left = std::min (left, l->getInt ());
		right = std::max (right, r->getInt ());
	}
	setInt ("DirtyLeft", left, 3);
	setInt ("DirtyRight", right, 3);
}

MEvent* PAudioClip::getDirtyEvent ()
{
	return FCast<MEvent> (getObject ("DirtyEvent"));
}

// Remembers a single changed event, or that there were several. The first event is stored as an
// object; a second, different one replaces it by the integer 1, and later calls leave that alone.
// getDirtyEvent then finds no event, and the same event marked twice stays the single one.
void PAudioClip::markEventDirty (MEvent* event)
{
	markChanged (0x802);
	FStringIDAttribute* entry = findAttribute ("DirtyEvent");
	if (entry && entry->getKind () == FAttributeValue::kObject)
	{
		if (entry->getObjectValue () != event)
			setInt ("DirtyEvent", 1, 3);
		return;
	}
	if (entry && entry->getKind () == FAttributeValue::kInteger && entry->getInt () != 0)
		return;
	if (event)
		setAttributeObject ("DirtyEvent", event, CmContainer::kShares, 3);
}

void PAudioClip::getLoopRange (int64& left, int64& right)
{
	int64 frames = getFrameCount ();
	AudioFile* file = getPlainFile ();
	// A loop held back for the file is the newest value and goes before what the header still
	// says.
	if (heldEdits & kHeldLoop)
	{
		left = heldLoopLeft;
		right = heldLoopRight;
		return;
	}
	if (file && file->supportsLoops ())
	{
		int64 start = 0, end = 0;
		// A loop from 0 to 0 counts as none, and the whole clip is answered. A file that supports
		// loops does not fall back to the clip's own attributes.
		if (file->getLoop (0, start, end) && !(start == 0 && end == 0))
		{
			left = start;
			right = end;
		}
		else
		{
			left = 0;
			right = frames;
		}
		return;
	}
	FStringIDAttribute* l = findAttribute ("LoopLeft");
	FStringIDAttribute* r = findAttribute ("LoopRight");
	left = l ? l->getInt () : 0;
	right = r ? r->getInt () : frames;
}

int64 PAudioClip::getLoopLength ()
{
	int64 frames = getFrameCount ();
	int64 left = 0, right = 0;
	getLoopRange (left, right);
	// Cuts the loop to the clip and avoids an empty result. With 1000 frames, a loop from 200 to
	// 5000 gives 800, one from 600 to 600 gives the 400 frames after its start, and one starting
	// at 1000 gives the full 1000.
	right = std::min (right, frames);
	left = std::max<int64> (left, 0);
	int64 length = right - left;
	if (length < 1)
		length = frames - left;
	if (length <= 0)
		length = frames;
	return length;
}

bool PAudioClip::setLoopRange (int64 left, int64 right)
{
	AudioFile* file = getPlainFile ();
	if (file && file->supportsLoops ())
	{
		// The present range is read before fileToWrite, which may set the held bit; getLoopRange
		// would then answer the held fields instead of the range in effect, and the comparison
		// below would be wrong.
		int64 nowLeft = 0, nowRight = 0;
		getLoopRange (nowLeft, nowRight);
		if (AudioFile* writable = fileToWrite (kHeldLoop))
			return writeLoopToFile (*writable, left, right);
		// Held for the file: the clip answers it meanwhile.
		heldLoopLeft = left;
		heldLoopRight = right;
		return nowLeft != left || nowRight != right;
	}
	setInt ("LoopLeft", left);
	setInt ("LoopRight", right);
	return true;
}

bool PAudioClip::writeLoopToFile (AudioFile& file, int64 left, int64 right)
{
	// Loop 0 is the clip's loop: it is replaced if the file has one and added otherwise. The
	// header is rewritten, and true returned, just when the file is marked dirty by it.
	bool changed = file.getLoopCount () > 0 ? file.setLoop (0, left, right) : file.addLoop (left, right);
	if (!changed || !file.hasStateFlag (AudioFile::kHeaderDirty))
		return false;
	rewriteHeader (file);
	return true;
}

bool PAudioClip::hasOwnLoopRange ()
{
	AudioFile* file = getPlainFile ();
	if (file && file->supportsLoops ())
		return (heldEdits & kHeldLoop) || file->getLoopCount () > 0;
	return findAttribute ("LoopLeft") || findAttribute ("LoopRight");
}

void PAudioClip::removeOwnLoopRange ()
{
	AudioFile* file = getPlainFile ();
	if (file && file->supportsLoops ())
	{
		// In a file that supports loops, the loop is stretched over all frames, not taken out.
		// Other clips lose their two attributes, and getLoopRange then answers the full length.
		int64 frames = getFrameCount ();
		setLoopRange (0, frames);
		return;
	}
	removeAttribute ("LoopLeft");
	removeAttribute ("LoopRight");
}

PAudioSlices* PAudioClip::getSlices ()
{
	// The attribute serves as a cache: slices read from the file once are kept in the clip, which
	// owns them, and later calls find them here. Callers must not release the result.
	if (auto* slices = FCast<PAudioSlices> (getObject ("RexAttribute")))
		return slices;
	AudioFile* file = getPlainFile ();
	PAudioSlices* read = file ? PAudioSlices::readFromFileAttributes (*file) : nullptr;
	if (read)
		setAttributeObject ("RexAttribute", read, CmContainer::kOwns);
	return read;
}

// Takes over the caller's reference: the list becomes the clip's attribute or is released here,
// which happens without a file and for an empty list. Null or an empty list removes the slices
// from the clip and the file.
void PAudioClip::setSlices (PAudioSlices* slices)
{
	removeAttribute ("RexAttribute");
	if (!getPlainFile ())
	{
		if (slices)
			slices->release ();
		return;
	}
	const bool kept = slices && slices->countSlices () > 0;
	if (kept)
		setAttributeObject ("RexAttribute", slices, CmContainer::kOwns);
	// Held for a file finished elsewhere: the clip answers them meanwhile.
	if (AudioFile* file = fileToWrite (kHeldSlices))
		writeSlicesToFile (*file, kept ? slices : nullptr);
	if (kept)
	{
		markChanged (0x8);
		notifyChanged ();
	}
	else if (slices)
		slices->release ();
}

void PAudioClip::writeSlicesToFile (AudioFile& file, PAudioSlices* slices)
{
	// The old list is taken out first, so a null or empty list leaves the file without one.
	file.removeAttribute ("AudioREXSliceList");
	if (slices && slices->countSlices () > 0)
		PAudioSlices::writeToFileAttributes (*slices, file);
	// Into the header now, as the sync point (writeSyncPointToFile).
	if (file.hasStateFlag (AudioFile::kHeaderDirty))
		rewriteHeader (file);
}

void PAudioClip::getQuantization (int32& grid, double& swing)
{
	FStringIDAttribute* g = findAttribute ("Quantization Grid");
	FStringIDAttribute* s = findAttribute ("Quantization Swing");
	// Values outside 0 to 7 are pulled to the nearer end, so a stored 9 answers 7. A clip without
	// the entry answers grid 2, and swing 0.
	grid = g ? int32 (std::clamp<int64> (g->getInt (), 0, 7)) : 2;
	swing = s ? s->getFloat () : 0;
}

void PAudioClip::setQuantization (int32 grid, double swing)
{
	if (grid == 0)
		removeAttribute ("Quantization Grid");
	else
		setInt ("Quantization Grid", grid);
	if (swing == 0)
		removeAttribute ("Quantization Swing");
	else
		setFloat ("Quantization Swing", swing);
}

int32 PAudioClip::getEditHistoryCount () const
{
	return editHistory->countEntries ();
}

void PAudioClip::clearEditHistory ()
{
	editHistory->clear ();
}

bool PAudioClip::isFileUsable ()
{
	AudioFile* file = getPlainFile ();
	// A clip without a file counts as usable here, whereas isFileWritable answers false for it.
	return !file || file->getUsability () == 0;
}

bool PAudioClip::isFileWritable ()
{
	AudioFile* file = getPlainFile ();
	if (!file || !file->isWritable () || !file->getStreamPath ())
		return false;
	String text;
	file->getStreamPath ()->getFullPath (text);
	text.toMultiByte (kCodePageUTF8);
	// Two things have to hold: the file object says it can be written, and the system grants this
	// process write access to the path. The path is turned into UTF-8 because access takes a byte
	// string.
	return text.text8 () && ::access (text.text8 (), W_OK) == 0;
}

bool PAudioClip::hasPlainFile ()
{
	AudioFile* file = getPlainFile ();
	// True just for a file whose format supports loops, not for any first file. The header is read
	// beforehand, so that the answer rests on what the file really is.
	return file && (file->ensureHeader (), file->supportsLoops ());
}

bool PAudioClip::isAvailableAndUnmodified ()
{
	return isOnline () && !isModified ();
}

//------------------------------------------------------------------------------------------------
// Waveform image and texts
//------------------------------------------------------------------------------------------------

FNPath* PAudioClip::getImagesFolder (FPath* base)
{
	// Uses the given folder, or else the project's working directory, and creates "Images" in it
	// when missing. The path returned belongs to the caller; null means there is no base folder or
	// it could not be created.
	FNPath* folder = base ? FCast<FNPath> (base) : nullptr;
	if (!folder)
	{
		MRoot* root = ownerRoot ();
		folder = root ? root->getWorkingDirectoryPath () : nullptr;
	}
	if (!folder)
		return nullptr;
	auto* images = new FNPath (ConstString ("Images"), *folder, FPath::kFolder);
	if (!FNFileSystem::instance ().folderExists (*images) && !FNFileSystem::instance ().createFolder (*images))
	{
		images->release ();
		return nullptr;
	}
	return images;
}

FNPath* PAudioClip::getPeakPath ()
{
	IPtr<FNPath> folder = adoptPtr (getImagesFolder ());
	return folder && cluster ? peakPathFor (cluster, *folder) : nullptr;
}

bool PAudioClip::createImage (FPath* previousAudioPath)
{
	// An image already bound to its peak file is kept, which makes repeated calls harmless, as
	// from setPool and setPath.
	if (image && image->isBound ())
		return true;
	if (!cluster || !path || !isFileAvailable (-1))
		return false;
	IPtr<FNPath> folder = adoptPtr (getImagesFolder ());
	if (!folder)
		return false;
	// Peaks already on disk are tried first, but not for audio that is still modified or for a
	// descriptor marked created. If a trial image cannot be bound, it is dropped and a new one
	// with a path of its own is made below.
	if (!isModified () && !(descriptorFlags & kCreated))
	{
		if (image && image->getPeakPath ())
			return image->bindToPeakFile (*folder, previousAudioPath);
		auto* found = new PAudioImage (cluster, nullptr, 0);
		if (found->bindToPeakFile (*folder, previousAudioPath))
		{
			setImage (found);
			// setImage has taken a reference of its own, so the one from new is given back.
			found->release ();
			return true;
		}
		found->release ();
	}
	IPtr<FNPath> peakPath = adoptPtr (peakPathFor (cluster, *folder));
	auto fresh = adoptPtr (new PAudioImage (cluster, peakPath.get (), 0));
	setImage (fresh.get ());
	return true;
}

// Adds its own reference and leaves the caller's untouched. The clip is a dependent of just the
// image it holds, which is what lets updateFrom recognise the sender.
void PAudioClip::setImage (PAudioImage* newImage)
{
	if (newImage == image)
		return;
	if (image)
	{
		image->removeDependent (this);
		image->release ();
	}
	image = newImage;
	if (image)
	{
		image->addRef ();
		image->addDependent (this);
	}
}

PAudioImage* PAudioClip::getWaveformImage (bool create)
{
	if (image || !cluster)
		return image;
	// Without create, an image is made on demand just for a virtual clip whose audio is available.
	// A clip of one whole file then answers null until createImage has given it an image.
	if (create || (isVirtual () && isFileAvailable (-1)))
	{
		auto fresh = adoptPtr (new PAudioImage (cluster, nullptr, 0));
		setImage (fresh.get ());
	}
	return image;
}

bool PAudioClip::rebuildImage ()
{
	if (!image)
		return false;
	image->restart ();
	return true;
}

bool PAudioClip::rangeUpdate (int64 start, int64 count, bool replaced)
{
	if (count == 0)
		return false;
	// The change is marked but not announced: this method does not call notifyChanged. The image
	// is updated just for the given range, and only if it has a peak file.
	markChanged (replaced ? kRangeReplaced : kRangeChanged);
	if (image && image->getPeakFile ())
		image->update (!isVirtual (), start, count, replaced);
	return true;
}

bool PAudioClip::onRangeReplaced (int64 start, int64 count)
{
	return rangeUpdate (start, count, true);
}

bool PAudioClip::onRangeChanged (int64 start, int64 count)
{
	return rangeUpdate (start, count, false);
}

bool PAudioClip::storeImage (FArchive& archive)
{
	// Just the peaks of virtual clips go into the archive, and not while the image is busy.
	if (!image || image->isBusy () || !isVirtual ())
		return false;
	return image->storeTo (archive);
}

bool PAudioClip::loadImage (FArchive& archive)
{
	setImage (nullptr);
	if (!cluster)
		return archive.checkStatus () == 0;
	auto fresh = adoptPtr (new PAudioImage (cluster, nullptr, 0));
	if (fresh->loadFrom (archive))
	{
		setImage (fresh.get ());
		return true;
	}
	// Peaks that could not be read do not fail the load as long as the archive itself is in order;
	// the clip is then left without an image.
	return archive.checkStatus () == 0;
}

void PAudioClip::closeImage ()
{
	if (image)
		image->close ();
}

namespace {

// The position in this list is the index into clipIcons, and getIconName answers one of these
// three names. A new icon needs an entry in both arrays and in the loop bounds.
const char8* const kClipIconNames[] = {"AudioClip", "RexFile", "SliceFile"};
// The skin's bitmaps, made by the interface (none without it).
UBitmap* clipIcons[3] = {};

OneTimeProcedure clipIconsStartup (true, PAudioClip::loadIcons, "PAudioClip", 50);
OneTimeProcedure clipIconsShutdown (false, PAudioClip::releaseIcons, "PAudioClip", 50);

} // namespace

bool PAudioClip::loadIcons ()
{
	// Only empty slots are filled, so a second call makes no second bitmap. Without the interface
	// service the slots stay null, and getIcon then answers null.
	for (int32 i = 0; i < 3; i++)
		if (!clipIcons[i])
			if (auto create = interfaceServices ().createSkinBitmap)
				clipIcons[i] = create (kClipIconNames[i]);
	return true;
}

bool PAudioClip::releaseIcons ()
{
	for (UBitmap*& icon : clipIcons)
		if (icon)
		{
			// The slot is emptied after the release, so a repeated call does not release a bitmap
			// twice and loadIcons can fill it again.
			if (auto release = interfaceServices ().releaseBitmap)
				release (icon);
			icon = nullptr;
		}
	return true;
}

UBitmap* PAudioClip::getIcon ()
{
	const char8* name = getIconName ();
	for (int32 i = 0; i < 3; i++)
		if (std::strcmp (kClipIconNames[i], name) == 0)
			return clipIcons[i];
	return nullptr;
}

const char8* PAudioClip::getIconName ()
{
	AudioFile* file = getPlainFile ();
	// The REX chunk in the file is asked first, so a REX file keeps its icon even when the clip
	// also holds slices.
	if (file && file->hasAttribute ("ChunkREX"))
		return "RexFile";
	if (FCast<PAudioSlices> (getObject ("RexAttribute")))
		return "SliceFile";
	return "AudioClip";
}

bool PAudioClip::getFormatText (String& text)
{
	AudioFile* file = getPlainFile ();
	if (!file)
		return false;
	String channelText = audioutil::channelCountText (file->getChannelCount (), "%d Channels");
	String duration;
	getLengthText (duration);
	// The texts become bytes for the %s places, and one that yields no bytes is shown as empty.
	// For a 44100 Hz file with 16 bits the line starts with "44.100 kHz   16 bits".
	channelText.toMultiByte (kCodePageUTF8);
	duration.toMultiByte (kCodePageUTF8);
	text.format ("%.3f kHz   %d bits   %s   %s", file->getSampleRate () / 1000.0, file->getSampleSize (),
	             channelText.text8 () ? channelText.text8 () : "", duration.text8 () ? duration.text8 () : "");
	return true;
}

bool PAudioClip::getFileTypeText (String& text)
{
	AudioFile* file = getPlainFile ();
	if (!file || !file->getStreamPath ())
		return false;
	file->ensureHeader ();
	text.assign (file->getStreamPath ()->getFileType ().getDescription ());
	// The description of the path's file type is the default. It is replaced just for a file of
	// the wave family with this chunk attribute, and the second attribute selects the RF64
	// wording.
	if (file->hasAttribute ("ChunkBroadast") && isWaveFamilyFile (file))
		text.assign (getTranslatedLiteral (file->hasAttribute ("AudioRF64FileFormat") ? "RF64 Broadcast Wave File"
		                                                                                : "Broadcast Wave File"));
	return true;
}

bool PAudioClip::getDescriptionText (String& text)
{
	AudioFile* file = getPlainFile ();
	if (!file)
		return false;
	file->ensureHeader ();
	Dovrel::IAttributes* set = attributesOf (file);
	// The lines are appended to whatever the caller passes in. A text that is not empty gets a
	// line break before the first new line, an empty one does not.
	bool first = text.isEmpty ();
	// Adds one line of label and value; a null value leaves the label standing alone. Pass spaced
	// as false if the value brings its own leading blank, as the formatted dates and levels do.
	auto line = [&] (const char8* label, const String* value, bool spaced) {
		if (!first)
			text.append ("\n");
		first = false;
		text.append (label);
		if (value)
		{
			if (spaced)
				text.append (" ");
			text.append (*value);
		}
	};
	String value;
	int64 number = 0;
	if (attrs::getInt (set, "AudioRF64FileFormat", number) && number > 0)
		line ("RF64 File", nullptr, false);
	line ("Description:", attrs::getText (set, "AudioBWFDescription", value) ? &value : nullptr, false);
	line ("Originator:", attrs::getText (set, "MediaAuthor", value) ? &value : nullptr, true);
	line ("Reference:", attrs::getText (set, "AudioBWFOrigRef", value) ? &value : nullptr, true);
	if (attrs::getInt (set, "AudioRecordDate", number))
	{
		CmTime time;
		time.setValue (uint32 (number));
		CmDate date = time.toDate ();
		value.format (" %04d:%02d:%02d", date.year (), date.month (), date.day ());
		line ("Date:", &value, false);
		value.format (" %02d:%02d:%02d", time.hours (), time.minutes (), time.seconds ());
		line ("Time:", &value, false);
	}
	double origin = 0;
	if (attrs::getFloat (set, "AudioOriginTime", origin))
	{
		TTime time (TTimeDomain::kSeconds, 0, rescaleTimeFromFileRate (file->getSampleRate (), origin));
		time.toText (value);
		line ("Timecode:", &value, true);
	}
	else
		line ("Timecode:", nullptr, false);
	line ("Smpte UMID:", attrs::getText (set, "AudioMUID", value) ? &value : nullptr, true);
	struct Loudness
	{
		const char8* key;
		const char8* label;
		const char8* unit;
	} loudness[] = {{"AudioBWFLoudnessValue", "Loudness Value:", " %.2f LUFS"},
	                {"AudioBWFLoudnessRange", "Loudness Range:", " %.2f LU"},
	                {"AudioBWFMaxTruePeakLevel", "Max True Peak Level:", " %.2f dBTP"},
	                {"AudioBWFMaxMomentaryLoudness", "Max Momentary Loudness:", " %.2f LUFS"},
	                {"AudioBWFMaxShortTermLoudness", "Max Short-Term Loudness:", " %.2f LUFS"}};
	// Unlike the text fields, a level that is missing from the file gets no line at all. A
	// loudness value of -23 comes out as "Loudness Value: -23.00 LUFS".
	for (const Loudness& l : loudness)
	{
		double v = 0;
		if (attrs::getFloat (set, l.key, v))
		{
			value.format (l.unit, v);
			line (l.label, &value, false);
		}
	}
	line ("Coding History:", attrs::getText (set, "AudioBWFCodingHistory", value) ? &value : nullptr, true);
	return true;
}

//------------------------------------------------------------------------------------------------
// IAudioClip
//------------------------------------------------------------------------------------------------

IAudioStream* PAudioClip::getAudioStream ()
{
	// No reference is added here: the stream stays the clip's, and a caller that keeps it has to
	// add its own.
	return cluster ? static_cast<IAudioStream*> (cluster) : nullptr;
}

bool PAudioClip::replaceStream (FUnknown* stream)
{
	auto* object = stream ? FCast<AudioStream> (asCmObject (stream)) : nullptr;
	// The timing is not kept: children and edit history are dropped and the file's attributes are
	// read anew. An object that is no AudioStream is refused.
	return object && setStream (object, false);
}

FUnknown* PAudioClip::getImage ()
{
	PAudioImage* current = getWaveformImage (false);
	return current ? static_cast<FObject*> (current) : nullptr;
}

tresult PAudioClip::getSignature (int32& numerator, int32& denominator)
{
	numerator = 4;
	denominator = 4;
	return kResultOk;
}

tresult PAudioClip::replaceAudio (FUnknown* edit, int32 mode, int64 start, int64 length, FUnknown* source)
{
	// Returns 4 if the audio is offline or still modified, and 2 for an unusable edit, range or
	// source. Nothing has been changed in either case, as the replacement happens through the
	// submitted command.
	if (!isAvailableAndUnmodified ())
		return 4;
	FObject* object = nullptr;
	if (!edit || edit->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return 2;
	auto* projectEdit = FCast<PProjectEdit> (object);
	object->release (); // the caller's reference holds it
	// An immediate edit is refused, and so is a negative start or length.
	if (!projectEdit || projectEdit->getEditMode () == PProjectEdit::kImmediate || start < 0 || length < 0)
		return 2;
	AudioStream* stream = nullptr;
	if (source)
	{
		FObject* sourceObject = nullptr;
		if (source->queryInterface (FObject::iid, reinterpret_cast<void**> (&sourceObject)) != kResultOk || !sourceObject)
			return 2;
		stream = FCast<AudioStream> (sourceObject);
		if (!stream)
		{
			sourceObject->release ();
			return 2;
		}
	}
	// The range's frames go, the source's frames come in their place.
	int64 inserted = stream ? stream->getFrameCount () : 0;
	// Replacing 500 frames by a source of 200 passes length 500 and inserted 200, which leaves the
	// clip 300 frames shorter. Without a source inserted is 0 and the range is just cut out; with
	// length 0 the source is purely inserted.
	projectEdit->submitCommand (new PAudioReplaceCommand (this, start, length, inserted, stream));
	return 0;
}
