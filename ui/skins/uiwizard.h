// UIWizard: owner of the loaded skin, its condition flags and its variables.
// It loads skins on the main thread (from a folder holding "skin.xml", a
// skin XML file, a resource pack or a text in memory), follows the include
// files a skin names, applies what a real load applies (translations, the
// scheme section) and tells the skin dependents when the skin is replaced.
// Files a skin names stay inside its file system: a path that climbs out of
// it is refused. Main thread only.
#pragma once

#include "core/fstring.h"
#include "ui/skins/uiparser.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class FFileSystem;
class FNPath;
class IController;
class FStream;
class FFrameNode;
class FTemplateNode;
class FTagNode;
class FViewNode;
class UBaseView;
class UView;
class UBitmap;
class UColor;
class UIDescription;
class UScheme;
class UValue;

/** One active skin variable: the name is borrowed from the code that pushed
 * it (it must outlive the variable), the value is kept as text. */
struct UIWizardVariable
{
	const char8* name;
	std::string value;
};

class UIWizard : public ISkinParseContext
{
public:
	UIWizard ();
	~UIWizard () override;

	/** The application's wizard. */
	static UIWizard& instance ();
	/** The wizard the view builder and skin scripts use: while a wizard
	 * builds a template, that wizard; otherwise the first wizard made, or one
	 * a GUI description sets around its builds; the application's when none
	 * is set. */
	static UIWizard& current ();
	/** Sets the current wizard (null: back to the application's); answers
	 * the previous setting. */
	static UIWizard* setCurrent (UIWizard* wizard);

	//--- Condition flags ("MAC" always counts as defined and is never stored).
	void defineFlag (const char8* name);
	void undefineFlag (const char8* name);
	void clearFlags () { flags.clear (); }
	bool isFlagDefined (const char8* name) const;
	/** Words read strictly left to right: "NOT" toggles the negation, "AND",
	 * "OR", "XOR" set the pending operator, any other word is a flag (or a
	 * controller's condition, "sub/name" through its objects). Blank: false. */
	bool evaluateCondition (const char8* condition, IController* controller);
	bool evaluateCondition (const char8* condition) override { return evaluateCondition (condition, nullptr); }
	/** The controller's condition, through sub-controllers for "a/b/name". */
	static bool testControllerCondition (const char8* path, IController* controller);

	/** Appends every descendant of the node, depth first, passing over a
	 * "variant" whose condition fails together with its content (one that
	 * holds is appended and entered). Whether out holds a node afterwards;
	 * false for a null list. */
	bool collectViewNodes (const FTagNode* node, IController* controller, std::vector<FTagNode*>* out);

	//--- Variables: literal names replaced in skin texts, innermost first.
	/** The name is borrowed: it must outlive the variable. */
	void pushVariable (const char8* name, const char8* value);
	void popVariable ();
	/** Replaces every variable name in the text by its value. Replaced text
	 * is never scanned again, so a value that holds its own name ends. The
	 * result stays valid until the next substitution. */
	const char8* substituteVariables (const char8* text);

	//--- Values by name.
	/** The value a skin binds by name, with one reference for the caller:
	 * variables substituted; a "a/b/name" path through the controller's
	 * objects; the skin's declared values of this controller (or the global
	 * ones without a controller); the controller's own value; finally the
	 * preference values ("pref:" names). Null when nobody answers. */
	UValue* findValue (const char8* name, IController* controller);
	/** The controller's value at the end of a "sub/name" path (borrowed);
	 * null for a name without "/" or a missing step. */
	static UValue* findControllerValue (const char8* path, IController* controller);
	/** The preference value of a "pref:section:key" name with one reference
	 * added; installed by the preference manager (empty: none). */
	static std::function<UValue* (const char8* name)>& preferenceValueLookup ();

	//--- Loading.
	/** Reads a skin text held in memory; merge: into the current skin, else
	 * it replaces it. False with the reader's error and line. */
	bool loadSkinText (const char8* text, int32 length, bool merge, String& error, String& context);
	/** Reads the root file of a file system with its includes and installs
	 * the result. */
	bool loadSkin (FFileSystem* system, const char8* rootFile, String& error, String& context);
	/** The loader shared by the file loads: one skin file of the file system
	 * with its includes (depth counts the include levels), templates not
	 * yet resolved; null with the reader's error and line. The caller owns
	 * the description. */
	UIDescription* loadDescription (FFileSystem* system, const char8* file, int32 depth, String& error,
	                                String& context);
	/** A folder holding "skin.xml", a skin XML file or a resource pack. */
	bool loadSkinFromPath (const FNPath& path, String& error, String& context);
	/** The skin's header of a candidate (checking it applies nothing). */
	static bool readSkinHeader (const FNPath& path, std::unique_ptr<UIDescription>& header, String& error,
	                            String& context);

