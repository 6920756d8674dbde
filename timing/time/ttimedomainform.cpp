/*
 * Writes and reads a domain in two forms, a sequential binary record and a named attribute set,
 * both led by the type code, which decides what follows. Linear domains carry their period and
 * musical ones their two tracks. The loaders hold a reference of their own on each track they
 * obtain, let the domain add its own, and then release theirs.
 */
#include "timing/time/ttimedomainform.h"

#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "timing/time/imusicaltracks.h"
#include "timing/time/trackinterfaces.h"
#include "timing/time/ttime.h"
#include "timing/time/ttimedomain.h"

namespace
{

// A track object from the sub-set, else from the enclosing set, else a new
// default from the class registry. False when an object was found that is
// no such track.
template <class I> bool findTrack (FAttributes& domainSet, FAttributes& outer, const char8* name, I*& track)
{
	track = nullptr;
	CmObject* object = domainSet.getObject (name);
	// The enclosing set is asked only when the sub-set has no such object; an object of the wrong
	// kind in the sub-set fails without a second try.
	if (!object)
		object = outer.getObject (name);
	if (object)
	{
		track = takeInterface<I> (object);
		return track != nullptr;
	}
	// True says only that no wrong object was met; the new track may still be null, so the caller
	// tests the pointer too.
	track = createRegisteredTrack<I> ();
	return true;
}

void putTrack (FAttributes& set, const char8* name, FUnknown* track)
{
	if (CmObject* object = asCmObject (track))
	{
		// The added reference goes with the object into the set, so the domain keeps its own.
		object->addRef ();
		set.setObject (name, object, true);
	}
}

} // namespace

bool storeTimeDomain (FArchive& archive, const TTimeDomain& domain)
{
	FStream* stream = archive.getStream ();
	stream->writeInt32 (domain.getType ());
	if (!domain.isMusical ())
		stream->writeDouble (domain.getPeriod ());
	else
	{
		// The order, tempo before signature, must match loadTimeDomain, since the records carry no
		// names.
		archive.writeObject (asCmObject (domain.getTempoTrack ()));
		archive.writeObject (asCmObject (domain.getSignatureTrack ()));
	}
	return archive.checkStatus () != FArchive::kStreamFailure;
}

bool loadTimeDomain (FArchive& archive, TTimeDomain& domain)
{
	FStream* stream = archive.getStream ();
	int32 type = TTimeDomain::kSeconds;
	if (!stream->readInt32 (type))
		return false;
	if (!TTimeDomain::isMusicalType (type))
	{
		double period = 1.;
		if (!stream->readDouble (period))
			return false;
		// The stored period is used instead of the table's, so a domain keeps its length of unit
		// even if the frame or film settings have changed since it was written.
		domain.setLinear (type, period);
		return true;
	}
	// Both records are always read, so that whatever follows in the stream
	// stays in step; an object that is no track leaves that track empty.
	ITempoTrack* tempo = takeInterface<ITempoTrack> (archive.readObject (nullptr));
	ISignatureTrack* signature = takeInterface<ISignatureTrack> (archive.readObject (nullptr));
	// The temporary and the assigned domain count their own references, so the two from reading
	// are released below. The domain is already replaced when the status is checked, even if the
	// answer is false.
	domain = TTimeDomain (tempo, signature, type);
	if (tempo)
		tempo->release ();
	if (signature)
		signature->release ();
	return archive.checkStatus () != FArchive::kStreamFailure;
}

void storeTimeDomainAttributes (FAttributes& attributes, const char8* name, const TTimeDomain& domain)
{
	FAttributes* domainSet = new FAttributes;
	domainSet->setInt ("Type", domain.getType ());
	if (!domain.isMusical ())
		domainSet->setFloat ("Period", domain.getPeriod ());
	else if ((TTime::getArchiveFilter () & TTime::kFilterTracks) == 0)
	{
		// When the filter leaves the tracks out, only "Type" is stored, and loading depends on the
		// enclosing set or on default tracks.
		putTrack (*domainSet, "Tempo Track", domain.getTempoTrack ());
		putTrack (*domainSet, "Signature Track", domain.getSignatureTrack ());
	}
	attributes.setObject (name, domainSet, true);
}

bool loadTimeDomainAttributes (FAttributes& attributes, const char8* name, TTimeDomain& domain)
{
	FAttributes* domainSet = attributes.getSubAttributes (name);
	int32 type = 0;
	if (!domainSet || !domainSet->getInt32 ("Type", type))
		return false;
	if (!TTimeDomain::isMusicalType (type))
	{
		// Gives the period from the table as the starting value in case "Period" is absent, for
		// example 1/25 = 0.04 for kFrames25.
		TTimeDomain linear (type, 0.);
		double period = linear.getPeriod ();
		domainSet->getDouble ("Period", period);
		domain.setLinear (type, period);
		return true;
	}
	ITempoTrack* tempo = nullptr;
	ISignatureTrack* signature = nullptr;
	// Both searches run even if the first fails; whichever track was found is released at the end,
	// also when the domain falls back to seconds.
	bool tempoOk = findTrack (*domainSet, attributes, "Tempo Track", tempo);
	bool signatureOk = findTrack (*domainSet, attributes, "Signature Track", signature);
	bool complete = tempoOk && signatureOk && tempo && signature;
	if (complete)
		domain.setTracks (tempo, signature, type);
	else
		domain.setLinear (TTimeDomain::kSeconds, 1.);
	if (tempo)
		tempo->release ();
	if (signature)
		signature->release ();
	return complete;
}
