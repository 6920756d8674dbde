/*
 * Checks the fraction class through its constructors, comparisons, factory records and attribute
 * form. Tables hold the expected numerator and denominator separately, because equals tells 1/2
 * from 2/4 and the tests must see the exact parts. The factory test also follows one object
 * through its two interface faces and counts its references.
 */
#include "core/cmrational.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST (CmRational, ArithmeticReduces)
{
	struct Case
	{
		CmRational a;
		CmRational::Operation op;
		CmRational b;
		int64 n, d;
	};
	// The quotient of 4/1 and 0/1 is 4/0, which reduces to 1/0. For 0/0 the common divisor is 0,
	// so nothing is divided. The INT64_MIN rows take the magnitude 2^63 through the reduction.
	const Case cases[] = {
	    {{1, 2}, CmRational::kSum, {1, 3}, 5, 6},
	    {{1, 2}, CmRational::kSum, {1, 2}, 1, 1},
	    {{3, 4}, CmRational::kDifference, {3, 4}, 0, 1},
	    {{2, 3}, CmRational::kProduct, {3, 4}, 1, 2},
	    {{1, 2}, CmRational::kQuotient, {1, 4}, 2, 1},
	    {{1, 2}, CmRational::kQuotient, {-1, 1}, 1, -2}, // the sign stays where it falls
	    {{4, 1}, CmRational::kQuotient, {0, 1}, 1, 0},
	    {{0, 0}, CmRational::kSum, {0, 0}, 0, 0},
	    {{INT64_MIN, 1}, CmRational::kProduct, {1, 1}, INT64_MIN, 1},
	    {{INT64_MIN, 1}, CmRational::kProduct, {0, 1}, 0, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.a.getNumerator () << "/" << c.a.getDenominator () << " op " << c.op);
		CmRational result (c.a, c.op, c.b);
		EXPECT_EQ (result.getNumerator (), c.n);
		EXPECT_EQ (result.getDenominator (), c.d);
	}
	CmRational unreduced (2, 4);
	EXPECT_EQ (unreduced.getNumerator (), 2); // only arithmetic reduces
}

TEST (CmRational, EqualityIsExactComparisonByValue)
{
	CmRational half (1, 2), twoQuarters (2, 4), third (1, 3), nan (0, 0);
	EXPECT_FALSE (half.equals (twoQuarters));
	EXPECT_FALSE (half.isEqual (&twoQuarters));
	// Differs from equals on purpose: both quotients are 0.5.
	EXPECT_EQ (half.compare (twoQuarters), 0);
	// A pointer argument selects the CmObject overload, which casts back to CmRational and
	// compares by value.
	EXPECT_EQ (half.compare (&third), 1);
	EXPECT_EQ (third.compare (&half), -1);
	EXPECT_EQ (nan.compare (half), -1); // not a number compares as smaller
	CmRational same (1, 2);
	EXPECT_TRUE (half.isEqual (&same));

	auto plain = IPtr<CmObject>::adopt (new CmObject);
	EXPECT_FALSE (half.isEqual (plain.get ()));
	// The order against a foreign object comes from CmObject, so only its symmetry is checked:
	// swapping the sides flips the sign.
	EXPECT_EQ (half.compare (plain.get ()), -plain->compare (&half));

	// clone hands over a new object, which must keep the CmRational type behind the CmObject
	// pointer.
	auto copy = IPtr<CmObject>::adopt (half.clone ());
	EXPECT_TRUE (copy->isEqual (&half));
	EXPECT_EQ (copy->compare (&half), 0);
	EXPECT_STREQ (copy->getClassName (), "CmRational");
	EXPECT_TRUE (copy->isTypeOf ("CmObject"));
}

TEST (CmRational, ExpandDenominator)
{
	struct Case
	{
		int64 n, d, minimum, expectN, expectD;
	};
	// 1/3 with 10 doubles twice, over 2/6 to 4/12. From 1/1 the doubling ends at 2^62, since the
	// next step would be 2^63.
	const Case cases[] = {
	    {3, 4, 16, 12, 16}, {1, 4, 4, 1, 4},
	    {1, 3, 10, 4, 12},  {1, 0, 8, 1, 0},                                         // would never grow: left alone
	    {1, -2, 8, 1, -2},  {1, 1, INT64_MAX, INT64_C (1) << 62, INT64_C (1) << 62}, // stops before it overflows
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.n << "/" << c.d << " to " << c.minimum);
		CmRational r (c.n, c.d);
		r.expandDenominator (c.minimum);
		EXPECT_EQ (r.getNumerator (), c.expectN);
		EXPECT_EQ (r.getDenominator (), c.expectD);
	}
}

TEST (CmRational, CreatedByNameAndByInterfaceId)
{
	ClassFactory* factory = ClassFactory::instance ();
	ASSERT_NE (factory, nullptr);
	auto byName = IPtr<FObject>::adopt (factory->createObject ("CmRational"));
	ASSERT_NE (byName, nullptr);
	EXPECT_STREQ (byName->getClassName (), "CmRational");

	FUnknown* created = factory->createInstance (IRational::iid);
	ASSERT_NE (created, nullptr);
	// This cast holds only because the record for this ID returns the IRational side of the
	// object; the record by name returns the FObject side.
	auto* rational = static_cast<IRational*> (created);
	EXPECT_EQ (rational->getNumerator (), 0);
	EXPECT_EQ (rational->getDenominator (), 1);
	// Written through one face and read back through the other below, which proves that both
	// belong to one object.
	rational->set (3, 8);

	void* face = nullptr;
	ASSERT_EQ (created->queryInterface (IRational::iid, &face), kResultOk);
	EXPECT_EQ (face, rational);
	void* object = nullptr;
	ASSERT_EQ (created->queryInterface (FObject::iid, &object), kResultOk);
	auto* asRational = FCast<CmRational> (static_cast<FObject*> (object));
	ASSERT_NE (asRational, nullptr);
	EXPECT_EQ (asRational->getDenominator (), 8);
	// Three references exist: one from the creation and one from each query. All faces share one
	// counter, so the releases return 2, 1 and 0, and no pointer may be used after the last.
	EXPECT_EQ (asRational->release (), 2u);
	EXPECT_EQ (rational->release (), 1u);
	EXPECT_EQ (created->release (), 0u);
}

TEST (CmRational, AttributeForm)
{
	// Stored as 6/8, not 3/4: neither the two-number constructor nor the storage reduces.
	CmRational sixEighths (6, 8);
	auto attributes = IPtr<FAttributes>::adopt (new FAttributes);
	EXPECT_TRUE (sixEighths.storeAttributes (*attributes));
	int64 value = 0;
	EXPECT_TRUE (attributes->getInt64 ("Numerator", value));
	EXPECT_EQ (value, 6);
	EXPECT_TRUE (attributes->getInt64 ("Denominator", value));
	EXPECT_EQ (value, 8);

	CmRational loaded;
	EXPECT_TRUE (loaded.loadAttributes (*attributes));
	EXPECT_TRUE (loaded.equals (sixEighths));

	// With the numerator still present, loading must fail on the missing denominator alone.
	attributes->removeAttribute ("Denominator");
	CmRational partial;
	EXPECT_FALSE (partial.loadAttributes (*attributes));
}
