/*
 * Holds a time clamped to a range in its own domain and turns it into text and back. Text passes
 * through a TTimeComponents record: toString has toDisplayRecord fill it and formatRecord write it
 * out, while fromString reads digits into one and hands it to fromDisplayRecord, which stores the
 * time and tells the target. Numeric setters go through storeClamped, which announces only a real
 * change; notifyChanged then refreshes the mirroring proxies before the dependents. One display
 * link, shared by all values, supplies offsets and the format to follow; without it the current
 * transport gives the format.
 */
#include "transport/time/ttimevalue.h"

#include "transport/tgtransport.h"
#include "transport/time/ttimedomainvalue.h"
#include "transport/time/ttimelengthvalues.h"
#include "timing/time/ttimecomponents.h"
#include "values/valueentry.h"
#include "values/valueflags.h"

#include "components/applicationservices.h"
#include "components/hostbehaviour.h"
#include "core/onetimeprocedure.h"
#include "framework/preferences/gpreference.h"

#include "storage/farchive.h"
#include "core/iptr.h"
#include "values/uvalue.h"
#include "core/updatehandler.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

DEFINE_ABSTRACT_FCLASS (TTimeValueBase, &UValue::metaClass, 0);
// Several FUnknown bases (UValue's faces): the record hands out the FObject.
MetaClass TTimeValue::metaClass (
    "TTimeValue", [] () -> FUnknown* { return static_cast<FObject*> (new TTimeValue); }, nullptr,
    &TTimeValueBase::metaClass, 0);
DEFINE_UVALUE_CLASS (TPrerollValue, &TTimeValue::metaClass, 0);

namespace
{

// Records by class ID only (bytes in memory order): a seconds value handed
// out as its value face or as its time face.
constexpr char kTimeValueAsValueId[16] = {'\x02', '\xF4', '\x54', '\xB2', '\x65', '\x0D', '\x46', '\xFB',
                                          '\xB8', '\x41', '\xF6', '\x63', '\x91', '\x65', '\xFA', '\x1A'};
constexpr char kTimeValueAsTimeId[16] = {'\x93', '\x8C', '\xFD', '\x58', '\x08', '\x66', '\x4B', '\xEB',
                                         '\xAA', '\x58', '\x09', '\xF3', '\x9B', '\x4D', '\x45', '\x96'};
// The cast decides which base's pointer the caller receives; the bases of one object can lie at
// different addresses.
MetaClass timeValueAsValue (
    nullptr, [] () -> FUnknown* { return static_cast<IValue2*> (new TTimeValue (secondsDomain, false)); },
    kTimeValueAsValueId, nullptr, 0);
MetaClass timeValueAsTime (
    nullptr, [] () -> FUnknown* { return static_cast<ITimeValue*> (new TTimeValue (secondsDomain, false)); },
    kTimeValueAsTimeId, nullptr, 0);

} // namespace

namespace
{

// The default upper limit of a time value: 31,536,000 s, or 788,400,000 frames at 25 a second.
constexpr double kYearSeconds = 365. * 86400.;

// Shared by all time values and not owned: setDisplayLink just stores the pointer, so the link has
// to outlive its use here or be replaced with null first.
ITimeDisplayLink* displayLink = nullptr;

// Equal type and period count as the same domain; setDomain and the loaders then leave the range
// unconverted.
bool timeValueSameDomain (const TTimeDomain& a, const TTimeDomain& b)
{
	return a.getType () == b.getType () && a.getPeriod () == b.getPeriod ();
}

// Types whose time carries a display offset unless the film option says otherwise.
bool takesDisplayOffset (int32 type)
{
	// Musical times are shifted by whole bars through barOffset instead.
	if (type == TTimeDomain::kTicks)
		return false;
	if ((type == TTimeDomain::kFeet16mm || type == TTimeDomain::kFeet35mm)
	    && testTimeDisplayOption (TTimeComponents::kFilmFromProjectStart))
		return false;
	return true;
}

} // namespace

void setTimeDisplayOptions (int32 options)
{
	TTimeComponents::setDisplayOptions (options);
}

int32 getTimeDisplayOptions ()
{
	return TTimeComponents::getDisplayOptions ();
}

