/*
 * Converts a time value between domains and saves or restores it together with its domain. A
 * linear domain is written with its period, a musical one with its tempo and signature tracks. The
 * archive form is a fixed sequence that store and load must keep in the same order, while the
 * attribute form is looked up by name and can fall back to tracks of the enclosing set or to
 * registered defaults. One atomic filter word, shared by all TTime objects, can keep tracks out of
 * the attribute form.
 */
#include "transport/time/ttime.h"

#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "transport/time/imusicaltracks.h"
#include "transport/time/trackinterfaces.h"

#include <atomic>
#include <cmath>

DEFINE_FCLASS (TTime, &CmObject::metaClass, 0);

namespace
{

std::atomic<uint32> archiveFilter {0};

// A track object from the sub-set, else from the enclosing set, else a new
// default from the class registry. False when an object was found that is
// no such track.
template <class I> bool findTrack (FAttributes& domainSet, FAttributes& outer, const char8* name, I*& track)
{
	track = nullptr;
	CmObject* object = domainSet.getObject (name);
	if (!object)
		object = outer.getObject (name);
	if (object)
	{
		// The caller releases the track in each case, whether it was found or newly created.
		track = takeInterface<I> (object);
		return track != nullptr;
	}
	track = createRegisteredTrack<I> ();
	return true;
}

void putTrack (FAttributes& set, const char8* name, FUnknown* track)
{
	if (CmObject* object = asCmObject (track))
	{
		// The set is handed a reference of its own, so the domain keeps the one it has.
		object->addRef ();
		set.setObject (name, object, true);
	}
}

} // namespace

void TTime::setDomain (const TTimeDomain& newDomain)
{
	// The conversion needs the old domain, so it must come before the assignment.
	value = TTimeDomain::convert (domain, newDomain, value);
	domain = newDomain;
}

double TTime::modulo (const TTime& other) const
{
	// The other time is first expressed in this domain. The result takes the sign of value: 7
	// modulo 4 is 3, -7 modulo 4 is -3.
	return std::fmod (value, domain.valueOf (other));
}

uint32 TTime::getArchiveFilter ()
{
	return archiveFilter.load (std::memory_order_relaxed);
}

void TTime::setArchiveFilter (uint32 word)
{
	archiveFilter.store (word, std::memory_order_relaxed);
}

bool TTime::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	stream->writeDouble (value);
	stream->writeInt32 (domain.getType ());
	if (!domain.isMusical ())
		stream->writeDouble (domain.getPeriod ());
	else
	{
		archive.writeObject (asCmObject (domain.getTempoTrack ()));
		archive.writeObject (asCmObject (domain.getSignatureTrack ()));
	}
	return archive.checkStatus () != FArchive::kStreamFailure;
}

bool TTime::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	double newValue = 0;
	int32 type = TTimeDomain::kSeconds;
	if (!stream->readDouble (newValue) || !stream->readInt32 (type))
		return false;
	value = newValue;
	if (!TTimeDomain::isMusicalType (type))
	{
		double period = 1.;
		if (!stream->readDouble (period))
			return false;
		domain.setLinear (type, period);
		return true;
	}
	// Both records are always read, so that whatever follows in the stream
	// stays in step; an object that is no track leaves that track empty.
	ITempoTrack* tempo = takeInterface<ITempoTrack> (archive.readObject (nullptr));
	ISignatureTrack* signature = takeInterface<ISignatureTrack> (archive.readObject (nullptr));
	domain = TTimeDomain (tempo, signature, type);
	if (tempo)
		tempo->release ();
	if (signature)
		signature->release ();
	return archive.checkStatus () != FArchive::kStreamFailure;
}

bool TTime::storeAttributes (FAttributes& attributes)
{
	attributes.setFloat ("Time", value);
	FAttributes* domainSet = new FAttributes;
	domainSet->setInt ("Type", domain.getType ());
	if (!domain.isMusical ())
		domainSet->setFloat ("Period", domain.getPeriod ());
	else if ((getArchiveFilter () & kFilterTracks) == 0)
	{
		putTrack (*domainSet, "Tempo Track", domain.getTempoTrack ());
		putTrack (*domainSet, "Signature Track", domain.getSignatureTrack ());
	}
	attributes.setObject ("Domain", domainSet, true);
	return true;
}

bool TTime::loadAttributes (FAttributes& attributes)
{
	double newValue = 0;
	if (attributes.getDouble ("Time", newValue))
		value = newValue;
	FAttributes* domainSet = attributes.getSubAttributes ("Domain");
	int32 type = 0;
	if (!domainSet || !domainSet->getInt32 ("Type", type))
		return false;
	if (!TTimeDomain::isMusicalType (type))
	{
		// Supplies the period to use when none is stored.
		TTimeDomain linear (type, 0.);
		double period = linear.getPeriod ();
		domainSet->getDouble ("Period", period);
		domain.setLinear (type, period);
		return true;
	}
	ITempoTrack* tempo = nullptr;
	ISignatureTrack* signature = nullptr;
	bool tempoOk = findTrack (*domainSet, attributes, "Tempo Track", tempo);
	bool signatureOk = findTrack (*domainSet, attributes, "Signature Track", signature);
	// A musical domain needs both tracks. If either is missing, the domain becomes plain seconds
	// and the load reports failure, though value has already been taken over.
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
