/*
 * Describes loudspeaker layouts as ordered lists of speaker types and converts them to and from
 * names, numbered standard layouts, bit masks, archives and attribute records. Static tables hold
 * the names, the mask bits and the standard layouts, and both classes work from them. A type below
 * zero is a generic, numbered speaker without a table row. Comparison uses a key made from the
 * magnitude of the type, which drives lookup, sorted insertion and the choice of the next free
 * type. The arrangement changes its list through silent helpers and notifies separately, while the
 * load paths finish by applying the application's surround limits.
 */
#include "audioformats/streams/aspeakerarrangement.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/onetimeprocedure.h"
#include "core/platformtext.h"
#include "objects/cmarray.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <bit>
#include <cstring>
#include <strings.h>

DEFINE_FCLASS (ASpeakerProperty, &CmObject::metaClass, 0);
DEFINE_FCLASS (ASpeakerArrangement, &CmObject::metaClass, 0);

namespace {

using namespace SpeakerType;

// One row per named speaker. The alternative short name is null where there is none; side left,
// for example, has "Lss" and, as variant 1, "Sl".
struct SpeakerRow
{
	int32 type;
	const char8* key;
	const char8* longName;
	const char16* shortName;
	const char16* altShortName;
	// The two masks agree up to 0x80000. The rows from 0x100000 on have 0 in the 32-bit column,
	// which means that the speaker can't be expressed in that mask, and the mask loops skip such
	// rows.
	uint64 bit64;
	uint32 bit32;
};

// Left, right, mono, then the others by type, undefined last: lookups that
// walk the rows (masks) use this order.
constexpr SpeakerRow kSpeakers[] = {
    {kLeft, "left", "Left", u"L", nullptr, 0x1, 0x1},
    {kRight, "right", "Right", u"R", nullptr, 0x2, 0x2},
    {kMono, "mono", "Mono", u"M", nullptr, 0x80000, 0x80000},
    {kCenter, "center", "Center", u"C", nullptr, 0x4, 0x4},
    {kLfe, "lfe", "Lfe", u"Lfe", nullptr, 0x8, 0x8},
    {kLeftSurround, "left surround", "Left Surround", u"Ls", nullptr, 0x10, 0x10},
    {kRightSurround, "right surround", "Right Surround", u"Rs", nullptr, 0x20, 0x20},
    {kLeftOfCenter, "left of center", "Left of Center", u"Lc", nullptr, 0x40, 0x40},
    {kRightOfCenter, "right of center", "Right of Center", u"Rc", nullptr, 0x80, 0x80},
    {kCenterSurround, "center surround", "Center Surround", u"Cs", nullptr, 0x100, 0x100},
    {kSideLeft, "side left", "Side Left", u"Lss", u"Sl", 0x200, 0x200},
    {kSideRight, "side right", "Side Right", u"Rss", u"Sr", 0x400, 0x400},
    {kTopMiddle, "top middle", "Top Middle", u"Tm", nullptr, 0x800, 0x800},
    {kTopFrontLeft, "top front left", "Top Front Left", u"Tfl", nullptr, 0x1000, 0x1000},
    {kTopFrontCenter, "top front center", "Top Front Center", u"Tfc", nullptr, 0x2000, 0x2000},
    {kTopFrontRight, "top front right", "Top Front Right", u"Tfr", nullptr, 0x4000, 0x4000},
    {kTopRearLeft, "top rear left", "Top Rear Left", u"Trl", nullptr, 0x8000, 0x8000},
    {kTopRearCenter, "top rear center", "Top Rear Center", u"Trc", nullptr, 0x10000, 0x10000},
    {kTopRearRight, "top rear right", "Top Rear Right", u"Trr", nullptr, 0x20000, 0x20000},
    {kLfe2, "lfe2", "Lfe2", u"Lfe2", nullptr, 0x40000, 0x40000},
    {kBFormatW, "b-w", "W", u"W", nullptr, 0x100000, 0},
    {kBFormatX, "b-x", "X", u"X", nullptr, 0x200000, 0},
    {kBFormatY, "b-y", "Y", u"Y", nullptr, 0x400000, 0},
    {kBFormatZ, "b-z", "Z", u"Z", nullptr, 0x800000, 0},
    {kTopSideLeft, "top side left", "Top Side Left", u"Tsl", nullptr, 0x1000000, 0},
    {kTopSideRight, "top side right", "Top Side Right", u"Tsr", nullptr, 0x2000000, 0},
    {kLeftOfCenterSurround, "left of cs", "Left of Center Surround", u"Lcs", nullptr, 0x4000000, 0},
    {kRightOfCenterSurround, "right of cs", "Right of Center Surround", u"Rcs", nullptr, 0x8000000, 0},
    {kUndefined, "undefined", "Undefined", u"U", nullptr, 0, 0},
};
// longNames uses the same row index as kSpeakers. A row added to one needs the same place in the
// other, or every name after it shifts; a list that is too short would end in null pointers.
constexpr int32 kSpeakerRows = sizeof (kSpeakers) / sizeof (kSpeakers[0]);

// The long names as shown: the widened source texts until the start-up hook
// puts their translations in place.
const char16* longNames[kSpeakerRows] = {
    u"Left", u"Right", u"Mono", u"Center", u"Lfe", u"Left Surround", u"Right Surround", u"Left of Center",
    u"Right of Center", u"Center Surround", u"Side Left", u"Side Right", u"Top Middle", u"Top Front Left",
    u"Top Front Center", u"Top Front Right", u"Top Rear Left", u"Top Rear Center", u"Top Rear Right", u"Lfe2",
    u"W", u"X", u"Y", u"Z", u"Top Side Left", u"Top Side Right", u"Left of Center Surround",
    u"Right of Center Surround", u"Undefined"};

// Gives -1 for a type without a row, generic speakers included, so callers must test the result
// before using it as an index.
int32 rowOf (int32 type)
{
	for (int32 i = 0; i < kSpeakerRows; i++)
		if (kSpeakers[i].type == type)
			return i;
	return -1;
}

// The position of a row in the table is the arrangement type. Only the first count entries of
// speakers are meaningful, as the rest are zero-filled; the widest layout, 12.2, uses all 14.
struct ArrangementRow
{
	const char8* name;
	const char16* shortText;
	int32 speakers[14];
	int32 count;
};

constexpr int32 L = kLeft, R = kRight, M = kMono, C = kCenter, Lfe = kLfe, Ls = kLeftSurround,
                Rs = kRightSurround, Lc = kLeftOfCenter, Rc = kRightOfCenter, Cs = kCenterSurround, Sl = kSideLeft,
                Sr = kSideRight, Tfl = kTopFrontLeft, Tfc = kTopFrontCenter, Tfr = kTopFrontRight,
                Trl = kTopRearLeft, Trr = kTopRearRight, Lfe2 = kLfe2;

// Row positions are fixed: getType returns them as literal numbers and kQuadLike refers to them,
// so a row inserted in the middle would break both. Row 29 has no name and no speakers; asking for
// its name gives null, and setting it leaves an arrangement empty.
const ArrangementRow kArrangements[33] = {
    {"Mono", u"M", {M}, 1},
    {"Stereo", u"L R", {L, R}, 2},
    {"Stereo (Ls Rs)", u"Ls Rs", {Ls, Rs}, 2},
    {"Stereo (Lc Rc)", u"Lc Rc", {Lc, Rc}, 2},
    {"Stereo (Sl Sr)", u"Sl Sr", {Sl, Sr}, 2},
    {"Stereo (C Lfe)", u"C Lfe", {C, Lfe}, 2},
    {"LRC", u"L R C", {L, R, C}, 3},
    {"LRS", u"L R S", {L, R, Cs}, 3},
    {"LRC+Lfe", u"L R C Lfe", {L, R, C, Lfe}, 4},
    {"LRS+Lfe", u"L R Lfe S", {L, R, Lfe, Cs}, 4},
    {"LRCS", u"L R C S", {L, R, C, Cs}, 4},
    {"Quadro", u"L R Ls Rs", {L, R, Ls, Rs}, 4},
    {"LRCS+Lfe", u"L R C Lfe S", {L, R, C, Lfe, Cs}, 5},
    {"Quadro+Lfe", u"L R Lfe Ls Rs", {L, R, Lfe, Ls, Rs}, 5},
    {"5.0", u"L R C Ls Rs", {L, R, C, Ls, Rs}, 5},
    {"5.1", u"L R C Lfe Ls Rs", {L, R, C, Lfe, Ls, Rs}, 6},
    {"6.0 Cine", u"L R C Ls Rs Cs", {L, R, C, Ls, Rs, Cs}, 6},
    {"6.0 Music", u"L R Ls Rs Sl Sr", {L, R, Ls, Rs, Sl, Sr}, 6},
    {"6.1 Cine", u"L R C Lfe Ls Rs Cs", {L, R, C, Lfe, Ls, Rs, Cs}, 7},
    {"6.1 Music", u"L R Lfe Ls Rs Sl Sr", {L, R, Lfe, Ls, Rs, Sl, Sr}, 7},
    {"7.0 Cine", u"L R C Ls Rs Lc Rc", {L, R, C, Ls, Rs, Lc, Rc}, 7},
    {"7.0 Music", u"L R C Ls Rs Sl Sr", {L, R, C, Ls, Rs, Sl, Sr}, 7},
    {"7.1 Cine", u"L R C Lfe Ls Rs Lc Rc", {L, R, C, Lfe, Ls, Rs, Lc, Rc}, 8},
    {"7.1 Music", u"L R C Lfe Ls Rs Sl Sr", {L, R, C, Lfe, Ls, Rs, Sl, Sr}, 8},
    {"8.0 Cine", u"L R C Ls Rs Lc Rc Cs", {L, R, C, Ls, Rs, Lc, Rc, Cs}, 8},
    {"8.0 Music", u"L R C Ls Rs Cs Sl Sr", {L, R, C, Ls, Rs, Cs, Sl, Sr}, 8},
    {"8.1 Cine", u"L R C Lfe Ls Rs Lc Rc Cs", {L, R, C, Lfe, Ls, Rs, Lc, Rc, Cs}, 9},
    {"8.1 Music", u"L R C Lfe Ls Rs Cs Sl Sr", {L, R, C, Lfe, Ls, Rs, Cs, Sl, Sr}, 9},
    {"10.2", u"L R C Lfe Ls Rs Tfl Tfc Tfr Trl Trr Lfe2", {L, R, C, Lfe, Ls, Rs, Tfl, Tfc, Tfr, Trl, Trr, Lfe2}, 12},
    {nullptr, nullptr, {}, 0},
    {"12.2",
     u"L R C Lfe Ls Rs Lc Rc Tfl Tfc Tfr Trl Trr Lfe2",
     {L, R, C, Lfe, Ls, Rs, Lc, Rc, Tfl, Tfc, Tfr, Trl, Trr, Lfe2},
     14},
    {"Cube", u"L R Ls Rs Tfl Tfr Trl Trr", {L, R, Ls, Rs, Tfl, Tfr, kTopRearLeft, Trr}, 8},
    {"BFormat", u"W X Y Z", {kBFormatW, kBFormatX, kBFormatY, kBFormatZ}, 4},
};

// The first matching row wins, so an entry for one arrangement has to stand before the general
// entry for the same speaker. Left surround gives 225 in arrangement 11 and -160 elsewhere.
struct AzimuthRow
{
	int32 arrangement; // -1: any
	int32 speaker;
	int32 angle;
};
constexpr int32 kAny = -1;
// The arrangement types in which left and right take 135 and 45 instead of 120 and 60: Quadro,
// Quadro+Lfe and the Cine forms of 7.0, 7.1, 8.0 and 8.1.
constexpr int32 kQuadLike[] = {11, 13, 20, 22, 24, 26};

const AzimuthRow kAzimuths[] = {
    {kAny, M, 90}, {kAny, C, 90}, {kAny, Tfc, 90},
    // rows 11, 13, 20, 22, 24, 26 for L and R are expanded in getAzimuth
    {kAny, L, 120}, {kAny, Tfl, 120}, {kAny, R, 60}, {kAny, Tfr, 60}, {11, Ls, 225}, {kAny, Ls, -160},
    {kAny, Trl, -160}, {11, Rs, -45}, {kAny, Rs, -20}, {kAny, Trr, -20}, {kAny, Lc, 115}, {kAny, Rc, 65},
    {kAny, Cs, -90}, {kAny, Sl, 180}, {kAny, Sr, 0}, {kAny, kTopMiddle, 0}, {kAny, Lfe, 3600}, {kAny, Lfe2, 3600},
};

bool featureOn (const char8* name)
{
	return !isApplicationFeatureDisabled (name);
}

} // namespace

