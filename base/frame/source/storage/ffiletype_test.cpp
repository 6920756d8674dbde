/*
 * Checks file types through their public interface: packing and lower-casing, matching, the
 * registries, and the archive, attribute and record forms. Most tests walk a table of cases and
 * name the current one with SCOPED_TRACE, so a failure shows which row broke. The stored forms are
 * compared with exact bytes, names or field contents and then, for archives and attributes, loaded
 * back. Targets often start with old values so that it shows whether loading clears or keeps them.
 */
#include "storage/ffiletype.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fpath.h"
#include "storage/fmemorystream.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the text into a std::u16string so that the expectations compare characters rather than
// pointers. The cast is there because the getters return const references and text16 is called on
// a non-const object.
std::u16string typeText16 (const FString& text)
{
	return std::u16string (const_cast<FString&> (text).text16 ());
}

} // namespace

TEST (FFileType, PacksTheTypeCodeAndLowerCasesTheVocabulary)
{
	struct Case
	{
		const char16* code;
		uint32 expected;
	};
	// Short, empty and null codes are filled up with zero bytes, and of "WAVEX" only the first
	// four characters count: 57 41 56 45.
	const Case cases[] = {{u"TEXT", 0x54455854u}, {u"ab", 0x61620000u}, {u"", 0}, {nullptr, 0}, {u"WAVEX", 0x57415645u}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.expected);
		EXPECT_EQ (FFileType (nullptr, c.code, nullptr, nullptr).getTypeCode (), c.expected);
	}

	// The mixed case in the inputs shows which fields are lower-cased; the description must come
	// back unchanged.
	FFileType wave (u"Wave File", u"WAVE", u"WAV", u"Wave", u"Audio/X-Wav", u"Com.Example.Wave");
	EXPECT_EQ (typeText16 (wave.getShortExtension ()), u"wav");
	EXPECT_EQ (typeText16 (wave.getLongExtension ()), u"wave");
	EXPECT_EQ (typeText16 (wave.getMimeType ()), u"audio/x-wav");
	EXPECT_EQ (typeText16 (wave.getTypeIdentifier ()), u"com.example.wave");
	EXPECT_EQ (typeText16 (wave.getDescription ()), u"Wave File");
	// Setting a field later must lower-case it just as the constructor does.
	wave.setShortExtension (u"AIF");
	EXPECT_EQ (typeText16 (wave.getShortExtension ()), u"aif");

	FFileType copy (wave);
	EXPECT_EQ (typeText16 (copy.getMimeType ()), u"audio/x-wav");
	// Clearing works on the copy, whose fields were filled a moment before, so isSet really has to
	// change from true to false.
	copy.clear ();
	EXPECT_FALSE (copy.isSet ());
	EXPECT_TRUE (FFileType (0x41424344u).isSet ());
}

