/*
 * Checks how the converter registry, the data packages, UDataConverter and the clipboard pass
 * objects on, derive one kind of content from another and share ownership. ScriptedConverter lets
 * a test decide what the registry finds, and Registered puts such converters into the global
 * registry and takes them out again. Packages are filled first and then read, directly, through a
 * UDataConverter or through the clipboard. Much of it turns on reference counts: addObject () adds
 * a reference, while addPath (), setBitmap () and UClipboard::setData () take over the caller's.
 * In each test the HeadlessScope comes first, so it outlives everything else there.
 */
#include "core/classfactory.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/fpath.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/objectconverter.h"
#include "ui/dnd/uclipboard.h"
#include "ui/dnd/udatapackage.h"
#include "ui/graphics/ubitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

/** A converter whose answers a test scripts. */
class ScriptedConverter : public ObjectConverter
{
public:
	// Declares the class data that DEFINE_ABSTRACT_FCLASS below defines, with ObjectConverter as
	// the parent class.
	DECLARE_ABSTRACT_CMCLASS (ScriptedConverter, ObjectConverter)

	std::function<int32 (CmObject*, const std::string&)> answer;
	// May stay unset, in which case convert () gives null. answer, in contrast, has to be set
	// before the registry asks, since calling an empty std::function throws.
	std::function<CmObject* (CmObject*, const std::string&)> make;
	// Counts the canConvert () calls, which shows whether a search got as far as this converter.
	int32 asked = 0;

	int32 canConvert (FUnknown* object, const char* className) override
	{
		// Counted before the script runs, so a refusal counts as well. In these tests 0 accepts, 1
		// declines and 4 ends a query's search.
		asked++;
		return answer (asCmObject (object), className);
	}
	FUnknown* convert (FUnknown* object, const char* className) override
	{
		// The object made here goes to the caller together with its reference; tests take it over
		// with adopt ().
		CmObject* made = make ? make (asCmObject (object), className) : nullptr;
		return made ? static_cast<FObject*> (made) : nullptr;
	}
};
DEFINE_ABSTRACT_FCLASS (ScriptedConverter, &ObjectConverter::metaClass, 0);

/** Registers converters for one test and removes them at its end. */
struct Registered
{
	std::vector<ScriptedConverter*> list;
	// Converters are searched in the order they are added, so a test that needs one to come before
	// another adds it first.
	ScriptedConverter* add ()
	{
		auto* converter = new ScriptedConverter;
		converter->addRef (); // ours, besides the registry's
		Converter::instance ()->addConverter (converter);
		list.push_back (converter);
		return converter;
	}
	// The registry outlives a single test, so a converter left in it would answer in later ones.
	// Each is removed first and released afterwards; the reference taken in add () keeps it alive
	// in between.
	~Registered ()
	{
		for (ScriptedConverter* converter : list)
		{
			Converter::instance ()->removeConverter (converter);
			converter->release ();
		}
	}
};

std::string packageTextOf (CmObject* object)
{
	auto* string = FCast<CmString> (static_cast<FObject*> (object));
	// An object of another class gives an empty string, so a wrong class shows up as a failed
	// comparison.
	return string ? std::string (string->text8 ()) : std::string ();
}

/** The object's reference count. */
uint32 references (CmObject* object)
{
	// release () returns the count that is left, so the pair reads the count without changing it:
	// an object held by a test and by one package gives 2.
	object->addRef ();
	return object->release ();
}

FPath* newPath (const char* text)
{
	// The new path carries one reference, which the caller must pass on, to addPath () or to
	// IPtr::adopt ().
	return new FPath (text, FPath::kFile);
}

/** A converter that turns paths into "clip:<path name>" strings, for any
 * requested class the string is. */
void makePathsClips (ScriptedConverter* converter)
{
	// Accepts only when both hold: the object is a path and the requested class is "CmObject" or
	// "CmString". Everything else is declined with 1.
	converter->answer = [] (CmObject* object, const std::string& name) {
		return FCast<FPath> (static_cast<FObject*> (object)) && (name == "CmObject" || name == "CmString") ? 0 : 1;
	};
	converter->make = [] (CmObject* object, const std::string&) -> CmObject* {
		// The cast is used without a check, so this relies on the answer above having accepted the
		// object.
		auto* path = FCast<FPath> (static_cast<FObject*> (object));
		return new CmString (String ("clip:").append (path->getName ()));
	};
}

} // namespace

