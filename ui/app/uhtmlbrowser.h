// GHTMLBrowser: the one process-wide browser service. It opens web links in
// the desktop's browser and mail links in its mail program (through the
// link opener: allowed schemes only, one argument, no shell), unless a
// delegate takes the link first; composes mail links (every field
// escaped, so a subject or body can add no header or recipient); checks
// mail addresses; opens local documentation files at an anchor, or says
// that the file is missing. It answers the posted messages "openURL" and
// "mailTo" (text "address"), which link views send when clicked.
//
// Main thread only.
#pragma once

#include "core/funknown.h"
#include "objects/cmobject.h"

#include <string>

/** What may take a link before the browser does. */
class IHTMLBrowserDelegate
{
public:
	/** True when it took the link. */
	virtual bool openLink (const char16* link) = 0;

protected:
	~IHTMLBrowserDelegate () = default;
};

class GHTMLBrowser : public CmObject
{
public:
	DECLARE_CMCLASS (GHTMLBrowser, CmObject)

	GHTMLBrowser () = default;
	GHTMLBrowser (const GHTMLBrowser& other) : CmObject (other), delegate (other.delegate) {}
	/** Messages still queued for the browser go. */
	~GHTMLBrowser () override;

	/** The process-wide instance the application makes (borrowed; null:
	 * none). */
	static GHTMLBrowser* getInstance ();
	/** The program leaves it unset: the browser is made on first use. */
	static void setInstance (GHTMLBrowser* browser);
	/** Makes the process-wide browser when there is none (the start-up
	 * hook "GHTMLBrowser"); true. */
	static bool createInstance ();
	/** Deletes the process-wide browser when there is one and forgets it
	 * (the shut-down hook "GHTMLBrowser"); true. */
	static bool releaseInstance ();

	/** Borrowed. */
	void setDelegate (IHTMLBrowserDelegate* newDelegate) { delegate = newDelegate; }
	IHTMLBrowserDelegate* getDelegate () const { return delegate; }

	/** The delegate, else the desktop's opener; where nothing opens the
	 * link, told once in passing: "The link <link> did not open (no web
	 * browser could open it)". True. */
	bool openLink (const char16* link);
	/** "mailto:" (unless the address holds it), the address, then
	 * "?subject=" and "&body=" as given (each escaped); true. */
	bool sendMail (const char16* address, const char16* subject, const char16* body);
	/** The mail link sendMail would open (UTF-8). */
	static std::string composeMail (const char16* address, const char16* subject, const char16* body);
	/** Text before and after the first "@", and after its last "." when
	 * the part after the "@" has one, must not be empty. */
	static bool isValidMailAddress (const char16* text);
	/** An existing file (or folder) as a file link with the anchor; else an
	 * alert names the file and the answer is false. */
	bool openFile (const char16* path, const char16* anchor = nullptr);

	int32 handleMessage (FMessage* message) override;

private:
	IHTMLBrowserDelegate* delegate = nullptr;
};
