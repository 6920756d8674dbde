/*
 * Holds the state of an audio event: a stretch of a shared PAudioClip placed on a track, with its
 * fades, volume, priority and crossfade link. The times, priority and volume are plain members,
 * while the anchor, stretch, pitch, volume curve and both partner links live in the attribute list
 * and exist only when set. The event holds a reference to its clip and is registered as its user,
 * both through setClip, and it owns its two fades. It is stored in three forms: the archive form,
 * a short duplicate form within one process, and named attributes. Back pointers between crossfade
 * partners are not stored, so loading sets them anew from the forward link.
 */
#include "audio/events/maudioevent.h"

#include "audio/events/iaudioevent.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/mfade.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "model/context/mcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/mstoragecontext.h"
#include "model/math/minterpolator.h"
#include "model/root/mroot.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "transport/time/ttimedomain.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <strings.h>

MetaClass MAudioEvent::metaClass (
    "MAudioEvent", [] () -> FUnknown* { return static_cast<FObject*> (new MAudioEvent); }, nullptr, &MEvent::metaClass, 4);

namespace {

// One switch for the whole process: it changes what isAudible answers for every muted event at
// once.
bool mutedLikeDeleted = false;

// The name text handed out by getNodeName, overwritten by the next call.
String nodeNameText;

// An anchor offset no further from zero than this counts as none and takes up no attribute.
constexpr double kAnchorEpsilon = 2.220446049250313e-15;
// One lane weighs more than any difference in priority below 65536.
constexpr int32 kPriorityPerLane = 65536;

/** priority + lanes * 65536, held within int32 (a lying lane count from a
 * stored form must not overflow). */
int32 raisedPriority (int32 priority, int64 lanes)
{
	// The sum is formed in 64 bits, then clamped. Priority 3 with 2 lanes gives 131075; 40000
	// lanes would give 2621440000, which is held at INT32_MAX.
	const int64 raised = (int64)priority + lanes * kPriorityPerLane;
	return (int32)std::clamp<int64> (raised, INT32_MIN, INT32_MAX);
}

// Chooses between the duplicate and the archive form. Writing and reading must run in the same
// mode, since the two forms lay out their bytes differently.
bool duplicating ()
{
	return (MStorageContext::current ().mode & MStorageContext::kDuplicating) != 0;
}

// Hands the reference from the archive to the caller. Null means no object or one of another
// class, so the caller must check the archive's status to notice a failed read.
template <class Fade> Fade* readFade (FArchive& archive)
{
	CmObject* object = archive.readObject (Fade::kFClassName);
	if (auto* fade = FCast<Fade> (object))
		return fade;
	// An object of the wrong class has no taker, so its reference ends here.
	if (object)
		object->release ();
	return nullptr;
}

// Like readFade, but by attribute name: the caller takes over the reference, and an object of
// another class is released.
template <class Fade> Fade* fadeAttribute (FAttributes& attributes, const char8* name)
{
	CmObject* object = attributes.getObject (name, Fade::kFClassName);
	if (auto* fade = FCast<Fade> (object))
		return fade;
	if (object)
		object->release ();
	return nullptr;
}

// Takes over the caller's reference to the new fade without adding one; null just empties the
// slot.
template <class Fade> void replaceFade (Fade*& slot, Fade* fade)
{
	// Releasing first would destroy the very fade that is to stay.
	if (slot == fade)
		return;
	if (slot)
		slot->release ();
	slot = fade;
}

} // namespace

MAudioEvent::MAudioEvent (PAudioClip* newClip)
{
	setClip (newClip);
	// The sync point is taken over unconverted, so only a domain that counts in samples can use
	// it.
	if (newClip && getDomain ().getType () == TTimeDomain::kSamples)
		snapPoint = (double)newClip->getSyncPoint ();
}

