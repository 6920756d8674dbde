/*
 * Sends a new position through the snapper before the base class stores it, and measures the line
 * step between neighbouring stops.
 */
#include "values/uscrollvalue.h"

DEFINE_UVALUE_CLASS (UScrollValue, &UIntValue::metaClass, 1);

void UScrollValue::setValue (int32 newValue)
{
	if (snapper && newValue != getValue ())
		newValue = snapper->snap (newValue, IScrollSnapper::kNearest);
	UIntValue::setValue (newValue);
}

void UScrollValue::setPageSize (int32 size)
{
	if (size == pageSize)
		return;
	pageSize = size;
	notifyChanged (UValueFlags::kValueChanged);
}

int32 UScrollValue::getLineStep ()
{
	if (!snapper)
		return lineStep;
	int32 v = getValue ();
	// With stops at tens, 37 lies between 30 and 40: a step of 10.
	return snapper->snap (v, IScrollSnapper::kAfter) - snapper->snap (v, IScrollSnapper::kBefore);
}
