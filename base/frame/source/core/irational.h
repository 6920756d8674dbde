// The interface of exact fractions, through which components reach the
// foundation's rational numbers (created by the class ID equal to the
// interface ID).
#pragma once

#include "core/funknown.h"

/** Operations keep this order. No locking: the object is guarded by its owner. */
class IRational : public FUnknown
{
public:
	virtual void set (int64 numerator, int64 denominator) = 0;
	virtual int64 getNumerator () const = 0;
	virtual int64 getDenominator () const = 0;

	static constexpr FUID iid{0x94F7B7B9, 0x6A4B4DC6, 0xBB2BEF48, 0x7D9EEF7D};

protected:
	~IRational () = default;
};
