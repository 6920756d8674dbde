#include "core/hostservices.h"

#include "core/classfactory.h"
#include "core/fdynlibrary.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "core/stringobject.h"
#include "core/updatehandler.h"
#include "objects/cmstring.h"
#include "storage/fnpath.h"

#include "vdtest/fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include "vdtest/countedref.h"

namespace {

// The FUnknown face of an object with several interface faces.
FUnknown* U (FObject* object)
{
	return object;
}

template <class Interface> IPtr<Interface> hostCreate ()
{
	return IPtr<Interface>::adopt (static_cast<Interface*> (ClassFactory::instance ()->createInstance (Interface::iid)));
}

template <class Interface> Interface* face (FUnknown* object)
{
	void* result = nullptr;
	object->queryInterface (Interface::iid, &result);
	static_cast<FUnknown*> (result)->release (); // borrowed
	return static_cast<Interface*> (result);
}

} // namespace

TEST (HostServicesTest, RegistryHandsOutNewListsAndTheSharedServices)
{
	IPtr<IList> first = hostCreate<IList> ();
	IPtr<IList> second = hostCreate<IList> ();
	ASSERT_TRUE (first && second);
	EXPECT_NE (first.get (), second.get ());

	IPtr<IComparer> comparer = hostCreate<IComparer> ();
	ASSERT_TRUE (comparer);
	EXPECT_EQ (comparer.get (), hostCreate<IComparer> ().get ());
	EXPECT_EQ (hostCreate<IMemoryAllocator> ().get (), &FMemoryAllocatorImp::instance ());
	IPtr<IDynamicLibrary> a = hostCreate<IDynamicLibrary> ();
	IPtr<IDynamicLibrary> b = hostCreate<IDynamicLibrary> ();
	ASSERT_TRUE (a && b);
	EXPECT_NE (a.get (), b.get ());

	{
		// The shared handler made here is the test's own: it leaves with it.
		IPtr<UpdateHandler> own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
		IPtr<FUnknown> handler =
		    IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstance (IUpdateHandler::iid));
		EXPECT_TRUE (handler);
	}

	IPtr<FObject> byName = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject ("UHostList"));
	ASSERT_TRUE (byName);
	EXPECT_TRUE (byName->isTypeOf ("CmObject"));
	IList* asList = face<IList> (byName.get ());
	ASSERT_NE (asList, nullptr);
	EXPECT_EQ (asList->getCount (), 0);
}

TEST (HostServicesTest, ListCountsItsEntries)
{
	IPtr<CmString> item = IPtr<CmString>::adopt (new CmString (u"x"));
	IPtr<CmString> other = IPtr<CmString>::adopt (new CmString (u"y"));
	{
		UHostList list;
		EXPECT_EQ (list.add (nullptr), kInvalidArgument);
		EXPECT_EQ (list.add (U (item.get ())), kResultOk);
		EXPECT_EQ (list.add (U (item.get ())), kResultOk);
		EXPECT_EQ (vdtest::refCount (U (item.get ())), 3u);
		EXPECT_EQ (list.getCount (), 2);
		EXPECT_EQ (list.getAt (1), U (item.get ()));
		EXPECT_EQ (list.getAt (2), nullptr);
		EXPECT_EQ (list.getAt (-1), nullptr);

		EXPECT_EQ (list.remove (U (other.get ())), kResultFalse);
		EXPECT_EQ (vdtest::refCount (U (other.get ())), 1u);
		EXPECT_EQ (list.remove (U (item.get ())), kResultOk);
		EXPECT_EQ (list.getCount (), 1);
		EXPECT_EQ (vdtest::refCount (U (item.get ())), 2u);

		EXPECT_EQ (list.add (U (item.get ())), kResultOk);
		IPtr<UHostList> copy = IPtr<UHostList>::adopt (list.clone ());
		EXPECT_EQ (copy->getCount (), 2);
		EXPECT_EQ (vdtest::refCount (U (item.get ())), 5u);
	}
	EXPECT_EQ (vdtest::refCount (U (item.get ())), 1u); // both lists released both entries
}

