#include "core/fdynlibrary.h"

#include "core/fstring.h"
#include "core/nativetext.h"
#include "core/sysdynlib.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr int32 kPathCapacity = PATH_MAX;

// The folder of the executable, ending with "/"; empty when unknown.
String executableFolder ()
{
	String path;
	if (!getExecutablePath (path))
		return String ();
	int32 slash = path.findLastChar (-1, u'/');
	if (slash < 0)
		return String ();
	path.remove (slash + 1);
	return path;
}

bool isAbsolute (const String& wide)
{
	return wide.charAt16 (0) == u'/';
}

} // namespace

bool getExecutablePath (String& out)
{
	char8 path[kPathCapacity];
	if (!SysDynLib::imagePath (reinterpret_cast<const void*> (&getExecutablePath), path, kPathCapacity))
		return false;
	nativeBytesToText (path, out);
	return true;
}

FDynLibrary::FDynLibrary (const ConstString& name, bool addExtension)
{
	load (name, addExtension);
}

FDynLibrary::~FDynLibrary ()
{
	unload ();
}

bool FDynLibrary::tryOpen (const ConstString& path)
{
	std::vector<char8> native;
	if (!textToNativeBytes (path, native))
		return false;
	handle = SysDynLib::open (native.data (), loadError, (int32)sizeof (loadError));
	return handle != nullptr;
}

bool FDynLibrary::load (const ConstString& name, bool addExtension)
{
	if (loaded)
		return true;
	String given (name);
	given.toWideString ();
	if (addExtension)
		given.append (SysDynLib::kLibrarySuffix);
	String nextToProgram;
	if (!isAbsolute (given))
	{
		nextToProgram = executableFolder ();
		nextToProgram.append (given);
	}
	else
		nextToProgram = given;

	// A bundle: the folder holds the executable.
	char8 bundleError[sizeof (loadError)] = {};
	std::vector<char8> native;
	char8 executable[kPathCapacity];
	if (textToNativeBytes (nextToProgram, native) &&
	    SysDynLib::bundleExecutable (native.data (), executable, kPathCapacity))
	{
		String executablePath;
		nativeBytesToText (executable, executablePath);
		bundle = tryOpen (executablePath);
		if (!handle)
			std::memcpy (bundleError, loadError, sizeof (loadError));
	}

	// A plain library: next to the program, then as given.
	if (!handle)
	{
		firstSymbol = nullptr;
		if (!isAbsolute (given))
			tryOpen (nextToProgram);
		if (!handle)
			tryOpen (given);
	}
	// A bundle whose executable would not load is told by the loader's
	// words for that executable, not for the folder tried as a library.
	if (!handle && bundleError[0])
		std::memcpy (loadError, bundleError, sizeof (loadError));
	if (handle)
	{
		loaded = true;
		loadError[0] = 0;
	}
	return loaded;
}

void* FDynLibrary::getFunction (const char8* name)
{
	if (!loaded)
		return nullptr;
	void* address = SysDynLib::symbol (handle, name);
	if (address && !bundle && !firstSymbol)
		firstSymbol = address;
	return address;
}

bool FDynLibrary::unload ()
{
	if (!loaded)
		return false;
	// The loader counts its users: closing a bundle removes its code only when
	// nobody else holds it. A plain library stays in the process.
	if (bundle)
		SysDynLib::close (handle);
	handle = nullptr;
	loaded = false;
	bundle = false;
	return true;
}