	/** Reads the skin again from its file system and root file, replaces the
	 * description and tells the dependents; false (the skin stays) when it
	 * came from text or the load fails. */
	bool reloadDescription (String& error, String& context);
	/** A resource pack in a stream: its "skin.xml" with its includes. */
	bool loadResourcePack (FStream* stream, String& error, String& context);
	/** A skin XML text in a stream, read without a file system. */
	bool loadFromStream (FStream* stream, String& error, String& context);
	bool loadFromResource (FStream* stream, String& error, String& context)
	{
		return loadFromStream (stream, error, context);
	}
	/** A built-in skin text merged into the skin (or adopted when there is
	 * none); parse errors are dropped. */
	bool addSkinText (const char8* text, int32 length = -1);
	/** addSkinText of a text holding a template: the first template node,
	 * or null (nothing merged) when the text holds none. */
	FTemplateNode* addTemplateText (const char8* text, int32 length = -1);
	/** Takes the node out of the templates (the caller owns it then). */
	bool removeTemplate (FTagNode* node);

	UIDescription* getDescription () const { return description.get (); }
	/** The current wizard's skin bitmap of the name; null without skin or
	 * such a bitmap. Borrowed from the description (look it up again after
	 * a new skin). */
	static UBitmap* findCurrentBitmap (const char8* name);
	/** The description, an empty one made and kept when there is none. */
	UIDescription& ensureDescription ();
	/** Installs a description (null: none) and tells the skin dependents. */
	void setDescription (UIDescription* newDescription);
	/** Tells every skin dependent, in the order they were made. */
	static void notifyDependents ();

	//--- Schemes and colours.
	/** A registered scheme of the name, else "main" the application's scheme
	 * and "dialog" the dialog scheme; null otherwise. */
	static UScheme* findScheme (const char8* name);
	/** The scheme override when set, else the application's scheme. */
	static UScheme* currentScheme ();
	/** A colour text with variables substituted: a literal, four levels or
	 * a colour of the current scheme by name. */
	bool resolveColor (const char8* text, UColor& color);
	/** The text as 16-bit text, translated while titles are translated
	 * (skin option 0x10); null for null. Valid until the next call. */
	static const char16* translateSkinText (const char8* text);
	/** A node's title as views show it: through translateSkinText unless
	 * the skin wrote it as "titleNT" (translate false); empty for empty. */
	static String shownTitle (const std::string& title, bool translate);

	//--- The names other parts of the program use for these operations.
	void addDefine (const char8* name) { defineFlag (name); }
	static void notifySkinDependents () { notifyDependents (); }

	/** Applies the scheme section of a loaded skin to the application's
	 * scheme; installed by the scheme's owner (empty: nothing happens). */
	static std::function<void (UIDescription& description)>& schemeSectionReader ();
	/** Called with the wizard whenever a new description is installed,
	 * before the skin dependents are told (the colour transforms move the
	 * skin's colours and bitmaps there); empty: nothing. */
	static std::function<void (UIWizard& wizard)>& descriptionInstalledHook ();

	//--- Building views from templates (uiviewbuilder.cpp). The builder
	// keeps no reference to what it builds; what a step pushes on the wizard
	// (variables, flags, the scheme override) it takes back before it
	// returns.
	/** Builds the template into the target (its old subviews removed) and
	 * answers the target, or into a new UBaseView answered with the caller's
	 * reference. A template met again inside its own build (a cycle of
	 * templates naming each other) builds empty, and templates nest at most
	 * kMaxTemplateDepth deep. */
	UView* instantiateTemplate (FTemplateNode* node, IController* controller, UView* target = nullptr);
	/** The template of the name built into a new base view (the caller's
	 * reference); null when the skin has no such template. */
	UBaseView* createTemplateView (const char8* name, IController* controller);
	/** Builds every child of the node into the parent. */
	void buildChildren (UView* parent, FTagNode* node, IController* controller);
	/** A "frame", "row" or "col" as a URowColumn added to the parent. */
	UView* buildFrame (UView* parent, FFrameNode* node, IController* controller);
	/** A "separated": its children's views with a divider between
	 * neighbours. */
	void buildSeparated (UView* parent, FTagNode* node, IController* controller);
	/** A "for": its children once a pass. A step below 1 builds no pass; the
	 * passes of nested loops multiply, and their product stays within
	 * kMaxLoopPasses. */
	void buildForLoop (UView* parent, FTagNode* node, IController* controller);
	void buildMutable (UView* parent, FTagNode* node, IController* controller);
	void buildScrollView (UView* parent, FTagNode* node, IController* controller);
	/** One view for a view node, finished and added to the parent; null
	 * when none is made (the node's children are then not built). */
	UView* createView (UView* parent, FViewNode* node, IController* controller);