// Shares the clip but clones the fades, so editing a fade of the copy leaves the source alone.
MAudioEvent::MAudioEvent (const MAudioEvent& other)
: MEvent (other), ICrossfadeEvent (), volume (other.volume), start (other.start), length (other.length),
  offset (other.offset), snapPoint (other.snapPoint), priority (other.priority), lane (other.lane),
  audioEventFlags (other.audioEventFlags), description (other.description)
{
	// The anchor is an attribute, not a member, so it is missing from the initializer list.
	setAnchorOffset (other.getAnchorOffset ());
	// Goes through setClip so that the copy holds its own reference and is registered as a user of
	// the clip.
	setClip (other.clip);
	if (other.fadeIn)
		fadeIn = other.fadeIn->clone ();
	if (other.fadeOut)
		fadeOut = other.fadeOut->clone ();
	// A copy never shares its source's crossfade partner.
	removeAttribute (kNextPartnerKey);
	removeAttribute (kPreviousPartnerKey);
}

// Unlinks from both neighbours first: the back pointer in the next event is a bare pointer and
// would outlive this object.
MAudioEvent::~MAudioEvent ()
{
	// The next event may have been linked from another event since; its back pointer is cleared
	// only if it still names this one.
	if (MAudioEvent* next = getNextCrossfadePartner ())
		if (next->getPreviousCrossfadePartner () == this)
			next->setPreviousPartner (nullptr);
	if (MAudioEvent* previous = getPreviousCrossfadePartner ())
		if (previous->getNextCrossfadePartner () == this)
			previous->removeAttribute (kNextPartnerKey);
	setClip (nullptr);
	// The cast is needed because the template cannot deduce the fade type from a bare nullptr.
	replaceFade (fadeIn, (MFadeIn*)nullptr);
	replaceFade (fadeOut, (MFadeOut*)nullptr);
	deleteFace ();
}

tresult MAudioEvent::queryInterface (const TUID iid, void** obj)
{
	if (ICrossfadeEvent::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<ICrossfadeEvent*> (this);
		return kResultOk;
	}
	if (IAudioEvent::iid.equals (iid))
	{
		// The reference is counted on the event although the pointer handed out is that of the
		// face, which goes away with the event.
		addRef ();
		*obj = getFace ();
		return kResultOk;
	}
	return MEvent::queryInterface (iid, obj);
}

// ---- stored forms ----

bool MAudioEvent::storeDuplicate (FArchive& archive)
{
	// The order of these fields must match loadDuplicate exactly, as nothing in the stream marks
	// them. Flags are masked to the persistent ones and cut to 16 bits.
	FStream* stream = archive.getStream ();
	stream->writeInt16u ((uint16)(flags & getPersistentFlagMask ()));
	stream->writeDouble (start);
	stream->writeDouble (length);
	stream->writeDouble (offset);
	// The clip's identity in this process, remembered for the reader.
	stream->writeInt64u (MStorageContext::rememberTrack (clip ? static_cast<FObject*> (clip) : nullptr));
	return storeAttributeList (archive);
}

bool MAudioEvent::loadDuplicate (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	uint16 storedFlags = 0;
	uint64 identity = 0;
	if (!stream->readInt16u (storedFlags) || !stream->readDouble (start) || !stream->readDouble (length) ||
	    !stream->readDouble (offset) || !stream->readInt64u (identity))
		return false;
	// Bits are only added: a flag already set on this event stays set.
	flags |= storedFlags;
	// Only an identity the writer remembered becomes a clip again: bytes
	// from anywhere else never become a pointer.
	PAudioClip* known = nullptr;
	if (FUnknown* remembered = MStorageContext::findTrack (identity))
	{
		FObject* object = nullptr;
		if (remembered->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) == kResultOk && object)
		{
			known = FCast<PAudioClip> (object);
			object->release ();
		}
	}
	// Comes after the times are read. setClip rescales them only when it replaces another clip, so
	// an event without a clip keeps them as stored.
	setClip (known);
	return loadAttributeList (archive);
}

