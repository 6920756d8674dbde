/*
 * Tests the moves and searches that CmIterator itself implements, through a minimal iterator over
 * a vector of pointers. The fixture's values 1, 2, 3, 2 hold one duplicate, so the tests can tell
 * identity (seek) from equality (the searches) and can resume a search after a first match.
 */
#include "objects/cmiterator.h"

#include "core/iptr.h"
#include "objects/cmobject.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A value class: equal when the numbers are equal.
class Number : public CmObject
{
public:
	DECLARE_CMCLASS (Number, CmObject)
	explicit Number (int n = 0) : n (n) {}
	bool isEqual (const CmObject* other) const override
	{
		// FCast answers null for an object of another class, so only two Numbers are compared by
		// value.
		auto* number = FCast<Number> (other);
		return number ? number->n == n : other == this;
	}
	int n;
};

} // namespace

DEFINE_FCLASS (Number, &CmObject::metaClass, 0);

namespace {

// The smallest container iterator: over a vector, positions -1 and size are done.
class VectorIterator : public CmIterator
{
public:
	explicit VectorIterator (const std::vector<CmObject*>& elements) : elements (elements) {}
	bool done () const override { return at < 0 || at >= static_cast<int> (elements.size ()); }
	CmObject* next () override
	{
		CmObject* element = current ();
		// A position that is done stays put, so repeated calls cannot run beyond -1 or size.
		if (element)
			at++;
		return element;
	}
	CmObject* previous () override
	{
		CmObject* element = current ();
		if (element)
			at--;
		return element;
	}
	CmObject* current () const override { return done () ? nullptr : elements[at]; }
	void first () override { at = 0; }
	// On an empty vector this gives -1, which counts as done.
	void last () override { at = static_cast<int> (elements.size ()) - 1; }

private:
	const std::vector<CmObject*>& elements;
	int at = 0;
};

class CmIteratorTest : public testing::Test
{
protected:
	CmIteratorTest ()
	{
		for (int n : {1, 2, 3, 2})
			numbers.push_back (adoptPtr (new Number (n)));
		for (auto& number : numbers)
			elements.push_back (number.get ());
	}
	// Answers -1 for no element, a value the fixture does not use.
	int numberAt (CmObject* element) { return element ? static_cast<Number*> (element)->n : -1; }

	// Holds the references; elements has the bare pointers to the same objects in the same order.
	std::vector<IPtr<Number>> numbers;
	std::vector<CmObject*> elements;
};

TEST_F (CmIteratorTest, EmptyContainerIsDoneAtOnce)
{
	std::vector<CmObject*> none;
	VectorIterator it (none);
	EXPECT_TRUE (it.done ());
	EXPECT_EQ (nullptr, it.next ());
	EXPECT_EQ (nullptr, it.previous ());
	EXPECT_EQ (nullptr, it.current ());
	// The result is true even with nothing to find, so done is what tells a hit from a miss.
	EXPECT_TRUE (it.seek (nullptr));
	EXPECT_EQ (nullptr, it.advance (3));
	EXPECT_EQ (nullptr, it.findNext (elements[0]));
}

TEST_F (CmIteratorTest, SeekIsByIdentity)
{
	VectorIterator it (elements);
	Number lookalike (3);
	EXPECT_TRUE (it.seek (&lookalike)); // equal value, other object: absent
	EXPECT_TRUE (it.done ());
	EXPECT_TRUE (it.seek (elements[3]));
	EXPECT_EQ (elements[3], it.current ());
	it.first ();
	EXPECT_EQ (3, numberAt (it.advance (2)));
	EXPECT_EQ (2, numberAt (it.retreat (1)));
}

TEST_F (CmIteratorTest, FindStepsPastTheMatch)
{
	Number two (2);
	VectorIterator it (elements);
	// A key equal to the current element answers it and moves on.
	it.seek (elements[1]);
	EXPECT_EQ (elements[1], it.findNext (&two));
	EXPECT_EQ (elements[2], it.current ());
	// The search resumes at the 3 and finds the second 2 at index 3, the last place, so stepping
	// past it ends the walk.
	EXPECT_EQ (elements[3], it.findNext (&two));
	EXPECT_TRUE (it.done ());
	EXPECT_EQ (nullptr, it.findNext (&two));

	it.last ();
	EXPECT_EQ (elements[3], it.findPrevious (&two));
	EXPECT_EQ (elements[2], it.current ());
	EXPECT_EQ (elements[1], it.findPrevious (&two));
	EXPECT_EQ (elements[0], it.current ());
	Number nine (9);
	// Only the 1 at index 0 is left to test; stepping back from it gives position -1.
	EXPECT_EQ (nullptr, it.findPrevious (&nine));
	EXPECT_TRUE (it.done ());
}

} // namespace
