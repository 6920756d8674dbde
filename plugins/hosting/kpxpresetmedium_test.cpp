/*
 * Builds small preset files in the test's own folder, opens them as media and compares attributes,
 * flags and file bytes with what went in. The fixture writes the files and turns attributes into
 * plain strings and numbers, so most checks are one line. Changes are checked by opening the file
 * a second time, which shows what reached the disk and not what the first medium still holds. The
 * tests count on the class vdtestfx::gainId being registered and on FUID (1, 2, 3, 4) being
 * unknown.
 */
#include "plugins/hosting/kpxpresetmedium.h"

#include "plugins/hosting/plugintestsupport.h"
#include "plugins/hosting/presetfile.h"

#include "components/fcomponentregistry.h"
#include "core/fstring.h"
#include "core/fvariant.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "vdtest/chunklister.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct PresetMediumTest : plugtest::ModuleTest
{
	/** A preset file of the class with an optional program chunk and "Info"
	 * document; its bytes, cut to keep when keep is not negative. */
	std::filesystem::path writePreset (const char* name, const FUID& id, bool program, const std::string& info,
	                                   int64 keep = -1)
	{
		// Built in memory first, so that the file can be cut at any byte. The order counts: class
		// ID before the header, then the chunks, and the entry list once all chunks are there.
		FMemoryStream bytes;
		PresetFile file (&bytes);
		file.setClassId (id);
		EXPECT_TRUE (file.writeFileHeader ());
		if (program)
		{
			FMemoryStream data;
			data.writeInt32 (7);
			// Writing the number left the position behind it; the chunk's data has to be read from
			// the start.
			data.rewind ();
			EXPECT_TRUE (file.writeProgramChunk (&data, 1));
		}
		// An empty document means no "Info" chunk at all, not an empty one.
		if (!info.empty ())
		{
			EXPECT_TRUE (file.writeMetaInfoChunk (info.data (), (int32)info.size ()));
		}
		EXPECT_TRUE (file.writeEntryList ());
		std::filesystem::path where = scope.root () / name;
		std::ofstream out (where, std::ios::binary);
		// keep is not checked against the size, so it must not be larger than the whole preset. 0
		// gives an empty file. The stream closes on return, before a caller opens the path.
		out.write ((const char*)bytes.getData (), keep >= 0 ? keep : bytes.getSize ());
		return where;
	}
	// The path may live on the stack because the medium makes its own copy of it.
	static IPtr<KpxPresetMedium> open (const std::filesystem::path& where)
	{
		FNPath path (String (where.string ().c_str ()).text16 (), FPath::kFile);
		return adoptPtr (new KpxPresetMedium (&path));
	}
	// Takes both kinds of string, since "MediaType" is set as 8-bit text and the document's texts
	// as 16-bit. The two markers in angle brackets keep a missing attribute apart from one that is
	// a number or an object.
	static std::string text (KpxPresetMedium& medium, const char8* name)
	{
		FVariant value;
		if (medium.getAttributes ().get (name, &value) != 0)
			return "<none>";
		std::string out = "<not text>";
		if (value.kind () == FVariant::kString8)
			out = value.string8;
		else if (value.kind () == FVariant::kString16)
			out = String (value.string16).text8 ();
		value.clear ();
		return out;
	}
	static int32 flags (KpxPresetMedium& medium, const char8* name)
	{
		// Stays -1 if no flags are delivered, a value that no set of flags used here has.
		int32 out = -1;
		medium.getAttributes ().getFlags (name, &out);
		return out;
	}
	static const std::string& info ()
	{
		// Each entry covers one case: a whole number without flags, a float with a comma and the
		// hidden flag, a write protected text, and an empty text that must not become an
		// attribute. It starts with the UTF-8 byte order mark.
		static const std::string document =
		    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<MetaInfo>\r\n"
		    "\t<Attribute id=\"Rating\" value=\"4\" type=\"int\" flags=\"\"/>\r\n"
		    "\t<Attribute id=\"Mix\" value=\"2,5\" type=\"float\" flags=\"hidden\"/>\r\n"
		    "\t<Attribute id=\"Style\" value=\"Warm\" type=\"string\" flags=\"writeProtected\"/>\r\n"
		    "\t<Attribute id=\"Empty\" value=\"\" type=\"string\" flags=\"\"/>\r\n"
		    "</MetaInfo>\r\n";
		return document;
	}
};

} // namespace

