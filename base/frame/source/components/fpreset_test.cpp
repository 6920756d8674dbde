#include "components/fpreset.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "vdtest/countedref.h"

namespace {

// An owner that logs who told it about what.
class Owner : public CmObject
{
public:
	void updateFrom (CmObject* sender, int32 message) override { heard.push_back (sender); }
	std::vector<CmObject*> heard;
};

std::u16string nameOf (const FPresetItem& item)
{
	return item.getName ().text16 ();
}

// The update handler delivers the registry's notifications; deferred
// changes are delivered by flush. Each test installs a handler of its own,
// which leaves with it, so no process-wide handler outlives the test.
IPtr<UpdateHandler> ownHandler ()
{
	return IPtr<UpdateHandler>::adopt (new UpdateHandler);
}

void flush ()
{
	UpdateHandler::instance ()->flushDeferred (nullptr);
}

TEST (FPresetPointer, RegistryWatchesEachObjectOnce)
{
	IPtr<UpdateHandler> handler = ownHandler ();
	auto* value = new CmString (u"v");
	Owner a, b;
	const uint32 start = vdtest::refCount (value);
	auto* first = new FPresetPointer (value, &a);
	auto* second = new FPresetPointer (value, &b);
	EXPECT_EQ (vdtest::refCount (value), start + 2);

	value->notifyChanged (7);
	EXPECT_EQ (a.heard.size (), 1u); // once: the registry is one dependent
	EXPECT_EQ (b.heard.size (), 1u);

	// The same object again changes nothing.
	first->setPreset (value);
	EXPECT_EQ (vdtest::refCount (value), start + 2);

	first->setPreset (nullptr);
	EXPECT_EQ (vdtest::refCount (value), start + 1);
	value->notifyChanged (7);
	EXPECT_EQ (a.heard.size (), 1u);
	EXPECT_EQ (b.heard.size (), 2u);

	// A clone holds its own reference and stays watched after its source goes.
	FPresetPointer* clone = second->clone ();
	second->release ();
	EXPECT_EQ (vdtest::refCount (value), start + 1);
	value->notifyChanged (7);
	EXPECT_EQ (b.heard.size (), 3u);

	clone->release ();
	EXPECT_EQ (vdtest::refCount (value), start);
	value->notifyChanged (7);
	EXPECT_EQ (b.heard.size (), 3u);
	EXPECT_FALSE (FPresetPointerList::instance ().isPointedAt (value));
	first->release ();
	value->release ();
}

TEST (FPresetPointer, ReplacingTellsEveryOwnerButTheOneLeftOut)
{
	IPtr<UpdateHandler> handler = ownHandler ();
	auto* oldValue = new CmString (u"old");
	auto* newValue = new CmString (u"new");
	Owner a, b;
	FPresetPointer pa (oldValue, &a), pb (oldValue, &b);
	pa.retarget (newValue, &b);
	EXPECT_EQ (pa.getPreset (), newValue);
	EXPECT_EQ (pb.getPreset (), newValue);
	ASSERT_EQ (a.heard.size (), 1u);
	EXPECT_EQ (a.heard[0], newValue);
	EXPECT_TRUE (b.heard.empty ());
	EXPECT_EQ (vdtest::refCount (oldValue), 1u);

	// The new object is watched now, the old one not.
	oldValue->notifyChanged (1);
	newValue->notifyChanged (1);
	EXPECT_EQ (a.heard.size (), 2u);
	EXPECT_EQ (b.heard.size (), 1u);

	// Replacing with nothing clears every pointer without telling anyone.
	FPresetPointerList::instance ().replacePreset (newValue, nullptr, nullptr);
	EXPECT_EQ (pa.getPreset (), nullptr);
	EXPECT_EQ (pb.getPreset (), nullptr);
	EXPECT_EQ (a.heard.size (), 2u);
	EXPECT_EQ (vdtest::refCount (newValue), 1u);
	oldValue->release ();
	newValue->release ();
}

TEST (FPreset, RenamingAndAttributeForm)
{
	FPreset fixed (new CmString (u"x"), u"Factory");
	fixed.setFlags (0);
	fixed.setName (u"Other");
	EXPECT_EQ (nameOf (fixed), u"Factory");
	EXPECT_EQ (fixed.getFlags (), 0);

	FPreset user (new CmString (u"x"), u"Mine");
	user.setName (u"Renamed");
	EXPECT_EQ (nameOf (user), u"Renamed");
	EXPECT_EQ (user.getFlags (), FPreset::kModifiable | FPreset::kRenamed);

	FAttributes set;
	EXPECT_TRUE (user.storeAttributes (set));
	EXPECT_FALSE (set.hasAttribute ("No Modify"));
	EXPECT_FALSE (set.hasAttribute ("Unrenamed"));
	FAttributes fixedSet;
	fixed.storeAttributes (fixedSet);
	EXPECT_EQ (fixedSet.getInt64Value ("No Modify"), 1);
	EXPECT_EQ (fixedSet.getInt64Value ("Unrenamed"), 1);

	FPreset read;
	EXPECT_TRUE (read.loadAttributes (set));
	EXPECT_EQ (nameOf (read), u"Renamed");
	EXPECT_EQ (read.getFlags (), FPreset::kModifiable | FPreset::kRenamed);
	ASSERT_NE (read.getObject (), nullptr);
	EXPECT_TRUE (read.getObject ()->isEqual (user.getObject ()));
	FPreset readFixed;
	readFixed.loadAttributes (fixedSet);
	EXPECT_EQ (readFixed.getFlags (), 0);

	// Presets sort by name, case-sensitively.
	FPreset a (nullptr, u"a"), upperB (nullptr, u"B");
	EXPECT_GT (a.compare (&upperB), 0);
}

TEST (FPreset, BinaryFormAndTheOldClassName)
{
	FMemoryStream stream;
	{
		IPtr<FPreset> preset = IPtr<FPreset>::adopt (new FPreset (new CmString (u"value"), u"Warm"));
		preset->setFlags (FPreset::kModifiable);
		FNewArchive archive (&stream, true);
		ASSERT_TRUE (archive.writeObject (preset.get ()));
	}
	stream.rewind ();
	{
		FNewArchive archive (&stream, false);
		IPtr<CmObject> read = IPtr<CmObject>::adopt (archive.readObject ("FPreset"));
		auto* preset = FCast<FPreset> (read.get ());
		ASSERT_NE (preset, nullptr);
		EXPECT_EQ (nameOf (*preset), u"Warm");
		EXPECT_EQ (preset->getFlags (), FPreset::kModifiable);
		CmString expected (u"value");
		EXPECT_TRUE (expected.isEqual (preset->getObject ()));
	}
	// Archives of earlier versions name the class "PPreset".
	IPtr<FObject> old = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject ("PPreset"));
	EXPECT_NE (FCast<FPreset> (old.get ()), nullptr);
}

