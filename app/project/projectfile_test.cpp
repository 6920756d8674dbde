/*
 * Checks the project file code by writing projects and records into memory streams, inspecting the
 * bytes and loading them again. Some tests pin exact bytes, so a change of the stored layout shows
 * up at once; others cover round trips in both forms, values replaced on loading, refusals by the
 * version test and the limit of the XML detection. projectWritten supplies a finished, rewound
 * stream where a whole project is needed, and projectLiveTest plays the application's version
 * test. Tests that build a project hold a ProjectScope from their first line to their end.
 */
#include "app/project/projecttestsupport.h"

#include "audioformats/media/mediaattributes.h"
#include "storage/fcontainerfile.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "vdtest/bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

namespace {

using projecttest::makeProject;
using projecttest::ProjectScope;
using projecttest::testVersion;
using projecttest::trackNames;

// Gives two lower-case hex digits per byte, so a mismatch in a pinned layout prints as readable
// text.
std::string projectHex (const uint8* bytes, int64 count)
{
	std::string out;
	// Two digits and the terminating null that snprintf adds.
	char digits[3];
	for (int64 i = 0; i < count; i++)
	{
		std::snprintf (digits, sizeof (digits), "%02x", bytes[i]);
		out += digits;
	}
	return out;
}

// Leaves the window layout null and project layouts off, so neither root appears in the stream.
// The stream is rewound, ready for a reader.
IPtr<FMemoryStream> projectWritten (PArrangement& document, ProjectFile::Form form, PAppVersion* version)
{
	auto stream = adoptPtr (new FMemoryStream);
	ProjectFile::WriteParts parts;
	parts.version = version;
	bool ok = form == ProjectFile::kXmlForm ? ProjectFile::writeXml (*stream, document, parts)
	                                        : ProjectFile::writeBinary (*stream, document, parts);
	// EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
	// void. After a failure the caller still gets the stream.
	EXPECT_TRUE (ok);
	stream->rewind ();
	return stream;
}

/** The live edition's test: a record naming "Velora Dozu". */
bool projectLiveTest (PAppVersion* version)
{
	// A file for which no record was found or derived is refused.
	if (!version)
		return false;
	// Looks for the name anywhere in the text. The cases further down need "velora dozu 2" to
	// pass, so case must not matter and text may follow, while "Velora" alone is too short to
	// match.
	return version->application.contains (ConstString (u"Velora Dozu"), 1);
}

} // namespace

TEST (ProjectFile, BinaryFormHoldsItsRootsInOrderWithThePinnedVersionRecord)
{
	ProjectScope scope;
	IPtr<PArrangement> document = makeProject (2);
	IPtr<PAppVersion> version = testVersion ();
	IPtr<FMemoryStream> stream = projectWritten (*document, ProjectFile::kBinaryForm, version.get ());
	const uint8* bytes = static_cast<const uint8*> (stream->getData ());
	// Guards the reads of bytes 0 to 11 below; being fatal, it stops the test before they could
	// run past the end.
	ASSERT_GT (stream->getSize (), 12);
	EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "RIFF");
	EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes + 8), 4), "VLRA");
	// The big-endian length in bytes 4 to 7 leaves out the first 12 bytes: a file of 112 bytes
	// would state 100.
	EXPECT_EQ (vdtest::be32 (stream->getSize () - 12), vdtest::Bytes (bytes + 4, bytes + 8));

	stream->byteOrder = kBigEndian;
	FContainerFile container (stream.get ());
	ASSERT_TRUE (container.read (FContainerFile::kProjectForm));
	// Collected as "name:class" in stored order, so one comparison covers names, classes, order
	// and number. Window and project layouts are missing because projectWritten asks for neither.
	std::vector<std::string> roots;
	for (int32 i = 0; i < container.countRoots (); i++)
		roots.push_back (std::string (container.getRoot (i)->name.text8 ()) + ":" + container.getRoot (i)->className.text8 ());
	EXPECT_EQ (roots, (std::vector<std::string>{"Version:PAppVersion", "Arrangement1:PArrangement", "Devices:FAttributes",
	                                            "Metadata:Dovrel::PAttributes"}));
	// The version record's archive, byte for byte.
	const FContainerFile::RootInfo* info = container.getRoot (0);
	// The first 8 bytes of the root's archive are left out of the comparison, and the length is
	// shortened by the same 8.
	EXPECT_EQ (projectHex (bytes + info->archivePosition + 8, info->archiveLength - 8),
	           "fffffffe00000009436d4f626a656374000000ffffffff0000000c5041707056657273696f6e0000020000006c0000000f"
	           "56656c6f726120446f7a7500efbbbf0000001156657273696f6e20312e312e3100efbbbf0000000f4d6179203131203230"
	           "313500efbbbf000001900000000e4c494e55583634204c4500efbbbf00000000000000095554462d3800efbbbf00000006"
	           "656e00efbbbf");
}

