#include "live/vxrecordnamehandler.h"

#include "live/vxrecorddata.h"

#include "app/project/projecttestsupport.h"
#include "audio/clips/cliptestsupport.h"
#include "audio/clips/pmediadescriptor.h"
#include "audioformats/files/broadcastchunk.h"
#include "components/fdefaults.h"
#include "core/nativetext.h"
#include "core/updatehandler.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "pool/ppool.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "engine/record/kpxrecordtestsupport.h"
#include "storage/fattributes.h"
#include "storage/fnewarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

std::string vxUtf8 (const String& text)
{
	std::vector<char8> bytes;
	return textToNativeBytes (text, bytes) ? std::string (bytes.data ()) : std::string ("?");
}

std::string vxName (VXRecordNameHandler& handler, const char16* track, int32 take, bool* named = nullptr)
{
	char16 buffer[IAudioRecordNameHandler::kBufferLength];
	const int32 result = handler.getRecordFileName (track, take, buffer);
	if (named)
		*named = result == 0;
	return result == 0 ? vxUtf8 (String (buffer)) : std::string ();
}

void vxFlush ()
{
	UpdateHandler::instance ()->flushDeferred (nullptr);
}

/** Restores the broadcast-wave defaults and the settings group. */
struct NamingScope
{
	String description = getDefaultBroadcastDescription ();
	String originator = getDefaultBroadcastOriginator ();
	~NamingScope ()
	{
		setDefaultBroadcastDescription (description.text16 ());
		setDefaultBroadcastOriginator (originator.text16 ());
		FDefaultPool::instance ().removeGroup (VXRecordNameHandler::kSettingsGroup, 0);
	}
};

/** Record data of the production "Konzert" with every text; by default
 * production and artist in the names. */
IPtr<VXRecordData> konzertRecordData (const char16* artist = u"Band",
                                      uint8 flags = VXRecordData::kProductionForFile | VXRecordData::kArtistForFile)
{
	auto data = adoptPtr (new VXRecordData);
	data->setProduction (String (u"Konzert"));
	data->setArtist (String (artist));
	data->setDirector (String (u"Dan"));
	data->setEngineer (String (u"Eve"));
	data->setFlags (flags);
	return data;
}

/** Records 0.1 s on every input of the rig: the finished takes' paths
 * (they live as long as the rig). */
std::vector<std::string> recordedTakes (recordtest::RecordRig& rig)
{
	rig.run (4096);
	rig.punchIn (rig.now ());
	rig.run (4800);
	rig.punchOut (rig.now ());
	std::vector<std::string> takes;
	for (auto& channel : rig.channels)
		for (const std::string& take : channel->getFinishedTakes ())
			takes.push_back (take);
	return takes;
}

/** The project as a save and a reopen leave it, in the binary or the XML
 * form; no document when either failed. */
IPtr<PArrangement> savedAndReopened (PArrangement& document, bool xml)
{
	IPtr<PAppVersion> version = projecttest::testVersion ();
	ProjectFile::WriteParts parts;
	parts.version = version.get ();
	FMemoryStream file;
	if (!(xml ? ProjectFile::writeXml (file, document, parts) : ProjectFile::writeBinary (file, document, parts)))
		return nullptr;
	file.rewind ();
	return ProjectFile::read (file, u"vxpr", nullptr, nullptr).document;
}

} // namespace

