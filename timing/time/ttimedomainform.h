// The two stored forms of a time domain on its own, for the objects that keep
// a domain without a value (the project model's data nodes); TTime writes the
// same forms after its value.
#pragma once

#include "core/ftypes.h"

class FArchive;
class FAttributes;
class TTimeDomain;

/** Binary form: int32 type, then the period (double) of a linear domain or,
 * for a musical one, the tempo and signature track objects as two shared
 * object records. False when the stream failed. */
bool storeTimeDomain (FArchive& archive, const TTimeDomain& domain);
/** Reads the binary form. A musical record is read whole even when its
 * objects are no tracks (the domain is then left without tracks), so what
 * follows stays in step; false only when the stream failed. */
bool loadTimeDomain (FArchive& archive, TTimeDomain& domain);

/** Attribute form: the sub-set under name with "Type", and "Period" or the
 * objects "Tempo Track" and "Signature Track" (left out while TTime's
 * archive filter has kFilterTracks). */
void storeTimeDomainAttributes (FAttributes& attributes, const char8* name, const TTimeDomain& domain);
/** Reads the sub-set under name. A musical domain takes its tracks from the
 * sub-set, then from the enclosing set, else default tracks from the class
 * registry; without both it falls back to seconds and answers false, as it
 * does without the sub-set or its "Type". */
bool loadTimeDomainAttributes (FAttributes& attributes, const char8* name, TTimeDomain& domain);
