/*
 * Checks the host objects mostly through the interfaces a plug-in would use. The cases cover
 * reference ownership, what is left in output arguments after a refusal, the size limits of text
 * reads, and which attributes survive a copy. The stream is tried both bare and with a path and
 * attributes, over one memory stream that outlives both wrappers.
 */
#include "plugins/hosting/kpxhostobjects.h"

#include "components/interfacecontainer.h"
#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null text becomes an empty string, since building a u16string from null is undefined.
std::u16string hostObjectsText (const char16* text)
{
	return text ? std::u16string (text) : std::u16string ();
}

} // namespace

TEST (KpxHostObjects, HostContextAnswersItsInterfacesAndMakesMessages)
{
	KpxHostContext& context = KpxHostContext::instance ();
	void* face = nullptr;
	// The context refuses even FUnknown, because it answers to its two host interfaces only.
	EXPECT_EQ (context.queryInterface (FUnknown::iid.toTUID (), &face), kNoInterface);
	EXPECT_EQ (face, nullptr);
	EXPECT_EQ (context.release (), 1u); // never deleted
	Kpx::IHostApplication* host = nullptr;
	ASSERT_EQ (context.queryInterface (Kpx::IHostApplication::iid.toTUID (), (void**)&host), kResultOk);
	Kpx::IHostVersionPrivate* version = nullptr;
	ASSERT_EQ (context.queryInterface (Kpx::IHostVersionPrivate::iid.toTUID (), (void**)&version), kResultOk);
	EXPECT_EQ (version->getVersion (), 6);

	Kpx::IMessage* message = nullptr;
	ASSERT_EQ (host->createInstance (Kpx::IMessage::iid.toTUID (), Kpx::IMessage::iid.toTUID (), (void**)&message),
	           kResultOk);
	ASSERT_TRUE (message);
	message->setMessageID ("Hello");
	EXPECT_STREQ (message->getMessageID (), "Hello");
	char16 text[128];
	// getString takes its size in bytes, so sizeof is right here: 256 bytes, room for 127
	// characters and the zero.
	EXPECT_EQ (message->getAttributes ()->getString ("KpxMessageID", text, sizeof (text)), kResultOk);
	EXPECT_EQ (hostObjectsText (text), u"Hello");
	message->setMessageID (nullptr);
	EXPECT_EQ (message->getMessageID (), nullptr);
	// createInstance left this test with the only reference, so this call deletes the message.
	message->release ();

	// A marker that is never dereferenced; it shows that a refused class ID returns before obj is
	// written.
	void* none = reinterpret_cast<void*> (1);
	EXPECT_EQ (host->createInstance (Kpx::IAttributeList::iid.toTUID (), Kpx::IAttributeList::iid.toTUID (), &none),
	           kResultFalse);
	EXPECT_EQ (none, reinterpret_cast<void*> (1)); // untouched

	Kpx::String128 name;
	EXPECT_EQ (host->getName (name), kResultOk);
	host->release ();
}

TEST (KpxHostObjects, AttributeListKindsAndLimits)
{
	auto list = IPtr<KpxAttributeList>::adopt (new KpxAttributeList);
	Kpx::IAttributeList* face = list.get ();
	EXPECT_EQ (face->setInt ("int", 42), kResultOk);
	EXPECT_EQ (face->setFloat ("float", 0.5), kResultOk);
	EXPECT_EQ (face->setString ("text", u"Seventeen chars!!"), kResultOk);

	// Starting at -1 shows that the values below come from the reads.
	int64 i = -1;
	double d = -1;
	EXPECT_EQ (face->getInt ("int", i), kResultOk);
	EXPECT_EQ (i, 42);
	EXPECT_EQ (face->getFloat ("float", d), kResultOk);
	EXPECT_EQ (d, 0.5);
	EXPECT_NE (face->getInt ("absent", i), kResultOk);
	// The variable held 42 from the read above, so 0 proves that a failed read overwrites it.
	EXPECT_EQ (i, 0);
	// Another kind reads as 0 or the empty text.
	EXPECT_EQ (face->getInt ("text", i), kResultOk);
	EXPECT_EQ (i, 0);
	char16 small[5];
	EXPECT_EQ (face->getString ("int", small, sizeof (small)), kResultOk);
	EXPECT_EQ (hostObjectsText (small), u"");

	// A 10-byte buffer takes 4 characters and the terminator.
	EXPECT_EQ (face->getString ("text", small, 10), kResultOk);
	// 10 bytes are 5 units; one is kept for the zero, which leaves the first 4 characters.
	EXPECT_EQ (hostObjectsText (small), u"Seve");
	EXPECT_EQ (face->getString ("text", nullptr, 10), kResultFalse);
	// One byte is less than one character, so there is no room even for the terminator.
	EXPECT_EQ (face->getString ("text", small, 1), kResultFalse);
	EXPECT_EQ (face->getString ("absent", small, 10), kResultOk);
	EXPECT_EQ (hostObjectsText (small), u"");

	const uint8 bytes[] = {1, 2, 3};
	EXPECT_EQ (face->setBinary ("blob", bytes, 3), kResultOk);
	const void* data = nullptr;
	uint32 size = 0;
	ASSERT_EQ (face->getBinary ("blob", data, size), kResultOk);
	ASSERT_EQ (size, 3u);
	EXPECT_EQ (static_cast<const uint8*> (data)[2], 3);
	EXPECT_EQ (face->setBinary ("empty", bytes, 0), kResultOk);
	// The empty block was accepted when set, but reading it answers the same as having none.
	EXPECT_EQ (face->getBinary ("empty", data, size), kResultFalse);

	// A copy carries every attribute.
	auto copy = IPtr<KpxAttributeList>::adopt (list->clone ());
	EXPECT_EQ (copy->getInt ("int", i), kResultOk);
	EXPECT_EQ (i, 42);
	EXPECT_EQ (copy->getString ("text", small, 10), kResultOk);
	// The text survived whole or at least as far as this buffer can show, which is its first 4
	// characters.
	EXPECT_EQ (hostObjectsText (small), u"Seve");
}

