/*
 * Writes and reads a time in its binary and attribute forms, leaving the domain's part of each to
 * shared helpers. Both loaders take the value first, then the domain. A process-wide filter word
 * also lives here as a relaxed atomic.
 */
#include "timing/time/ttime.h"

#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "timing/time/ttimedomainform.h"

#include <atomic>
#include <cmath>

DEFINE_FCLASS (TTime, &CmObject::metaClass, 0);

namespace
{

std::atomic<uint32> archiveFilter {0};

} // namespace

void TTime::setDomain (const TTimeDomain& newDomain)
{
	// The old domain gives the value its meaning, so the conversion must run before the
	// assignment: 1 second becomes 48000 in a domain of 48000 samples a second.
	value = TTimeDomain::convert (domain, newDomain, value);
	domain = newDomain;
}

double TTime::modulo (const TTime& other) const
{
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
	archive.getStream ()->writeDouble (value);
	return storeTimeDomain (archive, domain);
}

bool TTime::load (FArchive& archive)
{
	double newValue = 0;
	if (!archive.getStream ()->readDouble (newValue))
		return false;
	value = newValue;
	return loadTimeDomain (archive, domain);
}

bool TTime::storeAttributes (FAttributes& attributes)
{
	attributes.setFloat ("Time", value);
	storeTimeDomainAttributes (attributes, "Domain", domain);
	return true;
}

bool TTime::loadAttributes (FAttributes& attributes)
{
	double newValue = 0;
	if (attributes.getDouble ("Time", newValue))
		value = newValue;
	return loadTimeDomainAttributes (attributes, "Domain", domain);
}
