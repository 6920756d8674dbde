/*
 * Keeps a sorted, owned set of pins and maps positions through them in either direction. Callers'
 * offsets are converted into the pins' own domains, mapped there, and converted back. The mapping
 * trusts the sorting, which insertPin sets up when the loaders add pins and the copy constructor
 * takes over as it is. The cached first and last pins are plain pointers into the same set, so
 * they must be renewed or cleared when the set is replaced.
 */
#include "audio/clips/paudiowarpscale.h"

#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "transport/tgtransport.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (PWarpTab, &CmObject::metaClass, 0);
// The 2 is the class version of the body that store writes; load uses the version to recognise
// shorter bodies.
DEFINE_FCLASS (PAudioWarpScale, &PWarpScale::metaClass, 2);

//------------------------------------------------------------------------------------------------
// PWarpTab
//------------------------------------------------------------------------------------------------

bool PWarpTab::isEqual (const CmObject* other) const
{
	auto* pin = dynamic_cast<const PWarpTab*> (other);
	return pin && position == pin->position && warped == pin->warped && quantOffset == pin->quantOffset;
}

int32 PWarpTab::compare (const CmObject* other) const
{
	auto* pin = dynamic_cast<const PWarpTab*> (other);
	if (!pin)
		return 1;
	// The first differing field decides. A NaN would give -1 in both directions and break the
	// sorting, which is why insertPin turns such pins away.
	for (const auto& [a, b] : {std::pair (position, pin->position), std::pair (warped, pin->warped),
	                           std::pair (quantOffset, pin->quantOffset)})
		if (a != b)
			return a > b ? 1 : -1;
	return 0;
}

bool PWarpTab::storeAttributes (FAttributes& attributes)
{
	attributes.setFloat ("Position", position);
	attributes.setFloat ("Warped", warped);
	attributes.setFloat ("quantOffset", quantOffset);
	return true;
}

bool PWarpTab::loadAttributes (FAttributes& attributes)
{
	attributes.getDouble ("Position", position);
	attributes.getDouble ("Warped", warped);
	attributes.getDouble ("quantOffset", quantOffset);
	return true;
}

bool PWarpTab::isFinite () const
{
	return std::isfinite (position) && std::isfinite (warped) && std::isfinite (quantOffset);
}

//------------------------------------------------------------------------------------------------
// PAudioWarpScale
//------------------------------------------------------------------------------------------------

namespace {

// Pin records in the binary form: position and warped.
constexpr int64 kPinBytes = 16;

bool sameDomain (const TTimeDomain& a, const TTimeDomain& b)
{
	return a.getType () == b.getType () && a.getPeriod () == b.getPeriod ();
}

/** An offset from the context's anchor, from one domain into another (one
 * of them the context's). */
double convertOffset (PWarpContext& context, const TTimeDomain& from, const TTimeDomain& to, double x)
{
	// Returning early keeps the offset exactly as it came, free of rounding from adding and
	// subtracting the anchor.
	if (sameDomain (from, to))
		return x;
	const TTime& anchor = context.getAnchorTime ();
	// Conversion works on absolute values, so the anchor is added before and taken off after. With
	// the anchor at one second, going from 48000 to 44100 samples per second, 480 becomes 48480,
	// then 44541, then 441.
	return TTimeDomain::convert (from, to, anchor.valueIn (from) + x) - anchor.valueIn (to);
}

} // namespace

PAudioWarpScale::PAudioWarpScale (const PAudioWarpScale& other) : PWarpScale (other)
{
	// The source is already sorted, so the copies are appended in its order without searching.
	for (PWarpTab* pin : other.pins)
		pins.push_back (new PWarpTab (*pin));
	setEnds ();
}

PAudioWarpScale::~PAudioWarpScale ()
{
	removeAllPins ();
}

void PAudioWarpScale::removeAllPins ()
{
	for (PWarpTab* pin : pins)
		pin->release ();
	pins.clear ();
	// These hold no reference of their own and would dangle once the pins are released.
	firstPin = lastPin = nullptr;
}

