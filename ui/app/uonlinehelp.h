// UOnlineHelp: the program's one help service. It maps help topics (a
// window's name, "studio setup/" and a page name, ...) to pages of the
// application's help book through the plain-text help map "Help/help map.txt"
// of the application folder, keeps the documentation files (manuals) that
// the XML index "documentation/helpdocuments.xml" lists and offers them as
// the "Documentation" menu, and opens a manual in the user's language.
//
// On this desktop the help book is the folder named "<application> Help" in
// the help folder; a page opens as a file link through the link opener and a
// manual through the desktop's default application (the link opener too),
// so the headless platform records both. A page must stay inside the book:
// a map value or topic that climbs out of it ("..", an absolute path) opens
// nothing. Paths reach the opener as one argument, never through a shell.
//
// The help map parser reads byte by byte into growing strings; a key or a
// value (with its help-file prefix) longer than kMaxEntryBytes skips its
// whole line (nothing is cut).
//
// The instance is made by loadHelpMap on first use and released by the
// shut-down hook "UOnlineHelp". Main thread only.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmobject.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class FNPath;
class IBStream;
class UMenu;

/** One manual of the documentation index. */
class UDocumentationEntry : public CmObject
{
public:
	DECLARE_CMCLASS (UDocumentationEntry, CmObject)

	UDocumentationEntry (const char16* title = nullptr, const char* path = nullptr);
	UDocumentationEntry (const UDocumentationEntry& other) = default;

	const String& getTitle () const { return title; }
	/** The file's native path (UTF-8). */
	const std::string& getPath () const { return path; }

	String title;
	std::string path;
};

class UOnlineHelp : public CmObject
{
public:
	DECLARE_CMCLASS (UOnlineHelp, CmObject)

	/** Keys and values hold at most this many bytes; longer lines are
	 * skipped. */
	static constexpr size_t kMaxEntryBytes = 255;

	/** A condition of the documentation index: true when the condition
	 * fails (the entry is left out). */
	using ConditionEvaluator = std::function<bool (const char8* condition)>;

	UOnlineHelp ();
	UOnlineHelp (const UOnlineHelp& other);
	~UOnlineHelp () override;

	/** The process-wide service, null before the first loadHelpMap. */
	static UOnlineHelp* getInstance ();
	/** Releases the process-wide service (the shut-down hook; tests). */
	static void releaseInstance ();
	/** Whether the service exists with its help map (an entry or more):
	 * Help buttons show only then. */
	static bool hasHelpMap ();

	/** Makes the service when missing and reads "Help/help map.txt" of the
	 * application folder: false when it cannot be opened (nothing changes)
	 * or when the map holds an error (the entries before it stay). */
	static bool loadHelpMap ();
	/** Replaces the map by the one in the bytes; the help folder becomes
	 * the folder given (native, UTF-8). False on a parse error. */
	bool parseHelpMap (const char* bytes, size_t size, const char* folder);

	/** Shows the help page of a topic; see the class comment. */
	bool showHelp (const char8* topic);

	/** Reads the documentation index once (a second call does nothing and
	 * answers false); null path: the application's index. */
	bool loadDocumentation (const FNPath* indexFile, const ConditionEvaluator& evaluator);
	/** Reads an index from a stream; relative file names are taken from the
	 * folder (native, UTF-8). A parse error empties the list; false. */
	bool readDocumentation (IBStream* stream, const char* folder, const ConditionEvaluator& evaluator);
	/** loadDocumentation, then a "Documentation" menu with one item per
	 * manual (tag: its index, target: this service); null when empty. The
	 * caller's reference. */
	UMenu* buildDocumentationMenu (const FNPath* indexFile, const ConditionEvaluator& evaluator);

	/** Opens the manual of the name ("name_<language>.pdf", else
	 * "name.pdf") in the folder (null: "documentation" of the application
	 * folder); with checkOnly only whether it exists. */
	bool openManual (const char16* name, const FNPath* folder, bool checkOnly);

	/** "MenuSelect" with a "Tag": opens that manual. */
	int32 handleMessage (FMessage* message) override;

	//--- Inspection
	/** The page reference stored for a topic, null when none. */
	const char* lookUp (const char8* topic) const;
	int32 countEntries () const { return (int32)map.size (); }
	const std::vector<std::string>& getHelpFiles () const { return helpFiles; }
	const std::vector<IPtr<UDocumentationEntry>>& getDocumentation () const { return documentation; }
	const std::string& getHelpFolder () const { return helpFolder; }

private:
	std::string helpFolder;
	std::unordered_map<std::string, std::string> map;
	std::vector<std::string> helpFiles;
	std::vector<IPtr<UDocumentationEntry>> documentation;

	bool storeEntry (const std::string& key, const std::string& value);
	bool openPage (const std::string& book, const std::string& page);
};

/** Opens the topic through the help service (the UIServices slot
 * openHelpTopic); nothing without one. */
void openHelpTopic (const char8* topic);