	static constexpr int32 kMaxTemplateDepth = 32;
	static constexpr int64 kMaxLoopPasses = 65536;

	/** The extended-tooltip mode of the views ("tipexID"); off at start. */
	static bool& extendedTooltips ();

	/** The UI services' buildTemplateView: the template built by the current
	 * wizard (a wizard handed in is an outside object the builder cannot
	 * use), with what it says of its dialog in the options. */
	static UView* buildTemplateViewService (const char8* templateName, FUnknown* controller, FUnknown* wizard,
	                                        struct UTemplateDialogOptions& options);

	/** Fills the skin slots of the UI services and the foundation skin
	 * manager's info reader and loader with this wizard's. */
	void installServices ();
	/** The skin manager installServices made (the program's installed
	 * skins), or null before. */
	static class FSkinManager* getSkinManager ();

	/** "folder/file" made from a skin's own folder and a file it names;
	 * false for a path that is absolute, names a scheme ("x:") or climbs
	 * above the skin's root. */
	static bool resolveSkinFile (const std::string& folder, const std::string& file, std::string& out);

	// ISkinParseContext: a real load applies translations and the scheme.
	void headerRead (UIDescription& description) override;
	void schemeRead (UIDescription& description) override;

private:
	/** Installs a freshly read description and runs its passes: presets,
	 * the "onLoad" script, cursors. */
	void installLoaded (UIDescription* read);
	UIDescription* readFile (FFileSystem* system, const std::string& file, int32 depth, String& error,
	                         String& context);

	std::unique_ptr<UIDescription> description;
	std::string loadedRoot; ///< the root file of a skin read from a file system
	std::vector<std::string> flags;
	std::vector<UIWizardVariable> variables;
	std::string scratch;
	std::vector<std::string> loadedTranslations;
	std::vector<const FTemplateNode*> buildingTemplates; ///< the templates being built, outermost first
	bool lastViewFromTemplate = false; ///< createView's view came from a template
	int64 loopPasses = 1; ///< product of the passes of the loops being built
};

/** A skin variable for a scope: pushes "name" = value on the wizard (none:
 * nothing) and pops it when the scope ends. The scope keeps both texts. */
class UIWizardVariableScope
{
public:
	UIWizardVariableScope (UIWizard* wizard, const char8* name, const char8* value);
	~UIWizardVariableScope ();
	UIWizardVariableScope (const UIWizardVariableScope&) = delete;
	UIWizardVariableScope& operator= (const UIWizardVariableScope&) = delete;

private:
	UIWizard* wizard;
	std::string name;
};

/** A skin text merged into the wizard's skin for a while (an outside
 * module's own templates while its dialog runs): its templates, resources,
 * scheme entries and definitions join the skin when the part is made and
 * leave it again, deleted, when the part goes. The wizard decides the
 * text's variants; its header reads no translations and its scheme section
 * is not applied to the application's scheme. A wizard without a skin gets
 * an empty description for the part's time and has none again afterwards
 * (unless something else joined it meanwhile). A text that does not parse
 * merges nothing. Main thread. */
class UISkinPart
{
public:
	UISkinPart (UIWizard& wizard, const char8* text, int32 length = -1);
	~UISkinPart ();
	UISkinPart (const UISkinPart&) = delete;
	UISkinPart& operator= (const UISkinPart&) = delete;

	/** Whether anything was merged. */
	bool isMerged () const { return !nodes.empty (); }

private:
	UIWizard& wizard;
	UIDescription* into = nullptr;                ///< the description merged into
	bool madeDescription = false;                 ///< the wizard had no skin before the part
	std::vector<std::pair<int32, FTagNode*>> nodes; ///< section and node merged
};
