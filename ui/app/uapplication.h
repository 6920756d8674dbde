// UApplication: the user interface's application object, one per process.
// It owns the start-up order of the user interface (controller, schemes,
// translation, initialization, start-up hooks, menus, splash screen, main
// window, main loop), the standard File and Edit menus, skin loading, a
// collector of load warnings, a table of named feature values and the
// tear-down of the user-interface singletons.
//
// The program's main function creates the application object, calls run,
// which returns when start-up failed or the main loop has ended, and then
// releases the object once. Everything runs on the main thread.
#pragma once

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/fthread.h"
#include "core/ownerface.h"
#include "objects/cmobject.h"
#include "ui/controllers/iplugincontroller.h"

#include <atomic>

class CmContainer;
class CmLinkedList;
class FNPath;
class FStream;
class UController;
class UMenu;
class UMenuBar;
class UMenuItem;
class UWindow;
struct FVariant;
struct UKeyCode;

/** Stands for the main thread: named "GUI", priority level 2, never started,
 * joined or stopped. */
class FGUIThread : public FThread
{
public:
	FGUIThread ();
	bool isRunning () const { return true; }
};

/** Loads the skin on a thread of its own and publishes its progress only
 * through the application's skin state (1 loading, 0 loaded, -1 failed).
 * Deletes itself at the end of its run. */
class SkinLoadThread : public FThread
{
public:
	SkinLoadThread (class UApplication* application, std::atomic<int32>* skinState);
	int32 run () override;

private:
	UApplication* application;
	std::atomic<int32>* skinState;
};

/** One record of a feature table. */
struct UFeature
{
	const char8* name;
	float value;
};