TEST_F (PresetMediumTest, AMediumDescribesThePresetItsPluginAndItsInfo)
{
	IPtr<KpxPresetMedium> medium = open (writePreset ("Warm.kpxpreset", vdtestfx::gainId, true, info ()));
	ASSERT_TRUE (medium->isFileRead ());
	EXPECT_TRUE (medium->isPluginKnown ());
	EXPECT_EQ (medium->getClassId (), vdtestfx::gainId);
	// The expected name comes from the registry, so the test does not depend on how the plug-in is
	// called.
	FComponentDescription* description = FComponentRegistry::instance ()->findById (vdtestfx::gainId.toTUID ());
	ASSERT_NE (description, nullptr);
	char digits[FUID::kStringSize];
	vdtestfx::gainId.toString (digits);
	struct Case
	{
		const char8* name;
		std::string value;
		// 2 is write protected, 3 is hidden and write protected (1 + 2), 8 is transient.
		int32 flags;
	} cases[] = {
	    {"MediaType", "KpxPreset", 2},
	    {"KPX3UnitTypePath", "program", 3},
	    {"KPX3UniqueID", digits, 3},
	    {"PlugInName", String (description->getName ()).text8 (), 2},
	    {"FileName", "Warm.kpxpreset", 8},
	    {"Style", "Warm", 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		EXPECT_EQ (text (*medium, c.name), c.value);
		EXPECT_EQ (flags (*medium, c.name), c.flags);
	}
	FVariant value;
	ASSERT_EQ (medium->getAttributes ().get ("Rating", &value), 0);
	EXPECT_EQ (value.intValue, 4);
	ASSERT_EQ (medium->getAttributes ().get ("Mix", &value), 0);
	EXPECT_DOUBLE_EQ (value.floatValue, 2.5); // a comma read as the point
	EXPECT_EQ (flags (*medium, "Mix"), 1);
	// readFile skips texts of length zero, so the entry leaves no trace in the set.
	EXPECT_FALSE (medium->getAttributes ().has ("Empty"));
	EXPECT_TRUE (medium->getAttributes ().has ("FilePath"));
	EXPECT_TRUE (medium->isWritable ());

	// Not installed: its ID and unit type, nothing of a plug-in.
	IPtr<KpxPresetMedium> foreign = open (writePreset ("Foreign.kpxpreset", FUID (1, 2, 3, 4), true, ""));
	ASSERT_TRUE (foreign->isFileRead ());
	EXPECT_FALSE (foreign->isPluginKnown ());
	EXPECT_TRUE (foreign->getAttributes ().has ("KPX3UniqueID"));
	EXPECT_TRUE (foreign->getAttributes ().has ("KPX3UnitTypePath"));
	EXPECT_FALSE (foreign->getAttributes ().has ("PlugInName"));

	// Cut files and missing files: only what the path says.
	for (int64 keep : {int64 (0), int64 (20), int64 (60)})
	{
		SCOPED_TRACE (keep);
		// The same name on each pass: opening the output stream empties the file, so nothing of
		// the longer or shorter cut before it remains.
		IPtr<KpxPresetMedium> cut = open (writePreset ("Cut.kpxpreset", vdtestfx::gainId, true, info (), keep));
		EXPECT_FALSE (cut->isFileRead ());
		EXPECT_EQ (cut->getAttributes ().count (), 2); // "MediaType", "FilePath"
		// Writing reads the file again and gives up before it replaces anything.
		EXPECT_FALSE (cut->writeMetadataChunks ());
	}
	IPtr<KpxPresetMedium> missing = open (scope.root () / "None.kpxpreset");
	EXPECT_FALSE (missing->isFileRead ());
	// Asking must not create the file: opening for reading and writing fails when there is none.
	EXPECT_FALSE (missing->isWritable ());
	auto none = adoptPtr (new KpxPresetMedium);
	// Without a path only "MediaType" is set.
	EXPECT_EQ (none->getAttributes ().count (), 1);
	EXPECT_FALSE (none->writeMetadataChunks ());
}

TEST_F (PresetMediumTest, ChangedAttributesAreWrittenBackWithoutTheTransientOnes)
{
	std::filesystem::path where = writePreset ("Back.kpxpreset", vdtestfx::gainId, true, info ());
	// Compared at the end of the write: the document gains the two new attributes and those that
	// describe the plug-in, and loses only the empty one, so the file has to grow.
	const auto before = std::filesystem::file_size (where);
	IPtr<KpxPresetMedium> medium = open (where);
	// Quotation marks and an ampersand must be escaped in XML, so this text shows whether they
	// survive the way out and back.
	medium->getAttributes ().set ("Comment", FVariant (u"Bright \"room\" & hall"), 0);
	medium->getAttributes ().set ("Gain", FVariant (2.0), 0);
	ASSERT_TRUE (medium->writeMetadataChunks ());
	// The new contents are first written beside the preset; no file with either of these endings
	// may be left once they have taken its place.
	EXPECT_FALSE (std::filesystem::exists (where.string () + ".writing"));
	EXPECT_FALSE (std::filesystem::exists (where.string () + ".tmp"));

	IPtr<KpxPresetMedium> again = open (where);
	ASSERT_TRUE (again->isFileRead ());
	EXPECT_EQ (text (*again, "Comment"), "Bright \"room\" & hall");
	FVariant value;
	ASSERT_EQ (again->getAttributes ().get ("Gain", &value), 0);
	EXPECT_DOUBLE_EQ (value.floatValue, 2.0);
	EXPECT_EQ (text (*again, "Style"), "Warm");
	EXPECT_TRUE (again->getAttributes ().has ("KPX3UnitTypePath")); // the program chunk stays

	// The document in the file: no transient attribute, "2.0" for the float.
	std::ifstream in (where, std::ios::binary);
	// The extra parentheses around the first iterator keep this from being parsed as the
	// declaration of a function.
	std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
	EXPECT_EQ (bytes.find ("FileName"), std::string::npos);
	EXPECT_EQ (bytes.find ("FilePath"), std::string::npos);
	EXPECT_NE (bytes.find ("value=\"2.0\""), std::string::npos);
	EXPECT_GT (bytes.size (), before);

	// An "Info" chunk before other chunks cannot be rewritten: the file stays.
	FMemoryStream odd;
	// Built by hand because writePreset puts the "Info" chunk last; here the program chunk follows
	// it.
	PresetFile file (&odd);
	file.setClassId (vdtestfx::gainId);
	ASSERT_TRUE (file.writeFileHeader ());
	ASSERT_TRUE (file.writeMetaInfoChunk (info ().data (), (int32)info ().size ()));
	FMemoryStream data;
	data.writeInt32 (7);
	data.rewind ();
	ASSERT_TRUE (file.writeProgramChunk (&data, 1));
	ASSERT_TRUE (file.writeEntryList ());
	std::filesystem::path oddPath = scope.root () / "Odd.kpxpreset";
	{
		// The block closes the stream, so all bytes are in the file before the medium reads it.
		std::ofstream out (oddPath, std::ios::binary);
		out.write ((const char*)odd.getData (), odd.getSize ());
	}
	IPtr<KpxPresetMedium> blocked = open (oddPath);
	// Reading needs only the entry list, so the order of the chunks does not matter to it; only
	// the rewrite is refused.
	ASSERT_TRUE (blocked->isFileRead ());
	EXPECT_FALSE (blocked->writeMetadataChunks ());
	EXPECT_EQ ((int64)std::filesystem::file_size (oddPath), odd.getSize ());
}

TEST_F (PresetMediumTest, PresetPathsConvertToMedia)
{
	std::filesystem::path where = writePreset ("Conv.kpxpreset", vdtestfx::gainId, true, "");
	auto converter = adoptPtr (new PathToKpxPresetMedium);
	auto preset = adoptPtr (new FNPath (String (where.string ().c_str ()).text16 (), FPath::kFile));
	// This file is never created. The answer rests on the path's file type, so it need not exist.
	auto other = adoptPtr (new FNPath (String ((scope.root () / "notes.txt").string ().c_str ()).text16 (), FPath::kFile));
	FUnknown* presetFace = static_cast<CmObject*> (preset.get ());
	FUnknown* otherFace = static_cast<CmObject*> (other.get ());
	struct Case
	{
		FUnknown* object;
		const char* className;
		int32 answer;
	} cases[] = {
	    {presetFace, "KpxPresetMedium", 0},
	    {presetFace, "CmObject", 0},
	    {presetFace, "AudioFile", 1},
	    {otherFace, "KpxPresetMedium", 1},
	    {nullptr, "KpxPresetMedium", 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.className);
		EXPECT_EQ (converter->canConvert (c.object, c.className), c.answer);
		FUnknown* made = converter->convert (c.object, c.className);
		// The two methods must agree: an object is made exactly where canConvert says 0.
		EXPECT_EQ (made != nullptr, c.answer == 0);
		if (made)
		{
			// The cast back is right because convert returns the medium as its CmObject base;
			// FCast then checks the real class.
			auto* medium = FCast<KpxPresetMedium> (static_cast<CmObject*> (made));
			ASSERT_NE (medium, nullptr);
			EXPECT_TRUE (medium->isFileRead ());
			// convert hands over a reference, and the test has to give it back.
			made->release ();
		}
	}
}

// The factory makes media only for preset files: with installed only, only
// for presets of an installed class; copies of the attributes go both ways.
TEST_F (PresetMediumTest, TheFactoryMakesMediaForPresetFilesOnly)
{
	auto pathOf = [] (const std::filesystem::path& where) {
		return adoptPtr (new FNPath (String (where.string ().c_str ()).text16 (), FPath::kFile));
	};
	auto known = pathOf (writePreset ("Known.kpxpreset", vdtestfx::gainId, true, info ()));
	auto foreign = pathOf (writePreset ("Alien.kpxpreset", FUID (1, 2, 3, 4), true, ""));
	// Ten bytes are too few for an entry list, yet the path has the preset type: this case passes
	// the path check and fails on reading, while "notes.txt" already fails on its type.
	auto cut = pathOf (writePreset ("Short.kpxpreset", vdtestfx::gainId, true, "", 10));
	auto notes = pathOf (scope.root () / "notes.txt");
	const struct
	{
		FNPath* path;
		// The expected answers: any for a factory without the restriction, installed for one with
		// it. The unknown class is the only case where they differ.
		bool any, installed;
	} cases[] = {
	    {known.get (), true, true},
	    {foreign.get (), true, false},
	    {cut.get (), false, false},
	    {notes.get (), false, false},
	    {nullptr, false, false},
	};
	for (bool installedOnly : {false, true})
	{
		auto factory = adoptPtr (new KpxPresetMediumFactory (installedOnly));
		// The interface pointer has a reference of its own beside the smart pointer's, so it is
		// released after the loop.
		Dovrel::IMediumFactory* face = nullptr;
		ASSERT_EQ (factory->queryInterface (Dovrel::IMediumFactory::iid, (void**)&face), kResultOk);
		EXPECT_EQ (face->getFactoryFlags (), 0);
		for (const auto& c : cases)
		{
			Dovrel::IMedium* medium = face->createMedium (c.path ? static_cast<CmObject*> (c.path) : nullptr);
			EXPECT_EQ (medium != nullptr, installedOnly ? c.installed : c.any)
			    << installedOnly << " " << (c.path ? String (c.path->getName ()).text8 () : "(none)");
			if (medium)
				medium->release ();
		}
		face->release ();
	}

	// Opens the file that was written for the first case above, so the two names must stay the
	// same.
	IPtr<KpxPresetMedium> medium = open (scope.root () / "Known.kpxpreset");
	auto copy = adoptPtr (new Dovrel::PAttributes);
	ASSERT_TRUE (medium->exportAttributes (copy.get ()));
	EXPECT_TRUE (copy->has ("FileName")) << "transient ones go too";
	EXPECT_TRUE (copy->has ("Rating"));
	// Set in the copy only, so finding it in the medium proves that the import brought it over.
	copy->set ("Mood", FVariant (u"Calm"), 0);
	ASSERT_TRUE (medium->importAttributes (copy.get ()));
	EXPECT_EQ (text (*medium, "Mood"), "Calm");
}

// What we write back reads with an independent parser (Python's
// xml.etree): the ids, values, types and flags as the medium holds them.
TEST_F (PresetMediumTest, TheWrittenInfoReadsWithAnIndependentParser)
{
	std::filesystem::path where = writePreset ("Etree.kpxpreset", vdtestfx::gainId, true, info ());
	IPtr<KpxPresetMedium> medium = open (where);
	// A letter outside ASCII together with the characters XML reserves: both the encoding and the
	// escaping are put to the test.
	medium->getAttributes ().set ("Comment", FVariant (u"Caf\u00e9 <live> & \"loud\""), 0);
	medium->getAttributes ().set ("Gain", FVariant (2.0), 1);
	medium->getAttributes ().set ("Take", FVariant ((int64)-42), 3);
	ASSERT_TRUE (medium->writeMetadataChunks ());

	std::ifstream in (where, std::ios::binary);
	const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
	const size_t start = bytes.find ("\xEF\xBB\xBF<?xml");
	const std::string endTag = "</MetaInfo>";
	// If the start was not found, this search begins at npos and finds nothing either, so both
	// results can be checked afterwards.
	const size_t end = bytes.find (endTag, start);
	ASSERT_NE (start, std::string::npos);
	ASSERT_NE (end, std::string::npos);
	const std::filesystem::path document = scope.root () / "info.xml";
	// The temporary stream closes at the end of this statement, so the document is complete before
	// the other program opens it. The length adds the end tag, because end is the position where
	// that tag begins.
	std::ofstream (document, std::ios::binary) << bytes.substr (start, end + endTag.size () - start);
	// A failed assert in the script ends it with a non-zero code, which the check below reports
	// along with the output. The lines are written as encoded bytes, so the console's code page
	// has no part in the result.
	auto listed = vdtest::runProgram (
	    {"python3", "-c",
	     "import sys, xml.etree.ElementTree as E\n"
	     "root = E.parse (sys.argv[1]).getroot ()\n"
	     "assert root.tag == 'MetaInfo'\n"
	     "for a in root:\n"
	     "    assert a.tag == 'Attribute' and list (a.attrib) == ['id', 'value', 'type', 'flags']\n"
	     "    sys.stdout.buffer.write (('%s=%s|%s|%s\\n' % (a.get ('id'), a.get ('value'), a.get ('type'),"
	     " a.get ('flags'))).encode ())\n",
	     document.string ()});
	ASSERT_EQ (listed.first, 0) << listed.second;
	// The form is id=value|type|flags, and several flags are themselves joined by a bar. "Mix"
	// went in as "2,5" and comes out as "2.5", since the medium holds it as a number; an attribute
	// without flags ends with the bar.
	for (const char* line : {"Comment=Caf\xC3\xA9 <live> & \"loud\"|string|\n", "Gain=2.0|float|hidden\n",
	                         "Take=-42|int|hidden|writeProtected\n", "Rating=4|int|\n", "Mix=2.5|float|hidden\n",
	                         "Style=Warm|string|writeProtected\n", "MediaType=KpxPreset|string|writeProtected\n"})
		EXPECT_NE (listed.second.find (line), std::string::npos) << line << "in\n" << listed.second;
	EXPECT_EQ (listed.second.find ("FileName="), std::string::npos);
	EXPECT_EQ (listed.second.find ("Empty="), std::string::npos);

	// And ours reads the UTF-8 back as the same 16-bit text.
	IPtr<KpxPresetMedium> again = open (where);
	FVariant value;
	ASSERT_EQ (again->getAttributes ().get ("Comment", &value), 0);
	// The kind is checked first, because string16 is read directly below. The text is compared as
	// 16-bit units, without the fixture's detour through 8-bit text.
	ASSERT_EQ (value.kind (), FVariant::kString16);
	EXPECT_EQ (std::u16string (value.string16), std::u16string (u"Caf\u00e9 <live> & \"loud\""));
	value.clear ();
}