TEST (TakeNames, TheNameFollowsProductionArtistTrackAndTake)
{
	NamingScope scope;
	struct Case
	{
		const char* production;
		const char* artist;
		uint8 flags;
		const char* track;
		int32 take;
		const char* expected; ///< null: the channel's own name
	};
	using D = VXRecordData;
	const std::string longProduction (200, 'p');
	const Case cases[] = {
	    {"P", "A", 0, "T", 1, nullptr},
	    {"", "", D::kProductionForFile | D::kArtistForFile, "T", 1, nullptr},
	    {"Dozu/Set 1", "", D::kProductionForFile, "Vox", 3, "Dozu_Set 1 - Vox_03"},
	    {"P", "A", D::kProductionForFile | D::kArtistForFile, "T", 1, "P - A - T_01"},
	    {"P", "A", D::kArtistForFile, "T", 9, "A - T_09"},
	    {"P", "", D::kProductionForFile | D::kArtistForFile, "T", 10, "P - T_10"},
	    {"P", "A", D::kProductionForFile, "T", 100, "P - T_100"},
	    {"  Live*  ", "", D::kProductionForFile, "Bass? ", 2, "Live_   - Bass__02"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.production) + "/" + c.artist + "/" + c.track);
		auto data = adoptPtr (new VXRecordData);
		String production, artist, track;
		nativeBytesToText (c.production, production);
		nativeBytesToText (c.artist, artist);
		nativeBytesToText (c.track, track);
		data->setProduction (production);
		data->setArtist (artist);
		data->setFlags (c.flags);
		VXRecordNameHandler handler (data.get ());
		bool named = false;
		const std::string name = vxName (handler, track.text16 (), c.take, &named);
		EXPECT_EQ (named, c.expected != nullptr);
		if (c.expected)
		{
			EXPECT_EQ (name, c.expected);
		}
	}
}

