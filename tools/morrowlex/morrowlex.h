// Morrowlex: the screenshot and live-translation tool, an aid for
// documentation and localisation work that exists only where the folder
// "MORROWLEX" lies in the program's share folder. Then, from the start-up
// hook "Morrowlex" (50) to the shut-down hook of that name, it
// - is the process-wide live translator (IRealtimeTranslator): every text
//   the framework draws, measures, shows as a tooltip, feedback text, key
//   text or menu passes through it, so the whole user interface switches
//   between up to 20 languages while the program runs;
// - captures screenshot sets: one image of a screen rectangle per language,
//   with the pointer, tooltip, feedback text, open popup and menu bar drawn
//   in, filed as "picts.<code>/<name>.<ext>" in a session folder;
// - offers the Define, Review and Bygone windows (morrowlexwindows.h) and
//   the skin dialogs of "morrowlex.xml" (commands, setup, naming, rename),
//   reached through the command category "Morrowlex" it registers.
//
// Folders: the root folder is "Morrowlex" in the user's home folder (the
// tool's "C:\Morrowlex\"); sessions lie inside it, and a "Last Session Path"
// naming a folder outside it is not taken. Trashed sets go to the desktop's
// trash. Settings files: "Last Session Path" (root "Path") and "Last Output
// Type" (root "Type") in the settings folder.
//
// Termination uninstalls the live translator and the key hook before the
// translators go, and gives the process-wide translator back.
//
// Main thread only (hooks, values, keys, drawing and measuring).
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/ffiletype.h"
#include "ui/app/iplatform.h"
#include "ui/base/ugeometry.h"
#include "ui/controllers/fcontroller.h"
#include "ui/graphics/graphicsfactory.h"
#include "tools/morrowlex/morrowlextext.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class FNPath;
class MenuBarRenderer;
class PopupRenderer;
class UBitmap;
class UDrawDevice;
class UMenu;
class UTranslator;
class UValueContainer;
class UWindow;

class Morrowlex : public FController, public IRealtimeTranslator, public IKeyboardHook
{
public:
	DECLARE_ABSTRACT_CMCLASS (Morrowlex, FController)

	static constexpr int32 kMaxLanguages = 20;
	static constexpr int32 kMaxRecent = 20;

	/** Setting tags (their names in kValueNames). */
	enum Tag : int32
	{
		kName = 0,
		kList,
		kPointers,
		kTooltips,
		kFeedback,
		kShift,
		kCommand,
		kAlternate,
		kPause,
		kPauseAmount,
		kSupersize,
		kResizeButtons,
		kReview,
		kMagnifier,
		kDimensions,
		kBlacklistAudioPlugNames,
		kBlacklistSynthPlugNames,
		kBlacklistMIDIPlugNames,
		kBlacklistMIDIPortNames,
		kLoadBlackList,
		kLoadWhiteList,
		kWhiteListName,
		kBlackListName,
		kQuickBlackStrings,
		kRename,
		kOutputType,
		// The way in of the commands window: the language shown, the
		// operations as buttons.
		kLanguage = 100,
		kCommandDefine,
		kCommandRefine,
		kCommandPrevious,
		kCommandSetup,
	};
	/** Modes. */
	enum Mode : int32
	{
		kIdle = 0,
		kDefining = 1,
		kCapturing = 2,
		kReviewing = 3,
		kBygone = 4,
	};

	/** Where the tool keeps its files; empty texts take the program's: the
	 * root "Morrowlex" in the home folder and "translation.xml" of the share
	 * folder. Tests point both elsewhere. */
	struct Setup
	{
		std::string rootFolder;
		std::string translationFile;
		/** Ask about the last session (an alert); false takes it silently. */
		bool askForSession;
	};

	Morrowlex ();
	~Morrowlex () override;

	//--- The marker, the hooks and the singleton
	/** The folder "MORROWLEX" lies in the share folder (the program's
	 * contents folder). */
	static bool isEnabled ();
	/** Start-up hook: with the marker, makes the tool and initializes it. */
	static bool startupHook ();
	/** Shut-down hook: terminates an installed tool. */
	static bool shutdownHook ();
	/** The process-wide tool (made on first use unless create is false or
	 * singletons were released). */
	static Morrowlex* instance (bool create = true);

	/** Installs the tool (values, translators, folders, lists, the live
	 * translator, the key hook, its commands); false when it was already. */
	bool initialize (const Setup& setup = Setup {std::string (), std::string (), true});
	/** Uninstalls the live translator, the key hook and the commands, then
	 * deletes the translators and gives back the process-wide translator. */
	void terminate ();
	bool isInstalled () const { return installed; }

