#include "model/root/mrootservices.h"

#include "core/iptr.h"
#include "framework/actions/gactionprocessor.h"
#include "model/nodes/mlistnode.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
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

namespace
{

CmObject* newPool (MRoot&)
{
	return new MDefaultPool;
}

CmObject* newTempoTrack (float bpm)
{
	return new MTempoTrackEvent (bpm);
}

CmObject* newSignatureTrack (int32 numerator, int32 denominator)
{
	return new MSignatureTrackEvent ((int16)numerator, (int16)denominator);
}

// A marker track: a track that the root gives no number, its content a list
// named after it.
MEvent* newMarkerTrack (MRoot&, const char16* name)
{
	return new MMarkerTrackEvent (name);
}

// Projects stored while a plain track stood in for the marker track: its
// content and record move into a marker track.
MEvent* upgradeOlderMarkerTrack (MEvent* older)
{
	auto* track = FCast<MTrackEvent> (older);
	if (!track || FCast<MMarkerTrackEvent> (older) || !track->getChildNode ())
		return nullptr;
	return new MMarkerTrackEvent (track->getChildNode (), track->getTrackRecord ());
}

IRootHistory* newHistory (MRoot&)
{
	return new MRootActionHistory;
}

MRootServices& installedRootServices ()
{
	static MRootServices services = MRootServices::defaults ();
	return services;
}

} // namespace

MRootServices MRootServices::defaults ()
{
	return MRootServices {newPool,    newTempoTrack, newSignatureTrack, newMarkerTrack, MMarkerTrackEvent::kFClassName,
	                     newHistory, upgradeOlderMarkerTrack};
}

const MRootServices& MRootServices::current ()
{
	return installedRootServices ();
}

MRootServices MRootServices::install (const MRootServices& services)
{
	MRootServices previous = installedRootServices ();
	installedRootServices () = services;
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

#undef DEFINE_FACED_CLASS