// A name longer than 128 characters, or than a file name holds in UTF-8,
// is cut at a code point before its take suffix. The prefix is cut and the
// track's name kept: cut off, the takes of every track shared one name and
// each channel counted its take past the others' files. A track name that
// would leave the prefix less than half is cut with the whole.
TEST (TakeNames, LongNamesAreCutAtCharactersAndKeepTheirTrackAndTake)
{
	NamingScope scope;
	auto data = adoptPtr (new VXRecordData);
	data->setFlags (VXRecordData::kProductionForFile);
	VXRecordNameHandler handler (data.get ());
	auto repeated = [] (const char16* unit, int32 count) {
		String text;
		for (int32 i = 0; i < count; i++)
			text.append (unit);
		return text;
	};
	String emoji = repeated (u"e", 115);
	emoji.append (u"\U0001F3B8 tail");
	struct Case
	{
		const char8* name;
		String production;
		String track;
		std::string expected; ///< UTF-8, before the take suffix "_01"
	} cases[] = {
	    {"200 characters: the production cut, the track kept", repeated (u"p", 200), String (u"T"),
	     std::string (124, 'p') + " - T"},
	    {"a pair of surrogates across the cut is left out whole", emoji, String (u"Track 001"),
	     std::string (115, 'e') + " - Track 001"},
	    // 128 three-byte characters would be 384 bytes: cut so that the name,
	    // its take and an extension fit 255 bytes (80 characters, 240 bytes).
	    {"three-byte characters", repeated (u"\u6F14", 200), String (u"T"), [] {
		     std::string cjk;
		     for (int32 i = 0; i < 80; i++)
			     cjk += "\xe6\xbc\x94";
		     return cjk + " - T";
	     }()},
	    {"a track name of 70 characters is cut with the whole", repeated (u"p", 100), repeated (u"t", 70),
	     std::string (100, 'p') + " - " + std::string (25, 't')},
	    {"a name of exactly 128 characters stays", repeated (u"p", 124), String (u"T"), std::string (124, 'p') + " - T"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		data->setProduction (c.production);
		handler.update (data.get (), IDependent::kChanged);
		const std::string name = vxName (handler, c.track.text16 (), 1);
		EXPECT_EQ (name, c.expected + "_01");
		EXPECT_LE (name.size () + 4, KpxChannelRecord::kMaxFileNameBytes);
	}
	// Sixteen tracks under a long production: sixteen names.
	data->setProduction (repeated (u"p", 200));
	handler.update (data.get (), IDependent::kChanged);
	std::set<std::string> names;
	for (int32 track = 1; track <= 16; track++)
	{
		char8 trackName[16];
		std::snprintf (trackName, sizeof trackName, "Track %03d", track);
		names.insert (vxName (handler, String (trackName).text16 (), 1));
	}
	EXPECT_EQ (names.size (), 16u);
}

TEST (TakeNames, ChannelsAskTheHandlerAndFitTheirFileNames)
{
	NamingScope scope;
	vdtest::TempFolder folder;
	KpxChannelRecord channel;
	ASSERT_TRUE (channel.setRecordFolder (folder.path ().string ()));
	channel.setRecordName ("Track 001");
	auto fileOf = [] (const std::string& path) { return std::filesystem::path (path).filename ().string (); };
	EXPECT_EQ (fileOf (channel.makeRecordFilePath ()), "Track 001_01.wav");
	{
		auto data = adoptPtr (new VXRecordData);
		data->setProduction (String (u"Show"));
		data->setFlags (VXRecordData::kProductionForFile);
		VXRecordNameHandler handler (data.get ());
		ASSERT_TRUE (handler.isNaming ());
		// A second handler is refused and names nothing.
		VXRecordNameHandler second;
		EXPECT_FALSE (second.isNaming ());
		EXPECT_EQ (fileOf (channel.makeRecordFilePath ()), "Show - Track 001_02.wav");
	}
	EXPECT_EQ (KpxChannelRecord::getRecordNameHandler (), nullptr);
	EXPECT_EQ (fileOf (channel.makeRecordFilePath ()), "Track 001_03.wav");

	// The channel's own guard: at most 255 bytes, cut at a character, the
	// take suffix kept.
	struct Case
	{
		std::string name;
		size_t bytes;
	};
	std::string threeByte;
	for (int32 i = 0; i < 120; i++)
		threeByte += "\xE6\xBC\x94";
	const Case cases[] = {{std::string (300, 'a') + "_07", 255}, {threeByte + "_12", 255 - (255 - 4 - 3) % 3}, {"short_01", 12}};
	for (const Case& c : cases)
	{
		const std::string fitted = KpxChannelRecord::fitFileName (c.name, ".wav") + ".wav";
		EXPECT_EQ (fitted.size (), c.bytes) << c.name.substr (0, 8);
		EXPECT_EQ (fitted.substr (fitted.size () - 7), c.name.substr (c.name.size () - 3) + ".wav");
	}
}

// A take file the project still holds but the disk lost (deleted, moved
// away) keeps its name: the next take skips it. Given to a new take, the
// old take's events played the new audio, and a kill of that recording
// left a take the next open found "in the project" already, never placed
// nor told.
TEST (TakeNames, ANameAnOpenProjectStillHoldsIsNotGivenToANewTake)
{
	NamingScope scope;
	VXRecordNameHandler handler;
	recordtest::RecordRig rig ({.inputs = 2});
	const std::filesystem::path folder = rig.folder.path ();
	auto pool = adoptPtr (new PPool (cliptest::nativePath (folder.string (), FPath::kFolder).get ()));
	auto held = adoptPtr (new PMediaDescriptor (cliptest::nativePath ((folder / "In 1_02.wav").string ()).get ()));
	pool->addMedium (held.get (), pool->getAudioFolderEntry ());
	EXPECT_TRUE (handler.isPathHeld ((folder / "In 1_02.wav").string ().c_str ()));
	EXPECT_FALSE (handler.isPathHeld ((folder / "In 2_02.wav").string ().c_str ()));
	const std::vector<std::string> takes = recordedTakes (rig);
	ASSERT_EQ (takes.size (), 2u);
	std::vector<std::string> next;
	for (auto& channel : rig.channels)
	{
		ASSERT_TRUE (channel->prepareRecordFile ());
		next.push_back (std::filesystem::path (channel->getPreparedPath ()).filename ().string ());
	}
	EXPECT_EQ (next, (std::vector<std::string> {"In 1_03.wav", "In 2_02.wav"}));
	EXPECT_FALSE (std::filesystem::exists (folder / "In 1_02.wav")) << "the held name stays free";
}

// After Save As into another folder the takes land in that folder's Audio
// folder, empty: its numbering started again, and every new take got the
// name of a take the project holds from the old folder ("Track 003_01"
// twice on one track, two files of one name to gather into one folder).
// A name the project holds in any folder is skipped, its letters' case
// aside, as the paths themselves compare.
TEST (TakeNames, ANameTheProjectHoldsInAnotherFolderIsNotGivenToANewTake)
{
	NamingScope scope;
	VXRecordNameHandler handler;
	recordtest::RecordRig rig ({.inputs = 2});
	const std::filesystem::path folder = rig.folder.path ();
	const std::filesystem::path before = folder.parent_path () / (folder.filename ().string () + "-before");
	auto pool = adoptPtr (new PPool (cliptest::nativePath (folder.string (), FPath::kFolder).get ()));
	std::vector<IPtr<PMediaDescriptor>> held;
	for (const char* name : {"In 1_02.wav", "in 2_02.WAV", "In 2_03.wav"})
	{
		held.push_back (adoptPtr (new PMediaDescriptor (cliptest::nativePath ((before / name).string ()).get ())));
		pool->addMedium (held.back ().get (), pool->getAudioFolderEntry ());
	}
	EXPECT_TRUE (handler.isPathHeld ((folder / "In 1_02.wav").string ().c_str ()));
	EXPECT_TRUE (handler.isPathHeld ((folder / "In 2_02.wav").string ().c_str ())) << "its case aside";
	EXPECT_FALSE (handler.isPathHeld ((folder / "In 1_03.wav").string ().c_str ()));
	EXPECT_FALSE (handler.isPathHeld ((folder / "In 1_0.wav").string ().c_str ()));
	// The first takes were prepared before the pool held anything.
	ASSERT_EQ (recordedTakes (rig).size (), 2u);
	std::vector<std::string> next;
	for (auto& channel : rig.channels)
	{
		ASSERT_TRUE (channel->prepareRecordFile ());
		next.push_back (std::filesystem::path (channel->getPreparedPath ()).filename ().string ());
	}
	EXPECT_EQ (next, (std::vector<std::string> {"In 1_03.wav", "In 2_04.wav"}));
}

TEST (TakeNames, BroadcastWaveDescriptionAndAuthor)
{
	NamingScope scope;
	struct Case
	{
		const char16* production;
		const char16* artist;
		const char16* director;
		const char16* engineer;
		const char16* description;
		const char16* author;
	};
	const Case cases[] = {
	    {u"", u"", u"", u"", u"Velora Dozu", u"Velora Dozu"},
	    {u"Show", u"", u"", u"Eve", u"Show", u"Eve"},
	    {u"Show", u"Band", u"Dan", u"", u"Show - Band - Director: Dan", u"Velora Dozu"},
	    {u"", u"Band", u"", u"", u"Band", u"Velora Dozu"},
	    {u"", u"", u"Dan", u"", u"Director: Dan", u"Velora Dozu"},
	};
	for (const Case& c : cases)
	{
		auto data = adoptPtr (new VXRecordData);
		data->setProduction (String (c.production));
		data->setArtist (String (c.artist));
		data->setDirector (String (c.director));
		data->setEngineer (String (c.engineer));
		VXRecordNameHandler handler (data.get ());
		EXPECT_EQ (std::u16string (getDefaultBroadcastDescription ().text16 ()), c.description);
		EXPECT_EQ (std::u16string (getDefaultBroadcastOriginator ().text16 ()), c.author);
	}
}

TEST (RecordData, StoredFormsAndBothKeys)
{
	NamingScope scope;
	projecttest::ProjectScope project;
	IPtr<VXRecordData> data = konzertRecordData (u"Ä Band", VXRecordData::kProductionForFile | VXRecordData::kArtistForFolder);

	// The attribute form: texts always, flags only while set.
	FAttributes attributes;
	ASSERT_TRUE (data->storeAttributes (attributes));
	EXPECT_EQ (attributes.getInt64Value ("productionForFile"), 1);
	EXPECT_FALSE (attributes.hasAttribute ("artistForFile"));
	EXPECT_EQ (attributes.getInt64Value ("artistForFolder"), 1);
	VXRecordData back;
	back.setFlags (VXRecordData::kArtistForFile);
	ASSERT_TRUE (back.loadAttributes (attributes));
	EXPECT_EQ (back.getFlags (), data->getFlags ());
	EXPECT_EQ (String (back.getArtist ()), String (u"Ä Band"));
	FAttributes empty;
	ASSERT_TRUE (back.loadAttributes (empty));
	EXPECT_TRUE (back.getProduction ().isEmpty ());
	EXPECT_EQ (back.getFlags (), 0);

	// The binary form through an archive.
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (data.get ()));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	IPtr<VXRecordData> read = adoptPtr (FCast<VXRecordData> (reader.readObject (nullptr)));
	ASSERT_TRUE (read);
	EXPECT_EQ (String (read->getDirector ()), String (u"Dan"));
	EXPECT_EQ (read->getFlags (), data->getFlags ());

	// In a project file (both forms): the root's "VXRD" comes back.
	IPtr<PArrangement> document = projecttest::makeProject (1);
	VXRecordNameHandler handler (data.get ());
	handler.storeInto (*document->getRoot ());
	for (bool xml : {false, true})
	{
		SCOPED_TRACE (xml ? "xml" : "binary");
		IPtr<PArrangement> reopened = savedAndReopened (*document, xml);
		ASSERT_TRUE (reopened);
		data->reset ();
		ASSERT_TRUE (handler.loadFrom (*reopened->getRoot ()));
		EXPECT_EQ (String (data->getProduction ()), String (u"Konzert"));
		EXPECT_EQ (String (data->getArtist ()), String (u"Ä Band"));
		EXPECT_EQ (data->getFlags (), VXRecordData::kProductionForFile | VXRecordData::kArtistForFolder);
	}

	// The text key among the root's named objects reads as well; neither: none.
	auto named = adoptPtr (new FAttributes);
	named->setString ("production", String (u"Named"));
	IPtr<PArrangement> other = projecttest::makeProject (0);
	EXPECT_FALSE (handler.loadFrom (*other->getRoot ()));
	other->getRoot ()->setNamedObject ("VXRD", named.get ());
	ASSERT_TRUE (handler.loadFrom (*other->getRoot ()));
	EXPECT_EQ (String (data->getProduction ()), String (u"Named"));
	vxFlush ();
}

