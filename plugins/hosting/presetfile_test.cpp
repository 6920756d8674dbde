/*
 * Checks the preset file format from both ends: what PresetFile writes is compared byte by byte,
 * then read back into fresh plug-in halves. Two small fake halves keep their state as plain
 * strings, so a test can see which bytes reached which call. The fixture holds both halves and a
 * memory stream that stands for the file; helpers copy its bytes out, patch them and put them
 * back. Later tests cover the read-only window stream, the meta information text and a check by
 * outside programs.
 */
#include "plugins/hosting/presetfile.h"

#include "core/iptr.h"
#include "plugins/sdk/kpxcomponent.h"
#include "plugins/sdk/kpxeditcontroller.h"
#include "storage/fmemorystream.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Four words whose hex digits all differ in place, so a swapped word or byte order would show in
// the 32-character text that the layout test expects.
constexpr FUID presetTestClass {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};

/** Reads everything the stream offers from its position on. */
std::string presetTestReadAll (IBStream* stream)
{
	std::string bytes;
	// The piece is just seven bytes, so most chunks need several reads: 15 bytes arrive as 7, 7
	// and 1, and a fourth read that gets 0 ends the loop. A stream that ignored the requested size
	// or its own position would give a wrong string here.
	char piece[7];
	int32 got = 0;
	while (stream->read (piece, (int32)sizeof (piece), &got) == kResultOk && got > 0)
		bytes.append (piece, (size_t)got);
	return bytes;
}

/** A component and a controller that keep their state as bytes. */
class PresetTestComponent : public Kpx::AudioEffect, public Kpx::IProgramDataAccess, public Kpx::IUnitData
{
public:
	// The two extra interfaces are tried first; anything else goes to AudioEffect, which passes
	// unknown IDs on to its own bases.
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IProgramDataAccess> (this, iid, obj) ||
		    Kpx::answerInterface<Kpx::IUnitData> (this, iid, obj))
			return kResultOk;
		return AudioEffect::queryInterface (iid, obj);
	}
	KPX_FOBJECT_FUNKNOWN
	tresult setState (IBStream* stream) override
	{
		state = presetTestReadAll (stream);
		// Counted even when the stream is empty, so a test can tell a load that was refused early
		// from one that delivered no bytes.
		setCalls++;
		return kResultOk;
	}
	tresult getState (IBStream* stream) override
	{
		int32 done = 0;
		return stream->write (state.data (), (int32)state.size (), &done);
	}
	tresult programDataSupported (int32) override { return kResultOk; }
	tresult getProgramData (int32, int32, IBStream* stream) override
	{
		int32 done = 0;
		return stream->write ("program", 7, &done);
	}
	tresult setProgramData (int32 listId, int32 index, IBStream* stream) override
	{
		// The stream is expected to hold the program's data alone; the list ID and the index come
		// as arguments and are kept for the test to compare.
		program = presetTestReadAll (stream);
		programList = listId;
		programIndex = index;
		return kResultOk;
	}
	tresult unitDataSupported (int32) override { return kResultOk; }
	tresult getUnitData (int32, IBStream* stream) override
	{
		int32 done = 0;
		return stream->write ("unit", 4, &done);
	}
	tresult setUnitData (int32 unitId, IBStream* stream) override
	{
		// Unit data lands in the same two fields as program data, with the unit ID in programList.
		// programIndex stays as it was, because a unit has no index.
		program = presetTestReadAll (stream);
		programList = unitId;
		return kResultOk;
	}
	std::string state, program;
	// The -1 values mean that no program or unit call has come yet.
	int32 programList = -1, programIndex = -1, setCalls = 0;
};

// Keeps the component's state apart from its own, so a test can see which of the two calls
// delivered which chunk.
class PresetTestController : public Kpx::EditController
{
public:
	tresult setComponentState (IBStream* stream) override
	{
		componentState = presetTestReadAll (stream);
		return kResultOk;
	}
	tresult setState (IBStream* stream) override
	{
		state = presetTestReadAll (stream);
		return kResultOk;
	}
	tresult getState (IBStream* stream) override
	{
		int32 done = 0;
		// An empty state succeeds without writing anything, which gives a controller chunk of size
		// 0 and not a failed save.
		return state.empty () ? kResultOk : stream->write (state.data (), (int32)state.size (), &done);
	}
	std::string state, componentState;
};