bool MAudioEvent::store (FArchive& archive)
{
	// The audio flags have no field of their own in the stream; they travel as a temporary
	// attribute in the list that both forms write.
	if (audioEventFlags)
		setInt (kFlagsKey, audioEventFlags);
	bool ok = duplicating () ? storeDuplicate (archive) : MEvent::store (archive);
	// Removed before the result is tested, so a failed store does not leave the temporary
	// attribute behind.
	removeAttribute (kFlagsKey);
	if (!ok)
		return false;
	// This tail follows both forms. load reads it in the same order: priority, fade-in, fade-out,
	// snap point, description, an integer, volume, lane.
	FStream* stream = archive.getStream ();
	stream->writeInt32 (priority);
	archive.writeObject (fadeIn);
	archive.writeObject (fadeOut);
	stream->writeDouble (snapPoint);
	writeWideStringToArchive (description, archive);
	// Holds the place where load finds the lane for versions below 4; the real lane follows the
	// volume.
	stream->writeInt32 (0);
	stream->writeFloat (volume);
	stream->writeInt32 (lane);
	return archive.checkStatus () == FArchive::kOk;
}

bool MAudioEvent::load (FArchive& archive)
{
	const int32 version = archive.getVersion ();
	if (duplicating ())
	{
		if (!loadDuplicate (archive))
		{
			archive.recordError (FArchive::kStreamFailure, nullptr);
			return false;
		}
	}
	else
	{
		if (!MEvent::load (archive))
			return false;
		// Limits apply to the archive form only: a length of 0.25 becomes 1 and a negative offset
		// becomes 0. A duplicate keeps its values exactly.
		if (length < 1.0)
			length = 1.0;
		if (offset < 0)
			offset = 0;
	}
	// Takes the flags out of the temporary attribute that store added. If it is absent,
	// audioEventFlags keeps its value.
	if (FIntIDAttribute* stored = findAttribute (kFlagsKey))
	{
		audioEventFlags = (uint16)stored->getInt ();
		removeAttribute (kFlagsKey);
	}
	// A stored back pointer is never trusted (it is never written either).
	removeAttribute (kPreviousPartnerKey);
	// Drops a link that does not lead to an audio event.
	if (!getObject (kNextPartnerKey, kFClassName))
		removeAttribute (kNextPartnerKey);

	FStream* stream = archive.getStream ();
	if (!stream->readInt32 (priority))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	replaceFade (fadeIn, readFade<MFadeIn> (archive));
	replaceFade (fadeOut, readFade<MFadeOut> (archive));
	// A missing fade and a failed read both come back as null, so the status has to tell them
	// apart.
	if (archive.checkStatus () != FArchive::kOk)
		return false;
	if (version >= 3)
		relinkPartner ();
	else
	{
		// Before version 3 the link was a separate object between the fades and the snap point. It
		// must be read even if it leads nowhere, or the fields after it would be read from the
		// wrong place.
		CmObject* object = archive.readObject (MCrossFade::kFClassName);
		if (auto* crossfade = FCast<MCrossFade> (object))
		{
			auto* linked = FCast<MAudioEvent> (crossfade->linkedEvent);
			if (linked && linked != this)
			{
				linkCrossfadePartner (linked);
				if (!fadeOut)
					fadeOut = new MFadeOut;
				// The left curve becomes this event's fade-out and the right one the partner's
				// fade-in. Each pointer is cleared after the move, so the crossfade no longer
				// refers to a curve it has given away when it is released.
				fadeOut->setCurve (crossfade->leftCurve);
				crossfade->leftCurve = nullptr;
				if (!linked->fadeIn)
					linked->fadeIn = new MFadeIn;
				linked->fadeIn->setCurve (crossfade->rightCurve);
				crossfade->rightCurve = nullptr;
			}
		}
		if (object)
			object->release ();
	}
	int32 word = 0;
	bool complete = stream->readDouble (snapPoint) && readStringFromArchive (description, archive) &&
	                stream->readInt32 (word);
	// Stands for versions below 4; from version 4 on the lane read after the volume replaces it.
	lane = word;
	if (complete && version > 0)
	{
		float storedVolume = 1.f;
		int32 storedLane = 0;
		// Both values are read from version 1 on to keep the position in the stream, though
		// versions 1 to 3 do not use the second.
		complete = stream->readFloat (storedVolume) && stream->readInt32 (storedLane);
		volume = storedVolume;
		if (version >= 4)
			lane = storedLane;
	}
	if (!complete)
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	if (version <= 1 && clip)
		clip->markChanged (0x100000);
	// Up to version 3 the lane was not part of the priority. Priority 5 in lane 2 becomes 5 + 3 *
	// 65536 = 196613; the cast keeps lane + 1 from overflowing.
	if (version <= 3)
		priority = raisedPriority (priority, (int64)lane + 1);
	return archive.checkStatus () == FArchive::kOk;
}

