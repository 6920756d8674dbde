// Test support of the project document: a headless user interface with the
// media pool, the open-project register and scripted dialogs, and helpers
// that build and store small projects.
#pragma once

#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "app/project/projectfile.h"
#include "app/project/projectio.h"
#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/tracks/maudiotrack.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "pool/pooltestsupport.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "ui/app/uitestsupport.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace projecttest {

/** The texts of the questions and alerts asked, and the answers to give
 * (popped from the front; 0 when none is left). */
struct Dialogs
{
	std::vector<std::u16string> asked;
	std::vector<int32> answers;
	static Dialogs*& current ()
	{
		static Dialogs* dialogs = nullptr;
		return dialogs;
	}
	static int32 ask (const char16* text, int32, const char16*, const char16*, const char16*)
	{
		Dialogs* d = current ();
		if (!d)
			return 0;
		d->asked.push_back (text ? text : u"");
		if (d->answers.empty ())
			return 0;
		int32 answer = d->answers.front ();
		d->answers.erase (d->answers.begin ());
		return answer;
	}
};

/** Everything a project document needs in a test; restores what it replaced. */
struct ProjectScope
{
	uitest::HeadlessScope headless;
	pooltest::PoolScope pool;
	MProject project;
	MProject* previousProject = MProject::install (&project);
	Dialogs dialogs;
	ProjectDialogs previousDialogs = ProjectDialogs::install ({&Dialogs::ask});

	ProjectScope () { Dialogs::current () = &dialogs; }
	~ProjectScope ()
	{
		ProjectDialogs::install (previousDialogs);
		Dialogs::current () = nullptr;
		ProjectWriteFaults::hook () = nullptr;
		MProject::install (previousProject);
	}
	ProjectScope (const ProjectScope&) = delete;
	ProjectScope& operator= (const ProjectScope&) = delete;
};

/** The record the tests write: fixed texts, so the bytes do not depend on
 * the build. */
inline IPtr<PAppVersion> testVersion (const char16* application = u"Velora Dozu", int32 number = 400)
{
	auto version = adoptPtr (new PAppVersion (application, u"Version 1.1.1", number, u""));
	version->date.assign (u"May 11 2015");
	version->language.assign (u"en");
	return version;
}

/** A new project with device settings and audio tracks named "In 1", ... */
inline IPtr<PArrangement> makeProject (int32 tracks, const std::string& folder = {})
{
	IPtr<FNPath> path = folder.empty () ? IPtr<FNPath> () : cliptest::nativePath (folder, FPath::kFolder);
	auto document = adoptPtr (new PArrangement (path.get ()));
	MRoot* root = document->getRoot ();
	auto devices = adoptPtr (new FAttributes);
	devices->setInt ("Probe", 1);
	root->setSetupAttributes (devices.get ());
	for (int32 i = 0; i < tracks; i++)
	{
		std::u16string name = u"In " + std::u16string (1, char16 (u'1' + i % 9));
		root->getTrackList ()->insertChild (new MAudioTrackEvent (root, MTrackConnection (), name.c_str ()));
	}
	document->author.assign (u"Engineer");
	return document;
}

/** A clip of the file in the pool's audio folder entry; held in media. */
inline PAudioClip* addClip (PPool& pool, const std::filesystem::path& where, std::vector<IPtr<PMediaDescriptor>>& media)
{
	auto clip = adoptPtr (new PAudioClip (cliptest::nativePath (where.string ()).get ()));
	pool.addMedium (clip.get (), pool.getAudioFolderEntry ());
	media.push_back (clip);
	return clip.get ();
}

/** The names of the folder's entries, sorted. */
inline std::vector<std::string> folderNames (const std::filesystem::path& folder)
{
	std::vector<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator (folder))
		names.push_back (entry.path ().filename ().string ());
	std::sort (names.begin (), names.end ());
	return names;
}

inline std::vector<std::u16string> trackNames (MRoot& root)
{
	std::vector<std::u16string> names;
	MDataNode* list = root.getTrackList ();
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (auto* track = FCast<MAudioTrackEvent> (list->childAt (i)))
			names.push_back (track->getNodeName () ? track->getNodeName () : u"");
	return names;
}

} // namespace projecttest