// With fewer than two pins both ends are null. insertPin does not call this, so pins added singly
// leave the ends as they were.
void PAudioWarpScale::setEnds ()
{
	firstPin = pins.size () > 1 ? pins.front () : nullptr;
	lastPin = pins.size () > 1 ? pins.back () : nullptr;
}

bool PAudioWarpScale::insertPin (PWarpTab* pin)
{
	if (!pin)
		return false;
	if (!pin->isFinite ())
	{
		pin->release ();
		return false;
	}
	// Behind every pin that does not order after it.
	auto at = std::upper_bound (pins.begin (), pins.end (), pin,
	                            [] (const PWarpTab* a, const PWarpTab* b) { return a->compare (b) < 0; });
	// Equal pins are kept, the newer one behind. The search needs a sorted vector, and changing
	// the position of a held pin through getPin does not sort it again.
	pins.insert (at, pin);
	return true;
}

bool PAudioWarpScale::isEqual (const CmObject* other) const
{
	auto* scale = dynamic_cast<const PAudioWarpScale*> (other);
	if (!scale)
		return false;
	for (size_t i = 0; i < pins.size (); i++)
	{
		// A pin equal to an earlier one is looked up at that earlier index: for pins P, P, Q the
		// indexes checked are 0, 0 and 2.
		size_t index = i;
		for (size_t j = 0; j < i; j++)
			if (pins[j]->isEqual (pins[i]))
			{
				index = j;
				break;
			}
		PWarpTab* theirs = scale->getPin (int32 (index));
		if (!theirs || !pins[i]->isEqual (theirs))
			return false;
	}
	return true;
}

bool PAudioWarpScale::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	stream->writeInt32 (int32 (pins.size ()));
	for (PWarpTab* pin : pins)
	{
		stream->writeDouble (pin->position);
		stream->writeDouble (pin->warped);
	}
	// load discards these four values, but they must stay, or the offsets behind them would be
	// read from the wrong place.
	for (int32 i = 0; i < 4; i++)
		stream->writeDouble (1.);
	for (PWarpTab* pin : pins)
		stream->writeDouble (pin->quantOffset);
	return archive.checkStatus () == 0;
}

bool PAudioWarpScale::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	const int32 version = archive.getVersion ();
	removeAllPins ();
	int32 count = 0;
	if (!stream->readInt32 (count) || count < 0)
	{
		archive.recordError (FArchive::kStreamFailure, kFClassName);
		return false;
	}
	// A count the bytes left cannot hold is a lying form: refused before
	// anything is read.
	const int64 left = streamBytesLeft (*stream);
	// Only the 16 bytes of position and warped are counted for each pin, because bodies before
	// version 2 carry no offsets.
	if (left >= 0 && int64 (count) > left / kPinBytes)
	{
		archive.recordError (FArchive::kNegativeLength, kFClassName);
		return false;
	}
	for (int32 i = 0; i < count; i++)
	{
		double position = 0, warped = 0;
		if (!stream->readDouble (position) || !stream->readDouble (warped) || archive.checkStatus () != 0)
		{
			archive.recordError (FArchive::kStreamFailure, kFClassName);
			return false;
		}
		insertPin (new PWarpTab (position, warped)); // a pin that is no number is dropped
	}
	if (version > 0)
	{
		// Version 0 bodies do not reach this, so their scale has null ends.
		setEnds ();
		double ignored = 0;
		for (int32 i = 0; i < 4; i++)
			stream->readDouble (ignored);
	}
	// The offsets are read even if pins were dropped, which moves the stream past them.
	if (version > 1)
		for (int32 i = 0; i < count; i++)
		{
			double offset = 0;
			if (!stream->readDouble (offset))
				break;
			// Only while every pin was kept do indexes match the stored order.
			if (countPins () == count && std::isfinite (offset))
				pins[size_t (i)]->quantOffset = offset;
		}
	return archive.checkStatus () == 0;
}