// Leaves out values that equal their default. loadAttributes has to reset those members to the
// same defaults, so a default changed here must change there too.
bool MAudioEvent::storeAttributes (FAttributes& attributes)
{
	attributes.setFloat ("Start", start);
	attributes.setFloat ("Length", length);
	if (offset != 0)
		attributes.setFloat ("Offset", offset);
	if (snapPoint != 0)
		attributes.setFloat ("SnapPoint", snapPoint);
	attributes.setInt ("Priority", priority);
	if (lane != 0)
		attributes.setInt ("Lane", lane);
	if (volume != 1.f)
		attributes.setFloat ("Volume", volume);
	if (!description.isEmpty ())
		attributes.setString ("Description", description);
	if (clip)
		attributes.setObject ("AudioClip", clip, false);
	if (uint32 stored = flags & getPersistentFlagMask ())
		attributes.setInt ("Flags", stored);
	if (audioEventFlags)
		attributes.setInt ("AudioEventFlags", audioEventFlags);
	if (fadeIn)
		attributes.setObject ("FadeIn", fadeIn, false);
	if (fadeOut)
		attributes.setObject ("FadeOut", fadeOut, false);
	attributes.storeAdditionalIntIDs (*this);
	return true;
}

bool MAudioEvent::loadAttributes (FAttributes& attributes)
{
	attributes.getDouble ("Start", start);
	attributes.getDouble ("Length", length);
	// Reset before reading, because a zero offset is not stored and an old value would otherwise
	// survive. The snap point, lane, volume and description follow the same rule.
	offset = 0;
	attributes.getDouble ("Offset", offset);
	snapPoint = 0;
	attributes.getDouble ("SnapPoint", snapPoint);
	attributes.getInt32 ("Priority", priority);
	lane = 0;
	// Without "Lane", the value of "Vertical" serves as the lane and also raises the priority,
	// here by the lane itself: priority 5 and 2 give 131077.
	if (!attributes.getInt32 ("Lane", lane) && attributes.getInt32 ("Vertical", lane))
		priority = raisedPriority (priority, lane);
	double storedVolume = 1.0;
	attributes.getDouble ("Volume", storedVolume);
	volume = (float)storedVolume;
	description = String ();
	attributes.getString ("Description", description);
	CmObject* object = attributes.getObject ("AudioClip", PAudioClip::kFClassName);
	// A missing object or one of another class leaves the event without a clip. setClip adds its
	// own reference, so the one from getObject is released after it.
	setClip (FCast<PAudioClip> (object));
	if (object)
		object->release ();
	int64 storedFlags = 0;
	if (attributes.getInt64 ("Flags", storedFlags))
		flags |= (uint32)storedFlags & 0xFFFF;
	attributes.getInt16 ("AudioEventFlags", audioEventFlags);
	replaceFade (fadeIn, fadeAttribute<MFadeIn> (attributes, "FadeIn"));
	replaceFade (fadeOut, fadeAttribute<MFadeOut> (attributes, "FadeOut"));
	attributes.loadAdditionalIntIDs (*this, nullptr, false);
	removeAttribute (kPreviousPartnerKey);
	removeAttribute (kFlagsKey);
	// Has to follow loadAdditionalIntIDs, which brings in the forward link that this turns into
	// the partner's back pointer.
	relinkPartner ();
	return true;
}

