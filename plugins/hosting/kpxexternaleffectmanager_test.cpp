// The external-effect manager: known by name so stored device trees naming
// it read back; its reader steps over an empty block of external effects of
// older mixer archives and refuses a count.
#include "plugins/hosting/kpxexternaleffectmanager.h"

#include "core/classfactory.h"
#include "core/onetimeprocedure.h"
#include "storage/farchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <vector>

// Each row is written as raw words to a fresh stream and read back through an archive, so the
// expected answer depends on the first four bytes alone.
TEST (KpxExternalEffectManagerTest, TheLegacyBlockTakesNoneAndRefusesACount)
{
	struct Case
	{
		std::vector<int32> words;
		bool accepted;
	};
	// The empty row gives a stream of no bytes, which reads as 0 and is accepted. In the last row
	// the first word, 1, is the count, so the 0 after it does not save the block.
	const Case cases[] = {{{0}, true}, {{-1}, true}, {{}, true}, {{2}, false}, {{1, 0}, false}};
	for (const Case& c : cases)
	{
		FMemoryStream bytes;
		for (int32 word : c.words)
			bytes.writeInt32 (word);
		// Writing leaves the position at the end. Without the rewind every row would be a short
		// read, and the rows 2 and 1, 0 would be accepted.
		bytes.rewind ();
		vdtest::BodyArchive archive (&bytes, false);
		EXPECT_EQ (KpxExternalEffectManager::readLegacyBlock (archive), c.accepted) << c.words.size ();
	}
	// A short read (fewer than four bytes) counts as none.
	FMemoryStream shortBytes;
	// The first byte is not zero, so a reader that took these two bytes for a count would refuse
	// the block.
	const char two[2] = {5, 0};
	shortBytes.writeRaw (two, 2);
	shortBytes.rewind ();
	vdtest::BodyArchive shortArchive (&shortBytes, false);
	EXPECT_TRUE (KpxExternalEffectManager::readLegacyBlock (shortArchive));
}

TEST (KpxExternalEffectManagerTest, IsMadeByNameAsADeviceWithPortsThatAlwaysAnswerTrue)
{
	EXPECT_TRUE (OneTimeProcedure::isRegistered (true, "KpxExternalEffectManager", 54));
	ASSERT_NE (ClassFactory::instance ()->findByName ("KpxExternalEffectManager"), nullptr);
	FObject* made = ClassFactory::instance ()->createObject ("KpxExternalEffectManager");
	// adopt takes over the reference that came with the new object, so the device is released when
	// the test ends.
	auto device = IPtr<KpxExternalEffectManager>::adopt (FCast<KpxExternalEffectManager> (made));
	ASSERT_NE (device, nullptr);
	EXPECT_TRUE (device->isTypeOf ("PDevice"));
	EXPECT_STREQ (device->getClassName (), "KpxExternalEffectManager");
	EXPECT_TRUE (device->openPorts ());
	EXPECT_TRUE (device->reopenPorts ());
	EXPECT_TRUE (device->closePorts ());
	// The cast shows that the clone has the manager's own class and not just that of a base.
	auto copy = IPtr<CmObject>::adopt (device->clone ());
	EXPECT_NE (FCast<KpxExternalEffectManager> (copy.get ()), nullptr);
}

TEST (KpxExternalEffectManagerTest, AStoredTreeNamingTheManagerReadsBack)
{
	auto stored = IPtr<KpxExternalEffectManager>::adopt (new KpxExternalEffectManager);
	stored->setDisplayName (u"External Effects");
	FMemoryStream stream;
	{
		// The writer lives in a scope of its own, so it is gone before the stream is rewound and
		// read.
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (stored.get ()));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	auto read = IPtr<CmObject>::adopt (reader.readObject (nullptr));
	auto* manager = FCast<KpxExternalEffectManager> (read.get ());
	ASSERT_NE (manager, nullptr);
	EXPECT_EQ (manager->getDisplayName (), String (u"External Effects"));
}