bool testTimeDisplayOption (int32 bit)
{
	return (getTimeDisplayOptions () & bit) != 0;
}

// Works both ways: direction 0 loads the current option into the value, any other direction writes
// the value into the option. Tags other than 0 and 3 have no bit and are ignored.
void timeDisplayPreferenceChanged (UValue* value, int32 direction)
{
	const int32 bit = value->getTag () == 0   ? TTimeComponents::kShowSubframes
	                  : value->getTag () == 3 ? TTimeComponents::kFilmFromProjectStart
	                                          : 0;
	if (bit == 0)
		return;
	const int32 before = getTimeDisplayOptions ();
	if (direction == 0)
	{
		value->setValue ((before & bit) ? 1 : 0);
		return;
	}
	const int32 after = value->getValue () != 0 ? (before | bit) : (before & ~bit);
	// An unchanged option ends here, which spares a redraw of all windows.
	if (after == before)
		return;
	setTimeDisplayOptions (after);
	// Every shown time may change its text; dialogs build their own.
	if (IHostBehaviour* host = hostBehaviour ())
		host->redrawWindows ();
}

void installTimeValuePreferences ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return;
	// The second preference's title is offered for translation here; it is
	// served by the callback but not registered.
	getTranslatedLiteral ("Feet'n'Frames Count from Project Start");
	auto preference = IPtr<GPreferenceValue>::adopt (
	    new GPreferenceValue (GPreferenceValue::kCheckBox, getTranslatedLiteral ("Show Timecode Subframes"),
	                          timeDisplayPreferenceChanged, 0, nullptr));
	preference->setKey ("TTimeValue", "Show Timecode Subframes");
	manager->addPreference (preference.get (), {String (getTranslatedLiteral ("Transport"))});
}

ONE_TIME_STARTUP (installTimeValuePreferencesHook, "TTimeValue", 50)
{
	installTimeValuePreferences ();
	return true;
}

// ---- TTimeValueBase ----

TTimeValueBase::TTimeValueBase ()
{
	flags = UValueFlags::kInitialRangeFlags;
}

void TTimeValueBase::setOption (int32 bit, bool on)
{
	timeOptions = on ? (timeOptions | bit) : (timeOptions & ~bit);
	notifyChanged (UValueFlags::kValueChanged);
}

void TTimeValueBase::getCompactText (String& text)
{
	// The option is switched on directly and put back, because setOption would announce a change
	// for what is only a read.
	const int32 saved = timeOptions;
	timeOptions |= kCompact;
	toString (text);
	timeOptions = saved;
}

void TTimeValueBase::applyFieldFlags (TTimeComponents& fields) const
{
	// The three format flags are cleared and rebuilt from this value's options; other flags the
	// record carries are kept.
	int16 own = fields.getFlags () & ~(TTimeComponents::kLength | TTimeComponents::kCompact | TTimeComponents::kNoSubframes);
	if (timeOptions & kLength)
		own |= TTimeComponents::kLength;
	if (isCompact ())
		own |= TTimeComponents::kCompact;
	if (timeOptions & kNoSubframes)
		own |= TTimeComponents::kNoSubframes;
	fields.setFlags (own);
}

void TTimeValueBase::setDisplayLink (ITimeDisplayLink* link)
{
	displayLink = link;
}

ITimeDisplayLink* TTimeValueBase::getDisplayLink ()
{
	return displayLink;
}

// The link fills in a time made in the asked domain, so the answer is in that domain's units and
// can be added to a value directly.
double TTimeValueBase::displayOffsetIn (const TTimeDomain& domain)
{
	if (!displayLink)
		return 0.;
	TTime offset (domain, 0.);
	displayLink->getDisplayOffset (offset);
	return offset.getValue ();
}

int32 TTimeValueBase::barOffset ()
{
	return displayLink ? displayLink->getBarOffset () : 0;
}

// The link's domain comes first, then the current transport's, and seconds when there is neither.
const TTimeDomain& TTimeValueBase::transportDisplayDomain ()
{
	if (displayLink)
		if (const TTimeDomain* domain = displayLink->getDisplayDomain ())
			return *domain;
	if (TGTransport* transport = TGTransport::current ())
		return transport->getDisplayDomain ();
	return secondsDomain;
}

