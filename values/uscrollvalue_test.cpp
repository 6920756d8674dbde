/*
 * Takes one scroll value through its defaults, its smallest steps, clamping, snapping to tens and
 * cloning, each part building on the state left before.
 */
#include "values/uscrollvalue.h"

#include "core/iptr.h"
#include "values/valuetestsupport.h"

#include <gtest/gtest.h>


TEST (UScrollValue, StepsPageSizeAndSnapping)
{
	auto value = adoptPtr (new UScrollValue);
	EXPECT_EQ (value->getPageSize (), -1);
	EXPECT_EQ (value->getLineStep (), 0);
	value->setLineStep (0);
	value->setPageStep (-3);
	EXPECT_EQ (value->getLineStep (), 1);
	EXPECT_EQ (value->getPageStep (), 1);
	value->setMax (100);
	// No snapper yet, so 150 is just cut to the maximum.
	value->setValue (150);
	EXPECT_EQ (value->getValue (), 100);

	valuetest::TenSnapper snapper;
	value->setSnapper (&snapper);
	value->setValue (100);
	EXPECT_EQ (value->getValue (), 100);
	value->setValue (33);
	EXPECT_EQ (value->getValue (), 30);
	value->setValue (36);
	EXPECT_EQ (value->getValue (), 40);
	// The current position is not snapped again.
	value->setSnapper (nullptr);
	// Without a snapper 37 is stored as given, so the next call passes the current value and skips
	// snapping.
	value->setValue (37);
	value->setSnapper (&snapper);
	value->setValue (37);
	EXPECT_EQ (value->getValue (), 37);
	EXPECT_EQ (value->getLineStep (), 10);

	auto copy = IPtr<UScrollValue>::adopt (value->clone ());
	EXPECT_EQ (copy->getSnapper (), &snapper);
	EXPECT_EQ (copy->getPageStep (), 1);
}
