/*
 * Shares one system file lock among all holds this process has on a folder, through a static table
 * from normalised folder name to lock handle and count. Taking a folder adds to an existing entry
 * or asks SysFileLock for a new lock, and only a taken answer carries a key. Each taken answer
 * needs one release with that key. The table has no mutex of its own.
 */
#include "app/project/projectlock.h"

#include "components/applicationservices.h"
#include "storage/fnpath.h"
#include "storage/sysfilelock.h"

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace
{

struct Held
{
	int32 handle = -1;
	int32 holds = 0;
};

std::map<std::string, Held>& heldFolders ()
{
	static std::map<std::string, Held> folders;
	return folders;
}

// One name for one folder however it was reached (relative, through links).
std::string folderKey (const std::string& folder)
{
	std::error_code error;
	std::filesystem::path canonical = std::filesystem::weakly_canonical (folder, error);
	// The fallback works on the text alone: "a/../b" becomes "b", but links stay unresolved and a
	// relative path stays relative.
	if (error)
		canonical = std::filesystem::path (folder).lexically_normal ();
	std::string key = canonical.string ();
	// The size check keeps the root "/" from becoming an empty key.
	while (key.size () > 1 && key.back () == '/')
		key.pop_back ();
	return key;
}

std::string lockPath (const std::string& key)
{
	return (std::filesystem::path (key) / ProjectFolderLock::kFileName).string ();
}

} // namespace

ProjectFolderLock::Answer ProjectFolderLock::takeFolder (const std::string& folder)
{
	Answer answer;
	if (folder.empty ())
		return answer;
	const std::string key = folderKey (folder);
	std::map<std::string, Held>& folders = heldFolders ();
	if (auto held = folders.find (key); held != folders.end ())
	{
		held->second.holds++;
		answer.state = State::kTaken;
		answer.key = key;
		return answer;
	}
	int32 handle = -1;
	int32 error = 0;
	SysFileLock::Holder holder;
	switch (SysFileLock::take (lockPath (key).c_str (), handle, holder, error))
	{
		case SysFileLock::kTaken:
			// Only a lock really taken enters the table, so an entry's count is never below 1
			// between calls.
			folders[key] = Held {handle, 1};
			answer.state = State::kTaken;
			answer.key = key;
			break;
		case SysFileLock::kHeld:
			answer.state = State::kHeldElsewhere;
			answer.pid = holder.pid;
			answer.host.assign (holder.host);
			break;
		case SysFileLock::kFailed: answer.state = State::kUnlocked; break;
	}
	return answer;
}

ProjectFolderLock::Answer ProjectFolderLock::takeFileFolder (const FNPath& projectFile)
{
	char8 native[FNPath::kNativePathSize];
	if (!projectFile.getNativePath (native))
		return {};
	// A bare file name has an empty parent path, which takeFolder answers with kUnlocked.
	return takeFolder (std::filesystem::path (native).parent_path ().string ());
}

void ProjectFolderLock::release (const std::string& key)
{
	std::map<std::string, Held>& folders = heldFolders ();
	// The key is matched as given, without folderKey, so pass Answer::key and not the folder's
	// path.
	auto held = folders.find (key);
	if (held == folders.end ())
		return;
	// With two holds, the first release goes from 2 to 1 and stops here; the second reaches 0 and
	// unlocks.
	if (--held->second.holds > 0)
		return;
	// Must come before the erase, which destroys the handle.
	SysFileLock::release (lockPath (key).c_str (), held->second.handle);
	folders.erase (held);
}

int32 ProjectFolderLock::countHolds (const std::string& folder)
{
	std::map<std::string, Held>& folders = heldFolders ();
	auto held = folders.find (folderKey (folder));
	return held == folders.end () ? 0 : held->second.holds;
}

String ProjectFolderLock::heldText (const String& projectName, const Answer& answer)
{
	String format (getTranslatedLiteral ("The project \"%s\" is open in another instance of Velora Dozu (%s).\n"
	                                     "It is not opened here: two programs recording into one project folder "
	                                     "can lose takes."));
	format.toWideString ();
	String who;
	if (answer.pid > 0 && !answer.host.isEmpty ())
		who.format ("process %d on %s", int (answer.pid), String (answer.host).text8 ());
	else if (answer.pid > 0)
		who.format ("process %d", int (answer.pid));
	else
		who.assign ("another process");
	String name (projectName);
	name.toWideString ();
	who.toWideString ();
	// Each "%s" of the format in turn; the values' own texts stay as they are.
	const std::u16string pieces[2] = {name.text16 () ? name.text16 () : u"", who.text16 () ? who.text16 () : u""};
	const std::u16string source (format.text16 ());
	std::u16string out;
	size_t at = 0;
	for (const std::u16string& piece : pieces)
	{
		// Only the format is searched, from behind the last match, so a project called "Take %s 1"
		// keeps its "%s". The name always fills the first place, so a translation must keep that
		// order.
		const size_t found = source.find (u"%s", at);
		if (found == std::u16string::npos)
			break;
		out.append (source, at, found - at).append (piece);
		at = found + 2;
	}
	out.append (source, at, std::u16string::npos);
	return String (out.c_str ());
}