TEST (HostServicesTest, ListsCompareEntryByEntry)
{
	IPtr<CmString> a = IPtr<CmString>::adopt (new CmString (u"a"));
	IPtr<CmString> b = IPtr<CmString>::adopt (new CmString (u"b"));
	IPtr<StringObject> plain = IPtr<StringObject>::adopt (new StringObject (ConstString (u"p")));
	auto listOf = [] (std::initializer_list<FUnknown*> items)
	{
		IPtr<UHostList> list = IPtr<UHostList>::adopt (new UHostList);
		for (FUnknown* item : items)
			list->add (item);
		return list;
	};
	FUnknown* plainFace = static_cast<IString*> (plain.get ());
	struct Case
	{
		IPtr<UHostList> mine;
		IPtr<UHostList> theirs;
		int32 expected;
	} cases[] = {
	    {listOf ({U (a.get ()), U (b.get ())}), listOf ({U (a.get ()), U (b.get ())}), 0},
	    {listOf ({U (a.get ())}), listOf ({U (b.get ())}), -1},
	    {listOf ({U (b.get ())}), listOf ({U (a.get ())}), 1},
	    {listOf ({U (a.get ()), U (b.get ())}), listOf ({U (a.get ())}), 1},         // the other is shorter
	    {listOf ({U (a.get ())}), listOf ({U (a.get ()), U (b.get ())}), 0},         // a longer other list
	    {listOf ({plainFace}), listOf ({U (a.get ())}), -1},                  // no archivable object here
	    {listOf ({U (a.get ())}), listOf ({plainFace}), 1},                   // nor there
	    {listOf ({}), listOf ({U (a.get ())}), 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ (c.mine->compare (c.theirs.get ()), c.expected);
	EXPECT_EQ (listOf ({})->compare (a.get ()), 1); // not a list
}

TEST (HostServicesTest, ComparerSeesOneObjectThroughAnyFace)
{
	UComparer& comparer = UComparer::instance ();
	IPtr<CmString> a = IPtr<CmString>::adopt (new CmString (u"a"));
	IPtr<CmString> b = IPtr<CmString>::adopt (new CmString (u"b"));
	IPtr<StringObject> plain = IPtr<StringObject>::adopt (new StringObject (ConstString (u"p")));

	EXPECT_EQ (comparer.isSameObject (static_cast<IString*> (a.get ()), static_cast<IStringResult*> (a.get ())),
	           kResultOk);
	EXPECT_EQ (comparer.isSameObject (U (a.get ()), U (b.get ())), kResultFalse);
	EXPECT_EQ (comparer.isSameObject (static_cast<IString*> (plain.get ()),
	                                  static_cast<IStringResult*> (plain.get ())),
	           kResultOk);
	EXPECT_EQ (comparer.isSameObject (U (plain.get ()), U (a.get ())), kResultFalse);
	EXPECT_EQ (comparer.isSameObject (nullptr, nullptr), kResultOk);
	EXPECT_EQ (comparer.isSameObject (U (a.get ()), nullptr), kResultFalse);
	EXPECT_EQ (vdtest::refCount (U (a.get ())), 1u); // the faces were only borrowed

	int32 result = 5;
	EXPECT_EQ (comparer.compare (static_cast<IString*> (a.get ()), U (b.get ()), &result), kResultOk);
	EXPECT_EQ (result, -1);
	EXPECT_EQ (comparer.compare (U (b.get ()), U (a.get ()), &result), kResultOk);
	EXPECT_EQ (result, 1);
	EXPECT_EQ (comparer.compare (U (a.get ()), U (a.get ()), &result), kResultOk);
	EXPECT_EQ (result, 0);
	EXPECT_EQ (comparer.compare (U (a.get ()), U (b.get ()), nullptr), kInvalidArgument);
	EXPECT_EQ (comparer.compare (U (a.get ()), U (plain.get ()), &result), kInvalidArgument);
	EXPECT_EQ (comparer.compare (nullptr, U (a.get ()), &result), kInvalidArgument);
}

TEST (HostServicesTest, AllocatorKeepsContentsWhenResizing)
{
	IMemoryAllocator& allocator = FMemoryAllocatorImp::instance ();
	auto* block = static_cast<char*> (allocator.allocate (4));
	ASSERT_NE (block, nullptr);
	std::memcpy (block, "abc", 4);
	block = static_cast<char*> (allocator.reallocate (block, 4096));
	ASSERT_NE (block, nullptr);
	EXPECT_STREQ (block, "abc");
	EXPECT_EQ (allocator.reallocate (block, 0), nullptr); // freed
	allocator.free (nullptr);
	void* fresh = allocator.reallocate (nullptr, 8);
	EXPECT_NE (fresh, nullptr);
	allocator.free (fresh);
}

TEST (HostServicesTest, DynamicLibraryLoadsOnceThroughAPath)
{
	String libraryText ((vdtest::programFolder () + "/vdtestmodule.so").c_str ());
	libraryText.toWideString (65001);
	IPtr<FNPath> library = IPtr<FNPath>::adopt (new FNPath (libraryText.text16 (), FPath::kFile));
	IPtr<FNPath> missing = IPtr<FNPath>::adopt (new FNPath (u"/no/such/library.so", FPath::kFile));

	FDynLibHostClass host;
	EXPECT_EQ (host.getProcAddress ("vdTestModuleAdd"), nullptr);
	EXPECT_EQ (host.getHandle (), nullptr);
	EXPECT_EQ (host.load (nullptr), kInvalidArgument);
	EXPECT_EQ (host.load (missing.get ()), kResultFalse);
	EXPECT_EQ (host.getHandle (), nullptr);

	ASSERT_EQ (host.load (library.get ()), kResultOk);
	void* handle = host.getHandle ();
	EXPECT_NE (handle, nullptr);
	auto add = reinterpret_cast<int (*) (int, int)> (host.getProcAddress ("vdTestModuleAdd"));
	ASSERT_NE (add, nullptr);
	EXPECT_EQ (add (2, 3), 5);
	EXPECT_EQ (host.getProcAddress ("noSuchEntry"), nullptr);

	EXPECT_EQ (host.load (missing.get ()), kOutOfMemory); // already holds one
	EXPECT_EQ (host.getHandle (), handle);
}