// Translates from the table's source texts and not from longNames itself, so the result does not
// depend on what the list held before.
ONE_TIME_STARTUP (translateSpeakerNames, "ASpeakerProperty", 0)
{
	for (int32 i = 0; i < kSpeakerRows; i++)
		longNames[i] = getTranslatedLiteral (kSpeakers[i].longName);
	return true;
}

// Sign-free key for comparing types: -3 and 3 both give 3, and 0 shares key 1 with 1 and -1. The
// most negative type has no positive counterpart in 32 bits, so it is mapped to the largest value
// instead of being negated.
int32 speakerKey (int32 type)
{
	if (type == 0)
		return 1;
	if (type == INT32_MIN)
		return INT32_MAX;
	return type < 0 ? -type : type;
}

const char16* speakerLongName (int32 type)
{
	int32 row = rowOf (type);
	return row >= 0 ? longNames[row] : nullptr;
}

const char16* speakerArrangementName (int32 type, bool shortForm)
{
	// The null name covers the unused row as well as the range. The short text is returned as it
	// stands; only the long name is translated.
	if (type < 0 || type > ASpeakerArrangement::kLastType || !kArrangements[type].name)
		return nullptr;
	return shortForm ? kArrangements[type].shortText : getTranslatedLiteral (kArrangements[type].name);
}