void TTimeValueBase::followFormat (bool follow)
{
	// The earlier object is left even when follow is true, so a repeated call can't leave this
	// value registered with two objects.
	if (followed)
	{
		followed->removeDependent (this);
		followed = nullptr;
	}
	if (!follow)
		return;
	followed = displayLink ? displayLink->getTimeFormatObject () : TGTransport::current ();
	if (followed)
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->addDependent (followed, this);
}

void TTimeValueBase::switchFollowing (bool follow)
{
	if (follow == ((timeOptions & kFollowTransport) != 0))
		return;
	// The option is set before the announcement, so that dependents reading the text already get
	// the new format.
	timeOptions = follow ? (timeOptions | kFollowTransport) : (timeOptions & ~kFollowTransport);
	followFormat (follow);
	notifyChanged (UValueFlags::kValueChanged);
}

void TTimeValueBase::updateFrom (CmObject* sender, int32 message)
{
	if (!followed || sender != followed)
		return;
	// The stored time stays as it is when the followed format changes, but its text may differ, so
	// dependents have to read it again.
	if (message == IDependent::kChanged)
		notifyChanged (UValueFlags::kValueChanged);
	else if (message == IDependent::kDestroyed)
	{
		// Pointer and option go together: the value shows its own domain again, and followFormat
		// won't touch the destroyed object later.
		followed->removeDependent (this);
		followed = nullptr;
		timeOptions &= ~kFollowTransport;
	}
}

// ---- TTimeValue ----

TTimeValue::TTimeValue (const TTimeDomain& domain, bool allowNegative) : time (domain, 0.)
{
	maximum = TTime (secondsDomain, kYearSeconds).valueIn (domain);
	if (allowNegative)
	{
		timeOptions |= kSigned;
		minimum = -maximum;
	}
}

TTimeValue::TTimeValue (const TTime& other, bool allowNegative) : time (other)
{
	maximum = TTime (secondsDomain, kYearSeconds).valueIn (time.getDomain ());
	if (allowNegative)
	{
		timeOptions |= kSigned;
		minimum = -maximum;
	}
}

TTimeValue::TTimeValue (const TTimeValue& other)
    : TTimeValueBase (other), ITimeValue (), time (other.time), minimum (other.minimum), maximum (other.maximum)
{
	// The copied option bit alone hears nothing; the copy has to register itself as a dependent.
	if (timeOptions & kFollowTransport)
		followFormat (true);
}

TTimeValue::~TTimeValue ()
{
	followFormat (false);
	// An owner that embeds its value destroys it whatever the proxies'
	// counts: they forget it without touching it again.
	for (TTimeProxyValue* proxy = mirrors.first; proxy;)
	{
		// Read before the link is cleared. With timeTarget null, the proxy's own destructor won't
		// release this value after its end.
		TTimeProxyValue* next = proxy->nextMirror;
		proxy->nextMirror = nullptr;
		proxy->timeTarget = nullptr;
		proxy = next;
	}
	mirrors.first = nullptr;
}

void TTimeValue::notifyChanged (int32 message)
{
	// Proxies are refreshed before the dependents are told, so a dependent that also reads a proxy
	// finds the new time there.
	if (mirrors.first && message == UValueFlags::kValueChanged &&
	    !(flags & (UValueFlags::kNoDependents | UValueFlags::kUpdatesOff)))
		for (TTimeProxyValue* proxy = mirrors.first; proxy;)
		{
			// Taken before pull, so the walk goes on even if the proxy leaves this list during its
			// own announcement.
			TTimeProxyValue* next = proxy->nextMirror;
			proxy->pull ();
			proxy = next;
		}
	TTimeValueBase::notifyChanged (message);
}

tresult TTimeValue::queryInterface (const TUID _iid, void** obj)
{
	// Asked at every change by the update handler: answered first.
	if (FUnknown::iid.equals (_iid) || FObject::iid.equals (_iid))
		return FObject::queryInterface (_iid, obj);
	if (ITimeValue::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<ITimeValue*> (this);
		return kResultOk;
	}
	return TTimeValueBase::queryInterface (_iid, obj);
}

double TTimeValue::clamp (double value) const
{
	// The upper limit is applied last, so the maximum wins if the range is ever reversed.
	return std::min (std::max (value, minimum), maximum);
}