TEST (RecordData, FollowsTheActiveProjectAndRemembersTheEngineer)
{
	NamingScope scope;
	projecttest::ProjectScope project;
	auto handler = adoptPtr (new VXRecordNameHandler);
	VXRecordData& data = *handler->getRecordData ();
	IPtr<PArrangement> first = projecttest::makeProject (0);
	IPtr<PArrangement> second = projecttest::makeProject (0);
	MProject& projects = project.project;
	projects.addRoot (first->getRoot ());
	projects.addRoot (second->getRoot ());
	projects.setActiveRoot (first->getRoot ());
	data.setProduction (String (u"First"));
	data.setEngineer (String (u"Eve"));

	// Storing the active project keeps its data and the engineer.
	handler->projectWillStore (static_cast<IProject2*> (first->getRoot ()));
	EXPECT_EQ (String (FDefaultPool::instance ().findGroup (VXRecordNameHandler::kSettingsGroup, 0, false)->getStringValue ("engineer")),
	           String (u"Eve"));

	// A switch stores the old project's data and starts the new one empty
	// but for the engineer.
	projects.setActiveRoot (second->getRoot ());
	EXPECT_TRUE (data.getProduction ().isEmpty ());
	EXPECT_EQ (String (data.getEngineer ()), String (u"Eve"));
	data.setProduction (String (u"Second"));
	projects.setActiveRoot (first->getRoot ());
	EXPECT_EQ (String (data.getProduction ()), String (u"First"));
	projects.setActiveRoot (second->getRoot ());
	EXPECT_EQ (String (data.getProduction ()), String (u"Second"));

	projects.removeRoot (second->getRoot ());
	EXPECT_TRUE (data.getProduction ().isEmpty ());
	projects.removeRoot (first->getRoot ());
	handler = nullptr;
	vxFlush ();
}