	//--- IRealtimeTranslator
	const char16* translateText (const char16* text) override;
	const char16* translateDrawnText (UDrawDevice* device, const char16* text, const URect& rect) override;
	int32 getStringWidth (const UFont& font, const char16* text) override;
	void getStringExtent (const UFont& font, const char16* text, URect& bounds) override;
	const char16* noteTooltip (const char16* text, UView* view, const UPoint& where) override;
	const char16* noteFeedback (const char16* text, UView* view, const UPoint& where) override;
	void beginMenu (UMenu* menu) override;
	void endMenu () override;

	//--- IKeyboardHook
	/** To the active tool window (consumed) when there is one. */
	bool onKeyDown (const UKeyCode& key) override;
	bool onKeyUp (const UKeyCode& key) override { return false; }

	//--- IController, CmObject
	UValue* findValue (const char8* name) override;
	/** "RefineScreenshot": language 0 and a new Define window (1); the
	 * commands of the category "Morrowlex" ("Interpret", "CanInterpret"). */
	int32 handleControllerMessage (FMessage* message) override;
	/** "changed" of the values, by tag. */
	void updateFrom (CmObject* sender, int32 message) override;
	tresult queryInterface (const TUID _iid, void** obj) override;

	//--- Languages and translation
	int32 countLanguages () const { return int32 (languages.size ()); }
	const char8* getLanguageCode (int32 index) const;
	int32 getCurrentLanguage () const { return currentLanguage; }
	/** Makes language n current: the language dependents are told, every
	 * window retitled and redrawn. False (nothing changes) without a
	 * translator of that code. */
	bool selectLanguage (int32 index);
	bool selectLanguageKeepingTooltip (int32 index);
	/** The widest non-zero width of the text's translations (0 when none). */
	int32 getMaxStringWidth (const UFont& font, const char16* text);
	/** Retitles every window and its buttons, controls and labels from the
	 * titles they had first. */
	void retitleWindows ();
	bool loadWhiteList (const char8* nativePath);
	/** False when the file holds no texts; toldLanguages (when given) says
	 * whether its count of languages was told. */
	bool loadBlackList (const char8* nativePath, bool* toldLanguages = nullptr);
	/** A file chosen in a file dialog and loaded; one that holds nothing the
	 * list can use is told (the name field stays empty). */
	void selectWhiteList ();
	void selectBlackList ();
	void applyBlackListOptions ();

	//--- Values
	UValueContainer* getValues () const { return values; }
	int32 getModifiers () const { return modifiers; }

	//--- Folders, sessions and sets
	const std::string& getRootFolder () const { return rootFolder; }
	/** Whether a stored session path may be taken: an existing folder
	 * inside the root (links resolved), never the root itself. */
	static bool acceptsSessionFolder (const std::string& native, const std::string& root);
	/** The listed type whose extension a stored "Last Output Type" names
	 * (stored bytes are outside input: its extension names the files), or
	 * null. */
	static const FFileType* listedOutputType (const FFileType& stored, const std::vector<FFileType>& listed);
	const std::string& getSessionFolder () const { return sessionFolder; }
	/** The folder of language n (made when missing and create is set); false
	 * when it does not exist (afterwards) or n is no language. */
	bool getLanguageFolder (int32 index, std::string& folder, bool create = false) const;
	/** The file of a set in a folder: the name made safe, the output type's
	 * extension appended (replacing one the name has when replace is set),
	 * the whole path within 1023 bytes. */
	std::string setFilePath (const std::string& folder, const std::u16string& name, bool replaceExtension) const;
	/** When the Define window closed: the naming dialog, then every
	 * language captured. False when the rectangle is empty or the dialog was
	 * cancelled. */
	bool createScreenshotSet ();
	/** The naming dialog's "list": the earlier sets' names (the recent
	 * list without extensions), newest first; the one "name" holds is
	 * selected. */
	void fillEarlierNames ();
	/** Every language's picture of the rectangle, each into its folder (made
	 * again when it went); the languages whose picture is missing are told
	 * once in an alert at the end. True: the set was taken. */
	bool captureAllLanguages (const URect& rect);
	/** One picture into the folder; true when it was written (only then is
	 * its name added to the recent list). */
	bool captureScreenshot (const URect& rect, const std::string& folder, const std::u16string& name);
	void addRecentScreenshot (const std::u16string& name);
	void removeRecentScreenshot (const std::u16string& name);
	void renameRecentScreenshot (const std::u16string& oldName, const std::u16string& newName);
	std::u16string getLastScreenshotName () const;
	const std::vector<std::u16string>& getRecentScreenshots () const { return recent; }
	/** Asks, then moves the set's file of every language to the trash. */
	void trashScreenshotSet (const std::u16string& fileName);
	/** The rename dialog, then each language's file copied to the new name
	 * (never over an existing file) and the old one trashed. */
	void renameScreenshotSet (const std::u16string& fileName);
	/** The rename itself, the dialog left out; false when nothing moved. */
	bool renameSetFiles (const std::u16string& fileName, const std::u16string& newName);