// Completes a loaded forward link with the back pointer in the partner. A link to nothing or to
// the event itself is removed.
void MAudioEvent::relinkPartner ()
{
	MAudioEvent* next = getNextCrossfadePartner ();
	if (!next)
	{
		removeAttribute (kNextPartnerKey);
		return;
	}
	if (next == this)
	{
		removeAttribute (kNextPartnerKey);
		return;
	}
	next->setPreviousPartner (this);
}

// Answers 1 for a message dealt with here and 0 for null or one without an id; the rest go to
// MEvent.
int32 MAudioEvent::handleMessage (FMessage* message)
{
	if (!message || !message->getId ())
		return 0;
	const char8* id = message->getId ();
	if (std::strcmp (id, "Clip Rate Changed") == 0)
	{
		double factor = 1;
		message->getFloat ("Factor", factor);
		// Positions in ticks do not depend on a sample rate, so they stay as they are.
		if (getDomain ().getType () != TTimeDomain::kTicks)
			scaleTimes (factor);
		return 1;
	}
	if (std::strcmp (id, "AdjustTimeDomain") == 0)
	{
		if (!clip)
			return 1;
		const TTimeDomain& domain = clip->getTimeDomain ();
		if (domain.getType () == TTimeDomain::kSeconds)
			return 1;
		static const TTimeDomain seconds;
		// Turns length, offset, snap point and fade lengths from seconds into the clip's domain.
		// The start is left alone, as it counts in the track's time.
		auto convert = [&domain] (double value) { return TTimeDomain::convert (seconds, domain, value); };
		length = convert (length);
		offset = convert (offset);
		snapPoint = convert (snapPoint);
		if (fadeIn)
			fadeIn->setLength (convert (fadeIn->getLength ()));
		if (fadeOut)
			fadeOut->setLength (convert (fadeOut->getLength ()));
		return 1;
	}
	return MEvent::handleMessage (message);
}

// Scales everything measured in the clip, but not the start. From 44100 to 48000 Hz the factor is
// about 1.088, so a length of 44100 samples becomes 48000 and lasts as long as before.
void MAudioEvent::scaleTimes (double factor)
{
	offset *= factor;
	length *= factor;
	snapPoint *= factor;
	if (fadeIn)
		fadeIn->setLength (fadeIn->getLength () * factor);
	if (fadeOut)
		fadeOut->setLength (fadeOut->getLength () * factor);
}

// ---- copies, kinds and names ----

MEvent* MAudioEvent::createCopy (int32 kind)
{
	// Answers null for a copy without content, so callers must be ready for no event.
	return kind == kCopyWithoutContent ? nullptr : clone ();
}

// An event being recorded is silent in any case; a muted one only while the process-wide switch is
// on.
bool MAudioEvent::isAudible () const
{
	if (flags & kRecordEnabled)
		return false;
	return !(mutedLikeDeleted && (flags & kMuted));
}

bool MAudioEvent::isKind (const char8* kind) const
{
	if (kind && strcasecmp (kind, "audio") == 0)
		return true;
	return MEvent::isKind (kind);
}

const char16* MAudioEvent::getClipName () const
{
	// Names the base class explicitly: a virtual call would land in the override below, which
	// calls this method.
	return MEvent::getNodeName ();
}

// With the description "Verse" and the clip name "Take 1" the result is "Verse (Take 1)". That
// text lies in a buffer shared by all events, so keep a copy if another name may be asked for.
const char16* MAudioEvent::getNodeName () const
{
	const char16* clipName = getClipName ();
	if (description.isEmpty ())
		return clipName;
	nodeNameText = description;
	if (clipName && *clipName)
	{
		nodeNameText.append (u" (");
		nodeNameText.append (clipName);
		nodeNameText.append (u")");
	}
	return nodeNameText.text16 ();
}