TEST (RecordData, TheArtistsFolderStaysInsideTheAudioFolder)
{
	NamingScope scope;
	vdtest::TempFolder folder;
	KPXRecorder recorder;
	KPXRecorder::setInstance (&recorder);
	auto deck = adoptPtr (new KpxDeck);
	auto project = adoptPtr (new MRoot (static_cast<IRootDocument*> (nullptr)));
	const std::filesystem::path base = folder.path () / "Song";
	std::filesystem::create_directories (base);
	auto baseFolder = adoptPtr (new FNPath (FPath::kFolder));
	baseFolder->setNativePath (base.string ().c_str ());
	project->setWorkingDirectory (baseFolder.get ());
	deck->projectActivated (project.get ());
	const std::filesystem::path audio = base / "Audio";
	auto recordFolder = [&] {
		char8 text[1024] = {};
		FNPath* path = deck->getRecordFolder ();
		return path && path->getNativePath (text) ? std::filesystem::path (text).lexically_normal () : std::filesystem::path ();
	};

	auto data = adoptPtr (new VXRecordData);
	data->setFlags (VXRecordData::kArtistForFolder);
	VXRecordNameHandler handler (data.get ());
	auto artist = [&] (const char16* name) {
		data->setArtist (String (name));
		handler.update (data.get (), IDependent::kChanged);
	};
	struct Case
	{
		const char16* artist;
		const char* folder;
	};
	const Case cases[] = {
	    {u"..", "__"},
	    {u".", "_"},
	    {u"../../Escape", ".._.._Escape"},
	    {u"A/B", "A_B"},
	    {u"Band", "Band"},
	};
	for (const Case& c : cases)
	{
		artist (c.artist);
		EXPECT_EQ (recordFolder (), (audio / c.folder).lexically_normal ()) << c.folder;
		EXPECT_TRUE (std::filesystem::is_directory (audio / c.folder));
	}
	// Making a new folder took the empty ones before it away.
	EXPECT_FALSE (std::filesystem::exists (audio / "__"));
	// A folder that exists is used; nothing is deleted.
	std::filesystem::create_directories (audio / "Keep");
	artist (u"Band");
	EXPECT_TRUE (std::filesystem::exists (audio / "Keep"));
	// An empty artist: back to "Audio".
	artist (u"");
	EXPECT_EQ (recordFolder (), audio.lexically_normal ());
	// A folder that cannot be made: the switch goes off, the folder stays.
	std::ofstream (audio / "Blocked") << "a file";
	artist (u"Blocked");
	EXPECT_FALSE (data->hasFlag (VXRecordData::kArtistForFolder));
	EXPECT_EQ (recordFolder (), audio.lexically_normal ());

	deck->projectDeactivated (project.get ());
	KPXRecorder::setInstance (nullptr);
	vxFlush ();
}

