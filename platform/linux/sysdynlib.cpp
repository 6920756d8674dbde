// The dynamic loader on Linux: dlopen (RTLD_NOW | RTLD_LOCAL), dlsym, dlclose
// and dladdr. The main program's image is named through /proc/self/exe, since
// the loader only knows it by the name it was started with.
#include "core/sysdynlib.h"

#include <cerrno>
#include <dirent.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace SysDynLib {
namespace {

// Copies the text with its terminating zero or fails without writing, so a path is never cut
// short. Five characters need a capacity of 6.
bool copyOut (const std::string& text, char8* out, int32 capacity)
{
	if (!out || capacity <= 0 || text.size () >= static_cast<size_t> (capacity))
		return false;
	std::memcpy (out, text.c_str (), text.size () + 1);
	return true;
}

#if defined(__x86_64__)
constexpr const char8* kMachineFolder = "x86_64-linux";
#elif defined(__aarch64__)
constexpr const char8* kMachineFolder = "aarch64-linux";
#elif defined(__i386__)
constexpr const char8* kMachineFolder = "i386-linux";
#else
constexpr const char8* kMachineFolder = "unknown-linux";
#endif

bool isFile (const std::string& path)
{
	struct stat info;
	return ::stat (path.c_str (), &info) == 0 && S_ISREG (info.st_mode);
}

// The bundle folder without trailing "/" and the executable's file name.
bool splitBundle (const char8* path, std::string& folder, std::string& file, const char8* suffix)
{
	if (!path || !path[0])
		return false;
	struct stat info;
	if (::stat (path, &info) != 0 || !S_ISDIR (info.st_mode))
		return false;
	folder = path;
	while (folder.size () > 1 && folder.back () == '/')
		folder.pop_back ();
	// /opt/Synth.bundle/ gives the folder /opt/Synth.bundle and the file name Synth plus suffix.
	// Without a slash, npos + 1 wraps to 0 and the whole name is taken.
	file = folder.substr (folder.find_last_of ('/') + 1);
	size_t dot = file.find_last_of ('.');
	// A dot in first place belongs to the name, so .synth keeps it.
	if (dot != std::string::npos && dot > 0)
		file.erase (dot);
	file += suffix ? suffix : "";
	return true;
}

bool endsWith (const std::string& text, const char* end)
{
	const size_t n = std::strlen (end);
	return text.size () >= n && text.compare (text.size () - n, n, end) == 0;
}

} // namespace

const char8* machineFolderName ()
{
	return kMachineFolder;
}