//------------------------------------------------------------------------------------------------
// ASpeakerProperty
//------------------------------------------------------------------------------------------------

void ASpeakerProperty::getName (String& name) const
{
	if (type < 0)
		name.format ("Speaker %lld", -(long long)type); // (the most negative type too)
	else if (const char16* text = speakerLongName (type))
		name.assign (text);
	else
		name.assign ("???");
}

void ASpeakerProperty::getShortName (String& name, int32 variant) const
{
	int32 row = rowOf (type);
	if (type < 0)
		name.format ("S%lld", -(long long)type);
	else if (row < 0)
		name.assign ("???");
	else if (variant == 1 && kSpeakers[row].altShortName)
		name.assign (kSpeakers[row].altShortName);
	else
		name.assign (kSpeakers[row].shortName);
}

const char8* ASpeakerProperty::getKey () const
{
	int32 row = rowOf (type);
	return row >= 0 ? kSpeakers[row].key : nullptr;
}

// Ignores case. An unknown or null key leaves the type as it was and returns false. Generic
// speakers have no key, so they can't be selected this way.
bool ASpeakerProperty::setTypeByKey (const char8* key)
{
	if (!key)
		return false;
	for (const SpeakerRow& row : kSpeakers)
		if (::strcasecmp (row.key, key) == 0)
		{
			type = row.type;
			return true;
		}
	return false;
}

