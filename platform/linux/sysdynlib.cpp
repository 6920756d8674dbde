// The dynamic loader on Linux: dlopen (RTLD_NOW | RTLD_LOCAL), dlsym, dlclose
// and dladdr. The main program's image is named through /proc/self/exe, since
// the loader only knows it by the name it was started with.
#include "core/sysdynlib.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace SysDynLib {
namespace {

bool copyOut (const std::string& text, char8* out, int32 capacity)
{
	if (!out || capacity <= 0 || text.size () >= static_cast<size_t> (capacity))
		return false;
	std::memcpy (out, text.c_str (), text.size () + 1);
	return true;
}

} // namespace

void* open (const char8* path, char8* error, int32 errorSize)
{
	if (error && errorSize > 0)
		error[0] = 0;
	if (!path || !path[0])
		return nullptr;
	void* handle = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
	if (!handle && error && errorSize > 0)
	{
		const char* message = ::dlerror ();
		if (message)
		{
			std::strncpy (error, message, static_cast<size_t> (errorSize) - 1);
			error[errorSize - 1] = 0;
		}
	}
	return handle;
}

void* symbol (void* handle, const char8* name)
{
	if (!handle || !name || !name[0])
		return nullptr;
	return ::dlsym (handle, name);
}

bool close (void* handle)
{
	return handle && ::dlclose (handle) == 0;
}

bool bundleExecutable (const char8* path, char8* out, int32 capacity, const char8* suffix)
{
	if (!path || !path[0])
		return false;
	struct stat info;
	if (::stat (path, &info) != 0 || !S_ISDIR (info.st_mode))
		return false;
	std::string folder (path);
	while (folder.size () > 1 && folder.back () == '/')
		folder.pop_back ();
	std::string name = folder.substr (folder.find_last_of ('/') + 1);
	size_t dot = name.find_last_of ('.');
	if (dot != std::string::npos && dot > 0)
		name.erase (dot);
	return copyOut (folder + "/Contents/Linux/" + name + (suffix ? suffix : ""), out, capacity);
}

bool imagePath (const void* address, char8* out, int32 capacity)
{
	Dl_info info{};
	link_map* map = nullptr;
	if (::dladdr1 (address, &info, reinterpret_cast<void**> (&map), RTLD_DL_LINKMAP) == 0)
		return false;
	// The main program's link map has an empty name; its path comes from the
	// kernel, so a program started through a relative name is still found.
	if (map && map->l_name && map->l_name[0] == '/')
		return copyOut (map->l_name, out, capacity);
	if (map && map->l_name && map->l_name[0])
	{
		char resolved[PATH_MAX];
		if (::realpath (map->l_name, resolved))
			return copyOut (resolved, out, capacity);
		return false;
	}
	char self[PATH_MAX];
	ssize_t n = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
	if (n <= 0)
		return false;
	self[n] = 0;
	return copyOut (self, out, capacity);
}

} // namespace SysDynLib
