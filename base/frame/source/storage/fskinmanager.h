// Skins: the XML description ("skin.xml" with its bitmaps beside it) that the
// user interface is built from, installed as a folder holding "skin.xml", a
// single skin XML file, or a resource pack whose root holds "skin.xml".
// FSkinManager finds the installed skins at start-up, keeps one FSkinPack
// with what each skin says about itself, validates skins before they load,
// remembers the current and the default skin, and turns a choice from the
// "Skins" menu into a deferred "loadSkin" request.
//
// What belongs to the user interface comes through seams it installs: the
// reader of a skin's information (by default a reader of the "header"
// section's "info" and "bitmap" elements on the expat-based parser), the
// application's name that a skin's "Application" text must contain, and the
// loader of a chosen skin. Main thread only.
#pragma once

#include "objects/cmarray.h"
#include "storage/fnpath.h"

#include <map>
#include <string>

class FFileSystem;
class FMessage;
class FStream;

/** The information section of a skin: texts by key ("Skin-Name", "Author",
 * "Contact", "Comment", "Application", and "Preview-Bitmap", the path of the
 * preview picture). */
struct SkinInfo
{
	std::map<std::string, String> texts;
	/** The text of the key; false and no change when absent. */
	bool get (const char8* key, String& out) const;
};

/** The location of a skin as a file system: a skin XML file gives the
 * virtual file system on its folder with the file's name as root file; a
 * resource pack gives the virtual file system on the pack with "skin.xml"
 * as root file. Null (and an error text) for anything else, or a location
 * that does not exist. The caller releases the file system. */
FFileSystem* openSkinLocation (const FPath& path, FPath& rootPath, String& errorText);

class FSkinPack : public CmObject
{
public:
	DECLARE_CMCLASS (FSkinPack, CmObject)

	FSkinPack () = default;
	explicit FSkinPack (const FNPath& path) : path (path) {}
	/** Copies the path and texts; the preview picture with a reference. */
	FSkinPack (const FSkinPack& other);
	~FSkinPack () override;

	/** Equal paths; identity for any other object. */
	bool isEqual (const CmObject* other) const override;
	/** The name, " - " and the last component of the path. */
	void getDisplayName (String& out) const;
	/** Takes the texts present; absent ones keep their value. */
	void readInfo (const SkinInfo& info);
	/** The preview picture the user interface loaded (a reference taken;
	 * null drops it). */
	void setPreview (FObject* bitmap);
	FObject* getPreview () const { return previewBitmap; }

	FNPath path;
	String name;
	String author;
	String contact;
	String comment;
	/** The path of the preview picture inside the skin (empty: none). */
	String preview;

private:
	FObject* previewBitmap = nullptr;
};

class FSkinManager : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FSkinManager, CmObject)

	/** Reads a skin's information from its root file; false with the
	 * parser's error text and line text on failure. */
	using InfoReader = bool (*) (FStream* stream, SkinInfo& info, String& errorText, String& lineText);
	/** Loads the skin at the path into the user interface (with alerts). */
	using SkinLoader = void (*) (const FNPath& path);

	FSkinManager ();
	FSkinManager (const FSkinManager&) = delete;
	~FSkinManager () override;

	/** Finds the installed skins; the one named defaultName becomes the
	 * default. The number listed. */
	int32 findSkins (const char16* defaultName);
	/** Whether the pack opens, its header reads and it names this
	 * application. With showAlerts a failure is an alert; with failure
	 * given its text is written there (empty when none is known). */
	bool validateSkin (FSkinPack& pack, bool showAlerts, String* failure = nullptr);
	bool checkSkin (const FNPath& path, bool showAlerts, String* failure = nullptr);
	bool isKnownSkin (const FNPath& path) const;
	/** True when listed afterwards (validated when new). */
	bool addSkin (const FNPath& path);
	void setCurrentSkin (const FNPath& path, const SkinInfo& info);
	FSkinPack* getSkin (int32 index) const;
	int32 countSkins () const { return skins.size (); }
	FSkinPack* getCurrentSkin () const { return current; }
	int32 getCurrentIndex () const;
	const FNPath& getDefaultPath () const { return defaultPath; }
	/** "MenuSelect" with the "Tag" of a listed skin posts "loadSkin" (true);
	 * "loadSkin" asks the loader (false). */
	int32 handleMessage (FMessage* message) override;

	static void setInfoReader (InfoReader reader);
	static void setSkinLoader (SkinLoader loader);
	/** The name a skin's "Application" text must contain (ignoring case). */
	static void setApplicationName (const char16* name);
	/** The default reader: "info" elements (name, value) and the "bitmap"
	 * named "Preview-Bitmap" (its "url" or "path") of the "header" section. */
	static bool readSkinInfo (FStream* stream, SkinInfo& info, String& errorText, String& lineText);

private:
	bool isCandidate (const FPath& item) const;

	CmArray skins;
	FSkinPack* current = nullptr;
	FNPath defaultPath;
};
