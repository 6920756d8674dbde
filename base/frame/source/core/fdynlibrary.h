// FDynLibrary: a code library loaded at run time by name, with lookup of its
// exported functions.
#pragma once

#include "core/fobject.h"

class ConstString;
class String;

/** A loaded code library. A name is tried first as a bundle (a folder holding
 * a shared library, core/sysdynlib.h), then as a plain shared library: with
 * the extension added, "<name>.so" next to the program's executable (a
 * folder there is the bundle), then the name itself as the loader takes it.
 * Names not starting with "/" are taken relative to the executable's folder.
 *
 * A bundle's code leaves the process when its last holder unloads it; a plain
 * library is never removed once loaded. Nothing is reported to the user when
 * a library cannot be loaded.
 *
 * Main thread or a loader thread; one thread at a time per object (it takes no
 * lock). Never the audio thread: loading runs the loader and allocates. */
class FDynLibrary : public FObject
{
public:
	DECLARE_FCLASS (FDynLibrary, FObject)

	FDynLibrary () = default;
	/** Loads the library (see load). */
	explicit FDynLibrary (const ConstString& name, bool addExtension = true);
	FDynLibrary (const FDynLibrary&) = delete;
	FDynLibrary& operator= (const FDynLibrary&) = delete;
	/** Unloads. */
	~FDynLibrary () override;

	/** Loads the library once; true when it is loaded (also when it already
	 * was). With addExtension, ".so" is appended to the name. */
	bool load (const ConstString& name, bool addExtension = true);
	/** The address of the exported function of exactly this name (no
	 * decoration); null when nothing is loaded or the name is not exported. */
	void* getFunction (const char8* name);
	/** Lets go of the library: a bundle's code goes when this was its last
	 * holder; a plain library stays in the process. False when nothing was
	 * loaded. */
	bool unload ();

	bool isLoaded () const { return loaded; }
	bool isBundle () const { return bundle; }
	/** The loader's handle; null when not loaded. */
	void* getHandle () const { return handle; }
	/** The loader's message of the last attempt that failed (empty when none). */
	const char8* getLoadError () const { return loadError; }

private:
	bool loaded = false;
	void* handle = nullptr;
	void* firstSymbol = nullptr; // first symbol found in a plain library (kept, not used)
	bool bundle = false;
	char8 loadError[1024] = {};

	bool tryOpen (const ConstString& path);
};

/** The absolute file path of the program's executable (the image that holds
 * this code), as 16-bit text; false when it cannot be found. Any thread. */
bool getExecutablePath (String& out);