// Googletest builds a new fixture for each test, so the halves and the stream start fresh every
// time. adopt takes over the reference a new object starts with; sharing it instead would leave
// one reference too many.
struct PresetFileTest : ::testing::Test
{
	IPtr<PresetTestComponent> component = IPtr<PresetTestComponent>::adopt (new PresetTestComponent);
	IPtr<PresetTestController> controller = IPtr<PresetTestController>::adopt (new PresetTestController);
	IPtr<FMemoryStream> file = IPtr<FMemoryStream>::adopt (new FMemoryStream);

	std::string bytes () const { return std::string ((const char*)file->getData (), (size_t)file->getSize ()); }
	void setBytes (const std::string& data)
	{
		// A new stream replaces the old one, so no bytes of a longer earlier file remain behind
		// the new data. PresetFile objects made on the old stream must not be mixed with the new
		// one.
		file = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		file->writeRaw (data.data (), (int64)data.size ());
		file->seek (0, 0);
	}
	// Reads a little-endian number from its highest byte down. The bytes 30 00 00 00 (hex) give
	// 0x30, which is 48. The cast to unsigned char keeps a byte above 7F from filling the upper
	// bits with ones. A 4-byte value is not sign-extended.
	static int64 le (const std::string& data, size_t at, int32 count)
	{
		int64 value = 0;
		for (int32 i = count - 1; i >= 0; i--)
			value = (value << 8) | (unsigned char)data[at + (size_t)i];
		return value;
	}
	// The reverse of le, lowest byte first, overwriting in place; the string must already reach to
	// at + count. A value of -1 with a count of 8 stores eight FF bytes.
	static void putLe (std::string& data, size_t at, int64 value, int32 count)
	{
		for (int32 i = 0; i < count; i++)
			data[at + (size_t)i] = (char)(value >> (8 * i));
	}
};

} // namespace

TEST_F (PresetFileTest, SavesTheLayoutAndLoadsItBack)
{
	component->state = "component bytes";
	controller->state = "controller";
	std::string xml = writePresetMetaInfo ({});
	ASSERT_TRUE (PresetFile::saveToStream (file.get (), presetTestClass, component.get (), controller.get (), xml.c_str ()));

	std::string data = bytes ();
	// The header has 48 bytes: 4 for the file ID, 4 for the version, 32 for the class ID as text
	// and 8 for the offset of the list. Without this check the fixed offsets below could reach
	// past the end.
	ASSERT_GE (data.size (), 48u);
	EXPECT_EQ (data.substr (0, 4), "KPX3");
	EXPECT_EQ (le (data, 4, 4), 1);
	EXPECT_EQ (data.substr (8, 32), "11223344556677889" "9AABBCCDDEEFF00");
	size_t list = (size_t)le (data, 40, 8);
	// The list follows the chunks without a gap: the header, 15 bytes of component state, 10 bytes
	// of controller state, then the XML.
	ASSERT_EQ (list, 48 + 15 + 10 + xml.size ());
	EXPECT_EQ (data.substr (list, 4), "List");
	ASSERT_EQ (le (data, list + 4, 4), 3);
	const char* ids[] = {"Comp", "Cont", "Info"};
	int64 offsets[] = {48, 63, 73}, sizes[] = {15, 10, (int64)xml.size ()};
	for (int i = 0; i < 3; i++)
	{
		// The list starts with its 4-byte ID and a 4-byte count, then come entries of 20 bytes: ID
		// 4, offset 8, size 8. Entry 1 therefore begins at list + 28, its offset at list + 32 and
		// its size at list + 40.
		size_t at = list + 8 + 20 * (size_t)i;
		EXPECT_EQ (data.substr (at, 4), ids[i]);
		EXPECT_EQ (le (data, at + 4, 8), offsets[i]);
		EXPECT_EQ (le (data, at + 12, 8), sizes[i]);
	}
	EXPECT_EQ (data.size (), list + 8 + 60);
	EXPECT_EQ (data.substr (48, 15), "component bytes");

	auto other = IPtr<PresetTestComponent>::adopt (new PresetTestComponent);
	auto otherController = IPtr<PresetTestController>::adopt (new PresetTestController);
	// The stream is not rewound after saving, so loading has to find the header by itself. The
	// component's chunk is delivered twice, to the component and to the controller, before the
	// test compares the controller's own chunk.
	ASSERT_TRUE (PresetFile::loadFromStream (file.get (), presetTestClass, other.get (), otherController.get ()));
	EXPECT_EQ (other->state, "component bytes");
	EXPECT_EQ (otherController->componentState, "component bytes");
	EXPECT_EQ (otherController->state, "controller");

	// Another class is refused before the plug-in is touched.
	auto third = IPtr<PresetTestComponent>::adopt (new PresetTestComponent);
	EXPECT_FALSE (PresetFile::loadFromStream (file.get (), FUID (1, 2, 3, 4), third.get (), nullptr));
	EXPECT_EQ (third->setCalls, 0);
}

