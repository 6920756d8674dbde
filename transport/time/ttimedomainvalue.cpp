/*
 * Holds a chosen display domain and presents it as an index, a translated name and a format
 * description. An index is turned into a type by the offered table, setDomainType completes the
 * domain from the current transport, and setDomain stores and announces it. The derived class
 * swaps the table for three fixed choices and refreshes the domain in its own getDomain, so the
 * shared queries must read through that virtual call and not from the member. The length of the
 * offered list is one count shared by the whole process.
 */
#include "transport/time/ttimedomainvalue.h"

#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "transport/tgtransport.h"
#include "values/valueflags.h"

#include <atomic>
#include <cmath>

DEFINE_UVALUE_CLASS (TTimeDomainValue, &UValue::metaClass, 0);
DEFINE_UVALUE_CLASS (TTimeFormatValue, &TTimeDomainValue::metaClass, 0);

namespace
{

// A seconds format value by class ID only (bytes in memory order), as its value face.
constexpr char kFormatValueId[16] = {'\xE4', '\xEF', '\x42', '\x65', '\xC9', '\xC0', '\x47', '\xC3',
                                     '\x9B', '\xC1', '\xB1', '\xAF', '\x34', '\x00', '\xDB', '\x8F'};
// The object reaches FUnknown through more than one base, so the cast settles which of them the
// returned pointer stands for.
MetaClass formatValueById (
    nullptr, [] () -> FUnknown* { return static_cast<IValue2*> (new TTimeFormatValue (secondsDomain)); },
    kFormatValueId, nullptr, 0);

} // namespace

namespace
{

// The order matters: the first 8 entries are the short list and all 12 the long one, so a length
// is enough to switch between them. Indices 0 to 7 mean the same type in both.
constexpr int32 kOfferedTypes[] = {1, 2, 3, 4, 5, 6, 7, 10, 12, 13, 14, 15};
std::atomic<int32> offered {8};

// Indexed by type, so each name must stay at its type's number. Slot 11 is null because
// getTimeDomainName formats that name from the user rate before it reaches this table.
const char* const kTypeNames[] = {"Bars+Beats", "Seconds", "24 fps", "25 fps", "29.97 fps", "30 fps",
                                  "29.97 dfps", "30 dfps", "Feet+Frames 16mm", "Feet+Frames 35mm", "Samples",
                                  nullptr, "23.98 fps", "24.98 fps", "59.94 fps", "60 fps"};

// Type 11, the user rate, is not counted here although formatKindOf calls it time code;
// TTimeFormatValue therefore shows such a domain as index 0.
bool isFrameType (int32 type)
{
	return (type >= 2 && type <= 7) || (type >= 12 && type <= 15);
}

double transportSampleRate ()
{
	TGTransport* transport = TGTransport::current ();
	return transport ? transport->getSampleRate () : 44100.;
}

bool sameDomain (const TTimeDomain& a, const TTimeDomain& b)
{
	return a.getType () == b.getType () && a.getPeriod () == b.getPeriod ();
}

} // namespace

const char16* getTimeDomainName (int32 type)
{
	static const char16 empty[] = {0};
	if (type == TTimeDomain::kGlobalFrames)
	{
		// One text, formatted again only when the rate changed.
		static String userName;
		static int32 formattedRate = -1;
		const int32 rate = TTimeDomain::getGlobalFrameRate ();
		if (rate != formattedRate)
		{
			formattedRate = rate;
			userName.formatWide (getTranslatedLiteral ("%d fps (User)"), rate);
		}
		return userName.text16 ();
	}
	// Keeps the table lookup in range; fromString relies on it when it asks for type 16.
	if (type < 0 || type > 15)
		return empty;
	return getTranslatedLiteral (kTypeNames[type]);
}

// ---- TTimeDomainValue ----

TTimeDomainValue::TTimeDomainValue (const TTimeDomain& domain) : domain (domain)
{
	flags = UValueFlags::kInitialRangeFlags;
}

TTimeDomainValue::TTimeDomainValue (int32 type, double rate) : domain (type, rate)
{
	flags = UValueFlags::kInitialRangeFlags;
}

TTimeDomainValue::TTimeDomainValue (ITempoTrack* tempo, ISignatureTrack* signature)
    : domain (tempo, signature, TTimeDomain::kTicks)
{
	flags = UValueFlags::kInitialRangeFlags;
}

tresult TTimeDomainValue::queryInterface (const TUID _iid, void** obj)
{
	if (ITimeFormat::iid.equals (_iid))
	{
		// The new reference belongs to the caller, who must release it.
		addRef ();
		*obj = static_cast<ITimeFormat*> (this);
		return kResultOk;
	}
	return UValue::queryInterface (_iid, obj);
}