TEST (ObjectConverters, TypedPairsFallBackOnTheObjectsOwnClass)
{
	uitest::HeadlessScope scope;
	auto path = IPtr<FPath>::adopt (newPath ("/tmp/a.wav"));
	auto text = IPtr<CmString>::adopt (new CmString ("x"));
	Converter* registry = Converter::instance ();
	FUnknown* pathUnknown = static_cast<CmObject*> (path.get ());
	FUnknown* textUnknown = static_cast<CmObject*> (text.get ());

	// Nothing registered: the object answers for itself.
	auto same = IPtr<FPath>::adopt (registry->toPath (pathUnknown));
	EXPECT_EQ (same.get (), path.get ());
	EXPECT_TRUE (registry->canConvertToPath (pathUnknown));
	EXPECT_FALSE (registry->canConvertToPath (textUnknown));
	EXPECT_EQ (registry->toPath (nullptr), nullptr);

	// A converter answering 4 ends the queries' search; the class still decides.
	Registered registered;
	ScriptedConverter* stopper = registered.add ();
	// Only a request for "FPath" gets the 4; for other classes the converter merely declines.
	stopper->answer = [] (CmObject*, const std::string& name) { return name == "FPath" ? 4 : 1; };
	ScriptedConverter* later = registered.add ();
	// Would accept everything, so a query that reached it would call the text convertible to a
	// path. The false answer and the count of 0 below show that the search ended before it.
	later->answer = [] (CmObject*, const std::string&) { return 0; };
	later->make = [] (CmObject*, const std::string&) -> CmObject* { return newPath ("/made"); };
	EXPECT_FALSE (registry->canConvertToPath (textUnknown));
	EXPECT_EQ (later->asked, 0);
	EXPECT_TRUE (registry->canConvertToPath (pathUnknown));
	// Conversions go on past an answer 4, and the plain search too.
	auto made = IPtr<FPath>::adopt (registry->toPath (textUnknown));
	ASSERT_TRUE (made);
	EXPECT_NE (made.get (), path.get ());
	// For "CmObject" the first converter answers 1 and the second 0, which makes this true.
	EXPECT_TRUE (registry->canConvert (textUnknown, "CmObject"));

	// A converter that accepts and gives nothing ends the converter search,
	// and the typed fallback still applies.
	later->make = [] (CmObject*, const std::string&) -> CmObject* { return nullptr; };
	// The second converter accepts and makes nothing, so toPath () falls back on the object, which
	// is a path already.
	auto fallback = IPtr<FPath>::adopt (registry->toPath (pathUnknown));
	EXPECT_EQ (fallback.get (), path.get ());
	// convert () has no such fallback: the result is null although the text is itself a CmObject.
	EXPECT_EQ (registry->convert (textUnknown, "CmObject"), nullptr);
}

TEST (DataPackages, StandardPackageCountsWhatItHolds)
{
	uitest::HeadlessScope scope;
	auto package = IPtr<IDataPackage>::adopt (createDataPackage ());
	auto object = IPtr<CmString>::adopt (new CmString ("o"));
	package->addObject (object.get ());
	// One reference is the test's, the other the package's.
	EXPECT_EQ (references (object.get ()), 2);
	package->addPath (newPath ("/a"));
	auto* bitmap = new UBitmap (UPoint (2, 2), 0);
	// The count is now 2. The first setBitmap () takes over one of them, the second call releases
	// it again, and the test's own remains, hence the 1 below.
	bitmap->addRef ();
	package->setBitmap (bitmap); // takes over one of our two references
	package->setBitmap (new UBitmap (UPoint (1, 1), 0));
	EXPECT_EQ (references (bitmap), 1);
	bitmap->release ();

	EXPECT_TRUE (package->hasObjects ());
	// One object was added, so 0 is the only valid index; 1 and -1 give null.
	EXPECT_EQ (package->getObject (1), nullptr);
	EXPECT_EQ (package->getObject (-1), nullptr);
	EXPECT_EQ (package->getPath (1), nullptr);
	EXPECT_FALSE (package->hasText ());
	package->setText (String (""));
	EXPECT_FALSE (package->hasText ()) << "an empty text is no text";

	// The source interface is known by this run's identifier only.
	EXPECT_TRUE (IDataSource::iid.isValid ());
	void* asSource = nullptr;
	ASSERT_EQ (package->queryInterface (IDataSource::iid, &asSource), kResultOk);
	// A successful queryInterface () hands out a reference, which has to be given back.
	static_cast<IDataSource*> (asSource)->release ();
	auto converter = IPtr<UDataConverter>::adopt (new UDataConverter (package.get (), false));
	void* asPackage = nullptr;
	// The converter can be read like a package but not filled, so it does not offer the filling
	// interface.
	EXPECT_NE (converter->queryInterface (IDataPackage::iid, &asPackage), kResultOk);
	EXPECT_TRUE (converter->isTypeOf ("CmObject"));

	// Made by its fixed class ID, as a data source of this run.
	FUnknown* made = ClassFactory::instance ()->createInstance (UDataConverter::metaClass.getClassID ().toTUID ());
	ASSERT_TRUE (made);
	void* madeSource = nullptr;
	EXPECT_EQ (made->queryInterface (IDataSource::iid, &madeSource), kResultOk);
	static_cast<IDataSource*> (madeSource)->release ();
	made->release ();
}

