#include "core/iptr.h"
#include "storage/ffiletype.h"
#include "ui/base/objectconverter.h"
#include "ui/graphics/ubitmap.h"

#include <gtest/gtest.h>

namespace
{

/** Gives the process a fresh filter list for one test and restores the one
 * before. */
struct FilterListScope
{
	IPtr<UFileFilterList> list = IPtr<UFileFilterList>::adopt (new UFileFilterList);
	UFileFilterList* previous = UFileFilterList::setInstance (list.get ());
	~FilterListScope () { UFileFilterList::setInstance (previous); }
};

/** A converter answering one code for every class and converting to null. */
class FixedConverter : public ObjectConverter
{
public:
	DECLARE_ABSTRACT_CMCLASS (FixedConverter, ObjectConverter)
	explicit FixedConverter (int32 answer) : answer (answer) {}
	int32 answer;
	int32 converted = 0;
	int32 canConvert (FUnknown*, const char*) override { return answer; }
	FUnknown* convert (FUnknown*, const char*) override
	{
		converted++;
		return nullptr;
	}
};
DEFINE_ABSTRACT_FCLASS (FixedConverter, &ObjectConverter::metaClass, 0);

} // namespace

TEST (FileFilters, FoundByIndexNameAndType)
{
	FilterListScope scope;
	FFileType wave (u"Wave", u"WAVE", u"wav", nullptr);
	FFileType aiff (u"AIFF", u"AIFF", u"aif", u"aiff");
	addFileFilter (new UFileFilter ("Wave File", wave));
	addFileFilter (new UFileFilter (nullptr, aiff));
	addFileFilter (new UFileFilter ("Wave File", aiff)); // a second of the same name
	addFileFilter (nullptr);
	ASSERT_EQ (countFileFilters (), 3);

	struct Case
	{
		int32 index;
		bool found;
	} indexCases[] = {{-1, false}, {0, true}, {2, true}, {3, false}, {1000, false}};
	for (const Case& c : indexCases)
		EXPECT_EQ (getFileFilter (c.index) != nullptr, c.found) << c.index;

	EXPECT_EQ (findFileFilterByName ("Wave File"), getFileFilter (0));
	EXPECT_EQ (findFileFilterByName ("wave file"), nullptr) << "names compare case-sensitively";
	EXPECT_EQ (findFileFilterByName (nullptr), nullptr);
	EXPECT_EQ (findFileFilterByName (""), nullptr) << "a filter without a name is never found by name";
	FFileType byExtension (nullptr, nullptr, u"aif", nullptr);
	EXPECT_EQ (findFileFilterByType (byExtension), getFileFilter (1));
	EXPECT_EQ (findFileFilterByType (FFileType ()), nullptr) << "an empty type matches nothing";

	// The list's copy holds its own references.
	IPtr<UFileFilterList> copy = IPtr<UFileFilterList>::adopt (UFileFilterList::instance ()->clone ());
	EXPECT_EQ (copy->at (2), getFileFilter (2));
}

TEST (ObjectConverters, BitmapsAndTheRegistrysCopy)
{
	IPtr<Converter> registry = IPtr<Converter>::adopt (new Converter);
	Converter* previous = Converter::setInstance (registry.get ());
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (2, 2), 0));
	FUnknown* source = static_cast<CmObject*> (bitmap.get ());

	// Converting to null ends the typed search before the next converter, and
	// the source's own class answers.
	auto* empty = new FixedConverter (0);
	auto* next = new FixedConverter (0);
	empty->addRef ();
	next->addRef ();
	registry->addConverter (empty);
	registry->addConverter (next);
	auto same = IPtr<UBitmap>::adopt (registry->toBitmap (source));
	EXPECT_EQ (same.get (), bitmap.get ());
	EXPECT_EQ (empty->converted, 1);
	EXPECT_EQ (next->converted, 0);

	// An answer 4 first: the query ends its converter search, the class
	// still answers.
	IPtr<Converter> stopped = IPtr<Converter>::adopt (new Converter);
	stopped->addConverter (new FixedConverter (4));
	EXPECT_TRUE (stopped->canConvertToBitmap (source));
	EXPECT_FALSE (stopped->canConvertToPath (source));
	EXPECT_FALSE (stopped->canConvert (source, "UBitmap"));

	// A copy asks the same converters, each with its own reference.
	IPtr<Converter> copy = IPtr<Converter>::adopt (registry->clone ());
	registry->removeConverter (empty);
	EXPECT_EQ (copy->countConverters (), 2);
	EXPECT_TRUE (copy->canConvertToString (source));
	copy = nullptr;
	EXPECT_EQ (empty->release (), 0u);
	Converter::setInstance (previous);
	registry = nullptr;
	EXPECT_EQ (next->release (), 0u);
}

// The domain's converters join the registry through the foundation's
// adder, which the interface installs before main.
TEST (ObjectConverters, TheFoundationsAdderReachesTheRegistry)
{
	IPtr<Converter> registry = IPtr<Converter>::adopt (new Converter);
	Converter* previous = Converter::setInstance (registry.get ());
	EXPECT_TRUE (addObjectConverter (new FixedConverter (0)));
	EXPECT_FALSE (addObjectConverter (nullptr));
	EXPECT_EQ (registry->countConverters (), 1);
	Converter::setInstance (previous);
}
