/*
 * Tests the list of codec types through the hook's cache path, with no real module, and the
 * fixed-size file type record codecs fill in. The first test stores a type and flags under the
 * hook's keys, makes calls that must register nothing, then one that must add the type to both
 * lists. These lists belong to the process and keep what is added, so the test compares counts
 * with those at its start.
 */
#include "audioformats/files/audiocodectypes.h"

#include "audioformats/files/audiofile.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "objects/tarray.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "storage/pfiletyperecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

ModuleClassInfoW classInfo (const FUID& id, const char8* category)
{
	// Zeroed first and copied one byte short of the field, so the category ends in a NUL whatever
	// its length.
	ModuleClassInfoW info {};
	id.toBytes (info.cid);
	std::strncpy (info.category, category, sizeof (info.category) - 1);
	return info;
}

// Compares pointers: another registered type with the same extension would not count as found.
bool collected (FFileType* type, int32 include, int32 exclude)
{
	TArray<FFileType*> types;
	collectAudioFileTypes (types, include, exclude);
	for (int32 i = 0; i < types.count (); i++)
		if (types.at (i) == type)
			return true;
	return false;
}

} // namespace

// A module restored from its cache group names its codec's type and flags
// there: the type joins the audio file types without loading the module.
TEST (AudioCodecTypes, CachedCodecClassesRegisterTheirTypes)
{
	const FUID codecId {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
	const FUID otherId {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
	auto group = adoptPtr (new FDefaults ("Module"));
	group->setObject (APlugHandlerInitHook::makeKey (codecId, "FileType").text8 (),
	                  new FFileType (u"Crunch Audio", u"CRNC", u"crn", u"crn"));
	group->setInt (APlugHandlerInitHook::makeKey (codecId, "Flags").text8 (),
	               kCodecReadable | kCodecWritable | kCodecEncoded | kCodecRecordFormat);
	EXPECT_STREQ (APlugHandlerInitHook::makeKey (codecId, "Flags").text8 (), "112233445566778899AABBCCDDEEFF00_Flags");

	int32 codecs = getCodecFileTypeCount (), types = getAudioFileTypeCount ();
	APlugHandlerInitHook& hook = APlugHandlerInitHook::instance ();
	// Each call is stopped by a different check. The group holds keys for codecId, so the category
	// alone stops the first; the second has the right category but an ID without keys; the third
	// fails on its null module.
	hook.classRestored (nullptr, classInfo (codecId, "Audio Module Class"), 0, group.get ()); // other category
	hook.classRestored (nullptr, classInfo (otherId, "AudioFileHandler"), 1, group.get ());   // nothing cached
	hook.initFromFactory (nullptr, classInfo (codecId, "AudioFileHandler"), group.get ());    // no module
	EXPECT_EQ (getCodecFileTypeCount (), codecs);
	hook.classRestored (nullptr, classInfo (codecId, "AudioFileHandler"), 0, group.get ());
	ASSERT_EQ (getCodecFileTypeCount (), codecs + 1);
	EXPECT_EQ (getAudioFileTypeCount (), types + 1);

	FFileType* type = getCodecFileTypeAt (codecs);
	ASSERT_NE (type, nullptr);
	EXPECT_EQ (getAudioFileType (getAudioFileTypeCount () - 1), type); // appended, never preferred
	EXPECT_EQ (type->getDescription (), ConstString (u"Crunch Audio"));
	// These are the codec's own flags, not the registry's: the audio file types hold 14 for the
	// same type.
	EXPECT_EQ (getCodecFileTypeFlags (*type), 0x36);
	// Just the short extension is set, so it alone must be enough for a match.
	FFileType probe (u"", nullptr, u"crn", nullptr);
	ASSERT_NE (findCodecFileType (probe), nullptr);
	EXPECT_EQ (findCodecFileType (probe)->classId, codecId);
	FFileType copy;
	int32 flags = 0;
	EXPECT_TRUE (getCodecFileTypeInfo (codecs, copy, flags));
	EXPECT_TRUE (copy.matches (*type));
	EXPECT_FALSE (getCodecFileTypeInfo (codecs + 1, copy, flags));
	EXPECT_EQ (getCodecFileTypeFlags (FFileType (u"", nullptr, u"zzz", nullptr)), 0);

	// Registry flags: readable, writable and encoded (2, 4, 8) of the codec's bits.
	EXPECT_TRUE (collected (type, 2, 0));
	EXPECT_TRUE (collected (type, 4, 0));
	// An excluded bit outweighs an included one: the type has 4, but also 8.
	EXPECT_FALSE (collected (type, 4, 8));
	EXPECT_FALSE (collected (type, 1, 0));

	// Without the codec handler a file of the type has no handler.
	auto path = adoptPtr (new FNPath (u"/tmp/loop.crn", FPath::kFile));
	// With probing off, the path's file type has to match a registered type.
	EXPECT_TRUE (isAudioFilePath (path.get (), false));
	auto file = adoptPtr (new AudioFile (path.get ()));
	// 1 stands for a file without a handler; the type is known, but its factory made none.
	EXPECT_EQ (file->getUsability (), 1);
}

TEST (AudioCodecTypes, FileTypeSpecsStayInsideTheirFields)
{
	PFileTypeSpec spec (int32 (0x4F474756), "OGGVORBISX", "A description that is far longer than the sixty-four bytes "
	                                                  "the record keeps");
	// The field takes 8 bytes, so seven characters and the NUL remain of the ten given.
	EXPECT_STREQ (spec.extension, "OGGVORB");
	EXPECT_EQ (std::strlen (spec.description), 63u);
	FFileType type;
	spec.toFileType (type);
	EXPECT_EQ (type.getTypeCode (), 0x4F474756u);
	// The extension comes back in lower case.
	EXPECT_EQ (type.getShortExtension (), ConstString (u"oggvorb"));
	EXPECT_TRUE (type.getLongExtension ().isEmpty ());

	// A record from outside without its NULs is read only within its fields.
	PFileTypeSpec raw;
	// Both fields are filled to the last byte, so the lengths read back must be the field sizes, 8
	// and 64.
	std::memset (raw.extension, 'A', sizeof (raw.extension));
	std::memset (raw.description, 'A', sizeof (raw.description));
	raw.toFileType (type);
	EXPECT_EQ (type.getShortExtension ().length (), 8);
	EXPECT_EQ (type.getDescription ().length (), 64);
	// Null texts are allowed and give empty fields.
	PFileTypeSpec empty (0, nullptr, nullptr);
	EXPECT_STREQ (empty.extension, "");
}