TEST (TakeNames, RecordedTakesCarryTheNameAndTheRecordDataInBroadcastWave)
{
	NamingScope scope;
	IPtr<VXRecordData> data = konzertRecordData ();
	VXRecordNameHandler handler (data.get ());
	{
		recordtest::RecordRig rig ({.inputs = 2, .sampleSize = 24});
		const std::vector<std::string> takes = recordedTakes (rig);
		ASSERT_EQ (takes.size (), 2u);
		EXPECT_EQ (std::filesystem::path (takes[0]).filename (), "Konzert - Band - In 1_01.wav");
		EXPECT_EQ (std::filesystem::path (takes[1]).filename (), "Konzert - Band - In 2_01.wav");
		for (const std::string& take : takes)
		{
			auto info = vdtest::runProgram ({"sndfile-info", "--broadcast", take});
			EXPECT_EQ (info.first, 0) << "sndfile-info (scripts/setup installs it)";
			EXPECT_NE (info.second.find ("Konzert - Band - Director: Dan"), std::string::npos) << info.second;
			EXPECT_NE (info.second.find ("Eve"), std::string::npos) << info.second;
			auto exif = vdtest::runProgram ({"exiftool", "-a", "-G1", "-s", take});
			EXPECT_EQ (exif.first, 0) << "exiftool (scripts/setup installs it)";
			// Both the bext chunk and the iXML chunk's BEXT section carry it.
			EXPECT_NE (exif.second.find ("[RIFF]          Description                     : Konzert - Band - Director: Dan"),
			           std::string::npos)
			    << exif.second;
			EXPECT_NE (exif.second.find ("[XML]           BwfxmlBextBwfDescription        : Konzert - Band - Director: Dan"),
			           std::string::npos)
			    << exif.second;
			EXPECT_NE (exif.second.find ("BwfxmlBextBwfOriginator         : Eve"), std::string::npos) << exif.second;
		}
	}
}