bool MAudioEvent::setChildNode (MDataNode* node)
{
	// A node of another class casts to null and so removes the current clip.
	return setClip (FCast<PAudioClip> (node));
}

void MAudioEvent::takeLoadedTimes (double start, double length, double offset, bool withoutNode)
{
	this->start = start;
	this->length = length;
	this->offset = offset;
	if (withoutNode)
		setClip (nullptr);
}

MDataNode* MAudioEvent::getChildNode () const
{
	return clip;
}

bool MAudioEvent::setClip (PAudioClip* newClip)
{
	// Also keeps the swap below from releasing the last reference to a clip that is about to be
	// set again.
	if (newClip == clip)
		return true;
	if (clip && newClip)
	{
		// Keeps the event's duration when the new clip has another sample rate. The test on the
		// factor leaves the times alone if a rate of zero makes it infinite, zero or not a number.
		float factor = newClip->getSampleRate () / clip->getSampleRate ();
		if (factor != 1.f && std::isfinite (factor) && factor > 0)
		{
			auto message = adoptPtr (new FMessage ("Clip Rate Changed"));
			message->setFloat ("Factor", factor);
			handleMessage (message.get ());
		}
	}
	if (clip)
	{
		// The user entry goes first, since the release may destroy the clip.
		clip->removeUser (this);
		clip->release ();
	}
	clip = newClip;
	if (clip)
	{
		clip->addRef ();
		clip->addUser (this);
	}
	return true;
}

bool MAudioEvent::isTransposeLocked () const
{
	return clip && clip->hasTransposeLock ();
}

// Leaves tempo untouched without a clip, but writes it even when the clip's value is not positive
// and the answer is false.
bool MAudioEvent::getClipTempo (double& tempo) const
{
	if (!clip)
		return false;
	tempo = clip->getTempo ();
	return tempo > 0;
}

// Counts semitones by moving the pitch factor towards 1 one semitone at a time until it is within
// about half a step. A factor of 2 gives 12, 1.5 gives 7 and 0.5 gives -12; an unusable factor
// gives 0.
int16 MAudioEvent::getTranspose () const
{
	double factor = getPitchFactor ();
	int16 count = 0;
	if (!std::isfinite (factor) || factor <= 0)
		return 0;
	// The count stays within its type: a stored factor near the smallest
	// double would otherwise never grow past the threshold.
	while (factor > 1.0297315471796478 && count < INT16_MAX)
	{
		factor *= 0.9438743126816935;
		count++;
	}
	while (factor < 0.9719371563408468 && count > INT16_MIN)
	{
		factor *= 1.0594630943592953;
		count--;
	}
	return count;
}

int16 MAudioEvent::getRootKey () const
{
	return clip ? (int16)clip->getRootKey () : -1;
}

// Drops the link to a next partner that has no parent when the event joins a root, unless the
// root's flag 0x100 keeps it. A null root changes no link.
void MAudioEvent::attachToRoot (MRootLink* root)
{
	auto* project = dynamic_cast<MRoot*> (root);
	const bool keepLoose = project && (project->getRootFlags () & 0x100);
	if (root && !keepLoose)
		if (MAudioEvent* next = getNextCrossfadePartner ())
			if (!next->getParentNode ())
				linkCrossfadePartner (nullptr);
	MEvent::attachToRoot (root);
}

// ---- snap point and anchor ----

double MAudioEvent::getSnapPoint () const
{
	// The snap point is a position in the clip, the result one from the event's start. With offset
	// 100 and length 50, a snap point of 120 gives 20, 80 gives 0 and 200 gives 50. The negated
	// test also turns a NaN into 0.
	if (!(snapPoint > offset))
		return 0;
	if (snapPoint > offset + length)
		return length;
	return snapPoint - offset;
}