void TTimeValue::storeClamped (double value)
{
	const double clamped = clamp (value);
	// Compared after clamping: with a maximum of 30, a first 45 stores 30 and announces it, a
	// second 45 does nothing.
	if (clamped == time.getValue ())
		return;
	time.setValue (clamped);
	notifyChanged (UValueFlags::kValueChanged);
}

void TTimeValue::setTimeValue (double value)
{
	storeClamped (value);
}

void TTimeValue::setValue (int32 value)
{
	storeClamped ((double)value);
}

int32 TTimeValue::getValue ()
{
	const double value = std::trunc (time.getValue ());
	// Written as a negated test so that a NaN also ends at INT_MIN instead of reaching the cast.
	if (!(value > INT_MIN))
		return INT_MIN;
	return value >= INT_MAX ? INT_MAX : (int32)value;
}

int32 TTimeValue::getMin ()
{
	// Limits are saturated because they can exceed 32 bits: a year at 48,000 samples a second is
	// about 1.5 million million samples.
	return minimum <= INT_MIN ? INT_MIN : (minimum >= INT_MAX ? INT_MAX : (int32)minimum);
}

int32 TTimeValue::getMax ()
{
	return maximum >= INT_MAX ? INT_MAX : (maximum <= INT_MIN ? INT_MIN : (int32)maximum);
}

void TTimeValue::setValueAndNotify (int32 value)
{
	setValue (value);
	// The target is told even when the clamped value didn't change and no announcement was made.
	notifyTarget ();
}

void TTimeValue::step (double direction)
{
	// A step is a quarter note in musical time and otherwise one unit of the domain, such as a
	// second or a frame.
	const double unit = time.getType () == TTimeDomain::kTicks ? 480. : 1.;
	storeClamped (time.getValue () + direction * unit);
	notifyTarget ();
}

void TTimeValue::assignTime (const TTime& other)
{
	storeClamped (time.getDomain ().valueOf (other));
}

void TTimeValue::setTimeAndNotify (const TTime& other)
{
	assignTime (other);
	notifyTarget ();
}

void TTimeValue::setSeconds (bool withTarget, double seconds)
{
	assignTime (TTime (secondsDomain, seconds));
	if (withTarget)
		notifyTarget ();
}

// Expects time to be in its new domain already and the limits still in the units of from, so it
// runs after the domain has changed, and once.
void TTimeValue::convertRange (const TTimeDomain& from)
{
	minimum = TTimeDomain::convert (from, time.getDomain (), minimum);
	maximum = TTimeDomain::convert (from, time.getDomain (), maximum);
}

void TTimeValue::setDomain (const TTimeDomain& domain)
{
	// While the transport's format is followed, the value's own domain is left alone.
	if ((timeOptions & kFollowTransport) || timeValueSameDomain (domain, time.getDomain ()))
		return;
	// A copy, not a reference: setDomain overwrites the domain that convertRange still needs.
	const TTimeDomain old (time.getDomain ());
	time.setDomain (domain);
	convertRange (old);
	notifyChanged (UValueFlags::kValueChanged);
}

bool TTimeValue::setDomainFrom (FUnknown* object)
{
	if (!object)
		return false;
	IPtr<FObject> asObject;
	FObject* raw = nullptr;
	if (object->queryInterface (FObject::iid, (void**)&raw) != kResultOk || !raw)
		return false;
	// queryInterface handed out a counted reference; adopting it here releases it on each return
	// below.
	asObject = IPtr<FObject>::adopt (raw);
	if (!raw->isTypeOf (TTimeDomainValue::kFClassName, true))
		return false;
	setDomain (static_cast<TTimeDomainValue*> (raw)->getDomain ());
	return true;
}

void TTimeValue::setRange (double min, double max)
{
	minimum = min;
	maximum = max;
	const double clamped = clamp (time.getValue ());
	// Set directly rather than through storeClamped, so a new range gives one announcement whether
	// or not the time had to move.
	if (clamped != time.getValue ())
		time.setValue (clamped);
	notifyChanged (UValueFlags::kValueChanged);
}

