#include "core/fvariant.h"

#include "core/fobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include "vdtest/countedref.h"

namespace {

TEST (FVariantTest, CopyingTextsMakesOwnedCopies)
{
	const char8* borrowed = "take";
	FVariant narrow (borrowed);
	FVariant copy (narrow);
	EXPECT_EQ (copy.type, FVariant::kString8 | FVariant::kOwner);
	EXPECT_NE (copy.string8, borrowed);
	EXPECT_STREQ (copy.string8, "take");
	copy.clear ();
	EXPECT_EQ (copy.type, 0);
	EXPECT_EQ (copy.intValue, 0);
	EXPECT_STREQ (narrow.string8, "take"); // the borrowed text is untouched

	FVariant emptyWide (u"");
	FVariant wideCopy (emptyWide);
	EXPECT_EQ (wideCopy.type, FVariant::kString16 | FVariant::kOwner);
	EXPECT_NE (wideCopy.string16, emptyWide.string16);
	EXPECT_EQ (wideCopy.string16[0], 0);

	// Copies never share an owned text.
	FVariant second = wideCopy;
	EXPECT_NE (second.string16, wideCopy.string16);
	second.clear ();
	wideCopy.clear ();
}

TEST (FVariantTest, ObjectReferencesFollowOwnership)
{
	FObject* object = new FObject;
	FVariant borrowed (object, false);
	FVariant copy (borrowed);
	EXPECT_EQ (copy.type, FVariant::kObject | FVariant::kOwner);
	EXPECT_EQ (vdtest::refCount (object), 2u);

	FVariant another;
	another = copy;
	EXPECT_EQ (vdtest::refCount (object), 3u);
	another.clear ();
	copy.clear ();
	EXPECT_EQ (vdtest::refCount (object), 1u);
	borrowed.clear (); // borrowed: nothing released
	EXPECT_EQ (vdtest::refCount (object), 1u);
	object->release ();
}

TEST (FVariantTest, AssignmentEdgeCases)
{
	FVariant empty;
	empty.clear ();
	EXPECT_TRUE (empty.isEmpty ());

	FVariant owned (FVariant ("abc"));
	FVariant& same = owned;
	owned = same; // self-assignment keeps it
	EXPECT_STREQ (owned.string8, "abc");

	// Assigning a value that borrows this value's own text copies before
	// freeing it.
	FVariant alias (owned.string8);
	owned = alias;
	EXPECT_STREQ (owned.string8, "abc");
	owned.clear ();

	FVariant number (int64 (42));
	FVariant numberCopy (number);
	EXPECT_EQ (numberCopy.type, FVariant::kInteger);
	EXPECT_EQ (numberCopy.intValue, 42);
	FVariant nullText ((const char8*)nullptr);
	FVariant nullCopy (nullText);
	EXPECT_EQ (nullCopy.type, FVariant::kString8);
	EXPECT_EQ (nullCopy.string8, nullptr);
}

} // namespace