TEST_F (PresetFileTest, ControllerWithoutStateAndFileWithoutControllerChunk)
{
	component->state = "c";
	ASSERT_TRUE (PresetFile::saveToStream (file.get (), presetTestClass, component.get (), controller.get ()));
	PresetFile read (file.get ());
	ASSERT_TRUE (read.readEntryList ());
	const PresetFile::Entry* cont = read.findEntry (PresetFile::kControllerState);
	ASSERT_NE (cont, nullptr);
	// The entry exists although the controller wrote nothing: an empty state is recorded with size
	// 0, unlike a save without a controller, which is tested next.
	EXPECT_EQ (cont->size, 0);

	file = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	ASSERT_TRUE (PresetFile::saveToStream (file.get (), presetTestClass, component.get (), nullptr));
	auto restored = IPtr<PresetTestController>::adopt (new PresetTestController);
	// The marker shows that setState is not called: even a call with an empty stream would replace
	// it with an empty string. The component's state still arrives through setComponentState.
	restored->state = "untouched";
	ASSERT_TRUE (PresetFile::loadFromStream (file.get (), presetTestClass, component.get (), restored.get ()));
	EXPECT_EQ (restored->componentState, "c");
	EXPECT_EQ (restored->state, "untouched");
}

TEST_F (PresetFileTest, RefusesDuplicateChunksAndAFullTable)
{
	PresetFile write (file.get ());
	write.setClassId (presetTestClass);
	ASSERT_TRUE (write.writeFileHeader ());
	ASSERT_TRUE (write.writeComponentChunk (component.get ()));
	// The second component chunk is refused by its ID, though the data is the same.
	EXPECT_FALSE (write.writeComponentChunk (component.get ()));
	ASSERT_TRUE (write.writeMetaInfoChunk ("<a/>"));
	EXPECT_FALSE (write.writeMetaInfoChunk ("<b/>"));
	// Two chunks were accepted, and the two refused calls left no entry behind.
	EXPECT_EQ (write.getEntryCount (), 2);
}

