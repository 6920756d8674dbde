/*
 * Exercises FMessage as a bag of named attributes: how values convert when read, who owns the
 * objects put in, what a copy keeps and what survives an archive. Each test builds its own
 * messages, so the tests can run in any order. Ownership is checked by counting references on
 * ArcValue objects that the test holds itself. The archive tests work at two levels: roundTrip
 * writes a message as a whole object with its class, while storeMessageBody writes the bare body,
 * so that single bytes can be cut or changed before load reads them.
 */
#include "core/fmessage.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "vdtest/archivetestclasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include "vdtest/countedref.h"

using namespace vdtest;

namespace {

// The new message starts with one reference, and adopt takes it over without adding another. The
// counts checked below rely on this: the message is destroyed when the pointer goes.
IPtr<FMessage> makeMessage (const char8* id)
{
	return IPtr<FMessage>::adopt (new FMessage (id));
}

TEST (FMessage, ReadsNumbersWithTheirConversions)
{
	// One stored value and what both number getters must make of it. The setter is a function
	// because the cases differ in the type they store, and so in the call they need.
	struct Case
	{
		const char* name;
		std::function<void (FMessage&)> set;
		int64 asInt;
		double asFloat;
	};
	// Text is searched for its first number: "abc 42x" gives 42 either way, and "3,5" gives 3 as
	// an integer but 3.5 as a float, the comma counting as a decimal point. Stored numbers do not
	// cross over: -12 set as an integer reads as 0.0, and 2.75 set as a float reads as 0.
	const Case cases[] = {
	    {"integer", [] (FMessage& m) { m.setInt ("v", -12); }, -12, 0.0},
	    {"double is not read as an integer", [] (FMessage& m) { m.setFloat ("v", 2.75); }, 0, 2.75},
	    {"number inside text", [] (FMessage& m) { m.setString8 ("v", "abc 42x"); }, 42, 42.0},
	    {"letters only", [] (FMessage& m) { m.setString8 ("v", "take"); }, 0, 0.0},
	    {"comma as decimal point", [] (FMessage& m) { m.setText ("v", u"3,5"); }, 3, 3.5},
	    {"negative in 16-bit text", [] (FMessage& m) { m.setText ("v", u"gain -6 dB"); }, -6, -6.0},
	    {"CmString object", [] (FMessage& m) { m.setObject ("v", new CmString ("17"), true); }, 17, 17.0},
	    {"other object", [] (FMessage& m) { m.setObject ("v", new ArcValue, true); }, 0, 0.0},
	    {"pointer", [] (FMessage& m) { m.setPointer ("v", &m); }, 0, 0.0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		IPtr<FMessage> message = makeMessage ("Test");
		c.set (*message);
		EXPECT_EQ (message->getInt ("v"), c.asInt);
		EXPECT_DOUBLE_EQ (message->getFloat ("v"), c.asFloat);
		// The start value 99 appears in no case, so an output left unwritten would show. The
		// result is kResultOk even where the value has no number in it: it tells that the
		// attribute exists, not that it could be converted.
		int64 i = 99;
		double d = 99;
		EXPECT_EQ (message->getInt ("v", i), kResultOk);
		EXPECT_EQ (message->getFloat ("v", d), kResultOk);
		EXPECT_EQ (i, c.asInt);
		EXPECT_DOUBLE_EQ (d, c.asFloat);
	}
}

TEST (FMessage, MissingAttributesReadAsNothing)
{
	IPtr<FMessage> message = makeMessage ("Idle");
	// Starts at 5 to show that a failed read still overwrites the output with 0. A caller cannot
	// preset a default and expect it to survive a missing attribute.
	int64 i = 5;
	double d = 5;
	EXPECT_EQ (message->getInt ("x", i), kResultFalse);
	EXPECT_EQ (message->getFloat ("x", d), kResultFalse);
	EXPECT_EQ (i, 0);
	EXPECT_EQ (d, 0.0);
	EXPECT_EQ (message->getString8 ("x"), nullptr);
	EXPECT_EQ (message->getText ("x"), nullptr);
	EXPECT_EQ (message->getObject ("x"), nullptr);
	EXPECT_EQ (message->getCmObject ("x"), nullptr);
	EXPECT_EQ (message->getPointer ("x"), nullptr);
	EXPECT_FALSE (message->hasAttribute ("x"));
	EXPECT_FALSE (message->removeAttribute ("x"));
	// Checked last on purpose: none of the reads above, nor the failed removal, may create the
	// list.
	EXPECT_EQ (message->getAttributes ().getAttributes (), nullptr) << "no list until the first attribute";
}

TEST (FMessage, TextsConvertBetweenWidthsInPlace)
{
	IPtr<FMessage> message = makeMessage ("Test");
	message->setText ("name", u"Take 7");
	// Asking for the other width rewrites the stored value, so a getter changes the entry here:
	// the 16-bit text is 8-bit after this call, and 16-bit again after getString16 below.
	EXPECT_STREQ (message->getString8 ("name"), "Take 7");
	EXPECT_FALSE (message->getAttributes ().findAttribute ("name")->isText16 ());
	const char16* wide = message->getString16 ("name");
	ASSERT_NE (wide, nullptr);
	EXPECT_EQ (std::u16string (wide), u"Take 7");
	EXPECT_TRUE (message->getAttributes ().findAttribute ("name")->isText16 ());

	message->setString8 ("number", "12");
	// With a std::u16string on one side the characters are compared; two plain pointers would be
	// compared by address.
	EXPECT_EQ (message->getText ("number"), std::u16string (u"12"));
	message->setInt ("int", 3);
	EXPECT_EQ (message->getString8 ("int"), nullptr) << "integers have no text";
}

TEST (FMessage, SettingAgainReplacesInPlaceAndReleasesTheOldValue)
{
	IPtr<FMessage> message = makeMessage ("Test");
	// Counts in this test: 1 from new, 2 after addRef. setObject with true takes over that second
	// reference without adding one, so the count stays 2 until setInt replaces the value and it
	// drops to 1.
	IPtr<ArcValue> owned = IPtr<ArcValue>::adopt (new ArcValue);
	owned->addRef (); // the message takes over this one
	message->setObject ("a", owned.get (), true);
	message->getAttributes ().setInt ("keep", 1, 2); // not copied: a persistent bit
	EXPECT_EQ (vdtest::refCount (owned.get ()), 2u);

	message->setInt ("a", 5);
	EXPECT_EQ (vdtest::refCount (owned.get ()), 1u) << "the owned object is released";
	message->setString8 ("keep", "x");
	// Four set calls on two names leave two entries: setting a name again reuses its entry even
	// when the type changes.
	EXPECT_EQ (message->getAttributes ().countAttributes (), 2);
	EXPECT_EQ (message->getInt ("a"), 5);
	EXPECT_TRUE (message->getAttributes ().findAttribute ("keep")->getFlags () & FAttributeValue::kNotCopied)
	    << "entry bits survive a change of value";
}

TEST (FMessage, ObjectsByOwnershipAndRemovalByNull)
{
	IPtr<ArcValue> object = IPtr<ArcValue>::adopt (new ArcValue);
	{
		IPtr<FMessage> message = makeMessage ("Test");
		// The cast selects the overload for interfaces, which takes a reference of its own. The
		// overload for CmObject instead goes by its last argument: true hands over the caller's
		// reference, false only borrows.
		message->setObject ("shared", static_cast<FUnknown*> (object.get ()));
		message->setObject ("borrowed", object.get (), false);
		EXPECT_EQ (vdtest::refCount (object.get ()), 2u) << "the interface form adds a reference, the borrowed none";
		EXPECT_EQ (message->getObject ("shared"), static_cast<FUnknown*> (object.get ()));
		EXPECT_EQ (message->getObject ("borrowed"), static_cast<FUnknown*> (object.get ()));
		EXPECT_EQ (message->getCmObject ("shared"), object.get ());
		EXPECT_EQ (message->getCmObject ("shared", "CmObject"), object.get ());
		// The optional class name filters the result: the object is an ArcValue, which does not
		// count as an ArcLeaf, so the answer is null although the attribute exists.
		EXPECT_EQ (message->getCmObject ("shared", "ArcLeaf"), nullptr);
		EXPECT_EQ (message->getPointer ("shared"), nullptr);

		// Setting null removes the attribute instead of storing an empty one. The two overloads
		// report success differently: kResultOk here, true for the owning form below.
		EXPECT_EQ (message->setObject ("shared", static_cast<FUnknown*> (nullptr)), kResultOk);
		EXPECT_FALSE (message->hasAttribute ("shared"));
		EXPECT_EQ (vdtest::refCount (object.get ()), 1u);
		EXPECT_TRUE (message->setObject ("borrowed", nullptr, true));
		EXPECT_FALSE (message->hasAttribute ("borrowed"));

		// Left in place so that the end of the scope, and not a removal, has to give the reference
		// back.
		message->setObject ("again", static_cast<FUnknown*> (object.get ()));
	}
	EXPECT_EQ (vdtest::refCount (object.get ()), 1u) << "the message's reference goes with it";

	IPtr<FMessage> message = makeMessage ("Test");
	int here = 0;
	message->setPointer ("p", &here);
	EXPECT_EQ (message->getPointer ("p"), &here);
	EXPECT_EQ (message->getCmObject ("p"), nullptr);
}

// FMessenger relies on this comparison: FPostedMessage::matches calls hasId, so withdrawing or
// querying by ID is case sensitive too.
TEST (FMessage, IdIsCaseSensitive)
{
	IPtr<FMessage> message = makeMessage ("Idle");
	EXPECT_TRUE (message->hasId ("Idle"));
	EXPECT_FALSE (message->hasId ("idle"));
	EXPECT_FALSE (message->hasId (""));
	EXPECT_EQ (message->setId ("Action"), kResultOk);
	EXPECT_STREQ (message->getId (), "Action");
	IPtr<FMessage> empty = IPtr<FMessage>::adopt (new FMessage);
	EXPECT_TRUE (empty->hasId (""));
	// For hasId null equals the empty ID and is no wildcard. FPostedMessage::matches, where null
	// stands for any ID, therefore tests for null before it calls hasId.
	EXPECT_TRUE (empty->hasId (nullptr));
}

TEST (FMessage, CopyLeavesOutEntriesMarkedNotCopied)
{
	IPtr<FMessage> message = makeMessage ("Copy");
	IPtr<ArcValue> shared = IPtr<ArcValue>::adopt (new ArcValue);
	// A plain pointer will do: the message owns the object from setObject on and outlives the
	// checks below.
	auto* owned = new ArcValue;
	owned->value = 8;
	message->setObject ("owned", owned, true);
	message->setObject ("shared", static_cast<FUnknown*> (shared.get ()));
	message->setText ("text", u"kept");
	message->getAttributes ().setInt ("private", 1, 2);

	IPtr<FMessage> copy = IPtr<FMessage>::adopt (message->clone ());
	EXPECT_TRUE (copy->hasId ("Copy"));
	EXPECT_FALSE (copy->hasAttribute ("private"));
	EXPECT_EQ (copy->getText ("text"), std::u16string (u"kept"));
	auto* ownedCopy = FCast<ArcValue> (copy->getCmObject ("owned"));
	ASSERT_NE (ownedCopy, nullptr);
	EXPECT_NE (ownedCopy, owned) << "an owned object is cloned";
	EXPECT_EQ (ownedCopy->value, 8);
	EXPECT_EQ (copy->getCmObject ("shared"), shared.get ()) << "a shared object is shared again";
	// Three holders: the local pointer, the message and its copy.
	EXPECT_EQ (vdtest::refCount (shared.get ()), 3u);

	IPtr<FMessage> bare = makeMessage ("Idle");
	// Copying a message that never had an attribute must not create a list either.
	IPtr<FMessage> bareCopy = IPtr<FMessage>::adopt (new FMessage (*bare));
	EXPECT_EQ (bareCopy->getAttributes ().getAttributes (), nullptr);
}

TEST (FMessage, FacesAndClassRegistrations)
{
	IPtr<FMessage> message = makeMessage ("Face");
	for (const FUID* iid : {&IMessage::iid, &IMessage2::iid})
	{
		IMessage* face = nullptr;
		ASSERT_EQ (message->queryInterface (iid->toTUID (), (void**)&face), kResultOk);
		// Both interface IDs must give the very same pointer, since fromUnknown has to find the
		// message again from whichever face a caller holds.
		EXPECT_EQ (face, static_cast<IMessage*> (message->asInterface ()));
		EXPECT_EQ (FMessage::fromUnknown (face), message.get ());
		face->release ();
	}
	// Back to 1 because each successful queryInterface added a reference that the loop released.
	EXPECT_EQ (vdtest::refCount (message.get ()), 1u);

	// Created by the registry by name and by either interface ID.
	IPtr<FObject> byName = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject ("FMessage"));
	ASSERT_NE (FCast<FMessage> (byName.get ()), nullptr);
	EXPECT_TRUE (FCast<FMessage> (byName.get ())->hasId (""));
	for (const FUID* iid : {&IMessage::iid, &IMessage2::iid})
	{
		FUnknown* created = ClassFactory::instance ()->createInstance (iid->toTUID ());
		ASSERT_NE (created, nullptr);
		// A plain cast without queryInterface, so the registry has to hand out the IMessage2 face
		// even when asked for IMessage.
		auto* face = static_cast<IMessage2*> (created);
		EXPECT_EQ (face->setText ("t", u"x"), kResultOk);
		EXPECT_STREQ (face->getString8 ("t"), "x");
		EXPECT_NE (FMessage::fromUnknown (created), nullptr);
		created->release ();
	}
	IPtr<CmString> text = IPtr<CmString>::adopt (new CmString ("no message"));
	// FMessenger::post depends on these null answers: it turns them into kInvalidArgument for
	// anything that is not an FMessage.
	EXPECT_EQ (FMessage::fromUnknown (static_cast<FObject*> (text.get ())), nullptr);
	EXPECT_EQ (FMessage::fromUnknown (nullptr), nullptr);
}

// ---- archive form ----

IPtr<FMessage> roundTrip (FMessage& message, FMemoryStream& stream)
{
	{
		// The inner scope ends the writer before the stream is rewound and read.
		FNewArchive writer (&stream, true);
		EXPECT_TRUE (writer.writeObject (&message));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	IPtr<CmObject> read = IPtr<CmObject>::adopt (reader.readObject ("FMessage"));
	EXPECT_EQ (reader.getResult (), 0);
	// share adds a reference for the caller, as read gives up its own on return. An object of
	// another class ends up as null, which the callers check first.
	return IPtr<FMessage>::share (FCast<FMessage> (read.get ()));
}

TEST (FMessage, ArchiveRoundTripLeavesOutPointersAndUnarchivedEntries)
{
	IPtr<FMessage> message = makeMessage ("Interpret");
	// Needs more than 32 bits, so a narrower stored form would be noticed.
	message->setInt ("int", -5000000000LL);
	message->setFloat ("float", 0.25);
	message->setString8 ("text8", "plain");
	message->setText ("text16", u"wide \u00e9");
	auto* leaf = new ArcLeaf;
	leaf->value = 21;
	message->setObject ("object", leaf, true);
	message->setPointer ("pointer", &message);
	message->getAttributes ().setInt ("transient", 1, 1);

	FMemoryStream stream;
	IPtr<FMessage> read = roundTrip (*message, stream);
	ASSERT_NE (read.get (), nullptr);
	EXPECT_TRUE (read->hasId ("Interpret"));
	// Seven attributes were set; the pointer and the entry with flag 1 are left out, which makes
	// five. Flag 1 keeps an entry out of archives, while flag 2, used in the copy test, keeps it
	// out of copies.
	EXPECT_EQ (read->getAttributes ().countAttributes (), 5);
	EXPECT_EQ (read->getInt ("int"), -5000000000LL);
	EXPECT_EQ (read->getFloat ("float"), 0.25);
	EXPECT_STREQ (read->getString8 ("text8"), "plain");
	EXPECT_EQ (read->getText ("text16"), std::u16string (u"wide \u00e9"));
	auto* readLeaf = FCast<ArcLeaf> (read->getCmObject ("object"));
	ASSERT_NE (readLeaf, nullptr);
	EXPECT_EQ (readLeaf->value, 21);
	EXPECT_FALSE (read->hasAttribute ("pointer"));
	EXPECT_FALSE (read->hasAttribute ("transient"));

	// An empty message: ID and a count of 0.
	FMemoryStream emptyStream;
	IPtr<FMessage> idle = makeMessage ("Idle");
	IPtr<FMessage> readIdle = roundTrip (*idle, emptyStream);
	ASSERT_NE (readIdle.get (), nullptr);
	EXPECT_TRUE (readIdle->hasId ("Idle"));
	EXPECT_EQ (readIdle->getAttributes ().countAttributes (), 0);
}

// Writes the message's body straight into the stream through an archive.
void storeMessageBody (FMessage& message, FMemoryStream& stream)
{
	// Calling store directly puts the ID at offset 0, with no class information before it. The
	// offsets in the tests below count on that. The function returns void because ASSERT_TRUE
	// needs it.
	FNewArchive writer (&stream, true);
	ASSERT_TRUE (message.store (writer));
}

TEST (FMessage, LoadingSkipsValuesOfUnknownClasses)
{
	IPtr<FMessage> message = makeMessage ("Action");
	message->setInt ("a", 1);
	message->setObject ("b", new ArcLeaf, true);
	message->setInt ("c", 3);
	FMemoryStream stream;
	storeMessageBody (*message, stream);
	// Rename the class in the stored bytes: the reader does not know it.
	uint8* data = stream.getData ();
	uint8* found = (uint8*)memmem (data, (size_t)stream.getSize (), "ArcLeaf", 7);
	ASSERT_NE (found, nullptr);
	// Swaps one letter, giving "ArcLeaX": the name keeps its length, so all that follows stays
	// where it was and only the class lookup fails.
	found[6] = 'X';

	stream.rewind ();
	FNewArchive reader (&stream, false);
	IPtr<FMessage> read = makeMessage ("");
	read->setInt ("old", 1);
	EXPECT_TRUE (read->load (reader));
	EXPECT_EQ (reader.getResult (), 0) << "the skipped value's error is cleared";
	EXPECT_TRUE (read->hasId ("Action"));
	EXPECT_EQ (read->getAttributes ().countAttributes (), 2) << "earlier attributes are replaced";
	EXPECT_EQ (read->getInt ("a"), 1);
	// Finding "c" shows that reading went on exactly behind the skipped value of "b".
	EXPECT_EQ (read->getInt ("c"), 3);
}

TEST (FMessage, LoadingFailsOnTruncatedOrMalformedData)
{
	IPtr<FMessage> message = makeMessage ("Action");
	message->setInt ("a", 1);
	message->setFloat ("b", 2.5);
	FMemoryStream full;
	storeMessageBody (*message, full);

	struct Case
	{
		const char* name;
		int64 keep; // bytes of the stored body kept
		int32 patchAt; // offset of a 16-bit flags word to spoil, or -1
	};
	const int64 size = full.getSize ();
	// ID "Action": 4 + 7 bytes, count: 4 bytes; then "a": 4 + 2, flags 2, value 8.
	const Case cases[] = {
	    {"cut inside the count", 13, -1},
	    {"cut inside the first value", 25, -1},
	    {"cut inside the second name", 33, -1},
	    {"cut inside the last value", size - 2, -1},
	    {"unknown value kind", size, 21},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FMemoryStream stream;
		stream.writeRaw (full.getData (), c.keep);
		if (c.patchAt >= 0)
		{
			stream.getData ()[c.patchAt] = 0x70;
			stream.getData ()[c.patchAt + 1] = 0x00;
		}
		stream.rewind ();
		FNewArchive reader (&stream, false);
		IPtr<FMessage> read = makeMessage ("");
		EXPECT_FALSE (read->load (reader));
	}

	// A count of 0 or less leaves the attributes as they are.
	for (int32 count : {0, -3})
	{
		FMemoryStream stream;
		{
			FNewArchive writer (&stream, true);
			IPtr<FMessage> empty = makeMessage ("Idle");
			ASSERT_TRUE (empty->store (writer));
		}
		// With no attributes the count is the last thing in the body, so its 4 bytes are the final
		// ones.
		stream.seek (stream.getSize () - 4, IBStream::kSeekSet);
		stream.writeInt32 (count);
		stream.rewind ();
		FNewArchive reader (&stream, false);
		IPtr<FMessage> read = makeMessage ("");
		read->setInt ("kept", 1);
		EXPECT_TRUE (read->load (reader));
		EXPECT_TRUE (read->hasId ("Idle"));
		// The ID is still taken from the stream while "kept" stays. With a positive count, as in
		// the test of unknown classes, the earlier attributes are dropped.
		EXPECT_EQ (read->getInt ("kept"), 1);
	}
}

} // namespace
