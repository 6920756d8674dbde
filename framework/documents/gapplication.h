// GApplication: the document application between UApplication and the
// program's application. It routes the standard File, Edit and Windows
// commands ("Interpret"/"CanInterpret" with a GAction), binds the standard
// menu items to commands (with "Preferences..." and "Key Commands..."),
// keeps the Undo and Redo items' titles, the current, default and global
// action processors, the open documents, the generic open, save, save as,
// save new version and revert flows, and the recent-documents menus.
//
// Files are chosen through UFileSelector::openFile and saveFile.
// Saving writes the whole document into memory first and replaces the file
// in one step; a failed save leaves the old file, keeps the document
// modified and is reported (answer -1 and a notification).
//
// Main thread.
#pragma once

#include "framework/actions/gactionprocessor.h"
#include "core/iptr.h"
#include "objects/cmcontainer.h"
#include "ui/app/uapplication.h"

#include <vector>

class FFileType;
class FNPath;
class GActionProcessor;
class GDocument;
class UMenu;
class UMenuItem;

class GApplication : public UApplication, public IActionProcessorHost
{
public:
	DECLARE_ABSTRACT_CMCLASS (GApplication, UApplication)

	/** Makes the global action processor (unless quitting already), which
	 * becomes current, and hands the recent paths this application. */
	GApplication (int32 mode, const char8* name);
	~GApplication () override;

	/** The current application when it is a document application. */
	static GApplication* getCurrentDocumentApplication ();

	// UApplication
	int32 handleMessage (FMessage* message) override;
	void openMainWindow () override;
	/** The standard bar with items 1 to 15 bound to their commands, then
	 * "Preferences..." and "Key Commands..." after Revert. */
	UMenuBar* buildMenus () override;

	//--- Hooks of the program's application
	/** A menu goes away: forgotten as recent-documents or macro menu. */
	void forgetMenu (UMenu* menu) override;
	bool openFile (FNPath* path, CmObject* projectFolder) override;
	virtual bool isDocumentFile (FNPath* path);
	/** A hook for derived applications: an object for a kind name; null. */
	virtual CmObject* prepareObject (const char8* kindName, CmObject* object) { return nullptr; }
	/** A hook for derived applications after a document's files changed. */
	virtual void cleanUpDocumentFiles (GDocument* document) {}
	/** An optional object handed to hosts; null unless set. */
	virtual CmObject* getHostDelegate () { return hostDelegate.get (); }
	/** Shares the object (null clears it). */
	void setHostDelegate (CmObject* object) { hostDelegate = sharePtr (object); }
	/** Told each new knob mode. */
	virtual void setKnobMode (int32 mode) {}
	virtual GDocument* newDocument (int32 flags) { return nullptr; }
	/** Without a path the user chooses one; an open document of that path
	 * is answered unless noDuplicateCheck. Null when nothing was read. */
	virtual GDocument* openDocument (FNPath* path, bool noDuplicateCheck);
	/** Writes the document to the path (else its own); false when nothing
	 * could be written (the old file stays). */
	virtual bool saveDocument (GDocument* document, FNPath* path);
	virtual GDocument* getActiveDocument () { return nullptr; }
	virtual bool checkDocumentVersion (FNPath* path) { return true; }
	virtual void collectDocumentFileTypes (bool forOpening, std::vector<const FFileType*>& types);
	/** A type with all fields empty. */
	virtual const FFileType& getDocumentFileType ();
	/** Binds the item to the command (made when missing): never hidden for
	 * the standard commands, hidden while inactive, the first key shown. */
	virtual void bindMenuItemToCommand (UMenuItem* item, const char8* category, const char8* name,
	                                    const char16* title);
	virtual UMenuItem* bindMenuItemByTag (UMenu* menu, int32 tag, const char8* category, const char8* name);
	/** A new menu of the recent documents (borrowed by the application). */
	virtual UMenu* createRecentDocumentsMenu (const char16* title);
	virtual bool addRecentDocument (FNPath* path);
	/** Refills the menu, or every recent-documents menu with null. */
	virtual void updateRecentDocumentsMenus (UMenu* menu);

	//--- Documents
	void addDocument (GDocument* document);
	void removeDocument (GDocument* document);
	int32 countDocuments () const { return (int32)documents.size (); }
	GDocument* getDocument (int32 index) const;

	//--- Action processors
	GActionProcessorBase* getCurrentActionProcessor () override { return current; }
	/** Null: the default processor, else the global one. */
	void setCurrentActionProcessor (GActionProcessorBase* processor) override;
	void setDefaultActionProcessor (GActionProcessorBase* processor) override;
	/** Neither current nor default any more: the default is cleared, then
	 * the current one chosen again where it was this one. */
	void releaseActionProcessor (GActionProcessorBase* processor) override;
	/** The default, else the global processor. */
	GActionProcessorBase* getDefaultActionProcessor () const;
	GActionProcessor* getGlobalActionProcessor () const { return global; }
	/** The Undo and Redo items of every window's bar (mode 1) or of the
	 * controller's bar. */
	void updateEditMenus ();
	void updateUndoRedoItems (UMenuBar* menuBar, GActionProcessorBase* processor);

private:
	std::vector<GDocument*> documents;       // borrowed
	std::vector<UMenu*> recentMenus;         // borrowed
	GActionProcessorBase* current = nullptr; // borrowed
	GActionProcessorBase* defaultProcessor = nullptr;
	GActionProcessor* global = nullptr;      // owned
	IActionProcessorHost* previousHost = nullptr;
	IPtr<CmObject> hostDelegate;

	int32 interpretFile (const ConstString& name, bool perform);
	int32 interpretEdit (const ConstString& name, bool perform);
	/** "Edit History": the history window of the current processor (of the
	 * window that uses it, else of its nearest owner window with a full
	 * history). 1 when a window was shown, 0 when none could be. */
	int32 showHistory ();
	/** Save, Save New Version (numbered) and Save As (asked). */
	int32 save (GDocument* document, bool newVersion, bool saveAs);
	int32 revert (GDocument* document);
	void reportSaveFailure (GDocument* document);
};

/** A window whose undo history (its controller's) is the processor. */
class UWindowActionProcessorFilter : public CmObjectFilter
{
public:
	explicit UWindowActionProcessorFilter (GActionProcessorBase* processor) : processor (processor) {}
	bool matches (CmObject* object) const override;

private:
	GActionProcessorBase* processor; ///< borrowed
};

/** text when it has at most length characters, else its first length/2
 * characters, "..." and its last length/2. */
void shortenMiddle (String& text, int32 length);
