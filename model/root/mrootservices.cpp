#include "model/root/mrootservices.h"

#include "core/iptr.h"
#include "framework/actions/gactionprocessor.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

// Records of classes with an interface face: made through their object side.
#define DEFINE_FACED_CLASS(ClassName, parentRecord, version)                                                           \
	MetaClass ClassName::metaClass (                                                                                   \
	    #ClassName, [] () -> FUnknown* { return static_cast<FObject*> (new ClassName); }, nullptr, parentRecord, version)

DEFINE_FACED_CLASS (MDefaultPool, &CmObject::metaClass, 0);
DEFINE_FACED_CLASS (MDefaultTempoTrack, &TSingleTempoTrack::metaClass, 0);
DEFINE_FACED_CLASS (MDefaultSignatureTrack, &TSimpleSignatureTrack::metaClass, 0);

namespace
{

CmObject* newPool (MRoot&)
{
	return new MDefaultPool;
}

CmObject* newTempoTrack (float bpm)
{
	return new MDefaultTempoTrack (bpm);
}

CmObject* newSignatureTrack (int32 numerator, int32 denominator)
{
	return new MDefaultSignatureTrack (numerator, denominator);
}

// A marker track: a track that the root gives no number, its content a list
// named after it.
MEvent* newMarkerTrack (MRoot&, const char16* name)
{
	auto node = IPtr<MListNode>::adopt (new MListNode (name));
	auto record = IPtr<MTrack>::adopt (new MTrack);
	auto* track = new MTrackEvent (node.get (), record.get ());
	track->setTrackFlag (MTrackEvent::kUnnumbered, true);
	return track;
}

IRootHistory* newHistory (MRoot&)
{
	return new MRootActionHistory;
}

MRootServices& installed ()
{
	static MRootServices services = MRootServices::defaults ();
	return services;
}

} // namespace

MRootServices MRootServices::defaults ()
{
	return MRootServices {newPool, newTempoTrack, newSignatureTrack, newMarkerTrack, MTrackEvent::kFClassName, newHistory};
}

const MRootServices& MRootServices::current ()
{
	return installed ();
}

MRootServices MRootServices::install (const MRootServices& services)
{
	MRootServices previous = installed ();
	installed () = services;
	return previous;
}

// ---- MRootActionHistory ----

MRootActionHistory::MRootActionHistory () : processor (new GActionProcessor)
{
}

MRootActionHistory::~MRootActionHistory ()
{
	processor->release ();
}

const void* MRootActionHistory::getCurrentAction ()
{
	return processor->getUndoAction ();
}

// ---- MDefaultPool ----

tresult MDefaultPool::queryInterface (const TUID iid, void** object)
{
	if (IRootPool::iid.equals (iid))
	{
		addRef ();
		*object = static_cast<IRootPool*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, object);
}

// ---- MDefaultTempoTrack ----

bool MDefaultTempoTrack::store (FArchive& archive)
{
	archive.getStream ()->writeFloat (getRehearsalTempo ());
	return archive.checkStatus () == FArchive::kOk;
}

bool MDefaultTempoTrack::load (FArchive& archive)
{
	float bpm = 0.f;
	if (!archive.getStream ()->readFloat (bpm))
		return archive.recordError (FArchive::kStreamFailure, nullptr), false;
	// A tempo outside what a project can play keeps the default.
	if (bpm >= 1.f && bpm <= 1000.f)
		setRehearsalTempo (bpm);
	return true;
}

bool MDefaultTempoTrack::storeAttributes (FAttributes& attributes)
{
	attributes.setFloat ("Tempo", getRehearsalTempo ());
	return true;
}

bool MDefaultTempoTrack::loadAttributes (FAttributes& attributes)
{
	float bpm = 0.f;
	if (attributes.getFloat ("Tempo", bpm) && bpm >= 1.f && bpm <= 1000.f)
		setRehearsalTempo (bpm);
	return true;
}

// ---- MDefaultSignatureTrack ----

bool MDefaultSignatureTrack::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	stream->writeInt16 ((int16)getNumerator ());
	stream->writeInt16 ((int16)getDenominator ());
	return archive.checkStatus () == FArchive::kOk;
}

bool MDefaultSignatureTrack::load (FArchive& archive)
{
	int16 numerator = 0, denominator = 0;
	FStream* stream = archive.getStream ();
	if (!stream->readInt16 (numerator) || !stream->readInt16 (denominator))
		return archive.recordError (FArchive::kStreamFailure, nullptr), false;
	setSignatureAt (0, numerator, denominator);
	return true;
}

bool MDefaultSignatureTrack::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Numerator", getNumerator ());
	attributes.setInt ("Denominator", getDenominator ());
	return true;
}

bool MDefaultSignatureTrack::loadAttributes (FAttributes& attributes)
{
	int16 numerator = 0, denominator = 0;
	attributes.getInt16 ("Numerator", numerator);
	attributes.getInt16 ("Denominator", denominator);
	setSignatureAt (0, numerator, denominator);
	return true;
}