uint64 ASpeakerProperty::getSpeakerBit () const
{
	// Generic speakers fill the bits in order: -1 gives bit 0 and -64 gives bit 63. Beyond that
	// there is no bit left, and a wider shift would be undefined, so the answer is 0.
	if (type < 0)
		return type >= -64 ? uint64 (1) << (-type - 1) : 0;
	int32 row = rowOf (type);
	return row >= 0 ? kSpeakers[row].bit64 : 0;
}

// Front, rear and side don't cover every type: the Lfe channels and top middle, for instance,
// belong to none of them.
bool ASpeakerProperty::isFront () const
{
	switch (type)
	{
		case M: case L: case R: case C: case Lc: case Rc: case Tfl: case Tfc: case Tfr: return true;
		default: return false;
	}
}

bool ASpeakerProperty::isRear () const
{
	switch (type)
	{
		case Ls: case Rs: case Cs: case Trl: case kTopRearCenter: case Trr: return true;
		default: return false;
	}
}

bool ASpeakerProperty::isSide () const
{
	return type == Sl || type == Sr;
}

// Supplies the type to offer after this one. Generic numbers run downwards, so -1 is followed by
// -2, while named types count upwards. Undefined starts the sequence with mono, and mono goes on
// to right, because a left speaker beside mono is not offered.
int32 ASpeakerProperty::getNextType () const
{
	if (type == kMono)
		return kRight;
	if (type == kUndefined)
		return kMono;
	// (The undefined type is the largest; the most negative generic number
	// has none after it and stays.)
	return type < 0 ? (type > INT32_MIN ? type - 1 : type) : type + 1;
}

int32 ASpeakerProperty::getAzimuth (int32 arrangementType) const
{
	// Rows in table order; the arrangement-specific L and R rows come before
	// the general ones.
	for (const AzimuthRow& row : kAzimuths)
	{
		// Runs before the general test below, as that one would already answer 120 or 60. Left in
		// arrangement 13 gives 135 here; in arrangement 1 no entry of the list matches and the
		// row's own 120 is used.
		if (row.speaker == L || row.speaker == R)
			if (type == row.speaker)
				for (int32 quad : kQuadLike)
					if (quad == arrangementType)
						return row.speaker == L ? 135 : 45;
		if (row.speaker == type && (row.arrangement == kAny || row.arrangement == arrangementType))
			return row.angle;
	}
	return 90;
}

int32 ASpeakerProperty::getElevation () const
{
	if (type == kTopMiddle)
		return 90;
	// Compares type numbers, so the result depends on the order of the SpeakerType values: a
	// constant added after kTopMiddle gets 45 without any change here.
	return type > kTopMiddle ? 45 : 0;
}

bool ASpeakerProperty::isEqual (const CmObject* other) const
{
	auto* speaker = FCast<ASpeakerProperty> (const_cast<CmObject*> (other));
	// Equality goes by key, so types 1 and -1 count as the same speaker. An object of another
	// class is never equal.
	return speaker && speakerKey (speaker->type) == speakerKey (type);
}