	//--- Output types
	bool collectOutputTypes ();
	const FFileType* findOutputType (const char16* description) const;
	void applyOutputType ();
	const FFileType& getOutputType () const { return outputType; }

	//--- The tool's windows and dialogs
	void openCommandsWindow ();
	bool openDefineWindow ();
	bool startDefine ();
	bool showPreviousScreenshots ();
	bool runSetupDialog ();
	/** The tool window that gets every key first (null: none). */
	UWindow* getActiveToolWindow () const { return activeToolWindow; }
	void setActiveToolWindow (UWindow* window) { activeToolWindow = window; }
	/** A closing window that is the key target stops being it. */
	void forgetWindow (UWindow* window);
	int32 getMode () const { return mode; }
	void setMode (int32 newMode) { mode = newMode; }

	//--- Overlays (the capture and the Define window)
	void drawTooltipOverlay (UDrawDevice& port, const UPoint& where);
	void drawFeedbackOverlay (UDrawDevice& port, const UPoint& where);
	void drawPointerOverlay (UDrawDevice& port, const UPoint& where);
	void drawPopupOverlay (UDrawDevice& port, const UPoint& where);
	/** Lets the windows' drawing cycle run (four event steps), so
	 * what was invalidated is on the screen before a grab. */
	static void settleDrawing ();
	/** A colour text ("$h,s,v" and the other forms of UColor) as one shared
	 * colour. */
	static const class UColor& colorByName (const char8* text);

	// The state the windows, renderers and captures share.
	URect captureRect;
	URect magnifierRect {2, 2, 130, 130};
	UPoint mousePosition;
	std::vector<URect> markedRects;
	UPoint pointerPosition;
	UPoint pointerOffset;
	IPtr<UBitmap> pointerImage;
	UPoint tooltipPosition;
	String tooltipText;
	UPoint feedbackPosition;
	String feedbackText;
	IPtr<UMenu> activeMenu;
	String menuTitle;
	std::vector<UMenu*> menuStack;
	UPoint popupPosition;
	UPoint menuBarPosition;
	IPtr<PopupRenderer> popupRenderer;
	IPtr<MenuBarRenderer> menuBarRenderer;

private:
	bool installed = false;
	bool schemeMade = false;
	std::string rootFolder;
	std::string sessionFolder;
	std::string filtersFolder;
	std::string translationFile;
	FFileType outputType;
	std::vector<FFileType> outputTypes;
	std::vector<std::u16string> recent;
	UWindow* activeToolWindow = nullptr;
	UValueContainer* values = nullptr;
	UValue* supersize = nullptr; ///< asked at every measure: kept at hand
	int32 mode = kIdle;
	int32 modifiers = 0;
	int32 emptyFeedbackCount = 0;

	struct Language
	{
		std::string code;
		std::unique_ptr<UTranslator> translator;
	};
	std::vector<Language> languages;
	int32 currentLanguage = -1;
	std::vector<Language> whiteLists;
	int32 currentWhiteList = -1;
	std::unique_ptr<UTranslator> blackList;
	std::unique_ptr<UTranslator> quickBlackList;
	UTranslator* previousTranslator = nullptr;
	bool previousTranslatorSaved = false;
	struct TextHash
	{
		using is_transparent = void;
		size_t operator() (std::u16string_view text) const { return std::hash<std::u16string_view> () (text); }
	};
	struct TextEqual
	{
		using is_transparent = void;
		bool operator() (std::u16string_view a, std::u16string_view b) const { return a == b; }
	};
	/** Per language: composed texts no template fitted, and composed texts
	 * with what the fallback made of them (kept by the language translator
	 * too), found without the translator's buckets. */
	struct Composed
	{
		std::unordered_set<std::u16string, TextHash, TextEqual> misses;
		std::unordered_map<std::u16string, const char16*, TextHash, TextEqual> made;
	};
	std::vector<Composed> composed;
	/** The current language's (null without one). */
	Composed* composedTexts ();
	/** The template candidates of a text's first word, per language, taken
	 * once (before results of the fallback join the translator). */
	std::vector<std::unordered_map<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>> candidates;
	void forgetComposed ();
	char16 matchBuffers[4][Morrowlex16::kResultUnits] = {};
	String keyText;

	void createValues ();
	UTranslator* currentTranslator () const;
	UTranslator* currentWhiteTranslator () const;
	/** The template fallback; null when no pair fits. */
	const char16* translateComposite (const char16* text);
	bool lookupKeyText (const std::u16string& text, std::u16string& out);
	void openSession (bool ask);
	void registerCommands (bool on);
	bool interpretCommand (FMessage* message, bool perform);
	void redrawAllWindows ();
};