TEST (FFileType, MatchesOnAnyFieldBothHave)
{
	struct Case
	{
		const char* name;
		FFileType a;
		FFileType b;
		bool expected;
	};
	// Each row isolates one rule. In "only MIME" the descriptions and both extensions differ, yet
	// one shared field is enough; in "type identifier" the two differ only in case, which
	// construction removes. Equal descriptions and two empty types must not match.
	const Case cases[] = {
	    {"long extension", FFileType (nullptr, nullptr, u"WAV", u"Wave"), FFileType (nullptr, nullptr, nullptr, u"wave"), true},
	    {"only MIME", FFileType (u"A", nullptr, u"a", u"a", u"text/x"), FFileType (u"B", nullptr, u"b", u"b", u"text/x"), true},
	    {"type identifier", FFileType (nullptr, nullptr, nullptr, nullptr, nullptr, u"x.y"), FFileType (nullptr, nullptr, nullptr, nullptr, nullptr, u"X.Y"), true},
	    {"type code", FFileType (0x41424344u), FFileType (0x41424344u), true},
	    {"other type code", FFileType (0x41424344u), FFileType (0x41424345u), false},
	    {"two empty types", FFileType (), FFileType (), false},
	    {"description only", FFileType (u"Same", nullptr, nullptr, nullptr), FFileType (u"Same", nullptr, nullptr, nullptr), false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		EXPECT_EQ (c.a.matches (c.b), c.expected);
		// Asked in both directions because matching has to be symmetric; isEqual must give the
		// same answer through the base class pointer.
		EXPECT_EQ (c.b.matches (c.a), c.expected);
		EXPECT_EQ (c.a.isEqual (&c.b), c.expected);
	}
}

TEST (FFileType, RegistryFindsByExtensionAndDetectsFromContent)
{
	// Static because the registry keeps the bare pointer for the rest of the process. It also lets
	// the detector below use the type and the counter without a capture, which a lambda needs in
	// order to convert to a plain function pointer.
	static FFileType probeType (u"Probe File", u"PRB!", u"prbx", u"probex", u"application/x-probe");
	static int calls = 0;
	// The registry has no removal: the type and its detector are registered
	// once a process (a repeated run would find them already there).
	static const bool registered = [] {
		// Stands inside the one-time initialiser because it holds only before the first
		// registration.
		EXPECT_EQ (FFileType::findByExtension (u"PRBX"), nullptr);
		FFileType::registerFileType (&probeType);
		FFileType::registerContentDetector ([] (const uint8* bytes, int32 count) -> FFileType* {
			calls++;
			// The count is tested first, so fewer than four bytes are never compared.
			return count >= 4 && std::memcmp (bytes, "PRB!", 4) == 0 ? &probeType : nullptr;
		});
		return true;
	}();
	EXPECT_TRUE (registered);
	// The three hits come through the short extension, the long extension and the MIME type.
	// "PRBX" also shows that the text searched for is lower-cased.
	EXPECT_EQ (FFileType::findByExtension (u"PRBX"), &probeType);
	EXPECT_EQ (FFileType::findByExtension (u"probex"), &probeType);
	EXPECT_EQ (FFileType::findByExtension (u"application/x-probe"), &probeType);
	EXPECT_EQ (FFileType::findByExtension (u"nothing-like-it"), nullptr);

	FMemoryStream stream;
	// The mark begins at offset 4 of these 12 bytes. Detection from there must see "PRB!" first,
	// which shows that it reads from the current position and not from the start, and it must
	// leave the position at 4.
	stream.writeBytes ("headPRB!tail", 12);
	stream.seek (4, 0);
	EXPECT_EQ (FFileType::detectFromContent (&stream), &probeType);
	EXPECT_EQ (stream.tell (), 4);
	stream.seek (0, 0);
	// From offset 0 the bytes begin with "head", so the detector is asked but declines.
	EXPECT_EQ (FFileType::detectFromContent (&stream), nullptr);

	const int before = calls;
	// Offset 12 is the end of the stream: the read yields no bytes, and detectFromContent returns
	// before its loop over the detectors.
	stream.seek (12, 0);
	EXPECT_EQ (FFileType::detectFromContent (&stream), nullptr);
	EXPECT_EQ (stream.tell (), 12);
	EXPECT_EQ (calls, before); // nothing read: no detector asked
}

TEST (FFileType, TextFileTypeAndRegistration)
{
	const FFileType& text = FFileType::textFileType ();
	// Two calls must give the same object, not equal copies.
	EXPECT_EQ (&text, &FFileType::textFileType ());
	// The same number as 0x54455854, the packed form of "TEXT".
	EXPECT_EQ (text.getTypeCode (), 1413830740u);
	EXPECT_EQ (typeText16 (text.getMimeType ()), u"text/plain");
	EXPECT_EQ (typeText16 (text.getDescription ()), u"Text File");

	// Creating the object by name works only if the class is registered with the factory. The
	// caller owns the result and releases it at the end.
	FObject* created = ClassFactory::instance ()->createObject ("FFileType");
	ASSERT_NE (created, nullptr);
	EXPECT_TRUE (created->isTypeOf ("CmObject", true));
	created->release ();
}

// Body: int32 type code, short extension, long extension, description (archive strings).
TEST (FFileType, ArchiveBodyIsPinnedAndDropsMimeAndIdentifier)
{
	// The MIME type and identifier are set so that the byte comparison would reveal them if they
	// were written.
	FFileType type (u"Tx", u"TEXT", u"t", u"tx", u"text/plain", u"a.b");
	struct Case
	{
		int16 order;
		std::vector<uint8> expected;
	};
	// The two rows differ only in the type code and the string lengths, whose four bytes are
	// reversed; the text bytes keep their order. Each row is 33 bytes long: 4 for the code, then 4
	// + 5, 4 + 6 and 4 + 6 for the strings.
	const Case cases[] = {
	    {kBigEndian, {0x54, 0x45, 0x58, 0x54, 0, 0, 0, 5, 't', 0, 0xEF, 0xBB, 0xBF, 0, 0, 0, 6, 't', 'x', 0, 0xEF, 0xBB, 0xBF,
	                  0, 0, 0, 6, 'T', 'x', 0, 0xEF, 0xBB, 0xBF}},
	    {kLittleEndian, {0x54, 0x58, 0x45, 0x54, 5, 0, 0, 0, 't', 0, 0xEF, 0xBB, 0xBF, 6, 0, 0, 0, 't', 'x', 0, 0xEF, 0xBB, 0xBF,
	                     6, 0, 0, 0, 'T', 'x', 0, 0xEF, 0xBB, 0xBF}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.order);
		EXPECT_EQ (vdtest::storeBody (type, c.order), c.expected);
		// Starts with an old MIME type and identifier, which loading must clear.
		FFileType loaded (nullptr, nullptr, nullptr, nullptr, u"old/mime", u"old.id");
		ASSERT_TRUE (vdtest::loadBody (loaded, c.expected, c.order));
		EXPECT_EQ (loaded.getTypeCode (), type.getTypeCode ());
		EXPECT_EQ (typeText16 (loaded.getShortExtension ()), u"t");
		EXPECT_EQ (typeText16 (loaded.getLongExtension ()), u"tx");
		EXPECT_EQ (typeText16 (loaded.getDescription ()), u"Tx");
		EXPECT_TRUE (loaded.getMimeType ().isEmpty ());
		EXPECT_TRUE (loaded.getTypeIdentifier ().isEmpty ());
	}

	// A description the format cannot carry makes the store fail.
	std::u16string longText (60000, u'd');
	FFileType unstorable (longText.c_str (), nullptr, u"x", nullptr);
	// Starts as true, so a false at the end can only come from the store.
	bool ok = true;
	vdtest::storeBody (unstorable, kLittleEndian, &ok);
	EXPECT_FALSE (ok);
}

// Attribute form: "MacType" when set, "DosType", "UnixType" and "Name" when
// not empty; MIME type and type identifier are not stored.
TEST (FFileType, AttributeFormStoresWhatIsSet)
{
	const struct Case
	{
		const char* name;
		FFileType type;
		std::vector<const char*> stored;
	} cases[] = {
	    {"everything", FFileType (u"Wave File", u"WAVE", u"wav", u"wave", u"audio/wav", u"org.wave"),
	     {"MacType", "DosType", "UnixType", "Name"}},
	    {"type code with the top bit", FFileType (nullptr, u"\u00FFabc", nullptr, nullptr), {"MacType"}},
	    {"description only", FFileType (u"Notes", nullptr, nullptr, nullptr), {"Name"}},
	    {"empty", FFileType (), {}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		// A copy, because storeAttributes is not const and the table is.
		FFileType type (c.type);
		IPtr<FAttributes> set = adoptPtr (new FAttributes);
		ASSERT_TRUE (type.storeAttributes (*set));
		// The exact count catches an attribute too many, such as a stored MIME type. It is an
		// ASSERT so that the loop below does not ask for entries that do not exist.
		ASSERT_EQ (set->countAttributes (), static_cast<int32> (c.stored.size ()));
		for (size_t i = 0; i < c.stored.size (); i++)
			EXPECT_STREQ (set->getAttributeName (static_cast<int32> (i)), c.stored[i]);

		// Loading into an empty type has to restore what was stored. The row with the top bit set
		// checks that the code survives the way through a signed integer.
		FFileType loaded;
		ASSERT_TRUE (loaded.loadAttributes (*set));
		EXPECT_EQ (loaded.getTypeCode (), type.getTypeCode ());
		EXPECT_EQ (typeText16 (loaded.getShortExtension ()), typeText16 (type.getShortExtension ()));
		EXPECT_EQ (typeText16 (loaded.getLongExtension ()), typeText16 (type.getLongExtension ()));
		EXPECT_EQ (typeText16 (loaded.getDescription ()), typeText16 (type.getDescription ()));
		EXPECT_TRUE (loaded.getMimeType ().isEmpty ());
	}
}

TEST (FFileType, AttributeLoadKeepsWhatIsAbsentAndLowerCases)
{
	FFileType type (u"Wave File", u"WAVE", u"wav", u"wave", u"audio/wav");
	IPtr<FAttributes> set = adoptPtr (new FAttributes);
	// The set is still empty, so nothing may change.
	ASSERT_TRUE (type.loadAttributes (*set));
	EXPECT_EQ (type.getTypeCode (), FFileType::packTypeCode (u"WAVE"));
	EXPECT_EQ (typeText16 (type.getShortExtension ()), u"wav");
	EXPECT_EQ (typeText16 (type.getDescription ()), u"Wave File");
	EXPECT_EQ (typeText16 (type.getMimeType ()), u"audio/wav");

	// Texts are stored once in 8-bit and once in 16-bit form, and both must be found and
	// lower-cased.
	set->setText8 ("DosType", "AIF");
	set->setText16 ("UnixType", u"AIFF");
	set->setInt ("Name", 3); // not a text: kept
	set->setText8 ("MacType", "0"); // a text that reads as a number
	ASSERT_TRUE (type.loadAttributes (*set));
	// The attribute is present and reads as 0, so it replaces the old code; only an absent one
	// would have kept it.
	EXPECT_EQ (type.getTypeCode (), 0u);
	EXPECT_EQ (typeText16 (type.getShortExtension ()), u"aif");
	EXPECT_EQ (typeText16 (type.getLongExtension ()), u"aiff");
	EXPECT_EQ (typeText16 (type.getDescription ()), u"Wave File");
}

// The record paths hand across their interface: code, short extension and
// description, cut to their fields.
TEST (FFileType, FileTypeInfoRecord)
{
	const struct Case
	{
		const char* name;
		FFileType type;
		const char* extension;
		const char* description;
	} cases[] = {
	    {"fits", FFileType (u"Wave File", u"WAVE", u"wav", u"wave", u"audio/wav"), "wav", "Wave File"},
	    {"cut", FFileType (std::u16string (70, u'd').c_str (), nullptr, u"abcdefghij", nullptr), "abcdefg",
	     "ddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"},
	    {"empty", FFileType (), "", ""},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		FileTypeInfo info;
		// Filled with a non-zero byte so that missing terminators or untouched fields show up. In
		// the "cut" row 70 characters become 63 and "abcdefghij" becomes "abcdefg", each leaving
		// room for the final 0.
		std::memset (&info, 0x7F, sizeof (info));
		c.type.toFileTypeInfo (info);
		EXPECT_EQ (info.typeCode, c.type.getTypeCode ());
		EXPECT_STREQ (info.shortExtension, c.extension);
		EXPECT_STREQ (info.description, c.description);
	}

	// Back: the extension lower-cased, the fields the record lacks cleared;
	// fields that fill their whole array without a terminator end there.
	FileTypeInfo info {};
	info.typeCode = 0x41494646;
	// Eight bytes without a terminator fill the whole field, and all eight must come back. The six
	// bytes of "Audio" include its terminator.
	std::memcpy (info.shortExtension, "AIFFAIFF", 8);
	std::memcpy (info.description, "Audio", 6);
	// Each field has an old value, so those the record lacks are seen to be cleared rather than
	// merely empty from the start.
	FFileType type (u"old", u"OLD", u"old", u"old", u"old/old", u"old.id");
	type.fromFileTypeInfo (info);
	EXPECT_EQ (type.getTypeCode (), 0x41494646u);
	EXPECT_EQ (typeText16 (type.getShortExtension ()), u"aiffaiff");
	EXPECT_EQ (typeText16 (type.getDescription ()), u"Audio");
	EXPECT_TRUE (type.getLongExtension ().isEmpty ());
	EXPECT_TRUE (type.getMimeType ().isEmpty ());
	EXPECT_TRUE (type.getTypeIdentifier ().isEmpty ());
}