// Record data beyond ASCII (CJK, accented letters, an emoji) survive the
// project's save and reopen in both of its forms, name the takes on the
// disk, and reach each take's broadcast-wave chunk (description and
// originator, as UTF-8) and the iXML chunk's copy of them, as exiftool, an
// independent reader, reads them.
TEST (TakeNames, RecordDataBeyondAsciiSurviveTheProjectAndReachEveryTakesChunks)
{
	NamingScope scope;
	projecttest::ProjectScope project;
	auto data = adoptPtr (new VXRecordData);
	data->setProduction (String (u"\u5408\u5531\u56E3"));
	data->setArtist (String (u"Zo\u00EB Quartet"));
	data->setDirector (String (u"Ren\u00E9e \U0001F3AC"));
	data->setEngineer (String (u"\u674E \u00C9ve"));
	data->setFlags (VXRecordData::kProductionForFile | VXRecordData::kArtistForFile);
	VXRecordNameHandler handler (data.get ());

	IPtr<PArrangement> document = projecttest::makeProject (1);
	handler.storeInto (*document->getRoot ());
	for (bool xml : {false, true})
	{
		SCOPED_TRACE (xml ? "xml" : "binary");
		IPtr<PArrangement> reopened = savedAndReopened (*document, xml);
		ASSERT_TRUE (reopened);
		VXRecordData back;
		VXRecordNameHandler reader (&back);
		ASSERT_TRUE (reader.loadFrom (*reopened->getRoot ()));
		EXPECT_EQ (vxUtf8 (back.getProduction ()), vxUtf8 (data->getProduction ()));
		EXPECT_EQ (vxUtf8 (back.getArtist ()), vxUtf8 (data->getArtist ()));
		EXPECT_EQ (vxUtf8 (back.getDirector ()), vxUtf8 (data->getDirector ()));
		EXPECT_EQ (vxUtf8 (back.getEngineer ()), vxUtf8 (data->getEngineer ()));
		EXPECT_EQ (back.getFlags (), data->getFlags ());
	}
	// The reader above took the defaults over; the handler of the recording
	// gives them back.
	handler.update (data.get (), IDependent::kChanged);

	const std::string description = "\xE5\x90\x88\xE5\x94\xB1\xE5\x9B\xA3 - Zo\xC3\xAB Quartet - Director: "
	                                "Ren\xC3\xA9" "e \xF0\x9F\x8E\xAC";
	const std::string originator = "\xE6\x9D\x8E \xC3\x89ve";
	recordtest::RecordRig rig ({.inputs = 1, .sampleSize = 24});
	const std::vector<std::string> takes = recordedTakes (rig);
	ASSERT_EQ (takes.size (), 1u);
	EXPECT_EQ (std::filesystem::path (takes[0]).filename ().string (),
	           "\xE5\x90\x88\xE5\x94\xB1\xE5\x9B\xA3 - Zo\xC3\xAB Quartet - In 1_01.wav");
	ASSERT_TRUE (std::filesystem::exists (takes[0])) << "the take lies on the disk under its name";
	if (!std::filesystem::exists ("/usr/bin/exiftool"))
		GTEST_SKIP () << "no exiftool (scripts/setup installs it)";
	auto tag = [&] (const char* group, const char* name) {
		auto [status, out] = vdtest::runProgram (
		    {"/usr/bin/exiftool", "-charset", "RIFF=UTF8", "-s3", std::string ("-") + group + ":" + name, takes[0]});
		if (!out.empty () && out.back () == '\n')
			out.pop_back ();
		return status == 0 ? out : "exiftool failed: " + out;
	};
	EXPECT_EQ (tag ("RIFF", "Description"), description);
	EXPECT_EQ (tag ("RIFF", "Originator"), originator);
	EXPECT_EQ (tag ("XML", "BwfxmlBextBwfDescription"), description);
	EXPECT_EQ (tag ("XML", "BwfxmlBextBwfOriginator"), originator);
}

