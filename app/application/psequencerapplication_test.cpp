#include "app/application/psequencerapplication.h"

#include "app/application/applicationtestsupport.h"
#include "app/project/projecttestsupport.h"
#include "framework/documents/uhostapplication.h"
#include "vdtest/tempfolder.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

class VersionApplication : public PSequencerApplication
{
public:
	VersionApplication () : PSequencerApplication ("Velora Dozu") {}
	void loadEditionResources () override {}
};

} // namespace

// Plug-ins read the application's version numbers by kind through the
// plug-in context; the application answers them as its own numbers.
TEST (SequencerApplication, PlugInsReadItsVersionNumbersByKind)
{
	projecttest::ProjectScope scope;
	apptest::SettingsPoolScope settingsPool;
	auto application = IPtr<VersionApplication>::adopt (new VersionApplication);
	IHostApplicationObsolete& host = UPluginContext::instance ();
	struct Case
	{
		const char8* kind;
		int32 version;
	} cases[] = {{"project", 603}, {"mixer", 650}, {"Project", -1}, {"", -1}, {nullptr, -1}};
	for (const Case& c : cases)
		EXPECT_EQ (host.getHostVersion (c.kind), c.version) << (c.kind ? c.kind : "null");
	void* face = nullptr;
	ASSERT_EQ (static_cast<FObject*> (application.get ())->queryInterface (IHostVersionInfo::iid, &face), kResultOk);
	ASSERT_NE (face, nullptr);
	EXPECT_EQ (static_cast<IHostVersionInfo*> (face)->getHostVersion ("mixer"), 650);
	static_cast<IHostVersionInfo*> (face)->release ();
}

namespace {

std::vector<std::string> poolFileNames (PPool& pool)
{
	std::vector<PMediaDescriptor*> media;
	pool.collectMedia (media);
	std::vector<std::string> names;
	for (PMediaDescriptor* medium : media)
		if (FPath* path = medium->getContentPath (0))
		{
			String name (path->getName ());
			name.toMultiByte (kCodePageUTF8);
			names.push_back (name.text8 ());
		}
	std::sort (names.begin (), names.end ());
	return names;
}

} // namespace

// A file that is no project goes into the active project's pool, where it
// lies: one in the audio folder already is not copied over itself and
// comes in once; a file that is not there is told once and leaves the pool
// as it was; without an active project nothing is taken. One taken is on
// no track, so the user is told once, by its name, how to place it.
TEST (SequencerApplication, OpenedMediaFilesLandInTheActivePool)
{
	projecttest::ProjectScope scope;
	apptest::SettingsPoolScope settingsPool;
	cliptest::WaveHandlerScope waves;
	vdtest::TempFolder temp;
	auto application = IPtr<VersionApplication>::adopt (new VersionApplication);
	IPtr<PArrangement> document = projecttest::makeProject (1, (temp.path () / "Song").string ());
	MRoot* root = document->getRoot ();
	auto* pool = FCast<PPool> (root->getPoolObject ());
	ASSERT_TRUE (pool);
	const std::filesystem::path outside = temp.path () / "Elsewhere" / "Room.wav";
	const std::filesystem::path inside = temp.path () / "Song" / "Audio" / "Take.wav";
	ASSERT_TRUE (pooltest::writeWave (outside, 4800, 2, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (inside, 4800, 1, 48000.f));
	const auto insideBytes = std::filesystem::file_size (inside);

	EXPECT_FALSE (application->openFile (cliptest::nativePath (outside.string ()).get (), nullptr))
	    << "no active project";
	EXPECT_TRUE (poolFileNames (*pool).empty ());
	ASSERT_TRUE (MProject::instance ()->setActiveRoot (root));
	const PPool::AlertHook previousAlert = PPool::setAlertHook (&projecttest::Dialogs::ask);

	struct Case
	{
		const char* what;
		std::filesystem::path file;
		bool opened;
		std::vector<std::string> names;
		size_t told;
	};
	for (const Case& c : {Case{"outside the project", outside, true, {"Room.wav"}, 1},
	                      Case{"in the audio folder", inside, true, {"Room.wav", "Take.wav"}, 1},
	                      Case{"the same file again", inside, true, {"Room.wav", "Take.wav"}, 1},
	                      Case{"no such file", temp.path () / "Gone.wav", false, {"Room.wav", "Take.wav"}, 1}})
	{
		SCOPED_TRACE (c.what);
		scope.dialogs.asked.clear ();
		EXPECT_EQ (application->openFile (cliptest::nativePath (c.file.string ()).get (), nullptr), c.opened);
		EXPECT_EQ (poolFileNames (*pool), c.names);
		EXPECT_EQ (scope.dialogs.asked.size (), c.told);
		if (c.opened && !scope.dialogs.asked.empty ())
		{
			const std::u16string& told = scope.dialogs.asked[0];
			const std::u16string name = String (c.file.filename ().string ().c_str ()).text16 ();
			EXPECT_NE (told.find (u"\"" + name + u"\" was added to the project's media, but to no track"),
			           std::u16string::npos);
			EXPECT_NE (told.find (u"drag the file onto a track"), std::u16string::npos);
		}
	}
	EXPECT_EQ (std::filesystem::file_size (inside), insideBytes);
	EXPECT_EQ (projecttest::folderNames (temp.path () / "Song" / "Audio"), (std::vector<std::string> {"Take.wav"}));
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	for (PMediaDescriptor* medium : media)
		EXPECT_TRUE (FCast<PAudioClip> (medium)) << "audio files come in as clips";
	MProject::instance ()->setActiveRoot (nullptr);
	PPool::setAlertHook (previousAlert);
}