TEST (ProjectFile, SetupBinaryFormIsPinnedAndReadsOlderVersions)
{
	// Only these three fields are set; the rest of the pinned bytes come from the constructor, so
	// a changed default fails here too.
	PArrangeSetup setup;
	setup.sampleRate = 48000.f;
	setup.pullFactor = 1.001;
	setup.faderRange = 1;
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		// The block destroys the writer before the bytes are looked at.
		FNewArchive archive (&stream, true);
		ASSERT_TRUE (archive.writeObject (&setup));
	}
	// start, length, frame type 5, time type 5, 48000, 24 bits, display
	// offset, pan law 6, record type 1, bar offset 0, 0, pull 1.001, film
	// pull 1.0, fader range 1.
	EXPECT_EQ (projectHex (static_cast<const uint8*> (stream.getData ()), stream.getSize ()),
	           "fffffffe00000009436d4f626a656374000000ffffffff0000000e50417272616e676553657475700000040000007000"
	           "00000000000000000000013ff000000000000040bc200000000000000000013ff0000000000000000000050000000547"
	           "3b8000000000180000000000000000000000013ff0000000000000000000060000000100000000000000003ff0041893"
	           "74bc6a3ff000000000000000000001");

	// Out-of-range rates and sizes are replaced on reading.
	struct Case
	{
		float rate;
		int32 size;
		float wantRate;
		int32 wantSize;
	} cases[] = {{8000.f, 20, 44100.f, 24}, {2000000.f, 32, 44100.f, 32}, {96000.f, 16, 96000.f, 16}};
	// 8000 and 2000000 both become 44100, and a size of 20 becomes 24. The last row shows that
	// values in range pass unchanged.
	for (const Case& c : cases)
	{
		PArrangeSetup stored;
		stored.sampleRate = c.rate;
		stored.sampleSize = c.size;
		// Writer and reader share this stream, so whatever byte order it starts with serves both
		// and need not be set.
		FMemoryStream s;
		{
			FNewArchive writer (&s, true);
			ASSERT_TRUE (writer.writeObject (&stored));
		}
		s.rewind ();
		FNewArchive reader (&s, false);
		auto read = IPtr<PArrangeSetup>::adopt (FCast<PArrangeSetup> (reader.readObject ("PArrangeSetup")));
		ASSERT_TRUE (read);
		EXPECT_EQ (read->sampleRate, c.wantRate);
		EXPECT_EQ (read->sampleSize, c.wantSize);
		EXPECT_EQ (read->pullFactor, 1.0);
	}
}

TEST (ProjectFile, SetupAttributeFormLeavesOutDefaultsAndReadsThemBack)
{
	PArrangeSetup setup;
	// Set explicitly, since 0 is the value the attribute form leaves out.
	setup.recordFileType = 0;
	FAttributes attributes;
	ASSERT_TRUE (setup.storeAttributes (attributes));
	EXPECT_FALSE (attributes.hasAttribute ("PullFactor"));
	EXPECT_FALSE (attributes.hasAttribute ("RecordFile"));
	EXPECT_FALSE (attributes.hasAttribute ("Start"));
	PArrangeSetup read;
	// Filled with values other than the defaults, so the checks below prove that loading resets a
	// field whose attribute is missing and does not merely leave it alone.
	read.pullFactor = 2;
	read.recordFileType = 5;
	ASSERT_TRUE (read.loadAttributes (attributes));
	EXPECT_EQ (read.pullFactor, 1.0);
	EXPECT_EQ (read.recordFileType, 0);
	// Two hours, the default length.
	EXPECT_EQ (read.length.seconds (), 7200.0);
	EXPECT_EQ (read.panLaw, PArrangeSetup::kPanEqualPower);
}