void TTimeValue::setMaxTime (const TTime& max)
{
	const double m = time.getDomain ().valueOf (max);
	if (m == maximum)
		return;
	maximum = m;
	// Exactly one call announces: storeClamped does so when the time has to come down, the other
	// branch when only the limit changed.
	if (time.getValue () > m)
		storeClamped (m);
	else
		notifyChanged (UValueFlags::kValueChanged);
}

void TTimeValue::setMinTime (const TTime& min)
{
	const double m = time.getDomain ().valueOf (min);
	if (m == minimum)
		return;
	minimum = m;
	// A minimum above the maximum takes the maximum along, so a range of 0 to 10 given a minimum
	// of 20 becomes 20 to 20.
	if (maximum < m)
		maximum = m;
	if (time.getValue () < m)
		storeClamped (m);
	else
		notifyChanged (UValueFlags::kValueChanged);
}

void TTimeValue::setFollowTransportFormat (bool follow)
{
	switchFollowing (follow);
}

const TTimeDomain& TTimeValue::getDisplayDomain () const
{
	return (timeOptions & kFollowTransport) ? transportDisplayDomain () : time.getDomain ();
}

namespace
{

constexpr int32 kFollowedOptions =
    TTimeValueBase::kAbsolute | TTimeValueBase::kLength | TTimeValueBase::kCompact | TTimeValueBase::kNoSubframes;

} // namespace

void TTimeValue::toDisplayRecord (TTimeComponents& record)
{
	if (timeOptions & kFollowTransport)
	{
		// A stand-in in the transport's format does the work.
		TTimeValue shown (TTime (transportDisplayDomain (), time), true);
		shown.timeOptions = (timeOptions & kFollowedOptions) | kSigned;
		shown.toDisplayRecord (record);
		return;
	}
	TTime t (time);
	const int32 type = time.getType ();
	const bool plain = (timeOptions & (kAbsolute | kLength)) == 0;
	// The offset goes into the copy t and so affects only what is shown. Absolute times and
	// lengths take none.
	if (plain && takesDisplayOffset (type))
		t.setValue (t.getValue () + displayOffsetIn (time.getDomain ()));
	record.setType (type);
	applyFieldFlags (record);
	record.fromTime (t);
	// The last field is zeroed in the record itself, so a time between two frames shows no
	// subframes while the option is off.
	if (TTimeComponents::hasOptionalLastField (type) && !testTimeDisplayOption (TTimeComponents::kShowSubframes))
		record.setRaw (record.lastComponentIndex (), 0);
	// Bars are added after the conversion, as a bar has no fixed length in ticks when the
	// signature changes.
	if (plain && type == TTimeDomain::kTicks && barOffset () != 0)
		record.addToComponent (0, barOffset ());
}

void TTimeValue::fromDisplayRecord (const TTimeComponents& fromRecord, bool withTarget)
{
	if (timeOptions & kFollowTransport)
	{
		TTimeValue typed (transportDisplayDomain (), true);
		typed.timeOptions = (timeOptions & kFollowedOptions) | kSigned;
		typed.fromDisplayRecord (fromRecord, false);
		assignTime (typed.getTime ());
		if (withTarget)
			notifyTarget ();
		return;
	}
	TTimeComponents record (fromRecord);
	applyFieldFlags (record);
	const int32 type = time.getType ();
	const bool plain = (timeOptions & (kAbsolute | kLength)) == 0;
	// Undoes toDisplayRecord in reverse: the bar offset comes off the record before it becomes a
	// time, the time offset after. With a bar offset of 2, a typed bar 5 is stored as bar 3.
	if (plain && type == TTimeDomain::kTicks && barOffset () != 0)
		record.addToComponent (0, -barOffset ());
	TTime parsed (time.getDomain (), 0.);
	record.toTime (parsed);
	double t = parsed.getValue ();
	// With an offset of 10 s, a time of 5 s is shown as 15 s, and a typed 15 s becomes 5 s again.
	if (plain && takesDisplayOffset (type))
		t -= displayOffsetIn (time.getDomain ());
	storeClamped (t);
	if (withTarget)
		notifyTarget ();
}

// ---- Stored forms ----

bool TTimeValue::store (FArchive& archive)
{
	// Only the time and its domain's stored form are written here; range and options aren't part
	// of it.
	return time.store (archive);
}