namespace {

/** One take of the Konzert record data through a one-input rig, the change
 * applied before the punch-in (the prepared take made again) or while it
 * records: the take's file, its bext description and originator as
 * libsndfile reads them. */
struct KonzertTake
{
	std::string file;
	std::string bext;
};

KonzertTake recordKonzertTake (void (*apply) (VXRecordData&), bool whileRecording)
{
	NamingScope scope;
	IPtr<VXRecordData> data = konzertRecordData ();
	VXRecordNameHandler handler (data.get ());
	recordtest::RecordRig rig ({.inputs = 1, .sampleSize = 24});
	KPXRecorder* previous = KPXRecorder::instance ();
	KPXRecorder::setInstance (&rig.recorder);
	rig.run (4096);
	auto change = [&] {
		apply (*data);
		handler.update (data.get (), IDependent::kChanged);
	};
	if (!whileRecording)
	{
		change ();
		KPXRecorder::setInstance (previous);
	}
	rig.punchIn (rig.now ());
	rig.run (4800);
	if (whileRecording)
	{
		change ();
		rig.run (4800);
	}
	rig.punchOut (rig.now ());
	KPXRecorder::setInstance (previous);
	const std::vector<std::string>& takes = rig.channels[0]->getFinishedTakes ();
	EXPECT_EQ (takes.size (), 1u);
	if (takes.size () != 1)
		return {};
	auto bext = vdtest::runProgram ({"sndfile-metadata-get", "--bext-description", "--bext-originator", takes[0]});
	return {std::filesystem::path (takes[0]).filename ().string (), bext.second};
}

std::string bextLines (const char* description, const char* originator)
{
	return std::string ("Description            : ") + description + "\nOriginator             : " + originator + "\n";
}

} // namespace

// Take files are prepared before they record (when a channel is armed): a
// change of the record data makes them again, so a take recorded after it
// carries the new texts, also when the change renames it (the texts are
// the new ones before the files are made).
TEST (TakeNames, PreparedTakesCarryTheRecordDataOfTheirRecording)
{
	struct Case
	{
		const char* change;
		void (*apply) (VXRecordData&);
		const char* file;
		const char* description;
		const char* originator;
	} cases[] = {
	    {"director", [] (VXRecordData& d) { d.setDirector (String (u"Dora")); }, "Konzert - Band - In 1_01.wav",
	     "Konzert - Band - Director: Dora", "Eve"},
	    {"engineer", [] (VXRecordData& d) { d.setEngineer (String (u"Ena")); }, "Konzert - Band - In 1_01.wav",
	     "Konzert - Band - Director: Dan", "Ena"},
	    {"artist", [] (VXRecordData& d) { d.setArtist (String (u"Duo")); }, "Konzert - Duo - In 1_01.wav",
	     "Konzert - Duo - Director: Dan", "Eve"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.change);
		const KonzertTake take = recordKonzertTake (c.apply, false);
		EXPECT_EQ (take.file, c.file);
		EXPECT_EQ (take.bext, bextLines (c.description, c.originator));
	}
}

// Texts typed while a take records reach that take (its name stays the one
// it began with) and the takes after it: read back by libsndfile.
TEST (TakeNames, ATakeRecordingGetsTheTextsTypedMeanwhile)
{
	struct Case
	{
		const char* change;
		void (*apply) (VXRecordData&);
		const char* description;
		const char* originator;
	} cases[] = {
	    {"director", [] (VXRecordData& d) { d.setDirector (String (u"Dora")); }, "Konzert - Band - Director: Dora",
	     "Eve"},
	    {"engineer", [] (VXRecordData& d) { d.setEngineer (String (u"Ena")); }, "Konzert - Band - Director: Dan", "Ena"},
	    {"artist", [] (VXRecordData& d) { d.setArtist (String (u"Duo")); }, "Konzert - Duo - Director: Dan", "Eve"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.change);
		const KonzertTake take = recordKonzertTake (c.apply, true);
		EXPECT_EQ (take.file, "Konzert - Band - In 1_01.wav") << "the name it began with";
		EXPECT_EQ (take.bext, bextLines (c.description, c.originator));
	}
}
