/*
 * Holds one value, which may be empty, an integer, a double, an 8-bit or 16-bit text or an object,
 * and converts, compares and stores it. The type word joins the kind with an ownership flag, and
 * that flag decides whether clear deletes the text or releases the object. The value setters call
 * clear before they write, so an old owned payload is freed once. Texts set without a copy and
 * objects passed to setObject as CmObject are borrowed, while assign makes copies of its own. The
 * expression classes at the end add a match and a join operator over these values and leave other
 * operators to their base templates.
 */
#include "objects/cmvariant.h"

#include "core/classfactory.h"
#include "core/fnumeric.h"
#include "core/fstring.h"
#include "objects/cmdate.h"
#include "objects/cmdelegatingunknown.h"
#include "objects/cmregularexpression.h"
#include "objects/cmstring.h"
#include "objects/cmtime.h"
#include "storage/fattributes.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

DEFINE_FCLASS (CmVariant, &CmObject::metaClass, 0);

namespace {

// The text must not be null. The array includes the closing zero and is freed with delete[] in
// clear.
char8* copyText8 (const char8* text)
{
	size_t n = std::strlen (text);
	auto* copy = new char8[n + 1];
	std::memcpy (copy, text, n + 1);
	return copy;
}

char16* variantCopyText16 (const char16* text)
{
	size_t n = 0;
	while (text[n])
		n++;
	auto* copy = new char16[n + 1];
	std::memcpy (copy, text, (n + 1) * sizeof (char16));
	return copy;
}

int32 sign (int64 value)
{
	return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// A NaN on either side fails both tests and gives 0.
int32 compareDoubles (double a, double b)
{
	return a < b ? -1 : a > b ? 1 : 0;
}

// The text form of a text variant (the other kinds give false).
bool textOf (const CmVariant& v, String& out)
{
	if (v.kind () == CmVariant::kText8)
		out.assign (v.getText8 () ? v.getText8 () : "");
	else if (v.kind () == CmVariant::kText16)
		out.assign (v.getText16 () ? v.getText16 () : emptyWideText);
	else
		return false;
	return true;
}

} // namespace

CmVariant CmVariant::fromInteger (int64 value)
{
	CmVariant v;
	v.setInt64 (value);
	return v;
}

CmVariant CmVariant::fromDouble (double value)
{
	CmVariant v;
	v.setDouble (value);
	return v;
}

CmVariant CmVariant::fromText8 (const char8* text)
{
	CmVariant v;
	// Null becomes an owned empty text, so the result is a text variant with a valid pointer.
	v.setString8 (text ? text : "", true);
	return v;
}

// Frees the payload only when the ownership flag is set. The result is an empty variant with a
// zero payload, so calling it again does nothing more.
void CmVariant::clear ()
{
	if (type & kOwned)
	{
		switch (kind ())
		{
		case kText8: delete[] payload.text8; break;
		case kText16: delete[] payload.text16; break;
		case kObject:
			if (payload.object)
				payload.object->release ();
			break;
		default: break;
		}
	}
	type = kEmpty;
	payload.integer = 0;
}

void CmVariant::setInt64 (int64 value)
{
	clear ();
	type = kInteger;
	payload.integer = value;
}

void CmVariant::setDouble (double value)
{
	clear ();
	type = kFloat;
	payload.number = value;
}

// Without a copy the variant keeps the caller's pointer, which must outlive it. A null text is
// stored as null and unowned even when a copy is asked for.
void CmVariant::setString8 (const char8* text, bool copy)
{
	clear ();
	if (copy && text)
	{
		payload.text8 = copyText8 (text);
		type = kText8 | kOwned;
	}
	else
	{
		payload.text8 = const_cast<char8*> (text);
		type = kText8;
	}
}

void CmVariant::setString16 (const char16* text, bool copy)
{
	clear ();
	if (copy && text)
	{
		payload.text16 = variantCopyText16 (text);
		type = kText16 | kOwned;
	}
	else
	{
		payload.text16 = const_cast<char16*> (text);
		type = kText16;
	}
}

// Borrows a CmObject without adding a reference, so the caller must keep it alive or add a
// reference and set the flag, as fromFVariant does. Any other object is wrapped in a new
// CmDelegatingUnknown, which the variant owns.
void CmVariant::setObject (FUnknown* object)
{
	clear ();
	type = kObject;
	if (!object)
		return;
	FObject* asObject = nullptr;
	if (object->queryInterface (FObject::iid, reinterpret_cast<void**> (&asObject)) == kResultOk && asObject)
	{
		// queryInterface added a reference; it is given back at once, as the caller's own
		// reference keeps the object alive.
		asObject->release ();
		if (asObject->isTypeOf ("CmObject", true))
		{
			payload.object = static_cast<CmObject*> (asObject);
			return;
		}
	}
	payload.object = new CmDelegatingUnknown (object);
	type |= kOwned;
}

// Takes over the caller's reference without adding one; clear releases it later. Null gives an
// object variant that owns nothing.
void CmVariant::takeObject (CmObject* object)
{
	clear ();
	type = object ? kObject | kOwned : kObject;
	payload.object = object;
}

// Changes the flag alone: nothing is copied and no reference is counted. Setting it hands the
// payload to clear; removing it leaves the freeing to someone else.
void CmVariant::setOwned (bool owned)
{
	type = owned ? (type | kOwned) : (type & ~kOwned);
}

void CmVariant::assign (const CmVariant& other)
{
	// Without this test clear would destroy the value that is about to be copied.
	if (&other == this)
		return;
	clear ();
	switch (other.kind ())
	{
	case kText8: setString8 (other.payload.text8, other.payload.text8 != nullptr); break;
	case kText16: setString16 (other.payload.text16, other.payload.text16 != nullptr); break;
	case kObject:
		// The object is cloned, not shared, so later changes to one variant's object do not reach
		// the other.
		if (other.payload.object)
			takeObject (other.payload.object->clone ());
		else
			type = kObject;
		break;
	default:
		// Numbers and the empty variant own nothing, so the kind without the ownership flag is
		// enough.
		type = other.kind ();
		payload = other.payload;
		break;
	}
}

// Turns a borrowed text into an owned copy. The tests compare the whole type word, so an owned
// text does not match; this matters because the setter calls clear first, which would free an
// owned text before it is copied.
void CmVariant::takeOwnership ()
{
	if (type == kText8 && payload.text8)
		setString8 (payload.text8, true);
	else if (type == kText16 && payload.text16)
		setString16 (payload.text16, true);
}

void CmVariant::fromFVariant (const FVariant& value)
{
	switch (value.kind ())
	{
	case FVariant::kInteger: setInt64 (value.intValue); break;
	case FVariant::kFloat: setDouble (value.floatValue); break;
	case FVariant::kString8: setString8 (value.string8, true); break;
	case FVariant::kString16: setString16 (value.string16, true); break;
	case FVariant::kObject:
		setObject (value.object);
		// setObject only borrowed a CmObject. If the source owns its object, this variant adds a
		// reference of its own, to be released by clear. A wrapper is already owned and is
		// skipped.
		if (value.isOwner () && !isOwned () && payload.object)
		{
			payload.object->addRef ();
			type |= kOwned;
		}
		break;
	default: clear (); break;
	}
}

// Returns a borrowed pointer with no added reference. A class name restricts the result to that
// type or one derived from it; null accepts any object.
CmObject* CmVariant::getObject (const char8* className) const
{
	if (kind () != kObject || !payload.object)
		return nullptr;
	if (className && !payload.object->isTypeOf (className, true))
		return nullptr;
	return payload.object;
}

int64 CmVariant::toInt64 () const
{
	int64 value = 0;
	switch (kind ())
	{
	case kInteger: return payload.integer;
	case kFloat:
		// Truncated; outside the integers' range the nearest end, NaN 0.
		return saturatedInt64 (payload.number);
	// A null text, or one that does not scan as a number, counts as 0.
	case kText8: return payload.text8 && ConstString (payload.text8).scanInt64 (value, 0, false) ? value : 0;
	case kText16: return payload.text16 && ConstString (payload.text16).scanInt64 (value, 0, true) ? value : 0;
	default: return 0;
	}
}

double CmVariant::toDouble () const
{
	double value = 0;
	switch (kind ())
	{
	case kInteger: return static_cast<double> (payload.integer);
	case kFloat: return payload.number;
	case kText8: return payload.text8 && ConstString (payload.text8).scanFloat (value, 0, false) ? value : 0;
	case kText16: return payload.text16 && ConstString (payload.text16).scanFloat (value, 0, true) ? value : 0;
	default: return 0;
	}
}

// Integers are written in decimal and doubles with two decimals, so 2.5 gives "2.50". A time
// object gives its date, a space and its clock time. Empty variants and other objects give false
// and leave out untouched.
bool CmVariant::toString (String& out) const
{
	switch (kind ())
	{
	case kText8:
	case kText16: return textOf (*this, out);
	case kInteger: out.format ("%lld", (long long)payload.integer); return true;
	case kFloat: out.format ("%.2lf", payload.number); return true;
	case kObject:
		if (const CmString* text = FCast<CmString> (payload.object))
		{
			out.assign (*text);
			return true;
		}
		if (const CmTime* time = FCast<CmTime> (payload.object))
		{
			String date, clock;
			time->toDate ().formatLocalized (date, 0);
			time->formatLocalized (clock, false);
			out = date;
			out.append (u" ");
			out.append (clock);
			return true;
		}
		return false;
	default: return false;
	}
}

void CmVariant::toFVariant (FVariant& target) const
{
	// The target's owner flag on entry chooses between lending and giving, so it is read before
	// clear. A target that is no owner gets bare pointers, valid only while this variant keeps its
	// payload.
	bool owned = target.isOwner ();
	target.clear ();
	switch (kind ())
	{
	case kInteger:
		target.type = FVariant::kInteger;
		target.intValue = payload.integer;
		break;
	case kFloat:
		target.type = FVariant::kFloat;
		target.floatValue = payload.number;
		break;
	case kText8:
	case kText16:
	{
		bool wide = kind () == kText16;
		target.type = wide ? FVariant::kString16 : FVariant::kString8;
		target.string8 = payload.text8; // the same pointer for either width
		if (owned && payload.text8)
		{
			String copy;
			if (wide)
				copy.assign (payload.text16);
			else
				copy.assign (payload.text8);
			// Replaces the borrowed pointer set above with a separate copy for the owning target.
			copy.moveToVariant (target);
		}
		break;
	}
	case kObject:
		target.type = FVariant::kObject;
		target.object = payload.object;
		if (owned && payload.object)
		{
			// The added reference pairs with the owner flag set next; one without the other would
			// leak the object or release it once too often.
			payload.object->addRef ();
			target.type |= FVariant::kOwner;
		}
		break;
	default: break;
	}
}

// The caller must delete the result. An object goes in with a reference of its own and the owner
// flag, so it may outlive this variant.
FVariant* CmVariant::makeFVariant () const
{
	auto* value = new FVariant;
	toFVariant (*value);
	if (kind () == kObject && payload.object)
	{
		payload.object->addRef ();
		value->type = FVariant::kObject | FVariant::kOwner;
	}
	return value;
}

bool CmVariant::equals (const CmVariant& other) const
{
	// Empty equals only empty. Without this test an empty variant would count as 0 below and equal
	// the integer 0.
	if (other.isEmpty () || isEmpty ())
		return other.isEmpty () && isEmpty ();
	if (kind () != other.kind ())
	{
		String a, b;
		if (textOf (*this, a) && textOf (other, b))
			return a.compare (b) == 0;
		// Different kinds, not both text, compare as numbers: the text "3" equals the integer 3.
		// Objects count as 0 here.
		return toDouble () == other.toDouble ();
	}
	switch (kind ())
	{
	case kFloat: return payload.number == other.payload.number;
	case kInteger: return payload.integer == other.payload.integer;
	case kText8:
		return std::strcmp (payload.text8 ? payload.text8 : "", other.payload.text8 ? other.payload.text8 : "") == 0;
	case kText16:
	{
		String a, b;
		textOf (*this, a);
		textOf (other, b);
		return a.compare (b) == 0;
	}
	// Two object variants are equal only when both hold an object; the left one's isEqual decides.
	case kObject: return payload.object && other.payload.object && payload.object->isEqual (other.payload.object);
	default: return false;
	}
}

// Negative, zero or positive is reduced to -1, 0 or 1 on each path. Unlike equals, this does not
// single out empty variants; they count as 0.
int32 CmVariant::compareTo (const CmVariant& other) const
{
	if (kind () != other.kind ())
	{
		String a, b;
		if (textOf (*this, a) && textOf (other, b))
			return sign (a.compare (b));
		return compareDoubles (toDouble (), other.toDouble ());
	}
	switch (kind ())
	{
	case kText8:
		if (payload.text8 && other.payload.text8)
			return sign (std::strcmp (payload.text8, other.payload.text8));
		// With a null text on either side the comparison falls through to the numbers below, where
		// null counts as 0.
		break;
	case kText16:
		if (payload.text16 && other.payload.text16)
			return sign (ConstString (payload.text16).compare (ConstString (other.payload.text16)));
		break;
	case kObject:
		if (payload.object && other.payload.object)
			return sign (payload.object->compare (other.payload.object));
		break;
	default: break;
	}
	return compareDoubles (toDouble (), other.toDouble ());
}

bool CmVariant::isEqual (const CmObject* other) const
{
	if (const CmVariant* variant = FCast<CmVariant> (other))
		return equals (*variant);
	return CmObject::isEqual (other);
}

int32 CmVariant::compare (const CmObject* other) const
{
	if (const CmVariant* variant = FCast<CmVariant> (other))
		return compareTo (*variant);
	return CmObject::compare (other);
}

bool CmVariant::storeAttributes (FAttributes& attributes)
{
	// The whole type word is written, ownership flag included; loadAttributes masks the flag out,
	// since ownership depends on how the value is loaded.
	attributes.setInt ("type", type);
	switch (kind ())
	{
	case kObject:
		if (payload.object)
			attributes.setObject ("obj", payload.object, false);
		break;
	case kFloat: attributes.setFloat ("fValue", payload.number); break;
	case kText8: attributes.setText8 ("str", payload.text8 ? payload.text8 : "", true); break;
	case kText16: attributes.setText16 ("str", payload.text16 ? payload.text16 : emptyWideText, true); break;
	default: attributes.setInt ("lValue", payload.integer); break;
	}
	return true;
}

bool CmVariant::loadAttributes (FAttributes& attributes)
{
	// Clearing first means that a missing "type" returns false and leaves the variant empty, not
	// with its old value.
	clear ();
	int64 stored = 0;
	if (!attributes.getInt64 ("type", stored))
		return false;
	switch (stored & kKindMask)
	{
	case kObject: takeObject (attributes.getObject ("obj")); break;
	case kFloat:
	{
		double value = 0;
		attributes.getDouble ("fValue", value);
		setDouble (value);
		break;
	}
	case kText8:
	case kText16:
	{
		// The codecs drop empty texts: a missing "str" is the empty text.
		String text;
		attributes.getString ("str", text);
		if ((stored & kKindMask) == kText8)
		{
			text.toMultiByte ();
			// The local String dies at the end of this block, so the text must be copied.
			setString8 (text.text8 (), true);
		}
		else
		{
			text.toWideString ();
			setString16 (text.text16 (), true);
		}
		break;
	}
	default:
	{
		int64 value = 0;
		attributes.getInt64 ("lValue", value);
		setInt64 (value);
		// setInt64 has set the integer kind; the stored kind is put back so that an empty variant
		// loads as empty and not as the integer 0.
		type = static_cast<uint16> (stored & kKindMask);
		break;
	}
	}
	return true;
}

// Orders by kind number first, then by value within a kind. No conversion takes place between
// kinds, so an integer and a double never compare as equal here.
int32 compareFVariants (const FVariant& a, const FVariant& b)
{
	if (a.kind () != b.kind ())
		return a.kind () > b.kind () ? 1 : -1;
	switch (a.kind ())
	{
	case FVariant::kInteger: return sign (a.intValue < b.intValue ? -1 : a.intValue > b.intValue ? 1 : 0);
	case FVariant::kFloat: return compareDoubles (a.floatValue, b.floatValue);
	case FVariant::kString8:
		// A null text sorts after any text, and two nulls are equal; the 16-bit case does the
		// same.
		if (!a.string8 || !b.string8)
			return a.string8 ? -1 : b.string8 ? 1 : 0;
		// 8-bit texts compare without regard to case: "Abc" and "abc" give 0.
		return sign (strcasecmp (a.string8, b.string8));
	case FVariant::kString16:
		if (!a.string16 || !b.string16)
			return a.string16 ? -1 : b.string16 ? 1 : 0;
		return sign (ConstString (a.string16).compare (ConstString (b.string16), -1, 1));
	case FVariant::kObject:
	{
		if (a.object == b.object)
			return 0;
		// Null objects sort first, the reverse of null texts.
		if (!a.object || !b.object)
			return a.object ? 1 : -1;
		auto cmObjectOf = [] (FUnknown* unknown) -> CmObject*
		{
			FObject* object = nullptr;
			if (unknown->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
				return nullptr;
			// The pointer is used after this release; the reference behind the variant's own
			// pointer keeps the object alive.
			object->release ();
			return object->isTypeOf ("CmObject", true) ? static_cast<CmObject*> (object) : nullptr;
		};
		CmObject* x = cmObjectOf (a.object);
		CmObject* y = cmObjectOf (b.object);
		// Objects that are no CmObject sort after those that are, and two such objects give 0 even
		// when they differ.
		if (!x || !y)
			return !x && !y ? 0 : !x ? 1 : -1;
		return sign (x->compare (y));
	}
	default: return 0;
	}
}

//------------------------------------------------------------------------

CmVariant CmVariantOperation::evaluate () const
{
	// Other operators, and nodes that lack an operand, take the base class's evaluation.
	if ((id != kOperatorMatch && id != kOperatorJoin) || !left || !right)
		return FOperationNode<CmVariant>::evaluate ();
	// The right operand is evaluated before the left, which matters if evaluating one affects the
	// other.
	CmVariant r = right->evaluate ();
	CmVariant l = left->evaluate ();
	switch (id)
	{
	case kOperatorMatch:
	{
		// Only a 16-bit text counts as text here.
		const char16* text = l.kind () == CmVariant::kText16 && l.getText16 () ? l.getText16 () : emptyWideText;
		const char16* pattern = r.kind () == CmVariant::kText16 && r.getText16 () ? r.getText16 () : emptyWideText;
		return CmVariant::fromInteger (CmRegularExpression (pattern, false).match (text) ? 1 : 0);
	}
	case kOperatorJoin:
	{
		String joined, right;
		// An operand with no text form leaves its string empty and adds nothing. The integer 3
		// joined with "a" gives "3a".
		l.toString (joined);
		r.toString (right);
		joined.append (right);
		joined.toWideString ();
		CmVariant result;
		// Copies the text, because joined is destroyed on return.
		result.setString16 (joined.text16 (), true);
		return result;
	}
	}
	return CmVariant ();
}

// Recognises the two added tokens first and passes any other to the base parser. The identifiers
// returned here are the ones CmVariantOperation::evaluate tests for.
int32 CmVariantExprParser::getOperatorId (const char* token)
{
	if (std::strcmp (token, "=~") == 0)
		return kOperatorMatch;
	if (std::strcmp (token, ".") == 0)
		return kOperatorJoin;
	return FExpressionParser<CmVariant>::getOperatorId (token);
}