// The attribute form is read as carefully as the binary one: a rate, a
// sample size or a pull factor the program cannot run is replaced, where it
// went to the audio system as the project became active (a rate of 0 or
// 5 MHz, a pull factor of 0 or NaN stated in the takes' headers).
TEST (ProjectFile, SetupAttributeFormReplacesValuesOutOfRange)
{
	struct Case
	{
		float rate;
		int32 size;
		double pull;
		float wantRate;
		int32 wantSize;
		double wantPull;
	} cases[] = {
	    {0.f, 20, 0.0, 44100.f, 24, 1.0},
	    {5000000.f, 32, std::numeric_limits<double>::quiet_NaN (), 44100.f, 32, 1.0},
	    {std::numeric_limits<float>::quiet_NaN (), 16, 7.5, 44100.f, 16, 1.0},
	    {96000.f, 24, 1.001, 96000.f, 24, 1.001},
	};
	// NaN is false in every ordered comparison, so a check that only rejects values below or above
	// the limits would let it through; two rows cover that. A pull of 7.5 is a plain number out of
	// range, and the last row must come back untouched.
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.rate);
		FAttributes attributes;
		// Starts from a complete default set and then overrides three entries, so nothing else can
		// make the load fail. PullFactor is added by this, as its default is not stored.
		PArrangeSetup ().storeAttributes (attributes);
		attributes.setFloat ("SampleRate", c.rate);
		attributes.setInt ("SampleSize", c.size);
		attributes.setFloat ("PullFactor", c.pull);
		PArrangeSetup read;
		ASSERT_TRUE (read.loadAttributes (attributes));
		EXPECT_EQ (read.sampleRate, c.wantRate);
		EXPECT_EQ (read.sampleSize, c.wantSize);
		// Compared exactly as doubles: 1.001 would not survive being narrowed to float on the way.
		EXPECT_EQ (read.pullFactor, c.wantPull);
	}
}

TEST (ProjectFile, VersionRecordReadsWhatItsClassVersionHolds)
{
	IPtr<PAppVersion> version = testVersion ();
	// Needs some text, or the flavour check below could not tell a skipped field from an empty
	// one.
	version->flavour.assign (u"Pro");
	for (int16 stored : {2, 1, 0})
	{
		SCOPED_TRACE (stored);
		FMemoryStream stream;
		stream.byteOrder = kBigEndian;
		{
			FNewArchive archive (&stream, true);
			ASSERT_TRUE (archive.writeObject (version.get ()));
		}
		// The class header's version, patched: the body keeps every field,
		// the reader takes only what that version had.
		auto* bytes = static_cast<uint8*> (stream.getData ());
		// Built with an explicit size, because the archive holds null bytes. It is a copy used for
		// searching; the patch goes into the stream's own memory at the same offset.
		std::string text (reinterpret_cast<char*> (bytes), size_t (stream.getSize ()));
		size_t at = text.find (std::string ("PAppVersion") + '\0');
		ASSERT_NE (at, std::string::npos);
		// "PAppVersion" has 11 characters and a null, so the two version bytes begin at offset 12,
		// high byte first.
		bytes[at + 12] = 0;
		bytes[at + 13] = uint8 (stored);
		stream.rewind ();
		FNewArchive reader (&stream, false);
		auto read = IPtr<PAppVersion>::adopt (FCast<PAppVersion> (reader.readObject ("PAppVersion")));
		ASSERT_TRUE (read);
		EXPECT_TRUE (read->matches (*version));
		EXPECT_EQ (read->internalNumber, 400);
		// Version 0 has no platform, version 1 adds it, and version 2 adds flavour and language.
		// For a stored 1 the platform is therefore filled and the other two are empty.
		EXPECT_EQ (read->platform.isEmpty (), stored == 0);
		EXPECT_EQ (read->flavour.isEmpty (), stored < 2);
		EXPECT_EQ (read->language.isEmpty (), stored < 2);
	}
	// The attribute form leaves out an empty flavour; reading needs the name
	// and the version.
	version->flavour.assign (u"");
	FAttributes attributes;
	version->storeAttributes (attributes);
	EXPECT_FALSE (attributes.hasAttribute ("Flavour"));
	PAppVersion back;
	EXPECT_TRUE (back.loadAttributes (attributes));
	EXPECT_EQ (back.internalNumber, 400);
	// Everything else stays in the set, so the failed load is down to this one attribute.
	attributes.removeAttribute ("Version");
	EXPECT_FALSE (PAppVersion ().loadAttributes (attributes));
}

