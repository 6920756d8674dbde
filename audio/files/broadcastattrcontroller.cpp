/*
 * Keeps the broadcast attributes of a recording in one reference-counted set and turns edits from
 * the options panel into writes to it. Filling and stamping are forwarded to the shared broadcast
 * functions, while updateFrom picks the field by the value's tag. The free functions at the end
 * convert a time between the transport's and a file's sample rate through a whole number of
 * samples; a transport rate of 0 stands for no transport and switches the conversion off.
 */
#include "audio/files/broadcastattrcontroller.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/media/mediaattributes.h"
#include "core/fstring.h"
#include "objects/cmdate.h"
#include "objects/cmtime.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimevalue.h"
#include "values/uvalue.h"

#include <cmath>

using namespace BroadcastKeys;

//------------------------------------------------------------------------------------------------
// ABroadcastAttrController
//------------------------------------------------------------------------------------------------

DEFINE_FCLASS (ABroadcastAttrController, &CmObject::metaClass, 0);

ABroadcastAttrController::ABroadcastAttrController (Dovrel::IAttributes* set) : attributes (set)
{
	if (attributes)
		attributes->addRef ();
	else
	{
		// The new set already carries the one reference that the destructor gives back, so no
		// addRef here.
		attributes = new Dovrel::PAttributes;
		fillDefaults ();
	}
}

// A copy shares the attribute set, so an edit through one controller shows in the other.
ABroadcastAttrController::ABroadcastAttrController (const ABroadcastAttrController& other)
: CmObject (other), attributes (other.attributes), referenceValue (other.referenceValue)
{
	if (attributes)
		attributes->addRef ();
	if (referenceValue)
		referenceValue->addRef ();
}

ABroadcastAttrController::~ABroadcastAttrController ()
{
	if (referenceValue)
		referenceValue->release ();
	if (attributes)
		attributes->release ();
}

void ABroadcastAttrController::fillDefaults ()
{
	fillBroadcastDefaults (attributes);
}

void ABroadcastAttrController::setRecordDate (const CmDate& date, const CmTime* time)
{
	setBroadcastRecordDate (attributes, date, time);
}

void ABroadcastAttrController::stampReferenceTime (const CmTime& time)
{
	stampBroadcastReferenceTime (attributes, time);
}

void ABroadcastAttrController::updateFrom (CmObject* sender, int32 message)
{
	UValue* value = sender ? FCast<UValue> (sender) : nullptr;
	if (!value)
		return;
	if (value->getTag () == 5)
	{
		auto* timeValue = FCast<TTimeValue> (value);
		if (!timeValue)
			return;
		// The transport shows times without an offset of its own yet.
		double t = timeValue->getTime ().seconds ();
		// fmod of an infinity or NaN is NaN, which must not reach the set.
		if (!std::isfinite (t))
			return;
		// fmod keeps the sign, so a negative remainder is lifted by one day: 86460 gives 60 and
		// -60 gives 86340.
		t = std::fmod (t, 86400.0);
		if (t < 0)
			t += 86400.0;
		// Without the attribute 44100 is assumed; one that cannot be read as a number gives 0,
		// which skips the conversion.
		double fileRate = 44100.0;
		if (attributes && attributes->has (kSampleRate) && !attrs::getFloat (attributes, kSampleRate, fileRate))
			fileRate = 0;
		if (TGTransport* transport = TGTransport::current ())
			if (transport->getSampleRate () != fileRate && fileRate != 0)
				t = std::trunc (transport->getSampleRate () * t + 0.5) / fileRate;
		attrs::setFloat (attributes, kOriginTime, t, 2);
		return;
	}
	String text;
	value->toString (text);
	bool present = false;
	// Read before the switch, so that a new date keeps the stored time of day and a new time keeps
	// the stored date.
	CmTime current = getBroadcastRecordTime (attributes, present);
	switch (value->getTag ())
	{
	case 0: attrs::setText16 (attributes, kDescription, text, 0); break;
	case 1: attrs::setText16 (attributes, kOriginator, text, 0); break;
	case 2: attrs::setText16 (attributes, kOriginatorReference, text, 2); break;
	case 3:
	{
		CmDate date;
		if (date.parseLocalized (text))
			attrs::setInt (attributes, kRecordDate,
			               int64 (CmTime (date, current.hours (), current.minutes (), current.seconds ()).getValue ()),
			               2);
		// The user's date: a clock kept from a take's stamp no longer holds.
		if (attributes)
			attributes->remove (kRecordClock);
		break;
	}
	case 4:
	{
		CmTime time;
		if (!time.parseLocalized (text))
			break;
		CmDate date = present ? current.toDate () : CmDate ();
		attrs::setInt (attributes, kRecordDate, int64 (CmTime (date, time).getValue ()), 2);
		if (attributes)
			attributes->remove (kRecordClock);
		// The reference contains the time of day as well and has to follow the edit.
		stampReferenceTime (time);
		break;
	}
	default: break;
	}
}


namespace {

double transportRate ()
{
	TGTransport* transport = TGTransport::current ();
	return transport ? transport->getSampleRate () : 0.0;
}

} // namespace

double rescaleTimeOfDay (double fileRate, double seconds)
{
	if (!std::isfinite (seconds))
		return 0.0;
	seconds = std::fmod (seconds, 86400.0);
	if (seconds < 0)
		seconds += 86400.0;
	double rate = transportRate ();
	if (rate == 0 || rate == fileRate || fileRate == 0)
		return seconds;
	// Adding 0.5 before trunc rounds to the nearest sample, as seconds is not negative here. With
	// the transport at 48000 and the file at 96000, 10 s are 480000 samples and the answer is 5 s.
	return std::trunc (rate * seconds + 0.5) / fileRate;
}

double rescaleTimeFromFileRate (double fileRate, double seconds)
{
	double rate = transportRate ();
	if (rate == 0 || rate == fileRate)
		return seconds;
	// With the same rates 5 s are 480000 samples and come back as 10 s. Nothing is wrapped into
	// one day here.
	return std::trunc (seconds * fileRate + 0.5) / rate;
}