class UApplication : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UApplication, CmObject)

	/** Answers IPlugController2 (plug-ins test the application's features
	 * as conditions) with a face of its own that counts on the application,
	 * then as CmObject. */
	tresult queryInterface (const TUID _iid, void** obj) override;
	/** 0 when the feature of the name is on (isFeatureDisabled false), else 1. */
	tresult checkCondition (const char8* name);

	/** Menu tags of the standard items. */
	enum MenuTag : int32
	{
		kNewTag = 1,
		kOpenTag,
		kCloseTag,
		kSaveTag,
		kSaveAsTag,
		kRevertTag,
		kQuitTag,
		kUndoTag,
		kRedoTag,
		kCutTag,
		kCopyTag,
		kPasteTag,
		kDeleteTag,
		kSelectAllTag,
		kSelectNoneTag,
		kAboutTag,
	};

	/** Skin states. */
	enum SkinState : int32
	{
		kSkinNotStarted = -2,
		kSkinFailed = -1,
		kSkinLoaded = 0,
		kSkinLoading = 1,
	};

	/** Becomes the current application and creates the UI controller with the
	 * platform argument. name: 8-bit text, or null for "Application". */
	UApplication (int32 platformArgument, const char8* name);
	/** Tears the user interface down (shutdownFramework), then stops being
	 * the current application. */
	~UApplication () override;

	/** The current application, or null. */
	static UApplication* getCurrent ();

	int32 handleMessage (FMessage* message) override;

	//--- Virtual operations, in slot order
	virtual void runStartupAction () {}
	/** The start-up sequence and the main loop. */
	virtual void run ();
	/** Called once before the splash screen. */
	virtual void prepareStartup () {}
	/** Start-up hooks of priority 100, the contents folder as current folder,
	 * the wait for background skin loading, then the splash closes. */
	virtual void openMainWindow ();
	/** Start-up hooks up to priority 0. A derived class that fails sets the
	 * quit flag. */
	virtual void initialize ();
	/** Tells the user why the start-up ended (an alert; a program without
	 * a display writes it out instead). */
	virtual void tellStartupFailure (const char16* text);
	virtual bool onActivate (bool active) { return true; }
	/** The menu bar with the File and Edit menus (caller's reference). */
	virtual UMenuBar* buildMenus ();
	/** Tags 1-7 in the File menu, 8-15 in the Edit menu, 16 in the
	 * controller's menu bar; null for other tags. */
	virtual UMenuItem* findMenuItem (int32 tag);
	virtual UMenu* getFileMenu () { return fileMenu; }
	virtual UMenu* getEditMenu () { return editMenu; }
	virtual void removeWindowManagerEntry (CmObject* object);
	/** A menu goes: the application, the command manager and the window
	 * manager drop it from their lists. */
	virtual void forgetMenu (UMenu* menu);
	/** Makes the application scheme (default, current and dialog scheme)
	 * and the system scheme; true. */
	virtual bool createDefaultScheme ();
	virtual bool onSkinLoaded () { return true; }
	/** Asked by the skin builder for view classes no factory knows. */
	virtual CmObject* createCustomView (CmObject* description, CmObject* context) { return nullptr; }
	virtual bool canQuit (bool forced) { return true; }
	/** A termination the system asks for (SIGTERM or SIGINT: a session
	 * manager, a shut-down, kill), when no one may be there to answer a
	 * question. The application ends its work on its own: true once the
	 * program may end at once (the quit is then forced and asks nothing the
	 * application could have settled); false to be asked again shortly,
	 * while work that must end whole (a recording) is still finishing. */
	virtual bool prepareTermination () { return true; }
	virtual void spareHook () {}
	virtual const char16* getApplicationName ();
	virtual void setApplicationName (const char16* name);
	virtual const char16* getTitle () { return getApplicationName (); }
	virtual const char16* getVersionText ();
	virtual const char16* getVersionDetail ();
	virtual void setVersionText (const char16* text, const char16* detail);
	/** The version given to the settings groups of the user interface. */
	virtual int32 getSettingsVersion () { return 1; }
	virtual void setStartupValue (int32 value);
	virtual int32 getStartupValue ();
	/** The four-character code "????". */
	virtual uint32 getCreatorCode ();
	/** With false an alert showing the application name; with true (splash
	 * screen) nothing in the base. */
	virtual void showAbout (bool asSplash);
	virtual void closeSplash ();
	virtual void showStartupStatus (const char16* text);
	/** Each component description the registry adds while the application
	 * lives; nothing in the base. */
	virtual void componentAdded (CmObject* description) {}
	virtual bool openDocument (CmObject* document) { return false; }
	/** openDocument for every element; true when one succeeded. */
	virtual bool openDocuments (CmContainer& documents);
	virtual bool canOpenDocument (const FNPath& path) { return false; }
	/** Opens a file the desktop asks to open (the files named on the
	 * command line, replayed once the main window is up); false when it
	 * did not open. */
	virtual bool openFile (FNPath* path, CmObject* projectFolder) { return false; }
	/** Last station of key routing: the command manager's key table when it
	 * holds keys, else the controller's menu bar. */
	virtual bool handleKeyCommand (const UKeyCode& key);
	virtual CmObject* getActionProcessor () { return nullptr; }
	virtual void componentRegistered (CmObject* description) {}
	/** True when the value is 0 or the name is unknown. */
	virtual bool isFeatureDisabled (const char8* name);
	/** 0 and the stored value when known, 1 (value untouched) when not. */
	virtual tresult getFeature (const char8* name, FVariant& value);
	virtual void setFeatures (const UFeature* table, int32 count);
	/** The edition's feature table: each record's value stored as a
	 * floating-point variant under its name. */
	void loadFeatureTable (const UFeature* table, int32 count) { setFeatures (table, count); }
	/** True when the feature is off: a value of 0, a text or an absent name.
	 * value (may be null) gets the number (0 for a text or an absent name). */
	bool isFeatureOff (const char8* name, double* value = nullptr);
	/** 0 and the stored variant when the name is present; non-zero, nothing
	 * copied, when it is absent. */
	tresult getFeatureValue (const char8* name, FVariant& value) { return getFeature (name, value); }

	//--- Further operations
	// The program leaves it unset: the default time stays.
	static void setSplashMinimumTime (int32 ms);
	static int32 getSplashMinimumTime ();
	void setCollectWarnings (bool state) { collectWarnings = state; }
	/** When collecting, a copy of a non-empty text. */
	void addWarning (const char16* text);
	/** When collecting and the key is new: the key is remembered and a
	 * non-empty text recorded. */
	void addWarningOnce (const char8* key, const char16* text);
	void addUnsupportedDataWarning (const char8* key, const char16* dataName, bool ignored);
	bool wasWarned (const char8* key) const;
	void clearWarnings ();
	int32 countWarnings () const;
	const char16* getWarning (int32 index) const;
	/** Shows the warnings (with an export to a text file) and clears them. */
	void showWarnings (CmObject* document, const char16* documentName = nullptr);
	/** The warning list's height for a number of warnings (600 wide). */
	static int32 getWarningListHeight (int32 count);
	/** Writes the warnings file: UTF-16 with a byte-order mark, CR line ends. */
	bool writeWarnings (FStream& stream, const char16* documentName);

	/** The settings-folder name when set, else the application name. */
	void getSettingsFolderName (String& name);
	static void setSettingsFolderName (const char16* name);
	/** Consecutive calls never answer the same number. */
	static int32 makeUniqueId ();

	/** Tries the last skin, the default skin, then the first skin pack.
	 * With report each failure is an alert of its own; without, the text
	 * of the last failure is kept (getSkinFailure). */
	bool loadSkin (bool report);
	bool loadSkinFile (const FNPath& path, bool report);
	/** Why the last skin that failed to load during the latest loadSkin
	 * did (a missing file, a file of the wrong kind, the parser's error and
	 * context); empty when none failed. Also set after a successful
	 * loadSkin when an earlier choice failed first. */
	const String& getSkinFailure () const { return skinFailure; }
	void startSkinLoading ();
	int32 getSkinState () const { return skinState; }

	/** Tears the user-interface singletons down (run by the destructor). */
	void shutdownFramework ();

	bool isQuitRequested () const { return quitFlag; }
	/** A start-up hook failed (stage 0, 99 or 100): the start-up ended,
	 * told once. */
	bool didStartupHookFail () const { return startupHookFailed; }
	void setQuitFlag () { quitFlag = true; }
	UController* getController () const { return controller; }
	UWindow* getSplashWindow () const { return splashWindow; }
	/** The window shown as splash screen, or null. The application holds
	 * a reference of its own: a quit asked for while the splash shows
	 * (a terminate signal) may close it first. */
	void setSplashWindow (UWindow* window);
	int32 getPlatformArgument () const { return platformArgument; }

protected:
	int32 platformArgument;
	bool quitFlag = false;
	bool collectWarnings = false;
	bool startupHookFailed = false;
	/** A start-up stage failed: the splash closes, the hook is named to
	 * the user once and the run ends. */
	void failStartup ();
	std::atomic<int32> skinState{kSkinNotStarted};
	String skinFailure; ///< written by the loading thread before skinState
	UMenu* fileMenu = nullptr;
	UMenu* editMenu = nullptr;
	UWindow* splashWindow = nullptr;
	FGUIThread* guiThread = nullptr;
	CmLinkedList* warnings = nullptr;
	KindAlertHandler previousKindAlerts = nullptr; ///< put back when the application goes
	UController* controller = nullptr;

	void waitForSplash (uint32 startTime);

private:
	/** The application's IPlugController2: counts and queries go to the
	 * application. */
	class ConditionFace : public OwnerFace<IPlugController2, UApplication>
	{
	public:
		using OwnerFace::OwnerFace;
		tresult checkCondition (const char8* name) override { return owner.checkCondition (name); }
	};
	ConditionFace conditionFace{*this};
};