// Orders by key, with undefined below everything else although its number is the largest. Without
// that exception a sorted insertion would put undefined last and the search for the greatest
// speaker would stop at it. An object of another class compares as 0.
int32 ASpeakerProperty::compare (const CmObject* other) const
{
	auto* speaker = FCast<ASpeakerProperty> (const_cast<CmObject*> (other));
	if (!speaker)
		return 0;
	bool meUndefined = type == kUndefined, otherUndefined = speaker->type == kUndefined;
	if (meUndefined || otherUndefined)
		return meUndefined == otherUndefined ? 0 : (meUndefined ? -1 : 1);
	int32 a = speakerKey (type), b = speakerKey (speaker->type);
	return a > b ? 1 : (a < b ? -1 : 0);
}

bool ASpeakerProperty::load (FArchive& archive)
{
	archive.getStream ()->readInt32 (type);
	return archive.checkStatus () == 0;
}

bool ASpeakerProperty::store (FArchive& archive)
{
	archive.getStream ()->writeInt32 (type);
	return archive.checkStatus () == 0;
}

//------------------------------------------------------------------------------------------------
// ASpeakerArrangement
//------------------------------------------------------------------------------------------------

ASpeakerArrangement::ASpeakerArrangement (int32 type) : speakers (new CmArray (0, 10))
{
	// The array owns its entries, so the properties created here are handed over and are not
	// released one by one.
	speakers->ownership = CmContainer::kOwns;
	if (type != kNone)
		setType (type);
}

// Creates new properties from the types, so the two arrangements share no entries. Order and
// duplicates are kept, and no notification is sent.
ASpeakerArrangement::ASpeakerArrangement (const ASpeakerArrangement& other)
: CmObject (other), speakers (new CmArray (0, 10))
{
	speakers->ownership = CmContainer::kOwns;
	for (int32 i = 0; i < other.countSpeakers (); i++)
		addSilently (other.getSpeakerType (i));
}

ASpeakerArrangement::~ASpeakerArrangement ()
{
	speakers->release ();
}

int32 ASpeakerArrangement::countSpeakers () const
{
	return speakers->size ();
}

ASpeakerProperty* ASpeakerArrangement::getSpeaker (int32 index) const
{
	if (index < 0 || index >= countSpeakers ())
		return nullptr;
	return static_cast<ASpeakerProperty*> (speakers->at (index));
}

int32 ASpeakerArrangement::getSpeakerType (int32 index) const
{
	ASpeakerProperty* speaker = getSpeaker (index);
	// An index outside the list gives the undefined type, the same answer as for an undefined
	// speaker stored there; use countSpeakers to tell them apart.
	return speaker ? speaker->getType () : kUndefined;
}

// Finds the first speaker with the same key, whatever its sign: looking for -1 also finds 1.
int32 ASpeakerArrangement::indexOfSpeaker (int32 type) const
{
	int32 key = speakerKey (type);
	for (int32 i = 0; i < countSpeakers (); i++)
		if (speakerKey (getSpeakerType (i)) == key)
			return i;
	return -1;
}

bool ASpeakerArrangement::hasAbs (int32 absType) const
{
	for (int32 i = 0; i < countSpeakers (); i++)
	{
		int32 t = getSpeakerType (i);
		// Widened to 64 bits before negation, since the magnitude of the most negative type does
		// not fit in 32. Unlike the key, this leaves 0 as 0.
		if ((t < 0 ? -int64 (t) : t) == absType)
			return true;
	}
	return false;
}

// Recognises a layout by its number of speakers and then by a few telling ones, ignoring order and
// sign; the results are row numbers of kArrangements. Two generic channels, -1 and -2, give
// stereo: the count is 2 and -1 sets lowAbs. Six speakers with center and Lfe give 15, "5.1".
// Where no branch fits, the answer is -1.
int32 ASpeakerArrangement::getType () const
{
	int32 n = countSpeakers ();
	bool lowAbs = false;
	for (int32 i = 0; i < n; i++)
	{
		int32 t = getSpeakerType (i);
		if (t > -2 && t < 2)
			lowAbs = true;
	}
	bool lfe = hasAbs (Lfe), c = hasAbs (C), sl = hasAbs (Sl);
	switch (n)
	{
		case 1: return 0;
		case 2:
			if (lowAbs) return 1;
			if (hasAbs (Ls)) return 2;
			if (hasAbs (Lc)) return 3;
			if (sl) return 4;
			if (lfe) return 5;
			return -1;
		case 3:
			if (!lowAbs) return -1;
			if (c) return 6;
			return hasAbs (Cs) ? 7 : -1;
		case 4:
			if (lfe) return c ? 8 : 9;
			// Has to precede the center test: W X Y Z has no center and would otherwise be taken
			// for type 11, Quadro.
			if (hasAbs (kBFormatW)) return 32;
			return c ? 10 : 11;
		case 5:
			if (lfe) return c ? 12 : 13;
			return c && hasAbs (Ls) ? 14 : -1;
		case 6:
			if (c) return lfe ? 15 : 16;
			return sl ? 17 : -1;
		case 7:
			if (lfe) return sl ? 19 : (c ? 18 : -1);
			if (c) return sl ? 21 : 20;
			return -1;
		case 8:
			if (c)
			{
				if (lfe) return sl ? 23 : 22;
				return sl ? 25 : 24;
			}
			return hasAbs (Tfl) ? 31 : -1;
		case 9: return sl ? 27 : 26;
		case 12: return 28;
		case 14: return 30;
		default: return -1;
	}
}