void TTimeDomainValue::setHdtvFrameRates (bool enabled)
{
	// Both numbers are lengths into kOfferedTypes and must not exceed its 12 entries.
	offered.store (enabled ? 12 : 8);
}

void TTimeDomainValue::chooseOfferedDomains ()
{
	// The feature is asked for only once an application exists; without one the short list is
	// chosen.
	setHdtvFrameRates (hasApplication () && !isApplicationFeatureDisabled ("HDTV_FRAMERATES"));
}

ONE_TIME_STARTUP (chooseOfferedDomainsHook, "TTimeDomainValue", 50)
{
	TTimeDomainValue::chooseOfferedDomains ();
	return true;
}

int32 TTimeDomainValue::offeredCount ()
{
	return offered.load ();
}

// An absent type gives 0, which is also the index of seconds, so a caller can't tell the two apart
// from the result.
int32 TTimeDomainValue::indexOfType (int32 type)
{
	for (int32 i = 0; i < offeredCount (); i++)
		if (kOfferedTypes[i] == type)
			return i;
	return 0;
}

int32 TTimeDomainValue::typeAtIndex (int32 index)
{
	const int32 count = offeredCount ();
	// With 8 types offered, index -1 reads entry 0 (type 1) and index 99 reads entry 7 (type 10).
	return kOfferedTypes[index < 0 ? 0 : (index >= count ? count - 1 : index)];
}

int32 TTimeDomainValue::formatKindOf (int32 type)
{
	if (type == TTimeDomain::kSeconds)
		return kSeconds;
	if ((type >= 2 && type <= 7) || (type >= 11 && type <= 15))
		return kTimecode;
	if (type == TTimeDomain::kFeet16mm || type == TTimeDomain::kFeet35mm)
		return kFeetAndFrames;
	if (type == TTimeDomain::kSamples)
		return kSamples;
	return kOther;
}

void TTimeDomainValue::setValue (int32 index)
{
	setDomainType (typeAtIndex (index));
}

int32 TTimeDomainValue::getValue ()
{
	return indexOfType (getDomain ().getType ());
}

int32 TTimeDomainValue::getMax ()
{
	return offeredCount () - 1;
}

void TTimeDomainValue::setValueAndNotify (int32 index)
{
	// Virtual, so a derived class applies its own meaning of the index. The target is told
	// afterwards even if the domain stayed the same.
	setValue (index);
	notifyTarget ();
}

void TTimeDomainValue::toString (String& text)
{
	text.assign (getTimeDomainName (getDomain ().getType ()));
}

void TTimeDomainValue::fromString (const char16* text)
{
	if (!text)
		return;
	const String typed (text);
	// All types are searched, not just the offered ones. Type 16 has an empty name, and the test
	// of the first character keeps an empty typed text from matching it.
	for (int32 type = 0; type <= 16; type++)
		if (typed == String (getTimeDomainName (type)) && *getTimeDomainName (type))
		{
			// A known name outside the offered list ends up at index 0: "60 fps" under the short
			// list selects seconds.
			setValueAndNotify (indexOfType (type));
			return;
		}
}

int32 TTimeDomainValue::getFormatKind ()
{
	return formatKindOf (getDomain ().getType ());
}

ITempoTrack* TTimeDomainValue::getTempoTrack ()
{
	return getDomain ().getType () == TTimeDomain::kTicks ? getDomain ().getTempoTrack () : nullptr;
}

ISignatureTrack* TTimeDomainValue::getSignatureTrack ()
{
	return getDomain ().getType () == TTimeDomain::kTicks ? getDomain ().getSignatureTrack () : nullptr;
}

int32 TTimeDomainValue::getFrameRate (TFrameRateInfo& out)
{
	const int32 type = getDomain ().getType ();
	double rate = 0;
	switch (type)
	{
	case 2: rate = 24.; break;
	case 3: rate = 25.; break;
	// Types 4 and 6 run at the same speed, about 29.97 frames per second, and differ in the
	// drop-frame flag set below.
	case 4:
	case 6: rate = 30000. / 1001.; break;
	case 5:
	case 7: rate = 30.; break;
	case 11: rate = (double)TTimeDomain::getGlobalFrameRate (); break;
	case 12: rate = 24000. / 1001.; break;
	case 13: rate = 25000. / 1001.; break;
	case 14: rate = 60000. / 1001.; break;
	case 15: rate = 60.; break;
	default: return 1;
	}
	out.rate = rate;
	// Rounded, not cut off: 30000 / 1001 gives 30 and 24000 / 1001 gives 24, the count of frame
	// labels in a second.
	out.framesPerSecond = (int64)std::llround (rate);
	out.flags = 0;
	if (TTimeDomain::isDropFrame (type))
		out.flags |= TFrameRateInfo::kDropFrame;
	if (type == 4 || type == 6 || type == 12 || type == 13 || type == 14)
		out.flags |= TFrameRateInfo::kFractional;
	return 0;
}