TEST_F (PresetFileTest, ProgramChunksGoAfterExistingChunks)
{
	// A program chunk into an empty file writes the header and starts at 48.
	{
		PresetFile write (file.get ());
		write.setClassId (presetTestClass);
		// The cast picks the overload. The component has both the program and the unit interface,
		// so a plain pointer would fit either and the call would be ambiguous.
		ASSERT_TRUE (write.writeProgramChunk (static_cast<Kpx::IProgramDataAccess*> (component.get ()), 7, 2));
		ASSERT_TRUE (write.writeEntryList ());
		EXPECT_EQ (write.at (0).offset, 48);
		// Four bytes go in front of the 7 bytes of "program": the ID given to the call, which
		// comes back as programList when a chunk is applied.
		EXPECT_EQ (write.at (0).size, 4 + 7);
	}
	// Added to a file with chunks it neither rewrites the header over them
	// nor overwrites them.
	file = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	component->state = "state";
	PresetFile write (file.get ());
	write.setClassId (presetTestClass);
	ASSERT_TRUE (write.writeFileHeader ());
	ASSERT_TRUE (write.writeComponentChunk (component.get ()));
	ASSERT_TRUE (write.writeProgramChunk (static_cast<Kpx::IUnitData*> (component.get ()), 5));
	ASSERT_TRUE (write.writeEntryList ());
	EXPECT_EQ (write.at (1).offset, 48 + 5);
	EXPECT_EQ (bytes ().substr (48, 5), "state");

	PresetFile read (file.get ());
	ASSERT_TRUE (read.readEntryList ());
	// The chunk was stored with unit ID 5. Asking for 6 must fail, and asking for 5 must deliver
	// the data without the leading ID.
	int32 wrong = 6, right = 5;
	EXPECT_FALSE (read.applyProgramChunk (static_cast<Kpx::IUnitData*> (component.get ()), &wrong));
	ASSERT_TRUE (read.applyProgramChunk (static_cast<Kpx::IUnitData*> (component.get ()), &right));
	EXPECT_EQ (component->program, "unit");
	EXPECT_EQ (component->programList, 5);

	// From a source stream.
	auto source = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	// 20000 bytes are far more than the other chunks hold, so a copy that stopped after one piece
	// of a smaller buffer would show up in the comparison below.
	std::string big (20000, 'x');
	source->writeRaw (big.data (), (int64)big.size ());
	source->seek (0, 0);
	auto target = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	PresetFile copy (target.get ());
	copy.setClassId (presetTestClass);
	ASSERT_TRUE (copy.writeProgramChunk (source.get (), 9));
	ASSERT_TRUE (copy.writeEntryList ());
	PresetFile back (target.get ());
	ASSERT_TRUE (back.readEntryList ());
	// A null ID accepts whichever list ID the chunk carries, here 9. The index is not taken from
	// the file: the 3 given here is what setProgramData receives.
	ASSERT_TRUE (back.applyProgramChunk (static_cast<Kpx::IProgramDataAccess*> (component.get ()), nullptr, 3));
	EXPECT_EQ (component->program, big);
	EXPECT_EQ (component->programList, 9);
	EXPECT_EQ (component->programIndex, 3);
}

TEST_F (PresetFileTest, RewritingMetaInfoKeepsOneLastEntry)
{
	component->state = "abc";
	ASSERT_TRUE (PresetFile::saveToStream (file.get (), presetTestClass, component.get (), nullptr, "<first/>"));
	// First a longer text, then a shorter one, so the list has to move in both directions. Each
	// round opens the file anew and depends on the list offset that the round before stored in the
	// header.
	for (const char* text : {"<second-and-longer/>", "<x/>"})
	{
		PresetFile rewrite (file.get ());
		ASSERT_TRUE (rewrite.readEntryList ());
		// The last argument allows an existing chunk to be replaced; without it a second meta
		// chunk is refused.
		ASSERT_TRUE (rewrite.writeMetaInfoChunk (text, -1, true));
		ASSERT_TRUE (rewrite.writeEntryList ());
	}
	PresetFile read (file.get ());
	ASSERT_TRUE (read.readEntryList ());
	ASSERT_EQ (read.getEntryCount (), 2);
	EXPECT_EQ (std::memcmp (read.at (1).id, "Info", 4), 0);
	int32 size = 0;
	// Asked without a buffer, the call just reports the size; the second call then fills a string
	// of exactly that many bytes.
	ASSERT_TRUE (read.readMetaInfoChunk (nullptr, size));
	std::string text ((size_t)size, '\0');
	ASSERT_TRUE (read.readMetaInfoChunk (text.data (), size));
	EXPECT_EQ (text, "<x/>");
	std::string data = bytes ();
	size_t list = (size_t)le (data, 40, 8);
	// With the 3 state bytes at 48 and the XML right after them at 51, the four bytes of "<x/>"
	// put the list at 55.
	EXPECT_EQ (list, (size_t)(read.at (1).offset + read.at (1).size)); // list right after the chunk
}

