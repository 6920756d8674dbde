// UIDescription: one parsed skin. A root "skin" node with six sections
// (header, resources, scheme, templates, scripts, definitions), the file
// system the skin's files are read from and its base path, and the look-ups
// by name. Look-ups degrade quietly: a missing name gives null or false.
// Filled by one reader, afterwards used on the main thread.
#pragma once

#include "core/fstring.h"
#include "ui/skins/skinnodes.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FBitmapNode;
class FFileSystem;
class FTemplateNode;
class FStream;
class UBitmap;
class UBitmapCollection;
class UBitmapFont;
class UColor;
class FFontNode;
class UCursor;
class UFont;
class UPropertyCollection;
class UTagList;

class UAnimation;
class UIScript;
class UView;

class UIDescription
{
public:
	enum Section : int32
	{
		kHeader,
		kResources,
		kScheme,
		kTemplates,
		kScripts,
		kDefinitions,
	};

	UIDescription ();
	~UIDescription ();
	UIDescription (const UIDescription&) = delete;
	UIDescription& operator= (const UIDescription&) = delete;

	FSkinNode* getRoot () const { return root; }
	/** Keeps the file system with a reference (null: none) and the base
	 * folder, a text inside it ("" for its root). */
	void setFileSystem (FFileSystem* system, const char8* basePath);
	FFileSystem* getFileSystem () const { return fileSystem; }
	const std::string& getBasePath () const { return basePath; }

	/** The section, created empty and appended to the root on first use. */
	FTagNode* getSection (Section section);
	FTagNode* getHeader () { return getSection (kHeader); }
	FTagNode* getResources () { return getSection (kResources); }
	FTagNode* getScheme () { return getSection (kScheme); }
	FTagNode* getTemplates () { return getSection (kTemplates); }
	FTagNode* getScripts () { return getSection (kScripts); }
	FTagNode* getDefinitions () { return getSection (kDefinitions); }
	/** The scheme section exists and has children (nothing is created). */
	bool hasScheme () const;

	/** The value of a "define"; false (out untouched) when there is none. */
	bool getDefine (const char8* name, int32& out);
	/** The "template" of the name; null when none (or another kind). */
	FTemplateNode* findTemplate (const char8* name);
	/** The four channels of the scheme's "color" of the name; false when
	 * there is none. */
	bool getColor (const char8* name, UColor& out);
	/** Sets the scheme's "color" of the name, appending one when missing. */
	void setColor (const char8* name, const UColor& color);
	/** An "info" text of the header, else the path of a header bitmap. */
	bool getHeaderInfo (const char8* name, std::string& out);
	/** A "bitmap" resource or one derived from it. */
	FTagNode* findBitmapNode (const char8* name);
	/** Any resource of the name counting as the type (sorted search). */
	FTagNode* findResource (const char8* name, int32 type);
	/** The first "view" of the name below node, depth first. */
	static FViewNode* findViewNode (const FTagNode* node, const char8* name);

	//--- Resources, built on first use and kept in their nodes (borrowed:
	// they live as long as the description or until released). A look-up
	// whose object could not be made answers null and tries again next time.
	/** The image of a "bitmap", "section", "filmstrip" or "dbitmap"
	 * resource; null for an empty or unknown name or an unreadable file. */
	UBitmap* getBitmap (const char8* name);
	/** The image of a bitmap node of this description. A section, film strip
	 * or dbitmap whose path is no file of the skin names another bitmap
	 * resource; such references nest at most 8 deep (a cycle ends). */
	UBitmap* getBitmapOfNode (FBitmapNode* node);
	/** The node holding the bitmap drops it (built again when next asked
	 * for); false when no resource holds it. */
	bool releaseBitmap (UBitmap* bitmap);
	/** The header's "Preview-Bitmap"; null without one. */
	UBitmap* getPreviewBitmap ();
	/** The images of a "bitmapcollection" under their names, built once. */
	UBitmapCollection* getBitmapCollection (const char8* name);
	/** The properties of a "propertycollection" whose condition holds (the
	 * wizard decides), built once; null while none qualifies. */
	UPropertyCollection* getPropertyCollection (const char8* name);
	/** A "cursor" resource's cursor; without such a node the built-in or
	 * registered cursor of the name. */
	UCursor* getCursor (const char8* name);
	/** A new list of a "taglist" resource's items (the caller owns it);
	 * null without the resource or when it has no items. */
	UTagList* getTagList (const char8* name);
	/** A "bitmapfont" resource's font with its widths and fallback font. */
	UBitmapFont* getBitmapFont (const char8* name);
	/** A new animation (the caller's reference) for the view of an
	 * "animation" resource of the name: over the film strip it names in its
	 * "bitmap", with the resource's repeat and direction bits; else the
	 * resource's name ("blend", "rotate") over the animated bitmap given
	 * (UAnimation::createForBitmap). Null when there is none. */
	UAnimation* getAnimation (const char8* name, UView* view, UBitmap* bitmap);

