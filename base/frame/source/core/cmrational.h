// CmRational: an exact fraction of two 64-bit integers, an archivable object
// that components also reach through IRational.
//
// No invariant is kept: the sign may sit on either part, a zero denominator
// is stored as it is, and only the arithmetic constructors reduce. Products
// may overflow 64 bits (they wrap). Plain object: no locking.
#pragma once

#include "core/irational.h"
#include "objects/cmobject.h"

class CmRational : public CmObject, public IRational
{
public:
	DECLARE_CMCLASS (CmRational, CmObject)

	enum Operation
	{
		kSum,
		kDifference,
		kProduct,
		kQuotient,
	};

	// 0/1.
	CmRational () : numerator (0), denominator (1) {}
	CmRational (int64 n, int64 d) : numerator (n), denominator (d) {}
	CmRational (const CmRational& other)
	    : CmObject (other), numerator (other.numerator), denominator (other.denominator)
	{
	}
	// a op b, reduced.
	CmRational (const CmRational& a, Operation op, const CmRational& b);
	CmRational& operator= (const CmRational& other) { return assign (other); }

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	void set (int64 n, int64 d) override
	{
		numerator = n;
		denominator = d;
	}
	int64 getNumerator () const override { return numerator; }
	int64 getDenominator () const override { return denominator; }

	CmRational& assign (const CmRational& other)
	{
		set (other.numerator, other.denominator);
		return *this;
	}
	// The same numerator and the same denominator: 1/2 and 2/4 differ.
	bool equals (const CmRational& other) const
	{
		return numerator == other.numerator && denominator == other.denominator;
	}
	// 0 when the numbers are the same or the quotients (as doubles) are
	// equal, 1 when this quotient is larger, -1 otherwise.
	int32 compare (const CmRational& other) const;

	// Other objects fall back to the CmObject identity and order.
	bool isEqual (const CmObject* other) const override;
	int32 compare (const CmObject* other) const override;
	// "Numerator" and "Denominator" as integer attributes; loading is true
	// only when both are present.
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// Doubles both numbers while the denominator is below the minimum
	// (3/4 with 16 becomes 12/16). Nothing for a denominator that is not
	// positive, which doubling could never bring up.
	void expandDenominator (int64 minimum);

private:
	// Divides both numbers by their greatest common divisor; the sign stays
	// where it is (1/-2 stays, 0/5 becomes 0/1, 4/0 becomes 1/0).
	void reduce ();

	int64 numerator;
	int64 denominator;
};