TEST_F (PresetFileTest, RefusesCutAndLyingFiles)
{
	component->state = "0123456789";
	ASSERT_TRUE (PresetFile::saveToStream (file.get (), presetTestClass, component.get (), nullptr));
	const std::string good = bytes ();
	const size_t list = (size_t)le (good, 40, 8);
	// One patch of a good file: the byte position from the start of the file, the number to store
	// there and its width in bytes. The text names the case when a check fails.
	struct Case
	{
		const char* what;
		size_t at;
		int64 value;
		int32 width;
	};
	// The first entry begins at list + 8, so its offset lies at list + 12 and its size at list +
	// 20. The state has 10 bytes, which puts the list at 58; a size of 1000 from offset 48 would
	// end at 1048, far behind it.
	const Case cases[] = {
	    {"list offset inside the header", 40, 20, 8},
	    {"list offset past the end", 40, (int64)good.size () + 100, 8},
	    {"chunk inside the header", list + 12, 8, 8},
	    {"chunk past the list", list + 20, 1000, 8},
	    {"negative size", list + 20, -1, 8},
	    {"no entries", list + 4, 0, 4},
	};
	for (const Case& c : cases)
	{
		std::string data = good;
		putLe (data, c.at, c.value, c.width);
		setBytes (data);
		auto target = IPtr<PresetTestComponent>::adopt (new PresetTestComponent);
		EXPECT_FALSE (PresetFile::loadFromStream (file.get (), presetTestClass, target.get (), nullptr)) << c.what;
		// The result alone is not enough: the table has to be refused before any state reaches the
		// component.
		EXPECT_EQ (target->setCalls, 0) << c.what;
	}
	// Cut anywhere before the end of its list.
	for (size_t cut : {size_t (0), size_t (30), size_t (47), list, list + 10})
	{
		setBytes (good.substr (0, cut));
		PresetFile read (file.get ());
		EXPECT_FALSE (read.readEntryList ()) << cut;
	}
	// A repeated ID is a lie too.
	{
		std::string data = good.substr (0, list) + "List";
		// The length is given because the literal contains zero bytes; built from the pointer
		// alone, the string would end after the first byte.
		data += std::string ("\x02\0\0\0", 4);
		// Both entries are copies of the first one, so offset and size are valid and only the
		// repeated ID can be the reason for refusal. The header still points to the right place,
		// since everything before the list is unchanged.
		data += good.substr (list + 8, 20) + good.substr (list + 8, 20);
		setBytes (data);
		PresetFile read (file.get ());
		EXPECT_FALSE (read.readEntryList ());
	}
	// An ID text that is no hex leaves the class empty: loading fails.
	{
		std::string data = good;
		// The class ID text starts at byte 8, so this changes its third digit. The list does not
		// depend on the ID and is still read.
		data[10] = 'G';
		setBytes (data);
		PresetFile read (file.get ());
		ASSERT_TRUE (read.readEntryList ());
		EXPECT_FALSE (read.getClassId ().isValid ());
	}
}