TEST (ProjectFile, ProjectReopensInBothFormsWithItsTracksSetupAndTexts)
{
	ProjectScope scope;
	for (ProjectFile::Form form : {ProjectFile::kBinaryForm, ProjectFile::kXmlForm})
	{
		SCOPED_TRACE (form);
		IPtr<PArrangement> document = makeProject (3);
		// The company, rate and pan law are given values of their own here, so a field lost on the
		// way would show as its default. The author and the "Probe" setting checked below are not
		// set in this test.
		document->company.assign (u"Hall");
		document->getArrangeSetup ()->sampleRate = 96000.f;
		document->getArrangeSetup ()->panLaw = PArrangeSetup::kPanMinus3;
		IPtr<PAppVersion> version = testVersion ();
		IPtr<FMemoryStream> stream = projectWritten (*document, form, version.get ());
		// detectForm puts the position back, so the read that follows starts at the beginning.
		EXPECT_EQ (ProjectFile::detectForm (*stream), form);
		ProjectFile::ReadResult read = ProjectFile::read (*stream, u"vxpr", projectLiveTest, nullptr);
		ASSERT_TRUE (read.document);
		EXPECT_EQ (read.form, form);
		ASSERT_TRUE (read.version);
		EXPECT_TRUE (read.version->matches (*version));
		PArrangement& back = *read.document;
		EXPECT_EQ (trackNames (*back.getRoot ()), trackNames (*document->getRoot ()));
		EXPECT_EQ (back.getArrangeSetup ()->sampleRate, 96000.f);
		EXPECT_EQ (back.getArrangeSetup ()->panLaw, PArrangeSetup::kPanMinus3);
		EXPECT_EQ (String (back.author), String (u"Engineer"));
		EXPECT_EQ (String (back.company), String (u"Hall"));
		ASSERT_TRUE (back.getRoot ()->getSetupAttributes ());
		EXPECT_EQ (back.getRoot ()->getSetupAttributes ()->getInt64Value ("Probe"), 1);
		// The loaded root must point to the new document. The cast gives the address of the base
		// part, which can differ from that of the whole object.
		EXPECT_EQ (back.getRoot ()->getDocument (), static_cast<IRootDocument*> (&back));
		// Only the binary form stores a metadata root, so there is nothing to compare for XML.
		if (form == ProjectFile::kBinaryForm)
		{
			// The metadata describes the project to other programs.
			Dovrel::PAttributes* metadata = back.getMetadata (false);
			FVariant value;
			EXPECT_EQ (metadata->get ("MediaType", &value), 0);
			EXPECT_EQ (metadata->get ("AudioSampleRate", &value), 0);
			EXPECT_EQ (value.floatValue, 96000.0);
			EXPECT_TRUE (metadata->has ("MusicalTempo"));
		}
	}
}

// Objects inside a project's attribute sets are numbered as they are
// written, not known by their addresses: one project saves to the same bytes
// each time, in both forms, and so does the project read back.
TEST (ProjectFile, OneProjectSavesToTheSameBytesEachTime)
{
	ProjectScope scope;
	for (ProjectFile::Form form : {ProjectFile::kBinaryForm, ProjectFile::kXmlForm})
	{
		SCOPED_TRACE (form);
		IPtr<PArrangement> document = makeProject (3);
		IPtr<PAppVersion> version = testVersion ();
		// Each save gets a fresh stream, and the bytes are copied out because that stream dies
		// when the lambda returns.
		auto bytesOf = [&] (PArrangement& project) {
			IPtr<FMemoryStream> stream = projectWritten (project, form, version.get ());
			const uint8* data = static_cast<const uint8*> (stream->getData ());
			return vdtest::Bytes (data, data + stream->getSize ());
		};
		const vdtest::Bytes first = bytesOf (*document);
		EXPECT_EQ (bytesOf (*document), first);
		// A second project has its objects at other addresses, so an address that slipped into the
		// file would show here.
		EXPECT_EQ (bytesOf (*makeProject (3)), first) << "a project made alike";
		IPtr<FMemoryStream> stream = projectWritten (*document, form, version.get ());
		ProjectFile::ReadResult read = ProjectFile::read (*stream, u"vxpr", projectLiveTest, nullptr);
		ASSERT_TRUE (read.document);
		// The loaded project is compared with its own second save and not with first, so the test
		// does not claim that loading and saving again keeps the original bytes.
		const vdtest::Bytes again = bytesOf (*read.document);
		EXPECT_EQ (bytesOf (*read.document), again) << "read back, saved twice";
	}
}

