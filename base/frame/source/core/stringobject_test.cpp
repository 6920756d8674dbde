/*
 * Checks that a string object keeps one reference count across its faces, that text keeps or
 * changes its width as expected on the way through them, and that the wide literal cache works by
 * address. NarrowResult stands beside the string object as a receiver without IString, so both
 * paths of getTo are run.
 */
#include "core/stringobject.h"

#include "core/wideliteralcache.h"

#include <gtest/gtest.h>

#include <string>
#include "vdtest/countedref.h"

namespace {

// A result object with only the 8-bit face.
class NarrowResult : public FObject, public IStringResult
{
public:
	// IString is not answered here, which drives getTo into its narrowing path.
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IStringResult::iid.equals (_iid))
		{
			FObject::addRef ();
			*obj = static_cast<IStringResult*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	void assignText (const char* text) override { received = text; }
	std::string received;
};

TEST (StringObjectTest, FacesShareOneCount)
{
	// A stack object starts with a count of 1, so each reference taken below must be given back
	// without the count reaching zero.
	StringObject s;
	EXPECT_TRUE (s.isWide ());
	EXPECT_EQ (s.length (), 0);
	EXPECT_STREQ (s.getClassName (), "StringObject");
	EXPECT_TRUE (s.isA ("StringObject"));
	// isA matches the object's own class alone; isTypeOf with true finds the base class as well.
	EXPECT_FALSE (s.isA ("FObject"));
	EXPECT_TRUE (s.isTypeOf ("FObject", true));

	void* face = nullptr;
	ASSERT_EQ (s.queryInterface (IString::iid.toTUID (), &face), kResultOk);
	IString* wide = static_cast<IString*> (face);
	void* other = nullptr;
	ASSERT_EQ (wide->queryInterface (IStringResult::iid.toTUID (), &other), kResultOk);
	EXPECT_EQ (other, static_cast<IStringResult*> (&s));
	// One initial reference plus one for each of the two queries, although they went through
	// different faces.
	EXPECT_EQ (vdtest::refCount (s), 3u);
	static_cast<IStringResult*> (other)->release ();
	wide->release ();
	EXPECT_EQ (vdtest::refCount (s), 1u);

	void* unknown = nullptr;
	EXPECT_EQ (s.queryInterface (FUnknown::iid.toTUID (), &unknown), kResultOk);
	static_cast<FUnknown*> (unknown)->release ();
}

TEST (StringObjectTest, TextThroughTheFaces)
{
	// On the heap, because the release at the end drops the last reference and deletes the object.
	StringObject* s = new StringObject;
	IString* face = s;
	face->assignText16 (u"\u00E9t\u00E9");
	EXPECT_TRUE (face->isWide ());
	// Each U+00E9 becomes the single byte 8E. The stored text itself is converted, so isWide
	// answers false afterwards.
	EXPECT_STREQ (face->text8 (), "\x8Et\x8E"); // converts in place
	EXPECT_FALSE (face->isWide ());
	face->assignText8 (nullptr);
	EXPECT_FALSE (face->isWide ());
	EXPECT_EQ (s->length (), 0);
	static_cast<IStringResult*> (s)->assignText ("abc");
	EXPECT_EQ (std::u16string (face->text16 ()), u"abc");
	// The string takes this buffer over, so the test does not free it. The length of 2 excludes
	// the terminating zero.
	char16* raw = (char16*)std::malloc (3 * sizeof (char16));
	raw[0] = u'o', raw[1] = u'k', raw[2] = 0;
	face->adoptBuffer (raw, true);
	EXPECT_EQ (s->length (), 2);
	EXPECT_TRUE (face->isWide ());
	face->release (); // the last reference: gone
}

TEST (StringObjectTest, HandingTextOver)
{
	StringObject target;
	ConstString (u"wide").assignTo (&target);
	EXPECT_TRUE (target.isWide ());
	ConstString ("narrow").assignTo (&target);
	EXPECT_FALSE (target.isWide ());

	ConstString (u"caf\u00E9").getTo (&target); // through IString: stays 16-bit
	EXPECT_TRUE (target.isWide ());
	EXPECT_EQ (std::u16string (target.text16 ()), u"caf\u00E9");
	// Back to 1: getTo released the IString face it had queried.
	EXPECT_EQ (vdtest::refCount (target), 1u);

	NarrowResult narrow;
	ConstString (u"caf\u00E9").getTo (&narrow); // only IStringResult: narrowed
	EXPECT_EQ (narrow.received, "caf\x8E");
	ConstString ("plain").getTo (&narrow);
	EXPECT_EQ (narrow.received, "plain");
	EXPECT_EQ (vdtest::refCount (narrow), 1u);
}

TEST (WideLiteralCacheTest, WidensOncePerAddress)
{
	WideLiteralCache& cache = WideLiteralCache::instance ();
	// Equal text in two separate arrays: the cache goes by address, so the widened pointers must
	// differ while their contents match.
	static const char8 first[] = "gain";
	static const char8 second[] = "gain";
	const char16* a = cache.widen (first);
	EXPECT_EQ (cache.widen (first), a);
	const char16* b = cache.widen (second);
	EXPECT_NE (a, b);
	EXPECT_EQ (std::u16string (a), u"gain");
	EXPECT_EQ (std::u16string (b), u"gain");
	const char16* empty = cache.widen ("");
	EXPECT_EQ (empty[0], 0);
	EXPECT_EQ (cache.widen (nullptr), nullptr);

	int32 before = cache.countWidenedChars ();
	EXPECT_EQ (cache.widenChar ('.'), 0x2E);
	int32 after = cache.countWidenedChars ();
	// The cache is shared by the whole process, so the character may have been widened before this
	// test; the count then stays as it was instead of growing by one.
	EXPECT_LE (after, before + 1);
	EXPECT_EQ (cache.widenChar ('.'), 0x2E);
	EXPECT_EQ (cache.countWidenedChars (), after); // only the first call adds
}

} // namespace
