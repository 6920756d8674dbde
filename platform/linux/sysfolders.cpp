// Well-known folders on Linux: XDG base directories, the home folder ($HOME,
// else the password database's), the system temporary folder and the folder of the
// program's own files (its share folder when it has one).
#include "storage/sysfolders.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SysFolders {
namespace {

// $HOME wins, as in every desktop program here (a user or a session that
// points it elsewhere finds our folders there); the password database's entry
// only where it is unset or not an absolute path.
std::string homeFolder ()
{
	if (const char* home = std::getenv ("HOME"); home && home[0] == '/')
	{
		std::string path (home);
		while (path.size () > 1 && path.back () == '/')
			path.pop_back ();
		return path;
	}
	long size = ::sysconf (_SC_GETPW_R_SIZE_MAX);
	std::vector<char> scratch ((size_t)(size > 0 ? size : 16384));
	struct passwd entry;
	struct passwd* found = nullptr;
	if (::getpwuid_r (::getuid (), &entry, scratch.data (), scratch.size (), &found) == 0 && found &&
	    found->pw_dir && found->pw_dir[0] == '/')
		return found->pw_dir;
	return {};
}

// An XDG variable counts only when it holds an absolute path.
std::string fromEnvironment (const char* variable)
{
	const char* value = std::getenv (variable);
	return (value && value[0] == '/') ? std::string (value) : std::string ();
}

std::string underHome (const char* variable, const char* relative)
{
	std::string path = fromEnvironment (variable);
	if (!path.empty ())
		return path;
	std::string home = homeFolder ();
	return home.empty () ? home : home + relative;
}

bool isFolder (const std::string& path)
{
	struct stat info;
	return ::stat (path.c_str (), &info) == 0 && S_ISDIR (info.st_mode);
}

// The folder of the program's own files (skin, help, key commands,
// presets): its share folder "share/velora-dozu" beside the executable (the
// build tree), or "../share/velora-dozu" of an executable installed in a
// "bin" folder; else the executable's own folder.
std::string programFolder ()
{
	char buffer[4096];
	ssize_t n = ::readlink ("/proc/self/exe", buffer, sizeof (buffer) - 1);
	if (n <= 0)
		return {};
	std::string path (buffer, (size_t)n);
	size_t slash = path.rfind ('/');
	if (slash == std::string::npos)
		return {};
	std::string folder = slash == 0 ? std::string ("/") : path.substr (0, slash);
	const char* share = "/share/velora-dozu";
	if (isFolder (folder + share))
		return folder + share;
	size_t parent = folder.rfind ('/');
	if (parent != std::string::npos && folder.compare (parent, std::string::npos, "/bin") == 0)
	{
		std::string installed = folder.substr (0, parent) + share;
		if (isFolder (installed))
			return installed;
	}
	return folder;
}

} // namespace

bool platformGet (Kind kind, char8* buffer, int32 capacity)
{
	std::string path;
	switch (kind)
	{
	case kHome: path = homeFolder (); break;
	case kPreferences: path = underHome ("XDG_CONFIG_HOME", "/.config"); break;
	case kUserApplicationSupport: path = underHome ("XDG_DATA_HOME", "/.local/share"); break;
	case kLocalApplicationSupport: path = "/usr/local/share"; break;
	case kTemporaryItems:
		path = fromEnvironment ("TMPDIR");
		if (path.empty ())
			path = "/tmp";
		break;
	case kProgramFolder: path = programFolder (); break;
	default: return false;
	}
	while (path.size () > 1 && path.back () == '/')
		path.pop_back ();
	if (path.empty () || (int32)path.size () >= capacity)
		return false;
	std::memcpy (buffer, path.c_str (), path.size () + 1);
	return true;
}

} // namespace SysFolders