TEST (ReadOnlyBStream, WindowReadsSeeksAndRefusesWrites)
{
	auto source = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	std::string data (300, 'a');
	// Each byte holds its own position, so a value read tells where it came from. From 256 on the
	// values start again at 0, which lies outside the window tested here.
	for (size_t i = 0; i < data.size (); i++)
		data[i] = (char)i;
	source->writeRaw (data.data (), (int64)data.size ());
	// The window covers bytes 100 to 199 of the source and counts its own positions from 0. It is
	// held by a plain pointer and given back with release below.
	auto* window = new ReadOnlyBStream (source.get (), 100, 100);
	int64 at = 0;
	ASSERT_EQ (window->seek (90, IBStream::kSeekSet, &at), kResultOk);
	char buffer[50];
	int32 got = 0;
	ASSERT_EQ (window->read (buffer, 50, &got), kResultOk);
	// From position 90 just 10 of the 50 bytes asked for remain, and the first is source byte 100
	// + 90.
	ASSERT_EQ (got, 10);
	EXPECT_EQ (buffer[0], (char)190);
	// Reading at the end succeeds with 0 bytes; a loop such as presetTestReadAll ends on that
	// count.
	EXPECT_EQ (window->read (buffer, 50, &got), kResultOk);
	EXPECT_EQ (got, 0);
	// Positions are kept within 0 and 100: 500 becomes 100, then 500 back from there becomes 0.
	// One before the end is 99, and an unknown seek mode leaves the position at 99.
	window->seek (500, IBStream::kSeekSet, &at);
	EXPECT_EQ (at, 100);
	window->seek (-500, IBStream::kSeekCur, &at);
	EXPECT_EQ (at, 0);
	window->seek (-1, IBStream::kSeekEnd, &at);
	EXPECT_EQ (at, 99);
	window->seek (3, 7, &at);
	EXPECT_EQ (at, 99);
	EXPECT_EQ (window->write ("x", 1, &got), kNotImplemented);
	EXPECT_EQ (got, 0);
	window->release ();

	auto* empty = new ReadOnlyBStream (nullptr, 0, 10);
	EXPECT_EQ (empty->read (buffer, 1, &got), 5);
	empty->release ();
}