// Tells the processor from the first 20 bytes of an ELF file. The result is -1 when they are no
// ELF executable or shared object, and kProcessorUnknown when the machine is not listed or does
// not go with the 32-bit or 64-bit class.
int32 executableProcessor (const uint8* header, int32 size)
{
	// e_ident: magic, class (1: 32-bit, 2: 64-bit), data (1: little, 2: big
	// endian); e_type at 16 (2: executable, 3: shared object); e_machine at 18.
	if (!header || size < 20 || header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F')
		return -1;
	const uint8 elfClass = header[4];
	const uint8 data = header[5];
	if ((elfClass != 1 && elfClass != 2) || (data != 1 && data != 2))
		return -1;
	// Reads two bytes in the file's byte order, not the host's: 3E 00 in a little-endian file and
	// 00 3E in a big-endian one both give 62.
	auto half = [&] (int at) {
		return data == 1 ? (uint16)(header[at] | (header[at + 1] << 8)) : (uint16)((header[at] << 8) | header[at + 1]);
	};
	const uint16 type = half (16);
	if (type != 2 && type != 3)
		return -1;
	const bool wide = elfClass == 2;
	switch (half (18))
	{
	case 3: return wide ? kProcessorUnknown : kProcessorI386;           // EM_386
	case 20: return wide ? kProcessorUnknown : kProcessorPowerPC;       // EM_PPC
	case 21: return wide ? kProcessorPowerPC64 : kProcessorUnknown;     // EM_PPC64
	case 40: return wide ? kProcessorUnknown : kProcessorArm;           // EM_ARM
	case 62: return wide ? kProcessorX86_64 : kProcessorUnknown;        // EM_X86_64
	case 183: return wide ? kProcessorArm64 : kProcessorUnknown;        // EM_AARCH64
	default: return kProcessorUnknown;
	}
}

// Lists the processors a bundle has executables for, in the order readdir yields the folders. The
// result counts all of them even beyond capacity, so a call with null types tells the size needed.
// It is -1 when the bundle or its Contents folder cannot be read or no executable is there.
int32 bundleProcessors (const char8* path, int32* types, int32 capacity)
{
	std::string folder, file;
	if (!splitBundle (path, folder, file, kLibrarySuffix))
		return -1;
	const std::string contents = folder + "/Contents/";
	DIR* dir = ::opendir (contents.c_str ());
	if (!dir)
		return -1;
	int32 count = 0;
	bool anyExecutable = false;
	while (dirent* entry = ::readdir (dir))
	{
		const std::string name = entry->d_name;
		if (name != "Linux" && !endsWith (name, "-linux"))
			continue;
		const std::string executable = contents + name + "/" + file;
		if (!isFile (executable))
			continue;
		anyExecutable = true;
		// If the file cannot be opened, got stays 0 and executableProcessor returns -1: the entry
		// adds no type but still counts as an executable found.
		uint8 header[64] = {};
		int32 got = 0;
		if (FILE* in = std::fopen (executable.c_str (), "rb"))
		{
			got = (int32)std::fread (header, 1, sizeof (header), in);
			std::fclose (in);
		}
		const int32 type = executableProcessor (header, got);
		if (type < 0)
			continue;
		if (types && count < capacity)
			types[count] = type;
		count++;
	}
	::closedir (dir);
	return anyExecutable ? count : -1;
}

void* open (const char8* path, char8* error, int32 errorSize)
{
	if (error && errorSize > 0)
		error[0] = 0;
	// dlopen would answer a null path with a handle to the main program.
	if (!path || !path[0])
		return nullptr;
	void* handle = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
	if (!handle && error && errorSize > 0)
	{
		const char* message = ::dlerror ();
		if (message)
		{
			// strncpy writes no terminating zero when the message fills the space, so the last
			// byte is set separately.
			std::strncpy (error, message, static_cast<size_t> (errorSize) - 1);
			error[errorSize - 1] = 0;
		}
	}
	return handle;
}

void* symbol (void* handle, const char8* name)
{
	// In glibc a null handle is RTLD_DEFAULT, which would search the process's global scope
	// instead of one library.
	if (!handle || !name || !name[0])
		return nullptr;
	return ::dlsym (handle, name);
}

bool close (void* handle)
{
	return handle && ::dlclose (handle) == 0;
}

// Prefers the executable in this machine's own folder and otherwise names the one under
// Contents/Linux. That second path is not looked up, so true means that a path fitted into out,
// not that the file exists.
bool bundleExecutable (const char8* path, char8* out, int32 capacity, const char8* suffix)
{
	std::string folder, file;
	if (!splitBundle (path, folder, file, suffix))
		return false;
	const std::string own = folder + "/Contents/" + kMachineFolder + "/" + file;
	if (isFile (own))
		return copyOut (own, out, capacity);
	return copyOut (folder + "/Contents/Linux/" + file, out, capacity);
}

// Names the file of the library or program whose image contains the address. The link map's name
// decides: an absolute one is used as it is, a relative one is resolved, and an empty one means
// the main program.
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
		// realpath resolves a relative name against the current directory and fails if no such
		// file exists.
		if (::realpath (map->l_name, resolved))
			return copyOut (resolved, out, capacity);
		return false;
	}
	char self[PATH_MAX];
	// readlink adds no terminating zero; one byte is kept back for it.
	ssize_t n = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
	if (n <= 0)
		return false;
	self[n] = 0;
	return copyOut (self, out, capacity);
}

} // namespace SysDynLib