// A dependent of a multi-preset that records what changed when it is told.
class MultiWatcher : public FObject
{
public:
	void update (FUnknown* changed, int32 message) override
	{
		notifications++;
		CmLinkedList changes;
		multi->getChangedObjects (changes);
		changedCount = changes.size ();
	}
	FMultiPreset* multi = nullptr;
	int32 notifications = 0;
	int32 changedCount = 0;
};

TEST (FMultiPreset, ElementChangesArriveAsOneDeferredChange)
{
	IPtr<UpdateHandler> handler = ownHandler ();
	auto* x = new CmString (u"x");
	auto* y = new CmString (u"y");
	x->addRef ();
	y->addRef ();
	auto* multi = new FMultiPreset;
	multi->addObject (x);
	multi->addObject (y);
	MultiWatcher watcher;
	watcher.multi = multi;
	multi->addDependent (&watcher);

	x->notifyChanged (1);
	y->notifyChanged (1);
	x->notifyChanged (1);
	CmLinkedList pending;
	EXPECT_TRUE (multi->getChangedObjects (pending));
	EXPECT_EQ (pending.size (), 2);
	flush ();
	EXPECT_EQ (watcher.notifications, 1);
	EXPECT_EQ (watcher.changedCount, 2);
	CmLinkedList after;
	EXPECT_FALSE (multi->getChangedObjects (after));

	// A copy holds clones and still equals the pointer-based original.
	FMultiPreset* copy = multi->clone ();
	EXPECT_TRUE (copy->isCopyOfPresets ());
	EXPECT_NE (copy->getPresetAt (0), x);
	EXPECT_TRUE (copy->isEqual (multi));
	EXPECT_TRUE (multi->isEqual (copy));
	EXPECT_EQ (multi->getPresetAt (2), nullptr);

	// Attribute form: the copy reads back equal; a set without "IsCopy" fails.
	FAttributes set;
	ASSERT_TRUE (copy->storeAttributes (set));
	FMultiPreset read;
	EXPECT_TRUE (read.loadAttributes (set));
	EXPECT_TRUE (read.isCopyOfPresets ());
	EXPECT_TRUE (read.isEqual (copy));
	FAttributes bare;
	EXPECT_FALSE (read.loadAttributes (bare));

	multi->removeDependent (&watcher);
	copy->release ();
	multi->release ();
	// The pointers are gone with their multi-preset.
	EXPECT_EQ (vdtest::refCount (x), 1u);
	EXPECT_FALSE (FPresetPointerList::instance ().isPointedAt (x));
	x->release ();
	y->release ();
}

