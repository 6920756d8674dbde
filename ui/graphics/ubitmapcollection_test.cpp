#include "ui/graphics/ubitmapcollection.h"

#include "core/iptr.h"
#include "ui/app/uiservices.h"
#include "ui/graphics/ubitmaptestsupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

/** The references held on the object. */
uint32 heldReferences (FObject* object)
{
	const uint32 count = object->addRef ();
	object->release ();
	return count - 1;
}

/** A loaded skin as the skin manager offers it: its bitmaps and collections
 * by name, installed in the UI services' slots for the test's life. */
class FakeSkin
{
public:
	FakeSkin () : saved (uiServices ())
	{
		uiServices ().skinBitmap = [this] (const char8* name) -> UBitmap*
		{
			auto found = bitmaps.find (name);
			return found == bitmaps.end () ? nullptr : found->second.get ();
		};
		uiServices ().skinBitmapCollection = [this] (const char8* name) -> UBitmapCollection*
		{
			auto found = collections.find (name);
			return found == collections.end () ? nullptr : found->second.get ();
		};
	}
	~FakeSkin () { uiServices () = saved; }

	/** Loads another skin: new resources, then every dependent is told. */
	void load (std::map<std::string, IPtr<UBitmap>> newBitmaps,
	           std::map<std::string, IPtr<UBitmapCollection>> newCollections)
	{
		bitmaps = std::move (newBitmaps);
		collections = std::move (newCollections);
		ISkinDependent::skinLoaded ();
	}

	std::map<std::string, IPtr<UBitmap>> bitmaps;
	std::map<std::string, IPtr<UBitmapCollection>> collections;

private:
	UIServices saved;
};

IPtr<UBitmapCollection> collectionOf (std::initializer_list<const char8*> names)
{
	auto collection = IPtr<UBitmapCollection>::adopt (new UBitmapCollection);
	for (const char8* name : names)
		collection->add (uitest::filledBitmap (2, 2, 0xFF102030u).detach (), name);
	collection->select (0);
	return collection;
}

} // namespace

TEST (BitmapCollection, FindsBySelectionIndexAndName)
{
	IPtr<UBitmapCollection> collection = collectionOf ({"up", "down", "up", nullptr});
	ASSERT_EQ (collection->count (), 4);
	EXPECT_EQ (collection->getCurrent (), collection->at (0));
	EXPECT_EQ (collection->find ("up"), collection->at (0)) << "the first of two equal names";
	EXPECT_EQ (collection->find ("down"), collection->at (1));
	EXPECT_EQ (collection->find (""), collection->at (3));
	EXPECT_EQ (collection->find ("Up"), nullptr);
	for (int32 outside : {-1, 4})
	{
		EXPECT_TRUE (collection->select (outside));
		EXPECT_EQ (collection->getCurrent (), nullptr);
		EXPECT_EQ (collection->at (outside), nullptr);
	}

	// A copy holds its own references and keeps the selection.
	collection->select (2);
	UBitmap* third = collection->at (2);
	IPtr<UBitmapCollection> copy = IPtr<UBitmapCollection>::adopt (collection->clone ());
	EXPECT_EQ (heldReferences (third), 2u);
	EXPECT_EQ (copy->getCurrent (), third);
	copy = nullptr;
	EXPECT_EQ (heldReferences (third), 1u);

	const int32 numbers[] = {3, 5, 0, 7};
	UBitmapCollection resources (numbers, nullptr);
	EXPECT_EQ (resources.count (), 2);
	EXPECT_EQ (resources.getCurrent (), resources.at (0));
	EXPECT_EQ (UBitmapCollection (12, 3, nullptr).count (), 3);
	const int32 none[] = {0};
	EXPECT_EQ (UBitmapCollection (none, nullptr).getCurrent (), nullptr);
}