TEST (KpxHostObjects, CopyAttributesTakesValuesNotObjects)
{
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	set->setInt ("count", 3);
	set->setText16 ("name", u"Preset");
	// An object is neither integer, float nor text, so the copy below must leave it out.
	set->setObject ("object", new FAttributes, true);
	// This list lives on the stack, so nothing may release it or keep a reference past the test.
	KpxAttributeList list;
	list.copyAttributesFrom (*set);
	int64 value = 0;
	EXPECT_EQ (list.getInt ("count", value), kResultOk);
	EXPECT_EQ (value, 3);
	char16 text[16];
	list.getString ("name", text, sizeof (text));
	EXPECT_EQ (hostObjectsText (text), u"Preset");
	EXPECT_FALSE (list.getSet ().hasAttribute ("object"));
}

TEST (KpxHostObjects, StreamForwardsAndNamesItsFile)
{
	auto memory = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		// Made without a path or attributes, so the file name is refused and the attributes are
		// null, while the stream itself still works.
		KpxStream* stream = new KpxStream (memory.get (), nullptr, nullptr);
		Kpx::String128 name;
		EXPECT_EQ (stream->getFileName (name), kResultFalse);
		EXPECT_EQ (stream->getAttributes (), nullptr);
		int32 written = 0;
		EXPECT_EQ (stream->write ("abcd", 4, &written), kResultOk);
		EXPECT_EQ (written, 4);
		int64 at = 0;
		EXPECT_EQ (stream->tell (&at), kResultOk);
		// The position is that of the memory stream behind the wrapper, moved on by the 4 bytes
		// written.
		EXPECT_EQ (at, 4);
		// Gives up the reference from new. The memory stream stays, as the test holds its own
		// reference and wraps it again below.
		stream->release ();
	}
	auto path = IPtr<FNPath>::adopt (new FNPath (u"/some/folder/My Preset.kpxpreset", FPath::kFile));
	auto attributes = IPtr<KpxAttributeList>::adopt (new KpxAttributeList);
	auto stream = IPtr<KpxStream>::adopt (new KpxStream (memory.get (), path.get (), attributes.get ()));
	Kpx::String128 name;
	ASSERT_EQ (stream->getFileName (name), kResultOk);
	// Only the folders and the extension are dropped; the space in the name stays.
	EXPECT_EQ (hostObjectsText (name), u"My Preset");
	char16 full[128];
	// Nobody set this attribute by hand: the wrapper's constructor stored it in the list passed
	// in.
	ASSERT_EQ (stream->getAttributes ()->getString ("FilePathString", full, sizeof (full)), kResultOk);
	EXPECT_EQ (hostObjectsText (full), u"/some/folder/My Preset.kpxpreset");
	Kpx::IStreamAttributes* face = nullptr;
	EXPECT_EQ (stream->queryInterface (Kpx::IStreamAttributes::iid.toTUID (), (void**)&face), kResultOk);
	// Returns the reference that the query added; stream still holds its own.
	face->release ();
}