	/** The compiled script of a "script" of the scripts section (made on
	 * first use and kept, borrowed; compiled under the name "<base
	 * path>@<script name>" so that errors say which skin); null without a
	 * script context, such a script or when it does not compile (tried again
	 * next time, the engine's error reported through the context). */
	UIScript* getScript (const char8* name);
	/** Runs the skin's "onLoad" script once the skin is installed: makes the
	 * script context when the skin has such a script (a skin without one
	 * makes none). A script that does not compile or fails is reported by
	 * the context and leaves the skin loaded. True when it ran and the
	 * engine reported success. Main thread. */
	bool runOnLoad ();

	//--- The names the controls use for the look-ups above.
	UBitmap* getNodeBitmap (FBitmapNode* node) { return getBitmapOfNode (node); }
	static FTagNode* lookupChild (FTagNode* node, const char8* name, int32 type)
	{
		return node ? node->findChildSorted (name, type) : nullptr;
	}
	/** Loads every bitmap, collection, cursor and bitmap font in resource
	 * order, releases again the bitmaps whose data says "temporary", and
	 * loads the preview bitmap (the application calls it on installing). */
	void preloadResources ();
	/** Reads every "preset" resource's file (an attribute document whose
	 * root is the data text and "Preset") and adds its "Preset" object to the
	 * in-memory preset list named by the data text under the node's name: a
	 * lasting list unless the node says "temporary". Unreadable files are
	 * passed over. Answers the number added. */
	int32 loadPresets ();
	/** Registers every loaded cursor of the scheme and the resources under
	 * its name, so that it is found outside the skin. */
	void registerCursors ();
	/** A font from the attributes of a "font" node ("face" may list several
	 * names separated by commas: an installed family, a standard face, or a
	 * font of the scheme; "size", "style", "mode", "color"); false when no
	 * face resolves. */
	static bool resolveFont (const SkinAttributes& attributes, UFont& font);
	static bool resolveFont (const FFontNode& node, UFont& font);
	/** Writes a font's face, size, style, mode and colour into the node. */
	static void storeFont (FFontNode& node, const UFont& font);
	/** The nearest "font" above the node, resolved; false without one. */
	static bool findEnclosingFont (const FTagNode* node, UFont& font);
	/** Opens a file the skin names, inside its file system (the base folder
	 * first); null without a file system or for a path that leaves it. */
	FStream* openSkinFile (const std::string& path);
	void closeSkinFile (FStream* stream);

	/** Moves the other's header, templates, resources, scheme and
	 * definitions into this one and deletes it (its scripts go with it). */
	void merge (UIDescription* other);
	/** Evaluates the deferred rectangle expressions of every template. */
	void resolveTemplates ();
	/** The files of the header's "include" (whose condition is empty or
	 * holds by the tester) or "translations" nodes. */
	int32 collectIncludeFiles (std::vector<std::string>& out, bool translations,
	                           const std::function<bool (const char8* condition)>& holds = nullptr);

	/** The header's "translations" files; 0 without a header. */
	int32 collectTranslationFiles (std::vector<std::string>& out) { return collectIncludeFiles (out, true); }
	/** Reads every translation file of the header (inside the skin's file
	 * system, non-empty ones) into the translator, passing over the files
	 * already in done and adding those read. Answers the number read. */
	int32 loadTranslations (std::vector<std::string>& done);

private:
	UBitmap* buildBitmap (FBitmapNode* node, int32 depth);

	FSkinNode* root;
	// Templates by name, rebuilt when the section's child list has changed.
	std::unordered_map<std::string_view, FTemplateNode*> templateIndex;
	uint32 templateIndexChanges = ~0u;
	FFileSystem* fileSystem = nullptr;
	std::string basePath;
};