int32 TTimeDomainValue::getFilmGauge (int32& out)
{
	const int32 type = getDomain ().getType ();
	if (type != TTimeDomain::kFeet16mm && type != TTimeDomain::kFeet35mm)
		return 1;
	out = type == TTimeDomain::kFeet35mm ? 1 : 0;
	return 0;
}

void TTimeDomainValue::setDomain (const TTimeDomain& newDomain)
{
	if (sameDomain (newDomain, domain))
		return;
	domain = newDomain;
	notifyChanged (UValueFlags::kValueChanged);
}

void TTimeDomainValue::setDomainAndNotify (const TTimeDomain& newDomain)
{
	setDomain (newDomain);
	notifyTarget ();
}

void TTimeDomainValue::setDomainType (int32 type)
{
	TTimeDomain chosen;
	TGTransport* transport = TGTransport::current ();
	// Samples need a rate and ticks need tracks, so these domains are built whole. Ticks without a
	// transport take the last branch and get the bare type.
	if (type == TTimeDomain::kSamples)
		chosen = TTimeDomain (TTimeDomain::kSamples, transportSampleRate ());
	else if (type == TTimeDomain::kTicks && transport)
		chosen = transport->getMusicalDomain ();
	else
		chosen.setType (type);
	// The domain is complete before it is stored, so listeners hear of one change and never see it
	// half built.
	setDomain (chosen);
}

// ---- TTimeFormatValue ----

void TTimeFormatValue::setValue (int32 index)
{
	TGTransport* transport = TGTransport::current ();
	// Index 1 means whatever frame rate the project has now; without a transport it means 25 fps.
	const int32 frameType = transport ? transport->getFrameRateType () : TTimeDomain::kFrames25;
	const int32 types[3] = {TTimeDomain::kSeconds, frameType, TTimeDomain::kSamples};
	setDomainType (types[index < 0 ? 0 : (index > 2 ? 2 : index)]);
}

int32 TTimeFormatValue::getValue ()
{
	const int32 type = getDomain ().getType ();
	if (isFrameType (type))
		return 1;
	// Seconds, film and all remaining types share index 0.
	return type == TTimeDomain::kSamples ? 2 : 0;
}

void TTimeFormatValue::toString (String& text)
{
	const int32 type = getDomain ().getType ();
	text.assign (isFrameType (type) ? getTranslatedLiteral ("Timecode") : getTimeDomainName (type));
}

void TTimeFormatValue::fromString (const char16* text)
{
	if (!text)
		return;
	const String typed (text);
	// Same order as the types in setValue, because the position of the match is passed on as the
	// index.
	const char16* names[3] = {getTimeDomainName (TTimeDomain::kSeconds), getTranslatedLiteral ("Timecode"),
	                          getTimeDomainName (TTimeDomain::kSamples)};
	for (int32 i = 0; i < 3; i++)
		if (typed == String (names[i]))
		{
			setValueAndNotify (i);
			return;
		}
}

// Works on the member directly, since the other methods come through here. The returned reference
// is to that member, so a later read can change what an earlier caller still holds.
const TTimeDomain& TTimeFormatValue::getDomain ()
{
	// Brought in step on every read, without announcing it.
	const int32 type = domain.getType ();
	TGTransport* transport = TGTransport::current ();
	if (isFrameType (type) && transport && transport->getFrameRateType () != type)
		domain.setType (transport->getFrameRateType ());
	else if (type == TTimeDomain::kFeet16mm || type == TTimeDomain::kFeet35mm)
	{
		// A new domain of the same type supplies the period to compare with, and it replaces the
		// stored one only if they differ.
		TTimeDomain fresh;
		fresh.setType (type);
		if (fresh.getPeriod () != domain.getPeriod ())
			domain = fresh;
	}
	else if (type == TTimeDomain::kSamples && 1. / domain.getPeriod () != transportSampleRate ())
		domain = TTimeDomain (TTimeDomain::kSamples, transportSampleRate ());
	return domain;
}