// The order of the speakers plays no part; the counts must agree and each speaker here must be
// found in the other.
bool ASpeakerArrangement::equals (const ASpeakerArrangement& other) const
{
	if (countSpeakers () != other.countSpeakers ())
		return false;
	for (int32 i = 0; i < countSpeakers (); i++)
		if (!other.hasSpeaker (getSpeakerType (i)))
			return false;
	return true;
}

uint64 ASpeakerArrangement::getSpeakerMask (int32* count) const
{
	uint64 mask = 0;
	for (int32 i = 0; i < countSpeakers (); i++)
		mask |= getSpeaker (i)->getSpeakerBit ();
	// This is the number of speakers, which can exceed the number of bits set: duplicates share a
	// bit, and undefined or generic types below -64 have none.
	if (count)
		*count = countSpeakers ();
	return mask;
}

uint32 ASpeakerArrangement::getChannelMask () const
{
	int32 n = countSpeakers ();
	if (n == 0)
		return 0;
	if (n == 1 && getSpeakerType (0) == kMono)
		return 1;
	uint32 mask = 0;
	for (int32 i = 0; i < n; i++)
	{
		int32 t = getSpeakerType (i);
		if (t < 0)
			mask |= uint32 (1) << ((1 - int64 (t)) % 32);
		else
		{
			// Beside other speakers, mono is reported with the bit of left. An arrangement of mono
			// alone was answered above with the same value, 1.
			int32 row = rowOf (t == kMono ? kLeft : t);
			if (row >= 0)
				mask |= kSpeakers[row].bit32;
		}
	}
	// Left, right, center and Lfe make 0xF. With just one of the two surrounds, 0x10 or 0x20, the
	// mask is reported with center surround, 0x100, in its place: 0x1F and 0x2F both become 0x10F.
	if (mask == 0x1F || mask == 0x2F)
		mask = 0x10F;
	return mask;
}

int32 ASpeakerArrangement::getNextType () const
{
	// The search starts from undefined, which compares below every other type, so any defined
	// speaker replaces it. An empty arrangement keeps it and therefore answers mono.
	ASpeakerProperty greatest (kUndefined);
	const ASpeakerProperty* best = &greatest;
	for (int32 i = 0; i < countSpeakers (); i++)
		if (getSpeaker (i)->compare (best) > 0)
			best = getSpeaker (i);
	return best->getNextType ();
}

// The silent helpers change the list without a notification, so that a change made of several
// steps does not show its listeners a half-built layout.
void ASpeakerArrangement::clearSilently ()
{
	speakers->removeAll ();
}

// Appends as it is, with no test for duplicates and no sorting. The copying and loading code
// relies on this to keep the given order.
void ASpeakerArrangement::addSilently (int32 type)
{
	speakers->add (new ASpeakerProperty (type));
}

void ASpeakerArrangement::setType (int32 type)
{
	clearSilently ();
	// A type outside the table's range leaves the arrangement empty. Speakers go in sorted by key,
	// so their order need not be the one listed in the row.
	if (type >= 0 && type <= kLastType)
		for (int32 i = 0; i < kArrangements[type].count; i++)
			insertSilently (kArrangements[type].speakers[i]);
	notifyChanged ();
}

void ASpeakerArrangement::setGenericChannels (int32 count)
{
	clearSilently ();
	notifyChanged ();
	if (count < 1)
		return;
	// Generic speakers -1, -2, ...: each is the next type after the greatest
	// so far, which is always the one just added, so the arrangement is built
	// in time linear in its channels (a count can come from a stored record).
	int32 type = -1;
	if (count > speakers->count ())
		speakers->setCapacity (count); // one allocation, not one per ten speakers
	addSilently (type);
	for (int32 i = 1; i < count; i++)
	{
		type = ASpeakerProperty (type).getNextType ();
		addSilently (type);
	}
	notifyChanged ();
}