bool PAudioWarpScale::storeAttributes (FAttributes& attributes)
{
	for (PWarpTab* pin : pins)
		attributes.appendObject ("WarpTab", pin, false);
	return true;
}

bool PAudioWarpScale::loadAttributes (FAttributes& attributes)
{
	for (int32 n = attributes.countList ("WarpTab"); n > 0; n--)
	{
		CmObject* object = attributes.nextObject ("WarpTab", "PWarpTab");
		// insertPin takes over the reference from nextObject; an object of another class has to be
		// released here.
		if (auto* pin = dynamic_cast<PWarpTab*> (object))
			insertPin (pin);
		else if (object)
			object->release ();
	}
	attributes.resetList ("WarpTab");
	if (pins.size () > 1)
		setEnds ();
	return true;
}

TTimeDomain PAudioWarpScale::getPositionDomain () const
{
	TGTransport* transport = TGTransport::current ();
	// Looked up at each call, so the same pins map differently once the transport's rate changes.
	// Without a transport, or with a rate not above zero, 44100 is used.
	const double rate = transport && transport->getSampleRate () > 0 ? transport->getSampleRate () : 44100.;
	return TTimeDomain (TTimeDomain::kSamples, rate);
}

TTimeDomain PAudioWarpScale::getWarpedDomain () const
{
	return TTimeDomain (TTimeDomain::kSamples, 44100.);
}

// The pin count picks the rule: none returns x, one gives its value for any x, and two form a line
// that continues past both pins. From three on, the last value is held above the top key and 0 is
// returned below the first.
double PAudioWarpScale::mapPins (double x, bool fromPosition) const
{
	auto key = [fromPosition] (const PWarpTab* pin) { return fromPosition ? pin->position : pin->warped; };
	auto value = [fromPosition] (const PWarpTab* pin) { return fromPosition ? pin->warped : pin->position; };
	// Between two keys; the lower value where the keys do not rise (no
	// division by a segment of no length).
	auto between = [&] (const PWarpTab* a, const PWarpTab* b) {
		const double k0 = key (a), k1 = key (b);
		if (!(k1 > k0))
			return value (a);
		// For pins (0, 0) and (100, 200), x = 150 gives 0 + 150 * 200 / 100 = 300.
		return value (a) + (x - k0) * (value (b) - value (a)) / (k1 - k0);
	};
	const size_t n = pins.size ();
	if (n == 0)
		return x;
	if (n == 1)
		return value (pins[0]);
	if (n == 2)
		return between (pins[0], pins[1]);
	if (x >= key (pins[n - 1]))
		return value (pins[n - 1]);
	// On an exact hit the lowest index wins, so of two pins at 50 with warped 10 and 20 the answer
	// is 10.
	for (size_t i = 0; i < n; i++)
		if (x == key (pins[i]))
			return value (pins[i]);
	// Pins are sorted by position, so warped keys may fall. Searching from the top takes the last
	// segment whose lower key is below x.
	for (size_t i = n - 1; i > 0; i--)
		if (key (pins[i - 1]) < x)
			return between (pins[i - 1], pins[i]);
	return 0.;
}

double PAudioWarpScale::sourceToWarped (PWarpContext& context, double x)
{
	const TTimeDomain& domain = context.getTimeDomain ();
	const double position = convertOffset (context, domain, getPositionDomain (), x);
	return convertOffset (context, getWarpedDomain (), domain, mapPositionToWarped (position));
}

// Undoes sourceToWarped only where warped values rise strictly with position and, from three pins
// on, inside the pins' range.
double PAudioWarpScale::warpedToSource (PWarpContext& context, double x)
{
	const TTimeDomain& domain = context.getTimeDomain ();
	const double warped = convertOffset (context, domain, getWarpedDomain (), x);
	return convertOffset (context, getPositionDomain (), domain, mapWarpedToPosition (warped));
}