bool TTimeValue::load (FArchive& archive)
{
	const TTimeDomain before (time.getDomain ());
	const bool loaded = time.load (archive);
	if (!timeValueSameDomain (before, time.getDomain ()))
		convertRange (before);
	// Announced whether or not the load succeeded; loadAttributes instead restores the old time
	// and stays silent on failure.
	notifyChanged (UValueFlags::kValueChanged);
	return loaded;
}

bool TTimeValue::storeAttributes (FAttributes& attributes)
{
	return time.storeAttributes (attributes);
}

bool TTimeValue::loadAttributes (FAttributes& attributes)
{
	const TTime before (time);
	if (!time.loadAttributes (attributes))
	{
		time = before;
		return false;
	}
	if (!timeValueSameDomain (before.getDomain (), time.getDomain ()))
		convertRange (before.getDomain ());
	notifyChanged (UValueFlags::kValueChanged);
	return true;
}

// ---- TPrerollValue ----

TPrerollValue::TPrerollValue () : TTimeValue (secondsDomain, false)
{
	// Lowers the default limit of a year, so a longer typed time is held at 30 s.
	setMaxTime (TTime (secondsDomain, 30.));
	setCompact (true);
	setOption1 (true);
	setLength (true);
	setNoSubframes (true);
	setFlag8000 (true);
}

// ---- Text ----

namespace
{

// Writes the record's text into a buffer from its right end; nothing is
// allocated but the result.
// The decimal digits of v (a leading '-' when negative) into out, which
// holds 24 characters; answers their count.
int32 decimalDigits (int64 v, char* out)
{
	// The longest result is a sign and 19 digits. No terminating zero is written, so callers must
	// use the count.
	return (int32)(std::to_chars (out, out + 24, v).ptr - out);
}

void formatRecord (const TTimeComponents& record, String& text)
{
	const int32 type = record.getType ();
	if (type == TTimeDomain::kSamples)
	{
		// "%04lld", with a '-' before a negative record.
		char digits[24];
		const int32 count = decimalDigits (record.getRaw (0), digits);
		char written[32];
		int32 n = 0;
		if (record.isNegative ())
			written[n++] = '-';
		const bool sign = digits[0] == '-';
		if (sign)
			written[n++] = '-';
		// 7 becomes 0007 and -7 becomes -007.
		for (int32 pad = count; pad < 4; pad++) // the width counts the sign, as "%04lld" does
			written[n++] = '0';
		for (int32 i = sign ? 1 : 0; i < count; i++)
			written[n++] = digits[i];
		written[n] = 0;
		text.assign (written);
		return;
	}
	constexpr int32 kSize = 63;
	char buffer[kSize + 1];
	int32 pos = kSize;
	buffer[kSize] = 0;
	auto put = [&] (char c) {
		// A text longer than the buffer loses its leftmost characters rather than running past the
		// start.
		if (pos > 0)
			buffer[--pos] = c;
	};
	const bool compactBars = type == TTimeDomain::kTicks && (record.getFlags () & TTimeComponents::kCompact);
	int32 first = 0, last = 0;
	record.getVisibleRange (type == TTimeDomain::kTicks, first, last);
	for (int32 c = last; c >= first; c--)
	{
		const int64 v = record.getDisplayValue (c);
		char digits[24];
		int32 d = decimalDigits (v, digits) - 1;
		// The first field is written with all its digits and without padding, and carries the
		// sign. A negative v has brought its own '-', so none is added then.
		if (c == first)
		{
			while (d >= 0)
				put (digits[d--]);
			if (v >= 0 && record.isNegative ())
				put ('-');
			break;
		}
		// Digits come lowest first and are padded to the field's width, so 2 seconds give 02;
		// compact bars stop after the digits, as in 0.2.0.0.
		for (int32 written = 0; written < record.getWidth (c); written++)
		{
			if (d >= 0)
				put (digits[d--]);
			else if (compactBars)
				break;
			else
				put (v < 0 ? ' ' : '0');
		}
		put (record.getSeparator (c - 1));
	}
	text.assign (buffer + pos);
}

bool isDigit (char16 c)
{
	return c >= '0' && c <= '9';
}

// The decimal number of [begin, end), saturated to the 32-bit range.
int32 numberOf (const char16* begin, const char16* end)
{
	// Capped after each digit, so the 64-bit product can't overflow however long the text is. The
	// range must hold digits only.
	int64 number = 0;
	for (; begin < end; begin++)
		number = std::min<int64> (number * 10 + (*begin - '0'), INT_MAX);
	return (int32)number;
}

} // namespace