TEST (DataPackages, ConverterDerivesObjectsFromPathsTextAndBitmap)
{
	uitest::HeadlessScope scope;
	Registered registered;
	makePathsClips (registered.add ());

	auto package = IPtr<IDataPackage>::adopt (createDataPackage ());
	package->addPath (newPath ("/music/take1.wav"));
	package->addPath (newPath ("/music/take2.wav"));
	package->setText (String ("hello"));
	// The pointer is kept for a comparison below; the reference goes to the package, which keeps
	// the bitmap alive.
	auto* bitmap = new UBitmap (UPoint (3, 3), 0);
	package->setBitmap (bitmap);

	auto converter = IPtr<UDataConverter>::adopt (new UDataConverter (package.get (), false));
	EXPECT_TRUE (converter->hasObjects ());
	// Two paths, one text and one bitmap make 4. They come in that order: paths turned into clips
	// at 0 and 1, the text at 2, the bitmap at 3.
	ASSERT_EQ (converter->countObjects (), 4);
	EXPECT_EQ (packageTextOf (converter->getObject (0)), "clip:take1.wav");
	EXPECT_EQ (packageTextOf (converter->getObject (1)), "clip:take2.wav");
	EXPECT_EQ (packageTextOf (converter->getObject (2)), "hello");
	// The bitmap is passed through as the same object, not as a copy.
	EXPECT_EQ (converter->getObject (3), bitmap);
	EXPECT_EQ (converter->getObject (4), nullptr);

	// Kept for good: a path added later changes nothing.
	package->addPath (newPath ("/music/take3.wav"));
	// The objects were derived by the first queries above, so the third path does not raise the
	// count to 5.
	EXPECT_EQ (converter->countObjects (), 4);

	// A copy shares what was derived.
	auto copy = IPtr<UDataConverter>::adopt (converter->clone ());
	EXPECT_EQ (copy->countObjects (), 4);
	// Equal pointers show that the clone uses the same derived objects instead of making new ones.
	EXPECT_EQ (copy->getObject (0), converter->getObject (0));
}

TEST (DataPackages, ConverterAnswersEachKindFromItsRules)
{
	uitest::HeadlessScope scope;
	// Without converters paths stay paths; without a source everything is
	// empty.
	{
		auto package = IPtr<IDataPackage>::adopt (createDataPackage ());
		FPath* path = newPath ("/a.wav");
		package->addPath (path);
		// false as the second argument lets objects be derived from the other kinds; true, as in
		// the next block, turns that off.
		UDataConverter converter (package.get (), false);
		ASSERT_EQ (converter.countObjects (), 1);
		// No converter accepts the path, so the path itself serves as the object.
		EXPECT_EQ (converter.getObject (0), path);
		UDataConverter empty (nullptr, false);
		EXPECT_FALSE (empty.hasObjects () || empty.hasText () || empty.hasPaths () || empty.hasBitmap ());
		EXPECT_EQ (empty.getObject (0), nullptr);
	}
	// Derived objects off: a text alone gives no objects; rich text only
	// when the package has it.
	{
		auto package = IPtr<IDataPackage>::adopt (createDataPackage ());
		package->setText (String ("t"));
		UDataConverter converter (package.get (), true);
		EXPECT_FALSE (converter.hasObjects ());
		EXPECT_EQ (converter.countObjects (), 0);
		// The plain text "t" is not offered as rich text.
		EXPECT_FALSE (converter.hasRichText ());
		package->setRichText (String ("{\\rtf1 r}"));
		String rich;
		// Rich text set after the first query is found, so the earlier false was not kept, unlike
		// the derived objects in the test above.
		EXPECT_TRUE (converter.getRichText (rich));
		EXPECT_EQ (std::string (rich.text8 ()), "{\\rtf1 r}");
	}
	// Text, paths and the bitmap from the objects.
	{
		Registered registered;
		ScriptedConverter* toPath = registered.add ();
		// Accepts only strings, and only for "FPath", so the bitmap in the package yields no path.
		toPath->answer = [] (CmObject* object, const std::string& name) {
			return name == "FPath" && FCast<CmString> (static_cast<FObject*> (object)) ? 0 : 1;
		};
		toPath->make = [] (CmObject* object, const std::string&) -> CmObject* {
			return newPath (FCast<CmString> (static_cast<FObject*> (object))->text8 ());
		};
		auto package = IPtr<IDataPackage>::adopt (createDataPackage ());
		auto first = IPtr<UBitmap>::adopt (new UBitmap (UPoint (1, 1), 0));
		auto string = IPtr<CmString>::adopt (new CmString ("/b.wav"));
		package->addObject (first.get ());
		package->addObject (string.get ());
		UDataConverter converter (package.get (), false);
		// The package was given objects only. The bitmap, although first, has no text, so the
		// answer comes from the string behind it.
		EXPECT_TRUE (converter.hasText ());
		String text;
		EXPECT_TRUE (converter.getText (text));
		EXPECT_EQ (std::string (text.text8 ()), "/b.wav");
		EXPECT_TRUE (converter.hasPaths ());
		// Two objects but one path: only the string can be converted.
		ASSERT_EQ (converter.countPaths (), 1);
		String full;
		converter.getPath (0)->getFullPath (full);
		EXPECT_EQ (std::string (full.text8 ()), "/b.wav");
		// The bitmap is found among the objects and returned as it is.
		EXPECT_EQ (converter.getBitmap (), first.get ());
	}
}