void ASpeakerArrangement::setSpeakerMask (uint64 mask)
{
	clearSilently ();
	// A single left or right bit stands for one channel and becomes mono.
	if (std::popcount (mask) == 1 && (mask == 1 || mask == 2))
		addSilently (kMono);
	else
	{
		// Bits are cleared from a copy, because the full mask is still needed to count the
		// channels if some bit turns out to have no row.
		uint64 rest = mask;
		for (const SpeakerRow& row : kSpeakers)
			if (row.bit64 && (rest & row.bit64))
			{
				insertSilently (row.type);
				rest &= ~row.bit64;
			}
		// A bit without a row makes the named speakers unusable as a whole, and the channel count
		// is kept with generic ones. Mask 0x10000003 has two known bits and one unknown, so left
		// and right are dropped and -1, -2, -3 take their place.
		if (rest)
		{
			clearSilently ();
			int32 bits = std::popcount (mask);
			for (int32 i = 1; i <= bits; i++)
				addSilently (-i);
		}
	}
	notifyChanged ();
}

void ASpeakerArrangement::setChannelMask (uint32 mask)
{
	clearSilently ();
	if (mask == 1 || mask == 2)
		addSilently (kMono);
	else
		for (const SpeakerRow& row : kSpeakers)
		{
			// Matched bits are removed from the mask, so the walk ends once nothing is left. Bits
			// without a row are ignored here: 0x100003 gives just left and right.
			if (!mask)
				break;
			if (row.bit32 && (mask & row.bit32))
			{
				insertSilently (row.type);
				mask &= ~row.bit32;
			}
		}
	notifyChanged ();
}

// Adds a speaker once, in front of the first one with a greater key. Into -1, -2, -4, a new -3
// passes the keys 1 and 2, stops at 4 and lands at index 2. The list must already be sorted for
// the result to be sorted.
void ASpeakerArrangement::insertSilently (int32 type)
{
	if (!hasSpeaker (type))
	{
		auto* speaker = new ASpeakerProperty (type);
		int32 index = 0;
		while (index < countSpeakers () && getSpeaker (index)->compare (speaker) <= 0)
			index++;
		speakers->insertAt (index, speaker);
	}
}

void ASpeakerArrangement::addSpeaker (int32 type)
{
	insertSilently (type);
	notifyChanged ();
}

// Appends without sorting and lets duplicates in; makeSpeakersUnique can resolve them afterwards.
void ASpeakerArrangement::appendSpeaker (int32 type)
{
	addSilently (type);
	notifyChanged ();
}

void ASpeakerArrangement::insertSpeaker (int32 index, int32 type)
{
	// An index equal to the count is allowed and appends.
	if (index >= 0 && index <= countSpeakers ())
		speakers->insertAt (index, new ASpeakerProperty (type));
	notifyChanged ();
}

void ASpeakerArrangement::removeSpeaker (int32 type)
{
	int32 index = indexOfSpeaker (type);
	if (index >= 0)
		speakers->removeAt (index);
}

void ASpeakerArrangement::removeSpeakerAt (int32 index)
{
	if (index >= 0 && index < countSpeakers ())
		speakers->removeAt (index);
	notifyChanged ();
}

void ASpeakerArrangement::moveSpeaker (int32 type, int32 newIndex)
{
	int32 index = indexOfSpeaker (type);
	if (index < 0 || newIndex < 0 || newIndex == index || newIndex >= countSpeakers ())
		return;
	// The stored type is read before the entry is removed, and it may differ in sign from the one
	// asked for, because the search goes by key.
	int32 moved = getSpeakerType (index);
	speakers->removeAt (index);
	// newIndex is the position in the finished list. Moving the first of three speakers to index 2
	// leaves two after the removal, and inserting at 2 puts it last.
	speakers->insertAt (newIndex, new ASpeakerProperty (moved));
	notifyChanged ();
}

void ASpeakerArrangement::removeAll ()
{
	clearSilently ();
	notifyChanged ();
}

void ASpeakerArrangement::sort ()
{
	if (countSpeakers () >= 2)
		speakers->sort ();
	notifyChanged ();
}

void ASpeakerArrangement::assign (const ASpeakerArrangement& other)
{
	if (&other != this && !equals (other))
	{
		clearSilently ();
		for (int32 i = 0; i < other.countSpeakers (); i++)
			addSilently (other.getSpeakerType (i));
	}
	notifyChanged ();
}

