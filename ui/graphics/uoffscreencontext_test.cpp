/*
 * Makes contexts through the class registry and checks the minimum-alpha pass and the rule of one
 * bitmap per context. Two helpers write and read the alphas of a bitmap's first row, so a test can
 * compare plain lists of numbers.
 */
#include "ui/graphics/uoffscreencontext.h"

#include "core/classfactory.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "values/uintvalue.h"

#include <gtest/gtest.h>

namespace {

/** The context made through the class registry, as components make it. */
IPtr<IOffscreenContext> makeContext ()
{
	FUnknown* made = ClassFactory::instance ()->createInstance (IOffscreenContext::iid.toTUID ());
	return IPtr<IOffscreenContext>::adopt (static_cast<IOffscreenContext*> (made));
}

// Fills the start of row 0 only; the bitmap must be at least as wide as the list is long. The
// colours are fixed because only the alphas are compared.
void setAlphas (UBitmap& bitmap, const std::vector<uint8>& alphas)
{
	UBitmapAccess access (bitmap.getPlatformBitmap (), Graphics::kWriteStraight);
	uint8* pixel = access.getRow (0);
	for (uint8 alpha : alphas)
	{
		pixel[access.redIndex] = 10;
		pixel[access.greenIndex] = 20;
		pixel[access.blueIndex] = 30;
		pixel[access.alphaIndex] = alpha;
		pixel += 4;
	}
}

// The count must not exceed the bitmap's width.
std::vector<int32> alphasOf (UBitmap& bitmap, int32 count)
{
	UBitmapAccess access (bitmap.getPlatformBitmap (), Graphics::kReadStraight);
	std::vector<int32> out;
	const uint8* pixel = access.getRow (0);
	for (int32 i = 0; i < count; i++, pixel += 4)
		out.push_back (pixel[access.alphaIndex]);
	return out;
}

} // namespace

// Starts each case from the alphas 0, 100 and 200 in a new context, because the pass alters the
// bitmap itself.
TEST (UOffscreenContext, TheMinimumAlphaPassRaisesOnlyLowerAlphas)
{
	uitest::HeadlessScope scope;
	struct Case
	{
		int32 minimum;
		std::vector<int32> alphas;
	};
	const Case cases[] = {
	    {128, {128, 128, 200}},
	    {255, {0, 100, 200}}, // the pass is skipped
	    {0, {0, 100, 200}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.minimum);
		IPtr<IOffscreenContext> context = makeContext ();
		ASSERT_TRUE (context);
		ASSERT_EQ (context->createBitmap (3, 1), kResultOk);
		// The downcast holds because the registry's factory creates exactly this class.
		auto* own = static_cast<UOffscreenContext*> (context.get ());
		ASSERT_TRUE (own->getDevice ());
		setAlphas (*own->getOwnBitmap (), {0, 100, 200});
		FUnknown* handed = nullptr;
		ASSERT_EQ (context->getBitmap (&handed, c.minimum), kResultOk);
		// getBitmap hands out the FObject face, so the pointer is cast back to that before the
		// type check.
		auto* bitmap = FCast<UBitmap> (static_cast<FObject*> (handed));
		ASSERT_EQ (bitmap, own->getOwnBitmap ());
		EXPECT_EQ (alphasOf (*bitmap, 3), c.alphas);
	}
}

// A refused call must leave the context as it was: still empty before the first bitmap, still with
// the first one after it.
TEST (UOffscreenContext, OneBitmapForLifeAndOnlyBitmapsAttach)
{
	uitest::HeadlessScope scope;
	IPtr<IOffscreenContext> context = makeContext ();
	FUnknown* handed = nullptr;
	EXPECT_EQ (context->getBitmap (&handed, 0), kResultFalse) << "no bitmap yet";
	// An FObject that is not a bitmap: it passes the interface query and fails only at the type
	// check.
	auto value = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	EXPECT_EQ (context->attachBitmap (static_cast<FObject*> (value.get ())), kResultFalse);
	EXPECT_EQ (context->attachBitmap (nullptr), kResultFalse);
	ASSERT_EQ (context->createBitmap (4, 2), kResultOk) << "still possible after a refused attach";
	UBitmap* first = static_cast<UOffscreenContext*> (context.get ())->getOwnBitmap ();
	EXPECT_EQ (context->createBitmap (8, 8), kResultFalse);
	auto other = IPtr<UBitmap>::adopt (new UBitmap (UPoint (2, 2), 1));
	EXPECT_EQ (context->attachBitmap (static_cast<FObject*> (other.get ())), kResultFalse);
	EXPECT_EQ (static_cast<UOffscreenContext*> (context.get ())->getOwnBitmap (), first);

	IPtr<IOffscreenContext> adopting = makeContext ();
	ASSERT_EQ (adopting->attachBitmap (static_cast<FObject*> (other.get ())), kResultOk);
	// With 255 the alpha pass is skipped, and the adopted bitmap itself comes back, not a copy.
	ASSERT_EQ (adopting->getBitmap (&handed, 255), kResultOk);
	EXPECT_EQ (handed, static_cast<FUnknown*> (static_cast<FObject*> (other.get ())));
}