TEST (PresetMetaInfo, WritesTheDocumentAndReadsItBack)
{
	std::vector<PresetMetaAttribute> in (6);
	in[0] = {"KPX3UnitTypePath", PresetMetaAttribute::kString, 0, 0, "program",
	         PresetMetaAttribute::kHidden | PresetMetaAttribute::kWriteProtected};
	in[1] = {"Count", PresetMetaAttribute::kInt, -42, 0, "", 0};
	in[2] = {"Gain", PresetMetaAttribute::kFloat, 0, 1.5, "", PresetMetaAttribute::kWriteProtected};
	// Quotes, angle brackets and the ampersand need escaping in an attribute, and the last
	// character takes two bytes in UTF-8; the text must come back unchanged.
	in[3] = {"Name", PresetMetaAttribute::kString, 0, 0, "A \"<b&c>\" \xC3\xA9", PresetMetaAttribute::kHidden};
	in[4] = {"Empty", PresetMetaAttribute::kString, 0, 0, "", 0};
	in[5] = {"FileName", PresetMetaAttribute::kString, 0, 0, "x.kpxpreset", PresetMetaAttribute::kNotStored};
	std::string xml = writePresetMetaInfo (in);
	EXPECT_EQ (xml.substr (0, 3), "\xEF\xBB\xBF");
	EXPECT_NE (xml.find ("\t<Attribute id=\"Gain\" value=\"1.5\" type=\"float\" flags=\"writeProtected\"/>\r\n"),
	           std::string::npos);
	EXPECT_EQ (xml.find ("Empty"), std::string::npos);
	EXPECT_EQ (xml.find ("FileName"), std::string::npos);

	std::vector<PresetMetaAttribute> out;
	ASSERT_TRUE (readPresetMetaInfo (xml.data (), xml.size (), out));
	// Six attributes go in and four come back: the empty string and the one marked as not stored
	// are left out of the text.
	ASSERT_EQ (out.size (), 4u);
	// Both flags are set here, hidden (1) and write protected (2).
	EXPECT_EQ (out[0].flags, 3);
	EXPECT_EQ (out[1].intValue, -42);
	EXPECT_DOUBLE_EQ (out[2].floatValue, 1.5);
	EXPECT_EQ (out[3].text, in[3].text);
	EXPECT_EQ (out[3].flags, 1);

	std::string empty = writePresetMetaInfo ({});
	EXPECT_EQ (empty, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<MetaInfo>\r\n</MetaInfo>\r\n");

	// Only "c" is kept. "a" has a value that is no integer, the next has no ID, "b" has an unknown
	// type, and the last is another element. An unknown flag word does not drop an attribute; it
	// counts as no flag.
	const char* odd = "<MetaInfo><Attribute id=\"a\" value=\"x\" type=\"int\"/><Attribute value=\"1\"/>"
	                  "<Attribute id=\"b\" value=\"2\" type=\"blob\"/><Attribute id=\"c\" value=\"3\" flags=\"odd\"/>"
	                  "<Other id=\"d\" value=\"4\"/></MetaInfo>";
	ASSERT_TRUE (readPresetMetaInfo (odd, std::strlen (odd), out));
	// out still held the four attributes from above, so the reader replaces the content and does
	// not append.
	ASSERT_EQ (out.size (), 1u);
	EXPECT_EQ (out[0].id, "c");
	EXPECT_EQ (out[0].flags, 0);
	// Another root element is refused, and so is a root that is never closed.
	EXPECT_FALSE (readPresetMetaInfo ("<Other/>", 8, out));
	EXPECT_FALSE (readPresetMetaInfo ("<MetaInfo>", 10, out));
}

// Checks what we write with independent readers: Python's struct for the
// layout and xmllint for the meta information.
TEST_F (PresetFileTest, IndependentReadersAgree)
{
	if (std::system ("python3 -c 'import struct' >/dev/null 2>&1") != 0)
		GTEST_SKIP () << "python3 not installed";
	vdtest::TempFolder folder;
	component->state = "independent";
	controller->state = "ctl";
	std::vector<PresetMetaAttribute> meta (1);
	meta[0] = {"PlugInName", PresetMetaAttribute::kString, 0, 0, "Gain & <Co>", PresetMetaAttribute::kWriteProtected};
	std::string xml = writePresetMetaInfo (meta);
	ASSERT_TRUE (PresetFile::saveToStream (file.get (), presetTestClass, component.get (), controller.get (), xml.c_str ()));
	std::string path = folder.file ("test.kpxpreset");
	// The temporary stream is closed at the end of the statement, so the file is complete before
	// Python opens it. Binary mode keeps the bytes as they are.
	std::ofstream (path, std::ios::binary) << bytes ();
	std::string script = folder.file ("check.py");
	// The script follows the header to the list and collects the chunks by ID. Each entry is cut
	// to 20 bytes, of which the last 16 are two signed 64-bit numbers. A failed assert ends Python
	// with a nonzero status, which the test sees; the Info chunk is written out for xmllint.
	std::ofstream (script) << "import struct,sys\n"
	                          "d=open(sys.argv[1],'rb').read()\n"
	                          "assert d[:4]==b'KPX3' and struct.unpack('<i',d[4:8])[0]==1\n"
	                          "assert d[8:40]==b'1122334455667788" "99AABBCCDDEEFF00'\n"
	                          "o=struct.unpack('<q',d[40:48])[0]\n"
	                          "assert d[o:o+4]==b'List'\n"
	                          "n=struct.unpack('<i',d[o+4:o+8])[0]\n"
	                          "c={}\n"
	                          "for i in range(n):\n"
	                          "  e=d[o+8+20*i:o+28+20*i]\n"
	                          "  off,size=struct.unpack('<qq',e[4:])\n"
	                          "  c[e[:4]]=d[off:off+size]\n"
	                          "assert c[b'Comp']==b'independent' and c[b'Cont']==b'ctl'\n"
	                          "open(sys.argv[2],'wb').write(c[b'Info'])\n";
	std::string info = folder.file ("info.xml");
	ASSERT_EQ (std::system (("python3 " + script + " " + path + " " + info).c_str ()), 0);
	// xmllint is optional: without it the test still counts, since the layout has been checked by
	// then.
	if (std::system ("command -v xmllint >/dev/null 2>&1") == 0)
	{
		EXPECT_EQ (std::system (("xmllint --noout " + info).c_str ()), 0);
	}
}
