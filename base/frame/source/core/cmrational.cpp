/*
 * Implements the arithmetic, comparison and storage of a fraction, and registers it twice: by
 * class name and by interface ID. Arithmetic first computes an unreduced result with wrapping
 * 64-bit operations, then divides out the common divisor. Comparison tries the exact parts first
 * and goes through doubles only when they differ.
 */
#include "core/cmrational.h"

#include "core/classfactory.h"
#include "storage/fattributes.h"

// Two FUnknown bases: the created object is handed out as its FObject.
MetaClass CmRational::metaClass (
    "CmRational", [] () -> FUnknown* { return static_cast<FObject*> (new CmRational); }, nullptr, &CmObject::metaClass,
    0);

namespace
{

// Components create the object by the interface ID and get its IRational face.
MetaClass rationalInterfaceRecord (
    nullptr, [] () -> FUnknown* { return static_cast<IRational*> (new CmRational); }, IRational::iid.toTUID (), nullptr,
    0);

// Overflow wraps instead of being undefined.
int64 wrapMul (int64 a, int64 b)
{
	return int64 (uint64 (a) * uint64 (b));
}

int64 wrapAdd (int64 a, int64 b)
{
	return int64 (uint64 (a) + uint64 (b));
}

uint64 magnitude (int64 v)
{
	// The most negative number gives 2^63, which int64 could not hold; hence the unsigned result.
	return v < 0 ? 0 - uint64 (v) : uint64 (v);
}

} // namespace

CmRational::CmRational (const CmRational& a, Operation op, const CmRational& b) : CmRational ()
{
	switch (op)
	{
	case kSum:
	case kDifference:
	{
		// Negated as unsigned, because -INT64_MIN would overflow; here it wraps back to INT64_MIN.
		int64 other = op == kSum ? b.numerator : int64 (0 - uint64 (b.numerator));
		// A shared denominator needs no products, which keeps large values from wrapping: 1/2 +
		// 1/2 gives 2/2. Otherwise 1/2 + 1/3 gives (3 + 2)/6.
		if (a.denominator == b.denominator)
			set (wrapAdd (a.numerator, other), a.denominator);
		else
			set (wrapAdd (wrapMul (a.numerator, b.denominator), wrapMul (other, a.denominator)),
			     wrapMul (a.denominator, b.denominator));
		break;
	}
	case kProduct:
		set (wrapMul (a.numerator, b.numerator), wrapMul (a.denominator, b.denominator));
		break;
	case kQuotient:
		set (wrapMul (a.numerator, b.denominator), wrapMul (a.denominator, b.numerator));
		break;
	}
	reduce ();
}

void CmRational::reduce ()
{
	uint64 n = magnitude (numerator);
	uint64 d = magnitude (denominator);
	uint64 g;
	if (denominator == 0)
		g = n;
	else if (numerator == 0)
		g = d;
	else
	{
		// Euclid's algorithm: 4 and 6 become (6, 4), (4, 2), (2, 0), so the divisor is 2.
		while (d != 0)
		{
			uint64 r = n % d;
			n = d;
			d = r;
		}
		g = n;
	}
	// A divisor of 2^63 (only with the most negative number) cannot be
	// expressed as int64: leave such a fraction alone.
	if (g > 1 && g <= uint64 (INT64_MAX))
	{
		// The divisor is positive, so both signs survive.
		numerator /= int64 (g);
		denominator /= int64 (g);
	}
}

tresult CmRational::queryInterface (const TUID _iid, void** obj)
{
	if (IRational::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IRational*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

int32 CmRational::compare (const CmRational& other) const
{
	if (equals (other))
		return 0;
	// Doubles round above 2^53, so different large fractions may compare as 0. 0/0 becomes NaN,
	// which fails both tests below and ends as -1.
	double mine = double (numerator) / double (denominator);
	double theirs = double (other.numerator) / double (other.denominator);
	if (mine == theirs)
		return 0;
	return mine > theirs ? 1 : -1;
}

bool CmRational::isEqual (const CmObject* other) const
{
	const CmRational* rational = FCast<CmRational> (other);
	return rational ? equals (*rational) : CmObject::isEqual (other);
}

int32 CmRational::compare (const CmObject* other) const
{
	const CmRational* rational = FCast<CmRational> (other);
	return rational ? compare (*rational) : CmObject::compare (other);
}

void CmRational::expandDenominator (int64 minimum)
{
	if (denominator <= 0)
		return;
	// The second condition stops before the denominator would overflow, so it may end below the
	// minimum.
	while (denominator < minimum && denominator <= INT64_MAX / 2)
	{
		numerator = wrapMul (numerator, 2);
		denominator *= 2;
	}
}

bool CmRational::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Numerator", numerator);
	attributes.setInt ("Denominator", denominator);
	return true;
}

bool CmRational::loadAttributes (FAttributes& attributes)
{
	// Both reads run before the results are combined, so a missing numerator does not skip the
	// denominator.
	bool haveNumerator = attributes.getInt64 ("Numerator", numerator);
	bool haveDenominator = attributes.getInt64 ("Denominator", denominator);
	return haveNumerator && haveDenominator;
}