TEST (ProjectFile, OtherProductsFilesAreRefusedByTheEditionsVersionTest)
{
	ProjectScope scope;
	IPtr<PArrangement> document = makeProject (1);
	// (writer's application name, whether it writes a record, extension) -> opens
	struct Case
	{
		const char16* application;
		bool withRecord;
		const char16* extension;
		bool opens;
		// The name expected in a record derived from the extension; null where none is derived.
		const char16* derived;
	} cases[] = {
	    {u"Velora Dozu", true, u"vxpr", true, nullptr},
	    {u"velora dozu 2", true, u"vxpr", true, nullptr},
	    {u"Velora", true, u"zpr", false, nullptr},
	    {u"Pellix", true, u"qpr", false, nullptr},
	    {nullptr, false, u"vxpr", false, nullptr},
	    {nullptr, false, u"zpr", false, u"Velora"},
	    {nullptr, false, u"qpr", false, u"Pellix"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (String (c.extension).text8 ());
		auto stream = adoptPtr (new FMemoryStream);
		stream->byteOrder = kBigEndian;
		{
			// The container is filled by hand because writeBinary insists on a version record. No
			// devices or metadata are added either, so the first two rows also show that a project
			// opens without them.
			FContainerFile container (stream.get ());
			// Made for each row, but added only where withRecord is set; the empty name is
			// therefore never stored.
			IPtr<PAppVersion> version = testVersion (c.application ? c.application : u"", 999);
			if (c.withRecord)
				container.addRoot ("Version", version.get ());
			container.addRoot ("Arrangement1", document.get ());
			ASSERT_TRUE (container.write (FContainerFile::kProjectForm));
		}
		stream->rewind ();
		ProjectFile::ReadResult read = ProjectFile::read (*stream, c.extension, projectLiveTest, nullptr);
		EXPECT_EQ (bool (read.document), c.opens);
		// Every row that does not open must be a refusal, not a failed read.
		EXPECT_EQ (read.refused, !c.opens);
		if (c.derived)
		{
			// The derived record stays in the result although the file was refused.
			ASSERT_TRUE (read.version);
			EXPECT_EQ (String (read.version->application), String (c.derived));
			EXPECT_EQ (read.version->internalNumber, 150);
		}
		else if (!c.withRecord)
		{
			// A "vxpr" file without a record gets none derived, so the test sees null and refuses.
			EXPECT_FALSE (read.version);
		}
	}
}

TEST (ProjectFile, TheXmlMarkerDecidesTheFormOnlyInTheFirst1024Bytes)
{
	// A single byte is too short to hold the marker, even though it is the right first character.
	EXPECT_EQ (ProjectFile::findXmlProjectType (reinterpret_cast<const uint8*> ("<"), 1), nullptr);
	const std::string marker = "<KorvathenProject";
	// The marker has 17 characters. With a padding of 1007 it ends exactly at byte 1024 and is
	// found; with 1008 its last character falls outside and the form is binary.
	for (size_t padding : {size_t (0), size_t (1024 - marker.size ()), size_t (1024 - marker.size () + 1)})
	{
		SCOPED_TRACE (padding);
		std::string text = std::string (padding, ' ') + marker;
		FMemoryStream stream (text.data (), int64 (text.size ()));
		const bool inside = padding + marker.size () <= 1024;
		EXPECT_EQ (ProjectFile::detectForm (stream), inside ? ProjectFile::kXmlForm : ProjectFile::kBinaryForm);
		EXPECT_EQ (stream.tell (), 0);
		// Beyond the first 1024 bytes the file is read as binary: invalid.
		ProjectFile::ReadResult read = ProjectFile::read (stream, u"vxpr", nullptr, nullptr);
		// Also null where the form is XML, since a bare marker is no complete document. The
		// version test is passed as null, so no refusal plays a part.
		EXPECT_FALSE (read.document);
	}
}