// Stays in clip positions. Clamped with offset 100 and length 50, 80 becomes 100 and 200 becomes
// 150.
double MAudioEvent::getClipSnapPoint (bool clamp) const
{
	if (!clamp)
		return snapPoint;
	if (offset > snapPoint)
		return offset;
	return std::min (offset + length, snapPoint);
}

void MAudioEvent::dropSnapPointOutside ()
{
	if (snapPoint < offset || snapPoint > offset + length)
		snapPoint = 0;
}

double MAudioEvent::getAnchorOffset () const
{
	FIntIDAttribute* anchor = findAttribute (kAnchorKey);
	return anchor ? anchor->getFloat () : 0.;
}

void MAudioEvent::setAnchorOffset (double value)
{
	if (std::fabs (value) <= kAnchorEpsilon)
		removeAttribute (kAnchorKey);
	else
		setFloat (kAnchorKey, value);
}

void MAudioEvent::setStartKeepAnchor (double time)
{
	// The anchor is relative to the start, so it is worked out before start changes. Start 10 with
	// anchor 2, moved to 11, leaves an anchor of 1, still at 12.
	setAnchorOffset (start + getAnchorOffset () - time);
	start = time;
}

// ---- fades ----

MInterpolator* MAudioEvent::getFadeInCurve () const
{
	return fadeIn ? fadeIn->getCurve () : nullptr;
}

MInterpolator* MAudioEvent::getFadeOutCurve () const
{
	return fadeOut ? fadeOut->getCurve () : nullptr;
}

// Takes over the caller's reference; null removes the fade.
void MAudioEvent::setFadeIn (MFadeIn* fade)
{
	replaceFade (fadeIn, fade);
}

void MAudioEvent::setFadeOut (MFadeOut* fade)
{
	replaceFade (fadeOut, fade);
}

double MAudioEvent::getFadeInLength () const
{
	return fadeIn ? fadeIn->getLength () : 0.;
}

double MAudioEvent::getFadeOutLength () const
{
	return fadeOut ? fadeOut->getLength () : 0.;
}

// Creates the fade on first use, even for a length of 0; only setFadeIn with null takes it away
// again.
void MAudioEvent::setFadeInLength (double value)
{
	if (!fadeIn)
		fadeIn = new MFadeIn;
	fadeIn->setLength (value);
}

void MAudioEvent::setFadeOutLength (double value)
{
	if (!fadeOut)
		fadeOut = new MFadeOut;
	fadeOut->setLength (value);
}

double MAudioEvent::getFadeInSplice () const
{
	return fadeIn ? fadeIn->getSplice () : 0.5;
}

// Without a fade the value is dropped, and the getter goes on answering 0.5.
void MAudioEvent::setFadeInSplice (double value)
{
	if (fadeIn)
		fadeIn->setSplice (value);
}

double MAudioEvent::getFadeOutSplice () const
{
	return fadeOut ? fadeOut->getSplice () : 0.5;
}

void MAudioEvent::setFadeOutSplice (double value)
{
	if (fadeOut)
		fadeOut->setSplice (value);
}

// A position in the clip, not in the event: offset 100, length 1000 and a fade of 200 give 900.
double MAudioEvent::getFadeOutStart () const
{
	return offset + length - getFadeOutLength ();
}

// ---- values ----

void MAudioEvent::setFlag2Clear (bool clear)
{
	// The sense is inverted: true removes the kAsymmetricFade bit, false sets it.
	audioEventFlags = clear ? (uint16)(audioEventFlags & ~kAsymmetricFade) : (uint16)(audioEventFlags | kAsymmetricFade);
}

const char16* MAudioEvent::getDescriptionText () const
{
	return description.isEmpty () ? nullptr : description.text16 ();
}

void MAudioEvent::setDescriptionText (const char16* text)
{
	description.assign (text ? text : u"");
}

MInterpolator* MAudioEvent::getVolumeCurve () const
{
	return FCast<MInterpolator> (getObject (kVolumeCurveKey, MInterpolator::kFClassName));
}