// Rebuilds the list in a second arrangement, replacing each repeated speaker with an unused
// generic one. With -1, -1, -2 the second -1 becomes -2; the original -2 is then taken and becomes
// -3. The first occurrence keeps its type, the order stays, and listeners are told only if
// something was replaced.
bool ASpeakerArrangement::makeSpeakersUnique ()
{
	ASpeakerArrangement unique;
	bool replaced = false;
	for (int32 i = 0; i < countSpeakers (); i++)
	{
		int32 type = getSpeakerType (i);
		if (unique.hasSpeaker (type))
		{
			// The generic speaker of the next type's magnitude, taken in 64
			// bits: the magnitude of the most negative type is 2^31.
			const int64 next = unique.getNextType ();
			type = int32 (-(next < 0 ? -next : next));
			replaced = true;
		}
		unique.addSilently (type);
	}
	if (replaced)
	{
		clearSilently ();
		for (int32 i = 0; i < unique.countSpeakers (); i++)
			addSilently (unique.getSpeakerType (i));
		notifyChanged ();
	}
	return replaced;
}

// The result must be a separate object, because it is emptied before the operands are read.
// Speakers go in sorted and without duplicates, with a notification for each addition; the same
// holds for the other two set operations.
void ASpeakerArrangement::unite (const ASpeakerArrangement& other, ASpeakerArrangement& result) const
{
	result.removeAll ();
	for (int32 i = 0; i < countSpeakers (); i++)
		result.addSpeaker (getSpeakerType (i));
	for (int32 i = 0; i < other.countSpeakers (); i++)
		result.addSpeaker (other.getSpeakerType (i));
}

void ASpeakerArrangement::intersect (const ASpeakerArrangement& other, ASpeakerArrangement& result) const
{
	result.removeAll ();
	for (int32 i = 0; i < countSpeakers (); i++)
		if (other.hasSpeaker (getSpeakerType (i)))
			result.addSpeaker (getSpeakerType (i));
}

// Keeps what the other arrangement lacks: -1, -2, -3 less -2 gives -1, -3.
void ASpeakerArrangement::subtract (const ASpeakerArrangement& other, ASpeakerArrangement& result) const
{
	result.removeAll ();
	for (int32 i = 0; i < countSpeakers (); i++)
		if (!other.hasSpeaker (getSpeakerType (i)))
			result.addSpeaker (getSpeakerType (i));
}

// Cuts a layout down to what the application's features allow. Without surround, more than two
// speakers become stereo, with a warning; with the six-channel limit, more than six become 5.1 if
// there is an Lfe, else 6.0 Cine with a center or 6.0 Music without. For example, 7.1 Cine becomes
// 5.1 and 7.0 Cine becomes 6.0 Cine.
void ASpeakerArrangement::applySurroundLimits ()
{
	// Without an application object (tools, tests) every layout is offered.
	if (!hasApplication ())
		return;
	int32 n = countSpeakers ();
	if (!featureOn ("SURROUND"))
	{
		if (n > 2)
		{
			setType (kStereo);
			addApplicationWarningOnce ("SURROUND",
			                     getTranslatedLiteral ("This project file contains surround channels which are not "
			                                           "supported by this program version. All surround channels "
			                                           "are switched to 'stereo'."));
		}
	}
	else if (featureOn ("SURROUND_6CH_MAX") && n > 6)
		setType (hasSpeaker (Lfe) ? k51 : (hasSpeaker (C) ? k60Cine : k60Music));
}

bool ASpeakerArrangement::load (FArchive& archive)
{
	clearSilently ();
	int32 count = 0;
	FStream* stream = archive.getStream ();
	stream->readInt32 (count);
	// The count comes from outside: stop at the first failed read rather than
	// trusting it.
	int32 read = 0;
	for (; read < count && archive.checkStatus () == 0; read++)
	{
		int32 type = 0;
		if (!stream->readInt32 (type))
			break;
		addSilently (type);
	}
	// A stream that ends early keeps the speakers read so far but returns false. The status is
	// taken before the limits are applied, so a reduced layout still counts as loaded.
	bool ok = archive.checkStatus () == 0 && read >= count;
	applySurroundLimits ();
	return ok;
}

bool ASpeakerArrangement::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// The count goes first, as load needs it to know how many types follow. Generic types are
	// written with their sign.
	stream->writeInt32 (countSpeakers ());
	for (int32 i = 0; i < countSpeakers (); i++)
		stream->writeInt32 (getSpeakerType (i));
	return archive.checkStatus () == 0;
}

bool ASpeakerArrangement::storeAttributes (FAttributes& attributes)
{
	// Repeats one attribute name per speaker, so the sequence of entries carries the order of the
	// speakers. An empty arrangement writes nothing.
	for (int32 i = 0; i < countSpeakers (); i++)
		attributes.addInt ("Type", getSpeakerType (i));
	return true;
}

bool ASpeakerArrangement::loadAttributes (FAttributes& attributes)
{
	clearSilently ();
	int32 type = 0;
	// Takes one entry per call until none is left, which is why no count is stored. A record
	// without entries loads as an empty arrangement and still returns true.
	while (attributes.nextInt32 ("Type", type))
		addSilently (type);
	applySurroundLimits ();
	return true;
}