void TTimeValueBase::toString (String& text)
{
	TTimeComponents record;
	// A virtual call: a length supplies its own record here and still shares the formatting.
	toDisplayRecord (record);
	formatRecord (record, text);
}

void TTimeValueBase::fromString (const char16* text)
{
	// Empty text is passed over silently, unlike a text without digits, which is refused with a
	// message.
	if (!text || !*text)
		return;
	// The type is that of the display domain, so typed text is read in the format shown, even when
	// the time is held in another.
	TTimeComponents record (getDisplayDomain ().getType ());
	applyFieldFlags (record);
	const char16* begin = text;
	const char16* end = text;
	while (*end)
		end++;
	const bool negative = *begin == '-';
	if (negative)
		begin++;
	// A text without a single digit names no time: read field by field it
	// was 0 everywhere, so a word typed into a take's start moved the take
	// to the project's start. It is refused, the time kept and told.
	if (std::none_of (begin, end, isDigit))
	{
		ValueEntry::tellRefused (*this, text, u"time", u"the time", nullptr, u"Type the time in digits.");
		return;
	}

	const int32 type = record.getType ();
	if (type == TTimeDomain::kSamples)
	{
		// Every digit in order; anything else is ignored (12a3 is 123).
		constexpr int64 kLargest = INT64_MAX / 10 - 9;
		int64 count = 0;
		for (const char16* p = begin; p < end; p++)
			if (isDigit (*p) && count < kLargest)
				count = count * 10 + (*p - '0');
		record.setRaw (0, count);
	}
	else
	{
		int32 first = 0, last = 0;
		record.getVisibleRange (true, first, last);
		if (type == TTimeDomain::kTicks)
		{
			// From the left: a partial text is aligned to the bar.
			const char16* p = begin;
			// A field ends at its width or at a non-digit, so digits past the width start the next
			// field even without a separator. "0.2" fills the bar with 0 and the beat with 2.
			for (int32 c = first; c <= last && p < end; c++)
			{
				const char16* digitsEnd = p;
				while (digitsEnd < end && digitsEnd - p < record.getWidth (c) && isDigit (*digitsEnd))
					digitsEnd++;
				record.setDisplayValue (c, numberOf (p, digitsEnd));
				p = digitsEnd;
				if (p < end && !isDigit (*p))
					p++;
			}
		}
		else
		{
			// From the right: a partial text is aligned to the finest field.
			// The leftmost field takes every digit left over, as its text
			// shows them all: a year of days (364) or a long reel of feet is
			// read whole, never cut to the field's usual width; the clamp to
			// the value's range does the rest.
			const char16* q = end;
			// "5:500" in seconds fills the milliseconds with 500 and then the seconds with 5,
			// while "5.5" is read as 5 seconds and 5 milliseconds.
			for (int32 c = last; c >= first && q > begin; c--)
			{
				const char16* digitsBegin = q;
				while (digitsBegin > begin && (c == 0 || q - digitsBegin < record.getWidth (c)) && isDigit (digitsBegin[-1]))
					digitsBegin--;
				record.setRaw (c, numberOf (digitsBegin, q));
				q = digitsBegin;
				if (q > begin && !isDigit (q[-1]))
					q--;
			}
		}
	}
	record.setNegative (negative);
	fromDisplayRecord (record, true);
}

// ---- TTime's text, through a time value over it ----

void TTime::toText (String& text) const
{
	// The constructor doesn't clamp, so a time outside the value's default range is still written
	// as it is.
	auto value = IPtr<TTimeValue>::adopt (new TTimeValue (*this, 0));
	value->toString (text);
}

void TTime::fromText (const char16* text)
{
	if (!text || !*text)
		return;
	auto value = IPtr<TTimeValue>::adopt (new TTimeValue (*this, 0));
	value->fromString (text);
	// Only the number is taken back, since the temporary value shares this time's domain; the
	// local name hides the member, hence this->.
	this->value = value->getTimeValue ();
}