TEST (FMultiPreset, ReplacingFollowsTheElementsOfTheNewOne)
{
	IPtr<UpdateHandler> handler = ownHandler ();
	auto* a1 = new CmString (u"a1");
	auto* a2 = new CmString (u"a2");
	auto* old = new FMultiPreset;
	a1->addRef ();
	a2->addRef ();
	old->addObject (a1);
	old->addObject (a2);
	// A curve that points at the multi-preset is told it was replaced.
	Owner curve;
	FPresetPointer curvePointer (old, &curve);

	auto* replacement = new FMultiPreset;
	replacement->addObject (new CmString (u"b1"));
	replacement->addObject (new CmString (u"b2"));
	curvePointer.retarget (replacement, nullptr);
	EXPECT_EQ (curvePointer.getPreset (), old); // the multi-preset stays
	EXPECT_TRUE (old->getPresetAt (0)->isEqual (replacement->getPresetAt (0)));
	EXPECT_EQ (old->getPresetAt (1), replacement->getPresetAt (1));
	ASSERT_EQ (curve.heard.size (), 1u);
	EXPECT_EQ (curve.heard[0], old);
	EXPECT_EQ (vdtest::refCount (a1), 1u);

	// A multi-preset of another size is left alone.
	auto* small = new FMultiPreset;
	small->addObject (new CmString (u"c"));
	curvePointer.retarget (small, nullptr);
	EXPECT_EQ (old->getPresetAt (0), replacement->getPresetAt (0));
	EXPECT_EQ (curve.heard.size (), 1u);

	// replacePresetAt swaps one element everywhere and notifies.
	auto* single = new CmString (u"single");
	old->replacePresetAt (0, single);
	EXPECT_EQ (old->getPresetAt (0), single);
	EXPECT_EQ (replacement->getPresetAt (0), single); // its pointer followed too

	curvePointer.setPreset (nullptr);
	small->release ();
	replacement->release ();
	old->release ();
	single->release ();
	a1->release ();
	a2->release ();
}

TEST (FMultiPreset, ReadingRefusesCycles)
{
	// A multi-preset read from a file that lists one holding itself.
	auto* reader = new FMultiPreset;
	auto* other = new FMultiPreset;
	reader->addRef ();
	other->addObject (reader); // other points at reader
	FAttributes set;
	set.setInt ("IsCopy", 0);
	set.appendObject ("Objects", other, true);
	set.appendObject ("Objects", new CmString (u"plain"), true);
	EXPECT_TRUE (reader->loadAttributes (set));
	EXPECT_EQ (reader->countPresets (), 1);
	EXPECT_FALSE (reader->holdsMulti (other));
	set.clear ();
	reader->release ();
}

TEST (FMultiPreset, BinaryForm)
{
	FMemoryStream stream;
	{
		auto* multi = new FMultiPreset;
		multi->addObject (new CmString (u"one"));
		multi->addObject (new CmString (u"two"));
		FNewArchive archive (&stream, true);
		ASSERT_TRUE (archive.writeObject (multi));
		multi->release ();
	}
	stream.rewind ();
	FNewArchive archive (&stream, false);
	IPtr<CmObject> read = IPtr<CmObject>::adopt (archive.readObject ("FMultiPreset"));
	auto* multi = FCast<FMultiPreset> (read.get ());
	ASSERT_NE (multi, nullptr);
	EXPECT_FALSE (multi->isCopyOfPresets ());
	ASSERT_EQ (multi->countPresets (), 2);
	CmString two (u"two");
	EXPECT_TRUE (two.isEqual (multi->getPresetAt (1)));
}

} // namespace