TEST (BitmapCollection, SkinBitmapsFollowTheSkinAndKeepTheirLastBitmap)
{
	FakeSkin skin;
	auto red = uitest::filledBitmap (4, 2, 0xFFFF0000u);
	auto blue = uitest::filledBitmap (3, 3, 0xFF0000FFu);
	red->setOpacity (0.5);
	auto empty = IPtr<UBitmap>::adopt (new UBitmap);

	IPtr<USkinBitmap> knob = IPtr<USkinBitmap>::adopt (new USkinBitmap ("knob"));
	EXPECT_EQ (knob->getDelegate (), nullptr) << "no skin yet";
	EXPECT_EQ (knob->getPlatformBitmap (), nullptr);
	EXPECT_EQ (knob->getOpacity (), 1.0);

	skin.load ({{"knob", red}}, {});
	EXPECT_EQ (knob->getBaseBitmap (), red.get ());
	EXPECT_EQ (knob->getWidth (), 4);
	EXPECT_EQ (knob->getOpacity (), 0.5);

	// A later skin's bitmap replaces it; one without the name, or with only
	// an empty bitmap of that name, leaves the last one.
	skin.load ({{"knob", blue}}, {});
	EXPECT_EQ (knob->getDelegate (), blue.get ());
	skin.load ({}, {});
	EXPECT_EQ (knob->getDelegate (), blue.get ());
	skin.load ({{"knob", empty}}, {});
	EXPECT_EQ (knob->getDelegate (), blue.get ());
	skin.load ({{"knob", blue}}, {});
	skin.load ({{"knob", blue}}, {});
	EXPECT_EQ (heldReferences (blue.get ()), 3u) << "the test's, the skin's and the skin bitmap's";
	EXPECT_EQ (heldReferences (red.get ()), 1u);

	// A copy shows the same bitmap and follows the skin on its own; a skin
	// bitmap made while a skin is loaded looks it up at once.
	IPtr<USkinBitmap> copy = IPtr<USkinBitmap>::adopt (knob->clone ());
	EXPECT_EQ (copy->getDelegate (), blue.get ());
	EXPECT_EQ (copy->getName (), knob->getName ());
	knob = nullptr;
	skin.load ({{"knob", red}}, {});
	EXPECT_EQ (copy->getDelegate (), red.get ());
	EXPECT_EQ (USkinBitmap ("knob").getDelegate (), red.get ());
}

TEST (BitmapCollection, SkinCollectionsFollowTheSkinAndEmptyWithoutIt)
{
	FakeSkin skin;
	const int32 before = ISkinDependent::countDependents ();
	IPtr<USkinBitmapCollection> scrollbar =
	    IPtr<USkinBitmapCollection>::adopt (new USkinBitmapCollection ("scrollbar"));
	EXPECT_EQ (ISkinDependent::countDependents (), before + 1);
	EXPECT_FALSE (scrollbar->isValid ()) << "filled by the first skin change";
	EXPECT_EQ (scrollbar->count (), 0);
	EXPECT_FALSE (scrollbar->select (0));

	IPtr<UBitmapCollection> first = collectionOf ({"thumb", "track"});
	skin.load ({}, {{"scrollbar", first}});
	EXPECT_TRUE (scrollbar->isValid ());
	EXPECT_EQ (scrollbar->count (), 2);
	EXPECT_EQ (scrollbar->find ("track"), first->at (1));
	EXPECT_TRUE (scrollbar->select (1));
	EXPECT_EQ (scrollbar->getCurrent (), first->at (1));

	// Own additions go to the object's own lists, which lookups do not read.
	scrollbar->add (uitest::filledBitmap (1, 1, 0xFF000000u).detach (), "own");
	EXPECT_EQ (scrollbar->find ("own"), nullptr);

	IPtr<USkinBitmapCollection> copy = IPtr<USkinBitmapCollection>::adopt (scrollbar->clone ());
	EXPECT_EQ (copy->getSkinCollection (), first.get ());
	EXPECT_EQ (heldReferences (first.get ()), 4u) << "the test's, the skin's and both collections'";

	skin.load ({}, {});
	EXPECT_FALSE (scrollbar->isValid ());
	EXPECT_EQ (scrollbar->count (), 0);
	EXPECT_EQ (scrollbar->at (0), nullptr);
	EXPECT_EQ (heldReferences (first.get ()), 1u);

	scrollbar = nullptr;
	copy = nullptr;
	EXPECT_EQ (ISkinDependent::countDependents (), before) << "destroyed dependents leave the list";
}