void MAudioEvent::setVolumeCurve (MInterpolator* curve)
{
	setAttributeObject (kVolumeCurveKey, curve, 1);
}

double MAudioEvent::getStretchFactor () const
{
	FIntIDAttribute* entry = findAttribute (kStretchKey);
	return entry ? entry->getFloat () : 1.0;
}

// A factor of exactly 1 is kept as no attribute, which the getter reads as 1.
void MAudioEvent::setStretchFactor (double factor)
{
	if (factor == 1.0)
		removeAttribute (kStretchKey);
	else
		setFloat (kStretchKey, factor);
}

double MAudioEvent::getPitchFactor () const
{
	FIntIDAttribute* entry = findAttribute (kPitchKey);
	return entry ? entry->getFloat () : 1.0;
}

void MAudioEvent::setPitchFactor (double factor)
{
	if (factor == 1.0)
		removeAttribute (kPitchKey);
	else
		setFloat (kPitchKey, factor);
}

// ---- crossfade partners ----

MAudioEvent* MAudioEvent::getNextCrossfadePartner () const
{
	// getObject answers only an object of the class: no second class test.
	return static_cast<MAudioEvent*> (getObject (kNextPartnerKey, kFClassName));
}

// The pointer is bare and holds no reference; it stays valid because the partner's destructor
// clears it.
MAudioEvent* MAudioEvent::getPreviousCrossfadePartner () const
{
	FIntIDAttribute* entry = findAttribute (kPreviousPartnerKey);
	return entry ? static_cast<MAudioEvent*> (entry->getPointer ()) : nullptr;
}

void MAudioEvent::setPreviousPartner (MAudioEvent* previous)
{
	if (!previous)
		removeAttribute (kPreviousPartnerKey);
	else
		entryFor (kPreviousPartnerKey, FAttributeValue::kNotInAttributes | FAttributeValue::kNotCopied)
		    ->setPointer (previous);
}

void MAudioEvent::linkCrossfadePartner (MAudioEvent* next)
{
	// The old partner loses its back pointer only if that still names this event, as another may
	// have linked to it meanwhile.
	if (MAudioEvent* current = getNextCrossfadePartner ())
		if (current->getPreviousCrossfadePartner () == this)
			current->setPreviousPartner (nullptr);
	// Null unlinks, and so does the event itself, which cannot be its own partner.
	if (!next || next == this)
	{
		removeAttribute (kNextPartnerKey);
		return;
	}
	setAttributeObject (kNextPartnerKey, next, 2, FAttributeValue::kNotCopied);
	next->setPreviousPartner (this);
}

bool MAudioEvent::isCrossfadePartner (MEvent* event)
{
	return event && (event == getNextCrossfadePartner () || event == getPreviousCrossfadePartner ());
}

double MAudioEvent::getCrossfadeLength (MContext& context)
{
	MAudioEvent* next = getNextCrossfadePartner ();
	if (!next)
		return 0;
	// The overlap in global time: an end at 10 and a next start at 8 give 2. A gap between the two
	// gives a negative length.
	return context.getGlobalEnd (this) - context.getGlobalStart (next);
}

double MAudioEvent::getCrossfadeLengthAtEnd (IProjectContext* context)
{
	auto* where = dynamic_cast<MContext*> (context);
	return where ? getCrossfadeLength (*where) : 0.;
}

// Asks the previous event, so both sides of a crossfade report the same length.
double MAudioEvent::getCrossfadeLengthAtStart (IProjectContext* context)
{
	MAudioEvent* previous = getPreviousCrossfadePartner ();
	auto* where = dynamic_cast<MContext*> (context);
	return previous && where ? previous->getCrossfadeLength (*where) : 0.;
}

void MAudioEvent::setMutedLikeDeleted (bool state)
{
	mutedLikeDeleted = state;
}

bool MAudioEvent::isMutedLikeDeleted ()
{
	return mutedLikeDeleted;
}