TEST (Clipboard, RoundTripsEveryKindAndHoldsItsOwnData)
{
	uitest::HeadlessScope scope;
	auto object = IPtr<CmString>::adopt (new CmString ("payload"));
	{
		// A plain pointer, because setData () below takes over its only reference; the block keeps
		// it from being used afterwards.
		IDataPackage* package = UClipboard::newDataPackage ();
		package->addObject (object.get ());
		package->setText (String ("plain"));
		package->setRichText (String ("{\\rtf1 rich}"));
		package->addPath (newPath ("/x/y.wav"));
		package->setBitmap (new UBitmap (UPoint (4, 4), 0));
		UClipboard::setData (package); // takes the package over
	}
	auto data = IPtr<IDataPackage>::adopt (UClipboard::getData ());
	ASSERT_TRUE (data);
	// The very same object comes back, so objects are shared by reference and not copied.
	EXPECT_EQ (data->getObject (0), object.get ());
	String text, rich, path;
	EXPECT_TRUE (data->getText (text));
	EXPECT_TRUE (data->getRichText (rich));
	EXPECT_EQ (std::string (text.text8 ()), "plain");
	EXPECT_EQ (std::string (rich.text8 ()), "{\\rtf1 rich}");
	// Ends the test on a wrong count, since the next line uses path 0 without a check.
	ASSERT_EQ (data->countPaths (), 1);
	data->getPath (0)->getFullPath (path);
	EXPECT_EQ (std::string (path.text8 ()), "/x/y.wav");
	ASSERT_TRUE (data->getBitmap ());
	EXPECT_EQ (data->getBitmap ()->getWidth (), 4);
	// What a reader does with its copy does not reach the clipboard.
	data->setText (String ("changed"));
	// A second read gives a package unaffected by the change to the first: "plain" is still there.
	auto again = IPtr<IDataPackage>::adopt (UClipboard::getData ());
	String kept;
	again->getText (kept);
	EXPECT_EQ (std::string (kept.text8 ()), "plain");
	// Both packages hold references to the object. They have to go before the count at the end can
	// be 1.
	data = nullptr;
	again = nullptr;

	// Objects by class; null empties.
	UClipboard::putObject (object.get ());
	EXPECT_EQ (UClipboard::getObject ("CmString").get (), object.get ());
	// Null as the class name accepts an object of any class.
	EXPECT_EQ (UClipboard::getObject (nullptr).get (), object.get ());
	EXPECT_FALSE (UClipboard::getObject ("FPath"));
	// After this the object and the package are both gone from the clipboard, and the one
	// reference left is the test's own.
	UClipboard::setData (nullptr);
	EXPECT_FALSE (UClipboard::getObject (nullptr));
	EXPECT_EQ (UClipboard::getData (), nullptr);
	EXPECT_EQ (references (object.get ()), 1) << "the cleared clipboard keeps no reference";
}
